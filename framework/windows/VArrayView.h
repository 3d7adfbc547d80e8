// VArrayView shows language arrays side by side as the columns of a scrolled list, one
// row per element, all arrays sharing the current row; VCheckList is its two-column
// form for choosing items with check boxes (a boolean array and a string array).
// A click or a move of the current row notifies the parent with the click code and
// the current array; a double click or Enter with the double-click code.
#pragma once

#include "framework/views/VScroller.h"

#include <cstdint>
#include <vector>

class VArrayValue;

class VArrayView : public VScrolledView {
public:
    VArrayView(VFrame* parent, int32_t clickCode, int32_t doubleClickCode, const VRect* rect = nullptr);
    ~VArrayView() override = default;

    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    int32_t KeyDown(const TbEventRecord& event) override;

    virtual void SetRowHeight(int16_t height);
    // Whether the click changed something of its own (nothing in the base).
    virtual bool CellClicked(VArrayValue* array, int32_t row, VArrayValue* previousArray, int32_t previousRow);

    // The array is not owned; the first column added becomes the current array.
    void AddColumn(VArrayValue* array, int16_t width, bool stretch);
    void RemoveAllColumns();
    void BeginUpdate() { ++fUpdateDepth; }
    void EndUpdate();
    // Every array's current element becomes the row, scrolled into view.
    void SelectRow(int32_t row);

    int32_t CountColumns() const { return int32_t(fColumns.size()); }
    int16_t GetColumnWidth(int32_t index) const { return fColumns[size_t(index)].width; }
    VArrayValue* GetColumnArray(int32_t index) const { return fColumns[size_t(index)].array; }
    VArrayValue* GetCurrentArray() const { return fCurrent; }
    int16_t GetRowHeight() const { return fRowHeight; }
    int32_t CountRows() const;

protected:
    // Redraws now when shown.
    void Redraw();
    int32_t GetClickCode() const { return fClickCode; }

private:
    struct Column {
        VArrayValue* array;
        int16_t width;
        bool stretch;
    };
    void Recompute();

    std::vector<Column> fColumns;
    VArrayValue* fCurrent = nullptr;
    int32_t fClickCode, fDoubleClickCode;
    int16_t fUpdateDepth = 0;
    int16_t fRowHeight = 14;
};

class VCheckList : public VArrayView {
public:
    using VArrayView::VArrayView;

    bool CellClicked(VArrayValue* array, int32_t row, VArrayValue* previousArray, int32_t previousRow) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    // The flags in a column 20 pixels wide, the names filling the rest.
    void SetItems(VArrayValue* flags, VArrayValue* names);
};
