/*
 * Turns a chart record's data range and axis settings into a scale, then places, draws and
 * hit-tests the labels, titles, grid lines and ticks around the plot rectangle. The record carries
 * the state between steps: ChartValueRangePass stores the data range, ChartLayOutFrame computes
 * the scale from it and stores that, and drawing and hit testing rebuild their geometry through
 * ChartFrameOf and ChartReadScale. The range pass therefore comes before layout, and layout before
 * drawing. ChartFitFrame repeats the layout while it shrinks the plot to make room for labels and
 * titles. Text is measured in the current port's font, so a label style has to be set before
 * labels are built. Axis 0 is the category axis and axis 1 the value axis.
 */
#include "plugins/chart/ChartAxes.h"

#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Copies the eight bytes out instead of casting the pointer, so the offset need not be aligned for
// a double. A record without bytes reads as 0.
double GetReal(Handle record, int32_t at)
{
    double v = 0;
    if (const uint8_t* r = ChartRecordBytes(record))
        std::memcpy(&v, r + at, 8);
    return v;
}

void SetReal(Handle record, int32_t at, double v)
{
    if (uint8_t* r = ChartRecordBytes(record))
        std::memcpy(r + at, &v, 8);
}

uint8_t Byte(Handle record, int32_t at)
{
    const uint8_t* r = ChartRecordBytes(record);
    return r != nullptr ? r[at] : 0;
}

// The limit of 1e300 also keeps the difference of two usable values finite, which the scale factor
// depends on.
bool Usable(double v) { return std::isfinite(v) && std::fabs(v) < 1e300; }

// Truncates toward zero and limits to 16 bits: 40000.7 gives 32767 and -3.9 gives -3. NaN and both
// infinities give 0, not an end of the range.
int16_t Clamp16(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int16_t(std::clamp(std::trunc(v), -32767.0, 32767.0));
}

// The degenerate range rule.
void MendRange(const ChartScaleRequest& q, ChartScale* s)
{
    // An empty or reversed range would give SetFactor a zero or negative divisor. An end that is
    // fixed alone is kept: a fixed minimum of 10 with a computed maximum of 5 becomes 10 to 11,
    // while a fixed maximum of 10 alone gives 9 to 10. With both ends fixed, the minimum wins and
    // the maximum moves.
    if (s->minimum < s->maximum)
        return;
    if (q.autoMax || !q.autoMin) {
        if (q.autoMin)
            s->minimum = q.dataMin;
        s->maximum = s->minimum + 1;
    } else {
        s->minimum = s->maximum - 1;
    }
}

// The factor is pixels per axis unit: 200 pixels over a range of 0 to 50 gives 4. The range has to
// be mended before this runs.
void SetFactor(ChartScale* s, int32_t length) { s->factor = double(std::max(length, 1)) / (s->maximum - s->minimum); }

// Tries major steps from a tenth of the base unit up to ten times it and keeps the first whose
// ticks or labels have room. For data 0 to 87 over 200 pixels with a spacing of 20 and no label
// measuring, the base is 10: steps 1, 2 and 5 put ticks about 2, 5 and 11 pixels apart, and step
// 10 gives a range of 0 to 90 and 22 pixels, which is accepted.
void ScaleLinear(const ChartScaleRequest& q, int32_t length, int16_t spacing, ChartScale* s, ChartLabelOverlap overlap,
                 void* context)
{
    const double base = ChartBaseUnit(q.dataMin, q.dataMax);
    static const double kTimes[7] = { 0.1, 0.2, 0.5, 1, 2, 5, 10 };
    for (int i = 0; i < 7; ++i) {
        if (q.autoMajor) {
            s->majorUnit = 1;
            s->majorStep = kTimes[i] * base;
        }
        const double step = s->majorStep;
        // Automatic ends are rounded outward to multiples of the step, so they shift with each
        // candidate. That is why the range and the factor are computed again inside the loop,
        // before the spacing test.
        if (q.autoMax)
            s->maximum = std::ceil(q.dataMax / step) * step;
        if (q.autoMin)
            s->minimum = std::floor(q.dataMin / step) * step;
        MendRange(q, s);
        SetFactor(s, length);
        // With measured labels the callback decides and the pixel spacing is ignored; a null
        // callback counts as no overlap.
        const bool accepted = q.measureLabels ? !(overlap != nullptr && overlap(*s, context))
                                              : step * s->factor >= spacing;
        // A fixed major step gets a single pass, whatever the test says. If no automatic candidate
        // is accepted, the last and widest one stays in the scale.
        if (accepted || !q.autoMajor)
            break;
    }
    // Five minor divisions to a major one, also when the major step was fixed.
    if (q.autoMinor) {
        s->minorUnit = 1;
        s->minorStep = s->majorStep * 0.2;
    }
}

// Works on exponents, because ChartAxisValue has already taken the logarithm: data from 3 to 4500
// arrives as about 0.48 to 3.65 and gives a range of 0 to 4. The major step is one decade whether
// or not the record asks for an automatic step.
void ScaleLog(const ChartScaleRequest& q, int32_t length, ChartScale* s, ChartLabelOverlap overlap, void* context)
{
    s->majorUnit = 1;
    s->majorStep = 1;
    if (q.autoMax)
        s->maximum = std::ceil(q.dataMax);
    if (q.autoMin)
        s->minimum = std::floor(q.dataMin);
    MendRange(q, s);
    SetFactor(s, length);
    if (q.measureLabels && overlap != nullptr)
        overlap(*s, context);
    s->minorUnit = 1;
    s->minorStep = s->majorStep * 0.2;
}

struct DateStep {
    int16_t unit;
    int32_t count;
};
// Ordered from fine to coarse. ScaleDate picks entries by literal index, for example 8 for one
// year and 14 for a hundred years, so inserting or moving an entry means changing those numbers
// too.
constexpr DateStep kDateSteps[21] = {
    { kChartUnitDays, 1 },     { kChartUnitWeeks, 1 },    { kChartUnitWeeks, 2 },    { kChartUnitMonths, 1 },
    { kChartUnitMonths, 2 },   { kChartUnitMonths, 3 },   { kChartUnitMonths, 4 },   { kChartUnitMonths, 6 },
    { kChartUnitYears, 1 },    { kChartUnitYears, 2 },    { kChartUnitYears, 5 },    { kChartUnitYears, 10 },
    { kChartUnitYears, 20 },   { kChartUnitYears, 50 },   { kChartUnitYears, 100 },  { kChartUnitYears, 200 },
    { kChartUnitYears, 500 },  { kChartUnitYears, 1000 }, { kChartUnitYears, 2000 }, { kChartUnitYears, 5000 },
    { kChartUnitYears, 10000 },
};

// Works like ScaleLinear, but with calendar steps from kDateSteps, since months and years have no
// constant length in days. A fixed end is cut to a whole day before use, an automatic one is found
// by stepping from the data's days.
void ScaleDate(const ChartScaleRequest& q, int32_t length, int16_t spacing, ChartScale* s, ChartLabelOverlap overlap,
               void* context)
{
    // Day numbers stay in the range the calendar steps through.
    if (!q.autoMin)
        s->minimum = std::clamp(std::trunc(s->minimum), 1.0, 2.0e9);
    if (!q.autoMax)
        s->maximum = std::clamp(std::trunc(s->maximum), 1.0, 2.0e9);
    // The span that chooses the first candidate runs between the ends that will be in force: the
    // stored value where an end is fixed, the data's where it is automatic.
    const double lo = q.autoMin ? q.dataMin : s->minimum;
    const double hi = q.autoMax ? q.dataMax : s->maximum;
    const int32_t workMin = int32_t(std::clamp(std::trunc(lo), 1.0, 2.0e9));
    const int32_t workMax = int32_t(std::clamp(std::trunc(hi), 1.0, 2.0e9));
    const ChartDate dMin = ChartDateFromDays(workMin), dMax = ChartDateFromDays(workMax);
    const int32_t span = dMax.year - dMin.year;
    // Starts the search near a plausible step instead of at one day. A span of 12 calendar years
    // starts at index 7, half years; a span under 3 years starts at single days.
    int index = span >= 10000 ? 14 : span >= 1000 ? 11 : span >= 100 ? 8 : span >= 10 ? 7 : span >= 3 ? 1 : 0;
    // The pass limit is a backstop. Starting from index 0, the 21 table entries and one fallback
    // pass make 22 at most, and a fixed step leaves after the first.
    for (int pass = 0; pass < 32; ++pass) {
        bool exhausted = false;
        if (q.autoMajor) {
            // Even the coarsest step was rejected, so a moderate one for the span is taken without
            // regard to the test: 12 years falls back to index 8, one year. The flag then ends the
            // loop, which would otherwise run through the table again.
            if (index > 20) {
                exhausted = true;
                if (span >= 10000) index = 17;
                else if (span >= 1000) index = 14;
                else if (span >= 100) index = 11;
                else if (span >= 10) index = 8;
                else if (span >= 5) index = 7;
                else if (span >= 3) index = 6;
                else if (span >= 1) index = 4;
                else if (dMax.month - dMin.month >= 6) index = 2;
                else index = dMax.month > dMin.month ? 1 : 0;
            }
            s->majorUnit = kDateSteps[index].unit;
            s->majorStep = kDateSteps[index].count;
            ++index;
        }
        const int32_t count = int32_t(s->majorStep);
        // One major step back from the first day of the data, so that day does not fall before the
        // axis. ChartStepDate keeps the result at day 1 or later.
        if (q.autoMin)
            s->minimum = ChartStepDate(workMin, s->majorUnit, count, false);
        // Walks forward from the minimum in major steps until the last data day is reached, so the
        // maximum falls on a tick. The walk stops after kChartMaxAxisSteps steps, or when a step
        // no longer advances, which would otherwise repeat the same day up to that limit.
        if (q.autoMax) {
            int32_t t = int32_t(s->minimum);
            for (int32_t n = 0; t < workMax && n < kChartMaxAxisSteps; ++n) {
                const int32_t next = ChartStepDate(t, s->majorUnit, count, true);
                if (next <= t)
                    break;
                t = next;
            }
            s->maximum = t;
        }
        MendRange(q, s);
        SetFactor(s, length);
        bool accepted;
        if (q.measureLabels) {
            const bool overlaps = overlap != nullptr && overlap(*s, context);
            if (exhausted)
                break;
            accepted = !overlaps;
        } else {
            // Calendar steps differ in length, so the distance from the first tick to the second
            // stands for the rest.
            const int32_t first = int32_t(s->minimum);
            accepted = double(ChartStepDate(first, s->majorUnit, count, true) - first) * s->factor >= spacing;
        }
        if (accepted || !q.autoMajor || exhausted)
            break;
    }
    // Major steps of one to four years get six minor divisions: 2 years are split into steps of 4
    // months. Other counts are divided by the first of 7, 5, 3 and 2 that goes in evenly: 6 months
    // gives 2 months, 50 years gives 10 years. A count of 1 leaves the minor step equal to the
    // major one.
    if (q.autoMinor) {
        const int32_t count = int32_t(s->majorStep);
        if (s->majorUnit == kChartUnitYears && count <= 4) {
            s->minorUnit = kChartUnitMonths;
            s->minorStep = 2.0 * count;
        } else {
            s->minorUnit = s->majorUnit;
            s->minorStep = count % 7 == 0 ? count / 7
                         : count % 5 == 0 ? count / 5
                         : count % 3 == 0 ? count / 3
                         : count % 2 == 0 ? count / 2
                                          : count;
        }
    }
    // Without a fixed crossing, the category axis of a 2D chart follows the minimum just computed,
    // so it lies along the edge of the plot where the scale begins.
    if (q.twoD && !q.crossingFixed)
        s->crossing = s->minimum;
}

// Label texts of the value axis.
void NumberText(double v, uint8_t* text)
{
    // The result is a length byte followed by the characters, without a terminating zero. Residues
    // below 1e-12 become a plain 0, and ten significant digits hide rounding, so 0.1 + 0.2 reads
    // 0.3.
    char buffer[64];
    if (std::fabs(v) < 1e-12)
        v = 0;
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    const size_t n = std::min<size_t>(std::strlen(buffer), 255);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, buffer, n);
}

// Steps on a log axis are exponents and are turned back into numbers for display: step 3 is
// labelled 1000.
void ValueLabelText(double v, uint8_t kind, uint8_t* text)
{
    if (kind == kChartAxisDate)
        ChartDateText(int32_t(v), text);
    else if (kind == kChartAxisLog)
        NumberText(std::pow(10.0, v), text);
    else
        NumberText(v, text);
}

// Each axis has a 26-byte block, category first, which begins with the pen of the axis line; the
// text style sits at kCrLabelBlockText inside it. The fields are copied one by one because they
// are packed there without regard to the layout of ChartTextStyle.
ChartTextStyle LabelStyle(Handle record, int16_t axis)
{
    ChartTextStyle t {};
    if (const uint8_t* r = ChartRecordBytes(record)) {
        const uint8_t* p = r + kCrAxisLabels2D + 26 * axis + kCrLabelBlockText;
        std::memcpy(&t.font, p, 2);
        std::memcpy(&t.size, p + 2, 2);
        std::memcpy(&t.face, p + 4, 2);
        std::memcpy(&t.colour, p + 6, 4);
    }
    return t;
}

// Changes the current port's font, which ChartTextWidth and ChartTextHeight then measure with.
// Call it with the right axis before building or drawing that axis's labels, or sizes and drawing
// disagree. With a stored size of 0 or less the port's font stays and just the colour is set.
void UseLabelStyle(Handle record, int16_t axis)
{
    const ChartTextStyle t = LabelStyle(record, axis);
    if (t.size > 0)
        ChartSetTextStyle(t);
    else
        ChartSetForePacked(t.colour);
}

// The value labels: each label's rectangle, laid out beside the plot.
struct Label {
    // In frame coordinates; DrawLabels adds the origin.
    TbRect rect;
    // Length byte first, then up to 255 characters.
    uint8_t text[256];
    bool rotated;
    bool wrapped;   // drawn in lines across its rectangle
};

// Builds one label for each major step of the scale. Overlap testing, layout, drawing and hit
// testing share it, so they see the same rectangles as long as the same font is set. Place 0 means
// no labels, 1 left of or below the plot, and other values the opposite side.
std::vector<Label> ValueLabels(Handle record, const ChartFrameLayout& f, const ChartScale& s, uint8_t kind)
{
    std::vector<Label> labels;
    const uint8_t place = Byte(record, kCrValueLabelPlace);
    if (place == 0)
        return labels;
    const int16_t height = ChartTextHeight();
    const std::vector<double> steps = ChartValueSteps(s, kind, true);
    for (size_t i = 0; i < steps.size(); ++i) {
        Label l {};
        ChartValueLabelText(record, steps[i], l.text);
        const int16_t width = ChartTextWidth(l.text);
        const int16_t at = ChartValuePosition(f, s, steps[i]);
        if (!f.horizontal) {
            // Centred on the tick's position. For a 12-pixel line at 100 the rectangle runs from
            // 94 to 106.
            l.rect.top = int16_t(at - height / 2);
            l.rect.bottom = int16_t(l.rect.top + height);
            if (place == 1) {
                l.rect.right = int16_t(f.plot.left - 5);
                l.rect.left = int16_t(l.rect.right - width);
            } else {
                l.rect.left = int16_t(f.plot.right + 5 + f.dx);
                l.rect.right = int16_t(l.rect.left + width);
            }
        } else {
            l.rect.left = int16_t(at - width / 2);
            l.rect.right = int16_t(l.rect.left + width);
            // Orientation 4 staggers the labels: the second, fourth and so on move one line
            // further from the plot, so neighbours can be wider than the tick distance without
            // touching.
            const bool lower = Byte(record, kCrValueLabelOrientation) == 4 && (i % 2) == 1;
            const int16_t shift = lower ? height : 0;
            if (place == 1) {
                l.rect.top = int16_t(f.plot.bottom + 5 + f.dy + shift);
            } else {
                l.rect.top = int16_t(f.plot.top - 5 - height - shift);
            }
            l.rect.bottom = int16_t(l.rect.top + height);
        }
        labels.push_back(l);
    }
    return labels;
}

// A category without a value is named by its number, so category 3 reads "3". Otherwise text is
// taken as it is, a date is written as a date, and other kinds are converted to a number.
void CategoryText(ChartDocument* doc, Handle record, int32_t index, uint8_t* text)
{
    text[0] = 0;
    ChartTypedValue v;
    if (!ChartGetColumnValue(doc, index, &v, ChartHandleOf(ChartRecordGet32(record, kCrCategories)))) {
        NumberText(index, text);
        return;
    }
    if (ChartValueAsText(v, text)) {
    } else if (v.kind == kChartValueDate) {
        int32_t days = 0;
        std::memcpy(&days, v.value, 4);
        ChartDateText(days, text);
    } else {
        NumberText(ChartColumnNumber(doc, false, index, ChartHandleOf(ChartRecordGet32(record, kCrCategories))),
                   text);
    }
}

// The current font has to be the category label style. The interval says how many categories lie
// between labels; a wrong font gives wrong rectangles for layout and hit testing alike.
std::vector<Label> CategoryLabels(ChartDocument* doc, Handle record, const ChartFrameLayout& f, int32_t interval)
{
    std::vector<Label> labels;
    const uint8_t place = Byte(record, kCrCategoryLabelPlace);
    if (place == 0)
        return labels;
    const int32_t n = f.categories;
    const int16_t height = ChartTextHeight();
    // An interval of 0, as a record may hold before layout, would keep the loop below on the same
    // category for good.
    interval = std::max<int32_t>(interval, 1);
    const uint8_t orientation = Byte(record, kCrCategoryLabelOrientation);
    auto add = [&](int32_t k) {
        Label l {};
        CategoryText(doc, record, k, l.text);
        int16_t width = ChartTextWidth(l.text), tall = height;
        // Rotated labels stand a quarter turn; staggered ones put the odd categories a
        // line lower.
        if (orientation == 3 && !f.horizontal) {
            l.rotated = true;
            // The turned label swaps its measures: its height is the text width plus 2 pixels, and
            // along the axis it takes one line height.
            tall = int16_t(width + 2);
            width = height;
        }
        // Wrapped labels keep to their category's slot, less 6 pixels, in as many
        // lines as they need.
        if (orientation == 5 && !f.horizontal) {
            // A slot of 40 pixels leaves 34 for the text. Text that fits stays on one line and is
            // drawn unwrapped, as is any text when the slot is 6 pixels or less.
            const int16_t available = Clamp16(ChartDivision(f) - 6);
            if (available > 0 && width > available) {
                const size_t lines = TbTextBoxLines(l.text + 1, l.text[0], available).size();
                l.wrapped = true;
                width = available;
                tall = int16_t(height * int16_t(std::clamp<size_t>(lines, 1, 255)));
            }
        }
        const int16_t lower = orientation == 4 && (k % 2) == 1 ? height : int16_t(0);
        // With categories on the boundaries the label centres on the division line itself,
        // otherwise on the middle of the slot.
        const double centre = ChartCategoryStart(f, k) + (f.onBoundaries ? 0 : ChartDivision(f) / 2);
        if (!f.horizontal) {
            l.rect.left = Clamp16(centre - width / 2.0);
            l.rect.right = int16_t(l.rect.left + width);
            l.rect.top = place == 1 ? int16_t(f.plot.bottom + 5 + std::max<int16_t>(f.dy, 0) + lower)
                                    : int16_t(f.plot.top - 5 - tall - lower);
            l.rect.bottom = int16_t(l.rect.top + tall);
        } else {
            l.rect.top = Clamp16(centre - height / 2.0);
            l.rect.bottom = int16_t(l.rect.top + height);
            if (place == 1) {
                l.rect.right = int16_t(f.plot.left - 5);
                l.rect.left = int16_t(l.rect.right - width);
            } else {
                l.rect.left = int16_t(f.plot.right + 5 + std::max<int16_t>(f.dx, 0));
                l.rect.right = int16_t(l.rect.left + width);
            }
        }
        labels.push_back(l);
    };
    // Every interval-th category; one just before the last gives way to the last,
    // which is always labelled.
    for (int32_t k = 1; k < n; k += interval)
        if (n - k > interval / 2)
            add(k);
    // With 10 categories and an interval of 4 the loop labels 1 and 5 and drops 9, since 10 - 9 is
    // not above 2; 10 is added here. ChartFrameOf supplies at least one category, so a last one
    // exists even for an empty chart.
    add(n);
    return labels;
}

// The first rectangle starts the union, because starting from the zero rectangle would pull in the
// corner at 0, 0. An empty list returns that zero rectangle, so callers test for emptiness before
// using the result.
TbRect UnionOf(const std::vector<Label>& labels)
{
    TbRect u {};
    for (size_t i = 0; i < labels.size(); ++i)
        if (i == 0)
            u = labels[i].rect;
        else
            TbRectUnion(u, labels[i].rect, &u);
    return u;
}

// Strict comparisons: rectangles that merely share an edge do not intersect.
bool Intersects(const TbRect& a, const TbRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Passed through the scale routine's untyped pointer to ValueLabelsOverlap. The frame in it is
// taken before the new scale exists, which is harmless here because ValueLabels reads just the
// plot, depth and direction from it, not the axis line positions.
struct MeasureContext {
    Handle record;
    ChartFrameLayout frame;
    uint8_t kind;
};

// Builds the labels for a candidate scale and compares neighbours, which is enough for labels that
// follow each other along the axis. The value label style has to be set already; ChartLayOutFrame
// does this before it computes the scale.
bool ValueLabelsOverlap(const ChartScale& s, void* context)
{
    const auto* c = static_cast<const MeasureContext*>(context);
    const std::vector<Label> labels = ValueLabels(c->record, c->frame, s, c->kind);
    for (size_t i = 1; i < labels.size(); ++i)
        if (Intersects(labels[i - 1].rect, labels[i].rect))
            return true;
    return false;
}

TbRect Offset(TbRect r, TbPoint o)
{
    TbRectOffset(&r, o.h, o.v);
    return r;
}

// Expects the font the labels were measured with. Plain text is positioned by its baseline, hence
// the ascent added to the top; turned text is positioned by the centre of its rectangle.
void DrawLabels(ChartDocument& doc, const std::vector<Label>& labels, TbPoint origin)
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    for (const Label& l : labels) {
        if (l.wrapped) {
            TbTextDrawInBox(l.text + 1, l.text[0], Offset(l.rect, origin));
            continue;
        }
        if (l.rotated) {
            ChartDrawRotatedText(doc, 0, int16_t((l.rect.left + l.rect.right) / 2 + origin.h),
                                 int16_t((l.rect.top + l.rect.bottom) / 2 + origin.v), l.text + 1, l.text[0], 0, 1);
            continue;
        }
        TbPenSetLocation(int16_t(l.rect.left + origin.h), int16_t(l.rect.top + origin.v + info.ascent));
        TbTextDrawPascal(l.text);
    }
}

// The style is copied byte for byte, so the memory layout of ChartLineStyle is also the record's
// layout and cannot change by itself. Without record bytes the kind is 0, which ChartDrawFrame
// treats as no line.
ChartLineStyle PenAt(Handle record, int32_t at)
{
    ChartLineStyle s {};
    if (const uint8_t* r = ChartRecordBytes(record))
        std::memcpy(&s, r + at, sizeof s);
    return s;
}

ChartFillStyle FillAt(Handle record, int32_t at)
{
    ChartFillStyle s {};
    if (const uint8_t* r = ChartRecordBytes(record))
        std::memcpy(&s, r + at, sizeof s);
    return s;
}

void Line(ChartDocument& doc, int16_t h1, int16_t v1, int16_t h2, int16_t v2)
{
    ChartMoveTo(doc, h1, v1);
    ChartLineTo(doc, h2, v2);
}

// A tick across the axis line at `c` (the coordinate along the axis) of `style`.
void Tick(ChartDocument& doc, bool alongX, int16_t line, int16_t c, uint8_t style, TbPoint o)
{
    // For an axis line at 100, style 1 runs from 100 to 107, style 2 from 93 to 100, and style 3
    // crosses it from 97 to 106. Other styles draw nothing.
    constexpr int16_t kLength = 4;
    int16_t from = 0, to = 0;
    switch (style) {
    case 1: from = line; to = int16_t(line + kLength + 3); break;
    case 2: from = int16_t(line - kLength - 3); to = line; break;
    case 3: from = int16_t(line - 3); to = int16_t(line - 3 + kLength + 5); break;
    default: return;
    }
    if (alongX)
        Line(doc, int16_t(c + o.h), int16_t(from + o.v), int16_t(c + o.h), int16_t(to + o.v));
    else
        Line(doc, int16_t(from + o.h), int16_t(c + o.v), int16_t(to + o.h), int16_t(c + o.v));
}

// The category grid's coordinates along the category axis: index 1 at each division
// boundary, index 0 at the finer divisions.
std::vector<int16_t> CategoryGrid(const ChartFrameLayout& f, bool major)
{
    // Four categories over 200 pixels give major lines at 0, 50, 100, 150 and 200; on boundaries
    // they give three divisions, at 0, 66, 133 and 200. The minor grid halves the divisions and so
    // includes the major positions, and it is empty on boundaries. Positions are computed from the
    // index, so truncation does not add up.
    std::vector<int16_t> at;
    const int32_t divisions = std::max<int32_t>(f.onBoundaries ? f.categories - 1 : f.categories, 1);
    if (!major && f.onBoundaries)
        return at;
    const int32_t n = major ? divisions : divisions * 2;
    const double length = f.horizontal ? f.plot.bottom - f.plot.top : f.plot.right - f.plot.left;
    const int16_t start = f.horizontal ? f.plot.top : f.plot.left;
    for (int32_t i = 0; i <= n && i <= kChartMaxAxisSteps; ++i)
        at.push_back(Clamp16(start + length * i / n));
    return at;
}

} // namespace

// The power of ten below the larger magnitude: 87 gives 10, 100 gives 10 and 0.05 gives 0.01. The
// logarithm is truncated toward zero, so for 0.05 the power comes out as 0.1, above the value, and
// is divided by ten. Zero and infinity give 0.1.
double ChartBaseUnit(double dataMin, double dataMax)
{
    const double m = std::max(std::fabs(dataMin), std::fabs(dataMax));
    if (m == 0 || !std::isfinite(m))
        return 0.1;
    const double p = std::pow(10.0, std::trunc(std::log10(m)));
    return p >= m ? p / 10 : p;
}

// The scale is input as well as output: fixed ends and steps are read from it, automatic ones are
// overwritten. The overrides below act on a copy of the request, so the caller's automatic
// settings stay as they were.
void ChartComputeScale(const ChartScaleRequest& request, int32_t length, int16_t minSpacing, ChartScale* scale,
                       ChartLabelOverlap overlap, void* context)
{
    ChartScaleRequest q = request;
    if (!Usable(q.dataMin))
        q.dataMin = 0;
    if (!Usable(q.dataMax))
        q.dataMax = q.dataMin + 1;
    // A stored value that cannot be used is taken as automatic.
    if (!Usable(scale->minimum))
        q.autoMin = true;
    if (!Usable(scale->maximum))
        q.autoMax = true;
    // A date axis also needs a known calendar unit and a count from 1 to 100000. The unit test
    // relies on days and years being the lowest and highest of the unit codes.
    if (!Usable(scale->majorStep) || scale->majorStep <= 0 ||
        (q.kind == kChartAxisDate && (scale->majorUnit < kChartUnitDays || scale->majorUnit > kChartUnitYears ||
                                      scale->majorStep < 1 || scale->majorStep > 100000)))
        q.autoMajor = true;
    if (!Usable(scale->minorStep) || scale->minorStep <= 0)
        q.autoMinor = true;
    if (!Usable(scale->crossing))
        scale->crossing = 0;
    switch (q.kind) {
    case kChartAxisLinear: ScaleLinear(q, length, minSpacing, scale, overlap, context); break;
    case kChartAxisLog: ScaleLog(q, length, scale, overlap, context); break;
    case kChartAxisDate: ScaleDate(q, length, minSpacing, scale, overlap, context); break;
    default: break;
    }
}

// Years are stepped as twelve months each. The product is formed in 64 bits and limited, so a
// large count cannot overflow. Results stay at day 1 or later, so stepping back may stall there;
// loops that step forward check that the day really advanced.
int32_t ChartStepDate(int32_t days, int16_t unit, int32_t count, bool forward)
{
    int16_t interval = unit;
    if (unit == kChartUnitYears) {
        interval = kChartIntervalMonths;
        count = int32_t(std::clamp<int64_t>(int64_t(count) * 12, -2000000000, 2000000000));
    }
    const int32_t stepped = forward ? ChartAddInterval(days, interval, count) : ChartSubtractInterval(days, interval, count);
    return std::max(stepped, 1);
}

int16_t ChartSeriesCountOf(Handle record) { return ChartSeriesCount(ChartHandleOf(ChartRecordGet32(record, kCrSeries))); }

// Falls back on the length of the first series when there is no category column. The cap of 32767
// lets ChartFrameOf keep the count in 16 bits.
int32_t ChartCategoryCountOf(Handle record)
{
    const int32_t n = ChartColumnCount(ChartHandleOf(ChartRecordGet32(record, kCrCategories)));
    if (n > 0)
        return std::min(n, 32767);
    ChartSeriesEntry e;
    if (ChartGetSeries(ChartHandleOf(ChartRecordGet32(record, kCrSeries)), 1, &e))
        return std::min(ChartColumnCount(ChartHandleOf(e.column)), 32767);
    return 0;
}

// Series and categories count from 1. False means there is no such entry, and the value is then 0.
// A stored value that is not finite also reads as 0 but returns true, since the entry exists.
bool ChartRawValue(ChartDocument* doc, Handle record, int16_t series, int32_t category, double* value)
{
    ChartSeriesEntry e;
    *value = 0;
    if (!ChartGetSeries(ChartHandleOf(ChartRecordGet32(record, kCrSeries)), series, &e))
        return false;
    Handle column = ChartHandleOf(e.column);
    if (category < 1 || category > ChartColumnCount(column))
        return false;
    *value = ChartColumnNumber(doc, false, category, column);
    if (!std::isfinite(*value))
        *value = 0;
    return true;
}

// The value in the units of the scale: on a log axis 1000 becomes 3 and 0.01 becomes -2. Zero,
// negative and absent values have no logarithm and become 0, the position of the number 1.
double ChartAxisValue(ChartDocument* doc, Handle record, int16_t series, int32_t category)
{
    double v = 0;
    ChartRawValue(doc, record, series, category, &v);
    if (Byte(record, kCrAxisKind) == kChartAxisLog)
        return v > 0 ? std::log10(v) : 0;
    return v;
}

// Stores the range ChartComputeScale works from, so it has to run again after data, stacking or
// the axis kind change. Stacked values are summed per category, positive and negative apart: 3, -2
// and 5 give -2 to 8, against -2 to 5 without stacking.
void ChartValueRangePass(ChartDocument* doc, Handle record, int16_t stacking)
{
    const int16_t series = ChartSeriesCountOf(record);
    const int32_t categories = ChartCategoryCountOf(record);
    // Starting from a real value keeps zero out of an unstacked range that does not reach it.
    // Stacked ranges include zero anyway, as both sums start there.
    double lo = series > 0 && categories > 0 ? ChartAxisValue(doc, record, 1, 1) : 0;
    double hi = lo;
    for (int32_t c = 1; c <= categories; ++c) {
        if (stacking == kChartStackNone) {
            for (int16_t s = 1; s <= series; ++s) {
                const double v = ChartAxisValue(doc, record, s, c);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            continue;
        }
        double positive = 0, negative = 0;
        for (int16_t s = 1; s <= series; ++s) {
            const double v = ChartAxisValue(doc, record, s, c);
            (v > 0 ? positive : negative) += v;
        }
        lo = std::min({ lo, positive, negative });
        hi = std::max({ hi, positive, negative });
    }
    // Proportional stacks are measured in percent, so just the signs present matter: data on both
    // sides of zero gives -100 to 100, positive data 0 to 100.
    if (stacking == kChartStackProportional) {
        lo = lo < 0 ? -100 : 0;
        hi = hi > 0 ? 100 : 0;
    }
    if (std::fabs(lo) < 1e-99)
        lo = 0;
    if (std::fabs(hi) < 1e-99)
        hi = 0;
    // A range of nothing but zeros is widened to 0 to 1, so the scale has something to divide.
    if (lo == 0 && hi == 0)
        hi = 1;
    SetReal(record, kCrDataMin, lo);
    SetReal(record, kCrDataMax, hi);
}

// Repairs what positions depend on, so drawing works on a record that was not laid out: an
// unusable or empty range becomes 0 to 1 and a bad factor 1. The steps are passed on as stored,
// because ChartValueSteps checks them itself.
ChartScale ChartReadScale(Handle record)
{
    ChartScale s;
    s.minimum = GetReal(record, kCrAxisMin);
    s.maximum = GetReal(record, kCrAxisMax);
    s.minorUnit = ChartRecordGet16(record, kCrMinorUnit);
    s.minorStep = GetReal(record, kCrMinorStep);
    s.majorUnit = ChartRecordGet16(record, kCrMajorUnit);
    s.majorStep = GetReal(record, kCrMajorStep);
    s.factor = GetReal(record, kCrScaleFactor);
    s.crossing = GetReal(record, kCrCrossingValue);
    if (!Usable(s.minimum) || !Usable(s.maximum) || s.minimum >= s.maximum) {
        s.minimum = 0;
        s.maximum = 1;
    }
    if (!Usable(s.factor) || s.factor <= 0)
        s.factor = 1;
    if (!Usable(s.crossing))
        s.crossing = 0;
    return s;
}

// The automatic flags are not touched, so a computed value written here is computed afresh at the
// next layout instead of turning into a fixed one.
void ChartWriteScale(Handle record, const ChartScale& s)
{
    SetReal(record, kCrAxisMin, s.minimum);
    SetReal(record, kCrAxisMax, s.maximum);
    ChartRecordSet16(record, kCrMinorUnit, s.minorUnit);
    SetReal(record, kCrMinorStep, s.minorStep);
    ChartRecordSet16(record, kCrMajorUnit, s.majorUnit);
    SetReal(record, kCrMajorStep, s.majorStep);
    SetReal(record, kCrScaleFactor, s.factor);
    SetReal(record, kCrCrossingValue, s.crossing);
}

ChartScaleRequest ChartRequestOf(Handle record)
{
    ChartScaleRequest q;
    q.twoD = Byte(record, kCr2DFlag) != 0;
    q.kind = Byte(record, kCrAxisKind);
    q.autoMin = Byte(record, kCrAutoMin) != 0;
    q.autoMax = Byte(record, kCrAutoMax) != 0;
    q.autoMinor = Byte(record, kCrAutoMinor) != 0;
    q.autoMajor = Byte(record, kCrAutoMajor) != 0;
    q.crossingFixed = Byte(record, kCrCrossingFixed) != 0;
    q.dataMin = GetReal(record, kCrDataMin);
    q.dataMax = GetReal(record, kCrDataMax);
    // Shown value labels make their overlap the test for a step; hidden ones leave it to the tick
    // spacing.
    q.measureLabels = Byte(record, kCrValueLabelPlace) != 0;
    return q;
}

// Collects the geometry from the record's plot rectangle and scale. The axis line positions are
// right just for the scale stored at this moment, so take a new frame after ChartWriteScale.
ChartFrameLayout ChartFrameOf(Handle record, bool horizontal)
{
    ChartFrameLayout f;
    if (const uint8_t* r = ChartRecordBytes(record))
        std::memcpy(&f.plot, r + kCrPlotRect, 8);
    f.horizontal = horizontal;
    f.valueReversed = Byte(record, kCrValueReversed) != 0;
    f.categoryReversed = Byte(record, kCrCategoryReversed) != 0;
    f.onBoundaries = Byte(record, kCrOnBoundaries) != 0;
    // At least one category, so the divisions below are not by zero.
    f.categories = int16_t(std::max<int32_t>(ChartCategoryCountOf(record), 1));
    f.dx = ChartRecordGet16(record, kCrDepth);
    f.dy = ChartRecordGet16(record, kCrDepth + 2);
    const ChartScale s = ChartReadScale(record);
    // The category axis line stands at the crossing value, and a crossing outside the scale puts
    // it on the nearer plot edge. The inner maximum keeps the limits in order for std::clamp,
    // which requires that, when the rectangle is inverted.
    const int16_t v = ChartValuePosition(f, s, s.crossing);
    f.categoryLine = horizontal ? std::clamp(v, f.plot.left, std::max(f.plot.left, f.plot.right))
                                : std::clamp(v, f.plot.top, std::max(f.plot.top, f.plot.bottom));
    const double division = (horizontal ? f.plot.bottom - f.plot.top : f.plot.right - f.plot.left) /
                            double(f.categories);
    // The crossing category counts from 1, and lower values are taken as 1: with 50 pixels a
    // category, crossing at category 3 gives an offset of 100.
    const double offset = (std::max<int16_t>(ChartRecordGet16(record, kCrCrossCategory), 1) - 1) * division;
    if (!horizontal)
        f.valueLine = std::clamp(Clamp16(f.categoryReversed ? f.plot.right - offset : f.plot.left + offset),
                                 f.plot.left, std::max(f.plot.left, f.plot.right));
    else
        f.valueLine = std::clamp(Clamp16(f.categoryReversed ? f.plot.top + offset : f.plot.bottom - offset),
                                 f.plot.top, std::max(f.plot.top, f.plot.bottom));
    return f;
}

// Screen coordinates grow downward, so vertical charts measure up from the bottom: with a minimum
// of 0, a factor of 4 and a bottom of 210, the value 25 lands at 110. Values outside the scale
// give positions outside the plot.
int16_t ChartValuePosition(const ChartFrameLayout& f, const ChartScale& s, double v)
{
    const double d = (v - s.minimum) * s.factor;
    if (!f.horizontal)
        return Clamp16(f.valueReversed ? f.plot.top + d : f.plot.bottom - d);
    return Clamp16(f.valueReversed ? f.plot.right - d : f.plot.left + d);
}

// On boundaries the first and last category lie on the plot's edges, so five categories span four
// divisions. A single category still counts as one division.
double ChartDivision(const ChartFrameLayout& f)
{
    const int32_t divisions = std::max<int32_t>(f.onBoundaries ? f.categories - 1 : f.categories, 1);
    const double length = f.horizontal ? f.plot.bottom - f.plot.top : f.plot.right - f.plot.left;
    return length / divisions;
}

// For categories between boundaries this is the lower coordinate of the slot in both directions.
// With four categories over 0 to 200, category 2 starts at 50, or at 100 when reversed, where its
// slot runs to 150. On boundaries the extra division makes it the category's own position: with
// five categories, a reversed category 2 lies at 150.
double ChartCategoryStart(const ChartFrameLayout& f, int32_t index)
{
    const double d = ChartDivision(f);
    // Categories run from the left (vertical) or from the top (horizontal); reversed
    // from the other end.
    if (!f.horizontal)
        return f.categoryReversed ? f.plot.right - d * index + (f.onBoundaries ? d : 0) : f.plot.left + d * (index - 1);
    return f.categoryReversed ? f.plot.bottom - d * index + (f.onBoundaries ? d : 0) : f.plot.top + d * (index - 1);
}

// Gives the positions of ticks, grid lines and labels in scale units, at most about
// kChartMaxAxisSteps of them. An unusable step or range returns an empty list, since a zero step
// would never leave its place.
std::vector<double> ChartValueSteps(const ChartScale& s, uint8_t kind, bool major)
{
    std::vector<double> at;
    if (kind == kChartAxisLog) {
        for (double decade = std::floor(s.minimum); decade <= s.maximum && at.size() < size_t(kChartMaxAxisSteps);
             decade += 1) {
            if (major) {
                if (decade >= s.minimum)
                    at.push_back(decade);
                continue;
            }
            // Minor steps of a decade stand at its multiples 2 to 9, unevenly spaced: in the
            // decade from 10 to 100, 20 lies at 1.301 and 90 at 1.954.
            for (int k = 2; k <= 9; ++k) {
                const double v = decade + std::log10(double(k));
                if (v >= s.minimum && v <= s.maximum)
                    at.push_back(v);
            }
        }
        return at;
    }
    const int16_t unit = major ? s.majorUnit : s.minorUnit;
    const double step = major ? s.majorStep : s.minorStep;
    if (!Usable(step) || step <= 0 || !Usable(s.minimum) || !Usable(s.maximum))
        return at;
    if (kind == kChartAxisDate) {
        // Limited before the conversion, so a damaged record cannot overflow the integer or stop
        // the calendar from advancing.
        const int32_t count = int32_t(std::clamp(step, 1.0, 100000.0));
        int32_t t = int32_t(std::clamp(s.minimum, 1.0, 2.0e9));
        for (int32_t n = 0; t <= s.maximum && n < kChartMaxAxisSteps; ++n) {
            at.push_back(t);
            const int32_t next = ChartStepDate(t, unit, count, true);
            if (next <= t)
                break;
            t = next;
        }
        return at;
    }
    // The tolerance keeps a last step that rounding pushes just past the maximum, and turns a
    // residue near zero into 0: -0.3 + 0.1 * 3 leaves about 5.6e-17. Multiplying by the index
    // instead of adding up keeps the error from growing.
    const double tolerance = step * 1e-9;
    for (int32_t n = 0; n < kChartMaxAxisSteps; ++n) {
        const double v = s.minimum + step * n;
        if (v > s.maximum + tolerance)
            break;
        at.push_back(std::fabs(v) < tolerance ? 0 : v);
    }
    return at;
}

// Works out how many labels of the widest size fit. 200 pixels with labels of 45 hold 4; ten
// categories then get 10 / 4 + 1 = 3, which labels 1, 4, 7 and 10. The limit of 255 is what the
// record's one-byte field can hold.
int16_t ChartCategoryLabelInterval(int32_t axisLength, int32_t widest, int32_t categories)
{
    const int32_t m = axisLength / std::max(widest, 1);
    if (m >= categories)
        return 1;
    return m <= 0 ? int16_t(255) : int16_t(std::min(categories / m + 1, 255));
}

int16_t ChartTextWidth(const uint8_t* text) { return TbTextMeasurePascal(text); }

int16_t ChartTextHeight()
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    return int16_t(std::max(info.ascent + info.descent, 1));
}

// Expects the plot rectangle and data range in the record, and writes back the scale and, when
// automatic, the category label interval. It leaves the port's font changed, which is why
// ChartFitFrame keeps the text settings around it.
void ChartLayOutFrame(ChartDocument* doc, Handle record, bool horizontal)
{
    ChartFrameLayout f = ChartFrameOf(record, horizontal);
    ChartScale s = ChartReadScale(record);
    // Stored steps are read raw so that the scale routine sees what the record holds.
    s.majorStep = GetReal(record, kCrMajorStep);
    s.minorStep = GetReal(record, kCrMinorStep);
    s.minimum = GetReal(record, kCrAxisMin);
    s.maximum = GetReal(record, kCrAxisMax);
    // Has to come before the scale is computed, because the overlap callback measures value labels
    // in the current font.
    UseLabelStyle(record, 1);
    MeasureContext context { record, f, Byte(record, kCrAxisKind) };
    const int32_t length = horizontal ? f.plot.right - f.plot.left : f.plot.bottom - f.plot.top;
    ChartComputeScale(ChartRequestOf(record), length, kChartMinTickSpacing, &s, ValueLabelsOverlap, &context);
    ChartWriteScale(record, s);
    if (Byte(record, kCrAutoInterval) != 0) {
        UseLabelStyle(record, 0);
        int16_t widest = 1;
        // All categories are measured, as the longest text may sit anywhere. Turned labels, and
        // those of a horizontal chart, take up one line height along the axis whatever their text.
        for (int32_t c = 1; c <= f.categories; ++c) {
            uint8_t text[256];
            CategoryText(doc, record, c, text);
            const bool upright = horizontal || Byte(record, kCrCategoryLabelOrientation) == 3;
            widest = std::max<int16_t>(widest, upright ? ChartTextHeight() : ChartTextWidth(text));
        }
        const int32_t axis = horizontal ? f.plot.bottom - f.plot.top : f.plot.right - f.plot.left;
        ChartRecordBytes(record)[kCrLabelInterval] = uint8_t(ChartCategoryLabelInterval(axis, widest, f.categories));
    }
}

namespace {

// An empty text tells the caller there is no title. The title is measured in the port's current
// font, which in the callers here is the category label style. It is placed 10 pixels outside
// whichever reaches further, the plot or the rectangle it is given.
TbRect TitleRect(Handle record, int16_t axis, const TbRect& beside, bool horizontal, const ChartFrameLayout& f,
                 uint8_t* text)
{
    text[0] = 0;
    TbRect r {};
    // A title entry holds a 16-bit flag followed by the handle of its text.
    const int32_t at = kCrTitles + axis * kCrTitleSize;
    Handle h = ChartHandleOf(ChartRecordGet32(record, at + 2));
    if (ChartRecordGet16(record, at) == 0 || !ChartIsValidHandle(h) || *h == nullptr)
        return r;
    const int32_t n = std::min<int32_t>(TbHandleGetSize(h), 255);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, *h, size_t(n));
    const int16_t width = ChartTextWidth(text), height = ChartTextHeight();
    // The category title under (vertical) or beside (horizontal) its labels, the
    // value title the other way; both centred along their axis.
    const bool alongX = (axis == 0) != horizontal;
    if (alongX) {
        const int16_t centre = int16_t((f.plot.left + f.plot.right) / 2);
        r.left = int16_t(centre - width / 2);
        r.right = int16_t(r.left + width);
        r.top = int16_t(std::max(beside.bottom, f.plot.bottom) + 10);
        r.bottom = int16_t(r.top + height);
    } else {
        const int16_t centre = int16_t((f.plot.top + f.plot.bottom) / 2);
        r.top = int16_t(centre - height / 2);
        r.bottom = int16_t(r.top + height);
        r.right = int16_t(std::min(beside.left, f.plot.left) - 10);
        r.left = int16_t(r.right - width);
    }
    return r;
}

// Everything of the frame outside the plot: labels and titles, in frame coordinates.
TbRect FrameExtent(ChartDocument* doc, Handle record, bool horizontal)
{
    // Reads the stored scale, so the layout has to be done first.
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    const ChartScale s = ChartReadScale(record);
    TbRect u = f.plot;
    // Room for the depth, which can point either way, and for the extra pixel that the drawing
    // adds at the right and bottom.
    u.right = int16_t(u.right + std::max<int16_t>(f.dx, 0) + 1);
    u.bottom = int16_t(u.bottom + std::max<int16_t>(f.dy, 0) + 1);
    u.left = int16_t(u.left + std::min<int16_t>(f.dx, 0));
    u.top = int16_t(u.top + std::min<int16_t>(f.dy, 0));
    UseLabelStyle(record, 1);
    const std::vector<Label> values = ValueLabels(record, f, s, Byte(record, kCrAxisKind));
    UseLabelStyle(record, 0);
    const std::vector<Label> cats = CategoryLabels(doc, record, f, Byte(record, kCrLabelInterval));
    const TbRect vu = UnionOf(values), cu = UnionOf(cats);
    if (!values.empty())
        TbRectUnion(u, vu, &u);
    if (!cats.empty())
        TbRectUnion(u, cu, &u);
    for (int16_t axis = 0; axis < 2; ++axis) {
        uint8_t text[256];
        const bool categoryAxis = axis == 0;
        const TbRect beside = categoryAxis ? (cats.empty() ? f.plot : cu) : (values.empty() ? f.plot : vu);
        const TbRect t = TitleRect(record, axis, beside, horizontal, f, text);
        if (text[0] != 0)
            TbRectUnion(u, t, &u);
    }
    return u;
}

} // namespace

namespace {

// Measuring sets the labels' fonts; the port keeps its own text settings.
class KeptText {
public:
    // Without a current port there is nothing to save, and the destructor does nothing.
    KeptText() : port_(TbPortCurrent())
    {
        if (port_ == nullptr)
            return;
        ChartSaveTextState(&state_);
        TbForeColorGet(&fore_);
    }
    ~KeptText()
    {
        // The saved settings belong to one port; if another has become current meanwhile,
        // restoring would change the wrong one.
        if (port_ == nullptr || TbPortCurrent() != port_)
            return;
        ChartRestoreTextState(state_);
        TbForeColorSet(fore_);
    }
    // A copy would restore the settings a second time, at a moment nobody chose.
    KeptText(const KeptText&) = delete;
    KeptText& operator=(const KeptText&) = delete;

private:
    TbPort* port_;
    ChartTextState state_ {};
    RGBColor fore_ {};
};

} // namespace

// Starts with the plot filling the available rectangle and moves in each side by what labels and
// titles stick out. The plot keeps at least 10 pixels either way, so in a very small rectangle the
// frame can still extend beyond it.
void ChartFitFrame(ChartDocument* doc, Handle record, bool horizontal, const TbRect& available)
{
    if (ChartRecordBytes(record) == nullptr)
        return;
    KeptText kept;
    TbRect plot = available;
    if (plot.bottom - plot.top < 10)
        plot.bottom = int16_t(plot.top + 10);
    if (plot.right - plot.left < 10)
        plot.right = int16_t(plot.left + 10);
    // Twice: the labels' extent depends on the scale, which depends on the plot.
    for (int pass = 0; pass < 2; ++pass) {
        // Layout and extent read the plot from the record, so each trial rectangle has to be
        // stored before measuring.
        std::memcpy(ChartRecordBytes(record) + kCrPlotRect, &plot, 8);
        ChartLayOutFrame(doc, record, horizontal);
        const TbRect extent = FrameExtent(doc, record, horizontal);
        TbRect next = plot;
        // If value labels reach 30 pixels left of the available edge, the plot's left side moves
        // 30 pixels in. Sides with room to spare stay put, so the plot does not grow back.
        next.left = int16_t(next.left + std::max(available.left - extent.left, 0));
        next.top = int16_t(next.top + std::max(available.top - extent.top, 0));
        next.right = int16_t(next.right - std::max(extent.right - available.right, 0));
        next.bottom = int16_t(next.bottom - std::max(extent.bottom - available.bottom, 0));
        if (next.right - next.left < 10)
            next.right = int16_t(next.left + 10);
        if (next.bottom - next.top < 10)
            next.bottom = int16_t(next.top + 10);
        if (TbRectEqual(next, plot))
            break;
        plot = next;
    }
    // After a second pass that still moved a side, the record holds the previous rectangle; the
    // final one is stored and the scale laid out for it, so that the two match.
    std::memcpy(ChartRecordBytes(record) + kCrPlotRect, &plot, 8);
    ChartLayOutFrame(doc, record, horizontal);
}

// Covers the back and front faces of a chart with depth, plus the one pixel by which the
// background and frame extend at the right and bottom.
TbRect ChartDataClip(Handle record, bool horizontal, TbPoint origin)
{
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    TbRect r = f.plot;
    if (f.dx != 0 || f.dy != 0) {
        TbRect front = r;
        TbRectOffset(&front, f.dx, f.dy);
        TbRectUnion(r, front, &r);
    }
    r.bottom = int16_t(r.bottom + 1);
    r.right = int16_t(r.right + 1);
    return Offset(r, origin);
}

// Draws in a fixed order, later parts over earlier ones: the background would hide grid lines
// drawn before it, and the axis lines lie over the grid. The record is read, not laid out, so
// positions are those of the last ChartLayOutFrame. Each part that sets a pen sets its size back
// to 1 by 1 afterwards.
void ChartDrawFrame(ChartDocument* doc, Handle record, bool horizontal, TbPoint o)
{
    if (doc == nullptr || ChartRecordBytes(record) == nullptr)
        return;
    ChartDocument& d = *doc;
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    const ChartScale s = ChartReadScale(record);
    const uint8_t kind = Byte(record, kCrAxisKind);
    const int16_t valueLine = f.valueLine;
    const int16_t categoryLine = f.categoryLine;
    // 1. value labels.
    UseLabelStyle(record, 1);
    DrawLabels(d, ValueLabels(record, f, s, kind), o);
    // 2. the plot's background, with the side walls of a depth.
    const ChartFillStyle plotFill = FillAt(record, kCrPlotFill2D);
    if (plotFill.kind != 0) {
        TbRect back = f.plot;
        back.bottom = int16_t(back.bottom + 1);
        back.right = int16_t(back.right + 1);
        ChartFillRect(d, Offset(back, o), plotFill);
        // With a depth, the side walls join the plot's left and bottom edges to the front.
        TbPattern pattern {};
        if ((f.dx != 0 || f.dy != 0) && ChartApplyFillStyle(d, plotFill, &pattern)) {
            const TbRect& p = f.plot;
            // Paints the parallelogram between a back edge and the same edge moved by the depth.
            // Points are given vertical coordinate first. The polygon is filled in by hand, so its
            // bounds are worked out here too, and the pen pattern goes back to black for the lines
            // that follow.
            auto wall = [&](TbPoint a, TbPoint b) {
                TbPolygon poly;
                poly.points = { { int16_t(a.v + o.v), int16_t(a.h + o.h) }, { int16_t(b.v + o.v), int16_t(b.h + o.h) },
                                { int16_t(b.v + f.dy + o.v), int16_t(b.h + f.dx + o.h) },
                                { int16_t(a.v + f.dy + o.v), int16_t(a.h + f.dx + o.h) } };
                poly.bounds = { poly.points[0].v, poly.points[0].h, poly.points[0].v, poly.points[0].h };
                for (const TbPoint& q : poly.points) {
                    poly.bounds.top = std::min(poly.bounds.top, q.v);
                    poly.bounds.left = std::min(poly.bounds.left, q.h);
                    poly.bounds.bottom = std::max(poly.bounds.bottom, q.v);
                    poly.bounds.right = std::max(poly.bounds.right, q.h);
                }
                TbPenSetPattern(pattern);
                TbPolygonPaint(poly);
                TbPenSetPattern(kTbPatBlack);
            };
            wall({ p.top, p.left }, { p.bottom, p.left });
            wall({ p.bottom, p.left }, { p.bottom, p.right });
        }
    }
    // 3. grid lines: category minor then major, value minor then major.
    const uint8_t grid = Byte(record, kCrGridShown);
    // Bits 4 and 8 of the grid byte show the minor and major category grid, bits 1 and 2 those of
    // the value axis. Major comes second so that it covers the minor lines at shared positions.
    for (int major = 0; major < 2; ++major) {
        if ((grid & (major ? 8 : 4)) == 0)
            continue;
        const ChartLineStyle pen = PenAt(record, (major ? kCrMajorGrid2D : kCrMinorGrid2D));
        if (pen.kind == 0)
            continue;
        ChartApplyLineStyle(d, pen);
        for (int16_t c : CategoryGrid(f, major != 0)) {
            if (!horizontal)
                Line(d, int16_t(c + o.h), int16_t(f.plot.top + o.v), int16_t(c + o.h), int16_t(f.plot.bottom + o.v));
            else
                Line(d, int16_t(f.plot.left + o.h), int16_t(c + o.v), int16_t(f.plot.right + o.h), int16_t(c + o.v));
        }
    }
    for (int major = 0; major < 2; ++major) {
        if ((grid & (major ? 2 : 1)) == 0)
            continue;
        // The value grid's pen lies 16 bytes after the category grid's.
        const ChartLineStyle pen = PenAt(record, (major ? kCrMajorGrid2D : kCrMinorGrid2D) + 16);
        if (pen.kind == 0)
            continue;
        ChartApplyLineStyle(d, pen);
        for (double v : ChartValueSteps(s, kind, major != 0)) {
            const int16_t p = ChartValuePosition(f, s, v);
            if (!horizontal)
                Line(d, int16_t(f.plot.left + o.h), int16_t(p + o.v), int16_t(f.plot.right + o.h), int16_t(p + o.v));
            else
                Line(d, int16_t(p + o.h), int16_t(f.plot.top + o.v), int16_t(p + o.h), int16_t(f.plot.bottom + o.v));
        }
    }
    ChartSetPenSize(d, 1, 1);
    // 4. the plot frame.
    const ChartLineStyle framePen = PenAt(record, kCrPlotPen2D);
    if (framePen.kind != 0) {
        TbRect r = f.plot;
        r.bottom = int16_t(r.bottom + 1);
        r.right = int16_t(r.right + 1);
        ChartFrameRectStyled(d, Offset(r, o), framePen);
        // With a depth, the edges from the frame's far corners toward the front face
        // close the side walls.
        if (f.dx != 0 || f.dy != 0) {
            ChartApplyLineStyle(d, framePen);
            Line(d, int16_t(f.plot.left + o.h), int16_t(f.plot.top + o.v), int16_t(f.plot.left + f.dx + o.h),
                 int16_t(f.plot.top + f.dy + o.v));
            Line(d, int16_t(f.plot.right + o.h), int16_t(f.plot.bottom + o.v), int16_t(f.plot.right + f.dx + o.h),
                 int16_t(f.plot.bottom + f.dy + o.v));
        }
        ChartSetPenSize(d, 1, 1);
    }
    // 5. the value axis line and its ticks.
    const ChartLineStyle valuePen = PenAt(record, kCrAxisLabels2D + 26);
    if (valuePen.kind != 0) {
        ChartApplyLineStyle(d, valuePen);
        if (!horizontal)
            Line(d, int16_t(valueLine + o.h), int16_t(f.plot.top + o.v), int16_t(valueLine + o.h),
                 int16_t(f.plot.bottom + o.v));
        else
            Line(d, int16_t(f.plot.left + o.h), int16_t(valueLine + o.v), int16_t(f.plot.right + o.h),
                 int16_t(valueLine + o.v));
        // The value axis runs along x in a horizontal chart, so `horizontal` is passed as the
        // tick's direction; the category ticks below pass the opposite.
        for (int major = 0; major < 2; ++major) {
            const uint8_t style = Byte(record, major ? kCrMajorTick : kCrMinorTick);
            for (double v : ChartValueSteps(s, kind, major != 0))
                Tick(d, horizontal, valueLine, ChartValuePosition(f, s, v), style, o);
        }
        ChartSetPenSize(d, 1, 1);
    }
    // 6. category labels; 7. the category axis line and its ticks.
    UseLabelStyle(record, 0);
    // The interval stored at layout is used here, so the labels drawn are those the extent was
    // measured with.
    DrawLabels(d, CategoryLabels(doc, record, f, Byte(record, kCrLabelInterval)), o);
    const ChartLineStyle categoryPen = PenAt(record, kCrAxisLabels2D);
    if (categoryPen.kind != 0) {
        ChartApplyLineStyle(d, categoryPen);
        if (!horizontal)
            Line(d, int16_t(f.plot.left + o.h), int16_t(categoryLine + o.v), int16_t(f.plot.right + o.h),
                 int16_t(categoryLine + o.v));
        else
            Line(d, int16_t(categoryLine + o.h), int16_t(f.plot.top + o.v), int16_t(categoryLine + o.h),
                 int16_t(f.plot.bottom + o.v));
        for (int16_t c : CategoryGrid(f, true))
            Tick(d, !horizontal, categoryLine, c, Byte(record, kCrCategoryTick), o);
        ChartSetPenSize(d, 1, 1);
    }
    // 8. the titles.
    for (int16_t axis = 0; axis < 2; ++axis) {
        uint8_t text[256];
        const TbRect t = TitleRect(record, axis, f.plot, horizontal, f, text);
        if (text[0] == 0)
            continue;
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        TbPenSetLocation(int16_t(t.left + o.h), int16_t(t.top + o.v + info.ascent));
        TbTextDrawPascal(text);
    }
    ChartSetBlack();
}

// Takes the point in frame coordinates, without the drawing origin. Answers part 6 for a major and
// 7 for a minor line, with axis 1 for value and 0 for category lines. Just the distance across the
// line is compared, at most 3 pixels, and without a hit the outputs are left alone.
bool ChartGridlineHit(Handle record, bool horizontal, TbPoint p, int16_t* part, int16_t* axis)
{
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    const ChartScale s = ChartReadScale(record);
    const uint8_t kind = Byte(record, kCrAxisKind);
    const uint8_t grid = Byte(record, kCrGridShown);
    constexpr int16_t kTolerance = 3;
    // Major lines are tried first, because minor positions can coincide with them and would
    // otherwise claim the hit.
    for (int major = 1; major >= 0; --major) {
        if ((grid & (major ? 2 : 1)) != 0)
            for (double v : ChartValueSteps(s, kind, major != 0)) {
                const int16_t at = ChartValuePosition(f, s, v);
                if (std::abs((horizontal ? p.h : p.v) - at) <= kTolerance) {
                    *part = major ? 6 : 7;
                    *axis = 1;
                    return true;
                }
            }
        if ((grid & (major ? 8 : 4)) != 0)
            for (int16_t at : CategoryGrid(f, major != 0))
                if (std::abs((horizontal ? p.v : p.h) - at) <= kTolerance) {
                    *part = major ? 6 : 7;
                    *axis = 0;
                    return true;
                }
    }
    return false;
}

// Rebuilds labels and titles as the layout did and answers part 4 for labels, 5 for a title and 3
// for an axis line. The order decides where areas overlap: value labels, category labels, titles,
// then the lines. The point is in frame coordinates.
bool ChartAxisPartHit(ChartDocument* doc, Handle record, bool horizontal, TbPoint p, int16_t* part, int16_t* axis)
{
    if (ChartRecordBytes(record) == nullptr)
        return false;
    KeptText kept;
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    const ChartScale s = ChartReadScale(record);
    UseLabelStyle(record, 1);
    const std::vector<Label> values = ValueLabels(record, f, s, Byte(record, kCrAxisKind));
    UseLabelStyle(record, 0);
    const std::vector<Label> cats = CategoryLabels(doc, record, f, Byte(record, kCrLabelInterval));
    const TbRect vu = UnionOf(values), cu = UnionOf(cats);
    // The union of the labels is tested, so a point in the gap between two labels counts as well.
    if (!values.empty() && TbPointInRect(p, vu)) {
        *part = 4;
        *axis = 1;
        return true;
    }
    if (!cats.empty() && TbPointInRect(p, cu)) {
        *part = 4;
        *axis = 0;
        return true;
    }
    for (int16_t a = 0; a < 2; ++a) {
        uint8_t text[256];
        const TbRect t = TitleRect(record, a, a == 0 ? (cats.empty() ? f.plot : cu) : (values.empty() ? f.plot : vu),
                                   horizontal, f, text);
        if (text[0] != 0 && TbPointInRect(p, t)) {
            *part = 5;
            *axis = a;
            return true;
        }
    }
    // A thin line is hard to point at, so 3 pixels on either side count, but just along the plot's
    // length.
    constexpr int16_t kSide = 3;
    const bool alongValue = horizontal ? std::abs(p.v - f.valueLine) <= kSide && p.h >= f.plot.left && p.h <= f.plot.right
                                       : std::abs(p.h - f.valueLine) <= kSide && p.v >= f.plot.top && p.v <= f.plot.bottom;
    if (alongValue) {
        *part = 3;
        *axis = 1;
        return true;
    }
    const bool alongCategory = horizontal
        ? std::abs(p.h - f.categoryLine) <= kSide && p.v >= f.plot.top && p.v <= f.plot.bottom
        : std::abs(p.v - f.categoryLine) <= kSide && p.h >= f.plot.left && p.h <= f.plot.right;
    if (alongCategory) {
        *part = 3;
        *axis = 0;
        return true;
    }
    return false;
}


// A format stored in the record comes first, applied on a log axis to the number itself and not
// its exponent. Dates skip it. When no formatted text results, the plain label text is used.
// Longer results are cut to 255 characters to fit the length byte.
void ChartValueLabelText(Handle record, double step, uint8_t* text)
{
    const uint8_t kind = Byte(record, kCrAxisKind);
    std::string formatted;
    if (kind != kChartAxisDate &&
        ChartFormatWithStoredFormat(record, uint8_t(kChartSettingLabelFormat + 1),
                                    kind == kChartAxisLog ? std::pow(10.0, step) : step, &formatted)) {
        text[0] = uint8_t(std::min<size_t>(formatted.size(), 255));
        std::memcpy(text + 1, formatted.data(), text[0]);
        return;
    }
    ValueLabelText(step, kind, text);
}

// The answer tells whether the value is of a text kind, not whether there are characters. A text
// value whose handle is not usable returns true with an empty text, so CategoryText shows a blank
// label instead of converting it to a number.
bool ChartValueAsText(const ChartTypedValue& v, uint8_t* text)
{
    text[0] = 0;
    if (v.kind == kChartValueString) {
        // The value starts with its own length byte, so length plus one bytes are copied.
        std::memcpy(text, v.value, size_t(v.value[0]) + 1);
        return true;
    }
    if (v.kind != kChartValueText)
        return false;
    Handle h = ChartHandleOf(ChartValueHandle(v));
    if (ChartIsValidHandle(h) && *h != nullptr) {
        const int32_t n = std::min<int32_t>(TbHandleGetSize(h), 255);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, *h, size_t(n));
    }
    return true;
}
