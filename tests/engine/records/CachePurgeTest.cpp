// The cache purge: what it frees first, what it never frees, its ageing, and a purge
// entered while one runs.
#include "engine/records/CachePurge.h"

#include "tests/engine/records/DurableFileFixture.h"

namespace {

using durable::DurableFileFixture;

// Fills table 1 with a handful of records and index pages and checks what PurgeCache takes away
// and what it leaves. The helpers write use counts, priorities and flags straight into the cached
// blocks, so each test starts from a known state. FindCachedRecord raises the count of a record it
// finds, so a test that compares counts must allow for its own lookups or read through Uses.
class CachePurgeTest : public DurableFileFixture {
protected:
    // A clean cached record with that use count.
    Handle Cached(int32_t record, uint8_t uses, uint8_t flags = 0)
    {
        Handle h = CachedBlock(Stored(record, "r", record), 1024 + record * 64, flags);
        EXPECT_TRUE(PutRecordInCache(record, 1, h));
        // Byte 1 of the block is the use count. It is set after the insertion, so nothing
        // PutRecordInCache does to it can shift the starting value.
        reinterpret_cast<uint8_t*>(*h)[1] = uses;
        return h;
    }
    uint8_t Uses(int32_t record)
    {
        // Read without a lookup, which would raise the count.
        Handle h = nullptr;
        TableEntry* t = TableEntryOf(1);
        if (t->recordMap != nullptr) {
            // Slot 0 is followed at both upper levels of the map, so this reaches only records in
            // the first leaf. A result of 0 can mean a count of 0 or a record that is not cached.
            Handle l2 = reinterpret_cast<Handle>(uintptr_t(reinterpret_cast<CacheSlot*>(*t->recordMap)[0]));
            Handle l3 = l2 ? reinterpret_cast<Handle>(uintptr_t(reinterpret_cast<CacheSlot*>(*l2)[0])) : nullptr;
            h = l3 ? reinterpret_cast<Handle>(uintptr_t(reinterpret_cast<CacheSlot*>(*l3)[record])) : nullptr;
        }
        return h ? reinterpret_cast<uint8_t*>(*h)[1] : 0;
    }
    Handle Page(int32_t number, int16_t priority, bool written)
    {
        Handle page = NewWorkingPage(8);
        KeyEntry e { number, -1, NumberKey(8, number) };
        EXPECT_TRUE(StorePageEntries(page, { e }));
        EXPECT_TRUE(PutIndexPageInCache(number, 1, page));
        int16_t pins = 0;
        std::memcpy(*page + kPgPins, &pins, 2);
        std::memcpy(*page + kPgPriority, &priority, 2);
        int32_t address = 4096 + number * 512;
        std::memcpy(*page + kPgAddress, &address, 4);
        reinterpret_cast<uint8_t*>(*page)[kPgWritten] = written;
        reinterpret_cast<uint8_t*>(*page)[kPgChanged] = 0;
        return page;
    }
};

TEST_F(CachePurgeTest, LeastUsedRecordsGoFirstAndTheRestAge)
{
    Handle rare = Cached(1, 1);
    Cached(2, 4);
    Cached(3, 7);
    int32_t freed = PurgeCache(GetCacheHandleBlockSize(rare));
    // Record 1's block is gone by now, so the expected size has to come from record 2, which was
    // built the same way.
    EXPECT_EQ(GetCacheHandleBlockSize(FindCachedRecord(2, 1)), freed) << "one record of the same size";
    EXPECT_EQ(nullptr, FindCachedRecord(1, 1));
    // Every purge ages what stayed by one.
    EXPECT_EQ(4, Uses(2)) << "3, and the lookup above";
    EXPECT_EQ(6, Uses(3));
}

TEST_F(CachePurgeTest, ChangedRecordsAndPagesWaitingToBeWrittenSurvive)
{
    Save(1, 10, "changed");
    Cached(2, 1);
    Cached(3, 10);
    Page(5, 1, true);
    Page(6, 1, false);
    Page(7, 9, false);
    // The request is far larger than everything cached here, so the purge cannot stop early at a
    // satisfied amount.
    PurgeCache(1 << 30);
    EXPECT_EQ(nullptr, FindCachedRecord(2, 1));
    EXPECT_EQ(nullptr, FindCachedRecord(3, 1)) << "with nothing else, every level goes";
    EXPECT_NE(nullptr, FindCachedRecord(1, 1));
    EXPECT_NE(nullptr, FindCachedIndexPage(5, 1, false));
    EXPECT_EQ(nullptr, FindCachedIndexPage(6, 1, false));
    EXPECT_EQ(nullptr, FindCachedIndexPage(7, 1, false));

    // Once written they can go.
    Flush();
    ASSERT_EQ(0, CacheFlush().flushError);
    PurgeCache(1 << 30);
    EXPECT_EQ(nullptr, FindCachedRecord(1, 1));
    EXPECT_EQ(nullptr, FindCachedIndexPage(5, 1, false));
    // The map goes with its last record, which is why Uses checks recordMap for null first.
    EXPECT_EQ(nullptr, TableEntryOf(1)->recordMap);
}

TEST_F(CachePurgeTest, ANestedPurgeReturnsAtOnce)
{
    Cached(1, 1);
    int16_t count = CachePurge().purgeCount;
    CachePurge().purgeRunning = true;
    EXPECT_EQ(0, PurgeCache(1 << 20));
    EXPECT_NE(nullptr, FindCachedRecord(1, 1));
    EXPECT_EQ(count, CachePurge().purgeCount);
    // The flag was raised by hand, so it must be lowered by hand, or the next purge would return 0
    // as well.
    CachePurge().purgeRunning = false;
    EXPECT_GT(PurgeCache(1 << 20), 0);
    EXPECT_EQ(count + 1, CachePurge().purgeCount);
}

TEST_F(CachePurgeTest, TheCacheHeapPurgesWhenItRunsShort)
{
    // Fill the heap with clean records; a large block then needs the purge.
    for (int32_t r = 0; r < 200; ++r)
        Cached(r, 1);
    // Read after the filling, which may itself have purged.
    int16_t before = CachePurge().purgeCount;
    Handle big = NewCacheHandle(int32_t(CacheFreeBytes()) + 4096, kCacheKindSort);
    EXPECT_NE(nullptr, big);
    EXPECT_GT(CachePurge().purgeCount, before);
    DisposeCacheHandle(big);
}

} // namespace
