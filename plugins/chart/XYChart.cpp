/*
 * Draws curves of X and Y points with markers, lines, arrows and a fitted line, and keeps the X
 * axis's scale and options in a block behind the common record. ChartXYMessage sends new charts to
 * Create and most other messages to the shared 2D handler, which calls the functions listed in
 * XYType. Data changes run in a fixed order: both ranges, layout, the ranges again, a second
 * layout, then the regression records. Drawing, hit testing and tips read the stored scales and
 * meet in ChartXYScreenPoint. The X values come from the categories or from every other series.
 */
#include "plugins/chart/XYChart.h"

#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/PolarChart.h"
#include "support/data/RealConversions.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The block's real numbers. In memory each is an 8-byte double, in a stored block a 10-byte
// extended, so every slot has ten bytes. StoredBlock and LoadBlock convert just these, so a new
// real in the block must be listed here.
constexpr int32_t kRealSlots[8] = { kXYDataMin, kXYDataMax, kXYMin, kXYMax, kXYMinorStep, kXYMajorStep, kXYFactor,
                                    kXYCrossing };
// Half the side of a marker in pixels, for drawing and hit testing alike.
constexpr int16_t kMarkerHalf = 3;
// How far the arrow's back corners lie behind the tip and to each side. Together they give edges
// 10 pixels long, 22.5 degrees off the line.
constexpr double kArrowBack = 9.23879532;
constexpr double kArrowSide = 3.82683432;

// Copies the bytes because the slots in the block need not be aligned for a double; the three
// helpers below do the same.
double GetReal(const uint8_t* b, int32_t at)
{
    double v = 0;
    std::memcpy(&v, b + at, 8);
    return v;
}
void PutReal(uint8_t* b, int32_t at, double v) { std::memcpy(b + at, &v, 8); }
int16_t Get16(const uint8_t* b, int32_t at)
{
    int16_t v = 0;
    std::memcpy(&v, b + at, 2);
    return v;
}
void Put16(uint8_t* b, int32_t at, int16_t v) { std::memcpy(b + at, &v, 2); }

// Cuts the fraction, so callers round first. Values outside the range stop at 32767 or -32767, and
// infinity or NaN becomes 0, as converting them directly to an integer is undefined.
int16_t Trunc16(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int16_t(std::clamp(std::trunc(v), -32767.0, 32767.0));
}

Handle SeriesList(Handle record) { return ChartHandleOf(ChartRecordGet32(record, kCrSeries)); }
Handle Categories(Handle record) { return ChartHandleOf(ChartRecordGet32(record, kCrCategories)); }

// A series number without an entry gives kChartValueNone, which AxisKindOf turns into -1, so
// CheckData refuses it.
int16_t SeriesKind(Handle record, int16_t series)
{
    ChartSeriesEntry e {};
    if (!ChartGetSeries(SeriesList(record), series, &e))
        return kChartValueNone;
    return ChartColumnKindOf(ChartHandleOf(e.column));
}

// The axis kind numeric data give; -1 for data that are not numbers.
int AxisKindOf(int16_t kind)
{
    // Times share the linear axis with plain numbers; only dates get an axis kind of their own.
    switch (kind) {
    case kChartValueReal:
    case kChartValueInteger:
    case kChartValueLong:
    case kChartValueTime: return kChartAxisLinear;
    case kChartValueDate: return kChartAxisDate;
    default: return -1;
    }
}

// Series 0 stands for the categories. Without shared X, curve 2 takes its X from series 3 and its
// Y from series 4; with it, curve 2 is simply series 2.
int16_t XSeries(Handle record, int16_t curve) { return ChartXYSharedX(record) ? int16_t(0) : int16_t(2 * curve - 1); }
int16_t YSeries(Handle record, int16_t curve) { return ChartXYSharedX(record) ? curve : int16_t(2 * curve); }

// A coordinate in axis units (logarithmic axes: the decimal exponent); false when
// the point has no value there.
bool RawX(ChartDocument* doc, Handle record, int16_t curve, int32_t k, double* x)
{
    const int16_t s = XSeries(record, curve);
    if (s == 0) {
        Handle cats = Categories(record);
        // Categories count from 1; a point past the end of the column has no X, and *x is left as
        // it was.
        if (k < 1 || k > ChartColumnCount(cats))
            return false;
        *x = ChartColumnNumber(doc, false, k, cats);
        return std::isfinite(*x);
    }
    return ChartRawValue(doc, record, s, k, x) && std::isfinite(*x);
}
bool RawY(ChartDocument* doc, Handle record, int16_t curve, int32_t k, double* y)
{
    return ChartRawValue(doc, record, YSeries(record, curve), k, y) && std::isfinite(*y);
}
// Turns a data value into axis units: on a logarithmic axis 1000 becomes 3. Zero and negative
// values have no logarithm and count as exponent 0, the place of the value 1.
double AxisUnits(uint8_t kind, double v) { return kind == kChartAxisLog ? (v > 0 ? std::log10(v) : 0) : v; }

// The X axis's kind is in the XY block, while AxisY takes the Y axis's from the common record.
// RawX and RawY keep the data's own values, for labels and tips.
bool AxisX(ChartDocument* doc, Handle record, int16_t curve, int32_t k, double* x)
{
    if (!RawX(doc, record, curve, k, x))
        return false;
    *x = AxisUnits(ChartXYBlock(record)[kXYKind], *x);
    return true;
}
bool AxisY(ChartDocument* doc, Handle record, int16_t curve, int32_t k, double* y)
{
    if (!RawY(doc, record, curve, k, y))
        return false;
    *y = AxisUnits(ChartRecordBytes(record)[kCrAxisKind], *y);
    return true;
}

// With paired series the length of curve 1's X column serves every curve. Points another curve
// lacks are sorted out one by one when their values are read.
int32_t PointCount(Handle record)
{
    if (ChartXYSharedX(record))
        return ChartCategoryCountOf(record);
    ChartSeriesEntry e {};
    if (!ChartGetSeries(SeriesList(record), 1, &e))
        return 0;
    return ChartColumnCount(ChartHandleOf(e.column));
}

// Checks the data and, when `store`, notes the two axes' kinds.
int16_t CheckData(Handle record, bool store)
{
    uint8_t* b = ChartXYBlock(record);
    // Only storing needs the block; a plain check also works on a record that is about to become
    // an XY chart.
    if (b == nullptr && store)
        return kChartErrNotHandle;
    // Asked before it becomes an XY chart, the record has no block yet: 80 says shared.
    const bool shared = ChartXYSharedX(record) || ChartRecordBytes(record)[kCrType] == 80;
    int xKind = kChartAxisLinear, yKind = kChartAxisLinear;
    if (shared) {
        const int16_t kind = ChartColumnKindOf(Categories(record));
        // Shared X values must be numbers or dates. Times are accepted in a series but not among
        // the categories.
        if (kind != kChartValueReal && kind != kChartValueDate && kind != kChartValueInteger && kind != kChartValueLong)
            return kChartErrDateAxis;
        xKind = AxisKindOf(kind);
    }
    const int16_t series = ChartSeriesCountOf(record);
    // Shared X makes each series a curve; otherwise two series make one and an odd last series is
    // not counted.
    const int16_t curves = shared ? series : int16_t(series / 2);
    if (curves < 1)
        return kChartErrTooFewSeries;
    for (int16_t c = 1; c <= curves; ++c) {
        const int16_t xs = shared ? int16_t(0) : int16_t(2 * c - 1);
        if (xs != 0) {
            const int kind = AxisKindOf(SeriesKind(record, xs));
            if (kind < 0)
                return kChartErrDateAxis;
            // Every series must be numeric, but curve 1 alone decides the axis kind: dates there
            // and numbers in curve 2 still give a date axis.
            xKind = c == 1 ? kind : xKind;
        }
        const int kind = AxisKindOf(SeriesKind(record, shared ? c : int16_t(2 * c)));
        if (kind < 0)
            return kChartErrDateAxis;
        yKind = c == 1 ? kind : yKind;
    }
    if (store) {
        uint8_t* r = ChartRecordBytes(record);
        // A logarithmic axis chosen by the user survives new numbers, but dates replace it. The Y
        // axis follows the same rule.
        if (b[kXYKind] != kChartAxisLog || xKind == kChartAxisDate)
            b[kXYKind] = uint8_t(xKind);
        if (r[kCrAxisKind] != kChartAxisLog || yKind == kChartAxisDate)
            r[kCrAxisKind] = uint8_t(yKind);
    }
    return 0;
}

int16_t Check(ChartDocument*, Handle record) { return CheckData(record, false); }

// Both axes' data ranges.
void Ranges(ChartDocument* doc, Handle record)
{
    uint8_t* b = ChartXYBlock(record);
    if (b == nullptr)
        return;
    const int16_t curves = ChartXYCurveCount(record);
    const int32_t points = PointCount(record);
    bool anyX = false, anyY = false;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    for (int16_t c = 1; c <= curves; ++c)
        for (int32_t k = 1; k <= points; ++k) {
            double x = 0, y = 0;
            // X and Y are ranged apart, so a point that lacks its Y still widens the X range. Both
            // are in axis units, exponents on a logarithmic axis.
            if (AxisX(doc, record, c, k, &x)) {
                xlo = anyX ? std::min(xlo, x) : x;
                xhi = anyX ? std::max(xhi, x) : x;
                anyX = true;
            }
            if (AxisY(doc, record, c, k, &y)) {
                ylo = anyY ? std::min(ylo, y) : y;
                yhi = anyY ? std::max(yhi, y) : y;
                anyY = true;
            }
        }
    // A range without width would leave nothing to scale by. Equal values of 5 give 5 to 6, and no
    // values at all give 0 to 1.
    if (xlo == xhi)
        xhi = xlo + 1;
    if (ylo == yhi)
        yhi = ylo + 1;
    // The record lives in a handle, whose memory may move while the data are read, so the block's
    // address is taken again before writing.
    b = ChartXYBlock(record);
    PutReal(b, kXYDataMin, xlo);
    PutReal(b, kXYDataMax, xhi);
    uint8_t* r = ChartRecordBytes(record);
    PutReal(r, kCrDataMin, ylo);
    PutReal(r, kCrDataMax, yhi);
}

// Disposes of the regression records and clears their handle in the block, so that a second call
// finds nothing to free. The shared handler reaches it through releaseExtra.
void ReleaseRegression(Handle record)
{
    uint8_t* b = ChartXYBlock(record);
    if (b == nullptr)
        return;
    int32_t value = 0;
    std::memcpy(&value, b + kXYRegression, 4);
    Handle h = ChartHandleOf(value);
    ChartDisposeAndClear(&h);
    value = 0;
    std::memcpy(ChartXYBlock(record) + kXYRegression, &value, 4);
}

// Built anew from the points; without memory no lines are drawn.
void BuildRegression(ChartDocument* doc, Handle record)
{
    // The old records go first; if the new handle cannot be had, the block holds none and
    // ChartXYStoredRegression answers false.
    ReleaseRegression(record);
    const int16_t curves = ChartXYCurveCount(record);
    if (curves < 1)
        return;
    Handle h = ChartNewHandle(curves * kChartRegressionSize);
    if (h == nullptr)
        return;
    for (int16_t c = 1; c <= curves; ++c) {
        const ChartRegression g = ChartXYRegressionOf(doc, record, c);
        // The handle is followed anew for each curve, after the calculation, because its memory
        // may have moved meanwhile.
        uint8_t* e = reinterpret_cast<uint8_t*>(*h) + (c - 1) * kChartRegressionSize;
        std::memset(e, 0, kChartRegressionSize);
        // An entry has the slope at 0, the vertical flag at 8, the intercept at 10 and the mean X
        // at 18. ChartXYStoredRegression reads the same offsets, so both must change together.
        std::memcpy(e, &g.slope, 8);
        e[8] = g.vertical ? 1 : 0;
        std::memcpy(e + 10, &g.intercept, 8);
        std::memcpy(e + 18, &g.meanX, 8);
    }
    // The block learns of the handle only when every entry is filled.
    const int32_t value = ChartHandleValue(h);
    std::memcpy(ChartXYBlock(record) + kXYRegression, &value, 4);
}

// Gives an axis from 0 to 1 with factor 1, round markers and plain lines. The regression handle is
// cleared without being freed, so a caller with records in use must release them first, as Create
// does when loading.
void BlockDefaults(uint8_t* b)
{
    std::memset(b, 0, kChartXYBlockSize);
    // Sets four flag bytes at once, starting with the automatic minimum.
    std::memset(b + kXYAutoMin, 1, 4);
    PutReal(b, kXYMax, 1);
    Put16(b, kXYMinorUnit, 1);
    PutReal(b, kXYMinorStep, 0.2);
    Put16(b, kXYMajorUnit, 1);
    PutReal(b, kXYMajorStep, 1);
    PutReal(b, kXYFactor, 1);
    b[kXYShape] = 1;
    b[kXYLineKind] = 1;
}

int16_t Defaults(ChartDocument*, Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    // The X axis draws its own labels; the category axis shows none.
    r[kCrCategoryLabelPlace] = 0;
    r[kCrCategoryTick] = 0;
    ChartRecordSet16(record, kCrDepth, 0);
    ChartRecordSet16(record, kCrDepth + 2, 0);
    // Storing the axis kinds needs the XY block, so the record must have been grown before this
    // runs.
    return CheckData(record, true);
}

// Measures the current font, so the font must be set before the call.
int16_t LineHeight()
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    return int16_t(info.ascent + info.descent + info.leading);
}

// The X axis's labels use the first axis label block, and the point labels borrow the same style.
void UseXLabelFont(Handle record)
{
    ChartTextStyle t {};
    std::memcpy(&t, ChartRecordBytes(record) + kCrAxisLabels2D + kCrLabelBlockText, 10);
    ChartSetTextStyle(t);
}

// Writes a Pascal string with its length byte first. Date steps are rounded to a whole number
// before they become text; on a logarithmic axis the step 2 is written as 100; numbers nearer to
// zero than 1e-12 are written as 0.
void XLabelText(Handle record, double t, uint8_t* text)
{
    const uint8_t kind = ChartXYBlock(record)[kXYKind];
    char buffer[64];
    if (kind == kChartAxisDate) {
        ChartDateText(int32_t(std::lround(t)), text);
        return;
    }
    {
        const double v = kind == kChartAxisLog ? std::pow(10.0, t) : t;
        std::snprintf(buffer, sizeof buffer, "%.10g", std::fabs(v) < 1e-12 ? 0.0 : v);
    }
    text[0] = uint8_t(std::strlen(buffer));
    std::memcpy(text + 1, buffer, text[0]);
}

// Pixels from the axis's start, with the fraction cut off: with minimum 0 and factor 2.5, the
// value 3 lies at 7. Values at or below the minimum, NaN included, give 0.
int32_t XOffset(const ChartScale& s, double x)
{
    if (!(x > s.minimum))
        return 0;
    return int32_t(std::clamp((x - s.minimum) * (std::isfinite(s.factor) ? s.factor : 0), -32767.0, 32767.0));
}

// Tells ChartComputeScale whether the labels of a scale on trial run into each other. A label of
// width 15 reaches 7 pixels left and 8 right of its step; the next may touch that edge but not
// cross it. It measures in the current font, so Geometry sets the font just before.
bool XLabelsOverlap(const ChartScale& s, void* context)
{
    Handle record = static_cast<Handle>(context);
    int32_t lastRight = INT32_MIN;
    for (double t : ChartValueSteps(s, ChartXYBlock(record)[kXYKind], true)) {
        uint8_t text[256];
        XLabelText(record, t, text);
        const int32_t w = TbTextMeasurePascal(text);
        const int32_t centre = XOffset(s, t);
        if (centre - w / 2 < lastRight)
            return true;
        lastRight = centre + w - w / 2;
    }
    return false;
}

// Gathers what ChartComputeScale needs for the X axis from the block, so Ranges must have stored
// the data's minimum and maximum already.
ChartScaleRequest XRequest(Handle record)
{
    const uint8_t* b = ChartXYBlock(record);
    ChartScaleRequest q;
    q.kind = b[kXYKind];
    q.autoMin = b[kXYAutoMin] != 0;
    q.autoMax = b[kXYAutoMax] != 0;
    q.autoMinor = b[kXYAutoMinor] != 0;
    q.autoMajor = b[kXYAutoMajor] != 0;
    q.dataMin = GetReal(b, kXYDataMin);
    q.dataMax = GetReal(b, kXYDataMax);
    q.measureLabels = true;
    return q;
}

// The frame is laid out again with a line below the plot for the X labels, then the
// X axis is scaled along the plot's width.
int16_t Geometry(ChartDocument* doc, Handle record)
{
    if (ChartXYBlock(record) == nullptr)
        return kChartErrNotHandle;
    TbRect frame {};
    std::memcpy(&frame, ChartRecordBytes(record) + kCrFrame, 8);
    // The layout works in the frame's own coordinates, starting at 0, 0, whatever the frame's
    // place in the window.
    TbRect available { 0, 0, int16_t(frame.bottom - frame.top), int16_t(frame.right - frame.left) };
    // The legend takes its share first; the line for the labels then comes off what is left.
    ChartLegendTakeSpace(doc, record, &available);
    UseXLabelFont(record);
    // Room for one line of labels and 4 pixels: a bottom of 200 and a line height of 12 leave 184.
    // At least 10 pixels of height remain, even in a tiny frame.
    available.bottom = int16_t(std::max<int32_t>(available.top + 10, available.bottom - LineHeight() - 4));
    ChartFitFrame(doc, record, false, available);
    const ChartFrameLayout f = ChartFrameOf(record, false);
    // Fitting the frame may have set another font, and XLabelsOverlap measures in the current one.
    UseXLabelFont(record);
    ChartScale s = ChartXYScale(record);
    // A plot without width still gets 1 pixel to scale along.
    ChartComputeScale(XRequest(record), std::max(1, f.plot.right - f.plot.left), kChartMinTickSpacing, &s,
                      XLabelsOverlap, record);
    ChartXYSetScale(record, s);
    return 0;
}

void StyledLine(ChartDocument& doc, TbPoint a, TbPoint b)
{
    ChartMoveTo(doc, a.h, a.v);
    ChartLineTo(doc, b.h, b.v);
}

TbPoint Moved(TbPoint p, TbPoint o) { return { int16_t(p.v + o.v), int16_t(p.h + o.h) }; }

// Draws the vertical lines at the X axis's steps. Bits 8 and 4 of the grid byte show the major and
// minor lines, and the pen is the first 16 bytes of the grid block.
void XGrid(ChartDocument& doc, Handle record, TbPoint o, bool major)
{
    const uint8_t* r = ChartRecordBytes(record);
    if ((r[kCrGridShown] & (major ? 8 : 4)) == 0)
        return;
    ChartLineStyle pen {};
    std::memcpy(&pen, r + (major ? kCrMajorGrid2D : kCrMinorGrid2D), 16);
    if (pen.kind == 0)
        return;
    ChartApplyLineStyle(doc, pen);
    const ChartFrameLayout f = ChartFrameOf(record, false);
    const ChartScale s = ChartXYScale(record);
    for (double t : ChartValueSteps(s, ChartXYBlock(record)[kXYKind], major)) {
        // Only the horizontal place is used; the Y maximum just serves as a valid second
        // coordinate, as the line runs over the plot's full height.
        const TbPoint top = ChartXYScreenPoint(record, t, ChartReadScale(record).maximum);
        if (top.h > f.plot.right)
            break;
        StyledLine(doc, Moved({ f.plot.top, top.h }, o), Moved({ f.plot.bottom, top.h }, o));
    }
    ChartSetPenSize(doc, 1, 1);
}

void XLabels(Handle record, TbPoint o)
{
    const uint8_t* r = ChartRecordBytes(record);
    const ChartFrameLayout f = ChartFrameOf(record, false);
    const ChartScale s = ChartXYScale(record);
    UseXLabelFont(record);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const bool reversed = r[kCrCategoryReversed] != 0;
    int index = 0;
    for (double t : ChartValueSteps(s, ChartXYBlock(record)[kXYKind], true)) {
        const int32_t x = XOffset(s, t);
        // A reversed axis counts its offsets from the right edge. The first label outside the plot
        // on either side ends the loop.
        const int32_t h = reversed ? f.plot.right - x : f.plot.left + x;
        if (h < f.plot.left || h > f.plot.right)
            break;
        uint8_t text[256];
        XLabelText(record, t, text);
        const int16_t w = TbTextMeasurePascal(text);
        // Orientation 4 staggers the labels: the first, third and so on stay on the upper line,
        // the others go one line height lower.
        const int16_t down = r[kCrCategoryLabelOrientation] == 4 && (index++ % 2) == 1 ? LineHeight() : int16_t(0);
        TbPenSetLocation(int16_t(h - w / 2 + o.h), int16_t(f.plot.bottom + 3 + info.ascent + down + o.v));
        TbTextDrawPascal(text);
    }
}

// Draws shape 1 as a circle, 2 as a square and 3 as a star of four lines; shape 0 draws nothing. A
// null fill or pen leaves that part out. The star takes the fill's pattern and does without the
// pen, so it needs a fill to appear.
void Marker(ChartDocument& doc, uint8_t shape, TbPoint p, const ChartFillStyle* fill, const ChartLineStyle* pen)
{
    const TbRect sq { int16_t(p.v - kMarkerHalf), int16_t(p.h - kMarkerHalf), int16_t(p.v + kMarkerHalf),
                      int16_t(p.h + kMarkerHalf) };
    TbPattern pattern {};
    const bool filled = fill != nullptr && ChartApplyFillStyle(doc, *fill, &pattern);
    switch (shape) {
    case 1:
        if (filled)
            TbArcFillPattern(sq, 0, 360, pattern);
        if (pen != nullptr) {
            ChartApplyLineStyle(doc, *pen);
            TbArcFrame(sq, 0, 360);
        }
        break;
    case 2:
        if (filled)
            TbRectFillPattern(sq, pattern);
        if (pen != nullptr) {
            ChartApplyLineStyle(doc, *pen);
            TbRectFrame(sq);
        }
        break;
    case 3:
        if (filled) {
            TbPenSetPattern(pattern);
            TbPenSetSize(1, 1);
            TbPenSetLocation(int16_t(sq.left + 1), int16_t(sq.top + 1));
            TbLineDrawToPoint(int16_t(sq.right - 1), int16_t(sq.bottom - 1));
            TbPenSetLocation(int16_t(sq.left + 1), int16_t(sq.bottom - 1));
            TbLineDrawToPoint(int16_t(sq.right - 1), int16_t(sq.top + 1));
            TbPenSetLocation(p.h, sq.top);
            TbLineDrawToPoint(p.h, sq.bottom);
            TbPenSetLocation(sq.left, p.v);
            TbLineDrawToPoint(sq.right, p.v);
        }
        break;
    default: break;
    }
    // Leaves a black pen of one pixel for whatever is drawn next.
    TbPenSetPattern(kTbPatBlack);
    ChartSetPenSize(doc, 1, 1);
}

// Paints a filled triangle with its tip on `to`. For a line running right to h 100, v 50 the back
// corners are at h 91, v 54 and v 46. When both points are the same the angle is 0 and the arrow
// points right.
void Arrow(TbPoint from, TbPoint to)
{
    const double theta = std::atan2(double(to.v - from.v), double(to.h - from.h));
    const double bh = to.h - kArrowBack * std::cos(theta), bv = to.v - kArrowBack * std::sin(theta);
    const double sh = -kArrowSide * std::sin(theta), sv = kArrowSide * std::cos(theta);
    TbPolygon p;
    p.points = { to, { Trunc16(std::lround(bv + sv)), Trunc16(std::lround(bh + sh)) },
                 { Trunc16(std::lround(bv - sv)), Trunc16(std::lround(bh - sh)) } };
    // The polygon is put together by hand, so its bounds have to be worked out here too.
    p.bounds = { std::min({ p.points[0].v, p.points[1].v, p.points[2].v }),
                 std::min({ p.points[0].h, p.points[1].h, p.points[2].h }),
                 std::max({ p.points[0].v, p.points[1].v, p.points[2].v }),
                 std::max({ p.points[0].h, p.points[1].h, p.points[2].h }) };
    TbPolygonPaint(p);
}

// Draws the stored line of a curve from one end of the X axis to the other, or over the Y axis's
// range at the mean X when the fit is vertical. Slope and intercept are in axis units, so the line
// is straight on logarithmic axes as well. Its ends can lie above or below the plot.
void RegressionLine(ChartDocument& doc, Handle record, int16_t curve, TbPoint o, const ChartFillStyle* fill)
{
    ChartRegression g;
    if (!ChartXYStoredRegression(record, curve, &g))
        return;
    const ChartScale xs = ChartXYScale(record), ys = ChartReadScale(record);
    TbPoint a, b;
    if (g.vertical) {
        a = ChartXYScreenPoint(record, g.meanX, ys.minimum);
        b = ChartXYScreenPoint(record, g.meanX, ys.maximum);
    } else {
        a = ChartXYScreenPoint(record, xs.minimum, g.slope * xs.minimum + g.intercept);
        b = ChartXYScreenPoint(record, xs.maximum, g.slope * xs.maximum + g.intercept);
    }
    // Black stands in when the series has no fill.
    TbPattern pattern = kTbPatBlack;
    if (fill != nullptr)
        ChartApplyFillStyle(doc, *fill, &pattern);
    TbPenSetPattern(pattern);
    TbPenSetSize(1, 1);
    StyledLine(doc, Moved(a, o), Moved(b, o));
    TbPenSetPattern(kTbPatBlack);
}

// Point labels: the coordinates "(x ; y)" (content 0) or the point's category name
// (content 2), placed by the data label position around the point's 18 x 18 box.
struct PointLabel {
    // In the frame's coordinates; drawing adds the origin, while the hit test compares with it
    // directly.
    TbRect rect;
    // At most 255 bytes, so it fits a Pascal string.
    std::string text;
    // Counts from 1 through all curves in turn: with 10 points per curve, point 3 of curve 2 is
    // 13.
    int32_t point;
};

// Declared ahead because PointLabels needs it before the column text functions are defined further
// down.
std::string ColumnTextOf(ChartDocument* doc, Handle column, int32_t index);

// Builds the labels for drawing and hit testing alike, so both see the same boxes. It leaves the
// label font set: DrawPointLabels relies on that, and the hit test saves and restores the text
// state around it.
std::vector<PointLabel> PointLabels(ChartDocument* doc, Handle record)
{
    std::vector<PointLabel> out;
    const uint8_t* r = ChartRecordBytes(record);
    const uint8_t place = r[kCrDataLabelPlace], content = r[kCrDataLabelContent];
    // No labels for place 0 or content 1.
    if (place == 0 || content == 1)
        return out;
    UseXLabelFont(record);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t height = int16_t(info.ascent + info.descent);
    const bool xDate = ChartXYBlock(record)[kXYKind] == kChartAxisDate, yDate = r[kCrAxisKind] == kChartAxisDate;
    const int16_t curves = ChartXYCurveCount(record);
    const int32_t points = PointCount(record);
    int32_t n = 0;
    for (int16_t c = 1; c <= curves; ++c)
        for (int32_t k = 1; k <= points; ++k, ++n) {
            double x = 0, y = 0;
            // Takes the data's own values, so a label on a logarithmic axis shows 1000 and not 3.
            // A point without both values gets no label but still counts in n, which keeps the
            // later numbers in place.
            if (!RawX(doc, record, c, k, &x) || !RawY(doc, record, c, k, &y))
                continue;
            std::string text = content == 2 ? ColumnTextOf(doc, Categories(record), k)
                                             : "(" + ChartTipNumber(x, xDate) + " ; " + ChartTipNumber(y, yDate) + ")";
            // The length byte of a Pascal string cannot hold more than 255.
            if (text.size() > 255)
                text.resize(255);
            uint8_t pascal[256];
            pascal[0] = uint8_t(text.size());
            std::memcpy(pascal + 1, text.data(), text.size());
            const int16_t w = TbTextMeasurePascal(pascal);
            const TbPoint at = ChartXYPoint(doc, record, c, k);
            const TbRect box { int16_t(at.v - 9), int16_t(at.h - 9), int16_t(at.v + 9), int16_t(at.h + 9) };
            out.push_back({ ChartPlaceDataLabel(place, false, false, box, w, height, box.bottom), text, n + 1 });
        }
    return out;
}

void DrawPointLabels(ChartDocument* doc, Handle record, TbPoint o)
{
    TbFontInfo info {};
    // The list is made before the first pass and sets the font in which the metrics are then read.
    for (const PointLabel& label : PointLabels(doc, record)) {
        TbFontGetMetrics(&info);
        uint8_t pascal[256];
        pascal[0] = uint8_t(label.text.size());
        std::memcpy(pascal + 1, label.text.data(), label.text.size());
        TbPenSetLocation(int16_t(label.rect.left + o.h), int16_t(label.rect.top + info.ascent + o.v));
        TbTextDrawPascal(pascal);
    }
}

// Draws within the chart's frame instead of the data's clip, which is put back after.
template <typename Draw>
void InFrameClip(const ChartDocument& doc, Handle record, Draw&& draw)
{
    TbRgnHandle saved = nullptr;
    // The old clip is kept so that the data's own clip holds again once `draw` is done.
    ChartSaveClip(&saved);
    TbRect frame {};
    std::memcpy(&frame, ChartRecordBytes(record) + kCrFrame, 8);
    // Never beyond the area the document is shown in.
    if (!TbRectIsEmpty(doc.areaRect) && !TbRectIntersect(frame, doc.areaRect, &frame))
        frame = TbRect {};
    TbRgnHandle clip = TbRegionNew();
    // Without memory for the regions nothing is drawn, as the drawing could not be limited or the
    // old clip put back.
    if (clip != nullptr && saved != nullptr) {
        TbRegionSetRect(clip, frame);
        TbClipSetRegion(clip);
        draw();
    }
    TbRegionDispose(clip);
    ChartRestoreClip(&saved);
}

void DrawData(ChartDocument* doc, Handle record, TbPoint o)
{
    const uint8_t* b = ChartXYBlock(record);
    if (doc == nullptr || b == nullptr)
        return;
    // Minor lines first, so that the major ones lie over them; the curves come on top of both.
    XGrid(*doc, record, o, false);
    XGrid(*doc, record, o, true);
    // The X labels lie below the plot, outside the data's clip.
    InFrameClip(*doc, record, [&] {
        ChartSetBlack();
        XLabels(record, o);
    });
    // Shape, line kind and the regression flag are copied once and hold for all curves of this
    // drawing.
    const uint8_t shape = b[kXYShape], kind = b[kXYLineKind];
    const bool regression = b[kXYShowRegression] != 0;
    const int16_t curves = ChartXYCurveCount(record);
    const int32_t points = PointCount(record);
    for (int16_t c = 1; c <= curves; ++c) {
        ChartFillStyle fill {};
        ChartLineStyle pen {};
        const bool hasFill = ChartSeriesFill(record, c, &fill);
        const bool hasPen = ChartSeriesPen(record, c, &pen);
        TbPoint last {};
        bool haveLast = false;
        for (int32_t k = 1; k <= points; ++k) {
            double x = 0, y = 0;
            // A point lacking a coordinate is skipped while `last` stays, so the line runs
            // straight on from the point before the gap to the one after it.
            if (!AxisX(doc, record, c, k, &x) || !AxisY(doc, record, c, k, &y))
                continue;
            const TbPoint p = Moved(ChartXYPoint(doc, record, c, k), o);
            // The marker comes before the line that leads to it, so the line and any arrow head
            // end on top of it.
            Marker(*doc, shape, p, hasFill ? &fill : nullptr, hasPen ? &pen : nullptr);
            // Kinds 1 and 2 join the points, kind 2 with an arrow head at each later point; a
            // series without a pen has no lines.
            if (haveLast && (kind == 1 || kind == 2) && hasPen) {
                ChartApplyLineStyle(*doc, pen);
                StyledLine(*doc, last, p);
                ChartSetPenSize(*doc, 1, 1);
                if (kind == 2)
                    Arrow(last, p);
                TbPenSetPattern(kTbPatBlack);
            }
            last = p;
            haveLast = true;
        }
        if (regression)
            RegressionLine(*doc, record, c, o, hasFill ? &fill : nullptr);
    }
    ChartSetBlack();
    // The labels come after all curves and use the frame's clip, since a label beside a point at
    // the edge can reach out of the plot.
    InFrameClip(*doc, record, [&] { DrawPointLabels(doc, record, o); });
}

// The distance from p to the nearest spot on the segment, its ends included. For a segment from 0,
// 0 to 10, 0 and the point 13, 4, t is cut from 1.3 to 1 and the distance is 5. A segment without
// length counts as the point a.
double SegmentDistance(TbPoint p, TbPoint a, TbPoint b)
{
    const double vx = b.h - a.h, vy = b.v - a.v;
    const double wx = p.h - a.h, wy = p.v - a.v;
    const double length = vx * vx + vy * vy;
    const double t = length > 0 ? std::clamp((wx * vx + wy * vy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(wx - t * vx, wy - t * vy);
}

// Looks through each curve's points and lines, then its regression line, before the next curve,
// and writes the outputs only on a hit. Category 0 means the regression line, which has no point
// of its own.
bool HitData(ChartDocument* doc, Handle record, TbPoint p, int16_t* index, int32_t* category)
{
    const uint8_t* b = ChartXYBlock(record);
    if (b == nullptr)
        return false;
    const int16_t curves = ChartXYCurveCount(record);
    const int32_t points = PointCount(record);
    for (int16_t c = 1; c <= curves; ++c) {
        TbPoint last {};
        for (int32_t k = 1; k <= points; ++k) {
            const TbPoint at = ChartXYPoint(doc, record, c, k);
            // One pixel more to the right and below than the square Marker draws in.
            const TbRect sq { int16_t(at.v - kMarkerHalf), int16_t(at.h - kMarkerHalf), int16_t(at.v + kMarkerHalf + 1),
                              int16_t(at.h + kMarkerHalf + 1) };
            if ((b[kXYShape] != 0 && TbPointInRect(p, sq)) ||
                (k > 1 && b[kXYLineKind] != 0 && SegmentDistance(p, last, at) <= 2.0)) {
                *index = c;
                *category = k;
                return true;
            }
            last = at;
        }
        ChartRegression g;
        if (b[kXYShowRegression] != 0 && ChartXYStoredRegression(record, c, &g)) {
            const ChartScale xs = ChartXYScale(record), ys = ChartReadScale(record);
            const TbPoint from = g.vertical ? ChartXYScreenPoint(record, g.meanX, ys.minimum)
                                            : ChartXYScreenPoint(record, xs.minimum, g.slope * xs.minimum + g.intercept);
            // The ends are worked out as in RegressionLine, so the line reacts where it is drawn.
            const TbPoint to = g.vertical ? ChartXYScreenPoint(record, g.meanX, ys.maximum)
                                          : ChartXYScreenPoint(record, xs.maximum, g.slope * xs.maximum + g.intercept);
            if (SegmentDistance(p, from, to) <= 2.0) {
                *index = c;
                *category = 0;
                return true;
            }
        }
    }
    return false;
}

// The selection of a curve: marks on its points.
void DrawSelection(ChartDocument* doc, Handle record, TbPoint origin)
{
    const int32_t part = ChartRecordGet32(record, kCrSelectedPart);
    const int16_t curve = int16_t(part & 0xFFFF);
    // The high 16 bits name the part and the low 16 the curve. A curve number the chart no longer
    // has marks nothing.
    if ((part >> 16) != kChartPartData || curve < 1 || curve > ChartXYCurveCount(record))
        return;
    for (int32_t k = 1; k <= PointCount(record); ++k) {
        const TbPoint p = ChartXYPoint(doc, record, curve, k);
        TbRectPaint(ChartMarkAround(int16_t(p.h + origin.h), int16_t(p.v + origin.v)));
    }
}

// Entries count from 1, leaving entry 0 alone. Without a block the answers are round markers, no
// lines and no regression.
void GetOptions(Handle record, int16_t* fields)
{
    const uint8_t* b = ChartXYBlock(record);
    fields[1] = b != nullptr ? b[kXYShape] : 1;
    fields[2] = b != nullptr ? b[kXYLineKind] : 0;
    fields[3] = b != nullptr ? b[kXYShowRegression] : 0;
}

// Values out of range fall back to round markers and no lines. The regression records are not
// touched here; ChartXYMessage builds or releases them after the options are set.
void SetOptions(Handle record, const int16_t* fields)
{
    uint8_t* b = ChartXYBlock(record);
    if (b == nullptr)
        return;
    int16_t shape = fields[1], kind = fields[2];
    if (shape < 0 || shape > 3)
        shape = 1;
    if (kind < 0 || kind > 2)
        kind = 0;
    // Without markers and lines a curve could not be seen, so the markers come back.
    if (shape == 0 && kind == 0)
        shape = 1;
    b[kXYShape] = uint8_t(shape);
    b[kXYLineKind] = uint8_t(kind);
    b[kXYShowRegression] = fields[3] != 0 ? 1 : 0;
}

// Built on first use and shared by all messages. The three options match the entries GetOptions
// fills, and releaseExtra lets the shared handler free the regression records along with the
// chart.
const Chart2DType& XYType()
{
    static const Chart2DType type = [] {
        Chart2DType t {};
        t.code = 8;
        t.blockSize = 20;
        t.hasAxes = true;
        t.mask = 0xFFDFFFFFu;
        t.supportsValueLabels = true;
        t.defaults = Defaults;
        t.check = Check;
        t.geometry = Geometry;
        t.drawData = DrawData;
        t.hitData = HitData;
        t.optionCount = 3;
        t.getOptions = GetOptions;
        t.setOptions = SetOptions;
        t.releaseExtra = ReleaseRegression;
        t.drawSelection = DrawSelection;
        t.keepsGeometry = false;
        return t;
    }();
    return type;
}

// The stored block: reals as 10-byte big-endian extended, step units big-endian,
// no handle.
Handle StoredBlock(Handle record)
{
    // The handle belongs to the caller. It is made before the block's address is taken, because an
    // allocation can move the record.
    Handle h = ChartNewHandle(kChartXYBlockSize);
    if (h == nullptr)
        return nullptr;
    uint8_t* out = reinterpret_cast<uint8_t*>(*h);
    const uint8_t* b = ChartXYBlock(record);
    // Copies everything first, so bytes that need no conversion go along; the reals and 16-bit
    // values are then written over.
    std::memcpy(out, b, kChartXYBlockSize);
    for (int32_t at : kRealSlots)
        DoubleToExtended(GetReal(b, at), out + at);
    // The high byte goes first whatever the machine's own order: 0x0102 is stored as 01 02.
    for (int32_t at : { int32_t(kXYOption), int32_t(kXYMinorUnit), int32_t(kXYMajorUnit) }) {
        const uint16_t v = uint16_t(Get16(b, at));
        out[at] = uint8_t(v >> 8);
        out[at + 1] = uint8_t(v);
    }
    // A handle means nothing once stored, and the lines can be built again from the data.
    std::memset(out + kXYRegression, 0, 4);
    return h;
}

void LoadBlock(Handle record, Handle saved)
{
    uint8_t* b = ChartXYBlock(record);
    BlockDefaults(b);
    const int32_t n = std::min<int32_t>(TbHandleGetSize(saved), kChartXYBlockSize);
    if (n < kChartXYBlockSize)
        return;  // a block that is not whole keeps the defaults
    const uint8_t* in = reinterpret_cast<const uint8_t*>(*saved);
    // The handle's bytes come over raw, and each real and 16-bit value is then read again from
    // `in` and converted.
    std::memcpy(b, in, kChartXYBlockSize);
    for (int32_t at : kRealSlots) {
        double v = 0;
        ExtendedToDouble(in + at, &v);
        PutReal(b, at, v);
        // The double fills 8 of the slot's 10 bytes; the last two still hold part of the extended
        // number and are cleared.
        b[at + 8] = b[at + 9] = 0;
    }
    for (int32_t at : { int32_t(kXYOption), int32_t(kXYMinorUnit), int32_t(kXYMajorUnit) })
        Put16(b, at, int16_t(uint16_t(in[at] << 8 | in[at + 1])));
    // Whatever stands in the stored block must not be taken for a live handle; Create builds the
    // records anew when they are shown.
    std::memset(b + kXYRegression, 0, 4);
    // A loaded chart takes its X values from the paired series.
    b[kXYSharedX] = 0;
    std::memset(b + kXYSharedX + 2, 0, 8);
    // The same limits as in SetOptions, as a stored block may hold any byte.
    if (b[kXYShape] > 3)
        b[kXYShape] = 1;
    if (b[kXYLineKind] > 2)
        b[kXYLineKind] = 0;
    if (b[kXYShape] == 0 && b[kXYLineKind] == 0)
        b[kXYShape] = 1;
    const int32_t version = kChartRecordVersion;
    std::memcpy(ChartRecordBytes(record) + kCrVersion, &version, 4);
}

// Makes a record into an XY chart, either from a saved block or with defaults. The record is
// grown, the block filled and the data ranged before the shared handler lays the chart out; if
// that fails, the former block and type go back.
int16_t Create(ChartDocument* doc, Handle saved, int32_t* result, Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return kChartErrNotHandle;
    const bool loading = ChartIsValidHandle(saved) && *saved != nullptr;
    // Type 80 asks for a shared X. The type then becomes 8, and the block's flag alone remembers
    // the choice.
    const bool shared = !loading && r[kCrType] == 80;
    if (const int16_t error = ChartGrowChartRecord(record, kChartXYRecordSize); error != 0)
        return error;
    // Growing may move the record, so its address is taken again.
    r = ChartRecordBytes(record);
    // What the chart had before, should the data not fit.
    std::vector<uint8_t> before(r + kChartXYBlock, r + kChartXYRecordSize);
    // The regression handle is left out of the copy, so putting the block back cannot revive
    // records that have been freed.
    std::memset(before.data() + kXYRegression, 0, 4);
    const uint8_t typeBefore = r[kCrType];
    if (loading) {
        // A block loaded over one in use lets go of its regression records first.
        ReleaseRegression(record);
        LoadBlock(record, saved);
    } else {
        BlockDefaults(ChartXYBlock(record));
        ChartXYBlock(record)[kXYSharedX] = shared ? 1 : 0;
        r[kCrType] = 8;
    }
    int16_t error = 0;
    if (loading) {
        // The 2D part keeps what the record holds: its own 20 bytes go back as they are.
        Handle same = ChartNewHandle(20);
        if (same == nullptr)
            return kChartErrMemory;
        // The 20 bytes are handed over in a handle of their own, as the shared handler expects
        // saved type data, and disposed of after the call.
        std::memcpy(*same, ChartRecordBytes(record) + kCrTypeData2D, 20);
        Ranges(doc, record);
        error = ChartRun2DMessage(XYType(), doc, kChartMsgNew, same, result, record);
        ChartDisposeHandle(same);
    } else {
        // Only checks; the axis kinds are stored later by Defaults.
        error = CheckData(record, false);
        if (error == 0) {
            Ranges(doc, record);
            error = ChartRun2DMessage(XYType(), doc, kChartMsgNew, nullptr, result, record);
        }
    }
    if (error != 0) {
        r = ChartRecordBytes(record);
        std::memcpy(r + kChartXYBlock, before.data(), before.size());
        r[kCrType] = typeBefore;
        return error;
    }
    // Ranged again because the shared handler puts all series on the value axis, X series
    // included; the layout is then repeated with the right ranges.
    Ranges(doc, record);
    error = ChartRun2DMessage(XYType(), doc, kChartMsgFrameChanged, nullptr, result, record);
    if (ChartXYBlock(record)[kXYShowRegression] != 0)
        BuildRegression(doc, record);
    return error;
}

} // namespace

// Null for a record too small to hold the block, which is how the rest tells an XY record from
// others. The address points into the handle's memory, so take it again after anything that may
// move it.
uint8_t* ChartXYBlock(Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr || TbHandleGetSize(record) < kChartXYRecordSize)
        return nullptr;
    return r + kChartXYBlock;
}

// False without a block as well, which is why CheckData also looks at the type.
bool ChartXYSharedX(Handle record)
{
    const uint8_t* b = ChartXYBlock(record);
    return b != nullptr && b[kXYSharedX] != 0;
}

// Five series make 5 curves with a shared X and 2 without, the last series then being left over.
int16_t ChartXYCurveCount(Handle record)
{
    const int16_t series = ChartSeriesCountOf(record);
    return ChartXYSharedX(record) ? series : int16_t(series / 2);
}

// Reads the X axis's scale from the block, the counterpart of ChartXYSetScale. Without a block the
// scale keeps the values it starts with.
ChartScale ChartXYScale(Handle record)
{
    ChartScale s;
    const uint8_t* b = ChartXYBlock(record);
    if (b == nullptr)
        return s;
    s.minimum = GetReal(b, kXYMin);
    s.maximum = GetReal(b, kXYMax);
    s.minorUnit = Get16(b, kXYMinorUnit);
    s.minorStep = GetReal(b, kXYMinorStep);
    s.majorUnit = Get16(b, kXYMajorUnit);
    s.majorStep = GetReal(b, kXYMajorStep);
    s.factor = GetReal(b, kXYFactor);
    s.crossing = GetReal(b, kXYCrossing);
    // A damaged block still draws: what is not a finite number is put right.
    if (!std::isfinite(s.minimum))
        s.minimum = 0;
    // Tested after the minimum, which is finite by now, so the maximum ends up above it.
    if (!std::isfinite(s.maximum) || !(s.maximum > s.minimum))
        s.maximum = s.minimum + 1;
    if (!std::isfinite(s.factor))
        s.factor = 0;
    return s;
}

void ChartXYSetScale(Handle record, const ChartScale& s)
{
    uint8_t* b = ChartXYBlock(record);
    if (b == nullptr)
        return;
    PutReal(b, kXYMin, s.minimum);
    PutReal(b, kXYMax, s.maximum);
    Put16(b, kXYMinorUnit, s.minorUnit);
    PutReal(b, kXYMinorStep, s.minorStep);
    Put16(b, kXYMajorUnit, s.majorUnit);
    PutReal(b, kXYMajorStep, s.majorStep);
    PutReal(b, kXYFactor, s.factor);
    PutReal(b, kXYCrossing, s.crossing);
}

// Turns axis units into a pixel in the frame's coordinates. With the plot's left edge at 40,
// minimum 0 and factor 10, x 5 lies at h 90; reversed, with the right edge at 340, at 290. Y
// counts up from the bottom edge, or down from the top when reversed. Each result is rounded to
// the nearest pixel and kept within 16 bits.
TbPoint ChartXYScreenPoint(Handle record, double x, double y)
{
    const uint8_t* r = ChartRecordBytes(record);
    const ChartFrameLayout f = ChartFrameOf(record, false);
    const ChartScale xs = ChartXYScale(record), ys = ChartReadScale(record);
    const double X = (x - xs.minimum) * xs.factor, Y = (y - ys.minimum) * ys.factor;
    const double h = r[kCrCategoryReversed] != 0 ? f.plot.right - X : f.plot.left + X;
    const double v = r[kCrValueReversed] != 0 ? f.plot.top + Y : f.plot.bottom - Y;
    return { Trunc16(std::round(v)), Trunc16(std::round(h)) };
}

TbPoint ChartXYPoint(ChartDocument* doc, Handle record, int16_t curve, int32_t point)
{
    const ChartScale xs = ChartXYScale(record), ys = ChartReadScale(record);
    // A coordinate that cannot be read and is left unwritten keeps the axis's minimum.
    double x = xs.minimum, y = ys.minimum;
    AxisX(doc, record, curve, point, &x);
    AxisY(doc, record, curve, point, &y);
    // At or below an axis's minimum a point stands on that axis.
    return ChartXYScreenPoint(record, std::max(x, xs.minimum), std::max(y, ys.minimum));
}

// Fits a line by least squares in axis units, from the points that have both coordinates. For the
// points 1, 2 and 2, 4 and 3, 6 the means are 2 and 4, the variance of X is 2/3, the slope 2 and
// the intercept 0.
ChartRegression ChartXYRegressionOf(ChartDocument* doc, Handle record, int16_t curve)
{
    ChartRegression g;
    const int32_t points = PointCount(record);
    double sx = 0, sy = 0, sxy = 0;
    int32_t n = 0;
    std::vector<double> xs;
    for (int32_t k = 1; k <= points; ++k) {
        double x = 0, y = 0;
        if (!AxisX(doc, record, curve, k, &x) || !AxisY(doc, record, curve, k, &y))
            continue;
        sx += x;
        sy += y;
        sxy += x * y;
        // Kept for a second pass, since the variance needs the mean of all X values first.
        xs.push_back(x);
        ++n;
    }
    if (n == 0) {
        g.vertical = true;
        return g;
    }
    const double mx = sx / n, my = sy / n;
    double variance = 0;
    for (double x : xs)
        variance += (x - mx) * (x - mx);
    variance /= n;
    g.meanX = mx;
    // Equal X values, or a single point, have no slope, and dividing by the variance would fail;
    // the line then stands upright at the mean X.
    if (variance == 0 || !std::isfinite(variance)) {
        g.vertical = true;
        return g;
    }
    g.slope = (sxy / n - mx * my) / variance;
    g.intercept = my - g.slope * mx;
    return g;
}

// Reads a curve's entry as BuildRegression wrote it. It answers false, leaving *out alone, when
// there are no records or too few for this curve.
bool ChartXYStoredRegression(Handle record, int16_t curve, ChartRegression* out)
{
    const uint8_t* b = ChartXYBlock(record);
    if (b == nullptr || curve < 1)
        return false;
    int32_t value = 0;
    std::memcpy(&value, b + kXYRegression, 4);
    Handle h = ChartHandleOf(value);
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < curve * kChartRegressionSize)
        return false;
    const uint8_t* e = reinterpret_cast<const uint8_t*>(*h) + (curve - 1) * kChartRegressionSize;
    std::memcpy(&out->slope, e, 8);
    out->vertical = e[8] != 0;
    std::memcpy(&out->intercept, e + 10, 8);
    std::memcpy(&out->meanX, e + 18, 8);
    return true;
}

// Dates are rounded to a whole number and written as date text; other values get up to ten
// significant digits, so 0.1 stays 0.1 and 1e12 becomes 1e+12.
std::string ChartTipNumber(double value, bool date)
{
    uint8_t text[256] = {};
    if (date) {
        ChartDateText(int32_t(std::lround(value)), text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

namespace {

// Entry `index` of a column as text (names and categories): texts as they are,
// numbers and dates formatted; empty when there is none.
std::string ColumnText(ChartDocument* doc, Handle column, int32_t index)
{
    ChartTypedValue v;
    if (!ChartGetColumnValue(doc, index, &v, column))
        return "";
    uint8_t text[256] = {};
    if (ChartValueAsText(v, text))
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    // Numbers and dates end up here, after ChartValueAsText has declined them.
    return ChartTipNumber(ChartColumnNumber(doc, false, index, column), v.kind == kChartValueDate);
}

} // namespace

namespace {
std::string ColumnTextOf(ChartDocument* doc, Handle column, int32_t index) { return ColumnText(doc, column, index); }
} // namespace

// Joins the category, the series names and the two values, leaving out parts that are empty. The
// polar chart passes " * " and " / ", so category Q1, names r and a, and values 5 and 30 give "Q1
// * r-a : 5 / 30". The result is a Pascal string, and `text` must have room for 256 bytes.
void ChartPairTipText(ChartDocument* doc, Handle record, int16_t curve, int32_t k, bool pairs, const std::string& first,
                      const std::string& second, const char* nameJoin, const char* valueJoin, uint8_t* text)
{
    std::string tip = ColumnText(doc, Categories(record), k);
    Handle names = ChartHandleOf(ChartRecordGet32(record, kCrNames));
    std::string entry = ColumnText(doc, names, pairs ? int16_t(2 * curve - 1) : curve);
    if (pairs) {
        const std::string other = ColumnText(doc, names, int16_t(2 * curve));
        if (!entry.empty() && !other.empty())
            entry += "-";
        entry += other;
    }
    if (!entry.empty())
        tip += (tip.empty() ? "" : nameJoin) + entry;
    tip += (tip.empty() ? "" : " : ") + first + valueJoin + second;
    tip.resize(std::min<size_t>(tip.size(), 255));
    text[0] = uint8_t(tip.size());
    std::memcpy(text + 1, tip.data(), tip.size());
}

namespace {

// Over a point its values; elsewhere in the plot the values at the mouse, each
// rounded down to the span of one pixel.
bool XYTip(ChartDocument* doc, Handle record, TbPoint local, uint8_t* text)
{
    int16_t curve = 0;
    int32_t k = 0;
    const uint8_t* b = ChartXYBlock(record);
    const bool xDate = b[kXYKind] == kChartAxisDate, yDate = ChartRecordBytes(record)[kCrAxisKind] == kChartAxisDate;
    // A hit on a regression line has k 0 and no values of its own, so the tip then shows the place
    // of the mouse.
    if (HitData(doc, record, local, &curve, &k) && k > 0) {
        double x = 0, y = 0;
        RawX(doc, record, curve, k, &x);
        RawY(doc, record, curve, k, &y);
        ChartPairTipText(doc, record, curve, k, !ChartXYSharedX(record), ChartTipNumber(x, xDate), ChartTipNumber(y, yDate),
                         " / ", " * ", text);
        return true;
    }
    const ChartFrameLayout f = ChartFrameOf(record, false);
    if (!TbPointInRect(local, f.plot))
        return false;
    const ChartScale xs = ChartXYScale(record), ys = ChartReadScale(record);
    const uint8_t* r = ChartRecordBytes(record);
    // The reverse of ChartXYScreenPoint: a pixel back to a data value, with the exponent undone on
    // a logarithmic axis. A factor of 0 gives the minimum instead of a division by zero.
    auto valueAt = [&](TbPoint p, bool horizontal) {
        const ChartScale& s = horizontal ? xs : ys;
        const double along = horizontal ? (r[kCrCategoryReversed] != 0 ? f.plot.right - p.h : p.h - f.plot.left)
                                        : (r[kCrValueReversed] != 0 ? p.v - f.plot.top : f.plot.bottom - p.v);
        const double v = s.minimum + (s.factor != 0 ? along / s.factor : 0);
        const uint8_t kind = horizontal ? b[kXYKind] : r[kCrAxisKind];
        return kind == kChartAxisLog ? std::pow(10.0, v) : v;
    };
    auto rounded = [&](bool horizontal) {
        const double v = valueAt(local, horizontal);
        // One step right and down moves both axes by a pixel, so the same neighbour serves for X
        // and Y.
        const double next = valueAt({ int16_t(local.v + 1), int16_t(local.h + 1) }, horizontal);
        const double span = std::fabs(next - v);
        if (!(span > 0) || !std::isfinite(span))
            return v;
        // The largest power of ten not above the span of one pixel: for 12.345 and a span of 0.02
        // the unit is 0.01 and the tip shows 12.34. On a logarithmic axis the span, and so the
        // unit, grows with the value.
        const double unit = std::pow(10.0, std::floor(std::log10(span)));
        return std::floor(v / unit) * unit;
    };
    const std::string tip = ChartTipNumber(rounded(true), xDate) + " * " + ChartTipNumber(rounded(false), yDate);
    text[0] = uint8_t(std::min<size_t>(tip.size(), 255));
    std::memcpy(text + 1, tip.data(), text[0]);
    return true;
}

} // namespace

int16_t ChartXYMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    const Chart2DType& type = XYType();
    // Comes before the block is asked for, because a new chart gets its block only in Create.
    if (message == kChartMsgNew)
        return Create(doc, static_cast<Handle>(data), result, record);
    if (ChartXYBlock(record) == nullptr) {
        // A chart about to become an XY chart is asked whether its data fit.
        if (message == kChartMsgTypeChanging)
            return ChartRun2DMessage(type, doc, message, data, result, record);
        // Without a block there is nothing to release, so that succeeds; other messages are
        // refused.
        return message == kChartMsgRelease ? int16_t(0) : int16_t(kChartErrNotHandle);
    }
    switch (message) {
    case kChartMsgDuplicate: {
        // The copy's regression records are its own.
        int32_t none = 0;
        // The copied block still holds the handle of the original's records. It is cleared without
        // being freed, before the shared handler runs, so the two charts do not share or free the
        // same memory.
        std::memcpy(ChartXYBlock(record) + kXYRegression, &none, 4);
        const int16_t error = ChartRun2DMessage(type, doc, message, data, result, record);
        if (ChartXYBlock(record)[kXYShowRegression] != 0)
            BuildRegression(doc, record);
        return error;
    }
    case kChartMsgSaveData: {
        Handle h = StoredBlock(record);
        if (h == nullptr)
            return kChartErrMemory;
        // The new handle passes to the caller; when there is no place to put it, it is disposed of
        // here.
        if (auto* out = static_cast<Handle*>(data))
            *out = h;
        else
            ChartDisposeHandle(h);
        return 0;
    }
    case kChartMsgOptionsSet:
    case kChartMsgRecompute:
    case kChartMsgNewData:
    case kChartMsgDataLabelsSet:
    case 10: {
        // New data that do not fit are refused before the stored ranges change.
        if (message == kChartMsgNewData)
            if (const int16_t error = Check(doc, record); error != 0)
                return error;
        Ranges(doc, record);
        int16_t error = ChartRun2DMessage(type, doc, message, data, result, record);
        if (error != 0)
            return error;
        // The 2D pass ranges every series on the value axis; the Y series alone do.
        Ranges(doc, record);
        // The layout is repeated because the scales of the first pass came from the wider ranges.
        // The regression follows last and is freed when it is not shown.
        error = ChartRun2DMessage(type, doc, kChartMsgFrameChanged, nullptr, result, record);
        if (ChartXYBlock(record)[kXYShowRegression] != 0)
            BuildRegression(doc, record);
        else
            ReleaseRegression(record);
        return error;
    }
    case kChartMsgHitTest: {
        // A point label is hit before the point, a curve and the plot.
        const int16_t error = ChartRun2DMessage(type, doc, message, data, result, record);
        if (error != 0 || result == nullptr || data == nullptr)
            return error;
        const int16_t kind = int16_t(*result >> 16);
        // A hit on other parts, such as the legend, stands; only these kinds can give way to a
        // point label.
        if (kind != kChartPartNone && kind != kChartPartData && kind != kChartPartPlot && kind != kChartPartMajorGrid &&
            kind != kChartPartMinorGrid)
            return 0;
        TbRect frame {};
        std::memcpy(&frame, ChartRecordBytes(record) + kCrFrame, 8);
        const TbPoint window = *static_cast<TbPoint*>(data);
        // Window coordinates become frame coordinates, the ones the label boxes use.
        const TbPoint p { int16_t(window.v - frame.top), int16_t(window.h - frame.left) };
        ChartTextState saved;
        ChartSaveTextState(&saved);
        for (const PointLabel& label : PointLabels(doc, record))
            if (TbPointInRect(p, label.rect)) {
                *result = int32_t(uint32_t(kChartPartDataLabel) << 16 | uint16_t(label.point));
                break;
            }
        ChartRestoreTextState(saved);
        return 0;
    }
    case kChartMsgTip: {
        auto* text = static_cast<uint8_t*>(data);
        if (text == nullptr || result == nullptr)
            return 0;
        TbPoint p {};
        // `result` brings the mouse point in and takes the answer out, so the point is copied
        // first.
        std::memcpy(&p, result, sizeof p);
        TbRect frame {};
        std::memcpy(&frame, ChartRecordBytes(record) + kCrFrame, 8);
        // An empty text is set first, as XYTip leaves it alone when the mouse is outside the plot.
        text[0] = 0;
        *result = XYTip(doc, record, { int16_t(p.v - frame.top), int16_t(p.h - frame.left) }, text) ? 1 : 0;
        return 0;
    }
    case kChartMsgMoved:
    case kChartMsgDepthGet:
    case kChartMsgDepthSet:
    case kChartMsgPictureGet:
    case kChartMsgPictureSet: return kChartMsgNotHandled;
    default: return ChartRun2DMessage(type, doc, message, data, result, record);
    }
}
