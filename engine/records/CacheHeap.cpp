/*
 * Carves a single caller-supplied range of memory into contiguous blocks, each with a header, and
 * hands them out through relocatable handles. A handle is the address of a 64-bit master pointer
 * inside the same range, so a block can move as long as its slot is rewritten. Allocation takes a
 * master first, then searches from a hint, and under pressure it purges, compacts and searches
 * again. Handles outside the range go to the toolbox layer in most of the handle calls, which is
 * why these begin with IsCacheHandle. The calls share one global state and must leave the back
 * links, the free-bytes count and the hint in agreement, which VerifyCacheHeap can mostly check.
 */
#include "engine/records/CacheHeap.h"

#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The heap pointer in here is null until InitCacheHeapAt succeeds and again after DropCacheHeap.
// Functions that may run without a heap test for that before they follow it.
CacheHeapGlobals gState;
std::vector<const void*> gRegistered; // master-pointer ranges known to the toolbox layer

// Free master pointers hold the next free one with bit 0 set (1 ends the list), so a
// slot in use (a data address, 4-aligned and never null) is told apart by its value.
constexpr uint64_t kFreeTag = 1;

// A range within the zone that relocations for a fixed block must not take.
uint32_t gExcludeBegin = 0;
// The range is half open and is empty when both ends are 0. Only SearchFree looks at it, and
// ClearRunFor resets it before it returns.
uint32_t gExcludeEnd = 0;

// Headers, owners and links are kept as 32-bit addresses. That works because InitCacheHeapAt
// refuses memory reaching 2 GB or above.
inline CacheBlockHeader* H(uint32_t address) { return reinterpret_cast<CacheBlockHeader*>(uintptr_t(address)); }
inline uint32_t A(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
inline CacheHeapRecord* Heap() { return gState.heap; }
inline uint32_t Round4(int32_t size) { return (uint32_t(size) + 3u) & ~3u; }
// The distance from this header to the next one. Slack is the unused tail behind the data, so size
// can be the exact byte count asked for while the full length stays a multiple of 4.
inline uint32_t FullLength(const CacheBlockHeader* b) { return kCacheBlockHeaderSize + uint32_t(b->size) + b->slack; }
inline uint32_t NextOf(uint32_t address) { return address + FullLength(H(address)); }
inline bool IsEnd(uint32_t address) { return address == Heap()->endMarker; }
// The end marker is excluded first. It has no data, and a walk must stop there rather than merge
// with it.
inline bool IsFree(uint32_t address) { return !IsEnd(address) && H(address)->flags == 0; }
// An owner of 0 means no master pointer could be updated after a move. Blocks of master pointers,
// and blocks just allocated but not yet assigned, therefore stay where they are even when
// unlocked.
inline bool IsMovable(const CacheBlockHeader* b)
{
    return (b->flags & kCacheBlockAllocated) && !(b->flags & kCacheBlockLocked) && b->owner != 0;
}
inline uint64_t* Slot(Handle h) { return reinterpret_cast<uint64_t*>(h); }
inline uint32_t DataOf(uint32_t header) { return header + kCacheBlockHeaderSize; }

// False both for a slot on the free list (bit 0 set) and for one that has been taken but has no
// block yet (value 0).
bool SlotInUse(const void* slot, void*)
{
    uint64_t v = *static_cast<const uint64_t*>(slot);
    return v != 0 && (v & kFreeTag) == 0;
}

// Makes the toolbox layer aware of a range of slots and remembers its start, so that DropCacheHeap
// can withdraw it.
void RegisterMasters(const void* begin, uint32_t bytes)
{
    TbHandleRegisterOuterBlock(begin, bytes, SlotInUse, nullptr);
    gRegistered.push_back(begin);
}

// Puts a slot at the head of the free list, so the slot released last is reused first. With an
// empty list the stored value is 0 | 1 = 1, the end of the list.
void PushMaster(uint64_t* slot)
{
    CacheHeapRecord* heap = Heap();
    *slot = uint64_t(heap->freeMasters) | kFreeTag;
    heap->freeMasters = A(slot);
}

// Asks the engine to give up cached data. Callers take an answer of 0 to mean that nothing more
// can be freed; a request of 0 or less is not passed on.
int32_t Purge(int32_t bytes)
{
    if (bytes <= 0)
        return 0;
    return gEngineLater.PurgeCache(bytes);
}

// The header of a live heap handle's block, or null when h is not one.
CacheBlockHeader* BlockOf(Handle h)
{
    if (!IsCacheHandle(h))
        return nullptr;
    uint64_t v = *Slot(h);
    CacheHeapRecord* heap = Heap();
    // Rejects empty and free slots, and values that cannot be the data address of a block in the
    // zone, before any header is read through them.
    if (v == 0 || (v & kFreeTag) || v < heap->firstBlock + kCacheBlockHeaderSize || v > heap->endMarker)
        return nullptr;
    CacheBlockHeader* b = H(uint32_t(v) - kCacheBlockHeaderSize);
    // The header must name this very slot as its owner. An address inside the heap that merely
    // looks like a master pointer fails here.
    if (b->owner != A(h) || !(b->flags & kCacheBlockAllocated))
        return nullptr;
    return b;
}

// Takes `size` bytes from the free block at `address`; `rounded` is size brought up to a multiple
// of 4 and must fit in the block. The result has no owner and so cannot move until the caller sets
// one. The caller must also set flags and kind again if they are to differ from the defaults
// written here.
void AllocateFromFreeBlock(int32_t size, uint32_t rounded, uint32_t address)
{
    CacheHeapRecord* heap = Heap();
    CacheBlockHeader* b = H(address);
    uint32_t oldSize = uint32_t(b->size);
    // The remainder is split off only if it can hold a header of its own. Taking a 16-byte header,
    // size 10 and rounded 12: a free block of 40 leaves a free block of 40 - 12 - 16 = 12 and
    // slack 2, while a block of 24 is below 28 and is used whole, with slack 14.
    if (oldSize >= rounded + kCacheBlockHeaderSize) {
        uint32_t next = address + kCacheBlockHeaderSize + oldSize;
        uint32_t rest = address + kCacheBlockHeaderSize + rounded;
        CacheBlockHeader* r = H(rest);
        r->owner = 0;
        r->previous = address;
        r->size = int32_t(oldSize - rounded - kCacheBlockHeaderSize);
        r->slack = 0;
        r->flags = 0;
        r->kind = kCacheKindFree;
        H(next)->previous = rest;
        heap->hint = rest;
        b->slack = uint8_t(rounded - uint32_t(size));
    } else {
        b->slack = uint8_t(oldSize - uint32_t(size));
        // This may be a block in use or the end marker. SearchFree accepts both as a starting
        // point.
        heap->hint = address + kCacheBlockHeaderSize + oldSize;
    }
    b->size = size;
    // The free count includes the headers of free blocks, so the full length is subtracted. When
    // the block was split, the new remainder stays counted.
    heap->freeBytes -= FullLength(b);
    b->flags = kCacheBlockAllocated;
    b->owner = 0;
    b->kind = kCacheKindUnassigned;
}

// Absorbs the free block after `address` into it (both free, or `address` being grown).
void AbsorbNext(uint32_t address)
{
    CacheHeapRecord* heap = Heap();
    CacheBlockHeader* b = H(address);
    uint32_t next = NextOf(address);
    CacheBlockHeader* n = H(next);
    b->size += n->size + kCacheBlockHeaderSize;
    // With the size already enlarged, NextOf now gives the block behind the absorbed one, whose
    // back link still named the vanished header.
    H(NextOf(address))->previous = address;
    if (heap->hint == next)
        heap->hint = address;
}

// Frees a block and merges it with free neighbours on both sides, so its start may change: the
// return value is the address of the resulting free block. The master pointer is left alone, and
// the caller must redirect or release it.
uint32_t FreeCacheBlock(uint32_t address)
{
    CacheHeapRecord* heap = Heap();
    CacheBlockHeader* b = H(address);
    // Counted before merging. The neighbours are already in the count with their headers, so
    // joining blocks does not change the total.
    heap->freeBytes += FullLength(b);
    b->size += b->slack;
    b->slack = 0;
    b->flags = 0;
    b->kind = kCacheKindFree;
    b->owner = 0;
    if (IsFree(NextOf(address)))
        AbsorbNext(address);
    if (b->previous != 0 && IsFree(b->previous)) {
        uint32_t previous = b->previous;
        if (heap->hint == address)
            heap->hint = previous;
        AbsorbNext(previous);
        address = previous;
        b = H(address);
    }
    // The hint moves to the larger block. An end marker has size -1, so a hint resting on it is
    // replaced by any freed block.
    if (heap->hint == 0 || H(heap->hint)->size < b->size)
        heap->hint = address;
    return address;
}

// Looks for a free block of at least n data bytes, circling once from the hint, and answers 0 when
// none was found. It only reads: the block stays free until AllocateFromFreeBlock is called, so
// nothing that allocates or compacts may come between the two.
uint32_t SearchFree(uint32_t n)
{
    CacheHeapRecord* heap = Heap();
    if (n > heap->zoneSize)
        return 0;
    // Without a hint the walk starts at the last block before the end marker, then wraps round to
    // the first.
    uint32_t start = heap->hint != 0 ? heap->hint : H(heap->endMarker)->previous;
    if (start == 0 || IsEnd(start))
        start = heap->firstBlock;
    uint32_t current = start;
    int32_t tooSmall = 0;
    int32_t passed = 0;
    // The block before the end marker is most often the large free rest of the zone:
    // once a short walk found nothing, it is tried before walking on among the blocks
    // in use (a cache full of records would otherwise be walked on every allocation).
    constexpr int32_t kShortWalk = 64;
    const uint32_t last = H(heap->endMarker)->previous;
    for (;;) {
        if (passed == kShortWalk && last != 0 && IsFree(last) && uint32_t(H(last)->size) >= n &&
            !(last >= gExcludeBegin && last < gExcludeEnd))
            return last;
        if (IsEnd(current)) {
            current = heap->firstBlock;
        } else {
            CacheBlockHeader* b = H(current);
            if (b->flags == 0 && !(current >= gExcludeBegin && current < gExcludeEnd)) {
                if (uint32_t(b->size) >= n)
                    return current;
                // The walk gives up after too many small free blocks, so 0 does not prove that no
                // fitting block exists. The callers go on to compact, which joins the small ones.
                if (++tooSmall > 1200)
                    return 0;
            }
            if (++passed > 1200000)
                return 0;
            current = NextOf(current);
        }
        if (current == start)
            return 0;
    }
}

// Finds n free bytes, purging and compacting as needed; any unlocked block with an owner may move
// during the call. Callers must read block addresses again from their master pointers afterwards.
uint32_t FindFreeCacheBlock(uint32_t n)
{
    CacheHeapGlobals& g = gState;
    if (uint32_t found = SearchFree(n))
        return found;
    // While a search is already purging or compacting, a nested request gets only the plain search
    // above and fails instead of starting a second round.
    if (n > Heap()->zoneSize || g.cacheHeapBusy)
        return 0;
    for (;;) {
        // The room asked for includes a header and is never below the configured minimum, so that
        // one purge serves more than one small request. Only the part missing from the free bytes
        // is purged at first.
        uint32_t want = std::max<uint32_t>(n + kCacheBlockHeaderSize, uint32_t(std::max(0, g.minimumPurgeBytes)));
        if (want > Heap()->freeBytes)
            Purge(int32_t(want - Heap()->freeBytes));
        g.cacheHeapBusy = 1;
        CompactCacheHeap();
        uint32_t found = SearchFree(n);
        if (found == 0) {
            // There are enough free bytes in total but no single piece is large enough, so the
            // full amount is purged. If that yields nothing the request fails; otherwise the loop
            // compacts again, since the purged pieces may lie scattered.
            if (Purge(int32_t(want)) == 0) {
                g.cacheHeapBusy = 0;
                return 0;
            }
            found = SearchFree(n);
        }
        g.cacheHeapBusy = 0;
        if (found)
            return found;
    }
}

// Moves an unlocked block into the free block at `to`, sized to its data.
void MoveBlockInto(uint32_t from, uint32_t to)
{
    CacheBlockHeader* b = H(from);
    uint32_t owner = b->owner;
    uint8_t flags = b->flags;
    int16_t kind = b->kind;
    int32_t size = b->size;
    // This resets owner, flags and kind in the target header, which is why they were saved and are
    // written back after it.
    AllocateFromFreeBlock(size, Round4(size), to);
    CacheBlockHeader* t = H(to);
    t->owner = owner;
    t->flags = flags;
    t->kind = kind;
    std::memcpy(reinterpret_cast<void*>(uintptr_t(DataOf(to))), reinterpret_cast<void*>(uintptr_t(DataOf(from))),
                size_t(size));
    *reinterpret_cast<uint64_t*>(uintptr_t(owner)) = DataOf(to);
    FreeCacheBlock(from);
}

// Clears runs of free and movable blocks from the zone's start until one gives n bytes.
uint32_t ClearRunFor(uint32_t n)
{
    CacheHeapRecord* heap = Heap();
    uint32_t current = heap->firstBlock;
    uint32_t runStart = 0;
    uint32_t runLength = 0;
    while (!IsEnd(current)) {
        CacheBlockHeader* b = H(current);
        bool usable = b->flags == 0 || IsMovable(b);
        if (!usable) {
            runStart = 0;
            runLength = 0;
            current = NextOf(current);
            continue;
        }
        if (runStart == 0)
            runStart = current;
        uint32_t last = current;
        // Full lengths are added up because the headers inside the run become usable space once
        // its blocks merge. Only one header is needed in the end.
        runLength += FullLength(b);
        current = NextOf(current);
        if (runLength < n + kCacheBlockHeaderSize)
            continue;
        // A free block that completes the run gives it only the bytes it needs: the rest
        // becomes a free block of its own, where the run's blocks may go.
        if (last != runStart && b->flags == 0) {
            // Taking a 16-byte header and n = 100, the run needs 116. With 80 bytes before a free
            // block of full length 200, needed is 36: the block shrinks to 20 data bytes and the
            // other 164 form a new free block.
            uint32_t needed = (n + kCacheBlockHeaderSize - (runLength - FullLength(b)) + 3u) & ~3u;
            needed = std::max<uint32_t>(needed, kCacheBlockHeaderSize);
            if (FullLength(b) >= needed + 2 * kCacheBlockHeaderSize) {
                uint32_t rest = last + needed;
                CacheBlockHeader* r = H(rest);
                *r = CacheBlockHeader { 0, last, int32_t(FullLength(b) - needed - kCacheBlockHeaderSize), 0, 0,
                                        kCacheKindFree };
                H(current)->previous = rest;
                b->size = int32_t(needed - kCacheBlockHeaderSize);
                b->slack = 0;
                if (heap->hint == last)
                    heap->hint = rest;
                current = rest;
            }
        }
        // Move the run's blocks elsewhere; the run itself is off limits meanwhile (a
        // block moved into it would only have to move again, and again).
        uint32_t runEnd = current;
        uint32_t savedHint = heap->hint;
        int16_t savedBusy = gState.cacheHeapBusy;
        gState.cacheHeapBusy = 1;
        gExcludeBegin = runStart;
        gExcludeEnd = runEnd;
        bool cleared = true;
        uint32_t walk = runStart;
        while (walk < runEnd && !IsEnd(walk)) {
            CacheBlockHeader* w = H(walk);
            // Read before the move, because freeing the block at `walk` may merge it with its
            // neighbours and change its length.
            uint32_t after = NextOf(walk);
            if (IsMovable(w)) {
                uint32_t place = SearchFree(Round4(w->size));
                // The exclusion makes this search skip the run itself. One block without another
                // place to go ends the attempt.
                if (place == 0) {
                    cleared = false;
                    break;
                }
                MoveBlockInto(walk, place);
            }
            walk = after;
        }
        gExcludeBegin = gExcludeEnd = 0;
        gState.cacheHeapBusy = savedBusy;
        // A hint into the run may now point at a header that was merged away, so it is dropped.
        if (savedHint != 0 && savedHint >= runStart && savedHint < runEnd)
            savedHint = 0;
        heap->hint = savedHint;
        if (!cleared)
            return 0;
        // The run's start is now one free block (its pieces merged as they were freed).
        if (IsFree(runStart) && uint32_t(H(runStart)->size) >= n)
            return runStart;
        // The space is still too small, so the run continues from the merged block at its start.
        runLength = FullLength(H(runStart));
        current = NextOf(runStart);
    }
    return 0;
}

// Used for blocks of master pointers, which can never move again. It clears space from the low end
// of the zone before accepting whatever the plain search finds, so that such blocks tend not to
// divide the space further up.
uint32_t FindFreeCacheBlockByMoving(uint32_t n)
{
    if (uint32_t found = ClearRunFor(n))
        return found;
    CacheHeapGlobals& g = gState;
    if (g.cacheHeapBusy)
        return SearchFree(n);
    Purge(int32_t(std::max<uint32_t>(n + kCacheBlockHeaderSize, uint32_t(std::max(0, g.minimumPurgeBytes)))));
    g.cacheHeapBusy = 1;
    CompactCacheHeap();
    uint32_t found = ClearRunFor(n);
    if (found == 0)
        found = SearchFree(n);
    g.cacheHeapBusy = 0;
    return found;
}

// Writes a closed gap as one free block.
void WriteGap(uint32_t start, uint32_t length, uint32_t previous)
{
    CacheBlockHeader* g = H(start);
    g->owner = 0;
    g->previous = previous;
    g->size = int32_t(length - kCacheBlockHeaderSize);
    g->slack = 0;
    g->flags = 0;
    g->kind = kCacheKindFree;
    H(start + length)->previous = start;
}

// Copies a movable block's header and data down to `to`; the slack above its rounding
// goes back to the free bytes. Answers the moved block's new full length.
uint32_t SlideBlock(uint32_t from, uint32_t to, uint32_t previous)
{
    CacheBlockHeader* b = H(from);
    // Slack beyond the rounding is whole multiples of 4. Size 10 with slack 14 keeps slack 2 and
    // gives back 12, so the full length remains a multiple of 4.
    uint32_t cut = b->slack & ~3u;
    // Old and new place may overlap when a block slides down by less than its own length, hence
    // memmove. The old header may be overwritten by this, so everything after it reads the new
    // one.
    std::memmove(reinterpret_cast<void*>(uintptr_t(to)), reinterpret_cast<void*>(uintptr_t(from)),
                 kCacheBlockHeaderSize + size_t(b->size));
    CacheBlockHeader* t = H(to);
    t->previous = previous;
    t->slack = uint8_t(t->slack & 3u);
    Heap()->freeBytes += cut;
    *reinterpret_cast<uint64_t*>(uintptr_t(t->owner)) = DataOf(to);
    return FullLength(t);
}

} // namespace

CacheHeapGlobals& CacheHeapState() { return gState; }

// Builds an empty heap in the given memory, which remains the caller's. Any earlier heap is
// dropped first, even if the new range is then refused.
bool InitCacheHeapAt(void* base, uint32_t total)
{
    DropCacheHeap();
    // The base must be 8-aligned for the 64-bit master pointers in the heap record, the range must
    // end below 2 GB for the 32-bit links, and at least 4 bytes must remain for data.
    if (base == nullptr || (reinterpret_cast<uintptr_t>(base) & 7) != 0 ||
        reinterpret_cast<uintptr_t>(base) + total >= (uintptr_t(1) << 31) ||
        total < uint32_t(kCacheHeapOverhead) + 4)
        return false;
    gState.heap = static_cast<CacheHeapRecord*>(base);
    gState.total = total;
    gState.handleBeingResized = nullptr;
    gState.cacheHeapBusy = 0;
    CacheHeapRecord* heap = gState.heap;
    std::memset(heap, 0, sizeof(CacheHeapRecord));
    heap->zoneSize = total - uint32_t(kCacheHeapOverhead);
    heap->firstBlock = A(base) + kCacheHeapRecordSize;
    heap->endMarker = heap->firstBlock + kCacheBlockHeaderSize + heap->zoneSize;
    CacheBlockHeader* first = H(heap->firstBlock);
    *first = CacheBlockHeader { 0, 0, int32_t(heap->zoneSize), 0, 0, kCacheKindFree };
    // The end marker counts as allocated and has no owner, so it is neither merged nor moved. Its
    // back link leads to the last real block.
    CacheBlockHeader* end = H(heap->endMarker);
    *end = CacheBlockHeader { 0, heap->firstBlock, -1, 0, kCacheBlockAllocated, kCacheKindFree };
    heap->freeBytes = heap->zoneSize + kCacheBlockHeaderSize;
    heap->hint = heap->firstBlock;
    heap->mastersPerBlock = kCacheMastersPerBlock;
    // Pushed from last to first, so that the slots are handed out in ascending order.
    for (int i = 7; i >= 0; --i)
        PushMaster(&heap->spareMasters[i]);
    RegisterMasters(heap->spareMasters, sizeof(heap->spareMasters));
    return true;
}

// Empties the heap in place. The base address is passed by value, so it survives DropCacheHeap
// clearing the global pointer; all handles into the old heap become invalid.
bool InitCacheHeap(uint32_t total)
{
    if (gState.heap == nullptr)
        return false;
    return InitCacheHeapAt(gState.heap, total);
}

// The slot ranges are withdrawn from the toolbox layer, but the memory itself is not released.
void DropCacheHeap()
{
    for (const void* begin : gRegistered)
        TbHandleUnregisterOuterBlock(begin);
    gRegistered.clear();
    gState.heap = nullptr;
    gState.total = 0;
    gState.handleBeingResized = nullptr;
    gState.cacheHeapBusy = 0;
}

// A test of the address range only. A released handle still passes it, so BlockOf must confirm
// that there is a live block behind it.
bool IsCacheHandle(const void* h)
{
    CacheHeapRecord* heap = Heap();
    if (heap == nullptr || h == nullptr)
        return false;
    uintptr_t a = reinterpret_cast<uintptr_t>(h);
    return a >= reinterpret_cast<uintptr_t>(heap) && a <= heap->endMarker;
}

Handle NewCacheMasterPointer()
{
    CacheHeapRecord* heap = Heap();
    if (heap == nullptr) {
        SetLastError(memFullErr);
        return nullptr;
    }
    // The free list is empty, so a whole block of new slots is allocated. It gets no owner and is
    // never freed here, because handles are the addresses of its slots.
    if (heap->freeMasters == 0) {
        uint32_t bytes = heap->mastersPerBlock * kCacheMasterSize + 4; // room to align the slots to 8
        uint32_t block = FindFreeCacheBlockByMoving(bytes);
        if (block == 0) {
            SetLastError(memFullErr);
            return nullptr;
        }
        AllocateFromFreeBlock(int32_t(bytes), bytes, block);
        H(block)->kind = kCacheKindMasterPointers;
        // Data is only sure to be 4-aligned, so the first slot may start 4 bytes in. The 4 extra
        // bytes in the request cover that.
        uint32_t slots = (DataOf(block) + 7u) & ~7u;
        uint64_t* first = reinterpret_cast<uint64_t*>(uintptr_t(slots));
        for (int32_t i = int32_t(heap->mastersPerBlock) - 1; i >= 0; --i)
            PushMaster(first + i);
        RegisterMasters(first, heap->mastersPerBlock * kCacheMasterSize);
    }
    uint64_t* slot = reinterpret_cast<uint64_t*>(uintptr_t(heap->freeMasters));
    heap->freeMasters = uint32_t(*slot & ~kFreeTag);
    *slot = 0;
    return reinterpret_cast<Handle>(slot);
}

Handle NewCacheHandleInHeap(int32_t size, bool system, int16_t kind)
{
    if (size < 0)
        size = 0;
    if (Heap() != nullptr) {
        // The master comes first because getting one may allocate, purge and compact. A data block
        // found earlier could be taken or moved by that before it was claimed.
        Handle master = NewCacheMasterPointer();
        if (master != nullptr) {
            uint32_t rounded = Round4(size);
            uint32_t block = FindFreeCacheBlock(rounded);
            if (block != 0) {
                AllocateFromFreeBlock(size, rounded, block);
                CacheBlockHeader* b = H(block);
                b->owner = A(master);
                b->kind = kind;
                *Slot(master) = DataOf(block);
                SetLastError(noErr);
                return master;
            }
            // No room for the data: the unused slot goes back to the free list before falling
            // through to the system or failing.
            PushMaster(Slot(master));
        }
        SetLastError(memFullErr);
    }
    if (!system) {
        SetLastError(memFullErr);
        return nullptr;
    }
    // A failed toolbox allocation must not raise the memory alert here. The previous setting is
    // restored before the error is passed on.
    bool allowed = MemoryAlertAllowed();
    SetMemoryAlertAllowed(false);
    Handle h = TbHandleNew(size);
    SetMemoryAlertAllowed(allowed);
    SetLastError(TbMemErrorGet());
    return h;
}

// Falls back to a toolbox handle when the heap is full or absent, so the result need not lie in
// the heap.
Handle NewCacheHandle(int32_t size, int16_t kind) { return NewCacheHandleInHeap(size, true, kind); }

Handle NewCacheHandleByPolicy(int32_t size, int16_t kind)
{
    return NewCacheHandleInHeap(size, gState.cacheFallbackToSystem != 0, kind);
}

void LockCacheHandle(Handle h)
{
    if (!IsCacheHandle(h)) {
        TbHandleLock(h);
        SetLastError(TbMemErrorGet());
        return;
    }
    if (CacheBlockHeader* b = BlockOf(h)) {
        b->flags |= kCacheBlockLocked;
        SetLastError(noErr);
    } else {
        SetLastError(nilHandleErr);
    }
}

void UnlockCacheHandle(Handle h)
{
    if (!IsCacheHandle(h)) {
        TbHandleUnlock(h);
        SetLastError(TbMemErrorGet());
        return;
    }
    if (CacheBlockHeader* b = BlockOf(h)) {
        b->flags &= uint8_t(~kCacheBlockLocked);
        SetLastError(noErr);
    } else {
        SetLastError(nilHandleErr);
    }
}

// Translates the heap's flags into toolbox state bits, so that a state can be saved and given back
// to SetCacheHandleState for either sort of handle. A dead heap handle gives 0 and leaves the last
// error unchanged.
uint8_t GetCacheHandleState(Handle h)
{
    if (!IsCacheHandle(h))
        return TbHandleGetState(h);
    CacheBlockHeader* b = BlockOf(h);
    if (b == nullptr)
        return 0;
    uint8_t state = 0;
    if (b->flags & kCacheBlockLocked)
        state |= kTbHandleLocked;
    if (b->flags & kCacheBlockPurgeable)
        state |= kTbHandlePurgeable;
    if (b->flags & kCacheBlockResource)
        state |= kTbHandleResource;
    return state;
}

void SetCacheHandleState(Handle h, uint8_t state)
{
    if (!IsCacheHandle(h)) {
        TbHandleSetState(h, state);
        SetLastError(TbMemErrorGet());
        return;
    }
    CacheBlockHeader* b = BlockOf(h);
    if (b == nullptr) {
        SetLastError(nilHandleErr);
        return;
    }
    // Sets or clears one flag to match its state bit. The allocated flag is not among them, so a
    // state of 0 cannot turn a live block into a free one.
    auto apply = [&](uint8_t stateBit, uint8_t flag) {
        if (state & stateBit)
            b->flags |= flag;
        else
            b->flags &= uint8_t(~flag);
    };
    apply(kTbHandleLocked, kCacheBlockLocked);
    apply(kTbHandlePurgeable, kCacheBlockPurgeable);
    apply(kTbHandleResource, kCacheBlockResource);
    SetLastError(noErr);
}

bool IsCacheHandleLocked(Handle h) { return (GetCacheHandleState(h) & kTbHandleLocked) != 0; }

int32_t GetCacheHandleSize(Handle h)
{
    if (!IsCacheHandle(h)) {
        int32_t size = TbHandleGetSize(h);
        SetLastError(TbMemErrorGet());
        return size;
    }
    CacheBlockHeader* b = BlockOf(h);
    SetLastError(b ? noErr : nilHandleErr);
    return b ? b->size : 0;
}

// The space taken in the heap, including header and slack. Toolbox handles give 0, as do dead
// ones, and no error is reported.
int32_t GetCacheHandleBlockSize(Handle h)
{
    CacheBlockHeader* b = BlockOf(h);
    SetLastError(noErr);
    return b ? int32_t(FullLength(b)) : 0;
}

void CacheUsage::Add(Handle h)
{
    CacheBlockHeader* b = h ? BlockOf(h) : nullptr;
    if (b == nullptr)
        return;
    count += 1;
    bytes += FullLength(b);
}

int16_t GetCacheHandleKind(Handle h)
{
    CacheBlockHeader* b = BlockOf(h);
    return b ? b->kind : int16_t(-1);
}

void SetCacheHandleKind(Handle h, int16_t kind)
{
    if (CacheBlockHeader* b = BlockOf(h))
        b->kind = kind;
}

// Tries the cheapest way first: within the block's own space, then into a free block right behind
// it, then in a new place. On memFullErr the old contents and size are kept. A heap handle's data
// may move, so pointers into it must be fetched again.
void SetCacheHandleSize(Handle h, int32_t size)
{
    if (!IsCacheHandle(h)) {
        TbHandleSetSize(h, size);
        SetLastError(TbMemErrorGet());
        return;
    }
    CacheBlockHeader* b = BlockOf(h);
    if (b == nullptr) {
        SetLastError(nilHandleErr);
        return;
    }
    if (size < 0)
        size = 0;
    // Checked before the direction of the change is known, so a locked heap block cannot be shrunk
    // either.
    if (b->flags & kCacheBlockLocked) {
        SetLastError(memLockedErr);
        return;
    }
    CacheHeapRecord* heap = Heap();
    gState.handleBeingResized = h;
    uint32_t address = A(b);
    uint32_t rounded = Round4(size);
    // Slack counts as available, so a small growth may need no more than new numbers in the
    // header.
    uint32_t available = uint32_t(b->size) + b->slack;
    if (rounded <= available) {
        if (available >= rounded + kCacheBlockHeaderSize) {
            uint32_t next = address + kCacheBlockHeaderSize + available;
            uint32_t tail = address + kCacheBlockHeaderSize + rounded;
            CacheBlockHeader* t = H(tail);
            *t = CacheBlockHeader { 0, address, int32_t(available - rounded - kCacheBlockHeaderSize), 0, 0,
                                    kCacheKindFree };
            H(next)->previous = tail;
            // Counted with its header before any merge with the next block, whose bytes are
            // already in the count.
            heap->freeBytes += FullLength(t);
            if (IsFree(next))
                AbsorbNext(tail);
            b->size = size;
            b->slack = uint8_t(rounded - uint32_t(size));
        } else {
            b->size = size;
            b->slack = uint8_t(available - uint32_t(size));
        }
    } else {
        uint32_t next = address + kCacheBlockHeaderSize + available;
        // The header of the absorbed block becomes usable space too, so it is added to what the
        // two blocks offer.
        if (IsFree(next) && available + uint32_t(H(next)->size) + kCacheBlockHeaderSize >= rounded) {
            heap->freeBytes -= FullLength(H(next));
            if (heap->hint == next)
                heap->hint = 0;
            // Treat the joined space as a free block of this block's, then take from it.
            uint8_t flags = b->flags;
            uint32_t owner = b->owner;
            int16_t kind = b->kind;
            b->size = int32_t(available);
            b->slack = 0;
            AbsorbNext(address);
            // The whole joined space counts as free until AllocateFromFreeBlock subtracts the used
            // part. With 16-byte headers, growing 24 to 60 bytes into a next block of full length
            // 100: the count goes -100, +140, -76, leaving 64 of the former 100 free. The data
            // stays in place, since only headers are written.
            heap->freeBytes += FullLength(b);
            AllocateFromFreeBlock(size, rounded, address);
            b->flags = flags;
            b->owner = owner;
            b->kind = kind;
        } else {
            uint32_t place = FindFreeCacheBlock(rounded);
            if (place == 0) {
                gState.handleBeingResized = nullptr;
                SetLastError(memFullErr);
                return;
            }
            // A compaction may have moved the block: find it again.
            b = H(uint32_t(*Slot(h)) - kCacheBlockHeaderSize);
            address = A(b);
            int32_t oldSize = b->size;
            uint8_t flags = b->flags;
            int16_t kind = b->kind;
            AllocateFromFreeBlock(size, rounded, place);
            CacheBlockHeader* p = H(place);
            p->owner = A(h);
            p->flags = flags;
            p->kind = kind;
            // The old block must still exist here, because `h` points at it until the slot is
            // rewritten below.
            std::memcpy(reinterpret_cast<void*>(uintptr_t(DataOf(place))), *h, size_t(std::min(oldSize, size)));
            FreeCacheBlock(address);
            *Slot(h) = DataOf(place);
        }
    }
    gState.handleBeingResized = nullptr;
    SetLastError(noErr);
}

void DisposeCacheHandle(Handle h)
{
    if (!IsCacheHandle(h)) {
        TbHandleDispose(h);
        SetLastError(TbMemErrorGet());
        return;
    }
    CacheBlockHeader* b = BlockOf(h);
    if (b == nullptr) {
        SetLastError(nilHandleErr);
        return;
    }
    FreeCacheBlock(A(b));
    // The slot gets the free tag, so a later use of the old handle is refused until the slot is
    // handed out again.
    PushMaster(Slot(h));
    SetLastError(noErr);
}

// Disposes of h and, if possible, moves the other block into the space this leaves, merged with
// free neighbours. If either handle has no live heap block, or both are the same, it only disposes
// of h.
void DisposeCacheHandleAndMoveInto(Handle h, Handle other)
{
    CacheBlockHeader* b = BlockOf(h);
    CacheBlockHeader* o = BlockOf(other);
    if (b == nullptr || o == nullptr || h == other) {
        DisposeCacheHandle(h);
        return;
    }
    uint32_t space = FreeCacheBlock(A(b));
    PushMaster(Slot(h));
    // Freeing never moves other blocks, so `o` is still valid here. A locked or too large block
    // simply stays where it is, and that is not an error.
    if (!(o->flags & kCacheBlockLocked) && uint32_t(H(space)->size) >= Round4(o->size))
        MoveBlockInto(A(o), space);
    SetLastError(noErr);
}

// Walks the zone once from low to high and closes gaps. A movable block goes into the first
// recorded gap that holds it, otherwise it slides down into the gap directly before it; blocks
// that cannot move stay and cut the free space into pieces. Data addresses change, so callers must
// go through the master pointers afterwards.
void CompactCacheHeap()
{
    CacheHeapRecord* heap = Heap();
    if (heap == nullptr)
        return;
    struct Gap {
        uint32_t start;
        uint32_t length;
    };
    Gap gaps[32];
    int gapCount = 0;
    bool open = false;
    uint32_t openStart = 0, openLength = 0, openPrevious = 0;
    uint32_t current = heap->firstBlock;
    uint32_t previous = 0; // the header before `current` as it now stands
    while (!IsEnd(current)) {
        CacheBlockHeader* b = H(current);
        uint32_t full = FullLength(b);
        // Taken before any move, because sliding the block may overwrite its header.
        uint32_t next = current + full;
        if (b->flags == 0) {
            if (!open) {
                open = true;
                openStart = current;
                openLength = 0;
                openPrevious = previous;
            }
            openLength += full;
            current = next;
            continue;
        }
        if (!IsMovable(b)) {
            if (open) {
                // The gap ends at a block that stays. Its header must be written now, since a
                // later block placed there reads its back link.
                WriteGap(openStart, openLength, openPrevious);
                // Gaps beyond the 32nd still become proper free blocks, but this pass does not
                // fill them.
                if (gapCount < 32)
                    gaps[gapCount++] = Gap { openStart, openLength };
                open = false;
            }
            previous = current;
            current = next;
            continue;
        }
        uint32_t need = uint32_t(b->size) + kCacheBlockHeaderSize;
        int fit = -1;
        for (int i = 0; i < gapCount; ++i) {
            if (gaps[i].length >= need) {
                fit = i;
                break;
            }
        }
        if (fit >= 0) {
            Gap& gap = gaps[fit];
            uint32_t gapEnd = gap.start + gap.length;
            uint32_t moved = SlideBlock(current, gap.start, H(gap.start)->previous);
            uint32_t remain = gap.length - moved;
            // What is left over becomes a smaller gap only if it can hold a header; a remainder of
            // exactly one header is a free block of size 0. Anything less is added to the moved
            // block's slack and leaves the free count.
            if (remain >= uint32_t(kCacheBlockHeaderSize)) {
                gap.start += moved;
                gap.length = remain;
                WriteGap(gap.start, remain, gap.start - moved);
            } else {
                CacheBlockHeader* m = H(gap.start);
                m->slack = uint8_t(m->slack + remain);
                heap->freeBytes -= remain;
                H(gapEnd)->previous = gap.start;
                std::copy(gaps + fit + 1, gaps + gapCount, gaps + fit);
                --gapCount;
            }
            // The old place joins the open gap.
            if (!open) {
                open = true;
                openStart = current;
                openLength = 0;
                openPrevious = previous;
            }
            openLength += full;
        } else if (open) {
            uint32_t moved = SlideBlock(current, openStart, openPrevious);
            openPrevious = openStart;
            openStart += moved;
            // The gap shifts upward past the block and grows by the slack that SlideBlock cut off.
            openLength = openLength + full - moved;
            previous = openPrevious;
        } else {
            previous = current;
        }
        current = next;
    }
    if (open)
        WriteGap(openStart, openLength, openPrevious);
    // Headers have moved, so an old hint could point into the middle of some block's data.
    heap->hint = 0;
}

// The sum over all free blocks, headers included. It says nothing about the largest piece
// available.
uint32_t CacheFreeBytes() { return Heap() ? Heap()->freeBytes : 0; }
uint32_t CacheZoneSize() { return Heap() ? Heap()->zoneSize : 0; }

// The limits are inclusive and apply to the full length, not to the data size. Free blocks are
// counted under their own kind as well.
void CacheKindStatistics(CacheKindCounters out[kCacheKindCount], int32_t minLength, int32_t maxLength)
{
    for (int i = 0; i < kCacheKindCount; ++i)
        out[i] = CacheKindCounters {};
    if (Heap() == nullptr)
        return;
    for (uint32_t a = Heap()->firstBlock; !IsEnd(a); a = NextOf(a)) {
        CacheBlockHeader* b = H(a);
        int32_t length = int32_t(FullLength(b));
        if (b->kind < 0 || b->kind >= kCacheKindCount || length < minLength || length > maxLength)
            continue;
        out[b->kind].blocks += 1;
        out[b->kind].sizes += b->size;
        out[b->kind].lengths += length;
    }
}

// Starts a walk over all blocks, free ones included. The cursor holds the header address while the
// result is the data address; moving or merging blocks between the steps makes the cursor invalid.
void* FirstCacheBlock(uint32_t* cursor)
{
    if (Heap() == nullptr || IsEnd(Heap()->firstBlock)) {
        *cursor = 0;
        return nullptr;
    }
    *cursor = Heap()->firstBlock;
    return reinterpret_cast<void*>(uintptr_t(DataOf(*cursor)));
}

void* NextCacheBlock(void*, uint32_t* cursor)
{
    if (Heap() == nullptr || *cursor == 0)
        return nullptr;
    uint32_t next = NextOf(*cursor);
    if (IsEnd(next)) {
        *cursor = 0;
        return nullptr;
    }
    *cursor = next;
    return reinterpret_cast<void*>(uintptr_t(DataOf(next)));
}

// Hands the handle straight to the toolbox without asking IsCacheHandle, so the variable is meant
// for handles from outside the heap.
void DisposeHandleAndClear(Handle* variable)
{
    if (*variable != nullptr)
        TbHandleDispose(*variable);
    *variable = nullptr;
}

// Walks the zone without changing it and stops at the first broken rule, which it describes in
// `problem` when given.
bool VerifyCacheHeap(std::string* problem)
{
    auto fail = [&](const std::string& why) {
        if (problem)
            *problem = why;
        return false;
    };
    CacheHeapRecord* heap = Heap();
    if (heap == nullptr)
        return fail("no heap");
    uint32_t previous = 0;
    uint64_t freeSum = 0;
    bool previousFree = false;
    for (uint32_t a = heap->firstBlock;; a = NextOf(a)) {
        // Comes before the header is read, so that a wrong length in the previous block does not
        // lead the walk out of the zone.
        if (a < heap->firstBlock || a > heap->endMarker)
            return fail("block outside the zone");
        CacheBlockHeader* b = H(a);
        // Tested before the end test, so the end marker's back link is checked too.
        if (b->previous != previous)
            return fail("broken back link at " + std::to_string(a - heap->firstBlock));
        if (IsEnd(a))
            break;
        if (b->size < 0 || (FullLength(b) & 3) != 0)
            return fail("bad block length");
        bool free = b->flags == 0;
        if (free) {
            if (previousFree)
                return fail("adjacent free blocks");
            if (b->slack != 0 || b->kind != 0 || b->owner != 0)
                return fail("free block with slack, kind or owner");
            freeSum += FullLength(b);
        } else if (b->owner != 0) {
            uint64_t v = *reinterpret_cast<uint64_t*>(uintptr_t(b->owner));
            if (v != DataOf(a))
                return fail("master pointer does not point at its block");
        }
        previousFree = free;
        previous = a;
    }
    // Every path that frees, splits, grows or compacts adjusts the count by itself; this
    // comparison shows when one of them got out of step.
    if (freeSum != heap->freeBytes)
        return fail("free-bytes count " + std::to_string(heap->freeBytes) + " but the walk gives " +
                    std::to_string(freeSum));
    return true;
}
