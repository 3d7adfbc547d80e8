/*
 * Lays out a grid of cells in panes that can be split, keeping records just for the columns and
 * rows that differ from the defaults. Positions, sizes and hit tests are computed from those
 * sparse records plus one default size, and columns and rows share that code through VCellLines.
 * Column records own the body cells, keyed by row, along with a header and footer; row records own
 * a header. Changes to size, count or zoom end in ColumnsChanged or RowsChanged, which reset the
 * scroll extents and move the subviews. A record that is back to default is dropped.
 */
#include "framework/views/VCellView.h"

#include "framework/graphics/VPainter.h"
#include "framework/views/VScrollBar.h"

#include <algorithm>
#include <cctype>

namespace {

// Stays below the int16_t maximum of 32767, so a size clamped to it can be narrowed without
// wrapping.
constexpr int32_t kMaxSize = 32000;

// Positions are summed in 64 bits and limited to kCellEnd on both sides before they are narrowed.
int32_t ClampPosition(int64_t v) { return int32_t(std::clamp<int64_t>(v, -kCellEnd, kCellEnd)); }

} // namespace

// ---- Records

VCellLine::~VCellLine() { delete header; }

// The record owns its header. The old one is deleted without the Detaching and Discarding calls
// that VCellView::DiscardCell makes; setting the same cell again changes nothing.
void VCellLine::SetHeaderCell(VCell* cell)
{
    if (header != cell)
        delete header;
    header = cell;
}

VCellColumn::~VCellColumn()
{
    // Leaves header null, so the base destructor that runs afterwards has nothing left to delete.
    SetHeaderCell(nullptr);
    delete footer;
    if (cells != nullptr) {
        cells->Clear(false);
        delete cells;
    }
}

// This query has a side effect: an empty cell list is deleted, so that a column whose last cell
// has gone can count as default. Pointers to the list must not be kept across the call.
bool VCellColumn::IsDefault()
{
    if (cells != nullptr && cells->GetCount() == 0) {
        delete cells;
        cells = nullptr;
    }
    return footer == nullptr && cells == nullptr && VCellLine::IsDefault();
}

void VCellColumn::SetFooterCell(VCell* cell)
{
    if (footer != cell)
        delete footer;
    footer = cell;
}

void VCellColumn::ReleaseSubviews()
{
    if (header != nullptr)
        header->ReleaseSubviews();
    if (footer != nullptr)
        footer->ReleaseSubviews();
    if (cells != nullptr) {
        int32_t row = 0;
        while (VObject* o = cells->NextIndex(&row))
            static_cast<VCell*>(o)->ReleaseSubviews();
    }
}

// Each slot is emptied before its cell is discarded, so code called from Detaching or Discarding
// that looks in this record no longer finds the dying cell. In those calls row -2 stands for the
// footer and row -1 for the header.
void VCellColumn::DiscardCells(VCellView* view, int32_t column)
{
    if (cells != nullptr) {
        VIndexedList* list = cells;
        cells = nullptr;
        int32_t row = 0;
        while (VObject* o = list->NextIndex(&row)) {
            // The second argument true takes the entry out but leaves the object alive, since the
            // next line still uses it.
            list->RemoveIndex(row, true);
            view->DiscardCell(static_cast<VCell*>(o), column, row);
        }
        delete list;
    }
    if (VCell* f = footer) {
        footer = nullptr;
        view->DiscardCell(f, column, -2);
    }
    if (VCell* h = header) {
        header = nullptr;
        view->DiscardCell(h, column, -1);
    }
}

void VCellRow::ReleaseSubviews()
{
    if (header != nullptr)
        header->ReleaseSubviews();
}

// The row header counterpart of VCellColumn::DiscardCells. Here the column is -1 and the row is
// the real one.
void VCellRow::DiscardHeaderCell(VCellView* view, int32_t row)
{
    if (VCell* h = header) {
        header = nullptr;
        view->DiscardCell(h, -1, row);
    }
}

// ---- Construction

VCellView::VCellView(VFrame* parent, bool horizontalBar, bool verticalBar, bool verticalSplitBox,
    bool horizontalSplitBox, int32_t columns, int32_t rows, bool rowHeaders, bool columnHeaders, bool footers)
    : VPaneSplitter(parent)
{
    fSelection.SetUnique(false);
    SetMinimumPaneSize(16);
    SetKeepChildrenOnScroll(true);
    // The pane and its cell view must be in place before the columns, rows and strips are set up,
    // because those calls walk Panes() to set extents and to add the strips.
    auto* pane = new VSplittedPane(this);
    auto* view = new VCellScrolledView(pane, this);
    pane->SetScrolledView(view, false);
    AddFirstPane(pane, false);
    pane->SetHorizontalScrollBar(horizontalBar, true);
    pane->SetVerticalScrollBar(verticalBar, true);
    pane->SetVerticalSplitBox(verticalSplitBox, true);
    pane->SetHorizontalSplitBox(horizontalSplitBox, true);
    InsertColumns(1, columns, true);
    InsertRows(1, rows, true);
    ShowHeaders(columnHeaders, false);
    ShowRowHeaders(rowHeaders, false);
    ShowFooters(footers);
}

VCellView::~VCellView()
{
    // The qualified call runs this class's Close whatever the dynamic type, and the test avoids
    // closing a second time.
    if (!IsClosing())
        VCellView::Close();
    fSelection.RemoveAll(false);
}

void VCellView::Close()
{
    // Subviews are children of the pane views and close with them: the cells only let go.
    int32_t c = 0;
    while (VObject* o = fColumns.records.NextIndex(&c)) {
        auto* rec = static_cast<VCellColumn*>(o);
        // Must come before DiscardCells, which deletes the cells.
        rec->ReleaseSubviews();
        rec->DiscardCells(this, c);
    }
    fColumns.records.Clear(false);
    int32_t r = 0;
    while (VObject* o = fRows.records.NextIndex(&r)) {
        auto* rec = static_cast<VCellRow*>(o);
        rec->ReleaseSubviews();
        rec->DiscardHeaderCell(this, r);
    }
    fRows.records.Clear(false);
    fSelection.RemoveAll(false);
    // The base closes last, so the cells are told of their removal while the panes still exist.
    VPaneSplitter::Close();
}

void VCellView::GetMinimumPaneSizes(int16_t column, int16_t row, int32_t* firstWidth, int32_t* firstHeight,
    int32_t* secondWidth, int32_t* secondHeight)
{
    VPaneSplitter::GetMinimumPaneSizes(column, row, firstWidth, firstHeight, secondWidth, secondHeight);
    // Strips sit in the first pane column and the first pane row, so just those panes need the
    // extra room.
    if (column == 1 && fRowHeadersShown)
        *firstWidth += fRowHeaderWidth;
    if (row == 1 && fColumnHeadersShown)
        *firstHeight += fColumnHeaderHeight;
}

// ---- Records on demand

VCellLine* VCellView::MakeLineRecord(VCellLines& lines, int32_t line)
{
    // Returns the existing record or stores a new one, and null if it can't be stored. A caller
    // that ends up changing nothing should call DropLineIfDefault, or the sparse list fills with
    // records that say nothing.
    if (VCellLine* rec = LineRecord(lines, line))
        return rec;
    VCellLine* rec = lines.rows ? static_cast<VCellLine*>(new VCellRow(-1)) : new VCellColumn(-1);
    if (rec == nullptr || !lines.records.Set(rec, line)) {
        delete rec;
        return nullptr;
    }
    return rec;
}

// A line without a record means default size, visible, no limits of its own and no cells, so a
// record that says the same can go. Don't use a record pointer obtained earlier after this call.
void VCellView::DropLineIfDefault(VCellLines& lines, int32_t line)
{
    if (VCellLine* rec = LineRecord(lines, line); rec != nullptr && rec->IsDefault())
        lines.records.RemoveIndex(line, false);
}

// ---- Sizes

int16_t VCellView::LineSize(const VCellLines& lines, int32_t line, bool zoomed) const
{
    if (line == 0)
        return Zoomed(lines.defaultSize, zoomed);
    if (line < 0 || (line > lines.limit && !SizedPastLimit(lines)))
        return 0;
    const VCellLine* rec = LineRecord(lines, line);
    if (rec == nullptr)
        return Zoomed(lines.defaultSize, zoomed);
    if (!rec->visible)
        return 0;
    return Zoomed(rec->size == -1 ? lines.defaultSize : rec->size, zoomed);
}

int16_t VCellView::GetColumnWidth(int32_t column, bool zoomed) const { return LineSize(fColumns, column, zoomed); }
int16_t VCellView::GetRowHeight(int32_t row, bool zoomed) const { return LineSize(fRows, row, zoomed); }

void VCellView::SetLineSize(VCellLines& lines, int16_t size, int32_t line, int16_t mode)
{
    if (line == 0) {
        lines.defaultSize = size;
        return;
    }
    if (line < 0 || line > lines.count)
        return;
    // Read before the change, because FitAfterResize hands the difference to the later lines.
    // Without fitting the value isn't used.
    const int32_t old = lines.fit > 0 ? LineSize(lines, line, false) : 0;
    if (VCellLine* rec = LineRecord(lines, line)) {
        rec->size = size;
        // May remove rec, so it is the last use of it.
        DropLineIfDefault(lines, line);
    } else {
        // A line without a record that is given the current default stays without one, and
        // therefore follows later changes of the default. A line that already has a record stores
        // the number and keeps it.
        if (size == -1 || size == lines.defaultSize)
            return;
        VCellLine* made = MakeLineRecord(lines, line);
        if (made == nullptr)
            return;
        made->size = size;
    }
    FitAfterResize(lines, line, old, mode);
}

void VCellView::SetColumnWidth(int16_t width, int32_t column, int16_t mode)
{
    SetLineSize(fColumns, width, column, mode);
}

void VCellView::SetRowHeight(int16_t height, int32_t row, int16_t mode) { SetLineSize(fRows, height, row, mode); }

void VCellView::FitAfterResize(VCellLines& lines, int32_t line, int32_t old, int16_t mode)
{
    // The last line has none after it to absorb a change, so it is left out. Widening column 2
    // from 60 to 80 passes -20 on, and the columns after it shrink by 20 in total, as far as their
    // limits let them.
    if (lines.fit > 0 && line < lines.limit) {
        const int32_t now = LineSize(lines, line, false);
        if (now != old)
            DistributeSize(lines, line, old - now);
    }
    // DistributeSize resizes many lines through SetLineSize, and each of those calls ends here.
    // The nesting count holds back their relayouts, so the outer call does a single one.
    if (fUpdateNesting <= 0)
        LinesChanged(lines, mode);
}

// Shares a difference among the visible lines after from in proportion to their sizes
// over the total before the change; the last line takes the rest. A total of 0 never
// divides, and with no visible line nothing is given.
void VCellView::DistributeSize(VCellLines& lines, int32_t from, int32_t difference)
{
    std::vector<int32_t> shown;
    for (int32_t i = from + 1; i <= lines.limit; ++i)
        if (IsLineVisible(lines, i))
            shown.push_back(i);
    ++fUpdateNesting;
    // Fitting is switched off while the shares are set, otherwise each SetLineSize below would
    // start a distribution of its own. The old value is put back at the end.
    const int16_t fit = lines.fit;
    lines.fit = 0;
    int64_t total = 0;
    for (int32_t i : shown)
        total += LineSize(lines, i, false);
    // d is what is still to be given, and each share is taken from that remainder. For 30 over
    // sizes 50, 100 and 50 the total is 200: the first gets 30 * 50 / 200 = 7, the second 23 * 100
    // / 200 = 11, and the last takes the remaining 12, which makes 57, 111 and 62.
    int64_t d = difference;
    for (size_t k = 0; k < shown.size() && d != 0; ++k) {
        const int32_t i = shown[k];
        const int32_t w = LineSize(lines, i, false);
        int64_t wanted = k + 1 == shown.size() ? w + d : w + (total > 0 ? d * w / total : 0);
        const VCellLine* rec = LineRecord(lines, i);
        // A limit of -1 means there is none.
        const int16_t lo = rec != nullptr ? rec->minSize : -1, hi = rec != nullptr ? rec->maxSize : -1;
        if (lo != -1)
            wanted = std::max<int64_t>(wanted, lo);
        if (hi != -1)
            wanted = std::min<int64_t>(wanted, hi);
        // Keeps the result from going negative and within int16_t for the cast in the next step.
        wanted = std::clamp<int64_t>(wanted, 0, kMaxSize);
        SetLineSize(lines, int16_t(wanted), i, 1);
        // Subtracts what the line really took, read back after the limits, so that what a limited
        // line refuses goes to the lines after it. What the last line refuses is given to none.
        d -= LineSize(lines, i, false) - w;
    }
    lines.fit = fit;
    --fUpdateNesting;
}

void VCellView::PaneViewResized(VCellScrolledView* view, int32_t oldWidth, int32_t oldHeight, int32_t newWidth,
    int32_t newHeight)
{
    // Strips change size together with their pane, so just the cell view is counted; otherwise one
    // resize would be distributed more than once.
    if (view == nullptr || view->GetViewKind() != VCellScrolledView::kCells)
        return;
    auto resized = [this](VCellLines& lines, int32_t difference) {
        if (difference == 0)
            return;
        if (lines.fit > 0 && lines.count > 0) {
            DistributeSize(lines, 0, difference);
            LinesChanged(lines, 1);
        } else if (lines.scrollBy) {
            // With scrolling by whole lines the extent depends on the pane size, see
            // GetLinesExtent, so it must be worked out again even though no line changed.
            LinesChanged(lines, 1);
        }
    };
    resized(fColumns, newWidth - oldWidth);
    resized(fRows, newHeight - oldHeight);
}

void VCellView::GetLineLimits(const VCellLines& lines, int16_t* minimum, int16_t* maximum, int32_t line,
    bool zoomed) const
{
    const VCellLine* rec = line == 0 ? nullptr : LineRecord(lines, line);
    int32_t lo = rec != nullptr ? rec->minSize : lines.defaultMin;
    int32_t hi = rec != nullptr ? rec->maxSize : lines.defaultMax;
    if (zoomed) {
        // The -1 for no limit must not be scaled. An upper limit is capped after scaling: 20000 at
        // zoom 2 gives 40000 and is returned as 32000.
        if (lo != -1)
            lo = int32_t(lo * GetZoom());
        if (hi != -1)
            hi = std::min<int32_t>(int32_t(std::min<double>(hi * GetZoom(), kMaxSize)), kMaxSize);
    }
    *minimum = int16_t(lo);
    *maximum = int16_t(hi);
}

void VCellView::GetColumnWidthLimits(int16_t* minimum, int16_t* maximum, int32_t column, bool zoomed) const
{
    GetLineLimits(fColumns, minimum, maximum, column, zoomed);
}

void VCellView::GetRowHeightLimits(int16_t* minimum, int16_t* maximum, int32_t row, bool zoomed) const
{
    GetLineLimits(fRows, minimum, maximum, row, zoomed);
}

void VCellView::SetLineLimits(VCellLines& lines, int16_t minimum, int16_t maximum, int32_t line)
{
    if (line == 0) {
        lines.defaultMin = minimum;
        lines.defaultMax = maximum;
        return;
    }
    if (line < 0 || line > lines.count)
        return;
    VCellLine* rec = LineRecord(lines, line);
    if (rec == nullptr) {
        // A single limit is kept too.
        if (minimum == -1 && maximum == -1)
            return;
        rec = MakeLineRecord(lines, line);
        if (rec == nullptr)
            return;
    }
    rec->minSize = minimum;
    rec->maxSize = maximum;
    // Setting both limits back to -1 may leave a record with nothing to say.
    DropLineIfDefault(lines, line);
}

void VCellView::SetColumnWidthLimits(int16_t minimum, int16_t maximum, int32_t column)
{
    SetLineLimits(fColumns, minimum, maximum, column);
}

void VCellView::SetRowHeightLimits(int16_t minimum, int16_t maximum, int32_t row)
{
    SetLineLimits(fRows, minimum, maximum, row);
}

// A hidden line has size 0, so with fitting on, hiding a column of 60 gives those 60 to the
// visible columns after it and showing it takes them back, within their limits.
void VCellView::SetLineVisible(VCellLines& lines, int32_t line, bool visible, int16_t mode)
{
    if (line < 1 || line > lines.count)
        return;
    const int32_t old = lines.fit > 0 ? LineSize(lines, line, false) : 0;
    if (VCellLine* rec = LineRecord(lines, line)) {
        rec->SetVisible(visible);
        DropLineIfDefault(lines, line);
    } else {
        // No record already means visible, so showing such a line needs no work.
        if (visible)
            return;
        VCellLine* made = MakeLineRecord(lines, line);
        if (made == nullptr)
            return;
        made->visible = 0;
    }
    FitAfterResize(lines, line, old, mode);
}

void VCellView::SetColumnVisible(int32_t column, bool visible, int16_t mode)
{
    SetLineVisible(fColumns, column, visible, mode);
}

void VCellView::SetRowVisible(int32_t row, bool visible, int16_t mode) { SetLineVisible(fRows, row, visible, mode); }

bool VCellView::IsLineVisible(const VCellLines& lines, int32_t line) const
{
    if (line < 1 || line > lines.limit)
        return false;
    const VCellLine* rec = LineRecord(lines, line);
    return rec == nullptr || rec->visible != 0;
}

bool VCellView::IsColumnVisible(int32_t column) const { return IsLineVisible(fColumns, column); }
bool VCellView::IsRowVisible(int32_t row) const { return IsLineVisible(fRows, row); }

int16_t VCellView::GetLinesVisibility(const VCellLines& lines, int32_t first, int32_t last) const
{
    // Gives 1 if the whole range is visible, 0 if it is hidden and 2 if it is mixed. Lines outside
    // 1 to limit count as hidden, and a range whose last is not above first reports on first
    // alone.
    const bool v = IsLineVisible(lines, first);
    for (int32_t i = first + 1; i <= last; ++i)
        if (IsLineVisible(lines, i) != v)
            return 2;
    return v ? 1 : 0;
}

int16_t VCellView::GetColumnsVisibility(int32_t first, int32_t last) const
{
    return GetLinesVisibility(fColumns, first, last);
}

int16_t VCellView::GetRowsVisibility(int32_t first, int32_t last) const
{
    return GetLinesVisibility(fRows, first, last);
}

void VCellView::SetZoomFactor(double zoom)
{
    // Written as a negated test so that NaN is refused too, along with zero and negative values.
    if (!(zoom > 0.0))
        return;
    SetZoom(std::clamp(zoom, kMinZoomFactor, kMaxZoomFactor));
    ColumnsChanged(1);
    RowsChanged(1);
}

// ---- Positions

int32_t VCellView::GetLineStart(const VCellLines& lines, int32_t line, bool zoomed) const
{
    return ClampPosition(LineStart(lines, line, zoomed));
}

int32_t VCellView::GetLineEnd(const VCellLines& lines, int32_t line, bool zoomed) const
{
    // The size is added in 64 bits before the clamp, so an end near the limit can't overflow.
    return ClampPosition(LineStart(lines, line, zoomed) + LineSize(lines, line, zoomed));
}

// Adds up the lines before this one without visiting those that have no record. Sizes from records
// go into sum, and the other lines are multiplied by the default size.
int64_t VCellView::LineStart(const VCellLines& lines, int32_t line, bool zoomed) const
{
    // One line past the limit is allowed, since its start is the end of the last line.
    if (line < 1 || (line > int64_t(lines.limit) + 1 && !SizedPastLimit(lines)))
        return 0;
    const int64_t d = Zoomed(lines.defaultSize, zoomed);
    int64_t sum = 0;
    int64_t counted = 0;
    int32_t i = 0;
    while (VObject* o = lines.records.NextIndex(&i)) {
        if (i >= line)
            break;
        const auto* rec = static_cast<VCellLine*>(o);
        // counted holds the lines that must not be given the default size. A hidden line is
        // counted and adds nothing; a visible record with size -1 isn't counted and so falls under
        // the default.
        if (!rec->visible) {
            ++counted;
        } else if (rec->size != -1) {
            ++counted;
            // Truncates after each addition. LineAt rounds in the same way, and the two must stay
            // alike or hit tests would disagree with the drawn positions.
            sum = zoomed ? int64_t(ZoomedSize(rec->size) + double(sum)) : sum + rec->size;
        }
    }
    // With a default of 60, column 2 at 100 and column 3 hidden, the start of column 5 is 100 + (5
    // - 1 - 2) * 60 = 220.
    return sum + (line - 1 - counted) * d;
}

int32_t VCellView::GetColumnLeft(int32_t column, bool zoomed) const { return GetLineStart(fColumns, column, zoomed); }
int32_t VCellView::GetRowTop(int32_t row, bool zoomed) const { return GetLineStart(fRows, row, zoomed); }

// The line whose span [start, start + size) holds the position; records in ascending
// order, default runs by multiplication.
int32_t VCellView::LineAt(const VCellLines& lines, int32_t position, bool zoomed) const
{
    // e is the end of the lines passed so far and f the last of them. Default 60, column 2 at 100
    // and column 3 hidden: for x = 170 the gap before column 2 ends at 60, column 2 ends at 160,
    // column 3 adds nothing, and the rest gives 3 + 10 / 60 + 1 = 4.
    const int64_t x = position;
    const int64_t d = Zoomed(lines.defaultSize, zoomed);
    const int32_t limit = lines.limit;
    if (x < 0 || limit < 1)
        return 0;
    int64_t e = 0;
    int64_t f = 0;
    int32_t g = 0;
    int64_t answer = -1;
    while (VObject* o = lines.records.NextIndex(&g)) {
        if (g > limit)
            break;
        // Lines between two records have the default size, so the whole run is skipped or searched
        // with one division. A default of 0 makes the run empty and must not reach the division.
        if (g > f + 1) {
            const int64_t gapEnd = e + d * (g - f - 1);
            if (d != 0 && x < gapEnd) {
                answer = f + (x - e) / d + 1;
                break;
            }
            e = gapEnd;
        }
        // A hidden line leaves e where it is. Its span is empty, so the test below can't pick it.
        if (const auto* rec = static_cast<VCellLine*>(o); rec->visible) {
            if (rec->size == -1)
                e += d;
            else
                e = zoomed ? int64_t(ZoomedSize(rec->size) + double(e)) : e + rec->size;
        }
        f = g;
        if (x < e) {
            answer = g;
            break;
        }
    }
    // The position lies behind the last record used, where the remaining lines have the default
    // size. If that is 0 they cover no position.
    if (answer < 0) {
        if (d == 0)
            return 0;
        answer = f + (x - e) / d + 1;
    }
    // 0 is the answer for no line, here because the position lies past the last one.
    return answer > limit ? 0 : int32_t(answer);
}

int32_t VCellView::ColumnAtX(int32_t x, bool zoomed) const { return LineAt(fColumns, x, zoomed); }
int32_t VCellView::RowAtY(int32_t y, bool zoomed) const { return LineAt(fRows, y, zoomed); }

// Like CellAt, but a position outside the grid is moved to the nearest edge: the first line before
// the start, the last line past the end. With no lines at all a position past the start still
// gives 0.
void VCellView::CellAtClamped(int32_t x, int32_t y, int32_t* column, int32_t* row, bool zoomed) const
{
    CellAt(x, y, column, row, zoomed);
    if (*column == 0)
        *column = x <= 0 ? 1 : fColumns.limit;
    if (*row == 0)
        *row = y > 0 ? fRows.limit : 1;
}

void VCellView::GetCellRect(int32_t column, int32_t row, VRect& rect, bool zoomed) const
{
    rect = VRect(GetColumnLeft(column, zoomed), GetRowTop(row, zoomed), GetColumnWidth(column, zoomed),
        GetRowHeight(row, zoomed));
}

void VCellView::GetColumnRect(int32_t column, VRect& rect) const
{
    // Runs from the top to the bottom of the last row, without zoom.
    rect = VRect(GetColumnLeft(column, false), 0, GetColumnWidth(column, false), GetRowBottom(fRows.limit, false));
}

void VCellView::GetRowRect(int32_t row, VRect& rect) const
{
    rect = VRect(0, GetRowTop(row, false), GetColumnRight(fColumns.limit, false), GetRowHeight(row, false));
}

void VCellView::GetVisibleRange(const VScrolledView* paneView, VCellRange& range) const
{
    range.Set(0, 0, 0, 0);
    if (paneView == nullptr)
        return;
    // Scroll positions are in zoomed units, so the hit tests must be zoomed as well.
    const int32_t sx = paneView->GetScrollX(), sy = paneView->GetScrollY();
    range.left = ColumnAtX(sx, true);
    // The position tested is the one just past the pane's edge. With columns of 60, no scroll and
    // a width of 120 it falls on column 3, so a column that starts exactly at the edge is part of
    // the range.
    range.right = ColumnAtX(sx + paneView->GetWidth(), true);
    // 0 means that the pane reaches past the last column.
    if (range.right == 0)
        range.right = fColumns.limit;
    range.top = RowAtY(sy, true);
    range.bottom = RowAtY(sy + paneView->GetHeight(), true);
    if (range.bottom == 0)
        range.bottom = fRows.limit;
}

int32_t VCellView::GetFirstVisibleColumn(int16_t paneColumn) const
{
    VCellRange r;
    if (VSplittedPane* p = PaneAt(paneColumn, 1))
        GetVisibleRange(p->GetScrolledView(), r);
    return r.left;
}

int32_t VCellView::GetLastVisibleColumn(int16_t paneColumn) const
{
    VCellRange r;
    if (VSplittedPane* p = PaneAt(paneColumn, 1))
        GetVisibleRange(p->GetScrolledView(), r);
    return r.right;
}

int32_t VCellView::GetFirstVisibleRow(int16_t paneRow) const
{
    VCellRange r;
    if (VSplittedPane* p = PaneAt(1, paneRow))
        GetVisibleRange(p->GetScrolledView(), r);
    return r.top;
}

int32_t VCellView::GetLastVisibleRow(int16_t paneRow) const
{
    VCellRange r;
    if (VSplittedPane* p = PaneAt(1, paneRow))
        GetVisibleRange(p->GetScrolledView(), r);
    return r.bottom;
}

// ---- Insertion and removal

void VCellView::InsertColumns(int32_t at, int32_t count, bool adjust)
{
    // May change at and count: the rest of the method works with the values that fit.
    if (!FitInsertion(fColumns, at, count))
        return;
    // Moves the records from at onwards up by count. Appending has nothing to move.
    if (at <= fColumns.count && fColumns.records.GetCount() > 0)
        fColumns.records.InsertGap(at, count);
    if (adjust)
        AdjustForInserted(false, fCurColumn, at, count);
    // When notices are wanted the count grows one by one, so each notice sees a count that
    // includes the column just added. The limit and the layout follow after the loop.
    if (WantsColumnHeaderNotices() || WantsFooterNotices()) {
        for (int32_t k = 0; k < count; ++k) {
            ++fColumns.count;
            for (VSplittedPane* p : Panes()) {
                if (VCellScrolledView* v = GetPaneView(p, VCellScrolledView::kColumnHeaders))
                    ColumnHeaderViewAdded(v);
                if (VCellScrolledView* v = GetPaneView(p, VCellScrolledView::kFooters))
                    FooterViewAdded(v);
            }
        }
    } else {
        fColumns.count += count;
    }
    LineCountChanged(fColumns);
}

void VCellView::InsertRows(int32_t at, int32_t count, bool adjust)
{
    if (!FitInsertion(fRows, at, count))
        return;
    if (at <= fRows.count) {
        if (fRows.records.GetCount() > 0)
            fRows.records.InsertGap(at, count);
        // Body cells are kept per column and keyed by row, so each column's list must shift
        // together with the row records, or cells and row headers would come apart.
        int32_t c = 0;
        while (VObject* o = fColumns.records.NextIndex(&c))
            if (VIndexedList* cells = static_cast<VCellColumn*>(o)->cells)
                cells->InsertGap(at, count);
    }
    if (adjust)
        AdjustForInserted(true, fCurRow, at, count);
    if (WantsRowHeaderNotices()) {
        for (int32_t k = 0; k < count; ++k) {
            ++fRows.count;
            for (VSplittedPane* p : Panes())
                if (VCellScrolledView* v = GetPaneView(p, VCellScrolledView::kRowHeaders))
                    RowHeaderViewAdded(v);
        }
    } else {
        fRows.count += count;
    }
    LineCountChanged(fRows);
}

void VCellView::RemoveColumns(int32_t at, int32_t count, bool deleteSubviews, bool adjust)
{
    if (at > fColumns.count || at < 1 || count < 1)
        return;
    // Done while the cells still exist, because it may call SetCurrentCell. The count is not
    // trimmed yet at this point.
    if (adjust)
        AdjustCurrentForRemoved(fCurColumn, at, count);
    // Trimmed to the columns that exist, which also keeps at + count below from overflowing.
    count = std::min(count, fColumns.count - at + 1);
    // NextIndex gives the next entry after the index passed in, so starting at at - 1 makes at the
    // first one looked at.
    int32_t c = at - 1;
    while (VObject* o = fColumns.records.NextIndex(&c)) {
        if (c >= at + count)
            break;
        auto* rec = static_cast<VCellColumn*>(o);
        // Without deleting, the subviews stay children of their pane views.
        if (!deleteSubviews)
            rec->ReleaseSubviews();
        rec->DiscardCells(this, c);
    }
    fColumns.records.RemoveRange(at, count, false);
    fColumns.count -= count;
    if (adjust)
        AdjustSelectionForRemoved(false, at, count);
    LineCountChanged(fColumns);
}

void VCellView::RemoveRows(int32_t at, int32_t count, bool deleteSubviews, bool adjust)
{
    if (at > fRows.count || at < 1 || count < 1)
        return;
    if (adjust)
        AdjustCurrentForRemoved(fCurRow, at, count);
    count = std::min(count, fRows.count - at + 1);
    int32_t c = 0;
    // Dropping a column takes its record out of the list that is being walked, so the candidates
    // are collected and dropped after the loop.
    std::vector<int32_t> emptied;
    while (VObject* o = fColumns.records.NextIndex(&c)) {
        VIndexedList* cells = static_cast<VCellColumn*>(o)->cells;
        if (cells == nullptr)
            continue;
        int32_t r = at - 1;
        while (VObject* cell = cells->NextIndex(&r)) {
            if (r >= at + count)
                break;
            // Taken out of the list before DiscardCell deletes it, so the list doesn't hold a dead
            // pointer.
            cells->RemoveIndex(r, true);
            DiscardCell(static_cast<VCell*>(cell), c, r);
        }
        // Closes the gap: cells below the removed rows move up by count, in step with the row
        // records further down.
        cells->RemoveRange(at, count, false);
        emptied.push_back(c);
    }
    for (int32_t col : emptied)
        DropColumnIfDefault(col);
    int32_t r = at - 1;
    while (VObject* o = fRows.records.NextIndex(&r)) {
        if (r >= at + count)
            break;
        auto* rec = static_cast<VCellRow*>(o);
        if (!deleteSubviews)
            rec->ReleaseSubviews();
        rec->DiscardHeaderCell(this, r);
    }
    fRows.records.RemoveRange(at, count, false);
    fRows.count -= count;
    if (adjust)
        AdjustSelectionForRemoved(true, at, count);
    LineCountChanged(fRows);
}

// Trims an insertion in place. The total stays below kCellEnd, and a place beyond the end becomes
// an append: with 5 lines, at 9 turns into 6. Returns false when nothing is left to insert.
bool VCellView::FitInsertion(const VCellLines& lines, int32_t& at, int32_t& count) const
{
    if (count < 1 || at < 1)
        return false;
    count = std::min(count, kCellEnd - 1 - lines.count);
    if (count < 1)
        return false;
    at = std::min(at, lines.count + 1);
    return true;
}

void VCellView::AdjustForInserted(bool rows, int32_t& current, int32_t at, int32_t count)
{
    for (int32_t i = 1; i <= fSelection.GetCount(); ++i) {
        VCellRange* r = VCellRange::At(fSelection, i);
        if (rows)
            r->AdjustForInsertedRows(at, count);
        else
            r->AdjustForInsertedColumns(at, count);
    }
    if (current >= at)
        current += count;
}

void VCellView::LineCountChanged(VCellLines& lines)
{
    // While the limits are held, limit keeps its own value and may differ from count.
    if (!fLimitsHeld)
        lines.limit = lines.count;
    LinesChanged(lines, 1);
}

void VCellView::AdjustCurrentForRemoved(int32_t& current, int32_t at, int32_t count)
{
    if (current < at)
        return;
    if (int64_t(current) >= int64_t(at) + count)
        current -= count;
    else
        SetCurrentCell(0, 0, false, 2);
}

void VCellView::AdjustSelectionForRemoved(bool rows, int32_t at, int32_t count)
{
    // The selection is emptied and rebuilt, because removing lines can bring ranges together. Each
    // old range is adjusted and then merged into the new list, not changed in place.
    VCellRangeList old;
    while (fSelection.GetCount() > 0) {
        old.AddLast(fSelection.GetFirst());
        fSelection.RemoveAt(1, true);
    }
    for (int32_t i = 1; i <= old.GetCount(); ++i) {
        VCellRange* r = VCellRange::At(old, i);
        if (rows)
            r->AdjustForRemovedRows(at, count);
        else
            r->AdjustForRemovedColumns(at, count);
        r->MergeIntoList(fSelection);
    }
    old.RemoveAll(false);
}

void VCellView::SetLineCount(VCellLines& lines, int32_t count, bool deleteSubviews)
{
    if (count < 0 || count == lines.count)
        return;
    // Lines are taken from the end or added there, so the lines that stay keep their numbers. A
    // negative or unchanged count does nothing.
    if (count < lines.count) {
        if (lines.rows)
            RemoveRows(count + 1, lines.count - count, deleteSubviews, true);
        else
            RemoveColumns(count + 1, lines.count - count, deleteSubviews, true);
    } else if (lines.rows) {
        InsertRows(lines.count + 1, count - lines.count, true);
    } else {
        InsertColumns(lines.count + 1, count - lines.count, true);
    }
}

void VCellView::SetColumnCount(int32_t count, bool deleteSubviews) { SetLineCount(fColumns, count, deleteSubviews); }
void VCellView::SetRowCount(int32_t count, bool deleteSubviews) { SetLineCount(fRows, count, deleteSubviews); }

int32_t VCellView::GetLinesExtent(const VCellLines& lines) const
{
    int64_t e = lines.limit < 1 ? 0 : GetLineEnd(lines, lines.limit, true);
    if (lines.scrollBy && !Panes().empty())
        if (VScrolledView* first = Panes().front()->GetScrolledView()) {
            const int32_t v = lines.rows ? first->GetHeight() : first->GetWidth();
            const int32_t line = LineAt(lines, int32_t(e - v), true);
            if (line > 0 && GetLineStart(lines, line, true) != e - v)
                e += v - (e - GetLineEnd(lines, line, true));
        }
    return int32_t(std::min<int64_t>(e, kCellEnd));
}

void VCellView::ColumnsChanged(int16_t mode)
{
    // The strips get the same width as the cell view, so that headers and footers can scroll along
    // with the columns.
    const int32_t width = GetLinesExtent(fColumns);
    for (VSplittedPane* p : Panes()) {
        if (VScrolledView* v = p->GetScrolledView())
            v->SetExtentWidth(width, true, mode);
        for (auto kind : { VCellScrolledView::kColumnHeaders, VCellScrolledView::kFooters })
            if (VCellScrolledView* s = GetPaneView(p, kind))
                s->SetExtentWidth(width, false, mode);
    }
    // Goes through all column records, because a change in one column moves every column after it.
    // Subviews are placed in zoomed units, header and footer ones at the top of their own strip.
    int32_t c = 0;
    while (VObject* o = fColumns.records.NextIndex(&c)) {
        auto* rec = static_cast<VCellColumn*>(o);
        const int32_t x = GetColumnLeft(c, true), cw = GetColumnWidth(c, true);
        auto place = [&](VCell* cell, int32_t y, int32_t h) {
            if (cell == nullptr)
                return;
            for (int32_t i = 1; i <= cell->CountSubviews(); ++i)
                cell->GetSubview(i)->SetPositionAndSize(x, y, cw, h, mode);
        };
        if (rec->cells != nullptr) {
            int32_t r = 0;
            while (VObject* cell = rec->cells->NextIndex(&r))
                place(static_cast<VCell*>(cell), GetRowTop(r, true), GetRowHeight(r, true));
        }
        place(rec->header, 0, GetColumnHeaderHeight(true));
        place(rec->footer, 0, GetFooterHeight(true));
    }
    Invalidate(mode);
}

void VCellView::RowsChanged(int16_t mode)
{
    const int32_t height = GetLinesExtent(fRows);
    for (VSplittedPane* p : Panes()) {
        if (VScrolledView* v = p->GetScrolledView())
            v->SetExtentHeight(height, true, 1);
        if (VCellScrolledView* s = GetPaneView(p, VCellScrolledView::kRowHeaders))
            s->SetExtentHeight(height, false, 1);
    }
    // Columns without cells have nothing to move. Row header subviews live in their own strip and
    // are placed separately below, at x 0.
    int32_t c = 0;
    while (VObject* o = fColumns.records.NextIndex(&c)) {
        auto* rec = static_cast<VCellColumn*>(o);
        if (rec->cells == nullptr)
            continue;
        const int32_t x = GetColumnLeft(c, true), cw = GetColumnWidth(c, true);
        int32_t r = 0;
        while (VObject* cell = rec->cells->NextIndex(&r)) {
            auto* vc = static_cast<VCell*>(cell);
            for (int32_t i = 1; i <= vc->CountSubviews(); ++i)
                vc->GetSubview(i)->SetPositionAndSize(x, GetRowTop(r, true), cw, GetRowHeight(r, true), mode);
        }
    }
    int32_t r = 0;
    while (VObject* o = fRows.records.NextIndex(&r))
        if (VCell* cell = static_cast<VCellRow*>(o)->header)
            for (int32_t i = 1; i <= cell->CountSubviews(); ++i)
                cell->GetSubview(i)->SetPositionAndSize(0, GetRowTop(r, true), GetRowHeaderWidth(true),
                    GetRowHeight(r, true), mode);
    Invalidate(mode);
}

// Turns a scroll distance into whole lines, at least as far as asked if there are enough lines.
// With rows of 50 at position 100, a delta of 70 gives 100 and -70 gives -100. The result is a sum
// of line sizes, so the view lands on the start of a line if it began on one.
int32_t VCellView::RoundScrollToLines(const VCellLines& lines, int32_t scroll, int32_t delta) const
{
    int64_t sum = 0;
    int32_t line = LineAt(lines, scroll, true);
    if (delta < 0) {
        // Going back starts with the line before the one at the scroll position, or with the last
        // line when the position is past the end.
        line = line == 0 ? lines.limit : line - 1;
        for (; line >= 1 && sum < -int64_t(delta); --line)
            sum += LineSize(lines, line, true);
        return int32_t(-sum);
    }
    // With the position past the last line, line is 0 and the loop doesn't run, so nothing is
    // scrolled.
    for (; line >= 1 && line <= lines.limit && sum < delta; ++line)
        sum += LineSize(lines, line, true);
    return int32_t(std::min<int64_t>(sum, kCellEnd));
}

int32_t VCellView::RoundScrollToColumns(VCellScrolledView* view, int32_t dx)
{
    if (!fColumns.scrollBy || view == nullptr || dx == 0)
        return dx;
    return RoundScrollToLines(fColumns, view->GetScrollX(), dx);
}

int32_t VCellView::RoundScrollToRows(VCellScrolledView* view, int32_t dy)
{
    if (!fRows.scrollBy || view == nullptr || dy == 0)
        return dy;
    return RoundScrollToLines(fRows, view->GetScrollY(), dy);
}

// ---- Strips

VCellScrolledView* VCellView::GetPaneView(const VSplittedPane* pane, VCellScrolledView::Kind kind) const
{
    // Gives null for a missing pane, for a missing strip and for a view of another class, so
    // callers must test the result.
    if (pane == nullptr)
        return nullptr;
    switch (kind) {
    case VCellScrolledView::kCells:
        return dynamic_cast<VCellScrolledView*>(const_cast<VSplittedPane*>(pane)->VViewScroller::GetScrolledView());
    case VCellScrolledView::kColumnHeaders:
        return dynamic_cast<VCellScrolledView*>(pane->GetAccessory(VViewSplitter::kTopStrip));
    case VCellScrolledView::kRowHeaders:
        return dynamic_cast<VCellScrolledView*>(pane->GetAccessory(VViewSplitter::kLeftStrip));
    case VCellScrolledView::kFooters:
        return dynamic_cast<VCellScrolledView*>(pane->GetAccessory(VViewSplitter::kBottomStrip));
    default: return nullptr;
    }
}

VCellScrolledView* VCellView::GetCurrentPaneView() const
{
    VSplittedPane* p = CurrentPane();
    if (p == nullptr)
        p = PaneAt(1, 1);
    return GetPaneView(p, VCellScrolledView::kCells);
}

void VCellView::ShowStrip(VViewSplitter::Accessory which, bool show, int32_t size)
{
    for (VSplittedPane* p : Panes()) {
        // Column headers belong to the top panes, row headers to the left ones and footers to the
        // bottom ones. Other panes are skipped.
        const bool wanted = (which == VViewSplitter::kTopStrip && p->GetRow() == 1)
            || (which == VViewSplitter::kLeftStrip && p->GetColumn() == 1)
            || (which == VViewSplitter::kBottomStrip && p->GetRow() == CountRows());
        if (!wanted)
            continue;
        // A strip is made the first time it is shown. Hiding keeps it, and hiding one that was
        // never made does nothing.
        if (show && p->GetAccessory(which) == nullptr) {
            auto* strip = new VCellScrolledView(nullptr, this);
            if (which == VViewSplitter::kLeftStrip)
                strip->SetSize(size, p->GetHeight(), 0);
            else
                strip->SetSize(p->GetWidth(), size, 0);
            // The strip joins its pane before the notice goes out, so a handler can already find
            // it through GetPaneView.
            p->SetAccessory(which, strip, true);
            if (which == VViewSplitter::kTopStrip)
                ColumnHeaderViewAdded(strip);
            else if (which == VViewSplitter::kLeftStrip)
                RowHeaderViewAdded(strip);
            else
                FooterViewAdded(strip);
        }
        if (p->GetAccessory(which) != nullptr)
            p->ShowAccessory(which, show, true);
    }
    // A new strip has no extent yet, and this relayout gives it one.
    if (which == VViewSplitter::kLeftStrip)
        RowsChanged(0);
    else
        ColumnsChanged(0);
}

void VCellView::ShowHeaders(bool show, bool force)
{
    // With force the work is done even if the flag already matches, which gives a strip to panes
    // that still lack one. The flag changes after ShowStrip, so the relayout inside it still sees
    // the old value.
    if (show == fColumnHeadersShown && !force)
        return;
    ShowStrip(VViewSplitter::kTopStrip, show, GetColumnHeaderHeight(true));
    fColumnHeadersShown = show;
}

void VCellView::ShowRowHeaders(bool show, bool force)
{
    if (show == fRowHeadersShown && !force)
        return;
    ShowStrip(VViewSplitter::kLeftStrip, show, GetRowHeaderWidth(true));
    fRowHeadersShown = show;
}

void VCellView::ShowFooters(bool show)
{
    if (show == fFootersShown)
        return;
    ShowStrip(VViewSplitter::kBottomStrip, show, fFooterHeight);
    fFootersShown = show;
}

void VCellView::SetColumnHeaderHeight(int16_t h)
{
    fColumnHeaderHeight = h;
    for (VSplittedPane* p : Panes())
        if (VCellScrolledView* s = GetPaneView(p, VCellScrolledView::kColumnHeaders)) {
            // The height is stored without zoom and scaled when applied. The pane must then be
            // laid out again to make room for the strip.
            s->SetSize(s->GetWidth(), GetColumnHeaderHeight(true), 1);
            p->Layout(1);
        }
}

void VCellView::SetRowHeaderWidth(int16_t w)
{
    fRowHeaderWidth = w;
    for (VSplittedPane* p : Panes())
        if (VCellScrolledView* s = GetPaneView(p, VCellScrolledView::kRowHeaders)) {
            s->SetSize(GetRowHeaderWidth(true), s->GetHeight(), 1);
            p->Layout(1);
        }
}

void VCellView::SetFooterHeight(int16_t h)
{
    fFooterHeight = h;
    for (VSplittedPane* p : Panes())
        if (VCellScrolledView* s = GetPaneView(p, VCellScrolledView::kFooters)) {
            s->SetSize(s->GetWidth(), h, 1);
            p->Layout(1);
        }
}

bool VCellView::ColumnHeadersVisible() const
{
    // Asks the strip itself and not the flag, so without a strip the answer is false.
    VCellScrolledView* s = GetPaneView(PaneAt(1, 1), VCellScrolledView::kColumnHeaders);
    return s != nullptr && s->IsShown();
}

bool VCellView::RowHeadersVisible() const
{
    VCellScrolledView* s = GetPaneView(PaneAt(1, 1), VCellScrolledView::kRowHeaders);
    return s != nullptr && s->IsShown();
}

bool VCellView::FootersVisible() const
{
    // Footers hang under the bottom panes, so the last pane row is asked.
    VCellScrolledView* s = GetPaneView(PaneAt(1, CountRows()), VCellScrolledView::kFooters);
    return s != nullptr && s->IsShown();
}

// ---- Cells

VCell* VCellView::GetCell(int32_t column, int32_t row) const
{
    // A pure lookup that creates nothing: a missing column record or cell list gives null.
    const VCellColumn* rec = column >= 1 ? ColumnRecord(column) : nullptr;
    return rec != nullptr && rec->cells != nullptr ? static_cast<VCell*>(rec->cells->Get(row)) : nullptr;
}

VCell* VCellView::GetHeaderCell(const VCellLines& lines, int32_t line)
{
    const VCellLine* rec = line >= 1 ? LineRecord(lines, line) : nullptr;
    return rec != nullptr ? rec->header : nullptr;
}

VCell* VCellView::GetColumnHeaderCell(int32_t column) const { return GetHeaderCell(fColumns, column); }

VCell* VCellView::GetFooterCell(int32_t column) const
{
    const VCellColumn* rec = column >= 1 ? ColumnRecord(column) : nullptr;
    return rec != nullptr ? rec->footer : nullptr;
}

VCell* VCellView::GetRowHeaderCell(int32_t row) const { return GetHeaderCell(fRows, row); }

VCell* VCellView::GetOrCreateCell(int32_t column, int32_t row)
{
    if (VCell* cell = GetCell(column, row))
        return cell;
    if (column < 1 || row < 1)
        return nullptr;
    VCell* cell = NewCell();
    if (cell == nullptr)
        return nullptr;
    SetCell(column, row, cell, true);
    // SetCell doesn't report failure, so the cell is looked up again. If it wasn't stored it still
    // belongs to this method and is deleted.
    if (GetCell(column, row) != cell) {
        delete cell;
        return nullptr;
    }
    return cell;
}

VCell* VCellView::GetOrCreateHeaderCell(VCellLines& lines, int32_t line)
{
    if (VCell* cell = GetHeaderCell(lines, line))
        return cell;
    VCellLine* rec = line >= 1 ? MakeLineRecord(lines, line) : nullptr;
    if (rec == nullptr)
        return nullptr;
    rec->header = lines.rows ? NewRowHeaderCell() : NewColumnHeaderCell();
    if (rec->header != nullptr) {
        // The missing coordinate is passed as -1: the column for a row header, the row for a
        // column header.
        if (lines.rows)
            rec->header->Attached(this, -1, line);
        else
            rec->header->Attached(this, line, -1);
    }
    return rec->header;
}

VCell* VCellView::GetOrCreateColumnHeaderCell(int32_t column) { return GetOrCreateHeaderCell(fColumns, column); }

VCell* VCellView::GetOrCreateFooterCell(int32_t column)
{
    if (VCell* cell = GetFooterCell(column))
        return cell;
    VCellColumn* rec = column >= 1 ? MakeColumnRecord(column) : nullptr;
    if (rec == nullptr)
        return nullptr;
    rec->footer = NewFooterCell();
    if (rec->footer != nullptr)
        rec->footer->Attached(this, column, -2);
    return rec->footer;
}

VCell* VCellView::GetOrCreateRowHeaderCell(int32_t row) { return GetOrCreateHeaderCell(fRows, row); }

// Puts a cell in place, or clears the place if cell is null. The old cell is returned only if
// discardOld is false, and then the caller owns it. Null is returned in all other cases, failure
// included, so it says nothing about success.
VCell* VCellView::SetCell(int32_t column, int32_t row, VCell* cell, bool discardOld)
{
    if (column < 1 || row < 1)
        return nullptr;
    VCell* previous = GetCell(column, row);
    // Also covers clearing a place that is already empty, so no record is made for that.
    if (previous == cell)
        return nullptr;
    VCellColumn* rec = MakeColumnRecord(column);
    if (rec == nullptr)
        return nullptr;
    if (rec->cells == nullptr)
        rec->cells = new VIndexedList(fRows.records.GetCapacity());
    if (rec->cells == nullptr || !rec->cells->Set(cell, row)) {
        // The record may have been made just above, so it is dropped again if it holds nothing
        // else. The caller still owns the cell.
        DropColumnIfDefault(column);
        return nullptr;
    }
    VCell* kept = nullptr;
    // The old cell is told after the new one has taken its place in the list, and before the new
    // one gets Attached.
    if (previous != nullptr) {
        if (discardOld) {
            DiscardCell(previous, column, row);
        } else {
            previous->Detaching(this, column, row);
            kept = previous;
        }
    }
    if (cell != nullptr)
        cell->Attached(this, column, row);
    else
        DropColumnIfDefault(column);
    return kept;
}

// Takes ownership of the cell. It must already be out of its record, because it is deleted here
// after both notices.
void VCellView::DiscardCell(VCell* cell, int32_t column, int32_t row)
{
    if (cell == nullptr)
        return;
    cell->Detaching(this, column, row);
    cell->Discarding(this, column, row);
    delete cell;
}

namespace {

bool CellHolds(VCell* cell, const VFrame* subview)
{
    if (cell == nullptr)
        return false;
    for (int32_t i = 1; i <= cell->CountSubviews(); ++i)
        if (cell->GetSubview(i) == subview)
            return true;
    return false;
}

} // namespace

void VCellView::FindCellOfSubview(const VFrame* subview, int32_t* column, int32_t* row) const
{
    *column = *row = 0;
    // Searches the body cells, not headers or footers. Both results stay 0 if the subview isn't
    // found.
    int32_t c = 0;
    while (VObject* o = fColumns.records.NextIndex(&c)) {
        VIndexedList* cells = static_cast<VCellColumn*>(o)->cells;
        if (cells == nullptr)
            continue;
        int32_t r = 0;
        while (VObject* cell = cells->NextIndex(&r))
            if (CellHolds(static_cast<VCell*>(cell), subview)) {
                *column = c;
                *row = r;
                return;
            }
    }
}

// Takes a subview out of the cell that holds it, without closing or deleting the subview. The
// search stops at the first match, so it relies on a subview being in one cell at most.
void VCellView::ForgetSubview(VFrame* subview)
{
    if (subview == nullptr)
        return;
    int32_t r = 0;
    while (VObject* o = fRows.records.NextIndex(&r)) {
        auto* rec = static_cast<VCellRow*>(o);
        if (CellHolds(rec->header, subview)) {
            rec->header->RemoveSubview(subview);
            if (rec->header->IsEmpty())
                rec->SetHeaderCell(nullptr);
            // May remove the record being visited, so the loop must not go on after this.
            DropRowIfDefault(r);
            return;
        }
    }
    int32_t c = 0;
    while (VObject* o = fColumns.records.NextIndex(&c)) {
        auto* rec = static_cast<VCellColumn*>(o);
        // Works on the slots themselves, so an emptied header or footer can be deleted and set to
        // null in the same way.
        for (VCell** slot : { &rec->header, &rec->footer })
            if (CellHolds(*slot, subview)) {
                (*slot)->RemoveSubview(subview);
                if ((*slot)->IsEmpty()) {
                    delete *slot;
                    *slot = nullptr;
                }
                DropColumnIfDefault(c);
                return;
            }
        if (rec->cells == nullptr)
            continue;
        int32_t row = 0;
        while (VObject* cell = rec->cells->NextIndex(&row)) {
            auto* vc = static_cast<VCell*>(cell);
            if (!CellHolds(vc, subview))
                continue;
            vc->RemoveSubview(subview);
            if (vc->IsEmpty()) {
                // The entry goes first, then the cell, and after that the column record if nothing
                // else is left in it.
                rec->cells->RemoveIndex(row, true);
                delete vc;
            }
            DropColumnIfDefault(c);
            return;
        }
    }
}

void VCellView::PruneCell(int32_t column, int32_t row)
{
    VCell* cell = GetCell(column, row);
    if (cell != nullptr && cell->IsEmpty()) {
        // The column record and its list exist here, since GetCell just found a cell in them.
        ColumnRecord(column)->cells->RemoveIndex(row, true);
        delete cell;
    }
    DropColumnIfDefault(column);
}

VFrame* VCellView::GetCellSubview(int32_t column, int32_t row, const VCellScrolledView* view) const
{
    if (view == nullptr)
        view = GetCurrentPaneView();
    VCell* cell = GetCell(column, row);
    if (cell == nullptr)
        return nullptr;
    // A cell can hold a subview for each pane, and the parent view tells which pane a subview
    // belongs to.
    for (int32_t i = 1; i <= cell->CountSubviews(); ++i)
        if (cell->GetSubview(i)->GetParent() == view)
            return cell->GetSubview(i);
    return nullptr;
}

void VCellView::SetCellSubviewInPane(VCellScrolledView* view, int32_t column, int32_t row, VFrame* subview, bool deleteOld)
{
    if (view == nullptr || column < 1 || row < 1)
        return;
    // Looks the cell up by place each time, since the cell may have been deleted or made anew in
    // the meantime. A subview that isn't deleted is hidden and left without a parent.
    auto removeOld = [&](VFrame* old) {
        if (VCell* cell = GetCell(column, row))
            cell->RemoveSubview(old);
        if (deleteOld) {
            VFrame::CloseAndDelete(old);
        } else {
            old->SetShown(false);
            old->SetParent(nullptr);
        }
    };
    if (subview == nullptr) {
        if (VFrame* old = GetCellSubview(column, row, view)) {
            removeOld(old);
            PruneCell(column, row);
        }
        return;
    }
    // Fetched before the new subview is added, because afterwards both would have the same parent
    // and the lookup could not tell them apart.
    VFrame* old = GetCellSubview(column, row, view);
    if (old == subview)
        return;
    // Must come before GetOrCreateCell: it can empty and delete a cell, even the one at this
    // place.
    ForgetSubview(subview);
    if (subview->GetParent() != view)
        subview->SetParent(view);
    VCell* cell = GetOrCreateCell(column, row);
    if (cell == nullptr)
        return;
    cell->AddSubview(subview);
    subview->SetPositionAndSize(GetColumnLeft(column, true), GetRowTop(row, true), GetColumnWidth(column, true),
        GetRowHeight(row, true), 1);
    // Removed last, so the cell already holds the new subview and doesn't become empty in between.
    if (old != nullptr)
        removeOld(old);
}

void VCellView::SetCellSubview(int32_t column, int32_t row, VFrame* subview, bool currentPaneOnly, bool deleteOld)
{
    if (currentPaneOnly) {
        SetCellSubviewInPane(GetCurrentPaneView(), column, row, subview, deleteOld);
        return;
    }
    bool first = true;
    for (VSplittedPane* p : Panes()) {
        VCellScrolledView* view = GetPaneView(p, VCellScrolledView::kCells);
        if (view == nullptr)
            continue;
        VFrame* mine = subview;
        // A view can have one parent, so the first pane takes the subview itself and the others
        // get clones. A null subview clears the cell in each pane.
        if (!first && subview != nullptr)
            mine = subview->Clone(view, 0);
        first = false;
        SetCellSubviewInPane(view, column, row, mine, deleteOld);
    }
}

// ---- Names of columns and cells

std::string VCellView::ColumnLetters(int32_t column)
{
    std::string s;
    // The letters have no zero, hence the n - 1. For 28, 27 % 26 = 1 gives B, then n = 27 / 26 = 1
    // gives A in front: AB. Column 26 gives Z and stops. Zero or less gives an empty string.
    for (int64_t n = column; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), char('A' + (n - 1) % 26));
    return s;
}

int32_t VCellView::ColumnFromLetters(const std::string& letters)
{
    if (letters.empty())
        return 0;
    int64_t n = 0;
    for (char ch : letters) {
        if (!std::isalpha(static_cast<unsigned char>(ch)))
            return 0;
        // The reverse of ColumnLetters, in either case: AB gives 1 * 26 + 2 = 28. The range is
        // tested after each letter, so a long string can't overflow n.
        n = n * 26 + (std::toupper(static_cast<unsigned char>(ch)) - 'A' + 1);
        if (n >= kCellEnd)
            return 0;
    }
    return int32_t(n);
}

bool VCellView::ParseCellName(const std::string& name, int32_t* column, int32_t* row)
{
    // Splits letters from digits: B12 gives column 2 and row 12. Both parts must be there and
    // neither may be 0, so B, 12 and B0 fail. The results are written on success alone.
    size_t i = 0;
    while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])))
        ++i;
    if (i == 0 || i == name.size())
        return false;
    int64_t r = 0;
    for (size_t k = i; k < name.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(name[k])))
            return false;
        r = r * 10 + (name[k] - '0');
        if (r >= kCellEnd)
            return false;
    }
    const int32_t c = ColumnFromLetters(name.substr(0, i));
    if (c == 0 || r == 0)
        return false;
    *column = c;
    *row = int32_t(r);
    return true;
}

int32_t VCellView::NextColumnWithCell(int32_t row, int32_t after) const
{
    // The search starts after the given column, so pass 0 to begin and the last result to go on. 0
    // means there are no more.
    int32_t c = after;
    while (VObject* o = fColumns.records.NextIndex(&c))
        if (VIndexedList* cells = static_cast<VCellColumn*>(o)->cells; cells != nullptr && cells->Get(row) != nullptr)
            return c;
    return 0;
}

int32_t VCellView::NextRowWithCell(int32_t column, int32_t after) const
{
    const VCellColumn* rec = column >= 1 ? ColumnRecord(column) : nullptr;
    if (rec == nullptr || rec->cells == nullptr)
        return 0;
    int32_t r = after;
    return rec->cells->NextIndex(&r) != nullptr ? r : 0;
}

int32_t VCellView::RowOfSubview(int32_t column, const VFrame* subview) const
{
    // Visits just the rows that have a cell in this column; 0 means not found.
    for (int32_t r = FirstRowWithCell(column); r != 0; r = NextRowWithCell(column, r))
        if (CellHolds(GetCell(column, r), subview))
            return r;
    return 0;
}

bool VCellView::SetCellCapacity(int32_t highest)
{
    bool ok = fRows.records.SetCapacity(highest);
    int32_t c = 0;
    // SetCapacity stands before && ok, so each list is still asked after an earlier one has
    // failed. Lists made later take their capacity from the row records, see SetCell.
    while (VObject* o = fColumns.records.NextIndex(&c))
        if (VIndexedList* cells = static_cast<VCellColumn*>(o)->cells)
            ok = cells->SetCapacity(highest) && ok;
    return ok;
}
