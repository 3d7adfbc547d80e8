#include "framework/core/VFrameworkHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kHeader = VFrameworkHeap::kBlockHeaderSize;
// The first segment's usable size: 65,535 rounded to the body granule.
constexpr std::size_t kFirstSegment = 65536;

char* At(void* p, std::ptrdiff_t offset)
{
    return static_cast<char*>(p) + offset;
}

class FrameworkHeap : public ::testing::Test {
protected:
    // Every block of every segment accounts for its header and body exactly.
    void ExpectConsistent()
    {
        VFrameworkHeap::Statistics s = heap.GetStatistics();
        EXPECT_EQ(s.usedTotal + s.freeTotal + kHeader * std::size_t(s.blocks), s.totalSize + kHeader * std::size_t(s.segments));
        EXPECT_EQ(s.blocks, s.usedBlocks + s.freeBlocks);
    }

    VFrameworkHeap heap;
};

TEST_F(FrameworkHeap, StartsWithOneFreeSegment)
{
    VFrameworkHeap::Statistics s = heap.GetStatistics();
    EXPECT_EQ(s.segments, 1);
    EXPECT_EQ(s.totalSize, kFirstSegment);
    EXPECT_EQ(s.blocks, 1);
    EXPECT_EQ(s.freeBlocks, 1);
    EXPECT_EQ(s.largestFree, kFirstSegment);
    EXPECT_EQ(heap.GetUsedTotal(), 0u);
    EXPECT_TRUE(heap.IsGrowable());
}

TEST_F(FrameworkHeap, RoundsRequestsToBodySizes)
{
    struct Case {
        std::size_t asked;
        std::size_t body;
    };
    const Case cases[] = {{0, 32}, {1, 32}, {16, 32}, {17, 32}, {32, 32}, {33, 40}, {40, 40}, {41, 48}, {1000, 1000}, {1001, 1008}};
    for (const Case& c : cases) {
        VFrameworkHeap fresh;
        void* body = fresh.Allocate(c.asked);
        ASSERT_NE(body, nullptr) << c.asked;
        EXPECT_EQ(fresh.GetUsedTotal(), c.body) << "asked " << c.asked;
        EXPECT_EQ(fresh.GetAskedSize(body), c.asked);
        EXPECT_EQ(fresh.GetFreeTotal(), kFirstSegment - c.body - kHeader) << "asked " << c.asked;
    }
}

// A hole of body `hole` between used blocks, then a request of `asked`: the hole is
// split only when it can keep a header and a minimal body behind the request.
TEST_F(FrameworkHeap, SplitsOnlyWhenTheRestMakesABlock)
{
    struct Case {
        std::size_t asked;
        std::size_t hole;
        std::size_t taken;
    };
    const Case cases[] = {
        {64, 64, 64},        // exact fit
        {64, 64 + 40, 104},  // the largest hole handed out whole (b + 47 rounded down)
        {64, 64 + 48, 64},   // b + 48: split, leaving a 32-byte free body
        {32, 32 + 48, 32},
        {200, 200 + 56, 200},
    };
    for (const Case& c : cases) {
        VFrameworkHeap h;
        void* hole = h.Allocate(c.hole);
        void* guard = h.Allocate(8);
        ASSERT_NE(guard, nullptr);
        h.Free(hole);
        ASSERT_EQ(h.Classify(hole), VFrameworkHeap::kFreeBody);

        std::size_t usedBefore = h.GetUsedTotal();
        void* body = h.Allocate(c.asked);
        EXPECT_EQ(body, hole) << "best fit takes the hole";
        EXPECT_EQ(h.GetUsedTotal() - usedBefore, c.taken) << "asked " << c.asked << " hole " << c.hole;
        if (c.taken < c.hole) {
            void* rest = nullptr;
            EXPECT_EQ(h.Classify(At(body, std::ptrdiff_t(c.asked + kHeader)), &rest), VFrameworkHeap::kFreeBody);
            EXPECT_EQ(h.GetStatistics().freeBlocks, 2);
        }
    }
}

TEST_F(FrameworkHeap, FreeingThreeNeighboursInAnyOrderLeavesOneBlock)
{
    const std::size_t sizes[3] = {40, 64, 96};
    int order[3] = {0, 1, 2};
    do {
        VFrameworkHeap h;
        void* blocks[3];
        for (int i = 0; i < 3; ++i)
            blocks[i] = h.Allocate(sizes[i]);
        void* guard = h.Allocate(8);
        ASSERT_NE(guard, nullptr);
        for (int i : order)
            h.Free(blocks[i]);

        EXPECT_EQ(h.Classify(blocks[0]), VFrameworkHeap::kFreeBody);
        VFrameworkHeap::Statistics s = h.GetStatistics();
        EXPECT_EQ(s.freeBlocks, 2) << "the merged block and the segment's tail";
        // The merged block is reused whole for a request of its size.
        std::size_t merged = 40 + 64 + 96 + 2 * kHeader;
        EXPECT_EQ(h.Allocate(merged), blocks[0]);
        EXPECT_EQ(h.GetUsedTotal(), merged + 32);
    } while (std::next_permutation(order, order + 3));
}

// Freed small blocks wait unmerged for a request of their size; any other request
// merges them first, so a heap of freed small blocks serves a large one without
// growing, and the walks never show two free neighbours.
TEST_F(FrameworkHeap, FreedSmallBlocksServeTheirSizeAndMergeBeforeTheHeapGrows)
{
    std::vector<void*> blocks;
    while (heap.GetSegmentCount() == 1)
        blocks.push_back(heap.Allocate(24));
    void* inSecond = blocks.back();
    blocks.pop_back();
    // (The first segment's last block may have been handed out with its remainder.)
    void* lastOfFirst = blocks.back();
    blocks.pop_back();
    std::size_t lastFreed = 0;
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        heap.Free(blocks[i]);
        lastFreed = i;
    }
    void* again = heap.Allocate(20);
    EXPECT_EQ(again, blocks[lastFreed]) << "the last freed of its size comes back first";
    heap.Free(again);
    for (std::size_t i = 1; i < blocks.size(); i += 2)
        heap.Free(blocks[i]);
    heap.Free(lastOfFirst);
    EXPECT_EQ(heap.Classify(blocks[1]), VFrameworkHeap::kInFreeBody) << "shown inside the block it merges into";
    VFrameworkHeap::Statistics s = heap.GetStatistics();
    EXPECT_EQ(s.usedBlocks, 1) << "the block in the second segment";
    EXPECT_EQ(s.freeBlocks, 2) << "each segment's free space shows as one block";
    EXPECT_EQ(s.largestFree, kFirstSegment);
    ExpectConsistent();

    void* large = heap.Allocate(60000);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap.GetSegmentCount(), 2) << "served from the merged blocks, not a new segment";
    EXPECT_EQ(heap.Classify(large), VFrameworkHeap::kUsedBody);
    heap.Free(large);
    heap.Free(inSecond);
    s = heap.GetStatistics();
    EXPECT_EQ(s.usedBlocks, 0);
    EXPECT_EQ(s.freeBlocks, s.segments);
    ExpectConsistent();
}

// A free tells a used body from the header-start bits next to it while the body and
// the block before it are near (up to 440 bytes), from the neighbours' headers past
// that: bodies on both sides of that limit, beside blocks on both sides of it, are
// found, and what lies inside them or is freed twice is not.
TEST_F(FrameworkHeap, FreeTellsUsedBodiesOnBothSidesOfTheNearLimit)
{
    const std::size_t sizes[] = {32, 424, 432, 440, 448, 456, 1024, 1032, 5000};
    for (std::size_t before : sizes) {
        for (std::size_t body : sizes) {
            VFrameworkHeap h;
            char* a = static_cast<char*>(h.Allocate(before));
            char* b = static_cast<char*>(h.Allocate(body));
            char* c = static_cast<char*>(h.Allocate(24));
            ASSERT_NE(c, nullptr);
            VFrameworkHeap::Statistics s0 = h.GetStatistics();
            for (char* wrong : {b + 8, b + 16, b - 8, b + body, a + 8})
                h.Free(wrong);
            VFrameworkHeap::Statistics s1 = h.GetStatistics();
            EXPECT_EQ(s1.usedBlocks, s0.usedBlocks) << before << " " << body;
            EXPECT_EQ(s1.usedTotal, s0.usedTotal) << before << " " << body;
            h.Free(b);
            EXPECT_EQ(h.Classify(b), VFrameworkHeap::kFreeBody) << before << " " << body;
            h.Free(b);  // twice
            h.Free(a);
            EXPECT_EQ(h.Classify(b), VFrameworkHeap::kInFreeBody) << "b shown inside a: " << before << " " << body;
            EXPECT_EQ(h.GetStatistics().usedBlocks, 1);
            EXPECT_EQ(h.Classify(c), VFrameworkHeap::kUsedBody);
            h.Free(c);
            EXPECT_EQ(h.GetStatistics().freeBlocks, 1) << before << " " << body;
            ExpectConsistent();
        }
    }
}

TEST_F(FrameworkHeap, LargeRequestAddsASegmentOfItsSize)
{
    void* body = heap.Allocate(70001);
    ASSERT_NE(body, nullptr);
    VFrameworkHeap::Statistics s = heap.GetStatistics();
    EXPECT_EQ(s.segments, 2);
    EXPECT_EQ(s.totalSize, kFirstSegment + 70008);
    EXPECT_EQ(s.largestUsed, 70008u);
    EXPECT_EQ(s.freeBlocks, 1) << "the new segment is taken whole";
    EXPECT_EQ(heap.Classify(body), VFrameworkHeap::kUsedBody);

    heap.Free(body);
    EXPECT_EQ(heap.GetLargestFree(), 70008u);
    ExpectConsistent();
}

TEST_F(FrameworkHeap, FullSegmentGrowsBySegmentSize)
{
    void* whole = heap.Allocate(kFirstSegment);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(heap.GetSegmentCount(), 1);
    void* next = heap.Allocate(8);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(heap.GetSegmentCount(), 2);
    EXPECT_EQ(heap.GetSegmentTotal(), 2 * kFirstSegment);
}

TEST_F(FrameworkHeap, NotGrowableFailsInsteadOfAddingASegment)
{
    heap.SetGrowable(false);
    EXPECT_EQ(heap.Allocate(70001), nullptr);
    EXPECT_EQ(heap.GetSegmentCount(), 1);
    EXPECT_NE(heap.Allocate(1000), nullptr);
    EXPECT_EQ(heap.Allocate(VFrameworkHeap::kMaxRequest + 1), nullptr);
}

TEST_F(FrameworkHeap, ClassifiesEveryPartOfASegment)
{
    char* body = static_cast<char*>(heap.Allocate(64));
    char* second = static_cast<char*>(heap.Allocate(64));
    ASSERT_EQ(second, body + 64 + kHeader);
    char* segment = body - kHeader - 32;

    struct Case {
        const char* address;
        int32_t code;
        const char* start;
    };
    const Case cases[] = {
        {segment, VFrameworkHeap::kSegmentStart, segment},
        {segment + 8, VFrameworkHeap::kSegmentHeader, segment},
        {body - kHeader, VFrameworkHeap::kBlockHeaderStart, body - kHeader},
        {body - 4, VFrameworkHeap::kInBlockHeader, body - kHeader},
        {body, VFrameworkHeap::kUsedBody, body},
        {body + 63, VFrameworkHeap::kInUsedBody, body},
        {second, VFrameworkHeap::kUsedBody, second},
        {second + 64 + kHeader, VFrameworkHeap::kFreeBody, second + 64 + kHeader},
        {second + 64 + kHeader + 100, VFrameworkHeap::kInFreeBody, second + 64 + kHeader},
    };
    for (const Case& c : cases) {
        void* start = nullptr;
        EXPECT_EQ(heap.Classify(c.address, &start), c.code) << "offset " << (c.address - segment);
        EXPECT_EQ(start, c.start) << "offset " << (c.address - segment);
    }

    int local = 0;
    EXPECT_EQ(heap.Classify(&local), VFrameworkHeap::kNowhere);
    EXPECT_EQ(heap.Classify(nullptr), VFrameworkHeap::kNowhere);
}

TEST_F(FrameworkHeap, ClassifyFollowsFreeAndMerge)
{
    char* a = static_cast<char*>(heap.Allocate(48));
    char* b = static_cast<char*>(heap.Allocate(48));
    void* guard = heap.Allocate(48);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(heap.Classify(b), VFrameworkHeap::kUsedBody);

    heap.Free(a);
    EXPECT_EQ(heap.Classify(a), VFrameworkHeap::kFreeBody);
    heap.Free(b);
    void* start = nullptr;
    EXPECT_EQ(heap.Classify(b, &start), VFrameworkHeap::kInFreeBody) << "b merged into a";
    EXPECT_EQ(start, a);
}

// Freeing what is not a used body would corrupt the tree; it is ignored.
TEST_F(FrameworkHeap, FreeIgnoresWhatIsNoUsedBody)
{
    char* a = static_cast<char*>(heap.Allocate(64));
    char* b = static_cast<char*>(heap.Allocate(64));
    std::memset(b, 0xFF, 64);
    VFrameworkHeap::Statistics before = heap.GetStatistics();

    int local = 0;
    void* foreign = std::malloc(64);
    heap.Free(nullptr);
    heap.Free(&local);
    heap.Free(foreign);
    heap.Free(b + 8);            // inside a used body
    heap.Free(b + 32);
    heap.Free(a - kHeader);      // a header
    heap.Free(b + 64 + kHeader); // the free tail
    std::free(foreign);

    VFrameworkHeap::Statistics after = heap.GetStatistics();
    EXPECT_EQ(after.usedBlocks, before.usedBlocks);
    EXPECT_EQ(after.freeBlocks, before.freeBlocks);
    EXPECT_EQ(after.usedTotal, before.usedTotal);

    heap.Free(a);
    heap.Free(a);  // a double free
    EXPECT_EQ(heap.GetStatistics().freeBlocks, 2);
    EXPECT_EQ(heap.Allocate(64), a);
    EXPECT_EQ(heap.Allocate(64), b + 64 + kHeader) << "the tree still leads to the tail";
    ExpectConsistent();
}

TEST_F(FrameworkHeap, BodiesAreAlignedForPointersDoublesAndLongs)
{
    for (std::size_t size = 1; size < 200; size += 7) {
        void* body = heap.Allocate(size);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(body) % 8, 0u) << size;
    }
    auto* d = static_cast<double*>(heap.Allocate(sizeof(double) * 4));
    d[3] = 2.5;
    auto* l = static_cast<int64_t*>(heap.Allocate(sizeof(int64_t) * 4));
    l[1] = INT64_MIN;
    EXPECT_EQ(d[3], 2.5);
    EXPECT_EQ(l[1], INT64_MIN);
}

// Under AddressSanitizer the slack behind a body and a freed body are out of reach.
TEST(FrameworkHeapDeathTest, SlackAndFreedBodiesArePoisoned)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            VFrameworkHeap h;
            auto* body = static_cast<volatile char*>(h.Allocate(20));
            body[20] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            VFrameworkHeap h;
            auto* body = static_cast<volatile char*>(h.Allocate(200));
            h.Allocate(8);
            h.Free(const_cast<char*>(body));
            body[100] = 1;
        },
        "use-after-poison");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

// A caller writing 16 bytes past a body lands in the next block's header: under
// AddressSanitizer that is reported, in the heap's own walks it is survived.
TEST(FrameworkHeapDeathTest, AnOverrunIntoTheNextHeaderIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (std::size_t asked : {32, 40, 1000, 5000}) {
        EXPECT_DEATH(
            {
                VFrameworkHeap h;
                auto* a = static_cast<char*>(h.Allocate(asked));
                h.Allocate(asked);
                std::memset(a + asked, 0x41, 16);
            },
            "use-after-poison")
            << asked;
    }
    // Reading a header is caught too, and so are the links of a free body.
    EXPECT_DEATH(
        {
            VFrameworkHeap h;
            auto* a = static_cast<volatile char*>(h.Allocate(64));
            (void)a[-8];
        },
        "use-after-poison");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

TEST_F(FrameworkHeap, ManyLiveBlocksStayFindableAcrossManySegments)
{
    // Blocks of mixed sizes over many segments: every body is still a used body and
    // frees back into one consistent heap.
    std::mt19937 random(7);
    std::vector<void*> live;
    for (int i = 0; i < 20000; ++i) {
        void* p = heap.Allocate(16 + random() % 2000);
        ASSERT_NE(p, nullptr);
        live.push_back(p);
    }
    EXPECT_GT(heap.GetSegmentCount(), 100);
    std::shuffle(live.begin(), live.end(), random);
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (i % 2 == 0) {
            ASSERT_EQ(heap.Classify(live[i]), VFrameworkHeap::kUsedBody);
            heap.Free(live[i]);
            ASSERT_EQ(heap.Classify(live[i]) == VFrameworkHeap::kUsedBody, false);
        }
    }
    ExpectConsistent();
    for (std::size_t i = 1; i < live.size(); i += 2)
        heap.Free(live[i]);
    VFrameworkHeap::Statistics s = heap.GetStatistics();
    EXPECT_EQ(s.usedBlocks, 0);
    EXPECT_EQ(s.freeBlocks, s.segments) << "each segment merged back into one block";
}

TEST_F(FrameworkHeap, AnAddressIsFoundInItsOwnSegmentAndNowhereElse)
{
    // Segments and the C allocator's own blocks come from the same heap, so they share
    // the 64 KB windows segments are found by: every address of a body is the heap's,
    // no address of a block in between is, large segments spanning many windows too.
    std::mt19937 random(3);
    std::vector<char*> bodies;
    std::vector<std::pair<char*, std::size_t>> foreign;
    for (int i = 0; i < 4000; ++i) {
        std::size_t size = i % 500 == 0 ? 200000 + random() % 300000 : 16 + random() % 3000;
        auto* p = static_cast<char*>(heap.Allocate(size));
        ASSERT_NE(p, nullptr);
        std::memset(p, 1, size);
        bodies.push_back(p);
        if (i % 7 == 0) {
            std::size_t bytes = 8 + random() % 40000;
            foreign.emplace_back(static_cast<char*>(std::malloc(bytes)), bytes);
        }
    }
    EXPECT_GT(heap.GetSegmentCount(), 20);
    for (char* p : bodies) {
        ASSERT_TRUE(heap.Contains(p));
        ASSERT_EQ(heap.Classify(p), VFrameworkHeap::kUsedBody);
        ASSERT_EQ(heap.Classify(p + 8), VFrameworkHeap::kInUsedBody);
    }
    for (auto& [p, bytes] : foreign) {
        ASSERT_FALSE(heap.Contains(p));
        ASSERT_FALSE(heap.Contains(p + bytes - 1));
        ASSERT_EQ(heap.Classify(p), VFrameworkHeap::kNowhere);
        heap.Free(p);  // not the heap's: ignored
    }
    ExpectConsistent();
    for (auto& [p, bytes] : foreign)
        std::free(p);
    for (char* p : bodies)
        heap.Free(p);
    ExpectConsistent();
}

int32_t gCallbackCalls = 0;
std::size_t gCallbackSize = 0;
void* gToRelease = nullptr;
VFrameworkHeap* gCallbackHeap = nullptr;

int32_t FreeOnceCallback(std::size_t size)
{
    ++gCallbackCalls;
    gCallbackSize = size;
    if (gToRelease == nullptr)
        return 0;
    gCallbackHeap->Free(gToRelease);
    gToRelease = nullptr;
    return 1;
}

TEST_F(FrameworkHeap, AllocateWithRetryAsksTheCallbackUntilItGivesUp)
{
    heap.SetGrowable(false);
    void* big = heap.Allocate(kFirstSegment);
    ASSERT_NE(big, nullptr);
    gCallbackCalls = 0;
    gToRelease = big;
    gCallbackHeap = &heap;
    EXPECT_EQ(heap.SetLowMemoryCallback(FreeOnceCallback), nullptr);

    EXPECT_EQ(heap.AllocateWithRetry(100), big) << "room made by the callback";
    EXPECT_EQ(gCallbackCalls, 1);
    EXPECT_EQ(gCallbackSize, 100u);

    ASSERT_NE(heap.Allocate(heap.GetLargestFree()), nullptr);
    EXPECT_EQ(heap.AllocateWithRetry(100), nullptr) << "the callback freed nothing";
    EXPECT_EQ(gCallbackCalls, 2);
    EXPECT_EQ(heap.SetLowMemoryCallback(nullptr), FreeOnceCallback);
    EXPECT_EQ(heap.AllocateWithRetry(100), nullptr);
    EXPECT_EQ(gCallbackCalls, 2);
}

// Random allocations and frees against a model: contents survive, every live body
// classifies as used, and after freeing everything each segment is one free block.
TEST_F(FrameworkHeap, KeepsItsShapeUnderRandomUse)
{
    struct Live {
        unsigned char* body;
        std::size_t size;
        unsigned char fill;
    };
    std::mt19937 random(1234);
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step) {
        bool allocate = live.empty() || random() % 3 != 0;
        if (allocate) {
            std::size_t size = random() % 8 == 0 ? 1000 + random() % 30000 : random() % 300;
            auto* body = static_cast<unsigned char*>(heap.Allocate(size));
            ASSERT_NE(body, nullptr);
            auto fill = static_cast<unsigned char>(random());
            std::memset(body, fill, size);
            live.push_back({body, size, fill});
        } else {
            std::size_t index = random() % live.size();
            Live victim = live[index];
            for (std::size_t i = 0; i < victim.size; ++i)
                ASSERT_EQ(victim.body[i], victim.fill) << "step " << step;
            heap.Free(victim.body);
            live[index] = live.back();
            live.pop_back();
        }
        if (step % 500 == 0) {
            for (const Live& l : live)
                ASSERT_EQ(heap.Classify(l.body), VFrameworkHeap::kUsedBody);
            ExpectConsistent();
        }
    }
    for (const Live& l : live)
        heap.Free(l.body);
    VFrameworkHeap::Statistics s = heap.GetStatistics();
    EXPECT_EQ(s.usedBlocks, 0);
    EXPECT_EQ(s.freeBlocks, s.segments);
    EXPECT_GT(s.segments, 1);
    ExpectConsistent();
}

TEST_F(FrameworkHeap, ReleaseAllEmptiesAndTheHeapGrowsAgain)
{
    void* body = heap.Allocate(100);
    ASSERT_NE(body, nullptr);
    heap.ReleaseAll();
    EXPECT_EQ(heap.GetSegmentCount(), 0);
    EXPECT_EQ(heap.GetSegmentTotal(), 0u);
    EXPECT_EQ(heap.Classify(body), VFrameworkHeap::kNowhere);
    void* again = heap.Allocate(100);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(heap.GetSegmentCount(), 1);
}

TEST(FrameworkHeapGlobal, CreateAndDestroy)
{
    VFrameworkHeap* saved = std::exchange(gFrameworkHeap, nullptr);
    CreateFrameworkHeap();
    ASSERT_NE(gFrameworkHeap, nullptr);
    VFrameworkHeap* first = gFrameworkHeap;
    CreateFrameworkHeap();
    EXPECT_EQ(gFrameworkHeap, first);
    EXPECT_EQ(gFrameworkHeap->GetSegmentTotal(), kFirstSegment);
    DestroyFrameworkHeap();
    EXPECT_EQ(gFrameworkHeap, nullptr);
    DestroyFrameworkHeap();
    EXPECT_EQ(gFrameworkHeap, nullptr);
    gFrameworkHeap = saved;
}

}  // namespace
