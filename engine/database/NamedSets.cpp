/*
 * Keeps named sets of a table's records as cache blocks with one bit per record number, in an
 * interprocess list and one list per process. Records added in a transaction are numbered from
 * kTemporaryRecordBase, and their bits live in a second set of the same name, its companion, found
 * in separate lists while gCompanion is on. Operations therefore work on the main set first and
 * then, inside a transaction, on the companion. VUserSet holds a table's highlighted records in
 * the same two parts, but in toolbox handles, and exchanges them with named sets and the
 * selection. StartNamedSets connects all this to the query, process-end and process-launch
 * services.
 */
#include "engine/database/NamedSets.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

namespace {

// Offsets in the header that precedes the bits. The 32-bit bit count starts at 10, which is not a
// multiple of four, so the fields are moved with memcpy and not through typed pointers.
constexpr int32_t kNextAt = 0;
constexpr int32_t kCurrentAt = 4;
constexpr int32_t kTableAt = 8;
constexpr int32_t kBitCountAt = 10;
constexpr int32_t kNameAt = 14;
constexpr int16_t kPunctuationList = 104;
constexpr int16_t kUserSetPrefixItem = 12;
constexpr int16_t kInterprocessPrefixItem = 39;
constexpr uint8_t kInterprocessMark = 0xD7;

Handle gInterprocess = nullptr;
std::map<int16_t, Handle> gProcessLists;
// Companions have no interprocess list: even the companion of an interprocess set belongs to the
// process whose transaction made it.
std::map<int16_t, Handle> gCompanionLists;
// Set around every access to a companion: the lookups then go to the companion list.
bool gCompanion = false;

// Restores the value it found, not false, so scopes can nest and every return path leaves the
// switch as it was.
struct CompanionScope {
    bool saved;
    CompanionScope() : saved(gCompanion) { gCompanion = true; }
    ~CompanionScope() { gCompanion = saved; }
};

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }
int32_t SizeOf(Handle h) { return h == nullptr || *h == nullptr ? 0 : GetCacheHandleSize(h); }

int32_t Get32(Handle h, int32_t at)
{
    int32_t v;
    std::memcpy(&v, Bytes(h) + at, 4);
    return v;
}
void Put32(Handle h, int32_t at, int32_t v) { std::memcpy(Bytes(h) + at, &v, 4); }

Handle NextOf(Handle set) { return TbHandleFrom32(uint32_t(Get32(set, kNextAt))); }
// A null link is stored as 0, the same as in a zeroed record.
void SetNext(Handle set, Handle next) { Put32(set, kNextAt, next ? int32_t(TbHandleTo32(next)) : 0); }
void SetCurrent(Handle set, int32_t record) { Put32(set, kCurrentAt, record); }
void SetTableOf(Handle set, int16_t table) { std::memcpy(Bytes(set) + kTableAt, &table, 2); }
void SetBitCount(Handle set, int32_t n) { Put32(set, kBitCountAt, n); }

void PutName(Handle set, const std::string& name)
{
    size_t n = std::min<size_t>(name.size(), kSetNameLimit);
    // The whole field is cleared first, because a duplicated record may hold a longer name whose
    // tail would otherwise remain.
    std::memset(Bytes(set) + kNameAt, 0, kSetNameLimit + 1);
    Bytes(set)[kNameAt] = uint8_t(n);
    std::memcpy(Bytes(set) + kNameAt + 1, name.data(), n);
}

void ToPascal(const std::string& s, uint8_t* out)
{
    size_t n = std::min<size_t>(s.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

// Names match as CompareObjectNames decides, so two different spellings may name one set. The
// argument is expected in its expanded form.
bool SameName(Handle set, const std::string& name)
{
    Str255 a, b;
    std::memcpy(a, Bytes(set) + kNameAt, size_t(Bytes(set)[kNameAt]) + 1);
    ToPascal(name, b);
    return CompareObjectNames(a, b) == 0;
}

// The companion switch is tested before the kind of name, which is what sends interprocess names
// to the process's companion list too. The head is returned by reference for relinking, and a
// process's first lookup adds an empty entry.
Handle& ListFor(const std::string& expanded)
{
    if (gCompanion)
        return gCompanionLists[CurrentProcessNumber()];
    if (IsInterprocessSetName(expanded))
        return gInterprocess;
    return gProcessLists[CurrentProcessNumber()];
}

// Unlinks the set from its list; false when it is not in it.
bool Unlink(Handle& head, Handle set)
{
    // The search is by handle, not by name. The set is only taken out of the list, and freeing it
    // is left to the caller.
    Handle previous = nullptr;
    for (Handle h = head; h != nullptr; previous = h, h = NextOf(h)) {
        if (h != set)
            continue;
        if (previous == nullptr)
            head = NextOf(h);
        else
            SetNext(previous, NextOf(h));
        // A detached set must not keep pointing into the list it left.
        SetNext(h, nullptr);
        return true;
    }
    return false;
}

void FreeList(Handle& head)
{
    while (head != nullptr) {
        // The link has to be read before the block that holds it is disposed of.
        Handle next = NextOf(head);
        DisposeCacheHandle(head);
        head = next;
    }
}

// Success is judged by the resulting size and LastError together, so LastError is cleared first.
// An earlier error is put back on success, and on failure LastError is sure to hold one,
// memFullErr if nothing else was set.
bool Resize(Handle h, int32_t size)
{
    OSErr saved = LastError();
    SetLastError(noErr);
    SetCacheHandleSize(h, size);
    bool ok = SizeOf(h) == size && LastError() == noErr;
    if (ok)
        SetLastError(saved);
    else if (LastError() == noErr)
        SetLastError(memFullErr);
    return ok;
}

// Record r is bit r % 8 of byte r / 8, so record 13 is mask 0x20 in byte 1. A number outside the
// bit count or the block is ignored, which lets callers pass record numbers unchecked.
void SetBit(Handle set, int32_t bit)
{
    if (bit >= 0 && bit < SetRecordBitCount(set) && kSetRecordHeader + bit / 8 < SizeOf(set))
        Bytes(set)[kSetRecordHeader + bit / 8] |= uint8_t(1u << (bit % 8));
}

void ClearBit(Handle set, int32_t bit)
{
    if (bit >= 0 && bit < SetRecordBitCount(set) && kSetRecordHeader + bit / 8 < SizeOf(set))
        Bytes(set)[kSetRecordHeader + bit / 8] &= uint8_t(~(1u << (bit % 8)));
}

// The record's bits sized for `bits` (ceil, or floor where an operation says so) and
// cleared; false with the memory error in LastError.
bool SizeAndClear(Handle set, int32_t bits, bool floor)
{
    // For 20 bits the block takes 3 + 100 bytes by ceil and 2 + 100 by floor.
    int32_t size = (floor ? bits / 8 : (bits + 7) / 8) + 100;
    if (!Resize(set, size))
        return false;
    // The clearing comes after the resize, so it covers both the bytes kept and the bytes added.
    std::memset(Bytes(set) + kSetRecordHeader, 0, size_t(size - kSetRecordHeader));
    SetBitCount(set, bits);
    return true;
}

// Grows a set to `bits` record numbers, the new ones clear.
bool GrowTo(Handle set, int32_t bits)
{
    int32_t old = SetRecordBitCount(set);
    // A set is never shrunk here: bits it already has beyond the wanted count stay.
    if (old >= bits)
        return true;
    int32_t oldSize = SizeOf(set);
    if (!Resize(set, bits / 8 + 100))
        return false;
    // Clears only the bytes the resize added; those that were there before hold the set's members.
    if (SizeOf(set) > oldSize)
        std::memset(Bytes(set) + oldSize, 0, size_t(SizeOf(set) - oldSize));
    // Bytes already in the block can hold stray bits past the old count. They are cleared before
    // the new count makes them members.
    for (int32_t b = std::max(0, old); b < bits; ++b)
        Bytes(set)[kSetRecordHeader + b / 8] &= uint8_t(~(1u << (b % 8)));
    SetBitCount(set, bits);
    return true;
}

int32_t Slots(int16_t table) { return RecordBitmapBound(table); }

// The companion of a set name, made when asked and missing; null otherwise.
Handle Companion(const std::string& name, bool make)
{
    // The switch is needed only for the lookup. The handle returned can be used after the scope
    // ends, as bit operations do not consult the lists.
    CompanionScope scope;
    return make ? FindOrCreateSet(name) : FindSet(name);
}

// A companion made for the table's temporary records (the numbers given).
int16_t FillCompanion(const std::string& name, int16_t table, int32_t current, const std::vector<int32_t>& records,
                      bool floor)
{
    // Temporary records exist only inside a transaction, so outside one there is nothing to store
    // and that is a success.
    if (!InTransaction())
        return noErr;
    Handle c = Companion(name, true);
    if (c == nullptr)
        return kSetMemoryError;
    SetCurrent(c, current);
    // FindOrCreateSet may return an older companion, so its table, current record and bits are all
    // set anew.
    SetTableOf(c, table);
    if (!SizeAndClear(c, TransactionRecordCount(table), floor)) {
        // Within the scope ClearSet removes the companion and leaves the main set of the same name
        // in place.
        CompanionScope scope;
        ClearSet(name);
        return LastError();
    }
    // Temporary numbers are stored relative to their base: kTemporaryRecordBase + 5 is bit 5.
    // Ordinary records in the list are skipped, as the main set has them.
    for (int32_t r : records)
        if (r >= kTemporaryRecordBase)
            SetBit(c, r - kTemporaryRecordBase);
    return noErr;
}

// A plain bitmap (a cache block) of the set record's bits, bounded by `bits`.
Handle PlainBitmap(Handle set, int32_t bits, int16_t boundTable)
{
    // The new bitmap has no header and belongs to the caller, who must dispose of it. Changing it
    // leaves the set untouched.
    Handle h = NewCacheHandle(0, kCacheKindSelection);
    if (h == nullptr || !ResizeRecordBitmap(h, std::max(0, bits))) {
        if (h != nullptr)
            DisposeCacheHandle(h);
        return nullptr;
    }
    // The copy is limited by the new block, by the bytes behind the set's header, and by the
    // smaller of the two bit counts rounded up to bytes.
    int32_t n = std::min(SizeOf(h), SizeOf(set) - kSetRecordHeader);
    n = std::min(n, (std::min(bits, SetRecordBitCount(set)) + 7) / 8);
    if (n > 0)
        std::memcpy(*h, Bytes(set) + kSetRecordHeader, size_t(n));
    // No bit past the set's bit count.
    for (int32_t b = SetRecordBitCount(set); b < 8 * n; ++b)
        Bytes(h)[b / 8] &= uint8_t(~(1u << (b % 8)));
    (void)boundTable;
    return h;
}

// Gives -1 when the table has no selection or its position lies outside it, for instance when the
// selection is empty.
int32_t RecordAtPosition(int16_t table)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || s->position < 0 || s->position >= s->count)
        return -1;
    return SelectedRecordNumber(s->position, table);
}

// The record a set operation works on: the table's current record, else the one at
// the selection's position.
int32_t WorkingRecord(int16_t table)
{
    // A negative current record means that none is loaded, and only then does the selection's
    // position decide.
    int32_t current = TableState(table).currentRecord;
    return current >= 0 ? current : RecordAtPosition(table);
}

int16_t ChangeBit(const std::string& name, int16_t table, bool add)
{
    Handle set = FindSet(name);
    if (set == nullptr)
        return kNoSuchSet;
    // A set of another table is left unchanged, and this is not reported as an error.
    if (SetRecordTable(set) != table)
        return noErr;
    int32_t record = WorkingRecord(table);
    if (record < 0)
        return noErr;
    if (record >= kTemporaryRecordBase) {
        if (!InTransaction())
            return noErr;
        // The companion is made on first need, even for a removal.
        Handle c = Companion(name, true);
        if (c == nullptr)
            return kSetMemoryError;
        // A companion just made has table 0 until this is set.
        SetTableOf(c, table);
        if (!GrowTo(c, TransactionRecordCount(table)))
            return LastError();
        add ? SetBit(c, record - kTemporaryRecordBase) : ClearBit(c, record - kTemporaryRecordBase);
        return noErr;
    }
    // The table may have gained record numbers since the set was made, and SetBit would silently
    // ignore those past the set's count.
    if (!GrowTo(set, Slots(table)))
        return LastError();
    add ? SetBit(set, record) : ClearBit(set, record);
    return noErr;
}

int32_t CountIn(Handle set, int32_t bound)
{
    int32_t bits = std::min(SetRecordBitCount(set), bound);
    // Eight times the block's size is worked out in 64 bits, so that a large block cannot overflow
    // the bound. The result is at most the 32-bit count it is compared with.
    bits = std::min<int64_t>(bits, 8 * int64_t(SizeOf(set) - kSetRecordHeader));
    return bits <= 0 ? 0 : CountBits(Bytes(set) + kSetRecordHeader, bits);
}

// Copies the header and the bits, so the copy keeps the table, the current record and the bit
// count. The copy is not linked, and the name must already be expanded.
Handle Duplicate(Handle set, const std::string& name)
{
    Handle copy = NewCacheHandle(SizeOf(set), kCacheKindSelection);
    if (copy == nullptr) {
        SetLastError(memFullErr);
        return nullptr;
    }
    std::memcpy(*copy, *set, size_t(SizeOf(set)));
    // The copied bytes include the source's link, which must not lead from the new set into the
    // old list.
    SetNext(copy, nullptr);
    PutName(copy, name);
    return copy;
}

void Combine(int16_t operation, Handle target, Handle other, int16_t table)
{
    // Operation 1 is the intersection and 2 the union; any other value gives the difference. The
    // result replaces the bits of target, and other is the second operand.
    if (operation == 1)
        SetRecordIntersection(target, other, table);
    else if (operation == 2)
        SetRecordUnion(target, other, table);
    else
        SetRecordDifference(target, other, table);
}

} // namespace

int32_t SetRecordCurrent(Handle set) { return Get32(set, kCurrentAt); }

int16_t SetRecordTable(Handle set)
{
    int16_t t;
    std::memcpy(&t, Bytes(set) + kTableAt, 2);
    return t;
}

int32_t SetRecordBitCount(Handle set) { return Get32(set, kBitCountAt); }

std::string SetRecordName(Handle set)
{
    const uint8_t* p = Bytes(set) + kNameAt;
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], kSetNameLimit));
}

// Accepts a null set and any number, answering false for whatever the set does not cover.
bool SetRecordHasBit(Handle set, int32_t bit)
{
    return set != nullptr && bit >= 0 && bit < SetRecordBitCount(set) && kSetRecordHeader + bit / 8 < SizeOf(set) &&
           (Bytes(set)[kSetRecordHeader + bit / 8] >> (bit % 8) & 1) != 0;
}

std::string InterprocessSetPrefix()
{
    Str255 s = { 0 };
    GetIndexedString(s, kPunctuationList, kInterprocessPrefixItem);
    // When the string list gives no prefix, the one-byte mark serves as the prefix itself.
    if (s[0] == 0)
        return std::string(1, char(kInterprocessMark));
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Replaces a leading interprocess mark with the prefix text, so both spellings lead to one stored
// name. A name made of the mark alone is left as it is, and the 80-character cut is applied after
// the replacement.
std::string ExpandSetName(const std::string& name)
{
    // Names are kept to 80 characters; a longer one names the same set as its start.
    if (name.size() > 1 && uint8_t(name[0]) == kInterprocessMark)
        return (InterprocessSetPrefix() + name.substr(1)).substr(0, kSetNameLimit);
    return name.substr(0, kSetNameLimit);
}

// The name is expanded before the test, so one that starts with the mark is recognised as well as
// one that starts with the prefix.
bool IsInterprocessSetName(const std::string& name)
{
    std::string prefix = InterprocessSetPrefix();
    std::string expanded = ExpandSetName(name);
    return !prefix.empty() && expanded.compare(0, prefix.size(), prefix) == 0;
}

bool IsUserSetName(const std::string& name)
{
    Str255 a, b;
    ToPascal(name, a);
    ToPascal(kUserSet, b);
    // The one reserved name is matched by object-name comparison, whereas the prefix below is
    // matched byte for byte.
    if (CompareObjectNames(a, b) == 0)
        return true;
    Str255 prefix = { 0 };
    GetIndexedString(prefix, kPunctuationList, kUserSetPrefixItem);
    // An empty prefix is excluded, because every name begins with it.
    return prefix[0] != 0 && name.compare(0, prefix[0], reinterpret_cast<const char*>(prefix + 1), prefix[0]) == 0;
}

// Searches the list that gCompanion and the name select, so the same name finds the main set or
// its companion. Null is returned without an error being set.
Handle FindSet(const std::string& name)
{
    std::string expanded = ExpandSetName(name);
    for (Handle h = ListFor(expanded); h != nullptr; h = NextOf(h))
        if (SameName(h, expanded))
            return h;
    return nullptr;
}

// The record starts with no table, a bit count of 0 and -1 for no current record. It is unlinked,
// so the caller must link it or dispose of it.
Handle NewSetRecord(const std::string& name)
{
    Handle h = NewCacheHandle(kNewSetRecordSize, kCacheKindSelection);
    if (h == nullptr) {
        SetLastError(memFullErr);
        return nullptr;
    }
    std::memset(*h, 0, kNewSetRecordSize);
    SetCurrent(h, -1);
    PutName(h, ExpandSetName(name));
    return h;
}

// The list follows from the stored name and from gCompanion, so a companion must be linked within
// a CompanionScope. Equal names are not looked for: callers clear the old set first.
void LinkSet(Handle set)
{
    Handle& head = ListFor(SetRecordName(set));
    SetNext(set, head);
    head = set;
}

Handle FindOrCreateSet(const std::string& name)
{
    // An existing set comes back with its old table and bits. Callers that want a fresh one must
    // size and clear it.
    if (Handle h = FindSet(name))
        return h;
    Handle h = NewSetRecord(name);
    if (h == nullptr) {
        // The language error is raised here, so callers only have to return their own code.
        gEngineQueries.RaiseLanguageError(kSetMemoryError, LastError());
        return nullptr;
    }
    LinkSet(h);
    return h;
}

// Puts the set in the place of the one with that name, which is freed, or at the end of the list
// when there is none. The set should carry this same name, since later searches read the stored
// one.
void ReplaceSet(const std::string& name, Handle set)
{
    std::string expanded = ExpandSetName(name);
    Handle& head = ListFor(expanded);
    Handle previous = nullptr;
    for (Handle h = head; h != nullptr; previous = h, h = NextOf(h)) {
        if (!SameName(h, expanded))
            continue;
        SetNext(set, NextOf(h));
        if (previous == nullptr)
            head = set;
        else
            SetNext(previous, set);
        // Replacing a set by itself must not free it.
        if (h != set)
            DisposeCacheHandle(h);
        return;
    }
    SetNext(set, nullptr);
    if (previous == nullptr)
        head = set;
    else
        SetNext(previous, set);
}

// Clearing a name that does not exist does nothing and reports nothing.
void ClearSet(const std::string& name)
{
    Handle set = FindSet(name);
    if (set == nullptr)
        return;
    Unlink(ListFor(ExpandSetName(name)), set);
    DisposeCacheHandle(set);
}

int16_t ClearSetWithCompanion(const std::string& name)
{
    ClearSet(name);
    if (InTransaction()) {
        // The second ClearSet has the same argument but now searches the companion list.
        CompanionScope scope;
        ClearSet(name);
    }
    return noErr;
}

int16_t CreateSetFromSelection(const std::string& name, int16_t table, int32_t position)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return paramErr;
    Handle set = FindOrCreateSet(name);
    if (set == nullptr)
        return kSetMemoryError;
    // The number of the record at the given position is kept, so that UseSet can find it again
    // even where the selection's order differs.
    SetCurrent(set, position >= 0 && position < s->count ? SelectedRecordNumber(position, table) : -1);
    SetTableOf(set, table);
    int32_t slots = Slots(table);
    if (!SizeAndClear(set, slots, false)) {
        // The error is taken before ClearSet, whose disposal could change LastError.
        OSErr e = LastError();
        ClearSet(name);
        return e;
    }
    std::vector<int32_t> records;
    // A bitmap selection is copied by whole bytes, after which the bits past the table's bound are
    // cleared: with 13 slots, 2 bytes are copied and bits 13 to 15 are reset. The records list
    // stays empty on this path.
    if (s->bitmap && s->storage != nullptr) {
        int32_t n = std::min(SizeOf(s->storage), (slots + 7) / 8);
        if (n > 0)
            std::memcpy(Bytes(set) + kSetRecordHeader, *s->storage, size_t(n));
        for (int32_t b = slots; b < 8 * n; ++b)
            ClearBit(set, b);
    } else {
        records = SelectionRecords(table);
        // Temporary numbers are left out of the main set; FillCompanion picks them from the same
        // list.
        for (int32_t r : records)
            if (r < kTemporaryRecordBase)
                SetBit(set, r);
    }
    return FillCompanion(name, table, SetRecordCurrent(set), records, false);
}

int16_t CreateEmptySet(const std::string& name, int16_t table)
{
    Handle set = FindOrCreateSet(name);
    if (set == nullptr)
        return kSetMemoryError;
    // Record 0 is stored as current, unlike sets made from an array, which store -1 for none.
    SetCurrent(set, 0);
    SetTableOf(set, table);
    if (!SizeAndClear(set, Slots(table), true)) {
        OSErr e = LastError();
        ClearSet(name);
        return e;
    }
    return FillCompanion(name, table, 0, {}, true);
}

int16_t CreateSetFromArray(int16_t table, const std::string& name, const std::vector<int32_t>& records)
{
    // The same shortened name is used for the set, for its removal on failure and for its
    // companion.
    std::string cut = name.substr(0, kSetNameLimit);
    Handle set = FindOrCreateSet(cut);
    if (set == nullptr)
        return kSetMemoryError;
    SetCurrent(set, -1);
    SetTableOf(set, table);
    if (!SizeAndClear(set, Slots(table), false)) {
        OSErr e = LastError();
        ClearSet(cut);
        return e;
    }
    // Negative numbers are dropped, temporary ones go to the companion below, and SetBit ignores
    // numbers past the table's bound.
    for (int32_t r : records)
        if (r >= 0 && r < kTemporaryRecordBase)
            SetBit(set, r);
    return FillCompanion(cut, table, -1, records, false);
}

int16_t AddToSet(const std::string& name, int16_t table) { return ChangeBit(name, table, true); }
int16_t RemoveFromSet(const std::string& name, int16_t table) { return ChangeBit(name, table, false); }

// A false answer can mean that the set does not exist or that the record is not in it. The
// optional error, or LastError, tells the first case.
bool IsInSet(const std::string& name, int32_t record, int16_t* error)
{
    Handle set = FindSet(name);
    if (error)
        *error = set ? int16_t(noErr) : kNoSuchSet;
    if (set == nullptr) {
        SetLastError(kNoSuchSet);
        return false;
    }
    // Here -1 stands for the record at the current position of the set's own table. If there is
    // none, the number stays negative and the answer is false.
    if (record == -1)
        record = RecordAtPosition(SetRecordTable(set));
    if (record < 0)
        return false;
    if (record >= kTemporaryRecordBase) {
        if (!InTransaction())
            return false;
        // A question must not create anything, so a missing companion simply means that the record
        // is not a member.
        Handle c = Companion(name, false);
        return c != nullptr && SetRecordHasBit(c, record - kTemporaryRecordBase);
    }
    return SetRecordHasBit(set, record);
}

int32_t CountRecordsInNamedSet(const std::string& name)
{
    Handle set = FindSet(name);
    if (set == nullptr)
        return 0;
    int16_t table = SetRecordTable(set);
    // The count stops at the table's present bound: bits for higher record numbers are not
    // counted.
    int32_t n = CountIn(set, Slots(table));
    if (InTransaction())
        if (Handle c = Companion(name, false))
            n += CountIn(c, TransactionRecordCount(table));
    return n;
}

std::vector<std::string> VisibleSetNames()
{
    std::vector<std::string> names;
    for (Handle h = gInterprocess; h != nullptr; h = NextOf(h))
        names.push_back(SetRecordName(h));
    // Uses find so that listing creates no entry for the process. Companions are left out, since
    // they share the names of their main sets.
    auto it = gProcessLists.find(CurrentProcessNumber());
    if (it != gProcessLists.end())
        for (Handle h = it->second; h != nullptr; h = NextOf(h))
            names.push_back(SetRecordName(h));
    return names;
}

int16_t SetTable(const std::string& name)
{
    Handle set = FindSet(name);
    return set ? SetRecordTable(set) : 0;
}

// Turns the set into its table's current selection. The set itself is not changed, and both output
// pointers may be null.
int16_t UseSet(const std::string& name, int16_t* tableOut, int32_t* positionOut)
{
    Handle set = FindSet(name);
    if (set == nullptr)
        return kNoSuchSet;
    int16_t table = SetRecordTable(set);
    TableSelection* s = SelectionOf(table);
    if (s == nullptr)
        return paramErr;
    int32_t slots = Slots(table);
    // The filtering below works on this copy, so slots found empty now are not removed from the
    // named set.
    Handle scratch = PlainBitmap(set, slots, table);
    if (scratch == nullptr)
        return memFullErr;
    // A slot freed since the set was made holds no record.
    for (int32_t r = FindNextRecordInSet(scratch, 0, table); r >= 0; r = FindNextRecordInSet(scratch, r + 1, table)) {
        int32_t size = 0;
        int16_t error = 0;
        if (gEngineDataFile.ReadRecordAddress(r, table, &size, &error) <= 0 || error != 0)
            Bytes(scratch)[r / 8] &= uint8_t(~(1u << (r % 8)));
    }
    int32_t current = SetRecordCurrent(set);
    SelectionFromSet(scratch, int16_t(table + 1024));
    DisposeCacheHandle(scratch);
    // Temporary records are added after SelectionFromSet has built the selection from the ordinary
    // ones.
    if (InTransaction())
        if (Handle c = Companion(name, false)) {
            Handle bits = PlainBitmap(c, TransactionRecordCount(table), int16_t(-table));
            if (bits != nullptr) {
                AddTransactionRecordsFromSet(bits, table);
                DisposeCacheHandle(bits);
            }
        }
    int32_t position = 0;
    // The remembered record is looked up in the new selection, because its position may have
    // changed: with records 4, 9 and 12 and 9 remembered, the position is 1. If it is gone, the
    // position is 0.
    if (current >= 0) {
        std::vector<int32_t> records = SelectionRecords(table);
        auto it = std::find(records.begin(), records.end(), current);
        if (it != records.end())
            position = int32_t(it - records.begin());
    }
    s->position = position;
    ++s->changeCounter;
    if (tableOut)
        *tableOut = table;
    if (positionOut)
        *positionOut = position;
    return noErr;
}

int16_t CombineSets(int16_t operation, const std::string& first, const std::string& second, const std::string& result)
{
    Handle a = FindSet(first);
    Handle b = FindSet(second);
    if (a == nullptr || b == nullptr)
        return kNoSuchSet;
    int16_t table = SetRecordTable(a);
    if (SetRecordTable(b) != table)
        return kSetsOfOtherTables;
    // Both operands are grown to the table's present bound, so the operation covers the same
    // record numbers in each.
    if (!GrowTo(a, Slots(table)) || !GrowTo(b, Slots(table)))
        return LastError();
    Handle ca = nullptr, cb = nullptr;
    bool transaction = InTransaction();
    if (transaction) {
        // Missing companions are made empty, so that the operation on temporary records also has
        // two operands.
        ca = Companion(first, true);
        cb = Companion(second, true);
        if (ca == nullptr || cb == nullptr)
            return kSetMemoryError;
        SetTableOf(ca, table);
        SetTableOf(cb, table);
        if (!GrowTo(ca, TransactionRecordCount(table)) || !GrowTo(cb, TransactionRecordCount(table)))
            return LastError();
    }
    // The work is done on a duplicate, and neither operand is altered by the operation itself.
    Handle combined = Duplicate(a, ExpandSetName(result));
    if (combined == nullptr)
        return memFullErr;
    Combine(operation, combined, b, table);
    int32_t current = SetRecordCurrent(combined);
    // The first set's current record is kept only if the result still contains it. In a
    // transaction any non-negative one is kept without this test.
    if (current < 0 || (!transaction && !SetRecordHasBit(combined, current)))
        SetCurrent(combined, 0);
    Handle combinedCompanion = nullptr;
    if (transaction) {
        combinedCompanion = Duplicate(ca, ExpandSetName(result));
        if (combinedCompanion == nullptr) {
            DisposeCacheHandle(combined);
            return memFullErr;
        }
        Combine(operation, combinedCompanion, cb, int16_t(-table));
        SetCurrent(combinedCompanion, 0);
    }
    // The old result is cleared only now because it may be one of the operands, as when A combined
    // with B is stored in A. From here on the handles of the operands may be gone.
    ClearSet(result);
    LinkSet(combined);
    if (combinedCompanion != nullptr) {
        // Clearing and linking both happen within the scope, so only the companion list is
        // touched.
        CompanionScope scope;
        ClearSet(result);
        LinkSet(combinedCompanion);
    }
    return noErr;
}

// Both duplicates are made before the destination is cleared, so a set can be copied onto its own
// name.
int16_t CopySet(const std::string& source, const std::string& destination)
{
    Handle set = FindSet(source);
    if (set == nullptr)
        return kNoSuchSet;
    Handle copy = Duplicate(set, ExpandSetName(destination));
    Handle companionCopy = nullptr;
    if (copy != nullptr && InTransaction())
        if (Handle c = Companion(source, false)) {
            companionCopy = Duplicate(c, ExpandSetName(destination));
            if (companionCopy == nullptr) {
                DisposeCacheHandle(copy);
                copy = nullptr;
            }
        }
    // The destination's companion goes as well. Otherwise it would keep its old temporary records
    // when the source has no companion.
    ClearSetWithCompanion(destination);
    if (copy == nullptr)
        return memFullErr;
    LinkSet(copy);
    if (companionCopy != nullptr) {
        CompanionScope scope;
        LinkSet(companionCopy);
    }
    return noErr;
}

// An empty list still leaves a set of this name with the table recorded and no bits, so a lookup
// finds it and counts 0.
void MakeLockedSet(int16_t table, const std::vector<int32_t>& locked)
{
    if (!locked.empty()) {
        CreateSetFromArray(table, kLockedSet, locked);
        return;
    }
    ClearSetWithCompanion(kLockedSet);
    Handle set = NewSetRecord(kLockedSet);
    if (set == nullptr) {
        gEngineQueries.RaiseLanguageError(kSetMemoryError, LastError());
        return;
    }
    SetTableOf(set, table);
    LinkSet(set);
}

bool StoreBitmapsAsNamedSet(const std::string& name, Handle bitmap, Handle transactionBitmap, int16_t table)
{
    Handle set = FindOrCreateSet(name);
    if (set == nullptr)
        return false;
    SetCurrent(set, -1);
    SetTableOf(set, table);
    int32_t slots = Slots(table);
    if (!SizeAndClear(set, slots, false)) {
        ClearSet(name);
        return false;
    }
    // Copies no more than the bitmap holds and the table needs. Where the bitmap is shorter, the
    // rest stays clear from SizeAndClear, and the loop below resets the spare bits of the last
    // byte.
    int32_t n = std::min(SizeOf(bitmap), (slots + 7) / 8);
    if (n > 0)
        std::memcpy(Bytes(set) + kSetRecordHeader, *bitmap, size_t(n));
    for (int32_t b = slots; b < 8 * n; ++b)
        ClearBit(set, b);
    if (transactionBitmap != nullptr && InTransaction()) {
        Handle c = Companion(name, true);
        if (c == nullptr)
            return false;
        int32_t bits = TransactionRecordCount(table);
        SetCurrent(c, -1);
        SetTableOf(c, table);
        if (!SizeAndClear(c, bits, false)) {
            // Only the half-made companion is removed; the main set has already been stored.
            CompanionScope scope;
            ClearSet(name);
            return false;
        }
        int32_t m = std::min(SizeOf(transactionBitmap), (bits + 7) / 8);
        if (m > 0)
            std::memcpy(Bytes(c) + kSetRecordHeader, *transactionBitmap, size_t(m));
        for (int32_t b = bits; b < 8 * m; ++b)
            ClearBit(c, b);
    }
    return true;
}

void ReleaseProcessSets(int16_t process)
{
    // An ending process loses its own sets and its companions, while interprocess sets remain.
    for (auto* lists : { &gProcessLists, &gCompanionLists }) {
        auto it = lists->find(process);
        if (it != lists->end()) {
            FreeList(it->second);
            lists->erase(it);
        }
    }
}

void DropAllNamedSets()
{
    FreeList(gInterprocess);
    for (auto* lists : { &gProcessLists, &gCompanionLists }) {
        for (auto& [process, head] : *lists)
            FreeList(head);
        lists->clear();
    }
    // Leaves the lookups on the ordinary lists for whatever comes next.
    gCompanion = false;
}

void StartNamedSets()
{
    gEngineQueries.StoreSetIntoNamedSet = StoreBitmapsAsNamedSet;
    RegisterProcessEndSlot("named sets", ReleaseProcessSets);
    ProcessLaunchServices& launch = TheProcessLaunchServices();
    // The launch services handle the object as an untyped pointer, so creation and deletion must
    // both name VUserSet. A failed allocation gives null instead of an exception.
    launch.NewUserSet = [](int16_t table) -> void* { return new (std::nothrow) VUserSet(table); };
    launch.DeleteUserSet = [](void* set) { delete static_cast<VUserSet*>(set); };
}

// ---- VUserSet: the highlighted records (plain handles of the toolbox: the object
// lives in the process record, beyond the cache heap's life).

namespace {

uint8_t* Plain(Handle h) { return reinterpret_cast<uint8_t*>(*h); }
// These blocks are sized with the toolbox calls. SizeOf and Resize above are for cache blocks, and
// the two kinds must not be mixed.
int32_t PlainSize(Handle h) { return h == nullptr || *h == nullptr ? 0 : TbHandleGetSize(h); }

// A bit counts only if it lies within both the bit count and the block, so a null handle or any
// number out of range reads as clear.
bool TestPlain(Handle h, int32_t count, int32_t bit)
{
    return h != nullptr && bit >= 0 && bit < count && bit / 8 < PlainSize(h) && (Plain(h)[bit / 8] >> (bit % 8) & 1);
}

} // namespace

VUserSet::VUserSet(int16_t table) : fTable(table) {}

VUserSet::~VUserSet() { Clear(); }

// Gives up both blocks as well as their bits. The change counter moves so that Count does not
// return a total from before.
void VUserSet::Clear()
{
    if (fBits)
        TbHandleDispose(fBits);
    if (fTransactionBits)
        TbHandleDispose(fTransactionBits);
    fBits = fTransactionBits = nullptr;
    fBitCount = fTransactionBitCount = 0;
    ++fChanges;
}

// Unlike Clear, keeps the blocks and the bit counts, so the numbers covered stay the same.
void VUserSet::ClearBits()
{
    if (fBits)
        std::memset(*fBits, 0, size_t(PlainSize(fBits)));
    if (fTransactionBits)
        std::memset(*fTransactionBits, 0, size_t(PlainSize(fTransactionBits)));
    ++fChanges;
}

// Brings a block to n bits, with new ones clear, and updates the count only on success. A negative
// n is taken as 0, and 13 bits take 2 bytes.
bool VUserSet::ResizeBits(Handle* bits, int32_t* count, int32_t n)
{
    n = std::max(0, n);
    int32_t bytes = (n + 7) / 8;
    if (*bits == nullptr) {
        *bits = TbHandleNewZeroed(bytes);
        if (*bits == nullptr)
            return false;
    } else {
        int32_t old = PlainSize(*bits);
        // The unused bits of the old last byte are cleared before it counts.
        if (*count % 8 != 0 && *count / 8 < old)
            Plain(*bits)[*count / 8] &= uint8_t((1u << (*count % 8)) - 1);
        TbHandleSetSize(*bits, bytes);
        if (PlainSize(*bits) != bytes)
            return false;
        // The bytes that a resize adds have no defined contents until they are cleared.
        if (bytes > old)
            std::memset(Plain(*bits) + old, 0, size_t(bytes - old));
    }
    *count = n;
    ++fChanges;
    return true;
}

// Adds 16 and rounds up to a multiple of 256, so that adding records one by one seldom resizes:
// 240 gives 256 and 241 gives 512. If that much cannot be had, exactly n is tried. There is no
// result, so callers check the bit count.
void VUserSet::GrowFor(int32_t n)
{
    if (fBitCount >= n)
        return;
    if (!ResizeBits(&fBits, &fBitCount, (n + 271) / 256 * 256))
        ResizeBits(&fBits, &fBitCount, n);
}

// The caller becomes the owner of the returned handle. The object goes on with a new empty block.
Handle VUserSet::DetachBits(int32_t* count)
{
    Handle h = fBits;
    if (count)
        *count = fBitCount;
    fBits = nullptr;
    fBitCount = 0;
    ResizeBits(&fBits, &fBitCount, 0);
    return h;
}

// Takes ownership of the handle and frees the one held before, unless it is the same. The count is
// limited to what the block holds: 100 bits claimed over 10 bytes become 80.
void VUserSet::AdoptBits(Handle bits, int32_t count)
{
    if (fBits && fBits != bits)
        TbHandleDispose(fBits);
    fBits = bits;
    fBitCount = bits ? std::min(count, 8 * PlainSize(bits)) : 0;
    ++fChanges;
}

bool VUserSet::Contains(int32_t record) const
{
    if (record >= kTemporaryRecordBase)
        return TestPlain(fTransactionBits, fTransactionBitCount, record - kTemporaryRecordBase);
    return TestPlain(fBits, fBitCount, record);
}

// Goes through ordinary records first, then temporary ones, so a caller can visit all by passing
// the last result plus one until -1 comes back. A start below the temporary base begins the second
// part at its bit 0.
int32_t VUserSet::FindNext(int32_t from, bool includeTransaction) const
{
    for (int32_t r = std::max(0, from); r < fBitCount; ++r)
        if (TestPlain(fBits, fBitCount, r))
            return r;
    if (includeTransaction && InTransaction())
        for (int32_t i = std::max(0, from - kTemporaryRecordBase); i < fTransactionBitCount; ++i)
            if (TestPlain(fTransactionBits, fTransactionBitCount, i))
                return kTemporaryRecordBase + i;
    return -1;
}

void VUserSet::Add(int32_t record)
{
    if (record < 0)
        return;
    if (record >= kTemporaryRecordBase) {
        int32_t i = record - kTemporaryRecordBase;
        // The temporary side grows to exactly the bit needed, without the spare room GrowFor gives
        // the ordinary side.
        if (fTransactionBitCount <= i && !ResizeBits(&fTransactionBits, &fTransactionBitCount, i + 1))
            return;
        Plain(fTransactionBits)[i / 8] |= uint8_t(1u << (i % 8));
    } else {
        GrowFor(record + 1);
        // Growth may have failed, and writing would then go outside the block.
        if (record >= fBitCount)
            return;
        Plain(fBits)[record / 8] |= uint8_t(1u << (record % 8));
    }
    ++fChanges;
}

// Never grows a block: a number that is not covered is already absent. The change counter moves
// even then, which only costs a new count.
void VUserSet::Remove(int32_t record)
{
    if (record >= kTemporaryRecordBase) {
        int32_t i = record - kTemporaryRecordBase;
        if (TestPlain(fTransactionBits, fTransactionBitCount, i))
            Plain(fTransactionBits)[i / 8] &= uint8_t(~(1u << (i % 8)));
    } else if (TestPlain(fBits, fBitCount, record)) {
        Plain(fBits)[record / 8] &= uint8_t(~(1u << (record % 8)));
    }
    ++fChanges;
}

// The anchor is a record number while position is a place in the selection. In the selection 7, 3,
// 9, 5, anchor 9 and position 0 add 7, 3 and 9 and return 0. An anchor no longer selected counts
// as position 0, and the range is kept within the selection.
int32_t VUserSet::AddRange(int32_t anchor, int32_t position)
{
    std::vector<int32_t> records = SelectionRecords(fTable);
    if (records.empty())
        return 0;
    auto it = std::find(records.begin(), records.end(), anchor);
    int32_t from = it == records.end() ? 0 : int32_t(it - records.begin());
    int32_t low = std::max(0, std::min(from, position));
    int32_t high = std::min(int32_t(records.size()) - 1, std::max(from, position));
    for (int32_t p = low; p <= high; ++p)
        Add(records[size_t(p)]);
    return low;
}

// The total is reused while the change counter stands still, so any code that alters the bits must
// also increment fChanges.
int32_t VUserSet::Count()
{
    if (fCountedAt == fChanges)
        return fCachedCount;
    int32_t n = fBits ? CountBits(Plain(fBits), std::min(fBitCount, 8 * PlainSize(fBits))) : 0;
    if (InTransaction() && fTransactionBits)
        n += CountBits(Plain(fTransactionBits), std::min(fTransactionBitCount, 8 * PlainSize(fTransactionBits)));
    fCachedCount = n;
    fCountedAt = fChanges;
    return n;
}

// Fits the ordinary bits to the table's present bound, growing or shrinking them. Temporary bits
// follow the transaction's record count, or are discarded when no transaction is open.
void VUserSet::FitToTable()
{
    ResizeBits(&fBits, &fBitCount, RecordBitmapBound(fTable));
    if (InTransaction()) {
        ResizeBits(&fTransactionBits, &fTransactionBitCount, TransactionRecordCount(fTable));
    } else if (fTransactionBits) {
        TbHandleDispose(fTransactionBits);
        fTransactionBits = nullptr;
        fTransactionBitCount = 0;
        ++fChanges;
    }
}

// Overwrites the set's table, bit count and bits, but leaves its name, link and current record
// alone.
bool VUserSet::SaveToSetRecord(Handle set, bool transactionSide) const
{
    Handle bits = transactionSide ? fTransactionBits : fBits;
    int32_t count = transactionSide ? fTransactionBitCount : fBitCount;
    if (!Resize(set, (count + 7) / 8 + kNewSetRecordSize))
        return false;
    // Everything behind the header is cleared first, since the block may have held other bits and
    // the copy can be shorter than the room.
    std::memset(Bytes(set) + kSetRecordHeader, 0, size_t(SizeOf(set) - kSetRecordHeader));
    SetTableOf(set, fTable);
    SetBitCount(set, count);
    int32_t n = std::min(PlainSize(bits), (count + 7) / 8);
    if (n > 0)
        std::memcpy(Bytes(set) + kSetRecordHeader, *bits, size_t(n));
    return true;
}

bool VUserSet::LoadFromSetRecord(Handle set, bool transactionSide)
{
    int32_t count = SetRecordBitCount(set);
    // A set of another table, or one whose block is too small for its stated count, is refused
    // before anything here changes.
    if (SetRecordTable(set) != fTable || count < 0 || kSetRecordHeader + (count + 7) / 8 > SizeOf(set))
        return false;
    Handle* bits = transactionSide ? &fTransactionBits : &fBits;
    int32_t* held = transactionSide ? &fTransactionBitCount : &fBitCount;
    if (!ResizeBits(bits, held, count))
        return false;
    if (count > 0)
        std::memcpy(**bits, Bytes(set) + kSetRecordHeader, size_t((count + 7) / 8));
    ++fChanges;
    return true;
}

bool VUserSet::SaveToNamedSet(const std::string& name)
{
    Handle set = FindOrCreateSet(name);
    if (set == nullptr || !SaveToSetRecord(set, false))
        return false;
    // Inside a transaction the temporary highlights are saved too, even when there are none, so an
    // older companion does not keep its former bits.
    if (InTransaction()) {
        Handle c = Companion(name, true);
        return c != nullptr && SaveToSetRecord(c, true);
    }
    return true;
}

void VUserSet::ToSelection()
{
    // Fitting first means the bitmap handed over has the table's present size, and that temporary
    // bits left from a closed transaction are gone.
    FitToTable();
    // SelectionFromSet is given a cache block, whereas the highlights are in toolbox handles, so
    // the bits are copied across and the copy is disposed of afterwards.
    Handle plain = NewCacheHandle(0, kCacheKindSelection);
    if (plain == nullptr || !ResizeRecordBitmap(plain, fBitCount)) {
        if (plain)
            DisposeCacheHandle(plain);
        return;
    }
    if (fBits && fBitCount > 0)
        std::memcpy(*plain, *fBits, size_t(std::min(PlainSize(fBits), SizeOf(plain))));
    SelectionFromSet(plain, fTable);
    DisposeCacheHandle(plain);
    // Temporary records are added to the selection just built, so this step has to come second.
    if (InTransaction() && fTransactionBits) {
        Handle t = NewCacheHandle(0, kCacheKindSelection);
        if (t != nullptr && ResizeRecordBitmap(t, fTransactionBitCount)) {
            std::memcpy(*t, *fTransactionBits, size_t(std::min(PlainSize(fTransactionBits), SizeOf(t))));
            AddTransactionRecordsFromSet(t, fTable);
        }
        if (t)
            DisposeCacheHandle(t);
    }
}
