// The application environment: the main process shows the structure's own menu bar
// (bar 1 unless a method chose another), draws the bar's picture in a main window
// behind every other, and runs the method of each item chosen, in the process or in a
// new "ML_" process. It ends when an item leaves the application (back to the design
// environment for a user who may design), when the program quits, or when the process
// is asked to end; the design bar shows again after it.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TbWindow;

// Runs the environment until it ends (nothing when it runs already, or the structure
// has no menu bars).
void RunApplicationEnvironment();
bool ApplicationEnvironmentRunning();
// The environment's main window while it runs, else null.
TbWindow* ApplicationMainWindow();
// One menu command chosen in the environment (from the bar, a key equivalent or an
// application event).
void HandleApplicationMenuCommand(int32_t command);
// The standard Edit items and the items bound to standard actions, for the front
// window.
void UpdateApplicationItemStates();
// The process bar's picture ('MEPI' bar + 500), else the program's 'PICT' 5002, drawn
// at its own size in the middle of the window.
void DrawApplicationBackground(TbWindow* window);
// Where the main window goes: the desktop below the menu and tool bars, inset by 2 on
// the left, 3 at the top, 4 on the right and 5 at the bottom.
TbRect DefaultApplicationWindowRect();

// Fills MenuBarServices::runApplicationEnvironment.
void StartApplicationEnvironment();
void StopApplicationEnvironment();
