// The program started in-process with the engine wired in, as main starts it: the
// cache-manager process it launches is the engine's, and with nothing to flush the
// program rests: the cache manager sleeps in the scheduler's delay, and the event
// sleep grows to its longest.
#include "engine/EngineStart.h"

#include "app/ApplicationStart.h"
#include "app/ProgramEntry.h"
#include "app/ProgramMain.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/ProcessLaunch.h"
#include "engine/records/CacheManager.h"
#include "engine/records/IndexRequests.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Traps.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

struct Seen {
    bool realCacheManager = false;
    int16_t cacheManager = 0;
    bool asleepInDelay = false;
    std::vector<uint32_t> sleeps;
    // A flush asked for by the main process, served by the cache-manager process.
    int32_t flushesAfterRequest = -1;
    int16_t dirtyAfterRequest = -1;
    // A queued index request carried out by the indexing process the cache manager
    // launched, of type -5.
    int32_t indexingType = 0;
    bool indexQueueDone = false;
};
Seen gSeen;
constexpr size_t kWaits = 40;

void MainProcessStarted()
{
    for (int i = 0; i < 100 && Sched().cacheManagerProcess == 0; ++i)
        YieldProcess();
    gEngineDurability.DatabaseOpen = [] { return true; };
    MarkCacheDirty();
    RequestCacheFlush(false);
    gSeen.flushesAfterRequest = CacheFlush().flushCount;
    gSeen.dirtyAfterRequest = CacheFlush().cacheDirty;

    IndexRequest request;
    request.kind = kRequestDelete; // of no index: carried out at once
    Indexing().queue.push_back(request);
    RequestCacheFlush(false);
    for (int i = 0; i < 2000 && !Indexing().queue.empty(); ++i) {
        if (CacheFlush().indexingProcess != 0)
            gSeen.indexingType = GetProcessType(CacheFlush().indexingProcess);
        YieldProcess();
    }
    gSeen.indexQueueDone = Indexing().queue.empty();
    gEngineDurability.DatabaseOpen = nullptr;
}

bool RecordingWait(uint16_t, TbEventRecord*, uint32_t, void*)
{
    if (gSeen.sleeps.size() < kWaits) {
        gSeen.realCacheManager = TheApplicationHooks().cacheManagerProcess == CacheManagerProcess;
        gSeen.cacheManager = Sched().cacheManagerProcess;
        ProcessEntry* e = gSeen.cacheManager > 0 ? ProcessEntryOf(gSeen.cacheManager) : nullptr;
        gSeen.asleepInDelay = e != nullptr && e->alive && e->delayTicks > 0;
        gSeen.sleeps.push_back(Sched().eventSleep);
        if (gSeen.sleeps.size() == kWaits)
            PostQuitRequest();
    }
    return false;
}

TEST(EngineStartTest, TheProgramLaunchesTheCacheManagerWhichSleepsWhileIdle)
{
    namespace fs = std::filesystem;
    testsupport::TempDir home;
    ScopedEnv env;
    fs::create_directories(home.path() / "config");
    fs::create_directories(home.path() / "run");
    fs::permissions(home.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    env.Set("XDG_CONFIG_HOME", (home.path() / "config").string());
    env.Set("XDG_RUNTIME_DIR", (home.path() / "run").string());
    env.Set("XDG_CACHE_HOME", (home.path() / "cache").string());
    env.Set("SEVENQ_HEADLESS", "1");
    gSeen = Seen {};
    EngineLaterServices savedLater = gEngineLater;
    EngineDataFileServices savedFile = gEngineDataFile;

    EngineDurabilityServices savedDurability = gEngineDurability;
    ResetCacheFlush();
    WireProgram({ { StartEngineCore, StopEngineCore } });
    // No database to choose: the main process waits for the quit request.
    TheApplicationHooks().chooseStartupDatabase = nullptr;
    TheApplicationHooks().mainProcessStarted = MainProcessStarted;
    TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, RecordingWait);
    char name[] = "7q";
    char* argv[] = { name, nullptr };
    EXPECT_EQ(0, WinMain(1, argv));

    EXPECT_TRUE(gSeen.realCacheManager);
    EXPECT_GT(gSeen.cacheManager, 0);
    EXPECT_TRUE(gSeen.asleepInDelay) << "waiting in the scheduler's delay, not yielding";
    ASSERT_EQ(kWaits, gSeen.sleeps.size());
    for (size_t i = kWaits - 8; i < kWaits; ++i)
        EXPECT_EQ(kDefaultMaxTime, gSeen.sleeps[i]) << i;
    // The main process waited while the cache manager flushed (into no data file: the
    // flush stops at its first write, and what it could not write stays changed).
    EXPECT_EQ(1, gSeen.flushesAfterRequest);
    EXPECT_EQ(1, gSeen.dirtyAfterRequest);
    EXPECT_EQ(2, CacheFlush().flushCount) << "no more flushes without a database";
    EXPECT_TRUE(gSeen.indexQueueDone);
    EXPECT_EQ(-5, gSeen.indexingType);

    TbEntryResetAll();
    TheApplicationHooks() = ApplicationHooks {};
    TheSchedulerHooks() = SchedulerHooks {};
    Sched() = SchedulerGlobals {};
    ResetProgramEntryForTesting();
    gEngineLater = savedLater;
    gEngineDataFile = savedFile;
    gEngineDurability = savedDurability;
    ResetCacheFlush();
}

} // namespace
