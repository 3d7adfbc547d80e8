// The query editor in the started program: the query road opens the shipped internal
// dialog "Search Form"; the user chooses a field, a comparison and a value, adds a line
// and accepts; the query runs on the table and its lines stay as the table's last query,
// which the next opening shows.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "forms/entry/DialogArrays.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/DialogLists.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/saisierec.h"
#include "forms/listbox/VFormGrid.h"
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
            // The kind of field list changed first (it stays for the next opening).
            // Line 1: F >= 20, then a new line; line 2: and F < 40; the table queried.
            DialogScript().Push(DialogScriptStep::Form("Search Form", { { "tListKind", "2" } }, "tListKind"));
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
            for (const char* column :
                 { "slogic", "sfields", "scomp", "sval", "xLines", "tFieldNames", "lfields", "tListKind", "tListKinds" })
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
                                                     { "lfields", "1" },
                                                     { "tListKind", "2" },
                                                     { "tListKinds", "This table\rWith related tables\rAll tables" } };
    EXPECT_EQ(shownAtSecondOpening, shown);
    EXPECT_EQ(again, found);
}

// One value entry at a time: a boolean field's line shows the check box and hides the
// text, any other field the text alone.
TEST_F(QueryEditorProgramTest, TheValueEntryShownFollowsTheFieldOfTheLine)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "B", kFieldBooleanValue, 0, 0 } });
    struct Case {
        const char* field;
        const char* text;
        const char* check;
    };
    const Case cases[] = { { "[T]B", "0", "1" }, { "[T]F", "1", "0" } };
    std::vector<std::string> shown;
    Run(
        [&] {
            for (const Case& c : cases) {
                DialogScript().Reset();
                DialogScript().Push(DialogScriptStep::Form("Search Form", { { "lfields", c.field } }, "lfields"));
                DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                TableQueryLines(1) = CallerQueryLines {};
                RunQuery(1, false, TableQueryLines(1), false, 0);
                const DialogVariables& v = DialogScript().LastFormVariables();
                shown.push_back(v.count("rechval.visible") && v.count("xboolrechval1.visible")
                                    ? v.at("rechval.visible") + v.at("xboolrechval1.visible")
                                    : std::string("none"));
            }
            DialogScript().Reset();
            RequestCacheFlush(false);
        },
        ProgramLayers());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(shown[i], std::string(cases[i].text) + cases[i].check) << cases[i].field;
}

// A process that serves its forms to a browser gets the six-row editor "Search On Web":
// its popups list the fields (with their numbers), the comparisons and the connectors
// after an empty element; rows without a field or a comparison are dropped and the rest
// run as the query's lines.
TEST_F(QueryEditorProgramTest, AWebProcessQueriesThroughTheSixRowsOfSearchOnWeb)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed } });
    bool shipped = false;
    QueryRoadResult result = QueryRoadResult::NoDialog, cancelled = QueryRoadResult::NoDialog;
    std::vector<int32_t> found;
    std::map<std::string, std::string> shown;
    std::string asked;
    int16_t count = 0;
    Run(
        [&] {
            shipped = TbResourceGetByName(MakeOSType('F', 'O', '7', 'Q'), PString("Search On Web").s) != nullptr;
            for (int32_t f : { 10, 20, 30, 40 }) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &f, 4));
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            CurrentEntryProcess().webServed = 1;
            DialogScript().Reset();
            // Row 1: F >= 20; row 2 has no comparison, row 3 no field; row 4: and F < 40.
            DialogScript().Push(DialogScriptStep::Form("Search On Web",
                                                       { { "field1", "2" }, { "comp1", "5" }, { "val1", "20" },
                                                         { "field2", "2" }, { "comp2", "1" }, { "val2", "30" },
                                                         { "field3", "1" }, { "comp3", "2" }, { "val3", "30" },
                                                         { "field4", "2" }, { "comp4", "6" }, { "val4", "40" },
                                                         { "logic4", "2" } },
                                                       "bOK"));
            result = RunQuery(1, false, TableQueryLines(1), false, 0);
            asked = DialogScript().LastFormName();
            for (const char* name : { "fieldx", "field1", "field6", "comp3", "logic2", "val5" })
                shown[name] = DialogScript().LastFormVariables().at(name);
            found = SelectionRecords(1);
            count = TableQueryLines(1).count;
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            cancelled = RunQuery(1, false, TableQueryLines(1), false, 0);
            CurrentEntryProcess().webServed = 0;
            DialogScript().Reset();
            RequestCacheFlush(false);
        },
        ProgramLayers());
    EXPECT_TRUE(shipped) << "the form is in the program's resources";
    EXPECT_EQ(asked, "Search On Web");
    EXPECT_EQ(result, QueryRoadResult::Ran);
    EXPECT_EQ(count, -2) << "two rows became lines";
    EXPECT_EQ(found, (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(cancelled, QueryRoadResult::NotRun);
    const std::map<std::string, std::string> rows { { "fieldx", "0\r1" }, { "field1", "\rF" }, { "field6", "\rF" },
        { "comp3", "\ris equal to\ris not equal to\ris greater than\ris greater than or equal to\ris less than"
                   "\ris less than or equal to\rcontains\rdoes not contain" },
        { "logic2", "\rAnd\rOr\rExcept" }, { "val5", "" } };
    EXPECT_EQ(shown, rows);
}

// The shipped editor's list of lines takes its rows and its chosen row from texts: the
// rows of each column between returns, as many as the longest column, and the chosen
// row selected; what is chosen comes back as a row number.
TEST_F(QueryEditorProgramTest, AListOfTheDialogTakesItsRowsAndChosenRowFromTexts)
{
    MakeStructure();
    struct Case {
        const char* slogic;
        const char* sfields;
        const char* chosen;
        int64_t rows;
        int64_t current;
        const char* back;
    };
    const Case cases[] = {
        { "\rAnd", "[T]F\r[T]G", "2", 2, 2, "2" },
        { "", "", "1", 1, 1, "1" },        // one empty line, chosen
        { "", "", "0", 0, 0, "0" },        // no line
        { "a\rb\rc", "x", "5", 3, 0, "0" }, // a row beyond the rows chooses none
        { "a", "b", "junk", 1, 0, "0" },
        { "a\r\rc", "", "3", 3, 3, "3" },
    };
    std::vector<std::string> outcomes;
    Run(
        [&] {
            RunFormDialogsOnHeadlessScreen(true);
            for (const Case& c : cases) {
                DialogVariables v { { "slogic", c.slogic }, { "sfields", c.sfields }, { "xLines", c.chosen } };
                DialogHandle dialog = NewDialogContext(true);
                if (!OpenDialog("Search Form", nullptr, 2, 0, false, dialog, false)) {
                    outcomes.push_back("not opened");
                    DisposeDialogHandle(dialog);
                    continue;
                }
                FillDialogLists(dialog, v);
                VFormGrid* lines = nullptr;
                for (VFormObject* o : dialog->context->Objects())
                    if (auto* g = dynamic_cast<VFormGrid*>(o)) {
                        uint8_t name[32] = {};
                        uint8_t scope = 0;
                        if (g->VariableName(name, &scope) && std::string(reinterpret_cast<char*>(name + 1), name[0]) == "xLines")
                            lines = g;
                    }
                std::string out = "no list";
                if (lines) {
                    uint8_t second[256] = {};
                    LanguageValueRecord fields;
                    if (GetDialogVariable(dialog, "sfields", fields) && fields.ArrayCount() >= 2)
                        GetArrayElementText(fields, 2, second, 255);
                    ReadDialogLists(dialog, v);
                    DialogScope scope(dialog); // the list reads the dialog's own arrays
                    out = std::to_string(lines->GetRowCount()) + " " + std::to_string(lines->GetView()->GetCurrentRow()) +
                          " " + v["xLines"] + " " + std::string(reinterpret_cast<char*>(second + 1), second[0]);
                }
                outcomes.push_back(out);
                CloseDialog(dialog, false);
            }
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    ASSERT_EQ(outcomes.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const std::string second = k == 0 ? "[T]G" : "";
        EXPECT_EQ(outcomes[k], std::to_string(c.rows) + " " + std::to_string(c.current) + " " + c.back + " " + second)
            << c.slogic << " / " << c.sfields << " / " << c.chosen;
    }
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
