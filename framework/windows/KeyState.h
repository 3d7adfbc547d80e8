// The mouse buttons and modifier keys at this moment, for code that runs outside
// the event loop (a drag, drawing, a long loop). Buttons and Control are read from
// the host's input state directly; Shift and Option from the 16-byte key map, so
// that they follow the layer's key mapping.
//
// Key map, 16 bytes: key code k is bit (k mod 8) of byte (k / 8). Codes kept here:
// 55 command (byte 6 bit 7), 56 shift (byte 7 bit 0), 57 caps lock (byte 7 bit 1),
// 58 option (byte 7 bit 2), 59 control (byte 7 bit 3).
//
// Ports, the window under a point and the mouse position come from the toolbox
// layer and the host's input state; the rest through ThePointerServices().
#pragma once

#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>

struct TbPort;
struct TbWindow;

// What the toolbox layer does not hold: the window an event belongs to, the flag
// byte of a window's process-window entry (set: the cursor over it is that window's
// own), and setting a cursor from its record. Without them an event has no window,
// no window is flagged and only the arrow can be set (the layer's numbered cursor 0).
struct PointerServices {
    TbWindow* (*eventTargetWindow)(const TbEventRecord& event) = nullptr;
    uint8_t (*windowFlag)(TbWindow* window) = nullptr;
    void (*setCursor)(const TbCursor& cursor) = nullptr;
};

PointerServices& ThePointerServices();

// The 16-byte key map of this moment.
void ReadKeyMap(uint8_t map[16]);

// True when the left or the right button is down now (a click still waiting in the
// event queue does not count).
bool IsMouseButtonDown();
// The buttons as above. A port given becomes the current port and stays so; a point
// given receives the mouse position in the current port's local coordinates.
bool ReadMouseAndButton(TbPort* port, TbPoint* point);
// ReadMouseAndButtonAt, the poll of tracking loops, is the toolbox layer's (toolbox/Events.h).
bool IsControlKeyDown();
bool IsShiftKeyDown();
bool IsOptionKeyDown();
// A mouse-down with the Control modifier.
bool IsControlClick(const TbEventRecord& event);
// A mouse-down in the menu bar; *window (null first) becomes the event's window.
bool IsMenuBarClick(const TbEventRecord& event, TbWindow** window);
// Sets the cursor (the arrow when null) unless the mouse is over another window
// than `window` whose flag byte is set.
void SetCursorUnlessOverOtherWindow(const TbCursor* cursor, TbWindow* window);

// The standard arrow.
const TbCursor& ArrowCursor();
