// A form-driven dialog of the program the way it runs for a person at the screen: in
// the started program a subclass opens the shipped "Order By" form on the headless
// screen, fills its list with the tables and then with the fields of one, chooses a
// row and reads the choice and the array's size back through the dialog's members;
// the form's timer and a click on its button reach the dialog's numbered hooks.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "forms/entry/DialogRun.h"
#include "framework/windows/VDial7Q.h"
#include "storage/PseudoResources.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

// Runs one modal dialog in a child process and checks from the parent what its hooks recorded.
// DoModal drives the run: OnOpen fills and reads the list and sets the timer, the first OnEvent27
// stops the timer and clicks the button, and the click is expected to reach OnClickEvent and
// OnAccepted. The hooks store what they see in the dialog's own fields, which the child reports
// once DoModal has returned. This pointer lends the hooks the mouse owned by the child's lambda,
// so it is set before the dialog opens and cleared before the mouse goes out of scope.
formtest::ScriptedMouse* gMouse = nullptr;

class FieldChooser : public VDial7Q {
public:
    FieldChooser() : VDial7Q(nullptr, "Order By") { }
    void OnOpen() override
    {
        FillArrayWithTables("tFields");
        tables = GetTextArray("tFields");
        tableCount = GetArraySize("tFields");
        // Fills the same array again, so the tables' texts and size had to be copied before this
        // call. Table 2 is the U that MakeTwoTables adds.
        FillArrayWithFields("tFields", 2);
        fields = GetTextArray("tFields");
        fieldCount = GetArraySize("tFields");
        // Rows count from 1: with the fields A and N, row 2 is N, the same 2 that FindArrayText
        // must give for "N".
        SetListSelection("xFields", 2);
        chosen = GetListSelection("xFields");
        found = FindArrayText("tFields", "N");
        openInEngine = FormIsOpen();
        SetTimer(2);
        if (gMouse)
            gMouse->AdvanceTicks(5);
    }
    // Counts each call but acts on the first alone, so a late timer event can't click the button
    // twice.
    void OnEvent27(int16_t page) override
    {
        ++timers;
        timerPage = page;
        if (timers > 1)
            return;
        SetTimer(0);
        // The user clicks the button once the timer has run.
        const TbRect r = GetObjectRect("bOK");
        TbWindow* w = TbWindowFromId(GetWindow());
        // The object's rectangle is relative to the window, so the window's corner is added to its
        // middle: a button from 10 to 70 in a window at 100 is clicked at 140.
        if (gMouse && w)
            gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2), int16_t(w->bounds.top + (r.top + r.bottom) / 2));
    }
    void OnClickEvent(const std::string& object, int16_t, const TbRect&, int32_t) override { clicks += object + " "; }
    void OnCommand3() override { commands += "3 "; }
    void OnMenuItem(int16_t menu, int16_t item) override
    {
        commands += std::to_string(menu) + "/" + std::to_string(item) + " ";
    }
    void OnAccepted() override { accepted = true; }

    std::vector<std::string> tables, fields;
    int32_t tableCount = 0, fieldCount = 0, chosen = 0, found = 0, timers = 0;
    int16_t timerPage = 0;
    bool openInEngine = false, accepted = false;
    std::string clicks, commands;
};

class VDial7QProgramTest : public DatabaseRunFixture {
protected:
    void MakeTwoTables()
    {
        MakeStructure();
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t table = 0, field = 0;
        // Pascal strings: the first byte is the length, the characters follow without a closing
        // zero.
        const uint8_t u[] = { 1, 'U' }, a[] = { 1, 'A' }, n[] = { 1, 'N' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, a, kFieldAlpha, 20, 0, &field));
        ASSERT_EQ(0, CreateField(ref, table, 0, n, kFieldLongValue, 0, 0, &field));
        // The file is closed and the manager disposed of here, before the child process opens the
        // same structure.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// Puts a comma after each item, the last one too: A and N give "A,N,", and an empty list gives "".
std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += item + ",";
    return out;
}

TEST_F(VDial7QProgramTest, TheDialogsListsChoiceTimerAndClickGoThroughItsMembersAndHooks)
{
    MakeTwoTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            FieldChooser dialog;
            const int32_t result = dialog.DoModal(0, 1);
            testsupport::ChildReport("result", result);
            testsupport::ChildReport("open", dialog.openInEngine);
            testsupport::ChildReport("tables", Joined(dialog.tables));
            testsupport::ChildReport("table count", dialog.tableCount);
            testsupport::ChildReport("fields", Joined(dialog.fields));
            testsupport::ChildReport("field count", dialog.fieldCount);
            testsupport::ChildReport("chosen", dialog.chosen);
            testsupport::ChildReport("found", dialog.found);
            testsupport::ChildReport("timers", dialog.timers);
            testsupport::ChildReport("timer page", int64_t(dialog.timerPage));
            testsupport::ChildReport("clicks", dialog.clicks);
            testsupport::ChildReport("accepted", dialog.accepted);
            // The dialog's menu commands and any other menu reach their hooks.
            dialog.DispatchFormEvent(18, "", int32_t(VDial7Q::kDialogCommandMenu) << 16 | 3);
            // The menu is packed in the high 16 bits and the item in the low ones, so this value
            // must arrive as "1701/4".
            dialog.DispatchFormEvent(18, "", 1701 << 16 | 4);
            // Neither menu nor item: the expected text ends after "1701/4 ", so this event must
            // reach neither hook.
            dialog.DispatchFormEvent(18, "", 0);
            testsupport::ChildReport("commands", dialog.commands);
            gMouse = nullptr;
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("open")) << "the form runs open in its dialog context";
    EXPECT_EQ(out.Text("tables"), "T,U,");
    EXPECT_EQ(out.Int("table count"), 2);
    EXPECT_EQ(out.Text("fields"), "A,N,");
    EXPECT_EQ(out.Int("field count"), 2);
    EXPECT_EQ(out.Int("chosen"), 2);
    EXPECT_EQ(out.Int("found"), 2);
    EXPECT_GE(out.Int("timers"), 1) << "the form's timer reached OnEvent27";
    EXPECT_EQ(out.Int("timer page"), 1);
    EXPECT_NE(out.Text("clicks").find("bOK"), std::string::npos) << out.Text("clicks");
    EXPECT_EQ(out.Int("result"), 1);
    EXPECT_TRUE(out.Bool("accepted"));
    EXPECT_EQ(out.Text("commands"), "3 1701/4 ");
}

} // namespace
