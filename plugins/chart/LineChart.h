// Line charts (type 4: the points of each series joined by lines, with or without a
// square symbol on each point; ribbons with a depth) and symbol charts (type 5: the
// symbols only). One handler serves both.
//
// The type block: the point array handle, horizontal, stacked (0 or 1) and with
// symbols (u8 each). The point array: an i32 count, then per point the 8 x 8 square
// around it, in category order and within a category in series order.
#pragma once

#include "plugins/chart/ChartTypeHandlers.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct ChartDocument;

inline constexpr int32_t kLineHorizontal = 4;
inline constexpr int32_t kLineStacked = 5;
inline constexpr int32_t kLineSymbols = 6;

const Chart2DType& ChartLineType(int16_t code);
int16_t ChartLineMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record);

std::vector<TbRect> ChartLineSquares(Handle record);
TbPoint ChartLinePoint(Handle record, int16_t series, int32_t category);
// What the options dialog's choice makes of the chart: 1 symbols only (type 5), 2
// lines, 3 lines with symbols (type 4).
int16_t ChartSetLineChoice(ChartDocument* doc, Handle record, int16_t choice);
