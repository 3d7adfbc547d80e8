// The text side of VPainter: font state, the font buffer, the text position with its
// sub-pixel carry, runs, boxes and measuring. Everything is laid out in UTF-16.
#include "framework/core/VString.h"
#include "framework/graphics/VFontBuffer.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "toolbox/Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Cuts toward zero, so -3.7 gives -3; callers that want the nearest whole number add 0.5 first,
// which rounds correctly for values that are not negative.
int32_t Trunc(double v) { return int32_t(std::trunc(v)); }

// The lead byte gives the length of each sequence, and the bytes after it add six bits apiece: C3
// A9 becomes 3 << 6 | 0x29, which is 0xE9.
std::u16string FromUtf8(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        // A sequence cut off by the end of the string is dropped, which keeps the loop below from
        // reading past the last byte.
        if (i + n > s.size())
            break;
        for (size_t k = 1; k < n; ++k)
            cp = cp << 6 | (uint8_t(s[i + k]) & 0x3F);
        i += n;
        // Code points above the 16-bit range become a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600; its upper ten bits give D83D and its lower ten DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

// Brings all character sets to UTF-16 before anything is measured or drawn. The count is in 16-bit
// units for kCharSetUni and in bytes otherwise, and the result may differ from it in length, so
// callers go on with the size of the returned string.
std::u16string Units(const void* chars, int32_t count, int32_t charSet)
{
    if (!chars || count < 1)
        return {};
    if (charSet == kCharSetUni)
        return std::u16string(static_cast<const char16_t*>(chars), size_t(count));
    if (charSet == kCharSetAnsi)
        return gdi::AnsiToUtf16(static_cast<const char*>(chars), count);
    return FromUtf8(TbMacRomanToUtf8(chars, size_t(count)));
}

std::u16string StringUnits(const VString& text)
{
    std::u16string out;
    int32_t n = text.GetLength();
    out.reserve(size_t(std::max(n, 0)));
    // Characters of a VString are numbered from 1, so the loop includes n.
    for (int32_t i = 1; i <= n; ++i)
        out += text.GetUniCharAt(i);
    return out;
}

} // namespace

// ---- Font state

void VPainter::SetFontNameAnsi(const char* name)
{
    // Names that agree in their first 31 characters count as the same font, which matches the
    // length of a GDI face name without its terminator. A null name leaves the font as it is.
    if (!name || std::strncmp(name, fFontName, 31) == 0)
        return;
    std::snprintf(fFontName, sizeof fFontName, "%s", name);
    fFontDirty = kFontDirtyAll;
}

void VPainter::SetFontName(const VString& name)
{
    std::string ansi = gdi::Utf16ToAnsi(StringUnits(name).c_str(), name.GetLength());
    SetFontNameAnsi(ansi.c_str());
}

void VPainter::SetFontSize(double size, bool inPixels)
{
    // Setting the size already in force leaves the dirty bits alone, so the device font is not
    // built again for nothing.
    if (size == fFontSize && inPixels == fSizeInPixels)
        return;
    fFontSize = size;
    fSizeInPixels = inPixels;
    fFontDirty = kFontDirtyAll;
}

// Bit numbers count from 0: setting bit 1 on style 1 gives 3, bold and italic as PrepareFont reads
// them. The style in force afterwards is returned, changed or not.
uint8_t VPainter::SetStyleBit(int bit, bool on)
{
    uint8_t style = on ? uint8_t(fStyle | 1 << bit) : uint8_t(fStyle & ~(1 << bit));
    if (style != fStyle) {
        fStyle = style;
        fFontDirty = kFontDirtyAll;
    }
    return fStyle;
}

void VPainter::SetStyle(uint8_t style)
{
    if (style != fStyle) {
        fStyle = style;
        fFontDirty = kFontDirtyAll;
    }
}

void VPainter::ClearStyle() { SetStyle(0); }

void VPainter::SetTextAngle(float degrees)
{
    fTextAngle = degrees;
    fFontDirty = kFontDirtyAll;
}

void VPainter::UseSystemFont(int16_t number)
{
    VString* name = nullptr;
    VStr<31> face;
    int16_t size = 8;
    bool bold = false, italic = false;
    // The look handler's face is used only when its call succeeds. The fallback sets size, bold
    // and italic again, so values written by a failed call do not get through.
    if (fLookHandler && fLookHandler->GetFont(fDC, number, &face, &size, &bold, &italic))
        name = &face;
    if (name)
        SetFontName(*name);
    else {
        SetFontNameAnsi("MS Sans Serif");
        size = 8;
        bold = italic = false;
    }
    SetFontSize(size, false);
    // The old style goes first, so an underline or other bit set earlier does not survive into the
    // system font.
    ClearStyle();
    SetBold(bold);
    SetItalic(italic);
}

// Rebuilds just the parts of the font named in what that are also dirty. Parts not asked for keep
// their dirty bit until someone needs them, so looking up a cached width makes no device font.
void VPainter::PrepareFont(uint8_t what, double scale)
{
    if (!fDC)
        return;
    // A negative size means that no font has been chosen yet. UseSystemFont sets one and marks
    // everything dirty, so this has to come before the dirty bits are tested.
    if (fFontSize < 0)
        UseSystemFont(5);
    // Metrics need the device font and the device font goes with a buffer, so each request pulls
    // in the one below it. The order of the two tests matters: metrics first sets the handle bit,
    // which then sets the buffer bit.
    if (what & kFontDirtyMetrics)
        what |= kFontDirtyHandle;
    if (what & kFontDirtyHandle)
        what |= kFontDirtyBuffer;
    if (!(fFontDirty & what)) {
        if (fFontBuffer)
            fFontBuffer->Touch();
        return;
    }
    int32_t dpi = gdi::GetDeviceCaps(fDC, gdi::LOGPIXELSY);
    // A zoomed printer painter's zoom is already the printer's dots per screen pixel:
    // point sizes are taken at the frame's resolution and then zoomed like the rest.
    if (IsPrinter() && fZoomed && fZy > 0)
        dpi = Trunc(dpi / fZy + 0.5);
    // Points are 1/72 inch, rounded to whole pixels: 10 points at 96 dpi with scale 1 is 13.33,
    // plus 0.5 and cut gives 13. Sizes already in pixels are only scaled and cut.
    int32_t pixels = fSizeInPixels ? Trunc(fFontSize * scale) : Trunc(dpi * fFontSize / 72.0 * scale + 0.5);
    if ((fFontDirty & kFontDirtyBuffer) && (what & kFontDirtyBuffer)) {
        delete fFontBuffer;
        fFontBuffer = new VFontBuffer(fSerial, fFontName, int16_t(pixels), fStyle);
        fFontDirty &= uint8_t(~kFontDirtyBuffer);
    }
    if ((fFontDirty & kFontDirtyHandle) && (what & kFontDirtyHandle)) {
        gdi::LOGFONT lf;
        // Zoomed or scaled, the device font has the size the frame's text takes on
        // the device; metrics and widths are brought back to frame units.
        double k = fZoomed || fScaled ? fZy * fSy : 1.0;
        // Worked out again from the unrounded size, not from pixels, so the rounding error is not
        // zoomed too. 10 points at 96 dpi and zoom 2 gives 27, where doubling the rounded 13 would
        // give 26.
        int32_t devicePixels = k == 1.0 ? pixels
            : fSizeInPixels              ? Trunc(fFontSize * scale * k)
                                         : Trunc(dpi * fFontSize / 72.0 * scale * k + 0.5);
        // A negative height asks GDI for the height of the characters themselves; a positive one
        // would include the internal leading and give smaller text.
        lf.lfHeight = -devicePixels;
        lf.lfWeight = (fStyle & 1) ? 700 : 400;
        lf.lfItalic = (fStyle & 2) ? 1 : 0;
        lf.lfUnderline = (fStyle & 4) ? 1 : 0;
        // A turned run is drawn by the device font turned by the angle.
        lf.lfEscapement = lf.lfOrientation = int32_t(std::lround(fTextAngle * 10));
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", fFontName);
        gdi::HFONT made = gdi::CreateFontIndirect(lf);
        // The new font is selected before the old one is deleted, because a font must not be
        // deleted while it is selected into a device context.
        gdi::SelectObject(fDC, made);
        if (fFont)
            gdi::DeleteObject(fFont);
        fFont = made;
        fFontDirty &= uint8_t(~kFontDirtyHandle);
    }
    if ((fFontDirty & kFontDirtyMetrics) && (what & kFontDirtyMetrics)) {
        // An ascent below 1 marks a buffer whose metrics have not been filled in yet. The device
        // is asked once, and later calls read the values from the buffer.
        if (fFontBuffer && fFontBuffer->ascent < 1) {
            gdi::TEXTMETRIC tm;
            gdi::GetTextMetrics(fDC, &tm);
            double a = tm.tmAscent + tm.tmExternalLeading, d = tm.tmDescent,
                   l = tm.tmHeight - tm.tmAscent - tm.tmDescent - tm.tmExternalLeading;
            // The device font was made at zoomed size, so its metrics are divided back to frame
            // units here; DrawTextInBox multiplies them up again.
            if (fZoomed || fScaled) {
                a = Trunc(a / (fZy * fSy));
                d = Trunc(d / (fZy * fSy));
                l = Trunc(l / (fZy * fSy));
            }
            fFontBuffer->ascent = int16_t(a / scale);
            fFontBuffer->descent = int16_t(d / scale);
            fFontBuffer->leading = int16_t(l / scale);
            fTrueType = tm.tmPitchAndFamily & gdi::TMPF_TRUETYPE;
        }
        fFontDirty &= uint8_t(~kFontDirtyMetrics);
    }
}

// ---- Metrics

int32_t VPainter::GetFontAscent()
{
    PrepareFont(kFontDirtyAll);
    return fFontBuffer ? fFontBuffer->ascent : 0;
}

int32_t VPainter::GetFontDescent()
{
    PrepareFont(kFontDirtyAll);
    return fFontBuffer ? fFontBuffer->descent : 0;
}

int32_t VPainter::GetFontLeading()
{
    PrepareFont(kFontDirtyAll);
    return fFontBuffer ? fFontBuffer->leading : 0;
}

// Only the buffer is prepared at first. A negative entry means the character has not been
// measured, and only then is the device font needed; the measured width is stored for the next
// call.
double VPainter::GetCachedCharWidth(uint16_t code, double scale)
{
    PrepareFont(kFontDirtyBuffer);
    if (!fFontBuffer)
        return 0;
    int16_t w = fFontBuffer->GetWidth(code);
    if (w < 0) {
        PrepareFont(kFontDirtyHandle);
        gdi::SIZE size;
        char16_t c = char16_t(code);
        gdi::GetTextExtentPoint32W(fDC, &c, 1, &size);
        w = int16_t(size.cx);
        fFontBuffer->SetWidth(code, w);
    }
    // The buffer holds the width as the device measured it, so scale and zoom are applied on the
    // way out and not stored.
    double width = w * scale;
    if (fZoomed)
        width /= fZx;
    return width;
}

double VPainter::GetCharWidth(uint16_t character, int32_t charSet)
{
    if (charSet == kCharSetUni)
        return GetCachedCharWidth(character);
    // Outside kCharSetUni only the low byte counts as the character, and the width is that of the
    // first UTF-16 unit it converts to.
    uint8_t byte = uint8_t(character);
    std::u16string u = Units(&byte, 1, charSet);
    return u.empty() ? 0 : GetCachedCharWidth(u[0]);
}

double VPainter::GetCharsWidth(const void* chars, int32_t count, int32_t charSet, double scale)
{
    if (count < 1 || !fDC)
        return 0;
    PrepareFont(kFontDirtyHandle);
    std::u16string u = Units(chars, count, charSet);
    gdi::SIZE size;
    gdi::GetTextExtentPoint32W(fDC, u.data(), int32_t(u.size()), &size);
    double width = size.cx;
    if (fZoomed)
        width /= fZx;
    // The scale applies to a reference device's layout only, and there is none.
    (void)scale;
    return width;
}

double VPainter::GetTextWidth(const VString& text)
{
    std::u16string u = StringUnits(text);
    return GetCharsWidth(u.data(), int32_t(u.size()), kCharSetUni);
}

// ---- Position

void VPainter::SetTextPosition(double x, double y, bool resetCarry)
{
    // fTextX and fTextY are kept in device units without the origin. GetTextPosition divides by
    // the same factors, so callers see frame units on both sides.
    if (fZoomed || fScaled) {
        fTextX = x * fZx * fSx;
        fTextY = y * fZy * fSy;
    } else {
        fTextX = x;
        fTextY = y;
    }
    if (resetCarry)
        fTextAdvanceCarry = 0;
}

void VPainter::GetTextPosition(double* x, double* y) const
{
    if (fZoomed || fScaled) {
        *x = fTextX / (fZx * fSx);
        *y = fTextY / (fZy * fSy);
    } else {
        *x = fTextX;
        *y = fTextY;
    }
}

void VPainter::MoveTextBy(float dx)
{
    if (fZoomed || fScaled) {
        fTextX += Trunc(fZx * fSx * dx);
        return;
    }
    // The position stays on whole pixels and the rest is carried to the next move. From 10, two
    // moves of 3.4 give 13 with carry 0.4, then 16.8, which becomes 17 with carry -0.2; without
    // the carry it would end at 16.
    double a = fTextX + dx + fTextAdvanceCarry;
    fTextX = Trunc(a + 0.5);
    fTextAdvanceCarry = float(a - fTextX);
}

// Unlike MoveTextBy, this leaves the carry alone, and without zoom or scale it keeps fractions in
// the position.
void VPainter::MoveTextByXY(double dx, double dy)
{
    if (fZoomed || fScaled) {
        fTextX += Trunc(dx * fZx * fSx);
        fTextY += Trunc(dy * fZy * fSy);
    } else {
        fTextX += dx;
        fTextY += dy;
    }
}

// Each push puts three values on the stack, and PopTextPosition takes them off in the opposite
// order. Change the two together, or the coordinates and the carry trade places.
void VPainter::PushTextPosition()
{
    fTextPositionStack.Push(fTextAdvanceCarry);
    fTextPositionStack.Push(fTextX);
    fTextPositionStack.Push(fTextY);
}

void VPainter::PopTextPosition()
{
    if (fTextPositionStack.IsEmpty())
        return;
    fTextY = fTextPositionStack.Pop();
    fTextX = fTextPositionStack.Pop();
    fTextAdvanceCarry = float(fTextPositionStack.Pop());
}

// ---- Drawing

void VPainter::DrawChars(const void* chars, int32_t count, int32_t charSet, double)
{
    if (!fDC || count < 1)
        return;
    // The metrics, and with them the device font, must be ready before the run is drawn, since
    // TextOutW uses whatever font is selected in the device context.
    PrepareFont(kFontDirtyAll);
    ApplyMode(kModeText);
    std::u16string u = Units(chars, count, charSet);
    // The device aligns on the baseline and advances the current position.
    uint32_t align = gdi::SetTextAlign(fDC, gdi::TA_BASELINE | gdi::TA_UPDATECP);
    // The position is already in device units, so only the origin is added. With TA_UPDATECP the
    // run starts at the current position and the 0, 0 passed to TextOutW is ignored.
    gdi::MoveToEx(fDC, fOx + Trunc(fTextX), fOy + Trunc(fTextY), nullptr);
    gdi::TextOutW(fDC, 0, 0, u.data(), int32_t(u.size()));
    gdi::POINT at;
    gdi::GetCurrentPositionEx(fDC, &at);
    // The device has moved its position to the end of the run. Taking the origin off again makes
    // the next DrawChars continue where this one stopped.
    fTextX = at.x - fOx;
    fTextY = at.y - fOy;
    gdi::SetTextAlign(fDC, align);
}

void VPainter::DrawText(const VString& text)
{
    std::u16string u = StringUnits(text);
    DrawChars(u.data(), int32_t(u.size()), kCharSetUni);
}

// Draws in one of two ways: with ellipsis, one line shortened to fit; without it, lines wrapped at
// spaces and clipped to the box. For h and v, 0 is left or top, 2 is right or bottom, and 1 is the
// middle.
void VPainter::DrawTextInBox(const VString& text, int16_t h, int16_t v, int32_t x, int32_t y, int32_t w, int32_t bh,
    bool ellipsis)
{
    if (!fDC || w < 1 || bh < 1 || text.GetLength() == 0)
        return;
    PrepareFont(kFontDirtyAll);
    ApplyMode(kModeText);
    std::u16string u = StringUnits(text);
    int32_t ascent = fFontBuffer ? fFontBuffer->ascent : 0;
    int32_t lineHeight = ascent + (fFontBuffer ? fFontBuffer->descent + fFontBuffer->leading : 0);
    gdi::SIZE size;
    gdi::GetTextExtentPoint32W(fDC, u.data(), int32_t(u.size()), &size);
    int32_t width = size.cx;
    // The measured text width is in device units already. Font metrics and the box are in frame
    // units, so these alone are zoomed.
    if (fZoomed) {
        double kx = fZx * fSx, ky = fZy * fSy;
        lineHeight = Trunc(lineHeight * ky);
        ascent = Trunc(ascent * ky);
        w = Trunc(w * kx);
        x = Trunc(x * kx);
        y = Trunc(y * ky);
        bh = Trunc(bh * ky);
    }
    uint32_t align = gdi::GetTextAlign(fDC);
    if (ellipsis) {
        std::u16string run = u;
        if (width >= w) {
            std::u16string dots(1, u'\u2026');
            gdi::GetTextExtentPoint32W(fDC, dots.data(), 1, &size);
            // A single ellipsis character no wider than 4 pixels gives way to three full stops,
            // and the room they take is measured afresh.
            if (size.cx <= 4) {
                dots = u"...";
                gdi::GetTextExtentPoint32W(fDC, dots.data(), 3, &size);
            }
            int32_t fit = 0;
            // Counts the characters that fit in what the dots leave free. The shortened run is
            // then treated as filling the box, so right and centre alignment both start it at the
            // left edge.
            gdi::GetTextExtentExPointW(fDC, u.data(), int32_t(u.size()), w - size.cx, &fit, nullptr, nullptr);
            run = u.substr(0, size_t(fit)) + dots;
            width = w;
        }
        int32_t sx = h == 0 ? x + fOx + 1 : h == 2 ? x + fOx + w - width : x + fOx + (w - width) / 2;
        int32_t top = v == 0 ? y + fOy : v == 2 ? y + fOy + bh - lineHeight : y + fOy + (bh - lineHeight) / 2 + 1;
        gdi::SetTextAlign(fDC, gdi::TA_BASELINE);
        gdi::TextOutW(fDC, sx, top + ascent, run.data(), int32_t(run.size()));
        gdi::SetTextAlign(fDC, align);
        return;
    }
    // Wrapping: lines cut after the last space that still fits.
    uint32_t hAlign = h == 0 ? gdi::TA_LEFT : h == 2 ? gdi::TA_RIGHT : h <= 3 ? gdi::TA_CENTER : (align & gdi::TA_CENTER);
    int32_t ax = h == 0 ? x + fOx : h == 2 ? x + fOx + w : x + fOx + w / 2;
    int32_t block = lineHeight;
    // An estimate of the wrapped height, used only to place the block: a width of 250 in a box of
    // 100 counts as 3 lines. Breaking at spaces can take more lines, and those run on down to the
    // clip edge.
    if (2 * lineHeight < bh && width > w)
        block = lineHeight * (width / w + 1);
    block = std::min(block, bh);
    int32_t top = y + fOy;
    if (v == 2)
        top = y + fOy + bh - block;
    else if ((v == 1 || v == 3) && block < bh)
        top = y + fOy + (bh - block) / 2;
    int32_t mode = gdi::SetBkMode(fDC, gdi::TRANSPARENT);
    gdi::SetTextAlign(fDC, gdi::TA_BASELINE | hAlign);
    gdi::RECT clip { x + fOx, top, x + fOx + w, y + fOy + bh };
    size_t start = 0;
    int32_t baseline = top + ascent;
    // Each pass draws one line and moves start past it. Lines stop once the next one would begin
    // at or below the bottom of the box.
    while (start < u.size() && baseline - ascent < clip.bottom) {
        size_t end = u.size();
        gdi::GetTextExtentPoint32W(fDC, u.data() + start, int32_t(end - start), &size);
        if (size.cx > w) {
            size_t cut = 0;
            // Looks for the last space whose preceding text still fits and cuts behind it, so the
            // space stays on the upper line: "one two three" cut at the second space gives "one
            // two " and "three". If no space fits, the whole rest is drawn at once and clipped.
            for (size_t k = start; k < u.size(); ++k)
                if (u[k] == u' ') {
                    gdi::GetTextExtentPoint32W(fDC, u.data() + start, int32_t(k - start), &size);
                    if (size.cx <= w)
                        cut = k + 1;
                    else
                        break;
                }
            if (cut > start)
                end = cut;
        }
        gdi::ExtTextOutW(fDC, ax, baseline, gdi::ETO_CLIPPED, &clip, u.data() + start, int32_t(end - start), nullptr);
        baseline += lineHeight;
        start = end;
    }
    gdi::SetTextAlign(fDC, align);
    gdi::SetBkMode(fDC, mode);
}

void VPainter::DrawTextRect(const VUniString& text, int16_t h, int16_t v, const VRect& rect, bool wrap)
{
    if (!fDC)
        return;
    PrepareFont(kFontDirtyAll);
    ApplyMode(kModeText);
    std::u16string u = StringUnits(text);
    gdi::RECT r;
    DeviceRect(rect.x, rect.y, rect.width, rect.height, false, &r);
    // The inset is one frame pixel, so it grows with the zoom; the top edge is not moved.
    int32_t ix = fZoomed ? Trunc(fZx) : 1, iy = fZoomed ? Trunc(fZy) : 1;
    r.left += ix;
    r.right -= ix;
    r.bottom -= iy;
    uint32_t format = gdi::DT_EDITCONTROL | (h == 1 ? gdi::DT_CENTER : h == 2 ? gdi::DT_RIGHT : gdi::DT_LEFT)
        | (wrap ? uint32_t(gdi::DT_WORDBREAK) : 0u);
    if (v == 1 || v == 2) {
        // DrawText aligns vertically for single lines only, so the height is measured first and
        // the top moved. DT_CALCRECT changes the rectangle it is given, hence the copy. With top
        // 10, bottom 50 and height 20, the middle case starts at 20.
        gdi::RECT m = r;
        int32_t height = gdi::DrawTextExW(fDC, u.data(), int32_t(u.size()), &m, format | gdi::DT_CALCRECT);
        r.top = v == 1 ? r.top + (r.bottom - height - r.top) / 2 : r.bottom - height;
    }
    // TA_LEFT is zero, so this also switches off baseline alignment and position updating, which
    // DrawText does not expect.
    uint32_t align = gdi::SetTextAlign(fDC, gdi::TA_LEFT);
    gdi::DrawTextExW(fDC, u.data(), int32_t(u.size()), &r, format);
    gdi::SetTextAlign(fDC, align);
}

void VPainter::MeasureTextBox(const VUniString& text, int32_t* width, int32_t* height, bool wrap)
{
    if (text.GetLength() == 0 || !fDC) {
        *width = *height = 0;
        return;
    }
    PrepareFont(kFontDirtyHandle);
    std::u16string u = StringUnits(text);
    // With wrap, the width passed in is the line width to break at and is left unchanged; without
    // it, the width is purely a result. 10000 stands in for no limit.
    gdi::RECT r { 0, 0, wrap ? *width : 10000, 10000 };
    gdi::DrawTextExW(fDC, u.data(), int32_t(u.size()), &r,
        gdi::DT_EDITCONTROL | gdi::DT_NOPREFIX | gdi::DT_CALCRECT | (wrap ? uint32_t(gdi::DT_WORDBREAK) : 0u));
    *height = r.bottom - r.top;
    if (!wrap)
        *width = r.right - r.left;
    if (fZoomed) {
        *height = Trunc(*height / fZy);
        if (!wrap)
            *width = Trunc(*width / fZx);
    }
}
