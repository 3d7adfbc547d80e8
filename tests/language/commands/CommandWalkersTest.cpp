/*
 * Checks the search for the table a subtable belongs to, and the comparison used for sorting. The
 * fixture swaps the global table list for a small tree of field arrays and puts the old list back
 * afterwards. One test looks up arrays inside and outside that tree, another bends the tree into
 * loops and expects the search to end. The sort test compares pairs of values and needs no tables.
 */
#include "language/commands/CommandArguments.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/runtime/LanguageValue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Table 1 plain; table 2 holds subtable S1 (field 2), which holds S2 (field 1).
class SubtableWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built from the innermost array outwards, because a subtable's field descriptor needs the
        // handle of the array it holds.
        s2 = NewFieldArray(0, {{kFieldLongValue}});
        s1 = NewFieldArray(0, {FieldDesc{kFieldSubtable, 20, -1, 0, s2}, {kFieldAlpha}});
        t1 = NewFieldArray(1, {{kFieldLongValue}});
        t2 = NewFieldArray(2, {{kFieldAlpha}, FieldDesc{kFieldSubtable, 20, -1, 0, s1}});
        saved = TableEntries();
        TableEntries() = {TableEntry{t1, nullptr, 0}, TableEntry{t2, nullptr, 0}};
    }
    void TearDown() override
    {
        // The saved list comes back before the arrays are disposed, so the global list does not
        // point at disposed handles.
        TableEntries() = saved;
        DisposeFieldArray(t1);
        DisposeFieldArray(t2);
    }
    Handle t1 = nullptr, t2 = nullptr, s1 = nullptr, s2 = nullptr;
    std::vector<TableEntry> saved;
};

TEST_F(SubtableWalkTest, FindsTheMainTableAndTheDepth)
{
    struct Row {
        const char* what;
        Handle array;
        int16_t table;
        int16_t depth;
    };
    Handle stray = NewFieldArray(0, {{kFieldLongValue}});
    const Row rows[] = {
        {"a table's own array", t2, 2, 0},
        {"a subtable of table 2", s1, 2, 1},
        {"a subtable of that subtable", s2, 2, 2},
        {"an array of no table", stray, 0, 0},
        {"no array", nullptr, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Starting from -7 shows that the depth is written in each row, also where no table is
        // found and 0 is expected.
        int16_t depth = -7;
        EXPECT_EQ(FindMainTableOfSubtable(row.array, &depth), row.table);
        EXPECT_EQ(depth, row.depth);
    }
    int16_t depth = 0;
    EXPECT_TRUE(FindSubtableParent(s1, s2, &depth));
    EXPECT_EQ(depth, 1);
    EXPECT_FALSE(FindSubtableParent(t1, s2, &depth));
    EXPECT_EQ(FindSubtableParentInAllTables(s2, &depth), 2);
    DisposeFieldArray(stray);
}

TEST_F(SubtableWalkTest, ADamagedTreeThatLoopsEnds)
{
    // S2's only field made to lead back to S1 (and S1's second field to S1 itself).
    uint8_t* self = FieldDescriptorAt(s1, 2);
    ASSERT_NE(self, nullptr);
    const uint8_t selfType = self[kFdType];
    uint32_t selfOld;
    std::memcpy(&selfOld, self + kFdSubtable, 4);
    self[kFdType] = kFieldSubtable;
    // A descriptor keeps its subtable as a 32-bit form of the handle, so the loop is made by
    // writing S1's own value into it, byte by byte.
    const uint32_t s1Id = TbHandleTo32(s1);
    std::memcpy(self + kFdSubtable, &s1Id, 4);
    uint8_t* d = FieldDescriptorAt(s2, 1);
    ASSERT_NE(d, nullptr);
    const uint8_t type = d[kFdType];
    uint32_t old;
    std::memcpy(&old, d + kFdSubtable, 4);
    d[kFdType] = kFieldSubtable;
    uint32_t back = TbHandleTo32(s1);
    std::memcpy(d + kFdSubtable, &back, 4);
    Handle stray = NewFieldArray(0, {{kFieldLongValue}});
    int16_t depth = 0;
    // The array looked for is in no table, so no match can end the search early: it has to get
    // through both loops and answer 0.
    EXPECT_EQ(FindSubtableParentInAllTables(stray, &depth), 0);
    d = FieldDescriptorAt(s2, 1);
    // Both descriptors get their old type and subtable back before TearDown disposes the tree,
    // which must not contain loops by then.
    d[kFdType] = type;
    std::memcpy(d + kFdSubtable, &old, 4);
    self = FieldDescriptorAt(s1, 2);
    self[kFdType] = selfType;
    std::memcpy(self + kFdSubtable, &selfOld, 4);
    DisposeFieldArray(stray);
}

// The answer is 0 when the first value is smaller and 1 otherwise, equal values included: 1
// against 2 gives 0, 2 against 2 gives 1. Mixed types are compared too, as with 3.5 against 2.
TEST(CompareForSortTest, ZeroMeansTheFirstGoesBefore)
{
    struct Row {
        LanguageValueRecord a, b;
        int32_t answer;
    };
    const Row rows[] = {
        {MakeLong(1), MakeLong(2), 0},
        {MakeLong(2), MakeLong(2), 1},
        {MakeReal(3.5), MakeLong(2), 1},
        {MakeDate(1, 1, 2020), MakeDate(2, 1, 2020), 0},
        {MakeAlpha(PString("apple")), MakeAlpha(PString("banana")), 0},
        {MakeBoolean(true), MakeLong(1), 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CompareForSort(row.a, row.b), row.answer);
}

}  // namespace
