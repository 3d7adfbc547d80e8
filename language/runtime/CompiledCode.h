// Compiled code: the request layer that the rest of the program asks through
// `LoadCompiledCode`, and the data side of a compiled module (its header, its variable
// layouts and the variable areas they describe).
//
// Native code stored in a structure ('MX86', x86-32 relocated in place) never runs:
// nothing here maps executable memory, `CompiledCodeEntry` stays null and request 1 on
// a structure holding native code answers status -1 without loading it. A structure
// that also holds interpreted code ('CC7Q') opens interpreted; one holding only
// compiled code is refused by the open. The requests that need no native code (the
// name hash, the layouts, the areas and their lookups) are answered here.
//
// 'MX86' 0, the module header: 64 bytes, sixteen little-endian 32-bit words (offsets
// below). 'VART' 0 (interprocess) and 1 (process): a 32-byte head, then 40-byte entries
// sorted by name: a Pascal name in 32 bytes, a big-endian 32-bit offset, a type byte
// (low 7 bits), a counter flag, a big-endian 16-bit number.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : int32_t {
    kMxRuntimeEntryCount = 0,
    kMxMethodCount = 4,
    kMxResidentCount = 8,
    kMxProcessVariableCount = 12,
    kMxProcessBlockSize = 16,
    kMxProcessBaseOffset = 20,
    kMxProcessLayoutHandle = 24,
    kMxInterprocessCount = 28,
    kMxInterprocessSize = 32,
    kMxHeaderCopyOffset = 36,
    kMxInterprocessLayoutHandle = 40,
    kMxEntryTable = 44,
    kMxFirstCounter = 48,
    kMxExternalsTable = 52,
    kMxFlags = 56,
    kMxHeaderSize = 64,
    kVartHeadSize = 32,
    kVartEntrySize = 40,
};
inline constexpr uint32_t kMxChecksFlag = 0x80000000u;
inline constexpr uint32_t kSkipResidentMethods = 0xFF000001u;
inline constexpr int32_t kInitialStackReserve = 10240;
// Item of the compiled-code messages: a method whose code cannot be reached.
inline constexpr int16_t kCompiledMethodMissing = 2;

// The request registers (process-wide).
struct CompiledRequestRegisters {
    int16_t request = 0;
    int16_t methodNumber = 0;
    uint32_t argA = 0;
    uint32_t argB = 0;
    void* params = nullptr;
    int16_t paramCount = 0;
    int16_t status = 0;          // CommandStatus of requests 1 and 11
    void* moduleBase = nullptr;  // CompiledModuleBase
    // Addresses do not fit the 32-bit words here: a name or buffer argument (requests 4,
    // 7, 10, 13, 18) is `buffer`, an address argument (14, 18) is `address`, and the
    // address that requests 4 and 13 answer is `resultAddress` (argB then tells whether
    // one was found).
    uint8_t* buffer = nullptr;
    const void* address = nullptr;
    const void* resultAddress = nullptr;
};
extern CompiledRequestRegisters gCompiledRequest;

using CompiledEntryProc = int32_t (*)(void* externals);
// Set only when native code runs: never here.
extern CompiledEntryProc CompiledCodeEntry;

// The one entry: the request in gCompiledRequest.request.
int32_t LoadCompiledCode(void* externals);

// Request 7: h = (h + c) x 4 over the characters, 32-bit.
uint32_t CompiledNameHash(ConstStringPtr name);

struct CompiledVariableEntry {
    std::string name;      // the stored bytes
    int32_t offset = 0;    // from the area base (interprocess: the header copy)
    uint8_t type = 0;      // low 7 bits of the type byte
    bool counted = false;  // carries a counter word before its value
    uint16_t number = 0;
};

// A 'VART' layout. False for bytes that are not a whole number of entries after the
// head, a name longer than its field, or entries out of name order.
bool ParseVariableLayout(const uint8_t* bytes, int32_t size, std::vector<CompiledVariableEntry>* out);
// Binary search by name, byte-wise; null when absent.
const CompiledVariableEntry* FindCompiledVariable(const std::vector<CompiledVariableEntry>& layout,
                                                  ConstStringPtr name);

// The data of a compiled module: the interprocess area (with the header copy) and the
// process areas it makes. No code is loaded or run.
class CompiledModule {
public:
    // Null (with the reason in *error) for a damaged header or layout.
    static std::unique_ptr<CompiledModule> Make(const std::vector<uint8_t>& header,
                                                const std::vector<uint8_t>& interprocessLayout,
                                                const std::vector<uint8_t>& processLayout,
                                                std::string* error);
    ~CompiledModule();
    CompiledModule(const CompiledModule&) = delete;
    CompiledModule& operator=(const CompiledModule&) = delete;

    uint32_t HeaderWord(int32_t offset) const;
    bool ChecksOn() const { return (HeaderWord(kMxFlags) & kMxChecksFlag) != 0; }
    uint8_t* Base() const { return fBlock.data() + fHeaderCopy; }

    // Request 11: a new process area, or null when memory or the layout is missing.
    uint8_t* NewProcessArea();
    // Request 12: releases its variables and frees it.
    void DisposeProcessArea(uint8_t* area);

    // Requests 4 and 13: the variable's address, or null.
    void* ProcessVariable(uint8_t* area, ConstStringPtr name) const;
    void* InterprocessVariable(ConstStringPtr name) const;
    // Requests 14 and 18: the variable at an address strictly inside the area's block or
    // the module block (process area first); null when none.
    const CompiledVariableEntry* VariableAt(uint8_t* area, const void* address) const;

    // Request 9 and the fields at an area's base.
    static void SetAbort(uint8_t* area);
    static uint8_t AbortFlag(uint8_t* area);
    static int32_t StackReserve(uint8_t* area);
    static void SetCurrentName(uint8_t* area, const uint8_t* name, int32_t line);
    // Request 10: the current name (decoded) and line when checks are on.
    bool CurrentName(uint8_t* area, StringPtr out, int32_t* line) const;

    double Precision() const;
    void SetPrecision(double precision);

private:
    CompiledModule() = default;
    struct Area;
    Area* AreaOf(const uint8_t* base) const;
    void InitialiseVariables(uint8_t* base, const std::vector<CompiledVariableEntry>& layout,
                             bool interprocess);
    static void ReleaseVariables(uint8_t* base, const std::vector<CompiledVariableEntry>& layout);

    mutable std::vector<uint8_t> fBlock;
    int32_t fHeaderCopy = 0;
    std::vector<CompiledVariableEntry> fInterprocess;
    std::vector<CompiledVariableEntry> fProcess;
    bool fHasProcessLayout = false;
    std::vector<std::unique_ptr<Area>> fAreas;
};

// The fields at a process area's base, in order: its own handle, the current name,
// the current line, the stack reserve, the saved return address, the abort flag.
enum : int32_t {
    kAreaHandle = 0,
    kAreaName = 8,
    kAreaLine = 16,
    kAreaStackReserve = 20,
    kAreaReturn = 24,
    kAreaAbort = 32,
};

// The module the request layer answers from; null while nothing is loaded (always,
// unless a caller installs one built from a structure's data resources).
CompiledModule* LoadedCompiledModule();
void SetLoadedCompiledModule(std::unique_ptr<CompiledModule> module);

// A method's code resource is missing (or native code cannot run): reported to the
// user through the compiled-mode error dialog, naming the method ('TP7Q' 0); the call
// stops.
void ReportMissingCompiledMethod(int16_t method);
