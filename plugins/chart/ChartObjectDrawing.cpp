/*
 * Draws chart objects by kind and keeps the flags, bounds and extra data that the rest of the
 * chart code reads. A list is walked from its first entry to its last, so later entries paint over
 * earlier ones, and groups recurse into their member lists. Text, pictures and shapes go to their
 * own modules, while a chart is drawn by a message sent with its record. Group drawing is
 * bracketed by picture comments while the document is recording.
 */
#include "plugins/chart/ChartObjectDrawing.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartPictureObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartShapes.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Fixed.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Widths are in document units of 1024 to the point, so 2048 is two points.
constexpr int32_t kTwoPoints = 2048;

// Appends the low 16 bits, high byte first whatever the host's byte order: 360 (0x0168) gives 01
// 68.
void Put16(std::vector<uint8_t>& out, int32_t v)
{
    out.push_back(uint8_t(uint32_t(v) >> 8));
    out.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& out, int32_t v)
{
    Put16(out, int32_t(uint32_t(v) >> 16));
    Put16(out, v);
}

Handle MembersOf(Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    return o != nullptr && o->kind == kChartObjGroup ? ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members)
                                                     : nullptr;
}

// Visits the object before its members. The visitor gets handles whose record has just been
// checked, so it may use the record without a null test.
template <typename Visit> void EachDeep(Handle object, Visit visit)
{
    if (ChartObjectOf(object) == nullptr)
        return;
    visit(object);
    Handle members = MembersOf(object);
    for (int16_t i = 1; i <= ChartHandleListCount(members); ++i)
        EachDeep(ChartHandleListEntry(members, i), visit);
}

void SetBits(Handle object, uint16_t bits, bool on)
{
    EachDeep(object, [&](Handle h) {
        ChartObject* o = ChartObjectOf(h);
        o->flags = uint16_t(on ? (o->flags | bits) : (o->flags & ~bits));
    });
}

// In monochrome the chart's own drawing is skipped and a filled, framed rectangle takes its place.
// The 1024-unit line still goes through ChartSetPenForLine, so with thick lines on it becomes
// 2048.
void DrawChart(ChartDocument& doc, Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    if (doc.monochrome) {
        // The mark pass: only the chart's rectangle.
        ChartFillStyle fill {};
        fill.kind = 1;
        const int16_t solid = 10000;
        std::memcpy(fill.pattern, &solid, 2);
        ChartLineStyle line {};
        line.kind = 1;
        std::memcpy(line.pattern, &solid, 2);
        line.width = 1024;
        ChartFillFrameObject(doc, true, true, object, fill, line);
        return;
    }
    const TbPoint at = ChartDocToWindowPoint(doc, { o->bounds.top, o->bounds.left });
    ChartTypeMessageAt(&doc, kChartMsgDraw, nullptr, nullptr, ChartHandleOf(ChartObjectAs<ChartChartObject>(object)->record),
        at.h, at.v);
}

} // namespace

// The handle with the data lives just for this call: it is made here, passed on with the comment
// and disposed of afterwards.
void ChartEmitComment(int16_t kind, const std::vector<uint8_t>& data)
{
    Handle h = data.empty() ? nullptr : TbHandleNew(int32_t(data.size()));
    if (h != nullptr)
        std::memcpy(*h, data.data(), data.size());
    TbPictureAddComment(kind, h);
    if (h != nullptr)
        TbHandleDispose(h);
}

// An object 100 by 40 pixels at angle 30 gives the halves 50 and 20 as 0x00320000 and 0x00140000,
// then the words 0 and 330 and the angle as 0x001E0000.
void ChartEmitRotationComments(const ChartDocument& doc, Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    if (!doc.recording || o == nullptr)
        return;
    const TbRect w = ChartDocToWindowRect(doc, o->bounds);
    std::vector<uint8_t> centre;
    Put32(centre, TbFixedQuotient(w.right - w.left, 2));
    Put32(centre, TbFixedQuotient(w.bottom - w.top, 2));
    ChartEmitComment(kChartCommentRotateCentre, centre);
    std::vector<uint8_t> begin;
    Put16(begin, 0);
    Put16(begin, 360 - o->angle);
    Put32(begin, TbIntToFixed(o->angle));
    ChartEmitComment(kChartCommentRotateBegin, begin);
}

// Works on a copy, so the object keeps its stored width. With thick lines on, 1024 is drawn as
// 2048 while 4096 stays as it is.
int16_t ChartSetPenForLine(ChartDocument& doc, const ChartLineStyle& style)
{
    ChartLineStyle s = style;
    if (doc.thickLines && s.width < kTwoPoints)
        s.width = kTwoPoints;
    return ChartApplyLineStyle(doc, s);
}

bool ChartSetFillColour(ChartDocument& doc, const ChartFillStyle& style, TbPattern* pattern)
{
    return ChartApplyFillStyle(doc, style, pattern);
}

void ChartFillFrameObject(ChartDocument& doc, bool fill, bool frame, Handle object, const ChartFillStyle& fillStyle,
    const ChartLineStyle& lineStyle)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    const ChartDocRect b = o->bounds;
    ChartTransform saved {};
    const bool rotated = o->angle != 0;
    // The transform is replaced just for a rotated object, and the same test guards putting it
    // back at the end. The corners must be converted after this step, since they go through the
    // transform in force.
    if (rotated)
        ChartBeginRotatedDrawing(doc, ChartObjectCentre(object), o->angle, &saved);
    const ChartDocPoint corners[4] = { { b.top, b.left }, { b.top, b.right }, { b.bottom, b.right }, { b.bottom, b.left } };
    TbPolygon polygon;
    for (const ChartDocPoint& c : corners)
        polygon.points.push_back(ChartTransformToWindow(doc, c));
    TbPattern pattern {};
    if (fill && ChartSetFillColour(doc, fillStyle, &pattern)) {
        TbPenSetPattern(pattern);
        // A plain rectangle cannot hold slanted sides, so a rotated object is painted as its
        // polygon.
        if (rotated)
            TbPolygonPaint(polygon);
        else
            TbRectPaint(ChartDocToWindowRect(doc, b));
    }
    if (frame && lineStyle.kind != 0) {
        ChartSetPenForLine(doc, lineStyle);
        ChartMoveTo(doc, polygon.points[0].h, polygon.points[0].v);
        // The remainder brings the fourth step back to corner 0 and closes the frame: 1, 2, 3, 0.
        for (int i = 1; i <= 4; ++i)
            ChartLineTo(doc, polygon.points[size_t(i % 4)].h, polygon.points[size_t(i % 4)].v);
    }
    if (rotated)
        ChartSetTransform(doc, saved);
}

void ChartDrawObject(ChartDocument& doc, Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || !ChartIsDrawable(object))
        return;
    switch (o->kind) {
    case kChartObjText: ChartDrawTextObject(doc, object); break;
    case kChartObjPicture: ChartDrawPictureObject(doc, object); break;
    case kChartObjChart: DrawChart(doc, object); break;
    case kChartObjImage:
    case kChartObjRect:
    case kChartObjPolygon:
    case kChartObjArc:
    case kChartObjLine: ChartDrawShape(doc, object); break;
    case kChartObjGroup:
        // The two comments bracket the members' drawing in the recorded picture, so they must stay
        // paired around the list.
        if (doc.recording)
            ChartEmitComment(kChartCommentGroupBegin, {});
        ChartDrawObjectList(doc, MembersOf(object));
        if (doc.recording)
            ChartEmitComment(kChartCommentGroupEnd, {});
        break;
    default: break;
    }
    // Puts the pen back, so a thick frame does not carry over to the next object.
    ChartSetPenSize(doc, 1, 1);
}

void ChartDrawObjectList(ChartDocument& doc, Handle list)
{
    const int16_t n = ChartHandleListCount(list);
    for (int16_t i = 1; i <= n; ++i)
        ChartDrawObject(doc, ChartHandleListEntry(list, i));
}

// Groups are opened here instead of being passed to ChartDrawObject, so each member is tested by
// its own bounds and lock flag, and no group comments are emitted.
void ChartDrawListInRect(ChartDocument& doc, const ChartDocRect& rect, Handle list)
{
    const int16_t n = ChartHandleListCount(list);
    for (int16_t i = 1; i <= n; ++i) {
        Handle object = ChartHandleListEntry(list, i);
        const ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        if (o->kind == kChartObjGroup)
            ChartDrawListInRect(doc, rect, MembersOf(object));
        else if (ChartRectsIntersect(o->bounds, rect))
            ChartDrawObject(doc, object);
    }
}

// Changes the bits alone; doc.selection is not touched here and follows when ChartRebuildSelection
// next derives it from them.
void ChartSetSelectedFlag(ChartDocument&, bool value, Handle list)
{
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
        Handle object = ChartHandleListEntry(list, i);
        ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        o->flags = uint16_t(value ? (o->flags | kChartFlagSelected) : (o->flags & ~kChartFlagSelected));
        if (!value && o->kind == kChartObjChart)
            ChartRecordSet32(ChartHandleOf(ChartObjectAs<ChartChartObject>(object)->record), kCrSelectedPart, 0);
    }
}

void ChartSetChangedFlag(ChartDocument& doc, bool value, Handle object)
{
    SetBits(object, kChartFlagChanged, value);
    if (value)
        doc.changed = 1;
}

void ChartSetDrawableFlag(ChartDocument&, bool value, Handle object) { SetBits(object, kChartFlagLocked, !value); }
void ChartSetMarkedFlag(ChartDocument&, bool value, Handle object) { SetBits(object, kChartFlagMarked, value); }
void ChartSetDeletedFlag(ChartDocument&, bool value, Handle object) { SetBits(object, kChartFlagDeleted, value); }

int16_t ChartCountSelected(Handle list)
{
    int16_t n = 0;
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i)
        if (const ChartObject* o = ChartObjectOf(ChartHandleListEntry(list, i)))
            n = int16_t(n + ((o->flags & kChartFlagSelected) != 0));
    return n;
}

int16_t ChartCountMarked(Handle list)
{
    int16_t n = 0;
    for (int16_t i = 1; i <= ChartHandleListCount(list); ++i)
        if (const ChartObject* o = ChartObjectOf(ChartHandleListEntry(list, i)))
            n = int16_t(n + (((o->flags >> 8) & 0x40) != 0));
    return n;
}

void ChartObjectBoundsOf(Handle object, int32_t* top, int32_t* left, int32_t* bottom, int32_t* right)
{
    const ChartObject* o = ChartObjectOf(object);
    const ChartDocRect b = o != nullptr ? o->bounds : ChartDocRect {};
    *top = b.top;
    *left = b.left;
    *bottom = b.bottom;
    *right = b.right;
}

// Vertical document coordinates grow upwards, so the height is top minus bottom: 5000 and 2000
// give 3000.
void ChartObjectSizeOf(Handle object, int32_t* width, int32_t* height)
{
    const ChartObject* o = ChartObjectOf(object);
    *width = o != nullptr ? o->bounds.right - o->bounds.left : 0;
    *height = o != nullptr ? o->bounds.top - o->bounds.bottom : 0;
}

ChartDocPoint ChartObjectCentre(Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return ChartDocPoint {};
    // Added in 64 bits, since two large coordinates can pass the 32-bit range before the halving:
    // 2000000000 and 1800000000 give 1900000000.
    return ChartDocPoint { int32_t((int64_t(o->bounds.top) + o->bounds.bottom) / 2),
                           int32_t((int64_t(o->bounds.left) + o->bounds.right) / 2) };
}

int32_t ChartObjectIdOf(Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    return o != nullptr ? o->id : 0;
}

std::vector<uint8_t> ChartObjectExtraInfo(Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || o->linkLength == 0)
        return {};
    const int32_t at = ChartObjectKindSize(o->kind);
    // Limited to what the handle really holds past the fixed part: with a fixed part of 64, a
    // handle of 70 and a length byte of 10, 6 bytes come back.
    const int32_t n = std::min<int32_t>(o->linkLength, TbHandleGetSize(object) - at);
    if (n <= 0)
        return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(*object);
    return std::vector<uint8_t>(bytes + at, bytes + at + n);
}

// Replaces the whole block after the fixed part, growing or shrinking the handle. The length is
// kept in one byte, hence the limit of 255; an empty block is allowed and leaves just the fixed
// part.
OSErr ChartSetObjectExtraInfo(Handle object, const std::vector<uint8_t>& info)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || info.size() > 255)
        return paramErr;
    const int32_t at = ChartObjectKindSize(o->kind);
    ChartSetHandleSize(object, at + int32_t(info.size()));
    if (const OSErr e = TbMemErrorGet(); e != 0)
        return e;
    // Resizing may move the block, so the record is looked up again. The length byte is written
    // once the resize has succeeded, and a failure leaves the old length in place.
    ChartObject* grown = ChartObjectOf(object);
    if (!info.empty())
        std::memcpy(*object + at, info.data(), info.size());
    grown->linkLength = uint8_t(info.size());
    return 0;
}

int16_t ChartObjectKindCode(Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return 0;
    switch (o->kind) {
    case kChartObjText: return 1;
    case kChartObjPicture: return 3;
    case kChartObjChart: return 5;
    case kChartObjImage: return 4;
    case kChartObjRect: return 6;
    case kChartObjPolygon: return 7;
    case kChartObjArc: {
        // A sweep of a full turn or more in either direction is an oval: 360 and -360 give 8, 270
        // gives 9.
        const int16_t arc = ChartObjectAs<ChartArcObject>(object)->arc;
        return arc >= 360 || arc <= -360 ? 8 : 9;
    }
    case kChartObjLine: return 10;
    case kChartObjGroup: return 11;
    default: return 0;
    }
}

void ChartClipToRectInRegion(const TbRect& rect, TbRgnHandle region)
{
    TbScopedRegion clip;
    TbRegionSetRect(clip, rect);
    if (region != nullptr)
        TbRegionIntersect(clip, region, clip);
    TbClipSetRegion(clip);
}

bool ChartIsDrawable(Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    return o != nullptr && (o->flags & kChartFlagLocked) == 0;
}

// For example 30 gives 330 and 359 gives 1, while -45 gives 45 and 0 stays 0.
int16_t ChartNormaliseAngle(int16_t angle)
{
    if (angle >= 1 && angle <= 359)
        return int16_t((360 - angle) % 360);
    return int16_t(-angle);
}
