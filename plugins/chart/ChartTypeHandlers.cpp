/*
 * Answers the messages sent to 2D charts: a registered handler passes each one on with a chart
 * record, and ChartRun2DMessage does the shared work and calls the hooks of a Chart2DType where
 * types differ. State lives in the record, a handle whose bytes hold the frame, label and legend
 * settings and a type block. Create fills that block, Reset takes the value range and then runs
 * Geometry, and Draw and HitTest read what Geometry left. The rest turns saved type blocks between
 * byte orders and installs the handlers.
 */
#include "plugins/chart/ChartTypeHandlers.h"

#include "plugins/chart/ChartDialogs.h"

#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/AreaChart.h"
#include "plugins/chart/ColumnChart.h"
#include "plugins/chart/LineChart.h"
#include "plugins/chart/PieChart.h"
#include "plugins/chart/PolarChart.h"
#include "plugins/chart/XYChart.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>

namespace {

// Null until ChartSetOptionsDialog is called; message 10 then counts as declined and answers 0.
ChartOptionsDialog gOptionsDialog = nullptr;

// Call this right after a failed allocation. If the toolbox reports 0, kChartErrMemory stands in,
// so that a failure is not returned as success.
int16_t MemoryError()
{
    const OSErr e = TbMemErrorGet();
    return e != 0 ? int16_t(e) : kChartErrMemory;
}

// A record without bytes yields an all-zero rectangle. The eight bytes are copied out, so the
// result stays good if the record's block moves later.
TbRect FrameOf(Handle record)
{
    TbRect f {};
    if (const uint8_t* r = ChartRecordBytes(record))
        std::memcpy(&f, r + kCrFrame, 8);
    return f;
}

// Plot, legend and type geometry are kept relative to this point, so drawing adds it and hit
// testing subtracts it.
TbPoint OriginOf(Handle record)
{
    const TbRect f = FrameOf(record);
    return { f.top, f.left };
}

// A type without the hook counts as not horizontal.
bool Horizontal(const Chart2DType& type, Handle record)
{
    return type.horizontal != nullptr && type.horizontal(record);
}

} // namespace

// Fills that were never given a colour get one of a fixed cycle, so that a new
// chart's series can be told apart.
void ChartGiveSeriesColours(Handle record, int16_t from)
{
    // Packed: red in the top byte.
    static const uint32_t kColours[8] = { 0x3366CC00u, 0xDC391200u, 0xFF990000u, 0x10961800u,
                                          0x99009900u, 0x0099C600u, 0xDD447700u, 0x66AA0000u };
    // The list is a 16-bit count followed by entries of 14 bytes each.
    Handle list = ChartHandleOf(ChartRecordGet32(record, kCrFillStyles));
    if (!ChartIsValidHandle(list) || *list == nullptr || TbHandleGetSize(list) < 2)
        return;
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    // The stored count is cut to the whole entries that fit the handle: 44 bytes give (44 - 2) /
    // 14 = 3, even if the count says 10.
    count = int16_t(std::min<int32_t>(count, (TbHandleGetSize(list) - 2) / 14));
    for (int16_t i = std::max<int16_t>(from, 0); i < count; ++i) {
        ChartFillStyle f;
        uint8_t* at = reinterpret_cast<uint8_t*>(*list) + 2 + 14 * i;
        std::memcpy(&f, at, 14);
        int16_t shade = 0;
        std::memcpy(&shade, f.pattern, 2);
        // Only kind 1 with a zero shade and a zero colour counts as never coloured. Any other fill
        // is left alone, so a second call changes nothing already set.
        if (f.kind != 1 || shade != 0 || f.colour != 0)
            continue;
        // The cycle goes by position in the list and not by how many fills were changed: entry 8
        // gets the colour of entry 0, and entry 3 gets the fourth colour even if entries 0 to 2
        // were skipped.
        f.colour = int32_t(kColours[i % 8]);
        shade = 10000;
        std::memcpy(f.pattern, &shade, 2);
        std::memcpy(at, &f, 14);
    }
}

namespace {

// The axes' settings a new chart starts with.
void AxisDefaults(Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    // A crossing category other than 0 means the settings were already given. The next step sets
    // it to 1, so the defaults are not laid over later choices.
    if (r == nullptr || ChartRecordGet16(record, kCrCrossCategory) != 0)
        return;
    ChartRecordSet16(record, kCrCrossCategory, 1);
    r[kCrValueLabelPlace] = 1;
    r[kCrCategoryLabelPlace] = 1;
    r[kCrMajorTick] = 2;
    r[kCrCategoryTick] = 1;
    r[kCrGridShown] = 2;
    r[kCrAutoInterval] = 1;
    r[kCrLabelInterval] = 1;
    // Many categories: their labels stand rotated.
    r[kCrCategoryLabelOrientation] = ChartCategoryCountOf(record) > 10 ? 3 : 0;
    // Major and minor gridlines start with the same style, a grey with 0xC0 in red, green and
    // blue. It is written 16 bytes into each of the two grid blocks; the bytes before it are
    // untouched.
    ChartLineStyle grid {};
    grid.kind = 1;
    const int16_t shade = 10000;
    std::memcpy(grid.pattern, &shade, 2);
    grid.colour = int32_t(0xC0C0C000u);
    grid.width = 256;
    std::memcpy(r + kCrMajorGrid2D + 16, &grid, 16);
    std::memcpy(r + kCrMinorGrid2D + 16, &grid, 16);
}

// The frame of a type whose series stand one behind the other takes their whole
// depth while it is laid out and drawn.
class DepthScope {
public:
    // Both depth words are multiplied in 32 bits and then clamped, since the product may not fit
    // 16 bits: depth 10 with factor 4 gives 40, while 20000 with factor 2 gives 32767. Without a
    // depthFactor hook the depth stays as it is.
    DepthScope(const Chart2DType& type, Handle record) : record_(record)
    {
        dx_ = ChartRecordGet16(record, kCrDepth);
        dy_ = ChartRecordGet16(record, kCrDepth + 2);
        const int16_t m = type.depthFactor != nullptr ? type.depthFactor(record) : int16_t(1);
        ChartRecordSet16(record, kCrDepth, int16_t(std::clamp<int32_t>(int32_t(dx_) * m, -32767, 32767)));
        ChartRecordSet16(record, kCrDepth + 2, int16_t(std::clamp<int32_t>(int32_t(dy_) * m, -32767, 32767)));
    }
    // Puts back the saved depth, so a depth written to the record while the scope is open is lost.
    // End the scope before changing the depth for good.
    ~DepthScope()
    {
        ChartRecordSet16(record_, kCrDepth, dx_);
        ChartRecordSet16(record_, kCrDepth + 2, dy_);
    }
    // A copy would write the saved depth back a second time, perhaps after it had been changed.
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    Handle record_;
    int16_t dx_ = 0, dy_ = 0;
};

// Lays the chart out inside its frame. The order matters: the legend takes its space first, the
// plot is fitted to what is left, the type builds its own geometry on that plot, and the legend is
// placed last. The value range is not recomputed here; that is the task of Reset.
int16_t Geometry(const Chart2DType& type, ChartDocument* doc, Handle record)
{
    if (ChartRecordBytes(record) == nullptr)
        return 0;
    const TbRect frame = FrameOf(record);
    // The same size moved to 0,0: a frame with top 40, left 60, bottom 240, right 360 gives 0, 0,
    // 200, 300.
    TbRect available { 0, 0, int16_t(frame.bottom - frame.top), int16_t(frame.right - frame.left) };
    ChartLegendTakeSpace(doc, record, &available);
    // The old geometry is disposed of before the type's hook builds a new one, because the record
    // has room for one handle only.
    if (type.keepsGeometry)
        ChartReleaseTypeGeometry(record);
    // The enlarged depth holds just while the frame is fitted. The scope closes before the
    // geometry hook runs, so the hook sees the depth of a single series. A type without axes takes
    // all the space left as its plot.
    if (type.hasAxes) {
        DepthScope depth(type, record);
        ChartFitFrame(doc, record, Horizontal(type, record), available);
    } else
        std::memcpy(ChartRecordBytes(record) + kCrPlotRect, &available, 8);
    // An error is kept and not returned at once: the legend is still placed and the bounds are
    // still written, so the record describes a complete layout.
    int16_t error = type.geometry != nullptr ? type.geometry(doc, record) : 0;
    ChartLegendPlace(doc, record, available);
    if (uint8_t* r = ChartRecordBytes(record)) {
        // The chart's bounds: its frame, and what of its legend lies beyond it; the
        // chart object takes its size from them.
        TbRect all { 0, 0, int16_t(frame.bottom - frame.top), int16_t(frame.right - frame.left) };
        // Bounds grow only downwards and to the right: in a frame 200 high, a legend reaching to
        // 230 makes the bottom 230. The top left stays at 0,0.
        if (ChartLegendShown(record)) {
            const TbRect legend = ChartLegendRect(record);
            all.bottom = std::max(all.bottom, legend.bottom);
            all.right = std::max(all.right, legend.right);
        }
        std::memcpy(r + kCrPlotSize, &all, 8);
        r[kCrChanged] = 1;
    }
    return error;
}

// For changes that can affect the value axis, such as new data, options or depth. The range is
// taken before Geometry lays out the axes. A change of frame, legend or text calls Geometry
// directly.
int16_t Reset(const Chart2DType& type, ChartDocument* doc, Handle record)
{
    if (type.hasAxes)
        ChartValueRangePass(doc, record, type.stacking != nullptr ? type.stacking(record) : 0);
    return Geometry(type, doc, record);
}

// The data label and tip settings a type does not support are put right.
void Normalise(const Chart2DType& type, Handle record)
{
    // There is no null check here, so callers must have made sure that the record has its bytes.
    uint8_t* r = ChartRecordBytes(record);
    uint8_t& place = r[kCrDataLabelPlace];
    const bool pie = type.code == 6, xy = type.code == 8 || type.code == 80;
    // For these types the contents 1 to 4 all become 2; other values are kept.
    if (xy && r[kCrDataLabelContent] >= 1 && r[kCrDataLabelContent] <= 4)
        r[kCrDataLabelContent] = 2;
    // Place 7 belongs to the pie, 8 to 10 to codes 8 and 80, and 2, 3, 5 and 6 to the remaining
    // types. Other places pass unchanged, among them 0, which means no labels. A misfit becomes 4:
    // place 7 kept from a pie turns into 4 on a column chart.
    bool valid = true;
    if (place == 7)
        valid = pie;
    else if (place >= 8 && place <= 10)
        valid = xy;
    else if (place == 2 || place == 3 || place == 5 || place == 6)
        valid = !pie && !xy;
    if (!valid)
        place = 4;
}

// Draws from back to front: frame, data, data labels, legend. Pen, text state and clip are saved
// first and put back at the end, so the caller's port keeps its settings.
void Draw(const Chart2DType& type, ChartDocument* doc, Handle record)
{
    if (doc == nullptr || TbPortCurrent() == nullptr)
        return;
    const TbPoint origin = OriginOf(record);
    ChartPenState pen;
    ChartSavePen(&pen);
    ChartTextState text;
    ChartSaveTextState(&text);
    TbPenReset();
    const bool horizontal = Horizontal(type, record);
    TbRgnHandle saved = nullptr;
    ChartSaveClip(&saved);
    if (type.hasAxes) {
        // As in Geometry, the whole depth applies to the frame and the data clip, and is gone
        // again before the data is drawn.
        DepthScope depth(type, record);
        ChartDrawFrame(doc, record, horizontal, origin);
        TbRgnHandle clip = TbRegionNew();
        TbRgnHandle current = TbRegionNew();
        // The data clip is intersected with the current one, so data stays inside both the plot
        // and whatever area the caller allowed. If a region could not be made, the clip stays as
        // it was and drawing goes on.
        if (clip != nullptr && current != nullptr) {
            TbClipGetRegion(current);
            TbRegionSetRect(clip, ChartDataClip(record, horizontal, origin));
            TbRegionIntersect(clip, current, clip);
            TbClipSetRegion(clip);
        }
        TbRegionDispose(clip);
        TbRegionDispose(current);
    }
    // A type that keeps geometry draws no data while it has none, for instance after a failed
    // layout; frame and legend are drawn all the same.
    if (type.drawData != nullptr && (!type.keepsGeometry || ChartTypeGeometry(record) != nullptr))
        type.drawData(doc, record, origin);
    // The clip is put back before labels and legend, since both may lie outside the data area.
    ChartRestoreClip(&saved);
    if (type.anchors != nullptr && ChartRecordBytes(record)[kCrDataLabelPlace] != 0)
        ChartDrawDataLabels(doc, record, horizontal, type.anchors(doc, record), origin, type.code == 6);
    ChartDrawLegend(doc, record, type.code, origin);
    ChartSetPenSize(*doc, 1, 1);
    ChartRestoreTextState(text);
    ChartRestorePen(*doc, pen);
}

// Packs the part code into the high word and the index into the low one: code 3 with index 2 gives
// 0x00030002. The casts to 16 bits keep a negative index out of the code, so index -1 gives
// 0x0003FFFF. Readers of kCrSelectedPart get the code back by shifting right 16 bits.
int32_t Part(int16_t code, int16_t index) { return int32_t(uint32_t(uint16_t(code)) << 16 | uint16_t(index)); }

// Returns the packed part under a window point, or 0 for none. The first test that matches wins,
// so the order of the tests decides which of several overlapping parts is picked.
int32_t HitTest(const Chart2DType& type, ChartDocument* doc, Handle record, TbPoint window)
{
    const TbPoint origin = OriginOf(record);
    const TbPoint p { int16_t(window.v - origin.v), int16_t(window.h - origin.h) };
    const TbRect legend = ChartLegendRect(record);
    int16_t index = 0;
    int32_t category = 0;
    const bool horizontal = Horizontal(type, record);
    // Type 1 looks at the legend and the axes only after the plot, so there a legend lying over
    // the plot does not hide the data from the mouse.
    const bool legendFirst = type.code != 1;
    if (legendFirst && ChartRecordBytes(record)[kCrLegendShown] != 0 && TbPointInRect(p, legend))
        return Part(kChartPartLegend, 0);
    // Without axes there is no plot to fall back on: labels come first, then data, and anything
    // else is no hit.
    if (!type.hasAxes) {
        if (type.anchors != nullptr && ChartRecordBytes(record)[kCrDataLabelPlace] != 0 &&
            ChartDataLabelAt(doc, record, horizontal, type.anchors(doc, record), p, &index, type.code == 6))
            return Part(kChartPartDataLabel, index);
        if (type.hitData != nullptr && type.hitData(doc, record, p, &index, &category))
            return Part(kChartPartData, index);
        return 0;
    }
    int16_t part = 0, axis = 0;
    if (legendFirst && ChartAxisPartHit(doc, record, horizontal, p, &part, &axis))
        return Part(part, axis);
    const ChartFrameLayout f = ChartFrameOf(record, horizontal);
    TbRect plot = f.plot;
    // With depth, the plot takes in both its faces. A plot of 0, 0, 100, 200 (top, left, bottom,
    // right) with dx 10 and dy -8 becomes -8, 0, 100, 210.
    if (f.dx != 0 || f.dy != 0) {
        TbRect front = plot;
        TbRectOffset(&front, f.dx, f.dy);
        TbRectUnion(plot, front, &plot);
    }
    // One more row and column are taken in, so that a point on the bottom or right edge line still
    // belongs to the plot.
    plot.bottom = int16_t(plot.bottom + 1);
    plot.right = int16_t(plot.right + 1);
    if (TbPointInRect(p, plot)) {
        if (type.anchors != nullptr && ChartRecordBytes(record)[kCrDataLabelPlace] != 0 &&
            ChartDataLabelAt(doc, record, horizontal, type.anchors(doc, record), p, &index, type.code == 6))
            return Part(kChartPartDataLabel, index);
        if (type.hitData != nullptr && type.hitData(doc, record, p, &index, &category))
            return Part(kChartPartData, index);
        // Gridlines come after labels and data, which are drawn over them. A point in the plot
        // that meets nothing selects the plot itself.
        if (ChartGridlineHit(record, horizontal, p, &part, &axis))
            return Part(part, axis);
        return Part(kChartPartPlot, 0);
    }
    if (!legendFirst && ChartRecordBytes(record)[kCrLegendShown] != 0 && TbPointInRect(p, legend))
        return Part(kChartPartLegend, 0);
    if (!legendFirst && ChartAxisPartHit(doc, record, horizontal, p, &part, &axis))
        return Part(part, axis);
    return 0;
}

// Reads or sets the style of one element. The result is 0 in every case, even for an element that
// has no such style or for null data, so a caller cannot tell from it whether anything was done.
int16_t StyleMessage(ChartDocument* doc, int16_t message, void* data, Handle record)
{
    auto* m = static_cast<ChartElementStyleMessage*>(data);
    if (m == nullptr)
        return 0;
    const ChartElement e = ChartDecodeTypeVariant(m->kind, m->number);
    bool done = false;
    switch (message) {
    case kChartMsgPenGet: done = ChartGetElementPen(doc, e.kind, e.index, reinterpret_cast<ChartLineStyle*>(m->style), record); break;
    case kChartMsgPenSet: {
        // The style bytes are copied into a real structure, as the message's buffer need not be
        // aligned for one.
        ChartLineStyle s;
        std::memcpy(&s, m->style, sizeof s);
        done = ChartSetElementPen(doc, e.kind, e.index, s, m->flags, record);
        break;
    }
    case kChartMsgFillGet: done = ChartGetElementFill(doc, e.kind, e.index, reinterpret_cast<ChartFillStyle*>(m->style), record); break;
    case kChartMsgFillSet: {
        ChartFillStyle s;
        std::memcpy(&s, m->style, sizeof s);
        done = ChartSetElementFill(doc, e.kind, e.index, s, m->flags, record);
        break;
    }
    case kChartMsgTextGet: {
        // Zeroed first, because the fields are copied out whether or not the element was found.
        ChartTextStyle t {};
        done = ChartGetElementText(doc, e.kind, e.index, &t, record);
        // The message packs text styles into ten bytes: font at 0, size at 2, face at 4, colour at
        // 6. Copying field by field keeps padding in ChartTextStyle from shifting the colour. The
        // set case below reads the same layout.
        std::memcpy(m->style, &t.font, 2);
        std::memcpy(m->style + 2, &t.size, 2);
        std::memcpy(m->style + 4, &t.face, 2);
        std::memcpy(m->style + 6, &t.colour, 4);
        break;
    }
    case kChartMsgTextSet: {
        ChartTextStyle t {};
        std::memcpy(&t.font, m->style, 2);
        std::memcpy(&t.size, m->style + 2, 2);
        std::memcpy(&t.face, m->style + 4, 2);
        std::memcpy(&t.colour, m->style + 6, 4);
        done = ChartSetElementText(doc, e.kind, e.index, t, m->flags, record);
        break;
    }
    default: break;
    }
    // Only a set that took effect marks the chart as changed; reading a style does not.
    if (done && (message == kChartMsgPenSet || message == kChartMsgFillSet || message == kChartMsgTextSet))
        ChartRecordBytes(record)[kCrChanged] = 1;
    return 0;
}

// The legend follows the mouse, framed in inverting mode, while the button is down;
// moved, it keeps its place (placement free) and the old placement is the undo note.
bool DragLegend(Handle record, TbPoint start)
{
    const TbPoint origin = OriginOf(record);
    TbRect box = ChartLegendRect(record);
    // The stored rectangle is relative to the frame, while the mouse and the drawing use window
    // coordinates.
    TbRectOffset(&box, origin.h, origin.v);
    TbPenState pen;
    TbPenStateGet(&pen);
    TbPenReset();
    TbPenSetMode(10);
    // The shift is measured from the start point and not from the last position, so small moves
    // add up without drift. Drawing the same frame twice removes it, so each call must be matched
    // by a second one at the same point.
    auto frame = [&](TbPoint at) {
        TbRect r = box;
        TbRectOffset(&r, int16_t(at.h - start.h), int16_t(at.v - start.v));
        TbRectFrame(r);
    };
    TbPoint last = start, p = start;
    // Drawn once before the loop, so that the first move has a frame to take away.
    frame(last);
    // The number of polls is limited, so the loop ends even if the button is never reported as up.
    for (int32_t polls = 0; polls < 1000000; ++polls) {
        const bool down = ReadMouseAndButtonAt(nullptr, &p);
        // Handled before the button test, so the position read together with the release still
        // counts.
        if (p.h != last.h || p.v != last.v) {
            frame(last);
            frame(p);
            last = p;
        }
        if (!down)
            break;
    }
    frame(last);
    TbPenStateSet(pen);
    const int16_t dh = int16_t(last.h - start.h), dv = int16_t(last.v - start.v);
    // A click without movement leaves the placement and the undo note as they were.
    if (dh == 0 && dv == 0)
        return false;
    uint8_t* r = ChartRecordBytes(record);
    const int32_t note = ChartRecordUndoNote(record);
    // The note is 24 bytes: this head in bytes 0 to 7, the horizontal and vertical place in 8 and
    // 9, the old rectangle in 10 to 17, and zeros after that. It has to be filled before the
    // placement is overwritten below.
    const int16_t head[4] = { 5, 0, kChartPartLegend, 0 };
    std::memset(r + note, 0, 24);
    std::memcpy(r + note, head, 8);
    r[note + 8] = r[kCrLegendHPlace];
    r[note + 9] = r[kCrLegendVPlace];
    std::memcpy(r + note + 10, r + kCrLegendRect, 8);
    r[kCrLegendHPlace] = 0;
    r[kCrLegendVPlace] = 0;
    // Read again because box was shifted into window coordinates. A legend whose left edge is
    // stored as 200 and that is dragged 15 to the right is stored at 215.
    TbRect moved = ChartLegendRect(record);
    TbRectOffset(&moved, dh, dv);
    std::memcpy(r + kCrLegendRect, &moved, 8);
    r[kCrChanged] = 1;
    return true;
}

// Sets up a record either from a saved block or with defaults, then checks and lays it out. An
// error returned early, from loading, defaults or the check, leaves the chart without a layout.
int16_t Create(const Chart2DType& type, ChartDocument* doc, Handle saved, Handle record)
{
    uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return kChartErrNotHandle;
    if (ChartIsValidHandle(saved) && *saved != nullptr) {
        // A block from a document of the other byte order is turned on a copy.
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(*saved),
                                   reinterpret_cast<const uint8_t*>(*saved) + TbHandleGetSize(saved));
        if (ChartReadingOtherOrder())
            ChartSwap2DTypeBlock(record, bytes.data(), int32_t(bytes.size()), true);
        // No more than the type's own block is copied. A shorter saved block leaves the rest at
        // the zeros written below: 14 bytes into a block of 20 leave the last 6 at 0.
        const int32_t n = std::min<int32_t>(int32_t(bytes.size()), type.blockSize);
        // Fetched again, since the pointer from the top of the method need not hold after the
        // calls in between.
        r = ChartRecordBytes(record);
        std::memset(r + kCrTypeData2D, 0, 20);
        std::memcpy(r + kCrTypeData2D, bytes.data(), size_t(std::max<int32_t>(n, 0)));
        // For these types the first four bytes are the place of the geometry handle. A saved value
        // names no block in this session, so it is cleared before a later release could dispose of
        // it.
        if (type.keepsGeometry)
            ChartSetTypeGeometry(record, nullptr);
        if (type.loadExtra != nullptr) {
            // What follows the block belongs to the type: 120 saved bytes with a block of 20 pass
            // on 100. The hook is called even with nothing left, then with null and 0, so it can
            // set up an empty state.
            const int32_t rest = int32_t(bytes.size()) - type.blockSize;
            if (const int16_t error = type.loadExtra(record, rest > 0 ? bytes.data() + type.blockSize : nullptr,
                                                     std::max<int32_t>(rest, 0));
                error != 0)
                return error;
        }
    } else {
        std::memset(r + kCrTypeData2D, 0, 20);
        AxisDefaults(record);
        if (type.defaults != nullptr)
            if (const int16_t error = type.defaults(doc, record); error != 0)
                return error;
        ChartGiveSeriesColours(record, 0);
        // With one series (or a pie's slices of categories) the series' name tells
        // nothing in a tip.
        if (type.code == 6 || (type.code >= 2 && type.code <= 5 && ChartSeriesCountOf(record) < 2)) {
            ChartTipSettings tips;
            ChartGetTipSettings(doc, record, &tips);
            tips.flags = uint8_t(tips.flags & ~kChartTipSeries);
            if (const int16_t error = ChartSetTipSettings(doc, record, tips); error != 0)
                return error;
        }
    }
    // Loaded and new charts go through the same check, before any range or geometry is worked out
    // from the data.
    if (type.check != nullptr)
        if (const int16_t error = type.check(doc, record); error != 0)
            return error;
    const int16_t error = Reset(type, doc, record);
    // When the layout fails, geometry that was already built is released, so the record does not
    // keep it.
    if (error != 0 && type.keepsGeometry)
        ChartReleaseTypeGeometry(record);
    return error;
}

} // namespace

namespace {

// Swaps in place, so turning the same bytes twice brings the old order back.
void Turn16(uint8_t* p) { std::swap(p[0], p[1]); }
void Turn32(uint8_t* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}
// Copied byte by byte, because the fields in a block need not lie at aligned addresses.
int16_t Read16(const uint8_t* p)
{
    int16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}
int32_t Read32(const uint8_t* p)
{
    int32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// A count or length in host order: read before it is turned when writing, after when
// reading.
int32_t TurnCount32(uint8_t* p, bool toHost)
{
    if (!toHost) {
        const int32_t v = Read32(p);
        Turn32(p);
        return v;
    }
    Turn32(p);
    return Read32(p);
}
int16_t TurnCount16(uint8_t* p, bool toHost)
{
    // Writing a count of 3 returns 3 and leaves bytes that would read as 768 here. Reading starts
    // from those bytes, turns them and returns 3. Either way the caller gets a count it can loop
    // on.
    if (!toHost) {
        const int16_t v = Read16(p);
        Turn16(p);
        return v;
    }
    Turn16(p);
    return Read16(p);
}

} // namespace

// Turns a type block in place. The record is only read, for its type and version, so both must be
// set before a saved block is turned. Each step first tests that the bytes are there; a short
// block is turned as far as it goes.
void ChartSwap2DTypeBlock(Handle record, uint8_t* b, int32_t size, bool toHost)
{
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr || b == nullptr)
        return;
    switch (r[kCrType]) {
    case 2:
    case 3: {
        if (size >= 10) {
            Turn16(b + kColumnOverlap);
            Turn16(b + kColumnGap);
        }
        if (r[kCrType] != 3 || size < 20)
            break;
        // The pictures after the block: a count, then each one's length and bytes,
        // its header's size and frame words in the document's order.
        int32_t at = 18;
        const int16_t count = TurnCount16(b + at, toHost);
        at += 2;
        // Each picture is a 4-byte length and its bytes. With the count at 18, the first length
        // stands at 20; a length of 100 puts the next one at 20 + 4 + 100 = 124.
        for (int16_t i = 0; i < count && at + 4 <= size; ++i) {
            const int32_t length = TurnCount32(b + at, toHost);
            at += 4;
            // Compared with what is left and not by adding to the offset, so a huge length cannot
            // overflow the sum.
            if (length < 0 || length > size - at)
                break;
            // Only the five words at the start of a picture are turned; a picture shorter than ten
            // bytes is passed over as it is.
            for (int32_t w = 0; w < 5 && length >= 10; ++w)
                Turn16(b + at + 2 * w);
            at += length;
        }
        break;
    }
    case 6: {
        // Format version 0 ends the block after the start angle.
        const int32_t block = ChartRecordGet32(record, kCrVersion) == 0 ? 14 : 20;
        if (size < block)
            break;
        Turn32(b + kPieRadius);
        Turn16(b + kPieCentreH);
        Turn16(b + kPieCentreV);
        Turn16(b + kPieStartAngle);
        if (size < block + 4)
            break;
        // After the block come a 4-byte length, a 2-byte count and entries of 8 bytes, each made
        // of one 32-bit and two 16-bit values.
        const int32_t length = TurnCount32(b + block, toHost);
        if (length < 2 || length > size - block - 4)
            break;
        uint8_t* slices = b + block + 4;
        const int16_t count = TurnCount16(slices, toHost);
        // An entry is turned only if it fits the stated length: a length of 18 allows 2 + 8 * 2 =
        // 18, so two entries, whatever the count says.
        for (int32_t i = 0; i < count && 2 + 8 * (i + 1) <= length; ++i) {
            Turn32(slices + 2 + 8 * i);
            Turn16(slices + 2 + 8 * i + 4);
            Turn16(slices + 2 + 8 * i + 6);
        }
        break;
    }
    default: break; // the area's and the line's blocks hold bytes only
    }
}

// The handle is kept as a 32-bit value in the first four bytes of the type block. This has meaning
// only for types with keepsGeometry; others use those bytes for their own data.
Handle ChartTypeGeometry(Handle record) { return ChartHandleOf(ChartRecordGet32(record, kCrTypeData2D)); }
// Overwrites the stored value without disposing of the old geometry. Use ChartReleaseTypeGeometry
// when the record owns what is there.
void ChartSetTypeGeometry(Handle record, Handle geometry) { ChartRecordSet32(record, kCrTypeData2D, ChartHandleValue(geometry)); }

// The field is cleared after disposal, so that a later draw or release does not find a dead
// handle.
void ChartReleaseTypeGeometry(Handle record)
{
    Handle h = ChartTypeGeometry(record);
    ChartDisposeAndClear(&h);
    ChartSetTypeGeometry(record, nullptr);
}

// A fill of kind 0 counts as no fill, so false means that the series' inside need not be painted.
// The lookup needs the record only, hence the null document.
bool ChartSeriesFill(Handle record, int16_t series, ChartFillStyle* fill)
{
    ChartDocument* none = nullptr;
    return ChartGetElementFill(none, 8, series, fill, record) && fill->kind != 0;
}

// As with the fill, kind 0 counts as no pen.
bool ChartSeriesPen(Handle record, int16_t series, ChartLineStyle* pen)
{
    ChartDocument* none = nullptr;
    return ChartGetElementPen(none, 8, series, pen, record) && pen->kind != 0;
}

void ChartSetOptionsDialog(ChartOptionsDialog dialog) { gOptionsDialog = dialog; }
// Moves the legend and fills the undo note, but does not lay the chart out again. That is left to
// the caller, which should run the layout when this returns true.
bool ChartDragLegendOf(Handle record, TbPoint start) { return DragLegend(record, start); }

int16_t ChartRun2DMessage(const Chart2DType& type, ChartDocument* doc, int16_t message, void* data, int32_t* result,
                          Handle record)
{
    // Handled before the record is tested and locked; Create makes its own test.
    if (message == kChartMsgNew)
        return Create(type, doc, static_cast<Handle>(data), record);
    if (ChartRecordBytes(record) == nullptr)
        return kChartErrNotHandle;
    // The area chart answers messages 2 to 31 only.
    if (type.code == 1 && message > 31)
        return kChartMsgNotHandled;
    // Locked so that pointers into the record stay good while hooks run. Each case therefore
    // leaves by break and not by return, so that the unlock at the end is reached.
    ChartHLock(record);
    int16_t error = 0;
    switch (message) {
    case kChartMsgRelease:
        if (type.keepsGeometry)
            ChartReleaseTypeGeometry(record);
        if (type.releaseExtra != nullptr)
            type.releaseExtra(record);
        break;
    case kChartMsgTypeChanging:
        // The label settings are adapted only if the check accepts the data; on an error they stay
        // unchanged.
        error = type.check != nullptr ? type.check(doc, record) : 0;
        if (error == 0)
            Normalise(type, record);
        break;
    case kChartMsgDuplicate:
        // The copy holds the same handle value as its source, which still owns that geometry. It
        // is cleared and not released, and Geometry then builds one for the copy.
        if (type.keepsGeometry)
            ChartSetTypeGeometry(record, nullptr);
        if (type.copyExtra != nullptr)
            error = type.copyExtra(record, static_cast<Handle>(data));
        if (error == 0)
            error = Geometry(type, doc, record);
        break;
    case kChartMsgDraw: Draw(type, doc, record); break;
    case kChartMsgMoved:
        // The geometry is kept from the frame's top left, which the caller moved.
        if (type.code == 1)
            error = kChartMsgNotHandled;
        break;
    case kChartMsgDrawSelection: {
        const int16_t part = int16_t(ChartRecordGet32(record, kCrSelectedPart) >> 16);
        const TbPoint origin = OriginOf(record);
        // Each of the eight marks is painted around the rectangle after it is shifted to the
        // window. A hidden legend gets no marks here.
        if (part == kChartPartLegend && ChartLegendShown(record)) {
            TbRect legend = ChartLegendRect(record);
            TbRectOffset(&legend, origin.h, origin.v);
            TbRect marks[8];
            ChartRectangleMarks(legend, marks);
            for (const TbRect& m : marks)
                TbRectPaint(m);
        } else if (part == kChartPartDataLabel && type.anchors != nullptr) {
            // All data labels are marked, not just the one that was hit.
            for (const TbRect& label : ChartDataLabelRects(doc, record, Horizontal(type, record), type.anchors(doc, record),
                                                           type.code == 6)) {
                TbRect r = label;
                TbRectOffset(&r, origin.h, origin.v);
                TbRect marks[8];
                ChartRectangleMarks(r, marks);
                for (const TbRect& m : marks)
                    TbRectPaint(m);
            }
        } else if (type.drawSelection != nullptr) {
            type.drawSelection(doc, record, origin);
        }
        break;
    }
    case kChartMsgOptionsGet: {
        // One word for the count and one for each option: five options make 12 bytes.
        Handle h = ChartNewHandle(2 * (type.optionCount + 1));
        if (h == nullptr) {
            error = MemoryError();
            break;
        }
        auto* fields = reinterpret_cast<int16_t*>(*h);
        fields[0] = type.optionCount;
        if (type.getOptions != nullptr)
            type.getOptions(record, fields);
        // The caller owns the handle from here on. With nowhere to put it, it is disposed of at
        // once.
        if (auto* out = static_cast<Handle*>(data))
            *out = h;
        else
            ChartDisposeHandle(h);
        break;
    }
    case kChartMsgOptionsSet: {
        Handle h = static_cast<Handle>(data);
        // A handle that is invalid or too short for the type's options is ignored without an
        // error. The handle stays the caller's; it is not disposed of here.
        if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < 2 * (type.optionCount + 1))
            break;
        if (type.setOptions != nullptr)
            type.setOptions(record, reinterpret_cast<const int16_t*>(*h));
        error = Reset(type, doc, record);
        break;
    }
    case 10: {
        // Room for the count and 15 options, so a type's optionCount must not go above 15.
        int16_t fields[16] = {};
        fields[0] = type.optionCount;
        if (type.getOptions != nullptr)
            type.getOptions(record, fields);
        // With no dialog installed or with the dialog cancelled, neither the options nor the
        // layout are touched.
        const bool accepted = gOptionsDialog != nullptr && gOptionsDialog(doc, record, fields);
        if (accepted && type.setOptions != nullptr) {
            type.setOptions(record, fields);
            error = Reset(type, doc, record);
        }
        if (result != nullptr)
            *result = accepted ? 1 : 0;
        break;
    }
    case kChartMsgFrameChanged: error = Geometry(type, doc, record); break;
    case kChartMsgRecompute: error = Reset(type, doc, record); break;
    case kChartMsgNewData:
        // Data the type cannot take is told; the caller keeps what it had.
        error = type.check != nullptr ? type.check(doc, record) : 0;
        if (error == 0)
            error = Reset(type, doc, record);
        break;
    case kChartMsgLegendChanged:
        ChartRecordBytes(record)[kCrChanged] = 1;
        error = Geometry(type, doc, record);
        break;
    case kChartMsgAxesSwapped:
        if (result != nullptr)
            *result = Horizontal(type, record) ? 1 : 0;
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
    case kChartMsgTextSet:
        error = StyleMessage(doc, message, data, record);
        // New text can need more or less room, so the chart is laid out again; a pen or fill
        // change needs no layout.
        if (message == kChartMsgTextSet && error == 0)
            error = Geometry(type, doc, record);
        break;
    case kChartMsgPictureGet:
    case kChartMsgPictureSet: error = kChartMsgNotHandled; break;
    case kChartMsgDrag: {
        bool changed = false;
        // Only the legend can be dragged here. Any other part, or a hidden legend, answers 0.
        const int16_t part = int16_t(ChartRecordGet32(record, kCrSelectedPart) >> 16);
        if (data != nullptr && part == kChartPartLegend && ChartLegendShown(record))
            changed = DragLegend(record, *static_cast<TbPoint*>(data));
        if (changed)
            error = Geometry(type, doc, record);
        if (result != nullptr)
            *result = changed ? 1 : 0;
        break;
    }
    case kChartMsgPartReference:
        if (data != nullptr && result != nullptr) {
            // The data is used both ways: it brings the packed part and takes back the kind, while
            // the number goes to result.
            int16_t kind = 0;
            int32_t number = 0;
            ChartPartToReference(*static_cast<int32_t*>(data), &kind, &number);
            *result = number;
            *static_cast<int32_t*>(data) = kind;
        }
        break;
    case kChartMsgSaveData: {
        std::vector<uint8_t> extra;
        // Collected before the handle is made, so that a failure here leaves nothing to dispose
        // of.
        if (type.saveExtra != nullptr)
            if ((error = type.saveExtra(record, &extra)) != 0)
                break;
        Handle h = ChartNewHandle(type.blockSize + int32_t(extra.size()));
        if (h == nullptr) {
            error = MemoryError();
            break;
        }
        std::memcpy(*h, ChartRecordBytes(record) + kCrTypeData2D, size_t(type.blockSize));
        // The geometry handle means nothing outside this session, so zeros are saved in its place.
        // Create clears the same bytes on loading.
        if (type.keepsGeometry)
            std::memset(*h, 0, 4);
        if (!extra.empty())
            std::memcpy(reinterpret_cast<uint8_t*>(*h) + type.blockSize, extra.data(), extra.size());
        if (auto* out = static_cast<Handle*>(data))
            *out = h;
        else
            ChartDisposeHandle(h);
        break;
    }
    case kChartMsgFormatMask:
        // A command is offered only if both the selected part and the chart type allow it.
        if (result != nullptr)
            *result = int32_t(uint32_t(ChartEnabledMaskOfPart(int16_t(ChartRecordGet32(record, kCrSelectedPart) >> 16),
                                                             false)) & type.mask);
        break;
    case 29: {
        // The noted style or legend place set back; the note keeps what it replaced.
        const bool layout = ChartUndoNoteMovesLayout(record);
        // Whether the note moves the layout has to be asked before this call, which changes what
        // the note holds. The result is 1 only for an undo that moved the layout; a plain style
        // undo answers 0 although it was applied.
        const bool applied = ChartUndoElementStyle(doc, record);
        if (applied && layout)
            error = Geometry(type, doc, record);
        if (result != nullptr)
            *result = applied && layout ? 1 : 0;
        break;
    }
    case kChartMsgDepthGet:
    case kChartMsgDepthSet: {
        if (!type.supportsDepth) {
            error = kChartMsgNotHandled;
            break;
        }
        auto* depth = static_cast<int16_t*>(data);
        if (depth == nullptr)
            break;
        if (message == kChartMsgDepthGet) {
            depth[0] = ChartRecordGet16(record, kCrDepth);
            depth[1] = ChartRecordGet16(record, kCrDepth + 2);
        } else {
            // Each depth is limited to -100 to 100, so 150 is stored as 100. Range and layout are
            // redone because the plot's size depends on it.
            ChartRecordSet16(record, kCrDepth, std::clamp<int16_t>(depth[0], -100, 100));
            ChartRecordSet16(record, kCrDepth + 2, std::clamp<int16_t>(depth[1], -100, 100));
            error = Reset(type, doc, record);
        }
        break;
    }
    case kChartMsgDataLabelsGet:
    case kChartMsgDataLabelsSet: {
        if (!type.supportsValueLabels) {
            error = kChartMsgNotHandled;
            break;
        }
        auto* s = static_cast<ChartValueLabelSettings*>(data);
        if (s == nullptr)
            break;
        uint8_t* r = ChartRecordBytes(record);
        if (message == kChartMsgDataLabelsGet) {
            *s = { r[kCrDataLabelPlace], r[kCrDataLabelContent], r[kCrDataLabelOrientation] };
        } else {
            // The settings are stored as given and then corrected by Normalise, so a place the
            // type lacks ends up as 4. Reading them back may give other values than were set.
            r[kCrDataLabelPlace] = s->place;
            r[kCrDataLabelContent] = s->content;
            r[kCrDataLabelOrientation] = s->orientation;
            Normalise(type, record);
            error = Reset(type, doc, record);
        }
        break;
    }
    case kChartMsgTip: {
        auto* text = static_cast<uint8_t*>(data);
        if (text == nullptr || result == nullptr)
            break;
        // On entry result holds the mouse point and on return a flag. The point must be copied out
        // before the flag is cleared below.
        TbPoint p {};
        std::memcpy(&p, result, sizeof p);
        const TbPoint origin = OriginOf(record);
        const TbPoint local { int16_t(p.v - origin.v), int16_t(p.h - origin.h) };
        int16_t index = 0;
        int32_t category = 0;
        // The text starts with its length, so a zero here leaves an empty tip when nothing is hit.
        text[0] = 0;
        *result = 0;
        if (type.hitData != nullptr && type.hitData(doc, record, local, &index, &category)) {
            // In a pie the index tells the slice, so the text is made for series 1. An empty
            // format is passed on as null.
            const int16_t series = type.code == 6 ? int16_t(1) : index;
            // What the tips dialog set: the parts shown and the value's format.
            ChartTipSettings tips;
            ChartGetTipSettings(doc, record, &tips);
            ChartTipText(doc, tips.flags, record, series, category, tips.format[0] != 0 ? tips.format : nullptr, text);
            *result = 1;
        }
        break;
    }
    case kChartMsgTipsGet:
    case kChartMsgTipsSet: {
        // The flags, then the value's format (at most 13 characters), as the 3D types
        // copy their tip block.
        auto* block = static_cast<uint8_t*>(data);
        if (block == nullptr)
            break;
        ChartTipSettings tips;
        ChartGetTipSettings(doc, record, &tips);
        if (message == kChartMsgTipsGet) {
            // The block is 15 bytes: flags, length and 13 characters. Clearing it first leaves
            // zeros after a short format, and a format of 20 characters is cut to 13.
            std::memset(block, 0, 15);
            block[0] = tips.flags;
            block[1] = uint8_t(std::min<int>(tips.format[0], 13));
            std::memcpy(block + 2, tips.format + 1, block[1]);
        } else {
            // The present settings were read first, so what the block does not carry is kept. The
            // date and time codes are worked out again because they depend on the format.
            tips.flags = block[0];
            const uint8_t n = std::min<uint8_t>(block[1], 13);
            tips.format[0] = n;
            std::memcpy(tips.format + 1, block + 2, n);
            ChartFormatCodes(tips.format, &tips.date, &tips.time);
            error = ChartSetTipSettings(doc, record, tips);
        }
        break;
    }
    default: error = kChartMsgNotHandled; break;
    }
    ChartHUnlock(record);
    return error;
}

namespace {

// The handlers share one signature, so that they can be registered by type number. This one and
// the area's go straight to ChartRun2DMessage with their type's description; the others pass
// through their type's own message function.
int16_t ColumnHandler(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    return ChartRun2DMessage(ChartColumnType(), doc, message, data, result, record);
}
int16_t AreaHandler(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    return ChartRun2DMessage(ChartAreaType(), doc, message, data, result, record);
}
int16_t LineHandler(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    return ChartLineMessage(doc, message, data, result, record);
}
int16_t PieHandler(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    return ChartPieMessage(doc, message, data, result, record);
}
int16_t PolarHandler(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    return ChartPolarMessage(doc, message, data, result, record);
}
int16_t XYHandler(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    return ChartXYMessage(doc, message, data, result, record);
}
int16_t PictureHandler(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record)
{
    return ChartPictureMessage(doc, message, data, result, record);
}

// The options dialog of each 2D type; the polar chart has none.
bool TypeOptionsDialog(ChartDocument* doc, Handle record, int16_t* fields)
{
    const uint8_t* r = ChartRecordBytes(record);
    if (r == nullptr)
        return false;
    // The type is read from the record at each call, so one installed dialog serves them all.
    // Types 4 and 5 share the line options. False counts as cancelled, and the options are then
    // not applied.
    switch (r[kCrType]) {
    case 8: return ChartXYOptionsDialog(doc, fields);
    case 1: return ChartAreaOptionsDialog(doc, record, fields);
    case 2: return ChartColumnOptionsDialog(doc, record, fields);
    case 3: return ChartPictureOptionsDialog(doc, record, fields);
    case 4:
    case 5: return ChartLineOptionsDialog(doc, record, fields);
    case 6: return ChartPieOptionsDialog(doc, record, fields);
    default: return false;
    }
}

} // namespace

// Call this before charts get messages: it installs the options dialog that message 10 relies on
// and ties each type number to its handler. The 3D types are added by their own installer.
void ChartInstallTypeHandlers()
{
    ChartSetOptionsDialog(TypeOptionsDialog);
    ChartRegisterTypeHandler(1, AreaHandler);
    ChartRegisterTypeHandler(2, ColumnHandler);
    ChartRegisterTypeHandler(3, PictureHandler);
    ChartRegisterTypeHandler(4, LineHandler);
    ChartRegisterTypeHandler(6, PieHandler);
    ChartRegisterTypeHandler(7, PolarHandler);
    ChartRegisterTypeHandler(8, XYHandler);
    ChartInstall3DHandlers();
}
