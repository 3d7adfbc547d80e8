// Cell views in a real window: sizes, positions and zoom over sparse records, fitting
// columns to the view, cells and their subviews, the pixels that a selection change
// inverts, the current cell, selection shapes, presses and drags by selection mode
// with a scripted mouse, keyboard steps, and resizing columns from their headers.
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VCellView.h"
#include "framework/windows/VWindow.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/framework/views/ShownWindowTest.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Windows.h"

#include <array>
#include <cmath>
#include <cairo.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Box = std::array<int32_t, 4>;

// Records the clicks that reach the cell view's hooks.
class RecordingCellView : public VCellView {
public:
    using VCellView::VCellView;
    void CellClicked(VCellScrolledView*, int32_t column, int32_t row, const VClic&) override
    {
        clicked.push_back({ column, row });
    }
    std::vector<std::array<int32_t, 2>> clicked;
};

class PressedFrame : public VFrame {
public:
    using VFrame::VFrame;
    bool MouseDown(VClic& click) override
    {
        ++presses;
        at = click;
        return true;
    }
    int presses = 0;
    VPoint at;
};

class CellViewTest : public ShownWindowTest {
protected:
    // A grid without bars or split boxes: its one pane view is the whole view.
    RecordingCellView* Make(int32_t columns, int32_t rows, bool columnHeaders = false, int32_t w = 400, int32_t h = 300)
    {
        auto* v = new RecordingCellView(window, false, false, false, false, columns, rows, false, columnHeaders, false);
        v->SetPositionAndSize(10, 10, w, h, 0);
        return v;
    }
    VCellScrolledView* Cells(VCellView* v) { return v->GetPaneView(v->PaneAt(1, 1), VCellScrolledView::kCells); }
    VCellScrolledView* Headers(VCellView* v)
    {
        return v->GetPaneView(v->PaneAt(1, 1), VCellScrolledView::kColumnHeaders);
    }
    void Redraw()
    {
        window->Invalidate(kInvalImmediate);
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();
    }
    // The pixel a little inside the top-left corner of a cell of a 80 x 20 grid.
    uint32_t CellPixel(VCellView* v, int32_t column, int32_t row)
    {
        int32_t ox, oy;
        Cells(v)->GetWindowOrigin(&ox, &oy);
        return PortPixel(ox + (column - 1) * 80 + 5, oy + (row - 1) * 20 + 5);
    }
    // The screen point of a content point of a pane view.
    void Screen(VScrolledView* view, int32_t x, int32_t y, int32_t* sx, int32_t* sy)
    {
        view->GetScreenOrigin(sx, sy);
        *sx += x - view->GetScrollX();
        *sy += y - view->GetScrollY();
    }
    // A press on a cell (its centre) with the scripted mouse; steps follow the press.
    void Press(VCellView* v, int32_t column, int32_t row, bool shift, bool control,
        std::vector<std::array<int32_t, 2>> dragTo = {})
    {
        VCellScrolledView* view = Cells(v);
        ScriptedMouse mouse;
        int32_t sx, sy;
        const int32_t x = v->GetColumnLeft(column, true) + 40, y = v->GetRowTop(row, true) + 10;
        Screen(view, x, y, &sx, &sy);
        mouse.Press(sx, sy);
        for (auto [c, r] : dragTo) {
            int32_t tx, ty;
            Screen(view, v->GetColumnLeft(c, true) + 40, v->GetRowTop(r, true) + 10, &tx, &ty);
            MouseStep step { tx, ty, true, 1 };
            step.control = control;
            mouse.Add(step);
        }
        VClic click(x, y, 0, false, false, control, false, shift, 1, 0);
        v->TrackSelection(view, click);
    }
    std::vector<Box> Selection(VCellView* v)
    {
        std::vector<Box> out;
        VCellRange r;
        for (int32_t i = 1; v->GetSelectedRange(i, r); ++i)
            out.push_back({ r.left, r.top, r.right, r.bottom });
        return out;
    }
    std::array<int32_t, 2> Current(VCellView* v)
    {
        int32_t c, r;
        v->GetCurrentCell(&c, &r);
        return { c, r };
    }

};

} // namespace

TEST_F(CellViewTest, PositionsAndLookupsOverDefaultsAndSparseRecords)
{
    VCellView* v = Make(3, 5);
    EXPECT_EQ(160, v->GetColumnLeft(3, false));
    EXPECT_EQ(80, v->GetRowTop(5, false));
    EXPECT_EQ(3, v->ColumnAtX(239, false));
    EXPECT_EQ(0, v->ColumnAtX(240, false)); // past the last column
    EXPECT_EQ(0, v->RowAtY(-1, false));
    EXPECT_EQ(2, v->ColumnAtX(80, false));  // a border belongs to the column after it
    EXPECT_EQ(0, v->GetColumnWidth(4, false));
    EXPECT_EQ(240, Cells(v)->GetExtentWidth());
    EXPECT_EQ(100, Cells(v)->GetExtentHeight());

    // Default widths make no record; a width of -1 removes the record again.
    v->SetColumnWidth(80, 2, 0);
    EXPECT_EQ(0, v->ColumnRecords().GetCount());
    v->SetColumnWidth(100, 2, 0);
    EXPECT_EQ(1, v->ColumnRecords().GetCount());
    EXPECT_EQ(180, v->GetColumnLeft(3, false));
    EXPECT_EQ(2, v->ColumnAtX(179, false));
    EXPECT_EQ(3, v->ColumnAtX(180, false));
    v->SetColumnWidth(-1, 2, 0);
    EXPECT_EQ(0, v->ColumnRecords().GetCount());

    // A hidden column takes no room.
    v->SetColumnVisible(2, false, 0);
    EXPECT_EQ(80, v->GetColumnLeft(3, false));
    EXPECT_EQ(0, v->GetColumnWidth(2, false));
    EXPECT_EQ(3, v->ColumnAtX(80, false));
    EXPECT_EQ(2, v->GetColumnsVisibility(1, 3));
    v->SetColumnVisible(2, true, 0);
    EXPECT_EQ(0, v->ColumnRecords().GetCount());

    // Zoomed sizes and positions.
    v->SetZoomFactor(1.5);
    EXPECT_EQ(240, v->GetColumnLeft(3, true));
    EXPECT_EQ(120, v->GetColumnWidth(1, true));
    EXPECT_EQ(3, v->ColumnAtX(359, true));
    EXPECT_EQ(360, Cells(v)->GetExtentWidth());

    // Limits: a record for one, the defaults for a column without one; zoomed
    // maxima stop at 32000.
    v->SetColumnWidthLimits(10, 30000, 1);
    int16_t lo, hi;
    v->GetColumnWidthLimits(&lo, &hi, 1, true);
    EXPECT_EQ(15, lo);
    EXPECT_EQ(32000, hi);
    v->GetColumnWidthLimits(&lo, &hi, 2, false);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(32000, hi);
}

TEST_F(CellViewTest, AMillionRowsCostOnlyTheirExceptions)
{
    VCellView* v = Make(50, 1000000);
    v->SetRowHeight(40, 500000, 0);
    v->SetRowVisible(700000, false, 0);
    EXPECT_EQ(2, v->RowRecords().GetCount());
    EXPECT_EQ(499999 * 20, v->GetRowTop(500000, false));
    EXPECT_EQ(499999 * 20 + 40, v->GetRowTop(500001, false));
    EXPECT_EQ(500000, v->RowAtY(499999 * 20 + 39, false));
    EXPECT_EQ(500001, v->RowAtY(499999 * 20 + 40, false));
    // Past the hidden row every row is one higher.
    EXPECT_EQ(700001, v->RowAtY(700000 * 20, false));
    EXPECT_EQ(1000000, v->RowAtY(20000000 - 1, false));
    EXPECT_EQ(0, v->RowAtY(20000000, false));
    EXPECT_EQ(20000000, Cells(v)->GetExtentHeight());
}

TEST_F(CellViewTest, GridsPastTwoToTheThirtyOnePixelsStopAtTheLastPositionAndZoomIsBounded)
{
    const int64_t kLast = 2147483647;
    struct Case {
        const char* name;
        int32_t rows;
        double zoom, zoomKept;
        int32_t row;
        int64_t top, bottom; // unclamped, zoomed
    } cases[] = {
        { "200 million rows", 200000000, 1.0, 1.0, 200000000, 199999999LL * 20, 200000000LL * 20 },
        { "the row that crosses the limit", 200000000, 1.0, 1.0, 107374183, 107374182LL * 20, 107374183LL * 20 },
        { "a million rows zoomed x 200", 1000000, 200.0, 64.0, 1000000, 999999LL * 1280, 1000000LL * 1280 },
        { "a hundred million rows zoomed x 64", 100000000, 64.0, 64.0, 1700000, 1699999LL * 1280, 1700000LL * 1280 },
        { "a tiny zoom", 1000000, 1e-9, 1.0 / 64, 1000000, 0, 0 },
    };
    for (const Case& c : cases) {
        VCellView* v = Make(2, c.rows);
        v->SetZoomFactor(c.zoom);
        EXPECT_EQ(c.zoomKept, v->GetZoomFactor()) << c.name;
        EXPECT_EQ(std::min(c.top, kLast), v->GetRowTop(c.row, true)) << c.name;
        EXPECT_EQ(std::min(c.bottom, kLast), v->GetRowBottom(c.row, true)) << c.name;
        VRect cell;
        v->GetCellRect(2, c.row, cell, true);
        EXPECT_EQ(v->GetColumnRight(2, true), cell.x + cell.width) << c.name;
        EXPECT_LE(Cells(v)->GetExtentHeight(), kLast) << c.name;
        // A zoom out of the bounds is refused outright only when not above 0.
        v->SetZoomFactor(-1.0);
        v->SetZoomFactor(std::nan(""));
        EXPECT_EQ(c.zoomKept, v->GetZoomFactor()) << c.name;
        v->Close();
        delete v;
    }
    // A zoomed size stops at the largest a size can be.
    VCellView* v = Make(2, 2);
    v->SetRowHeight(30000, 1, 0);
    v->SetZoomFactor(64);
    EXPECT_EQ(32767, v->GetRowHeight(1, true));
    EXPECT_EQ(32767, v->GetRowTop(2, true));
}

TEST_F(CellViewTest, InsertingAndRemovingRowsMovesCellsCurrentCellAndSelection)
{
    VCellView* v = Make(3, 5);
    VCell* cell = v->GetOrCreateCell(1, 3);
    ASSERT_NE(nullptr, cell);
    v->SelectCell(1, 3, 0, 1, 3, false);
    EXPECT_EQ((std::array<int32_t, 2> { 1, 3 }), Current(v));
    v->InsertRows(1, 2, true);
    EXPECT_EQ(7, v->GetRowCount());
    EXPECT_EQ((std::array<int32_t, 2> { 1, 5 }), Current(v));
    EXPECT_EQ(cell, v->GetCell(1, 5));
    EXPECT_EQ(nullptr, v->GetCell(1, 3));
    EXPECT_EQ((std::vector<Box> { { 1, 5, 1, 5 } }), Selection(v));

    v->RemoveRows(2, 2, true, true);
    EXPECT_EQ(cell, v->GetCell(1, 3));
    EXPECT_EQ((std::array<int32_t, 2> { 1, 3 }), Current(v));
    v->SetRowCount(0, true);
    EXPECT_EQ(0, v->GetRowCount());
    EXPECT_EQ((std::array<int32_t, 2> { 0, 0 }), Current(v));
    EXPECT_TRUE(Selection(v).empty());
    EXPECT_EQ(0, v->ColumnRecords().GetCount()); // the cell went with its row
    EXPECT_EQ(0, v->RowAtY(0, false));
}

TEST_F(CellViewTest, FittingColumnsSharesTheDifferenceAndSkipsHiddenColumns)
{
    VCellView* v = Make(3, 5);
    v->SetColumnWidth(100, 0, 0);
    v->SetFitColumns(true);
    const int32_t before = Cells(v)->GetWidth();
    v->SetSize(v->GetWidth() + 30, v->GetHeight(), 0);
    ASSERT_EQ(before + 30, Cells(v)->GetWidth());
    EXPECT_EQ(110, v->GetColumnWidth(1, false));
    EXPECT_EQ(106, v->GetColumnWidth(2, false));
    EXPECT_EQ(114, v->GetColumnWidth(3, false));

    // Widening one column takes the room from the visible columns after it.
    VCellView* w = Make(4, 2);
    w->SetColumnWidth(100, 0, 0);
    w->SetColumnVisible(3, false, 0);
    w->SetFitColumns(true);
    w->SetColumnWidth(130, 1, 0);
    EXPECT_EQ(85, w->GetColumnWidth(2, false));
    EXPECT_EQ(0, w->GetColumnWidth(3, false));
    EXPECT_EQ(85, w->GetColumnWidth(4, false));
    // With every following column hidden nothing divides by zero and nothing moves.
    w->SetColumnVisible(2, false, 0);
    w->SetColumnVisible(4, false, 0);
    w->SetColumnWidth(150, 1, 0);
    EXPECT_EQ(150, w->GetColumnWidth(1, false));
    EXPECT_FALSE(w->IsColumnVisible(4));
}

TEST_F(CellViewTest, ColumnLettersAndCellNames)
{
    struct Case {
        int32_t column;
        const char* letters;
    };
    for (const Case& k : { Case { 1, "A" }, Case { 26, "Z" }, Case { 27, "AA" }, Case { 52, "AZ" }, Case { 53, "BA" },
             Case { 702, "ZZ" }, Case { 703, "AAA" } }) {
        EXPECT_EQ(k.letters, VCellView::ColumnLetters(k.column));
        EXPECT_EQ(k.column, VCellView::ColumnFromLetters(k.letters));
    }
    EXPECT_EQ(53, VCellView::ColumnFromLetters("ba"));
    EXPECT_EQ(0, VCellView::ColumnFromLetters("B1"));
    EXPECT_EQ(0, VCellView::ColumnFromLetters(""));
    EXPECT_EQ(0, VCellView::ColumnFromLetters("ZZZZZZZZZZ")); // too large
    int32_t c = 0, r = 0;
    EXPECT_TRUE(VCellView::ParseCellName("aa10", &c, &r));
    EXPECT_EQ(27, c);
    EXPECT_EQ(10, r);
    for (const char* bad : { "10", "AA", "A0", "A1B", "A99999999999", "" })
        EXPECT_FALSE(VCellView::ParseCellName(bad, &c, &r)) << bad;
}

TEST_F(CellViewTest, AClickOnACellSubviewGoesToTheSubviewAndElsewhereToTheCell)
{
    RecordingCellView* v = Make(4, 6);
    auto* editor = new PressedFrame(nullptr, VRect(0, 0, 10, 10));
    v->SetCellSubview(2, 3, editor, false, true);
    EXPECT_EQ(Cells(v), editor->GetParent());
    EXPECT_EQ(80, editor->GetX());
    EXPECT_EQ(40, editor->GetY());
    EXPECT_EQ(80, editor->GetWidth());
    int32_t c, r;
    v->FindCellOfSubview(editor, &c, &r);
    EXPECT_EQ(2, c);
    EXPECT_EQ(3, r);

    VClic onEditor(80 + 7, 40 + 5, 0, false, false, false, false, false, 1, 0);
    v->DispatchClick(onEditor);
    EXPECT_EQ(1, editor->presses);
    EXPECT_EQ(7, editor->at.x);
    EXPECT_TRUE(v->clicked.empty());
    VClic elsewhere(3 * 80 + 5, 5 * 20 + 5, 0, false, false, false, false, false, 1, 0);
    v->DispatchClick(elsewhere);
    EXPECT_EQ((std::vector<std::array<int32_t, 2>> { { 4, 6 } }), v->clicked);

    // The same subview moved to another cell leaves the first, which goes.
    v->SetCellSubview(4, 1, editor, false, true);
    EXPECT_EQ(nullptr, v->GetCell(2, 3));
    EXPECT_EQ(editor, v->GetCellSubview(4, 1, nullptr));
    EXPECT_EQ(240, editor->GetX());
    // Widening column 1 moves it with its cell.
    v->SetColumnWidth(100, 1, 0);
    EXPECT_EQ(260, editor->GetX());
}

TEST_F(CellViewTest, ReplacingTheSelectionInvertsExactlyTheCellsThatChange)
{
    VCellView* v = Make(6, 10);
    v->SetSelectionDisplay(1);
    Redraw();
    const uint32_t plain = CellPixel(v, 2, 2);
    v->ShowSelection(true);
    v->SelectBlock(2, 2, 2, 2, 0, 2, 2, true);
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 5; ++r) {
            const bool in = c >= 2 && c <= 3 && r >= 2 && r <= 3;
            EXPECT_EQ(in ? (plain ^ 0xFFFFFF) : plain, CellPixel(v, c, r)) << c << "," << r;
        }
    std::array<std::array<uint32_t, 6>, 6> before {};
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 5; ++r)
            before[c][r] = CellPixel(v, c, r);

    v->SelectRange(VCellRange(3, 3, 4, 4), 0, 3, 3, true);
    const std::vector<std::array<int, 2>> changed { { 2, 2 }, { 3, 2 }, { 2, 3 }, { 4, 3 }, { 3, 4 }, { 4, 4 } };
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 5; ++r) {
            const bool flips = std::find(changed.begin(), changed.end(), std::array<int, 2> { c, r }) != changed.end();
            EXPECT_EQ(flips ? (before[c][r] ^ 0xFFFFFF) : before[c][r], CellPixel(v, c, r)) << c << "," << r;
        }
    // What the inversions left is what a full redraw shows.
    std::array<std::array<uint32_t, 6>, 6> after {};
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 5; ++r)
            after[c][r] = CellPixel(v, c, r);
    Redraw();
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 5; ++r)
            EXPECT_EQ(after[c][r], CellPixel(v, c, r)) << c << "," << r;
    // Hiding the selection gives the plain cells back.
    v->ShowSelection(false);
    EXPECT_EQ(plain, CellPixel(v, 3, 3));
    v->ShowSelection(false);
    EXPECT_EQ(plain, CellPixel(v, 3, 3));
}

TEST_F(CellViewTest, CurrentCellShapesAndQueries)
{
    VCellView* v = Make(10, 20);
    v->SelectRange(VCellRange(5, 1, 5, 9), 0, -1, -1, false);
    v->SelectRange(VCellRange(2, 4, 3, 4), 1, -1, -1, false);
    v->StoreCurrentCell(0, 0);
    v->ChooseCurrentCell(-1, -1);
    EXPECT_EQ((std::array<int32_t, 2> { 5, 1 }), Current(v)); // both sums are 6: the first range
    EXPECT_EQ(9, v->GetSelectionShape());
    EXPECT_EQ(2, v->GetSelectionLeft());
    EXPECT_EQ(9, v->GetSelectionBottom());

    struct Case {
        std::vector<Box> ranges;
        int16_t shape;
    };
    const Case cases[] = {
        { { { 1, 1, kCellEnd, kCellEnd } }, 10 },
        { { { 1, 3, kCellEnd, 5 } }, 2 },
        { { { 1, 3, kCellEnd, 3 } }, 1 },
        { { { 2, 1, 2, kCellEnd }, { 4, 1, 4, kCellEnd } }, 6 },
        { { { 1, 2, kCellEnd, 2 }, { 1, 6, kCellEnd, 7 } }, 3 },
        { { { 3, 3, 3, 3 } }, 7 },
        { { { 3, 3, 4, 6 } }, 8 },
        { { { 2, 1, 3, kCellEnd } }, 5 },
        { {}, 0 },
    };
    for (const Case& k : cases) {
        v->DeselectAll(0, 0, false);
        for (const Box& b : k.ranges)
            v->SelectRange(VCellRange(b[0], b[1], b[2], b[3]), 1, -1, -1, false);
        EXPECT_EQ(k.shape, v->GetSelectionShape()) << k.ranges.size();
    }
    v->SelectAll(-1, -1, false);
    EXPECT_EQ(10, v->GetSelectionShape());
    EXPECT_EQ(10, v->GetSelectionRight());
    EXPECT_EQ(20, v->GetSelectionBottom());

    // Two separate clicks make one selected range.
    v->SelectCell(1, 1, 0, 1, 1, false);
    v->SelectCell(2, 1, 1, 2, 1, false);
    EXPECT_TRUE(v->IsRangeSelected(VCellRange(1, 1, 2, 1)));
    EXPECT_FALSE(v->IsRangeSelected(VCellRange(1, 1, 3, 1)));
    EXPECT_TRUE(v->IsValidRange(VCellRange(1, 1, kCellEnd, 20)));
    EXPECT_FALSE(v->IsValidRange(VCellRange(1, 1, 11, 20)));
    EXPECT_FALSE(v->IsValidRange(VCellRange(0, 1, 2, 2)));
    // A range past the grid is cut to it or dropped.
    v->SelectRange(VCellRange(9, 19, 30, 40), 1, -1, -1, false);
    v->SelectRange(VCellRange(11, 1, 12, 1), 1, -1, -1, false);
    EXPECT_EQ((std::vector<Box> { { 1, 1, 2, 1 }, { 9, 19, 10, 20 } }), Selection(v));
}

TEST_F(CellViewTest, ScrollingTheCurrentCellIntoTheMiddle)
{
    VCellView* v = Make(30, 30, false, 400, 300);
    ASSERT_EQ(400, Cells(v)->GetWidth());
    v->SelectCell(10, 20, 0, 10, 20, false);
    v->ScrollToCurrentCell(2, true, 0);
    EXPECT_EQ(160, v->GetColumnLeft(10, true) - Cells(v)->GetScrollX());
    EXPECT_EQ((300 - 20) / 2, v->GetRowTop(20, true) - Cells(v)->GetScrollY());
    // Placement 0 scrolls the least: a cell already shown stays where it is.
    const int32_t sx = Cells(v)->GetScrollX();
    v->ScrollToCurrentCell(0, false, 0);
    EXPECT_EQ(sx, Cells(v)->GetScrollX());
    v->SelectCell(1, 1, 0, 1, 1, false);
    v->ScrollToCurrentCell(0, false, 0);
    EXPECT_EQ(0, Cells(v)->GetScrollX());
    EXPECT_EQ(0, Cells(v)->GetScrollY());
}

TEST_F(CellViewTest, PressesByModeWithShiftAndControl)
{
    VCellView* v = Make(8, 10);
    v->SetSelectionMode(8);
    Press(v, 2, 2, false, false);
    EXPECT_EQ((std::vector<Box> { { 2, 2, 2, 2 } }), Selection(v));
    Press(v, 4, 5, true, false);
    EXPECT_EQ((std::vector<Box> { { 2, 2, 4, 5 } }), Selection(v));
    EXPECT_EQ((std::array<int32_t, 2> { 2, 2 }), Current(v));
    // A plain press inside the selection moves only the current cell.
    Press(v, 3, 3, false, false);
    EXPECT_EQ((std::vector<Box> { { 2, 2, 4, 5 } }), Selection(v));
    EXPECT_EQ((std::array<int32_t, 2> { 3, 3 }), Current(v));

    // Mode 10: Ctrl-press on a selected cell removes it; the current cell stays
    // while still selected, else it goes to the top-left of what remains.
    v->SetSelectionMode(10);
    v->SelectBlock(1, 5, 1, 5, 0, 1, 1, false);
    Press(v, 3, 3, false, true);
    EXPECT_FALSE(v->IsCellSelected(3, 3));
    EXPECT_TRUE(v->IsCellSelected(3, 4));
    EXPECT_EQ((std::array<int32_t, 2> { 1, 1 }), Current(v));
    Press(v, 1, 1, false, true);
    EXPECT_FALSE(v->IsCellSelected(1, 1));
    auto cur = Current(v);
    EXPECT_EQ(3, cur[0] + cur[1]);
    EXPECT_TRUE(v->IsCellSelected(cur[0], cur[1]));

    // A Ctrl-drag from a selected cell removes the dragged rectangle.
    v->SelectBlock(1, 5, 1, 5, 0, 1, 1, false);
    Press(v, 2, 2, false, true, { { 3, 3 }, { 4, 4 } });
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 5; ++r)
            EXPECT_EQ(!(c >= 2 && c <= 4 && r >= 2 && r <= 4), v->IsCellSelected(c, r)) << c << "," << r;

    // Mode 9: the same press adds (nothing changes) and makes the cell current.
    v->SetSelectionMode(9);
    v->SelectBlock(1, 5, 1, 5, 0, 1, 1, false);
    Press(v, 3, 3, false, true);
    EXPECT_EQ((std::vector<Box> { { 1, 1, 5, 5 } }), Selection(v));
    EXPECT_EQ((std::array<int32_t, 2> { 3, 3 }), Current(v));

    // A plain drag in mode 8 selects from the current cell to the mouse.
    v->SetSelectionMode(8);
    Press(v, 2, 2, false, false, { { 3, 2 }, { 5, 4 } });
    EXPECT_EQ((std::vector<Box> { { 2, 2, 5, 4 } }), Selection(v));
    EXPECT_EQ((std::array<int32_t, 2> { 2, 2 }), Current(v));
}

TEST_F(CellViewTest, EffectiveModesOfTheStripsAndTheAutoScrollWait)
{
    EXPECT_EQ(0, VCellSelectionDragger::EffectiveMode(3, 1));
    EXPECT_EQ(5, VCellSelectionDragger::EffectiveMode(8, 1));
    EXPECT_EQ(6, VCellSelectionDragger::EffectiveMode(10, 1));
    EXPECT_EQ(4, VCellSelectionDragger::EffectiveMode(4, 1));
    EXPECT_EQ(3, VCellSelectionDragger::EffectiveMode(3, 2));
    EXPECT_EQ(0, VCellSelectionDragger::EffectiveMode(7, 2));
    EXPECT_EQ(2, VCellSelectionDragger::EffectiveMode(8, 2));
    EXPECT_EQ(8, VCellSelectionDragger::EffectiveMode(8, 0));
    EXPECT_EQ(10, VCellSelectionDragger::AutoScrollWait(0, 0));
    EXPECT_EQ(9, VCellSelectionDragger::AutoScrollWait(-5, 0));
    EXPECT_EQ(0, VCellSelectionDragger::AutoScrollWait(50, 0));
    EXPECT_EQ(0, VCellSelectionDragger::AutoScrollWait(0, -60));

    // In mode 3 a press on the row-header strip selects the row; in mode 7 nothing.
    auto* v = new VCellView(window, false, false, false, false, 5, 5, true, false, false);
    v->SetPositionAndSize(10, 10, 400, 300, 0);
    VCellScrolledView* strip = v->GetPaneView(v->PaneAt(1, 1), VCellScrolledView::kRowHeaders);
    ASSERT_NE(nullptr, strip);
    ScriptedMouse mouse;
    int32_t sx, sy;
    Screen(strip, 10, 45, &sx, &sy);
    mouse.Press(sx, sy);
    v->SetSelectionMode(7);
    v->TrackSelection(strip, VClic(10, 45, 0, false, false, false, false, false, 1, 0));
    EXPECT_EQ(0, v->CountSelectedRanges());
    v->SetSelectionMode(3);
    v->TrackSelection(strip, VClic(10, 45, 0, false, false, false, false, false, 1, 0));
    EXPECT_EQ((std::vector<Box> { { 1, 3, kCellEnd, 3 } }), Selection(v));
}

TEST_F(CellViewTest, MovingToTheNextAndPreviousCell)
{
    VCellView* v = Make(3, 3);
    v->SetSelectionMode(8);
    v->MoveToNextCell(true, false, true, 0);
    EXPECT_EQ((std::vector<Box> { { 1, 1, 1, 1 } }), Selection(v));
    v->SelectCell(3, 3, 0, 3, 3, false);
    v->MoveToNextCell(true, false, true, 0);
    EXPECT_EQ((std::array<int32_t, 2> { 1, 1 }), Current(v));
    EXPECT_EQ((std::vector<Box> { { 1, 1, 1, 1 } }), Selection(v));
    v->MoveToPreviousCell(true, false, true, 0);
    EXPECT_EQ((std::array<int32_t, 2> { 3, 3 }), Current(v));

    // Within a selection only the current cell moves, row by row.
    v->SelectBlock(2, 2, 2, 2, 0, 3, 2, false);
    EXPECT_EQ((std::array<int32_t, 2> { 3, 2 }), Current(v));
    v->MoveToNextCell(true, false, true, 0);
    EXPECT_EQ((std::array<int32_t, 2> { 2, 3 }), Current(v));
    EXPECT_EQ((std::vector<Box> { { 2, 2, 3, 3 } }), Selection(v));
    v->MoveToNextCell(false, false, true, 0);
    EXPECT_EQ((std::array<int32_t, 2> { 3, 2 }), Current(v));
    v->MoveToPreviousCell(true, false, true, 0);
    EXPECT_EQ((std::array<int32_t, 2> { 2, 2 }), Current(v));
    // Hidden columns are passed over.
    v->SelectCell(1, 1, 0, 1, 1, false);
    v->SetColumnVisible(2, false, 0);
    v->MoveToNextCell(true, false, true, 0);
    EXPECT_EQ((std::array<int32_t, 2> { 3, 1 }), Current(v));
}

TEST_F(CellViewTest, HeaderBordersAndDraggingThemResizesColumns)
{
    VCellView* v = Make(6, 5, true);
    VCellScrolledView* strip = Headers(v);
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(9008, v->GetColumnHeaderCursor(strip, VPoint(157, 5)));
    EXPECT_EQ(9008, v->GetColumnHeaderCursor(strip, VPoint(163, 5)));
    EXPECT_EQ(0, v->GetColumnHeaderCursor(strip, VPoint(164, 5)));
    EXPECT_EQ(0, v->GetColumnHeaderCursor(strip, VPoint(2, 5)));

    auto twice = [](int32_t x) { return VClic(x, 5, 0, false, false, false, false, false, 2, 0); };
    auto once = [](int32_t x) { return VClic(x, 5, 0, false, false, false, false, false, 1, 0); };
    int32_t column;
    int16_t width;
    for (int32_t x : { 157, 163 }) {
        ASSERT_TRUE(v->TrackColumnResize(strip, twice(x), &column, &width)) << x;
        EXPECT_EQ(2, column);
        EXPECT_EQ(-1, width); // the caller fits it
    }
    EXPECT_FALSE(v->TrackColumnResize(strip, once(164), &column, &width));
    EXPECT_FALSE(v->TrackColumnResize(strip, once(2), &column, &width));
    // A double click away from the borders asks for the best width, when allowed.
    EXPECT_TRUE(v->TrackColumnResize(strip, twice(120), &column, &width));
    EXPECT_EQ(2, column);
    EXPECT_EQ(80, width);
    v->SetDoubleClickSetsOptimalWidth(false);
    EXPECT_FALSE(v->TrackColumnResize(strip, twice(120), &column, &width));
    // With column 3 hidden, a press just after the left edge of column 4 is on 2.
    v->SetColumnVisible(3, false, 0);
    ASSERT_TRUE(v->TrackColumnResize(strip, twice(161), &column, &width));
    EXPECT_EQ(2, column);
    v->SetColumnVisible(3, true, 0);

    auto drag = [&](int32_t x, int32_t by) {
        ScriptedMouse mouse;
        int32_t sx, sy;
        Screen(strip, x, 5, &sx, &sy);
        mouse.Press(sx, sy);
        for (int32_t d = 1; d <= by; ++d)
            mouse.Add(MouseStep { sx + d, sy, true, 1 });
        EXPECT_TRUE(v->TrackColumnResize(strip, once(x), &column, &width));
    };
    // Zoomed by 2, dragging the end of column 1 from 160 to 200 gives 100.
    v->SetZoomFactor(2.0);
    drag(159, 40);
    EXPECT_EQ(1, column);
    EXPECT_EQ(100, width);
    // Past the maximum the line stops at it.
    v->SetZoomFactor(1.0);
    v->SetColumnWidthLimits(-1, 120, 1);
    drag(79, 100);
    EXPECT_EQ(1, column);
    EXPECT_EQ(120, width);
}

TEST_F(CellViewTest, CellsAreFoundByRowAndColumnAndTheSelectionGivesItsArrays)
{
    VCellView* v = Make(9, 9);
    v->GetOrCreateCell(2, 4);
    v->GetOrCreateCell(7, 4);
    v->GetOrCreateCell(7, 8);
    EXPECT_EQ(2, v->FirstColumnWithCell(4));
    EXPECT_EQ(7, v->NextColumnWithCell(4, 2));
    EXPECT_EQ(0, v->NextColumnWithCell(4, 7));
    EXPECT_EQ(4, v->FirstRowWithCell(7));
    EXPECT_EQ(8, v->NextRowWithCell(7, 4));
    EXPECT_EQ(0, v->FirstRowWithCell(3));
    // Empty cells go when pruned, and their column record with them.
    v->PruneCell(2, 4);
    EXPECT_EQ(7, v->FirstColumnWithCell(4));
    v->PruneCell(7, 4);
    v->PruneCell(7, 8);
    EXPECT_EQ(0, v->ColumnRecords().GetCount());

    v->SelectCell(1, 1, 0, 1, 1, false);
    v->SelectCell(5, 5, 1, 5, 5, false);
    std::vector<int32_t> lefts, tops, rights, bottoms;
    v->GetSelectionArrays(lefts, tops, rights, bottoms);
    EXPECT_EQ((std::vector<int32_t> { 5, 1 }), lefts);
    EXPECT_EQ((std::vector<int32_t> { 5, 1 }), bottoms);

    // The wheel scrolls 48 pixels a notch.
    VWheelEvent wheel;
    wheel.click.SetWheelCount(-2);
    Cells(v)->MouseWheel(wheel);
    EXPECT_EQ(0, Cells(v)->GetScrollY()); // 9 rows fit: nothing to scroll
    VCellView* tall = Make(3, 100);
    Cells(tall)->MouseWheel(wheel);
    EXPECT_EQ(96, Cells(tall)->GetScrollY());
}
