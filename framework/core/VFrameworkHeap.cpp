// The framework heap: best-fit allocation from a size-keyed tree of free blocks,
// splitting large blocks and merging neighbours on free.
#include "framework/core/VFrameworkHeap.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// Under AddressSanitizer what no caller may touch is poisoned: headers, the segment
// header and end marker, free bodies and the slack behind each used body's asked
// size. The heap's own code is built without the sanitizer's checks (HEAP_OWN), so
// it alone reads and writes them.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#define HEAP_OWN __attribute__((no_sanitize_address))
#else
#define HEAP_POISON(p, n) ((void)(p), (void)(n))
#define HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#define HEAP_OWN
#endif

struct VFrameworkHeap::Block {
    // The tree links a free block keeps at the start of its body.
    struct Links {
        Block* smaller;
        Block* larger;
        Block* parent;  // or the block before this one in its equal-size chain
        Block* nextSame;
    };

    Block* prev;
    int32_t size;
    int32_t asked;

    HEAP_OWN char* Body() { return reinterpret_cast<char*>(this) + kBlockHeaderSize; }
    HEAP_OWN const char* Body() const { return reinterpret_cast<const char*>(this) + kBlockHeaderSize; }
    HEAP_OWN std::size_t BodySize() const { return std::size_t(size < 0 ? -int64_t(size) : size); }
    HEAP_OWN bool IsFree() const { return size > 0; }
    HEAP_OWN bool IsEndMarker() const { return size == kEndMarkerSize; }
    // Free, but waiting unmerged in its size's cache.
    HEAP_OWN bool IsCached() const { return asked == kCachedMark; }
    HEAP_OWN Block*& CacheNext() { return *reinterpret_cast<Block**>(Body()); }
    HEAP_OWN Block* Next() { return reinterpret_cast<Block*>(Body() + BodySize()); }
    HEAP_OWN const Block* Next() const { return reinterpret_cast<const Block*>(Body() + BodySize()); }
    HEAP_OWN Links& L() { return *reinterpret_cast<Links*>(Body()); }

    // A free block is out of reach whole; a used one but for its asked bytes.
    HEAP_OWN void PoisonAsFree() { HEAP_POISON(this, kBlockHeaderSize + BodySize()); }
    HEAP_OWN void PoisonAsUsed()
    {
        HEAP_POISON(this, kBlockHeaderSize);
        HEAP_UNPOISON(Body(), std::size_t(asked));
        HEAP_POISON(Body() + asked, BodySize() - std::size_t(asked));
    }

    static constexpr int32_t kEndMarkerSize = -1;
    static constexpr int32_t kCachedMark = -1;
};

struct VFrameworkHeap::Segment {
    std::size_t usable;
    Block* first;
    Segment* next;
    Block* endMarker;

    static std::size_t AllocationSize(std::size_t usable)
    {
        return sizeof(Segment) + kBlockHeaderSize + usable + kBlockHeaderSize;
    }
    const char* Begin() const { return reinterpret_cast<const char*>(this); }
    HEAP_OWN const char* End() const { return Begin() + AllocationSize(usable); }
};

VFrameworkHeap* gFrameworkHeap = nullptr;

namespace {

// The header-start bits: granule g of a segment is bit g % 64 of word g / 64, counted
// from the segment's first block header.
inline std::size_t GranuleOf(uintptr_t header, uintptr_t first) { return (header - first) / VFrameworkHeap::kGranule; }
inline bool TestBit(const uint64_t* bits, std::size_t g) { return (bits[g / 64] >> (g % 64)) & 1; }
inline void SetBit(uint64_t* bits, std::size_t g) { bits[g / 64] |= uint64_t(1) << (g % 64); }
inline void ClearBit(uint64_t* bits, std::size_t g) { bits[g / 64] &= ~(uint64_t(1) << (g % 64)); }
// The bitmap's words, with a zero word before and two after it, so that the checks
// below read 128 bits without asking where the bitmap ends.
inline std::size_t BitWords(std::size_t usable) { return (usable + VFrameworkHeap::kBlockHeaderSize) / VFrameworkHeap::kGranule / 64 + 4; }
// 64 bits of the bitmap from its byte `byte` on.
inline uint64_t BitsAt(const uint64_t* bits, std::ptrdiff_t byte)
{
    uint64_t x;
    std::memcpy(&x, reinterpret_cast<const char*>(bits) + byte, sizeof x);
    return x;
}
// The nearest start after granule a is n; n - a <= kNearSpan. No branch on the data,
// so that a free does not wait for its header to guess its way on.
constexpr std::size_t kNearSpan = 57;
inline bool NextStartIs(const uint64_t* bits, std::size_t a, std::size_t n)
{
    std::size_t from = a + 1;
    uint64_t x = BitsAt(bits, std::ptrdiff_t(from / 8)) >> (from % 8);
    uint64_t want = uint64_t(1) << (n - from);
    return (x & (want | (want - 1))) == want;
}
// The nearest start before granule g (g > 0) is g - d; 0 < d <= kNearSpan. Bits
// before the first granule are the zero word in front of the bitmap.
inline bool PrevStartIs(const uint64_t* bits, std::size_t g, std::size_t d)
{
    std::size_t last = g - 1;
    uint64_t x = BitsAt(bits, std::ptrdiff_t(last / 8) - 7) << (7 - last % 8);
    uint64_t want = uint64_t(1) << (64 - d);
    return (x & ~(want - 1)) == want;
}

std::size_t RoundUp(std::size_t n, std::size_t granule)
{
    return (n + granule - 1) / granule * granule;
}

}  // namespace

VFrameworkHeap::VFrameworkHeap()
{
    static_assert(sizeof(Block) == kBlockHeaderSize);
    static_assert(sizeof(Segment) % kGranule == 0);
    static_assert(sizeof(Block::Links) == kMinBody);
    Grow(kSegmentSize);
}

VFrameworkHeap::~VFrameworkHeap()
{
    ReleaseAll();
}

HEAP_OWN void VFrameworkHeap::ReleaseAll()
{
    for (Segment* s = fFirstSegment; s != nullptr;) {
        Segment* next = s->next;
        HEAP_UNPOISON(s, Segment::AllocationSize(s->usable));
        std::free(s);
        s = next;
    }
    for (const SegmentRange& r : fSegments)
        std::free(r.starts - 1);
    fFirstSegment = fLastSegment = nullptr;
    fSegments.clear();
    fWindows.clear();
    fWindowCount = 0;
    fRoot = fTail = nullptr;
    std::fill(std::begin(fBins), std::end(fBins), nullptr);
    std::fill(std::begin(fBinMap), std::end(fBinMap), 0);
    std::fill(std::begin(fCached), std::end(fCached), nullptr);
    std::fill(std::begin(fCachedMap), std::end(fCachedMap), 0);
    fCachedCount = 0;
    fSegmentCount = 0;
    fTotalSize = 0;
}

VFrameworkHeap::LowMemoryCallback VFrameworkHeap::SetLowMemoryCallback(LowMemoryCallback callback)
{
    LowMemoryCallback previous = fLowMemory;
    fLowMemory = callback;
    return previous;
}

HEAP_OWN bool VFrameworkHeap::Grow(std::size_t request)
{
    if (!fGrowable)
        return false;
    std::size_t usable = RoundUp(request > kSegmentSize ? request : kSegmentSize, kGranule);
    if (usable > kMaxRequest)
        return false;
    auto* bitmap = static_cast<uint64_t*>(std::calloc(BitWords(usable), sizeof(uint64_t)));
    if (bitmap == nullptr)
        return false;
    void* memory = std::malloc(Segment::AllocationSize(usable));
    if (memory == nullptr) {
        std::free(bitmap);
        return false;
    }
    uint64_t* starts = bitmap + 1;
    SetBit(starts, 0);
    SetBit(starts, GranuleOf(reinterpret_cast<uintptr_t>(memory) + sizeof(Segment) + kBlockHeaderSize + usable,
                             reinterpret_cast<uintptr_t>(memory) + sizeof(Segment)));

    auto* segment = new (memory) Segment{usable, nullptr, nullptr, nullptr};
    char* firstAt = static_cast<char*>(memory) + sizeof(Segment);
    segment->first = new (firstAt) Block{nullptr, int32_t(usable), 0};
    segment->endMarker = new (firstAt + kBlockHeaderSize + usable) Block{nullptr, Block::kEndMarkerSize, 0};
    HEAP_POISON(memory, Segment::AllocationSize(usable));

    if (fFirstSegment == nullptr) {
        fFirstSegment = segment;
    } else {
        fLastSegment->next = segment;
        // The end marker leads a walk over the blocks on into the next segment.
        fLastSegment->endMarker->prev = segment->first;
    }
    fLastSegment = segment;
    SegmentRange range{reinterpret_cast<uintptr_t>(memory),
                       reinterpret_cast<uintptr_t>(memory) + Segment::AllocationSize(usable), starts};
    fSegments.push_back(range);
    AddWindows(range);
    ++fSegmentCount;
    fTotalSize += usable;
    if (request > kSegmentSize) {
        // A segment of the request's own size is used up at once.
        FreeInsert(segment->first);
    } else {
        // A fresh standard segment becomes the tail; the old tail joins the others.
        if (fTail != nullptr)
            FreeInsert(fTail);
        fTail = segment->first;
    }
    return true;
}

namespace {
inline std::size_t BinOf(std::size_t size) { return (size - VFrameworkHeap::kMinBody) / VFrameworkHeap::kGranule; }
}  // namespace

HEAP_OWN void* VFrameworkHeap::Allocate(std::size_t size)
{
    if (size > kMaxRequest)
        return nullptr;
    std::size_t b = RoundUp(size, kGranule);
    if (b < kMinBody)
        b = kMinBody;

    if (b <= kBinMax) {
        std::size_t i = BinOf(b);
        if (Block* cached = fCached[i]) {
            fCached[i] = cached->CacheNext();
            --fCachedCount;
            cached->size = -cached->size;
            cached->asked = int32_t(size);
            cached->PoisonAsUsed();
            return cached->Body();
        }
    }
    return AllocateSlow(size, b);
}

// Allocate past the caches: `b` is the body size for `size`.
__attribute__((noinline)) HEAP_OWN void* VFrameworkHeap::AllocateSlow(std::size_t size, std::size_t b)
{
    if (fCachedCount != 0 && (b > kBinMax || fBins[BinOf(b)] == nullptr))
        MergeCached();

    Block* block = BestFit(b, true);
    if (block == nullptr)
        return nullptr;

    std::size_t c = block->BodySize();
    if (c >= b + kBlockHeaderSize + kMinBody) {
        auto* rest = new (block->Body() + b) Block{block, int32_t(c - b - kBlockHeaderSize), 0};
        const SegmentRange* range = RangeOf(rest);
        SetBit(range->starts, GranuleOf(reinterpret_cast<uintptr_t>(rest), range->begin + sizeof(Segment)));
        Block* after = rest->Next();
        if (!after->IsEndMarker())
            after->prev = rest;
        if (block == fTail)
            fTail = rest;
        else
            FreeInsert(rest);
        block->size = -int32_t(b);
    } else {
        if (block == fTail)
            fTail = nullptr;
        block->size = -int32_t(c);
    }
    block->asked = int32_t(size);
    block->PoisonAsUsed();
    return block->Body();
}

void* VFrameworkHeap::AllocateWithRetry(std::size_t size)
{
    void* body = Allocate(size);
    while (body == nullptr && fLowMemory != nullptr) {
        if (fLowMemory(size) == 0)
            return nullptr;
        body = Allocate(size);
    }
    return body;
}


// The smallest free block of at least `size` bytes, taken out of the free structure
// (the tail stays where it is: the caller cuts from it).
HEAP_OWN VFrameworkHeap::Block* VFrameworkHeap::BestFit(std::size_t size, bool mayGrow)
{
    Block* candidate = nullptr;
    if (size <= kBinMax) {
        std::size_t i = BinOf(size);
        // A free block of exactly the size is the best fit: no tail can beat it.
        if (Block* exact = fBins[i]) {
            FreeRemove(exact);
            return exact;
        }
        for (std::size_t w = i / 64; w < std::size(fBinMap) && candidate == nullptr; ++w) {
            uint64_t bits = fBinMap[w];
            if (w == i / 64)
                bits &= ~uint64_t(0) << (i % 64);
            if (bits != 0)
                candidate = fBins[w * 64 + std::size_t(__builtin_ctzll(bits))];
        }
    }
    if (candidate == nullptr)
        candidate = TreeBest(size);
    if (fTail != nullptr && fTail->BodySize() >= size && (candidate == nullptr || fTail->BodySize() < candidate->BodySize()))
        return fTail;
    if (candidate != nullptr) {
        FreeRemove(candidate);
        return candidate;
    }
    if (mayGrow && Grow(size))
        return BestFit(size, false);
    return nullptr;
}

HEAP_OWN VFrameworkHeap::Block* VFrameworkHeap::TreeBest(std::size_t size) const
{
    Block* candidate = nullptr;
    for (Block* node = fRoot; node != nullptr;) {
        std::size_t c = node->BodySize();
        if (size == c)
            return node->L().nextSame ? node->L().nextSame : node;
        if (size < c) {
            candidate = node;
            node = node->L().smaller;
        } else {
            node = node->L().larger;
        }
    }
    return candidate;
}

// Small free blocks hang in their size's list (links: smaller = previous, larger =
// next); larger ones in the tree.
HEAP_OWN void VFrameworkHeap::FreeInsert(Block* block)
{
    std::size_t size = block->BodySize();
    if (size > kBinMax) {
        TreeInsert(block);
        return;
    }
    std::size_t i = BinOf(size);
    Block* head = fBins[i];
    block->L() = Block::Links{nullptr, head, nullptr, nullptr};
    if (head != nullptr)
        head->L().smaller = block;
    fBins[i] = block;
    fBinMap[i / 64] |= uint64_t(1) << (i % 64);
}

HEAP_OWN void VFrameworkHeap::FreeRemove(Block* block)
{
    std::size_t size = block->BodySize();
    if (size > kBinMax) {
        TreeRemove(block);
        return;
    }
    std::size_t i = BinOf(size);
    Block::Links& l = block->L();
    if (l.smaller != nullptr)
        l.smaller->L().larger = l.larger;
    else
        fBins[i] = l.larger;
    if (l.larger != nullptr)
        l.larger->L().smaller = l.smaller;
    if (fBins[i] == nullptr)
        fBinMap[i / 64] &= ~(uint64_t(1) << (i % 64));
}

HEAP_OWN void VFrameworkHeap::ReplaceChild(Block* parent, Block* oldChild, Block* newChild)
{
    if (parent == nullptr)
        fRoot = newChild;
    else if (parent->L().smaller == oldChild)
        parent->L().smaller = newChild;
    else
        parent->L().larger = newChild;
}

HEAP_OWN void VFrameworkHeap::TreeRemove(Block* node)
{
    Block::Links& n = node->L();
    Block* parent = n.parent;

    // Behind another block of the same size: only the chain changes. A tree parent
    // never chains its child, whose size differs from its own.
    if (parent != nullptr && parent->L().nextSame == node) {
        parent->L().nextSame = n.nextSame;
        if (n.nextSame != nullptr)
            n.nextSame->L().parent = parent;
        return;
    }

    Block* replacement;
    if (n.nextSame != nullptr) {
        replacement = n.nextSame;
        replacement->L().smaller = n.smaller;
        replacement->L().larger = n.larger;
    } else if (n.smaller != nullptr) {
        Block* smaller = n.smaller;
        if (smaller->L().larger != nullptr) {
            Block* largest = smaller->L().larger;
            while (largest->L().larger != nullptr)
                largest = largest->L().larger;
            Block* largestParent = largest->L().parent;
            largestParent->L().larger = largest->L().smaller;
            if (largest->L().smaller != nullptr)
                largest->L().smaller->L().parent = largestParent;
            replacement = largest;
            replacement->L().smaller = n.smaller;
            replacement->L().larger = n.larger;
        } else {
            replacement = smaller;
            replacement->L().larger = n.larger;
        }
    } else {
        replacement = n.larger;
    }

    if (replacement != nullptr) {
        replacement->L().parent = parent;
        if (replacement->L().smaller != nullptr)
            replacement->L().smaller->L().parent = replacement;
        if (replacement->L().larger != nullptr)
            replacement->L().larger->L().parent = replacement;
    }
    ReplaceChild(parent, node, replacement);
}

HEAP_OWN void VFrameworkHeap::TreeInsert(Block* block)
{
    Block::Links& links = block->L();
    links = Block::Links{nullptr, nullptr, nullptr, nullptr};
    if (fRoot == nullptr) {
        fRoot = block;
        return;
    }
    std::size_t size = block->BodySize();
    for (Block* node = fRoot;;) {
        Block::Links& n = node->L();
        std::size_t c = node->BodySize();
        if (size == c) {
            links.nextSame = n.nextSame;
            links.parent = node;
            if (n.nextSame != nullptr)
                n.nextSame->L().parent = block;
            n.nextSame = block;
            return;
        }
        Block*& child = size < c ? n.smaller : n.larger;
        if (child == nullptr) {
            child = block;
            links.parent = node;
            return;
        }
        node = child;
    }
}

namespace {
inline std::size_t WindowSlot(uintptr_t window, std::size_t mask)
{
    return std::size_t((window * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}
}  // namespace

void VFrameworkHeap::AddWindows(const SegmentRange& range)
{
    const uintptr_t firstWindow = range.begin >> 16, lastWindow = (range.end - 1) >> 16;
    const std::size_t adding = std::size_t(lastWindow - firstWindow + 1);
    if (2 * (fWindowCount + adding) > fWindows.size()) {
        std::size_t size = fWindows.empty() ? 64 : fWindows.size();
        while (2 * (fWindowCount + adding) > size)
            size *= 2;
        std::vector<Window> old;
        old.swap(fWindows);
        fWindows.assign(size, Window{});
        fWindowCount = 0;
        for (const Window& w : old) {
            if (w.window == 0)
                continue;
            for (std::size_t i = WindowSlot(w.window, size - 1);; i = (i + 1) & (size - 1))
                if (fWindows[i].window == 0) {
                    fWindows[i] = w;
                    ++fWindowCount;
                    break;
                }
        }
    }
    const std::size_t mask = fWindows.size() - 1;
    for (uintptr_t w = firstWindow; w <= lastWindow; ++w) {
        for (std::size_t i = WindowSlot(w + 1, mask);; i = (i + 1) & mask) {
            Window& entry = fWindows[i];
            if (entry.window == 0) {
                entry.window = w + 1;
                entry.one = range;
                ++fWindowCount;
                break;
            }
            if (entry.window == w + 1) {
                entry.two = range;
                break;
            }
        }
    }
}

HEAP_OWN const VFrameworkHeap::SegmentRange* VFrameworkHeap::RangeOf(const void* address) const
{
    // Compared as integers: the address may belong to no object at all.
    auto at = reinterpret_cast<uintptr_t>(address);
    if (fWindows.empty())
        return nullptr;
    const uintptr_t window = (at >> 16) + 1;
    const std::size_t mask = fWindows.size() - 1;
    for (std::size_t i = WindowSlot(window, mask);; i = (i + 1) & mask) {
        const Window& entry = fWindows[i];
        if (entry.window == 0)
            return nullptr;
        if (entry.window != window)
            continue;
        if (at >= entry.one.begin && at < entry.one.end)
            return &entry.one;
        if (at >= entry.two.begin && at < entry.two.end)
            return &entry.two;
        return nullptr;
    }
}

HEAP_OWN const VFrameworkHeap::Segment* VFrameworkHeap::SegmentOf(const void* address) const
{
    const SegmentRange* range = RangeOf(address);
    return range != nullptr ? reinterpret_cast<const Segment*>(range->begin) : nullptr;
}

bool VFrameworkHeap::Contains(const void* address) const
{
    return SegmentOf(address) != nullptr;
}

// A used body is recognised from its header and the header-start bits around it:
// the header lies on the block grid of its segment and starts a block, its size says
// "in use" and reaches exactly the next block's start, and its previous block is the
// nearest start before it. Where the bits to look at are many (a large body, a large
// block before), the neighbouring headers are asked instead.
HEAP_OWN bool VFrameworkHeap::IsUsedBody(const void* body) const
{
    return UsedHeader(body) != nullptr;
}

// The header of a used body, or null (see IsUsedBody).
HEAP_OWN inline VFrameworkHeap::Block* VFrameworkHeap::UsedHeader(const void* body) const
{
    const SegmentRange* range = RangeOf(body);
    if (range == nullptr)
        return nullptr;
    // (The segment's first block and end marker from its range: its header is not read.)
    auto at = reinterpret_cast<uintptr_t>(body);
    const uintptr_t first = range->begin + sizeof(Segment), end = range->end - kBlockHeaderSize;
    if (at < first + kBlockHeaderSize || at > end || (at - first) % kGranule != 0)
        return nullptr;
    const std::size_t g = GranuleOf(at - kBlockHeaderSize, first);
    if (!TestBit(range->starts, g))
        return nullptr;

    auto* header = reinterpret_cast<Block*>(static_cast<char*>(const_cast<void*>(body)) - kBlockHeaderSize);
    if (header->size >= 0)
        return nullptr;
    std::size_t bodySize = header->BodySize();
    if (bodySize % kGranule != 0)
        return nullptr;
    if (bodySize <= (kNearSpan - 3) * kGranule) {
        // The bits tell the next start exactly, the end marker's too: no other size
        // check is needed.
        if (!NextStartIs(range->starts, g, g + 2 + bodySize / kGranule))
            return nullptr;
    } else {
        if (bodySize < kMinBody || bodySize > end - at)
            return nullptr;
        const Block* next = header->Next();
        if (reinterpret_cast<uintptr_t>(next) != end && next->prev != header)
            return nullptr;
    }

    if (g == 0)
        return header->prev == nullptr ? header : nullptr;
    auto prev = reinterpret_cast<uintptr_t>(header->prev);
    uintptr_t back = at - kBlockHeaderSize - prev;
    if (back % kGranule != 0)
        return nullptr;
    if (back != 0 && back <= kNearSpan * kGranule)
        return PrevStartIs(range->starts, g, back / kGranule) ? header : nullptr;
    if (prev < first || prev >= at - kBlockHeaderSize)
        return nullptr;
    return header->prev->Next() == header ? header : nullptr;
}

HEAP_OWN void VFrameworkHeap::Free(void* body)
{
    if (body == nullptr)
        return;
    Block* block = UsedHeader(body);
#ifndef NDEBUG
    assert((block != nullptr) == (Classify(body) == kUsedBody));
#endif
    // A double free or a foreign pointer would corrupt the free structure: ignore it.
    if (block == nullptr)
        return;

    block->size = -block->size;
    if (std::size_t(block->size) <= kBinMax) {
        // Into its size's cache, unmerged: the next request of this size takes it back.
        std::size_t i = BinOf(std::size_t(block->size));
        block->asked = Block::kCachedMark;
        block->CacheNext() = fCached[i];
        fCached[i] = block;
        fCachedMap[i / 64] |= uint64_t(1) << (i % 64);
        ++fCachedCount;
        block->PoisonAsFree();
        return;
    }
    FreeLarge(block);
}

__attribute__((noinline)) HEAP_OWN void VFrameworkHeap::FreeLarge(Block* block)
{
    block->asked = 0;
    MergeAndInsert(block);
}

// Merges a free block with its free neighbours (not the cached ones: they merge when
// their cache is emptied) and files the result. No two free blocks outside the caches
// are ever neighbours.
HEAP_OWN void VFrameworkHeap::MergeAndInsert(Block* block)
{
    bool isTail = false;
    const SegmentRange* range = nullptr;
    auto absorbed = [&](const Block* gone) {
        if (range == nullptr)
            range = RangeOf(gone);
        ClearBit(range->starts, GranuleOf(reinterpret_cast<uintptr_t>(gone), range->begin + sizeof(Segment)));
    };
    for (Block* next = block->Next(); next->IsFree() && !next->IsCached(); next = block->Next()) {
        if (next == fTail)
            isTail = true;
        else
            FreeRemove(next);
        block->size += next->size + int32_t(kBlockHeaderSize);
        absorbed(next);
    }
    // (The tail is its segment's last block: never a block's predecessor.)
    for (Block* prev = block->prev; prev != nullptr && prev->IsFree() && !prev->IsCached(); prev = block->prev) {
        FreeRemove(prev);
        prev->size += block->size + int32_t(kBlockHeaderSize);
        absorbed(block);
        block = prev;
    }
    Block* after = block->Next();
    if (!after->IsEndMarker())
        after->prev = block;
    if (isTail)
        fTail = block;
    else
        FreeInsert(block);
    block->PoisonAsFree();
}

// Empties every cache, merging each block with its free neighbours.
HEAP_OWN void VFrameworkHeap::MergeCached()
{
    for (std::size_t w = 0; w < std::size(fCachedMap); ++w) {
        for (uint64_t bits = std::exchange(fCachedMap[w], 0); bits != 0; bits &= bits - 1) {
            const std::size_t i = w * 64 + std::size_t(__builtin_ctzll(bits));
            while (Block* block = fCached[i]) {
                fCached[i] = block->CacheNext();
                --fCachedCount;
                block->asked = 0;
                MergeAndInsert(block);
            }
        }
    }
}

// The block after `block`, or for a free block the one after the free blocks that
// follow it (cached blocks not merged yet): the walks show them as the one block they
// become. Null when the block's size leaves the segment, whose blocks end at `end`;
// a later block that does ends the run, for the walk to find.
HEAP_OWN const VFrameworkHeap::Block* VFrameworkHeap::FreeRunEnd(const Block* block, uintptr_t end)
{
    if (block->BodySize() > end - reinterpret_cast<uintptr_t>(block) - kBlockHeaderSize)
        return nullptr;
    bool free = block->IsFree();
    for (block = block->Next(); free && reinterpret_cast<uintptr_t>(block) != end && block->IsFree();
         block = block->Next()) {
        if (block->BodySize() > end - reinterpret_cast<uintptr_t>(block) - kBlockHeaderSize)
            break;
    }
    return block;
}

// Walks stop at a block whose size leaves its segment (a header overwritten by a
// caller): what lies beyond cannot be read safely.
HEAP_OWN int32_t VFrameworkHeap::Classify(const void* address, void** start) const
{
    const Segment* segment = SegmentOf(address);
    if (segment == nullptr)
        return kNowhere;
    auto at = reinterpret_cast<uintptr_t>(address);
    auto report = [start](const void* p, int32_t code) {
        if (start != nullptr)
            *start = const_cast<void*>(p);
        return code;
    };
    auto base = reinterpret_cast<uintptr_t>(segment->Begin());
    if (at == base)
        return report(segment, kSegmentStart);
    if (at < base + sizeof(Segment))
        return report(segment, kSegmentHeader);

    auto end = reinterpret_cast<uintptr_t>(segment->endMarker);
    for (const Block* block = segment->first; block != segment->endMarker;) {
        auto header = reinterpret_cast<uintptr_t>(block);
        if (block->BodySize() > end - header - kBlockHeaderSize)
            return kNowhere;
        if (at == header)
            return report(block, kBlockHeaderStart);
        if (at < header + kBlockHeaderSize)
            return report(block, kInBlockHeader);
        auto bodyAt = reinterpret_cast<uintptr_t>(block->Body());
        const Block* after = FreeRunEnd(block, end);
        if (after == nullptr)
            return kNowhere;
        if (at < reinterpret_cast<uintptr_t>(after)) {
            bool used = block->size < 0;
            if (at == bodyAt)
                return report(block->Body(), used ? kUsedBody : kFreeBody);
            return report(block->Body(), used ? kInUsedBody : kInFreeBody);
        }
        block = after;
    }
    return kNowhere;
}

HEAP_OWN std::size_t VFrameworkHeap::GetAskedSize(const void* body) const
{
    if (!IsUsedBody(body))
        return 0;
    return std::size_t(reinterpret_cast<const Block*>(static_cast<const char*>(body) - kBlockHeaderSize)->asked);
}

HEAP_OWN VFrameworkHeap::Statistics VFrameworkHeap::GetStatistics() const
{
    Statistics stats;
    stats.segments = fSegmentCount;
    stats.totalSize = fTotalSize;
    for (const Segment* s = fFirstSegment; s != nullptr; s = s->next) {
        auto end = reinterpret_cast<uintptr_t>(s->endMarker);
        for (const Block* block = s->first, *after; block != s->endMarker; block = after) {
            after = FreeRunEnd(block, end);
            if (after == nullptr)
                break;  // a damaged header: the rest of the segment is not counted
            std::size_t size = std::size_t(reinterpret_cast<const char*>(after) - block->Body());
            ++stats.blocks;
            if (block->IsFree()) {
                ++stats.freeBlocks;
                stats.freeTotal += size;
                if (size > stats.largestFree)
                    stats.largestFree = size;
            } else {
                ++stats.usedBlocks;
                stats.usedTotal += size;
                if (size > stats.largestUsed)
                    stats.largestUsed = size;
            }
        }
    }
    return stats;
}

void CreateFrameworkHeap()
{
    if (gFrameworkHeap != nullptr)
        return;
    void* memory = std::malloc(sizeof(VFrameworkHeap));
    if (memory != nullptr)
        gFrameworkHeap = new (memory) VFrameworkHeap();
}

void DestroyFrameworkHeap()
{
    if (gFrameworkHeap == nullptr)
        return;
    gFrameworkHeap->~VFrameworkHeap();
    std::free(gFrameworkHeap);
    gFrameworkHeap = nullptr;
}
