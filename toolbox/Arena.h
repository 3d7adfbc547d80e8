// The low-memory arena: one region the layer reserves for itself below 0x7fff8000, so
// that every address carved from it fits a 32-bit field (and stays clear of the
// sanitizer's shadow, which begins at 0x7fff8000).
//
// Layout and invariants:
// - At first use a region of up to 1.5 GB is reserved inaccessible (PROT_NONE) at a
//   fixed low address; pages become readable and writable as the carving edge ("top")
//   advances, in steps of 1 MB. The region is never moved or released.
// - The region is cut into page runs. A run is either a slab of one size class (blocks
//   of one size, bodies 16-byte aligned, each followed by at least 16 bytes of slack)
//   or one large block (bodies above the largest class, or asking for an alignment
//   above 16). Freed runs go back to a free list, coalesced by address; freed
//   class blocks go back to their class.
// - No header sits in front of a block: a page map (one entry per 4 KB page) names
//   the slab that owns a page, and the slab knows the size of each live block. So an
//   address is recognised as a live block without reading memory at it.
// - Blocks never move. Under AddressSanitizer free blocks, slack and uncarved pages
//   are poisoned.
// - A budget bounds the bytes in use: arena blocks count their block size, and memory
//   the layer takes from the C allocator for handle bodies is charged here too.
// The arena serves one thread.
#pragma once

#include <cstddef>
#include <cstdint>

// A fixed block of `size` bytes aligned to `align` (a power of two; 0 means 16), or
// null when the budget or the region is exhausted. Does not purge or call the
// grow-zone procedure (see TbMemoryMakeRoom in Memory.h).
void* TbArenaAllocate(size_t size, size_t align);
void TbArenaFree(void* p);
// True for the start of a live arena block.
bool TbArenaIsBlock(const void* p);
// The size asked for a live block, or -1 when p is not one.
int64_t TbArenaBlockRequestedSize(const void* p);

// What an allocation of `size` at `align` would charge to the budget.
uint64_t TbArenaCostOf(size_t size, size_t align);

// Charges to the budget for memory kept outside the region (handle bodies). Charge
// answers false, charging nothing, when the bytes do not fit.
bool TbArenaCharge(uint64_t bytes);
void TbArenaUncharge(uint64_t bytes);
// True when `bytes` more would fit under the budget.
bool TbArenaFits(uint64_t bytes);

// The reserved region, for tests and diagnostics (0 before first use or when the
// reservation failed).
uintptr_t TbArenaRegionBase();
uint64_t TbArenaRegionSize();
