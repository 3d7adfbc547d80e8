// The program killed inside its cache manager's flush, and between flushes after
// records were deleted and their numbers taken at once by new ones: each run in a
// process of its own, through the program's real start. The next run opens the
// database as the last complete flush left it, record by record, and the index on
// the field, built before the first save, holds exactly those records' keys.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/DataFileRoutines.h"
#include "engine/database/FlushUndo.h"
#include "engine/records/BTree.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordDelete.h"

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

int16_t FieldIndex() { return FieldIndexNumber(TableEntryOf(1)->fieldArray, 1); }

// The field's index, built by the indexing process unless a former run did, so that
// every later save and delete keeps it.
void IndexTheField()
{
    if (FieldIndex() < 1)
        QueueIndexBuild(TableEntryOf(1)->fieldArray, 1, 50, true);
    for (int i = 0; i < 20000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
        YieldProcess();
    if (FieldIndex() < 1)
        _exit(5);
}

// What the next run finds through the index: whether it holds, its keys, and how many
// of the records read it finds at their number.
struct IndexFound {
    int32_t holds = 0;
    int32_t keys = -1;
    int32_t found = 0;
};

IndexFound ThroughTheIndex(const std::vector<int32_t>& values)
{
    IndexFound out;
    int16_t index = FieldIndex();
    ClearEngineError();
    if (index < 1 || !CheckIndex(index) || !EnterIndexAccess(index))
        return out;
    out.holds = 1;
    IndexShape shape;
    if (MeasureIndex(shape))
        out.keys = shape.keys;
    for (size_t k = 0; k < values.size(); ++k) {
        KeyValue key = NumberKey(kFieldLongValue, values[k]);
        out.found += FindIndexKey(key) == int32_t(k) ? 1 : 0;
    }
    LeaveIndexAccess();
    return out;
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
            alarm(300); // a run that hangs dies, and the test says so
            body();
            std::fflush(nullptr);
            _exit(testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    }

    // The long of each record 0 .. count - 1 as a new run reads it, and what the run
    // finds through the index of the first `indexed` of them.
    std::vector<int32_t> ReadInNextRun(int32_t count, int32_t indexed, IndexFound* index)
    {
        std::vector<int32_t> values(size_t(count), 0);
        const std::string file = (home.path() / "values").string();
        int read = InChild([&] {
            Run([&] {
                for (int32_t k = 0; k < count; ++k)
                    values[size_t(k)] = StoredLong(k, -99);
                *index = ThroughTheIndex(std::vector<int32_t>(values.begin(), values.begin() + indexed));
            });
            // Back to the parent through a file: the child's memory is its own.
            FILE* f = std::fopen(file.c_str(), "wb");
            std::fwrite(values.data(), sizeof(int32_t), values.size(), f);
            std::fwrite(index, sizeof *index, 1, f);
            std::fclose(f);
        });
        EXPECT_EQ(0, read);
        FILE* f = std::fopen(file.c_str(), "rb");
        if (f == nullptr || std::fread(values.data(), sizeof(int32_t), values.size(), f) != values.size() ||
            std::fread(index, sizeof *index, 1, f) != 1)
            ADD_FAILURE() << "the next run reported nothing";
        if (f != nullptr)
            std::fclose(f);
        return values;
    }
};

TEST_F(FlushKillRunTest, AKillBetweenFlushesLeavesDeletedRecordsWhoseNumbersWereTakenAsTheFlushHadThem)
{
    MakeStructure();
    int killed = InChild([&] {
        Run([&] {
            IndexTheField();
            for (int32_t k = 0; k < kRecords; ++k)
                SaveStoredLong(-1, 1000 + k);
            RequestCacheFlush(false);
            if (CacheFlush().cacheDirty != 0 || CacheFlush().flushError != 0)
                _exit(2);
            // Deleted, the number given again at once, then killed before any flush.
            for (int32_t k = 0; k < kRecords; k += 4) {
                if (!DeleteRecord(1, k, false, false))
                    _exit(4);
                SaveStoredLong(-1, 5000 + k);
            }
            raise(SIGKILL);
        });
    });
    ASSERT_EQ(-SIGKILL, killed);
    IndexFound index;
    std::vector<int32_t> values = ReadInNextRun(kRecords, kRecords, &index);
    for (int32_t k = 0; k < kRecords; ++k)
        EXPECT_EQ(1000 + k, values[size_t(k)]) << "record " << k;
    EXPECT_EQ(1, index.holds) << "CheckIndex";
    EXPECT_EQ(kRecords, index.keys);
    EXPECT_EQ(kRecords, index.found);
}

// Flushes that rewrite records in place keep what they overwrite in one undo file,
// emptied at each one's end for the next: a kill after the last leaves its values, with
// nothing put back from an earlier one. The state word a flush ends with is not waited
// for: a file whose word still says a flush is under way, beside the emptied undo file,
// opens as that flush left it too.
TEST_F(FlushKillRunTest, AKillAfterFlushesThatRewroteRecordsLeavesTheLastOfThem)
{
    MakeStructure();
    struct Case {
        const char* what;
        int32_t firstRound, lastRound;
        bool stateWordOfAFlush;
    };
    for (const Case& c : { Case { "new records, then rewritten twice", 0, 2, false },
                           Case { "rewritten, the state word left as a flush begins it", 3, 4, true } }) {
        SCOPED_TRACE(c.what);
        int killed = InChild([&] {
            Run([&] {
                IndexTheField();
                for (int32_t round = c.firstRound; round <= c.lastRound; ++round) {
                    for (int32_t k = 0; k < kRecords; ++k)
                        SaveStoredLong(round == 0 ? -1 : k, round * 1000 + k);
                    RequestCacheFlush(false);
                    if (CacheFlush().cacheDirty != 0 || CacheFlush().flushError != 0)
                        _exit(2);
                }
                if (c.stateWordOfAFlush && SetDataFileState(5, kUndoFlushState) != noErr)
                    _exit(4);
                raise(SIGKILL);
            });
        });
        ASSERT_EQ(-SIGKILL, killed);
        IndexFound index;
        std::vector<int32_t> values = ReadInNextRun(kRecords, kRecords, &index);
        for (int32_t k = 0; k < kRecords; ++k)
            EXPECT_EQ(c.lastRound * 1000 + k, values[size_t(k)]) << "record " << k;
        EXPECT_EQ(1, index.holds) << "CheckIndex";
        EXPECT_EQ(kRecords, index.keys);
        EXPECT_EQ(kRecords, index.found);
        EXPECT_FALSE(std::filesystem::exists(FlushUndoPath((home.path() / "Base.7QD").string())));
    }
}

TEST_F(FlushKillRunTest, AKillInsideTheCacheManagersFlushLeavesTheLastCompleteFlush)
{
    MakeStructure();
    for (int dieAt : { 2, 5 }) {
        SCOPED_TRACE("dies at write " + std::to_string(dieAt));
        int killed = InChild([&] {
            Run([&] {
                IndexTheField();
                for (int32_t k = 0; k < kRecords; ++k)
                    SaveStoredLong(dieAt == 2 ? -1 : k, dieAt * 1000 + k);
                // The cache manager's flush, as a user's "now" asks it.
                RequestCacheFlush(false);
                if (CacheFlush().cacheDirty != 0 || CacheFlush().flushError != 0)
                    _exit(2);
                for (int32_t k = 0; k < kRecords; ++k)
                    SaveStoredLong(k, -k - 1);
                for (int32_t k = 0; k < 5; ++k)
                    SaveStoredLong(-1, 77);
                gDieAt = dieAt;
                gWrites = 0;
                TheCacheWriteCalls().write = DyingWrite;
                RequestCacheFlush(false);
                _exit(3); // the flush should have killed the program
            });
        });
        ASSERT_EQ(-SIGKILL, killed);
        IndexFound index;
        std::vector<int32_t> values = ReadInNextRun(kRecords + 5, kRecords, &index);
        for (int32_t k = 0; k < kRecords; ++k)
            EXPECT_EQ(dieAt * 1000 + k, values[size_t(k)]) << "record " << k;
        for (int32_t k = kRecords; k < kRecords + 5; ++k)
            EXPECT_NE(77, values[size_t(k)]) << "record " << k << " came after the last complete flush";
        EXPECT_EQ(1, index.holds) << "CheckIndex";
        EXPECT_EQ(kRecords, index.keys);
        EXPECT_EQ(kRecords, index.found);
        EXPECT_FALSE(std::filesystem::exists(FlushUndoPath((home.path() / "Base.7QD").string())));
    }
}

} // namespace
