/*
 * Mouse clicks on the grid and its header strip are turned into GridClick values and handled by
 * CellClick and HeaderClick. These report each selection change to the layout owner, or apply it
 * to the view's own flags when there is no owner. Columns are numbered from 1, so column n has its
 * flag at index n - 1, and inserting, removing or moving columns shifts the flags along with them.
 * Redraws are gathered in a pending bit until FlushPendingRedraw runs. Menu choices come back
 * through Notify and act on the anchor column that the last clicks left.
 */
#include "forms/listbox/VLayoutGridView.h"

#include "forms/services/LayoutGridServices.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VCommand.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"

#include <algorithm>

namespace {

constexpr int32_t kFullRedraw = 0x10;
constexpr int32_t kSelectionColor = 0x3168D5;

// The position is 1-based and clamped to one past the end, so a far position appends: with 3
// flags, 9 becomes 4 and the new zeros follow the last flag.
void InsertFlags(std::vector<uint8_t>& v, int32_t at, int32_t count)
{
    at = std::clamp(at, 1, int32_t(v.size()) + 1);
    v.insert(v.begin() + (at - 1), size_t(count), uint8_t(0));
}

// A start outside the flags is ignored and a long count is cut at the end: with 5 flags, at 4 and
// count 10, indices 3 and 4 go. The count must be at least 1, which RemoveColumns checks.
void RemoveFlags(std::vector<uint8_t>& v, int32_t at, int32_t count)
{
    if (at < 1 || size_t(at) > v.size())
        return;
    const size_t last = std::min(v.size(), size_t(at - 1 + count));
    v.erase(v.begin() + (at - 1), v.begin() + long(last));
}

} // namespace

VLayoutGridView::VLayoutGridView(LayoutGridOwner* owner) : VGridView(nullptr, nullptr), fLayoutOwner(owner) {}

// The menu exists only once ShowContextMenu has loaded it. The commands go with their unique_ptrs,
// and the owner is not the view's to delete.
VLayoutGridView::~VLayoutGridView()
{
    if (fMenu)
        TbMenuDispose(fMenu);
}

void VLayoutGridView::InvalidateSubview(VFrame*)
{
    if (fLayoutOwner)
        fLayoutOwner->InvalidateInEditor();
}

void VLayoutGridView::InvalidateArea(const VRect&)
{
    if (fLayoutOwner)
        fLayoutOwner->InvalidateInEditor();
}

// ---- Selection

bool VLayoutGridView::SelectColumnRange(int32_t from, int32_t count, int16_t mode, bool headers)
{
    std::vector<uint8_t>& v = headers ? fSelectedHeaders : fSelectedColumns;
    // The flags are first fitted to the present column count; columns they did not cover yet start
    // unselected.
    v.resize(size_t(std::max(0, GetColumnCount())), 0);
    bool changed = false;
    for (int32_t c = 1; c <= int32_t(v.size()); ++c) {
        const bool inRange = c >= from && c < from + count;
        uint8_t now = v[size_t(c) - 1];
        // With 4 columns, from 2 and count 2, mode 0 gives 0 1 1 0, while modes 1 and 2 leave
        // columns 1 and 4 as they were.
        if (mode == 0)
            now = inRange ? 1 : 0;
        else if (inRange)
            now = mode == 1 ? 1 : 0;
        changed |= now != v[size_t(c) - 1];
        v[size_t(c) - 1] = now;
    }
    // An unchanged selection asks for no redraw. A change is drawn once FlushPendingRedraw is
    // called.
    if (changed)
        fPendingRedraw |= kFullRedraw;
    return changed;
}

void VLayoutGridView::ClearSelections()
{
    std::fill(fSelectedHeaders.begin(), fSelectedHeaders.end(), 0);
    std::fill(fSelectedColumns.begin(), fSelectedColumns.end(), 0);
    fPendingRedraw |= kFullRedraw;
}

bool VLayoutGridView::AnySelected(bool headers) const
{
    const std::vector<uint8_t>& v = headers ? fSelectedHeaders : fSelectedColumns;
    return std::any_of(v.begin(), v.end(), [](uint8_t b) { return b != 0; });
}

// Clearing the bit makes a second call do nothing until something sets it again.
void VLayoutGridView::FlushPendingRedraw()
{
    if (fPendingRedraw & kFullRedraw) {
        fPendingRedraw &= ~kFullRedraw;
        Invalidate(kInvalDeferred);
        if (fLayoutOwner)
            fLayoutOwner->InvalidateInEditor();
    }
}

// Kind 1 means columns and 2 headers. With an owner, the flags are not touched here; the owner
// gets the same range and mode instead.
void VLayoutGridView::TellOwnerSelection(int32_t from, int32_t count, int16_t mode, int16_t kind)
{
    if (fLayoutOwner)
        fLayoutOwner->SelectSubObjects(from, count, mode, kind);
    else
        SelectColumnRange(from, count, mode, kind == 2);
}

// ---- Clicks

void VLayoutGridView::HeaderClick(int32_t b, const GridClick& click)
{
    const bool menu = (click.modifiers & kModifierControl) != 0;
    // Beyond the last column there is nothing to select, but the menu still opens, with its column
    // commands off.
    if (!IsColumnNumberValid(b)) {
        if (menu)
            ShowContextMenu(VPoint(click.x < 0 ? 0 : click.x, 0), false);
        return;
    }
    // A press on a column border sizes the column.
    if (click.x >= 0 && SizingColumnAt(click.x) != 0) {
        int32_t sized = 0;
        // When the tracking reports no sizing, the press goes on as an ordinary header click.
        if (TrackColumnSizing(click.x, false, &sized)) {
            if (fLayoutOwner)
                fLayoutOwner->NoteObjectChanged();
            return;
        }
    }
    // Going from columns to headers starts over at the first column.
    if (AnySelected(false)) {
        // Mode 2 over all columns deselects them. With the anchor back at 1, a shift click on
        // header 3 then selects headers 1 to 3.
        TellOwnerSelection(1, GetColumnCount(), 2, 1);
        fAnchor = 1;
    }
    const bool shift = (click.modifiers & kModifierShift) != 0;
    if (menu) {
        // The clicked header is selected alone and made the anchor before the menu opens, because
        // Notify passes the anchor to the column commands. The flush comes first so that the
        // selection is invalidated before the menu tracks the mouse.
        TellOwnerSelection(b, 1, 0, 2);
        fAnchor = b;
        FlushPendingRedraw();
        ShowContextMenu(VPoint(click.x < 0 ? 0 : click.x, 0), true);
        return;
    }
    if (shift) {
        // The anchor may lie on either side: anchor 5 and a click on 2 give columns 2 to 5, a
        // count of 4. The anchor stays, so the next shift click measures from the same column.
        const int32_t from = std::min(fAnchor, b), to = std::max(fAnchor, b);
        TellOwnerSelection(from, to - from + 1, 0, 2);
        FlushPendingRedraw();
        return;
    }
    if (click.modifiers & kModifierCommand) {
        TellOwnerSelection(b, 1, IsHeaderSelected(b) ? 2 : 1, 2);
    } else {
        TellOwnerSelection(b, 1, 0, 2);
        int32_t to = 0;
        // A plain press may become a drag. Double clicks are looked at only when no move to a
        // valid column was tracked.
        if (click.x >= 0 && TrackColumnMove(click.x, b, 0, &to) && to >= 1) {
            if (MoveColumnAndSelection(b, to)) {
                if (fLayoutOwner) {
                    fLayoutOwner->MoveColumnSubObjects(b, to);
                    fLayoutOwner->NoteObjectChanged();
                }
                // The anchor set below must follow the column to its new place.
                b = to;
            }
        } else if (click.isDouble && fLayoutOwner) {
            fLayoutOwner->OpenPropertyList();
        }
    }
    fAnchor = b;
    fPendingRedraw |= kFullRedraw;
    FlushPendingRedraw();
}

void VLayoutGridView::CellClick(int32_t b, const GridClick& click)
{
    // Everything happens on the press; the release is dropped here.
    if (click.isUp)
        return;
    const bool menu = (click.modifiers & kModifierControl) != 0;
    if (!IsColumnNumberValid(b)) {
        if (menu)
            ShowContextMenu(VPoint(std::max(0, click.cellX), std::max(0, click.cellY)), false);
        return;
    }
    if (AnySelected(true)) {
        TellOwnerSelection(1, GetColumnCount(), 2, 2);
        fAnchor = 1;
    }
    // From here on a redraw has to be asked for again, so an Option click, which leaves the
    // selection of columns alone, ends without one.
    fPendingRedraw &= ~kFullRedraw;
    if (menu) {
        TellOwnerSelection(b, 1, 0, 1);
        fAnchor = b;
        FlushPendingRedraw();
        ShowContextMenu(VPoint(std::max(0, click.cellX), std::max(0, click.cellY)), true);
        return;
    }
    if (click.modifiers & kModifierOption) {
        if (fLayoutOwner)
            fLayoutOwner->EditColumnMethod(b);
        return;
    }
    if (click.modifiers & kModifierShift) {
        const int32_t from = std::min(fAnchor, b), to = std::max(fAnchor, b);
        TellOwnerSelection(from, to - from + 1, 0, 1);
    } else if (click.modifiers & kModifierCommand) {
        TellOwnerSelection(b, 1, IsColumnSelected(b) ? 2 : 1, 1);
        fAnchor = b;
    } else {
        TellOwnerSelection(b, 1, 0, 1);
        fAnchor = b;
        if (click.isDouble && fLayoutOwner)
            fLayoutOwner->OpenPropertyList();
    }
    fPendingRedraw |= kFullRedraw;
    FlushPendingRedraw();
}

void VLayoutGridView::CellClicked(VCellScrolledView*, int32_t column, int32_t, const VClic& click)
{
    GridClick c;
    c.modifiers = click.HasRecord() ? click.GetRecord().modifiers : 0;
    // A right click is treated as a Control click, the modifier CellClick takes as the request for
    // the menu.
    if (click.IsRight())
        c.modifiers |= kModifierControl;
    c.when = click.GetTime();
    c.isDouble = click.IsDoubleClick();
    c.isUp = click.IsUp();
    c.cellX = click.x;
    c.cellY = click.y;
    CellClick(column, c);
}

void VLayoutGridView::ColumnHeaderClicked(VCellScrolledView* strip, int32_t column, int32_t, const VClic& click)
{
    GridClick c;
    // The strip's scroll offset is added so that x counts from the start of the whole header row:
    // a click at 40 with the strip scrolled by 100 gives 140.
    c.x = click.x + (strip != nullptr ? strip->GetScrollX() : 0);
    c.modifiers = click.HasRecord() ? click.GetRecord().modifiers : 0;
    if (click.IsRight())
        c.modifiers |= kModifierControl;
    c.when = click.GetTime();
    c.isDouble = click.IsDoubleClick();
    HeaderClick(column, c);
}

// ---- The context menu

VCommand* VLayoutGridView::GetCommand(int32_t id) const
{
    // Until the menu has been loaded there are no commands and the answer is null.
    if (id < kCommandProperties || id > kCommandShowHiddenColumns || fCommands.empty())
        return nullptr;
    return fCommands[size_t(id - kCommandProperties)].get();
}

void VLayoutGridView::ShowContextMenu(const VPoint& at, bool columnCommands)
{
    // If the resource cannot be loaded, nothing is kept and the next call tries again. The
    // commands are pushed in id order, which lets an id minus 100 serve as index.
    if (!fMenu) {
        fMenu = TbMenuGetResource(kContextMenuId);
        if (!fMenu)
            return;
        for (int32_t id = kCommandProperties; id <= kCommandShowHiddenColumns; ++id)
            fCommands.push_back(std::make_unique<VCommand>(id));
    }
    for (int32_t id = kCommandProperties; id <= kCommandShowHiddenColumns; ++id) {
        // Duplicate and delete need a column. Command and menu item are switched together so that
        // they agree.
        const bool on = (id != kCommandDuplicateColumn && id != kCommandDeleteColumn) || columnCommands;
        fCommands[size_t(id - kCommandProperties)]->SetEnabled(on, false);
        const int16_t item = int16_t(id - kCommandProperties + 1);
        if (on)
            TbMenuItemEnable(fMenu, item);
        else
            TbMenuItemDisable(fMenu, item);
    }
    TbMenuItemCheck(fMenu, int16_t(kCommandShowHiddenColumns - kCommandProperties + 1), fShowHidden != 0);
    int32_t sx = 0, sy = 0;
    GetScreenOrigin(&sx, &sy);
    // The low 16 bits are the item number, counted from 1: item 2 becomes command 101. A 0 matches
    // no item and sends nothing.
    const int32_t chosen = TbMenuPopUpTrack(fMenu, int16_t(sy + at.y), int16_t(sx + at.x), 1) & 0xFFFF;
    if (chosen >= 1 && chosen <= kCommandShowHiddenColumns - kCommandProperties + 1)
        Notify(this, kCommandProperties + chosen - 1, 0);
}

bool VLayoutGridView::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    switch (code) {
    case kCommandInsertColumn:
    case kCommandDuplicateColumn:
    case kCommandDeleteColumn:
        if (fLayoutOwner)
            fLayoutOwner->DoColumnCommand(code, fAnchor);
        // The code counts as handled even without an owner.
        return true;
    case kCommandShowHiddenColumns:
        SetShowHiddenColumns(fShowHidden == 0);
        return true;
    case kCommandProperties:
        if (fLayoutOwner)
            fLayoutOwner->OpenPropertyList();
        return true;
    default:
        return VGridView::Notify(sender, code, data);
    }
}

// ---- Hidden columns

void VLayoutGridView::ApplyDisplayedVisibility()
{
    // A column is displayed if it is stored as visible or if hidden columns are shown. The layout
    // is updated once, after the last column.
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (VGridColumn* g = GetColumn(c))
            g->visible = g->GetStoredVisible() || fShowHidden != 0;
    UpdateLayout(true);
}

void VLayoutGridView::SetColumnVisible(int32_t column, bool visible)
{
    // Column 0 stands for all columns.
    const int32_t from = column == 0 ? 1 : column, to = column == 0 ? GetColumnCount() : column;
    for (int32_t c = from; c <= to; ++c)
        if (VGridColumn* g = GetColumn(c)) {
            g->SetStoredVisible(visible);
            // While hidden columns are shown, only the stored value changes and the column stays
            // on display.
            if (!fShowHidden)
                g->visible = visible;
        }
    UpdateLayout(true);
}

bool VLayoutGridView::IsColumnVisible(int32_t column) const
{
    VGridColumn* g = GetColumn(column);
    return g != nullptr && g->GetStoredVisible();
}

void VLayoutGridView::SetShowHiddenColumns(bool on)
{
    fShowHidden = on ? 1 : 0;
    ApplyDisplayedVisibility();
}

int32_t VLayoutGridView::GetStretchColumn() const
{
    // With hidden columns on display the last column stretches; otherwise the base class decides.
    if (fShowHidden)
        return GetColumnCount();
    return VGridView::GetStretchColumn();
}

// ---- Columns

void VLayoutGridView::InsertColumns(int32_t at, int32_t count, bool adjust)
{
    if (count < 1 || at < 1)
        return;
    // Taken before the base class adds the columns: with 3 columns, position 10 becomes 4.
    const int32_t where = std::min(at, GetColumnCount() + 1);
    VGridView::InsertColumns(at, count, adjust);
    // The count now includes the new columns, so the flags are first brought to the old length and
    // then opened up at the insertion point.
    fSelectedHeaders.resize(size_t(std::max(0, GetColumnCount() - count)), 0);
    fSelectedColumns.resize(fSelectedHeaders.size(), 0);
    InsertFlags(fSelectedHeaders, where, count);
    InsertFlags(fSelectedColumns, where, count);
}

void VLayoutGridView::RemoveColumns(int32_t at, int32_t count, bool deleteSubviews, bool adjust)
{
    if (at > GetColumnCount() || at < 1 || count < 1)
        return;
    RemoveFlags(fSelectedHeaders, at, count);
    RemoveFlags(fSelectedColumns, at, count);
    VGridView::RemoveColumns(at, count, deleteSubviews, adjust);
    // The anchor is pulled back to the last column, or to 1 when none is left.
    if (fAnchor > GetColumnCount())
        fAnchor = std::max(1, GetColumnCount());
}

// The flags move only after the grid accepted the move. The flag is taken out before it is put
// back, so `to` is the final position: moving 2 to 4 turns A B C D into A C D B.
bool VLayoutGridView::MoveColumnAndSelection(int32_t from, int32_t to)
{
    if (!MoveColumn(from, to))
        return false;
    for (std::vector<uint8_t>* v : { &fSelectedHeaders, &fSelectedColumns }) {
        v->resize(size_t(GetColumnCount()), 0);
        const uint8_t moved = (*v)[size_t(from) - 1];
        v->erase(v->begin() + (from - 1));
        v->insert(v->begin() + (to - 1), moved);
    }
    return true;
}

// ---- Drawing: as at run time, the selected columns and headers highlighted.

void VLayoutGridView::DrawCell(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column,
    int32_t row, int32_t x, int32_t y, int32_t width, int32_t height, bool currentPane, int16_t layer, intptr_t arg)
{
    VGridColumn* g = GetColumn(column);
    // Without a column object the base class draws the cell.
    if (g == nullptr) {
        VGridView::DrawCell(painter, region, pane, column, row, x, y, width, height, currentPane, layer, arg);
        return;
    }
    g->DrawCell(*this, painter, column, row, x, y, width, height, IsColumnSelected(column) ? 1 : 0, 0);
}

void VLayoutGridView::DrawColumnHeader(VPainter& painter, VRegion* region, VCellScrolledView* pane, int32_t column,
    int32_t x, int32_t y, int32_t width, int32_t height, int16_t layer, intptr_t arg)
{
    // The base class draws first, or it would paint over the frame. The frame is four bars 2 thick
    // inside the header: at height 20 the lower one starts at y + 18.
    VGridView::DrawColumnHeader(painter, region, pane, column, x, y, width, height, layer, arg);
    if (!IsHeaderSelected(column))
        return;
    painter.SetFillRGBColor(gdi::RGB(uint8_t(kSelectionColor >> 16), uint8_t(kSelectionColor >> 8),
        uint8_t(kSelectionColor)));
    painter.PaintRect(x, y, width, 2);
    painter.PaintRect(x, y + height - 2, width, 2);
    painter.PaintRect(x, y, 2, height);
    painter.PaintRect(x + width - 2, y, 2, height);
}
