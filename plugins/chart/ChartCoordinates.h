// Document coordinates: document units (1/1024 point, v up) to window pixels and
// back through the zoom and the scroll origin, the transform of rotated drawing,
// pens and lines in document units, the layout grid, point lists and document
// rectangles.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>

// No position (placement routines answer it when there is nothing to place
// against), and a pixel coordinate far outside every window.
inline constexpr int32_t kChartNoPosition = int32_t(0x83000000u);
inline constexpr int16_t kChartFarPixel = -32000;
// Degrees to radians: the 16.16 divisor the chart uses everywhere it turns angles.
inline constexpr Fixed kChartDegreesPerRadian = 3753576;

// Conversions.
int16_t ChartDocToPixels(const ChartDocument& doc, int32_t value);
int32_t ChartPixelsToDoc(const ChartDocument& doc, int16_t pixels);
int32_t ChartPixelsToDocLarge(const ChartDocument& doc, int32_t pixels);
int32_t ChartDocToPixelsReal(const ChartDocument& doc, int32_t value);
int16_t ChartDocToWindowH(const ChartDocument& doc, int32_t h);
int16_t ChartDocToWindowV(const ChartDocument& doc, int32_t v);
int32_t ChartWindowToDocH(const ChartDocument& doc, int16_t h);
int32_t ChartWindowToDocV(const ChartDocument& doc, int16_t v);
Fixed ChartDocToFixedH(const ChartDocument& doc, int32_t h);
Fixed ChartDocToFixedV(const ChartDocument& doc, int32_t v);
int32_t ChartFixedToDocH(const ChartDocument& doc, Fixed h);
int32_t ChartFixedToDocV(const ChartDocument& doc, Fixed v);
TbPoint ChartDocToWindowPoint(const ChartDocument& doc, ChartDocPoint p);
ChartDocPoint ChartWindowToDocPoint(const ChartDocument& doc, TbPoint p);
TbRect ChartDocToWindowRect(const ChartDocument& doc, const ChartDocRect& r);
ChartDocRect ChartWindowToDocRect(const ChartDocument& doc, const TbRect& r);
TbRect ChartDocToWindowRectAtActualSize(ChartDocument& doc, const ChartDocRect& r);
ChartDocRect ChartWindowToDocRectAtActualSize(ChartDocument& doc, const TbRect& r);
ChartDocPoint ChartTransformPoint(const ChartDocument& doc, ChartDocPoint p);
TbPoint ChartTransformToWindow(const ChartDocument& doc, ChartDocPoint p);

// Fixed point.
Fixed ChartIntToFixed(int16_t n);
int32_t ChartFixedRound(Fixed f);
Fixed ChartDocToFixed(int32_t value);
int32_t ChartFixedToDoc(Fixed f);
Fract ChartRoundFraction(Fract f);
// The value with its fraction cut to 1/64, as a numerator over the smallest power of
// two from 1 to 64.
void ChartFixedToRatio(Fixed f, int16_t* numerator, int16_t* denominator);

// The view and the transform.
void ChartResetView(ChartDocument& doc);
void ChartSetTransformIdentity(ChartDocument& doc);
bool ChartIsTransformIdentity(const ChartTransform& t);
void ChartTranslateTransform(ChartDocument& doc, int32_t dh, int32_t dv);
// angle: 16.16 degrees.
void ChartRotateTransform(ChartDocument& doc, Fixed angle);
void ChartInvertTransform(ChartDocument& doc);
void ChartGetTransform(const ChartDocument& doc, ChartTransform* t);
void ChartSetTransform(ChartDocument& doc, const ChartTransform& t);
void ChartSetZoom(ChartDocument& doc, Fixed zoom);
void ChartMultiplyZoom(ChartDocument& doc, Fixed factor);
void ChartGetOrigin(const ChartDocument& doc, int32_t* h, int32_t* v);
void ChartSetOrigin(ChartDocument& doc, int32_t h, int32_t v);
void ChartGetWindowOffset(const ChartDocument& doc, int16_t* h, int16_t* v);
void ChartSetWindowOffset(ChartDocument& doc, int16_t h, int16_t v);
// An object drawn rotated about its centre by whole degrees: the transform before is
// given back in `saved`, to be set again after.
void ChartBeginRotatedDrawing(ChartDocument& doc, ChartDocPoint centre, int16_t degrees, ChartTransform* saved);

// Pens and lines in document units (in the current port).
void ChartSetLineWidth(ChartDocument& doc, int16_t width);
void ChartSuspendPenScaling(ChartDocument& doc);
void ChartResumePenScaling(ChartDocument& doc);
void ChartMoveToDoc(const ChartDocument& doc, int32_t h, int32_t v);
void ChartLineToDoc(const ChartDocument& doc, int32_t h, int32_t v);
void ChartFrameRectDoc(const ChartDocument& doc, const ChartDocRect& r);
void ChartPolylineDoc(const ChartDocument& doc, Handle points, bool closed);
// Angles in degrees, counter-clockwise from three o'clock; `inPath` continues a path
// from the pen instead of moving to the first point.
void ChartArcDoc(const ChartDocument& doc, ChartDocPoint centre, int32_t radiusV, int32_t radiusH, int16_t start,
    int16_t arc, int16_t segments, bool inPath);
ChartDocPoint ChartRotatePointDoc(ChartDocPoint p, ChartDocPoint centre, int16_t degrees);
// Picture comment 182: a line width as a fraction of the pen.
void ChartEmitLineWidthComment(int16_t numerator, int16_t denominator);
void ChartLineWidthRatio(const ChartDocument& doc, int32_t width, int16_t* numerator, int16_t* denominator);

// The grid.
ChartDocPoint ChartSnapToGrid(const ChartDocument& doc, ChartDocPoint p);
int32_t ChartGridOriginH(const ChartDocument& doc);
int32_t ChartGridOriginV(const ChartDocument& doc);

// Placement. The target of pasted or new objects: the selection's bounds when given,
// else a square of hex 36000 units whose top-left corner is the last click when it
// lies in the visible area (the chart view), else the visible area's centre.
ChartDocRect ChartPlacementTarget(const ChartDocument& doc, const ChartDocRect* selectionBounds, const TbPoint* lastClick);
// The default frame of a new chart in the window: the visible area cut to the size
// of `area` (the page area, or the document area for charts of creation kind 3) in
// each direction, inset by 10 pixels; false (no position) when nothing is left.
bool ChartDefaultChartFrame(const ChartDocument& doc, const ChartDocRect& area, TbRect* frame);

// Point lists: a 16-bit count and that many points (v, h as 32-bit values).
Handle ChartNewPointList(int16_t count);
OSErr ChartResizePointList(Handle list, int16_t count);
int16_t ChartPointCount(Handle list);
ChartDocPoint* ChartPointAt(Handle list, int16_t index); // 1-based; null outside
bool ChartGetPointHV(Handle list, int16_t index, int32_t* h, int32_t* v);
bool ChartSetPointHV(Handle list, int16_t index, int32_t h, int32_t v);
int16_t ChartFindPoint(Handle list, ChartDocPoint p);
OSErr ChartAppendPoint(Handle list, ChartDocPoint p);
void ChartOffsetPoints(Handle list, int32_t dh, int32_t dv);
void ChartScalePoints(Handle list, ChartDocPoint centre, Fixed scaleH, Fixed scaleV);
ChartDocRect ChartPointListBounds(Handle list);

// Document rectangles.
bool ChartRectsIntersect(const ChartDocRect& a, const ChartDocRect& b);
void ChartInsetDocRect(ChartDocRect* r, int32_t dh, int32_t dv);
void ChartExtendDocRect(ChartDocRect* r, ChartDocPoint p);
void ChartUnionDocRect(const ChartDocRect& a, const ChartDocRect& b, ChartDocRect* out);
void ChartScaleDocRect(ChartDocRect* r, ChartDocPoint centre, Fixed scaleH, Fixed scaleV);
bool ChartPointsEqual(ChartDocPoint a, ChartDocPoint b);
