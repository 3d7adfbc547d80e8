/*
 * Keeps the columns of a list box grid and the row arrays beside them in step, and lets the user
 * select, edit, sort, size and move cells. Columns live as VGridColumn records in the base cell
 * view, numbered from 1; the selection and three row style arrays belong to the grid and are
 * matched to the columns' row count by SynchronizeRowCount. Widening the last visible column to
 * fill the pane changes its stored size, so code that renumbers, measures or saves columns must
 * undo or see through that stretch. At most one cell is edited at a time: StartCellEdit opens the
 * box, and EndCellEdit commits and removes it. Layouts are stored in two forms, a plain stream and
 * tagged chunks, and in both the read order must match the write order.
 */
#include "forms/listbox/VGridView.h"

#include "forms/listbox/VGridDraggers.h"
#include "forms/listbox/VGridInput.h"

#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/files/VIFFFile.h"
#include "framework/files/VStream.h"
#include "framework/graphics/CXPTheme.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/LanguageValue.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>

namespace {

// 0x00RRGGBB from a device colour (red in the low byte) and back.
int32_t RgbOfRef(uint32_t ref) { return int32_t(((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF)); }

// The selection and row arrays: an unbound array, or one whose variable has no name, is none.
bool Bound(const std::unique_ptr<VGridVarData>& d) { return d && d->GetStoredName()[0] != 0; }

void WriteName(VStream* stream, const VGridVarData* data)
{
    // An unbound array still writes its name, as an empty text. The reader takes a fixed number of
    // names, so leaving one out would shift every field that follows.
    VText name;
    if (data != nullptr && data->GetStoredName()[0] != 0)
        data->GetVariableName(name);
    name.WriteToStream(stream, 0);
}

} // namespace

// ---- The text editor

VGridTextEditor::VGridTextEditor() : VFrameTextEdit(nullptr, kStyle, VRect(0, 0, 0, 0)) { }

// Both constructors start with an empty rectangle; the owner sizes the editor later, or passes a
// rectangle for one drawing as DrawCellText does.
VGridTextEditor::VGridTextEditor(VFrame* parent, uint32_t style) : VFrameTextEdit(parent, style, VRect(0, 0, 0, 0)) { }

// Takes over only the parts named in mask and leaves the others as they were. fFont keeps the
// merged result, which DrawCellText later applies again in full.
void VGridTextEditor::ApplyFont(const VGridFont& font, int32_t mask)
{
    fFont.CopyParts(font, mask);
    if (mask & kGridFontNumber)
        SetFontByNumber(font.fontNumber, 0);
    if (mask & kGridFontSize)
        SetFontSize(font.size, 0);
    if (mask & kGridFontBold)
        SetBold((font.style & 1) != 0, 0);
    if (mask & kGridFontItalic)
        SetItalic((font.style & 2) != 0, 0);
    if (mask & kGridFontUnderline)
        SetUnderline((font.style & 4) != 0, 0);
    if (mask & kGridFontColor) {
        // A negative colour means none was set and gives black. Otherwise the 0x00RRGGBB value is
        // taken apart by bytes: 0xFF8000 becomes red 255, green 128, blue 0.
        const int32_t c = font.textColor < 0 ? 0 : font.textColor;
        SetTextColorRef(gdi::RGB(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)), 0);
    }
    if (mask & kGridFontAlignment)
        SetAlignment(font.alignment, false);
}

void VGridTextEditor::DrawCellText(VPainter& painter, const VString& text, int32_t verticalAlignment, const VRect& rect)
{
    SetText(text, false);
    // ApplyFont copies its argument into fFont, so a separate copy is handed in rather than fFont
    // itself.
    VGridFont font;
    font.CopyParts(fFont, kGridAllParts);
    ApplyFont(font, kGridAllParts);
    DrawTextInCell(painter, text, verticalAlignment, rect, 0);
}

// ---- Construction

VGridView::VGridView(VFrame* parent, VFormGrid* owner)
    : VCellView(parent, false, false, false, false, 0, 0, false, false, false),
      fTextEditor(std::make_unique<VGridTextEditor>()), fEventRecorder(nullptr), fOwner(owner)
{
    SetLook(-1);
    SetSelectionMode(3);
    // The theme's header height; without a theme, 20.
    int16_t header = 20;
    // The theme's metric is used only when themes are on, a look handler exists and the value is
    // positive; failing one of these, the 20 above stands.
    if (CXPTheme::IsAppThemed())
        if (VLookHandler* look = GetLookHandler(GetLook()))
            if (const int32_t m = look->GetMetric(12); m > 0)
                header = int16_t(m);
    SetColumnHeaderHeight(header);
}

VGridView::~VGridView()
{
    // The open box goes first, while the columns and the edited cell's numbers are still valid.
    // The member is cleared before the removal, so nothing called meanwhile finds a box on its way
    // out. A box that sits in no pane has no one to remove it and is deleted here.
    if (fCellEditor != nullptr) {
        VGridInputTextBox* box = fCellEditor;
        fCellEditor = nullptr;
        if (VCellScrolledView* pane = dynamic_cast<VCellScrolledView*>(box->GetParent()))
            SetCellSubviewInPane(pane, fEditColumn, fEditRow, nullptr, true);
        else
            delete box;
    }
    fColumnFlags1.clear();
    fEventRecorder.reset();
    fTextEditor.reset();
    fColumnFlags2.clear();
    fSelectionData.reset();
    for (auto& d : fRowStyleData)
        d.reset();
}

// ---- Columns

VGridColumn* VGridView::GetColumn(int32_t column) const
{
    // Column 0 or a number past the end gives null, and so does a record that is not a
    // VGridColumn. Callers lean on this and pass numbers such as -1 or 0 unchecked.
    if (!IsColumnNumberValid(column))
        return nullptr;
    return dynamic_cast<VGridColumn*>(ColumnRecord(column));
}

VGridHeader* VGridView::GetHeader(int32_t column) const
{
    VGridColumn* c = GetColumn(column);
    return c != nullptr ? c->GetHeader() : nullptr;
}

void VGridView::ResizeColumnFlags()
{
    // The flag lists are indexed by column count, so this has to run after each change of that
    // count. Existing entries keep their values and new ones start at 0.
    fColumnFlags1.resize(size_t(GetColumnCount()), 0);
    fColumnFlags2.resize(size_t(GetColumnCount()), 0);
}

// Takes ownership of the column in either outcome: it ends up in the records, or it is deleted and
// the slot made for it is taken out again. It does not refresh the flags or the layout; the two
// readers do that once, after their last column.
void VGridView::PutColumn(int32_t at, VGridColumn* column)
{
    VCellView::InsertColumns(at, 1, true);
    // The base class may have put a record of its own in the new slot; it makes way for the
    // VGridColumn.
    if (ColumnRecords().Get(at) != nullptr)
        ColumnRecords().RemoveIndex(at, false);
    if (!ColumnRecords().Set(column, at)) {
        delete column;
        VCellView::RemoveColumns(at, 1, true, true);
    }
}

void VGridView::InsertColumns(int32_t at, int32_t count, bool adjust)
{
    if (count < 1 || at < 1)
        return;
    // The stretch is remembered by column number, so it is undone before the numbers shift.
    // Otherwise the saved width would later go to a different column.
    ClearStretch();
    // A position past the end means appending: with 4 columns, at = 9 becomes 5.
    at = std::min(at, GetColumnCount() + 1);
    const int32_t before = GetColumnCount();
    VCellView::InsertColumns(at, count, adjust);
    // Counted again from the result, so that records are made just for the columns that were
    // really added.
    count = GetColumnCount() - before;
    for (int32_t k = 0; k < count; ++k) {
        auto* column = new VGridColumn();
        auto* header = new VGridHeader(column);
        VGridFont font;
        // The header starts from its effective font with the alignment set to 0, and then holds
        // that font as its own.
        header->GetEffectiveFont(font);
        font.alignment = 0;
        header->SetFont(font, kGridAllParts);
        column->SetHeader(header);
        if (ColumnRecords().Get(at + k) != nullptr)
            ColumnRecords().RemoveIndex(at + k, false);
        ColumnRecords().Set(column, at + k);
    }
    // The edited cell keeps its column when columns are inserted before it: with column 3 edited,
    // inserting 2 at column 2 makes it 5. Without an edit the number is 0 and stays so, as at is
    // at least 1.
    if (fEditColumn >= at)
        fEditColumn += count;
    ResizeColumnFlags();
    UpdateLayout(true);
}

void VGridView::RemoveColumns(int32_t at, int32_t count, bool deleteSubviews, bool adjust)
{
    if (at > GetColumnCount() || at < 1 || count < 1)
        return;
    // Cut to the columns that exist: with 5 columns, removing 10 from column 4 removes 2.
    count = std::min(count, GetColumnCount() - at + 1);
    if (IsEditing()) {
        // An edit inside the removed range is committed and closed while its column still exists.
        // An edit to the right goes on under its new number.
        if (fEditColumn >= at && fEditColumn < at + count)
            EndCellEdit(fEditColumn, true);
        else if (fEditColumn >= at + count)
            fEditColumn -= count;
    }
    // Undone before the removal, while the remembered number still names the stretched column and
    // its own width can be put back.
    ClearStretch();
    VCellView::RemoveColumns(at, count, deleteSubviews, adjust);
    // Removing 2 columns at 3 turns a sorted column 4 into 0 (none) and a sorted column 6 into 4;
    // a sorted column 2 is left alone.
    if (fSortedColumn >= at)
        fSortedColumn = fSortedColumn < at + count ? 0 : fSortedColumn - count;
    ResizeColumnFlags();
    UpdateLayout(true);
}

void VGridView::SetColumnVisible(int32_t column, bool visible)
{
    // Column 0 stands for the whole grid. An invalid number returns without a new layout.
    if (column == 0) {
        for (int32_t c = 1; c <= GetColumnCount(); ++c)
            if (VGridColumn* g = GetColumn(c))
                g->SetVisible(visible);
    } else if (VGridColumn* g = GetColumn(column)) {
        g->SetVisible(visible);
    } else {
        return;
    }
    UpdateLayout(true);
}

// The last visible column is the one that fills the pane. The answer changes when columns are
// hidden or shown, which is why SetColumnVisible lays out again. 0 means no column is visible.
int32_t VGridView::GetStretchColumn() const
{
    for (int32_t c = GetColumnCount(); c >= 1; --c)
        if (IsColumnVisible(c))
            return c;
    return 0;
}

void VGridView::SetColumnOwnWidth(int32_t column, int16_t width)
{
    VGridColumn* g = GetColumn(column);
    if (g == nullptr)
        return;
    // While a column is stretched its size field holds the stretched width, so its own width goes
    // to the saved value; UpdateLayout then puts it back and stretches anew if there is still
    // room.
    if (column == fStretchedColumn)
        fStretchedColumnWidth = width;
    else
        g->size = width;
    UpdateLayout(true);
}

int16_t VGridView::GetColumnOwnWidth(int32_t column) const
{
    const VGridColumn* g = GetColumn(column);
    if (g == nullptr)
        return 0;
    // The counterpart of SetColumnOwnWidth: the width to store or report, without the stretch. For
    // a stretched column that is the saved width, not the size field.
    return column == fStretchedColumn && fStretchedColumnWidth != -1 ? fStretchedColumnWidth : g->size;
}

int32_t VGridView::PaneWidth() const
{
    const VCellScrolledView* v = GetActivePaneView();
    return v != nullptr ? v->GetWidth() : 0;
}

void VGridView::ClearStretch()
{
    if (fStretchedColumn != -1) {
        // The column may be gone or there may be no saved width; in those cases just the two
        // markers return to -1, their value for no stretch.
        if (fStretchedColumn <= GetColumnCount() && fStretchedColumnWidth != -1)
            if (VGridColumn* g = GetColumn(fStretchedColumn))
                g->size = fStretchedColumnWidth;
        fStretchedColumn = -1;
        fStretchedColumnWidth = -1;
    }
}

// Undoes the old stretch, then widens the last visible column if the columns end before the pane
// does. To be called after a change of column count, widths, visibility or order, or of the pane's
// size.
void VGridView::UpdateLayout(bool redraw)
{
    if (fStretchedColumn != -1) {
        ClearStretch();
        // Positions are worked out again without the stretch before anything is measured. With the
        // old widths still in force the column would seem to fill the pane already, and it could
        // not shrink with a smaller pane.
        ColumnsChanged(kInvalNone);
    }
    const int32_t c = GetStretchColumn();
    if (c > 0) {
        VGridColumn* g = GetColumn(c);
        const int32_t w = GetColumnWidth(c, false);
        const int32_t free = PaneWidth() - GetColumnLeft(c, false);
        // With a pane of 500 and a last column 80 wide starting at 380, free is 120: 80 is saved
        // as its own width and size becomes 120. A column that already reaches the edge is not
        // touched.
        if (g != nullptr && w < free) {
            fStretchedColumnWidth = g->size;
            fStretchedColumn = c;
            // size is a 16-bit field, so the width is held to 32000 to keep the conversion from
            // overflowing.
            g->size = int16_t(std::min(free, 32000));
        }
    }
    ColumnsChanged(redraw ? kInvalDeferred : kInvalNone);
    RowsChanged(redraw ? kInvalDeferred : kInvalNone);
}

void VGridView::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VCellView::SetSize(width, height, redraw);
    UpdateLayout(false);
}

// ---- Colours

int32_t VGridView::GetCellBackColor(VPainter& painter, bool selected, int32_t color) const
{
    if (selected) {
        // A colour that comes back negative counts as not available and a fixed one is used. A
        // valid one is a device colour with red in the low byte, hence the conversion to
        // 0x00RRGGBB.
        const int32_t ref = int32_t(painter.MapColorCode(30));
        return ref < 0 ? 0x3399FF : RgbOfRef(uint32_t(ref));
    }
    return color < 0 ? 0xFFFFFF : color & 0xFFFFFF;
}

int32_t VGridView::GetCellTextColor(VPainter& painter, bool selected, int32_t color) const
{
    if (selected) {
        const int32_t ref = int32_t(painter.MapColorCode(28));
        return ref < 0 ? 0xFFFFFF : RgbOfRef(uint32_t(ref));
    }
    return color < 0 ? 0 : color & 0xFFFFFF;
}

// ---- Geometry

VCellScrolledView* VGridView::GetActivePaneView() const
{
    // Falls back to the first pane when none is current, so geometry can be asked for before the
    // user has clicked into the grid. Callers still check for null.
    VSplittedPane* p = CurrentPane();
    if (p == nullptr)
        p = PaneAt(1, 1);
    return GetPaneView(p, VCellScrolledView::kCells);
}

void VGridView::GetHeaderCellRect(int32_t column, VRect& rect) const
{
    const VCellScrolledView* v = GetActivePaneView();
    const int32_t sx = v != nullptr ? v->GetScrollX() : 0;
    // Column positions are measured in the scrolled content; taking off the scroll gives the place
    // in the visible strip. A column at 300 in a view scrolled by 120 starts at 180. The result is
    // not clipped, GetHeaderRect does that.
    rect = VRect(GetColumnLeft(column, false) - sx, 0, GetColumnWidth(column, false), GetColumnHeaderHeight(false));
}

namespace {

VRect Intersect(const VRect& a, const VRect& b)
{
    const int32_t l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int32_t r = std::min(a.x + a.width, b.x + b.width), bo = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that merely touch share no area and give an empty result, so callers can test the
    // width alone.
    return r > l && bo > t ? VRect(l, t, r - l, bo - t) : VRect(0, 0, 0, 0);
}

} // namespace

void VGridView::GetControlCellRect(int32_t column, int32_t row, VRect& rect) const
{
    GetCellRect(column, row, rect, false);
    // As the cell is drawn: its grid lines are not part of it.
    if (ShowsVerticalLines() && column != GetStretchColumn())
        rect.width = std::max(0, rect.width - 1);
    if (ShowsHorizontalLines())
        rect.height = std::max(0, rect.height - 1);
}

void VGridView::GetHeaderRect(int32_t column, VRect& rect) const
{
    rect = VRect(0, 0, 0, 0);
    const VCellScrolledView* v = GetActivePaneView();
    if (!IsColumnNumberValid(column) || !ColumnHeadersVisible() || v == nullptr)
        return;
    VRect cell;
    GetHeaderCellRect(column, cell);
    rect = Intersect(cell, VRect(0, 0, v->GetWidth(), GetColumnHeaderHeight(false)));
}

void VGridView::GetColumnRect(int32_t column, VRect& rect) const
{
    rect = VRect(0, 0, 0, 0);
    const VCellScrolledView* v = GetActivePaneView();
    if (!IsColumnNumberValid(column) || v == nullptr)
        return;
    const int32_t header = ColumnHeadersVisible() ? GetColumnHeaderHeight(false) : 0;
    const VRect pane(0, 0, v->GetWidth(), v->GetHeight());
    // Clipping is done in the pane's own coordinates, where the cells start at 0. The header
    // height is added afterwards, and only to a rectangle that is not empty, so a column scrolled
    // out of view stays all zero.
    rect = Intersect(VRect(GetColumnLeft(column, false) - v->GetScrollX(), 0, GetColumnWidth(column, false),
                         v->GetHeight()), pane);
    if (rect.width > 0)
        rect.y += header;
}

void VGridView::GetRowRect(int32_t row, VRect& rect) const
{
    rect = VRect(0, 0, 0, 0);
    const VCellScrolledView* v = GetActivePaneView();
    if (!IsRowNumberValid(row) || v == nullptr)
        return;
    rect = Intersect(VRect(0, GetRowTop(row, false) - v->GetScrollY(), v->GetWidth(), GetRowHeight(row, false)),
        VRect(0, 0, v->GetWidth(), v->GetHeight()));
}

// ---- Selection

bool VGridView::IsBooleanSelection(int32_t* count)
{
    // An unbound selection returns before count is touched, so callers set their variable to 0
    // first. For a bound array of another type the count is filled in although the result is
    // false.
    if (!Bound(fSelectionData))
        return false;
    int32_t n = 0;
    uint8_t type = 0;
    fSelectionData->GetArrayInfo(&n, &type);
    if (count != nullptr)
        *count = n;
    return type == kLvBooleanArray;
}

// Rows count from 1, and first below 1 means every row. Mode 0 replaces the selection, 1 adds to
// it, 2 takes away from it, and other modes change nothing. Without a boolean selection array
// nothing happens and changed is false.
void VGridView::SelectRows(int32_t first, int32_t count, int16_t mode, bool* changed, bool grow)
{
    if (changed != nullptr)
        *changed = false;
    int32_t n = 0;
    if (!IsBooleanSelection(&n))
        return;
    VGridVarData& a = *fSelectionData;
    if (grow) {
        // Worked out in 64 bits so that a large first plus count cannot overflow. With 5 elements,
        // first 8 and count 1, last is 8: the array grows to 8 and elements 6 to 8 are set to
        // false before the mode is applied.
        const int64_t last = first < 1 ? count : int64_t(first) + count - 1;
        if (last > n && last <= 0x7FFFFFFF) {
            a.ResizeArray(int32_t(last));
            for (int32_t i = n + 1; i <= a.GetArrayCount(); ++i)
                a.SetBitElement(i, false);
            // Read back from the array rather than assumed, so the loops below stay within the
            // size it really has.
            n = a.GetArrayCount();
        }
    }
    const bool single = GetSelectionMode() == 1;
    int32_t lo, hi;
    if (first >= 1) {
        lo = first;
        // The range ends at the last element: rows 4 to 13 of a 6-row array become 4 to 6.
        hi = int32_t(std::min<int64_t>(int64_t(first) + count - 1, n));
    } else {
        lo = 1;
        // Adding every row cannot hold in single selection, so just row 1 is taken, or none when
        // the array is empty.
        hi = mode == 1 && single ? std::min(1, n) : n;
    }
    bool any = false;
    auto set = [&](int32_t i, bool on) {
        // Elements are written only when they differ, and that difference is what sets the flag
        // returned through changed.
        if (a.GetBitElement(i) != on) {
            a.SetBitElement(i, on);
            any = true;
        }
    };
    switch (mode) {
    case 0:
        for (int32_t i = 1; i <= n; ++i)
            set(i, i >= lo && i <= hi);
        break;
    case 1:
        // In single selection the earlier row gives way to the new one, so the whole array is
        // cleared first.
        if (single)
            for (int32_t i = 1; i <= n; ++i)
                set(i, false);
        for (int32_t i = lo; i <= hi; ++i)
            set(i, true);
        break;
    case 2:
        for (int32_t i = lo; i <= hi; ++i)
            set(i, false);
        break;
    default: break;
    }
    if (changed != nullptr)
        *changed = any;
}

// Works on an array given by the caller, not the grid's own selection, and returns whether an
// element changed. An array that is not boolean is left alone.
bool VGridView::SelectInBooleanArray(VGridVarData& a, int32_t first, int32_t count, int16_t mode)
{
    int32_t n = 0;
    uint8_t type = 0;
    a.GetArrayInfo(&n, &type);
    if (type != kLvBooleanArray)
        return false;
    first = std::max(first, 1);
    const int32_t hi = int32_t(std::min<int64_t>(int64_t(first) + count - 1, n));
    bool any = false;
    for (int32_t i = 1; i <= n; ++i) {
        const bool in = i >= first && i <= hi;
        // Starts from the present value, so rows outside the range keep it unless mode 0 replaces
        // the lot. Inside the range mode 1 selects and any mode other than 0 or 1 deselects. With
        // elements 1 and 2 true, first 2, count 2: mode 0 leaves 2 and 3, mode 1 leaves 1, 2 and
        // 3, mode 2 leaves 1.
        bool want = a.GetBitElement(i);
        if (mode == 0)
            want = in;
        else if (in)
            want = mode == 1;
        if (want != a.GetBitElement(i)) {
            a.SetBitElement(i, want);
            any = true;
        }
    }
    return any;
}

bool VGridView::ClearBooleanArray(VGridVarData& a)
{
    bool any = false;
    for (int32_t i = 1; i <= a.GetArrayCount(); ++i)
        if (a.GetBitElement(i)) {
            a.SetBitElement(i, false);
            any = true;
        }
    return any;
}

int32_t VGridView::CountTrueElements(VGridVarData& a)
{
    int32_t n = 0;
    for (int32_t i = 1; i <= a.GetArrayCount(); ++i)
        n += a.GetBitElement(i) ? 1 : 0;
    return n;
}

bool VGridView::IsRowSelected(int32_t row)
{
    int32_t n = 0;
    // A row past the end of the array counts as not selected, so drawing may ask before the array
    // has been brought to the row count.
    return IsBooleanSelection(&n) && row >= 1 && row <= n && fSelectionData->GetBitElement(row);
}

int32_t VGridView::CountSelectedRows() { return IsBooleanSelection() ? CountTrueElements(*fSelectionData) : 0; }

// The number of elements in the selection array, not of selected rows; CountSelectedRows gives
// those.
int32_t VGridView::GetSelectionCount()
{
    int32_t n = 0;
    return IsBooleanSelection(&n) ? n : 0;
}

// An empty name leaves no selection array at all, and the selection methods then report nothing
// selected.
void VGridView::SetSelectionVariable(const VString& name, int32_t kind)
{
    fSelectionData.reset();
    if (name.GetLength() > 0)
        fSelectionData = std::make_unique<VGridVarData>(name, kind);
}

// ---- Cell editing state

bool VGridView::OpenCellEditor(int32_t column, int32_t row)
{
    VGridColumn* g = GetColumn(column);
    VCellScrolledView* pane = GetActivePaneView();
    // Refuses while another box is open, since fCellEditor can hold just one. A column without
    // data has no value to edit.
    if (fCellEditor != nullptr || g == nullptr || g->GetData() == nullptr || pane == nullptr)
        return false;
    // A negative row asks for the data's current row, and 0 is raised to 1. Only a row past the
    // end fails.
    if (row < 0)
        row = g->GetData()->GetCurrentRow();
    row = std::max(row, 1);
    if (row > GetRowCount())
        return false;
    VGridInputTextBox* box = g->CreateCellEditor(*this, row);
    if (box == nullptr)
        return false;
    SetCellSubviewInPane(pane, column, row, box, true);
    // The parent tells whether the pane took the box. If it did not, the box still belongs to this
    // method and has to be deleted here.
    if (box->GetParent() != pane) {
        delete box;
        return false;
    }
    fCellEditor = box;
    // The grid lines of the cell stay visible around the editor.
    const bool vertical = ShowsVerticalLines() && column != GetStretchColumn();
    // The box was given the whole cell; it gives up a pixel for each line DrawCell paints in the
    // edited cell. A 100 by 18 cell with both lines leaves 99 by 17. The stretched column has no
    // vertical line.
    box->SetSize(box->GetWidth() - (vertical ? 1 : 0), box->GetHeight() - (ShowsHorizontalLines() ? 1 : 0), 0);
    box->SetShown(true);
    VGridFormat format;
    g->GetEffectiveFormat(format);
    std::unique_ptr<VValue> value(g->GetData()->GetValue(row));
    if (value)
        box->LoadValue(*value, format);
    // The element's own type: the array's, which the value alone does not tell.
    if (VGridTextEditor* editor = box->GetEditor(); editor != nullptr && g->GetData()->GetElementType() > 0)
        editor->SetEditedType(g->GetData()->GetElementType());
    // The focus comes last, when the box has its size, value and type.
    box->ActivateEditor();
    return true;
}

bool VGridView::StartCellEdit(int32_t column, int32_t row)
{
    VGridColumn* g = GetColumn(column);
    // One cell at a time: a second edit is refused until EndCellEdit has closed the first.
    if (g == nullptr || !g->IsEnterableColumn() || g->IsEditing() || IsEditing() || !IsRowNumberValid(row))
        return false;
    // The edit state is set before the box is opened and stays set if no box could be made. Such
    // an edit has nothing to commit, but EndCellEdit must still end it.
    fEditColumn = column;
    fEditRow = row;
    g->SetEditing(true);
    if (g->GetEnterable())
        OpenCellEditor(column, row);
    Invalidate(kInvalDeferred);
    return true;
}

// Returns true only when a new value was stored. An untouched box, a refused text and a text
// giving the old value all leave the element as it was.
bool VGridView::CommitCellEdit()
{
    VGridColumn* g = GetColumn(fEditColumn);
    if (fCellEditor == nullptr || !IsEditing() || g == nullptr || !g->GetEnterable() || !g->IsTextEditable())
        return false;
    const VValue* old = fCellEditor->GetOldValue();
    if (!fCellEditor->IsModified() || old == nullptr)
        return false;
    VGridData* data = g->GetData();
    std::unique_ptr<VValue> typed(fCellEditor->GetEnteredValue(*old));
    if (!typed)
        return false;
    // The kinds are compared first; values of different kinds count as a change without being
    // compared.
    if (typed->GetKind() == old->GetKind() && typed->CompareTo(*old) == 0)
        return false;
    data->SetValue(fEditRow, typed.get());
    // Storing may have changed the array, so its row count is read again. ValueTaken then makes
    // the stored value the box's starting value, so the same text is not written twice.
    data->RefreshRowCount();
    fCellEditor->ValueTaken(*typed);
    return true;
}

bool VGridView::EndCellEdit(int32_t column, bool commit)
{
    // The column must be the one being edited; a call for another column changes nothing.
    if (!IsEditing() || column != fEditColumn)
        return false;
    // Committed while the box is still open, since the typed text lives in it. A refused text does
    // not stop the edit from closing. The result says whether a value was stored.
    const bool written = commit && CommitCellEdit();
    if (VGridInputTextBox* box = fCellEditor) {
        // Cleared before the focus moves, so that a call made during the focus change finds no box
        // to remove a second time.
        fCellEditor = nullptr;
        // The focus comes back to the list box before its editor goes.
        if (VGridTextEditor* editor = box->GetEditor(); editor != nullptr && editor->IsFocused())
            RequestFocus();
        if (VCellScrolledView* pane = dynamic_cast<VCellScrolledView*>(box->GetParent()))
            SetCellSubviewInPane(pane, fEditColumn, fEditRow, nullptr, true);
        else
            delete box;
    }
    if (VGridColumn* g = GetColumn(column))
        g->SetEditing(false);
    // Reset only now, because the removal of the box above needs both numbers to find its cell.
    fEditColumn = fEditRow = 0;
    Invalidate(kInvalDeferred);
    return written;
}

bool VGridView::GetColumnPointer(int32_t column, uint8_t* record) const
{
    const VGridColumn* g = GetColumn(column);
    return g != nullptr && g->GetData() != nullptr && g->GetData()->GetVariableRef(record);
}

// ---- Navigation

bool VGridView::FindNextCell(int32_t column, int32_t row, int32_t* outColumn, int32_t* outRow, bool backwards,
    bool rowsBackwards, bool editable)
{
    const int32_t columns = GetColumnCount(), rows = GetRowCount();
    if (column < 1 || column > columns || row < 1 || row > rows)
        return false;
    // With editable set, the column's text must be editable. Otherwise the column has to be
    // visible, with data that is not a picture.
    auto qualifies = [&](int32_t c) {
        VGridColumn* g = GetColumn(c);
        if (g == nullptr || !g->GetEnterable())
            return false;
        if (editable)
            return g->IsTextEditable();
        return IsColumnVisible(c) && g->GetData() != nullptr && g->GetData()->GetValueKind() != kValuePicture;
    };
    int32_t c = column, r = row;
    for (;;) {
        // Walks along the row and steps to the next or previous row when it wraps. In a grid of 3
        // columns, going forward from column 3 of row 2 gives column 1 of row 3 if that column
        // qualifies.
        c += backwards ? -1 : 1;
        if (c > columns || c < 1) {
            c = c > columns ? 1 : columns;
            r += rowsBackwards ? -1 : 1;
        }
        // Coming back to the starting column ends the search even if it does not qualify, which
        // keeps a grid without suitable columns from looping forever. The row has then changed by
        // one.
        if (c == column || qualifies(c))
            break;
    }
    // Past either end the row wraps round: going down from the last row leads to row 1, going up
    // from row 1 leads to the last.
    if (r < 1 || r > rows)
        r = rowsBackwards ? rows : 1;
    *outColumn = c;
    *outRow = r;
    return true;
}

bool VGridView::FindNextEnterableCell(int32_t column, int32_t row, int32_t* outColumn, int32_t* outRow,
    bool backwards, bool rowsBackwards)
{
    return FindNextCell(column, row, outColumn, outRow, backwards, rowsBackwards, false);
}

bool VGridView::FindNextEditableCell(int32_t column, int32_t row, int32_t* outColumn, int32_t* outRow,
    bool backwards, bool rowsBackwards)
{
    return FindNextCell(column, row, outColumn, outRow, backwards, rowsBackwards, true);
}

namespace {

// The least scroll that shows [start, end) in [position, position + size); a span larger
// than the view shows its near edge, measured from the current position.
int32_t LeastScroll(int32_t start, int32_t end, int32_t position, int32_t size)
{
    if (start >= position && end <= position + size)
        return 0;
    // A span that begins before the view is aligned with its start, which gives a negative scroll.
    if (start < position)
        return start - position;
    int32_t d = end - (position + size);
    // Showing the end must not push the start out of view. With position 100 and size 50, the span
    // 120 to 200 would need 50, which puts its start 30 before the view; the scroll becomes 20 and
    // the start sits at the edge.
    if (start < position + d)
        d = start - position;
    return d;
}

} // namespace

// A null pane means the current one, or the first if there is none. Returns the distance asked
// for, 0 when the row is already in place or does not exist.
int32_t VGridView::ScrollRowIntoView(VSplittedPane* pane, int32_t row, bool toTop, int16_t mode)
{
    if (pane == nullptr)
        pane = CurrentPane() != nullptr ? CurrentPane() : PaneAt(1, 1);
    VCellScrolledView* v = GetPaneView(pane, VCellScrolledView::kCells);
    if (v == nullptr)
        return 0;
    // Row -1 stands for the first selected row. With nothing selected it becomes 0, which is no
    // valid row, and nothing scrolls.
    if (row == -1) {
        row = 0;
        for (int32_t r = 1; r <= GetSelectionCount() && row == 0; ++r)
            if (IsRowSelected(r))
                row = r;
    }
    if (!IsRowNumberValid(row))
        return 0;
    const int32_t top = GetRowTop(row, true), bottom = GetRowBottom(row, true), sy = v->GetScrollY();
    int32_t d;
    if (toTop) {
        // Downwards it scrolls by whole multiples of row 0's height, so the row may stop a little
        // below the top: a distance of 50 with a height of 18 scrolls 36. Upwards the distance is
        // exact. The lower bound of 1 keeps the division from failing on a zero height.
        const int32_t unit = std::max<int32_t>(1, GetRowHeight(0, true));
        d = top < sy ? top - sy : (top - sy) / unit * unit;
    } else {
        d = LeastScroll(top, bottom, sy, v->GetHeight());
    }
    if (d != 0)
        ScrollBy(0, d, pane->GetColumn(), pane->GetRow(), mode);
    return d;
}

int32_t VGridView::ScrollColumnIntoView(VSplittedPane* pane, int32_t column, int16_t mode)
{
    if (pane == nullptr)
        pane = CurrentPane() != nullptr ? CurrentPane() : PaneAt(1, 1);
    VCellScrolledView* v = GetPaneView(pane, VCellScrolledView::kCells);
    if (v == nullptr || !IsColumnNumberValid(column))
        return 0;
    const int32_t d = LeastScroll(GetColumnLeft(column, true), GetColumnRight(column, true), v->GetScrollX(),
        v->GetWidth());
    if (d != 0)
        ScrollBy(d, 0, pane->GetColumn(), pane->GetRow(), mode);
    return d;
}

// ---- Rows

bool VGridView::InsertRows(int32_t position)
{
    if (position < 0)
        return false;
    // The selection array's size sets the limit: with 3 elements, position 0 becomes 1 and
    // position 9 becomes 4, an append.
    position = std::clamp(position, 1, GetSelectionCount() + 1);
    // Every array takes the row or none does.
    std::vector<VGridData*> done;
    bool ok = true;
    auto insert = [&](VGridData* d) {
        // After the first failure the remaining arrays are skipped; done lists exactly those that
        // took the row.
        if (!ok || d == nullptr)
            return;
        if (d->InsertRows(position, 1))
            done.push_back(d);
        else
            ok = false;
    };
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (VGridColumn* g = GetColumn(c))
            insert(g->GetData());
    if (Bound(fSelectionData))
        insert(fSelectionData.get());
    for (auto& s : fRowStyleData)
        if (Bound(s) && ok) {
            insert(s.get());
            // The new row starts without a style of its own. The write happens only if the
            // insertion succeeded, as the position may not exist otherwise.
            if (ok)
                s->SetLongElement(position, kNoRowValue);
        }
    // Takes the row back out of the arrays that had accepted it, so that rows still line up across
    // the columns.
    if (!ok)
        for (VGridData* d : done)
            d->DeleteRows(position, 1);
    return ok;
}

bool VGridView::DeleteRows(int32_t position)
{
    // The selection array decides which rows exist here. Without a boolean one its count is 0 and
    // no row is deleted.
    if (position < 1 || position > GetSelectionCount())
        return false;
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (VGridColumn* g = GetColumn(c))
            if (VGridData* d = g->GetData())
                d->DeleteRows(position, 1);
    if (Bound(fSelectionData))
        fSelectionData->DeleteRows(position, 1);
    for (auto& s : fRowStyleData)
        if (Bound(s))
            s->DeleteRows(position, 1);
    return true;
}

// Brings the grid and its row arrays to the row count of the column data. Returns whether
// something changed, so the caller knows to redraw.
bool VGridView::SynchronizeRowCount()
{
    bool changed = false;
    int32_t n = -1;
    for (int32_t c = 1; c <= GetColumnCount(); ++c) {
        VGridColumn* g = GetColumn(c);
        if (g == nullptr)
            continue;
        if (VGridHeader* h = g->GetHeader()) {
            // The call stands on the left of the or: placed on the right, it would be skipped once
            // changed is true, and later headers would keep a stale sort value.
            changed = h->RefreshSortValue() || changed;
            if (h->GetSortValue() == 1 || h->GetSortValue() == 2)
                fSortedColumn = c;
        }
        if (VGridData* d = g->GetData()) {
            changed = d->RefreshRowCount() || changed;
            // The shortest array decides: columns of 10 and 8 elements show 8 rows, so no column
            // is read past its end. -1 marks that no column with data has been met, and becomes 0
            // after the loop.
            n = n < 0 ? d->GetRowCount() : std::min(n, d->GetRowCount());
        }
    }
    n = std::max(n, 0);
    if (Bound(fSelectionData)) {
        int32_t count = 0;
        if (IsBooleanSelection(&count)) {
            if (count != n) {
                fSelectionData->ResizeArray(n);
                // Elements gained by growing are set to not selected. When the array shrinks the
                // loop does not run.
                for (int32_t i = count + 1; i <= n; ++i)
                    fSelectionData->SetBitElement(i, false);
                changed = true;
            }
        } else if (!RunningCompiledCode()) {
            // An array of another type becomes boolean, and the old contents do not count as a
            // selection: every element is set to false. In compiled mode the array is left as it
            // is.
            fSelectionData->ConvertArray(kLvBooleanArray);
            fSelectionData->ResizeArray(n);
            for (int32_t i = 1; i <= n; ++i)
                fSelectionData->SetBitElement(i, false);
            changed = true;
        }
    }
    for (auto& s : fRowStyleData) {
        if (!Bound(s))
            continue;
        int32_t count = 0;
        uint8_t type = 0;
        s->GetArrayInfo(&count, &type);
        // Style arrays are resized only if they already hold longs; conversion is left to
        // EnsureBoundVariables.
        if (type == kLvLongArray && count != n) {
            s->ResizeArray(n);
            for (int32_t i = count + 1; i <= n; ++i)
                s->SetLongElement(i, kNoRowValue);
            changed = true;
        }
    }
    if (n != GetRowCount()) {
        // An edit in a row that is about to vanish is closed before the grid drops the row, while
        // its cell can still be found.
        if (IsEditing() && fEditRow > n)
            EndCellEdit(fEditColumn, true);
        SetRowCount(n, true);
        changed = true;
    }
    return changed;
}

void VGridView::EnsureBoundVariables()
{
    if (Bound(fSelectionData))
        fSelectionData->ConvertArray(kLvBooleanArray);
    for (auto& s : fRowStyleData)
        if (Bound(s))
            s->ConvertArray(kLvLongArray);
}

// Sorts the arrays behind the given columns by those columns and moves the other arrays along, so
// rows stay together. A column whose data is not a variable holding an array is passed over. It
// also sets the headers' sort values.
void VGridView::Sort(const std::vector<int32_t>& columns, const std::vector<int32_t>& directions, bool includeOthers)
{
    std::vector<int32_t> keys;
    for (int32_t c : columns)
        if (IsColumnNumberValid(c))
            keys.push_back(c);
    if (keys.empty())
        return;
    SortList list;
    // An array bound twice moves once.
    auto add = [&](const LanguageValueRecord& v) -> int16_t {
        // Two columns can show the same array, recognised by its data handle. Listed twice, its
        // elements would be rearranged twice and no longer match the other rows.
        for (size_t i = 0; i < list.arrays.size(); ++i)
            if (list.arrays[i].DataHandle() == v.DataHandle())
                return -1;
        list.arrays.push_back(v);
        return int16_t(list.arrays.size() - 1);
    };
    auto arrayOf = [](VGridData* d, LanguageValueRecord& v) {
        auto* var = dynamic_cast<VGridVarData*>(d);
        return var != nullptr && var->LoadValue(v) && v.type >= kLvTwoDArray && v.type <= kLvBooleanArray
            && v.DataHandle() != nullptr;
    };
    // One element more than there are columns, since columns count from 1 and are used as the
    // index.
    std::vector<bool> isKey(size_t(GetColumnCount()) + 1, false);
    for (size_t k = 0; k < columns.size(); ++k) {
        const int32_t c = columns[k];
        VGridColumn* g = GetColumn(c);
        LanguageValueRecord v;
        if (g == nullptr || !arrayOf(g->GetData(), v))
            continue;
        int32_t dir = k < directions.size() ? directions[k] : 1;
        // Direction -1 toggles: a header showing 1 goes to 2, anything else goes to 1. A missing
        // direction counts as 1, and so does any value other than 2.
        if (dir == -1)
            dir = g->GetHeader() != nullptr && g->GetHeader()->GetSortValue() == 1 ? 2 : 1;
        dir = dir == 2 ? 2 : 1;
        const int16_t at = add(v);
        // A key column whose array is already listed adds no second criterion, but its header is
        // still marked like the first.
        if (at >= 0)
            list.criteria.push_back(ArraySortCriterion { at, int16_t(dir == 1 ? 1 : 0) });
        isKey[size_t(c)] = true;
        if (VGridHeader* h = g->GetHeader())
            h->SetSortValue(dir, true);
    }
    for (int32_t c = 1; c <= GetColumnCount(); ++c) {
        VGridColumn* g = GetColumn(c);
        LanguageValueRecord v;
        if (isKey[size_t(c)] || g == nullptr || !arrayOf(g->GetData(), v))
            continue;
        // Not a criterion, so the result of add does not matter: the array is listed only to be
        // moved with the keys. Its header loses its sort mark.
        add(v);
        if (VGridHeader* h = g->GetHeader())
            h->SetSortValue(0, true);
    }
    if (includeOthers) {
        LanguageValueRecord v;
        // The selection and style arrays travel with their rows, so a selected row stays selected
        // wherever the sort puts it.
        if (Bound(fSelectionData) && fSelectionData->LoadValue(v) && IsArrayType(v.type))
            add(v);
        for (auto& s : fRowStyleData) {
            LanguageValueRecord sv;
            if (Bound(s) && s->LoadValue(sv) && IsArrayType(sv.type))
                add(sv);
        }
    }
    // Reading the variables can raise a language error; with one pending the arrays are left in
    // their order.
    if (list.criteria.empty() || Registers().pendingLanguageError != 0)
        return;
    SortArrays(list);
}

void VGridView::SortByColumn(int32_t column, int32_t direction)
{
    // An edit is tied to a row number, and the sort would put another row's value there. It is
    // committed first, so the typed value is sorted too.
    if (IsEditing())
        EndCellEdit(fEditColumn, true);
    RequestFocus();
    VGridColumn* g = GetColumn(column);
    if (g == nullptr)
        return;
    if (g->GetData() != nullptr && g->GetData()->GetRowCount() >= 1)
        Sort({ column }, { direction }, true);
    fSortedColumn = column;
    Invalidate(kInvalDeferred);
}

void VGridView::SortAndRemember(const std::vector<int32_t>& columns, const std::vector<int32_t>& directions)
{
    Sort(columns, directions, true);
    if (!columns.empty())
        fSortedColumn = columns.front();
}

// ---- Column sizing and moves

VCellScrolledView* VGridView::GetHeaderStrip() const
{
    return GetPaneView(PaneAt(1, 1), VCellScrolledView::kColumnHeaders);
}

int32_t VGridView::MouseHeaderX() const
{
    VCellScrolledView* strip = GetHeaderStrip();
    if (strip == nullptr)
        return -1;
    TbPoint at {};
    TbMouseGetGlobal(&at);
    int32_t hx = 0, hy = 0;
    strip->GetScreenOrigin(&hx, &hy);
    // From screen to content coordinates: a mouse at 450 over a strip starting at 200 and scrolled
    // by 120 gives 370. The sizing and drop methods expect this scrolled position. -1 means there
    // is no strip.
    return at.h - hx + strip->GetScrollX();
}

int32_t VGridView::SizingColumnAt(int32_t x) const
{
    int32_t c = 0, r = 0;
    CellAt(x, 0, &c, &r, true);
    if (!IsColumnNumberValid(c))
        return 0;
    const int32_t left = GetColumnLeft(c, true), right = left + GetColumnWidth(c, true);
    // The first 3 pixels of a column still grab the border of its left neighbour. For column 2
    // from 100 to 180, x = 102 gives 1, x = 177 gives 2 and x = 140 gives 0. Column 1 has no
    // neighbour on its left.
    if (c > 1 && x - left <= 3)
        return c - 1;
    if (right - x <= 3)
        return c;
    return 0;
}

bool VGridView::TrackColumnSizing(int32_t x, bool onlyIfResizable, int32_t* sized)
{
    *sized = 0;
    // An open edit ends with what was typed; the list box takes the focus.
    CloseCellEdit(true);
    RequestFocus();
    VCellScrolledView* strip = GetHeaderStrip();
    if (!AreColumnsResizable() || strip == nullptr)
        return false;
    const int32_t c = SizingColumnAt(x);
    VGridColumn* g = GetColumn(c);
    if (g == nullptr || (onlyIfResizable && !g->GetResizable()))
        return false;
    *sized = c;
    // The press is given in the strip's own coordinates, so the scroll included in x is taken off
    // again.
    VClic press(x - strip->GetScrollX(), 1, 0, false, false, false, false, false, 1, 0);
    VGridColumnSizer sizer(this, strip, press, c);
    sizer.Track();
    return true;
}

void VGridView::TrackHotHeader(int32_t x, bool inHeaders)
{
    int32_t hot = -1;
    if (inHeaders && ColumnHeadersVisible()) {
        int32_t c = 0, r = 0;
        CellAt(x, 0, &c, &r, true);
        hot = IsColumnNumberValid(c) ? c : -1;
    }
    // Mouse moves within the same header end here and cause no redraw.
    if (hot == fHotHeaderColumn)
        return;
    // Either number can be -1, for which GetHeader returns null, so entering and leaving the
    // headers need no special case.
    if (VGridHeader* h = GetHeader(fHotHeaderColumn))
        h->SetDisplayState(0);
    if (VGridHeader* h = GetHeader(hot))
        h->SetDisplayState(2);
    fHotHeaderColumn = hot;
    if (VCellScrolledView* strip = GetHeaderStrip())
        strip->Invalidate(kInvalDeferred);
}

// The position a dragged column would take, from 1 to one past the last column, or 0 where nothing
// can be dropped.
int32_t VGridView::ColumnDropPosition(int32_t x) const
{
    VCellScrolledView* strip = GetHeaderStrip();
    if (strip == nullptr || GetColumnCount() < 1)
        return 0;
    const int32_t px = x - strip->GetScrollX();
    // The strip can be wider than its columns; the empty part to their right is no target.
    const int32_t stripRight = std::min(strip->GetExtentWidth(), strip->GetWidth());
    if (px <= 0 || px >= stripRight)
        return 0;
    int32_t c = 0, r = 0;
    CellAt(x, 0, &c, &r, true);
    if (!IsColumnNumberValid(c))
        return 0;
    // The middle of the column decides. For column 3 starting at 200 and 100 wide, x = 250 gives 3
    // and x = 251 gives 4.
    return x > GetColumnLeft(c, true) + GetColumnWidth(c, true) / 2 ? c + 1 : c;
}

int32_t VGridView::RowDropPosition(int32_t y) const
{
    VCellScrolledView* pane = GetActivePaneView();
    if (pane == nullptr || GetRowCount() < 1)
        return 0;
    const int32_t top = ColumnHeadersVisible() ? GetColumnHeaderHeight(false) : 0;
    // y is measured from the top of the headers, while pane and content start below them; so the
    // header height is added to the limit here and taken off for the content position. Space under
    // the last row is no target.
    const int32_t bottom = std::min(pane->GetExtentHeight(), pane->GetHeight()) + top;
    if (y <= top || y >= bottom)
        return 0;
    const int32_t content = y + pane->GetScrollY() - top;
    int32_t c = 0, r = 0;
    CellAt(0, content, &c, &r, true);
    if (!IsRowNumberValid(r))
        return 0;
    // The default height decides, not the row's own.
    return content > GetRowTop(r, false) + GetDefaultRowHeight() / 2 ? r + 1 : r;
}

bool VGridView::TrackColumnMove(int32_t x, int32_t column, int32_t locked, int32_t* newPosition)
{
    *newPosition = 0;
    VCellScrolledView* strip = GetHeaderStrip();
    // The first locked columns stay in place: with locked = 2, columns 1 and 2 cannot be dragged,
    // and a drop at position 2 or less is refused at the end.
    if (locked >= column || strip == nullptr)
        return false;
    VClic press(x - strip->GetScrollX(), 1, 0, false, false, false, false, false, 1, 0);
    VGridColumnDragger dragger(this, strip, press, column, locked);
    dragger.Track();
    if (!dragger.HasMoved())
        return false;
    *newPosition = dragger.NewPosition();
    return *newPosition > locked;
}

bool VGridView::MoveColumn(int32_t from, int32_t to)
{
    const int32_t n = GetColumnCount();
    if (from < 1 || from > n || to < 1 || to > n || from == to)
        return false;
    // Both the edit and the stretch are tied to column numbers, so they end before the order
    // changes.
    if (IsEditing())
        EndCellEdit(fEditColumn, true);
    ClearStretch();
    std::vector<VObject*> order;
    for (int32_t c = 1; c <= n; ++c)
        order.push_back(ColumnRecords().Get(c));
    VObject* column = order[size_t(from - 1)];
    order.erase(order.begin() + (from - 1));
    // The column is taken out first, so to is its final number: moving 1 to 3 in A B C D gives B C
    // A D.
    order.insert(order.begin() + (to - 1), column);
    // Every slot is emptied before any is filled. The objects themselves live on in order, unlike
    // in PutColumn, where the record removed is one to be replaced.
    for (int32_t c = 1; c <= n; ++c)
        ColumnRecords().RemoveIndex(c, true);
    for (int32_t c = 1; c <= n; ++c)
        ColumnRecords().Set(order[size_t(c - 1)], c);
    // The sorted mark follows its column. Moving 2 to 5 shifts a sorted column 4 to 3; moving 5 to
    // 2 shifts a sorted column 3 to 4. Columns outside the span keep their numbers, and 0 stays 0.
    if (fSortedColumn == from)
        fSortedColumn = to;
    else if (fSortedColumn > std::min(from, to) - 1 && fSortedColumn <= std::max(from, to) && fSortedColumn != 0)
        fSortedColumn += from < to ? -1 : 1;
    std::fill(fColumnFlags1.begin(), fColumnFlags1.end(), 0);
    UpdateLayout(true);
    Invalidate(kInvalDeferred);
    return true;
}

// ---- Row arrays

bool VGridView::HasRowArrays() const
{
    for (const auto& s : fRowStyleData)
        if (Bound(s))
            return true;
    return false;
}

// Answers kNoRowValue for an array that is unbound, too short or not of longs, so drawing code can
// ask for any row.
int32_t VGridView::GetRowStyle(int32_t index, int32_t row)
{
    VGridVarData* s = GetRowStyleData(index);
    if (s == nullptr || s->GetStoredName()[0] == 0 || row < 1 || row > s->GetArrayCount())
        return kNoRowValue;
    int32_t count = 0;
    uint8_t type = 0;
    s->GetArrayInfo(&count, &type);
    return type == kLvLongArray ? s->GetLongElement(row) : kNoRowValue;
}

void VGridView::SetRowStyleVariable(int32_t index, const VString& name)
{
    if (index < 0 || index > 2)
        return;
    // An empty name removes the binding. With a name, an existing object is kept and just gets the
    // new variable.
    if (name.GetLength() == 0) {
        fRowStyleData[index].reset();
        return;
    }
    if (!fRowStyleData[index])
        fRowStyleData[index] = std::make_unique<VGridVarData>();
    fRowStyleData[index]->SetVariableName(name, kGridScopeNotGiven);
}

void VGridView::GetRowStyleVariable(int32_t index, VString& out) const
{
    GridUnitsToString(u"", out);
    if (const VGridVarData* s = GetRowStyleData(index))
        s->GetVariableName(out);
}

int32_t VGridView::GetRowStyleVariableKind(int32_t index) const
{
    const VGridVarData* s = GetRowStyleData(index);
    return s != nullptr && s->GetStoredName()[0] != 0 ? s->GetScope() : kGridScopeNotGiven;
}

// ---- Text references

void VGridView::ResolveTextReference(VString& text)
{
    // Text that does not begin with a colon is left as it is, and so is a reference without a
    // comma or with a number that is zero or beyond 16 bits. For ":15000,3" item 3 of list 15000
    // replaces the text.
    if (text.GetLength() < 1 || text.GetUniCharAt(1) != u':')
        return;
    std::u16string units;
    for (int32_t i = 2; i <= std::min<int32_t>(text.GetLength(), 255); ++i)
        units.push_back(text.GetUniCharAt(i));
    const size_t comma = units.find(u',');
    if (comma == std::u16string::npos)
        return;
    auto pascal = [](const std::u16string& s) {
        Str255 p {};
        for (char16_t ch : s)
            if (p[0] < 255)
                p[++p[0]] = ch < 0x80 ? uint8_t(ch) : ch == 0x25CA ? uint8_t(0xD7) : uint8_t('?');
        return std::vector<uint8_t>(p, p + 1 + p[0]);
    };
    const int32_t list = EvalNumberOrVariable(pascal(units.substr(0, comma)).data());
    const int32_t item = EvalNumberOrVariable(pascal(units.substr(comma + 1)).data());
    if (list == 0 || item == 0 || list < -32768 || list > 32767 || item < -32768 || item > 32767)
        return;
    Str255 out {};
    ElementListServices& s = TheElementListServices();
    // The resource file in use is switched only for the lookup and put back right after, so later
    // resource calls see the one they had.
    const int16_t previous = s.UseProcessResFile();
    TbStringListGetItem(out, int16_t(list), int16_t(item));
    s.RestoreResFile(previous);
    std::u16string got;
    // The list item comes back in Mac Roman: bytes from 0x80 up go through the table, lower ones
    // are the same in Unicode.
    for (int32_t i = 1; i <= out[0]; ++i)
        got.push_back(out[i] >= 0x80 ? kMacRomanHighToUnicode[out[i] - 0x80] : char16_t(out[i]));
    GridUnitsToString(got, text);
}

// ---- The stream

int32_t VGridView::WriteToStream(VStream* stream, int32_t)
{
    stream->PutLong(GetColumnCount());
    for (int32_t c = 1; c <= GetColumnCount(); ++c) {
        VGridColumn* g = GetColumn(c);
        if (g == nullptr)
            continue;
        const int16_t shown = g->size;
        // The column writes its size field itself, so its own width is put there for the moment of
        // writing. Otherwise the stretch of the present window would be stored as the column's
        // width.
        g->size = GetColumnOwnWidth(c);
        g->WriteToStream(stream, 0);
        g->size = shown;
    }
    stream->PutWord(GetDefaultRowHeight());
    stream->PutWord(GetColumnHeaderHeight(false));
    stream->PutByte(ColumnHeadersVisible() ? 1 : 0);
    stream->PutByte(LastRowShowsHorizontalBars() ? 1 : 0);
    stream->PutByte(LastColumnShowsVerticalBars() ? 1 : 0);
    stream->PutByte(fSortable);
    stream->PutWord(GetSelectionMode());
    stream->PutByte(fRowsMovable);
    for (const auto& s : fRowStyleData)
        WriteName(stream, s.get());
    stream->PutLong(fLockedColumns);
    stream->PutByte(fShowHorizontalLines);
    stream->PutByte(fShowVerticalLines);
    stream->PutLong(fHorizontalLineColor);
    stream->PutLong(fVerticalLineColor);
    return stream->GetError();
}

int32_t VGridView::ReadFromStream(VStream* stream, int32_t)
{
    // The old columns go before anything is read, so a failed read leaves the columns read so far
    // and not the earlier ones.
    ClearStretch();
    if (GetColumnCount() > 0)
        RemoveColumns(1, GetColumnCount(), true, true);
    int32_t r = 0;
    int32_t count = 0;
    if ((r = stream->ReadLong(count)) != 0)
        return r;
    if (count < 0)
        return kFileDamaged;
    for (int32_t c = 1; c <= count && r == 0; ++c) {
        auto* g = new VGridColumn();
        r = g->ReadFromStream(stream, 0);
        if (r != 0) {
            delete g;
            break;
        }
        // PutColumn takes over the column; a column that failed to read was deleted above.
        PutColumn(GetColumnCount() + 1, g);
    }
    int16_t rowHeight = 0, headerHeight = 0, mode = 0;
    uint8_t headers = 0, hbar = 0, vbar = 0;
    // The three helpers do nothing once r holds an error, so the first error is the one returned
    // and the fields after it are not overwritten.
    auto byte = [&](uint8_t& b) {
        if (r == 0)
            r = stream->ReadByte(b);
    };
    auto word = [&](int16_t& w) {
        if (r == 0)
            r = stream->ReadWord(w);
    };
    auto lng = [&](int32_t& l) {
        if (r == 0)
            r = stream->ReadLong(l);
    };
    word(rowHeight);
    word(headerHeight);
    byte(headers);
    byte(hbar);
    byte(vbar);
    if (r == 0) {
        SetRowHeight(rowHeight, 0, kInvalDeferred);
        ShowHeaders(headers != 0, false);
        ShowHorizontalScrollBars(hbar != 0, true);
        ShowVerticalScrollBars(vbar != 0, true);
    }
    byte(fSortable);
    word(mode);
    if (r == 0)
        SetSelectionMode(mode);
    byte(fRowsMovable);
    for (auto& s : fRowStyleData) {
        VText name;
        if (r == 0) {
            r = name.ReadFromStream(stream, 0);
            // An empty name is reported by a code of its own. It means an unbound array, not a
            // failure, so reading goes on.
            if (r == kStringStoredEmpty)
                r = 0;
        }
        if (r == 0) {
            s.reset();
            if (name.GetLength() > 0)
                s = std::make_unique<VGridVarData>(name, kGridScopeNotGiven);
        }
    }
    lng(fLockedColumns);
    byte(fShowHorizontalLines);
    byte(fShowVerticalLines);
    lng(fHorizontalLineColor);
    lng(fVerticalLineColor);
    ResizeColumnFlags();
    UpdateLayout(true);
    return r;
}

// ---- The form editor's chunks

int32_t VGridView::ReadLayout(IFFContext* group)
{
    ClearStretch();
    if (GetColumnCount() > 0)
        RemoveColumns(1, GetColumnCount(), true, true);
    const int32_t id = IFFGetChunkHeader(group);
    // A first chunk is required: no header or an end mark counts as a damaged file, while real
    // read errors are passed on.
    if (id <= 0)
        return id < 0 && id != kIFFEndMark ? id : kIFFBadFile;
    if (uint32_t(id) != kGridChunkTag)
        return kIFFBadFile;
    int32_t r = 0;
    // True while the grid chunk has bytes left. The fields asked for this way are optional, and a
    // chunk that ends earlier leaves them as they were.
    auto more = [&] { return r == 0 && IFFChunkBytesLeft(group) > 0; };
    auto byte = [&](uint8_t& b) {
        if (r == 0)
            r = IFFReadBytes(group, &b, 1);
    };
    auto word = [&](int16_t& w) {
        if (r == 0)
            r = IFFReadWords(group, &w, 2);
    };
    auto lng = [&](int32_t& l) {
        if (r == 0)
            r = IFFReadLongs(group, &l, 4);
    };
    int32_t count = 0;
    int16_t rowHeight = 0, second = 0, mode = 0;
    uint8_t headers = 0, hbar = 0, vbar = 0, reserved = 0;
    lng(count);
    word(rowHeight);
    if (r == 0)
        SetRowHeight(rowHeight, 0, kInvalDeferred);
    word(second);
    byte(headers);
    if (r == 0)
        ShowHeaders(headers != 0, false);
    byte(hbar);
    if (r == 0)
        ShowHorizontalScrollBars(hbar != 0, true);
    byte(vbar);
    if (r == 0)
        ShowVerticalScrollBars(vbar != 0, true);
    byte(reserved);
    byte(fSortable);
    word(mode);
    if (r == 0)
        SetSelectionMode(mode);
    byte(fShowHorizontalLines);
    byte(fShowVerticalLines);
    lng(fHorizontalLineColor);
    lng(fVerticalLineColor);
    if (more())
        byte(fRowsMovable);
    if (more()) {
        for (auto& s : fRowStyleData) {
            std::u16string name;
            if (r == 0)
                r = IFFReadUniString(group, &name, kGridNameLimit);
            if (r == 0) {
                s.reset();
                if (!name.empty()) {
                    VText t;
                    GridUnitsToString(name, t);
                    s = std::make_unique<VGridVarData>(t, kGridScopeNotGiven);
                }
            }
        }
    }
    if (more())
        lng(fLockedColumns);
    if (r == 0 && count < 0)
        r = kIFFBadFile;

    // The column chunks: the pending parts go to the next column read, once each.
    std::unique_ptr<VGridFont> font;
    // The parts come in chunks ahead of their column and wait here. Whatever is not claimed when
    // reading ends is freed with these pointers.
    std::unique_ptr<VGridFormat> format;
    std::unique_ptr<VGridColor> colors;
    std::unique_ptr<VGridVarData> binding;
    std::unique_ptr<VGridHeader> header;
    int32_t read = 0;
    while (r == 0 && read < count) {
        const int32_t chunk = IFFGetChunkHeader(group);
        if (chunk <= 0) {
            // Running out of chunks before the announced number of columns is an error, not a
            // normal end.
            r = chunk == 0 || chunk == kIFFEndMark ? kIFFShortChunk : chunk;
            break;
        }
        switch (uint32_t(chunk)) {
        case kGridFontTag:
            font = std::make_unique<VGridFont>();
            r = font->ReadChunk(group);
            break;
        case kGridFormatTag:
            format = std::make_unique<VGridFormat>();
            r = format->ReadChunk(group);
            break;
        case kGridColorTag:
            colors = std::make_unique<VGridColor>();
            r = colors->ReadChunk(group);
            break;
        case kGridVarDataTag:
            binding = std::make_unique<VGridVarData>();
            r = binding->ReadChunk(group);
            break;
        case kGridHeaderTag:
            header = std::make_unique<VGridHeader>(nullptr);
            r = header->ReadChunk(group);
            // A font ahead of a header belongs to the header and is used up by it, so that it does
            // not go on to the column as well. The column's own font comes after the header chunk.
            if (r == 0 && font) {
                header->SetFont(*font, kGridAllParts);
                font.reset();
            }
            break;
        case kGridColumnTag: {
            auto column = std::make_unique<VGridColumn>();
            r = column->ReadChunk(group);
            if (r != 0)
                break;
            if (font)
                column->SetFont(*font, kGridAllParts);
            if (format)
                column->SetFormat(*format, kGridAllParts);
            if (colors) {
                column->RowColors().evenColor = colors->evenColor;
                column->RowColors().oddColor = colors->oddColor;
            }
            // The binding and the header are handed over with release, which also empties the
            // pending pointers. The font, format and colours are copied, so they are reset below
            // to keep them from reaching the next column.
            if (binding)
                column->SetData(binding.release(), true);
            if (header) {
                // The header was read before its column existed, so it learns of its column only
                // here.
                header->SetColumn(column.get());
                column->SetHeader(header.release());
            }
            font.reset();
            format.reset();
            colors.reset();
            PutColumn(GetColumnCount() + 1, column.release());
            ++read;
            break;
        }
        // A chunk with an unknown tag is passed over and does not count as a column.
        default: break;
        }
    }
    ResizeColumnFlags();
    UpdateLayout(true);
    return r;
}

int32_t VGridView::WriteLayout(IFFContext* group)
{
    int32_t r = IFFBeginChunk(group, kGridChunkTag, kIFFSizeUnknown);
    auto bytes = [&](const void* p, int32_t n) {
        if (r == 0)
            r = IFFWriteBytes(group, p, n);
    };
    // The order and widths of these fields are what ReadLayout expects; a new field can only go at
    // the end, read there as long as bytes are left.
    auto byte = [&](uint8_t b) { bytes(&b, 1); };
    auto word = [&](int16_t w) { bytes(&w, 2); };
    auto lng = [&](int32_t l) { bytes(&l, 4); };
    lng(GetColumnCount());
    word(GetDefaultRowHeight());
    word(GetColumnHeaderHeight(false));
    byte(ColumnHeadersVisible() ? 1 : 0);
    byte(LastRowShowsHorizontalBars() ? 1 : 0);
    byte(LastColumnShowsVerticalBars() ? 1 : 0);
    // Holds the place of the byte that ReadLayout reads and does not use.
    byte(0);
    byte(fSortable);
    word(GetSelectionMode());
    byte(fShowHorizontalLines);
    byte(fShowVerticalLines);
    lng(fHorizontalLineColor);
    lng(fVerticalLineColor);
    byte(fRowsMovable);
    for (int32_t i = 0; i < 3; ++i) {
        VText name;
        GetRowStyleVariable(i, name);
        std::u16string units;
        for (int32_t k = 0; k < name.GetLength(); ++k)
            units.push_back(name.GetUniCharAt(k));
        if (r == 0)
            r = IFFWriteUniString(group, units);
    }
    lng(fLockedColumns);
    if (r == 0)
        r = IFFEndChunk(group);
    for (int32_t c = 1; r == 0 && c <= GetColumnCount(); ++c) {
        VGridColumn* g = GetColumn(c);
        if (g == nullptr)
            continue;
        VGridHeader* h = g->GetHeader();
        // The order matters to ReadLayout: the header's font, the header, then the column's font,
        // format, colours and data, with the column chunk last, as that one collects the parts
        // before it. Parts a column does not have are left out.
        if (h != nullptr && h->GetFont() != nullptr)
            r = h->GetFont()->WriteChunk(group);
        if (r == 0 && h != nullptr)
            r = h->WriteChunk(group);
        if (r == 0 && g->GetFont() != nullptr)
            r = g->GetFont()->WriteChunk(group);
        if (r == 0 && g->GetFormat() != nullptr)
            r = g->GetFormat()->WriteChunk(group);
        if (r == 0) {
            VGridColor colors;
            colors.evenColor = g->RowColors().evenColor;
            colors.oddColor = g->RowColors().oddColor;
            r = colors.WriteChunk(group);
        }
        if (r == 0 && g->GetData() != nullptr)
            r = g->GetData()->WriteChunk(group);
        // The width is passed along, so the stretched size need not be swapped out here as it is
        // in WriteToStream.
        if (r == 0)
            r = g->WriteChunk(group, GetColumnOwnWidth(c));
    }
    return r;
}

// ---- Drawing

void VGridView::BeginDrawCells(VPainter& painter, VRegion*, VCellScrolledView*, int32_t, int32_t, int32_t, int32_t,
    int16_t, intptr_t)
{
    painter.SetLineSize(1.0);
}

void VGridView::DrawCell(VPainter& painter, VRegion*, VCellScrolledView*, int32_t column, int32_t row, int32_t x,
    int32_t y, int32_t width, int32_t height, bool, int16_t, intptr_t)
{
    VGridColumn* g = GetColumn(column);
    // A column without a record of its own kind is painted plain white, so nothing drawn earlier
    // shows through.
    if (g == nullptr) {
        painter.SetFillRGBColor(0xFFFFFF);
        painter.PaintRect(x, y, width, height);
        return;
    }
    // The edited cell shows its grid lines around the editor; while a cell is edited no
    // row is drawn selected.
    if (fCellEditor != nullptr && IsEditCell(column, row)) {
        auto ref = [](int32_t rgb) { return gdi::RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); };
        if (ShowsVerticalLines() && column != GetStretchColumn()) {
            painter.SetFillRGBColor(ref(LineColorShown(fVerticalLineColor)));
            painter.PaintRect(x + width - 1, y, 1, height);
        }
        if (ShowsHorizontalLines()) {
            painter.SetFillRGBColor(ref(LineColorShown(fHorizontalLineColor)));
            painter.PaintRect(x, y + height - 1, width, 1);
        }
        return;
    }
    const bool selected = !IsEditing() && IsRowNumberValid(row) && IsRowSelected(row);
    g->DrawCell(*this, painter, column, row, x, y, width, height, selected ? 1 : 0, 0);
}

void VGridView::DrawColumnHeader(VPainter& painter, VRegion*, VCellScrolledView*, int32_t column, int32_t x,
    int32_t y, int32_t width, int32_t height, int16_t, intptr_t)
{
    if (VGridColumn* g = GetColumn(column))
        g->DrawHeader(*this, painter, column, x, y, width, height, false, true, 0);
}
