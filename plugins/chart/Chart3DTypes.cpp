// The six 3D types: their type blocks, options, face codes and data geometry. Each
// type lists its faces in drawing order (back to front); hit testing walks that list
// backwards so that the first face found is the one drawn on top.
#include "plugins/chart/Chart3D.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Turns a chart record's values and its type block into projected faces, then draws them, marks
// the selected ones or finds the one under a point. A type's data function reads the geometry
// afresh for each request, builds a list of Face and hands it to Run, which acts on the request's
// mode. The attribute index ties the parts together: the face and code functions translate it to
// and from face codes, and Run uses it to pick styles and match the selection. A type's face
// numbers must therefore agree in its data, face and code functions. The accessors at the end join
// these functions into one static description per type.
enum FaceKind { kPolygon, kOval, kSpike };

// One drawable piece in screen points. `marks` may be shorter than `points`, so that neighbouring
// faces don't mark a shared edge twice. `index` counts from 1, `category` stays 0 where a face
// belongs to no single category, and `oval` matters only for kOval.
struct Face {
    FaceKind kind = kPolygon;
    std::vector<TbPoint> points;
    std::vector<TbPoint> marks;
    int16_t index = 0;
    int16_t series = 0;
    int32_t category = 0;
    TbRect oval {};
};

// Copies bytes, so a field of the block may be read at any alignment.
int16_t Get16(const uint8_t* b) { int16_t v; std::memcpy(&v, b, 2); return v; }
void Put16(uint8_t* b, int16_t v) { std::memcpy(b, &v, 2); }
void Swap16(uint8_t* b) { std::swap(b[0], b[1]); }

// An option of a record: negative leaves it unchanged; percentages only 0 to 100.
void SetFlag(uint8_t* at, int16_t v) { if (v >= 0) *at = v != 0 ? 1 : 0; }
void SetPercent(uint8_t* at, int16_t v) { if (v >= 0 && v <= 100) Put16(at, v); }

// Projects the model corners at once, so later steps work on rounded screen points. The marks
// start as a copy of the points; callers trim the marks and leave the outline whole.
Face Polygon(const Chart3DContext& c, std::initializer_list<Chart3DPoint> model, int16_t index, int16_t series,
             int32_t category)
{
    Face f;
    for (const Chart3DPoint& p : model)
        f.points.push_back(Chart3DScreen(c, p));
    f.marks = f.points;
    f.index = index;
    f.series = series;
    f.category = category;
    return f;
}

// The sum is taken as int, so two large 16-bit coordinates don't overflow; an odd sum is cut
// toward zero (3 and 6 give 4).
TbPoint Mid(TbPoint a, TbPoint b) { return { int16_t((a.v + b.v) / 2), int16_t((a.h + b.h) / 2) }; }

// Tests against a temporary region of the oval's own shape, so a click in a corner of its
// rectangle misses. When no region can be had, the answer is a miss.
bool InOval(const TbRect& r, TbPoint at)
{
    TbRgnHandle region = TbRegionNew();
    if (region == nullptr)
        return false;
    TbRegionSetOval(region, r);
    const bool hit = TbPointInRegion(at, region);
    TbRegionDispose(region);
    return hit;
}

void Run(const Chart3DContext& c, Chart3DDataRequest& request, const std::vector<Face>& faces)
{
    Handle fills = Chart3DFills(c.record), lines = Chart3DLines(c.record);
    // One face list serves the three modes, which keeps what is clicked and marked in step with
    // what is drawn.
    switch (request.mode) {
    case kChart3DDraw:
        for (const Face& f : faces) {
            if (f.kind == kPolygon) {
                Chart3DDrawPolygon(c, int16_t(f.points.size()), f.points.data(), f.index, fills, lines);
            } else if (f.kind == kSpike) {
                // A stem shares its marker's index but takes neither the series' fill nor its pen:
                // a fixed line style is built here. Its points 0 and 1 are the two ends.
                ChartLineStyle line {};
                line.kind = 1;
                const int16_t shade = 10000;
                std::memcpy(line.pattern, &shade, 2);
                line.width = 256;
                ChartApplyLineStyle(*c.doc, line);
                ChartMoveTo(*c.doc, f.points[0].h, f.points[0].v);
                ChartLineTo(*c.doc, f.points[1].h, f.points[1].v);
                // While recording, the width comment and the pen go back to 1 by 1, so that the
                // next thing drawn doesn't start from this line's width.
                if (c.doc->recording != 0) {
                    ChartEmitLineWidthComment(1, 1);
                    TbPenSetSize(1, 1);
                }
            } else {
                ChartFillStyle fill {};
                ChartLineStyle line {};
                // Fill and frame are independent: a series without one still gets the other. The
                // frame comes second so that the fill doesn't cover it.
                if (ChartSeriesFill(c.record, f.index, &fill)) {
                    TbPattern pattern {};
                    ChartApplyFillStyle(*c.doc, fill, &pattern);
                    TbOvalFillPattern(f.oval, pattern);
                }
                if (ChartSeriesPen(c.record, f.index, &line)) {
                    ChartApplyLineStyle(*c.doc, line);
                    TbOvalFrame(f.oval);
                    if (c.doc->recording != 0) {
                        ChartEmitLineWidthComment(1, 1);
                        TbPenSetSize(1, 1);
                    }
                }
            }
        }
        break;
    case kChart3DSelect:
        // Stems are left out because the marker with the same index already carries the marks.
        // Several faces can match, as an index covers a series' face in each category.
        for (const Face& f : faces)
            if (f.kind != kSpike && f.index == request.selected)
                Chart3DSelectionMarks(int16_t(f.marks.size()), f.marks.data());
        break;
    case kChart3DHit:
        // Stems match neither test below, so a click on one goes through to whatever lies behind.
        // `found` is only ever set here, never cleared; the request must arrive with it false.
        for (auto f = faces.rbegin(); f != faces.rend(); ++f) {
            TbRect box {};
            bool hit = false;
            if (f->kind == kPolygon)
                hit = Chart3DPolygonHit(c, int16_t(f->points.size()), f->points.data(), request.at, &box);
            else if (f->kind == kOval && InOval(f->oval, request.at)) {
                hit = true;
                box = f->oval;
            }
            if (hit) {
                request.found = true;
                request.hit = { f->index, f->category, f->series, box };
                return;
            }
        }
        break;
    default: break;
    }
}

// The front and back of a block centred in series slot s.
void SeriesSlot(const Chart3DGeometry& g, int16_t s, bool gap, int16_t value, Fixed* front, Fixed* back)
{
    // Takes at least one series, so an empty chart doesn't divide by zero.
    const Fixed d = (g.z1 - g.z0) / std::max<int16_t>(g.series, 1);
    // With slots 100 deep and a width of 75, the depth is 75 and the offset 12.5: series 1 runs
    // from 12.5 to 87.5 and series 2 from 112.5 to 187.5, counted from z0. As a gap, 75 gives a
    // depth of 100 / 1.75, about 57.
    const Fixed depth = Chart3DBlockExtent(d, gap, value);
    *front = g.z0 + (s - 1) * d + (d - depth) / 2;
    *back = *front + depth;
}

// Packs a series (from 1) and a face (from 0) into an attribute index: series 2, face 2 of 3
// series gives 2 + 2 * 3 = 8. Going back, (8 - 1) / 3 is face 2 and (8 - 1) % 3 + 1 is series 2.
int16_t Index(int16_t s, int16_t face, int16_t n) { return int16_t(s + face * n); }

// ---- Column

void ColumnDefaults(uint8_t* b)
{
    // The block holds the gap flags for categories and series in bytes 0 and 1, their percentages
    // as 16-bit values at 2 and 4, and the tops-only flag in byte 6, which is not written here.
    b[0] = 1;
    b[1] = 1;
    Put16(b + 2, 75);
    Put16(b + 4, 75);
}
// The field order is shared with ColumnSet and the options dialog, so the three change together.
// Field 0, the count, is left to the caller.
void ColumnGet(const uint8_t* b, int16_t* f)
{
    f[1] = b[0];
    f[2] = b[1];
    f[3] = Get16(b + 2);
    f[4] = Get16(b + 4);
    f[5] = b[6];
}
void ColumnSet(uint8_t* b, const int16_t* f)
{
    SetFlag(b + 0, f[1]);
    SetFlag(b + 1, f[2]);
    SetPercent(b + 2, f[3]);
    SetPercent(b + 4, f[4]);
    SetFlag(b + 6, f[5]);
}
// Only the two percentages have a byte order; the flags are single bytes and must stay where they
// are.
void ColumnSwap(uint8_t* b)
{
    Swap16(b + 2);
    Swap16(b + 4);
}
// Front is face 0, top 1 and right side 2. An unknown code returns -1 and leaves `index` as it
// was. Series 2 of 3 with code 4 gives index 5.
int16_t ColumnFace(int16_t code, int16_t s, int16_t n, int16_t* index)
{
    switch (code) {
    case 0:
    case 1: *index = Index(s, 0, n); return 0;
    case 2:
    case 3: *index = Index(s, 2, n); return 2;
    case 4: *index = Index(s, 1, n); return 1;
    default: return -1;
    }
}
// The inverse of ColumnFace for indexes from 1, with n above 0. The side is reported as 3, though
// 2 is accepted for it as well.
int16_t ColumnCode(int16_t index, int16_t n)
{
    const int16_t face = int16_t((index - 1) / n);
    return face == 0 ? 1 : face == 1 ? 4 : 3;
}

void ColumnData(const Chart3DContext& c, Chart3DDataRequest& request)
{
    const Chart3DGeometry g = Chart3DGeometryOf(c);
    // Both counts are divisors further down.
    if (g.categories < 1 || g.series < 1)
        return;
    const uint8_t* b = ChartRecordBytes(c.record) + kCr3DTypeBlock;
    const bool tops = b[6] != 0;
    const Fixed w = (g.x1 - g.x0) / g.categories;
    const Fixed width = Chart3DBlockExtent(w, b[0] != 0, Get16(b + 2));
    const double base = ChartRecordBytes(c.record)[kCrAxisKind] == kChartAxisDate ? g.minimum : 0.0;
    // Columns grow from the zero line when the axis reaches below it: on an axis from -50 to 100
    // they start at the height of 0. With a minimum of 20 they start at the floor, y0.
    const Fixed baseLine = g.minimum < base ? g.Height(base) : g.y0;
    const int16_t n = g.series;
    std::vector<Face> faces;
    // For marking, the index is reduced to its series and the other series are never built: index
    // 8 of 3 series gives series 2. In the other modes 0 keeps them all.
    const int16_t only = request.mode == kChart3DSelect ? int16_t((request.selected - 1) % n + 1) : int16_t(0);
    // The highest series lies deepest, so it has to be listed first to be covered by those in
    // front.
    for (int16_t s = n; s >= 1; --s) {
        if (only != 0 && s != only)
            continue;
        Fixed f, k;
        SeriesSlot(g, s, b[1] != 0, Get16(b + 4), &f, &k);
        for (int32_t i = 1; i <= g.categories; ++i) {
            const Fixed l = g.x0 + Fixed((i - 1) * w) + (w - width) / 2, r = l + width;
            const Fixed top = g.Height(Chart3DValue(c, s, i));
            Fixed U = top, L = baseLine;
            // A value below the base puts `top` under `baseLine`; swapping makes U the upper edge
            // again, so the top face of a negative column lies on the base line. With tops only
            // there is no swap and the cap stays at the value itself.
            if (!tops && U < L)
                std::swap(U, L);
            // A column of no height has no side or front to show, only its cap.
            const bool topOnly = tops || U == L;
            // The left, back and bottom faces are not built. Top, side and front follow in that
            // order, and categories run left to right, so a column may cover its left neighbour's
            // side.
            faces.push_back(Polygon(c, { { l, U, f }, { l, U, k }, { r, U, k }, { r, U, f } }, Index(s, 1, n), s, i));
            if (topOnly)
                continue;
            faces.push_back(Polygon(c, { { r, U, f }, { r, U, k }, { r, L, k }, { r, L, f } }, Index(s, 2, n), s, i));
            faces.push_back(Polygon(c, { { l, U, f }, { r, U, f }, { r, L, f }, { l, L, f } }, Index(s, 0, n), s, i));
        }
    }
    Run(c, request, faces);
}

// ---- Line and area (the same block)

void RibbonDefaults(uint8_t* b)
{
    b[1] = 1;
    Put16(b + 2, 75);
}
// Byte 1 is the series gap flag and bytes 2 and 3 the percentage, for the line and area types
// alike.
void RibbonGet(const uint8_t* b, int16_t* f)
{
    f[1] = b[1];
    f[2] = Get16(b + 2);
}
void RibbonSet(uint8_t* b, const int16_t* f)
{
    SetFlag(b + 1, f[1]);
    SetPercent(b + 2, f[2]);
}
void RibbonSwap(uint8_t* b) { Swap16(b + 2); }
// A ribbon has one face, so the index is simply the series and the count is not needed.
int16_t LineFace(int16_t code, int16_t s, int16_t, int16_t* index)
{
    if (code != 0 && code != 4)
        return -1;
    *index = s;
    return 0;
}
int16_t LineCode(int16_t, int16_t) { return 4; }

// Cuts the segment to the band y0..y1; false when it lies wholly outside.
bool ClipSegment(Fixed y0, Fixed y1, Fixed* xa, Fixed* ya, Fixed* xb, Fixed* yb)
{
    // Only a segment with both ends beyond the same edge is dropped; one that crosses the whole
    // band is cut at both ends.
    if ((*ya > y1 && *yb > y1) || (*ya < y0 && *yb < y0))
        return false;
    // Moves one end along the line to the edge it passed. In a band of 0 to 100, the end (10, 150)
    // of a line from (0, 50) has t = (100 - 150) / (50 - 150) = 0.5 and becomes (5, 100).
    auto cut = [&](Fixed* x, Fixed* y, Fixed ox, Fixed oy) {
        const Fixed edge = *y > y1 ? y1 : *y < y0 ? y0 : *y;
        // An end inside the band stays put, and a level segment is never divided by its zero rise.
        if (edge == *y || oy == *y)
            return;
        const Fixed t = TbFixedDivide(edge - *y, oy - *y);
        *x = *x + TbFixedMultiply(ox - *x, t);
        *y = edge;
    };
    // The second cut works from the first end as already moved; that end is still on the same
    // line, so the slope holds apart from rounding.
    cut(xa, ya, *xb, *yb);
    cut(xb, yb, *xa, *ya);
    return true;
}

void LineData(const Chart3DContext& c, Chart3DDataRequest& request)
{
    const Chart3DGeometry g = Chart3DGeometryOf(c);
    if (g.categories < 2 || g.series < 1)
        return;
    const uint8_t* b = ChartRecordBytes(c.record) + kCr3DTypeBlock;
    // Points stand in the middle of their category slots, so the division is by the categories,
    // not by the intervals between them as in AreaData.
    const Fixed w = (g.x1 - g.x0) / g.categories;
    std::vector<Face> faces;
    for (int16_t s = g.series; s >= 1; --s) {
        Fixed f, k;
        SeriesSlot(g, s, b[1] != 0, Get16(b + 2), &f, &k);
        for (int32_t i = 2; i <= g.categories; ++i) {
            Fixed xa = g.x0 + w / 2 + Fixed((i - 2) * w), xb = xa + w;
            Fixed ya = g.Height(Chart3DValue(c, s, i - 1)), yb = g.Height(Chart3DValue(c, s, i));
            // Values outside the axis range give heights beyond the box; the ribbon is cut there
            // rather than drawn past the walls.
            if (!ClipSegment(g.y0, g.y1, &xa, &ya, &xb, &yb))
                continue;
            Face face = Polygon(c, { { xa, ya, f }, { xa, ya, k }, { xb, yb, k }, { xb, yb, f } }, s, s, 0);
            // Each piece marks its left edge only, as its right edge is the next one's left; the
            // last piece keeps all four corners.
            if (i < g.categories)
                face.marks.resize(2);
            faces.push_back(face);
        }
    }
    Run(c, request, faces);
}

// Front is face 0, top 1 and the right end 2, the numbering AreaData uses for its indexes.
int16_t AreaFace(int16_t code, int16_t s, int16_t n, int16_t* index)
{
    switch (code) {
    case 0:
    case 1: *index = Index(s, 0, n); return 0;
    case 4: *index = Index(s, 1, n); return 1;
    case 3: *index = Index(s, 2, n); return 2;
    default: return -1;
    }
}
int16_t AreaCode(int16_t index, int16_t n)
{
    const int16_t face = int16_t((index - 1) / n);
    return face == 0 ? 1 : face == 1 ? 4 : 3;
}

void AreaData(const Chart3DContext& c, Chart3DDataRequest& request)
{
    const Chart3DGeometry g = Chart3DGeometryOf(c);
    if (g.categories < 2 || g.series < 1)
        return;
    const uint8_t* b = ChartRecordBytes(c.record) + kCr3DTypeBlock;
    const int32_t cats = g.categories;
    // The area runs from wall to wall, so n categories make n - 1 intervals; the check above for
    // two categories keeps the divisor above zero.
    const Fixed w = (g.x1 - g.x0) / (cats - 1);
    // The last category is put exactly on x1, because the division drops a remainder: a width of
    // 10 units over 3 intervals would end at 9.
    auto x = [&](int32_t i) { return i == cats ? g.x1 : g.x0 + Fixed((i - 1) * w); };
    const int16_t n = g.series;
    std::vector<Face> faces;
    for (int16_t s = n; s >= 1; --s) {
        Fixed f, k;
        SeriesSlot(g, s, b[1] != 0, Get16(b + 2), &f, &k);
        // One element more than the categories, so that y can be indexed from 1 like them.
        std::vector<Fixed> y(size_t(cats) + 1);
        for (int32_t i = 1; i <= cats; ++i)
            y[size_t(i)] = g.Height(Chart3DValue(c, s, i));
        for (int32_t i = 2; i <= cats; ++i) {
            Face top = Polygon(c, { { x(i - 1), y[size_t(i - 1)], f }, { x(i - 1), y[size_t(i - 1)], k },
                                    { x(i), y[size_t(i)], k }, { x(i), y[size_t(i)], f } },
                               Index(s, 1, n), s, 0);
            top.marks = { top.points[0], top.points[1] };
            if (i == cats)
                top.marks.insert(top.marks.end(), { top.points[2], top.points[3] });
            faces.push_back(top);
        }
        // Closes the right end, from the last value down to the floor.
        faces.push_back(Polygon(c, { { g.x1, y[size_t(cats)], f }, { g.x1, y[size_t(cats)], k }, { g.x1, g.y0, k },
                                     { g.x1, g.y0, f } },
                                Index(s, 2, n), s, 0));
        // The front face's points are a list of their own for the drawing.
        Handle list = ChartNewHandle(int32_t(4 * (cats + 2)));
        // Without memory this series goes on without its front; the tops and end already listed
        // remain.
        if (list == nullptr)
            continue;
        auto* points = reinterpret_cast<TbPoint*>(*list);
        // The outline starts at the left floor corner, follows the values and ends at the right
        // floor corner: cats + 2 points in all.
        points[0] = Chart3DScreen(c, { g.x0, g.y0, f });
        for (int32_t i = 1; i <= cats; ++i)
            points[i] = Chart3DScreen(c, { x(i), y[size_t(i)], f });
        points[cats + 1] = Chart3DScreen(c, { g.x1, g.y0, f });
        Face front;
        // The points are copied out before the handle is disposed of, so the face doesn't depend
        // on it.
        front.points.assign(points, points + cats + 2);
        front.marks = front.points;
        front.index = Index(s, 0, n);
        front.series = s;
        ChartDisposeHandle(list);
        faces.push_back(front);
    }
    Run(c, request, faces);
}

// ---- Surface

void SurfaceDefaults(uint8_t* b) { b[1] = 1; }
void SurfaceGet(const uint8_t* b, int16_t* f) { f[1] = b[1]; }
void SurfaceSet(uint8_t* b, const int16_t* f) { SetFlag(b + 1, f[1]); }
// The top takes the series' own index and the right skirt comes n after it. The front skirt is one
// face for the whole chart, whatever the series: with 3 series its index is 7.
int16_t SurfaceFace(int16_t code, int16_t s, int16_t n, int16_t* index)
{
    switch (code) {
    case 0:
    case 4: *index = s; return 0;
    case 3: *index = Index(s, 1, n); return 1;
    case 1: *index = int16_t(2 * n + 1); return 2;
    default: return -1;
    }
}
int16_t SurfaceCode(int16_t index, int16_t n)
{
    const int16_t face = int16_t((index - 1) / n);
    return face == 0 ? 4 : face == 1 ? 3 : 1;
}

// Version 0 kept one entry per series: three now, the first n copied to the skirt's.
int16_t SurfaceConvert(Handle record)
{
    const int16_t n = ChartSeriesCountOf(record);
    for (int t = 0; t < 2; ++t) {
        const int32_t size = t == 0 ? 14 : 16;
        Handle table = ChartHandleOf(ChartRecordGet32(record, t == 0 ? kCrFillStyles : kCrLineStyles));
        // A chart without this table has nothing to convert here, and the other table is still
        // handled.
        if (!ChartIsValidHandle(table) || *table == nullptr || TbHandleGetSize(table) < 2)
            continue;
        int16_t count = 0;
        std::memcpy(&count, *table, 2);
        // The stored count is held to what the table's bytes can contain, so the copy below never
        // takes in entries that aren't there.
        count = int16_t(std::clamp<int32_t>(count, 0, (TbHandleGetSize(table) - 2) / size));
        ChartSetHandleSize(table, 2 + 3 * n * size);
        // The size is read back to learn whether the table really grew; nothing is written into it
        // if not.
        if (TbHandleGetSize(table) != 2 + 3 * n * size)
            return kChartErrMemory;
        // The address is taken after the resize, which may have moved the block.
        uint8_t* e = reinterpret_cast<uint8_t*>(*table) + 2;
        // With 2 series and 2 old entries the table grows to 6: entries 3 and 4 are cleared, and 5
        // and 6 become copies of 1 and 2. Entry 5 is index 2 * 2 + 1, the front skirt.
        std::memset(e + std::min<int32_t>(count, 3 * n) * size, 0, size_t(std::max<int32_t>(3 * n - count, 0) * size));
        std::memcpy(e + 2 * n * size, e, size_t(std::min<int32_t>(count, n) * size));
        const int16_t all = int16_t(3 * n);
        std::memcpy(*table, &all, 2);
    }
    return 0;
}

void SurfaceData(const Chart3DContext& c, Chart3DDataRequest& request)
{
    const Chart3DGeometry g = Chart3DGeometryOf(c);
    // A surface stretches between neighbouring series as well as categories, so it needs two of
    // each; d and w would otherwise divide by zero.
    if (g.categories < 2 || g.series < 2)
        return;
    const bool tops = (ChartRecordBytes(c.record) + kCr3DTypeBlock)[1] != 0;
    const int32_t cats = g.categories;
    const int16_t n = g.series;
    const Fixed w = (g.x1 - g.x0) / (cats - 1), d = (g.z1 - g.z0) / (n - 1);
    auto x = [&](int32_t i) { return i == cats ? g.x1 : g.x0 + Fixed((i - 1) * w); };
    auto z = [&](int16_t s) { return g.z0 + Fixed((s - 1) * d); };
    auto y = [&](int16_t s, int32_t i) { return g.Height(Chart3DValue(c, s, i)); };
    std::vector<Face> faces;
    auto twoMarks = [&](Face& f, bool last) {
        if (!last)
            f.marks.resize(2);
    };
    // Strip s joins series s to s + 1 and is drawn with the entry of series s, so n series make n
    // - 1 strips, the deepest first.
    for (int16_t s = int16_t(n - 1); s >= 1; --s) {
        for (int32_t i = 2; i <= cats; ++i) {
            Face q = Polygon(c, { { x(i - 1), y(s, i - 1), z(s) }, { x(i - 1), y(int16_t(s + 1), i - 1), z(int16_t(s + 1)) },
                                  { x(i), y(int16_t(s + 1), i), z(int16_t(s + 1)) }, { x(i), y(s, i), z(s) } },
                             s, s, 0);
            twoMarks(q, i == cats);
            faces.push_back(q);
        }
        // The right skirt belongs to its strip and is listed with it, so that nearer strips can
        // cover it.
        if (!tops)
            faces.push_back(Polygon(c, { { g.x1, y(s, cats), z(s) }, { g.x1, y(int16_t(s + 1), cats), z(int16_t(s + 1)) },
                                         { g.x1, g.y0, z(int16_t(s + 1)) }, { g.x1, g.y0, z(s) } },
                                    Index(s, 1, n), s, 0));
    }
    // The front skirt hangs from series 1 at z0, in front of everything else, and so comes last.
    // All its pieces share one index, and a hit on them reports series 1.
    if (!tops)
        for (int32_t i = 2; i <= cats; ++i) {
            Face q = Polygon(c, { { x(i - 1), g.y0, g.z0 }, { x(i - 1), y(1, i - 1), g.z0 }, { x(i), y(1, i), g.z0 },
                                  { x(i), g.y0, g.z0 } },
                             int16_t(2 * n + 1), 1, 0);
            twoMarks(q, i == cats);
            faces.push_back(q);
        }
    Run(c, request, faces);
}

// ---- Triangle

void TriangleDefaults(uint8_t* b)
{
    b[3] = 1;
    Put16(b + 4, 75);
}
// Byte 0 is the flip flag, byte 1 shows empty triangles, byte 3 is the series gap flag, and the
// percentage is at 4. Fields are numbered without the hole at byte 2.
void TriangleGet(const uint8_t* b, int16_t* f)
{
    f[1] = b[0];
    f[2] = b[1];
    f[3] = b[3];
    f[4] = Get16(b + 4);
}
void TriangleSet(uint8_t* b, const int16_t* f)
{
    SetFlag(b + 0, f[1]);
    SetFlag(b + 1, f[2]);
    SetFlag(b + 3, f[3]);
    SetPercent(b + 4, f[4]);
}
void TriangleSwap(uint8_t* b) { Swap16(b + 4); }
// Codes 4 and 5 share face 2, which is the left slope of an upright triangle and the flat top of a
// flipped one. TriangleCode answers 5 for either.
int16_t TriangleFace(int16_t code, int16_t s, int16_t n, int16_t* index)
{
    switch (code) {
    case 0:
    case 1: *index = Index(s, 0, n); return 0;
    case 3: *index = Index(s, 1, n); return 1;
    case 4:
    case 5: *index = Index(s, 2, n); return 2;
    default: return -1;
    }
}
int16_t TriangleCode(int16_t index, int16_t n)
{
    const int16_t face = int16_t((index - 1) / n);
    return face == 0 ? 1 : face == 1 ? 3 : 5;
}

void TriangleData(const Chart3DContext& c, Chart3DDataRequest& request)
{
    const Chart3DGeometry g = Chart3DGeometryOf(c);
    if (g.categories < 1 || g.series < 1)
        return;
    const uint8_t* b = ChartRecordBytes(c.record) + kCr3DTypeBlock;
    const bool flip = b[0] != 0, plotZero = b[1] != 0;
    const Fixed w = (g.x1 - g.x0) / g.categories;
    const int16_t n = g.series;
    std::vector<Face> faces;
    for (int16_t s = n; s >= 1; --s) {
        Fixed f, k;
        SeriesSlot(g, s, b[3] != 0, Get16(b + 4), &f, &k);
        for (int32_t i = 1; i <= g.categories; ++i) {
            const Fixed l = g.x0 + Fixed((i - 1) * w), r = l + w, m = (l + r) / 2;
            // Height is measured from the floor of the box, not from the zero line.
            const Fixed h = g.Height(Chart3DValue(c, s, i)) - g.y0;
            if (h <= 0 && !plotZero)
                continue;
            // B is the level of the base and A of the tip. With y0 at 0 and a height of 40, an
            // upright triangle has B = 0 and A = 40, a flipped one B = 40 and A = 0.
            const Fixed B = flip ? g.y0 + h : g.y0, A = flip ? g.y0 : g.y0 + h;
            const Chart3DPoint P0 { l, B, f }, P1 { l, B, k }, P2 { r, B, f }, P3 { r, B, k }, P4 { m, A, f },
                P5 { m, A, k };
            // Without depth the slopes would have no area, so only the front is listed.
            if (k > f) {
                if (flip)
                    faces.push_back(Polygon(c, { P0, P1, P3, P2 }, Index(s, 2, n), s, i));
                else
                    faces.push_back(Polygon(c, { P0, P1, P5, P4 }, Index(s, 2, n), s, i));
                faces.push_back(Polygon(c, { P2, P3, P5, P4 }, Index(s, 1, n), s, i));
            }
            faces.push_back(Polygon(c, { P0, P4, P2 }, Index(s, 0, n), s, i));
        }
    }
    Run(c, request, faces);
}

// ---- Spike

void SpikeGet(const uint8_t* b, int16_t* f) { f[1] = Get16(b); }
// Anything but 0 (oval) and 1 (square) leaves the stored shape alone, negative values included.
void SpikeSet(uint8_t* b, const int16_t* f)
{
    if (f[1] == 0 || f[1] == 1)
        Put16(b, f[1]);
}
void SpikeSwap(uint8_t* b) { Swap16(b); }
int16_t SpikeFace(int16_t code, int16_t s, int16_t, int16_t* index)
{
    if (code != 0 && code != 1)
        return -1;
    *index = s;
    return 0;
}
int16_t SpikeCode(int16_t, int16_t) { return 1; }

void SpikeData(const Chart3DContext& c, Chart3DDataRequest& request)
{
    const Chart3DGeometry g = Chart3DGeometryOf(c);
    if (g.categories < 1 || g.series < 1)
        return;
    const bool square = Get16(ChartRecordBytes(c.record) + kCr3DTypeBlock) == 1;
    // The marker is a quarter of the category slot wide, and the same amount high before it is cut
    // to the box.
    const Fixed w = (g.x1 - g.x0) / g.categories, q = w >> 2;
    const Fixed d = (g.z1 - g.z0) / g.series;
    std::vector<Face> faces;
    for (int16_t s = g.series; s >= 1; --s) {
        const Fixed z = g.z0 + Fixed((s - 1) * d) + d / 2;
        for (int32_t i = 1; i <= g.categories; ++i) {
            const Fixed l = g.x0 + Fixed((i - 1) * w) + (w - q) / 2, r = l + q, m = (l + r) / 2;
            // L is the marker's upper edge, at the value, and O its lower edge: the marker hangs
            // below the value instead of being centred on it.
            Fixed L = g.Height(Chart3DValue(c, s, i)), O = L - q;
            // When the marker lies wholly outside the box the stem goes with it; a marker partly
            // inside is cut to the box below.
            if (!(O < g.y1 && L > g.y0))
                continue;
            L = std::min(L, g.y1);
            O = std::max(O, g.y0);
            // The stem runs from the marker's middle to the floor and is listed first, so the
            // marker covers its upper end.
            Face spike = Polygon(c, { { m, (L + O) / 2, z }, { m, g.y0, z } }, s, s, i);
            spike.kind = kSpike;
            faces.push_back(spike);
            Face marker = Polygon(c, { { l, L, z }, { l, O, z }, { r, O, z }, { r, L, z } }, s, s, i);
            if (!square) {
                marker.kind = kOval;
                const std::vector<TbPoint>& p = marker.points;
                // The oval's box comes from the middles of the projected square's sides, as the
                // projection may slant them. Bottom and right get 1 more because a rectangle ends
                // before those edges.
                marker.oval = { Mid(p[0], p[3]).v, Mid(p[0], p[1]).h, int16_t(Mid(p[1], p[2]).v + 1),
                                int16_t(Mid(p[2], p[3]).h + 1) };
            }
            faces.push_back(marker);
        }
    }
    Run(c, request, faces);
}

} // namespace

const Chart3DType& Chart3DColumnType()
{
    // The initialisers are positional and must follow the member order of Chart3DType. Three
    // entries per series match the three face numbers of ColumnFace.
    static const Chart3DType t { 100, 8, 3, 1, 1, false, true, true, 0, 0, 5, ColumnDefaults, ColumnGet, ColumnSet,
                                 ColumnSwap, ColumnFace, ColumnCode, ColumnData };
    return t;
}
const Chart3DType& Chart3DLineType()
{
    // The minimum of two categories repeats the check in LineData, which would draw nothing with
    // fewer.
    static const Chart3DType t { 101, 4, 1, 2, 1, true, false, false, 0, 0, 2, RibbonDefaults, RibbonGet, RibbonSet,
                                 RibbonSwap, LineFace, LineCode, LineData };
    return t;
}
const Chart3DType& Chart3DAreaType()
{
    static const Chart3DType t { 102, 4, 3, 2, 1, true, false, true, 1, 0, 2, RibbonDefaults, RibbonGet, RibbonSet,
                                 RibbonSwap, AreaFace, AreaCode, AreaData };
    return t;
}
const Chart3DType& Chart3DSurfaceType()
{
    // No swap function, as the block is only single bytes. This is the one type here with a
    // converter for older records.
    static const Chart3DType t { 103, 2, 3, 2, 2, true, false, false, 1, 1, 1, SurfaceDefaults, SurfaceGet, SurfaceSet,
                                 nullptr, SurfaceFace, SurfaceCode, SurfaceData, SurfaceConvert };
    return t;
}
const Chart3DType& Chart3DTriangleType()
{
    static const Chart3DType t { 104, 6, 3, 1, 1, false, true, true, 0, 0, 4, TriangleDefaults, TriangleGet, TriangleSet,
                                 TriangleSwap, TriangleFace, TriangleCode, TriangleData };
    return t;
}
const Chart3DType& Chart3DSpikeType()
{
    // Has no defaults function, so a caller must test that pointer before using it.
    static const Chart3DType t { 105, 2, 1, 1, 1, false, true, false, 0, 0, 1, nullptr, SpikeGet, SpikeSet, SpikeSwap,
                                 SpikeFace, SpikeCode, SpikeData };
    return t;
}
