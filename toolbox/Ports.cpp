// Ports over cairo image surfaces. Shapes are filled by cairo without antialiasing so
// that edges fall on whole pixels; bit copies and scrolling work on the surface's
// pixels directly.
#include "toolbox/Ports.h"
#include "toolbox/Text.h"

#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"
#include "host/Display.h"

#include <cairo.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

// Implements drawing ports whose pixels live in cairo image surfaces. The public calls act on one
// shared current port, gCurrent, and most do nothing without one. Shape, text and bit calls pass
// through Routine, which picks the port's own drawing routine or the standard one. The standard
// shape routines build a region, cut it to DrawArea and hand it to TbTransferPattern, which writes
// the pixels. Region handles hold a header plus band words, and LoadRegion and StoreRegion convert
// them to and from host::Region. A port must be opened before a surface is attached, and closed to
// release its regions, surface and device.
const TbPattern kTbPatBlack { { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF } };
const TbPattern kTbPatWhite { { 0, 0, 0, 0, 0, 0, 0, 0 } };
const TbPattern kTbPatGray { { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 } };
const TbPattern kTbPatLightGray { { 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22 } };
const TbPattern kTbPatDarkGray { { 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD } };

namespace {

// The port that the calls below act on. It is borrowed, not owned: TbPortOpen sets it, and
// TbPortClose clears it when the port being closed is the current one.
TbPort* gCurrent = nullptr;
uint32_t gColorCalls = 0;
int16_t gOrd61 = 0;

TbRect EmptyRect() { return TbRect { 0, 0, 0, 0 }; }

// Right and bottom are exclusive, so a rectangle whose edges meet or cross holds no pixels. Left 5
// with right 5 is empty, left 5 with right 6 is one pixel wide.
bool RectEmpty(const TbRect& r) { return r.bottom <= r.top || r.right <= r.left; }

// The result is built in a local before *out is written, so out may point at a or b. Rectangles
// that merely touch give false and an all-zero rectangle.
bool Intersect(const TbRect& a, const TbRect& b, TbRect* out)
{
    TbRect r { std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
        std::min(a.right, b.right) };
    if (RectEmpty(r)) {
        *out = EmptyRect();
        return false;
    }
    *out = r;
    return true;
}

using host::Region;
using host::RegionRect;

RegionRect ToRegionRect(const TbRect& r) { return RegionRect { r.left, r.top, r.right, r.bottom }; }

// Saturates instead of wrapping, so 40000 becomes 32767 and not a negative coordinate.
int16_t Cut16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// A region handle can be read or written only when its block exists and has room for the whole
// header. The public region calls test this before they touch the block.
bool Usable(TbRgnHandle h) { return h && *h && TbHandleGetSize(reinterpret_cast<Handle>(h)) >= int32_t(sizeof(TbRegion)); }

// The band words follow the header directly, and their number comes from the handle's size, not
// from the header's size field. A block of header length therefore loads as the empty region, as
// does a handle that is not usable. The header's bounds are not read back.
Region LoadRegion(TbRgnHandle h)
{
    Region r;
    if (!Usable(h))
        return r;
    int32_t size = TbHandleGetSize(reinterpret_cast<Handle>(h));
    size_t count = size_t(size - int32_t(sizeof(TbRegion))) / 4;
    std::vector<int32_t> words(count);
    if (count)
        std::memcpy(words.data(), reinterpret_cast<const char*>(*h) + sizeof(TbRegion), count * 4);
    r.SetBandWords(words.data(), words.size());
    return r;
}

// Rewrites the whole block: header first, then the band words. The handle is resized only when the
// length differs, and a failed resize returns false before anything is written. The data is
// reached through *raw afresh after the resize, because the block may have moved.
bool StoreRegion(TbRgnHandle h, const Region& r)
{
    if (!h)
        return false;
    const std::vector<int32_t>& words = r.BandWords();
    int32_t size = int32_t(sizeof(TbRegion) + words.size() * 4);
    Handle raw = reinterpret_cast<Handle>(h);
    if (TbHandleGetSize(raw) != size) {
        TbHandleSetSize(raw, size);
        if (!*raw || TbHandleGetSize(raw) != size)
            return false;
    }
    TbRegion header;
    // The field has 16 bits, so a larger region records 32767 here. That loses nothing, since
    // LoadRegion goes by the handle's size.
    header.size = int16_t(std::min<int32_t>(size, 32767));
    RegionRect b = r.Box();
    header.bounds = TbRect { Cut16(b.top), Cut16(b.left), Cut16(b.bottom), Cut16(b.right) };
    std::memcpy(*raw, &header, sizeof header);
    if (!words.empty())
        std::memcpy(*raw + sizeof(TbRegion), words.data(), words.size() * 4);
    return true;
}

// Both operands are loaded into separate regions before dest is stored, so dest may be the same
// handle as a or b. If one of the three handles is unusable, dest stays as it was.
void Combine(TbRgnHandle a, TbRgnHandle b, TbRgnHandle dest, Region::Op op)
{
    if (!Usable(a) || !Usable(b) || !Usable(dest))
        return;
    StoreRegion(dest, Region::Combine(LoadRegion(a), LoadRegion(b), op));
}

const TbDrawingRoutines& StandardRoutines();

// The routine of slot `member` for the current port: its own, else the standard one.
template <typename F>
F Routine(F TbDrawingRoutines::*member)
{
    // The fallback works slot by slot: a port's table may fill in a few routines and leave the
    // rest null. It also covers having no current port, which text measuring relies on.
    if (gCurrent && gCurrent->routines && gCurrent->routines->*member)
        return gCurrent->routines->*member;
    return StandardRoutines().*member;
}

// The pixels that drawing may change, in surface coordinates: the port rectangle
// within the clip, the visible region and the surface.
Region DrawArea(const TbPort& port)
{
    // The port rectangle, clip and visible region are all in local coordinates, so they are
    // combined first and moved afterwards.
    Region area = Region::FromRect(ToRegionRect(port.portRect));
    if (port.clipRegion)
        area = Region::Combine(area, LoadRegion(port.clipRegion), Region::Op::kAnd);
    if (port.visRegion)
        area = Region::Combine(area, LoadRegion(port.visRegion), Region::Op::kAnd);
    // From here on the area counts from the surface's top left pixel. With portRect.left at 100,
    // local column 110 becomes surface column 10. The surface's own rectangle can be applied only
    // after this move.
    area.Offset(-port.portRect.left, -port.portRect.top);
    if (port.surface)
        area = Region::Combine(area,
            Region::FromRect(RegionRect { 0, 0, cairo_image_surface_get_width(port.surface),
                cairo_image_surface_get_height(port.surface) }),
            Region::Op::kAnd);
    return area;
}

// A current port may lack a surface. It still keeps its pen, font and colours, and text can still
// be measured; it just has no pixels to change.
bool CanDraw() { return gCurrent && gCurrent->surface; }

// A cairo context on the current port with its clip and local coordinates.
cairo_t* BeginDraw()
{
    // A null result means there is nothing to draw on. Otherwise the caller owns the context and
    // must end it with EndDraw or cairo_destroy, keeping the same port current until then because
    // EndDraw flushes gCurrent's surface.
    if (!CanDraw())
        return nullptr;
    cairo_t* cr = cairo_create(gCurrent->surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    Region area = DrawArea(*gCurrent);
    area.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) { cairo_rectangle(cr, l, t, r - l, b - t); });
    // An empty area still needs a clip, here one of zero size, so that nothing can be painted.
    if (area.IsEmpty())
        cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
    // The move to local coordinates comes after the clip, whose rectangles are already in surface
    // coordinates. In the other order the clip would be shifted by the port's origin.
    cairo_translate(cr, -gCurrent->portRect.left, -gCurrent->portRect.top);
    return cr;
}

void EndDraw(cairo_t* cr)
{
    cairo_destroy(cr);
    cairo_surface_flush(gCurrent->surface);
}

void SetSource(cairo_t* cr, const RGBColor& c)
{
    cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

// Keeps the high byte of each 16-bit component and sets alpha to full, giving the layout of an
// ARGB32 pixel. The components 0x9999, 0xCCCC, 0xFFFF give 0xFF99CCFF.
uint32_t Opaque(const RGBColor& c) { return 0xFF000000u | uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); }

// One highlight colour shared by every port; TbTransferPattern reads it for kTbHilite.
RGBColor gHilite { 0x9999, 0xCCCC, 0xFFFF };

} // namespace

// Applies a pattern to the pixels of `wanted`, which is in surface coordinates. The caller has
// already applied the port's clip; here the region is cut only to the surface, which keeps the
// direct writes below within its memory. The pattern is anchored to the surface's top left pixel,
// so neighbouring shapes drawn separately join without a seam and a change of origin does not
// shift it.
void TbTransferPattern(cairo_surface_t* surface, const host::Region& wanted, const TbPattern& pattern, int16_t mode,
    const RGBColor& fore, const RGBColor& back)
{
    if (!surface || wanted.IsEmpty() || mode == kTbHidden)
        return;
    // Only the surface's own pixels.
    const host::Region area = host::Region::Combine(
        wanted,
        host::Region::FromRect(host::RegionRect { 0, 0, cairo_image_surface_get_width(surface),
                                                  cairo_image_surface_get_height(surface) }),
        host::Region::Op::kAnd);
    if (area.IsEmpty())
        return;
    // Cairo must finish its pending drawing before the pixels are touched directly, and must be
    // told afterwards through cairo_surface_mark_dirty. Without the first the two kinds of drawing
    // could land in the wrong order; without the second cairo could go on using stale contents.
    cairo_surface_flush(surface);
    uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    if (!data)
        return;
    // The stride is in pixels here, not bytes, because data is a uint32_t pointer. The 64-bit type
    // keeps y * stride from overflowing.
    const int64_t stride = cairo_image_surface_get_stride(surface) / 4;
    // Highlighting exchanges the background and highlight colours and leaves other pixels alone,
    // ignoring the pattern and the foreground. Doing it twice over the same area brings the first
    // picture back. Alpha is masked off, so only the colour decides a match.
    if (mode == kTbHilite) {
        uint32_t b = Opaque(back) & 0xFFFFFF, h = Opaque(gHilite) & 0xFFFFFF;
        area.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t bo) {
            for (int32_t y = t; y < bo; ++y)
                for (uint32_t *p = data + y * stride + l, *end = data + y * stride + r; p < end; ++p) {
                    uint32_t c = *p & 0xFFFFFF;
                    if (c == b)
                        *p = 0xFF000000u | h;
                    else if (c == h)
                        *p = 0xFF000000u | b;
                }
        });
        cairo_surface_mark_dirty(surface);
        return;
    }
    TbPattern pat = pattern;
    // The inverted modes become plain ones on an inverted pattern, which leaves four operations
    // for the table below. The inverted pattern modes sit four above their plain partners.
    if (mode >= kTbNotPatCopy && mode <= kTbNotPatBic) {
        for (uint8_t& r : pat.rows)
            r = uint8_t(~r);
        mode = int16_t(mode - 4);
    } else if (mode >= kTbNotSrcCopy && mode <= kTbNotSrcBic) {
        for (uint8_t& r : pat.rows)
            r = uint8_t(~r);
        mode = int16_t(kTbPatCopy + (mode & 3));
    } else if (mode < kTbPatCopy || mode > kTbPatBic) {
        // A source mode, or a number outside the known ranges, is mapped to one of the four
        // pattern modes by its low two bits.
        mode = int16_t(kTbPatCopy + (mode & 3));
    }
    const uint32_t f = Opaque(fore), bk = Opaque(back);
    // Each pixel becomes ((pixel & keep) ^ flip) | set, with keep, flip and set taken
    // from the pattern bit under it; one loop serves every mode.
    struct Tiles {
        alignas(32) uint32_t keep[8], flip[8], set[8];
    } rows[8];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The highest bit of a pattern byte is the leftmost pixel. In row 0xAA, columns 0, 2,
            // 4 and 6 are set.
            bool bit = (pat.rows[y] & (0x80 >> x)) != 0;
            Tiles& t = rows[y];
            switch (mode) {
            // In copy mode nothing of the old pixel is kept: set bits give the foreground and
            // clear bits the background. The other modes leave pixels under clear bits unchanged;
            // under set bits, Or writes the foreground, Xor flips the colour but not the alpha,
            // and the default case writes the background.
            case kTbPatCopy: t.keep[x] = 0, t.flip[x] = 0, t.set[x] = bit ? f : bk; break;
            case kTbPatOr: t.keep[x] = bit ? 0 : ~0u, t.flip[x] = 0, t.set[x] = bit ? f : 0; break;
            case kTbPatXor: t.keep[x] = ~0u, t.flip[x] = bit ? 0x00FFFFFFu : 0, t.set[x] = 0; break;
            default: t.keep[x] = bit ? 0 : ~0u, t.flip[x] = 0, t.set[x] = bit ? bk : 0; break;
            }
        }
    area.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
        for (int32_t y = t; y < b; ++y) {
            const Tiles& tile = rows[y & 7];
            uint32_t* row = data + y * stride;
            int32_t x = l;
            // Single pixels up to a column divisible by 8, after which the block loop can index
            // the tile by k directly. For columns 5 to 21 this loop does 5 to 7, the block loop 8
            // to 15 and the last loop 16 to 21.
            for (; x < r && (x & 7); ++x)
                row[x] = ((row[x] & tile.keep[x & 7]) ^ tile.flip[x & 7]) | tile.set[x & 7];
            for (; x + 8 <= r; x += 8) {
                uint32_t* p = row + x;
                for (int k = 0; k < 8; ++k)
                    p[k] = ((p[k] & tile.keep[k]) ^ tile.flip[k]) | tile.set[k];
            }
            for (; x < r; ++x)
                row[x] = ((row[x] & tile.keep[x & 7]) ^ tile.flip[x & 7]) | tile.set[x & 7];
        }
    });
    cairo_surface_mark_dirty(surface);
}

namespace {

// The pixels (surface coordinates, within `area`) that a path fills, rendered without
// antialiasing into a mask and read back as a region.
template <typename PathFn>
Region PathCoverage(PathFn path, bool evenOdd, const Region& area)
{
    // The mask covers only the bounding box of the area, so its cost follows what can be seen and
    // not the size of the shape. `path` receives a fresh context, so a font or other state must be
    // set inside it.
    RegionRect box = area.Box();
    if (box.IsEmpty())
        return Region();
    int32_t w = box.right - box.left, h = box.bottom - box.top;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return Region();
    }
    cairo_t* cr = cairo_create(mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Puts the box's top left corner at the mask's origin while the path keeps using local
    // coordinates. With portRect.left 100 and box.left 10, local column 110 falls on mask column
    // 0.
    cairo_translate(cr, -box.left - gCurrent->portRect.left, -box.top - gCurrent->portRect.top);
    path(cr);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    const unsigned char* bytes = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    std::vector<std::vector<int32_t>> rows(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
        const unsigned char* row = bytes + int64_t(y) * stride;
        for (int32_t x = 0; x < w;) {
            // Each run of covered pixels becomes a pair of start and exclusive end, in surface
            // columns. With box.left 10, covered mask columns 3 to 6 give 13 and 17.
            if (row[x] < 0x80) {
                ++x;
                continue;
            }
            int32_t start = x;
            while (x < w && row[x] >= 0x80)
                ++x;
            rows[size_t(y)].push_back(box.left + start);
            rows[size_t(y)].push_back(box.left + x);
        }
    }
    cairo_surface_destroy(mask);
    // The box can be larger than the area when the area is not a single rectangle, so the result
    // is cut to the area once more.
    return Region::Combine(Region::FromRows(box.top, rows), area, Region::Op::kAnd);
}

// Paints the surface pixels of `shape` according to the verb, the pen and the patterns.
void PaintVerb(TbDrawVerb verb, const Region& shape)
{
    const TbPort& port = *gCurrent;
    switch (verb) {
    case kTbVerbFrame:
    case kTbVerbPaint:
        TbTransferPattern(port.surface, shape, port.penPattern, port.penMode, port.foreColor, port.backColor);
        break;
    case kTbVerbErase:
        TbTransferPattern(port.surface, shape, port.backPattern, kTbPatCopy, port.foreColor, port.backColor);
        break;
    case kTbVerbInvert:
        TbTransferPattern(port.surface, shape, kTbPatBlack, kTbPatXor, port.foreColor, port.backColor);
        break;
    case kTbVerbFill:
        TbTransferPattern(port.surface, shape, port.fillPattern, kTbPatCopy, port.foreColor, port.backColor);
        break;
    }
}

// Fills the path built by `path` (local coordinates) according to the verb.
template <typename PathFn>
void DrawShape(TbDrawVerb verb, PathFn path, bool evenOdd = false)
{
    // Of the verbs, only framing depends on the pen being visible; paint, erase, invert and fill
    // go ahead with a hidden pen.
    if (verb == kTbVerbFrame && !gCurrent->penVisible)
        return;
    if (!CanDraw())
        return;
    Region area = DrawArea(*gCurrent);
    if (area.IsEmpty())
        return;
    PaintVerb(verb, PathCoverage(path, evenOdd, area));
}

// A shape given as a region in local coordinates.
void DrawRegionShape(TbDrawVerb verb, Region shape)
{
    if ((verb == kTbVerbFrame && !gCurrent->penVisible) || !CanDraw())
        return;
    // The shape was passed by value, so moving it to surface coordinates leaves the caller's
    // region alone.
    shape.Offset(-gCurrent->portRect.left, -gCurrent->portRect.top);
    PaintVerb(verb, Region::Combine(shape, DrawArea(*gCurrent), Region::Op::kAnd));
}

// The wedge of the oval in `r` from `start` through `angle` degrees (0 at the top,
// clockwise), its radii `reach` times the oval's.
void WedgePath(cairo_t* cr, const TbRect& r, int16_t start, int16_t angle, double reach = 1)
{
    // A rectangle without area adds no path, so nothing is filled. It also keeps a zero scale away
    // from cairo, which would put the context in an error state.
    double w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    // Cairo measures angles from the right-hand side, and they run clockwise with y pointing down,
    // so 90 degrees are taken off to start at the top. Start 0 with angle 90 runs from -90 to 0
    // degrees, the upper right quarter.
    double a1 = (start - 90) * M_PI / 180, a2 = (start + angle - 90) * M_PI / 180;
    cairo_save(cr);
    // A unit circle is scaled into the oval. The path keeps the shape it had when it was built, so
    // restoring the matrix afterwards does not disturb it.
    cairo_translate(cr, r.left + (r.right - r.left) / 2.0, r.top + (r.bottom - r.top) / 2.0);
    cairo_scale(cr, reach * w / 2, reach * h / 2);
    cairo_move_to(cr, 0, 0);
    // cairo_arc raises the end angle by full turns until it passes the start, so a negative sweep
    // would draw the rest of the oval; cairo_arc_negative goes the other way round.
    if (angle >= 0)
        cairo_arc(cr, 0, 0, 1, a1, a2);
    else
        cairo_arc_negative(cr, 0, 0, 1, a1, a2);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// The convex hull of the pen rectangle at both ends of a line.
void LinePath(cairo_t* cr, TbPoint from, TbPoint to)
{
    struct P {
        double x, y;
    };
    // The pen hangs to the right of and below its location. Each end adds the four corners of that
    // rectangle, so a line from a point to itself paints one pen-sized block.
    double pw = gCurrent->penSize.h, ph = gCurrent->penSize.v;
    std::vector<P> pts;
    for (TbPoint e : { from, to }) {
        pts.push_back({ double(e.h), double(e.v) });
        pts.push_back({ e.h + pw, double(e.v) });
        pts.push_back({ double(e.h), e.v + ph });
        pts.push_back({ e.h + pw, e.v + ph });
    }
    // The points are sorted by x, then y. The first pass below builds one side of the hull, and
    // the second, over the reversed list, builds the other.
    std::sort(pts.begin(), pts.end(), [](P a, P b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<P> hull;
    for (int pass = 0; pass < 2; ++pass) {
        size_t base = hull.size();
        for (P p : pts) {
            // Drops the last point while it does not make a strict turn, which also removes
            // duplicates and points along an edge. `base` keeps the second pass from eating into
            // the first side.
            while (hull.size() >= base + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
                hull.pop_back();
            hull.push_back(p);
        }
        // The last point of each pass is the first of the next one, so it is taken off to avoid
        // having it twice.
        hull.pop_back();
        std::reverse(pts.begin(), pts.end());
    }
    // A pen without width or height can collapse the hull to a point or a segment, which has no
    // area to fill.
    if (hull.size() < 3)
        return;
    cairo_move_to(cr, hull[0].x, hull[0].y);
    for (size_t i = 1; i < hull.size(); ++i)
        cairo_line_to(cr, hull[i].x, hull[i].y);
    cairo_close_path(cr);
}

// The text need not end in a zero byte; count alone sets its length, and a count of zero or less
// gives an empty string. Measuring and drawing both convert through here, so the width matches the
// glyphs shown.
std::string MacRomanToUtf8(const char* text, int16_t count)
{
    // Control bytes draw as a space rather than as nothing.
    std::string bytes(text, count > 0 ? size_t(count) : 0);
    for (char& c : bytes)
        if (uint8_t(c) < 0x20)
            c = ' ';
    return TbMacRomanToUtf8(bytes.data(), bytes.size());
}

// A context for measuring when the port has no pixels.
cairo_t* MeasureContext()
{
    // The one-pixel surface is created on first use and kept for good. Each call returns a new
    // context on it, which the caller must destroy.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    return cairo_create(surface);
}

// Face bit 1 selects bold and bit 2 italic; other bits have no effect here. A size of zero or less
// means 12, and a null port gives font 0 at size 12 in the plain face.
void SelectFont(cairo_t* cr, const TbPort* port)
{
    int16_t font = port ? port->textFont : 0;
    int16_t size = port && port->textSize > 0 ? port->textSize : 12;
    uint8_t face = port ? port->textFace : 0;
    std::string family = TbFontGetFace(font);
    cairo_select_font_face(cr, family.c_str(), (face & 2) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        (face & 1) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

int16_t ClampToShort(double v)
{
    // Written as a negated comparison so that a value that is not a number also ends here and
    // never reaches lround. Values in range round to the nearest whole number, 2.5 to 3.
    if (!(v > -32768.0))
        return -32768;
    if (v > 32767.0)
        return 32767;
    return int16_t(std::lround(v));
}

// Returns the advance, not the width of the ink, so spaces at the ends count. It works without a
// surface or a current port, because it measures in a separate context.
int16_t StdTextMeasure(const char* text, int16_t count)
{
    if (count <= 0)
        return 0;
    cairo_t* cr = MeasureContext();
    SelectFont(cr, gCurrent);
    std::string utf8 = MacRomanToUtf8(text, count);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, utf8.c_str(), &ext);
    cairo_destroy(cr);
    return ClampToShort(ext.x_advance);
}

void StdText(const char* text, int16_t count)
{
    if (!gCurrent || count <= 0)
        return;
    // The width is found before drawing because it sets both the background box and the pen's
    // final position. The pen moves on by it even in hidden mode or on a port without pixels.
    int16_t width = StdTextMeasure(text, count);
    TbPoint at = gCurrent->penLocation;
    cairo_t* cr = gCurrent->textMode == kTbHidden ? nullptr : BeginDraw();
    if (cr) {
        // Glyphs follow the font options and not the context's antialias setting, so the setting
        // made by BeginDraw leaves them alone and grey smoothing is asked for here.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        SelectFont(cr, gCurrent);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        std::string utf8 = MacRomanToUtf8(text, count);
        int16_t mode = gCurrent->textMode & 7;
        // The copy modes first paint a background box from the ascent above the baseline to the
        // descent below it. With ascent 11.2, descent 2.9 and the baseline at 50, the box starts
        // at 38 and is 15 high.
        if (mode == kTbSrcCopy || mode == kTbNotSrcCopy) {
            SetSource(cr, gCurrent->backColor);
            cairo_rectangle(cr, at.h, at.v - std::ceil(fe.ascent), width, std::ceil(fe.ascent) + std::ceil(fe.descent));
            cairo_fill(cr);
        }
        if (mode == kTbSrcXor || mode == kTbNotSrcXor || mode == kTbSrcBic || mode == kTbNotSrcBic) {
            // The glyphs' pixels, then the transfer in our own loop.
            cairo_destroy(cr);
            Region area = DrawArea(*gCurrent);
            Region glyphs = PathCoverage(
                [&](cairo_t* m) {
                    // The mask has its own context, so the font has to be selected again before
                    // the text path is built.
                    SelectFont(m, gCurrent);
                    cairo_move_to(m, at.h, at.v);
                    cairo_text_path(m, utf8.c_str());
                },
                false, area);
            bool xorMode = mode == kTbSrcXor || mode == kTbNotSrcXor;
            // The glyph region goes through with a solid pattern, so every glyph pixel gets the
            // operation and the pixels around it stay as they are.
            TbTransferPattern(gCurrent->surface, glyphs, kTbPatBlack, xorMode ? kTbPatXor : kTbPatBic,
                gCurrent->foreColor, gCurrent->backColor);
        } else {
            SetSource(cr, gCurrent->foreColor);
            cairo_move_to(cr, at.h, at.v);
            cairo_show_text(cr, utf8.c_str());
            EndDraw(cr);
        }
    }
    gCurrent->penLocation.h = ClampToShort(double(at.h) + width);
}

void StdLine(TbPoint to)
{
    if (!gCurrent)
        return;
    // The pen location moves to the end even when the pen is hidden or has no size, so a following
    // line starts in the right place. The line itself is painted, so it takes the pen's pattern
    // and mode.
    TbPoint from = gCurrent->penLocation;
    if (gCurrent->penVisible && gCurrent->penSize.h > 0 && gCurrent->penSize.v > 0)
        DrawShape(kTbVerbPaint, [&](cairo_t* cr) { LinePath(cr, from, to); });
    gCurrent->penLocation = to;
}

void StdRect(TbDrawVerb verb, const TbRect& r)
{
    Region shape = Region::FromRect(ToRegionRect(r));
    // A frame is the rectangle less itself inset by the pen, so it lies wholly inside. If the pen
    // leaves no room, TbRectInset gives an empty rectangle and the frame is solid: 3 pixels across
    // with a pen of 2 is filled.
    if (verb == kTbVerbFrame) {
        TbRect inner = r;
        TbRectInset(&inner, gCurrent->penSize.h, gCurrent->penSize.v);
        shape = Region::Combine(shape, Region::FromRect(ToRegionRect(inner)), Region::Op::kDiff);
    }
    DrawRegionShape(verb, shape);
}

// Round rectangles and ovals ink the pixels of their regions (Region::FromRoundRect,
// FromEllipse): one coverage rule for what is drawn and what is kept as a region.
// A frame is the shape less the shape inset by the pen.
void StdRoundRect(TbDrawVerb verb, const TbRect& r, int16_t ow, int16_t oh)
{
    Region shape = Region::FromRoundRect(ToRegionRect(r), ow, oh);
    if (verb == kTbVerbFrame) {
        TbRect inner = r;
        const int16_t ph = gCurrent->penSize.h, pv = gCurrent->penSize.v;
        TbRectInset(&inner, ph, pv);
        // The inner corners lose the pen's size on both sides, which keeps the band even round the
        // curve. A corner 16 across with a pen of 3 has an inner corner 10 across.
        shape = Region::Combine(shape, Region::FromRoundRect(ToRegionRect(inner), ow - 2 * ph, oh - 2 * pv),
                                Region::Op::kDiff);
    }
    DrawRegionShape(verb, shape);
}

void StdOval(TbDrawVerb verb, const TbRect& r)
{
    Region shape = Region::FromEllipse(ToRegionRect(r));
    if (verb == kTbVerbFrame) {
        TbRect inner = r;
        TbRectInset(&inner, gCurrent->penSize.h, gCurrent->penSize.v);
        shape = Region::Combine(shape, Region::FromEllipse(ToRegionRect(inner)), Region::Op::kDiff);
    }
    DrawRegionShape(verb, shape);
}

void StdArc(TbDrawVerb verb, const TbRect& r, int16_t start, int16_t angle)
{
    // A sweep of a full turn or more is the whole oval.
    if (angle >= 360 || angle <= -360) {
        StdOval(verb, r);
        return;
    }
    if (verb == kTbVerbFrame) {
        // The pen's band along the oval (the oval's frame), cut to the sweep by a wedge
        // that reaches past the oval, so only its two radii cut the band.
        if (!gCurrent->penVisible || !CanDraw())
            return;
        TbRect inner = r;
        TbRectInset(&inner, gCurrent->penSize.h, gCurrent->penSize.v);
        Region band = Region::Combine(Region::FromEllipse(ToRegionRect(r)), Region::FromEllipse(ToRegionRect(inner)),
                                      Region::Op::kDiff);
        band.Offset(-gCurrent->portRect.left, -gCurrent->portRect.top);
        const Region area = Region::Combine(band, DrawArea(*gCurrent), Region::Op::kAnd);
        // The band, already cut to the drawable area, serves as the limit for PathCoverage, so the
        // result is the part of the band that the wedge covers.
        if (!area.IsEmpty())
            PaintVerb(verb, PathCoverage([&](cairo_t* cr) { WedgePath(cr, r, start, angle, 2); }, false, area));
    } else {
        // The other verbs fill the whole wedge out to the oval's edge, with its point at the
        // centre.
        DrawShape(verb, [&](cairo_t* cr) { WedgePath(cr, r, start, angle); });
    }
}

void StdPolygon(TbDrawVerb verb, const TbPolygon& polygon)
{
    if (polygon.points.size() < 2)
        return;
    // The frame draws only the segments between successive points. If the last point differs from
    // the first, that side stays open, whereas the filled verbs close the path.
    if (verb == kTbVerbFrame) {
        TbPoint saved = gCurrent ? gCurrent->penLocation : TbPoint { 0, 0 };
        for (size_t i = 1; i < polygon.points.size(); ++i) {
            TbPoint a = polygon.points[i - 1], b = polygon.points[i];
            DrawShape(kTbVerbPaint, [&](cairo_t* cr) { LinePath(cr, a, b); });
        }
        if (gCurrent)
            gCurrent->penLocation = saved;
        return;
    }
    DrawShape(verb, [&](cairo_t* cr) {
        cairo_move_to(cr, polygon.points[0].h, polygon.points[0].v);
        for (size_t i = 1; i < polygon.points.size(); ++i)
            cairo_line_to(cr, polygon.points[i].h, polygon.points[i].v);
        cairo_close_path(cr);
    });
}

void StdRegion(TbDrawVerb verb, TbRgnHandle handle)
{
    Region region = LoadRegion(handle), shape = region;
    if (verb == kTbVerbFrame && gCurrent) {
        // The frame is what the region loses when shrunk by the pen on each side.
        Region inner = region;
        int16_t ph = gCurrent->penSize.h, pv = gCurrent->penSize.v;
        // TbPoint holds v first, so these steps move the region right, left, down and up. What all
        // four copies share with the region is its inside: columns 0 to 10 with a pen of 1 leave 1
        // to 9, and the frame is the outermost pixel on each side.
        for (TbPoint d : { TbPoint { 0, ph }, TbPoint { 0, int16_t(-ph) }, TbPoint { pv, 0 }, TbPoint { int16_t(-pv), 0 } }) {
            Region moved = region;
            moved.Offset(d.h, d.v);
            inner = Region::Combine(inner, moved, Region::Op::kAnd);
        }
        shape = Region::Combine(region, inner, Region::Op::kDiff);
    }
    DrawRegionShape(verb, shape);
}


// The pixel of a bit image at (h, v) in its own coordinates: colour and whether it is
// a set bit (index not 0 for indexed images, not white for direct ones).
bool SourcePixel(const TbBitMap& bm, int h, int v, uint32_t* argb, bool* set)
{
    int x = h - bm.bounds.left, y = v - bm.bounds.top;
    // Coordinates are relative to the image's own bounds, which need not start at zero. False
    // means there is no such pixel, and argb and set are then left unset.
    if (x < 0 || y < 0 || x >= bm.bounds.right - bm.bounds.left || y >= bm.bounds.bottom - bm.bounds.top || !bm.baseAddr)
        return false;
    const uint8_t* row = bm.baseAddr + int64_t(y) * bm.rowBytes;
    if (bm.depth == 32) {
        uint32_t w;
        // Copied byte by byte because a row need not be aligned for a 32-bit read.
        std::memcpy(&w, row + x * 4, 4);
        *argb = 0xFF000000u | (w & 0xFFFFFF);
        *set = (w & 0xFFFFFF) != 0xFFFFFF;
        return true;
    }
    // Depths other than 2, 4, 8 and 32 are read as one bit per pixel.
    int depth = (bm.depth == 2 || bm.depth == 4 || bm.depth == 8) ? bm.depth : 1;
    int bit = x * depth;
    // Pixels are packed from the high bits down. At depth 4, pixel 3 starts at bit 12, which is
    // byte 1 with a shift of 0, its low half.
    int index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
    *set = index != 0;
    // An index without an entry in the colour table takes the current port's foreground, or its
    // background for index 0, so a current port is needed.
    if (bm.colors && index < bm.colorCount)
        *argb = Opaque(bm.colors[index]);
    else
        *argb = Opaque(index ? gCurrent->foreColor : gCurrent->backColor);
    return true;
}

// Walks the destination pixel by pixel and looks up the source pixel for each, so stretching and
// shrinking need no separate path. A pixel is written only if it lies in the drawable area, inside
// the mask region when there is one, and over a set bit of the mask image when there is one.
void StdBits(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect, const TbRect& destRect, int16_t mode,
    TbRgnHandle maskRegion)
{
    if (!CanDraw() || RectEmpty(sourceRect) || RectEmpty(destRect) || mode == kTbHidden)
        return;
    cairo_surface_t* s = gCurrent->surface;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    if (!data)
        return;
    int stride = cairo_image_surface_get_stride(s);
    int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    Region area = DrawArea(*gCurrent);
    Region maskArea = maskRegion ? LoadRegion(maskRegion) : Region();
    const TbRect& pr = gCurrent->portRect;
    int sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    int dw = destRect.right - destRect.left, dh = destRect.bottom - destRect.top;
    bool invert = mode >= kTbNotSrcCopy && mode <= kTbNotSrcBic;
    // The low two bits choose copy, or, xor or clear to background, for the plain and inverted
    // modes alike; transparent mode has its own case, -1.
    int op = mode == kTbTransparent ? -1 : (mode & 3);
    uint32_t back = Opaque(gCurrent->backColor), fore = Opaque(gCurrent->foreColor);
    for (int dy = 0; dy < dh; ++dy) {
        for (int dx = 0; dx < dw; ++dx) {
            int lh = destRect.left + dx, lv = destRect.top + dy;
            int px = lh - pr.left, py = lv - pr.top;
            // The bounds test comes first because it is cheaper than searching the region.
            if (px < 0 || py < 0 || px >= width || py >= height || !area.Contains(px, py))
                continue;
            // The mask region is in the port's local coordinates, so it is tested with lh and lv
            // and not with the surface position.
            if (maskRegion && !maskArea.Contains(lh, lv))
                continue;
            // Takes the source pixel by rounding down. Stretching 4 pixels over 8, destination
            // column 5 reads source column 2. As dx stays below dw, the result never passes the
            // source's far edge, and the 64-bit product cannot overflow.
            int sx = sourceRect.left + int(int64_t(dx) * sw / dw), sy = sourceRect.top + int(int64_t(dy) * sh / dh);
            uint32_t color;
            bool set;
            if (!SourcePixel(source, sx, sy, &color, &set))
                continue;
            // The mask is sampled at the source position, so it has to share the source's
            // coordinates and is stretched along with it.
            if (mask) {
                uint32_t mc;
                bool through = false;
                if (!SourcePixel(*mask, sx, sy, &mc, &through) || !through)
                    continue;
            }
            // Inverting changes which pixels count as set; it does not change the colour that was
            // read.
            if (invert)
                set = !set;
            uint32_t* pixel = reinterpret_cast<uint32_t*>(data + int64_t(py) * stride) + px;
            switch (op) {
            case -1:
                // Pixels in the port's background colour are skipped, so what is already there
                // shows through.
                if (color != back)
                    *pixel = color;
                break;
            // A plain copy keeps the source's colours. An inverted copy has only two, the port's
            // foreground and background.
            case 0:
                *pixel = invert ? (set ? fore : back) : color;
                break;
            case 1:
                // A one-bit image without a colour table uses the foreground directly. With an
                // inverted mode the pixel that now counts as set was read as the background
                // colour, which would be the wrong ink.
                if (set)
                    *pixel = source.depth == 1 && !source.colors ? fore : color;
                break;
            case 2:
                if (set)
                    *pixel = 0xFF000000u | (~*pixel & 0xFFFFFF);
                break;
            default:
                if (set)
                    *pixel = back;
                break;
            }
        }
    }
    cairo_surface_mark_dirty(s);
}

void StdComment(int16_t, int16_t, Handle) { }
// Clears the buffer, so a caller that reads picture data through the standard routine gets zeros
// and not leftover memory.
void StdGetPicture(void* data, int16_t count)
{
    if (data && count > 0)
        std::memset(data, 0, size_t(count));
}
void StdPutPicture(const void*, int16_t) { }

// The table is built once, on the first call, and then shared; ports refer to these entries only
// as a fallback. It does not fill in fractionalRect, so TbRectPaintFractional asks the port's own
// table for that one.
const TbDrawingRoutines& StandardRoutines()
{
    static const TbDrawingRoutines table = [] {
        TbDrawingRoutines t;
        t.text = StdText;
        t.line = StdLine;
        t.rect = StdRect;
        t.roundRect = StdRoundRect;
        t.oval = StdOval;
        t.arc = StdArc;
        t.polygon = StdPolygon;
        t.region = StdRegion;
        t.bits = StdBits;
        t.comment = StdComment;
        t.textMeasure = StdTextMeasure;
        t.getPicture = StdGetPicture;
        t.putPicture = StdPutPicture;
        return t;
    }();
    return table;
}

} // namespace

// Hands out a copy, so a caller can replace single slots without changing what other ports use.
void TbDrawingRoutinesDefault(TbDrawingRoutines* routines)
{
    if (routines)
        *routines = StandardRoutines();
}

// ---- Ports

void TbPortOpen(TbPort* port)
{
    // The record is overwritten without releasing what it held, so an open port must go through
    // TbPortClose first. The new port becomes the current one, and callers that must not disturb
    // the drawing state save and restore gCurrent around this.
    assert(port);
    *port = TbPort {};
    port->visRegion = TbRegionNew();
    port->clipRegion = TbRegionNew();
    // The clip starts wide open, as large as coordinates go.
    TbRegionSetRect(port->clipRegion, TbRect { -32767, -32767, 32767, 32767 });
    port->isOpen = true;
    gCurrent = port;
}

void TbPortAttachSurface(TbPort* port, cairo_surface_t* surface)
{
    assert(port && port->isOpen);
    // The new surface is referenced before the old one is released. In the other order, attaching
    // the same surface again could free it in between.
    if (surface)
        cairo_surface_reference(surface);
    if (port->surface)
        cairo_surface_destroy(port->surface);
    port->surface = surface;
    // The port's device stays the same object over the new pixels, as a window's device
    // does when the window is sized: painters holding it keep drawing.
    if (port->dc && !gdi::SetDCSurface(port->dc, surface)) {
        // If the device cannot be moved to the new surface it is dropped, and TbPortGetDC makes
        // another when next asked.
        gdi::DeleteDC(port->dc);
        port->dc = nullptr;
    }
    // Without a surface both sizes are 0, which leaves the port rectangle and the visible region
    // empty. The origin is kept either way, so local coordinates do not jump when a port gets new
    // pixels.
    int16_t w = surface ? int16_t(cairo_image_surface_get_width(surface)) : 0;
    int16_t h = surface ? int16_t(cairo_image_surface_get_height(surface)) : 0;
    port->portRect = TbRect { port->portRect.top, port->portRect.left, int16_t(port->portRect.top + h),
        int16_t(port->portRect.left + w) };
    TbRegionSetRect(port->visRegion, port->portRect);
}

// On failure the port is still open and current, so the caller must close it to release its
// regions, as TbOffscreenNew does.
OSErr TbPortOpenSized(TbPort* port, int16_t width, int16_t height)
{
    TbPortOpen(port);
    if (width <= 0 || height <= 0)
        return paramErr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return memFullErr;
    }
    // A new ARGB32 surface starts as transparent black, so it is painted white before use.
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    TbPortAttachSurface(port, s);
    // The port took its own reference when the surface was attached; this gives up the one from
    // creation.
    cairo_surface_destroy(s);
    return noErr;
}

// Releases what the port holds but not the record itself. A second call finds isOpen false and
// does nothing.
void TbPortClose(TbPort* port)
{
    if (!port || !port->isOpen)
        return;
    // The device goes before the surface it draws on is released.
    if (port->dc)
        gdi::DeleteDC(port->dc);
    port->dc = nullptr;
    TbRegionDispose(port->visRegion);
    TbRegionDispose(port->clipRegion);
    port->visRegion = port->clipRegion = nullptr;
    if (port->surface)
        cairo_surface_destroy(port->surface);
    port->surface = nullptr;
    port->isOpen = false;
    // Later calls test gCurrent for null, so a closed port must not stay current.
    if (gCurrent == port)
        gCurrent = nullptr;
}

void TbPortGetCurrent(TbPort** port)
{
    if (port)
        *port = gCurrent;
}
TbPort* TbPortCurrent() { return gCurrent; }
void TbPortSetCurrent(TbPort* port) { gCurrent = port; }

// Renames coordinates without moving pixels. The visible region follows, but the clip keeps its
// numbers and so covers other pixels afterwards. After the origin moves from 0, 0 to 0, 50, local
// row 50 is the surface's first row.
void TbPortSetOrigin(int16_t h, int16_t v)
{
    if (!gCurrent)
        return;
    int16_t dh = int16_t(h - gCurrent->portRect.left), dv = int16_t(v - gCurrent->portRect.top);
    TbRectOffset(&gCurrent->portRect, dh, dv);
    if (gCurrent->visRegion)
        TbRegionOffset(gCurrent->visRegion, dh, dv);
}

void TbPortSetGlobalOffset(TbPort* port, int16_t h, int16_t v)
{
    if (port)
        port->globalOffset = TbPoint { v, h };
}

void TbPortLocalToGlobal(TbPoint* point)
{
    if (!gCurrent || !point)
        return;
    // First taken relative to the port's top left corner, then moved by its place on the screen.
    // With portRect.left 10 and a global offset of 100, local 15 becomes 105. TbPortGlobalToLocal
    // undoes exactly this.
    point->h = int16_t(point->h - gCurrent->portRect.left + gCurrent->globalOffset.h);
    point->v = int16_t(point->v - gCurrent->portRect.top + gCurrent->globalOffset.v);
}

void TbPortGlobalToLocal(TbPoint* point)
{
    if (!gCurrent || !point)
        return;
    point->h = int16_t(point->h + gCurrent->portRect.left - gCurrent->globalOffset.h);
    point->v = int16_t(point->v + gCurrent->portRect.top - gCurrent->globalOffset.v);
}

void TbDesktopRegionGet(TbRgnHandle region)
{
    // Without a screen surface the region is set to empty.
    cairo_surface_t* screen = HostDisplayScreenSurface();
    int16_t w = screen ? Cut16(cairo_image_surface_get_width(screen)) : 0;
    int16_t h = screen ? Cut16(cairo_image_surface_get_height(screen)) : 0;
    TbRegionSetRect(region, TbRect { 0, 0, h, w });
}

// The device is made on first request and belongs to the port, which deletes it in TbPortClose.
// Callers share it and must not delete it.
gdi::HDC TbPortGetDC()
{
    if (!gCurrent)
        return nullptr;
    if (!gCurrent->dc)
        gCurrent->dc = gdi::CreateSurfaceDC(gCurrent->surface);
    return gCurrent->dc;
}

gdi::HDC TbDefaultDCGet()
{
    static gdi::HDC device = nullptr;
    static cairo_surface_t* over = nullptr;
    cairo_surface_t* screen = HostDisplayScreenSurface();
    // The device is rebuilt when the host hands out a different screen surface. The earlier handle
    // is deleted then, so callers should ask again and not keep it.
    if (!device || over != screen) {
        if (device)
            gdi::DeleteDC(device);
        device = gdi::CreateSurfaceDC(screen);
        over = screen;
    }
    return device;
}

void TbOrd4403()
{
    // Completes cairo's pending drawing so that the surface's memory holds the finished picture.
    if (gCurrent && gCurrent->surface)
        cairo_surface_flush(gCurrent->surface);
}

// Returns one shared port over the screen surface, rebuilt when that surface changes. The address
// stays the same through a rebuild, so a pointer to it remains usable.
TbPort* TbOrd669()
{
    static TbPort desktop;
    cairo_surface_t* screen = HostDisplayScreenSurface();
    if (!desktop.isOpen || desktop.surface != screen) {
        // Opening makes the port current and closing may clear gCurrent, so the caller's port is
        // put back at the end.
        TbPort* saved = gCurrent;
        if (desktop.isOpen)
            TbPortClose(&desktop);
        TbPortOpen(&desktop);
        if (screen)
            TbPortAttachSurface(&desktop, screen);
        gCurrent = saved;
    }
    return &desktop;
}

void TbEventHookSet(void*) { }

// ---- Offscreen worlds

namespace {
// Kept next to the current port and handed back on request; the drawing here does not use it.
void* gCurrentDevice = nullptr;
constexpr int16_t kTbOptionPalette = 22;
} // namespace

// Creates a port whose local coordinates match `bounds` and gives it to the caller, who frees it
// with TbOffscreenDispose. *world is cleared before the later checks, so it is null after those
// failures, and the current port is the same before and after.
OSErr TbOffscreenNew(TbPort** world, int16_t depth, const TbRect& bounds, int32_t)
{
    if (!world)
        return paramErr;
    *world = nullptr;
    if (RectEmpty(bounds) || (depth != 0 && depth != 8 && depth != 16 && depth != 32))
        return paramErr;
    // Eight bits only with a palette to index; everything is drawn at 32 bits.
    if (depth == 8 && TbLayerOption(kTbOptionPalette, false) == 0)
        depth = 32;
    TbPort* saved = gCurrent;
    TbPort* port = new TbPort;
    // A width or height above 32767 turns negative in 16 bits, and TbPortOpenSized then refuses it
    // with paramErr.
    OSErr err = TbPortOpenSized(port, int16_t(bounds.right - bounds.left), int16_t(bounds.bottom - bounds.top));
    gCurrent = saved;
    if (err != noErr) {
        TbPortClose(port);
        delete port;
        return err;
    }
    // The depth is only noted in the record; the surface has 32 bits per pixel whatever is asked
    // for.
    port->depth = depth == 0 ? 32 : depth;
    port->ownsRecord = true;
    // TbPortSetOrigin works on the current port, so the new world is current just for that call.
    // With bounds.left 20, local column 20 is then the first pixel column.
    TbPort* current = gCurrent;
    gCurrent = port;
    TbPortSetOrigin(bounds.left, bounds.top);
    gCurrent = current;
    *world = port;
    return noErr;
}

void TbOffscreenGetCurrent(TbPort** port, void** device)
{
    if (port)
        *port = gCurrent;
    if (device)
        *device = gCurrentDevice;
}

void TbOffscreenSetCurrent(TbPort* port, void* device)
{
    gCurrent = port;
    gCurrentDevice = device;
}

// ownsRecord is set only by TbOffscreenNew, so a port whose record lives elsewhere is ignored and
// never deleted here.
void TbOffscreenDispose(TbPort* world)
{
    if (!world || !world->ownsRecord)
        return;
    TbPortClose(world);
    delete world;
}

// ---- Pen

void TbPenReset()
{
    // Restores size, pattern and mode; the pen's location and visibility stay as they are.
    if (!gCurrent)
        return;
    gCurrent->penSize = TbPoint { 1, 1 };
    gCurrent->penPattern = kTbPatBlack;
    gCurrent->penMode = kTbPatCopy;
}
void TbPenSetSize(int16_t width, int16_t height)
{
    // TbPoint holds the vertical part first, hence the height before the width.
    if (gCurrent)
        gCurrent->penSize = TbPoint { height, width };
}
void TbPenSetPattern(const TbPattern& pattern)
{
    if (gCurrent)
        gCurrent->penPattern = pattern;
}
void TbPenSetMode(int16_t mode)
{
    if (gCurrent)
        gCurrent->penMode = mode;
}
void TbPenSetLocation(int16_t h, int16_t v)
{
    if (gCurrent)
        gCurrent->penLocation = TbPoint { v, h };
}
void TbPenShiftLocation(int16_t dh, int16_t dv)
{
    if (gCurrent)
        gCurrent->penLocation = TbPoint { int16_t(gCurrent->penLocation.v + dv), int16_t(gCurrent->penLocation.h + dh) };
}
void TbBackPatternSet(const TbPattern& pattern)
{
    if (gCurrent)
        gCurrent->backPattern = pattern;
}
namespace {
// The polygon being recorded (lines then draw nothing and add their ends).
TbPolygon* gRecording = nullptr;
// The port that was current when recording began. Lines on another port are drawn as usual while a
// recording is open.
TbPort* gRecordingPort = nullptr;
} // namespace

void TbLineDrawToPoint(int16_t h, int16_t v)
{
    if (!gCurrent)
        return;
    if (gRecording && gRecordingPort == gCurrent) {
        // The first line also stores where the pen stood, so a recording of n lines has n + 1
        // points. The pen still moves, which lets relative lines build on each other.
        if (gRecording->points.empty())
            gRecording->points.push_back(gCurrent->penLocation);
        gRecording->points.push_back(TbPoint { v, h });
        gCurrent->penLocation = TbPoint { v, h };
        return;
    }
    Routine(&TbDrawingRoutines::line)(TbPoint { v, h });
}

void TbPolygonRecordBegin()
{
    // A recording that was never ended is thrown away here.
    delete gRecording;
    gRecording = new TbPolygon;
    gRecordingPort = gCurrent;
}

// Returns the recorded points with their bounds and ends the recording; without one the result is
// an empty polygon. The bounds are the extreme coordinates themselves, so points at columns 3 and
// 9 give left 3 and right 9.
TbPolygon TbPolygonRecordEnd()
{
    TbPolygon p;
    if (gRecording) {
        p = std::move(*gRecording);
        delete gRecording;
        gRecording = nullptr;
    }
    gRecordingPort = nullptr;
    if (!p.points.empty()) {
        int16_t top = p.points[0].v, left = p.points[0].h, bottom = top, right = left;
        for (const TbPoint& q : p.points) {
            top = std::min(top, q.v);
            left = std::min(left, q.h);
            bottom = std::max(bottom, q.v);
            right = std::max(right, q.h);
        }
        p.bounds = TbRect { top, left, bottom, right };
    }
    return p;
}

// Together with TbPenStateSet, lets a caller change the pen and put it back. Visibility is not
// part of the saved state, and without a current port *state is left unwritten.
void TbPenStateGet(TbPenState* state)
{
    if (!gCurrent || !state)
        return;
    *state = TbPenState { gCurrent->penLocation, gCurrent->penSize, gCurrent->penMode, gCurrent->penPattern };
}

void TbPenStateSet(const TbPenState& state)
{
    if (!gCurrent)
        return;
    gCurrent->penLocation = state.location;
    gCurrent->penSize = state.size;
    gCurrent->penMode = state.mode;
    gCurrent->penPattern = state.pattern;
}
void TbLineDrawRelative(int16_t dh, int16_t dv)
{
    // Goes through the absolute call, so relative lines are recorded into an open polygon too.
    if (gCurrent)
        TbLineDrawToPoint(int16_t(gCurrent->penLocation.h + dh), int16_t(gCurrent->penLocation.v + dv));
}

// ---- Colours

void TbForeColorSet(const RGBColor& color)
{
    // Counts every call, including one made while no port is current. The classic setters count as
    // well, since they end up here.
    ++gColorCalls;
    if (gCurrent)
        gCurrent->foreColor = color;
}
void TbBackColorSet(const RGBColor& color)
{
    ++gColorCalls;
    if (gCurrent)
        gCurrent->backColor = color;
}
void TbForeColorGet(RGBColor* color)
{
    if (color)
        *color = gCurrent ? gCurrent->foreColor : RGBColor { 0, 0, 0 };
}
void TbBackColorGet(RGBColor* color)
{
    if (color)
        *color = gCurrent ? gCurrent->backColor : RGBColor { 0xFFFF, 0xFFFF, 0xFFFF };
}

// Maps a fixed set of constants to colours; an unknown constant gives white for a background and
// black for a foreground.
RGBColor TbClassicColor(int32_t constant, bool background)
{
    uint32_t value;
    switch (constant) {
    case 33: value = 0x000000; break;
    case 30: value = 0xFFFFFF; break;
    case 205: value = 0xDD0806; break;
    case 341: value = 0x008011; break;
    case 409: value = 0x0000D4; break;
    case 273: value = 0x02ABEA; break;
    case 137: value = 0xF20884; break;
    case 69: value = 0xFCF305; break;
    default: value = background ? 0xFFFFFF : 0x000000; break;
    }
    // Multiplying by 257 repeats the byte in both halves of the 16-bit component: 0xDD becomes
    // 0xDDDD and 0xFF becomes 0xFFFF, so full strength stays full.
    return RGBColor { uint16_t(((value >> 16) & 0xFF) * 257), uint16_t(((value >> 8) & 0xFF) * 257),
        uint16_t((value & 0xFF) * 257) };
}
void TbForeColorSetClassic(int32_t constant) { TbForeColorSet(TbClassicColor(constant, false)); }
void TbBackColorSetClassic(int32_t constant) { TbBackColorSet(TbClassicColor(constant, true)); }
uint32_t TbColorCallCount() { return gColorCalls; }

void TbPaletteGetEntry(int16_t index, RGBColor* color)
{
    if (!color)
        return;
    // The system's 256 colours: a 6 x 6 x 6 cube from white down, then ten-step ramps
    // of red, green, blue and grey, then black.
    auto level = [](int n) { return uint16_t(n * 0x3333); };
    // Indices out of range are pulled to the nearest end, so -1 reads entry 0 and 300 reads entry
    // 255.
    uint8_t i = uint8_t(std::clamp<int16_t>(index, 0, 255));
    // The cube lists 215 entries and not 216, because its last one, black, is kept for index 255.
    // Index 0 is white, and index 36 is one step down in red, giving 0xCCCC, 0xFFFF, 0xFFFF.
    if (i < 215) {
        *color = RGBColor { level(5 - i / 36), level(5 - (i / 6) % 6), level(5 - i % 6) };
        return;
    }
    if (i == 255) {
        *color = RGBColor { 0, 0, 0 };
        return;
    }
    static const uint8_t ramp[10] = { 0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11 };
    // The tens of k choose the ramp and the units the step. Index 236 gives k = 21, the second
    // step of the blue ramp, 0xDDDD.
    int k = i - 215;
    uint16_t v = uint16_t(ramp[k % 10] * 257);
    switch (k / 10) {
    case 0: *color = RGBColor { v, 0, 0 }; break;
    case 1: *color = RGBColor { 0, v, 0 }; break;
    case 2: *color = RGBColor { 0, 0, v }; break;
    default: *color = RGBColor { v, v, v }; break;
    }
}

// ---- Rectangles

void TbRectSet(TbRect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    if (rect)
        *rect = TbRect { top, left, bottom, right };
}
void TbRectOffset(TbRect* rect, int16_t dh, int16_t dv)
{
    rect->left = int16_t(rect->left + dh);
    rect->right = int16_t(rect->right + dh);
    rect->top = int16_t(rect->top + dv);
    rect->bottom = int16_t(rect->bottom + dv);
}
void TbRectInset(TbRect* rect, int16_t dh, int16_t dv)
{
    // Each side moves inwards, so the size shrinks by twice the amount, and negative amounts
    // enlarge the rectangle. One that closes up becomes all zeros and no longer tells where it
    // was.
    rect->left = int16_t(rect->left + dh);
    rect->right = int16_t(rect->right - dh);
    rect->top = int16_t(rect->top + dv);
    rect->bottom = int16_t(rect->bottom - dv);
    if (RectEmpty(*rect))
        *rect = EmptyRect();
}
bool TbRectIntersect(const TbRect& a, const TbRect& b, TbRect* result) { return Intersect(a, b, result); }
void TbRectUnion(const TbRect& a, const TbRect& b, TbRect* result)
{
    // An empty rectangle is left out of the union; otherwise an all-zero one would stretch the
    // result to the origin.
    if (RectEmpty(a)) {
        *result = b;
        return;
    }
    if (RectEmpty(b)) {
        *result = a;
        return;
    }
    *result = TbRect { std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
        std::max(a.right, b.right) };
}
bool TbRectIsEmpty(const TbRect& rect) { return RectEmpty(rect); }
bool TbRectEqual(const TbRect& a, const TbRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
bool TbPointInRect(TbPoint p, const TbRect& r) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

void TbRectFrame(const TbRect& rect) { if (gCurrent) Routine(&TbDrawingRoutines::rect)(kTbVerbFrame, rect); }
void TbRectPaint(const TbRect& rect) { if (gCurrent) Routine(&TbDrawingRoutines::rect)(kTbVerbPaint, rect); }

void TbRectPaintFractional(double left, double top, double right, double bottom)
{
    // The comparisons are negated so that coordinates that are not numbers are refused along with
    // empty rectangles.
    if (!gCurrent || !(right > left) || !(bottom > top))
        return;
    // A port's own routine gets the exact fractions; without one they are rounded to whole units
    // below.
    if (gCurrent->routines && gCurrent->routines->fractionalRect) {
        gCurrent->routines->fractionalRect(left, top, right, bottom);
        return;
    }
    // Whole units: each side at least one across, kept where the rectangle lies.
    auto whole = [](double from, double to, int16_t* a, int16_t* b) {
        // Both edges are rounded, and a side that vanishes is widened to one unit so that thin
        // bars stay visible. From 10.2 to 10.4 both round to 10, and the result is 10 to 11.
        long first = std::lround(from), last = std::lround(to);
        if (last <= first)
            last = first + 1;
        *a = int16_t(std::clamp<long>(first, -32767, 32767));
        *b = int16_t(std::clamp<long>(last, -32767, 32767));
    };
    TbRect r {};
    whole(left, right, &r.left, &r.right);
    whole(top, bottom, &r.top, &r.bottom);
    TbRectPaint(r);
}
void TbRectErase(const TbRect& rect)
{
    // A port with eraseSuppressed set keeps its pixels, and its own rectangle routine is not
    // called for the erase either.
    if (gCurrent && !gCurrent->eraseSuppressed)
        Routine(&TbDrawingRoutines::rect)(kTbVerbErase, rect);
}
void TbRectInvert(const TbRect& rect) { if (gCurrent) Routine(&TbDrawingRoutines::rect)(kTbVerbInvert, rect); }
void TbRectFillPattern(const TbRect& rect, const TbPattern& pattern)
{
    if (!gCurrent)
        return;
    // The routines take only a verb and a shape, so the pattern travels in the port. It stays
    // there after the call, and the other fill calls do the same.
    gCurrent->fillPattern = pattern;
    Routine(&TbDrawingRoutines::rect)(kTbVerbFill, rect);
}

void TbRectScroll(const TbRect& rect, int16_t dh, int16_t dv, TbRgnHandle updateRegion)
{
    // Emptied first, so that each early return below reports nothing to redraw.
    if (updateRegion)
        TbRegionSetEmpty(updateRegion);
    if (!CanDraw())
        return;
    // The moving area in surface coordinates: the rectangle inside the clip and the
    // surface (DrawArea bounds it by both).
    const TbRect& pr = gCurrent->portRect;
    Region area = Region::FromRect(ToRegionRect(rect));
    area.Offset(-pr.left, -pr.top);
    area = Region::Combine(area, DrawArea(*gCurrent), Region::Op::kAnd);
    if (area.IsEmpty())
        return;
    cairo_surface_t* s = gCurrent->surface;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    if (!data)
        return;
    const int stride = cairo_image_surface_get_stride(s);
    const int height = cairo_image_surface_get_height(s);
    // Source and destination overlap in a scroll, so pixels are read from a copy taken before the
    // first write.
    std::vector<unsigned char> before(data, data + int64_t(stride) * height);
    uint32_t back = Opaque(gCurrent->backColor);
    area.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
        for (int32_t y = t; y < b; ++y)
            for (int32_t x = l; x < r; ++x) {
                uint32_t* pixel = reinterpret_cast<uint32_t*>(data + int64_t(y) * stride) + x;
                // Works backwards from each destination pixel to the one that moves into it.
                // Pixels are taken only from inside the area; where the source lies outside, the
                // background colour goes in. With dh 10 on columns 0 to 100, column 5 would read
                // -5 and becomes background.
                int32_t fx = x - dh, fy = y - dv;
                if (area.Contains(fx, fy))
                    std::memcpy(pixel, before.data() + int64_t(fy) * stride + int64_t(fx) * 4, 4);
                else
                    *pixel = back;
            }
    });
    cairo_surface_mark_dirty(s);
    if (updateRegion) {
        // What the moved area no longer covers is what was just filled with background. For dh 10
        // on columns 0 to 100 that is 0 to 10, and it is returned in local coordinates.
        Region moved = area;
        moved.Offset(dh, dv);
        Region update = Region::Combine(area, moved, Region::Op::kDiff);
        update.Offset(pr.left, pr.top);
        StoreRegion(updateRegion, update);
    }
}

void TbRoundRectFrame(const TbRect& r, int16_t ow, int16_t oh)
{
    if (gCurrent)
        Routine(&TbDrawingRoutines::roundRect)(kTbVerbFrame, r, ow, oh);
}
void TbRoundRectPaint(const TbRect& r, int16_t ow, int16_t oh)
{
    if (gCurrent)
        Routine(&TbDrawingRoutines::roundRect)(kTbVerbPaint, r, ow, oh);
}
void TbRoundRectErase(const TbRect& r, int16_t ow, int16_t oh)
{
    if (gCurrent)
        Routine(&TbDrawingRoutines::roundRect)(kTbVerbErase, r, ow, oh);
}
void TbRoundRectFillPattern(const TbRect& r, int16_t ow, int16_t oh, const TbPattern& pattern)
{
    if (!gCurrent)
        return;
    gCurrent->fillPattern = pattern;
    Routine(&TbDrawingRoutines::roundRect)(kTbVerbFill, r, ow, oh);
}
void TbOvalFrame(const TbRect& r) { if (gCurrent) Routine(&TbDrawingRoutines::oval)(kTbVerbFrame, r); }
void TbOvalPaint(const TbRect& r) { if (gCurrent) Routine(&TbDrawingRoutines::oval)(kTbVerbPaint, r); }
void TbOvalFillPattern(const TbRect& r, const TbPattern& pattern)
{
    if (!gCurrent)
        return;
    gCurrent->fillPattern = pattern;
    Routine(&TbDrawingRoutines::oval)(kTbVerbFill, r);
}
void TbArcFrame(const TbRect& r, int16_t start, int16_t angle)
{
    if (gCurrent)
        Routine(&TbDrawingRoutines::arc)(kTbVerbFrame, r, start, angle);
}
void TbArcPaint(const TbRect& r, int16_t start, int16_t angle)
{
    if (gCurrent)
        Routine(&TbDrawingRoutines::arc)(kTbVerbPaint, r, start, angle);
}
void TbArcFillPattern(const TbRect& r, int16_t start, int16_t angle, const TbPattern& pattern)
{
    if (!gCurrent)
        return;
    gCurrent->fillPattern = pattern;
    Routine(&TbDrawingRoutines::arc)(kTbVerbFill, r, start, angle);
}
void TbPolygonFrame(const TbPolygon& p) { if (gCurrent) Routine(&TbDrawingRoutines::polygon)(kTbVerbFrame, p); }
void TbPolygonPaint(const TbPolygon& p) { if (gCurrent) Routine(&TbDrawingRoutines::polygon)(kTbVerbPaint, p); }
void TbPolygonFill(const TbPolygon& p, const TbPattern& pattern)
{
    if (!gCurrent)
        return;
    gCurrent->fillPattern = pattern;
    Routine(&TbDrawingRoutines::polygon)(kTbVerbFill, p);
}
void TbPolygonDispose(TbPolygon* p)
{
    if (p != nullptr)
        *p = TbPolygon {};
}
void TbRegionSetPolygon(TbRgnHandle region, const TbPoint* p, int32_t count)
{
    if (region == nullptr)
        return;
    // Fewer than three points enclose nothing, so the region is emptied and does not keep its old
    // shape.
    if (p == nullptr || count < 3) {
        TbRegionSetEmpty(region);
        return;
    }
    std::vector<host::RegionPoint> points;
    points.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        points.push_back(host::RegionPoint { p[i].h, p[i].v });
    TbRegionStore(region, host::Region::FromPolygon(points.data(), points.size(), false));
}

// ---- Regions

TbRgnHandle TbRegionNew()
{
    // A zeroed block of header length is already a valid empty region. Null is returned when the
    // block cannot be had, and the region calls accept that as unusable.
    Handle h = TbHandleNewZeroed(int32_t(sizeof(TbRegion)));
    if (!h)
        return nullptr;
    TbRgnHandle region = reinterpret_cast<TbRgnHandle>(h);
    (*region)->size = int16_t(sizeof(TbRegion));
    return region;
}
void TbRegionDispose(TbRgnHandle region)
{
    if (region)
        TbHandleDispose(reinterpret_cast<Handle>(region));
}
host::Region TbRegionGet(TbRgnHandle region) { return LoadRegion(region); }
bool TbRegionStore(TbRgnHandle region, const host::Region& value) { return Usable(region) && StoreRegion(region, value); }
void TbRegionCopy(TbRgnHandle source, TbRgnHandle dest)
{
    // Copies the contents between two existing regions. The handles stay separate, so changing one
    // later does not affect the other.
    if (Usable(source) && Usable(dest) && source != dest)
        StoreRegion(dest, LoadRegion(source));
}
void TbRegionSetRect(TbRgnHandle region, const TbRect& rect)
{
    if (Usable(region))
        StoreRegion(region, Region::FromRect(ToRegionRect(rect)));
}
void TbRegionSetEmpty(TbRgnHandle region)
{
    if (Usable(region))
        StoreRegion(region, Region());
}
void TbRegionSetOval(TbRgnHandle region, const TbRect& rect)
{
    if (Usable(region))
        StoreRegion(region, Region::FromEllipse(ToRegionRect(rect)));
}
void TbRegionIntersect(TbRgnHandle a, TbRgnHandle b, TbRgnHandle dest) { Combine(a, b, dest, Region::Op::kAnd); }
void TbRegionUnion(TbRgnHandle a, TbRgnHandle b, TbRgnHandle dest) { Combine(a, b, dest, Region::Op::kOr); }
void TbRegionDifference(TbRgnHandle a, TbRgnHandle b, TbRgnHandle dest) { Combine(a, b, dest, Region::Op::kDiff); }
void TbRegionXor(TbRgnHandle a, TbRgnHandle b, TbRgnHandle dest) { Combine(a, b, dest, Region::Op::kXor); }
void TbRegionOffset(TbRgnHandle region, int16_t dh, int16_t dv)
{
    if (!Usable(region))
        return;
    Region r = LoadRegion(region);
    r.Offset(dh, dv);
    StoreRegion(region, r);
}
// Looks only at the block's length: with no band words after the header there is no area. An
// unusable handle counts as empty too.
bool TbRegionIsEmpty(TbRgnHandle region) { return !Usable(region) || TbHandleGetSize(reinterpret_cast<Handle>(region)) <= int32_t(sizeof(TbRegion)); }
// Two unusable handles do not compare as equal, although each counts as empty.
bool TbRegionEqual(TbRgnHandle a, TbRgnHandle b) { return Usable(a) && Usable(b) && LoadRegion(a).Equals(LoadRegion(b)); }
bool TbRectIntersectsRegion(const TbRect& rect, TbRgnHandle region)
{
    return Usable(region) && LoadRegion(region).IntersectsRect(ToRegionRect(rect));
}
bool TbPointInRegion(TbPoint point, TbRgnHandle region) { return Usable(region) && LoadRegion(region).Contains(point.h, point.v); }
// The handle is checked before the call, so a port's own region routine never receives an unusable
// one.
void TbRegionFrame(TbRgnHandle region) { if (gCurrent && Usable(region)) Routine(&TbDrawingRoutines::region)(kTbVerbFrame, region); }
void TbRegionPaint(TbRgnHandle region) { if (gCurrent && Usable(region)) Routine(&TbDrawingRoutines::region)(kTbVerbPaint, region); }
void TbRegionErase(TbRgnHandle region) { if (gCurrent && Usable(region)) Routine(&TbDrawingRoutines::region)(kTbVerbErase, region); }
void TbRegionInvert(TbRgnHandle region) { if (gCurrent && Usable(region)) Routine(&TbDrawingRoutines::region)(kTbVerbInvert, region); }

// Copies the clip into a region the caller has already made, so it can be saved, changed and put
// back with TbClipSetRegion without sharing a handle.
void TbClipGetRegion(TbRgnHandle region)
{
    if (gCurrent && gCurrent->clipRegion)
        TbRegionCopy(gCurrent->clipRegion, region);
}
void TbClipSetRegion(TbRgnHandle region)
{
    if (gCurrent && gCurrent->clipRegion)
        TbRegionCopy(region, gCurrent->clipRegion);
}
void TbClipSetRect(const TbRect& rect)
{
    if (gCurrent && gCurrent->clipRegion)
        TbRegionSetRect(gCurrent->clipRegion, rect);
}

void TbHiliteColorSet(const RGBColor& color) { gHilite = color; }
void TbHiliteColorGet(RGBColor* color)
{
    if (color)
        *color = gHilite;
}

// ---- Bits

void TbBitsCopy(const TbBitMap& source, const TbRect& sourceRect, const TbRect& destRect, int16_t mode,
    TbRgnHandle maskRegion)
{
    if (gCurrent)
        Routine(&TbDrawingRoutines::bits)(source, nullptr, sourceRect, destRect, mode, maskRegion);
}
void TbBitsCopyMask(const TbBitMap& source, const TbBitMap& mask, const TbRect& sourceRect, const TbRect& destRect)
{
    // A mask image decides which pixels are copied, so the mode is plain copy and no mask region
    // is passed.
    if (gCurrent)
        Routine(&TbDrawingRoutines::bits)(source, &mask, sourceRect, destRect, kTbSrcCopy, nullptr);
}

// ---- Text

void TbTextSetFont(int16_t font) { if (gCurrent) gCurrent->textFont = font; }
void TbTextSetSize(int16_t size) { if (gCurrent) gCurrent->textSize = size; }
void TbTextSetStyle(uint8_t face) { if (gCurrent) gCurrent->textFace = face; }
void TbTextSetMode(int16_t mode) { if (gCurrent) gCurrent->textMode = mode; }

void TbFontGetMetrics(TbFontInfo* info)
{
    if (!info)
        return;
    cairo_t* cr = MeasureContext();
    SelectFont(cr, gCurrent);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_destroy(cr);
    // Ascent and descent are rounded up so that no part of a glyph falls outside a line. Leading
    // is what remains of the font's height, at least 0: a height of 14 with ascent 12 and descent
    // 3 would give -1.
    info->ascent = ClampToShort(std::ceil(fe.ascent));
    info->descent = ClampToShort(std::ceil(fe.descent));
    info->widMax = ClampToShort(std::ceil(fe.max_x_advance));
    info->leading = std::max<int16_t>(0, ClampToShort(fe.height - info->ascent - info->descent));
}

int16_t TbTextMeasureBytes(const void* text, int16_t first, int16_t count)
{
    if (!text || count <= 0 || first < 0)
        return 0;
    // Needs no current port, since Routine then falls back to the standard measurer.
    return Routine(&TbDrawingRoutines::textMeasure)(static_cast<const char*>(text) + first, count);
}
// The first byte of such a string holds its length, and the characters start at offset 1.
int16_t TbTextMeasurePascal(ConstStringPtr text) { return text ? TbTextMeasureBytes(text, 1, text[0]) : 0; }

void TbTextDrawBytes(const void* text, int16_t first, int16_t count)
{
    if (gCurrent && text && count > 0 && first >= 0)
        Routine(&TbDrawingRoutines::text)(static_cast<const char*>(text) + first, count);
}
void TbTextDrawPascal(ConstStringPtr text)
{
    if (text)
        TbTextDrawBytes(text, 1, text[0]);
}

// Splits the text into lines no wider than `width`, each given as first byte and length. A
// carriage return ends a line and is not counted in it; two in a row give an empty line, but one
// at the very end adds no further line.
std::vector<std::pair<int16_t, int16_t>> TbTextBoxLines(const void* text, int16_t count, int16_t width)
{
    std::vector<std::pair<int16_t, int16_t>> lines;
    const auto* c = static_cast<const uint8_t*>(text);
    if (c == nullptr || count <= 0)
        return lines;
    int16_t start = 0;
    while (start < count) {
        int16_t end = start, lastBreak = -1;
        while (end < count && c[end] != '\r') {
            // A space may end a line whatever its width: it is not drawn there.
            if (c[end] == ' ') {
                lastBreak = end;
                ++end;
                continue;
            }
            // The whole line is measured again with the next character included. The test end >
            // start lets every line take at least one character, so the outer loop advances even
            // when a single glyph is too wide.
            if (end > start && TbTextMeasureBytes(c, start, int16_t(end - start + 1)) > width)
                break;
            ++end;
        }
        if (end < count && c[end] == '\r') {
            lines.push_back({ start, int16_t(end - start) });
            start = int16_t(end + 1);
            continue;
        }
        // Broken after a space when one lets the line fit, else where it stopped fitting.
        if (end < count && lastBreak >= start)
            end = int16_t(lastBreak + 1);
        // If "one two" stops fitting at its last letter, the line goes back to just after the
        // space and becomes 0, 4, and the next one starts at 4. Without a space the word is cut
        // where it stopped fitting.
        lines.push_back({ start, int16_t(end - start) });
        start = end;
    }
    return lines;
}

void TbTextDrawInBox(const void* text, int16_t count, const TbRect& box)
{
    if (!gCurrent || text == nullptr)
        return;
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // At least 1, so that lines move down even if the font reports no height. Leading is not added
    // between lines.
    const int16_t height = int16_t(std::max(info.ascent + info.descent, 1));
    int16_t v = box.top;
    for (const auto& [first, n] : TbTextBoxLines(text, count, int16_t(box.right - box.left))) {
        // Spaces that end a line take no room.
        int16_t shown = n;
        while (shown > 0 && static_cast<const uint8_t*>(text)[first + shown - 1] == ' ')
            --shown;
        const int16_t w = TbTextMeasureBytes(text, first, shown);
        // Centres each line by itself: 40 wide in a box from 0 to 100 starts at 30, and a line
        // wider than the box sticks out on both sides. The pen is set on the baseline. Lines past
        // the bottom of the box are still drawn, limited only by the port's drawing area.
        TbPenSetLocation(int16_t(box.left + (box.right - box.left - w) / 2), int16_t(v + info.ascent));
        TbTextDrawBytes(text, first, shown);
        v = int16_t(v + height);
    }
}

void TbPictureAddComment(int16_t kind, Handle data)
{
    if (!gCurrent)
        return;
    int16_t size = 0;
    // Missing data is passed on with size 0, and sizes too large for 16 bits are reported as
    // 32767.
    if (data && *data) {
        int32_t s = TbHandleGetSize(data);
        size = int16_t(std::min<int32_t>(s, 32767));
    }
    Routine(&TbDrawingRoutines::comment)(kind, size, data);
}

namespace {
// Null until TbPictureDrawerSet is called, and TbPictureDraw does nothing until then.
TbPictureDrawer gPictureDrawer = nullptr;
}

void TbPictureDraw(Handle picture, const TbRect& dest)
{
    if (gCurrent && picture && *picture && gPictureDrawer)
        gPictureDrawer(picture, dest);
}

TbPictureDrawer TbPictureDrawerGet()
{
    return gPictureDrawer;
}

TbPictureDrawer TbPictureDrawerSet(TbPictureDrawer drawer)
{
    // The earlier drawer is returned so that a caller can put it back.
    TbPictureDrawer previous = gPictureDrawer;
    gPictureDrawer = drawer;
    return previous;
}

int16_t TbOrd61(int16_t value)
{
    int16_t previous = gOrd61;
    gOrd61 = value;
    return previous;
}

// Describes the port's own pixels without copying them, so the result is valid only while the
// surface lives, and writing through it changes the port. The port must have a surface. Because
// the bounds are the port rectangle, source rectangles for TbBitsCopy are given in that port's
// local coordinates.
TbBitMap TbPortSurfaceBits(const TbPort& port)
{
    cairo_surface_flush(port.surface);
    TbBitMap bits;
    bits.baseAddr = cairo_image_surface_get_data(port.surface);
    bits.rowBytes = cairo_image_surface_get_stride(port.surface);
    bits.bounds = port.portRect;
    bits.depth = 32;
    return bits;
}
