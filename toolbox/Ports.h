// Ports and the drawing calls of the toolbox layer: pens, patterns, transfer modes,
// colours, regions, rectangles and other shapes, bit copies and text.
//
// A port draws into a cairo image surface (ARGB32). Its coordinates are local: the
// port rectangle's top-left corner is the surface's pixel (0, 0), and moving the
// origin moves the port rectangle, not the pixels. Every drawing call goes through
// the port's table of drawing routines; a port without a table (or a slot left null)
// uses the standard routines, which do the drawing below. The standard routines apply
// the transfer modes in our own loops over the surface's pixels. Ports and bit maps
// live only in memory, so their pointer fields have the host's width; regions are
// handles (below).
#pragma once

#include "host/Gdi.h"
#include "host/Region.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <utility>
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
    // Recorded into pictures like any mode but changes no pixels: drawing meant only
    // for the readers of a picture's comments (an object's unrotated form inside its
    // rotation comments).
    kTbHidden = 23,
    kTbTransparent = 36,
    // Swaps the back colour and the highlight colour in the pixels it covers.
    kTbHilite = 50,
};

// What a shape routine is asked to do.
enum TbDrawVerb : int16_t {
    kTbVerbFrame = 0,
    kTbVerbPaint = 1,
    kTbVerbErase = 2,
    kTbVerbInvert = 3,
    kTbVerbFill = 4,
};

// A region is a handle. Its block starts with the block's size (16-bit, at most
// 32767 however long the block is) and the bounding box (top, left, bottom, right) at
// bytes 2 to 9, which callers read directly; the band words of host/Region.h follow
// in native order. An empty region has an empty box and no band words.
struct TbRegion {
    int16_t size;
    TbRect bounds;
};
static_assert(sizeof(TbRegion) == 10, "the region header is the size word and the box");
using TbRgnHandle = TbRegion**;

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
    void (*region)(TbDrawVerb verb, TbRgnHandle region) = nullptr;
    // mask: a one-bit image the size of the source rectangle (null: none); maskRegion:
    // the destination pixels that may change (null: all).
    void (*bits)(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect, const TbRect& destRect,
        int16_t mode, TbRgnHandle maskRegion) = nullptr;
    void (*comment)(int16_t kind, int16_t dataSize, Handle data) = nullptr;
    int16_t (*textMeasure)(const char* text, int16_t count) = nullptr;
    void (*getPicture)(void* data, int16_t count) = nullptr;
    void (*putPicture)(const void* data, int16_t count) = nullptr;
    // A painted rectangle whose edges fall between the port's units (a device finer
    // than them draws it at its own resolution). Null: the rectangle is rounded to
    // whole units, at least one across, and painted as any other.
    void (*fractionalRect)(double left, double top, double right, double bottom) = nullptr;
};

// Applies a pattern transfer mode (the pattern modes, the source modes taken as the
// pattern mode of their low bits, and hilite) to the pixels of `area`, in surface
// coordinates. The pattern repeats from the surface's pixel (0, 0). This is the loop
// behind every shape drawn by the standard routines.
void TbTransferPattern(cairo_surface_t* surface, const host::Region& area, const TbPattern& pattern, int16_t mode,
    const RGBColor& fore, const RGBColor& back);

// Fills a table with the standard routines.
void TbDrawingRoutinesDefault(TbDrawingRoutines* routines);

struct TbPort {
    cairo_surface_t* surface = nullptr; // the pixels (a reference held), or null
    TbRect portRect { 0, 0, 0, 0 };
    TbRgnHandle visRegion = nullptr;
    TbRgnHandle clipRegion = nullptr;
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
    int16_t depth = 32;           // the depth asked of an offscreen world
    gdi::HDC dc = nullptr;        // the device over the surface, made on first asking
    bool ownsRecord = false;      // made by TbOffscreenNew, freed by TbOffscreenDispose
    // While set, erasing (rectangles, and the background a text record lays under its
    // text) draws nothing, so that text lands on what is already drawn.
    bool eraseSuppressed = false;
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

// The device context of the current port: a device over its surface, made on the
// first call and kept until the port closes (null without a current port). Drawing
// through it and through the port changes the same pixels.
gdi::HDC TbPortGetDC();
// A device compatible with the screen: over the screen surface, or without pixels
// when there is no screen.
gdi::HDC TbDefaultDCGet();
// Flushes the current port's pixels after drawing through its device.
void TbOrd4403();
// The desktop port that drags draw on: a port over the screen surface.
TbPort* TbOrd669();
// The layer's event hook; only 0 (none) is ever set.
void TbEventHookSet(void* hook);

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
// The pen's location, size, mode and pattern, taken and given back as one.
struct TbPenState {
    TbPoint location { 0, 0 }, size { 1, 1 };
    int16_t mode = kTbPatCopy;
    TbPattern pattern = kTbPatBlack;
};
void TbPenStateGet(TbPenState* state);
void TbPenStateSet(const TbPenState& state);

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
// Paints a rectangle given in the port's units with fractions: on a device finer than
// the units (a print document) at the device's resolution, elsewhere rounded to whole
// units and never thinner than one.
void TbRectPaintFractional(double left, double top, double right, double bottom);
void TbRectErase(const TbRect& rect);
void TbRectInvert(const TbRect& rect);
void TbRectFillPattern(const TbRect& rect, const TbPattern& pattern);
// Moves the pixels of rect (within the clip and the port's surface) by dh, dv; the
// part left behind is erased and, when updateRegion is given, becomes that region.
void TbRectScroll(const TbRect& rect, int16_t dh, int16_t dv, TbRgnHandle updateRegion);
void TbRoundRectFrame(const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight);
void TbRoundRectPaint(const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight);
void TbRoundRectErase(const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight);
void TbRoundRectFillPattern(const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight, const TbPattern& pattern);
void TbOvalFrame(const TbRect& rect);
void TbOvalPaint(const TbRect& rect);
void TbOvalFillPattern(const TbRect& rect, const TbPattern& pattern);
// Angles in degrees, 0 at twelve o'clock, clockwise; a sweep beyond a full turn
// draws the whole oval.
void TbArcFrame(const TbRect& rect, int16_t startAngle, int16_t arcAngle);
void TbArcPaint(const TbRect& rect, int16_t startAngle, int16_t arcAngle);
void TbArcFillPattern(const TbRect& rect, int16_t startAngle, int16_t arcAngle, const TbPattern& pattern);
// Between the two, lines of the current port draw nothing and become the polygon's
// points (the first from the pen's location); the end answers it with its box.
void TbPolygonRecordBegin();
TbPolygon TbPolygonRecordEnd();
void TbPolygonFrame(const TbPolygon& polygon);
void TbPolygonPaint(const TbPolygon& polygon);
void TbPolygonFill(const TbPolygon& polygon, const TbPattern& pattern);
// Lets go of a recorded polygon's points.
void TbPolygonDispose(TbPolygon* polygon);
// The inside of a closed polygon (even-odd), whatever port is current.
void TbRegionSetPolygon(TbRgnHandle region, const TbPoint* points, int32_t count);

// Regions. Operations on a region whose handle is null, or purged, do nothing; the
// destination of a combination may be one of its sources.
TbRgnHandle TbRegionNew();
void TbRegionDispose(TbRgnHandle region);
void TbRegionCopy(TbRgnHandle source, TbRgnHandle dest);
void TbRegionSetRect(TbRgnHandle region, const TbRect& rect);
void TbRegionSetEmpty(TbRgnHandle region);
// The oval inscribed in rect.
void TbRegionSetOval(TbRgnHandle region, const TbRect& rect);
void TbRegionIntersect(TbRgnHandle a, TbRgnHandle b, TbRgnHandle dest);
void TbRegionUnion(TbRgnHandle a, TbRgnHandle b, TbRgnHandle dest);
void TbRegionDifference(TbRgnHandle a, TbRgnHandle b, TbRgnHandle dest);
void TbRegionXor(TbRgnHandle a, TbRgnHandle b, TbRgnHandle dest);
void TbRegionOffset(TbRgnHandle region, int16_t dh, int16_t dv);
bool TbRegionIsEmpty(TbRgnHandle region);
bool TbRegionEqual(TbRgnHandle a, TbRgnHandle b);
bool TbRectIntersectsRegion(const TbRect& rect, TbRgnHandle region);
bool TbPointInRegion(TbPoint point, TbRgnHandle region);
void TbRegionFrame(TbRgnHandle region);
void TbRegionPaint(TbRgnHandle region);
void TbRegionErase(TbRgnHandle region);
void TbRegionInvert(TbRgnHandle region);
// The region of all screens: the screen surface's rectangle.
void TbDesktopRegionGet(TbRgnHandle region);
// The region a handle holds, and storing one into a handle (false when the block
// cannot grow; the handle then keeps its old region). Regions outside 16-bit
// coordinates keep their words; only the box is cut to 16 bits.
host::Region TbRegionGet(TbRgnHandle region);
bool TbRegionStore(TbRgnHandle region, const host::Region& value);

// A region handle disposed of at the end of a scope.
class TbScopedRegion {
public:
    TbScopedRegion() : handle_(TbRegionNew()) { }
    ~TbScopedRegion() { TbRegionDispose(handle_); }
    TbScopedRegion(const TbScopedRegion&) = delete;
    TbScopedRegion& operator=(const TbScopedRegion&) = delete;
    operator TbRgnHandle() const { return handle_; }
    const TbRegion* operator->() const { return *handle_; }

private:
    TbRgnHandle handle_;
};

// Clipping of the current port.
void TbClipGetRegion(TbRgnHandle region);
void TbClipSetRegion(TbRgnHandle region);
void TbClipSetRect(const TbRect& rect);

// The highlight colour of the hilite transfer mode.
void TbHiliteColorSet(const RGBColor& color);
void TbHiliteColorGet(RGBColor* color);

// Offscreen worlds: ports over surfaces of their own. Depth 0, 16 and 32 make a
// 32-bit world; 8 only when layer option 22 answers a palette (else 32 as well). The
// world's port rectangle is `bounds`; its pixels start white. noErr, paramErr for an
// empty rectangle or another depth, memFullErr when the pixels cannot be had.
OSErr TbOffscreenNew(TbPort** world, int16_t depth, const TbRect& bounds, int32_t flags);
// The current port and device (the device is a tag of the caller's choice, kept).
void TbOffscreenGetCurrent(TbPort** port, void** device);
void TbOffscreenSetCurrent(TbPort* port, void* device);
// Frees a world made by TbOffscreenNew; the current port becomes null when it was it.
void TbOffscreenDispose(TbPort* world);

// Bit copies into the current port, scaled from sourceRect to destRect.
// The port's surface as a 32-bit bit map of its port rectangle, flushed for reading.
// The port must have a surface.
TbBitMap TbPortSurfaceBits(const TbPort& port);
void TbBitsCopy(const TbBitMap& source, const TbRect& sourceRect, const TbRect& destRect, int16_t mode,
    TbRgnHandle maskRegion);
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
// The lines a text breaks into within a width, each as (first, count): a line ends after
// the last space that lets it fit, or at a carriage return; a word wider than the width
// alone is cut where it stops fitting. At least one character a line.
std::vector<std::pair<int16_t, int16_t>> TbTextBoxLines(const void* text, int16_t count, int16_t width);
// The text wrapped into the box's width and drawn line by line from its top, each line
// centred across the box.
void TbTextDrawInBox(const void* text, int16_t count, const TbRect& box);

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

// Recording a picture of the current port: from the begin to the end its drawing
// calls draw nothing and become PICT version 2 opcodes (pen, colours, text settings,
// lines, shapes and arcs with their angles, polygons, text, bits as direct 32-bit
// pixels, and comments as long comments with their data); the end answers the
// picture as a handle (its size word and frame in host order, the rest big-endian,
// as TbPictureDraw takes it). The recording is kept in the port's pictureSave and
// routines and gives them back when it ends; a recording begun inside another hands
// every call on to the outer one too. The end without a recording answers null.
void TbPictureRecordBegin(const TbRect& frame);
Handle TbPictureRecordEnd();
bool TbPictureRecording();
// A routine table put over the recording's own (port->routines) whose put-picture
// routine is not the standard one receives the recorded bytes, from the first, in
// pieces of at most 32,767 bytes, and records them into the recording's picture handle
// (TbPictureRecordPicture: made empty when first asked for, null without a recording).
// The end then answers that handle, with anything recorded after the table was taken
// away added at its size.
Handle TbPictureRecordPicture();
// A picture's stored length in file order: the low 16 bits in the big-endian size
// word, and above 0x7FFF all 32 bits big-endian at offset 16.
void TbPictureStampLength(Handle picture, int32_t length);

// A layer drawing setting that callers switch to 1 around a draw and back after.
int16_t TbOrd61(int16_t value);

// Keeps the current port and its drawing state (pen, patterns, text settings and
// colours) and sets both back at the end of the scope.
class PortSetter {
public:
    PortSetter()
    {
        TbPortGetCurrent(&saved_);
        if (saved_ != nullptr)
            state_ = State::Of(*saved_);
    }
    explicit PortSetter(TbPort* port) : PortSetter() { TbPortSetCurrent(port); }
    ~PortSetter()
    {
        // A port closed meanwhile has no state left to give back.
        if (saved_ != nullptr && saved_->isOpen)
            state_.Into(*saved_);
        TbPortSetCurrent(saved_);
    }
    PortSetter(const PortSetter&) = delete;
    PortSetter& operator=(const PortSetter&) = delete;

private:
    struct State {
        TbPoint penLocation {}, penSize {};
        int16_t penMode = 0, textFont = 0, textMode = 0, textSize = 0;
        TbPattern penPattern {}, backPattern {}, fillPattern {};
        bool penVisible = true;
        uint8_t textFace = 0;
        RGBColor foreColor {}, backColor {};
        static State Of(const TbPort& p)
        {
            return State { p.penLocation, p.penSize, p.penMode, p.textFont, p.textMode, p.textSize, p.penPattern,
                           p.backPattern, p.fillPattern, p.penVisible, p.textFace, p.foreColor, p.backColor };
        }
        void Into(TbPort& p) const
        {
            p.penLocation = penLocation;
            p.penSize = penSize;
            p.penMode = penMode;
            p.textFont = textFont;
            p.textMode = textMode;
            p.textSize = textSize;
            p.penPattern = penPattern;
            p.backPattern = backPattern;
            p.fillPattern = fillPattern;
            p.penVisible = penVisible;
            p.textFace = textFace;
            p.foreColor = foreColor;
            p.backColor = backColor;
        }
    };
    TbPort* saved_ = nullptr;
    State state_;
};

// A scope that makes a window's port current and sets the saved port (and its
// drawing state) back when it ends.
class StPortSetter : public PortSetter {
public:
    explicit StPortSetter(TbPort* windowPort) : PortSetter(windowPort) { }
};

