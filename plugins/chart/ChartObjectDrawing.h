// Drawing one object by its kind, the objects of a list that meet a rectangle, the
// pen and fill of an object's attributes, the rotation comments, and the small object
// utilities: flag setters, counters, bounds and centre, the extra information block,
// the kind codes of the format dialogs and angle normalisation. ChartDrawObject and
// ChartDrawObjectList are declared in ChartDrawing.h.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

// A picture comment with its data (none when empty) into the current port.
void ChartEmitComment(int16_t kind, const std::vector<uint8_t>& data);
// 202 (half width and half height, 16.16) and 200 (0, 360 - angle, the angle 16.16)
// for a rotated object; nothing unless recording.
void ChartEmitRotationComments(const ChartDocument& doc, Handle object);

// The pen of a line attribute: the width comment while recording, 2 pt at least with
// the thick-lines switch, black in monochrome. Gives the pen size in pixels.
int16_t ChartSetPenForLine(ChartDocument& doc, const ChartLineStyle& style);
// The fill colour (and pattern) of a fill attribute; false for kind 0.
bool ChartSetFillColour(ChartDocument& doc, const ChartFillStyle& style, TbPattern* pattern);
// Fills and frames the object's rectangle through the document's transform (a
// rotated object as its rotated polygon).
void ChartFillFrameObject(ChartDocument& doc, bool fill, bool frame, Handle object, const ChartFillStyle& fillStyle,
    const ChartLineStyle& lineStyle);

// Draws every object of the list whose bounds meet the rectangle; groups member by
// member.
void ChartDrawListInRect(ChartDocument& doc, const ChartDocRect& rect, Handle list);

// Flag setters. Selected: the objects of the list (not their members); deselecting
// a chart clears its selected part. The others enter groups.
void ChartSetSelectedFlag(ChartDocument& doc, bool value, Handle list);
void ChartSetChangedFlag(ChartDocument& doc, bool value, Handle object);
// Locked is the inverse of the value (an object is unlocked when drawable).
void ChartSetDrawableFlag(ChartDocument& doc, bool value, Handle object);
void ChartSetMarkedFlag(ChartDocument& doc, bool value, Handle object);
void ChartSetDeletedFlag(ChartDocument& doc, bool value, Handle object);
int16_t ChartCountSelected(Handle list);
int16_t ChartCountMarked(Handle list);

void ChartObjectBoundsOf(Handle object, int32_t* top, int32_t* left, int32_t* bottom, int32_t* right);
void ChartObjectSizeOf(Handle object, int32_t* width, int32_t* height);
ChartDocPoint ChartObjectCentre(Handle object);
int32_t ChartObjectIdOf(Handle object);
// The bytes after the kind's fixed part (as many as the length byte says).
std::vector<uint8_t> ChartObjectExtraInfo(Handle object);
OSErr ChartSetObjectExtraInfo(Handle object, const std::vector<uint8_t>& info);

// The kind code of the format dialogs: text 1, picture 3, chart 5, image 4,
// rectangle 6, polygon 7, oval 8, open arc 9, line 10, group 11; 0 otherwise.
int16_t ChartObjectKindCode(Handle object);
// The clip becomes the rectangle within the region.
void ChartClipToRectInRegion(const TbRect& rect, TbRgnHandle region);
bool ChartIsDrawable(Handle object);
// 1..359 to (360 - a) mod 360; 0 and negative angles to -a.
int16_t ChartNormaliseAngle(int16_t angle);
