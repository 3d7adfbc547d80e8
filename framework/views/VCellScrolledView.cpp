// The pane views of a cell view: drawing the visible cells layer by layer, hit
// testing, and routing clicks, cursors and presses to the cell view's hooks.
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VShape.h"
#include "framework/views/VCellView.h"

#include <algorithm>

namespace {

// Each new pane view takes the next lower serial.
int32_t gNextSerial = -1;

} // namespace

// The cell view is only pointed to here and may be null, so the methods below test it before use.
// The serial is handed out by post-decrement: the first view gets -1, the second -2.
VCellScrolledView::VCellScrolledView(VFrame* parent, VCellView* cellView)
    : VScrolledView(parent), fCellView(cellView), fSerial(gNextSerial--)
{
}

// Null when the parent is not a split pane. DrawCells may pass the result on unchecked, because a
// kind other than kNone already proves that there is a pane.
VSplittedPane* VCellScrolledView::GetPane() const { return dynamic_cast<VSplittedPane*>(GetParent()); }

// The kind is not stored. It is found by asking the pane which of its slots holds this view, so it
// follows the view if the pane puts it elsewhere, and it is kNone while no slot holds it.
VCellScrolledView::Kind VCellScrolledView::GetViewKind() const
{
    const VSplittedPane* pane = GetPane();
    if (pane == nullptr)
        return kNone;
    // The qualified call fixes the VViewScroller version of GetScrolledView, whatever the pane's
    // own class may override.
    if (const_cast<VSplittedPane*>(pane)->VViewScroller::GetScrolledView() == this)
        return kCells;
    if (pane->GetAccessory(VViewSplitter::kTopStrip) == this)
        return kColumnHeaders;
    if (pane->GetAccessory(VViewSplitter::kLeftStrip) == this)
        return kRowHeaders;
    if (pane->GetAccessory(VViewSplitter::kBottomStrip) == this)
        return kFooters;
    return kNone;
}

void VCellScrolledView::Draw(VPainter& painter)
{
    // Draw and ScrollContentBy both move the serial on. DrawCells called directly, as
    // RedrawRangesIn does, leaves it alone.
    ++fSerial;
    DrawCells(painter, nullptr, nullptr);
}

// Works in content coordinates, with the scroll position included. Draw passes null for both
// region and only, and then the painter's visible area decides what is painted. RedrawRangesIn
// passes both: only narrows the rows and columns walked, region filters the cells that remain.
void VCellScrolledView::DrawCells(VPainter& painter, VRegion* region, const VCellRange* only)
{
    VCellView* cv = fCellView;
    const Kind kind = GetViewKind();
    if (cv == nullptr || kind == kNone)
        return;
    const int32_t sx = GetScrollX(), sy = GetScrollY(), w = GetWidth(), h = GetHeight();
    // A strip has one row or one column, so the axis it lacks keeps the range 1 to 1 and its loop
    // below runs once.
    int32_t firstRow = 1, lastRow = 1, firstColumn = 1, lastColumn = 1;
    bool draw = true;
    if (kind != kColumnHeaders && kind != kFooters) {
        // The edges of the view are turned into row numbers. 0 means that no row lies there, and
        // the top edge then falls back to row 1.
        firstRow = cv->RowAtY(sy, true);
        if (firstRow == 0)
            firstRow = 1;
        lastRow = cv->RowAtY(sy + h, true);
        // Nothing lies at the bottom edge when the rows end above it, so the walk goes to the last
        // row there is, taken from the row count or the row limit.
        if (lastRow == 0)
            lastRow = cv->FillsBelowLastRow() ? cv->GetRowCount() : cv->GetRowLimit();
        // A grid without rows still gets one row to start from if the space below is to be filled.
        // Otherwise only the cells are skipped: the Begin and End hooks below still run for each
        // layer.
        if (lastRow == 0) {
            if (cv->FillsBelowLastRow())
                lastRow = firstRow;
            else
                draw = false;
        }
    }
    if (kind != kRowHeaders) {
        firstColumn = cv->ColumnAtX(sx, true);
        if (firstColumn == 0)
            firstColumn = 1;
        lastColumn = cv->ColumnAtX(sx + w, true);
        if (lastColumn == 0)
            lastColumn = cv->GetColumnLimit();
        // Without columns no cell is drawn, but the layer hooks still run, so they can paint the
        // background of an empty grid.
        if (lastColumn == 0)
            draw = false;
    }
    VSplittedPane* pane = GetPane();
    // Adds filler rows down to the bottom of the first pane, using the height given for row 0.
    // With a height of 200, last row 5 and 20 per row, k is (200 - 100) / 20 = 5 and the last row
    // becomes 5 + 5 + 1 = 11. The product is taken in 64 bits, and the cap below kCellEnd lets the
    // row loop end without overflowing its counter.
    if (cv->FillsBelowLastRow() && draw && kind != kColumnHeaders && kind != kFooters) {
        const VSplittedPane* first = cv->PaneAt(1, 1);
        const VCellScrolledView* firstView = cv->GetPaneView(first, kCells);
        const int32_t dh = cv->GetRowHeight(0, true);
        if (firstView != nullptr && dh > 0) {
            const int64_t k = (int64_t(firstView->GetHeight()) - int64_t(lastRow) * dh) / dh;
            if (k >= 0)
                lastRow = int32_t(std::min<int64_t>(lastRow + k + 1, kCellEnd - 1));
        }
    }
    // A strip keeps its fixed axis at 1, so only the axis it really has is narrowed. If nothing is
    // left after the cut, drawing is switched off but the layer hooks still run.
    if (only != nullptr && draw) {
        if (kind != kColumnHeaders && kind != kFooters) {
            firstRow = std::max(firstRow, only->top);
            lastRow = std::min(lastRow, only->bottom);
        }
        if (kind != kRowHeaders) {
            firstColumn = std::max(firstColumn, only->left);
            lastColumn = std::min(lastColumn, only->right);
        }
        draw = firstRow <= lastRow && firstColumn <= lastColumn;
    }
    // The Begin and End hooks run for layers 1 to layers, while cells are drawn just in firstLayer
    // to lastLayer.
    int16_t layers, firstLayer, lastLayer;
    cv->GetLayers(&layers, &firstLayer, &lastLayer);
    const bool current = cv->IsCurrentPane(pane);
    const bool byColumns = cv->GetDrawByColumns() != 0;

    // The last column may be widened to reach the right edge of the view, which is why its left
    // edge x is needed. With no scrolling, a view 300 wide and the last column 40 wide starting at
    // 240, the result is max(40, 300 - 240) = 60. It never makes a column narrower.
    auto cellWidth = [&](int32_t c, int32_t x) -> int32_t {
        if (kind == kRowHeaders)
            return cv->GetRowHeaderWidth(true);
        int32_t cw = cv->GetColumnWidth(c, true);
        if (cv->StretchesLastColumn() && c == cv->GetColumnLimit())
            cw = std::max(cw, sx + w - x);
        return cw;
    };
    auto cellHeight = [&](int32_t r) -> int32_t {
        if (kind == kColumnHeaders)
            return cv->GetColumnHeaderHeight(true);
        if (kind == kFooters)
            return cv->GetFooterHeight(true);
        return cv->GetRowHeight(r, true);
    };
    // Cells without width or height are skipped, but the loops still step over them. Strip cells
    // get the full height or width of the view instead of their own, so a header fills its strip.
    auto drawOne = [&](int32_t c, int32_t r, int32_t x, int32_t y, int32_t cw, int32_t ch, int16_t layer) {
        if (cw <= 0 || ch <= 0)
            return;
        const VRect rect(x, y, cw, ch);
        if (region != nullptr ? !region->Intersects(rect) : !painter.IsRectVisible(rect))
            return;
        switch (kind) {
        case kCells: cv->DrawCell(painter, region, this, c, r, x, y, cw, ch, current, layer, 1); break;
        case kColumnHeaders: cv->DrawColumnHeader(painter, region, this, c, x, y, cw, h, layer, 1); break;
        case kFooters: cv->DrawFooter(painter, region, this, c, x, y, cw, h, layer, 1); break;
        case kRowHeaders: cv->DrawRowHeader(painter, region, this, r, x, y, w, ch, layer, 1); break;
        default: break;
        }
    };
    // Start of the first cell in content coordinates. The loops add up sizes from here instead of
    // asking for the position of each cell, and a strip starts at 0 on its fixed axis.
    const int32_t x0 = kind == kRowHeaders ? 0 : cv->GetColumnLeft(firstColumn, true);
    const int32_t y0 = kind == kColumnHeaders || kind == kFooters ? 0 : cv->GetRowTop(firstRow, true);

    // One layer is finished for all cells before the next begins, so what a later layer paints
    // lies over neighbouring cells too, not just over its own cell.
    for (int16_t layer = 1; layer <= layers; ++layer) {
        switch (kind) {
        case kCells: cv->BeginDrawCells(painter, region, this, sx, sy, w, h, layer, 1); break;
        case kColumnHeaders: cv->BeginDrawColumnHeaders(painter, region, this, sx, sy, w, h, layer, 1); break;
        case kFooters: cv->BeginDrawFooters(painter, region, this, sx, sy, w, h, layer, 1); break;
        default: cv->BeginDrawRowHeaders(painter, region, this, sx, sy, w, h, layer, 1); break;
        }
        if (draw && layer >= firstLayer && layer <= lastLayer) {
            // Both orders visit the same cells at the same places. They differ in which cell comes
            // later and so ends up on top where a cell paints beyond its own rectangle.
            if (!byColumns) {
                int32_t y = y0;
                for (int32_t r = firstRow; r <= lastRow; ++r) {
                    const int32_t ch = cellHeight(r);
                    int32_t x = x0;
                    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
                        const int32_t cw = cellWidth(c, x);
                        drawOne(c, r, x, y, cw, ch, layer);
                        x += cw;
                    }
                    y += ch;
                }
            } else {
                int32_t x = x0;
                for (int32_t c = firstColumn; c <= lastColumn; ++c) {
                    const int32_t cw = cellWidth(c, x);
                    int32_t y = y0;
                    for (int32_t r = firstRow; r <= lastRow; ++r) {
                        const int32_t ch = cellHeight(r);
                        drawOne(c, r, x, y, cw, ch, layer);
                        y += ch;
                    }
                    x += cw;
                }
            }
        }
        switch (kind) {
        case kCells: cv->EndDrawCells(painter, region, this, sx, sy, w, h, layer, 1); break;
        case kColumnHeaders: cv->EndDrawColumnHeaders(painter, region, this, sx, sy, w, h, layer, 1); break;
        case kFooters: cv->EndDrawFooters(painter, region, this, sx, sy, w, h, layer, 1); break;
        default: cv->EndDrawRowHeaders(painter, region, this, sx, sy, w, h, layer, 1); break;
        }
    }
}

void VCellScrolledView::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // The old size has to be read before the base class changes it. The cell view is told only
    // about a real change, and it gets the requested size, not one read back afterwards.
    const int32_t oldWidth = GetWidth(), oldHeight = GetHeight();
    VScrolledView::SetSize(width, height, redraw);
    if (fCellView != nullptr && (oldWidth != width || oldHeight != height))
        fCellView->PaneViewResized(this, oldWidth, oldHeight, width, height);
}

// The point goes to the cell view as it came, without adding the scroll position. The result is 0
// without a cell view or outside the known slots.
int32_t VCellScrolledView::GetCursorAt(const VPoint& point) const
{
    if (fCellView == nullptr)
        return 0;
    switch (GetViewKind()) {
    case kCells: return fCellView->GetCellCursor(this, point);
    case kColumnHeaders: return fCellView->GetColumnHeaderCursor(this, point);
    case kRowHeaders: return fCellView->GetRowHeaderCursor(this, point);
    case kFooters: return fCellView->GetFooterCursor(this, point);
    default: return 0;
    }
}

void VCellScrolledView::TrackPressed(const VClic& click)
{
    if (fCellView == nullptr)
        return;
    switch (GetViewKind()) {
    case kCells: fCellView->TrackInCells(this, click); break;
    case kColumnHeaders: fCellView->TrackInColumnHeader(this, click); break;
    case kRowHeaders: fCellView->TrackInRowHeader(this, click); break;
    case kFooters: fCellView->TrackInFooter(this, click); break;
    default: break;
    }
}

// Offers the click to the child frames first and to the cell view's hooks only if no child lies
// under it. The last child is tried first. Hidden and disabled children are passed over, so the
// click reaches whatever is beneath them.
bool VCellScrolledView::DispatchClick(VClic& click)
{
    // A copy is moved into content coordinates, since the children and cells are placed there; the
    // caller's click keeps its point. With the view scrolled by 100 and 40, a click at 10, 5
    // becomes 110, 45.
    VClic local(click);
    local.Set(click.x + GetScrollX(), click.y + GetScrollY());
    const auto& children = Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        VFrame* child = *it;
        if (!child->IsShown() || !child->IsEnabled())
            continue;
        if (local.x < child->GetX() || local.y < child->GetY() || local.x >= child->GetX() + child->GetWidth()
            || local.y >= child->GetY() + child->GetHeight())
            continue;
        VClic inner(local);
        inner.Set(local.x - child->GetX(), local.y - child->GetY());
        // The first child that is hit decides: its answer is returned even when it is false, and
        // the cell below it does not hear of the click.
        return child->DispatchClick(inner);
    }
    if (fCellView == nullptr)
        return false;
    int32_t column, row;
    fCellView->CellAt(local.x, local.y, &column, &row, true);
    switch (GetViewKind()) {
    case kCells: fCellView->CellClicked(this, column, row, local); break;
    case kColumnHeaders: fCellView->ColumnHeaderClicked(this, column, row, local); break;
    case kRowHeaders: fCellView->RowHeaderClicked(this, column, row, local); break;
    case kFooters: fCellView->FooterClicked(this, column, row, local); break;
    default: break;
    }
    // Once there is a cell view the click counts as handled, even when the kind is kNone and no
    // hook was called.
    return true;
}

// The copy works for the same cell view as this one. Its kind is not copied, as GetViewKind
// derives it from the slot that the new pane puts it in.
VFrame* VCellScrolledView::Clone(VFrame* newParent, intptr_t painter) const
{
    auto* copy = new VCellScrolledView(newParent, fCellView);
    copy->CopyFrom(newParent, *this, painter);
    return copy;
}

void VCellScrolledView::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t painter)
{
    // A source of another class has no first shown column and no cell subviews, so the base copy
    // is enough.
    const auto* s = dynamic_cast<const VCellScrolledView*>(&source);
    if (s == nullptr) {
        VScrolledView::CopyFrom(newParent, source, painter);
        return;
    }
    fFirstShownColumn = s->fFirstShownColumn;
    // The source's children are cloned into their cells below, not by the base copy.
    auto* src = const_cast<VCellScrolledView*>(s);
    // The list is copied because removing and adding children changes the one that Children
    // returns.
    std::vector<VFrame*> children(src->Children().begin(), src->Children().end());
    // The children are taken away for the time of the base copy, which would otherwise clone them
    // as well. The qualified VView call goes past this class's RemoveChild, which would make the
    // cell view forget the subviews of the source.
    for (VFrame* child : children)
        src->VView::RemoveChild(child);
    VScrolledView::CopyFrom(newParent, source, painter);
    // The source gets its children back in their old order before anything is cloned.
    for (VFrame* child : children)
        src->VView::AddChild(child);
    if (fCellView == nullptr)
        return;
    for (VFrame* child : children) {
        int32_t column, row;
        fCellView->FindCellOfSubview(child, &column, &row);
        // Column 0 means that the child belongs to no cell, and such a child is not carried over
        // to the copy.
        if (column == 0)
            continue;
        // Placing the clone through the cell view, not just as a child, ties it to its cell in
        // this pane. A null clone is skipped.
        if (VFrame* made = child->Clone(this, painter))
            fCellView->SetCellSubviewInPane(this, column, row, made, false);
    }
}

// The cell view is told as well, so that it does not go on counting a removed frame as the subview
// of a cell. Code that takes a child out only for a moment has to call the VView version, as
// CopyFrom does.
void VCellScrolledView::RemoveChild(VFrame* frame)
{
    VScrolledView::RemoveChild(frame);
    if (fCellView != nullptr)
        fCellView->ForgetSubview(frame);
}

// One step is the height of the row at the top edge, or 20 when the cell view does not scroll by
// rows. Going backwards, the row just above the edge counts: with rows 20 high from 0 and a scroll
// position of 40, pixel 39 lies in row 2. If no row lies there, the height for row 0 is used.
int32_t VCellScrolledView::GetVerticalLineStep(bool backwards)
{
    if (fCellView == nullptr || !fCellView->ScrollsByRows())
        return 20;
    const int32_t r = fCellView->RowAtY(backwards ? GetScrollY() - 1 : GetScrollY(), false);
    return r == 0 ? fCellView->GetRowHeight(0, false) : fCellView->GetRowHeight(r, false);
}

// The same rule for columns, measured at the left edge of the view.
int32_t VCellScrolledView::GetHorizontalLineStep(bool backwards)
{
    if (fCellView == nullptr || !fCellView->ScrollsByColumns())
        return 20;
    const int32_t c = fCellView->ColumnAtX(backwards ? GetScrollX() - 1 : GetScrollX(), false);
    return c == 0 ? fCellView->GetColumnWidth(0, false) : fCellView->GetColumnWidth(c, false);
}

// The cell view may change the distance so that the scroll ends on a row. Without a cell view the
// distance stays as it is.
int32_t VCellScrolledView::AdjustVerticalDelta(int32_t dy)
{
    return fCellView != nullptr ? fCellView->RoundScrollToRows(this, dy) : dy;
}

int32_t VCellScrolledView::AdjustHorizontalDelta(int32_t dx)
{
    return fCellView != nullptr ? fCellView->RoundScrollToColumns(this, dx) : dx;
}

void VCellScrolledView::ScrollContentBy(VPainter* painter, int32_t dx, int32_t dy)
{
    // The serial moves before the base class scrolls, so painting done during the scroll already
    // sees the new value.
    ++fSerial;
    VScrolledView::ScrollContentBy(painter, dx, dy);
}

void VCellScrolledView::MouseWheel(const VWheelEvent& event)
{
    // The view does not scroll itself but asks its parent, and the begin and end notices enclose
    // the request. The sign is turned round: a wheel count of 2 asks for -96. The count is widened
    // before the multiplication.
    NotifyParent(this, kNotifyBeginBatch, 0);
    NotifyParent(this, event.horizontal ? kNotifyScrollHorizontal : kNotifyScrollVertical,
        intptr_t(event.click.GetWheelCount()) * -48);
    NotifyParent(this, kNotifyEndBatch, 0);
}

void VCellScrolledView::GetHorizontalScrollInfo(int32_t* value, int32_t* maximum, int32_t* page)
{
    // With a first shown column below 2 no columns are held back on the left, and the base class's
    // values fit as they are.
    if (fFirstShownColumn < 2 || fCellView == nullptr) {
        VScrolledView::GetHorizontalScrollInfo(value, maximum, page);
        return;
    }
    const int32_t f = fCellView->GetColumnLeft(fFirstShownColumn, false);
    const int32_t e = GetExtentWidth() - f - 2;
    int32_t position = WidthFollowsFrame() ? 0 : GetScrollX();
    if (position > e - GetWidth())
        position = e - GetWidth();
    position = std::max(position, f);
    // Asking for the scroll values can therefore move the content, so this is not a plain query.
    ScrollToX(position, false, 1);
    *value = position - f;
    *maximum = std::max(0, e - GetWidth());
    *page = GetWidth();
}

// ---- The cell view's drawing hooks

void VCellView::BeginDrawCells(VPainter& painter, VRegion*, VCellScrolledView*, int32_t, int32_t, int32_t, int32_t,
    int16_t, intptr_t)
{
    // Runs once per layer before its cells. DrawCell sets no colours or line style of its own and
    // relies on what is set here.
    painter.SetBackColor(0);
    painter.SetLinePattern(3);
    painter.SetLineColor(10);
    painter.SetLineSize(1.0);
}

void VCellView::DrawCell(VPainter& painter, VRegion*, VCellScrolledView*, int32_t, int32_t, int32_t x, int32_t y,
    int32_t width, int32_t height, bool, int16_t, intptr_t)
{
    painter.EraseRect(x, y, width, height);
    // Each cell draws just its bottom and right edges, so neighbours share one line instead of
    // doubling it. A cell of 80 by 20 at 0, 0 gets the line from 0, 19 over 79, 19 to 79, 0.
    painter.DrawTwoLines(x, y + height - 1, x + width - 1, y + height - 1, x + width - 1, y);
}

void VCellView::DrawColumnHeader(VPainter& painter, VRegion*, VCellScrolledView*, int32_t column, int32_t x, int32_t y,
    int32_t width, int32_t height, int16_t, intptr_t)
{
    const VStr<32> label(ColumnLetters(column).c_str());
    // With fHighlightHeaders off each header is drawn in state 0. SelectRange tests the same flag
    // before it collects headers to redraw, so the two must stay in step.
    const int32_t state = fHighlightHeaders && IsColumnSelected(column) ? -100 : 0;
    painter.DrawThemeElement(44, state, x, y, width, height, &label, nullptr);
}

void VCellView::DrawRowHeader(VPainter& painter, VRegion*, VCellScrolledView*, int32_t row, int32_t x, int32_t y,
    int32_t width, int32_t height, int16_t, intptr_t)
{
    const VStr<32> label(std::to_string(row).c_str());
    // Follows the same flag as the column headers; the selection decides the state at the moment
    // of drawing, so headers must be redrawn after a change, not before.
    const int32_t state = fHighlightHeaders && IsRowSelected(row) ? -100 : 0;
    painter.DrawThemeElement(44, state, x, y, width, height, &label, nullptr);
}

void VCellView::DrawFooter(VPainter& painter, VRegion*, VCellScrolledView*, int32_t, int32_t x, int32_t y,
    int32_t width, int32_t height, int16_t, intptr_t)
{
    painter.DrawThemeElement(4, 0, x, y, width, height, nullptr, nullptr);
}

// ---- Invalidation, redrawing at once, hit testing and clicks

void VCellView::InvalidateInCellViews(const VRect& r, bool currentPaneOnly, int16_t mode)
{
    // Reaches just the cell views of the panes. Header and footer strips are not invalidated, and
    // a pane without a cell view is skipped.
    for (VSplittedPane* p : Panes())
        if (!currentPaneOnly || IsCurrentPane(p))
            if (VCellScrolledView* v = GetPaneView(p, VCellScrolledView::kCells))
                v->InvalidateRect(r.x, r.y, r.width, r.height, mode);
}

void VCellView::InvalidateCell(int32_t column, int32_t row, bool currentPaneOnly, int16_t mode)
{
    VRect r;
    GetCellRect(column, row, r, true);
    InvalidateInCellViews(r, currentPaneOnly, mode);
}

void VCellView::InvalidateColumn(int32_t column, bool currentPaneOnly, int16_t mode)
{
    VRect r;
    GetColumnRect(column, r);
    InvalidateInCellViews(r, currentPaneOnly, mode);
}

void VCellView::InvalidateRow(int32_t row, bool currentPaneOnly, int16_t mode)
{
    VRect r;
    GetRowRect(row, r);
    InvalidateInCellViews(r, currentPaneOnly, mode);
}

void VCellView::InvalidateCurrentCell(bool currentPaneOnly, int16_t mode)
{
    // A 0 in either field means that there is no current cell, and nothing is invalidated.
    if (fCurColumn != 0 && fCurRow != 0)
        InvalidateCell(fCurColumn, fCurRow, currentPaneOnly, mode);
}

// Repaints the ranges at once. Each range is cut to the visible cells, turned into a clip region
// and drawn through DrawCells, so the layer hooks run again for each range.
void VCellView::RedrawRangesIn(VCellScrolledView* view, const VCellRangeList& ranges, VPainter& painter)
{
    VCellRange visible;
    GetVisibleRange(view, visible);
    for (int32_t i = 1; i <= ranges.GetCount(); ++i) {
        VCellRange cut(*VCellRange::At(ranges, i));
        // Strips keep their single row or column.
        const VCellScrolledView::Kind kind = view->GetViewKind();
        if (kind == VCellScrolledView::kColumnHeaders || kind == VCellScrolledView::kFooters)
            visible.top = cut.top = 1, visible.bottom = cut.bottom = 1;
        if (kind == VCellScrolledView::kRowHeaders)
            visible.left = cut.left = 1, visible.right = cut.right = 1;
        // The strip's fixed axis was set to 1 on both sides first. Without that, a selection
        // starting at row 5 would share no cell with a header strip and nothing would be redrawn.
        cut.IntersectWith(visible);
        if (cut.IsEmpty())
            continue;
        // BuildSelectionRegion takes a list, so the cut range is wrapped in a list of its own,
        // emptied as soon as the region is built.
        VCellRangeList one;
        VCellRange::Append(one, cut);
        VRegion clip;
        BuildSelectionRegion(view, one, clip);
        one.RemoveAll(false);
        if (kind != VCellScrolledView::kCells) {
            // A strip's cells span its whole height (width).
            VRect r;
            if (kind == VCellScrolledView::kRowHeaders)
                r = VRect(0, GetRowTop(cut.top, true), view->GetWidth(), GetRowBottom(cut.bottom, true) - GetRowTop(cut.top, true));
            else
                r = VRect(GetColumnLeft(cut.left, true), 0,
                    GetColumnRight(cut.right, true) - GetColumnLeft(cut.left, true), view->GetHeight());
            clip.CopyFrom(r);
        }
        if (clip.IsEmpty())
            continue;
        painter.SaveClip(false);
        // Clipping wants the region relative to the view, DrawCells tests it in content
        // coordinates, so it is moved there and back. With a scroll position of 100, a region at
        // 130 clips at 30 and is at 130 again for drawing.
        clip.SetPosition(clip.x - view->GetScrollX(), clip.y - view->GetScrollY());
        painter.ClipToFrameRegion(*view, clip, true);
        clip.SetPosition(clip.x + view->GetScrollX(), clip.y + view->GetScrollY());
        view->DrawCells(painter, &clip, &cut);
        painter.RestoreClip();
    }
}

void VCellView::RedrawRanges(const VCellRangeList& ranges, VCellScrolledView::Kind kind)
{
    if (ranges.GetCount() == 0)
        return;
    for (VSplittedPane* p : Panes()) {
        // kNone stands for the cell views here. Hidden views are passed over, and each painter
        // obtained is released again after use.
        VCellScrolledView* view = GetPaneView(p, kind == VCellScrolledView::kNone ? VCellScrolledView::kCells : kind);
        if (view == nullptr || !view->IsShown())
            continue;
        VPainter* painter = view->GetPainter();
        if (painter == nullptr)
            continue;
        RedrawRangesIn(view, ranges, *painter);
        view->ReleasePainter();
    }
}

// Takes a point relative to the cell view and goes down through pane and child, adding the scroll
// position last. For point 150, 60, a pane at 100, 0, a child at 40, 20 and a scroll of 0, 200,
// the content point is 10, 240. A header strip fills in just its own axis; the other stays 0.
void VCellView::CellAtPoint(const VPoint& point, int32_t* column, int32_t* row) const
{
    *column = *row = 0;
    for (VSplittedPane* p : Panes()) {
        const int32_t px = point.x - p->GetX(), py = point.y - p->GetY();
        const auto& children = p->Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            VFrame* child = *it;
            if (!child->IsShown() || px < child->GetX() || py < child->GetY() || px >= child->GetX() + child->GetWidth()
                || py >= child->GetY() + child->GetHeight())
                continue;
            int32_t x = px - child->GetX(), y = py - child->GetY();
            auto* view = dynamic_cast<VCellScrolledView*>(child);
            if (auto* scrolled = dynamic_cast<VScrolledView*>(child)) {
                x += scrolled->GetScrollX();
                y += scrolled->GetScrollY();
            }
            if (view != nullptr) {
                switch (view->GetViewKind()) {
                case VCellScrolledView::kCells:
                    *column = ColumnAtX(x, true);
                    *row = RowAtY(y, true);
                    break;
                case VCellScrolledView::kColumnHeaders: *column = ColumnAtX(x, true); break;
                case VCellScrolledView::kRowHeaders: *row = RowAtY(y, true); break;
                case VCellScrolledView::kFooters:
                    *column = ColumnAtX(x, true);
                    *row = RowAtY(y, true);
                    break;
                default: break;
                }
            }
            // The first child under the point ends the search, so a point on some other child of
            // the pane gives 0, 0.
            return;
        }
    }
}

// Finds the pane child under the click, lets the Pass hook for its kind see the click first, and
// then hands it to that view. Children of other kinds get the click directly.
bool VCellView::DispatchClick(VClic& click)
{
    // Panes and children are walked on copies, since a hook or SetCurrentPane may change the lists
    // during the walk.
    for (VSplittedPane* p : std::vector<VSplittedPane*>(Panes())) {
        const int32_t px = click.x - p->GetX(), py = click.y - p->GetY();
        std::vector<VFrame*> children(p->Children().rbegin(), p->Children().rend());
        for (VFrame* child : children) {
            if (!child->IsShown() || !child->IsEnabled() || px < child->GetX() || py < child->GetY()
                || px >= child->GetX() + child->GetWidth() || py >= child->GetY() + child->GetHeight())
                continue;
            VClic inner(click);
            inner.Set(px - child->GetX(), py - child->GetY());
            auto* view = dynamic_cast<VCellScrolledView*>(child);
            // A child that is not a pane view of this cell view has no hooks here; it takes the
            // click and its answer is final.
            if (view == nullptr || view->GetCellView() != this)
                return child->DispatchClick(inner);
            const int32_t sx = view->GetScrollX(), sy = view->GetScrollY();
            VClic content(inner);
            content.Set(inner.x + sx, inner.y + sy);
            bool pass = false;
            switch (view->GetViewKind()) {
            case VCellScrolledView::kCells:
                // The pane becomes current before the hook runs, so the hook already sees the
                // right one. A release does not switch panes.
                if (!click.IsUp() && !IsCurrentPane(p))
                    SetCurrentPane(p);
                pass = PassCellClick(view, content);
                break;
            case VCellScrolledView::kColumnHeaders: pass = PassColumnHeaderClick(view, content); break;
            case VCellScrolledView::kRowHeaders: pass = PassRowHeaderClick(view, content); break;
            case VCellScrolledView::kFooters: pass = PassFooterClick(view, content); break;
            default: break;
            }
            // True from a hook means that this view shall not get the click; the search goes on
            // with the next child under the same point.
            if (pass)
                continue;
            // Scrolling done by the hook moves the point with the content.
            inner.Set(inner.x - (view->GetScrollX() - sx), inner.y - (view->GetScrollY() - sy));
            // If the hook scrolled down by 30, a click at y 50 is passed on as 20. The view adds
            // its new scroll position and arrives at the same content point as before.
            return view->DispatchClick(inner);
        }
    }
    return VView::DispatchClick(click);
}
