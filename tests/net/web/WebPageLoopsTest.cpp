// Page-tag loops over a table's selection, on the engine's real tables and records:
// each iteration makes the next selected record current and lets it go after.
#include "tests/engine/records/TablesFixture.h"

#include "engine/database/CurrentSelections.h"
#include "language/services/InterpreterServices.h"
#include "net/web/WebPageTags.h"

namespace {

class WebPageLoopsTest : public enginetest::TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        // The scheduler object is shared, so this flag has to be put back to false in TearDown.
        Sched().noYield = true;
        saved = gInterpreterServices;
        // Writes a Pascal string: the length byte first, then the name without a terminating zero.
        // Only table 1 has a name here, so "[People]" can match no other table.
        gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
            const char* name = table == 1 ? "People" : "";
            out[0] = uint8_t(std::strlen(name));
            std::memcpy(out + 1, name, out[0]);
        };
        table = AddTable({ FieldDesc { kFieldLongValue } });
    }
    void TearDown() override
    {
        // The services were saved by value in SetUp, so this puts every hook back, not just
        // TableName.
        gInterpreterServices = saved;
        Sched().noYield = false;
        TablesFixture::TearDown();
    }
    InterpreterServices saved;
    int16_t table = 0;
};

TEST_F(WebPageLoopsTest, EachIterationHoldsTheNextSelectedRecord)
{
    const int32_t a = Add(table, 1), b = Add(table, 2), c = Add(table, 3);
    // In the selection's own order, not the records'.
    SetSelectionRecords(table, { c, a, b });
    LoopState state;
    ASSERT_TRUE(LoopStep(" [People] ", 0, state));
    std::vector<int32_t> seen;
    // Step 0 only prepared the loop; steps 1, 2 and 3 make c, a and b current, and step 4 returns
    // false and ends it. The same state has to be passed to each step.
    for (int32_t n = 1; LoopStep("[People]", n, state); ++n) {
        EXPECT_EQ(state.table, table);
        seen.push_back(TableState(table).currentRecord);
        // Each successful step is paired with this call, which takes the table and flag that the
        // step left in the state and leaves no record current (-1).
        EndLoopIteration(state.table, state.savedFlag);
        EXPECT_EQ(TableState(table).currentRecord, -1) << n;
    }
    EXPECT_EQ(seen, (std::vector<int32_t> { c, a, b }));
    EXPECT_EQ(state.error, 0);

    SetSelectionRecords(table, {});
    EXPECT_FALSE(LoopStep("[People]", 0, state));
    // An empty selection is no error: the loop just has no iterations.
    EXPECT_EQ(state.error, 0);

    // A load group the user is not in: refused.
    SetSelectionRecords(table, { a });
    // The hook below admits group 0 only, so group 5 is refused with error 5.
    SetGroup(table, 2, 5);
    const auto inGroup = gEngineLater.UserInGroup;
    gEngineLater.UserInGroup = [](int16_t group) { return group == 0; };
    {
        LoopState s;
        EXPECT_FALSE(LoopStep("[People]", 0, s));
        EXPECT_EQ(s.error, 5);
    }
    gEngineLater.UserInGroup = inGroup;
    SetGroup(table, 2, 0);

    // An unknown name, an empty one and a blank one all end in error 2.
    const char* noTable[] = { "[Nobody]", "[]", "[ ]" };
    for (const char* p : noTable) {
        LoopState s;
        EXPECT_FALSE(LoopStep(p, 0, s)) << p;
        EXPECT_EQ(s.error, 2) << p;
    }
}

} // namespace
