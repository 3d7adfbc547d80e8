// Named sets: a set is a named bitmap of record numbers of one table, kept in memory
// only, in a set record (a cache block):
//   0 next set record of its list (32-bit handle), 4 current record (-1 none),
//   8 table (16-bit), 10 bit count (32-bit), 14 name (Pascal, at most 80), 95 reserved,
//   96 the bits, record r at byte 96 + r / 8, bit r % 8 from the least significant bit.
// A new record is 98 bytes. Three lists: the interprocess one (names beginning with the
// interprocess prefix, item 39 of list 104), one per process, and per process the
// transaction companions (bit i for the temporary record 18,000,000 + i).
//
// Errors are 16-bit: 39 no such set, 35 sets of different tables, or a memory code.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kNewSetRecordSize = 98;
inline constexpr int32_t kSetNameLimit = 80;
inline constexpr int16_t kNoSuchSet = 39;
inline constexpr int16_t kSetsOfOtherTables = 35;
inline constexpr int16_t kSetMemoryError = 55;
inline const std::string kLockedSet = "LockedSet";
inline const std::string kUserSet = "UserSet";

// The set record's fields.
int32_t SetRecordCurrent(Handle set);
int16_t SetRecordTable(Handle set);
int32_t SetRecordBitCount(Handle set);
std::string SetRecordName(Handle set);
bool SetRecordHasBit(Handle set, int32_t bit);

// The prefix of interprocess names, and a name with a leading 0xD7 expanded to it.
std::string InterprocessSetPrefix();
std::string ExpandSetName(const std::string& name);
bool IsInterprocessSetName(const std::string& name);
bool IsUserSetName(const std::string& name);

Handle FindSet(const std::string& name);
Handle NewSetRecord(const std::string& name);
void LinkSet(Handle set);
Handle FindOrCreateSet(const std::string& name);
void ReplaceSet(const std::string& name, Handle set);
void ClearSet(const std::string& name);
int16_t ClearSetWithCompanion(const std::string& name);

// The language's operations.
int16_t CreateSetFromSelection(const std::string& name, int16_t table, int32_t position);
int16_t CreateEmptySet(const std::string& name, int16_t table);
int16_t CreateSetFromArray(int16_t table, const std::string& name, const std::vector<int32_t>& records);
int16_t AddToSet(const std::string& name, int16_t table);
int16_t RemoveFromSet(const std::string& name, int16_t table);
// -1: the record at the table's current position; *error 39 when there is no set.
bool IsInSet(const std::string& name, int32_t record, int16_t* error = nullptr);
int32_t CountRecordsInNamedSet(const std::string& name);
// The names of the sets the current process sees: the interprocess ones, then its own.
std::vector<std::string> VisibleSetNames();
int16_t SetTable(const std::string& name);
// The set becomes its table's selection; *table and *position tell where.
int16_t UseSet(const std::string& name, int16_t* table = nullptr, int32_t* position = nullptr);
// 1 intersection, 2 union, 3 difference.
int16_t CombineSets(int16_t operation, const std::string& first, const std::string& second,
                    const std::string& result);
int16_t CopySet(const std::string& source, const std::string& destination);
// "LockedSet" of the table from the records a command could not change (an empty one
// when there were none).
void MakeLockedSet(int16_t table, const std::vector<int32_t>& locked);

// The query's bitmaps stored as a named set (its bit layout), the process's sets
// dropped at its end, and every set forgotten with the cache heap.
bool StoreBitmapsAsNamedSet(const std::string& name, Handle bitmap, Handle transactionBitmap, int16_t table);
void ReleaseProcessSets(int16_t process);
void DropAllNamedSets();
void StartNamedSets();

// The highlighted records of one table in one process: a bitmap of ordinary records
// and, inside a transaction, one of temporary records (bit i = 18,000,000 + i).
class VUserSet {
public:
    explicit VUserSet(int16_t table);
    ~VUserSet();
    VUserSet(const VUserSet&) = delete;
    VUserSet& operator=(const VUserSet&) = delete;

    void Clear();
    void ClearBits();
    void GrowFor(int32_t n);
    Handle DetachBits(int32_t* count);
    void AdoptBits(Handle bits, int32_t count);
    bool Contains(int32_t record) const;
    int32_t FindNext(int32_t from, bool includeTransaction) const;
    void Add(int32_t record);
    void Remove(int32_t record);
    int32_t AddRange(int32_t anchor, int32_t position);
    int32_t Count();
    void FitToTable();
    bool SaveToSetRecord(Handle set, bool transactionSide) const;
    bool LoadFromSetRecord(Handle set, bool transactionSide);
    bool SaveToNamedSet(const std::string& name);
    void ToSelection();

    int16_t Table() const { return fTable; }
    uint32_t ChangeCounter() const { return fChanges; }
    // Set by a command that highlights records for the user to see: the list showing
    // the set scrolls to them at its next synchronisation, which clears it.
    void SetScrollFlag(bool on) { fScroll = on ? 1 : 0; }
    bool ScrollFlag() const { return fScroll != 0; }

private:
    bool ResizeBits(Handle* bits, int32_t* count, int32_t n);

    Handle fBits = nullptr;
    int32_t fBitCount = 0;
    Handle fTransactionBits = nullptr;
    int32_t fTransactionBitCount = 0;
    uint32_t fChanges = 0;
    int32_t fCachedCount = 0;
    uint32_t fCountedAt = 0xFFFFFFFF;
    int16_t fTable = 0;
    uint8_t fMade = 1;
    uint8_t fScroll = 0;
};
