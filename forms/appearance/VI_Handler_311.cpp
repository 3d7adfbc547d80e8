#include "forms/appearance/VI_Handler_311.h"

#include "forms/appearance/AppearanceSupport.h"
#include "host/SystemColors.h"

#include <algorithm>

namespace appearance {

namespace {

void Line(int32_t h1, int32_t v1, int32_t h2, int32_t v2)
{
    TbPenSetLocation(int16_t(h1), int16_t(v1));
    TbLineDrawToPoint(int16_t(h2), int16_t(v2));
}

struct PenAndColors {
    PenAndColors() { TbPenStateGet(&pen); }
    ~PenAndColors() { TbPenStateSet(pen); }
    TbPenState pen;
    RGBSaver colors;
};

bool HasOwnColor(const VIStruct& r)
{
    return !((r.foreColor == -1 && r.backColor == -2) || (r.foreColor == 0 && r.backColor == 0xFFFFFF));
}

constexpr RGBColor kWhite { 0xFFFF, 0xFFFF, 0xFFFF };

} // namespace

bool VI_Handler_311::GetLookColor(int32_t code, RGBColor* rgb)
{
    const SystemColors& c = TheSystemColors();
    switch (code) {
    case -1: *rgb = c.buttonText; return true;
    case -2: *rgb = kWhite; return true;
    case -3: *rgb = c.buttonShadow; return true;
    case -4:
    case -6: *rgb = c.highlightText; return true;
    case -5: *rgb = c.lightGrey; return true;
    default: return false;
    }
}

void VI_Handler_311::DrawLineGlyph(const VIStruct& rec, int16_t left, int16_t top)
{
    const TbRect box { top, left, int16_t(top + 12), int16_t(left + 12) };
    const bool radio = rec.drawingClass == kClassRadio;
    if (!radio && (rec.flags & kVIThreeState) && rec.value == 2) {
        TbRectFillPattern(box, kTbPatGray);
    } else if (rec.value != 0) {
        if (radio) {
            TbRect dot = box;
            TbRectInset(&dot, 3, 3);
            TbOvalFillPattern(dot, kTbPatBlack);
        } else {
            Line(box.left, box.top, box.right - 1, box.bottom - 1);
            Line(box.left, box.bottom - 1, box.right - 1, box.top);
        }
    }
    if (radio)
        TbOvalFrame(box);
    else
        TbRectFrame(box);
}

void VI_Handler_311::DrawEmptyArea(VIObj& o)
{
    TbPenReset();
    TbForeColorSet(kWhite);
    TbRectPaint(o.Record().rect);
    TbForeColorSet(RGBColor { 0, 0, 0 });
}

void VI_Handler_311::DrawPushButton(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    RGBColor text;
    TbForeColorGet(&text);
    TbPenReset();
    const TbRect& r = rec.rect;
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    if (rec.flags & kVIDefault) {
        TbForeColorSet(SystemColor(0));
        TbRect ring = r;
        TbRectInset(&ring, -1, -1);
        TbRoundRectFrame(ring, 4, 4);
    }
    const bool pressed = o.hilite == kHilitePressed;
    const RGBColor face = SystemColor(2);
    TbForeColorSet(face);
    TbBackColorSet(face);
    if (pressed) {
        TbRect in = r;
        TbRectInset(&in, 1, 1);
        TbRoundRectPaint(in, 4, 4);
        TbForeColorSet(SystemColor(0));
        TbRoundRectFrame(r, 4, 4);
        TbForeColorSet(SystemColor(1));
        Line(L + 2, T + 2, R - 3, T + 2);
        Line(L + 2, T + 2, L + 2, B - 3);
    } else {
        TbRoundRectPaint(r, 4, 4);
        TbForeColorSet(SystemColor(0));
        TbRoundRectFrame(r, 4, 4);
        TbForeColorSet(SystemColor(1));
        Line(L + 1, B - 2, R - 2, B - 2);
        Line(R - 2, B - 2, R - 2, T + 1);
        Line(L + 2, B - 3, R - 3, B - 3);
        Line(R - 3, B - 3, R - 3, T + 2);
        TbForeColorSet(SystemColor(3));
        Line(L + 1, T + 1, R - 3, T + 1);
        Line(L + 1, T + 1, L + 1, B - 3);
        Line(L + 2, T + 2, R - 4, T + 2);
        Line(L + 2, T + 2, L + 2, B - 4);
    }
    if (rec.flags & kVIFocused) {
        TbForeColorSet(SystemColor(0));
        TbPenSetPattern(kTbPatGray);
        TbRect f = r;
        TbRectInset(&f, 3, 3);
        TbRectFrame(f);
        TbPenSetPattern(kTbPatBlack);
    }
    if (!rec.title || rec.title[0] == 0)
        return;
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t w = TbTextMeasurePascal(rec.title);
    int32_t x = L + ((R - L) - w) / 2;
    int32_t y = T + (B - T) / 2 + (fi.ascent + fi.descent) / 3;
    if (pressed) {
        TbBackColorSet(face);
        ++x;
        ++y;
    }
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const RGBColor grey = SystemColor(5);
    const bool greyIsFace = grey.red == face.red && grey.green == face.green && grey.blue == face.blue;
    TbForeColorSet(!enabled && !greyIsFace ? grey : text);
    ClipSaver clip;
    if (w > (R - L) - 6 || fi.ascent + fi.descent > (B - T) - 6) {
        const int16_t far = int16_t(pressed ? 2 : 3);
        clip.ClipToRect(TbRect { int16_t(T + 3), int16_t(L + 3), int16_t(B - far), int16_t(R - far) });
    }
    TbTextSetMode(1);
    TbPenSetLocation(int16_t(x), int16_t(y));
    TbTextDrawPascal(rec.title);
}

void VI_Handler_311::DrawRadioOrCheck(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const TbRect& b = rec.rect;
    TbPenReset();
    TbRectErase(b);
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t w = rec.title ? TbTextMeasurePascal(rec.title) : int16_t(0);
    const int32_t h = b.bottom - b.top;
    const int32_t lineHeight = fi.ascent + fi.descent + fi.leading;
    const int32_t f = (h - lineHeight) / 2;
    const bool rtl = TextDirection() < 0;
    const int32_t x = rtl ? b.right - w - 20 : b.left + 20;
    TbTextSetMode(1);
    if (rec.title && rec.title[0]) {
        TbPenSetLocation(int16_t(x), int16_t(b.top + f + fi.ascent + fi.leading));
        TbTextDrawPascal(rec.title);
    }
    if (!(rec.flags & kVIEnabled)) {
        TbPenSetMode(kTbPatBic);
        TbPenSetPattern(kTbPatGray);
        TbRectPaint(b);
        TbPenSetMode(kTbPatCopy);
        TbPenSetPattern(kTbPatBlack);
    }
    DrawLineGlyph(rec, int16_t(rtl ? b.right - 16 : b.left + 4), int16_t(b.top + h / 2 - 6));
    if (rec.flags & kVIFocused) {
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(TbRect { int16_t(b.top + f - 1), int16_t(x - 1), int16_t(b.top + f + lineHeight + 1),
            int16_t(x + w + 1) });
        TbPenSetPattern(kTbPatBlack);
    }
}

void VI_Handler_311::DrawThermometer(VIObj& o)
{
    PenAndColors keep;
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    const VIStruct& rec = o.Record();
    const TbRect bar = rec.rect;
    TbPenReset();
    TbRectErase(bar);
    TbRectFrame(bar);
    if (!HasOwnColor(rec))
        TbForeColorSet(ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)));
    const bool vertical = info.vertical;
    const int32_t length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    const int32_t n = ThermometerBlocks(info.value, info.minimum, info.maximum, length);
    for (int32_t i = 0; i < n; ++i) {
        if (vertical) {
            const int32_t bottom = bar.bottom - 3 - i * 9;
            const int32_t top = std::max<int32_t>(bottom - 6, bar.top + 2);
            if (bottom <= top)
                break;
            TbRectPaint(TbRect { int16_t(top), int16_t(bar.left + 2), int16_t(bottom), int16_t(bar.right - 2) });
        } else {
            const int32_t left = bar.left + 3 + i * 9;
            const int32_t right = std::min<int32_t>(left + 6, bar.right - 2);
            if (right <= left)
                break;
            TbRectPaint(TbRect { int16_t(bar.top + 2), int16_t(left), int16_t(bar.bottom - 2), int16_t(right) });
        }
    }
}

} // namespace appearance
