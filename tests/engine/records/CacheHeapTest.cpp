// The cache heap in a block of the low arena: layout, splits, resizes, locks, master
// pointers, the purge it asks for, and a random run checked after every step.
#include "engine/records/CacheHeap.h"

#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "toolbox/Arena.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh 1 MB heap in an arena block; a test that needs another size calls Make
// again, which drops the old heap first. The heap's state and the engine's hooks are global, so
// TearDown puts back what a test may have set.
class CacheHeapTest : public ::testing::Test {
protected:
    void Make(uint32_t total)
    {
        Drop();
        block = TbArenaAllocate(total, 4096);
        ASSERT_NE(nullptr, block);
        ASSERT_TRUE(InitCacheHeapAt(block, total));
    }
    void SetUp() override
    {
        // Tests replace the PurgeCache hook with lambdas that refer to their own locals. Restoring
        // the saved hooks keeps those from being called after the test has ended.
        savedLater = gEngineLater;
        Make(1 << 20);
    }
    void Drop()
    {
        // The heap lives inside the block, so it is dropped before the memory goes back to the
        // arena. Clearing the pointer lets Drop run repeatedly, as it does at the start of each
        // Make.
        DropCacheHeap();
        if (block)
            TbArenaFree(block);
        block = nullptr;
    }
    void TearDown() override
    {
        Drop();
        gEngineLater = savedLater;
        CacheHeapState().minimumPurgeBytes = 0;
        CacheHeapState().cacheFallbackToSystem = 0;
    }
    void ExpectSound()
    {
        std::string problem;
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
    }
    // The header fills the 16 bytes before the data. Fetch it anew after any call that may move
    // the block, and only for handles of this heap.
    static CacheBlockHeader* Header(Handle h) { return reinterpret_cast<CacheBlockHeader*>(*h - 16); }

    void* block = nullptr;
    EngineLaterServices savedLater;
};

TEST_F(CacheHeapTest, FreshHeapIsOneFreeBlockOfTotalLess140)
{
    for (uint32_t total : { 4096u, 1u << 20, 4194304u }) {
        Make(total);
        // The heap keeps 140 bytes for itself: 4,096 leaves 3,956. CacheFreeBytes also counts the
        // free block's 16-byte header and gives 3,972, while the statistics count the data alone.
        EXPECT_EQ(total - 140, CacheZoneSize());
        EXPECT_EQ(total - 140 + 16, CacheFreeBytes());
        CacheKindCounters stats[kCacheKindCount];
        CacheKindStatistics(stats, 0, 2147483647);
        EXPECT_EQ(1, stats[kCacheKindFree].blocks);
        EXPECT_EQ(int32_t(total - 140), stats[kCacheKindFree].sizes);
        ExpectSound();
    }
}

TEST_F(CacheHeapTest, SizesRoundToFourAndSplitOnlyWithRoomForAHeader)
{
    // The length covers the whole block: a 16-byte header plus the size rounded up to a multiple
    // of 4. For 5 that is 16 + 8 = 24. A negative request counts as 0.
    struct Case {
        int32_t asked;
        int32_t size;
        int32_t length;
    };
    for (const Case& c : { Case { 0, 0, 16 }, Case { -7, 0, 16 }, Case { 1, 1, 20 }, Case { 5, 5, 24 },
                           Case { 8, 8, 24 } }) {
        Handle h = NewCacheHandle(c.asked, kCacheKindRecordWork);
        ASSERT_NE(nullptr, h) << c.asked;
        EXPECT_TRUE(IsCacheHandle(h));
        EXPECT_NE(nullptr, *h);
        EXPECT_EQ(c.size, GetCacheHandleSize(h));
        EXPECT_EQ(c.length, GetCacheHandleBlockSize(h));
        EXPECT_EQ(kCacheKindRecordWork, GetCacheHandleKind(h));
        DisposeCacheHandle(h);
    }
    // A free block that leaves fewer than 16 bytes is taken whole: the rest is slack.
    uint32_t zone = CacheZoneSize();
    Handle all = NewCacheHandle(int32_t(zone - 12), kCacheKindSort);
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(int32_t(zone - 12), GetCacheHandleSize(all));
    // Twelve bytes cannot hold a header, so they cannot become a free block of their own.
    EXPECT_EQ(12, Header(all)->slack);
    ExpectSound();
    DisposeCacheHandle(all);
    // Sixteen bytes left over are just enough for a header with no data behind it.
    Handle split = NewCacheHandle(int32_t(zone - 16), kCacheKindSort);
    ASSERT_NE(nullptr, split);
    EXPECT_EQ(0, Header(split)->slack);
    EXPECT_EQ(0u, CacheFreeBytes() - 16); // a free block of 0 bytes remains
    ExpectSound();
}

TEST_F(CacheHeapTest, HandlesAreToolboxHandlesAndMasterPointersAreReused)
{
    std::vector<Handle> handles;
    // The ninth handle makes a block of master pointers that serves the other eleven as well, so
    // the statistics show one.
    for (int i = 0; i < 20; ++i) // past the eight spare master pointers
        handles.push_back(NewCacheHandle(10, kCacheKindFieldData));
    for (Handle h : handles) {
        EXPECT_TRUE(TbHandleIsValid(h));
        // A handle is the address of its master pointer: a multiple of 8, and below 2^31, so it
        // fits a positive 32-bit integer.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h) & 7);
        EXPECT_LT(reinterpret_cast<uintptr_t>(h), uintptr_t(1) << 31);
    }
    CacheKindCounters stats[kCacheKindCount];
    CacheKindStatistics(stats, 0, 2147483647);
    EXPECT_EQ(1, stats[kCacheKindMasterPointers].blocks);
    Handle gone = handles[13];
    DisposeCacheHandle(gone);
    EXPECT_FALSE(TbHandleIsValid(gone));
    // The master pointer just freed is taken before the unused ones in the block.
    EXPECT_EQ(gone, NewCacheHandle(3, kCacheKindFieldData));
    // A second dispose of the same master pointer is refused, not a corruption.
    DisposeCacheHandle(handles[2]);
    // No allocation may come between the two calls, or the master pointer could be in use again
    // and this dispose would hit a live block.
    DisposeCacheHandle(handles[2]);
    EXPECT_EQ(nilHandleErr, LastError());
    ExpectSound();
}

TEST_F(CacheHeapTest, MasterPointerBlocksGoAsLowAsTheMovableBlocksAllow)
{
    std::vector<Handle> first;
    for (int i = 0; i < 8; ++i) { // the spare master pointers: no block of them yet
        first.push_back(NewCacheHandle(60, kCacheKindRecordWork));
        std::memset(*first.back(), 'a' + i, 60);
    }
    uint32_t cursor = 0;
    auto* lowest = reinterpret_cast<CacheBlockHeader*>(static_cast<char*>(FirstCacheBlock(&cursor)) - 16);
    EXPECT_EQ(kCacheKindRecordWork, lowest->kind);
    Handle ninth = NewCacheHandle(60, kCacheKindRecordWork);
    ASSERT_NE(nullptr, ninth);
    // Looked up anew, because another block is the lowest now: the data blocks made room at the
    // bottom for the master pointers.
    lowest = reinterpret_cast<CacheBlockHeader*>(static_cast<char*>(FirstCacheBlock(&cursor)) - 16);
    EXPECT_EQ(kCacheKindMasterPointers, lowest->kind);
    // 1,024 master pointers of 8 bytes make 8,192, and 4 bytes come on top.
    EXPECT_EQ(8196, lowest->size);
    // The handles are dereferenced afresh, as their blocks may have moved; the last byte shows
    // that the whole content came along.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ('a' + i, (*first[size_t(i)])[59]);
    // Past 8 + 1,024 handles a second master-pointer block is made.
    for (int i = 0; i < 1100; ++i)
        ASSERT_NE(nullptr, NewCacheHandle(4, kCacheKindFieldData));
    CacheKindCounters stats[kCacheKindCount];
    CacheKindStatistics(stats, 0, 2147483647);
    // The 9 + 1,100 = 1,109 handles exceed the 1,032 that the spares and one block provide, but
    // not the 2,056 possible with two.
    EXPECT_EQ(2, stats[kCacheKindMasterPointers].blocks);
    ExpectSound();
}

TEST_F(CacheHeapTest, ClearingARunForMasterPointersMovesItsBlocksOutOfItOnce)
{
    // Empty blocks fill the heap's start, as every table's selection does when a
    // database opens; the second master-pointer block clears a run among them. Its
    // blocks go past the run once (before, each went to the first free place, inside
    // the run, and the lot crept forward through the heap, one clearing after another).
    Make(64 << 20);
    std::vector<Handle> handles;
    // The 1,033rd handle needs the second master-pointer block while empty blocks crowd the start
    // of the heap; the others follow after the run has been cleared.
    for (int i = 0; i < 8 + 1024 + 300; ++i) {
        handles.push_back(NewCacheHandle(0, kCacheKindSelection));
        ASSERT_NE(nullptr, handles.back());
    }
    CacheKindCounters stats[kCacheKindCount];
    CacheKindStatistics(stats, 0, 2147483647);
    EXPECT_EQ(2, stats[kCacheKindMasterPointers].blocks);
    uintptr_t highest = 0;
    for (Handle h : handles)
        highest = std::max(highest, reinterpret_cast<uintptr_t>(*h));
    uint32_t cursor = 0;
    // The empty blocks take 1,332 × 16 = 21,312 bytes and the master blocks 2 × 8,212 = 16,424,
    // together 37,736. A spread of 64 KB or more would mean that large gaps were left behind.
    uintptr_t first = reinterpret_cast<uintptr_t>(FirstCacheBlock(&cursor));
    // Two master blocks and 1,332 empty blocks take about 38 KB.
    EXPECT_LT(highest - first, uintptr_t(64 << 10));
    ExpectSound();
}

TEST_F(CacheHeapTest, LockedBlocksKeepTheirSizeButMayBeDisposed)
{
    Handle h = NewCacheHandle(100, kCacheKindRecordWork);
    LockCacheHandle(h);
    EXPECT_TRUE(IsCacheHandleLocked(h));
    EXPECT_EQ(kTbHandleLocked, GetCacheHandleState(h));
    // Shrinking is refused as well as growing, and the size stays at 100 both times.
    for (int32_t size : { 50, 200 }) {
        SetCacheHandleSize(h, size);
        EXPECT_EQ(memLockedErr, LastError());
        EXPECT_EQ(100, GetCacheHandleSize(h));
    }
    DisposeCacheHandle(h);
    EXPECT_EQ(noErr, LastError());
    ExpectSound();
}

TEST_F(CacheHeapTest, StateBitsMapToTheToolboxStateByte)
{
    Handle h = NewCacheHandle(4, kCacheKindRecordWork);
    SetCacheHandleState(h, kTbHandlePurgeable | kTbHandleResource);
    // The allocated bit belongs to the heap and does not show in the state byte.
    EXPECT_EQ(kCacheBlockAllocated | kCacheBlockPurgeable | kCacheBlockResource, Header(h)->flags);
    EXPECT_EQ(kTbHandlePurgeable | kTbHandleResource, GetCacheHandleState(h));
    // Setting a state replaces the old one: purgeable and resource are gone, while allocated
    // stays.
    SetCacheHandleState(h, kTbHandleLocked);
    EXPECT_EQ(kCacheBlockAllocated | kCacheBlockLocked, Header(h)->flags);
}

TEST_F(CacheHeapTest, ResizesInPlaceIntoTheNextFreeBlockOrMove)
{
    Handle a = NewCacheHandle(64, kCacheKindRecordWork);
    Handle b = NewCacheHandle(64, kCacheKindRecordWork);
    Handle c = NewCacheHandle(64, kCacheKindRecordWork);
    std::memset(*b, 0x5A, 64);
    // A raw data address, kept only for comparison: finding it again later shows that the block
    // did not move.
    Ptr place = *b;
    // Shrinking by fewer than 16 bytes keeps the tail as slack.
    SetCacheHandleSize(b, 56);
    EXPECT_EQ(place, *b);
    EXPECT_EQ(8, Header(b)->slack);
    // Shrinking by more leaves a free block behind it, which growing takes back.
    SetCacheHandleSize(b, 20);
    // Of 64 bytes of data space 20 stay, and the other 44 become a 16-byte header with 28 free
    // bytes behind it.
    EXPECT_EQ(place, *b);
    ExpectSound();
    SetCacheHandleSize(b, 64);
    EXPECT_EQ(place, *b);
    ExpectSound();
    // With the next block free, growing stays in place.
    DisposeCacheHandle(c);
    SetCacheHandleSize(b, 400);
    EXPECT_EQ(place, *b);
    EXPECT_EQ(400, GetCacheHandleSize(b));
    // Only the first 20 bytes belonged to the block through every resize; the rest was cut off and
    // added again, so its content is not checked.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0x5A, uint8_t((*b)[i]));
    // Growing a with b in the way moves a, keeping its bytes.
    std::memset(*a, 0x11, 64);
    Ptr old = *a;
    SetCacheHandleSize(a, 1000);
    EXPECT_NE(old, *a);
    EXPECT_EQ(0x11, uint8_t((*a)[63]));
    // No handle stays marked as being resized, even when the block had to move.
    EXPECT_EQ(nullptr, CacheHeapState().handleBeingResized);
    ExpectSound();
}

TEST_F(CacheHeapTest, TooLargeFailsAtOnceOrFallsBackToTheSystem)
{
    int purges = 0;
    gEngineLater.PurgeCache = [&](int32_t) {
        ++purges;
        return 0;
    };
    // Four bytes more than the empty heap can hold. No purge could make room, so the policy call
    // fails without asking for one.
    int32_t huge = int32_t(CacheZoneSize()) + 4;
    EXPECT_EQ(nullptr, NewCacheHandleByPolicy(huge, kCacheKindSort));
    EXPECT_EQ(memFullErr, LastError());
    EXPECT_EQ(0, purges);
    // NewCacheHandle turns to the system where the policy call gives up. The same size and dispose
    // calls accept the handle, but it has no block in this heap, hence the block size of 0.
    Handle system = NewCacheHandle(huge, kCacheKindSort);
    ASSERT_NE(nullptr, system);
    EXPECT_FALSE(IsCacheHandle(system));
    EXPECT_EQ(huge, GetCacheHandleSize(system));
    EXPECT_EQ(0, GetCacheHandleBlockSize(system));
    DisposeCacheHandle(system);
    EXPECT_EQ(noErr, LastError());
    ExpectSound();
}

TEST_F(CacheHeapTest, AFullHeapAsksThePurgeAndUsesWhatItFrees)
{
    std::vector<Handle> victims;
    // Each block takes 4,016 bytes with its header, so about 260 fit before the heap refuses.
    for (;;) {
        Handle h = NewCacheHandleByPolicy(4000, kCacheKindIndexPage);
        if (!h)
            break;
        victims.push_back(h);
    }
    ASSERT_GT(victims.size(), 100u);
    std::vector<int32_t> asked;
    gEngineLater.PurgeCache = [&](int32_t bytes) -> int32_t {
        asked.push_back(bytes);
        int32_t freed = 0;
        while (freed < bytes && !victims.empty()) {
            // The length must be read before the dispose, which ends the handle. It includes the
            // header, since that space is freed too.
            freed += GetCacheHandleBlockSize(victims.back());
            DisposeCacheHandle(victims.back());
            victims.pop_back();
        }
        return freed;
    };
    CacheHeapState().minimumPurgeBytes = 20000;
    Handle h = NewCacheHandleByPolicy(10000, kCacheKindSort);
    ASSERT_NE(nullptr, h);
    ASSERT_FALSE(asked.empty());
    // The 10,016 is the length of the wanted block, header included.
    EXPECT_GE(asked.front(), 20000 - int32_t(CacheFreeBytes()) - 10016);
    // The hook disposes blocks in the middle of an allocation; the busy count must be back at 0
    // once both are done.
    EXPECT_EQ(0, CacheHeapState().cacheHeapBusy);
    ExpectSound();
}

TEST_F(CacheHeapTest, CompactionSlidesMovableBlocksBelowLockedOnes)
{
    std::vector<Handle> hs;
    for (int i = 0; i < 12; ++i) {
        hs.push_back(NewCacheHandle(100 + i * 8, kCacheKindRecordWork));
        // Each block gets its own fill value, so one that received another's bytes while sliding
        // would be noticed.
        std::memset(*hs.back(), i + 1, size_t(100 + i * 8));
    }
    // Block 6 stays where it is and divides the heap: the gaps left by 1, 3 and 4 lie below it,
    // those of 8 and 10 above.
    LockCacheHandle(hs[6]);
    Ptr locked = *hs[6];
    for (int i : { 1, 3, 4, 8, 10 })
        DisposeCacheHandle(hs[i]);
    SetCacheHandleSize(hs[11], 90); // slack to give back
    CompactCacheHeap();
    ExpectSound();
    EXPECT_EQ(locked, *hs[6]);
    // The index uses the current size, because block 11 has shrunk to 90 bytes.
    for (int i : { 0, 2, 5, 6, 7, 9, 11 })
        EXPECT_EQ(i + 1, (*hs[i])[GetCacheHandleSize(hs[i]) - 1]) << i;
    // Nothing movable is left above a free block unless it did not fit below.
    uint32_t cursor = 0;
    bool sawFree = false;
    for (void* data = FirstCacheBlock(&cursor); data; data = NextCacheBlock(data, &cursor)) {
        auto* b = reinterpret_cast<CacheBlockHeader*>(static_cast<char*>(data) - 16);
        // A gap right below a locked block is allowed, so the search for gaps starts over behind
        // it.
        if (b->flags & kCacheBlockLocked)
            sawFree = false;
        else if (b->flags == 0)
            sawFree = true;
        else if (b->owner != 0 && sawFree && b->kind == kCacheKindRecordWork)
            ADD_FAILURE() << "a movable block sits above a gap";
    }
}

TEST_F(CacheHeapTest, DisposeAndMoveIntoReusesTheSpace)
{
    Handle a = NewCacheHandle(200, kCacheKindRecordWork);
    Handle b = NewCacheHandle(40, kCacheKindRecordWork);
    Handle c = NewCacheHandle(150, kCacheKindFieldData);
    std::memcpy(*c, "moved", 6);
    Ptr first = *a;
    // Frees a and puts c's data in its place in one call; 150 bytes fit into 200. The handle c
    // stays the same while *c changes, and b between them remains valid.
    DisposeCacheHandleAndMoveInto(a, c);
    EXPECT_EQ(first, *c);
    EXPECT_STREQ("moved", *c);
    EXPECT_EQ(kCacheKindFieldData, GetCacheHandleKind(c));
    EXPECT_TRUE(IsCacheHandle(b));
    ExpectSound();
}

TEST_F(CacheHeapTest, RandomRunStaysSound)
{
    // Small enough to fill up: of ten operations four allocate and two dispose, so refusals for
    // lack of memory are part of the run.
    Make(256 * 1024);
    std::mt19937 random(20261231);
    struct Live {
        Handle h;
        int32_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    auto check = [&](const Live& l) {
        // Samples every seventh byte within the recorded size, so rounding and slack are never
        // read.
        for (int32_t i = 0; i < l.size; i += 7)
            if (uint8_t((*l.h)[i]) != l.fill)
                return false;
        return true;
    };
    for (int step = 0; step < 6000; ++step) {
        // Values 0 to 3 allocate, 4 and 5 dispose, 6 and 7 resize, 8 toggles the lock and 9
        // compacts. With nothing live, any value allocates.
        int op = int(random() % 10);
        if (op < 4 || live.empty()) {
            // About one request in eight may reach 8,999 bytes; the others stay below 300.
            int32_t size = int32_t(random() % (random() % 8 == 0 ? 9000 : 300));
            Handle h = NewCacheHandleByPolicy(size, int16_t(2 + random() % 20));
            if (h) {
                uint8_t fill = uint8_t(random());
                std::memset(*h, fill, size_t(size));
                live.push_back({ h, size, fill });
            } else {
                EXPECT_EQ(memFullErr, LastError());
            }
        } else {
            size_t k = random() % live.size();
            // A reference into the vector, so the handle is disposed before the erase and l is not
            // used after it.
            Live& l = live[k];
            if (op < 6) {
                DisposeCacheHandle(l.h);
                live.erase(live.begin() + long(k));
            } else if (op < 8) {
                int32_t size = int32_t(random() % 2000);
                // Decides which outcome is right: a locked block must be refused with
                // memLockedErr, an unlocked one may fail only for lack of memory.
                bool locked = IsCacheHandleLocked(l.h);
                SetCacheHandleSize(l.h, size);
                if (LastError() == noErr) {
                    ASSERT_FALSE(locked);
                    // Only the added tail is filled, so a later check still proves that the old
                    // bytes survived. l.size must hold the old size until this is done.
                    if (size > l.size)
                        std::memset(*l.h + l.size, l.fill, size_t(size - l.size));
                    l.size = size;
                } else {
                    EXPECT_TRUE(locked ? LastError() == memLockedErr : LastError() == memFullErr);
                }
            } else if (op < 9) {
                if (IsCacheHandleLocked(l.h))
                    UnlockCacheHandle(l.h);
                else
                    LockCacheHandle(l.h);
            } else {
                CompactCacheHeap();
            }
        }
        // At steps 0, 50, 100 and so on the heap's structure is verified first, so damage there is
        // reported before any content is read through the handles.
        if (step % 50 == 0) {
            std::string problem;
            ASSERT_TRUE(VerifyCacheHeap(&problem)) << "step " << step << ": " << problem;
            for (const Live& l : live)
                ASSERT_TRUE(check(l)) << "step " << step;
        }
    }
    // Some blocks may still be locked here and keep their place; the contents must survive either
    // way.
    CompactCacheHeap();
    ExpectSound();
    for (const Live& l : live) {
        EXPECT_TRUE(check(l));
        EXPECT_TRUE(TbHandleIsValid(l.h));
    }
}

} // namespace
