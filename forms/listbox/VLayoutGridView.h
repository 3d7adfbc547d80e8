// The list box's view in the form editor: the grid drawn as at run time, with its
// columns and headers selectable one by one, by range (shift) or by toggling
// (command), moved and sized by the mouse, a context menu of column commands ('MENU'
// 100: commands 100 to 104) and the hidden columns shown while the editor asks for it.
// The view keeps which columns and headers are selected and the anchor column (the
// last one clicked, where shift ranges start and the menu's commands act).
#pragma once

#include "forms/listbox/VFormGrid.h"
#include "forms/listbox/VGridView.h"

#include <cstdint>
#include <memory>
#include <vector>

class LayoutGridOwner;
class VCommand;
struct TbMenu;

class VLayoutGridView : public VGridView {
public:
    // The context menu's commands.
    enum : int32_t {
        kCommandProperties = 100,
        kCommandInsertColumn = 101,
        kCommandDuplicateColumn = 102,
        kCommandDeleteColumn = 103,
        kCommandShowHiddenColumns = 104,
    };
    static constexpr int16_t kContextMenuId = 100;

    explicit VLayoutGridView(LayoutGridOwner* owner);
    ~VLayoutGridView() override;

    bool IsDesignView() const override { return true; }
    // The view lives inside the editor's window: what it invalidates, the owner
    // invalidates in the editor.
    void InvalidateSubview(VFrame* frame) override;
    void InvalidateArea(const VRect& rect) override;
    bool IsInFormEditor() const { return true; }
    LayoutGridOwner* GetLayoutOwner() const { return fLayoutOwner; }

    // ---- Clicks (the modifiers of the toolbox's event record).
    void HeaderClick(int32_t column, const GridClick& click);
    void CellClick(int32_t column, const GridClick& click);
    void CellClicked(VCellScrolledView* pane, int32_t column, int32_t row, const VClic& click) override;
    void ColumnHeaderClicked(VCellScrolledView* strip, int32_t column, int32_t row, const VClic& click) override;

    // ---- The context menu: built on first use from 'MENU' 100; 102 and 103 only with a
    // column hit, 104 checked while hidden columns show. The chosen item's command
    // arrives as a Notify code.
    void ShowContextMenu(const VPoint& at, bool columnCommands);
    VCommand* GetCommand(int32_t id) const;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override;

    // ---- Selection of columns and headers (1-based; out of range answers false).
    bool IsColumnSelected(int32_t column) const { return Flag(fSelectedColumns, column); }
    bool IsHeaderSelected(int32_t column) const { return Flag(fSelectedHeaders, column); }
    // Modes: 0 the range alone, 1 added, 2 removed. Answers whether anything changed.
    bool SelectColumnRange(int32_t from, int32_t count, int16_t mode, bool headers);
    void ClearSelections();
    bool AnySelected(bool headers) const;
    int32_t GetAnchorColumn() const { return fAnchor; }
    void SetAnchorColumn(int32_t column) { fAnchor = column; }
    // Bit 0x10: a full redraw pending.
    void FlushPendingRedraw();
    int32_t PendingRedraw() const { return fPendingRedraw; }

    // ---- Hidden columns: the stored visibility is what is saved; while the flag is on a
    // hidden column is still displayed.
    void SetColumnVisible(int32_t column, bool visible);
    bool IsColumnVisible(int32_t column) const;
    bool ShowsHiddenColumns() const { return fShowHidden != 0; }
    void SetShowHiddenColumns(bool on);
    int32_t GetStretchColumn() const override;

    // ---- Keeping the selection arrays in step with column changes.
    using VGridView::InsertColumns;
    void InsertColumns(int32_t at, int32_t count, bool adjust) override;
    void RemoveColumns(int32_t at, int32_t count, bool deleteSubviews, bool adjust) override;
    bool MoveColumnAndSelection(int32_t from, int32_t to);

    void DrawCell(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column, int32_t row, int32_t x,
        int32_t y, int32_t width, int32_t height, bool currentPane, int16_t layer, intptr_t arg) override;
    void DrawColumnHeader(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column, int32_t x,
        int32_t y, int32_t width, int32_t height, int16_t layer, intptr_t arg) override;

private:
    static bool Flag(const std::vector<uint8_t>& v, int32_t column)
    {
        return column >= 1 && size_t(column) <= v.size() && v[size_t(column) - 1] != 0;
    }
    void ApplyDisplayedVisibility();
    void TellOwnerSelection(int32_t from, int32_t count, int16_t mode, int16_t kind);

    LayoutGridOwner* fLayoutOwner;
    TbMenu* fMenu = nullptr;
    std::vector<std::unique_ptr<VCommand>> fCommands;
    std::vector<uint8_t> fSelectedHeaders, fSelectedColumns;
    int32_t fAnchor = 1;
    int32_t fPendingRedraw = 0;
    uint8_t fShowHidden = 1;
};
