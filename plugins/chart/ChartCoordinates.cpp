/*
 * Converts between document units, window pixels and 16.16 fixed pixels, and draws lines, arcs and
 * point lists given in document units. At actual size a pixel is 1024 units, and document v grows
 * upward while window v grows downward. The zoom, origin and window offset in the document's
 * settings drive the conversions; drawing first sends a point through the settings' transform,
 * then through the conversion, and last shifts it by half the pen. Point lists are handles with a
 * 16-bit count followed by 8-byte points, numbered from 1. Code that writes the zoom or the
 * transform must keep the values derived from them, zoomH64 and the identity flag, in step.
 */
#include "plugins/chart/ChartCoordinates.h"

#include "plugins/chart/ChartMemory.h"
#include "toolbox/Fixed.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Taken in 64 bits so that the smallest 32-bit value has a magnitude too.
int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Out-of-range results stick at the limit and do not wrap: 40000 becomes 32767, not a negative
// coordinate.
int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Symmetric rounding of a document value to pixels at actual size.
int64_t DocToPixelsAtOne(int64_t value)
{
    const int64_t m = (Abs64(value) + 256) >> 10;
    return value < 0 ? -m : m;
}

int64_t DocToPixels64(const ChartDocument& doc, int64_t value)
{
    if (doc.settings.zoom == kFixedOne)
        return DocToPixelsAtOne(value);
    // The 16.16 product with zoom × 64 is the pixel count as fixed; rounded.
    const int64_t product = (Abs64(value) * int64_t(doc.settings.zoomH64)) >> 16;
    const int64_t m = (product + 0x8000) >> 16;
    return value < 0 ? -m : m;
}

int64_t PixelsToDoc64(const ChartDocument& doc, int64_t pixels)
{
    if (doc.settings.zoom == kFixedOne)
        return pixels * 1024;
    // At zoom 2.0 one pixel is 0x10000 divided by 0x800000, which is 512 units.
    return TbFixedDivide(Fixed(pixels * 65536), doc.settings.zoomH64);
}

int64_t DocToFixed64(const ChartDocument& doc, int64_t value)
{
    // 1024 units are one pixel, or 65536 in fixed, hence the factor 64.
    if (doc.settings.zoom == kFixedOne)
        return value * 64;
    return (value * int64_t(doc.settings.zoomH64)) >> 16;
}

int64_t FixedToDoc64(const ChartDocument& doc, int64_t fixed)
{
    if (doc.settings.zoom == kFixedOne)
        return fixed >> 6;
    // A zoom of 0 answers 0, since the division below would otherwise divide by zero.
    if (doc.settings.zoomH64 == 0)
        return 0;
    return (fixed * 65536) / doc.settings.zoomH64;
}

// The sine and cosine of 16.16 degrees, each rounded to a multiple of 2^-10.
void SineCosine(Fixed degrees, Fract* s, Fract* c)
{
    // The toolbox functions take radians. Rounding the results removes the small error of the
    // conversion, so that quarter turns come out as exact zeros and ones and a transform can
    // become the identity again.
    const Fixed radians = TbFixedDivide(degrees, kChartDegreesPerRadian);
    *s = ChartRoundFraction(TbFixedSine(radians));
    *c = ChartRoundFraction(TbFixedCosine(radians));
}

// Skips the 2-byte count. The pointer goes straight into the block, so it is stale once the list
// is resized or the block moves.
ChartDocPoint* Points(Handle list)
{
    return reinterpret_cast<ChartDocPoint*>(*list + 2);
}

// Checks only that the block can hold a count; ChartPointCount judges how many points really fit.
bool IsPointList(Handle list)
{
    return ChartIsValidHandle(list) && *list != nullptr && TbHandleGetSize(list) >= 2;
}

} // namespace

int16_t ChartDocToPixels(const ChartDocument& doc, int32_t value) { return Clamp16(DocToPixels64(doc, value)); }

int32_t ChartPixelsToDoc(const ChartDocument& doc, int16_t pixels) { return Clamp32(PixelsToDoc64(doc, pixels)); }

int32_t ChartPixelsToDocLarge(const ChartDocument& doc, int32_t pixels)
{
    // The 16-bit limits are left out on both sides except for 32767, so -32768 takes the path
    // below.
    if (pixels > -32768 && pixels < 32768)
        return ChartPixelsToDoc(doc, int16_t(pixels));
    // Beyond 16 bits: value × 1024 ÷ zoom in double precision.
    if (doc.settings.zoomH64 == 0)
        return 0;
    const double quotient = double(pixels) / (double(doc.settings.zoomH64) / 65536.0) * 65536.0;
    return Clamp32(std::llround(quotient));
}

// Unlike ChartDocToPixels, the result is not cut to 16 bits: 40960000 units at actual size give
// 40000 pixels, not 32767.
int32_t ChartDocToPixelsReal(const ChartDocument& doc, int32_t value)
{
    if (doc.settings.zoom == kFixedOne)
        return Clamp32(DocToPixelsAtOne(value));
    return Clamp32(std::llround(double(value) * (double(doc.settings.zoom) / 65536.0) / 1024.0));
}

// The distance from the origin is scaled and the window offset added. The subtraction is done in
// 64 bits, so two far-apart 32-bit values do not overflow.
int16_t ChartDocToWindowH(const ChartDocument& doc, int32_t h)
{
    return Clamp16(doc.settings.windowOffsetH + DocToPixels64(doc, int64_t(h) - doc.settings.originH));
}

// The subtraction is the other way round than for h, which flips the axis: with origin and offset
// 0 at actual size, v = 2048 lands on window v = -2, above the origin.
int16_t ChartDocToWindowV(const ChartDocument& doc, int32_t v)
{
    return Clamp16(doc.settings.windowOffsetV + DocToPixels64(doc, int64_t(doc.settings.originV) - v));
}

int32_t ChartWindowToDocH(const ChartDocument& doc, int16_t h)
{
    return Clamp32(doc.settings.originH + PixelsToDoc64(doc, int32_t(h) - doc.settings.windowOffsetH));
}

// Undoes the flip by measuring from v up to the offset: window v = -2 gives 2048 again in the same
// setting.
int32_t ChartWindowToDocV(const ChartDocument& doc, int16_t v)
{
    return Clamp32(doc.settings.originV + PixelsToDoc64(doc, int32_t(doc.settings.windowOffsetV) - v));
}

// Keeps the fraction of a pixel that ChartDocToWindowH rounds away.
Fixed ChartDocToFixedH(const ChartDocument& doc, int32_t h)
{
    return Clamp32(int64_t(doc.settings.windowOffsetH) * 65536 + DocToFixed64(doc, int64_t(h) - doc.settings.originH));
}

Fixed ChartDocToFixedV(const ChartDocument& doc, int32_t v)
{
    return Clamp32(int64_t(doc.settings.windowOffsetV) * 65536 + DocToFixed64(doc, int64_t(doc.settings.originV) - v));
}

int32_t ChartFixedToDocH(const ChartDocument& doc, Fixed h)
{
    return Clamp32(doc.settings.originH + FixedToDoc64(doc, int64_t(h) - int64_t(doc.settings.windowOffsetH) * 65536));
}

int32_t ChartFixedToDocV(const ChartDocument& doc, Fixed v)
{
    return Clamp32(doc.settings.originV + FixedToDoc64(doc, int64_t(doc.settings.windowOffsetV) * 65536 - v));
}

// Both point types are filled with v before h; swapping the two would still compile.
TbPoint ChartDocToWindowPoint(const ChartDocument& doc, ChartDocPoint p)
{
    return TbPoint { ChartDocToWindowV(doc, p.v), ChartDocToWindowH(doc, p.h) };
}

ChartDocPoint ChartWindowToDocPoint(const ChartDocument& doc, TbPoint p)
{
    return ChartDocPoint { ChartWindowToDocV(doc, p.v), ChartWindowToDocH(doc, p.h) };
}

// A document rectangle has its top above its bottom in value and a window rectangle the reverse.
// The flip in ChartDocToWindowV sorts this out, so no edges are exchanged here.
TbRect ChartDocToWindowRect(const ChartDocument& doc, const ChartDocRect& r)
{
    return TbRect { ChartDocToWindowV(doc, r.top), ChartDocToWindowH(doc, r.left), ChartDocToWindowV(doc, r.bottom),
                    ChartDocToWindowH(doc, r.right) };
}

ChartDocRect ChartWindowToDocRect(const ChartDocument& doc, const TbRect& r)
{
    return ChartDocRect { ChartWindowToDocV(doc, r.top), ChartWindowToDocH(doc, r.left),
                          ChartWindowToDocV(doc, r.bottom), ChartWindowToDocH(doc, r.right) };
}

// The document is not const because its zoom is changed for the length of the conversion.
// ChartSetZoom is used both ways so that zoomH64 follows; a return added between the two calls
// would leave the view at actual size.
TbRect ChartDocToWindowRectAtActualSize(ChartDocument& doc, const ChartDocRect& r)
{
    const Fixed zoom = doc.settings.zoom;
    ChartSetZoom(doc, kFixedOne);
    const TbRect out = ChartDocToWindowRect(doc, r);
    ChartSetZoom(doc, zoom);
    return out;
}

ChartDocRect ChartWindowToDocRectAtActualSize(ChartDocument& doc, const TbRect& r)
{
    const Fixed zoom = doc.settings.zoom;
    ChartSetZoom(doc, kFixedOne);
    const ChartDocRect out = ChartWindowToDocRect(doc, r);
    ChartSetZoom(doc, zoom);
    return out;
}

// Works in document units: h' = a·h + c·v + tx and v' = b·h + d·v + ty, with a to d in 16.16 and
// tx, ty in plain units. Adding 0x8000 before the shift rounds to the nearest unit. The flag alone
// decides the shortcut, so a stale flag would drop the transform.
ChartDocPoint ChartTransformPoint(const ChartDocument& doc, ChartDocPoint p)
{
    const ChartTransform& t = doc.settings.transform;
    if (t.identity)
        return p;
    const int64_t h = ((int64_t(t.a) * p.h + int64_t(t.c) * p.v + 0x8000) >> 16) + t.tx;
    const int64_t v = ((int64_t(t.b) * p.h + int64_t(t.d) * p.v + 0x8000) >> 16) + t.ty;
    return ChartDocPoint { Clamp32(v), Clamp32(h) };
}

// The transform comes first because its offsets are document units, not pixels.
TbPoint ChartTransformToWindow(const ChartDocument& doc, ChartDocPoint p)
{
    return ChartDocToWindowPoint(doc, ChartTransformPoint(doc, p));
}

Fixed ChartIntToFixed(int16_t n) { return TbIntToFixed(n); }

// Halves go away from zero: 1.5 gives 2 and -1.5 gives -2.
int32_t ChartFixedRound(Fixed f)
{
    const int64_t m = (Abs64(f) + 0x8000) >> 16;
    return int32_t(f < 0 ? -m : m);
}

// Takes no account of zoom: 1024 becomes 65536. The shift is done unsigned because of negative
// values, and values must lie within 2^25 of zero to fit.
Fixed ChartDocToFixed(int32_t value) { return Fixed(uint32_t(value) << 6); }

int32_t ChartFixedToDoc(Fixed f) { return f >> 6; }

Fract ChartRoundFraction(Fract f)
{
    // The mask clears the low 20 bits of the 2.30 fraction, leaving steps of 2^-10. 0x3FFFFFFF,
    // just under one, becomes 0x40000000, exactly one.
    const int64_t m = (Abs64(f) + 0x80000) & 0xFFF00000;
    return Clamp32(f < 0 ? -m : m);
}

void ChartFixedToRatio(Fixed f, int16_t* numerator, int16_t* denominator)
{
    // Sixty-fourths, then halved while both stay whole.
    int32_t n = f >> 10;
    int32_t d = 64;
    // 1.5 starts as 96/64 and is halved to 3/2. Zero halves down to 0/1, since the loop ends when
    // the denominator reaches 1.
    while (d > 1 && (n & 1) == 0) {
        n /= 2;
        d /= 2;
    }
    *numerator = Clamp16(n);
    *denominator = int16_t(d);
}

void ChartResetView(ChartDocument& doc)
{
    doc.settings.windowOffsetH = doc.settings.windowOffsetV = 0;
    doc.settings.originH = doc.settings.originV = 0;
    ChartSetZoom(doc, kFixedOne);
    // Only the stored width is cleared; the pen itself keeps its size until ChartSetLineWidth is
    // called.
    doc.settings.lineWidth = 0;
    ChartSetTransformIdentity(doc);
}

void ChartSetTransformIdentity(ChartDocument& doc)
{
    doc.settings.transform = ChartTransform { 1, kFixedOne, 0, 0, kFixedOne, 0, 0 };
}

// Compares the coefficients and ignores the stored flag, so it can be used to work the flag out
// anew.
bool ChartIsTransformIdentity(const ChartTransform& t)
{
    return t.a == kFixedOne && t.d == kFixedOne && t.b == 0 && t.c == 0 && t.tx == 0 && t.ty == 0;
}

// The shift applies after what the transform already does. Moving by 10 and then by -10 can make
// it the identity again, so the flag is worked out each time.
void ChartTranslateTransform(ChartDocument& doc, int32_t dh, int32_t dv)
{
    doc.settings.transform.tx += dh;
    doc.settings.transform.ty += dv;
    doc.settings.transform.identity = ChartIsTransformIdentity(doc.settings.transform) ? 1 : 0;
}

void ChartRotateTransform(ChartDocument& doc, Fixed angle)
{
    Fract s = 0, c = 0;
    SineCosine(angle, &s, &c);
    ChartTransform& t = doc.settings.transform;
    // Both new values of a row need both old ones, hence the copy. tx and ty are turned as well,
    // so the turn is about the document's origin: from the identity, 90 degrees take h = 10, v = 0
    // to h = 0, v = 10.
    const ChartTransform o = t;
    t.a = TbFixedMulFraction(o.a, c) - TbFixedMulFraction(o.b, s);
    t.b = TbFixedMulFraction(o.a, s) + TbFixedMulFraction(o.b, c);
    t.c = TbFixedMulFraction(o.c, c) - TbFixedMulFraction(o.d, s);
    t.d = TbFixedMulFraction(o.c, s) + TbFixedMulFraction(o.d, c);
    t.tx = TbFixedMulFraction(o.tx, c) - TbFixedMulFraction(o.ty, s);
    t.ty = TbFixedMulFraction(o.tx, s) + TbFixedMulFraction(o.ty, c);
    t.identity = ChartIsTransformIdentity(t) ? 1 : 0;
}

// Gauss-Jordan elimination: the steps that turn m into the identity are repeated on inv, which
// starts as the identity and ends as the inverse. A pure shift by 5 and 7 becomes a shift by -5
// and -7.
void ChartInvertTransform(ChartDocument& doc)
{
    ChartTransform& t = doc.settings.transform;
    if (t.identity)
        return;
    // Row vectors: [h v 1] times the matrix whose rows are (a b 0), (c d 0), (tx ty 1).
    Fixed m[3][3] = { { t.a, t.b, 0 }, { t.c, t.d, 0 }, { t.tx, t.ty, kFixedOne } };
    Fixed inv[3][3] = { { kFixedOne, 0, 0 }, { 0, kFixedOne, 0 }, { 0, 0, kFixedOne } };
    for (int col = 0; col < 3; ++col) {
        // A quarter turn has a = 0, which cannot be divided by, so a lower row with a value in
        // this column is swapped in. inv must get the same swap to stay in step.
        if (m[col][col] == 0) {
            int row = col + 1;
            while (row < 3 && m[row][col] == 0)
                ++row;
            if (row == 3)
                continue;
            std::swap(m[col], m[row]);
            std::swap(inv[col], inv[row]);
        }
        const Fixed scale = TbFixedDivide(kFixedOne, m[col][col]);
        for (int j = 0; j < 3; ++j) {
            m[col][j] = TbFixedMultiply(m[col][j], scale);
            inv[col][j] = TbFixedMultiply(inv[col][j], scale);
        }
        for (int row = 0; row < 3; ++row) {
            if (row == col || m[row][col] == 0)
                continue;
            // Kept aside because the loop overwrites m[row][col] itself on the way.
            const Fixed factor = m[row][col];
            for (int j = 0; j < 3; ++j) {
                m[row][j] -= TbFixedMultiply(factor, m[col][j]);
                inv[row][j] -= TbFixedMultiply(factor, inv[col][j]);
            }
        }
    }
    // The third column is not stored, as it is 0, 0, 1 for a transform of this kind.
    t.a = inv[0][0];
    t.b = inv[0][1];
    t.c = inv[1][0];
    t.d = inv[1][1];
    t.tx = inv[2][0];
    t.ty = inv[2][1];
    t.identity = ChartIsTransformIdentity(t) ? 1 : 0;
}

void ChartGetTransform(const ChartDocument& doc, ChartTransform* t) { *t = doc.settings.transform; }

// The identity flag is taken over as given, so the caller must have it agree with the
// coefficients; ChartTransformPoint goes by the flag.
void ChartSetTransform(ChartDocument& doc, const ChartTransform& t) { doc.settings.transform = t; }

// The conversions test zoom but calculate with zoomH64, which is zoom × 64: 1.5 is 0x18000 and
// gives 0x600000. Writing zoom directly would make the two disagree.
void ChartSetZoom(ChartDocument& doc, Fixed zoom)
{
    doc.settings.zoom = zoom;
    doc.settings.zoomH64 = doc.settings.zoomV64 = Fixed(uint32_t(zoom) << 6);
}

void ChartMultiplyZoom(ChartDocument& doc, Fixed factor) { ChartSetZoom(doc, TbFixedMultiply(doc.settings.zoom, factor)); }

void ChartGetOrigin(const ChartDocument& doc, int32_t* h, int32_t* v)
{
    *h = doc.settings.originH;
    *v = doc.settings.originV;
}

// The origin is the document point that appears exactly at the window offset.
void ChartSetOrigin(ChartDocument& doc, int32_t h, int32_t v)
{
    doc.settings.originH = h;
    doc.settings.originV = v;
}

void ChartGetWindowOffset(const ChartDocument& doc, int16_t* h, int16_t* v)
{
    *h = doc.settings.windowOffsetH;
    *v = doc.settings.windowOffsetV;
}

void ChartSetWindowOffset(ChartDocument& doc, int16_t h, int16_t v)
{
    doc.settings.windowOffsetH = h;
    doc.settings.windowOffsetV = v;
}

// The turn is about the origin, so the centre is moved there first and back afterwards; another
// order would swing the drawing away. It is added to the transform already set, and the caller
// ends it by giving the saved one to ChartSetTransform.
void ChartBeginRotatedDrawing(ChartDocument& doc, ChartDocPoint centre, int16_t degrees, ChartTransform* saved)
{
    *saved = doc.settings.transform;
    ChartTranslateTransform(doc, -centre.h, -centre.v);
    ChartRotateTransform(doc, TbIntToFixed(degrees));
    ChartTranslateTransform(doc, centre.h, centre.v);
}

void ChartSetLineWidth(ChartDocument& doc, int16_t width)
{
    // The width is kept in document units even while scaling is suspended, so that
    // ChartResumePenScaling can work out the pen again.
    doc.settings.lineWidth = width;
    if (doc.penScaling < 0) {
        TbPenSetSize(1, 1);
        doc.halfPen = 0;
        return;
    }
    // A line is at least one pixel wide, however small the width or zoom. A pen of 5 pixels has a
    // half pen of 2, one of 4 has 1.
    const int16_t pixels = std::max<int16_t>(1, ChartDocToPixels(doc, width));
    TbPenSetSize(pixels, pixels);
    doc.halfPen = int16_t((pixels - 1) / 2);
}

// The count nests: after two suspends and one resume it is still negative and the pen stays at one
// pixel. Each suspend therefore needs its own resume.
void ChartSuspendPenScaling(ChartDocument& doc)
{
    --doc.penScaling;
    ChartSetLineWidth(doc, doc.settings.lineWidth);
}

void ChartResumePenScaling(ChartDocument& doc)
{
    ++doc.penScaling;
    ChartSetLineWidth(doc, doc.settings.lineWidth);
}

// The pen hangs below and to the right of its position, so it is moved back by half its size to
// centre the line on the point.
void ChartMoveToDoc(const ChartDocument& doc, int32_t h, int32_t v)
{
    const TbPoint p = ChartTransformToWindow(doc, ChartDocPoint { v, h });
    TbPenSetLocation(int16_t(p.h - doc.halfPen), int16_t(p.v - doc.halfPen));
}

void ChartLineToDoc(const ChartDocument& doc, int32_t h, int32_t v)
{
    const TbPoint p = ChartTransformToWindow(doc, ChartDocPoint { v, h });
    TbLineDrawToPoint(int16_t(p.h - doc.halfPen), int16_t(p.v - doc.halfPen));
}

// Drawn as four lines, not as a rectangle, because a transform with a rotation can tilt the sides.
void ChartFrameRectDoc(const ChartDocument& doc, const ChartDocRect& r)
{
    ChartMoveToDoc(doc, r.left, r.top);
    ChartLineToDoc(doc, r.right, r.top);
    ChartLineToDoc(doc, r.right, r.bottom);
    ChartLineToDoc(doc, r.left, r.bottom);
    ChartLineToDoc(doc, r.left, r.top);
}

void ChartPolylineDoc(const ChartDocument& doc, Handle points, bool closed)
{
    const int16_t n = ChartPointCount(points);
    if (n <= 0)
        return;
    const ChartDocPoint first = *ChartPointAt(points, 1);
    ChartMoveToDoc(doc, first.h, first.v);
    for (int16_t i = 2; i <= n; ++i) {
        // The point is copied out, so no pointer into the list is held while drawing.
        const ChartDocPoint p = *ChartPointAt(points, i);
        ChartLineToDoc(doc, p.h, p.v);
    }
    if (closed && n > 1)
        ChartLineToDoc(doc, first.h, first.v);
}

// Draws straight segments between points on an ellipse, with degrees running from the right
// towards larger v. A start of 0, an arc of 90 and 3 segments give points at 0, 30, 60 and 90
// degrees. With inPath the first point is joined to the line already begun.
void ChartArcDoc(const ChartDocument& doc, ChartDocPoint centre, int32_t radiusV, int32_t radiusH, int16_t start,
    int16_t arc, int16_t segments, bool inPath)
{
    // Also keeps the division for the step below from dividing by zero.
    if (segments < 1)
        segments = 1;
    const Fixed startRadians = TbFixedDivide(TbIntToFixed(start), kChartDegreesPerRadian);
    const Fixed stepRadians = TbFixedDivide(TbIntToFixed(arc), kChartDegreesPerRadian) / segments;
    auto at = [&](int16_t i) {
        const Fixed angle = startRadians + stepRadians * i;
        return ChartDocPoint { Clamp32(centre.v + int64_t(TbFixedMulFraction(radiusV, TbFixedSine(angle)))),
                               Clamp32(centre.h + int64_t(TbFixedMulFraction(radiusH, TbFixedCosine(angle)))) };
    };
    const ChartDocPoint first = at(0);
    if (inPath)
        ChartLineToDoc(doc, first.h, first.v);
    else
        ChartMoveToDoc(doc, first.h, first.v);
    ChartDocPoint last = first;
    for (int16_t i = 1; i <= segments; ++i) {
        last = at(i);
        ChartLineToDoc(doc, last.h, last.v);
    }
    if (!inPath && std::abs(int32_t(arc)) < 360) {
        // The radii close the region for filling without being seen.
        TbPort* port = TbPortCurrent();
        const bool shown = port == nullptr || port->penVisible;
        if (port != nullptr)
            port->penVisible = false;
        ChartLineToDoc(doc, centre.h, centre.v);
        ChartLineToDoc(doc, first.h, first.v);
        // Put back to what it was, as the pen may have been hidden before the call.
        if (port != nullptr)
            port->penVisible = shown;
    }
}

// Turns the same way as ChartRotateTransform but leaves the document's transform alone.
ChartDocPoint ChartRotatePointDoc(ChartDocPoint p, ChartDocPoint centre, int16_t degrees)
{
    Fract s = 0, c = 0;
    SineCosine(TbIntToFixed(degrees), &s, &c);
    const int32_t dh = p.h - centre.h, dv = p.v - centre.v;
    const int64_t h = int64_t(TbFixedMulFraction(dh, c)) - TbFixedMulFraction(dv, s);
    const int64_t v = int64_t(TbFixedMulFraction(dh, s)) + TbFixedMulFraction(dv, c);
    return ChartDocPoint { Clamp32(centre.v + v), Clamp32(centre.h + h) };
}

void ChartEmitLineWidthComment(int16_t numerator, int16_t denominator)
{
    // The pen is left with size 0 at position 0, 0, even when no memory is found for the comment,
    // so a caller must set both before drawing on.
    TbPenSetSize(0, 0);
    TbPenSetLocation(0, 0);
    TbLineDrawToPoint(0, 0);
    Handle data = TbHandleNew(4);
    if (data == nullptr)
        return;
    // The picture's byte order: big-endian.
    auto* b = reinterpret_cast<uint8_t*>(*data);
    // A ratio of 3 to 2 is written as the bytes 0, 3, 0, 2.
    b[0] = uint8_t(uint16_t(numerator) >> 8);
    b[1] = uint8_t(numerator);
    b[2] = uint8_t(uint16_t(denominator) >> 8);
    b[3] = uint8_t(denominator);
    TbPictureAddComment(182, data);
    TbHandleDispose(data);
}

// Compares the wanted width with the whole pixels the pen really gets, taken as 1024 units each.
// At actual size a width of 512 is drawn one pixel wide, which gives 1/2.
void ChartLineWidthRatio(const ChartDocument& doc, int32_t width, int16_t* numerator, int16_t* denominator)
{
    const int32_t pixels = std::max<int32_t>(1, ChartDocToPixels(doc, width));
    ChartFixedToRatio(TbFixedQuotient(width, pixels * 1024), numerator, denominator);
}

namespace {

// The offset rounded to the nearest multiple of the step; a half goes to the smaller
// magnitude.
int64_t SnapOffset(int64_t offset, int64_t step)
{
    // With a step of 10, 15 goes to 10 and 16 to 20, and -16 to -20. The step must be above 0,
    // which ChartSnapToGrid checks.
    const int64_t m = Abs64(offset);
    int64_t q = m / step;
    if ((m % step) * 2 > step)
        ++q;
    return offset < 0 ? -q * step : q * step;
}

} // namespace

ChartDocPoint ChartSnapToGrid(const ChartDocument& doc, ChartDocPoint p)
{
    if (!doc.settings.gridOn || doc.settings.gridStep <= 0)
        return p;
    const int64_t h = ChartGridOriginH(doc) + SnapOffset(int64_t(p.h) - ChartGridOriginH(doc), doc.settings.gridStep);
    const int64_t v = ChartGridOriginV(doc) - SnapOffset(int64_t(ChartGridOriginV(doc)) - p.v, doc.settings.gridStep);
    return ChartDocPoint { Clamp32(v), Clamp32(h) };
}

int32_t ChartGridOriginH(const ChartDocument& doc) { return doc.settings.gridOriginH; }

int32_t ChartGridOriginV(const ChartDocument& doc) { return doc.settings.gridOriginV; }

// A negative count makes an empty list. Three points take 2 + 24 = 26 bytes; null is returned when
// there is no memory.
Handle ChartNewPointList(int16_t count)
{
    if (count < 0)
        count = 0;
    Handle h = ChartNewHandle(2 + 8 * int32_t(count));
    if (h != nullptr)
        std::memcpy(*h, &count, 2);
    return h;
}

OSErr ChartResizePointList(Handle list, int16_t count)
{
    if (!IsPointList(list) || count < 0)
        return kChartErrNotHandle;
    // Read before the size changes, because ChartPointCount also depends on the block's size.
    const int16_t old = ChartPointCount(list);
    ChartSetHandleSize(list, 2 + 8 * int32_t(count));
    if (const OSErr e = TbMemErrorGet(); e != 0)
        return e;
    // Added points start at 0, 0: going from 2 to 4 clears 16 bytes from offset 18. The count is
    // written last, so a failed resize leaves the old count in place.
    if (count > old)
        std::memset(*list + 2 + 8 * old, 0, size_t(8 * (count - old)));
    std::memcpy(*list, &count, 2);
    return 0;
}

int16_t ChartPointCount(Handle list)
{
    if (!IsPointList(list))
        return 0;
    int16_t n = 0;
    std::memcpy(&n, *list, 2);
    // A count the block cannot hold is cut to what it holds.
    const int32_t room = (TbHandleGetSize(list) - 2) / 8;
    // A block of 20 bytes has room for 2 points, so a stored count of 5 is read as 2 and a
    // negative one as 0.
    return int16_t(std::clamp<int32_t>(n, 0, room));
}

// The index starts at 1, and anything outside the list gives null. The pointer must be fetched
// again after a resize.
ChartDocPoint* ChartPointAt(Handle list, int16_t index)
{
    if (index < 1 || index > ChartPointCount(list))
        return nullptr;
    return Points(list) + (index - 1);
}

bool ChartGetPointHV(Handle list, int16_t index, int32_t* h, int32_t* v)
{
    const ChartDocPoint* p = ChartPointAt(list, index);
    if (p == nullptr)
        return false;
    *h = p->h;
    *v = p->v;
    return true;
}

bool ChartSetPointHV(Handle list, int16_t index, int32_t h, int32_t v)
{
    ChartDocPoint* p = ChartPointAt(list, index);
    if (p == nullptr)
        return false;
    *p = ChartDocPoint { v, h };
    return true;
}

// The first match wins when a point occurs twice; 0 means not found, which no valid index can be.
int16_t ChartFindPoint(Handle list, ChartDocPoint p)
{
    const int16_t n = ChartPointCount(list);
    for (int16_t i = 1; i <= n; ++i)
        if (ChartPointsEqual(*ChartPointAt(list, i), p))
            return i;
    return 0;
}

OSErr ChartAppendPoint(Handle list, ChartDocPoint p)
{
    const int16_t n = ChartPointCount(list);
    // The count is a signed 16-bit number, so one more point would overflow it.
    if (n == INT16_MAX)
        return kChartErrListFull;
    // A handle that is no point list counts as empty above and is refused here. After a success
    // the new last point exists, so the lookup below cannot be null.
    if (const OSErr e = ChartResizePointList(list, int16_t(n + 1)); e != 0)
        return e;
    *ChartPointAt(list, int16_t(n + 1)) = p;
    return 0;
}

void ChartOffsetPoints(Handle list, int32_t dh, int32_t dv)
{
    const int16_t n = ChartPointCount(list);
    for (int16_t i = 1; i <= n; ++i) {
        ChartDocPoint* p = ChartPointAt(list, i);
        p->h += dh;
        p->v += dv;
    }
}

// Distances from the centre are scaled: with centre 100 and scale 0.5, 140 becomes 120. A negative
// scale mirrors the points.
void ChartScalePoints(Handle list, ChartDocPoint centre, Fixed scaleH, Fixed scaleV)
{
    const int16_t n = ChartPointCount(list);
    for (int16_t i = 1; i <= n; ++i) {
        ChartDocPoint* p = ChartPointAt(list, i);
        p->h = centre.h + TbFixedMultiply(p->h - centre.h, scaleH);
        p->v = centre.v + TbFixedMultiply(p->v - centre.v, scaleV);
    }
}

ChartDocRect ChartPointListBounds(Handle list)
{
    const int16_t n = ChartPointCount(list);
    if (n == 0)
        return ChartDocRect { 0, 0, 0, 0 };
    const ChartDocPoint first = *ChartPointAt(list, 1);
    // Starts from the first point and not from zeros, which would pull the origin into the bounds.
    ChartDocRect r { first.v, first.h, first.v, first.h };
    for (int16_t i = 2; i <= n; ++i)
        ChartExtendDocRect(&r, *ChartPointAt(list, i));
    return r;
}

// Rectangles that merely share an edge do not intersect, nor does one without width or height. The
// larger v is the top, so the vertical test is turned round.
bool ChartRectsIntersect(const ChartDocRect& a, const ChartDocRect& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.bottom, b.bottom) < std::min(a.top, b.top);
}

// Positive amounts shrink and negative ones grow; top is lowered by subtracting because v grows
// upward.
void ChartInsetDocRect(ChartDocRect* r, int32_t dh, int32_t dv)
{
    r->left += dh;
    r->right -= dh;
    r->top -= dv;
    r->bottom += dv;
}

void ChartExtendDocRect(ChartDocRect* r, ChartDocPoint p)
{
    r->left = std::min(r->left, p.h);
    r->right = std::max(r->right, p.h);
    r->top = std::max(r->top, p.v);
    r->bottom = std::min(r->bottom, p.v);
}

// The new rectangle is complete before it is stored, so out may point to a or b.
void ChartUnionDocRect(const ChartDocRect& a, const ChartDocRect& b, ChartDocRect* out)
{
    *out = ChartDocRect { std::max(a.top, b.top), std::min(a.left, b.left), std::min(a.bottom, b.bottom),
                          std::max(a.right, b.right) };
}

// A negative scale exchanges opposite edges, so they are sorted again with the larger v as top.
void ChartScaleDocRect(ChartDocRect* r, ChartDocPoint centre, Fixed scaleH, Fixed scaleV)
{
    const int32_t l = centre.h + TbFixedMultiply(r->left - centre.h, scaleH);
    const int32_t rt = centre.h + TbFixedMultiply(r->right - centre.h, scaleH);
    const int32_t t = centre.v + TbFixedMultiply(r->top - centre.v, scaleV);
    const int32_t b = centre.v + TbFixedMultiply(r->bottom - centre.v, scaleV);
    *r = ChartDocRect { std::max(t, b), std::min(l, rt), std::min(t, b), std::max(l, rt) };
}

bool ChartPointsEqual(ChartDocPoint a, ChartDocPoint b) { return a.v == b.v && a.h == b.h; }

namespace {

// Falls back to the visible bounds while the content rectangle is empty.
TbRect VisibleArea(const ChartDocument& doc)
{
    const TbRect& r = doc.contentRect;
    return r.right > r.left && r.bottom > r.top ? r : doc.visibleBounds;
}

} // namespace

// A selection's bounds win. Otherwise a square of 0x36000 units, 216 pixels at actual size,
// extends right and down from the last click, or from the middle of the visible area if there is
// no click inside it.
ChartDocRect ChartPlacementTarget(const ChartDocument& doc, const ChartDocRect* selectionBounds, const TbPoint* lastClick)
{
    if (selectionBounds != nullptr)
        return *selectionBounds;
    constexpr int32_t kSide = 0x36000;
    const TbRect visible = VisibleArea(doc);
    TbPoint reference { int16_t((visible.top + visible.bottom) / 2), int16_t((visible.left + visible.right) / 2) };
    if (lastClick != nullptr && TbPointInRect(*lastClick, visible))
        reference = *lastClick;
    const ChartDocPoint corner = ChartWindowToDocPoint(doc, reference);
    return ChartDocRect { corner.v, corner.h, corner.v - kSide, corner.h + kSide };
}

// Takes the area's size, cut to what is visible, and places it at the visible top left corner. The
// 10-pixel margin is applied after the conversion, so it does not scale with the zoom: 200 pixels
// leave 180. If 20 pixels or fewer remain either way, the answer is false and frame is untouched.
bool ChartDefaultChartFrame(const ChartDocument& doc, const ChartDocRect& area, TbRect* frame)
{
    const ChartDocRect visible = ChartWindowToDocRect(doc, VisibleArea(doc));
    const int64_t width = std::min<int64_t>(int64_t(visible.right) - visible.left, int64_t(area.right) - area.left);
    const int64_t height = std::min<int64_t>(int64_t(visible.top) - visible.bottom, int64_t(area.top) - area.bottom);
    const ChartDocRect cut { visible.top, visible.left, Clamp32(visible.top - height), Clamp32(visible.left + width) };
    TbRect r = ChartDocToWindowRect(doc, cut);
    TbRectInset(&r, 10, 10);
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    *frame = r;
    return true;
}
