// The layer's events, mouse, keyboard and cursors: one queue of 16-byte event
// records fed from the host's input, the state of the buttons and modifier keys at
// this moment, and the cursor (an SDL cursor on a display, the arrow when headless).
//
// The queue holds kTbEventQueueSize records; posting into a full queue drops the
// oldest. Update and activate events are not queued here: windows and processes
// make them (the layer answers them only when a source posts them).
//
// The event calls that processes must be able to intercept (wait for the next
// event, get the next event, event available, still down, wait for mouse up) are
// numbered entries of toolbox/Traps.h: TbEventsServeEntries installs the layer's
// routines and the public calls below go through the table every time.
//
// Key map of TbKeyboardGetState, 16 bytes: key code k is bit (k mod 8) of byte
// (k / 8). Codes kept: 55 command, 56 shift, 57 caps lock, 58 option, 59 control.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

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

// A key event's message: the character in the low byte, the key code in the next. A
// typed character the Mac character set lacks has "?" there and its UTF-16 unit in the
// high 16 bits (a character beyond U+FFFF comes as two events, one per unit of its
// surrogate pair); 0 there for every other key event.
inline char16_t TbEventWideUnit(const TbEventRecord& event) { return char16_t(event.message >> 16); }

// The cursor record, 68 bytes: 16 rows of image, 16 rows of mask, the hot spot.
struct TbCursor {
    uint16_t data[16];
    uint16_t mask[16];
    TbPoint hotSpot;
};
static_assert(sizeof(TbCursor) == 68, "the cursor record is a stored layout");

enum : uint16_t {
    kEventNull = 0,
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventKeyDown = 3,
    kEventKeyUp = 4,
    kEventAutoKey = 5,
    kEventUpdate = 6,
    kEventDisk = 7,
    kEventActivate = 8,
    kEventOperatingSystem = 15,
    kEventHighLevel = 23,
};

// Modifier bits of an event record.
enum : uint16_t {
    kModifierActive = 0x0001,
    kModifierButtonUp = 0x0080, // set while the button is up
    kModifierCommand = 0x0100,
    kModifierShift = 0x0200,
    kModifierCapsLock = 0x0400,
    kModifierOption = 0x0800,
    kModifierControl = 0x1000,
};

// Message of a kEventOperatingSystem event: suspend (resume bit clear) or resume.
inline constexpr uint32_t kOsSuspendResumeMessage = 0x01000000;
inline constexpr uint32_t kOsResumeBit = 0x00000001;
// The wheel turned over a window that is not the framework's: the low 16 bits hold the
// notches (signed, positive away from the user), `where` the pointer.
inline constexpr uint32_t kOsWheelMessage = 0x02000000;

inline constexpr uint16_t kEveryEvent = 0xFFFF;
inline constexpr int32_t kTbEventQueueSize = 64;

// Queues an event at the mouse position and with the modifiers of this moment;
// false when the queue was full and its oldest event was dropped.
bool TbEventPost(uint16_t what, uint32_t message);
// Queues a whole record as given (its time is set when 0).
bool TbEventPostRecord(const TbEventRecord& event);
// The oldest queued event whose kind is in the mask, removed when `remove`; without
// one a null event with the mouse and modifiers of this moment, and false.
bool TbEventFetch(uint16_t mask, TbEventRecord* event, bool remove);
// Removes the queued events of `mask`, stopping at the first event of `stopMask`.
void TbEventsFlush(uint16_t mask, uint16_t stopMask);
int32_t TbEventCount();

// Where the events come from: waits at most `waitMs` for the host's input and posts
// what came. Null: the queue holds only what is posted to it.
using TbEventSource = void (*)(uint32_t waitMs);
void TbEventsSetSource(TbEventSource source);
TbEventSource TbEventsGetSource();

// Update events are not queued: when a fetch asks for them and the queue holds none,
// this source may make one (false: none now).
using TbUpdateSource = bool (*)(TbEventRecord* event);
void TbEventsSetUpdateSource(TbUpdateSource source);

// The mouse position, in global (screen) or the current port's local coordinates.
void TbMouseGetGlobal(TbPoint* point);
void TbMouseGetLocal(TbPoint* point);
// The primary button now.
bool TbButtonIsDown();
// Still down since the last mouse down (no mouse up queued since) / waits for the
// release and takes its mouse-up event: both through the entry table.
bool TbButtonStillDown();
// The global point of the release of the press just taken when it already waits in the
// queue (a press, its moves and the release read together, as a fast drag gives them):
// the last release before the next queued press; false when none waits.
bool TbEventQueuedMouseUp(TbPoint* where);
// The name the drawing calls know it by.
inline bool TbMouseStillDown() { return TbButtonStillDown(); }
bool TbButtonWaitUp();
// The poll of a tracking loop: the host's input is fed first (through TbButtonStillDown),
// a port given becomes current and stays so, and a point given receives the mouse in the
// current port's local coordinates. True while the button pressed last is still down.
bool ReadMouseAndButtonAt(struct TbPort* port, TbPoint* point);
// A modifier bit (kModifier...) down now; the modifier word of this moment.
bool TbModifierIsDown(uint16_t modifier);
uint16_t TbModifiersGet();
void TbKeyboardGetState(uint8_t map[16]);

// The calls processes intercept, through the entry table.
bool TbEventWaitNext(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks, void* mouseRegion);
bool TbEventGetNext(uint16_t mask, TbEventRecord* event);
bool TbEventAvailable(uint16_t mask, TbEventRecord* event);
// The layer's own routine behind an event entry.
bool TbEventWaitNextLayer(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks, void* mouseRegion);
void TbEventsServeEntries();

// Cursors. TbCursorSet goes through the entry table (a process may only set the
// cursor over its own windows). The standard arrow; the cursor shown now.
void TbCursorSet(const TbCursor* cursor);
void TbCursorSetLayer(const TbCursor* cursor);
const TbCursor& TbCursorArrow();
const TbCursor& TbCursorCurrent();
// The layer's built-in cursors 1 to 4 (1 the text cursor, 2 the cross, 3 the plus,
// 4 the watch shown at start); null for any other number.
const TbCursor* TbCursorGet(int16_t id);
// Whether the current cursor is shown on a display (false headless: the arrow is
// what a headless screen shows).
bool TbCursorOnDisplay();
