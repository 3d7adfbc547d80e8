// Where a chart's values come from: the records of a table's current selection (one
// field for the categories, a field or formula per series) through the host calls,
// or a rectangle of tab-delimited text pasted from the clipboard.
//
// A fetch never changes what it was given: it hands back new columns, and on any
// failure it releases what it made. It always puts the selection back at the
// position it found.
#pragma once

#include "plugins/chart/ChartData.h"
#include "toolbox/Types.h"

#include <cstdint>

struct ChartDocument;

enum : int16_t {
    kChartErrTooManyCategories = 28,
    kChartErrTooFewSeries = 29,
    kChartErrTooManyYValues = 30,
    kChartErrSeriesNotNumeric = 56,
    kChartErrTextNotRectangle = 57,
    kChartErrEmptySelection = 65,
};
// What a host call answers while it is not served; a formula it meets is refused.
inline constexpr int16_t kChartHostRefused = -1;
inline constexpr int32_t kChartMaxTextCells = 32767;
inline constexpr ResType kChartScrapText = 0x54455854; // 'TEXT'

// Reads the selection of `table` into a new categories column and a new series list
// (a copy of `seriesList` with the fetched columns). Formula series are evaluated
// only when `evaluateFormulas`; otherwise, and when the host refuses a formula, the
// series keeps a copy of the column it held (sized to the new count).
int16_t ChartFetchSelection(ChartDocument* doc, int16_t table, int16_t categoryField, Handle seriesList,
                            bool evaluateFormulas, Handle* categories, Handle* fetchedSeries);
// A kind 0 column with one name per series.
int16_t ChartFetchSeriesNames(ChartDocument* doc, int16_t table, Handle seriesList, Handle* names);

// Pasted text.
struct ChartCell {
    const uint8_t* text;
    int32_t length;
};
// Columns and rows of a tab and return separated rectangle (trailing returns
// ignored; CR LF is one break); 57 when it is no usable rectangle.
int16_t ChartTextShape(const uint8_t* text, int32_t length, int32_t* columns, int32_t* rows);
// kChartValueNone for an empty cell; else a date (4), real (1), integer (8),
// long (9) or a string (0) of its first 255 characters.
ChartTypedValue ChartParseCell(const uint8_t* text, int32_t length, uint8_t decimal = 0, int16_t dateOrder = -1);
// The kind a column of cells takes, and for strings the longest cell; `series`
// makes an all-empty column integer instead of string.
int16_t ChartColumnKind(const ChartCell* cells, int32_t count, bool series, int16_t* maxLength,
                        uint8_t decimal = 0, int16_t dateOrder = -1);
int16_t ChartDataFromText(ChartDocument* doc, const uint8_t* text, int32_t length, Handle* categories,
                          Handle* seriesList, Handle* names);
// The same from the scrap's 'TEXT'; -102 when it holds none.
int16_t ChartDataFromScrap(ChartDocument* doc, Handle* categories, Handle* seriesList, Handle* names);
