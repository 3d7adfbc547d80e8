// Queries over real tables and their current selections: a query by array delivered
// to each destination, distinct values by the index and by the records, and relating
// selections through relation fields, with and without indexes.
#include "engine/records/SelectionQueries.h"

#include "engine/database/DatabaseParameters.h"
#include "engine/database/RecordBitmaps.h"
#include "framework/memory/LastError.h"

#include "tests/engine/records/TablesFixture.h"

#include <algorithm>
#include <set>

namespace {

using enginetest::TablesFixture;

constexpr uint16_t kIndexed = kFieldFlagIndexed;

// Record numbers come out ascending, as each search starts one past the last hit. A negative
// answer ends the walk, so record 0 counts as a normal hit.
std::vector<int32_t> BitmapRecords(Handle bits, int16_t table)
{
    std::vector<int32_t> out;
    for (int32_t r = FindNextRecordInSet(bits, 0, table); r >= 0; r = FindNextRecordInSet(bits, r + 1, table))
        out.push_back(r);
    return out;
}

// The progress hooks stand in for the user: they count open windows and updates, and at a chosen
// update they raise the process's interrupt flag as a stop would.
class SelectionQueriesTest : public TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        gEngineQueries.OpenProgress = [this](const std::string&, uint8_t, uint8_t) { ++opens; };
        gEngineQueries.CloseProgress = [this] { --opens; };
        gEngineQueries.UpdateProgress = [this](int32_t, int32_t maximum, bool) {
            lastMaximum = maximum;
            // The test is for equality with a running count, so a stop strikes once. A test that
            // has already seen updates must reset the count or set stopAfter relative to it.
            if (++updates == stopAfter)
                CurrentEngineProcess().interruptFlag = true;
        };
    }
    // Checked before the base class tears down. Both hooks change the same counter, so a window
    // left open on an early exit, such as a stop, shows here as a nonzero count.
    void TearDown() override
    {
        EXPECT_EQ(0, opens) << "every progress window closed";
        TablesFixture::TearDown();
    }
    // A table of two long fields (an id and a reference).
    int16_t Pairs(uint16_t idFlags, uint16_t refFlags)
    {
        return AddTable({ { kFieldLongValue, 0, -1, idFlags }, { kFieldLongValue, 0, -1, refFlags } });
    }
    // Passing 0 as the index makes the values come from the records instead of the index. The
    // values are returned in the order they were delivered, so comparisons also check that they
    // are sorted.
    std::vector<int32_t> Distinct(int16_t table, int16_t field, bool byIndex, int16_t* result = nullptr)
    {
        DistinctRequest request;
        request.table = table;
        request.field = field;
        request.index = byIndex ? FieldIndexNumber(TableEntryOf(table)->fieldArray, field) : 0;
        request.fieldKind = kFieldLongValue;
        request.arrayOnly = true;
        KeyValues values;
        int16_t code = DistinctValues(request, values);
        if (result != nullptr)
            *result = code;
        std::vector<int32_t> out;
        for (const KeyValue& v : values)
            out.push_back(v.i32);
        return out;
    }

    int opens = 0;
    int updates = 0;
    // Counts from 1 in the hook, so -1 is never reached and means no stop.
    int stopAfter = -1;
    // Tells which path a query took: reading records reports the size of the selection as its
    // maximum, walking an index reports another number.
    int32_t lastMaximum = 0;
};

TEST_F(SelectionQueriesTest, AQueryByArrayGoesToTheProcesssDestination)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kIndexed } });
    std::vector<int32_t> r;
    // Keys 5 and 9 match the first, third and fourth records. The key list is passed as 9, 5
    // further down, yet the result must come in record order.
    for (int32_t v : { 5, 7, 5, 9, 7, 3 })
        r.push_back(Add(t, v));
    Handle fa = TableEntryOf(t)->fieldArray;
    std::string storedName;
    std::vector<int32_t> stored;
    int16_t storedKind = 0;
    int32_t count = -1;
    // Each hook writes into locals that every case clears first, so a value found there afterwards
    // came from that case's destination.
    gEngineQueries.StoreSetIntoNamedSet = [&](const std::string& name, Handle bits, Handle added, int16_t table) {
        storedName = name;
        stored = BitmapRecords(bits, table);
        EXPECT_EQ(nullptr, added) << "no transaction";
        return true;
    };
    gEngineQueries.StoreRecordListAsSet = [&](int16_t, const std::string& name, int16_t kind,
                                              const std::vector<int32_t>& records) {
        storedName = name;
        storedKind = kind;
        stored = records;
        return true;
    };
    gEngineQueries.SetVariableToLong = [&](void* variable, int32_t value) {
        EXPECT_EQ(&count, variable);
        count = value;
    };
    const std::vector<int32_t> found { r[0], r[2], r[3] };
    // Kind 1 delivers a named set, kind 2 a named record list, kind 3 just the number of records.
    // The first hook gets no list kind, which is why storedKind stays 0 for a set, and -1 marks a
    // count left untouched.
    struct Case {
        int16_t kind;
        std::vector<int32_t> stored;
        int16_t storedKind;
        int32_t count;
    };
    for (const Case& c : std::vector<Case> {
             { 1, found, 0, -1 },
             { 2, found, 1, -1 },
             { 3, {}, 0, 3 },
         }) {
        SCOPED_TRACE(c.kind);
        // Gives the table a selection to lose: all six records must still be selected after the
        // result went elsewhere.
        SelectAllRecords(t);
        stored.clear();
        storedName.clear();
        storedKind = 0;
        count = -1;
        ProcessQueryDestination() = { c.kind, "found", &count };
        ASSERT_TRUE(QueryWithArray(fa, 1, t, { NumberKey(kFieldLongValue, 9), NumberKey(kFieldLongValue, 5) }));
        EXPECT_EQ(c.stored, stored);
        EXPECT_EQ(c.storedKind, storedKind);
        EXPECT_EQ(c.count, count);
        if (c.kind != 3) {
            EXPECT_EQ("found", storedName);
        }
        EXPECT_EQ(r, SelectionRecords(t)) << "the selection is left as it was";
        // The query's working set is emptied once its result is delivered, so nothing is left over
        // for the next query.
        EXPECT_EQ(0, CurrentQuerySets().main.Count());
    }

    // With the destination back at its default, the same query replaces the table's selection and
    // loads its first record.
    ProcessQueryDestination() = {};
    ASSERT_TRUE(QueryWithArray(fa, 1, t, { NumberKey(kFieldLongValue, 9), NumberKey(kFieldLongValue, 5) }));
    EXPECT_EQ(found, SelectionRecords(t));
    EXPECT_EQ(r[0], TableState(t).currentRecord) << "the first record becomes current";
    // No record holds 4. The query still counts as done and returns true, but it leaves an empty
    // selection and no current record.
    ASSERT_TRUE(QueryWithArray(fa, 1, t, { NumberKey(kFieldLongValue, 4) }));
    EXPECT_TRUE(SelectionRecords(t).empty());
    EXPECT_EQ(kRecordNone, TableState(t).currentRecord);

    // The refusal must come from the field array, not the table: this one describes the same table
    // with a field that has no index. The test made the handle, so it disposes of it.
    Handle unindexed = NewFieldArray(t, { { kFieldLongValue } });
    EXPECT_FALSE(QueryWithArray(unindexed, 1, t, { NumberKey(kFieldLongValue, 5) }));
    DisposeFieldArray(unindexed);
}

TEST_F(SelectionQueriesTest, InATransactionAQueryTakesItsNewAndChangedRecords)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kIndexed } });
    int32_t five = Add(t, 5);
    int32_t seven = Add(t, 7);
    Handle fa = TableEntryOf(t)->fieldArray;
    StartTransaction(false);
    int32_t made = Add(t, 5);
    // Records created in a transaction are numbered from a base of their own, which makes the
    // first new one predictable.
    ASSERT_EQ(kTemporaryRecordBase, made);
    // Changes the stored 7 to 5 inside the transaction, so the query for 5 should now find three
    // records: one stored, one changed and one new.
    ASSERT_TRUE(GotoRecord(seven, t));
    SetValues(t, 5, "");
    ASSERT_EQ(0, SaveRecord(t, nullptr, false));
    UnloadRecord(t);
    std::vector<int32_t> listed;
    gEngineQueries.StoreRecordListAsSet = [&](int16_t, const std::string&, int16_t, const std::vector<int32_t>& r) {
        listed = r;
        return true;
    };
    ProcessQueryDestination() = { 2, "s", nullptr };
    ASSERT_TRUE(QueryWithArray(fa, 1, t, { NumberKey(kFieldLongValue, 5) }));
    EXPECT_EQ((std::vector<int32_t> { five, seven, made }), listed);
    ProcessQueryDestination() = {};
    // Outside the transaction this record still has the key 7. A query that took the stored index
    // as it is would find it here.
    ASSERT_TRUE(QueryWithArray(fa, 1, t, { NumberKey(kFieldLongValue, 7) }));
    EXPECT_TRUE(SelectionRecords(t).empty()) << "found by its new value only";
    ASSERT_TRUE(QueryWithArray(fa, 1, t, { NumberKey(kFieldLongValue, 5) }));
    EXPECT_EQ((std::vector<int32_t> { five, seven, made }), SelectionRecords(t));
    // The query before made a record current, so it is unloaded while its transaction still
    // exists.
    UnloadRecord(t);
    CancelTransaction();
}

TEST_F(SelectionQueriesTest, DistinctValuesAreTheSameByEveryPath)
{
    int16_t t = Pairs(kIndexed, 0);
    // Small pages: a deep tree whose equal keys run across many pages.
    IndexDescriptors()[size_t(FieldIndexNumber(TableEntryOf(t)->fieldArray, 1) - 1)].halfCapacity = 2;
    // The first 381 records share the values 0 to 10, about 35 records each, and the last 19 have
    // 100 added. Record 381, for example, gets 6 + 100 = 106. A record's number equals its
    // position i, which the selections below rely on.
    std::vector<int32_t> value(400);
    for (int32_t i = 0; i < 400; ++i) {
        value[size_t(i)] = (i * 37) % 11 + (i > 380 ? 100 : 0);
        Add(t, value[size_t(i)]);
    }
    // A sparse selection with a cluster at the end, where the rare values lie, and a
    // narrow run of records (the walk is bounded by its lowest and highest).
    std::vector<std::vector<int32_t>> selections(2);
    for (int32_t i = 0; i < 400; ++i) {
        if (i % 9 == 0 || i > 390)
            selections[0].push_back(i);
        if (i >= 383 && i < 388)
            selections[1].push_back(i);
    }
    // The threshold goes into the table's counters and decides, for a selection of a given size,
    // whether the index is worth walking. The last member says which path is expected.
    struct Case {
        const char* what;
        bool byIndex;
        int32_t threshold;
        bool walks;
    };
    const std::vector<Case> cases = {
        { "no index: the records", false, 0, false },
        { "a dense enough selection of a cached index: the index", true, 0, true },
        { "a threshold above the ratio: the records", true, 100000, false },
    };
    int32_t pageRange = 0;
    for (const std::vector<int32_t>& selection : selections) {
        // The set removes duplicates and sorts, which gives the expected values independently of
        // both paths. The five records 383 to 387, for example, give 100, 103, 104, 107 and 108.
        std::set<int32_t> expected;
        for (int32_t i : selection)
            expected.insert(value[size_t(i)]);
        const std::vector<int32_t> oracle(expected.begin(), expected.end());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(SetSelectionRecords(t, selection));
            TableParametersOf(t).counters[1] = c.threshold;
            // Starts at 1 so that the 0 checked below must have been written by the call.
            int16_t result = 1;
            lastMaximum = 0;
            EXPECT_EQ(oracle, Distinct(t, 1, c.byIndex, &result));
            EXPECT_EQ(0, result);
            if (!c.walks) {
                // The first selection has 53 records and the second 5, and that number as the
                // maximum shows that the records themselves were read.
                EXPECT_EQ(int32_t(selection.size()), lastMaximum) << "progress over the selected records";
            } else {
                EXPECT_NE(int32_t(selection.size()), lastMaximum) << "progress over the index's entries";
                pageRange = lastMaximum;
            }
        }
    }
    // The inequality above would also hold if no progress had been reported at all, as lastMaximum
    // starts at 0. This rules that out for the last walk.
    EXPECT_GT(pageRange, 0);
    // An empty selection yields no values, even with an index at hand.
    SetSelectionSize(t, 0);
    EXPECT_TRUE(Distinct(t, 1, true).empty());
    TableParametersOf(t).counters[1] = 0;
}

TEST_F(SelectionQueriesTest, AWalkBoundedByTheSelectedRecordsLeavesUncachedPagesUnread)
{
    int16_t t = Pairs(kIndexed, 0);
    int16_t index = FieldIndexNumber(TableEntryOf(t)->fieldArray, 1);
    IndexDescriptors()[size_t(index - 1)].halfCapacity = 2;
    // Ten values, 0 to 9, follow the record numbers: records 0 to 39 hold 0, 40 to 79 hold 1, and
    // so on. A limit on record numbers is thereby also a limit on keys.
    for (int32_t i = 0; i < 400; ++i)
        Add(t, i / 40); // runs of 40 equal keys, their records together
    // Records 100 to 349 cut into the run of 2 (80 to 119) and the run of 8 (320 to 359), so both
    // ends of the result come from runs that are just partly selected.
    std::vector<int32_t> selection;
    for (int32_t i = 100; i < 350; ++i)
        selection.push_back(i);
    // The index is measured before the cache is dropped; done afterwards, the measuring would
    // bring its pages back in and the reads counted below would mean nothing.
    ASSERT_TRUE(EnterIndexAccess(index));
    IndexShape shape;
    ASSERT_TRUE(MeasureIndex(shape));
    LeaveIndexAccess();
    FlushAndForget();
    int reads = 0;
    // The real reader is kept and called by the counting one, so the data stays the same.
    auto read = gEngineDataFile.ReadAt;
    gEngineDataFile.ReadAt = [&](int32_t address, int32_t offset, void* buffer, int32_t count) {
        ++reads;
        return read(address, offset, buffer, count);
    };
    ASSERT_TRUE(SetSelectionRecords(t, selection));
    EXPECT_EQ((std::vector<int32_t> { 2, 3, 4, 5, 6, 7, 8 }), Distinct(t, 1, true));
    EXPECT_NE(int32_t(selection.size()), lastMaximum) << "the index was walked";
    // The values 0, 1 and 9 hold 120 of the 400 keys, so a bounded walk needs roughly 70 percent
    // of the pages, and the limit is set at three quarters.
    EXPECT_LT(reads, shape.pages * 3 / 4) << "the runs of 0, 1 and 9 are passed over";
    // Guards the check above, which would pass for free if the pages were still cached and nothing
    // was read.
    EXPECT_GT(reads, 0);
}

TEST_F(SelectionQueriesTest, DistinctValuesInATransactionReadItsOwnRecords)
{
    int16_t t = Pairs(kIndexed, 0);
    std::vector<int32_t> r;
    for (int32_t v : { 1, 2, 2, 3 })
        r.push_back(Add(t, v));
    StartTransaction(false);
    Add(t, 8);
    ASSERT_TRUE(GotoRecord(r[3], t));
    SetValues(t, 9, "");
    ASSERT_EQ(0, SaveRecord(t, nullptr, false));
    UnloadRecord(t);
    std::vector<int32_t> all = r;
    // The new record 8 is the transaction's first, so its number is the base. It has to be
    // selected explicitly, as the list was made from the stored records.
    all.push_back(kTemporaryRecordBase);
    // Both paths must see the transaction's state. Read from the stored index alone, the result
    // would be 1, 2 and 3.
    for (bool byIndex : { true, false }) {
        SCOPED_TRACE(byIndex);
        ASSERT_TRUE(SetSelectionRecords(t, all));
        EXPECT_EQ((std::vector<int32_t> { 1, 2, 8, 9 }), Distinct(t, 1, byIndex)) << "3 was changed to 9";
    }
    CancelTransaction();
}

TEST_F(SelectionQueriesTest, DistinctValuesStopFillAndReport)
{
    int16_t t = Pairs(kIndexed, 0);
    for (int32_t v : { 4, 1, 4 })
        Add(t, v);
    SelectAllRecords(t);
    for (bool byIndex : { true, false }) {
        SCOPED_TRACE(byIndex);
        // The count has to return to 0 in each round, because the stop is set for the first
        // update.
        updates = 0;
        stopAfter = 1;
        int16_t result = 0;
        Distinct(t, 1, byIndex, &result);
        EXPECT_EQ(-1, result) << "stopped through the progress window";
        // Left raised, the flag would stop the second round from the start instead of at its first
        // update.
        CurrentEngineProcess().interruptFlag = false;
        stopAfter = -1;
    }
    // Into the language's array, which may run out of memory.
    std::vector<int32_t> filled;
    // What the hook returns to the engine; changing it later simulates a failure without a new
    // hook.
    int16_t answer = 0;
    // Its address alone matters: the hook checks that the request's target arrives unchanged.
    int anArray = 0;
    gEngineQueries.FillArrayWithValues = [&](void* variable, uint8_t kind, const KeyValues& values,
                                             bool* changed) -> int16_t {
        EXPECT_EQ(&anArray, variable);
        EXPECT_EQ(kFieldLongValue, kind);
        for (const KeyValue& v : values)
            filled.push_back(v.i32);
        *changed = true;
        return answer;
    };
    // Here the values go to a target and are not merely collected: the fifth member, arrayOnly, is
    // false and the sixth names the array. An index of 0 makes the call read the records.
    DistinctRequest request { t, 1, 0, kFieldLongValue, false, &anArray };
    KeyValues values;
    bool changed = false;
    EXPECT_EQ(0, DistinctValues(request, values, &changed));
    EXPECT_EQ((std::vector<int32_t> { 1, 4 }), filled);
    EXPECT_TRUE(changed);
    // A failure while filling must come back as the result and also be recorded as the last error,
    // which is then cleared by hand.
    answer = -108;
    EXPECT_EQ(-108, DistinctValues(request, values, &changed));
    EXPECT_EQ(-108, LastError());
    SetLastError(noErr);
    // The table has two fields. The request is refused with an error code for a field number out
    // of range.
    request.field = 5;
    EXPECT_EQ(-50, DistinctValues(request, values)) << "no such field";
}

TEST_F(SelectionQueriesTest, InATransactionAggregatesAndFirstRecordsTakeTheProcesssOwnKeys)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kIndexed } });
    std::vector<int32_t> r;
    for (int32_t v : { 10, 20, 30, 40 })
        r.push_back(Add(t, v));
    int16_t index = FieldIndexNumber(TableEntryOf(t)->fieldArray, 1);
    // Functions 1 to 4 are sum, average, maximum and minimum. The third member counts in place of
    // the excluded record's stored value; excluded is a position in r, with -1 for none.
    struct Case {
        int16_t function;
        int32_t excluded;
        double replacement;
        double outside, inside;
    };
    // Outside, the sum is 10 + 20 + 30 + 40 = 100. Inside, it is 10 + 20 + 30 + 5 + 50 = 115, over
    // five records an average of 23. In the last two cases the replacements 100 and 1 beat the
    // other values in both states.
    const std::vector<Case> cases = {
        { 1, -1, 0, 100, 115 },  // sum: 40 became 5, a new record of 50
        { 2, -1, 0, 25, 23 },    // average
        { 3, -1, 0, 40, 50 },    // maximum
        { 4, -1, 0, 10, 5 },     // minimum
        { 3, 1, 100, 100, 100 }, // the second record's unsaved value counts instead
        { 4, 0, 1, 1, 1 },
    };
    SelectAllRecords(t);
    for (const Case& c : cases)
        EXPECT_EQ(c.outside, AggregateSelection(t, index, c.function, c.excluded == -1 ? -1 : r[size_t(c.excluded)],
                                                c.replacement))
            << c.function;
    // A negative table number takes the records from the high end of the index: the two largest
    // keys are 30 and 40.
    ASSERT_TRUE(SelectFirstRecordsByIndex(int16_t(-t), 1, 2));
    EXPECT_EQ((std::vector<int32_t> { r[2], r[3] }), SelectionRecords(t));

    StartTransaction(false);
    ASSERT_TRUE(GotoRecord(r[3], t));
    SetValues(t, 5, "");
    ASSERT_EQ(0, SaveRecord(t, nullptr, false));
    UnloadRecord(t);
    int32_t made = Add(t, 50);
    // The new record is added to the selection by hand; the aggregates cover the selected records,
    // so without it the sum would stay at 65.
    ASSERT_TRUE(SetSelectionRecords(t, { r[0], r[1], r[2], r[3], made }));
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, AggregateSelection(t, index, c.function, c.excluded == -1 ? -1 : r[size_t(c.excluded)],
                                               c.replacement))
            << c.function;
    // The lowest keys are now 5, held by the changed fourth record, and 10. The stored index alone
    // would have given the first and second records.
    ASSERT_TRUE(SelectFirstRecordsByIndex(t, 1, 2));
    EXPECT_EQ((std::vector<int32_t> { r[0], r[3] }), SelectionRecords(t)) << "5 and 10, in record order";
    ASSERT_TRUE(SelectFirstRecordsByIndex(int16_t(-t), 1, 1));
    EXPECT_EQ(std::vector<int32_t> { made }, SelectionRecords(t));
    // Asking for more records than exist is no error; the four stored records and the new one are
    // all selected.
    ASSERT_TRUE(SelectFirstRecordsByIndex(t, 1, 99));
    EXPECT_EQ(5u, SelectionRecords(t).size()) << "more than the table holds: every record";
    UnloadRecord(t);
    CancelTransaction();
}

TEST_F(SelectionQueriesTest, AScanShowingProgressStopsWhenTheUserDoes)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kIndexed } });
    int16_t index = FieldIndexNumber(TableEntryOf(t)->fieldArray, 1);
    // Tiny pages spread 60 keys over many of them, which gives the scan enough progress updates to
    // be stopped partway.
    IndexDescriptors()[size_t(index - 1)].halfCapacity = 2;
    for (int32_t v = 0; v < 60; ++v)
        Add(t, v);
    // Access to the index is held over all three scans and given back before the index is checked.
    ASSERT_TRUE(EnterIndexAccess(index));
    QueryBounds all { NumberKey(kFieldLongValue, 0), NumberKey(kFieldLongValue, 59) };
    QueryIndex(t, all);
    EXPECT_EQ(60, CurrentQuerySets().main.Count());
    EXPECT_EQ(0, updates) << "without the flag a scan only yields";
    QueryProgressShown() = true;
    QueryIndex(t, all);
    EXPECT_EQ(60, CurrentQuerySets().main.Count());
    EXPECT_EQ(60, lastMaximum) << "over the table's records";
    // The second scan has already raised the count, so the stop is set three updates further on
    // rather than at a fixed number.
    stopAfter = updates + 3;
    QueryIndex(t, all);
    EXPECT_LT(CurrentQuerySets().main.Count(), 60) << "stopped, the part found is kept";
    EXPECT_GT(CurrentQuerySets().main.Count(), 0);
    // Both are process state. The interrupt flag in particular has to be down before CheckIndex
    // runs, as that reports progress too.
    QueryProgressShown() = false;
    CurrentEngineProcess().interruptFlag = false;
    LeaveIndexAccess();
    EXPECT_TRUE(CheckIndex(index));
    // Checking the index reports on a scale of its own, even with the query flag off; the scans
    // before used 60.
    EXPECT_EQ(999999, lastMaximum);
}

class RelateTest : public SelectionQueriesTest {
protected:
    // Many records (id, reference to one's id) and one records (id, 0).
    void Make(uint16_t manyRef, uint16_t oneId)
    {
        one = Pairs(oneId, 0);
        many = Pairs(kIndexed, manyRef);
        Relate(many, 2, one, 1);
        for (int32_t id : { 10, 20, 30 })
            ones.push_back(AddPair(one, id, 0));
        // The ids 10 and 20 are referred to twice each, 30 once, and 40 matches no one record.
        // Both lists are appended to, so a test that calls this again must clear them first.
        for (int32_t ref : { 20, 10, 40, 20, 30, 10 })
            manys.push_back(AddPair(many, 100 + ref, ref));
    }
    int16_t one = 0, many = 0;
    std::vector<int32_t> ones, manys;
};

TEST_F(RelateTest, TheRelatedSelectionComesWithOrWithoutIndexes)
{
    struct Case {
        const char* what;
        uint16_t manyRef, oneId;
    };
    for (const Case& c : std::vector<Case> {
             { "both fields indexed", kIndexed, kIndexed },
             { "the related field without index", kIndexed, 0 },
             { "the relation field without index", 0, kIndexed },
             { "no index", 0, 0 },
         }) {
        SCOPED_TRACE(c.what);
        Make(c.manyRef, c.oneId);
        // Ids 10 and 20 are selected, so the records with references 20, 10, 20 and 10 are
        // expected: positions 0, 1, 3 and 5.
        ASSERT_TRUE(SetSelectionRecords(one, { ones[0], ones[1] }));
        EXPECT_EQ(0, RelateSelectionByField(many, 2));
        EXPECT_EQ((std::vector<int32_t> { manys[0], manys[1], manys[3], manys[5] }), SelectionRecords(many));
        // Back the other way along the same relation.
        ASSERT_TRUE(SetSelectionRecords(many, { manys[4], manys[2] }));
        // The two many records refer to 30 and 40. As 40 has no counterpart, it adds nothing and
        // just the third one record is selected.
        ASSERT_TRUE(RelateSelection(many, one));
        EXPECT_EQ(std::vector<int32_t> { ones[2] }, SelectionRecords(one));
        ones.clear();
        manys.clear();
    }
    // Field 1 exists but has no relation, field 9 does not exist; both get the same answer.
    EXPECT_EQ(kNoRelation, RelateSelectionByField(many, 1));
    EXPECT_EQ(kNoRelation, RelateSelectionByField(many, 9));
}

TEST_F(RelateTest, AStopLeavesTheSelectionAsItWas)
{
    Make(kIndexed, 0);
    ASSERT_TRUE(SetSelectionRecords(one, ones));
    ASSERT_TRUE(SetSelectionRecords(many, { manys[2] }));
    // The stop comes at the second update, when part of the result may already be found. The call
    // still returns 0, so the untouched selection is the sign that the partial result was dropped.
    stopAfter = 2;
    EXPECT_EQ(0, RelateSelectionByField(many, 2));
    EXPECT_EQ(std::vector<int32_t> { manys[2] }, SelectionRecords(many));
}

// The selection travels a to b to d: a's record refers to 60, b's record 60 refers to 3, and that
// is the third record of d. The other branch, over 50 to 1, must not leak in.
TEST_F(RelateTest, AChainCarriesTheSelectionAcrossTables)
{
    struct Case {
        const char* what;
        uint16_t middleRef;
    };
    for (const Case& c : std::vector<Case> {
             { "every link through indexes", kIndexed },
             { "a link without index: record by record", 0 },
         }) {
        SCOPED_TRACE(c.what);
        int16_t a = Pairs(kIndexed, kIndexed);
        int16_t b = Pairs(kIndexed, c.middleRef);
        int16_t d = Pairs(kIndexed, 0);
        Relate(a, 2, b, 1);
        Relate(b, 2, d, 1);
        std::vector<int32_t> ds;
        for (int32_t id : { 1, 2, 3 })
            ds.push_back(AddPair(d, id, 0));
        AddPair(b, 50, 1);
        AddPair(b, 60, 3);
        int32_t a1 = AddPair(a, 7, 60);
        AddPair(a, 8, 50);
        std::vector<RelationLink> chain;
        ASSERT_TRUE(FindRelationChain(a, d, chain));
        ASSERT_EQ(2u, chain.size());
        EXPECT_EQ(a, chain[0].table);
        EXPECT_EQ(b, chain[0].relatedTable);
        EXPECT_EQ(d, chain[1].relatedTable);
        // A chain is followed from the many side to the one side and not back, even though the
        // same two relations connect the tables.
        EXPECT_FALSE(FindRelationChain(d, a, chain)) << "the one table has no relation field";
        // A table has no chain to itself, so relating it to itself is refused.
        EXPECT_FALSE(RelateSelection(a, a));
        ASSERT_TRUE(SetSelectionRecords(a, { a1 }));
        ASSERT_TRUE(RelateSelection(a, d));
        EXPECT_EQ(std::vector<int32_t> { ds[2] }, SelectionRecords(d));
    }
}

} // namespace
