// The XY chart (type 8; created as 80 it takes its X values from the categories):
// points by two numeric coordinates on their own value axes, marked, joined and
// with each curve's least-squares regression line. Its 110-byte type block follows
// the 2D record, which grows to 754 bytes; stored, its eight reals are 10-byte
// big-endian extended reals and its two step units are big-endian too, so a block
// reads the same on any host.
#pragma once

#include "plugins/chart/ChartAxes.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

struct ChartDocument;

enum : int32_t {
    kChartXYRecordSize = 754,
    kChartXYBlock = 644,
    kChartXYBlockSize = 110,
    // Offsets in the block.
    kXYKind = 0,
    kXYOption = 2,
    kXYAutoMin = 4,
    kXYAutoMax = 5,
    kXYAutoMinor = 6,
    kXYAutoMajor = 7,
    kXYDataMin = 8,
    kXYDataMax = 18,
    kXYMin = 28,
    kXYMax = 38,
    kXYMinorUnit = 48,
    kXYMinorStep = 50,
    kXYMajorUnit = 60,
    kXYMajorStep = 62,
    kXYFactor = 72,
    kXYCrossing = 82,
    kXYRegression = 92,
    kXYSharedX = 96,
    kXYShape = 106,
    kXYLineKind = 107,
    kXYShowRegression = 108,
};
inline constexpr int32_t kChartRegressionSize = 26;

struct ChartRegression {
    double slope = 0;
    bool vertical = false;
    double intercept = 0;
    double meanX = 0;
};

// The block of an XY record (null for a record too small to hold one).
uint8_t* ChartXYBlock(Handle record);
bool ChartXYSharedX(Handle record);
int16_t ChartXYCurveCount(Handle record);
// The X axis's scale in use, and one written back.
ChartScale ChartXYScale(Handle record);
void ChartXYSetScale(Handle record, const ChartScale& scale);
// Curve c's point k (both from 1) in the frame's coordinates.
TbPoint ChartXYPoint(ChartDocument* doc, Handle record, int16_t curve, int32_t point);
// The regression of curve c from its points (axis units).
ChartRegression ChartXYRegressionOf(ChartDocument* doc, Handle record, int16_t curve);
// The regression records as built (false when none are).
bool ChartXYStoredRegression(Handle record, int16_t curve, ChartRegression* out);
// The screen point of the values (x, y) in axis units, without the clamp to the
// axes' minimum.
TbPoint ChartXYScreenPoint(Handle record, double x, double y);

// A tip of a point of a chart whose curves are pairs of series: the category name
// of point k, the curve's legend entry (the pair's names joined by a hyphen, or the
// series' name when `pairs` is false) after `nameJoin`, then the two values after " : "
// joined by `valueJoin`; into text[256].
void ChartPairTipText(ChartDocument* doc, Handle record, int16_t curve, int32_t k, bool pairs, const std::string& first,
                      const std::string& second, const char* nameJoin, const char* valueJoin, uint8_t* text);
// A value as a tip shows it: a date as a date, else the number.
std::string ChartTipNumber(double value, bool date);

int16_t ChartXYMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record);
