// Editing a chart document with the mouse and the keys: the tools, clicks and their
// double-click timing, the busy cursor, the one pending operation and its undo,
// hit testing of objects and handles, the selection marks, and the interactive
// creation, moving, resizing and nudging of the selection.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>

// Pending operation kinds.
enum : uint8_t {
    kChartPendingCreated = 1,
    kChartPendingMoved = 4,
    kChartPendingRotated = 5,
    kChartPendingResized = 6,
    kChartPendingLineEnd = 7,
    kChartPendingAttributes = 8,
    kChartPendingTextStyle = 9,
    kChartPendingTyping = 10,
    kChartPendingChartData = 15,
};

// Event codes after a completed interaction.
enum : int16_t {
    kChartEventInserted = 5,
    kChartEventCommandClick = 7,
    kChartEventMoved = 8,
    kChartEventResized = 9,
    kChartEventDoubleClick = 12,
};

// Cursors: the text cursor, the watch and the chart's own.
enum : int16_t {
    kChartCursorText = 1,
    kChartCursorWatch = 4,
    kChartCursorCross = 14502,
};

// The error of a result outside the page.
inline constexpr int16_t kChartErrOutsidePage = 23;
// The default size of an object made by a click: hex 32000 units on each side.
inline constexpr int32_t kChartClickObjectSize = 0x32000;
// Objects are at most 7776 pt wide and high.
inline constexpr int32_t kChartMaxObjectSize = 7962624;

// The pending operation.
void ChartEndPendingEdit(ChartDocument& doc);
void ChartBeginPendingEdit(ChartDocument& doc, int16_t kind);
// Undoes the pending operation when it is in effect, redoes it when it was undone.
void ChartUndoPendingEdit(ChartDocument& doc);
// The selection's first object when it is a chart with a part of it selected: a line or
// fill choice then goes to that part, and its undo fetches the chart's data again.
Handle ChartSelectedChartWithPart(const ChartDocument& doc);

// The selection's values of an attribute (info list entry kinds 1 fill, 2 fill colour,
// 3 line, 4 line colour, 5 line width, 7 corner radius, 8 line ends), groups entered, as
// the undo data of an attribute change; null when no selected object carries it.
Handle ChartSelectionAttributes(ChartDocument& doc, int16_t entryKind);

// Busy cursor nesting; `cursor` is shown when the last phase ends (0 the arrow).
void ChartBeginBusy(ChartDocument& doc);
void ChartEndBusy(ChartDocument& doc, int16_t cursor);

// Notes a click: true when it is a double click.
bool ChartNoteClick(ChartDocument& doc, int32_t time, TbPoint where);

// Inclusive on all four edges (document units: top >= bottom).
bool ChartPointInRect(ChartDocPoint p, const ChartDocRect& r);
// The top-level object under a pixel point (null: none); locked objects are passed over.
Handle ChartFindObjectAt(ChartDocument& doc, TbPoint point);
// The unlocked, unrotated text object under the point for editing, bounds grown by 6 pt.
Handle ChartFindTextAt(ChartDocument& doc, TbPoint point);

// What a handle hit test found: kind 0 nothing, 2 a box handle, 3 a vertex or line
// end; the handle's number, its pixel and document positions, and which edges move
// (vertical 1 top, 4 bottom; horizontal 2 left, 8 right).
struct ChartHandleHit {
    int16_t kind = 0;
    int16_t number = 0;
    TbPoint pixel {};
    ChartDocPoint where {};
    int16_t vertical = 0, horizontal = 0;
};
// Mode 2 resizes, 3 edits vertices. The object whose handle was hit, or null.
Handle ChartFindHandleAt(ChartDocument& doc, TbPoint point, Handle list, int16_t mode, ChartHandleHit* hit);

// The marks of the objects of a list meeting the update rectangle, in XOR.
void ChartDrawSelectionMarks(ChartDocument& doc, const TbRect& update, Handle list);

// True when the press became a drag, false when the button came up first.
bool ChartWaitDrag(ChartDocument& doc, TbPoint press);
// Rubber-band creation: true when the object was added to the document.
bool ChartDragNewShape(ChartDocument& doc, Handle object, TbPoint press, bool dragged);
void ChartDragSelection(ChartDocument& doc, TbPoint press);
void ChartDragHandle(ChartDocument& doc, const ChartHandleHit& hit, Handle object);
// End 1 or 2 of a line follows the pointer.
void ChartDragLineEnd(ChartDocument& doc, Handle line, int16_t end);
// 0, or 23 when the list would leave the page (nothing moves then).
int16_t ChartMoveSelectionBy(ChartDocument& doc, int32_t dh, int32_t dv, Handle list);
// Arrow keys 28 left, 29 right, 30 up, 31 down: move by 1 pt or the grid size.
int16_t ChartNudgeSelection(ChartDocument& doc, int16_t key, bool grid);
int16_t ChartNudgeSize(ChartDocument& doc, int16_t key, bool grid);

// Shift's constraint of a drag: diagonal when the distances are within 0.6 of each
// other, else along the larger one.
void ChartConstrainDelta(int32_t* dh, int32_t* dv);
// The line tool after a press: true when a line was added.
bool ChartLineTool(ChartDocument& doc, TbPoint press);
// The polygon tool after a press: a drag draws the first edge, a click places the first
// vertex; each click after adds one, a click within 3 pixels of the first closes the
// polygon, Enter ends it (closed with Option), Backspace or Delete take the last vertex
// back, a click outside the drawing ends it. True when a polygon (3 vertices at least)
// was added.
bool ChartPolygonTool(ChartDocument& doc, TbPoint press);
// Each selected object's top-left corner to the grid; true when one moved.
bool ChartSnapSelection(ChartDocument& doc);
// Horizontal 1 left edges, 2 centres, 3 right edges; vertical 1 tops, 2 middles,
// 3 bottoms; 0 none. 0, or 23 when an object would leave the page (nothing moves).
int16_t ChartAlignSelection(ChartDocument& doc, int16_t horizontal, int16_t vertical);
// Degrees, added to each object's angle with `relative`, else set; 0..359.
void ChartRotateSelection(ChartDocument& doc, int16_t angle, bool relative);

// A click on the tool bar: the tool released over becomes current, and stays so after
// use when a double click chose one of tools 2 to 6.
void ChartClickToolButtons(ChartDocument& doc, TbPoint press, bool doubleClick);
// A click on the palette box pops up, at the box, the first selected object's gallery
// when it is a chart, else the lines menu, and runs the choice (command origin 3).
void ChartClickPaletteBox(ChartDocument& doc, TbPoint press);
// A chart's object menu: 13 (the linked gallery) for data from a table's fields, else 14.
int16_t ChartObjectMenuOf(Handle chart);
// A click in the rulers (unless locked): the zero point moves to the release.
void ChartClickRulers(ChartDocument& doc, TbPoint press);

// Each object of the list resized by the 16.16 ratios (each side kept within 1 pt and
// 7776 pt); horizontal anchor 1 keeps the left edge, 2 the centre, 3 the right; vertical
// anchor 1 the top, 2 the middle, 3 the bottom.
void ChartScaleObjects(ChartDocument& doc, Handle list, Fixed widthRatio, Fixed heightRatio, int16_t anchorH,
    int16_t anchorV);

// A click in the drawing rectangle, by the current tool.
void ChartClickView(ChartDocument& doc, TbPoint point, int16_t modifiers, int32_t when);

// Fills the tools of the globals and the documents' editing hooks.
void ChartInstallEditing();
