/*
 * Builds each series as one closed polygon and uses that same polygon to draw, to hit-test and to
 * mark the selection, so the three agree on where a series lies. Outline computes it anew from the
 * record on each call, in frame coordinates; drawing and marking add the origin, while hit testing
 * expects a point without it. Hit testing walks the series in the reverse of the drawing order, so
 * the two orders must change together. The table at the end gathers these functions for
 * ChartAreaType to return.
 */
#include "plugins/chart/AreaChart.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Points into the record's own bytes, so the result holds only while the record's block stays in
// place. IsHorizontal and Stacking read a null as 0; the functions that write options need a valid
// record.
uint8_t* Block(Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    return r != nullptr ? r + kCrTypeData2D : nullptr;
}

bool IsHorizontal(Handle record) { return Block(record) != nullptr && Block(record)[kAreaHorizontal] != 0; }
int16_t Stacking(Handle record) { return Block(record) != nullptr ? Block(record)[kAreaStacking] : 0; }

// Unstacked series stand one behind the other: the frame takes the depth of all.
int16_t DepthFactor(Handle record)
{
    // Three unstacked series give 3, three stacked ones 1; a chart without series still counts as
    // one deep.
    const int16_t n = ChartSeriesCountOf(record);
    return Stacking(record) == kChartStackNone || n <= 1 ? std::max<int16_t>(n, 1) : int16_t(1);
}

// Two categories are the least that span a width: the outline then has its minimum of four points.
int16_t AreaCheck(ChartDocument*, Handle record)
{
    return ChartCategoryCountOf(record) < 2 ? kChartErrTooFewCategories : int16_t(0);
}

// The defaults are written even when the check then reports too few categories.
int16_t AreaDefaults(ChartDocument* doc, Handle record)
{
    Block(record)[kAreaHorizontal] = 0;
    Block(record)[kAreaStacking] = 0;
    ChartRecordBytes(record)[kCrOnBoundaries] = 1;
    return AreaCheck(doc, record);
}

int16_t NoGeometry(ChartDocument*, Handle) { return 0; }

// The points run base line, category 1 to the last, base line, so point i is category i and the
// size is categories + 2. Callers rely on both. A series out of range or fewer than two categories
// give an empty list.
std::vector<TbPoint> Outline(ChartDocument* doc, Handle record, int16_t k)
{
    std::vector<TbPoint> points;
    const bool horizontal = IsHorizontal(record);
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    const ChartScale s = ChartReadScale(record);
    const int32_t categories = ChartCategoryCountOf(record);
    const int16_t series = ChartSeriesCountOf(record);
    const int16_t stacking = Stacking(record);
    if (categories < 2 || k < 1 || k > series)
        return points;
    const bool behind = stacking == kChartStackNone || series <= 1;
    const int16_t sh = behind ? int16_t((k - 1) * f.dx) : int16_t(0);
    const int16_t sv = behind ? int16_t((k - 1) * f.dy) : int16_t(0);
    auto at = [&](double along, int16_t value) {
        // TbPoint holds v before h. Upright, categories run along h and values along v; lying, the
        // two change places. The clamp keeps the conversion to 16 bits defined.
        const int16_t a = int16_t(std::clamp(std::trunc(along), -32767.0, 32767.0));
        return horizontal ? TbPoint { int16_t(a + sv), int16_t(value + sh) } : TbPoint { int16_t(value + sv), int16_t(a + sh) };
    };
    points.push_back(at(ChartCategoryStart(f, 1), f.categoryLine));
    for (int32_t c = 1; c <= categories; ++c) {
        const double mine = ChartAxisValue(doc, record, k, c);
        double v = mine;
        if (stacking != kChartStackNone) {
            // Only values of the same sign pile up, zero counting as positive. With 3, -2 and 4,
            // series 3 reaches 3 + 4 = 7; the total of magnitudes is 9, so the proportional form
            // gives 7 / 0.09, about 77.8. A total of 0 is not divided by.
            v = 0;
            double total = 0;
            for (int16_t i = 1; i <= series; ++i) {
                const double x = ChartAxisValue(doc, record, i, c);
                total += std::fabs(x);
                if (i <= k && ((mine >= 0) == (x >= 0)))
                    v += x;
            }
            if (stacking == kChartStackProportional && total > 0)
                v /= total / 100;
        }
        // A value below the scale is drawn at its minimum, so the line does not drop past the axis
        // end.
        points.push_back(at(ChartCategoryStart(f, c), ChartValuePosition(f, s, std::max(v, s.minimum))));
    }
    points.push_back(at(ChartCategoryStart(f, categories), f.categoryLine));
    return points;
}

TbPolygon PolygonOf(const std::vector<TbPoint>& points, TbPoint o)
{
    TbPolygon p;
    for (TbPoint q : points)
        p.points.push_back({ int16_t(q.v + o.v), int16_t(q.h + o.h) });
    // The bounds grow from the first point, so the list must not be empty.
    p.bounds = { p.points[0].v, p.points[0].h, p.points[0].v, p.points[0].h };
    for (const TbPoint& q : p.points) {
        p.bounds.top = std::min(p.bounds.top, q.v);
        p.bounds.left = std::min(p.bounds.left, q.h);
        p.bounds.bottom = std::max(p.bounds.bottom, q.v);
        p.bounds.right = std::max(p.bounds.right, q.h);
    }
    return p;
}

void Paint(ChartDocument& doc, const std::vector<TbPoint>& points, TbPoint o, const ChartFillStyle& fill)
{
    TbPattern pattern {};
    // A style that yields no pattern paints nothing. Otherwise the pen goes back to black below,
    // or later lines would be drawn in this pattern.
    if (!ChartApplyFillStyle(doc, fill, &pattern))
        return;
    TbPenSetPattern(pattern);
    TbPolygonPaint(PolygonOf(points, o));
    TbPenSetPattern(kTbPatBlack);
}

void Frame(ChartDocument& doc, const std::vector<TbPoint>& points, TbPoint o, const ChartLineStyle& pen)
{
    ChartApplyLineStyle(doc, pen);
    ChartMoveTo(doc, int16_t(points[0].h + o.h), int16_t(points[0].v + o.v));
    // Running one step past the last index wraps to point 0 and closes the figure.
    for (size_t i = 1; i <= points.size(); ++i)
        ChartLineTo(doc, int16_t(points[i % points.size()].h + o.h), int16_t(points[i % points.size()].v + o.v));
    ChartSetPenSize(doc, 1, 1);
}

void DrawAreas(ChartDocument* doc, Handle record, TbPoint o)
{
    const int16_t series = ChartSeriesCountOf(record);
    const bool stacked = Stacking(record) != kChartStackNone;
    const int16_t dx = ChartRecordGet16(record, kCrDepth), dy = ChartRecordGet16(record, kCrDepth + 2);
    for (int16_t n = 0; n < series; ++n) {
        // A stacked outline reaches down to the base line and so covers the series under it: three
        // series are drawn 3, 2, 1, each leaving only its own band of the previous one visible.
        // Unstacked they go 1, 2, 3.
        const int16_t k = stacked ? int16_t(series - n) : int16_t(n + 1);
        const std::vector<TbPoint> outline = Outline(doc, record, k);
        if (outline.size() < 4)
            continue;
        ChartFillStyle fill {};
        ChartLineStyle pen {};
        const bool hasFill = ChartSeriesFill(record, k, &fill);
        const bool hasPen = ChartSeriesPen(record, k, &pen);
        ChartFillStyle next {};
        // The ribbon is the depth face along the value line. In a stack, series k + 1 is already
        // painted when k is drawn, so a ribbon on k would cover part of its fill; it is drawn only
        // on the top series or under one without a fill.
        const bool ribbons = (dx != 0 || dy != 0) && (hasFill || hasPen) &&
                             (!stacked || k == series || !ChartSeriesFill(record, int16_t(k + 1), &next));
        if (ribbons)
            for (size_t i = 1; i + 2 < outline.size(); ++i) {
                // Only value points are joined, not the base ends: three categories give two
                // ribbons. They come before the front, which then paints over them.
                const TbPoint a = outline[i], b = outline[i + 1];
                const std::vector<TbPoint> q = { a, b, { int16_t(b.v - dy), int16_t(b.h - dx) },
                                                 { int16_t(a.v - dy), int16_t(a.h - dx) } };
                if (hasFill)
                    Paint(*doc, q, o, fill);
                if (hasPen)
                    Frame(*doc, q, o, pen);
            }
        // With a depth: the end face at one end and the face along the base line.
        std::vector<std::vector<TbPoint>> faces;
        if (dx != 0 || dy != 0) {
            const bool horizontal = IsHorizontal(record);
            const bool reversedCategories = ChartRecordBytes(record)[kCrCategoryReversed] != 0;
            const bool reversedValues = ChartRecordBytes(record)[kCrValueReversed] != 0;
            // The sign of the depth step decides which end shows its side; reversed categories
            // swap the ends, and reversed values likewise switch the base face on or off.
            bool atFirst = horizontal ? dy < 0 : dx > 0;
            if (reversedCategories)
                atFirst = !atFirst;
            const TbPoint base = atFirst ? outline.front() : outline.back();
            const TbPoint end = atFirst ? outline[1] : outline[outline.size() - 2];
            auto back = [&](TbPoint q) { return TbPoint { int16_t(q.v - dy), int16_t(q.h - dx) }; };
            faces.push_back({ base, end, back(end), back(base) });
            bool alongBase = horizontal ? dx > 0 : dy < 0;
            if (reversedValues)
                alongBase = !alongBase;
            if (alongBase)
                faces.push_back({ outline.front(), outline.back(), back(outline.back()), back(outline.front()) });
        }
        if (hasFill) {
            Paint(*doc, outline, o, fill);
            for (const auto& face : faces)
                Paint(*doc, face, o, fill);
        }
        if (hasPen) {
            Frame(*doc, outline, o, pen);
            for (const auto& face : faces)
                Frame(*doc, face, o, pen);
        }
    }
}

bool InPolygon(const std::vector<TbPoint>& p, TbPoint q)
{
    bool inside = false;
    // Even-odd rule: each edge crossed to the right of the point flips the answer. Edges that pass
    // the test differ in v, so the division below is never by zero.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].v > q.v) != (p[j].v > q.v)) {
            const double x = p[j].h + double(q.v - p[j].v) * (p[i].h - p[j].h) / double(p[i].v - p[j].v);
            if (q.h < x)
                inside = !inside;
        }
    return inside;
}

bool HitArea(ChartDocument* doc, Handle record, TbPoint p, int16_t* index, int32_t* category)
{
    const int16_t series = ChartSeriesCountOf(record);
    const bool stacked = Stacking(record) != kChartStackNone;
    for (int16_t n = 0; n < series; ++n) {
        // The series drawn last lies on top and is tried first.
        const int16_t k = stacked ? int16_t(n + 1) : int16_t(series - n);
        const std::vector<TbPoint> outline = Outline(doc, record, k);
        if (outline.size() >= 4 && InPolygon(outline, p)) {
            *index = k;
            // The category nearest along the axis.
            int32_t best = 1;
            int32_t distance = 32767 * 2;
            // The two base points are left out, so the index is the category; on a tie the lower
            // one stays.
            for (size_t i = 1; i + 1 < outline.size(); ++i) {
                const int32_t d = IsHorizontal(record) ? std::abs(outline[i].v - p.v) : std::abs(outline[i].h - p.h);
                if (d < distance) {
                    distance = d;
                    best = int32_t(i);
                }
            }
            *category = best;
            return true;
        }
    }
    return false;
}

void SelectArea(ChartDocument* doc, Handle record, TbPoint origin)
{
    const int32_t part = ChartRecordGet32(record, kCrSelectedPart);
    if ((part >> 16) != kChartPartData)
        return;
    // A series number out of range gives no points and therefore no marks.
    for (const TbPoint& q : Outline(doc, record, int16_t(part & 0xFFFF))) {
        const TbRect m = ChartMarkAround(int16_t(q.h + origin.h), int16_t(q.v + origin.v));
        TbRectPaint(m);
    }
}

void GetAreaOptions(Handle record, int16_t* fields)
{
    fields[1] = Block(record)[kAreaHorizontal];
    fields[2] = Block(record)[kAreaStacking];
}

// A negative field leaves its option as it is, and a stacking above 2 is ignored: -1 and 1 change
// the stacking alone.
void SetAreaOptions(Handle record, const int16_t* fields)
{
    if (fields[1] >= 0)
        Block(record)[kAreaHorizontal] = fields[1] != 0 ? 1 : 0;
    if (fields[2] >= 0 && fields[2] <= 2)
        Block(record)[kAreaStacking] = uint8_t(fields[2]);
}

const Chart2DType kArea {
    1, 2, true, 0xFDBFFFFFu, true, false,
    AreaDefaults, AreaCheck, IsHorizontal, Stacking, NoGeometry, DrawAreas, HitArea,
    2, GetAreaOptions, SetAreaOptions, nullptr, nullptr, SelectArea, nullptr,
    false, DepthFactor,
};

} // namespace

const Chart2DType& ChartAreaType() { return kArea; }

std::vector<TbPoint> ChartAreaOutline(ChartDocument* doc, Handle record, int16_t series)
{
    return Outline(doc, record, series);
}
