// The shape, line, pixel and transfer operations of VPainter.
#include "framework/core/VSystem.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VFrame.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <vector>

namespace {

// Drops the fraction toward zero rather than rounding down, so 4.9 gives 4 and -1.5 gives -1; a
// coordinate left of or above zero therefore moves toward the origin.
int32_t Trunc(double v) { return int32_t(std::trunc(v)); }

// A mode without a case is returned unchanged, so a raster operation code can be passed in place
// of a mode number. CopyBits handles mode 10 before it gets here.
uint32_t TransferRop(int32_t mode)
{
    switch (mode) {
    case 0: return gdi::SRCCOPY;
    case 1: return gdi::SRCPAINT;
    case 2: return gdi::SRCINVERT;
    case 3: return gdi::SRCERASE;
    case 4: return gdi::NOTSRCCOPY;
    case 5: return gdi::MERGEPAINT;
    case 7: return gdi::NOTSRCERASE;
    case 9: return gdi::SRCAND;
    default: return uint32_t(mode);
    }
}

// What PatternPixel needs for each point of a line. DrawDeviceLine builds it on its stack, which
// is enough because LineDDA makes all its callbacks before it returns.
struct PatternedLine {
    gdi::HDC dc;
    const uint8_t* pattern;
    uint32_t fore, back;
    int16_t mode;
};

void PatternPixel(int32_t x, int32_t y, void* data)
{
    auto* p = static_cast<PatternedLine*>(data);
    // The pattern is anchored to the device's coordinates, not to the start of the line, so lines
    // that meet continue one pattern. Adding 8 and taking the remainder again keeps the index in 0
    // to 7 for negative coordinates: y = -3 gives -3, then 5. The highest bit of a row is its
    // leftmost pixel.
    bool set = p->pattern[((y % 8) + 8) % 8] & (0x80 >> (((x % 8) + 8) % 8));
    // Mode 0 also paints the unset pixels, in the background colour; the other modes leave them as
    // they were.
    if (p->mode == 0)
        gdi::SetPixel(p->dc, x, y, set ? p->fore : p->back);
    else if (set)
        gdi::SetPixel(p->dc, x, y, p->fore);
}

} // namespace

// ---- Device mapping of the shapes

void VPainter::DeviceRect(int32_t x, int32_t y, int32_t w, int32_t h, bool extra, gdi::RECT* r) const
{
    // The extra pixel is added after scaling, so it stays one device pixel at any zoom.
    int32_t e = extra ? 1 : 0;
    if (!fZoomed && !fScaled) {
        *r = gdi::RECT { x + fOx, y + fOy, x + w + fOx + e, y + h + fOy + e };
        return;
    }
    // Both edges are mapped from the shape's own coordinates instead of adding a truncated width
    // to the left edge. Without the extra pixel, neighbours then share an edge: at a factor of 1.5
    // and origin 0, x = 0 with w = 3 ends at 4, and a rectangle starting at x = 3 begins at 4.
    double kx = fZx * fSx, ky = fZy * fSy;
    *r = gdi::RECT { Trunc(fOx + x * kx), Trunc(fOy + y * ky), Trunc(fOx + (x + w) * kx + e), Trunc(fOy + (y + h) * ky + e) };
}

void VPainter::DeviceOval(int32_t x, int32_t y, int32_t w, int32_t h, gdi::RECT* r) const { DeviceRect(x, y, w, h, false, r); }

namespace {

// The device's Ellipse without a pen fills the oval of its rectangle less the last row
// and column, so an oval painted or erased (no pen) is given one more of each: its
// pixels are then those of the oval's region, VRegion(VOval).
void WithoutPenExtra(gdi::RECT* r)
{
    // Call this after DeviceOval, on device coordinates; added before the mapping, the extra pixel
    // would be scaled too.
    ++r->right;
    ++r->bottom;
}

} // namespace

// ---- Rectangles

void VPainter::EraseRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!fDC)
        return;
    gdi::RECT r;
    // Asks for the extra row and column because the rectangle is erased without a pen, and
    // Rectangle then stops one pixel short on the right and bottom.
    DeviceRect(x, y, w, h, true, &r);
    SelectBackBrush();
    gdi::Rectangle(fDC, r.left, r.top, r.right, r.bottom);
    RestoreObjects();
}

void VPainter::FrameRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!fDC)
        return;
    gdi::RECT r;
    DeviceRect(x, y, w, h, false, &r);
    // The flag given to a select call must be repeated in its restore. For closed shapes it is
    // true when the pen or the fill brush is the only tool set, and false when both are set, as in
    // FillAndFrameRect.
    SelectPen(true);
    gdi::Rectangle(fDC, r.left, r.top, r.right, r.bottom);
    RestorePen(true);
}

void VPainter::FillAndFrameRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!fDC)
        return;
    gdi::RECT r;
    DeviceRect(x, y, w, h, false, &r);
    SelectFillBrush(false);
    SelectPen(false);
    gdi::Rectangle(fDC, r.left, r.top, r.right, r.bottom);
    // The tools are restored in the reverse order of their selection; the combined oval, rounded
    // rectangle and polygon calls do the same.
    RestorePen(false);
    RestoreFillBrush(false);
}

void VPainter::InvertRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!fDC)
        return;
    // Only the origin is applied here, not DeviceRect's zoom and scale, so the size is taken as
    // device pixels.
    gdi::RECT r { x + fOx, y + fOy, x + w + fOx, y + h + fOy };
    gdi::InvertRect(fDC, &r);
}

void VPainter::FrameRectXor(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // SetPenMode hands back the old mode, which is put back after the frame so that the caller's
    // later drawing is not affected.
    int16_t previous = SetPenMode(2);
    FrameRect(x, y, w, h);
    SetPenMode(previous);
}

// ---- Ovals and rounded rectangles

void VPainter::EraseOval(const VOval& o)
{
    if (!fDC)
        return;
    gdi::RECT r;
    DeviceOval(o.x, o.y, o.width, o.height, &r);
    WithoutPenExtra(&r);
    SelectBackBrush();
    gdi::Ellipse(fDC, r.left, r.top, r.right, r.bottom);
    RestoreObjects();
}

void VPainter::PaintOval(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!fDC)
        return;
    gdi::RECT r;
    DeviceOval(x, y, w, h, &r);
    WithoutPenExtra(&r);
    SelectFillBrush(true);
    gdi::Ellipse(fDC, r.left, r.top, r.right, r.bottom);
    RestoreFillBrush(true);
}

void VPainter::FrameOval(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!fDC)
        return;
    gdi::RECT r;
    DeviceOval(x, y, w, h, &r);
    SelectPen(true);
    gdi::Ellipse(fDC, r.left, r.top, r.right, r.bottom);
    RestorePen(true);
}

void VPainter::FillAndFrameOval(const VOval& o)
{
    if (!fDC)
        return;
    gdi::RECT r;
    DeviceOval(o.x, o.y, o.width, o.height, &r);
    // The pen draws the outer edge here, so unlike PaintOval this takes the mapped rectangle
    // without WithoutPenExtra.
    SelectFillBrush(false);
    SelectPen(false);
    gdi::Ellipse(fDC, r.left, r.top, r.right, r.bottom);
    RestorePen(false);
    RestoreFillBrush(false);
}

namespace {

// Corner sizes are lengths, so they are scaled but not moved by the origin: a corner width of 5 at
// 1.5 becomes 7. RoundRect takes them as the full width and height of the corner ellipse, not as
// radii.
void Corners(const VRoundRect& rr, double kx, double ky, int32_t* cw, int32_t* ch)
{
    *cw = int32_t(std::trunc(rr.cornerWidth * kx));
    *ch = int32_t(std::trunc(rr.cornerHeight * ky));
}

} // namespace

// One body for the four rounded rectangle operations, which differ only in the tools they set and
// restore. Where two tools are needed, the calls are joined by a comma inside parentheses, since a
// bare comma would split them into two macro arguments.
#define VPAINTER_ROUND(Name, Select, Restore)                                       \
    void VPainter::Name(const VRoundRect& rr)                                       \
    {                                                                               \
        if (!fDC)                                                                   \
            return;                                                                 \
        gdi::RECT r;                                                                \
        DeviceOval(rr.x, rr.y, rr.width, rr.height, &r);                            \
        int32_t cw, ch;                                                             \
        Corners(rr, fZx * fSx, fZy * fSy, &cw, &ch);                                \
        Select;                                                                     \
        gdi::RoundRect(fDC, r.left, r.top, r.right, r.bottom, cw, ch);              \
        Restore;                                                                    \
    }
VPAINTER_ROUND(EraseRoundRect, SelectBackBrush(), RestoreObjects())
VPAINTER_ROUND(PaintRoundRect, SelectFillBrush(true), RestoreFillBrush(true))
VPAINTER_ROUND(FrameRoundRect, SelectPen(true), RestorePen(true))
VPAINTER_ROUND(FillAndFrameRoundRect, (SelectFillBrush(false), SelectPen(false)), (RestorePen(false), RestoreFillBrush(false)))
#undef VPAINTER_ROUND

// ---- Polygons
//
// Unscaled, the points move by the origin; zoomed or scaled they are scaled about the
// polygon's own top-left corner, and the origin is added too, so that both paths place
// the polygon where the painter's other shapes go.

namespace {

std::vector<gdi::POINT> DevicePoints(const VPolygon& polygon, bool mapped, double kx, double ky, int32_t ox, int32_t oy)
{
    // The vector gets its full size first because CopyPoints writes straight into its storage. The
    // result is a copy, so the caller's polygon is never moved.
    std::vector<gdi::POINT> pts(size_t(polygon.GetCount()));
    polygon.CopyPoints(pts.data());
    int32_t minX = polygon.x, minY = polygon.y;
    for (gdi::POINT& p : pts) {
        if (mapped) {
            // With the polygon's corner at 10, a point at 13, a factor of 2 and an origin of 5,
            // this gives 10 + 6 = 16, and the origin then makes it 21.
            p.x = minX + int32_t(std::trunc((p.x - minX) * kx));
            p.y = minY + int32_t(std::trunc((p.y - minY) * ky));
        }
        p.x += ox;
        p.y += oy;
    }
    return pts;
}

} // namespace

// Polygons of fewer than three points enclose no area and are skipped before any tool is selected.
// Polygon joins the last point to the first itself, so the list need not repeat its start.
#define VPAINTER_POLY(Name, Select, Restore)                                                                      \
    void VPainter::Name(VPolygon& polygon)                                                                        \
    {                                                                                                             \
        if (!fDC || polygon.GetCount() < 3)                                                                       \
            return;                                                                                               \
        std::vector<gdi::POINT> pts = DevicePoints(polygon, fZoomed || fScaled, fZx * fSx, fZy * fSy, fOx, fOy); \
        Select;                                                                                                   \
        gdi::Polygon(fDC, pts.data(), int32_t(pts.size()));                                                       \
        Restore;                                                                                                  \
    }
VPAINTER_POLY(ErasePolygon, SelectBackBrush(), RestoreObjects())
VPAINTER_POLY(PaintPolygon, SelectFillBrush(true), RestoreFillBrush(true))
VPAINTER_POLY(FramePolygon, SelectPen(true), RestorePen(true))
VPAINTER_POLY(FillAndFramePolygon, (SelectFillBrush(false), SelectPen(false)), (RestorePen(false), RestoreFillBrush(false)))
#undef VPAINTER_POLY

void VPainter::InvertPolygon(VPolygon& polygon)
{
    if (!fDC || polygon.GetCount() < 3)
        return;
    // Passing false leaves the factors of 1 unused: the points are moved by the origin only.
    std::vector<gdi::POINT> pts = DevicePoints(polygon, false, 1, 1, fOx, fOy);
    // ALTERNATE uses the even-odd rule, so a part that the outline covers twice is not inverted.
    // The region belongs to this method and must be deleted after use.
    gdi::HRGN region = gdi::CreatePolygonRgn(pts.data(), int32_t(pts.size()), gdi::ALTERNATE);
    gdi::InvertRgn(fDC, region);
    gdi::DeleteObject(region);
}

// ---- Regions (moved by the origin for the call, then back)

void VPainter::EraseRegion(VRegion& region)
{
    if (!fDC)
        return;
    // This moves the caller's own region, not a copy. Any return added before the opposite offset
    // below would leave the region displaced for its owner.
    gdi::OffsetRgn(region.GetHandle(), fOx, fOy);
    // The brush is made on demand, when none exists yet or when the old one is marked out of date.
    // FillRgn takes it as an argument, so nothing is selected into the device and nothing has to
    // be restored.
    if (fBackDirty || !fBackBrush)
        MakeBackBrush();
    ApplyMode(kModeBack);
    gdi::FillRgn(fDC, region.GetHandle(), fBackBrush);
    gdi::OffsetRgn(region.GetHandle(), -fOx, -fOy);
}

void VPainter::PaintRegion(VRegion& region)
{
    if (!fDC)
        return;
    SelectFillBrush(true);
    if (fZoomed || fScaled) {
        // A copy at the mapped place of its corner, at its own pixel size.
        VRegion copy(region);
        int32_t dx, dy;
        // The offset is the mapped corner less the region's own corner: a corner at 10 that maps
        // to 35 moves the copy by 25. Working on a copy means there is no move to undo.
        MapPoint(region.x, region.y, &dx, &dy);
        gdi::OffsetRgn(copy.GetHandle(), dx - region.x, dy - region.y);
        gdi::PaintRgn(fDC, copy.GetHandle());
    } else {
        gdi::OffsetRgn(region.GetHandle(), fOx, fOy);
        gdi::PaintRgn(fDC, region.GetHandle());
        gdi::OffsetRgn(region.GetHandle(), -fOx, -fOy);
    }
    RestoreFillBrush(true);
}

void VPainter::FrameRegion(VRegion& region)
{
    // Regions are framed only at natural size; while zoomed or scaled the call returns without
    // drawing.
    if (!fDC || fZoomed || fScaled)
        return;
    gdi::HBRUSH brush = GetFrameRegionBrush();
    ApplyMode(kModePen);
    // A width that truncates to zero still gives a frame of one pixel: 0.5 becomes 1, while 2.7
    // becomes 2.
    int32_t w = std::max(1, Trunc(fLineWidth));
    gdi::OffsetRgn(region.GetHandle(), fOx, fOy);
    gdi::FrameRgn(fDC, region.GetHandle(), brush, w, w);
    gdi::OffsetRgn(region.GetHandle(), -fOx, -fOy);
}

void VPainter::InvertRegion(VRegion& region)
{
    if (!fDC)
        return;
    gdi::OffsetRgn(region.GetHandle(), fOx, fOy);
    gdi::InvertRgn(fDC, region.GetHandle());
    gdi::OffsetRgn(region.GetHandle(), -fOx, -fOy);
}

void VPainter::FrameRegionXor(VRegion& region)
{
    int16_t previous = SetPenMode(2);
    FrameRegion(region);
    SetPenMode(previous);
}

// ---- Lines

void VPainter::DrawDeviceLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!fDC)
        return;
    // This step applies to lines wider than one pixel, and to every line when the system is not of
    // the NT family. Thinner lines on NT go to the device with their ends as given.
    if (fLineWidth > 1.0 || !VSystem::IsNTFamily()) {
        // The device leaves out the end pixel; these lines keep it.
        int32_t dx = x2 - x1, dy = y2 - y1;
        // The direction of the line on each axis. A line of no length gets 0 on both and is not
        // extended.
        int32_t sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
        if (dx == 0)
            y2 += sy;
        else if (dy == 0)
            x2 += sx;
        else {
            // A slanted line grows by one step on each axis that has at least half the other's
            // extent. For dx = 10, dy = 3, only x grows, since 3 is less than 5; for dx = 10, dy =
            // 6, both do. Growing the minor axis of a flat line would visibly change its slope.
            if (std::abs(dy) >= std::abs(dx) / 2)
                y2 += sy;
            if (std::abs(dx) >= std::abs(dy) / 2)
                x2 += sx;
        }
    }
    SelectPen(false);
    if (fPatternedLine) {
        // The masks keep the three colour bytes and clear the top byte before the values reach
        // SetPixel.
        PatternedLine p { fDC, fPenPattern, fPenColor & 0xFFFFFF, fBackColor & 0xFFFFFF, fPenMode };
        // In any other pen mode a patterned line draws nothing, though the pen is still selected
        // and restored.
        if (fPenMode == 0 || fPenMode == 1 || fPenMode == 2 || fPenMode == 8) {
            gdi::POINT origin;
            gdi::GetViewportOrgEx(fDC, &origin);
            gdi::LineDDA(x1, y1, x2, y2, PatternPixel, &p);
        }
    } else {
        gdi::MoveToEx(fDC, x1, y1, nullptr);
        gdi::LineTo(fDC, x2, y2);
    }
    RestorePen(false);
}

// Each end is mapped on its own, so two lines given the same point still meet there at any zoom.
void VPainter::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int32_t a, b, c, d;
    MapPoint(x1, y1, &a, &b);
    MapPoint(x2, y2, &c, &d);
    DrawDeviceLine(a, b, c, d);
}

// Position and steps count as device pixels here: the origin is added, but zoom and scale are not
// applied.
void VPainter::DrawLineRelative(int32_t x, int32_t y, int32_t dx, int32_t dy)
{
    DrawDeviceLine(x + fOx, y + fOy, x + dx + fOx, y + dy + fOy);
}

void VPainter::DrawLineShape(const VLine& line)
{
    // The stored y belongs to the left end in both cases. A line that is not descending rises to
    // the right: y = 50 with a height of 20 ends at 30.
    if (line.descending)
        DrawLine(line.x, line.y, line.x + line.width, line.y + line.height);
    else
        DrawLine(line.x, line.y, line.x + line.width, line.y - line.height);
}

void VPainter::DrawTwoLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    DrawLine(x1, y1, x2, y2);
    DrawLine(x2, y2, x3, y3);
}

void VPainter::DrawTwoLinesRelative(int32_t x, int32_t y, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2)
{
    // The start and the steps are truncated separately and then added, so both segments use the
    // same middle point. The sum can differ from mapping the point directly: at 1.5, a start of 3
    // and a step of 3 give 4 + 4 = 8, while 6 maps to 9.
    if (fZoomed || fScaled) {
        double kx = fZx * fSx, ky = fZy * fSy;
        x = Trunc(x * kx);
        y = Trunc(y * ky);
        dx1 = Trunc(dx1 * kx);
        dy1 = Trunc(dy1 * ky);
        dx2 = Trunc(dx2 * kx);
        dy2 = Trunc(dy2 * ky);
    }
    DrawDeviceLine(x + fOx, y + fOy, x + dx1 + fOx, y + dy1 + fOy);
    DrawDeviceLine(x + dx1 + fOx, y + dy1 + fOy, x + dx1 + dx2 + fOx, y + dy1 + dy2 + fOy);
}

void VPainter::DrawPolyLineRelative(int32_t x, int32_t y, ...)
{
    va_list steps;
    va_start(steps, y);
    // A list of steps is short; the bound keeps a missing end pair from running away.
    for (int n = 0; n < 4096; ++n) {
        // Arguments are read as pairs of 32-bit integers, dx first, up to a pair of zeros; an
        // argument of another size would break the reading. From (10, 10), the list 5, 0, 0, 5, 0,
        // 0 draws to (15, 10) and then to (15, 15).
        int32_t dx = va_arg(steps, int32_t), dy = va_arg(steps, int32_t);
        if (dx == 0 && dy == 0)
            break;
        DrawLineRelative(x, y, dx, dy);
        x += dx;
        y += dy;
    }
    va_end(steps);
}

// ---- Pixels

void VPainter::SetPixel(int32_t x, int32_t y, uint32_t rgb)
{
    if (fDC)
        gdi::SetPixel(fDC, x + fOx, y + fOy, rgb & 0xFFFFFF);
}

// Without a device the answer is CLR_INVALID, the same value GDI gives for a point it cannot read.
uint32_t VPainter::GetPixel(int32_t x, int32_t y) const { return fDC ? gdi::GetPixel(fDC, x + fOx, y + fOy) : gdi::CLR_INVALID; }

void VPainter::FloodFill(int32_t x, int32_t y)
{
    if (!fDC)
        return;
    // The colour under the start point selects the area: the fill spreads through connected pixels
    // of that colour and stops at any other. If the pixel cannot be read there is nothing to
    // match, so nothing is filled.
    uint32_t color = gdi::GetPixel(fDC, x + fOx, y + fOy);
    if (color == gdi::CLR_INVALID)
        return;
    gdi::ExtFloodFill(fDC, x + fOx, y + fOy, color, gdi::FLOODFILLSURFACE);
}

// ---- Transfers

void VPainter::CopyBits(VPainter& source, const VRect& s, const VRect& d, int32_t mode)
{
    if (!fDC || !source.fDC)
        return;
    int32_t sx = s.x + source.fOx, sy = s.y + source.fOy;
    int32_t dx = d.x + fOx, dy = d.y + fOy;
    // The colours come from the source painter, not from this one. GDI uses the destination's text
    // and background colours to turn a one-bit source into colour.
    uint32_t text = gdi::SetTextColor(fDC, source.fBitsForeColor);
    uint32_t back = gdi::SetBkColor(fDC, source.fBitsBackColor);
    gdi::GdiFlush();
    // Mode 10 is a blend with this painter's alpha, not a raster operation, so it must be tested
    // before TransferRop sees the number.
    if (mode == 10) {
        gdi::BLENDFUNCTION blend;
        blend.SourceConstantAlpha = fAlpha;
        gdi::AlphaBlend(fDC, dx, dy, d.width, d.height, source.fDC, sx, sy, s.width, s.height, blend);
    } else if (s.width == d.width && s.height == d.height) {
        gdi::BitBlt(fDC, dx, dy, d.width, d.height, source.fDC, sx, sy, TransferRop(mode));
    } else {
        // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them,
        // which would mix up the colours. The device's own setting is put back afterwards.
        int32_t previous = gdi::SetStretchBltMode(fDC, gdi::COLORONCOLOR);
        gdi::StretchBlt(fDC, dx, dy, d.width, d.height, source.fDC, sx, sy, s.width, s.height, TransferRop(mode));
        gdi::SetStretchBltMode(fDC, previous);
    }
    gdi::GdiFlush();
    gdi::SetTextColor(fDC, text);
    gdi::SetBkColor(fDC, back);
    // The device's colours were changed here without ApplyMode, so the remembered mode is
    // discarded.
    fGdiMode = kModeUnknown;
}

void VPainter::CopyBitsToFrame(const VRect& s, VFrame& frame, const VRect& d, int32_t mode)
{
    if (!fDC)
        return;
    VRegion visible;
    frame.GetVisibleRegion(visible);
    if (visible.IsEmpty())
        return;
    TbWindow* window = frame.GetToolboxWindow();
    if (!window)
        return;
    int32_t wx, wy, scrollX, scrollY;
    frame.GetWindowOrigin(&wx, &wy);
    frame.GetScrollOffset(&scrollX, &scrollY);
    TbPort* previous = TbPortCurrent();
    // The frame's port becomes current so that TbPortGetDC returns its device. The earlier port is
    // put back at the end even when no device was obtained, so do not return in between.
    TbPortSetCurrent(&window->port);
    gdi::HDC dc = TbPortGetDC();
    if (dc) {
        // GetClipRgn fills an existing region, hence the empty one. It answers 1 only when a clip
        // was set; otherwise the clip is removed at the end by selecting null.
        gdi::HRGN saved = gdi::CreateRectRgn(0, 0, 0, 0);
        bool hadClip = gdi::GetClipRgn(dc, saved) == 1;
        gdi::SelectClipRgn(dc, visible.GetHandle());
        uint32_t rop = mode >= 0 && mode <= 9 ? TransferRop(mode) : uint32_t(mode);
        // The destination is in the frame's scrolled coordinates: d.x = 20 in a window origin of
        // 100, scrolled by 30, lands at 90.
        gdi::StretchBlt(dc, d.x + wx - scrollX, d.y + wy - scrollY, d.width, d.height, fDC, s.x + fOx, s.y + fOy,
            s.width, s.height, rop);
        gdi::SelectClipRgn(dc, hadClip ? saved : nullptr);
        // Selecting a clip copies the region, so the saved one can be deleted while its clip is in
        // force.
        gdi::DeleteObject(saved);
    }
    TbPortSetCurrent(previous);
}

// White is the colour left out. Source and destination have the same size, so nothing is
// stretched.
void VPainter::TransparentCopy(gdi::HDC dest, const VRect& d, gdi::HDC source, int32_t sx, int32_t sy)
{
    // The device layer always has the transparent transfer.
    gdi::TransparentBlt(dest, d.x, d.y, d.width, d.height, source, sx, sy, d.width, d.height, 0xFFFFFF);
}

void VPainter::AlphaCopy(gdi::HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, gdi::HDC source, int32_t sx,
    int32_t sy, int32_t sw, int32_t sh, gdi::BLENDFUNCTION blend)
{
    gdi::AlphaBlend(dest, x, y, w, h, source, sx, sy, sw, sh, blend);
}

void VPainter::PaintTranslucentRect(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t alpha, int32_t code)
{
    if (!fDC || w < 1 || h < 1)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo returns an error surface rather than null on failure, and that too has to be
        // destroyed.
        cairo_surface_destroy(surface);
        return;
    }
    gdi::HDC dc = gdi::CreateSurfaceDC(surface);
    // Gives up only this method's reference; the device made from the surface goes on using it
    // until DeleteDC.
    cairo_surface_destroy(surface);
    {
        // The inner block ends the offscreen painter's life before its device is deleted. The
        // rectangle is painted opaque at (0, 0), and the alpha takes effect only in the copy.
        VPainter offscreen(dc, true);
        offscreen.SetLook(fLook);
        offscreen.SetFillColor(code);
        offscreen.SetFillPattern(6);
        offscreen.PaintRect(0, 0, w, h);
        uint8_t previous = SetAlpha(alpha);
        CopyBits(offscreen, VRect(0, 0, w, h), VRect(x, y, w, h), 10);
        SetAlpha(previous);
    }
    gdi::DeleteDC(dc);
}

void VPainter::PaintCheckeredRect(const VRect& rect)
{
    static const uint8_t rows[8] = { 0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F };
    uint8_t savedPattern[8];
    GetFillPattern(savedPattern);
    // The colours are saved as RGB values because the codes set below replace them; the pattern
    // likewise has to be copied out before the new one is set.
    uint32_t back = GetBackRGBColor(), fill = GetFillRGBColor();
    SetFillPatternBits(rows);
    SetFillColor(2);
    SetBackColor(0);
    PaintRect(rect);
    SetBackRGBColor(back);
    SetFillRGBColor(fill);
    SetFillPatternBits(savedPattern);
}

bool VPainter::DrawThemeElement(int32_t element, int32_t state, int32_t x, int32_t y, int32_t w, int32_t h,
    const VString* title, void* extra)
{
    // The result tells whether the look handler drew the element. False still means something was
    // drawn: a plain framed box with the title, if there is one. That path leaves the fill, line
    // and text colours changed.
    if (fLookHandler && fLookHandler->DrawElement(this, element, state, x, y, w, h, title, extra))
        return true;
    SetFillColor(0);
    SetLineColor(10);
    FillAndFrameRect(x, y, w, h);
    if (title) {
        SetTextColor(10);
        DrawTextInBox(*title, 0, 1, x, y, w, h, false);
    }
    return false;
}

uint32_t BlendColors(uint32_t fg, uint32_t bg, uint8_t alpha, bool keepWhenTransparent)
{
    // Over a white background the foreground is returned whole, top byte included, while a blended
    // result has a top byte of 0.
    if (keepWhenTransparent && (bg & 0xFFFFFF) == 0xFFFFFF)
        return fg;
    double a = alpha / 255.0;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        double f = (fg >> shift) & 0xFF, b = (bg >> shift) & 0xFF;
        // Each colour byte is weighted and truncated: with alpha 128, 200 over 100 gives 150.196
        // and so 150. Alpha 255 gives the foreground's bytes and alpha 0 the background's.
        out |= uint32_t(std::trunc(a * f + (1.0 - a) * b)) << shift;
    }
    return out;
}
