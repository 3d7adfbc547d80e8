/*
 * Keeps an edit's properties as style bits and flags, and drives a text engine from them.
 * SetProperty changes the stored state, and Sync then copies the parts the engine and host need.
 * Keys, clicks and painting go straight to the engine, while messages and drops go through the
 * host, which reports back through HostNotify. The disabled bit stops keys and clicks before they
 * reach the engine.
 */
#include "framework/views/NativeTextEdit.h"

#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>

NativeTextEdit::NativeTextEdit(const gdi::RECT& bounds, uint32_t flags, int32_t leftMargin, int32_t rightMargin)
{
    static const struct {
        uint32_t flag, bits;
    } kStyles[] = { { 0x2, kEsMultiLine }, { 0x4, kWsVScroll }, { 0x8, kEsAutoVScroll }, { 0x10, kWsHScroll },
        { 0x20, kEsAutoHScroll }, { 0x100, kEsWantReturn }, { 0x400, kEsPassword }, { 0x800, kEsReadOnly },
        { 0x1000, kEsSunken }, { 0x4000, kEsVertical }, { 0x8000, kEsNoHideSel } };
    for (const auto& s : kStyles)
        if (flags & s.flag)
            style_ |= s.bits;
    // This flag works the other way round: its absence sets the disabled bit, so creation flags of
    // 0 give an edit that ignores keys and clicks.
    if (!(flags & 0x40000))
        style_ |= kWsDisabled;
    if (flags & 0x40)
        exStyle_ |= 0x4000;
    if (flags & 0x200)
        exStyle_ |= 0x3000;
    transparent_ = (flags & 0x80) != 0;
    clientA_ = (flags & 0x2000) != 0;
    clientB_ = (flags & 0x20000) != 0;
    links_ = (flags & 0x10000) != 0;
    wordWrap_ = (flags & 0x80000) != 0;
    richText_ = (flags & 0x200000) != 0;
    drag_ = (flags & 0x400000) != 0;
    redrawOff_ = (flags & 0x800000) != 0;
    engine.SetMaxLength(32000);
    engine.leftMargin = leftMargin;
    engine.rightMargin = rightMargin;
    engine.SetView(bounds);
    // The host is built on the engine and gets the finished style bits in Init. Sync follows
    // because it compares the host's style with the edit's.
    host_ = std::make_unique<host::CTxtWinHost>(engine);
    host::TextHostCreate create;
    create.style = style_;
    create.exStyle = exStyle_;
    create.x = bounds.left;
    create.y = bounds.top;
    create.width = bounds.right - bounds.left;
    create.height = bounds.bottom - bounds.top;
    // HostNotify casts the context back to NativeTextEdit, so it has to be this object, and the
    // object has to keep its address while the host can call back.
    host_->Init(&create, &HostNotify, this, leftMargin, rightMargin);
    Sync();
}

int32_t NativeTextEdit::HostNotify(void* context, uint32_t code, void* data)
{
    auto* self = static_cast<NativeTextEdit*>(context);
    if (code != host::kTextHostDropCode || data == nullptr)
        return 1;
    const auto& drop = *static_cast<const host::TextHostDrop*>(data);
    // The callback answering nonzero declines: the drop goes on to the text.
    if (self->dropCallback_ == nullptr)
        return 1;
    // The answer is turned over for the host: nonzero from the callback returns 0, and zero
    // returns 1, the same as for a missing callback or another notification.
    return self->dropCallback_(self->dropDatum_, drop) != 0 ? 0 : 1;
}

bool NativeTextEdit::DeliverDrop(const void* data, int32_t size, int32_t kind, int32_t x, int32_t y)
{
    return host_->Drop(data, size, kind, x, y, focused);
}

void NativeTextEdit::Sync()
{
    engine.multiLine = (style_ & kEsMultiLine) != 0;
    engine.password = (style_ & kEsPassword) != 0;
    engine.readOnly = (style_ & kEsReadOnly) != 0;
    engine.wantReturn = (style_ & kEsWantReturn) != 0;
    // The style bit says not to hide, so the engine's flag is its opposite.
    engine.hideSelection = (style_ & kEsNoHideSel) == 0;
    engine.transparent = transparent_;
    engine.wordWrap = wordWrap_;
    // The host keeps a style of its own and is told only when its read-only bit differs from the
    // new state.
    if (host_ && ((host_->Style() & kEsReadOnly) != 0) != engine.readOnly)
        host_->SetReadOnly(engine.readOnly);
}

int32_t NativeTextEdit::SetProperty(int32_t index, int32_t value)
{
    const bool on = value != 0;
    auto bit = [&](uint32_t& word, uint32_t b) { word = on ? (word | b) : (word & ~b); };
    const bool multi = (style_ & kEsMultiLine) != 0;
    switch (index) {
    case 1:
        // Turning multi-line on clears the password bit. Turning it off also clears the scroll
        // bits that cases 2 to 4 refuse to change without it.
        if (on) {
            style_ &= ~kEsPassword;
            style_ |= kEsMultiLine;
        } else {
            style_ &= ~(kWsVScroll | kWsHScroll | kEsAutoVScroll | kEsMultiLine);
        }
        break;
    case 2:
        if (!multi)
            return 4;
        bit(style_, kWsVScroll);
        break;
    case 3:
        if (!multi)
            return 4;
        bit(style_, kEsAutoVScroll);
        break;
    case 4:
        if (!multi)
            return 4;
        bit(style_, kWsHScroll);
        break;
    case 5: bit(style_, kEsAutoHScroll); break;
    case 6: bit(exStyle_, 0x4000); break;
    case 7: transparent_ = on; break;
    case 8: bit(style_, kEsWantReturn); break;
    case 9: bit(exStyle_, 0x3000); break;
    case 10: bit(style_, kEsPassword); break;
    case 11: bit(style_, kEsReadOnly); break;
    case 12: bit(style_, kEsSunken); break;
    case 13: clientA_ = on; break;
    case 15: bit(style_, kEsNoHideSel); break;
    case 16: links_ = on; break;
    case 17: clientB_ = on; break;
    // Kept as a disabled bit, so turning the property on clears it.
    case 18: style_ = on ? (style_ & ~kWsDisabled) : (style_ | kWsDisabled); break;
    case 19: wordWrap_ = on; break;
    case 20: clientFlagC = value; break;
    // This property keeps the number itself; the others reduce it to on or off.
    case 21: richText_ = on; break;
    case 22: drag_ = on; break;
    case 23: redrawOff_ = on; break;
    default: return 1;
    }
    Sync();
    return 0;
}

int32_t NativeTextEdit::GetProperty(int32_t index) const
{
    switch (index) {
    case 1: return (style_ & kEsMultiLine) != 0;
    case 2: return (style_ & kWsVScroll) != 0;
    case 3: return (style_ & kEsAutoVScroll) != 0;
    case 4: return (style_ & kWsHScroll) != 0;
    case 5: return (style_ & kEsAutoHScroll) != 0;
    case 6: return (exStyle_ & 0x4000) != 0;
    case 7: return transparent_;
    case 8: return (style_ & kEsWantReturn) != 0;
    case 9: return (exStyle_ & 0x3000) != 0;
    case 10: return (style_ & kEsPassword) != 0;
    case 11: return (style_ & kEsReadOnly) != 0;
    case 12: return (style_ & kEsSunken) != 0;
    case 13: return clientA_;
    case 15: return (style_ & kEsNoHideSel) != 0;
    case 16: return links_;
    case 17: return clientB_;
    case 18: return (style_ & kWsDisabled) == 0;
    case 19: return wordWrap_;
    case 20: return clientFlagC;
    case 21: return richText_;
    case 22: return drag_;
    case 23: return redrawOff_;
    default: return 1;
    }
}

bool NativeTextEdit::DeliverKey(const TbEventRecord& key)
{
    if (style_ & kWsDisabled)
        return false;
    // The low byte is the character and the next one the key code. Mac Roman 0x8E, for example, is
    // looked up at index 0x0E and becomes U+00E9.
    const char16_t ch = char16_t(key.message & 0xFF);
    const int32_t code = int32_t((key.message >> 8) & 0xFF);
    // Mac Roman above 127 arrives as the byte; the engine keeps UTF-16.
    const char16_t u = ch >= 0x80 ? kMacRomanHighToUnicode[ch - 0x80] : ch;
    const bool changed = engine.Key(u, code, (key.modifiers & kModifierShift) != 0,
        (key.modifiers & (kModifierCommand | kModifierControl)) != 0);
    // The flag is only raised here, so whoever reads it has to clear it.
    if (changed)
        textChanged = true;
    return changed;
}

void NativeTextEdit::DeliverClick(int32_t x, int32_t y, bool shift, int32_t clicks)
{
    if (style_ & kWsDisabled)
        return;
    engine.Click(x, y, shift, clicks);
}

void NativeTextEdit::Paint(gdi::HDC dc, const gdi::RECT& rect)
{
    if (redrawOff_ || dc == nullptr)
        return;
    // Painting also moves the engine's view to rect. Focus is copied just before drawing because
    // the public field can change without the engine being told.
    engine.SetView(rect);
    engine.focused = focused;
    engine.Draw(dc);
    // The frame goes on after the text, so the engine's drawing can't cover it.
    if (style_ & kEsSunken) {
        gdi::HBRUSH b = gdi::CreateSolidBrush(gdi::RGB(128, 128, 128));
        gdi::FrameRect(dc, &rect, b);
        gdi::DeleteObject(b);
    }
}

int32_t NativeTextEdit::GetTextLength(int32_t kind) const
{
    switch (kind) {
    // Builds the whole rich-text stream just to measure it, so this kind costs as much as
    // StreamOutRtf.
    case 1: return int32_t(engine.WriteRtf().size());
    case 2: return engine.Length() * 2;
    case 3: return engine.Length();
    case 4: return std::min(engine.Length(), int32_t(32000));
    default: return 0;
    }
}

int32_t NativeTextEdit::SetFormat(const char* face, int32_t size, int32_t charset, bool selectionOnly)
{
    host::CHARFORMATW cf;
    // Each mask bit marks a field as given; attributes without one keep their present value in the
    // text.
    if (face != nullptr) {
        cf.dwMask |= host::CFM_FACE;
        const std::u16string wide = gdi::AnsiToUtf16(face, int32_t(std::strlen(face)));
        host::SetFaceName(cf, wide.c_str());
    }
    if (size >= 0) {
        cf.dwMask |= host::CFM_SIZE;
        // A size of 12 gives 240 twips. The cap gives 32760, the largest multiple of 20 within a
        // signed 16-bit number.
        cf.yHeight = std::min(size, int32_t(1638)) * 20; // 72-per-inch units, 20 twips each
    }
    if (charset >= 0) {
        cf.dwMask |= host::CFM_CHARSET;
        cf.bCharSet = uint8_t(charset);
    }
    if (cf.dwMask == 0)
        return 0;
    return int32_t(Send(host::EM_SETCHARFORMAT, selectionOnly ? host::SCF_SELECTION : host::SCF_ALL,
        reinterpret_cast<intptr_t>(&cf)));
}

intptr_t NativeTextEdit::Send(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return host_->HandleWindowMessage(message, wParam, lParam);
}
