/*
 * Lays out, draws, hit-tests, edits and stores pies whose slices each stand for one category.
 * ChartPieMessage takes the messages and passes what it doesn't handle to ChartRun2DMessage with
 * the kPie table. PieGeometry turns the data into a radius, a centre and a slice array; drawing,
 * hit-testing, labels and selection then read those back through ChartPieSlices, ChartSliceCentre
 * and ChartSliceOutline. The slice array is shared state and a new layout resets its explosions,
 * so the message code reads them before a layout and writes them back afterwards.
 */
#include "plugins/chart/PieChart.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Events.h"
#include "toolbox/Fixed.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint8_t* Block(Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    return r != nullptr ? r + kCrTypeData2D : nullptr;
}

// Copies the bytes out, so the field at this offset needs no particular alignment. A record
// without bytes reads as zero, which callers can't tell from a stored zero.
template <typename T> T Get(Handle record, int32_t at)
{
    T v {};
    if (const uint8_t* b = Block(record))
        std::memcpy(&v, b + at, sizeof v);
    return v;
}

// The type of v decides how many bytes are written, hence the explicit Set<int16_t> and Set<Fixed>
// at the calls: a plain literal would write an int's worth and run over the next field. Without
// record bytes nothing happens.
template <typename T> void Set(Handle record, int32_t at, T v)
{
    if (uint8_t* b = Block(record))
        std::memcpy(b + at, &v, sizeof v);
}

// Called after a failed allocation. The fallback code makes sure the caller doesn't return 0,
// which means success, when the toolbox has recorded no error.
int16_t MemoryError()
{
    const OSErr e = TbMemErrorGet();
    return e != 0 ? int16_t(e) : kChartErrMemory;
}

// Reads the record's bytes without a null test, so the record must be valid here and in PieCheck
// and PieDefaults.
bool DateAxis(Handle record) { return ChartRecordBytes(record)[kCrAxisKind] == kChartAxisDate; }

int16_t PieCheck(ChartDocument*, Handle record) { return DateAxis(record) ? kChartErrDateAxis : int16_t(0); }

// The style lists, the labels' too, hold one entry per category.
int16_t CategoryStyles(Handle record)
{
    // At least one entry is kept even when there are no categories.
    const int32_t n = std::max<int32_t>(ChartCategoryCountOf(record), 1);
    Handle fills = ChartHandleOf(ChartRecordGet32(record, kCrFillStyles));
    Handle pens = ChartHandleOf(ChartRecordGet32(record, kCrLineStyles));
    // The old entry count, the list's first two bytes, has to be read before the list is resized:
    // it tells ChartGiveSeriesColours where the existing slices end. It stays 0 if there was no
    // list.
    int16_t before = 0;
    if (ChartIsValidHandle(fills) && *fills != nullptr && TbHandleGetSize(fills) >= 2)
        std::memcpy(&before, *fills, 2);
    int16_t error = ChartSetStyleListCount(fills, n, 14, true);
    if (error == 0)
        error = ChartSetStyleListCount(pens, n, 16, false);
    if (error == 0)
        error = ChartSetLabelStyleCount(record, n);
    if (error != 0)
        return error;
    // New slices get their colours as a new pie's have them.
    ChartGiveSeriesColours(record, before);
    // New pens are solid black lines.
    if (ChartIsValidHandle(pens) && *pens != nullptr)
        for (int32_t i = 0; i < n && 2 + (i + 1) * 16 <= TbHandleGetSize(pens); ++i) {
            ChartLineStyle s;
            uint8_t* at = reinterpret_cast<uint8_t*>(*pens) + 2 + 16 * i;
            std::memcpy(&s, at, 16);
            // Kind and width both zero mark an entry that hasn't been set yet. Pens with either
            // one set keep their style.
            if (s.kind == 0 && s.width == 0) {
                s.kind = 1;
                const int16_t shade = 10000;
                std::memcpy(s.pattern, &shade, 2);
                s.width = 256;
                std::memcpy(at, &s, 16);
            }
        }
    return 0;
}

// The date axis is refused before anything is changed, and the version is stamped only once the
// style lists have been sized.
int16_t PieDefaults(ChartDocument*, Handle record)
{
    if (DateAxis(record))
        return kChartErrDateAxis;
    if (const int16_t e = CategoryStyles(record); e != 0)
        return e;
    Set<int16_t>(record, kPieStartAngle, 0);
    ChartRecordSet32(record, kCrVersion, kChartRecordVersion);
    return 0;
}

Handle SliceArray(Handle record) { return ChartTypeGeometry(record); }

// The radius is stored as 16.16 fixed point and may hold a half: 3309568 is 50.5.
double Radius(Handle record) { return Get<Fixed>(record, kPieRadius) / 65536.0; }

// Degrees (mathematical, counter-clockwise from 3 o'clock) through the chart's
// constant to the toolbox's sine and cosine.
void Direction(double degrees, double* c, double* s)
{
    const Fixed radians = TbFixedDivide(Fixed(std::lround(degrees * 65536.0)), kChartDegreesPerRadian);
    *c = TbFixedCosine(radians) / double(kFractOne);
    *s = TbFixedSine(radians) / double(kFractOne);
}

// Pie angles run clockwise from 12 o'clock; this turns them into the angles Direction takes. 0
// becomes 90, 90 becomes 0 and 180 becomes 270. A start angle plus a slice's own angle can pass
// 450, where fmod goes negative: 719 gives -269, then 91.
double Mathematical(double s)
{
    double a = std::fmod(450.0 - s, 360.0);
    return a < 0 ? a + 360 : a;
}

// Leaves explosions at zero in the new array, since ChartSlicesOf sets them so; ChartPieMessage
// restores them. An allocation failure returns after the radius, centre and plot rectangle have
// already been changed, with the former slice array not yet replaced.
int16_t PieGeometry(ChartDocument* doc, Handle record)
{
    TbRect available {};
    std::memcpy(&available, ChartRecordBytes(record) + kCrPlotRect, 8);
    // The minimum of 10 keeps the radius above zero for an empty or inverted plot rectangle;
    // DragExplosion divides by it.
    const int16_t width = std::max<int16_t>(int16_t(available.right - available.left), 10);
    const int16_t height = std::max<int16_t>(int16_t(available.bottom - available.top), 10);
    const int16_t diameter = std::min(width, height);
    // Shifting by 15 instead of 16 halves the diameter while converting it to fixed point, so 101
    // is stored as 50.5. The centre below uses whole units and gets 50.
    Set<Fixed>(record, kPieRadius, Fixed(int32_t(diameter) << 15));
    Set<int16_t>(record, kPieCentreH, int16_t(available.left + diameter / 2));
    Set<int16_t>(record, kPieCentreV, int16_t(available.top + diameter / 2));
    // The plot rectangle is cut down to the pie's square, keeping its top left corner. A rectangle
    // 300 wide and 200 high becomes 200 by 200.
    const TbRect plot { available.top, available.left, int16_t(available.top + diameter),
                        int16_t(available.left + diameter) };
    std::memcpy(ChartRecordBytes(record) + kCrPlotRect, &plot, 8);
    // Slices, keeping the explosions of the slices there were.
    const int32_t categories = ChartCategoryCountOf(record);
    const int16_t series = ChartSeriesCountOf(record);
    std::vector<double> totals;
    for (int32_t k = 1; k <= categories; ++k) {
        double t = 0;
        for (int16_t s = 1; s <= series; ++s) {
            // Each category's slice is the sum of its absolute values over all series, so -3 and 5
            // count as 8. Starting from 0 lets a value that isn't filled in add nothing.
            double v = 0;
            ChartRawValue(doc, record, s, k, &v);
            t += std::fabs(v);
        }
        totals.push_back(t);
    }
    std::vector<ChartSlice> slices = ChartSlicesOf(totals);
    // A two-byte count, then 8 bytes per slice: three slices take 26 bytes. ChartPieSlices,
    // SetSlices and the save and load code depend on this layout.
    Handle h = ChartNewHandle(2 + 8 * int32_t(slices.size()));
    if (h == nullptr)
        return MemoryError();
    const int16_t count = int16_t(slices.size());
    std::memcpy(*h, &count, 2);
    if (!slices.empty())
        std::memcpy(reinterpret_cast<uint8_t*>(*h) + 2, slices.data(), 8 * slices.size());
    ChartSetTypeGeometry(record, h);
    return 0;
}

// Overwrites the entries in place and leaves the count alone, so the slices should come from
// ChartPieSlices on the same record. If the array is missing or too small nothing is written,
// which lets callers run this even after a failed layout.
void SetSlices(Handle record, const std::vector<ChartSlice>& slices)
{
    Handle h = SliceArray(record);
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < 2 + 8 * int32_t(slices.size()))
        return;
    std::memcpy(reinterpret_cast<uint8_t*>(*h) + 2, slices.data(), 8 * slices.size());
}

// Paints the slice's interior or, with fill false, its outline. The box is centred on the slice's
// own centre, so an exploded slice moves as a whole. Slices without an arc draw nothing.
void FillSlice(ChartDocument& doc, Handle record, int16_t slice, const ChartSlice& s, bool fill)
{
    const TbPoint c = ChartSliceCentre(record, slice);
    const int16_t r = int16_t(std::lround(Radius(record)));
    const TbRect box { int16_t(c.v - r), int16_t(c.h - r), int16_t(c.v + r), int16_t(c.h + r) };
    // The toolbox's arcs also count clockwise from 12 o'clock, so this angle goes to them without
    // passing through Mathematical.
    const int16_t start = int16_t(Get<int16_t>(record, kPieStartAngle) + s.start);
    if (fill) {
        ChartFillStyle f {};
        TbPattern pattern {};
        if (ChartSeriesFill(record, slice, &f) && ChartApplyFillStyle(doc, f, &pattern)) {
            if (s.arc >= 360)
                TbOvalFillPattern(box, pattern);
            else if (s.arc > 0)
                TbArcFillPattern(box, start, s.arc, pattern);
        }
        return;
    }
    ChartLineStyle pen {};
    if (!ChartSeriesPen(record, slice, &pen) || s.arc <= 0)
        return;
    ChartApplyLineStyle(doc, pen);
    if (s.arc >= 360)
        TbOvalFrame(box);
    else
        TbArcFrame(box, start, s.arc);
    // Both radii.
    const std::vector<TbPoint> outline = ChartSliceOutline(record, slice, 20);
    // Point 1 and the last point of the outline are the two ends of the arc; point 0 is the
    // centre. A full circle is left out, as its two radii would coincide as a stray line.
    if (outline.size() >= 2 && s.arc < 360) {
        ChartMoveTo(doc, c.h, c.v);
        ChartLineTo(doc, outline[1].h, outline[1].v);
        ChartMoveTo(doc, c.h, c.v);
        ChartLineTo(doc, outline.back().h, outline.back().v);
    }
    // Puts the pen back to one by one, so that the slice's line width doesn't carry over into
    // later drawing.
    ChartSetPenSize(doc, 1, 1);
}

void DrawPie(ChartDocument* doc, Handle record, TbPoint origin)
{
    // The slices' own coordinates are the frame's: drawing moves the port's origin.
    const std::vector<ChartSlice> slices = ChartPieSlices(record);
    const int16_t dh = origin.h, dv = origin.v;
    int16_t saved[2] = { Get<int16_t>(record, kPieCentreH), Get<int16_t>(record, kPieCentreV) };
    // ChartSliceCentre and ChartSliceOutline read the centre from the record, so moving it there
    // shifts the whole pie by the origin. It must be put back below: hit-testing and dragging use
    // the unshifted centre, and an early return in between would leave the pie displaced.
    Set<int16_t>(record, kPieCentreH, int16_t(saved[0] + dh));
    Set<int16_t>(record, kPieCentreV, int16_t(saved[1] + dv));
    // Each slice is filled and framed before the next one, so a later fill can cover part of an
    // earlier frame.
    for (size_t i = 0; i < slices.size(); ++i) {
        FillSlice(*doc, record, int16_t(i + 1), slices[i], true);
        FillSlice(*doc, record, int16_t(i + 1), slices[i], false);
    }
    Set<int16_t>(record, kPieCentreH, saved[0]);
    Set<int16_t>(record, kPieCentreV, saved[1]);
}

// Counts the edges crossed by a ray going right from q; an odd number means inside. In a square
// from 0 to 10, the point (5, 5) crosses only the right edge. The last point is joined to the
// first, so outlines needn't be closed.
bool InPolygon(const std::vector<TbPoint>& p, TbPoint q)
{
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        // Using the same strict comparison for both ends counts a shared corner once and skips
        // level edges, which would otherwise divide by zero below.
        if ((p[i].v > q.v) != (p[j].v > q.v)) {
            const double x = p[j].h + double(q.v - p[j].v) * (p[i].h - p[j].h) / double(p[i].v - p[j].v);
            if (q.h < x)
                inside = !inside;
        }
    }
    return inside;
}

// The point must be in the same coordinates as the stored centre. Where exploded slices overlap,
// the lowest number wins, although drawing puts the highest on top. On a miss, index and category
// are left untouched.
bool HitSlice(ChartDocument*, Handle record, TbPoint p, int16_t* index, int32_t* category)
{
    const std::vector<ChartSlice> slices = ChartPieSlices(record);
    for (size_t i = 0; i < slices.size(); ++i) {
        if (slices[i].arc <= 0)
            continue;
        // Larger arcs get more segments so that the polygon stays close to the curve: 360 degrees
        // gives 48, while 90 would give 12 and is raised to 20.
        const int32_t m = std::max<int32_t>(20, std::abs(slices[i].arc) * 48 / 360);
        if (InPolygon(ChartSliceOutline(record, int16_t(i + 1), m), p)) {
            *index = int16_t(i + 1);
            *category = int32_t(i + 1);
            return true;
        }
    }
    return false;
}

// Gives one anchor per slice, those with no arc included, so that position i always belongs to
// category i + 1. Each anchor is an empty rectangle at a point on the slice's middle line,
// measured from the slice's own centre so that it follows an explosion.
std::vector<ChartLabelAnchor> SliceAnchors(ChartDocument*, Handle record)
{
    std::vector<ChartLabelAnchor> anchors;
    const std::vector<ChartSlice> slices = ChartPieSlices(record);
    const uint8_t place = ChartRecordBytes(record)[kCrDataLabelPlace];
    const double radius = Radius(record);
    // With a radius of 100, place 1 puts the label outside at 120, place 4 inside at 75, and other
    // values on the rim at 100.
    const double at = place == 1 ? radius * 12 / 10 : place == 4 ? radius * 3 / 4 : radius;
    for (size_t i = 0; i < slices.size(); ++i) {
        const TbPoint c = ChartSliceCentre(record, int16_t(i + 1));
        double cs = 0, sn = 0;
        Direction(Mathematical(Get<int16_t>(record, kPieStartAngle) + slices[i].start + slices[i].arc / 2.0), &cs, &sn);
        const int16_t h = int16_t(std::lround(c.h + at * cs)), v = int16_t(std::lround(c.v - at * sn));
        ChartLabelAnchor a {};
        a.rect = { v, h, v, h };
        a.series = 1;
        a.category = int32_t(i + 1);
        anchors.push_back(a);
    }
    return anchors;
}

void SelectSlice(ChartDocument*, Handle record, TbPoint origin)
{
    // The selected part packs its kind in the upper 16 bits and the slice number, from 1, in the
    // lower 16.
    const int32_t part = ChartRecordGet32(record, kCrSelectedPart);
    if ((part >> 16) != kChartPartData)
        return;
    const int16_t slice = int16_t(part & 0xFFFF);
    const std::vector<TbPoint> outline = ChartSliceOutline(record, slice, 20);
    if (outline.size() < 2)
        return;
    // Marks the slice's three corners: its centre and both ends of the arc.
    for (const TbPoint& p : { outline.front(), outline[1], outline.back() }) {
        TbRect m = ChartMarkAround(int16_t(p.h + origin.h), int16_t(p.v + origin.v));
        TbRectPaint(m);
    }
}

void GetPieOptions(Handle record, int16_t* fields) { fields[1] = Get<int16_t>(record, kPieStartAngle); }

// An angle outside 0 to 359 is ignored and the old one stays. The start angle turns the pie when
// it is drawn; the stored slice starts don't include it.
void SetPieOptions(Handle record, const int16_t* fields)
{
    if (fields[1] >= 0 && fields[1] <= 359)
        Set<int16_t>(record, kPieStartAngle, fields[1]);
}

// The entries are bound by position, so their order has to match the fields of Chart2DType.
const Chart2DType kPie {
    6, 20, false, 0xFFD927FFu, false, false,
    PieDefaults, PieCheck, nullptr, nullptr, PieGeometry, DrawPie, HitSlice,
    1, GetPieOptions, SetPieOptions, nullptr, nullptr, SelectSlice, SliceAnchors,
};

// Translates between the settings' numbering and the record's: places 0, 1 and 2 are stored as 0,
// 4 and 1, and content 1 to 5 as 0 to 4. When setting, each field out of range is skipped and the
// others still apply, followed by a recompute.
int16_t LabelSettings(ChartDocument* doc, int16_t message, ChartPieLabelSettings* s, Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    if (s == nullptr || r == nullptr)
        return 0;
    if (message == kChartMsgDataLabelsGet) {
        s->place = r[kCrDataLabelPlace] == 4 ? 1 : r[kCrDataLabelPlace] == 1 ? 2 : 0;
        s->content = int16_t(r[kCrDataLabelContent] + 1);
        s->orientation = r[kCrDataLabelOrientation];
        s->format[0] = 0;
        return 0;
    }
    if (s->place >= 0 && s->place <= 2)
        r[kCrDataLabelPlace] = s->place == 1 ? 4 : s->place == 2 ? 1 : 0;
    if (s->content >= 1 && s->content <= 5)
        r[kCrDataLabelContent] = uint8_t(s->content - 1);
    if (s->orientation >= 0 && s->orientation <= 3)
        r[kCrDataLabelOrientation] = uint8_t(s->orientation);
    return ChartTypeMessage(doc, kChartMsgRecompute, nullptr, nullptr, record);
}

// The slice's outline follows the mouse in inverting mode while the button is down:
// its distance from the centre grows with the mouse's movement along the axis on
// which the slice's middle lies most.
bool DragExplosion(Handle record, int16_t slice, TbPoint start)
{
    std::vector<ChartSlice> slices = ChartPieSlices(record);
    const double radius = Radius(record);
    if (slice < 1 || slice > int16_t(slices.size()) || radius <= 0)
        return false;
    // A reference into the local copy; the record changes only through SetSlices.
    ChartSlice& s = slices[size_t(slice - 1)];
    double cs = 0, sn = 0;
    Direction(Mathematical(Get<int16_t>(record, kPieStartAngle) + s.start + s.arc / 2.0), &cs, &sn);
    const bool alongH = std::fabs(cs) >= std::fabs(sn);
    const double from = radius * (s.explosion / 65536.0);
    const TbPoint origin { ChartRecordGet16(record, kCrFrame), ChartRecordGet16(record, kCrFrame + 2) };
    // Kept so that a drag ending where it began restores the exact stored value, without a
    // rounding step through double.
    const Fixed kept = s.explosion;
    // Stores the trial distance in the record first, because ChartSliceOutline reads the explosion
    // from there. Drawing the same outline a second time in the inverting mode erases it. The
    // loop's last step wraps round to point 0 to close the shape.
    auto outline = [&](double distance) {
        slices[size_t(slice - 1)].explosion = Fixed(std::lround(distance / radius * 65536.0));
        SetSlices(record, slices);
        const std::vector<TbPoint> points = ChartSliceOutline(record, slice, 20);
        TbPenSetLocation(int16_t(points[0].h + origin.h), int16_t(points[0].v + origin.v));
        for (size_t i = 1; i <= points.size(); ++i)
            TbLineDrawToPoint(int16_t(points[i % points.size()].h + origin.h),
                              int16_t(points[i % points.size()].v + origin.v));
    };
    // Movement away from the centre counts as positive on either side: for a slice pointing left,
    // 12 to the left adds 12. Vertical coordinates grow downwards, hence start.v - p.v. The upper
    // limit of 32000 radii keeps the explosion within 16.16 fixed point, which ends just below
    // 32768.
    auto distanceAt = [&](TbPoint p) {
        const double moved = alongH ? (p.h - start.h) * (cs >= 0 ? 1 : -1) : (start.v - p.v) * (sn >= 0 ? 1 : -1);
        return std::clamp(from + moved, 0.0, radius * 32000);
    };
    TbPenState pen;
    TbPenStateGet(&pen);
    TbPenReset();
    TbPenSetMode(10);
    double last = from;
    outline(last);
    TbPoint p = start;
    // Redraws only when the distance changes, erasing the old outline before drawing the new. The
    // button is tested last so that the position at release still counts. The poll limit ends the
    // loop even if the button never reads as up.
    for (int32_t polls = 0; polls < 1000000; ++polls) {
        const bool down = ReadMouseAndButtonAt(nullptr, &p);
        const double now = distanceAt(p);
        if (now != last) {
            outline(last);
            outline(now);
            last = now;
        }
        if (!down)
            break;
    }
    // Erases the outline still on screen, so this has to come before the pen's mode changes.
    outline(last);
    TbPenSetMode(8);
    TbPenStateSet(pen);
    // Distance over radius, as fixed point: 25 with a radius of 50 is stored as 0.5, or 32768. It
    // replaces the trial value that the last outline left in the record.
    slices[size_t(slice - 1)].explosion = last == from ? kept : TbFixedDivide(Fixed(std::lround(last * 65536.0)),
                                                                               Get<Fixed>(record, kPieRadius));
    SetSlices(record, slices);
    return last != from;
}

} // namespace

const Chart2DType& ChartPieType() { return kPie; }

// Rounds the running sum rather than each share, so rounding errors don't add up and slices meet
// without gaps. Totals 1, 1 and 5 end at 51, 102 and 360, giving arcs of 51, 51 and 258. The last
// slice always ends at 360; if all totals are zero it takes the full circle and the others get no
// arc.
std::vector<ChartSlice> ChartSlicesOf(const std::vector<double>& totals)
{
    std::vector<ChartSlice> slices(totals.size(), ChartSlice { 0, 0, 0 });
    double sum = 0;
    for (double t : totals)
        sum += std::fabs(t);
    double running = 0;
    int16_t start = 0;
    for (size_t i = 0; i < totals.size(); ++i) {
        running += std::fabs(totals[i]);
        int16_t end;
        if (i + 1 == totals.size())
            end = 360;
        else if (sum > 0)
            end = int16_t(std::clamp(std::trunc(running * (360.0 / sum)), 0.0, 360.0));
        else
            end = 0;
        slices[i].start = start;
        slices[i].arc = int16_t(end - start);
        start = end;
    }
    return slices;
}

// Returns a copy; changes reach the record only through SetSlices. A missing array gives an empty
// list.
std::vector<ChartSlice> ChartPieSlices(Handle record)
{
    std::vector<ChartSlice> slices;
    Handle h = SliceArray(record);
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < 2)
        return slices;
    int16_t count = 0;
    std::memcpy(&count, *h, 2);
    // Limits the stored count to the entries the handle can hold: 26 bytes allow three, whatever
    // the count says.
    count = int16_t(std::clamp<int32_t>(count, 0, (TbHandleGetSize(h) - 2) / 8));
    slices.resize(size_t(count));
    std::memcpy(slices.data(), reinterpret_cast<uint8_t*>(*h) + 2, size_t(8 * count));
    return slices;
}

// Moves the pie's centre outwards along the slice's middle angle by radius times explosion: radius
// 50 and explosion 0.5 give 25. A slice number out of range gets the pie's own centre.
TbPoint ChartSliceCentre(Handle record, int16_t slice)
{
    TbPoint c { Get<int16_t>(record, kPieCentreV), Get<int16_t>(record, kPieCentreH) };
    const std::vector<ChartSlice> slices = ChartPieSlices(record);
    if (slice < 1 || slice > int16_t(slices.size()))
        return c;
    const ChartSlice& s = slices[size_t(slice - 1)];
    const double distance = Radius(record) * (s.explosion / 65536.0);
    if (distance == 0)
        return c;
    double cs = 0, sn = 0;
    Direction(Mathematical(Get<int16_t>(record, kPieStartAngle) + s.start + s.arc / 2.0), &cs, &sn);
    c.h = int16_t(std::lround(c.h + distance * cs));
    c.v = int16_t(std::lround(c.v - distance * sn));
    return c;
}

// The slice as an open polygon: its centre, then segments + 1 points along the arc, so 20 segments
// give 22 points. Callers rely on this order for the corners. A slice number out of range gives an
// empty list, which they must test for.
std::vector<TbPoint> ChartSliceOutline(Handle record, int16_t slice, int32_t segments)
{
    std::vector<TbPoint> points;
    const std::vector<ChartSlice> slices = ChartPieSlices(record);
    if (slice < 1 || slice > int16_t(slices.size()))
        return points;
    const ChartSlice& s = slices[size_t(slice - 1)];
    const TbPoint c = ChartSliceCentre(record, slice);
    const double radius = Radius(record);
    const double from = Get<int16_t>(record, kPieStartAngle) + s.start;
    points.push_back(c);
    // Prevents a division by zero in the loop.
    segments = std::max<int32_t>(segments, 1);
    for (int32_t i = 0; i <= segments; ++i) {
        double cs = 0, sn = 0;
        Direction(Mathematical(from + double(s.arc) * i / segments), &cs, &sn);
        points.push_back({ int16_t(std::lround(c.v - radius * sn)), int16_t(std::lround(c.h + radius * cs)) });
    }
    return points;
}

// Slice 0 means every slice. The percentage is of the radius, so 50 is stored as 0.5. A negative
// percentage or an unknown slice returns false with nothing changed.
bool ChartExplodeSlice(ChartDocument* doc, Handle record, int16_t slice, int16_t percent)
{
    std::vector<ChartSlice> slices = ChartPieSlices(record);
    if (percent < 0 || slice < 0 || slice > int16_t(slices.size()))
        return false;
    const Fixed explosion = TbFixedQuotient(percent, 100);
    for (size_t i = 0; i < slices.size(); ++i)
        if (slice == 0 || size_t(slice) == i + 1)
            slices[i].explosion = explosion;
    SetSlices(record, slices);
    ChartRecordBytes(record)[kCrChanged] = 1;
    ChartTypeMessage(doc, kChartMsgFrameChanged, nullptr, nullptr, record);
    return true;
}

int16_t ChartPieMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    switch (message) {
    case kChartMsgPictureGet:
    case kChartMsgPictureSet:
    case kChartMsgDepthGet:
    case kChartMsgDepthSet:
    case 34: return kChartMsgNotHandled;
    case kChartMsgDataLabelsGet:
    case kChartMsgDataLabelsSet: return LabelSettings(doc, message, static_cast<ChartPieLabelSettings*>(data), record);
    case kChartMsgDrag: {
        const int32_t part = ChartRecordGet32(record, kCrSelectedPart);
        // Only a selected slice with a starting point can be dragged; other drags get the shared
        // handling.
        if ((part >> 16) != kChartPartData || data == nullptr)
            return ChartRun2DMessage(kPie, doc, message, data, result, record);
        const bool changed = DragExplosion(record, int16_t(part & 0xFFFF), *static_cast<TbPoint*>(data));
        if (result != nullptr)
            *result = changed ? 1 : 0;
        if (!changed)
            return 0;
        ChartRecordBytes(record)[kCrChanged] = 1;
        // Goes through this function rather than straight to ChartRun2DMessage, so that the
        // explosion just set survives the new layout.
        return ChartPieMessage(doc, kChartMsgFrameChanged, nullptr, nullptr, record);
    }
    case kChartMsgSaveData: {
        // The block, then the slice array's length and bytes.
        Handle slices = SliceArray(record);
        const int32_t length = ChartIsValidHandle(slices) && *slices != nullptr ? TbHandleGetSize(slices) : 0;
        // 20 bytes of block, 4 of length, then the slice array: three slices make 50 bytes. The
        // length is 0 if there is no array.
        Handle h = ChartNewHandle(20 + 4 + length);
        if (h == nullptr)
            return MemoryError();
        std::memcpy(*h, ChartRecordBytes(record) + kCrTypeData2D, 20);
        // Clears the first four bytes in the saved copy only; the record's own block keeps them.
        std::memset(*h, 0, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(*h) + 20, &length, 4);
        if (length > 0)
            std::memcpy(reinterpret_cast<uint8_t*>(*h) + 24, *slices, size_t(length));
        // The caller takes over the new handle through data; without a place to put it, it is
        // disposed of here.
        if (auto* out = static_cast<Handle*>(data))
            *out = h;
        else
            ChartDisposeHandle(h);
        return 0;
    }
    case kChartMsgNew: {
        Handle saved = static_cast<Handle>(data);
        if (!ChartIsValidHandle(saved) || *saved == nullptr)
            return ChartRun2DMessage(kPie, doc, message, nullptr, result, record);
        // A saved block: 14 bytes in format version 0, else 20, then the slices; one
        // of the other byte order is turned on a copy.
        const int32_t size = TbHandleGetSize(saved);
        // Has to be read before the version is overwritten with the current one further down.
        const int32_t blockSize = ChartRecordGet32(record, kCrVersion) == 0 ? 14 : 20;
        uint8_t* r = ChartRecordBytes(record);
        if (r == nullptr || size < blockSize)
            return kChartErrNotHandle;
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(*saved),
                                   reinterpret_cast<const uint8_t*>(*saved) + size);
        if (ChartReadingOtherOrder())
            ChartSwap2DTypeBlock(record, bytes.data(), size, true);
        r = ChartRecordBytes(record);
        // Clearing all 20 bytes first leaves zeros in the last six when only 14 were saved.
        std::memset(r + kCrTypeData2D, 0, 20);
        std::memcpy(r + kCrTypeData2D, bytes.data(), size_t(blockSize));
        // Leaves the record without a slice array until the recompute below builds one from the
        // data.
        ChartSetTypeGeometry(record, nullptr);
        ChartRecordSet32(record, kCrVersion, kChartRecordVersion);
        int32_t length = 0;
        if (size >= blockSize + 4)
            std::memcpy(&length, bytes.data() + blockSize, 4);
        std::vector<ChartSlice> kept;
        // The length must fit in what was saved, and the count in the length. For 50 bytes with a
        // 20-byte block, the length is at 20, the count at 24 and the slices start at 26. If the
        // length doesn't fit, the pie loads without explosions.
        if (length >= 2 && size - blockSize - 4 >= length) {
            int16_t count = 0;
            std::memcpy(&count, bytes.data() + blockSize + 4, 2);
            count = int16_t(std::clamp<int32_t>(count, 0, (length - 2) / 8));
            kept.resize(size_t(count));
            std::memcpy(kept.data(), bytes.data() + blockSize + 6, size_t(8 * count));
        }
        if (const int16_t e = PieCheck(doc, record); e != 0)
            return e;
        const int16_t e = ChartRun2DMessage(kPie, doc, kChartMsgRecompute, nullptr, result, record);
        // The stored explosions stay with their slices.
        std::vector<ChartSlice> slices = ChartPieSlices(record);
        // Only the explosions are taken from the saved slices; starts and arcs come from the
        // current data. They are matched by position, so extra saved slices are dropped and extra
        // new ones stay unexploded.
        for (size_t i = 0; i < slices.size() && i < kept.size(); ++i)
            slices[i].explosion = kept[i].explosion;
        SetSlices(record, slices);
        return e;
    }
    case kChartMsgRecompute:
    case kChartMsgNewData:
    case kChartMsgFrameChanged: {
        // Explosions survive a new layout; a new category count rebuilds the styles.
        const std::vector<ChartSlice> before = ChartPieSlices(record);
        if (message == kChartMsgNewData)
            if (const int16_t e = CategoryStyles(record); e != 0)
                return e;
        const int16_t e = ChartRun2DMessage(kPie, doc, message, data, result, record);
        std::vector<ChartSlice> slices = ChartPieSlices(record);
        for (size_t i = 0; i < slices.size() && i < before.size(); ++i)
            slices[i].explosion = before[i].explosion;
        SetSlices(record, slices);
        return e;
    }
    case kChartMsgDuplicate: {
        // Here data is the record being copied from. The explosions come from its slices, since
        // the layout of the copy may start them again at zero.
        const std::vector<ChartSlice> source = ChartPieSlices(static_cast<Handle>(data));
        const int16_t e = ChartRun2DMessage(kPie, doc, message, data, result, record);
        std::vector<ChartSlice> slices = ChartPieSlices(record);
        for (size_t i = 0; i < slices.size() && i < source.size(); ++i)
            slices[i].explosion = source[i].explosion;
        SetSlices(record, slices);
        return e;
    }
    default: return ChartRun2DMessage(kPie, doc, message, data, result, record);
    }
}
