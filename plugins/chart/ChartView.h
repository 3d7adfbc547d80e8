// The chart view: the geometry of a full document's area (content, tool bar and its
// buttons, rulers, drawing rectangle), scrolling and the zoom box's text, the View
// menu's switches, the rulers with their marks, and the document's key handler.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Controls.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// Scrolls are cut to this many pixels a step.
inline constexpr int32_t kChartMaxScrollStep = 4096;
// The scroll positions kept per scale.
inline constexpr int32_t kChartMaxScaleEntries = 2730;

struct ChartViewGeometry {
    TbRect content {};
    TbRect toolBar {};
    TbRect paletteBox {};
    TbRect buttons[7] {};
    TbRect drawRect {};
    TbRect rulerH {}, rulerV {}, rulerCorner {};
    int16_t scrollThickness = 0;
};
ChartViewGeometry ChartComputeViewGeometry(const ChartDocument& doc);
// Lays the view out: the geometry above into the document's rectangles.
void ChartLayoutDocument(ChartDocument& doc);

// Scrolls by pixel distances (each cut to ±4096): the origin moves and the area is
// drawn again. Answers the distances used.
TbPoint ChartScrollBy(ChartDocument& doc, int32_t dh, int32_t dv);
// The zoom box's text: the scale as a percentage with one decimal, trailing zeros
// and a trailing decimal point left out.
std::string ChartZoomText(Fixed scale);

// The largest scale at which the document's extent (3 pages wide, 2 high) grown by
// 1.125 each way fits the drawing rectangle; 100 % when it fits at 100 %.
Fixed ChartFitScale(const ChartDocument& doc);
// A new scale: the position kept for it comes back, else the point (window pixels)
// stays in place. The old scale's position is kept.
void ChartSetScale(ChartDocument& doc, Fixed scale, TbPoint keep);

// The scroll position kept for each scale used; false when the list is full.
bool ChartKeepScalePosition(ChartDocument& doc, Fixed scale, int32_t h, int32_t v);
int32_t ChartScalePositionCount(const ChartDocument& doc);
void ChartForgetScalePositions(ChartDocument& doc);

// The View menu's items 1 to 5.
void ChartViewMenu(ChartDocument& doc, int16_t item);
// Every stored view option at once (after a document is opened or its options read):
// the checks of the View menu, the layout and a redraw.
void ChartApplyViewOptions(ChartDocument& doc);

// The tool bar: its face and edges, the palette box and the seven tool buttons (the
// current tool pressed). Nothing when neither the palette box nor the buttons show.
void ChartDrawToolBar(ChartDocument& doc);
// One button of the bar: tool 0 to 6 or kChartPaletteBox; state 0 plain, 1 the
// current tool, 2 under the mouse.
inline constexpr int16_t kChartPaletteBox = 7;
void ChartDrawToolButton(ChartDocument& doc, int16_t tool, int16_t state);
// A tool the document offers: not switched off, and the text tool only at 100 %.
bool ChartToolAvailable(const ChartDocument& doc, int16_t tool);

// The idle step of the view: the tool button under the mouse shows its hover icon,
// and a mouse resting 20 ticks over a button or the palette box shows its tip (a move
// out of the 3 x 3 square around the rest point, or out of the part, waits anew;
// leaving the area clears the tip).
inline constexpr uint32_t kChartTipTicks = 20;
void ChartViewIdle(ChartDocument& doc, TbPoint mouse, uint32_t ticks);

// The scroll bars' places (empty when a bar is off) and their controls, whose values
// count units of 8 pixels over the document's extent.
struct ChartScrollBarPlaces {
    TbRect h {}, v {};
};
ChartScrollBarPlaces ChartPlaceScrollBars(const ChartDocument& doc);
void ChartScrollBarControls(const ChartDocument& doc, TbControl* h, TbControl* v);
void ChartDrawScrollBars(ChartDocument& doc);
// The zoom box left of the horizontal bar, when both show: the scale as its text.
TbRect ChartZoomBoxRect(const ChartDocument& doc);
void ChartDrawZoomBox(ChartDocument& doc);
// A press on a bar scrolls (32 pixels an arrow, a drawing's width or height a page
// part, the thumb to where it is let go), within the bar's range. True when the press
// was on a bar.
bool ChartClickScrollBars(ChartDocument& doc, TbPoint press);
// During a drag with the pointer beyond an edge of the drawing: 32 pixels towards it
// along each such axis, within the bars' range. True when the view scrolled.
bool ChartAutoScroll(ChartDocument& doc, TbPoint point);

// The rulers.
struct ChartRulerTick {
    int16_t at;     // pixel along the ruler
    int16_t length; // 0: a major tick across the ruler
    int32_t label;  // the major tick's number (absolute value drawn)
};
// The ticks of one ruler over pixels first..last whose document position starts at
// `docStart` (document units at pixel `first`).
std::vector<ChartRulerTick> ChartRulerTicks(const ChartDocument& doc, int16_t first, int16_t last, int32_t docStart);
// The subdivision ticks of one interval of `n` parts between pixels a and b (16.16).
void ChartSubdivideInterval(Fixed a, Fixed b, int16_t n, int16_t depth, std::vector<ChartRulerTick>* out);
void ChartDrawHRuler(ChartDocument& doc, const TbRect& ruler);
void ChartDrawVRuler(ChartDocument& doc, const TbRect& ruler);
// XOR marks at the current positions; true when drawn.
bool ChartDrawHRulerMark(ChartDocument& doc, bool inRuler, bool acrossDrawing);
bool ChartDrawVRulerMark(ChartDocument& doc, bool inRuler, bool acrossDrawing);
void ChartTrackRulerMarks(ChartDocument& doc, TbPoint mouse, bool h, bool v);

// The element under the resting mouse offered to the chart's hover method: the
// method named at byte 210 of the chart record's head, looked up and called by
// number with the document, the chart object's id and the two element numbers. A
// chart pasted or opened from outside never calls it. True when it was called.
inline constexpr int32_t kChartHoverNameOffset = 210;
bool ChartOfferHover(ChartDocument& doc, int32_t document, Handle chartObject, int32_t element1, int32_t element2);

// The document's key handler: true when it took the key.
bool ChartDocumentKey(ChartDocument& doc, int32_t message, int16_t modifiers);

// Fills the documents' view and key hooks.
void ChartInstallView();
