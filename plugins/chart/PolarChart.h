// The polar chart (type 7): series in pairs, radii then angles in degrees, drawn
// around the centre of a square plot; angle 0 points up and angles grow clockwise.
// The value axis is the radial axis. Its type block is one 16-bit option value.
#pragma once

#include "plugins/chart/ChartDataModel.h"
#include "toolbox/Types.h"

#include <cstdint>

struct ChartDocument;


// The geometry of a laid-out polar chart, in the frame's coordinates.
TbPoint ChartPolarCentre(Handle record);
int16_t ChartPolarOuterRadius(Handle record);
// The offset from the centre of radius r (pixels) at angle a (degrees), in 16.16
// arithmetic.
TbPoint ChartPolarOffset(int32_t r, double degrees);
// Point `point` (from 1) of pair `pair` (from 1).
TbPoint ChartPolarPoint(ChartDocument* doc, Handle record, int16_t pair, int32_t point);

int16_t ChartPolarMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record);
