// Ports and the drawing calls of the toolbox layer: pens, patterns, transfer modes,
// colours, regions, rectangles and other shapes, bit copies and text.
//
// A port draws into a cairo image surface (ARGB32). Its coordinates are local: the
// port rectangle's top-left corner is the surface's pixel (0, 0), and moving the
// origin moves the port rectangle, not the pixels. Every drawing call goes through
// the port's table of drawing routines; a port without a table (or a slot left null)
// uses the standard routines, which do the drawing below. Ports, regions and bit maps
// live only in memory, so their pointer fields have the host's width.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

// An 8 x 8 one-bit pattern, row by row, bit 7 the leftmost pixel. 1 bits draw in
// the fore colour, 0 bits in the back colour.
struct TbPattern {
    uint8_t rows[8];
};
extern const TbPattern kTbPatBlack;
extern const TbPattern kTbPatWhite;
extern const TbPattern kTbPatGray;
extern const TbPattern kTbPatLightGray;
extern const TbPattern kTbPatDarkGray;

// Transfer modes. Source modes are used by text and bit copies, pattern modes by the
// pen; the not-modes invert the source first.
enum : int16_t {
    kTbSrcCopy = 0,
    kTbSrcOr = 1,
    kTbSrcXor = 2,
    kTbSrcBic = 3,
    kTbNotSrcCopy = 4,
    kTbNotSrcOr = 5,
    kTbNotSrcXor = 6,
    kTbNotSrcBic = 7,
    kTbPatCopy = 8,
    kTbPatOr = 9,
    kTbPatXor = 10,
    kTbPatBic = 11,
    kTbNotPatCopy = 12,
    kTbNotPatOr = 13,
    kTbNotPatXor = 14,
    kTbNotPatBic = 15,
    kTbTransparent = 36,
};

// What a shape routine is asked to do.
enum TbDrawVerb : int16_t {
    kTbVerbFrame = 0,
    kTbVerbPaint = 1,
    kTbVerbErase = 2,
    kTbVerbInvert = 3,
    kTbVerbFill = 4,
};

// A region: a list of disjoint rectangles and their bounding box. An empty region has
// no rectangles and an empty box.
struct TbRegion {
    TbRect bounds { 0, 0, 0, 0 };
    std::vector<TbRect> rects;
};

struct TbPolygon {
    TbRect bounds { 0, 0, 0, 0 };
    std::vector<TbPoint> points;
};

// A bit image to copy from. Depths 1, 2, 4 and 8 are indexed: with a colour table
// each index takes its entry, without one (depth 1 only) 1 is the fore colour and 0
// the back colour. Depth 32 holds host-order 0xAARRGGBB words.
struct TbBitMap {
    const uint8_t* baseAddr = nullptr;
    int32_t rowBytes = 0;
    TbRect bounds { 0, 0, 0, 0 };
    int16_t depth = 1;
    const RGBColor* colors = nullptr;
    int16_t colorCount = 0;
};

struct TbPort;

// The replaceable drawing routines of a port.
struct TbDrawingRoutines {
    void (*text)(const char* text, int16_t count) = nullptr;
    void (*line)(TbPoint to) = nullptr;
    void (*rect)(TbDrawVerb verb, const TbRect& rect) = nullptr;
    void (*roundRect)(TbDrawVerb verb, const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight) = nullptr;
    void (*oval)(TbDrawVerb verb, const TbRect& rect) = nullptr;
    void (*arc)(TbDrawVerb verb, const TbRect& rect, int16_t startAngle, int16_t arcAngle) = nullptr;
    void (*polygon)(TbDrawVerb verb, const TbPolygon& polygon) = nullptr;
    void (*region)(TbDrawVerb verb, const TbRegion& region) = nullptr;
    // mask: a one-bit image the size of the source rectangle (null: none); maskRegion:
    // the destination pixels that may change (null: all).
    void (*bits)(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect, const TbRect& destRect,
        int16_t mode, const TbRegion* maskRegion) = nullptr;
    void (*comment)(int16_t kind, int16_t dataSize, Handle data) = nullptr;
    int16_t (*textMeasure)(const char* text, int16_t count) = nullptr;
    void (*getPicture)(void* data, int16_t count) = nullptr;
    void (*putPicture)(const void* data, int16_t count) = nullptr;
};

// Fills a table with the standard routines.
void TbDrawingRoutinesDefault(TbDrawingRoutines* routines);

struct TbPort {
    cairo_surface_t* surface = nullptr; // the pixels (a reference held), or null
    TbRect portRect { 0, 0, 0, 0 };
    TbRegion* visRegion = nullptr;
    TbRegion* clipRegion = nullptr;
    TbPoint penLocation { 0, 0 };
    TbPoint penSize { 1, 1 };
    int16_t penMode = kTbPatCopy;
    TbPattern penPattern = kTbPatBlack;
    TbPattern backPattern = kTbPatWhite;
    TbPattern fillPattern = kTbPatBlack;
    bool penVisible = true;
    int16_t textFont = 0;
    uint8_t textFace = 0;
    int16_t textMode = kTbSrcOr;
    int16_t textSize = 0; // 0: the default, 12 points
    RGBColor foreColor { 0, 0, 0 };
    RGBColor backColor { 0xFFFF, 0xFFFF, 0xFFFF };
    TbDrawingRoutines* routines = nullptr; // null: the standard routines
    void* pictureSave = nullptr;           // non-null while a picture is recorded
    TbPoint globalOffset { 0, 0 };          // the screen position of the port rectangle's corner
    bool isOpen = false;
};

// Opens a port without pixels (drawing changes nothing until a surface is given) and
// makes it current. The caller owns the record.
void TbPortOpen(TbPort* port);
// Opens a port over a new white surface of width x height pixels.
OSErr TbPortOpenSized(TbPort* port, int16_t width, int16_t height);
// Gives the port a surface (a reference is taken); the port rectangle takes its size.
void TbPortAttachSurface(TbPort* port, cairo_surface_t* surface);
// Releases the regions and the surface; the current port becomes null when it was it.
void TbPortClose(TbPort* port);
void TbPortGetCurrent(TbPort** port);
TbPort* TbPortCurrent();
void TbPortSetCurrent(TbPort* port);
void TbPortSetOrigin(int16_t h, int16_t v);
void TbPortLocalToGlobal(TbPoint* point);
void TbPortGlobalToLocal(TbPoint* point);
// Where the port's window sits on the screen (global offset of the port rectangle's
// top-left corner); 0, 0 for a port without a window.
void TbPortSetGlobalOffset(TbPort* port, int16_t h, int16_t v);

// Pen.
void TbPenReset();
void TbPenSetSize(int16_t width, int16_t height);
void TbPenSetPattern(const TbPattern& pattern);
void TbPenSetMode(int16_t mode);
void TbPenSetLocation(int16_t h, int16_t v);
void TbPenShiftLocation(int16_t dh, int16_t dv);
void TbBackPatternSet(const TbPattern& pattern);
void TbLineDrawToPoint(int16_t h, int16_t v);
void TbLineDrawRelative(int16_t dh, int16_t dv);

// Colours.
void TbForeColorSet(const RGBColor& color);
void TbBackColorSet(const RGBColor& color);
void TbForeColorGet(RGBColor* color);
void TbBackColorGet(RGBColor* color);
// Classic colour constants: 33 black, 30 white, 205 red, 341 green, 409 blue, 273
// cyan, 137 magenta, 69 yellow; others are black (fore) or white (back).
void TbForeColorSetClassic(int32_t constant);
void TbBackColorSetClassic(int32_t constant);
RGBColor TbClassicColor(int32_t constant, bool background);
// Entry `index` of the current colour palette (the system's 256 colours).
void TbPaletteGetEntry(int16_t index, RGBColor* color);
// How many colour calls reached the current state (for tests of "no call made").
uint32_t TbColorCallCount();

// Rectangles.
void TbRectSet(TbRect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom);
void TbRectOffset(TbRect* rect, int16_t dh, int16_t dv);
void TbRectInset(TbRect* rect, int16_t dh, int16_t dv);
bool TbRectIntersect(const TbRect& a, const TbRect& b, TbRect* result);
void TbRectUnion(const TbRect& a, const TbRect& b, TbRect* result);
bool TbRectIsEmpty(const TbRect& rect);
bool TbRectEqual(const TbRect& a, const TbRect& b);
bool TbPointInRect(TbPoint point, const TbRect& rect);
void TbRectFrame(const TbRect& rect);
void TbRectPaint(const TbRect& rect);
void TbRectErase(const TbRect& rect);
void TbRectInvert(const TbRect& rect);
void TbRectFillPattern(const TbRect& rect, const TbPattern& pattern);
// Moves the pixels of rect (within the clip) by dh, dv; the part left behind is
// erased and, when updateRegion is given, becomes that region.
void TbRectScroll(const TbRect& rect, int16_t dh, int16_t dv, TbRegion* updateRegion);
void TbRoundRectFrame(const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight);
void TbRoundRectPaint(const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight);
void TbRoundRectErase(const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight);
void TbRoundRectFillPattern(const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight, const TbPattern& pattern);
void TbOvalFrame(const TbRect& rect);
void TbOvalPaint(const TbRect& rect);
void TbOvalFillPattern(const TbRect& rect, const TbPattern& pattern);
// Angles in degrees, 0 at twelve o'clock, clockwise.
void TbArcFrame(const TbRect& rect, int16_t startAngle, int16_t arcAngle);
void TbArcPaint(const TbRect& rect, int16_t startAngle, int16_t arcAngle);
void TbPolygonFrame(const TbPolygon& polygon);
void TbPolygonPaint(const TbPolygon& polygon);

// Regions.
TbRegion* TbRegionNew();
void TbRegionDispose(TbRegion* region);
void TbRegionCopy(const TbRegion* source, TbRegion* dest);
void TbRegionSetRect(TbRegion* region, const TbRect& rect);
void TbRegionSetEmpty(TbRegion* region);
// The oval inscribed in rect, one rectangle per row.
void TbRegionSetOval(TbRegion* region, const TbRect& rect);
void TbRegionIntersect(const TbRegion* a, const TbRegion* b, TbRegion* dest);
void TbRegionUnion(const TbRegion* a, const TbRegion* b, TbRegion* dest);
void TbRegionDifference(const TbRegion* a, const TbRegion* b, TbRegion* dest);
void TbRegionOffset(TbRegion* region, int16_t dh, int16_t dv);
bool TbRegionIsEmpty(const TbRegion* region);
bool TbRectIntersectsRegion(const TbRect& rect, const TbRegion* region);
bool TbPointInRegion(TbPoint point, const TbRegion* region);
void TbRegionFrame(const TbRegion* region);
void TbRegionPaint(const TbRegion* region);
void TbRegionErase(const TbRegion* region);

// Clipping of the current port.
void TbClipGetRegion(TbRegion* region);
void TbClipSetRegion(const TbRegion* region);
void TbClipSetRect(const TbRect& rect);

// Bit copies into the current port, scaled from sourceRect to destRect.
void TbBitsCopy(const TbBitMap& source, const TbRect& sourceRect, const TbRect& destRect, int16_t mode,
    const TbRegion* maskRegion);
// The same where a one-bit mask (laid over the source rectangle) lets pixels through.
void TbBitsCopyMask(const TbBitMap& source, const TbBitMap& mask, const TbRect& sourceRect, const TbRect& destRect);

// Text of the current port, in Mac Roman.
void TbTextSetFont(int16_t font);
void TbTextSetSize(int16_t size);
void TbTextSetStyle(uint8_t face);
void TbTextSetMode(int16_t mode);
struct TbFontInfo {
    int16_t ascent, descent, widMax, leading;
};
void TbFontGetMetrics(TbFontInfo* info);
int16_t TbTextMeasureBytes(const void* text, int16_t first, int16_t count);
int16_t TbTextMeasurePascal(ConstStringPtr text);
// Draws at the pen location (the baseline's left end) and moves the pen past the text.
void TbTextDrawBytes(const void* text, int16_t first, int16_t count);
void TbTextDrawPascal(ConstStringPtr text);

// Draws a picture scaled into dest. Pictures are drawn by the drawer that the picture
// layer installs; without one nothing is drawn.
using TbPictureDrawer = void (*)(Handle picture, const TbRect& dest);
void TbPictureDraw(Handle picture, const TbRect& dest);
TbPictureDrawer TbPictureDrawerSet(TbPictureDrawer drawer);
TbPictureDrawer TbPictureDrawerGet();

// The layer's conversion of a port's pixel map (call 160, here with 1024 by the GIF
// writer). A port's pixels are always kept in its surface's 32-bit form and their
// user converts them to its own indexes, so there is nothing to convert: it does
// nothing.
inline void TbOrd160(int32_t) { }

// Picture comments reach the port's comment routine (the standard one ignores them).
void TbPictureAddComment(int16_t kind, Handle data);

// A layer drawing setting that callers switch to 1 around a draw and back after.
int16_t TbOrd61(int16_t value);
