// The program killed inside its cache manager's flush: each run in a process of its
// own, through the program's real start. The next run opens the database as the last
// complete flush left it, record by record.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/FlushUndo.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dbrun;

constexpr int32_t kRecords = 40;
int gDieAt = 0;
int gWrites = 0;

int16_t DyingWrite(int fd, const void* bytes, int32_t count, int64_t position)
{
    if (++gWrites == gDieAt) {
        (void)!pwrite(fd, bytes, size_t(count / 2), off_t(position));
        raise(SIGKILL);
    }
    return pwrite(fd, bytes, size_t(count), off_t(position)) == count ? int16_t(0) : int16_t(-36);
}

class FlushKillRunTest : public DatabaseRunFixture {
protected:
    // Runs `body` in a forked child: its exit status, or the signal that ended it
    // (negated).
    int InChild(const std::function<void()>& body)
    {
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            body();
            std::fflush(nullptr);
            _exit(testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    }

    void Save(int32_t record, int32_t value)
    {
        if (record < 0) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
        } else {
            ASSERT_TRUE(GotoRecord(record, 1));
        }
        ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &value, 4));
        TableState(1).modified = 1;
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
};

TEST_F(FlushKillRunTest, AKillInsideTheCacheManagersFlushLeavesTheLastCompleteFlush)
{
    MakeStructure();
    for (int dieAt : { 2, 5 }) {
        SCOPED_TRACE("dies at write " + std::to_string(dieAt));
        int killed = InChild([&] {
            Run([&] {
                for (int32_t k = 0; k < kRecords; ++k)
                    Save(dieAt == 2 ? -1 : k, dieAt * 1000 + k);
                // The cache manager's flush, as a user's "now" asks it.
                RequestCacheFlush(false);
                if (CacheFlush().cacheDirty != 0 || CacheFlush().flushError != 0)
                    _exit(2);
                for (int32_t k = 0; k < kRecords; ++k)
                    Save(k, -k - 1);
                for (int32_t k = 0; k < 5; ++k)
                    Save(-1, 77);
                gDieAt = dieAt;
                gWrites = 0;
                TheCacheWriteCalls().write = DyingWrite;
                RequestCacheFlush(false);
                _exit(3); // the flush should have killed the program
            });
        });
        ASSERT_EQ(-SIGKILL, killed);
        int32_t values[kRecords + 5] = {};
        int read = InChild([&] {
            Run([&] {
                for (int32_t k = 0; k < kRecords + 5; ++k)
                    values[k] = StoredLong(k, -99);
            });
            // Back to the parent through a file: the child's memory is its own.
            FILE* f = std::fopen((home.path() / "values").c_str(), "wb");
            std::fwrite(values, sizeof values, 1, f);
            std::fclose(f);
        });
        ASSERT_EQ(0, read);
        FILE* f = std::fopen((home.path() / "values").c_str(), "rb");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(1u, std::fread(values, sizeof values, 1, f));
        std::fclose(f);
        for (int32_t k = 0; k < kRecords; ++k)
            EXPECT_EQ(dieAt * 1000 + k, values[k]) << "record " << k;
        for (int32_t k = kRecords; k < kRecords + 5; ++k)
            EXPECT_NE(77, values[k]) << "record " << k << " came after the last complete flush";
        EXPECT_FALSE(std::filesystem::exists(FlushUndoPath((home.path() / "Base.7QD").string())));
    }
}

} // namespace
