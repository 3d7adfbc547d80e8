// The framework heap: best-fit allocation from a size-keyed tree of free blocks,
// splitting large blocks and merging neighbours on free.
#include "framework/core/VFrameworkHeap.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <cstdlib>
#include <new>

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
    fFirstSegment = fLastSegment = nullptr;
    fSegments.clear();
    fWindows.clear();
    fWindowCount = 0;
    fRoot = fTail = nullptr;
    std::fill(std::begin(fBins), std::end(fBins), nullptr);
    std::fill(std::begin(fBinMap), std::end(fBinMap), 0);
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
    void* memory = std::malloc(Segment::AllocationSize(usable));
    if (memory == nullptr)
        return false;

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
                       reinterpret_cast<uintptr_t>(memory) + Segment::AllocationSize(usable), segment};
    fSegments.insert(std::upper_bound(fSegments.begin(), fSegments.end(), range.begin,
                                      [](uintptr_t v, const SegmentRange& r) { return v < r.begin; }),
                     range);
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

HEAP_OWN void* VFrameworkHeap::Allocate(std::size_t size)
{
    if (size > kMaxRequest)
        return nullptr;
    std::size_t b = RoundUp(size, kGranule);
    if (b < kMinBody)
        b = kMinBody;

    Block* block = BestFit(b, true);
    if (block == nullptr)
        return nullptr;

    std::size_t c = block->BodySize();
    if (c >= b + kBlockHeaderSize + kMinBody) {
        auto* rest = new (block->Body() + b) Block{block, int32_t(c - b - kBlockHeaderSize), 0};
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

namespace {
inline std::size_t BinOf(std::size_t size) { return (size - VFrameworkHeap::kMinBody) / VFrameworkHeap::kGranule; }
}  // namespace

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

HEAP_OWN const VFrameworkHeap::Segment* VFrameworkHeap::SegmentOf(const void* address) const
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
            return entry.one.segment;
        if (entry.two.segment != nullptr && at >= entry.two.begin && at < entry.two.end)
            return entry.two.segment;
        return nullptr;
    }
}

bool VFrameworkHeap::Contains(const void* address) const
{
    return SegmentOf(address) != nullptr;
}

// A used body is recognised from its header and its neighbours alone: the header
// lies on the block grid of its segment, its size says "in use", and both the block
// before and the block after agree that it is their neighbour.
HEAP_OWN bool VFrameworkHeap::IsUsedBody(const void* body) const
{
    const Segment* segment = SegmentOf(body);
    if (segment == nullptr)
        return false;
    auto at = reinterpret_cast<uintptr_t>(body);
    auto first = reinterpret_cast<uintptr_t>(segment->first);
    auto end = reinterpret_cast<uintptr_t>(segment->endMarker);
    if (at < first + kBlockHeaderSize || at > end || (at - first) % kGranule != 0)
        return false;

    const Block* header = reinterpret_cast<const Block*>(static_cast<const char*>(body) - kBlockHeaderSize);
    if (header->size >= 0)
        return false;
    std::size_t bodySize = header->BodySize();
    if (bodySize < kMinBody || bodySize % kGranule != 0 || bodySize > end - at)
        return false;
    const Block* next = header->Next();
    if (next != segment->endMarker && next->prev != header)
        return false;

    if (header == segment->first)
        return header->prev == nullptr;
    auto prev = reinterpret_cast<uintptr_t>(header->prev);
    if (prev < first || prev >= at - kBlockHeaderSize || (prev - first) % kGranule != 0)
        return false;
    return header->prev->Next() == header;
}

HEAP_OWN void VFrameworkHeap::Free(void* body)
{
    if (body == nullptr)
        return;
    bool used = IsUsedBody(body);
#ifndef NDEBUG
    assert(used == (Classify(body) == kUsedBody));
#endif
    // A double free or a foreign pointer would corrupt the free structure: ignore it.
    if (!used)
        return;

    Block* block = reinterpret_cast<Block*>(static_cast<char*>(body) - kBlockHeaderSize);
    block->size = -block->size;
    block->asked = 0;
    bool isTail = false;

    Block* next = block->Next();
    if (next->IsFree()) {
        if (next == fTail)
            isTail = true;
        else
            FreeRemove(next);
        block->size += next->size + int32_t(kBlockHeaderSize);
        Block* after = block->Next();
        if (!after->IsEndMarker())
            after->prev = block;
    }
    Block* prev = block->prev;
    if (prev != nullptr && prev->IsFree()) {
        FreeRemove(prev);
        prev->size += block->size + int32_t(kBlockHeaderSize);
        Block* after = prev->Next();
        if (!after->IsEndMarker())
            after->prev = prev;
        block = prev;
    }
    if (isTail)
        fTail = block;
    else
        FreeInsert(block);
    block->PoisonAsFree();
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
    for (const Block* block = segment->first; block != segment->endMarker; block = block->Next()) {
        auto header = reinterpret_cast<uintptr_t>(block);
        if (block->BodySize() > end - header - kBlockHeaderSize)
            return kNowhere;
        if (at == header)
            return report(block, kBlockHeaderStart);
        if (at < header + kBlockHeaderSize)
            return report(block, kInBlockHeader);
        auto bodyAt = reinterpret_cast<uintptr_t>(block->Body());
        if (at < bodyAt + block->BodySize()) {
            bool used = block->size < 0;
            if (at == bodyAt)
                return report(block->Body(), used ? kUsedBody : kFreeBody);
            return report(block->Body(), used ? kInUsedBody : kInFreeBody);
        }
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
        for (const Block* block = s->first; block != s->endMarker; block = block->Next()) {
            std::size_t size = block->BodySize();
            if (size > end - reinterpret_cast<uintptr_t>(block) - kBlockHeaderSize)
                break;  // a damaged header: the rest of the segment is not counted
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
