// The query editor in the started program: the query road opens the shipped internal
// dialog "Search Form"; the user chooses a field, a comparison and a value, adds a line
// and accepts; the query runs on the table and its lines stay as the table's last query,
// which the next opening shows.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "host/DialogProvider.h"
#include "language/runtime/QueryRoad.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

class QueryEditorProgramTest : public DatabaseRunFixture {};

TEST_F(QueryEditorProgramTest, TheStartedProgramsEditorRunsTheQueryTheUserMade)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed } });
    bool shipped = false;
    QueryRoadResult first = QueryRoadResult::NoDialog, second = QueryRoadResult::NoDialog;
    std::vector<int32_t> found, again;
    std::string shownAtSecondOpening;
    int16_t count = 0;
    Run(
        [&] {
            const uint8_t name[] = { 11, 'S', 'e', 'a', 'r', 'c', 'h', ' ', 'F', 'o', 'r', 'm' };
            shipped = TbResourceGetByName(MakeOSType('F', 'O', '7', 'Q'), name) != nullptr;
            for (int32_t f : { 10, 20, 30, 40 }) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &f, 4));
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            DialogScript().Reset();
            // Line 1: F >= 20, then a new line; line 2: and F < 40; the table queried.
            DialogScript().Push(DialogScriptStep::Form(
                "Search Form", { { "lfields", "[T]F" }, { "lcomp", "4" }, { "rechval", "20" } }, "badd"));
            DialogScript().Push(DialogScriptStep::Form(
                "Search Form", { { "lfields", "[T]F" }, { "lcomp", "5" }, { "rechval", "40" } }, "bOK"));
            first = RunQuery(1, false, TableQueryLines(1), false, 0);
            found = SelectionRecords(1);
            count = TableQueryLines(1).count;
            // The next opening starts from those lines; Cancel runs nothing.
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            second = RunQuery(1, false, TableQueryLines(1), false, 0);
            shownAtSecondOpening = DialogScript().LastFormVariables().at("lines");
            again = SelectionRecords(1);
            DialogScript().Reset();
            RequestCacheFlush(false);
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
    EXPECT_TRUE(shipped) << "the form is in the program's resources";
    EXPECT_EQ(first, QueryRoadResult::Ran);
    EXPECT_EQ(found, (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(count, -2) << "kept as the table's last query";
    EXPECT_EQ(second, QueryRoadResult::NotRun);
    EXPECT_EQ(shownAtSecondOpening, " [T]F is greater than or equal to 20\rAnd [T]F is less than 40");
    EXPECT_EQ(again, found);
}

} // namespace
