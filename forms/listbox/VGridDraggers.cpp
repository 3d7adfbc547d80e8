/*
 * Tracks the three mouse drags of a list box through the hooks of VDragger: BeginDrag measures the
 * grid, DragMoved follows the mouse and AutoScroll corrects what depends on the scroll. The sizer
 * changes the column's width in the grid while the mouse moves. The two movers leave the grid's
 * order alone: they compose header or row images offscreen, copy them to the screen in Show, and
 * answer NewPosition or DropGap for the drop. BeginDrag has to come first, because Show draws
 * nothing until the images exist.
 */
#include "forms/listbox/VGridDraggers.h"

#include "forms/listbox/VGridView.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VTracking.h"
#include "host/InputState.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The frame's painter in the frame's own coordinates (a scrolled view's painter is in
// its content's); null when it has none.
class FramePainter {
public:
    // Pushing the scroll as the origin cancels the shift of a scrolled view, so (0, 0) is the
    // frame's visible corner. The painter is held until the destructor. Test the object before
    // using -> or *, which do not check for null.
    explicit FramePainter(VCellScrolledView* frame) : fFrame(frame), fPainter(frame != nullptr ? frame->GetPainter() : nullptr)
    {
        if (fPainter != nullptr)
            fPainter->PushOrigin(frame->GetScrollX(), frame->GetScrollY());
    }
    ~FramePainter()
    {
        // The origin is popped before the painter is released, the reverse of the constructor.
        // Without a painter nothing was pushed.
        if (fPainter != nullptr) {
            fPainter->PopOrigin();
            fFrame->ReleasePainter();
        }
    }
    // A copy would pop the origin and release the painter a second time.
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;
    VPainter* operator->() const { return fPainter; }
    explicit operator bool() const { return fPainter != nullptr; }
    VPainter& operator*() const { return *fPainter; }

private:
    VCellScrolledView* fFrame;
    VPainter* fPainter;
};

// The common part of two rectangles: (0, 0, 100, 20) and (80, 5, 50, 50) give (80, 5, 20, 15).
// Rectangles that merely touch at an edge give the empty one.
VRect Intersect(const VRect& a, const VRect& b)
{
    const int32_t l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int32_t r = std::min(a.x + a.width, b.x + b.width), bo = std::min(a.y + a.height, b.y + b.height);
    return r > l && bo > t ? VRect(l, t, r - l, bo - t) : VRect(0, 0, 0, 0);
}

} // namespace

// ---- The column sizer

VGridColumnSizer::VGridColumnSizer(VGridView* view, VCellScrolledView* strip, const VClic& point, int32_t column)
    : VDragger(strip, point), fView(view), fStrip(strip), fCells(view->GetActivePaneView()), fColumn(column),
      fStartX(point.x), fX(point.x)
{
    int16_t minimum = 0, maximum = 0;
    view->GetColumnWidthLimits(&minimum, &maximum, column, false);
    // A hidden column starts from 0, whatever width the grid reports for it.
    fWidth = view->IsColumnVisible(column) ? int16_t(view->GetColumnWidth(column, false)) : int16_t(0);
    // Limits that are not set become usable ones: a negative minimum counts as 0, a maximum of 0
    // or less as 32000, which still fits the 16-bit width.
    fMinimum = minimum < 0 ? int16_t(0) : minimum;
    fMaximum = maximum <= 0 ? int16_t(32000) : maximum;
    // The pane of cells does the scrolling, although the press was in the strip.
    SetAutoScroll(fCells, false, true);
}

void VGridColumnSizer::BeginDrag(VPainter&, int32_t&)
{
    const int32_t scroll = fStrip != nullptr ? fStrip->GetScrollX() : 0;
    const int32_t left = fView->GetColumnLeft(fColumn, false);
    // The limits are the strip positions of the column's right border at its smallest and largest
    // width. With the left edge at 200, a minimum of 30, a maximum of 300 and a scroll of 50 they
    // are 180 and 450.
    fLeftLimit = left + fMinimum - scroll;
    fRightLimit = left + fMaximum - scroll;
}

void VGridColumnSizer::SetWidth(int32_t width)
{
    width = std::clamp<int32_t>(width, fMinimum, fMaximum);
    // A mouse that goes on past a limit clamps to the same width again and causes no redraw.
    if (width == fWidth)
        return;
    fWidth = int16_t(width);
    fView->SetColumnWidth(fColumn, fWidth);
    fView->Invalidate(kInvalImmediate);
    TbWindowsMarkScreenChanged();
}

void VGridColumnSizer::DragMoved(VPainter&, VFrame*, VFrame*, int32_t dx, int32_t, int32_t&)
{
    VCellScrolledView* pane = fCells;
    // True when the pane is scrolled and its right edge has reached the end of the content: scroll
    // 300 and width 400 over an extent of 700.
    const bool scrolledToEnd = pane != nullptr && pane->GetScrollX() != 0
        && pane->GetScrollX() + pane->GetWidth() >= pane->GetExtentWidth();
    if (scrolledToEnd && dx < 0) {
        // Shrinking a column while the pane shows the end of its content: the content
        // shrinks under the mouse, so the width goes on shrinking while the mouse is
        // held, until the pane is back at its start or the minimum is reached.
        int32_t startX = 0, y = 0;
        HostInputGetPointer(startX, y);
        // Each further round takes three more times dx. From width 120 with dx -2 the widths are
        // 118, 112, 106 and so on, never below the minimum.
        int32_t w = fWidth + dx;
        for (;;) {
            SetWidth(w);
            if (w <= fMinimum || pane->GetScrollX() == 0 || !MouseStillDown())
                break;
            int32_t x = 0;
            HostInputGetPointer(x, y);
            // Moving more than 4 pixels right of where the mouse was when the loop began also ends
            // the shrinking.
            if (x - startX > 4)
                break;
            w = std::max<int32_t>(w + 3 * dx, fMinimum);
        }
        return;
    }
    fX += dx;
    // Outside the limits the mouse position alone decides: with a left limit of 180, a mouse at
    // 175 gives the minimum width whatever dx was.
    if (fX < fLeftLimit)
        SetWidth(fMinimum);
    else if (fX > fRightLimit)
        SetWidth(fMaximum);
    else
        SetWidth(fWidth + dx);
}

void VGridColumnSizer::AutoScroll(VPainter& painter, int32_t dx, int32_t dy)
{
    if (fCells == nullptr)
        return;
    const int32_t delta = fCells->AdjustHorizontalDelta(dx);
    // Nothing is left to scroll that way, so the base class is not called and the limits stay.
    if (delta == 0)
        return;
    const int32_t before = fCells->GetScrollX();
    VDragger::AutoScroll(painter, delta, 0);
    (void)dy;
    // The limits follow the distance the pane really moved, not the one asked for. They are
    // positions less the scroll, so 20 pixels of scroll turn a limit of 180 into 160.
    const int32_t moved = fCells->GetScrollX() - before;
    fLeftLimit -= moved;
    fRightLimit -= moved;
}

// ---- The column dragger

VGridColumnDragger::VGridColumnDragger(VGridView* view, VCellScrolledView* strip, const VClic& point, int32_t column,
    int32_t locked)
    : VDragger(strip, point), fView(view), fStrip(strip), fColumn(column), fLocked(locked), fX(point.x), fPressX(point.x)
{
    SetAutoScroll(view->GetActivePaneView(), false, true);
}

VGridColumnDragger::~VGridColumnDragger() = default;

void VGridColumnDragger::BeginDrag(VPainter&, int32_t&)
{
    const int32_t scroll = fStrip->GetScrollX();
    const int32_t height = fView->GetColumnHeaderHeight(false);
    fStripLeft = 0;
    // Content narrower than the pane ends the strip early, so no feedback is drawn past the last
    // column.
    fStripRight = std::min(fStrip->GetExtentWidth(), fStrip->GetWidth());
    const int32_t width = fView->GetColumnWidth(fColumn, false);
    fFeedback = VRect(fView->GetColumnLeft(fColumn, false) - scroll, 0, width, height);
    // The header is drawn at (0, 0) of its own image, which lets Show place it anywhere. The size
    // is kept at 1 pixel or more even for a column without width.
    fHeaderImage = std::make_unique<VOffscreenPainter>(std::max(1, width), std::max(1, height));
    fView->DrawColumnHeader(*fHeaderImage, nullptr, fStrip, fColumn, 0, 0, width, height, 0, 0);
    fStripImage = std::make_unique<VOffscreenPainter>(std::max(1, fStripRight), std::max(1, height));
    RedrawStrip();
}

// Draws the headers now in view into the strip image, at their positions less the scroll. The
// image is valid for one scroll position, so AutoScroll has to call this again.
void VGridColumnDragger::RedrawStrip()
{
    if (!fStripImage)
        return;
    const int32_t scroll = fStrip->GetScrollX();
    const int32_t height = fView->GetColumnHeaderHeight(false);
    fStripImage->SetFillRGB(255, 255, 255);
    fStripImage->PaintRect(0, 0, fStripRight, height);
    int32_t first = 0, last = 0, row = 0;
    fView->CellAt(scroll, 0, &first, &row, true);
    // The last pixel in view: with an extent of 500, a scroll of 100 and a width of 300 it is
    // min(500, 400) - 1 = 399.
    fView->CellAt(std::max(0, std::min(fStrip->GetExtentWidth(), scroll + fStrip->GetWidth()) - 1), 0, &last, &row, true);
    first = std::max(first, 1);
    // Where CellAt finds no column at the right end, the drawing runs to the last column.
    last = std::min(last < 1 ? fView->GetColumnCount() : last, fView->GetColumnCount());
    for (int32_t c = first; c <= last; ++c) {
        const VRect cell(fView->GetColumnLeft(c, false) - scroll, 0, fView->GetColumnWidth(c, false), height);
        if (cell.width <= 0)
            continue;
        fStripImage->SaveClip(false);
        // The clip keeps a header's drawing out of its neighbours, since they share one image.
        fStripImage->SetClipRect(cell, true);
        fView->DrawColumnHeader(*fStripImage, nullptr, fStrip, c, cell.x, cell.y, cell.width, cell.height, 0, 0);
        fStripImage->RestoreClip();
    }
}

// fX is a strip position, so the scroll is added before the grid looks for the gap. MovedPosition
// then turns the gap into a position for the dragged column.
int32_t VGridColumnDragger::NewPosition() const
{
    return VGridView::MovedPosition(fView->ColumnDropPosition(fX + fStrip->GetScrollX()), fColumn);
}

// Composes strip, bar and header in that order in a fresh image and copies it to the screen in one
// go. The header's last place is thereby covered, and the see-through header lies over the bar.
void VGridColumnDragger::Show()
{
    const int32_t height = fView->GetColumnHeaderHeight(false);
    if (!fStripImage || !fHeaderImage || fFeedback.x + fFeedback.width <= fStripLeft || fFeedback.x >= fStripRight)
        return;
    VOffscreenPainter work(std::max(1, fStripRight), std::max(1, height));
    const VRect strip(0, 0, fStripRight, height);
    work.CopyBits(*fStripImage, strip, strip, 0);
    const int32_t scroll = fStrip->GetScrollX();
    const int32_t p = fView->ColumnDropPosition(fX + scroll);
    // Gap p lies before column p. With two locked columns, gaps 1 and 2 get no bar and gap 3 does;
    // a gap of 0 gets none either.
    if (p > fLocked) {
        int32_t barX = 0;
        if (p == fView->GetColumnCount() + 1)
            barX = fView->GetColumnLeft(p - 1, false) + fView->GetColumnWidth(p - 1, false) - scroll - 3;
        else
            barX = fView->GetColumnLeft(p, false) - scroll;
        work.SetFillRGBColor(kGridInsertionBarColor);
        work.PaintRect(barX, 0, 2, height);
    }
    work.SetAlpha(128);
    work.CopyBits(*fHeaderImage, VRect(0, 0, fFeedback.width, fFeedback.height), fFeedback, 10);
    work.SetAlpha(255);
    FramePainter screen(fStrip);
    if (!screen)
        return;
    VRect visible;
    fView->GetVisibleArea(visible);
    VRect clip = strip;
    // An empty visible area does not narrow the clip; the whole strip is then copied.
    if (visible.width > 0 && visible.height > 0)
        clip = Intersect(clip, visible);
    screen->SaveClip(false);
    screen->SetClipRect(clip, true);
    screen->CopyBits(work, strip, strip, 0);
    screen->RestoreClip();
}

void VGridColumnDragger::DragMoved(VPainter&, VFrame*, VFrame*, int32_t dx, int32_t, int32_t&)
{
    fX += dx;
    if (!fMoved) {
        if (std::abs(fX - fPressX) <= 4)
            return;
        // From the press on: the image has gone the whole way already.
        fMoved = true;
        // Adds the travel held back so far, without the current dx, which is added below. After a
        // press at 100 and two moves of 3, fX is 106: 3 is added here and 3 below.
        fFeedback.x += fX - fPressX - dx;
    }
    fFeedback.x += dx;
    Show();
}

void VGridColumnDragger::EndDrag(VPainter&, VFrame*, int32_t&)
{
    // The strip as it was; the move, when there is one, redraws it again.
    if (fMoved)
        fStrip->Invalidate(kInvalImmediate);
}

// fFeedback and fX stay as they are, being strip positions under the mouse; the headers beneath
// them have moved, so their image is made anew.
void VGridColumnDragger::AutoScroll(VPainter& painter, int32_t dx, int32_t dy)
{
    VDragger::AutoScroll(painter, dx, dy);
    RedrawStrip();
}

// ---- The row dragger

VGridRowDragger::VGridRowDragger(VGridView* view, VCellScrolledView* pane, const VClic& point, int32_t row)
    : VDragger(pane, point), fView(view), fPane(pane), fRow(row)
{
    SetAutoScroll(pane, true, false);
    const int32_t top = view->ColumnHeadersVisible() ? view->GetColumnHeaderHeight(false) : 0;
    // fY counts from the top of the list box: a press at 30 in the pane under a header of 20 is
    // 50. fFeedback stays in pane positions, and fTop is the difference between the two.
    fY = fLastY = point.y + top;
}

VGridRowDragger::~VGridRowDragger() = default;

void VGridRowDragger::BeginDrag(VPainter&, int32_t&)
{
    const int32_t sx = fPane->GetScrollX(), sy = fPane->GetScrollY();
    int32_t row = 0;
    fView->CellAt(sx, 0, &fFirstColumn, &row, true);
    fView->CellAt(std::max(0, std::min(fPane->GetExtentWidth() - 1, sx + fPane->GetWidth() - 1)), 0, &fLastColumn, &row,
        true);
    fFirstColumn = std::max(fFirstColumn, 1);
    if (fLastColumn < 1)
        fLastColumn = fView->GetColumnCount();
    const int32_t width = std::min(fPane->GetExtentWidth(), fPane->GetWidth());
    const int32_t rowHeight = fView->GetDefaultRowHeight();
    fFeedback = VRect(0, fView->GetRowTop(fRow, false) - sy, width, rowHeight);
    fTop = fView->ColumnHeadersVisible() ? fView->GetColumnHeaderHeight(false) : 0;
    fBottom = std::min(fPane->GetExtentHeight(), fPane->GetHeight()) + fTop;
    fRowImage = std::make_unique<VOffscreenPainter>(std::max(1, width), std::max(1, rowHeight));
    for (int32_t c = fFirstColumn; c <= fLastColumn; ++c) {
        const VRect cell(fView->GetColumnLeft(c, false) - sx, 0, fView->GetColumnWidth(c, false), rowHeight);
        if (cell.width <= 0)
            continue;
        fRowImage->SaveClip(false);
        fRowImage->SetClipRect(cell, true);
        fView->DrawCell(*fRowImage, nullptr, fPane, c, fRow, cell.x, cell.y, cell.width, cell.height, true, 0, 1);
        fRowImage->RestoreClip();
    }
    // Room for the seven rows DrawStrip paints at most. DrawStrip also needs the column range
    // found above, so it is called last.
    fStripImage = std::make_unique<VOffscreenPainter>(std::max(1, width), std::max(1, 7 * rowHeight));
    DrawStrip(fFeedback);
}

void VGridRowDragger::DrawStrip(const VRect& around)
{
    if (!fStripImage)
        return;
    const int32_t sx = fPane->GetScrollX(), sy = fPane->GetScrollY();
    const int32_t rowHeight = std::max<int32_t>(1, fView->GetDefaultRowHeight());
    int32_t column = 0, r = 0;
    fView->CellAt(0, std::max(0, around.y + sy), &column, &r, true);
    // No row was hit: above the content the first row is taken, below it the last.
    if (r < 1)
        r = around.y + sy < 0 ? 1 : fView->GetRowCount();
    // Up to three rows on either side of row r: row 10 gives 7 to 13, row 2 gives 1 to 7, and with
    // 9 rows in all, row 8 gives 5 to 9.
    const int32_t first = r < 4 ? 1 : r - 3;
    const int32_t last = std::min(first + 6, fView->GetRowCount());
    // fStrip is where the image belongs in the pane. Inside the image the first row starts at 0
    // and the rows follow at the default height.
    fStrip = VRect(0, fView->GetRowTop(first, false) - sy, around.width, (last - first + 1) * rowHeight);
    fStripImage->SetFillRGB(255, 255, 255);
    fStripImage->PaintRect(0, 0, fStripImage->GetWidth(), fStripImage->GetHeight());
    for (int32_t row = first; row <= last; ++row)
        for (int32_t c = fFirstColumn; c <= fLastColumn; ++c) {
            const VRect cell(fView->GetColumnLeft(c, false) - sx, (row - first) * rowHeight, fView->GetColumnWidth(c, false),
                rowHeight);
            if (cell.width <= 0)
                continue;
            fStripImage->SaveClip(false);
            fStripImage->SetClipRect(cell, true);
            fView->DrawCell(*fStripImage, nullptr, fPane, c, row, cell.x, cell.y, cell.width, cell.height, true, 0, 1);
            fStripImage->RestoreClip();
        }
}

int32_t VGridRowDragger::DropGap() const { return fView->RowDropPosition(fY); }

void VGridRowDragger::Show()
{
    if (!fStripImage || !fRowImage)
        return;
    if (fFeedback.y + fFeedback.height + fTop <= fTop || fFeedback.y + fTop >= fBottom)
        return;
    const int32_t width = fFeedback.width, height = fBottom - fTop;
    VOffscreenPainter work(std::max(1, width), std::max(1, height));
    // The strip image holds a few rows; the area it does not cover stays white.
    work.SetFillRGB(255, 255, 255);
    work.PaintRect(0, 0, width, height);
    work.CopyBits(*fStripImage, VRect(0, 0, fStrip.width, fStrip.height), fStrip, 0);
    const int32_t p = fView->RowDropPosition(fY);
    if (p != 0) {
        const int32_t sy = fPane->GetScrollY();
        int32_t barY = 0;
        // The gap after the last row has no row below it to give a top. With the last row at 140,
        // 20 high and no scroll, the bar is at 157.
        if (p == fView->GetRowCount() + 1)
            barY = fView->GetRowTop(p - 1, false) + fView->GetRowHeight(p - 1, false) - sy - 3;
        else
            barY = fView->GetRowTop(p, false) - sy;
        work.SetFillRGBColor(kGridInsertionBarColor);
        work.PaintRect(0, barY, fPane->GetWidth(), 2);
    }
    work.SetAlpha(125);
    work.CopyBits(*fRowImage, VRect(0, 0, fFeedback.width, fFeedback.height), fFeedback, 10);
    work.SetAlpha(255);
    FramePainter screen(fPane);
    if (!screen)
        return;
    const VRect area(0, 0, width, height);
    VRect clip = area;
    VRect visible;
    fView->GetVisibleArea(visible);
    if (visible.width > 0 && visible.height > 0)
        clip = Intersect(clip, visible);
    screen->SaveClip(false);
    screen->SetClipRect(clip, true);
    screen->CopyBits(work, area, area, 0);
    screen->RestoreClip();
}

void VGridRowDragger::DragMoved(VPainter&, VFrame*, VFrame*, int32_t, int32_t dy, int32_t&)
{
    fY += dy;
    if (!fMoved) {
        if (std::abs(fY - fLastY) <= 4)
            return;
        fMoved = true;
        fFeedback.y += fY - fLastY - dy;
    }
    fFeedback.y += dy;
    // fLastY is the press position until the move starts, then the place of the last strip
    // drawing. The strip reaches past the dragged row, so it is redrawn after more than a row's
    // height of travel, not at each move.
    if (std::abs(fY - fLastY) > fView->GetDefaultRowHeight()) {
        DrawStrip(fFeedback);
        fLastY = fY;
    }
    Show();
}

void VGridRowDragger::EndDrag(VPainter&, VFrame*, int32_t&)
{
    if (fMoved)
        fPane->Invalidate(kInvalImmediate);
}

// Sideways movement is dropped, and the strip is redrawn because its rows have moved in the pane.
// The shift is applied to a copy; fFeedback stays with the mouse.
void VGridRowDragger::AutoScroll(VPainter& painter, int32_t dx, int32_t dy)
{
    const int32_t delta = fPane->AdjustVerticalDelta(dy);
    (void)dx;
    if (delta == 0)
        return;
    const int32_t before = fPane->GetScrollY();
    VDragger::AutoScroll(painter, 0, delta);
    const int32_t moved = fPane->GetScrollY() - before;
    VRect around = fFeedback;
    around.y -= moved;
    DrawStrip(around);
}
