// VChooser: a scrolled grid of equal cells showing a list of objects, wrapped into as
// many columns as fit its width, with one selected cell (1-based, 0 none). Subclasses
// draw the cells. A change of the selection notifies the parent with the selection
// code and the index; a double click on the selection, or Enter, with the activate
// code. Codes of 0 send nothing.
#pragma once

#include "framework/views/VScroller.h"

#include <cstdint>
#include <vector>

class VChooser : public VScrolledView {
public:
    VChooser(VFrame* parent, int16_t cellWidth, int16_t cellHeight, const std::vector<VObject*>* items,
        int32_t selectionCode, int32_t activateCode, const VRect* rect = nullptr);
    ~VChooser() override = default;

    void SetSize(int32_t width, int32_t height, int16_t redraw = 1) override;
    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    int32_t KeyDown(const TbEventRecord& event) override;
    int32_t GetVerticalLineStep(bool backwards) override;
    int32_t GetVerticalPageStep(bool backwards) override;

    // Called with the origin at the cell's corner.
    virtual void DrawCell(VPainter& painter, VObject* item, bool selected);

    // Not owned; null for none. Scrolls to the top and clears the selection.
    void SetItems(const std::vector<VObject*>* items);
    // The same, then the first item selected while select first is on (picture choosers).
    void SetItemsSelectingFirst(const std::vector<VObject*>* items);
    void SetCellSize(int16_t width, int16_t height);
    void Select(int32_t index, bool scroll);
    void SelectItem(VObject* item, bool scroll);
    void SetSelectFirst(bool on) { fSelectFirst = on; }

    int32_t Selection() const { return fSelection; }
    VObject* SelectedItem() const;
    void CellSize(int16_t* width, int16_t* height) const
    {
        *width = fCellWidth;
        *height = fCellHeight;
    }
    void Grid(int32_t* rows, int32_t* columns) const;
    int32_t CountItems() const { return fItems != nullptr ? int32_t(fItems->size()) : 0; }

private:
    int32_t Columns() const;
    void Regrid();
    void InvalidateCell(int32_t index);
    void MoveTo(int32_t index);

    int16_t fCellWidth, fCellHeight;
    int32_t fSelection = 0;
    bool fSelectFirst = true;
    const std::vector<VObject*>* fItems = nullptr;
    int32_t fSelectionCode, fActivateCode;
};
