// A disk that fills while indexed records are saved, as a machine answers it: the data
// file's size limited (RLIMIT_FSIZE, SIGXFSZ ignored) in a writer process of its own.
// A save that cannot get room reports its error and changes no index; once the limit
// is lifted the next flush succeeds, and a new process finds every save that answered
// success, by number and through both indexes.
#include "tests/engine/records/CrashHarness.h"

#include "toolbox/Arena.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>


namespace {

using namespace crash;

bool IndexesHold(ChildEngine& engine)
{
    for (int16_t f = 1; f <= ChildEngine::kIndexedFields; ++f) {
        ClearEngineError();
        if (!CheckIndex(engine.IndexOf(f)))
            return false;
    }
    ClearEngineError();
    return true;
}

// Per limit (bytes beyond the data file's length when it is set): saves until several
// fail, a flush now and then, then the limit lifted and a flush that must succeed.
// Reports "N r v name" and "M r v name" for each save that answered success, "S code"
// for each that failed, "I fault" when an index fails its check, "L code" when the
// flush after the lift failed.
[[noreturn]] void FullDiskWriter(const std::string& path, const std::vector<int64_t>& limits, int out)
{
    ChildEngine engine(path);
    if (engine.openError != 0) {
        Say(out, "X " + std::to_string(engine.openError));
        _exit(3);
    }
    if (std::string error = engine.BuildIndexes(); !error.empty()) {
        Say(out, "I " + error);
        _exit(8);
    }
    signal(SIGXFSZ, SIG_IGN);
    std::mt19937 random(5);
    std::vector<int32_t> live;
    int32_t counter = 0;
    for (int64_t beyond : limits) {
        struct stat st {};
        stat(path.c_str(), &st);
        LimitFileSize(rlim_t(st.st_size + beyond));
        int32_t failures = 0;
        for (int32_t op = 0; op < 3000 && failures < 8; ++op) {
            Values v { ++counter, std::string(size_t(20 + random() % 60), char('a' + counter % 26)) };
            const uint32_t pick = live.empty() ? 0 : random() % 6;
            const size_t at = live.empty() ? 0 : random() % live.size();
            if (pick == 5) {
                const int32_t r = live[at];
                if (!engine.Delete(r)) {
                    ++failures;
                    Say(out, "S " + std::to_string(CurrentEngineProcess().pendingError));
                    if (!IndexesHold(engine))
                        Say(out, "I an index fails CheckIndex after a deletion that found no room");
                    ClearEngineError();
                    continue;
                }
                live[at] = live.back();
                live.pop_back();
                Say(out, "D " + std::to_string(r));
                continue;
            }
            const bool modify = pick >= 3;
            const int32_t r = modify ? live[at] : -1;
            const int32_t n = modify ? (engine.Modify(r, v) ? r : -1) : engine.Add(v);
            if (n < 0) {
                ++failures;
                Say(out, "S " + std::to_string(CurrentEngineProcess().pendingError));
                if (!IndexesHold(engine))
                    Say(out, "I an index fails CheckIndex after a save that found no room");
                ClearEngineError();
                UnloadRecord(1);
                continue;
            }
            if (!modify)
                live.push_back(n);
            Say(out, std::string(modify ? "M " : "N ") + std::to_string(n) + " " + std::to_string(v.value) + " " +
                         v.name);
            if (op % 40 == 39)
                RequestCacheFlush(true); // may fail for want of room: the next one writes it
        }
        LimitFileSize(RLIM_INFINITY);
        RequestCacheFlush(true);
        if (CacheFlush().flushError != 0)
            Say(out, "L " + std::to_string(CacheFlush().flushError));
        if (!IndexesHold(engine))
            Say(out, "I an index fails CheckIndex once the limit was lifted");
    }
    _exit(0);
}

TEST(FullDiskTest, SavesThatFindNoRoomChangeNoIndexAndTheNextFlushWritesTheRest)
{
    TbArenaFree(TbArenaAllocate(4096, 4096));
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Full.7QD").string();
    ASSERT_TRUE(CreateInChild(path));
    // Just past the file's end, within the allocator's margin, and beyond it.
    const std::vector<int64_t> limits { 0, 4096, 40000, 70000, 140000, 300000 };
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        alarm(240);
        FullDiskWriter(path, limits, fds[1]);
    }
    close(fds[1]);
    WriterLog log;
    int32_t refused = 0;
    std::vector<int16_t> errors;
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<std::string> lifted;
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = all.substr(at, end - at);
        if (line[0] == 'S') {
            ++refused;
            errors.push_back(int16_t(std::atoi(line.c_str() + 2)));
        } else if (line[0] == 'L') {
            lifted.push_back(line);
        } else {
            log.Line(line);
        }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(0, log.openError);
    EXPECT_EQ(std::vector<std::string>(), log.indexFaults) << "in the writer";
    EXPECT_EQ(std::vector<std::string>(), lifted) << "a flush once there was room again";
    EXPECT_GT(refused, 0) << "the limits left room for every save";
    for (int16_t e : errors)
        EXPECT_TRUE(e == -9999 || e == -34) << "a save without room reports " << e;
    Records got;
    int16_t openError = -1;
    std::vector<std::string> indexFaults;
    ASSERT_TRUE(ReadInChild(path, &got, &openError, &indexFaults));
    EXPECT_EQ(0, openError);
    EXPECT_EQ(std::vector<std::string>(), indexFaults) << "in a new process";
    EXPECT_EQ("", FirstDifference(got, log.pending)) << "in a new process";
}

} // namespace
