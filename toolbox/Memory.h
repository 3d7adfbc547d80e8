// Memory of the toolbox layer: movable blocks reached through master pointers
// (handles), fixed blocks, and the last memory error.
//
// Model:
// - A Handle points to a master-pointer slot; the slot points to the block. A block
//   moves when it is resized unless it is locked. Master-pointer slots, and fixed
//   blocks, live in one arena the layer reserves below 2 GB, so that a Handle or a
//   Ptr round-trips through a 32-bit field.
// - The state byte: bit 7 locked, bit 6 purgeable, bit 5 resource.
// - A purgeable, unlocked block may be emptied when memory is short: its master
//   pointer becomes null, the slot stays valid.
// - Sizes are 32-bit. After every call TbMemErrorGet gives 0 or a negative code
//   (-108 not enough memory, -109 not a handle, -117 block locked).
// - When an allocation fails, the layer purges, then calls the grow-zone procedure
//   while it reports bytes freed, and only then fails with -108.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

enum : uint8_t {
    kTbHandleLocked = 0x80,
    kTbHandlePurgeable = 0x40,
    kTbHandleResource = 0x20,
};

Handle TbHandleNew(int32_t size);
Handle TbHandleNewZeroed(int32_t size);
void TbHandleDispose(Handle h);
int32_t TbHandleGetSize(Handle h);
// Resizes keeping the contents; callers check success by reading the size back.
void TbHandleSetSize(Handle h, int32_t size);
void TbHandleLock(Handle h);
void TbHandleUnlock(Handle h);
uint8_t TbHandleGetState(Handle h);
void TbHandleSetState(Handle h, uint8_t state);
// Replaces *h with a new handle holding a copy of its bytes; returns the error code
// (the original handle is left untouched and still owned by the caller).
OSErr TbHandleDuplicate(Handle* h);
void TbHandleSetPurgeable(Handle h);
void TbHandleSetNotPurgeable(Handle h);
// Empties every unlocked purgeable block; returns the bytes released.
int32_t TbHandlePurgeAll();

Ptr TbPtrNew(int32_t size);
Ptr TbPtrNewZeroed(int32_t size);
void TbPtrDispose(Ptr p);
int32_t TbPtrGetSize(Ptr p);

// memmove with the toolbox's argument order: source first.
void TbBytesCopy(const void* source, void* destination, int32_t count);

OSErr TbMemErrorGet();
// Free bytes left under the arena's budget.
uint32_t TbMemoryFree();

// True only for the address of a live master-pointer slot; never dereferences h.
bool TbHandleIsValid(const void* h);
// True for an address inside the low arena.
bool TbAddressInArena(const void* p);

// The grow-zone procedure: asked for `needed` bytes, returns the bytes it freed
// (0 when it could free nothing). Returns the previous procedure.
using TbGrowZoneProc = int32_t (*)(int32_t needed);
TbGrowZoneProc TbGrowZoneSet(TbGrowZoneProc proc);

// The arena's budget in bytes (past it an allocation fails with -108); tests set a
// small one to provoke shortages. 0 restores the default.
void TbArenaSetBudget(uint64_t bytes);
uint64_t TbArenaGetBudget();
uint64_t TbArenaBytesInUse();
