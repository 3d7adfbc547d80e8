// Sorting by an index inside a transaction on a database the program opened: the
// walk takes the transaction's changed and new records from its own keys, and after
// validation the next run sorts the same records in the same order from the data
// file's index alone.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexBuild.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/SelectionSort.h"
#include "engine/records/Transactions.h"

namespace {

using namespace dbrun;

constexpr int32_t kRecords = 200;

class SelectionSortRunTest : public DatabaseRunFixture {};

int32_t ValueOf(int32_t record) { return StoredLong(record, INT32_MIN); }

void Save(int32_t record, int32_t v)
{
    ASSERT_TRUE(LoadRecordImage(record, 1, false, false, nullptr));
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
}

// The stored records and `made` new ones sorted ascending by F through its index;
// the values in that order.
std::vector<int32_t> SortedValues(bool& walked, int32_t made = 0)
{
    SelectAllRecords(1);
    std::vector<int32_t> all = SelectionRecords(1);
    for (int32_t k = 0; k < made; ++k)
        all.push_back(kTemporaryRecordBase + k);
    EXPECT_TRUE(SetSelectionRecords(1, all));
    TableSortCriteria(1) = { { 1, 1, 1, 0 } };
    SortSettingsOf(1).readAhead = false; // no in-memory fast path to hide a fallback
    walked = SortSelection(1, false);
    SortSettingsOf(1) = TableSortSettings {};
    TableSortCriteria(1).clear();
    std::vector<int32_t> values;
    for (int32_t r : SelectionRecords(1))
        values.push_back(ValueOf(r));
    return values;
}

TEST_F(SelectionSortRunTest, AnIndexSortInATransactionTakesItsOwnKeysAndMatchesTheNextRun)
{
    MakeStructure();
    testsupport::ChildOutcome first = RunInNewProcess([&] {
        for (int32_t k = 0; k < kRecords; ++k)
            Save(kRecordNew, (k * 7) % kRecords);
        QueueIndexBuild(TableEntryOf(1)->fieldArray, 1, 50, true);
        for (int i = 0; i < 20000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        RequestCacheFlush(false);
    });
    ASSERT_TRUE(first.Bool("open"));

    // Record 0 holds 0 and becomes 1000; new records hold -5 and 7 (record 1 holds 7).
    std::vector<int32_t> expected { -5 };
    for (int32_t v = 1; v < kRecords; ++v)
        expected.push_back(v);
    expected.insert(expected.begin() + 8, 7);
    expected.push_back(1000);
    RunInNewProcess([&] {
        ASSERT_GE(FieldIndexNumber(TableEntryOf(1)->fieldArray, 1), 1);
        StartTransaction(false);
        Save(0, 1000);
        Save(kRecordNew, -5);
        Save(kRecordNew, 7);
        bool inside = false;
        std::vector<int32_t> during = SortedValues(inside, 2);
        EXPECT_TRUE(inside);
        EXPECT_EQ(expected, during);
        std::vector<int32_t> order = SelectionRecords(1);
        ASSERT_EQ(expected.size(), order.size());
        EXPECT_EQ(kTemporaryRecordBase, order.front());
        // Equal keys: the stored record's entry before the transaction's.
        EXPECT_EQ(1, order[7]);
        EXPECT_EQ(kTemporaryRecordBase + 1, order[8]);
        ASSERT_TRUE(ValidateTransaction(false) == 0 && CurrentEngineProcess().pendingError == 0);
        RequestCacheFlush(false);
    });

    RunInNewProcess([&] {
        bool walked = false;
        std::vector<int32_t> after = SortedValues(walked);
        EXPECT_TRUE(walked);
        EXPECT_EQ(expected, after) << "the validated keys are in the data file's index";
    });
}

} // namespace
