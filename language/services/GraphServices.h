// What the language's graph commands ask of the chart plug-in: running one of its
// numbered commands, and the windows that hold a chart area of their own. Header only:
// the chart fills TheGraphServices() when it is installed; until then there is no chart
// (commands are not run, no window opens).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

struct TbWindow;

struct GraphServices {
    // The main window's usable area in screen coordinates (below the menu bar and the
    // tool bar); the desktop below the menu bar until the window layer says.
    std::function<TbRect()> MainContentRect;
    // Runs chart command `command`: params[0] points at the area (or graph) reference,
    // each further entry at one argument in the chart's own cell form; `result` is
    // preset by the caller. False when no chart is installed.
    std::function<bool(int32_t command, int16_t count, void** params, void* result)> ChartCommand =
        [](int32_t, int16_t, void**, void*) { return false; };
    // A new window of the kind holding a chart area at `rect` (screen coordinates):
    // the window and its area reference, null and 0 when none can be opened.
    std::function<TbWindow*(const TbRect& rect, int16_t kind, int32_t* area)> OpenChartWindow =
        [](const TbRect&, int16_t, int32_t* area) {
            *area = 0;
            return static_cast<TbWindow*>(nullptr);
        };
    std::function<void(TbWindow* window)> CloseChartWindow = [](TbWindow*) {};
    // Draws the window's area now (the graph it was given), whichever process runs.
    std::function<void(TbWindow* window)> DrawChartWindow = [](TbWindow*) {};
    // Moves the window's top-left corner to (h, v) on the screen.
    std::function<void(TbWindow* window, int16_t h, int16_t v)> MoveChartWindow = [](TbWindow*, int16_t, int16_t) {};
};

inline GraphServices& TheGraphServices()
{
    static GraphServices services;
    return services;
}
