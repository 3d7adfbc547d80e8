// The pie chart (type 6): one slice per category, sized by the category's share of
// the absolute values of all series; no axes. Slices can be pulled out of the pie
// (explosion) and the pie turned by a start angle.
//
// The type block: the slice array handle, the radius (16.16), the centre h and v and
// the start angle (i16, degrees clockwise from twelve o'clock), 6 further bytes. The
// slice array: an i16 count, then per slice the explosion (16.16 share of the radius)
// and its start and arc (i16 degrees clockwise from the start angle).
#pragma once

#include "plugins/chart/ChartTypeHandlers.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct ChartDocument;

inline constexpr int32_t kPieRadius = 4;
inline constexpr int32_t kPieCentreH = 8;
inline constexpr int32_t kPieCentreV = 10;
inline constexpr int32_t kPieStartAngle = 12;

struct ChartSlice {
    Fixed explosion;
    int16_t start, arc;
};

const Chart2DType& ChartPieType();
int16_t ChartPieMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record);

std::vector<ChartSlice> ChartPieSlices(Handle record);
// Slices of the category totals of absolute values (the last one ends at 360).
std::vector<ChartSlice> ChartSlicesOf(const std::vector<double>& totals);
// A slice's exploded centre and its outline (the centre, then points along the arc).
TbPoint ChartSliceCentre(Handle record, int16_t slice);
std::vector<TbPoint> ChartSliceOutline(Handle record, int16_t slice, int32_t segments);
// The explosion command: slice 0 sets every slice; a negative percent or slice, or a
// slice above the count, changes nothing. True when it was applied.
bool ChartExplodeSlice(ChartDocument* doc, Handle record, int16_t slice, int16_t percent);

// The slice label settings of messages 32 and 33.
struct ChartPieLabelSettings {
    int16_t place;        // 0 none, 1 inside, 2 outside
    int16_t content;      // 1 to 5
    int16_t orientation;  // 0 to 3
    uint8_t format[256];
};
