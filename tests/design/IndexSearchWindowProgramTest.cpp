// The index search window in the started program, on the headless screen with the
// user's keys and clicks injected: two filled boxes give the records matching both, no
// box filled accepts with OK 1 and leaves the selection, Cancel gives OK 0, and a table
// without an indexed field is told and opens nothing.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/IndexSearchWindow.h"
#include "host/DialogProvider.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Writes a comma after each number, so records 0 and 1 give "0,1," and an empty selection gives an
// empty string.
std::string Records(const std::vector<int32_t>& records)
{
    std::string out;
    for (int32_t n : records)
        out += std::to_string(n) + ",";
    return out;
}

class IndexSearchWindowProgramTest : public DatabaseRunFixture {};

// H has no index and so gets no box: the window shows two, for F and G. Each case reports under
// its own name, and the parent checks the reports after the process has ended.
TEST_F(IndexSearchWindowProgramTest, FilledBoxesFindTheRecordsMatchingThemAll)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed }, { "G", kFieldLongValue, 0, kFieldFlagIndexed },
                    { "H", kFieldLongValue, 0, 0 } });
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // The order fixes the record numbers, which start at 0: record 0 is F 1 G 1, record 1
            // is F 1 G 2, record 2 is F 2 G 2 and record 3 is F 2 G 1.
            for (const auto& [f, g] : std::vector<std::pair<int32_t, int32_t>> { { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 1 } }) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &f, 4));
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 2, &g, 4));
                // Marked by hand, since the values were written straight into the record's image.
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            // Where the window's Cancel button lies: the window is centred on the desk.
            const TbRect desk = TbDesktopRect();
            // The window is 490 wide and 310 high with the 20 above its content. On a desk of 1024
            // by 768 at 0, 0 this gives left (1024 - 490) / 2 = 267 and top (768 - 310) / 2 + 20 =
            // 249, so the click on Cancel falls at 627, 514. A change to the window's size or to
            // the button's place has to be followed here.
            const int16_t left = int16_t(desk.left + (desk.right - desk.left - 490) / 2);
            const int16_t top = int16_t(desk.top + (desk.bottom - desk.top - 310) / 2 + 20);
            struct Case {
                const char* name;
                std::vector<uint8_t> keys; // 0: a click on Cancel
            };
            // 9 is Tab, which moves to the next box, and 3 accepts the window. "both" thus types 1
            // for F and 2 for G.
            const Case cases[] = {
                { "both", { '1', 9, '2', 3 } },
                { "none", { 3 } },
                // Tab twice comes back to the first box, its text selected: typing replaces it.
                { "wrapped", { '2', 9, 9, '1', 3 } },
                { "nothing", { '9', 3 } },
                { "cancel", { '1', 0 } },
            };
            for (const Case& c : cases) {
                // Each case starts from all four records, so the result of the case before cannot
                // pass for its own.
                SelectAllRecords(1);
                const std::vector<int32_t> before = SelectionRecords(1);
                // The whole input is queued before the window opens, because RunIndexSearchWindow
                // returns only when the window is done.
                for (uint8_t key : c.keys) {
                    if (key == 0)
                        mouse.Click(int16_t(left + 490 - 130), int16_t(top + 290 - 25));
                    else
                        mouse.Key(key);
                }
                // The count runs on over all cases, so only its growth during this call shows that
                // the user was told something.
                const int32_t echoes = DialogEchoCount();
                const bool accepted = RunIndexSearchWindow(1);
                testsupport::ChildReport(std::string(c.name) + " accepted", accepted);
                testsupport::ChildReport(std::string(c.name) + " ok", int64_t(CurrentLanguageProcess().okCode));
                testsupport::ChildReport(std::string(c.name) + " records", Records(SelectionRecords(1)));
                testsupport::ChildReport(std::string(c.name) + " unchanged", SelectionRecords(1) == before);
                testsupport::ChildReport(std::string(c.name) + " told", DialogEchoCount() > echoes);
            }
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("both accepted"));
    EXPECT_EQ(out.Int("both ok"), 1);
    // Records 0 and 1 have F 1, records 1 and 2 have G 2; only record 1 is in both.
    EXPECT_EQ(out.Text("both records"), "1,") << "F 1 and G 2";
    EXPECT_TRUE(out.Bool("none accepted"));
    EXPECT_EQ(out.Int("none ok"), 1);
    EXPECT_TRUE(out.Bool("none unchanged")) << "no box filled leaves the selection";
    EXPECT_EQ(out.Int("wrapped ok"), 1);
    // Had the second typing been added to the first, F would be searched for 21 or 12 and nothing
    // found; records 0 and 1 show that the 1 replaced the 2.
    EXPECT_EQ(out.Text("wrapped records"), "0,1,") << "F 1";
    EXPECT_FALSE(out.Bool("wrapped told"));
    // No record has F 9, so the selection ends empty, unlike "none", where it stays as it was.
    EXPECT_EQ(out.Text("nothing records"), "");
    EXPECT_TRUE(out.Bool("nothing told")) << "no record found is told";
    EXPECT_FALSE(out.Bool("cancel accepted"));
    EXPECT_EQ(out.Int("cancel ok"), 0);
    EXPECT_TRUE(out.Bool("cancel unchanged"));
}

// No key or click is queued, as no window is to open. OK is 0 here just as after Cancel; the
// message is what tells the two apart.
TEST_F(IndexSearchWindowProgramTest, ATableWithoutAnIndexedFieldIsTold)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            const int32_t echoes = DialogEchoCount();
            testsupport::ChildReport("accepted", RunIndexSearchWindow(1));
            testsupport::ChildReport("ok", int64_t(CurrentLanguageProcess().okCode));
            testsupport::ChildReport("told", DialogEchoCount() > echoes);
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    EXPECT_FALSE(out.Bool("accepted"));
    EXPECT_EQ(out.Int("ok"), 0);
    EXPECT_TRUE(out.Bool("told"));
}

} // namespace
