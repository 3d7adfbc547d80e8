// Cell view drawing in a real window: strips made once and reused, hit testing across
// the pane views, the inverted frame of a Ctrl-drag and the highlighted headers, all
// read back from the window's pixels.
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VCellView.h"
#include "framework/windows/VWindow.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/framework/views/ShownWindowTest.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

class CellViewDrawTest : public ShownWindowTest {
protected:
    // Draws the whole window afresh, the reference that incremental drawing is compared with. The
    // painter taken for DrawAll is released again before any pixels are read.
    void Redraw()
    {
        window->Invalidate(kInvalImmediate);
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();
    }
    // Every pixel of the window's port.
    std::vector<uint32_t> Pixels()
    {
        // Cairo needs the flush before the surface's memory is read directly. Pixels are stored
        // row by row, so (x, y) is at y * width + x; the tests below index with a width of 500,
        // which must match the port. The mask drops the top byte and leaves the colour.
        cairo_surface_t* s = window->GetToolboxWindow()->port.surface;
        cairo_surface_flush(s);
        std::vector<uint32_t> out;
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.push_back(testsupport::PixelAt(s, x, y) & 0xFFFFFF);
        return out;
    }
    static VCellScrolledView* Kind(VCellView* v, VCellScrolledView::Kind k) { return v->GetPaneView(v->PaneAt(1, 1), k); }

};

} // namespace

TEST_F(CellViewDrawTest, StripsAreMadeOnceAndFollowTheirSizes)
{
    auto* v = new VCellView(window, true, true, false, false, 8, 40, true, true, false);
    v->SetPositionAndSize(10, 10, 400, 300, 0);
    VCellScrolledView* headers = Kind(v, VCellScrolledView::kColumnHeaders);
    VCellScrolledView* rows = Kind(v, VCellScrolledView::kRowHeaders);
    VCellScrolledView* cells = Kind(v, VCellScrolledView::kCells);
    ASSERT_NE(nullptr, headers);
    ASSERT_NE(nullptr, rows);
    EXPECT_EQ(VCellScrolledView::kColumnHeaders, headers->GetViewKind());
    EXPECT_EQ(VCellScrolledView::kRowHeaders, rows->GetViewKind());
    EXPECT_EQ(20, headers->GetHeight());
    EXPECT_EQ(50, rows->GetWidth());
    EXPECT_TRUE(v->ColumnHeadersVisible());
    // The cells start below and right of the strips.
    EXPECT_EQ(headers->GetY() + 20, cells->GetY());
    EXPECT_EQ(rows->GetX() + 50, cells->GetX());

    v->ShowHeaders(false, false);
    EXPECT_FALSE(v->ColumnHeadersVisible());
    v->ShowHeaders(true, false);
    // The same pointer comes back: hiding the strip keeps its view, and showing it reuses that
    // view.
    EXPECT_EQ(headers, Kind(v, VCellScrolledView::kColumnHeaders));
    EXPECT_TRUE(v->ColumnHeadersVisible());
    v->SetColumnHeaderHeight(30);
    EXPECT_EQ(30, headers->GetHeight());
    EXPECT_EQ(headers->GetY() + 30, cells->GetY());

    // Hit testing goes through the pane's views in the cell view's coordinates.
    int32_t c, r;
    // Columns are 80 wide and rows 20 high by default, so x = 85 falls in column 2 (80 to 159) and
    // y = 45 in row 3 (40 to 59).
    v->CellAtPoint(VPoint(cells->GetX() + 85, cells->GetY() + 45), &c, &r);
    EXPECT_EQ(2, c);
    EXPECT_EQ(3, r);
    // A point on a strip gives 0 for the direction the strip does not have: row 0 for column
    // headers, column 0 for row headers.
    v->CellAtPoint(VPoint(headers->GetX() + 165, headers->GetY() + 5), &c, &r);
    EXPECT_EQ(3, c);
    EXPECT_EQ(0, r);
    v->CellAtPoint(VPoint(rows->GetX() + 5, rows->GetY() + 65), &c, &r);
    EXPECT_EQ(0, c);
    EXPECT_EQ(4, r);
    // Scrolling the cells scrolls the strips with them.
    v->ScrollBy(80, 40, 1, 1, 0);
    EXPECT_EQ(80, cells->GetScrollX());
    EXPECT_EQ(80, headers->GetScrollX());
    EXPECT_EQ(40, rows->GetScrollY());
    // With the scroll added, the point (5, 5) of the view is (85, 45) of the content, the same
    // cell as before.
    v->CellAtPoint(VPoint(cells->GetX() + 5, cells->GetY() + 5), &c, &r);
    EXPECT_EQ(2, c);
    EXPECT_EQ(3, r);
}

TEST_F(CellViewDrawTest, ARangeFrameInvertsARingAndDrawingItTwiceRemovesIt)
{
    auto* v = new VCellView(window, false, false, false, false, 6, 10, false, false, false);
    v->SetPositionAndSize(10, 10, 400, 300, 0);
    Redraw();
    const std::vector<uint32_t> plain = Pixels();
    int32_t ox, oy;
    Kind(v, VCellScrolledView::kCells)->GetWindowOrigin(&ox, &oy);
    // Cell (2, 2) starts at (80, 20) in the content, so this point lies well inside the frame,
    // while the next one lies on its left edge, away from the corners.
    const uint32_t inside = PortPixel(ox + 80 + 20, oy + 20 + 5);
    const uint32_t onEdge = PortPixel(ox + 80, oy + 30);
    v->DrawRangeFrame(VCellRange(2, 2, 3, 3), 2, true);
    // The ring straddles the outline at x = 80: pixels 79 and 80 flip, 78 and 81 do not.
    EXPECT_EQ(onEdge ^ 0xFFFFFF, PortPixel(ox + 80, oy + 30));
    EXPECT_EQ(PortPixel(ox + 80 - 2, oy + 30), plain[(oy + 30) * 500 + ox + 78]);
    EXPECT_EQ(inside, PortPixel(ox + 80 + 20, oy + 20 + 5));
    // Inverting the same pixels again restores them, so the whole window must match the first
    // snapshot.
    v->DrawRangeFrame(VCellRange(2, 2, 3, 3), 2, true);
    EXPECT_EQ(plain, Pixels());
}

TEST_F(CellViewDrawTest, ACtrlDragThatDeselectsLeavesNoFrameBehind)
{
    auto* v = new VCellView(window, false, false, false, false, 6, 10, false, false, false);
    v->SetPositionAndSize(10, 10, 400, 300, 0);
    v->SetSelectionMode(10);
    v->ShowSelection(true);
    v->ShowCurrentCellFrame(true);
    // The numbers are first column, column count, first row and row count: columns 1 to 5, rows 1
    // to 5.
    v->SelectBlock(1, 5, 1, 5, 0, 1, 1, false);
    Redraw();
    VCellScrolledView* cells = Kind(v, VCellScrolledView::kCells);
    int32_t sx, sy;
    cells->GetScreenOrigin(&sx, &sy);
    {
        ScriptedMouse mouse;
        // The press is in cell (2, 2); the drag passes through (3, 4) and ends in (4, 5). In
        // selection mode 10 this removes columns 2 to 4, rows 2 to 5.
        mouse.Press(sx + 120, sy + 30);
        MouseStep step { sx + 200, sy + 70, true, 1 };
        step.control = true;
        mouse.Add(step);
        mouse.Add(MouseStep { sx + 280, sy + 90, true, 1, false, true });
        // The click is in the content coordinates of the cells view and the script in screen
        // coordinates; both must name the same point.
        v->TrackSelection(cells, VClic(120, 30, 0, false, false, true, false, false, 1, 0));
    }
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 5; ++r)
            EXPECT_EQ(!(c >= 2 && c <= 4 && r >= 2 && r <= 5), v->IsCellSelected(c, r)) << c << "," << r;
    // What the inversions left behind is exactly what a full redraw shows.
    const std::vector<uint32_t> shown = Pixels();
    // The snapshot has to come before this redraw, which would wipe out any frame left behind.
    Redraw();
    EXPECT_EQ(shown, Pixels());
}

TEST_F(CellViewDrawTest, SelectedWholeColumnsHighlightTheirHeaders)
{
    auto* v = new VCellView(window, false, false, false, false, 6, 10, false, true, false);
    v->SetPositionAndSize(10, 10, 400, 300, 0);
    v->SetHighlightHeaders(true);
    Redraw();
    VCellScrolledView* headers = Kind(v, VCellScrolledView::kColumnHeaders);
    int32_t ox, oy;
    headers->GetWindowOrigin(&ox, &oy);
    const std::vector<uint32_t> plain = Pixels();
    // The pixels are read without a redraw in between, so the selection call itself must have
    // drawn the header.
    v->SelectColumns(2, 1, 0, 2, 1, true);
    // Column 2's header is drawn again in its selected state; column 3's is not.
    bool changed = false;
    // One differing pixel is enough and ends both loops. The ranges stay a pixel inside the 80 x
    // 20 header, clear of its borders.
    for (int x = 1; x < 79 && !changed; ++x)
        for (int y = 1; y < 19 && !changed; ++y)
            changed = PortPixel(ox + 80 + x, oy + y) != plain[(oy + y) * 500 + ox + 80 + x];
    EXPECT_TRUE(changed);
    // For column 3 the whole interior has to be unchanged, so the first differing pixel fails the
    // test.
    for (int x = 1; x < 79; ++x)
        for (int y = 1; y < 19; ++y)
            ASSERT_EQ(plain[(oy + y) * 500 + ox + 160 + x], PortPixel(ox + 160 + x, oy + y)) << x << "," << y;
    const std::vector<uint32_t> shown = Pixels();
    Redraw();
    EXPECT_EQ(shown, Pixels());
}
