#include "toolbox/Arena.h"

#include "toolbox/Memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <map>
#include <unordered_map>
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

namespace {

constexpr uintptr_t kRegionLimit = 0x7fff8000;  // first address of the sanitizer's shadow
constexpr uintptr_t kRegionFloor = 0x01000000;  // leave the program image and brk alone
constexpr size_t kPage = 4096;
constexpr size_t kCommitStep = 1 << 20;
constexpr size_t kSlack = 16;
constexpr uint64_t kDefaultBudget = 512ull << 20;
constexpr int32_t kNoSlab = -1;
constexpr int32_t kLargeRun = -2;
constexpr int32_t kFreeBlock = -1;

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

struct Slab {
    uintptr_t start;
    uint32_t blockBytes;  // body capacity + slack
    uint32_t blockCount;
    std::vector<int32_t> requested;  // kFreeBlock for a free block
};

struct LargeBlock {
    uintptr_t runStart;
    size_t runBytes;
    size_t requested;
};

struct Arena {
    bool tried = false;
    uintptr_t base = 0;
    size_t size = 0;
    uintptr_t top = 0;        // carving edge
    uintptr_t committed = 0;  // end of the accessible part
    uint64_t budget = kDefaultBudget;
    uint64_t inUse = 0;
    std::vector<uint32_t> classes = MakeClasses();
    std::vector<std::vector<uintptr_t>> classFree = std::vector<std::vector<uintptr_t>>(classes.size());
    std::vector<int32_t> pageSlab;   // slab index, kNoSlab or kLargeRun, per page
    std::vector<Slab> slabs;
    std::map<uintptr_t, size_t> freeRuns;  // start -> bytes
    std::unordered_map<uintptr_t, LargeBlock> large;
};

Arena& A()
{
    static Arena arena;
    return arena;
}

bool Reserve(Arena& a)
{
    a.tried = true;
    static const size_t kSizes[] = {size_t(1536) << 20, size_t(1024) << 20, size_t(512) << 20, size_t(256) << 20,
                                    size_t(64) << 20};
    constexpr uintptr_t kStep = 16 << 20;
    for (size_t want : kSizes) {
        for (uintptr_t at = (kRegionLimit - want) & ~(kStep - 1); at >= kRegionFloor; at -= kStep) {
            void* p = mmap(reinterpret_cast<void*>(at), want, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
            if (p == MAP_FAILED)
                continue;
            // Kernels without the no-replace flag take the address as a hint only.
            if (reinterpret_cast<uintptr_t>(p) != at) {
                munmap(p, want);
                continue;
            }
            a.base = at;
            a.size = want;
            a.top = a.committed = at;
            a.pageSlab.assign(want / kPage, kNoSlab);
#if defined(__SANITIZE_ADDRESS__)
            // Master pointers live here: the leak checker must see what they point to.
            __lsan_register_root_region(p, want);
#endif
            return true;
        }
    }
    std::fprintf(stderr, "7Q: could not reserve the low-memory arena\n");
    return false;
}

bool Ready(Arena& a)
{
    if (!a.tried)
        Reserve(a);
    return a.base != 0;
}

size_t PageIndex(const Arena& a, uintptr_t p) { return (p - a.base) / kPage; }

// Takes `bytes` (a page multiple) of new region at an address aligned to `align`.
uintptr_t CarveTop(Arena& a, size_t bytes, size_t align)
{
    uintptr_t start = RoundUp(a.top, align);
    if (start < a.top || start - a.base > a.size || bytes > a.size - (start - a.base))
        return 0;
    uintptr_t end = start + bytes;
    if (end > a.committed) {
        uintptr_t newCommitted = std::min<uintptr_t>(RoundUp(end, kCommitStep), a.base + a.size);
        if (mprotect(reinterpret_cast<void*>(a.committed), newCommitted - a.committed, PROT_READ | PROT_WRITE) != 0)
            return 0;
        TB_POISON(reinterpret_cast<void*>(a.committed), newCommitted - a.committed);
        a.committed = newCommitted;
    }
    if (start > a.top)
        a.freeRuns[a.top] = start - a.top;
    a.top = end;
    return start;
}

void ReleaseRun(Arena& a, uintptr_t start, size_t bytes)
{
    for (size_t i = PageIndex(a, start), n = bytes / kPage; n > 0; ++i, --n)
        a.pageSlab[i] = kNoSlab;
    if (bytes >= 16 * kPage)
        madvise(reinterpret_cast<void*>(start), bytes, MADV_DONTNEED);
    auto it = a.freeRuns.emplace(start, bytes).first;
    auto next = std::next(it);
    if (next != a.freeRuns.end() && it->first + it->second == next->first) {
        it->second += next->second;
        a.freeRuns.erase(next);
    }
    if (it != a.freeRuns.begin()) {
        auto prev = std::prev(it);
        if (prev->first + prev->second == it->first) {
            prev->second += it->second;
            a.freeRuns.erase(it);
        }
    }
}

// A run of `bytes` (a page multiple) whose start is aligned to `align`.
uintptr_t TakeRun(Arena& a, size_t bytes, size_t align)
{
    for (auto it = a.freeRuns.begin(); it != a.freeRuns.end(); ++it) {
        uintptr_t runStart = it->first;
        size_t runBytes = it->second;
        uintptr_t start = RoundUp(runStart, align);
        if (start + bytes > runStart + runBytes)
            continue;
        a.freeRuns.erase(it);
        if (start > runStart)
            a.freeRuns[runStart] = start - runStart;
        if (start + bytes < runStart + runBytes)
            a.freeRuns[start + bytes] = runStart + runBytes - (start + bytes);
        return start;
    }
    return CarveTop(a, bytes, std::max(align, kPage));
}

int ClassFor(const Arena& a, size_t size)
{
    auto it = std::lower_bound(a.classes.begin(), a.classes.end(), size);
    return it == a.classes.end() ? -1 : int(it - a.classes.begin());
}

bool NewSlab(Arena& a, int cls)
{
    uint32_t blockBytes = a.classes[cls] + uint32_t(kSlack);
    size_t runBytes = RoundUp(std::max<size_t>(64 * 1024, size_t(blockBytes) * 8), kPage);
    uintptr_t start = TakeRun(a, runBytes, kPage);
    if (start == 0)
        return false;
    Slab s{start, blockBytes, uint32_t(runBytes / blockBytes), {}};
    s.requested.assign(s.blockCount, kFreeBlock);
    int32_t index = int32_t(a.slabs.size());
    size_t first = PageIndex(a, start);
    for (size_t i = 0; i < runBytes / kPage; ++i)
        a.pageSlab[first + i] = index;
    // Hand blocks out from the low end first.
    for (uint32_t i = s.blockCount; i-- > 0;)
        a.classFree[cls].push_back(start + uintptr_t(i) * blockBytes);
    a.slabs.push_back(std::move(s));
    return true;
}

// The slab and block number of p, or false when p is not at a block boundary.
bool FindClassBlock(const Arena& a, uintptr_t p, int32_t& slab, uint32_t& block)
{
    if (p < a.base || p >= a.top)
        return false;
    size_t page = PageIndex(a, p);
    slab = a.pageSlab[page];
    if (slab < 0)
        return false;
    const Slab& s = a.slabs[slab];
    uintptr_t offset = p - s.start;
    if (offset % s.blockBytes != 0)
        return false;
    block = uint32_t(offset / s.blockBytes);
    return block < s.blockCount;
}

}  // namespace

void* TbArenaAllocate(size_t size, size_t align)
{
    Arena& a = A();
    if (!Ready(a))
        return nullptr;
    if (align == 0)
        align = 16;
    assert((align & (align - 1)) == 0);
    if (size > a.size)
        return nullptr;
    int cls = align <= 16 ? ClassFor(a, size) : -1;
    if (cls >= 0) {
        uint64_t bytes = a.classes[cls] + kSlack;
        if (!TbArenaFits(bytes))
            return nullptr;
        if (a.classFree[cls].empty() && !NewSlab(a, cls))
            return nullptr;
        uintptr_t p = a.classFree[cls].back();
        a.classFree[cls].pop_back();
        int32_t slab = -1;
        uint32_t block = 0;
        [[maybe_unused]] bool found = FindClassBlock(a, p, slab, block);
        assert(found);
        a.slabs[slab].requested[block] = int32_t(size);
        a.inUse += bytes;
        TB_UNPOISON(reinterpret_cast<void*>(p), size);
        return reinterpret_cast<void*>(p);
    }
    size_t runBytes = RoundUp(size + kSlack, kPage);
    if (!TbArenaFits(runBytes))
        return nullptr;
    uintptr_t start = TakeRun(a, runBytes, std::max(align, kPage));
    if (start == 0)
        return nullptr;
    size_t first = PageIndex(a, start);
    for (size_t i = 0; i < runBytes / kPage; ++i)
        a.pageSlab[first + i] = kLargeRun;
    a.large[start] = LargeBlock{start, runBytes, size};
    a.inUse += runBytes;
    TB_UNPOISON(reinterpret_cast<void*>(start), size);
    return reinterpret_cast<void*>(start);
}

void TbArenaFree(void* p)
{
    Arena& a = A();
    if (p == nullptr || a.base == 0)
        return;
    uintptr_t q = reinterpret_cast<uintptr_t>(p);
    int32_t slab = -1;
    uint32_t block = 0;
    if (FindClassBlock(a, q, slab, block)) {
        Slab& s = a.slabs[slab];
        assert(s.requested[block] != kFreeBlock && "arena block freed twice");
        if (s.requested[block] == kFreeBlock)
            return;
        s.requested[block] = kFreeBlock;
        TB_POISON(p, s.blockBytes);
        a.inUse -= s.blockBytes;
        uint32_t capacity = s.blockBytes - uint32_t(kSlack);
        a.classFree[ClassFor(a, capacity)].push_back(q);
        return;
    }
    auto it = a.large.find(q);
    assert(it != a.large.end() && "not an arena block");
    if (it == a.large.end())
        return;
    LargeBlock b = it->second;
    a.large.erase(it);
    TB_POISON(p, b.runBytes);
    a.inUse -= b.runBytes;
    ReleaseRun(a, b.runStart, b.runBytes);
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
        int32_t r = a.slabs[slab].requested[block];
        return r == kFreeBlock ? -1 : r;
    }
    auto it = a.large.find(q);
    return it == a.large.end() ? -1 : int64_t(it->second.requested);
}

uint64_t TbArenaCostOf(size_t size, size_t align)
{
    const Arena& a = A();
    int cls = align <= 16 ? ClassFor(a, size) : -1;
    return cls >= 0 ? a.classes[cls] + kSlack : RoundUp(size + kSlack, kPage) + (align > kPage ? align : 0);
}

bool TbArenaIsBlock(const void* p) { return TbArenaBlockRequestedSize(p) >= 0; }

bool TbArenaFits(uint64_t bytes)
{
    const Arena& a = A();
    return a.inUse <= a.budget && bytes <= a.budget - a.inUse;
}

bool TbArenaCharge(uint64_t bytes)
{
    if (!TbArenaFits(bytes))
        return false;
    A().inUse += bytes;
    return true;
}

void TbArenaUncharge(uint64_t bytes)
{
    Arena& a = A();
    assert(bytes <= a.inUse);
    a.inUse -= std::min(bytes, a.inUse);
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

bool TbAddressInArena(const void* p)
{
    const Arena& a = A();
    uintptr_t q = reinterpret_cast<uintptr_t>(p);
    return a.base != 0 && q >= a.base && q < a.base + a.size;
}

void TbArenaSetBudget(uint64_t bytes) { A().budget = bytes == 0 ? kDefaultBudget : bytes; }

uint64_t TbArenaGetBudget() { return A().budget; }

uint64_t TbArenaBytesInUse() { return A().inUse; }
