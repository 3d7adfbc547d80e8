/*
 * Lays out, draws and edits column and picture charts, which are two tables of callbacks over
 * mostly shared functions. The geometry pass turns the values into rectangles kept with the chart
 * record, category by category with the series innermost. Drawing, hit testing, selection and
 * label anchors read that one list and work out series and category from a bar's index, so they
 * depend on the pass having run. Options live as bytes in a block inside the record. A picture
 * chart also owns a list of picture handles, one place per series, which needs its own saving,
 * loading, copying and release.
 */
#include "plugins/chart/ColumnChart.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Series 1 takes the picture with this number, series 2 the next, and so on through 50 numbers
// before starting over.
constexpr int16_t kPictureBase = 14700;
constexpr ResType kPictType = 0x50494354; // 'PICT'

// Finds the type's option block inside the record, or null without a record. The pointer leads
// into a handle's memory, so it is fetched anew where needed and not stored.
uint8_t* Block(Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    return r != nullptr ? r + kCrTypeData2D : nullptr;
}

int16_t Get16(Handle record, int32_t at)
{
    int16_t v = 0;
    // Copied bytewise, which makes no demand on the alignment of the offset. Without a record the
    // answer is 0.
    if (const uint8_t* b = Block(record))
        std::memcpy(&v, b + at, 2);
    return v;
}

void Set16(Handle record, int32_t at, int16_t v)
{
    if (uint8_t* b = Block(record))
        std::memcpy(b + at, &v, 2);
}

bool IsHorizontal(Handle record) { return Block(record) != nullptr && Block(record)[kColumnHorizontal] != 0; }
int16_t Stacking(Handle record) { return Block(record) != nullptr ? Block(record)[kColumnStacking] : 0; }

// Cuts towards zero: 12.9 gives 12 and -3.7 gives -3. Values beyond the range stop at 32767 or
// -32767, and infinite or undefined ones give 0, because converting those to an integer directly
// has no defined result.
int16_t Trunc16(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int16_t(std::clamp(std::trunc(v), -32767.0, 32767.0));
}

// Also the first step of PictureDefaults. The record must be valid, as the block is used without a
// test. Overlap and gap are percentages of a bar's width.
int16_t ColumnDefaults(ChartDocument*, Handle record)
{
    uint8_t* b = Block(record);
    b[kColumnHorizontal] = 0;
    b[kColumnStacking] = 0;
    Set16(record, kColumnOverlap, 0);
    Set16(record, kColumnGap, 25);
    ChartRecordBytes(record)[kCrOnBoundaries] = 0;
    return 0;
}

// The list's handle is stored in the block as a 32-bit value and turned back into a handle on
// reading.
Handle PictureList(Handle record)
{
    int32_t v = 0;
    if (const uint8_t* b = Block(record))
        std::memcpy(&v, b + kPictureList, 4);
    return ChartHandleOf(v);
}

// Overwrites the stored value without disposing a list that was there; callers release or disown
// it first.
void SetPictureList(Handle record, Handle list)
{
    const int32_t v = ChartHandleValue(list);
    if (uint8_t* b = Block(record))
        std::memcpy(b + kPictureList, &v, 4);
}

// The list is a 16-bit count followed by 4-byte handle values, with series counted from 1. Series
// 3 sits at byte 2 + 4 * 2 = 10 and needs a list of at least 14 bytes. A series beyond either the
// size or the count has no picture.
Handle PictureOf(Handle record, int16_t series)
{
    Handle list = PictureList(record);
    if (!ChartIsValidHandle(list) || *list == nullptr || series < 1 || TbHandleGetSize(list) < 2 + 4 * series)
        return nullptr;
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    if (series > count)
        return nullptr;
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(*list) + 2 + 4 * (series - 1), 4);
    return ChartHandleOf(v);
}

// The pictures go first, as their handles can be found only through the list, then the list
// itself. The stored value is cleared last, so that a second release finds nothing.
void ReleasePictures(Handle record)
{
    Handle list = PictureList(record);
    if (ChartIsValidHandle(list) && *list != nullptr && TbHandleGetSize(list) >= 2) {
        int16_t count = 0;
        std::memcpy(&count, *list, 2);
        for (int16_t i = 1; i <= count && TbHandleGetSize(list) >= 2 + 4 * i; ++i) {
            int32_t v = 0;
            std::memcpy(&v, reinterpret_cast<uint8_t*>(*list) + 2 + 4 * (i - 1), 4);
            Handle p = ChartHandleOf(v);
            ChartDisposeAndClear(&p);
        }
    }
    ChartDisposeAndClear(&list);
    SetPictureList(record, nullptr);
}

// Makes a list with a place per series of the record: copies of the source's pictures, or shipped
// ones when source is null. A picture that cannot be had or copied leaves its place empty and is
// no error; only failing to make the list is.
int16_t NewPictureList(Handle record, Handle source)
{
    const int16_t series = ChartSeriesCountOf(record);
    Handle list = ChartNewHandle(2 + 4 * series);
    // -108 is the Toolbox's code for a full memory, used when the failed call left no error of its
    // own.
    if (list == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : int16_t(-108);
    std::memcpy(*list, &series, 2);
    std::memset(reinterpret_cast<uint8_t*>(*list) + 2, 0, size_t(4 * series));
    for (int16_t i = 1; i <= series; ++i) {
        Handle p = nullptr;
        if (source != nullptr) {
            Handle from = PictureOf(source, i);
            if (from != nullptr) {
                // The duplicating call replaces the handle it is given. On failure p would still
                // be the source's picture, so it is set to null; otherwise two charts would own
                // and dispose the same handle.
                p = from;
                if (ChartDuplicateHandle(&p) != 0)
                    p = nullptr;
            }
        } else {
            // Series 53 takes (53 - 1) % 50 = 2, so number 14702. A number with no resource falls
            // back to the first picture.
            p = TbResourceGet(kPictType, int16_t(kPictureBase + (i - 1) % 50));
            if (p == nullptr)
                p = TbResourceGet(kPictType, kPictureBase);
            if (p != nullptr) {
                // A detached copy the chart owns.
                Handle copy = p;
                if (ChartDuplicateHandle(&copy) != 0)
                    copy = nullptr;
                p = copy;
            }
        }
        const int32_t v = ChartHandleValue(p);
        std::memcpy(reinterpret_cast<uint8_t*>(*list) + 2 + 4 * (i - 1), &v, 4);
    }
    // Attached once its places are filled, so the record does not show a half-made list.
    SetPictureList(record, list);
    return 0;
}

int16_t PictureDefaults(ChartDocument* doc, Handle record)
{
    ColumnDefaults(doc, record);
    uint8_t* b = Block(record);
    // Read with ChartPictureTiles, the defaults centre the picture across the bar, set it at the
    // bottom, keep its own width and stretch its height to the bar.
    b[kPictureHAlign] = 1;
    b[kPictureVAlign] = 2;
    b[kPictureWidthMode] = 0;
    b[kPictureHeightMode] = 1;
    // Picture charts start flat, with no depth in either direction.
    ChartRecordSet16(record, kCrDepth, 0);
    ChartRecordSet16(record, kCrDepth + 2, 0);
    // The place is emptied before the list is made, so that if that fails the record has no list
    // instead of a stray value.
    SetPictureList(record, nullptr);
    return NewPictureList(record, nullptr);
}

// The pictures go with the saved block: a count, then per series the picture's length
// (0 for none) and its bytes.
int16_t SavePictures(Handle record, std::vector<uint8_t>* out)
{
    const int16_t count = ChartSeriesCountOf(record);
    // Appends raw bytes, so numbers are stored in the machine's own byte order, as LoadPictures
    // reads them.
    auto put = [out](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out->insert(out->end(), b, b + n);
    };
    put(&count, 2);
    for (int16_t i = 1; i <= count; ++i) {
        Handle p = PictureOf(record, i);
        // A missing picture still writes its length of 0, which keeps later ones at their series.
        // With two series, the first empty and the second of 20 bytes, the data is 2 + 4 + 4 + 20
        // = 30 bytes.
        const int32_t length = ChartIsValidHandle(p) && *p != nullptr ? TbHandleGetSize(p) : 0;
        put(&length, 4);
        if (length > 0)
            put(*p, size_t(length));
    }
    return 0;
}

// The saved handle of the list means nothing here: the list is made anew from the
// pictures saved after the block, or from the shipped ones when none were.
int16_t LoadPictures(Handle record, const uint8_t* extra, int32_t size)
{
    // Forgotten and not disposed: the number was a handle when the chart was saved and leads
    // nowhere now.
    SetPictureList(record, nullptr);
    if (extra == nullptr || size < 2)
        return NewPictureList(record, nullptr);
    const int16_t series = ChartSeriesCountOf(record);
    Handle list = ChartNewHandle(2 + 4 * series);
    if (list == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : int16_t(-108);
    std::memcpy(*list, &series, 2);
    // Attached before the pictures are read, so those already placed can be reached for release if
    // memory runs out midway.
    SetPictureList(record, list);
    int16_t count = 0;
    std::memcpy(&count, extra, 2);
    int32_t at = 2;
    for (int16_t i = 1; i <= count && at + 4 <= size; ++i) {
        int32_t length = 0;
        std::memcpy(&length, extra + at, 4);
        at += 4;
        // The length is checked against the bytes left before it is used. A bad one ends the
        // reading, since the start of the next picture can no longer be known.
        if (length < 0 || length > size - at)
            break;
        // Ten bytes are a picture's size word and its frame, the least DrawPictureBar needs.
        // Pictures for series the chart does not have are passed over, yet their bytes are still
        // counted below.
        if (i <= series && length >= 10) {
            Handle p = ChartNewHandle(length);
            if (p == nullptr)
                return TbMemErrorGet() != 0 ? TbMemErrorGet() : int16_t(-108);
            std::memcpy(*p, extra + at, size_t(length));
            const int32_t v = ChartHandleValue(p);
            std::memcpy(reinterpret_cast<uint8_t*>(*list) + 2 + 4 * (i - 1), &v, 4);
        }
        at += length;
    }
    return 0;
}

int16_t CopyPictures(Handle record, Handle source)
{
    // Cleared without disposing, because a record copied whole holds the source's own list here,
    // and that one must live on.
    SetPictureList(record, nullptr);
    return NewPictureList(record, source);
}

// The geometry pass: one bar per category and series.
int16_t ColumnGeometry(ChartDocument* doc, Handle record)
{
    const bool horizontal = IsHorizontal(record);
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    const ChartScale s = ChartReadScale(record);
    const int16_t series = ChartSeriesCountOf(record);
    const int32_t categories = ChartCategoryCountOf(record);
    // More elements than a handle can hold are a memory failure, not a wrapped size.
    if (int64_t(series) * categories > (int64_t(1) << 24))
        return kChartErrMemory;
    const int32_t count = int32_t(series) * categories;
    // The geometry is a 4-byte count followed by 8-byte rectangles, the form ChartColumnBars reads
    // back.
    Handle bars = ChartNewHandle(4 + 8 * count);
    if (bars == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : int16_t(-108);
    std::memcpy(*bars, &count, 4);
    const int16_t stacking = Stacking(record);
    const ChartClusterLayout c = ChartLayOutCluster(ChartDivision(f), series, Get16(record, kColumnOverlap),
                                                    Get16(record, kColumnGap));
    const double slot = ChartDivision(f);
    // The plot's two edges along the direction in which values grow: left and right for horizontal
    // bars, top and bottom for upright ones.
    const int16_t low = horizontal ? f.plot.left : f.plot.top;
    const int16_t high = horizontal ? f.plot.right : f.plot.bottom;
    // A value below the scale's minimum is placed at the minimum, so its bar ends at the edge of
    // the scale.
    auto position = [&](double v) { return ChartValuePosition(f, s, std::max(v, s.minimum)); };
    int32_t n = 0;
    for (int32_t k = 1; k <= categories; ++k) {
        // Positive and negative values are summed apart, so a negative one grows from zero the
        // other way and does not cut into the positive stack.
        double positive = 0, negative = 0, total = 0;
        if (stacking == kChartStackProportional)
            for (int16_t i = 1; i <= series; ++i)
                total += std::fabs(ChartAxisValue(doc, record, i, k));
        // One hundredth of the sum of absolute values; dividing by it gives percentages. For 20,
        // -10 and 10 the total is 40 and per is 0.4: the bars run from 0 to 50, 0 to -25, and 50
        // to 75.
        const double per = total / 100;
        const double start = ChartCategoryStart(f, k);
        for (int16_t i = 1; i <= series; ++i, ++n) {
            const double v = ChartAxisValue(doc, record, i, k);
            int16_t a = f.categoryLine, b = f.categoryLine;
            if (stacking == kChartStackNone) {
                b = position(v);
            } else {
                // A reference, so adding v moves the running sum itself; before keeps where this
                // bar starts.
                double& sum = v >= 0 ? positive : negative;
                const double before = sum;
                sum += v;
                if (stacking == kChartStackProportional) {
                    // A category whose values are all 0 has bars of no height.
                    if (per > 0) {
                        a = position(before / per);
                        b = position(sum / per);
                    } else {
                        a = b = position(0);
                    }
                } else {
                    a = position(before);
                    b = position(sum);
                }
            }
            // Which end has the smaller coordinate depends on the value's sign and the axis
            // direction, while a rectangle needs its top and left first.
            if (a > b)
                std::swap(a, b);
            // Parts outside the plot are cut off. Taking max(low, high) keeps the limits in order
            // for std::clamp even if the plot is turned inside out.
            a = std::clamp(a, low, std::max(low, high));
            b = std::clamp(b, low, std::max(low, high));
            // Along the categories: from the slot's start (from its end when reversed).
            double from;
            // With a slot of 100 starting at 0, two series, no overlap and a gap of 25, the width
            // is 44.4 and first is 5.6. Series 1 starts at 5.6 and series 2 at 50; reversed,
            // series 1 starts at 100 - 5.6 - 44.4 = 50 and series 2 at 5.6.
            if (!f.categoryReversed)
                from = start + c.first + c.step * (i - 1);
            else
                from = start + slot - c.first - c.step * (i - 1) - c.width;
            TbRect r {};
            if (!horizontal) {
                r.left = Trunc16(from);
                r.right = Trunc16(from + c.width);
                r.top = a;
                r.bottom = b;
            } else {
                r.top = Trunc16(from);
                r.bottom = Trunc16(from + c.width);
                r.left = a;
                r.right = b;
            }
            // The bar of category k and series i lands at index (k - 1) * series + i - 1. The
            // readers rely on this order, and n must advance for every bar.
            std::memcpy(reinterpret_cast<uint8_t*>(*bars) + 4 + 8 * n, &r, 8);
        }
    }
    // The record now holds the handle, and ChartColumnBars finds it there.
    ChartSetTypeGeometry(record, bars);
    return 0;
}

// Needs at least one point, as the bounds start from the first. A fill style that cannot be
// applied paints nothing.
void FillPolygon(ChartDocument& doc, const std::vector<TbPoint>& points, const ChartFillStyle& fill)
{
    TbPattern pattern {};
    if (!ChartApplyFillStyle(doc, fill, &pattern))
        return;
    TbPolygon p;
    p.points = points;
    p.bounds = { points[0].v, points[0].h, points[0].v, points[0].h };
    for (const TbPoint& q : points) {
        p.bounds.top = std::min(p.bounds.top, q.v);
        p.bounds.left = std::min(p.bounds.left, q.h);
        p.bounds.bottom = std::max(p.bounds.bottom, q.v);
        p.bounds.right = std::max(p.bounds.right, q.h);
    }
    TbPenSetPattern(pattern);
    TbPolygonPaint(p);
    // Black is set again so that lines drawn later are not made in the fill's pattern.
    TbPenSetPattern(kTbPatBlack);
}

void FramePolygon(ChartDocument& doc, const std::vector<TbPoint>& points, const ChartLineStyle& pen)
{
    ChartApplyLineStyle(doc, pen);
    ChartMoveTo(doc, points[0].h, points[0].v);
    // Runs one step past the last index; the remainder then leads back to point 0 and closes the
    // outline.
    for (size_t i = 1; i <= points.size(); ++i)
        ChartLineTo(doc, points[i % points.size()].h, points[i % points.size()].v);
}

// A bar with depth: the faces joining the back rectangle to the front one.
void DrawDeepBar(ChartDocument& doc, const TbRect& back, int16_t dx, int16_t dy, bool topFace, bool sideFace,
                 const ChartFillStyle* fill, const ChartLineStyle* pen)
{
    TbRect front = back;
    TbRectOffset(&front, dx, dy);
    std::vector<std::vector<TbPoint>> faces;
    if (topFace) {
        // The face joins the edge the front has moved away from: with dy above 0 the front lies
        // lower, so the back's top edge stays in view, otherwise its bottom edge. The side face
        // picks left or right by dx in the same way.
        const int16_t v = dy > 0 ? back.top : back.bottom;
        const int16_t fv = int16_t(v + dy);
        faces.push_back({ { v, back.left }, { v, back.right }, { fv, front.right }, { fv, front.left } });
    }
    if (sideFace) {
        const int16_t h = dx > 0 ? back.left : back.right;
        const int16_t fh = int16_t(h + dx);
        faces.push_back({ { back.top, h }, { back.bottom, h }, { front.bottom, fh }, { front.top, fh } });
    }
    // Fills come before outlines, and the front after the joining faces, so that no fill covers a
    // line of this bar.
    if (fill != nullptr) {
        for (const auto& face : faces)
            FillPolygon(doc, face, *fill);
        ChartFillRect(doc, front, *fill);
    }
    if (pen != nullptr) {
        for (const auto& face : faces)
            FramePolygon(doc, face, *pen);
        ChartFrameRectStyled(doc, front, *pen);
        ChartSetPenSize(doc, 1, 1);
    }
}

void DrawPictureBar(ChartDocument& doc, Handle record, const TbRect& bar, int16_t series, const ChartFillStyle* fill)
{
    Handle picture = PictureOf(record, series);
    // Without a usable picture the bar is filled in the series' own style instead, or left out if
    // it has none.
    if (!ChartIsValidHandle(picture) || *picture == nullptr || TbHandleGetSize(picture) < 10) {
        if (fill != nullptr)
            ChartFillRect(doc, bar, *fill);
        return;
    }
    TbRect frame;
    // A picture begins with a 2-byte size; its frame follows and gives the natural width and
    // height for the tiles.
    std::memcpy(&frame, reinterpret_cast<uint8_t*>(*picture) + 2, 8);
    const uint8_t* b = Block(record);
    for (const TbRect& tile : ChartPictureTiles(bar, int16_t(frame.right - frame.left), int16_t(frame.bottom - frame.top),
                                                b[kPictureHAlign], b[kPictureVAlign], b[kPictureWidthMode],
                                                b[kPictureHeightMode]))
        TbPictureDraw(picture, tile);
}

void DrawBars(ChartDocument* doc, Handle record, TbPoint origin, bool pictures)
{
    const std::vector<TbRect> bars = ChartColumnBars(record);
    const bool horizontal = IsHorizontal(record);
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    // Used as a divisor below, so a chart without series counts as having one.
    const int16_t series = std::max<int16_t>(ChartSeriesCountOf(record), 1);
    const bool deep = !pictures && (f.dx != 0 || f.dy != 0);
    const bool stacked = Stacking(record) != kChartStackNone;
    // Farther bars first.
    bool ascending;
    // Depth makes neighbouring bars overlap on screen, so the drawing order follows the direction
    // of the shift and turns round once more when the categories are reversed.
    if (!horizontal)
        ascending = (f.dx <= 0) != f.categoryReversed;
    else
        ascending = (f.dy > 0) != f.categoryReversed;
    const int32_t total = int32_t(bars.size());
    for (int32_t step = 0; step < total; ++step) {
        // Flat bars keep the list's order. A descending run over 6 bars takes indexes 5, 4, 3, 2,
        // 1, 0.
        const int32_t n = ascending || !deep ? step : total - 1 - step;
        // Reverses the geometry's index: with 3 series, n = 7 is series 7 % 3 + 1 = 2 of the
        // category with zero-based number 2.
        const int16_t s = int16_t(n % series + 1);
        const int32_t k = n / series;
        TbRect r = bars[size_t(n)];
        TbRectOffset(&r, origin.h, origin.v);
        ChartFillStyle fill {};
        ChartLineStyle pen {};
        const bool hasFill = ChartSeriesFill(record, s, &fill);
        const bool hasPen = ChartSeriesPen(record, s, &pen);
        if (pictures) {
            DrawPictureBar(*doc, record, r, s, hasFill ? &fill : nullptr);
        } else if (!deep) {
            if (hasFill)
                ChartFillRect(*doc, r, fill);
        } else {
            bool topFace = true, sideFace = true;
            if (stacked) {
                // Only the outermost bar of a stack shows the face across the stack.
                int16_t outer = 32767;
                for (int16_t i = 0; i < series && size_t(k * series + i) < bars.size(); ++i) {
                    const TbRect& o = bars[size_t(k * series + i)];
                    outer = std::min<int16_t>(outer, horizontal ? o.left : o.top);
                }
                // Compared in the stored coordinates, before the origin is added, to match outer.
                // Several bars sharing the outermost edge, such as one of no height on top, all
                // show the face.
                const int16_t mine = horizontal ? bars[size_t(n)].left : bars[size_t(n)].top;
                if (!horizontal)
                    topFace = mine == outer;
                else
                    sideFace = mine == outer;
            }
            DrawDeepBar(*doc, r, f.dx, f.dy, topFace, sideFace, hasFill ? &fill : nullptr, hasPen ? &pen : nullptr);
            // DrawDeepBar has outlined the bar already; going on would frame the back rectangle as
            // well.
            continue;
        }
        if (hasPen) {
            ChartFrameRectStyled(*doc, r, pen);
            ChartSetPenSize(*doc, 1, 1);
        }
    }
}

void DrawColumns(ChartDocument* doc, Handle record, TbPoint origin) { DrawBars(doc, record, origin, false); }
void DrawPictures(ChartDocument* doc, Handle record, TbPoint origin) { DrawBars(doc, record, origin, true); }

bool HitBar(ChartDocument*, Handle record, TbPoint p, int16_t* index, int32_t* category)
{
    const std::vector<TbRect> bars = ChartColumnBars(record);
    const int16_t series = std::max<int16_t>(ChartSeriesCountOf(record), 1);
    const int16_t dx = ChartRecordGet16(record, kCrDepth), dy = ChartRecordGet16(record, kCrDepth + 2);
    // Moving the point back by the depth tests the front face with the stored back rectangle. A
    // hit on either face counts, but not one on the slanted faces between them.
    const TbPoint back { int16_t(p.v - dy), int16_t(p.h - dx) };
    for (size_t n = 0; n < bars.size(); ++n) {
        TbRect r = bars[n];
        // A rectangle does not contain its bottom and right edges; one more unit lets a bar of no
        // height still be hit.
        r.bottom = int16_t(r.bottom + 1);
        r.right = int16_t(r.right + 1);
        if (TbPointInRect(back, r) || TbPointInRect(p, r)) {
            *index = int16_t(n % size_t(series) + 1);
            *category = int32_t(n / size_t(series) + 1);
            return true;
        }
    }
    return false;
}

void SelectBars(ChartDocument*, Handle record, TbPoint origin)
{
    const int32_t part = ChartRecordGet32(record, kCrSelectedPart);
    // The selected part has its kind in the high word and, for data, the series in the low word.
    // All bars of that series get marks.
    if ((part >> 16) != kChartPartData)
        return;
    const int16_t selected = int16_t(part & 0xFFFF);
    const std::vector<TbRect> bars = ChartColumnBars(record);
    const int16_t series = std::max<int16_t>(ChartSeriesCountOf(record), 1);
    const int16_t dx = ChartRecordGet16(record, kCrDepth), dy = ChartRecordGet16(record, kCrDepth + 2);
    for (size_t n = 0; n < bars.size(); ++n) {
        if (int16_t(n % size_t(series) + 1) != selected)
            continue;
        TbRect r = bars[n];
        // The marks go on the front face, hence the depth on top of the origin.
        TbRectOffset(&r, int16_t(origin.h + dx), int16_t(origin.v + dy));
        TbRect marks[8];
        ChartRectangleMarks(r, marks);
        for (const TbRect& m : marks)
            TbRectPaint(m);
    }
}

std::vector<ChartLabelAnchor> BarAnchors(ChartDocument* doc, Handle record)
{
    std::vector<ChartLabelAnchor> anchors;
    const std::vector<TbRect> bars = ChartColumnBars(record);
    const int16_t series = std::max<int16_t>(ChartSeriesCountOf(record), 1);
    const int16_t dx = ChartRecordGet16(record, kCrDepth), dy = ChartRecordGet16(record, kCrDepth + 2);
    for (size_t n = 0; n < bars.size(); ++n) {
        ChartLabelAnchor a {};
        a.rect = bars[n];
        // Labels are placed against the front face, like the selection marks.
        TbRectOffset(&a.rect, dx, dy);
        a.series = int16_t(n % size_t(series) + 1);
        a.category = int32_t(n / size_t(series) + 1);
        // Starts at 0, so a place where no value is written does not count as negative.
        double v = 0;
        ChartRawValue(doc, record, a.series, a.category, &v);
        a.negative = v < 0;
        anchors.push_back(a);
    }
    return anchors;
}

// Fields are numbered from 1 and element 0 is not touched, so the array must hold at least 5
// entries, or 9 for GetPictureOptions.
void GetColumnOptions(Handle record, int16_t* fields)
{
    const uint8_t* b = Block(record);
    fields[1] = b[kColumnHorizontal];
    fields[2] = b[kColumnStacking];
    fields[3] = Get16(record, kColumnOverlap);
    fields[4] = Get16(record, kColumnGap);
}

void GetPictureOptions(Handle record, int16_t* fields)
{
    GetColumnOptions(record, fields);
    const uint8_t* b = Block(record);
    fields[5] = b[kPictureHAlign];
    fields[6] = b[kPictureVAlign];
    fields[7] = b[kPictureWidthMode];
    fields[8] = b[kPictureHeightMode];
}

bool DateAxis(Handle record) { return ChartRecordBytes(record)[kCrAxisKind] == kChartAxisDate; }

// Each field is taken only when it is in its range.
void SetColumnOptions(Handle record, const int16_t* fields)
{
    uint8_t* b = Block(record);
    // A negative field means that this option stays as it is; any other nonzero value is stored as
    // 1.
    if (fields[1] >= 0)
        b[kColumnHorizontal] = fields[1] != 0 ? 1 : 0;
    // Type 2 on a date axis accepts no stacking but 0, so a 1 or 2 is ignored there and the former
    // setting stays. Type 3 may still stack.
    const int16_t maxStacking = DateAxis(record) && ChartRecordBytes(record)[kCrType] == 2 ? 0 : 2;
    if (fields[2] >= 0 && fields[2] <= maxStacking)
        b[kColumnStacking] = uint8_t(fields[2]);
    // Percentages beyond 100 are held to 100.
    if (fields[3] >= 0)
        Set16(record, kColumnOverlap, std::min<int16_t>(fields[3], 100));
    if (fields[4] >= 0)
        Set16(record, kColumnGap, std::min<int16_t>(fields[4], 100));
}

void SetPictureOptions(Handle record, const int16_t* fields)
{
    SetColumnOptions(record, fields);
    uint8_t* b = Block(record);
    // In the order of fields 5 to 8; a value outside 0 to 2 leaves its option alone.
    const int32_t at[4] = { kPictureHAlign, kPictureVAlign, kPictureWidthMode, kPictureHeightMode };
    for (int i = 0; i < 4; ++i)
        if (fields[5 + i] >= 0 && fields[5 + i] <= 2)
            b[at[i]] = uint8_t(fields[5 + i]);
}

// The two nulls after SetColumnOptions stand where kPicture names its release and copy functions:
// columns own nothing outside the record's block.
const Chart2DType kColumn {
    2, 10, true, 0xFFFFFFFFu, true, true,
    ColumnDefaults, nullptr, IsHorizontal, Stacking, ColumnGeometry, DrawColumns, HitBar,
    4, GetColumnOptions, SetColumnOptions, nullptr, nullptr, SelectBars, BarAnchors,
};

// Built in a function so that the two extra callbacks can be set by name after the members given
// in order. Geometry and hit testing are those of the columns; drawing, defaults and options
// differ.
const Chart2DType kPicture = [] {
    Chart2DType t {
        3, 18, true, 0xFFFFFFFFu, false, true,
        PictureDefaults, nullptr, IsHorizontal, Stacking, ColumnGeometry, DrawPictures, HitBar,
        8, GetPictureOptions, SetPictureOptions, ReleasePictures, CopyPictures, SelectBars, BarAnchors,
    };
    t.saveExtra = SavePictures;
    t.loadExtra = LoadPictures;
    return t;
}();

} // namespace

const Chart2DType& ChartColumnType() { return kColumn; }
const Chart2DType& ChartPictureType() { return kPicture; }

int16_t ChartPictureMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    if (message == kChartMsgSaveData) {
        // The list's handle is no part of what is saved; its pictures are.
        const int16_t e = ChartRun2DMessage(kPicture, doc, message, data, result, record);
        // Runs after the shared code has made the block, and blanks only the saved copy; the
        // record keeps its list. The size test keeps the four bytes within the block.
        if (auto* out = static_cast<Handle*>(data); e == 0 && out != nullptr && *out != nullptr && **out != nullptr &&
                                                    TbHandleGetSize(*out) >= kPictureList + 4)
            std::memset(reinterpret_cast<uint8_t*>(**out) + kPictureList, 0, 4);
        return e;
    }
    if (message != kChartMsgPictureGet && message != kChartMsgPictureSet)
        return ChartRun2DMessage(kPicture, doc, message, data, result, record);
    auto* q = static_cast<ChartSeriesPictureMessage*>(data);
    if (q == nullptr || ChartRecordBytes(record) == nullptr)
        return 0;
    // The message's number encodes kind and index together; here the index is the series, counted
    // from 1.
    const ChartElement e = ChartDecodeTypeVariant(8, q->number);
    Handle list = PictureList(record);
    if (e.kind != 8 || !ChartIsValidHandle(list) || *list == nullptr || e.index < 1 ||
        TbHandleGetSize(list) < 2 + 4 * e.index) {
        // A request for a picture that has no place is answered with null. A failed set does not
        // touch the caller's picture, which stays the caller's.
        if (message == kChartMsgPictureGet)
            q->picture = nullptr;
        return 0;
    }
    uint8_t* slot = reinterpret_cast<uint8_t*>(*list) + 2 + 4 * (e.index - 1);
    int32_t v = 0;
    std::memcpy(&v, slot, 4);
    if (message == kChartMsgPictureGet) {
        q->picture = ChartHandleOf(v);
        return 0;
    }
    // The old picture is disposed and the new handle itself is put in its place, not a copy, so
    // from then on it belongs to the chart.
    Handle old = ChartHandleOf(v);
    ChartDisposeAndClear(&old);
    v = ChartHandleValue(q->picture);
    std::memcpy(slot, &v, 4);
    ChartRecordBytes(record)[kCrChanged] = 1;
    return 0;
}

// Null for charts of another type, for a series without a picture, and for one too short to hold a
// frame.
Handle ChartSeriesPicture(Handle record, int16_t series)
{
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr || r[kCrType] != 3)
        return nullptr;
    Handle p = PictureOf(record, series);
    return ChartIsValidHandle(p) && *p != nullptr && TbHandleGetSize(p) >= 10 ? p : nullptr;
}

// Returns a copy, so callers may keep it while the record's geometry changes. It is empty before
// the geometry pass has run.
std::vector<TbRect> ChartColumnBars(Handle record)
{
    std::vector<TbRect> bars;
    Handle h = ChartTypeGeometry(record);
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < 4)
        return bars;
    int32_t count = 0;
    std::memcpy(&count, *h, 4);
    // Held to the rectangles that fit: a handle of 20 bytes has room for (20 - 4) / 8 = 2,
    // whatever its count says.
    count = std::clamp<int32_t>(count, 0, (TbHandleGetSize(h) - 4) / 8);
    bars.resize(size_t(count));
    std::memcpy(bars.data(), reinterpret_cast<uint8_t*>(*h) + 4, size_t(8 * count));
    return bars;
}

// Counts above 32767 are held there, as the answer has 16 bits.
int16_t ChartColumnBarCount(Handle record) { return int16_t(std::min<size_t>(ChartColumnBars(record).size(), 32767)); }

ChartClusterLayout ChartLayOutCluster(double slot, int16_t series, int16_t overlap, int16_t gap)
{
    const double o = std::clamp<int16_t>(overlap, 0, 100) / 100.0;
    const double g = std::clamp<int16_t>(gap, 0, 100) / 100.0;
    const int16_t n = std::max<int16_t>(series, 1);
    ChartClusterLayout c;
    // The slot holds n - 1 steps, one full bar and the gap, all in units of a bar's width. For a
    // slot of 100, two series, overlap 50 and gap 25 the width is 100 / 1.75 = 57.1, the step 28.6
    // and first 7.1, which leaves 7.1 after the last bar. The divisor is at least 1, as n is at
    // least 1 and o at most 1.
    c.width = slot / ((n - 1) * (1 - o) + g + 1);
    c.step = c.width - o * c.width;
    c.first = c.width * g / 2;
    return c;
}

std::vector<TbRect> ChartPictureTiles(const TbRect& bar, int16_t pictureWidth, int16_t pictureHeight, uint8_t hAlign,
                                      uint8_t vAlign, uint8_t widthMode, uint8_t heightMode)
{
    std::vector<TbRect> tiles;
    // Mode 1 stretches to the bar and mode 2 repeats at the picture's own size; any other places
    // it once at that size.
    const int32_t tw = widthMode == 1 ? bar.right - bar.left : pictureWidth;
    const int32_t th = heightMode == 1 ? bar.bottom - bar.top : pictureHeight;
    // A bar of no height with a stretched picture ends here. It also matters for repeats, which
    // would not advance with a size of 0.
    if (tw <= 0 || th <= 0)
        return tiles;
    // The starts along one direction: aligned, and for repeats laid until covered.
    auto starts = [](int32_t low, int32_t high, int32_t size, uint8_t align, bool repeat) {
        std::vector<int32_t> at;
        int32_t first;
        if (align == 0)
            first = low;
        else if (align == 1) {
            // Centred first, then moved back by whole tiles until the start is covered, so one
            // tile stays in the centre. In a span of 0 to 100 with size 30, first goes from 35 to
            // 5 to -25, and tiles start at -25, 5, 35, 65 and 95.
            first = (low + high) / 2 - size / 2;
            if (repeat)
                while (first > low)
                    first -= size;
        } else {
            // The last tile ends exactly at the high edge: for the same span the starts are -20,
            // 10, 40 and 70.
            first = high - size;
            if (repeat)
                while (first > low)
                    first -= size;
        }
        if (!repeat) {
            at.push_back(first);
            return at;
        }
        // At most 1000 starts in one direction, which bounds the work for tiny pictures in large
        // bars.
        for (int32_t t = first; t < high && at.size() < 1000; t += size)
            at.push_back(t);
        return at;
    };
    // Row by row from the top. Tiles keep their full size, so those at the edges may reach beyond
    // the bar.
    for (int32_t v : starts(bar.top, bar.bottom, th, vAlign, heightMode == 2))
        for (int32_t h : starts(bar.left, bar.right, tw, hAlign, widthMode == 2))
            tiles.push_back({ int16_t(v), int16_t(h), int16_t(v + th), int16_t(h + tw) });
    return tiles;
}
