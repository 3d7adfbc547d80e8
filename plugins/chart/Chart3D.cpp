/*
 * Lays out, draws and hit-tests the frame the 3D chart types share, and answers the chart messages
 * for them. Chart3DLayOut projects the box, scales the value axis, places labels, titles and
 * legend and stores the results in the record; drawing, selection and hit tests read them there,
 * so a change of size, text or data needs a new layout first. Chart3DFit repeats that layout until
 * the bounds match the frame. What differs between types comes through a Chart3DType: its
 * callbacks, its counts and its own block in the record.
 */
#include "plugins/chart/Chart3D.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr Fixed kOne = 0x10000;

uint8_t* Bytes(Handle record) { return ChartRecordBytes(record); }

Fixed Get32At(Handle record, int32_t at) { return ChartRecordGet32(record, at); }

// Copied as bytes, since an offset in the record need not be aligned for the type. A null record
// reads as an empty rectangle, and PutRect then writes nothing.
TbRect RectAt(Handle record, int32_t at)
{
    TbRect r {};
    if (const uint8_t* b = Bytes(record))
        std::memcpy(&r, b + at, 8);
    return r;
}
void PutRect(Handle record, int32_t at, const TbRect& r)
{
    if (uint8_t* b = Bytes(record))
        std::memcpy(b + at, &r, 8);
}

// The corners' model coordinates by slot.
struct Corner {
    bool right, top, back;
};
// Slots 0 to 3 are the front face (left top, left bottom, right bottom, right top) and 4 to 7 the
// same corners at the back. The slot numbers used for walls, grid lines, labels and titles all
// refer to this order, so it cannot change alone.
constexpr Corner kCorners[8] = { { false, true, false }, { false, false, false }, { true, false, false },
                                 { true, true, false },  { false, true, true },   { false, false, true },
                                 { true, false, true },  { true, true, true } };
// In slot order, wall 0 is the back, wall 1 the left side and wall 2 the floor. Each row goes
// round its wall, so that joining the points in turn gives its outline.
constexpr int16_t kWallSlots[3][4] = { { 5, 4, 7, 6 }, { 0, 4, 5, 1 }, { 1, 5, 6, 2 } };

// Rotation of step 1 of the transform.
void Rotate(const Chart3DView& w, Fixed x, Fixed y, Fixed z, Fixed* rx, Fixed* ry)
{
    // Turns about the vertical axis first, then tilts about the horizontal one with the depth the
    // first turn produced; the other order would give another picture. The final depth is not
    // returned, because the projection is parallel and needs only x and y. An angle of 0 skips its
    // step.
    Fixed xr = x, zr = z;
    if (w.angleA != 0) {
        xr = w.rotX + TbFixedMulFraction(x - w.rotX, w.cosA) - TbFixedMulFraction(z - w.rotZ, w.sinA);
        zr = w.rotZ + TbFixedMulFraction(z - w.rotZ, w.cosA) + TbFixedMulFraction(x - w.rotX, w.sinA);
    }
    Fixed yr = y;
    if (w.angleB != 0)
        yr = w.rotY + TbFixedMulFraction(y - w.rotY, w.cosB) - TbFixedMulFraction(zr - w.rotZ, w.sinB);
    *rx = xr;
    *ry = yr;
}

// Scales about the view's centre, which therefore stays where it is.
void ScaleRotated(const Chart3DView& w, Fixed xr, Fixed yr, Fixed* h, Fixed* v)
{
    *h = TbFixedMultiply(xr - w.centreH, w.scale) + w.centreH;
    *v = TbFixedMultiply(yr - w.centreV, w.scale) + w.centreV;
}

bool Shown(uint8_t kind) { return kind != 0; }

// Entry `index` (from 1) of a style table, or false.
bool Entry(Handle table, int16_t index, int32_t size, void* out)
{
    // A style table is a 16-bit count followed by entries of `size` bytes. The count is cut to
    // what the handle really holds: 44 bytes of 14-byte fills hold (44 - 2) / 14 = 3 entries, even
    // if the stored count says 5. Entry 2 then starts at byte 16.
    if (!ChartIsValidHandle(table) || *table == nullptr || TbHandleGetSize(table) < 2 || index < 1)
        return false;
    int16_t count = 0;
    std::memcpy(&count, *table, 2);
    count = int16_t(std::min<int32_t>(count, (TbHandleGetSize(table) - 2) / size));
    if (index > count)
        return false;
    std::memcpy(out, reinterpret_cast<const uint8_t*>(*table) + 2 + (index - 1) * size, size_t(size));
    return true;
}

// Draws back to the first point itself, so callers pass each corner once; at least one point is
// needed.
void Outline(const Chart3DContext& c, int16_t count, const TbPoint* p)
{
    ChartMoveTo(*c.doc, p[0].h, p[0].v);
    for (int16_t i = 1; i < count; ++i)
        ChartLineTo(*c.doc, p[i].h, p[i].v);
    ChartLineTo(*c.doc, p[0].h, p[0].v);
}

void ResetPen(const Chart3DContext& c)
{
    // Acts only while the document is recording; otherwise the pen keeps the size the line style
    // gave it.
    if (c.doc != nullptr && c.doc->recording != 0) {
        ChartEmitLineWidthComment(1, 1);
        TbPenSetSize(1, 1);
    }
}

TbPoint Offset(TbPoint p, TbPoint origin) { return { int16_t(p.v + origin.v), int16_t(p.h + origin.h) }; }

} // namespace

Fixed Chart3DRadians(Fixed degrees) { return TbFixedDivide(degrees, kChartDegreesPerRadian); }

// Rounds halves away from zero, so that both signs behave alike: 1.5 gives 2 and -1.5 gives -2.
// The 64-bit magnitude keeps the most negative value from overflowing.
int16_t Chart3DRound(Fixed value)
{
    const int64_t magnitude = (std::llabs(int64_t(value)) + 0x8000) >> 16;
    return int16_t(value < 0 ? -magnitude : magnitude);
}

Chart3DView Chart3DSetUpView(const TbRect& plot, Fixed vHoriz, Fixed vVert)
{
    Chart3DView w;
    // The view is copied into the record byte for byte, so its padding is cleared too.
    std::memset(&w, 0, sizeof w);
    // The box stays one pixel inside the plot and is as deep as its larger side. A plot 302 wide
    // and 200 high gives W = 300, H = 198 and D = 300, turning about (151, 100, 150).
    const Fixed L = TbIntToFixed(int16_t(plot.left + 1)), R = TbIntToFixed(int16_t(plot.right - 1));
    const Fixed T = TbIntToFixed(int16_t(plot.top + 1)), B = TbIntToFixed(int16_t(plot.bottom - 1));
    const Fixed W = R - L, H = B - T, D = std::max(W, H);
    w.rotX = (L + R) >> 1;
    w.rotY = (T + B) >> 1;
    w.rotZ = D >> 1;
    w.angleA = -vHoriz;
    w.angleB = -vVert;
    const Fixed a = Chart3DRadians(w.angleA), b = Chart3DRadians(w.angleB);
    w.sinA = TbFixedSine(a);
    w.cosA = TbFixedCosine(a);
    w.sinB = TbFixedSine(b);
    w.cosB = TbFixedCosine(b);
    w.x0 = w.rotX - (W >> 1);
    w.x1 = w.x0 + W;
    w.y0 = w.rotY - (H >> 1);
    w.y1 = w.y0 + H;
    w.z0 = 0;
    w.z1 = D;
    Fixed rx[8], ry[8];
    Fixed minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The eight turned corners give the extent the picture would have at scale 1; the scale is
    // then chosen from it.
    for (int i = 0; i < 8; ++i) {
        Rotate(w, kCorners[i].right ? w.x1 : w.x0, kCorners[i].top ? w.y1 : w.y0, kCorners[i].back ? w.z1 : w.z0,
               &rx[i], &ry[i]);
        minX = i == 0 ? rx[i] : std::min(minX, rx[i]);
        maxX = i == 0 ? rx[i] : std::max(maxX, rx[i]);
        minY = i == 0 ? ry[i] : std::min(minY, ry[i]);
        maxY = i == 0 ? ry[i] : std::max(maxY, ry[i]);
    }
    // A plot too small to hold a box is drawn at scale 1 rather than divided by nothing.
    const Fixed sx = maxX > minX && W > 0 ? TbFixedDivide(W, maxX - minX) : kOne;
    const Fixed sy = maxY > minY && H > 0 ? TbFixedDivide(H, maxY - minY) : kOne;
    // The smaller ratio serves both directions, so the turned box fits the plot without being
    // distorted.
    w.scale = std::min(sx, sy);
    w.centreH = w.rotX;
    w.centreV = w.rotY;
    for (int i = 0; i < 8; ++i) {
        Fixed h, v;
        ScaleRotated(w, rx[i], ry[i], &h, &v);
        // Model y grows upward and screen v downward, so v is mirrored about the centre: with the
        // centre at 100, 130 becomes 70. The stored corners are thus in plot coordinates, still
        // unrounded.
        w.corner[i][0] = 2 * w.centreV - v;
        w.corner[i][1] = h;
    }
    return w;
}

// Gives v in the model's upward direction; Chart3DTransform does the mirroring and rounding. Code
// that uses this result directly must mirror it with 2 * centreV - v, as the stored corners are.
void Chart3DProject(const Chart3DView& w, Fixed x, Fixed y, Fixed z, Fixed* h, Fixed* v)
{
    Fixed xr, yr;
    Rotate(w, x, y, z, &xr, &yr);
    ScaleRotated(w, xr, yr, h, v);
}

TbPoint Chart3DTransform(const Chart3DView& w, Fixed x, Fixed y, Fixed z)
{
    Fixed h, v;
    Chart3DProject(w, x, y, z, &h, &v);
    return { Chart3DRound(2 * w.centreV - v), Chart3DRound(h) };
}

// A record smaller than a 3D one gives an all-zero view; its scale of 0 puts every point at (0,
// 0).
Chart3DView Chart3DViewOf(Handle record)
{
    Chart3DView w;
    std::memset(&w, 0, sizeof w);
    if (const uint8_t* b = Bytes(record); b != nullptr && TbHandleGetSize(record) >= kChartRecord3DSize)
        std::memcpy(&w, b + kCr3DView, sizeof w);
    return w;
}

void Chart3DStoreView(Handle record, const Chart3DView& w)
{
    if (uint8_t* b = Bytes(record); b != nullptr && TbHandleGetSize(record) >= kChartRecord3DSize)
        std::memcpy(b + kCr3DView, &w, sizeof w);
}

// The bounds take in labels and titles and may begin left of or above the plot, whose own corner
// is (0, 0). With bounds.left -20 and at.h 100 the origin is 120, so the bounds start at 100 and
// the plot at 120.
Chart3DContext Chart3DContextAt(ChartDocument* doc, Handle record, TbPoint at)
{
    const TbRect bounds = RectAt(record, kCrPlotRect);
    return { doc, record, { int16_t(at.v - bounds.top), int16_t(at.h - bounds.left) }, Chart3DViewOf(record) };
}

Chart3DContext Chart3DContextOf(ChartDocument* doc, Handle record)
{
    const TbRect frame = RectAt(record, kCrFrame);
    return Chart3DContextAt(doc, record, { frame.top, frame.left });
}

TbPoint Chart3DScreen(const Chart3DContext& c, const Chart3DPoint& p)
{
    return Offset(Chart3DTransform(c.view, p.x, p.y, p.z), c.origin);
}

// The index counts from 1 into both style tables. A missing table, a missing entry or kind 0
// leaves out that part alone, so a face can have a fill without a line or the reverse.
void Chart3DDrawPolygon(const Chart3DContext& c, int16_t count, const TbPoint* points, int16_t index, Handle fills,
                        Handle lines)
{
    if (count < 2 || c.doc == nullptr)
        return;
    ChartFillStyle fill {};
    if (fills != nullptr && Entry(fills, index, 14, &fill) && Shown(fill.kind)) {
        TbPattern pattern {};
        ChartApplyFillStyle(*c.doc, fill, &pattern);
        // The line calls between begin and end are gathered into a polygon, which must be disposed
        // of after the fill.
        TbPolygonRecordBegin();
        Outline(c, count, points);
        TbPolygon polygon = TbPolygonRecordEnd();
        TbPolygonFill(polygon, pattern);
        TbPolygonDispose(&polygon);
    }
    ChartLineStyle line {};
    // The line follows the fill, which would otherwise cover the inner half of the outline.
    if (lines != nullptr && Entry(lines, index, 16, &line) && Shown(line.kind)) {
        ChartApplyLineStyle(*c.doc, line);
        Outline(c, count, points);
        ResetPen(c);
    }
}

void Chart3DSelectionMarks(int16_t count, const TbPoint* points)
{
    // Each mark is 7 pixels square with the point in the middle: a point at 10 covers pixels 10 -
    // 3 = 7 to 13.
    for (int16_t i = 0; i < count; ++i)
        TbRectPaint(TbRect { int16_t(points[i].v - 3), int16_t(points[i].h - 3), int16_t(points[i].v + 4),
                             int16_t(points[i].h + 4) });
}

bool Chart3DPolygonHit(const Chart3DContext&, int16_t count, const TbPoint* points, TbPoint at, TbRect* box)
{
    // Fewer than three points enclose nothing. When the region cannot be made, the point counts as
    // missed.
    if (count < 3)
        return false;
    TbRgnHandle region = TbRegionNew();
    if (region == nullptr)
        return false;
    TbRegionSetPolygon(region, points, count);
    const bool hit = TbPointInRegion(at, region);
    // The bounds are copied out before the region that holds them is disposed of.
    if (hit && box != nullptr)
        *box = (*region)->bounds;
    TbRegionDispose(region);
    return hit;
}

// `wall` is 0 to 2. The corners stored in the view are already projected and mirrored, so only
// rounding and the origin remain.
void Chart3DWallPoints(const Chart3DContext& c, int16_t wall, TbPoint points[4])
{
    for (int i = 0; i < 4; ++i) {
        const int16_t slot = kWallSlots[wall][i];
        points[i] = Offset({ Chart3DRound(c.view.corner[slot][0]), Chart3DRound(c.view.corner[slot][1]) }, c.origin);
    }
}

void Chart3DDrawWall(const Chart3DContext& c, int16_t wall)
{
    const uint8_t* b = Bytes(c.record);
    if (b == nullptr || c.doc == nullptr)
        return;
    TbPoint p[4];
    Chart3DWallPoints(c, wall, p);
    ChartLineStyle line;
    ChartFillStyle fill;
    // A wall's entry is its 16-byte line style followed by its 14-byte fill style; Chart3DWallHit
    // reads the kind byte of each at the same places.
    std::memcpy(&line, b + kCr3DWalls + wall * kCr3DWallSize, 16);
    std::memcpy(&fill, b + kCr3DWalls + wall * kCr3DWallSize + 16, 14);
    if (Shown(fill.kind)) {
        TbPattern pattern {};
        ChartApplyFillStyle(*c.doc, fill, &pattern);
        TbPolygonRecordBegin();
        Outline(c, 4, p);
        TbPolygon polygon = TbPolygonRecordEnd();
        TbPolygonFill(polygon, pattern);
        TbPolygonDispose(&polygon);
    }
    if (Shown(line.kind)) {
        ChartApplyLineStyle(*c.doc, line);
        Outline(c, 4, p);
        ResetPen(c);
    }
}

bool Chart3DWallHit(const Chart3DContext& c, int16_t wall, TbPoint at)
{
    const uint8_t* b = Bytes(c.record);
    TbPoint p[4];
    Chart3DWallPoints(c, wall, p);
    // What the wall marks when drawn: its inside when filled, its outline when framed.
    if (b[kCr3DWalls + wall * kCr3DWallSize + 16] != 0 && Chart3DPolygonHit(c, 4, p, at, nullptr))
        return true;
    if (b[kCr3DWalls + wall * kCr3DWallSize] == 0)
        return false;
    for (int i = 0; i < 4; ++i) {
        const TbPoint a = p[i], z = p[(i + 1) % 4];
        // Distance from the point to the nearest place on the edge, t being held between its ends.
        // For an edge from (0, 0) to (10, 0), a point at h 12, v 1 is measured from the end: 4 + 1
        // = 5 exceeds 4, a miss. An edge shrunk to one point takes t = 0 and is not divided by.
        const double dx = z.h - a.h, dy = z.v - a.v, len = dx * dx + dy * dy;
        const double t = len > 0 ? std::clamp(((at.h - a.h) * dx + (at.v - a.v) * dy) / len, 0.0, 1.0) : 0.0;
        const double ex = a.h + t * dx - at.h, ey = a.v + t * dy - at.v;
        if (ex * ex + ey * ey <= 4.0)
            return true;
    }
    return false;
}

// ---- The geometry the types share

Fixed Chart3DGeometry::Height(double value) const
{
    // Written with negated comparisons, so that a value that is not a number also ends at the
    // floor. Within the scale the height is linear: 25 on a scale of 0 to 100 stands a quarter of
    // the way up.
    if (!(value > minimum) || !(maximum > minimum))
        return y0;
    const double k = double(y1 - y0) / (maximum - minimum);
    const double y = double(y0) + (value - minimum) * k;
    // Far beyond the box a level only needs to stay there: 8192 pixels keep every
    // sum of the projection inside 16.16.
    return Fixed(std::clamp(y, -536870912.0, 536870912.0));
}

Chart3DGeometry Chart3DGeometryOf(const Chart3DContext& c)
{
    // A snapshot of the counts, the scale and the box: it must be taken again after a new layout.
    Chart3DGeometry g {};
    g.categories = ChartCategoryCountOf(c.record);
    g.series = ChartSeriesCountOf(c.record);
    const ChartScale s = ChartReadScale(c.record);
    g.minimum = s.minimum;
    g.maximum = s.maximum;
    g.x0 = c.view.x0;
    g.x1 = c.view.x1;
    g.y0 = c.view.y0;
    g.y1 = c.view.y1;
    g.z0 = c.view.z0;
    g.z1 = c.view.z1;
    return g;
}

// In gap mode the value is the gap as a percentage of the block, otherwise the block as a
// percentage of the slot. For a slot of 30 and a value of 50 the first gives 30 / 1.5 = 20 with a
// gap of 10, the second 15. Values outside 0 to 100 are held to that range.
Fixed Chart3DBlockExtent(Fixed slot, bool gapMode, int16_t value)
{
    const double v = std::clamp<int16_t>(value, 0, 100);
    return Fixed(gapMode ? double(slot) / (1.0 + v / 100.0) : double(slot) * v / 100.0);
}

double Chart3DValue(const Chart3DContext& c, int16_t series, int32_t category)
{
    return ChartAxisValue(c.doc, c.record, series, category);
}

Handle Chart3DFills(Handle record) { return ChartHandleOf(ChartRecordGet32(record, kCrFillStyles)); }
Handle Chart3DLines(Handle record) { return ChartHandleOf(ChartRecordGet32(record, kCrLineStyles)); }

// ---- Labels and grid lines

bool Chart3DLabelDrawn(int32_t label, int32_t count, int32_t frequency)
{
    // The last label is drawn whatever the frequency, and a regular one too close before it gives
    // way. With 10 labels and frequency 4 the turns are 1, 5 and 9; 9 is dropped because 10 - 9 is
    // not above 2, leaving 1, 5 and 10.
    const int32_t f = std::clamp<int32_t>(frequency < 1 ? 1 : frequency, 1, std::max<int32_t>(count, 1));
    if (f == 1 || label == count)
        return true;
    return (label - 1) % f == 0 && count - label > f / 2;
}

int16_t Chart3DAutoFrequency(int32_t count, int32_t widest, int32_t span)
{
    if (widest <= 0)
        return 1;
    // Twelve labels with the widest at 40 pixels on a span of 200: five fit, so 12 / 5 + 1 = 3 and
    // every third is drawn. The result goes into one byte of the record, hence the limit of 255.
    const int32_t fits = span / widest;
    if (fits >= count)
        return 1;
    if (fits >= 1)
        return int16_t(std::min<int32_t>(count / fits + 1, 255));
    return 255;
}

namespace {

struct FixedPoint {
    Fixed v, h;
};
FixedPoint Slot(const Chart3DView& w, int16_t slot) { return { w.corner[slot][0], w.corner[slot][1] }; }
// P(k) = a + k (b - a) / n.
FixedPoint Along(FixedPoint a, FixedPoint b, int32_t k, int32_t n)
{
    if (n <= 0)
        return a;
    // The product is taken in 64 bits, since a 16.16 difference times k can exceed 32. k may lie
    // outside 0 to n, which the category labels use to reach half a step before the first line.
    return { Fixed(a.v + int64_t(b.v - a.v) * k / n), Fixed(a.h + int64_t(b.h - a.h) * k / n) };
}
TbPoint Rounded(const Chart3DContext& c, FixedPoint p) { return Offset({ Chart3DRound(p.v), Chart3DRound(p.h) }, c.origin); }

// The number of steps along an axis, not of lines. Five categories take five steps when they stand
// between lines and four when they stand on them. Axis 0 is the categories; any other value is
// treated as the series.
int32_t GridCount(const Chart3DContext& c, int16_t axis)
{
    const uint8_t* b = Bytes(c.record);
    if (axis == 0)
        return std::max<int32_t>(ChartCategoryCountOf(c.record) - (b[kCr3DCategoryOnLines] != 0 ? 1 : 0), 0);
    return std::max<int32_t>(ChartSeriesCountOf(c.record) - (b[kCr3DSeriesOnLines] != 0 ? 1 : 0), 0);
}

ChartTextStyle TextStyleAt(Handle record, int32_t at)
{
    // Taken field by field from the ten stored bytes, so the layout of ChartTextStyle in memory
    // need not match the record's.
    ChartTextStyle t {};
    const uint8_t* b = Bytes(record);
    std::memcpy(&t.font, b + at, 2);
    std::memcpy(&t.size, b + at + 2, 2);
    std::memcpy(&t.face, b + at + 4, 2);
    std::memcpy(&t.colour, b + at + 6, 4);
    return t;
}

void UseLabelStyle(Handle record, int16_t axis)
{
    // A stored size of 0 or less means no style: the text style in force stays.
    const ChartTextStyle t = TextStyleAt(record, kCr3DLabels + axis * kChart3DLabelSize + kChart3DStyleAt);
    if (t.size > 0)
        ChartSetTextStyle(t);
}

// The values of the value axis's steps (bounded).
std::vector<double> ValueSteps(Handle record, bool major)
{
    const ChartScale s = ChartReadScale(record);
    return ChartValueSteps(s, Bytes(record)[kCrAxisKind], major);
}

// As the 2D axes write their values: ten digits, a date as the date.
void ValueText(Handle record, double t, uint8_t* text)
{
    // Writes a length byte and then the characters. On a logarithmic axis t is the exponent, so 3
    // is written as 1000.
    const uint8_t kind = Bytes(record)[kCrAxisKind];
    if (kind == kChartAxisDate) {
        ChartDateText(int32_t(t), text);
        return;
    }
    double v = kind == kChartAxisLog ? std::pow(10.0, t) : t;
    // Steps reached by adding can leave a remainder such as 5.6e-17 where 0 is meant, which would
    // be printed as it stands.
    if (std::fabs(v) < 1e-12)
        v = 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    const size_t n = std::min<size_t>(std::strlen(buffer), 255);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, buffer, n);
}

Fixed ScreenScale(Handle record)
{
    // The factor is in 16.16 pixels per unit of the value axis, as Chart3DLayOut computes it. A
    // factor that is not finite becomes 0, and others are limited so that the conversion to 32
    // bits stays defined.
    double f = 0;
    std::memcpy(&f, Bytes(record) + kCrScaleFactor, 8);
    return std::isfinite(f) ? Fixed(std::clamp(f, -2e9, 2e9)) : 0;
}

} // namespace

std::vector<std::vector<TbPoint>> Chart3DGridLines(const Chart3DContext& c, int16_t axis, bool major)
{
    std::vector<std::vector<TbPoint>> lines;
    const Chart3DView& w = c.view;
    // A value line is the path along the floor's left edge and back edge (corners 1, 5, 6), raised
    // to its level. With minimum 0 and 5 pixels a unit, the step 10 gives d = -50 pixels, negative
    // because v grows downward.
    if (axis == 1) {
        const ChartScale s = ChartReadScale(c.record);
        const Fixed k = ScreenScale(c.record);
        for (double t : ValueSteps(c.record, major)) {
            const Fixed d = -Fixed(std::clamp((t - s.minimum) * double(k), -2e9, 2e9));
            std::vector<TbPoint> line;
            for (int16_t slot : { 1, 5, 6 })
                line.push_back(Rounded(c, { w.corner[slot][0] + d, w.corner[slot][1] }));
            lines.push_back(line);
        }
        return lines;
    }
    const int32_t n = GridCount(c, axis);
    // n steps have n + 1 lines, both edges included. A category line runs along the floor from
    // front to back and up the back wall; a series line runs along the floor from right to left
    // and up the left wall.
    for (int32_t k = 0; k <= n && k <= kChartMaxAxisSteps; ++k) {
        std::vector<TbPoint> line;
        if (axis == 0)
            line = { Rounded(c, Along(Slot(w, 1), Slot(w, 2), k, n)), Rounded(c, Along(Slot(w, 5), Slot(w, 6), k, n)),
                     Rounded(c, Along(Slot(w, 4), Slot(w, 7), k, n)) };
        else
            line = { Rounded(c, Along(Slot(w, 2), Slot(w, 6), k, n)), Rounded(c, Along(Slot(w, 1), Slot(w, 5), k, n)),
                     Rounded(c, Along(Slot(w, 0), Slot(w, 4), k, n)) };
        lines.push_back(line);
    }
    return lines;
}

// Sets the axis's text style in the port and leaves it set, because the measuring depends on it
// and the caller draws with it; layout and drawing save the text state around this. A hidden axis
// gives an empty list and leaves the style alone. The boxes include the context's origin.
std::vector<Chart3DLabel> Chart3DLabels(const Chart3DContext& c, int16_t axis)
{
    std::vector<Chart3DLabel> labels;
    const uint8_t* b = Bytes(c.record);
    if (b == nullptr || b[kCr3DLabels + axis * kChart3DLabelSize] == 0)
        return labels;
    UseLabelStyle(c.record, axis);
    const int16_t line = ChartTextHeight();
    const Chart3DView& w = c.view;
    if (axis == 1) {
        const ChartScale s = ChartReadScale(c.record);
        const Fixed k = ScreenScale(c.record);
        for (double t : ValueSteps(c.record, true)) {
            Chart3DLabel l {};
            ValueText(c.record, t, l.text);
            const Fixed d = -Fixed(std::clamp((t - s.minimum) * double(k), -2e9, 2e9));
            // A value label ends 5 pixels left of the front left edge and is centred on its level:
            // at level 100 with a text height of 12 its box runs from 94 to 106.
            const int16_t v = Chart3DRound(w.corner[1][0] + d);
            const int16_t right = int16_t(Chart3DRound(w.corner[1][1]) - 5);
            const int16_t width = ChartTextWidth(l.text);
            l.box = { int16_t(v - line / 2), int16_t(right - width), int16_t(v - line / 2 + line), right };
            TbRectOffset(&l.box, c.origin.h, c.origin.v);
            l.drawn = true;
            labels.push_back(l);
        }
        return labels;
    }
    const int32_t count = axis == 0 ? ChartCategoryCountOf(c.record) : ChartSeriesCountOf(c.record);
    const int32_t n = GridCount(c, axis);
    const bool onLines = b[axis == 0 ? kCr3DCategoryOnLines : kCr3DSeriesOnLines] != 0;
    const int32_t frequency = b[axis == 0 ? kCr3DCategoryFrequency : kCr3DSeriesFrequency];
    for (int32_t i = 1; i <= count && i <= kChartMaxAxisSteps; ++i) {
        Chart3DLabel l {};
        if (axis == 0)
            ChartTipText(c.doc, kChartTipCategory, c.record, 1, i, nullptr, l.text);
        else
            ChartTipText(c.doc, kChartTipSeries, c.record, int16_t(i), 1, nullptr, l.text);
        const int16_t width = ChartTextWidth(l.text);
        if (axis == 0) {
            // Twice the resolution, so that half a step back stays exact.
            FixedPoint a = Along(Slot(w, 1), Slot(w, 2), 2 * (i - 1) - (onLines ? 1 : 0), 2 * std::max(n, 1));
            FixedPoint z = Along(Slot(w, 1), Slot(w, 2), 2 * i - (onLines ? 1 : 0), 2 * std::max(n, 1));
            const int16_t ha = Chart3DRound(a.h), hz = Chart3DRound(z.h);
            const int16_t left = std::min(ha, hz), right = std::max(ha, hz);
            const int16_t top = int16_t(std::max(Chart3DRound(a.v), Chart3DRound(z.v)) + 5);
            // The box is no wider than the category's step. The full text width is thus lost here,
            // which is why the layout measures the texts again to choose a frequency.
            const int16_t shown = std::min<int16_t>(width, int16_t(right - left));
            const int16_t at = int16_t(left + (right - left - shown) / 2);
            l.box = { top, at, int16_t(top + line), int16_t(at + shown) };
        } else {
            // A series label starts beside one point of the floor's right edge, its line or the
            // middle of its step: for series 1 between lines that is position 1 of 2n.
            FixedPoint p = Along(Slot(w, 2), Slot(w, 6), 2 * (i - 1) + (onLines ? 0 : 1), 2 * std::max(n, 1));
            const int16_t h = int16_t(Chart3DRound(p.h) + 5), v = int16_t(Chart3DRound(p.v) + 5);
            l.box = { v, h, int16_t(v + line), int16_t(h + width) };
        }
        TbRectOffset(&l.box, c.origin.h, c.origin.v);
        // Labels left out by the frequency are returned too, marked as not drawn, since the layout
        // measures all of them before it chooses the frequency.
        l.drawn = Chart3DLabelDrawn(i, count, frequency);
        labels.push_back(l);
    }
    return labels;
}

namespace {

TbRect UnionOf(const std::vector<Chart3DLabel>& labels, bool drawnOnly)
{
    TbRect u {};
    bool any = false;
    for (const Chart3DLabel& l : labels) {
        if (drawnOnly && !l.drawn)
            continue;
        // The union starts from the first label taken rather than from the empty rectangle, which
        // would pull in the point (0, 0). Without any label the result is empty.
        u = any ? TbRect { std::min(u.top, l.box.top), std::min(u.left, l.box.left), std::max(u.bottom, l.box.bottom),
                           std::max(u.right, l.box.right) }
                : l.box;
        any = true;
    }
    return u;
}

bool Empty(const TbRect& r) { return r.bottom <= r.top || r.right <= r.left; }
// An empty side is ignored, so hidden labels and titles do not stretch the bounds toward (0, 0).
TbRect Join(const TbRect& a, const TbRect& b)
{
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return { std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom), std::max(a.right, b.right) };
}

void DrawText(const Chart3DLabel& l)
{
    const int16_t width = ChartTextWidth(l.text);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // Centred in the box; a text wider than its box starts at the left edge and runs past the
    // right one. The baseline lies one ascent below the top. The caller must have set the text
    // style.
    const int16_t h = int16_t(l.box.left + std::max(0, (l.box.right - l.box.left) - width) / 2);
    TbPenSetLocation(h, int16_t(l.box.top + info.ascent));
    TbTextDrawPascal(l.text);
}

void PaintBoxMarks(const TbRect& r)
{
    TbRect marks[8];
    ChartRectangleMarks(r, marks);
    for (const TbRect& m : marks)
        TbRectPaint(m);
}

// A title's text, at most 255 characters.
bool TitleText(Handle record, int16_t axis, uint8_t* text)
{
    const uint8_t* b = Bytes(record);
    text[0] = 0;
    if (b[kCr3DTitles + axis * kChart3DTitleSize] == 0)
        return false;
    Handle h = ChartHandleOf(ChartRecordGet32(record, kCr3DTitles + axis * kChart3DTitleSize + kChart3DTitleText));
    if (!ChartIsValidHandle(h) || *h == nullptr)
        return false;
    const int32_t n = std::min<int32_t>(TbHandleGetSize(h), 255);
    if (n <= 0)
        return false;
    // The length goes into one byte, hence the cut at 255. A hidden title, a missing handle and an
    // empty text all return false with length 0.
    text[0] = uint8_t(n);
    std::memcpy(text + 1, *h, size_t(n));
    return true;
}

// Needs the label bounds, because each title stands 4 pixels outside its axis's labels; without
// labels it goes by the box's corners instead. It is centred along its axis's edge as projected.
void PlaceTitles(const Chart3DContext& c, const TbRect labelBounds[3])
{
    const Chart3DView& w = c.view;
    auto at = [&](int16_t slot) { return TbPoint { Chart3DRound(w.corner[slot][0]), Chart3DRound(w.corner[slot][1]) }; };
    for (int16_t axis = 0; axis < 3; ++axis) {
        uint8_t text[256];
        TbRect r {};
        if (TitleText(c.record, axis, text)) {
            const ChartTextStyle t = TextStyleAt(c.record, kCr3DTitles + axis * kChart3DTitleSize + kChart3DStyleAt);
            if (t.size > 0)
                ChartSetTextStyle(t);
            const int16_t width = ChartTextWidth(text), height = ChartTextHeight();
            const TbPoint p1 = at(1), p2 = at(2), p0 = at(0), p6 = at(6);
            if (axis == 0) {
                const int16_t top = !Empty(labelBounds[0]) ? int16_t(labelBounds[0].bottom + 4) : std::max(p1.v, p2.v);
                const int16_t left = int16_t(std::min(p1.h, p2.h) + (std::abs(p2.h - p1.h) - width) / 2);
                r = { top, left, int16_t(top + height), int16_t(left + width) };
            } else if (axis == 1) {
                const int16_t right =
                    int16_t((!Empty(labelBounds[1]) ? labelBounds[1].left : std::min(p0.h, p1.h)) - 4);
                const int16_t top = int16_t(std::min(p0.v, p1.v) + (std::abs(p1.v - p0.v) - height) / 2);
                r = { top, int16_t(right - width), int16_t(top + height), right };
            } else {
                const int16_t left = int16_t((!Empty(labelBounds[2]) ? labelBounds[2].right : std::max(p2.h, p6.h)) + 4);
                const int16_t top = int16_t(std::min(p2.v, p6.v) + (std::abs(p6.v - p2.v) - height) / 2);
                r = { top, left, int16_t(top + height), int16_t(left + width) };
            }
        }
        // Written for a hidden title as well: the empty rectangle replaces the one from an earlier
        // layout, which hit tests and bounds would otherwise still use.
        PutRect(c.record, kCr3DTitleRects + axis * 8, r);
    }
}

struct OverlapContext {
    ChartDocument* doc;
    Handle record;
    Chart3DView view;
};

// Called back by ChartComputeScale with a trial scale. Chart3DLabels reads its scale from the
// record, so the trial is written there, the labels are placed, and the record is put back before
// the result is judged.
bool ValueLabelsOverlap(const ChartScale& scale, void* context)
{
    auto* o = static_cast<OverlapContext*>(context);
    const ChartScale saved = ChartReadScale(o->record);
    double factor = 0;
    // The factor's eight bytes are kept apart and written back after ChartWriteScale, so the
    // stored factor ends exactly as it was.
    std::memcpy(&factor, Bytes(o->record) + kCrScaleFactor, 8);
    ChartScale trial = scale;
    const double length = double(o->view.corner[1][0] - o->view.corner[0][0]);
    trial.factor = trial.maximum > trial.minimum ? length / (trial.maximum - trial.minimum) : 0;
    ChartWriteScale(o->record, trial);
    const Chart3DContext c { o->doc, o->record, { 0, 0 }, o->view };
    const std::vector<Chart3DLabel> labels = Chart3DLabels(c, 1);
    ChartWriteScale(o->record, saved);
    std::memcpy(Bytes(o->record) + kCrScaleFactor, &factor, 8);
    // Comparing neighbours is enough, as the labels follow the axis in order. Boxes that only
    // touch do not overlap.
    for (size_t i = 1; i < labels.size(); ++i) {
        const TbRect& a = labels[i - 1].box;
        const TbRect& b = labels[i].box;
        if (a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right)
            return true;
    }
    return false;
}

} // namespace

// Takes the size of the plot, not of the whole chart; the bounds that result are usually larger.
// The order matters: labels need the stored scale, titles the label bounds, and the total bounds
// need both. Chart3DFit works back from a wanted total size.
void Chart3DLayOut(ChartDocument* doc, Handle record, int16_t width, int16_t height)
{
    uint8_t* b = Bytes(record);
    if (b == nullptr || TbHandleGetSize(record) < kChartRecord3DSize)
        return;
    ChartTextState text;
    // Measuring changes the port's text style, so it is saved here and restored at the end.
    ChartSaveTextState(&text);
    const TbRect plot { 0, 0, height, width };
    PutRect(record, kCr3DPlot, plot);
    Chart3DView w = Chart3DSetUpView(plot, Get32At(record, kCr3DHoriz), Get32At(record, kCr3DVert));
    Chart3DStoreView(record, w);

    // The value axis along the front left edge.
    ChartScaleRequest q = ChartRequestOf(record);
    q.twoD = false;
    q.crossingFixed = false;
    q.measureLabels = b[kCr3DLabels + kChart3DLabelSize] != 0;
    ChartScale s = ChartReadScale(record);
    // Rounded to whole pixels and at least 1, so that a flattened axis still gives the scale a
    // length to work with.
    const int32_t length = std::max(Chart3DRound(w.corner[1][0]) - Chart3DRound(w.corner[0][0]), 1);
    OverlapContext oc { doc, record, w };
    ChartComputeScale(q, length, kChartMinTickSpacing, &s, &ValueLabelsOverlap, &oc);
    // The factor uses the unrounded edge, so that the highest value lands on the box's corner. An
    // empty range gives 0 and is not divided by.
    const double span = double(w.corner[1][0] - w.corner[0][0]);
    s.factor = s.maximum > s.minimum ? span / (s.maximum - s.minimum) : 0;
    ChartWriteScale(record, s);
    // Fetched anew, as a pointer into the record holds only while its block stays in place.
    b = Bytes(record);

    const Chart3DContext c { doc, record, { 0, 0 }, w };
    TbRect bounds[3] {};
    for (int16_t axis = 0; axis < 3; ++axis) {
        std::vector<Chart3DLabel> labels = Chart3DLabels(c, axis);
        // The value axis has no label frequency: its steps come from the scale, which already
        // tests for overlap.
        const int32_t autoAt = axis == 0 ? kCr3DCategoryAutoFrequency : axis == 2 ? kCr3DSeriesAutoFrequency : -1;
        if (autoAt >= 0 && b[autoAt] != 0 && !labels.empty()) {
            // Measures every text, drawn or not, at its full width, picks the frequency from the
            // span of all boxes, then makes the labels again so that their drawn marks follow it.
            int32_t widest = 0;
            for (const Chart3DLabel& l : labels)
                widest = std::max<int32_t>(widest, ChartTextWidth(l.text));
            const TbRect all = UnionOf(labels, false);
            b[axis == 0 ? kCr3DCategoryFrequency : kCr3DSeriesFrequency] =
                uint8_t(Chart3DAutoFrequency(int32_t(labels.size()), widest, all.right - all.left));
            labels = Chart3DLabels(c, axis);
        }
        // Category and series labels that are left out take no room. Hit tests read these bounds
        // later.
        bounds[axis] = UnionOf(labels, axis != 1);
        PutRect(record, kCr3DLabelBounds + axis * 8, bounds[axis]);
    }
    PlaceTitles(c, bounds);
    // The plot is only the start of the bounds: value labels reach to negative h, titles and
    // legend further still.
    TbRect all = plot;
    for (int16_t axis = 0; axis < 3; ++axis) {
        all = Join(all, bounds[axis]);
        all = Join(all, RectAt(record, kCr3DTitleRects + axis * 8));
    }
    // The legend is placed once the label and title bounds are stored in the record, and is joined
    // in last.
    if (ChartLegendShown(record)) {
        ChartLegendPlace(doc, record, plot);
        all = Join(all, ChartLegendRect(record));
    }
    PutRect(record, kCrPlotRect, all);
    // The chart's size is its bounds'.
    PutRect(record, kCrPlotSize, { 0, 0, int16_t(all.bottom - all.top), int16_t(all.right - all.left) });
    Bytes(record)[kCrChanged] = 1;
    ChartRestoreTextState(text);
}

void Chart3DFit(ChartDocument* doc, Handle record)
{
    if (Bytes(record) == nullptr)
        return;
    const TbRect frame = RectAt(record, kCrFrame);
    // A frame without a size, such as one not yet set, leaves the layout as it is.
    const int16_t fw = int16_t(frame.right - frame.left), fh = int16_t(frame.bottom - frame.top);
    if (fw <= 0 || fh <= 0)
        return;
    // The labels' margins move a little with the plot's size: a few passes settle them,
    // and a pass that would overflow a frame the chart fitted is taken back, so that
    // fitting a fitted chart again changes nothing.
    for (int pass = 0; pass < 6; ++pass) {
        const TbRect bounds = RectAt(record, kCrPlotRect);
        const TbRect plot = RectAt(record, kCr3DPlot);
        const int16_t bw = int16_t(bounds.right - bounds.left), bh = int16_t(bounds.bottom - bounds.top);
        if (fw == bw && fh == bh)
            break;
        // The margins are what the bounds have beyond the plot. With a frame of 300 and bounds of
        // 340 around a plot of 280 they are 60, so the next plot is 240. The plot does not go
        // below 10 pixels.
        int16_t width = plot.right, height = plot.bottom;
        if (fw != bw)
            width = std::max<int16_t>(int16_t(fw - (bw - plot.right)), 10);
        if (fh != bh)
            height = std::max<int16_t>(int16_t(fh - (bh - plot.bottom)), 10);
        // The size would come out the same, so another pass could not improve on it.
        if (width == plot.right && height == plot.bottom)
            break;
        const bool fitted = bw <= fw && bh <= fh;
        Chart3DLayOut(doc, record, width, height);
        const TbRect now = RectAt(record, kCrPlotRect);
        if (fitted && (now.right - now.left > fw || now.bottom - now.top > fh)) {
            Chart3DLayOut(doc, record, plot.right, plot.bottom);
            break;
        }
    }
    // A fitted chart is as large as its frame, whatever a pixel of rounding left over.
    PutRect(record, kCrPlotSize, { 0, 0, fh, fw });
}

namespace {

bool GridShown(Handle record, int16_t axis, bool major, ChartLineStyle* line)
{
    // An axis's grid entry holds the minor lines' shown byte and 16-byte style, then the same for
    // the major ones from byte 17. The style is copied out even when the lines are hidden.
    const uint8_t* g = Bytes(record) + kCr3DGrids + axis * kCr3DGridSize;
    const uint8_t* at = major ? g + 17 : g;
    std::memcpy(line, at + 1, 16);
    return at[0] != 0;
}

void DrawGrid(const Chart3DContext& c, int16_t axis, bool major, int16_t mode)
{
    // Mode 0 draws the lines and mode 1 puts selection marks on their points. Marks appear even
    // when the line kind is 0, but not when the grid is hidden.
    ChartLineStyle line;
    if (!GridShown(c.record, axis, major, &line) || (mode == 0 && line.kind == 0))
        return;
    if (mode == 0)
        ChartApplyLineStyle(*c.doc, line);
    for (const std::vector<TbPoint>& l : Chart3DGridLines(c, axis, major)) {
        if (mode == 1) {
            Chart3DSelectionMarks(int16_t(l.size()), l.data());
            continue;
        }
        ChartMoveTo(*c.doc, l[0].h, l[0].v);
        for (size_t i = 1; i < l.size(); ++i)
            ChartLineTo(*c.doc, l[i].h, l[i].v);
    }
    if (mode == 0)
        ResetPen(c);
}

// Within `slack` pixels of the polyline.
bool NearLine(const std::vector<TbPoint>& l, TbPoint p, double slack)
{
    for (size_t i = 1; i < l.size(); ++i) {
        const double ax = l[i - 1].h, ay = l[i - 1].v, bx = l[i].h, by = l[i].v;
        // Measures to the nearest place on each segment, as Chart3DWallHit does for a wall's
        // edges. A list of one point has no segment and is not hit.
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        double t = len > 0 ? ((p.h - ax) * dx + (p.v - ay) * dy) / len : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = ax + t * dx - p.h, ey = ay + t * dy - p.v;
        if (ex * ex + ey * ey <= slack * slack)
            return true;
    }
    return false;
}

bool GridHit(const Chart3DContext& c, int16_t axis, bool major, TbPoint p)
{
    ChartLineStyle line;
    if (!GridShown(c.record, axis, major, &line))
        return false;
    const double slack = 2.0 + (c.doc != nullptr ? ChartDocToPixels(*c.doc, line.width) / 2.0 : 0.0);
    for (const std::vector<TbPoint>& l : Chart3DGridLines(c, axis, major))
        if (NearLine(l, p, slack))
            return true;
    return false;
}

} // namespace

// Paints from back to front: walls, grid lines, labels, titles, data, legend. HitTest must give
// precedence to what lies on top, so a change here affects it as well. Pen, text state and clip
// are put back at the end.
void Chart3DDraw(ChartDocument* doc, Handle record, const Chart3DType& type)
{
    if (doc == nullptr || TbPortCurrent() == nullptr || Bytes(record) == nullptr)
        return;
    const Chart3DContext c = Chart3DContextOf(doc, record);
    ChartPenState pen;
    ChartSavePen(&pen);
    ChartTextState text;
    ChartSaveTextState(&text);
    TbPenReset();
    TbRgnHandle saved = nullptr;
    ChartSaveClip(&saved);
    {
        // The bounds are intersected with the clip already in force, so the chart does not paint
        // outside what its caller allows. Without the two regions it draws under the caller's clip
        // alone.
        TbRgnHandle clip = TbRegionNew(), current = TbRegionNew();
        if (clip != nullptr && current != nullptr) {
            TbClipGetRegion(current);
            TbRect bounds = RectAt(record, kCrPlotRect);
            TbRectOffset(&bounds, c.origin.h, c.origin.v);
            TbRegionSetRect(clip, bounds);
            TbRegionIntersect(clip, current, clip);
            TbClipSetRegion(clip);
        }
        TbRegionDispose(clip);
        TbRegionDispose(current);
    }
    for (int16_t wall = 0; wall < 3; ++wall)
        Chart3DDrawWall(c, wall);
    DrawGrid(c, 2, true, 0);
    DrawGrid(c, 0, true, 0);
    // The minor value lines come before the major ones, which therefore stay visible where both
    // fall on the same level.
    DrawGrid(c, 1, false, 0);
    DrawGrid(c, 1, true, 0);
    TbPenReset();
    ChartSetBlack();
    for (int16_t axis : { 0, 1, 2 }) {
        UseLabelStyle(record, axis);
        for (const Chart3DLabel& l : Chart3DLabels(c, axis))
            if (l.drawn)
                DrawText(l);
    }
    for (int16_t axis = 0; axis < 3; ++axis) {
        Chart3DLabel title {};
        if (!TitleText(record, axis, title.text))
            continue;
        const ChartTextStyle t = TextStyleAt(record, kCr3DTitles + axis * kChart3DTitleSize + kChart3DStyleAt);
        if (t.size > 0)
            ChartSetTextStyle(t);
        // The place comes from the last layout, so a title changed since then would be drawn in
        // its old box.
        title.box = RectAt(record, kCr3DTitleRects + axis * 8);
        TbRectOffset(&title.box, c.origin.h, c.origin.v);
        DrawText(title);
    }
    Chart3DDataRequest request;
    request.mode = kChart3DDraw;
    if (type.data != nullptr)
        type.data(c, request);
    // The clip is lifted before the legend, which is drawn under the caller's own clip.
    ChartRestoreClip(&saved);
    ChartDrawLegend(doc, record, type.code, c.origin);
    ChartSetPenSize(*doc, 1, 1);
    ChartRestoreTextState(text);
    ChartRestorePen(*doc, pen);
}

// ---- The handler body

namespace {

// The part code goes into the high half and the index into the low one: Part(8, 3) is 0x00080003.
// The unsigned casts keep a negative index from spreading its sign into the code.
int32_t Part(int16_t code, int16_t index) { return int32_t(uint32_t(uint16_t(code)) << 16 | uint16_t(index)); }

int16_t MemoryError()
{
    // Called after a failed allocation: an error code of 0 is replaced, so that the failure is not
    // returned as success.
    const OSErr e = TbMemErrorGet();
    return e != 0 ? int16_t(e) : kChartErrMemory;
}

uint8_t* Block(Handle record) { return Bytes(record) + kCr3DTypeBlock; }

int32_t SizeOf(const Chart3DType& type) { return kChartRecord3DSize + type.blockSize; }

void PutLine(uint8_t* at, uint8_t kind, int16_t shade, int16_t width)
{
    std::memset(at, 0, 16);
    at[0] = kind;
    std::memcpy(at + 6, &shade, 2);
    std::memcpy(at + 14, &width, 2);
}

// The fills new series faces take, in turn.
int32_t PaletteColour(int32_t i)
{
    static const uint32_t kColours[8] = { 0x3366CC00u, 0xDC391200u, 0xFF990000u, 0x10961800u,
                                          0x99009900u, 0x0099C600u, 0xDD447700u, 0x66AA0000u };
    // After eight turns the colours start again, so turn 8 has the colour of turn 0.
    return int32_t(kColours[i % 8]);
}

void DefaultFill(uint8_t* at, int32_t turn)
{
    std::memset(at, 0, 14);
    at[0] = 1;
    const int32_t colour = PaletteColour(turn);
    std::memcpy(at + 2, &colour, 4);
    const int16_t shade = 10000;
    std::memcpy(at + 6, &shade, 2);
}

// Face block by face block, keeping the entries of the series that remain.
int16_t RebuildTables(Handle record, int16_t entries, int16_t oldSeries, int16_t newSeries)
{
    // Turn 0 rebuilds the 14-byte fills and turn 1 the 16-byte lines. Entries lie face by face, so
    // a new series count moves them: going from 2 to 3 series, series 1 of the second face moves
    // from entry 2 + 1 = 3 to 3 + 1 = 4.
    for (int t = 0; t < 2; ++t) {
        const int32_t size = t == 0 ? 14 : 16;
        const int32_t at = t == 0 ? kCrFillStyles : kCrLineStyles;
        Handle old = ChartHandleOf(ChartRecordGet32(record, at));
        int16_t oldCount = 0;
        if (ChartIsValidHandle(old) && *old != nullptr && TbHandleGetSize(old) >= 2) {
            std::memcpy(&oldCount, *old, 2);
            // Held to what the handle can hold, so that a wrong stored count does not lead the
            // copy past its end.
            oldCount = int16_t(std::clamp<int32_t>(oldCount, 0, (TbHandleGetSize(old) - 2) / size));
        }
        const int32_t count = int32_t(entries) * newSeries;
        Handle fresh = ChartNewHandle(2 + count * size);
        // The old table is still in the record at this point, so a failure leaves that table in
        // use.
        if (fresh == nullptr)
            return MemoryError();
        uint8_t* f = reinterpret_cast<uint8_t*>(*fresh);
        const int16_t n16 = int16_t(count);
        std::memcpy(f, &n16, 2);
        // Counts only the fills made new, so added faces take the palette from its first colour.
        int32_t turn = 0;
        for (int16_t face = 0; face < entries; ++face)
            for (int16_t s = 1; s <= newSeries; ++s) {
                uint8_t* e = f + 2 + (face * newSeries + s - 1) * size;
                const int32_t from = face * oldSeries + s;   // 1-based in the old table
                // With an old series count of 0 nothing is carried over and each entry gets a
                // default.
                if (old != nullptr && s <= oldSeries && from <= oldCount) {
                    std::memcpy(e, reinterpret_cast<const uint8_t*>(*old) + 2 + (from - 1) * size, size_t(size));
                } else if (t == 0) {
                    DefaultFill(e, turn++);
                } else {
                    PutLine(e, 1, 10000, 256);
                }
            }
        // Only now, with its entries copied, is the old table freed and the record pointed at the
        // new one.
        ChartDisposeHandle(old);
        ChartRecordSet32(record, at, ChartHandleValue(fresh));
    }
    return 0;
}

void FrameDefaults(const Chart3DType& type, Handle record)
{
    uint8_t* b = Bytes(record);
    for (int16_t axis = 0; axis < 3; ++axis) {
        uint8_t* label = b + kCr3DLabels + axis * kChart3DLabelSize;
        label[0] = 1;
        // Font 0, size 9, plain face, in the order TextStyleAt reads them. The colour's four bytes
        // are left as they are.
        const int16_t style[3] = { 0, 9, 0 };
        std::memcpy(label + kChart3DStyleAt, style, 6);
        uint8_t* title = b + kCr3DTitles + axis * kChart3DTitleSize;
        std::memcpy(title + kChart3DStyleAt, style, 6);
        uint8_t* g = b + kCr3DGrids + axis * kCr3DGridSize;
        PutLine(g + 1, 1, 10000, 256);
        PutLine(g + 18, 1, 10000, 256);
        // Both grids of each axis get a line style, but only the value axis's major one is shown
        // at first.
        g[17] = axis == 1 ? 1 : 0;   // the value axis's major lines
    }
    for (int16_t wall = 0; wall < 3; ++wall) {
        uint8_t* w = b + kCr3DWalls + wall * kCr3DWallSize;
        PutLine(w, 1, 10000, 256);
        // A fill of kind 0: new walls are framed but not filled.
        std::memset(w + 16, 0, 14);
    }
    b[kCr3DCategoryFrequency] = 1;
    b[kCr3DSeriesFrequency] = 1;
    b[kCr3DCategoryAutoFrequency] = 1;
    b[kCr3DSeriesAutoFrequency] = 1;
    b[kCr3DCategoryOnLines] = type.categoryOnLines;
    b[kCr3DSeriesOnLines] = type.seriesOnLines;
    b[kCr3DTipFlags] = kChartTipCategory | kChartTipSeries | kChartTipValue;
}

// Too few categories are reported first when both counts fall short.
int16_t CountsFit(const Chart3DType& type, int32_t categories, int16_t series)
{
    if (categories < type.minCategories)
        return kChartErrTooFewCategories;
    if (series < type.minSeries)
        return kChartErrTooFewSeries;
    return 0;
}

// Keeps the present plot size, so the bounds may come out different from the frame; a caller that
// needs them to match follows with Chart3DFit. Without a plot yet it starts from the frame's size.
void LayOutAgain(ChartDocument* doc, Handle record)
{
    const TbRect plot = RectAt(record, kCr3DPlot);
    const TbRect frame = RectAt(record, kCrFrame);
    int16_t w = plot.right, h = plot.bottom;
    if (w <= 0 || h <= 0) {
        w = std::max<int16_t>(int16_t(frame.right - frame.left), 10);
        h = std::max<int16_t>(int16_t(frame.bottom - frame.top), 10);
    }
    Chart3DLayOut(doc, record, std::max<int16_t>(w, 10), std::max<int16_t>(h, 10));
}

void Recompute(ChartDocument* doc, Handle record)
{
    // The value range comes first, because the layout scales the axis from it, and the fit needs
    // the bounds of that layout.
    ChartValueRangePass(doc, record, kChartStackNone);
    LayOutAgain(doc, record);
    Chart3DFit(doc, record);
}

int16_t Create(const Chart3DType& type, ChartDocument* doc, Handle saved, Handle record)
{
    // The record is brought to exactly this type's size; coming from a type with a larger block,
    // it shrinks.
    if (TbHandleGetSize(record) < SizeOf(type)) {
        if (const int16_t e = ChartGrowChartRecord(record, SizeOf(type)); e != 0)
            return e;
    } else if (TbHandleGetSize(record) > SizeOf(type)) {
        ChartSetHandleSize(record, SizeOf(type));
    }
    if (ChartIsValidHandle(saved) && *saved != nullptr) {
        // A saved block may be shorter or longer than the present one: the missing tail is zero
        // and any excess is dropped.
        std::memset(Block(record), 0, size_t(type.blockSize));
        const int32_t n = std::min<int32_t>(TbHandleGetSize(saved), type.blockSize);
        std::memcpy(Block(record), *saved, size_t(std::max(n, 0)));
        // Bytes are put in order before the conversion, which reads the block's fields. The
        // version is then set to the current one, so the block is not converted twice.
        if (ChartReadingOtherOrder() && type.swapBlock != nullptr)
            type.swapBlock(Block(record));
        if (ChartRecordGet32(record, kCrVersion) == 0 && type.convert != nullptr)
            if (const int16_t e = type.convert(record); e != 0)
                return e;
        ChartRecordSet32(record, kCrVersion, kChartRecordVersion);
        // A record with saved data keeps its frame and style tables; only the type's block was
        // filled in here.
        return 0;
    }
    const int32_t categories = ChartCategoryCountOf(record);
    const int16_t series = ChartSeriesCountOf(record);
    // The counts are tested before the block, frame or tables are written.
    if (const int16_t e = CountsFit(type, categories, series); e != 0)
        return e;
    std::memset(Block(record), 0, size_t(type.blockSize));
    if (type.defaults != nullptr)
        type.defaults(Block(record));
    // A new record's frame is set up here; a chart changing from another 3D type keeps
    // its walls, grid lines and labels, and its faces block by block.
    const uint8_t* b = Bytes(record);
    // Fresh means that every byte from the grid entries up to the view is zero. A frame set up
    // before has at least its line kinds there, so it is not taken for new.
    const bool fresh = std::all_of(b + kCr3DGrids, b + kCr3DView, [](uint8_t v) { return v == 0; });
    int16_t kept = 0;
    if (fresh) {
        FrameDefaults(type, record);
    } else {
        // Whether categories and series stand on the lines depends on the type, so these two do
        // not carry over.
        Bytes(record)[kCr3DCategoryOnLines] = type.categoryOnLines;
        Bytes(record)[kCr3DSeriesOnLines] = type.seriesOnLines;
        kept = series;
    }
    if (const int16_t e = RebuildTables(record, type.entriesPerSeries, kept, series); e != 0)
        return e;
    ChartValueRangePass(doc, record, kChartStackNone);
    return 0;
}

// A part given to messages 17 to 22: (part code, index), or code 0 for none.
struct PartRef {
    int16_t code, index;
    int16_t faceCode;   // kinds 8 and 9: the face code given
    int16_t series;
};

// Turns the language's part kind and number into the codes used here. Code 0, or a code without a
// style, makes StyleOf return null, so an invalid reference changes nothing.
PartRef Decode(const Chart3DType& type, Handle record, int16_t kind, int32_t number)
{
    PartRef p { 0, 0, -1, 0 };
    if (kind == 0) {
        const int32_t selected = ChartRecordGet32(record, kCrSelectedPart);
        p.code = int16_t(selected >> 16);
        p.index = int16_t(selected & 0xFFFF);
        return p;
    }
    if (kind == 1) {
        if (number >= 1 && number <= 3)
            p = { 1, int16_t(number), -1, 0 };
        return p;
    }
    // The language numbers value and series the other way round: 1 becomes axis 2 and 2 becomes
    // axis 1. PartToReference swaps them back.
    if (kind >= 3 && kind <= 7) {
        if (number == 0)
            p = { kind, 0, -1, 0 };
        else if (number == 1)
            p = { kind, 2, -1, 0 };
        else if (number == 2)
            p = { kind, 1, -1, 0 };
        return p;
    }
    if (kind == 8 || kind == 9) {
        // The number is 100 times the series plus a face code: 302 is face 2 of series 3. The type
        // turns the face into a table index, or refuses it with a negative answer. Kinds 8 and 9
        // both become part 8.
        const int32_t series = number / 100;
        if (series < 1 || series > 32767)
            return p;
        const int16_t n = ChartSeriesCountOf(record);
        int16_t index = 0;
        if (type.faceOfCode(int16_t(number % 100), int16_t(series), n, &index) < 0)
            return p;
        return { 8, index, int16_t(number % 100), int16_t(series) };
    }
    return { kind, 0, -1, 0 };
}

// Where a part's style lives: kind 0 line, 1 fill, 2 text; null when it has none.
uint8_t* StyleOf(Handle record, int16_t code, int16_t index, int16_t what)
{
    // The result points into the record or, for a data face, into a style table of its own handle.
    // It holds only until either is resized, so it should be used at once.
    uint8_t* b = Bytes(record);
    switch (code) {
    case 1:
        if (index < 1 || index > 3 || what == 2)
            return nullptr;
        return b + kCr3DWalls + (index - 1) * kCr3DWallSize + (what == 1 ? 16 : 0);
    case 2:
        return b + (what == 0 ? kCrCommon + 14 : what == 1 ? kCrCommon + 30 : kCrCommon + 44);
    case 4:
        return what == 2 && index >= 0 && index <= 2 ? b + kCr3DLabels + index * kChart3DLabelSize + kChart3DStyleAt
                                                     : nullptr;
    case 5:
        return what == 2 && index >= 0 && index <= 2 ? b + kCr3DTitles + index * kChart3DTitleSize + kChart3DStyleAt
                                                     : nullptr;
    case 6:
        // The major lines' style, at byte 18 of the axis's entry; part 7, the minor one, is at
        // byte 1 and exists for the value axis alone.
        return what == 0 && index >= 0 && index <= 2 ? b + kCr3DGrids + index * kCr3DGridSize + 18 : nullptr;
    case 7:
        return what == 0 && index == 1 ? b + kCr3DGrids + index * kCr3DGridSize + 1 : nullptr;
    case 8: {
        if (what == 2)
            return nullptr;
        Handle table = what == 0 ? Chart3DLines(record) : Chart3DFills(record);
        const int32_t size = what == 0 ? 16 : 14;
        if (!ChartIsValidHandle(table) || *table == nullptr || TbHandleGetSize(table) < 2 || index < 1)
            return nullptr;
        int16_t count = 0;
        std::memcpy(&count, *table, 2);
        // The same bound as in Entry: neither the stored count nor the handle's size may be
        // passed.
        if (index > std::min<int32_t>(count, (TbHandleGetSize(table) - 2) / size))
            return nullptr;
        return reinterpret_cast<uint8_t*>(*table) + 2 + (index - 1) * size;
    }
    default: return nullptr;
    }
}

// Indexed by `what`: line, fill, text. The largest, 16, is also the room WriteNote has for the old
// style.
constexpr int32_t kStyleSizes[3] = { 16, 14, 10 };

void WriteNote(Handle record, int16_t what, int16_t flags, int16_t code, int16_t index, const uint8_t* before)
{
    uint8_t* n = Bytes(record) + kCrUndoNote3D;
    // Four 16-bit fields, then the style as it was before the change. The kind is stored plus 1,
    // so that a cleared note reads as nothing to undo.
    const int16_t head[4] = { int16_t(what + 1), flags, code, index };
    std::memset(n, 0, 24);
    std::memcpy(n, head, 8);
    std::memcpy(n + 8, before, size_t(kStyleSizes[what]));
}

bool SetStyleOf(Handle record, int16_t code, int16_t index, int16_t what, const uint8_t* value, int16_t flags)
{
    uint8_t* target = StyleOf(record, code, index, what);
    if (target == nullptr)
        return false;
    // The old style is noted before it is overwritten. ApplyUndo comes through here as well, so
    // undoing leaves a note of its own and a second undo brings the change back.
    WriteNote(record, what, flags, code, index, target);
    target = StyleOf(record, code, index, what);
    if (what == 2)
        ChartApplyTextFields(target, value, flags);
    else
        ChartApplyStyleFields(target, value, flags, what == 0);
    Bytes(record)[kCrChanged] = 1;
    return true;
}

int16_t StyleMessage(const Chart3DType& type, int16_t message, ChartElementStyleMessage* m, Handle record,
                     bool* textChanged)
{
    if (m == nullptr)
        return 0;
    const PartRef p = Decode(type, record, m->kind, m->number);
    // Relies on the order of the message numbers: pen, then fill, then text, get and set together.
    const int16_t what = message <= kChartMsgPenSet ? 0 : message <= kChartMsgFillSet ? 1 : 2;
    const bool set = message == kChartMsgPenSet || message == kChartMsgFillSet || message == kChartMsgTextSet;
    if (!set) {
        const uint8_t* s = StyleOf(record, p.code, p.index, what);
        // Without such a part the caller's style buffer stays as it was, and 0 is still returned.
        if (s != nullptr)
            std::memcpy(m->style, s, size_t(kStyleSizes[what]));
        return 0;
    }
    // Face code 0 stands for the whole series in types that ask for it. With 3 series and 2 faces,
    // series 2 sets entries 2 and 2 + 3 = 5.
    if (p.code == 8 && p.faceCode == 0 && type.everyFaceOnZero) {
        const int16_t n = ChartSeriesCountOf(record);
        for (int16_t face = 0; face < type.entriesPerSeries; ++face)
            SetStyleOf(record, 8, int16_t(p.series + face * n), what, m->style, m->flags);
        return 0;
    }
    const bool done = SetStyleOf(record, p.code, p.index, what, m->style, m->flags);
    // Text changes the room the labels need, so the caller has to lay out again; a new line or
    // fill does not.
    if (done && what == 2)
        *textChanged = true;
    return 0;
}

// Applies the undo note; true when a text style or the legend's place was put back.
bool ApplyUndo(Handle record, bool* layOut)
{
    uint8_t* n = Bytes(record) + kCrUndoNote3D;
    int16_t head[4];
    // The note is copied out first, as SetStyleOf writes a new one in its place.
    std::memcpy(head, n, 8);
    uint8_t before[16];
    std::memcpy(before, n + 8, 16);
    *layOut = false;
    // Kind 5 notes the legend's place: two placement bytes and its rectangle. It is exchanged with
    // the present place, so undoing twice returns to the start.
    if (head[0] == 5) {
        uint8_t* b = Bytes(record);
        uint8_t now[10];
        now[0] = b[kCrLegendHPlace];
        now[1] = b[kCrLegendVPlace];
        std::memcpy(now + 2, b + kCrLegendRect, 8);
        b[kCrLegendHPlace] = before[0];
        b[kCrLegendVPlace] = before[1];
        std::memcpy(b + kCrLegendRect, before + 2, 8);
        std::memcpy(n + 8, now, 10);
        *layOut = true;
        return true;
    }
    if (head[0] < 1 || head[0] > 3)
        return false;
    const int16_t what = int16_t(head[0] - 1);
    // Every field back as it was (a toggled face is not toggled once more).
    int16_t flags = what == 2 ? int16_t(head[1] & ~kChartTextToggle) : head[1];
    if (!SetStyleOf(record, head[2], head[3], what, before, flags))
        return false;
    *layOut = what == 2;
    return true;
}

// The selection marks of a part drawn by the frame.
void DrawSelection(const Chart3DType& type, ChartDocument* doc, Handle record)
{
    // Uses the same context as Chart3DDraw, so the marks fall on what was drawn.
    const Chart3DContext c = Chart3DContextOf(doc, record);
    const int32_t selected = ChartRecordGet32(record, kCrSelectedPart);
    const int16_t code = int16_t(selected >> 16), index = int16_t(selected & 0xFFFF);
    switch (code) {
    case 1:
        if (index >= 1 && index <= 3) {
            TbPoint p[4];
            Chart3DWallPoints(c, int16_t(index - 1), p);
            Chart3DSelectionMarks(4, p);
        }
        break;
    case 2:
        if (ChartLegendShown(record)) {
            TbRect legend = ChartLegendRect(record);
            TbRectOffset(&legend, c.origin.h, c.origin.v);
            PaintBoxMarks(legend);
        }
        break;
    case 4:
        // The value labels are selected as one block, the others label by label.
        if (index == 1) {
            TbRect r = RectAt(record, kCr3DLabelBounds + 8);
            if (!Empty(r)) {
                TbRectOffset(&r, c.origin.h, c.origin.v);
                PaintBoxMarks(r);
            }
        } else if (index == 0 || index == 2) {
            for (const Chart3DLabel& l : Chart3DLabels(c, index))
                if (l.drawn)
                    PaintBoxMarks(l.box);
        }
        break;
    case 5:
        if (index >= 0 && index <= 2) {
            TbRect r = RectAt(record, kCr3DTitleRects + index * 8);
            if (!Empty(r)) {
                TbRectOffset(&r, c.origin.h, c.origin.v);
                PaintBoxMarks(r);
            }
        }
        break;
    case 6:
    case 7:
        if (index >= 0 && index <= 2)
            DrawGrid(c, index, code == 6, 1);
        // Mode 1 marks the line points: code 6 for the major lines, 7 for the minor ones.
        break;
    case 8: {
        Chart3DDataRequest request;
        request.mode = kChart3DSelect;
        request.selected = index;
        if (type.data != nullptr)
            type.data(c, request);
        break;
    }
    default: break;
    }
}

// Runs the type's data callback in hit mode. `hit` is written only when something was found.
bool HitData(const Chart3DType& type, ChartDocument* doc, Handle record, TbPoint at, Chart3DHit* hit)
{
    Chart3DDataRequest request;
    request.mode = kChart3DHit;
    request.at = at;
    if (type.data != nullptr)
        type.data(Chart3DContextOf(doc, record), request);
    if (request.found && hit != nullptr)
        *hit = request.hit;
    return request.found;
}

int32_t HitTest(const Chart3DType& type, ChartDocument* doc, Handle record, TbPoint at)
{
    const Chart3DContext c = Chart3DContextOf(doc, record);
    // Takes a rectangle in plot coordinates and moves it to the origin first. Right and bottom
    // edges are outside, and an empty rectangle contains nothing, so hidden titles are passed
    // over.
    auto inside = [&](TbRect r) {
        if (Empty(r))
            return false;
        TbRectOffset(&r, c.origin.h, c.origin.v);
        return at.v >= r.top && at.v < r.bottom && at.h >= r.left && at.h < r.right;
    };
    // Tried roughly from front to back: legend, titles, labels, data, grid lines, walls. The walls
    // lie behind everything and come last, or they would take the clicks meant for the data.
    if (ChartLegendShown(record) && inside(ChartLegendRect(record)))
        return Part(2, 0);
    for (int16_t axis = 0; axis < 3; ++axis)
        if (inside(RectAt(record, kCr3DTitleRects + axis * 8)))
            return Part(5, axis);
    for (int16_t axis = 0; axis < 3; ++axis) {
        if (!inside(RectAt(record, kCr3DLabelBounds + axis * 8)))
            continue;
        if (axis == 1)
            return Part(4, 1);
        // The bounds of category and series labels include the gaps between them, so each drawn
        // label is tested; a click in a gap goes on to the parts behind.
        for (const Chart3DLabel& l : Chart3DLabels(c, axis))
            if (l.drawn && at.v >= l.box.top && at.v < l.box.bottom && at.h >= l.box.left && at.h < l.box.right)
                return Part(4, axis);
    }
    Chart3DHit hit;
    if (HitData(type, doc, record, at, &hit))
        return Part(8, hit.index);
    if (GridHit(c, 0, true, at))
        return Part(6, 0);
    if (GridHit(c, 2, true, at))
        return Part(6, 2);
    // Where both kinds of value line fall on one level, the major one is chosen, as it is drawn on
    // top.
    if (GridHit(c, 1, true, at))
        return Part(6, 1);
    if (GridHit(c, 1, false, at))
        return Part(7, 1);
    for (int16_t wall = 0; wall < 3; ++wall)
        if (Chart3DWallHit(c, wall, at))
            return Part(1, int16_t(wall + 1));
    return 0;
}

// Message 26: a part code back to the language's kind and number.
void PartToReference(const Chart3DType& type, Handle record, int32_t part, int16_t* kind, int32_t* number)
{
    const int16_t code = int16_t(part >> 16), index = int16_t(part & 0xFFFF);
    *kind = code;
    if (code >= 3 && code <= 7) {
        *number = index == 1 ? 2 : index == 2 ? 1 : index;
        return;
    }
    if (code == 8) {
        // With 3 series, index 5 is series (5 - 1) % 3 + 1 = 2, so its number is the face code
        // plus 200. At least one series is assumed, so the remainder is not taken by zero.
        const int16_t n = std::max<int16_t>(ChartSeriesCountOf(record), 1);
        const int16_t series = int16_t((index - 1) % n + 1);
        *number = type.codeOfIndex(index, n) + 100 * series;
        return;
    }
    *number = index;
}

} // namespace

int16_t ChartRun3DMessage(const Chart3DType& type, ChartDocument* doc, int16_t message, void* data, int32_t* result,
                          Handle record)
{
    if (Bytes(record) == nullptr)
        return kChartErrNotHandle;
    // Handled before the size check, because Create sets the record's size itself.
    if (message == kChartMsgNew) {
        ChartHLock(record);
        const int16_t e = Create(type, doc, static_cast<Handle>(data), record);
        ChartHUnlock(record);
        return e;
    }
    // The record may still have the size of another type; it is grown before the block is touched.
    if (TbHandleGetSize(record) < SizeOf(type))
        if (const int16_t e = ChartGrowChartRecord(record, SizeOf(type)); e != 0)
            return e;
    if (!type.hasTips && message >= 30 && message <= 37)
        return kChartMsgNotHandled;
    // Locked so that pointers into the record stay valid through the case. The cases leave by
    // break and not by return, since the unlock stands after the switch.
    ChartHLock(record);
    int16_t error = 0;
    switch (message) {
    case kChartMsgRelease: break;
    case kChartMsgTypeChanging:
        error = type.checksData ? CountsFit(type, ChartCategoryCountOf(record), ChartSeriesCountOf(record)) : 0;
        break;
    case kChartMsgDuplicate: {
        Handle source = static_cast<Handle>(data);
        // Only a source of the same type and full size has a block with the same layout; otherwise
        // the record keeps its own.
        if (ChartRecordBytes(source) != nullptr && ChartRecordBytes(source)[kCrType] == Bytes(record)[kCrType] &&
            TbHandleGetSize(source) >= SizeOf(type))
            std::memcpy(Block(record), ChartRecordBytes(source) + kCr3DTypeBlock, size_t(type.blockSize));
        break;
    }
    case kChartMsgDraw: Chart3DDraw(doc, record, type); break;
    case kChartMsgDrawSelection: DrawSelection(type, doc, record); break;
    case kChartMsgOptionsGet: {
        // Field 0 holds the count and the options follow from field 1. The caller gets the handle
        // and owns it; with no place to put it, it is freed here.
        Handle h = ChartNewHandle(2 * (type.optionCount + 1));
        if (h == nullptr) {
            error = MemoryError();
            break;
        }
        auto* fields = reinterpret_cast<int16_t*>(*h);
        fields[0] = type.optionCount;
        type.getOptions(Block(record), fields);
        if (auto* out = static_cast<Handle*>(data))
            *out = h;
        else
            ChartDisposeHandle(h);
        break;
    }
    case kChartMsgOptionsSet: {
        Handle h = static_cast<Handle>(data);
        if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < 2)
            break;
        int16_t fields[16];
        // A shorter list is filled up with -1: six bytes set fields 0 to 2 and leave -1 in the
        // rest. At most 16 fields are read.
        std::fill(std::begin(fields), std::end(fields), int16_t(-1));
        const int32_t n = std::min<int32_t>(TbHandleGetSize(h) / 2, 16);
        std::memcpy(fields, *h, size_t(2 * n));
        type.setOptions(Block(record), fields);
        LayOutAgain(doc, record);
        Chart3DFit(doc, record);
        break;
    }
    case 10: {
        int16_t fields[16] = {};
        fields[0] = type.optionCount;
        type.getOptions(Block(record), fields);
        // The dialog works on a copy, so cancelling leaves the block untouched. Accepted options
        // also trigger the value range pass.
        const bool accepted = Chart3DRunOptionsDialog(type, fields);
        if (accepted) {
            type.setOptions(Block(record), fields);
            Recompute(doc, record);
        }
        if (result != nullptr)
            *result = accepted ? 1 : 0;
        break;
    }
    case kChartMsgFrameChanged: {
        const TbRect frame = RectAt(record, kCrFrame);
        const TbRect plot = RectAt(record, kCr3DPlot);
        // Without a plot the frame's size serves as a first guess, which the fit then corrects for
        // the margins.
        if (plot.right <= 0 || plot.bottom <= 0)
            Chart3DLayOut(doc, record, std::max<int16_t>(int16_t(frame.right - frame.left), 10),
                          std::max<int16_t>(int16_t(frame.bottom - frame.top), 10));
        Chart3DFit(doc, record);
        break;
    }
    case kChartMsgRecompute: Recompute(doc, record); break;
    // With arguments, the record takes over their handles; without them, the values are already in
    // the record and only the tables and layout have to follow. The counts and the tables come
    // first, so an error there leaves the old data in the record.
    case kChartMsgNewData: {
        auto* fresh = static_cast<Chart3DNewDataArgs*>(data);
        const int32_t categories = fresh != nullptr ? ChartColumnCount(fresh->categories) : ChartCategoryCountOf(record);
        int16_t series = fresh != nullptr ? ChartSeriesCount(fresh->series) : ChartSeriesCountOf(record);
        if (fresh != nullptr) {
            // The values' own count of categories is their longest series.
            int32_t longest = categories;
            for (int16_t s = 1; s <= series; ++s) {
                ChartSeriesEntry e {};
                if (ChartGetSeries(fresh->series, s, &e))
                    longest = std::max<int32_t>(longest, ChartColumnCount(ChartHandleOf(e.column)));
            }
            error = CountsFit(type, longest, series);
        } else {
            error = CountsFit(type, categories, series);
        }
        if (error != 0)
            break;
        // Values put in place by the caller leave the tables' count as the old one.
        int16_t oldSeries = ChartSeriesCountOf(record);
        // The record's own series count is already the new one here, so the old one is worked out
        // from the fills: 12 entries with 3 for each series mean 4 series.
        if (fresh == nullptr) {
            Handle fills = Chart3DFills(record);
            int16_t count = 0;
            if (ChartIsValidHandle(fills) && *fills != nullptr && TbHandleGetSize(fills) >= 2)
                std::memcpy(&count, *fills, 2);
            oldSeries = int16_t(count / std::max<int16_t>(type.entriesPerSeries, 1));
        }
        error = RebuildTables(record, type.entriesPerSeries, oldSeries, series);
        if (error != 0)
            break;
        if (fresh != nullptr) {
            Handle old = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
            Handle oldCats = ChartHandleOf(ChartRecordGet32(record, kCrCategories));
            Handle oldNames = ChartHandleOf(ChartRecordGet32(record, kCrNames));
            // The old data goes only after the tables were rebuilt, the last step that can return
            // an error.
            ChartDisposeValueArray(&old);
            ChartDisposeDataColumn(&oldCats);
            ChartDisposeDataColumn(&oldNames);
            ChartRecordSet32(record, kCrSeries, ChartHandleValue(fresh->series));
            ChartRecordSet32(record, kCrCategories, ChartHandleValue(fresh->categories));
            ChartRecordSet32(record, kCrNames, ChartHandleValue(fresh->names));
            // The record owns these handles from here on; clearing the fields keeps the same
            // handle from having two owners.
            fresh->series = fresh->categories = fresh->names = nullptr;
        }
        Recompute(doc, record);
        break;
    }
    case kChartMsgLegendChanged:
        LayOutAgain(doc, record);
        Bytes(record)[kCrChanged] = 1;
        Chart3DFit(doc, record);
        break;
    case kChartMsgAxesSwapped:
        if (result != nullptr)
            *result = 0;
        break;
    case kChartMsgHitTest:
        if (data != nullptr && result != nullptr)
            *result = HitTest(type, doc, record, *static_cast<TbPoint*>(data));
        break;
    case kChartMsgPenGet:
    case kChartMsgPenSet:
    case kChartMsgFillGet:
    case kChartMsgFillSet:
    case kChartMsgTextGet:
    case kChartMsgTextSet: {
        bool textChanged = false;
        error = StyleMessage(type, message, static_cast<ChartElementStyleMessage*>(data), record, &textChanged);
        // A new text size changes the margins, so the plot has to be fitted again.
        if (textChanged) {
            LayOutAgain(doc, record);
            Chart3DFit(doc, record);
        }
        break;
    }
    case kChartMsgDrag: {
        bool changed = false;
        const int16_t part = int16_t(ChartRecordGet32(record, kCrSelectedPart) >> 16);
        // Only the legend can be dragged. The result tells whether it moved, and the chart is then
        // laid out again around it.
        if (data != nullptr && part == kChartPartLegend && ChartLegendShown(record))
            changed = ChartDragLegendOf(record, *static_cast<TbPoint*>(data));
        if (changed)
            LayOutAgain(doc, record);
        if (result != nullptr)
            *result = changed ? 1 : 0;
        break;
    }
    case kChartMsgPartReference:
        // `data` serves both ways: it brings the part and takes back the kind, while the number
        // goes into the result. The part is therefore read before either is written.
        if (data != nullptr && result != nullptr) {
            int16_t kind = 0;
            int32_t number = 0;
            PartToReference(type, record, *static_cast<int32_t*>(data), &kind, &number);
            *result = number;
            *static_cast<int32_t*>(data) = kind;
        }
        break;
    case kChartMsgSaveData: {
        // Saves the type's block alone, in the form Create accepts as its saved data. The caller
        // owns the handle.
        Handle h = ChartNewHandle(type.blockSize);
        if (h == nullptr) {
            error = MemoryError();
            break;
        }
        std::memcpy(*h, Block(record), size_t(type.blockSize));
        if (auto* out = static_cast<Handle*>(data))
            *out = h;
        else
            ChartDisposeHandle(h);
        break;
    }
    case kChartMsgFormatMask:
        if (result != nullptr)
            *result = ChartEnabledMaskOfPart(int16_t(ChartRecordGet32(record, kCrSelectedPart) >> 16), true);
        break;
    case 29: {
        bool layOut = false;
        const bool applied = ApplyUndo(record, &layOut);
        // Only text and the legend's place affect the layout, and only these give the result 1; an
        // undone line or fill gives 0.
        if (applied && layOut) {
            LayOutAgain(doc, record);
            Chart3DFit(doc, record);
        }
        if (result != nullptr)
            *result = applied && layOut ? 1 : 0;
        break;
    }
    case kChartMsgTip: {
        auto* tip = static_cast<Chart3DTipRequest*>(data);
        if (tip == nullptr)
            break;
        tip->text[0] = 0;
        Chart3DHit hit;
        // A hit without a category has nothing to describe and counts as not found; the text then
        // stays empty.
        const bool found = HitData(type, doc, record, tip->at, &hit) && hit.category > 0;
        if (found) {
            const uint8_t* b = Bytes(record);
            uint8_t format[16] = {};
            std::memcpy(format, b + kCr3DTipFormat, 14);
            // The format is a length byte and up to 13 characters. A larger stored length is cut,
            // so that reading it stays within the 14 bytes copied.
            format[0] = std::min<uint8_t>(format[0], 13);
            ChartTipText(doc, b[kCr3DTipFlags], record, hit.series, hit.category, format[0] != 0 ? format : nullptr,
                         tip->text);
        }
        if (result != nullptr)
            *result = found ? 1 : 0;
        break;
    }
    case kChartMsgTipsGet:
    case kChartMsgTipsSet: {
        auto* tips = static_cast<uint8_t*>(data);
        if (tips == nullptr)
            break;
        uint8_t* b = Bytes(record);
        if (message == kChartMsgTipsGet) {
            tips[0] = b[kCr3DTipFlags];
            std::memcpy(tips + 1, b + kCr3DTipFormat, 14);
        } else {
            b[kCr3DTipFlags] = tips[0];
            std::memcpy(b + kCr3DTipFormat, tips + 1, 14);
            // Cut when stored as well, so the record does not keep a length beyond its field.
            b[kCr3DTipFormat] = std::min<uint8_t>(b[kCr3DTipFormat], 13);
        }
        break;
    }
    default: error = kChartMsgNotHandled; break;
    }
    ChartHUnlock(record);
    return error;
}

// Each type here must also be registered in ChartInstall3DHandlers, and each code registered there
// must have a case here: Handler uses the result without testing it for null.
const Chart3DType* Chart3DTypeOf(int16_t code)
{
    switch (code) {
    case 100: return &Chart3DColumnType();
    case 101: return &Chart3DLineType();
    case 102: return &Chart3DAreaType();
    case 103: return &Chart3DSurfaceType();
    case 104: return &Chart3DTriangleType();
    case 105: return &Chart3DSpikeType();
    default: return nullptr;
    }
}

namespace {

// A registered handler has no parameter for its type, so the code is built into the function, one
// instance for each type.
template <int16_t Code> int16_t Handler(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    return ChartRun3DMessage(*Chart3DTypeOf(Code), doc, message, data, result, record);
}

} // namespace

void ChartInstall3DHandlers()
{
    ChartRegisterTypeHandler(100, Handler<100>);
    ChartRegisterTypeHandler(101, Handler<101>);
    ChartRegisterTypeHandler(102, Handler<102>);
    ChartRegisterTypeHandler(103, Handler<103>);
    ChartRegisterTypeHandler(104, Handler<104>);
    ChartRegisterTypeHandler(105, Handler<105>);
}
