/*
 * Draws with GDI-style calls on 32-bit cairo image surfaces, and turns the same calls into PDF
 * pages for a printer device. Shape calls add the viewport origin to get a device-coordinate
 * Region, which PaintArea cuts to surface and clip before writing pixels, or hands to
 * PrinterPaint. Bit transfers and text runs fork the same way. Pens, brushes and fonts are shared
 * objects that count the devices they are selected into. Printing runs StartDocA, StartPage,
 * drawing, EndPage and EndDoc in that order; drawing outside an open page leaves no mark.
 */
#include "host/Gdi.h"
#include "host/Printing.h"

#include "host/Process.h"
#include "host/SafeFile.h"

#include <cairo.h>
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <unordered_set>

namespace gdi {

// One type serves pens, brushes, fonts and regions, and a handle is a plain pointer to it. kind
// tells which of the members holds the value; the others keep their defaults. Code that takes a
// handle must test kind before it uses a member.
struct GdiObject {
    int32_t kind = 0;
    // Stock objects lie in a static array, so DeleteObject answers true for them but must not free
    // them.
    bool stock = false;
    int32_t selected = 0; // devices it is selected into
    PenInfo pen;
    LOGBRUSH brush;
    host::Region region;
    LOGFONT font;
    // Owned by the object and shared by the devices that have the font selected. It depends on the
    // LOGFONT, so changing font after the first use would leave this one out of date.
    cairo_scaled_font_t* scaled = nullptr; // made on first use
    ~GdiObject()
    {
        if (scaled)
            cairo_scaled_font_destroy(scaled);
    }
};

struct PrinterDevice;

// The state of one device. It holds its own reference to the surface and owns the printer, but the
// pen, brush and font belong to whoever made them. The clip is in device coordinates, while
// position is logical and gets the origin added when something is drawn.
struct GdiDc {
    cairo_surface_t* surface = nullptr;
    PrinterDevice* printer = nullptr; // a printer's pages (then no surface)
    // Needed beside clip because an empty clip region lets nothing through, whereas no clip sets
    // no limit. When this is false the content of clip is not used.
    bool hasClip = false;
    host::Region clip;
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;
    COLORREF textColor = 0, bkColor = 0xFFFFFF;
    int32_t bkMode = OPAQUE, rop2 = R2_COPYPEN;
    uint32_t textAlign = 0;
    POINT origin { 0, 0 }, position { 0, 0 };
    int32_t polyFillMode = ALTERNATE, stretchMode = BLACKONWHITE;
    // A monochrome device still has a 32-bit surface. The flag changes how SourcePixel maps
    // colours when the device takes part in a transfer.
    bool mono = false;
};

namespace {

// The objects made and not yet deleted: a handle kept after its object was deleted
// (a painter's saved font, say) selects nothing instead of reaching freed memory.
std::unordered_set<const GdiObject*>& LiveObjects()
{
    // A static inside the function is built on the first call, so the set exists whichever static
    // object is initialised first.
    static std::unordered_set<const GdiObject*> live;
    return live;
}

// Handles for callers are made through here. An object made with a bare new would be missing from
// the live set, and SelectObject would refuse it.
GdiObject* NewObject()
{
    GdiObject* o = new GdiObject;
    LiveObjects().insert(o);
    return o;
}

using host::Region;
using host::RegionRect;

// The printer device (at the end of this file): each drawing entry hands a printer
// device to these.
void PrinterPaint(GdiDc* dc, const Region& shape, const LOGBRUSH& brush, int32_t rop);
// The ways a raster operation with a source can be carried out on a page that cannot be read back.
// kSkip leaves the page as it is.
enum class PrinterBlend { kCopy, kMultiply, kLighten, kDifference, kSkip };
bool PrinterTransfer(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy,
    int32_t sw, int32_t sh, PrinterBlend blend, const COLORREF* transparent, uint8_t alpha);
PrinterBlend PrinterBlendOf(uint32_t ropIndex);
bool PrinterPatternBlt(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t ropIndex);
int32_t PrinterDeviceCaps(const GdiDc& dc, int32_t index);
void DeletePrinterDevice(GdiDc* dc);
int32_t DeviceRun(HDC dc, int32_t x, int32_t baseline, const char16_t* text, int32_t count, const int32_t* dx,
    const RegionRect* clip, const RegionRect* opaque);

GdiObject* Stock(int32_t which)
{
    static GdiObject objects[SYSTEM_FONT + 1];
    static bool made = false;
    // The array is filled on the first call. An index within the range that gets no object keeps
    // kind 0, which the test at the end answers with null.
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
        objects[SYSTEM_FONT].font.lfHeight = 16;
        objects[SYSTEM_FONT].font.lfWeight = 700;
        std::strcpy(objects[SYSTEM_FONT].font.lfFaceName, "System");
        for (GdiObject& o : objects) {
            o.stock = true;
            // These objects do not come from NewObject, so they enter the live set here; without
            // that SelectObject would refuse every stock object.
            LiveObjects().insert(&o);
        }
    }
    if (which < 0 || which > SYSTEM_FONT || objects[which].kind == 0)
        return nullptr;
    return &objects[which];
}

// A COLORREF has red in its lowest byte, the surface has it in bits 16 to 23, so the outer bytes
// change places and the alpha byte is set to opaque. 0x123456 becomes 0xFF563412.
uint32_t Pixel(COLORREF c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Binary raster operation on two 24-bit pixels.
uint32_t Rop(int32_t rop, uint32_t p, uint32_t d)
{
    // The four bits of rop - 1 say which pairs of pen and destination bits give a 1. For rop 7 the
    // code is 6, which joins ~p & d with p & ~d, an exclusive or. For rop 13 the code is 12, which
    // leaves p itself.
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
    // One byte is one row and its top bit the leftmost pixel. A hatch number beyond the table
    // takes the last pattern instead of reading past the end.
    return rows[std::min<uint32_t>(hatch, 5)];
}

// What a brush puts at one pixel: its colour, or nothing (transparent hatch gaps).
struct BrushPainter {
    // Both members are references, so a painter must not outlive the brush or the device it was
    // made from. Colours and background mode are read at each pixel.
    const LOGBRUSH& b;
    const GdiDc& dc;
    bool At(int32_t x, int32_t y, uint32_t* out) const
    {
        switch (b.lbStyle) {
        case BS_SOLID:
            *out = Pixel(b.lbColor);
            return true;
        case BS_HATCHED:
            // The pattern is anchored at device point (0, 0), not at the shape, so neighbouring
            // shapes join without a seam. For x = 10 the column is 10 & 7 = 2 and the tested bit
            // 0x80 >> 2 = 0x20.
            if (HatchRows(b.lbHatch)[y & 7] & (0x80 >> (x & 7))) {
                *out = Pixel(b.lbColor);
                return true;
            }
            if (dc.bkMode != OPAQUE)
                return false;
            *out = Pixel(dc.bkColor);
            return true;
        // A pattern takes its two colours from the device at the time of drawing: a set bit gives
        // the background colour and a clear bit the text colour. The brush's own colour plays no
        // part.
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
    // Flushing brings any drawing cairo still holds into memory before the pixels are touched
    // directly. Whoever writes through the pointer must call cairo_surface_mark_dirty afterwards.
    // There is no unlock.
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
    // Cutting to the surface first is what lets the painting loops index pixels without a bounds
    // test. Any code that writes pixels has to take its area from here or test the bounds itself.
    Region area = Region::Combine(shape, Region::FromRect(RegionRect { 0, 0, px.width, px.height }), Region::Op::kAnd);
    if (dc.hasClip)
        area = Region::Combine(area, dc.clip, Region::Op::kAnd);
    return area;
}

// Paints the device-coordinate shape with the brush under the raster operation.
void PaintArea(GdiDc* dc, const Region& shape, const LOGBRUSH& brush, int32_t rop)
{
    // A printer device has no surface, so Lock would fail and nothing would be drawn. The fork has
    // to come before it.
    if (dc && dc->printer)
        return PrinterPaint(dc, shape, brush, rop);
    Pixels px;
    if (brush.lbStyle == BS_NULL || !Lock(dc, &px))
        return;
    Region area = Visible(*dc, px, shape);
    BrushPainter painter { brush, *dc };
    area.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
        for (int32_t y = t; y < b; ++y) {
            uint32_t* row = px.data + int64_t(y) * px.stride;
            // Plain copies and inversions of a solid brush skip the per-pixel brush lookup. The
            // inversion flips 24 bits and leaves the alpha byte, so an opaque pixel stays opaque.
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
                // Where At answers false, as in the gaps of a transparent hatch, the pixel is left
                // alone under every raster operation.
                if (painter.At(x, y, &p))
                    row[x] = rop == R2_COPYPEN ? p : Rop(rop, p, row[x]);
            }
        }
    });
    // The pixels were changed behind cairo's back. Without this call cairo could go on using what
    // it had cached of the surface.
    cairo_surface_mark_dirty(dc->surface);
}

Region LogicalRect(const GdiDc& dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    // Swapped edges are put in order before the origin is added; right and bottom stay exclusive.
    // With l = 10, r = 4 and an origin of 100 the shape covers columns 104 to 109.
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
    // The origin goes in once, here, so make works in device coordinates and must not add it
    // again.
    r.left += dc->origin.x;
    r.right += dc->origin.x;
    r.top += dc->origin.y;
    r.bottom += dc->origin.y;
    const PenInfo* pen = dc->pen && dc->pen->pen.style != PS_NULL ? &dc->pen->pen : nullptr;
    // Only the surface's rows are built (a row beyond each edge for rounding).
    RegionRect window { INT32_MIN, -1, INT32_MAX, 0 };
    const RegionRect* rows = nullptr;
    // Limiting the rows keeps the cost bounded by the surface when a shape is huge. For a printer,
    // or a device without a surface, Lock fails, rows stays null and the whole shape is built.
    if (Pixels px; Lock(dc, &px)) {
        window.bottom = px.height + 1;
        rows = &window;
    }
    if (!pen) {
        // Without an outline the shape ends one pixel earlier at the right and the bottom: a box
        // from 0 to 10 fills columns 0 to 8.
        RECT inner { r.left, r.top, r.right - 1, r.bottom - 1 };
        if (const LOGBRUSH* b = SelectedBrush(*dc))
            PaintArea(dc, make(inner, rows), *b, dc->rop2);
        return true;
    }
    // A pen of width 0 still draws one pixel. When the pen is too thick for the shape to have an
    // inside, inner stays empty and the pen takes everything: a box 10 wide with a width of 5 has
    // its inset edges meet at 5.
    int32_t w = std::max(pen->width, 1);
    Region outer = make(r, rows);
    RECT in { r.left + w, r.top + w, r.right - w, r.bottom - w };
    Region inner = in.right > in.left && in.bottom > in.top ? make(in, rows) : Region();
    if (const LOGBRUSH* b = SelectedBrush(*dc))
        PaintArea(dc, inner, *b, dc->rop2);
    // The outline is the outer shape less the inner one, so no pixel is painted by both brush and
    // pen. This matters for raster operations such as exclusive or, where a second pass would undo
    // the first.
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
    GdiObject* o = NewObject();
    o->kind = OBJ_REGION;
    o->region = std::move(r);
    return o;
}

} // namespace

// ---- Devices

HDC CreateSurfaceDC(cairo_surface_t* surface)
{
    // The drawing code treats the surface as rows of 32-bit words, so images in any other format
    // are refused. A null surface is allowed: a printer device is made that way, and other drawing
    // on such a device changes nothing.
    if (surface && (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
                       || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32))
        return nullptr;
    GdiDc* dc = new GdiDc;
    if (surface)
        dc->surface = cairo_surface_reference(surface);
    // The first stock objects are stored without raising their selected count. This is why
    // SelectObject and DeleteDC lower a count only when it is above zero.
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
    // The new surface is referenced before the old one is released, so passing the surface the
    // device already has does not destroy it in between. The clip, the origin and the selected
    // objects stay as they were.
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
    // Gives back the selections, so that the objects can be deleted afterwards. The device must
    // not leave a count behind, or DeleteObject would refuse that object for good.
    for (HGDIOBJ o : { dc->pen, dc->brush, dc->font })
        if (o && o->selected > 0)
            --o->selected;
    // Drops the device's own reference only; a caller that still holds one keeps the surface.
    if (dc->surface)
        cairo_surface_destroy(dc->surface);
    DeletePrinterDevice(dc);
    delete dc;
    return true;
}

cairo_surface_t* GetDCSurface(HDC dc) { return dc ? dc->surface : nullptr; }

int32_t GetDeviceCaps(HDC dc, int32_t index)
{
    if (dc && dc->printer)
        return PrinterDeviceCaps(*dc, index);
    // A device without a surface reports one pixel by one, so callers that divide by the size do
    // not meet a zero.
    int32_t w = dc && dc->surface ? cairo_image_surface_get_width(dc->surface) : 1;
    int32_t h = dc && dc->surface ? cairo_image_surface_get_height(dc->surface) : 1;
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return w;
    case VERTRES: return h;
    // Millimetres at 96 pixels an inch: an inch is 25.4 mm, so the size is w * 25.4 / 96. A width
    // of 960 pixels gives 254.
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

// Nothing is queued: by the time a drawing call returns, its pixels are on the surface.
bool GdiFlush() { return true; }

// ---- Objects

HGDIOBJ GetStockObject(int32_t which) { return Stock(which); }

HBRUSH CreateBrushIndirect(const LOGBRUSH& brush)
{
    GdiObject* o = NewObject();
    o->kind = OBJ_BRUSH;
    o->brush = brush;
    // Only the 24 colour bits are kept, so a flag in the top byte of a COLORREF is lost here and
    // GetBrushInfo answers the plain colour.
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
    // The eight rows are copied, so the caller's array may go away after the call.
    std::memcpy(b.rows, rows, 8);
    return CreateBrushIndirect(b);
}

HPEN ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH& brush)
{
    GdiObject* o = NewObject();
    o->kind = OBJ_PEN;
    // Drawing recognises an absent outline by the pen's style alone, so a null brush has to turn
    // the style into PS_NULL. The other style bits are kept.
    o->pen.style = brush.lbStyle == BS_NULL ? (style & ~PS_STYLE_MASK) | PS_NULL : style;
    // The width is stored signed, so larger values are capped instead of turning negative.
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
    // A width of 0 or less becomes 1 before the conversion to unsigned, where a negative number
    // would turn into a huge width.
    return ExtCreatePen(uint32_t(style) | PS_GEOMETRIC, uint32_t(std::max(width, 1)), b);
}

bool DeleteObject(HGDIOBJ object)
{
    if (!object)
        return false;
    // Stock objects report success and stay. A selected object is refused and remains usable,
    // because a device still points to it; select another one first, then delete.
    if (object->stock)
        return true;
    if (object->selected > 0)
        return false;
    // The address leaves the live set before the memory is freed, so SelectObject refuses the old
    // handle from then on.
    LiveObjects().erase(object);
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
    // The live set is asked before any field is read, because the address may belong to an object
    // that is gone. count looks only at the pointer value.
    if (!dc || !object || !LiveObjects().count(object))
        return nullptr;
    if (object->kind == OBJ_REGION) {
        dc->hasClip = true;
        dc->clip = object->region;
        // A region is copied into the clip, so it is not counted as selected and may be deleted at
        // once. The answer is the region's kind disguised as a handle; it must not be dereferenced
        // or selected again.
        return reinterpret_cast<HGDIOBJ>(intptr_t(Kind(dc->clip)));
    }
    HGDIOBJ* slot = object->kind == OBJ_PEN ? &dc->pen : object->kind == OBJ_BRUSH ? &dc->brush
        : object->kind == OBJ_FONT                                               ? &dc->font
                                                                                 : nullptr;
    if (!slot)
        return nullptr;
    HGDIOBJ previous = *slot;
    // The count moves from the old object to the new one. Selecting the object that is already
    // there lowers and raises the same count, or raises it once when it was an initial stock
    // object that had not been counted.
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

// Each use makes a setter that answers the previous value and a matching getter. The last argument
// is what a null device gives; TextAlign uses all ones because 0 is a real alignment. Values are
// stored without a range check.
GDI_SETTER(BkMode, int32_t, bkMode, 0)
GDI_SETTER(ROP2, int32_t, rop2, 0)
GDI_SETTER(TextAlign, uint32_t, textAlign, 0xFFFFFFFF)
#undef GDI_SETTER

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->textColor;
    // The top byte is dropped, so a stored colour cannot be mistaken for CLR_INVALID when a later
    // call answers it as the previous one.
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
    // The clip does not move along, since it is kept in device coordinates. Only drawing and clip
    // rectangles given after this call see the new origin.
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
    // Kept in logical units, so a later change of the origin also shifts where the next line
    // starts.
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
    // The coordinates are stored as given. Functions that draw a region add the origin to a copy,
    // while selecting it as a clip takes the same numbers as device coordinates.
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
    // A null array, or a count of 0 or less, passes no points on; the caller still gets a handle
    // that has to be deleted.
    for (int32_t i = 0; points && i < count; ++i)
        pts.push_back(host::RegionPoint { points[i].x, points[i].y });
    return NewRegion(Region::FromPolygon(pts.data(), pts.size(), fillMode == WINDING));
}
HRGN CreateRegionFrom(const host::Region& region) { return NewRegion(region); }

// The common check of the region functions: a null handle and a handle of another kind both give
// null, so one test covers both.
const host::Region* RegionOf(HRGN region) { return region && region->kind == OBJ_REGION ? &region->region : nullptr; }

int32_t CombineRgn(HRGN dest, HRGN a, HRGN b, int32_t mode)
{
    // The second source is not needed for RGN_COPY and may be null there. dest may be the same
    // handle as a or b, because the result is complete before it is assigned.
    if (!RegionOf(dest) || !RegionOf(a) || (mode != RGN_COPY && !RegionOf(b)))
        return RGN_ERROR;
    Region::Op op = mode == RGN_AND ? Region::Op::kAnd : mode == RGN_OR ? Region::Op::kOr
        : mode == RGN_XOR                                               ? Region::Op::kXor
        : mode == RGN_DIFF                                              ? Region::Op::kDiff
        : mode == RGN_COPY                                              ? Region::Op::kCopy
                                                                        : Region::Op(-1);
    // Unknown modes stop here, before the placeholder value of op could reach Combine.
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
    // The size needed is also the answer when the buffer is null or too small, and then nothing is
    // written. A caller has to compare the answer with its own size to know whether the data
    // arrived.
    if (!buffer || size < data.size())
        return uint32_t(data.size());
    std::memcpy(buffer, data.data(), data.size());
    return uint32_t(data.size());
}

HRGN ExtCreateRegion(const void*, uint32_t size, const uint8_t* data)
{
    Region r;
    // The data comes from outside, so a block that does not parse gives null and no object is
    // made. The first argument is ignored.
    if (!r.SetFromRegionData(data, size))
        return nullptr;
    return NewRegion(std::move(r));
}

// ---- Clip

int32_t SelectClipRgn(HDC dc, HRGN region)
{
    if (!dc)
        return RGN_ERROR;
    // A null region lifts the clip. Otherwise the region is copied, so later changes to the handle
    // do not alter the clip; the origin is not added.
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
        // Lock runs while w is initialised, so px is already filled when h reads it. Where there
        // are no pixels, as for a printer, a very large rectangle stands for the whole area.
        int32_t w = Lock(dc, &px) ? px.width : 0x7FFFFFF, h = px.data ? px.height : 0x7FFFFFF;
        dc->clip = Region::FromRect(RegionRect { 0, 0, w, h });
        dc->hasClip = true;
    }
    // Any mode other than and, or and exclusive or is taken as a difference.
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
    // A temporary on the stack that merely carries the rectangle into ExtSelectClipRgn, which
    // copies what it needs. It is not in the live set, so it must not go through SelectObject or
    // DeleteObject.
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
    // With no clip set, the whole surface is the starting point. On one of 100 by 100, taking out
    // (0, 0, 100, 10) leaves rows 10 to 99.
    return ExtSelectClipRgn(dc, &rect, RGN_DIFF);
}

int32_t GetClipRgn(HDC dc, HRGN region)
{
    // Three answers: -1 for a bad argument, 0 when there is no clip, with the region left
    // untouched, and 1 when the clip was copied into it.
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
    // The box is worked out in device coordinates and handed back in logical ones. A clip from 20
    // to 50 with an origin of 10 is reported as 10 to 40.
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
    // The row window goes unused, because a rectangle costs the same however tall it is.
    return PenAndBrush(dc, RECT { l, t, r, b },
        [](const RECT& x, const RegionRect*) { return Region::FromRect(RegionRect { x.left, x.top, x.right, x.bottom }); });
}

bool Ellipse(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b)
{
    return PenAndBrush(dc, RECT { l, t, r, b },
        [](const RECT& x, const RegionRect* rows) {
            return Region::FromEllipse(RegionRect { x.left, x.top, x.right, x.bottom }, rows);
        });
}

int32_t FillRect(HDC dc, const RECT* r, HBRUSH brush)
{
    if (!dc || !r || !brush || brush->kind != OBJ_BRUSH)
        return 0;
    // Always a plain copy, whatever raster operation the device has set. The right and bottom
    // edges are not painted.
    PaintArea(dc, LogicalRect(*dc, r->left, r->top, r->right, r->bottom), brush->brush, R2_COPYPEN);
    return 1;
}

int32_t FrameRect(HDC dc, const RECT* r, HBRUSH brush)
{
    if (!dc || !r || !brush || brush->kind != OBJ_BRUSH)
        return 0;
    Region outer = LogicalRect(*dc, r->left, r->top, r->right, r->bottom);
    // The inner edges may not cross, because LogicalRect would swap them back and cut a hole. For
    // a rectangle one pixel wide from 0 to 1, std::max makes the inner box 1 to 1, which is empty,
    // and the whole column is painted.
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
    // Inverting the same rectangle twice restores the picture. On a printer nothing happens,
    // because PrinterPaint skips R2_NOT.
    PaintArea(dc, LogicalRect(*dc, r->left, r->top, r->right, r->bottom), solid, R2_NOT);
    return true;
}

bool FillRgn(HDC dc, HRGN region, HBRUSH brush)
{
    if (!dc || !RegionOf(region) || !brush || brush->kind != OBJ_BRUSH)
        return false;
    // A copy is shifted, so the caller's region keeps its place and can be drawn again.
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
    // Follows the device's raster operation, unlike FillRgn, which copies.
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
    // Five raster codes are known here, each reduced to an operation between pen and destination.
    // Any other code is refused before something is drawn.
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
    if (!dc || (!dc->surface && !dc->printer))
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
    // Points outside the surface or the clip answer CLR_INVALID. The surface test also guards the
    // read below.
    if (x < 0 || y < 0 || x >= px.width || y >= px.height || (dc->hasClip && !dc->clip.Contains(x, y)))
        return CLR_INVALID;
    uint32_t p = px.data[int64_t(y) * px.stride + x];
    // Puts red back into the lowest byte, the reverse of Pixel: 0xFF563412 on the surface is
    // answered as 0x123456.
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}


// ---- Lines, polygons and frames

namespace {

const PenInfo* DrawingPen(const GdiDc& dc) { return dc.pen && dc.pen->pen.style != PS_NULL ? &dc.pen->pen : nullptr; }

// The device pixels of a line without its end pixel (Bresenham, as GDI steps it).
template <typename F>
void WalkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F f)
{
    // From (0, 0) to (3, 1): dx = 3, dy = 1 and err starts at 2. The steps visit (0, 0), (1, 0)
    // and (2, 1) and stop at (3, 1), which is not reported. Both tests use the same e2, so one
    // step can move in x and y together.
    int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int32_t err = dx - dy;
    int32_t x = x1, y = y1;
    // Bounded by the longer axis: a line never needs more steps.
    for (int64_t n = std::max(dx, dy); n > 0; --n) {
        f(x, y);
        int32_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

Region LineRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width)
{
    // A straight line's stamps cover one run per row: its leftmost and rightmost ends.
    int32_t lo = width > 1 ? width / 2 : 0, hi = width > 1 ? width - width / 2 : 1;
    // With a width of 3, lo is 1 and hi is 2, so the stamp covers one pixel on each side of the
    // line. A line from y = 10 to y = 20 reserves rows 9 to 21.
    int32_t top = std::min(y1, y2) - lo, bottom = std::max(y1, y2) + hi;
    // A line without length has no pixel besides its end, which is left out, so nothing is drawn
    // even with a wide pen.
    if (x1 == x2 && y1 == y2)
        return Region();
    std::vector<std::pair<int32_t, int32_t>> spans(size_t(int64_t(bottom) - top), { INT32_MAX, INT32_MIN });
    WalkLine(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        for (int32_t row = y - lo; row < y + hi; ++row) {
            auto& span = spans[size_t(row - top)];
            span.first = std::min(span.first, x - lo);
            span.second = std::max(span.second, x + hi);
        }
    });
    std::vector<std::vector<int32_t>> rows(spans.size());
    // A row no stamp touched still has its start above its end and is left empty. The end rows can
    // be such rows, because the line's last pixel is not walked.
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].first < spans[i].second)
            rows[i] = { spans[i].first, spans[i].second };
    return Region::FromRows(top, rows);
}

// The line's region, a line far larger than the surface cut to it first (with a
// margin of the pen width), so that the walk stays as long as what can be seen.
Region ClippedLineRegion(const Pixels& px, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w)
{
    // A pen wider than twice the surface covers all of it anyway.
    w = int32_t(std::min<int64_t>(w, int64_t(std::max(px.width, px.height)) * 2 + 2));
    // On a surface of 800 by 600 with a width of 1 the limit is 3200 + 2 + 64 = 3266. Shorter
    // lines are walked as they are, because cutting rounds the end points and can shift the steps
    // by a pixel.
    int64_t limit = int64_t(std::max(px.width, px.height)) * 4 + 2 * int64_t(w) + 64;
    if (std::abs(int64_t(x2) - x1) > limit || std::abs(int64_t(y2) - y1) > limit) {
        double t0 = 0, t1 = 1, dx = double(x2) - x1, dy = double(y2) - y1;
        double box[4] = { -double(w) - 1, -double(w) - 1, double(px.width) + w + 1, double(px.height) + w + 1 };
        // Narrows the visible part, kept as fractions t0 to t1 of the line, by one edge of the
        // box. A line parallel to the edge is kept or dropped whole. With x1 = -10002, dx = 20000
        // and a left edge at -2, r is -10000 / -20000 = 0.5, so the first half is cut off.
        auto cut = [&](double p, double q) {
            if (p == 0)
                return q >= 0;
            double r = q / p;
            if (p < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            return t0 <= t1;
        };
        // The four edges are left, right, top and bottom. The first one that leaves no part ends
        // the test, and a line that misses the box draws nothing.
        if (!cut(-dx, x1 - box[0]) || !cut(dx, box[2] - x1) || !cut(-dy, y1 - box[1]) || !cut(dy, box[3] - y1))
            return Region();
        // The new start is kept aside, because the new end is still worked out from the old x1 and
        // y1.
        int32_t nx1 = int32_t(std::lround(x1 + t0 * dx)), ny1 = int32_t(std::lround(y1 + t0 * dy));
        x2 = int32_t(std::lround(x1 + t1 * dx));
        y2 = int32_t(std::lround(y1 + t1 * dy));
        x1 = nx1;
        y1 = ny1;
    }
    return LineRegion(x1, y1, x2, y2, w);
}

} // namespace

bool LineTo(HDC dc, int32_t x, int32_t y)
{
    if (!dc)
        return false;
    int32_t x1 = dc->position.x + dc->origin.x, y1 = dc->position.y + dc->origin.y;
    int32_t x2 = x + dc->origin.x, y2 = y + dc->origin.y;
    // The position moves before any of the early returns, so a device without a surface, or one
    // with a null pen, still follows the line.
    dc->position = POINT { x, y };
    const PenInfo* pen = DrawingPen(*dc);
    Pixels px;
    if (dc->printer) {
        // A page has no pixels to lock: the line is cut to the printable area, which
        // the page's own painting clips to again.
        px.width = PrinterDeviceCaps(*dc, HORZRES);
        px.height = PrinterDeviceCaps(*dc, VERTRES);
    } else if (!Lock(dc, &px)) {
        return true;
    }
    if (!pen)
        return true;
    int32_t w = std::max(pen->width, 1);
    // The area is painted with the pen's own brush, so a patterned pen works like a patterned
    // fill.
    PaintArea(dc, ClippedLineRegion(px, x1, y1, x2, y2, w), pen->brush, dc->rop2);
    return true;
}

bool Polyline(HDC dc, const POINT* points, int32_t count)
{
    if (!dc || !points || count < 2)
        return false;
    // LineTo moves the current position, which this call must leave as it was. Each segment omits
    // its end pixel and the next one starts there, so a corner is not drawn twice by a thin pen;
    // the very last point stays unpainted.
    POINT saved = dc->position;
    MoveToEx(dc, points[0].x, points[0].y, nullptr);
    for (int32_t i = 1; i < count; ++i)
        LineTo(dc, points[i].x, points[i].y);
    dc->position = saved;
    return true;
}

int32_t SetPolyFillMode(HDC dc, int32_t mode)
{
    if (!dc || (mode != ALTERNATE && mode != WINDING))
        return 0;
    int32_t previous = dc->polyFillMode;
    dc->polyFillMode = mode;
    return previous;
}

bool Polygon(HDC dc, const POINT* points, int32_t count)
{
    if (!dc || !points || count < 2)
        return false;
    std::vector<host::RegionPoint> pts;
    // The origin is added to every point here, so the fill and the outline below share device
    // coordinates.
    for (int32_t i = 0; i < count; ++i)
        pts.push_back(host::RegionPoint { points[i].x + dc->origin.x, points[i].y + dc->origin.y });
    Pixels px;
    bool locked = Lock(dc, &px);
    if (!locked && dc->printer) {
        // A page: the outline is cut to the printable area as a line is.
        px.width = PrinterDeviceCaps(*dc, HORZRES);
        px.height = PrinterDeviceCaps(*dc, VERTRES);
        locked = true;
    }
    const RegionRect window { INT32_MIN, -1, INT32_MAX, px.height + 1 };
    if (const LOGBRUSH* b = SelectedBrush(*dc))
        PaintArea(dc, Region::FromPolygon(pts.data(), pts.size(), dc->polyFillMode == WINDING, locked ? &window : nullptr),
            *b, dc->rop2);
    // The outline comes after the fill and so lies on top of it. The pen needs a known size to cut
    // its lines to, so it is left out when there is neither a surface nor a printer.
    if (const PenInfo* pen = DrawingPen(*dc); pen && locked) {
        Region outline;
        for (int32_t i = 0; i < count; ++i) {
            const host::RegionPoint& a = pts[size_t(i)];
            // The remainder joins the last point to the first, so the outline is closed even when
            // the caller does not repeat the starting point.
            const host::RegionPoint& b = pts[size_t((i + 1) % count)];
            outline = Region::Combine(outline, ClippedLineRegion(px, a.x, a.y, b.x, b.y, std::max(pen->width, 1)),
                Region::Op::kOr);
        }
        // The edges are joined into one region and painted once. Painted one by one, the pixels
        // two edges share would be changed twice and vanish under an exclusive or.
        PaintArea(dc, outline, pen->brush, dc->rop2);
    }
    return true;
}

bool RoundRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, int32_t cw, int32_t ch)
{
    return PenAndBrush(dc, RECT { l, t, r, b }, [cw, ch](const RECT& x, const RegionRect* rows) {
        return Region::FromRoundRect(RegionRect { x.left, x.top, x.right, x.bottom }, cw, ch, rows);
    });
}

bool FrameRgn(HDC dc, HRGN region, HBRUSH brush, int32_t w, int32_t h)
{
    if (!dc || !RegionOf(region) || !brush || brush->kind != OBJ_BRUSH || w < 1 || h < 1)
        return false;
    Region shape = region->region;
    shape.Offset(dc->origin.x, dc->origin.y);
    // The inside is what stays of the region moved by w and h each way.
    Region inside = shape;
    // A pixel belongs to the inside when it survives all four shifts. For a square of 10 by 10
    // with w and h of 1, the inside is columns and rows 1 to 8, so the frame is one pixel thick.
    for (auto [dx, dy] : { std::pair { w, 0 }, std::pair { -w, 0 }, std::pair { 0, h }, std::pair { 0, -h } }) {
        Region moved = shape;
        moved.Offset(dx, dy);
        inside = Region::Combine(inside, moved, Region::Op::kAnd);
    }
    PaintArea(dc, Region::Combine(shape, inside, Region::Op::kDiff), brush->brush, dc->rop2);
    return true;
}

bool LineDDA(int32_t x1, int32_t y1, int32_t x2, int32_t y2, LINEDDAPROC proc, void* data)
{
    if (!proc)
        return false;
    // No device is involved: neither origin nor clip applies, and the callback gets each point but
    // the last.
    WalkLine(x1, y1, x2, y2, [&](int32_t x, int32_t y) { proc(x, y, data); });
    return true;
}

bool ExtFloodFill(HDC dc, int32_t x, int32_t y, COLORREF color, uint32_t type)
{
    Pixels px;
    if (!Lock(dc, &px) || !dc->brush)
        return false;
    x += dc->origin.x;
    y += dc->origin.y;
    if (x < 0 || y < 0 || x >= px.width || y >= px.height)
        return false;
    uint32_t key = Pixel(color) & 0xFFFFFF;
    auto inside = [&](int32_t cx, int32_t cy) {
        uint32_t p = px.data[int64_t(cy) * px.stride + cx] & 0xFFFFFF;
        // For FLOODFILLSURFACE the area grows over pixels of the given colour; for any other type
        // it grows until it meets that colour. The alpha byte is ignored in both cases.
        return type == FLOODFILLSURFACE ? p == key : p != key;
    };
    if (!inside(x, y))
        return false;
    // Collect the area first, then paint it through the clip with the brush.
    std::vector<uint8_t> seen(size_t(px.width) * size_t(px.height), 0);
    std::vector<std::vector<int32_t>> rows(size_t(px.height));
    std::vector<POINT> stack { POINT { x, y } };
    // An explicit list takes the place of recursion, whose depth would grow with the area. A pixel
    // can be pushed by several neighbours, and seen makes it count once. The clip does not stop
    // the search, it only limits the painting.
    while (!stack.empty()) {
        POINT p = stack.back();
        stack.pop_back();
        if (p.x < 0 || p.y < 0 || p.x >= px.width || p.y >= px.height)
            continue;
        uint8_t& s = seen[size_t(p.y) * size_t(px.width) + size_t(p.x)];
        if (s || !inside(p.x, p.y))
            continue;
        s = 1;
        stack.push_back(POINT { p.x + 1, p.y });
        stack.push_back(POINT { p.x - 1, p.y });
        stack.push_back(POINT { p.x, p.y + 1 });
        stack.push_back(POINT { p.x, p.y - 1 });
    }
    Region area;
    for (int32_t cy = 0; cy < px.height; ++cy) {
        int32_t run = -1;
        // The loop runs one column past the edge, where on is false, so a run that reaches the
        // right side is closed too. In a row of 4 with the last three pixels on, the run starts at
        // 1 and ends as 1 to 4.
        for (int32_t cx = 0; cx <= px.width; ++cx) {
            bool on = cx < px.width && seen[size_t(cy) * size_t(px.width) + size_t(cx)];
            if (on && run < 0)
                run = cx;
            if (!on && run >= 0) {
                area = Region::Combine(area, Region::FromRect(RegionRect { run, cy, cx, cy + 1 }), Region::Op::kOr);
                run = -1;
            }
        }
    }
    PaintArea(dc, area, dc->brush->brush, R2_COPYPEN);
    return true;
}

// ---- Bit transfers

namespace {

uint32_t Ternary(uint32_t index, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t out = 0;
    // Each bit of the index is the result for one combination, numbered 4 for the pattern, 2 for
    // the source and 1 for the destination. Index 0xCC has bits 2, 3, 6 and 7 set, all those with
    // a source bit, and so gives the source itself.
    for (uint32_t i = 0; i < 8; ++i)
        if (index >> i & 1)
            out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return out & 0xFFFFFF;
}

// The high four bits are the results with a pattern bit set and the low four those without. When
// both halves agree the pattern has no influence: 0xCC does not need it, 0xF0 does.
bool UsesPattern(uint32_t index) { return ((index >> 4) & 0x0F) != (index & 0x0F); }
// The same comparison for the source, whose results lie two bits apart. For 0xCC, 0x33 is compared
// with 0x00, so the source counts; for 0xF0 both sides are 0x30, so it does not.
bool UsesSource(uint32_t index) { return ((index >> 2) & 0x33) != (index & 0x33); }

// The source pixel as the destination sees it (a monochrome source maps through the
// destination's colours); 24 bits, red in bits 16 to 23 as the surface stores it.
uint32_t SourcePixel(const GdiDc& dest, const GdiDc& source, uint32_t p)
{
    p &= 0xFFFFFF;
    // From monochrome to colour, black becomes the destination's text colour and anything else its
    // background colour.
    if (source.mono && !dest.mono)
        return (p ? Pixel(dest.bkColor) : Pixel(dest.textColor)) & 0xFFFFFF;
    // From colour to monochrome, the source's background colour becomes white and every other
    // colour black.
    if (dest.mono && !source.mono)
        return p == (Pixel(source.bkColor) & 0xFFFFFF) ? 0xFFFFFF : 0;
    return p;
}

// A transfer's rectangles in device points: negative sizes mirror, which the device
// keeps simple and normalises; a source size of 0 or less takes the destination's.
void TransferRects(const GdiDc& dest, const GdiDc* source, int32_t& x, int32_t& y, int32_t& w, int32_t& h,
    int32_t& sx, int32_t& sy, int32_t& sw, int32_t& sh)
{
    // An area at x = 10 with a width of -4 becomes one at 6 with a width of 4. The picture keeps
    // its direction.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    x += dest.origin.x;
    y += dest.origin.y;
    if (source) {
        sx += source->origin.x;
        sy += source->origin.y;
    }
    if (sw <= 0)
        sw = w;
    if (sh <= 0)
        sh = h;
}

// One transfer of (sx, sy, sw, sh) of the source to (x, y, w, h) of the destination,
// nearest neighbour when the sizes differ; f combines (dest pixel, source pixel,
// device x, device y) and may leave the pixel as it is by answering false.
template <typename F>
bool Transfer(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy, int32_t sw,
    int32_t sh, F f)
{
    Pixels dp, sp;
    if (!Lock(dest, &dp))
        return false;
    // A missing source is not an error here. f is then told for every pixel that there is no
    // source value and decides what happens.
    bool haveSource = source && Lock(source, &sp);
    if (w == 0 || h == 0)
        return true;
    TransferRects(*dest, haveSource ? source : nullptr, x, y, w, h, sx, sy, sw, sh);
    Region area = Visible(*dest, dp, Region::FromRect(RegionRect { x, y, x + w, y + h }));
    // Copying a device onto itself reads from a snapshot.
    std::vector<uint32_t> snapshot;
    const uint32_t* src = haveSource ? sp.data : nullptr;
    int32_t srcStride = sp.stride;
    // The data pointers are compared, not the devices, so two devices on one surface are caught as
    // well. Without the copy, overlapping areas would read pixels that this transfer has already
    // written.
    if (haveSource && sp.data == dp.data) {
        snapshot.assign(sp.data, sp.data + int64_t(sp.stride) * sp.height);
        src = snapshot.data();
    }
    area.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
        for (int32_t dy = t; dy < b; ++dy) {
            uint32_t* row = dp.data + int64_t(dy) * dp.stride;
            // Integer scaling that rounds down: with sh = 2 and h = 4, rows 0 and 1 read source
            // row 0, rows 2 and 3 read row 1. The product is taken in 64 bits, so large sizes do
            // not overflow.
            int32_t py = sy + int32_t(int64_t(dy - y) * sh / h);
            for (int32_t dx = l; dx < r; ++dx) {
                uint32_t s = 0;
                bool have = false;
                if (src) {
                    int32_t pxs = sx + int32_t(int64_t(dx - x) * sw / w);
                    // A destination pixel can map to a point outside the source surface. have
                    // stays false there and s stays 0, so f must look at have before it relies on
                    // s.
                    if (pxs >= 0 && py >= 0 && pxs < sp.width && py < sp.height) {
                        s = src[int64_t(py) * srcStride + pxs];
                        have = true;
                    }
                }
                uint32_t out;
                // The result is made opaque whatever f puts in the top byte. A false answer keeps
                // the old pixel, including its alpha.
                if (f(row[dx], s, have, dx, dy, &out))
                    row[dx] = 0xFF000000u | (out & 0xFFFFFF);
            }
        }
    });
    cairo_surface_mark_dirty(dest->surface);
    return true;
}

bool RopTransfer(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy, int32_t sw,
    int32_t sh, uint32_t rop)
{
    if (!dest)
        return false;
    // The table of results is in bits 16 to 23 of the raster code; 0x00CC0020, for instance, gives
    // index 0xCC. The low bits are not used.
    uint32_t index = rop >> 16 & 0xFF;
    // An operation that reads a source cannot run without one. Those that ignore the source accept
    // a null device.
    if (UsesSource(index) && !source)
        return false;
    if (dest->printer && UsesSource(index))
        return PrinterTransfer(dest, x, y, w, h, source, sx, sy, sw, sh, PrinterBlendOf(index), nullptr, 255);
    if (dest->printer)
        return PrinterPatternBlt(dest, x, y, w, h, index);
    LOGBRUSH none;
    none.lbStyle = BS_NULL;
    const LOGBRUSH& brush = dest->brush ? dest->brush->brush : none;
    BrushPainter painter { brush, *dest };
    bool pattern = UsesPattern(index);
    return Transfer(dest, x, y, w, h, source, sx, sy, sw, sh,
        [&](uint32_t d, uint32_t s, bool have, int32_t px, int32_t py, uint32_t* out) {
            // Where the source has no pixel, the destination stays as it is instead of being
            // combined with black.
            if (UsesSource(index) && !have)
                return false;
            uint32_t p = 0;
            if (pattern) {
                uint32_t bp;
                // Where the brush leaves a gap, or no brush is selected, the pattern reads as
                // white.
                p = painter.At(px, py, &bp) ? bp & 0xFFFFFF : 0xFFFFFF;
            }
            *out = Ternary(index, p, source ? SourcePixel(*dest, *source, s) : 0, d & 0xFFFFFF);
            return true;
        });
}

} // namespace

HDC CreateMonoDC(int32_t width, int32_t height)
{
    // The size is checked first so that neither side is empty or beyond 32767; the caller gets
    // null instead of a device.
    if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    HDC dc = CreateSurfaceDC(surface);
    // The device has taken its own reference, so this one is given up and the surface goes away
    // with the device.
    cairo_surface_destroy(surface);
    dc->mono = true;
    RECT all { 0, 0, width, height };
    // A new image is fully transparent, with all bits zero. The fill makes it opaque white, the
    // background of a monochrome device.
    FillRect(dc, &all, Stock(WHITE_BRUSH));
    return dc;
}

bool IsMonoDC(HDC dc) { return dc && dc->mono; }

bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy, uint32_t rop)
{
    // The same size on both sides means a scale of one. StretchBlt passes the source size as well
    // and shares the rest of the path.
    return RopTransfer(dest, x, y, w, h, source, sx, sy, w, h, rop);
}

bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy, int32_t sw,
    int32_t sh, uint32_t rop)
{
    return RopTransfer(dest, x, y, w, h, source, sx, sy, sw, sh, rop);
}

int32_t SetStretchBltMode(HDC dc, int32_t mode)
{
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    int32_t previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}
int32_t GetStretchBltMode(HDC dc) { return dc ? dc->stretchMode : 0; }

bool TransparentBlt(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy,
    int32_t sw, int32_t sh, COLORREF transparent)
{
    if (!dest || !source)
        return false;
    if (dest->printer)
        return PrinterTransfer(dest, x, y, w, h, source, sx, sy, sw, sh, PrinterBlend::kCopy, &transparent, 255);
    uint32_t key = Pixel(transparent) & 0xFFFFFF;
    return Transfer(dest, x, y, w, h, source, sx, sy, sw, sh,
        [&](uint32_t, uint32_t s, bool have, int32_t, int32_t, uint32_t* out) {
            // The colour is converted before it is compared, so for a monochrome source the key is
            // matched against the destination's text and background colours, not against black and
            // white.
            s = SourcePixel(*dest, *source, s);
            if (!have || s == key)
                return false;
            *out = s;
            return true;
        });
}

bool AlphaBlend(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy, int32_t sw,
    int32_t sh, BLENDFUNCTION blend)
{
    if (!dest || !source || blend.BlendOp != AC_SRC_OVER)
        return false;
    uint32_t a = blend.SourceConstantAlpha;
    if (dest->printer)
        return PrinterTransfer(dest, x, y, w, h, source, sx, sy, sw, sh, PrinterBlend::kCopy, nullptr, uint8_t(a));
    return Transfer(dest, x, y, w, h, source, sx, sy, sw, sh,
        [&](uint32_t d, uint32_t s, bool have, int32_t, int32_t, uint32_t* out) {
            if (!have)
                return false;
            // The source weighs by the constant alpha; the destination keeps what the
            // source's own alpha (premultiplied into its colours) leaves of it.
            uint32_t sa = a;
            // The pixel's alpha is read here because SourcePixel, called next, masks it off. With
            // a pixel alpha of 128 and a constant alpha of 128, sa is 128 * 128 / 255 = 64.
            if (blend.AlphaFormat & AC_SRC_ALPHA)
                sa = sa * (s >> 24 & 0xFF) / 255;
            s = SourcePixel(*dest, *source, s);
            uint32_t o = 0;
            // With a as 128, sa as 64, a source channel of 100 and a destination of 200, the
            // premultiplied case gives 100 * 128 / 255 = 50 plus 200 * 191 / 255 = 149, together
            // 199.
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t sc = s >> shift & 0xFF, dc = d >> shift & 0xFF;
                const uint32_t v = (blend.AlphaFormat & AC_SRC_ALPHA) ? sc * a / 255 + dc * (255 - sa) / 255
                                                                      : (sc * sa + dc * (255 - sa)) / 255;
                // A source whose colours exceed its own alpha can add up to more than 255. The cap
                // keeps one channel from spilling into the next.
                o |= std::min<uint32_t>(255, v) << shift;
            }
            *out = o;
            return true;
        });
}


// ---- Fonts and text

namespace {

TextCallRecorder gTextRecorder = nullptr;
void* gTextRecorderData = nullptr;
// Counts the calls that measure text for a caller, read through GetTextExtentCallCount. The widths
// worked out inside drawing calls are not counted.
uint64_t gExtentCalls = 0;

// The characters of Windows code page 1252 for bytes 0x80 to 0x9F, indexed by byte minus 0x80.
// Bytes without a character there stand for themselves, so both conversions bring them back
// unchanged.
const char16_t kCp1252High[32] = { 0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
    0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178 };

std::string Utf8(const char16_t* text, int32_t count)
{
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = text[i];
        // A pair is joined into one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. Half a pair becomes U+FFFD in the next branch, so the output stays valid UTF-8
        // for cairo.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

cairo_scaled_font_t* ScaledFont(GdiObject* font)
{
    // A null handle or one of another kind falls back on the system font, so callers get a font in
    // any case. The result belongs to the font object and must not be destroyed by the caller.
    if (!font || font->kind != OBJ_FONT)
        font = Stock(SYSTEM_FONT);
    if (font->scaled)
        return font->scaled;
    const LOGFONT& lf = font->font;
    cairo_font_face_t* face = cairo_toy_font_face_create(MapFaceName(lf.lfFaceName),
        lf.lfItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        lf.lfWeight > 500 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_font_options_t* options = cairo_font_options_create();
    // Without antialiasing the glyphs have hard edges. Hinted metrics round each advance to whole
    // pixels, which is what lets the width of a run be added up from its characters elsewhere in
    // the text code.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    auto make = [&](double pixels) {
        cairo_matrix_t m, identity;
        cairo_matrix_init_scale(&m, pixels, pixels);
        cairo_matrix_init_identity(&identity);
        return cairo_scaled_font_create(face, &m, &identity, options);
    };
    // A negative height is the size of the em itself, a positive one the height of the whole cell,
    // and 0 takes a default of 13.
    double size = lf.lfHeight < 0 ? -double(lf.lfHeight) : lf.lfHeight > 0 ? lf.lfHeight : 13.0;
    cairo_scaled_font_t* scaled = make(size);
    if (lf.lfHeight > 0) {
        // A cell height: the em is what leaves ascent + descent at that height.
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(scaled, &fe);
        double cell = fe.ascent + fe.descent;
        if (cell > 0) {
            cairo_scaled_font_destroy(scaled);
            // The cell grows in step with the em, so one measurement is enough. If a size of 16
            // has a cell of 20, the font is made again at 16 * 16 / 20 = 12.8, whose cell is about
            // 16.
            scaled = make(size * size / cell);
        }
    }
    cairo_font_options_destroy(options);
    // The scaled font keeps what it needs of the face and the options, so both local references
    // are released before it is stored.
    cairo_font_face_destroy(face);
    font->scaled = scaled;
    return scaled;
}

cairo_scaled_font_t* DcFont(HDC dc) { return ScaledFont(dc ? dc->font : nullptr); }

int32_t RunWidth(cairo_scaled_font_t* font, const char16_t* text, int32_t count)
{
    if (count <= 0)
        return 0;
    std::string utf8 = Utf8(text, count);
    cairo_text_extents_t ext;
    cairo_scaled_font_text_extents(font, utf8.c_str(), &ext);
    // The advance is measured, not the inked box, so trailing spaces count and the next run can
    // start right there.
    return int32_t(std::lround(ext.x_advance));
}

struct Metrics {
    int32_t ascent, descent, height, external;
};

Metrics FontMetrics(cairo_scaled_font_t* font)
{
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(font, &fe);
    Metrics m;
    // Ascent and descent are rounded up so that the line box does not cut a row of a glyph. With
    // 14.2 and 3.4 they become 15 and 4, a height of 19. A font line height of 20.1 then leaves an
    // external leading of 1.
    m.ascent = int32_t(std::ceil(fe.ascent));
    m.descent = int32_t(std::ceil(fe.descent));
    m.height = m.ascent + m.descent;
    m.external = std::max(0, int32_t(std::lround(fe.height)) - m.height);
    return m;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The units of the character at text[i]: 2 for a surrogate pair, else 1.
int32_t UnitsAt(const char16_t* text, int32_t i, int32_t count)
{
    return IsHighSurrogate(text[i]) && i + 1 < count && IsLowSurrogate(text[i + 1]) ? 2 : 1;
}

// Draws one run with its start at the device point (x, baseline) in the text colour,
// each character at its own advance when dx is given; clip is an extra device
// rectangle or null. Answers the advance. Only the part of the run that can show is
// rendered, so a run may be far wider than any surface.
int32_t DrawRun(HDC dc, int32_t x, int32_t baseline, const char16_t* text, int32_t count, const int32_t* dx,
    const RegionRect* clip, const RegionRect* opaque)
{
    cairo_scaled_font_t* font = DcFont(dc);
    Metrics m = FontMetrics(font);
    int64_t total = 0;
    if (dx != nullptr)
        for (int32_t i = 0; i < count; ++i)
            total += dx[i];
    else
        total = RunWidth(font, text, count);
    // The sum is made in 64 bits and held to half the 32-bit range, which leaves headroom for the
    // positions and margins added to it below.
    const int32_t width = int32_t(std::clamp<int64_t>(total, INT32_MIN / 2, INT32_MAX / 2));
    // The recorder hears of every run that gets here, also one that is clipped away or has no
    // surface to go to.
    if (gTextRecorder)
        gTextRecorder(text, count, x, baseline, gTextRecorderData);
    Pixels px;
    if (!Lock(dc, &px))
        return width;
    Region extra = clip ? Region::FromRect(*clip) : Region::FromRect(RegionRect { 0, 0, px.width, px.height });
    // The background is painted before the glyphs. A rectangle from the caller takes the place of
    // the run's own cell and is filled even when the background mode is transparent.
    if (opaque || dc->bkMode == OPAQUE) {
        RegionRect cell = opaque ? *opaque : RegionRect { x, baseline - m.ascent, x + width, baseline + m.descent };
        LOGBRUSH back;
        back.lbColor = dc->bkColor;
        PaintArea(dc, Region::Combine(Region::FromRect(cell), extra, Region::Op::kAnd), back, R2_COPYPEN);
    }
    if (count <= 0 || width <= 0)
        return width;
    // The glyphs go to a mask first, then take the text colour through the clip. A
    // font with an escapement draws its run turned about the start point (tenths of a
    // degree, counter-clockwise). The mask covers only the run's visible box.
    int32_t escapement = dc->font ? dc->font->font.lfEscapement : 0;
    double angle = escapement * M_PI / 1800.0;
    // One line height on each side makes room for glyphs that reach beyond their advance, such as
    // slanted ones.
    int32_t pad = m.height;
    RegionRect reach { x - pad, baseline - m.ascent - pad, x + width + pad, baseline + m.descent + pad };
    if (escapement != 0) {
        // A turned run can point anywhere, so the box is a square around the start point, wide
        // enough for the run at every angle.
        const int32_t r = width + m.height + 2;
        reach = RegionRect { x - r, baseline - r, x + r + 1, baseline + r + 1 };
    }
    Region area = Visible(*dc, px, Region::Combine(Region::FromRect(reach), extra, Region::Op::kAnd));
    if (area.IsEmpty())
        return width;
    const RegionRect box = area.Box();
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, box.right - box.left, box.bottom - box.top);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return width;
    }
    cairo_t* cr = cairo_create(mask);
    cairo_set_scaled_font(cr, font);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Moves the run's start point to the origin, so glyph positions can be counted from 0 and the
    // mask's corner falls on the corner of the visible box.
    cairo_translate(cr, x - box.left, baseline - box.top);
    if (escapement != 0)
        cairo_rotate(cr, -angle);
    auto advance = [&](int32_t i, int32_t n) {
        // With given advances, a pair takes the sum of both entries, since dx has one entry per
        // unit, not per character.
        return dx != nullptr ? dx[i] + (n == 2 ? dx[i + 1] : 0) : RunWidth(font, text + i, n);
    };
    // Unturned, the glyphs before the box are passed over (found by halves of the
    // prefix's width when there is no dx: hinted advances add up) and those after it
    // are not drawn.
    int32_t i = 0;
    int64_t pen = 0;
    // Distances from the run's start. With the box at 500, x at -2000 and a pad of 20, from is
    // 2480, and glyphs that end before that are passed over. A turned run takes no such shortcut
    // and draws all its glyphs.
    const int64_t from = escapement != 0 ? INT64_MIN : int64_t(box.left) - x - pad;
    const int64_t to = escapement != 0 ? INT64_MAX : int64_t(box.right) - x + pad;
    if (from > 0) {
        if (dx != nullptr) {
            while (i < count) {
                const int32_t n = UnitsAt(text, i, count);
                const int32_t a = advance(i, n);
                if (pen + a > from)
                    break;
                pen += a;
                i += n;
            }
        } else {
            int32_t lo = 0, hi = count; // the prefix [0, lo) ends left of the box
            while (hi - lo > 1) {
                int32_t mid = lo + (hi - lo) / 2;
                // The middle must not fall between the two halves of a pair, because each half
                // alone would be measured as a replacement character.
                if (IsLowSurrogate(text[mid]) && IsHighSurrogate(text[mid - 1]))
                    ++mid;
                if (mid >= hi)
                    break;
                if (RunWidth(font, text, mid) <= from)
                    lo = mid;
                else
                    hi = mid;
            }
            i = lo;
            pen = RunWidth(font, text, lo);
        }
    }
    // Each glyph is placed at its own summed position, so the caller's advances are kept exactly.
    // The loop ends at the first glyph that starts beyond the box.
    for (; i < count && pen <= to;) {
        const int32_t n = UnitsAt(text, i, count);
        const std::string one = Utf8(text + i, n);
        cairo_move_to(cr, double(pen), 0);
        cairo_show_text(cr, one.c_str());
        pen += advance(i, n);
        i += n;
    }
    if (dc->font && dc->font->font.lfUnderline) {
        // Drawn in the same turned coordinates as the text, one unit below the baseline and a
        // fourteenth of the line height thick, but at least one unit.
        cairo_rectangle(cr, 0, 1, width, std::max(1, m.height / 14));
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    const uint8_t* md = cairo_image_surface_get_data(mask);
    const int32_t ms = cairo_image_surface_get_stride(mask);
    uint32_t ink = Pixel(dc->textColor);
    // The area already lies within surface, clip and mask, so neither index needs a test. A pixel
    // with at least half coverage takes the text colour; the raster operation plays no part.
    if (md != nullptr)
        area.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
            for (int32_t yy = t; yy < b; ++yy)
                for (int32_t xx = l; xx < r; ++xx)
                    if (md[int64_t(yy - box.top) * ms + (xx - box.left)] >= 128)
                        px.data[int64_t(yy) * px.stride + xx] = ink;
        });
    cairo_surface_destroy(mask);
    cairo_surface_mark_dirty(dc->surface);
    return width;
}

// The start point of a run by the device's alignment; afterwards the current position
// moves by the advance under TA_UPDATECP.
bool OutputRun(HDC dc, int32_t x, int32_t y, uint32_t options, const RECT* rect, const char16_t* text, int32_t count,
    const int32_t* dx)
{
    if (!dc)
        return false;
    cairo_scaled_font_t* font = DcFont(dc);
    Metrics m = FontMetrics(font);
    int32_t width = 0;
    if (dx)
        for (int32_t i = 0; i < count; ++i)
            width += dx[i];
    else
        width = RunWidth(font, text, count);
    bool update = dc->textAlign & TA_UPDATECP;
    // Under TA_UPDATECP the caller's x and y are ignored and the run starts at the current
    // position.
    if (update) {
        x = dc->position.x;
        y = dc->position.y;
    }
    int32_t start = x;
    // The bits of TA_CENTER serve as a mask for the horizontal alignment, and the whole value is
    // compared, with centred before right. Left is what remains. The vertical alignment below
    // works the same way with TA_BASELINE.
    uint32_t h = dc->textAlign & TA_CENTER;
    if (h == TA_CENTER)
        start = x - width / 2;
    else if (h == TA_RIGHT)
        start = x - width;
    uint32_t v = dc->textAlign & TA_BASELINE;
    // Turns the reference line into a baseline. For y = 100, an ascent of 15 and a descent of 4,
    // top alignment puts the baseline at 115 and bottom alignment at 96.
    int32_t baseline = v == TA_BASELINE ? y : v == TA_BOTTOM ? y - m.descent : y + m.ascent;
    RegionRect clip {}, opaque {};
    bool haveRect = rect != nullptr;
    if (haveRect) {
        clip = RegionRect { rect->left + dc->origin.x, rect->top + dc->origin.y, rect->right + dc->origin.x,
            rect->bottom + dc->origin.y };
        opaque = clip;
    }
    // The origin is added once, at this point. The rectangle clips or fills only under its own
    // option flag, and without either it has no effect.
    DeviceRun(dc, start + dc->origin.x, baseline + dc->origin.y, text, count, dx,
        haveRect && (options & ETO_CLIPPED) ? &clip : nullptr, haveRect && (options & ETO_OPAQUE) ? &opaque : nullptr);
    if (update) {
        int32_t escapement = dc->font ? dc->font->font.lfEscapement : 0;
        // Left-aligned text moves the position forward, right-aligned text backward, and centred
        // text leaves it. At 90 degrees and a width of 50 the move is 50 up, since y grows
        // downwards.
        int32_t sign = h == TA_LEFT ? 1 : h == TA_RIGHT ? -1 : 0;
        if (escapement == 0) {
            dc->position.x = x + sign * width;
        } else {
            double angle = escapement * M_PI / 1800.0;
            dc->position.x = x + sign * int32_t(std::lround(width * std::cos(angle)));
            dc->position.y = y - sign * int32_t(std::lround(width * std::sin(angle)));
        }
    }
    return true;
}

} // namespace

std::u16string AnsiToUtf16(const char* text, int32_t count)
{
    std::u16string out;
    for (int32_t i = 0; text && i < count; ++i) {
        // Every byte becomes exactly one unit, so counts and advance arrays given for the bytes
        // fit the converted text without change.
        uint8_t c = uint8_t(text[i]);
        out += c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c);
    }
    return out;
}

std::string Utf16ToAnsi(const char16_t* text, int32_t count)
{
    std::string out;
    for (int32_t i = 0; text && i < count; ++i) {
        char16_t c = text[i];
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            out += char(c);
            continue;
        }
        // A unit without a place in the code page becomes a question mark. The output has one byte
        // per unit, so a surrogate pair gives two of them.
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == c)
                mapped = char(0x80 + k);
        out += mapped;
    }
    return out;
}

const char* MapFaceName(const char* face)
{
    static const struct {
        const char* face;
        const char* family;
    } table[] = {
        { "MS Sans Serif", "Liberation Sans" }, { "Tahoma", "Liberation Sans" }, { "Arial", "Liberation Sans" },
        { "MS Shell Dlg", "Liberation Sans" }, { "Microsoft Sans Serif", "Liberation Sans" },
        { "System", "Liberation Sans" }, { "Helvetica", "Liberation Sans" }, { "Geneva", "Liberation Sans" },
        { "Times New Roman", "Liberation Serif" }, { "Times", "Liberation Serif" },
        { "Courier New", "Liberation Mono" }, { "Courier", "Liberation Mono" }, { "Monaco", "Liberation Mono" },
    };
    // The fallback for a missing name. A name that is not in the table is returned as it came, so
    // that result lives only as long as the caller's string; the table's own names are permanent.
    if (!face || !*face)
        return "Liberation Sans";
    for (const auto& e : table)
        if (strcasecmp(face, e.face) == 0)
            return e.family;
    return face;
}

HFONT CreateFontIndirect(const LOGFONT& font)
{
    GdiObject* o = NewObject();
    o->kind = OBJ_FONT;
    o->font = font;
    // The last byte is forced to zero, so the name can be read as a C string even when the caller
    // filled the whole array.
    o->font.lfFaceName[31] = 0;
    return o;
}

bool GetFontInfo(HFONT font, LOGFONT* info)
{
    if (!font || font->kind != OBJ_FONT || !info)
        return false;
    *info = font->font;
    return true;
}

bool GetTextMetrics(HDC dc, TEXTMETRIC* tm)
{
    if (!dc || !tm)
        return false;
    cairo_scaled_font_t* font = DcFont(dc);
    Metrics m = FontMetrics(font);
    const LOGFONT& lf = (dc->font ? dc->font : Stock(SYSTEM_FONT))->font;
    *tm = TEXTMETRIC {};
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmHeight = m.height;
    // The leading inside the cell is what the height has beyond the em: a height setting of -13
    // with a line height of 16 gives 3. For a positive setting the cell itself is taken as the em,
    // which gives 0.
    int32_t em = lf.lfHeight < 0 ? -lf.lfHeight : m.height;
    tm->tmInternalLeading = std::max(0, m.height - em);
    tm->tmExternalLeading = m.external;
    const char16_t x = u'x', w = u'W';
    // The average and the widest character are estimated from one lower-case x and one capital W,
    // not measured over the whole font.
    tm->tmAveCharWidth = RunWidth(font, &x, 1);
    tm->tmMaxCharWidth = RunWidth(font, &w, 1);
    tm->tmWeight = lf.lfWeight;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmPitchAndFamily = TMPF_TRUETYPE;
    return true;
}

bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int32_t count, SIZE* size)
{
    if (!dc || !size || count < 0 || (count > 0 && !text))
        return false;
    ++gExtentCalls;
    cairo_scaled_font_t* font = DcFont(dc);
    size->cx = RunWidth(font, text, count);
    size->cy = FontMetrics(font).height;
    return true;
}

bool GetTextExtentPoint32A(HDC dc, const char* text, int32_t count, SIZE* size)
{
    // The conversion accepts a null text and gives an empty one, so the wide call sees count 0 and
    // answers a width of 0.
    std::u16string wide = AnsiToUtf16(text, count);
    return GetTextExtentPoint32W(dc, wide.data(), int32_t(wide.size()), size);
}

bool GetTextExtentExPointW(HDC dc, const char16_t* text, int32_t count, int32_t maxExtent, int32_t* fit,
    int32_t* dx, SIZE* size)
{
    if (!dc || count < 0 || (count > 0 && !text))
        return false;
    ++gExtentCalls;
    cairo_scaled_font_t* font = DcFont(dc);
    // Advances add up (hinted metrics, no kerning), so each prefix is measured once.
    int32_t fits = 0, sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < count ? 2 : 1;
        // dx receives running totals here, not the single advances that ExtTextOutW expects. With
        // advances of 5, 3 and 6 and a limit of 8, the totals are 5, 8 and 14, and two characters
        // fit. Both units of a pair get the same total.
        sum += RunWidth(font, text + i, n);
        for (int32_t k = 0; k < n; ++k) {
            if (dx)
                dx[i + k] = sum;
            if (sum <= maxExtent)
                fits = i + k + 1;
        }
        i += n - 1;
    }
    if (fit)
        *fit = fits;
    if (size) {
        size->cx = RunWidth(font, text, count);
        size->cy = FontMetrics(font).height;
    }
    return true;
}

bool GetTextExtentExPointA(HDC dc, const char* text, int32_t count, int32_t maxExtent, int32_t* fit, int32_t* dx,
    SIZE* size)
{
    std::u16string wide = AnsiToUtf16(text, count);
    return GetTextExtentExPointW(dc, wide.data(), int32_t(wide.size()), maxExtent, fit, dx, size);
}

bool TextOutW(HDC dc, int32_t x, int32_t y, const char16_t* text, int32_t count)
{
    return count >= 0 && OutputRun(dc, x, y, 0, nullptr, text, count, nullptr);
}

bool TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t count)
{
    std::u16string wide = AnsiToUtf16(text, count);
    return TextOutW(dc, x, y, wide.data(), int32_t(wide.size()));
}

bool ExtTextOutW(HDC dc, int32_t x, int32_t y, uint32_t options, const RECT* rect, const char16_t* text,
    int32_t count, const int32_t* dx)
{
    return count >= 0 && OutputRun(dc, x, y, options, rect, text, count, dx);
}

bool ExtTextOutA(HDC dc, int32_t x, int32_t y, uint32_t options, const RECT* rect, const char* text, int32_t count,
    const int32_t* dx)
{
    std::u16string wide = AnsiToUtf16(text, count);
    return ExtTextOutW(dc, x, y, options, rect, wide.data(), int32_t(wide.size()), dx);
}

int32_t DrawTextExW(HDC dc, const char16_t* text, int32_t count, RECT* rect, uint32_t format)
{
    if (!dc || !rect || count < 0 || (count > 0 && !text))
        return 0;
    cairo_scaled_font_t* font = DcFont(dc);
    Metrics m = FontMetrics(font);
    int32_t room = rect->right - rect->left;
    bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    // Lines as (start, length) in the text.
    std::vector<std::pair<int32_t, int32_t>> lines;
    int32_t i = 0;
    // The loop also runs for i equal to count, so an empty text has one line and a text that ends
    // in a line break has an empty line after it.
    while (i <= count) {
        int32_t end = i;
        while (end < count && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        int32_t s = i;
        while (wrap && s < end && RunWidth(font, text + s, end - s) > room) {
            // The last space after which the line still fits; else the longest fitting part.
            int32_t cut = -1;
            // For "ab cd" with room for "ab c", the space at 2 is the last that fits and cut
            // becomes 3. The space stays at the end of the first line, and the next one starts
            // with "cd".
            for (int32_t k = s; k < end; ++k)
                if (text[k] == u' ' && RunWidth(font, text + s, k - s) <= room)
                    cut = k + 1;
            if (cut < 0) {
                // A line takes at least one unit even when nothing fits, otherwise the loop would
                // not move on in a rectangle without width.
                cut = s + 1;
                while (cut < end && RunWidth(font, text + s, cut + 1 - s) <= room)
                    ++cut;
            }
            lines.emplace_back(s, cut - s);
            s = cut;
        }
        lines.emplace_back(s, end - s);
        if (end >= count)
            break;
        // A carriage return followed by a line feed is one break; either of them alone is one too.
        i = end + (text[end] == u'\r' && end + 1 < count && text[end + 1] == u'\n' ? 2 : 1);
    }
    int32_t height = int32_t(lines.size()) * m.height, widest = 0;
    for (auto [s, n] : lines)
        widest = std::max(widest, RunWidth(font, text + s, n));
    // Only measures: the rectangle is resized from its left and top edges and nothing is drawn.
    // When wrapping, the width was the given limit and is kept.
    if (format & DT_CALCRECT) {
        ++gExtentCalls;
        if (!wrap)
            rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int32_t top = rect->top;
    // Vertical placement applies to a single line only; otherwise the text starts at the top.
    // Centring gives a negative offset when the line is taller than the rectangle.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - m.height) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - m.height;
    }
    RegionRect clip { rect->left + dc->origin.x, rect->top + dc->origin.y, rect->right + dc->origin.x,
        rect->bottom + dc->origin.y };
    int32_t savedMode = dc->bkMode;
    for (auto [s, n] : lines) {
        int32_t w = RunWidth(font, text + s, n);
        int32_t x = (format & DT_CENTER) ? rect->left + (room - w) / 2 : (format & DT_RIGHT) ? rect->right - w : rect->left;
        // Each line is its own run, clipped to the rectangle. No fill rectangle is passed, so an
        // opaque background covers just the cells of the lines.
        DeviceRun(dc, x + dc->origin.x, top + m.ascent + dc->origin.y, text + s, n, nullptr, &clip, nullptr);
        top += m.height;
    }
    dc->bkMode = savedMode;
    return height;
}

void SetTextCallRecorder(TextCallRecorder recorder, void* data)
{
    // The function and its data are set together and stay in force for every device; a null
    // function stops the recording.
    gTextRecorder = recorder;
    gTextRecorderData = data;
}

uint64_t GetTextExtentCallCount() { return gExtentCalls; }

} // namespace gdi

// ---- The printer device

namespace gdi {

// Everything a printer device has beyond an ordinary one: the page measures fixed at creation, and
// the state of the document now open. surface and cr belong to it, and lastFile and error stay
// readable after the document has ended.
struct PrinterDevice {
    // A device of this kind answers measures but cannot open a document.
    bool information = false;
    PrinterDescription printer;
    DEVMODEA mode {};
    PageGeometry page;
    // Device units.
    int32_t physicalWidth = 0, physicalHeight = 0, offsetX = 0, offsetY = 0, horzRes = 0, vertRes = 0;
    double pointsPerUnit = 72.0 / kPrinterDpi;
    double pageWidthPoints = 0, pageHeightPoints = 0;
    // The open document.
    bool inDocument = false, pageOpen = false;
    int32_t pages = 0, jobs = 0;
    std::string documentName, output;
    // The PDF surface writes into this vector through a pointer to it, so the device has to stay
    // in place and outlive the surface.
    std::vector<uint8_t> pdf;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // The copies the document prints. The file holds each of them when the printer
    // has no command that takes the count: its pages are recorded one by one and
    // written once per copy when the document ends.
    int32_t copies = 1;
    bool repeatPages = false;
    std::vector<cairo_surface_t*> recorded;
    // Remembers that any page of the document failed, so EndDoc gives up instead of writing a file
    // with pages missing.
    bool failed = false;
    std::string lastFile, error;
};

namespace {

// An inch is 2540 hundredths of a millimetre. At a resolution of 600, for example, a paper width
// of 21000 would be 21000 * 600 / 2540 = 4960 units; the fraction is dropped.
int32_t UnitsOf(int32_t hundredthsOfMm) { return int32_t(int64_t(hundredthsOfMm) * kPrinterDpi / 2540); }

HDC MakePrinterDC(const char* driver, const char* device, const DEVMODEA* mode, bool information)
{
    PrinterDescription printer;
    if (!driver || !*driver || !device || !FindPrinter(device, &printer))
        return nullptr;
    auto* p = new PrinterDevice;
    p->information = information;
    p->printer = printer;
    HANDLE handle = nullptr;
    OpenPrinterA(device, &handle, nullptr);
    // The caller's settings go in only when there are any. Either way p->mode is to receive a full
    // set, from which the page geometry is taken next.
    DocumentPropertiesA(0, handle, device, &p->mode, mode, mode ? DM_IN_BUFFER | DM_OUT_BUFFER : DM_OUT_BUFFER);
    ClosePrinter(handle);
    p->page = PageGeometryOf(printer, p->mode);
    p->physicalWidth = UnitsOf(p->page.paperWidth);
    p->physicalHeight = UnitsOf(p->page.paperHeight);
    p->offsetX = UnitsOf(p->page.left);
    p->offsetY = UnitsOf(p->page.top);
    // Margins larger than the paper would give a negative area, so at least one unit is kept on
    // each side.
    p->horzRes = std::max(1, p->physicalWidth - p->offsetX - UnitsOf(p->page.right));
    p->vertRes = std::max(1, p->physicalHeight - p->offsetY - UnitsOf(p->page.bottom));
    // The scale is a percentage and changes the length of a unit, not the number of units: at 200
    // each unit is twice as long on the page, and programs draw with the same coordinates.
    p->pointsPerUnit = 72.0 / kPrinterDpi * p->page.scale / 100.0;
    p->pageWidthPoints = p->physicalWidth * p->pointsPerUnit;
    p->pageHeightPoints = p->physicalHeight * p->pointsPerUnit;
    // The device has no surface, so Lock fails for it. Every drawing function therefore has to
    // hand over to the printer code itself or do without pixels.
    HDC dc = CreateSurfaceDC(nullptr);
    dc->printer = p;
    return dc;
}

PrinterDevice* Printer(HDC dc) { return dc ? dc->printer : nullptr; }

// The printable area and the clip, in device units: the part of a drawing that prints.
Region PrintableArea(const GdiDc& dc, const Region& shape)
{
    const PrinterDevice& p = *dc.printer;
    // Device point (0, 0) is the corner of the printable area, not of the paper; NewPageContext
    // adds the offset between them.
    Region area = Region::Combine(shape, Region::FromRect(RegionRect { 0, 0, p.horzRes, p.vertRes }), Region::Op::kAnd);
    if (dc.hasClip)
        area = Region::Combine(area, dc.clip, Region::Op::kAnd);
    return area;
}

void AddRegionPath(cairo_t* cr, const Region& area)
{
    // All rectangles go into one path, so the caller fills or clips them in a single step.
    area.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) { cairo_rectangle(cr, l, t, r - l, b - t); });
}

void SetSourceColor(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c >> 16 & 0xFF) / 255.0);
}

// Drawing happens only on an open page.
cairo_t* PageContext(const GdiDc& dc)
{
    const PrinterDevice* p = dc.printer;
    return p && p->pageOpen ? p->cr : nullptr;
}

// An 8 x 8 tile of the brush (hatch gaps transparent unless the device is opaque), one
// device unit a bit, repeating from device point (0, 0).
cairo_pattern_t* BrushTile(const GdiDc& dc, const LOGBRUSH& brush)
{
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(tile);
    uint8_t* data = cairo_image_surface_get_data(tile);
    const int32_t stride = cairo_image_surface_get_stride(tile);
    BrushPainter painter { brush, dc };
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            uint32_t px = 0;
            // A gap is written as zero, which is fully transparent, so the page shows through it.
            // memcpy writes the pixel in the machine's own byte order, which is the order cairo
            // reads.
            if (!painter.At(x, y, &px))
                px = 0;
            std::memcpy(data + y * stride + x * 4, &px, 4);
        }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // Keeps the bits of the tile sharp when the page's scale enlarges or shrinks them.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    return pattern;
}

void PrinterPaint(GdiDc* dc, const Region& shape, const LOGBRUSH& brush, int32_t rop)
{
    cairo_t* cr = PageContext(*dc);
    if (!cr || brush.lbStyle == BS_NULL)
        return;
    COLORREF color = brush.lbColor;
    bool tile = brush.lbStyle == BS_HATCHED || brush.lbStyle == BS_PATTERN;
    // A page cannot be read back, so operations that need the old pixel are not imitated. Black
    // and white replace the brush altogether, and whatever is not listed is drawn as a plain copy.
    switch (rop) {
    case R2_NOP:
    case R2_NOT:
    case R2_XORPEN:
    case R2_NOTXORPEN:
        return; // feedback drawing
    case R2_BLACK:
        color = 0;
        tile = false;
        break;
    case R2_WHITE:
        color = 0xFFFFFF;
        tile = false;
        break;
    case R2_NOTCOPYPEN:
        color = ~color & 0xFFFFFF;
        break;
    default:
        break;
    }
    const Region area = PrintableArea(*dc, shape);
    if (area.IsEmpty())
        return;
    // Source and path belong to this one shape. Saving and restoring keeps them from leaking into
    // the next drawing on the same page.
    cairo_save(cr);
    AddRegionPath(cr, area);
    if (tile) {
        cairo_pattern_t* pattern = BrushTile(*dc, brush);
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
    } else {
        SetSourceColor(cr, color);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

PrinterBlend PrinterBlendOf(uint32_t index)
{
    // For pure black and white, multiplying equals a bitwise and, lightening an or, and the
    // difference an exclusive or. For colours in between they are approximations. Operations not
    // listed cover what lies below.
    switch (index) {
    case 0x88: // SRCAND
    case 0xC0: // MERGECOPY
        return PrinterBlend::kMultiply;
    case 0xEE: // SRCPAINT
    case 0xBB: // MERGEPAINT
        return PrinterBlend::kLighten;
    case 0x66: // SRCINVERT
        return PrinterBlend::kDifference;
    case 0x55: // DSTINVERT
    case 0x5A: // PATINVERT
    case 0xAA: // the destination as it is
        return PrinterBlend::kSkip;
    default:
        return PrinterBlend::kCopy;
    }
}

bool PrinterPatternBlt(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t index)
{
    LOGBRUSH brush;
    // Black, white and the selected brush can be drawn without knowing the page. Other operations
    // without a source answer true and draw nothing, so a program does not take them for a
    // failure.
    if (index == 0x00) {
        brush.lbColor = 0;
    } else if (index == 0xFF) {
        brush.lbColor = 0xFFFFFF;
    } else if (index == 0xF0 && dest->brush) {
        brush = dest->brush->brush;
    } else {
        return true;
    }
    PrinterPaint(dest, LogicalRect(*dest, x, y, x + w, y + h), brush, R2_COPYPEN);
    return true;
}

bool PrinterTransfer(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy,
    int32_t sw, int32_t sh, PrinterBlend blend, const COLORREF* transparent, uint8_t alpha)
{
    Pixels sp;
    // The source must have pixels, so another printer device cannot be one. This is an error,
    // while a closed page or an empty size below counts as done.
    if (!source || !Lock(source, &sp))
        return false;
    cairo_t* cr = PageContext(*dest);
    if (!cr || blend == PrinterBlend::kSkip || w == 0 || h == 0)
        return true;
    TransferRects(*dest, source, x, y, w, h, sx, sy, sw, sh);
    // The part of the source that exists, as the destination sees its colours.
    const int32_t l = std::max(sx, 0), t = std::max(sy, 0);
    // With sx = -5, sw = 20 and a surface 10 wide, the part that exists runs from 0 to 10. Only
    // that part is copied, and the rest of the rectangle stays untouched on the page.
    const int32_t r = std::min(sx + sw, sp.width), b = std::min(sy + sh, sp.height);
    if (r <= l || b <= t)
        return true;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r - l, b - t);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    const int32_t stride = cairo_image_surface_get_stride(image);
    const uint32_t key = transparent ? Pixel(*transparent) & 0xFFFFFF : 0;
    for (int32_t yy = t; yy < b; ++yy)
        for (int32_t xx = l; xx < r; ++xx) {
            uint32_t s = SourcePixel(*dest, *source, sp.data[int64_t(yy) * sp.stride + xx]);
            // A pixel of the transparent colour becomes fully transparent, every other one opaque.
            // The surface's own alpha is dropped by SourcePixel.
            uint32_t out = (transparent && s == key) ? 0 : (0xFF000000u | s);
            std::memcpy(data + (yy - t) * stride + (xx - l) * 4, &out, 4);
        }
    cairo_surface_mark_dirty(image);
    const Region area = PrintableArea(*dest, Region::FromRect(RegionRect { x, y, x + w, y + h }));
    if (!area.IsEmpty()) {
        cairo_save(cr);
        AddRegionPath(cr, area);
        // The clip is set in device units and has to come before the move and the scale, which
        // would distort it.
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, double(w) / sw, double(h) / sh);
        // The image is placed in source units, where l - sx is the part cut off at the left. With
        // sx = -5 and a width doubled from 20 to 40, it starts 5 source units in, 10 device units
        // right of x.
        cairo_set_source_surface(cr, image, l - sx, t - sy);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        switch (blend) {
        case PrinterBlend::kMultiply: cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY); break;
        case PrinterBlend::kLighten: cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN); break;
        case PrinterBlend::kDifference: cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE); break;
        default: break;
        }
        if (alpha == 255)
            cairo_paint(cr);
        else
            cairo_paint_with_alpha(cr, alpha / 255.0);
        cairo_restore(cr);
    }
    cairo_surface_destroy(image);
    return true;
}

int32_t DeviceRun(HDC dc, int32_t x, int32_t baseline, const char16_t* text, int32_t count, const int32_t* dx,
    const RegionRect* clip, const RegionRect* opaque)
{
    // The single fork for text: a device with pixels goes to DrawRun, and the rest draws glyphs on
    // the page.
    if (!dc->printer)
        return DrawRun(dc, x, baseline, text, count, dx, clip, opaque);
    cairo_scaled_font_t* font = DcFont(dc);
    const Metrics m = FontMetrics(font);
    std::vector<int32_t> advances(size_t(std::max(count, 0)));
    int32_t width = 0;
    for (int32_t i = 0; i < count; ++i) {
        advances[size_t(i)] = dx ? dx[i] : RunWidth(font, text + i, 1);
        width += advances[size_t(i)];
    }
    if (dx == nullptr)
        width = RunWidth(font, text, count);
    // Recorded before the page is looked at, as on a surface, so a run counts even when no page is
    // open.
    if (gTextRecorder)
        gTextRecorder(text, count, x, baseline, gTextRecorderData);
    cairo_t* cr = PageContext(*dc);
    if (!cr)
        return width;
    // Half the 32-bit range stands for no limit. The printable area is cut in afterwards.
    const Region extra = clip ? Region::FromRect(*clip) : Region::FromRect(RegionRect { INT32_MIN / 2, INT32_MIN / 2,
        INT32_MAX / 2, INT32_MAX / 2 });
    if (opaque || dc->bkMode == OPAQUE) {
        RegionRect cell = opaque ? *opaque : RegionRect { x, baseline - m.ascent, x + width, baseline + m.descent };
        LOGBRUSH back;
        back.lbColor = dc->bkColor;
        PrinterPaint(dc, Region::Combine(Region::FromRect(cell), extra, Region::Op::kAnd), back, R2_COPYPEN);
    }
    if (count <= 0 || width <= 0)
        return width;
    const Region area = PrintableArea(*dc, extra);
    if (area.IsEmpty())
        return width;
    // One glyph run with its clusters, so that the page's text reads back as written.
    std::string utf8;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    double pen = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t n = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < count ? 2 : 1;
        const std::string one = Utf8(text + i, n);
        cairo_glyph_t* g = nullptr;
        int gn = 0;
        // Each character is converted at the origin and its glyphs are then moved to the pen. One
        // that cannot be converted is left out of text, glyphs and clusters alike, while the pen
        // still moves on.
        if (cairo_scaled_font_text_to_glyphs(font, 0, 0, one.c_str(), int(one.size()), &g, &gn, nullptr, nullptr,
                nullptr)
            == CAIRO_STATUS_SUCCESS) {
            for (int k = 0; k < gn; ++k) {
                g[k].x += pen;
                glyphs.push_back(g[k]);
            }
            // A cluster ties the bytes of one character to its glyphs. Over the whole run the
            // bytes must add up to utf8 and the glyph counts to glyphs, or cairo refuses the run.
            clusters.push_back(cairo_text_cluster_t { int(one.size()), gn });
            utf8 += one;
            cairo_glyph_free(g);
        }
        for (int32_t k = 0; k < n; ++k)
            pen += advances[size_t(i + k)];
        i += n - 1;
    }
    cairo_save(cr);
    AddRegionPath(cr, area);
    cairo_clip(cr);
    cairo_translate(cr, x, baseline);
    const int32_t escapement = dc->font ? dc->font->font.lfEscapement : 0;
    // cairo turns clockwise for positive angles when y grows downwards, hence the minus. The angle
    // comes in tenths of a degree, so 900 is a quarter turn upwards.
    if (escapement != 0)
        cairo_rotate(cr, -escapement * M_PI / 1800.0);
    cairo_set_font_face(cr, cairo_scaled_font_get_font_face(font));
    cairo_matrix_t matrix;
    cairo_scaled_font_get_font_matrix(font, &matrix);
    cairo_set_font_matrix(cr, &matrix);
    cairo_font_options_t* options = cairo_font_options_create();
    // The glyph positions were worked out above, so the page does not need metrics rounded to its
    // own grid.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    SetSourceColor(cr, dc->textColor);
    cairo_show_text_glyphs(cr, utf8.c_str(), int(utf8.size()), glyphs.data(), int(glyphs.size()), clusters.data(),
        int(clusters.size()), cairo_text_cluster_flags_t(0));
    if (dc->font && dc->font->font.lfUnderline) {
        cairo_rectangle(cr, 0, 1, width, std::max(1, m.height / 14));
        cairo_fill(cr);
    }
    cairo_restore(cr);
    return width;
}

int32_t PrinterDeviceCaps(const GdiDc& dc, int32_t index)
{
    const PrinterDevice& p = *dc.printer;
    switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZRES: return p.horzRes;
    case VERTRES: return p.vertRes;
    // Units to millimetres by way of inches: eight inches of units give 8 * 25.4, cut to 203. The
    // product is taken in 64 bits.
    case HORZSIZE: return int32_t(int64_t(p.horzRes) * 254 / (kPrinterDpi * 10));
    case VERTSIZE: return int32_t(int64_t(p.vertRes) * 254 / (kPrinterDpi * 10));
    case LOGPIXELSX:
    case LOGPIXELSY: return kPrinterDpi;
    case PHYSICALWIDTH: return p.physicalWidth;
    case PHYSICALHEIGHT: return p.physicalHeight;
    case PHYSICALOFFSETX: return p.offsetX;
    case PHYSICALOFFSETY: return p.offsetY;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT;
    default: return 0;
    }
}

void DropRecordedPages(PrinterDevice& p)
{
    // Each recorded page holds one reference here. Clearing the list without releasing them would
    // keep the recordings in memory.
    for (cairo_surface_t* page : p.recorded)
        cairo_surface_destroy(page);
    p.recorded.clear();
}

void DeletePrinterDevice(GdiDc* dc)
{
    PrinterDevice* p = dc->printer;
    if (!p)
        return;
    // The context goes before its surface, and the device last: destroying a PDF surface still
    // writes its closing bytes through AppendBytes into p->pdf.
    if (p->cr)
        cairo_destroy(p->cr);
    if (p->surface)
        cairo_surface_destroy(p->surface);
    DropRecordedPages(*p);
    delete p;
    dc->printer = nullptr;
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
    // cairo hands over the PDF in pieces, in order. Collecting them in memory means that no file
    // is touched until the document is complete.
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void CloseDocument(PrinterDevice& p)
{
    if (p.cr)
        cairo_destroy(p.cr);
    p.cr = nullptr;
    if (p.surface) {
        // Finishing writes the rest of the PDF into p.pdf, so the bytes are complete only after
        // this call. EndDoc takes them after it, and AbortDoc throws them away.
        cairo_surface_finish(p.surface);
        cairo_surface_destroy(p.surface);
    }
    p.surface = nullptr;
    DropRecordedPages(p);
    p.inDocument = p.pageOpen = false;
}

// The command argument that stands for the count of copies.
constexpr const char* kCopiesArgument = "%copies";

bool CommandTakesCopies(const PrinterDescription& printer)
{
    for (const std::string& argument : HostSplitCommandLine(printer.command))
        if (argument == kCopiesArgument)
            return true;
    return false;
}

// A drawing context in device units from the printable area's corner, on the PDF or
// on a page's recording; antialiasing stays the viewer's.
cairo_t* NewPageContext(const PrinterDevice& p, cairo_surface_t* target)
{
    cairo_t* cr = cairo_create(target);
    // The scale comes first, so the offset that follows is given in device units. Device point (0,
    // 0) lands at offsetX * pointsPerUnit points from the paper's left edge.
    cairo_scale(cr, p.pointsPerUnit, p.pointsPerUnit);
    cairo_translate(cr, p.offsetX, p.offsetY);
    return cr;
}

// The recorded pages onto the PDF, all of them once per copy (the copies collated).
bool WriteCopies(PrinterDevice& p)
{
    cairo_t* out = cairo_create(p.surface);
    // Three pages in two copies come out as 1, 2, 3, 1, 2, 3. The recordings already carry the
    // scale of their page contexts, so they are played back in points without another one.
    for (int32_t copy = 0; copy < p.copies; ++copy)
        for (cairo_surface_t* page : p.recorded) {
            cairo_set_source_surface(out, page, 0, 0);
            cairo_paint(out);
            cairo_show_page(out);
        }
    const bool made = cairo_status(out) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(out);
    return made;
}

// A file name from the document's name: letters, digits and a few marks, at most 60
// bytes, never empty and never a hidden name.
std::string SpoolName(const std::string& document)
{
    std::string name;
    for (char c : document) {
        // The character tests need an unsigned value, since a negative char is not allowed in
        // isalnum. A slash becomes "_", so "a/b" turns into "a_b" and the name cannot reach into
        // another folder.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == ' ' || c == '-' || c == '_' || c == '.' || u >= 0x80)
            name += c;
        else
            name += '_';
        if (name.size() >= 60)
            break;
    }
    // Leading dots and spaces go after the length cut, so the name can end up shorter than 60
    // bytes or empty, which the last line covers.
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(name.begin());
    return name.empty() ? std::string("Document") : name;
}

// The spool folder, "spool" in the private temporary folder: made 0700, or refused
// when what is there is not this user's own closed folder.
int SpoolFolder(std::string& folder, std::string& reason)
{
    std::string base;
    if (int e = PrivateFolder(PrivateKind::Temporary, base, &reason))
        return e;
    folder = base + "/spool";
    // A folder that exists already is fine at this point; whether it will do is settled by the
    // test below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = "the spool folder " + folder + " cannot be made: " + std::strerror(errno);
        return errno;
    }
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a
    // proper folder. Any permission for group or others refuses it too.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077)) {
        reason = "the spool folder " + folder + " is not this user's own closed folder";
        return EPERM;
    }
    return 0;
}

// Writes the document into a new file of the spool folder: the document's name, with
// a number added when that file exists.
int SpoolDocument(const PrinterDevice& p, std::string& path, std::string& reason)
{
    std::string folder;
    if (int e = SpoolFolder(folder, reason))
        return e;
    const std::string stem = SpoolName(p.documentName);
    for (int n = 1; n < 1000; ++n) {
        path = folder + "/" + stem + (n > 1 ? " (" + std::to_string(n) + ")" : std::string()) + ".pdf";
        // O_EXCL makes creating the file and testing for it one step, so two programs cannot take
        // the same name. "Report.pdf" is followed by "Report (2).pdf"; any failure other than an
        // existing file ends the search.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            reason = "the spooled file " + path + " cannot be made: " + std::strerror(errno);
            return errno;
        }
        int e = HostWriteAll(fd, p.pdf.data(), p.pdf.size());
        // Flushing to the disk brings out write errors that would otherwise appear after success
        // was reported. A file that could not be completed is removed again below.
        if (e == 0 && fsync(fd) != 0)
            e = errno;
        close(fd);
        if (e != 0) {
            unlink(path.c_str());
            reason = "the spooled file " + path + " cannot be written: " + std::strerror(e);
        }
        return e;
    }
    reason = "the spool folder " + folder + " holds too many documents named " + stem;
    return EEXIST;
}

// Hands a spooled file to the printer's command (the file one more argument, no shell)
// and waits for it to end.
int HandOn(const PrinterDevice& p, const std::string& path, std::string& reason)
{
    HostProcessOptions options;
    options.arguments = HostSplitCommandLine(p.printer.command);
    if (options.arguments.empty()) {
        reason = "the printer's command is empty";
        return EINVAL;
    }
    // The count replaces every argument that is the placeholder. No shell takes part, so spaces or
    // quotes in the file name need no care.
    for (std::string& argument : options.arguments)
        if (argument == kCopiesArgument)
            argument = std::to_string(p.copies);
    options.arguments.push_back(path);
    // What the command writes is captured so that its error output can be quoted in the message
    // when it fails.
    options.captureOutput = true;
    HostProcess process;
    if (int e = process.Start(options, reason)) {
        reason = "the printer's command " + options.arguments[0] + " cannot be started: " + reason;
        return e;
    }
    const int status = process.Wait();
    if (status != 0) {
        std::string said(process.ErrorOutputAvailable(), '\0');
        said.resize(process.TakeErrorOutput(said.data(), said.size()));
        // Trailing line ends are dropped, so the text fits inside the sentence.
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
            said.pop_back();
        reason = "the printer's command " + options.arguments[0] + " ended with status " + std::to_string(status)
            + (said.empty() ? std::string() : ": " + said) + "; the document stays in " + path;
        return EIO;
    }
    // Only a command that ended with status 0 has its file removed. After a failure to start, or
    // any other status, the document remains and the path still leads to it.
    unlink(path.c_str());
    return 0;
}

} // namespace

HDC CreateDCA(const char* driver, const char* device, const char*, const DEVMODEA* mode)
{
    return MakePrinterDC(driver, device, mode, false);
}

HDC CreateICA(const char* driver, const char* device, const char*, const DEVMODEA* mode)
{
    // An information device has the same measures as a printing one, so layout done on it fits the
    // page. StartDocA refuses it.
    return MakePrinterDC(driver, device, mode, true);
}

bool IsPrinterDC(HDC dc) { return Printer(dc) != nullptr; }

int32_t StartDocA(HDC dc, const DOCINFOA* info)
{
    PrinterDevice* p = Printer(dc);
    if (!p || !info)
        return 0;
    if (p->information || p->inDocument) {
        p->error = p->information ? "a measuring device prints nothing" : "a document is already open";
        return 0;
    }
    // Missing names become empty strings. An empty output later means the spool folder, so a
    // document without a file name still has a place to go.
    p->documentName = info->lpszDocName ? info->lpszDocName : "";
    p->output = info->lpszOutput ? info->lpszOutput : "";
    if (!p->output.empty()) {
        // The file is replaced only at the end; its folder must be there now.
        const size_t slash = p->output.rfind('/');
        // "out.pdf" is looked for in ".", "/out.pdf" in "/", and "/a/out.pdf" in "/a".
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p->output.substr(0, slash);
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            p->error = "the folder of " + p->output + " does not exist";
            return 0;
        }
    }
    p->pdf.clear();
    p->surface = cairo_pdf_surface_create_for_stream(AppendBytes, &p->pdf, p->pageWidthPoints, p->pageHeightPoints);
    if (cairo_surface_status(p->surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(p->surface);
        p->surface = nullptr;
        p->error = "the document cannot be made";
        return 0;
    }
    if (!p->documentName.empty()) {
        // The title comes in the ANSI code page, while cairo takes UTF-8, hence the two
        // conversions.
        const std::u16string title = AnsiToUtf16(p->documentName.c_str(), int32_t(p->documentName.size()));
        cairo_pdf_surface_set_metadata(p->surface, CAIRO_PDF_METADATA_TITLE,
            Utf8(title.data(), int32_t(title.size())).c_str());
    }
    // A copy count is believed only when the settings mark it as given, and it is held between 1
    // and 9999.
    p->copies = (p->mode.dmFields & DM_COPIES) ? std::clamp<int32_t>(p->mode.dmCopies, 1, 9999) : 1;
    // Repeating is needed only for more than one copy, when the printer's command has no place for
    // the count.
    p->repeatPages = p->copies > 1 && !CommandTakesCopies(p->printer);
    p->failed = false;
    DropRecordedPages(*p);
    // When pages are not repeated, one context serves the whole document. Otherwise it stays null
    // here and StartPage makes one for each page.
    p->cr = p->repeatPages ? nullptr : NewPageContext(*p, p->surface);
    p->inDocument = true;
    p->pages = 0;
    p->error.clear();
    // The job number counts from 1 for each device, so a successful start is told apart from the 0
    // of a failure.
    return ++p->jobs;
}

int32_t StartPage(HDC dc)
{
    PrinterDevice* p = Printer(dc);
    if (!p || !p->inDocument || p->pageOpen)
        return 0;
    if (p->repeatPages) {
        // A recording keeps the drawing commands, not pixels, so each copy is written to the PDF
        // in the same quality. Without given bounds it takes drawing at any place.
        cairo_surface_t* page = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
        if (cairo_surface_status(page) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(page);
            p->error = "the page cannot be made";
            p->failed = true;
            return 0;
        }
        // The list takes over the reference before the context is made, so the recording outlasts
        // the context that EndPage destroys.
        p->recorded.push_back(page);
        p->cr = NewPageContext(*p, page);
    }
    p->pageOpen = true;
    return 1;
}

int32_t EndPage(HDC dc)
{
    PrinterDevice* p = Printer(dc);
    if (!p || !p->pageOpen)
        return 0;
    // Closing the page comes first, so nothing can be drawn on it any more even when it failed.
    // The page counts in pages either way.
    p->pageOpen = false;
    ++p->pages;
    bool made = true;
    if (p->repeatPages) {
        made = cairo_status(p->cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(p->cr);
        p->cr = nullptr;
    } else {
        // Ends this page of the PDF; the next StartPage goes on with the same context.
        cairo_show_page(p->cr);
        made = cairo_status(p->cr) == CAIRO_STATUS_SUCCESS;
    }
    if (!made)
        p->failed = true;
    return made ? 1 : -1;
}

int32_t EndDoc(HDC dc)
{
    PrinterDevice* p = Printer(dc);
    if (!p || !p->inDocument)
        return 0;
    // A page the caller left open is ended here, so its content is not lost.
    if (p->pageOpen)
        EndPage(dc);
    // In repeat mode the context is already gone, so its status may be asked only in the other
    // case. The recorded pages are written while the surface is still open.
    bool made = !p->failed && (p->repeatPages || cairo_status(p->cr) == CAIRO_STATUS_SUCCESS);
    if (made && p->repeatPages)
        made = WriteCopies(*p);
    CloseDocument(*p);
    std::vector<uint8_t> bytes;
    // The bytes move into a local vector, which leaves the device empty for the next document on
    // every path out of here.
    bytes.swap(p->pdf);
    if (!made) {
        p->error = "the document could not be made";
        return -1;
    }
    std::string reason;
    if (!p->output.empty()) {
        // With a file name given, the document goes straight there and the printer's command is
        // not run.
        if (int e = ReplaceFileSafely(p->output, bytes.data(), bytes.size())) {
            p->error = p->output + " cannot be written: " + std::strerror(e);
            return -1;
        }
        p->lastFile = p->output;
        return 1;
    }
    // SpoolDocument reads the bytes from the device, so they are put back for that call and
    // cleared afterwards.
    p->pdf.swap(bytes);
    std::string path;
    const int e = SpoolDocument(*p, path, reason);
    p->pdf.clear();
    if (e != 0) {
        p->error = reason;
        return -1;
    }
    // Set before the command runs, so the path can be asked for even when the command fails. After
    // a success the command's file has been removed and this is only the name it had.
    p->lastFile = path;
    if (!p->printer.command.empty() && HandOn(*p, path, reason) != 0) {
        p->error = reason;
        return -1;
    }
    return 1;
}

int32_t AbortDoc(HDC dc)
{
    PrinterDevice* p = Printer(dc);
    if (!p || !p->inDocument)
        return 0;
    // Closing writes the end of the PDF into memory, so the bytes are cleared after it, not
    // before. No file has been made at this point, so none has to be removed.
    CloseDocument(*p);
    p->pdf.clear();
    return 1;
}

std::string GetPrinterOutputFile(HDC dc) { return Printer(dc) ? Printer(dc)->lastFile : std::string(); }
std::string GetPrinterError(HDC dc) { return Printer(dc) ? Printer(dc)->error : std::string(); }
int32_t GetPrinterPageCount(HDC dc) { return Printer(dc) ? Printer(dc)->pages : 0; }

} // namespace gdi
