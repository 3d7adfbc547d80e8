// Editing the selection of a page as a whole: the drawing order (each change one undo
// step that puts the chain back), alignment and distribution by their keys, copies in
// a grid (the 1 by 1 grid, the question above 100 copies, a failing copy rolled back),
// deletion refused in a user form, arrow moves and resizes, renaming, and the Object
// menu's items reaching them.
#include "tests/design/formeditor/EditingPage.h"

#include "forms/windows/ProgressWindows.h"

#include "design/formeditor/Selection.h"
#include "design/formeditor/UndoRecords.h"
#include "design/formobjects/TextObject.h"

#include <memory>
#include <vector>

namespace {

using namespace editingpage;

class SelectionEditingTest : public EditingTest {};

TEST_F(SelectionEditingTest, TheDrawingOrderChangesAsOneStepThatUndoPutsBack)
{
    // Each letter of `selected` names one object, and `op` is the editor method under test, called
    // through a member pointer so that all cases share one check. `after` is the expected chain,
    // read from the back of the page to the front.
    struct Case {
        const char* what;
        const char* selected;
        void (LayoutEditor::*op)();
        const char* after;
    };
    // Moving to an end gathers the selected objects without mixing them: ACE to the front leaves B
    // and D first, then A, C, E. With CD one step back, C passes B first (ACBDE), then D passes B
    // (ACDBE); taking D first would swap C and D twice and change nothing. With AB, B must not
    // pass A, which is selected and already at the end.
    const Case cases[] = {
        { "to the front, old order kept", "ACE", &LayoutEditor::BringToFront, "BDACE" },
        { "to the back, old order kept", "BD", &LayoutEditor::SendToBack, "BDACE" },
        { "one step back", "C", &LayoutEditor::SendBackward, "ACBDE" },
        { "one step forward", "C", &LayoutEditor::BringForward, "ABDCE" },
        { "each selected object one step back", "CD", &LayoutEditor::SendBackward, "ACDBE" },
        { "the first object cannot go further back", "A", &LayoutEditor::SendBackward, "ABCDE" },
        { "selected objects at the back stay in their order", "AB", &LayoutEditor::SendBackward, "ABCDE" },
        { "the last object cannot go further forward", "E", &LayoutEditor::BringForward, "ABCDE" },
        { "nothing selected changes nothing", "", &LayoutEditor::BringToFront, "ABCDE" },
    };
    // A new page for each case gives an empty undo list and `modified` still false, so both can be
    // checked against this one operation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        // The five objects share one rectangle, so only their place in the chain can tell the
        // results apart.
        for (const char* n : { "A", "B", "C", "D", "E" })
            page.Add(n, { 0, 0, 10, 10 });
        page.Select(c.selected);
        (page.editor->*c.op)();
        EXPECT_EQ(page.Chain(), c.after);
        // An expected chain equal to the start means that the operation was refused. It must then
        // leave neither an undo step nor a modified form.
        const bool changed = std::string(c.after) != "ABCDE";
        EXPECT_EQ(page.editor->modified, changed);
        EXPECT_EQ(page.editor->Undo().CanUndo(), changed) << "a change is one step, no change none";
        if (!changed)
            continue;
        EXPECT_EQ(UndoMenuText(page.editor->Undo(), false), u"Undo Stacking Order");
        // `UndoRedo(true)` undoes and `UndoRedo(false)` redoes. Going both ways shows that the
        // step holds the old order as well as the new one.
        page.editor->UndoRedo(true);
        EXPECT_EQ(page.Chain(), "ABCDE");
        page.editor->UndoRedo(false);
        EXPECT_EQ(page.Chain(), c.after);
    }
    // The page table follows the chain's ends.
    Page page;
    // ABC with A brought to the front becomes BCA, so both ends of the chain change. The table
    // entry of page 1 holds the first and the last object and must follow.
    for (const char* n : { "A", "B", "C" })
        page.Add(n, { 0, 0, 10, 10 });
    page.Select("A");
    page.editor->BringToFront();
    EXPECT_EQ(NameOf(page.editor->fPages.pages[1].first), "B");
    EXPECT_EQ(NameOf(page.editor->fPages.pages[1].second), "A");
}

TEST_F(SelectionEditingTest, LinkingByDragPutsTheTargetAfterTheSourceAndKeepsThatOrder)
{
    Page page;
    for (const char* n : { "A", "B", "C", "D", "E" })
        page.Add(n, { 0, 0, 10, 10 });
    // The flag starts false so that the true expected further down can only come from a link that
    // was really made.
    page.editor->customOrder = false;
    EXPECT_FALSE(page.editor->LinkObjects(page.Find("A"), page.Find("B"))) << "already next";
    // An object cannot follow itself. Like the link to the object that is already next, this is
    // refused without leaving an undo step.
    EXPECT_FALSE(page.editor->LinkObjects(page.Find("A"), page.Find("A")));
    EXPECT_FALSE(page.editor->Undo().CanUndo());
    // D is lifted out of ABCDE and put in right behind A, which gives ADBCE; the others keep their
    // order.
    ASSERT_TRUE(page.editor->LinkObjects(page.Find("A"), page.Find("D")));
    EXPECT_EQ(page.Chain(), "ADBCE");
    EXPECT_TRUE(page.editor->customOrder) << "a save keeps the order set by hand";
    // Here the target A is the first object of the page. It goes behind C, so the page's first
    // object becomes D, and the table has to show that.
    ASSERT_TRUE(page.editor->LinkObjects(page.Find("C"), page.Find("A")));
    EXPECT_EQ(page.Chain(), "DBCAE");
    EXPECT_EQ(NameOf(page.editor->fPages.pages[1].first), "D");
    // Each link is a step of its own, so two undos lead back to the starting order.
    page.editor->UndoRedo(true);
    page.editor->UndoRedo(true);
    EXPECT_EQ(page.Chain(), "ABCDE");
}

TEST_F(SelectionEditingTest, AlignmentAndDistributionMoveByTheirKeys)
{
    // Rectangles are given as top, left, bottom, right. A kind of 0 leaves that axis alone; 1, 2
    // and 3 align the near edges, the centres and the far edges, and 4 makes the gaps equal.
    struct Case {
        const char* what;
        std::vector<TbRect> rects;
        int16_t hKind;
        bool hDistribute;
        int16_t vKind;
        std::vector<int16_t> lefts; // after, in the order given
        std::vector<int16_t> tops;
    };
    // Spreading keeps the outer objects: lefts from 0 to 30 over three intervals give steps of 10.
    // Equal gaps take the span 60 less three widths of 10, so 30 is shared by two gaps of 15 and
    // the middle object starts at 25. For centres the union runs from 0 to 50 with its middle at
    // 25, which puts widths 10 and 20 at 20 and 15. Bottoms meet at 25, so heights 10 and 22 give
    // tops 15 and 3.
    const Case cases[] = {
        { "left edges 0 10 11 30 spread to 0 10 20 30",
          { { 0, 0, 10, 5 }, { 0, 10, 10, 15 }, { 0, 11, 10, 16 }, { 0, 30, 10, 35 } }, 1, true, 0,
          { 0, 10, 20, 30 }, { 0, 0, 0, 0 } },
        { "two objects are not spread", { { 0, 0, 10, 5 }, { 0, 11, 10, 16 } }, 1, true, 0, { 0, 11 }, { 0, 0 } },
        { "equal gaps share the free space", { { 0, 0, 10, 10 }, { 0, 15, 10, 25 }, { 0, 50, 10, 60 } }, 4, true, 0,
          { 0, 25, 50 }, { 0, 0, 0 } },
        { "left to the smallest left", { { 0, 7, 10, 17 }, { 5, 30, 25, 40 } }, 1, false, 0, { 7, 7 }, { 0, 5 } },
        { "right to the greatest right", { { 0, 7, 10, 17 }, { 5, 30, 25, 40 } }, 3, false, 0, { 30, 30 }, { 0, 5 } },
        { "centres to the middle of both", { { 0, 0, 10, 10 }, { 5, 30, 25, 50 } }, 2, false, 0, { 20, 15 }, { 0, 5 } },
        { "tops to the smallest top", { { 8, 0, 18, 10 }, { 3, 30, 25, 50 } }, 0, false, 1, { 0, 30 }, { 3, 3 } },
        { "bottoms to the greatest bottom", { { 8, 0, 18, 10 }, { 3, 30, 25, 50 } }, 0, false, 3, { 0, 30 }, { 15, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        std::vector<LayoutObject*> objects;
        for (size_t i = 0; i < c.rects.size(); ++i)
            objects.push_back(page.Add(std::string(1, char('a' + i)), c.rects[i], true));
        page.editor->AlignSelection(c.hKind, c.hDistribute, nullptr, c.vKind, false, nullptr);
        for (size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i]->fBounds.left, c.lefts[i]) << i;
            EXPECT_EQ(objects[i]->fBounds.top, c.tops[i]) << i;
            EXPECT_EQ(objects[i]->fBounds.right - objects[i]->fBounds.left, c.rects[i].right - c.rects[i].left)
                << "moved, not resized";
        }
        // One undo puts back the whole selection, not one object at a time. Where nothing was to
        // move, the starting positions must hold as well.
        page.editor->UndoRedo(true);
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(objects[i]->fBounds.left, c.rects[i].left) << "undone " << i;
    }
    // A reference object stands for the selection's bounds; the Alignment menu's items
    // reach the same operation (item 2: right edges).
    Page page;
    LayoutObject* a = page.Add("a", { 0, 0, 10, 10 }, true);
    LayoutObject* b = page.Add("b", { 0, 50, 10, 60 }, true);
    // Distribution is asked for together with a reference object. The reference wins: `a` goes to
    // its left edge 50.
    page.editor->AlignSelection(1, true, b, 0, false, nullptr);
    EXPECT_EQ(a->fBounds.left, 50) << "to the reference's left, not spread";
    // A command number carries the menu in its high 16 bits and the item in the low 16.
    ASSERT_TRUE(page.editor->DoCommand(109 << 16 | 2));
    EXPECT_EQ(a->fBounds.right, 60);
}

TEST_F(SelectionEditingTest, CopiesInAGridAskAbove100AndAFailingCopyLeavesNone)
{
    // Makes n selected objects of 10 by 10 side by side, their left edges 20 apart, named r0, r1
    // and so on.
    auto rows = [](int n) {
        auto page = std::make_unique<Page>();
        for (int i = 0; i < n; ++i)
            page->Add("r" + std::to_string(i), { 0, int16_t(i * 20), 10, int16_t(i * 20 + 10) }, true);
        return page;
    };
    auto count = [](Page& p) { return p.editor->CountPageObjects(1); };
    // This is a reference to the shared settings that `DuplicateMany(true)` uses without a dialog.
    // What is assigned here stays in force for the blocks below: the 1 by 2 grid set in the first
    // one also serves the 50 and the 51 objects.
    DuplicateManyParams& params = TheDuplicateManyParams();

    // A 1 by 1 grid copies nothing; 1 by 2 makes one copy a step across, named apart.
    {
        auto page = rows(1);
        // The fields begin with rows, columns, the step across and the step down. The original
        // fills the first cell, so a 1 by 1 grid has no cell left for a copy.
        params = { 1, 1, 30, 0, 0 };
        EXPECT_FALSE(page->editor->DuplicateMany(true));
        EXPECT_EQ(count(*page), 1);
        EXPECT_FALSE(page->editor->Undo().CanUndo());
        params = { 1, 2, 30, 0, 0 };
        EXPECT_TRUE(page->editor->DuplicateMany(true));
        ASSERT_EQ(count(*page), 2);
        LayoutObject* copy = page->editor->PageFirst()->GetNext();
        EXPECT_EQ(copy->fBounds.left, 30);
        EXPECT_NE(NameOf(copy), "r0") << "a name of its own";
        page->editor->UndoRedo(true);
        EXPECT_EQ(count(*page), 1);
    }
    // 50 objects in a 1 by 2 grid make 100 copies without asking; 51 ask with the
    // shipped question ("$" the grid's cells), and a refusal makes none.
    {
        // The limit counts objects times cells, originals included: 50 times 2 is 100 and passes,
        // 51 times 2 is 102 and asks.
        auto page = rows(50);
        EXPECT_TRUE(page->editor->DuplicateMany(true));
        EXPECT_EQ(count(*page), 100);
        EXPECT_EQ(DialogScript().DialogsRun(), 0);
    }
    {
        auto page = rows(51);
        EXPECT_FALSE(page->editor->DuplicateMany(true)) << "no answer scripted: cancelled";
        EXPECT_EQ(count(*page), 51);
        ASSERT_EQ(DialogScript().DialogsRun(), 1);
        EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), "Make 2 copies of each selected object?");
        // With an answer queued, the same call is now accepted instead of cancelled.
        DialogScript().Push(DialogScriptStep::Form("", {}));
        // The copies are made under the progress window, closed at the end.
        int16_t depth = 0;
        TheSelectionEditingHooks().makeCopy = [&](LayoutEditor& e, LayoutObject* source, int16_t dh, int16_t dv) {
            // The depth is sampled while copies are being made, as it is back at 0 once the call
            // returns.
            depth = std::max(depth, CurrentProgressDepth());
            return MakeGridClone(e, source, dh, dv);
        };
        EXPECT_TRUE(page->editor->DuplicateMany(true));
        // The hook outlives this block while its lambda refers to the local `depth`, so it must be
        // taken out before the block ends.
        TheSelectionEditingHooks().makeCopy = nullptr;
        EXPECT_EQ(count(*page), 102);
        EXPECT_EQ(depth, 1);
        EXPECT_EQ(CurrentProgressDepth(), 0);
    }
    // The copy maker fails at the fourth copy: the three made go again.
    {
        auto page = rows(2);
        int made = 0;
        TheSelectionEditingHooks().makeCopy = [&](LayoutEditor& e, LayoutObject* source, int16_t dh, int16_t dv) {
            // The fourth call returns null. Two objects with three free cells each would need six
            // copies, so a count of 4 shows that the work stops at the first failure.
            return ++made > 3 ? nullptr : MakeGridClone(e, source, dh, dv);
        };
        params = { 2, 2, 30, 20, 0 };
        EXPECT_FALSE(page->editor->DuplicateMany(true));
        EXPECT_EQ(made, 4);
        EXPECT_EQ(page->Chain(), "r0r1");
        EXPECT_FALSE(page->editor->Undo().CanUndo()) << "the group went with its copies";
        TheSelectionEditingHooks().makeCopy = nullptr;
    }
    // With its dialog: the dialog's grid; cancelled, nothing.
    {
        auto page = rows(1);
        // The hook stands in for the dialog: it fills in the grid and returns true for OK, false
        // for Cancel. Three rows 15 apart make two copies of the one object.
        TheSelectionEditingHooks().duplicateManyDialog = [](DuplicateManyParams& p) {
            p = { 3, 1, 0, 15, 0 };
            return true;
        };
        ASSERT_TRUE(page->editor->DoCommand(288 << 16 | 20));
        EXPECT_EQ(count(*page), 3);
        EXPECT_EQ(UndoMenuText(page->editor->Undo(), false), u"Undo Duplicate");
        TheSelectionEditingHooks().duplicateManyDialog = [](DuplicateManyParams&) { return false; };
        EXPECT_FALSE(page->editor->DuplicateMany(false));
        EXPECT_EQ(count(*page), 3);
    }
}

TEST_F(SelectionEditingTest, ArrowKeysMoveOrResizeButNeverWhollyAboveTheForm)
{
    struct Case {
        const char* what;
        TbRect start;
        int16_t dh, dv;
        bool command;
        TbRect after;
    };
    // An object is held back once its far edge would reach 0: a bottom of 5 moved by -5 gives 0
    // and is refused, while -4 leaves 1 and is allowed. With Command only the bottom right corner
    // moves: right 30 + 5 is 35, bottom 20 - 2 is 18.
    const Case cases[] = {
        { "a move", { 10, 10, 20, 30 }, 1, 2, false, { 12, 11, 22, 31 } },
        { "wholly above the form: kept", { 0, 10, 5, 30 }, 0, -5, false, { 0, 10, 5, 30 } },
        { "partly above: moved", { 0, 10, 5, 30 }, 0, -4, false, { -4, 10, 1, 30 } },
        { "wholly left of the form: kept", { 10, 0, 20, 8 }, -8, 0, false, { 10, 0, 20, 8 } },
        { "Command resizes from the top-left", { 10, 10, 20, 30 }, 5, -2, true, { 10, 10, 18, 35 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        LayoutObject* o = page.Add("a", c.start, true);
        TbEventRecord event {};
        event.modifiers = c.command ? kModifierCommand : 0;
        page.editor->NudgeSelection(c.dh, c.dv, &event);
        EXPECT_EQ(o->fBounds.top, c.after.top);
        EXPECT_EQ(o->fBounds.left, c.after.left);
        EXPECT_EQ(o->fBounds.bottom, c.after.bottom);
        EXPECT_EQ(o->fBounds.right, c.after.right);
        // The moves that were held back are expected to show the same text, so a step is recorded
        // for them too.
        EXPECT_EQ(UndoMenuText(page.editor->Undo(), false), c.command ? u"Undo Resize" : u"Undo Move")
            << "groups 7 and 8 of the shipped list";
        page.editor->UndoRedo(true);
        EXPECT_EQ(o->fBounds.left, c.start.left);
        EXPECT_EQ(o->fBounds.bottom, c.start.bottom);
    }
}

TEST_F(SelectionEditingTest, AUserFormRefusesToDeleteOrMoveWhatItMayNotChange)
{
    Page page;
    page.editor->SetUserFormMode(true);
    LayoutObject* kept = page.Add("k", { 10, 10, 20, 20 }, true);
    page.Add("f", { 30, 10, 40, 20 }, true);
    // Only `k` is closed to change; `f` keeps the setting it was created with. One such object is
    // enough to refuse the deletion of the whole selection.
    kept->fUserChange = 0;
    EXPECT_FALSE(page.editor->ClearSelection());
    EXPECT_EQ(page.Chain(), "kf") << "nothing deleted, not even the object it may change";
    EXPECT_FALSE(page.editor->Undo().CanUndo());
    ASSERT_EQ(DialogScript().DialogsRun(), 1);
    EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), "This object cannot be deleted in this form.");
    // The event may be null, which counts as no modifier key held: a plain move.
    page.editor->NudgeSelection(5, 0, nullptr);
    EXPECT_EQ(kept->fBounds.left, 10);
    EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), "This object cannot be moved or resized in this form.");
    // Once the object may change, it goes.
    kept->fUserChange = 1;
    EXPECT_TRUE(page.editor->ClearSelection());
    EXPECT_EQ(page.Chain(), "");
}

TEST_F(SelectionEditingTest, RenamingCutsTheNameAndKeepsItUnique)
{
    Page page;
    page.Add("Taken", { 0, 0, 10, 10 });
    LayoutObject* o = page.Add("a", { 0, 20, 10, 30 }, true);
    const std::string longName(40, 'x');
    // This method takes plain characters and their count, and cuts 40 of them to 30.
    page.editor->RenameSelectedObject(reinterpret_cast<const uint8_t*>(longName.data()), int32_t(longName.size()));
    EXPECT_EQ(NameOf(o), std::string(30, 'x'));
    // `RenameSelectedObjectTo` takes a string with its length in the first byte. Since another
    // object has this name, the result keeps the beginning but differs from it.
    const uint8_t taken[] = { 5, 'T', 'a', 'k', 'e', 'n' };
    page.editor->RenameSelectedObjectTo(taken);
    EXPECT_NE(NameOf(o), "Taken");
    EXPECT_EQ(NameOf(o).substr(0, 5), "Taken");
    EXPECT_TRUE(page.editor->modified);
    // Selecting the same kind: every rectangle, not the text.
    page.Add<TextObject>("t", { 50, 0, 60, 10 });
    // The selection is emptied first, so the count of 2 comes from `SelectSameKind` alone: "Taken"
    // and the renamed object.
    page.Select("");
    EXPECT_TRUE(page.editor->SelectSameKind(o));
    EXPECT_EQ(page.editor->CountSelectedObjects(), 2);
}

} // namespace
