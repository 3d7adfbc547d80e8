// View splitters and pane splitters in a real window: split boxes dragged out with a
// scripted mouse, refused splits, removing panes by double click and by dragging the
// bar, synchronised scrolling of pane columns, lines moved past their minimum, fixed
// lines, frozen columns across resizes, and the pixels of thin split lines.
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VCell.h"
#include "framework/views/VPaneSplitter.h"
#include "framework/views/VScrollBar.h"
#include "framework/views/VViewSplitter.h"
#include "framework/windows/VWindow.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/framework/views/ShownWindowTest.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Windows.h"

#include <array>
#include <cairo.h>
#include <gtest/gtest.h>

namespace {

class SplitterTest : public ShownWindowTest {
protected:
    // A splitter with both bars and both split boxes over a 1000 x 2000 content.
    VViewSplitter* MakeSplitter(int32_t w, int32_t h)
    {
        auto* s = new VViewSplitter(window, true, true, true, true);
        s->SetPositionAndSize(10, 10, w, h, 0);
        auto* view = new VScrolledView(s);
        s->SetScrolledView(view, true);
        view->SetExtent(1000, 2000, true, 1);
        return s;
    }
    void Screen(VFrame* f, int32_t x, int32_t y, int32_t* sx, int32_t* sy)
    {
        f->GetScreenOrigin(sx, sy);
        *sx += x;
        *sy += y;
    }
    // Presses at a frame's point and drags along y (or x) by `by` in steps of 1.
    void Drag(VFrame* f, int32_t x, int32_t y, int32_t by, bool vertical)
    {
        ScriptedMouse mouse;
        int32_t sx, sy;
        Screen(f, x, y, &sx, &sy);
        mouse.Press(sx, sy);
        const int32_t step = by < 0 ? -1 : 1;
        for (int32_t d = step; d != by + step; d += step)
            mouse.Add(MouseStep { vertical ? sx : sx + d, vertical ? sy + d : sy, true, 1 });
        VClic click(x, y, 0, false, false, false, false, false, 1, 0);
        f->MouseDown(click);
    }

};

using Box = std::array<int32_t, 4>;
Box BoxOf(const VFrame* f) { return { f->GetX(), f->GetY(), f->GetWidth(), f->GetHeight() }; }

// The plain RGB (0xRRGGBB) of a colour value with red in the low byte.
uint32_t Rgb(uint32_t colorref) { return (colorref & 0xFF) << 16 | (colorref & 0xFF00) | (colorref >> 16 & 0xFF); }

} // namespace

TEST_F(SplitterTest, SetPositionAndSizeAndCellsOwningTheirSubviews)
{
    VFrame f(window, VRect(0, 0, 1, 1));
    f.SetPositionAndSize(3, 4, 50, 60, 0);
    EXPECT_EQ(3, f.GetX());
    EXPECT_EQ(4, f.GetY());
    EXPECT_EQ(50, f.GetWidth());
    EXPECT_EQ(60, f.GetHeight());
    window->RemoveChild(&f);

    // A cell deletes what it holds; a subview given back survives it.
    auto* cell = new VCell();
    EXPECT_EQ(0, cell->CountSubviews());
    auto* kept = new VFrame(nullptr, VRect(0, 0, 5, 5));
    cell->AddSubview(new VFrame(nullptr, VRect(0, 0, 5, 5)));
    cell->AddSubview(kept);
    EXPECT_EQ(2, cell->CountSubviews());
    EXPECT_EQ(kept, cell->GetSubview(2));
    EXPECT_EQ(nullptr, cell->GetSubview(3));
    cell->RemoveSubview(kept);
    delete cell; // ASan reports a leak or a double delete
    delete kept;
}

TEST_F(SplitterTest, ASplitBoxDraggedFiveOrLessMakesNoSplitAndFurtherSplitsKeepingTheContentInPlace)
{
    VViewSplitter* s = MakeSplitter(300, 300);
    VSplitArea* box = s->GetVerticalSplitBox();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(9011, box->GetCursorId());
    EXPECT_EQ(s->GetWidth() - s->GetVerticalBar()->GetWidth(), box->GetX());
    EXPECT_EQ(kSplitThickness, box->GetHeight());
    EXPECT_EQ(kSplitThickness, s->GetVerticalBar()->GetY());

    Drag(box, 2, 2, 5, true);
    EXPECT_FALSE(s->IsSplit());

    s->GetScrolledView()->ScrollTo(0, 40, false, 0);
    Drag(box, 2, 2, 120, true);
    ASSERT_TRUE(s->IsSplit());
    EXPECT_TRUE(s->IsStacked());
    VViewSplitter* top = s->GetFirstHalf();
    VViewSplitter* bottom = s->GetSecondHalf();
    EXPECT_EQ(120, top->GetHeight());
    EXPECT_EQ(120, s->GetSplitBar()->GetY());
    EXPECT_EQ(125, bottom->GetY());
    EXPECT_EQ(300 - 125, bottom->GetHeight());
    // Each half is a leaf with its own view and bars; the node keeps none.
    EXPECT_EQ(nullptr, s->VViewScroller::GetScrolledView());
    ASSERT_NE(nullptr, bottom->VViewScroller::GetScrolledView());
    EXPECT_NE(top->VViewScroller::GetScrolledView(), bottom->VViewScroller::GetScrolledView());
    EXPECT_NE(nullptr, bottom->GetVerticalBar());
    EXPECT_EQ(40, top->GetScrolledView()->GetScrollY());
    EXPECT_EQ(40 + 120, bottom->GetScrolledView()->GetScrollY());
    EXPECT_EQ(s, bottom->GetParentSplitter());
    std::vector<VViewSplitter*> leaves;
    s->CollectLeaves(leaves);
    EXPECT_EQ((std::vector<VViewSplitter*> { top, bottom }), leaves);
    EXPECT_TRUE(top->IsAtRootTop());
    EXPECT_FALSE(bottom->IsAtRootTop());
    EXPECT_TRUE(bottom->IsAtRootBottom());

    // Growing the splitter keeps the first half's share: 120 + 305 * 120 / 300.
    s->SetSize(300, 605, 0);
    EXPECT_EQ(242, top->GetHeight());
    EXPECT_EQ(605 - 247, bottom->GetHeight());
}

TEST_F(SplitterTest, AStackedSplitIsRefusedBelowTwiceTheMinimumWhileTheBoxStillShows)
{
    VViewSplitter* s = MakeSplitter(300, 204);
    s->SetMinimumPaneSizes(-1, 100);
    s->Layout(0);
    // 100 is less than half of 204: the box stays on its bar.
    EXPECT_GE(s->GetVerticalSplitBox()->GetX(), 0);
    // (204 - 5) / 2 = 99 is below 100.
    EXPECT_FALSE(s->Split(true, 100));
    EXPECT_FALSE(s->IsSplit());
    // A side-by-side split has no minimum; a negative position is refused.
    EXPECT_FALSE(s->Split(false, -1));
    EXPECT_TRUE(s->Split(false, 100));
    EXPECT_FALSE(s->Split(false, 50)); // already split

    // A minimum of half the height or more moves the box off.
    VViewSplitter* t = MakeSplitter(300, 200);
    t->SetMinimumPaneSizes(-1, 100);
    t->Layout(0);
    EXPECT_EQ(-1000, t->GetVerticalSplitBox()->GetX());
    EXPECT_EQ(0, t->GetVerticalBar()->GetY());
}

TEST_F(SplitterTest, DoubleClickingTheBarRemovesTheFirstPaneAndDraggingPastTheMinimumsRemovesAPane)
{
    VViewSplitter* s = MakeSplitter(300, 300);
    ASSERT_TRUE(s->Split(true, 100));
    VScrolledView* lower = s->GetSecondHalf()->GetScrolledView();
    VClic twice(2, 2, 0, false, false, false, false, false, 2, 0);
    s->GetSplitBar()->MouseDown(twice);
    EXPECT_FALSE(s->IsSplit());
    EXPECT_EQ(lower, s->GetScrolledView()); // the second pane's view is kept
    EXPECT_EQ(300 - s->GetHorizontalBar()->GetHeight(), lower->GetHeight());
    ASSERT_NE(nullptr, s->GetVerticalSplitBox());

    // The first pane under 16 pixels: it goes.
    ASSERT_TRUE(s->Split(true, 100));
    lower = s->GetSecondHalf()->GetScrolledView();
    Drag(s->GetSplitBar(), 2, 2, -85, true);
    EXPECT_FALSE(s->IsSplit());
    EXPECT_EQ(lower, s->GetScrolledView());

    // The second pane needs 16 more for its horizontal bar across the drag: 31 left
    // removes it.
    ASSERT_TRUE(s->Split(true, 100));
    VScrolledView* upper = s->GetFirstHalf()->GetScrolledView();
    Drag(s->GetSplitBar(), 2, 2, 300 - 100 - 5 - 31, true);
    EXPECT_FALSE(s->IsSplit());
    EXPECT_EQ(upper, s->GetScrolledView());

    // Within the minimums the split moves.
    ASSERT_TRUE(s->Split(true, 100));
    Drag(s->GetSplitBar(), 2, 2, 50, true);
    ASSERT_TRUE(s->IsSplit());
    EXPECT_EQ(150, s->GetFirstHalf()->GetHeight());
    EXPECT_EQ(150, s->GetSplitBar()->GetY());
    EXPECT_EQ(300 - 155, s->GetSecondHalf()->GetHeight());
}

TEST_F(SplitterTest, AccessoryStripsFollowTheContentAndCornerBoxesTakeTheirModes)
{
    VViewSplitter* s = MakeSplitter(300, 300);
    auto* ruler = new VScrolledView(s, VRect(0, 0, 10, 20));
    auto* side = new VFrame(s, VRect(0, 0, 30, 10));
    auto* corner = new VFrame(s, VRect(0, 0, 1, 1));
    s->SetAccessory(VViewSplitter::kTopStrip, ruler, false);
    s->SetAccessory(VViewSplitter::kLeftStrip, side, false);
    s->SetAccessory(VViewSplitter::kTopLeftBox, corner, true);
    VScrolledView* view = s->GetScrolledView();
    EXPECT_EQ(30, view->GetX());
    EXPECT_EQ(20, view->GetY());
    EXPECT_EQ((Box { 0, 0, 30, 20 }), BoxOf(corner));
    EXPECT_EQ(30, ruler->GetX());
    EXPECT_EQ(view->GetWidth(), ruler->GetWidth());
    EXPECT_EQ(1000, ruler->GetExtentWidth());
    EXPECT_EQ(20, side->GetY());
    // Scrolling the content moves the ruler along x only.
    s->Notify(view, kNotifyScrollHorizontal, 25);
    EXPECT_EQ(25, view->GetScrollX());
    EXPECT_EQ(25, ruler->GetScrollX());
    // Mode 2 shows the corner only without a left strip.
    s->SetCornerMode(VViewSplitter::kCornerTopLeft, 2);
    EXPECT_EQ(-1000, corner->GetX());
    s->ShowAccessory(VViewSplitter::kLeftStrip, false, true);
    EXPECT_EQ((Box { 0, 0, 20, 20 }), BoxOf(corner));
    EXPECT_EQ(0, view->GetX());
    EXPECT_EQ(20, ruler->GetX());
    // A detached frame is given back.
    EXPECT_EQ(side, s->DetachAccessory(VViewSplitter::kLeftStrip));
    EXPECT_EQ(nullptr, s->GetAccessory(VViewSplitter::kLeftStrip));
    s->RemoveChild(side);
    delete side;
}

namespace {

// A 2 x 2 grid over a 400 x 300 splitter: column line at 150, row line at 100.
class PaneGridTest : public SplitterTest {
protected:
    void SetUp() override
    {
        SplitterTest::SetUp();
        grid = new VPaneSplitter(window);
        grid->SetPositionAndSize(10, 10, 400, 300, 0);
        grid->SetMinimumPaneSize(16);
        auto* pane = new VSplittedPane(grid);
        auto* view = new VScrolledView(pane);
        pane->SetScrolledView(view, true);
        view->SetExtent(2000, 3000, true, 1);
        grid->AddFirstPane(pane, true);
        grid->ShowHorizontalScrollBars(true, true);
        grid->ShowVerticalScrollBars(true, true);
        pane->SetHorizontalSplitBox(true, true);
        pane->SetVerticalSplitBox(true, true);
        ASSERT_TRUE(grid->InsertSplit(false, 1, 150, false, false));
        ASSERT_TRUE(grid->InsertSplit(true, 1, 100, false, false));
    }
    VScrolledView* View(int16_t c, int16_t r) { return grid->PaneAt(c, r)->GetScrolledView(); }

    VPaneSplitter* grid = nullptr;
};

} // namespace

TEST_F(PaneGridTest, PanesAreLaidOutBetweenTheLinesWithBarsOnlyAtTheFarEdges)
{
    ASSERT_EQ(2, grid->CountColumns());
    ASSERT_EQ(2, grid->CountRows());
    EXPECT_EQ(4u, grid->Panes().size());
    VSplittedPane* p11 = grid->PaneAt(1, 1);
    VSplittedPane* p22 = grid->PaneAt(2, 2);
    EXPECT_EQ((Box { 0, 0, 150, 100 }), BoxOf(p11));
    EXPECT_EQ((Box { 155, 105, 245, 195 }), BoxOf(p22));
    EXPECT_FALSE(p11->HasHorizontalBar());
    EXPECT_FALSE(p11->HasVerticalBar());
    EXPECT_TRUE(grid->PaneAt(1, 2)->HasHorizontalBar());
    EXPECT_FALSE(grid->PaneAt(1, 2)->HasVerticalBar());
    EXPECT_TRUE(grid->PaneAt(2, 1)->HasVerticalBar());
    EXPECT_TRUE(p22->HasHorizontalBar() && p22->HasVerticalBar());
    // The lower panes were scrolled so that nothing moved on the screen.
    EXPECT_EQ(105, View(1, 2)->GetScrollY());
    EXPECT_EQ(0, View(1, 1)->GetScrollY());
    EXPECT_EQ(155, View(2, 1)->GetScrollX());

    // A split the pane is too short for, or too small to halve with its minimum, is
    // refused; so is an offset below 1.
    EXPECT_FALSE(grid->InsertSplit(true, 1, 101, false, false));
    EXPECT_FALSE(grid->InsertSplit(true, 1, 0, false, false));
    grid->PaneAt(1, 1)->SetMinimumPaneSizes(-1, 60);
    EXPECT_FALSE(grid->InsertSplit(true, 1, 50, false, false));
    EXPECT_EQ(2, grid->CountRows());
}

TEST_F(PaneGridTest, ScrollingOnePaneMovesItsColumnAndOnlyTheBottomPanesBar)
{
    const int32_t before12 = View(1, 2)->GetScrollX();
    const int32_t before21 = View(2, 1)->GetScrollX(), before22 = View(2, 2)->GetScrollX();
    VScrollBar* bottom = grid->PaneAt(1, 2)->GetHorizontalBar();
    const int32_t barBefore = bottom->GetValue();
    const int32_t otherBar = grid->PaneAt(2, 2)->GetHorizontalBar()->GetValue();
    // From the top pane's content, as its bar or a key would send it.
    grid->PaneAt(1, 1)->Notify(View(1, 1), kNotifyScrollHorizontal, 30);
    EXPECT_EQ(30, View(1, 1)->GetScrollX());
    EXPECT_EQ(before12 + 30, View(1, 2)->GetScrollX());
    EXPECT_EQ(before21, View(2, 1)->GetScrollX());
    EXPECT_EQ(before22, View(2, 2)->GetScrollX());
    EXPECT_EQ(barBefore + 30, bottom->GetValue());
    EXPECT_EQ(otherBar, grid->PaneAt(2, 2)->GetHorizontalBar()->GetValue());
    // Vertically: the row moves, the last column's bar follows.
    const int32_t v21 = View(2, 1)->GetScrollY(), v12 = View(1, 2)->GetScrollY();
    grid->PaneAt(1, 1)->Notify(View(1, 1), kNotifyScrollVertical, 12);
    EXPECT_EQ(12, View(1, 1)->GetScrollY());
    EXPECT_EQ(v21 + 12, View(2, 1)->GetScrollY());
    EXPECT_EQ(v12, View(1, 2)->GetScrollY());
    EXPECT_EQ(v21 + 12, grid->PaneAt(2, 1)->GetVerticalBar()->GetValue());
    // Past the start nothing moves.
    grid->PaneAt(1, 1)->Notify(View(1, 1), kNotifyScrollHorizontal, -500);
    EXPECT_EQ(0, View(1, 1)->GetScrollX());
}

TEST_F(PaneGridTest, LinesMovedPastTheMinimumAreRemovedAndFixedLinesIgnoreTheMouse)
{
    VMultiSplitBar* bar = grid->GetMultiSplitBar();
    EXPECT_EQ(9010, bar->GetCursorAt(VPoint(152, 200)));
    EXPECT_EQ(9011, bar->GetCursorAt(VPoint(50, 102)));
    EXPECT_EQ(0, bar->GetCursorAt(VPoint(50, 50)));
    EXPECT_EQ(bar, grid->FindFrameAt(VPoint(152, 200)));

    // Within the limits the column line moves.
    Drag(bar, 152, 200, 40, false);
    EXPECT_EQ(190, bar->GetLine(false, 1));
    EXPECT_EQ(190, grid->GetColumnWidth(1));
    // Dragged to 10 from the left: below the minimum of 16, the line goes.
    Drag(bar, 192, 200, -180, false);
    EXPECT_EQ(1, grid->CountColumns());
    EXPECT_EQ(0, bar->CountLines(false));
    EXPECT_EQ(2u, grid->Panes().size());
    EXPECT_EQ(400, grid->PaneAt(1, 1)->GetWidth());
    EXPECT_TRUE(grid->PaneAt(1, 1)->HasVerticalBar()); // taken from the removed pane

    // A fixed row line: no cursor, a double click does nothing, nor does a drag.
    grid->SetLineFixed(true, 1, true);
    EXPECT_EQ(0, bar->GetCursorAt(VPoint(50, 102)));
    VClic twice(50, 102, 0, false, false, false, false, false, 2, 0);
    bar->MouseDown(twice);
    EXPECT_EQ(2, grid->CountRows());
    Drag(bar, 50, 102, 30, true);
    EXPECT_EQ(100, bar->GetLine(true, 1));
    // Unfixed, the double click removes it.
    grid->SetLineFixed(true, 1, false);
    bar->MouseDown(twice);
    EXPECT_EQ(1, grid->CountRows());
    EXPECT_EQ(1u, grid->Panes().size());
    EXPECT_TRUE(grid->PaneAt(1, 1)->HasHorizontalBar());
}

TEST_F(PaneGridTest, ResizingKeepsFrozenColumnsAndScalesTheOthers)
{
    grid->FreezeColumn(1, true);
    EXPECT_TRUE(grid->PaneAt(1, 2)->GetHorizontalBar()->IsInert());
    grid->SetSize(600, 300, 0);
    EXPECT_EQ(150, grid->GetColumnWidth(1));
    EXPECT_EQ(600 - 155, grid->GetColumnWidth(2));
    // Every column frozen: only the thickness stays fixed, the widths scale.
    grid->FreezeColumn(2, true);
    // 150 and 445 of 595 become 75 and 224 of 300; the first takes the pixel left.
    grid->SetSize(305, 300, 0);
    EXPECT_EQ(76, grid->GetColumnWidth(1));
    EXPECT_EQ(224, grid->GetColumnWidth(2));
    // Unfrozen: the bar is live again.
    grid->FreezeColumn(1, false);
    EXPECT_FALSE(grid->PaneAt(1, 2)->GetHorizontalBar()->IsInert());
    // Rows scale too.
    grid->SetSize(305, 600, 0);
    EXPECT_EQ(202, grid->GetRowHeight(1));
    EXPECT_EQ(393, grid->GetRowHeight(2));
}

TEST_F(PaneGridTest, ThinLinesAreFlatStripsOfColourTenAndThickOnesAreDrawnAsBars)
{
    uint32_t line = 0;
    {
        VPainter* p = window->GetPainter();
        ASSERT_NE(nullptr, p);
        line = Rgb(p->MapColorCode(10));
        window->ReleasePainter();
    }
    int32_t ox, oy;
    grid->GetWindowOrigin(&ox, &oy);
    grid->SetThickness(3);
    EXPECT_EQ(153, grid->PaneAt(2, 1)->GetX());
    window->Invalidate(kInvalImmediate);
    window->DrawAll(*window->GetPainter());
    window->ReleasePainter();
    // Every pixel across the three-pixel column line is the line colour.
    for (int dx = 0; dx < 3; ++dx)
        EXPECT_EQ(line, PortPixel(ox + 150 + dx, oy + 50)) << dx;
    for (int dy = 0; dy < 3; ++dy)
        EXPECT_EQ(line, PortPixel(ox + 20, oy + 100 + dy)) << dy;
    // Five pixels: the face of the bar, with a line of that colour across its last
    // pixel along the length.
    grid->SetThickness(5);
    window->Invalidate(kInvalImmediate);
    window->DrawAll(*window->GetPainter());
    window->ReleasePainter();
    EXPECT_NE(line, PortPixel(ox + 152, oy + 50));
    EXPECT_EQ(line, PortPixel(ox + 152, oy + 299));
}

TEST_F(PaneGridTest, APanesSplitBoxDraggedOutStartsANewLineOfTheGrid)
{
    VSplittedPane* pane = grid->PaneAt(2, 2);
    VSplitArea* box = pane->GetVerticalSplitBox();
    ASSERT_NE(nullptr, box);
    // Not past the minimum of 16: no line.
    Drag(box, 2, 2, 10, true);
    EXPECT_EQ(2, grid->CountRows());
    // 60 down: a new row line at the pane's top + 60, across every column.
    Drag(box, 2, 2, 60, true);
    ASSERT_EQ(3, grid->CountRows());
    EXPECT_EQ(6u, grid->Panes().size());
    EXPECT_EQ(105 + 60, grid->GetMultiSplitBar()->GetLine(true, 2));
    EXPECT_EQ(60, grid->GetRowHeight(2));
    EXPECT_EQ(300 - 170, grid->GetRowHeight(3));
    // Only the bottom row keeps the horizontal bars.
    EXPECT_FALSE(grid->PaneAt(1, 2)->HasHorizontalBar());
    EXPECT_TRUE(grid->PaneAt(1, 3)->HasHorizontalBar());
    EXPECT_TRUE(grid->PaneAt(2, 2)->HasVerticalBar());

    // The focused view is the active pane's.
    VScrolledView* focused = grid->PaneAt(1, 3)->GetScrolledView();
    focused->SetFocusable(true);
    ASSERT_TRUE(focused->RequestFocus());
    VFrame* active = nullptr;
    grid->Notify(nullptr, kNotifyActivePane, reinterpret_cast<intptr_t>(&active));
    EXPECT_EQ(focused, active);
}
