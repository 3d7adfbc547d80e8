// The scrap: the layer's clipboard, a list of typed items (each a type and its
// bytes), kept in this process. The bridge to the host clipboard comes later; until
// then only this program sees what it puts here.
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
// The change counter: each TbScrapClear adds one (wrapping at 16 bits).
int16_t TbScrapInfo();
