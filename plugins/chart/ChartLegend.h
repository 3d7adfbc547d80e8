// Text layout every chart type shares: the legend (one entry per series, a swatch
// and the series' name), the data labels next to slices, bars, points and areas, and
// the text of a label (value, category name, percentage).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct ChartDocument;

// Where a data label is anchored: the element's rectangle in frame coordinates.
struct ChartLabelAnchor {
    TbRect rect;
    int16_t series;
    int32_t category;
    bool negative;
};

// The legend: measured (its rectangle's size set) or drawn at `origin`.
void ChartLayOutLegend(ChartDocument* doc, Handle record, bool draw, int16_t typeCode, TbPoint origin);
// Moves the legend rectangle around `chart` (frame coordinates) by its placement.
void ChartPlaceLegend(const TbRect& chart, Handle record);
// The space the legend takes from the frame when it lies outside: width + 5 + frame
// thickness (left or right), height + 5 + thickness (above or below), else 0.
void ChartLegendExtent(Handle record, int16_t* width, int16_t* height);
int16_t ChartFrameThickness(int16_t penPixels, bool drawn);
TbRect ChartLegendRect(Handle record);
bool ChartLegendShown(Handle record);

// What the handlers call: before the geometry the legend is measured and its space
// taken from the available rectangle; after it the legend is placed.
void ChartLegendTakeSpace(ChartDocument* doc, Handle record, TbRect* available);
void ChartLegendPlace(ChartDocument* doc, Handle record, const TbRect& chart);
void ChartDrawLegend(ChartDocument* doc, Handle record, int16_t typeCode, TbPoint origin);

// The percentage text: two decimals without trailing zeros or separator, the given
// decimal separator; "0" for a total not above 0.
std::string ChartPercentText(double value, double total, char separator = '.');
// The text of one data label of the record's content setting (a carriage return
// separates lines).
std::string ChartLabelText(ChartDocument* doc, Handle record, int16_t series, int32_t category, bool pie);
// A value written with a number format the record keeps (`setting`: the data values'
// or an axis's labels' entry): false when the record keeps none or the host cannot
// format it, so that the plain number stands; an empty text when the format gives
// nothing (no label then).
bool ChartFormatWithStoredFormat(Handle record, uint8_t setting, double value, std::string* text);
// The label's rectangle (frame coordinates) for an anchor, by the record's position
// setting, mirrored for a negative value.
TbRect ChartPlaceDataLabel(uint8_t place, bool negative, bool horizontal, const TbRect& anchor, int16_t width,
                           int16_t height, int16_t axisLine);
void ChartDrawDataLabels(ChartDocument* doc, Handle record, bool horizontal, const std::vector<ChartLabelAnchor>& anchors,
                         TbPoint origin, bool pie = false);
// The rectangles of the labels drawn (frame coordinates).
std::vector<TbRect> ChartDataLabelRects(ChartDocument* doc, Handle record, bool horizontal,
                                        const std::vector<ChartLabelAnchor>& anchors, bool pie = false);
// The anchor whose label holds the point: its series (category for the pie).
bool ChartDataLabelAt(ChartDocument* doc, Handle record, bool horizontal, const std::vector<ChartLabelAnchor>& anchors,
                      TbPoint point, int16_t* index, bool pie = false);
