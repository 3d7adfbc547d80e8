// The windows layer's part of the framework's start: the frame services of the
// geometry and the painter, and the window services (screen size from the display,
// the menu bar, the main window's area, the caret, window idle and showing).
#pragma once

void StartWindowsLayer();
