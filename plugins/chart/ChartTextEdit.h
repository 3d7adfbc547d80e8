// The chart's calls of the toolbox's styled text records. A record never draws into
// a fixed port: each call points it at the port current at the moment and gives it
// its own port back afterwards, so one record draws into windows, offscreen ports and
// pictures alike. The editing calls run visibly or hidden (the rectangles moved far
// off for the call, the same height, so that line breaks stay), on the selection or
// on the whole text.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Types.h"

#include <cstdint>

// Port-switching calls.
TbTextEdit* ChartTENew(const TbRect& dest, const TbRect& view);
void ChartTEDispose(TbTextEdit** edit);
void ChartTEActivate(TbTextEdit* edit);
void ChartTEDeactivate(TbTextEdit* edit);
void ChartTEIdle(TbTextEdit* edit);
OSErr ChartTEKey(TbTextEdit* edit, uint8_t key);
void ChartTEClick(TbTextEdit* edit, TbPoint point, bool extend);
void ChartTECalText(TbTextEdit* edit);
void ChartTEUpdate(TbTextEdit* edit, const TbRect& rect);
// 0 when the record reports -2.
int32_t ChartTESelectionStart(TbTextEdit* edit);
OSErr ChartTESetText(TbTextEdit* edit, const void* bytes, int32_t length);
Handle ChartTEGetText(TbTextEdit* edit);
// The style table of the whole text (a new handle).
Handle ChartTEGetStyleHandle(TbTextEdit* edit);
int32_t ChartTEGetHeight(TbTextEdit* edit);
bool ChartTEGetStyle(TbTextEdit* edit, int16_t* mode, TbTextStyle* style);
void ChartTESetStyle(TbTextEdit* edit, int16_t mode, const TbTextStyle& style);

// Editing calls (visible: drawn as they change; whole: on all the text, the
// selection kept).
void ChartTESelect(ChartDocument& doc, bool visible, TbTextEdit* edit, int32_t start, int32_t end);
// -2 when none is given: left.
void ChartTESetAlignment(ChartDocument& doc, bool visible, TbTextEdit* edit, int16_t just);
OSErr ChartTEInsert(ChartDocument& doc, bool visible, TbTextEdit* edit, const void* bytes, int32_t length);
OSErr ChartTEInsertStyled(ChartDocument& doc, bool visible, TbTextEdit* edit, const void* bytes, int32_t length,
    Handle styles);
void ChartTEDelete(ChartDocument& doc, bool visible, TbTextEdit* edit);
OSErr ChartTECut(ChartDocument& doc, bool visible, TbTextEdit* edit);
OSErr ChartTECopy(ChartDocument& doc, TbTextEdit* edit);
OSErr ChartTEPaste(ChartDocument& doc, bool visible, TbTextEdit* edit);
Handle ChartTEStyleScrap(TbTextEdit* edit, bool whole);
// A style (font, size, colour, face by the mode's parts) over the selection or the
// whole text; a face without the toggle flag is set (the bits not wanted go first).
void ChartTEApplyStyle(ChartDocument& doc, bool visible, bool whole, TbTextEdit* edit, int16_t mode, const TbTextStyle& style);
OSErr ChartTEPasteStyles(ChartDocument& doc, bool visible, TbTextEdit* edit, int32_t start, int32_t end, Handle styles);

// The style of the selection or the whole text: -1 font, -1 size, 0x8000 face, -3
// colour where they differ over it; the union and intersection of the faces of its
// runs.
struct ChartTextStyleSummary {
    int16_t font, size, face;
    int32_t colour;
    uint8_t facesUnion, facesCommon;
};
ChartTextStyleSummary ChartTEStyleOf(TbTextEdit* edit, bool whole);

// The far-off place of a hidden call.
inline constexpr int16_t kChartHiddenOrigin = -32000;
