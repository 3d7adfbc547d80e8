#include "host/Gdi.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace gdi {

struct GdiObject {
    int32_t kind = 0;
    bool stock = false;
    int32_t selected = 0; // devices it is selected into
    PenInfo pen;
    LOGBRUSH brush;
    host::Region region;
};

struct GdiDc {
    cairo_surface_t* surface = nullptr;
    bool hasClip = false;
    host::Region clip;
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;
    COLORREF textColor = 0, bkColor = 0xFFFFFF;
    int32_t bkMode = OPAQUE, rop2 = R2_COPYPEN;
    uint32_t textAlign = 0;
    POINT origin { 0, 0 }, position { 0, 0 };
};

namespace {

using host::Region;
using host::RegionRect;

GdiObject* Stock(int32_t which)
{
    static GdiObject objects[SYSTEM_FONT + 1];
    static bool made = false;
    if (!made) {
        made = true;
        auto brush = [](GdiObject& o, uint32_t style, COLORREF c) {
            o.kind = OBJ_BRUSH;
            o.brush.lbStyle = style;
            o.brush.lbColor = c;
        };
        brush(objects[WHITE_BRUSH], BS_SOLID, 0xFFFFFF);
        brush(objects[LTGRAY_BRUSH], BS_SOLID, 0xC0C0C0);
        brush(objects[GRAY_BRUSH], BS_SOLID, 0x808080);
        brush(objects[DKGRAY_BRUSH], BS_SOLID, 0x404040);
        brush(objects[BLACK_BRUSH], BS_SOLID, 0);
        brush(objects[NULL_BRUSH], BS_NULL, 0);
        auto pen = [](GdiObject& o, uint32_t style, COLORREF c) {
            o.kind = OBJ_PEN;
            o.pen.style = style;
            o.pen.width = style == PS_NULL ? 0 : 1;
            o.pen.brush.lbStyle = style == PS_NULL ? BS_NULL : BS_SOLID;
            o.pen.brush.lbColor = c;
        };
        pen(objects[WHITE_PEN], PS_SOLID, 0xFFFFFF);
        pen(objects[BLACK_PEN], PS_SOLID, 0);
        pen(objects[NULL_PEN], PS_NULL, 0);
        objects[SYSTEM_FONT].kind = OBJ_FONT;
        for (GdiObject& o : objects)
            o.stock = true;
    }
    if (which < 0 || which > SYSTEM_FONT || objects[which].kind == 0)
        return nullptr;
    return &objects[which];
}

uint32_t Pixel(COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Binary raster operation on two 24-bit pixels.
uint32_t Rop(int32_t rop, uint32_t p, uint32_t d)
{
    uint32_t code = uint32_t(rop - 1) & 15, out = 0;
    if (code & 1)
        out |= ~p & ~d;
    if (code & 2)
        out |= ~p & d;
    if (code & 4)
        out |= p & ~d;
    if (code & 8)
        out |= p & d;
    return 0xFF000000u | (out & 0xFFFFFF);
}

const uint8_t* HatchRows(uint32_t hatch)
{
    static const uint8_t rows[6][8] = {
        { 0, 0, 0, 0xFF, 0, 0, 0, 0 },                                 // horizontal
        { 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08 },            // vertical
        { 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01 },            // forward diagonal
        { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80 },            // backward diagonal
        { 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08 },            // cross
        { 0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81 },            // diagonal cross
    };
    return rows[std::min<uint32_t>(hatch, 5)];
}

// What a brush puts at one pixel: its colour, or nothing (transparent hatch gaps).
struct BrushPainter {
    const LOGBRUSH& b;
    const GdiDc& dc;
    bool At(int32_t x, int32_t y, uint32_t* out) const
    {
        switch (b.lbStyle) {
        case BS_SOLID:
            *out = Pixel(b.lbColor);
            return true;
        case BS_HATCHED:
            if (HatchRows(b.lbHatch)[y & 7] & (0x80 >> (x & 7))) {
                *out = Pixel(b.lbColor);
                return true;
            }
            if (dc.bkMode != OPAQUE)
                return false;
            *out = Pixel(dc.bkColor);
            return true;
        case BS_PATTERN:
            *out = Pixel((b.rows[y & 7] & (0x80 >> (x & 7))) ? dc.bkColor : dc.textColor);
            return true;
        default:
            return false;
        }
    }
};

struct Pixels {
    uint32_t* data = nullptr;
    int32_t stride = 0, width = 0, height = 0; // stride in words
};

bool Lock(const GdiDc* dc, Pixels* px)
{
    if (!dc || !dc->surface)
        return false;
    cairo_surface_flush(dc->surface);
    px->data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(dc->surface));
    px->stride = cairo_image_surface_get_stride(dc->surface) / 4;
    px->width = cairo_image_surface_get_width(dc->surface);
    px->height = cairo_image_surface_get_height(dc->surface);
    return px->data != nullptr;
}

// The area an operation may change: the shape (device coordinates) within the surface
// and the clip.
Region Visible(const GdiDc& dc, const Pixels& px, const Region& shape)
{
    Region area = Region::Combine(shape, Region::FromRect(RegionRect { 0, 0, px.width, px.height }), Region::Op::kAnd);
    if (dc.hasClip)
        area = Region::Combine(area, dc.clip, Region::Op::kAnd);
    return area;
}

// Paints the device-coordinate shape with the brush under the raster operation.
void PaintArea(GdiDc* dc, const Region& shape, const LOGBRUSH& brush, int32_t rop)
{
    Pixels px;
    if (brush.lbStyle == BS_NULL || !Lock(dc, &px))
        return;
    Region area = Visible(*dc, px, shape);
    BrushPainter painter { brush, *dc };
    area.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
        for (int32_t y = t; y < b; ++y) {
            uint32_t* row = px.data + int64_t(y) * px.stride;
            if (brush.lbStyle == BS_SOLID && (rop == R2_COPYPEN || rop == R2_NOT)) {
                if (rop == R2_COPYPEN)
                    std::fill(row + l, row + r, Pixel(brush.lbColor));
                else
                    for (int32_t x = l; x < r; ++x)
                        row[x] ^= 0x00FFFFFF;
                continue;
            }
            for (int32_t x = l; x < r; ++x) {
                uint32_t p;
                if (painter.At(x, y, &p))
                    row[x] = rop == R2_COPYPEN ? p : Rop(rop, p, row[x]);
            }
        }
    });
    cairo_surface_mark_dirty(dc->surface);
}

Region LogicalRect(const GdiDc& dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (r < l)
        std::swap(l, r);
    if (b < t)
        std::swap(t, b);
    return Region::FromRect(RegionRect { l + dc.origin.x, t + dc.origin.y, r + dc.origin.x, b + dc.origin.y });
}

const LOGBRUSH* SelectedBrush(const GdiDc& dc) { return dc.brush ? &dc.brush->brush : nullptr; }

// Draws a shape's outline (the shape minus its inset) with the pen and its inside with
// the brush, as Rectangle and Ellipse do.
template <typename Make>
bool PenAndBrush(HDC dc, RECT r, Make make)
{
    if (!dc)
        return false;
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    r.left += dc->origin.x;
    r.right += dc->origin.x;
    r.top += dc->origin.y;
    r.bottom += dc->origin.y;
    const PenInfo* pen = dc->pen && dc->pen->pen.style != PS_NULL ? &dc->pen->pen : nullptr;
    if (!pen) {
        RECT inner { r.left, r.top, r.right - 1, r.bottom - 1 };
        if (const LOGBRUSH* b = SelectedBrush(*dc))
            PaintArea(dc, make(inner), *b, dc->rop2);
        return true;
    }
    int32_t w = std::max(pen->width, 1);
    Region outer = make(r);
    RECT in { r.left + w, r.top + w, r.right - w, r.bottom - w };
    Region inner = in.right > in.left && in.bottom > in.top ? make(in) : Region();
    if (const LOGBRUSH* b = SelectedBrush(*dc))
        PaintArea(dc, inner, *b, dc->rop2);
    PaintArea(dc, Region::Combine(outer, inner, Region::Op::kDiff), pen->brush, dc->rop2);
    return true;
}

int32_t Kind(const Region& r)
{
    if (r.IsEmpty())
        return NULLREGION;
    return r.RectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HRGN NewRegion(Region r)
{
    GdiObject* o = new GdiObject;
    o->kind = OBJ_REGION;
    o->region = std::move(r);
    return o;
}

} // namespace

// ---- Devices

HDC CreateSurfaceDC(cairo_surface_t* surface)
{
    if (surface && (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
                       || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32))
        return nullptr;
    GdiDc* dc = new GdiDc;
    if (surface)
        dc->surface = cairo_surface_reference(surface);
    dc->pen = Stock(BLACK_PEN);
    dc->brush = Stock(WHITE_BRUSH);
    dc->font = Stock(SYSTEM_FONT);
    return dc;
}

bool SetDCSurface(HDC dc, cairo_surface_t* surface)
{
    if (!dc || (surface && (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
                               || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)))
        return false;
    if (surface)
        cairo_surface_reference(surface);
    if (dc->surface)
        cairo_surface_destroy(dc->surface);
    dc->surface = surface;
    return true;
}

bool DeleteDC(HDC dc)
{
    if (!dc)
        return false;
    for (HGDIOBJ o : { dc->pen, dc->brush, dc->font })
        if (o && o->selected > 0)
            --o->selected;
    if (dc->surface)
        cairo_surface_destroy(dc->surface);
    delete dc;
    return true;
}

cairo_surface_t* GetDCSurface(HDC dc) { return dc ? dc->surface : nullptr; }

int32_t GetDeviceCaps(HDC dc, int32_t index)
{
    int32_t w = dc && dc->surface ? cairo_image_surface_get_width(dc->surface) : 1;
    int32_t h = dc && dc->surface ? cairo_image_surface_get_height(dc->surface) : 1;
    switch (index) {
    case HORZRES: return w;
    case VERTRES: return h;
    case HORZSIZE: return int32_t(w * 254 / 960);
    case VERTSIZE: return int32_t(h * 254 / 960);
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT;
    case SIZEPALETTE: return 0;
    default: return 0;
    }
}

bool GdiFlush() { return true; }

// ---- Objects

HGDIOBJ GetStockObject(int32_t which) { return Stock(which); }

HBRUSH CreateBrushIndirect(const LOGBRUSH& brush)
{
    GdiObject* o = new GdiObject;
    o->kind = OBJ_BRUSH;
    o->brush = brush;
    o->brush.lbColor &= 0xFFFFFF;
    return o;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    LOGBRUSH b;
    b.lbColor = color;
    return CreateBrushIndirect(b);
}

HBRUSH CreateHatchBrush(int32_t hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    LOGBRUSH b;
    b.lbStyle = BS_HATCHED;
    b.lbColor = color;
    b.lbHatch = uint32_t(hatch);
    return CreateBrushIndirect(b);
}

HBRUSH CreatePatternBrush8(const uint8_t rows[8])
{
    if (!rows)
        return nullptr;
    LOGBRUSH b;
    b.lbStyle = BS_PATTERN;
    std::memcpy(b.rows, rows, 8);
    return CreateBrushIndirect(b);
}

HPEN ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH& brush)
{
    GdiObject* o = new GdiObject;
    o->kind = OBJ_PEN;
    o->pen.style = brush.lbStyle == BS_NULL ? (style & ~PS_STYLE_MASK) | PS_NULL : style;
    o->pen.width = int32_t(std::min<uint32_t>(width, 0x7FFFFFFF));
    o->pen.brush = brush;
    o->pen.brush.lbColor &= 0xFFFFFF;
    return o;
}

HPEN CreatePen(int32_t style, int32_t width, COLORREF color)
{
    LOGBRUSH b;
    b.lbStyle = style == PS_NULL ? BS_NULL : BS_SOLID;
    b.lbColor = color;
    return ExtCreatePen(uint32_t(style) | PS_GEOMETRIC, uint32_t(std::max(width, 1)), b);
}

bool DeleteObject(HGDIOBJ object)
{
    if (!object)
        return false;
    if (object->stock)
        return true;
    if (object->selected > 0)
        return false;
    delete object;
    return true;
}

int32_t GetObjectType(HGDIOBJ object) { return object ? object->kind : 0; }
bool IsStockObject(HGDIOBJ object) { return object && object->stock; }

bool GetPenInfo(HPEN pen, PenInfo* info)
{
    if (!pen || pen->kind != OBJ_PEN || !info)
        return false;
    *info = pen->pen;
    return true;
}

bool GetBrushInfo(HBRUSH brush, LOGBRUSH* info)
{
    if (!brush || brush->kind != OBJ_BRUSH || !info)
        return false;
    *info = brush->brush;
    return true;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    if (object->kind == OBJ_REGION) {
        dc->hasClip = true;
        dc->clip = object->region;
        return reinterpret_cast<HGDIOBJ>(intptr_t(Kind(dc->clip)));
    }
    HGDIOBJ* slot = object->kind == OBJ_PEN ? &dc->pen : object->kind == OBJ_BRUSH ? &dc->brush
        : object->kind == OBJ_FONT                                               ? &dc->font
                                                                                 : nullptr;
    if (!slot)
        return nullptr;
    HGDIOBJ previous = *slot;
    if (previous && previous->selected > 0)
        --previous->selected;
    *slot = object;
    ++object->selected;
    return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, int32_t kind)
{
    if (!dc)
        return nullptr;
    switch (kind) {
    case OBJ_PEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    default: return nullptr;
    }
}

// ---- State

#define GDI_SETTER(Name, Type, field, invalid)            \
    Type Set##Name(HDC dc, Type value)                    \
    {                                                     \
        if (!dc)                                          \
            return invalid;                               \
        Type previous = dc->field;                        \
        dc->field = value;                                \
        return previous;                                  \
    }                                                     \
    Type Get##Name(HDC dc) { return dc ? dc->field : invalid; }

GDI_SETTER(BkMode, int32_t, bkMode, 0)
GDI_SETTER(ROP2, int32_t, rop2, 0)
GDI_SETTER(TextAlign, uint32_t, textAlign, 0xFFFFFFFF)
#undef GDI_SETTER

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->textColor;
    dc->textColor = color & 0xFFFFFF;
    return previous;
}
COLORREF GetTextColor(HDC dc) { return dc ? dc->textColor : CLR_INVALID; }
COLORREF SetBkColor(HDC dc, COLORREF color)
{
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return previous;
}
COLORREF GetBkColor(HDC dc) { return dc ? dc->bkColor : CLR_INVALID; }

bool SetViewportOrgEx(HDC dc, int32_t x, int32_t y, POINT* previous)
{
    if (!dc)
        return false;
    if (previous)
        *previous = dc->origin;
    dc->origin = POINT { x, y };
    return true;
}
bool GetViewportOrgEx(HDC dc, POINT* origin)
{
    if (!dc || !origin)
        return false;
    *origin = dc->origin;
    return true;
}
bool MoveToEx(HDC dc, int32_t x, int32_t y, POINT* previous)
{
    if (!dc)
        return false;
    if (previous)
        *previous = dc->position;
    dc->position = POINT { x, y };
    return true;
}
bool GetCurrentPositionEx(HDC dc, POINT* position)
{
    if (!dc || !position)
        return false;
    *position = dc->position;
    return true;
}

// ---- Regions

HRGN CreateRectRgn(int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (r < l)
        std::swap(l, r);
    if (b < t)
        std::swap(t, b);
    return NewRegion(Region::FromRect(RegionRect { l, t, r, b }));
}
HRGN CreateEllipticRgn(int32_t l, int32_t t, int32_t r, int32_t b)
{
    return NewRegion(Region::FromEllipse(RegionRect { std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b) }));
}
HRGN CreateRoundRectRgn(int32_t l, int32_t t, int32_t r, int32_t b, int32_t cw, int32_t ch)
{
    return NewRegion(
        Region::FromRoundRect(RegionRect { std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b) }, cw, ch));
}
HRGN CreatePolygonRgn(const POINT* points, int32_t count, int32_t fillMode)
{
    std::vector<host::RegionPoint> pts;
    for (int32_t i = 0; points && i < count; ++i)
        pts.push_back(host::RegionPoint { points[i].x, points[i].y });
    return NewRegion(Region::FromPolygon(pts.data(), pts.size(), fillMode == WINDING));
}
HRGN CreateRegionFrom(const host::Region& region) { return NewRegion(region); }

const host::Region* RegionOf(HRGN region) { return region && region->kind == OBJ_REGION ? &region->region : nullptr; }

int32_t CombineRgn(HRGN dest, HRGN a, HRGN b, int32_t mode)
{
    if (!RegionOf(dest) || !RegionOf(a) || (mode != RGN_COPY && !RegionOf(b)))
        return RGN_ERROR;
    Region::Op op = mode == RGN_AND ? Region::Op::kAnd : mode == RGN_OR ? Region::Op::kOr
        : mode == RGN_XOR                                               ? Region::Op::kXor
        : mode == RGN_DIFF                                              ? Region::Op::kDiff
        : mode == RGN_COPY                                              ? Region::Op::kCopy
                                                                        : Region::Op(-1);
    if (mode < RGN_AND || mode > RGN_COPY)
        return RGN_ERROR;
    dest->region = Region::Combine(a->region, mode == RGN_COPY ? a->region : b->region, op);
    return Kind(dest->region);
}

int32_t OffsetRgn(HRGN region, int32_t dx, int32_t dy)
{
    if (!RegionOf(region))
        return RGN_ERROR;
    region->region.Offset(dx, dy);
    return Kind(region->region);
}

bool PtInRegion(HRGN region, int32_t x, int32_t y) { return RegionOf(region) && region->region.Contains(x, y); }

bool RectInRegion(HRGN region, const RECT* r)
{
    return RegionOf(region) && r && region->region.IntersectsRect(RegionRect { r->left, r->top, r->right, r->bottom });
}

int32_t GetRgnBox(HRGN region, RECT* box)
{
    if (!RegionOf(region) || !box)
        return RGN_ERROR;
    RegionRect b = region->region.Box();
    *box = RECT { b.left, b.top, b.right, b.bottom };
    return Kind(region->region);
}

bool EqualRgn(HRGN a, HRGN b) { return RegionOf(a) && RegionOf(b) && a->region.Equals(b->region); }

bool SetRectRgn(HRGN region, int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (!RegionOf(region))
        return false;
    region->region = Region::FromRect(RegionRect { std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b) });
    return true;
}

uint32_t GetRegionData(HRGN region, uint32_t size, uint8_t* buffer)
{
    if (!RegionOf(region))
        return 0;
    std::vector<uint8_t> data = region->region.ToRegionData();
    if (!buffer || size < data.size())
        return uint32_t(data.size());
    std::memcpy(buffer, data.data(), data.size());
    return uint32_t(data.size());
}

HRGN ExtCreateRegion(const void*, uint32_t size, const uint8_t* data)
{
    Region r;
    if (!r.SetFromRegionData(data, size))
        return nullptr;
    return NewRegion(std::move(r));
}

// ---- Clip

int32_t SelectClipRgn(HDC dc, HRGN region)
{
    if (!dc)
        return RGN_ERROR;
    if (!region) {
        dc->hasClip = false;
        dc->clip = Region();
        return SIMPLEREGION;
    }
    if (!RegionOf(region))
        return RGN_ERROR;
    dc->hasClip = true;
    dc->clip = region->region;
    return Kind(dc->clip);
}

int32_t ExtSelectClipRgn(HDC dc, HRGN region, int32_t mode)
{
    if (!dc)
        return RGN_ERROR;
    if (mode == RGN_COPY || !region)
        return mode == RGN_COPY || !region ? SelectClipRgn(dc, region) : RGN_ERROR;
    if (!RegionOf(region))
        return RGN_ERROR;
    if (!dc->hasClip) {
        // No clip is the whole surface.
        Pixels px;
        int32_t w = Lock(dc, &px) ? px.width : 0x7FFFFFF, h = px.data ? px.height : 0x7FFFFFF;
        dc->clip = Region::FromRect(RegionRect { 0, 0, w, h });
        dc->hasClip = true;
    }
    Region::Op op = mode == RGN_AND ? Region::Op::kAnd : mode == RGN_OR ? Region::Op::kOr
        : mode == RGN_XOR                                               ? Region::Op::kXor
                                                                        : Region::Op::kDiff;
    dc->clip = Region::Combine(dc->clip, region->region, op);
    return Kind(dc->clip);
}

int32_t IntersectClipRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (!dc)
        return RGN_ERROR;
    GdiObject rect;
    rect.kind = OBJ_REGION;
    rect.region = LogicalRect(*dc, l, t, r, b);
    return ExtSelectClipRgn(dc, &rect, RGN_AND);
}

int32_t ExcludeClipRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (!dc)
        return RGN_ERROR;
    GdiObject rect;
    rect.kind = OBJ_REGION;
    rect.region = LogicalRect(*dc, l, t, r, b);
    return ExtSelectClipRgn(dc, &rect, RGN_DIFF);
}

int32_t GetClipRgn(HDC dc, HRGN region)
{
    if (!dc || !RegionOf(region))
        return -1;
    if (!dc->hasClip)
        return 0;
    region->region = dc->clip;
    return 1;
}

int32_t GetClipBox(HDC dc, RECT* box)
{
    if (!dc || !box)
        return RGN_ERROR;
    Pixels px;
    Region all = Region::FromRect(RegionRect { 0, 0, Lock(dc, &px) ? px.width : 0, px.data ? px.height : 0 });
    Region area = dc->hasClip ? Region::Combine(all, dc->clip, Region::Op::kAnd) : all;
    RegionRect b = area.Box();
    *box = RECT { b.left - dc->origin.x, b.top - dc->origin.y, b.right - dc->origin.x, b.bottom - dc->origin.y };
    return Kind(area);
}

bool RectVisible(HDC dc, const RECT* r)
{
    if (!dc || !r)
        return false;
    RegionRect d { r->left + dc->origin.x, r->top + dc->origin.y, r->right + dc->origin.x, r->bottom + dc->origin.y };
    if (d.IsEmpty())
        return false;
    return !dc->hasClip || dc->clip.IntersectsRect(d);
}

// ---- Drawing

bool Rectangle(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    return PenAndBrush(dc, RECT { l, t, r, b },
        [](const RECT& x) { return Region::FromRect(RegionRect { x.left, x.top, x.right, x.bottom }); });
}

bool Ellipse(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    return PenAndBrush(dc, RECT { l, t, r, b },
        [](const RECT& x) { return Region::FromEllipse(RegionRect { x.left, x.top, x.right, x.bottom }); });
}

int32_t FillRect(HDC dc, const RECT* r, HBRUSH brush)
{
    if (!dc || !r || !brush || brush->kind != OBJ_BRUSH)
        return 0;
    PaintArea(dc, LogicalRect(*dc, r->left, r->top, r->right, r->bottom), brush->brush, R2_COPYPEN);
    return 1;
}

int32_t FrameRect(HDC dc, const RECT* r, HBRUSH brush)
{
    if (!dc || !r || !brush || brush->kind != OBJ_BRUSH)
        return 0;
    Region outer = LogicalRect(*dc, r->left, r->top, r->right, r->bottom);
    Region inner = LogicalRect(*dc, r->left + 1, r->top + 1, std::max(r->left + 1, r->right - 1),
        std::max(r->top + 1, r->bottom - 1));
    PaintArea(dc, Region::Combine(outer, inner, Region::Op::kDiff), brush->brush, R2_COPYPEN);
    return 1;
}

bool InvertRect(HDC dc, const RECT* r)
{
    if (!dc || !r)
        return false;
    LOGBRUSH solid;
    PaintArea(dc, LogicalRect(*dc, r->left, r->top, r->right, r->bottom), solid, R2_NOT);
    return true;
}

bool FillRgn(HDC dc, HRGN region, HBRUSH brush)
{
    if (!dc || !RegionOf(region) || !brush || brush->kind != OBJ_BRUSH)
        return false;
    Region shape = region->region;
    shape.Offset(dc->origin.x, dc->origin.y);
    PaintArea(dc, shape, brush->brush, R2_COPYPEN);
    return true;
}

bool PaintRgn(HDC dc, HRGN region)
{
    if (!dc || !RegionOf(region) || !dc->brush)
        return false;
    Region shape = region->region;
    shape.Offset(dc->origin.x, dc->origin.y);
    PaintArea(dc, shape, dc->brush->brush, dc->rop2);
    return true;
}

bool InvertRgn(HDC dc, HRGN region)
{
    if (!dc || !RegionOf(region))
        return false;
    Region shape = region->region;
    shape.Offset(dc->origin.x, dc->origin.y);
    LOGBRUSH solid;
    PaintArea(dc, shape, solid, R2_NOT);
    return true;
}

bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop)
{
    if (!dc)
        return false;
    int32_t rop2;
    switch (rop) {
    case PATCOPY: rop2 = R2_COPYPEN; break;
    case PATINVERT: rop2 = R2_XORPEN; break;
    case DSTINVERT: rop2 = R2_NOT; break;
    case BLACKNESS: rop2 = R2_BLACK; break;
    case WHITENESS: rop2 = R2_WHITE; break;
    default: return false;
    }
    LOGBRUSH solid;
    const LOGBRUSH& brush = rop2 == R2_COPYPEN || rop2 == R2_XORPEN ? (dc->brush ? dc->brush->brush : solid) : solid;
    PaintArea(dc, LogicalRect(*dc, x, y, x + w, y + h), brush, rop2);
    return true;
}

COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF color)
{
    LOGBRUSH b;
    b.lbColor = color & 0xFFFFFF;
    if (!dc || !dc->surface)
        return CLR_INVALID;
    PaintArea(dc, LogicalRect(*dc, x, y, x + 1, y + 1), b, R2_COPYPEN);
    return b.lbColor;
}

COLORREF GetPixel(HDC dc, int32_t x, int32_t y)
{
    Pixels px;
    if (!Lock(dc, &px))
        return CLR_INVALID;
    x += dc->origin.x;
    y += dc->origin.y;
    if (x < 0 || y < 0 || x >= px.width || y >= px.height || (dc->hasClip && !dc->clip.Contains(x, y)))
        return CLR_INVALID;
    uint32_t p = px.data[int64_t(y) * px.stride + x];
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}

} // namespace gdi
