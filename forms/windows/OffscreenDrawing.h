// Flicker-free drawing: a bracket of BeginOffscreenDrawing and EndOffscreenDrawing
// switches drawing into an offscreen world the size of the area, and the matching end
// copies the result to the port in one transfer. Brackets nest; only the outermost
// pair makes and copies the world. One process at a time owns the offscreen drawing
// (the owner changes only between cooperative switches); brackets of other processes
// draw directly and move no counter.
//
// Modes: 0 a world per outermost bracket; -5 one world kept between brackets while a
// temporary request is open; -3 off (brackets draw directly). -4, the structure's
// "fast" setting, is stored as 0. A new mode takes effect at the next outermost begin.
//
// Also here: filling a rectangle with copies of a picture.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

enum : int16_t {
    kOffscreenPerBracket = 0,
    kOffscreenOff = -3,
    kOffscreenFast = -4,
    kOffscreenTemporary = -5,
};

// rect: the area in the current port's local coordinates. Both answer the port that
// was current.
TbPort* BeginOffscreenDrawing(const TbRect& rect);
TbPort* BeginOffscreenDrawingIn(const TbRect& rect, TbPort* port);
// The current port's whole rectangle (the process's frame).
TbPort* BeginOffscreenDrawingForFrame();
// Ends one bracket: the outermost copies to the port; CancelOffscreenDrawing's
// outermost puts the port back without copying. Without a begin nothing happens.
void EndOffscreenDrawing();
void CancelOffscreenDrawing();
// While the current process draws offscreen: copies rect to the port at once.
void FlushOffscreenRect(const TbRect& rect);

// Answers the previous requested mode.
int16_t SetOffscreenMode(int16_t mode);
int16_t GetOffscreenMode();
int16_t GetRequestedOffscreenMode();
// A temporary request asks for mode -5 and answers the mode requested before; the end
// gives that mode back. Both act only when the current process owns the drawing or
// nobody does.
int16_t BeginTemporaryOffscreen();
void EndTemporaryOffscreen(int16_t previousMode);

// The current process's open begins that draw into the world (0 for another process).
int16_t OffscreenActiveCount();
// The world while the current process draws into it, else null.
TbPort* CurrentOffscreenWorld();
// The port the world stands for when `port` is the current owner's world, else port.
TbPort* RealDrawingPort(TbPort* port);
// A colour port over a screen deeper than 1 bit (every port here is 32-bit).
bool IsDeepColorPort(const TbRect& rect);

// What the brackets keep, for the program's tests.
struct OffscreenDrawingState {
    int16_t owner = -1;
    int16_t depth = 0;
    int16_t active = 0;
    TbPort* world = nullptr;
    TbPort* savedPort = nullptr;
    void* savedDevice = nullptr;
    TbPort* targetPort = nullptr;
    TbRect targetRect { 0, 0, 0, 0 };
    int16_t mode = kOffscreenPerBracket;
    int16_t requestedMode = kOffscreenPerBracket;
    int16_t temporaryRequests = 0;
    TbRect keptSize { 0, 0, 0, 0 };
    int16_t keptDepth = 0;
    // Worlds made and transfers to a port, counted.
    uint32_t worldsMade = 0;
    uint32_t copies = 0;
};
const OffscreenDrawingState& TheOffscreenDrawingState();
// Frees a kept world and puts every field back to its start.
void ResetOffscreenDrawing();

// Copies of the picture, made a cached bitmap, every tileWidth by tileHeight over rect
// from its top-left corner, in the port's standard colours and the transfer mode.
void TileCachedBitmap(const TbRect& rect, int16_t tileWidth, Handle picture, int16_t tileHeight, int16_t mode);
// The picture drawn once at its frame size and repeated over the part of rect that the
// current port shows, aligned on rect's top-left corner (transparent: mode 36).
void TilePicture(Handle picture, const TbRect& rect, bool transparent);
