// A flush asked for "now" while another process's flush runs: it waits for that one
// and flushes again, so that the asker's change is on the disk when the call returns.
#include "tests/engine/records/DurableFileFixture.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "host/Clock.h"
#include "toolbox/Traps.h"

namespace {

// Runs two scheduler processes over one cache. First flushes thirty saved records through a write
// call that moves the clock; Asker watches for that flush, saves one more record in the middle of
// it and then requests a flush of its own. Both note what they saw in gSeen, which the test body
// reads once the two are done. The file is then reopened and two records loaded, one from each
// side of the first flush's start.
HostManualClock* gClock = nullptr;

int16_t SlowWrite(int fd, const void* bytes, int32_t count, int64_t position)
{
    gClock->AdvanceTicks(31); // the flush yields between its objects
    // A short write fails like an error does, because the result must equal the full count.
    return pwrite(fd, bytes, size_t(count), off_t(position)) == count ? int16_t(0) : int16_t(-36);
}

bool NoEvent(uint16_t, TbEventRecord*, uint32_t, void*) { return false; }

// The AtReturn defaults are failing answers (running, dirty, no flushes), so an Asker that stops
// early cannot satisfy the checks.
struct Seen {
    bool firstStarted = false, firstDone = false;
    bool askerDone = false;
    bool runningWhenAsked = false;
    bool runningAtReturn = true;
    int16_t dirtyAtReturn = 1;
    int32_t flushesAtReturn = 0;
};
Seen gSeen;
class FlushRequestTest;
FlushRequestTest* gTest = nullptr;

class FlushRequestTest : public durable::DurableFileFixture {
protected:
    void SetUp() override
    {
        DurableFileFixture::SetUp();
        TbEntryResetAll();
        TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, NoEvent);
        TheSchedulerHooks() = SchedulerHooks {};
        Sched() = SchedulerGlobals {};
        InitScheduler();
        // Switches only when the current process number is above 0; with any other number the hook
        // returns at once.
        gEngineLater.Yield = [] {
            if (CurrentProcessNumber() > 0)
                YieldProcess();
        };
        gClock = &clock;
        gSeen = Seen {};
        gTest = this;
    }
    void TearDown() override
    {
        ShutDownScheduler();
        TheSchedulerHooks() = SchedulerHooks {};
        Sched() = SchedulerGlobals {};
        TbEntryResetAll();
        gClock = nullptr;
        gTest = nullptr;
        DurableFileFixture::TearDown();
    }

public:
    static void First()
    {
        gSeen.firstStarted = true;
        gTest->Flush();
        gSeen.firstDone = true;
        for (;;)
            YieldProcess();
    }
    static void Asker()
    {
        while (!CacheFlush().flushRunning)
            YieldProcess();
        gTest->Save(50, 5000, "asked");
        gSeen.runningWhenAsked = CacheFlush().flushRunning;
        RequestCacheFlush(true);
        // Read with no yield after the request returns, so the values are the ones its caller
        // would find.
        gSeen.runningAtReturn = CacheFlush().flushRunning;
        gSeen.dirtyAtReturn = CacheFlush().cacheDirty;
        gSeen.flushesAtReturn = CacheFlush().flushCount;
        gSeen.askerDone = true;
        for (;;)
            YieldProcess();
    }

protected:
    HostManualClock clock { 1000000000 };
};

TEST_F(FlushRequestTest, AFlushAskedForNowWaitsForTheRunningOneAndWritesTheRest)
{
    for (int32_t r = 1; r <= 30; ++r)
        Save(r, r * 10, "before");
    TheCacheWriteCalls().write = SlowWrite;
    ASSERT_GT(NewProcess(&FlushRequestTest::First, 1, 0, true), 0);
    ASSERT_GT(NewProcess(&FlushRequestTest::Asker, 1, 0, true), 0);
    // The bound of 2000 rounds turns a request that keeps yielding without end into a failed
    // assertion instead of a hang.
    for (int i = 0; i < 2000 && !(gSeen.firstDone && gSeen.askerDone); ++i) {
        clock.AdvanceTicks(1);
        SchedulerLoop(false);
    }
    ASSERT_TRUE(gSeen.firstDone);
    ASSERT_TRUE(gSeen.askerDone);
    EXPECT_TRUE(gSeen.runningWhenAsked) << "the change came while the first flush ran";
    EXPECT_FALSE(gSeen.runningAtReturn);
    EXPECT_EQ(0, gSeen.dirtyAtReturn) << "nothing left unwritten when the call returned";
    EXPECT_GE(gSeen.flushesAtReturn, 1);
    TheCacheWriteCalls() = CacheWriteCalls {};
    ASSERT_TRUE(Reopen());
    EXPECT_EQ(std::make_pair(5000, std::string("asked")), Load(50));
    EXPECT_EQ(std::make_pair(300, std::string("before")), Load(30));
}

} // namespace
