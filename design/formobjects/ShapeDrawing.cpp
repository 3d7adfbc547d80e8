// The drawn shapes in the form editor: rectangles (with the three-dimensional frames
// of negative pen widths), rounded rectangles, ovals, lines and button grids, their
// pens and patterns, the line's hit test and knobs and the shape properties.
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/ObjectPainting.h"

#include "design/formeditor/FormResource.h"
#include "forms/appearance/VIObj.h"
#include "framework/core/VSystem.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VShape.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kAllOnes[8] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
// Takes the place of the object's own pen pattern in rectangles and lines when fAppearance is 2.
constexpr uint8_t kGrayPattern[8] = { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 };
constexpr ResType kPatternList = MakeOSType('P', 'A', 'T', '#');
constexpr int16_t kPatternListId = 9000;
const uint32_t kBlack = gdi::RGB(0, 0, 0);
const uint32_t kWhite = gdi::RGB(255, 255, 255);
const uint32_t kLightGray = gdi::RGB(0xAA, 0xAA, 0xAA);
// A printed hairline: a quarter of a point, in the painter's 96 units an inch.
constexpr double kPrintedHairline = 0.25 * 96.0 / 72.0;

bool AllBits(const uint8_t p[8], uint8_t v)
{
    for (int i = 0; i < 8; ++i)
        if (p[i] != v)
            return false;
    return true;
}

// Bounds can have their corners reversed, because a line keeps its direction in the order of its
// corners. Sizes taken from the result are never negative.
TbRect Normalised(TbRect r)
{
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    return r;
}

// Shifts without normalising, so a reversed line keeps its direction for the drawing that follows.
TbRect Moved(const TbRect& b, int16_t dh, int16_t dv)
{
    return TbRect { int16_t(b.top + dv), int16_t(b.left + dh), int16_t(b.bottom + dv), int16_t(b.right + dh) };
}

} // namespace

// ---- Shared painting

namespace objpaint {

// Not negative means packed red, green, blue: 0x336699 gives 0x33, 0x66, 0x99. -1 is black for
// either use; the other negative values give the default, white for a background and black for a
// foreground.
uint32_t ColorRGB(int32_t color, bool back)
{
    if (color == -1)
        return kBlack;
    if (color == -2 || color < 0)
        return back ? kWhite : kBlack;
    return gdi::RGB(uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color));
}

void PaintPattern(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t pattern[8],
    uint32_t fore, uint32_t back)
{
    if (width <= 0 || height <= 0)
        return;
    // A uniform pattern needs one rectangle in one colour, which avoids the pixel loop below for
    // the common solid case.
    if (AllBits(pattern, 0xFF) || AllBits(pattern, 0x00)) {
        painter.SetFillPatternBits(kAllOnes);
        painter.SetFillRGBColor(AllBits(pattern, 0xFF) ? fore : back);
        painter.PaintRect(x, y, width, height);
        return;
    }
    // Patterned: the 0 bits in back first, then the 1 bits pixel by pixel (patterns
    // line up with the painter's origin, as the device's pattern brushes do).
    painter.SetFillPatternBits(kAllOnes);
    painter.SetFillRGBColor(back);
    painter.PaintRect(x, y, width, height);
    // The row is picked by v & 7 and the bit by h & 7, with the highest bit leftmost: h = 10 tests
    // 0x80 >> 2 = 0x20. The masks also wrap for negative coordinates (-1 gives 7), so neighbouring
    // areas painted separately join without a seam.
    for (int32_t v = y; v < y + height; ++v)
        for (int32_t h = x; h < x + width; ++h)
            if (pattern[v & 7] & (0x80 >> (h & 7)))
                painter.SetPixel(h, v, fore);
}

// Both end points are painted, in either order: from 3 to 7 is 5 pixels. Callers therefore pass
// right - 1 and bottom - 1 to stay inside a rectangle. Meant for horizontal and vertical segments;
// with both coordinates different it fills the whole rectangle between them.
void Segment(VPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgb)
{
    painter.SetFillPatternBits(kAllOnes);
    painter.SetFillRGBColor(rgb);
    painter.PaintRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
}

// The frame lies wholly inside the rectangle. An empty rectangle or a pen of 0 or less draws
// nothing, so negative pen widths have to be handled by the caller.
void FramePen(VPainter& painter, const TbRect& r, int16_t pw, int16_t ph, const uint8_t pattern[8], uint32_t fore,
    uint32_t back)
{
    const int32_t w = int32_t(r.right) - r.left, h = int32_t(r.bottom) - r.top;
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0)
        return;
    // A pen wider than half the rect fills it.
    if (2 * pw >= w || 2 * ph >= h) {
        PaintPattern(painter, r.left, r.top, w, h, pattern, fore, back);
        return;
    }
    // The top and bottom bands take the full width and the sides only what is left between them,
    // so no pixel is painted twice. A 20 by 10 rectangle with a pen of 2 gets two bands of 20 by 2
    // and two sides of 2 by 6.
    PaintPattern(painter, r.left, r.top, w, ph, pattern, fore, back);
    PaintPattern(painter, r.left, r.bottom - ph, w, ph, pattern, fore, back);
    PaintPattern(painter, r.left, r.top + ph, pw, h - 2 * ph, pattern, fore, back);
    PaintPattern(painter, r.right - pw, r.top + ph, pw, h - 2 * ph, pattern, fore, back);
}

// The pen hangs to the right of and below each point, so the line covers more than its end points:
// from 10 to 20 with a pen of 2 it fills pixels 10 to 21. Callers who must stay inside a rectangle
// take the pen size off the right and bottom ends first.
void PenLine(VPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t pw, int16_t ph,
    const uint8_t pattern[8], uint32_t fore, uint32_t back)
{
    if (pw <= 0 || ph <= 0)
        return;
    if (x1 == x2 || y1 == y2) {
        const int32_t x = std::min(x1, x2), y = std::min(y1, y2);
        PaintPattern(painter, x, y, std::abs(x2 - x1) + pw, std::abs(y2 - y1) + ph, pattern, fore, back);
        return;
    }
    // A slanted line: the pen's rectangle stepped along the line.
    const int32_t steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int32_t i = 0; i <= steps; ++i) {
        const int32_t x = x1 + (x2 - x1) * i / steps, y = y1 + (y2 - y1) * i / steps;
        // A slanted line ignores the pattern's detail: it is solid in the foreground colour,
        // except that an all-zero pattern still paints the background colour.
        PaintPattern(painter, x, y, pw, ph, AllBits(pattern, 0) ? pattern : kAllOnes, fore, back);
    }
}

// An empty font name falls back to "Sans" and a size of 0 or less to 9. Only the three low style
// bits reach the painter.
void UseFont(VPainter& painter, int16_t font, int16_t size, int16_t style)
{
    Str255 name = { 0 };
    TbFontGetName(font, name);
    const std::string face(reinterpret_cast<const char*>(name + 1), name[0]);
    painter.SetFontNameAnsi(face.empty() ? "Sans" : face.c_str());
    painter.SetFontSize(size > 0 ? size : 9, false);
    painter.SetStyle(uint8_t(style & 0x07));
}

// Gives the position from 1, or 0 when the pattern or the whole list is missing. The list is a
// 16-bit count followed by 8 bytes per pattern.
int16_t PatternIndex(const uint8_t pattern[8])
{
    Handle list = TbResourceGet(kPatternList, kPatternListId);
    if (!list || !*list)
        return 0;
    const int32_t size = TbHandleGetSize(list);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*list);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, b, 2);
    // Bounded by the bytes as well as by the count: 18 bytes hold two patterns (2 + 2 * 8), even
    // if the count says more.
    for (int16_t i = 0; i < count && 2 + (i + 1) * 8 <= size; ++i)
        if (std::memcmp(b + 2 + i * 8, pattern, 8) == 0)
            return int16_t(i + 1);
    return 0;
}

// The reverse of PatternIndex. Pattern 3 starts at offset 2 + 2 * 8 = 18 and needs 26 bytes. On
// failure the caller's pattern is left as it was.
bool PatternAt(int16_t n, uint8_t pattern[8])
{
    Handle list = TbResourceGet(kPatternList, kPatternListId);
    if (!list || !*list || n < 1)
        return false;
    const int32_t size = TbHandleGetSize(list);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*list);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, b, 2);
    if (n > count || 2 + n * 8 > size)
        return false;
    std::memcpy(pattern, b + 2 + (n - 1) * 8, 8);
    return true;
}

} // namespace objpaint

using namespace objpaint;

// ---- Drawing objects

void DrawingObject::SetPenSize(int16_t h, int16_t v)
{
    if (h != 0 && v != 0) {
        fDrawing.penWidth = h;
        fDrawing.penHeight = v;
        fDrawing.hairline = 0;
    } else {
        fDrawing.penWidth = fDrawing.penHeight = 1;
        fDrawing.hairline = 1;
    }
}

void DrawingObject::GetPenSize(int16_t* h, int16_t* v, bool* hairline) const
{
    *h = fDrawing.penWidth;
    *v = fDrawing.penHeight;
    *hairline = fDrawing.hairline != 0;
}

void DrawingObject::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    // DrawShape may change the line size, so it is saved here and put back at the end.
    const double lineSize = painter.GetLineSize();
    const TbRect moved = Moved(fBounds, dh, dv);
    // With an appearance the look draws the shape's interface object first, an oval's
    // fill under it; the shape is drawn over it with the pen (the looks report no body
    // of their own to stand for it).
    const uint8_t kind = RuntimeKind();
    // Maps the shape's kind to the look's class; 0 stands for a kind that has no look and is drawn
    // by DrawShape alone.
    const int16_t lookClass = kind == 2 ? 2 : kind == 3 ? 10 : kind == 4 ? 9 : kind == 6 ? 1 : 0;
    appearance::VIObj shape;
    shape.Record().kind = kind;
    if (fAppearance != 0 && lookClass != 0) {
        const TbRect r = Normalised(moved);
        if (PrepareLookObject(shape, uint8_t(lookClass), r)) {
            // A line's look gets only the normalised rectangle, so its direction travels in value:
            // 1 when exactly one axis is reversed, a line rising to the right.
            if (kind == 6)
                shape.Record().value = ((moved.right < moved.left) != (moved.bottom < moved.top)) ? 1 : 0;
            if (kind == 4 && fDrawing.filled) {
                painter.SetFillPatternBits(kAllOnes);
                painter.SetFillRGBColor(AllBits(fDrawing.fillPattern, 0) ? ColorRGB(fBackColor, true)
                                                                         : ColorRGB(fForeColor, false));
                painter.PaintOval(r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
            objpaint::DrawLookObject(painter, shape);
        }
    }
    if (kind == 4 && fAppearance != 0 && lookClass != 0 && fDrawing.filled && shape.look) {
        // The fill is down already.
        const uint8_t filled = fDrawing.filled;
        // The flag is cleared only for this call, so that DrawShape adds the frame without
        // painting over the look, and is put back at once because it is the object's stored
        // property.
        fDrawing.filled = 0;
        DrawShape(painter, moved);
        fDrawing.filled = filled;
    } else {
        DrawShape(painter, moved);
    }
    painter.SetLineSize(lineSize);
    // Leaves a solid fill, black fore colours and a white background, so the next object does not
    // inherit this one's settings.
    painter.SetFillPatternBits(kAllOnes);
    painter.SetLineRGBColor(kBlack);
    painter.SetFillRGBColor(kBlack);
    painter.SetBackRGBColor(kWhite);
}

// For 223 and 225 the value 1 means no fill or no frame, and pattern n of the list is n + 1. A
// pattern that is not in the list has index 0 and so also reads as 1. For 226 the value 0 is the
// hairline.
bool DrawingObject::GetProperty(int32_t id, LayoutPropertyValue* value) const
{
    switch (id) {
    case 223: value->number = fDrawing.filled ? PatternIndex(fDrawing.fillPattern) + 1 : 1; return true;
    case 225: value->number = fDrawing.framed ? PatternIndex(fDrawing.penPattern) + 1 : 1; return true;
    case 226: value->number = fDrawing.hairline ? 0 : fDrawing.penWidth; return true;
    default: return false;
    }
}

bool DrawingObject::SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw)
{
    switch (id) {
    case 223:
    case 225: {
        uint8_t* pattern = id == 223 ? fDrawing.fillPattern : fDrawing.penPattern;
        uint8_t& flag = id == 223 ? fDrawing.filled : fDrawing.framed;
        if (value.number > 1) {
            flag = 1;
            // Takes off the 1 that GetProperty adds: value 4 selects pattern 3. The else branch
            // clears only the flag, so the pattern bytes stay stored.
            PatternAt(int16_t(value.number - 1), pattern);
        } else {
            flag = 0;
        }
        break;
    }
    // One number sets both pen directions, and 0 selects the hairline, matching what GetProperty
    // reports. A negative number selects a three-dimensional style.
    case 226:
        if (value.number == 0)
            SetPenSize(0, 0);
        else
            SetPenSize(int16_t(value.number), int16_t(value.number));
        break;
    default:
        return false;
    }
    if (redraw)
        *redraw = true;
    return true;
}

// The sign of the pen width chooses between two drawings. From 0 up it is a fill and then a pen
// frame over it; below 0 the width is a style number, and neither the fill nor the frame flag is
// looked at.
void RectObject::DrawShape(VPainter& painter, const TbRect& given)
{
    const TbRect r = Normalised(given);
    const uint32_t fore = ColorRGB(fForeColor, false), back = ColorRGB(fBackColor, true);
    const int16_t pw = fDrawing.penWidth;
    if (pw >= 0) {
        const uint8_t* pen = fAppearance == 2 ? kGrayPattern : fDrawing.penPattern;
        // The fill covers the whole rectangle and must come first, because the frame lies inside
        // the same bounds.
        if (fDrawing.filled)
            PaintPattern(painter, r.left, r.top, r.right - r.left, r.bottom - r.top, fDrawing.fillPattern, fore, back);
        if (fDrawing.framed) {
            if (fDrawing.hairline && painter.IsPrinter()) {
                // Printers take the hairline as a quarter-point stroke.
                painter.SetLineSize(kPrintedHairline);
                painter.SetLineRGBColor(fore);
                painter.FrameRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            } else {
                FramePen(painter, r, fDrawing.hairline ? int16_t(1) : pw,
                    fDrawing.hairline ? int16_t(1) : fDrawing.penHeight, pen, fore, back);
            }
        }
        return;
    }
    const int32_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
    // The editor's screen always has the colour look: the light edges are white.
    const uint32_t light = kWhite;
    switch (pw) {
    // A groove: a black box and a white one shifted by a pixel right and down. For 0 to 10 the
    // black box runs from 0 to 8 and the white one from 1 to 9. The upper and left white edges
    // stop at right - 3 and bottom - 3, which keeps them off the black edges at 8.
    case -1:
        Segment(painter, l, t, rr - 2, t, kBlack);
        Segment(painter, rr - 2, t, rr - 2, b - 2, kBlack);
        Segment(painter, l, b - 2, rr - 2, b - 2, kBlack);
        Segment(painter, l, t, l, b - 3, kBlack);
        Segment(painter, l + 1, t + 1, rr - 3, t + 1, kWhite);
        Segment(painter, rr - 1, t + 1, rr - 1, b - 1, kWhite);
        Segment(painter, l + 1, b - 1, rr - 1, b - 1, kWhite);
        Segment(painter, l + 1, t + 1, l + 1, b - 3, kWhite);
        break;
    case -2:
        // This style paints the inside white itself, so it must come before the edges.
        PaintPattern(painter, l, t, rr - l, b - t, kAllOnes, kWhite, kWhite);
        Segment(painter, l, t, rr - 1, t, kBlack);
        Segment(painter, l, t, l, b - 1, kBlack);
        // Drawn after the black edges, so the white takes the shared corners at bottom left and
        // top right. The grey edges then go one pixel further in.
        Segment(painter, l, b - 1, rr - 1, b - 1, kWhite);
        Segment(painter, rr - 1, t, rr - 1, b - 1, kWhite);
        Segment(painter, l + 1, b - 2, rr - 2, b - 2, kLightGray);
        Segment(painter, rr - 2, t + 1, rr - 2, b - 2, kLightGray);
        break;
    case -3:
        // Black above and on the left with light below and on the right; the default case swaps
        // the two. In both, the bottom and right edges are drawn last and own the corners they
        // share.
        Segment(painter, l, t, rr - 1, t, kBlack);
        Segment(painter, l, t, l, b - 1, kBlack);
        Segment(painter, l, b - 1, rr - 1, b - 1, light);
        Segment(painter, rr - 1, t, rr - 1, b - 1, light);
        break;
    default:
        Segment(painter, l, t, rr - 1, t, light);
        Segment(painter, l, t, l, b - 1, light);
        Segment(painter, l, b - 1, rr - 1, b - 1, kBlack);
        Segment(painter, rr - 1, t, rr - 1, b - 1, kBlack);
        break;
    }
}

// Fill patterns are reduced to one colour: an all-zero pattern fills with the background colour
// and any other with the foreground colour.
void RoundRectObject::DrawShape(VPainter& painter, const TbRect& given)
{
    const TbRect r = Normalised(given);
    const uint32_t fore = ColorRGB(fForeColor, false), back = ColorRGB(fBackColor, true);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (fDrawing.filled) {
        const bool solid = AllBits(fDrawing.fillPattern, 0xFF) || AllBits(fDrawing.fillPattern, 0);
        painter.SetFillPatternBits(kAllOnes);
        painter.SetFillRGBColor(solid && AllBits(fDrawing.fillPattern, 0) ? back : fore);
        painter.PaintRoundRect(VRoundRect(r.left, r.top, w, h, 15, 15));
    }
    if (fDrawing.framed) {
        painter.SetLineRGBColor(fore);
        // A hairline is 1 on the screen and a quarter point on a printer. Otherwise the pen width
        // applies, raised to at least 1, so zero and negative widths give a plain thin frame.
        painter.SetLineSize(fDrawing.hairline ? (painter.IsPrinter() ? kPrintedHairline : 1.0) : std::max<int16_t>(fDrawing.penWidth, 1));
        painter.FrameRoundRect(VRoundRect(r.left, r.top, w, h, 10, 10));
    }
}

// Fill and frame follow the rounded rectangle's rules: one colour for any pattern, and a line of
// at least 1 unless it is a printed hairline. Only the pen's width counts, not its height.
void OvalObject::DrawShape(VPainter& painter, const TbRect& given)
{
    const TbRect r = Normalised(given);
    const uint32_t fore = ColorRGB(fForeColor, false), back = ColorRGB(fBackColor, true);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (fDrawing.filled) {
        painter.SetFillPatternBits(kAllOnes);
        painter.SetFillRGBColor(AllBits(fDrawing.fillPattern, 0) ? back : fore);
        painter.PaintOval(r.left, r.top, w, h);
    }
    if (fDrawing.framed) {
        painter.SetLineRGBColor(fore);
        painter.SetLineSize(fDrawing.hairline ? (painter.IsPrinter() ? kPrintedHairline : 1.0) : std::max<int16_t>(fDrawing.penWidth, 1));
        painter.FrameOval(r.left, r.top, w, h);
    }
}

// ---- Lines

void LineObject::InitDefaults()
{
    DrawingObject::InitDefaults();
    fDrawing.filled = 0;
    fDrawing.framed = 1;
    fDrawing.penWidth = std::max<int16_t>(fDrawing.penWidth, 1);
    fDrawing.penHeight = std::max<int16_t>(fDrawing.penHeight, 1);
    if (AllBits(fDrawing.penPattern, 0))
        std::memcpy(fDrawing.penPattern, kAllOnes, 8);
}

void LineObject::DrawShape(VPainter& painter, const TbRect& given)
{
    // Must be worked out before normalising, which loses the direction. From (10, 50) to (60, 20)
    // only the vertical axis is reversed, so the line rises; with both axes reversed it falls like
    // an unreversed one.
    const bool rising = (given.right < given.left) != (given.bottom < given.top);
    TbRect r = Normalised(given);
    const uint32_t fore = ColorRGB(fForeColor, false), back = ColorRGB(fBackColor, true);
    const int16_t pw = fDrawing.hairline ? int16_t(1) : fDrawing.penWidth;
    const int16_t ph = fDrawing.hairline ? int16_t(1) : fDrawing.penHeight;
    // Comes before the test of the frame flag, so an etched line is drawn whether or not it is
    // framed. Equal top and bottom give the horizontal form; anything else is drawn as a vertical
    // one at the left edge.
    if (fDrawing.penWidth < 0) {
        // Etched: a black line and a white one beside it.
        if (r.top == r.bottom) {
            Segment(painter, r.left, r.top, r.right - 1, r.top, kBlack);
            Segment(painter, r.left, r.top + 1, r.right - 1, r.top + 1, kWhite);
        } else {
            Segment(painter, r.left, r.top, r.left, r.bottom - 1, kBlack);
            Segment(painter, r.left + 1, r.top, r.left + 1, r.bottom - 1, kWhite);
        }
        return;
    }
    if (!fDrawing.framed)
        return;
    const uint8_t* pen = fAppearance == 2 ? kGrayPattern : fDrawing.penPattern;
    // A straight line has no extent across itself, so it is given the pen's size. The ends below
    // subtract the pen again: with left and right at 30 and a pen of 2, right becomes 32 and 32 -
    // 2 lands back on 30. For a slanted line the same subtraction keeps the hanging pen inside the
    // bounds.
    if (r.right == r.left)
        r.right = int16_t(r.right + pw);
    if (r.bottom == r.top)
        r.bottom = int16_t(r.bottom + ph);
    if (fDrawing.hairline && painter.IsPrinter()) {
        painter.SetLineSize(kPrintedHairline);
        painter.SetLineRGBColor(fore);
        if (rising)
            painter.DrawLine(r.left, r.bottom - ph, r.right - pw, r.top);
        else
            painter.DrawLine(r.left, r.top, r.right - pw, r.bottom - ph);
        return;
    }
    if (rising)
        PenLine(painter, r.left, r.bottom - ph, r.right - pw, r.top, pw, ph, pen, fore, back);
    else
        PenLine(painter, r.left, r.top, r.right - pw, r.bottom - ph, pw, ph, pen, fore, back);
}

// Keeps the part t0 to t1 of the line, 0 being its start and 1 its end, that lies within each band
// edge in turn. For (0, 0) to (10, 10) and a band from 4 to 6 across and 0 to 10 down, the left
// edge raises t0 to 0.4 and the right one lowers t1 to 0.6, so they meet. The raw bounds serve
// because the direction does not matter; the band must not be reversed.
bool LineObject::Intersects(const TbRect& band) const
{
    // The segment clipped to the band (parametric): something is left when they meet.
    const double x0 = fBounds.left, y0 = fBounds.top, dx = fBounds.right - x0, dy = fBounds.bottom - y0;
    double t0 = 0, t1 = 1;
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { x0 - band.left, band.right - x0, y0 - band.top, band.bottom - y0 };
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this edge, so dividing by p is impossible: it is either
        // outside for its whole length or not limited by the edge. Touching the edge (q of 0)
        // counts as inside.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

bool OvalObject::Intersects(const TbRect& band) const
{
    const TbRect r = Normalised(fBounds);
    const double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
    const double cx = r.left + a, cy = r.top + b;
    if (a <= 0 || b <= 0)
        return LayoutObject::Intersects(r);
    // The band's point nearest the centre lies inside the oval.
    const double nx = std::clamp(cx, double(band.left), double(band.right));
    const double ny = std::clamp(cy, double(band.top), double(band.bottom));
    const double ex = (nx - cx) / a, ey = (ny - cy) / b;
    return ex * ex + ey * ey <= 1.0;
}

// First a test against the bounds widened by the pen and a margin, then, for slanted lines, a test
// of the distance to the line itself. For a straight line the widened bounds already are the line,
// so the first test decides.
bool LineObject::HitTest(TbPoint p) const
{
    const TbRect r = Normalised(fBounds);
    const int16_t pw = fDrawing.penWidth, ph = fDrawing.penHeight;
    const bool straight = fBounds.left == fBounds.right || fBounds.top == fBounds.bottom;
    const int32_t growH = straight ? pw + 2 : pw / 2 + 2, growV = straight ? ph + 2 : ph / 2 + 2;
    if (p.h < r.left - growH || p.h > r.right + growH || p.v < r.top - growV || p.v > r.bottom + growV)
        return false;
    if (straight)
        return true;
    // Uses the raw corners, so the differences carry the line's direction. Neither is 0 here,
    // since straight lines have returned, and both divisions below are defined.
    const int16_t dx = int16_t(fBounds.right - fBounds.left), dy = int16_t(fBounds.bottom - fBounds.top);
    int16_t distance;
    if (dx < dy)
        distance = int16_t(int16_t(dx * int16_t(p.v - fBounds.top) / dy) - int16_t(p.h - fBounds.left));
    else
        distance = int16_t(int16_t(dy * int16_t(p.h - fBounds.left) / dx) + fBounds.top - p.v);
    // The distance is measured along one axis, not at right angles to the line. For (0, 0) to
    // (100, 50) and the point (40, 23) it is 50 * 40 / 100 - 23 = -3, which a pen of 1 accepts,
    // its limit being 4.
    return std::abs(int32_t(distance)) <= pw + 3;
}

int16_t LineObject::HitKnob(TbPoint p) const
{
    // A knob is a square of 9 pixels, from 4 before the point to 4 after it.
    auto near = [&](int16_t h, int16_t v) { return p.h >= h - 4 && p.h < h + 5 && p.v >= v - 4 && p.v < v + 5; };
    // A line has knobs only at its two ends: 1 is the start and 4 the end as stored, even when the
    // corners are reversed. On a line so short that both squares cover the point, the start wins.
    if (near(fBounds.left, fBounds.top))
        return 1;
    if (near(fBounds.right, fBounds.bottom))
        return 4;
    return 0;
}

// Reports the position as if the corners were in order. With left 60 and right 10, property 210
// gives 10, 212 gives 60 and 214 gives 50.
bool LineObject::GetProperty(int32_t id, LayoutPropertyValue* value) const
{
    switch (id) {
    case 210: value->number = std::min(fBounds.left, fBounds.right); return true;
    case 211: value->number = std::min(fBounds.top, fBounds.bottom); return true;
    case 212: value->number = std::max(fBounds.left, fBounds.right); return true;
    case 213: value->number = std::max(fBounds.top, fBounds.bottom); return true;
    case 214: value->number = std::abs(int32_t(fBounds.right) - fBounds.left); return true;
    case 215: value->number = std::abs(int32_t(fBounds.bottom) - fBounds.top); return true;
    default: return DrawingObject::GetProperty(id, value);
    }
}

bool LineObject::SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw)
{
    if (id < 210 || id > 215)
        return DrawingObject::SetProperty(id, value, redraw);
    // Even ids are horizontal and odd ones vertical, so one body serves both axes. The references
    // reach into fBounds, and assigning through them moves the real corners while a reversed line
    // stays reversed.
    const bool horizontal = id % 2 == 0;
    int16_t& a = horizontal ? fBounds.left : fBounds.top;
    int16_t& b = horizontal ? fBounds.right : fBounds.bottom;
    int16_t& smaller = a <= b ? a : b;
    int16_t& larger = a <= b ? b : a;
    const int16_t v = int16_t(value.number);
    if (id == 210 || id == 211) {
        // The shift is computed before either corner changes, because smaller is an alias of one
        // of them. With left 60 and right 10, setting 210 to 20 shifts by 10 and gives 70 and 20,
        // so the length is kept.
        const int16_t move = int16_t(v - smaller);
        a = int16_t(a + move);
        b = int16_t(b + move);
    } else if (id == 212 || id == 213) {
        // The far edge may not reach or pass the near one, which would flatten or flip the line.
        // The caller gets the current value back in value, and redraw is left untouched.
        if (v <= smaller) {
            value.number = larger;
            VSystem::Beep();
            return false;
        }
        larger = v;
    } else {
        // Setting a size keeps the smaller edge in place and moves the other one.
        larger = int16_t(smaller + v);
    }
    if (redraw)
        *redraw = true;
    return true;
}

// ---- Button grids

void MatrixObject::InitDefaults()
{
    DrawingObject::InitDefaults();
    fRows = fColumns = 2;
    fDrawing.filled = 0;
    fDrawing.framed = 1;
    fDrawing.hairline = 0;
    fDrawing.penWidth = std::max<int16_t>(fDrawing.penWidth, 1);
    fDrawing.penHeight = std::max<int16_t>(fDrawing.penHeight, 1);
    if (AllBits(fDrawing.penPattern, 0))
        std::memcpy(fDrawing.penPattern, kAllOnes, 8);
}

// Rounds the size down to whole cells and adds the extra: 101 wide with 3 columns and an extra of
// 1 gives 3 * 33 + 1 = 100. A negative fExtraWidth or fExtraHeight means that the pen's size is
// the extra. Counts below 1 are treated as 1, which keeps the divisions defined.
void MatrixObject::GetNaturalSize(int16_t* width, int16_t* height) const
{
    const int16_t columns = std::max<int16_t>(fColumns, 1), rows = std::max<int16_t>(fRows, 1);
    const int16_t extraWidth = fExtraWidth >= 0 ? fExtraWidth : fDrawing.penWidth;
    const int16_t extraHeight = fExtraHeight >= 0 ? fExtraHeight : fDrawing.penHeight;
    *width = int16_t(columns * ((fBounds.right - fBounds.left) / columns) + extraWidth);
    *height = int16_t(rows * ((fBounds.bottom - fBounds.top) / rows) + extraHeight);
}

void MatrixObject::DrawShape(VPainter& painter, const TbRect& given)
{
    const TbRect r = Normalised(given);
    const uint32_t fore = ColorRGB(fForeColor, false), back = ColorRGB(fBackColor, true);
    const int16_t pw = std::max<int16_t>(fDrawing.penWidth, 1), ph = std::max<int16_t>(fDrawing.penHeight, 1);
    if (fDrawing.filled)
        PaintPattern(painter, r.left, r.top, r.right - r.left, r.bottom - r.top, fDrawing.fillPattern, fore, back);
    FramePen(painter, r, pw, ph, fDrawing.penPattern, fore, back);
    int32_t x = r.left;
    for (int32_t f = 1; f < fColumns; ++f) {
        // Divides what is left by the columns still to come, so the remainder is spread over the
        // grid. From 0 to 100 with 3 columns the lines fall at 33 and 33 + 67 / 2 = 66, and the
        // last column takes 34. The divisor is at least 2 inside the loop.
        x += (r.right - x) / (fColumns - f + 1);
        // The pen's height comes off the end because PenLine hangs the pen below its points; the
        // row lines do the same with its width.
        PenLine(painter, x, r.top, x, r.bottom - ph, pw, ph, fDrawing.penPattern, fore, back);
    }
    int32_t y = r.top;
    for (int32_t i = 1; i < fRows; ++i) {
        y += (r.bottom - y) / (fRows - i + 1);
        PenLine(painter, r.left, y, r.right - pw, y, pw, ph, fDrawing.penPattern, fore, back);
    }
}

bool MatrixObject::GetProperty(int32_t id, LayoutPropertyValue* value) const
{
    if (id == 360 || id == 361) {
        value->number = id == 360 ? fColumns : fRows;
        return true;
    }
    return DrawingObject::GetProperty(id, value);
}

// Columns (360) and rows (361) share one check, made against the other count as it stands now.
// Other ids go to the base class.
bool MatrixObject::SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw)
{
    if (id != 360 && id != 361)
        return DrawingObject::SetProperty(id, value, redraw);
    int16_t& mine = id == 360 ? fColumns : fRows;
    const int16_t other = id == 360 ? fRows : fColumns;
    // Besides the 16-bit range, tested before the value is narrowed, a grid must have more than
    // one cell: with 1 row, 1 column is refused (1 + 1 <= 2) and 2 columns are accepted. A refusal
    // puts the current count back in value.
    if (value.number <= 0 || value.number > 0x7FFF || value.number + other <= 2) {
        value.number = mine;
        VSystem::Beep();
        return false;
    }
    mine = int16_t(value.number);
    if (redraw)
        *redraw = true;
    return true;
}
