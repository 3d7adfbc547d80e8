// The query editor in the started program: the query road opens the shipped internal
// dialog "Search Form"; the user chooses a field, a comparison and a value, adds a line
// and accepts; the query runs on the table and its lines stay as the table's last query,
// which the next opening shows.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "host/DialogProvider.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/QueryLines.h"
#include "language/runtime/QueryRoad.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <iterator>
#include <map>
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
    std::map<std::string, std::string> shownAtSecondOpening;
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
            for (const char* column : { "slogic", "sfields", "scomp", "sval", "xLines", "tFieldNames", "lfields" })
                shownAtSecondOpening[column] = DialogScript().LastFormVariables().at(column);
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
    // The list of lines, a row each, line 1 current; the field list with F chosen.
    const std::map<std::string, std::string> shown { { "slogic", "\rAnd" },
                                                     { "sfields", "[T]F\r[T]F" },
                                                     { "scomp", "is greater than or equal to\ris less than" },
                                                     { "sval", "20\r40" },
                                                     { "xLines", "1" },
                                                     { "tFieldNames", "[T]F" },
                                                     { "lfields", "1" } };
    EXPECT_EQ(shownAtSecondOpening, shown);
    EXPECT_EQ(again, found);
}

// In the started program a boolean value shows as the shipped words, and reads back
// from them or from a number.
TEST_F(QueryEditorProgramTest, BooleansShowAndReadAsTheirWords)
{
    MakeStructure();
    struct Case {
        const char* typed;
        int16_t stored;
        const char* shown;
    };
    const Case cases[] = { { "True", 1, "True" }, { "false", 0, "False" }, { "1", 1, "True" },
                           { "0", 0, "False" }, { "7", 1, "True" }, { "", 0, "False" } };
    std::vector<int16_t> stored;
    std::vector<std::string> shown;
    std::string removed, applying, nextPage, previousPage;
    Run(
        [&] {
            for (const Case& c : cases) {
                QueryLine line;
                line.type = kLvBoolean;
                uint8_t text[64] = { uint8_t(std::strlen(c.typed)) };
                std::memcpy(text + 1, c.typed, text[0]);
                TextToQueryValue(text, kLvBoolean, line);
                int16_t v = -1;
                std::memcpy(&v, line.payload, 2);
                stored.push_back(v);
                shown.push_back(QueryValueToText(line));
            }
            auto item = [](int16_t list, int16_t n) {
                Str255 s = {};
                TbStringListGetItem(s, list, n);
                return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
            };
            removed = item(103, 1);
            applying = item(103, 4);
            nextPage = item(139, 4);
            previousPage = item(139, 5);
        },
        ProgramLayers());
    ASSERT_EQ(stored.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(stored[k], cases[k].stored) << cases[k].typed;
        EXPECT_EQ(shown[k], cases[k].shown) << cases[k].typed;
    }
    EXPECT_FALSE(removed.empty());
    EXPECT_FALSE(applying.empty());
    EXPECT_FALSE(nextPage.empty());
    EXPECT_FALSE(previousPage.empty());
}

} // namespace
