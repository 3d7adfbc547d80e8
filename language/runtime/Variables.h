// The variables store: V7QVariables, a reference-counted table of named variables
// sorted by name, and the functions that pick the table of a scope and read or write a
// variable by name. One table of locals per method run, one per process, one shared by
// all processes (scopes 0, 1, 2); a form or dialog context may answer with its own.
//
// The table's entries are one handle of 32-bit entry handles, sorted by the
// international text comparison (usual mode). An entry handle is exactly
// 38 + the storage size of its value:
//   0   32  name, Pascal, at most 31 characters
//   32   2  flags: bit 15 the caller's mark, 14 disabled, 13 fixed type, 12 changed
//   34   4  modification counter
//   38   .  the value: type byte, reserved byte, payload (ValueStorageSize bytes)
//
// Ownership: an entry owns its value. SetValue takes over the handles of the value it
// is given; SetValueTyped stores a copy. A stored value that is replaced by one with
// other handles is cleared first.
#pragma once

#include "framework/core/VObject.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <optional>

enum : int32_t {
    kVariableNameMax = 31,
    kEntryName = 0,
    kEntryFlags = 32,
    kEntryCounter = 34,
    kEntryValue = 38,
};

enum : uint16_t {
    kVariableMarkFlag = 0x8000,
    kVariableFixedTypeFlag = 0x2000,
    // Set by the dialogs: the objects bound to the variable are disabled, and are to
    // be redisplayed.
    kVariableDisabledFlag = 0x4000,
    kVariableChangedFlag = 0x1000,
};

enum : uint8_t {
    kScopeLocal = 0,
    kScopeProcess = 1,
    kScopeInterprocess = 2,
};

// Bytes a value takes in an entry, type and reserved byte included.
int32_t ValueStorageSize(const LanguageValue& value);

class V7QVariables : public VObject, public IRefCountable {
public:
    V7QVariables();
    ~V7QVariables() override;
    V7QVariables(const V7QVariables&) = delete;
    V7QVariables& operator=(const V7QVariables&) = delete;

    // Found flag; *index is the 1-based index of the entry, or where it would go.
    bool Find(ConstStringPtr name, int32_t* index);
    Handle FindEntry(ConstStringPtr name);
    void Remove(ConstStringPtr name);
    bool GetValue(ConstStringPtr name, LanguageValue& out, bool* fixedType = nullptr, bool* mark = nullptr,
                  uint32_t* counter = nullptr);
    // A null value leaves a new variable undefined and an existing one as it is.
    bool SetValue(ConstStringPtr name, const LanguageValue* value, std::optional<bool> mark = std::nullopt,
                  std::optional<uint32_t> counter = std::nullopt);
    bool SetValueTyped(ConstStringPtr name, const LanguageValue& value, bool loose, bool forceCounting,
                       std::optional<bool> mark = std::nullopt, std::optional<uint32_t> counter = std::nullopt);
    // Marks a variable as keeping its type (declarations); false when it does not exist.
    bool SetFixedType(ConstStringPtr name, bool fixed);

    int32_t Count() const { return fCount; }
    // Changes whenever an entry is inserted or removed; unique across all tables, so
    // that an entry handle remembered with it stays valid while it is unchanged.
    uint32_t Generation() const { return fGeneration; }
    // Entry 1 ... Count().
    Handle EntryAt(int32_t index) const;

    // The shared assignment of the setters.
    bool Assign(Handle entry, const LanguageValue* value, bool forceCounting, std::optional<bool> mark,
                std::optional<uint32_t> counter);

private:
    Handle Insert(ConstStringPtr name, int32_t index);
    void ForgetLastFound();

    // The names last found, as given, with their indexes: a command that sets its
    // variable and then OK, line after line, finds both without a search.
    static constexpr int kRecentNames = 4;
    struct RecentName {
        int32_t index = 0;
        uint8_t name[kVariableNameMax + 1] = {};
    };

    Handle fEntries = nullptr;
    uint32_t fGeneration = 0;
    int32_t fCount = 0;
    int32_t fNextRecent = 0;
    RecentName fRecent[kRecentNames];
};

// The name, the flags, the counter and the value of an entry.
void EntryName(Handle entry, StringPtr out);
uint16_t EntryFlags(Handle entry);
uint32_t EntryCounter(Handle entry);
// A shallow copy of the entry's value.
void EntryValue(Handle entry, LanguageValue& out);

// The entry a name resolves to in a table, remembered for the place that asks (a name
// token of a line, a command's variable reference, a name the program publishes): the
// next ask from that place takes it without a search while the table's generation is
// unchanged and the entry still bears the name. Null when the table has no such
// variable.
Handle ResolvedEntry(V7QVariables* table, const void* site, ConstStringPtr name);
// The same entry remembered for a second place that asks by the same name (a reference
// made afresh from a token the line keeps).
void RememberResolvedEntry(V7QVariables* table, const void* site, Handle entry);

// A form or dialog context that brings its own variables answers for every scope.
class VariableOwner {
public:
    virtual ~VariableOwner() = default;
    virtual V7QVariables* VariableTableFor(uint8_t scope) = 0;
};

V7QVariables* VariableTable(VariableOwner* owner, uint8_t scope);
bool GetVariableByName(VariableOwner* owner, uint8_t scope, ConstStringPtr name, LanguageValue& out,
                       bool* fixedType = nullptr, bool* mark = nullptr, uint32_t* counter = nullptr);
bool SetVariableByName(VariableOwner* owner, uint8_t scope, ConstStringPtr name, const LanguageValue& value,
                       std::optional<bool> mark = std::nullopt, std::optional<uint32_t> counter = std::nullopt);
bool SetVariableTypedByName(VariableOwner* owner, uint8_t scope, ConstStringPtr name, const LanguageValue& value,
                            bool loose, bool forceCounting = false);

// The interpreter's entry points. A local of another call frame is found through the
// debugger's call stack; a missing frame reads undefined and drops a written value.
bool GetVariable(uint8_t scope, ConstStringPtr name, LanguageValue& out, uint32_t callFrame);
bool SetVariable(uint8_t scope, const LanguageValue& value, ConstStringPtr name, uint32_t callFrame);
// An assignment: as SetVariableTypedByName (the value converted to the variable's type,
// a fixed-type variable keeping its value when it cannot take it), for a local of
// another call frame in that frame's table. The value stays the caller's.
bool SetVariableTyped(uint8_t scope, const LanguageValue& value, ConstStringPtr name, uint32_t callFrame);

// Publish the process's OK code, or an error code, into "OK" and "ERROR".
void SetOKVariable();
void SetErrorVariable(int16_t code);
