// An open that leaves the cache changed writes it out before it returns, without
// depending on another process: here the process named as the cache manager is
// alive but never flushes (as one blocked on what the opener holds, or gone from its
// loop at a quit), and the real one sleeps out its period. The open used to wait for
// the named one for ever, and so did a flush request when the named one ended.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"


namespace {

using namespace dbrun;

class ReopenFlushTest : public DatabaseRunFixture {};

bool gStuckMayEnd = false;

void StuckManager()
{
    while (!gStuckMayEnd && !Sched().quitAll) {
        DelayProcess(CurrentProcessNumber(), 1);
        YieldProcess();
    }
    EndCurrentProcess();
}

TEST_F(ReopenFlushTest, AnOpenThatLeavesTheCacheChangedFlushesItWithoutWaitingForAnotherProcess)
{
    // A second database whose structure has a table more than its data file: its open
    // adds the table's directory entry, which leaves the cache changed.
    const std::string first = structure;
    const std::string second = (home.path() / "Second" / "Base.7QB").string();
    fs::create_directories(fs::path(second).parent_path());
    structure = second;
    MakeStructure();
    Run([] {});
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((fs::path(second).parent_path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        int16_t table = 0;
        const uint8_t u[] = { 1, 'U' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        ASSERT_EQ(2, table);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    structure = first;
    MakeStructure();
    testsupport::ChildOutcome out = testsupport::RunInChild(
        [&] {
            Run([&] {
                const int16_t real = Sched().cacheManagerProcess;
                testsupport::ChildReport("manager", real != 0);
                const uint8_t name[] = { 5, 'S', 't', 'u', 'c', 'k' };
                const int16_t stuck = LaunchProcess(StuckManager, 1, 65536, name, false, kProcessTypeDefault);
                YieldProcess();
                Sched().cacheManagerProcess = stuck;
                const int32_t flushesBefore = CacheFlush().flushCount;
                testsupport::ChildReport("created", OpenStructureWithData(second));
                testsupport::ChildReport("tables", int32_t(TableEntries().size()));
                testsupport::ChildReport("dirtyAfter", int32_t(CacheFlush().cacheDirty));
                testsupport::ChildReport("flushed", CacheFlush().flushCount > flushesBefore);
                // A request that waits for the named manager ends when it goes.
                MarkCacheDirty();
                gStuckMayEnd = true;
                RequestCacheFlush(false);
                const ProcessEntry* entry = ProcessEntryOf(stuck);
                testsupport::ChildReport("requestEnded", entry == nullptr || !entry->alive);
                Sched().cacheManagerProcess = real;
                RequestCacheFlush(true);
            });
        });
    ASSERT_FALSE(out.timedOut) << "the open waited for a cache manager that never flushes";
    EXPECT_TRUE(out.Bool("manager"));
    EXPECT_TRUE(out.Bool("created"));
    EXPECT_EQ(out.Int("tables"), 2);
    EXPECT_EQ(out.Int("dirtyAfter"), 0);
    EXPECT_TRUE(out.Bool("flushed"));
    EXPECT_TRUE(out.Bool("requestEnded"));
}

} // namespace
