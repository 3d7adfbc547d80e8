// Selections in the running program: the engine's start wires the purge and the
// process clean-up, so that the main process's large selection lives in its private
// file, the purge writes its pages there, and the file goes when the process ends.
#include "engine/database/CurrentSelections.h"

#include "app/ApplicationStart.h"
#include "app/ProcessTable.h"
#include "app/ProgramEntry.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "engine/EngineStart.h"
#include "engine/records/CacheManager.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Traps.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Carries what the hook finds inside the running program to the test body, which checks it after
// WinMain has returned. The defaults for process, spill and purged (0, 1 and 0) each fail their
// check, so a hook that never ran cannot pass unnoticed.
struct Seen {
    int16_t process = 0;
    std::string path;
    OSErr spill = 1;
    int32_t purged = 0;
    std::vector<uint8_t> fileAfterPurge;
    int32_t readBack = 0;
} gSeen;

void MainProcessStarted()
{
    constexpr int16_t table = 2;
    gSeen.process = CurrentProcessNumber();
    SetSelectionSize(table, 1500);
    // Entry i holds i + 1, so entry 1400 starts as 1401 and cannot be mistaken for the 99 put
    // there later.
    for (int32_t i = 0; i < 1500; ++i)
        SetSelectedRecordNumber(i, table, i + 1);
    gSeen.spill = SpillSelectionToFile(table, -1);
    gSeen.path = SelectionFilePath(table, gSeen.process);
    // Changed after the spill, so a 99 found in the file cannot have come from the spill itself.
    SetSelectedRecordNumber(1400, table, 99);
    // Called through the service table, so the test covers what the engine's start wired there.
    gSeen.purged = gEngineDurability.PurgeSelections(1 << 20);
    // The file has to be read here, while the process lives; by the time WinMain returns it is
    // expected to be gone.
    gSeen.fileAfterPurge = testsupport::ReadFileBytes(gSeen.path);
    gSeen.readBack = SelectedRecordNumber(1400, table);
    PostQuitRequest();
}

TEST(SelectionsStartTest, TheMainProcessSelectionFileLivesAsLongAsTheProcess)
{
    namespace fs = std::filesystem;
    testsupport::TempDir home;
    ScopedEnv env;
    fs::create_directories(home.path() / "config");
    fs::create_directories(home.path() / "run");
    // The XDG rules want the runtime directory open to its owner alone; replace sets exactly those
    // bits, whatever the umask left.
    fs::permissions(home.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    env.Set("XDG_CONFIG_HOME", (home.path() / "config").string());
    env.Set("XDG_RUNTIME_DIR", (home.path() / "run").string());
    env.Set("XDG_CACHE_HOME", (home.path() / "cache").string());
    env.Set("SEVENQ_HEADLESS", "1");
    gSeen = Seen {};
    // Copied before WireProgram and WinMain run and put back at the end, so later tests in this
    // binary find the tables as they were.
    EngineLaterServices savedLater = gEngineLater;
    EngineDataFileServices savedFile = gEngineDataFile;
    EngineDurabilityServices savedDurability = gEngineDurability;
    ResetCacheFlush();
    WireProgram({ { StartEngineCore, StopEngineCore } });
    TheApplicationHooks().mainProcessStarted = MainProcessStarted;
    char name[] = "7q";
    char* argv[] = { name, nullptr };
    EXPECT_EQ(0, WinMain(1, argv));

    EXPECT_GT(gSeen.process, 0);
    EXPECT_EQ(noErr, gSeen.spill);
    EXPECT_EQ(GetTemporaryFolder() + "/2$" + std::to_string(gSeen.process) + ".sel", gSeen.path);
    EXPECT_GT(gSeen.purged, 0);
    // Entry 1400 takes bytes 5600 to 5603, so the file needs at least 5604 bytes before the copy
    // below may read it.
    ASSERT_GE(gSeen.fileAfterPurge.size(), size_t(4 * 1401));
    int32_t stored;
    std::memcpy(&stored, gSeen.fileAfterPurge.data() + 4 * 1400, 4);
    EXPECT_EQ(99, stored) << "the purge wrote the changed page";
    EXPECT_EQ(99, gSeen.readBack);
    EXPECT_FALSE(fs::exists(gSeen.path)) << "the ended process's file is gone";

    TbEntryResetAll();
    TheApplicationHooks() = ApplicationHooks {};
    TheSchedulerHooks() = SchedulerHooks {};
    Sched() = SchedulerGlobals {};
    ResetProgramEntryForTesting();
    DropAllSelections();
    gEngineLater = savedLater;
    gEngineDataFile = savedFile;
    gEngineDurability = savedDurability;
    ResetCacheFlush();
}

} // namespace
