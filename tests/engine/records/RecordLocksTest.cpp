// Record locks between processes: plain and complemented locks, temporary numbers,
// counts, and the pages that locks leave empty.
#include "engine/records/RecordLocks.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "toolbox/Arena.h"

#include <gtest/gtest.h>

namespace {

class RecordLocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap = TbArenaAllocate(1 << 20, 4096);
        ASSERT_TRUE(InitCacheHeapAt(heap, 1 << 20));
        ResetEngineProcesses();
    }
    void TearDown() override
    {
        As(0);
        DropRecordLocks();
        ResetEngineProcesses();
        DropCacheHeap();
        TbArenaFree(heap);
    }
    // Acts as process n (the scheduler's current entry).
    void As(int16_t n) { Sched().current = n; }
    void* heap = nullptr;
};

TEST_F(RecordLocksTest, LocksBelongToOneProcessAtATime)
{
    struct Step {
        int16_t process;
        int32_t number;
        bool lock; // else unlock
        bool granted;
        int16_t holderOf5;
    };
    const Step steps[] = {
        { 1, 5, true, true, 1 },
        { 1, 5, true, true, 1 },   // again: still held, counted once
        { 2, 5, true, false, 1 },  // refused, the locker names process 1
        { 2, 5, false, true, 1 },  // another process's unlock does nothing
        { 1, 5, false, true, 0 },
        { 1, -6, true, true, 1 },  // the complement of 5, by its own kind of lock
        { 1, 5, true, false, 1 },  // the same process cannot add a plain lock
        { 1, 5, false, true, 1 },  // a plain unlock leaves the complemented lock
        { 1, -6, false, true, 0 }, // only the complemented unlock clears it
        { 2, 5, true, true, 2 },
    };
    for (const Step& s : steps) {
        As(s.process);
        if (s.lock) {
            EXPECT_EQ(s.granted, LockRecord(1, s.number)) << s.process << " locks " << s.number;
            if (!s.granted) {
                EXPECT_EQ(1, LastLocker());
            }
        } else {
            UnlockRecord(s.number, 1);
        }
        EXPECT_EQ(s.holderOf5, RecordLocker(1, 5)) << s.process << " " << s.number;
    }
    As(2);
    EXPECT_EQ(1, TableState(1).lockCount);
    As(1);
    EXPECT_EQ(0, TableState(1).lockCount) << "the repeated lock counted once";
}

TEST_F(RecordLocksTest, TemporaryNumbersAlwaysLockAndNeverEnterTheTable)
{
    As(1);
    EXPECT_TRUE(LockRecord(1, 18000000));
    As(2);
    EXPECT_TRUE(LockRecord(1, 18000000));
    EXPECT_TRUE(LockRecord(1, 19999999));
    EXPECT_EQ(0, CountRecordLocks(1, 0, false));
    EXPECT_EQ(0, LockPagesOf(1));
}

// A walk over records far apart: the page a release left all zero serves the next
// lock elsewhere, which finds no trace of the one before, and pages still in use stay.
TEST_F(RecordLocksTest, AWalkOverDistantRecordsKeepsOnePageAndNoStaleLock)
{
    As(1);
    ASSERT_TRUE(LockRecord(1, 7)); // page 0, held throughout
    int32_t previous = -1;
    for (int32_t n : { 600, 5000, 1030, 100000, 2000 }) {
        ASSERT_TRUE(LockRecord(1, n)) << n;
        if (previous >= 0) {
            EXPECT_EQ(0, RecordLocker(1, previous)) << previous;
        }
        EXPECT_EQ(1, RecordLocker(1, n)) << n;
        EXPECT_EQ(1, RecordLocker(1, 7));
        EXPECT_EQ(2, CountRecordLocks(1, 0, false)) << n;
        EXPECT_EQ(2, LockPagesOf(1)) << n;
        UnlockRecord(n, 1);
        previous = n;
    }
    As(2);
    EXPECT_FALSE(LockRecord(1, 7));
    EXPECT_TRUE(LockRecord(1, 2000)) << "the last record walked is free again";
}

TEST_F(RecordLocksTest, CountsAndReleasesByProcess)
{
    As(1);
    for (int32_t n : { 1, 2, 600, 1500 })
        ASSERT_TRUE(LockRecord(1, n));
    ASSERT_TRUE(LockRecord(1, -(700 + 1)));
    As(2);
    ASSERT_TRUE(LockRecord(1, 3));
    ASSERT_TRUE(LockRecord(2, 3));
    EXPECT_EQ(6, CountRecordLocks(1, 0, false));
    EXPECT_EQ(5, CountRecordLocks(1, 1, true));
    EXPECT_EQ(1, CountRecordLocks(1, 1, false));
    EXPECT_EQ(3, LockPagesOf(1)) << "pages 0, 1 and 2 of 512 numbers";

    // Releasing process 1's plain locks frees the pages left all zero; the
    // complemented lock on 700 keeps its page.
    UnlockProcessRecordsInTables(0, 1);
    EXPECT_EQ(2, CountRecordLocks(1, 0, false));
    EXPECT_EQ(700, [] {
        for (int32_t n = 0; n < 2000; ++n)
            if (RecordLocker(1, n) == 1)
                return n;
        return -1;
    }());
    EXPECT_EQ(2, LockPagesOf(1));
    EXPECT_EQ(1, CountRecordLocks(2, 2, true));
    As(1);
    EXPECT_EQ(1, TableState(1).lockCount) << "the complemented lock stays counted";
}

TEST_F(RecordLocksTest, APageEmptiedByAnUnlockGoesWhenALockLandsElsewhere)
{
    As(1);
    ASSERT_TRUE(LockRecord(1, 10));
    UnlockRecord(10, 1);
    EXPECT_EQ(1, LockPagesOf(1)) << "kept while it may be used again";
    ASSERT_TRUE(LockRecord(1, 11));
    EXPECT_EQ(1, LockPagesOf(1));
    UnlockRecord(11, 1);
    ASSERT_TRUE(LockRecord(1, 5000));
    EXPECT_EQ(1, LockPagesOf(1)) << "the empty page went";
    ResizeLockPageTable(1, 512);
    EXPECT_EQ(0, LockPagesOf(1)) << "pages beyond the slots go";
    EXPECT_EQ(0, RecordLocker(1, 5000));
}

} // namespace
