// The least control record of the toolbox layer: value and range, title, visibility
// and highlight. Drawing comes with the window layer; until then every change that
// would redraw the control counts in redrawCount, so callers can tell a quiet change
// from a visible one.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TbControl {
    int16_t value = 0;
    int16_t minimum = 0;
    int16_t maximum = 0;
    uint8_t title[256] = {}; // Pascal string
    bool visible = true;
    int16_t hilite = 0;        // 0 active, 255 inactive, else the highlighted part
    int32_t redrawCount = 0;   // redraws asked for so far
};

// Each setter keeps minimum <= value <= maximum: a new minimum above the maximum
// raises the maximum, a new maximum below the minimum lowers the minimum, and the
// value is clamped into the range. A visible control redraws when its state changes.
// A null control is ignored (getters give 0).
void TbControlSetValue(TbControl* control, int16_t value);
int16_t TbControlGetValue(const TbControl* control);
void TbControlSetMinimum(TbControl* control, int16_t minimum);
int16_t TbControlGetMinimum(const TbControl* control);
void TbControlSetMaximum(TbControl* control, int16_t maximum);
int16_t TbControlGetMaximum(const TbControl* control);
// The title is cut to 255 characters.
void TbControlSetTitle(TbControl* control, ConstStringPtr title);
// Showing a hidden control draws it; hiding a visible one erases it (one redraw each).
void TbControlShow(TbControl* control);
void TbControlHide(TbControl* control);
void TbControlSetHilite(TbControl* control, int16_t hilite);
