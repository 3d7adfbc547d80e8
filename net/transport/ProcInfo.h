// The registry of the project methods offered as web services: for each, its number,
// name, documentation and arguments (the name each travels under in SOAP and WSDL,
// the parameter or process variable bound to it, its direction and type). Filled
// when a database opens from the argument descriptions cached in the structure
// ('PrTo' resources, one per method number) and refreshed from the method's code.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint32_t kArgumentCacheType = 0x5072546F; // 'PrTo'
inline constexpr int16_t kSoapDeclarationCommand = 782;
inline constexpr int kProcInfoBuckets = 43;
inline constexpr int kProcInfoTypeSlots = 100;

class ProcInfoArgument : public VObject {
public:
    // "SevenQ_arg<index>" for a positional argument without a name.
    const std::optional<std::string>& GetPublishedName();
    void SetPublishedName(const std::string& name);
    // "$<index>" for a positional argument without a name.
    const std::optional<std::string>& GetVariableName();
    // "$n": the index becomes n.
    void SetVariableName(const std::string& name);
    bool IsPositionalInput() const { return direction == 0 && index >= 0; }

    std::optional<std::string> publishedName;
    std::optional<std::string> variableName;
    int16_t index = -1;   // $n; 0 the result; -1 a process variable
    int32_t direction = 0; // 0 input, 1 output
    uint8_t type = 0;
};

class ProcInfoCell : public VObject {
public:
    explicit ProcInfoCell(int16_t number) : fNumber(number) {}
    int16_t Number() const { return fNumber; }
    const std::string& Name() const { return fName; }
    void SetMethodName(ConstStringPtr name);
    void SetDocumentation(const char* text);
    // The method's comment, read on first use (none when it has none).
    const std::optional<std::string>& GetDocumentation();
    void ClearArguments();
    ProcInfoArgument* NewArgument();
    ProcInfoArgument* FindArgumentByIndex(int16_t index);
    ProcInfoArgument* FindInputArgumentByName(const std::string& name, uint8_t* type = nullptr);
    ProcInfoArgument* FindOrAddArgumentByName(const std::string& name);
    int16_t MaxInputIndex() const;
    int32_t ArgumentCount() const { return int32_t(fArguments.size()); }
    ProcInfoArgument* ArgumentAt(int32_t i) { return fArguments[size_t(i)].get(); }
    // The cached descriptions of the structure, and their writing.
    void ReadArgumentCache();
    OSErr WriteArgumentCache();
    // The bytes of the cache, and their reading (exposed for the structure's checks).
    std::string ArgumentCacheBytes();
    void ReadArgumentCacheBytes(const std::string& data);

    std::unique_ptr<ProcInfoCell> next;

private:
    int16_t fNumber;
    std::string fName;
    std::vector<std::unique_ptr<ProcInfoArgument>> fArguments;
    std::optional<std::string> fDocumentation;
    bool fDocumentationRead = false;
};

// The bucket of a method number: |number| mod 43, in 32-bit arithmetic.
int ProcInfoBucket(int16_t number);

class ProcInfoManager : public VObject {
public:
    ProcInfoManager();
    // Every method of the table with bit 1: a cell with its cached arguments.
    void Fill();
    void RefreshMethodAt(int32_t position, bool store);
    void RefreshMethodByID(int16_t number, bool store);
    ProcInfoCell* FindCell(int16_t number, ProcInfoCell** previous = nullptr);
    void InsertCell(std::unique_ptr<ProcInfoCell> cell);
    void RemoveCell(int16_t number);
    ProcInfoCell* FindCellByName(const std::string& name);
    int32_t FirstWebServiceMethod();
    int32_t NextWebServiceMethod();
    // The cell of the method at a position of the method table (null when not offered).
    ProcInfoCell* CellAt(int32_t position);
    int32_t FirstWsdlMethod();
    int32_t NextWsdlMethod();
    bool CollectWsdlTypes();
    void AddWsdlType(uint8_t type);
    void ScanMethodDeclarations(ProcInfoCell& cell, bool store);

    const std::array<uint8_t, kProcInfoTypeSlots>& TypeSet() const { return fTypes; }
    const std::string& Log() const { return fLog; }

private:
    int32_t NextWithBits(int32_t from, uint16_t bits);
    std::array<uint8_t, kProcInfoTypeSlots> fTypes;
    std::string fLog;
    std::array<std::unique_ptr<ProcInfoCell>, kProcInfoBuckets> fBuckets;
    int32_t fWsdlCursor = -1;
    int32_t fServiceCursor = -1;
    bool fLogging = false;
};

// The one registry (null before a database opened).
ProcInfoManager* TheProcInfoManager();
void CreateProcInfoManager();
void DeleteProcInfoManager();
// The refreshes the design environment asks for, always storing the argument cache:
// after a method's text is saved, its properties are accepted, its web-service bit or
// another part of its table entry changes (by position), and after its comment is
// saved (by number). Nothing happens while no database is open.
void PublishedMethodChanged(int32_t position);
void PublishedMethodCommentSaved(int16_t number);
// A method's comment ('CCHE' of its number), none when empty.
std::optional<std::string> ReadMethodComment(int16_t number);
// First an ASCII letter, then ASCII letters, digits, "-", "." or "_".
bool IsValidXmlName(const std::string& name);
