#include "framework/windows/VChooser.h"

#include "framework/graphics/VPainter.h"
#include "framework/windows/VKeyCodes.h"

#include <algorithm>

VChooser::VChooser(VFrame* parent, int16_t cellWidth, int16_t cellHeight, const std::vector<VObject*>* items,
    int32_t selectionCode, int32_t activateCode, const VRect* rect)
    : VScrolledView(parent, rect), fCellWidth(std::max<int16_t>(cellWidth, 1)),
      fCellHeight(std::max<int16_t>(cellHeight, 1)), fSelectionCode(selectionCode), fActivateCode(activateCode)
{
    SetFocusable(true);
    SetWidthFollowsFrame(true);
    SetItems(items);
}

int32_t VChooser::Columns() const { return std::max(1, GetWidth() / fCellWidth); }

void VChooser::Grid(int32_t* rows, int32_t* columns) const
{
    *columns = Columns();
    *rows = (CountItems() + *columns - 1) / *columns;
}

void VChooser::Regrid()
{
    if (fItems == nullptr) {
        SetExtentHeight(0, true, 1);
        return;
    }
    int32_t rows, columns;
    Grid(&rows, &columns);
    SetExtentHeight(rows * fCellHeight, true, 1);
}

void VChooser::SetItems(const std::vector<VObject*>* items)
{
    ScrollTo(0, 0, false, 0);
    fItems = items;
    fSelection = 0;
    Regrid();
}

void VChooser::SetItemsSelectingFirst(const std::vector<VObject*>* items)
{
    SetItems(items);
    if (fSelectFirst && CountItems() > 0)
        Select(1, false);
}

void VChooser::SetCellSize(int16_t width, int16_t height)
{
    width = std::max<int16_t>(width, 1);
    height = std::max<int16_t>(height, 1);
    if (width == fCellWidth && height == fCellHeight)
        return;
    fCellWidth = width;
    fCellHeight = height;
    Regrid();
}

void VChooser::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    const bool changed = width != GetWidth() || height != GetHeight();
    VScrolledView::SetSize(width, height, redraw);
    if (changed)
        Regrid();
}

VObject* VChooser::SelectedItem() const
{
    return fSelection >= 1 && fSelection <= CountItems() ? (*fItems)[size_t(fSelection - 1)] : nullptr;
}

void VChooser::InvalidateCell(int32_t index)
{
    if (index < 1)
        return;
    const int32_t columns = Columns();
    InvalidateRect(((index - 1) % columns) * fCellWidth, ((index - 1) / columns) * fCellHeight, fCellWidth,
        fCellHeight, kInvalImmediate);
}

void VChooser::Select(int32_t index, bool scroll)
{
    if (index == fSelection || index < 0 || index > CountItems())
        return;
    if (scroll && index != 0 && GetParent() != nullptr) {
        const int32_t top = ((index - 1) / Columns()) * fCellHeight, bottom = top + fCellHeight;
        int32_t delta = 0;
        if (top < GetScrollY())
            delta = top - GetScrollY();
        else if (bottom > GetScrollY() + GetHeight())
            delta = bottom - (GetScrollY() + GetHeight());
        if (delta != 0)
            NotifyParent(this, kNotifyScrollVertical, delta);
    }
    const int32_t old = fSelection;
    fSelection = index;
    if (IsShown() && GetParent() != nullptr) {
        InvalidateCell(old);
        InvalidateCell(index);
    }
}

void VChooser::SelectItem(VObject* item, bool scroll)
{
    for (int32_t i = 0; i < CountItems(); ++i)
        if ((*fItems)[size_t(i)] == item) {
            Select(i + 1, scroll);
            return;
        }
}

void VChooser::DrawCell(VPainter&, VObject*, bool) { }

void VChooser::Draw(VPainter& painter)
{
    painter.SetFillColor(27);
    painter.SetFillPattern(6);
    painter.PaintRect(GetScrollX(), GetScrollY(), GetWidth(), GetHeight());
    const int32_t columns = Columns(), count = CountItems();
    const int32_t firstRow = GetScrollY() / fCellHeight;
    const int32_t lastRow = (GetScrollY() + GetHeight()) / fCellHeight;
    for (int32_t row = firstRow; row <= lastRow; ++row)
        for (int32_t col = 0; col < columns; ++col) {
            const int32_t index = row * columns + col + 1;
            if (index > count)
                return;
            painter.PushOrigin(col * fCellWidth, row * fCellHeight);
            DrawCell(painter, (*fItems)[size_t(index - 1)], index == fSelection);
            painter.PopOrigin();
        }
}

void VChooser::MoveTo(int32_t index)
{
    if (index < 1 || index > CountItems() || index == fSelection)
        return;
    Select(index, true);
    if (fSelectionCode != 0)
        NotifyParent(this, fSelectionCode, fSelection);
}

bool VChooser::MouseDown(VClic& click)
{
    if (click.IsDoubleClick() && fSelection != 0 && fActivateCode != 0) {
        NotifyParent(this, fActivateCode, fSelection);
        return true;
    }
    const int32_t columns = Columns();
    int32_t index = 0;
    if (click.x >= 0 && click.y >= 0 && click.x / fCellWidth < columns) {
        index = click.x / fCellWidth + 1 + columns * (click.y / fCellHeight);
        if (index > CountItems())
            index = 0;
    }
    if (index == fSelection || (index == 0 && fSelectFirst))
        return true;
    Select(index, true);
    if (fSelectionCode != 0)
        NotifyParent(this, fSelectionCode, fSelection);
    return true;
}

int32_t VChooser::KeyDown(const TbEventRecord& event)
{
    const int32_t columns = Columns(), count = CountItems();
    const bool shift = (event.modifiers & kModifierShift) != 0;
    switch (EventKeyCode(event)) {
    case kKeyTab: MoveTo(fSelection + (shift ? -1 : 1)); return 0;
    case kKeyRight: MoveTo(fSelection + 1); return 0;
    case kKeyLeft: MoveTo(fSelection - 1); return 0;
    case kKeyPageUp: MoveTo(1); return 0;
    case kKeyPageDown: MoveTo(count); return 0;
    case kKeyUp:
        if (fSelection > columns)
            MoveTo(fSelection - columns);
        return 0;
    case kKeyDown:
        if (fSelection + columns <= count)
            MoveTo(fSelection + columns);
        return 0;
    case kKeyReturn:
    case kKeyEnter:
        if (fActivateCode == 0)
            return 1;
        NotifyParent(this, fActivateCode, fSelection);
        return 0;
    default: return 1;
    }
}

int32_t VChooser::GetVerticalLineStep(bool) { return fCellHeight; }

int32_t VChooser::GetVerticalPageStep(bool)
{
    return std::max<int32_t>(fCellHeight, (GetHeight() + fCellHeight - 1) / fCellHeight * fCellHeight);
}
