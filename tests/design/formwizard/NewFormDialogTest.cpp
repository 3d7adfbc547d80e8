// The new-form dialogs, the new-form flow and the wizard dialog, driven round by round
// through their forms' variables as the dialog provider hands them back.
#include "tests/design/formwizard/WizardFixture.h"

#include "design/explorer/ExplorerGroups.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/formobjects/FieldObject.h"
#include "design/formwizard/DefaultForms.h"
#include "design/formwizard/NewFormDialog.h"
#include "design/formwizard/WizardDialog.h"
#include "engine/database/StructureCreation.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogArrays.h"
#include "host/DialogProvider.h"
#include "host/Printing.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/resources/StructureFile.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"
#include "toolbox/PrintRecord.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace wizardtest;

// Table numbers count from 1 and the lists from 0, so table 3 reads element 2. The checked at()
// throws for table 0, which wraps to a huge index, instead of reading past the vector.
Handle ListOf(int16_t table) { return TheDatabaseContext().formLists.at(size_t(table - 1)); }

// Queues the answer to one round of a form: the variables the user changes and the control that
// ends the round. Answers are used up in the order they are queued, so a test's calls read as the
// sequence of user actions, and a form that opens on top of another takes the next answer in the
// queue.
void Say(const std::string& form, DialogVariables values, const std::string& button)
{
    // The values were taken by copy, so they can be moved into the step and callers can pass a
    // braced list.
    DialogScript().Push(DialogScriptStep::Form(form, std::move(values), button));
}

// What round n (from 0) of the forms shown held in a variable.
std::string Shown(size_t round, const std::string& name)
{
    // One entry is recorded for each form shown, whichever form it is, so an alert or the wizard
    // opened from the dialog counts as a round too. A round holds what the form showed before its
    // own answer was applied: the effect of answer n is read in round n + 1.
    const auto& rounds = DialogScript().FormRounds();
    // A wrong round number or variable name comes back as a readable text, so a failed expectation
    // in the parent says which of the two it was and the child does not stop on a bad index.
    if (round >= rounds.size())
        return "(no round)";
    auto it = rounds[round].find(name);
    return it == rounds[round].end() ? "(none)" : it->second;
}

// Table 1 "T" of the fixture, and table 2 "U" with one alpha field.
class NewFormDialogTest : public WizardFixture {
protected:
    // Writes the second table into the structure file in the test's own process. The children
    // started later open the finished file, so the file has to be closed and the resource manager
    // disposed of before the test body runs.
    void SetUp() override
    {
        // The base fixture comes first, since the home folder, the structure file and table 1 used
        // below come from it.
        WizardFixture::SetUp();
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t table = 0, field = 0;
        // Names are Pascal strings with the length byte first, so { 1, 'U' } is the one-letter
        // name "U".
        const uint8_t u[] = { 1, 'U' }, a[] = { 1, 'A' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        // The number CreateTable stored in the variable goes straight into CreateField, so the
        // field lands in the new table whatever number it got.
        ASSERT_EQ(0, CreateField(ref, table, 0, a, kFieldAlpha, 20, 0, &field));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // Table 3 "V" of two alpha fields, "A" related to the "Name" of "T".
    void AddRelatedTable()
    {
        // Opens and closes the structure in the same way as SetUp. A test calls this before its
        // first RunInNewProcess, because a child reads the tables from the file.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t table = 0, a = 0, b = 0;
        const uint8_t name[] = { 1, 'V' }, fa[] = { 1, 'A' }, fb[] = { 1, 'B' };
        ASSERT_EQ(0, CreateTable(ref, name, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, fa, kFieldAlpha, 80, 0, &a));
        ASSERT_EQ(0, CreateField(ref, table, 0, fb, kFieldAlpha, 20, 0, &b));
        // The relation runs from field "A" of the new table to field 1 of table 1. Both the
        // related rows of list kind 2 and the subform page depend on it.
        ASSERT_EQ(0, CreateRelation(ref, table, a, 1, 1));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// Runs the dialog twice in one child, first leaving the proposed name alone and then typing one,
// to tell a proposal, which follows the table, from a typed name, which stays.
TEST_F(NewFormDialogTest, TheProposedNameIsTheFirstFreeOneAndATypedNameOutlivesATableChange)
{
    // The lambda runs in a process of its own, so settings, managers and form lists start fresh
    // and nothing leaks into another test. Its results come back only as named reports, which the
    // parent reads by the same names and compares.
    testsupport::ChildOutcome out = RunInNewProcess([] {
        const int16_t fields[] = { 1 };
        // The call returns the number of the new form within its table, so these two give 1 and 2.
        // With "Form1" and "Form2" taken, the first free name is "Form3".
        ASSERT_EQ(1, CreateAndSaveForm(1, 1, nullptr, fields, 1, 863, "Form1", false));
        ASSERT_EQ(2, CreateAndSaveForm(1, 1, nullptr, fields, 1, 863, "Form2", false));
        testsupport::ChildReport("free", FirstFreeFormName(1));

        // Untyped: a change of table proposes the other table's first free name.
        for (bool typed : { false, true }) {
            // Clears the rounds recorded in the previous pass, so that round 0 is again the first
            // form of this dialog.
            DialogScript().Reset();
            if (typed)
                Say("NewLayout", { { "vName", "  Mine  " } }, "vName");
            // Choosing table 2 is the change under test. When a name was typed this is the second
            // answer, not the first, which is why its effect is read in round 2 and otherwise in
            // round 1.
            Say("NewLayout", { { "vFileName", "2" } }, "vFileName");
            // Cancelling ends Run with 0. The dialog's table is still 2 afterwards, so the choice
            // of table is kept in the dialog object even when no form is made.
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            LayoutEditor editor;
            AFieldGroupArray groups;
            std::vector<FieldsListLine> fieldsList = FillFieldsList(1, 1);
            std::vector<GroupsListLine> chosen;
            ADialNewForm dialog(1, &fieldsList, &chosen, 1, &groups, &editor);
            testsupport::ChildReport(typed ? "typedResult" : "result", int64_t(dialog.Run()));
            testsupport::ChildReport(typed ? "typedFirst" : "first", Shown(0, "vName"));
            testsupport::ChildReport(typed ? "typedAfter" : "after", Shown(typed ? 2 : 1, "vName"));
            testsupport::ChildReport(typed ? "typedTable" : "table", int64_t(dialog.Table()));
        }
    });
    EXPECT_EQ("Form3", out.Text("free"));
    EXPECT_EQ(0, out.Int("result")) << "cancelled";
    EXPECT_EQ("Form3", out.Text("first"));
    EXPECT_EQ("Form1", out.Text("after")) << "table U has no form yet";
    EXPECT_EQ(2, out.Int("table"));
    EXPECT_EQ("Mine", out.Text("typedAfter")) << "trimmed, and kept over the table change";
    EXPECT_EQ(2, out.Int("typedTable"));
}

// A picture variable of a round: "w x h, n dark" (its frame and the pixels drawn darker
// than light grey), "none" without a picture.
std::string PictureShown(size_t round, const std::string& name)
{
    // Decodes the picture text of a round, draws it into a memory canvas and reduces it to a short
    // text. The dark pixels are counted only to tell "drawn" from "blank"; the count itself is not
    // returned, so the expectations do not depend on exact rendering.
    std::vector<uint8_t> bytes;
    // Ten bytes are the least that can be read here: two bytes ahead of the frame and four 16-bit
    // numbers for the frame itself. Anything shorter counts as no picture.
    if (!FormPictureBytes(Shown(round, name + ".picture"), bytes) || bytes.size() < 10)
        return "none";
    int16_t frame[4];
    std::memcpy(frame, bytes.data() + 2, 8);
    // The frame is stored top, left, bottom, right, so the width is element 3 less element 1 and
    // the height element 2 less element 0. A frame of 0, 0, 348, 184 gives "184 x 348".
    const int32_t w = frame[3] - frame[1], h = frame[2] - frame[0];
    VPicture picture(bytes.data(), int32_t(bytes.size()), 1);
    picture.SetPosition(0, 0);
    picture.SetSize(w, h);
    picture.displayMode = 5;
    // An empty frame still gets a canvas of one pixel. The loops below then run zero times and the
    // result reads "blank".
    VOffscreenPainter canvas(std::max(1, w), std::max(1, h), 32);
    canvas.DrawPicture(picture, 1.0);
    int32_t dark = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = canvas.GetPixel(x, y);
            // The three colour bytes are added and compared with 480, so their order in the pixel
            // does not matter. A mid grey of 128 sums to 384 and counts as dark; a light grey of
            // 192 sums to 576 and does not.
            dark += (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) < 3 * 160 ? 1 : 0;
        }
    return std::to_string(w) + " x " + std::to_string(h) + ", " + (dark > 0 ? "drawn" : "blank");
}

// The same script runs in two processes with the opposite starting value of the preview setting,
// so "bPlus" is seen turning the preview on in one and off in the other.
TEST_F(NewFormDialogTest, ThePreviewShowsThePictureOfTheFormToBeMadeAndTheWizardItsStylesAndButtons)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        DialogScript().Reset();
        // The setting lives outside the dialog and is read by it, so it is given a definite value
        // before the dialog is built.
        NewFormDialogSettings().preview = false;
        // No group row is selected when the button is pressed, so the fields are added as loose
        // rows.
        Say("NewLayout", { { "tGroups", "0" } }, "bAll");
        Say("NewLayout", {}, "bPlus");
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        LayoutEditor editor;
        AFieldGroupArray groups;
        std::vector<FieldsListLine> fieldsList = FillFieldsList(1, 1);
        std::vector<GroupsListLine> chosen;
        ADialNewForm dialog(1, &fieldsList, &chosen, 1, &groups, &editor);
        dialog.Run();
        // Round 1 is the form after "bAll" and before "bPlus" takes effect, round 2 the form after
        // it. Both have the same fields chosen, so the preview setting is the one difference
        // between them.
        testsupport::ChildReport("off", PictureShown(1, "vPreview"));
        testsupport::ChildReport("on", PictureShown(2, "vPreview"));
    });
    EXPECT_EQ(out.Text("off"), "none") << "no picture while the preview is off";
    EXPECT_EQ(out.Text("on"), "184 x 348, drawn") << "the fields' form drawn into the preview";

    // With the preview on, the fields a button adds show at once, and turning it off
    // takes the picture away.
    testsupport::ChildOutcome on = RunInNewProcess([] {
        // Starts with the preview on, so the fields added in the first round must redraw the
        // picture without the preview button being touched.
        DialogScript().Reset();
        NewFormDialogSettings().preview = true;
        Say("NewLayout", { { "tGroups", "0" } }, "bAll");
        Say("NewLayout", {}, "bPlus");
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        LayoutEditor editor;
        AFieldGroupArray groups;
        std::vector<FieldsListLine> fieldsList = FillFieldsList(1, 1);
        std::vector<GroupsListLine> chosen;
        ADialNewForm dialog(1, &fieldsList, &chosen, 1, &groups, &editor);
        dialog.Run();
        testsupport::ChildReport("added", PictureShown(1, "vPreview"));
        // Compares the raw picture texts, because two pictures of equal size would read alike
        // through PictureShown. The "added" report shows that round 1 does hold a drawn picture,
        // so the difference cannot come from the picture going away.
        testsupport::ChildReport("changed", Shown(0, "vPreview.picture") != Shown(1, "vPreview.picture"));
        testsupport::ChildReport("rows", Shown(2, "aGroups"));
        testsupport::ChildReport("turned off", PictureShown(2, "vPreview"));
    });
    EXPECT_EQ(on.Text("added"), "184 x 348, drawn") << "the preview follows the fields a button adds";
    EXPECT_TRUE(on.Bool("changed")) << "the picture after the button is not the one before it";
    EXPECT_NE(on.Text("rows"), "") << "an unrelated round keeps the chosen fields' rows";
    EXPECT_EQ(on.Text("turned off"), "none");
}

// The groups list: where a field goes, and what a drag inside the list moves.
TEST_F(NewFormDialogTest, FieldsGoWhereTheyAreDroppedAndGroupsStayAtTheTop)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Builds the starting list afresh for each part of the test, since the calls under test
        // change the list they are given.
        auto make = [] {
            // Rows: 1 Name, 2 group "G" (3 Count, 4 Born), 5 Active.
            std::vector<GroupsListLine> g;
            // The first argument is the row dropped on, counted from 1, with 0 meaning the end of
            // the list. Then come the list, the form's table, the field's own table and the field
            // number.
            AddFieldToGroups(0, &g, 1, 1, 1);
            GroupsListLine group;
            group.group = true;
            group.text = "G";
            g.push_back(group);
            // Born is added before Count on purpose. A field dropped on a group's row goes
            // directly below that row, so Count, dropped second, ends up above Born.
            AddFieldToGroups(2, &g, 1, 1, 5);
            AddFieldToGroups(2, &g, 1, 1, 4);
            AddFieldToGroups(0, &g, 1, 1, 6);
            return g;
        };
        // Joins the rows the list would display into one text. A field inside a group shows two
        // leading spaces, so the text reveals both order and membership.
        auto rows = [](const std::vector<GroupsListLine>& g) {
            std::string out;
            for (const std::string& r : GroupsListRows(g))
                out += r + "|";
            return out;
        };
        std::vector<GroupsListLine> g = make();
        testsupport::ChildReport("made", rows(g));
        // Refused: held already, a subtable's field (table 0), field 0.
        testsupport::ChildReport("again", AddFieldToGroups(0, &g, 1, 1, 4));
        // A refusal is reported as false and must leave the list as it was; the "dropped" text
        // below would show an extra row otherwise.
        testsupport::ChildReport("subtable", AddFieldToGroups(0, &g, 1, 0, 2));
        testsupport::ChildReport("none", AddFieldToGroups(0, &g, 1, 1, 0));
        // On the first line (a field): to the top; on a field in a group: next to it.
        AddFieldToGroups(1, &g, 1, 1, 7);
        // At is now on top, so the rows are At, Name, G, Count, Born, Active and row 5 is Born.
        // Notes goes in after it and joins the same group.
        AddFieldToGroups(5, &g, 1, 1, 2);
        testsupport::ChildReport("dropped", rows(g));
        // Another table's field is named with its table.
        AddFieldToGroups(0, &g, 1, 2, 1);
        // Row 0 appends, so the new field is the last row. Its table differs from the form's table
        // 1, which is what brings in the "[U]" prefix.
        testsupport::ChildReport("related", GroupsListRows(g).back());

        g = make();
        // The arguments are the target row, the list and the row being moved. Row 2 is the group
        // and row 3 its first field; carrying out such a move would put the group inside itself.
        MoveGroupsItem(3, &g, 2); // the group onto a field in itself: nothing
        testsupport::ChildReport("groupIn", rows(g));
        // The moves work on the same list one after the other. Row 5, Active, goes above row 1,
        // which leaves Active, Name, G, Count, Born.
        MoveGroupsItem(1, &g, 5); // Active before Name
        testsupport::ChildReport("moved", rows(g));
        // Row 9 does not exist in a list of five. Row 1, now Active, goes to the end, so the list
        // is back in the order it was made in.
        MoveGroupsItem(9, &g, 1); // past the last row: to the end
        testsupport::ChildReport("toEnd", rows(g));
    });
    EXPECT_EQ("Name|G|  Count|  Born|Active|", out.Text("made")) << "each dropped on the group goes first";
    EXPECT_FALSE(out.Bool("again"));
    EXPECT_FALSE(out.Bool("subtable"));
    EXPECT_FALSE(out.Bool("none"));
    EXPECT_EQ("At|Name|G|  Count|  Born|  Notes|Active|", out.Text("dropped"));
    EXPECT_EQ("[U]A", out.Text("related"));
    EXPECT_EQ("Name|G|  Count|  Born|Active|", out.Text("groupIn"));
    EXPECT_EQ("Active|Name|G|  Count|  Born|", out.Text("moved"));
    EXPECT_EQ("Name|G|  Count|  Born|Active|", out.Text("toEnd"));
}

// The list kind decides which fields "bAll" can add and the form type decides whether the result
// may be used at once, so one script changes both and reads the rounds in between.
TEST_F(NewFormDialogTest, TheButtonsFillTheGroupsListAndTheKindsRuleTheUseButton)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        DialogScript().Reset();
        // List kind 3 offers the fields of both tables, so "bAll" also brings in the field of
        // table 2.
        Say("NewLayout", { { "tListKind", "3" } }, "tListKind");
        Say("NewLayout", {}, "bAll");
        // Pressed a second time with the whole list already chosen; the adder refuses a field that
        // is held, so the second press changes nothing.
        Say("NewLayout", {}, "bAll");
        Say("NewLayout", { { "tTypes", "3" } }, "tTypes");
        Say("NewLayout", { { "tTypes", "1" } }, "tTypes");
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        LayoutEditor editor;
        AFieldGroupArray groups;
        std::vector<FieldsListLine> fields = FillFieldsList(1, 1);
        std::vector<GroupsListLine> chosen;
        ADialNewForm dialog(1, &fields, &chosen, 1, &groups, &editor);
        dialog.Run();
        // Every field of both tables once, though "bAll" was pressed twice.
        testsupport::ChildReport("chosen", Shown(3, "aGroups"));
        // Round 4 follows the choice of type 3 and round 5 the return to type 1, so the button is
        // seen going off and coming back on.
        testsupport::ChildReport("useOnPrint", Shown(4, "bCreateUse.enabled"));
        testsupport::ChildReport("useOnPage", Shown(5, "bCreateUse.enabled"));
        testsupport::ChildReport("deleteBuiltIn", Shown(0, "bDelete.enabled"));
        // The groups array is filled when Run ends, even by a cancel. The eight chosen fields are
        // in no named group, so they are gathered into a single one.
        testsupport::ChildReport("groupsMade", int64_t(groups.size()));
    });
    EXPECT_EQ("Name\rNotes\rPhoto\rCount\rBorn\rActive\rAt\r[U]A", out.Text("chosen"));
    EXPECT_EQ("0", out.Text("useOnPrint")) << "a printed page form cannot be used as an entry form";
    EXPECT_EQ("1", out.Text("useOnPage"));
    EXPECT_EQ("0", out.Text("deleteBuiltIn")) << "a built-in sample cannot be deleted";
    EXPECT_EQ(1, out.Int("groupsMade")) << "the loose fields make one unnamed group";
}

// Goes through the whole flow instead of the dialog class alone, so the name check, the alert, the
// making of the form and the change of input form are tested together.
TEST_F(NewFormDialogTest, CreateAndUseMakesTheInputFormAndANameInUseKeepsTheDialogOpen)
{
    testsupport::ChildOutcome first = RunInNewProcess([] {
        const int16_t fields[] = { 1, 4 };
        ASSERT_EQ(1, CreateAndSaveForm(1, 2, nullptr, fields, 1, 863, "Old", false));
        // Makes sure that the table already has an input form. Without this the later value of 2
        // would not prove that an existing input form was replaced.
        ASSERT_EQ(1, FormListInputNumber(ListOf(1)));
        DialogScript().Reset();
        Say("NewLayout", {}, "bAll");
        // The name in use: told, the focus back in the name, the dialog stays.
        Say("NewLayout", { { "vName", "Old" } }, "bCreateUse");
        Say("attention", {}, "bOK");
        // The rounds are now 0 for "bAll", 1 for the refused name, 2 for the alert and 3 for the
        // dialog shown again, which is where this answer goes and where the focus is read.
        Say("NewLayout", { { "vName", "Entry" } }, "bCreateUse");
        // The flow returns the number of the form it made. "Old" is form 1, so the new one is 2,
        // and the refused attempt used up no number.
        testsupport::ChildReport("made", int64_t(RunNewFormDialog(1, false)));
        testsupport::ChildReport("focus", Shown(3, kFormFocusObject));
        testsupport::ChildReport("alert", Shown(2, "mess0"));
        testsupport::ChildReport("input", int64_t(FormListInputNumber(ListOf(1))));
        // Checked beside the form list because the running program keeps a current input form for
        // the table as well, and both have to change.
        testsupport::ChildReport("current", int64_t(TableInputForm(1).GetIndex()));
    });
    EXPECT_EQ(2, first.Int("made"));
    EXPECT_EQ("vName", first.Text("focus"));
    EXPECT_EQ("A form of that name exists already.", first.Text("alert"));
    EXPECT_EQ(2, first.Int("input")) << "a used page form is the input form though the table had one";
    EXPECT_EQ(2, first.Int("current"));

    // The next run reads the new input form from the structure.
    testsupport::ChildOutcome next = RunInNewProcess([] {
        // A new process has nothing in memory from the first, so a right answer here proves that
        // the list was written to the file.
        Handle list = ListOf(1);
        testsupport::ChildReport("count", int64_t(FormListCount(list)));
        testsupport::ChildReport("input", int64_t(FormListInputNumber(list)));
        // Entries count from 1 and begin with the name as a Pascal string of at most 31
        // characters.
        testsupport::ChildReport("name", PascalText(FormListEntry(list, 2), 31));
    });
    EXPECT_EQ(2, next.Int("count"));
    EXPECT_EQ(2, next.Int("input"));
    EXPECT_EQ("Entry", next.Text("name"));
}

// "tObjGroups" lists the Explorer's groups after "(none)"; the form made goes into the
// chosen one, which the next run reads back from the structure.
// List kind 2: the table's fields, then the table they relate to over its fields; a
// field taken from there is written as a related field.
TEST_F(NewFormDialogTest, ListKindTwoAddsTheRelatedTablesFields)
{
    // Has to run before the child starts, because the child takes its tables and relations from
    // the structure file.
    AddRelatedTable();
    testsupport::ChildOutcome out = RunInNewProcess([] {
        std::vector<std::string> rows;
        // Takes the table number and the list kind, and gives one line per row. The table's own
        // fields come first, then the related table's name over its indented fields.
        for (const FieldsListLine& line : FillFieldsList(3, 2))
            rows.push_back(line.text);
        testsupport::ChildReport("tree", JoinDialogArray(rows));
        rows.clear();
        for (const FieldsListLine& line : FillFieldsList(1, 2))
            rows.push_back(line.text);
        testsupport::ChildReport("unrelated", JoinDialogArray(rows));
        std::vector<FieldsListLine> fields = FillFieldsList(3, 2);
        std::vector<GroupsListLine> chosen;
        // Element 3 is the "Name" row: 0 and 1 are the table's own fields A and B, and 2 is the
        // heading "T". The line carries its own table, 1, while the form belongs to table 3, so
        // the row is written "[T]Name".
        AddFieldToGroups(0, &chosen, 3, fields[3].table, fields[3].field);
        testsupport::ChildReport("added", JoinDialogArray(GroupsListRows(chosen)));
    });
    EXPECT_EQ("A\rB\rT\r  Name\r  Notes\r  Photo\r  Count\r  Born\r  Active\r  At", out.Text("tree"));
    EXPECT_EQ("Name\rNotes\rPhoto\rCount\rBorn\rActive\rAt", out.Text("unrelated")) << "nothing it relates to";
    EXPECT_EQ("[T]Name", out.Text("added"));
}

// Makes two groups and a form in one process and reads the membership in another, so the group of
// the form must have reached the structure file.
TEST_F(NewFormDialogTest, TheNewFormGoesIntoTheChosenExplorerGroup)
{
    testsupport::ChildOutcome first = RunInNewProcess([] {
        // The manager is handed over by unique_ptr and the program owns it from here on. The plain
        // pointer taken next is only borrowed and is not used after the manager is cleared at the
        // end.
        SetGroupMgr(std::make_unique<GroupMgr>());
        GroupMgr* groups = TheGroupMgr();
        groups->Build(true);
        const uint8_t letters[] = { 7, 'L', 'e', 't', 't', 'e', 'r', 's' };
        const uint8_t accounts[] = { 8, 'A', 'c', 'c', 'o', 'u', 'n', 't', 's' };
        // Letters is created before Accounts while the pop-up sorts by name. That makes item 1
        // "(none)", item 2 Accounts and item 3 Letters, so choosing "3" goes by the sorted order
        // and not by the order of creation.
        ASSERT_NE(nullptr, groups->CreateGroup(letters));
        ASSERT_NE(nullptr, groups->CreateGroup(accounts));
        DialogScript().Reset();
        Say("NewLayout", {}, "bAll");
        Say("NewLayout", { { "vName", "Grouped" }, { "tObjGroups", "3" } }, "bCreateUse");
        testsupport::ChildReport("made", int64_t(RunNewFormDialog(1, false)));
        testsupport::ChildReport("items", Shown(0, "tObjGroups.items"));
        SetGroupMgr(nullptr);
    });
    EXPECT_EQ(1, first.Int("made"));
    EXPECT_EQ("(none)\rAccounts\rLetters", first.Text("items")) << "the groups by name";

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SetGroupMgr(std::make_unique<GroupMgr>());
        GroupMgr* groups = TheGroupMgr();
        groups->Build();
        std::string held;
        // This is the manager's own list of items of a kind, not the helper for form lists above.
        // Without a list the text stays empty and the parent's comparison fails with a readable
        // message.
        if (Object7QList* list = groups->ListOf(kItemGroup))
            for (Object7Q* g : *list) {
                held += PascalText(g->GetStoredName(), 31) + ":";
                // The lists hold the common base type, and the kind asked for is what justifies
                // each cast. Position counts from 0, so 1 is added to get the form number, and the
                // first form reads "1,".
                for (Object7Q* f : *static_cast<Object7QGroup*>(g)->ListFor(kItemForm))
                    held += std::to_string(static_cast<Object7QForm*>(f)->Position() + 1) + ",";
                held += ";";
            }
        testsupport::ChildReport("held", held);
        SetGroupMgr(nullptr);
    });
    EXPECT_EQ("Accounts:;Letters:1,;", next.Text("held"));
}

// Three dialogs take turns here, so the rounds are numbered across them: 0 and 1 the new-form
// dialog, 2 the cancelled wizard, 3 the new-form dialog again, 4 the wizard, 5 and 6 the accept
// dialog.
TEST_F(NewFormDialogTest, TheWizardsAnswerLeadsToTheAcceptDialogAndACancelBackToTheNewFormDialog)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        DialogScript().Reset();
        Say("NewLayout", {}, "bAll");
        Say("NewLayout", { { "vName", "Wizard Made" } }, "bWizard");
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form)); // the wizard cancelled
        Say("NewLayout", { { "vName", "Wizard Made" } }, "bWizard"); // shown again
        Say("LayoutWizard", {}, "bOK");
        // This answer only turns the option on and the dialog comes up again. The name field of
        // the new sample is therefore read as enabled in round 6, one round later.
        Say("AcceptLayout", { { "dYes", "1" } }, "dYes");
        Say("AcceptLayout", {}, "bCreateUse");
        testsupport::ChildReport("made", int64_t(RunNewFormDialog(1, false)));
        testsupport::ChildReport("acceptName", Shown(5, "vName"));
        testsupport::ChildReport("newSample", Shown(5, "vNewSample"));
        testsupport::ChildReport("newSampleOn", Shown(6, "vNewSample.enabled"));
        testsupport::ChildReport("output", int64_t(FormListOutputNumber(ListOf(1))));
        testsupport::ChildReport("input", int64_t(FormListInputNumber(ListOf(1))));
        // A count above 0 would mean that the flow ended early and left answers unused, for
        // instance because a dialog was skipped.
        testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
    });
    EXPECT_EQ(1, out.Int("made"));
    EXPECT_EQ("Wizard Made", out.Text("acceptName"));
    EXPECT_EQ("Page form 2", out.Text("newSample")) << "the sample's name and \" 2\"";
    EXPECT_EQ("1", out.Text("newSampleOn")) << "\"dYes\" enables the new sample's name";
    EXPECT_EQ(1, out.Int("input"));
    EXPECT_EQ(0, out.Int("pending")) << "every scripted round was shown";
}

// The wizard's pages: the tabs of the kind, the options written back bit by bit, the
// look without side bars, the list's width rules and the screen sizes.
TEST_F(NewFormDialogTest, TheWizardSetsTheSamplesOptionsLookAndSize)
{
    // Two samples are edited in one child: a page form that is accepted and a list form that is
    // cancelled. Each has its own script and its own round numbers.
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Kind 7 has no tab resource and gives an empty list, so a caller cannot count on there
        // being a first tab.
        testsupport::ChildReport("noTabs", int64_t(WizardTabs(7).size()));
        std::vector<std::string> titles;
        for (const WizardTab& t : WizardTabs(1))
            titles.push_back(t.title + "=" + std::to_string(t.page));
        testsupport::ChildReport("tabs", JoinDialogArray(titles));

        AFieldGroupArray groups = LooseFields({ 1, 4 });
        std::vector<FieldsListLine> fields = FillFieldsList(1, 1);
        std::vector<GroupsListLine> chosen;
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        // Sets known bits before the wizard opens, so that a bit the wizard changes can be told
        // from one it must leave alone.
        page->SetOptions(uint16_t(kOptLabelFront | kOptTime | kOptKeepSize));
        DialogScript().Reset();
        Say("LayoutWizard", { { "fTab", "3" } }, "fTab");
        Say("LayoutWizard", { { "b1FieldPerL", "1" } }, "b1FieldPerL");
        // Label places exclude one another, so choosing the top has to clear the front bit as well
        // as set its own.
        Say("LayoutWizard", { { "dLabelTop", "1" } }, "dLabelTop");
        // Picking a screen size fills in the width and height. The width it gives is read in round
        // 4, before the typed size replaces it.
        Say("LayoutWizard", { { "tScreenSize", "1" } }, "tScreenSize");
        Say("LayoutWizard", { { "tDecorators", "2" } }, "tDecorators");
        // Both fields are changed in one round although only "vWidth" is named as the control
        // used, so the whole form has to be read back and not just that one variable. As 123 by 77
        // matches no listed size, the pop-up shows entry 0 in round 6.
        Say("LayoutWizard", { { "vWidth", "123" }, { "vHeight", "77" } }, "vWidth");
        Say("LayoutWizard", {}, "bOK");
        testsupport::ChildReport("accepted", int64_t(RunFormWizard(*page, 1, &fields, &chosen, 1, &groups)));
        testsupport::ChildReport("options", int64_t(page->Options()));
        testsupport::ChildReport("look", int64_t(page->LookNumber()));
        // Read from the sample itself and not from the form, to show that the typed width reached
        // the sample's settings.
        testsupport::ChildReport("width", int64_t(page->Setting(12)));
        testsupport::ChildReport("shownFit", Shown(0, "bAdjustSize"));
        testsupport::ChildReport("shownFront", Shown(0, "dLabelFront"));
        testsupport::ChildReport("sideOff", Shown(5, "mPos4.enabled"));
        testsupport::ChildReport("sideHidden", Shown(5, "rPos10.visible"));
        testsupport::ChildReport("shownWidth", Shown(4, "vWidth"));
        testsupport::ChildReport("noSize", Shown(6, "tScreenSize"));

        auto list = OpenSample(2, 861, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, list);
        list->SetOptions(uint16_t(kOptKeepSize | kOptStrictWidth | kOptTitle));
        // The second wizard needs its rounds counted from 0 again, or round 2 below would still be
        // one of the page form's.
        DialogScript().Reset();
        Say("LayoutWizard", { { "fTab", "3" } }, "fTab");
        // The strict width depends on the widest columns, so unchecking this box must also uncheck
        // and disable "bStrictWidth". Of the three option bits set above only the title remains.
        Say("LayoutWizard", { { "bMaxWidth", "0" } }, "bMaxWidth");
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        // The result is 0 for the cancel, yet the options read next are the changed ones. The
        // wizard writes to the sample as each round is answered, and a cancel does not put the
        // earlier values back.
        testsupport::ChildReport("listResult", int64_t(RunFormWizard(*list, 1, &fields, &chosen, 1, &groups)));
        testsupport::ChildReport("listOptions", int64_t(list->Options()));
        testsupport::ChildReport("strictShown", Shown(2, "bStrictWidth"));
        testsupport::ChildReport("strictOn", Shown(2, "bStrictWidth.enabled"));
    });
    EXPECT_EQ(0, out.Int("noTabs")) << "no 'TAB#' of that kind: no tabs";
    EXPECT_EQ("Fields=1\rStyles=2\rOptions=3\rButtons=4\rSubforms=5", out.Text("tabs"));
    EXPECT_EQ(1, out.Int("accepted"));
    // Bit 1 (not the page's) kept; bit 6 clear shows "bAdjustSize" checked; bit 4 set;
    // the labels moved from the front (15) to the top (14).
    EXPECT_EQ("0", out.Text("shownFit"));
    EXPECT_EQ("1", out.Text("shownFront"));
    EXPECT_EQ(int64_t(kOptTime | kOptKeepSize | kOptOnePerLine | kOptLabelTop), out.Int("options"));
    EXPECT_EQ(2, out.Int("look"));
    EXPECT_EQ("0", out.Text("sideOff")) << "look 2 has no side button bars";
    EXPECT_EQ("0", out.Text("sideHidden"));
    EXPECT_EQ("620", out.Text("shownWidth")) << "640 x 480 less the room the program's bars take";
    EXPECT_EQ(123, out.Int("width")) << "the typed width";
    EXPECT_EQ("0", out.Text("noSize")) << "a typed size no screen size has";
    EXPECT_EQ(0, out.Int("listResult")) << "cancelled";
    EXPECT_EQ(int64_t(kOptTitle), out.Int("listOptions")) << "unchecking the widest columns clears bits 6 and 7";
    EXPECT_EQ("0", out.Text("strictShown"));
    EXPECT_EQ("0", out.Text("strictOn"));
}

// The list form's buttons page: the sample's buttons (an action the program does not
// know left out), the actions of list forms, adding, removing, a typed label, the
// family's actions stepped through, and a side position given up for look 2.
// Adding, dropping and the buttons all go through the one adder.
TEST_F(NewFormDialogTest, TheButtonsPageEditsTheSamplesButtonRecord)
{
    // One long script, because each step builds on the list left by the one before. The number
    // after each answer is its round, and its effect is read in the round that follows.
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1 });
        std::vector<FieldsListLine> fields = FillFieldsList(1, 1);
        std::vector<GroupsListLine> chosen;
        LayoutEditor editor;
        auto list = OpenSample(2, 861, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, list);
        // Look 1 has side positions. The script needs them for "mPos4" before it changes to look
        // 2, which has none.
        list->SetLookNumber(1);
        // The sample's one button (Cancel, its label not its own), then action 777.
        Handle record = nullptr;
        // Gives access to the sample's own record and not to a copy, so what is written here is
        // what the wizard finds when it opens.
        list->GetButtonFamily(&record);
        ASSERT_NE(nullptr, record);
        // The record is a head followed by entries of fixed size. This checks that there is
        // exactly one entry, since the second is placed by that arithmetic.
        ASSERT_EQ(kButtonRecordHead + kButtonEntrySize, TbHandleGetSize(record));
        TbHandleSetSize(record, kButtonRecordHead + 2 * kButtonEntrySize);
        // The pointer is taken after the resize, because growing a handle may move its block and
        // leave an earlier pointer stale.
        uint8_t* r = reinterpret_cast<uint8_t*>(*record);
        // The added bytes are cleared first, so the new entry has no label of its own. Then the
        // count at offset 4 becomes 2 and the action number goes at the start of the entry.
        std::memset(r + kButtonRecordHead + kButtonEntrySize, 0, kButtonEntrySize);
        Write16(r + 4, 2);
        Write16(r + kButtonRecordHead + kButtonEntrySize, 777);
        DialogScript().Reset();
        Say("LayoutWizard", { { "fTab", "4" } }, "fTab");                           // 0
        // Selects the sample's own button, Cancel, in the list of chosen buttons. The label field
        // of round 2 and the label typed there belong to this row.
        Say("LayoutWizard", { { "tSelButtons1", "1" } }, "tSelButtons1");           // 1
        Say("LayoutWizard", { { "vButLabel", "Close" } }, "vButLabel");             // 2
        // Nothing is selected, so the actions go in at the end. Cancel is there already as
        // "Close", and buttons are matched by action and not by label, which leaves Accept and
        // Separator to be added.
        Say("LayoutWizard", { { "tSelButtons1", "0" } }, "bAddAll");                // 3
        // Row 2 is Accept at this point, so Close and Separator stay.
        Say("LayoutWizard", { { "tSelButtons1", "2" } }, "bRemoveOne");             // 4
        // Action 3 is Separator, which is chosen already. The list is unchanged and its row 2
        // becomes the selected one.
        Say("LayoutWizard", { { "tButtons1", "3" }, { "tSelButtons1", "0" } }, "bAddBut"); // 5
        // The drop source names the list the drag came from, and the control named at the end is
        // the list it landed on. Action 1, Accept, is dropped on row 1 and goes in ahead of Close.
        Say("LayoutWizard", { { "tButtons1", "1" }, { kFormDropSource, "tButtons1" }, { "tSelButtons1", "1" } },
            "tSelButtons1");                                                        // 6
        // Steps from Accept to Cancel, where a previous action exists. The next answer steps back
        // to Accept, the first one, so "bPreviousBut" goes off and "bNextBut" stays on.
        Say("LayoutWizard", {}, "bNextBut");                                        // 7
        Say("LayoutWizard", {}, "bPreviousBut");                                    // 8
        // The positions act as a set of radio buttons, so the script clears the old one and sets
        // the new one in the same round, as a click would.
        Say("LayoutWizard", { { "mPos2", "0" }, { "mPos4", "1" } }, "mPos4");       // 9
        Say("LayoutWizard", { { "tDecorators", "2" } }, "tDecorators");             // 10
        Say("LayoutWizard", {}, "bOK");                                             // 11
        testsupport::ChildReport("accepted", int64_t(RunFormWizard(*list, 1, &fields, &chosen, 1, &groups)));
        testsupport::ChildReport("page", Shown(1, "aButtons1"));
        testsupport::ChildReport("own", Shown(1, "aSelButtons1"));
        testsupport::ChildReport("families", Shown(1, "tButFamilies.items"));
        testsupport::ChildReport("firstAction", Shown(1, "vActionName"));
        // The buttons page's preview: the family's button of the current action.
        testsupport::ChildReport("buttonPreview", PictureShown(1, "vButPrevi"));
        testsupport::ChildReport("stylePreview", PictureShown(1, "vStylePrevi"));
        testsupport::ChildReport("position", Shown(1, "mPos2"));
        testsupport::ChildReport("labelShown", Shown(2, "vButLabel"));
        testsupport::ChildReport("labelOn", Shown(2, "vButLabel.enabled"));
        testsupport::ChildReport("added", Shown(4, "aSelButtons1"));
        testsupport::ChildReport("removed", Shown(5, "aSelButtons1"));
        testsupport::ChildReport("addedOne", Shown(6, "aSelButtons1"));
        testsupport::ChildReport("lastTaken", Shown(6, "tButtons1"));
        testsupport::ChildReport("selectedAgain", Shown(6, "tSelButtons1"));
        testsupport::ChildReport("dropped", Shown(7, "aSelButtons1"));
        testsupport::ChildReport("next", Shown(8, "vActionName") + "," + Shown(8, "bPreviousBut.enabled"));
        testsupport::ChildReport("back", Shown(9, "vActionName") + "," + Shown(9, "bPreviousBut.enabled") + "," +
                                             Shown(9, "bNextBut.enabled"));
        // The three digits are position 9 chosen, position 4 not chosen and position 4 disabled.
        testsupport::ChildReport("side", Shown(11, "mPos9") + Shown(11, "mPos4") + Shown(11, "mPos4.enabled"));
        // The record is asked for again after the run, so the check reads what the sample holds
        // now and does not lean on the handle taken before the buttons were edited.
        list->GetButtonFamily(&record);
        std::string stored;
        const uint8_t* s = reinterpret_cast<const uint8_t*>(*record);
        // Reads the count from offset 4 and walks the entries. Within an entry the action is at 0,
        // the flag for a label of its own at 2 and the label at 4.
        for (int16_t i = 0; i < Read16(s + 4); ++i) {
            const uint8_t* e = s + kButtonRecordHead + kButtonEntrySize * i;
            // The label is written out only when the flag is set. Accept gives "1;", Cancel with
            // its typed label "2=Close;" and the separator "1006;".
            stored += std::to_string(Read16(e)) + (Read16(e + 2) ? "=" + PascalText(e + 4, 63) : std::string()) + ";";
        }
        testsupport::ChildReport("stored", stored);
        testsupport::ChildReport("storedPosition", int64_t(Read16(s + 2)));
        // What the sample keeps in its settings is what a reopened sample reads.
        Handle settings = list->Settings();
        // In the settings the button record begins 16 bytes in. The copy is a new handle that
        // belongs to this code, so it is disposed of below, and a failed copy is reported as -1
        // and not as a count.
        Handle copy = CopyButtonRecord(reinterpret_cast<const uint8_t*>(*settings) + 16, TbHandleGetSize(settings) - 16);
        testsupport::ChildReport("settingsCount", copy ? int64_t(Read16(reinterpret_cast<const uint8_t*>(*copy) + 4)) : -1);
        if (copy)
            TbHandleDispose(copy);

        // "bRemoveOne" is also the fields page's: emptying the buttons leaves that one
        // to the groups list.
        AddFieldToGroups(0, &chosen, 1, 1, 1);
        // The run continues with the sample as the first one left it, with three buttons, and
        // "bDelBut" empties that list. Round 2 is still the buttons page; round 3 is the fields
        // page with row 1 of the groups list selected.
        DialogScript().Reset();
        Say("LayoutWizard", { { "fTab", "4" } }, "fTab");
        Say("LayoutWizard", {}, "bDelBut");
        Say("LayoutWizard", { { "fTab", "1" }, { "tGroups", "1" } }, "fTab");
        Say("LayoutWizard", {}, "bOK");
        RunFormWizard(*list, 1, &fields, &chosen, 1, &groups);
        testsupport::ChildReport("removeOnButtons", Shown(2, "bRemoveOne.enabled"));
        testsupport::ChildReport("removeOnFields", Shown(3, "bRemoveOne.enabled"));
    });
    EXPECT_EQ(1, out.Int("accepted"));
    EXPECT_EQ("Accept\rCancel\rSeparator", out.Text("page")) << "the actions of list forms, by label";
    EXPECT_EQ("Cancel", out.Text("own")) << "the unknown action 777 is left out";
    EXPECT_EQ("Bevel buttons\rPicture buttons\rText buttons", out.Text("families")) << "sorted by name";
    EXPECT_EQ("Accept", out.Text("firstAction"));
    EXPECT_NE(std::string::npos, out.Text("buttonPreview").find(", drawn")) << out.Text("buttonPreview");
    EXPECT_EQ(std::string::npos, out.Text("buttonPreview").find("156 x 72")) << "one button, not the form";
    EXPECT_NE(std::string::npos, out.Text("stylePreview").find(", drawn")) << "a field and its label";
    EXPECT_EQ("1", out.Text("position"));
    EXPECT_EQ("Cancel", out.Text("labelShown")) << "the family's label";
    EXPECT_EQ("1", out.Text("labelOn"));
    EXPECT_EQ("Close\rAccept\rSeparator", out.Text("added")) << "Cancel is chosen already, under its own label";
    EXPECT_EQ("Close\rSeparator", out.Text("removed"));
    EXPECT_EQ("Close\rSeparator", out.Text("addedOne")) << "an action chosen already is not added again";
    EXPECT_EQ("2", out.Text("selectedAgain")) << "it is selected instead";
    EXPECT_EQ("Accept\rClose\rSeparator", out.Text("dropped")) << "a drop inserts where it falls";
    EXPECT_EQ("0", out.Text("lastTaken")) << "past the last action the selection goes";
    EXPECT_EQ("Cancel,1", out.Text("next"));
    EXPECT_EQ("Accept,0,1", out.Text("back"));
    EXPECT_EQ("100", out.Text("side")) << "look 2 moves a side bar to position 9 and disables the sides";
    EXPECT_EQ("1;2=Close;1006;", out.Text("stored"));
    EXPECT_EQ(9, out.Int("storedPosition"));
    EXPECT_EQ(3, out.Int("settingsCount"));
    EXPECT_EQ("0", out.Text("removeOnButtons")) << "no button left to remove";
    EXPECT_EQ("1", out.Text("removeOnFields")) << "a chosen field is selected";
}

// The subform page: table 3 "V" relates to "T" (its "A" to "Name"); its default forms
// are made for the subform, a new list form of the fields clicked, in the order
// clicked, is made and chosen, and the sample takes the table, the form and the
// options. Table "U", which nothing relates to, keeps the subforms' tab shut.
TEST_F(NewFormDialogTest, TheSubformPageChoosesAFormOfARelatedTableOrMakesOne)
{
    // Adds the relation from "V" to "T" before the child starts; the subform page offers a table
    // only when it relates to the form's table.
    AddRelatedTable();

    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1 });
        std::vector<FieldsListLine> fields = FillFieldsList(1, 1);
        std::vector<GroupsListLine> chosen;
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        DialogScript().Reset();
        Say("LayoutWizard", { { "fTab", "5" } }, "fTab");                       // 0
        // Field 2 is clicked before field 1, the reverse of the table's order, so that the click
        // order can be told from the field order in the marks and in the finished form.
        Say("LayoutWizard", { { "tLinkedFiel", "2" } }, "tLinkedFiel");         // 1
        Say("LayoutWizard", { { "tLinkedFiel", "1" } }, "tLinkedFiel");         // 2
        Say("LayoutWizard", { { "vNewSubForm", "Lines" } }, "vNewSubForm");     // 3
        // The new form takes the typed name and the clicked fields. In round 5 it is the third
        // item and the selected one, and the name field is empty again.
        Say("LayoutWizard", {}, "bCreateSubForm");                              // 4
        Say("LayoutWizard", { { "sFixedT", "1" } }, "sFixedT");                 // 5
        Say("LayoutWizard", {}, "bOK");                                         // 6
        testsupport::ChildReport("accepted", int64_t(RunFormWizard(*page, 1, &fields, &chosen, 1, &groups)));
        testsupport::ChildReport("tables", Shown(1, "tLinkFile.items"));
        // Joins the pop-up's items and its selected number with a slash. Opening the page is
        // enough to make the two default forms, as no earlier answer asked for them.
        testsupport::ChildReport("forms", Shown(1, "vIncForm.items") + "/" + Shown(1, "vIncForm"));
        testsupport::ChildReport("proposed", Shown(1, "vNewSubForm"));
        // Four switches in one text, read right after the page opens: the subform is not yet
        // added, an existing form is to be used, creating one is disabled and entry in the list is
        // on.
        testsupport::ChildReport("afterOpen", Shown(1, "bAddSubform") + Shown(1, "gUseForm") +
                                                  Shown(1, "gCreateForm.enabled") + Shown(1, "bEnterInList"));
        testsupport::ChildReport("templates", int64_t(!Shown(1, "tSubFormTemplate.items").empty() &&
                                                      Shown(1, "tSubFormTemplate") != "0"));
        testsupport::ChildReport("marks", Shown(3, "aLinkedFiel"));
        testsupport::ChildReport("made", Shown(5, "vIncForm.items") + "/" + Shown(5, "vIncForm"));
        testsupport::ChildReport("emptied", Shown(5, "vNewSubForm"));
        int16_t link = 0, options = 0;
        std::string form;
        // Fills in all three values from the sample. They are reused for the second sample further
        // down.
        page->GetSubform(&link, &form, &options);
        testsupport::ChildReport("link", int64_t(link));
        testsupport::ChildReport("subformTable", int64_t(page->GetSubformTable(0)));
        testsupport::ChildReport("form", form);
        testsupport::ChildReport("options", int64_t(options));

        // Table 2 has no table relating to it. The attempt to open tab 5 must leave tab 1 in
        // front, and the wizard can still be accepted.
        auto other = OpenSample(1, 863, 2, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, other);
        DialogScript().Reset();
        Say("LayoutWizard", { { "fTab", "5" } }, "fTab");
        Say("LayoutWizard", {}, "bOK");
        std::vector<FieldsListLine> uFields = FillFieldsList(2, 1);
        testsupport::ChildReport("otherAccepted",
                                 int64_t(RunFormWizard(*other, 2, &uFields, &chosen, 1, &groups)));
        testsupport::ChildReport("shut", Shown(1, "fTab"));
        testsupport::ChildReport("noTables", Shown(1, "tLinkFile.items"));
        // The variable still holds -3 from the first sample, so the 0 expected afterwards shows
        // that the call really wrote it.
        other->GetSubform(&link, &form, &options);
        testsupport::ChildReport("otherLink", int64_t(link));
    });
    EXPECT_EQ(1, out.Int("accepted"));
    EXPECT_EQ("V", out.Text("tables"));
    EXPECT_EQ("Input\rOutput/2", out.Text("forms")) << "its default forms made, the output form chosen";
    EXPECT_EQ("Form", out.Text("proposed"));
    EXPECT_EQ("0101", out.Text("afterOpen"));
    EXPECT_EQ(1, out.Int("templates"));
    EXPECT_EQ("2. A\r1. B", out.Text("marks")) << "numbered in the order clicked";
    EXPECT_EQ("Input\rOutput\rLines/3", out.Text("made"));
    EXPECT_EQ("", out.Text("emptied"));
    EXPECT_EQ(-3, out.Int("link")) << "a table's link is minus its number";
    EXPECT_EQ(3, out.Int("subformTable")) << "the subform shows the chosen table";
    EXPECT_EQ("Lines", out.Text("form"));
    EXPECT_EQ(1 + 2 + 8 + 16 + 64, out.Int("options"));
    EXPECT_EQ(1, out.Int("otherAccepted"));
    EXPECT_EQ("1", out.Text("shut")) << "the subforms' tab does not open";
    EXPECT_EQ("", out.Text("noTables"));
    EXPECT_EQ(0, out.Int("otherLink"));

    // The next run finds the list form in the structure, "B" before "A".
    testsupport::ChildOutcome next = RunInNewProcess([] {
        Handle list = ListOf(3);
        // Without a third form the lambda ends with no reports, and the comparisons in the parent
        // then fail.
        const uint8_t* e = FormListEntry(list, 3);
        if (!e)
            return;
        testsupport::ChildReport("name", PascalText(e, 31));
        int16_t id = 0;
        // The entry is a run of bytes, so the id is copied out instead of being read through a
        // pointer that might not be aligned.
        std::memcpy(&id, e + kFormEntryIdOffset, 2);
        Handle h = nullptr;
        // The structure has to be the current resource file for this call, since the lookup
        // searches the current file alone.
        CallWithStructureResFile([&] { h = PseudoGet1Resource(kFormType, id); });
        // The object kinds are registered before the form is loaded, as this process has run no
        // wizard that would have done it.
        RegisterLayoutObjectKinds();
        LayoutEditor editor;
        if (!h || editor.LoadForm(h) < 0)
            return;
        std::string order;
        for (size_t p = 0; p < editor.fPages.pages.size(); ++p)
            for (LayoutObject* o : PageObjects(editor, p))
                if (auto* f = dynamic_cast<FieldObject*>(o))
                    order += std::to_string(f->fFieldNumber) + ";";
        testsupport::ChildReport("order", order);
    });
    EXPECT_EQ("Lines", next.Text("name"));
    EXPECT_EQ("2;1;", next.Text("order"));
}

// "bSetPrinting" on the printed page's options: the page setup turns the paper, and
// the sample keeps the print record in its settings.
TEST_F(NewFormDialogTest, ThePrintedPagesPageSetupGoesIntoTheSample)
{
    // The page setup opens from inside the wizard, so its answer stands between two wizard answers
    // in the script.
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1 });
        std::vector<FieldsListLine> fields = FillFieldsList(1, 1);
        std::vector<GroupsListLine> chosen;
        LayoutEditor editor;
        auto page = OpenSample(3, 861, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        // The form area belongs to the page kind of sample and not to the general one, so the cast
        // also checks that kind 3 really gives a page.
        auto* printed = dynamic_cast<AFormSamplePage*>(page.get());
        ASSERT_NE(nullptr, printed);
        TbRect before {}, after {};
        printed->GetFormArea(&before);
        DialogScript().Reset();
        Say("LayoutWizard", { { "fTab", "3" } }, "fTab");
        Say("LayoutWizard", {}, "bSetPrinting");
        // Answers the page setup form itself and names no control. Orientation 2 is the turned
        // paper, as the two areas compared below show.
        DialogScript().Push(DialogScriptStep::Form(gdi::kPageSetupForm, { { "orientation", "2" } }));
        Say("LayoutWizard", {}, "bOK");
        testsupport::ChildReport("accepted", int64_t(RunFormWizard(*page, 1, &fields, &chosen, 1, &groups)));
        testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
        printed->GetFormArea(&after);
        // The areas are compared by shape and not by size, so the test holds for any paper that
        // starts out taller than wide.
        testsupport::ChildReport("tallBefore", int64_t(before.bottom - before.top > before.right - before.left));
        testsupport::ChildReport("wideAfter", int64_t(after.right - after.left > after.bottom - after.top));
        Handle settings = page->Settings();
        // The print record sits 12 bytes into the settings. The size is checked first, so the
        // comparison does not read past the end of settings that are too short.
        testsupport::ChildReport("kept", int64_t(TbHandleGetSize(settings) >= 12 + kPrintRecordSize &&
                                                 std::memcmp(reinterpret_cast<const uint8_t*>(*settings) + 12,
                                                             *page->PrintRecordHandle(), kPrintRecordSize) == 0));
    });
    EXPECT_EQ(1, out.Int("accepted"));
    EXPECT_EQ(0, out.Int("pending")) << "the page setup was asked";
    EXPECT_EQ(1, out.Int("tallBefore"));
    EXPECT_EQ(1, out.Int("wideAfter")) << "the page turned";
    EXPECT_EQ(1, out.Int("kept"));
}

// The pictures the open files hold among 'PICT' 652 to 676, and the structure's menu
// bars after "None" and a line: a choice of each goes into the sample.
TEST_F(NewFormDialogTest, ThePicturesAndMenuBarsOfThePageOptions)
{
    // The picture is put into the structure file here, ahead of the child, in the same open, write
    // and close order as the tables.
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    // Ten zero bytes do for this test: it looks at the list of names and the chosen number, and
    // does not draw the picture.
    Handle picture = TbHandleNew(10);
    std::memset(*picture, 0, 10);
    // Beside the program's own pictures (652-655), one of the structure's.
    ASSERT_EQ(noErr, PseudoAddResource(picture, MakeOSType('P', 'I', 'C', 'T'), 660));
    // The resource name is what the pop-up shows, while the number 660 is what the sample stores.
    const uint8_t paper[] = { 5, 'P', 'a', 'p', 'e', 'r' };
    ASSERT_EQ(noErr, PseudoSetResName(MakeOSType('P', 'I', 'C', 'T'), 660, paper));
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();

    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1 });
        std::vector<FieldsListLine> fields = FillFieldsList(1, 1);
        std::vector<GroupsListLine> chosen;
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        // Starting from no options at all means that the picture bit found at the end can only
        // come from choosing a picture.
        page->SetOptions(0);
        DialogScript().Reset();
        Say("LayoutWizard", { { "fTab", "3" } }, "fTab");
        // Item 5 comes after the four pictures of the program, so it is "Paper". The sample must
        // store its resource number, 660, and not its place in the list.
        Say("LayoutWizard", { { "tImage", "5" } }, "tImage");
        Say("LayoutWizard", {}, "bOK");
        testsupport::ChildReport("accepted", int64_t(RunFormWizard(*page, 1, &fields, &chosen, 1, &groups)));
        testsupport::ChildReport("pictures", Shown(0, "tImage.items"));
        testsupport::ChildReport("menus", Shown(0, "vMenuPopup.items"));
        testsupport::ChildReport("menu", Shown(0, "vMenuPopup"));
        testsupport::ChildReport("picture", int64_t(page->PictureNumber()));
        testsupport::ChildReport("withPicture", (page->Options() & kOptPicture) != 0);
        // Item 1, "None", stands for menu bar 0.
        testsupport::ChildReport("bar", int64_t(page->GetMenuBar()));
    });
    EXPECT_EQ(1, out.Int("accepted"));
    EXPECT_EQ("Card\rFolder\rGlobe\rStar\rPaper", out.Text("pictures")) << "the program's, then the structure's";
    EXPECT_EQ("None\r-", out.Text("menus")) << "a structure without menu bars";
    EXPECT_EQ("1", out.Text("menu"));
    EXPECT_EQ(660, out.Int("picture"));
    EXPECT_TRUE(out.Bool("withPicture")) << "choosing a picture puts it on the form";
    EXPECT_EQ(0, out.Int("bar"));
}

// The style page's lists and the values they stand for, both ways.
TEST(WizardStyleEntries, ListEntriesAndTheValuesTheyStore)
{
    // Within this test the name means a pair of stored value and list entry and hides the function
    // that reads rounds. Entry 0 stands for a value the list does not show.
    struct Shown {
        int16_t value, entry;
    };
    for (const Shown& c : std::vector<Shown> { { 0, 1 }, { 10, 2 }, { 11, 3 }, { 9, 4 }, { 5, 0 } }) {
        EXPECT_EQ(c.entry, AlignmentEntry(c.value)) << c.value;
        // A value without an entry cannot be turned back, so 5 is checked in one direction only.
        if (c.entry) {
            EXPECT_EQ(c.value, AlignmentOfEntry(c.entry));
        }
    }
    // The eleven platform looks: 0 and -2 entry 1, -1 entry 2, -3 and below none,
    // 1 to 8 from entry 4; the two: 7 entry 2, anything else entry 1.
    for (const Shown& c : std::vector<Shown> { { 0, 1 }, { -2, 1 }, { -1, 2 }, { -3, 0 }, { -9, 0 }, { 1, 4 }, { 8, 11 } })
        EXPECT_EQ(c.entry, PlatformLookEntry(c.value, false)) << c.value;
    EXPECT_EQ(0, PlatformLookOfEntry(1, false));
    EXPECT_EQ(-1, PlatformLookOfEntry(2, false));
    // Entry 4 stands for 1, so entry 8 stands for 5 and the last entry, 11, for 8.
    EXPECT_EQ(5, PlatformLookOfEntry(8, false));
    EXPECT_EQ(2, PlatformLookEntry(7, true));
    EXPECT_EQ(1, PlatformLookEntry(3, true));
    EXPECT_EQ(7, PlatformLookOfEntry(2, true));
    // With two looks the way back is not exact. A stored 3 shows as entry 1, and choosing entry 1
    // stores 6.
    EXPECT_EQ(6, PlatformLookOfEntry(1, true));
    // Colours: the fore automatic (0 and 1000) is entry 16, 1 entry 1, the palette
    // 256 to 511 from entry 1; the back none (-10) is no entry, 0 entry 1, 1 and 1001
    // entry 16.
    for (const Shown& c : std::vector<Shown> { { 0, 16 }, { 1000, 16 }, { 1, 1 }, { 256, 1 }, { 270, 15 }, { 5, 6 } })
        EXPECT_EQ(c.entry, ForeColourEntry(c.value)) << c.value;
    EXPECT_EQ(1000, ForeColourOfEntry(16));
    // Entry n is stored as a palette value, 255 + n, so entry 3 gives 258. The way in accepts more
    // forms: 270 lists as 15 by the same rule, while the small value 5 lists as 6.
    EXPECT_EQ(258, ForeColourOfEntry(3));
    for (const Shown& c : std::vector<Shown> { { -10, 0 }, { 0, 1 }, { 1, 16 }, { 1001, 16 }, { 300, 45 }, { 7, 8 } })
        EXPECT_EQ(c.entry, BackColourEntry(c.value)) << c.value;
    EXPECT_EQ(-10, BackColourOfEntry(0));
    // The back colours use the same palette rule, so entry 5 gives 260, and 300 lists as 45. They
    // differ in the special values: here 0 is the first entry and 1 the automatic one.
    EXPECT_EQ(260, BackColourOfEntry(5));
}

// The style page edits the sample's style set; the data file's table directory says
// which platform looks are listed.
TEST_F(NewFormDialogTest, TheStylePageWritesTheCurrentEntryOfTheSamplesStyleSet)
{
    // No step picks a style, so the edits go to the entry that is current when the page opens. The
    // test reads that same entry back from the sample's style set.
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1 });
        std::vector<FieldsListLine> fields = FillFieldsList(1, 1);
        std::vector<GroupsListLine> chosen;
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        ASSERT_NE(nullptr, page->Styles());
        // The first style type of the kind is the one the page starts on; its number is the key
        // for looking up the entry after the wizard has closed.
        const int16_t style = GetSampleManager().StyleTypes(1).at(0).second;
        DialogScript().Reset();
        Say("LayoutWizard", { { "fTab", "2" } }, "fTab");
        Say("LayoutWizard", { { "arSize403", "14" } }, "arSize403");
        // Two face boxes change in one round although only one is named as the control used. Both
        // must arrive, which gives 1 + 4.
        Say("LayoutWizard", { { "cbFace405", "1" }, { "cbFace407", "1" } }, "cbFace405");
        // Entry 3 of the alignment list is stored as 11, the pairing that the list test above
        // checks.
        Say("LayoutWizard", { { "tAlignment", "3" } }, "tAlignment");
        Say("LayoutWizard", { { "bBackNone", "1" } }, "bBackNone");
        // The last of the platform looks: look 8 of the eleven, 7 of the two.
        Say("LayoutWizard", { { "tObjPI306", TwoPlatformLooks() ? "2" : "11" } }, "tObjPI306");
        Say("LayoutWizard", {}, "bOK");
        testsupport::ChildReport("accepted", int64_t(RunFormWizard(*page, 1, &fields, &chosen, 1, &groups)));
        testsupport::ChildReport("plainShown", Shown(3, "cbFace404"));
        // The font is taken after the first run and before the wizard opens again, so the values
        // reported further down are those the first run stored.
        const StyleFont f = page->Styles()->FontOf(style);
        const uint8_t* entry = page->Styles()->FindStyle(style);
        // The look is the 16-bit number at byte 12 of the style entry. The value -100 marks an
        // entry that was not found and is none of the looks expected.
        testsupport::ChildReport("platform", entry ? int64_t(Read16(entry + 12)) : -100);
        // A wizard opened again on the sample shows the look kept.
        DialogScript().Reset();
        // The second run changes nothing and is cancelled in its first round. Round 0 therefore
        // shows what the form filled in from the sample alone.
        Say("LayoutWizard", {}, "bCancel");
        RunFormWizard(*page, 1, &fields, &chosen, 1, &groups);
        testsupport::ChildReport("platformShown", Shown(0, "tObjPI306"));
        testsupport::ChildReport("size", int64_t(f.size));
        testsupport::ChildReport("face", int64_t(f.face));
        testsupport::ChildReport("alignment", int64_t(f.justification));
        testsupport::ChildReport("looks", int64_t(SplitDialogArray(Shown(0, "tObjPI306.items")).size()));
        // Reported from the child, because the length of the list depends on what that process
        // read, and the parent chooses its expected values by it.
        testsupport::ChildReport("two", TwoPlatformLooks());
    });
    EXPECT_EQ(1, out.Int("accepted"));
    EXPECT_EQ(14, out.Int("size"));
    EXPECT_EQ(1 | 4, out.Int("face")) << "bold and underline";
    EXPECT_EQ(11, out.Int("alignment"));
    EXPECT_EQ("0", out.Text("plainShown"));
    EXPECT_EQ(out.Bool("two") ? 2 : 11, out.Int("looks"));
    EXPECT_EQ(out.Bool("two") ? 7 : 8, out.Int("platform")) << "the chosen look is kept in the style entry";
    EXPECT_EQ(out.Bool("two") ? "2" : "11", out.Text("platformShown")) << "and shown from it again";
}

} // namespace
