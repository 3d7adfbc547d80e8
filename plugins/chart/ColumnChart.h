// Column charts (type 2: clusters of bars side by side, overlapping, stacked or
// stacked to 100 percent, standing or lying, flat or with a depth) and picture charts
// (type 3: the same bars filled with each series' picture).
//
// The type block (at the record's type data): the bar array handle, horizontal (u8),
// stacking (u8), overlap and gap (i16 percent); a picture chart adds the horizontal
// and vertical alignment, width and height modes (u8 each) and its picture list (an
// i16 count, then a picture handle per series).
#pragma once

#include "plugins/chart/ChartTypeHandlers.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct ChartDocument;

inline constexpr int32_t kColumnHorizontal = 4;
inline constexpr int32_t kColumnStacking = 5;
inline constexpr int32_t kColumnOverlap = 6;
inline constexpr int32_t kColumnGap = 8;
inline constexpr int32_t kPictureHAlign = 10;
inline constexpr int32_t kPictureVAlign = 11;
inline constexpr int32_t kPictureWidthMode = 12;
inline constexpr int32_t kPictureHeightMode = 13;
inline constexpr int32_t kPictureList = 14;

// The parameter of messages 23 and 24: the series as the language names it (element
// kind 8, series times 100) and its picture (taken over by a set).
struct ChartSeriesPictureMessage {
    int32_t number;
    Handle picture;
};

const Chart2DType& ChartColumnType();
const Chart2DType& ChartPictureType();
int16_t ChartPictureMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record);

// The bars of a laid-out chart, in category order and within a category in series
// order (frame coordinates, the back face of a bar with depth).
std::vector<TbRect> ChartColumnBars(Handle record);
int16_t ChartColumnBarCount(Handle record);

// A cluster's layout along the category axis: the bar width and the step from one
// series' bar to the next, and the offset of the first bar in its slot.
struct ChartClusterLayout {
    double width, step, first;
};
ChartClusterLayout ChartLayOutCluster(double slot, int16_t series, int16_t overlap, int16_t gap);

// A picture chart's picture of a series (null when it has none).
Handle ChartSeriesPicture(Handle record, int16_t series);
// The tiles of a picture in a bar: their rectangles for the alignment and modes.
std::vector<TbRect> ChartPictureTiles(const TbRect& bar, int16_t pictureWidth, int16_t pictureHeight, uint8_t hAlign,
                                      uint8_t vAlign, uint8_t widthMode, uint8_t heightMode);
