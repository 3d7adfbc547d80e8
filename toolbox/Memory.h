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
// - When an allocation fails, the layer purges (oldest purgeable block first), then
//   calls the grow-zone procedure while it reports bytes freed, and only then fails
//   with -108. A request larger than the whole budget fails at once.
#pragma once

#include "toolbox/Types.h"

#include <cassert>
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
// (the original handle is left untouched and still owned by the caller). A purged
// original has nothing to copy: -109, and *h is left as it is.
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
// Puts back an error a caller read before a later call of its own cleared it.
void TbMemErrorSet(OSErr error);
// Free bytes left under the arena's budget.
uint32_t TbMemoryFree();

// True only for the address of a live master-pointer slot; never dereferences h.
bool TbHandleIsValid(const void* h);

// A master-pointer block owned outside this layer (the engine's cache heap keeps its
// own). Its 8-byte slots in [begin, begin + bytes) count as handles while `inUse`
// answers true for them. Registering the same begin again replaces the entry.
using TbOuterSlotInUse = bool (*)(const void* slot, void* context);
void TbHandleRegisterOuterBlock(const void* begin, uint32_t bytes, TbOuterSlotInUse inUse, void* context);
void TbHandleUnregisterOuterBlock(const void* begin);
// A handle as the 32-bit value a stored layout holds, and back.
inline uint32_t TbHandleTo32(Handle h)
{
    assert(reinterpret_cast<uintptr_t>(h) < (uintptr_t(1) << 31));
    return uint32_t(reinterpret_cast<uintptr_t>(h));
}
inline Handle TbHandleFrom32(uint32_t v) { return reinterpret_cast<Handle>(uintptr_t(v)); }

// True for an address inside the low arena.
bool TbAddressInArena(const void* p);

// The grow-zone procedure: asked for `needed` bytes, returns the bytes it freed
// (0 when it could free nothing). Returns the previous procedure.
using TbGrowZoneProc = int32_t (*)(int32_t needed);
TbGrowZoneProc TbGrowZoneSet(TbGrowZoneProc proc);

// Makes room for `bytes` more under the budget the way a failed allocation does
// (purge, then the grow-zone procedure while it frees); false when it could not.
// For allocators that carve from the arena themselves.
bool TbMemoryMakeRoom(uint64_t bytes);
// The call a grow-zone procedure makes when it is done (asked with 1,000,000,000 it
// means "as much as you can"): releases what the layer holds spare, and answers the
// bytes released.
int32_t TbGrowZoneCompact(int32_t needed);
// While the grow-zone procedure runs for a resize or a copy: the handle being resized
// or copied, which the procedure must neither purge nor dispose. Null otherwise.
Handle TbGrowZoneSavedHandle();

// Calls on an address that is not a live handle (or fixed block) do nothing and leave
// -109. Null is the same, except that disposing null leaves noErr. A negative size
// allocates nothing and leaves -108. A locked block that must grow past its capacity
// keeps its size and leaves -108.

// Test switch: every resize of an unlocked block moves it, so that a caller keeping
// *h across a resize reads freed memory.
void TbHandleSetMoveOnResize(bool on);
// Bytes the block can hold without moving (its size when not over-allocated).
int32_t TbHandleGetCapacity(Handle h);
// Live handles, for leak checks in tests.
uint32_t TbHandleCountLive();
// Master-pointer slots made and not in use, for tests at a chunk boundary.
uint32_t TbHandleSpareSlots();

// The arena's budget in bytes (past it an allocation fails with -108); tests set a
// small one to provoke shortages. 0 restores the default (half of physical memory,
// at most the ceiling the settings give).
void TbArenaSetBudget(uint64_t bytes);
uint64_t TbArenaGetBudget();
uint64_t TbArenaBytesInUse();
