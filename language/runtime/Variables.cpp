/*
 * Keeps each variable as a relocatable block holding a name, flags, a change counter and a value
 * cut to its type's size, and each table as an array of 32-bit handles to those blocks, sorted by
 * name. A lookup tries a cache keyed by call site, then the table's few recent names, then a
 * binary search whose failed result is the position for an insert. Both caches hold only while the
 * table's order and entries stand, so inserting or removing an entry moves the table to a new
 * generation. The functions by scope pick the table, ask the compiled-code hooks first for process
 * and interprocess names, and pass on to the table methods. Reads share the variable's handles;
 * plain writes hand handles over, while typed writes store a converted or duplicated copy.
 */
#include "language/runtime/Variables.h"

#include "language/runtime/CompiledMode.h"
#include "language/runtime/LanguageProcess.h"
#include "language/services/DebuggerFrameServices.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "framework/text/Pascal.h"
#include "framework/text/TextCompare.h"

#include <algorithm>

namespace {

constexpr int32_t kFirstCapacity = 8;
// Slots are added in steps: a table holds 8 entries at first, then 72, then 136.
constexpr int32_t kGrowth = 64;

// Slots are read and written with memcpy as 32-bit values. The index here counts from 0, while the
// table's methods count from 1.
uint32_t EntrySlot(Handle entries, int32_t index0)
{
    uint32_t v;
    std::memcpy(&v, *entries + index0 * 4, 4);
    return v;
}

void CopyName(ConstStringPtr name, uint8_t* out)
{
    // A longer name is cut to the maximum, both when stored and when looked up, so an overlong
    // name still finds its own entry.
    int32_t n = std::min<int32_t>(name[0], kVariableNameMax);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, name + 1, size_t(n));
}

// Gives 0 for a match and 2 when the first name sorts before the second, as Find reads it. Inserts
// and lookups must share this one ordering, or the binary search would miss entries.
int16_t CompareNames(ConstStringPtr a, ConstStringPtr b)
{
    return CompareTextIntl(a + 1, a[0], b + 1, b[0], kCompareMatch);
}

void StoreFlags(Handle entry, uint16_t flags) { std::memcpy(*entry + kEntryFlags, &flags, 2); }
void StoreCounter(Handle entry, uint32_t counter) { std::memcpy(*entry + kEntryCounter, &counter, 4); }

// The handle a value owns at the head of its payload, to tell a replaced value from
// the same one written back.
bool SamePayload(const LanguageValue& a, const LanguageValue& b)
{
    // The whole payload is compared, so equal bytes also mean equal handles, if the type holds
    // any.
    return a.type == b.type && std::memcmp(a.payload, b.payload, sizeof a.payload) == 0;
}

// The handle a value's storage hangs on, null for values that hold none.
Handle StorageHandle(const LanguageValue& v)
{
    switch (v.type) {
    case kLvText: return v.TextHandle();
    case kLvCompositePicture:
    case kLvPointer: return v.PointerBlock();
    case kLvPicture:
    case kLvBlob: return v.DataHandle();
    default: return IsArrayType(v.type) ? v.DataHandle() : nullptr;
    }
}

// A value written back over itself with only its count or current row changed shares
// the old one's storage, which must not be freed.
bool SameStorage(const LanguageValue& a, const LanguageValue& b)
{
    if (a.type != b.type)
        return false;
    // The handle alone decides when there is one: an array whose current row moved has a different
    // payload but the same data handle, and still counts as the same storage.
    const Handle h = StorageHandle(a);
    return h ? h == StorageHandle(b) : SamePayload(a, b);
}

}  // namespace

// Counts the bytes an entry keeps for a value: two of header (type and reserved byte) plus the
// payload. An alpha adds a length byte and its characters, so "AB" takes 3 + 2 = 5 bytes; a long
// takes 2 + 4 = 6. A type not listed, such as undefined, keeps only the header.
int32_t ValueStorageSize(const LanguageValue& value)
{
    switch (value.type) {
    case kLvAlpha: return 3 + value.Alpha()[0];
    case kLvFixedString: return 5 + value.FixedText()[0];
    case kLvReal:
    case kLvPicture:
    case kLvLong8:
    case kLvBlob: return 10;
    case kLvText:
    case kLvDate: return 8;
    case kLvCompositePicture:
    case kLvLong:
    case kLvTime:
    case kLvOpenArray:
    case kLvPointer: return 6;
    case kLvBoolean:
    case kLvInteger: return 4;
    default: return IsArrayType(value.type) ? kLanguageValueSize : 2;
    }
}

void EntryName(Handle entry, StringPtr out)
{
    CopyName(reinterpret_cast<ConstStringPtr>(*entry + kEntryName), out);
}

uint16_t EntryFlags(Handle entry)
{
    uint16_t v;
    std::memcpy(&v, *entry + kEntryFlags, 2);
    return v;
}

uint32_t EntryCounter(Handle entry)
{
    uint32_t v;
    std::memcpy(&v, *entry + kEntryCounter, 4);
    return v;
}

// Rebuilds a value from the entry's bytes. The result shares the entry's handles and owns none of
// them, so clearing it would free the variable's own storage.
void EntryValue(Handle entry, LanguageValue& out)
{
    // Only the bytes the entry holds: its value is cut to its storage size.
    int32_t stored = std::min<int32_t>(TbHandleGetSize(entry) - kEntryValue, kLanguageRecordSize);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*entry) + kEntryValue;
    if (stored >= 2 && bytes[0] != kLvAlpha && bytes[0] != kLvFixedString) {
        // Every other kind fits the value's twelve bytes, its size given by its type
        // alone: no whole record to clear.
        LanguageValue small;
        // The type alone is set first, because the size needed depends on nothing else for these
        // kinds.
        small.type = bytes[0];
        const int32_t need = ValueStorageSize(small);
        // An entry too short for its type reads as a default value, not as bytes past the block's
        // end.
        if (need > stored) {
            small = LanguageValue {};
        } else {
            switch (need) {
            case 12: std::memcpy(small.Bytes(), bytes, 12); break;
            case 10: std::memcpy(small.Bytes(), bytes, 10); break;
            case 8: std::memcpy(small.Bytes(), bytes, 8); break;
            case 6: std::memcpy(small.Bytes(), bytes, 6); break;
            case 4: std::memcpy(small.Bytes(), bytes, 4); break;
            default: std::memcpy(small.Bytes(), bytes, 2); break;
            }
        }
        // All twelve bytes are written, so nothing of the previous content of the output remains
        // in the part a short value does not use.
        std::memcpy(out.Bytes(), small.Bytes(), kLanguageValueSize);
        return;
    }
    LanguageValueRecord v;
    if (stored > 0)
        std::memcpy(v.Bytes(), *entry + kEntryValue, size_t(stored));
    // A string's size comes from its own length byte, so it can be checked only after the copy. An
    // alpha claiming 10 characters needs 13 bytes; if the entry holds 8, the default record is
    // returned.
    if (stored < 2 || ValueStorageSize(v) > stored)
        v = LanguageValueRecord{};
    CopyValueShallow(v, out);
}

// --- The table -----------------------------------------------------------------------

namespace {
// Shared by all the tables, so no two of them carry the same generation number.
uint32_t gGenerations = 0;
}  // namespace

V7QVariables::V7QVariables() : fGeneration(++gGenerations) {}

// Frees what each value owns before the entry that holds it. Resolved slots still naming this
// table are left as they are: their generation no longer matches a live table.
V7QVariables::~V7QVariables()
{
    for (int32_t i = 1; i <= fCount; ++i) {
        Handle entry = EntryAt(i);
        LanguageValueRecord v;
        EntryValue(entry, v);
        ClearValue(v);
        TbHandleDispose(entry);
    }
    if (fEntries)
        TbHandleDispose(fEntries);
}

// Takes an index from 1 to the count and gives null outside it.
Handle V7QVariables::EntryAt(int32_t index) const
{
    if (index < 1 || index > fCount)
        return nullptr;
    return TbHandleFrom32(EntrySlot(fEntries, index - 1));
}

// Must follow each change of the entries' order or number. The new generation voids every resolved
// slot of this table at once, without a walk through them, and a recent index of 0 fails the range
// test in Find.
void V7QVariables::ForgetLastFound()
{
    fGeneration = ++gGenerations;
    for (RecentName& r : fRecent)
        r.index = 0;
}

// On success the index is the entry's place, counted from 1; on failure it is where the name
// belongs, ready for Insert. With A, C, E and a search for D, C sends the search right, E sends it
// left, and the result is 3. An empty table gives 1.
bool V7QVariables::Find(ConstStringPtr name, int32_t* index)
{
    uint8_t key[32];
    CopyName(name, key);
    // Recent names are compared byte for byte, which is cheaper than the text comparison. A
    // spelling that only the text comparison accepts goes on to the search.
    for (const RecentName& r : fRecent)
        if (r.index >= 1 && r.index <= fCount && r.name[0] == key[0] && std::memcmp(r.name + 1, key + 1, key[0]) == 0) {
            *index = r.index;
            return true;
        }
    int32_t low = 0, high = fCount;
    while (low < high) {
        int32_t middle = (low + high) / 2;
        uint8_t entryName[32];
        EntryName(EntryAt(middle + 1), entryName);
        int16_t order = CompareNames(key, entryName);
        if (order == 0) {
            *index = middle + 1;
            // The oldest of the recent names is overwritten in turn. The name is kept as the
            // caller spelled it, not as the entry does, so that the same request matches next
            // time.
            RecentName& r = fRecent[fNextRecent];
            fNextRecent = (fNextRecent + 1) % kRecentNames;
            r.index = middle + 1;
            std::memcpy(r.name, key, size_t(key[0]) + 1);
            return true;
        }
        // An order of 2 puts the name before the middle entry; any other non-zero order puts it
        // after.
        if (order == 2)
            high = middle;
        else
            low = middle + 1;
    }
    *index = low + 1;
    return false;
}

Handle V7QVariables::FindEntry(ConstStringPtr name)
{
    int32_t index;
    return Find(name, &index) ? EntryAt(index) : nullptr;
}

// Repeats until the name is no longer found, so all entries that compare equal go. A name that is
// absent leaves the values alone but still starts a new generation.
void V7QVariables::Remove(ConstStringPtr name)
{
    ForgetLastFound();
    int32_t index;
    while (Find(name, &index)) {
        Handle entry = EntryAt(index);
        LanguageValueRecord v;
        EntryValue(entry, v);
        ClearValue(v);
        TbHandleDispose(entry);
        // Closes the gap over the removed slot: with 5 entries and index 2, the three slots after
        // it move down by one.
        std::memmove(*fEntries + (index - 1) * 4, *fEntries + index * 4, size_t(fCount - index) * 4);
        --fCount;
        // The following entries have moved down, and the search just made has put the removed one
        // among the recent names; the next pass must not use either.
        ForgetLastFound();
    }
}

// Adds an undefined variable at the place a failed Find returned; another place would break the
// sorting. Null means no memory, with the new entry freed and the count unchanged.
Handle V7QVariables::Insert(ConstStringPtr name, int32_t index)
{
    // The two bytes after the entry's header are enough for an undefined value; Assign enlarges
    // the block when a real value comes.
    Handle entry = NewHandleChecked(kEntryValue + 2);
    if (!entry)
        return nullptr;
    std::memset(*entry, 0, kEntryValue + 2);
    CopyName(name, reinterpret_cast<uint8_t*>(*entry));
    (*entry)[kEntryValue] = char(kLvUndefined);
    int32_t capacity = fEntries ? TbHandleGetSize(fEntries) / 4 : 0;
    if (fCount >= capacity) {
        int32_t wanted = fEntries ? capacity + kGrowth : kFirstCapacity;
        if (!fEntries) {
            fEntries = NewHandleChecked(wanted * 4);
            if (!fEntries) {
                TbHandleDispose(entry);
                return nullptr;
            }
        } else if (SetHandleSizeChecked(fEntries, wanted * 4) != noErr) {
            TbHandleDispose(entry);
            return nullptr;
        }
    }
    // Opens the slot: with 5 entries and index 3, three slots move up by one. The array is
    // dereferenced again here because resizing may have moved it.
    std::memmove(*fEntries + index * 4, *fEntries + (index - 1) * 4, size_t(fCount - (index - 1)) * 4);
    uint32_t slot = TbHandleTo32(entry);
    std::memcpy(*fEntries + (index - 1) * 4, &slot, 4);
    ++fCount;
    ForgetLastFound();
    return entry;
}

// Stores a value in an entry and takes over its handles. On failure error 54 is raised, the old
// value stays, and the handles still belong to the caller. A null value keeps the present one and
// changes only the mark or the counter.
bool V7QVariables::Assign(Handle entry, const LanguageValue* value, bool forceCounting, std::optional<bool> mark,
                          std::optional<uint32_t> counter)
{
    LanguageValueRecord old;
    EntryValue(entry, old);
    LanguageValueRecord incoming;
    if (value)
        CopyValueShallow(*value, incoming);
    else
        CopyValueShallow(old, incoming);
    int32_t size = ValueStorageSize(incoming);
    // Only a change of type or a string can alter the size. The resize comes before anything is
    // freed or written, so that a failure leaves the variable whole.
    if (incoming.type != old.type || incoming.type == kLvAlpha || incoming.type == kLvFixedString) {
        OSErr err = SetHandleSizeSilent(entry, kEntryValue + size);
        if (err != noErr) {
            RaiseSilentLanguageError(54, err);
            return false;
        }
    }
    uint16_t flags = EntryFlags(entry);
    bool oldMark = (flags & kVariableMarkFlag) != 0;
    // Compared before the old value is cleared, while its handles can still be read.
    bool changed = forceCounting || (mark && *mark != oldMark) || ValuesDiffer(incoming, old);
    if (!SameStorage(incoming, old))
        ClearValue(old);
    std::memcpy(*entry + kEntryValue, incoming.Bytes(), size_t(size));
    // A given counter replaces the stored one; otherwise it goes up by one only when something
    // changed or the caller forces it.
    if (counter)
        StoreCounter(entry, *counter);
    else if (changed)
        StoreCounter(entry, EntryCounter(entry) + 1);
    if (mark && *mark != oldMark)
        StoreFlags(entry, uint16_t(*mark ? flags | kVariableMarkFlag : flags & ~kVariableMarkFlag));
    return true;
}

// Reads a variable with its flags and counter. The output is overwritten without being freed, so
// it must not own handles on entry; afterwards it shares the variable's. A missing or empty name
// leaves it undefined.
bool V7QVariables::GetValue(ConstStringPtr name, LanguageValue& out, bool* fixedType, bool* mark, uint32_t* counter)
{
    out.type = kLvUndefined;
    out.reserved = 0;
    std::memset(out.payload, 0, sizeof out.payload);
    if (fixedType)
        *fixedType = false;
    if (mark)
        *mark = false;
    if (counter)
        *counter = 0;
    if (name[0] == 0)
        return false;
    // The address of the name serves as the call site. When other characters later stand at that
    // address, the name check in ResolvedEntry sends the request back to the search.
    Handle entry = ResolvedEntry(this, name, name);
    if (!entry)
        return false;
    EntryValue(entry, out);
    uint16_t flags = EntryFlags(entry);
    if (fixedType)
        *fixedType = (flags & kVariableFixedTypeFlag) != 0;
    if (mark)
        *mark = (flags & kVariableMarkFlag) != 0;
    if (counter)
        *counter = EntryCounter(entry);
    return true;
}

// Stores the value as it is, with its own type, creating the variable when needed; the fixed-type
// flag is not consulted. A null value for a new name creates an undefined variable. Each call
// counts as a change, even with an equal value, unless a counter is given.
bool V7QVariables::SetValue(ConstStringPtr name, const LanguageValue* value, std::optional<bool> mark,
                            std::optional<uint32_t> counter)
{
    int32_t index;
    Handle entry = Find(name, &index) ? EntryAt(index) : Insert(name, index);
    if (!entry)
        return false;
    return Assign(entry, value, true, mark, counter);
}

// Converts the value to the variable's present type before storing it. When that fails, a variable
// of fixed type keeps its value and the result is false, while another takes a duplicate and with
// it the new type. The caller's value is never taken over.
bool V7QVariables::SetValueTyped(ConstStringPtr name, const LanguageValue& value, bool loose, bool forceCounting,
                                 std::optional<bool> mark, std::optional<uint32_t> counter)
{
    int32_t index;
    Handle entry = Find(name, &index) ? EntryAt(index) : nullptr;
    LanguageValueRecord copy;
    if (entry) {
        LanguageValueRecord current;
        EntryValue(entry, current);
        // A fresh destination of the variable's type: it holds no handles yet.
        copy.type = current.type;
        // The conversion needs the capacity of the destination string, which the type alone does
        // not carry.
        if (current.type == kLvFixedString)
            copy.Set<uint16_t>(kLvFixedCapacity, current.FixedCapacity());
        bool converted = current.type != kLvUndefined && ConvertValue(value, copy, loose);
        if (!converted) {
            // A failed conversion may have left a partial result; it is released before the copy
            // is used for the duplicate.
            ClearValue(copy);
            // An undefined variable (one cleared) has no value to keep.
            if ((EntryFlags(entry) & kVariableFixedTypeFlag) && current.type != kLvUndefined)
                return false;
            if (!DuplicateValue(value, copy))
                return false;
        }
        if (!Assign(entry, &copy, forceCounting, mark, counter)) {
            // Assign did not take the copy, so its handles are freed here.
            ClearValue(copy);
            return false;
        }
        return true;
    }
    if (!DuplicateValue(value, copy))
        return false;
    entry = Insert(name, index);
    if (!entry || !Assign(entry, &copy, true, mark, counter)) {
        ClearValue(copy);
        return false;
    }
    return true;
}

// Changes only the flag; the value and the change counter stay. False when there is no such
// variable.
bool V7QVariables::SetFixedType(ConstStringPtr name, bool fixed)
{
    Handle entry = FindEntry(name);
    if (!entry)
        return false;
    uint16_t flags = EntryFlags(entry);
    StoreFlags(entry, uint16_t(fixed ? flags | kVariableFixedTypeFlag : flags & ~kVariableFixedTypeFlag));
    return true;
}

// --- Resolved names ---------------------------------------------------------------------

namespace {
struct ResolvedSlot {
    const void* site = nullptr;
    V7QVariables* table = nullptr;
    uint32_t generation = 0;
    Handle entry = nullptr;
};
// One slot per hash value, with no chains: a colliding site overwrites the slot, which costs a new
// search and nothing more.
ResolvedSlot gResolved[512];

// Sites 1024 bytes apart share a slot: 0x1000 and 0x1400 both give 0 after the shift and the mask.
ResolvedSlot& SlotOf(const void* site) { return gResolved[(reinterpret_cast<uintptr_t>(site) >> 1) & 511]; }
}  // namespace

// Fills a site's slot ahead of its first access. The entry must be a live one of this table, since
// later reads check its name but not its membership.
void RememberResolvedEntry(V7QVariables* table, const void* site, Handle entry)
{
    if (!table || !entry)
        return;
    ResolvedSlot& slot = SlotOf(site);
    slot.site = site;
    slot.table = table;
    slot.generation = table->Generation();
    slot.entry = entry;
}

// Finds an entry by call site and falls back to the search. The table must not be null. A name
// that is not found is not remembered, so it is searched for again each time.
Handle ResolvedEntry(V7QVariables* table, const void* site, ConstStringPtr name)
{
    ResolvedSlot& slot = SlotOf(site);
    const int32_t n = name[0];
    // A generation is never reused, so a table freed and another made at its address
    // cannot match; the name check keeps a site that now asks for another name apart.
    if (slot.site == site && slot.table == table && slot.generation == table->Generation() && slot.entry &&
        *slot.entry && n <= kVariableNameMax) {
        // The generation was tested first, so the entry is known to be live before its bytes are
        // read. A name spelled differently from the stored one goes through FindEntry each time.
        const uint8_t* stored = reinterpret_cast<const uint8_t*>(*slot.entry);
        if (stored[0] == n && std::memcmp(stored + 1, name + 1, size_t(n)) == 0)
            return slot.entry;
    }
    Handle entry = table->FindEntry(name);
    if (entry) {
        slot.site = site;
        slot.table = table;
        slot.generation = table->Generation();
        slot.entry = entry;
    }
    return entry;
}

// --- The tables of the scopes ----------------------------------------------------------

V7QVariables* VariableTable(VariableOwner* owner, uint8_t scope)
{
    // An owner answers for all scopes itself; without one, an unknown scope has no table and the
    // callers report failure.
    if (owner)
        return owner->VariableTableFor(scope);
    switch (scope) {
    case kScopeLocal: return CurrentLanguageProcess().localTable;
    case kScopeProcess: return ProcessVariables();
    case kScopeInterprocess: return InterprocessVariables();
    default: return nullptr;
    }
}

bool GetVariableByName(VariableOwner* owner, uint8_t scope, ConstStringPtr name, LanguageValue& out, bool* fixedType,
                       bool* mark, uint32_t* counter)
{
    out.type = kLvUndefined;
    std::memset(out.payload, 0, sizeof out.payload);
    if (fixedType)
        *fixedType = false;
    if (name[0] == 0)
        return false;
    // Compiled code may keep these variables outside the tables, so its hook is asked first. When
    // it declines, the table is read as usual.
    if (RunningCompiledCode() && (scope == kScopeProcess || scope == kScopeInterprocess) && !owner &&
        CurrentLanguageProcess().compiledHooks.Get(scope, name, out))
        return true;
    V7QVariables* table = VariableTable(owner, scope);
    return table && table->GetValue(name, out, fixedType, mark, counter);
}

bool SetVariableByName(VariableOwner* owner, uint8_t scope, ConstStringPtr name, const LanguageValue& value,
                       std::optional<bool> mark, std::optional<uint32_t> counter)
{
    if (name[0] == 0)
        return false;
    // Once the hook has accepted the value, the table is not written.
    if (RunningCompiledCode() && (scope == kScopeProcess || scope == kScopeInterprocess) && !owner &&
        CurrentLanguageProcess().compiledHooks.Set(scope, name, value))
        return true;
    V7QVariables* table = VariableTable(owner, scope);
    return table && table->SetValue(name, &value, mark, counter);
}

bool SetVariableTypedByName(VariableOwner* owner, uint8_t scope, ConstStringPtr name, const LanguageValue& value,
                            bool loose, bool forceCounting)
{
    if (name[0] == 0)
        return false;
    if (RunningCompiledCode() && (scope == kScopeProcess || scope == kScopeInterprocess) && !owner &&
        CurrentLanguageProcess().compiledHooks.Set(scope, name, value))
        return true;
    V7QVariables* table = VariableTable(owner, scope);
    return table && table->SetValueTyped(name, value, loose, forceCounting);
}

// Reads by scope, and for a local of a given call frame from that frame's table. Whether the
// variable keeps its type is left in the process state for the caller to consult after the read.
bool GetVariable(uint8_t scope, ConstStringPtr name, LanguageValue& out, uint32_t callFrame)
{
    LanguageProcessState& state = CurrentLanguageProcess();
    out.type = kLvUndefined;
    std::memset(out.payload, 0, sizeof out.payload);
    state.lastReadFixedType = false;
    if (name[0] == 0)
        return false;
    if (scope == kScopeLocal && callFrame != 0) {
        V7QVariables* table = gDebuggerFrameServices.GetLocalVariables(callFrame);
        if (!table) {
            // A frame without a table is reported as holding a fixed type, unlike a name missing
            // from an existing table, which gives false.
            state.lastReadFixedType = true;
            return false;
        }
        bool fixed = false;
        bool found = table->GetValue(name, out, &fixed);
        state.lastReadFixedType = fixed;
        return found;
    }
    bool fixed = false;
    bool found = GetVariableByName(nullptr, scope, name, out, &fixed);
    state.lastReadFixedType = fixed;
    return found;
}

bool SetVariable(uint8_t scope, const LanguageValue& value, ConstStringPtr name, uint32_t callFrame)
{
    if (scope == kScopeLocal && callFrame != 0) {
        V7QVariables* table = gDebuggerFrameServices.GetLocalVariables(callFrame);
        if (!table) {
            // The value was handed over for storing, so with no table to take it its handles are
            // freed here. The shallow copy is needed because the parameter is constant; the caller
            // must not free the value again.
            LanguageValueRecord dropped;
            CopyValueShallow(value, dropped);
            ClearValue(dropped);
            return false;
        }
        return table->SetValue(name, &value);
    }
    return SetVariableByName(nullptr, scope, name, value);
}

bool SetVariableTyped(uint8_t scope, const LanguageValue& value, ConstStringPtr name, uint32_t callFrame)
{
    if (scope == kScopeLocal && callFrame != 0) {
        V7QVariables* table = gDebuggerFrameServices.GetLocalVariables(callFrame);
        // Nothing is freed when the table is missing, because the typed setter works on a
        // duplicate and the value stays the caller's.
        return table && name[0] != 0 && table->SetValueTyped(name, value, false, false);
    }
    return SetVariableTypedByName(nullptr, scope, name, value, false);
}

namespace {

// Makes the code in the variable's own numeric type, so that a real stays a real; any other type,
// undefined included, gives a long.
LanguageValueRecord CodeLike(uint8_t type, int16_t code)
{
    switch (type) {
    case kLvReal: return MakeReal(code);
    case kLvInteger: return MakeInteger(code);
    case kLvLong8: return MakeLong8(code);
    default: return MakeLong(code);
    }
}

// Writes a result code into a process variable. A numeric entry is overwritten in place, another
// kind goes through Assign, and a missing variable or running compiled code takes the general path
// by name.
void PublishCode(ConstStringPtr name, int16_t code)
{
    // Nearly every command sets OK: its entry is resolved once per table and written
    // in place.
    V7QVariables* table = RunningCompiledCode() ? nullptr : ProcessVariables();
    if (Handle entry = table ? ResolvedEntry(table, name, name) : nullptr) {
        // A number over one of its own kind: its bytes written over the old, counted as
        // a change, as the assignment would.
        const uint8_t type = uint8_t((*entry)[kEntryValue]);
        // The number's width must match the type: a real writes 8 bytes after the two of header.
        // An entry shorter than that is refused and left to Assign. These types own no handles, so
        // nothing needs freeing.
        auto store = [&](auto number) {
            if (TbHandleGetSize(entry) < int32_t(kEntryValue) + int32_t(kLvPayload) + int32_t(sizeof number))
                return false;
            (*entry)[kEntryValue + 1] = 0;
            std::memcpy(*entry + kEntryValue + kLvPayload, &number, sizeof number);
            StoreCounter(entry, EntryCounter(entry) + 1);
            return true;
        };
        bool stored = false;
        switch (type) {
        case kLvLong: stored = store(int32_t(code)); break;
        case kLvReal: stored = store(double(code)); break;
        case kLvInteger: stored = store(int16_t(code)); break;
        case kLvLong8: stored = store(int64_t(code)); break;
        default: break;
        }
        if (stored)
            return;
        // Reached when the variable holds something other than these numbers, such as a text:
        // Assign resizes the entry and frees the old value.
        LanguageValueRecord other = CodeLike(type, code);
        table->Assign(entry, &other, true, std::nullopt, std::nullopt);
        return;
    }
    // A variable that does not exist reads as undefined here, so it is created as a long.
    LanguageValueRecord current;
    GetVariableByName(nullptr, kScopeProcess, name, current);
    LanguageValueRecord number = CodeLike(current.type, code);
    SetVariableByName(nullptr, kScopeProcess, name, number);
}

}  // namespace

namespace {
// Names of fixed addresses: each is its own resolved site.
const uint8_t kOKName[] = {2, 'O', 'K'};
const uint8_t kErrorName[] = {5, 'E', 'R', 'R', 'O', 'R'};
}  // namespace

// The code is taken from the process state at the moment of the call, so it must be set there
// first.
void SetOKVariable() { PublishCode(kOKName, CurrentLanguageProcess().okCode); }

void SetErrorVariable(int16_t code) { PublishCode(kErrorName, code); }
