/*
 * Draws each control from the VIStruct record of its VIObj through Tb* drawing calls, using gdi
 * only for two system colours and the ruler's thumb. Apart from DrawEmptyArea, DrawLineGlyph and
 * DrawBevelFrame, each drawing method first takes a PenAndColors guard, so it can change pen and
 * colours and return early. Layers go on from back to front, and later steps count on covering
 * earlier ones. The shape methods either draw a border style themselves, pass it to the base
 * class, or set leftToCaller so that the caller draws the plain shape.
 */
#include "forms/appearance/VI_Handler_311.h"

#include "forms/appearance/AIcon.h"
#include "forms/appearance/AppearanceSupport.h"
#include "forms/runtime/InterfaceObjects.h"
#include "host/SystemColors.h"

#include <algorithm>
#include <cmath>

namespace appearance {

namespace {

void Line(int32_t h1, int32_t v1, int32_t h2, int32_t v2)
{
    TbPenSetLocation(int16_t(h1), int16_t(v1));
    TbLineDrawToPoint(int16_t(h2), int16_t(v2));
}

// Captures the pen on entry and puts it back in the destructor, so an early return needs no
// cleanup. The colors member is destroyed after the destructor body, so the pen goes back first.
struct PenAndColors {
    PenAndColors() { TbPenStateGet(&pen); }
    ~PenAndColors() { TbPenStateSet(pen); }
    TbPenState pen;
    RGBSaver colors;
};

// False only when both colours match one of the two default pairs: the look codes -1 and -2, or
// black on white. A mixed pair such as -1 with 0xFFFFFF therefore counts as the object's own
// colours and keeps the system highlight colour out of the drawing.
bool HasOwnColor(const VIStruct& r)
{
    return !((r.foreColor == -1 && r.backColor == -2) || (r.foreColor == 0 && r.backColor == 0xFFFFFF));
}

constexpr RGBColor kWhite { 0xFFFF, 0xFFFF, 0xFFFF };
constexpr RGBColor kBlack { 0, 0, 0 };

// Works on a copy, so the caller's rectangle stays as it was. Negative amounts grow the result:
// -1, -1 adds one pixel on each side.
TbRect Inset(TbRect r, int16_t dh, int16_t dv)
{
    TbRectInset(&r, dh, dv);
    return r;
}

// Has to be read before a method sets its first colour, as the object's own colour is needed again
// later.
RGBColor CurrentFore()
{
    RGBColor c;
    TbForeColorGet(&c);
    return c;
}

} // namespace

// For a code outside -1 to -6 it returns false and leaves *rgb untouched, so the caller must check
// the result before using the colour.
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
    // The right and bottom edges are exclusive: with left 4 the glyph covers columns 4 to 15,
    // which is why the cross below ends at right - 1 and bottom - 1.
    const TbRect box { top, left, int16_t(top + 12), int16_t(left + 12) };
    const bool radio = rec.drawingClass == kClassRadio;
    // Value 2 means mixed only for a check box with kVIThreeState. Without that flag it draws the
    // cross like any other nonzero value, and a radio button draws its dot.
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
    // The outline comes last because the grey fill covers the whole box, edges included.
    if (radio)
        TbOvalFrame(box);
    else
        TbRectFrame(box);
}

// Unlike the methods with a guard, this leaves its state behind: the pen is reset and the
// foreground is black on return, whatever they were before.
void VI_Handler_311::DrawEmptyArea(VIObj& o)
{
    TbPenReset();
    TbForeColorSet(kWhite);
    TbRectPaint(o.Record().rect);
    TbForeColorSet(RGBColor { 0, 0, 0 });
}

// Paints the default ring, the face with its bevel, the focus frame and then the title. The
// title's colour is read first, because the steps before it replace the foreground.
void VI_Handler_311::DrawPushButton(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    RGBColor text;
    TbForeColorGet(&text);
    TbPenReset();
    const TbRect& r = rec.rect;
    const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    // The ring lies one pixel outside the record's rectangle, so a default button marks pixels
    // beyond its own bounds.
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
    // A pressed button gets shadow along the top and left only, with no highlight. The face is
    // painted one pixel in, and the frame then covers the edge left bare.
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
        // Two nested shadow lines run along the bottom and right. For a button 80 wide and 24 high
        // at 0, 0 the outer pair uses row 22 and column 78, the inner pair row 21 and column 77.
        Line(L + 1, B - 2, R - 2, B - 2);
        Line(R - 2, B - 2, R - 2, T + 1);
        Line(L + 2, B - 3, R - 3, B - 3);
        Line(R - 3, B - 3, R - 3, T + 2);
        TbForeColorSet(SystemColor(3));
        // Each highlight line stops one pixel short of the shadow it would meet, so the shared
        // corners stay in shadow. In the 80 by 24 button the outer highlight ends at column 77 and
        // row 21.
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
    // Titles are Pascal strings with the length in byte 0, so a zero there means there is no text
    // to draw.
    if (!rec.title || rec.title[0] == 0)
        return;
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t w = TbTextMeasurePascal(rec.title);
    int32_t x = L + ((R - L) - w) / 2;
    // The baseline sits a third of the text height below the middle: with a height of 24, ascent
    // 11 and descent 3 it is 12 + 14 / 3 = 16.
    int32_t y = T + (B - T) / 2 + (fi.ascent + fi.descent) / 3;
    if (pressed) {
        TbBackColorSet(face);
        ++x;
        ++y;
    }
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const RGBColor grey = SystemColor(5);
    // If the system's grey text equals the face, a disabled title would vanish into the button, so
    // the normal text colour is used instead.
    const bool greyIsFace = grey.red == face.red && grey.green == face.green && grey.blue == face.blue;
    TbForeColorSet(!enabled && !greyIsFace ? grey : text);
    ClipSaver clip;
    // Clips only when the title does not fit inside a 3 pixel margin. A pressed button gives up
    // one pixel of margin at the right and bottom, matching the title's shift by one pixel.
    if (w > (R - L) - 6 || fi.ascent + fi.descent > (B - T) - 6) {
        const int16_t far = int16_t(pressed ? 2 : 3);
        clip.ClipToRect(TbRect { int16_t(T + 3), int16_t(L + 3), int16_t(B - far), int16_t(R - far) });
    }
    TbTextSetMode(1);
    TbPenSetLocation(int16_t(x), int16_t(y));
    TbTextDrawPascal(rec.title);
}

// Draws the title, dims it when disabled, and adds the glyph and focus frame only afterwards, so
// the dimming does not touch those two.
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
    // Distance from the control's top to the text line, shared by the title and the focus frame. A
    // height of 20 and a line height of 16 give 2; it goes negative when the line is taller than
    // the control.
    const int32_t f = (h - lineHeight) / 2;
    const bool rtl = TextDirection() < 0;
    // The 20 pixels hold a 4 pixel margin, the 12 pixel glyph and a 4 pixel gap. Right to left
    // mirrors this, with the title ending 20 pixels before the right edge.
    const int32_t x = rtl ? b.right - w - 20 : b.left + 20;
    TbTextSetMode(1);
    if (rec.title && rec.title[0]) {
        TbPenSetLocation(int16_t(x), int16_t(b.top + f + fi.ascent + fi.leading));
        TbTextDrawPascal(rec.title);
    }
    // Painting the grey pattern in bic mode knocks pixels out of the title already drawn. Mode and
    // pattern must go back to normal, as the glyph is drawn with the same pen.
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

// Blocks are 6 pixels long and start 9 apart, beginning 3 pixels from the left, or from the bottom
// when vertical.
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
    // Set only after the frame is drawn, so the highlight colour applies to the blocks alone. An
    // object with its own colours keeps them for the blocks too.
    if (!HasOwnColor(rec))
        TbForeColorSet(ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)));
    const bool vertical = info.vertical;
    const int32_t length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    const int32_t n = ThermometerBlocks(info.value, info.minimum, info.maximum, length);
    for (int32_t i = 0; i < n; ++i) {
        if (vertical) {
            const int32_t bottom = bar.bottom - 3 - i * 9;
            // Cuts the last block off 2 pixels inside the bar, and the loop stops once nothing is
            // left. In a horizontal bar 20 wide, blocks cover 3 to 9 and 12 to 18; a third would
            // start at 21 and is dropped.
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

namespace appearance {

// Draws the border around the area, starting one pixel outside it, so the contents are not
// covered. The style comes from the virtual GetBorderStyle rather than straight from the record,
// so a derived look can substitute its own.
void VI_Handler_311::DrawBorderedArea(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const RGBColor own = CurrentFore();
    const TbRect r = Inset(rec.rect, -1, -1);
    TbPenReset();
    const int16_t style = GetBorderStyle(o);
    switch (style) {
    case 1:
        TbRectFrame(r);
        break;
    case 2:
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(r);
        break;
    case 3:
    case 4:
        TbForeColorSet(TheSystemColors().buttonText);
        TbRectFrame(r);
        TbForeColorSet(own);
        // The second line lies just outside the box in the object's own colour: along the top and
        // left for style 4, along the bottom and right for style 3.
        if (style == 4) {
            Line(r.left - 1, r.bottom + 1, r.left - 1, r.top - 1);
            Line(r.left - 1, r.top - 1, r.right - 1, r.top - 1);
        } else {
            Line(r.left + 1, r.bottom, r.right, r.bottom);
            Line(r.right, r.bottom, r.right, r.top + 1);
        }
        break;
    case 5: {
        // DrawRectangle reads its rectangle and style from the record, so it gets a second VIObj
        // with the widened rectangle. For kClassBordered it widens by 3 more, which puts the outer
        // frame 4 pixels outside the area and the inner one 2 pixels outside.
        VIObj copy(o);
        copy.Record().rect = r;
        copy.Record().borderStyle = 5;
        DrawRectangle(copy);
        break;
    }
    default:
        break;
    }
    // Stands apart from the switch, so a focused object of kind 23 gets this frame 3 pixels out
    // even when no border style matched.
    if ((rec.flags & kVIFocused) && rec.kind == 23) {
        TbPenReset();
        TbForeColorSet(TheSystemColors().buttonText);
        TbRectFrame(Inset(rec.rect, -3, -3));
    }
}

void VI_Handler_311::DrawRectangle(VIObj& o)
{
    PenAndColors keep;
    VIStruct& rec = o.Record();
    const int16_t style = rec.borderStyle;
    if (style == 3 || style == 4) {
        const RGBColor own = CurrentFore();
        // Gives up one pixel at the right and bottom, so that the box and its extra line together
        // still fit the original rectangle.
        TbRect r = rec.rect;
        --r.right;
        --r.bottom;
        TbForeColorSet(TheSystemColors().buttonText);
        if (style == 4) {
            // A drop shadow along the right and bottom.
            Line(r.left + 1, r.bottom, r.right, r.bottom);
            Line(r.right, r.bottom, r.right, r.top + 1);
        } else {
            // Lit from the top left: the line there, the box one pixel down and right.
            Line(r.left, r.bottom - 1, r.left, r.top);
            Line(r.left, r.top, r.right - 1, r.top);
            TbRectOffset(&r, 1, 1);
        }
        TbForeColorSet(own);
        TbRectFrame(r);
        // Changes the record: its rectangle becomes the interior of the box. For style 4, a 20 by
        // 10 rectangle at 0, 0 comes back as columns 1 to 18 and rows 1 to 8, exclusive at the
        // end.
        rec.rect = Inset(r, 1, 1);
        return;
    }
    if (style == 5) {
        const TbRect r = rec.drawingClass == kClassBordered ? Inset(rec.rect, -3, -3) : rec.rect;
        TbRectFrame(r);
        TbRectFrame(Inset(r, 2, 2));
        return;
    }
    // No style was drawn here, so the flag hands the shape back to the caller.
    rec.leftToCaller = 1;
}

// Only the double border is drawn here; styles 3 and 4 are left to the caller like the rest.
void VI_Handler_311::DrawRoundRect(VIObj& o)
{
    PenAndColors keep;
    VIStruct& rec = o.Record();
    if (rec.borderStyle != 5) {
        rec.leftToCaller = 1;
        return;
    }
    TbRoundRectFrame(rec.rect, 10, 10);
    TbRoundRectFrame(Inset(rec.rect, 2, 2), 10, 10);
}

void VI_Handler_311::DrawOval(VIObj& o)
{
    PenAndColors keep;
    VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    const int16_t style = rec.borderStyle;
    if (style == 3 || style == 4) {
        const bool raised = style == 3;
        if (HasOwnColor(rec)) {
            // In the object's colours: the lit half in the white pen, the other in black.
            TbPenSetPattern(raised ? kTbPatWhite : kTbPatBlack);
            // Angles run clockwise from the top, so 180 degrees from -135 cover the upper left
            // half, and 180 from 45 the lower right half.
            TbArcFrame(rec.rect, -135, 180);
            TbPenSetPattern(raised ? kTbPatBlack : kTbPatWhite);
            TbArcFrame(rec.rect, 45, 180);
            return;
        }
        TbForeColorSet(raised ? c.buttonHighlight : c.buttonShadow);
        TbArcFrame(rec.rect, -135, 180);
        TbForeColorSet(raised ? c.buttonShadow : c.buttonHighlight);
        TbArcFrame(rec.rect, 45, 180);
        return;
    }
    if (style == 5) {
        TbOvalFrame(rec.rect);
        TbOvalFrame(Inset(rec.rect, 2, 2));
        return;
    }
    rec.leftToCaller = 1;
}

void VI_Handler_311::DrawLine(VIObj& o)
{
    PenAndColors keep;
    VIStruct& rec = o.Record();
    const int16_t style = rec.borderStyle;
    // Other styles use the classic line, still under this method's guard.
    if (style != 3 && style != 4 && style != 5) {
        VI_Handler_2000::DrawLine(o);
        return;
    }
    const TbRect& r = rec.rect;
    // Bit 0 of styleByte picks the diagonal: set, the line runs from the bottom left up to the top
    // right; clear, from the top left down.
    const bool rising = (rec.styleByte & 1) != 0;
    const int32_t x1 = r.left, y1 = rising ? r.bottom - 1 : r.top;
    const int32_t x2 = r.right - 1, y2 = rising ? r.top : r.bottom - 1;
    // Decides where the second line goes: one pixel to the right for a rectangle at most one pixel
    // wide, otherwise one pixel down, even for a steep diagonal.
    const bool vertical = r.right - r.left <= 1 || (r.bottom - r.top > r.right - r.left && x1 == x2);
    const int32_t dx = vertical ? 1 : 0, dy = vertical ? 0 : 1;
    if (style == 5) {
        Line(x1, y1, x2, y2);
        Line(x1 + dx, y1 + dy, x2 + dx, y2 + dy);
        return;
    }
    const RGBColor own = CurrentFore();
    // The shadow goes first so that the object's own line wins wherever the two overlap.
    TbForeColorSet(TheSystemColors().buttonShadow);
    Line(x1 + dx, y1 + dy, x2 + dx, y2 + dy);
    TbForeColorSet(own);
    Line(x1, y1, x2, y2);
}

void VI_Handler_311::DrawRuler(VIObj& o)
{
    PenAndColors keep;
    const RGBColor text = CurrentFore();
    VI_ThermoRulerInfo info;
    // This first pass finds the orientation, which the margin of the second pass depends on.
    info.Compute(o, 0);
    if (info.flags == 63)
        return;
    // The graduation's end margins: 4 along a vertical ruler, 10 along a horizontal one.
    info.Compute(o, info.vertical ? 4 : 10);
    const VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    const TbRect& bar = rec.rect;
    const bool vertical = info.vertical;
    // The thumb is an icon, one for each orientation. If it cannot be loaded, the method leaves
    // before painting anything, groove included.
    const AIcon icon(vertical ? 820 : 818);
    if (!icon.IsLoaded())
        return;
    const TbRect groove = vertical
        ? TbRect { bar.top, int16_t(bar.left + 3), int16_t(bar.bottom - 1), int16_t(bar.left + 10) }
        : TbRect { int16_t(bar.top + 3), bar.left, int16_t(bar.top + 10), int16_t(bar.right - 1) };
    TbForeColorSet(c.buttonFace);
    TbRectPaint(groove);
    TbForeColorSet(c.buttonShadow);
    Line(groove.left, groove.bottom - 1, groove.left, groove.top);
    Line(groove.left, groove.top, groove.right - 1, groove.top);
    TbForeColorSet(c.highlightText);
    Line(groove.left, groove.bottom - 1, groove.right - 1, groove.bottom - 1);
    Line(groove.right - 1, groove.bottom - 1, groove.right - 1, groove.top);
    const int32_t thumb = vertical ? icon.Height() : icon.Width();
    const int32_t length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    int32_t at = 0;
    // An empty range would divide by zero, and a bar no longer than the thumb has no room to move,
    // so the thumb then stays at 0. Otherwise, length 120, thumb 20 and value 25 in 0 to 100 give
    // 100 * 25 / 100 = 25.
    if (info.maximum > info.minimum && std::isfinite(info.value) && length > thumb) {
        const double v = std::clamp(info.value, info.minimum, info.maximum);
        at = int32_t((length - thumb) * (v - info.minimum) / (info.maximum - info.minimum));
    }
    // A vertical ruler counts from the bottom, so an offset of 0 puts the thumb at the lower end.
    const TbRect t = vertical ? icon.RectAt(int16_t(bar.bottom - at - thumb), bar.left)
                              : icon.RectAt(bar.top, int16_t(bar.left + at));
    TbForeColorSet(text);
    // Ticks go on before the icon, so the thumb covers any it overlaps.
    DrawRulerTicks(o, info, 0, false, true);
    if (gdi::HDC dc = o.Context().NativeDC()) {
        o.Context().BeginNativeDrawing();
        icon.Draw(dc, t);
        o.Context().EndNativeDrawing();
    }
}

void VI_Handler_311::DrawDial(VIObj& o)
{
    PenAndColors keep;
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    const VIStruct& rec = o.Record();
    const bool own = HasOwnColor(rec);
    const RGBColor ownColor = CurrentFore();
    {
        ClipSaver clip;
        clip.ClipToRect(rec.rect);
        TbRect oval = rec.rect;
        // Doubles the height so that the oval's upper half fills the rectangle, with the clip
        // cutting off the rest: top 10 and bottom 60 give an oval bottom of 110, centred on 60.
        oval.bottom = int16_t(2 * rec.rect.bottom - rec.rect.top);
        const int16_t a = int16_t(DialAngle(info.value, info.minimum, info.maximum));
        TbPenReset();
        if (!own)
            TbForeColorSet(ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)));
        // The sweep starts at the left end, -90, and goes clockwise. An angle of 45 fills -90 to
        // -45 in black and the remaining 135 degrees in white; an empty part is skipped.
        if (a > 0)
            TbArcFillPattern(oval, -90, a, kTbPatBlack);
        if (a < 180)
            TbArcFillPattern(oval, int16_t(a - 90), int16_t(180 - a), kTbPatWhite);
        TbForeColorSet(own ? ownColor : TheSystemColors().buttonText);
        TbArcFrame(oval, -90, 180);
        Line(rec.rect.left, rec.rect.bottom - 1, rec.rect.right - 1, rec.rect.bottom - 1);
    }
    // Runs after the inner block has closed, so it applies to the finished dial, outside the
    // clip's scope.
    if (!(rec.flags & kVIEnabled))
        HiliteRectInColors(rec.rect);
}

void VI_Handler_311::DrawPopupMenu(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const SystemColors& sc = TheSystemColors();
    const TbRect& b = rec.rect;
    TbPenReset();
    TbBackColorSet(SystemColor(2));
    TbRectErase(b);
    TbForeColorSet(SystemColor(0));
    TbRectFrame(b);
    // The face inside the frame: lit along its top and left, shadowed along its
    // bottom and right.
    TbRect r = Inset(b, 1, 1);
    // Frames all four sides in highlight, then overdraws the right and bottom with shadow. The
    // shadow and highlight pair further left forms an etched divider before the arrow.
    TbForeColorSet(SystemColor(6));
    TbRectFrame(r);
    TbForeColorSet(SystemColor(1));
    Line(r.right - 1, r.top + 1, r.right - 1, r.bottom - 1);
    Line(r.right - 1, r.bottom - 1, r.left + 1, r.bottom - 1);
    Line(r.right - 15, r.top + 1, r.right - 15, r.bottom - 2);
    TbForeColorSet(SystemColor(6));
    Line(r.right - 14, r.top + 1, r.right - 14, r.bottom - 2);
    // The arrow: four rows 8, 6, 4 and 2 wide, 3 left and 2 above the box's centre.
    const TbRect box { int16_t(b.top + 1), int16_t(r.right - 13), int16_t(b.bottom - 2), int16_t(r.right - 2) };
    const int32_t cx = (box.left + box.right) / 2 - 3, cy = (box.top + box.bottom) / 2 - 2;
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    auto arrow = [&](int32_t dx, int32_t dy) {
        for (int32_t i = 0; i < 4; ++i)
            Line(cx + dx + i, cy + dy + i, cx + dx + 7 - i, cy + dy + i);
    };
    if (enabled) {
        TbForeColorSet(sc.buttonText);
        arrow(0, 0);
    } else {
        // A disabled arrow looks engraved: a highlight copy one pixel down and right, then the
        // shadow copy over it. The title below is treated the same way.
        TbForeColorSet(sc.buttonHighlight);
        arrow(1, 1);
        TbForeColorSet(sc.buttonShadow);
        arrow(0, 0);
    }
    if (!rec.title || rec.title[0] == 0)
        return;
    // Ends at the divider, so the title's box stays clear of the arrow.
    TbRect title { r.top, r.left, r.bottom, int16_t(r.right - 15) };
    TbTextSetMode(1);
    if (!enabled) {
        TbRect raised = title;
        TbRectOffset(&raised, 1, 1);
        TbForeColorSet(SystemColor(6));
        DrawTextInBox(rec.title + 1, rec.title[0], raised, 11, 11, false);
        TbForeColorSet(SystemColor(5));
    } else {
        TbForeColorSet(sc.buttonText);
        // A nonzero value moves the title's left and top in by one pixel.
        if (rec.value != 0) {
            ++title.left;
            ++title.top;
        }
    }
    DrawTextInBox(rec.title + 1, rec.title[0], title, 11, 11, false);
}

// Leaves the foreground black on return instead of restoring it.
void VI_Handler_311::DrawBevelFrame(VIObj& o)
{
    VI_Handler_2000::DrawBevelFrame(o);
    TbForeColorSet(kBlack);
}

} // namespace appearance
