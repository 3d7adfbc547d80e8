// An index built by the program's indexing process on a database the program opened:
// the cache manager launches the process for the queued request, the build writes
// the tree into the data file and the field's index number into the structure, and
// the next run finds every record through that index and sorts by walking it.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/BTree.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/SelectionSort.h"

namespace {

using namespace dbrun;

constexpr int32_t kRecords = 300;

class IndexBuildRunTest : public DatabaseRunFixture {};

int32_t ValueOf(int32_t record) { return StoredLong(record, -1); }

// How many values 0 .. kRecords - 1 the field's index finds in a record holding it.
int32_t FoundThroughIndex()
{
    Handle fa = TableEntryOf(1)->fieldArray;
    int16_t index = FieldIndexNumber(fa, 1);
    if (index < 1)
        return 0;
    int32_t found = 0;
    for (int32_t v = 0; v < kRecords; ++v) {
        if (!EnterIndexAccess(index))
            return found;
        KeyValue key = NumberKey(kFieldLongValue, v);
        int32_t record = FindIndexKey(key);
        LeaveIndexAccess();
        found += record >= 0 && ValueOf(record) == v ? 1 : 0;
    }
    return found;
}

TEST_F(IndexBuildRunTest, TheIndexingProcessBuildsAnIndexTheNextRunUses)
{
    using testsupport::ChildReport;
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess([&] {
        for (int32_t k = 0; k < kRecords; ++k) {
            int32_t v = (k * 7) % kRecords;
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
            TableState(1).modified = 1;
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
        }
        QueueIndexBuild(TableEntryOf(1)->fieldArray, 1, 50, true);
        ChildReport("queuedOnce", Indexing().queue.size() == 1);
        // The cache manager starts the indexing process; it ends with the queue.
        for (int i = 0; i < 20000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        ChildReport("drained", Indexing().queue.empty());
        ChildReport("found", FoundThroughIndex());
    });
    EXPECT_TRUE(first.Bool("open"));
    EXPECT_TRUE(first.Bool("queuedOnce"));
    EXPECT_TRUE(first.Bool("drained"));
    EXPECT_EQ(kRecords, first.Int("found"));

    testsupport::ChildOutcome second = RunInNewProcess([&] {
        ChildReport("found", FoundThroughIndex());
        SelectAllRecords(1);
        TableSortCriteria(1) = { { 1, 1, 1, 0 } };
        ChildReport("walked", SortSelection(1, false));
        TableSortCriteria(1).clear();
        std::vector<int32_t> sorted;
        for (int32_t r : SelectionRecords(1))
            sorted.push_back(ValueOf(r));
        ChildReport("sorted", sorted);
    });
    EXPECT_EQ(kRecords, second.Int("found")) << "the structure kept the index number, the data file the tree";
    EXPECT_TRUE(second.Bool("walked"));
    std::vector<int32_t> sorted = second.Ints("sorted");
    ASSERT_EQ(size_t(kRecords), sorted.size());
    for (int32_t k = 0; k < kRecords; ++k)
        EXPECT_EQ(k, sorted[size_t(k)]);
}

TEST_F(IndexBuildRunTest, ANewDataFileOfAnIndexedStructureGetsTheIndexBuiltAgain)
{
    using testsupport::ChildReport;
    MakeStructure();
    RunInNewProcess([&] {
        QueueIndexBuild(TableEntryOf(1)->fieldArray, 1, 50, true);
        for (int i = 0; i < 20000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        EXPECT_GE(FieldIndexNumber(TableEntryOf(1)->fieldArray, 1), 1);
    });
    // The structure keeps its index number; the data file that held the index is gone.
    fs::remove(home.path() / "Base.7QD");
    RunInNewProcess([&] {
        for (int i = 0; i < 20000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        for (int32_t v = 0; v < 30; ++v) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
            MarkFieldChanged(TableState(1).image, 1);
            TableState(1).modified = 1;
            SaveRecord(1, nullptr, false);
            EXPECT_EQ(0, CurrentEngineProcess().pendingError) << v;
            UnloadRecord(1);
        }
        int16_t index = FieldIndexNumber(TableEntryOf(1)->fieldArray, 1);
        ASSERT_GE(index, 1);
        int32_t found = 0;
        for (int32_t v = 0; v < 30; ++v) {
            ASSERT_TRUE(EnterIndexAccess(index));
            KeyValue key = NumberKey(kFieldLongValue, v);
            found += FindIndexKey(key) >= 0 ? 1 : 0;
            LeaveIndexAccess();
        }
        EXPECT_EQ(30, found);
        EXPECT_TRUE(CheckIndex(index));
    });
}

} // namespace
