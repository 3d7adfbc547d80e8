// The windows layer's part of the framework's start: the frame services of the
// geometry and the painter, and the window services (screen size from the display,
// the menu bar, the main window's area, the caret, window idle and showing).
#pragma once

#include <cstdint>

void StartWindowsLayer();

// The frame's client area: it begins ClientAreaShift() pixels below the menu bar (the
// tool bar takes that strip). ShiftClientArea moves it down by delta (up when negative)
// and shrinks it by as much; collapsed windows move with it.
int16_t ClientAreaShift();
void ShiftClientArea(int16_t delta);
// The layer's tip-window settings for a kind of window (kind 3, argument 2: the tool
// bar); recorded, since the tips are drawn the same for every window here.
void PrepareTipSettings(int16_t kind, int16_t argument);
int16_t PreparedTipSettings(int16_t kind); // -1 when never prepared
