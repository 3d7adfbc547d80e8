/*
 * Frees room in the cache heap when an allocation needs it, and keeps a reserve free afterwards.
 * PurgeCache makes passes over the open database's records, index pages and tables, and between
 * passes gives the cache manager time to flush, because flushed objects become freeable. What is
 * still missing is then sought in transaction images, transaction pages and selections. The purge
 * globals are the shared state: one flag stops a purge from starting inside another, and a counter
 * lets KeepCacheReserve see that a purge ran since its caller began.
 */
#include "engine/records/CachePurge.h"
#include "engine/records/StoredBytes.h"

#include "app/ApplicationStart.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/services/CacheServices.h"
#include "toolbox/Ticks.h"

#include <cstring>
#include <vector>

namespace {

CachePurgeGlobals gPurge;
constexpr int32_t kLevel = 256;
// Ceilings for the use count, tried in rising order: at level 2 an object counted 3 stays. The
// last is the largest 16-bit value, so the count no longer protects anything and only the state
// checks do.
constexpr int32_t kLevels[] = { 1, 2, 3, 4, kPurgeAllLevels };
constexpr uint32_t kFlushWaitTicks = 300;
constexpr int16_t kStatePausedForEvent = 5;

using storedbytes::Bytes;
Handle SlotHandle(uint64_t v) { return reinterpret_cast<Handle>(uintptr_t(v)); }
using storedbytes::Get;
using storedbytes::Put;

bool Enough(int32_t total, int32_t wanted) { return total >= wanted; }

// An object someone works on now: being resized, being written, or the cached record
// handed out without a copy.
bool InUse(Handle h)
{
    return h == CacheHeapState().handleBeingResized || gEngineLater.CacheManagerWriting(h) ||
           (h != nullptr && h == gCacheServices.currentRecord);
}

// Tells whether a page may be compacted or dropped at this level. A page in the write buffer is
// refused too, as the buffer's pending entries still refer to its handle until the write has
// settled.
bool PageFreeable(Handle h, int32_t level)
{
    const uint8_t* p = Bytes(h);
    return !InUse(h) && Get<int16_t>(p + kPgPins) == 0 && !p[kPgWritten] && !p[kPgChanged] &&
           (p[kPgFlags] & kPageInWriteBuffer) == 0 && Get<int16_t>(p + kPgPriority) <= level;
}

// Lowers the use count of each cached record by one but not below 1, so a record at the cap of 10
// needs nine purges without a hit to reach the first level.
void AgeRecords()
{
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        TableEntry* e = TableEntryOf(t);
        if (e == nullptr || e->recordMap == nullptr || RecordCacheState().busyTable == t)
            continue;
        for (int32_t i = 0; i < kLevel; ++i) {
            Handle l2 = SlotHandle(reinterpret_cast<CacheSlot*>(*e->recordMap)[i]);
            for (int32_t j = 0; l2 != nullptr && j < kLevel; ++j) {
                Handle l3 = SlotHandle(reinterpret_cast<CacheSlot*>(*l2)[j]);
                for (int32_t k = 0; l3 != nullptr && k < kLevel; ++k)
                    if (Handle r = SlotHandle(reinterpret_cast<CacheSlot*>(*l3)[k]); r != nullptr && Bytes(r)[1] > 1)
                        --Bytes(r)[1];
            }
        }
    }
    for (int16_t index : CachedIndexes())
        AdjustIndexPagePriorities(index, -1);
}

// Runs one pass over the object classes and returns `total` plus what it freed. The level is the
// outer loop, so rarely used records of every table go before a better used record of the first
// table. `total` carries over from the pass before, which is why each step tests it again.
int32_t PurgeDatabaseObjects(int32_t wanted, int32_t total)
{
    int16_t tables = int16_t(TableEntries().size());
    for (int32_t level : kLevels)
        for (int16_t t = 1; t <= tables && !Enough(total, wanted); ++t)
            PurgeTableRecords(t, level, wanted, &total);
    // Compacting keeps the pages in the cache, so it comes before dropping them; it is skipped
    // while the session ends.
    if (gCompressIndexPagesInCache && !AppFlags().sessionEnding)
        for (int32_t level : kLevels)
            for (int16_t index : CachedIndexes())
                if (!Enough(total, wanted))
                    CompressIndexPages(index, level, wanted, &total);
    for (int32_t level : kLevels)
        for (int16_t index : CachedIndexes())
            if (!Enough(total, wanted))
                PurgeIndexPages(index, level, wanted, &total);
    if (!Enough(total, wanted) && !FlushHoldsTableWrites())
        total += gEngineDurability.PurgeTables(wanted - total);
    return total;
}

// Lets the cache manager flush; true when the flush freed something.
bool WaitForFlush(int32_t missing)
{
    CacheFlushGlobals& flush = CacheFlush();
    int16_t manager = Sched().cacheManagerProcess;
    int16_t me = CurrentProcessNumber();
    ProcessEntry* entry = manager > 0 ? ProcessEntryOf(manager) : nullptr;
    // Waiting makes no sense with nothing changed or no live manager, and the manager itself would
    // wait for its own flush.
    if (!flush.cacheDirty || entry == nullptr || !entry->alive || me == manager ||
        ProcessState(manager) == kStatePausedForEvent)
        return false;
    if (!flush.flushRunning) {
        // Dates the last flush back beyond the period, so that one counts as due: with a period of
        // 3,600 ticks it appears to be 8,600 ticks ago.
        flush.lastFlushTicks = TbTicksGet() - FlushPeriodTicks() - 5000u;
        DelayProcess(manager, 0);
    }
    // Cleared before the wait, so that a signal or count left by an earlier flush cannot end it at
    // once.
    flush.flushSignal = false;
    flush.flushFreedBytes = 0;
    SchedulerGlobals& sched = Sched();
    int16_t savedPriority = sched.priorityProcess;
    bool savedExcluded = sched.cacheManagerExcluded;
    sched.priorityProcess = me;
    sched.cacheManagerExcluded = false;
    uint32_t start = TbTicksGet();
    // Ends on the signal, once more than `missing` bytes were freed, or after 300 ticks if no
    // flush is running. A running flush is waited for without that limit.
    while (!flush.flushSignal && flush.flushFreedBytes <= missing &&
           (flush.flushRunning || TbTicksGet() - start <= kFlushWaitTicks)) {
        // A caller without a positive process number cannot yield, so it turns the scheduler loop
        // itself.
        if (me > 0)
            YieldProcess();
        else
            SchedulerLoop(false);
    }
    sched.priorityProcess = savedPriority;
    sched.cacheManagerExcluded = savedExcluded;
    return flush.flushFreedBytes != 0;
}

} // namespace

CachePurgeGlobals& CachePurge() { return gPurge; }

// Walks the table's three-level map and frees records whose use count is at most `level`, then
// each map level left empty, from the bottom up.
void PurgeTableRecords(int16_t table, int32_t level, int32_t wanted, int32_t* total)
{
    TableEntry* e = TableEntryOf(table);
    // The busy table is left alone: PutRecordInCache may be making levels for it, and a new level
    // is still empty, so this walk would free it under that call.
    if (e == nullptr || e->recordMap == nullptr || RecordCacheState().busyTable == table)
        return;
    // The records the processes have as their current ones stay.
    for (int32_t i = 0; i < kLevel && !Enough(*total, wanted); ++i) {
        Handle l2 = SlotHandle(reinterpret_cast<CacheSlot*>(*e->recordMap)[i]);
        if (l2 == nullptr)
            continue;
        for (int32_t j = 0; j < kLevel && !Enough(*total, wanted); ++j) {
            Handle l3 = SlotHandle(reinterpret_cast<CacheSlot*>(*l2)[j]);
            if (l3 == nullptr)
                continue;
            for (int32_t k = 0; k < kLevel && !Enough(*total, wanted); ++k) {
                CacheSlot* slot = reinterpret_cast<CacheSlot*>(*l3) + k;
                Handle r = SlotHandle(*slot);
                // Bits 1, 2 and 4 of the flags byte each keep a record here; bit 4 means its bytes
                // still wait in the write buffer.
                if (r == nullptr || InUse(r) || (Bytes(r)[0] & (1 | 2 | kRecordInWriteBuffer)) != 0 ||
                    Bytes(r)[1] > level)
                    continue;
                *total += GetCacheHandleBlockSize(r);
                DisposeCacheHandle(r);
                // The slot is reached through the level's handle again instead of a pointer taken
                // before the dispose.
                reinterpret_cast<CacheSlot*>(*l3)[k] = 0;
                ++RecordCacheState().generation;
            }
            if (CacheSlotsEmpty(reinterpret_cast<CacheSlot*>(*l3), kLevel) && !InUse(l3)) {
                *total += GetCacheHandleBlockSize(l3);
                DisposeCacheHandle(l3);
                reinterpret_cast<CacheSlot*>(*l2)[j] = 0;
            }
        }
        if (CacheSlotsEmpty(reinterpret_cast<CacheSlot*>(*l2), kLevel) && !InUse(l2)) {
            *total += GetCacheHandleBlockSize(l2);
            DisposeCacheHandle(l2);
            reinterpret_cast<CacheSlot*>(*e->recordMap)[i] = 0;
        }
    }
    if (CacheSlotsEmpty(reinterpret_cast<CacheSlot*>(*e->recordMap), kLevel) && !InUse(e->recordMap)) {
        *total += GetCacheHandleBlockSize(e->recordMap);
        DisposeCacheHandle(e->recordMap);
        // Lookups take a null map as "nothing cached", and the next insertion makes a new one.
        e->recordMap = nullptr;
    }
}

namespace {

struct PageWalk {
    int32_t level;
    std::vector<std::pair<int32_t, Handle>> pages;
};

// Gathers the freeable pages first, so the walk over the index's cached pages has ended before any
// of them is compacted or dropped.
void CollectPage(int32_t page, Handle h, void* context)
{
    auto* w = static_cast<PageWalk*>(context);
    if (PageFreeable(h, w->level))
        w->pages.emplace_back(page, h);
}

} // namespace

void CompressIndexPages(int16_t index, int32_t level, int32_t wanted, int32_t* total)
{
    PageWalk w { level, {} };
    ForEachCachedIndexPage(index, CollectPage, &w);
    for (const auto& [page, h] : w.pages) {
        if (Enough(*total, wanted))
            return;
        // A page already compact has nothing left to save and is passed over.
        if (!IsPageCompact(h))
            *total += CompressIndexPage(h);
    }
}

void PurgeIndexPages(int16_t index, int32_t level, int32_t wanted, int32_t* total)
{
    PageWalk w { level, {} };
    ForEachCachedIndexPage(index, CollectPage, &w);
    for (const auto& [page, h] : w.pages) {
        if (Enough(*total, wanted))
            return;
        *total += GetCacheHandleBlockSize(h);
        DropCachedIndexPage(page, index);
    }
}

// Tries to free `wanted` bytes and returns what it got, which may be less.
int32_t PurgeCache(int32_t wanted)
{
    // A purge that is asked for while one runs gives 0 instead of recursing into maps and page
    // lists being walked.
    if (gPurge.purgeRunning)
        return 0;
    ++gPurge.purgeCount;
    gPurge.purgeRunning = true;
    int32_t total = 0;
    if (DatabaseIsOpen()) {
        for (;;) {
            total = PurgeDatabaseObjects(wanted, total);
            // Goes round again only when the flush freed something; otherwise another pass would
            // find the same objects still held.
            if (Enough(total, wanted) || !WaitForFlush(wanted - total))
                break;
        }
    }
    if (!Enough(total, wanted))
        total += SpillTransactionImages(wanted - total);
    if (!Enough(total, wanted))
        total += SpillTransactionPages(wanted - total);
    if (!Enough(total, wanted))
        total += gEngineDurability.PurgeSelections(wanted - total);
    // Ageing comes last, so that all passes of this purge compare the same counts.
    AgeRecords();
    gPurge.purgeRunning = false;
    return total;
}

// Tops the free space up to the minimum, but only when it is over a tenth short. With a minimum of
// 1,048,576 the limit is 943,719: 950,000 free bytes do nothing, 900,000 ask for 148,576 more.
void KeepCacheReserve(int16_t notedPurgeCount)
{
    if (notedPurgeCount == gPurge.purgeCount)
        return;
    int32_t minimum = CacheHeapState().minimumPurgeBytes;
    int32_t free = int32_t(CacheFreeBytes());
    if (free < minimum - minimum / 10)
        PurgeCache(minimum - free);
}
