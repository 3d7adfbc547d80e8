/*
 * Runs a list box inside a form: VFormGrid is the form object, and it owns a VFormGridView that
 * handles selection, cell editing, in-cell controls and dragging. Mouse, key and idle calls enter
 * through VFormGrid, are converted to the view's coordinates where needed, and come back from the
 * view as numbered events through RaiseEvent and FireEvent, which run the methods. Those methods
 * run before the call returns and can change the list box, so the code reads state again after an
 * event where it matters. Row counts, controls and queued scrolls are brought up to date in
 * Synchronize, before drawing and hit testing. The language's commands arrive through the table
 * that FillListBoxOperations sets up.
 */
#include "forms/listbox/VFormGrid.h"

#include "forms/listbox/VGridControls.h"
#include "forms/listbox/VGridDraggers.h"
#include "forms/listbox/VGridInput.h"

#include "forms/runtime/FormProcess.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/MethodRuns.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/V7QPointer.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/services/ListDragServices.h"
#include "framework/core/VScalars.h"
#include "framework/core/VText.h"
#include "framework/core/VValue.h"
#include "language/code/CodeDescriptors.h"
#include "support/resources/FormResources.h"
#include "framework/files/VHandleStream.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VShape.h"
#include "framework/views/VScrollBar.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/windows/VTracking.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr uint8_t kCharEnter = 3, kCharEscape = 27;

// Guards reads and writes at fixed record offsets. In a record of 100 bytes, 4 bytes fit at offset
// 96 but not at 97.
bool RecordFits(Handle h, int32_t offset, int32_t bytes)
{
    return h && *h && offset + bytes <= TbHandleGetSize(h);
}

// Null when the record's run-time object is not a list box, so callers test the result before use.
VFormGrid* GridOf(Handle record) { return dynamic_cast<VFormGrid*>(RuntimeObjectOf(record)); }

} // namespace

// ---- The run-time view

VFormGridView::VFormGridView(VFormGrid* owner) : VGridView(nullptr, owner), fGrid(owner)
{
    // The recorder keeps the cell, time and pane of the last click; Idle reads it to decide
    // whether a delayed edit should start.
    SetEventRecorder(new VGridEventRecorder(this));
}

VFormGridView::~VFormGridView()
{
    if (fGrid != nullptr)
        fGrid->ViewGone();
}

void VFormGridView::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VGridView::SetSize(width, height, redraw);
    // The layout is computed after the base class has taken the new size, since it depends on it.
    UpdateLayout(redraw != 0);
}

// The selection counts as active when the list box is the form's current entry object and its
// window is active as well. Otherwise the two colour methods below draw it subdued.
bool VFormGridView::ShowsActiveSelection() const
{
    return fGrid != nullptr && fGrid->IsCurrentEntryObject() && IsWindowActive();
}

int32_t VFormGridView::GetCellBackColor(VPainter& painter, bool selected, int32_t color) const
{
    if (!selected || ShowsActiveSelection())
        return VGridView::GetCellBackColor(painter, selected, color);
    const int32_t ref = int32_t(painter.MapColorCode(60));
    // The painter's colour has its outer bytes in the opposite order, so they are swapped:
    // 0xC8D0D4 becomes 0xD4D0C8. A negative answer means no colour, and the fixed one is used.
    return ref < 0 ? 0xD4D0C8 : ((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
}

int32_t VFormGridView::GetCellTextColor(VPainter& painter, bool selected, int32_t color) const
{
    if (!selected || ShowsActiveSelection())
        return VGridView::GetCellTextColor(painter, selected, color);
    // The text takes its unselected colour, to go with the replaced background of an inactive
    // selection.
    return VGridView::GetCellTextColor(painter, false, color);
}

// Methods run inside this call. After it returns, the editor, the selection and the rows may
// differ from what the caller saw before.
void VFormGridView::RaiseEvent(int16_t event, int32_t column, MethodSelection selection)
{
    if (fGrid != nullptr)
        fGrid->FireEvent(event, column, selection);
}

void VFormGridView::SetCurrentElements(int32_t row)
{
    // Several columns can be bound to the same data, and a column can share it with the selection
    // or a style array. The set makes sure each is given its current row once.
    std::set<const void*> done;
    auto set = [&](VGridData* d) {
        if (d != nullptr && done.insert(d).second)
            d->SetCurrentRow(row);
    };
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (VGridColumn* g = GetColumn(c))
            set(g->GetData());
    set(GetSelectionData());
    for (int32_t i = 0; i < 3; ++i)
        set(GetRowStyleData(i));
}

// Mode 0 of SelectRows replaces the selection, 1 adds to it and 2 removes from it. The current row
// moves even when the selection stays the same; the result tells callers whether event 31 is due.
bool VFormGridView::SelectOnly(int32_t row)
{
    bool changed = false;
    SelectRows(row, 1, 0, &changed, false);
    fCurrentRow = row;
    return changed;
}

// The result says whether the array could be cleared, while changed says whether any row was
// selected before. The count therefore has to come before the clearing.
bool VFormGridView::DeselectAllRows(bool* changed)
{
    *changed = false;
    VGridVarData* s = GetSelectionData();
    if (s == nullptr)
        return false;
    *changed = CountTrueElements(*s) > 0;
    return ClearBooleanArray(*s);
}

bool VFormGridView::CanEditAsText(int32_t column) const
{
    VGridColumn* g = GetColumn(column);
    return g != nullptr && g->IsEnterableText();
}

bool VFormGridView::StartCellEditWithEvent(int32_t column, int32_t row)
{
    // Event 15 is raised once the edit has really begun; a cell that cannot be edited raises
    // nothing.
    if (!StartCellEdit(column, row))
        return false;
    RaiseEvent(15, column, kOneColumn);
    return true;
}

bool VFormGridView::EndCellEditAndNotify(bool store)
{
    // The cell is read first because it can no longer be asked for once the edit has ended.
    int32_t column = 0, row = 0;
    if (!GetEditCell(&column, &row))
        return false;
    const bool changed = EndCellEdit(column, store);
    // Event 20 reports a stored change and comes before event 14, which follows every ended edit.
    // Dropping an edit gives 14 alone.
    if (store && changed)
        RaiseEvent(20, column, kOneColumn);
    RaiseEvent(14, column, kOneColumn);
    return true;
}

// Answers 0 when no drag took place, otherwise the gap where the row was dropped, counted as the
// row in front of which it lies.
int32_t VFormGridView::TrackRowDrag(int32_t row, const GridClick& click)
{
    VCellScrolledView* pane = GetActivePaneView();
    if (pane == nullptr || !MouseStillDown())
        return 0;
    // The press in the pane: the click's point, else where the mouse is.
    int32_t x = click.cellX - pane->GetScrollX(), y = click.cellY - pane->GetScrollY();
    // A click without a cell point is replaced by the present mouse position, brought from the
    // screen into the pane by subtracting the pane's origin.
    if (click.cellY < 0) {
        int32_t px = 0, py = 0, mx = 0, my = 0;
        pane->GetScreenOrigin(&px, &py);
        HostInputGetPointer(mx, my);
        x = mx - px;
        y = my - py;
    }
    VGridRowDragger dragger(this, pane, VClic(x, y, click.when, false, false, false, false, false, 1, 0), row);
    dragger.Track();
    if (!dragger.HasMoved())
        return 0;
    // Dropped outside the rows: no move.
    const int32_t gap = dragger.DropGap();
    // Answering the row itself, not 0, lets CellMouseDown tell a drag that ended nowhere from a
    // click that never became a drag.
    return gap != 0 ? gap : row;
}

// The target is the row's number after the move. Moving row 2 to 4 in A B C D E removes B, leaving
// A C D E, and inserts it as the fourth: A C D B E.
bool VFormGridView::MoveRow(int32_t from, int32_t to)
{
    const int32_t n = GetRowCount();
    if (from < 1 || from > n || to < 1 || to > n || from == to)
        return false;
    std::set<const void*> done;
    auto move = [&](VGridData* d) {
        // Data already handled is skipped, so an array bound to two columns is not moved twice.
        // Data too short to hold both rows is left as it is.
        if (d == nullptr || !done.insert(d).second || d->GetRowCount() < std::max(from, to))
            return;
        std::unique_ptr<VValue> v(d->GetValue(from));
        if (!d->DeleteRows(from, 1))
            return;
        d->InsertRows(to, 1);
        d->SetValue(to, v.get());
    };
    for (int32_t c = 1; c <= GetColumnCount(); ++c)
        if (VGridColumn* g = GetColumn(c))
            move(g->GetData());
    // The three row style arrays move with the columns so that a row keeps its looks. The
    // selection is not moved here; CellMouseDown selects the row again.
    for (int32_t i = 0; i < 3; ++i)
        move(GetRowStyleData(i));
    SetCurrentElements(to);
    Invalidate(kInvalDeferred);
    return true;
}

void VFormGridView::CellClicked(VCellScrolledView*, int32_t column, int32_t row, const VClic& click)
{
    GridClick c;
    const TbEventRecord& e = click.GetRecord();
    c.modifiers = click.HasRecord() ? e.modifiers : 0;
    c.when = click.GetTime();
    c.isDouble = click.IsDoubleClick();
    CellMouseDown(column, row, c);
}

void VFormGridView::ColumnHeaderClicked(VCellScrolledView* strip, int32_t column, int32_t, const VClic& click)
{
    GridClick c;
    // The click is relative to the visible strip, while column borders are measured in the
    // scrolled content. A click at 30 in a strip scrolled by 200 is at 230.
    c.x = click.x + (strip != nullptr ? strip->GetScrollX() : 0);
    c.modifiers = click.HasRecord() ? click.GetRecord().modifiers : 0;
    c.when = click.GetTime();
    HeaderMouseDown(column, c);
}

VRect VFormGridView::CheckBoxRect(const VRect& cell) { return VGridColumn::CheckBoxRect(cell); }

VGridControlView* VFormGridView::ColumnControl(int32_t column) const
{
    // A running list box's columns show their controls, built for the arrays and the
    // displays as they are now.
    VGridColumn* g = GetColumn(column);
    if (g == nullptr)
        return nullptr;
    g->SetShowControls(true);
    g->RefreshControl();
    return g->GetControlView();
}

// A column has one control for its rows. It is moved to the asked cell and loaded with that cell's
// value just before use, so a pointer kept from an earlier call may by now stand for another row.
VGridControlView* VFormGridView::PlaceControl(int32_t column, int32_t row)
{
    VGridColumn* g = GetColumn(column);
    VGridControlView* control = ColumnControl(column);
    VGridData* d = g != nullptr ? g->GetData() : nullptr;
    if (control == nullptr || d == nullptr || !IsRowNumberValid(row))
        return nullptr;
    VRect cell;
    GetControlCellRect(column, row, cell);
    int32_t dx = 0, dy = 0;
    if (VCellScrolledView* pane = GetActivePaneView()) {
        // Turns content coordinates into screen ones. With the pane at 100 and scrolled by 40, a
        // cell at 60 in the content lies at 120 on the screen.
        pane->GetScreenOrigin(&dx, &dy);
        dx -= pane->GetScrollX();
        dy -= pane->GetScrollY();
    }
    control->PlaceOnCell(cell, dx, dy, this);
    control->SetEnabled(g->IsEnterableColumn());
    std::unique_ptr<VValue> value(d->GetValue(row));
    // Without a value to read, the control is still placed and returned, but its contents are not
    // reloaded.
    if (!value)
        return control;
    if (control->IsCheckBox()) {
        // A three-state box works with a number, where null counts as 0. A two-state box works
        // with a boolean, where null counts as false.
        if (static_cast<VGridCheckBoxView*>(control)->IsThreeState()) {
            control->SetValue(VLong(value->IsNull() ? 0 : int32_t(value->GetReal())), false);
        } else {
            control->SetValue(VBoolean(!value->IsNull() && value->GetBoolean()), false);
        }
        return control;
    }
    // A drop-down shows the item of the cell's value: a boolean's label, the item at a
    // stored position, else the value's entry text.
    VGridFormat format;
    g->GetEffectiveFormat(format);
    std::u16string now;
    if (value->GetKind() == kValueBoolean) {
        now = value->GetBoolean() ? format.trueText : format.falseText;
    } else if (g->GetValueMode() == 1 && value->IsNumeric()) {
        const int32_t position = value->GetLong();
        // A stored position outside the items shows an empty text: with three items, 0 and 4 both
        // show nothing.
        if (position >= 1 && size_t(position) <= control->GetItems().size())
            now = control->GetItems()[size_t(position - 1)];
    } else {
        VText text;
        VGridInputTextBox::EntryText(*value, format, text);
        VUniCharsView units(text);
        // The characters may be null, so the copy is made just when there are some.
        if (units.Chars() != nullptr)
            now.assign(units.Chars(), size_t(units.Length()));
    }
    VText shown;
    GridUnitsToString(now, shown);
    control->SetValue(shown, false);
    return control;
}

bool VFormGridView::IsCheckBoxCell(int32_t column) const
{
    const VGridControlView* control = ColumnControl(column);
    return control != nullptr && control->IsCheckBox();
}

bool VFormGridView::ToggleCheckBoxCell(int32_t column, int32_t row)
{
    VGridColumn* g = GetColumn(column);
    if (g == nullptr || !g->IsEnterableColumn() || !IsCheckBoxCell(column) || !IsRowNumberValid(row))
        return false;
    VGridControlView* control = PlaceControl(column, row);
    if (control == nullptr)
        return false;
    // The cell has to be noted before the click: the control's notification leads to
    // CellControlChanged, which learns from these two fields which cell to store into.
    fClickColumn = column;
    fClickRow = row;
    return control->Click(VClic());
}

bool VFormGridView::ClickCellCheckBox(int32_t column, int32_t row, const GridClick& click)
{
    VGridColumn* g = GetColumn(column);
    // A negative cellX means the click brought no point, so it cannot hit the box.
    if (click.cellX < 0 || g == nullptr || !g->IsEnterableColumn() || !IsCheckBoxCell(column))
        return false;
    VGridControlView* control = PlaceControl(column, row);
    // The result tells CellMouseDown whether the click is used up; false lets it go on to the
    // selection. That method has already set the clicked cell, which the control's notification
    // relies on.
    return control != nullptr && control->ClickAtPoint(VPoint(click.cellX, click.cellY));
}

const std::vector<std::u16string>* VFormGridView::DropDownItems(int32_t column) const
{
    const VGridControlView* control = ColumnControl(column);
    if (control == nullptr || !control->IsDropDown() || control->GetItems().empty())
        return nullptr;
    // The pointer leads into the column's control, which ColumnControl refreshes on every call, so
    // it should be used at once and not kept.
    return &control->GetItems();
}

bool VFormGridView::ClickCellDropDown(int32_t column, int32_t row, const GridClick& click)
{
    VGridColumn* g = GetColumn(column);
    if (click.cellX < 0 || g == nullptr || !g->IsEnterableColumn() || DropDownItems(column) == nullptr)
        return false;
    VGridControlView* control = PlaceControl(column, row);
    return control != nullptr && control->ClickAtPoint(VPoint(click.cellX, click.cellY));
}

// The keyboard's way to a drop-down. It has no point to hit, so it notes the cell itself and
// clicks the control without a position. True means the control was clicked, not that an item was
// chosen.
bool VFormGridView::PopUpCellDropDown(int32_t column, int32_t row)
{
    VGridColumn* g = GetColumn(column);
    if (g == nullptr || DropDownItems(column) == nullptr || !g->IsEnterableColumn() || !IsRowNumberValid(row))
        return false;
    VGridControlView* control = PlaceControl(column, row);
    if (control == nullptr)
        return false;
    fClickColumn = column;
    fClickRow = row;
    control->Click(VClic());
    return true;
}

bool VFormGridView::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // Messages from in-cell controls end here, even when the control has no value to give. Other
    // messages go to the base class.
    if (code == kControlChosen || code == kControlChanged)
        if (auto* control = dynamic_cast<VGridControlView*>(sender)) {
            if (const VValue* value = control->GetValue())
                CellControlChanged(code, *value);
            return true;
        }
    return VGridView::Notify(sender, code, data);
}

// Stores what an in-cell control reports into the cell noted at the click. 0 means the message
// concerned no valid cell; 1 means it was dealt with, even if nothing was stored.
int32_t VFormGridView::CellControlChanged(int32_t code, const VValue& given)
{
    const int32_t column = fClickColumn, row = fClickRow;
    VGridColumn* g = GetColumn(column);
    VGridVarData* d = g != nullptr ? g->GetVarData() : nullptr;
    if ((code != kControlChosen && code != kControlChanged) || d == nullptr || !IsRowNumberValid(row))
        return 0;
    const int32_t kind = d->GetValueKind();
    std::unique_ptr<VValue> now(d->GetValue(row));
    if (!now)
        return 1;
    std::unique_ptr<VValue> value;
    const auto* chosen = dynamic_cast<const VString*>(&given);
    // A choice from a drop-down has to be a text. This also makes the later use of chosen valid,
    // which is reached just for choices.
    if (code == kControlChosen && chosen == nullptr)
        return 1;
    std::u16string text;
    if (chosen != nullptr) {
        VUniCharsView units(*chosen);
        if (units.Chars() != nullptr)
            text.assign(units.Chars(), size_t(units.Length()));
    }
    const bool number = kind == kValueWord || kind == kValueLong || kind == kValueReal || kind == kValueLong8;
    if (code == kControlChanged) {
        value.reset(given.Clone());
    } else if (kind == kValueBoolean) {
        VGridFormat format;
        g->GetEffectiveFormat(format);
        value.reset(now->Clone());
        // The label for true gives true; any other text gives false.
        value->FromBoolean(text == format.trueText);
    } else if (number && g->GetValueMode() == 1) {
        // The chosen item's position in the item list, else in the choice list.
        int32_t position = 0;
        // The column's own item array goes before its choice list, where -1 means no list. The
        // first match wins, so with the items A, B, B either B stores 2.
        if (const std::vector<std::u16string>* items = g->GetChoiceArray()) {
            for (size_t i = 0; i < items->size() && position == 0; ++i)
                if ((*items)[i] == text)
                    position = int32_t(i + 1);
        } else if (g->GetChoiceList() != -1) {
            std::vector<std::u16string> items;
            LoadChoiceListItems(g->GetChoiceList(), items);
            for (size_t i = 0; i < items.size() && position == 0; ++i)
                if (items[i] == text)
                    position = int32_t(i + 1);
        }
        // A text that is in neither source has no position, and the cell keeps its value.
        if (position == 0)
            return 1;
        value.reset(now->Clone());
        value->FromLong(position);
    } else {
        // The text is converted to the array's element type under the column's choice, required
        // and excluded lists. A null result ends the change here.
        value.reset(GridTextToValue(*chosen, d->GetElementType(), *now, g->GetChoiceList(), g->GetRequiredList(),
                                    g->GetExcludedList()));
        if (!value)
            return 1;
    }
    const bool storesPosition = code == kControlChosen && number && g->GetValueMode() == 1;
    // In a value mode other than 0 the one thing that may be stored is an item's position. A
    // check-box change in such a column is therefore dropped here.
    if (!storesPosition && g->GetValueMode() != 0)
        return 1;
    // An equal value of the same kind is not written and raises no event 20.
    if (value->GetKind() == now->GetKind() && value->CompareTo(*now) == 0)
        return 1;
    // Element 0 receives the old value before the cell gets the new one, so it is in place when
    // the methods of event 20 run.
    d->SetValue(0, now.get());
    d->SetValue(row, value.get());
    d->RefreshRowCount();
    d->SetCurrentRow(row);
    Invalidate(kInvalDeferred);
    if (fGrid != nullptr)
        fGrid->InvalidateBounds(false);
    RaiseEvent(20, column, kOneColumn);
    return 1;
}

// The list box's variable and the cell, kept by its form for the language's question
// about the last list click.
void VFormGridView::KeepListClick(int32_t column, int32_t row, const GridClick& click)
{
    if (fGrid == nullptr || fGrid->Context() == nullptr)
        return;
    LastListClick& kept = fGrid->Context()->ListClick();
    // The whole record is reset first, so that a list box without a readable variable does not
    // keep the name from an earlier click.
    kept = LastListClick {};
    kept.set = true;
    uint8_t name[32] = {}, scope = 0;
    if (fGrid->VariableName(name, &scope))
        kept.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    kept.scope = scope == 2 ? 2 : 1; // the interprocess store, else the process's
    kept.column = column;
    kept.row = row;
    // 2 marks a double click and 1 a single one. Header clicks arrive with row 0 and are kept as
    // single unless marked otherwise.
    kept.value = click.isDouble ? 2 : 1;
}

// Handles a click in the cells in a fixed order: an open edit ends, the bound arrays follow the
// row, an in-cell control may take the click, and then the selection changes. The branches just
// collect whether the selection changed, so event 31 is raised once, at the end, after the events
// that describe the click.
void VFormGridView::CellMouseDown(int32_t column, int32_t row, const GridClick& click)
{
    // 1. The last clicked cell; an edit in progress ends, storing its value.
    fClickColumn = column;
    fClickRow = row;
    KeepListClick(column, row, click);
    if (IsEditing()) {
        EndCellEditAndNotify(true);
        RequestFocus();
    }
    // 2. Clicks outside the columns are ignored.
    const bool valid = IsRowNumberValid(row);
    if (!IsColumnNumberValid(column))
        return;
    // 3. The click is recorded for a delayed edit.
    if (VGridEventRecorder* recorder = GetEventRecorder())
        recorder->Record(column, row, click.when, click.modifiers, GetActivePaneView());
    // Cancels a delayed edit still waiting from an earlier click.
    ClearFlags();
    // 4. The bound arrays follow the row clicked; a check box in the cell takes its click.
    SetCurrentElements(valid ? row : 0);
    // When a control takes the click, the selection stays as it is and event 4 is not raised.
    if (valid && (ClickCellCheckBox(column, row, click) || ClickCellDropDown(column, row, click)))
        return;
    bool changed = false;
    const uint16_t m = click.modifiers;
    // 5. A control-click raises 4 and leaves the selection.
    if (m & kModifierControl) {
        RaiseEvent(4, column, kOneColumn);
        return;
    }
    if (click.isDouble) {
        // 6.
        if (valid) {
            // Mode 1 adds the row, so a double click keeps the other selected rows.
            SelectRows(row, 1, 1, &changed, false);
        } else {
            DeselectAllRows(&changed);
            fCurrentRow = 0;
        }
        RaiseEvent(13, column, kOneColumn);
    } else if (!valid) {
        // 7.
        DeselectAllRows(&changed);
        fCurrentRow = 0;
        RaiseEvent(4, column, kOneColumn);
    } else if (m & (kModifierCommand | kModifierShift | kModifierOption)) {
        // 8.
        RaiseEvent(4, column, kOneColumn);
        const bool command = (m & kModifierCommand) != 0;
        // Selection mode 1 allows one row at a time. Command on the selected row clears it; any
        // other modified click selects the clicked row alone.
        if (GetSelectionMode() == 1) {
            if (command && IsRowSelected(row)) {
                SelectRows(row, 1, 2, &changed, false);
            } else {
                changed = SelectOnly(row);
            }
        } else if (m & kModifierShift) {
            // The range runs from the current row to the clicked one, in either direction: current
            // 5 and clicked 2 select rows 2 to 5, a count of 4. The current row is not moved, so
            // another shift-click starts from the same row again.
            const int32_t from = fCurrentRow >= 1 ? fCurrentRow : row;
            const int32_t first = std::min(from, row), last = std::max(from, row);
            SelectRows(first, last - first + 1, 0, &changed, false);
        } else if (!command) {
            // Neither shift nor command is down here, so option alone acts like a plain selection.
            changed = SelectOnly(row);
        } else if (IsRowSelected(row)) {
            // Taking a row out of the selection leaves the current row where it was; adding one
            // makes that row current.
            SelectRows(row, 1, 2, &changed, false);
        } else {
            SelectRows(row, 1, 1, &changed, false);
            fCurrentRow = row;
        }
    } else {
        // 9. A plain click.
        const bool wasSelected = IsRowSelected(row);
        changed = SelectOnly(row);
        if (changed)
            Invalidate(kInvalDeferred);
        const int32_t target = AreRowsMovable() ? TrackRowDrag(row, click) : 0;
        if (target > 0) {
            // The gap in front of the row and the one behind it are both where the row lies
            // already, so a drop there moves nothing.
            if (target != row && target != row + 1) {
                // The row is taken out before it is put back, so gaps behind it shift by one. Row
                // 2 dropped in gap 5 becomes row 4, while row 5 dropped in gap 2 becomes row 2.
                const int32_t to = target > row ? target - 1 : target;
                if (MoveRow(row, to)) {
                    bool c2 = false;
                    // MoveRow does not carry the selection along, so the row is selected at its
                    // new place.
                    SelectRows(to, 1, 0, &c2, false);
                    changed = changed || c2;
                    fCurrentRow = to;
                    // Kept for the command that asks for the last row move, and set before event
                    // 34 so that its methods can already read it.
                    fRowMove[0] = row;
                    fRowMove[1] = to;
                    RaiseEvent(34, 0, kAllColumns);
                }
            } else {
                // A drag that ended where it began counts as an ordinary click.
                RaiseEvent(4, column, kOneColumn);
            }
        } else if (DragsRowOut(row)) {
            // The row went to another window: the list took no click.
        } else {
            VGridColumn* g = GetColumn(column);
            // The edit does not start at once, since a second click could still make this a double
            // click. Idle starts it when that time has passed.
            if (CanEditAsText(column) && wasSelected && g->GetData() != nullptr && !IsEditing())
                SetFlag(kDelayedEdit);
            RaiseEvent(4, column, kOneColumn);
        }
    }
    // 10.
    Invalidate(kInvalDeferred);
    if (changed)
        RaiseEvent(31, 0, kNoColumn);
}

bool VFormGridView::DragsRowOut(int32_t row)
{
    const auto& drag = TheListDragServices().DragRowOut;
    uint8_t name[32] = {}, scope = 0;
    // A row can leave the list when a drag service is installed, the button is still down and the
    // list box has a readable variable record. The service's answer tells whether it took the row.
    if (!drag || fGrid == nullptr || !TbMouseStillDown() || !fGrid->VariableName(name, &scope))
        return false;
    return drag(std::string(reinterpret_cast<const char*>(name + 1), name[0]), row);
}

void VFormGridView::HeaderMouseDown(int32_t column, const GridClick& click)
{
    if (!IsColumnNumberValid(column))
        return;
    KeepListClick(column, 0, click);
    // A control-click raises event 42 and does nothing more: no sizing, moving or sorting.
    if (click.modifiers & kModifierControl) {
        RaiseEvent(42, column, kOneColumn);
        return;
    }
    // A press on a column border sizes the column.
    if (click.x >= 0 && SizingColumnAt(click.x) != 0) {
        if (IsEditing())
            EndCellEditAndNotify(true);
        RequestFocus();
        int32_t sized = 0;
        // If the tracking reports no new size, the press goes on below as a press on the header.
        if (TrackColumnSizing(click.x, true, &sized)) {
            RaiseEvent(33, sized, kOneColumn);
            return;
        }
    }
    if (click.modifiers & (kModifierCommand | kModifierOption | kModifierShift))
        return;
    // One flag per column, with column 1 at index 0. The pressed header's flag stays set while the
    // mouse is tracked and the methods run, and is cleared at the end.
    auto& flags = ColumnFlags1();
    std::fill(flags.begin(), flags.end(), 0);
    if (size_t(column) <= flags.size())
        flags[size_t(column) - 1] = 1;
    Invalidate(kInvalDeferred);
    int32_t to = 0;
    // The press is tried as a column move first. If no move comes of it, it counts as a click on
    // the header.
    if (click.x >= 0 && TrackColumnMove(click.x, column, GetLockedColumns(), &to) && to >= 1) {
        if (IsEditing())
            EndCellEditAndNotify(true);
        if (MoveColumn(column, to)) {
            fColumnMove[0] = column;
            fColumnMove[1] = to;
            // The column is named by its new position, since FireEvent looks it up after the move.
            RaiseEvent(32, to, kOneColumn);
        }
    } else {
        RaiseEvent(42, column, kOneColumn);
        // The result of event 42 can hold back the sort: any value but 0 leaves the rows in their
        // order. Event 30 follows an allowed sort, also when there were no rows to put in order.
        if (fGrid != nullptr && fGrid->LastEventResult() == 0 && IsSortable()) {
            if (IsEditing())
                EndCellEditAndNotify(true);
            VGridColumn* g = GetColumn(column);
            VGridVarData* d = g ? g->GetVarData() : nullptr;
            if (d != nullptr && d->GetRowCount() > 0)
                SortByColumn(column, -1);
            Invalidate(kInvalDeferred);
            RaiseEvent(30, column, kOneColumn);
        }
    }
    std::fill(flags.begin(), flags.end(), 0);
    Invalidate(kInvalDeferred);
}

// Answers 0 when the key was used and 1 when it is left to others. A key during an edit goes
// through the methods of event 17, then the keys that end or move the edit, then the editor, and
// what the editor leaves is treated as in browsing.
int32_t VFormGridView::KeyDown(const TbEventRecord& given)
{
    // A copy is used because the methods of the keystroke can replace the character.
    TbEventRecord event = given;
    const int32_t key = EventKeyCode(event);
    uint8_t ch = uint8_t(event.message & 0xFF);
    int32_t column = 0, row = 0;
    if (GetEditCell(&column, &row)) {
        VGridInputTextBox* box = GetCellEditor();
        if (box != nullptr) {
            // The methods of the keystroke may change the key, or drop it (0).
            FormProcessGlobals& process = CurrentFormProcess();
            // The current key belongs to the whole form process, so the former value is put back
            // for whatever was running outside this keystroke.
            const int16_t savedKey = process.currentKey;
            process.currentKey = ch;
            RaiseEvent(17, column, kOneColumn);
            ch = uint8_t(process.currentKey & 0xFF);
            process.currentKey = savedKey;
            if (ch == 0)
                return 0;
            // Just the low byte is replaced; the key code and the other bits of the message stay.
            event.message = (event.message & ~0xFFu) | ch;
            // The methods may have ended the edit or opened another editor. The key is then
            // dropped, so that it does not land in a cell it was not typed for.
            if (!IsEditing() || GetCellEditor() != box)
                return 0;
        }
        if (ch == kKeyTab || key == kKeyTab) {
            const bool back = (event.modifiers & kModifierShift) != 0;
            EndCellEditAndNotify(true);
            int32_t nc = 0, nr = 0;
            // Tab looks forward and shift-Tab backward. If the search ends on the same cell or
            // finds none, no new edit starts and the list takes the focus back.
            if (FindNextEnterableCell(column, row, &nc, &nr, back, back) && (nc != column || nr != row)) {
                ScrollColumnIntoView(nullptr, nc, 0);
                ScrollRowIntoView(nullptr, nr, false, 0);
                if (nr != row)
                    SetCurrentElements(nr);
                StartCellEditWithEvent(nc, nr);
            } else {
                RequestFocus();
            }
            return 0;
        }
        const bool escape = key == kKeyEscape || ch == kCharEscape;
        // Return and Enter store the edit, while Escape drops it. In each case the edited row
        // becomes the sole selected one.
        if (ch == kKeyReturn || ch == kCharEnter || key == kKeyEnter || escape) {
            EndCellEditAndNotify(!escape);
            RequestFocus();
            if (SelectOnly(row))
                RaiseEvent(31, 0, kNoColumn);
            Invalidate(kInvalDeferred);
            return 0;
        }
        if (box != nullptr) {
            // The editor answers 1 for a key it did not use. Event 28 is raised for both answers,
            // after the editor has seen the key.
            const int32_t answer = box->KeyDown(event);
            RaiseEvent(28, column, kOneColumn);
            if (answer != 1)
                return 0;
        }
        // A check-box cell is current without an editor: the space bar clicks its box;
        // the down arrow opens a drop-down cell's list.
        if (box == nullptr && (ch == ' ' || key == ' ') && IsCheckBoxCell(column)) {
            fClickColumn = column;
            fClickRow = row;
            ToggleCheckBoxCell(column, row);
            return 0;
        }
        if (box == nullptr && key == kKeyDown && DropDownItems(column) != nullptr) {
            fClickColumn = column;
            fClickRow = row;
            PopUpCellDropDown(column, row);
            return 0;
        }
        // Keys the editor leaves go on as in browsing.
    }
    if (key != kKeyUp && key != kKeyDown)
        return 1;
    const int32_t n = GetRowCount();
    if (n <= 0)
        return 0;
    const bool shift = (event.modifiers & kModifierShift) != 0;
    bool changed = false;
    const int32_t f = fCurrentRow;
    if (f < 1 || f > n) {
        // Without a valid current row, Up starts at the last row and Down at the first.
        fCurrentRow = key == kKeyUp ? n : 1;
        if (shift && fAnchorRow == 0)
            fAnchorRow = fCurrentRow;
        ScrollRowIntoView(nullptr, fCurrentRow, false, 0);
        SelectRows(fCurrentRow, 1, 0, &changed, false);
    } else if ((key == kKeyUp && f == 1) || (key == kKeyDown && f == n)) {
        // At the first or last row the key is used up but nothing changes, so no event is raised.
        return 0;
    } else {
        // The anchor is the row where a shift selection began; 0 means there is none. The first
        // arrow without shift drops it.
        if (shift && fAnchorRow == 0)
            fAnchorRow = f;
        if (!shift)
            fAnchorRow = 0;
        fCurrentRow = key == kKeyUp ? f - 1 : f + 1;
        if (fAnchorRow == 0) {
            SelectRows(fCurrentRow, 1, 0, &changed, false);
        } else {
            // Moving towards the anchor shrinks the selection and moving away extends it. With the
            // anchor at 3 and the current row 5, Up goes to 4 and takes row 5 out; from row 3 it
            // goes to 2 and adds that row.
            const bool back = key == kKeyUp ? fCurrentRow >= fAnchorRow : fCurrentRow <= fAnchorRow;
            if (back)
                SelectRows(f, 1, 2, &changed, false);
            else
                SelectRows(fCurrentRow, 1, 1, &changed, false);
        }
        ScrollRowIntoView(nullptr, fCurrentRow, false, 0);
    }
    // The bound arrays follow the keys before event 31, so that its methods find the new current
    // row.
    SetCurrentElements(fCurrentRow);
    if (changed)
        RaiseEvent(31, 0, kNoColumn);
    Invalidate(kInvalDeferred);
    return 0;
}

void VFormGridView::LoseFocus(VFrame* newFocus)
{
    int32_t column = 0, row = 0;
    // The focus going to the list box's own editor keeps the edit.
    const bool ownEditor = newFocus != nullptr && newFocus->GetKind() == VGridTextEditor::kKind;
    if (!ownEditor && GetEditCell(&column, &row)) {
        // Leaving for another object ends the edit without storing it.
        EndCellEditAndNotify(false);
        // The row of the dropped edit stays selected. No event 31 is raised for it.
        SelectOnly(row);
    }
    VGridView::LoseFocus(newFocus);
}

bool VFormGridView::IsCursorInRecordedCell() const
{
    VCellScrolledView* pane = GetActivePaneView();
    if (pane == nullptr)
        return false;
    TbPoint at {};
    TbMouseGetGlobal(&at);
    int32_t px = 0, py = 0;
    pane->GetScreenOrigin(&px, &py);
    int32_t column = 0, row = 0;
    // The mouse position is moved from the screen into the pane's scrolled content, the
    // coordinates in which CellAt works.
    CellAt(at.h - px + pane->GetScrollX(), at.v - py + pane->GetScrollY(), &column, &row, true);
    const VGridEventRecorder* recorder = GetEventRecorder();
    return recorder != nullptr && column == recorder->Column() && row == recorder->Row();
}

void VFormGridView::Idle(int32_t flag)
{
    VGridView::Idle(flag);
    if (const VGridEventRecorder* recorder = GetEventRecorder(); recorder != nullptr && TestFlag(kDelayedEdit)) {
        const int32_t column = recorder->Column(), row = recorder->Row();
        // The wait has to outlast the double-click time, so that the first click of a double click
        // does not open an editor.
        const bool elapsed = TbTicksGet() - recorder->When() > TbDoubleClickTime();
        if (elapsed && !TbButtonIsDown() && IsCursorInRecordedCell()) {
            // The flags are cleared before event 41, so that a method that lets idle time run does
            // not start the same edit twice.
            ClearFlags();
            if (CanEditAsText(column)) {
                RaiseEvent(41, column, kOneColumn);
                ScrollColumnIntoView(nullptr, column, 0);
                // The cell is scrolled into view before the editor is opened on it.
                ScrollRowIntoView(nullptr, row, false, 0);
                StartCellEditWithEvent(column, row);
            }
        } else if (elapsed) {
            // The time is over but the button is down or the mouse has left the cell, so the
            // waiting edit is given up. Before that time the flag is left for a later idle call.
            ClearFlag(kDelayedEdit);
        }
    }
    if (TestFlag(kRedrawPending)) {
        Invalidate(kInvalDeferred);
        ClearFlags();
    }
}

void VFormGridView::GetEditCommandState(EditState& out) const
{
    out = EditState {};
    // Select all is offered with or without an editor, since SelectAll can act on the rows too.
    // The other commands need an open cell editor.
    out.selectAll = true;
    VGridInputTextBox* box = GetCellEditor();
    if (box == nullptr || box->GetEditor() == nullptr)
        return;
    int32_t start = 0, end = 0;
    box->GetEditor()->GetSelection(&start, &end);
    // Cutting and copying need a non-empty text selection.
    out.cut = out.copy = end > start;
    // With no handle given, the scrap call just reports the size of the text or a negative error,
    // so nothing is copied for the test.
    out.paste = TbScrapGet(nullptr, MakeOSType('T', 'E', 'X', 'T'), nullptr) >= 0;
    out.clear = true;
}

// This and the four edit commands after it go to the open cell editor and answer false when there
// is none.
bool VFormGridView::Undo()
{
    VGridInputTextBox* box = GetCellEditor();
    return box != nullptr && box->Undo();
}

bool VFormGridView::Cut()
{
    VGridInputTextBox* box = GetCellEditor();
    return box != nullptr && box->Cut();
}

bool VFormGridView::Copy()
{
    VGridInputTextBox* box = GetCellEditor();
    return box != nullptr && box->Copy();
}

bool VFormGridView::Paste()
{
    VGridInputTextBox* box = GetCellEditor();
    return box != nullptr && box->Paste();
}

bool VFormGridView::Clear()
{
    VGridInputTextBox* box = GetCellEditor();
    return box != nullptr && box->Clear();
}

// Stores the edited value without raising event 14, unlike EndCellEditAndNotify. True means a cell
// was being edited, whether or not its value changed.
bool VFormGridView::CommitAndNotify()
{
    int32_t column = 0, row = 0;
    if (!GetEditCell(&column, &row))
        return false;
    if (CommitCellEdit())
        RaiseEvent(20, column, kOneColumn);
    return true;
}

int32_t VFormGridView::SelectAll()
{
    // With an editor open its text is selected and the rows are left alone.
    if (VGridInputTextBox* box = GetCellEditor(); box != nullptr && box->GetEditor() != nullptr) {
        box->SelectAll();
        return GetSelectionMode();
    }
    const int32_t mode = GetSelectionMode();
    // Selecting every row is limited to selection mode 3; the other modes are just reported back.
    if (mode != 3)
        return mode;
    bool changed = false;
    if (GetRowCount() > 0)
        SelectRows(1, GetRowCount(), 0, &changed, false);
    if (changed) {
        RaiseEvent(31, 0, kNoColumn);
        Invalidate(kInvalDeferred);
    }
    return mode;
}

// ---- The form object

namespace {

// A variable description of a binding or header as a pointer (null for no name).
VPointer* PointerOfVariableRef(const uint8_t* ref)
{
    // Byte 0 must be 1, and byte 2 is the length of the variable's name; a name of length 0 gives
    // null.
    if (ref[0] != 1 || ref[2] == 0)
        return nullptr;
    // The pointer record starts as zeros, so that any bytes beyond the copied reference are
    // defined.
    uint8_t record[kPointerRecordSize] = {};
    std::memcpy(record, ref, kGridVariableRefSize);
    // Scopes other than 0 and 2 are turned into 1.
    if (record[1] != 0 && record[1] != 2)
        record[1] = 1;
    // The caller takes over the new object; FireEvent, for example, holds it in a unique_ptr.
    return new VPointer(record);
}

} // namespace

// A column's methods can concern two variables. The column's goes to the base class, the header's
// is kept here, and GetPointer picks between them by event.
VGridColumnScriptRef::VGridColumnScriptRef(ConstStringPtr name, int16_t number, uint32_t eventsLow,
    uint32_t eventsHigh, VPointer* columnVariable, VPointer* headerVariable)
    : VSubObjectScriptRef(name, number, eventsLow, eventsHigh, columnVariable), fHeader(headerVariable)
{
}

VGridColumnScriptRef::~VGridColumnScriptRef() = default;

void VGridColumnScriptRef::GetPointer(uint8_t* record, int16_t event) const
{
    // Events 30 and 42 concern the header and answer with its variable. Without one the record
    // stays zero, and the column's variable is not used in its place.
    if (event != 30 && event != 42) {
        VSubObjectScriptRef::GetPointer(record, event);
        return;
    }
    std::memset(record, 0, kPointerRecordSize);
    if (fHeader && fHeader->GetRecord())
        std::memcpy(record, fHeader->GetRecord(), kPointerRecordSize);
}

// Answers -1 when the record is too short to hold the field.
int32_t VFormGrid::RunningSubObjectOffset() const
{
    return RecordFits(record_, formrec::kListBoxScriptRefOffset, 4) ? formrec::kListBoxScriptRefOffset : -1;
}

// Keeps one script reference for each column that has a method, in column order. FireEvent calls
// this before every event, so it first compares the columns with what the present references were
// made from and rebuilds them on a difference.
void VFormGrid::UpdateColumnScriptRefs()
{
    if (!fView)
        return;
    // While a column's method is running its reference must stay alive, so any rebuilding waits
    // for a later call.
    for (const auto& sub : SubObjects())
        if (sub->Nesting() > 0)
            return;
    // One key per column with a method, made from its name, method number, event words and
    // variable references. A change in any of these makes the keys differ.
    std::vector<std::u16string> from;
    for (int32_t c = 1; c <= fView->GetColumnCount(); ++c) {
        VGridColumn* g = fView->GetColumn(c);
        if (g == nullptr || g->GetMethodNumber() == 0)
            continue;
        std::u16string key = g->GetName();
        key += u'|';
        key += char16_t(g->GetMethodNumber());
        // A char16_t holds 16 bits, so each event word goes in as two halves: 0x00120034 becomes
        // 0x0034 and 0x0012.
        key += char16_t(g->GetEventWord(0) & 0xFFFF);
        key += char16_t(g->GetEventWord(0) >> 16);
        key += char16_t(g->GetEventWord(1) & 0xFFFF);
        key += char16_t(g->GetEventWord(1) >> 16);
        uint8_t ref[kGridVariableRefSize] = {};
        if (fView->GetColumnPointer(c, ref))
            key.append(ref, ref + kGridVariableRefSize);
        if (VGridHeader* h = g->GetHeader(); h != nullptr && h->GetHeaderVariableRef(ref))
            key.append(ref, ref + kGridVariableRefSize);
        from.push_back(std::move(key));
    }
    // The count is compared too, so that references cleared elsewhere are made again even if the
    // columns did not change.
    if (from == fScriptRefsMadeFrom && SubObjects().size() == from.size())
        return;
    fScriptRefsMadeFrom = from;
    ClearSubObjects();
    for (int32_t c = 1; c <= fView->GetColumnCount(); ++c) {
        VGridColumn* g = fView->GetColumn(c);
        if (g == nullptr || g->GetMethodNumber() == 0)
            continue;
        VText name;
        GridUnitsToString(g->GetName(), name);
        uint8_t pascal[32] = {};
        // Names are cut to 31 bytes to fit the 32-byte Pascal buffer with its length byte.
        name.ToPString(pascal, 31, kCharSetMac);
        uint8_t ref[kGridVariableRefSize] = {};
        VPointer* column = fView->GetColumnPointer(c, ref) ? PointerOfVariableRef(ref) : nullptr;
        uint8_t headerRef[kGridVariableRefSize] = {};
        VGridHeader* h = g->GetHeader();
        VPointer* header = h != nullptr && h->GetHeaderVariableRef(headerRef) ? PointerOfVariableRef(headerRef) : nullptr;
        AddSubObject(new VGridColumnScriptRef(pascal, g->GetMethodNumber(), g->GetEventWord(0), g->GetEventWord(1),
            column, header));
    }
}

VFormGrid::VFormGrid(VFormContext* context, Handle record, int32_t page) : VFormFrame(context, record, page)
{
    fView = std::make_unique<VFormGridView>(this);
    // A record that is too short, has no description or cannot be opened leaves the view as its
    // constructor made it.
    if (RecordFits(record, formrec::kListBoxDescriptionOffset, 4)) {
        if (Handle description = formrec::HandleInRecord(record, formrec::kListBoxDescriptionOffset, 0)) {
            VHandleStream in(description);
            if (in.OpenReading() == 0) {
                fView->ReadFromStream(&in, 0);
                in.CloseReading();
            }
        }
    }
    uint8_t name[32] = {};
    uint8_t scope = 0;
    // The list box's own variable is the one that holds the selection. Without a name, no
    // selection variable is set here.
    if (VariableName(name, &scope) && name[0] != 0) {
        VText t;
        GridUnitsToString(GridPascalToUnits(name), t);
        fView->SetSelectionVariable(t, scope == 2 ? kGridScopeInterprocess : kGridScopeNotGiven);
    }
    fView->SetCurrentRow(0);
    // The running form's columns show their in-cell controls.
    for (int32_t c = 1; c <= fView->GetColumnCount(); ++c)
        if (VGridColumn* g = fView->GetColumn(c))
            g->SetShowControls(true);
    // The field is set to 0 before the column references are made, because RunningSubObjectOffset
    // hands out this same field.
    if (RecordFits(record, formrec::kListBoxScriptRefOffset, 4))
        formrec::SetLong(record, formrec::kListBoxScriptRefOffset, 0);
    UpdateColumnScriptRefs();
}

VFormGrid::~VFormGrid()
{
    // The description handle is freed here and its field set to 0, so that the record does not go
    // on pointing at freed memory.
    if (RecordFits(record_, formrec::kListBoxDescriptionOffset, 4)) {
        if (Handle description = formrec::HandleInRecord(record_, formrec::kListBoxDescriptionOffset, 0))
            TbHandleDispose(description);
        formrec::SetLong(record_, formrec::kListBoxDescriptionOffset, 0);
    }
    fDeferred.clear();
    ClearSubObjects();
    if (fView) {
        // The view is cut loose first, so that ending the edit and leaving the window do not call
        // back into a form object that is being destroyed.
        fView->Orphan();
        // The editor goes first, so that the window's focus does not stay on it.
        if (int32_t column = 0, row = 0; fView->GetEditCell(&column, &row))
            fView->EndCellEdit(column, false);
        fView->SetParent(nullptr);
    }
    fView.reset();
}

// Copies the variable's Pascal name and its scope from the record. True means the record was long
// enough; the name can still be empty, which callers that need one test themselves.
bool VFormGrid::VariableName(uint8_t pascal[32], uint8_t* scope) const
{
    std::memset(pascal, 0, 32);
    *scope = 0;
    if (!RecordFits(record_, formrec::kListBoxScopeOffset, 1))
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*record_) + formrec::kListBoxVariableOffset;
    std::memcpy(pascal, p, 32);
    // The buffer holds the length byte and 31 characters, so a larger stored length is cut down to
    // stay inside it.
    if (pascal[0] > 31)
        pascal[0] = 31;
    *scope = p[formrec::kListBoxScopeOffset - formrec::kListBoxVariableOffset];
    return true;
}

void VFormGrid::GetPointer(V7QPointer& out) const
{
    uint8_t name[32] = {};
    uint8_t scope = 0;
    // A list box without a named variable answers with an empty pointer.
    if (!VariableName(name, &scope) || name[0] == 0) {
        out.Assign(VPointer());
        return;
    }
    out.Assign(V7QPointer(name, scope == 2));
}

// Looks in three places in order: the column being edited, the variable of the event now running,
// and last the list box's own variable. False means none of them gave one.
bool VFormGrid::GetVariablePointer(uint8_t* record) const
{
    if (fView && fView->GetEditedColumnPointer(record))
        return true;
    std::memset(record, 0, kGridVariableRefSize);
    // While an event runs, the variable it concerns.
    if (const VFrameScriptContext* context = GetScriptContext(); context != nullptr && RunningSerial() > 0)
        if (const VPointer* p = context->PointerFor(RunningSerial()); p != nullptr && p->GetRecord() != nullptr) {
            std::memcpy(record, p->GetRecord(), kGridVariableRefSize);
            return true;
        }
    uint8_t name[32] = {};
    uint8_t scope = 0;
    if (!VariableName(name, &scope) || name[0] == 0)
        return false;
    // Builds the reference by hand: the kind in byte 0, the scope in byte 1 and the Pascal name
    // from byte 2. The name can take 32 bytes, so the element number stands at 34, where -1 means
    // no element.
    record[0] = 1;
    record[1] = scope == 2 ? uint8_t(kGridScopeInterprocess) : uint8_t(kGridScopeProcess);
    std::memcpy(record + 2, name, size_t(name[0]) + 1);
    const int32_t element = -1;
    std::memcpy(record + 34, &element, 4);
    return true;
}

void VFormGrid::FireEvent(int16_t event, int32_t column, uint8_t selection)
{
    // Methods can cause further events inside this one, so the outer event's column is kept and
    // put back at the end.
    const int32_t saved = fEventColumn;
    fEventColumn = column;
    ++fEventDepth;
    fLastResult = 0;
    // Done before the methods run, since a command may have changed the columns since the last
    // event.
    UpdateColumnScriptRefs();
    // The context of the event: the column's variable (the header's for the header
    // events) and which column methods run: that column's (by its method number), all,
    // or none.
    VGridColumn* g = fView && column > 0 ? fView->GetColumn(column) : nullptr;
    const int16_t number = g != nullptr ? g->GetMethodNumber() : int16_t(0);
    // A column without a method runs no column method even when one column was asked for; the list
    // box's own method is still given the event.
    uint8_t scope = VFrameScriptContext::kNoSubObject;
    if (selection == VFormGridView::kAllColumns)
        scope = VFrameScriptContext::kAllSubObjects;
    else if (selection == VFormGridView::kOneColumn && number != 0)
        scope = VFrameScriptContext::kOneSubObject;
    std::unique_ptr<VPointer> value;
    uint8_t ref[kGridVariableRefSize] = {};
    if (g != nullptr) {
        // For the header events the methods are to see the header's variable, for the others the
        // column's. The same two numbers are treated this way in VGridColumnScriptRef::GetPointer.
        const bool header = event == 30 || event == 42;
        if (header ? (g->GetHeader() != nullptr && g->GetHeader()->GetHeaderVariableRef(ref))
                   : fView->GetColumnPointer(column, ref))
            value.reset(PointerOfVariableRef(ref));
    }
    // An event raised while another runs has its own context; the other's comes back.
    fLastResult = RunFrameEventWith(new VFrameScriptContext(uint8_t(event), value.get(), scope, number), uint8_t(event));
    // The list box's own method answers first, and a column's result counts when that answer is 0.
    // HeaderMouseDown uses the final value to allow or stop a sort.
    if (fLastResult == 0)
        fLastResult = LastSubObjectResult();
    --fEventDepth;
    fEventColumn = saved;
}

void VFormGrid::GetEditCommandState(VFormGridView::EditState& out) const
{
    out = VFormGridView::EditState {};
    if (fView)
        fView->GetEditCommandState(out);
}

// Makes the view a child of the form's window. Without a view or a window it does nothing, so
// callers check the parent afterwards. It can be called again: the parent is set just when it
// differs, and the position is brought up to date.
void VFormGrid::AttachToWindow()
{
    VFormWindow* frame = context_ ? context_->GetFrame() : nullptr;
    if (!fView || frame == nullptr)
        return;
    const TbRect r = GetRectInWindow();
    if (fView->GetParent() != frame)
        fView->SetParentQuietly(frame);
    fView->SetPositionAndSize(r.left, r.top, r.right - r.left, r.bottom - r.top, kInvalDeferred);
    fView->SetShown(true);
    fView->SetFocusable(true);
    Synchronize();
}

void VFormGrid::DetachFromWindow()
{
    if (!fView)
        return;
    // An open edit is dropped without storing and without events before the view leaves the
    // window.
    if (int32_t column = 0, row = 0; fView->GetEditCell(&column, &row))
        fView->EndCellEdit(column, false);
    fView->SetFocusable(false);
    fView->SetParent(nullptr);
}

void VFormGrid::Moved(const TbRect&, const TbRect& now)
{
    // An unattached view is not moved; AttachToWindow reads the position itself.
    if (fView && fView->GetParent() != nullptr)
        fView->SetPositionAndSize(now.left, now.top, now.right - now.left, now.bottom - now.top, kInvalDeferred);
}

// Brings the view into line with the arrays as they are now. Drawing and mouse presses call it
// first, because methods can change the arrays at any time between them.
bool VFormGrid::Synchronize()
{
    if (!fView)
        return false;
    bool changed = fView->SynchronizeRowCount();
    // The running list box's columns show their in-cell controls, built for the arrays
    // as they are now.
    for (int32_t c = 1; c <= fView->GetColumnCount(); ++c)
        if (VGridColumn* g = fView->GetColumn(c)) {
            g->SetShowControls(true);
            g->RefreshControl();
        }
    // Queued scrolls run after the row count is current, so they can reach rows added since they
    // were asked for. They run in order, and the call stands left of the || so that it is made
    // even when changed is already true.
    for (const Scroll& s : fDeferred)
        changed = fView->ScrollRowIntoView(nullptr, s.row, s.toTop, 0) != 0 || changed;
    fDeferred.clear();
    if (changed)
        InvalidateBounds(false);
    return changed;
}

bool VFormGrid::Refresh(bool force)
{
    const bool changed = Synchronize();
    if (changed || force)
        InvalidateBounds(false);
    return changed;
}

void VFormGrid::ApplyBindings()
{
    if (fView)
        fView->EnsureBoundVariables();
}

void VFormGrid::PrepareForRecord(bool) { ApplyBindings(); }

void VFormGrid::DrawWithPainter(VPainter* painter, int32_t)
{
    if (!fView || painter == nullptr || IsHidden())
        return;
    // The window may not have existed when the object was made, so the view is attached at the
    // first drawing. Without a window it stays unattached and nothing is drawn.
    if (fView->GetParent() == nullptr)
        AttachToWindow();
    if (fView->GetParent() == nullptr)
        return;
    Synchronize();
    // The view draws from its own top left corner, so the origin is moved there and put back
    // afterwards.
    painter->PushOrigin(fView->GetX(), fView->GetY());
    fView->DrawAll(*painter);
    painter->PopOrigin();
}

void VFormGrid::GetFormKeys(uint8_t keys[32]) const
{
    VFormObject::GetFormKeys(keys);
    // The keys form a set of 256 bits. While a cell is edited, Tab and Return are taken out so
    // that the form does not act on them: 9 is bit 1 of byte 1, and 13 is bit 5 of byte 1.
    if (fView && fView->IsEditing())
        for (uint8_t key : { uint8_t(9), uint8_t(13) })
            keys[key / 8] &= uint8_t(~(1u << (key % 8)));
}

// Names the keys that end or move a cell edit, which the list box keeps for itself while one is
// open. The character and the key code are both tested, as Enter and Escape can be told by either.
bool VFormGrid::KeepsKey(const TbEventRecord& event) const
{
    if (!fView || !fView->IsEditing())
        return false;
    const uint8_t ch = uint8_t(event.message & 0xFF);
    const int32_t key = EventKeyCode(event);
    return ch == kKeyReturn || ch == kCharEnter || ch == kCharEscape || ch == kKeyTab || key == kKeyEnter
        || key == kKeyEscape;
}

int16_t VFormGrid::KeyPress(const TbEventRecord& event)
{
    if (!fView)
        return 0;
    // The view answers 0 for a used key, while the form expects 1 for it, so the sense is turned
    // round.
    return fView->KeyDown(event) == 0 ? 1 : 0;
}

// Sorts out what was pressed, in this order: a scroll bar, the column headers, the open cell
// editor, then the cells. The order matters because the later tests convert the point without
// asking whether something else lies over it.
bool VFormGrid::MouseDownAt(const TbEventRecord& event, TbPoint local)
{
    if (!fView)
        return false;
    if (fView->GetParent() == nullptr)
        AttachToWindow();
    // Rows and controls are brought up to date first, so that the point is tested against the list
    // as it is now.
    Synchronize();
    VCellScrolledView* pane = fView->GetActivePaneView();
    if (pane == nullptr)
        return false;
    int32_t px = 0, py = 0, vx = 0, vy = 0;
    pane->GetScreenOrigin(&px, &py);
    fView->GetScreenOrigin(&vx, &vy);
    // The point in the view, then in the cells of the active pane.
    const int32_t x = local.h - fView->GetX(), y = local.v - fView->GetY();
    // A press on one of the list's scroll bars scrolls it; only the cells choose.
    if (auto* bar = dynamic_cast<VScrollBar*>(fView->FindFrameAt(VPoint(x, y)))) {
        int32_t bx = 0, by = 0;
        bar->GetScreenOrigin(&bx, &by);
        // The point goes from the view to the bar by way of the screen: the view's origin is added
        // and the bar's taken away.
        VClic press(x + vx - bx, y + vy - by, event.when, false, false, false, false, false, 1, 0);
        bar->MouseDown(press);
        return true;
    }
    GridClick click;
    click.modifiers = event.modifiers;
    click.when = event.when;
    int32_t hx = 0, hy = 0;
    VCellScrolledView* headers = fView->GetPaneView(fView->PaneAt(1, 1), VCellScrolledView::kColumnHeaders);
    if (headers != nullptr && fView->ColumnHeadersVisible()) {
        headers->GetScreenOrigin(&hx, &hy);
        const int32_t top = hy - vy;
        if (y >= top && y < top + fView->GetColumnHeaderHeight(false)) {
            int32_t column = 0, row = 0;
            // The header's place in the view is taken off and its scrolling added. At 50 in the
            // view, with the strip starting at 10 and scrolled by 100, the point is at 140 in the
            // content.
            click.x = x - (hx - vx) + headers->GetScrollX();
            fView->CellAt(click.x, 0, &column, &row, true);
            fView->HeaderMouseDown(column, click);
            return true;
        }
    }
    const int32_t cx = x - (px - vx) + pane->GetScrollX(), cy = y - (py - vy) + pane->GetScrollY();
    // A point above the cell content is used up without any effect.
    if (cy < 0)
        return true;
    int32_t column = 0, row = 0;
    fView->CellAt(cx, cy, &column, &row, true);
    // A press below the last row becomes row count + 1, which CellMouseDown takes as a click
    // outside the rows. With 10 rows of height 20, that starts at 200.
    if (row < 1 || row > fView->GetRowCount() || cy >= fView->GetRowCount() * fView->GetDefaultRowHeight())
        row = fView->GetRowCount() + 1;
    // A click in the edited cell goes to its editor.
    if (VGridInputTextBox* box = fView->GetCellEditor(); box != nullptr && fView->IsEditCell(column, row)) {
        int32_t bx = 0, by = 0;
        box->GetScreenOrigin(&bx, &by);
        box->Click(VPoint(x + vx - bx, y + vy - by));
        return true;
    }
    // Read before CellMouseDown replaces it with the present cell.
    int32_t lastColumn = 0, lastRow = 0;
    fView->GetLastClickedCell(&lastColumn, &lastRow);
    // Two presses make a double click when they hit the same cell within the double-click time and
    // the first was not itself the end of a double click. A third quick press therefore counts as
    // single.
    click.isDouble = fLastClickWhen != 0 && lastColumn == column && lastRow == row
        && event.when - fLastClickWhen <= TbDoubleClickTime() && !fLastWasDouble;
    fLastWasDouble = click.isDouble;
    fLastClickWhen = event.when;
    click.cellX = cx;
    click.cellY = cy;
    // The list takes the focus before the click is handled, as the click may go on to open
    // something that needs it.
    fView->RequestFocus();
    fView->CellMouseDown(column, row, click);
    return true;
}

void VFormGrid::MouseMoved(TbPoint local)
{
    if (fView && fView->GetParent() != nullptr) {
        VCellScrolledView* strip = fView->GetHeaderStrip();
        bool in = false;
        int32_t x = 0, y = 0;
        if (strip != nullptr) {
            int32_t hx = 0, hy = 0, vx = 0, vy = 0;
            strip->GetScreenOrigin(&hx, &hy);
            fView->GetScreenOrigin(&vx, &vy);
            const int32_t vxLocal = local.h - fView->GetX(), vyLocal = local.v - fView->GetY();
            const int32_t top = hy - vy;
            in = vyLocal >= top && vyLocal < top + fView->GetColumnHeaderHeight(false);
            x = vxLocal - (hx - vx) + strip->GetScrollX();
            y = vyLocal - top;
        }
        // Told of every move, also those outside the header, so that the highlight can go when the
        // mouse leaves the strip.
        fView->TrackHotHeader(x, in);
        // A header with a tip shows it while the mouse rests over it.
        if (in)
            fView->ShowHeaderTip(x, y);
    }
    VFormObject::MouseMoved(local);
}

void VFormGrid::MouseLeave()
{
    if (fView)
        fView->ClearHotHeader();
    VFormObject::MouseLeave();
}

void VFormGrid::Idle()
{
    if (fView)
        fView->Idle(0);
}

bool VFormGrid::EndEntry(bool notify)
{
    if (fView && fView->IsEditing()) {
        int32_t column = 0, row = 0;
        fView->GetEditCell(&column, &row);
        // An edit still open when entry ends is dropped, not stored. Validate is the call that
        // stores it while the edit goes on.
        fView->EndCellEditAndNotify(false);
    }
    return VFormFrame::EndEntry(notify);
}

bool VFormGrid::Validate(int16_t)
{
    if (fView && fView->IsEditing())
        fView->CommitAndNotify();
    // Validation never fails here; an open edit is just stored.
    return true;
}

bool VFormGrid::EditCommand(int16_t action)
{
    if (!fView)
        return false;
    switch (action) {
    case 17: return fView->Undo();
    case 18: return fView->Cut();
    case 19: return fView->Copy();
    case 20: return fView->Paste();
    case 21: return fView->Clear();
    // Reports true whatever SelectAll did, while the cases before it report whether a cell editor
    // carried the command out.
    case 22: fView->SelectAll(); return true;
    default: return false;
    }
}

VFrameTextEdit* VFormGrid::GetActiveTextEditor() const
{
    VGridInputTextBox* box = fView ? fView->GetCellEditor() : nullptr;
    return box != nullptr ? box->GetEditor() : nullptr;
}

// ---- The list-box commands

void VFormGrid::ApplyRowSetting(int32_t row, int16_t mode)
{
    if (!fView || row < 1)
        return;
    bool changed = false;
    // Modes other than 1 and 2 count as 0, which selects the row alone. Unlike a click or an arrow
    // key, this raises no event 31.
    fView->SelectRows(row, 1, int16_t(mode == 1 || mode == 2 ? mode : 0), &changed, true);
    fView->SetCurrentElements(row);
    fView->Invalidate(kInvalDeferred);
    InvalidateBounds(false);
}

void VFormGrid::InsertRow(int32_t row)
{
    if (!fView || row < 0)
        return;
    // The count is brought up to date first, so that the limit below fits the present arrays.
    fView->SynchronizeRowCount();
    const int32_t n = fView->GetRowCount();
    // Row 0 means the first place, and numbers past the end mean behind the last row. With 5 rows,
    // 0 becomes 1 and 9 becomes 6.
    const int32_t at = row == 0 ? 1 : std::min(row, n + 1);
    if (fView->InsertRows(at))
        InvalidateBounds(false);
}

void VFormGrid::DeleteRow(int32_t row)
{
    if (!fView)
        return;
    fView->SynchronizeRowCount();
    // A row that does not exist is ignored, not moved to the nearest one, so a wrong number never
    // removes another row.
    if (row < 1 || row > fView->GetRowCount())
        return;
    if (fView->DeleteRows(row))
        InvalidateBounds(false);
}

int32_t VFormGrid::GetRowCount() const { return fView ? fView->GetSelectionCount() : 0; }

// The scroll is just queued; Synchronize carries it out later. Rows that a method adds after
// asking for the scroll are then already counted.
void VFormGrid::ScrollToRow(int32_t row, bool toTop) { fDeferred.push_back({ row, toTop }); }

void VFormGrid::ShowGridLines(bool horizontal, bool vertical)
{
    if (!fView)
        return;
    fView->SetGridLines(horizontal, vertical);
    fView->Invalidate(kInvalDeferred);
    InvalidateBounds(false);
}


void VFormGrid::SetColumnWidth(int16_t width)
{
    if (!fView)
        return;
    for (int32_t c = 1; c <= fView->GetColumnCount(); ++c)
        fView->SetColumnOwnWidth(c, width);
    // The layout is computed once, after the last column has its width.
    fView->UpdateLayout(true);
    InvalidateBounds(false);
}

int32_t VFormGrid::GetColumnWidth() const
{
    // Speaks for the whole list box with the width of its first column, or 0 when there are no
    // columns.
    return fView && fView->GetColumnCount() > 0 ? fView->GetColumnOwnWidth(1) : 0;
}

int32_t VFormGrid::GetMovedPositions(int32_t which, int32_t* from, int32_t* to) const
{
    *from = *to = 0;
    // Both numbers are already 0 here, so callers find defined values when there is no view or the
    // kind is neither 1 nor 2.
    if (!fView)
        return 0;
    if (which == 1) {
        fView->GetLastColumnMove(from, to);
        return 0;
    }
    if (which == 2) {
        fView->GetLastRowMove(from, to);
        return 0;
    }
    return which - 2;
}

void RegisterListBoxClass()
{
    // From this call on, objects of the list-box kind are made as VFormGrid by the form's object
    // factory.
    RegisterFormObjectClass(formrec::kKindListBox, -1, [](VFormContext* context, Handle record, int32_t page) {
        return static_cast<VFormObject*>(new VFormGrid(context, record, page));
    });
}

// Fills the table through which the language's commands reach list boxes. Each operation first
// turns the record handle into its VFormGrid; when the handle belongs to something else, changes
// do nothing and queries answer 0 or false.
void FillListBoxOperations()
{
    using Ref = const VFormObjectRef&;
    ListBoxOperations& o = TheListBoxOperations();
    // The table is emptied first, so that nothing set before remains beside the operations below.
    o = ListBoxOperations();
    // The list box itself, as the list-box operations want it named.
    auto whole = [](Handle h, Ref r) -> VFormGrid* {
        // Operations on rows, grid lines and moves go through this test, so they ignore a
        // reference that names just a column or a header. The column operations use GridOf and
        // pass the reference on, for the grid to work out which part is meant.
        VFormGrid* g = GridOf(h);
        return g != nullptr && g->NamesItself(&r) ? g : nullptr;
    };
    o.ApplyRowSetting = [whole](Handle h, int32_t row, int32_t mode, Ref r) {
        // Limited before the narrowing, so that a large mode cannot wrap into 1 or 2: 65537
        // becomes 32767, which counts as mode 0, where a bare cast would give 1.
        if (VFormGrid* g = whole(h, r))
            g->ApplyRowSetting(row, int16_t(std::clamp(mode, -32768, 32767)));
    };
    o.ShowGridLines = [whole](Handle h, bool horizontal, bool vertical, Ref r) {
        if (VFormGrid* g = whole(h, r))
            g->ShowGridLines(horizontal, vertical);
    };
    o.SetGridLineColors = [whole](Handle h, int32_t color, bool horizontal, bool vertical, Ref r) {
        if (VFormGrid* g = whole(h, r))
            g->SetGridLineColors(color, horizontal, vertical);
    };
    o.SetColumnWidth = [](Handle h, int16_t width, Ref r) {
        if (VFormGrid* g = GridOf(h))
            g->SetColumnWidthByRef(width, &r);
    };
    o.GetColumnWidth = [](Handle h, Ref r) -> int32_t {
        VFormGrid* g = GridOf(h);
        return g ? g->GetColumnWidthByRef(&r) : 0;
    };
    o.GetPair = [whole](Handle h, int16_t kind, int32_t* first, int32_t* second, Ref r) {
        *first = *second = 0;
        if (VFormGrid* g = whole(h, r))
            g->GetMovedPositions(kind, first, second);
    };
    o.InsertColumn = [](Handle h, const ListBoxColumnRequest& c, Ref r) {
        if (VFormGrid* g = GridOf(h)) {
            // Goes through a Pascal string because the names arrive in the Mac character set.
            // Texts longer than 255 bytes are cut.
            auto text = [](const std::string& s) {
                uint8_t p[256] = {};
                p[0] = uint8_t(std::min<size_t>(s.size(), 255));
                std::memcpy(p + 1, s.data(), p[0]);
                VText t;
                t.FromMacPString(p);
                return t;
            };
            g->InsertColumn(c.position, text(c.columnName), text(c.headerName), text(c.arrayName), c.arrayScope,
                text(c.headerVariable), c.headerScope, &r);
        }
    };
    o.DeleteColumns = [](Handle h, int32_t position, int32_t count, Ref r) {
        if (VFormGrid* g = GridOf(h))
            g->DeleteColumn(position, count, &r);
    };
    o.GetColumnCount = [](Handle h, Ref r) -> int32_t {
        VFormGrid* g = GridOf(h);
        return g ? g->GetColumnCount(&r) : 0;
    };
    o.SetRowHeight = [](Handle h, int16_t height, Ref r) {
        if (VFormGrid* g = GridOf(h))
            g->SetRowHeight(height, &r);
    };
    o.GetRowHeight = [](Handle h, Ref r) -> int32_t {
        VFormGrid* g = GridOf(h);
        return g ? g->GetRowHeight(&r) : 0;
    };
    o.SetScrollbars = [](Handle h, int32_t horizontal, int32_t vertical, Ref r) {
        if (VFormGrid* g = GridOf(h))
            g->SetScrollbarsByRef(horizontal, vertical, &r);
    };
    o.InsertRow = [whole](Handle h, int32_t row, Ref r) {
        if (VFormGrid* g = whole(h, r))
            g->InsertRow(row);
    };
    o.DeleteRow = [whole](Handle h, int32_t row, Ref r) {
        if (VFormGrid* g = whole(h, r))
            g->DeleteRow(row);
    };
    o.GetRowCount = [whole](Handle h, Ref r) -> int32_t {
        VFormGrid* g = whole(h, r);
        return g ? g->GetRowCount() : 0;
    };
    o.SortByColumns = [](Handle h, const std::vector<int32_t>& columns, const std::vector<int32_t>& orders, Ref r) {
        if (VFormGrid* g = GridOf(h))
            g->SortByColumns(columns, orders, &r);
    };
    o.GetScrollInfo = [](Handle h, int32_t what, Ref r) -> int32_t {
        VFormGrid* g = GridOf(h);
        return g ? g->GetScrollInfo(what, &r) : 0;
    };
    o.ScrollToRow = [](Handle h, int32_t row, bool toTop, Ref r) {
        if (VFormGrid* g = GridOf(h))
            g->ScrollToRowByRef(row, toTop, &r);
    };
    o.GetArrays = [](Handle h, ListBoxArrayLists& out, Ref r) {
        VFormGrid* g = GridOf(h);
        // False also covers a handle without a list box; the command then leaves its array
        // parameters untouched and OK at 0.
        return g != nullptr && g->GetArrays(out, &r);
    };
}
