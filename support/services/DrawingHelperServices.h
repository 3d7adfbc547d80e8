// What the colour and window helpers need of the application shell and the engine
// gateway.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"
#include "toolbox/Windows.h"

#include <cstdint>
#include <functional>

// What these helpers need of the application shell and the engine gateway; the shell
// fills them at start-up. The defaults are a program without a design process.
struct DrawingHelperServices {
    std::function<int16_t()> CurrentProcessNumber = []() -> int16_t { return 0; };
    std::function<bool()> DesignEnvironmentActive = [] { return false; };
    std::function<bool()> DesignTitlesSuppressed = [] { return false; };
    // The table's name (Pascal, 256 bytes); empty for an unknown table.
    std::function<void(int16_t table, StringPtr name)> TableName = [](int16_t, StringPtr name) { name[0] = 0; };
    // A notification to the external windows (41 before a menu change, 40 after).
    std::function<void(int16_t message)> NotifyExternalWindows = [](int16_t) {};
    std::function<void(TbWindow* window)> SelectProcessWindow = [](TbWindow* window) { TbWindowSelect(window); };
    // The global appearance switch: true picks the look's standard colours.
    std::function<bool()> AppearanceColors = [] { return false; };
    // The port pictures are printed into, null when not printing.
    std::function<TbPort*()> PrintingPort = []() -> TbPort* { return nullptr; };
    // Colour-palette mode: palette codes go through the layer's palette.
    std::function<bool()> ColorPaletteMode = [] { return false; };
};
DrawingHelperServices& TheDrawingHelperServices();
