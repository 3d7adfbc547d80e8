// Chart records: what a chart object (kind 3) holds. A record is a handle of 644
// bytes for the 2D types 1 to 8 and 938 otherwise; the offsets below are its layout in
// memory (the document file writes the same fields in order). Every handle the record
// holds is its own: duplication copies each, release frees each.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>

enum : int32_t {
    kChartRecord2DSize = 644,
    kChartRecord3DSize = 938,

    kCrType = 0,
    kCrOne = 1,
    kCr2DFlag = 2,
    kCrChanged = 3,
    kCrSelectedPart = 4,
    kCrFrame = 8,
    kCrPlotSize = 16,
    kCrScaleRect = 24,
    kCrDateCategories = 34,
    kCrXYFlag = 35,
    kCrSourceFields = 36,   // table, then three fields (category first for other charts)
    kCrSwitches = 44,
    kCrReals = 48,
    kCrVersion = 122,
    kCrOptionsOn = 126,
    kCrOptionsOff = 128,
    kCrTitles = 130,        // two of 48 bytes: i16, text handle, length-prefixed copy
    kCrTitleSize = 48,
    kCrCommon = 226,        // 64 bytes; its label format list handle at +60
    kCrCommonFormats = 226 + 60,
    kCrLabelStyles = 290,   // the data labels' styles, one entry per fill style
    kCrFillStyles = 294,
    kCrLineStyles = 298,
    kCrSeries = 302,
    kCrCategories = 306,
    kCrNames = 310,
    kCrTypeBlock = 314,
    // The 2D block: per axis a 26-byte label block (the axis line's pen, then the
    // labels' text style) and a 30-byte title block (a pen, the title's text style,
    // the handle of its text); the plot's and the legend's styles; the grid pens.
    kCrAxisLabels2D = 314,   // two of 26 bytes
    kCrAxisTitles2D = 366,   // two of 30 bytes
    kCrLabelBlockText = 16,  // the text style within a label or title block
    kCrTitleBlockHandle = 26,
    kCrPlotPen2D = 426,
    kCrPlotFill2D = 442,
    kCrLegendPen2D = 456,
    kCrLegendFill2D = 472,
    kCrLegendText2D = 486,
    kCrMajorGrid2D = 496,    // two pens, one per axis
    kCrMinorGrid2D = 528,
    kCrTypeData2D = 624,     // the type's own 20 bytes at the end
    // The value axis: the four switches are its automatic minimum, maximum, minor and
    // major step; the reals hold doubles in the first 8 bytes of their 10-byte slots.
    kCrAutoMin = kCrSwitches,
    kCrAutoMax = kCrSwitches + 1,
    kCrAutoMinor = kCrSwitches + 2,
    kCrAutoMajor = kCrSwitches + 3,
    kCrDataMin = kCrReals,
    kCrDataMax = kCrReals + 10,
    kCrAxisMin = kCrReals + 20,
    kCrAxisMax = kCrReals + 30,
    kCrMinorUnit = kCrReals + 40,
    kCrMinorStep = kCrReals + 42,
    kCrMajorUnit = kCrReals + 52,
    kCrMajorStep = kCrReals + 54,
    kCrScaleFactor = kCrReals + 64,
    // The axes' and the parts' settings of a 2D chart (u8 unless told).
    kCrAxisKind = 560,
    kCrValueReversed = 561,
    kCrCategoryReversed = 562,
    kCrOnBoundaries = 563,
    kCrLabelInterval = 564,
    kCrAutoInterval = 565,
    kCrValueLabelPlace = 566,
    kCrCategoryLabelPlace = 567,
    kCrMinorTick = 568,
    kCrMajorTick = 569,
    kCrCategoryTick = 570,
    kCrGridShown = 571,      // bits: 1 value minor, 2 value major, 4 category minor, 8 category major
    kCrCrossCategory = 572,  // i16, from 1
    kCrDepth = 574,          // i16 dx, i16 dy
    kCrPlotRect = 578,       // the plot after layout, from the frame's top left
    kCrCategoryLabelOrientation = 589,  // 0 one line, 3 rotated, 4 staggered
    kCrValueLabelOrientation = 590,
    kCrDataLabelPlace = 586,
    kCrDataLabelContent = 587,
    kCrDataLabelOrientation = 588,
    // The legend's settings are the common block's: shown, vertical list, reverse
    // order, swatch after text, horizontal and vertical placement (u8 each), its
    // rectangle, pen, fill, text style, the two margins and the swatch size.
    kCrLegendShown = kCrCommon,
    kCrLegendVertical = kCrCommon + 1,
    kCrLegendReverse = kCrCommon + 2,
    kCrLegendSwatchAfter = kCrCommon + 3,
    kCrLegendHPlace = kCrCommon + 4,
    kCrLegendVPlace = kCrCommon + 5,
    kCrLegendRect = kCrCommon + 6,
    kCrLegendMargins = kCrCommon + 54,
    kCrLegendSwatch = kCrCommon + 58,
    kCrCrossingFixed = 591,
    kCrCrossingValue = 592,  // a double
    // The undo note of element styles: i16 change kind, i16 flags, i16 element kind,
    // i16 index, then 16 bytes of the style before the change.
    kCrUndoNote2D = 600,
    kCrUndoNote3D = 900,
};
inline constexpr int32_t kChartRecordVersion = 2;
inline constexpr int32_t kChartFormatEntrySize = 20;
// An entry of the label style list: the label's 10-byte text style (font, size, face,
// colour), then the 14-byte fill of its box (kind 0: none). A pie has one per
// category, the other types one per series, as their fill styles.
inline constexpr int32_t kChartLabelStyleSize = 24;
inline constexpr int32_t kChartLabelFillAt = 10;

// A record of the type's layout and its accessors.
bool ChartTypeIs2D(int16_t type);
int32_t ChartRecordSizeOfType(int16_t type);
uint8_t* ChartRecordBytes(Handle record);   // null when it is no live record
int16_t ChartRecordGet16(Handle record, int32_t at);
int32_t ChartRecordGet32(Handle record, int32_t at);
void ChartRecordSet16(Handle record, int32_t at, int16_t v);
void ChartRecordSet32(Handle record, int32_t at, int32_t v);
int32_t ChartRecordUndoNote(Handle record);

struct ChartNewChartArgs {
    int16_t type = 0;
    int16_t variant = 0;
    TbRect frame {};
    bool xy = false;
    int16_t sourceFields[4] = {};
    Handle series = nullptr;      // taken over (released on failure)
    Handle categories = nullptr;  // taken over
    Handle names = nullptr;       // taken over
};
int16_t ChartNewChartRecord(ChartDocument* doc, const ChartNewChartArgs& args, Handle* record);
int16_t ChartNewSampleChart(ChartDocument* doc, int16_t type, const TbRect& frame, Handle* record);
int16_t ChartDuplicateChartRecord(ChartDocument* doc, Handle record, Handle* copy);
void ChartDisposeChartRecord(ChartDocument* doc, Handle* record);
// Gives the record's label style list `count` entries (made when it has none); new
// entries take font 1 size 9 without a fill, or with `blank` all zero (the label is then
// drawn in the font of the moment, as charts stored before the list were).
int16_t ChartSetLabelStyleCount(Handle record, int32_t count, bool blank = false);
// Grows a record, clearing every byte beyond the type's layout.
int16_t ChartGrowChartRecord(Handle record, int32_t size);

// Chart objects.
int16_t ChartNewChartObject(ChartDocument& doc, const ChartDocRect& bounds, Handle record, Handle* object);
int16_t ChartDuplicateChartObject(ChartDocument& doc, Handle object, Handle* copy);
void ChartDisposeChartOfObject(ChartDocument& doc, Handle object);
Handle ChartRecordOfObject(Handle object);
// Right = left + the chart's width, bottom = top - its height (pixels to units).
void ChartUpdateObjectExtent(ChartDocument& doc, Handle object);
void ChartSetChartBounds(ChartDocument& doc, const ChartDocRect& bounds, Handle object);
void ChartResizeChartBy(ChartDocument& doc, int32_t dh, int32_t dv, Handle object);
void ChartRecomputeChart(ChartDocument& doc, Handle object);

// The chart's values fetched anew from its table (formula series only when
// `evaluateFormulas` and the document holds none), equal categories merged when
// `merge`; 28 when more than 32,767 categories remain. On failure the old values
// stay; on success the object is marked changed.
int16_t ChartRefreshFromTable(ChartDocument& doc, Handle object, bool evaluateFormulas, bool merge = false);
// The same for a chart made from three fields (table, x, y, z in the source fields):
// 28 for more than 32,767 distinct x values, 30 for more than 32,767 distinct y.
int16_t ChartRefreshXYZ(ChartDocument& doc, Handle object);
// A document pasted or opened from outside holds its formulas until the user
// confirms them; confirming lets the next refresh evaluate them.
inline void ChartHoldFormulas(ChartDocument& doc) { doc.formulasHeld = 1; }
inline void ChartConfirmFormulas(ChartDocument& doc) { doc.formulasHeld = 0; }
// Gives `bounds` to every chart object of the list (groups searched) whose chart's
// changed flag is `changed`; each such object and each group holding one gets the
// flag 0x0004. The number of charts given the bounds.
int32_t ChartSetBoundsWhereChanged(ChartDocument& doc, const ChartDocRect& bounds, uint8_t changed, Handle list);
