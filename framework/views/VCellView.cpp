#include "framework/views/VCellView.h"

#include "framework/graphics/VPainter.h"
#include "framework/views/VScrollBar.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr int32_t kMaxSize = 32000;

int32_t ClampPosition(int64_t v) { return int32_t(std::clamp<int64_t>(v, -kCellEnd, kCellEnd)); }

void DeleteFrame(VFrame* f)
{
    if (f == nullptr)
        return;
    if (VFrame* parent = f->GetParent())
        parent->RemoveChild(f);
    f->Close();
    delete f;
}

} // namespace

// ---- Records

VCellColumn::~VCellColumn()
{
    delete header;
    delete footer;
    if (cells != nullptr) {
        cells->Clear(false);
        delete cells;
    }
}

bool VCellColumn::IsDefault()
{
    if (cells != nullptr && cells->GetCount() == 0) {
        delete cells;
        cells = nullptr;
    }
    return cells == nullptr && header == nullptr && footer == nullptr && width == -1 && minWidth == -1
        && maxWidth == -1 && visible == 1;
}

void VCellColumn::SetHeaderCell(VCell* cell)
{
    if (header != cell)
        delete header;
    header = cell;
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

void VCellColumn::DiscardCells(VCellView* view, int32_t column)
{
    if (cells != nullptr) {
        VIndexedList* list = cells;
        cells = nullptr;
        int32_t row = 0;
        while (VObject* o = list->NextIndex(&row)) {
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

VCellRow::~VCellRow() { delete header; }

void VCellRow::SetHeaderCell(VCell* cell)
{
    if (header != cell)
        delete header;
    header = cell;
}

void VCellRow::ReleaseSubviews()
{
    if (header != nullptr)
        header->ReleaseSubviews();
}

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
    if (!IsClosing())
        VCellView::Close();
    fSelection.RemoveAll(false);
}

void VCellView::Close()
{
    // Subviews are children of the pane views and close with them: the cells only let go.
    int32_t c = 0;
    while (VObject* o = fColumns.NextIndex(&c)) {
        auto* rec = static_cast<VCellColumn*>(o);
        rec->ReleaseSubviews();
        rec->DiscardCells(this, c);
    }
    fColumns.Clear(false);
    int32_t r = 0;
    while (VObject* o = fRows.NextIndex(&r)) {
        auto* rec = static_cast<VCellRow*>(o);
        rec->ReleaseSubviews();
        rec->DiscardHeaderCell(this, r);
    }
    fRows.Clear(false);
    fSelection.RemoveAll(false);
    VPaneSplitter::Close();
}

void VCellView::GetMinimumPaneSizes(int16_t column, int16_t row, int32_t* firstWidth, int32_t* firstHeight,
    int32_t* secondWidth, int32_t* secondHeight)
{
    VPaneSplitter::GetMinimumPaneSizes(column, row, firstWidth, firstHeight, secondWidth, secondHeight);
    if (column == 1 && fRowHeadersShown)
        *firstWidth += fRowHeaderWidth;
    if (row == 1 && fColumnHeadersShown)
        *firstHeight += fColumnHeaderHeight;
}

// ---- Records on demand

VCellColumn* VCellView::MakeColumnRecord(int32_t column)
{
    if (VCellColumn* rec = ColumnRecord(column))
        return rec;
    auto* rec = new VCellColumn(-1);
    if (rec == nullptr || !fColumns.Set(rec, column)) {
        delete rec;
        return nullptr;
    }
    return rec;
}

VCellRow* VCellView::MakeRowRecord(int32_t row)
{
    if (VCellRow* rec = RowRecord(row))
        return rec;
    auto* rec = new VCellRow(-1);
    if (rec == nullptr || !fRows.Set(rec, row)) {
        delete rec;
        return nullptr;
    }
    return rec;
}

void VCellView::DropColumnIfDefault(int32_t column)
{
    if (VCellColumn* rec = ColumnRecord(column); rec != nullptr && rec->IsDefault())
        fColumns.RemoveIndex(column, false);
}

void VCellView::DropRowIfDefault(int32_t row)
{
    if (VCellRow* rec = RowRecord(row); rec != nullptr && rec->IsDefault())
        fRows.RemoveIndex(row, false);
}

// ---- Sizes

int16_t VCellView::GetColumnWidth(int32_t column, bool zoomed) const
{
    if (column == 0)
        return Zoomed(fDefaultWidth, zoomed);
    if (column < 0 || column > fColumnLimit)
        return 0;
    const VCellColumn* rec = ColumnRecord(column);
    if (rec == nullptr)
        return Zoomed(fDefaultWidth, zoomed);
    if (!rec->visible)
        return 0;
    return Zoomed(rec->width == -1 ? fDefaultWidth : rec->width, zoomed);
}

int16_t VCellView::GetRowHeight(int32_t row, bool zoomed) const
{
    if (row == 0)
        return Zoomed(fDefaultHeight, zoomed);
    if (row < 0 || (row > fRowLimit && !fFillBelow))
        return 0;
    const VCellRow* rec = RowRecord(row);
    if (rec == nullptr)
        return Zoomed(fDefaultHeight, zoomed);
    if (!rec->visible)
        return 0;
    return Zoomed(rec->height == -1 ? fDefaultHeight : rec->height, zoomed);
}

void VCellView::SetColumnWidth(int16_t width, int32_t column, int16_t mode)
{
    if (column == 0) {
        fDefaultWidth = width;
        return;
    }
    if (column < 0 || column > fColumnCount)
        return;
    const bool fit = FitsColumns();
    const int32_t old = fit ? GetColumnWidth(column, false) : 0;
    if (VCellColumn* rec = ColumnRecord(column)) {
        rec->width = width;
        DropColumnIfDefault(column);
    } else {
        if (width == -1 || width == fDefaultWidth)
            return;
        VCellColumn* made = MakeColumnRecord(column);
        if (made == nullptr)
            return;
        made->width = width;
    }
    if (fit && column < fColumnLimit) {
        const int32_t now = GetColumnWidth(column, false);
        if (now != old)
            GiveWidthToFollowing(column, old - now);
    }
    if (fUpdateNesting <= 0)
        ColumnsChanged(mode);
}

void VCellView::SetRowHeight(int16_t height, int32_t row, int16_t mode)
{
    if (row == 0) {
        fDefaultHeight = height;
        return;
    }
    if (row < 0 || row > fRowCount)
        return;
    const bool fit = FitsRows();
    const int32_t old = fit ? GetRowHeight(row, false) : 0;
    if (VCellRow* rec = RowRecord(row)) {
        rec->height = height;
        DropRowIfDefault(row);
    } else {
        if (height == -1 || height == fDefaultHeight)
            return;
        VCellRow* made = MakeRowRecord(row);
        if (made == nullptr)
            return;
        made->height = height;
    }
    if (fit && row < fRowLimit) {
        const int32_t now = GetRowHeight(row, false);
        if (now != old)
            GiveHeightToFollowing(row, old - now);
    }
    if (fUpdateNesting <= 0)
        RowsChanged(mode);
}

namespace {

// Shares a difference among lines in proportion to their sizes over the total
// before the change; the last line takes the rest. Hidden lines take no part: a
// total of 0 never divides, and with no visible line nothing is given.
template <typename Get, typename Limits, typename Set>
void Distribute(const std::vector<int32_t>& lines, int32_t difference, Get size, Limits limits, Set set)
{
    int64_t total = 0;
    for (int32_t i : lines)
        total += size(i);
    int64_t d = difference;
    for (size_t k = 0; k < lines.size() && d != 0; ++k) {
        const int32_t i = lines[k];
        const int32_t w = size(i);
        int64_t wanted = k + 1 == lines.size() ? w + d : w + (total > 0 ? d * w / total : 0);
        int16_t lo, hi;
        limits(i, &lo, &hi);
        if (lo != -1)
            wanted = std::max<int64_t>(wanted, lo);
        if (hi != -1)
            wanted = std::min<int64_t>(wanted, hi);
        wanted = std::clamp<int64_t>(wanted, 0, kMaxSize);
        set(int16_t(wanted), i);
        d -= size(i) - w;
    }
}

} // namespace

void VCellView::DistributeWidth(int32_t from, int32_t difference)
{
    std::vector<int32_t> lines;
    for (int32_t i = from + 1; i <= fColumnLimit; ++i)
        if (IsColumnVisible(i))
            lines.push_back(i);
    ++fUpdateNesting;
    const int16_t fit = fFitColumns;
    fFitColumns = 0;
    Distribute(
        lines, difference, [this](int32_t i) { return int32_t(GetColumnWidth(i, false)); },
        [this](int32_t i, int16_t* lo, int16_t* hi) {
            const VCellColumn* rec = ColumnRecord(i);
            *lo = rec != nullptr ? rec->minWidth : -1;
            *hi = rec != nullptr ? rec->maxWidth : -1;
        },
        [this](int16_t w, int32_t i) { SetColumnWidth(w, i, 1); });
    fFitColumns = fit;
    --fUpdateNesting;
}

void VCellView::DistributeHeight(int32_t from, int32_t difference)
{
    std::vector<int32_t> lines;
    for (int32_t i = from + 1; i <= fRowLimit; ++i)
        if (IsRowVisible(i))
            lines.push_back(i);
    ++fUpdateNesting;
    const int16_t fit = fFitRows;
    fFitRows = 0;
    Distribute(
        lines, difference, [this](int32_t i) { return int32_t(GetRowHeight(i, false)); },
        [this](int32_t i, int16_t* lo, int16_t* hi) {
            const VCellRow* rec = RowRecord(i);
            *lo = rec != nullptr ? rec->minHeight : -1;
            *hi = rec != nullptr ? rec->maxHeight : -1;
        },
        [this](int16_t h, int32_t i) { SetRowHeight(h, i, 1); });
    fFitRows = fit;
    --fUpdateNesting;
}

void VCellView::GiveWidthToFollowing(int32_t column, int32_t difference) { DistributeWidth(column, difference); }
void VCellView::GiveHeightToFollowing(int32_t row, int32_t difference) { DistributeHeight(row, difference); }

void VCellView::PaneViewResized(VCellScrolledView* view, int32_t oldWidth, int32_t oldHeight, int32_t newWidth,
    int32_t newHeight)
{
    if (view == nullptr || view->GetViewKind() != VCellScrolledView::kCells)
        return;
    if (newWidth != oldWidth) {
        if (FitsColumns() && fColumnCount > 0) {
            DistributeWidth(0, newWidth - oldWidth);
            ColumnsChanged(1);
        } else if (fScrollByColumns) {
            ColumnsChanged(1);
        }
    }
    if (newHeight != oldHeight) {
        if (FitsRows() && fRowCount > 0) {
            DistributeHeight(0, newHeight - oldHeight);
            RowsChanged(1);
        } else if (fScrollByRows) {
            RowsChanged(1);
        }
    }
}

void VCellView::GetColumnWidthLimits(int16_t* minimum, int16_t* maximum, int32_t column, bool zoomed) const
{
    const VCellColumn* rec = column == 0 ? nullptr : ColumnRecord(column);
    int32_t lo = rec != nullptr ? rec->minWidth : fDefaultMinWidth;
    int32_t hi = rec != nullptr ? rec->maxWidth : fDefaultMaxWidth;
    if (zoomed) {
        if (lo != -1)
            lo = int32_t(lo * GetZoom());
        if (hi != -1)
            hi = std::min<int32_t>(int32_t(std::min<double>(hi * GetZoom(), kMaxSize)), kMaxSize);
    }
    *minimum = int16_t(lo);
    *maximum = int16_t(hi);
}

void VCellView::GetRowHeightLimits(int16_t* minimum, int16_t* maximum, int32_t row, bool zoomed) const
{
    const VCellRow* rec = row == 0 ? nullptr : RowRecord(row);
    int32_t lo = rec != nullptr ? rec->minHeight : fDefaultMinHeight;
    int32_t hi = rec != nullptr ? rec->maxHeight : fDefaultMaxHeight;
    if (zoomed) {
        if (lo != -1)
            lo = int32_t(lo * GetZoom());
        if (hi != -1)
            hi = std::min<int32_t>(int32_t(std::min<double>(hi * GetZoom(), kMaxSize)), kMaxSize);
    }
    *minimum = int16_t(lo);
    *maximum = int16_t(hi);
}

void VCellView::SetColumnWidthLimits(int16_t minimum, int16_t maximum, int32_t column)
{
    if (column == 0) {
        fDefaultMinWidth = minimum;
        fDefaultMaxWidth = maximum;
        return;
    }
    if (column < 0 || column > fColumnCount)
        return;
    VCellColumn* rec = ColumnRecord(column);
    if (rec == nullptr) {
        if (minimum == -1 && maximum == -1)
            return;
        rec = MakeColumnRecord(column);
        if (rec == nullptr)
            return;
    }
    rec->minWidth = minimum;
    rec->maxWidth = maximum;
    DropColumnIfDefault(column);
}

void VCellView::SetRowHeightLimits(int16_t minimum, int16_t maximum, int32_t row)
{
    if (row == 0) {
        fDefaultMinHeight = minimum;
        fDefaultMaxHeight = maximum;
        return;
    }
    if (row < 0 || row > fRowCount)
        return;
    VCellRow* rec = RowRecord(row);
    if (rec == nullptr) {
        // As for columns: a single limit is kept too.
        if (minimum == -1 && maximum == -1)
            return;
        rec = MakeRowRecord(row);
        if (rec == nullptr)
            return;
    }
    rec->minHeight = minimum;
    rec->maxHeight = maximum;
    DropRowIfDefault(row);
}

void VCellView::SetColumnVisible(int32_t column, bool visible, int16_t mode)
{
    if (column < 1 || column > fColumnCount)
        return;
    const bool fit = FitsColumns();
    const int32_t old = fit ? GetColumnWidth(column, false) : 0;
    if (VCellColumn* rec = ColumnRecord(column)) {
        rec->SetVisible(visible);
        DropColumnIfDefault(column);
    } else {
        if (visible)
            return;
        VCellColumn* made = MakeColumnRecord(column);
        if (made == nullptr)
            return;
        made->visible = 0;
    }
    if (fit && column < fColumnLimit) {
        const int32_t now = GetColumnWidth(column, false);
        if (now != old)
            GiveWidthToFollowing(column, old - now);
    }
    if (fUpdateNesting <= 0)
        ColumnsChanged(mode);
}

void VCellView::SetRowVisible(int32_t row, bool visible, int16_t mode)
{
    if (row < 1 || row > fRowCount)
        return;
    const bool fit = FitsRows();
    const int32_t old = fit ? GetRowHeight(row, false) : 0;
    if (VCellRow* rec = RowRecord(row)) {
        rec->visible = visible ? 1 : 0;
        DropRowIfDefault(row);
    } else {
        if (visible)
            return;
        VCellRow* made = MakeRowRecord(row);
        if (made == nullptr)
            return;
        made->visible = 0;
    }
    if (fit && row < fRowLimit) {
        const int32_t now = GetRowHeight(row, false);
        if (now != old)
            GiveHeightToFollowing(row, old - now);
    }
    if (fUpdateNesting <= 0)
        RowsChanged(mode);
}

bool VCellView::IsColumnVisible(int32_t column) const
{
    if (column < 1 || column > fColumnLimit)
        return false;
    const VCellColumn* rec = ColumnRecord(column);
    return rec == nullptr || rec->visible != 0;
}

bool VCellView::IsRowVisible(int32_t row) const
{
    if (row < 1 || row > fRowLimit)
        return false;
    const VCellRow* rec = RowRecord(row);
    return rec == nullptr || rec->visible != 0;
}

int16_t VCellView::GetColumnsVisibility(int32_t first, int32_t last) const
{
    const bool v = IsColumnVisible(first);
    for (int32_t i = first + 1; i <= last; ++i)
        if (IsColumnVisible(i) != v)
            return 2;
    return v ? 1 : 0;
}

int16_t VCellView::GetRowsVisibility(int32_t first, int32_t last) const
{
    const bool v = IsRowVisible(first);
    for (int32_t i = first + 1; i <= last; ++i)
        if (IsRowVisible(i) != v)
            return 2;
    return v ? 1 : 0;
}

void VCellView::SetZoomFactor(double zoom)
{
    if (!(zoom > 0.0))
        return;
    SetZoom(zoom);
    ColumnsChanged(1);
    RowsChanged(1);
}

// ---- Positions

int32_t VCellView::GetColumnLeft(int32_t column, bool zoomed) const
{
    if (column < 1 || column > fColumnLimit + 1)
        return 0;
    const int64_t d = Zoomed(fDefaultWidth, zoomed);
    int64_t sum = 0;
    int64_t counted = 0;
    int32_t i = 0;
    while (VObject* o = fColumns.NextIndex(&i)) {
        if (i >= column)
            break;
        const auto* rec = static_cast<VCellColumn*>(o);
        if (!rec->visible) {
            ++counted;
        } else if (rec->width != -1) {
            ++counted;
            sum = zoomed ? int64_t(rec->width * GetZoom() + double(sum)) : sum + rec->width;
        }
    }
    return ClampPosition(sum + (column - 1 - counted) * d);
}

int32_t VCellView::GetRowTop(int32_t row, bool zoomed) const
{
    if (row < 1 || (row > fRowLimit + 1 && !fFillBelow))
        return 0;
    const int64_t d = Zoomed(fDefaultHeight, zoomed);
    int64_t sum = 0;
    int64_t counted = 0;
    int32_t i = 0;
    while (VObject* o = fRows.NextIndex(&i)) {
        if (i >= row)
            break;
        const auto* rec = static_cast<VCellRow*>(o);
        if (!rec->visible) {
            ++counted;
        } else if (rec->height != -1) {
            ++counted;
            sum = zoomed ? int64_t(rec->height * GetZoom() + double(sum)) : sum + rec->height;
        }
    }
    return ClampPosition(sum + (row - 1 - counted) * d);
}

namespace {

// The line whose span [start, start + size) holds the coordinate; records in
// ascending order, default runs by multiplication.
template <typename Size>
int32_t LineAt(const VIndexedList& records, int64_t x, int64_t d, int32_t limit, Size size)
{
    if (x < 0 || limit < 1)
        return 0;
    int64_t e = 0;
    int64_t f = 0;
    int32_t g = 0;
    int64_t answer = -1;
    while (VObject* o = records.NextIndex(&g)) {
        if (g > limit)
            break;
        if (g > f + 1) {
            const int64_t gapEnd = e + d * (g - f - 1);
            if (d != 0 && x < gapEnd) {
                answer = f + (x - e) / d + 1;
                break;
            }
            e = gapEnd;
        }
        e = size(o, e);
        f = g;
        if (x < e) {
            answer = g;
            break;
        }
    }
    if (answer < 0) {
        if (d == 0)
            return 0;
        answer = f + (x - e) / d + 1;
    }
    return answer > limit ? 0 : int32_t(answer);
}

} // namespace

int32_t VCellView::ColumnAtX(int32_t x, bool zoomed) const
{
    const int64_t d = Zoomed(fDefaultWidth, zoomed);
    return LineAt(fColumns, x, d, fColumnLimit, [&](VObject* o, int64_t e) -> int64_t {
        const auto* rec = static_cast<VCellColumn*>(o);
        if (!rec->visible)
            return e;
        if (rec->width == -1)
            return e + d;
        return zoomed ? int64_t(rec->width * GetZoom() + double(e)) : e + rec->width;
    });
}

int32_t VCellView::RowAtY(int32_t y, bool zoomed) const
{
    const int64_t d = Zoomed(fDefaultHeight, zoomed);
    return LineAt(fRows, y, d, fRowLimit, [&](VObject* o, int64_t e) -> int64_t {
        const auto* rec = static_cast<VCellRow*>(o);
        if (!rec->visible)
            return e;
        if (rec->height == -1)
            return e + d;
        return zoomed ? int64_t(rec->height * GetZoom() + double(e)) : e + rec->height;
    });
}

void VCellView::CellAtClamped(int32_t x, int32_t y, int32_t* column, int32_t* row, bool zoomed) const
{
    CellAt(x, y, column, row, zoomed);
    if (*column == 0)
        *column = x <= 0 ? 1 : fColumnLimit;
    if (*row == 0)
        *row = y > 0 ? fRowLimit : 1;
}

void VCellView::GetCellRect(int32_t column, int32_t row, VRect& rect, bool zoomed) const
{
    rect = VRect(GetColumnLeft(column, zoomed), GetRowTop(row, zoomed), GetColumnWidth(column, zoomed),
        GetRowHeight(row, zoomed));
}

void VCellView::GetColumnRect(int32_t column, VRect& rect) const
{
    rect = VRect(GetColumnLeft(column, false), 0, GetColumnWidth(column, false), GetRowBottom(fRowLimit, false));
}

void VCellView::GetRowRect(int32_t row, VRect& rect) const
{
    rect = VRect(0, GetRowTop(row, false), GetColumnRight(fColumnLimit, false), GetRowHeight(row, false));
}

void VCellView::GetVisibleRange(const VScrolledView* paneView, VCellRange& range) const
{
    range.Set(0, 0, 0, 0);
    if (paneView == nullptr)
        return;
    const int32_t sx = paneView->GetScrollX(), sy = paneView->GetScrollY();
    range.left = ColumnAtX(sx, true);
    range.right = ColumnAtX(sx + paneView->GetWidth(), true);
    if (range.right == 0)
        range.right = fColumnLimit;
    range.top = RowAtY(sy, true);
    range.bottom = RowAtY(sy + paneView->GetHeight(), true);
    if (range.bottom == 0)
        range.bottom = fRowLimit;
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
    if (count < 1 || at < 1)
        return;
    count = std::min(count, kCellEnd - 1 - fColumnCount);
    if (count < 1)
        return;
    at = std::min(at, fColumnCount + 1);
    if (at <= fColumnCount && fColumns.GetCount() > 0)
        fColumns.InsertGap(at, count);
    if (adjust) {
        for (int32_t i = 1; i <= fSelection.GetCount(); ++i)
            VCellRange::At(fSelection, i)->AdjustForInsertedColumns(at, count);
        if (fCurColumn >= at)
            fCurColumn += count;
    }
    if (WantsColumnHeaderNotices() || WantsFooterNotices()) {
        for (int32_t k = 0; k < count; ++k) {
            ++fColumnCount;
            for (VSplittedPane* p : Panes()) {
                if (VCellScrolledView* v = GetPaneView(p, VCellScrolledView::kColumnHeaders))
                    ColumnHeaderViewAdded(v);
                if (VCellScrolledView* v = GetPaneView(p, VCellScrolledView::kFooters))
                    FooterViewAdded(v);
            }
        }
    } else {
        fColumnCount += count;
    }
    if (!fLimitsHeld)
        fColumnLimit = fColumnCount;
    ColumnsChanged(1);
}

void VCellView::InsertRows(int32_t at, int32_t count, bool adjust)
{
    if (count < 1 || at < 1)
        return;
    count = std::min(count, kCellEnd - 1 - fRowCount);
    if (count < 1)
        return;
    at = std::min(at, fRowCount + 1);
    if (at <= fRowCount) {
        if (fRows.GetCount() > 0)
            fRows.InsertGap(at, count);
        int32_t c = 0;
        while (VObject* o = fColumns.NextIndex(&c))
            if (VIndexedList* cells = static_cast<VCellColumn*>(o)->cells)
                cells->InsertGap(at, count);
    }
    if (adjust) {
        for (int32_t i = 1; i <= fSelection.GetCount(); ++i)
            VCellRange::At(fSelection, i)->AdjustForInsertedRows(at, count);
        if (fCurRow >= at)
            fCurRow += count;
    }
    if (WantsRowHeaderNotices()) {
        for (int32_t k = 0; k < count; ++k) {
            ++fRowCount;
            for (VSplittedPane* p : Panes())
                if (VCellScrolledView* v = GetPaneView(p, VCellScrolledView::kRowHeaders))
                    RowHeaderViewAdded(v);
        }
    } else {
        fRowCount += count;
    }
    if (!fLimitsHeld)
        fRowLimit = fRowCount;
    RowsChanged(1);
}

void VCellView::RemoveColumns(int32_t at, int32_t count, bool deleteSubviews, bool adjust)
{
    if (at > fColumnCount || at < 1 || count < 1)
        return;
    if (adjust && fCurColumn >= at) {
        if (int64_t(fCurColumn) >= int64_t(at) + count)
            fCurColumn -= count;
        else
            SetCurrentCell(0, 0, false, 2);
    }
    count = std::min(count, fColumnCount - at + 1);
    int32_t c = at - 1;
    while (VObject* o = fColumns.NextIndex(&c)) {
        if (c >= at + count)
            break;
        auto* rec = static_cast<VCellColumn*>(o);
        // Without deleting, the subviews stay children of their pane views.
        if (!deleteSubviews)
            rec->ReleaseSubviews();
        rec->DiscardCells(this, c);
    }
    fColumns.RemoveRange(at, count, false);
    fColumnCount -= count;
    if (adjust) {
        VCellRangeList old;
        while (fSelection.GetCount() > 0) {
            old.AddLast(fSelection.GetFirst());
            fSelection.RemoveAt(1, true);
        }
        for (int32_t i = 1; i <= old.GetCount(); ++i) {
            VCellRange* r = VCellRange::At(old, i);
            r->AdjustForRemovedColumns(at, count);
            r->MergeIntoList(fSelection);
        }
        old.RemoveAll(false);
    }
    if (!fLimitsHeld)
        fColumnLimit = fColumnCount;
    ColumnsChanged(1);
}

void VCellView::RemoveRows(int32_t at, int32_t count, bool deleteSubviews, bool adjust)
{
    if (at > fRowCount || at < 1 || count < 1)
        return;
    if (adjust && fCurRow >= at) {
        if (int64_t(fCurRow) >= int64_t(at) + count)
            fCurRow -= count;
        else
            SetCurrentCell(0, 0, false, 2);
    }
    count = std::min(count, fRowCount - at + 1);
    int32_t c = 0;
    std::vector<int32_t> emptied;
    while (VObject* o = fColumns.NextIndex(&c)) {
        VIndexedList* cells = static_cast<VCellColumn*>(o)->cells;
        if (cells == nullptr)
            continue;
        int32_t r = at - 1;
        while (VObject* cell = cells->NextIndex(&r)) {
            if (r >= at + count)
                break;
            cells->RemoveIndex(r, true);
            DiscardCell(static_cast<VCell*>(cell), c, r);
        }
        cells->RemoveRange(at, count, false);
        emptied.push_back(c);
    }
    for (int32_t col : emptied)
        DropColumnIfDefault(col);
    int32_t r = at - 1;
    while (VObject* o = fRows.NextIndex(&r)) {
        if (r >= at + count)
            break;
        auto* rec = static_cast<VCellRow*>(o);
        if (!deleteSubviews)
            rec->ReleaseSubviews();
        rec->DiscardHeaderCell(this, r);
    }
    fRows.RemoveRange(at, count, false);
    fRowCount -= count;
    if (adjust) {
        VCellRangeList old;
        while (fSelection.GetCount() > 0) {
            old.AddLast(fSelection.GetFirst());
            fSelection.RemoveAt(1, true);
        }
        for (int32_t i = 1; i <= old.GetCount(); ++i) {
            VCellRange* rg = VCellRange::At(old, i);
            rg->AdjustForRemovedRows(at, count);
            rg->MergeIntoList(fSelection);
        }
        old.RemoveAll(false);
    }
    if (!fLimitsHeld)
        fRowLimit = fRowCount;
    RowsChanged(1);
}

void VCellView::SetColumnCount(int32_t count, bool deleteSubviews)
{
    if (count < 0 || count == fColumnCount)
        return;
    if (count < fColumnCount)
        RemoveColumns(count + 1, fColumnCount - count, deleteSubviews, true);
    else
        InsertColumns(fColumnCount + 1, count - fColumnCount, true);
}

void VCellView::SetRowCount(int32_t count, bool deleteSubviews)
{
    if (count < 0 || count == fRowCount)
        return;
    if (count < fRowCount)
        RemoveRows(count + 1, fRowCount - count, deleteSubviews, true);
    else
        InsertRows(fRowCount + 1, count - fRowCount, true);
}

void VCellView::ColumnsChanged(int16_t mode)
{
    int64_t w = fColumnLimit < 1 ? 0 : GetColumnRight(fColumnLimit, true);
    if (fScrollByColumns && !Panes().empty())
        if (VScrolledView* first = Panes().front()->GetScrolledView()) {
            const int32_t v = first->GetWidth();
            const int32_t c = ColumnAtX(int32_t(w - v), true);
            if (c > 0 && GetColumnLeft(c, true) != w - v)
                w += v - (w - GetColumnRight(c, true));
        }
    const auto width = int32_t(std::min<int64_t>(w, kCellEnd));
    for (VSplittedPane* p : Panes()) {
        if (VScrolledView* v = p->GetScrolledView())
            v->SetExtentWidth(width, true, mode);
        for (auto kind : { VCellScrolledView::kColumnHeaders, VCellScrolledView::kFooters })
            if (VCellScrolledView* s = GetPaneView(p, kind))
                s->SetExtentWidth(width, false, mode);
    }
    int32_t c = 0;
    while (VObject* o = fColumns.NextIndex(&c)) {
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
    int64_t h = fRowLimit < 1 ? 0 : GetRowBottom(fRowLimit, true);
    if (fScrollByRows && !Panes().empty())
        if (VScrolledView* first = Panes().front()->GetScrolledView()) {
            const int32_t v = first->GetHeight();
            const int32_t r = RowAtY(int32_t(h - v), true);
            if (r > 0 && GetRowTop(r, true) != h - v)
                h += v - (h - GetRowBottom(r, true));
        }
    const auto height = int32_t(std::min<int64_t>(h, kCellEnd));
    for (VSplittedPane* p : Panes()) {
        if (VScrolledView* v = p->GetScrolledView())
            v->SetExtentHeight(height, true, 1);
        if (VCellScrolledView* s = GetPaneView(p, VCellScrolledView::kRowHeaders))
            s->SetExtentHeight(height, false, 1);
    }
    int32_t c = 0;
    while (VObject* o = fColumns.NextIndex(&c)) {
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
    while (VObject* o = fRows.NextIndex(&r))
        if (VCell* cell = static_cast<VCellRow*>(o)->header)
            for (int32_t i = 1; i <= cell->CountSubviews(); ++i)
                cell->GetSubview(i)->SetPositionAndSize(0, GetRowTop(r, true), GetRowHeaderWidth(true),
                    GetRowHeight(r, true), mode);
    Invalidate(mode);
}

int32_t VCellView::RoundScrollToColumns(VCellScrolledView* view, int32_t dx)
{
    if (!fScrollByColumns || view == nullptr || dx == 0)
        return dx;
    int64_t sum = 0;
    int32_t c = ColumnAtX(view->GetScrollX(), true);
    if (dx < 0) {
        c = c == 0 ? fColumnLimit : c - 1;
        for (; c >= 1 && sum < -int64_t(dx); --c)
            sum += GetColumnWidth(c, true);
        return int32_t(-sum);
    }
    for (; c >= 1 && c <= fColumnLimit && sum < dx; ++c)
        sum += GetColumnWidth(c, true);
    return int32_t(std::min<int64_t>(sum, kCellEnd));
}

int32_t VCellView::RoundScrollToRows(VCellScrolledView* view, int32_t dy)
{
    if (!fScrollByRows || view == nullptr || dy == 0)
        return dy;
    int64_t sum = 0;
    int32_t r = RowAtY(view->GetScrollY(), true);
    if (dy < 0) {
        r = r == 0 ? fRowLimit : r - 1;
        for (; r >= 1 && sum < -int64_t(dy); --r)
            sum += GetRowHeight(r, true);
        return int32_t(-sum);
    }
    for (; r >= 1 && r <= fRowLimit && sum < dy; ++r)
        sum += GetRowHeight(r, true);
    return int32_t(std::min<int64_t>(sum, kCellEnd));
}

// ---- Strips

VCellScrolledView* VCellView::GetPaneView(const VSplittedPane* pane, VCellScrolledView::Kind kind) const
{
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
        const bool wanted = (which == VViewSplitter::kTopStrip && p->GetRow() == 1)
            || (which == VViewSplitter::kLeftStrip && p->GetColumn() == 1)
            || (which == VViewSplitter::kBottomStrip && p->GetRow() == CountRows());
        if (!wanted)
            continue;
        if (show && p->GetAccessory(which) == nullptr) {
            auto* strip = new VCellScrolledView(nullptr, this);
            if (which == VViewSplitter::kLeftStrip)
                strip->SetSize(size, p->GetHeight(), 0);
            else
                strip->SetSize(p->GetWidth(), size, 0);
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
    if (which == VViewSplitter::kLeftStrip)
        RowsChanged(0);
    else
        ColumnsChanged(0);
}

void VCellView::ShowHeaders(bool show, bool force)
{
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
    VCellScrolledView* s = GetPaneView(PaneAt(1, CountRows()), VCellScrolledView::kFooters);
    return s != nullptr && s->IsShown();
}

// ---- Cells

VCell* VCellView::GetCell(int32_t column, int32_t row) const
{
    const VCellColumn* rec = column >= 1 ? ColumnRecord(column) : nullptr;
    return rec != nullptr && rec->cells != nullptr ? static_cast<VCell*>(rec->cells->Get(row)) : nullptr;
}

VCell* VCellView::GetColumnHeaderCell(int32_t column) const
{
    const VCellColumn* rec = column >= 1 ? ColumnRecord(column) : nullptr;
    return rec != nullptr ? rec->header : nullptr;
}

VCell* VCellView::GetFooterCell(int32_t column) const
{
    const VCellColumn* rec = column >= 1 ? ColumnRecord(column) : nullptr;
    return rec != nullptr ? rec->footer : nullptr;
}

VCell* VCellView::GetRowHeaderCell(int32_t row) const
{
    const VCellRow* rec = row >= 1 ? RowRecord(row) : nullptr;
    return rec != nullptr ? rec->header : nullptr;
}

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
    if (GetCell(column, row) != cell) {
        delete cell;
        return nullptr;
    }
    return cell;
}

VCell* VCellView::GetOrCreateColumnHeaderCell(int32_t column)
{
    if (VCell* cell = GetColumnHeaderCell(column))
        return cell;
    VCellColumn* rec = column >= 1 ? MakeColumnRecord(column) : nullptr;
    if (rec == nullptr)
        return nullptr;
    rec->header = NewColumnHeaderCell();
    if (rec->header != nullptr)
        rec->header->Attached(this, column, -1);
    return rec->header;
}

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

VCell* VCellView::GetOrCreateRowHeaderCell(int32_t row)
{
    if (VCell* cell = GetRowHeaderCell(row))
        return cell;
    VCellRow* rec = row >= 1 ? MakeRowRecord(row) : nullptr;
    if (rec == nullptr)
        return nullptr;
    rec->header = NewRowHeaderCell();
    if (rec->header != nullptr)
        rec->header->Attached(this, -1, row);
    return rec->header;
}

VCell* VCellView::SetCell(int32_t column, int32_t row, VCell* cell, bool discardOld)
{
    if (column < 1 || row < 1)
        return nullptr;
    VCell* previous = GetCell(column, row);
    if (previous == cell)
        return nullptr;
    VCellColumn* rec = MakeColumnRecord(column);
    if (rec == nullptr)
        return nullptr;
    if (rec->cells == nullptr)
        rec->cells = new VIndexedList(fRows.GetCapacity());
    if (rec->cells == nullptr || !rec->cells->Set(cell, row)) {
        DropColumnIfDefault(column);
        return nullptr;
    }
    VCell* kept = nullptr;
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
    int32_t c = 0;
    while (VObject* o = fColumns.NextIndex(&c)) {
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

void VCellView::ForgetSubview(VFrame* subview)
{
    if (subview == nullptr)
        return;
    int32_t r = 0;
    while (VObject* o = fRows.NextIndex(&r)) {
        auto* rec = static_cast<VCellRow*>(o);
        if (CellHolds(rec->header, subview)) {
            rec->header->RemoveSubview(subview);
            if (rec->header->IsEmpty())
                rec->SetHeaderCell(nullptr);
            DropRowIfDefault(r);
            return;
        }
    }
    int32_t c = 0;
    while (VObject* o = fColumns.NextIndex(&c)) {
        auto* rec = static_cast<VCellColumn*>(o);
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
    for (int32_t i = 1; i <= cell->CountSubviews(); ++i)
        if (cell->GetSubview(i)->GetParent() == view)
            return cell->GetSubview(i);
    return nullptr;
}

void VCellView::SetCellSubviewInPane(VCellScrolledView* view, int32_t column, int32_t row, VFrame* subview, bool deleteOld)
{
    if (view == nullptr || column < 1 || row < 1)
        return;
    auto removeOld = [&](VFrame* old) {
        if (VCell* cell = GetCell(column, row))
            cell->RemoveSubview(old);
        if (deleteOld) {
            DeleteFrame(old);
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
    VFrame* old = GetCellSubview(column, row, view);
    if (old == subview)
        return;
    ForgetSubview(subview);
    if (subview->GetParent() != view)
        subview->SetParent(view);
    VCell* cell = GetOrCreateCell(column, row);
    if (cell == nullptr)
        return;
    cell->AddSubview(subview);
    subview->SetPositionAndSize(GetColumnLeft(column, true), GetRowTop(row, true), GetColumnWidth(column, true),
        GetRowHeight(row, true), 1);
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
        n = n * 26 + (std::toupper(static_cast<unsigned char>(ch)) - 'A' + 1);
        if (n >= kCellEnd)
            return 0;
    }
    return int32_t(n);
}

bool VCellView::ParseCellName(const std::string& name, int32_t* column, int32_t* row)
{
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
    int32_t c = after;
    while (VObject* o = fColumns.NextIndex(&c))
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
    for (int32_t r = FirstRowWithCell(column); r != 0; r = NextRowWithCell(column, r))
        if (CellHolds(GetCell(column, r), subview))
            return r;
    return 0;
}

bool VCellView::SetCellCapacity(int32_t highest)
{
    bool ok = fRows.SetCapacity(highest);
    int32_t c = 0;
    while (VObject* o = fColumns.NextIndex(&c))
        if (VIndexedList* cells = static_cast<VCellColumn*>(o)->cells)
            ok = cells->SetCapacity(highest) && ok;
    return ok;
}
