// Subtables, tables' data handles, cache lists and the processes' table caches.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// Subtables: a field of kind 7 of a table names a subtable, itself a table of the
// structure's table list (gCacheServices.TableCount, FieldCount).
// The table and field whose subtable is `subtable`; false (outputs untouched) when
// no field names it.
bool FindParentSubtable(int16_t subtable, int16_t* table, int16_t* field);
// The table at the top of the chain of parents of `table` (the table itself when it
// has none); a chain that loops ends where it would come back.
int16_t FindParentInTables(int16_t table);

// Data handles: a table at the top (one no field names as its subtable) has its own
// data handle (RemainingHelperServices::TableDataHandle); a subtable's data handle is
// held by its parent's data under the field that names it (SubtableDataHandle).
// The data handle of `table`, found by going down from its top table; null when a
// step has none, and for a chain of parents that loops.
Handle FindTableDataHandle(int16_t table);
// The top table of the table whose data handle is `data`; 0 when no table's is.
int16_t TableNumberOfHandle(Handle data);

// A table's cache list: a handle of 6-byte entries {u8 kind, u8 value, then two s16
// numbers or a 32-bit handle slot}. Appends one entry, making the list when *list is
// null; false, and the list unchanged, when it cannot grow.
inline constexpr int32_t kTableCacheEntrySize = 6;
bool AddTableCacheEntry(Handle* list, uint8_t kind, uint8_t value, int16_t first, int16_t second);
bool AddTableCacheEntry(Handle* list, uint8_t kind, uint8_t value, Handle h);
// Which entries own a handle: kind kTableCacheHandleKind carries a handle slot, and
// the value kTableCacheKept marks a handle that someone else owns and frees. Every
// other kind carries two numbers.
inline constexpr uint8_t kTableCacheHandleKind = 3;
inline constexpr uint8_t kTableCacheKept = 1;
// Frees the handles of the list's handle entries that are not kept (through
// gCacheServices.DisposeCacheHandle), then the list itself; *list becomes null. A
// trailing partial entry is ignored.
void FreeTableCaches(Handle* list);

// A process's cache of a table, in memory, host order:
//     0  32 bytes  the table's name, a Pascal string of at most 31 characters
//    32  s16       the table's number
//    34-153        kept for the cache's users, zero when made
//   field f (from 1) at 154 + (f - 1) x 24:
//    +0  u32       a subtable field's own cache (the same layout), else 0
//    +4-23         kept for the cache's users
inline constexpr int32_t kTableCacheHeaderSize = 154;
inline constexpr int32_t kTableCacheFieldSize = 24;
inline constexpr int32_t kTableCacheNameSize = 32;
inline constexpr int32_t kTableCacheNumber = 32;
// Brings table n's cache up to date in every process that has one: sized to its
// fields (new bytes zero), sub-caches freed for fields that no longer name a
// subtable, made or brought up to date for those that do, name and number stored.
// False when memory ran out (the caches stay usable, maybe incomplete).
bool SyncTableCaches(int16_t table);
// Frees a table cache and its sub-caches.
void DisposeTableCache(Handle cache);

// A set of tables 0-255, one bit each: table t is bit (t & 7) of byte t >> 3.
inline constexpr int32_t kTableSetBytes = 32;
// Walks the subtable fields of `table` and of every table reached from it: each
// subtable reached is marked in `reached`, each table whose fields were walked (the
// start included) in `walked`. A table already walked is not walked again, so loops
// end; tables outside 1-255 are neither marked nor walked.
void MarkTableSets(int16_t table, uint8_t* reached, uint8_t* walked);
inline bool TableSetHas(const uint8_t* set, int16_t table)
{
    return table >= 0 && table < 256 && (set[table >> 3] & (1u << (table & 7))) != 0;
}
