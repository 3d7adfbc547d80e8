// The plot frame of the 2D charts with axes: the value range of the data, the value
// axis's scale (linear, logarithmic in decimal exponents, dates in day numbers), the
// positions of values and categories, the labels, grid lines and ticks, and the order
// in which the frame is laid out and drawn.
//
// Settings come from the chart record (ChartRecords.h). Coordinates are pixels from
// the chart frame's top left; drawing adds the frame's origin. Every loop along an
// axis is bounded: a stored step that is not a positive finite number is taken as
// automatic, so a damaged record still draws.
#pragma once

#include "plugins/chart/ChartHostCalls.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct ChartDocument;

enum : uint8_t { kChartAxisLinear = 0, kChartAxisLog = 1, kChartAxisDate = 2 };
enum : int16_t { kChartStackNone = 0, kChartStacked = 1, kChartStackProportional = 2 };
// Date units of the steps.
enum : int16_t { kChartUnitDays = 2, kChartUnitWeeks = 3, kChartUnitMonths = 4, kChartUnitYears = 5 };
inline constexpr int16_t kChartMinTickSpacing = 16;
// No axis walks more steps than this, whatever the record says.
inline constexpr int32_t kChartMaxAxisSteps = 2000;

// The value axis's scale in use.
struct ChartScale {
    double minimum = 0, maximum = 1;
    int16_t minorUnit = 1, majorUnit = 1;
    double minorStep = 0.2, majorStep = 1;
    double factor = 1;    // pixels per value unit
    double crossing = 0;
};

// What one computation of a scale starts from.
struct ChartScaleRequest {
    bool twoD = true;
    uint8_t kind = kChartAxisLinear;
    bool autoMin = true, autoMax = true, autoMinor = true, autoMajor = true;
    bool crossingFixed = false;
    double dataMin = 0, dataMax = 1;
    bool measureLabels = false;
};
// Lays the labels of a candidate scale out in measure mode: true when two
// consecutive labels overlap.
using ChartLabelOverlap = bool (*)(const ChartScale& scale, void* context);

// The largest power of ten strictly below the larger magnitude (0.1 for 0).
double ChartBaseUnit(double dataMin, double dataMax);
// The scale of an axis `length` pixels long. `scale` holds the stored values on the
// way in (used where the request says fixed). An unknown kind leaves it untouched.
void ChartComputeScale(const ChartScaleRequest& request, int32_t length, int16_t minSpacing, ChartScale* scale,
                       ChartLabelOverlap overlap = nullptr, void* context = nullptr);
// A date stepped by (unit, count); back never below day 1.
int32_t ChartStepDate(int32_t days, int16_t unit, int32_t count, bool forward);

// The value range pass: writes the data minimum and maximum (in axis units) into the
// record.
void ChartValueRangePass(ChartDocument* doc, Handle record, int16_t stacking);
// A series value in axis units (log: the decimal exponent, 0 when not above 0).
double ChartAxisValue(ChartDocument* doc, Handle record, int16_t series, int32_t category);
// The raw value of a series at a category, and whether the series has one there.
bool ChartRawValue(ChartDocument* doc, Handle record, int16_t series, int32_t category, double* value);
int16_t ChartSeriesCountOf(Handle record);
int32_t ChartCategoryCountOf(Handle record);

// The record's scale and its settings; reading mends what a damaged record holds.
ChartScale ChartReadScale(Handle record);
void ChartWriteScale(Handle record, const ChartScale& scale);
ChartScaleRequest ChartRequestOf(Handle record);

struct ChartFrameLayout {
    TbRect plot {};
    bool horizontal = false;
    bool valueReversed = false, categoryReversed = false, onBoundaries = false;
    int16_t categories = 1;
    int16_t dx = 0, dy = 0;
    int16_t valueLine = 0;      // the value axis line: x (vertical) or y (horizontal)
    int16_t categoryLine = 0;   // the category axis line at the crossing value
};
ChartFrameLayout ChartFrameOf(Handle record, bool horizontal);

// Positions along the axes, in the frame's coordinates.
int16_t ChartValuePosition(const ChartFrameLayout& f, const ChartScale& s, double v);
// The start of category `index` (from 1) along the category axis and a division's
// length; categories on the boundaries stand at the start.
double ChartCategoryStart(const ChartFrameLayout& f, int32_t index);
double ChartDivision(const ChartFrameLayout& f);

// The values at which the ticks and grid lines of the value axis stand (bounded).
std::vector<double> ChartValueSteps(const ChartScale& s, uint8_t kind, bool major);

// Layout and drawing of the frame; `horizontal` picks the orientation. Lay out
// computes the scale, the axis lines, the label interval and writes the plot back.
void ChartLayOutFrame(ChartDocument* doc, Handle record, bool horizontal);
// The layout's plot inset so that labels and titles fit inside the frame.
void ChartFitFrame(ChartDocument* doc, Handle record, bool horizontal, const TbRect& available);
void ChartDrawFrame(ChartDocument* doc, Handle record, bool horizontal, TbPoint origin);
// The clip of the data: the plot enlarged by one pixel to the bottom and right
// (with a depth, the plot moved by it joined with the side walls' box).
TbRect ChartDataClip(Handle record, bool horizontal, TbPoint origin);
// True when the point (frame coordinates) lies on a grid line: part 6 major or 7
// minor, axis 1 value or 0 category.
bool ChartGridlineHit(Handle record, bool horizontal, TbPoint point, int16_t* part, int16_t* axis);
// The axes' own parts under a point (frame coordinates): their labels (part 4), titles
// (5) and lines (3, within 3 pixels), with the axis (1 value, 0 category).
bool ChartAxisPartHit(ChartDocument* doc, Handle record, bool horizontal, TbPoint point, int16_t* part, int16_t* axis);
// A string or text value as a length-prefixed string (at most 255 characters);
// false for a value of another kind.
bool ChartValueAsText(const ChartTypedValue& value, uint8_t* text);
// The value axis's label of a step (a decimal exponent on a logarithmic axis, a day
// number on a date axis), in the labels' number format when the record keeps one.
void ChartValueLabelText(Handle record, double step, uint8_t* text);
// The interval of category labels that keeps labels `widest` pixels wide apart.
int16_t ChartCategoryLabelInterval(int32_t axisLength, int32_t widest, int32_t categories);
// The rectangle of a text of the axis labels' style.
int16_t ChartTextWidth(const uint8_t* text);
int16_t ChartTextHeight();
