// Allocations that fail inside a run of indexed saves, one at each step in turn (the
// allocator's fault hook, as the write fault does for writes): a save whose key change
// cannot get its page or place leaves every index as it was before the save (and so
// does a deletion). The process that saved checks each index and finds every record
// through both; so does a new process after the flush, and it holds exactly the saves
// and deletions that answered 0.
#include "tests/engine/records/CrashHarness.h"

#include "engine/database/DataFile.h"
#include "toolbox/Arena.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace crash;

// A name that sorts with its number, long enough that a page of names holds few.
std::string NameOf(int32_t n, char lead)
{
    char b[48];
    std::snprintf(b, sizeof b, "%c%05d-%s", lead, n, "abcdefghijklmnopqrstuvw");
    return b;
}

constexpr int32_t kBase = 253;
constexpr int16_t kFault = -36; // as a bitmap page that cannot be read

// The child's lines: "N r v name" and "M r v name" for a save that answered 0, "D r"
// for a deletion that did, "S" for one that did not, "I fault" for what its own check found, "A" once the planned
// allocation failed, "F" after the flush.
[[noreturn]] void SaveRun(const std::string& path, int32_t failing, int out)
{
    ChildEngine engine(path);
    if (engine.openError != 0 || !engine.Indexed())
        _exit(3);
    int32_t seen = 0;
    bool fired = false;
    SetDataAllocationFault([&](int32_t) -> int16_t {
        if (++seen != failing)
            return 0;
        fired = true;
        return kFault;
    });
    auto told = [&](bool ok, char kind, int32_t r, const Values& v) {
        if (!ok) {
            Say(out, "S");
            ClearEngineError();
            UnloadRecord(1);
            return;
        }
        Say(out, std::string(1, kind) + " " + std::to_string(r) + " " + std::to_string(v.value) + " " + v.name);
    };
    // New records past every key, on the right edge of both trees: their leaves fill
    // and split, the root of the long keys with them.
    for (int32_t i = 0; i < 30; ++i) {
        const Values v { 5000 + i, NameOf(kBase + i, 'k') };
        const int32_t r = engine.Add(v);
        told(r >= 0, 'N', r, v);
    }
    // Records of the left edge moved to the right: their leaves go below half and take
    // from a neighbour or merge with it, a page leaving the tree.
    for (int32_t r = 0; r < 12; ++r) {
        const Values v { 9000 + r, NameOf(r, 'z') };
        told(engine.Modify(r, v), 'M', r, v);
    }
    // And records deleted there: each key leaves its tree, or none does.
    for (int32_t r = 12; r < 18; ++r) {
        if (engine.Delete(r)) {
            Say(out, "D " + std::to_string(r));
        } else {
            Say(out, "S");
            ClearEngineError();
        }
    }
    SetDataAllocationFault({});
    if (fired)
        Say(out, "A");
    std::vector<std::string> faults;
    engine.ReadAll(&faults);
    for (const std::string& f : faults)
        Say(out, "I " + f);
    RequestCacheFlush(true);
    Say(out, CacheFlush().flushError == 0 ? "F" : "E " + std::to_string(CacheFlush().flushError));
    _exit(0);
}

struct RunLog {
    Records saved;
    std::vector<int32_t> deleted;
    int32_t refused = 0;
    bool fired = false;
    bool flushed = false;
    std::vector<std::string> faults;
};

bool RunSaves(const std::string& path, int32_t failing, RunLog& log)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(60);
        SaveRun(path, failing, fds[1]);
    }
    close(fds[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = all.substr(at, end - at);
        if (line.empty())
            continue;
        if (line[0] == 'N' || line[0] == 'M') {
            int32_t r = 0, value = 0;
            char name[64] = {};
            std::sscanf(line.c_str() + 2, "%d %d %63s", &r, &value, name);
            log.saved[r] = { value, name };
        } else if (line[0] == 'D') {
            log.deleted.push_back(std::atoi(line.c_str() + 2));
        } else if (line[0] == 'S') {
            ++log.refused;
        } else if (line[0] == 'A') {
            log.fired = true;
        } else if (line[0] == 'F') {
            log.flushed = true;
        } else {
            log.faults.push_back(line);
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The base file: both fields indexed, kBase records in key order.
bool FillInChild(const std::string& path)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        ChildEngine engine(path);
        if (engine.openError != 0 || !engine.BuildIndexes().empty())
            _exit(1);
        for (int32_t i = 0; i < kBase; ++i)
            if (engine.Add({ 1000 + i, NameOf(i, 'k') }) != i)
                _exit(2);
        RequestCacheFlush(true);
        _exit(CacheFlush().flushError == 0 ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(KeyChangeFaultTest, AnAllocationThatFailsAtAnyStepOfIndexedSavesLeavesEveryIndexWhole)
{
    TbArenaFree(TbArenaAllocate(4096, 4096));
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Keys.7QD").string();
    ASSERT_TRUE(CreateInChild(path));
    ASSERT_TRUE(FillInChild(path));
    // The flush that ended left its undo file emptied: nothing of it is needed.
    std::filesystem::remove(FlushUndoPath(path));
    const std::vector<uint8_t> base = testsupport::ReadFileBytes(path);
    Records before;
    int16_t openError = -1;
    std::vector<std::string> faults;
    ASSERT_TRUE(ReadInChild(path, &before, &openError, &faults));
    ASSERT_EQ(0, openError);
    ASSERT_EQ(size_t(kBase), before.size());
    ASSERT_EQ(std::vector<std::string>(), faults);
    int32_t steps = 0, refusedRuns = 0;
    for (int32_t failing = 1; failing < 2000 && !HasFailure(); ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        testsupport::WriteFileBytes(path, base);
        std::filesystem::remove(FlushUndoPath(path));
        RunLog log;
        ASSERT_TRUE(RunSaves(path, failing, log));
        if (!log.fired)
            break; // the run makes fewer allocations
        ++steps;
        refusedRuns += log.refused > 0 ? 1 : 0;
        EXPECT_EQ(std::vector<std::string>(), log.faults) << "in the process that saved";
        EXPECT_TRUE(log.flushed);
        Records expected = before;
        for (const auto& [r, v] : log.saved)
            expected[r] = v;
        for (int32_t r : log.deleted)
            expected.erase(r);
        Records after;
        ASSERT_TRUE(ReadInChild(path, &after, &openError, &faults));
        EXPECT_EQ(0, openError);
        EXPECT_EQ("", FirstDifference(after, expected)) << "a new process finds every save that answered 0";
        EXPECT_EQ(std::vector<std::string>(), faults) << "in a new process";
    }
    EXPECT_GT(steps, 40) << "the run's allocations";
    EXPECT_GT(refusedRuns, 0) << "no save failed";
}

} // namespace
