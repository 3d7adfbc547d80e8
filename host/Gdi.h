// The device layer: device contexts over cairo ARGB32 image surfaces, with the pens,
// brushes, stock objects, regions and clip of the Win32 drawing model the framework's
// painters are written against.
//
// Every fill and transfer runs in our own pixel loops over the surface's words; the
// clip is kept as our own region and consulted by each operation (cairo is asked only
// for surfaces). Pixel rules: Rectangle with a pen covers [l, r) x [t, b); with the
// null pen the fill covers [l, r - 1) x [t, b - 1). Pattern and hatch brushes are
// aligned to the device's pixel (0, 0). Colours are COLORREFs, red in the low byte.
// The device has no palette: GetDeviceCaps(NUMCOLORS) is -1 and RASTERCAPS has no
// palette bit.
#pragma once

#include "host/Region.h"

#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace gdi {

using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }

struct GdiDc;
struct GdiObject;
using HDC = GdiDc*;
using HGDIOBJ = GdiObject*;
using HPEN = GdiObject*;
using HBRUSH = GdiObject*;
using HRGN = GdiObject*;
using HFONT = GdiObject*;

struct RECT {
    int32_t left, top, right, bottom;
};
struct POINT {
    int32_t x, y;
};

enum ObjectKind { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6, OBJ_REGION = 8 };

enum StockObject {
    WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
    WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, SYSTEM_FONT = 13,
};

enum BrushStyle { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3 };
enum HatchStyle { HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5 };

// Pen styles of ExtCreatePen.
enum : uint32_t {
    PS_SOLID = 0, PS_NULL = 5, PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200,
    PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_GEOMETRIC = 0x10000,
    PS_STYLE_MASK = 0xF, PS_ENDCAP_MASK = 0xF00, PS_JOIN_MASK = 0xF000,
};

struct LOGBRUSH {
    uint32_t lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    // Hatch style for BS_HATCHED; for BS_PATTERN the brush's 8 rows (bit 7 the leftmost
    // pixel; 0 bits take the text colour, 1 bits the back colour).
    uint32_t lbHatch = 0;
    uint8_t rows[8] {};
};

// What a pen or brush object is, for the painter's tests and the drawing code.
struct PenInfo {
    uint32_t style = PS_NULL;
    int32_t width = 0;
    LOGBRUSH brush;
};

enum CombineMode { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
enum RegionResult { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
enum BkMode { TRANSPARENT = 1, OPAQUE = 2 };
// Binary raster operations: result bit = bit (P << 1 | D) of (code - 1).
enum Rop2 {
    R2_BLACK = 1, R2_NOTMERGEPEN, R2_MASKNOTPEN, R2_NOTCOPYPEN, R2_MASKPENNOT, R2_NOT, R2_XORPEN, R2_NOTMASKPEN,
    R2_MASKPEN, R2_NOTXORPEN, R2_NOP, R2_MERGENOTPEN, R2_COPYPEN, R2_MERGEPENNOT, R2_MERGEPEN, R2_WHITE,
};
enum : uint32_t { TA_LEFT = 0, TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum DeviceCap { HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24,
    RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104 };
constexpr int32_t RC_PALETTE = 0x0100;
constexpr int32_t RC_BITBLT = 0x0001;
// Ternary raster operations of PatBlt.
constexpr uint32_t PATCOPY = 0x00F00021, PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                   WHITENESS = 0x00FF0062;

// Devices. A memory device draws into `surface` (a reference is taken; ARGB32 image
// surfaces only); null gives a device without pixels, where drawing changes nothing.
HDC CreateSurfaceDC(cairo_surface_t* surface);
bool DeleteDC(HDC dc);
cairo_surface_t* GetDCSurface(HDC dc);
// Draws into another surface from now on, keeping the device's state (a window's device
// stays valid when its pixels are replaced). False for a surface no device can draw on.
bool SetDCSurface(HDC dc, cairo_surface_t* surface);
int32_t GetDeviceCaps(HDC dc, int32_t index);
bool GdiFlush();

// Objects.
HGDIOBJ GetStockObject(int32_t which);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int32_t hatch, COLORREF color);
// An 8 x 8 monochrome pattern brush from its rows.
HBRUSH CreatePatternBrush8(const uint8_t rows[8]);
HBRUSH CreateBrushIndirect(const LOGBRUSH& brush);
HPEN ExtCreatePen(uint32_t style, uint32_t width, const LOGBRUSH& brush);
HPEN CreatePen(int32_t style, int32_t width, COLORREF color);
// Stock objects are never deleted; deleting a selected object fails.
bool DeleteObject(HGDIOBJ object);
int32_t GetObjectType(HGDIOBJ object);
bool GetPenInfo(HPEN pen, PenInfo* info);
bool GetBrushInfo(HBRUSH brush, LOGBRUSH* info);
bool IsStockObject(HGDIOBJ object);
// Selects a pen, brush or font and answers the displaced one (null on failure). A
// region is copied into the clip; the answer is then the region kind as an integer
// cast, or null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, int32_t kind);

// State.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int32_t SetBkMode(HDC dc, int32_t mode);
int32_t GetBkMode(HDC dc);
int32_t SetROP2(HDC dc, int32_t rop);
int32_t GetROP2(HDC dc);
uint32_t SetTextAlign(HDC dc, uint32_t align);
uint32_t GetTextAlign(HDC dc);
bool SetViewportOrgEx(HDC dc, int32_t x, int32_t y, POINT* previous);
bool GetViewportOrgEx(HDC dc, POINT* origin);
bool MoveToEx(HDC dc, int32_t x, int32_t y, POINT* previous);
bool GetCurrentPositionEx(HDC dc, POINT* position);

// Regions.
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN CreateRoundRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth, int32_t cornerHeight);
enum FillMode { ALTERNATE = 1, WINDING = 2 };
HRGN CreatePolygonRgn(const POINT* points, int32_t count, int32_t fillMode);
HRGN CreateRegionFrom(const host::Region& region);
int32_t CombineRgn(HRGN dest, HRGN a, HRGN b, int32_t mode);
int32_t OffsetRgn(HRGN region, int32_t dx, int32_t dy);
bool PtInRegion(HRGN region, int32_t x, int32_t y);
bool RectInRegion(HRGN region, const RECT* rect);
int32_t GetRgnBox(HRGN region, RECT* box);
bool EqualRgn(HRGN a, HRGN b);
bool SetRectRgn(HRGN region, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The region data form (host/Region.h). With a null buffer, or one too small, the
// answer is the size needed and nothing is written; else the bytes written.
uint32_t GetRegionData(HRGN region, uint32_t size, uint8_t* buffer);
// Null when the data is not a valid region data block of `size` bytes.
HRGN ExtCreateRegion(const void* transform, uint32_t size, const uint8_t* data);
const host::Region* RegionOf(HRGN region);

// Clip, in device coordinates (the viewport origin does not apply to regions).
int32_t SelectClipRgn(HDC dc, HRGN region);
int32_t ExtSelectClipRgn(HDC dc, HRGN region, int32_t mode);
int32_t IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// 1 and the clip copied into region; 0 when the device has no clip; -1 on error.
int32_t GetClipRgn(HDC dc, HRGN region);
int32_t GetClipBox(HDC dc, RECT* box);
bool RectVisible(HDC dc, const RECT* rect);

// Drawing, in logical coordinates (moved by the viewport origin).
bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int32_t FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
bool InvertRect(HDC dc, const RECT* rect);
bool FillRgn(HDC dc, HRGN region, HBRUSH brush);
bool PaintRgn(HDC dc, HRGN region);
bool InvertRgn(HDC dc, HRGN region);
bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);
bool Ellipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF color);
// CLR_INVALID outside the surface or the clip.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF GetPixel(HDC dc, int32_t x, int32_t y);

} // namespace gdi
