// The line check and the retokeniser of stored method code. Tokenised code names
// fields, commands and methods by number, so it goes wrong when the structure changes
// or a resource is damaged: the check finds such tokens, and the retokeniser renders a
// method as text and parses it again, resolving every name anew.
#pragma once

#include "framework/core/VObject.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// Check codes (0: valid).
enum : int16_t {
    kCheckDamaged = 32700,         // a token runs past its line, or damage met while loading
    kCheckCommandNumber = 32701,
    kCheckOperator = 32703,
    kCheckConstantType = 32704,
    kCheckFieldReference = 32705,
    kCheckParameterNumber = 32706,
    kCheckMissingCode = 32707,     // the code could not be loaded, or a line is missing
};

inline constexpr int32_t kMaxRetokenisedLines = 32000;
// SaveText of a text with more lines than a method can hold.
inline constexpr int16_t kTooManyMethodLines = -108;
// SaveText of a line whose tokens do not fit in a line (32,767 bytes).
inline constexpr int16_t kMethodLineTooLong = -108;
// SaveText of a line holding a character that code cannot hold (outside Mac Roman).
inline constexpr int16_t kMethodCharacterUnstorable = -50;

class CMethodRetokeniser : public VObject {
public:
    // `defaultTable`: the field array whose fields the code names without their table.
    CMethodRetokeniser(int16_t resourceFile, int16_t codeNumber, Handle defaultTable);
    // Reads the stored code and renders it: lines joined by returns; a linked method
    // gives an empty text.
    int16_t LoadText();
    // Parses the text and stores it as the method's code (structured). An empty text
    // saves nothing. What cannot be stored as written is refused, and the stored code
    // stays as it was: more than 32,000 lines, a line too long or a character outside
    // Mac Roman (RefusedLine then names the line, from 1).
    int16_t SaveText();
    int32_t RefusedLine() const { return fRefusedLine; }
    // Renders each line and parses it again, storing nothing: the lines (from 0)
    // whose tokens would not come back byte for byte. A repair keeps those as stored.
    int16_t CompareRetokenised(std::vector<int32_t>* changedLines);

    const std::u16string& Text() const { return fText; }
    void SetText(std::u16string text) { fText = std::move(text); }
    int16_t CodeNumber() const { return fCodeNumber; }

private:
    int16_t fCodeNumber;
    int16_t fResourceFile;
    std::u16string fText;
    Handle fDefaultTable;
    TbRect fHead{};
    int32_t fRefusedLine = 0;
};

// The field arrays the line check resolves field tokens against: the open database's
// tables, or, while one of these lives, the tables of a structure read for a check
// (table n at n - 1; not owned).
class LineCheckTables {
public:
    explicit LineCheckTables(const std::vector<Handle>* tables);
    ~LineCheckTables();
    LineCheckTables(const LineCheckTables&) = delete;
    LineCheckTables& operator=(const LineCheckTables&) = delete;

private:
    const std::vector<Handle>* fSaved;
};

int16_t ValidateTokenisedLine(Handle defaultFields, Handle line);
int16_t CheckMethodResource(Handle defaultFields, int16_t codeNumber);
// The number of commands ('STR#' 8 items).
int16_t CheckedCommandCount();

// A method's stored code of the previous token format (the resource's bytes in memory
// order) in the current format: 0, or 1 when it cannot be converted (damaged, or a
// line translated to native code).
int16_t ConvertOldMethodResource(const std::vector<uint8_t>& old, std::vector<uint8_t>& current);
// Puts it behind the open's conversion of older structures.
void InstallOldMethodConversion();
