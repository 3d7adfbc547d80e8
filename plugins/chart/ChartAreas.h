// Chart areas and their documents: how the host's area events reach the documents,
// the list of documents and the current one, the design picture of an area in the
// form editor, and the handlers of full, reduced and output-only areas.
//
// An area event comes as a block of four pointers: the event record (answered in
// place, mostly in its message), the area's rectangle, its name (length-prefixed) and
// the cell in which the host keeps the area's private data (the document's handle).
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Types.h"

#include <cstdint>

// Answers written into the event's message.
enum : int32_t {
    kChartAnswerDesignDrawn = 102,
    kChartAnswerHostKey = 112,
    kChartAnswerKeepArea = 122,
    kChartAnswerRunObjectMethod = 301,
    kChartAnswerCapabilities = 357,
};
// Message of a close that cannot be cancelled.
inline constexpr int32_t kChartCloseNoCancel = 130;
// The least size of a full chart.
inline constexpr int16_t kChartMinWidth = 300, kChartMinHeight = 150;
// The design picture's icon and texts.
inline constexpr int16_t kChartDesignIcon = 14540;
inline constexpr int16_t kChartDesignTexts = 14522;

// The entry's area event (params: the block of four pointers).
void ChartHandleAreaEvent(void* params);
// Makes a document for an area: 0 and *out 0 when no document is made (no name
// outside a window, or no memory).
OSErr ChartCreateDocument(int32_t oldDocument, const uint8_t* areaName, const SqAreaEvent& init, const TbRect& rect,
    int32_t* out);
bool ChartIsDocument(int32_t handle);
bool ChartMakeCurrent(int32_t handle);
void ChartLinkDocument(int32_t handle);
void ChartUnlinkDocument(int32_t handle);
void ChartCloseDocument(ChartDocument& doc);
void ChartDispatchDocumentEvent(ChartDocument& doc, SqAreaEvent& event);
bool ChartAreaIsLargeEnough(const TbRect& rect);
// The release's closing of every document; true when one other than the default had
// its own window.
bool ChartCloseAllDocuments();

// The handlers by kind.
void ChartHandleFullAreaEvent(SqAreaEvent& event, ChartDocument& doc);
void ChartHandleReducedAreaEvent(SqAreaEvent& event, ChartDocument& doc);
void ChartHandleOutputEvent(ChartDocument& doc, SqAreaEvent& event);
void ChartSetActive(ChartDocument& doc, bool on);
// Enables items 1, 3, 4, 5, 6 and 9 of the host's edit menu as the chart's Edit menu
// (menu 3) allows.
void ChartAdjustEditMenu(int32_t menu, ChartDocument& doc);
bool ChartIsEditable(const ChartDocument& doc);

// The design pictures (event 26).
void ChartDrawReducedPicture(const TbRect& rect, const uint8_t* name);
void ChartDrawDesignPicture(const TbRect& rect, const uint8_t* name, int16_t table);
// The whole area drawn: erased, its objects drawn clipped to it.
void ChartDrawArea(ChartDocument& doc);

// The document of the current area event's handle, for the modules built on it.
ChartDocument* ChartCurrentDocument();

// Fills the entry's area hooks with these routines.
void ChartInstallAreas();
