// Drags from other windows over a form editor's area, through the area's own events
// (83 while the drag moves, 82 on the drop): what each source adds, where, what it
// changes in place, and that one undo step takes a drop away.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/VarObject.h"

#include <functional>

namespace {

using namespace editingpage;

class ObjectDropsTest : public EditingTest {};

// Zoom 1 and zero origins make a point in the area equal to a point on the form, so tests can
// compare a drag's point with object bounds without converting. The rectangle reads top, left,
// bottom, right: content 400 high and 600 wide.
void Ready(LayoutEditor* e)
{
    e->modifiable = true;
    e->zoom = 1.0;
    e->hOrigin = e->vOrigin = 0;
    e->contentRect = TbRect { 0, 0, 400, 600 };
}

// Takes the editor pointer by reference because the callback is handed the address of the caller's
// own pointer, not of a copy.
void Send(LayoutEditor*& e, int16_t code, const FormDrag& drag)
{
    FormAreaEvent event;
    event.code = code;
    // The event borrows the caller's drag, so the pointer is good for the length of this call.
    event.drag = &drag;
    EditorAreaCallback(&e, event);
}

// In over the area, a move to the point, the drop there.
void DragAndDrop(LayoutEditor*& e, FormDrag drag, TbPoint at)
{
    // Phase 2 is the way in, phase 0 a move, phase 1 (used further down) the leaving. The way in
    // is put at 5, 5, away from the final point, so an object built there has to follow the move
    // to end up at the drop point. The drag is a by-value copy, so the caller's stays as it was.
    drag.phase = 2;
    drag.where = TbPoint { 5, 5 };
    Send(e, kAreaTrackDrag, drag);
    drag.phase = 0;
    drag.where = at;
    Send(e, kAreaTrackDrag, drag);
    // The drop carries the same point and modifiers as the last move.
    Send(e, kAreaDrop, drag);
}

// Reads a length-prefixed name: byte 0 is the length and the text follows, so 4 then "List" gives
// "List". No terminating zero is needed.
std::string PName(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Sets just the window and the list name; the rest keeps the defaults of FormDrag, and each case
// fills in what its source needs.
FormDrag Source(FormDropSource::Window window, const std::string& list)
{
    FormDrag d;
    d.source.window = window;
    d.source.list = list;
    return d;
}

TEST_F(ObjectDropsTest, EachSourceAddsItsObjectAtTheDropPointAsOneUndoStep)
{
    // Source form for the last case, with a and c selected and b not, so copying the selection
    // must skip b. It is declared outside the loop because that case's lambda captures it by
    // reference.
    Page other;
    other.Add("a", { 10, 10, 20, 30 }, true);
    other.Add("b", { 40, 10, 50, 30 });
    other.Add("c", { 70, 10, 80, 30 }, true);
    struct Case {
        const char* what;
        std::function<FormDrag()> drag;
        // A "?" stands for at least one object whose name is not checked.
        std::string added;                            // the names added, empty for none
        std::function<void(LayoutObject*)> check;     // on the first object added
    };
    const TbPoint at { 50, 60 }; // v, h
    auto atDropPoint = [](LayoutObject* o) {
        EXPECT_EQ(o->fBounds.top, 50);
        EXPECT_EQ(o->fBounds.left, 60);
    };
    const Case cases[] = {
        { "a tool bar button: the tool its variable picks",
            [] {
                FormDrag d = Source(FormDropSource::kOwnWindow, "T3");
                // The value counts from zero, so 1 picks the second tool.
                d.toolValue = 1; // the group's second tool, a button
                return d;
            },
            "?",
            [&](LayoutObject* o) {
                atDropPoint(o);
                EXPECT_TRUE(o->IsVariable());
            } },
        { "a tool bar button whose variable holds the group's count makes nothing",
            [] {
                FormDrag d = Source(FormDropSource::kOwnWindow, "T3");
                // With three tools the valid values are 0 to 2, so 3 is one past the last and
                // nothing may be built.
                d.toolValue = 3;
                return d;
            },
            "", nullptr },
        { "the arrow makes nothing", [] { return Source(FormDropSource::kOwnWindow, "T12"); }, "", nullptr },
        { "an Explorer field: a field object of that field",
            [] {
                FormDrag d = Source(FormDropSource::kExplorer, "fl");
                d.table = 2;
                d.field = 3;
                return d;
            },
            "?",
            [&](LayoutObject* o) {
                atDropPoint(o);
                auto* f = dynamic_cast<FieldObject*>(o);
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->fTableNumber, 2);
                EXPECT_EQ(f->fFieldNumber, 3);
            } },
        { "a library picture with its cells: a picture button of one cell",
            [] {
                FormDrag d = Source(FormDropSource::kPictureLibrary, "ext_ListImage");
                d.picture = 5;
                d.pictureLayoutKnown = true;
                // Two columns and one row over 200 by 50 give a cell of 100 by 50, the size
                // checked below. The format expected starts with columns, rows and the picture
                // number after a question mark: 2;1;?5.
                d.pictureColumns = 2;
                d.pictureRows = 1;
                d.pictureWidth = 200;
                d.pictureHeight = 50;
                return d;
            },
            "?",
            [&](LayoutObject* o) {
                atDropPoint(o);
                auto* e = dynamic_cast<EditableObject*>(o);
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->DisplayFormat(), "2;1;?5;1");
                EXPECT_EQ(o->fBounds.right - o->fBounds.left, 100);
                EXPECT_EQ(o->fBounds.bottom - o->fBounds.top, 50);
            } },
        { "with Shift a picture menu",
            [] {
                FormDrag d = Source(FormDropSource::kPictureLibrary, "ext_ListImage");
                d.picture = 5;
                d.pictureLayoutKnown = true;
                d.pictureColumns = 2;
                d.pictureRows = 2;
                d.pictureWidth = 64;
                d.pictureHeight = 64;
                d.modifiers = kModifierShift;
                return d;
            },
            "?",
            [&](LayoutObject* o) {
                auto* e = dynamic_cast<EditableObject*>(o);
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->DisplayFormat(), "2;2;?5;1;2;2;2");
            } },
        { "a library picture whose cells are not known: the picture itself",
            [] {
                FormDrag d = Source(FormDropSource::kPictureLibrary, "ext_ListImage");
                // No cell layout is given, so the drop cannot be split into cells and yields a
                // plain image object.
                d.picture = 5;
                return d;
            },
            "?",
            [&](LayoutObject* o) {
                atDropPoint(o);
                auto* image = dynamic_cast<LibraryImageObject*>(o);
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->fLibraryId, 5);
            } },
        { "a choice list: a variable showing it",
            [] {
                FormDrag d = Source(FormDropSource::kListsWindow, "leslists");
                d.choiceList = 7;
                return d;
            },
            "?",
            [&](LayoutObject* o) {
                atDropPoint(o);
                auto* e = dynamic_cast<EditableObject*>(o);
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->GetChoiceList(), 7);
            } },
        { "a form of the editor's own table makes nothing",
            [] {
                FormDrag d = Source(FormDropSource::kExplorer, "explo_lh_form");
                // Table 1 is the one given to the editor by SetTable in the loop below. The next
                // case sends the same form with Alt added, so the modifier alone makes the
                // difference.
                d.formTable = 1;
                d.formName[0] = 4;
                std::memcpy(d.formName + 1, "List", 4);
                return d;
            },
            "", nullptr },
        { "with Alt it makes a subform of it",
            [] {
                FormDrag d = Source(FormDropSource::kExplorer, "explo_lh_form");
                d.formTable = 1;
                d.modifiers = kModifierOption;
                d.formName[0] = 4;
                std::memcpy(d.formName + 1, "List", 4);
                return d;
            },
            "?",
            [&](LayoutObject* o) {
                atDropPoint(o);
                auto* s = dynamic_cast<SubFormObject*>(o);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(PName(s->fDetailForm), "List");
                EXPECT_EQ(s->fBounds.bottom - s->fBounds.top, 100);
            } },
        { "another form editor: copies of its selection, names made free here",
            [&] {
                FormDrag d = Source(FormDropSource::kOtherWindow, "");
                d.otherEditor = other.editor;
                // The target page already has an "a", so the copy of a becomes a1, while c is free
                // and keeps its name. The copies stay at top 10 and do not move to the drop
                // point's 50.
                return d;
            },
            "a1c",
            [](LayoutObject* o) { EXPECT_EQ(o->fBounds.top, 10) << "copies keep their places"; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh page for each case keeps the modified flag, the undo steps and the chain from
        // carrying over.
        Page page;
        Ready(page.editor);
        // Lies well away from the drop point at 50, 60, so the drop falls on empty form. It also
        // supplies the name clash for the copying case.
        page.Add("a", { 200, 200, 210, 220 });
        page.editor->SetTable(1);
        DragAndDrop(page.editor, c.drag(), at);
        EXPECT_TRUE(page.editor->dropChain.empty()) << "the drop leaves nothing pending";
        const std::string chain = page.Chain();
        // Must stay an ASSERT: it ends the test on an empty chain, on which substr(1) would throw.
        // It also shows that new objects come after the existing one.
        ASSERT_EQ(chain.substr(0, 1), "a");
        const std::string added = chain.substr(1);
        if (c.added.empty()) {
            EXPECT_EQ(added, "");
            // A refused drop must not mark the form as changed. The undo check is skipped, as
            // there is no step to take back.
            EXPECT_FALSE(page.editor->modified);
            continue;
        }
        if (c.added != "?")
            EXPECT_EQ(added, c.added);
        else
            EXPECT_FALSE(added.empty());
        LayoutObject* first = page.Find("a")->GetNext();
        ASSERT_NE(first, nullptr);
        // The selection moves from the old object to what was dropped.
        EXPECT_EQ(first->fSelected, 1);
        EXPECT_EQ(page.Find("a")->fSelected, 0);
        if (c.check)
            c.check(first);
        EXPECT_TRUE(page.editor->modified);
        // A single call has to remove everything added, also when the drop made two objects: from
        // a, a1, c back to a.
        page.editor->UndoRedo(true);
        EXPECT_EQ(page.Chain(), "a") << "one undo step takes the drop away";
    }
    EXPECT_EQ(other.Chain(), "abc") << "the source form keeps its objects";
}

TEST_F(ObjectDropsTest, AFormDroppedOnASubformChangesItAndADragThatLeavesDropsNothing)
{
    Page page;
    Ready(page.editor);
    page.editor->SetTable(1);
    auto* sub = page.Add<SubFormObject>("s", { 100, 100, 200, 300 });
    // Starts at a value that differs from the -2 expected later, so that both the refusal and the
    // change can be seen.
    sub->fTable = -3;
    FormDrag form = Source(FormDropSource::kExplorer, "explo_lh_form");
    form.formTable = 2;
    form.formName[0] = 6;
    std::memcpy(form.formName + 1, "Detail", 6);
    form.phase = 0;
    // Inside the subform, which spans 100 to 200 down and 100 to 300 across.
    form.where = TbPoint { 150, 150 };
    // Table 2 is not related to the editor's table 1: the subform keeps its table.
    Send(page.editor, kAreaTrackDrag, form);
    Send(page.editor, kAreaDrop, form);
    EXPECT_EQ(sub->fTable, -3) << "a form of an unrelated table changes nothing";
    EXPECT_FALSE(page.editor->modified);
    // Alt takes it all the same.
    form.modifiers = kModifierOption;
    Send(page.editor, kAreaTrackDrag, form);
    // Has to be checked between the move and the drop, because the drop clears the target again.
    EXPECT_EQ(page.editor->dropTarget, sub);
    EXPECT_TRUE(page.editor->dropChain.empty()) << "over a subform nothing is built";
    Send(page.editor, kAreaDrop, form);
    EXPECT_EQ(page.Chain(), "s");
    EXPECT_EQ(sub->fTable, -2) << "a related table is named by its number negated";
    EXPECT_EQ(PName(sub->fDetailForm), "Detail");
    EXPECT_TRUE(page.editor->modified);
    EXPECT_EQ(page.editor->dropTarget, nullptr);

    // A picture let go over a picture button changes the button's picture reference
    // and adds nothing.
    {
        Page pictures;
        Ready(pictures.editor);
        auto* button = pictures.Add<VarObject>("p", { 100, 100, 150, 200 });
        button->fSubKind = 15;
        button->SetDisplayFormat("1;1;?3;1");
        FormDrag picture = Source(FormDropSource::kPictureLibrary, "ext_ListImage");
        picture.picture = 8;
        picture.modifiers = kModifierShift;
        // The way in at 5, 5 is outside the button and builds an object from the picture; the move
        // to 120, 150 lands on the button. The unchanged chain below proves that the object built
        // first was discarded. Shift is held, yet no picture menu appears.
        DragAndDrop(pictures.editor, picture, TbPoint { 120, 150 });
        EXPECT_EQ(pictures.Chain(), "p");
        // Just the picture number changes, from 3 to 8; the other parts of the format stay.
        EXPECT_EQ(button->DisplayFormat(), "1;1;?8;1");
        EXPECT_TRUE(pictures.editor->modified);
    }

    // A tool built on the way in goes when the drag leaves; a drop outside the content
    // rectangle after that adds nothing either.
    Page other;
    Ready(other.editor);
    FormDrag tool = Source(FormDropSource::kOwnWindow, "T3");
    tool.toolValue = 0;
    tool.phase = 2;
    tool.where = TbPoint { 20, 20 };
    Send(other.editor, kAreaTrackDrag, tool);
    EXPECT_EQ(other.editor->dropChain.size(), 1u);
    tool.phase = 1;
    tool.where = TbPoint { 500, 900 };
    Send(other.editor, kAreaTrackDrag, tool);
    EXPECT_TRUE(other.editor->dropChain.empty());
    // A form that may not change takes no drop.
    other.editor->modifiable = false;
    tool.phase = 0;
    // This point is inside the content, so the refusal can come only from the form not being
    // modifiable.
    tool.where = TbPoint { 20, 20 };
    Send(other.editor, kAreaDrop, tool);
    EXPECT_EQ(other.Chain(), "");
}

TEST_F(ObjectDropsTest, TheDragIsFollowedInTheAreasCoordinatesRightOfThePalette)
{
    // The area starts 64 pixels into the window (the palette on its left): the content
    // rectangle is kept in the window's coordinates, the mouse comes in the area's.
    struct Case {
        const char* what;
        TbPoint where; // in the area
        bool builds;
    };
    const Case cases[] = {
        { "left of where the window's content starts, inside the area's", { 20, 10 }, true },
        { "inside the window's content, past the area's right edge", { 20, 620 }, false },
        { "below the content", { 450, 100 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        Ready(page.editor);
        page.editor->areaRect = TbRect { 0, 64, 400, 664 };
        page.editor->contentRect = TbRect { 0, 64, 400, 664 };
        FormDrag tool = Source(FormDropSource::kOwnWindow, "T3");
        // A move (not the way in, which always builds) builds only over the content.
        tool.phase = 0;
        tool.where = c.where;
        Send(page.editor, kAreaTrackDrag, tool);
        EXPECT_EQ(page.editor->dropChain.size(), c.builds ? 1u : 0u);
        const TbRect lit = page.editor->dropHighlight;
        if (c.builds) {
            // The highlight is in the area's coordinates: the content's 64 to 664 less the 64 of
            // the area's left edge gives 0 to 600.
            EXPECT_EQ(lit.left, 0);
            EXPECT_EQ(lit.right, 600);
        } else {
            // Zero width means that no highlight is shown while the drag is off the content.
            EXPECT_EQ(lit.right - lit.left, 0);
        }
        if (c.builds) {
            Send(page.editor, kAreaDrop, tool);
            // The page started without objects, so anything in the chain came from this drop.
            EXPECT_FALSE(page.Chain().empty());
        }
    }
}

} // namespace
