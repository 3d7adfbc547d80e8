// Writers killed with SIGKILL at random moments, inside and between flushes, killed at
// chosen writes of a flush (some of them half done), and flushes whose writes fail:
// each time a new process opens the file and finds, record by record, exactly what
// the last flush that ended held, or what the flush under way would have left.
#include "tests/engine/records/CrashHarness.h"

#include "engine/database/FlushUndo.h"
#include "toolbox/Arena.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

using namespace crash;

// What the file may hold after a writer ended: the last flush that ended, or the one
// that had begun.
struct Expected {
    Records last;
    std::optional<Records> begun;
};

class FlushCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The low-memory arena is reserved once here, not again in every child.
        TbArenaFree(TbArenaAllocate(4096, 4096));
        path = (dir.path() / "Crash.7QD").string();
        ASSERT_TRUE(CreateInChild(path));
    }

    // Whether what a new process found is one of the expected states.
    void Holds(const Records& got, const Expected& expected, const std::string& what)
    {
        std::string old = FirstDifference(got, expected.last);
        std::string fresh = expected.begun ? FirstDifference(got, *expected.begun) : old;
        EXPECT_TRUE(old.empty() || fresh.empty())
            << what << ": " << old << (expected.begun ? "; against the flush under way: " + fresh : "");
    }

    static Expected After(const WriterLog& log)
    {
        Expected e;
        e.last = log.flushed.empty() ? log.found : log.flushed.back();
        if (log.inFlush)
            e.begun = log.begun;
        return e;
    }

    // One writer on the file as it is: its open must find `expected`.
    int Round(const WriterPlan& plan, int64_t killAfterMicros, Expected& expected, const std::string& what,
              WriterLog* out = nullptr)
    {
        WriterLog log;
        int status = RunWriter(path, plan, killAfterMicros, log);
        EXPECT_EQ(0, log.openError) << what << ": the file must open after the last writer ended";
        EXPECT_TRUE(log.ready) << what;
        Holds(log.found, expected, what);
        EXPECT_EQ(std::vector<std::string>(), log.indexFaults) << what;
        expected = After(log);
        if (out != nullptr)
            *out = log;
        return status;
    }

    void FinalCheck(const Expected& expected)
    {
        Records got;
        int16_t openError = -1;
        std::vector<std::string> indexFaults;
        ASSERT_TRUE(ReadInChild(path, &got, &openError, &indexFaults));
        EXPECT_EQ(0, openError);
        Holds(got, expected, "the last reopen");
        EXPECT_EQ(std::vector<std::string>(), indexFaults) << "the last reopen";
        EXPECT_FALSE(std::filesystem::exists(FlushUndoPath(path))) << "an open that put bytes back removes the file";
    }

    testsupport::TempDir dir;
    std::string path;
};

TEST_F(FlushCrashTest, AWriterKilledAtRandomMomentsLosesNothingALastFlushHeld)
{
    std::mt19937 random(20261231);
    Expected expected;
    for (int round = 0; round < 110 && !HasFailure(); ++round) {
        WriterPlan plan;
        plan.seed = uint32_t(round + 1);
        int64_t after = int64_t(random() % 25000);
        int status = Round(plan, after, expected, "round " + std::to_string(round));
        EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round << " status " << status;
    }
    FinalCheck(expected);
}

// The writer dies at a chosen write of its first or second flush (so that the state
// to go back to holds records and index pages): of the data file or of the undo
// file, half of them written half.
TEST_F(FlushCrashTest, AKillAtAnyWriteOfAFlushLeavesThePreviousOrTheNewState)
{
    std::mt19937 random(7);
    Expected expected;
    int kills = 0, torn = 0;
    for (int round = 0; round < 300 && kills < 100 && !HasFailure(); ++round) {
        WriterPlan plan;
        plan.seed = uint32_t(1000 + round);
        plan.dieInFlush = 1 + int32_t(random() % 2);
        plan.dieAtWrite = 1 + int32_t(random() % 12);
        plan.tornWrite = random() % 2 == 0;
        int status = Round(plan, -1, expected, "round " + std::to_string(round));
        if (WIFSIGNALED(status)) {
            ++kills;
            torn += plan.tornWrite ? 1 : 0;
            EXPECT_TRUE(expected.begun.has_value()) << "round " << round << ": it died inside a flush";
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "round " << round << " status " << status;
        }
    }
    EXPECT_GE(kills, 100);
    EXPECT_GT(torn, 0);
    FinalCheck(expected);
}

// The same, with the undo file holding only what was synced when the writer died: a
// write of the data file that went out before what it overwrites was synced in the
// undo file would leave a mixture. The writes of each flush are swept in turn.
TEST_F(FlushCrashTest, AKillAtAnyWriteWithTheUndoFileOnlyAsFarAsItsLastSyncLeavesAWholeState)
{
    Expected expected;
    int kills = 0;
    for (int round = 0; round < 160 && kills < 80 && !HasFailure(); ++round) {
        WriterPlan plan;
        plan.seed = uint32_t(5000 + round);
        plan.dieInFlush = 1 + round % 2;
        plan.dieAtWrite = 1 + (round / 2) % 30;
        plan.undoKeptOnlyWhenSynced = true;
        int status = Round(plan, -1, expected, "round " + std::to_string(round));
        if (WIFSIGNALED(status)) {
            ++kills;
            EXPECT_TRUE(expected.begun.has_value()) << "round " << round << ": it died inside a flush";
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "round " << round << " status " << status;
        }
    }
    EXPECT_GE(kills, 80);
    FinalCheck(expected);
}

// Saves that fail for want of room while writers are killed at random: the record
// allocations of every n-th save, and stretches where the data file cannot grow (its
// size limited). A failed save changes nothing, in memory or in the file: every
// reopen finds the last flush that ended, or the one under way, with whole indexes.
TEST_F(FlushCrashTest, SavesWhoseAllocationOrFileGrowthFailsLeaveWholeStatesThroughKills)
{
    std::mt19937 random(404);
    Expected expected;
    int refused = 0;
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        WriterPlan plan;
        plan.seed = uint32_t(7000 + round);
        if (round % 2 == 0) {
            plan.failAllocationEvery = 2 + round % 5;
        } else {
            // A file that ends where its last unit in use does, as a new one does: the
            // first save that needs more finds the file cannot grow.
            std::vector<uint8_t> head = testsupport::ReadFileBytes(path);
            int32_t table = 0, end = 0;
            std::memcpy(&table, &head[16], 4);
            std::memcpy(&end, &head[size_t(table)], 4);
            if (end > 0 && uintmax_t(end) < std::filesystem::file_size(path))
                std::filesystem::resize_file(path, uintmax_t(end));
            plan.limitGrowthOps = 20 + int32_t(random() % 60);
        }
        WriterLog log;
        int status = Round(plan, int64_t(random() % 25000), expected, "round " + std::to_string(round), &log);
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "round " << round << " status " << status;
        refused += log.refused;
    }
    EXPECT_GT(refused, 0) << "no save failed";
    FinalCheck(expected);
}

// Each write of a flush in turn fails (no room, an I/O error): the flush says so, and
// the next process finds the previous flush's state or the new one, never a mixture.
TEST_F(FlushCrashTest, AFailedWriteAtEachPointOfAFlushIsReportedAndLeavesAWholeState)
{
    int tried = 0;
    const std::string empty = path + ".empty";
    std::filesystem::copy_file(path, empty);
    for (int32_t write = 1; write < 100 && !HasFailure(); ++write) {
        std::filesystem::remove(FlushUndoPath(path));
        std::filesystem::copy_file(empty, path, std::filesystem::copy_options::overwrite_existing);
        WriterPlan plan;
        plan.seed = 99;
        plan.dieInFlush = 3;
        plan.dieAtWrite = write;
        plan.failWith = write % 2 ? int16_t(-34) : int16_t(-36);
        Expected expected;
        WriterLog log;
        int status = Round(plan, -1, expected, "write " + std::to_string(write), &log);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == 7)
            break; // the flush has fewer writes
        ++tried;
        EXPECT_EQ(plan.failWith, log.error) << "write " << write << ": the flush reports the failed write";
        EXPECT_EQ(2u, log.flushed.size());
        EXPECT_TRUE(expected.begun.has_value());
        Records got;
        int16_t openError = -1;
        std::vector<std::string> indexFaults;
        ASSERT_TRUE(ReadInChild(path, &got, &openError, &indexFaults));
        EXPECT_EQ(0, openError) << "write " << write;
        EXPECT_EQ(std::vector<std::string>(), indexFaults) << "after the failed write " << write;
        // The flush that failed keeps its undo file: the open goes back to the last one.
        EXPECT_EQ("", FirstDifference(got, expected.last)) << "after the failed write " << write;
    }
    EXPECT_GT(tried, 10);
}

} // namespace
