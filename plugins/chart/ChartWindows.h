// A chart edited in a window of its own: the area's document becomes a chart window
// with the chart's menus in the real menu bar, the plug-in runs the window's events
// (fetched through the host, so that the other processes keep running) until the
// window is closed, and the document goes back to its area.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>

struct TbEventRecord;
struct TbWindow;

// A chart window is never smaller than the smallest chart.
inline constexpr int16_t kChartWindowMinWidth = 300;
inline constexpr int16_t kChartWindowMinHeight = 150;

// The document's own window, null when it has none.
TbWindow* ChartWindowOf(const ChartDocument& doc);
// A size asked for the window kept within the grow limits: at least 300 x 150, at most
// the desktop's size. Answered as (height, width) in a point's (v, h).
TbPoint ChartLimitWindowSize(int16_t width, int16_t height);
// The window's size set (within the limits) and the view laid out again for it.
void ChartResizeWindow(ChartDocument& doc, int16_t width, int16_t height);
// The zoom box: the window fills the desktop below the menu bar inset by 3, or goes
// back to its size before.
void ChartZoomWindow(ChartDocument& doc);

// The area's document turned into a chart window and back (the host's menu bar and
// the windows hidden meanwhile come back as they were). False when no window could be
// made: nothing is changed then.
bool ChartEnterWindow(ChartDocument& doc);
void ChartLeaveWindow(ChartDocument& doc);

// Runs while the document's editLoop is set. A host that cannot give events ends it.
void ChartWindowEventLoop(ChartDocument& doc);
void ChartHandleWindowEvent(const TbEventRecord& event, ChartDocument& doc);
void ChartWindowMouseDown(ChartDocument& doc, const TbEventRecord& event);
// The document's title: the area's name, or "Chart " and a running number; put on its
// window, and for a document in a host's window told to the host with the suffix.
void ChartSetDocumentTitle(ChartDocument& doc);

void ChartInstallWindows();

// The part of the chart window, in global coordinates, over which the view sets the
// cursor (the drawing rectangle within the window); empty without a window.
TbRect ChartWindowCursorRect(const ChartDocument& doc);
// The cursor for the mouse at a global point: the view's over that part of the chart
// window in front, else the arrow.
void ChartWindowAdjustCursor(ChartDocument& doc, TbPoint where);
// How long the loop waits for an event: 0 while rulers show, half a caret blink while
// a text is typed into, else a few ticks.
int32_t ChartWindowSleepTicks(const ChartDocument& doc);
