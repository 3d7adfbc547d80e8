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
#include "engine/records/RecordDelete.h"
#include "engine/records/Transactions.h"
#include "framework/text/TextCompare.h"

#include <algorithm>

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

// A sort by an alpha field without index on the next run, some records in the cache
// and the others still on disk: the stored records (not the deleted ones) in the order
// of their texts, with the same order the general sort gives.
TEST_F(SelectionSortRunTest, AnAlphaSortReadsCachedAndStoredRecordsAlike)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "N", kFieldAlpha, 20, 0 } });
    constexpr int32_t kMany = 9000; // three address pages
    auto text = [](int32_t k) { return "n" + std::to_string((k * 7919) % 10007) + (k % 3 == 0 ? "B" : "b"); };
    RunInNewProcess([&] {
        for (int32_t k = 0; k < kMany; ++k) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            const std::string t = text(k);
            uint8_t alpha[21] = { uint8_t(t.size()) };
            std::memcpy(alpha + 1, t.data(), t.size());
            ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &k, 4));
            ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 2, alpha, int32_t(t.size()) + 1));
            TableState(1).modified = 1;
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
        }
        for (int32_t k = 5; k < kMany; k += 1000)
            ASSERT_TRUE(DeleteRecord(1, k, false, false));
        RequestCacheFlush(false);
    });
    std::vector<int32_t> expected;
    for (int32_t k = 0; k < kMany; ++k)
        if (k % 1000 != 5)
            expected.push_back(k);
    std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
        const int c = ComparePStringsIntl(AlphaKey(text(a).c_str()).alpha, AlphaKey(text(b).c_str()).alpha, kCompareOrder);
        return c == 2 || (c == 0 && a < b);
    });
    RunInNewProcess([&] {
        // Every third record and the whole last page come into the cache.
        for (int32_t k = 0; k < kMany; ++k)
            if (k % 3 == 0 || k >= 8192)
                GotoRecord(k, 1);
        UnloadRecord(1);
        SelectAllRecords(1);
        std::vector<int32_t> stored;
        for (int32_t r = 0; r < gEngineDataFile.RecordSlotCount(1); ++r) {
            int32_t size = 0;
            int16_t error = 0;
            if (gEngineDataFile.ReadRecordAddress(r, 1, &size, &error) > 0 && error == 0)
                stored.push_back(r);
        }
        EXPECT_EQ(stored, SelectionRecords(1));
        for (bool fast : { true, false }) {
            for (uint8_t ascending : { 1, 0 }) {
                SelectAllRecords(1);
                TableSortCriteria(1) = { { ascending, 1, 2, 0 } };
                SortSettingsOf(1).readAhead = fast;
                EXPECT_TRUE(SortSelection(1, false));
                std::vector<int32_t> order = expected;
                if (!ascending)
                    std::reverse(order.begin(), order.end());
                EXPECT_EQ(order, SelectionRecords(1)) << fast << int(ascending);
            }
        }
        SortSettingsOf(1) = TableSortSettings {};
        TableSortCriteria(1).clear();
    });
}

} // namespace
