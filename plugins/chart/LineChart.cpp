/*
 * Serves chart types 4 (lines, or ribbons when there is a depth) and 5 (squares alone) with one
 * set of functions, listed in two type tables. LineGeometry turns the values into one small square
 * per series and category and stores them with the record. Drawing, hit testing, label anchors and
 * selection marks read them back through ChartLineSquares, so geometry has to be computed first.
 * The squares run category by category, by series within each, so square n belongs to series n %
 * series + 1. Orientation and stacking are baked into the squares, so changing either takes effect
 * only after a recompute.
 */
#include "plugins/chart/LineChart.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Start of the type block inside the record's bytes, or null when the record has none. It is a raw
// pointer into the handle, so fetch it again rather than keep it across calls that may move
// memory.
uint8_t* Block(Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    return r != nullptr ? r + kCrTypeData2D : nullptr;
}

bool IsHorizontal(Handle record) { return Block(record) != nullptr && Block(record)[kLineHorizontal] != 0; }
int16_t Stacking(Handle record) { return Block(record) != nullptr ? Block(record)[kLineStacked] : 0; }
// Type 5 counts as having symbols whatever its flag says, since it has nothing else to show.
bool Symbols(Handle record)
{
    return Block(record) != nullptr && (ChartRecordBytes(record)[kCrType] == 5 || Block(record)[kLineSymbols] != 0);
}
bool Deep(Handle record) { return ChartRecordGet16(record, kCrDepth) != 0 || ChartRecordGet16(record, kCrDepth + 2) != 0; }

// Reads the record's type byte, so the type must be set before this runs. Only type 4 keeps a
// depth it already has; other types start flat.
int16_t LineDefaults(ChartDocument*, Handle record)
{
    uint8_t* b = Block(record);
    b[kLineHorizontal] = 0;
    b[kLineStacked] = 0;
    b[kLineSymbols] = 1;
    ChartRecordBytes(record)[kCrOnBoundaries] = 0;
    if (ChartRecordBytes(record)[kCrType] != 4) {
        ChartRecordSet16(record, kCrDepth, 0);
        ChartRecordSet16(record, kCrDepth + 2, 0);
    }
    return 0;
}

// Drops the fraction toward zero (12.9 gives 12, -12.9 gives -12) and limits the result to the
// 16-bit range; infinities and NaN become 0, because casting them to an integer is undefined.
int16_t Trunc16(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int16_t(std::clamp(std::trunc(v), -32767.0, 32767.0));
}

// Builds the geometry handle: an int32 count, then that many 8-byte rectangles. Returns 0, or an
// error code with the stored geometry left as it was.
int16_t LineGeometry(ChartDocument* doc, Handle record)
{
    const bool horizontal = IsHorizontal(record);
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    const ChartScale s = ChartReadScale(record);
    const int16_t series = ChartSeriesCountOf(record);
    const int32_t categories = ChartCategoryCountOf(record);
    // More elements than a handle can hold are a memory failure, not a wrapped size.
    if (int64_t(series) * categories > (int64_t(1) << 24))
        return kChartErrMemory;
    // The limit above keeps the product within 2^24, so the byte size 4 + 8 * count stays well
    // inside an int32.
    const int32_t count = int32_t(series) * categories;
    Handle points = ChartNewHandle(4 + 8 * count);
    if (points == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : int16_t(-108);
    std::memcpy(*points, &count, 4);
    const bool stacked = Stacking(record) != 0;
    const double slot = ChartDivision(f);
    int32_t n = 0;
    for (int32_t k = 1; k <= categories; ++k) {
        // Positive and negative values stack separately, each away from zero, and both sums
        // restart with each category. Values 3, -2, 4 are placed at 3, -2 and 7.
        double positive = 0, negative = 0;
        // Points sit in the middle of their category's slot: a start of 100 and a slot of 45 give
        // 122.
        const int16_t along = Trunc16(ChartCategoryStart(f, k) + slot / 2);
        for (int16_t i = 1; i <= series; ++i, ++n) {
            double v = ChartAxisValue(doc, record, i, k);
            if (stacked)
                v = (v >= 0 ? positive : negative) += v;
            int16_t at;
            // Lying charts raise a value below the scale's minimum to that minimum before placing
            // it; standing charts pass the value on unchanged.
            if (!horizontal)
                at = ChartValuePosition(f, s, v);
            else
                at = ChartValuePosition(f, s, std::max(v, s.minimum));
            // A lying chart swaps the axes: the value sets the horizontal position and the
            // category the vertical one.
            const int16_t h = horizontal ? at : along;
            const int16_t vv = horizontal ? along : at;
            const TbRect r { int16_t(vv - 4), int16_t(h - 4), int16_t(vv + 4), int16_t(h + 4) };
            std::memcpy(reinterpret_cast<uint8_t*>(*points) + 4 + 8 * n, &r, 8);
        }
    }
    ChartSetTypeGeometry(record, points);
    return 0;
}

// Recovers the plotted point from its square: edges 96 and 104 give 100. The sum is formed as int,
// so it cannot overflow 16 bits.
TbPoint Centre(const TbRect& r) { return { int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2) }; }

// Paints the parallelogram between segment a-b and its copy moved by the depth (dx across, dy
// down). A null fill or pen skips that part.
void Ribbon(ChartDocument& doc, TbPoint a, TbPoint b, int16_t dx, int16_t dy, const ChartFillStyle* fill,
            const ChartLineStyle* pen)
{
    const std::vector<TbPoint> q = { a, b, { int16_t(b.v + dy), int16_t(b.h + dx) }, { int16_t(a.v + dy), int16_t(a.h + dx) } };
    if (fill != nullptr) {
        TbPattern pattern {};
        if (ChartApplyFillStyle(doc, *fill, &pattern)) {
            TbPolygon p;
            p.points = q;
            p.bounds = { std::min({ q[0].v, q[1].v, q[2].v, q[3].v }), std::min({ q[0].h, q[1].h, q[2].h, q[3].h }),
                         std::max({ q[0].v, q[1].v, q[2].v, q[3].v }), std::max({ q[0].h, q[1].h, q[2].h, q[3].h }) };
            TbPenSetPattern(pattern);
            TbPolygonPaint(p);
            // Back to solid black, so that the fill's pattern does not carry over into the
            // outline.
            TbPenSetPattern(kTbPatBlack);
        }
    }
    if (pen != nullptr) {
        ChartApplyLineStyle(doc, *pen);
        ChartMoveTo(doc, q[0].h, q[0].v);
        // Runs one step past the last corner; i % 4 then returns to corner 0 and closes the
        // outline.
        for (size_t i = 1; i <= q.size(); ++i)
            ChartLineTo(doc, q[i % 4].h, q[i % 4].v);
    }
}

void DrawLines(ChartDocument* doc, Handle record, TbPoint o)
{
    const std::vector<TbRect> squares = ChartLineSquares(record);
    // At least 1, because the count is used as a divisor here and in the modulo below.
    const int16_t series = std::max<int16_t>(ChartSeriesCountOf(record), 1);
    const int32_t categories = int32_t(squares.size()) / series;
    const int16_t dx = ChartRecordGet16(record, kCrDepth), dy = ChartRecordGet16(record, kCrDepth + 2);
    const bool deep = dx != 0 || dy != 0;
    const bool type4 = ChartRecordBytes(record)[kCrType] == 4;
    // k counts categories from 0 but s counts series from 1: with 3 series, k = 2 and s = 1 pick
    // square 6. The origin is added here because stored squares are relative to the frame.
    auto point = [&](int32_t k, int16_t s) {
        TbPoint c = Centre(squares[size_t(k * series + s - 1)]);
        c.h = int16_t(c.h + o.h);
        c.v = int16_t(c.v + o.v);
        return c;
    };
    if (type4)
        for (int16_t s = 1; s <= series; ++s) {
            ChartLineStyle pen {};
            ChartFillStyle fill {};
            const bool hasPen = ChartSeriesPen(record, s, &pen);
            const bool hasFill = ChartSeriesFill(record, s, &fill);
            // Each segment joins a category to the next, so a single category draws no line at
            // all.
            for (int32_t k = 0; k + 1 < categories; ++k) {
                const TbPoint a = point(k, s), b = point(k + 1, s);
                if (deep) {
                    Ribbon(*doc, a, b, dx, dy, hasFill ? &fill : nullptr, hasPen ? &pen : nullptr);
                } else if (hasPen) {
                    ChartApplyLineStyle(*doc, pen);
                    ChartMoveTo(*doc, a.h, a.v);
                    ChartLineTo(*doc, b.h, b.v);
                }
            }
            ChartSetPenSize(*doc, 1, 1);
        }
    // Squares come after all the lines so that they lie on top. Type 4 shows them only when flat
    // and with its flag set; type 5 shows them regardless.
    if (!type4 || (Symbols(record) && !deep))
        for (size_t n = 0; n < squares.size(); ++n) {
            TbRect r = squares[n];
            TbRectOffset(&r, o.h, o.v);
            ChartFillStyle fill {};
            if (ChartSeriesFill(record, int16_t(n % size_t(series) + 1), &fill))
                ChartFillRect(*doc, r, fill);
            // The series fill may have changed colour and pattern, so both are reset before the
            // frame is drawn.
            ChartSetBlack();
            TbPenSetPattern(kTbPatBlack);
            ChartSetPenSize(*doc, 1, 1);
            TbRectFrame(r);
        }
}

// Distance from p to the nearest point of the segment, not of the endless line: t is held to 0..1.
// For a segment from h 0 to h 10 at v 0, a point at h 14, v 3 gives t = 1 and a distance of 5.
// Coinciding ends give the distance to a.
double SegmentDistance(TbPoint p, TbPoint a, TbPoint b)
{
    const double vx = b.h - a.h, vy = b.v - a.v;
    const double wx = p.h - a.h, wy = p.v - a.v;
    const double length = vx * vx + vy * vy;
    const double t = length > 0 ? std::clamp((wx * vx + wy * vy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(wx - t * vx, wy - t * vy);
}

// Even-odd test: counts the edges crossed to the right of q. Level edges fail the first
// comparison, which also keeps the division from meeting zero.
bool InQuad(const std::vector<TbPoint>& p, TbPoint q)
{
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].v > q.v) != (p[j].v > q.v)) {
            const double x = p[j].h + double(q.v - p[j].v) * (p[i].h - p[j].h) / double(p[i].v - p[j].v);
            if (q.h < x)
                inside = !inside;
        }
    return inside;
}

// Tries the symbols first, then type 4's segments or ribbons. Both results count from 1 and are
// written only on a hit. The point is compared with unshifted squares, so it must be in frame
// coordinates.
bool HitLine(ChartDocument*, Handle record, TbPoint p, int16_t* index, int32_t* category)
{
    const std::vector<TbRect> squares = ChartLineSquares(record);
    const int16_t series = std::max<int16_t>(ChartSeriesCountOf(record), 1);
    const int32_t categories = int32_t(squares.size()) / series;
    const bool deep = Deep(record);
    if (Symbols(record) && !deep)
        for (size_t n = 0; n < squares.size(); ++n)
            if (TbPointInRect(p, squares[n])) {
                *index = int16_t(n % size_t(series) + 1);
                *category = int32_t(n / size_t(series) + 1);
                return true;
            }
    if (ChartRecordBytes(record)[kCrType] != 4)
        return false;
    const int16_t dx = ChartRecordGet16(record, kCrDepth), dy = ChartRecordGet16(record, kCrDepth + 2);
    constexpr double kTolerance = 3;
    // Later series are drawn over earlier ones, so searching from the last finds the one on top. A
    // segment reports the category at its start.
    for (int16_t s = series; s >= 1; --s)
        for (int32_t k = 0; k + 1 < categories; ++k) {
            const TbPoint a = Centre(squares[size_t(k * series + s - 1)]);
            const TbPoint b = Centre(squares[size_t((k + 1) * series + s - 1)]);
            const bool on = deep ? InQuad({ a, b, { int16_t(b.v + dy), int16_t(b.h + dx) }, { int16_t(a.v + dy), int16_t(a.h + dx) } }, p)
                                 : SegmentDistance(p, a, b) <= kTolerance;
            if (on) {
                *index = s;
                *category = k + 1;
                return true;
            }
        }
    return false;
}

// One label anchor per square, in the same order as the squares, moved by the depth.
std::vector<ChartLabelAnchor> PointAnchors(ChartDocument* doc, Handle record)
{
    std::vector<ChartLabelAnchor> anchors;
    const std::vector<TbRect> squares = ChartLineSquares(record);
    const int16_t series = std::max<int16_t>(ChartSeriesCountOf(record), 1);
    const int16_t dx = ChartRecordGet16(record, kCrDepth), dy = ChartRecordGet16(record, kCrDepth + 2);
    const bool horizontal = IsHorizontal(record);
    for (size_t n = 0; n < squares.size(); ++n) {
        ChartLabelAnchor a {};
        a.rect = squares[n];
        TbRectOffset(&a.rect, dx, dy);
        // On standing charts the anchor is widened by 10000 each way, held to the 16-bit range:
        // edges 96 and 104 become -9904 and 10104. The vertical edges keep the point's position.
        if (!horizontal) {
            a.rect.left = int16_t(std::max(a.rect.left - 10000, -32767));
            a.rect.right = int16_t(std::min(a.rect.right + 10000, 32767));
        }
        a.series = int16_t(n % size_t(series) + 1);
        a.category = int32_t(n / size_t(series) + 1);
        double v = 0;
        // The sign comes from the raw value, not from the stacked position; v starts at 0, so a
        // value that is not filled in counts as not negative.
        ChartRawValue(doc, record, a.series, a.category, &v);
        a.negative = v < 0;
        anchors.push_back(a);
    }
    return anchors;
}

// The selected part holds its kind in the high 16 bits and the series, from 1, in the low 16. Each
// square of that series gets eight marks; other kinds draw nothing.
void SelectSeries(ChartDocument*, Handle record, TbPoint origin)
{
    const int32_t part = ChartRecordGet32(record, kCrSelectedPart);
    if ((part >> 16) != kChartPartData)
        return;
    const int16_t selected = int16_t(part & 0xFFFF);
    const std::vector<TbRect> squares = ChartLineSquares(record);
    const int16_t series = std::max<int16_t>(ChartSeriesCountOf(record), 1);
    for (size_t n = 0; n < squares.size(); ++n)
        if (int16_t(n % size_t(series) + 1) == selected) {
            TbRect r = squares[n];
            TbRectOffset(&r, origin.h, origin.v);
            TbRect marks[8];
            ChartRectangleMarks(r, marks);
            for (const TbRect& m : marks)
                TbRectPaint(m);
        }
}

// Options start at fields[1]; fields[0] is left untouched.
void GetLineOptions(Handle record, int16_t* fields)
{
    const uint8_t* b = Block(record);
    fields[1] = b[kLineHorizontal];
    fields[2] = b[kLineStacked];
    fields[3] = b[kLineSymbols];
}

// A negative field leaves its option alone. Stacking accepts only 0 and 1 and ignores other
// values, while for the other two any positive value is stored as 1.
void SetLineOptions(Handle record, const int16_t* fields)
{
    uint8_t* b = Block(record);
    if (fields[1] >= 0)
        b[kLineHorizontal] = fields[1] != 0 ? 1 : 0;
    if (fields[2] == 0 || fields[2] == 1)
        b[kLineStacked] = uint8_t(fields[2]);
    if (fields[3] >= 0)
        b[kLineSymbols] = fields[3] != 0 ? 1 : 0;
}

// Both tables share their functions, which tell the types apart by the record's type byte.
const Chart2DType kLine {
    4, 8, true, 0xFFFFFFFFu, true, true,
    LineDefaults, nullptr, IsHorizontal, Stacking, LineGeometry, DrawLines, HitLine,
    3, GetLineOptions, SetLineOptions, nullptr, nullptr, SelectSeries, PointAnchors,
};
const Chart2DType kSymbols {
    5, 8, true, 0xFDDFFFFFu, true, true,
    LineDefaults, nullptr, IsHorizontal, Stacking, LineGeometry, DrawLines, HitLine,
    3, GetLineOptions, SetLineOptions, nullptr, nullptr, SelectSeries, PointAnchors,
};

} // namespace

const Chart2DType& ChartLineType(int16_t code) { return code == 5 ? kSymbols : kLine; }

// Without a readable record the message goes to the line type.
int16_t ChartLineMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    const uint8_t* r = ChartRecordBytes(record);
    return ChartRun2DMessage(ChartLineType(r != nullptr ? r[kCrType] : 4), doc, message, data, result, record);
}

// Returns a copy, so callers may hold it while handles move. A missing or too short handle gives
// an empty list.
std::vector<TbRect> ChartLineSquares(Handle record)
{
    std::vector<TbRect> squares;
    Handle h = ChartTypeGeometry(record);
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < 4)
        return squares;
    int32_t count = 0;
    std::memcpy(&count, *h, 4);
    // The stored count is limited to what the handle really holds: 20 bytes have room for 2
    // squares, whatever the count claims.
    count = std::clamp<int32_t>(count, 0, (TbHandleGetSize(h) - 4) / 8);
    squares.resize(size_t(count));
    std::memcpy(squares.data(), reinterpret_cast<uint8_t*>(*h) + 4, size_t(8 * count));
    return squares;
}

// Series and category count from 1: with 3 series, series 1 of category 2 is square 3. Anything
// out of range gives 0, 0, which looks the same as a real point there.
TbPoint ChartLinePoint(Handle record, int16_t series, int32_t category)
{
    const std::vector<TbRect> squares = ChartLineSquares(record);
    const int16_t n = std::max<int16_t>(ChartSeriesCountOf(record), 1);
    const size_t at = size_t((category - 1) * n + series - 1);
    if (series < 1 || series > n || category < 1 || at >= squares.size())
        return { 0, 0 };
    return Centre(squares[at]);
}

// Choice 1 is symbols alone (type 5), 2 lines alone, 3 lines with symbols; others change nothing
// and return 0. Choice 1 leaves the symbol flag as it was, since type 5 does not consult it.
int16_t ChartSetLineChoice(ChartDocument* doc, Handle record, int16_t choice)
{
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr || choice < 1 || choice > 3)
        return 0;
    r[kCrType] = choice == 1 ? 5 : 4;
    if (choice != 1)
        r[kCrTypeData2D + kLineSymbols] = choice == 3 ? 1 : 0;
    // Type, flag and changed mark are all written before the recompute, which works from the
    // record; r is not used after that call.
    r[kCrChanged] = 1;
    return ChartTypeMessage(doc, kChartMsgRecompute, nullptr, nullptr, record);
}
