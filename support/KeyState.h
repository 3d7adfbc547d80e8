// The mouse buttons and modifier keys at this moment, for code that runs outside
// the event loop (a drag, drawing, a long loop). Buttons and Control are read from
// the host's input state directly; Shift and Option from the 16-byte key map, so
// that they follow the layer's key mapping.
//
// Key map, 16 bytes: key code k is bit (k mod 8) of byte (k / 8). Codes kept here:
// 55 command (byte 6 bit 7), 56 shift (byte 7 bit 0), 57 caps lock (byte 7 bit 1),
// 58 option (byte 7 bit 2), 59 control (byte 7 bit 3).
//
// The window layer's calls (current port, mouse position, window under a point,
// cursor) go through gPointerServices until that layer exists.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

// The event record of the layer, 16 bytes, packed: fields by value only.
#pragma pack(push, 2)
struct TbEventRecord {
    uint16_t what;
    uint32_t message;
    uint32_t when;
    TbPoint where;
    uint16_t modifiers;
};
#pragma pack(pop)
static_assert(sizeof(TbEventRecord) == 16, "the event record is the layer's layout");

enum : uint16_t {
    kEventMouseDown = 1,
    kModifierControl = 0x1000,
};

// The cursor record, 68 bytes: 16 rows of image, 16 rows of mask, the hot spot.
struct TbCursor {
    uint16_t data[16];
    uint16_t mask[16];
    TbPoint hotSpot;
};
static_assert(sizeof(TbCursor) == 68, "the cursor record is a stored layout");

// The part code of a point in the menu bar.
inline constexpr int16_t kWindowPartMenuBar = 1;

using TbWindowRef = void*;
using TbPortRef = void*;

struct PointerServices {
    void (*setCurrentPort)(TbPortRef port) = nullptr;
    // The mouse position in global coordinates.
    TbPoint (*mouseGlobal)() = nullptr;
    // A global point in the local coordinates of a port.
    TbPoint (*globalToLocal)(TbPortRef port, TbPoint point) = nullptr;
    // The part of the screen at a point and the window there (null: none).
    int16_t (*findWindowAtPoint)(TbPoint point, TbWindowRef* window) = nullptr;
    // The window an event belongs to.
    TbWindowRef (*eventTargetWindow)(const TbEventRecord& event) = nullptr;
    // The flag byte of a window record (set: the cursor over it is its own).
    uint8_t (*windowFlag)(TbWindowRef window) = nullptr;
    void (*setCursor)(const TbCursor& cursor) = nullptr;
    // A window's rectangle in global coordinates, as it is to be remembered.
    bool (*windowRect)(TbWindowRef window, TbRect* rect) = nullptr;
};

PointerServices& ThePointerServices();

// The 16-byte key map of this moment.
void ReadKeyMap(uint8_t map[16]);

// True when the left or the right button is down now (a click still waiting in the
// event queue does not count).
bool IsMouseButtonDown();
// The buttons as above. A port given becomes the current port and stays so; a point
// given receives the mouse position in that port's local coordinates.
bool ReadMouseAndButton(TbPortRef port, TbPoint* point);
inline bool ReadMouseAndButtonAt(TbPortRef port, TbPoint* point) { return ReadMouseAndButton(port, point); }
bool IsControlKeyDown();
bool IsShiftKeyDown();
bool IsOptionKeyDown();
// A mouse-down with the Control modifier.
bool IsControlClick(const TbEventRecord& event);
// A mouse-down in the menu bar; *window (null first) becomes the event's window.
bool IsMenuBarClick(const TbEventRecord& event, TbWindowRef* window);
// Sets the cursor (the arrow when null) unless the mouse is over another window
// than `window` whose flag byte is set.
void SetCursorUnlessOverOtherWindow(const TbCursor* cursor, TbWindowRef window);

// The standard arrow.
const TbCursor& ArrowCursor();
