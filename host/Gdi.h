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
#include <string>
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
enum DeviceCap { TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14,
    NUMCOLORS = 24, RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104 };
// TECHNOLOGY: image-surface devices (the screen among them) are raster displays, and
// so is a device without pixels; printer devices are raster printers.
enum : int32_t { DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };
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


// ---- Lines, polygons and frames

// From the current position to (x, y) with the selected pen under the binary raster
// operation; the end pixel is left out and becomes the current position. A pen wider
// than 1 inks a square of its width centred on each pixel of the line.
bool LineTo(HDC dc, int32_t x, int32_t y);
bool Polyline(HDC dc, const POINT* points, int32_t count);
// Filled with the brush under the polygon fill mode, outlined with the pen.
bool Polygon(HDC dc, const POINT* points, int32_t count);
int32_t SetPolyFillMode(HDC dc, int32_t mode);
bool RoundRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth, int32_t cornerHeight);
// The region's border, width pixels wide at the sides and height at top and bottom.
bool FrameRgn(HDC dc, HRGN region, HBRUSH brush, int32_t width, int32_t height);
using LINEDDAPROC = void (*)(int32_t x, int32_t y, void* data);
// Calls proc for every pixel of the line from (x1, y1) up to, not including, (x2, y2).
bool LineDDA(int32_t x1, int32_t y1, int32_t x2, int32_t y2, LINEDDAPROC proc, void* data);
enum : uint32_t { FLOODFILLBORDER = 0, FLOODFILLSURFACE = 1 };
bool ExtFloodFill(HDC dc, int32_t x, int32_t y, COLORREF color, uint32_t type);

// ---- Bit transfers

// Ternary raster operations: bits 16 to 23 are the operation's index; per bit the
// result is bit (P << 2 | S << 1 | D) of the index (P the brush, S the source, D the
// destination).
constexpr uint32_t SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                   SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                   MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226;
enum StretchMode { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
// A monochrome memory device of width x height, all white (1 bits). Transfers from it
// turn 0 bits into the destination's text colour and 1 bits into its back colour;
// transfers into it give 1 where the source has the source device's back colour.
HDC CreateMonoDC(int32_t width, int32_t height);
bool IsMonoDC(HDC dc);
bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sx, int32_t sy, uint32_t rop);
// Nearest-neighbour scaling (the device does every stretch as COLORONCOLOR).
bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sx, int32_t sy,
    int32_t sw, int32_t sh, uint32_t rop);
int32_t SetStretchBltMode(HDC dc, int32_t mode);
int32_t GetStretchBltMode(HDC dc);
// Copies the source except its pixels of the transparent colour.
bool TransparentBlt(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sx, int32_t sy,
    int32_t sw, int32_t sh, COLORREF transparent);
struct BLENDFUNCTION {
    uint8_t BlendOp = 0, BlendFlags = 0, SourceConstantAlpha = 255, AlphaFormat = 0;
};
constexpr uint8_t AC_SRC_OVER = 0, AC_SRC_ALPHA = 1;
// Constant-alpha blending (c the constant alpha): d = s c / 255 + d (255 - c) / 255 per
// channel. With AC_SRC_ALPHA the source is premultiplied by its own alpha a:
// d = s c / 255 + d (255 - a c / 255) / 255.
bool AlphaBlend(HDC dest, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sx, int32_t sy,
    int32_t sw, int32_t sh, BLENDFUNCTION blend);

// ---- Edges, frame controls, gradients and focus
//
// The classic controls drawn in the system colours (host/SystemColors.h) over the
// device's fills, so every one obeys the clip and the viewport origin.

// a * b / c rounded half away from zero, in 64 bits; -1 for c = 0 or a result outside
// 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

struct TRIVERTEX {
    int32_t x = 0, y = 0;
    uint16_t Red = 0, Green = 0, Blue = 0, Alpha = 0;
};
struct GRADIENT_RECT {
    uint32_t UpperLeft = 0, LowerRight = 1;
};
enum : uint32_t { GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1 };
// Each rectangle goes linearly from its upper-left vertex's colour to its lower-right
// one's, across (H) or down (V). False for a vertex index outside the list or an
// unknown mode.
bool GradientFill(HDC dc, const TRIVERTEX* vertices, uint32_t vertexCount, const GRADIENT_RECT* rects,
    uint32_t rectCount, uint32_t mode);

enum : uint32_t {
    BDR_RAISEDOUTER = 1, BDR_SUNKENOUTER = 2, BDR_RAISEDINNER = 4, BDR_SUNKENINNER = 8,
    EDGE_RAISED = 5, EDGE_SUNKEN = 10, EDGE_ETCHED = 6, EDGE_BUMP = 9,
    BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8, BF_TOPLEFT = 3, BF_TOPRIGHT = 6, BF_BOTTOMLEFT = 9,
    BF_BOTTOMRIGHT = 12, BF_RECT = 15, BF_MIDDLE = 0x800, BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000,
    BF_MONO = 0x8000,
};
// Outer then inner edge on the named sides; with BF_ADJUST the rectangle is left as
// the area inside the edges.
bool DrawEdge(HDC dc, RECT* rect, uint32_t edge, uint32_t flags);

enum : uint32_t {
    DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4,
    DFCS_SCROLLUP = 0, DFCS_SCROLLDOWN = 1, DFCS_SCROLLLEFT = 2, DFCS_SCROLLRIGHT = 3,
    DFCS_BUTTONCHECK = 0, DFCS_BUTTONRADIO = 4, DFCS_BUTTON3STATE = 8, DFCS_BUTTONPUSH = 0x10,
    DFCS_INACTIVE = 0x100, DFCS_PUSHED = 0x200, DFCS_CHECKED = 0x400, DFCS_FLAT = 0x4000, DFCS_MONO = 0x8000,
};
// Scroll arrows and push, check and radio buttons in the classic bevels; false for a
// type it does not draw.
bool DrawFrameControl(HDC dc, RECT* rect, uint32_t type, uint32_t state);
// The dotted focus frame: every other pixel of the outline inverted, so drawing it
// twice takes it away.
bool DrawFocusRect(HDC dc, const RECT* rect);

// ---- Fonts and text
//
// Fonts are drawn through cairo and FreeType with hinting on and antialiasing off, so
// advances are whole pixels. Face names are taken through a fixed table of the
// system's usual faces ("MS Sans Serif", "Tahoma" and "Arial" the metric-compatible
// sans face, "Times New Roman" the serif one, "Courier New" the mono one), then
// fontconfig's own substitution. The A forms take Windows-1252 text.

struct LOGFONT {
    int32_t lfHeight = 0; // negative: the character height; positive: the cell height
    int32_t lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 400;
    uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0, lfClipPrecision = 0,
            lfQuality = 0, lfPitchAndFamily = 0;
    char lfFaceName[32] {};
};
struct TEXTMETRIC {
    int32_t tmHeight = 0, tmAscent = 0, tmDescent = 0, tmInternalLeading = 0, tmExternalLeading = 0,
            tmAveCharWidth = 0, tmMaxCharWidth = 0, tmWeight = 0;
    uint8_t tmItalic = 0, tmUnderlined = 0, tmPitchAndFamily = 0;
};
constexpr uint8_t TMPF_TRUETYPE = 0x04;
struct SIZE {
    int32_t cx = 0, cy = 0;
};
HFONT CreateFontIndirect(const LOGFONT& font);
bool GetFontInfo(HFONT font, LOGFONT* info);
// The fontconfig family that draws a face name.
const char* MapFaceName(const char* face);
bool GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int32_t count, SIZE* size);
bool GetTextExtentPoint32A(HDC dc, const char* text, int32_t count, SIZE* size);
// How many characters fit in maxExtent (fit), and the extent after each (dx).
bool GetTextExtentExPointW(HDC dc, const char16_t* text, int32_t count, int32_t maxExtent, int32_t* fit,
    int32_t* dx, SIZE* size);
bool GetTextExtentExPointA(HDC dc, const char* text, int32_t count, int32_t maxExtent, int32_t* fit, int32_t* dx,
    SIZE* size);
// Under TA_UPDATECP the text starts at, and advances, the current position.
bool TextOutW(HDC dc, int32_t x, int32_t y, const char16_t* text, int32_t count);
bool TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t count);
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
bool ExtTextOutW(HDC dc, int32_t x, int32_t y, uint32_t options, const RECT* rect, const char16_t* text,
    int32_t count, const int32_t* dx);
bool ExtTextOutA(HDC dc, int32_t x, int32_t y, uint32_t options, const RECT* rect, const char* text, int32_t count,
    const int32_t* dx);
enum : uint32_t { DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8, DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_EDITCONTROL = 0x2000 };
// Lines broken at line ends and, with DT_WORDBREAK, after the last space that still
// fits; answers the height of the text; DT_CALCRECT measures into rect and draws nothing.
int32_t DrawTextExW(HDC dc, const char16_t* text, int32_t count, RECT* rect, uint32_t format);

// What tests observe of the text calls: every drawn run (its text, the device point of
// its start, the device's text colour) goes to the recorder while one is set, and the
// extent calls are counted.
using TextCallRecorder = void (*)(const char16_t* text, int32_t count, int32_t x, int32_t y, void* data);
void SetTextCallRecorder(TextCallRecorder recorder, void* data);
uint64_t GetTextExtentCallCount();

// Windows-1252 and UTF-16.
std::u16string AnsiToUtf16(const char* text, int32_t count);
std::string Utf16ToAnsi(const char16_t* text, int32_t count);

// ---- Printers
//
// A printer device draws on the pages of a PDF document (a cairo PDF surface) at a
// logical 600 dots per inch: its device point (0, 0) is the corner of the printable
// area, PHYSICALOFFSETX and Y from the paper's corner, and HORZRES x VERTRES device
// points are printable. A settings block scaled to s percent makes every device unit
// s / 100 of a 600th of an inch, so the page counts 100 / s times the dots. Fills,
// lines, transfers and text become PDF drawing (text stays text); the device's own
// pixel loops serve image devices only, so raster operations map to the nearest PDF
// form: copy, AND as multiply, OR as lighten, XOR as difference, and the inverting
// and no-operation modes draw nothing (feedback never prints). Nothing is read back.
// The printers and their settings blocks are host/Printing.h's.
struct DEVMODEA;
enum : int32_t { PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113 };
constexpr int32_t RC_STRETCHBLT = 0x0800;
struct DOCINFOA {
    int32_t cbSize = 20;
    const char* lpszDocName = nullptr;
    // The file the document goes to; null: the printer's spool folder (a file named
    // after the document in the private temporary folder's "spool"), from which a
    // printer with a command hands it on.
    const char* lpszOutput = nullptr;
    const char* lpszDatatype = nullptr;
    uint32_t fwType = 0;
};
// A device for the printer named `device` (null when there is none) with its driver's
// settings merged with `mode` (null: the driver's own); `driver` must be given and
// `output` is not used (DOCINFOA names the file).
HDC CreateDCA(const char* driver, const char* device, const char* output, const DEVMODEA* mode);
// The same device for measuring only: StartDocA refuses it.
HDC CreateICA(const char* driver, const char* device, const char* output, const DEVMODEA* mode);
bool IsPrinterDC(HDC dc);
// A positive job number, or 0 (a document already open, an information device, a file
// that cannot be made). The document is kept in memory while it is made.
int32_t StartDocA(HDC dc, const DOCINFOA* info);
// Positive on success, 0 or less on failure (no document, a page already open or
// none open).
int32_t StartPage(HDC dc);
int32_t EndPage(HDC dc);
// The copies of the settings block (dmCopies) are in the file, all pages once per
// copy, unless the printer's command takes the count (host/Printing.h).
// Writes the document as a whole (a file is replaced only once every byte is written;
// a failed write leaves the old file) and, for a spooled document of a printer with a
// command, hands it on and waits for the command to end; the spooled file is removed
// when the command succeeded. Positive on success.
int32_t EndDoc(HDC dc);
// Drops the open document: no file is written.
int32_t AbortDoc(HDC dc);
// The file the device's last document was written to (empty before).
std::string GetPrinterOutputFile(HDC dc);
// Why the device's last printing step failed, for the user (empty after a success).
std::string GetPrinterError(HDC dc);
// The pages the open or last document holds.
int32_t GetPrinterPageCount(HDC dc);

} // namespace gdi
