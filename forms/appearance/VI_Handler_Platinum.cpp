/*
 * Draws this look's push buttons, thermometers, radio buttons and check boxes, and derives the
 * greys, lavender accents and tints they are built from. The draw methods read the object's record
 * and hilite state and then lay short lines over a filled face, so later lines cover earlier ones
 * and their order matters. The bar split, the glyph choice and the colour levels come from static
 * helpers that draw nothing and work from numbers alone. The larger draw methods open with a scope
 * guard for the pen and colours.
 */
#include "forms/appearance/VI_Handler_Platinum.h"

#include "forms/appearance/AIcon.h"
#include "forms/appearance/AppearanceSupport.h"

#include <algorithm>

namespace appearance {

namespace {

RGBColor Grey(uint16_t v) { return RGBColor { v, v, v }; }

void Fore(uint16_t grey) { TbForeColorSet(Grey(grey)); }

// The toolbox pen paints its end point too, so a line along a rectangle's last column runs at
// right - 1, and Dot can draw a single pixel as a line from a point to itself.
void Line(int32_t h1, int32_t v1, int32_t h2, int32_t v2)
{
    TbPenSetLocation(int16_t(h1), int16_t(v1));
    TbLineDrawToPoint(int16_t(h2), int16_t(v2));
}

void Dot(int32_t h, int32_t v) { Line(h, v, h, v); }

// Scope guard for the early returns below: the pen state is read on construction and set again on
// destruction, and the RGBSaver member lives for the same scope. Declare it before the first pen
// or colour change.
struct PenAndColors {
    PenAndColors() { TbPenStateGet(&pen); }
    ~PenAndColors() { TbPenStateSet(pen); }
    TbPenState pen;
    RGBSaver colors;
};

// Seven steps from light to dark, which GetAccentColor spreads over levels 2 to 12. The fourth
// entry also supplies the hue and saturation of the darker levels 13 to 15.
constexpr RGBColor kAccents[7] = { { 0xEFEF, 0xEFEF, 0xEFEF }, { 0xCECE, 0xCECE, 0xFFFF }, { 0x9C9C, 0x9C9C, 0xFFFF },
    { 0x6363, 0x6363, 0xCECE }, { 0x3131, 0x3131, 0x9C9C }, { 0x0000, 0x0000, 0x8C8C }, { 0x0000, 0x0000, 0x5252 } };

} // namespace

void VI_Handler_Platinum::GetGreyColor(int32_t index, RGBColor* out)
{
    // Entries 0 and 1 stand outside the ramp's order: from 2 to 15 it falls from 0xEEEE to 0x1111.
    // An index outside 0 to 15 takes the nearest end, so 20 gives 0x1111.
    const int32_t n = std::clamp<int32_t>(index, 0, 15);
    *out = n == 0 ? Grey(0) : n == 1 ? Grey(0xFFFF) : Grey(uint16_t(0x1111 * (16 - n)));
}

void VI_Handler_Platinum::GetAccentColor(int32_t level, RGBColor* out)
{
    const int32_t n = std::clamp<int32_t>(level, 0, 15);
    switch (n) {
    case 0:
    case 1: GetGreyColor(n, out); return;
    case 2: *out = kAccents[0]; return;
    case 3:
    case 4: *out = kAccents[1]; return;
    case 5:
    case 6:
    case 7: *out = kAccents[2]; return;
    case 8:
    case 9: *out = kAccents[3]; return;
    case 10:
    case 11: *out = kAccents[4]; return;
    case 12: *out = kAccents[5]; return;
    // Levels 13 to 15 keep the hue and saturation of the 0x6363, 0x6363, 0xCECE entry and take
    // their lightness from the grey ramp. Level 13 reads grey 0x3333; one component is enough
    // because the three are equal.
    default: {
        HSLColor hsl;
        RGBToHSL(kAccents[3], &hsl);
        RGBColor grey;
        GetGreyColor(n, &grey);
        hsl.lightness = grey.red;
        HSLToRGB(hsl, out);
        return;
    }
    }
}

void VI_Handler_Platinum::RGBToHSL(const RGBColor& c, HSLColor* out)
{
    const double r = c.red / 65535.0, g = c.green / 65535.0, b = c.blue / 65535.0;
    const double mx = std::max({ r, g, b }), mn = std::min({ r, g, b });
    const double l = (mx + mn) / 2;
    double h = 0, s = 0;
    // Equal components mean a grey: hue and saturation stay 0, and the divisions by d are not
    // reached.
    if (mx != mn) {
        const double d = mx - mn;
        s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        // rr, gg and bb measure how far each component lies below the largest, from 0 to 1. The
        // largest picks the sector: 0x6363, 0x6363, 0xCECE has blue on top and gg equal to rr, so
        // h is 4 and the hue 240 degrees.
        const double rr = (mx - r) / d, gg = (mx - g) / d, bb = (mx - b) / d;
        if (b == mx)
            h = 4 + gg - rr;
        else if (g == mx)
            h = 2 + rr - bb;
        else
            h = bb - gg;
        h *= 60;
        // Red on top with more blue than green gives a negative angle; -30 becomes 330.
        if (h < 0)
            h += 360;
    }
    out->hue = uint16_t(h / 360 * 65535);
    out->saturation = uint16_t(s * 65535);
    out->lightness = uint16_t(l * 65535);
}

void VI_Handler_Platinum::HSLToRGB(const HSLColor& c, RGBColor* out)
{
    const double h = c.hue / 65535.0, s = c.saturation / 65535.0, l = c.lightness / 65535.0;
    if (c.saturation == 0) {
        *out = Grey(c.lightness);
        return;
    }
    // q is the largest and p the smallest component to come out. With lightness 0.5 and full
    // saturation q is 1 and p is 0. The three components read the same curve a third of a turn
    // apart, so their positions can leave the range 0 to 1 and are wrapped in part.
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    auto part = [&](double t) {
        while (t < 0)
            t += 1;
        while (t >= 1)
            t -= 1;
        double v;
        if (t < 1.0 / 6)
            v = p + (q - p) * 6 * t;
        else if (t < 0.5)
            v = q;
        else if (t < 2.0 / 3)
            v = p + (q - p) * (2.0 / 3 - t) * 6;
        else
            v = p;
        return uint16_t(std::clamp(v, 0.0, 1.0) * 65535);
    };
    *out = RGBColor { part(h + 1.0 / 3), part(h), part(h - 1.0 / 3) };
}

void VI_Handler_Platinum::FrameOctagon(const TbRect& rect, int16_t code)
{
    // The pen hangs right and below its point, so stopping at right - 1 and bottom - 1 keeps a
    // one-pixel outline inside. For code 8 on a rectangle 60 wide and 20 high the cut is 2: the
    // top runs from 2 to 57, and the right side, at 59, from 2 to 17.
    const int32_t r = rect.right - (code == 4 ? 2 : 1), b = rect.bottom - (code == 4 ? 2 : 1);
    const int32_t c = code == 4 || code == 5 ? 1 : code == 8 ? 2 : code == 11 ? 3 : code;
    const int32_t l = rect.left, t = rect.top;
    TbPenSetLocation(int16_t(l + c), int16_t(t));
    TbLineDrawToPoint(int16_t(r - c), int16_t(t));
    TbLineDrawToPoint(int16_t(r), int16_t(t + c));
    TbLineDrawToPoint(int16_t(r), int16_t(b - c));
    TbLineDrawToPoint(int16_t(r - c), int16_t(b));
    TbLineDrawToPoint(int16_t(l + c), int16_t(b));
    TbLineDrawToPoint(int16_t(l), int16_t(b - c));
    TbLineDrawToPoint(int16_t(l), int16_t(t + c));
    TbLineDrawToPoint(int16_t(l + c), int16_t(t));
}

bool VI_Handler_Platinum::GetLookColor(int32_t code, RGBColor* rgb)
{
    switch (code) {
    case -6: *rgb = Grey(0xEEEE); return true;
    case -5:
    case -2: *rgb = Grey(0xDDDD); return true;
    case -4: *rgb = Grey(0xFFFF); return true;
    case -3: *rgb = Grey(0x8888); return true;
    case -1: *rgb = Grey(0); return true;
    default: return false;
    }
}

int16_t VI_Handler_Platinum::GetBorderStyle(VIObj& o)
{
    const int16_t style = o.Record().borderStyle;
    // Style 6 is resolved by the object's kind: sunken (4) for the listed kinds and -1 for the
    // rest, a value for which DrawBorderedArea draws no frame.
    if (style != 6)
        return style;
    switch (o.Record().kind) {
    case 0: case 1: case 6: case 18: case 22: case 23: case kKindNone:
        return 4;
    default:
        return -1;
    }
}

void VI_Handler_Platinum::DrawEmptyArea(VIObj& o)
{
    TbBackColorSet(Grey(0xDDDD));
    TbRectErase(o.Record().rect);
}

void VI_Handler_Platinum::DrawPushButton(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const int32_t state = o.hilite;
    TbPenReset();
    TbRect r = rec.rect;
    if (rec.flags & kVIDefault) {
        // The default ring lies in the three pixels outside the button, so the rectangle grows by
        // 3 here and shrinks back by 3 before the button itself is drawn.
        TbRectInset(&r, -3, -3);
        const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
        if (enabled) {
            Fore(0);
            FrameOctagon(r, 11);
            Fore(0xDDDD);
            Line(L + 1, B - 5, L + 1, T + 3);
            Line(L + 1, T + 3, L + 3, T + 1);
            Line(L + 2, T + 3, L + 4, T + 1);
            Line(L + 4, T + 1, R - 5, T + 1);
            Fore(0xAAAA);
            Line(L + 2, B - 4, L + 2, T + 4);
            Line(L + 2, T + 4, L + 4, T + 2);
            Line(L + 4, T + 2, R - 4, T + 2);
            Line(R - 4, T + 2, R - 4, T + 3);
            Line(R - 3, T + 3, R - 3, B - 5);
            Line(R - 3, B - 5, R - 5, B - 3);
            Line(R - 5, B - 3, L + 3, B - 3);
            Dot(L + 3, B - 4);
            Fore(0x7777);
            Line(L + 3, T + 4, L + 4, T + 3);
            Line(R - 5, T + 3, R - 4, T + 4);
            Line(R - 4, B - 5, R - 5, B - 4);
            Line(L + 3, B - 5, L + 4, B - 4);
            Line(L + 4, B - 2, R - 4, B - 2);
            Line(R - 4, B - 2, R - 3, B - 3);
            Line(R - 2, B - 4, R - 2, T + 4);
            Fore(0x9999);
            Dot(L + 3, B - 2);
            Line(R - 4, B - 3, R - 3, B - 4);
            Dot(R - 2, T + 3);
        } else {
            Fore(0xBBBB);
            TbPenSetSize(4, 4);
            FrameOctagon(r, 11);
            TbPenSetSize(1, 1);
            Fore(0x8888);
            FrameOctagon(r, 11);
        }
        TbRectInset(&r, 3, 3);
    }
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    Fore(enabled ? 0 : 0x8888);
    FrameOctagon(r, 8);
    // An activated button sets no face colour, so the erase and the lines below use the background
    // that was current and the outline's foreground.
    if (state != kHiliteActivated) {
        const uint16_t face = state == kHilitePressed ? 0x6666 : 0xDDDD;
        Fore(face);
        TbBackColorSet(Grey(face));
    }
    TbRect inner = r;
    TbRectInset(&inner, 2, 2);
    TbRectErase(inner);
    Line(L + 1, B - 3, L + 1, T + 2);
    Line(L + 2, T + 1, R - 3, T + 1);
    Line(R - 2, T + 2, R - 2, B - 3);
    Line(L + 2, B - 3, R - 3, B - 3);
    // Called after the face is painted, because its colours are for the title: for an enabled
    // button that is not pressed, the foreground it leaves stays in use.
    ApplyColors(o);
    if (rec.title && rec.title[0]) {
        TbFontInfo fi;
        TbFontGetMetrics(&fi);
        const int16_t w = TbTextMeasurePascal(rec.title);
        const int32_t width = R - L, height = B - T;
        if (state == kHilitePressed) {
            TbForeColorSet(Grey(0xFFFF));
            TbBackColorSet(Grey(0x6666));
        } else if (state != kHiliteActivated) {
            if (!enabled)
                Fore(0x9999);
            TbBackColorSet(Grey(0xDDDD));
        }
        ClipSaver clip;
        // A title too wide or too tall for the button less 4 pixels is clipped to 4 pixels inside
        // the edge. Centring then lets a wide one overhang equally on both sides.
        if (w >= width - 4 || height - 4 < fi.ascent + fi.descent) {
            TbRect c = r;
            TbRectInset(&c, 4, 4);
            clip.ClipToRect(c);
        }
        TbPenSetLocation(int16_t(L + (width - w) / 2), int16_t(T + (height - (fi.ascent + fi.descent + fi.leading)) / 2 + fi.ascent));
        TbTextSetMode(1);
        TbTextDrawPascal(rec.title);
    }
    if (!enabled || state == kHiliteActivated)
        return;
    if (state == kHilitePressed) {
        Fore(0x4444);
        Line(L + 2, T + 1, R - 3, T + 1);
        Line(L + 1, T + 2, L + 1, B - 3);
        Dot(L + 2, T + 2);
        Fore(0x5555);
        Line(L + 3, T + 2, R - 4, T + 2);
        Line(L + 2, T + 3, L + 2, B - 4);
        Dot(L + 3, T + 3);
        Fore(0x7777);
        Dot(L + 2, B - 2);
        Fore(0x9999);
        Line(L + 3, B - 2, R - 3, B - 2);
        Line(R - 2, B - 3, R - 2, T + 3);
        Dot(R - 3, B - 3);
        Fore(0x7777);
        Line(L + 3, B - 3, R - 4, B - 3);
        Line(R - 3, B - 4, R - 3, T + 3);
        Dot(R - 4, B - 4);
        Dot(R - 2, T + 2);
        return;
    }
    Fore(0xBBBB);
    Dot(L + 2, T + 1);
    Dot(L + 1, T + 2);
    Dot(R - 3, T + 1);
    Fore(0xAAAA);
    Dot(R - 2, T + 2);
    Dot(L + 2, B - 2);
    Dot(L + 1, B - 3);
    Fore(0xFFFF);
    Line(L + 2, T + 2, R - 4, T + 2);
    Line(L + 2, T + 2, L + 2, B - 4);
    Fore(0x7777);
    Line(L + 3, B - 2, R - 3, B - 2);
    Dot(R - 3, B - 3);
    Line(R - 2, B - 3, R - 2, T + 3);
    Fore(0xAAAA);
    Line(L + 3, B - 3, R - 4, B - 3);
    Dot(R - 4, B - 4);
    Line(R - 3, B - 4, R - 3, T + 3);
}

void VI_Handler_Platinum::SplitThermometer(const TbRect& bounds, bool vertical, bool active, double value,
    double minimum, double maximum, TbRect* empty, TbRect* filled, int16_t graduation)
{
    // A graduated bar leaves room for its ticks on their side.
    const bool graduated = (graduation & 0x10) != 0, leading = (graduation & 0x01) != 0;
    TbRect bar = bounds;
    if (vertical) {
        bar.left = int16_t(bounds.left + (!graduated || leading ? 1 : 0));
        bar.right = int16_t(std::min<int32_t>(bounds.right, bar.left + 14));
    } else {
        bar.top = int16_t(bounds.top + (!graduated ? 1 : leading ? 8 : 3));
        bar.bottom = int16_t(std::min<int32_t>(bounds.bottom, bar.top + 14));
    }
    // After this the bar is at most 10 pixels across, which is what the ten-entry shading table in
    // DrawThermometer is made for.
    TbRectInset(&bar, 2, 2);
    *empty = bar;
    *filled = bar;
    const int32_t length = std::max<int32_t>(0, vertical ? bar.bottom - bar.top : bar.right - bar.left);
    int32_t fill = 0;
    // Comparing value with itself turns away a value that is not a number; it fills nothing, as an
    // empty range does. With a length of 100, value 25 in a range of 0 to 100 fills 25 pixels.
    if (!active)
        fill = length > 20 ? length / 2 : 0;
    else if (maximum > minimum && value == value)
        fill = int32_t(std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0) * length);
    if (vertical) {
        filled->top = int16_t(bar.bottom - fill);
        empty->bottom = filled->top;
    } else {
        filled->right = int16_t(bar.left + fill);
        empty->left = filled->right;
    }
}

void VI_Handler_Platinum::DrawThermometer(VIObj& o)
{
    PenAndColors keep;
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    if (info.flags == 63)
        return;
    const VIStruct& rec = o.Record();
    const bool vertical = info.vertical;
    TbRect empty, filled;
    SplitThermometer(rec.rect, vertical, (rec.flags & kVIActive) != 0, info.value, info.minimum, info.maximum, &empty,
        &filled, info.flags);
    TbPenReset();
    TbRect well = empty;
    if (vertical)
        well.bottom = filled.bottom;
    else
        well.right = filled.right;
    TbRectInset(&well, -2, -2);
    if (!(rec.flags & kVIEnabled)) {
        Fore(0x5555);
        TbRectFrame(TbRect { int16_t(well.top + 1), int16_t(well.left + 1), int16_t(well.bottom - 1), int16_t(well.right - 1) });
        Fore(0xCCCC);
        if (!TbRectIsEmpty(empty))
            TbRectPaint(empty);
        Fore(0xAAAA);
        if (!TbRectIsEmpty(filled))
            TbRectPaint(filled);
        DrawGraduation(o, info, well, 2);
        return;
    }
    const int32_t L = well.left, T = well.top, R = well.right, B = well.bottom;
    Fore(0xAAAA);
    Line(L, B - 2, L, T);
    Line(L, T, R - 2, T);
    Fore(0xFFFF);
    Line(R - 1, T + 1, R - 1, B - 1);
    Line(R - 1, B - 1, L + 1, B - 1);
    Fore(0);
    TbRectFrame(TbRect { int16_t(T + 1), int16_t(L + 1), int16_t(B - 1), int16_t(R - 1) });
    DrawGraduation(o, info, well, 2);
    if (!TbRectIsEmpty(empty)) {
        Fore(0xBBBB);
        TbRectPaint(empty);
    }
    if (TbRectIsEmpty(filled))
        return;
    // A tube across the bar's thickness, its leading edge black.
    static const int kLevels[10] = { 11, 9, 6, 4, 2, 4, 6, 9, 11, 13 };
    const int32_t across = vertical ? filled.right - filled.left : filled.bottom - filled.top;
    // The levels are lightest at the fifth line and darken to both sides, as on a rounded surface.
    // A thinner bar drops the last entries.
    for (int32_t i = 0; i < across; ++i) {
        RGBColor c;
        GetAccentColor(kLevels[std::min<int32_t>(i, 9)], &c);
        TbForeColorSet(c);
        if (vertical)
            Line(filled.left + i, filled.top, filled.left + i, filled.bottom - 1);
        else
            Line(filled.left, filled.top + i, filled.right - 1, filled.top + i);
    }
    Fore(0);
    if (vertical)
        Line(filled.left, filled.top, filled.right - 1, filled.top);
    else
        Line(filled.right - 1, filled.top, filled.right - 1, filled.bottom - 1);
}

int16_t VI_Handler_Platinum::GlyphIconId(const VIObj& o)
{
    const VIStruct& rec = o.Record();
    const bool radio = rec.drawingClass == kClassRadio;
    const bool mixed = (rec.flags & kVIThreeState) && rec.value == 2;
    // Columns: disabled, state 0 or 2, state 1 or 3.
    const int32_t column = !(rec.flags & kVIEnabled) ? 0
        : (o.hilite == kHilitePressed || o.hilite == kHiliteActivated) ? 2
                                                                       : 1;
    static const int16_t kRadio[3][3] = { { 893, 892, 894 }, { 883, 881, 885 }, { 882, 880, 884 } };
    static const int16_t kCheck[3][3] = { { 896, 895, 897 }, { 889, 887, 891 }, { 888, 886, 890 } };
    // A value of 2 counts as mixed only with the three-state flag; otherwise a non-zero value is
    // on. An enabled check box that is on and neither pressed nor activated gives kCheck[1][1],
    // icon 887.
    const int32_t row = mixed ? 0 : rec.value != 0 ? 1 : 2;
    return (radio ? kRadio : kCheck)[row][column];
}

void VI_Handler_Platinum::DrawRadioOrCheck(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const TbRect& b = rec.rect;
    const int32_t h = b.bottom - b.top;
    const TbRect glyph { int16_t(b.top + h / 2 - 6), b.left, int16_t(b.top + h / 2 + 6), int16_t(b.left + 12) };
    {
        // Scoped to the icon alone, so that its black and white do not reach the title.
        RGBSaver colors;
        TbBackColorSet(Grey(0xFFFF));
        TbForeColorSet(Grey(0));
        const AIcon icon(GlyphIconId(o));
        if (gdi::HDC dc = o.Context().NativeDC(); dc && icon.IsLoaded()) {
            o.Context().BeginNativeDrawing();
            icon.Draw(dc, glyph);
            o.Context().EndNativeDrawing();
        }
    }
    const int32_t room = b.right - (b.left + 12);
    if (!rec.title || rec.title[0] == 0 || room < 5 || h < 1)
        return;
    if (o.hilite == kHiliteNormal && !(rec.flags & kVIEnabled))
        Fore(0x9999);
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t w = TbTextMeasurePascal(rec.title);
    bool breaks = false;
    for (int i = 1; i <= rec.title[0]; ++i)
        breaks = breaks || rec.title[i] == '\r';
    const int32_t x = b.left + 16;
    TbTextSetMode(1);
    TbRect box;
    // Twelve pixels of glyph and a gap of 4 put the title at 16, so room - 4 is left for it. A
    // wider title, or one with a return character, is wrapped. Both branches set box, which the
    // focus frame needs.
    if (breaks || w > room - 4) {
        box = TbRect { b.top, int16_t(x), b.bottom, int16_t(x + room - 4) };
        DrawWrappedText(rec.title + 1, rec.title[0], box, 0);
    } else {
        const int32_t y = b.top + (h - (fi.ascent + fi.descent + fi.leading)) / 2 + fi.ascent;
        TbPenSetLocation(int16_t(x), int16_t(y));
        TbTextDrawPascal(rec.title);
        box = TbRect { int16_t(y - fi.ascent), int16_t(x), int16_t(y + fi.descent), int16_t(x + w) };
    }
    if (rec.flags & kVIFocused) {
        TbPenSetPattern(kTbPatGray);
        TbRectInset(&box, -1, -1);
        TbRectFrame(box);
        TbPenSetPattern(kTbPatBlack);
    }
}

} // namespace appearance
