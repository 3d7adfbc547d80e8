/*
 * Draws and hit-tests a chart whose series go in pairs, radius then angle, around the centre of a
 * square plot. Messages enter through ChartPolarMessage, which ranges the radius series before the
 * shared 2D handler works through the functions listed in PolarType. Layout stores the square and
 * the radial scale in the record; drawing, hit testing and selection read both back, so they
 * depend on a layout having been made. Values become pixels in the frame's coordinates through
 * RadiusOf and ChartPolarOffset, and drawing adds the origin. Label functions change the current
 * font, so hit testing and selection save and restore the text state.
 */
#include "plugins/chart/PolarChart.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/XYChart.h"
#include "toolbox/Fixed.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Degrees to radians in 16.16: the divisor the stored charts were drawn with.
constexpr Fixed kDegreesPerRadian = 3753576;
// Half the side of a point's square in pixels. DrawData and HitData both use it, so the area that
// reacts to the mouse follows the drawn size.
constexpr int16_t kPointHalf = 5;

// A last series without a partner is left out by the integer division: 5 series give 2 pairs. Pair
// p has its radii in series 2p - 1 and its angles in series 2p.
int16_t Pairs(Handle record) { return int16_t(ChartSeriesCountOf(record) / 2); }

// The plot rectangle in the frame's coordinates, without the drawing origin; all zero when the
// record has no bytes.
TbRect Plot(Handle record)
{
    TbRect r {};
    if (const uint8_t* b = ChartRecordBytes(record))
        std::memcpy(&r, b + kCrPlotRect, 8);
    return r;
}

// Copies the bytes instead of storing through a double pointer, so `at` need not be aligned for a
// double.
void SetReal(Handle record, int32_t at, double v)
{
    if (uint8_t* r = ChartRecordBytes(record))
        std::memcpy(r + at, &v, 8);
}

// The radial data range: every value of the radius series.
void RadialRange(ChartDocument* doc, Handle record)
{
    const int16_t pairs = Pairs(record);
    const int32_t points = ChartCategoryCountOf(record);
    bool any = false;
    double lo = 0, hi = 0;
    for (int16_t p = 1; p <= pairs; ++p)
        for (int32_t k = 1; k <= points; ++k) {
            const double v = ChartAxisValue(doc, record, int16_t(2 * p - 1), k);
            // A value that is not finite would spoil the minimum and maximum for the whole chart,
            // so it is passed over.
            if (!std::isfinite(v))
                continue;
            // The first value replaces the starting zeros; otherwise data from 3 to 8 would get a
            // range from 0 to 8.
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    // Covers both no usable values and values that are all zero: the range becomes 0 to 1, so the
    // scale has a width.
    if (lo == 0 && hi == 0)
        hi = 1;
    SetReal(record, kCrDataMin, lo);
    SetReal(record, kCrDataMax, hi);
}

// The record must have bytes, as they are read without a test. One full pair is the least the
// chart can show, and dates are refused for the radial axis.
int16_t Check(ChartDocument*, Handle record)
{
    if (ChartRecordBytes(record)[kCrAxisKind] == kChartAxisDate)
        return kChartErrDateAxis;
    if (ChartSeriesCountOf(record) < 2)
        return kChartErrTooFewSeries;
    return 0;
}

int16_t Defaults(ChartDocument* doc, Handle record)
{
    // Checked before anything is written, so refused data leave the record's settings as they
    // were.
    if (const int16_t error = Check(doc, record); error != 0)
        return error;
    uint8_t* r = ChartRecordBytes(record);
    // Bit 2 shows the major circles, the same bit Circles tests; the other grid bits keep their
    // values.
    r[kCrGridShown] = uint8_t(r[kCrGridShown] | 2);
    // The category axis has no role here: no labels are measured for it.
    r[kCrCategoryLabelPlace] = 0;
    ChartRecordSet16(record, kCrDepth, 0);
    ChartRecordSet16(record, kCrDepth + 2, 0);
    return 0;
}

// A factor that is not finite counts as 0, which puts every value at the centre instead of at an
// undefined pixel.
double ScaleFactor(const ChartScale& s) { return std::isfinite(s.factor) ? s.factor : 0; }

// Pixels from the centre for a value in axis units, which are exponents on a logarithmic axis.
// With minimum 10 and factor 2, the value 35 lies at radius 50. Values at or below the minimum,
// and NaN, which fails the comparison, lie at the centre. The upper limit of 32767 is also the
// largest radius ChartPolarOffset takes.
int32_t RadiusOf(const ChartScale& s, double value)
{
    if (!(value > s.minimum))
        return 0;
    const double r = (value - s.minimum) * ScaleFactor(s);
    return int32_t(std::clamp(std::lround(r), 0L, 32767L));
}

std::vector<double> Steps(Handle record, const ChartScale& s, bool major)
{
    return ChartValueSteps(s, ChartRecordBytes(record)[kCrAxisKind], major);
}

// Writes a Pascal string, the length byte first. On a logarithmic axis t is an exponent, so 2 is
// written as 100. Values nearer to zero than 1e-12 become a plain 0, so rounding left over from
// adding steps does not show.
void LabelText(Handle record, double t, uint8_t* text)
{
    const double v = ChartRecordBytes(record)[kCrAxisKind] == kChartAxisLog ? std::pow(10.0, t) : t;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.10g", std::fabs(v) < 1e-12 ? 0.0 : v);
    text[0] = uint8_t(std::strlen(buffer));
    std::memcpy(text + 1, buffer, text[0]);
}

// Takes the text style from the second 26-byte label block, the value axis's; the X axis of an XY
// chart uses the first. Measuring and LineHeight go by the current font, so this comes before
// them.
void UseLabelFont(Handle record)
{
    ChartTextStyle t {};
    std::memcpy(&t, ChartRecordBytes(record) + kCrAxisLabels2D + 26 + kCrLabelBlockText, 10);
    ChartSetTextStyle(t);
}

int16_t LineHeight()
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    return int16_t(info.ascent + info.descent + info.leading);
}

// Called back by ChartComputeScale with a scale on trial; `context` is the record handle. Each
// label is centred on its radius and must not start left of the previous one's right edge, though
// touching is allowed. Two labels 20 pixels wide at radii 0 and 18 overlap: the first ends at 10,
// the second starts at 8. The label font must already be set.
bool LabelsOverlap(const ChartScale& s, void* context)
{
    Handle record = static_cast<Handle>(context);
    const std::vector<double> steps = ChartValueSteps(s, ChartRecordBytes(record)[kCrAxisKind], true);
    int32_t lastRight = INT32_MIN;
    for (double t : steps) {
        uint8_t text[256];
        LabelText(record, t, text);
        const int32_t w = TbTextMeasurePascal(text);
        const int32_t centre = RadiusOf(s, t);
        if (centre - w / 2 < lastRight)
            return true;
        lastRight = centre + w - w / 2;
    }
    return false;
}

int16_t Geometry(ChartDocument*, Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    TbRect available = Plot(record);
    // The shorter side sets the square, kept at the top left: 200 by 150 pixels become 150 by 150,
    // with 75 pixels for the scale. A rectangle turned inside out gives side 0.
    const int16_t d = int16_t(std::max(0, std::min(available.bottom - available.top, available.right - available.left)));
    const TbRect square { available.top, available.left, int16_t(available.top + d), int16_t(available.left + d) };
    std::memcpy(r + kCrPlotRect, &square, 8);
    // LabelsOverlap measures text while the scale is computed, so the font is set first.
    UseLabelFont(record);
    ChartScaleRequest request = ChartRequestOf(record);
    // The stored scale is the starting point, passed in and written back by ChartWriteScale.
    ChartScale scale = ChartReadScale(record);
    ChartComputeScale(request, d / 2, kChartMinTickSpacing, &scale, LabelsOverlap, record);
    ChartWriteScale(record, scale);
    return 0;
}

ChartScale ScaleOf(Handle record) { return ChartReadScale(record); }

bool SeriesValue(ChartDocument* doc, Handle record, int16_t series, int32_t point, double* value)
{
    return ChartRawValue(doc, record, series, point, value) && std::isfinite(*value);
}

void Oval(const TbRect& r) { TbOvalFrame(r); }

TbRect Around(TbPoint c, int32_t radius)
{
    return { int16_t(c.v - radius), int16_t(c.h - radius), int16_t(c.v + radius), int16_t(c.h + radius) };
}

// Draws the value grid as circles. Bit 2 of the grid byte stands for the major and bit 1 for the
// minor circles, and the pen is the second 16-byte line style of the grid block; XGrid of the XY
// chart takes the first. A pen of kind 0 draws nothing.
void Circles(ChartDocument& doc, Handle record, TbPoint origin, bool major)
{
    const uint8_t* r = ChartRecordBytes(record);
    if ((r[kCrGridShown] & (major ? 2 : 1)) == 0)
        return;
    ChartLineStyle pen {};
    std::memcpy(&pen, r + (major ? kCrMajorGrid2D : kCrMinorGrid2D) + 16, 16);
    if (pen.kind == 0)
        return;
    ChartApplyLineStyle(doc, pen);
    TbRect outer = Plot(record);
    // One pixel less at the right and bottom, in step with ChartPolarCentre and
    // ChartPolarOuterRadius, which leave out the same pixel.
    outer.bottom = int16_t(outer.bottom - 1);
    outer.right = int16_t(outer.right - 1);
    TbRectOffset(&outer, origin.h, origin.v);
    Oval(outer);
    const ChartScale s = ScaleOf(record);
    const TbPoint c = ChartPolarCentre(record);
    const int16_t outerRadius = ChartPolarOuterRadius(record);
    for (double t : Steps(record, s, major)) {
        // The circle at the maximum is the outer one already drawn. The steps must rise for this
        // early stop to be right.
        if (!(t < s.maximum))
            break;
        const int32_t radius = RadiusOf(s, t);
        // Leaves out a circle shrunk to the centre and one that rounding has put on or beyond the
        // outer circle.
        if (radius > 0 && radius < outerRadius)
            Oval(Around({ int16_t(c.v + origin.v), int16_t(c.h + origin.h) }, radius));
    }
    ChartSetPenSize(doc, 1, 1);
}

void Ray(ChartDocument& doc, TbPoint c, double a, int32_t from, int32_t to)
{
    const TbPoint p = ChartPolarOffset(from, a), q = ChartPolarOffset(to, a);
    ChartMoveTo(doc, int16_t(c.h + p.h), int16_t(c.v + p.v));
    ChartLineTo(doc, int16_t(c.h + q.h), int16_t(c.v + q.v));
}

// Draws 36 rays in the major grid's pen. Those at multiples of 30 degrees start at the last but
// one inner circle, the others at the last, which keeps the middle clear. With circles at 20, 40
// and 60 inside a radius of 80, the long rays run from 40 to 80 and the short ones from 60 to 80.
void Rays(ChartDocument& doc, Handle record, TbPoint origin)
{
    const uint8_t* r = ChartRecordBytes(record);
    ChartLineStyle pen {};
    std::memcpy(&pen, r + kCrMajorGrid2D + 16, 16);
    if (pen.kind == 0)
        return;
    ChartApplyLineStyle(doc, pen);
    const ChartScale s = ScaleOf(record);
    const int16_t outer = ChartPolarOuterRadius(record);
    std::vector<int32_t> radii;
    for (double t : Steps(record, s, true)) {
        const int32_t radius = RadiusOf(s, t);
        if (t < s.maximum && radius > 0 && radius < outer)
            radii.push_back(radius);
    }
    // A missing circle counts as radius 0: without any, all rays start at the centre; with one,
    // only the long rays do.
    const int32_t largest = radii.empty() ? 0 : radii.back();
    const int32_t second = radii.size() < 2 ? 0 : radii[radii.size() - 2];
    TbPoint c = ChartPolarCentre(record);
    c.h = int16_t(c.h + origin.h);
    c.v = int16_t(c.v + origin.v);
    for (int a = 0; a < 360; a += 30) {
        Ray(doc, c, a, second, outer);
        Ray(doc, c, a + 10, largest, outer);
        Ray(doc, c, a + 20, largest, outer);
    }
    ChartSetPenSize(doc, 1, 1);
}

// Centres the text on (h, v). The baseline goes half of ascent minus descent below v: with 12 and
// 4 it is 4 pixels down. CentredTextRect repeats this sum, and the two must change together.
void CentredText(const uint8_t* text, int16_t h, int16_t v)
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t w = TbTextMeasurePascal(text);
    TbPenSetLocation(int16_t(h - w / 2), int16_t(v + (info.ascent - info.descent) / 2));
    TbTextDrawPascal(text);
}

// Writes the radial values along the horizontal line from the centre to the right, stopping at the
// plot's edge. RadialLabelBounds walks the same steps with the same stop, so hits and the
// selection frame match the text.
void Labels(Handle record, TbPoint origin)
{
    ChartSetBlack();
    UseLabelFont(record);
    const ChartScale s = ScaleOf(record);
    const TbPoint c = ChartPolarCentre(record);
    const TbRect plot = Plot(record);
    for (double t : Steps(record, s, true)) {
        const int32_t h = c.h + RadiusOf(s, t);
        if (h > plot.right)
            break;
        uint8_t text[256];
        LabelText(record, t, text);
        CentredText(text, int16_t(h + origin.h), int16_t(c.v + origin.v));
    }
}

void AngleLabels(Handle record, TbPoint origin)
{
    ChartSetBlack();
    UseLabelFont(record);
    const TbPoint c = ChartPolarCentre(record);
    // One line height outside the outer circle; LineHeight needs the label font set just above.
    // OnAngleLabel and DrawSelection use the same radius.
    const int32_t radius = ChartPolarOuterRadius(record) + LineHeight();
    for (int a = 0; a < 360; a += 30) {
        const TbPoint o = ChartPolarOffset(radius, a);
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%d", a);
        // Room for the length byte and at most three digits, as the largest angle is 330.
        uint8_t text[8];
        text[0] = uint8_t(std::strlen(buffer));
        std::memcpy(text + 1, buffer, text[0]);
        CentredText(text, int16_t(c.h + o.h + origin.h), int16_t(c.v + o.v + origin.v));
    }
}

void DrawData(ChartDocument* doc, Handle record, TbPoint origin)
{
    if (doc == nullptr)
        return;
    ChartFillStyle background {};
    std::memcpy(&background, ChartRecordBytes(record) + kCrPlotFill2D, 14);
    TbRect plot = Plot(record);
    TbRectOffset(&plot, origin.h, origin.v);
    if (background.kind != 0)
        ChartFillRect(*doc, plot, background);
    // Minor circles come first so that the major ones lie over them; the points come after the
    // grid and the radial labels.
    Circles(*doc, record, origin, false);
    Circles(*doc, record, origin, true);
    Rays(*doc, record, origin);
    Labels(record, origin);
    const int16_t pairs = Pairs(record);
    const int32_t points = ChartCategoryCountOf(record);
    for (int16_t p = 1; p <= pairs; ++p) {
        ChartFillStyle fill {};
        ChartLineStyle pen {};
        const bool filled = ChartSeriesFill(record, p, &fill);
        const bool framed = ChartSeriesPen(record, p, &pen);
        // Runs from the last point down, so point 1 is painted over the others of its pair. A
        // point without a radius or angle is drawn at the centre, where ChartPolarPoint puts it.
        for (int32_t k = points; k >= 1; --k) {
            const TbPoint at = ChartPolarPoint(doc, record, p, k);
            const TbRect square { int16_t(at.v + origin.v - kPointHalf), int16_t(at.h + origin.h - kPointHalf),
                                  int16_t(at.v + origin.v + kPointHalf), int16_t(at.h + origin.h + kPointHalf) };
            TbPattern pattern {};
            if (filled && ChartApplyFillStyle(*doc, fill, &pattern))
                TbArcFillPattern(square, 0, 360, pattern);
            if (framed) {
                ChartApplyLineStyle(*doc, pen);
                TbArcFrame(square, 0, 360);
                ChartSetPenSize(*doc, 1, 1);
            }
        }
    }
    // The series styles may leave another pen pattern behind, so black is set again before the
    // angle labels.
    TbPenSetPattern(kTbPatBlack);
    AngleLabels(record, origin);
}

// Takes p in the frame's coordinates and tests the same squares DrawData paints. Index is the pair
// and category the point, both counted from 1; they are written only on a hit.
bool HitData(ChartDocument* doc, Handle record, TbPoint p, int16_t* index, int32_t* category)
{
    const int16_t pairs = Pairs(record);
    const int32_t points = ChartCategoryCountOf(record);
    for (int16_t s = 1; s <= pairs; ++s)
        for (int32_t k = points; k >= 1; --k) {
            const TbPoint at = ChartPolarPoint(doc, record, s, k);
            const TbRect square { int16_t(at.v - kPointHalf), int16_t(at.h - kPointHalf), int16_t(at.v + kPointHalf),
                                  int16_t(at.h + kPointHalf) };
            if (TbPointInRect(p, square)) {
                *index = s;
                *category = k;
                return true;
            }
        }
    return false;
}

// The box CentredText would fill, from ascent to descent, measured in the current font.
TbRect CentredTextRect(const uint8_t* text, int16_t h, int16_t v)
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t w = TbTextMeasurePascal(text);
    const int16_t base = int16_t(v + (info.ascent - info.descent) / 2);
    return { int16_t(base - info.ascent), int16_t(h - w / 2), int16_t(base + info.descent), int16_t(h - w / 2 + w) };
}

// The radial labels' bounds together, and each angle label's.
TbRect RadialLabelBounds(Handle record)
{
    UseLabelFont(record);
    const ChartScale s = ScaleOf(record);
    const TbPoint c = ChartPolarCentre(record);
    const TbRect plot = Plot(record);
    TbRect all {};
    bool any = false;
    for (double t : Steps(record, s, true)) {
        const int32_t h = c.h + RadiusOf(s, t);
        if (h > plot.right)
            break;
        uint8_t text[256];
        LabelText(record, t, text);
        const TbRect r = CentredTextRect(text, int16_t(h), c.v);
        // The first label replaces the zero rectangle, so the joined bounds do not reach back to
        // the frame's corner.
        if (any)
            TbRectUnion(all, r, &all);
        else
            all = r;
        any = true;
    }
    return all;
}

// Builds the same texts and places as AngleLabels, without the origin, because p is in the frame's
// coordinates. It changes the font, and the caller puts that back.
bool OnAngleLabel(Handle record, TbPoint p)
{
    UseLabelFont(record);
    const TbPoint c = ChartPolarCentre(record);
    const int32_t radius = ChartPolarOuterRadius(record) + LineHeight();
    for (int a = 0; a < 360; a += 30) {
        const TbPoint o = ChartPolarOffset(radius, a);
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%d", a);
        uint8_t text[8];
        text[0] = uint8_t(std::strlen(buffer));
        std::memcpy(text + 1, buffer, text[0]);
        if (TbPointInRect(p, CentredTextRect(text, int16_t(c.h + o.h), int16_t(c.v + o.v))))
            return true;
    }
    return false;
}

// The selection: a frame around the radial labels or around each angle label, or
// marks on the points of the selected pair.
void DrawSelection(ChartDocument* doc, Handle record, TbPoint origin)
{
    // The high 16 bits hold the kind of part and the low 16 its index, as the hit test packs them.
    // For axis labels, index 1 is the radial labels and any other the angle labels.
    const int32_t part = ChartRecordGet32(record, kCrSelectedPart);
    const int16_t kind = int16_t(part >> 16), index = int16_t(part & 0xFFFF);
    ChartTextState text;
    ChartSaveTextState(&text);
    if (kind == kChartPartAxisLabels && index == 1) {
        TbRect r = RadialLabelBounds(record);
        TbRectOffset(&r, origin.h, origin.v);
        TbRectFrame(r);
    } else if (kind == kChartPartAxisLabels) {
        UseLabelFont(record);
        const TbPoint c = ChartPolarCentre(record);
        const int32_t radius = ChartPolarOuterRadius(record) + LineHeight();
        for (int a = 0; a < 360; a += 30) {
            const TbPoint o = ChartPolarOffset(radius, a);
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "%d", a);
            uint8_t label[8];
            label[0] = uint8_t(std::strlen(buffer));
            std::memcpy(label + 1, buffer, label[0]);
            TbRect r = CentredTextRect(label, int16_t(c.h + o.h), int16_t(c.v + o.v));
            TbRectOffset(&r, origin.h, origin.v);
            TbRectFrame(r);
        }
    } else if (kind == kChartPartData && index >= 1 && index <= Pairs(record)) {
        for (int32_t k = 1; k <= ChartCategoryCountOf(record); ++k) {
            const TbPoint p = ChartPolarPoint(doc, record, index, k);
            TbRectPaint(ChartMarkAround(int16_t(p.h + origin.h), int16_t(p.v + origin.v)));
        }
    }
    ChartRestoreTextState(text);
}

// Options count from 1, so entry 0 of `fields` is left alone and the array needs at least two
// entries.
void GetOptions(Handle record, int16_t* fields) { fields[1] = ChartRecordGet16(record, kCrTypeData2D); }
void SetOptions(Handle record, const int16_t* fields) { ChartRecordSet16(record, kCrTypeData2D, fields[1]); }

// Built on first use and then shared by all messages. The block size of 2 bytes holds the single
// option that GetOptions and SetOptions move.
const Chart2DType& PolarType()
{
    static const Chart2DType type = [] {
        Chart2DType t {};
        t.code = 7;
        t.blockSize = 2;
        t.hasAxes = false;
        t.mask = 0xFF19FFFFu;
        t.defaults = Defaults;
        t.check = Check;
        t.geometry = Geometry;
        t.drawData = DrawData;
        t.hitData = HitData;
        t.optionCount = 1;
        t.getOptions = GetOptions;
        t.setOptions = SetOptions;
        t.drawSelection = DrawSelection;
        t.keepsGeometry = false;
        return t;
    }();
    return type;
}

} // namespace

// Right and bottom are just outside the plot, hence the minus one: left 10 and right 110 give 59.
TbPoint ChartPolarCentre(Handle record)
{
    const TbRect p = Plot(record);
    return { int16_t((p.top + p.bottom - 1) / 2), int16_t((p.left + p.right - 1) / 2) };
}

// Goes by the width, which equals the height after layout. Left 10 and right 110 give 49; an empty
// plot gives 0.
int16_t ChartPolarOuterRadius(Handle record)
{
    const TbRect p = Plot(record);
    return int16_t(std::max(0, (p.right - 1 - p.left) / 2));
}

TbPoint ChartPolarOffset(int32_t r, double degrees)
{
    // Brings any angle within one turn; infinite or NaN angles count as 0, straight up.
    double a = std::fmod(degrees, 360.0);
    if (!std::isfinite(a))
        a = 0;
    // Turns clockwise degrees from the top into the counter-clockwise degrees from the right that
    // sine and cosine expect: 0 becomes 90, 90 becomes 0 and 270 becomes 180.
    double t = std::fmod(450.0 - a, 360.0);
    if (t < 0)
        t += 360.0;
    const Fixed radians = TbFixedDivide(Fixed(std::lround(t * 65536.0)), kDegreesPerRadian);
    // A 16.16 number in 32 bits holds at most 32767 whole pixels, so a larger radius is cut before
    // the shift.
    const Fixed radius = Fixed(std::clamp<int32_t>(r, 0, 32767)) << 16;
    const Fixed dh = TbFixedMulFraction(radius, TbFixedCosine(radians));
    const Fixed dv = TbFixedMulFraction(radius, TbFixedSine(radians));
    // Rounds to the nearest pixel by adding one half; 2.5 becomes 3. The sum is made in 64 bits
    // because it could pass the 32-bit limit at the largest radius.
    auto round = [](Fixed f) { return int16_t((int64_t(f) + 0x8000) >> 16); };
    // The sine grows upwards and screen coordinates downwards, so v changes sign.
    return { int16_t(-round(dv)), round(dh) };
}

// Both values are needed: without a radius or an angle the point is the centre. On a logarithmic
// axis the radius becomes its exponent, 1000 giving 3, to match the units of the scale; a radius
// of zero or less counts as exponent 0.
TbPoint ChartPolarPoint(ChartDocument* doc, Handle record, int16_t pair, int32_t point)
{
    const TbPoint c = ChartPolarCentre(record);
    double radius = 0, angle = 0;
    if (!SeriesValue(doc, record, int16_t(2 * pair - 1), point, &radius) ||
        !SeriesValue(doc, record, int16_t(2 * pair), point, &angle))
        return c;
    const double v = ChartRecordBytes(record)[kCrAxisKind] == kChartAxisLog ? (radius > 0 ? std::log10(radius) : 0)
                                                                            : radius;
    const TbPoint o = ChartPolarOffset(RadiusOf(ScaleOf(record), v), angle);
    return { int16_t(c.v + o.v), int16_t(c.h + o.h) };
}

int16_t ChartPolarMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    const Chart2DType& type = PolarType();
    switch (message) {
    case kChartMsgNew:
    case kChartMsgRecompute:
    case kChartMsgNewData:
    case kChartMsgOptionsSet: {
        // The radial range comes before the layout every one of these makes.
        if (ChartRecordBytes(record) != nullptr && ChartSeriesCountOf(record) >= 2)
            RadialRange(doc, record);
        return ChartRun2DMessage(type, doc, message, data, result, record);
    }
    case kChartMsgHitTest: {
        // After the legend and the points: the radial labels, then an angle label.
        const int16_t error = ChartRun2DMessage(type, doc, message, data, result, record);
        // The labels are tried only when the shared handler has found nothing; a hit of its own
        // stands.
        if (error != 0 || result == nullptr || *result != 0 || data == nullptr || ChartRecordBytes(record) == nullptr)
            return error;
        TbRect frame {};
        std::memcpy(&frame, ChartRecordBytes(record) + kCrFrame, 8);
        const TbPoint window = *static_cast<TbPoint*>(data);
        // The mouse comes in window coordinates and the label boxes lie in the frame's, so the
        // frame's corner is taken off.
        const TbPoint p { int16_t(window.v - frame.top), int16_t(window.h - frame.left) };
        ChartTextState text;
        ChartSaveTextState(&text);
        // Index 1 marks the radial labels and index 0 an angle label, the values DrawSelection
        // reads back.
        if (TbPointInRect(p, RadialLabelBounds(record)))
            *result = int32_t(uint32_t(kChartPartAxisLabels) << 16 | 1);
        else if (OnAngleLabel(record, p))
            *result = int32_t(uint32_t(kChartPartAxisLabels) << 16);
        ChartRestoreTextState(text);
        return 0;
    }
    case kChartMsgTip: {
        auto* text = static_cast<uint8_t*>(data);
        if (text == nullptr || result == nullptr || ChartRecordBytes(record) == nullptr)
            return 0;
        TbPoint p {};
        // `result` carries the mouse point in and the answer out, so the point must be copied
        // before the answer is written.
        std::memcpy(&p, result, sizeof p);
        TbRect frame {};
        std::memcpy(&frame, ChartRecordBytes(record) + kCrFrame, 8);
        int16_t pair = 0;
        int32_t k = 0;
        text[0] = 0;
        *result = 0;
        if (HitData(doc, record, { int16_t(p.v - frame.top), int16_t(p.h - frame.left) }, &pair, &k)) {
            double radius = 0, angle = 0;
            SeriesValue(doc, record, int16_t(2 * pair - 1), k, &radius);
            SeriesValue(doc, record, int16_t(2 * pair), k, &angle);
            ChartPairTipText(doc, record, pair, k, true, ChartTipNumber(radius, false), ChartTipNumber(angle, false),
                             " * ", " / ", text);
            *result = 1;
        }
        return 0;
    }
    case 10: return kChartMsgNotHandled;
    // Answered here as not handled, so these messages do not reach the shared 2D handler.
    case kChartMsgDepthGet:
    case kChartMsgDepthSet:
    case kChartMsgDataLabelsGet:
    case kChartMsgDataLabelsSet:
    case kChartMsgMoved: return kChartMsgNotHandled;
    default: return ChartRun2DMessage(type, doc, message, data, result, record);
    }
}
