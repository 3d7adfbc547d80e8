/*
 * Shows several arrays as columns and keeps the current row in the arrays themselves, not in the
 * view. Changes of columns, row height or view size end in Recompute, which fits the column widths
 * and sets the scrolled extent; an update bracket holds it back until the outermost EndUpdate.
 * Mouse and key handling set the arrays' current index, redraw, and then notify the parent. Rows
 * count from 1 throughout, so row r starts at (r - 1) * fRowHeight. The check list adds toggling
 * of the booleans in its first column to the same flow.
 */
#include "framework/windows/VArrayView.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VScrollBar.h"
#include "framework/windows/VKeyCodes.h"

#include <algorithm>

VArrayView::VArrayView(VFrame* parent, int32_t clickCode, int32_t doubleClickCode, const VRect* rect)
    : VScrolledView(parent, rect), fClickCode(clickCode), fDoubleClickCode(doubleClickCode)
{
    SetFocusable(true);
    // Without a horizontal scroll bar the columns must fit the frame, so Recompute stretches them;
    // with one, their sum becomes the scrolled width.
    auto* scroller = dynamic_cast<VViewScroller*>(parent);
    if (scroller == nullptr || !scroller->HasHorizontalBar())
        SetWidthFollowsFrame(true);
}

int32_t VArrayView::CountRows() const
{
    // The longest array decides, so shorter columns simply end early in Draw.
    int32_t rows = 0;
    for (const Column& c : fColumns)
        rows = std::max(rows, c.array->GetCount());
    return rows;
}

void VArrayView::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VScrolledView::SetSize(width, height, redraw);
    Recompute();
}

void VArrayView::SetRowHeight(int16_t height)
{
    // At least 1, because Draw and MouseDown divide by the row height.
    fRowHeight = std::max<int16_t>(height, 1);
    Recompute();
}

void VArrayView::AddColumn(VArrayValue* array, int16_t width, bool stretch)
{
    // Null arrays are refused here because the loops over the columns use c.array without a check.
    if (array == nullptr)
        return;
    fColumns.push_back(Column { array, width, stretch });
    if (fColumns.size() == 1)
        fCurrent = array;
    Recompute();
}

void VArrayView::RemoveAllColumns()
{
    fColumns.clear();
    fCurrent = nullptr;
    Recompute();
}

void VArrayView::EndUpdate()
{
    // Brackets nest and only the outermost one recomputes; an EndUpdate without a BeginUpdate is
    // ignored.
    if (fUpdateDepth > 0 && --fUpdateDepth == 0)
        Recompute();
}

void VArrayView::Recompute()
{
    if (fUpdateDepth > 0)
        return;
    int32_t total = 0;
    for (const Column& c : fColumns)
        total += c.width;
    if (WidthFollowsFrame() && total != GetWidth()) {
        // The difference goes to the stretching columns by their widths, the last the rest.
        int32_t stretchTotal = 0, last = -1;
        for (size_t i = 0; i < fColumns.size(); ++i)
            if (fColumns[i].stretch) {
                stretchTotal += fColumns[i].width;
                last = int32_t(i);
            }
        // Example: a view 260 wide with columns 20 (fixed), 100 and 50 (stretching) has a total of
        // 170 and a difference of 90. The shares are 90 * 100 / 150 = 60 and the remaining 30,
        // giving 20, 160 and 80. A view that is too narrow gives a negative difference and shrinks
        // the columns the same way.
        const int32_t difference = GetWidth() - total;
        int32_t given = 0;
        for (size_t i = 0; last >= 0 && i < fColumns.size(); ++i) {
            Column& c = fColumns[i];
            if (!c.stretch)
                continue;
            // The last stretching column takes what is left, so pixels lost in the integer
            // division don't leave a gap. The product is taken in 64 bits to keep it from
            // overflowing.
            int32_t share = int32_t(i) == last ? difference - given
                : stretchTotal > 0 ? int32_t(int64_t(difference) * c.width / stretchTotal) : 0;
            given += share;
            c.width = int16_t(std::clamp<int32_t>(c.width + share, 0, 32767));
        }
    } else if (total != GetExtentWidth() && !WidthFollowsFrame()) {
        SetExtentWidth(total, true, 1);
    }
    SetExtentHeight(CountRows() * fRowHeight, true, 1);
}

void VArrayView::Draw(VPainter& painter)
{
    painter.SetFillColor(27);
    painter.SetFillPattern(6);
    painter.PaintRect(GetScrollX(), GetScrollY(), std::max(GetWidth(), GetExtentWidth()), GetHeight());
    if (fColumns.empty())
        return;
    const int32_t top = GetScrollY();
    // Only rows near the visible part are drawn. With row height 14, scroll 30 and view height
    // 100, first is 30 / 14 = 2 and last is 144 / 14 = 10; row 10 starts at 126, just above the
    // lower edge at 130.
    const int32_t first = std::max(1, top / fRowHeight);
    const int32_t last = (top + GetHeight() + fRowHeight) / fRowHeight;
    int32_t x = 0;
    for (const Column& c : fColumns) {
        const VArrayValue* a = c.array;
        const int32_t current = a->GetCurrentIndex();
        for (int32_t row = first; row <= last && row <= a->GetCount(); ++row) {
            const int32_t y = (row - 1) * fRowHeight;
            // Elements of kind 1 are drawn as a theme element in state 0 or 1 and skip the text
            // and the highlight below.
            if (a->GetElementKind() == 1) {
                painter.DrawThemeElement(13, a->GetBoolean(row) ? 1 : 0, x, y, c.width, fRowHeight, nullptr, nullptr);
                continue;
            }
            VStr<255> text;
            // An element held as an object gives text only when it is a string; where the array
            // has no object to hand out, it formats the value itself.
            if (const VValue* element = a->GetValuePtrAt(row)) {
                if (const auto* s = dynamic_cast<const VString*>(element))
                    text.CopyChars(*s);
            } else {
                a->FormatInto(text, nullptr, row);
            }
            const bool highlighted = row == current;
            if (highlighted) {
                painter.SetFillColor(30);
                painter.SetFillPattern(6);
                painter.PaintRect(x, y, c.width, fRowHeight);
            }
            painter.UseSystemFont(5);
            painter.SetTextColor(highlighted ? 28 : 25);
            painter.SetTextMode(1);
            painter.DrawTextInBox(text, 0, 1, x + 2, y, c.width - 4, fRowHeight, false);
        }
        x += c.width;
    }
}

void VArrayView::Redraw()
{
    if (IsShown())
        Invalidate(kInvalImmediate);
}

bool VArrayView::CellClicked(VArrayValue*, int32_t, VArrayValue*, int32_t) { return false; }

bool VArrayView::MouseDown(VClic& click)
{
    if (fColumns.empty())
        return true;
    // Handled before any row is worked out, so a double click leaves the current row alone and
    // counts even below the last row.
    if (click.IsDoubleClick() && fDoubleClickCode != 0) {
        NotifyParent(this, fDoubleClickCode, reinterpret_cast<intptr_t>(fCurrent));
        return true;
    }
    const int32_t row = click.y / fRowHeight + 1;
    // The sign needs its own test: with row height 14, y = -5 divides to 0 and would pass for row
    // 1.
    if (click.y < 0 || row > CountRows())
        return true;
    // The state before the click is kept for CellClicked, since the loops below overwrite both the
    // row and the current array.
    const int32_t previousRow = fColumns.front().array->GetCurrentIndex();
    VArrayValue* previousArray = fCurrent;
    bool changed = false;
    for (Column& c : fColumns) {
        // Arrays too short for the row keep their own current index.
        if (row <= c.array->GetCount() && c.array->GetCurrentIndex() != row) {
            c.array->SetCurrentIndex(row);
            changed = true;
        }
    }
    int32_t x = 0;
    for (Column& c : fColumns) {
        if (click.x >= x && click.x < x + c.width) {
            fCurrent = c.array;
            break;
        }
        x += c.width;
    }
    // CellClicked stands first so that it runs even when the row has already changed; the other
    // way round, || would skip it.
    changed = CellClicked(fCurrent, row, previousArray, previousRow) || changed;
    if (!changed)
        return true;
    Redraw();
    if (fClickCode != 0)
        NotifyParent(this, fClickCode, reinterpret_cast<intptr_t>(fCurrent));
    return true;
}

void VArrayView::SelectRow(int32_t row)
{
    for (Column& c : fColumns)
        if (row >= 1 && row <= c.array->GetCount())
            c.array->SetCurrentIndex(row);
    // Scrolls just far enough to show the whole row. Row 10 at height 14 spans 126 to 140; with
    // scroll 0 and view height 100 the delta is 40. A row above the view gives a negative delta.
    const int32_t top = (row - 1) * fRowHeight, bottom = top + fRowHeight;
    int32_t delta = 0;
    if (top < GetScrollY())
        delta = top - GetScrollY();
    else if (bottom > GetScrollY() + GetHeight())
        delta = bottom - (GetScrollY() + GetHeight());
    if (delta != 0 && GetParent() != nullptr)
        NotifyParent(this, kNotifyScrollVertical, delta);
    Redraw();
}

int32_t VArrayView::KeyDown(const TbEventRecord& event)
{
    // Returns 0 for a key that was used and 1 for one the list has no use for.
    const int32_t key = EventKeyCode(event);
    if (key == kKeyReturn || key == kKeyEnter) {
        if (fDoubleClickCode == 0)
            return 1;
        NotifyParent(this, fDoubleClickCode, reinterpret_cast<intptr_t>(fCurrent));
        return 0;
    }
    if ((key != kKeyUp && key != kKeyDown) || fColumns.empty())
        return 1;
    VArrayValue* first = fColumns.front().array;
    const int32_t row = first->GetCurrentIndex() + (key == kKeyUp ? -1 : 1);
    // An arrow at either end of the first column is used up without moving or notifying.
    if (row < 1 || row > first->GetCount())
        return 0;
    SelectRow(row);
    if (fClickCode != 0)
        NotifyParent(this, fClickCode, reinterpret_cast<intptr_t>(fCurrent));
    return 0;
}

// ---- VCheckList

bool VCheckList::CellClicked(VArrayValue* array, int32_t row, VArrayValue*, int32_t)
{
    // Only the flag column toggles; a click on a name just moves the current row.
    if (CountColumns() == 0 || array != GetColumnArray(0) || row < 1 || row > array->GetCount())
        return false;
    array->FromBoolean(!array->GetBoolean(row), row);
    return true;
}

int32_t VCheckList::KeyDown(const TbEventRecord& event)
{
    if (EventKeyCode(event) != kKeySpace)
        return VArrayView::KeyDown(event);
    if (CountColumns() == 0)
        return 1;
    // Space toggles the flag of the current row, and the notification carries the flag array
    // whichever column is current.
    VArrayValue* flags = GetColumnArray(0);
    const int32_t row = flags->GetCurrentIndex();
    if (row >= 1 && row <= flags->GetCount()) {
        flags->FromBoolean(!flags->GetBoolean(row), row);
        Redraw();
        if (GetClickCode() != 0)
            NotifyParent(this, GetClickCode(), reinterpret_cast<intptr_t>(flags));
    }
    return 0;
}

void VCheckList::SetItems(VArrayValue* flags, VArrayValue* names)
{
    // The bracket keeps Recompute from running on the half-built columns. In a view 200 wide the
    // names start at 180, so the total already fits and nothing is redistributed.
    BeginUpdate();
    RemoveAllColumns();
    AddColumn(flags, 20, false);
    AddColumn(names, int16_t(std::max(0, GetWidth() - 20)), true);
    EndUpdate();
}
