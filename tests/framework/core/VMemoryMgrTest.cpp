/*
 * Tests the memory manager, the block filler and the two owner classes built on the manager,
 * VMemBlock and VAutoDispose. The fixture holds a manager of its own for each test and makes sure
 * that the global one exists, since a block made without a manager falls back to it. Tests read a
 * handle's bytes directly from the toolbox and compare them with the expected pattern. Where the
 * question is whether an owner gives its memory back, a recording manager counts the calls and
 * still passes them on. Blocks release their handles through their manager, so a manager must
 * outlive its blocks.
 */
#include "framework/core/VMemoryMgr.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// A handle points to a pointer to the block, so *h is read afresh on each call. The bytes are
// copied, which lets a test go on comparing them after the handle has changed.
std::vector<unsigned char> BytesOf(Handle h)
{
    int32_t size = TbHandleGetSize(h);
    return std::vector<unsigned char>(*h, *h + size);
}

// A manager that counts what reaches the fixed-block and release slots, and can
// pretend that its handles are shared.
class RecordingMgr : public VMemoryMgr_Mac {
public:
    // The overrides count first and then forward, so the memory is really freed while the calls
    // are recorded.
    void DisposePtr(Ptr p) override
    {
        ++disposedPtrs;
        VMemoryMgr_Mac::DisposePtr(p);
    }
    void ReleaseHandle(Handle h) override
    {
        ++releases;
        VMemoryMgr_Mac::ReleaseHandle(h);
    }
    // The pretended count applies to every handle of this manager, a freshly made copy included.
    // Null has no references and answers 0.
    int32_t GetHandleRefCount(Handle h) override { return h == nullptr ? 0 : refCount; }

    int disposedPtrs = 0;
    int releases = 0;
    int32_t refCount = 1;
};

class MemoryMgr : public ::testing::Test {
protected:
    // Other suites may have made the process's manager already: keep it.
    void SetUp() override
    {
        // Has to be noted before the call below, which makes a manager only when there is none.
        // TearDown then destroys the global manager only if this fixture made it.
        fMadeGlobal = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        if (fMadeGlobal)
            DestroyMemoryMgr();
        // Clears the budget a test may have set, so that it cannot make allocations fail in the
        // next test.
        TbArenaSetBudget(0);
    }

    Handle Filled(int32_t size, unsigned char byte)
    {
        Handle h = mgr.NewHandle(size, 0);
        std::memset(*h, byte, size_t(size));
        return h;
    }

    VMemoryMgr_Mac mgr;
    bool fMadeGlobal = false;
};

TEST_F(MemoryMgr, SetHandleSizeAnswersWhetherTheSizeIsTheRequest)
{
    Handle h = mgr.NewHandle(10, 0);
    EXPECT_TRUE(mgr.SetHandleSize(h, 100));
    EXPECT_EQ(mgr.GetHandleSize(h), 100u);
    EXPECT_TRUE(mgr.SetHandleSize(h, 3));
    // A refused size leaves the handle as it was, still 3 bytes.
    EXPECT_FALSE(mgr.SetHandleSize(h, -1));
    EXPECT_EQ(mgr.GetHandleSize(h), 3u);
    EXPECT_FALSE(mgr.SetHandleSize(nullptr, 0));

    // A locked block cannot move to grow.
    mgr.LockHandle(h);
    EXPECT_FALSE(mgr.SetHandleSize(h, 1 << 20));
    EXPECT_EQ(mgr.GetHandleSize(h), 3u);
    mgr.UnlockHandle(h);

    // The handle is unlocked again, so now only the budget stands in the way: 4096 bytes are left
    // and 1 << 20 are asked for.
    TbArenaSetBudget(TbArenaBytesInUse() + 4096);
    EXPECT_FALSE(mgr.SetHandleSize(h, 1 << 20));
    EXPECT_EQ(mgr.GetHandleSize(h), 3u);
    mgr.DisposeHandle(h);
}

TEST_F(MemoryMgr, SetHandleSizeClearZeroesExactlyTheGrownTail)
{
    Handle h = Filled(10, 0xAB);
    // Asserted and not just expected, because the code below writes 24 bytes and would overrun a
    // block that had not grown. Bytes 0 to 9 keep 0xAB, and bytes 10 to 23 must be zero.
    ASSERT_TRUE(mgr.SetHandleSizeClear(h, 24));
    std::vector<unsigned char> grown = BytesOf(h);
    std::vector<unsigned char> expected(10, 0xAB);
    expected.resize(24, 0);
    EXPECT_EQ(grown, expected);

    std::memset(*h, 0xCD, 24);
    // Shrinking has no new tail, so the five bytes left must not be cleared.
    ASSERT_TRUE(mgr.SetHandleSizeClear(h, 5));
    EXPECT_EQ(BytesOf(h), std::vector<unsigned char>(5, 0xCD));
    mgr.DisposeHandle(h);
}

TEST_F(MemoryMgr, IsHandleLockedReadsBitSevenOfTheState)
{
    Handle h = mgr.NewHandle(8, 0);
    EXPECT_FALSE(mgr.IsHandleLocked(h));
    mgr.LockHandle(h);
    EXPECT_TRUE(mgr.IsHandleLocked(h));
    // Other state bits must not be taken for the lock.
    TbHandleSetState(h, kTbHandlePurgeable | kTbHandleResource);
    EXPECT_FALSE(mgr.IsHandleLocked(h));
    TbHandleSetState(h, kTbHandleLocked);
    EXPECT_TRUE(mgr.IsHandleLocked(h));
    // Adopting hands back the very same handle, now unlocked.
    EXPECT_EQ(mgr.AdoptLockedHandle(h, 1), h);
    EXPECT_FALSE(mgr.IsHandleLocked(h));
    mgr.DisposeHandle(h);
}

// Retaining here duplicates the block and does not raise a count, which is why the count stays 1.
// Original and copy are released separately, and the copy keeps its bytes after the original has
// gone.
TEST_F(MemoryMgr, RetainGivesAnIndependentCopy)
{
    Handle h = Filled(16, 0x11);
    Handle copy = mgr.RetainHandle(h);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, h);
    EXPECT_EQ(BytesOf(copy), BytesOf(h));
    EXPECT_EQ(mgr.GetHandleRefCount(h), 1);
    EXPECT_EQ(mgr.GetHandleRefCount(nullptr), 0);
    mgr.ReleaseHandle(h);
    EXPECT_EQ(BytesOf(copy), std::vector<unsigned char>(16, 0x11));
    mgr.ReleaseHandle(copy);
    EXPECT_EQ(mgr.DuplicateHandle(nullptr), nullptr);
}

TEST_F(MemoryMgr, HandlesFromBytesAndPointersFromHandles)
{
    const char text[] = "framework";
    // Nine bytes are the letters alone, without the terminating zero.
    Handle h = mgr.NewHandleFromBytes(text, 9);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::memcmp(*h, text, 9), 0);

    // The pointer gets a block of its own, so both it and the handle have to be disposed.
    Ptr p = mgr.PtrFromHandle(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TbPtrGetSize(p), 9);
    EXPECT_EQ(std::memcmp(p, text, 9), 0);
    mgr.DisposePtr(p);
    mgr.DisposeHandle(h);

    Handle empty = mgr.NewEmptyHandle();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(mgr.GetHandleSize(empty), 0u);
    Ptr none = mgr.PtrFromHandle(empty);
    // For an empty handle either answer is accepted: null, or a block of size 0 that must still be
    // disposed.
    if (none != nullptr) {
        EXPECT_EQ(TbPtrGetSize(none), 0);
        mgr.DisposePtr(none);
    }
    mgr.DisposeHandle(empty);

    Handle cleared = mgr.NewHandleClear(12, 1);
    EXPECT_EQ(BytesOf(cleared), std::vector<unsigned char>(12, 0));
    mgr.DisposeHandle(cleared);
    Ptr zeroed = mgr.NewPtrClear(6);
    EXPECT_EQ(std::vector<unsigned char>(zeroed, zeroed + 6), std::vector<unsigned char>(6, 0));
    mgr.DisposePtr(zeroed);
}

TEST_F(MemoryMgr, SharedMemoryIsNotFound)
{
    EXPECT_EQ(mgr.GetLastError(), 0);
    // The failed lookup shows twice, as a null handle and as the manager's last error going from 0
    // to 100.
    EXPECT_EQ(mgr.HandleFromShared("block"), nullptr);
    EXPECT_EQ(mgr.GetLastError(), 100);
}

// Runs each start offset from 0 to 3 with lengths 0 to 11, so short fills and uneven starts and
// ends all occur. The buffer is aligned, which makes the offset the real misalignment.
TEST(FillBlock, WritesExactlyTheRangeAtEveryAlignment)
{
    for (int offset = 0; offset < 4; ++offset) {
        for (int32_t length = 0; length <= 11; ++length) {
            alignas(8) unsigned char buffer[24];
            std::memset(buffer, 0xEE, sizeof buffer);
            // Four bytes in front stay as a guard. The furthest fill ends at 4 + 3 + 11 = 18,
            // which leaves at least six guard bytes behind it.
            FillBlock(buffer + 4 + offset, length, 0x5A);
            for (int i = 0; i < 24; ++i) {
                bool inside = i >= 4 + offset && i < 4 + offset + length;
                ASSERT_EQ(buffer[i], inside ? 0x5A : 0xEE) << "offset " << offset << " length " << length << " byte " << i;
            }
        }
    }
    unsigned char one = 1;
    // A negative length writes nothing.
    FillBlock(&one, -3, 0);
    EXPECT_EQ(one, 1);
}

TEST_F(MemoryMgr, MemBlockCountsItsLocks)
{
    VMemBlock block(32, &mgr);
    Handle h = block.GetHandle();
    Ptr first = block.Lock();
    EXPECT_EQ(first, *h);
    EXPECT_EQ(block.Lock(), first);
    // Two locks need two unlocks: the first brings the count to 1 and the handle stays locked, the
    // second reaches 0 and unlocks it. The block gives out an address only while it is locked.
    EXPECT_EQ(block.Unlock(), 1);
    EXPECT_TRUE(mgr.IsHandleLocked(h));
    EXPECT_EQ(block.GetAddress(), first);
    EXPECT_EQ(block.Unlock(), 0);
    EXPECT_FALSE(mgr.IsHandleLocked(h));
    EXPECT_EQ(block.GetAddress(), nullptr);

    // One unlock too many does not keep the next lock from locking.
    EXPECT_EQ(block.Unlock(), 0);
    block.Lock();
    EXPECT_TRUE(mgr.IsHandleLocked(h));
}

TEST_F(MemoryMgr, MemBlockConstructors)
{
    VMemBlock filled(10, uint8_t(0x7C), &mgr);
    EXPECT_EQ(BytesOf(filled.GetHandle()), std::vector<unsigned char>(10, 0x7C));
    EXPECT_FALSE(mgr.IsHandleLocked(filled.GetHandle()));

    VMemBlock cleared(10, uint8_t(0), &mgr);
    EXPECT_EQ(BytesOf(cleared.GetHandle()), std::vector<unsigned char>(10, 0));

    VMemBlock bytes("abc", 3, &mgr);
    EXPECT_EQ(bytes.GetSize(), 3u);

    // The copy uses the same manager but has a handle of its own, so each block can release its
    // own.
    VMemBlock copy(bytes);
    EXPECT_NE(copy.GetHandle(), bytes.GetHandle());
    EXPECT_EQ(copy.GetManager(), &mgr);
    EXPECT_EQ(BytesOf(copy.GetHandle()), BytesOf(bytes.GetHandle()));

    VMemBlock defaultManager(5);
    EXPECT_EQ(defaultManager.GetManager(), gMemoryMgr);
    EXPECT_EQ(defaultManager.GetSize(), 5u);
}

TEST_F(MemoryMgr, MemBlockFromAHandleOfAnotherManagerCopiesIt)
{
    // Declared before the blocks, so it is destroyed after them and can still take their handles
    // back.
    VMemoryMgr_Mac other;
    Handle source = Filled(8, 0x42);
    mgr.LockHandle(source);

    // The bytes are copied even when both managers are the same. The test goes on owning the
    // source and disposes it at the end.
    VMemBlock sameManager(source, &mgr, &mgr);
    EXPECT_NE(sameManager.GetHandle(), source);
    EXPECT_EQ(BytesOf(sameManager.GetHandle()), BytesOf(source));

    VMemBlock otherManager(source, &mgr, &other);
    EXPECT_EQ(otherManager.GetManager(), &other);
    EXPECT_EQ(BytesOf(otherManager.GetHandle()), std::vector<unsigned char>(8, 0x42));
    EXPECT_TRUE(mgr.IsHandleLocked(source)) << "the source keeps its state";

    mgr.UnlockHandle(source);
    VMemBlock fromUnlocked(source, &mgr, &other);
    // The copy leaves the lock state as it found it in both directions: a locked source stays
    // locked and an unlocked one stays unlocked.
    EXPECT_FALSE(mgr.IsHandleLocked(source));
    mgr.DisposeHandle(source);
}

TEST_F(MemoryMgr, MemBlockHandsItsHandleOver)
{
    VMemBlock block("xyz", 3, &mgr);
    Handle h = block.GetHandle();
    block.Lock();
    // Detach passes ownership to the caller and undoes the lock. The block carries on with a new,
    // empty handle, so it remains usable.
    EXPECT_EQ(block.Detach(), h);
    EXPECT_FALSE(mgr.IsHandleLocked(h));
    EXPECT_NE(block.GetHandle(), nullptr);
    EXPECT_EQ(block.GetSize(), 0u);
    EXPECT_EQ(block.GetLockCount(), 0);

    // The block takes this very handle without copying, and with it the duty to release it.
    block.Adopt(h, &mgr);
    EXPECT_EQ(block.GetHandle(), h);
    EXPECT_EQ(block.GetSize(), 3u);

    VMemoryMgr* manager = nullptr;
    // Unlike Detach, Surrender leaves the block with neither handle nor manager. The manager is
    // passed out because the caller needs it to dispose the handle.
    EXPECT_EQ(block.Surrender(&manager), h);
    EXPECT_EQ(manager, &mgr);
    EXPECT_EQ(block.GetHandle(), nullptr);
    EXPECT_EQ(block.GetManager(), nullptr);
    EXPECT_EQ(block.GetSize(), 0u);
    mgr.DisposeHandle(h);
}

TEST_F(MemoryMgr, MemBlockMovesToAnotherManager)
{
    RecordingMgr other;
    VMemBlock block("moved", 5, &mgr);
    Handle old = block.GetHandle();
    // The bytes go into a new handle from the other manager, and the old one is given back to the
    // manager it came from.
    ASSERT_TRUE(block.MoveTo(&other));
    EXPECT_EQ(block.GetManager(), &other);
    EXPECT_NE(block.GetHandle(), old);
    EXPECT_EQ(std::memcmp(*block.GetHandle(), "moved", 5), 0);
    EXPECT_FALSE(TbHandleIsValid(old)) << "the old handle is released";
}

TEST_F(MemoryMgr, MemBlockResizesReadsAndWrites)
{
    VMemBlock block(4, uint8_t(0x01), &mgr);
    // The fill byte goes only into the added bytes 4 to 7; the first four keep 0x01.
    ASSERT_TRUE(block.SetSize(8, 0xFF));
    EXPECT_EQ(BytesOf(block.GetHandle()), (std::vector<unsigned char>{1, 1, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(block.SetSize(2));
    EXPECT_EQ(block.GetSize(), 2u);

    ASSERT_TRUE(block.SetSize(6, 0));
    // Offset 2 plus 4 bytes ends exactly at the size of 6 and is allowed. From offset 3 the end
    // would be 7, so that write is refused.
    EXPECT_TRUE(block.Write(2, "abcd", 4));
    char out[4] = {};
    EXPECT_TRUE(block.Read(2, out, 4));
    EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    EXPECT_FALSE(block.Write(3, "abcd", 4)) << "past the end";
    EXPECT_FALSE(block.Read(-1, out, 2));
    EXPECT_FALSE(block.Read(0, out, -1));
    // Neither the accepted nor the refused calls may leave a lock behind.
    EXPECT_EQ(block.GetLockCount(), 0);
    EXPECT_FALSE(block.SetSize(-5));
}

TEST_F(MemoryMgr, SharedMemBlockIsMadeUniqueBeforeAWrite)
{
    RecordingMgr shared;
    VMemBlock block("aaaa", 4, &shared);
    Handle before = block.GetHandle();
    // From here on the handle counts as shared. Writing must first move the block to a copy and
    // release the shared handle once, so that another holder would not see the change.
    shared.refCount = 2;
    EXPECT_TRUE(block.Write(0, "b", 1));
    EXPECT_NE(block.GetHandle(), before);
    EXPECT_EQ(shared.releases, 1);
    EXPECT_EQ(std::memcmp(*block.GetHandle(), "baaa", 4), 0);

    shared.refCount = 1;
    Handle unique = block.GetHandle();
    // With a count of 1 there is nothing to separate, so the handle stays the same.
    block.MakeUnique();
    EXPECT_EQ(block.GetHandle(), unique);
}

TEST_F(MemoryMgr, MemBlockReleasesItsHandleWhenItEnds)
{
    RecordingMgr recording;
    {
        VMemBlock block(4, &recording);
        // The lock is left on purpose: the block must release its handle even when it ends while
        // locked.
        block.Lock();
    }
    EXPECT_EQ(recording.releases, 1);
}

TEST_F(MemoryMgr, AutoDisposeDisposesItsBlock)
{
    RecordingMgr recording;
    {
        VAutoDispose owner(recording.NewPtr(10), &recording);
        EXPECT_NE(owner.Get(), nullptr);
    }
    EXPECT_EQ(recording.disposedPtrs, 1);
    {
        // An owner without a pointer must not call the manager, so the count stays at 1.
        VAutoDispose nothing;
    }
    EXPECT_EQ(recording.disposedPtrs, 1);
}

TEST(MemoryMgrGlobal, CreateAndDestroy)
{
    // Sets the process's manager aside so that creation starts from null; it is put back at the
    // end for the other tests.
    VMemoryMgr* saved = std::exchange(gMemoryMgr, nullptr);
    CreateMemoryMgr();
    ASSERT_NE(gMemoryMgr, nullptr);
    EXPECT_NE(dynamic_cast<VMemoryMgr_Mac*>(gMemoryMgr), nullptr);
    Handle h = gMemoryMgr->NewHandle(3, 0);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(h), 3u);
    gMemoryMgr->DisposeHandle(h);
    VMemoryMgr* made = gMemoryMgr;
    // A second creation keeps the existing manager, so handles already made from it stay with it.
    CreateMemoryMgr();
    EXPECT_EQ(gMemoryMgr, made);
    DestroyMemoryMgr();
    EXPECT_EQ(gMemoryMgr, nullptr);
    gMemoryMgr = saved;
}

}  // namespace
