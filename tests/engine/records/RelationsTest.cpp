// Automatic relations through the real record loader: a cycle loads each table once,
// a relation to a field without index loads nothing, the many side becomes the
// related records, and the override rules.
#include "engine/records/Relations.h"

#include "tests/engine/records/TablesFixture.h"
#include "toolbox/Memory.h"

namespace {

using enginetest::TablesFixture;

constexpr uint16_t kIndexed = kFieldFlagIndexed;

// The tests lay their tables out so that field 1 is the id that others point at and field 2 holds
// the reference. Relate(from, fromField, to, toField) joins the two, with the many side named
// first.
class RelationsTest : public TablesFixture {
protected:
    // Yields 0 both for a stored 0 and for a field that cannot be read as four bytes, so a test
    // should compare it with a nonzero value. The size check keeps the copy inside the vector.
    int32_t Long(int16_t table, int16_t field)
    {
        std::vector<uint8_t> v;
        int32_t n = 0;
        if (GetRecordFieldBytes(TableState(table).image, field, v) && v.size() == 4)
            std::memcpy(&n, v.data(), 4);
        return n;
    }
    int16_t Table(uint16_t idFlags, uint16_t refFlags)
    {
        return AddTable({ { kFieldLongValue, 0, -1, idFlags }, { kFieldLongValue, 0, -1, refFlags } });
    }
};

TEST_F(RelationsTest, ACycleLoadsEachTableOncePerGotoRecord)
{
    // The references form a ring: a's record 1 points at b's 20, that one at c's 30, and c's at
    // a's 1 again. A walk without a memory of visited tables would go round for good.
    int16_t a = Table(kIndexed, kFieldFlagAutoOne);
    int16_t b = Table(kIndexed, kFieldFlagAutoOne);
    int16_t c = Table(kIndexed, kFieldFlagAutoOne);
    Relate(a, 2, b, 1);
    Relate(b, 2, c, 1);
    Relate(c, 2, a, 1);
    int32_t ra = AddPair(a, 1, 20);
    int32_t rb = AddPair(b, 20, 30);
    int32_t rc = AddPair(c, 30, 1);
    AddPair(a, 2, 0);
    // Indexed by table number, so the three tables must have numbers below 4.
    int32_t before[4] = {};
    for (int16_t t : { a, b, c })
        before[t] = TableState(t).stateCounter;
    ASSERT_TRUE(GotoRecord(ra, a, true, false));
    EXPECT_EQ(ra, TableState(a).currentRecord);
    EXPECT_EQ(rb, TableState(b).currentRecord);
    EXPECT_EQ(rc, TableState(c).currentRecord);
    // Exactly one step per table is the point: loading a a second time when c's relation leads
    // back to it would add 2 to its counter.
    for (int16_t t : { a, b, c })
        EXPECT_EQ(before[t] + 1, TableState(t).stateCounter) << "table " << t;
    EXPECT_EQ(std::vector<int32_t> { rb }, SelectionRecords(b));
}

TEST_F(RelationsTest, ARelationToAFieldWithoutIndexNeverLoads)
{
    int16_t a = Table(kIndexed, kFieldFlagAutoOne);
    // b gets no index flag. Its record holds the very 20 that a refers to, so an empty b can come
    // only from the absent index, not from a missing match.
    int16_t b = Table(0, 0);
    Relate(a, 2, b, 1);
    AddPair(b, 20, 0);
    int32_t ra = AddPair(a, 1, 20);
    ASSERT_TRUE(GotoRecord(ra, a, true, false));
    EXPECT_EQ(kRecordNone, TableState(b).currentRecord);
    EXPECT_TRUE(SelectionRecords(b).empty());
}

TEST_F(RelationsTest, TheOneRecordSelectsItsManyRecords)
{
    int16_t one = Table(kIndexed, 0);
    int16_t many = Table(kIndexed, kIndexed | kFieldFlagAutoMany);
    Relate(many, 2, one, 1);
    int32_t r = AddPair(one, 7, 0);
    int32_t m1 = AddPair(many, 1, 7);
    AddPair(many, 2, 8);
    int32_t m3 = AddPair(many, 3, 7);
    // The last two arguments are swapped against the many-to-one tests: here the walk goes from
    // the one record to the records that refer to it. Id 7 picks m1 and m3 and passes over the
    // record that refers to 8.
    ASSERT_TRUE(GotoRecord(r, one, false, true));
    EXPECT_EQ((std::vector<int32_t> { m1, m3 }), SelectionRecords(many));
    // The many side gets a selection but no loaded record.
    EXPECT_EQ(kRecordNone, TableState(many).currentRecord);
    EXPECT_TRUE(IsRelationTarget(one, 1));
    EXPECT_FALSE(IsRelationTarget(one, 2)) << "not a target";
}

TEST_F(RelationsTest, OverridesSwitchesAndStructureBits)
{
    // All three fields of many point at one's field 1, but just the first carries the automatic
    // bit. The second shows what happens without the bit, the third that a picture field stays
    // out.
    int16_t one = AddTable({ { kFieldLongValue, 0, -1, kIndexed }, { kFieldPicture } });
    int16_t many = AddTable({ { kFieldLongValue, 0, -1, kFieldFlagAutoOne }, { kFieldLongValue },
                              { kFieldPicture } });
    Relate(many, 1, one, 1);
    Relate(many, 2, one, 1);
    Relate(many, 3, one, 1);
    Handle fa = TableEntryOf(many)->fieldArray;
    // A mode of 1 goes back to the structure's bit, 2 turns the relation off and 3 turns it on.
    // The last three members are the answers expected for field 1 in both directions and for field
    // 2.
    struct Case {
        const char* what;
        bool allOne, allMany;
        uint8_t oneMode, manyMode; // for field 1
        bool one1, many1, one2;
    };
    const std::vector<Case> cases = {
        { "structure bits only", false, false, 0, 0, true, false, false },
        { "field 1 off for this process", false, false, 2, 0, false, false, false },
        { "field 1 many on, one back to the default", false, false, 1, 3, true, true, false },
        { "back to the default", false, false, 1, 1, true, false, false },
        { "all one-to-many relations", false, true, 0, 0, true, true, false },
        { "all many-to-one relations", true, false, 2, 0, true, false, true },
    };
    // The cases share one field array and run in order, so the fourth must undo the many mode that
    // the third turned on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The process-wide switches outrank a field's mode: in the last case field 1 is set to
        // off, yet it counts as automatic, and so does field 2, which has no bit at all.
        ProcessRelationSwitches() = { c.allOne, c.allMany };
        EXPECT_TRUE(SetFieldRelationModes(fa, 1, c.oneMode, c.manyMode));
        EXPECT_EQ(c.one1, IsAutoOneRelation(fa, 1));
        EXPECT_EQ(c.many1, IsAutoManyRelation(fa, 1));
        EXPECT_EQ(c.one2, IsAutoOneRelation(fa, 2));
        // The target's answer mirrors the many mode of field 1, asked from the other end of the
        // relation.
        EXPECT_EQ(c.many1, IsRelationTarget(one, 1));
    }
    // The last case left the many-to-one switch on. Without this reset the check of field 2 below
    // would pass even if SetAllRelationModes did nothing.
    ProcessRelationSwitches() = {};
    EXPECT_FALSE(SetFieldRelationModes(fa, 3, 3, 3)) << "a picture field takes no override";
    EXPECT_FALSE(SetFieldRelationModes(TableEntryOf(one)->fieldArray, 1, 3, 3)) << "no relation";
    // One call sets the mode for the whole array, passing over the picture field, which stays
    // without an automatic relation.
    SetAllRelationModes(fa, 3, 0);
    EXPECT_TRUE(IsAutoOneRelation(fa, 2));
    EXPECT_FALSE(IsAutoOneRelation(fa, 3));
}

TEST_F(RelationsTest, EveryGotoRecordStartsItsOwnWalkAndSavesReachTheRelatedRecord)
{
    int16_t a = Table(kIndexed, kFieldFlagAutoOne);
    int16_t b = Table(kIndexed, 0);
    Relate(a, 2, b, 1);
    int32_t rb = AddPair(b, 20, 5);
    int32_t ra = AddPair(a, 1, 20);
    // Two rounds are needed: if the first walk left b marked as visited, the second would skip it
    // and b would have no current record.
    for (int32_t v : { 100, 101 }) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(GotoRecord(ra, a, true, false));
        ASSERT_EQ(rb, TableState(b).currentRecord);
        // The change goes straight into b's loaded image. Saving a with the last argument true
        // must carry it to storage, as b is not saved by itself.
        ASSERT_TRUE(SetRecordFieldBytes(TableState(b).image, 2, &v, 4));
        TableState(b).modified = 1;
        TableState(a).modified = 1;
        ASSERT_EQ(0, SaveRecord(a, nullptr, true));
        // Both records are unloaded so that the following load of b reads the saved value and not
        // the image still in memory.
        UnloadRecord(a);
        UnloadRecord(b);
        // A table loaded by an earlier walk is still saved with its relations.
        ASSERT_TRUE(GotoRecord(rb, b));
        EXPECT_EQ(v, Long(b, 2));
        UnloadRecord(b);
    }
    for (uint8_t bits : CurrentEngineProcess().visitedTables)
        EXPECT_EQ(0, bits);
}

TEST_F(RelationsTest, ARelatedRecordTheUserMayNotLoadAbortsTheWalkButNotADirectLoad)
{
    int16_t a = Table(kIndexed, kFieldFlagAutoOne);
    int16_t b = Table(kIndexed, 0);
    Relate(a, 2, b, 1);
    int32_t rb = AddPair(b, 20, 5);
    int32_t ra = AddPair(a, 1, 20);
    SetGroup(b, 2, 5); // b's load group
    // Group 5 alone is refused, which is the load group just given to b; a stays loadable.
    gEngineLater.UserInGroup = [](int16_t group) { return group != 5; };
    EngineProcess& p = CurrentEngineProcess();
    EXPECT_FALSE(GotoRecord(rb, b));
    EXPECT_FALSE(p.abortFlag) << "a load of its own only loads nothing";
    // The load of a itself succeeds although its related record is refused. The refusal shows in
    // the process's abort flag and load error instead of the return value.
    ASSERT_TRUE(GotoRecord(ra, a, true, false));
    EXPECT_EQ(kRecordNone, TableState(b).currentRecord);
    EXPECT_TRUE(p.abortFlag);
    EXPECT_EQ(-9991, p.lastLoadError);
    // Both belong to the process and were raised on purpose, so they are taken back before the
    // test ends.
    p.abortFlag = false;
    p.lastLoadError = 0;
}

TEST_F(RelationsTest, ASortFollowsRelationsOnlyIntoItsCriteriasTables)
{
    int16_t a = AddTable({ { kFieldLongValue, 0, -1, kIndexed },
                           { kFieldLongValue, 0, -1, kFieldFlagAutoOne },
                           { kFieldLongValue, 0, -1, kFieldFlagAutoOne } });
    int16_t b = Table(kIndexed, 0);
    int16_t c = Table(kIndexed, 0);
    int16_t d = Table(0, 0); // reached by no relation of a
    Relate(a, 2, b, 1);
    Relate(a, 3, c, 1);
    AddPair(b, 20, 2);
    AddPair(b, 10, 1);
    AddPair(c, 30, 0);
    AddPair(d, 7, 0);
    // Creates a record with all three fields set, which AddPair cannot do. The number is read
    // between saving and unloading, while the record is still the current one.
    auto add = [&](int32_t id, int32_t toB, int32_t toC) {
        EXPECT_TRUE(LoadRecordImage(kRecordNew, a, false, false, nullptr));
        for (auto [field, value] : { std::pair { 1, id }, { 2, toB }, { 3, toC } })
            EXPECT_TRUE(SetRecordFieldBytes(TableState(a).image, int16_t(field), &value, 4));
        TableState(a).modified = 1;
        EXPECT_EQ(0, SaveRecord(a, nullptr, false));
        int32_t n = TableState(a).currentRecord;
        UnloadRecord(a);
        return n;
    };
    // The first record leads to b's 20, whose second field is 2, and the second to b's 10, with 1.
    // Sorting by that field ascending therefore puts the second record in front.
    int32_t first = add(1, 20, 30), second = add(2, 10, 30);

    struct Case {
        const char* what;
        std::vector<SortCriterion> criteria;
        std::vector<int32_t> order;
        bool cLoaded;
    };
    // A criterion reads: 1 for ascending, 1 for a field or 0 for a formula, the field or formula
    // number, and the table.
    const std::vector<Case> cases = {
        { "by b's field: c stays shut", { { 1, 1, 2, b } }, { second, first }, false },
        { "b's field descending", { { 0, 1, 2, b } }, { first, second }, false },
        { "a table no relation reaches: every relation followed", { { 1, 1, 2, b }, { 1, 1, 1, d } },
          { second, first }, true },
        { "a formula: every relation followed", { { 1, 1, 2, b }, { 1, 0, 1, 0 } }, { second, first }, true },
    };
    Handle formula = TbHandleNew(4);
    TableSortFormulas(a) = { formula };
    // The formula gives 0 for every record, so it settles no order and the result still comes from
    // b's field. What it changes is which relations are followed.
    gEngineLanguage.EvaluateFormula = [](Handle, int16_t, FormulaResult& out) {
        out.kind = FormulaResult::kInteger;
        out.integer = 0;
        return true;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        UnloadRecord(b);
        UnloadRecord(c);
        SelectAllRecords(a);
        TableSortCriteria(a) = k.criteria;
        // Read after the unloads, so a difference afterwards means that the sort itself touched c.
        int32_t before = TableState(c).stateCounter;
        EXPECT_TRUE(SortSelection(a, false));
        EXPECT_EQ(k.order, SelectionRecords(a));
        EXPECT_EQ(k.cLoaded, TableState(c).stateCounter != before);
        for (uint8_t bits : CurrentEngineProcess().visitedTables)
            EXPECT_EQ(0, bits) << "the process's set is given back";
    }
    // After the sort a record loads its relations again.
    UnloadRecord(c);
    int32_t before = TableState(c).stateCounter;
    ASSERT_TRUE(GotoRecord(first, a, true, false));
    EXPECT_EQ(before + 1, TableState(c).stateCounter);
    TbHandleDispose(formula);
}

} // namespace
