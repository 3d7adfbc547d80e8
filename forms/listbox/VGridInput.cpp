/*
 * Edits one list-box cell in place, from a value to text and back. CreateCellEditor chooses a
 * plain box or one with a drop-down and sets its font, filter and lists; LoadValue then fills in
 * the text, input goes through the box to its VGridTextEditor, and GetEnteredValue parses the text
 * into a new value. The box owns the input filter while the editor keeps a bare pointer to it, so
 * the two must be changed together. A box without an editor accepts the calls and does nothing.
 * The modified state is shared between a flag in the box and the editor's own.
 */
#include "forms/listbox/VGridInput.h"

#include "forms/entry/EntryFilters.h"
#include "forms/entry/ValueChecks.h"
#include "forms/listbox/VGridControls.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/core/VValue.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VCellView.h"
#include "framework/views/VInputFilter.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VKeyCodes.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <string>

namespace {

// VString counts its characters from 1.
std::u16string UnitsOf(const VString& text)
{
    std::u16string units;
    for (int32_t i = 1; i <= text.GetLength(); ++i)
        units.push_back(text.GetUniCharAt(i));
    return units;
}

} // namespace

// ---- The editor's entry

void VGridTextEditor::LoadValueForEntry(const VValue& value, VInputFilter* filter, const VGridFormat& format)
{
    LanguageValueRecord record;
    // The record is needed just to learn the language type of the value and is cleared at once.
    // The type is kept for ReadEntry; -1 means the value has no language form.
    fEditedType = LanguageValueFromFramework(value, record) ? record.type : -1;
    ClearValue(record);
    VText text;
    VGridInputTextBox::EntryText(value, format, text);
    SetFilteredText(filter, text);
    // A mask places its own text and caret.
    const bool masked = filter != nullptr && filter->GetTemplate() != nullptr && !filter->GetTemplate()->empty();
    // With the whole text selected, the first key typed replaces it. An empty text gets the caret
    // at 0.
    if (text.GetLength() > 0 && !masked)
        SelectAll();
    else if (!masked)
        SetSelection(0, 0);
}

// Returns a new value that the caller owns, or null when the text is refused. The type noted at
// loading decides how the text is parsed; like supplies the kind of the result.
VValue* VGridTextEditor::ReadEntry(VInputFilter* filter, const VValue& like)
{
    int32_t type = fEditedType;
    // No type was found at loading, so the type of like is tried instead.
    if (type < 0) {
        LanguageValueRecord record;
        type = LanguageValueFromFramework(like, record) ? record.type : -1;
        ClearValue(record);
    }
    VText typed;
    // Dates and times are read through the filter, other types as the text stands in the editor.
    if (type == kLvDate || type == kLvTime)
        GetFilteredText(filter, typed);
    else
        GetWholeText(typed);
    return ParseEntryText(typed, type, like, fChoiceList, fRequiredList, fExcludedList);
}

VValue* VGridTextEditor::ParseEntryText(const VString& text, int32_t editedType, const VValue& like,
    int16_t choiceList, int16_t requiredList, int16_t excludedList)
{
    return GridTextToValue(text, editedType, like, choiceList, requiredList, excludedList);
}

void VGridTextEditor::PlaceInCell(const VRect& rect, int32_t verticalAlignment, bool redraw)
{
    const VRect text = ComputeCellTextRect(rect, verticalAlignment);
    // Text taller than the cell may be placed above its top, so the top is held at the cell's and
    // the height cut at its bottom. A text at -1, 22 high, in a cell at 2, 16 high, becomes 2 and
    // 16.
    const int32_t top = std::max(rect.y, text.y);
    SetPositionAndSize(text.x, top, std::max(0, text.width), std::max(0, std::min(text.height, rect.y + rect.height - top)),
        redraw ? kInvalDeferred : 0);
}

// ---- The box

VGridInputControl::~VGridInputControl() = default;

VGridInputTextBox::VGridInputTextBox(VGridView* view, bool horizontalLines, bool verticalLines)
    : VGridInputControl(view, horizontalLines, verticalLines)
{
    // Without a window to be in, the box has no editor and every operation does nothing.
    if (view != nullptr && view->GetToolboxWindow() != nullptr)
        fEditor = new VGridTextEditor(this, kEditorStyle);
}

VGridInputTextBox::~VGridInputTextBox()
{
    // Deleted without a Close, the children go after the box's own parts.
    if (fEditor != nullptr)
        fEditor->SetInputFilter(nullptr);
}

void VGridInputTextBox::Close()
{
    // The children are deleted here: the editor keeps no filter that goes with the box.
    if (fEditor != nullptr)
        fEditor->SetInputFilter(nullptr);
    // Cleared before the base class deletes the children. Later calls then find no editor and do
    // nothing, and the destructor does not touch a deleted one.
    fEditor = nullptr;
    VView::Close();
}

int32_t VGridInputTextBox::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
    // Compared before the base call, which changes the position. An unmoved box keeps its editor's
    // layout.
    const bool moved = x != GetX() || y != GetY();
    const int32_t r = VView::SetPosition(x, y, redraw);
    if (moved)
        Relayout(redraw != 0);
    return r;
}

void VGridInputTextBox::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    const bool resized = width != GetWidth() || height != GetHeight();
    VView::SetSize(width, height, redraw);
    if (resized)
        Relayout(redraw != 0);
}

VRect VGridInputTextBox::TextRect() const
{
    // A margin of 2 pixels on each side: a box of 80 by 18 leaves 76 by 14. A box under 4 pixels
    // gives 0, not a negative size.
    return VRect(2, 2, std::max(0, GetWidth() - 4), std::max(0, GetHeight() - 4));
}

void VGridInputTextBox::Relayout(bool redraw)
{
    if (fEditor != nullptr)
        fEditor->PlaceInCell(TextRect(), fVerticalAlignment, redraw);
}

void VGridInputTextBox::SetVerticalAlignment(int32_t alignment)
{
    if (alignment == fVerticalAlignment)
        return;
    fVerticalAlignment = alignment;
    Relayout(true);
}

void VGridInputTextBox::SetBackColor(int32_t rgb)
{
    // The colour is 0xRRGGBB and a higher byte is dropped: 0xFF8000 is red 255, green 128, blue 0.
    fBackColor = rgb & 0xFFFFFF;
    if (fEditor != nullptr)
        fEditor->SetBackColorRef(gdi::RGB(uint8_t(fBackColor >> 16), uint8_t(fBackColor >> 8), uint8_t(fBackColor)));
}

void VGridInputTextBox::ApplyFont(const VGridFont& font, int32_t mask)
{
    if (fEditor != nullptr)
        fEditor->ApplyGridFont(font, mask);
}

void VGridInputTextBox::Draw(VPainter& painter)
{
    // The part of the cell the pane shows.
    VRect r(0, 0, GetWidth(), GetHeight());
    if (const auto* pane = dynamic_cast<const VScrolledView*>(GetParent()); pane != nullptr && fView != nullptr) {
        // What remains of the pane to the right of the box's left edge. A box at 350 in a pane 400
        // wide, scrolled by 20, shows 400 - 330 = 70 pixels at most.
        r.width = std::max(0, std::min(r.width, pane->GetWidth() - (GetX() - pane->GetScrollX())));
        r.height = std::max(0, std::min(r.height, pane->GetHeight() - (GetY() - pane->GetScrollY())));
    }
    painter.SaveClip(false);
    painter.SetClipRect(r, true);
    painter.SetFillRGB(uint8_t(fBackColor >> 16), uint8_t(fBackColor >> 8), uint8_t(fBackColor));
    painter.PaintRect(r);
    painter.RestoreClip();
}

void VGridInputTextBox::SetActive(bool active)
{
    VView::SetActive(active);
    if (fEditor != nullptr)
        fEditor->SetStyle(kActiveStyle, active);
}

void VGridInputTextBox::MouseWheel(const VWheelEvent& event)
{
    if (fEditor != nullptr)
        fEditor->MouseWheel(event);
}

void VGridInputTextBox::LoseFocus(VFrame* newFocus)
{
    if (fEditor != nullptr)
        fEditor->LoseFocus(newFocus);
}

int32_t VGridInputTextBox::KeyDown(const TbEventRecord& event)
{
    if (fEditor == nullptr)
        return 1;
    // The text is compared before and after the key, so a key that just moves the caret does not
    // mark the box as modified. The flag is set here but not cleared.
    const std::u16string before = fEditor->GetWholeText();
    int32_t answer = 0;
    // The filtered path gives no answer of its own; the key then counts as 0.
    if (fFilter)
        fEditor->FilteredKeyDown(fFilter.get(), event);
    else
        answer = fEditor->KeyDown(event);
    if (fEditor->GetWholeText() != before)
        fModified = true;
    return answer;
}

bool VGridInputTextBox::Click(const VPoint& point)
{
    if (fEditor == nullptr)
        return true;
    // The point is in the box's coordinates and the editor wants its own. Equal ends make a caret
    // without a selection.
    const int32_t at = fEditor->CharFromPoint(point.x - fEditor->GetX(), point.y - fEditor->GetY());
    fEditor->SetSelection(at, at);
    fEditor->Invalidate(kInvalDeferred);
    return true;
}

void VGridInputTextBox::ActivateEditor()
{
    if (fEditor != nullptr)
        fEditor->RequestFocus();
}

// Makes the value the new starting point: the box keeps its own copy and counts as unmodified
// until the next change.
void VGridInputTextBox::ValueTaken(const VValue& value)
{
    fOldValue.reset(value.Clone());
    SetModified(false);
}

// Either flag is enough, so clearing has to go through SetModified, which sets both.
bool VGridInputTextBox::IsModified() const { return fModified || (fEditor != nullptr && fEditor->IsChanged()); }

void VGridInputTextBox::SetModified(bool on)
{
    fModified = on;
    if (fEditor != nullptr)
        fEditor->SetChanged(on);
}

bool VGridInputTextBox::Undo()
{
    if (fEditor == nullptr || !fEditor->Undo())
        return false;
    // An undo counts as a change, even when it brings back the loaded text.
    SetModified(true);
    return true;
}

bool VGridInputTextBox::Cut()
{
    if (fEditor == nullptr || !fEditor->Cut())
        return false;
    SetModified(true);
    return true;
}

bool VGridInputTextBox::Copy() { return fEditor != nullptr && fEditor->Copy(); }

bool VGridInputTextBox::Paste()
{
    if (fEditor == nullptr || !fEditor->Paste())
        return false;
    SetModified(true);
    return true;
}

bool VGridInputTextBox::Clear()
{
    if (fEditor == nullptr)
        return false;
    fEditor->ClearText();
    SetModified(true);
    return true;
}

void VGridInputTextBox::SelectAll()
{
    if (fEditor == nullptr)
        return;
    fEditor->SelectAll();
    fEditor->Invalidate(kInvalDeferred);
}

// Does not mark the box as modified. ShowChoice and Notify do that themselves after the call.
void VGridInputTextBox::SetText(const VString& text)
{
    if (fEditor != nullptr)
        fEditor->SetFilteredText(fFilter.get(), text);
}

void VGridInputTextBox::GetDisplayedText(VString& out) const
{
    out.Clear();
    if (fEditor != nullptr)
        fEditor->GetFilteredText(fFilter.get(), out);
}

int32_t VGridInputTextBox::SetStyle(uint32_t code, bool on) { return fEditor != nullptr ? fEditor->SetStyle(code, on) : 0; }

int32_t VGridInputTextBox::HasStyle(uint32_t code) const { return fEditor != nullptr ? fEditor->HasStyle(code) : 0; }

void VGridInputTextBox::GetSelection(int32_t* start, int32_t* end) const
{
    *start = *end = 0;
    if (fEditor != nullptr)
        fEditor->GetSelection(start, end);
}

void VGridInputTextBox::SetEntryFilter(const std::u16string& filter)
{
    // Cut to 255 units, the most a Pascal string's length byte can count. The member keeps the
    // filter as given, so a named one stays a name here.
    fEntryFilter = filter.substr(0, 255);
    std::u16string text = fEntryFilter;
    // A leading bar marks a named filter. It is looked up through Mac Roman Pascal strings, and
    // the text found takes its place.
    if (!text.empty() && text[0] == u'|') {
        uint8_t name[256] = {}, resolved[256] = {};
        VText t;
        GridUnitsToString(text, t);
        t.ToPString(name, 255, kCharSetMac);
        ResolveNamedFilter(name, resolved);
        VText r;
        r.FromMacPString(resolved);
        text = UnitsOf(r);
    }
    // This deletes the previous filter, to which the editor still points until the next statement,
    // so nothing may use the editor in between. An empty text leaves no filter, and KeyDown then
    // goes straight to the editor.
    fFilter.reset(text.empty() ? nullptr : new VCompositeInputFilter(text));
    if (fEditor != nullptr)
        fEditor->SetInputFilter(fFilter.get());
}

void VGridInputTextBox::SetLists(int16_t choice, int16_t required, int16_t excluded)
{
    if (fEditor != nullptr)
        fEditor->SetLists(choice, required, excluded);
}

// Null values and kinds not listed in the switch give an empty text.
void VGridInputTextBox::EntryText(const VValue& value, const VGridFormat& format, VString& out)
{
    out.Clear();
    if (value.IsNull())
        return;
    Str255 s {};
    switch (value.GetKind()) {
    // Strings are copied whole and skip the Mac Roman buffer, which would limit their length and
    // characters.
    case kValueString: out.FromString(static_cast<const VString&>(value)); return;
    case kValueDate: {
        DateRecord d;
        value.GetDate(d);
        // A date of all zeros is the empty date and shows as nothing.
        if (d.day == 0 && d.month == 0 && d.year == 0)
            return;
        // A format byte of 0 is no entry format: the default form.
        DateToString(d, s, format.dateFormat != 0 ? format.dateFormat : 1);
        break;
    }
    case kValueHour: TimeToString(value.GetHour(), s, format.timeFormat != 0 ? format.timeFormat : 1); break;
    case kValueWord:
    case kValueLong:
    case kValueBigLong:
    case kValueReal: {
        // All the number kinds share one path through a double.
        const double d = value.GetReal();
        FormatNumber(&d, s, false);
        break;
    }
    default: return;
    }
    out.FromMacPString(s);
}

void VGridInputTextBox::LoadValue(const VValue& value, const VGridFormat& format)
{
    fOldValue.reset(value.Clone());
    if (fEditor == nullptr)
        return;
    // The filter shapes the text as it is placed, so SetEntryFilter has to come before loading.
    fEditor->LoadValueForEntry(value, fFilter.get(), format);
    // Cleared after the text is in, so that filling the editor does not count as the user's
    // change.
    SetModified(false);
    Relayout(false);
}

// Turns typed text into a new value of the kind of like, owned by the caller. Null means that the
// lists refused the text or that it could not be converted.
VValue* GridTextToValue(const VString& given, int32_t elementType, const VValue& like, int16_t choiceList,
    int16_t requiredList, int16_t excludedList)
{
    VText typed;
    typed.FromValue(given);
    EntryTextSettings settings;
    settings.choiceList = choiceList;
    settings.requiredList = requiredList;
    settings.excludedList = excludedList;
    uint8_t mac[256] = {};
    typed.ToPString(mac, 255, kCharSetMac);
    // The first byte is the length, so the characters start at mac + 1. The checks and conversions
    // see at most 255 Mac Roman bytes.
    const std::string bytes(reinterpret_cast<const char*>(mac + 1), mac[0]);
    if (like.GetKind() == kValueString) {
        // Texts keep their characters; only the lists are checked.
        if (!CheckTextAgainstLists(bytes, &settings))
            return nullptr;
        return typed.Clone();
    }
    LanguageValueRecord record;
    record.type = uint8_t(elementType);
    if (!ConvertEnteredText(bytes, record, false, &settings))
        return nullptr;
    // The copy gives the result its kind; its contents are then replaced by the converted value.
    // On failure it is deleted here, as nobody else holds it.
    VValue* out = like.Clone();
    if (!LanguageValueToFramework(record, *out)) {
        delete out;
        return nullptr;
    }
    // A copy of a null value starts out null and would otherwise hide what was entered.
    out->SetNull(false);
    return out;
}

// Null stands both for a box without an editor and for a refused text.
VValue* VGridInputTextBox::GetEnteredValue(const VValue& like)
{
    if (fEditor == nullptr)
        return nullptr;
    return fEditor->ReadEntry(fFilter.get(), like);
}

// ---- The box with a drop-down

VGridInputTextBoxWithDropDown::VGridInputTextBoxWithDropDown(VGridView* view, bool horizontalLines,
    bool verticalLines, std::vector<std::u16string> choices, const VGridFormat& format)
    : VGridInputTextBox(view, horizontalLines, verticalLines), fFormat(format, -1),
      fDropDown(std::make_unique<VGridDropDownView>())
{
    fDropDown->SetItems(choices);
    fDropDown->SetEnabled(true);
    fChoice = 0;
}

VGridInputTextBoxWithDropDown::~VGridInputTextBoxWithDropDown() = default;

const std::vector<std::u16string>& VGridInputTextBoxWithDropDown::GetChoices() const { return fDropDown->GetItems(); }

VCommand* VGridInputTextBoxWithDropDown::FindCommand(int32_t id)
{
    // The drop-down is a member held by the box, so its command is answered here; other ids go to
    // the base class.
    if (id == kGridDropDownCommand)
        return fDropDown->GetCommand();
    return VGridInputTextBox::FindCommand(id);
}

// Works out the place from the box's current size and screen origin. Draw and Click call it first,
// as either may have changed since the last time.
void VGridInputTextBoxWithDropDown::PlaceDropDown()
{
    int32_t sx = 0, sy = 0;
    GetScreenOrigin(&sx, &sy);
    fDropDown->PlaceOnCell(VRect(0, 0, GetWidth(), GetHeight()), sx, sy, this);
}

VRect VGridInputTextBoxWithDropDown::GetDropDownRect() const
{
    return VGridColumn::DropDownRect(VRect(0, 0, GetWidth(), GetHeight()));
}

VRect VGridInputTextBoxWithDropDown::TextRect() const
{
    VRect r = VGridInputTextBox::TextRect();
    // The text ends where the drop-down begins.
    r.width = std::max(0, r.width - GetDropDownRect().width);
    return r;
}

void VGridInputTextBoxWithDropDown::Relayout(bool redraw) { VGridInputTextBox::Relayout(redraw); }

void VGridInputTextBoxWithDropDown::Draw(VPainter& painter)
{
    VGridInputTextBox::Draw(painter);
    PlaceDropDown();
    fDropDown->Draw(painter);
}

void VGridInputTextBoxWithDropDown::ShowChoice(int32_t choice)
{
    // Choices count from 1, so choice 1 is items[0]. A number out of range is still stored, but
    // the text stays as it is.
    fChoice = choice;
    const std::vector<std::u16string>& items = GetChoices();
    if (choice < 1 || size_t(choice) > items.size() || fEditor == nullptr)
        return;
    VText text;
    GridUnitsToString(items[size_t(choice - 1)], text);
    fDropDown->GetCommand()->SetValue(this, text.Clone(), true, false);
    // The text goes in before SelectAll, so the selection covers the new item and typing replaces
    // it.
    SetText(text);
    fEditor->SelectAll();
    SetModified(true);
    fEditor->Invalidate(kInvalDeferred);
}

int32_t VGridInputTextBoxWithDropDown::KeyDown(const TbEventRecord& event)
{
    const int32_t key = EventKeyCode(event);
    const int32_t n = int32_t(GetChoices().size());
    if (key == kKeyUp || key == kKeyDown) {
        if (n == 0 || fEditor == nullptr)
            return 1;
        // Without a current choice, up starts at the last item and down at the first. At the ends
        // the choice stays: of 3 items, down from 3 gives 3 again.
        if (key == kKeyUp)
            ShowChoice(fChoice < 1 || fChoice > n ? n : std::max(fChoice - 1, 1));
        else
            ShowChoice(fChoice < 1 || fChoice > n ? 1 : std::min(fChoice + 1, n));
        return 0;
    }
    // The arrow keys above work without the focus; other keys need the editor to have it.
    if (fEditor == nullptr || !fEditor->IsFocused())
        return 1;
    return VGridInputTextBox::KeyDown(event);
}

bool VGridInputTextBoxWithDropDown::Click(const VPoint& point)
{
    PlaceDropDown();
    if (!fDropDown->ContainsPoint(point))
        return VGridInputTextBox::Click(point);
    // The text typed so far picks the item the list opens on.
    if (fOldValue) {
        // The old value serves as the pattern for the kind. A text that is refused gives null, and
        // the drop-down keeps its previous value.
        std::unique_ptr<VValue> entered(GetEnteredValue(*fOldValue));
        if (entered) {
            VText text;
            // Written out again in the column's format, the form the item texts are compared in,
            // so that
            EntryText(*entered, fFormat, text);
            fDropDown->GetCommand()->SetValue(this, text.Clone(), true, false);
        }
    }
    if (fEditor != nullptr)
        fEditor->SelectAll();
    fDropDown->Click(VClic());
    ActivateEditor();
    return true;
}

bool VGridInputTextBoxWithDropDown::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if (code == -1000)
        return false;
    if (code == kGridDropDownCommand) {
        // A choice in the list: its text is the editor's.
        if (fEditor != nullptr)
            if (const VValue* value = fDropDown->GetValue()) {
                VText text;
                EntryText(*value, fFormat, text);
                SetText(text);
                // The arrow keys go on from the item picked in the list.
                fChoice = fDropDown->FindItem(value);
                SetModified(true);
                fEditor->Invalidate(kInvalDeferred);
            }
        // The command counts as handled even when there was no editor or no value to take.
        return true;
    }
    return VGridInputTextBox::Notify(sender, code, data);
}

void VGridInputTextBoxWithDropDown::LoadValue(const VValue& value, const VGridFormat& format)
{
    VText text;
    EntryText(value, fFormat, text);
    fDropDown->GetCommand()->SetValue(this, text.Clone(), true, false);
    // Finds the item that matches the loaded text, so that the arrow keys start from it. This uses
    // the format given at construction; the editor gets the one passed in.
    fChoice = fDropDown->FindItem(&text);
    VGridInputTextBox::LoadValue(value, format);
}

// ---- The column's editor

VGridInputTextBox* VGridColumn::CreateCellEditor(VGridView& view, int32_t row)
{
    VGridData* data = GetData();
    // Element 0 of the array can be read, but it is no row of the list and gets no editor.
    if (data == nullptr || row < 1 || row > data->GetRowCount() || !IsTextEditable())
        return nullptr;
    VGridFont font;
    GetEffectiveFont(font);
    VGridInputTextBox* box = nullptr;
    // A choice list of -1 means none; any other number gets the box with a drop-down.
    if (GetChoiceList() == -1) {
        box = new VGridInputTextBox(&view, view.ShowsHorizontalLines(), view.ShowsVerticalLines());
    } else {
        std::vector<std::u16string> items;
        LoadChoiceListItems(GetChoiceList(), items);
        VGridFormat format;
        GetEffectiveFormat(format);
        box = new VGridInputTextBoxWithDropDown(&view, view.ShowsHorizontalLines(), view.ShowsVerticalLines(),
            std::move(items), format);
    }
    if (const int32_t color = view.GetRowStyle(VGridView::kRowTextColor, row); color != VGridView::kNoRowValue) {
        RGBColor c {};
        // The row's colour is a palette index, held to 0 to 255. The entry has 16 bits per
        // component and the upper 8 are kept: 0xFFFF becomes 0xFF.
        TbPaletteGetEntry(int16_t(std::clamp(color, 0, 255)), &c);
        font.textColor = ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
    }
    // The row's style replaces the column's, and its lowest three bits are used: 9 becomes 1.
    if (const int32_t style = view.GetRowStyle(VGridView::kRowStyle, row); style != VGridView::kNoRowValue)
        font.style = uint8_t(style & 7);
    // Still negative means that neither the column nor the row gave a colour, so the grid's cell
    // text colour is taken. This has to follow the row's colour, which goes first.
    if (font.textColor < 0) {
        VComputingPainter measuring;
        font.textColor = view.GetCellTextColor(measuring, false, -1);
    }
    // An alignment of 0 is not set; the kind of the column's values then decides.
    if (font.alignment == 0)
        font.alignment = VGridView::DefaultAlignment(data->GetValueKind());
    box->ApplyFont(font, kGridAllParts);
    // The box is returned without a value. LoadValue has to follow, and the filter set here is
    // what it places the text with.
    box->SetEntryFilter(GetEntryFilter());
    box->SetBackColor(0xFFFFFF);
    box->SetLists(GetChoiceList(), GetRequiredList(), GetExcludedList());
    return box;
}
