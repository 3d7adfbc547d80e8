// Handles and fixed blocks over the low-memory arena.
//
// Master-pointer slots come in chunks carved from the arena; a chunk never moves, so
// a handle stays the same address for its whole life. What the layer knows of a slot
// (in use, state byte, size, capacity, list links) is kept beside the chunk, not in
// the slot, and a page table of the region names the first slot of each page of a
// chunk, so that a handle is recognised in O(1) without reading memory at it. Handle
// bodies come from the C allocator and are charged to the arena's budget as the
// allocator's real blocks (with the bookkeeping of each chunk); fixed blocks are
// arena blocks (their common paths are in Arena.cpp).
#include "toolbox/Memory.h"

#include "toolbox/Arena.h"
#include "toolbox/MemoryShared.h"
#include "toolbox/ZeroPages.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <sys/mman.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TB_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TB_POISON(p, n) ((void)(p), (void)(n))
#define TB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr uint32_t kSlotsPerChunk = 4096;
constexpr uint8_t kStateBits = kTbHandleLocked | kTbHandlePurgeable | kTbHandleResource;
// The C allocator's own word in front of each block.
constexpr uint64_t kMallocHeader = 8;
// A grow-zone procedure that keeps claiming to free bytes without making room is
// not believed forever.
constexpr int kMaxGrowZoneRounds = 1000;
constexpr uint32_t kNoSlot = UINT32_MAX;
// Disposals a slot waits behind before a new handle may take it (a power of two).
constexpr uint32_t kReuseDelay = 1024;
static_assert((kReuseDelay & (kReuseDelay - 1)) == 0);

// Two intrusive lists run through the slots: unlocked purgeable blocks with a body,
// oldest first (what a purge takes), and unlocked blocks holding spare room (what
// TbGrowZoneCompact trims). Each costs what it frees, never a walk over all slots.
enum ListKind { kPurgeList = 0, kRoomyList = 1, kListKinds = 2 };

struct SlotInfo {
    int32_t size = 0;
    int32_t capacity = 0;
    // First of the bytes a new handle sets in one store: the disposal's read of it is
    // then served from that store (a read of a later byte of it waited for the store).
    bool inUse = false;
    uint8_t state = 0;
    uint8_t lists = 0;  // bit per ListKind
    uint8_t slack = 0;  // the body's block past what Cost names, in 16 bytes
    uint32_t prev[kListKinds] = {kNoSlot, kNoSlot};
    uint32_t next[kListKinds] = {kNoSlot, kNoSlot};
};

struct InfoFree {
    void operator()(SlotInfo* p) const { std::free(p); }
};

// (32 bytes: a chunk is found by a shift.) Which chunks have no slot in use is counted
// from the free slots when memory is trimmed, not kept by every handle made or
// disposed of.
struct alignas(32) Chunk {
    char** slots;
    // Page-aligned and a whole number of pages, so that an empty chunk's can go back.
    std::unique_ptr<SlotInfo[], InfoFree> info;
};

struct List {
    uint32_t head = kNoSlot;
    uint32_t tail = kNoSlot;
};

struct Heap {
    std::vector<Chunk> chunks;          // in creation order: a slot's number is stable
    // Region page -> the number of its first slot + 1 (0: no chunk there). Chunks are
    // page-aligned, so a slot's number is the page's plus its place in the page.
    ZeroPagedTable<uint32_t> pageSlot;
    size_t pageCount = 0;  // pageSlot's size
    uintptr_t regionBase = 0;
    // Free slots. A disposed slot waits in `recent`, first in, first out, behind the
    // kReuseDelay disposed after it, and only then joins `pool`, whose last comer is
    // taken first; a new handle takes from the pool, and from the oldest of `recent`
    // only when the pool is empty. So a disposed handle is reused late, while the slots
    // in circulation stay few: churn among many free slots walked through all of them
    // (and their information), a cache miss a handle. Nothing of a free slot's
    // information is read, so an empty chunk's pages can go back.
    std::vector<uint32_t> pool;  // as long as there are slots
    uint32_t poolCount = 0;
    uint32_t recent[kReuseDelay] = {};
    uint32_t recentFirst = 0;
    uint32_t recentCount = 0;
    uint32_t slotCount = 0;  // every slot made
    List lists[kListKinds];
    TbGrowZoneProc growZone = nullptr;
    bool inGrowZone = false;
    Handle saved = nullptr;
    bool moveOnResize = false;
    // The slot of the handle resized last: a master pointer's slot never changes (chunks
    // are never taken away), so a text grown a character at a time finds it once.
    Handle lastResized = nullptr;
    uint32_t lastResizedSlot = kNoSlot;
    SlotInfo* lastResizedInfo = nullptr;  // the slot's information, which never moves either
};

// (The heap lies beside the body cache, below.)
inline Heap& H();

constexpr size_t kChunkBytes = kSlotsPerChunk * sizeof(char*);
constexpr size_t kSlotInfoBytes = kSlotsPerChunk * sizeof(SlotInfo);
static_assert(kSlotInfoBytes % 4096 == 0);
// What a chunk costs beyond its arena block: the slot information kept beside it.
// (Its part of the free ring, 16 KB, is not charged, like the chunk list itself.)
constexpr uint64_t kChunkInfoBytes = kSlotInfoBytes;

char** SlotAddress(uint32_t n) { return &H().chunks[n / kSlotsPerChunk].slots[n % kSlotsPerChunk]; }
SlotInfo& InfoOf(uint32_t n) { return H().chunks[n / kSlotsPerChunk].info[n % kSlotsPerChunk]; }

// (A slot is either in use or free, and then in `recent` or in the pool, once.)
[[gnu::always_inline]] inline void FreeSlotPush(uint32_t n)
{
    Heap& heap = H();
    if (heap.recentCount == kReuseDelay) [[likely]] {
        // The oldest goes to the pool and the new one takes its place at the end. (The
        // fields are read before the stores, which the compiler cannot tell apart from
        // them.)
        const uint32_t first = heap.recentFirst;
        const uint32_t count = heap.poolCount;
        uint32_t* const pool = heap.pool.data();
        const uint32_t oldest = heap.recent[first];
        heap.recentFirst = (first + 1) & (kReuseDelay - 1);
        heap.poolCount = count + 1;
        heap.recent[first] = n;
        pool[count] = oldest;
        return;
    }
    heap.recent[(heap.recentFirst + heap.recentCount) & (kReuseDelay - 1)] = n;
    ++heap.recentCount;
}

// A slot taken and given back at once (its handle could not be made).
void FreeSlotPushFront(uint32_t n)
{
    Heap& heap = H();
    heap.pool[heap.poolCount++] = n;
}

uint32_t FreeSlots() { return H().poolCount + H().recentCount; }

// The pool's last comer, or the oldest of `recent`; a free slot must exist.
[[gnu::always_inline]] inline uint32_t FreeSlotPop()
{
    Heap& heap = H();
    if (heap.poolCount != 0) [[likely]]
        return heap.pool[--heap.poolCount];
    uint32_t n = heap.recent[heap.recentFirst];
    heap.recentFirst = (heap.recentFirst + 1) & (kReuseDelay - 1);
    --heap.recentCount;
    return n;
}

// Gives back the pages of the chunks with no slot in use: their slots and their slot
// information (a slot taken again finds zeroes, which read as free and empty). Made
// when memory is trimmed, not on each disposal: a chunk that empties and fills again
// at once must not pay for its pages each time. A chunk is empty when all its slots
// are among the free ones (pages given back already cost nothing to give again).
void ReleaseEmptyChunks()
{
    Heap& heap = H();
    std::vector<uint32_t> free(heap.chunks.size(), 0);
    for (uint32_t i = 0; i < heap.poolCount; ++i)
        ++free[heap.pool[i] / kSlotsPerChunk];
    for (uint32_t i = 0; i < heap.recentCount; ++i)
        ++free[heap.recent[(heap.recentFirst + i) & (kReuseDelay - 1)] / kSlotsPerChunk];
    for (size_t c = 0; c < heap.chunks.size(); ++c) {
        if (free[c] != kSlotsPerChunk)
            continue;
        madvise(heap.chunks[c].slots, kChunkBytes, MADV_DONTNEED);
        madvise(heap.chunks[c].info.get(), kSlotInfoBytes, MADV_DONTNEED);
    }
}

// The number n of the slot at h, live or not; false when h is no slot. Never reads h.
[[gnu::always_inline]] inline bool SlotOf(const void* h, uint32_t& n)
{
    Heap& heap = H();
    uintptr_t p = reinterpret_cast<uintptr_t>(h);
    // (Null and everything below the region wrap past the page table; before the first
    // chunk the table is empty.)
    size_t page = (p - heap.regionBase) >> 12;
    if (page >= heap.pageCount)
        return false;
    uint32_t first = heap.pageSlot[page];
    n = first - 1 + uint32_t((p & 4095) / sizeof(char*));
    return first != 0 && p % sizeof(char*) == 0;
}

// The number of the slot at h, live or not; kNoSlot when h is no slot.
[[gnu::always_inline]] inline uint32_t SlotNumber(const void* h)
{
    uint32_t n;
    return SlotOf(h, n) ? n : kNoSlot;
}

SlotInfo* FindSlot(const void* h)
{
    uint32_t n = SlotNumber(h);
    return n == kNoSlot ? nullptr : &InfoOf(n);
}

SlotInfo* Find(const void* h)
{
    SlotInfo* info = FindSlot(h);
    return info && info->inUse ? info : nullptr;
}

void ListAppend(ListKind k, uint32_t n)
{
    List& list = H().lists[k];
    SlotInfo& info = InfoOf(n);
    info.prev[k] = list.tail;
    info.next[k] = kNoSlot;
    if (list.tail != kNoSlot)
        InfoOf(list.tail).next[k] = n;
    else
        list.head = n;
    list.tail = n;
    info.lists |= uint8_t(1u << k);
}

void ListRemove(ListKind k, uint32_t n)
{
    List& list = H().lists[k];
    SlotInfo& info = InfoOf(n);
    if (info.prev[k] != kNoSlot)
        InfoOf(info.prev[k]).next[k] = info.next[k];
    else
        list.head = info.next[k];
    if (info.next[k] != kNoSlot)
        InfoOf(info.next[k]).prev[k] = info.prev[k];
    else
        list.tail = info.prev[k];
    info.prev[k] = info.next[k] = kNoSlot;
    info.lists &= uint8_t(~(1u << k));
}

int32_t Capacity(int32_t size) { return int32_t(std::min<int64_t>((int64_t(size) + 15) & ~int64_t(15), INT32_MAX)); }

// Puts slot n in or out of each list as its state now asks. A slot entering the purge
// list goes to its young end.
void Relist(uint32_t n)
{
    SlotInfo& info = InfoOf(n);
    bool unlocked = info.inUse && !(info.state & kTbHandleLocked) && *SlotAddress(n) != nullptr;
    bool want[kListKinds] = {unlocked && (info.state & kTbHandlePurgeable),
                             unlocked && info.capacity > Capacity(info.size)};
    for (int k = 0; k < kListKinds; ++k) {
        bool in = info.lists & (1u << k);
        if (want[k] && !in)
            ListAppend(ListKind(k), n);
        else if (!want[k] && in)
            ListRemove(ListKind(k), n);
    }
}

// The estimate checked before allocating `capacity` (+1) bytes: the C allocator's
// block, its word in front and its 16-byte rounding.
constexpr uint64_t Cost(int32_t capacity) { return std::max<uint64_t>(32, (uint64_t(capacity) + 1 + kMallocHeader + 15) & ~15ull); }
// Below this the C allocator's block is what Cost says; above it (mapped blocks) the
// allocator is asked.
constexpr int32_t kAskAllocatorFrom = 64 * 1024;
// What the budget is charged for a body of `capacity`: the allocator's real block,
// below kAskAllocatorFrom Cost and `slack` units of 16 bytes (the allocator gives a
// free block whole when the rest would be too small to keep: 16 bytes more).
inline uint64_t ChargeOf(char* body, int32_t capacity, uint8_t slack)
{
    return capacity < kAskAllocatorFrom ? Cost(capacity) + 16u * slack : malloc_usable_size(body) + kMallocHeader;
}
// The slack of a body the allocator gave for `capacity`.
inline uint8_t SlackOf(char* body, int32_t capacity)
{
    if (capacity >= kAskAllocatorFrom)
        return 0;
    const uint64_t real = malloc_usable_size(body) + kMallocHeader, cost = Cost(capacity);
    return real > cost ? uint8_t(std::min<uint64_t>((real - cost) / 16, 255)) : 0;
}

void SetError(OSErr e) { gTbMemError = e; }

// Small bodies freed lately, by capacity, kept for the next request of that
// capacity: a new handle and its disposal then cost no trip to the C allocator.
// Bounded and not charged: a capacity's row keeps at most kBodyCacheDepth bodies and
// kBodyRowBytes in all, which bounds the whole cache (under 4 MB) without a running
// total that every pair would update.
constexpr int32_t kBodyCacheMax = 4096;
constexpr int kBodyCacheDepth = 31;
constexpr uint32_t kBodyRowBytes = 16 << 10;
// A capacity's count sits at the head of the row of its bodies. Kept apart (counts in
// an array after the rows), they lay a multiple of 4 KB from the first bodies of a
// row, and the processor took a load of one for a read of the other's store: a
// capacity of 16 paid half again. Now only a row's last bodies can lie so.
// Beside the count, in the same word, the row's two constants, which the pair's paths
// read instead of working them out from the capacity.
struct BodyKind {
    uint8_t count;
    uint8_t depth;  // the bodies the row keeps at most
    uint32_t cost;  // Cost of its capacity
    char* bodies[kBodyCacheDepth];
};
static_assert(sizeof(BodyKind) == 256);
struct BodyCache {
    BodyKind kinds[kBodyCacheMax / 16 + 1];
};
constexpr BodyCache MakeBodyCache()
{
    BodyCache cache{};
    for (uint32_t c = 0; c <= uint32_t(kBodyCacheMax) / 16; ++c) {
        const uint32_t capacity = c * 16;
        const uint32_t fits = capacity == 0 ? kBodyCacheDepth : kBodyRowBytes / capacity;
        cache.kinds[c].depth = uint8_t(fits < uint32_t(kBodyCacheDepth) ? fits : uint32_t(kBodyCacheDepth));
        cache.kinds[c].cost = uint32_t(Cost(int32_t(capacity)));
    }
    return cache;
}
// The handle heap and the body cache in one object. A pair stores into a row's head and
// then reads the heap's fields, and the processor takes a load lying a multiple of 4 KB
// from a pending store for a read of it (the load waits). Apart, the linker's layout
// decided which row's head lay so: the heap right after the rows sat beside the head
// of the row of 16 bytes, whose pairs paid 4 % more than the others. Here the rows'
// heads lie half-way between the heap's first fields (the pair's) modulo 256.
struct alignas(256) HeapAndBodies {
    Heap heap;
    alignas(256) char gap[128] = {};
    BodyCache bodies = MakeBodyCache();
};
static_assert(offsetof(HeapAndBodies, bodies) % 256 == 128 && offsetof(Heap, recentCount) % 4096 < 128);
constinit HeapAndBodies gHeapAndBodies;
BodyCache& gBodyCache = gHeapAndBodies.bodies;
inline Heap& H() { return gHeapAndBodies.heap; }
// A row may take one more body: at most kBodyCacheDepth bodies and kBodyRowBytes in all.
[[gnu::always_inline]] inline bool RowTakes(const BodyKind& row) { return row.count < row.depth; }

// The row of a capacity (a multiple of 16, at most kBodyCacheMax): its offset is the
// capacity times 16, which leaves the rows' address to the instructions' displacement.
[[gnu::always_inline]] inline BodyKind& RowOf(int32_t capacity)
{
    return *reinterpret_cast<BodyKind*>(reinterpret_cast<char*>(gBodyCache.kinds) + size_t(uint32_t(capacity)) * 16);
}

// Larger bodies (up to kLargeBodyMax) freed lately, kept the same way in a few rows:
// a capacity's row is one of kLargeRows by a hash of its value and holds one capacity
// at a time, the one freed last (the bodies of another go back to the C allocator).
// At most kLargeRowBytes a row.
constexpr int32_t kLargeBodyMax = 128 << 10;
constexpr uint32_t kLargeRows = 16;
constexpr int kLargeDepth = 7;
constexpr uint32_t kLargeRowBytes = 128 << 10;
struct LargeRow {
    int32_t capacity;
    uint8_t count;
    char* bodies[kLargeDepth];
};
static_assert(sizeof(LargeRow) == 64);
constinit LargeRow gLargeBodies[kLargeRows] = {};

inline LargeRow& LargeRowOf(int32_t capacity)
{
    static_assert(kLargeRows == 16);
    return gLargeBodies[(uint32_t(capacity) * 2654435761u) >> 28];
}

void FreeLargeRow(LargeRow& row)
{
    for (int i = 0; i < row.count; ++i) {
        TB_UNPOISON(row.bodies[i], size_t(row.capacity) + 1);
        std::free(row.bodies[i]);
    }
    row.count = 0;
}

// Keeps a freed body of a capacity past kBodyCacheMax; false when its row cannot.
bool KeepLargeBody(char* body, int32_t capacity)
{
    if (capacity > kLargeBodyMax)
        return false;
    LargeRow& row = LargeRowOf(capacity);
    if (row.capacity != capacity) {
        FreeLargeRow(row);
        row.capacity = capacity;
    }
    if (row.count >= kLargeDepth || uint32_t(row.count + 1) * uint32_t(capacity) > kLargeRowBytes)
        return false;
    TB_POISON(body, size_t(capacity) + 1);
    row.bodies[row.count++] = body;
    return true;
}

// A kept body of that capacity, or null.
char* TakeLargeBody(int32_t capacity)
{
    LargeRow& row = LargeRowOf(capacity);
    if (capacity > kLargeBodyMax || row.count == 0 || row.capacity != capacity)
        return nullptr;
    char* body = row.bodies[--row.count];
    TB_UNPOISON(body, size_t(capacity) + 1);
    return body;
}

// The C allocator keeps what it is given back: with the arena below it, its heap
// is made of mappings it never trims by itself. When what is charged has fallen this
// far below its height since the last trim, the allocator's free pages go back to
// the system, so that resident memory follows what is live. (A fall, not bytes freed:
// churn at a steady size never trims, and a trim costs a walk of the whole heap.)
constexpr uint64_t kTrimAfterFall = 16 << 20;
constinit uint64_t gChargedHeight = 0;

[[gnu::noinline]] void TrimAllocator()
{
    malloc_trim(0);
    ReleaseEmptyChunks();
    gChargedHeight = gTbArenaBudget.inUse;
}

// After a body of `bytes` was freed and uncharged.
[[gnu::always_inline]] inline void NoteBodyFreed(uint64_t bytes)
{
    uint64_t inUse = gTbArenaBudget.inUse;
    if (inUse + bytes > gChargedHeight)
        gChargedHeight = inUse + bytes;
    if (gChargedHeight - inUse >= kTrimAfterFall) [[unlikely]]
        TrimAllocator();
}

[[gnu::noinline]] void FreeBodyToAllocator(char* body, int32_t capacity)
{
    TB_UNPOISON(body, size_t(capacity) + 1);
    std::free(body);
    NoteBodyFreed(uint64_t(capacity));
}

// The caches keep only bodies that are the block Cost names (no slack).
[[gnu::always_inline]] inline void FreeBody(char* body, int32_t capacity, uint8_t slack)
{
    TbArenaUncharge(ChargeOf(body, capacity, slack));
    if (slack == 0 && capacity <= kBodyCacheMax) {
        BodyKind& row = gBodyCache.kinds[capacity / 16];
        if (RowTakes(row)) [[likely]] {
            TB_POISON(body, size_t(capacity) + 1);
            row.bodies[row.count++] = body;
            return;
        }
    } else if (slack == 0 && KeepLargeBody(body, capacity)) {
        return;
    }
    FreeBodyToAllocator(body, capacity);
}

// Gives the cached bodies back to the C allocator.
void FlushBodyCache()
{
    for (int c = 0; c <= kBodyCacheMax / 16; ++c) {
        for (int i = 0; i < gBodyCache.kinds[c].count; ++i) {
            TB_UNPOISON(gBodyCache.kinds[c].bodies[i], size_t(c * 16) + 1);
            std::free(gBodyCache.kinds[c].bodies[i]);
        }
        gBodyCache.kinds[c].count = 0;
    }
    for (LargeRow& row : gLargeBodies)
        FreeLargeRow(row);
}

// Empties the body of a purgeable slot.
uint64_t Purge(uint32_t n)
{
    char** slot = SlotAddress(n);
    SlotInfo& info = InfoOf(n);
    uint64_t freed = ChargeOf(*slot, info.capacity, info.slack);
    FreeBody(*slot, info.capacity, info.slack);
    *slot = nullptr;
    info.size = info.capacity = 0;
    info.slack = 0;
    Relist(n);
    return freed;
}

// Purges oldest first until `bytes` fit, or every candidate when `all`.
uint64_t PurgeFor(uint64_t bytes, bool all)
{
    Heap& heap = H();
    uint64_t freed = 0;
    uint32_t savedSlot = heap.saved ? SlotNumber(heap.saved) : kNoSlot;
    for (uint32_t n = heap.lists[kPurgeList].head; n != kNoSlot;) {
        if (!all && TbArenaFits(bytes))
            break;
        uint32_t next = InfoOf(n).next[kPurgeList];
        if (n != savedSlot)
            freed += Purge(n);
        n = next;
    }
    return freed;
}

// Makes `bytes` fit under the budget: purge, then the grow-zone procedure while it
// reports bytes freed. `keep` is the handle being resized, spared from both. A
// request past the whole budget cannot be met by anything: it fails at once.
bool MakeRoom(uint64_t bytes, Handle keep)
{
    if (TbArenaFits(bytes))
        return true;
    if (bytes > TbArenaGetBudget())
        return false;
    Heap& heap = H();
    Handle outerSaved = heap.saved;
    if (keep)
        heap.saved = keep;
    PurgeFor(bytes, false);
    if (!TbArenaFits(bytes) && heap.growZone && !heap.inGrowZone) {
        heap.inGrowZone = true;
        int32_t needed = int32_t(std::min<uint64_t>(bytes, INT32_MAX));
        for (int round = 0; round < kMaxGrowZoneRounds && !TbArenaFits(bytes); ++round)
            if (heap.growZone(needed) <= 0)
                break;
        heap.inGrowZone = false;
    }
    heap.saved = outerSaved;
    return TbArenaFits(bytes);
}

// A body of `capacity` bytes from the C allocator, charged to the budget, and its slack.
[[gnu::always_inline]] inline char* NewBody(int32_t capacity, Handle keep, uint8_t* slack)
{
    *slack = 0;
    if (!TbArenaFitsNow(Cost(capacity)) && !MakeRoom(Cost(capacity), keep))
        return nullptr;
    if (capacity <= kBodyCacheMax && gBodyCache.kinds[capacity / 16].count > 0) {
        char* body = gBodyCache.kinds[capacity / 16].bodies[--gBodyCache.kinds[capacity / 16].count];
        TB_UNPOISON(body, size_t(capacity) + 1);
        TbArenaChargeAlways(Cost(capacity));
        return body;
    }
    if (capacity > kBodyCacheMax) {
        if (char* body = TakeLargeBody(capacity)) {
            TbArenaChargeAlways(ChargeOf(body, capacity, 0));
            return body;
        }
    }
    char* body = static_cast<char*>(std::malloc(size_t(capacity) + 1));
    if (body == nullptr)
        return nullptr;
    *slack = SlackOf(body, capacity);
    TbArenaChargeAlways(ChargeOf(body, capacity, *slack));
    return body;
}

// A body resized by the C allocator to `capacity` (its first `bytes` kept), and its
// slack; null when there is no room (the body is then as it was). An allocator that
// shrinks a mapped block keeps it whole: below kAskAllocatorFrom, where a body is
// charged by Cost and its slack, such a body moves to a block of its own.
char* ReallocBody(char* body, int32_t capacity, int32_t bytes, uint8_t* slack)
{
    *slack = 0;
    char* moved = static_cast<char*>(std::realloc(body, size_t(capacity) + 1));
    if (moved == nullptr)
        return nullptr;
    if (capacity < kAskAllocatorFrom && malloc_usable_size(moved) + kMallocHeader > Cost(capacity) + 16) {
        char* own = static_cast<char*>(std::malloc(size_t(capacity) + 1));
        if (own == nullptr && moved == body)
            return nullptr;  // kept where it was, it still holds the old capacity
        if (own != nullptr) {
            std::memcpy(own, moved, size_t(bytes));
            std::free(moved);
            moved = own;
        }
    }
    *slack = SlackOf(moved, capacity);
    return moved;
}

// Bodies are allocated one byte over capacity (so that an empty one is still a
// block); everything past the size is out of bounds.
void PoisonTail(char* body, int32_t size, int32_t capacity)
{
    TB_POISON(body + size, size_t(capacity - size) + 1);
}

bool NewChunk(Handle keep)
{
    Heap& heap = H();
    if (!MakeRoom(TbArenaCostOf(kChunkBytes, 4096) + kChunkInfoBytes, keep))
        return false;
    auto slots = static_cast<char**>(TbArenaAllocate(kChunkBytes, 4096));
    if (slots == nullptr)
        return false;
    TbArenaChargeAlways(kChunkInfoBytes);
    std::memset(slots, 0, kChunkBytes);
    if (heap.regionBase == 0) {
        // The region is known only once its table is made: a later chunk tries again.
        if (!heap.pageSlot.Make(TbArenaRegionSize() >> 12)) {
            TbArenaUncharge(kChunkInfoBytes);
            TbArenaFree(slots);
            return false;
        }
        heap.regionBase = TbArenaRegionBase();
        heap.pageCount = heap.pageSlot.size();
    }
    auto* info = static_cast<SlotInfo*>(std::aligned_alloc(4096, kSlotInfoBytes));
    if (info == nullptr) {
        TbArenaUncharge(kChunkInfoBytes);
        TbArenaFree(slots);
        return false;
    }
    std::uninitialized_default_construct_n(info, kSlotsPerChunk);
    // The pool can hold every slot; the chunk's go to it, the first on top.
    heap.pool.resize(heap.pool.size() + kSlotsPerChunk);
    heap.slotCount += kSlotsPerChunk;
    uint32_t c = uint32_t(heap.chunks.size());
    heap.chunks.push_back(Chunk{slots, std::unique_ptr<SlotInfo[], InfoFree>(info)});
    size_t page = (reinterpret_cast<uintptr_t>(slots) - heap.regionBase) >> 12;
    static_assert(kChunkBytes % 4096 == 0);
    for (uint32_t i = 0; i < kChunkBytes >> 12; ++i)
        heap.pageSlot[page + i] = c * kSlotsPerChunk + i * uint32_t(4096 / sizeof(char*)) + 1;
    for (uint32_t i = 0; i < kSlotsPerChunk; ++i) {
        TB_POISON(&slots[i], sizeof(char*));
        heap.pool[heap.poolCount++] = c * kSlotsPerChunk + (kSlotsPerChunk - 1 - i);
    }
    return true;
}

// `keep` is spared from the purge that may make room (the source of a copy). The
// slot is taken before room is made: the shortage handler may itself make handles
// that stay, and must not get this one's slot.
// Slot n takes `body` (of `capacity`, `size` bytes in use) and becomes a live handle.
[[gnu::always_inline]] inline Handle InstallBody(uint32_t n, char* body, int32_t size, int32_t capacity,
                                                 uint8_t slack)
{
    PoisonTail(body, size, capacity);
    char** slot = SlotAddress(n);
    TB_UNPOISON(slot, sizeof(char*));
    *slot = body;
    SlotInfo& info = InfoOf(n);
    // (A list's links are read only while the slot is in that list.)
    info.size = size;
    info.capacity = capacity;
    info.state = 0;
    info.lists = 0;
    info.slack = slack;
    info.inUse = true;
    SetError(noErr);
    return slot;
}

[[gnu::noinline]] Handle NewHandleOf(int32_t size, bool zeroed, Handle keep)
{
    if (size < 0) {
        SetError(memFullErr);
        return nullptr;
    }
    if (FreeSlots() == 0 && !NewChunk(keep)) {
        SetError(memFullErr);
        return nullptr;
    }
    uint32_t n = FreeSlotPop();
    int32_t capacity = Capacity(size);
    uint8_t slack;
    char* body = NewBody(capacity, keep, &slack);
    if (body == nullptr) {
        FreeSlotPushFront(n);
        SetError(memFullErr);
        return nullptr;
    }
    if (zeroed)
        std::memset(body, 0, size_t(size));
    return InstallBody(n, body, size, capacity, slack);
}

// The slot's info, or null with -109 left as the error.
SlotInfo* Checked(Handle h)
{
    SlotInfo* info = h ? Find(h) : nullptr;
    if (info == nullptr)
        SetError(nilHandleErr);
    return info;
}

}  // namespace

constinit OSErr gTbMemError = noErr;

Ptr TbPtrNewRest(int32_t size, bool zeroed)
{
    if (size < 0) {
        SetError(memFullErr);
        return nullptr;
    }
    void* p = TbArenaAllocate(size_t(size), 16);
    if (p == nullptr && MakeRoom(TbArenaCostOf(size_t(size), 16), nullptr))
        p = TbArenaAllocate(size_t(size), 16);
    if (p == nullptr) {
        SetError(memFullErr);
        return nullptr;
    }
    if (zeroed)
        std::memset(p, 0, size_t(size));
    SetError(noErr);
    return static_cast<Ptr>(p);
}

Handle TbHandleNew(int32_t size)
{
    // In line: a spare slot and a cached body that fits the budget.
    Heap& heap = H();
    if (size >= 0 && size <= kBodyCacheMax && heap.poolCount != 0) [[likely]] {
        const int32_t capacity = Capacity(size);
        BodyKind& row = RowOf(capacity);
        uint8_t& count = row.count;
        if (count > 0 && TbArenaFitsNow(row.cost)) [[likely]] {
            uint32_t n = heap.pool[--heap.poolCount];
            char* body = row.bodies[--count];
            TB_UNPOISON(body, size_t(capacity) + 1);
            TbArenaChargeAlways(row.cost);
            return InstallBody(n, body, size, capacity, 0);
        }
    }
    return NewHandleOf(size, false, nullptr);
}

Handle TbHandleNewZeroed(int32_t size) { return NewHandleOf(size, true, nullptr); }

namespace {

// Every disposal the fast one below does not take.
[[gnu::noinline]] void DisposeSlot(Handle h, uint32_t n)
{
    SlotInfo* info = &InfoOf(n);
    if (*h != nullptr)
        FreeBody(*h, info->capacity, info->slack);
    *h = nullptr;
    info->inUse = false;
    if (info->lists != 0)
        Relist(n);
    // (The rest of a free slot's information is never read: it is set afresh when the
    // slot is taken again.)
    TB_POISON(h, sizeof(char*));
    FreeSlotPush(n);
    SetError(noErr);
}

}  // namespace

void TbHandleDispose(Handle h)
{
    uint32_t n;
    SlotInfo* info;
    if (!SlotOf(h, n) || !(info = &InfoOf(n))->inUse) [[unlikely]] {
        SetError(h == nullptr ? noErr : nilHandleErr);
        return;
    }
    // In line: a body the cache keeps, of a handle in no list.
    char* body = *h;
    const int32_t capacity = info->capacity;
    if (body != nullptr && (info->lists | info->slack) == 0 && capacity <= kBodyCacheMax) [[likely]] {
        BodyKind& row = RowOf(capacity);
        if (RowTakes(row)) [[likely]] {
            // (A body this small was charged exactly its cost: no clamp is needed.)
            gTbArenaBudget.inUse -= row.cost;
            TB_POISON(body, size_t(capacity) + 1);
            row.bodies[row.count++] = body;
            *h = nullptr;
            info->inUse = false;
            TB_POISON(h, sizeof(char*));
            FreeSlotPush(n);
            SetError(noErr);
            return;
        }
    }
    DisposeSlot(h, n);
}

int32_t TbHandleGetSize(Handle h)
{
    SlotInfo* info = Checked(h);
    if (info == nullptr)
        return 0;
    SetError(noErr);
    return info->size;
}

int32_t TbHandleGetCapacity(Handle h)
{
    SlotInfo* info = Checked(h);
    if (info == nullptr)
        return 0;
    SetError(noErr);
    return info->capacity;
}

namespace {
void SetSizeOf(Handle h, int32_t size);
}  // namespace

void TbHandleSetSize(Handle h, int32_t size)
{
    // In line: a size within the body's capacity, the body staying where it is. Only
    // the list of blocks with spare room can change.
    Heap& heap = H();
    uint32_t n;
    SlotInfo* found;
    if (h == heap.lastResized && h != nullptr) {
        n = heap.lastResizedSlot;
        found = heap.lastResizedInfo;
    } else {
        n = h ? SlotNumber(h) : kNoSlot;
        found = n != kNoSlot ? &InfoOf(n) : nullptr;
        if (n != kNoSlot) {
            heap.lastResized = h;
            heap.lastResizedSlot = n;
            heap.lastResizedInfo = found;
        }
    }
    if (n != kNoSlot && size >= 0 && !heap.moveOnResize) [[likely]] {
        SlotInfo& info = *found;
        char* body = info.inUse ? *h : nullptr;
        if (body != nullptr && size <= info.capacity) [[likely]] {
            TB_UNPOISON(body, size_t(info.capacity) + 1);
            PoisonTail(body, size, info.capacity);
            info.size = size;
            const bool roomy = !(info.state & kTbHandleLocked) && info.capacity > Capacity(size);
            if (roomy != bool(info.lists & (1u << kRoomyList)))
                Relist(n);
            SetError(noErr);
            return;
        }
    }
    SetSizeOf(h, size);
}

namespace {
// Every other resize: a purged block, a growth past the capacity, the test switch
// that always moves, a bad handle or size.
[[gnu::noinline]] void SetSizeOf(Handle h, int32_t size)
{
    SlotInfo* info = Checked(h);
    if (info == nullptr)
        return;
    if (size < 0) {
        SetError(memFullErr);
        return;
    }
    Heap& heap = H();
    uint32_t n = SlotNumber(h);
    bool locked = info->state & kTbHandleLocked;
    char* body = *h;
    if (body == nullptr) {
        // A purged (empty) block gets a new body.
        int32_t capacity = Capacity(size);
        uint8_t slack;
        body = NewBody(capacity, h, &slack);
        info = Find(h);
        if (body == nullptr || info == nullptr) {
            if (body)
                FreeBody(body, capacity, slack);
            SetError(body ? nilHandleErr : memFullErr);
            return;
        }
        PoisonTail(body, size, capacity);
        *h = body;
        info->size = size;
        info->capacity = capacity;
        info->slack = slack;
        Relist(n);
        SetError(noErr);
        return;
    }
    bool moves = heap.moveOnResize && !locked;
    if (size <= info->capacity && !moves) {
        TB_UNPOISON(body, size_t(info->capacity) + 1);
        PoisonTail(body, size, info->capacity);
        info->size = size;
        Relist(n);
        SetError(noErr);
        return;
    }
    if (locked || Cost(Capacity(size)) > TbArenaGetBudget()) {
        // (A block larger than the whole budget: nothing could make room for it.)
        SetError(memFullErr);
        return;
    }
    // Grow with room to spare, so that appending a byte at a time does not copy every
    // time; take the exact size when the spare room does not fit.
    int32_t capacity = Capacity(size);
    if (size > info->capacity) {
        int32_t roomy = Capacity(int32_t(std::min<int64_t>(int64_t(info->capacity) * 3 / 2, INT32_MAX)));
        if (roomy > capacity && TbArenaFits(Cost(roomy)))
            capacity = roomy;
    }
    uint64_t oldCharge = ChargeOf(body, info->capacity, info->slack);
    uint64_t wanted = Cost(capacity);
    if (!MakeRoom(wanted > oldCharge ? wanted - oldCharge : 0, h) || (info = Find(h)) == nullptr) {
        // (Find fails for a procedure that disposed the handle it was told to keep.)
        SetError(Find(h) ? memFullErr : nilHandleErr);
        return;
    }
    body = *h;  // still there: the resized handle is spared
    char* moved;
    uint8_t slack = 0;
    if (moves) {
        // The test switch: always a new place, the old one freed.
        moved = static_cast<char*>(std::malloc(size_t(capacity) + 1));
        if (moved != nullptr) {
            TB_UNPOISON(body, size_t(info->capacity) + 1);
            std::memcpy(moved, body, size_t(std::min(size, info->size)));
            FreeBody(body, info->capacity, info->slack);
            slack = SlackOf(moved, capacity);
            TbArenaChargeAlways(ChargeOf(moved, capacity, slack));
        }
    } else {
        TB_UNPOISON(body, size_t(info->capacity) + 1);
        moved = ReallocBody(body, capacity, std::min(size, info->size), &slack);
        if (moved != nullptr) {
            TbArenaUncharge(oldCharge);
            TbArenaChargeAlways(ChargeOf(moved, capacity, slack));
        } else {
            PoisonTail(body, info->size, info->capacity);
        }
    }
    if (moved == nullptr) {
        SetError(memFullErr);
        return;
    }
    PoisonTail(moved, size, capacity);
    *h = moved;
    info->size = size;
    info->capacity = capacity;
    info->slack = slack;
    Relist(n);
    SetError(noErr);
}

}  // namespace

void TbHandleLock(Handle h)
{
    if (SlotInfo* info = Checked(h)) {
        info->state |= kTbHandleLocked;
        Relist(SlotNumber(h));
        SetError(noErr);
    }
}

void TbHandleUnlock(Handle h)
{
    if (SlotInfo* info = Checked(h)) {
        info->state &= uint8_t(~kTbHandleLocked);
        Relist(SlotNumber(h));
        SetError(noErr);
    }
}

uint8_t TbHandleGetState(Handle h)
{
    SlotInfo* info = Checked(h);
    if (info == nullptr)
        return 0;
    SetError(noErr);
    return info->state;
}

void TbHandleSetState(Handle h, uint8_t state)
{
    if (SlotInfo* info = Checked(h)) {
        info->state = state & kStateBits;
        Relist(SlotNumber(h));
        SetError(noErr);
    }
}

void TbHandleSetPurgeable(Handle h)
{
    if (SlotInfo* info = Checked(h))
        TbHandleSetState(h, info->state | kTbHandlePurgeable);
}

void TbHandleSetNotPurgeable(Handle h)
{
    if (SlotInfo* info = Checked(h))
        TbHandleSetState(h, info->state & uint8_t(~kTbHandlePurgeable));
}

OSErr TbHandleDuplicate(Handle* h)
{
    if (h == nullptr || *h == nullptr || Find(*h) == nullptr || **h == nullptr) {
        // Nothing to copy: not a handle, or a purged one.
        SetError(nilHandleErr);
        return nilHandleErr;
    }
    Handle source = *h;
    int32_t size = Find(source)->size;
    Handle copy = NewHandleOf(size, false, source);
    if (copy == nullptr)
        return TbMemErrorGet();
    if (*source == nullptr) {
        // Purged after all, by the shortage that made room for a new slot chunk.
        TbHandleDispose(copy);
        SetError(nilHandleErr);
        return nilHandleErr;
    }
    std::memcpy(*copy, *source, size_t(size));
    *h = copy;
    SetError(noErr);
    return noErr;
}

int32_t TbHandlePurgeAll()
{
    uint64_t freed = PurgeFor(0, true);
    SetError(noErr);
    return int32_t(std::min<uint64_t>(freed, INT32_MAX));
}

// (TbPtrNew and TbPtrDispose are in Arena.cpp: their common paths are the slabs'.)
Ptr TbPtrNewZeroed(int32_t size) { return TbPtrNewRest(size, true); }

void TbPtrDisposeRest(Ptr p)
{
    if (p == nullptr) {
        SetError(noErr);
        return;
    }
    // (A slot chunk is an arena block too, but no fixed block: it is a large block.)
    SetError(FindSlot(p) == nullptr && TbArenaFreeBlock(p) ? noErr : nilHandleErr);
}

int32_t TbPtrGetSize(Ptr p)
{
    int64_t size = p && FindSlot(p) == nullptr ? TbArenaBlockRequestedSize(p) : -1;
    if (size < 0) {
        SetError(nilHandleErr);
        return 0;
    }
    SetError(noErr);
    return int32_t(size);
}

void TbBytesCopy(const void* source, void* destination, int32_t count)
{
    if (count > 0 && source != nullptr && destination != nullptr)
        std::memmove(destination, source, size_t(count));
}

OSErr TbMemErrorGet() { return gTbMemError; }

void TbMemErrorSet(OSErr error) { gTbMemError = error; }

uint32_t TbMemoryFree()
{
    uint64_t budget = TbArenaGetBudget(), used = TbArenaBytesInUse();
    return used >= budget ? 0 : uint32_t(std::min<uint64_t>(budget - used, UINT32_MAX));
}

namespace {
struct OuterBlock {
    uintptr_t begin;
    uintptr_t end;
    TbOuterSlotInUse inUse;
    void* context;
};
// Few blocks are ever registered (one per cache heap segment): a sorted vector.
std::vector<OuterBlock>& OuterBlocks()
{
    static std::vector<OuterBlock> blocks;
    return blocks;
}
} // namespace

void TbHandleRegisterOuterBlock(const void* begin, uint32_t bytes, TbOuterSlotInUse inUse, void* context)
{
    TbHandleUnregisterOuterBlock(begin);
    auto& blocks = OuterBlocks();
    OuterBlock b { reinterpret_cast<uintptr_t>(begin), reinterpret_cast<uintptr_t>(begin) + bytes, inUse, context };
    auto at = std::lower_bound(blocks.begin(), blocks.end(), b.begin,
        [](const OuterBlock& x, uintptr_t v) { return x.begin < v; });
    blocks.insert(at, b);
}

void TbHandleUnregisterOuterBlock(const void* begin)
{
    auto& blocks = OuterBlocks();
    uintptr_t v = reinterpret_cast<uintptr_t>(begin);
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [v](const OuterBlock& b) { return b.begin == v; }),
        blocks.end());
}

static bool IsOuterSlot(const void* h)
{
    auto& blocks = OuterBlocks();
    if (blocks.empty())
        return false;
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    auto at = std::upper_bound(blocks.begin(), blocks.end(), v,
        [](uintptr_t x, const OuterBlock& b) { return x < b.begin; });
    if (at == blocks.begin())
        return false;
    const OuterBlock& b = *(at - 1);
    if (v >= b.end || (v - b.begin) % sizeof(void*) != 0)
        return false;
    return b.inUse == nullptr || b.inUse(h, b.context);
}

bool TbHandleIsValid(const void* h) { return h != nullptr && (Find(h) != nullptr || IsOuterSlot(h)); }

uint32_t TbHandleSpareSlots() { return FreeSlots(); }

TbGrowZoneProc TbGrowZoneSet(TbGrowZoneProc proc)
{
    TbGrowZoneProc old = H().growZone;
    H().growZone = proc;
    return old;
}

bool TbMemoryMakeRoom(uint64_t bytes) { return MakeRoom(bytes, nullptr); }

int32_t TbGrowZoneCompact(int32_t)
{
    // Give back the spare room of unlocked blocks (locked ones may not move), then the
    // wholly free slabs the arena keeps.
    Heap& heap = H();
    uint64_t freed = 0;
    for (uint32_t n = heap.lists[kRoomyList].head; n != kNoSlot;) {
        uint32_t next = InfoOf(n).next[kRoomyList];
        SlotInfo& info = InfoOf(n);
        char*& body = *SlotAddress(n);
        int32_t capacity = Capacity(info.size);
        uint64_t oldCharge = ChargeOf(body, info.capacity, info.slack);
        TB_UNPOISON(body, size_t(info.capacity) + 1);
        uint8_t slack;
        char* trimmed = ReallocBody(body, capacity, info.size, &slack);
        if (trimmed == nullptr) {
            PoisonTail(body, info.size, info.capacity);
        } else {
            info.slack = slack;
            uint64_t newCharge = ChargeOf(trimmed, capacity, slack);
            TbArenaUncharge(oldCharge);
            TbArenaChargeAlways(newCharge);
            freed += oldCharge > newCharge ? oldCharge - newCharge : 0;
            PoisonTail(trimmed, info.size, capacity);
            body = trimmed;
            info.capacity = capacity;
        }
        Relist(n);
        n = next;
    }
    // (Not charged to the budget, so not counted as freed.)
    FlushBodyCache();
    TbArenaReleaseSpares();
    ReleaseEmptyChunks();
    return int32_t(std::min<uint64_t>(freed, INT32_MAX));
}

Handle TbGrowZoneSavedHandle() { return H().inGrowZone ? H().saved : nullptr; }

void TbHandleSetMoveOnResize(bool on) { H().moveOnResize = on; }

// (Every slot made is either in the free ring or in use.)
uint32_t TbHandleCountLive() { return H().slotCount - FreeSlots(); }
