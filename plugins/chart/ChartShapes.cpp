/*
 * Builds, measures, scales, copies, draws and hit-tests the simple shapes of a chart document:
 * polygons, lines, arcs, rectangles and images. Document coordinates grow upward, so a top is
 * larger than its bottom, while window coordinates grow downward. For polygons, lines and arcs the
 * points or radii are the real data and the bounds are derived by ChartShapeBounds; for rectangles
 * and images the bounds are the shape itself. Drawing enters through ChartDrawShape, which sets up
 * the rotation, hands over to the routine for the kind and then restores the transform. Two
 * document fields steer it: a negative outline counter forces frames and drops fills, and
 * recording adds picture comments around the drawing.
 */
#include "plugins/chart/ChartShapes.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "plugins/chart/ChartOffscreen.h"
#include "toolbox/Fixed.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kQuarterPoint = 256;

ChartLineStyle NewLineStyle()
{
    ChartLineStyle s {};
    s.width = kQuarterPoint;
    return s;
}

OSErr Made(ChartDocument& doc, int32_t kind, Handle* object)
{
    if (const OSErr e = ChartNewObject(doc, kind, object); e != 0)
        return e;
    return 0;
}

// Top takes the largest v and bottom the smallest, as document v grows upward. With no points the
// output is left untouched, so a caller that needs a value must test for that first.
void PointsBounds(const std::vector<ChartDocPoint>& points, ChartDocRect* out)
{
    for (size_t i = 0; i < points.size(); ++i) {
        const ChartDocPoint& p = points[i];
        if (i == 0) {
            *out = ChartDocRect { p.v, p.h, p.v, p.h };
            continue;
        }
        out->top = std::max(out->top, p.v);
        out->bottom = std::min(out->bottom, p.v);
        out->left = std::min(out->left, p.h);
        out->right = std::max(out->right, p.h);
    }
}

// Whether the outline is drawn whatever the attributes (the drag and hit modes).
bool OutlineMode(const ChartDocument& doc) { return doc.outline < 0; }

// Transforms each point and takes the bounds from the transformed points, since a rotation can
// move the extremes to other points. Here top is the smallest v, the reverse of PointsBounds,
// because window v grows downward.
TbPolygon WindowPolygon(const ChartDocument& doc, const std::vector<ChartDocPoint>& points)
{
    TbPolygon p;
    for (const ChartDocPoint& d : points)
        p.points.push_back(ChartTransformToWindow(doc, d));
    if (!p.points.empty()) {
        p.bounds = TbRect { p.points[0].v, p.points[0].h, p.points[0].v, p.points[0].h };
        for (const TbPoint& q : p.points) {
            p.bounds.top = std::min(p.bounds.top, q.v);
            p.bounds.left = std::min(p.bounds.left, q.h);
            p.bounds.bottom = std::max(p.bounds.bottom, q.v);
            p.bounds.right = std::max(p.bounds.right, q.h);
        }
    }
    return p;
}

// Strokes with whatever pen is current, so the caller sets it first. Closing draws one more
// segment back to the first point; a single point gives only a move and no line.
void Path(const ChartDocument& doc, const std::vector<ChartDocPoint>& points, bool closed)
{
    if (points.empty())
        return;
    TbPoint p = ChartTransformToWindow(doc, points[0]);
    ChartMoveTo(doc, p.h, p.v);
    for (size_t i = 1; i < points.size(); ++i) {
        p = ChartTransformToWindow(doc, points[i]);
        ChartLineTo(doc, p.h, p.v);
    }
    if (closed && points.size() > 1) {
        p = ChartTransformToWindow(doc, points[0]);
        ChartLineTo(doc, p.h, p.v);
    }
}

// Fewer than three points enclose no area and are skipped, as is a fill for which
// ChartSetFillColour returns false. An open outline is filled too, as the polygon paint joins its
// last point to the first.
void FillPolygon(ChartDocument& doc, const std::vector<ChartDocPoint>& points, const ChartFillStyle& fill)
{
    TbPattern pattern {};
    if (points.size() < 3 || !ChartSetFillColour(doc, fill, &pattern))
        return;
    TbPenSetPattern(pattern);
    TbPolygonPaint(WindowPolygon(doc, points));
}

// After a framed object recorded into a picture the width goes back to 1.
void EndRecordedFrame(ChartDocument& doc)
{
    if (!doc.recording)
        return;
    ChartEmitLineWidthComment(1, 1);
    ChartSetPenSize(doc, 1, 1);
}

// A shape without a line still gets a frame in the outline mode, otherwise it would be invisible
// while its outline is drawn.
bool Framed(const ChartDocument& doc, const ChartLineStyle& line) { return line.kind != 0 || OutlineMode(doc); }

// The line's pen, or in the outline mode a black 1-pixel pen.
void LinePen(ChartDocument& doc, const ChartLineStyle& line)
{
    // A shape with a line kind of its own keeps its own pen even in the outline mode; the black
    // pen only stands in where there is none.
    if (OutlineMode(doc) && line.kind == 0) {
        ChartSetBlack();
        TbPenSetPattern(kTbPatBlack);
        ChartSetPenSize(doc, 1, 1);
        return;
    }
    ChartSetPenForLine(doc, line);
}

// The rectangle's outline as points: square corners, or each rounded corner a
// quarter arc of twice-the-radius segments.
std::vector<ChartDocPoint> RectPoints(const ChartDocRect& b, int32_t radius)
{
    if (radius <= 0)
        return { { b.top, b.left }, { b.top, b.right }, { b.bottom, b.right }, { b.bottom, b.left } };
    std::vector<ChartDocPoint> out;
    // The segment count grows with the radius, from 1 up to 32 for each corner. A radius of 5120
    // gives 2 * 5120 / 1024 = 10 segments, so 11 points a corner and 44 in all.
    const int segments = std::max(1, int(std::min<int64_t>(32, 2 * int64_t(radius) / 1024)));
    struct Corner {
        int32_t cv, ch;
        double from;
    };
    // The corners run counterclockwise from the top right, each starting at the angle where the
    // one before it ended. The straight sides need no points of their own: they are the joins
    // between one arc's last point and the next arc's first.
    const Corner corners[4] = { { b.top - radius, b.right - radius, 0 }, { b.top - radius, b.left + radius, 90 },
                                { b.bottom + radius, b.left + radius, 180 }, { b.bottom + radius, b.right - radius, 270 } };
    for (const Corner& c : corners)
        for (int i = 0; i <= segments; ++i) {
            const double a = (c.from + 90.0 * i / segments) * M_PI / 180.0;
            out.push_back(ChartDocPoint { int32_t(std::lround(c.cv + radius * std::sin(a))),
                                          int32_t(std::lround(c.ch + radius * std::cos(a))) });
        }
    return out;
}

// Keeps the two arcs on a side from overlapping: a rectangle 4000 wide and 1000 high allows a
// radius of at most 500. The bounds must be in order (right not below left, top not below bottom),
// as std::clamp needs an upper limit that is not under the lower one. ChartScaleShape restores
// that order after mirroring.
int32_t LimitedRadius(const ChartRectObject& r)
{
    const int32_t w = r.head.bounds.right - r.head.bounds.left, h = r.head.bounds.top - r.head.bounds.bottom;
    return std::clamp<int32_t>(r.cornerRadius, 0, std::min(w / 2, h / 2));
}

TbRect BoxOf(const ChartDocument& doc, const ChartArcObject& a)
{
    return ChartDocToWindowRect(doc, ChartDocRect { a.centre.v + a.radiusV, a.centre.h - a.radiusH, a.centre.v - a.radiusV,
                                                    a.centre.h + a.radiusH });
}

// A sweep of a whole turn or more, either way round, is drawn as an oval and has neither ends nor
// a wedge.
bool FullArc(const ChartArcObject& a) { return a.arc >= 360 || a.arc <= -360; }

// The unrotated shape recorded for readers of the rotation comments, in the hidden
// pen mode 23 (their readers draw it turned; others see nothing of it).
template <typename Draw> void RotationPrologue(ChartDocument& doc, Handle object, const ChartTransform& unrotated, Draw draw)
{
    if (!doc.recording)
        return;
    ChartEmitRotationComments(doc, object);
    const ChartTransform rotated = doc.settings.transform;
    ChartSetTransform(doc, unrotated);
    TbPenSetMode(kTbHidden);
    draw();
    TbPenSetMode(kTbPatCopy);
    ChartSetTransform(doc, rotated);
    ChartEmitComment(kChartCommentRotateEnd, {});
}

void DrawRect(ChartDocument& doc, Handle object, bool rotated, const ChartTransform& unrotated)
{
    const ChartRectObject r = *ChartObjectAs<ChartRectObject>(object);
    const int32_t radius = LimitedRadius(r);
    // Without rotation the sides stay parallel to the window's, so the toolbox's own rectangle
    // calls can be used. The rotated case below has to go through points.
    if (!rotated) {
        const TbRect w = ChartDocToWindowRect(doc, r.head.bounds);
        // The toolbox takes the width and height of the corner's oval, which is twice the radius:
        // 5 pixels of radius give 10. A radius that comes to 0 pixels falls back to the square
        // calls.
        const int16_t corner = int16_t(std::min<int32_t>(2 * ChartDocToPixels(doc, radius), 32767));
        TbPattern pattern {};
        if (!OutlineMode(doc) && ChartSetFillColour(doc, r.fill, &pattern)) {
            TbPenSetPattern(pattern);
            if (corner > 0)
                TbRoundRectPaint(w, corner, corner);
            else
                TbRectPaint(w);
        }
        if (Framed(doc, r.line)) {
            LinePen(doc, r.line);
            // Wide pens centre on the outline.
            const TbRect f { int16_t(w.top + doc.penOffsetV), int16_t(w.left + doc.penOffsetH),
                             int16_t(w.bottom - doc.penOffsetV), int16_t(w.right - doc.penOffsetH) };
            if (corner > 0)
                TbRoundRectFrame(f, corner, corner);
            else
                TbRectFrame(f);
            EndRecordedFrame(doc);
        }
        return;
    }
    const std::vector<ChartDocPoint> points = RectPoints(r.head.bounds, radius);
    RotationPrologue(doc, object, unrotated, [&] { Path(doc, points, true); });
    // The turned drawing is bracketed by its own pair of comments, separate from the unrotated
    // copy that the prologue has just recorded.
    if (doc.recording)
        ChartEmitComment(kChartCommentPostScriptBegin, {});
    if (!OutlineMode(doc))
        FillPolygon(doc, points, r.fill);
    if (Framed(doc, r.line)) {
        LinePen(doc, r.line);
        Path(doc, points, true);
        EndRecordedFrame(doc);
    }
    if (doc.recording)
        ChartEmitComment(kChartCommentPostScriptEnd, {});
}

void DrawArc(ChartDocument& doc, Handle object, bool rotated, const ChartTransform& unrotated)
{
    const ChartArcObject a = *ChartObjectAs<ChartArcObject>(object);
    const bool full = FullArc(a);
    if (!rotated) {
        const TbRect box = BoxOf(doc, a);
        // The toolbox counts clockwise from twelve o'clock.
        const int16_t start = int16_t(450 - a.start), sweep = int16_t(-a.arc);
        TbPattern pattern {};
        if (!OutlineMode(doc) && ChartSetFillColour(doc, a.fill, &pattern)) {
            TbPenSetPattern(pattern);
            if (full)
                TbOvalPaint(box);
            else
                TbArcPaint(box, start, sweep);
        }
        if (Framed(doc, a.line)) {
            LinePen(doc, a.line);
            TbRect f = box;
            TbRectInset(&f, int16_t(doc.penOffsetH), int16_t(doc.penOffsetV));
            if (full)
                TbOvalFrame(f);
            else
                TbArcFrame(f, start, sweep);
            EndRecordedFrame(doc);
        }
        return;
    }
    const std::vector<ChartDocPoint> outline = ChartArcPoints(a, false);
    // The fill needs the wedge through the centre, but the frame follows the curve alone, so there
    // are two point lists. This matches the unrotated case, where the arc paint covers a wedge and
    // the arc frame strokes only the curve.
    const std::vector<ChartDocPoint> wedge = ChartArcPoints(a, a.fill.kind != 0);
    RotationPrologue(doc, object, unrotated, [&] { Path(doc, outline, full); });
    if (doc.recording)
        ChartEmitComment(kChartCommentPostScriptBegin, {});
    if (!OutlineMode(doc))
        FillPolygon(doc, wedge, a.fill);
    if (Framed(doc, a.line)) {
        LinePen(doc, a.line);
        Path(doc, outline, full);
        EndRecordedFrame(doc);
    }
    if (doc.recording)
        ChartEmitComment(kChartCommentPostScriptEnd, {});
}

// Needs no rotated case: Path and FillPolygon pass each point through the current transform, which
// already holds the rotation.
void DrawPolygon(ChartDocument& doc, Handle object)
{
    const ChartPolygonObject p = *ChartObjectAs<ChartPolygonObject>(object);
    Handle list = ChartHandleOf(p.points);
    std::vector<ChartDocPoint> points;
    // Point lists count from 1. The points are copied out first, so the drawing below no longer
    // depends on the list's handle.
    for (int16_t i = 1; i <= ChartPointCount(list); ++i)
        points.push_back(*ChartPointAt(list, i));
    const bool closed = (p.head.flags & kChartFlagClosed) != 0;
    const bool framed = Framed(doc, p.line);
    if (doc.recording) {
        ChartEmitComment(kChartCommentPolyBegin, {});
        if (closed)
            ChartEmitComment(kChartCommentPolyClose, {});
        if (!framed) {
            // The path for readers of the comments, drawn with no pen.
            ChartSetPenSize(doc, 0, 0);
            Path(doc, points, closed);
            ChartSetPenSize(doc, 1, 1);
        }
    }
    if (!OutlineMode(doc))
        FillPolygon(doc, points, p.fill);
    if (framed) {
        LinePen(doc, p.line);
        Path(doc, points, closed);
        EndRecordedFrame(doc);
    }
    if (doc.recording)
        ChartEmitComment(kChartCommentPolyEnd, {});
}

void PaintTriangle(const ChartDocument& doc, const ChartDocPoint wings[3])
{
    TbPolygon t = WindowPolygon(doc, { wings[0], wings[1], wings[2] });
    TbPolygonPaint(t);
}

void DrawLine(ChartDocument& doc, Handle object)
{
    const ChartLineObject l = *ChartObjectAs<ChartLineObject>(object);
    // A line has no fill, so without a frame there is nothing to draw, not even arrowheads.
    if (!Framed(doc, l.line))
        return;
    // Bit 1 of arrowEnds puts a head at the first point and bit 2 at the second. Arrowheads are
    // drawn for style 1 only.
    const bool arrows = l.arrowStyle == 1 && (l.arrowEnds & 3) != 0;
    if (doc.recording && arrows) {
        const int16_t kind = (l.arrowEnds & 3) == 3 ? kChartCommentArrowBoth
                             : (l.arrowEnds & 1)    ? kChartCommentArrowFirst
                                                    : kChartCommentArrowSecond;
        ChartEmitComment(kind, {});
        ChartSetPenSize(doc, 0, 0);
        Path(doc, { l.first, l.second }, false);
        ChartSetPenSize(doc, 1, 1);
        ChartEmitComment(kChartCommentArrowEnd, {});
    }
    LinePen(doc, l.line);
    ChartDocPoint a = l.first, b = l.second;
    // Each drawn head moves its end of the shaft back to the middle of the head's base, so that a
    // wide pen does not show beside the tip. Both heads take their direction from the stored end
    // points and not from the shortened ones. The triangles are painted with the pen set just
    // above.
    if (arrows) {
        ChartDocPoint wings[3], base {};
        if (l.arrowEnds & 1) {
            ChartArrowhead(l.first, l.second, l.line.width, wings, &base);
            PaintTriangle(doc, wings);
            a = base;
        }
        if (l.arrowEnds & 2) {
            ChartArrowhead(l.second, l.first, l.line.width, wings, &base);
            PaintTriangle(doc, wings);
            b = base;
        }
    }
    Path(doc, { a, b }, false);
    EndRecordedFrame(doc);
}

// Wraps a stored descriptor as an offscreen without copying pixels: the result refers to the
// descriptor's own image. Any depth other than 32 is treated as 1, and the row length is worked
// out from the frame's width, so the pixels must have been stored with that same row length.
ChartOffscreen RecordOf(const ChartImageDescriptor& d)
{
    ChartOffscreen r {};
    r.pixels = d.image;
    r.size = d.size;
    r.depth = d.depth == 32 ? 32 : 1;
    r.rowBytes = int16_t(ChartOffscreenRowBytes(r.depth, d.frame.right - d.frame.left));
    r.bounds = d.frame;
    return r;
}

// Tests that the handle is live and holds at least row bytes times height, so that a copy does not
// read past the end of the pixels. DrawImage uses the same test to find out whether a rotated
// cache has to be built.
bool UsableImage(const ChartImageDescriptor& d)
{
    const ChartOffscreen r = RecordOf(d);
    Handle h = ChartHandleOf(d.image);
    return r.rowBytes > 0 && ChartIsValidHandle(h) && *h != nullptr &&
           int64_t(TbHandleGetSize(h)) >= int64_t(r.rowBytes) * (d.frame.bottom - d.frame.top);
}

int16_t ImageMode(const ChartDocument& doc, const ChartImageObject& image)
{
    const TbPort* port = TbPortCurrent();
    // Shade 0 clears the image's pixels instead of drawing them. It is tested first, so outside
    // the outline mode it wins over an exclusive-or pen; in the outline mode the image has to
    // show, and the two modes below apply.
    if (image.shade == 0 && doc.outline >= 0)
        return kTbSrcBic;
    if (port != nullptr && port->penMode == kTbPatXor)
        return kTbSrcXor;
    return kTbSrcOr;
}

void DrawImage(ChartDocument& doc, Handle object, bool rotated)
{
    ChartImageObject image = *ChartObjectAs<ChartImageObject>(object);
    if (!UsableImage(image.source))
        return;
    ChartSetForePacked(image.fillColour);
    const TbRect dest = ChartDocToWindowRect(doc, image.head.bounds);
    const int16_t mode = ImageMode(doc, image);
    if (!rotated) {
        if (doc.recording)
            ChartEmitComment(kChartCommentBitmapBegin, {});
        ChartCopyFromOffscreen(doc, RecordOf(image.source), image.shownRect, dest, mode, nullptr);
        if (doc.recording)
            ChartEmitComment(kChartCommentBitmapEnd, {});
        return;
    }
    // The turned bitmap is made at the first rotated draw and kept in the object for later ones. A
    // usable cache is taken as it is, without comparing it with the angle, the source or the shown
    // rectangle, so code that changes one of these has to drop the cache as well.
    if (!UsableImage(image.cache)) {
        ChartOffscreen turned {};
        if (ChartRotateOffscreen(doc, image.head.angle, RecordOf(image.source), image.shownRect, &turned) != 0)
            return;
        // The object is looked up again after the rotation call, and both the stored object and
        // the local copy get the new cache, as the rest of the drawing reads the local one.
        auto* stored = ChartObjectAs<ChartImageObject>(object);
        stored->cache = ChartImageDescriptor { turned.pixels, turned.size, 0, turned.depth, turned.bounds, 0 };
        image.cache = stored->cache;
    }
    // The rotated bitmap is as large as the rotated frame, about the same centre.
    const int16_t w = int16_t(image.cache.frame.right - image.cache.frame.left);
    const int16_t h = int16_t(image.cache.frame.bottom - image.cache.frame.top);
    const int16_t sw = int16_t(image.shownRect.right - image.shownRect.left);
    const int16_t sh = int16_t(image.shownRect.bottom - image.shownRect.top);
    const int32_t cv = (dest.top + dest.bottom) / 2, ch = (dest.left + dest.right) / 2;
    // The turned bitmap is scaled by the same ratio as the source. If 100 shown pixels are drawn
    // 200 wide, a turned bitmap 140 wide is drawn 280 wide. An empty shown rectangle would divide
    // by zero, so the bitmap's own size is used then.
    const int32_t dw = sw > 0 ? int32_t(int64_t(w) * (dest.right - dest.left) / sw) : w;
    const int32_t dh = sh > 0 ? int32_t(int64_t(h) * (dest.bottom - dest.top) / sh) : h;
    // Right and bottom are the left and top plus the full size, so an odd size loses no pixel: a
    // width of 7 runs from 3 left of the centre to 4 right of it.
    const TbRect turnedDest { int16_t(cv - dh / 2), int16_t(ch - dw / 2), int16_t(cv - dh / 2 + dh), int16_t(ch - dw / 2 + dw) };
    if (doc.recording) {
        // The unrotated source through a one-pixel mask, for readers of the comments.
        ChartEmitRotationComments(doc, object);
        TbScopedRegion pixel;
        TbRegionSetRect(pixel, TbRect { dest.top, dest.left, int16_t(dest.top + 1), int16_t(dest.left + 1) });
        ChartCopyFromOffscreen(doc, RecordOf(image.source), image.shownRect, dest, mode, pixel);
        ChartEmitComment(kChartCommentRotateEnd, {});
        ChartEmitComment(kChartCommentPostScriptBegin, {});
    }
    ChartCopyFromOffscreen(doc, RecordOf(image.cache), image.cache.frame, turnedDest, mode, nullptr);
    if (doc.recording)
        ChartEmitComment(kChartCommentPostScriptEnd, {});
}

} // namespace

// The object keeps the given points handle itself and makes no copy, so after success the caller
// must not release it. On failure the handle has not been touched and is still the caller's.
OSErr ChartNewPolygonShape(ChartDocument& doc, Handle points, bool closed, Handle* object)
{
    if (const OSErr e = Made(doc, kChartObjPolygon, object); e != 0)
        return e;
    auto* p = ChartObjectAs<ChartPolygonObject>(*object);
    p->line = NewLineStyle();
    p->points = ChartHandleValue(points);
    if (closed)
        p->head.flags |= kChartFlagClosed;
    ChartShapeBounds(doc, *object);
    return 0;
}

OSErr ChartNewLineShape(ChartDocument& doc, ChartDocPoint first, ChartDocPoint second, Handle* object)
{
    if (const OSErr e = Made(doc, kChartObjLine, object); e != 0)
        return e;
    auto* l = ChartObjectAs<ChartLineObject>(*object);
    l->line = NewLineStyle();
    // The style is set but no end is chosen, so a new line is plain; setting a bit in arrowEnds is
    // enough to make a head appear.
    l->arrowStyle = 1;
    l->arrowEnds = 0;
    l->first = first;
    l->second = second;
    ChartShapeBounds(doc, *object);
    return 0;
}

// The box is that of the whole ellipse, with start and arc in degrees counterclockwise from three
// o'clock. A box with top 3072, left 0, bottom 1024 and right 4096 gives radii of 1024 and 2048
// about the centre (2048, 2048). The object's bounds then enclose only the part of the curve that
// the arc covers, so they can be smaller than the box.
OSErr ChartNewArcShape(ChartDocument& doc, const ChartDocRect& box, int16_t start, int16_t arc, Handle* object)
{
    if (const OSErr e = Made(doc, kChartObjArc, object); e != 0)
        return e;
    auto* a = ChartObjectAs<ChartArcObject>(*object);
    a->line = NewLineStyle();
    a->radiusV = int32_t((int64_t(box.top) - box.bottom) / 2);
    a->radiusH = int32_t((int64_t(box.right) - box.left) / 2);
    a->centre = ChartDocPoint { int32_t((int64_t(box.top) + box.bottom) / 2), int32_t((int64_t(box.left) + box.right) / 2) };
    a->start = start;
    a->arc = arc;
    ChartShapeBounds(doc, *object);
    return 0;
}

OSErr ChartNewRectShape(ChartDocument& doc, const ChartDocRect& bounds, int32_t radius, Handle* object)
{
    if (const OSErr e = Made(doc, kChartObjRect, object); e != 0)
        return e;
    auto* r = ChartObjectAs<ChartRectObject>(*object);
    r->line = NewLineStyle();
    // The bounds are stored as given and nothing is derived from them. An oversized radius is kept
    // as well, and LimitedRadius cuts it down at each drawing.
    r->head.bounds = bounds;
    r->cornerRadius = radius;
    return 0;
}

// The source descriptor refers to the given bitmap handle without copying it. The whole frame is
// shown at first, and the shade is not 0, so ImageMode does not pick the clearing mode.
OSErr ChartNewImageShape(ChartDocument& doc, const ChartDocRect& bounds, Handle bitmap, int16_t depth, const TbRect& frame,
    Handle* object)
{
    if (const OSErr e = Made(doc, kChartObjImage, object); e != 0)
        return e;
    auto* i = ChartObjectAs<ChartImageObject>(*object);
    i->head.bounds = bounds;
    i->source = ChartImageDescriptor { ChartHandleValue(bitmap), bitmap != nullptr ? TbHandleGetSize(bitmap) : 0, 0, depth,
                                       frame, 0 };
    i->fullRect = i->shownRect = frame;
    i->fillKind = 1;
    i->fillColour = 0;
    i->shade = 10000;
    return 0;
}

// Gives 49 points in the reverse of the arc's direction: the first is the arc's end and the last
// its start, an order that ChartShapeHandlePoints relies on. A start of 30 with an arc of 90 runs
// from 120 back to 30 in steps of 1.875 degrees. A wedge adds the centre and the first point
// again, which closes it.
std::vector<ChartDocPoint> ChartArcPoints(const ChartArcObject& a, bool wedge)
{
    std::vector<ChartDocPoint> out;
    // Whole turns change no point; keeping the end within one keeps 16.16 in range.
    const int32_t end = (int32_t(a.start) + a.arc) % 360;
    const Fixed endRadians = TbFixedDivide(Fixed(end * 65536), kChartDegreesPerRadian);
    const Fixed stepRadians = TbFixedDivide(TbFixedDivide(Fixed(int32_t(a.arc) * 65536), Fixed(48 * 65536)), kChartDegreesPerRadian);
    for (int i = 0; i <= 48; ++i) {
        const Fixed angle = endRadians - stepRadians * i;
        const Fract c = TbFixedCosine(angle), s = TbFixedSine(angle);
        out.push_back(ChartDocPoint { int32_t(a.centre.v + int64_t(a.radiusV) * s / kFractOne),
                                      int32_t(a.centre.h + int64_t(a.radiusH) * c / kFractOne) });
    }
    if (wedge && !FullArc(a)) {
        const ChartDocPoint first = out.front();
        out.push_back(a.centre);
        out.push_back(first);
    }
    return out;
}

// Must be called after a change to the points, radii or angles of a polygon, line or arc. The
// result covers the bare geometry, without line width, arrowheads or rotation. Rectangles and
// images return early, since their bounds are not derived, and a polygon without points keeps the
// bounds it had.
void ChartShapeBounds(ChartDocument&, Handle object)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    std::vector<ChartDocPoint> points;
    switch (o->kind) {
    case kChartObjPolygon: {
        Handle list = ChartHandleOf(ChartObjectAs<ChartPolygonObject>(object)->points);
        for (int16_t i = 1; i <= ChartPointCount(list); ++i)
            points.push_back(*ChartPointAt(list, i));
        break;
    }
    case kChartObjLine: {
        const auto* l = ChartObjectAs<ChartLineObject>(object);
        points = { l->first, l->second };
        break;
    }
    case kChartObjArc: points = ChartArcPoints(*ChartObjectAs<ChartArcObject>(object), false); break;
    default: return;
    }
    if (!points.empty())
        PointsBounds(points, &o->bounds);
}

// Scales about the fixed point with horizontal position a and vertical position b; h and v are
// 16.16 factors, and a negative one mirrors. With a = 1000 and h = 131072 (2.0), a point at 1500
// moves to 1000 + 500 * 2 = 2000. The products are 64-bit, as a coordinate times a factor soon
// outgrows 32 bits.
void ChartScaleShape(ChartDocument& doc, Handle object, int32_t a, int32_t b, Fixed h, Fixed v)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    auto scale = [&](ChartDocPoint p) {
        return ChartDocPoint { int32_t(b + (int64_t(p.v) - b) * v / 65536), int32_t(a + (int64_t(p.h) - a) * h / 65536) };
    };
    switch (o->kind) {
    case kChartObjPolygon: {
        Handle list = ChartHandleOf(ChartObjectAs<ChartPolygonObject>(object)->points);
        for (int16_t i = 1; i <= ChartPointCount(list); ++i)
            *ChartPointAt(list, i) = scale(*ChartPointAt(list, i));
        break;
    }
    case kChartObjLine: {
        auto* l = ChartObjectAs<ChartLineObject>(object);
        l->first = scale(l->first);
        l->second = scale(l->second);
        break;
    }
    case kChartObjArc: {
        auto* arc = ChartObjectAs<ChartArcObject>(object);
        arc->centre = scale(arc->centre);
        // Radii stay positive when mirrored; the flip is carried by the start angle alone.
        arc->radiusH = int32_t(std::llabs(int64_t(arc->radiusH) * h / 65536));
        arc->radiusV = int32_t(std::llabs(int64_t(arc->radiusV) * v / 65536));
        // A horizontal mirror turns an angle t into 180 - t and swaps the arc's ends, so the new
        // start is 180 - start - arc and the sweep keeps its sign. An arc from 30 to 120 gets the
        // start 540 - 30 - 90 = 420, taken as 60, and runs to 150.
        if (h < 0)
            arc->start = int16_t(((540 - arc->start - arc->arc) % 360 + 360) % 360);
        if (v < 0) {
            // A vertical mirror turns t into -t, so the new start is the negated old end: 30 with
            // an arc of 90 gives -120, taken as 240. With both factors negative this works on the
            // start already mirrored above.
            int32_t s = -(int32_t(arc->start) + arc->arc) % 360;
            if (s < 0)
                s += 360;
            arc->start = int16_t(s);
        }
        break;
    }
    case kChartObjRect:
    case kChartObjImage: {
        // Mirroring swaps opposite edges, so the two corners are sorted again to keep top above
        // bottom and left before right.
        const ChartDocPoint p1 = scale({ o->bounds.top, o->bounds.left }), p2 = scale({ o->bounds.bottom, o->bounds.right });
        o->bounds = ChartDocRect { std::max(p1.v, p2.v), std::min(p1.h, p2.h), std::min(p1.v, p2.v), std::max(p1.h, p2.h) };
        return;
    }
    default: return;
    }
    ChartShapeBounds(doc, object);
}

// Expects a copy whose handle fields still refer to the original's data, and replaces them with
// duplicates. On failure the fields are set to 0, so that the copy no longer refers to data the
// original owns. The kinds not handled here get no duplicates.
OSErr ChartDuplicateShapeParts(Handle copy)
{
    ChartObject* o = ChartObjectOf(copy);
    if (o == nullptr)
        return paramErr;
    if (o->kind == kChartObjPolygon) {
        auto* p = ChartObjectAs<ChartPolygonObject>(copy);
        Handle points = ChartHandleOf(p->points);
        if (ChartDuplicateHandle(&points) != 0) {
            p->points = 0;
            return memFullErr;
        }
        p->points = ChartHandleValue(points);
    } else if (o->kind == kChartObjImage) {
        auto* i = ChartObjectAs<ChartImageObject>(copy);
        Handle first = ChartHandleOf(i->source.image);
        Handle second = ChartHandleOf(i->cache.image);
        // A source without a live cache gives a copy without one; DrawImage builds it when it is
        // needed.
        const bool hasCache = ChartIsValidHandle(second);
        if (ChartDuplicateHandle(&first) != 0) {
            i->source.image = i->cache.image = 0;
            return memFullErr;
        }
        if (hasCache && ChartDuplicateHandle(&second) != 0) {
            // The first copy goes back: the copy fails whole.
            ChartDisposeHandle(first);
            i->source.image = i->cache.image = 0;
            return memFullErr;
        }
        i->source.image = ChartHandleValue(first);
        i->cache.image = hasCache ? ChartHandleValue(second) : 0;
    }
    return 0;
}

void ChartDrawShape(ChartDocument& doc, Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    const bool rotated = o->angle != 0;
    // Taken before the rotation is set up, because RotationPrologue needs the plain transform
    // later on.
    const ChartTransform unrotated = doc.settings.transform;
    ChartTransform saved {};
    // Images are left out because DrawImage turns the bitmap itself and expects its destination
    // from the unrotated transform. The other kinds turn about the centre of their bounds, so the
    // bounds must be up to date before drawing.
    if (rotated && o->kind != kChartObjImage) {
        const ChartDocPoint centre { int32_t((int64_t(o->bounds.top) + o->bounds.bottom) / 2),
                                     int32_t((int64_t(o->bounds.left) + o->bounds.right) / 2) };
        ChartBeginRotatedDrawing(doc, centre, o->angle, &saved);
    }
    switch (o->kind) {
    case kChartObjRect: DrawRect(doc, object, rotated, unrotated); break;
    case kChartObjArc: DrawArc(doc, object, rotated, unrotated); break;
    case kChartObjPolygon: DrawPolygon(doc, object); break;
    case kChartObjLine: DrawLine(doc, object); break;
    case kChartObjImage: DrawImage(doc, object, rotated); break;
    default: break;
    }
    if (rotated && o->kind != kChartObjImage)
        ChartSetTransform(doc, saved);
    ChartSetPenSize(doc, 1, 1);
}

// Gives the two ends of a line, each point of a polygon, the start and then the end of a partial
// arc, and otherwise the four corners of the bounds, clockwise from the top left. A dead object
// gives an empty list.
std::vector<TbPoint> ChartShapeHandlePoints(ChartDocument& doc, Handle object)
{
    std::vector<TbPoint> out;
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return out;
    switch (o->kind) {
    case kChartObjLine: {
        const auto* l = ChartObjectAs<ChartLineObject>(object);
        out = { ChartTransformToWindow(doc, l->first), ChartTransformToWindow(doc, l->second) };
        return out;
    }
    case kChartObjPolygon: {
        Handle list = ChartHandleOf(ChartObjectAs<ChartPolygonObject>(object)->points);
        for (int16_t i = 1; i <= ChartPointCount(list); ++i)
            out.push_back(ChartTransformToWindow(doc, *ChartPointAt(list, i)));
        return out;
    }
    case kChartObjArc: {
        const ChartArcObject a = *ChartObjectAs<ChartArcObject>(object);
        if (!FullArc(a)) {
            const std::vector<ChartDocPoint> points = ChartArcPoints(a, false);
            // ChartArcPoints runs from end to start, so its last point is the arc's start.
            out = { ChartTransformToWindow(doc, points.back()), ChartTransformToWindow(doc, points.front()) };
            return out;
        }
        break;
    }
    default: break;
    }
    const TbRect r = ChartDocToWindowRect(doc, o->bounds);
    out = { { r.top, r.left }, { r.top, r.right }, { r.bottom, r.right }, { r.bottom, r.left } };
    return out;
}

// Returns 1 for the arc's start, 2 for its end and 0 for neither. The tolerance is a square around
// each end with its edge included, and the start wins when both are in reach. Full arcs are
// refused first, since their handle points are corners and not ends.
int16_t ChartHitArcEnd(ChartDocument& doc, Handle object, TbPoint point, int16_t tolerance)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || o->kind != kChartObjArc || FullArc(*ChartObjectAs<ChartArcObject>(object)))
        return 0;
    const std::vector<TbPoint> ends = ChartShapeHandlePoints(doc, object);
    for (size_t i = 0; i < ends.size(); ++i)
        if (std::abs(ends[i].h - point.h) <= tolerance && std::abs(ends[i].v - point.v) <= tolerance)
            return int16_t(i + 1);
    return 0;
}

void ChartDrawShapeOutline(ChartDocument& doc, Handle object)
{
    // The mode is a counter and not a switch, so nested calls work: from 0 it goes to -1 for this
    // drawing and comes back afterwards.
    --doc.outline;
    ChartDrawShape(doc, object);
    ++doc.outline;
}

// The head is a triangle with a half angle of 22.5 degrees at the tip and sides of 10240 plus
// twice the line width. A width of 256 gives sides of 10752: the base lies about 9934 behind the
// tip, towards the other point, and the wings stand about 4115 to either side of it.
void ChartArrowhead(ChartDocPoint tip, ChartDocPoint other, int32_t width, ChartDocPoint wings[3], ChartDocPoint* base)
{
    const double length = 10.0 * 1024 + 2.0 * width;
    const double dx = double(other.h) - tip.h, dy = double(other.v) - tip.v;
    // The arc tangent covers only the right half plane, so half a turn is added below when the
    // other point lies to the left. Equal horizontal positions are handled apart, as two
    // coinciding points would otherwise give 0 / 0; those get an angle of 90 degrees.
    double angle = dx == 0 ? (dy >= 0 ? M_PI / 2 : -M_PI / 2) : std::atan(dy / dx);
    if (other.h < tip.h)
        angle += M_PI;
    const double along = length * std::cos(M_PI / 8), across = length * std::sin(M_PI / 8);
    const double bh = tip.h + along * std::cos(angle), bv = tip.v + along * std::sin(angle);
    *base = ChartDocPoint { int32_t(std::lround(bv)), int32_t(std::lround(bh)) };
    wings[0] = tip;
    wings[1] = ChartDocPoint { int32_t(std::lround(bv + across * std::cos(angle))), int32_t(std::lround(bh - across * std::sin(angle))) };
    wings[2] = ChartDocPoint { int32_t(std::lround(bv - across * std::cos(angle))), int32_t(std::lround(bh + across * std::sin(angle))) };
}
