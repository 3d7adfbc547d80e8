// Printing a chart document: its drawing area laid out on pages of the paper of its
// print record, each page that holds an object drawn through the toolbox print
// manager, once or once per record of a table's selection.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>

// A print document holds at most this many pages; then a new one is opened.
inline constexpr int32_t kChartPagesPerPrintDocument = 128;

struct ChartPagination {
    int32_t pageWidth = 0, pageHeight = 0;  // document units
    int32_t across = 1, down = 1;
    int32_t first = 1, last = 1;            // after clamping; first > last prints nothing
};

struct ChartPrintPage {
    ChartDocRect rect {};                   // document units
    int16_t offsetH = 0, offsetV = 0;       // centring on the paper, points
    int16_t clipWidth = 0, clipHeight = 0;  // points
};

// The page size in document units: the record's page rectangle, 576 by 756 points
// without a record.
void ChartPageSize(const ChartDocument& doc, int32_t* width, int32_t* height);
// The pages of the drawing area and the range the record's first and last page ask.
ChartPagination ChartPaginate(const ChartDocument& doc, int32_t recordFirst, int32_t recordLast);
// Page n (from 1) in the document's print order.
ChartPrintPage ChartPageOf(const ChartDocument& doc, const ChartPagination& p, int32_t n);

// Prints the objects of `list` (the document's when null): 0, 20 when cancelled in
// the driver (128), else the print or host error. A table above 0 prints once per
// record of its selection.
int16_t ChartPrintDocument(ChartDocument& doc, bool showProgress, int16_t table, Handle list);
// The progress window's text: 'STR#' 14512 item 8 with the document's name before
// the first pass (0), else item 9 with the pass and the number of passes.
void ChartPrintProgressText(ChartDocument& doc, int32_t pass, int32_t passes, uint8_t* text);
inline constexpr const char* kChartPrintProgressForm = "ct_PrintProgress";
// The page set-up dialog on the document's print record; 20 when cancelled.
int16_t ChartPageSetup(ChartDocument& doc);
// The job dialog on the document's print record: 0 accepted, 20 cancelled.
int16_t ChartPrintJob(ChartDocument& doc);
// Resizes the drawing area about the origin, the objects keeping their place to its
// top-left corner.
void ChartResizeDrawingArea(ChartDocument& doc, int32_t width, int32_t height);
// "ct_MergeSelection": the table to print for, with the count of its selection; false
// when cancelled or no table was chosen.
bool ChartMergeSelectionDialog(ChartDocument& doc, int16_t* table);
