// The current record of each process and table, and the record cache through which
// records stay in memory between uses.
//
// Cached record (a block of kind 2): flags (bit 0 changed, to be written; bit 1 in use by
// a save or delete), a use count (at most 10), the u32 data-file address, then the
// stored record. The record cache map of a table has three levels of 256 slots (8 bytes
// each, 2,048-byte blocks of kind 11) indexed by bits 16-23, 8-15 and 0-7 of the number.
#pragma once

#include "toolbox/Types.h"

struct KeyValue;

#include <cstdint>
#include <vector>

inline constexpr int32_t kCachedRecordHeader = 6;
inline constexpr int16_t kRecordNew = -3;
inline constexpr int16_t kRecordNone = -1;
inline constexpr int16_t kRecordKeep = -2;
inline constexpr uint32_t kCacheBusyWaitTicks = 1200;

struct TableEntry {
    Handle fieldArray = nullptr;
    Handle recordMap = nullptr; // first level of the record cache map
    int32_t recordCount = 0;
};
// Tables of the open structure (table n at n - 1). Inline: a saved record asks for
// its table's entry several times.
inline std::vector<TableEntry>& TableEntries()
{
    static std::vector<TableEntry> tables;
    return tables;
}
inline TableEntry* TableEntryOf(int16_t table)
{
    std::vector<TableEntry>& all = TableEntries();
    return table >= 1 && table <= int16_t(all.size()) ? &all[std::size_t(table - 1)] : nullptr;
}
// The declared length of an alpha field (0 for another kind or an unknown field).
int16_t FieldAlphaLength(int16_t table, int16_t field);

struct RecordCacheCounters {
    bool hasChangedRecords = false;
    int16_t busyTable = 0;
    // 64-bit so that a long run's ratio never wraps.
    uint64_t lookups = 0;
    uint64_t hits = 0;
    // Advances whenever a record goes into the cache or leaves it.
    uint32_t generation = 0;
};
RecordCacheCounters& RecordCacheState();
struct CacheUsage;
// The table's cached records and the levels of its map that lie in the cache heap.
void TableRecordCacheUsage(int16_t table, CacheUsage& out);

Handle FindCachedRecord(int32_t record, int16_t table);
// The same without counting a use.
bool RecordIsCached(int32_t record, int16_t table);
// The processor asked for a cached record's first two lines (the use count is
// written there), so that a walk's later FindCachedRecord finds them near.
void PrefetchCachedRecord(int32_t record, int16_t table);
// A walk in an order of its own (a sorted selection) misses four times a record: the
// master pointer of the map's last level, the map slot, the record handle's master
// pointer, the block. It asks for them in steps, each on a nearer record than the one
// before, whose earlier step brought near what this one reads: the level of the
// farthest, the slot, the master pointer, the block of the nearest
// (PrefetchCachedRecord).
void PrefetchCachedRecordMapLevel(int32_t record, int16_t table);
void PrefetchCachedRecordSlot(int32_t record, int16_t table);
void PrefetchCachedRecordHandle(int32_t record, int16_t table);
// The four steps, each for its record on from position `at` of a walk's list of records.
void PrefetchCachedRecordsAhead(const int32_t* records, int32_t count, int32_t at, int16_t table);
bool PutRecordInCache(int32_t record, int16_t table, Handle cached);
void DropCachedRecord(int32_t record, int16_t table);
// Frees every table's map and its records.
void DropRecordCache();

Handle ReadRecordBlock(Handle fieldArray, int32_t record, int16_t table, int32_t address, int32_t* size,
                       bool* notCached, int16_t* error);

bool ReadRecord(Handle fieldArray, Handle* image, int32_t record, int16_t table, bool runLoadTrigger);
// The key of one field of a record taken from its stored form (cached, or read into
// the cache) without loading it, for a walk over many records outside a transaction.
// False when only loading the record can tell (see StoredFieldValue; a record not
// stored, a read error, a load trigger on the table): the caller loads it then.
bool ReadStoredFieldKey(Handle fieldArray, int32_t record, int16_t table, int16_t field, KeyValue& key);
// The same for a record in the cache, its field's stored bytes in place (until the cache
// heap next allocates), `slots` the table's record slots: null with *load false when
// the record is not cached, with *load true when only loading it can tell.
const uint8_t* CachedFieldBytes(Handle fieldArray, int32_t record, int16_t table, int16_t field, uint8_t type,
                                int32_t slots, int32_t* size, bool* load);
// Makes the record current in the table's state (kRecordNew: a new, empty one). True
// when the record became current, which is also the case for a number whose record was
// deleted (its address entry a free-list link): the image is then empty and read-only
// and the state's `deleted` is set, so a caller that needs a stored record checks
// `deleted` (and `readOnly`: a record that could not be read can be current too,
// read-only, its error in `lastLoadError`). False when the user may not load the
// table, the record was deleted inside the transaction, or the load was aborted.
bool LoadRecordImage(int32_t record, int16_t table, bool relatedOne, bool relatedMany, void* context);
bool GotoRecord(int32_t record, int16_t table, bool relatedOne = false, bool relatedMany = false);
void UnloadRecord(int16_t table);
