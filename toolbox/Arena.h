// The low-memory arena: one region the layer reserves for itself below 0x7fff8000, so
// that every address carved from it fits a 32-bit field (and stays clear of the
// sanitizer's shadow, which begins at 0x7fff8000).
//
// Layout and invariants:
// - The program reserves the region first thing at start (TbArenaReserve), before
//   anything else maps low memory; otherwise it is reserved at first use. It spans
//   everything from just above the program image up to the shadow, so its span is
//   the same every run; whatever is already mapped there (the brk heap, placed at
//   random by the kernel) is left as a hole the arena never uses. It is inaccessible
//   (PROT_NONE) until used; pages become readable and writable as the highest run in
//   use rises, in steps of 1 MB. The region is never moved or released.
// - The region is cut into page runs. A run is either a slab of one size class (blocks
//   of one size, bodies 16-byte aligned, each followed by at least 16 bytes of slack)
//   or one large block (bodies above the largest class, or asking for an alignment
//   above 16). Free runs are coalesced by address and indexed by size: a run is taken
//   best fit in O(log n). A slab counts its live blocks; when the last goes, the slab
//   goes back to the free runs (one wholly free slab per class is kept against churn,
//   and given back too when a run cannot be found).
// - No header sits in front of a block: a page map (one entry per 4 KB page) names
//   the slab that owns a page, and the slab knows the size of each live block. So an
//   address is recognised as a live block without reading memory at it.
// - Blocks never move. Under AddressSanitizer free blocks, slack and uncarved pages
//   are poisoned.
// - A budget bounds the bytes in use: arena blocks count their block size, and memory
//   the layer takes from the C allocator for handle bodies and slot bookkeeping is
//   charged here too. The default budget is half the machine's physical memory, at
//   most the ceiling the settings give.
// The arena serves one thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The budget and the bytes charged, read inline on the allocation paths.
struct TbArenaBudgetState {
    uint64_t budget = 0;  // 0 until first use: then the default
    uint64_t inUse = 0;
};
extern TbArenaBudgetState gTbArenaBudget;
// True when `bytes` more fit under a budget already set (false before first use,
// where TbArenaFits sets the default).
inline bool TbArenaFitsNow(uint64_t bytes) { return gTbArenaBudget.inUse + bytes <= gTbArenaBudget.budget; }
// Charges what was already taken (the C allocator's real size may exceed the
// estimate that was checked).
inline void TbArenaChargeAlways(uint64_t bytes) { gTbArenaBudget.inUse += bytes; }

// Reserves the region now (the program's first step); true when it exists.
bool TbArenaReserve();

// A fixed block of `size` bytes aligned to `align` (a power of two; 0 means 16), or
// null when the budget or the region is exhausted. Does not purge or call the
// grow-zone procedure (see TbMemoryMakeRoom in Memory.h).
void* TbArenaAllocate(size_t size, size_t align);
void TbArenaFree(void* p);
// Frees p when it is a live block; false (nothing done) otherwise.
bool TbArenaFreeBlock(void* p);
// Frees p when it is a live block of a size class (no slot chunk of the handles is
// one: those are large blocks); false (nothing done) otherwise.
bool TbArenaFreeClassBlock(void* p);
// True for the start of a live arena block.
bool TbArenaIsBlock(const void* p);
// The size asked for a live block, or -1 when p is not one.
int64_t TbArenaBlockRequestedSize(const void* p);

// What an allocation of `size` at `align` would charge to the budget.
uint64_t TbArenaCostOf(size_t size, size_t align);

// Charges to the budget for memory kept outside the region (handle bodies). Charge
// answers false, charging nothing, when the bytes do not fit.
bool TbArenaCharge(uint64_t bytes);
inline void TbArenaUncharge(uint64_t bytes)
{
    gTbArenaBudget.inUse -= bytes < gTbArenaBudget.inUse ? bytes : gTbArenaBudget.inUse;
}

// True when `bytes` more would fit under the budget.
bool TbArenaFits(uint64_t bytes);

// The default budget: half of physical memory, at most the ceiling (0: none).
void TbArenaSetBudgetCeiling(uint64_t bytes);
uint64_t TbArenaDefaultBudget();

// Gives the wholly free slabs kept against churn back to the free runs.
void TbArenaReleaseSpares();

// The reserved region, for tests and diagnostics (0 before first use or when the
// reservation failed).
uintptr_t TbArenaRegionBase();
uint64_t TbArenaRegionSize();
// The largest free run, for tests: a region emptied again is one run per piece.
uint64_t TbArenaLargestFreeRun();
// The largest piece of the region: what was mapped there before (the C allocator's
// brk heap, wherever the kernel put it) splits the region into pieces.
uint64_t TbArenaLargestPiece();
