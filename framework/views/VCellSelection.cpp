// The selection of a cell view and its current cell: queries, changes shown at once
// by inverting only the cells whose state changed, the current-cell frame, header
// refresh and scrolling the current cell into view.
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VShape.h"
#include "framework/views/VCellView.h"

#include <algorithm>

namespace {

// False lets the list destroy the ranges it owns, while the true in the RemoveAt calls below keeps
// them alive for their new list. The scratch lists here are emptied with this before they go out
// of scope.
void Empty(VCellRangeList& list) { list.RemoveAll(false); }

// a minus every range of b, appended to out.
void AppendDifference(const VCellRangeList& a, const VCellRangeList& b, VCellRangeList& out)
{
    // Works on a copy, so a stays as it is. With columns 1 to 10 in a and 3 to 4 in b, the pieces
    // 1 to 2 and 5 to 10 are left. Calling it twice with the lists swapped gives the cells that
    // are in exactly one of them.
    VCellRangeList rest;
    VCellRange::CopyList(a, rest);
    for (int32_t i = 1; i <= b.GetCount() && rest.GetCount() > 0; ++i)
        VCellRange::At(b, i)->SubtractFromList(rest);
    // The pieces are moved, not copied: out takes the pointer, and rest then lets go of it without
    // destroying it.
    while (rest.GetCount() > 0) {
        out.AddLast(rest.GetFirst());
        rest.RemoveAt(1, true);
    }
}

} // namespace

// ---- Queries

bool VCellView::IsRangeSelected(const VCellRange& range) const
{
    // An empty range has no cells and would otherwise count as covered.
    if (range.IsEmpty())
        return false;
    // The range may be covered by several selected ranges together, so testing each one with
    // Contains would not do. Each selected range is subtracted from a copy, and the range is
    // selected once nothing is left: columns 1 to 4 are covered by 1 to 2 and 3 to 4.
    VCellRangeList scratch;
    VCellRange::Append(scratch, range);
    bool all = false;
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i) {
        VCellRange::At(fSelection, i)->SubtractFromList(scratch);
        if (scratch.GetCount() == 0) {
            all = true;
            break;
        }
    }
    Empty(scratch);
    return all;
}

// Positions count from 1. Outside the list the result is false and range keeps its old values.
bool VCellView::GetSelectedRange(int32_t index, VCellRange& range) const
{
    if (index <= 0 || index > fSelection.GetCount())
        return false;
    range.CopyFrom(*VCellRange::At(fSelection, index));
    return true;
}

bool VCellView::GetRangeOfCurrentCell(VCellRange& range) const
{
    if (fCurColumn == 0 || fCurRow == 0)
        return false;
    // With nothing selected the current cell stands for itself as a range of one cell. With a
    // selection that does not hold the current cell the result is false.
    if (fSelection.GetCount() == 0) {
        range.Set(fCurColumn, fCurRow, fCurColumn, fCurRow);
        return true;
    }
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i)
        if (const VCellRange* r = VCellRange::At(fSelection, i); r->ContainsCell(fCurColumn, fCurRow)) {
            range.CopyFrom(*r);
            return true;
        }
    return false;
}

bool VCellView::IsOnlyCurrentCellSelected() const
{
    return fSelection.GetCount() == 1
        && VCellRange::At(fSelection, 1)->Equals(VCellRange(fCurColumn, fCurRow, fCurColumn, fCurRow));
}

// Gives 0 for no selection. A single range gives 1 or 2 for one or several whole rows, 4 or 5 for
// columns, 7 for a cell, 8 for a block and 10 for the whole grid. Several ranges give 3 if all are
// whole rows, 6 if all are whole columns, else 9.
int16_t VCellView::GetSelectionShape() const
{
    const int32_t n = fSelection.GetCount();
    if (n == 0)
        return 0;
    // Whole means an open end, not just reaching the last line: in a grid of 20 rows, a range from
    // row 1 to 20 is a block, one from 1 to kCellEnd is whole columns.
    auto wholeColumns = [](const VCellRange* r) { return r->top == 1 && r->bottom == kCellEnd; };
    auto wholeRows = [](const VCellRange* r) { return r->left == 1 && r->right == kCellEnd; };
    if (n == 1) {
        const VCellRange* r = VCellRange::At(fSelection, 1);
        if (r->IsWholeGrid())
            return 10;
        if (wholeColumns(r))
            return r->left == r->right ? 4 : 5;
        if (wholeRows(r))
            return r->top == r->bottom ? 1 : 2;
        return r->left == r->right && r->top == r->bottom ? 7 : 8;
    }
    bool columns = true, rows = true;
    for (int32_t i = 1; i <= n; ++i) {
        columns = columns && wholeColumns(VCellRange::At(fSelection, i));
        rows = rows && wholeRows(VCellRange::At(fSelection, i));
    }
    return columns ? 6 : rows ? 3 : 9;
}

int32_t VCellView::GetSelectionLeft() const
{
    int32_t v = 0;
    // The first range seeds the value, since the starting 0, which means nothing selected, would
    // win every minimum.
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i)
        v = i == 1 ? VCellRange::At(fSelection, i)->left : std::min(v, VCellRange::At(fSelection, i)->left);
    return v;
}

int32_t VCellView::GetSelectionTop() const
{
    int32_t v = 0;
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i)
        v = i == 1 ? VCellRange::At(fSelection, i)->top : std::min(v, VCellRange::At(fSelection, i)->top);
    return v;
}

int32_t VCellView::GetSelectionRight() const
{
    int32_t v = 0;
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i) {
        const int32_t r = VCellRange::At(fSelection, i)->right;
        // An open end is reported as the real last column, so callers get a number they can use:
        // 12 in a grid of 12 columns.
        v = std::max(v, r == kCellEnd ? fColumns.count : r);
    }
    return v;
}

int32_t VCellView::GetSelectionBottom() const
{
    int32_t v = 0;
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i) {
        const int32_t b = VCellRange::At(fSelection, i)->bottom;
        v = std::max(v, b == kCellEnd ? fRows.count : b);
    }
    return v;
}

bool VCellView::SelectsWholeColumns() const
{
    // One range with an open bottom is enough, and its top is not tested. IsAllWholeColumns is the
    // strict form: it wants each range to start at row 1 too.
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i)
        if (VCellRange::At(fSelection, i)->bottom == kCellEnd)
            return true;
    return false;
}

bool VCellView::SelectsWholeRows() const
{
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i)
        if (VCellRange::At(fSelection, i)->right == kCellEnd)
            return true;
    return false;
}

bool VCellView::IsAllWholeColumns() const
{
    // Without this test an empty selection would pass the loop and count as whole columns.
    if (fSelection.GetCount() == 0)
        return false;
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i)
        if (const VCellRange* r = VCellRange::At(fSelection, i); r->top != 1 || r->bottom != kCellEnd)
            return false;
    return true;
}

bool VCellView::IsAllWholeRows() const
{
    if (fSelection.GetCount() == 0)
        return false;
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i)
        if (const VCellRange* r = VCellRange::At(fSelection, i); r->left != 1 || r->right != kCellEnd)
            return false;
    return true;
}

void VCellView::GetSelectionArrays(std::vector<int32_t>& lefts, std::vector<int32_t>& tops,
    std::vector<int32_t>& rights, std::vector<int32_t>& bottoms) const
{
    const auto n = size_t(fSelection.GetCount());
    lefts.assign(n, 0);
    tops.assign(n, 0);
    rights.assign(n, 0);
    bottoms.assign(n, 0);
    // The arrays are filled from the back, so the range at the last list position comes first.
    // With three ranges, list position 1 lands at index 2.
    for (size_t i = 0; i < n; ++i) {
        const VCellRange* r = VCellRange::At(fSelection, int32_t(i + 1));
        lefts[n - 1 - i] = r->left;
        tops[n - 1 - i] = r->top;
        rights[n - 1 - i] = r->right;
        bottoms[n - 1 - i] = r->bottom;
    }
}

bool VCellView::IsValidRange(const VCellRange& r) const
{
    // Both ends must lie in the grid or be kCellEnd. With 10 columns, 3 to 10 and 3 to kCellEnd
    // are valid and 3 to 12 is not; a start of kCellEnd needs the same end.
    auto axis = [](int32_t first, int32_t last, int32_t count) {
        return first >= 1 && (first <= count || first == kCellEnd) && last >= first && last >= 1
            && (last <= count || last == kCellEnd);
    };
    return axis(r.left, r.right, fColumns.count) && axis(r.top, r.bottom, fRows.count);
}

void VCellView::GetCellEdgesInRange(int32_t column, int32_t row, const VCellRange& range, bool* left, bool* right,
    bool* top, bool* bottom) const
{
    // Outside the range all four answers are false. An open-ended range has its right or bottom
    // edge at the last column or row of the grid, since no cell has the number kCellEnd.
    const bool in = range.ContainsCell(column, row);
    *left = in && column == range.left;
    *right = in && (column == range.right || (range.right == kCellEnd && column == fColumns.count));
    *top = in && row == range.top;
    *bottom = in && (row == range.bottom || (range.bottom == kCellEnd && row == fRows.count));
}

// ---- Changes

void VCellView::SelectCell(int32_t column, int32_t row, int16_t operation, int32_t currentColumn, int32_t currentRow,
    bool redraw)
{
    SelectRange(VCellRange(column, row, column, row), operation, currentColumn, currentRow, redraw);
}

void VCellView::SelectRows(int32_t first, int32_t count, int16_t operation, int32_t column, int32_t row, bool redraw)
{
    // The right end is left open, so the rows stay whole when columns are added later. First 3 and
    // count 2 give rows 3 to 4.
    SelectRange(VCellRange(1, first, kCellEnd, first + count - 1), operation, column, row, redraw);
}

void VCellView::SelectColumns(int32_t first, int32_t count, int16_t operation, int32_t column, int32_t row, bool redraw)
{
    SelectRange(VCellRange(first, 1, first + count - 1, kCellEnd), operation, column, row, redraw);
}

void VCellView::SelectBlock(int32_t firstColumn, int32_t columns, int32_t firstRow, int32_t rows, int16_t operation,
    int32_t column, int32_t row, bool redraw)
{
    SelectRange(VCellRange(firstColumn, firstRow, firstColumn + columns - 1, firstRow + rows - 1), operation, column, row,
        redraw);
}

void VCellView::SelectAll(int32_t column, int32_t row, bool redraw)
{
    // Cell 0, 0 is accepted without touching the selection, so this just takes away the current
    // cell and its frame before the selection itself changes.
    SetCurrentCell(0, 0, false, redraw ? 2 : 0);
    SelectRange(VCellRange(1, 1, kCellEnd, kCellEnd), 0, column, row, redraw);
}

void VCellView::DeselectAll(int32_t column, int32_t row, bool redraw)
{
    SetCurrentCell(0, 0, false, redraw ? 2 : 0);
    // Operation 2 subtracts the whole grid, which leaves no range selected.
    SelectRange(VCellRange(1, 1, kCellEnd, kCellEnd), 2, column, row, redraw);
}

// Must run before the selection changes: a replacing operation also alters the headers of the old
// ranges, and those are gone afterwards. Ranges without an open end are left out.
void VCellView::HeaderRangesFor(const VCellRange& range, int16_t operation, VCellRangeList& headers) const
{
    if (operation == 0)
        for (int32_t i = 1; i <= fSelection.GetCount(); ++i) {
            const VCellRange* r = VCellRange::At(fSelection, i);
            if (r->bottom == kCellEnd || r->right == kCellEnd)
                VCellRange::Append(headers, *r);
        }
    if (range.bottom == kCellEnd || range.right == kCellEnd)
        VCellRange::Append(headers, range);
}

void VCellView::RedrawHeaderRanges(const VCellRangeList& headers)
{
    VCellRangeList columns, rows;
    for (int32_t i = 1; i <= headers.GetCount(); ++i) {
        const VCellRange* r = VCellRange::At(headers, i);
        // Cut down to the single row or column that a strip has. A range open on both ends goes
        // into both lists.
        if (r->bottom == kCellEnd)
            VCellRange::Append(columns, VCellRange(r->left, 1, r->right, 1));
        if (r->right == kCellEnd)
            VCellRange::Append(rows, VCellRange(1, r->top, 1, r->bottom));
    }
    RedrawRanges(columns, VCellScrolledView::kColumnHeaders);
    RedrawRanges(rows, VCellScrolledView::kRowHeaders);
    Empty(columns);
    Empty(rows);
}

// Operation 1 adds the range, 2 removes it, and any other value replaces the selection with it.
// Column and row name the new current cell; -1 for both leaves the choice to ChooseCurrentCell.
void VCellView::SelectRange(const VCellRange& range, int16_t operation, int32_t column, int32_t row, bool redraw)
{
    VCellRangeList headers;
    if (redraw && fHighlightHeaders && (ColumnHeadersVisible() || RowHeadersVisible()))
        HeaderRangesFor(range, operation, headers);
    if (operation == 1) {
        AddRangeToSelection(range, column, row, redraw);
    } else if (operation == 2) {
        RemoveRangeFromSelection(range, column, row, redraw);
    } else if (redraw && fSelectionShown && fSelection.GetCount() > 0) {
        VCellRangeList changed, one;
        VCellRange::Append(one, range);
        // Both differences are taken while the old selection still exists, and together they hold
        // the cells whose state flips. Going from columns 1 to 4 to columns 3 to 6 changes 1 to 2
        // and 5 to 6; columns 3 to 4 are not touched and do not flicker.
        AppendDifference(fSelection, one, changed);
        AppendDifference(one, fSelection, changed);
        Empty(one);
        const int32_t oldColumn = fCurColumn, oldRow = fCurRow;
        Empty(fSelection);
        VCellRange::Append(fSelection, range);
        ClipSelectionToGrid();
        ChooseCurrentCell(column, row);
        // When the current cell stays where it is, HighlightChange gets zeros for old and new,
        // which it takes as no move, so it leaves the frame alone.
        if (oldColumn != fCurColumn || oldRow != fCurRow)
            HighlightChange(changed, oldColumn, oldRow, fCurColumn, fCurRow);
        else if (changed.GetCount() > 0)
            HighlightChange(changed, 0, 0, 0, 0);
        Empty(changed);
    } else {
        // Reached when nothing is to be drawn or nothing was selected before, so there are no old
        // cells to switch back. AddRangeToSelection still shows the new range if redraw asks for
        // it.
        Empty(fSelection);
        AddRangeToSelection(range, column, row, redraw);
    }
    // The headers look up the selection when they are drawn, so they come after the change. The
    // list is empty when no header needs it, and then nothing is redrawn.
    RedrawHeaderRanges(headers);
    Empty(headers);
}

void VCellView::AddRangeToSelection(const VCellRange& range, int32_t column, int32_t row, bool redraw)
{
    if (range.IsEmpty())
        return;
    if (redraw && fSelectionShown) {
        const int32_t oldColumn = fCurColumn, oldRow = fCurRow;
        VCellRangeList fresh, one;
        VCellRange::Append(one, range);
        // Cells that are already selected are left out: inverting them a second time would make
        // them look unselected. This must be worked out before the range is merged in.
        AppendDifference(one, fSelection, fresh);
        Empty(one);
        if (fSelection.GetCount() == 0)
            VCellRange::Append(fSelection, range);
        else
            range.MergeIntoList(fSelection);
        // Comes after the merge, because the choice tests whether the current cell lies in the
        // selection.
        ChooseCurrentCell(column, row);
        HighlightChange(fresh, oldColumn, oldRow, fCurColumn, fCurRow);
        Empty(fresh);
    } else {
        range.MergeIntoList(fSelection);
        ChooseCurrentCell(column, row);
    }
    ClipSelectionToGrid();
}

void VCellView::RemoveRangeFromSelection(const VCellRange& range, int32_t column, int32_t row, bool redraw)
{
    const int32_t oldColumn = fCurColumn, oldRow = fCurRow;
    VCellRangeList leaving;
    const bool show = redraw && fSelectionShown;
    // The parts about to be deselected are collected before the subtraction, one overlap for each
    // selected range. Cells of range that were not selected stay out and so are not inverted.
    if (show)
        for (int32_t i = 1; i <= fSelection.GetCount(); ++i) {
            VCellRange x(range);
            x.IntersectWith(*VCellRange::At(fSelection, i));
            if (!x.IsEmpty())
                VCellRange::Append(leaving, x);
        }
    range.SubtractFromList(fSelection);
    ChooseCurrentCell(column, row);
    if (show)
        HighlightChange(leaving, oldColumn, oldRow, fCurColumn, fCurRow);
    Empty(leaving);
    // Subtracting can leave a range in several pieces. They are moved to a list of their own and
    // merged back one by one. MergeIntoList adds copies, so the pieces are destroyed afterwards.
    if (fSelection.GetCount() > 1) {
        VCellRangeList pieces;
        while (fSelection.GetCount() > 0) {
            pieces.AddLast(fSelection.GetFirst());
            fSelection.RemoveAt(1, true);
        }
        for (int32_t i = 1; i <= pieces.GetCount(); ++i)
            VCellRange::At(pieces, i)->MergeIntoList(fSelection);
        Empty(pieces);
    }
    ClipSelectionToGrid();
}

// Applies the list step by step without drawing and then shows the total difference once, so a
// cell that changes twice on the way is not painted twice.
void VCellView::SelectRanges(const VCellRangeList& list, int16_t operation, int32_t column, int32_t row, bool redraw)
{
    const int32_t oldColumn = fCurColumn, oldRow = fCurRow;
    VCellRangeList old;
    if (redraw)
        VCellRange::CopyList(fSelection, old);
    if (operation == 0)
        Empty(fSelection);
    for (int32_t i = 1; i <= list.GetCount(); ++i) {
        const VCellRange* r = VCellRange::At(list, i);
        // Passing the present current cell keeps it in place through the steps; the real choice is
        // made once after the loop, against the finished selection.
        if (operation == 2)
            RemoveRangeFromSelection(*r, fCurColumn, fCurRow, false);
        else
            AddRangeToSelection(*r, fCurColumn, fCurRow, false);
    }
    ChooseCurrentCell(column, row);
    if (redraw) {
        VCellRangeList changed;
        AppendDifference(old, fSelection, changed);
        AppendDifference(fSelection, old, changed);
        HighlightChange(changed, oldColumn, oldRow, fCurColumn, fCurRow);
        Empty(changed);
    }
    Empty(old);
}

void VCellView::ClipSelectionToGrid()
{
    // Runs backwards because removing a range moves the later ones down. In a grid of 8 columns, 9
    // to 12 is dropped and 5 to 12 becomes 5 to 8. An open end stays open.
    for (int32_t i = fSelection.GetCount(); i >= 1; --i) {
        VCellRange* r = VCellRange::At(fSelection, i);
        if (r->left > fColumns.count || r->top > fRows.count) {
            fSelection.RemoveAt(i, false);
            continue;
        }
        if (r->right != kCellEnd && r->right > fColumns.count)
            r->right = fColumns.count;
        if (r->bottom != kCellEnd && r->bottom > fRows.count)
            r->bottom = fRows.count;
    }
}

void VCellView::ShowSelection(bool on)
{
    if (on == fSelectionShown)
        return;
    // HighlightChange and GetCurrentCellRect do nothing while fSelectionShown is false. So the
    // flag goes on before the painting that shows the selection, and off after the painting that
    // takes it away.
    if (on) {
        fSelectionShown = true;
        HighlightChange(fSelection, 0, 0, fCurColumn, fCurRow);
    } else {
        HighlightChange(fSelection, fCurColumn, fCurRow, 0, 0);
        fSelectionShown = false;
    }
}

void VCellView::ShowCurrentCellFrame(bool on)
{
    if (on == fFrameShown)
        return;
    const int32_t column = fCurColumn, row = fCurRow;
    if (column == 0 || row == 0) {
        fFrameShown = on;
        return;
    }
    // The current cell is first set to none behind the scenes, so that SetCurrentCell sees a move
    // from no cell to this one and draws its frame. The flag has to be on by then, as
    // MoveCurrentCell tests it.
    if (on) {
        StoreCurrentCell(0, 0);
        fFrameShown = true;
        SetCurrentCell(column, row, false, 2);
    } else {
        // The reverse way: the move to no cell takes the frame away while the flag is still on,
        // and then the cell is stored back without drawing.
        SetCurrentCell(0, 0, false, 2);
        StoreCurrentCell(column, row);
        fFrameShown = false;
    }
}

// ---- The current cell

void VCellView::ChooseCurrentCell(int32_t column, int32_t row)
{
    // -1 for both asks for a choice. The current cell stays if it is still selected, an empty
    // selection gives 0, 0, and otherwise a range's top left cell is taken. Other values are
    // stored as given, without a test against the selection.
    if (column == -1 && row == -1) {
        if (fCurColumn != 0 && fCurRow != 0 && IsCellSelected(fCurColumn, fCurRow)) {
            column = fCurColumn;
            row = fCurRow;
        } else if (fSelection.GetCount() == 0) {
            column = row = 0;
        } else {
            const VCellRange* best = nullptr;
            for (int32_t i = 1; i <= fSelection.GetCount(); ++i) {
                const VCellRange* r = VCellRange::At(fSelection, i);
                // The range whose corner has the smallest sum of column and row wins. Of corners
                // 5, 1 and 2, 3 the second is taken, as 5 is less than 6; on a tie the earlier
                // range stays. The sum is taken in 64 bits because a corner may be as large as
                // kCellEnd.
                if (best == nullptr || int64_t(r->left) + r->top < int64_t(best->left) + best->top)
                    best = r;
            }
            column = best->left;
            row = best->top;
        }
    }
    if (column != fCurColumn || row != fCurRow)
        StoreCurrentCell(column, row);
}

void VCellView::SetCurrentCell(int32_t column, int32_t row, bool scroll, int16_t mode)
{
    // The cell being left is offered to PruneCell while its numbers are still known.
    if ((column != fCurColumn || row != fCurRow) && fCurColumn > 0 && fCurRow > 0)
        PruneCell(fCurColumn, fCurRow);
    // Inside the selection just the current cell moves. A cell outside it becomes the whole
    // selection, which keeps the current cell within what is selected. Mode 0 draws nothing.
    if ((column == 0 && row == 0) || IsCellSelected(column, row)) {
        if (mode != 0)
            MoveCurrentCell(column, row);
        else
            ChooseCurrentCell(column, row);
    } else {
        SelectRange(VCellRange(column, row, column, row), 0, column, row, mode != 0);
    }
    if (scroll)
        ScrollToCurrentCell(0, true, mode);
}

void VCellView::MoveCurrentCell(int32_t column, int32_t row)
{
    // With the selection or the frame hidden there is nothing to paint, so the new cell is just
    // stored.
    if (!fSelectionShown || !fFrameShown) {
        ChooseCurrentCell(column, row);
        return;
    }
    const int32_t oldColumn = fCurColumn, oldRow = fCurRow;
    ChooseCurrentCell(column, row);
    if (oldColumn == fCurColumn && oldRow == fCurRow)
        return;
    VCellScrolledView* view = GetCurrentPaneView();
    if (view == nullptr)
        return;
    // In this display the frame is not inverted here. Both cells are drawn anew instead, which
    // lets them show their new state themselves.
    if (fSelectionDisplay == 2) {
        VCellRangeList cells;
        if (oldColumn > 0 && oldRow > 0)
            VCellRange::Append(cells, VCellRange(oldColumn, oldRow, oldColumn, oldRow));
        if (fCurColumn > 0 && fCurRow > 0)
            VCellRange::Append(cells, VCellRange(fCurColumn, fCurRow, fCurColumn, fCurRow));
        if (VPainter* painter = view->GetPainter()) {
            RedrawRangesIn(view, cells, *painter);
            view->ReleasePainter();
        }
        Empty(cells);
        return;
    }
    VPainter* painter = view->GetPainter();
    if (painter == nullptr)
        return;
    painter->SaveClip(false);
    painter->ClipToFrame(*view, nullptr, true);
    VRect r;
    GetCurrentCellRect(view, oldColumn, oldRow, r, true);
    // The frame is drawn by inverting, so drawing it again at the old cell removes it.
    // GetCurrentCellRect gives an empty rectangle for cell 0, 0 or a cell out of view, and then
    // there is nothing to do.
    if (!r.IsEmpty())
        DrawCurrentCellFrame(*painter, oldColumn, oldRow, r);
    GetCurrentCellRect(view, fCurColumn, fCurRow, r, true);
    if (!r.IsEmpty())
        DrawCurrentCellFrame(*painter, fCurColumn, fCurRow, r);
    painter->RestoreClip();
    view->ReleasePainter();
}

void VCellView::ScrollToCurrentCell(int16_t placement, bool force, int16_t mode)
{
    if (fCurColumn == 0 || fCurRow == 0)
        return;
    VSplittedPane* pane = CurrentPane();
    // Without a current pane the first one is scrolled.
    if (pane == nullptr)
        pane = PaneAt(1, 1);
    VCellScrolledView* view = GetPaneView(pane, VCellScrolledView::kCells);
    if (view == nullptr)
        return;
    const int32_t sx = view->GetScrollX(), sy = view->GetScrollY(), w = view->GetWidth(), h = view->GetHeight();
    const int32_t l = GetColumnLeft(fCurColumn, true), r = GetColumnRight(fCurColumn, true);
    const int32_t t = GetRowTop(fCurRow, true), b = GetRowBottom(fCurRow, true);
    // A cell in full view ends the work unless force is set. Force matters for placements 1 and 2,
    // which move even a visible cell; the last branch finds nothing to move for it.
    if (l >= sx && r <= sx + w && t >= sy && b <= sy + h && !force)
        return;
    int32_t nx = sx, ny = sy;
    if (placement == 1) {
        nx = l;
        ny = t;
    } else if (placement == 2) {
        // Centres the cell: a row 20 high at 300 in a view 200 high gives 300 - 90 = 210.
        ny = t - ((h - (b - t)) >> 1);
        nx = l - ((w - (r - l)) >> 1);
    } else {
        // Scrolls just as far as needed. A column wider than the view shows its left edge: from
        // 100 to 500 in a view 300 wide, min(200, 100) gives 100.
        if (l < sx)
            nx = l;
        else if (r > sx + w)
            nx = std::min(r - w, l);
        if (t < sy)
            ny = t;
        else if (b > sy + h)
            ny = std::min(b - h, t);
    }
    if (nx != sx || ny != sy)
        ScrollBy(nx - sx, ny - sy, pane->GetColumn(), pane->GetRow(), mode);
}

// ---- Showing the selection

void VCellView::BuildSelectionRegion(const VScrolledView* view, const VCellRangeList& ranges, VRegion& region) const
{
    // The region is emptied first, so each early return leaves a valid empty result instead of old
    // contents.
    region.SetEmpty();
    if (view == nullptr || ranges.GetCount() == 0)
        return;
    VCellRange visible;
    GetVisibleRange(view, visible);
    const int32_t sx = view->GetScrollX(), sy = view->GetScrollY(), w = view->GetWidth(), h = view->GetHeight();
    bool any = false;
    for (int32_t i = 1; i <= ranges.GetCount(); ++i) {
        const VCellRange* r = VCellRange::At(ranges, i);
        if (!r->Intersects(visible))
            continue;
        // Edges are cut to the view in view coordinates and moved back to content coordinates when
        // stored. With a scroll position of 100 and a view 300 wide, a column from 60 to 180 is
        // cut to 0 to 80 and stored at 100 with width 80.
        const int32_t l = std::max(0, GetColumnLeft(r->left, true) - sx);
        const int32_t t = std::max(0, GetRowTop(r->top, true) - sy);
        // An open end has no position of its own, so the last visible column stands in for it;
        // other ends are held to the column limit.
        const int32_t rc = r->right == kCellEnd ? visible.right : std::min(r->right, fColumns.limit);
        const int32_t rr = r->bottom == kCellEnd ? visible.bottom : std::min(r->bottom, fRows.limit);
        const int32_t right = std::min(w, GetColumnRight(rc, true) - sx);
        const int32_t bottom = std::min(h, GetRowBottom(rr, true) - sy);
        if (right <= l || bottom <= t)
            continue;
        if (!any)
            region.CopyFrom(l + sx, t + sy, right - l, bottom - t);
        else
            region.Union(l + sx, t + sy, right - l, bottom - t);
        any = true;
    }
}

// The caller owns the region returned. Null means that no part of the selection is in view.
VRegion* VCellView::GetSelectionRegion(const VScrolledView* view) const
{
    auto* region = new VRegion();
    BuildSelectionRegion(view, fSelection, *region);
    if (region->IsEmpty()) {
        delete region;
        return nullptr;
    }
    return region;
}

// The rectangle is empty when the selection is hidden, when there is no such cell or when it is
// out of view. Callers test for that instead of checking visibility themselves.
void VCellView::GetCurrentCellRect(const VScrolledView* view, int32_t column, int32_t row, VRect& shape, bool zoomed) const
{
    shape = VRect(0, 0, 0, 0);
    if (!fSelectionShown || column <= 0 || row <= 0)
        return;
    VCellRange visible;
    GetVisibleRange(view, visible);
    if (visible.ContainsCell(column, row))
        GetCellRect(column, row, shape, zoomed);
}

void VCellView::EndDrawCells(VPainter& painter, VRegion*, VCellScrolledView* pane, int32_t, int32_t, int32_t, int32_t,
    int16_t layer, intptr_t)
{
    painter.SetLinePattern(6);
    // Done in the last layer only, since a second inversion would undo the first. Display 2 must
    // stop here: DrawSelection would call RedrawRangesIn, which draws cells and so comes back to
    // this hook without end.
    if (!fSelectionShown || fSelection.GetCount() == 0 || layer != fLayerCount || fSelectionDisplay == 2)
        return;
    VRegion region;
    BuildSelectionRegion(pane, fSelection, region);
    if (!region.IsEmpty())
        DrawSelection(pane, fSelection, painter, region);
    // The frame belongs to the current pane alone, even if other panes show the same cell.
    if (IsCurrentPane(pane->GetPane()) && fFrameShown && fCurColumn > 0 && fCurRow > 0) {
        VRect r;
        GetCurrentCellRect(pane, fCurColumn, fCurRow, r, true);
        if (!r.IsEmpty())
            DrawCurrentCellFrame(painter, fCurColumn, fCurRow, r);
    }
}

void VCellView::DrawSelection(VCellScrolledView* pane, const VCellRangeList& ranges, VPainter& painter, VRegion& region)
{
    // Inverting works both ways, so the same call shows and removes the marking. Display 2 draws
    // the cells anew; any other value paints nothing here.
    if (fSelectionDisplay == 1)
        painter.InvertRegion(region);
    else if (fSelectionDisplay == 2)
        RedrawRangesIn(pane, ranges, painter);
}

void VCellView::DrawCurrentCellFrame(VPainter& painter, int32_t, int32_t, const VRect& shape)
{
    const int32_t inset = fSelectionDisplay == 2 ? 1 : 2;
    // Only a ring is inverted, so the inside of the cell stays readable. A cell of 80 by 20 with
    // an inset of 2 leaves out the inner 76 by 16. A second call with the same rectangle restores
    // the pixels.
    VRegion ring(shape);
    ring.Subtract(VRect(shape.x + inset, shape.y + inset, shape.width - 2 * inset, shape.height - 2 * inset));
    painter.InvertRegion(ring);
}

// The selection must already hold its new state, because display 2 redraws the cells from it.
// Equal old and new cells mean that the frame does not change.
void VCellView::HighlightChange(const VCellRangeList& changed, int32_t oldColumn, int32_t oldRow, int32_t newColumn,
    int32_t newRow)
{
    if (!fSelectionShown)
        return;
    const bool same = oldColumn == newColumn && oldRow == newRow;
    VCellRangeList ranges;
    VCellRange::CopyList(changed, ranges);
    // In display 2 the frame is part of drawing the cell, so both cells join the ranges to redraw.
    // Merging keeps a cell that is already in changed from being listed twice.
    if (fSelectionDisplay == 2 && !same) {
        if (oldColumn > 0 && oldRow > 0)
            VCellRange(oldColumn, oldRow, oldColumn, oldRow).MergeIntoList(ranges);
        if (newColumn > 0 && newRow > 0)
            VCellRange(newColumn, newRow, newColumn, newRow).MergeIntoList(ranges);
    }
    PaintInCellViews([&](VSplittedPane* p, VCellScrolledView* view, VPainter& painter) {
        const bool frames = IsCurrentPane(p) && fFrameShown && fSelectionDisplay != 2 && !same;
        VRect r;
        // Inverts the old frame once more to remove it; the new one is added after the cells have
        // changed.
        if (frames && oldColumn > 0 && oldRow > 0) {
            GetCurrentCellRect(view, oldColumn, oldRow, r, true);
            if (!r.IsEmpty())
                DrawCurrentCellFrame(painter, oldColumn, oldRow, r);
        }
        VRegion region;
        BuildSelectionRegion(view, ranges, region);
        if (!region.IsEmpty())
            DrawSelection(view, ranges, painter, region);
        if (frames && newColumn > 0 && newRow > 0) {
            GetCurrentCellRect(view, newColumn, newRow, r, true);
            if (!r.IsEmpty())
                DrawCurrentCellFrame(painter, newColumn, newRow, r);
        }
    });
    Empty(ranges);
}

// Calls paint for each visible cell view with a painter clipped to that view. The painter is
// released right after the call, so paint must not keep it.
void VCellView::PaintInCellViews(const std::function<void(VSplittedPane*, VCellScrolledView*, VPainter&)>& paint)
{
    for (VSplittedPane* p : Panes()) {
        VCellScrolledView* view = GetPaneView(p, VCellScrolledView::kCells);
        if (view == nullptr || !view->IsShown())
            continue;
        VPainter* painter = view->GetPainter();
        if (painter == nullptr)
            continue;
        painter->SaveClip(false);
        painter->ClipToFrame(*view, nullptr, true);
        paint(p, view, *painter);
        painter->RestoreClip();
        view->ReleasePainter();
    }
}
