// VPaneSplitter: a grid of panes separated by split lines. Panes of one column show the
// same horizontal range of the content and panes of one row the same vertical range,
// so a column's single horizontal bar sits in its bottom pane and a row's vertical bar
// in its rightmost pane. Every pane is a VSplittedPane (a leaf view splitter whose
// split boxes start new lines of the grid); one VMultiSplitBar over the whole splitter
// draws and tracks the lines. Columns and rows count from 1; line i lies below row i
// (or right of column i).
//
// -976 carries a moved line: (position, negated for a row line) * 65536 + distance;
// -975 a removed line: its position, negated for a row line.
#pragma once

#include "framework/views/VViewSplitter.h"

#include <cstdint>
#include <vector>

class VPaneSplitter;

class VSplittedPane : public VViewSplitter {
public:
    explicit VSplittedPane(VPaneSplitter* splitter);

    VFrame* Clone(VFrame* newParent, intptr_t painter) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t painter) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void SetHorizontalScrollBar(bool on, bool relayout) override;
    void SetVerticalScrollBar(bool on, bool relayout) override;

    void FreezeColumn(bool on);
    void FreezeRow(bool on);
    bool IsColumnFrozen() const { return fColumnFrozen; }
    bool IsRowFrozen() const { return fRowFrozen; }
    int16_t GetColumn() const { return fColumn; }
    int16_t GetRow() const { return fRow; }
    void SetColumn(int16_t c) { fColumn = c; }
    void SetRow(int16_t r) { fRow = r; }
    VPaneSplitter* GetPaneSplitter() const;

private:
    int16_t fColumn = 1, fRow = 1;
    bool fColumnFrozen = false, fRowFrozen = false;
    bool fSavedHorizontalBox = false, fSavedVerticalBox = false;
};

class VMultiSplitBar : public VFrame {
public:
    explicit VMultiSplitBar(VPaneSplitter* splitter);

    bool ContainsLocalPoint(const VPoint& point) const override;
    bool ContainsPoint(const VPoint& point) const override;
    void Draw(VPainter& painter) override;
    int32_t GetCursorAt(const VPoint& point) const override;
    bool MouseDown(VClic& click) override;
    VFrame* FindEnabledFrameAt(const VPoint& point, bool enabledOnly) override;

    // Lines by 1-based index; a new line's flag goes to its sorted place.
    int32_t InsertLine(bool row, int32_t position, bool fixed);
    int32_t GetLine(bool row, int32_t index) const;
    void SetLine(bool row, int32_t index, int32_t position);
    // The index of the line at that position, 0 when none.
    int32_t FindLine(bool row, int32_t position) const;
    void RemoveLine(bool row, int32_t index);
    int32_t CountLines(bool row) const { return int32_t((row ? fRows : fColumns).size()); }
    // Index count + 1 stands for the splitter's far edge.
    bool IsFixed(bool row, int32_t index) const;
    void SetFixed(bool row, int32_t index, bool fixed);
    // Turning sorting on sorts both position arrays (with their flags).
    void SetSorted(bool on);
    bool IsSorted() const { return fSorted; }

    // The line under a point: its index and whether it is a row line; 0 for none.
    int32_t LineAt(const VPoint& point, bool* row) const;

private:
    bool IsMovable(bool row, int32_t index) const;
    void Sort(std::vector<int32_t>& positions, std::vector<uint8_t>& flags);

    VPaneSplitter* fSplitter;
    std::vector<int32_t> fRows, fColumns;
    std::vector<uint8_t> fRowFixed, fColumnFixed;
    bool fLastRowFixed = false, fLastColumnFixed = false;
    bool fSorted = true;
};

class VPaneSplitter : public VView {
public:
    explicit VPaneSplitter(VFrame* parent);
    ~VPaneSplitter() override;

    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;
    void Close() override;

    virtual void ScrollBy(int32_t dx, int32_t dy, int16_t column, int16_t row, int16_t mode);
    virtual bool InsertSplit(bool stacked, int16_t index, int32_t offset, bool adjust, bool fixed);
    virtual int32_t AdjustSplitPosition(bool /*stacked*/, int16_t /*index*/, int32_t position) { return position; }
    virtual void SplitLinesMoved() { }
    virtual void RemoveSplit(bool stacked, int16_t index);
    virtual void GetMinimumPaneSizes(int16_t column, int16_t row, int32_t* firstWidth, int32_t* firstHeight,
        int32_t* secondWidth, int32_t* secondHeight);
    virtual void SetCurrentPane(VSplittedPane* pane);

    // The first pane: the grid becomes 1 x 1.
    void AddFirstPane(VSplittedPane* pane, bool fit);
    // Keeps the list of panes; each pane is also a child frame.
    void RegisterPane(VSplittedPane* pane);
    void UnregisterPane(VSplittedPane* pane);
    VSplittedPane* PaneAt(int16_t column, int16_t row) const;
    VSplittedPane* CurrentPane() const { return PaneAt(fCurrentColumn, fCurrentRow); }
    bool IsCurrentPane(const VSplittedPane* pane) const
    {
        return pane != nullptr && pane->GetColumn() == fCurrentColumn && pane->GetRow() == fCurrentRow;
    }
    void SetCurrentPaneAt(int16_t column, int16_t row)
    {
        fCurrentColumn = column;
        fCurrentRow = row;
    }
    int32_t GetColumnWidth(int16_t column) const;
    int32_t GetRowHeight(int16_t row) const;
    bool LastRowShowsHorizontalBars() const;
    bool LastColumnShowsVerticalBars() const;
    void ShowHorizontalScrollBars(bool on, bool relayout);
    void ShowVerticalScrollBars(bool on, bool relayout);
    void FreezeColumn(int16_t column, bool on);
    void FreezeRow(int16_t row, bool on);
    void SetColumnWidth(int16_t column, int32_t width);
    void SetRowHeight(int16_t row, int32_t height);
    void SetThickness(int16_t thickness);
    int16_t GetThickness() const { return fThickness; }
    void SetMinimumPaneSize(int16_t size) { fMinimumPaneSize = size; }
    int16_t GetMinimumPaneSize() const { return fMinimumPaneSize; }
    void SetKeepChildrenOnScroll(bool on) { fKeepChildren = on; }
    bool KeepsChildrenOnScroll() const { return fKeepChildren; }
    bool IsLineFixed(bool row, int32_t index) const { return fBar->IsFixed(row, index); }
    void SetLineFixed(bool row, int32_t index, bool fixed) { fBar->SetFixed(row, index, fixed); }
    void BeginBatch();
    void EndBatch();
    int16_t CountColumns() const { return fColumns; }
    int16_t CountRows() const { return fRows; }
    VMultiSplitBar* GetMultiSplitBar() const { return fBar; }
    const std::vector<VSplittedPane*>& Panes() const { return fPanes; }
    double GetZoom() const { return fZoom; }
    void SetZoom(double zoom) { fZoom = zoom; }

    void LayoutPanes();
    // On every size change, and on -983 with (0, 0): the far edges of the last pane
    // stand for the old size.
    void FitPanes(int32_t oldWidth, int32_t oldHeight);
    // The look's scroll-bar thickness.
    int32_t BarThickness() const;

protected:
    void DragOutLine(VSplittedPane* pane, VSplitArea* box, const VClic& click);
    void MoveSplitLine(bool row, int32_t position, int32_t distance);

private:
    void FitAxis(bool rows, int32_t oldSize, int32_t newSize);

    VMultiSplitBar* fBar = nullptr;
    std::vector<VSplittedPane*> fPanes;
    int16_t fColumns = 0, fRows = 0;
    int16_t fCurrentColumn = 1, fCurrentRow = 1;
    int16_t fThickness = kSplitThickness;
    int16_t fMinimumPaneSize = 0;
    VPainter* fBatchPainter = nullptr;
    bool fKeepChildren = false;
    double fZoom = 1.0;
};
