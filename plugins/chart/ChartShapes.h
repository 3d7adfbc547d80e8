// The drawn shapes of a chart document: images (bitmaps), polygons, lines with
// arrowheads, arcs and ovals, rectangles with rounded corners. Their creation,
// bounds, scaling, copies, drawing (rotated and into pictures, with the comments
// readers of pictures use) and their handles.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

// Picture comments of the shapes.
enum : int16_t {
    kChartCommentGroupBegin = 140,
    kChartCommentGroupEnd = 141,
    kChartCommentBitmapBegin = 142,
    kChartCommentBitmapEnd = 143,
    kChartCommentPolyBegin = 160,
    kChartCommentPolyEnd = 161,
    kChartCommentPolyClose = 165,
    kChartCommentArrowSecond = 170,
    kChartCommentArrowFirst = 171,
    kChartCommentArrowBoth = 172,
    kChartCommentArrowEnd = 173,
    kChartCommentPostScriptBegin = 190,
    kChartCommentPostScriptEnd = 191,
    kChartCommentRotateBegin = 200,
    kChartCommentRotateEnd = 201,
    kChartCommentRotateCentre = 202,
};

// The image object: its source bitmap's descriptor and the rotated-image cache share
// one layout: the bitmap's handle, its byte size, a 0, its depth (1 or 32), its frame
// (the bitmap's rectangle) and a spare word. One-bit rows are padded to 16 bits,
// 32-bit rows hold 0xAARRGGBB words.
#pragma pack(push, 1)
struct ChartImageDescriptor {
    int32_t image;
    int32_t size;
    int16_t zero;
    int16_t depth;
    TbRect frame;
    int16_t spare;
};
struct ChartImageObject {
    ChartObject head;
    ChartImageDescriptor cache;
    ChartImageDescriptor source;
    TbRect fullRect, shownRect;
    uint8_t spare;
    uint8_t fillKind;
    int32_t fillColour;
    int16_t shade;
};
#pragma pack(pop)
static_assert(sizeof(ChartImageDescriptor) == 22 && sizeof(ChartImageObject) == 98, "the image as stored");

// New objects (detached; their bounds computed). Each answers the memory error.
// The polygon takes the points handle; the image takes the bitmap handle.
OSErr ChartNewPolygonShape(ChartDocument& doc, Handle points, bool closed, Handle* object);
OSErr ChartNewLineShape(ChartDocument& doc, ChartDocPoint first, ChartDocPoint second, Handle* object);
OSErr ChartNewArcShape(ChartDocument& doc, const ChartDocRect& box, int16_t start, int16_t arc, Handle* object);
OSErr ChartNewRectShape(ChartDocument& doc, const ChartDocRect& bounds, int32_t radius, Handle* object);
OSErr ChartNewImageShape(ChartDocument& doc, const ChartDocRect& bounds, Handle bitmap, int16_t depth, const TbRect& frame,
    Handle* object);

// The bounds from the geometry.
void ChartShapeBounds(ChartDocument& doc, Handle object);
// The 49 points of an arc (end angle backwards by arc / 48), the centre and the
// first point again for a wedge.
std::vector<ChartDocPoint> ChartArcPoints(const ChartArcObject& arc, bool wedge);
// Scaling about (a, b) by 16.16 factors; arcs mirror for negative factors.
void ChartScaleShape(ChartDocument& doc, Handle object, int32_t a, int32_t b, Fixed h, Fixed v);
// Copies what the object owns into the copy (a duplicate of its record); on failure
// the copy owns nothing and the answer is the memory error.
OSErr ChartDuplicateShapeParts(Handle copy);
// Draws a rectangle, polygon, arc, line or image object.
void ChartDrawShape(ChartDocument& doc, Handle object);
// The points where the object shows its handles, in the window.
std::vector<TbPoint> ChartShapeHandlePoints(ChartDocument& doc, Handle object);
// Which end handle of an open arc lies within `tolerance` pixels of the window
// point: 1 the start, 2 the end, 0 neither (or a full oval).
int16_t ChartHitArcEnd(ChartDocument& doc, Handle object, TbPoint point, int16_t tolerance);
// The outline of a drag: the shape drawn in the outline mode.
void ChartDrawShapeOutline(ChartDocument& doc, Handle object);
// The arrowhead at tip t pointing away from o, for a line of `width` units: the tip,
// then its two wings, and the base centre where the shaft stops.
void ChartArrowhead(ChartDocPoint tip, ChartDocPoint other, int32_t width, ChartDocPoint wings[3], ChartDocPoint* base);
