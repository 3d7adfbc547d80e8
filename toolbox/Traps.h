// Numbered entries of the toolbox layer: a table from a 16-bit trap word to the
// routine that serves it, so that the program can replace an operation (the
// scheduler routes event and window calls into its processes this way) and still
// call the routine it replaced.
//
// Rules:
// - The module that serves an operation installs its own routine with
//   TbEntryPatch at layer start and calls through TbEntryAs<>() every time, so that
//   a replacement takes effect for every caller.
// - TbEntryPatch answers the routine it replaced: a replacement keeps that as its
//   "saved call" and puts it back when it is removed. Null removes the entry.
// - Routines are stored type-erased; each entry has one signature (the aliases
//   below) and is always cast back to it before a call.
// - One thread: no locks.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

using TbEntryRoutine = void (*)();

// The routine behind `trap`, null when nothing serves it.
TbEntryRoutine TbEntryGetAddress(uint16_t trap);
// Installs `routine` behind `trap` and answers the one it replaced.
TbEntryRoutine TbEntryPatch(uint16_t trap, TbEntryRoutine routine);
// Empties the table (layer shut-down, tests).
void TbEntryResetAll();

// The routine behind `trap` as the entry's own signature.
template <typename Fn>
Fn TbEntryAs(uint16_t trap)
{
    return reinterpret_cast<Fn>(TbEntryGetAddress(trap));
}
template <typename Fn>
Fn TbEntryPatchAs(uint16_t trap, Fn routine)
{
    return reinterpret_cast<Fn>(TbEntryPatch(trap, reinterpret_cast<TbEntryRoutine>(routine)));
}

// The entries the program replaces, with their signatures.
struct TbWindow;
struct TbEventRecord;
struct TbCursor;

enum : uint16_t {
    kTrapModalDialog = 0xA991,
    kTrapShowWindow = 0xA915,
    kTrapHideWindow = 0xA916,
    kTrapNewColourWindow = 0xAA45,
    kTrapSetCursor = 0xA851,
    kTrapNewWindow = 0xA913,
    kTrapCloseWindow = 0xA92D,
    kTrapFrontWindow = 0xA924,
    kTrapSelectWindow = 0xA91F,
    kTrapWaitNextEvent = 0xA860,
    kTrapGetNextEvent = 0xA970,
    kTrapStillDown = 0xA973,
    kTrapWaitMouseUp = 0xA977,
    kTrapEventAvail = 0xA971,
    kTrapLineHeight = 0xA88B,
    kTrapWindowManager = 0xA8FD,
    kTrapEraseRect = 0xA8A3,
    kTrapInvalidateRect = 0xA928,
    kTrapValidateRect = 0xA92A,
};

// Modal-dialog loop: the filter routine (or null) and the item hit.
using TbModalDialogProc = void (*)(void* filter, int16_t* itemHit);
using TbWindowProc = void (*)(TbWindow* window);
using TbNewWindowProc = TbWindow* (*)(const TbRect& bounds, ConstStringPtr title, bool visible, bool goAwayBox,
                                      bool zoomBox, int32_t refCon, bool front);
using TbFrontWindowProc = TbWindow* (*)();
struct TbRect;
// Invalidate and validate a rectangle of a window (local coordinates).
using TbWindowRectProc = void (*)(TbWindow* window, const TbRect& rect);
using TbSetCursorProc = void (*)(const TbCursor* cursor);
// Waits at most `sleepTicks` for an event of `mask`; true with an event in *event.
using TbWaitNextEventProc = bool (*)(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks, void* mouseRegion);
using TbGetNextEventProc = bool (*)(uint16_t mask, TbEventRecord* event);
using TbEventAvailProc = bool (*)(uint16_t mask, TbEventRecord* event);
using TbMouseProc = bool (*)();
