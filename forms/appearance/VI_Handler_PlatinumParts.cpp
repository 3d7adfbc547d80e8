// The Platinum look's frames, shapes, pop-ups, tab controls, button grids, dials and
// rulers.
#include "forms/appearance/VI_Handler_Platinum.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/services/AppearanceServices.h"
#include "toolbox/Events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace appearance {

namespace {

RGBColor Grey(uint16_t v) { return RGBColor { v, v, v }; }

void Fore(uint16_t grey) { TbForeColorSet(Grey(grey)); }

void Line(int32_t h1, int32_t v1, int32_t h2, int32_t v2)
{
    TbPenSetLocation(int16_t(h1), int16_t(v1));
    TbLineDrawToPoint(int16_t(h2), int16_t(v2));
}

void Dot(int32_t h, int32_t v) { Line(h, v, h, v); }

struct PenAndColors {
    PenAndColors() { TbPenStateGet(&pen); }
    ~PenAndColors() { TbPenStateSet(pen); }
    TbPenState pen;
    RGBSaver colors;
};

// The rectangle is a copy, so the caller's stays as it was. A negative d grows it, which is how
// frames outside an object are placed below.
TbRect Inset(TbRect r, int32_t d)
{
    TbRectInset(&r, int16_t(d), int16_t(d));
    return r;
}

void Accent(int32_t level)
{
    RGBColor c;
    VI_Handler_Platinum::GetAccentColor(level, &c);
    TbForeColorSet(c);
}

// A framework colour (8 bits a component widened by 257) as the foreground.
void Framework(VI_Handler& look, int32_t code) { TbForeColorSet(VI_Handler::FrameworkColor(look.ColorLookNumber(), code)); }

// Codes -4 to -1 name standard colours; the callers take other codes as a 24-bit red, green and
// blue value for TintColor.
bool StandardCode(int32_t code) { return code >= -4 && code <= -1; }

// The pen, the colours and their patterns as a fresh port has them.
void ResetPort()
{
    TbPenReset();
    TbForeColorSet(Grey(0));
    TbBackColorSet(Grey(0xFFFF));
}

} // namespace

void VI_Handler_Platinum::TintColor(int32_t code, uint16_t lightness, RGBColor* out)
{
    // The top byte is dropped, so a negative code works as well: -256 becomes 0xFFFF00.
    // Multiplying a byte by 257 repeats it in both halves, 0xCA giving 0xCACA and 0xFF the full
    // 0xFFFF.
    const uint32_t c = uint32_t(code) & 0xFFFFFF;
    const RGBColor rgb { uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t((c & 0xFF) * 257) };
    HSLColor hsl;
    RGBToHSL(rgb, &hsl);
    hsl.lightness = lightness;
    HSLToRGB(hsl, out);
}

// ---- Frames and shapes

void VI_Handler_Platinum::DrawFrameBevel(const TbRect& r, int16_t style)
{
    PenAndColors keep;
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    switch (style) {
    case 1:
    case 7:
        TbRectFrame(r);
        break;
    case 2:
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(r);
        break;
    case 3:
    case 4: {
        TbPenReset();
        const uint16_t lit = style == 3 ? 0xFFFF : 0xAAAA, dark = style == 3 ? 0xAAAA : 0xFFFF;
        Fore(lit);
        // Both bevels draw the same four lines with the two greys exchanged. The first pair stops
        // at R - 2 and B - 2 and the second starts at L + 1 and reaches up to T + 1, so the top
        // right and bottom left corner pixels stay as they were.
        Line(L, T, R - 2, T);
        Line(L, T, L, B - 2);
        Fore(dark);
        Line(L + 1, B - 1, R - 1, B - 1);
        Line(R - 1, B - 1, R - 1, T + 1);
        break;
    }
    case 5:
        TbPenReset();
        Fore(0x9999);
        TbRectFrame(r);
        Fore(0xEEEE);
        // These frames lie two and three pixels outside the rectangle. The ring one pixel out is
        // left showing, which makes the frame double, and the caller needs 3 free pixels around
        // it.
        TbRectFrame(Inset(r, -2));
        Fore(0xFFFF);
        TbRectFrame(Inset(r, -3));
        break;
    default:
        break;
    }
}

void VI_Handler_Platinum::DrawBorderedArea(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const uint8_t kind = rec.kind;
    const bool focused = (rec.flags & kVIFocused) != 0;
    const int16_t style = GetBorderStyle(o);
    TbPenReset();
    Fore(0);
    TbRect p = rec.rect;
    // These kinds get a black line one pixel outside the rectangle and the bevel two pixels
    // outside. While such an object is focused the bevel is left out; kinds 0, 23 and kKindNone
    // then get the accent ring at the end instead.
    if ((style == 3 || style == 4) && (kind == 0 || kind == 6 || kind == 22 || kind == 23 || kind == 25 || kind == kKindNone)) {
        TbRectFrame(Inset(p, -1));
        p = Inset(p, -2);
        if (!focused)
            DrawFrameBevel(p, style);
    } else if (style == 4 && kind == 1) {
        Fore(0x5555);
        TbRectFrame(Inset(p, -1));
        p = Inset(p, -2);
        DrawFrameBevel(p, 4);
    } else if (style == 3 || style == 4) {
        // The remaining kinds have no separate line, and the bevel moves off centre: raised one
        // pixel further up and left, sunken one further down and right. A rectangle from 10 to 50
        // across gives 7 to 52 for style 3 and 8 to 53 for style 4.
        p = Inset(p, -2);
        if (style == 3) {
            --p.top;
            --p.left;
        } else {
            ++p.bottom;
            ++p.right;
        }
        DrawFrameBevel(p, style);
    } else if (style >= 1 && style <= 5) {
        p = Inset(p, -1);
        DrawFrameBevel(p, style);
    }
    if (focused && (kind == 0 || kind == 23 || kind == kKindNone)) {
        // The accent focus ring takes the bevel's place.
        Accent(9);
        // The ring is sized by the stored style, not the resolved one, so a stored 6 that was
        // resolved to 4 gets an outset of 2 where a stored 4 gets 1. The pen is 2 pixels thick
        // except for style 5.
        const int16_t own = rec.borderStyle;
        const int32_t grow = own < 3 ? 2 : own <= 4 ? 1 : own == 5 ? 1 : 2;
        const int16_t pen = own == 5 ? 1 : 2;
        TbPenSetSize(pen, pen);
        TbRoundRectFrame(Inset(p, -grow), 4, 4);
        TbPenSetSize(1, 1);
    }
}

void VI_Handler_Platinum::DrawPanel(const TbRect& r, int32_t code)
{
    RGBColor c[4];
    const bool tinted = code < -4 || code >= 0;
    const uint16_t lightness[4] = { 0x8888, 0xDDDD, 0xEEEE, 0xAAAA };
    const uint16_t greys[4] = { 0x9999, 0xDDDD, 0xEEEE, 0xAAAA };
    for (int i = 0; i < 4; ++i) {
        if (tinted)
            TintColor(code, lightness[i], &c[i]);
        else
            c[i] = Grey(greys[i]);
    }
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    TbPenReset();
    TbForeColorSet(c[0]);
    // The two-pixel pen fills the second and third rings at once; the one-pixel lines then go over
    // the four rings. Later lines win shared corners: pixel (L, B - 1) is first white and then
    // takes c[2]. The pen and colours are left changed, so the caller has to keep them, as
    // DrawRectangle does.
    TbPenSetSize(2, 2);
    TbRectFrame(Inset(r, 1));
    TbPenSetSize(1, 1);
    Fore(0xFFFF);
    Line(R - 2, T, L, T);
    Line(L, T, L, B - 1);
    Line(L + 3, B - 4, R - 4, B - 4);
    Line(R - 4, B - 4, R - 4, T + 3);
    TbForeColorSet(c[1]);
    Line(R - 3, T + 1, L + 1, T + 1);
    Line(L + 1, T + 1, L + 1, B - 2);
    TbForeColorSet(c[2]);
    Line(L, B - 1, R - 1, B - 1);
    Line(R - 1, B - 1, R - 1, T);
    Line(R - 5, T + 3, L + 3, T + 3);
    Line(L + 3, T + 3, L + 3, B - 5);
    TbForeColorSet(c[3]);
    Line(L + 1, B - 2, R - 2, B - 2);
    Line(R - 2, B - 2, R - 2, T + 1);
    Line(R - 4, T + 2, L + 2, T + 2);
    Line(L + 2, T + 2, L + 2, B - 4);
}

void VI_Handler_Platinum::DrawRectangle(VIObj& o)
{
    VIStruct& rec = o.Record();
    const int16_t style = rec.borderStyle;
    if (style == 3 || style == 4) {
        DrawFrameBevel(rec.rect, style);
        // The record's rectangle is shrunk to the area inside the border, by 1 for a bevel and by
        // 4 for the panel's four rings, so code that uses the record after this sees the reduced
        // one. A second call on the same record shrinks it again.
        rec.rect = Inset(rec.rect, 1);
    } else if (style == 5) {
        PenAndColors keep;
        DrawPanel(rec.rect, rec.backColor);
        rec.rect = Inset(rec.rect, 4);
    } else {
        TbRectFrame(rec.rect);
    }
}

void VI_Handler_Platinum::DrawRoundRect(VIObj& o)
{
    VIStruct& rec = o.Record();
    // Styles other than 5 draw nothing here: leftToCaller hands them back, and the method returns
    // before the port is touched.
    if (rec.borderStyle != 5) {
        rec.leftToCaller = 1;
        return;
    }
    TbPenReset();
    Fore(0xFFFF);
    TbRoundRectFrame(rec.rect, 10, 10);
    Fore(0xC000);
    TbPenSetSize(2, 2);
    TbRoundRectFrame(Inset(rec.rect, 1), 10, 10);
    TbPenSetSize(1, 1);
    Fore(0x4000);
    TbRoundRectFrame(Inset(rec.rect, 3), 10, 10);
}

void VI_Handler_Platinum::DrawOval(VIObj& o)
{
    PenAndColors keep;
    VIStruct& rec = o.Record();
    const TbRect& r = rec.rect;
    switch (rec.borderStyle) {
    case 1:
    case 2:
        TbOvalFrame(r);
        return;
    case 5:
        TbPenReset();
        TbPenSetSize(2, 2);
        Fore(0xDDDD);
        TbOvalFrame(Inset(r, 1));
        Fore(0xFFFF);
        TbOvalFrame(r);
        TbPenSetSize(1, 1);
        Fore(0);
        TbOvalFrame(Inset(r, 3));
        return;
    case 3:
    case 4: {
        const bool raised = rec.borderStyle == 3;
        TbPenReset();
        // Arc angles start at the top and run clockwise, so -135 with a sweep of 180 is the upper
        // left half and 45 the lower right half. Raised ovals are light at the upper left, sunken
        // ones at the lower right.
        if (rec.foreColor == -1) {
            Fore(raised ? 0xFFFF : 0x6666);
            TbArcFrame(r, -135, 180);
            Fore(raised ? 0x6666 : 0xFFFF);
            TbArcFrame(r, 45, 180);
        } else {
            // With another foreground code the oval uses patterns in place of greys: the white
            // pattern paints the background colour and the black one the foreground. The sunken
            // case needs no call here because TbPenReset has already set black.
            if (raised)
                TbPenSetPattern(kTbPatWhite);
            TbArcFrame(r, -135, 180);
            TbPenSetPattern(raised ? kTbPatBlack : kTbPatWhite);
            TbArcFrame(r, 45, 180);
        }
        return;
    }
    default:
        rec.leftToCaller = 1;
        return;
    }
}

void VI_Handler_Platinum::DrawLine(VIObj& o)
{
    VIStruct& rec = o.Record();
    int32_t L = rec.rect.left, T = rec.rect.top, R = rec.rect.right, B = rec.rect.bottom;
    // With a non-zero styleByte the line climbs: the swap makes it run from bottom left to top
    // right instead of top left to bottom right. A horizontal line is unaffected, since T equals
    // B.
    if (rec.styleByte != 0)
        std::swap(T, B);
    const bool horizontal = T == B, vertical = L == R;
    switch (rec.borderStyle) {
    case 1:
    case 2: {
        if (rec.borderStyle == 2)
            TbPenSetPattern(kTbPatGray);
        TbPenState pen;
        TbPenStateGet(&pen);
        // The pen hangs below and right of the line.
        if (horizontal)
            B += pen.size.v;
        if (vertical)
            R += pen.size.h;
        Line(L, T, horizontal ? R - 1 : R, vertical ? B - 1 : B);
        return;
    }
    case 3:
    case 4: {
        const uint16_t first = rec.borderStyle == 3 ? 0xFFFF : 0x9999, second = rec.borderStyle == 3 ? 0x9999 : 0xFFFF;
        // The second line is the first moved one pixel right and down. A vertical line with L 10,
        // T 5 and B 25 is drawn at column 10 from 5 to 24 and at column 11 from 6 to 25. A slanted
        // line gets a single stroke in the current colour.
        if (vertical) {
            Fore(first);
            Line(L, T, R, B - 1);
            Fore(second);
            Line(L + 1, T + 1, R + 1, B);
        } else if (horizontal) {
            Fore(first);
            Line(L, T, R - 1, T);
            Fore(second);
            Line(L + 1, T + 1, R, T + 1);
        } else {
            Line(L, T, R, B);
        }
        return;
    }
    case 5:
        if (vertical) {
            Fore(0xFFFF);
            Line(L + 1, T, L, T);
            Line(L, T, L, B - 1);
            Fore(0xDDDD);
            Line(L + 1, T + 1, L + 1, B - 1);
            Fore(0x9999);
            Line(L + 1, B, L + 2, B);
            Line(L + 2, T + 1, L + 2, B);
        } else if (horizontal) {
            Fore(0xFFFF);
            Line(L, T + 1, L, T);
            Line(L, T, R - 1, T);
            Fore(0xDDDD);
            Line(L + 1, T + 1, R - 1, T + 1);
            Fore(0x9999);
            Line(L + 1, T + 2, R, T + 2);
            Dot(R, T + 1);
        } else {
            Fore(0x9999);
            Line(L + 2, T + 1, R, B);
            Fore(0xFFFF);
            Line(L + 4, T, R + 4, B);
        }
        return;
    default:
        return;
    }
}

void VI_Handler_Platinum::DrawSeparatorLine(VIObj& o)
{
    VIStruct& rec = o.Record();
    if (rec.borderStyle == 0)
        return;
    TbRect& r = rec.rect;
    // The shorter side is collapsed so that DrawLine sees a horizontal or vertical line, a square
    // counting as horizontal. styleByte is cleared because swapped ends would upset the B - 1 end
    // point of a vertical line. The record keeps both changes.
    if (r.right - r.left >= r.bottom - r.top)
        r.bottom = r.top;
    else
        r.right = r.left;
    rec.styleByte = 0;
    DrawLine(o);
}

void VI_Handler_Platinum::DrawGroupBox(VIObj& o)
{
    const VIStruct& rec = o.Record();
    const TbRect& r = rec.rect;
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    // x1 and x2 bound the title, starting as the whole width less 7 pixels at each side. They
    // later mark where the top edge breaks, with 2 more pixels of air on either side.
    int32_t x1 = L + 7, x2 = R - 7;
    int32_t width = R - L - 14;
    if (rec.title && rec.title[0]) {
        const int32_t w = TbTextMeasurePascal(rec.title);
        width = w;
        ClipSaver clip;
        // A title wider than the span is clipped to it. Otherwise the alignment shortens the span:
        // centred (11) in a box from 0 to 200, a title of 60 pixels gives 70 to 130, and the top
        // edge breaks from 68 to 132.
        if (w > x2 - x1) {
            clip.ClipToRect(TbRect { r.top, int16_t(x1), r.bottom, int16_t(x2) });
        } else {
            switch (rec.textAlignment) {
            case 0: case 8: case 10: x2 = x1 + w; break;
            case 9: x1 = x2 - w; break;
            case 11: x1 = L + 7 + (R - L - 14 - w) / 2; x2 = x1 + w; break;
            default: break;
            }
        }
        TbTextSetMode(1);
        TbPenSetLocation(int16_t(x1), int16_t(T + fi.ascent + fi.leading));
        TbTextDrawPascal(rec.title);
        TbTextSetMode(0);
    }
    const bool closed = width < 1 || width > 32763;
    const int32_t y = T + (fi.ascent + fi.descent + fi.leading) / 2;
    Framework(*this, 21);
    if (!closed)
        Line(x1 - 2, y, L, y);
    Line(L, y, L, B - 2);
    Line(L, B - 2, R - 2, B - 2);
    Line(R - 2, B - 2, R - 2, y);
    Line(R - 2, y, closed ? L : x2 + 2, y);
    // The second pass repeats the outline one pixel further right and down in another framework
    // colour, which makes it look engraved.
    Framework(*this, 20);
    if (!closed)
        Line(x1 - 2, y + 1, L + 1, y + 1);
    Line(L + 1, y + 1, L + 1, B - 3);
    Line(L, B - 1, R - 1, B - 1);
    Line(R - 1, B - 1, R - 1, y + 1);
    Line(R - 3, y + 1, closed ? L + 1 : x2 + 2, y + 1);
}

void VI_Handler_Platinum::DrawBevelFrame(VIObj& o)
{
    ResetPort();
    const VIStruct& rec = o.Record();
    const TbRect& r = rec.rect;
    // A value other than 0 moves the content one pixel right and down. This comes before the edges
    // are drawn, since the inner bevel lies in the scrolled area and would be moved along. Value 2
    // is the mixed case: moved content with a bevel that is still raised.
    if (rec.value != 0) {
        const TbRect in = Inset(r, 1);
        if (!TbRectIsEmpty(in))
            TbRectScroll(in, 1, 1, nullptr);
    }
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    Fore(0x6666);
    Line(L, T, R - 1, T);
    Line(L, T, L, B - 1);
    Fore(0);
    Line(R - 1, T, R - 1, B - 1);
    Line(R - 1, B - 1, L + 1, B - 1);
    // The inner bevel: out for values 0 and 2, in for the others.
    const TbRect i = Inset(r, 1);
    const int32_t l = i.left, t = i.top, rr = i.right, b = i.bottom;
    const bool out = rec.value == 0 || rec.value == 2;
    Fore(out ? 0xFFFF : 0x5555);
    if (out) {
        Line(l, t, rr - 2, t);
        Line(l, t, l, b - 2);
        Fore(0x9999);
        Line(l + 1, b - 1, rr - 1, b - 1);
        Line(rr - 1, b - 1, rr - 1, t + 1);
    } else {
        Line(l, t, rr - 1, t);
        Line(l, t, l, b - 1);
        Fore(0xDDDD);
        Line(l + 1, t + 1, rr - 1, t + 1);
        Line(l + 1, t + 1, l + 1, b - 1);
    }
}

// ---- Pop-ups

namespace {

void PopupFrame(const TbRect& r, bool enabled, int32_t state)
{
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    const TbRect in = Inset(r, 1);
    if (!enabled) {
        Fore(0xDDDD);
        TbRectPaint(in);
        Fore(0x8888);
        VI_Handler_Platinum::FrameOctagon(r, 8);
        return;
    }
    const bool pressed = state == kHilitePressed;
    Fore(pressed ? 0x6666 : 0xDDDD);
    TbRectPaint(in);
    Fore(0);
    VI_Handler_Platinum::FrameOctagon(r, 8);
    if (pressed) {
        Fore(0x5555);
        Line(L + 1, T + 1, R - 3, T + 1);
        Line(L + 1, T + 2, L + 1, B - 3);
    } else {
        Fore(0xFFFF);
        Line(L + 2, T + 1, R - 3, T + 1);
        Line(L + 2, T + 2, L + 2, B - 3);
    }
    Fore(pressed ? 0x7777 : 0x9999);
    Line(L + 2, B - 2, R - 3, B - 2);
    Dot(R - 3, B - 3);
    Line(R - 2, B - 3, R - 2, T + 3);
}

// The pair of arrows, the lower one's top row at cy + 1, the upper one mirrored.
void TwinArrows(int32_t cx, int32_t cy)
{
    // The rows lose a pixel at each end, 7, 5 and 3 pixels, and the dots add the tips. Both arrows
    // centre on column cx - 2, and rows cy - 1 and cy stay free between them.
    for (int32_t i = 0; i < 3; ++i) {
        Line(cx - 5 + i, cy + 1 + i, cx + 1 - i, cy + 1 + i);
        Line(cx - 5 + i, cy - 2 - i, cx + 1 - i, cy - 2 - i);
    }
    Dot(cx - 2, cy + 4);
    Dot(cx - 2, cy - 5);
}

void PopupArrows(const TbRect& r, int32_t state)
{
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int32_t width = R - L;
    // The arrow field is the last 20 pixels, or what follows the first 3 in a box under 20 wide.
    // Below 24 the separator line and its top dot are left out for want of room.
    const int32_t a = width < 20 ? L + 3 : R - 20;
    const bool narrow = width < 24;
    const bool pressed = state == kHilitePressed;
    if (!narrow) {
        Fore(pressed ? 0x5555 : 0xEEEE);
        Dot(a - 2, T + 1);
    }
    Fore(pressed ? 0x4444 : 0xDDDD);
    Line(a - 1, T + 1, R - 3, T + 1);
    Fore(pressed ? 0x5555 : 0xFFFF);
    Line(a, T + 2, R - 4, T + 2);
    Line(a, T + 2, a, B - 4);
    Fore(pressed ? 0x7777 : 0xAAAA);
    if (!narrow)
        Line(a - 2, T + 2, a - 2, B - 2);
    Line(R - 3, T + 3, R - 3, B - 4);
    Line(R - 4, B - 3, a + 1, B - 3);
    Fore(pressed ? 0xFFFF : 0);
    TwinArrows(a + (R - a) / 2, T + (B - T) / 2);
}

void PopupArrowsDisabled(const TbRect& r)
{
    // More than 23 is the same limit as in PopupArrows. The arrow centre, R - 10, also equals a +
    // (R - a) / 2 for a field of 20 pixels, so the arrows keep their place when a box at least 20
    // wide is disabled.
    if (r.right - r.left > 23) {
        Fore(0xAAAA);
        Line(r.right - 20, r.top + 2, r.right - 20, r.bottom - 2);
    }
    Fore(0x9999);
    // The arrows' left column at R - 15.
    TwinArrows(r.right - 15 + 5, r.top + (r.bottom - r.top) / 2);
}

} // namespace

void VI_Handler_Platinum::DrawPopupMenu(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    // A hidden pop-up (kind 26, its title "!") draws nothing.
    if (rec.kind == 26 && rec.title && rec.title[0] == 1 && rec.title[1] == 33)
        return;
    const TbRect& r = rec.rect;
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const int32_t state = o.hilite;
    TbPenReset();
    PopupFrame(r, enabled, state);
    if (r.right - r.left >= 26 && rec.title && rec.title[0]) {
        if (state == kHilitePressed)
            Fore(0xFFFF);
        else if (state <= 3)
            Fore(enabled ? 0 : 0x9999);
        TbTextSetMode(1);
        DrawTextInBox(rec.title + 1, rec.title[0],
            TbRect { int16_t(r.top + 2), int16_t(r.left + 4), int16_t(r.bottom - 2), int16_t(r.right - 25) }, 8, 11,
            true);
    }
    if (enabled)
        PopupArrows(r, state);
    else
        PopupArrowsDisabled(r);
}

void VI_Handler_Platinum::DrawComboBox(VIObj& o)
{
    VIStruct& rec = o.Record();
    if (rec.kind == 26) {
        DrawPopupMenu(o);
        return;
    }
    PenAndColors keep;
    const TbRect& r = rec.rect;
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    TbPenReset();
    PopupFrame(r, enabled, o.hilite);
    if (enabled)
        PopupArrows(r, o.hilite);
    else
        PopupArrowsDisabled(r);
    // The field is laid over the finished frame and stops 29 pixels before the right edge. In a
    // box from 0 to 100 it covers 2 to 71, and its line and bevel reach 73, short of the separator
    // at 78.
    TbRect edit = Inset(r, 2);
    edit.right = int16_t(r.right - 29);
    Fore(0);
    TbRectFrame(Inset(edit, -1));
    if (!(rec.flags & kVIFocused))
        DrawFrameBevel(Inset(edit, -2), 4);
    TbBackColorSet(FrameworkColor(ColorLookNumber(), 0));
    TbRectErase(edit);
    // The text is drawn here only for an object without a formObject; with one, the field is left
    // erased.
    if (!o.formObject && rec.title && rec.title[0]) {
        TbTextSetMode(1);
        DrawTextInBox(rec.title + 1, rec.title[0], edit, rec.textAlignment, 0, true);
    }
}

// ---- Button grids

namespace {

// The index-th cell's edges along lo..hi: each step gives (hi - x - 1) / remaining.
void PlatinumEdges(int32_t lo, int32_t hi, int32_t cells, int32_t index, int32_t* first, int32_t* last)
{
    // Taking the step from what remains spreads the rounding: 4 cells from 0 to 100 have edges 0,
    // 24, 49, 74 and 99, the last falling on hi - 1, and neighbours share an edge. HitTestGrid and
    // DrawButtonGrid repeat this formula, so change the three together or clicks and lines stop
    // matching.
    int32_t x = lo, remaining = cells;
    for (int32_t i = 0; i < index; ++i) {
        x += (hi - x - 1) / remaining;
        --remaining;
    }
    *first = x;
    *last = x + (hi - x - 1) / remaining;
}

bool Usable(const TbRect& b, int32_t columns, int32_t rows)
{
    // With fewer cells than pixels, each step is at least one pixel, and the divisions start from
    // a count of 1 or more.
    return columns >= 1 && rows >= 1 && columns < b.right - b.left && rows < b.bottom - b.top;
}

} // namespace

bool VI_Handler_Platinum::GetGridCellRect(const TbRect& b, int32_t n, int32_t columns, int32_t rows, TbRect* cell)
{
    // Cells count from 1 along the rows: with 4 columns, cell 6 is column 1 of row 1, both counted
    // from 0. On failure *cell is left as it was.
    if (!Usable(b, columns, rows) || n < 1 || n > columns * rows)
        return false;
    int32_t l, r, t, bo;
    PlatinumEdges(b.left, b.right, columns, (n - 1) % columns, &l, &r);
    PlatinumEdges(b.top, b.bottom, rows, (n - 1) / columns, &t, &bo);
    *cell = TbRect { int16_t(t), int16_t(l), int16_t(bo), int16_t(r) };
    return true;
}

int32_t VI_Handler_Platinum::HitTestGrid(const TbRect& b, int32_t columns, int32_t rows, int32_t fallback, TbPoint p)
{
    if (!Usable(b, columns, rows) || !TbPointInRect(p, b))
        return fallback;
    auto crossed = [](int32_t lo, int32_t hi, int32_t cells, int32_t at) {
        int32_t x = lo, n = 0;
        // Counts the inner edges at or before the point, so a shared edge belongs to the cell
        // after it: with edges at 24, 49 and 74, position 49 gives 2. Stopping at remaining 1
        // omits the outer edge, which keeps the last pixel in the last cell.
        for (int32_t remaining = cells; remaining > 1; --remaining) {
            x += (hi - x - 1) / remaining;
            if (x <= at)
                ++n;
        }
        return n;
    };
    return 1 + crossed(b.top, b.bottom, rows, p.v) * columns + crossed(b.left, b.right, columns, p.h);
}

namespace {

void PressedCellEdge(const TbRect& cell)
{
    const TbRect c = Inset(cell, 1);
    Fore(0x9999);
    Line(c.left, c.bottom, c.left, c.top);
    Line(c.left, c.top, c.right, c.top);
    Fore(0xDDDD);
    Line(c.left + 1, c.bottom, c.left + 1, c.top + 1);
    Line(c.left + 1, c.top + 1, c.right, c.top + 1);
}

void ShiftCell(const TbRect& cell, int16_t d)
{
    // A cell's sides are its grid lines. Inset by 1, with right and bottom then put back, the
    // rectangle holds just the pixels between the lines, so the scroll leaves the dividers alone.
    TbRect c = Inset(cell, 1);
    ++c.right;
    ++c.bottom;
    if (!TbRectIsEmpty(c))
        TbRectScroll(c, d, d, nullptr);
}

} // namespace

void VI_Handler_Platinum::DrawGridCell(const TbRect& b, int32_t n, int32_t columns, int32_t rows, bool pressed)
{
    TbRect cell;
    if (!GetGridCellRect(b, n, columns, rows, &cell))
        return;
    RGBSaver colors;
    // Pressing moves the content one pixel right and down and releasing moves it back, so calls
    // for a cell must alternate or the content drifts. The edges are drawn after the scroll and
    // cover the strip it uncovers.
    ShiftCell(cell, int16_t(pressed ? 1 : -1));
    if (pressed) {
        PressedCellEdge(cell);
    } else {
        const TbRect c = Inset(cell, 1);
        Fore(0xFFFF);
        Line(c.left, c.bottom, c.left, c.top);
        Line(c.left, c.top, c.right, c.top);
        Fore(0x9999);
        Line(c.left + 1, c.bottom, c.right, c.bottom);
        Line(c.right, c.bottom, c.right, c.top + 1);
    }
    TbCursorSet(&TbCursorArrow());
}

void VI_Handler_Platinum::ShiftPressedContent(VIObj& o)
{
    // Moves the inside of the object one pixel up and left, the reverse of a press. Right and
    // bottom go back to the object's own, so the last row and column take part.
    TbRect c = Inset(o.Record().rect, 1);
    ++c.right;
    ++c.bottom;
    if (!TbRectIsEmpty(c))
        TbRectScroll(c, -1, -1, nullptr);
}

void VI_Handler_Platinum::DrawButtonGrid(VIObj& o)
{
    const VIStruct& rec = o.Record();
    const TbRect& b = rec.rect;
    double c = 0, r = 0;
    o.GetRangeFromTitle(&c, &r);
    // The range test comes before the cast, since converting a double that does not fit an int32_t
    // is undefined. Fractions are cut, 3.9 giving 3. A count outside 1 to 32767 becomes 0, which
    // GetGridCellRect then refuses.
    const int32_t columns = std::isfinite(c) && c >= 1 && c <= 32767 ? int32_t(c) : 0;
    const int32_t rows = std::isfinite(r) && r >= 1 && r <= 32767 ? int32_t(r) : 0;
    TbRect cell;
    // Counts that give no cells draw nothing.
    if (!GetGridCellRect(b, 1, columns, rows, &cell))
        return;
    ResetPort();
    RGBColor saved;
    TbForeColorGet(&saved);
    TbPenReset();
    std::vector<int32_t> xs, ys;
    for (int32_t i = columns, x = b.left; i >= 0; --i) {
        xs.push_back(x);
        if (i != 0)
            x += (b.right - x - 1) / i;
    }
    for (int32_t i = rows, y = b.top; i >= 0; --i) {
        ys.push_back(y);
        if (i != 0)
            y += (b.bottom - y - 1) / i;
    }
    // Each cell gets white along its left and top and 0x9999 along its right and bottom, and the
    // outermost lines have an inner side only. The dividers are drawn afterwards so that they run
    // unbroken across these lines.
    for (size_t k = 0; k < xs.size(); ++k) {
        if (k + 1 < xs.size()) {
            Fore(0xFFFF);
            Line(xs[k] + 1, b.top, xs[k] + 1, b.bottom - 1);
        }
        if (k != 0) {
            Fore(0x9999);
            Line(xs[k] - 1, b.top, xs[k] - 1, b.bottom - 1);
        }
    }
    for (size_t k = 0; k < ys.size(); ++k) {
        if (k + 1 < ys.size()) {
            Fore(0xFFFF);
            Line(b.left, ys[k] + 1, b.right - 1, ys[k] + 1);
        }
        if (k != 0) {
            Fore(0x9999);
            Line(b.left, ys[k] - 1, b.right - 1, ys[k] - 1);
        }
    }
    TbForeColorSet(saved);
    for (int32_t x : xs)
        Line(x, b.top, x, b.bottom - 1);
    for (int32_t y : ys)
        Line(b.left, y, b.right - 1, y);
    // A value outside the grid, such as 0, means that no cell is pressed. Otherwise the shift and
    // edge match the pressed state of DrawGridCell, so a later release call undoes them.
    if (!GetGridCellRect(b, rec.value, columns, rows, &cell))
        return;
    ShiftCell(cell, 1);
    PressedCellEdge(cell);
    TbForeColorSet(saved);
}

// ---- Tabs

void VI_Handler_Platinum::LayoutTabs(VIObj& o)
{
    // The titles, icons and selection are the input; the strip, pane, tab rectangles and arrows
    // are worked out afresh. firstVisible is both: a scrolled strip keeps its position until the
    // tabs fit.
    auto* info = static_cast<VI_TabInfo*>(o.Record().parameters);
    if (!info)
        return;
    info->placement = 0;
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const size_t n = info->titles.size();
    bool allIcons = n > 0;
    for (size_t i = 0; i < n; ++i)
        allIcons = allIcons && i < info->icons.size() && info->icons[i] != 0;
    const int32_t iconHeight = 16;
    // The strip holds the taller of the text line and an icon with 2 spare pixels, plus 10: a
    // 16-pixel line gives 28 with icons and 26 without.
    const int32_t h = std::max<int32_t>(fi.ascent + fi.descent + fi.leading, info->icons.empty() ? 0 : iconHeight + 2) + 10;
    const TbRect b = o.Record().rect;
    const TbRect strip { b.top, b.left, int16_t(std::min<int32_t>(b.bottom, b.top + h)), b.right };
    info->panel = TbRect { strip.bottom, b.left, b.bottom, b.right };
    info->rects.assign(n, TbRect { 0, 0, 0, 0 });
    info->overflow = false;
    info->lastVisible = 0;
    info->arrows = TbRect { 0, 0, 0, 0 };
    auto width = [&](size_t i, bool iconOnly) {
        const std::string& t = info->titles[i];
        const bool icon = i < info->icons.size() && info->icons[i] != 0;
        const int32_t text = iconOnly ? 0 : TbTextMeasureBytes(t.data(), 0, int16_t(std::min<size_t>(t.size(), 255)));
        return text + (icon ? 16 + (text > 0 ? 4 : 0) : 0);
    };
    // A tab takes its width plus 8, and the strip 4 more: titles of 40 and 60 pixels without icons
    // need 120. If that fits, scrolling goes back to the first tab. If not, and every tab has an
    // icon, the titles are dropped and the sum is tried again; if it is still too wide, the old
    // first tab is kept.
    int32_t needed = 4;
    for (size_t i = 0; i < n; ++i)
        needed += width(i, false) + 8;
    const int32_t room = b.right - b.left;
    info->iconsOnly = false;
    if (needed <= room) {
        info->firstVisible = 1;
    } else if (allIcons) {
        info->iconsOnly = true;
        int32_t icons = 4;
        for (size_t i = 0; i < n; ++i)
            icons += width(i, true) + 8;
        if (icons <= room)
            info->firstVisible = 1;
    }
    const int16_t first = std::clamp<int16_t>(info->firstVisible, 1, int16_t(std::max<size_t>(n, 1)));
    info->firstVisible = first;
    int32_t x = b.left + 2;
    // With selected at 0 the conversion wraps to a huge index that matches no tab.
    const size_t sel = size_t(info->selected - 1);
    bool passed = false;
    for (size_t i = size_t(first - 1); i < n; ++i) {
        const int32_t right = x + width(i, info->iconsOnly) + 8;
        TbRect t { int16_t(strip.top + 2), int16_t(x), strip.bottom, int16_t(right) };
        // The selected tab is 2 pixels larger at the left, right and top, overlapping its
        // neighbours, and reaches one row lower, over the pane's top line. x still advances by the
        // plain width.
        if (i == sel)
            t = TbRect { strip.top, int16_t(x - 2), int16_t(strip.bottom + 1), int16_t(right + 2) };
        info->rects[i] = t;
        passed = passed || right > strip.right;
        x = right;
    }
    // Tabs scrolled off to the left need the arrows too, even when the rest fit. The limit of 37
    // is the arrows' 32 pixels and 5 for the cut end. The first tab past it is the last one shown;
    // later ones lose their rectangles, and DrawTabControl skips empty ones.
    if (passed || first > 1) {
        info->overflow = true;
        info->arrows = TbRect { int16_t(strip.top + 2), int16_t(strip.right - 32), int16_t(strip.top + 18), strip.right };
        for (size_t i = size_t(first - 1); i < n; ++i)
            if (info->rects[i].right > strip.right - 37) {
                info->lastVisible = int16_t(i + 1);
                for (size_t k = i + 1; k < n; ++k)
                    info->rects[k] = TbRect { 0, 0, 0, 0 };
                break;
            }
    }
    if (info->lastVisible == 0)
        for (size_t i = 0; i < n; ++i)
            if (!TbRectIsEmpty(info->rects[i]))
                info->lastVisible = int16_t(i + 1);
}

void VI_Handler_Platinum::DrawTabArrow(const TbRect& r, int16_t arrow)
{
    const int32_t cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
    switch (arrow) {
    case 0:
    case 1:
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t y = arrow == 0 ? cy + 1 - i : cy - 2 + i;
            Line(cx - 4 + i, y, cx + 2 - i, y);
        }
        break;
    case 2:
        Line(cx - 2, cy - 4, cx - 2, cy + 2);
        Line(cx - 1, cy - 3, cx - 1, cy + 1);
        Line(cx, cy - 2, cx, cy);
        Dot(cx + 1, cy - 1);
        break;
    case 3:
        Line(cx + 1, cy - 4, cx + 1, cy + 2);
        Line(cx, cy - 3, cx, cy + 1);
        Line(cx - 1, cy - 2, cx - 1, cy);
        Dot(cx - 2, cy - 1);
        break;
    default:
        break;
    }
}

void VI_Handler_Platinum::DrawTabScrollButton(const TbRect& r, int16_t arrow)
{
    // A static method has no object to ask for ColorLookNumber, so the look is fixed at the number
    // this class returns.
    const int16_t look = 4;
    TbBackColorSet(FrameworkColor(look, 17));
    TbRectErase(r);
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    TbForeColorSet(FrameworkColor(look, 20));
    Line(L + 1, B - 2, L + 1, T + 1);
    Line(L + 1, T + 1, R - 2, T + 1);
    TbForeColorSet(FrameworkColor(look, 22));
    Line(L, B - 1, R - 1, B - 1);
    Line(R - 1, B - 1, R - 1, T);
    TbForeColorSet(FrameworkColor(look, 21));
    Line(L + 1, B - 2, R - 2, B - 2);
    Line(R - 2, B - 2, R - 2, T + 1);
    TbForeColorSet(FrameworkColor(look, 10));
    DrawTabArrow(r, arrow);
}

void VI_Handler_Platinum::DrawTabControl(VIObj& o)
{
    auto* info = static_cast<VI_TabInfo*>(o.Record().parameters);
    if (!info)
        return;
    LayoutTabs(o);
    RGBSaver colors;
    TbPenReset();
    const size_t sel = size_t(info->selected - 1);
    const TbRect selected = sel < info->rects.size() ? info->rects[sel] : TbRect { 0, 0, 0, 0 };
    const TbRect p = info->panel;
    {
        // The pane, its top open where the selected tab joins it.
        ClipSaver clip;
        // The selected tab's rectangle is cut from the clip. It reaches one row into the pane,
        // which takes out the black top line there and keeps the 0xEEEE line below it. A selected
        // tab scrolled out of view has an empty rectangle, and the top line stays whole.
        if (!TbRectIsEmpty(selected)) {
            TbRgnHandle all = TbRegionNew(), cut = TbRegionNew();
            TbClipGetRegion(all);
            TbRegionSetRect(cut, selected);
            TbRegionDifference(all, cut, all);
            TbClipSetRegion(all);
            TbRegionDispose(cut);
            TbRegionDispose(all);
        }
        const int32_t L = p.left, T = p.top, R = p.right, B = p.bottom;
        Fore(0);
        Line(L, T + 1, L, B - 2);
        Line(L + 1, B - 1, R - 2, B - 1);
        Line(L + 1, T, R - 2, T);
        Line(R - 1, B - 2, R - 1, T + 1);
        Fore(0xEEEE);
        Line(L + 1, B - 2, L + 1, T + 1);
        Line(L + 1, T + 1, R - 2, T + 1);
        Fore(0x8888);
        Line(R - 2, T + 1, R - 2, B - 2);
        Line(R - 2, B - 2, L + 2, B - 2);
    }
    for (size_t i = 0; i < info->rects.size(); ++i) {
        const TbRect t = info->rects[i];
        if (TbRectIsEmpty(t))
            continue;
        // s lengthens the selected tab's sides and clip by two pixels, so that they run down into
        // the pane.
        const int32_t s = i == sel ? 1 : 0;
        ClipSaver clip;
        clip.ClipToRect(TbRect { t.top, t.left, int16_t(t.bottom + 2 * s), t.right });
        if (info->overflow)
            clip.ClipToRect(TbRect { t.top, t.left, int16_t(t.bottom + 2 * s), int16_t(info->arrows.left - 1) });
        const int32_t L = t.left, T = t.top, R = t.right, B = t.bottom;
        if (!s) {
            TbBackColorSet(Grey(0xCCCC));
            TbRectErase(TbRect { int16_t(T + 2), int16_t(L + 2), int16_t(B), int16_t(R - 1) });
        }
        Fore(0);
        TbPenSetLocation(int16_t(L), int16_t(B + 2 * s));
        TbLineDrawToPoint(int16_t(L), int16_t(T + 2));
        TbLineDrawToPoint(int16_t(L + 2), int16_t(T));
        TbLineDrawToPoint(int16_t(R - 3), int16_t(T));
        TbLineDrawToPoint(int16_t(R - 1), int16_t(T + 2));
        TbLineDrawToPoint(int16_t(R - 1), int16_t(B + 2 * s));
        Fore(s ? 0xFFFF : 0xDDDD);
        TbPenSetLocation(int16_t(L + 1), int16_t(B + 2 * s));
        TbLineDrawToPoint(int16_t(L + 1), int16_t(T + 2));
        TbLineDrawToPoint(int16_t(L + 2), int16_t(T + 2));
        TbLineDrawToPoint(int16_t(L + 2), int16_t(T + 1));
        TbLineDrawToPoint(int16_t(R - 3), int16_t(T + 1));
        Fore(0x8888);
        Line(R - 2, T + 2, R - 2, B + 2 * s);
        const TbRect content = Inset(t, 4);
        int32_t x = content.left;
        const bool icon = i < info->icons.size() && info->icons[i] != 0;
        if (icon) {
            const bool enabled = !(i < info->disabled.size() && info->disabled[i]);
            TheAppearanceServices().DrawItemIcon(info->icons[i],
                TbRect { content.top, content.left, int16_t(content.top + 16), int16_t(content.left + 16) }, enabled,
                false);
            x += 16 + 2;
        }
        if (!info->iconsOnly || !icon) {
            TbFontInfo fi;
            TbFontGetMetrics(&fi);
            Framework(*this, 26);
            TbTextSetMode(1);
            const std::string& title = info->titles[i];
            TbPenSetLocation(int16_t(x),
                int16_t(content.top + (content.bottom - content.top - fi.ascent - fi.descent - fi.leading) / 2 + fi.ascent));
            TbTextDrawBytes(title.data(), 0, int16_t(std::min<size_t>(title.size(), 255)));
        }
    }
    if (info->overflow) {
        const TbRect a = info->arrows;
        const int16_t mid = int16_t(a.right - 16);
        // The last shown tab's cut end, a zig-zag just before the buttons.
        if (info->lastVisible >= 1 && size_t(info->lastVisible) <= info->rects.size()) {
            const TbRect last = info->rects[size_t(info->lastVisible - 1)];
            // The zig-zag appears only when the last tab passes a.left - 5, the same limit as the
            // 37 in LayoutTabs. The offsets -1, 0, 1, 0 repeat in steps of 3 rows, in two lines
            // side by side.
            if (last.right > a.left - 5) {
                static const int kZig[4] = { -1, 0, 1, 0 };
                int k = 0;
                Framework(*this, 22);
                for (int32_t y = last.top; y < last.bottom - 4; y += 3, ++k)
                    Line(a.left - 6 + kZig[k % 4], y, a.left - 6 + kZig[k % 4], y + 2);
                k = 0;
                Framework(*this, 21);
                for (int32_t y = last.top + 1; y < last.bottom - 4; y += 3, ++k)
                    Line(a.left - 7 + kZig[k % 4], y, a.left - 7 + kZig[k % 4], y + 2);
            }
        }
        DrawTabScrollButton(TbRect { a.top, mid, int16_t(a.top + 16), a.right }, 2);
        DrawTabScrollButton(TbRect { a.top, int16_t(mid - 16), int16_t(a.top + 16), mid }, 3);
    }
}

// ---- Dials and rulers

void VI_Handler_Platinum::DrawDial(VIObj& o)
{
    PenAndColors keep;
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    const VIStruct& rec = o.Record();
    const TbRect& b = rec.rect;
    ClipSaver clip;
    clip.ClipToRect(b);
    TbRect oval = b;
    // The oval is twice as tall as the bounds and the clip hides its lower half, so the arcs show
    // as a half circle standing on the bottom edge.
    oval.bottom = int16_t(2 * b.bottom - b.top);
    int32_t d = 0;
    // d is the fill in degrees from the left end: value 90 in a range of 0 to 360 gives 45. An
    // empty range or a value that is not finite leaves it at 0.
    if (info.maximum > info.minimum && std::isfinite(info.value))
        d = std::clamp(int32_t((std::clamp(info.value, info.minimum, info.maximum) - info.minimum) /
                           ((info.maximum - info.minimum) / 180)),
            0, 180);
    RGBColor fill, needle, rim, shadow;
    if (StandardCode(rec.backColor)) {
        GetAccentColor(6, &fill);
        GetAccentColor(11, &needle);
        GetAccentColor(3, &rim);
        GetAccentColor(7, &shadow);
    } else {
        TintColor(rec.backColor, 0xAAAA, &fill);
        TintColor(rec.backColor, 0x5555, &needle);
        TintColor(rec.backColor, 0xDDDD, &rim);
        TintColor(rec.backColor, 0x8888, &shadow);
    }
    TbPenReset();
    TbForeColorSet(fill);
    // Arc angles run clockwise from the top, so -90 is the left end. The fill sweeps d degrees
    // from there and the grey takes the remaining 180 - d.
    if (d > 0)
        TbArcPaint(oval, -90, int16_t(d));
    if (d != 180) {
        Fore(0xCCCC);
        TbArcPaint(oval, int16_t(d - 90), int16_t(180 - d));
    }
    const int32_t cx = b.left + (b.right - b.left) / 2;
    if (d != 0) {
        // In this formula, with v growing downwards, 180 degrees is the left end and 270 the top,
        // so adding 180 turns the needle along with the fill. For d 90 the cosine is 0 and the
        // sine -1, straight up.
        const double a = (d + 180) * 3.14159 / 180;
        const double ocx = (oval.left + oval.right) / 2.0, ocy = (oval.top + oval.bottom) / 2.0;
        const int32_t x = int32_t(ocx + std::cos(a) * (oval.right - oval.left) / 2);
        const int32_t y = int32_t(ocy + std::sin(a) * (oval.bottom - oval.top) / 2);
        TbForeColorSet(needle);
        Line(x, y, cx, b.bottom - 2);
    }
    TbForeColorSet(rim);
    // The same arc is stroked with pens of 3, 2 and 1 pixels, each lying inside the oval's edge.
    // The thinner strokes cover the outer part of the thicker ones, which leaves the rim colour
    // innermost.
    TbPenSetSize(3, 3);
    if (d > 0)
        TbArcFrame(oval, -90, int16_t(d));
    Fore(0xFFFF);
    TbPenSetSize(2, 2);
    if (d > 0)
        TbArcFrame(oval, -90, int16_t(d));
    TbPenSetSize(1, 1);
    // The black part of the rim covers at least 112 degrees and follows the fill beyond that, then
    // fades to white. For d 120 black ends at 30, three greys of 8 degrees run to 54 and white
    // takes the last 36. Greys that pass the base are hidden by the clip.
    if (d > 112) {
        Fore(0);
        TbArcFrame(oval, -90, int16_t(d));
        Fore(0x7777);
        TbArcFrame(oval, int16_t(d - 90), 8);
        Fore(0xBBBB);
        TbArcFrame(oval, int16_t(d - 82), 8);
        Fore(0xEEEE);
        TbArcFrame(oval, int16_t(d - 74), 8);
        Fore(0xFFFF);
        if (156 - d > 0)
            TbArcFrame(oval, int16_t(d - 66), int16_t(156 - d));
    } else {
        Fore(0);
        TbArcFrame(oval, -90, 112);
        Fore(0x7777);
        TbArcFrame(oval, 22, 8);
        Fore(0xBBBB);
        TbArcFrame(oval, 30, 8);
        Fore(0xEEEE);
        TbArcFrame(oval, 38, 7);
        Fore(0xFFFF);
        TbArcFrame(oval, 45, 45);
    }
    Fore(0xFFFF);
    Line(b.left, b.bottom - 1, b.right - 1, b.bottom - 1);
    if (d != 0) {
        TbForeColorSet(needle);
        Line(b.left + 1, b.bottom - 2, d == 180 ? b.right - 2 : cx, b.bottom - 2);
        TbForeColorSet(shadow);
        Line(b.left + 2, b.bottom - 3, d == 180 ? b.right - 3 : cx - 2, b.bottom - 3);
    }
}

void VI_Handler_Platinum::DrawRuler(VIObj& o)
{
    PenAndColors keep;
    const RGBColor text = [] {
        RGBColor c;
        TbForeColorGet(&c);
        return c;
    }();
    VI_ThermoRulerInfo info;
    info.Compute(o, 16);
    if (info.flags == 63)
        return;
    const VIStruct& rec = o.Record();
    const TbRect& b = rec.rect;
    const bool vertical = info.vertical;
    const bool graduated = (info.flags & 0x10) != 0;
    const bool leading = (info.flags & 0x01) != 0;
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const bool standard = StandardCode(rec.backColor);
    auto level = [&](int32_t accent, uint16_t lightness) {
        RGBColor c;
        if (standard)
            GetAccentColor(accent, &c);
        else
            TintColor(rec.backColor, lightness, &c);
        return c;
    };
    TbPenReset();
    // The track, 7 pixels across.
    const int32_t across = !graduated ? (vertical ? 4 : 5) : leading ? (vertical ? 7 : 13) : 3;
    // The offset leaves room for the ticks: a horizontal track starts 13 down with ticks above it,
    // 3 with ticks below and 5 without ticks; a vertical one 7, 3 and 4 from the left.
    const TbRect track = vertical ? TbRect { b.top, int16_t(b.left + across), b.bottom, int16_t(b.left + across + 7) }
                                  : TbRect { int16_t(b.top + across), b.left, int16_t(b.top + across + 7), b.right };
    {
        const int32_t L = track.left, T = track.top, R = track.right, B = track.bottom;
        if (enabled) {
            Fore(0xAAAA);
            Line(L, B - 2, L, T + 1);
            Line(L + 1, T, R - 2, T);
            Fore(0xFFFF);
            Line(L + 1, B - 1, R - 1, B - 1);
            Line(R - 1, B - 1, R - 1, T + 1);
        }
        Fore(enabled ? 0 : 0x7777);
        FrameOctagon(Inset(track, 1), 5);
        Fore(enabled ? 0xAAAA : 0xBBBB);
        TbRectPaint(Inset(track, 2));
    }
    // The thumb, 16 across and 13 along (15 when graduated), centred on the value.
    const int32_t along = graduated ? 15 : 13;
    // For a vertical ruler the two 8s cancel, leaving b.bottom - position, so larger positions lie
    // higher. The thumb's odd length gives it a middle pixel: graduated and horizontal, with
    // b.left 0 and position 50, it runs from 43 to 58 around 50.
    const int32_t start = vertical ? b.bottom - 8 - (info.position - 8) : b.left + info.position;
    TbRect thumb = vertical
        ? TbRect { int16_t(start - along / 2), int16_t(track.left + 3 - 8), int16_t(start - along / 2 + along),
              int16_t(track.left + 3 + 8) }
        : TbRect { int16_t(track.top + 3 - 8), int16_t(start - along / 2), int16_t(track.top + 3 + 8),
              int16_t(start - along / 2 + along) };
    const RGBColor face = level(enabled ? 6 : 3, enabled ? 0xAAAA : 0xDDDD);
    const RGBColor outline = enabled ? Grey(0) : level(9, 0x7777);
    if (graduated) {
        const int32_t L = thumb.left, T = thumb.top, R = thumb.right, B = thumb.bottom;
        // Until TbPolygonRecordEnd the lines are recorded instead of drawn, so one outline can be
        // painted and then framed. TbPoint lists v before h while the line call takes h first, so
        // read the pairs as row, column. The thumb's tip points to the side with the ticks.
        TbPolygonRecordBegin();
        if (vertical && leading) {
            TbPenSetLocation(int16_t(R - 2), int16_t(T));
            for (TbPoint q : { TbPoint { int16_t(T), int16_t(L + 6) }, TbPoint { int16_t(T + 6), int16_t(L) },
                     TbPoint { int16_t(T + 8), int16_t(L) }, TbPoint { int16_t(B - 1), int16_t(L + 6) },
                     TbPoint { int16_t(B - 1), int16_t(R - 2) }, TbPoint { int16_t(B - 2), int16_t(R - 1) },
                     TbPoint { int16_t(T + 1), int16_t(R - 1) }, TbPoint { int16_t(T), int16_t(R - 2) } })
                TbLineDrawToPoint(q.h, q.v);
        } else if (vertical) {
            TbPenSetLocation(int16_t(L + 1), int16_t(T));
            for (TbPoint q : { TbPoint { int16_t(T), int16_t(L + 9) }, TbPoint { int16_t(T + 6), int16_t(R - 1) },
                     TbPoint { int16_t(T + 8), int16_t(R - 1) }, TbPoint { int16_t(B - 1), int16_t(L + 9) },
                     TbPoint { int16_t(B - 1), int16_t(L + 1) }, TbPoint { int16_t(B - 2), int16_t(L) },
                     TbPoint { int16_t(T + 1), int16_t(L) }, TbPoint { int16_t(T), int16_t(L + 1) } })
                TbLineDrawToPoint(q.h, q.v);
        } else if (leading) {
            TbPenSetLocation(int16_t(L + 1), int16_t(B - 1));
            for (TbPoint q : { TbPoint { int16_t(B - 1), int16_t(R - 2) }, TbPoint { int16_t(B - 2), int16_t(R - 1) },
                     TbPoint { int16_t(T + 6), int16_t(R - 1) }, TbPoint { int16_t(T), int16_t(L + 8) },
                     TbPoint { int16_t(T), int16_t(L + 6) }, TbPoint { int16_t(T + 6), int16_t(L) },
                     TbPoint { int16_t(B - 2), int16_t(L) }, TbPoint { int16_t(B - 1), int16_t(L + 1) } })
                TbLineDrawToPoint(q.h, q.v);
        } else {
            TbPenSetLocation(int16_t(L + 1), int16_t(T));
            for (TbPoint q : { TbPoint { int16_t(T), int16_t(R - 2) }, TbPoint { int16_t(T + 1), int16_t(R - 1) },
                     TbPoint { int16_t(T + 9), int16_t(R - 1) }, TbPoint { int16_t(B - 1), int16_t(L + 8) },
                     TbPoint { int16_t(B - 1), int16_t(L + 6) }, TbPoint { int16_t(T + 9), int16_t(L) },
                     TbPoint { int16_t(T + 1), int16_t(L) }, TbPoint { int16_t(T), int16_t(L + 1) } })
                TbLineDrawToPoint(q.h, q.v);
        }
        TbPolygon shape = TbPolygonRecordEnd();
        TbForeColorSet(face);
        TbPolygonPaint(shape);
        TbForeColorSet(outline);
        TbPolygonFrame(shape);
    } else {
        TbForeColorSet(face);
        TbRectPaint(Inset(thumb, 1));
        TbForeColorSet(outline);
        FrameOctagon(thumb, 5);
    }
    if (enabled) {
        const TbRect in = Inset(thumb, 1);
        TbForeColorSet(level(2, 0xEEEE));
        Line(in.left + 1, in.top, in.right - 2, in.top);
        TbForeColorSet(level(4, 0xCCCC));
        Line(in.left, in.top + 1, in.left, in.bottom - 2);
        TbForeColorSet(level(9, 0x7777));
        Line(in.left + 1, in.bottom - 1, in.right - 2, in.bottom - 1);
        Line(in.right - 1, in.top + 1, in.right - 1, in.bottom - 2);
        // The grip across the thumb's middle.
        TbForeColorSet(level(11, 0x5555));
        const int32_t mx = (thumb.left + thumb.right) / 2, my = (thumb.top + thumb.bottom) / 2;
        if (vertical)
            Line(thumb.left + 4, my, thumb.right - 5, my);
        else
            Line(mx, thumb.top + 4, mx, thumb.bottom - 5);
    }
    TbForeColorSet(text);
    DrawGraduation(o, info, track, 8);
}

void VI_Handler_Platinum::DrawGraduation(VIObj& o, const VI_ThermoRulerInfo& info, const TbRect& bar, int32_t inset)
{
    // The comparisons are written as negated so that values that are not numbers fail them too.
    // The test on steps below also bounds the loop: under one step or over 10000 draws nothing.
    if (!(info.flags & 0x10) || !(info.maximum > info.minimum) || !(info.step > 0))
        return;
    const double steps = (info.maximum - info.minimum) / info.step;
    if (!(steps >= 1 && steps <= 10000))
        return;
    const VIStruct& rec = o.Record();
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const bool leading = (info.flags & 0x01) != 0;
    const bool labels = (info.flags & 0x02) != 0;
    const bool vertical = info.vertical;
    const int32_t from = (vertical ? bar.bottom : bar.left) + (vertical ? -inset : inset);
    const int32_t length = (vertical ? bar.bottom - bar.top : bar.right - bar.left) - 2 * inset;
    if (length <= 0)
        return;
    // A length of 100 for 0 to 10 in steps of 3 gives 3.33 steps and a spacing of 30: ticks at 0,
    // 30, 60 and 90, labelled 0, 3, 6 and 9. The maximum itself then gets no tick.
    const double spacing = length / steps;
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    PenAndColors keep;
    TbPenReset();
    // The ticks run 2 to 7 pixels out from the bar's side.
    const int32_t near = vertical ? (leading ? bar.left - 2 : bar.right + 1) : (leading ? bar.top - 2 : bar.bottom + 1);
    const int32_t far = leading ? near - 5 : near + 5;
    for (int32_t i = 0; i <= int32_t(steps); ++i) {
        const int32_t at = vertical ? from - int32_t(i * spacing) : from + int32_t(i * spacing);
        auto tick = [&](int32_t d) {
            if (vertical)
                Line(near, at + d, far, at + d);
            else
                Line(at + d, near, at + d, far);
        };
        if (enabled) {
            Fore(0);
            tick(0);
            Fore(0xFFFF);
            tick(-1);
            Fore(0x9999);
            tick(1);
        } else {
            Fore(0x7777);
            tick(0);
        }
        if (!labels)
            continue;
        char label[64];
        // The value is worked out from i each time instead of being added up, so rounding errors
        // do not build up along the scale.
        const int n = std::snprintf(label, sizeof label, "%g", info.minimum + i * info.step);
        if (n <= 0)
            continue;
        const int16_t w = TbTextMeasureBytes(label, 0, int16_t(n));
        // The background is saved around ApplyColors and put back after the label; the next tick
        // sets the foreground anew.
        RGBColor back;
        TbBackColorGet(&back);
        ApplyColors(o);
        TbTextSetMode(1);
        // Vertical labels start 8 pixels beyond the ticks, those on the left moved by their own
        // width so that they end there, with the baseline half an ascent below the tick.
        // Horizontal ones are centred on the tick.
        if (vertical) {
            const int32_t x = leading ? far - 8 - w : far + 8;
            TbPenSetLocation(int16_t(x), int16_t(at + fi.ascent / 2));
        } else {
            const int32_t y = leading ? far - 2 - fi.descent : far + 2 + fi.ascent;
            TbPenSetLocation(int16_t(at - w / 2), int16_t(y));
        }
        TbTextDrawBytes(label, 0, int16_t(n));
        TbBackColorSet(back);
    }
}

} // namespace appearance
