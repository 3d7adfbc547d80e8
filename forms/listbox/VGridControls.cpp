/*
 * Draws and runs the in-cell controls of a list box: a check box with an optional title, and a
 * drop-down arrow that opens a list of items. A control view stands in for one cell at a time. It
 * owns a command that holds the cell's value and the control that paints and changes it. A click
 * or list choice first stores the new value in the command, then travels through the view's Notify
 * to the target given by PlaceOnCell. Since controls take their rectangle from the view, the view
 * must be placed on the cell before drawing or hit testing.
 */
#include "forms/listbox/VGridControls.h"

#include "forms/appearance/ArrayPopups.h"
#include "forms/listbox/VGridView.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VDropDown.h"
#include "framework/windows/VKeyCodes.h"
#include "toolbox/Events.h"

#include <algorithm>

namespace {

// Gives the text form used to compare a value with list items. A string is taken as it is,
// anything else is formatted without a format, so the number 12 can match an item "12". Characters
// are read from index 1.
std::u16string UnitsOf(const VValue& value)
{
    VText text;
    if (const auto* string = dynamic_cast<const VString*>(&value))
        text.FromString(*string);
    else
        value.FormatInto(text, nullptr);
    std::u16string out;
    for (int32_t i = 1; i <= text.GetLength(); ++i)
        out.push_back(text.GetUniCharAt(i));
    return out;
}

} // namespace

// ---- The control

VGridControl::VGridControl(VGridControlView* view, int32_t commandId, int32_t horizontal, int32_t vertical,
    int16_t width, int16_t height)
    : fView(view), fCommand(view != nullptr && commandId != 0 ? view->FindCommand(commandId) : nullptr),
      fHorizontal(horizontal), fVertical(vertical), fWidth(width), fHeight(height)
{
}

VGridControl::~VGridControl() = default;

// The rectangle is worked out from the view's current position at each call and never stored, so
// moving the view moves the control. Without a view it is empty, and no point hits it.
void VGridControl::GetControlRect(VRect& rect) const
{
    rect = VRect(0, 0, 0, 0);
    if (fView == nullptr)
        return;
    // A cell at 0, 0 of 100 x 20 leaves an inset of 96 x 16 at 2, 2. A 7 x 7 control at the bottom
    // right then starts at x = 2 + 96 - 7 = 91 and y = 2 + 16 - 7 = 11. The size is not clipped:
    // in a cell too small for it, the control reaches past the inset.
    const VRect inset(fView->GetX() + 2, fView->GetY() + 2, fView->GetWidth() - 4, fView->GetHeight() - 4);
    auto place = [](int32_t start, int32_t room, int32_t size, int32_t alignment) {
        return alignment == kAlignCentre ? start + (room - size) / 2 : alignment == kAlignRight ? start + room - size
                                                                                                 : start;
    };
    rect = VRect(place(inset.x, inset.width, fWidth, fHorizontal), place(inset.y, inset.height, fHeight, fVertical),
        fWidth, fHeight);
}

// The right and bottom edges are outside: a control at x = 91, 7 wide, takes 91 to 97 and not 98.
bool VGridControl::ContainsPoint(const VPoint& point) const
{
    VRect r;
    GetControlRect(r);
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

// True means that the point lay in the control, whatever Click itself answered.
bool VGridControl::ClickAtPoint(const VPoint& point)
{
    if (!ContainsPoint(point))
        return false;
    VClic click;
    click.Set(point.x, point.y);
    Click(click);
    return true;
}

// Fallback look, a plain frame, for a control that does not override it.
void VGridControl::Draw(VPainter& painter)
{
    VRect r;
    GetControlRect(r);
    painter.SetLineColor(10);
    painter.FrameRect(r);
}

bool VGridControl::Click(const VClic&) { return false; }

// ---- The check box

VGridCheckBox::VGridCheckBox(VGridControlView* view, bool threeState)
    : VGridControl(view, kGridCheckBoxCommand, kAlignLeft, kAlignBottom, kSize, kSize), fThreeState(threeState)
{
}

// The theme state for the command's value: 0 off, 1 on, 2 mixed. A missing or null value draws as
// off, and with three states any number other than 0 and 1 draws as mixed. A disabled command
// lowers the state by 96, so a checked box gives -95.
int32_t VGridCheckBox::DrawingState() const
{
    const VValue* value = fCommand != nullptr ? fCommand->GetValue() : nullptr;
    int32_t state = 0;
    if (value != nullptr && !value->IsNull()) {
        if (fThreeState) {
            const int32_t n = value->GetLong();
            state = n == 0 ? 0 : n == 1 ? 1 : 2;
        } else {
            state = value->GetBoolean() ? 1 : 0;
        }
    }
    if (fCommand != nullptr && !fCommand->IsEnabled())
        state -= 96;
    return state;
}

// Without a title, a drawing editor or a view, just the box is drawn. Otherwise the title is
// measured first, because its line height decides where the box goes, and the box is painted after
// that.
void VGridCheckBox::Draw(VPainter& painter)
{
    VRect box;
    GetControlRect(box);
    const int32_t state = DrawingState();
    VGridTextEditor* editor = fColumn != nullptr ? fColumn->GetDrawingEditor() : nullptr;
    // The look puts its box 4 pixels into the rectangle it is given, centred in height.
    auto drawBox = [&](const VRect& at) { painter.DrawThemeElement(13, state, at.x - 4, at.y, at.width + 4, at.height, nullptr, nullptr); };
    if (fTitle.empty() || editor == nullptr || fView == nullptr) {
        drawBox(box);
        return;
    }
    // The title starts 3 pixels after the box and ends 3 before the cell's edge. In a 100 wide
    // cell at x = 0 the box takes 2 to 14, so the title starts at 18 and is 100 - 15 - 6 = 79
    // wide.
    VRect title(box.x + box.width + 3, fView->GetY() + 2, fView->GetX() + fView->GetWidth() - (box.x + box.width) - 6,
        fView->GetHeight() - 4);
    VText text;
    GridUnitsToString(fTitle, text);
    VGridFont font;
    // A local copy takes the left alignment, so the control's own font keeps its setting. The font
    // and text must be in the editor before its natural size is asked for.
    font.CopyParts(fFont, kGridAllParts);
    font.alignment = 1;
    editor->ApplyFont(font, kGridAllParts);
    editor->SetText(text, false);
    int32_t naturalWidth = 0, naturalHeight = 0;
    editor->GetNaturalSize(&naturalWidth, &naturalHeight);
    const VRect line = editor->ComputeCellTextRect(title, 0);
    // The bounds shrink to the text, so that the focus frame hugs the title instead of filling the
    // cell, and are cut to the room available.
    VRect bounds(title.x, title.y, std::min(title.width, std::max(0, naturalWidth)), std::min(title.height, line.height));
    // The box and the title's first line share a centre: the lower one moves up.
    const int32_t boxCentre = box.y + box.height / 2, titleCentre = bounds.y + bounds.height / 2;
    // With the box centred at 20 and the title at 12, the box goes up by 8 and the title stays.
    if (boxCentre > titleCentre)
        box.y -= boxCentre - titleCentre;
    else
        bounds.y -= titleCentre - boxCentre;
    drawBox(box);
    // Pattern 3 serves the focus frame alone; 6 is set after it so that later drawing does not
    // inherit it.
    if (fFocused) {
        painter.SetLinePattern(3);
        painter.SetLineColor(10);
        painter.FrameRect(bounds.x - 2, bounds.y - 1, bounds.width + 4, bounds.height + 2);
        painter.SetLinePattern(6);
    }
    if (bounds.width > 0 && bounds.height > 0)
        editor->DrawCellText(painter, text, 0, bounds);
}

// Three states cycle 0, 1, 2, 0, and any other number goes to 0. A null value counts as off, so
// the first click turns it on. With no value at all the click is refused, which is why the
// check-box view stores a starting value.
bool VGridCheckBox::Click(const VClic&)
{
    const VValue* value = fCommand != nullptr ? fCommand->GetValue() : nullptr;
    if (value == nullptr)
        return false;
    if (fThreeState) {
        const int32_t n = value->IsNull() ? 0 : value->GetLong();
        fCommand->SetValue(fView, new VLong(n == 0 ? 1 : n == 1 ? 2 : 0), true, true);
    } else {
        fCommand->SetValue(fView, new VBoolean(value->IsNull() || !value->GetBoolean()), true, true);
    }
    // Told after the value is stored, so a receiver that asks the view for its value gets the new
    // one.
    if (fView != nullptr)
        fView->Notify(fView, kGridCheckBoxCommand, kGridCheckBoxCommand);
    return true;
}

// ---- The drop-down

VGridDropDown::VGridDropDown(VGridControlView* view)
    : VGridControl(view, kGridDropDownCommand, kAlignRight, kAlignBottom, kSize, kSize),
      fList(std::make_unique<VGridDropDownList>(view))
{
}

VGridDropDown::~VGridDropDown() = default;

// The fill colour is saved and put back because the arrow is painted with the painter's shared
// fill. A missing command is drawn as enabled.
void VGridDropDown::Draw(VPainter& painter)
{
    VRect r;
    GetControlRect(r);
    const VRect inset(r.x + 1, r.y + 1, r.width - 2, r.height - 2);
    const uint32_t savedFill = painter.GetFillRGBColor();
    if (fFocused) {
        painter.SetLinePattern(3);
        painter.SetLineColor(10);
        painter.FrameRect(r.x - 1, r.y - 2, r.width + 2, r.height + 2);
        painter.SetLinePattern(6);
    }
    // The arrow's three rows, five, three and one pixel wide.
    painter.SetFillColor(fCommand == nullptr || fCommand->IsEnabled() ? 10 : 21);
    painter.PaintRect(inset.x, inset.y, 5, 1);
    painter.PaintRect(inset.x + 1, inset.y + 1, 3, 1);
    painter.PaintRect(inset.x + 2, inset.y + 2, 1, 1);
    painter.SetFillRGBColor(savedFill);
}

// True means that the click was taken, even when there were no items to open. The choice itself is
// reported from the list's ItemChosen.
bool VGridDropDown::Click(const VClic&)
{
    if (fView == nullptr)
        return false;
    fList->Open(fView->GetWidth() - 5);
    return true;
}

// ---- The drop-down's list

VGridDropDownList::VGridDropDownList(VGridControlView* owner)
    : fOwner(owner), fCommand(owner != nullptr ? owner->FindCommand(kGridDropDownCommand) : nullptr),
      fItemHeight(DropDownRowHeight())
{
}

VGridDropDownList::~VGridDropDownList() { fCommand = nullptr; }

bool VGridDropDownList::HasItems() const { return fOwner != nullptr && !fOwner->GetItems().empty(); }

// Up to seven items show in full, more show as seven rows: with rows of 16, 3 items give 48 and 20
// give 112. A limit of 100 would cut the latter to 97; a negative limit means none.
int32_t VGridDropDownList::GetPopupHeight() const
{
    const int32_t n = fOwner != nullptr ? int32_t(fOwner->GetItems().size()) : 0;
    int32_t height = (n < 8 ? n : 7) * fItemHeight;
    // A lower limit, when one is set, caps the height.
    if (fLimits[1] >= 0)
        height = std::min(height, fLimits[1] - 3);
    return height;
}

// Decides what a key does while the list is open, testing both the character and the key code.
// Escape also marks the opening as cancelled, which keeps ItemChosen from storing anything. Keys
// without a rule here move within the list.
appearance::ListKeyAction VGridDropDownList::HandleKey(const TbEventRecord& key)
{
    using appearance::ListKeyAction;
    fReported = false;
    const uint8_t ch = uint8_t(key.message & 0xFF);
    const int32_t code = EventKeyCode(key);
    if (ch == kKeyTab || code == kKeyTab)
        return ListKeyAction::kCloseAndPass;
    if (ch == kKeyReturn || ch == 3 || code == kKeyReturn || code == kKeyEnter)
        return ListKeyAction::kChoose;
    if (ch == 27 || code == kKeyEscape) {
        fCancelled = true;
        return ListKeyAction::kCancel;
    }
    return ListKeyAction::kMove;
}

// Runs one opening from start to end: the flags of the previous opening are cleared, the list
// window answers with a choice, and ItemChosen stores it. False means that no list came up; a
// cancelled list still gives true.
bool VGridDropDownList::Open(int32_t width)
{
    if (fOwner == nullptr || fCommand == nullptr || !HasItems())
        return false;
    fWidth = width;
    fOpen = true;
    fCancelled = false;
    fReported = false;
    const VRect at = fOwner->GetScreenRect();
    appearance::ItemListRequest request;
    request.items = &fOwner->GetItems();
    // The order is top, left, bottom, right. A cell at x 30, y 40, 16 high, with width 95 gives
    // 40, 30, 56, 125.
    request.cell = TbRect { int16_t(at.y), int16_t(at.x), int16_t(at.y + at.height), int16_t(at.x + width) };
    // With no value, the list opens on its first item.
    const int32_t current = fOwner->FindItem(fCommand->GetValue());
    request.current = current >= 1 ? current : 1;
    request.itemHeight = int16_t(fItemHeight);
    if (const VGridControl* control = fOwner->GetControl()) {
        request.fontNumber = control->GetFont().fontNumber;
        request.fontSize = control->GetFont().size;
        request.fontStyle = control->GetFont().style;
    }
    request.keyRule = [this](const TbEventRecord& key) { return HandleKey(key); };
    const appearance::ItemListChoice choice = appearance::OpenListWindow(request);
    fOpen = false;
    if (!choice.opened)
        return false;
    if (choice.cancelled)
        fCancelled = true;
    // A key that closes the list without being its own goes on to the grid.
    if (choice.keyPassed)
        TbEventPostRecord(choice.key);
    ItemChosen(choice.item);
    return true;
}

// The index counts from 1, and 0 or one past the end stores nothing.
void VGridDropDownList::ItemChosen(int32_t index)
{
    if (fOwner == nullptr || fCommand == nullptr)
        return;
    // A cancelled opening leaves the value as it was; a choice is told once.
    const std::vector<std::u16string>& items = fOwner->GetItems();
    if (fCancelled || index < 1 || size_t(index) > items.size() || fReported)
        return;
    // Set before the value is stored, so a repeated call caused by the notification does nothing.
    // Open and HandleKey clear it.
    fReported = true;
    VText text;
    GridUnitsToString(items[size_t(index - 1)], text);
    fCommand->SetValue(fOwner, text.Clone(), true, true);
    fOwner->Notify(fOwner, kGridDropDownCommand, kGridDropDownCommand);
}

// ---- The control views

VGridControlView::VGridControlView(int32_t commandId) : VView(nullptr), fCommand(std::make_unique<VCommand>(commandId))
{
}

VGridControlView::~VGridControlView()
{
    // The control's list lets its command link go before the command does.
    fControl.reset();
    fCommand.reset();
}

// Tests position only; a disabled control still contains its points, while the click methods
// refuse them.
bool VGridControlView::ContainsPoint(const VPoint& point) const
{
    return fControl != nullptr && fControl->ContainsPoint(point);
}

void VGridControlView::Draw(VPainter& painter)
{
    if (fControl)
        fControl->Draw(painter);
}

void VGridControlView::SetTitle(const std::u16string& title)
{
    if (fControl)
        fControl->SetTitle(title);
}

// Controls look up their command here while being built, so the command must exist first; the base
// constructor sees to that. Another id gives null.
VCommand* VGridControlView::FindCommand(int32_t id)
{
    return fCommand != nullptr && fCommand->GetId() == id ? fCommand.get() : nullptr;
}

bool VGridControlView::ClickAtPoint(const VPoint& point)
{
    return fControl != nullptr && IsEnabled() && fControl->ClickAtPoint(point);
}

bool VGridControlView::Click(const VClic& click) { return fControl != nullptr && IsEnabled() && fControl->Click(click); }

// The command gets a clone, so the caller keeps its own value.
void VGridControlView::SetValue(const VValue& value, bool notify)
{
    if (fCommand)
        fCommand->SetValue(this, value.Clone(), true, notify);
}

const VValue* VGridControlView::GetValue() const { return fCommand ? fCommand->GetValue() : nullptr; }

// The view's own handling comes first; the target hears only what that did not take.
bool VGridControlView::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if (VView::Notify(sender, code, data))
        return true;
    return fTarget != nullptr && fTarget->Notify(sender, code, data);
}

// Both the view and its command are switched, since drawing and IsEnabled read the command's
// state.
void VGridControlView::SetEnabled(bool on)
{
    VView::SetEnabled(on);
    if (fCommand)
        fCommand->SetEnabled(on, false);
}

bool VGridControlView::IsEnabled() const { return fCommand != nullptr && fCommand->IsEnabled(); }

void VGridControlView::SetFocused(bool on)
{
    if (fControl)
        fControl->SetFocused(on);
}

void VGridControlView::SetFont(const VGridFont& font)
{
    if (fControl)
        fControl->SetFont(font);
}

void VGridControlView::SetColumn(VGridColumn* column)
{
    if (fControl)
        fControl->SetColumn(column);
}

// The position counts from 1, with 0 for null or no match. The comparison is exact and the first
// duplicate wins: in "Red", "Blue", "Red", the text "Red" gives 1 and "red" gives 0.
int32_t VGridControlView::FindItem(const VValue* value) const
{
    if (value == nullptr || value->IsNull())
        return 0;
    const std::u16string text = UnitsOf(*value);
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i] == text)
            return int32_t(i + 1);
    return 0;
}

// Moves the view to a cell and records the offset to the screen and the receiver of its
// notifications. All of these last until the next placing.
void VGridControlView::PlaceOnCell(const VRect& cell, int32_t screenDx, int32_t screenDy, VFrame* target)
{
    SetPosition(cell.x, cell.y, 0);
    VView::SetSize(cell.width, cell.height, 0);
    fScreenDx = screenDx;
    fScreenDy = screenDy;
    fTarget = target;
}

// The cell moved by the stored offset: x 10 with an offset of 200 gives 210. The drop-down list
// opens against this rectangle.
VRect VGridControlView::GetScreenRect() const
{
    return VRect(GetX() + fScreenDx, GetY() + fScreenDy, GetWidth(), GetHeight());
}

// The starting value's type matches the mode, a number for three states and a boolean for two, and
// is stored without notifying.
VGridCheckBoxView::VGridCheckBoxView(bool threeState) : VGridControlView(kGridCheckBoxCommand)
{
    if (threeState)
        fCommand->SetValue(this, new VLong(0), true, false);
    else
        fCommand->SetValue(this, new VBoolean(false), true, false);
    fControl = std::make_unique<VGridCheckBox>(this, threeState);
}

// The cast holds because the constructor puts nothing but a VGridCheckBox in this view.
bool VGridCheckBoxView::IsThreeState() const
{
    const auto* box = static_cast<const VGridCheckBox*>(fControl.get());
    return box != nullptr && box->IsThreeState();
}

// No starting value is stored, so until one is set the list opens on its first item.
VGridDropDownView::VGridDropDownView() : VGridControlView(kGridDropDownCommand)
{
    fControl = std::make_unique<VGridDropDown>(this);
}
