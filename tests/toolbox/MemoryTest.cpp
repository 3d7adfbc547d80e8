#include "toolbox/Memory.h"

#include "toolbox/Arena.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool Fits32(const void* p) { return reinterpret_cast<uintptr_t>(p) < (uintptr_t(1) << 31); }

// Every test leaves the layer as it found it: default budget, no grow-zone procedure.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override { liveBefore = TbHandleCountLive(); }
    void TearDown() override
    {
        TbGrowZoneSet(nullptr);
        TbArenaSetBudget(0);
        TbHandleSetMoveOnResize(false);
        EXPECT_EQ(TbHandleCountLive(), liveBefore) << "handles leaked";
    }
    // A budget that leaves `spare` bytes over what is in use now.
    static void LeaveSpare(uint64_t spare) { TbArenaSetBudget(TbArenaBytesInUse() + spare); }

    uint32_t liveBefore = 0;
};

void Fill(Handle h, int32_t size, uint8_t seed)
{
    for (int32_t i = 0; i < size; ++i)
        (*h)[i] = char(uint8_t(seed + i * 7));
}

bool HasFill(Handle h, int32_t size, uint8_t seed)
{
    for (int32_t i = 0; i < size; ++i)
        if (uint8_t((*h)[i]) != uint8_t(seed + i * 7))
            return false;
    return true;
}

TEST_F(MemoryTest, ManyHandlesFit32BitsAndKeepTheirBytesAcrossResizes)
{
    constexpr int kCount = 50000;
    std::vector<Handle> handles;
    handles.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        Handle h = TbHandleNew(8 + i % 40);
        ASSERT_NE(h, nullptr) << i;
        ASSERT_TRUE(Fits32(h)) << h;
        ASSERT_TRUE(TbAddressInArena(h));
        Fill(h, 8 + i % 40, uint8_t(i));
        handles.push_back(h);
    }
    // Half of them move on every resize, so stale copies of *h would show.
    for (int round = 0; round < 2; ++round) {
        TbHandleSetMoveOnResize(round == 1);
        for (int i = 0; i < kCount; i += 3) {
            TbHandleSetSize(handles[i], 8 + i % 40 + 100 * (round + 1));
            ASSERT_EQ(TbMemErrorGet(), noErr);
        }
    }
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(TbHandleFrom32(TbHandleTo32(handles[i])), handles[i]);
        ASSERT_TRUE(TbHandleIsValid(handles[i]));
        ASSERT_TRUE(HasFill(handles[i], 8 + i % 40, uint8_t(i))) << i;
    }
    for (Handle h : handles)
        TbHandleDispose(h);
    for (Handle h : handles)
        ASSERT_FALSE(TbHandleIsValid(h));
}

TEST_F(MemoryTest, UnlockedResizeMayMoveLockedNeverDoes)
{
    Handle h = TbHandleNew(10);
    Fill(h, 10, 3);
    TbHandleSetMoveOnResize(true);
    char* before = *h;
    TbHandleSetSize(h, 11);
    EXPECT_NE(*h, before);
    EXPECT_TRUE(HasFill(h, 10, 3));

    TbHandleLock(h);
    int32_t capacity = TbHandleGetCapacity(h);
    before = *h;
    TbHandleSetSize(h, 4);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    EXPECT_EQ(*h, before);
    TbHandleSetSize(h, capacity);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    EXPECT_EQ(*h, before);
    EXPECT_EQ(TbHandleGetSize(h), capacity);

    // Past the capacity a locked block cannot grow in place.
    TbHandleSetSize(h, capacity + 1000);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    EXPECT_EQ(TbHandleGetSize(h), capacity);
    EXPECT_EQ(*h, before);

    TbHandleUnlock(h);
    TbHandleSetSize(h, capacity + 1000);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    EXPECT_EQ(TbHandleGetSize(h), capacity + 1000);
    EXPECT_TRUE(HasFill(h, 4, 3));
    TbHandleDispose(h);
}

TEST_F(MemoryTest, GrowingByOneByteDoesNotCopyEachTime)
{
    Handle h = TbHandleNew(0);
    int moves = 0;
    char* last = *h;
    for (int32_t n = 1; n <= 10000; ++n) {
        TbHandleSetSize(h, n);
        ASSERT_EQ(TbHandleGetSize(h), n);
        (*h)[n - 1] = char(n);
        if (*h != last)
            ++moves;
        last = *h;
    }
    EXPECT_LT(moves, 40);
    for (int32_t n = 1; n <= 10000; ++n)
        ASSERT_EQ((*h)[n - 1], char(n));
    TbHandleDispose(h);
}

// Resizes remember the last handle's slot: handles resized in turn, a handle resized
// last and then disposed, and a new handle in that slot must each be what they are.
TEST_F(MemoryTest, HandlesResizedInTurnAndAfterADisposalKeepTheirOwnSlots)
{
    Handle a = TbHandleNew(0);
    Handle b = TbHandleNew(0);
    for (int32_t n = 1; n <= 300; ++n) {
        TbHandleSetSize(a, n);
        (*a)[n - 1] = char(n);
        TbHandleSetSize(b, 2 * n);
        (*b)[2 * n - 1] = char(n + 1);
    }
    ASSERT_EQ(TbHandleGetSize(a), 300);
    ASSERT_EQ(TbHandleGetSize(b), 600);
    for (int32_t n = 1; n <= 300; ++n) {
        ASSERT_EQ((*a)[n - 1], char(n));
        ASSERT_EQ((*b)[2 * n - 1], char(n + 1));
    }

    // The one resized last, disposed: resizing it again is the stale handle's error.
    TbHandleSetSize(a, 10);
    TbHandleDispose(a);
    TbHandleSetSize(a, 20);
    EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
    EXPECT_EQ(TbHandleGetSize(b), 600);

    // Handles made until one takes the disposed slot again: it resizes as its own.
    std::vector<Handle> made;
    Handle reused = nullptr;
    for (int i = 0; i < 1 << 20 && !reused; ++i) {
        Handle h = TbHandleNew(1);
        ASSERT_NE(h, nullptr);
        if (h == a)
            reused = h;
        else
            made.push_back(h);
    }
    ASSERT_NE(reused, nullptr);
    TbHandleSetSize(reused, 40);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    EXPECT_EQ(TbHandleGetSize(reused), 40);
    Fill(reused, 40, 3);
    TbHandleSetSize(b, 601);
    EXPECT_EQ(TbHandleGetSize(b), 601);
    EXPECT_TRUE(HasFill(reused, 40, 3));
    TbHandleDispose(reused);
    for (Handle h : made)
        TbHandleDispose(h);
    TbHandleDispose(b);
}

TEST_F(MemoryTest, StateByteRoundTrips)
{
    Handle h = TbHandleNewZeroed(4);
    EXPECT_EQ(TbHandleGetState(h), 0);
    struct Case {
        uint8_t set, got;
    } cases[] = {
        {0x80, 0x80}, {0x40, 0x40}, {0x20, 0x20}, {0xE0, 0xE0}, {0xFF, 0xE0}, {0x1F, 0x00}, {0x00, 0x00},
    };
    for (const Case& c : cases) {
        TbHandleSetState(h, c.set);
        EXPECT_EQ(TbHandleGetState(h), c.got) << int(c.set);
    }
    TbHandleLock(h);
    TbHandleSetPurgeable(h);
    EXPECT_EQ(TbHandleGetState(h), kTbHandleLocked | kTbHandlePurgeable);
    TbHandleSetNotPurgeable(h);
    TbHandleUnlock(h);
    EXPECT_EQ(TbHandleGetState(h), 0);
    TbHandleDispose(h);
}

TEST_F(MemoryTest, ZeroedHandleAndSizes)
{
    Handle h = TbHandleNewZeroed(300);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TbHandleGetSize(h), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ((*h)[i], 0);
    Handle empty = TbHandleNew(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(*empty, nullptr) << "an empty block is not a purged one";
    EXPECT_EQ(TbHandleGetSize(empty), 0);
    TbHandleDispose(empty);
    TbHandleDispose(h);
}

TEST_F(MemoryTest, ValidityIsDecidedWithoutReadingTheAddress)
{
    Handle h = TbHandleNew(8);
    Ptr p = TbPtrNew(8);
    int onStack = 0;
    EXPECT_TRUE(TbHandleIsValid(h));
    EXPECT_FALSE(TbHandleIsValid(nullptr));
    EXPECT_FALSE(TbHandleIsValid(&onStack));
    EXPECT_FALSE(TbHandleIsValid(reinterpret_cast<char*>(h) + 1));
    EXPECT_FALSE(TbHandleIsValid(*h));
    EXPECT_FALSE(TbHandleIsValid(p));
    // Inside the arena but not carved yet, and far out of it: neither may be read.
    EXPECT_FALSE(TbHandleIsValid(reinterpret_cast<void*>(TbArenaRegionBase() + TbArenaRegionSize() - 64)));
    EXPECT_FALSE(TbHandleIsValid(reinterpret_cast<void*>(uintptr_t(0x10))));
    TbHandleDispose(h);
    EXPECT_FALSE(TbHandleIsValid(h));
    TbPtrDispose(p);
}

TEST_F(MemoryTest, CallsOnNonHandlesLeaveNilHandleError)
{
    alignas(8) char notAHandle[16] = {};
    Handle bogus = reinterpret_cast<Handle>(notAHandle);
    Handle disposed = TbHandleNew(4);
    TbHandleDispose(disposed);

    for (Handle h : {bogus, disposed}) {
        EXPECT_EQ(TbHandleGetSize(h), 0);
        EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
        TbHandleSetSize(h, 10);
        EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
        TbHandleLock(h);
        EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
        TbHandleSetState(h, 0x80);
        EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
        TbHandleDispose(h);
        EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
    }
    EXPECT_EQ(notAHandle[0], 0);

    // Null is harmless: disposing it is fine, asking about it is an error.
    TbHandleDispose(nullptr);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    EXPECT_EQ(TbHandleGetSize(nullptr), 0);
    EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
    TbPtrDispose(nullptr);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    TbPtrDispose(notAHandle);
    EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
}

TEST_F(MemoryTest, NegativeSizesAllocateNothing)
{
    EXPECT_EQ(TbHandleNew(-1), nullptr);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    EXPECT_EQ(TbPtrNew(-5), nullptr);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    // Past the budget (and past 2 GB) is a plain shortage too.
    TbArenaSetBudget(uint64_t(1) << 30);
    EXPECT_EQ(TbHandleNew(INT32_MAX), nullptr);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    EXPECT_EQ(TbPtrNew(INT32_MAX), nullptr);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    TbArenaSetBudget(0);
    Handle h = TbHandleNew(6);
    TbHandleSetSize(h, -1);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    EXPECT_EQ(TbHandleGetSize(h), 6);
    TbHandleDispose(h);
}

TEST_F(MemoryTest, DuplicateReplacesTheVariableAndLeavesTheOriginal)
{
    Handle original = TbHandleNew(50);
    Fill(original, 50, 9);
    TbHandleLock(original);
    Handle h = original;
    EXPECT_EQ(TbHandleDuplicate(&h), noErr);
    ASSERT_NE(h, original);
    EXPECT_EQ(TbHandleGetSize(h), 50);
    EXPECT_TRUE(HasFill(h, 50, 9));
    EXPECT_EQ(TbHandleGetState(h), 0) << "the copy starts unlocked";
    EXPECT_EQ(TbHandleGetState(original), kTbHandleLocked);
    TbHandleDispose(h);

    TbHandleUnlock(original);
    TbHandleSetPurgeable(original);
    TbHandlePurgeAll();
    h = original;
    EXPECT_EQ(TbHandleDuplicate(&h), nilHandleErr);
    EXPECT_EQ(h, original);
    TbHandleDispose(original);
}

TEST_F(MemoryTest, PurgingEmptiesOnlyUnlockedPurgeableBlocks)
{
    Handle plain = TbHandleNew(1000);
    Handle purgeable = TbHandleNew(1000);
    Handle lockedPurgeable = TbHandleNew(1000);
    TbHandleSetPurgeable(purgeable);
    TbHandleSetPurgeable(lockedPurgeable);
    TbHandleLock(lockedPurgeable);

    EXPECT_GE(TbHandlePurgeAll(), 1000);
    EXPECT_NE(*plain, nullptr);
    EXPECT_NE(*lockedPurgeable, nullptr);
    EXPECT_EQ(*purgeable, nullptr);
    EXPECT_TRUE(TbHandleIsValid(purgeable));
    EXPECT_EQ(TbHandleGetSize(purgeable), 0);
    EXPECT_EQ(TbHandleGetState(purgeable), kTbHandlePurgeable);

    // A purged block can be given a body again.
    TbHandleSetSize(purgeable, 20);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    ASSERT_NE(*purgeable, nullptr);
    EXPECT_EQ(TbHandleGetSize(purgeable), 20);

    for (Handle h : {plain, purgeable, lockedPurgeable})
        TbHandleDispose(h);
}

TEST_F(MemoryTest, ShortagePurgesOldestFirstAndOnlyAsMuchAsNeeded)
{
    Handle older = TbHandleNew(40000);
    Handle newer = TbHandleNew(40000);
    TbHandleSetPurgeable(older);
    TbHandleSetPurgeable(newer);
    LeaveSpare(20000);
    Handle big = TbHandleNew(50000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(*older, nullptr);
    EXPECT_NE(*newer, nullptr);
    TbHandleDispose(big);
    TbHandleDispose(older);
    TbHandleDispose(newer);
}

// Records the order of events during a shortage.
struct GrowZoneLog {
    std::vector<std::string> events;
    std::vector<Handle> spares;  // what the procedure can give back, one per call
    Handle watched = nullptr;
    Handle savedSeen = nullptr;
    int32_t lastNeeded = 0;
};
GrowZoneLog* gLog = nullptr;

int32_t LoggingGrowZone(int32_t needed)
{
    gLog->lastNeeded = needed;
    gLog->savedSeen = TbGrowZoneSavedHandle();
    gLog->events.push_back(gLog->watched && *gLog->watched == nullptr ? "proc after purge" : "proc before purge");
    if (gLog->spares.empty())
        return 0;
    Handle h = gLog->spares.back();
    gLog->spares.pop_back();
    int32_t size = TbHandleGetSize(h);
    TbHandleDispose(h);
    return size;
}

TEST_F(MemoryTest, ShortagePurgesThenCallsTheProcedureWhileItFrees)
{
    GrowZoneLog log;
    gLog = &log;
    Handle purgeable = TbHandleNew(10000);
    TbHandleSetPurgeable(purgeable);
    log.watched = purgeable;
    for (int i = 0; i < 3; ++i)
        log.spares.push_back(TbHandleNew(30000));
    TbGrowZoneSet(LoggingGrowZone);
    LeaveSpare(5000);

    // Needs the purge and two of the three spares.
    Handle h = TbHandleNew(70000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    EXPECT_EQ(log.events, (std::vector<std::string>{"proc after purge", "proc after purge"}));
    EXPECT_GE(log.lastNeeded, 70000);
    EXPECT_EQ(log.spares.size(), 1u);
    TbHandleDispose(h);

    // When the procedure frees nothing more, the allocation fails after one call.
    log.events.clear();
    for (Handle spare : log.spares)
        TbHandleDispose(spare);
    log.spares.clear();
    LeaveSpare(1000);
    EXPECT_EQ(TbHandleNew(100000), nullptr);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    EXPECT_EQ(log.events.size(), 1u);

    TbGrowZoneSet(nullptr);
    TbArenaSetBudget(0);
    TbHandleDispose(purgeable);
    gLog = nullptr;
}

TEST_F(MemoryTest, TheHandleBeingResizedIsSparedAndNamed)
{
    GrowZoneLog log;
    gLog = &log;
    Handle h = TbHandleNew(1000);
    Fill(h, 1000, 1);
    TbHandleSetPurgeable(h);
    log.spares.push_back(TbHandleNew(60000));
    TbGrowZoneSet(LoggingGrowZone);
    LeaveSpare(2000);
    TbHandleSetSize(h, 50000);
    EXPECT_EQ(TbMemErrorGet(), noErr);
    EXPECT_EQ(log.savedSeen, h);
    EXPECT_EQ(TbGrowZoneSavedHandle(), nullptr);
    ASSERT_NE(*h, nullptr);
    EXPECT_TRUE(HasFill(h, 1000, 1));
    TbGrowZoneSet(nullptr);
    TbArenaSetBudget(0);
    TbHandleDispose(h);
    gLog = nullptr;
}

int gNestedCalls = 0;
int32_t AllocatingGrowZone(int32_t)
{
    ++gNestedCalls;
    // The layer must not call back into the procedure from inside it.
    EXPECT_EQ(TbHandleNew(1 << 20), nullptr);
    return 0;
}

TEST_F(MemoryTest, TheProcedureIsNotReentered)
{
    gNestedCalls = 0;
    // Held, so that the requests below are short of room but within the budget.
    Handle held = TbHandleNew(4 << 20);
    TbGrowZoneSet(AllocatingGrowZone);
    LeaveSpare(1000);
    EXPECT_EQ(TbPtrNew(1 << 20), nullptr);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    EXPECT_EQ(gNestedCalls, 1);
    TbHandleDispose(held);
}

TEST_F(MemoryTest, AllocatorsOnTheArenaAskForRoomExplicitly)
{
    Handle purgeable = TbHandleNew(50000);
    TbHandleSetPurgeable(purgeable);
    LeaveSpare(10000);
    // The arena itself never purges...
    EXPECT_EQ(TbArenaAllocate(40000, 16), nullptr);
    EXPECT_NE(*purgeable, nullptr);
    // ...an allocator on it asks first, the way a failed allocation does.
    EXPECT_TRUE(TbMemoryMakeRoom(TbArenaCostOf(40000, 16)));
    EXPECT_EQ(*purgeable, nullptr);
    void* p = TbArenaAllocate(40000, 16);
    EXPECT_NE(p, nullptr);
    EXPECT_FALSE(TbMemoryMakeRoom(1u << 30));
    TbArenaFree(p);
    TbHandleDispose(purgeable);
}

TEST_F(MemoryTest, MemoryFreeFollowsTheBudget)
{
    TbHandleDispose(TbHandleNew(1));  // so that no slot chunk is made below
    LeaveSpare(100000);
    uint32_t before = TbMemoryFree();
    EXPECT_LE(before, 100000u);
    EXPECT_GE(before, 99000u);
    Handle h = TbHandleNew(30000);
    EXPECT_LE(TbMemoryFree(), before - 30000);
    TbHandleDispose(h);
    EXPECT_EQ(TbMemoryFree(), before);
    TbArenaSetBudget(0);
    EXPECT_GT(TbMemoryFree(), 100u << 20);
}

TEST_F(MemoryTest, CompactGivesBackSpareRoomOfUnlockedBlocks)
{
    Handle h = TbHandleNew(4000);
    TbHandleSetSize(h, 100);
    Fill(h, 100, 5);
    ASSERT_GT(TbHandleGetCapacity(h), TbHandleGetSize(h) + 16);
    EXPECT_GT(TbGrowZoneCompact(1000000000), 0);
    EXPECT_LE(TbHandleGetCapacity(h), TbHandleGetSize(h) + 15);
    EXPECT_TRUE(HasFill(h, TbHandleGetSize(h), 5));
    TbHandleDispose(h);
}

TEST_F(MemoryTest, FixedBlocksLieInTheArenaAndKnowTheirSize)
{
    for (int32_t size : {0, 1, 16, 17, 4000, 32768, 32769, 100000, 5 << 20}) {
        Ptr p = TbPtrNewZeroed(size);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_TRUE(Fits32(p));
        EXPECT_TRUE(TbAddressInArena(p));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(TbPtrGetSize(p), size);
        for (int32_t i = 0; i < size; i += 997)
            ASSERT_EQ(p[i], 0);
        TbPtrDispose(p);
        EXPECT_EQ(TbMemErrorGet(), noErr);
        EXPECT_EQ(TbPtrGetSize(p), 0);
        EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
    }
    // A handle's slot is not a fixed block.
    Handle h = TbHandleNew(4);
    TbPtrDispose(reinterpret_cast<Ptr>(h));
    EXPECT_EQ(TbMemErrorGet(), nilHandleErr);
    EXPECT_TRUE(TbHandleIsValid(h));
    TbHandleDispose(h);
}

TEST_F(MemoryTest, BytesCopyIsAnOverlapSafeMoveSourceFirst)
{
    char buffer[] = "abcdefgh";
    TbBytesCopy(buffer, buffer + 2, 5);
    EXPECT_STREQ(buffer, "ababcdeh");
    TbBytesCopy(buffer + 2, buffer, 5);
    EXPECT_STREQ(buffer, "abcdedeh");
    TbBytesCopy(buffer, buffer + 1, 0);
    TbBytesCopy(buffer, buffer + 1, -3);
    EXPECT_STREQ(buffer, "abcdedeh");
}

TEST_F(MemoryTest, AnOuterMasterPointerBlockCountsOnlyItsLiveSlots)
{
    // An outside block of four 8-byte slots, slot 1 in use.
    alignas(8) static char* slots[4] = {};
    static bool live[4] = { false, true, false, false };
    auto inUse = [](const void* slot, void*) {
        return live[static_cast<char* const*>(slot) - slots];
    };
    EXPECT_FALSE(TbHandleIsValid(&slots[1])) << "not registered yet";
    TbHandleRegisterOuterBlock(slots, sizeof slots, inUse, nullptr);
    EXPECT_TRUE(TbHandleIsValid(&slots[1]));
    EXPECT_FALSE(TbHandleIsValid(&slots[0])) << "a free slot of the block";
    EXPECT_FALSE(TbHandleIsValid(reinterpret_cast<char*>(&slots[1]) + 4)) << "not on a slot boundary";
    EXPECT_FALSE(TbHandleIsValid(&slots[4])) << "past the block";
    TbHandleUnregisterOuterBlock(slots);
    EXPECT_FALSE(TbHandleIsValid(&slots[1]));
}

// A grow-zone procedure that makes handles which stay (as the shortage handler's
// alert does when it loads its dialog), optionally after freeing what it holds.
struct KeepingGrowZone {
    Handle cache = nullptr;
    bool freeFirst = false;
    std::vector<Handle> kept;
};
KeepingGrowZone* gKeeping = nullptr;

int32_t KeepTwoHandles(int32_t)
{
    KeepingGrowZone& z = *gKeeping;
    if (z.cache == nullptr)
        return 0;
    int32_t freed = 0;
    auto release = [&] {
        freed = TbHandleGetSize(z.cache);
        TbHandleDispose(z.cache);
        z.cache = nullptr;
    };
    if (z.freeFirst)
        release();
    for (int i = 0; i < 2; ++i)
        if (Handle h = TbHandleNew(64))
            z.kept.push_back(h);
    if (!z.freeFirst)
        release();
    return freed;
}

TEST_F(MemoryTest, AGrowZoneProcedureThatKeepsHandlesLeavesTheNewHandleItsSlot)
{
    for (bool freeFirst : {true, false}) {
        SCOPED_TRACE(freeFirst ? "frees, then allocates" : "allocates, then frees");
        KeepingGrowZone zone;
        zone.freeFirst = freeFirst;
        gKeeping = &zone;
        zone.cache = TbHandleNew(400000);
        // Fill the slot chunks up to one free slot.
        std::vector<Handle> filler;
        if (TbHandleSpareSlots() == 0)
            filler.push_back(TbHandleNew(1));
        while (TbHandleSpareSlots() > 1)
            filler.push_back(TbHandleNew(1));
        ASSERT_EQ(TbHandleSpareSlots(), 1u);
        TbGrowZoneSet(KeepTwoHandles);
        LeaveSpare(100000);

        Handle h = TbHandleNew(300000);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(TbMemErrorGet(), noErr);
        EXPECT_TRUE(TbHandleIsValid(h));
        EXPECT_EQ(zone.cache, nullptr) << "the procedure ran";
        for (Handle k : zone.kept) {
            EXPECT_NE(k, h);
            EXPECT_TRUE(TbHandleIsValid(k));
            Fill(k, 64, 3);
        }
        Fill(h, 300000, 9);
        for (Handle k : zone.kept)
            EXPECT_TRUE(HasFill(k, 64, 3));
        EXPECT_TRUE(HasFill(h, 300000, 9));

        TbGrowZoneSet(nullptr);
        TbArenaSetBudget(0);
        TbHandleDispose(h);
        for (Handle k : zone.kept)
            TbHandleDispose(k);
        for (Handle f : filler)
            TbHandleDispose(f);
    }
}

int32_t gGrowZoneCalls = 0;
int32_t CountingGrowZone(int32_t)
{
    ++gGrowZoneCalls;
    return 0;
}

TEST_F(MemoryTest, ARequestLargerThanTheWholeBudgetFailsAtOnce)
{
    Handle purgeable = TbHandleNew(50000);
    Handle grown = TbHandleNew(10);
    TbHandleSetPurgeable(purgeable);
    TbGrowZoneSet(CountingGrowZone);
    gGrowZoneCalls = 0;
    LeaveSpare(60000);
    const uint64_t budget = TbArenaGetBudget();
    ASSERT_LT(budget, uint64_t(INT32_MAX));
    const int32_t tooLarge = int32_t(budget + 1);
    // Each answers the error it left.
    struct Case {
        const char* name;
        OSErr (*request)(int32_t size, Handle grown);
    } cases[] = {
        {"TbHandleNew", [](int32_t size, Handle) -> OSErr { return TbHandleNew(size) ? OSErr(noErr) : TbMemErrorGet(); }},
        {"TbPtrNew", [](int32_t size, Handle) -> OSErr { return TbPtrNew(size) ? OSErr(noErr) : TbMemErrorGet(); }},
        {"TbHandleSetSize", [](int32_t size, Handle g) -> OSErr {
             TbHandleSetSize(g, size);
             return TbMemErrorGet();
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.request(tooLarge, grown), memFullErr) << c.name;
        EXPECT_EQ(gGrowZoneCalls, 0) << c.name << ": no grow zone";
        EXPECT_NE(*purgeable, nullptr) << c.name << ": nothing purged";
    }
    EXPECT_EQ(TbHandleGetSize(grown), 10);
    // Within the budget a shortage still purges.
    Handle fits = TbHandleNew(80000);
    EXPECT_NE(fits, nullptr);
    EXPECT_EQ(*purgeable, nullptr);
    TbHandleDispose(fits);
    TbHandleDispose(grown);
    TbHandleDispose(purgeable);
}

TEST_F(MemoryTest, APurgeTakesListedBlocksOldestFirst)
{
    // a and d stay purgeable; b is locked and unlocked again (used: young again); c is
    // made unpurgeable. A purge takes a, then d, then b, and never c.
    Handle a = TbHandleNew(20000), b = TbHandleNew(20000), c = TbHandleNew(20000), d = TbHandleNew(20000);
    for (Handle h : {a, b, c, d})
        TbHandleSetPurgeable(h);
    TbHandleLock(b);
    TbHandleUnlock(b);
    TbHandleSetNotPurgeable(c);
    struct Step {
        bool fits;
        std::vector<Handle> purged;
    } steps[] = {{true, {a}}, {true, {a, d}}, {true, {a, d, b}}, {false, {a, d, b}}};
    for (const Step& step : steps) {
        // Each request needs one more block purged.
        LeaveSpare(5000);
        Handle h = TbHandleNew(10000);
        EXPECT_EQ(h != nullptr, step.fits) << step.purged.size();
        for (Handle x : {a, b, c, d}) {
            bool purged = std::find(step.purged.begin(), step.purged.end(), x) != step.purged.end();
            EXPECT_EQ(*x == nullptr, purged) << step.purged.size();
        }
        TbHandleDispose(h);
        TbArenaSetBudget(0);
    }
    for (Handle h : {a, b, c, d})
        TbHandleDispose(h);
}

TEST_F(MemoryTest, GrowingInPlaceKeepsTheBytesAndTheSwitchStillMoves)
{
    for (bool moveSwitch : {false, true}) {
        TbHandleSetMoveOnResize(moveSwitch);
        Handle h = TbHandleNew(1000);
        Fill(h, 1000, 1);
        int moves = 0;
        for (int32_t size = 2000; size <= 1 << 20; size *= 2) {
            char* before = *h;
            TbHandleSetSize(h, size);
            ASSERT_EQ(TbMemErrorGet(), noErr);
            ASSERT_EQ(TbHandleGetSize(h), size);
            ASSERT_TRUE(HasFill(h, 1000, 1)) << size;
            moves += *h != before;
        }
        if (moveSwitch) {
            EXPECT_EQ(moves, 10) << "every resize moves under the switch";
        }
        TbHandleDispose(h);
    }
}

TEST_F(MemoryTest, ChargedBytesCoverTheAllocatorsBlocksAndTheSlotBookkeeping)
{
    TbHandleDispose(TbHandleNew(1));
    uint64_t before = TbArenaBytesInUse();
    uint32_t spare = TbHandleSpareSlots();
    std::vector<Handle> handles;
    uint64_t blocks = 0;
    for (int i = 0; i < 10000; ++i) {
        handles.push_back(TbHandleNew(100));
        blocks += malloc_usable_size(*handles.back()) + 8;
    }
    uint64_t newChunks = spare >= 10000 ? 0 : (10000 - spare + 4095) / 4096;
    // Each body as the allocator's real block with its word in front, and each new
    // chunk of 4,096 slots with its bookkeeping beside it.
    EXPECT_GE(TbArenaBytesInUse() - before, blocks + newChunks * 4096 * (8 + 16));
    for (Handle h : handles)
        TbHandleDispose(h);
    EXPECT_LE(TbArenaBytesInUse() - before, newChunks * 4096 * 64) << "only the slot chunks stay charged";
}

TEST_F(MemoryTest, BodiesTheAllocatorGivesWholeAreChargedAsTheirRealBlocks)
{
    // Blocks of the next size up lie free in the C allocator's lists: a request for
    // a body may be served with one of them, 16 bytes longer than asked, and must be
    // charged so and given back so. (Slots for the handles are made first.)
    std::vector<Handle> handles;
    for (int i = 0; i < 64; ++i)
        handles.push_back(TbHandleNew(1));
    for (Handle h : handles)
        TbHandleDispose(h);
    handles.clear();
    std::vector<void*> larger;
    for (int i = 0; i < 64; ++i) {
        larger.push_back(std::malloc(129));
        larger.push_back(std::malloc(8));  // keeps them apart
    }
    for (size_t i = 0; i < larger.size(); i += 2)
        std::free(larger[i]);
    uint64_t before = TbArenaBytesInUse();
    uint64_t blocks = 0;
    for (int i = 0; i < 64; ++i) {
        handles.push_back(TbHandleNewZeroed(100));
        blocks += malloc_usable_size(*handles.back()) + 8;
    }
    // (A sanitizer's allocator answers the size asked for: nothing is charged short.)
    EXPECT_GE(TbArenaBytesInUse() - before, blocks) << "each body charged as the allocator's block";
    for (Handle h : handles)
        TbHandleDispose(h);
    EXPECT_EQ(TbArenaBytesInUse(), before);
    // Bodies taken again from the layer's own cache are charged alike.
    handles.clear();
    blocks = 0;
    for (int i = 0; i < 64; ++i) {
        handles.push_back(TbHandleNew(100));
        blocks += malloc_usable_size(*handles.back()) + 8;
    }
    EXPECT_GE(TbArenaBytesInUse() - before, blocks);
    for (Handle h : handles)
        TbHandleDispose(h);
    EXPECT_EQ(TbArenaBytesInUse(), before);
    for (size_t i = 1; i < larger.size(); i += 2)
        std::free(larger[i]);
}

TEST_F(MemoryTest, EverySmallSizeIsChargedItsBlockWhetherTheBodyIsCachedOrNew)
{
    // More handles than a row of the body cache keeps: some bodies come back from the
    // cache, the rest from the C allocator, and both are charged the allocator's block
    // (16 bytes more where it gives a block whole) and uncharged exactly.
    constexpr int kHandles = 40;
    for (int32_t size : {0, 1, 16, 17, 255, 1000, 4095, 4096}) {
        const uint64_t capacity = (uint64_t(size) + 15) & ~uint64_t(15);
        const uint64_t block = std::max<uint64_t>(32, (capacity + 1 + 8 + 15) & ~uint64_t(15));
        std::vector<Handle> handles;
        for (int i = 0; i < kHandles; ++i)
            handles.push_back(TbHandleNew(1));
        for (Handle h : handles)
            TbHandleDispose(h);
        const uint64_t before = TbArenaBytesInUse();
        for (int round = 0; round < 3; ++round) {
            handles.clear();
            for (int i = 0; i < kHandles; ++i) {
                handles.push_back(TbHandleNew(size));
                ASSERT_NE(handles.back(), nullptr) << size;
                ASSERT_EQ(TbHandleGetSize(handles.back()), size);
            }
            const uint64_t charged = TbArenaBytesInUse() - before;
            EXPECT_GE(charged, kHandles * block) << size << " round " << round;
            EXPECT_LE(charged, kHandles * (block + 16)) << size << " round " << round;
            for (Handle h : handles)
                TbHandleDispose(h);
            EXPECT_EQ(TbArenaBytesInUse(), before) << size << " round " << round;
        }
    }
}

TEST_F(MemoryTest, ADisposedSlotIsTakenAgainOnlyAfterAThousandOthersAndChurnStaysOnFewSlots)
{
    // Many free slots, as after a large structure was freed.
    std::vector<Handle> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back(TbHandleNew(8));
    for (Handle h : many)
        TbHandleDispose(h);
    // New and disposed one at a time: a handle comes back late, and the slots that
    // serve are a small set, not a walk through every free one.
    std::vector<Handle> order;
    for (int i = 0; i < 8000; ++i) {
        Handle h = TbHandleNew(64);
        ASSERT_NE(h, nullptr);
        order.push_back(h);
        TbHandleDispose(h);
        EXPECT_FALSE(TbHandleIsValid(h));
    }
    std::vector<Handle> distinct = order;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_LE(distinct.size(), 1100u);
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size() && j <= i + 1024; ++j)
            ASSERT_NE(order[i], order[j]) << "taken again after " << j - i << " disposals";
}

TEST_F(MemoryTest, LargerBodiesAreKeptForTheirCapacityAndNeverMixed)
{
    // Disposed and made again at one size, a body is reused and charged the same.
    // (Slots for the handles are made first.)
    TbHandleDispose(TbHandleNew(1));
    uint64_t before = TbArenaBytesInUse();
    Handle a = TbHandleNew(20000);
    char* body = *a;
    uint64_t charged = TbArenaBytesInUse() - before;
    TbHandleDispose(a);
    EXPECT_EQ(TbArenaBytesInUse(), before);
    a = TbHandleNew(20000);
    EXPECT_EQ(*a, body) << "the kept body serves again";
    EXPECT_EQ(TbArenaBytesInUse() - before, charged);
    TbHandleDispose(a);
    // Sizes whose kept bodies share rows, made and disposed in turn: each handle holds
    // its own size and bytes, and what is charged comes back to where it was.
    const int32_t sizes[] = {4097, 5000, 16384, 16400, 20000, 65535, 65536, 70000, 131072, 131073, 300000};
    for (int round = 0; round < 3; ++round) {
        std::vector<Handle> live;
        for (int32_t size : sizes) {
            Handle h = TbHandleNew(size);
            ASSERT_NE(h, nullptr) << size;
            EXPECT_EQ(TbHandleGetSize(h), size);
            Fill(h, size, uint8_t(size));
            live.push_back(h);
            if (live.size() % 3 == 0) {
                Handle first = live.front();
                ASSERT_TRUE(HasFill(first, TbHandleGetSize(first), uint8_t(TbHandleGetSize(first))));
                TbHandleDispose(first);
                live.erase(live.begin());
            }
        }
        for (Handle h : live) {
            EXPECT_TRUE(HasFill(h, TbHandleGetSize(h), uint8_t(TbHandleGetSize(h))));
            TbHandleDispose(h);
        }
        EXPECT_EQ(TbArenaBytesInUse(), before) << "round " << round;
    }
}

TEST_F(MemoryTest, OneGigabyteOfKilobyteHandlesFitsTheDefaultBudget)
{
    constexpr uint64_t kTotal = uint64_t(1) << 30;
    long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    uint64_t available = uint64_t(pages) * uint64_t(pageSize);
    if (TbArenaDefaultBudget() < kTotal + (kTotal / 4) || available < 3 * kTotal)
        GTEST_SKIP() << "the machine has " << (available >> 20) << " MB available and a default budget of "
                     << (TbArenaDefaultBudget() >> 20) << " MB; this needs 3 GB and 1.25 GB";
    std::vector<Handle> handles;
    handles.reserve(kTotal / 1024);
    for (uint64_t i = 0; i < kTotal / 1024; ++i) {
        Handle h = TbHandleNew(1024);
        ASSERT_NE(h, nullptr) << "stopped at " << (i >> 10) << " MB";
        handles.push_back(h);
    }
    EXPECT_GE(TbArenaBytesInUse(), kTotal);
    for (Handle h : handles)
        TbHandleDispose(h);
}

TEST_F(MemoryTest, TheRegionFilledWithSmallBlocksAndEmptiedServesAgainUpToTheBudget)
{
    // No budget in the way: the region itself runs out.
    TbArenaSetBudget(uint64_t(64) << 30);
    std::vector<Ptr> small;
    small.reserve(TbArenaRegionSize() / 272 + 1);
    while (Ptr p = TbPtrNew(256))
        small.push_back(p);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    ASSERT_GT(small.size() * 272, TbArenaRegionSize() * 9 / 10) << "the region was filled";
    EXPECT_EQ(TbPtrNew(1000), nullptr) << "full";
    for (Ptr p : small)
        TbPtrDispose(p);
    small = std::vector<Ptr>();
    TbArenaReleaseSpares();
    // Whatever the C allocator had mapped in the region before (its brk heap, when it
    // is not the sanitizer's) splits it: each piece coalesces on its own.
    EXPECT_GE(TbArenaLargestFreeRun(), TbArenaLargestPiece() * 9 / 10) << "the emptied slabs coalesced";

    // Fixed blocks of another class, and handles needing new slot chunks, up to a
    // budget of 64 MB more.
    LeaveSpare(64 << 20);
    std::vector<Ptr> blocks;
    while (Ptr p = TbPtrNew(1000))
        blocks.push_back(p);
    EXPECT_GE(TbArenaBytesInUse(), TbArenaGetBudget() - 2000) << "stopped by the budget alone";
    for (Ptr p : blocks)
        TbPtrDispose(p);
    std::vector<Handle> handles;
    while (Handle h = TbHandleNew(1000))
        handles.push_back(h);
    EXPECT_GT(handles.size(), 3u * 4096) << "several new slot chunks";
    EXPECT_GE(TbArenaBytesInUse(), TbArenaGetBudget() - 40000) << "stopped by the budget alone";
    for (Handle h : handles)
        TbHandleDispose(h);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(MemoryTest, EmptySlotChunksGiveTheirPagesBackAndServeAgain)
{
    // Past the spare slots every handle comes from chunks of its own; once all are
    // disposed and memory is trimmed, those chunks' master pointers leave no resident
    // page, and their slots serve new handles again.
    const uint32_t spare = TbHandleSpareSlots();
    std::vector<Handle> handles;
    for (uint32_t i = 0; i < spare + 3 * 4096; ++i) {
        handles.push_back(TbHandleNew(8));
        ASSERT_NE(handles.back(), nullptr);
        std::memcpy(*handles.back(), &i, sizeof i);
    }
    auto residentPages = [&](size_t from) {
        size_t resident = 0;
        uintptr_t last = 0;
        for (size_t i = from; i < handles.size(); ++i) {
            uintptr_t page = reinterpret_cast<uintptr_t>(handles[i]) & ~uintptr_t(4095);
            if (page == last)
                continue;
            last = page;
            unsigned char in = 0;
            if (mincore(reinterpret_cast<void*>(page), 4096, &in) == 0 && (in & 1))
                ++resident;
        }
        return resident;
    };
    // The last two chunks' worth were taken from wholly new chunks.
    const size_t newChunks = handles.size() - 2 * 4096;
    EXPECT_GT(residentPages(newChunks), 0u);
    for (Handle h : handles)
        TbHandleDispose(h);
    TbGrowZoneCompact(0);
    EXPECT_EQ(residentPages(newChunks), 0u);
    for (Handle h : handles)
        EXPECT_FALSE(TbHandleIsValid(h));
    std::vector<Handle> again;
    for (uint32_t i = 0; i < spare + 3 * 4096; ++i) {
        again.push_back(TbHandleNew(8));
        ASSERT_NE(again.back(), nullptr);
        std::memcpy(*again.back(), &i, sizeof i);
    }
    for (uint32_t i = 0; i < again.size(); ++i) {
        uint32_t v = 0;
        std::memcpy(&v, *again[i], sizeof v);
        ASSERT_EQ(v, i);
        EXPECT_EQ(TbHandleGetSize(again[i]), 8);
        EXPECT_EQ(TbHandleGetState(again[i]), 0);
    }
    for (Handle h : again)
        TbHandleDispose(h);
}

TEST_F(MemoryTest, ReadingPastABlockIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Handle h = TbHandleNew(10);
    Ptr p = TbPtrNew(10);
    volatile char sink = 0;
    EXPECT_DEATH(sink = (*h)[10], "use-after-poison|heap-buffer-overflow");
    EXPECT_DEATH(sink = p[10], "use-after-poison");
    TbHandleDispose(h);
    EXPECT_DEATH(sink = **h, "use-after-poison") << "a disposed slot is poisoned";
    TbPtrDispose(p);
    (void)sink;
}
#endif

}  // namespace
