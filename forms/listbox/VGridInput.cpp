#include "forms/listbox/VGridInput.h"

#include "forms/entry/EntryFilters.h"
#include "forms/entry/ValueChecks.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/core/VValue.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VInputFilter.h"
#include "framework/windows/VKeyCodes.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <string>

VGridInputControl::~VGridInputControl() = default;

VGridInputTextBox::VGridInputTextBox(VGridView* view, bool horizontalLines, bool verticalLines)
    : VGridInputControl(view, horizontalLines, verticalLines)
{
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
    fEditor = nullptr;
    VView::Close();
}

int32_t VGridInputTextBox::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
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

void VGridInputTextBox::Relayout(bool redraw)
{
    if (fEditor == nullptr)
        return;
    const VRect inner(2, 2, std::max(0, GetWidth() - 4), std::max(0, GetHeight() - 4));
    const VRect text = fEditor->ComputeCellTextRect(inner, fVerticalAlignment);
    const int32_t top = std::max(inner.y, text.y);
    fEditor->SetPositionAndSize(text.x, top, text.width, std::min(text.height, inner.y + inner.height - top),
        redraw ? kInvalDeferred : 0);
}

void VGridInputTextBox::SetVerticalAlignment(int32_t alignment)
{
    if (alignment == fVerticalAlignment)
        return;
    fVerticalAlignment = alignment;
    Relayout(true);
}

void VGridInputTextBox::Draw(VPainter& painter)
{
    painter.SetFillRGB(255, 255, 255);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
}

int32_t VGridInputTextBox::KeyDown(const TbEventRecord& event)
{
    if (fEditor == nullptr)
        return 1;
    const int32_t key = EventKeyCode(event);
    if (!fChoices.empty() && (key == kKeyUp || key == kKeyDown)) {
        const int32_t n = int32_t(fChoices.size());
        if (key == kKeyUp)
            fChoice = fChoice < 1 || fChoice > n ? n : std::max(fChoice - 1, 1);
        else
            fChoice = fChoice < 1 || fChoice > n ? 1 : std::min(fChoice + 1, n);
        VText text;
        GridUnitsToString(fChoices[size_t(fChoice - 1)], text);
        fEditor->SetText(text, false);
        fEditor->SelectAll();
        fModified = true;
        fEditor->Invalidate(kInvalDeferred);
        return 0;
    }
    const std::u16string before = fEditor->GetWholeText();
    int32_t answer = 0;
    if (fFilter)
        fEditor->FilteredKeyDown(fFilter.get(), event);
    else
        answer = fEditor->KeyDown(event);
    if (fEditor->GetWholeText() != before)
        fModified = true;
    return answer;
}

void VGridInputTextBox::ClickAt(int32_t x, int32_t y)
{
    if (fEditor == nullptr)
        return;
    const int32_t at = fEditor->CharFromPoint(x - fEditor->GetX(), y - fEditor->GetY());
    fEditor->SetSelection(at, at);
    fEditor->Invalidate(kInvalDeferred);
}

void VGridInputTextBox::ActivateEditor()
{
    if (fEditor != nullptr)
        fEditor->RequestFocus();
}

void VGridInputTextBox::ValueTaken(const VValue& value)
{
    fOldValue.reset(value.Clone());
    SetModified(false);
}

bool VGridInputTextBox::IsModified() const { return fModified || (fEditor != nullptr && fEditor->IsChanged()); }

void VGridInputTextBox::SetModified(bool on)
{
    fModified = on;
    if (fEditor != nullptr)
        fEditor->SetChanged(on);
}

void VGridInputTextBox::SetEntryFilter(const std::u16string& filter)
{
    std::u16string text = filter;
    if (!text.empty() && text[0] == u'|') {
        uint8_t name[256] = {}, resolved[256] = {};
        VText t;
        GridUnitsToString(text, t);
        t.ToPString(name, 255, kCharSetMac);
        ResolveNamedFilter(name, resolved);
        VText r;
        r.FromMacPString(resolved);
        text.clear();
        for (int32_t i = 1; i <= r.GetLength(); ++i)
            text.push_back(r.GetUniCharAt(i));
    }
    fFilter.reset(text.empty() ? nullptr : new VCompositeInputFilter(text));
    if (fEditor != nullptr)
        fEditor->SetInputFilter(fFilter.get());
}

void VGridInputTextBox::SetLists(int16_t choice, int16_t required, int16_t excluded)
{
    fLists[0] = choice;
    fLists[1] = required;
    fLists[2] = excluded;
}

namespace {

void FromPascal(ConstStringPtr p, VString& out) { out.FromMacPString(p); }

} // namespace

void VGridInputTextBox::EntryText(const VValue& value, const VGridFormat& format, VString& out)
{
    out.Clear();
    if (value.IsNull())
        return;
    Str255 s {};
    switch (value.GetKind()) {
    case kValueString: out.FromString(static_cast<const VString&>(value)); return;
    case kValueDate: {
        DateRecord d;
        value.GetDate(d);
        if (d.day == 0 && d.month == 0 && d.year == 0)
            return;
        DateToString(d, s, format.dateFormat != 0 ? format.dateFormat : 1);
        break;
    }
    case kValueHour: TimeToString(value.GetHour(), s, format.timeFormat != 0 ? format.timeFormat : 1); break;
    case kValueWord:
    case kValueLong:
    case kValueBigLong:
    case kValueReal: {
        const double d = value.GetReal();
        FormatNumber(&d, s, false);
        break;
    }
    default: return;
    }
    FromPascal(s, out);
}

void VGridInputTextBox::LoadValue(const VValue& value, const VGridFormat& format)
{
    fOldValue.reset(value.Clone());
    if (fEditor == nullptr)
        return;
    VText text;
    EntryText(value, format, text);
    fChoice = 0;
    std::u16string units;
    for (int32_t i = 1; i <= text.GetLength(); ++i)
        units.push_back(text.GetUniCharAt(i));
    for (size_t i = 0; i < fChoices.size(); ++i)
        if (fChoices[i] == units) {
            fChoice = int32_t(i + 1);
            break;
        }
    fEditor->SetFilteredText(fFilter.get(), text);
    // A mask places its own text and caret.
    const bool masked = fFilter && fFilter->GetTemplate() != nullptr && !fFilter->GetTemplate()->empty();
    if (text.GetLength() > 0 && !masked)
        fEditor->SelectAll();
    SetModified(false);
    Relayout(false);
}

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
    VValue* out = like.Clone();
    if (!LanguageValueToFramework(record, *out)) {
        delete out;
        return nullptr;
    }
    out->SetNull(false);
    return out;
}

VValue* VGridInputTextBox::GetEnteredValue(int32_t elementType, const VValue& like)
{
    if (fEditor == nullptr)
        return nullptr;
    VText typed;
    fEditor->GetWholeText(typed);
    return GridTextToValue(typed, elementType, like, fLists[0], fLists[1], fLists[2]);
}

VGridInputTextBox* VGridColumn::CreateCellEditor(VGridView& view, int32_t row)
{
    VGridData* data = GetData();
    if (data == nullptr || row < 1 || row > data->GetRowCount() || !IsTextEditable())
        return nullptr;
    VGridFont font;
    GetEffectiveFont(font);
    if (const int32_t color = view.GetRowStyle(VGridView::kRowTextColor, row); color != VGridView::kNoRowValue) {
        RGBColor c {};
        TbPaletteGetEntry(int16_t(std::clamp(color, 0, 255)), &c);
        font.textColor = ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
    }
    if (const int32_t style = view.GetRowStyle(VGridView::kRowStyle, row); style != VGridView::kNoRowValue)
        font.style = uint8_t(style & 7);
    if (font.textColor < 0)
        font.textColor = 0;
    if (font.alignment == 0)
        font.alignment = VGridView::DefaultAlignment(data->GetValueKind());
    auto* box = new VGridInputTextBox(&view, view.ShowsHorizontalLines(), view.ShowsVerticalLines());
    if (VGridTextEditor* editor = box->GetEditor()) {
        editor->ApplyFont(font, kGridAllParts);
        editor->SetBackColorRef(gdi::RGB(255, 255, 255));
    }
    box->SetLists(GetChoiceList(), GetRequiredList(), GetExcludedList());
    box->SetEntryFilter(GetEntryFilter());
    if (GetChoiceList() != -1) {
        std::vector<std::u16string> items;
        LoadChoiceListItems(GetChoiceList(), items);
        box->SetChoices(std::move(items));
    }
    return box;
}
