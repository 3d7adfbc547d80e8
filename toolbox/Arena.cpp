#include "toolbox/Arena.h"

#include "toolbox/Debug.h"
#include "toolbox/Memory.h"
#include "toolbox/MemoryShared.h"
#include "toolbox/ZeroPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TB_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#include <sanitizer/lsan_interface.h>
#else
#define TB_POISON(p, n) ((void)(p), (void)(n))
#define TB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// The end of the program image (the linker's symbol).
extern "C" char _end;

namespace {

constexpr uintptr_t kRegionLimit = 0x7fff8000;  // first address of the sanitizer's shadow
constexpr uintptr_t kFloorAlign = 2 << 20;
constexpr size_t kPage = 4096;
constexpr size_t kCommitStep = 1 << 20;
constexpr size_t kSlack = 16;
constexpr size_t kSlabBytes = 64 * 1024;
// Freed large blocks of at least this size give their pages back to the system (the
// address stays reserved and readable: a later use gets zeroed pages). Wholly free
// slabs do too, when they leave their class.
constexpr size_t kReleaseToSystem = 64 * 1024;
constexpr int32_t kNoSlab = -1;
// Page entries at or below this mark the first page of a large block.
constexpr int32_t kLargeBase = -2;
// A page table entry as stored and as read: inverted, so that 0 is kNoSlab.
constexpr int32_t SlabEntry(int32_t e) { return ~e; }
constexpr int32_t kFreeBlock = -1;
constexpr uint32_t kNone = UINT32_MAX;
constexpr size_t kCachedPages = 64;
constexpr size_t kCachedPerSize = 32;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Body capacities of the size classes: steps of 16 up to 128, then about a quarter
// more each time, up to 32 KB.
std::vector<uint32_t> MakeClasses()
{
    std::vector<uint32_t> c;
    for (uint32_t s = 16; s <= 128; s += 16)
        c.push_back(s);
    while (c.back() < 32768) {
        uint32_t next = uint32_t(RoundUp(c.back() + c.back() / 4, 16));
        c.push_back(std::min<uint32_t>(next, 32768));
    }
    return c;
}

// A run of one size class. Blocks are handed out from a stack of freed ones, then from
// the never-used part above `bump`, so an untouched slab stays untouched. One cache
// line, and aligned to one (the C allocator's 16-byte alignment let a slab straddle
// two: a tenth more a pair): what the common paths read; the tables it points to are
// kept in SlabTables.
struct alignas(64) Slab {
    uintptr_t start = 0;
    // The inverse of blockBytes's odd part modulo 2^64: an offset times it, rotated by
    // `shift`, is the block number when the offset is a multiple of blockBytes, and
    // far above blockCount otherwise.
    uint64_t inverse = 0;
    int32_t* requested = nullptr;  // blockCount entries, kFreeBlock for a free block
    uint32_t* freed = nullptr;     // a stack of freedCount entries, room for freedRoom
    uint32_t blockBytes = 0;       // body capacity + slack
    uint32_t blockCount = 0;
    uint32_t live = 0;
    uint32_t bump = 0;
    uint32_t freedCount = 0;
    uint32_t freedRoom = 0;  // grown out of line
    uint32_t partialAt = kNone;  // position in its class's list of slabs with room
    int16_t cls = -1;
    uint8_t shift = 0;  // trailing zero bits of blockBytes
};
static_assert(sizeof(Slab) == 64);

struct SlabTables {
    std::vector<uint32_t> freed;
    std::vector<int32_t> requested;
};

struct LargeBlock {
    uintptr_t start;
    size_t runBytes;
    size_t requested;
};

struct SizeClass {
    uint32_t capacity;
    uint32_t blockBytes;         // capacity + slack
    uint32_t current = kNone;    // the last of its slabs with a free block: used first
    // One wholly free slab kept against churn. Taking blocks from it does not clear
    // this: it stands for a kept slab only while that slab has no live block.
    uint32_t spare = kNone;
};
static_assert(sizeof(SizeClass) == 16);

struct Piece {
    uintptr_t start, end;
};

struct Arena {
    bool tried = false;
    uintptr_t base = 0;
    size_t size = 0;
    std::vector<Piece> pieces;  // the parts of [base, base + size) that are ours
    uintptr_t committed = 0;  // end of the accessible part
    std::vector<SizeClass> classes;
    std::vector<std::vector<uint32_t>> partial;  // by class: its slabs with a free block
    uint8_t smallClass[1024 / 16 + 1];  // class of a size up to 1024, by (size + 15) / 16
    // Slab index, kNoSlab, or kLargeBase - large index, each kept inverted so that an
    // untouched page of the table reads kNoSlab (see SlabEntry).
    ZeroPagedTable<int32_t> pageSlab;
    std::vector<Slab> slabs;
    std::vector<SlabTables> tables;  // beside slabs, by the same index
    std::vector<uint32_t> unusedSlabs;
    std::vector<LargeBlock> large;
    std::vector<uint32_t> unusedLarge;
    // Freed large runs of up to kCachedPages pages, kept by size for the next request
    // of that size before they are coalesced (when a run cannot be found otherwise).
    std::vector<uintptr_t> runCache[kCachedPages + 1];
    std::map<uintptr_t, size_t> runsByAddress;        // free runs: start -> bytes
    std::set<std::pair<size_t, uintptr_t>> runsBySize;  // the same runs, by size

    Arena();
    ~Arena();
};

// The arena once made: its common paths read it without the guard of A()'s first use,
// which would make them keep a frame for the call they never make.
constinit Arena* gArena = nullptr;

Arena::Arena()
{
    for (uint32_t c : MakeClasses())
        classes.push_back(SizeClass{c, c + uint32_t(kSlack)});
    partial.resize(classes.size());
    for (size_t i = 0; i < sizeof smallClass; ++i) {
        size_t want = std::max<size_t>(i * 16, 1);
        size_t k = 0;
        while (classes[k].capacity < want)
            ++k;
        smallClass[i] = uint8_t(k);
    }
    gArena = this;
}

Arena::~Arena() { gArena = nullptr; }

Arena& A()
{
    static Arena arena;
    return arena;
}

}  // namespace

constinit TbArenaBudgetState gTbArenaBudget;

namespace {

uint64_t DefaultBudget()
{
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    uint64_t physical = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : uint64_t(1) << 32;
    return physical / 2;
}

uint64_t& BudgetCeiling()
{
    static uint64_t ceiling = 0;
    return ceiling;
}

uint64_t EffectiveDefault()
{
    uint64_t b = DefaultBudget();
    return BudgetCeiling() != 0 ? std::min(b, BudgetCeiling()) : b;
}

void AddRun(Arena& a, uintptr_t start, size_t bytes)
{
    a.runsByAddress.emplace(start, bytes);
    a.runsBySize.emplace(bytes, start);
}

void RemoveRun(Arena& a, std::map<uintptr_t, size_t>::iterator it)
{
    a.runsBySize.erase({it->second, it->first});
    a.runsByAddress.erase(it);
}

// The mappings that already lie in [low, high), sorted.
std::vector<Piece> MappedIn(uintptr_t low, uintptr_t high)
{
    std::vector<Piece> found;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return found;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line, "%lx-%lx", &start, &end) == 2 && end > low && start < high)
            found.push_back(Piece{std::max<uintptr_t>(start, low), std::min<uintptr_t>(end, high)});
    }
    std::fclose(maps);
    std::sort(found.begin(), found.end(), [](const Piece& x, const Piece& y) { return x.start < y.start; });
    return found;
}

bool MapPiece(Arena& a, uintptr_t at, size_t bytes)
{
    void* p = mmap(reinterpret_cast<void*>(at), bytes, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    // Kernels without the no-replace flag take the address as a hint only.
    if (reinterpret_cast<uintptr_t>(p) != at) {
        munmap(p, bytes);
        return false;
    }
    a.pieces.push_back(Piece{at, at + bytes});
    AddRun(a, at, bytes);
#if defined(__SANITIZE_ADDRESS__)
    // Master pointers live here: the leak checker must see what they point to.
    __lsan_register_root_region(p, bytes);
#endif
    return true;
}

// The region spans everything from just above the program image up to the shadow, so
// its span is the same every run. What is already mapped there (the brk heap, whose
// start the kernel picks at random) stays a hole the arena never uses; the brk heap
// then cannot grow, and the C allocator carries on with mappings of its own.
bool Reserve(Arena& a)
{
    a.tried = true;
    if (gTbArenaBudget.budget == 0)
        gTbArenaBudget.budget = EffectiveDefault();
    uintptr_t floor = RoundUp(reinterpret_cast<uintptr_t>(&_end), kFloorAlign);
    uintptr_t limit = kRegionLimit & ~(kFloorAlign - 1);
    a.base = floor;
    a.size = limit - floor;
    a.committed = floor;
    if (!a.pageSlab.Make(a.size / kPage)) {
        a.base = 0;
        a.size = 0;
        std::fprintf(stderr, "7Q: could not reserve the low-memory arena\n");
        return false;
    }
    uintptr_t at = floor;
    uint64_t others = 0;
    for (const Piece& taken : MappedIn(floor, limit)) {
        uintptr_t holeStart = taken.start & ~(kPage - 1), holeEnd = RoundUp(taken.end, kPage);
        if (holeStart > at)
            MapPiece(a, at, holeStart - at);
        others += holeEnd - std::max(holeStart, at);
        at = std::max(at, holeEnd);
    }
    if (limit > at)
        MapPiece(a, at, limit - at);
    if (a.pieces.empty()) {
        a.base = 0;
        a.size = 0;
        std::fprintf(stderr, "7Q: could not reserve the low-memory arena\n");
        return false;
    }
    // The region's line is for whoever debugs the program.
    const char* debug = std::getenv("SEVENQ_DEBUG");
    if (debug == nullptr || *debug == 0 || std::strcmp(debug, "0") == 0)
        return true;
    char text[256];
    int n = std::snprintf(text + 1, sizeof text - 1, "7Q: low-memory region of %zu MB at 0x%lx (%lu KB mapped before)",
                          a.size >> 20, static_cast<unsigned long>(a.base), static_cast<unsigned long>(others >> 10));
    text[0] = char(std::min(n, 255));
    TbDebugMessage(reinterpret_cast<ConstStringPtr>(text));
    return true;
}

bool Ready(Arena& a)
{
    if (!a.tried)
        Reserve(a);
    return a.base != 0;
}

size_t PageIndex(const Arena& a, uintptr_t p) { return (p - a.base) / kPage; }

bool Commit(Arena& a, uintptr_t end)
{
    if (end <= a.committed)
        return true;
    uintptr_t newCommitted = std::min<uintptr_t>(RoundUp(end, kCommitStep), a.base + a.size);
    // Only our own pieces: a hole belongs to someone else.
    for (const Piece& piece : a.pieces) {
        uintptr_t from = std::max(piece.start, a.committed), to = std::min(piece.end, newCommitted);
        if (from >= to)
            continue;
        if (mprotect(reinterpret_cast<void*>(from), to - from, PROT_READ | PROT_WRITE) != 0)
            return false;
        TB_POISON(reinterpret_cast<void*>(from), to - from);
    }
    a.committed = newCommitted;
    return true;
}

void ReleaseRun(Arena& a, uintptr_t start, size_t bytes)
{
    auto next = a.runsByAddress.lower_bound(start);
    if (next != a.runsByAddress.end() && start + bytes == next->first) {
        bytes += next->second;
        RemoveRun(a, next++);
    }
    if (next != a.runsByAddress.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            start = prev->first;
            bytes += prev->second;
            RemoveRun(a, prev);
        }
    }
    AddRun(a, start, bytes);
}

// The smallest free run that holds `bytes` (a page multiple) at an `align` boundary.
uintptr_t TakeRun(Arena& a, size_t bytes, size_t align)
{
    for (auto it = a.runsBySize.lower_bound({bytes, 0}); it != a.runsBySize.end(); ++it) {
        auto [runBytes, runStart] = *it;
        uintptr_t start = RoundUp(runStart, align);
        if (start + bytes > runStart + runBytes)
            continue;  // only an alignment above a page gets here
        if (!Commit(a, start + bytes))
            return 0;
        a.runsBySize.erase(it);
        a.runsByAddress.erase(runStart);
        if (start > runStart)
            AddRun(a, runStart, start - runStart);
        if (start + bytes < runStart + runBytes)
            AddRun(a, start + bytes, runStart + runBytes - (start + bytes));
        return start;
    }
    return 0;
}

int ClassFor(const Arena& a, size_t size)
{
    if (size <= 1024)
        return a.smallClass[(size + 15) / 16];
    auto it = std::lower_bound(a.classes.begin(), a.classes.end(), size,
                               [](const SizeClass& c, size_t s) { return c.capacity < s; });
    return it == a.classes.end() ? -1 : int(it - a.classes.begin());
}

void AddPartial(Arena& a, uint32_t index)
{
    Slab& s = a.slabs[index];
    auto& list = a.partial[size_t(s.cls)];
    s.partialAt = uint32_t(list.size());
    list.push_back(index);
    a.classes[size_t(s.cls)].current = index;
}

void RemovePartial(Arena& a, uint32_t index)
{
    Slab& s = a.slabs[index];
    auto& list = a.partial[size_t(s.cls)];
    uint32_t last = list.back();
    list[s.partialAt] = last;
    a.slabs[last].partialAt = s.partialAt;
    list.pop_back();
    s.partialAt = kNone;
    a.classes[size_t(s.cls)].current = list.empty() ? kNone : list.back();
}

// True when the class's spare names a slab kept wholly free.
bool HasSpare(const Arena& a, const SizeClass& c) { return c.spare != kNone && a.slabs[c.spare].live == 0; }

size_t SlabRunBytes(uint32_t blockBytes) { return RoundUp(std::max<size_t>(kSlabBytes, size_t(blockBytes) * 8), kPage); }

void ReleaseSlab(Arena& a, uint32_t index)
{
    Slab& s = a.slabs[index];
    if (s.partialAt != kNone)
        RemovePartial(a, index);
    SizeClass& c = a.classes[s.cls];
    if (c.spare == index)
        c.spare = kNone;
    size_t first = PageIndex(a, s.start), runBytes = SlabRunBytes(s.blockBytes);
    std::fill_n(a.pageSlab.begin() + ptrdiff_t(first), runBytes / kPage, SlabEntry(kNoSlab));
    TB_POISON(reinterpret_cast<void*>(s.start), runBytes);
    madvise(reinterpret_cast<void*>(s.start), runBytes, MADV_DONTNEED);
    ReleaseRun(a, s.start, runBytes);
    s = Slab{};
    a.tables[index] = SlabTables{};
    a.unusedSlabs.push_back(index);
}

// Gives the kept wholly free slabs and cached runs back to the free runs; true when
// there were any.
bool ReleaseSpares(Arena& a)
{
    bool any = false;
    for (size_t pages = 1; pages <= kCachedPages; ++pages) {
        for (uintptr_t start : a.runCache[pages]) {
            madvise(reinterpret_cast<void*>(start), pages * kPage, MADV_DONTNEED);
            ReleaseRun(a, start, pages * kPage);
        }
        any = any || !a.runCache[pages].empty();
        a.runCache[pages].clear();
    }
    for (SizeClass& c : a.classes) {
        if (HasSpare(a, c)) {
            ReleaseSlab(a, c.spare);
            any = true;
        }
        c.spare = kNone;
    }
    return any;
}

uintptr_t TakeRunOrSpares(Arena& a, size_t bytes, size_t align)
{
    uintptr_t start = TakeRun(a, bytes, align);
    if (start == 0 && ReleaseSpares(a))
        start = TakeRun(a, bytes, align);
    return start;
}

bool NewSlab(Arena& a, int cls)
{
    uint32_t blockBytes = a.classes[size_t(cls)].blockBytes;
    size_t runBytes = SlabRunBytes(blockBytes);
    uintptr_t start = TakeRunOrSpares(a, runBytes, kPage);
    if (start == 0)
        return false;
    uint32_t index;
    if (!a.unusedSlabs.empty()) {
        index = a.unusedSlabs.back();
        a.unusedSlabs.pop_back();
    } else {
        index = uint32_t(a.slabs.size());
        a.slabs.emplace_back();
        a.tables.emplace_back();
    }
    Slab& s = a.slabs[index];
    SlabTables& t = a.tables[index];
    s.start = start;
    s.blockBytes = blockBytes;
    s.shift = uint8_t(__builtin_ctz(blockBytes));
    uint64_t odd = blockBytes >> s.shift, inverse = odd;  // exact to 3 bits: odd * odd = 1 mod 8
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;  // each step doubles the exact bits
    s.inverse = inverse;
    s.blockCount = uint32_t(runBytes / blockBytes);
    s.cls = int16_t(cls);
    t.requested.assign(s.blockCount, kFreeBlock);
    s.requested = t.requested.data();
    std::fill_n(a.pageSlab.begin() + ptrdiff_t(PageIndex(a, start)), runBytes / kPage, SlabEntry(int32_t(index)));
    AddPartial(a, index);
    return true;
}

// The slab and block number of p, or false when p is not at a block boundary.
[[gnu::always_inline]] inline bool FindClassBlock(const Arena& a, uintptr_t p, int32_t& slab, uint32_t& block)
{
    if (p - a.base >= a.size)
        return false;
    slab = SlabEntry(a.pageSlab[PageIndex(a, p)]);
    if (slab < 0)
        return false;
    const Slab& s = a.slabs[size_t(slab)];
    uint64_t number = std::rotr(uint64_t(p - s.start) * s.inverse, s.shift);
    block = uint32_t(number);
    return number < s.blockCount;
}

// The large block starting at p, or null.
const LargeBlock* FindLarge(const Arena& a, uintptr_t p)
{
    if (p - a.base >= a.size || p % kPage != 0)
        return nullptr;
    int32_t e = SlabEntry(a.pageSlab[PageIndex(a, p)]);
    if (e > kLargeBase)
        return nullptr;
    return &a.large[size_t(kLargeBase - e)];
}

// A slab's last free block was taken: it leaves its class's list of slabs with room.
[[gnu::noinline]] void* LastOfSlab(Arena& a, uint32_t index, void* p)
{
    RemovePartial(a, index);
    return p;
}

// A block of slab `index` (with room) for `size` bytes, the budget's bytes in use
// becoming `charged`.
[[gnu::always_inline]] inline void* TakeBlock(Arena& a, uint32_t index, uint64_t charged, size_t size)
{
    Slab& s = a.slabs[index];
    uint32_t block;
    if (s.freedCount != 0) {
        block = s.freed[--s.freedCount];
    } else {
        block = s.bump++;
    }
    s.requested[block] = int32_t(size);
    gTbArenaBudget.inUse = charged;
    void* p = reinterpret_cast<void*>(s.start + uintptr_t(block) * s.blockBytes);
    TB_UNPOISON(p, size);
    if (++s.live == s.blockCount) [[unlikely]]
        return LastOfSlab(a, index, p);
    return p;
}

[[gnu::always_inline]] inline void* AllocateClass(Arena& a, int cls, size_t size)
{
    SizeClass& c = a.classes[size_t(cls)];
    // (What is charged stays far below 2^63: the sum cannot wrap.)
    const uint64_t charged = gTbArenaBudget.inUse + c.blockBytes;
    if (charged > gTbArenaBudget.budget) [[unlikely]]
        return nullptr;
    if (c.current == kNone && !NewSlab(a, cls))
        return nullptr;
    return TakeBlock(a, c.current, charged, size);
}

[[gnu::noinline]] void GrowFreed(Arena& a, uint32_t index)
{
    Slab& s = a.slabs[index];
    std::vector<uint32_t>& freed = a.tables[index].freed;
    freed.resize(std::min<size_t>(s.blockCount, std::max<size_t>(16, 2 * freed.size())));
    s.freed = freed.data();
    s.freedRoom = uint32_t(freed.size());
}

// What follows a class block's release when the slab was full, its free stack must
// grow, or it empties and is not kept as its class's spare.
[[gnu::noinline]] void FreeClassRest(Arena& a, uint32_t index, uint32_t block)
{
    Slab& s = a.slabs[index];
    if (s.live-- == s.blockCount)
        AddPartial(a, index);
    if (s.live > 0) {
        if (s.freedCount == s.freedRoom)
            GrowFreed(a, index);
        s.freed[s.freedCount++] = block;
        return;
    }
    // Wholly free: one slab per class is kept against churn, the others go back.
    SizeClass& c = a.classes[size_t(s.cls)];
    if (c.spare == index || !HasSpare(a, c)) {
        c.spare = index;
        s.freedCount = 0;
        s.bump = 0;
        return;
    }
    ReleaseSlab(a, index);
}

// True when block `block` of slab `index` is live.
[[gnu::always_inline]] inline bool IsLive(const Arena& a, uint32_t index, uint32_t block)
{
    return a.slabs[index].requested[block] != kFreeBlock;
}

// Frees a live block of a slab.
[[gnu::always_inline]] inline void ReleaseBlock(Arena& a, uint32_t index, uint32_t block)
{
    Slab& s = a.slabs[index];
    s.requested[block] = kFreeBlock;
    TB_POISON(reinterpret_cast<void*>(s.start + uintptr_t(block) * s.blockBytes), s.blockBytes);
    gTbArenaBudget.inUse -= s.blockBytes;
    // The common cases in line: a slab neither full nor emptied, or emptied and kept as
    // its class's spare.
    const uint32_t live = s.live;
    if (live != s.blockCount) [[likely]] {
        if (live > 1) {
            if (s.freedCount < s.freedRoom) [[likely]] {
                s.live = live - 1;
                s.freed[s.freedCount++] = block;
                return;
            }
        } else if (SizeClass& c = a.classes[size_t(s.cls)]; !HasSpare(a, c)) {
            // (The slab still counts its last block: it is no spare yet, whatever
            // c.spare says.)
            s.live = 0;
            c.spare = index;
            s.freedCount = 0;
            s.bump = 0;
            return;
        }
    }
    FreeClassRest(a, index, block);
}

[[gnu::always_inline]] inline bool FreeClass(Arena& a, uint32_t index, uint32_t block)
{
    if (!IsLive(a, index, block))
        return false;
    ReleaseBlock(a, index, block);
    return true;
}

}  // namespace

bool TbArenaReserve()
{
    Arena& a = A();
    return Ready(a);
}

namespace {

// Everything but a small block from a slab with room: large blocks, alignments above
// 16, a class without a slab with room, the region not yet reserved. Kept out of line
// so that the common path stays a few instructions.
[[gnu::noinline]] void* AllocateSlow(Arena& a, size_t size, size_t align)
{
    if (!Ready(a))
        return nullptr;
    if (align == 0)
        align = 16;
    assert((align & (align - 1)) == 0);
    if (size > a.size)
        return nullptr;
    int cls = align <= 16 ? ClassFor(a, size) : -1;
    if (cls >= 0)
        return AllocateClass(a, cls, size);
    size_t runBytes = RoundUp(size + kSlack, kPage);
    if (!TbArenaFits(runBytes))
        return nullptr;
    uintptr_t start = 0;
    size_t pages = runBytes / kPage;
    if (pages <= kCachedPages && align <= kPage && !a.runCache[pages].empty()) {
        start = a.runCache[pages].back();
        a.runCache[pages].pop_back();
    } else {
        start = TakeRunOrSpares(a, runBytes, std::max(align, kPage));
    }
    if (start == 0)
        return nullptr;
    uint32_t index;
    if (!a.unusedLarge.empty()) {
        index = a.unusedLarge.back();
        a.unusedLarge.pop_back();
    } else {
        index = uint32_t(a.large.size());
        a.large.emplace_back();
    }
    a.large[index] = LargeBlock{start, runBytes, size};
    a.pageSlab[PageIndex(a, start)] = SlabEntry(kLargeBase - int32_t(index));
    gTbArenaBudget.inUse += runBytes;
    TB_UNPOISON(reinterpret_cast<void*>(start), size);
    return reinterpret_cast<void*>(start);
}

[[gnu::noinline]] bool FreeLarge(Arena& a, void* p)
{
    uintptr_t q = reinterpret_cast<uintptr_t>(p);
    const LargeBlock* found = FindLarge(a, q);
    if (found == nullptr)
        return false;
    LargeBlock b = *found;
    uint32_t index = uint32_t(kLargeBase - SlabEntry(a.pageSlab[PageIndex(a, q)]));
    a.pageSlab[PageIndex(a, q)] = SlabEntry(kNoSlab);
    a.unusedLarge.push_back(index);
    TB_POISON(p, b.runBytes);
    gTbArenaBudget.inUse -= b.runBytes;
    size_t pages = b.runBytes / kPage;
    if (pages <= kCachedPages && a.runCache[pages].size() < kCachedPerSize) {
        a.runCache[pages].push_back(b.start);
        return true;
    }
    if (b.runBytes >= kReleaseToSystem)
        madvise(p, b.runBytes, MADV_DONTNEED);
    ReleaseRun(a, b.start, b.runBytes);
    return true;
}

}  // namespace

void* TbArenaAllocate(size_t size, size_t align)
{
    // (Before the region is reserved no class has a slab: the slow path reserves it.)
    if (Arena* made = gArena; made != nullptr && size <= 1024 && (align == 0 || align == 16)) [[likely]] {
        Arena& a = *made;
        int cls = a.smallClass[(size + 15) / 16];
        if (a.classes[size_t(cls)].current != kNone) [[likely]]
            return AllocateClass(a, cls, size);
    }
    return AllocateSlow(A(), size, align);
}

bool TbArenaFreeBlock(void* p)
{
    Arena& a = A();
    if (p == nullptr || a.base == 0)
        return false;
    int32_t slab = -1;
    uint32_t block = 0;
    if (FindClassBlock(a, reinterpret_cast<uintptr_t>(p), slab, block)) [[likely]]
        return FreeClass(a, uint32_t(slab), block);
    return FreeLarge(a, p);
}

bool TbArenaFreeClassBlock(void* p)
{
    if (gArena == nullptr)
        return false;  // nothing was made yet
    Arena& a = *gArena;
    int32_t slab = -1;
    uint32_t block = 0;
    // (Null and every address before the region is reserved lie outside it.)
    return FindClassBlock(a, reinterpret_cast<uintptr_t>(p), slab, block) && FreeClass(a, uint32_t(slab), block);
}

// The fixed blocks of the memory layer: a small one in line from a slab with room,
// freed in line into a slab neither full nor emptied (or emptied and kept); the rest
// in Memory.cpp.
Ptr TbPtrNew(int32_t size)
{
    if (Arena* made = gArena; made != nullptr && uint32_t(size) <= 1024) [[likely]] {
        Arena& a = *made;
        const SizeClass& c = a.classes[a.smallClass[(uint32_t(size) + 15) / 16]];
        const uint64_t charged = gTbArenaBudget.inUse + c.blockBytes;
        if (c.current != kNone && charged <= gTbArenaBudget.budget) [[likely]] {
            gTbMemError = noErr;
            return static_cast<Ptr>(TakeBlock(a, c.current, charged, size_t(size)));
        }
    }
    return TbPtrNewRest(size, false);
}

void TbPtrDispose(Ptr p)
{
    if (Arena* made = gArena; made != nullptr) [[likely]] {
        int32_t slab = -1;
        uint32_t block = 0;
        // (Null lies outside the region. A slot chunk of the handles is a large block.)
        if (FindClassBlock(*made, reinterpret_cast<uintptr_t>(p), slab, block) &&
            IsLive(*made, uint32_t(slab), block)) [[likely]] {
            gTbMemError = noErr;
            ReleaseBlock(*made, uint32_t(slab), block);
            return;
        }
    }
    TbPtrDisposeRest(p);
}

void TbArenaFree(void* p)
{
    [[maybe_unused]] bool freed = TbArenaFreeBlock(p);
    assert((freed || p == nullptr) && "not a live arena block");
}

int64_t TbArenaBlockRequestedSize(const void* p)
{
    const Arena& a = A();
    if (p == nullptr || a.base == 0)
        return -1;
    uintptr_t q = reinterpret_cast<uintptr_t>(p);
    int32_t slab = -1;
    uint32_t block = 0;
    if (FindClassBlock(a, q, slab, block)) {
        int32_t r = a.slabs[size_t(slab)].requested[block];
        return r == kFreeBlock ? -1 : r;
    }
    const LargeBlock* b = FindLarge(a, q);
    return b ? int64_t(b->requested) : -1;
}

uint64_t TbArenaCostOf(size_t size, size_t align)
{
    const Arena& a = A();
    int cls = align <= 16 ? ClassFor(a, size) : -1;
    return cls >= 0 ? a.classes[size_t(cls)].capacity + kSlack
                    : RoundUp(size + kSlack, kPage) + (align > kPage ? align : 0);
}

bool TbArenaIsBlock(const void* p) { return TbArenaBlockRequestedSize(p) >= 0; }

bool TbArenaFits(uint64_t bytes)
{
    if (gTbArenaBudget.budget == 0)
        gTbArenaBudget.budget = EffectiveDefault();
    return gTbArenaBudget.inUse <= gTbArenaBudget.budget && bytes <= gTbArenaBudget.budget - gTbArenaBudget.inUse;
}

bool TbArenaCharge(uint64_t bytes)
{
    if (!TbArenaFits(bytes))
        return false;
    gTbArenaBudget.inUse += bytes;
    return true;
}


uintptr_t TbArenaRegionBase()
{
    Arena& a = A();
    Ready(a);
    return a.base;
}

uint64_t TbArenaRegionSize()
{
    Arena& a = A();
    Ready(a);
    return a.size;
}

void TbArenaReleaseSpares() { ReleaseSpares(A()); }

uint64_t TbArenaLargestFreeRun()
{
    Arena& a = A();
    Ready(a);
    return a.runsBySize.empty() ? 0 : a.runsBySize.rbegin()->first;
}

uint64_t TbArenaLargestPiece()
{
    Arena& a = A();
    Ready(a);
    uint64_t largest = 0;
    for (const Piece& p : a.pieces)
        largest = std::max<uint64_t>(largest, p.end - p.start);
    return largest;
}

bool TbAddressInArena(const void* p)
{
    const Arena& a = A();
    uintptr_t q = reinterpret_cast<uintptr_t>(p);
    for (const Piece& piece : a.pieces)
        if (q >= piece.start && q < piece.end)
            return true;
    return false;
}

void TbArenaSetBudget(uint64_t bytes) { gTbArenaBudget.budget = bytes == 0 ? EffectiveDefault() : bytes; }

uint64_t TbArenaGetBudget()
{
    if (gTbArenaBudget.budget == 0)
        gTbArenaBudget.budget = EffectiveDefault();
    return gTbArenaBudget.budget;
}

uint64_t TbArenaBytesInUse() { return gTbArenaBudget.inUse; }

void TbArenaSetBudgetCeiling(uint64_t bytes)
{
    bool wasDefault = gTbArenaBudget.budget == 0 || gTbArenaBudget.budget == EffectiveDefault();
    BudgetCeiling() = bytes;
    if (wasDefault)
        gTbArenaBudget.budget = EffectiveDefault();
}

uint64_t TbArenaDefaultBudget() { return EffectiveDefault(); }
