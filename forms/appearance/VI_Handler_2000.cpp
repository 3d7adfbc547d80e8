/*
 * Paints form controls with system colours: one-pixel light and dark lines make parts look raised
 * or sunken, and GDI paints icons, scroll bar parts and caption faces. A drawing method takes the
 * object's VIStruct from Record(), turns its flags, value and border style into coordinates and
 * colours, and draws on the current port. GDI output goes to the context's NativeDC(), between
 * BeginNativeDrawing and EndNativeDrawing. Value displays keep their arithmetic in small functions
 * that clamp the value and return 0 for an empty range. The line, rectangle, round rectangle and
 * oval methods set leftToCaller for styles they don't draw, and some methods change the record's
 * rectangle, so the record can differ after a call.
 */
#include "forms/appearance/VI_Handler_2000.h"

#include "forms/appearance/AIcon.h"
#include "forms/appearance/AppearanceSupport.h"
#include "host/SystemColors.h"

#include <algorithm>
#include <cmath>

namespace appearance {

namespace {

// Works on a copy, so the caller's rectangle stays as it was. Negative amounts grow it: -1, -1
// adds a pixel on each side.
TbRect Inset(TbRect r, int16_t dh, int16_t dv)
{
    TbRectInset(&r, dh, dv);
    return r;
}

// Takes the horizontal coordinate first, while a braced TbRect lists top before left. The 32-bit
// parameters let callers pass sums without casts; they are narrowed to 16 bits here.
void Line(int32_t h1, int32_t v1, int32_t h2, int32_t v2)
{
    TbPenSetLocation(int16_t(h1), int16_t(v1));
    TbLineDrawToPoint(int16_t(h2), int16_t(v2));
}

void Fore(const RGBColor& c) { TbForeColorSet(c); }

// Asks the system at the time of the call, so nothing is cached here.
RGBColor Sys(int32_t index) { return ColorRefToRGB(gdi::GetSysColor(index)); }

RGBColor Fw(int32_t code) { return VI_Handler::FrameworkColor(3, code); }

// Keeps the pen and both colours of the current port for the length of a drawing.
struct PenAndColors {
    PenAndColors() { TbPenStateGet(&pen); }
    // The pen is put back here; the colours member is destroyed after this body has run. Declare
    // the object before the first pen or colour change, so that early returns restore them too.
    ~PenAndColors() { TbPenStateSet(pen); }
    TbPenState pen;
    RGBSaver colors;
};

// The edge of a rectangle: top and left in one colour, bottom and right in the other.
void Edge(const TbRect& r, const RGBColor& topLeft, const RGBColor& bottomRight)
{
    Fore(topLeft);
    // Right and bottom lie just outside the rectangle, hence the -1: for 0 to 10 the lines run
    // along 0 and 9.
    Line(r.left, r.bottom - 1, r.left, r.top);
    Line(r.left, r.top, r.right - 1, r.top);
    // Drawn second, so the bottom left and top right corners, which both pairs of lines touch, end
    // in this colour. It also stays behind as the foreground colour.
    Fore(bottomRight);
    Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
    Line(r.right - 1, r.bottom - 1, r.right - 1, r.top);
}

// The field order changes here: RECT starts with left, TbRect with top.
gdi::RECT ToRECT(const TbRect& r) { return gdi::RECT { r.left, r.top, r.right, r.bottom }; }

// Two pairs count as no colour of its own: -1 with -2, and 0 with 0xFFFFFF. Both halves must
// match, so foreColor 0 with backColor -2 is an own colour.
bool HasOwnColor(const VIStruct& r)
{
    return !((r.foreColor == -1 && r.backColor == -2) || (r.foreColor == 0 && r.backColor == 0xFFFFFF));
}

} // namespace

RGBColor VI_Handler_2000::SystemColor(int32_t n)
{
    static const int32_t kTable[7] = { gdi::COLOR_WINDOWFRAME, gdi::COLOR_BTNSHADOW, gdi::COLOR_BTNFACE,
        gdi::COLOR_HIGHLIGHTTEXT, gdi::COLOR_BTNTEXT, gdi::COLOR_GRAYTEXT, gdi::COLOR_BTNHIGHLIGHT };
    // An index out of range takes the nearest end of the table: -3 gives the window frame colour
    // and 9 the button highlight.
    return Sys(kTable[std::clamp(n, 0, 6)]);
}

// DrawBevelFace tests this pointer before use. After Terminate, kinds 2001 and 2010 still get
// their edge but no gradient.
void VI_Handler_2000::Initialize() { gradientFill_ = gdi::GradientFill; }
void VI_Handler_2000::Terminate() { gradientFill_ = nullptr; }

void VI_Handler_2000::GetTextRect(VIObj& o, TbRect* r)
{
    *r = Inset(o.Record().rect, 2, 2);
    // With the inset of 2 this makes 3 pixels on the left and 18 on the right: a rectangle from 0
    // to 100 gives text from 3 to 82.
    r->left += 1;
    r->right -= 16;
}

bool VI_Handler_2000::IsThemedPart(VIObj& o) { return o.Record().drawingClass == kClassBevel; }

// Scroll bars answer true whatever else their record says; the other classes keep the base class's
// answer.
bool VI_Handler_2000::HasTransparentBackground(VIObj& o)
{
    if (o.Record().drawingClass == kClassScrollBar)
        return true;
    return VI_Handler::HasTransparentBackground(o);
}

// Codes -1 to -6 are answered from the system colours. Any other code returns false and leaves
// *rgb untouched, so the caller must test the result before using the colour.
bool VI_Handler_2000::GetLookColor(int32_t code, RGBColor* rgb)
{
    const SystemColors& c = TheSystemColors();
    switch (code) {
    case -1: *rgb = c.buttonText; return true;
    case -2: *rgb = c.buttonFace; return true;
    case -3: *rgb = c.buttonShadow; return true;
    case -4: *rgb = c.highlightText; return true;
    case -5: *rgb = c.lightGrey; return true;
    case -6: *rgb = c.buttonHighlight; return true;
    default: return false;
    }
}

int16_t VI_Handler_2000::GetBorderStyle(VIObj& o)
{
    const int16_t style = o.Record().borderStyle;
    // Style 6 is settled by the object's kind; other styles pass through unchanged. The listed
    // kinds get 4, and the rest get -1, which matches no case in DrawBorderedArea, so no border is
    // drawn.
    if (style != 6)
        return style;
    switch (o.Record().kind) {
    case 0: case 1: case 6: case 18: case 22: case 23: case kKindNone:
        return 4;
    default:
        return -1;
    }
}

void VI_Handler_2000::DrawEmptyArea(VIObj& o)
{
    TbPenReset();
    Fore(TheSystemColors().buttonFace);
    TbRectPaint(o.Record().rect);
    // No saver is used here, so the foreground colour stays black after the call.
    Fore(TheSystemColors().black);
}

void VI_Handler_2000::DrawPushButton(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    // The object's text colour as ApplyColors left it: the bevel's lines change the pen.
    RGBColor text;
    TbForeColorGet(&text);
    TbPenReset();
    TbBackColorSet(SystemColor(2));
    TbRect r = rec.rect;
    TbRectErase(r);
    // kHiliteOutside counts here but not in the bevel test below: such a button with value 0 gets
    // the dark frame yet keeps its raised bevel.
    const bool pressed = o.hilite == kHilitePressed || o.hilite == kHiliteOutside || rec.value != 0;
    if ((rec.flags & kVIDefault) || pressed) {
        Fore(SystemColor(0));
        TbRectFrame(r);
        // The bevel moves in by one pixel to make room for the dark frame. The focus frame and the
        // title are placed from rec.rect instead, so they don't move when the frame appears.
        TbRectInset(&r, 1, 1);
    }
    if (rec.flags & kVIFocused) {
        Fore(SystemColor(0));
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(Inset(rec.rect, 3, 3));
        // The gray pattern has to be undone before the bevel, or its lines would be dotted too.
        TbPenSetPattern(kTbPatBlack);
    }
    if (o.hilite == kHilitePressed || rec.value != 0) {
        Fore(SystemColor(1));
        TbRectFrame(r);
    } else {
        // Three passes, the later ones covering the earlier. On a button 20 wide and 10 high,
        // Fw(22) is left on column 19 and row 9, the highlight on column 0 and row 0, and the
        // shadow takes column 18 and row 8.
        Fore(Fw(22));
        TbRectFrame(r);
        TbRect in = r;
        in.bottom -= 1;
        in.right -= 1;
        Fore(SystemColor(6));
        TbRectFrame(in);
        Fore(SystemColor(1));
        Line(r.right - 2, r.top + 1, r.right - 2, r.bottom - 2);
        Line(r.right - 2, r.bottom - 2, r.left + 1, r.bottom - 2);
    }
    TbRect t = Inset(rec.rect, 2, 2);
    TbTextSetMode(1);
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    // The title moves down and right by one pixel with the sunken bevel. On a disabled button it
    // stays in place, even when value is set.
    if (enabled && (o.hilite == kHilitePressed || rec.value != 0)) {
        t.left += 1;
        t.top += 1;
    }
    // The title is a Pascal string: byte 0 is the length and the characters start at byte 1. A
    // null title draws no text.
    if (rec.title) {
        // Disabled text is drawn twice, in highlight one pixel down and right, then in grey on
        // top, which makes it look engraved. The order matters, because the grey copy must cover
        // the light one.
        if (!enabled) {
            TbRect e = t;
            TbRectOffset(&e, 1, 1);
            Fore(SystemColor(6));
            DrawTextInBox(rec.title + 1, rec.title[0], e, 11, 11, false);
            Fore(SystemColor(5));
        } else {
            // The frames and the bevel have changed the foreground colour by now, so the colour
            // read at the start is set again.
            Fore(text);
        }
        DrawTextInBox(rec.title + 1, rec.title[0], t, 11, 11, false);
    }
}

// Plain check boxes use icons 130 to 133 and radio buttons 134 to 137: add 1 when set and 2 while
// pressed. A pressed radio button that is set gives 130 + 4 + 1 + 2 = 137. A three-state box
// ignores the press and uses its value, clamped to 0 to 2, so a value of 7 gives 132.
int16_t VI_Handler_2000::GlyphIconId(const VIObj& o)
{
    const VIStruct& r = o.Record();
    int32_t n;
    if (r.drawingClass == kClassCheckBox && (r.flags & kVIThreeState))
        n = std::clamp<int32_t>(r.value, 0, 2);
    else
        n = (r.drawingClass == kClassRadio ? 4 : 0) + (r.value != 0 ? 1 : 0) + (o.hilite == kHilitePressed ? 2 : 0);
    return int16_t(130 + n);
}

void VI_Handler_2000::DrawRadioOrCheck(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const int16_t id = GlyphIconId(o);
    const int16_t h = int16_t(rec.rect.bottom - rec.rect.top);
    // A 12 by 12 square at the left edge, centred in height: an object 20 pixels high has it from
    // 4 to 16 below its top.
    const TbRect glyph { int16_t(rec.rect.top + h / 2 - 6), rec.rect.left, int16_t(rec.rect.top + h / 2 + 6),
        int16_t(rec.rect.left + 12) };
    // The glyph is the icon at its own size from the glyph's top left; a missing icon
    // leaves it out and the title is still drawn.
    const AIcon icon(id);
    if (gdi::HDC dc = o.Context().NativeDC(); dc && icon.IsLoaded()) {
        o.Context().BeginNativeDrawing();
        icon.Draw(dc, glyph);
        o.Context().EndNativeDrawing();
    }
    if (!rec.title || rec.title[0] == 0)
        return;
    // The text mode is saved by hand, as PenAndColors is there for the pen and the colours. The
    // return above comes before the mode is changed, so it has nothing to restore.
    const int16_t saveMode = TbPortCurrent() ? TbPortCurrent()->textMode : 0;
    TbTextSetMode(1);
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t width = TbTextMeasurePascal(rec.title);
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    // Centres one line of text and steps down to its baseline. With a height of 20, ascent 10,
    // descent 3 and leading 1, it lies (20 - 14) / 2 + 10 = 13 below the top.
    const int16_t base = int16_t(rec.rect.top + (h - (fi.ascent + fi.descent + fi.leading)) / 2 + fi.ascent);
    auto draw = [&](int16_t dx, int16_t dy) {
        // The text starts 16 pixels in, clear of the 12-pixel glyph. A title that is exactly as
        // wide as the room left already goes to the wrapping branch.
        if (width < rec.rect.right - rec.rect.left - 16) {
            TbPenSetLocation(int16_t(rec.rect.left + 16 + dx), int16_t(base + dy));
            TbTextDrawPascal(rec.title);
        } else {
            TbRect t { rec.rect.top, int16_t(rec.rect.left + 16), rec.rect.bottom, rec.rect.right };
            TbRectOffset(&t, dx, dy);
            DrawWrappedText(rec.title + 1, rec.title[0], t, 0);
        }
    };
    if (!enabled) {
        Fore(SystemColor(6));
        draw(1, 1);
        Fore(SystemColor(5));
    }
    // Runs in both cases: in grey over the light copy for a disabled object, or in the port's
    // current colour for an enabled one.
    draw(0, 0);
    if (rec.flags & kVIFocused) {
        TbPenSetPattern(kTbPatGray);
        // The text starts at left + 16, so the frame leaves 2 pixels free on either side of the
        // measured width, and 2 above the ascent and below the descent.
        TbRectFrame(TbRect { int16_t(base - fi.ascent - 2), int16_t(rec.rect.left + 14),
            int16_t(base + fi.descent + 2), int16_t(rec.rect.left + 18 + width) });
        TbPenSetPattern(kTbPatBlack);
    }
    TbTextSetMode(saveMode);
}

void VI_Handler_2000::DrawBorderedArea(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    // The border lies outside the object: r is one pixel larger on each side, and several styles
    // draw one pixel beyond that. The area next to the object must therefore be free for it.
    TbRect r = Inset(rec.rect, -1, -1);
    TbPenReset();
    const uint8_t kind = rec.kind;
    // Narrower than the list in GetBorderStyle: kinds 18 and 22 also turn style 6 into 4, but they
    // get the single line below instead of the two-pixel well.
    const bool field = kind == 0 || kind == 1 || kind == 6 || kind == 23 || kind == kKindNone;
    switch (GetBorderStyle(o)) {
    case 1:
        TbRectFrame(r);
        break;
    case 2:
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(r);
        break;
    case 4:
        if (!field) {
            Fore(c.buttonShadow);
            Line(r.left - 1, r.bottom + 1, r.left - 1, r.top - 1);
            Line(r.left - 1, r.top - 1, r.right, r.top - 1);
            Fore(c.buttonHighlight);
            Line(r.left - 1, r.bottom + 1, r.right + 1, r.bottom + 1);
            Line(r.right + 1, r.bottom + 1, r.right + 1, r.top - 1);
        } else {
            // A two-pixel well.
            Fore(c.buttonText);
            // For an object from 10 to 50 across, r runs from 9 to 51. The dark lines take columns
            // 9 and 8, the light ones 50 and 51, so the object's own pixels, 10 to 49, stay
            // untouched.
            Line(r.left, r.bottom - 2, r.left, r.top);
            Line(r.left, r.top, r.right - 2, r.top);
            Fore(c.buttonShadow);
            Line(r.left - 1, r.bottom - 1, r.left - 1, r.top - 1);
            Line(r.left - 1, r.top - 1, r.right - 1, r.top - 1);
            Fore(c.buttonHighlight);
            Line(r.left - 1, r.bottom, r.right, r.bottom);
            Line(r.right, r.bottom, r.right, r.top - 1);
            Fore(c.lightGrey);
            Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
            Line(r.right - 1, r.bottom - 1, r.right - 1, r.top);
        }
        break;
    case 3:
        // These kinds get a thin raised line one step away from r; kind 0 and kKindNone get a
        // raised border two pixels thick on the right and bottom.
        if (kind != 0 && kind != kKindNone) {
            Fore(c.buttonShadow);
            Line(r.right, r.top - 1, r.right, r.bottom);
            Line(r.right, r.bottom, r.left - 1, r.bottom);
            Fore(c.buttonHighlight);
            Line(r.right, r.top - 2, r.left - 2, r.top - 2);
            Line(r.left - 2, r.top - 2, r.left - 2, r.bottom);
        } else {
            Fore(c.buttonText);
            Line(r.right - 1, r.top, r.right - 1, r.bottom - 1);
            Line(r.right - 1, r.bottom - 1, r.left, r.bottom - 1);
            Fore(c.buttonHighlight);
            Line(r.left - 1, r.bottom, r.left - 1, r.top - 1);
            Line(r.left - 1, r.top - 1, r.right - 1, r.top - 1);
            Fore(c.buttonShadow);
            Line(r.right, r.top - 1, r.right, r.bottom);
            Line(r.right, r.bottom, r.left - 1, r.bottom);
        }
        break;
    case 5: {
        // DrawRectangle takes its geometry and style from the record, so the grown rectangle has
        // to be handed over in one. For class kClassBordered it grows that by another 3 pixels.
        VIObj copy(o);
        copy.Record().rect = r;
        copy.Record().borderStyle = 5;
        DrawRectangle(copy);
        break;
    }
    default:
        break;
    }
    if ((rec.flags & kVIFocused) && kind == 23) {
        TbPenReset();
        Fore(c.buttonText);
        // One pixel beyond the well of style 4: for an object from 10 to 50 the ring is on columns
        // 7 and 52, while the well ends at 8 and 51.
        TbRectFrame(Inset(rec.rect, -3, -3));
    }
}

void VI_Handler_2000::DrawRectangle(VIObj& o)
{
    PenAndColors keep;
    VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    const int16_t style = rec.borderStyle;
    if (style == 3 || style == 4) {
        // Read before Edge changes the foreground: the inner frame is drawn in the object's
        // colour, not in the edge's last one.
        const RGBColor current = [] {
            RGBColor f;
            TbForeColorGet(&f);
            return f;
        }();
        Edge(rec.rect, style == 3 ? c.buttonHighlight : c.buttonShadow, style == 3 ? c.buttonShadow : c.buttonHighlight);
        Fore(current);
        TbRectFrame(Inset(rec.rect, 1, 1));
        // Changes the record itself, so whoever uses its rect afterwards works inside the edge. A
        // second call with the same record would start one pixel further in.
        TbRectInset(&rec.rect, 1, 1);
        return;
    }
    if (style == 5) {
        // For a bordered object the ridge goes around the rectangle: r grows by 3, so the
        // innermost of its four pixels falls on the record's own edge.
        TbRect r = rec.drawingClass == kClassBordered ? Inset(rec.rect, -3, -3) : rec.rect;
        // Builds a ridge 4 pixels wide: an outer line at 0, the face at 1 and 2 from the two-pixel
        // pen, and an inner line at 3. The inner ring has its light and dark sides swapped against
        // the outer one, so the band appears raised.
        TbPenSetSize(2, 2);
        Fore(c.buttonFace);
        TbRectFrame(Inset(r, 1, 1));
        TbPenSetSize(1, 1);
        const TbRect inner = Inset(r, 3, 3);
        Fore(c.buttonHighlight);
        Line(r.left, r.bottom - 1, r.left, r.top);
        Line(r.left, r.top, r.right - 1, r.top);
        Line(inner.left, inner.bottom - 1, inner.right - 1, inner.bottom - 1);
        Line(inner.right - 1, inner.bottom - 1, inner.right - 1, inner.top);
        Fore(c.buttonShadow);
        Line(inner.left, inner.bottom - 1, inner.left, inner.top);
        Line(inner.left, inner.top, inner.right - 1, inner.top);
        Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
        Line(r.right - 1, r.bottom - 1, r.right - 1, r.top);
        return;
    }
    // No branch above has drawn anything; the flag records this, since the method returns nothing.
    rec.leftToCaller = 1;
}

void VI_Handler_2000::DrawRoundRect(VIObj& o)
{
    PenAndColors keep;
    VIStruct& rec = o.Record();
    // Style 5 is the one drawn here. Other styles are flagged before the pen or a colour is
    // touched.
    if (rec.borderStyle != 5) {
        rec.leftToCaller = 1;
        return;
    }
    const SystemColors& c = TheSystemColors();
    // Same layout as the rectangle's ridge, with rings at 0, at 1 and 2, and at 3, but each ring
    // has one colour all the way around.
    Fore(c.buttonHighlight);
    TbRoundRectFrame(rec.rect, 10, 10);
    TbPenSetSize(2, 2);
    Fore(c.buttonFace);
    TbRoundRectFrame(Inset(rec.rect, 1, 1), 10, 10);
    TbPenSetSize(1, 1);
    Fore(c.buttonShadow);
    TbRoundRectFrame(Inset(rec.rect, 3, 3), 10, 10);
}

void VI_Handler_2000::DrawOval(VIObj& o)
{
    PenAndColors keep;
    VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    const int16_t style = rec.borderStyle;
    if (style == 3 || style == 4) {
        Fore(style == 3 ? c.buttonHighlight : c.buttonShadow);
        // Angles count from the top, with -90 at the left and 90 at the right. The first half
        // turn, from -135 to 45, is the upper left side, and the second is the lower right. Styles
        // 3 and 4 swap the two colours.
        TbArcFrame(rec.rect, -135, 180);
        Fore(style == 3 ? c.buttonShadow : c.buttonHighlight);
        TbArcFrame(rec.rect, 45, 180);
        return;
    }
    if (style == 5) {
        TbPenSetSize(2, 2);
        // The highlight takes three pixels, 1 and 2 with the wide pen and 0 with the thin one; the
        // shadow line follows at 3.
        Fore(c.buttonHighlight);
        TbOvalFrame(Inset(rec.rect, 1, 1));
        TbPenSetSize(1, 1);
        TbOvalFrame(rec.rect);
        Fore(c.buttonShadow);
        TbOvalFrame(Inset(rec.rect, 3, 3));
        return;
    }
    rec.leftToCaller = 1;
}

void VI_Handler_2000::DrawLine(VIObj& o)
{
    PenAndColors keep;
    VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    const TbRect& r = rec.rect;
    // Bit 0 of styleByte picks the diagonal: set, the line goes from bottom left to top right;
    // clear, from top left to bottom right. The end points lie inside the rectangle, so one that
    // is a pixel wide gives x1 == x2.
    const bool rising = (rec.styleByte & 1) != 0;
    const int32_t x1 = r.left, y1 = rising ? r.bottom - 1 : r.top;
    const int32_t x2 = r.right - 1, y2 = rising ? r.top : r.bottom - 1;
    const bool vertical = r.right - r.left <= 1 || (r.bottom - r.top > r.right - r.left && x1 == x2);
    const int16_t style = rec.borderStyle;
    // An object with its own colours is not drawn in the two system colours; it falls through to
    // leftToCaller.
    if ((style == 3 || style == 4) && !HasOwnColor(rec)) {
        Fore(style == 3 ? c.buttonShadow : c.buttonHighlight);
        // The companion line is one pixel to the right of a vertical line and one below any other.
        // It is drawn first, so the main line stays whole where the two overlap on a slope.
        const int32_t dx = vertical ? 1 : 0, dy = vertical ? 0 : 1;
        Line(x1 + dx, y1 + dy, x2 + dx, y2 + dy);
        Fore(style == 3 ? c.buttonHighlight : c.buttonShadow);
        Line(x1, y1, x2, y2);
        return;
    }
    // Handles exactly horizontal or vertical lines; a sloping one is left to the caller. Three
    // parallel lines, light, face and shadow, make a bar that reaches two pixels past the line's
    // own position.
    if (style == 5 && (x1 == x2 || y1 == y2)) {
        const RGBColor colors[3] = { c.highlightText, SystemColor(2), SystemColor(1) };
        for (int i = 0; i < 3; ++i) {
            Fore(colors[i]);
            if (x1 == x2)
                Line(x1 + i, y1, x2 + i, y2);
            else
                Line(x1, y1 + i, x2, y2 + i);
        }
        return;
    }
    rec.leftToCaller = 1;
}

void VI_Handler_2000::DrawSeparatorLine(VIObj& o)
{
    VIStruct& rec = o.Record();
    if (rec.kind != kKindNone) {
        TbRect& r = rec.rect;
        // Flattens the record's rectangle to one pixel along its longer side, a square counting as
        // horizontal. A size of 100 by 6 becomes 100 by 1, so DrawLine finds y1 == y2 and can draw
        // style 5. The change stays in the record.
        if (r.right - r.left >= r.bottom - r.top)
            r.bottom = int16_t(r.top + 1);
        else
            r.right = int16_t(r.left + 1);
        // Clears the diagonal bit, so that DrawLine starts at the top left.
        rec.styleByte &= uint8_t(~1);
    }
    DrawLine(o);
}

int32_t VI_Handler_2000::ThermometerBlocks(double value, double minimum, double maximum, int32_t length)
{
    // An empty range, or a value not a number, shows no value.
    if (!(maximum > minimum) || !std::isfinite(value) || length <= 0)
        return 0;
    const double v = std::clamp(value, minimum, maximum);
    // Blocks repeat every 9 pixels, 6 filled and 3 empty. With a length of 100 and a range of 0 to
    // 100, a value of 50 gives 5.67, so 5 blocks, and 100 gives 11. Partial blocks are dropped.
    const double blocks = ((v - minimum) * (length + 2) / 9) / (maximum - minimum);
    return int32_t(std::floor(blocks));
}

void VI_Handler_2000::DrawThermometer(VIObj& o)
{
    PenAndColors keep;
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    // Leaves before anything is painted, so the background is not erased either.
    if (info.flags == 63)
        return;
    const VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    const TbRect bar = rec.rect;
    TbBackColorSet(c.buttonFace);
    TbRectErase(bar);
    Edge(bar, c.buttonShadow, c.highlightText);
    RGBColor blend;
    // The inner light edge is a mix of highlight and face, which softens the step from the white
    // outer edge to the bar.
    AverageColors(c.highlightText, c.buttonFace, &blend);
    Edge(Inset(bar, 1, 1), c.buttonText, blend);
    RGBColor fill = Fw(30);
    // The object's back colour replaces the default fill if it is not a negative code and the
    // colours are not one of the default pairs; 0 with 0xFFFFFF therefore keeps Fw(30).
    if (rec.backColor >= 0 && HasOwnColor(rec))
        ResolveColor(rec.backColor, &fill);
    Fore(fill);
    const bool vertical = info.vertical;
    const int32_t length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    const int32_t n = ThermometerBlocks(info.value, info.minimum, info.maximum, length);
    for (int32_t i = 0; i < n; ++i) {
        if (vertical) {
            // Vertical bars fill from the bottom up. The 3 leaves the two edge pixels and one more
            // free.
            const int32_t bottom = bar.bottom - 3 - i * 9;
            const int32_t top = std::max<int32_t>(bottom - 6, bar.top + 2);
            if (bottom <= top)
                break;
            TbRectPaint(TbRect { int16_t(top), int16_t(bar.left + 2), int16_t(bottom), int16_t(bar.right - 2) });
        } else {
            const int32_t left = bar.left + 3 + i * 9;
            // The last block may be cut at the edge. With a length of 100, block 10 starts at 93
            // and would end at 99, but is held to 98.
            const int32_t right = std::min<int32_t>(left + 6, bar.right - 2);
            if (right <= left)
                break;
            TbRectPaint(TbRect { int16_t(bar.top + 2), int16_t(left), int16_t(bar.bottom - 2), int16_t(right) });
        }
    }
    DrawRulerTicks(o, info, 0, false, true);
}

void VI_Handler_2000::DrawRuler(VIObj& o)
{
    PenAndColors keep;
    // The object's text colour as ApplyColors left it: the graduation is drawn in it,
    // not in the groove's last edge colour (white on the form's white).
    RGBColor text;
    TbForeColorGet(&text);
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    if (info.flags == 63)
        return;
    const VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    const TbRect& bar = rec.rect;
    const bool vertical = info.vertical;
    const AIcon icon(vertical ? 821 : 819);
    // The thumb's size comes from the icon, so without it nothing is drawn, not even the groove.
    if (!icon.IsLoaded())
        return;
    // The groove is 7 pixels thick and starts 3 pixels in from the bar's top, or from its left
    // when vertical.
    TbRect groove = vertical ? TbRect { bar.top, int16_t(bar.left + 3), int16_t(bar.bottom - 1), int16_t(bar.left + 10) }
                             : TbRect { int16_t(bar.top + 3), bar.left, int16_t(bar.top + 10), int16_t(bar.right - 1) };
    Fore(c.buttonFace);
    TbRectPaint(groove);
    Edge(groove, c.buttonText, c.highlightText);
    // The thumb is the icon's own rectangle at the bar's start across the groove.
    const int32_t thumb = vertical ? icon.Height() : icon.Width();
    const int32_t length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    int32_t at = 0;
    // The length test keeps the travel positive. With a bar of 100, a thumb of 10 and a value
    // halfway, the offset is 90 * 0.5 = 45. When a test fails, the thumb stays at the minimum.
    if (info.maximum > info.minimum && std::isfinite(info.value) && length > thumb) {
        const double v = std::clamp(info.value, info.minimum, info.maximum);
        at = int32_t((length - thumb) * (v - info.minimum) / (info.maximum - info.minimum));
    }
    // A vertical ruler counts from the bottom, so the thumb rests on the lower end at the minimum.
    const TbRect t = vertical ? icon.RectAt(int16_t(bar.bottom - at - thumb), bar.left)
                              : icon.RectAt(bar.top, int16_t(bar.left + at));
    Fore(text);
    // Ticks come before the thumb, so the thumb covers them where they meet.
    DrawRulerTicks(o, info, 0, false, true);
    if (gdi::HDC dc = o.Context().NativeDC()) {
        o.Context().BeginNativeDrawing();
        icon.Draw(dc, t);
        o.Context().EndNativeDrawing();
    }
}

// Maps the range to whole degrees from 0 to 180, rounding down: in a range of 0 to 360 one degree
// is 2 units, so 91 gives 45. The outer clamp catches a rounding error in the division.
int32_t VI_Handler_2000::DialAngle(double value, double minimum, double maximum)
{
    if (!(maximum > minimum) || !std::isfinite(value))
        return 0;
    const double v = std::clamp(value, minimum, maximum);
    return std::clamp(int32_t((v - minimum) / ((maximum - minimum) / 180)), 0, 180);
}

void VI_Handler_2000::DrawDial(VIObj& o)
{
    PenAndColors keep;
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    const VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    ClipSaver clip;
    // The dial is the upper half of an oval twice as high as the object, and the clip hides the
    // lower half. With top 10 and bottom 60, the oval's bottom is 2 * 60 - 10 = 110.
    clip.ClipToRect(rec.rect);
    TbRect oval = rec.rect;
    oval.bottom = int16_t(2 * rec.rect.bottom - rec.rect.top);
    const int16_t a = int16_t(DialAngle(info.value, info.minimum, info.maximum));
    RGBColor fill = Fw(30);
    if (rec.backColor >= 0 && HasOwnColor(rec))
        ResolveColor(rec.backColor, &fill);
    Fore(fill);
    // The two sweeps add up to 180 degrees: with a = 45, the fill covers -90 to -45 and the face
    // the rest up to 90. The tests leave out a sweep of zero at either end.
    if (a > 0)
        TbArcPaint(oval, -90, a);
    if (a < 180) {
        Fore(c.buttonFace);
        TbArcPaint(oval, int16_t(a - 90), int16_t(180 - a));
    }
    RGBColor mid, mid2;
    AverageColors(c.highlightText, c.buttonFace, &mid);
    AverageColors(c.buttonShadow, c.highlightText, &mid2);
    TbPenSetSize(2, 1);
    Fore(c.buttonText);
    // The rim is drawn twice, first two pixels wide, then one pixel over it in other colours.
    // Order matters within a pass: the piece from 40 to 50 softens the change from dark to light,
    // and the last arc, starting at 45, covers half of it.
    TbArcFrame(oval, -90, 135);
    Fore(c.buttonShadow);
    TbArcFrame(oval, 40, 10);
    Fore(mid);
    TbArcFrame(oval, 45, 45);
    TbPenSetSize(1, 1);
    Fore(c.buttonShadow);
    TbArcFrame(oval, -90, 135);
    Fore(mid2);
    TbArcFrame(oval, 40, 10);
    Fore(c.highlightText);
    TbArcFrame(oval, 45, 45);
    // Closes the half circle along its flat side with two light lines, the lower one on the
    // object's last row.
    Line(rec.rect.left, rec.rect.bottom - 1, rec.rect.right - 1, rec.rect.bottom - 1);
    Fore(mid);
    Line(rec.rect.left + 1, rec.rect.bottom - 2, rec.rect.right - 2, rec.rect.bottom - 2);
}

void VI_Handler_2000::DrawButtonGrid(VIObj& o)
{
    const VIStruct& rec = o.Record();
    const TbRect& b = rec.rect;
    double c = 0, r = 0;
    o.GetRangeFromTitle(&c, &r);
    // The range is tested before the cast, because converting a double that doesn't fit an int32_t
    // is undefined in C++. The cap of 32767 also keeps columns * rows within 32 bits. Fractions
    // are cut: 3.7 gives 3 columns, 0.5 gives none.
    const int32_t columns = std::isfinite(c) && c >= 1 && c <= 32767 ? int32_t(c) : 0;
    const int32_t rows = std::isfinite(r) && r >= 1 && r <= 32767 ? int32_t(r) : 0;
    TbRect cell;
    // Counts that give no cells (none, or more than the pixels) draw nothing.
    if (!GetGridCellRect(b, 1, columns, rows, &cell))
        return;
    PenAndColors keep;
    TbPenReset();
    const RGBColor shadow = Sys(gdi::COLOR_BTNSHADOW), text = Sys(gdi::COLOR_BTNTEXT),
                   light = Sys(gdi::COLOR_BTNHIGHLIGHT);
    // Each cell's far edges: 2 pixels of shadow, the outer one then in button text;
    // its near edges in highlight.
    auto edges = [&](bool far) {
        for (int32_t n = 1; n <= columns * rows; ++n) {
            if (!GetGridCellRect(b, n, columns, rows, &cell))
                continue;
            const int32_t l = cell.left, t = cell.top, rt = cell.right - 1, bo = cell.bottom - 1;
            if (far) {
                TbPenSetSize(2, 2);
                Fore(shadow);
                // The two-pixel pen covers rt - 1 and rt. The max calls keep the line from
                // starting before the cell when it is a single pixel wide or high.
                Line(std::max(l, rt - 1), t, std::max(l, rt - 1), std::max(t, bo - 1));
                Line(l, std::max(t, bo - 1), std::max(l, rt - 1), std::max(t, bo - 1));
                TbPenSetSize(1, 1);
                Fore(text);
                Line(rt, t, rt, bo);
                Line(l, bo, rt, bo);
            } else {
                Fore(light);
                // Stops short of the last row and column, which keeps the dark outer lines of the
                // far edge whole.
                Line(l, std::max(t, bo - 1), l, t);
                Line(l, t, std::max(l, rt - 1), t);
            }
        }
    };
    // The far edges of the whole grid come first, then the near ones, so the highlights end on
    // top.
    edges(true);
    edges(false);
    // Fills cell again, since the lambda has left another one in it. A value that yields no cell
    // leaves the grid with none pressed.
    if (!GetGridCellRect(b, rec.value, columns, rows, &cell))
        return;
    // The current cell is pressed in: its face moves by (1, 1) and its edge sinks.
    const TbRect in = Inset(cell, 1, 1);
    // Scrolling moves the pixels already on the port, so whatever was drawn in the cell goes with
    // them. A cell too small to have an inside skips it.
    if (!TbRectIsEmpty(in))
        TbRectScroll(in, 1, 1, nullptr);
    const int32_t l = cell.left, t = cell.top, rt = cell.right - 1, bo = cell.bottom - 1;
    Fore(light);
    Line(l, bo, rt, bo);
    Line(rt, bo, rt, t);
    Fore(shadow);
    Line(l, bo, l, t);
    Line(l, t, rt, t);
    // The inner dark line needs at least 3 pixels in both directions; in a smaller cell it would
    // fall on the edge just drawn.
    if (rt - l >= 2 && bo - t >= 2) {
        Fore(text);
        Line(l + 1, bo - 1, l + 1, t + 1);
        Line(l + 1, t + 1, rt - 1, t + 1);
    }
}

// Result lies between 0 and freeSpace, rounded down: with 80 free pixels and a range of 0 to 100,
// a value of 25 gives 20.
int32_t VI_Handler_2000::ScrollThumbOffset(double value, double minimum, double maximum, int32_t freeSpace)
{
    if (!(maximum > minimum) || !std::isfinite(value) || freeSpace <= 0)
        return 0;
    const double v = std::clamp(value, minimum, maximum);
    return int32_t(freeSpace * (v - minimum) / (maximum - minimum));
}

void VI_Handler_2000::DrawScrollBar(VIObj& o)
{
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    const VIStruct& rec = o.Record();
    {
        // The block ends the saver's life early, so the port's colours are back before the GDI
        // part starts.
        RGBSaver keep;
        TbForeColorSet(Sys(gdi::COLOR_BTNFACE));
        TbBackColorSet(Sys(gdi::COLOR_BTNHIGHLIGHT));
        TbRectFillPattern(rec.rect, kTbPatGray);
    }
    gdi::HDC dc = o.Context().NativeDC();
    // Without a device context the patterned track is the whole drawing.
    if (!dc)
        return;
    o.Context().BeginNativeDrawing();
    const uint32_t align = gdi::SetTextAlign(dc, gdi::TA_LEFT);
    const TbRect& r = rec.rect;
    // A square bar counts as vertical. The arrow buttons are as long as the bar is thick, so a bar
    // 200 by 16 keeps 168 pixels between them.
    const bool horizontal = r.right - r.left > r.bottom - r.top;
    const int32_t thickness = horizontal ? r.bottom - r.top : r.right - r.left;
    gdi::RECT first, second;
    if (horizontal) {
        first = { r.left, r.top, r.left + thickness, r.bottom };
        second = { r.right - thickness, r.top, r.right, r.bottom };
        gdi::DrawFrameControl(dc, &first, gdi::DFC_SCROLL, gdi::DFCS_SCROLLLEFT);
        gdi::DrawFrameControl(dc, &second, gdi::DFC_SCROLL, gdi::DFCS_SCROLLRIGHT);
    } else {
        first = { r.left, r.top, r.right, r.top + thickness };
        second = { r.left, r.bottom - thickness, r.right, r.bottom };
        gdi::DrawFrameControl(dc, &first, gdi::DFC_SCROLL, gdi::DFCS_SCROLLUP);
        gdi::DrawFrameControl(dc, &second, gdi::DFC_SCROLL, gdi::DFCS_SCROLLDOWN);
    }
    const int32_t thumb = gdi::GetSystemMetrics(horizontal ? gdi::SM_CYVTHUMB : gdi::SM_CXHTHUMB);
    const int32_t between = horizontal ? second.left - first.right : second.top - first.bottom;
    const int32_t freeSpace = between - thumb;
    // On a bar too short for its thumb the difference is zero or negative, and the thumb is left
    // out.
    if (freeSpace > 0) {
        const int32_t start = (horizontal ? first.right : first.bottom) +
                              ScrollThumbOffset(info.value, info.minimum, info.maximum, freeSpace);
        gdi::RECT t = horizontal ? gdi::RECT { start, r.top, start + thumb, r.bottom }
                                 : gdi::RECT { r.left, start, r.right, start + thumb };
        gdi::DrawFrameControl(dc, &t, gdi::DFC_BUTTON, gdi::DFCS_BUTTONPUSH);
    }
    // The alignment belongs to the device context, so it is put back before native drawing ends.
    gdi::SetTextAlign(dc, align);
    o.Context().EndNativeDrawing();
}

void VI_Handler_2000::DrawPopupMenu(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const TbRect& r = rec.rect;
    TbBackColorSet(Fw(17));
    TbRectErase(r);
    Fore(Fw(20));
    Line(r.left, r.bottom - 2, r.left, r.top);
    Line(r.left, r.top, r.right - 2, r.top);
    // This line and the one at right - 15 form a two-pixel groove between the title, which ends
    // before right - 16, and the arrow.
    Line(r.right - 14, r.top + 1, r.right - 14, r.bottom - 2);
    Fore(Fw(22));
    Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
    Line(r.right - 1, r.bottom - 1, r.right - 1, r.top);
    Fore(Fw(21));
    Line(r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2);
    Line(r.right - 2, r.bottom - 2, r.right - 2, r.top + 1);
    Line(r.right - 15, r.top + 1, r.right - 15, r.bottom - 2);
    const TbRect title { int16_t(r.top + 2), int16_t(r.left + 4), int16_t(r.bottom - 2), int16_t(r.right - 16) };
    const TbRect arrow { int16_t(r.top + 2), int16_t(r.right - 12), int16_t(r.bottom - 2), int16_t(r.right - 2) };
    TbTextSetMode(1);
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const uint8_t* text = rec.title;
    // The light copies of title and arrow, one pixel down and right, must come first so that the
    // normal ones drawn below cover them.
    if (!enabled) {
        TbRect e = title, a = arrow;
        TbRectOffset(&e, 1, 1);
        TbRectOffset(&a, 1, 1);
        Fore(Fw(20));
        if (text)
            DrawTextInBox(text + 1, text[0], e, 8, 11, true);
        DrawSmallArrow(a, 1);
    }
    Fore(enabled ? Fw(25) : Fw(29));
    // A null title leaves out the text; the frame and the arrow are drawn all the same.
    if (text)
        DrawTextInBox(text + 1, text[0], title, 8, 11, true);
    Fore(enabled ? Fw(10) : Fw(21));
    DrawSmallArrow(arrow, 1);
}

void VI_Handler_2000::DrawGroupBox(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const TbRect& r = rec.rect;
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const uint8_t* title = rec.title;
    // Equal values mean that there is no title, and path then draws the top line without a gap.
    int32_t tl = 0, tr = 0;
    const int32_t room = (r.right - 7) - (r.left + 7);
    if (title && title[0] && room > 0) {
        // A title wider than the space between the 7-pixel margins counts as that space, so the
        // gap never exceeds it; the clip cuts off the rest of the text.
        const int32_t w = std::min<int32_t>(TbTextMeasurePascal(title), room);
        switch (rec.textAlignment) {
        case 9: tl = r.right - 7 - w; break;
        case 11: tl = r.left + (r.right - r.left - w) / 2; break;
        default: tl = r.left + 7; break;
        }
        tr = tl + w;
        // Lives in this block, so the clip is gone before the frame is drawn, which runs outside
        // the margins.
        ClipSaver clip;
        clip.ClipToRect(TbRect { r.top, int16_t(r.left + 7), r.bottom, int16_t(r.right - 7) });
        TbTextSetMode(1);
        TbPenSetLocation(int16_t(tl), int16_t(r.top + fi.leading + fi.ascent));
        TbTextDrawPascal(title);
    }
    // The frame's top line runs through the middle of the title: with font heights adding up to 14
    // it lies 7 below the object's top.
    const int32_t y = r.top + (fi.ascent + fi.descent + fi.leading) / 2;
    auto path = [&](int32_t d) {
        // Starts 2 pixels left of the title, goes down the left side, along the bottom and up the
        // right side, and ends 2 pixels right of the title.
        if (tr > tl) {
            Line(tl - 2 + d, y + d, r.left + d, y + d);
        } else {
            Line(r.right - 2 + d, y + d, r.left + d, y + d);
        }
        Line(r.left + d, y + d, r.left + d, r.bottom - 2 + d);
        Line(r.left + d, r.bottom - 2 + d, r.right - 2 + d, r.bottom - 2 + d);
        Line(r.right - 2 + d, r.bottom - 2 + d, r.right - 2 + d, y + d);
        if (tr > tl)
            Line(r.right - 2 + d, y + d, tr + 2 + d, y + d);
    };
    Fore(Fw(21));
    path(0);
    Fore(Fw(20));
    // The second pass, one pixel down and right, makes the line look etched. The first stops at
    // right - 2 and bottom - 2, so this one still fits in the rectangle.
    path(1);
}

void VI_Handler_2000::DrawBevelFrame(VIObj& o)
{
    PenAndColors keep;
    const VIStruct& rec = o.Record();
    const SystemColors& c = TheSystemColors();
    const TbRect& r = rec.rect;
    if (rec.value != 0) {
        // The content moves before the edge is drawn, so the edge lines go on last.
        ShiftPressedContent(o);
        Edge(r, c.buttonText, c.buttonHighlight);
        Fore(c.buttonShadow);
        Line(r.left + 1, r.bottom - 2, r.left + 1, r.top + 1);
        Line(r.left + 1, r.top + 1, r.right - 2, r.top + 1);
    } else {
        Edge(r, c.buttonHighlight, c.buttonText);
        Fore(c.buttonShadow);
        Line(r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2);
        Line(r.right - 2, r.bottom - 2, r.right - 2, r.top + 1);
    }
}

void VI_Handler_2000::GetBevelContentRect(TbRect* rect, VIObj& o, int16_t kind, bool arrow)
{
    *rect = o.Record().rect;
    if (kind == 7)
        return VI_Handler::GetBevelContentRect(rect, o, kind, arrow);
    if (arrow) {
        // Leaves 11 pixels on the right for the arrow, then the inset applies: a width of 0 to 40
        // shrinks to 29 and gives content from 2 to 27.
        if (kind == 3 || kind == 1969)
            rect->right = int16_t(rect->right - 11);
        TbRectInset(rect, 2, 2);
        return;
    }
    switch (kind) {
    // Without an arrow these two kinds use the full rectangle; with one, the branch above has
    // already inset it by 2.
    case 0:
    case 2000:
        return;
    case 2001: case 2002: case 2010: case 2011:
        TbRectInset(rect, 3, 2);
        return;
    default:
        TbRectInset(rect, 2, 2);
        return;
    }
}

void VI_Handler_2000::DrawBevelFace(VIObj& o, const TbRect& r, int32_t state, bool enabled, int16_t kind,
    int16_t arrow)
{
    if (kind == 7)
        return VI_Handler::DrawBevelFace(o, r, state, enabled, kind, arrow);
    PenAndColors keep;
    const SystemColors& c = TheSystemColors();
    switch (kind) {
    case 2:
    case 1970:
        TbBackColorSet(SystemColor(2));
        TbRectErase(r);
        // State 1 swaps the edge for kind 2 alone; kind 1970 stays raised in any state. The inner
        // shadow lines below are the same for both.
        if (kind == 2 && state == 1)
            Edge(r, c.buttonText, c.buttonHighlight);
        else
            Edge(r, c.buttonHighlight, c.buttonText);
        Fore(c.buttonShadow);
        Line(r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2);
        Line(r.right - 2, r.bottom - 2, r.right - 2, r.top + 1);
        break;
    case 2000:
        TbBackColorSet(Fw(27));
        TbRectErase(r);
        Fore(Fw(17));
        TbRectFrame(r);
        break;
    case 2001:
    case 2010:
    case 2002:
    case 2011: {
        gdi::HDC dc = o.Context().NativeDC();
        if (!dc)
            break;
        o.Context().BeginNativeDrawing();
        gdi::RECT rc = ToRECT(r);
        // The gradient needs the function set by Initialize; without it the edge is drawn on
        // whatever is already there.
        if ((kind == 2001 || kind == 2010) && gradientFill_) {
            const gdi::COLORREF from = gdi::GetSysColor(gdi::COLOR_ACTIVECAPTION);
            const gdi::COLORREF to = gdi::GetSysColor(gdi::COLOR_GRADIENTACTIVECAPTION);
            auto vertex = [](int32_t x, int32_t y, gdi::COLORREF col) {
                gdi::TRIVERTEX v;
                v.x = x;
                v.y = y;
                // A COLORREF holds red in its lowest byte, then green, then blue, while TRIVERTEX
                // wants each channel in the high byte of 16 bits. Thus 0x00C08040 becomes red
                // 0x4000, green 0x8000 and blue 0xC000.
                v.Red = uint16_t((col & 0xFF) << 8);
                v.Green = uint16_t(col & 0xFF00);
                v.Blue = uint16_t(((col >> 16) & 0xFF) << 8);
                return v;
            };
            const gdi::TRIVERTEX v[2] = { vertex(rc.left, rc.top, from), vertex(rc.right, rc.bottom, to) };
            // Indexes into v: the upper left corner, then the lower right one.
            const gdi::GRADIENT_RECT g { 0, 1 };
            gradientFill_(dc, v, 2, &g, 1, gdi::GRADIENT_FILL_RECT_H);
        }
        // Kinds 2001 and 2010 leave the bottom edge open, 2002 and 2011 the top one.
        if (kind == 2001 || kind == 2010)
            gdi::DrawEdge(dc, &rc, gdi::EDGE_RAISED, gdi::BF_RIGHT | gdi::BF_TOPLEFT);
        else
            gdi::DrawEdge(dc, &rc, gdi::EDGE_RAISED, gdi::BF_BOTTOMLEFT | gdi::BF_RIGHT);
        o.Context().EndNativeDrawing();
        break;
    }
    default: {
        // Toolbar styles: sunken while pressed or set, else raised.
        const bool sunken = state == 1 || state == 4 || (state == 0 && o.Record().value != 0);
        // The other kinds in this case keep the background that is already on the port.
        if (kind == 8 || kind == 9) {
            Fore(c.buttonFace);
            TbRectPaint(r);
        }
        if (sunken)
            Edge(r, c.buttonShadow, c.buttonHighlight);
        else if (state == 2 || state == 3)
            Edge(r, c.buttonHighlight, c.buttonShadow);
        break;
    }
    }
}

// Sets the caption text colour for the kinds with a caption gradient and leaves it in force for
// the caller. False means that the colour was not touched.
bool VI_Handler_2000::SetBevelTextColor(VIObj&, const TbRect&, int32_t, bool, int16_t kind, int16_t)
{
    if (kind == 2001 || kind == 2010) {
        Fore(Sys(gdi::COLOR_CAPTIONTEXT));
        return true;
    }
    return false;
}

} // namespace appearance
