// VFrameworkHeap: the framework's private heap of fixed blocks carved from large
// segments, which can also tell what any address is.
//
// Layout (held in memory only; pointer fields are 8 bytes):
// - Segment: a 32-byte header of four words (usable size; first block header;
//   next segment or null; end marker), then the first block header, whose body
//   covers the usable size, then a 16-byte end marker shaped like a block header:
//   its "previous" field holds the next segment's first block header (null for the
//   last segment) and its size is -1.
// - Block header (16 bytes, the body follows at +16): previous block header in the
//   same segment (null for the first); signed 32-bit body size (negative = in use,
//   positive = free); the size the caller asked for (meaningful while in use).
// - Body sizes are multiples of 8 and at least 32, so that bodies are 8-aligned
//   (pointers, doubles, 64-bit integers) and a free body can hold its four tree
//   links: smaller-size child, larger-size child, parent (for a block chained behind
//   another of the same size: the block before it in that chain), next free block of
//   the same size.
// - Free blocks up to 1,024 bytes lie in exact size classes (one list per size, a
//   bitmap of the non-empty ones); larger free blocks form a binary search tree keyed
//   by body size, blocks of equal size chained behind the one block in the tree. The
//   free block at the end of the newest segment (the tail) stays apart: growth cuts
//   from it. Allocation is best fit over all three.
// - A freed body of a bin's size is not merged at once: it waits, marked free (its
//   asked field holds kCachedMark), in a per-size cache that serves the next request
//   of that size first. Any other request merges every cached block with its free
//   neighbours before it looks further, so the heap grows only when fully merged.
//   Classify and the statistics report adjacent free blocks as the one block they
//   merge into, so what they show is the same as with merging at every free.
// - Segments are found by address through a hash table of the 64 KB windows they
//   overlap. Beside each segment a bitmap, one bit a granule, marks where its block
//   headers start: a body is told to be used from its header and the bits around it,
//   without reading its neighbours' headers.
// - Under AddressSanitizer every header, the segment header, the end marker, each
//   free body and the slack behind each used body are poisoned; only the heap's own
//   code (built without the sanitizer's checks) reads and writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VFrameworkHeap {
public:
    // What Classify finds at an address.
    enum : int32_t {
        kNowhere = 100,         // in no segment, or past the last block
        kSegmentStart = 101,
        kSegmentHeader = 102,
        kBlockHeaderStart = 103,
        kInBlockHeader = 104,
        kUsedBody = 105,        // the start of a used body
        kFreeBody = 106,        // the start of a free body
        kInUsedBody = 107,
        kInFreeBody = 108,
    };

    static constexpr std::size_t kSegmentSize = 65535;
    static constexpr std::size_t kBlockHeaderSize = 16;
    static constexpr std::size_t kMinBody = 32;
    static constexpr std::size_t kGranule = 8;
    // Largest request served; larger ones answer null.
    static constexpr std::size_t kMaxRequest = 0x7FFF0000;

    // Asked for `size` bytes when an allocation fails; 0 means nothing was freed.
    using LowMemoryCallback = int32_t (*)(std::size_t size);

    struct Statistics {
        int32_t segments = 0;
        int32_t blocks = 0;
        std::size_t totalSize = 0;  // usable bytes of all segments
        int32_t usedBlocks = 0;
        std::size_t usedTotal = 0;
        std::size_t largestUsed = 0;
        int32_t freeBlocks = 0;
        std::size_t freeTotal = 0;
        std::size_t largestFree = 0;
    };

    // One segment of 65,535 usable bytes (rounded to the granule), growable.
    VFrameworkHeap();
    ~VFrameworkHeap();
    VFrameworkHeap(const VFrameworkHeap&) = delete;
    VFrameworkHeap& operator=(const VFrameworkHeap&) = delete;

    // A body of at least `size` bytes, or null.
    void* Allocate(std::size_t size);
    // Allocate, asking the low-memory callback to make room while it frees some.
    void* AllocateWithRetry(std::size_t size);
    // Null and anything that is not a used body of this heap are ignored.
    void Free(void* body);
    // One of the codes above; `start` receives the segment, header or body start.
    int32_t Classify(const void* address, void** start = nullptr) const;
    // True when `address` lies inside one of the heap's segments.
    bool Contains(const void* address) const;
    // Frees every segment; the heap is empty (and grows again on demand).
    void ReleaseAll();

    void SetGrowable(bool growable) { fGrowable = growable; }
    bool IsGrowable() const { return fGrowable; }
    LowMemoryCallback SetLowMemoryCallback(LowMemoryCallback callback);

    Statistics GetStatistics() const;
    std::size_t GetUsedTotal() const { return GetStatistics().usedTotal; }
    std::size_t GetSegmentTotal() const { return fTotalSize; }
    std::size_t GetFreeTotal() const { return GetStatistics().freeTotal; }
    std::size_t GetLargestFree() const { return GetStatistics().largestFree; }
    std::size_t GetLargestUsed() const { return GetStatistics().largestUsed; }
    int32_t GetSegmentCount() const { return fSegmentCount; }

    // The size the caller asked for when the used body was allocated; 0 otherwise.
    std::size_t GetAskedSize(const void* body) const;

    // Notices from the plug-in interface about a block; nothing to do here.
    void NoteBlockAcquired(void*) { }
    void NoteBlockReleased(void*) { }

private:
    struct Block;
    struct Segment;

    static constexpr std::size_t kBinMax = 1024;
    static constexpr std::size_t kBinCount = (kBinMax - kMinBody) / kGranule + 1;

    bool Grow(std::size_t request);
    Block* BestFit(std::size_t size, bool mayGrow);
    Block* TreeBest(std::size_t size) const;
    void FreeInsert(Block* block);
    void MergeCached();
    void MergeAndInsert(Block* block);
    void FreeRemove(Block* block);
    void TreeInsert(Block* block);
    void TreeRemove(Block* block);
    void ReplaceChild(Block* parent, Block* oldChild, Block* newChild);
    struct SegmentRange;
    const Segment* SegmentOf(const void* address) const;
    const SegmentRange* RangeOf(const void* address) const;
    bool IsUsedBody(const void* body) const;
    Block* UsedHeader(const void* body) const;
    void FreeLarge(Block* block);
    void* AllocateSlow(std::size_t size, std::size_t b);
    static const Block* FreeRunEnd(const Block* block, uintptr_t end);

    int32_t fSegmentCount = 0;
    std::size_t fTotalSize = 0;
    Segment* fFirstSegment = nullptr;
    Segment* fLastSegment = nullptr;
    struct SegmentRange {
        uintptr_t begin, end;  // the segment (its header at begin) and its end
        uint64_t* starts;      // a bit a granule from the first block header: a header starts here
    };
    std::vector<SegmentRange> fSegments;  // in the order they were made
    // The segments by 64 KB window of the address space, for SegmentOf: each window a
    // segment overlaps names it. Two segments at most share a window (each is longer
    // than one). Open addressing in a table of a power of two, at most half full.
    // One cache line an entry: what a free looks up is all in it.
    struct alignas(64) Window {
        uintptr_t window = 0;  // address >> 16, plus one (0: an empty entry)
        SegmentRange one{}, two{};
    };
    std::vector<Window> fWindows;
    std::size_t fWindowCount = 0;
    void AddWindows(const SegmentRange& range);
    Block* fRoot = nullptr;
    Block* fTail = nullptr;
    Block* fBins[kBinCount] = {};
    uint64_t fBinMap[(kBinCount + 63) / 64] = {};
    // Freed blocks waiting unmerged, one list a size (linked through their bodies).
    Block* fCached[kBinCount] = {};
    uint64_t fCachedMap[(kBinCount + 63) / 64] = {};  // sizes cached since the last merge
    std::size_t fCachedCount = 0;
    LowMemoryCallback fLowMemory = nullptr;
    bool fGrowable = true;
};

// The process's framework heap; null until made and after it is ended.
extern VFrameworkHeap* gFrameworkHeap;

// Makes gFrameworkHeap with the C allocator (not a class-level new); leaves it null
// when that fails. Does nothing when the heap already exists.
void CreateFrameworkHeap();
// Frees every segment and the heap, and clears gFrameworkHeap.
void DestroyFrameworkHeap();
