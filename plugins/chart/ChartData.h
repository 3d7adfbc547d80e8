// The chart's value columns and series lists, the reduction of a column to its
// distinct values, sums per group, and the chart's own day numbers.
//
// A data column is a handle: i16 kind, i16 entry size, i32 entry count, then the
// entries (numbered from 1). A text column owns every entry's text handle.
// A series list is a handle: i16 count, then 10-byte entries (i16 source, i32 formula
// handle, i32 data column handle); the list owns both handles of every entry.
// Everything lives in memory only, in the machine's byte order.
//
// Day numbers count from day 1 = 1 January of year 0 with a leap year every fourth
// year and no century rule. Stored charts hold them, so they never mix with the
// host's own date arithmetic.
#pragma once

#include "plugins/chart/ChartHostCalls.h"
#include "toolbox/Types.h"

#include <cstdint>

struct ChartDocument;

inline constexpr int32_t kChartColumnHeader = 8;
inline constexpr int32_t kChartSeriesEntrySize = 10;
inline constexpr int16_t kChartErrMemory = -108;

struct ChartSeriesEntry {
    int16_t source;      // > 0 a field of the chart's table, 0 a text formula, < 0 tokens
    int32_t formula;     // handle
    int32_t column;      // handle of the entry's data column
};

struct ChartDate {
    int16_t day, month, year;
};

// Columns.
int16_t ChartEntrySizeOfKind(int16_t kind, int16_t maxLength);
int16_t ChartNewValueCell(ChartDocument* doc, int16_t kind, int16_t maxLength, int32_t count, Handle* column);
int16_t ChartColumnKindOf(Handle column);
int16_t ChartColumnEntrySize(Handle column);
int32_t ChartColumnCount(Handle column);
// Keeps the entries that remain (text handles of dropped entries are released); on
// failure the old count stays.
int16_t ChartResizeColumn(Handle column, int32_t count);
// The entry as a typed value of the column's kind; false outside the column.
bool ChartGetColumnValue(ChartDocument* doc, int32_t index, ChartTypedValue* value, Handle column);
// Writes entry `index`; a string is cut to the column's maximum length. A text entry
// takes the value's handle over (the handle it held before is released).
bool ChartCopyTypedValue(ChartDocument* doc, int32_t index, const ChartTypedValue& value, Handle column);
// Real, date (as a day number), integer and long entries as a number; with `log` the
// decimal logarithm for values above 0, else 0. Other kinds give 0.
double ChartColumnNumber(ChartDocument* doc, bool log, int32_t index, Handle column);
int16_t ChartDuplicateColumn(Handle column, Handle* copy);
void ChartDisposeDataColumn(Handle* column);

// Series lists.
int16_t ChartNewValueArray(int32_t count, Handle* list);
int16_t ChartSeriesCount(Handle list);
bool ChartGetSeries(Handle list, int16_t index, ChartSeriesEntry* entry);
bool ChartSetSeries(Handle list, int16_t index, const ChartSeriesEntry& entry);
// Entries dropped by shrinking are released; new ones are zero.
int16_t ChartResizeValueArray(Handle list, int32_t count);
int16_t ChartAppendSeries(Handle list, const ChartSeriesEntry& entry);
void ChartDeleteSeries(Handle list, int16_t index);
// A copy with its own formula handles and columns; nothing is left on failure.
// With `withColumns` false the copy's columns are empty (for a fetch).
int16_t ChartDuplicateValueArray(Handle list, Handle* copy, bool withColumns = true);
void ChartDisposeValueArray(Handle* list);

// Style lists: an i16 count then `entrySize`-byte entries. New entries of a 14-byte
// fill list take the document's series palette cyclically when `fromPalette` and a
// palette exists; otherwise kind 1, index 0, colour 0.
int16_t ChartSetStyleListCount(Handle list, int32_t count, int32_t entrySize, bool fromPalette,
                               Handle palette = nullptr);

// Equality of two entries of a column's kind.
bool ChartValuesEqual(int16_t kind, const uint8_t* a, const uint8_t* b);
// Reduces the column to its distinct values; the map (i32 count, then one group
// number from 1 per old entry) or null when the column already was distinct or
// memory failed (*error tells).
Handle ChartDistinctValues(ChartDocument* doc, Handle column, int16_t* error = nullptr);
// Replaces every series column by its sums per group; integer sums that overflow
// become long, long sums that overflow become real.
int16_t ChartSumByGroup(ChartDocument* doc, int32_t groups, Handle map, Handle seriesList);

// Day numbers.
int32_t ChartDaysFromDate(int32_t day, int32_t month, int32_t year);
ChartDate ChartDateFromDays(int32_t days);
enum : int16_t { kChartIntervalDays = 2, kChartIntervalWeeks = 3, kChartIntervalMonths = 4 };
int32_t ChartAddInterval(int32_t days, int16_t unit, int32_t count);
int32_t ChartSubtractInterval(int32_t days, int16_t unit, int32_t count);
// "n/n/n" in the date order (0 m-d-y, 1 d-m-y, 2 y-m-d, 3 m-y-d, 4 d-y-m, 5 y-d-m);
// 0 when the text is not such a date. A negative order takes the globals' one.
int32_t ChartParseDate(const uint8_t* text, int16_t order = -1);
// The day number as "n/n/n" in the date order, into text[256].
void ChartDateText(int32_t days, uint8_t* text, int16_t order = -1);

// Equal categories merged: the categories reduced to their distinct values and every
// series summed per category. 28 when more than 32,767 categories remain.
int16_t ChartMergeCategories(ChartDocument* doc, Handle categories, Handle seriesList);
// A cross table: one category per distinct value of `rows`, one series per distinct
// value of `columns` (named by it), each cell the sum of its values (reals add, dates
// are copied, integers widen to long and longs to real on overflow). The inputs stay.
int16_t ChartCrossTable(ChartDocument* doc, Handle rows, Handle columns, Handle values, Handle* categories,
                        Handle* seriesList, Handle* names);
