// The list item over the list engine: lines under points, a held press becoming a drag,
// double clicks only on one line, the dragged text, Clear and new bounds; the tree list
// item over a tree view: its header, edit commands, double clicks posted to the window.
#include "tests/forms/windows/DescriptionFixture.h"

#include "forms/lists/ListEngine.h"
#include "forms/lists/ListLines.h"
#include "host/InputState.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"
#include "forms/windows/TreeViews.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Fonts.h"
#include "toolbox/Ticks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace descfix;

// In screen coordinates; the list's rectangle below is local to the window. The pointer needs
// screen values, so the helpers add this top left.
constexpr TbRect kWindow { 100, 100, 400, 500 };
constexpr TbRect kList { 20, 20, 180, 220 };

// Every read of the clock moves it on by `step`.
uint32_t gTicks = 1000;
// 0 stops the clock, so that only the test moves it; 1 lets a loop that waits on the clock come to
// its end.
uint32_t gStep = 1;
// Answers the time before the step, so the first read after a reset gives exactly the value set.
uint32_t TestTicks()
{
    const uint32_t now = gTicks;
    gTicks += gStep;
    return now;
}

class CountingList : public AItemListView {
public:
    // Counts and claims the double click without calling the base class, so the count is the only
    // effect.
    bool DoubleClick(TbPoint, int16_t) override
    {
        ++doubleClicks;
        return true;
    }
    int doubleClicks = 0;
};

class ListItems : public DescriptionFixture {
protected:
    void SetUp() override
    {
        DescriptionFixture::SetUp();
        // Pointer and buttons are shared by all tests; a button left down would turn the first
        // click into a held press.
        HostInputReset();
        gTicks = 1000;
        gStep = 1;
        // Set before the window and the list are made, so that every time they note comes from the
        // test's clock.
        TbTicksSetSource(TestTicks);
        window_ = NewWindow(kWindow, true);
        ASSERT_NE(window_, nullptr);
        // Attaching brings the event handler, through which the drag tests see whether a drag has
        // begun.
        desc_.AttachWindow(window_);
        ASSERT_NE(desc_.EventHandler(), nullptr);
        list_ = new CountingList;
        ASSERT_GE(list_->Install(&desc_, kList, true, nullptr, nullptr, -1), 0);
        for (const char* text : { "Alpha", "Beta", "Gamma" }) {
            // Turns the C text into a Pascal string: "Beta" becomes the length byte 4 followed by
            // its four letters.
            Str255 t {};
            t[0] = uint8_t(std::strlen(text));
            std::memcpy(t + 1, text, t[0]);
            ListContext* ctx = list_->List();
            // Appended at the end of the context's own chain, so the lines come in the order given
            // here. The call updates both ends of the chain.
            ASSERT_NE(AppendListItem(ctx, t, 0, 0, 0, nullptr, 1, 0, 0, &ctx->firstItem, &ctx->lastItem), nullptr);
        }
        // Lines are counted when the list is refreshed, so lineCount is not read before this.
        list_->RefreshList();
        ASSERT_EQ(list_->List()->lineCount, 3);
    }
    void TearDown() override
    {
        // The button comes up and its events are flushed first, so no press is left for the next
        // test; then the real clock is put back.
        ReleaseButton();
        TbTicksSetSource(nullptr);
        HostInputReset();
        DescriptionFixture::TearDown();
    }
    // The middle of a line, in the window's local coordinates.
    TbPoint LinePoint(int16_t line)
    {
        TbRect r {};
        // Lines count from 1. A line that is not there fails this check, and the point made from
        // the empty rectangle means nothing.
        EXPECT_TRUE(GetListLineRect(list_->List(), line, &r, nullptr));
        return TbPoint { int16_t((r.top + r.bottom) / 2), int16_t(r.left + 20) };
    }
    // The button goes down at a local point and stays down.
    void HoldButtonAt(TbPoint local)
    {
        // The pointer is set horizontal first and in screen coordinates, while the event's point
        // below is vertical first.
        HostInputSetPointer(kWindow.left + local.h, kWindow.top + local.v);
        HostInputSetKey(kHostKeyLeftButton, true);
        TbEventRecord down {};
        down.what = kEventMouseDown;
        down.where = TbPoint { int16_t(kWindow.top + local.v), int16_t(kWindow.left + local.h) };
        TbEventPostRecord(down);
        TbEventRecord taken {};
        // The press is taken out of the queue again, as the event loop would have done before
        // calling Click. What remains is a button that is down and no event waiting.
        TbEventFetch(uint16_t(1u << kEventMouseDown), &taken, true);
    }
    void ReleaseButton()
    {
        HostInputSetKey(kHostKeyLeftButton, false);
        TbEventsFlush(0xFFFF, 0);
    }
    // A press released before the item looks at it.
    void ClickLine(int16_t line)
    {
        const TbPoint p = LinePoint(line);
        HostInputSetPointer(kWindow.left + p.h, kWindow.top + p.v);
        // The button was never set down, so to the item the press is already over and it need not
        // wait for a drag.
        list_->Click(p, 0, false);
    }

    TbWindow* window_ = nullptr;
    TestDesc desc_ { 0 };
    CountingList* list_ = nullptr;
};

TEST_F(ListItems, TheItemEndsAtTheListsBottomWithTheBarOnItsRightEdge)
{
    // The item does not keep the bottom it was given but ends where the list's view ends.
    EXPECT_EQ(list_->GetBounds().bottom, list_->List()->viewRect.bottom);
    EXPECT_TRUE(list_->IsFocusable());
    EXPECT_EQ(list_->BorderKind(), kItemBorder3D);
    TbControl* bar = list_->ScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->rect.right, kList.right);

    const TbRect moved { 40, 60, 200, 300 };
    // After a move the bar must follow on all four sides: its right edge and top from the new
    // bounds, its left edge by the bar's width, its bottom from the item as fitted to the list.
    list_->SetBounds(moved, false);
    EXPECT_EQ(list_->GetBounds().bottom, list_->List()->viewRect.bottom);
    EXPECT_EQ(bar->rect.right, moved.right);
    EXPECT_EQ(bar->rect.left, moved.right - kItemScrollerWidth);
    EXPECT_EQ(bar->rect.top, moved.top);
    EXPECT_EQ(bar->rect.bottom, list_->GetBounds().bottom);
    EXPECT_TRUE(bar->visible);
}

TEST_F(ListItems, LinesUnderPointsAndTheirItems)
{
    for (int16_t line = 1; line <= 3; ++line) {
        TbRect cell {};
        EXPECT_EQ(list_->LineAtPoint(LinePoint(line), &cell), line);
        EXPECT_TRUE(TbPointInRect(LinePoint(line), cell));
        EXPECT_EQ(list_->GetListItem(line), ItemAtLine(list_->List(), line));
    }
    const TbRect& lines = list_->List()->linesRect;
    // Three lines do not fill the list, so two pixels above its bottom there is no line. Any
    // answer below 1 means no line.
    EXPECT_LT(list_->LineAtPoint(TbPoint { int16_t(lines.bottom - 2), int16_t(lines.left + 5) }, nullptr), 1)
        << "below the last line";
    EXPECT_LT(list_->LineAtPoint(TbPoint { int16_t(kList.top - 5), int16_t(kList.left + 5) }, nullptr), 1);
    // Valid lines are 1 to 3; the numbers just outside that range give null and do not fall back
    // to a neighbour.
    EXPECT_EQ(list_->GetListItem(0), nullptr);
    EXPECT_EQ(list_->GetListItem(4), nullptr);
}

TEST_F(ListItems, AHeldPressDragsOnlyAfterThirtyTicksOrAMove)
{
    // Each case leaves one way to start a drag. With a step of 1 and no move only the waiting can
    // do it; with a step of 0 the clock stands still and only the move can.
    struct Case {
        const char* what;
        uint32_t step; // ticks per clock read
        int16_t moveBy;
        bool drags;
    } const cases[] = {
        { "held still", 1, 0, true },
        { "moved at once", 0, 3, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gStep = c.step;
        const TbPoint p = LinePoint(2);
        HoldButtonAt(p);
        // The pointer is moved before Click is called, while Click still gets the place of the
        // press, so the item sees a distance of 3 at once.
        if (c.moveBy)
            HostInputSetPointer(kWindow.left + p.h + c.moveBy, kWindow.top + p.v);
        const uint32_t start = gTicks;
        list_->Click(p, 0, false);
        const ADropDataHandler* drag = desc_.EventHandler()->DragData();
        ASSERT_EQ(drag != nullptr, c.drags);
        EXPECT_EQ(drag->kinds, std::vector<ResType> { "text"_os });
        // The handler carries the view as a number. The cast to AView comes first because a base
        // class pointer need not have the same address as the derived one.
        EXPECT_EQ(drag->data, intptr_t(static_cast<AView*>(list_)));
        EXPECT_EQ(list_->DraggedLine(), 2);
        // With the clock stopped gTicks never leaves start, so the wait can be measured only in
        // the first case.
        if (c.step) {
            EXPECT_GT(gTicks - start, 30u) << "the drag began before 30 ticks had passed";
        }

        void* data = nullptr;
        int32_t length = 0;
        ASSERT_TRUE(list_->GetDragData("text"_os, &data, &length));
        // The data is the bare text with its length beside it, without a leading length byte.
        EXPECT_EQ(std::string(static_cast<char*>(data), size_t(length)), "Beta");
        // Each successful GetDragData is paired with a release of the same kind.
        list_->ReleaseDragData("text"_os, data);
        // A plain list offers text alone; "fldI" is refused.
        EXPECT_FALSE(list_->GetDragData("fldI"_os, &data, &length));

        // Dropping ends the drag, so the next case does not find this one's data still in the
        // handler.
        desc_.EventHandler()->Drop(p);
        ReleaseButton();
    }
}

TEST_F(ListItems, ReleasedPressesAndPressesOffTheLinesNeverDrag)
{
    // The button is already up when the item looks, so no drag can start although the press is on
    // a line.
    ClickLine(1);
    EXPECT_EQ(desc_.EventHandler()->DragData(), nullptr);
    // Held below the lines: the clock is frozen, so only the line check ends the click.
    gStep = 0;
    const TbRect& lines = list_->List()->linesRect;
    HoldButtonAt(TbPoint { int16_t(lines.bottom - 2), int16_t(lines.left + 5) });
    list_->Click(TbPoint { int16_t(lines.bottom - 2), int16_t(lines.left + 5) }, 0, false);
    EXPECT_EQ(desc_.EventHandler()->DragData(), nullptr);
    // The click is remembered as being on no line, so it cannot count as the first half of a later
    // double click.
    EXPECT_LT(list_->LastClickLine(), 1);
}

TEST_F(ListItems, OnlyTwoClicksOnOneLineWithinTheTimeAreADoubleClick)
{
    struct Case {
        const char* what;
        int16_t first, second;
        // With the clock stopped this is exactly the time between the two clicks; 40 ticks more
        // than the double click time is too late.
        uint32_t gap; // ticks between the clicks
        int doubleClicks;
    } const cases[] = {
        { "same line", 2, 2, 5, 1 },
        { "different lines", 1, 2, 5, 0 },
        { "too slow", 3, 3, TbDoubleClickTime() + 40, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list_->doubleClicks = 0;
        gStep = 0;
        // Keeps the last click of one case from pairing with the first of the next.
        gTicks += 1000; // apart from the case before
        ClickLine(c.first);
        gTicks += c.gap;
        ClickLine(c.second);
        EXPECT_EQ(list_->doubleClicks, c.doubleClicks);
        // The last click is remembered whether or not it made a double click.
        EXPECT_EQ(list_->LastClickLine(), c.second);
    }
    EXPECT_EQ(list_->List()->selectedLine, 3);
}

TEST_F(ListItems, ADoubleClickThatTogglesASublistIsNotTheItems)
{
    ListContext* ctx = list_->List();
    ListItemHandle parent = ItemAtLine(ctx, 1);
    // The child starts a chain of its own, which is then hung on the first line's item as its
    // sublist.
    ListItemHandle first = nullptr, last = nullptr;
    static const uint8_t child[] = { 5, 'C', 'h', 'i', 'l', 'd' };
    ASSERT_NE(AppendListItem(ctx, child, 0, 0, 0, nullptr, 1, 0, 0, &first, &last), nullptr);
    (*parent)->sublist = first;
    // The sublist was set directly in the item, which the list cannot notice; marked dirty, it
    // builds its lines anew at the refresh.
    MarkListDirty(ctx);
    list_->RefreshList();
    // The test rests on this setting: without it the second click would be an ordinary double
    // click.
    ASSERT_TRUE(ctx->dblClickToggles);
    gStep = 0;
    // Two clicks at the same tick on one line, which the test above shows to be a double click;
    // here it opens or closes the sublist and DoubleClick is not called.
    ClickLine(1);
    ClickLine(1);
    EXPECT_EQ(list_->doubleClicks, 0);
}

TEST_F(ListItems, ClearItemsEmptiesTheListAndRedraws)
{
    const uint32_t before = list_->InvalidationCount();
    list_->ClearItems();
    EXPECT_EQ(list_->List()->lineCount, 0);
    // The chain itself is empty, not only the count of lines.
    EXPECT_EQ(list_->List()->firstItem, nullptr);
    EXPECT_GT(list_->InvalidationCount(), before);
    // No selection may be left that points to an item already gone.
    EXPECT_EQ(list_->GetSelectedItem(), nullptr);
}

TEST_F(ListItems, ItIsMadeByItsClassName)
{
    AView* v = NewViewOfClass("AItemListView");
    ASSERT_NE(dynamic_cast<AItemListView*>(v), nullptr);
    EXPECT_EQ(v->ItemType(), "List"_os);
    // Never installed, so no description owns it.
    delete v;
}

// --- Tree lists -------------------------------------------------------------------------

// Records the edit commands it is given.
class RecordingTree : public ATreeView {
public:
    // Only the pointer is kept, so the log has to exist for as long as commands are sent to the
    // tree.
    explicit RecordingTree(std::vector<int16_t>* log) : log_(log) {}
    // Claims every command as done without calling the base class, so the tree itself does not
    // change.
    bool EditCommand(int16_t command) override
    {
        log_->push_back(command);
        return true;
    }

private:
    std::vector<int16_t>* log_;
};

struct PostingDesc : TestDesc {
    PostingDesc() : TestDesc(0) {}
    bool PostMessage(VMsgHandler* sender, int32_t code, intptr_t data, intptr_t extra) override
    {
        // The message is kept for the test to look at and is not passed on to the base class.
        posted.push_back({ sender, code, data, extra });
        return true;
    }
    struct Post {
        VMsgHandler* sender;
        int32_t code;
        intptr_t data, extra;
    };
    std::vector<Post> posted;
};

constexpr TbRect kTreeBounds { 20, 20, 200, 260 };

class TreeListItems : public DescriptionFixture {
protected:
    void SetUp() override
    {
        DescriptionFixture::SetUp();
        // Remembered before the manager is created, so that TearDown destroys it only if this
        // fixture brought it into being.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        HostInputReset();
        gTicks = 5000;
        // The clock stands still, so the time between two clicks is just what a test adds to
        // gTicks.
        gStep = 0;
        // The tree view reads its time through a pointer of its own, apart from the toolbox clock,
        // so this one is saved and replaced.
        savedTreeTicks_ = gTreeViewTicks;
        gTreeViewTicks = TestTicks;
        window_ = NewWindow(kWindow, true);
        ASSERT_NE(window_, nullptr);
        desc_.AttachWindow(window_);
    }
    void TearDown() override
    {
        gTreeViewTicks = savedTreeTicks_;
        HostInputReset();
        DescriptionFixture::TearDown();
        // Deletes the description, and its items with it, while the memory manager they use is
        // still there.
        owned_.reset();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    ATreeListView* Add(bool header, const TbRect& bounds = kTreeBounds)
    {
        auto* v = new ATreeListView(header);
        if (v->Install(&desc_, bounds, true, nullptr, nullptr, -1) < 0) {
            // A view that could not be installed is still owned here.
            delete v;
            return nullptr;
        }
        return v;
    }
    int32_t Insert(ATreeListView* v, const char* text, int32_t value)
    {
        TreeItemDesc d;
        // The label is plain text with its length given apart, not a Pascal string. The const is
        // cast away only because the field's type asks for it.
        d.label = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
        d.labelLength = int16_t(std::strlen(text));
        d.userValue = value;
        // With -1 for both places the item becomes a root in front of the existing ones.
        return v->ListObject()->InsertItem(-1, -1, &d);
    }
    TbPoint LabelPoint(ATreeListView* v, int32_t item)
    {
        // Only this class can tell where a label lies, so the tree has to be of that kind for the
        // click helpers to work.
        auto* mac = dynamic_cast<ATreeView_Mac*>(v->ListObject());
        TbRect r {};
        EXPECT_NE(mac, nullptr);
        if (mac) {
            EXPECT_TRUE(mac->LabelRect(item, &r));
        }
        // Two pixels inside the label's corner, so the click falls on the text itself and not on
        // the space before it.
        return TbPoint { int16_t(r.top + 2), int16_t(r.left + 2) };
    }
    void ClickItem(ATreeListView* v, int32_t item)
    {
        const TbPoint p = LabelPoint(v, item);
        HostInputSetPointer(kWindow.left + p.h, kWindow.top + p.v);
        v->Click(p, 0, false);
    }

    uint32_t (*savedTreeTicks_)() = nullptr;
    bool madeMemory_ = false;
    TbWindow* window_ = nullptr;
    // Its items need the memory manager, so it goes before the manager does.
    std::unique_ptr<PostingDesc> owned_ = std::make_unique<PostingDesc>();
    // Bound to the object above, so it must be declared after it: members are initialised in the
    // order of their declaration. It is not to be used once TearDown has reset the owner.
    PostingDesc& desc_ = *owned_;
};

TEST_F(TreeListItems, TheHeaderIsTheFontsLineAndFourAndTheTreeLiesBelowIt)
{
    TbPort* saved = TbPortCurrent();
    // Font metrics belong to the current port, so the window's is made current for the measuring
    // and the old one is put back afterwards.
    TbPortSetCurrent(&window_->port);
    TbTextSetFont(kItemDefaultFont);
    TbTextSetSize(kItemDefaultSize);
    TbTextSetStyle(0);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    TbPortSetCurrent(saved);
    // The expected height is worked out from the real font, so the test holds whatever metrics the
    // machine gives.
    const int16_t line = int16_t(info.ascent + info.descent + info.leading);

    for (bool header : { false, true }) {
        SCOPED_TRACE(header ? "with a header" : "without");
        ATreeListView* v = Add(header);
        ASSERT_NE(v, nullptr);
        ASSERT_NE(v->ListObject(), nullptr);
        // The height is reported the same with and without a header; only the tree's position
        // depends on having one.
        EXPECT_EQ(v->HeaderHeight(), line + 4);
        // One pixel more than the header's height. With a line of 12 the header is 16 high and the
        // tree starts at 20 + 16 + 1 = 37; without a header it starts at 20.
        const int16_t top = header ? int16_t(kTreeBounds.top + line + 4 + 1) : kTreeBounds.top;
        EXPECT_EQ(v->ListRect().top, top);
        EXPECT_EQ(v->ListObject()->fBounds.top, top);
        EXPECT_EQ(v->ListObject()->fBounds.bottom, kTreeBounds.bottom);

        const uint32_t before = v->InvalidationCount();
        // Redrawing is asked for, so an unchanged count shows that equal bounds are recognised.
        v->SetBounds(kTreeBounds, true);
        EXPECT_EQ(v->InvalidationCount(), before) << "the same bounds change nothing";
        const TbRect moved { 30, 40, 220, 300 };
        v->SetBounds(moved, false);
        EXPECT_EQ(v->ListObject()->fBounds.top, header ? int16_t(moved.top + line + 5) : moved.top);
        EXPECT_EQ(v->ListObject()->fBounds.right, moved.right);
        // The way back from a tree to its item still works after the move.
        EXPECT_EQ(ATreeListView::OfListObject(v->ListObject()), v);
    }
    EXPECT_EQ(ATreeListView::OfListObject(nullptr), nullptr);
}

TEST_F(TreeListItems, TheWindowsEditCommandsReachTheTreeAsItsOperations)
{
    ATreeListView* v = Add(false);
    ASSERT_NE(v, nullptr);
    std::vector<int16_t> log;
    // Replaces the tree the item made for itself, so the commands arrive in the log.
    v->SetListObject(new RecordingTree(&log));
    // The window's commands go to the item with the focus; without it none would reach the tree.
    ASSERT_TRUE(desc_.SetFocus(v));
    // The commands are held as member pointers, so one loop can call all five; each has to arrive
    // as its own operation number, 0 to 4.
    struct Case {
        bool (AStdWindowDesc::*command)();
        int16_t operation;
    } const cases[] = {
        { &AStdWindowDesc::CutFocus, 0 }, { &AStdWindowDesc::CopyFocus, 1 }, { &AStdWindowDesc::PasteFocus, 2 },
        { &AStdWindowDesc::ClearFocus, 3 }, { &AStdWindowDesc::SelectAllFocus, 4 },
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_TRUE((desc_.*c.command)());
        // Compared as a whole list, so a command sent twice fails as well.
        EXPECT_EQ(log, std::vector<int16_t> { c.operation });
    }
    log.clear();
    EXPECT_FALSE(v->DoEditMessage(-7, 0, 0));
    // This 0 is a message and not the operation 0 that Cut stands for; like -7 it is unknown, so
    // it is refused and the tree hears nothing.
    EXPECT_FALSE(v->DoEditMessage(0, 0, 0));
    EXPECT_TRUE(log.empty());
}

TEST_F(TreeListItems, OnlyTwoClicksOnOneItemPostTheDoubleClickToTheWindow)
{
    ATreeListView* v = Add(true);
    ASSERT_NE(v, nullptr);
    const int32_t first = Insert(v, "First", 11), second = Insert(v, "Second", 22);
    ASSERT_GE(second, 0);

    ClickItem(v, first);
    // Five ticks are short enough for a double click, so only the change of item can prevent it.
    gTicks += 5;
    ClickItem(v, second);
    EXPECT_TRUE(desc_.posted.empty()) << "two clicks on different lines are two single clicks";
    EXPECT_EQ(v->GetSelectedLine(), second);

    gTicks += 5;
    // The second click on this item. The click before it counts as the first half although that
    // one had itself followed a click elsewhere.
    ClickItem(v, second);
    ASSERT_EQ(desc_.posted.size(), 1u);
    // The cast matters for the comparison: seen as a message handler, the item may have another
    // address than seen as a view.
    EXPECT_EQ(desc_.posted[0].sender, static_cast<VMsgHandler*>(v));
    EXPECT_EQ(desc_.posted[0].code, 2);
    // The message carries the item clicked as its data and the tree it belongs to as its extra
    // value.
    EXPECT_EQ(desc_.posted[0].data, second);
    EXPECT_EQ(desc_.posted[0].extra, intptr_t(v->ListObject()));

    // A click on the header line is not the tree's.
    desc_.posted.clear();
    gTicks += 100;
    // Two pixels below the top lies in the header, above where the tree begins, so the selection
    // stays as it was.
    v->Click(TbPoint { int16_t(kTreeBounds.top + 2), int16_t(kTreeBounds.left + 30) }, 0, false);
    EXPECT_EQ(v->GetSelectedLine(), second);
}

TEST_F(TreeListItems, DragDataIsTheSelectedItemsTextOrValue)
{
    ATreeListView* v = Add(false);
    ASSERT_NE(v, nullptr);
    const int32_t item = Insert(v, "Watch", 0x01020304);
    // Starts with values that cannot be right, so the null and the 0 below must have been written
    // by the call.
    void* data = reinterpret_cast<void*>(intptr_t(1));
    int32_t length = -1;
    EXPECT_TRUE(v->GetDragData("text"_os, &data, &length)) << "nothing selected: no data, yet true";
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);

    // The data comes from the selection, so the item has to be clicked first.
    ClickItem(v, item);
    ASSERT_EQ(v->GetSelectedLine(), item);
    ASSERT_TRUE(v->GetDragData("text"_os, &data, &length));
    EXPECT_EQ(std::string(static_cast<char*>(data), size_t(length)), "Watch");
    v->ReleaseDragData("text"_os, data);
    ASSERT_TRUE(v->GetDragData("fldI"_os, &data, &length));
    ASSERT_EQ(length, 4);
    int32_t value = 0;
    // The four bytes are copied out and not read through a cast, so the buffer's alignment does
    // not matter; they are in the machine's own byte order.
    std::memcpy(&value, data, 4);
    EXPECT_EQ(value, 0x01020304);
    v->ReleaseDragData("fldI"_os, data);
    // A kind the tree does not offer gives false, unlike a known kind with nothing selected, which
    // gives true and no data.
    EXPECT_FALSE(v->GetDragData("PICT"_os, &data, &length));
}

// The lines one after another by a relation, their labels cut to the buffer given.
TEST_F(TreeListItems, LineTextsFollowTheTreeAndFitTheirBuffer)
{
    ATreeListView* v = Add(false);
    ASSERT_NE(v, nullptr);
    // Each new root goes first.
    const int32_t beta = Insert(v, "Beta", 2);
    const int32_t alpha = Insert(v, "Alpha", 1);
    struct Case {
        int32_t from;
        // maxLength counts the length byte too: 3 leaves room for two letters, so "Beta" becomes
        // "Be", and 1 leaves room for none.
        int16_t relation, maxLength;
        bool found;
        int32_t line;
        const char* text;
    } cases[] = {
        { -1, kTreeFirstRoot, 64, true, alpha, "Alpha" },
        { alpha, kTreeNextSibling, 64, true, beta, "Beta" },
        { alpha, kTreeNextSibling, 3, true, beta, "Be" },
        { alpha, kTreeNextSibling, 1, true, beta, "" },
        { beta, kTreeNextSibling, 64, false, beta, "" },
    };
    for (const Case& c : cases) {
        // Goes in as the starting line and comes back as the line found; when there is none it
        // keeps its value, as the last case shows with beta.
        int32_t line = c.from;
        // Filled with "xyz" beforehand, so an empty result shows that the text was really cleared,
        // also when no line is found.
        Str255 text = { 3, 'x', 'y', 'z' };
        EXPECT_EQ(v->GetLineText(&line, c.relation, text, c.maxLength), c.found) << c.from << "/" << c.maxLength;
        EXPECT_EQ(line, c.line) << c.from << "/" << c.maxLength;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), c.text) << c.from << "/" << c.maxLength;
    }
}

// The first column's edge as a share of the item's width.
TEST_F(TreeListItems, TheColumnPositionIsTheDividersShareOfTheWidth)
{
    ATreeListView* v = Add(false);
    ASSERT_NE(v, nullptr);
    auto* mac = dynamic_cast<ATreeView_Mac*>(v->ListObject());
    ASSERT_NE(mac, nullptr);
    const int32_t single = v->ReportColumnPosition();
    // A range and not an exact 100, since the column may end a little short of the item's edge.
    EXPECT_GE(single, 85) << "one column fills the width";
    EXPECT_LE(single, 100);
    // Set directly in the tree's flags; the divider counts as a share only when there are two
    // columns.
    mac->fFlags |= kTreeTwoColumns;
    const int16_t width = int16_t(kTreeBounds.right - kTreeBounds.left);
    // The item is 240 wide, so a quarter is 60 and a half 120. The tolerance of 3 allows for
    // pixels that are not part of the column.
    mac->SetFirstColumnWidth(int16_t(width / 4));
    const int32_t quarter = v->ReportColumnPosition();
    mac->SetFirstColumnWidth(int16_t(width / 2));
    const int32_t half = v->ReportColumnPosition();
    EXPECT_NEAR(quarter, 25, 3);
    EXPECT_NEAR(half, 50, 3);
}

TEST_F(TreeListItems, SmallTreesAreNotDrawnAndRefreshesWaitForIdle)
{
    // Both sides must be at least 20: the first is 39 - 20 = 19 high, the second 19 wide, and the
    // third 20 by 20.
    struct Case {
        TbRect bounds;
        bool drawable;
    } const cases[] = {
        { { 20, 20, 39, 200 }, false }, { { 20, 20, 200, 39 }, false }, { { 20, 20, 40, 40 }, true },
    };
    for (const Case& c : cases) {
        ATreeListView* v = Add(false, c.bounds);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->IsDrawable(), c.drawable);
    }
    ATreeListView* v = Add(false);
    ASSERT_NE(v, nullptr);
    // Marking only notes the wish; the refresh is still pending until Idle runs, which clears the
    // mark.
    v->MarkForRefresh();
    EXPECT_TRUE(v->RefreshPending());
    EXPECT_TRUE(v->Idle());
    EXPECT_FALSE(v->RefreshPending());
}

} // namespace
