// Subtables and cache lists.
#include "support/data/TableCaches.h"

#include "framework/memory/HandleWrappers.h"
#include "framework/services/CacheServices.h"
#include "support/services/RemainingHelperServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

// Subtable links are stored only downwards, from a field to the table it names, so
// FindParentSubtable finds a parent by searching the fields of each table. The climb to a top
// table and the descent to a data handle both build on that search. Cache lists are packed
// six-byte entries, some owning a handle. Process caches form trees mirroring the subtable fields,
// with SyncCache growing them and DisposeTableCache taking them down. Links may loop, so the walks
// are bounded by a step budget from the table count or by a set of walked tables.
bool FindParentSubtable(int16_t subtable, int16_t* table, int16_t* field)
{
    if (subtable < 1)
        return false;
    RemainingHelperServices& s = TheRemainingHelperServices();
    int16_t tables = gCacheServices.TableCount();
    // The t > 0 test ends the loop if the 16-bit counter wraps after 32,767, where t <= tables
    // would still hold.
    for (int16_t t = 1; t > 0 && t <= tables; ++t) {
        int16_t fields = gCacheServices.FieldCount(t);
        for (int16_t f = 1; f > 0 && f <= fields; ++f)
            if (s.SubtableOfField(t, f) == subtable) {
                *table = t;
                *field = f;
                return true;
            }
    }
    return false;
}

int16_t FindParentInTables(int16_t table)
{
    int16_t top = table;
    // No chain of distinct tables is longer than the table list.
    for (int32_t steps = gCacheServices.TableCount(); steps > 0; --steps) {
        int16_t parent = 0, field = 0;
        // Coming back to the starting table ends the climb at once. A loop further up that misses
        // the start is ended by the step count.
        if (!FindParentSubtable(top, &parent, &field) || parent == table)
            break;
        top = parent;
    }
    return top;
}

namespace {

Handle FindDataHandleWithin(int16_t table, int32_t stepsLeft)
{
    int16_t parent = 0, field = 0;
    if (!FindParentSubtable(table, &parent, &field))
        return table < 1 ? nullptr : TheRemainingHelperServices().TableDataHandle(table);
    if (stepsLeft <= 0)
        return nullptr; // the parents loop: there is no top to start from
    // The recursion climbs to the top table first, and the handles are looked up on the way back.
    // If field 2 of top table 3 names table 5, the result for 5 is the handle under field 2 in
    // table 3's data.
    Handle parentData = FindDataHandleWithin(parent, stepsLeft - 1);
    return parentData == nullptr ? nullptr : TheRemainingHelperServices().SubtableDataHandle(parentData, field);
}

} // namespace

Handle FindTableDataHandle(int16_t table) { return FindDataHandleWithin(table, gCacheServices.TableCount()); }

int16_t TableNumberOfHandle(Handle data)
{
    if (data == nullptr)
        return 0;
    const int16_t tables = gCacheServices.TableCount();
    // Each table's handle is worked out afresh, so the cost grows quickly with the number of
    // tables. The lowest matching number wins.
    for (int16_t t = 1; t > 0 && t <= tables; ++t)
        if (FindTableDataHandle(t) == data)
            return FindParentInTables(t);
    return 0;
}

namespace {

bool AppendCacheEntry(Handle* list, const uint8_t (&entry)[kTableCacheEntrySize])
{
    if (!*list) {
        *list = NewHandleSilent(0);
        if (!*list)
            return false;
    }
    int32_t size = TbHandleGetSize(*list);
    if (SetHandleSizeSilent(*list, size + kTableCacheEntrySize) != noErr)
        return false;
    // The list is dereferenced only after resizing, since growing a handle can move its block.
    // With 12 bytes present, the new entry goes to bytes 12-17.
    std::memcpy(**list + size, entry, kTableCacheEntrySize);
    return true;
}

} // namespace

bool AddTableCacheEntry(Handle* list, uint8_t kind, uint8_t value, int16_t first, int16_t second)
{
    uint8_t entry[kTableCacheEntrySize] = { kind, value };
    std::memcpy(entry + 2, &first, 2);
    std::memcpy(entry + 4, &second, 2);
    return AppendCacheEntry(list, entry);
}

bool AddTableCacheEntry(Handle* list, uint8_t kind, uint8_t value, Handle h)
{
    uint8_t entry[kTableCacheEntrySize] = { kind, value };
    uint32_t slot = TbHandleTo32(h);
    std::memcpy(entry + 2, &slot, 4);
    return AppendCacheEntry(list, entry);
}

void FreeTableCaches(Handle* list)
{
    if (list == nullptr || *list == nullptr)
        return;
    const int32_t entries = TbHandleGetSize(*list) / kTableCacheEntrySize;
    for (int32_t i = 0; i < entries; ++i) {
        uint8_t entry[kTableCacheEntrySize];
        // The entry is copied out because its 32-bit slot starts at byte 2 and need not be
        // aligned.
        std::memcpy(entry, **list + i * kTableCacheEntrySize, kTableCacheEntrySize);
        if (entry[0] != kTableCacheHandleKind || entry[1] == kTableCacheKept)
            continue;
        uint32_t slot;
        std::memcpy(&slot, entry + 2, 4);
        if (slot != 0)
            gCacheServices.DisposeCacheHandle(TbHandleFrom32(slot));
    }
    TbHandleDispose(*list);
    *list = nullptr;
}

namespace {

Handle CacheSlotAt(Handle cache, int32_t offset)
{
    uint32_t slot;
    std::memcpy(&slot, *cache + offset, 4);
    return TbHandleFrom32(slot);
}

void PutCacheSlot(Handle cache, int32_t offset, Handle h)
{
    uint32_t slot = TbHandleTo32(h);
    std::memcpy(*cache + offset, &slot, 4);
}

// Expects a 0-based field index, so 0 frees every sub-cache. Slots are cleared as they are freed,
// leaving no stale handle if a later resize fails.
void FreeSubCachesFrom(Handle cache, int32_t firstField)
{
    const int32_t size = TbHandleGetSize(cache);
    for (int32_t at = kTableCacheHeaderSize + firstField * kTableCacheFieldSize; at + kTableCacheFieldSize <= size;
         at += kTableCacheFieldSize) {
        DisposeTableCache(CacheSlotAt(cache, at));
        PutCacheSlot(cache, at, nullptr);
    }
}

// Creates or resizes one cache, then recurses into its subtable fields. stepsLeft bounds the depth
// when subtables loop.
bool SyncCache(Handle* cache, int16_t table, int32_t stepsLeft)
{
    const int32_t fields = std::max<int32_t>(gCacheServices.FieldCount(table), 0);
    const int32_t size = kTableCacheHeaderSize + fields * kTableCacheFieldSize;
    if (!*cache) {
        *cache = NewHandleSilent(size);
        if (!*cache)
            return false;
        std::memset(**cache, 0, size_t(size));
    } else {
        const int32_t had = TbHandleGetSize(*cache);
        // Must precede the shrink, which would cut off the only references to these sub-caches.
        // Going from 5 fields to 3 shrinks 274 bytes to 226 and frees the slots at 226 and 250.
        if (had > size)
            FreeSubCachesFrom(*cache, fields);
        if (SetHandleSizeSilent(*cache, size) != noErr)
            return false;
        if (had < size)
            std::memset(**cache + had, 0, size_t(size - had));
    }
    bool complete = true;
    RemainingHelperServices& s = TheRemainingHelperServices();
    for (int32_t f = 1; f <= fields; ++f) {
        const int32_t at = kTableCacheHeaderSize + (f - 1) * kTableCacheFieldSize;
        const int16_t sub = s.SubtableOfField(table, int16_t(f));
        Handle subCache = CacheSlotAt(*cache, at);
        if (sub < 1) {
            DisposeTableCache(subCache);
            subCache = nullptr;
        } else if (stepsLeft > 0) {
            // The call stands before && so that an earlier failure doesn't skip the remaining
            // fields.
            complete = SyncCache(&subCache, sub, stepsLeft - 1) && complete;
        } // a loop of subtables: the cache already made stays as it is
        // Stored even after a failure, because the recursion may have made a new handle that only
        // subCache holds.
        PutCacheSlot(*cache, at, subCache);
    }
    uint8_t name[256] = {};
    s.TableName(table, name);
    // Clamps the length byte to 31 so that it never claims more characters than the 32-byte field
    // holds.
    name[0] = std::min<uint8_t>(name[0], kTableCacheNameSize - 1);
    std::memcpy(**cache, name, kTableCacheNameSize);
    std::memcpy(**cache + kTableCacheNumber, &table, 2);
    return complete;
}

} // namespace

void DisposeTableCache(Handle cache)
{
    if (cache == nullptr)
        return;
    FreeSubCachesFrom(cache, 0);
    TbHandleDispose(cache);
}

bool SyncTableCaches(int16_t table)
{
    if (table < 1)
        return true;
    RemainingHelperServices& s = TheRemainingHelperServices();
    bool complete = true;
    for (int16_t process : s.Processes())
        if (Handle* slot = s.TableCacheSlot(process, table))
            complete = SyncCache(slot, table, gCacheServices.TableCount()) && complete;
    return complete;
}

namespace {

void MarkInSet(uint8_t* set, int16_t table) { set[table >> 3] = uint8_t(set[table >> 3] | (1u << (table & 7))); }

} // namespace

// Both sets need 32 bytes and are only added to, so a table already in walked on entry is skipped.
void MarkTableSets(int16_t table, uint8_t* reached, uint8_t* walked)
{
    if (table < 1 || table > 255 || TableSetHas(walked, table))
        return;
    MarkInSet(walked, table);
    const int16_t fields = gCacheServices.FieldCount(table);
    for (int16_t f = 1; f > 0 && f <= fields; ++f) {
        const int16_t sub = TheRemainingHelperServices().SubtableOfField(table, f);
        if (sub < 1 || sub > 255)
            continue;
        // Marked before the recursion and whether or not sub was walked, so a starting table that
        // a loop leads back to also appears in reached.
        MarkInSet(reached, sub);
        MarkTableSets(sub, reached, walked);
    }
}
