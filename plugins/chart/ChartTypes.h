// The one way to a chart type's own behaviour: a numbered message to the handler of
// the record's type code. The type handlers register into the table when they start;
// a code without a handler answers 0 to every message.
//
// Also here: the decoding of the element references the language uses, the style of
// a series element (pen and fill from the chart's style lists) read and changed with
// an undo note, and the language's pattern codes.
#pragma once

#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/Types.h"

#include <cstdint>

struct ChartDocument;

// Messages of the chart type handlers.
enum : int16_t {
    kChartMsgNew = 1,
    kChartMsgRelease = 2,
    kChartMsgTypeChanging = 3,
    kChartMsgDuplicate = 4,
    kChartMsgDraw = 5,
    kChartMsgMoved = 6,
    kChartMsgDrawSelection = 7,
    kChartMsgOptionsDialog = 10,
    kChartMsgFrameChanged = 11,
    kChartMsgRecompute = 12,
    kChartMsgNewData = 13,
    kChartMsgOptionsGet = 8,
    kChartMsgOptionsSet = 9,
    kChartMsgLegendChanged = 14,
    kChartMsgAxesSwapped = 15,
    kChartMsgHitTest = 16,
    kChartMsgPenGet = 17,
    kChartMsgPenSet = 18,
    kChartMsgFillGet = 19,
    kChartMsgFillSet = 20,
    kChartMsgTextGet = 21,
    kChartMsgTextSet = 22,
    kChartMsgPictureGet = 23,
    kChartMsgPictureSet = 24,
    kChartMsgDrag = 25,
    kChartMsgPartReference = 26,
    kChartMsgSaveData = 27,
    kChartMsgFormatMask = 28,
    kChartMsgDepthGet = 30,
    kChartMsgDepthSet = 31,
    kChartMsgDataLabelsGet = 32,
    kChartMsgDataLabelsSet = 33,
    kChartMsgTip = 35,
    kChartMsgTipsGet = 36,
    kChartMsgTipsSet = 37,
};
inline constexpr int16_t kChartMsgNotHandled = 55;

using ChartTypeHandler = int16_t (*)(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record);

// The handler slot of a type code: 1, 2, 3, 6, 7 their own; 4 and 5 one; 8 and 80
// one; 100 to 105 their own; -1 for any other code.
int16_t ChartTypeHandlerSlot(int16_t typeCode);
// Registers (or with null removes) the handler of a code's slot; false for a code
// that has none.
bool ChartRegisterTypeHandler(int16_t typeCode, ChartTypeHandler handler);

// Clears the result cell (when given), notes in the document whether the value axis
// is of kind 1, and sends the message to the handler of the record's type code.
int16_t ChartTypeMessage(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record);

// A type's part made: message 1, then 12 to compute it.
int16_t ChartTypeCreate(ChartDocument* doc, Handle record);
// Hit tests, drags and drawing work on the chart where it is drawn: the record's
// frame is moved by the drawing offset (dh, dv) for the call and back after.
int16_t ChartTypeMessageAt(ChartDocument* doc, int16_t message, void* data, int32_t* result, Handle record,
                           int16_t dh, int16_t dv);
// Whether the chart shows its axes swapped (message 15).
bool ChartTypeAxesSwapped(ChartDocument* doc, Handle record);

// Element references.
struct ChartElement {
    int16_t kind;
    int16_t index;
};
ChartElement ChartDecodeTypeVariant(int16_t kind, int32_t number);
// The selected part (code in the high 16 bits, index in the low) as the language's
// kind and number: a series (8) or a label entry (9) as its index times 100.
void ChartPartToReference(int32_t part, int16_t* kind, int32_t* number);

// Change flags of a set request.
enum : int16_t {
    kChartStylePattern = 1,
    kChartStyleShade = 2,
    kChartStyleColour = 4,
    kChartStyleWidth = 8,
};
// Text change flags: 1 font, 2 style (with 0x20 the bits toggle), 4 size, 8 colour.
// A record holds a text style in 10 bytes: font, size, face, then the colour.
enum : int16_t { kChartTextFont = 1, kChartTextFace = 2, kChartTextSize = 4, kChartTextColour = 8,
                 kChartTextToggle = 0x20 };

// Element styles of a chart record, by decoded element (kind and index): series (8,
// from 1) from the style lists; in a 2D chart the plot (1: pen, fill), the legend (2:
// pen, fill, text) and per axis 0 or 1 its line (3: pen), labels (4: text), title
// (5: text) and grid lines (6 major, 7 minor: pen), and an entry of its label list (9,
// from 1: the data labels' fill and text). false when the element has no such style. The setters write the undo note first and copy only the flagged fields.
bool ChartGetElementPen(ChartDocument* doc, int16_t kind, int16_t index, ChartLineStyle* pen, Handle record);
bool ChartSetElementPen(ChartDocument* doc, int16_t kind, int16_t index, const ChartLineStyle& pen, int16_t flags,
                        Handle record);
bool ChartGetElementFill(ChartDocument* doc, int16_t kind, int16_t index, ChartFillStyle* fill, Handle record);
bool ChartSetElementFill(ChartDocument* doc, int16_t kind, int16_t index, const ChartFillStyle& fill, int16_t flags,
                         Handle record);
bool ChartGetElementText(ChartDocument* doc, int16_t kind, int16_t index, ChartTextStyle* text, Handle record);
bool ChartSetElementText(ChartDocument* doc, int16_t kind, int16_t index, const ChartTextStyle& text, int16_t flags,
                         Handle record);
// Copies the flagged fields of a line or fill style (pen: with its width) or of a
// 10-byte text style into a record's style.
void ChartApplyStyleFields(uint8_t* target, const uint8_t* source, int16_t flags, bool pen);
void ChartApplyTextFields(uint8_t* target, const uint8_t* source, int16_t flags);
// Sets the noted element back (so that undoing twice redoes); false without a note.
bool ChartUndoElementStyle(ChartDocument* doc, Handle record);
// Whether the noted change, once set back, changes the chart's layout: a text style or
// the legend's place.
bool ChartUndoNoteMovesLayout(Handle record);

// Language pattern codes: 1 none, 2 shade 0, 3 shade 10000, 4 to 36 pattern code - 4
// of the document's 33 patterns (8 bytes each). false for any other code.
bool ChartStyleFromPatternCode(int16_t code, const uint8_t (*patterns)[8], int16_t patternCount, uint8_t* kind,
                               uint8_t* pattern);
int16_t ChartPatternCodeOfStyle(uint8_t kind, const uint8_t* pattern, const uint8_t (*patterns)[8],
                                int16_t patternCount);

// Selection marks: the 7 x 7 square around a point, the eight marks of a rectangle,
// the two of a line's rectangle (middles of its shorter sides).
TbRect ChartMarkAround(int16_t h, int16_t v);
void ChartRectangleMarks(const TbRect& r, TbRect marks[8]);
void ChartLineMarks(const TbRect& r, TbRect marks[2]);

// Changing a chart's type code (the old type is asked first with message 3 and told
// with 2 once the new code holds; the new one is told with 1). Unchanged: nothing.
int16_t ChartChangeType(ChartDocument* doc, Handle record, int16_t newType);
// The format menu's enabled mask for the kind of the chart's selected part, before
// the type's own mask.
int32_t ChartEnabledMaskOfPart(int16_t partKind, bool threeD);
// The plot's new size after the frame changed: it follows the frame's change, at
// least 10 pixels each way; false when nothing changed.
bool ChartFitPlotToFrame(const TbRect& oldFrame, const TbRect& newFrame, int16_t* width, int16_t* height);

// The tip of a 2D element into text[256]: with flag 1 the category (formatted by the
// categories' kind), with 2 the series name (after " / " when the category precedes),
// with 4 the value in the tip format (after " : " when the name precedes).
enum : int16_t { kChartTipCategory = 1, kChartTipSeries = 2, kChartTipValue = 4 };
void ChartTipText(ChartDocument* doc, int16_t flags, Handle record, int16_t series, int32_t index,
                  const uint8_t* tipFormat, uint8_t* text);
// Moves a chart record's frame by (dh, dv) and tells its type (message 6 with the
// offset), which moves the rectangles of its own parts.
void ChartMoveChartRecord(ChartDocument* doc, Handle record, int16_t dh, int16_t dv);

// The default series fills of a document: from a palette (i16 count, 6-byte RGB
// entries) its entries 2, 1, 3, 4 ... as shades of 10000 in the entry's colour
// (count - 1 of them); without one, the patterns as pattern fills. An i16 count and
// 14-byte entries.
int16_t ChartDefaultFillList(Handle palette, const uint8_t (*patterns)[8], int16_t patternCount, Handle* list);
