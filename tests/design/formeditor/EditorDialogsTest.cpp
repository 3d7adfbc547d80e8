// The align, duplicate and size dialogs over scripted answers: what each shows as it
// opens (the options a two-object selection cannot take, the grid's OK), what a press
// changes, applying twice or cancelling leaving one change or none, the preview's
// sample placements, the size choosers' starting values and their cancel, and the
// shipped dialog forms holding every object the dialogs fill.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/EditorDialogs.h"
#include "design/formeditor/TextAttributes.h"
#include "forms/runtime/ProgramForms.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"

#include <vector>

namespace {

using namespace editingpage;

// Each test queues the user's answers in DialogScript, runs a dialog, then compares what the
// dialog showed, round by round, with what it left in the page or the settings. Round n is the
// form as shown before answer n is taken, so a press shows its effect in the next round. The
// script and the align settings are shared state, so a test that runs several dialogs resets them
// in between.
class EditorDialogsTest : public EditingTest {
protected:
    // The align dialog remembers its settings beyond one run, so they go back to the defaults
    // here; otherwise the next test would open with the choices of this one. The base TearDown
    // still has to be called, since this override replaces it.
    void TearDown() override
    {
        TheAlignSettings() = AlignSettings {};
        EditingTest::TearDown();
    }
};

// Builds one answer: the values typed or ticked, then the button pressed. The form name is left
// empty, so tests that care which form ran check LastFormName themselves. Checkbox presses in
// these tests pass the new tick in entered, while radio presses such as h1 send only the name.
DialogScriptStep Press(const std::string& button, DialogVariables entered = {})
{
    return DialogScriptStep::Form("", std::move(entered), button);
}

// Returns "-" for a variable the form was never given, so a missing name fails a comparison with
// "0" or "1" instead of passing for an unticked box.
std::string State(const DialogVariables& v, const std::string& name)
{
    const auto it = v.find(name);
    return it == v.end() ? std::string("-") : it->second;
}

TEST_F(EditorDialogsTest, WithTwoObjectsTheAlignDialogDropsTheDistributionAndAlignsOnTheChosenObject)
{
    Page page;
    // Rectangles are written top, left, bottom, right. So a has left 10 and right 40, a width of
    // 30, and b has left 70 and right 90.
    LayoutObject* a = page.Add("a", { 10, 10, 30, 40 }, true);
    LayoutObject* b = page.Add("b", { 50, 70, 60, 90 }, true);
    // Equal gaps across (type 4 with its distribution) and vertical centres (type 2). Two objects
    // cannot be spread, so only the vertical choice should survive the opening.
    TheAlignSettings() = { 4, 2, true, false };
    DialogScript().Push(Press("h1"));
    // ObjList counts from 1 in the order of its items, so "2" picks b from "a\rb".
    DialogScript().Push(Press("chkObj", { { "chkObj", "1" }, { "ObjList", "2" } }));
    DialogScript().Push(Press("bApply"));
    DialogScript().Push(Press("bOK"));
    EXPECT_TRUE(RunAlignDialog(*page.editor));

    const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
    // An assertion rather than an expectation, because the lines below index the rounds and would
    // read past the end if the dialog had closed early.
    ASSERT_EQ(rounds.size(), 4u);
    EXPECT_EQ(DialogScript().LastFormName(), kAlignForm);
    const DialogVariables& first = rounds[0];
    EXPECT_EQ(State(first, "h0"), "1") << "the dropped distribution leaves no horizontal type";
    EXPECT_EQ(State(first, "h4"), "0");
    EXPECT_EQ(State(first, "v2"), "1");
    EXPECT_EQ(State(first, "chkHDist"), "0");
    for (const char* name : { "chkHDist", "chkVDist", "h4", "v4", "ObjList" })
        EXPECT_EQ(State(first, std::string(name) + ".enabled"), "0") << name;
    EXPECT_EQ(State(first, "chkObj.enabled"), "1") << "a vertical type is set";
    EXPECT_EQ(State(first, "ObjList.items"), std::string("a\rb")) << "the selected names in chain order";
    EXPECT_EQ(State(first, "ObjList"), "1");
    EXPECT_EQ(State(rounds[2], "ObjList.enabled"), "1") << "the reference box enables the list";
    EXPECT_NE(State(rounds[2], "vDisplay").find("60,60,100,100*"), std::string::npos)
        << "the reference drawn apart: " << State(rounds[2], "vDisplay");

    EXPECT_EQ(a->fBounds.left, b->fBounds.left) << "left edges on the reference b";
    EXPECT_EQ(b->fBounds.left, 70);
    // Top plus bottom is twice the centre, which avoids halving. For b that is 50 + 60 = 110, so
    // a, 20 high, should land at 45 to 65.
    EXPECT_EQ(a->fBounds.top + a->fBounds.bottom, b->fBounds.top + b->fBounds.bottom) << "centres on b";
    EXPECT_EQ(a->fBounds.right - a->fBounds.left, 30) << "moved, not resized";
    EXPECT_EQ(TheAlignSettings().hType, 1) << "remembered";
    EXPECT_FALSE(TheAlignSettings().hDistribute);
}

// Runs three scripts on the same three objects, checking that each apply works from the starting
// positions and that the whole dialog counts as a single undoable change.
TEST_F(EditorDialogsTest, ApplyingTwiceLeavesOneAlignmentAndCancellingLeavesNone)
{
    // Top, left, bottom, right again: the lefts are 10, 50 and 100, the rights 30, 60 and 140.
    const TbRect start[] = { { 0, 10, 10, 30 }, { 20, 50, 30, 60 }, { 40, 100, 50, 140 } };
    struct Case {
        const char* what;
        std::vector<DialogScriptStep> steps;
        std::vector<int16_t> rights;   // empty: where they started
    };
    // The first case tells a fresh start from a stacked one. Left edges at 10 give rights of 30,
    // 20 and 50, so aligning right edges on top of that would stop at 50; only working from the
    // starting rectangles gives 140.
    const Case cases[] = {
        { "left, then right edges: only the right", { Press("h1"), Press("bApply"), Press("h3"), Press("bApply"), Press("bOK") },
          { 140, 140, 140 } },
        { "applied, then cancelled", { Press("h1"), Press("bApply"), Press("bCancel") }, {} },
        { "applied, then closed by the window", { Press("h3"), Press("bApply"), DialogScriptStep::Cancel(DialogKind::Form) }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogScript().Reset();
        TheAlignSettings() = {};
        Page page;
        std::vector<LayoutObject*> objects;
        for (size_t i = 0; i < 3; ++i)
            objects.push_back(page.Add(std::string(1, char('a' + i)), start[i], true));
        for (const DialogScriptStep& s : c.steps)
            DialogScript().Push(s);
        RunAlignDialog(*page.editor);
        // Nothing pending means the dialog took every answer and did not close before the script
        // ended.
        EXPECT_EQ(DialogScript().Pending(), 0u);
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(objects[i]->fBounds.right, c.rights.empty() ? start[i].right : c.rights[i]) << i;
        // The cancelled cases have already been compared with their starting positions, so only
        // the applied one goes on to the undo check.
        if (c.rights.empty())
            continue;
        page.editor->UndoRedo(true);
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(objects[i]->fBounds.left, start[i].left) << "one undo puts back " << i;
        EXPECT_FALSE(page.editor->Undo().CanUndo()) << "one change, not two";
    }
}

// Follows the link between the equal-gaps radio and its distribution box in both directions:
// pressing h4 ticks chkHDist, and clearing chkHDist takes the radio back to h0. It ends with
// Cancel, yet the last choices are expected in the settings: cancelling undoes the moves, not the
// remembered options.
TEST_F(EditorDialogsTest, TheAlignDialogsRadioAndDistributionBoxesSwitchEachOther)
{
    Page page;
    for (const char* n : { "a", "b", "c" })
        page.Add(n, { 0, 0, 10, 10 }, true);
    DialogScript().Push(Press("h4"));
    DialogScript().Push(Press("chkHDist", { { "chkHDist", "0" } }));
    DialogScript().Push(Press("v2"));
    DialogScript().Push(Press("bCancel"));
    RunAlignDialog(*page.editor);
    const std::vector<DialogVariables>& r = DialogScript().FormRounds();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(State(r[0], "chkObj.enabled"), "0") << "both types none";
    EXPECT_EQ(State(r[0], "h4.enabled"), "1") << "three objects may spread";
    EXPECT_EQ(State(r[1], "chkHDist"), "1") << "equal gaps distribute";
    EXPECT_EQ(State(r[1], "chkObj.enabled"), "0");
    EXPECT_EQ(State(r[2], "h0"), "1") << "no distribution: equal gaps back to none";
    EXPECT_EQ(State(r[2], "h4"), "0");
    EXPECT_EQ(State(r[2], "chkObj.enabled"), "1");
    EXPECT_EQ(State(r[3], "ObjList.enabled"), "1");
    EXPECT_EQ(TheAlignSettings().hType, 0);
    EXPECT_EQ(TheAlignSettings().vType, 2);
}

// Checks the preview as plain numbers, with no dialog. The four samples are 59, 40, 20 and 40 wide
// and 20, 40, 40 and 60 high, and the guides are the coordinates the aligned edges or centres
// share.
TEST_F(EditorDialogsTest, ThePreviewPlacesItsSamplesAsTheSettingsWould)
{
    struct Case {
        const char* what;
        AlignSettings settings;
        bool reference;
        int16_t left[4], top[4];
        std::vector<int16_t> hGuides, vGuides;
    };
    // Centres: the reference spans 60 to 100, so the guide is 80, and the sample 59 wide starts at
    // 80 - 29 = 51. Thirds: lefts run from 10 to 150, a step of 46.67 cut to whole numbers, giving
    // 56 and 103. Equal gaps: the span of 180 less widths of 159 leaves 21, or 7 per gap, so the
    // second sample starts at 69 + 7 = 76; its guides list both edges of each sample.
    const Case cases[] = {
        { "nothing", { 0, 0, false, false }, false, { 10, 60, 110, 150 }, { 10, 60, 120, 130 }, {}, {} },
        { "left edges at the leftmost", { 1, 0, false, false }, false, { 10, 10, 10, 10 }, { 10, 60, 120, 130 }, { 10 }, {} },
        { "centres on the reference", { 2, 0, false, false }, true, { 51, 60, 70, 60 }, { 10, 60, 120, 130 }, { 80 }, {} },
        { "bottom edges at the lowest", { 0, 3, false, false }, false, { 10, 60, 110, 150 }, { 170, 150, 150, 130 }, {}, { 190 } },
        { "left edges spread by thirds", { 1, 0, true, false }, false, { 10, 56, 103, 150 }, { 10, 60, 120, 130 },
          { 10, 56, 103, 150 }, {} },
        { "equal gaps across", { 4, 0, true, false }, false, { 10, 76, 123, 150 }, { 10, 60, 120, 130 },
          { 10, 69, 76, 116, 123, 143, 150, 190 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AlignPreview p = ComputeAlignPreview(c.settings, c.reference);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(p.samples[i].left, c.left[i]) << i;
            EXPECT_EQ(p.samples[i].top, c.top[i]) << i;
        }
        EXPECT_EQ(p.samples[0].right - p.samples[0].left, 59) << "moved, not resized";
        EXPECT_EQ(p.hGuides, c.hGuides);
        EXPECT_EQ(p.vGuides, c.vGuides);
        EXPECT_EQ(p.reference, c.reference);
    }
}

// Three runs of the grid dialog share one parameter struct, which is both the starting values and
// the result. Columns and rows count the original, so 1 by 1 makes no copy.
TEST_F(EditorDialogsTest, TheGridDialogsOkNeedsACopyAndItsNumbersAreRemembered)
{
    DuplicateManyParams p;
    EXPECT_EQ(p.columns, 1);
    EXPECT_EQ(p.hStep, 50);
    EXPECT_EQ(p.numbering, 1);
    DialogScript().Push(Press("HCopies", { { "HCopies", "2" } }));
    DialogScript().Push(Press("chkNum", { { "chkNum", "1" } }));
    DialogScript().Push(Press("N2"));
    // The step down is typed in the same answer as OK, so the dialog has to read the fields before
    // it closes.
    DialogScript().Push(Press("bOK", { { "VOffset", "15" } }));
    EXPECT_TRUE(DuplicateManyDialog(true).Run(p));
    const std::vector<DialogVariables>& r = DialogScript().FormRounds();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(DialogScript().LastFormName(), kDuplicateManyForm);
    EXPECT_EQ(State(r[0], "bOK.enabled"), "0") << "1 by 1 is the original alone";
    EXPECT_EQ(State(r[0], "chkNum"), "1") << "mode 1";
    EXPECT_EQ(State(r[0], "N1"), "1");
    EXPECT_EQ(State(r[0], "N1.enabled"), "1");
    EXPECT_EQ(State(r[0], "HOffset"), "50");
    EXPECT_EQ(State(r[1], "bOK.enabled"), "1") << "2 across makes a copy";
    EXPECT_EQ(State(r[3], "N2"), "1");
    EXPECT_EQ(p.columns, 2);
    EXPECT_EQ(p.rows, 1);
    EXPECT_EQ(p.vStep, 15);
    EXPECT_EQ(p.numbering, 2);

    // Numbering off is remembered as mode 0; a grid of one is refused even when OK is
    // pressed; cancelled, the numbers typed still stay.
    DialogScript().Reset();
    // Back to the defaults, so the numbers kept from the first run cannot satisfy the checks of
    // this one.
    p = {};
    DialogScript().Push(Press("chkNum", { { "chkNum", "0" }, { "HCopies", "1" } }));
    DialogScript().Push(Press("bOK"));
    // Three rows are typed together with Cancel: Run answers false, but p.rows still becomes 3.
    DialogScript().Push(Press("bCancel", { { "VCopies", "3" } }));
    EXPECT_FALSE(DuplicateManyDialog(true).Run(p));
    ASSERT_EQ(DialogScript().FormRounds().size(), 3u) << "OK on a grid of one kept the dialog open";
    EXPECT_EQ(State(DialogScript().FormRounds()[1], "N1.enabled"), "0");
    EXPECT_EQ(p.rows, 3);
    EXPECT_EQ(p.numbering, 0);

    // Without numbering for the selection its three objects are dimmed and the mode kept.
    DialogScript().Reset();
    p = {};
    // A mode other than the default 1, so that keeping it can be told apart from resetting it.
    p.numbering = 2;
    DialogScript().Push(Press("bOK", { { "VCopies", "2" } }));
    EXPECT_TRUE(DuplicateManyDialog(false).Run(p));
    for (const char* name : { "chkNum", "N1", "N2" })
        EXPECT_EQ(State(DialogScript().FormRounds()[0], std::string(name) + ".enabled"), "0") << name;
    EXPECT_EQ(p.numbering, 2);
}

// Goes through the editor's command instead of calling the dialog, to show that the typed numbers
// reach the page. Three across includes the original, so the page ends with three objects.
TEST_F(EditorDialogsTest, TheObjectMenusDuplicateManyRunsTheGridDialog)
{
    Page page;
    page.Add("r", { 0, 0, 10, 10 }, true);
    DialogScript().Push(DialogScriptStep::Form(kDuplicateManyForm, { { "HCopies", "3" }, { "HOffset", "20" } }, "bOK"));
    ASSERT_TRUE(page.editor->DoCommand(288 << 16 | 20));
    EXPECT_EQ(page.editor->CountPageObjects(1), 3);
    std::string lefts;
    for (LayoutObject* o = page.editor->PageFirst(); o; o = o->GetNext())
        lefts += std::to_string(o->fBounds.left) + " ";
    // This is chain order, not position: the original at 0 comes first, then the copy at 40, then
    // the one at 20.
    EXPECT_EQ(lefts, "0 40 20 ") << "the typed step across";
}

// Table of both choosers, called through a function pointer. A current size out of range is
// replaced by a default in the field: 200 or 0 shows 12 for fonts, 34 or 0 shows 1 for lines. The
// limits 127 and 33 are themselves accepted.
TEST_F(EditorDialogsTest, TheSizeChoosersStartInRangeAndCancelAnswersMinus1000)
{
    struct Case {
        const char* what;
        int16_t (*choose)(int16_t);
        const char* form;
        int16_t current;
        const char* shown;
        bool cancel;
        // Serves twice: the number typed into Size and the value the chooser must return. In a
        // cancelled case nothing is typed and it is only the expected return.
        int16_t answer;
    };
    const Case cases[] = {
        { "a font size of 200", ChooseFontSize, kFontSizeForm, 200, "12", false, 24 },
        { "a font size of 0", ChooseFontSize, kFontSizeForm, 0, "12", false, 9 },
        { "a font size of 127", ChooseFontSize, kFontSizeForm, 127, "127", false, 127 },
        { "a font size cancelled", ChooseFontSize, kFontSizeForm, 14, "14", true, kAskCancelled },
        { "a width of 0", ChooseLineSize, kLineSizeForm, 0, "1", false, 3 },
        { "a width of 34", ChooseLineSize, kLineSizeForm, 34, "1", false, 33 },
        { "a width of 33", ChooseLineSize, kLineSizeForm, 33, "33", false, 33 },
        { "a width cancelled", ChooseLineSize, kLineSizeForm, 5, "5", true, kAskCancelled },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogScript().Reset();
        if (c.cancel)
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        else
            DialogScript().Push(DialogScriptStep::Form(c.form, { { "Size", std::to_string(c.answer) } }, "bOK"));
        EXPECT_EQ(c.choose(c.current), c.answer);
        EXPECT_EQ(DialogScript().LastFormName(), c.form);
        EXPECT_EQ(State(DialogScript().LastFormVariables(), "Size"), c.shown);
    }
}

TEST_F(EditorDialogsTest, TheTextMenusOtherSizeAsksTheChooser)
{
    Page page;
    // Out of the font chooser's range, so the field should open with 12 rather than 300.
    page.editor->fDefaultText.size = 300;
    DialogScript().Push(DialogScriptStep::Form(kFontSizeForm, { { "Size", "18" } }, "bOK"));
    page.editor->DoEditingCommand(107, 20);
    EXPECT_EQ(State(DialogScript().LastFormVariables(), "Size"), "12");
    EXPECT_EQ(page.editor->fDefaultText.size, 18);
}

// The sorts are told only the array, the record count and the record size, so the key must be the
// first member and whole records must move with it.
TEST_F(EditorDialogsTest, TheRecordSortsOrderByTheirLeadingKey)
{
    struct Short {
        int16_t key;
        char tag;
    };
    Short s[] = { { 5, 'a' }, { -2, 'b' }, { 9, 'c' }, { 0, 'd' }, { 5, 'e' } };
    SortRecordsByShortKey(s, 5, int32_t(sizeof(Short)));
    std::string order;
    for (const Short& r : s)
        order += r.tag;
    EXPECT_EQ(s[0].key, -2);
    EXPECT_EQ(s[4].key, 9);
    // Only the first two tags are compared: a and e share the key 5, and the test does not fix
    // which of them comes first.
    EXPECT_EQ(order.substr(0, 2), "bd");
    struct Long {
        int32_t key;
        int32_t payload;
    };
    Long l[] = { { 70000, 1 }, { -70000, 2 }, { 3, 3 } };
    SortRecordsByLongKey(l, 3, int32_t(sizeof(Long)));
    // The payloads show that records travel whole: -70000 brings its 2 to the front, while moving
    // the keys alone would leave 1, 2, 3.
    EXPECT_EQ(l[0].payload, 2);
    EXPECT_EQ(l[1].payload, 3);
    EXPECT_EQ(l[2].payload, 1);
}

} // namespace

namespace {

// A separate fixture, because this test reads the shipped forms from a database run in a child
// process instead of scripting answers.
class EditorDialogFormsRunTest : public dbrun::DatabaseRunFixture {};

// Guards the names the dialogs rely on: an object renamed or removed in a shipped form shows up
// here by form and name.
TEST_F(EditorDialogFormsRunTest, TheShippedDialogFormsHoldEveryObjectTheDialogsFill)
{
    newDatabase = true;
    // The lambda captures nothing, so its table is built inside it, and its findings come back to
    // the parent as reported text.
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            struct Wanted {
                const char* form;
                std::vector<const char*> names;
            };
            const Wanted wanted[] = {
                { kAlignForm, { "h0", "h1", "h2", "h3", "h4", "v0", "v1", "v2", "v3", "v4", "chkHDist", "chkVDist", "chkObj",
                                "ObjList", "vDisplay", "bApply", "bOK" } },
                { kDuplicateManyForm, { "HCopies", "VCopies", "HOffset", "VOffset", "chkNum", "N1", "N2", "bOK" } },
                { kFontSizeForm, { "Size", "bOK" } },
                { kLineSizeForm, { "Size", "bOK" } },
            };
            std::string missing;
            for (const Wanted& w : wanted) {
                ProgramForm form;
                // A form that cannot be read is listed by its own name, and its objects are
                // skipped, since there is nothing to search.
                if (!ReadProgramForm(w.form, &form)) {
                    missing += std::string(" ") + w.form;
                    continue;
                }
                for (const char* name : w.names)
                    if (!form.Find(name))
                        missing += std::string(" ") + w.form + "." + name;
            }
            testsupport::ChildReport("missing", missing);
        },
        ProgramLayers());
    // Comparing the whole text with an empty string makes a failure print every missing form and
    // object at once.
    EXPECT_EQ(out.Text("missing"), "");
}

} // namespace
