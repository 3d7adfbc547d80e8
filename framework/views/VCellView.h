// VCellView: a grid of numbered columns and rows shown in the synchronised panes of a
// pane splitter. Each pane's scrolled view is a VCellScrolledView showing the cells;
// its accessory strips may hold three more: column headers (top), row headers (left)
// and footers (bottom).
//
// Sizes are a default plus sparse records: only columns and rows that differ from the
// defaults (or hold cells) have a VCellColumn or VCellRow, so positions and lookups
// walk the records, never the lines, and grids of millions of rows stay fast. A
// record back at all-default values is removed at once.
//
// The selection is a list of disjoint VCellRanges; the current cell is where keyboard
// navigation and in-cell editing start. Changes shown at once invert only the cells
// whose state changed, so drawing twice undoes itself.
#pragma once

#include "framework/core/VStack.h"
#include "framework/views/VCell.h"
#include "framework/views/VCellRange.h"
#include "framework/views/VPaneSplitter.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VDragger.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VCellView;
class VPainter;
class VRegion;
class VString;

// What a column record and a row record share: the size (a width or a height) and
// its limits, -1 for the view's defaults, whether the line shows, and its header.
class VCellLine : public VObject {
public:
    explicit VCellLine(int16_t s) : size(s) { }
    ~VCellLine() override;
    VCellLine(const VCellLine&) = delete;
    VCellLine& operator=(const VCellLine&) = delete;

    // Nothing but defaults: the record can go. A column's empty cells list is deleted first.
    virtual bool IsDefault()
    {
        return header == nullptr && size == -1 && minSize == -1 && maxSize == -1 && visible == 1;
    }
    void SetVisible(bool on) { visible = on ? 1 : 0; }
    void SetHeaderCell(VCell* cell);

    int16_t size = -1;
    int16_t minSize = -1, maxSize = -1;
    uint8_t visible = 1;
    VCell* header = nullptr;
};

class VCellColumn : public VCellLine {
public:
    explicit VCellColumn(int16_t w = -1) : VCellLine(w) { }
    ~VCellColumn() override;

    bool IsDefault() override;
    VIndexedList* GetCells() const { return cells; }
    void SetFooterCell(VCell* cell);
    void ReleaseSubviews();
    void DiscardCells(VCellView* view, int32_t column);

    VCell* footer = nullptr;
    VIndexedList* cells = nullptr;
};

class VCellRow : public VCellLine {
public:
    explicit VCellRow(int16_t h = -1) : VCellLine(h) { }

    void ReleaseSubviews();
    void DiscardHeaderCell(VCellView* view, int32_t row);
};

// What the view keeps for one side of the grid, its columns or its rows: the routines
// written once for both sides take one of these.
struct VCellLines {
    VCellLines(bool isRows, int16_t size) : rows(isRows), defaultSize(size) { }

    const bool rows;
    VIndexedList records { kCellEnd };
    int32_t count = 0, limit = 0;
    int16_t defaultSize, defaultMin = 0, defaultMax = 32000;
    int16_t fit = 0;
    bool resizable = true, doubleClickFits = true, scrollBy = false;
};

class VCellScrolledView : public VScrolledView {
public:
    enum Kind { kCells = 0, kColumnHeaders = 1, kRowHeaders = 2, kFooters = 3, kNone = -1 };

    VCellScrolledView(VFrame* parent, VCellView* cellView);
    ~VCellScrolledView() override = default;

    void Draw(VPainter& painter) override;
    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    int32_t GetCursorAt(const VPoint& point) const override;
    bool TracksWhilePressed() const override { return true; }
    void TrackPressed(const VClic& click) override;
    bool DispatchClick(VClic& click) override;
    VFrame* Clone(VFrame* newParent, intptr_t painter) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t painter) override;
    void RemoveChild(VFrame* frame) override;
    int32_t GetVerticalLineStep(bool backwards) override;
    int32_t GetHorizontalLineStep(bool backwards) override;
    int32_t AdjustVerticalDelta(int32_t dy) override;
    int32_t AdjustHorizontalDelta(int32_t dx) override;
    void ScrollContentBy(VPainter* painter, int32_t dx, int32_t dy) override;
    void MouseWheel(const VWheelEvent& event) override;
    void GetHorizontalScrollInfo(int32_t* value, int32_t* maximum, int32_t* page) override;

    VCellView* GetCellView() const { return fCellView; }
    // By the place the view holds in its pane.
    Kind GetViewKind() const;
    VSplittedPane* GetPane() const;
    int32_t GetFirstShownColumn() const { return fFirstShownColumn; }
    void SetFirstShownColumn(int32_t column) { fFirstShownColumn = column; }
    int32_t GetDrawingSerial() const { return fSerial; }
    // Draws the cells (every layer, with the hooks); null region: the painter's clip.
    void DrawCells(VPainter& painter, VRegion* region, const VCellRange* only);

private:
    VCellView* fCellView;
    int32_t fFirstShownColumn = 1;
    int32_t fSerial;
};

class VCellView : public VPaneSplitter {
public:
    VCellView(VFrame* parent, bool horizontalBar, bool verticalBar, bool verticalSplitBox, bool horizontalSplitBox,
        int32_t columns, int32_t rows, bool rowHeaders, bool columnHeaders, bool footers);
    ~VCellView() override;

    void Close() override;
    bool DispatchClick(VClic& click) override;
    void GetMinimumPaneSizes(int16_t column, int16_t row, int32_t* firstWidth, int32_t* firstHeight,
        int32_t* secondWidth, int32_t* secondHeight) override;

    // ---- Virtual operations, in slot order.
    virtual int32_t RoundScrollToRows(VCellScrolledView* view, int32_t dy);
    virtual int32_t RoundScrollToColumns(VCellScrolledView* view, int32_t dx);
    virtual int16_t GetOptimalColumnWidth(int32_t /*column*/, int32_t /*firstRow*/, int32_t /*lastRow*/)
    {
        return fColumns.defaultSize;
    }
    virtual void InsertColumns(int32_t at, int32_t count, bool adjust);
    virtual void RemoveColumns(int32_t at, int32_t count, bool deleteSubviews, bool adjust);
    virtual void ColumnsChanged(int16_t mode);
    virtual int16_t GetOptimalRowHeight(int32_t /*row*/, int32_t /*firstColumn*/, int32_t /*lastColumn*/)
    {
        return fRows.defaultSize;
    }
    virtual void InsertRows(int32_t at, int32_t count, bool adjust);
    virtual void RemoveRows(int32_t at, int32_t count, bool deleteSubviews, bool adjust);
    virtual void RowsChanged(int16_t mode);
    virtual VCell* NewCell() { return new VCell(); }
    virtual VCell* NewColumnHeaderCell() { return new VCell(); }
    virtual VCell* NewFooterCell() { return new VCell(); }
    virtual VCell* NewRowHeaderCell() { return new VCell(); }
    virtual void SelectRange(const VCellRange& range, int16_t operation, int32_t column, int32_t row, bool redraw);
    virtual void SelectRanges(const VCellRangeList& list, int16_t operation, int32_t column, int32_t row, bool redraw);
    virtual void StoreCurrentCell(int32_t column, int32_t row)
    {
        fCurColumn = column;
        fCurRow = row;
    }
    virtual void BeginDrawCells(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t x, int32_t y,
        int32_t width, int32_t height, int16_t layer, intptr_t arg);
    virtual void EndDrawCells(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t x, int32_t y,
        int32_t width, int32_t height, int16_t layer, intptr_t arg);
    virtual void DrawCell(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column, int32_t row,
        int32_t x, int32_t y, int32_t width, int32_t height, bool currentPane, int16_t layer, intptr_t arg);
    virtual void BeginDrawColumnHeaders(VPainter&, VRegion*, VCellScrolledView*, int32_t, int32_t, int32_t, int32_t,
        int16_t, intptr_t) { }
    virtual void EndDrawColumnHeaders(VPainter&, VRegion*, VCellScrolledView*, int32_t, int32_t, int32_t, int32_t,
        int16_t, intptr_t) { }
    virtual void DrawColumnHeader(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column,
        int32_t x, int32_t y, int32_t width, int32_t height, int16_t layer, intptr_t arg);
    virtual void BeginDrawFooters(VPainter&, VRegion*, VCellScrolledView*, int32_t, int32_t, int32_t, int32_t, int16_t,
        intptr_t) { }
    virtual void EndDrawFooters(VPainter&, VRegion*, VCellScrolledView*, int32_t, int32_t, int32_t, int32_t, int16_t,
        intptr_t) { }
    virtual void DrawFooter(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column, int32_t x,
        int32_t y, int32_t width, int32_t height, int16_t layer, intptr_t arg);
    virtual void BeginDrawRowHeaders(VPainter&, VRegion*, VCellScrolledView*, int32_t, int32_t, int32_t, int32_t,
        int16_t, intptr_t) { }
    virtual void EndDrawRowHeaders(VPainter&, VRegion*, VCellScrolledView*, int32_t, int32_t, int32_t, int32_t,
        int16_t, intptr_t) { }
    virtual void DrawRowHeader(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t row, int32_t x,
        int32_t y, int32_t width, int32_t height, int16_t layer, intptr_t arg);
    virtual bool WantsColumnHeaderNotices() { return false; }
    virtual bool WantsRowHeaderNotices() { return false; }
    virtual bool WantsFooterNotices() { return false; }
    virtual void ColumnHeaderViewAdded(VCellScrolledView*) { }
    virtual void RowHeaderViewAdded(VCellScrolledView*) { }
    virtual void FooterViewAdded(VCellScrolledView*) { }
    virtual bool PassCellClick(VCellScrolledView*, VClic&) { return false; }
    virtual bool PassColumnHeaderClick(VCellScrolledView*, VClic&) { return false; }
    virtual bool PassRowHeaderClick(VCellScrolledView*, VClic&) { return false; }
    virtual bool PassFooterClick(VCellScrolledView*, VClic&) { return false; }
    virtual void CellClicked(VCellScrolledView*, int32_t, int32_t, const VClic&) { }
    virtual void ColumnHeaderClicked(VCellScrolledView*, int32_t, int32_t, const VClic&) { }
    virtual void RowHeaderClicked(VCellScrolledView*, int32_t, int32_t, const VClic&) { }
    virtual void FooterClicked(VCellScrolledView*, int32_t, int32_t, const VClic&) { }
    virtual void TrackInCells(VCellScrolledView*, const VClic&) { }
    virtual void TrackInColumnHeader(VCellScrolledView*, const VClic&) { }
    virtual void TrackInRowHeader(VCellScrolledView*, const VClic&) { }
    virtual void TrackInFooter(VCellScrolledView*, const VClic&) { }
    virtual int32_t GetCellCursor(const VCellScrolledView*, const VPoint&) { return 0; }
    virtual int32_t GetColumnHeaderCursor(const VCellScrolledView* strip, const VPoint& point);
    virtual int32_t GetRowHeaderCursor(const VCellScrolledView* strip, const VPoint& point);
    virtual int32_t GetFooterCursor(const VCellScrolledView*, const VPoint&) { return 0; }
    virtual void DrawSelection(VCellScrolledView* pane, const VCellRangeList& ranges, VPainter& painter, VRegion& region);
    virtual void DrawCurrentCellFrame(VPainter& painter, int32_t column, int32_t row, const VRect& shape);

    // ---- Counts, limits and sizes.
    int32_t GetColumnCount() const { return fColumns.count; }
    int32_t GetRowCount() const { return fRows.count; }
    int32_t GetColumnLimit() const { return fColumns.limit; }
    int32_t GetRowLimit() const { return fRows.limit; }
    int16_t GetColumnWidth(int32_t column, bool zoomed) const;
    int16_t GetRowHeight(int32_t row, bool zoomed) const;
    void SetColumnWidth(int16_t width, int32_t column, int16_t mode);
    void SetRowHeight(int16_t height, int32_t row, int16_t mode);
    void GetColumnWidthLimits(int16_t* minimum, int16_t* maximum, int32_t column, bool zoomed) const;
    void GetRowHeightLimits(int16_t* minimum, int16_t* maximum, int32_t row, bool zoomed) const;
    void SetColumnWidthLimits(int16_t minimum, int16_t maximum, int32_t column);
    void SetRowHeightLimits(int16_t minimum, int16_t maximum, int32_t row);
    void SetColumnVisible(int32_t column, bool visible, int16_t mode);
    void SetRowVisible(int32_t row, bool visible, int16_t mode);
    bool IsColumnVisible(int32_t column) const;
    bool IsRowVisible(int32_t row) const;
    int16_t GetColumnsVisibility(int32_t first, int32_t last) const;
    int16_t GetRowsVisibility(int32_t first, int32_t last) const;
    int16_t GetColumnHeaderHeight(bool zoomed) const { return Zoomed(fColumnHeaderHeight, zoomed); }
    int16_t GetRowHeaderWidth(bool zoomed) const { return Zoomed(fRowHeaderWidth, zoomed); }
    int16_t GetFooterHeight(bool zoomed) const { return Zoomed(fFooterHeight, zoomed); }

    // ---- Positions, in a pane's content coordinates.
    int32_t GetColumnLeft(int32_t column, bool zoomed) const;
    // Positions past 2^31 - 1 stand at it.
    int32_t GetColumnRight(int32_t column, bool zoomed) const { return GetLineEnd(fColumns, column, zoomed); }
    int32_t GetRowTop(int32_t row, bool zoomed) const;
    int32_t GetRowBottom(int32_t row, bool zoomed) const { return GetLineEnd(fRows, row, zoomed); }
    int32_t ColumnAtX(int32_t x, bool zoomed) const;
    int32_t RowAtY(int32_t y, bool zoomed) const;
    void CellAt(int32_t x, int32_t y, int32_t* column, int32_t* row, bool zoomed) const
    {
        *column = ColumnAtX(x, zoomed);
        *row = RowAtY(y, zoomed);
    }
    void CellAtClamped(int32_t x, int32_t y, int32_t* column, int32_t* row, bool zoomed) const;
    void GetCellRect(int32_t column, int32_t row, VRect& rect, bool zoomed) const;
    void GetColumnRect(int32_t column, VRect& rect) const;
    void GetRowRect(int32_t row, VRect& rect) const;
    void GetVisibleRange(const VScrolledView* paneView, VCellRange& range) const;
    int32_t GetFirstVisibleColumn(int16_t paneColumn) const;
    int32_t GetLastVisibleColumn(int16_t paneColumn) const;
    int32_t GetFirstVisibleRow(int16_t paneRow) const;
    int32_t GetLastVisibleRow(int16_t paneRow) const;

    void AppendColumns(int32_t count, bool adjust) { InsertColumns(fColumns.count + 1, count, adjust); }
    void AppendRows(int32_t count, bool adjust) { InsertRows(fRows.count + 1, count, adjust); }
    void SetColumnCount(int32_t count, bool deleteSubviews);
    void SetRowCount(int32_t count, bool deleteSubviews);
    void BeginUpdate() { ++fUpdateNesting; }
    void EndUpdate()
    {
        if (fUpdateNesting > 0)
            --fUpdateNesting;
    }
    // The zoom factor: zoomed sizes are the stored ones times it, truncated (and
    // never past 32,767). It stays within 1/64 and 64; one out of them is taken as the
    // nearer bound, one not above 0 is refused.
    static constexpr double kMinZoomFactor = 1.0 / 64, kMaxZoomFactor = 64;
    void SetZoomFactor(double zoom);
    double GetZoomFactor() const { return GetZoom(); }
    // The width of a pane's view changed: fit the columns (or rows) to it.
    void PaneViewResized(VCellScrolledView* view, int32_t oldWidth, int32_t oldHeight, int32_t newWidth, int32_t newHeight);

    // ---- Settings.
    void SetColumnsResizable(bool on) { fColumns.resizable = on; }
    bool AreColumnsResizable() const { return fColumns.resizable; }
    void SetRowsResizable(bool on) { fRows.resizable = on; }
    bool AreRowsResizable() const { return fRows.resizable; }
    void SetScrollByColumns(bool on) { fColumns.scrollBy = on; }
    bool ScrollsByColumns() const { return fColumns.scrollBy; }
    void SetScrollByRows(bool on) { fRows.scrollBy = on; }
    bool ScrollsByRows() const { return fRows.scrollBy; }
    void SetFitColumns(bool on) { fColumns.fit = on ? 1 : 0; }
    bool FitsColumns() const { return fColumns.fit > 0; }
    void SetFitRows(bool on) { fRows.fit = on ? 1 : 0; }
    bool FitsRows() const { return fRows.fit > 0; }
    void SetDrawByColumns(int16_t n) { fDrawByColumns = n; }
    int16_t GetDrawByColumns() const { return fDrawByColumns; }
    void SetSelectionMode(int16_t mode) { fSelectionMode = mode; }
    int16_t GetSelectionMode() const { return fSelectionMode; }
    void SetSelectionDisplay(int16_t display)
    {
        if (display >= 0 && display <= 2)
            fSelectionDisplay = display;
    }
    int16_t GetSelectionDisplay() const { return fSelectionDisplay; }
    void SetHighlightHeaders(bool on) { fHighlightHeaders = on; }
    bool GetHighlightHeaders() const { return fHighlightHeaders; }
    bool FillsBelowLastRow() const { return fFillBelow; }
    bool StretchesLastColumn() const { return fStretchLast; }
    bool ToggleDeselects() const { return fToggleDeselects; }
    void SetFillBelowLastRow(bool on) { fFillBelow = on; }
    void SetStretchLastColumn(bool on) { fStretchLast = on; }
    void SetToggleDeselects(bool on) { fToggleDeselects = on; }
    void SetDoubleClickSetsOptimalWidth(bool on) { fColumns.doubleClickFits = on; }
    void SetDoubleClickSetsOptimalHeight(bool on) { fRows.doubleClickFits = on; }
    void SetFrameDeselectedRange(bool on) { fFrameDeselect = on; }
    bool FramesDeselectedRange() const { return fFrameDeselect; }
    void GetLayers(int16_t* count, int16_t* first, int16_t* last) const
    {
        *count = fLayerCount;
        *first = fFirstLayer;
        *last = fLastLayer;
    }
    void SetLayers(int16_t count, int16_t first, int16_t last)
    {
        fLayerCount = count;
        fFirstLayer = first;
        fLastLayer = last;
    }
    int16_t GetPaneRowCount() const { return CountRows(); }

    // ---- Strips.
    void ShowHeaders(bool show, bool force);
    void ShowRowHeaders(bool show, bool force);
    void ShowFooters(bool show);
    void SetColumnHeaderHeight(int16_t h);
    void SetRowHeaderWidth(int16_t w);
    void SetFooterHeight(int16_t h);
    bool ColumnHeadersVisible() const;
    bool RowHeadersVisible() const;
    bool FootersVisible() const;
    VCellScrolledView* GetPaneView(const VSplittedPane* pane, VCellScrolledView::Kind kind) const;
    VCellScrolledView* GetCurrentPaneView() const;

    // ---- Cells.
    VCell* GetCell(int32_t column, int32_t row) const;
    VCell* GetColumnHeaderCell(int32_t column) const;
    VCell* GetFooterCell(int32_t column) const;
    VCell* GetRowHeaderCell(int32_t row) const;
    VCell* GetOrCreateCell(int32_t column, int32_t row);
    VCell* GetOrCreateColumnHeaderCell(int32_t column);
    VCell* GetOrCreateFooterCell(int32_t column);
    VCell* GetOrCreateRowHeaderCell(int32_t row);
    VCell* SetCell(int32_t column, int32_t row, VCell* cell, bool discardOld);
    void FindCellOfSubview(const VFrame* subview, int32_t* column, int32_t* row) const;
    void ForgetSubview(VFrame* subview);
    void PruneCell(int32_t column, int32_t row);
    void SetCellSubview(int32_t column, int32_t row, VFrame* subview, bool currentPaneOnly, bool deleteOld);
    void SetCellSubviewInPane(VCellScrolledView* view, int32_t column, int32_t row, VFrame* subview, bool deleteOld);
    VFrame* GetCellSubview(int32_t column, int32_t row, const VCellScrolledView* view) const;
    // Discards a cell: its hooks, its subviews closed and deleted, the cell deleted.
    void DiscardCell(VCell* cell, int32_t column, int32_t row);
    // Columns holding a cell in a row, rows holding one in a column: 0 when none.
    int32_t FirstColumnWithCell(int32_t row) const { return NextColumnWithCell(row, 0); }
    int32_t NextColumnWithCell(int32_t row, int32_t after) const;
    int32_t FirstRowWithCell(int32_t column) const { return NextRowWithCell(column, 0); }
    int32_t NextRowWithCell(int32_t column, int32_t after) const;
    int32_t RowOfSubview(int32_t column, const VFrame* subview) const;
    // Room in the column records and every cells list for numbers up to highest.
    bool SetColumnCapacity(int32_t highest) { return fColumns.records.SetCapacity(highest); }
    bool SetCellCapacity(int32_t highest);

    // ---- Drawing and hit testing.
    void InvalidateCell(int32_t column, int32_t row, bool currentPaneOnly, int16_t mode);
    void InvalidateColumn(int32_t column, bool currentPaneOnly, int16_t mode);
    void InvalidateRow(int32_t row, bool currentPaneOnly, int16_t mode);
    void InvalidateCurrentCell(bool currentPaneOnly, int16_t mode);
    void CellAtPoint(const VPoint& point, int32_t* column, int32_t* row) const;
    // Draws the cells of the ranges at once in every pane view of a kind (cells when
    // kind is kNone: each strip keeps its single row or column).
    void RedrawRanges(const VCellRangeList& ranges, VCellScrolledView::Kind kind);
    void RedrawRangesIn(VCellScrolledView* view, const VCellRangeList& ranges, VPainter& painter);

    static std::string ColumnLetters(int32_t column);
    // 0 unless the text is letters only.
    static int32_t ColumnFromLetters(const std::string& letters);
    static bool ParseCellName(const std::string& name, int32_t* column, int32_t* row);

    // ---- Selection and the current cell.
    bool IsRangeSelected(const VCellRange& range) const;
    bool IsCellSelected(int32_t column, int32_t row) const { return IsRangeSelected(VCellRange(column, row, column, row)); }
    bool IsColumnSelected(int32_t column) const { return IsRangeSelected(VCellRange(column, 1, column, kCellEnd)); }
    bool IsRowSelected(int32_t row) const { return IsRangeSelected(VCellRange(1, row, kCellEnd, row)); }
    bool GetSelectedRange(int32_t index, VCellRange& range) const;
    int32_t CountSelectedRanges() const { return fSelection.GetCount(); }
    const VCellRangeList& GetSelection() const { return fSelection; }
    bool GetRangeOfCurrentCell(VCellRange& range) const;
    bool IsOnlyCurrentCellSelected() const;
    int16_t GetSelectionShape() const;
    int32_t GetSelectionLeft() const;
    int32_t GetSelectionTop() const;
    int32_t GetSelectionRight() const;
    int32_t GetSelectionBottom() const;
    bool SelectsWholeColumns() const;
    bool SelectsWholeRows() const;
    bool IsAllWholeColumns() const;
    bool IsAllWholeRows() const;
    void CopySelectionInto(VCellRangeList& list) const { VCellRange::CopyList(fSelection, list); }
    // One field of every range; the first range of the list comes last.
    void GetSelectionArrays(std::vector<int32_t>& lefts, std::vector<int32_t>& tops, std::vector<int32_t>& rights,
        std::vector<int32_t>& bottoms) const;
    void GetCurrentCell(int32_t* column, int32_t* row) const
    {
        *column = fCurColumn;
        *row = fCurRow;
    }
    bool IsCurrentCell(int32_t column, int32_t row) const { return column == fCurColumn && row == fCurRow; }
    bool IsValidRange(const VCellRange& range) const;
    void GetCellEdgesInRange(int32_t column, int32_t row, const VCellRange& range, bool* left, bool* right, bool* top,
        bool* bottom) const;

    void SelectCell(int32_t column, int32_t row, int16_t operation, int32_t currentColumn, int32_t currentRow, bool redraw);
    void SelectRows(int32_t first, int32_t count, int16_t operation, int32_t column, int32_t row, bool redraw);
    void SelectColumns(int32_t first, int32_t count, int16_t operation, int32_t column, int32_t row, bool redraw);
    void SelectBlock(int32_t firstColumn, int32_t columns, int32_t firstRow, int32_t rows, int16_t operation,
        int32_t column, int32_t row, bool redraw);
    void SelectAll(int32_t column, int32_t row, bool redraw);
    void DeselectAll(int32_t column, int32_t row, bool redraw);
    void AddRangeToSelection(const VCellRange& range, int32_t column, int32_t row, bool redraw);
    void RemoveRangeFromSelection(const VCellRange& range, int32_t column, int32_t row, bool redraw);
    void ClipSelectionToGrid();
    void ShowSelection(bool on);
    bool IsSelectionShown() const { return fSelectionShown; }
    void ShowCurrentCellFrame(bool on);
    bool IsCurrentCellFrameShown() const { return fFrameShown; }
    void ChooseCurrentCell(int32_t column, int32_t row);
    void SetCurrentCell(int32_t column, int32_t row, bool scroll, int16_t mode);
    void MoveCurrentCell(int32_t column, int32_t row);
    void ScrollToCurrentCell(int16_t placement, bool force, int16_t mode);
    void HighlightChange(const VCellRangeList& changed, int32_t oldColumn, int32_t oldRow, int32_t newColumn,
        int32_t newRow);
    void BuildSelectionRegion(const VScrolledView* paneView, const VCellRangeList& ranges, VRegion& region) const;
    VRegion* GetSelectionRegion(const VScrolledView* paneView) const;
    void GetCurrentCellRect(const VScrolledView* paneView, int32_t column, int32_t row, VRect& shape, bool zoomed) const;

    // ---- Mouse and keyboard selection.
    void TrackSelection(VCellScrolledView* paneView, const VClic& click);
    void DrawRangeFrame(const VCellRange& range, int16_t width, bool zoomed);
    void MoveToNextCell(bool horizontal, bool scroll, bool skipHidden, int16_t mode);
    void MoveToPreviousCell(bool horizontal, bool scroll, bool skipHidden, int16_t mode);

    // ---- Resizing.
    bool TrackColumnResize(VCellScrolledView* strip, const VClic& point, int32_t* column, int16_t* width);
    bool TrackRowResize(VCellScrolledView* strip, const VClic& point, int32_t* row, int16_t* height);

    int16_t GetDefaultColumnWidth() const { return fColumns.defaultSize; }
    int16_t GetDefaultRowHeight() const { return fRows.defaultSize; }
    void SetDefaultRowHeight(int16_t height) { fRows.defaultSize = std::max<int16_t>(1, height); }
    VIndexedList& ColumnRecords() { return fColumns.records; }
    VIndexedList& RowRecords() { return fRows.records; }
    VCellColumn* ColumnRecord(int32_t column) const { return static_cast<VCellColumn*>(fColumns.records.Get(column)); }
    VCellRow* RowRecord(int32_t row) const { return static_cast<VCellRow*>(fRows.records.Get(row)); }

protected:
    // A size times the zoom, not truncated yet, within what a size can be.
    double ZoomedSize(int32_t value) const { return std::clamp(value * GetZoom(), -32768.0, 32767.0); }
    int16_t Zoomed(int32_t value, bool zoomed) const { return zoomed ? int16_t(ZoomedSize(value)) : int16_t(value); }
    int32_t ZoomedSum(int32_t value, bool zoomed) const { return zoomed ? int32_t(value * GetZoom()) : value; }
    void SetLimitsHeld(bool on) { fLimitsHeld = on; }
    void SetColumnLimit(int32_t limit) { fColumns.limit = limit; }
    void SetRowLimit(int32_t limit) { fRows.limit = limit; }

private:
    friend class VCellScrolledView;
    VCellColumn* MakeColumnRecord(int32_t column)
    {
        return static_cast<VCellColumn*>(MakeLineRecord(fColumns, column));
    }
    void DropColumnIfDefault(int32_t column) { DropLineIfDefault(fColumns, column); }
    void DropRowIfDefault(int32_t row) { DropLineIfDefault(fRows, row); }

    // ---- Either side of the grid: the column and row routines are these.
    static VCellLine* LineRecord(const VCellLines& lines, int32_t line)
    {
        return static_cast<VCellLine*>(lines.records.Get(line));
    }
    VCellLine* MakeLineRecord(VCellLines& lines, int32_t line);
    void DropLineIfDefault(VCellLines& lines, int32_t line);
    void LinesChanged(const VCellLines& lines, int16_t mode) { lines.rows ? RowsChanged(mode) : ColumnsChanged(mode); }
    // Rows past the limit have a height when the view fills below the last one.
    bool SizedPastLimit(const VCellLines& lines) const { return lines.rows && fFillBelow; }
    int16_t LineSize(const VCellLines& lines, int32_t line, bool zoomed) const;
    void SetLineSize(VCellLines& lines, int16_t size, int32_t line, int16_t mode);
    void SetLineVisible(VCellLines& lines, int32_t line, bool visible, int16_t mode);
    // After a line's size changed from old: the following lines take the difference.
    void FitAfterResize(VCellLines& lines, int32_t line, int32_t old, int16_t mode);
    void DistributeSize(VCellLines& lines, int32_t from, int32_t difference);
    void GetLineLimits(const VCellLines& lines, int16_t* minimum, int16_t* maximum, int32_t line, bool zoomed) const;
    void SetLineLimits(VCellLines& lines, int16_t minimum, int16_t maximum, int32_t line);
    bool IsLineVisible(const VCellLines& lines, int32_t line) const;
    int16_t GetLinesVisibility(const VCellLines& lines, int32_t first, int32_t last) const;
    // A line's start and end, counted in 64 bits and clamped to 32 like every position.
    int32_t GetLineStart(const VCellLines& lines, int32_t line, bool zoomed) const;
    int32_t GetLineEnd(const VCellLines& lines, int32_t line, bool zoomed) const;
    int64_t LineStart(const VCellLines& lines, int32_t line, bool zoomed) const;
    int32_t LineAt(const VCellLines& lines, int32_t position, bool zoomed) const;
    // The place and count of an insertion of lines fitted to the grid; false when none fit.
    bool FitInsertion(const VCellLines& lines, int32_t& at, int32_t& count) const;
    // The selection and the current cell's line after lines were inserted.
    void AdjustForInserted(bool rows, int32_t& current, int32_t at, int32_t count);
    // The limit follows the count unless it is held; the lines are laid out again.
    void LineCountChanged(VCellLines& lines);
    // The current cell's line and the selection after lines were removed.
    void AdjustCurrentForRemoved(int32_t& current, int32_t at, int32_t count);
    void AdjustSelectionForRemoved(bool rows, int32_t at, int32_t count);
    void SetLineCount(VCellLines& lines, int32_t count, bool deleteSubviews);
    // The extent of the lines in a pane, rounded for scrolling by lines.
    int32_t GetLinesExtent(const VCellLines& lines) const;
    int32_t RoundScrollToLines(const VCellLines& lines, int32_t scroll, int32_t delta) const;
    static VCell* GetHeaderCell(const VCellLines& lines, int32_t line);
    VCell* GetOrCreateHeaderCell(VCellLines& lines, int32_t line);
    // On a border between two headers, where a drag resizes.
    bool NearLineBorder(const VCellLines& lines, int32_t position);
    // One cell on (back) from the current cell through the selection or the grid.
    void StepCurrentCell(bool forward, bool horizontal, bool scroll, bool skipHidden, int16_t mode);
    bool TrackLineResize(VCellLines& lines, VCellScrolledView* strip, const VClic& point, int32_t* line, int16_t* size);
    void ShowStrip(VViewSplitter::Accessory which, bool show, int32_t size);
    void HeaderRangesFor(const VCellRange& range, int16_t operation, VCellRangeList& headers) const;
    void RedrawHeaderRanges(const VCellRangeList& headers);
    void DrawSelectionAndFrame();
    void InvalidateInCellViews(const VRect& r, bool currentPaneOnly, int16_t mode);
    // Paints into every shown pane view of cells, clipped to the view.
    void PaintInCellViews(const std::function<void(VSplittedPane*, VCellScrolledView*, VPainter&)>& paint);

    // zoom: the pane splitter's
    VCellLines fColumns { false, 80 };
    VCellLines fRows { true, 20 };
    int32_t fCurColumn = 0, fCurRow = 0;
    VCellRangeList fSelection;
    int16_t fDrawByColumns = 0;
    int16_t fLayerCount = 1, fFirstLayer = 1, fLastLayer = 1;
    bool fColumnHeadersShown = false, fFootersShown = false;
    int16_t fColumnHeaderHeight = 20, fFooterHeight = 20;
    bool fRowHeadersShown = false;
    int16_t fRowHeaderWidth = 50;
    int16_t fSelectionMode = 0;
    bool fToggleDeselects = true, fSubclassByte = true, fSelectionShown = false, fFrameShown = false;
    int16_t fUpdateNesting = 0;
    bool fFrameDeselect = true, fFillBelow = false, fStretchLast = false;
    bool fLimitsHeld = false;
    int16_t fSelectionDisplay = 1;
    bool fHighlightHeaders = false;
};

// Follows the mouse after a press in a pane view, extending or toggling the selection.
class VCellSelectionDragger : public VDragger {
public:
    VCellSelectionDragger(VCellView* view, VCellScrolledView* paneView, int32_t kind, const VClic& click);
    ~VCellSelectionDragger() override;

    void BeginDrag(VPainter& painter, int32_t& state) override;
    void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy, int32_t& state) override;
    void EndDrag(VPainter& painter, VFrame* drop, int32_t& state) override;
    void DrawFeedback(VPainter&, bool) override { }
    void AutoScroll(VPainter& painter, int32_t dx, int32_t dy) override;

    void SetFrameFeedback(bool on) { fFrameFeedback = on; }
    // The effective mode of a press in a kind of pane view.
    static int16_t EffectiveMode(int16_t selectionMode, int32_t kind);
    // The ticks the auto-scroll step waits for a mouse that far outside.
    static int32_t AutoScrollWait(int32_t dx, int32_t dy);
    int16_t GetEffectiveMode() const { return fMode; }
    bool IsToggling() const { return fToggling; }
    bool IsDeselecting() const { return fDeselecting; }

private:
    void Press(const VClic& click);
    void ToggleFeedback();

    VCellView* fView;
    VCellScrolledView* fPaneView;
    VCellRangeList fSaved;
    int32_t fAnchorColumn = 0, fAnchorRow = 0;
    int32_t fTrackedColumn = 0, fTrackedRow = 0;
    int32_t fKind;
    int16_t fMode = 0;
    bool fToggling = false, fDeselecting = false, fFrameFeedback = true;
};

// Follows a drag of a border between two headers with an inverted line.
class VCellRowColSizer : public VDragger {
public:
    VCellRowColSizer(VCellView* view, VSplittedPane* pane, const VClic& point, int32_t currentSize, int32_t minimum,
        int32_t maximum, bool vertical);

    void BeginDrag(VPainter& painter, int32_t& state) override;
    void DragMoved(VPainter& painter, VFrame* oldDrop, VFrame* newDrop, int32_t dx, int32_t dy, int32_t& state) override;
    void EndDrag(VPainter& painter, VFrame* drop, int32_t& state) override;
    void DrawFeedback(VPainter& painter, bool hide) override;
    void AutoScroll(VPainter& painter, int32_t dx, int32_t dy) override;

    int32_t GetPosition() const { return fPosition; }
    int32_t GetStart() const { return fStart; }

private:
    void DrawLine(VPainter& painter);

    VCellView* fView;
    VSplittedPane* fPane;
    int32_t fPosition, fLowest, fHighest, fStart, fAccumulated;
    bool fVertical;
};
