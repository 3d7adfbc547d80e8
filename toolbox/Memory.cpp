// Handles and fixed blocks over the low-memory arena.
//
// Master-pointer slots come in chunks carved from the arena; a chunk never moves, so
// a handle stays the same address for its whole life. What the layer knows of a slot
// (in use, state byte, size, capacity, purge age) is kept beside the chunk, not in
// the slot, so that a handle is recognised without reading memory at it. Handle
// bodies come from the C allocator and are charged to the arena's budget; fixed
// blocks are arena blocks.
#include "toolbox/Memory.h"

#include "toolbox/Arena.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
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
// What a body costs the budget beyond its capacity (the C allocator's own overhead).
constexpr uint64_t kBodyOverhead = 16;
// A grow-zone procedure that keeps claiming to free bytes without making room is
// not believed forever.
constexpr int kMaxGrowZoneRounds = 1000;

struct SlotInfo {
    bool inUse = false;
    uint8_t state = 0;
    int32_t size = 0;
    int32_t capacity = 0;
    uint64_t age = 0;  // when it last became purgeable: older is purged first
};

struct Chunk {
    char** slots;
    std::unique_ptr<SlotInfo[]> info;
};

struct Heap {
    std::vector<Chunk> chunks;  // sorted by address
    std::deque<char**> freeSlots;  // first in, first out: a disposed handle is reused late
    uint32_t live = 0;
    uint64_t clock = 0;
    OSErr error = noErr;
    TbGrowZoneProc growZone = nullptr;
    bool inGrowZone = false;
    Handle saved = nullptr;
    bool moveOnResize = false;
};

Heap& H()
{
    static Heap heap;
    return heap;
}

// The info of the slot at h, live or not; null when h is no slot.
SlotInfo* FindSlot(const void* h)
{
    Heap& heap = H();
    uintptr_t p = reinterpret_cast<uintptr_t>(h);
    auto it = std::upper_bound(heap.chunks.begin(), heap.chunks.end(), p,
                               [](uintptr_t v, const Chunk& c) { return v < reinterpret_cast<uintptr_t>(c.slots); });
    if (it == heap.chunks.begin())
        return nullptr;
    --it;
    uintptr_t offset = p - reinterpret_cast<uintptr_t>(it->slots);
    if (offset % sizeof(char*) != 0 || offset / sizeof(char*) >= kSlotsPerChunk)
        return nullptr;
    return &it->info[offset / sizeof(char*)];
}

SlotInfo* Find(const void* h)
{
    SlotInfo* info = FindSlot(h);
    return info && info->inUse ? info : nullptr;
}

uint64_t Cost(int32_t capacity) { return uint64_t(capacity) + kBodyOverhead; }

int32_t Capacity(int32_t size) { return int32_t(std::min<int64_t>((int64_t(size) + 15) & ~int64_t(15), INT32_MAX)); }

void SetError(OSErr e) { H().error = e; }

// Empties the body of a purgeable slot.
uint64_t Purge(char** slot, SlotInfo& info)
{
    uint64_t freed = Cost(info.capacity);
    TB_UNPOISON(*slot, size_t(info.capacity) + 1);
    std::free(*slot);
    *slot = nullptr;
    TbArenaUncharge(freed);
    info.size = info.capacity = 0;
    return freed;
}

bool Purgeable(const SlotInfo& info, char** slot)
{
    return info.inUse && (info.state & kTbHandlePurgeable) && !(info.state & kTbHandleLocked) && *slot != nullptr &&
           slot != H().saved;
}

// Purges oldest first until `bytes` fit, or every candidate when `all`.
uint64_t PurgeFor(uint64_t bytes, bool all)
{
    Heap& heap = H();
    std::vector<std::pair<uint64_t, char**>> candidates;
    for (Chunk& c : heap.chunks)
        for (uint32_t i = 0; i < kSlotsPerChunk; ++i)
            if (Purgeable(c.info[i], &c.slots[i]))
                candidates.emplace_back(c.info[i].age, &c.slots[i]);
    std::sort(candidates.begin(), candidates.end());
    uint64_t freed = 0;
    for (auto& [age, slot] : candidates) {
        if (!all && TbArenaFits(bytes))
            break;
        freed += Purge(slot, *Find(slot));
    }
    return freed;
}

// Makes `bytes` fit under the budget: purge, then the grow-zone procedure while it
// reports bytes freed. `keep` is the handle being resized, spared from both.
bool MakeRoom(uint64_t bytes, Handle keep)
{
    if (TbArenaFits(bytes))
        return true;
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

// A body of `capacity` bytes from the C allocator, charged to the budget.
char* NewBody(int32_t capacity, Handle keep)
{
    if (!MakeRoom(Cost(capacity), keep))
        return nullptr;
    char* body = static_cast<char*>(std::malloc(size_t(capacity) + 1));
    if (body == nullptr)
        return nullptr;
    TbArenaCharge(Cost(capacity));
    return body;
}

void FreeBody(char* body, int32_t capacity)
{
    TB_UNPOISON(body, size_t(capacity) + 1);
    std::free(body);
    TbArenaUncharge(Cost(capacity));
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
    size_t bytes = kSlotsPerChunk * sizeof(char*);
    if (!MakeRoom(TbArenaCostOf(bytes, alignof(char*)), keep))
        return false;
    auto slots = static_cast<char**>(TbArenaAllocate(bytes, alignof(char*)));
    if (slots == nullptr)
        return false;
    std::memset(slots, 0, bytes);
    Chunk c{slots, std::make_unique<SlotInfo[]>(kSlotsPerChunk)};
    for (uint32_t i = 0; i < kSlotsPerChunk; ++i) {
        TB_POISON(&slots[i], sizeof(char*));
        heap.freeSlots.push_back(&slots[i]);
    }
    auto at = std::upper_bound(heap.chunks.begin(), heap.chunks.end(), slots,
                               [](char** v, const Chunk& k) { return v < k.slots; });
    heap.chunks.insert(at, std::move(c));
    return true;
}

// `keep` is spared from the purge that may make room (the source of a copy).
Handle NewHandleOf(int32_t size, bool zeroed, Handle keep)
{
    Heap& heap = H();
    if (size < 0) {
        SetError(memFullErr);
        return nullptr;
    }
    if (heap.freeSlots.empty() && !NewChunk(keep)) {
        SetError(memFullErr);
        return nullptr;
    }
    int32_t capacity = Capacity(size);
    char* body = NewBody(capacity, keep);
    if (body == nullptr) {
        SetError(memFullErr);
        return nullptr;
    }
    if (zeroed)
        std::memset(body, 0, size_t(size));
    PoisonTail(body, size, capacity);
    char** slot = heap.freeSlots.front();
    heap.freeSlots.pop_front();
    TB_UNPOISON(slot, sizeof(char*));
    *slot = body;
    SlotInfo& info = *FindSlot(slot);
    info = SlotInfo{true, 0, size, capacity, ++heap.clock};
    ++heap.live;
    SetError(noErr);
    return slot;
}

// The slot's info, or null with -109 left as the error.
SlotInfo* Checked(Handle h)
{
    SlotInfo* info = h ? Find(h) : nullptr;
    if (info == nullptr)
        SetError(nilHandleErr);
    return info;
}

Ptr NewPtrOf(int32_t size, bool zeroed)
{
    if (size < 0) {
        SetError(memFullErr);
        return nullptr;
    }
    if (!MakeRoom(TbArenaCostOf(size_t(size), 16), nullptr)) {
        SetError(memFullErr);
        return nullptr;
    }
    void* p = TbArenaAllocate(size_t(size), 16);
    if (p == nullptr) {
        SetError(memFullErr);
        return nullptr;
    }
    if (zeroed)
        std::memset(p, 0, size_t(size));
    SetError(noErr);
    return static_cast<Ptr>(p);
}

}  // namespace

Handle TbHandleNew(int32_t size) { return NewHandleOf(size, false, nullptr); }

Handle TbHandleNewZeroed(int32_t size) { return NewHandleOf(size, true, nullptr); }

void TbHandleDispose(Handle h)
{
    if (h == nullptr) {
        SetError(noErr);
        return;
    }
    SlotInfo* info = Checked(h);
    if (info == nullptr)
        return;
    Heap& heap = H();
    if (*h != nullptr)
        FreeBody(*h, info->capacity);
    *info = SlotInfo{};
    *h = nullptr;
    TB_POISON(h, sizeof(char*));
    heap.freeSlots.push_back(h);
    --heap.live;
    SetError(noErr);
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

void TbHandleSetSize(Handle h, int32_t size)
{
    SlotInfo* info = Checked(h);
    if (info == nullptr)
        return;
    if (size < 0) {
        SetError(memFullErr);
        return;
    }
    Heap& heap = H();
    bool locked = info->state & kTbHandleLocked;
    char* body = *h;
    if (body == nullptr) {
        // A purged (empty) block gets a new body.
        int32_t capacity = Capacity(size);
        body = NewBody(capacity, h);
        info = Find(h);
        if (body == nullptr || info == nullptr) {
            if (body)
                FreeBody(body, capacity);
            SetError(body ? nilHandleErr : memFullErr);
            return;
        }
        PoisonTail(body, size, capacity);
        *h = body;
        info->size = size;
        info->capacity = capacity;
        SetError(noErr);
        return;
    }
    bool moves = heap.moveOnResize && !locked;
    if (size <= info->capacity && !moves) {
        TB_UNPOISON(body, size_t(info->capacity) + 1);
        PoisonTail(body, size, info->capacity);
        info->size = size;
        SetError(noErr);
        return;
    }
    if (locked) {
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
    char* moved = NewBody(capacity, h);
    info = Find(h);  // the grow-zone procedure may have made chunks
    if (moved == nullptr || info == nullptr) {
        // (A procedure that disposed the handle it was told to keep.)
        if (moved)
            FreeBody(moved, capacity);
        SetError(moved ? nilHandleErr : memFullErr);
        return;
    }
    body = *h;  // still there: the resized handle is spared
    std::memcpy(moved, body, size_t(std::min(size, info->size)));
    FreeBody(body, info->capacity);
    PoisonTail(moved, size, capacity);
    *h = moved;
    info->size = size;
    info->capacity = capacity;
    SetError(noErr);
}

void TbHandleLock(Handle h)
{
    if (SlotInfo* info = Checked(h)) {
        info->state |= kTbHandleLocked;
        SetError(noErr);
    }
}

void TbHandleUnlock(Handle h)
{
    if (SlotInfo* info = Checked(h)) {
        info->state &= uint8_t(~kTbHandleLocked);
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
        if ((state & kTbHandlePurgeable) && !(info->state & kTbHandlePurgeable))
            info->age = ++H().clock;
        info->state = state & kStateBits;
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

Ptr TbPtrNew(int32_t size) { return NewPtrOf(size, false); }

Ptr TbPtrNewZeroed(int32_t size) { return NewPtrOf(size, true); }

void TbPtrDispose(Ptr p)
{
    if (p == nullptr) {
        SetError(noErr);
        return;
    }
    if (!TbArenaIsBlock(p) || FindSlot(p) != nullptr) {
        SetError(nilHandleErr);
        return;
    }
    TbArenaFree(p);
    SetError(noErr);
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

OSErr TbMemErrorGet() { return H().error; }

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

TbGrowZoneProc TbGrowZoneSet(TbGrowZoneProc proc)
{
    TbGrowZoneProc old = H().growZone;
    H().growZone = proc;
    return old;
}

bool TbMemoryMakeRoom(uint64_t bytes) { return MakeRoom(bytes, nullptr); }

int32_t TbGrowZoneCompact(int32_t)
{
    // Give back the spare room of unlocked blocks; locked ones may not move.
    Heap& heap = H();
    uint64_t freed = 0;
    for (Chunk& c : heap.chunks)
        for (uint32_t i = 0; i < kSlotsPerChunk; ++i) {
            SlotInfo& info = c.info[i];
            char*& body = c.slots[i];
            if (!info.inUse || body == nullptr || (info.state & kTbHandleLocked))
                continue;
            int32_t capacity = Capacity(info.size);
            if (capacity >= info.capacity)
                continue;
            char* trimmed = static_cast<char*>(std::malloc(size_t(capacity) + 1));
            if (trimmed == nullptr)
                continue;
            std::memcpy(trimmed, body, size_t(info.size));
            freed += uint64_t(info.capacity - capacity);
            FreeBody(body, info.capacity);
            TbArenaCharge(Cost(capacity));
            PoisonTail(trimmed, info.size, capacity);
            body = trimmed;
            info.capacity = capacity;
        }
    return int32_t(std::min<uint64_t>(freed, INT32_MAX));
}

Handle TbGrowZoneSavedHandle() { return H().inGrowZone ? H().saved : nullptr; }

void TbHandleSetMoveOnResize(bool on) { H().moveOnResize = on; }

uint32_t TbHandleCountLive() { return H().live; }
