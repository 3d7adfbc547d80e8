// The area chart (type 1): each series a filled polygon between the category axis
// line and the line through its values, the categories on the division boundaries;
// stacked, stacked to 100 percent, lying, or with each unstacked series one depth
// step behind the previous. It keeps no computed geometry: drawing and hit tests work
// from the data.
//
// The type block: horizontal and stacking (u8 each).
#pragma once

#include "plugins/chart/ChartTypeHandlers.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct ChartDocument;

inline constexpr int32_t kAreaHorizontal = 0;
inline constexpr int32_t kAreaStacking = 1;

const Chart2DType& ChartAreaType();
// The points of series k (frame coordinates, moved by its depth step) and its base
// line's two ends: the outline of its area.
std::vector<TbPoint> ChartAreaOutline(ChartDocument* doc, Handle record, int16_t series);
