// The tree views: the item model, the owner's messages, geometry, keys, the choice of
// variant, and a tree drawn onto the headless screen and read back from a PNG file.
#include "forms/windows/TreeViews.h"

#include "app/ToolboxStart.h"
#include "forms/appearance/AIcon.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/windows/OffscreenDrawing.h"
#include "framework/core/VMemoryMgr.h"
#include "host/Display.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEdit.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Tests call a tree view's methods directly and compare its answers, and the messages its owner
// callback leaves in gMessages, with worked-out values. The fixture resets these globals, points
// the view's tick source at FakeTicks and opens a headless screen with one window; Make then
// builds views in that window and Add fills them. The time FakeTicks gives changes only when a
// test adds to gNow, so double-click and type-ahead timing repeats exactly. gRefuse picks the
// message the callback answers true, which is how a test plays an owner that objects. Teardown
// runs the other way, views first, then window, then display.
uint32_t gNow = 1000;
uint32_t FakeTicks() { return gNow; }

// One call of the owner callback. The text is an owned copy, so it can be compared after the
// notice has gone, and it stays empty except for an edit-ended message that carries a label.
struct Message {
    int16_t message;
    int32_t item;
    std::string text;
};
std::vector<Message> gMessages;
// At -1 the label tests see edits go through, so that is the value for an owner that objects to
// nothing.
int16_t gRefuse = -1; // the message the owner answers true

// The owner of each view Make builds. The label is counted by labelLength, so it is copied by
// length and not as a terminated string. Returning true objects: it stops an edit from opening, or
// makes the item keep its old label when the edit ends.
bool Recording(ATreeView*, int16_t message, TreeItemNotice* notice)
{
    std::string text;
    if (message == kTreeEditEnded && notice->desc.label)
        text.assign(reinterpret_cast<const char*>(notice->desc.label), size_t(notice->desc.labelLength));
    gMessages.push_back({ message, notice->item, text });
    return message == gRefuse;
}

// Each entry of the result equals kind, so only its size or emptiness tells anything; use
// gMessages itself to see the item, text or order.
std::vector<int16_t> MessagesOf(int16_t kind)
{
    std::vector<int16_t> out;
    for (const Message& m : gMessages)
        if (m.message == kind)
            out.push_back(m.message);
    return out;
}

// Views stay in fViews until TearDown, so a test that calls Make in a loop has several views in
// the same window at once, all reporting to the same gMessages.
class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noted before CreateMemoryMgr runs, so that TearDown destroys the manager only if there
        // was none before this test.
        fMadeMemory = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
            // Tests below look up 'cicn' and 'CURS' resources, so the resource files have to be
            // open before a test body runs.
            fFiles.push_back(TbResFileOpenByName((testsupport::ShareDir() / file).string(), kTbResPermRead));
            ASSERT_NE(fFiles.back(), kTbResNoFile) << file;
            UseProgramByteOrder(fFiles.back());
        }
        // The display must run before a frame can be made on it, and both must exist before the
        // window.
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 400, 300 }, "7Q", false), 0);
        // A counted string: the first byte is the length, 1, and the text follows.
        const uint8_t title[] = { 1, 'T' };
        // Rectangles are given as top, left, bottom, right, so this window is 300 wide and 220
        // high with its corner at h 20, v 40. The pixel test relies on that corner.
        fWindow = TbWindowNew(TbRect { 40, 20, 260, 320 }, title, true, false, false, 0);
        ASSERT_NE(fWindow, nullptr);
        // Font settings and text measuring act on the current port, so tests that measure text
        // directly need the window's port to be current.
        TbPortSetCurrent(&fWindow->port);
        gMessages.clear();
        gRefuse = -1;
        gNow = 1000;
        // Without this the type-ahead and double-click tests would depend on how fast the machine
        // runs.
        gTreeViewTicks = FakeTicks;
        ResetOffscreenDrawing();
    }
    void TearDown() override
    {
        // The hook is global, so it is put back for code that runs after this fixture.
        gTreeViewTicks = TbTicksGet;
        // The views were built on fWindow and have a scroll bar in it, so they are destroyed while
        // the window still exists.
        fViews.clear();
        TbWindowDispose(fWindow);
        HostDisplayDestroyFrame();
        HostDisplayStop();
        ResetOffscreenDrawing();
        for (int16_t f : fFiles)
            TbResFileClose(f);
        // Last of all, after everything that may have been using the manager is gone.
        if (fMadeMemory)
            DestroyMemoryMgr();
    }

    // The default bounds are 280 wide and 200 high; the divider test counts on that width. The
    // view goes into fViews before the cast, so it is owned even if the cast fails. The result is
    // null when NewTreeView made nothing or made another class.
    ATreeView_Mac* Make(uint8_t flags, int16_t kind = 3, TbRect bounds = TbRect { 10, 10, 210, 290 })
    {
        ATreeView* view = NewTreeView(kind, flags, Recording, 77, bounds, fWindow);
        fViews.emplace_back(view);
        return dynamic_cast<ATreeView_Mac*>(view);
    }

    // Returns the new item's number, or -1 if nothing was inserted. Where order matters, pass the
    // previous sibling in after. The user value is just the label's length.
    static int32_t Add(ATreeView* view, int32_t parent, const char* label, uint32_t flags = 0, int32_t after = -1)
    {
        TreeItemDesc desc;
        // The descriptor's label pointer is not const because GetItem writes through the same
        // field, hence the cast for a literal.
        desc.label = reinterpret_cast<uint8_t*>(const_cast<char*>(label));
        desc.labelLength = int16_t(std::strlen(label));
        desc.flags = flags;
        desc.userValue = int32_t(std::strlen(label));
        return view->InsertItem(parent, after, &desc);
    }

    // GetItem writes the text into the buffer that desc.label points at and puts its length in
    // labelLength. For an item that does not exist the buffer would be unset, so a marker string
    // is returned and the comparison fails readably.
    static std::string Label(ATreeView* view, int32_t item)
    {
        uint8_t buffer[256];
        TreeItemDesc desc;
        desc.label = buffer;
        if (!view->GetItem(item, &desc))
            return "<none>";
        return std::string(reinterpret_cast<char*>(buffer), size_t(desc.labelLength));
    }

    // Lists the labels in sibling order. Passing -1 lists the top level, since the first child of
    // -1 is the first root.
    static std::vector<std::string> Children(ATreeView* view, int32_t parent)
    {
        std::vector<std::string> out;
        for (int32_t c = view->GetRelatedItem(parent, kTreeFirstChild); c != -1; c = view->GetRelatedItem(c, kTreeNextSibling))
            out.push_back(Label(view, c));
        return out;
    }

    bool fMadeMemory = false;
    std::vector<int16_t> fFiles;
    TbWindow* fWindow = nullptr;
    std::vector<std::unique_ptr<ATreeView>> fViews;
};

// --- model ---------------------------------------------------------------------------

TEST_F(TreeViewTest, InsertingAfterAnItemOfAnotherParentMakesTheFirstChild)
{
    ATreeView_Mac* view = Make(0);
    ASSERT_NE(view, nullptr);
    // An after item that exists but belongs to another parent is not an error: the new item goes
    // to the front of its siblings. C names a1, a child of A, so it lands before A and gives C, A,
    // B. A number that names no item at all, such as 99, is refused instead.
    const int32_t a = Add(view, -1, "A");
    const int32_t b = Add(view, -1, "B", 0, a);
    const int32_t a1 = Add(view, a, "A1");
    Add(view, a, "A2", 0, a1);
    Add(view, b, "B1");
    Add(view, b, "B0", 0, a1); // a1 is not a child of b
    Add(view, -1, "C", 0, a1); // nor of the root
    EXPECT_EQ(Children(view, -1), (std::vector<std::string> { "C", "A", "B" }));
    EXPECT_EQ(Children(view, a), (std::vector<std::string> { "A1", "A2" }));
    EXPECT_EQ(Children(view, b), (std::vector<std::string> { "B0", "B1" }));
    // Invalid parent or after items insert nothing.
    EXPECT_EQ(Add(view, 99, "X"), -1);
    EXPECT_EQ(Add(view, a, "X", 0, 99), -1);
    // Seven inserts went through, A, B, A1, A2, B1, B0 and C; the two refused ones left the count
    // alone.
    EXPECT_EQ(view->GetCount(), 7);
}

TEST_F(TreeViewTest, DeletingTheFirstRootPromotesItsSiblingAndReusesTheRecord)
{
    ATreeView_Mac* view = Make(kTreeReportDeletion);
    const int32_t a = Add(view, -1, "A", kTreeItemExpanded);
    const int32_t b = Add(view, -1, "B", 0, a);
    Add(view, a, "A1");
    // A is expanded, so A, A1 and B each have a row.
    EXPECT_EQ(view->VisibleCount(), 3);
    view->DeleteItem(a);
    EXPECT_EQ(view->GetRelatedItem(-1, kTreeFirstRoot), b);
    EXPECT_EQ(view->GetCount(), 1);
    EXPECT_EQ(view->VisibleCount(), 1);
    // The child went first, each with message 6.
    ASSERT_EQ(MessagesOf(kTreeDeleting).size(), 2u);
    EXPECT_FALSE(view->IsValid(a));
    const int32_t again = Add(view, -1, "New");
    // Three items were inserted before this one, so a number above 2 would mean that a fourth
    // record was made while freed ones were lying idle.
    EXPECT_LE(again, 2); // a freed record comes back
    EXPECT_EQ(Label(view, again), "New");
    // Deleting -1 empties the whole tree, here New and B.
    view->DeleteItem(-1);
    EXPECT_EQ(view->GetCount(), 0);
    EXPECT_EQ(view->GetRelatedItem(-1, kTreeFirstRoot), -1);
}

TEST_F(TreeViewTest, DeleteChildrenOfALeafDoesNothing)
{
    ATreeView_Mac* view = Make(kTreeReportDeletion);
    const int32_t a = Add(view, -1, "A");
    const int32_t leaf = Add(view, a, "Leaf");
    view->DeleteChildren(leaf);
    EXPECT_EQ(view->GetCount(), 2);
    // The view was made with deletion reports on, so silence means that nothing was deleted, not
    // that reports were off.
    EXPECT_TRUE(gMessages.empty());
    view->DeleteChildren(a);
    EXPECT_EQ(view->GetCount(), 1);
    EXPECT_EQ(view->GetRelatedItem(a, kTreeFirstChild), -1);
}

TEST_F(TreeViewTest, BoundsWithRightLeftOfLeftHaveNoWidth)
{
    // In the first case left is 50 and right is 20, so right is raised to 50 and the width becomes
    // 0. In the second, bottom 20 is raised to top 80 in the same way. The left and top edges are
    // never moved, and a proper rectangle passes unchanged.
    struct Case {
        TbRect in;
        TbRect out;
    } const cases[] = {
        { { 10, 50, 100, 20 }, { 10, 50, 100, 50 } },
        { { 80, 10, 20, 90 }, { 80, 10, 80, 90 } },
        { { 10, 10, 100, 200 }, { 10, 10, 100, 200 } },
    };
    // A plain ATreeView, built without the factory, shows that the base class limits the bounds
    // just as the Mac variant does.
    ATreeView base;
    ATreeView_Mac* view = Make(0);
    for (const Case& c : cases) {
        for (ATreeView* v : { static_cast<ATreeView*>(&base), static_cast<ATreeView*>(view) }) {
            v->SetBounds(c.in);
            EXPECT_TRUE(TbRectEqual(v->fBounds, c.out)) << c.in.left << "," << c.in.right;
        }
        // The content is derived from the bounds, and it must not turn inside out when they have
        // no width.
        EXPECT_GE(view->ContentRect().right, view->ContentRect().left);
    }
}

TEST_F(TreeViewTest, RelationsFollowTheTree)
{
    ATreeView_Mac* view = Make(0);
    const int32_t a = Add(view, -1, "A", kTreeItemExpanded);
    const int32_t b = Add(view, -1, "B", 0, a);
    const int32_t a1 = Add(view, a, "A1");
    const int32_t a2 = Add(view, a, "A2", 0, a1);
    const int32_t b1 = Add(view, b, "B1"); // b collapsed: not on a visible line
    // Item -1 stands for the level above the roots, so its first child and its next sibling are
    // both a. The visible order is a, a1, a2, b and leaves out b1, as b is collapsed. The walk
    // does enter collapsed items, and it goes from a2 to b1, not to b, which fits a level-by-level
    // order: a, b, a1, a2, b1. Code that uses the walk must not expect row order.
    struct Case {
        int32_t item;
        int16_t relation;
        int32_t expected;
    } const cases[] = {
        { -1, kTreeFirstChild, a },
        { a, kTreeFirstChild, a1 },
        { a, kTreeLastChild, a2 },
        { a1, kTreeLastChild, -1 },
        { a1, kTreeParent, a },
        { a, kTreeParent, -1 },
        { a2, kTreePreviousSibling, a1 },
        { -1, kTreeNextSibling, a },
        { a2, kTreeNextVisible, b },
        { b, kTreeNextVisible, -1 },
        { b, kTreePreviousVisible, a2 },
        { b1, kTreeNextVisible, -1 },
        { -1, kTreeNextInWalk, a },
        { a2, kTreeNextInWalk, b1 },
        { b1, kTreeNextInWalk, -1 },
        { -1, kTreeDragItem, -1 },
        { 42, kTreeFirstChild, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->GetRelatedItem(c.item, c.relation), c.expected) << c.item << " relation " << c.relation;
}

TEST_F(TreeViewTest, NullViewsAndUnknownKindsAnswerNeutrally)
{
    EXPECT_EQ(NewTreeView(4, 0, Recording, 0, TbRect { 0, 0, 50, 50 }, fWindow), nullptr);
    EXPECT_EQ(NewTreeView(-1, 0, Recording, 0, TbRect { 0, 0, 50, 50 }, fWindow), nullptr);
    TreeItemDesc desc;
    TbPoint p { 5, 5 };
    // The out parameters start with values that no neutral answer has, so the checks below prove
    // that the calls write them even for a null view.
    int16_t part = 9;
    bool drag = true;
    int16_t edges[4] = { 9, 9, 9, 9 };
    EXPECT_EQ(TreeView_InsertItem(nullptr, -1, -1, &desc), -1);
    EXPECT_EQ(TreeView_GetRelatedItem(nullptr, -1, kTreeFirstChild), -1);
    EXPECT_EQ(TreeView_HitTest(nullptr, p, &part), -1);
    EXPECT_EQ(part, 0);
    EXPECT_EQ(TreeView_GetCount(nullptr), 0);
    EXPECT_FALSE(TreeView_Click(nullptr, p, 0, &drag));
    EXPECT_FALSE(drag);
    EXPECT_FALSE(TreeView_GetItem(nullptr, 0, &desc));
    EXPECT_FALSE(TreeView_HandleKey(nullptr, 'a', 0));
    EXPECT_FALSE(TreeView_AdjustCursor(nullptr, p, 0));
    EXPECT_FALSE(TreeView_EditCommand(nullptr, 4));
    EXPECT_FALSE(TreeView_BeginDragOutline(nullptr, p));
    EXPECT_FALSE(TreeView_GetItemRegion(nullptr, 0, nullptr));
    EXPECT_EQ(TreeView_GetIndent(nullptr), 0);
    EXPECT_EQ(TreeView_GetScrollBar(nullptr), nullptr);
    EXPECT_EQ(TreeView_GetOwnerRef(nullptr), 0);
    TreeView_GetColumnEdges(nullptr, &edges[0], &edges[1], &edges[2], &edges[3]);
    // The four edges joined by OR give 0 only if each one was set to 0.
    EXPECT_EQ(edges[0] | edges[1] | edges[2] | edges[3], 0);
    // The calls without an answer do nothing.
    TreeView_SetBounds(nullptr, TbRect {});
    // No expectation follows these calls; a use of the null view would end the test program.
    TreeView_Draw(nullptr);
    TreeView_EnsureVisible(nullptr, 0, true);
    TreeView_ScrollRows(nullptr, 3);
    TreeView_SetItem(nullptr, 0, &desc);
    TreeView_Idle(nullptr);
    TreeView_DeleteChildren(nullptr, -1);
    TreeView_DeleteItem(nullptr, -1);
    TreeView_Activate(nullptr, true);
    TreeView_SetUpdating(nullptr, false);
    TreeView_Expand(nullptr, -1, 1);
    TreeView_MoveDragOutline(nullptr, p);
    TreeView_EndDragOutline(nullptr);
    TreeView_SetIndent(nullptr, 4);
    TreeView_DrawScrollBar(nullptr);
}

// --- variants ------------------------------------------------------------------------

TEST_F(TreeViewTest, KindsOneAndTwoFallBackToIndentedButtons)
{
    // Only kind 0 gives style 0; kinds 1, 2 and 3 all give style 1, and the flags do not change
    // that. The style in turn sets the default indent, 16 for style 0 and 20 for style 1.
    struct Case {
        int16_t kind;
        uint8_t flags;
        uint8_t style;
    } const cases[] = {
        { 0, 0, 0 },
        { 0, kTreeTwoColumns, 0 },
        { 1, 0, 1 },
        { 2, kTreeEditLabels, 1 },
        { 1, kTreeTwoColumns, 1 },
        { 2, kTreeFlat, 1 },
        { 3, 0, 1 },
    };
    for (const Case& c : cases) {
        ATreeView_Mac* view = Make(c.flags, c.kind);
        ASSERT_NE(view, nullptr) << c.kind;
        EXPECT_EQ(view->Style(), c.style) << c.kind;
        EXPECT_EQ(view->GetIndent(), c.style ? 20 : 16);
        EXPECT_EQ(view->fOwnerRef, 77);
        EXPECT_NE(view->GetScrollBar(), nullptr);
    }
    EXPECT_FALSE(ATreeView_Win::ClassAvailable());
    // Still 1 after the views made above and the direct question, so the test for the class is
    // made once and its answer kept.
    EXPECT_EQ(ATreeView_Win::ClassTests(), 1);
}

TEST_F(TreeViewTest, TheExpandIconsAreShipped)
{
    for (int16_t id : { 140, 141, 858, 859 }) {
        appearance::AIcon icon(id);
        ASSERT_TRUE(icon.IsLoaded()) << "'cicn' " << id;
        // Rows are never lower than 16 pixels, so an icon within 16 by 16 fits any row.
        EXPECT_LE(icon.Width(), 16);
        EXPECT_LE(icon.Height(), 16);
    }
}

// --- messages ------------------------------------------------------------------------

TEST_F(TreeViewTest, ExpandingDeclaredChildrenAsksTheOwnerAndShowsNoRows)
{
    ATreeView_Mac* view = Make(0);
    // The flag says that A has children although no child was inserted. This lets an owner add
    // them only when the will-expand message arrives.
    const int32_t a = Add(view, -1, "A", kTreeItemHasChildren);
    Add(view, -1, "B", 0, a);
    TreeItemDesc desc;
    ASSERT_TRUE(view->GetItem(a, &desc));
    EXPECT_EQ(desc.flags & kTreeItemHasChildren, kTreeItemHasChildren);
    // Action 1 expands and action 2, used below, collapses.
    view->Expand(a, 1);
    ASSERT_EQ(MessagesOf(kTreeWillExpand).size(), 1u);
    EXPECT_EQ(gMessages[0].item, a);
    ASSERT_TRUE(view->GetItem(a, &desc));
    EXPECT_TRUE(desc.flags & kTreeItemExpanded);
    // A counts as expanded, but there is no child record to show, so the rows are still A and B.
    EXPECT_EQ(view->VisibleCount(), 2);
    view->Expand(a, 1); // already expanded: not again
    EXPECT_EQ(MessagesOf(kTreeWillExpand).size(), 1u);
    view->Expand(a, 2);
    EXPECT_EQ(MessagesOf(kTreeCollapsed).size(), 1u);
}

TEST_F(TreeViewTest, LabelEditsAskBeforeAndReportAfter)
{
    // Three owners: one that agrees, one that objects when the edit ends, and one that objects
    // before it starts. In the second case the editor opens and the new text is reported, yet the
    // item keeps its old label.
    struct Case {
        int16_t refuse;
        bool editing;
        std::string kept;
    } const cases[] = {
        { -1, true, "Renamed" },
        { kTreeEditEnded, true, "Item" },
        { kTreeWillEditLabel, false, "Item" },
    };
    for (const Case& c : cases) {
        // The checks expect exactly one message per case, so those of the case before must go.
        gMessages.clear();
        gRefuse = c.refuse;
        ATreeView_Mac* view = Make(kTreeEditLabels | kTreeClickSelects);
        const int32_t item = Add(view, -1, "Item");
        view->Expand(item, 0);
        TbRect label;
        ASSERT_TRUE(view->LabelRect(item, &label));
        // Points are given as v, then h, so the top comes first. Two pixels in from the corner is
        // inside the label.
        view->Click(TbPoint { int16_t(label.top + 2), int16_t(label.left + 2) }, 0, nullptr);
        EXPECT_EQ(view->GetRelatedItem(-1, kTreeSelected), item);
        // Character 13, Return, opens the editor on the selected item. The key counts as handled
        // even when the owner refuses the edit.
        EXPECT_TRUE(view->HandleKey(13, 0));
        ASSERT_EQ(view->Editor() != nullptr, c.editing) << c.refuse;
        ASSERT_EQ(MessagesOf(kTreeWillEditLabel).size(), 1u);
        if (c.editing) {
            // Typing replaces the old label: the result is Renamed, not ItemRenamed, so the editor
            // must open with its text selected. The cast through uint8_t keeps a character above
            // 127 from turning negative.
            for (char ch : std::string("Renamed"))
                view->HandleKey(int16_t(uint8_t(ch)), 0);
            EXPECT_TRUE(view->HandleKey(13, 0));
            EXPECT_EQ(view->Editor(), nullptr);
            ASSERT_EQ(MessagesOf(kTreeEditEnded).size(), 1u);
            // The owner is shown the typed text in every case that edits, before its answer
            // decides whether the item takes it.
            EXPECT_EQ(gMessages.back().text, "Renamed");
        }
        EXPECT_EQ(Label(view, item), c.kept) << c.refuse;
    }
}

TEST_F(TreeViewTest, EscapeDiscardsTheEditAndASecondClickLaterStartsOne)
{
    ATreeView_Mac* view = Make(kTreeEditLabels | kTreeClickSelects);
    const int32_t item = Add(view, -1, "Item");
    TbRect label;
    ASSERT_TRUE(view->LabelRect(item, &label));
    const TbPoint at { int16_t(label.top + 2), int16_t(label.left + 2) };
    // The first click only selects; an edit needs a click on a label that is already selected.
    view->Click(at, 0, nullptr);
    EXPECT_EQ(view->Editor(), nullptr);
    gNow += 5;
    // Click answers true for a double click, and that must not open the editor.
    EXPECT_TRUE(view->Click(at, 0, nullptr)); // within the double-click time
    EXPECT_EQ(view->Editor(), nullptr);
    // 200 ticks after the second click, the next one counts as a single click again, now on a
    // selected label.
    gNow += 200;
    EXPECT_FALSE(view->Click(at, 0, nullptr));
    ASSERT_NE(view->Editor(), nullptr);
    // Gives the edit a change to lose, so that the unchanged label below proves something.
    view->HandleKey('Z', 0);
    EXPECT_TRUE(view->HandleKey(27, 0));
    EXPECT_EQ(view->Editor(), nullptr);
    EXPECT_EQ(Label(view, item), "Item");
    EXPECT_TRUE(MessagesOf(kTreeEditEnded).empty());
}

TEST_F(TreeViewTest, MovingTheDividerReportsWithNoItem)
{
    ATreeView_Mac* view = Make(kTreeTwoColumns);
    Add(view, -1, "A");
    const int16_t divider = view->Divider();
    // The divider starts at two thirds of the width: 280 / 3 is 93, twice that is 186, and the
    // left edge of 10 makes 196.
    EXPECT_EQ(divider, 10 + (280 / 3) * 2);
    int16_t part = 0;
    // One pixel right of the divider still counts as on it.
    const TbPoint on { 20, int16_t(divider + 1) };
    EXPECT_EQ(view->HitTest(on, &part), -1);
    EXPECT_EQ(part, kTreeHitDivider);
    // The divider moves to the point clicked, so it now stands one pixel further right, at 197.
    // The last check of this test depends on that.
    view->Click(on, 0, nullptr);
    ASSERT_EQ(MessagesOf(kTreeDividerMoved).size(), 1u);
    for (const Message& m : gMessages)
        if (m.message == kTreeDividerMoved) {
            EXPECT_EQ(m.item, -1);
        }
    EXPECT_TRUE(view->AdjustCursor(on, 0));
    EXPECT_NE(TbResourceGet(0x43555253, 500), nullptr) << "'CURS' 500 is shipped";
    EXPECT_FALSE(view->AdjustCursor(TbPoint { 20, int16_t(divider + 30) }, 0));
    // Resizing keeps the divider's fraction.
    view->SetBounds(TbRect { 10, 10, 210, 150 });
    // The distance from the left edge shrinks with the width: 197 - 10 is 187, and 187 * 140 / 280
    // rounds down to 93, so the divider stands at 103.
    EXPECT_EQ(view->Divider(), 10 + (divider + 1 - 10) * 140 / 280);
}

// --- geometry ------------------------------------------------------------------------

TEST_F(TreeViewTest, RowsAreEvenAtLeastSixteenAndTallerWhenEditable)
{
    ATreeView_Mac* plain = Make(0);
    ATreeView_Mac* editable = Make(kTreeEditLabels);
    for (ATreeView_Mac* v : { plain, editable }) {
        EXPECT_GE(v->RowHeight(), 16);
        EXPECT_EQ(v->RowHeight() % 2, 0);
    }
    TbFontInfo info {};
    // The metrics are those of the current port's font, so font and size must be set before they
    // are read.
    TbTextSetFont(1);
    TbTextSetSize(12);
    TbFontGetMetrics(&info);
    const int line = info.ascent + info.descent + info.leading;
    // Adding 1 and clearing the lowest bit rounds up to an even number: 17 becomes 18 and 18
    // stays. Anything below 16 is then raised to 16. An editable view has 4 pixels more before the
    // rounding.
    auto expect = [](int h) { return std::max(16, (h + 1) & ~1); };
    EXPECT_EQ(plain->RowHeight(), expect(line));
    EXPECT_EQ(editable->RowHeight(), expect(line + 4));
    // Rows stack from the content's top.
    const int32_t a = Add(plain, -1, "A");
    const int32_t b = Add(plain, -1, "B", 0, a);
    TbRect ra, rb;
    ASSERT_TRUE(plain->RowRect(a, &ra));
    ASSERT_TRUE(plain->RowRect(b, &rb));
    EXPECT_EQ(ra.top, plain->ContentRect().top);
    EXPECT_EQ(rb.top - ra.top, plain->RowHeight());
}

TEST_F(TreeViewTest, TextsWiderThanTheirColumnEndInPeriods)
{
    // FitText measures with the current port's font, so the widths compared here hold only if that
    // font is set first.
    TbTextSetFont(1);
    TbTextSetSize(12);
    const std::string longText = "A label much too long for its narrow column";
    const auto* bytes = reinterpret_cast<const uint8_t*>(longText.data());
    const int16_t full = TbTextMeasureBytes(bytes, 0, int16_t(longText.size()));
    // A text exactly as wide as its column is left whole; only a wider one is cut.
    struct Case {
        int16_t width;
        bool cut;
    } const cases[] = { { int16_t(full + 10), false }, { int16_t(full), false }, { 60, true }, { 12, true } };
    for (const Case& c : cases) {
        uint8_t out[260];
        const int16_t n = ATreeView_Mac::FitText(bytes, int16_t(longText.size()), c.width, out);
        const std::string shown(reinterpret_cast<char*>(out), size_t(n));
        if (!c.cut) {
            EXPECT_EQ(shown, longText);
            continue;
        }
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        // The width limit covers the periods as well, so letters have to go to make room for them.
        EXPECT_LE(TbTextMeasureBytes(out, 0, n), c.width) << c.width;
        // Whatever stands before the periods must be the unchanged start of the original text.
        EXPECT_EQ(longText.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
    }
}

TEST_F(TreeViewTest, NestedUpdateBlocksHideTheScrollBarUntilTheLastEnd)
{
    ATreeView_Mac* view = Make(0);
    TbControl* bar = view->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->visible);
    // False opens an update block and true closes one. Each opening needs its own closing, or the
    // scroll bar stays hidden.
    view->SetUpdating(false);
    EXPECT_FALSE(bar->visible);
    view->SetUpdating(false);
    for (int i = 0; i < 30; ++i)
        Add(view, -1, "Row");
    view->SetUpdating(true);
    EXPECT_FALSE(bar->visible);
    EXPECT_EQ(view->fUpdateDepth, 1);
    view->SetUpdating(true);
    EXPECT_TRUE(bar->visible);
    EXPECT_EQ(view->fUpdateDepth, 0);
    // The division drops a partly shown row, so a page counts whole rows only.
    const int32_t perPage = (view->ContentRect().bottom - view->ContentRect().top) / view->RowHeight();
    // The control counts in rows: its maximum is the row that tops the last full page, and this
    // also shows that the rows added while updating were counted.
    EXPECT_EQ(TbControlGetMaximum(bar), 30 - perPage);
    // Negative counts move towards the end of the tree. The scroll offset is in pixels, unlike the
    // control's value range.
    view->ScrollRows(-2); // two rows down
    EXPECT_EQ(view->ScrollOffset(), 2 * view->RowHeight());
}

TEST_F(TreeViewTest, HitTestNamesThePartUnderThePoint)
{
    ATreeView_Mac* view = Make(kTreeShowIcons | kTreeTwoColumns, 0);
    TreeItemDesc desc;
    uint8_t label[] = "Parent";
    uint8_t second[] = "More";
    desc.label = label;
    desc.labelLength = 6;
    desc.second = second;
    desc.secondLength = 4;
    desc.icon = 858;
    desc.flags = kTreeItemExpanded;
    const int32_t parent = view->InsertItem(-1, -1, &desc);
    desc.icon = 0;
    // The descriptor is used again, so the child still carries the second text; the flag alone
    // keeps it from having a second column.
    desc.flags = kTreeItemNoSecondColumn;
    const int32_t child = view->InsertItem(parent, -1, &desc);
    TbRect row0, row1, parentLabel, childLabel;
    ASSERT_TRUE(view->RowRect(parent, &row0));
    ASSERT_TRUE(view->RowRect(child, &row1));
    ASSERT_TRUE(view->LabelRect(parent, &parentLabel));
    ASSERT_TRUE(view->LabelRect(child, &childLabel));
    const TbRect box0 = view->ExpandBox(parent, row0);
    const TbRect box1 = view->ExpandBox(child, row1);
    // Style 0: the box stays at the left edge, the label moves in by depth.
    EXPECT_EQ(box1.left, box0.left);
    // The parent's icon pushes its label 20 pixels to the right and the child has no icon. Taking
    // those 20 away leaves one level of indent, 16.
    EXPECT_EQ(childLabel.left - (parentLabel.left - 20), 16);
    struct Case {
        TbPoint point;
        int32_t item;
        int16_t part;
    } const cases[] = {
        { { int16_t(box0.top + 8), int16_t(box0.left + 8) }, parent, kTreeHitExpandBox },
        { { int16_t(box1.top + 8), int16_t(box1.left + 8) }, -1, kTreeHitNothing }, // no children
        { { int16_t(parentLabel.top + 2), int16_t(parentLabel.left + 1) }, parent, kTreeHitLabel },
        { { int16_t(row0.top + 8), int16_t(parentLabel.left - 12) }, parent, kTreeHitIcon },
        { { int16_t(parentLabel.top + 2), int16_t(view->Divider() + 10) }, parent, kTreeHitSecondText },
        { { int16_t(childLabel.top + 2), int16_t(view->Divider() + 10) }, -1, kTreeHitNothing }, // no second column
        { { int16_t(row1.bottom + 20), int16_t(childLabel.left + 1) }, -1, kTreeHitNothing },  // below the rows
        { { 5, 5 }, -1, kTreeHitNothing },                                                     // outside
    };
    for (const Case& c : cases) {
        // Set to -1 so that a call which leaves the part unwritten shows up as a mismatch.
        int16_t part = -1;
        EXPECT_EQ(view->HitTest(c.point, &part), c.item) << c.point.h << "," << c.point.v;
        EXPECT_EQ(part, c.part) << c.point.h << "," << c.point.v;
    }
    // The item region is the label joined with the icon box.
    TbRgnHandle region = TbRegionNew();
    ASSERT_TRUE(view->GetItemRegion(parent, region));
    EXPECT_TRUE(TbPointInRegion(TbPoint { int16_t(row0.top + 8), int16_t(parentLabel.left - 12) }, region));
    EXPECT_FALSE(view->GetItemRegion(99, region));
    // The region belongs to the test, since GetItemRegion only fills the one it is given.
    TbRegionDispose(region);
}

TEST_F(TreeViewTest, EnsureVisibleScrollsARowIntoTheContent)
{
    // Only 100 pixels high, so that 40 rows need several pages.
    ATreeView_Mac* view = Make(0, 3, TbRect { 10, 10, 110, 200 });
    std::vector<int32_t> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(Add(view, -1, "Row", 0, items.empty() ? -1 : items.back()));
    const TbRect content = view->ContentRect();
    const int perPage = (content.bottom - content.top) / view->RowHeight();
    view->EnsureVisible(items[30], false);
    TbRect row;
    ASSERT_TRUE(view->RowRect(items[30], &row));
    EXPECT_LE(row.bottom, content.bottom);
    // A row below the page is brought in just far enough to become the last whole row. With 6 rows
    // to a page, row 30 needs 30 + 1 - 6 = 25 rows of scrolling.
    EXPECT_EQ(view->ScrollOffset(), (30 + 1 - perPage) * view->RowHeight());
    view->EnsureVisible(items[0], false);
    // A row above the page becomes the top row instead.
    EXPECT_EQ(view->ScrollOffset(), 0);
    // Scrolling stops at the last page.
    view->HandleKey(4, 0);
    EXPECT_EQ(view->ScrollOffset(), (40 - perPage) * view->RowHeight());
    // Character 4 is the End key and character 1 is Home.
    view->HandleKey(1, 0);
    EXPECT_EQ(view->ScrollOffset(), 0);
}

TEST_F(TreeViewTest, TypeAheadOpensTheAncestorsOfAHiddenMatch)
{
    ATreeView_Mac* view = Make(0);
    const int32_t top = Add(view, -1, "Top");
    const int32_t mid = Add(view, top, "Middle");
    const int32_t deep = Add(view, mid, "Zebra");
    EXPECT_EQ(view->VisibleCount(), 1);
    // A lower-case z finds Zebra, so letter case does not count. The search also looks inside
    // collapsed items, or it could not reach a label two levels down.
    view->HandleKey('z', 0);
    EXPECT_EQ(view->GetRelatedItem(-1, kTreeSelected), deep);
    EXPECT_EQ(view->VisibleCount(), 3);
    // One message each for Top and Middle; both must open before Zebra has a row.
    EXPECT_EQ(MessagesOf(kTreeWillExpand).size(), 2u);
}

// --- keys ----------------------------------------------------------------------------

TEST_F(TreeViewTest, TypeAheadAppendsWithinSixtyTicksUpToFifteen)
{
    ATreeView_Mac* view = Make(0);
    const int32_t alpha = Add(view, -1, "Alpha");
    const int32_t beta = Add(view, -1, "Beta", 0, alpha);
    const int32_t bend = Add(view, -1, "Bend", 0, beta);
    const int32_t gamma = Add(view, -1, "Gamma", 0, bend);
    // Matching goes by sorted labels, not by tree order: b picks Bend although Beta comes first in
    // the tree. The time counts from the last key, not the first: t arrives 90 ticks after b but
    // 60 after e and is still added, so 60 is within the limit and 61 is not.
    struct Step {
        uint32_t later;
        char key;
        std::string buffer;
        int32_t selected;
    } const steps[] = {
        { 0, 'b', "b", bend }, // the label that sorts first after "b"
        { 30, 'e', "be", bend },
        { 60, 't', "bet", beta },
        { 61, 'g', "g", gamma }, // too late: the buffer starts over
        { 1, 'z', "gz", gamma }, // nothing after it: the selection stays
    };
    for (const Step& s : steps) {
        gNow += s.later;
        EXPECT_TRUE(view->HandleKey(int16_t(s.key), 0));
        int16_t length = 0;
        const uint8_t* buffer = view->TypeAhead(&length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), size_t(length)), s.buffer);
        EXPECT_EQ(view->GetRelatedItem(-1, kTreeSelected), s.selected) << s.key;
    }
    // No time passes here, so every key would be added. The buffer already holds gz, takes 13 more
    // and drops the other 7.
    for (int i = 0; i < 20; ++i)
        view->HandleKey('a', 0);
    int16_t length = 0;
    view->TypeAhead(&length);
    EXPECT_EQ(length, 15);
    // Keys with the command modifier are not typed.
    EXPECT_FALSE(view->HandleKey('a', kModifierCommand));
}

TEST_F(TreeViewTest, CommandArrowsCollapseAndExpandTheSelection)
{
    ATreeView_Mac* view = Make(kTreeClickSelects);
    const int32_t a = Add(view, -1, "A", kTreeItemExpanded);
    Add(view, a, "A1");
    view->HandleKey(31, 0); // down: the first row
    ASSERT_EQ(view->GetRelatedItem(-1, kTreeSelected), a);
    EXPECT_EQ(view->VisibleCount(), 2);
    // Characters 28 and 29 are the left and right arrows, and they act on the selected item.
    EXPECT_TRUE(view->HandleKey(28, kModifierCommand));
    EXPECT_EQ(view->VisibleCount(), 1);
    EXPECT_EQ(MessagesOf(kTreeCollapsed).size(), 1u);
    EXPECT_TRUE(view->HandleKey(29, kModifierCommand));
    EXPECT_EQ(view->VisibleCount(), 2);
    // With A expanded again, the next row down is its child A1.
    view->HandleKey(31, 0);
    EXPECT_NE(view->GetRelatedItem(-1, kTreeSelected), a);
}

TEST_F(TreeViewTest, BackspaceDeletesTheSelectionOnlyWhenFlagged)
{
    // Deleting A takes A1 with it, so only B is left. Without the flag the key is not handled and
    // all three items stay.
    struct Case {
        uint8_t flags;
        bool handled;
        int32_t left;
    } const cases[] = { { kTreeDeleteKeyDeletes, true, 1 }, { 0, false, 3 } };
    for (const Case& c : cases) {
        ATreeView_Mac* view = Make(c.flags);
        const int32_t a = Add(view, -1, "A", kTreeItemExpanded);
        Add(view, a, "A1");
        Add(view, -1, "B", 0, a);
        view->HandleKey(31, 0);
        ASSERT_EQ(view->GetRelatedItem(-1, kTreeSelected), a);
        EXPECT_EQ(view->HandleKey(8, 0), c.handled);
        EXPECT_EQ(view->GetCount(), c.left);
    }
}

// --- on the screen -------------------------------------------------------------------

TEST_F(TreeViewTest, AThreeLevelTreeShowsButtonsIndentAndSelection)
{
    ATreeView_Mac* view = Make(kTreeEditLabels | kTreeClickSelects, 1);
    ASSERT_NE(view, nullptr);
    const int32_t root = Add(view, -1, "Root", kTreeItemExpanded);
    // Declared children are enough for a button: Other shows a plus with no child inserted.
    const int32_t other = Add(view, -1, "Other", kTreeItemHasChildren, root);
    const int32_t a = Add(view, root, "Branch", kTreeItemExpanded);
    const int32_t b = Add(view, root, "Closed", 0, a);
    Add(view, b, "Hidden");
    const int32_t leaf = Add(view, a, "Leaf");
    EXPECT_EQ(view->VisibleCount(), 5); // Root, Branch, Leaf, Closed, Other

    // Edit the leaf's label, then select "Closed".
    view->EnsureVisible(leaf, false);
    TbRect leafLabel;
    ASSERT_TRUE(view->LabelRect(leaf, &leafLabel));
    view->Click(TbPoint { int16_t(leafLabel.top + 2), int16_t(leafLabel.left + 2) }, 0, nullptr);
    ASSERT_TRUE(view->HandleKey(13, 0));
    for (char ch : std::string("Edited"))
        view->HandleKey(int16_t(uint8_t(ch)), 0);
    // The second Return ends the edit, so no open editor covers the leaf when the tree is drawn.
    view->HandleKey(13, 0);
    EXPECT_EQ(Label(view, leaf), "Edited");
    TbRect closedLabel;
    ASSERT_TRUE(view->LabelRect(b, &closedLabel));
    view->Click(TbPoint { int16_t(closedLabel.top + 2), int16_t(closedLabel.left + 2) }, 0, nullptr);
    ASSERT_EQ(view->GetRelatedItem(-1, kTreeSelected), b);

    TbPortSetCurrent(&fWindow->port);
    // The checks below take pure white as empty, so the window is erased to white before the view
    // draws into it.
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(fWindow->port.portRect);
    view->Draw();
    // The view has drawn into its window only; this puts the windows onto the screen surface that
    // is then saved.
    TbWindowsComposite(HostDisplayScreenSurface());
    // The process number in the name keeps test programs running side by side from writing the
    // same file.
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("7q-tree-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* shown = testsupport::LoadPngArgb(png);
    // The pixels are in memory by now, and removing the file before the check leaves nothing
    // behind if loading failed.
    std::filesystem::remove(png);
    ASSERT_NE(shown, nullptr);
    // The window's content starts at (20, 40) of the screen.
    auto at = [&](int h, int v) { return testsupport::PixelAt(shown, 20 + h, 40 + v) & 0xFFFFFF; };

    const TbRect content = view->ContentRect();
    const int rowH = view->RowHeight();
    TbRect rows[5];
    // Top to bottom as drawn, which differs from the order of insertion: Other was the second item
    // added and is the last row.
    const int32_t order[5] = { root, a, leaf, b, other };
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(view->RowRect(order[i], &rows[i]));
        EXPECT_EQ(rows[i].top, content.top + i * rowH);
    }
    // Buttons: indented by depth (20 pixels a level), a grey frame 4 pixels in; the
    // expanded ones show a minus, the collapsed ones a plus.
    struct Button {
        int row;
        int depth;
        bool expanded;
    } const buttons[] = { { 0, 0, true }, { 1, 1, true }, { 3, 1, false }, { 4, 0, false } };
    for (const Button& bt : buttons) {
        const int left = content.left + 3 + bt.depth * 20;
        const int top = rows[bt.row].top;
        EXPECT_EQ(at(left + 4, top + 4), 0x808080u) << "frame of row " << bt.row;
        // The point 8, 8 is the middle of the button, where both signs have their horizontal bar.
        // Two pixels higher only the plus has ink, so that point tells the two signs apart.
        EXPECT_EQ(at(left + 8, top + 8), 0x000000u) << "bar of row " << bt.row;
        EXPECT_EQ(at(left + 8, top + 6), bt.expanded ? 0xFFFFFFu : 0x000000u) << "plus of row " << bt.row;
        EXPECT_EQ(at(left + 5, top + 5), 0xFFFFFFu) << "inside of row " << bt.row;
    }
    // The leaf has no button: its dotted line comes down to the middle and a stub runs
    // right from there; below the middle (a last child) there is no line.
    const int leafX = content.left + 3 + 2 * 20 + 8;
    // Counts the pixels that are not white, with both corners included.
    auto inked = [&](int h0, int v0, int h1, int v1) {
        int n = 0;
        for (int v = v0; v <= v1; ++v)
            for (int h = h0; h <= h1; ++h)
                n += at(h, v) != 0xFFFFFFu;
        return n;
    };
    // The line is dotted, so only some of these 8 pixels carry ink; asking for 3 avoids depending
    // on where the dots begin.
    EXPECT_GE(inked(leafX, rows[2].top, leafX, rows[2].top + 7), 3);
    EXPECT_GE(inked(leafX + 1, rows[2].top + 8, leafX + 9, rows[2].top + 8), 3);
    EXPECT_EQ(inked(leafX, rows[2].top + 10, leafX, rows[2].bottom - 1), 0);
    // Where there was no button, there is no frame.
    EXPECT_EQ(at(leafX - 4, rows[2].top + 4), 0xFFFFFFu);
    // Labels follow the button: 20 + 4 pixels right of it at each depth.
    EXPECT_EQ(leafLabel.left, content.left + 3 + 2 * 20 + 16 + 4);
    // The selected label is highlighted, the others are not.
    RGBColor selection { 0, 0, 0x8080 };
    if (appearance::VI_Handler* look = appearance::CurrentLook())
        look->GetLookColor(30, &selection);
    // Colour channels have 16 bits, and the high byte of each goes into the pixel value: 0, 0,
    // 0x8080 gives 0x000080.
    const uint32_t highlight = (uint32_t(selection.red >> 8) << 16) | (uint32_t(selection.green >> 8) << 8) | (selection.blue >> 8);
    // With a white highlight the checks below could not tell a selected label from an empty
    // background.
    ASSERT_NE(highlight, 0xFFFFFFu);
    // Right and bottom edges lie just outside a rectangle, so right - 1 is the last column of the
    // label. Points at its edge are likely to miss the letters.
    EXPECT_EQ(at(closedLabel.right - 1, closedLabel.top + 1), highlight);
    EXPECT_EQ(at(closedLabel.right - 1, closedLabel.bottom - 2), highlight);
    EXPECT_EQ(at(closedLabel.right + 3, closedLabel.top + 1), 0xFFFFFFu);
    TbRect rootLabel;
    ASSERT_TRUE(view->LabelRect(root, &rootLabel));
    EXPECT_EQ(at(rootLabel.left, rootLabel.top + 1), 0xFFFFFFu);
    // The edited label is drawn: ink inside its rectangle.
    ASSERT_TRUE(view->LabelRect(leaf, &leafLabel));
    bool ink = false;
    for (int v = leafLabel.top; v < leafLabel.bottom; ++v)
        for (int h = leafLabel.left; h < leafLabel.right; ++h)
            ink = ink || at(h, v) == 0x000000u;
    EXPECT_TRUE(ink);
    cairo_surface_destroy(shown);
}

} // namespace
