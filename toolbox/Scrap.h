// The scrap: the layer's clipboard, a list of typed items (each a type and its
// bytes), kept in this process. A bridge (set by the program at start) carries items
// to and from the host clipboard: each put is handed to it, and before each read it
// may answer that the host clipboard holds another program's data, which then
// replaces every item of the scrap. Without a bridge only this program sees the scrap.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

enum : OSErr {
    noTypeErr = -102,
};

// The length of the item of `type`, or a negative code (noTypeErr when there is none,
// memFullErr when `h` cannot take it, nilHandleErr for a handle that is not live).
// With a handle, the handle is resized to the length and receives a copy of the
// bytes; with a null handle only the length is answered. *offset (when given) is
// where the item's bytes start in the scrap, 0 when it is missing.
int32_t TbScrapGet(Handle h, ResType type, int32_t* offset);
// Adds an item of `type`, replacing any item of that type so a reader never gets
// stale bytes. noErr, memFullErr when there is no room, paramErr for a negative
// length or missing bytes; the scrap is unchanged on error.
OSErr TbScrapPut(int32_t length, ResType type, const void* bytes);
// Empties the scrap and counts the change.
void TbScrapClear();
// The change counter: each TbScrapClear adds one (wrapping at 16 bits), and so does
// another program's data taking the scrap's place.
int16_t TbScrapInfo();

// The bridge's selectors.
enum : int16_t {
    kTbScrapBridgeRead = 0,  // `data` (an empty handle) receives the host's item of `type`
    kTbScrapBridgeWrite = 1, // the item of `type` (`data`, *length bytes) was put
};
// Read answers: 1 with the host's bytes in `data` (another program's: they replace the
// scrap), 0 when the host holds what this program put (the scrap answers), or an
// error (noTypeErr: the host has nothing of that type; the scrap answers as well).
// Write answers 0 or an error (the scrap keeps the item either way). The bridge runs
// outside the scrap's lock and may call the scrap.
using TbScrapBridge = int32_t (*)(int16_t selector, ResType type, Handle data, int32_t* length);
// Sets the bridge (null: none); answers the previous one.
TbScrapBridge TbScrapSetBridge(TbScrapBridge bridge);
