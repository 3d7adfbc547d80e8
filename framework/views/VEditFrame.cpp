#include "framework/views/VEditFrame.h"

#include "framework/core/VText.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VTextEditor.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VKeyCodes.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

std::u16string Utf16Of(const VString& s)
{
    std::u16string out;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}

} // namespace

VEditFrame::VEditFrame(VFrame* parent, const VRect& rect) : VFrame(parent, rect)
{
    // The system's font of kind 5 (the look's), at the device's resolution.
    VText name;
    int16_t size = 8;
    bool bold = false, italic = false;
    VLookHandler* look = GetCurrentLookHandler();
    if (look == nullptr || !look->GetFont(TbDefaultDCGet(), 5, &name, &size, &bold, &italic)) {
        name.FromUniCString(u"MS Sans Serif");
        size = 8;
    }
    const std::string mac = TbUtf16ToMacRoman(Utf16Of(name)).substr(0, 255);
    uint8_t pascal[256];
    pascal[0] = uint8_t(mac.size());
    std::memcpy(pascal + 1, mac.data(), mac.size());
    int16_t number = 0;
    TbFontGetNumberByName(pascal, &number);
    const int32_t ppi = std::max(1, gdi::GetDeviceCaps(TbDefaultDCGet(), gdi::LOGPIXELSY));
    PortSetter setter;
    if (TbWindow* window = GetToolboxWindow())
        TbPortSetCurrent(&window->port);
    TbTextSetFont(number);
    TbTextSetSize(int16_t(1 + size * ppi / 72));
    TbTextSetStyle(uint8_t((bold ? 1 : 0) | (italic ? 2 : 0)));
    const TbRect r { 0, 0, int16_t(GetHeight()), int16_t(GetWidth()) };
    fRecord = TbTextEditCreateStyled(r, r);
    SetFocusable(true);
}

VEditFrame::~VEditFrame()
{
    TbTextEditFree(fRecord);
    SetFilter(nullptr, false);
}

void VEditFrame::SetFilter(VInputFilter* filter, bool owned)
{
    if (fOwnsFilter && fFilter != filter)
        delete fFilter;
    fFilter = filter;
    fOwnsFilter = filter != nullptr && owned;
}

void VEditFrame::SyncRects()
{
    const TbRect r { 0, 0, int16_t(std::max(1, GetHeight())), int16_t(std::max(1, GetWidth())) };
    TbTextEditSetRects(fRecord, r, r);
    TbTextEditRecalc(fRecord);
}

int32_t VEditFrame::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
    const int32_t r = VFrame::SetPosition(x, y, redraw);
    SyncRects();
    return r;
}

void VEditFrame::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VFrame::SetSize(width, height, redraw);
    SyncRects();
}

void VEditFrame::Draw(VPainter& painter)
{
    if (!IsShown())
        return;
    SyncRects();
    DrawRecordOffscreen(painter, fRecord, GetWidth(), GetHeight(), 0xFFFFFF, 0, 0);
}

void VEditFrame::OwnMouseDown(VClic& click)
{
    if (!fEditable || !IsShown())
        return;
    if (!IsFocused())
        RequestFocus();
    SyncRects();
    TbTextEditMouseDown(fRecord, TbPoint { int16_t(click.y), int16_t(click.x) }, click.IsShift());
    Invalidate(kInvalImmediate);
}

bool VEditFrame::MouseDown(VClic& click)
{
    if (fFilter != nullptr)
        fFilter->HandleClick(click, *this);
    else
        OwnMouseDown(click);
    return true;
}

void VEditFrame::TypeMac(const std::string& bytes)
{
    for (char c : bytes)
        TbTextEditKey(fRecord, uint8_t(c));
}

int32_t VEditFrame::OwnKeyDown(const TbEventRecord& event)
{
    if (!fEditable || !IsShown())
        return 1;
    if (event.modifiers & (kModifierCommand | kModifierControl)) {
        // Shortcuts are edit commands, never typed.
        switch (ShortcutLetter(event)) {
        case 'x': return Notify(this, 3, 0) ? 0 : 1;
        case 'c': return Notify(this, 4, 0) ? 0 : 1;
        case 'v': return Notify(this, 5, 0) ? 0 : 1;
        case 'a': return Notify(this, 7, 0) ? 0 : 1;
        default: return 1;
        }
    }
    const int32_t code = EventKeyCode(event);
    const bool shift = (event.modifiers & kModifierShift) != 0;
    int32_t a = fRecord->selStart, b = fRecord->selEnd;
    switch (code) {
    case kKeyReturn:
        if (!fWantsReturn)
            return 1;
        TbTextEditKey(fRecord, 13);
        break;
    case kKeyTab:
    case kKeyUp:
    case kKeyDown:
    case kKeyEnter: return 1;
    case kKeyLeft:
        if (shift)
            Select(a == b ? TbTextEditPrevChar(fRecord, a) : a - 1, b);
        else
            Select(a == b ? TbTextEditPrevChar(fRecord, a) : a, a == b ? TbTextEditPrevChar(fRecord, a) : a);
        break;
    case kKeyRight:
        if (shift)
            Select(a, TbTextEditNextChar(fRecord, b));
        else
            Select(a == b ? TbTextEditNextChar(fRecord, b) : b, a == b ? TbTextEditNextChar(fRecord, b) : b);
        break;
    case kKeyDelete:
        if (a == b && b < TbTextEditLength(fRecord))
            TbTextEditSelectRange(fRecord, a, TbTextEditNextChar(fRecord, a));
        TbTextEditDeleteSelection(fRecord);
        break;
    case kKeyBackspace: TbTextEditKey(fRecord, 8); break;
    default: {
        const uint8_t byte = uint8_t(event.message & 0xFF);
        if (byte < 32)
            return 1;
        TypeMac(std::string(1, char(byte)));
        break;
    }
    }
    fChanged = true;
    Invalidate(kInvalImmediate);
    return 0;
}

int32_t VEditFrame::KeyDown(const TbEventRecord& event)
{
    if (fFilter != nullptr)
        return fFilter->HandleKey(event, *this);
    return OwnKeyDown(event);
}

void VEditFrame::LoseFocus(VFrame* newFocus)
{
    TbTextEditFocusOff(fRecord);
    fFocusedRecord = false;
    VFrame::LoseFocus(newFocus);
    Invalidate(kInvalImmediate);
}

void VEditFrame::SetFocused()
{
    VFrame::SetFocused();
    TbTextEditFocusOn(fRecord);
    fFocusedRecord = true;
    Invalidate(kInvalImmediate);
}

void VEditFrame::SetActive(bool active)
{
    if (IsFocused() && IsShown()) {
        if (active)
            TbTextEditFocusOn(fRecord);
        else
            TbTextEditFocusOff(fRecord);
    }
    VFrame::SetActive(active);
}

void VEditFrame::IdleAll(int32_t arg)
{
    if (IsFocused() && IsShown() && BlinkRecordCaret(fRecord))
        Invalidate(kInvalImmediate);
    VFrame::IdleAll(arg);
}

bool VEditFrame::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if (code < 1 || code > 7)
        return NotifyParent(sender, code, data);
    switch (code) {
    case 1:
        TbTextEditReplaceText(fRecord, fRevertText.data(), int32_t(fRevertText.size()));
        fChanged = false;
        break;
    case 3:
        TbTextEditCutToClipboard(fRecord);
        fUndoable = true;
        break;
    case 4: TbTextEditCopyToClipboard(fRecord); break;
    case 5:
        if (fFilter != nullptr) {
            // Through the filter, as if typed, or not at all.
            Handle h = TbHandleNew(0);
            const int32_t size = h != nullptr ? TbScrapGet(h, "TEXT"_os, nullptr) : 0;
            const std::u16string text = size > 0 ? TbMacRomanToUtf16(*h, size) : std::u16string();
            if (h != nullptr)
                TbHandleDispose(h);
            if (text.empty() || fFilter->PasteText(text, *this) != 0) {
                TbBeep(0);
                break;
            }
        } else {
            TbTextEditPaste(fRecord);
        }
        fUndoable = true;
        break;
    case 6:
        if (fRecord->selStart == fRecord->selEnd)
            TbTextEditSelectRange(fRecord, 0, 32767);
        TbTextEditDeleteSelection(fRecord);
        fUndoable = true;
        break;
    case 7: TbTextEditSelectRange(fRecord, 0, 32767); break;
    default: break;
    }
    Invalidate(kInvalImmediate);
    return true;
}

int32_t VEditFrame::GetEditFlags() const
{
    int32_t flags = 16;
    const int32_t n = TbTextEditLength(fRecord);
    if (n > 0) {
        flags |= 32;
        if (fRecord->selStart > 0 || fRecord->selEnd < n)
            flags |= 64;
    }
    if (fRecord->selStart != fRecord->selEnd)
        flags |= 4 | 8;
    if (fUndoable)
        flags |= 1;
    return flags;
}

VFrame* VEditFrame::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VEditFrame(newParent, VRect(GetX(), GetY(), GetWidth(), GetHeight()));
    copy->CopyFrom(newParent, *this, arg);
    TbTextEditReplaceText(copy->fRecord, *fRecord->text, TbTextEditLength(fRecord));
    copy->fWantsReturn = fWantsReturn;
    copy->fEditable = fEditable;
    return copy;
}

void VEditFrame::SetText(const VString& value)
{
    if (fFilter != nullptr) {
        fFilter->SetFrameText(value, *this);
    } else {
        const std::string mac = TbUtf16ToMacRoman(Utf16Of(value));
        TbTextEditReplaceText(fRecord, mac.data(), int32_t(mac.size()));
        TbTextEditSelectRange(fRecord, 0, 0);
    }
    fRevertText.assign(*fRecord->text, size_t(TbTextEditLength(fRecord)));
    Invalidate(kInvalDeferred);
}

void VEditFrame::GetText(VString& value)
{
    if (fFilter != nullptr) {
        fFilter->GetFrameText(value, *this);
        return;
    }
    FilterGetText(value);
}

void VEditFrame::SetAlignment(int32_t alignment)
{
    TbTextEditAlign(fRecord, alignment == 1 ? 1 : alignment == 2 ? -1 : -2);
    if (IsShown() && fEditable)
        Invalidate(kInvalDeferred);
}

void VEditFrame::Select(int32_t start, int32_t end)
{
    if (fEditable && IsShown())
        TbTextEditSelectRange(fRecord, start, end);
}

void VEditFrame::FilterGetSelection(int32_t* start, int32_t* end) const
{
    *start = fRecord->selStart;
    *end = fRecord->selEnd;
}

void VEditFrame::FilterGetText(VString& value)
{
    const std::u16string t = FilterWholeText();
    value.FromUniChars(t.data(), 0, int32_t(t.size()));
}

std::u16string VEditFrame::FilterWholeText() const
{
    return TbMacRomanToUtf16(*fRecord->text, TbTextEditLength(fRecord));
}

void VEditFrame::FilterSetText(const VString& value, bool replaceSelection)
{
    const std::string mac = TbUtf16ToMacRoman(Utf16Of(value));
    if (replaceSelection) {
        TbTextEditInsertAtSelection(fRecord, mac.data(), int32_t(mac.size()));
    } else {
        TbTextEditReplaceText(fRecord, mac.data(), int32_t(mac.size()));
        TbTextEditSelectRange(fRecord, 0, 0);
    }
    Invalidate(kInvalDeferred);
}
