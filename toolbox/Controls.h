// The control records of the toolbox layer: value and range (32-bit), title, visibility,
// highlight, the rectangle in its window's local coordinates, the definition number,
// the view size of scroll bars and the action routine run while tracking.
//
// Controls belong to a window (or to none); they are drawn into the window's port with
// the device layer (push buttons 0, check boxes 1, radio buttons 2, scroll bars 16).
// Every change that redraws a visible control counts in redrawCount, so callers can
// tell a quiet change from a visible one.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbWindow;
struct TbControl;
struct TbPort;

// Part codes.
enum : int16_t {
    kTbPartNone = 0,
    kTbPartButton = 10,
    kTbPartCheckBox = 11,
    kTbPartUpArrow = 20,
    kTbPartDownArrow = 21,
    kTbPartPageUp = 22,
    kTbPartPageDown = 23,
    kTbPartThumb = 129,
};
// Definition numbers.
enum : int16_t { kTbPushButton = 0, kTbCheckBox = 1, kTbRadioButton = 2, kTbScrollBar = 16 };
// The same three drawn in the window's font.
enum : int16_t { kTbUseWindowFont = 8, kTbPushButtonWF = 8, kTbCheckBoxWF = 9, kTbRadioButtonWF = 10 };

using TbControlAction = void (*)(TbControl* control, int16_t part);

struct TbControl {
    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    uint8_t title[256] = {}; // Pascal string
    bool visible = true;
    int16_t hilite = 0;        // 0 active, 255 inactive, else the highlighted part
    int32_t redrawCount = 0;   // redraws asked for so far
    TbWindow* window = nullptr;
    TbRect rect { 0, 0, 0, 0 };
    int16_t procID = kTbPushButton;
    intptr_t refCon = 0; // wide enough for a pointer
    int32_t viewSize = 0;
    TbControlAction action = nullptr;
    // Where its owner keeps it: cleared when the window's end frees the control.
    TbControl** holder = nullptr;
};

// A new control of the window (null: of no window), drawn when visible; the value
// is kept inside the range.
TbControl* TbControlNew(TbWindow* window, const TbRect& rect, ConstStringPtr title, bool visible, int32_t value,
    int32_t minimum, int32_t maximum, int16_t procID, int32_t refCon);
// Erases a visible control, takes it from its window and frees it.
void TbControlDispose(TbControl* control);
// Every control of the window goes (a window's end).
void TbControlDisposeAll(TbWindow* window);
// Draws into the window's port; nothing for a hidden control or one without window.
void TbControlDraw(TbControl* control);
// Draws into another port (an offscreen world) at the same local place.
void TbControlDrawInPort(TbControl* control, TbPort* port);
void TbControlMove(TbControl* control, int16_t h, int16_t v);
void TbControlResize(TbControl* control, int16_t width, int16_t height);
void TbControlSetVisible(TbControl* control, bool visible);
void TbControlSetViewSize(TbControl* control, int32_t viewSize);
void TbControlSetAction(TbControl* control, TbControlAction action);
// The part of the control under a local point, 0 when none.
int16_t TbControlTestPart(const TbControl* control, TbPoint point);
// The front-most visible, active control of the window under a local point and its
// part (0 and null when none).
int16_t TbControlFindAtPoint(TbWindow* window, TbPoint point, TbControl** control);
// The window's controls, oldest first (none for null).
std::vector<TbControl*> TbWindowControls(TbWindow* window);
// Follows the pressed button from `start`: the part is highlighted while the pointer
// stays on it; scroll parts run the action (the control's own when `action` is null,
// none when it is kTbNoAction) while held, and the thumb takes the value under the
// pointer. Answers the part when released over the part it started on, else 0.
inline TbControlAction const kTbNoAction = reinterpret_cast<TbControlAction>(intptr_t(-1));
int16_t TbControlTrack(TbControl* control, TbPoint start, TbControlAction action);

// Each setter keeps minimum <= value <= maximum: a new minimum above the maximum
// raises the maximum, a new maximum below the minimum lowers the minimum, and the
// value is clamped into the range. A visible control redraws when its state changes.
// A null control is ignored (getters give 0).
void TbControlSetValue(TbControl* control, int32_t value);
int32_t TbControlGetValue(const TbControl* control);
void TbControlSetMinimum(TbControl* control, int32_t minimum);
int32_t TbControlGetMinimum(const TbControl* control);
void TbControlSetMaximum(TbControl* control, int32_t maximum);
int32_t TbControlGetMaximum(const TbControl* control);
// The title is cut to 255 characters.
void TbControlSetTitle(TbControl* control, ConstStringPtr title);
// Showing a hidden control draws it; hiding a visible one erases it (one redraw each).
void TbControlShow(TbControl* control);
void TbControlHide(TbControl* control);
void TbControlSetHilite(TbControl* control, int16_t hilite);
