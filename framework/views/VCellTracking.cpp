// Selecting cells with the mouse and the keyboard, and resizing rows and columns by
// dragging the borders between their headers.
#include "framework/core/VSystem.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VShape.h"
#include "framework/views/VCellView.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// The two header cursor methods return these ids near a border that can be dragged, and 0
// elsewhere.
constexpr int32_t kColumnResizeCursor = 9008;
constexpr int32_t kRowResizeCursor = 9009;

// A press in a pane view's content coordinates, moved into the cell view's.
VClic InCellView(VCellView* view, VScrolledView* paneView, const VClic& click)
{
    // Works on a copy so that the caller's press keeps its content coordinates, which Press needs
    // for CellAt; only the VDragger base gets the moved one. Taking off the scroll gives a place
    // within the pane view, and the difference of the screen origins carries it over. With x 130,
    // scroll 100, pane origin 60 and cell view origin 20, the result is 70.
    VClic moved(click);
    int32_t vx, vy, px, py;
    view->GetScreenOrigin(&vx, &vy);
    paneView->GetScreenOrigin(&px, &py);
    moved.Set(click.x - paneView->GetScrollX() + px - vx, click.y - paneView->GetScrollY() + py - vy);
    return moved;
}

VCellRange Block(int32_t c1, int32_t r1, int32_t c2, int32_t r2)
{
    // Sorts the corners, so a drag up or to the left still gives an ordered range: Block(5, 2, 3,
    // 7) becomes columns 3 to 5, rows 2 to 7.
    return VCellRange(std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2));
}

} // namespace

// ---- The selection dragger

int16_t VCellSelectionDragger::EffectiveMode(int16_t mode, int32_t kind)
{
    // On column headers (kind 1) only column selection makes sense. The row modes 1 to 3 and the
    // single cell mode 7 become 0, which selects nothing, while the block modes 8 to 10 turn into
    // the column modes 5 and 6. The column modes 4 to 6 pass through unchanged.
    if (kind == 1) {
        switch (mode) {
        case 1: case 2: case 3: case 7: return 0;
        case 8: return 5;
        case 9: case 10: return 6;
        default: return mode;
        }
    }
    // Row headers (kind 2) mirror this: the column modes and 7 select nothing, and 8 to 10 turn
    // into the row modes 2 and 3.
    if (kind == 2) {
        switch (mode) {
        case 4: case 5: case 6: case 7: return 0;
        case 8: return 2;
        case 9: case 10: return 3;
        default: return mode;
        }
    }
    // Kind 0, a press among the cells themselves, keeps the view's own mode.
    return mode;
}

// Returns the pause between two scroll steps in ticks, shorter the larger the step. A step of 10
// by 0 waits (100 - 10) / 10 = 9 ticks; from 50 on in either direction there is no wait.
int32_t VCellSelectionDragger::AutoScrollWait(int32_t dx, int32_t dy)
{
    dx = std::abs(dx);
    dy = std::abs(dy);
    if (dx >= 50 || dy >= 50)
        return 0;
    return std::max(0, (100 - dx - dy) / 10);
}

VCellSelectionDragger::VCellSelectionDragger(VCellView* view, VCellScrolledView* paneView, int32_t kind, const VClic& click)
    : VDragger(view, InCellView(view, paneView, click)), fView(view), fPaneView(paneView), fKind(kind)
{
    fSaved.SetUnique(false);
    SetAutoScroll(paneView, kind == 2, kind == 1);
    fFrameFeedback = view->FramesDeselectedRange();
    // The press acts during construction, so the selection has already changed before Track runs,
    // even if the mouse then doesn't move. It also sets fMode, fToggling and the tracked cell,
    // which the drag methods rely on.
    Press(click);
}

VCellSelectionDragger::~VCellSelectionDragger() { fSaved.RemoveAll(false); }

void VCellSelectionDragger::Press(const VClic& click)
{
    VCellView* v = fView;
    int32_t c, r;
    // CellAt gives 0 for a column or row it can't find; the press then counts as one on the last
    // column or row.
    v->CellAt(click.x, click.y, &c, &r, true);
    if (c == 0)
        c = v->GetColumnLimit();
    if (r == 0)
        r = v->GetRowLimit();
    int32_t cc, cr;
    v->GetCurrentCell(&cc, &cr);
    // Without a current cell a Shift-press starts from the pressed cell.
    if (cc == 0 || cr == 0) {
        cc = c;
        cr = r;
    }
    const bool shift = click.IsShift(), ctrl = click.IsControl();
    fMode = EffectiveMode(v->GetSelectionMode(), fKind);
    // The three helpers extend from the current cell, which they pass on unchanged so that it
    // stays the fixed end for the next Shift-press. With the current row at 7 and a press on row
    // 3, rows 3 to 7 are selected: start 3, count |3 - 7| + 1 = 5.
    auto rowsFromCurrent = [&] { v->SelectRows(std::min(r, cr), std::abs(r - cr) + 1, 0, cc, cr, true); };
    auto columnsFromCurrent = [&] { v->SelectColumns(std::min(c, cc), std::abs(c - cc) + 1, 0, cc, cr, true); };
    auto blockFromCurrent = [&] {
        v->SelectBlock(std::min(c, cc), std::abs(c - cc) + 1, std::min(r, cr), std::abs(r - cr) + 1, 0, cc, cr, true);
    };
    // In the selection calls below the third argument is 0 to replace the selection, 1 to add to
    // it and 2 to take away from it. Modes 1 to 3 work on rows, 4 to 6 on columns and 7 to 10 on
    // cells. Mode 0 falls through to the default and leaves the selection alone.
    switch (fMode) {
    case 1:
        // Mode 1 holds one row. Shift has no effect here, and Ctrl matters only on a selected row,
        // which it deselects if ToggleDeselects agrees.
        if (ctrl && v->IsRowSelected(r) && v->ToggleDeselects())
            v->SelectRows(r, 1, 2, -1, -1, true);
        else
            v->SelectRows(r, 1, 0, c, r, true);
        break;
    case 2:
        // Without Shift, a press on a row that is already selected only sets the current cell and
        // makes no new selection. Modes 5 and 8 do the same for columns and cells.
        if (shift)
            rowsFromCurrent();
        else if (v->IsRowSelected(r))
            v->SetCurrentCell(c, r, false, 2);
        else
            v->SelectRows(r, 1, 0, c, r, true);
        break;
    case 3:
        // Shift and Ctrl together count as neither, so both cases start a new selection. Shift
        // alone extends, and Ctrl alone starts a toggling drag.
        if (shift == ctrl) {
            v->SelectRows(r, 1, 0, c, r, true);
        } else if (shift) {
            rowsFromCurrent();
        } else {
            fToggling = true;
            // The state of the pressed row decides for the whole drag: starting on a selected row
            // deselects every row the drag covers, starting on another one adds them. It has to be
            // read before the calls below change it.
            fDeselecting = v->IsRowSelected(r);
            if (fDeselecting)
                v->SelectRows(r, 1, 2, -1, -1, true);
            else
                v->SelectRows(r, 1, 1, c, r, true);
        }
        break;
    case 4: v->SelectColumns(c, 1, 0, c, r, true); break;
    case 5:
        if (shift)
            columnsFromCurrent();
        else if (v->IsColumnSelected(c))
            v->SetCurrentCell(c, r, false, 2);
        else
            v->SelectColumns(c, 1, 0, c, r, true);
        break;
    case 6:
        if (shift && !ctrl) {
            columnsFromCurrent();
        } else if (ctrl && !shift) {
            fToggling = true;
            fDeselecting = v->IsColumnSelected(c);
            if (fDeselecting)
                v->SelectColumns(c, 1, 2, -1, -1, true);
            else
                v->SelectColumns(c, 1, 1, c, r, true);
        } else {
            v->SelectColumns(c, 1, 0, c, r, true);
        }
        break;
    case 7: v->SelectCell(c, r, 0, c, r, true); break;
    case 8:
        if (shift)
            blockFromCurrent();
        else if (v->IsCellSelected(c, r))
            v->SetCurrentCell(c, r, false, 2);
        else
            v->SelectCell(c, r, 0, c, r, true);
        break;
    case 9:
    case 10:
        if (shift == ctrl) {
            v->SelectCell(c, r, 0, c, r, true);
        } else if (shift) {
            blockFromCurrent();
        } else {
            fToggling = true;
            // This is where modes 9 and 10 differ: with Ctrl, mode 9 only adds cells, while mode
            // 10 also deselects when the pressed cell was selected.
            fDeselecting = fMode == 10 && v->IsCellSelected(c, r);
            if (fDeselecting)
                v->SelectCell(c, r, 2, -1, -1, true);
            else
                v->SelectCell(c, r, 1, c, r, true);
        }
        break;
    default: break;
    }
    // The copy is taken after the press has had its effect, and DragMoved starts from it at each
    // step. The anchor is the corner of the toggled area that stays put.
    if (fToggling) {
        v->CopySelectionInto(fSaved);
        fAnchorColumn = c;
        fAnchorRow = r;
    }
    fTrackedColumn = c;
    fTrackedRow = r;
}

// DrawRangeFrame inverts pixels, so a second call with the same cells removes the frame. Calls
// must therefore come in pairs around anything that changes the tracked cell or the scroll
// position. Only a deselecting drag shows a frame.
void VCellSelectionDragger::ToggleFeedback()
{
    if (fToggling && fDeselecting && fFrameFeedback)
        fView->DrawRangeFrame(Block(fAnchorColumn, fAnchorRow, fTrackedColumn, fTrackedRow), 2, true);
}

void VCellSelectionDragger::BeginDrag(VPainter&, int32_t&) { ToggleFeedback(); }

// Inverts the last frame once more, which takes it off the screen.
void VCellSelectionDragger::EndDrag(VPainter&, VFrame*, int32_t&) { ToggleFeedback(); }

void VCellSelectionDragger::DragMoved(VPainter&, VFrame*, VFrame*, int32_t, int32_t, int32_t&)
{
    int32_t x, y;
    fPaneView->GetMouseLocal(&x, &y);
    if (x < 0 || y < 0)
        return;
    // Beyond the content the selection stays as it was. A header strip is bounded across its
    // direction by its own width or height, and along it by the full extent.
    const int32_t w = fKind == 2 ? fPaneView->GetWidth() : fPaneView->GetExtentWidth();
    const int32_t h = fKind == 1 ? fPaneView->GetHeight() : fPaneView->GetExtentHeight();
    if (x > w || y > h)
        return;
    int32_t c, r;
    fView->CellAtClamped(x, y, &c, &r, true);
    int32_t cc, cr;
    fView->GetCurrentCell(&cc, &cr);
    // With no current cell to extend from, the anchor of a toggling drag is the fixed end, or else
    // the cell under the pointer.
    if (cc == 0 || cr == 0) {
        cc = fAnchorColumn != 0 ? fAnchorColumn : c;
        cr = fAnchorRow != 0 ? fAnchorRow : r;
    }
    VCellRange target;
    // Each mode compares only what it selects, so moving sideways within one row does no work in a
    // row mode. The single modes 1, 4 and 7 and mode 0 reach the default: dragging doesn't extend
    // them.
    switch (fMode) {
    case 2:
    case 3:
        if (r == fTrackedRow)
            return;
        // Whole rows run from column 1 to the open end kCellEnd, not to the present last column.
        target = fToggling ? VCellRange(1, std::min(r, fAnchorRow), kCellEnd, std::max(r, fAnchorRow))
                           : VCellRange(1, std::min(r, cr), kCellEnd, std::max(r, cr));
        break;
    case 5:
    case 6:
        if (c == fTrackedColumn)
            return;
        target = fToggling ? VCellRange(std::min(c, fAnchorColumn), 1, std::max(c, fAnchorColumn), kCellEnd)
                           : VCellRange(std::min(c, cc), 1, std::max(c, cc), kCellEnd);
        break;
    case 8:
    case 9:
    case 10:
        if (c == fTrackedColumn && r == fTrackedRow)
            return;
        target = fToggling ? Block(fAnchorColumn, fAnchorRow, c, r) : Block(cc, cr, c, r);
        break;
    default: return;
    }
    // The old frame must go while fTrackedColumn and fTrackedRow still hold the cell it was drawn
    // for.
    ToggleFeedback();
    if (fToggling) {
        VCellRangeList scratch;
        // Working from a fresh copy of fSaved lets a drag that turns back restore what it had
        // covered. Say rows 2 to 6 are selected and a Ctrl-press on 4 leaves 2 to 3 and 5 to 6.
        // Dragging to 6 leaves 2 to 3; going back to 5 leaves 2 to 3 and 6.
        VCellRange::CopyList(fSaved, scratch);
        if (fDeselecting)
            target.SubtractFromList(scratch);
        else
            target.MergeIntoList(scratch);
        if (fDeselecting)
            fView->SelectRanges(scratch, 0, -1, -1, true);
        else
            fView->SelectRanges(scratch, 0, fAnchorColumn, fAnchorRow, true);
        scratch.RemoveAll(false);
    } else {
        fView->SelectRange(target, 0, -1, -1, true);
    }
    fTrackedColumn = c;
    fTrackedRow = r;
    ToggleFeedback();
}

void VCellSelectionDragger::AutoScroll(VPainter& painter, int32_t dx, int32_t dy)
{
    // The frame is taken off before the content moves and drawn again after it, since inverting at
    // the new scroll position would not hit the old pixels.
    ToggleFeedback();
    VDragger::AutoScroll(painter, dx, dy);
    ToggleFeedback();
    const int32_t wait = AutoScrollWait(dx, dy);
    if (wait <= 0)
        return;
    // Busy on the program's clock; a test clock that stands still is outwaited by
    // the real one, so the loop always ends.
    const uint32_t start = VSystem::GetTicks();
    // Ticks are turned into milliseconds at 60 to the second: a wait of 9 gives 150 ms.
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait * 1000 / 60);
    while (VSystem::GetTicks() - start < uint32_t(wait) && std::chrono::steady_clock::now() < realEnd)
        std::this_thread::yield();
}

void VCellView::TrackSelection(VCellScrolledView* paneView, const VClic& click)
{
    // Press falls back to the last column and row, so a grid without any must be turned away here.
    if (fColumns.count == 0 || fRows.count == 0 || paneView == nullptr)
        return;
    int32_t kind;
    switch (paneView->GetViewKind()) {
    case VCellScrolledView::kCells: kind = 0; break;
    case VCellScrolledView::kColumnHeaders: kind = 1; break;
    case VCellScrolledView::kRowHeaders: kind = 2; break;
    default: return;
    }
    VCellSelectionDragger dragger(this, paneView, kind, click);
    // Replaces the setting the constructor took from the view, and must come before Track, whose
    // BeginDrag draws the first frame.
    dragger.SetFrameFeedback(fFrameDeselect);
    dragger.Track();
}

// Inverts a ring around the range in each cell view, so the same call made again with nothing
// moved removes it.
void VCellView::DrawRangeFrame(const VCellRange& range, int16_t width, bool zoomed)
{
    if (range.IsEmpty() || width <= 0)
        return;
    PaintInCellViews([&](VSplittedPane*, VCellScrolledView* view, VPainter& painter) {
        VCellRange visible;
        GetVisibleRange(view, visible);
        // An open edge lies past what the view shows: that side is not drawn.
        const int32_t l = GetColumnLeft(range.left, zoomed), t = GetRowTop(range.top, zoomed);
        const int32_t r = range.right == kCellEnd ? view->GetScrollX() + view->GetWidth() + width + 1
                                                  : GetColumnRight(std::min(range.right, fColumns.limit), zoomed);
        const int32_t b = range.bottom == kCellEnd ? view->GetScrollY() + view->GetHeight() + width + 1
                                                   : GetRowBottom(std::min(range.bottom, fRows.limit), zoomed);
        // The ring straddles the edge of the range, and an odd width puts the extra pixel outside:
        // width 3 gives 2 outside and 1 inside. With width 2 and edges at 100 and 200, the outer
        // rectangle runs from 99 to 201 and the inner one from 101 to 199.
        const int32_t grow = (width + 1) / 2, shrink = width - grow;
        VRegion ring(VRect(l - grow, t - grow, r - l + 2 * grow, b - t + 2 * grow));
        ring.Subtract(VRect(l + shrink, t + shrink, r - l - 2 * shrink, b - t - 2 * shrink));
        if (!ring.IsEmpty())
            painter.InvertRegion(ring);
    });
}

// ---- Keyboard steps

void VCellView::MoveToNextCell(bool horizontal, bool scroll, bool skipHidden, int16_t mode)
{
    StepCurrentCell(true, horizontal, scroll, skipHidden, mode);
}

void VCellView::MoveToPreviousCell(bool horizontal, bool scroll, bool skipHidden, int16_t mode)
{
    StepCurrentCell(false, horizontal, scroll, skipHidden, mode);
}

// Picks one of four ways: with nothing selected it selects the first line or cell (the last, going
// back); with a selection but no current cell it has one chosen; with only the current cell
// selected it walks the whole grid; otherwise it goes round inside the selected ranges.
void VCellView::StepCurrentCell(bool forward, bool horizontal, bool scroll, bool skipHidden, int16_t mode)
{
    const int32_t by = forward ? 1 : -1;
    // The next line after i (before it, going back) as far as bound; 0 past it.
    auto step = [&](const VCellLines& lines, int32_t i, int32_t bound) {
        for (i += by; forward ? i <= bound : i >= bound; i += by)
            if (!skipHidden || IsLineVisible(lines, i))
                return i;
        return 0;
    };
    // One cell on through an area: along the minor lines (the columns when horizontal),
    // past the bound to the restart and on to the next major line; false when the major
    // line ran past its bound too.
    auto through = [&](int32_t& c, int32_t& r, int32_t columnBound, int32_t rowBound, int32_t columnRestart,
                       int32_t rowRestart) {
        // These are references, so the caller's c and r change, even on false, when the major one
        // is left at 0. Going forward horizontally through columns 2 to 4 and rows 5 to 6, a step
        // from column 4, row 5 lands on column 2, row 6; from column 4, row 6 it returns false.
        int32_t& minor = horizontal ? c : r;
        int32_t& major = horizontal ? r : c;
        minor = step(horizontal ? fColumns : fRows, minor, horizontal ? columnBound : rowBound);
        if (minor != 0)
            return true;
        minor = horizontal ? columnRestart : rowRestart;
        major = step(horizontal ? fRows : fColumns, major, horizontal ? rowBound : columnBound);
        return major != 0;
    };
    // Where a step from the grid's end lands: the first line (the last, going back).
    auto home = [&](const VCellLines& lines) {
        return step(lines, forward ? 0 : lines.limit + 1, forward ? lines.limit : 1);
    };
    const int32_t homeColumn = home(fColumns), homeRow = home(fRows);
    if (fSelection.GetCount() == 0) {
        // A home of 0 means that no line qualifies, for example when hidden lines are skipped and
        // all of them are hidden.
        if (homeColumn == 0 || homeRow == 0)
            return;
        if (fSelectionMode >= 1 && fSelectionMode <= 3)
            SelectRows(homeRow, 1, 0, -1, -1, mode == 2);
        else if (fSelectionMode >= 4 && fSelectionMode <= 6)
            SelectColumns(homeColumn, 1, 0, -1, -1, mode == 2);
        else if (fSelectionMode >= 7)
            SelectCell(homeColumn, homeRow, 0, homeColumn, homeRow, mode == 2);
    } else if (fCurColumn == 0 || fCurRow == 0) {
        if (mode != 0)
            MoveCurrentCell(-1, -1);
        else
            ChooseCurrentCell(-1, -1);
    } else if (IsOnlyCurrentCellSelected()) {
        int32_t c = fCurColumn, r = fCurRow;
        const int32_t columnBound = forward ? fColumns.limit : 1, rowBound = forward ? fRows.limit : 1;
        // Past the end of the grid, through has already put the minor line back at its home, so
        // setting the major one completes the wrap from the last cell to the first, or the other
        // way round going back.
        if (!through(c, r, columnBound, rowBound, homeColumn, homeRow))
            (horizontal ? r : c) = horizontal ? homeRow : homeColumn;
        if (c != 0 && r != 0)
            SetCurrentCell(c, r, false, mode);
    } else {
        const int32_t count = fSelection.GetCount();
        int32_t index = forward ? 1 : count;
        // Searches in the direction of travel, so where ranges overlap the first one met that way
        // wins. If no range holds the current cell, index keeps its starting value.
        for (int32_t k = 0; k < count; ++k) {
            const int32_t i = forward ? k + 1 : count - k;
            if (VCellRange::At(fSelection, i)->ContainsCell(fCurColumn, fCurRow)) {
                index = i;
                break;
            }
        }
        // A copy, so that clipping leaves the selection itself alone. Ranges of whole rows or
        // columns end at kCellEnd, and without the clipping the step would run far past the last
        // real line.
        VCellRange range(*VCellRange::At(fSelection, index));
        range.right = std::min(range.right, fColumns.limit);
        range.bottom = std::min(range.bottom, fRows.limit);
        int32_t c = fCurColumn, r = fCurRow;
        if (!range.ContainsCell(c, r)) {
            c = forward ? range.left - 1 : range.right + 1;
            r = forward ? range.top : range.bottom;
        }
        const bool off = forward ? !through(c, r, range.right, range.bottom, range.left, range.top)
                                 : !through(c, r, range.left, range.top, range.right, range.bottom);
        // Off the range: on to the start of the next one (the end of the one before).
        if (off && forward) {
            // After the last range comes the first again, so a single range leads back to its own
            // start.
            const VCellRange* n = VCellRange::At(fSelection, index == count ? 1 : index + 1);
            c = n->left;
            r = n->top;
        } else if (off) {
            const VCellRange* p = VCellRange::At(fSelection, index == 1 ? count : index - 1);
            // This range comes straight from the list and may have open ends, so it is clipped
            // like the one above.
            c = std::min(p->right, fColumns.limit);
            r = std::min(p->bottom, fRows.limit);
        }
        SetCurrentCell(c, r, false, mode);
    }
    if (scroll)
        ScrollToCurrentCell(0, true, mode);
}

// ---- Resizing

bool VCellView::NearLineBorder(const VCellLines& lines, int32_t position)
{
    const int32_t line = lines.resizable ? LineAt(lines, position, true) : 0;
    if (line == 0)
        return false;
    if (line > 1 && position - GetLineStart(lines, line, true) < 4)
        return true;
    // A stretched last column has no right border to drag.
    if (!lines.rows && fStretchLast && line == lines.limit)
        return false;
    return GetLineEnd(lines, line, true) - position <= 3 && !(line == lines.limit && lines.fit > 0);
}

int32_t VCellView::GetColumnHeaderCursor(const VCellScrolledView*, const VPoint& point)
{
    return NearLineBorder(fColumns, point.x) ? kColumnResizeCursor : 0;
}

int32_t VCellView::GetRowHeaderCursor(const VCellScrolledView*, const VPoint& point)
{
    return NearLineBorder(fRows, point.y) ? kRowResizeCursor : 0;
}

// Shared by rows and columns. The results count only when it returns true: *line is the line to
// resize and *size its new size without zoom, or -1 after a double click on a border, which leaves
// the size to the caller.
bool VCellView::TrackLineResize(VCellLines& lines, VCellScrolledView* strip, const VClic& point, int32_t* line,
    int16_t* size)
{
    *line = 0;
    *size = 0;
    const bool rows = lines.rows;
    const int32_t position = rows ? point.y : point.x;
    const int32_t pressed = lines.resizable ? LineAt(lines, position, true) : 0;
    if (pressed == 0 || strip == nullptr)
        return false;
    int32_t target = 0;
    if (pressed > 1 && position - GetLineStart(lines, pressed, true) < 4) {
        for (target = pressed - 1; target >= 1 && !IsLineVisible(lines, target); --target) { }
    } else if (GetLineEnd(lines, pressed, true) - position <= 3) {
        target = pressed;
    }
    if (target < 1) {
        // A double click away from the borders fits the pressed line to its content, if the lines
        // allow that.
        if (point.IsDoubleClick() && lines.doubleClickFits) {
            *line = pressed;
            *size = rows ? GetOptimalRowHeight(pressed, 1, kCellEnd) : GetOptimalColumnWidth(pressed, 1, kCellEnd);
            return true;
        }
        return false;
    }
    *line = target;
    if (point.IsDoubleClick()) {
        *size = -1;
        return true;
    }
    int16_t lo, hi;
    GetLineLimits(lines, &lo, &hi, target, true);
    // A limit of -1 means the line has none of its own, so the default is used, scaled to the zoom
    // like the other sizes here. The cap of 32000 keeps a default maximum within the int16_t
    // result.
    const int32_t minimum = lo == -1 ? int32_t(lines.defaultMin * GetZoom()) : lo;
    const int32_t maximum = hi == -1 ? std::min<int32_t>(int32_t(lines.defaultMax * GetZoom()), 32000) : hi;
    VSplittedPane* pane = strip->GetPane();
    VCellScrolledView* cells = GetPaneView(pane, VCellScrolledView::kCells);
    if (pane == nullptr || cells == nullptr)
        return false;
    // Read anew at each call, because the drag may scroll the cells; scrollBefore keeps the value
    // from before it.
    auto scroll = [&] { return rows ? cells->GetScrollY() : cells->GetScrollX(); };
    const int32_t current = LineSize(lines, target, true);
    const int32_t scrollBefore = scroll();
    VClic at(point);
    // The sizer works in the cell view's coordinates. The scroll is taken off only along the
    // direction of the drag.
    at.Set(strip->GetX() + pane->GetX() + point.x - (rows ? 0 : scrollBefore),
        strip->GetY() + pane->GetY() + point.y - (rows ? scrollBefore : 0));
    int32_t end;
    {
        VCellRowColSizer sizer(this, pane, at, current, minimum, maximum, rows);
        sizer.Track();
        end = sizer.GetPosition();
    }
    // New size = old size + distance the line moved + distance scrolled. With a size of 80, a
    // press at 200, a release at 230 and 50 scrolled meanwhile, this gives 230 + 50 + 80 - 200 - 0
    // = 160.
    int64_t s = int64_t(end) + scroll() + current - (rows ? at.y : at.x) - scrollBefore;
    s = std::clamp<int64_t>(s, minimum, maximum);
    *size = int16_t(int32_t(double(s) / GetZoom()));
    return true;
}

bool VCellView::TrackColumnResize(VCellScrolledView* strip, const VClic& point, int32_t* column, int16_t* width)
{
    return TrackLineResize(fColumns, strip, point, column, width);
}

bool VCellView::TrackRowResize(VCellScrolledView* strip, const VClic& point, int32_t* row, int16_t* height)
{
    return TrackLineResize(fRows, strip, point, row, height);
}

// ---- The border dragger

VCellRowColSizer::VCellRowColSizer(VCellView* view, VSplittedPane* pane, const VClic& point, int32_t currentSize,
    int32_t minimum, int32_t maximum, bool vertical)
    : VDragger(view, point), fView(view), fPane(pane), fVertical(vertical)
{
    SetAutoScroll(view->GetPaneView(pane, VCellScrolledView::kCells), vertical, !vertical);
    fStart = vertical ? point.y : point.x;
    // The size limits become limits for the line's position. A press at 200 on a line of size 80
    // that may be 20 to 300 lets it move between 140 and 420.
    fLowest = fStart + minimum - currentSize;
    fHighest = fStart + maximum - currentSize;
    // fPosition is where the line is drawn, within the limits; fAccumulated follows the pointer
    // without them.
    fPosition = fAccumulated = fStart;
}

void VCellRowColSizer::BeginDrag(VPainter& painter, int32_t&)
{
    // DragMoved removes the old line by drawing it again, which rests on this pen mode. EndDrag
    // sets fixed values afterwards, so a setting added here needs its counterpart there.
    painter.SetPenMode(2);
    painter.SetLineColor(10);
    painter.SetLinePattern(3);
    painter.SetLineSize(3.0);
}

void VCellRowColSizer::EndDrag(VPainter& painter, VFrame*, int32_t&)
{
    painter.SetPenMode(0);
    painter.SetLinePattern(6);
    painter.SetLineSize(1.0);
}

void VCellRowColSizer::DrawLine(VPainter& painter)
{
    if (fPane == nullptr)
        return;
    // The line lies across the direction of the drag and spans the whole pane.
    if (fVertical)
        painter.DrawLine(fPane->GetX(), fPosition, fPane->GetX() + fPane->GetWidth(), fPosition);
    else
        painter.DrawLine(fPosition, fPane->GetY(), fPosition, fPane->GetY() + fPane->GetHeight());
}

void VCellRowColSizer::DrawFeedback(VPainter& painter, bool) { DrawLine(painter); }

void VCellRowColSizer::DragMoved(VPainter& painter, VFrame*, VFrame*, int32_t dx, int32_t dy, int32_t&)
{
    const int32_t delta = fVertical ? dy : dx;
    // Must come before the returns below, so that movement past a limit is still counted. With the
    // limit at 420 and the pointer at 450, moving back by 20 leaves the line alone; only below 420
    // does it follow again.
    fAccumulated += delta;
    if ((fPosition <= fLowest && delta < 0) || (fPosition >= fHighest && delta > 0))
        return;
    // std::clamp needs its lower bound to be no greater than its upper one, which the inner max
    // ensures.
    const int32_t position = std::clamp(fAccumulated, fLowest, std::max(fLowest, fHighest));
    if (position == fPosition)
        return;
    DrawLine(painter);
    fPosition = position;
    DrawLine(painter);
}

void VCellRowColSizer::AutoScroll(VPainter& painter, int32_t dx, int32_t dy)
{
    VCellScrolledView* view = fView->GetPaneView(fPane, VCellScrolledView::kCells);
    if (view == nullptr)
        return;
    // The view cuts the step down to what it can scroll; at 0 there is nothing to do. Only the
    // direction of the drag is passed on.
    const int32_t delta = fVertical ? view->AdjustVerticalDelta(dy) : view->AdjustHorizontalDelta(dx);
    if (delta == 0)
        return;
    const int32_t before = fVertical ? view->GetScrollY() : view->GetScrollX();
    VDragger::AutoScroll(painter, fVertical ? 0 : delta, fVertical ? delta : 0);
    // Taken from the scroll position, so the limits shift by what really moved. After scrolling by
    // 15, limits of 140 and 420 become 125 and 405; TrackLineResize adds the 15 back, so the
    // largest size stays the same.
    const int32_t moved = (fVertical ? view->GetScrollY() : view->GetScrollX()) - before;
    // The limits stay on the same content: it moved the other way.
    fLowest -= moved;
    fHighest -= moved;
}
