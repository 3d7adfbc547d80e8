// The chart's checked handles: garbage, odd values and odd master pointers are never
// read through or disposed of; lists keep their 32,700-entry bound.
#include "plugins/chart/ChartMemory.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TEST(ChartMemoryTest, OnlyLiveHandlesCountAndNothingElseIsTouched)
{
    Handle good = ChartNewHandle(16);
    ASSERT_NE(nullptr, good);
    // A block outside the layer that looks like a master pointer, and one whose
    // "master pointer" is odd.
    std::vector<uint8_t> heap(64, 0xAB);
    // The address of this variable serves as a handle: reading through it gives a plausible block,
    // yet the memory layer never handed it out.
    void* fakeMaster = heap.data() + 8;
    uintptr_t oddMaster = reinterpret_cast<uintptr_t>(heap.data()) | 1;
    std::memcpy(heap.data(), &oddMaster, sizeof oddMaster);
    // Null, odd and low addresses, arbitrary numbers, a live handle off by one, and the two
    // lookalikes built above. Reading through most of these would crash the test.
    const uintptr_t garbage[] = {
        0, 1, 3, 0x10, 0xDEADBEEF, 0x7FFFFFFE, reinterpret_cast<uintptr_t>(good) + 1,
        reinterpret_cast<uintptr_t>(&fakeMaster), reinterpret_cast<uintptr_t>(heap.data()),
    };
    // Counted with the good handle already made, so any change after the loop means that a garbage
    // value was disposed of or something was allocated for it.
    const uint32_t live = TbHandleCountLive();
    for (uintptr_t value : garbage) {
        SCOPED_TRACE(value);
        auto h = reinterpret_cast<Handle>(value);
        EXPECT_FALSE(ChartIsValidHandle(h));
        ChartDisposeHandle(h);
        ChartHLock(h);
        ChartHUnlock(h);
        ChartSetHandleSize(h, 100);
        EXPECT_FALSE(ChartIsHandleLocked(h));
        // Duplicating replaces the variable it is given, so a copy is passed to show that a
        // refusal leaves it as it was.
        Handle variable = h;
        EXPECT_EQ(kChartErrNotHandle, ChartDuplicateHandle(&variable));
        EXPECT_EQ(h, variable);
    }
    EXPECT_EQ(live, TbHandleCountLive());
    // The comparison starts at byte 8 because the odd address was written over the start of the
    // buffer. The other 64 - 8 = 56 bytes must still hold their fill.
    EXPECT_EQ(std::vector<uint8_t>(heap.begin() + 8, heap.end()), std::vector<uint8_t>(56, 0xAB));

    EXPECT_TRUE(ChartIsValidHandle(good));
    // A live handle whose master pointer has gone odd is left alone.
    Ptr saved = *good;
    *good = reinterpret_cast<Ptr>(reinterpret_cast<uintptr_t>(saved) | 1);
    EXPECT_FALSE(ChartIsValidHandle(good));
    // This must do nothing. The master pointer is put back afterwards, since the real disposal at
    // the end would otherwise skip the handle as well.
    ChartDisposeHandle(good);
    EXPECT_TRUE(TbHandleIsValid(good)) << "not disposed";
    *good = saved;
    // An emptied block (master pointer 0) still counts.
    Handle empty = TbHandleNew(0);
    EXPECT_TRUE(ChartIsValidHandle(empty));
    ChartDisposeHandle(empty);
    ChartDisposeAndClear(&good);
    EXPECT_EQ(nullptr, good);
}

TEST(ChartMemoryTest, NewHandlesAreZeroedAndLockedAndStayLockedWhenResized)
{
    Handle h = ChartNewHandle(32);
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(ChartIsHandleLocked(h));
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(0, p[i]);
    // Unlocked first, so that the lock found after the resize can only come from the resize.
    ChartHUnlock(h);
    EXPECT_FALSE(ChartIsHandleLocked(h));
    ChartSetHandleSize(h, 4096);
    EXPECT_EQ(0, TbMemErrorGet());
    EXPECT_EQ(4096, TbHandleGetSize(h));
    EXPECT_TRUE(ChartIsHandleLocked(h)) << "an unlocked handle comes back locked";
    // A size the layer cannot give: the caller still reads the resize's error, and
    // the handle is locked as before.
    const uint64_t budget = TbArenaGetBudget();
    // Only 1 MiB is left above what is in use, so the 64 MiB asked for next cannot be had.
    TbArenaSetBudget(TbArenaBytesInUse() + (1u << 20));
    ChartSetHandleSize(h, 64 << 20);
    // The error is read at once, before another memory call can replace it, and the budget goes
    // back before the checks so that a failing one leaves no limit behind. -108 is the Toolbox's
    // code for a full memory.
    const OSErr error = TbMemErrorGet();
    TbArenaSetBudget(budget);
    EXPECT_EQ(-108, error);
    EXPECT_EQ(4096, TbHandleGetSize(h));
    EXPECT_TRUE(ChartIsHandleLocked(h));
    // The variable goes in holding the original and comes back holding the copy. h keeps the
    // original, so both need disposing.
    Handle copy = h;
    EXPECT_EQ(0, ChartDuplicateHandle(&copy));
    EXPECT_NE(h, copy);
    EXPECT_EQ(4096, TbHandleGetSize(copy));
    ChartDisposeHandle(copy);
    ChartDisposeHandle(h);
}

TEST(ChartMemoryTest, BlockMoveCopiesOnlyWithBothAddressesAndACount)
{
    uint8_t from[4] = { 1, 2, 3, 4 }, to[4] = {};
    // Each of these four calls lacks something: a count, a source, a destination, or a positive
    // count. The OR below is 0 only if all four bytes stayed 0.
    ChartBlockMove(from, to, 0);
    ChartBlockMove(nullptr, to, 4);
    ChartBlockMove(from, nullptr, 4);
    ChartBlockMove(from, to, -1);
    EXPECT_EQ(0, to[0] | to[1] | to[2] | to[3]);
    ChartBlockMove(from, to, 4);
    EXPECT_EQ(0, std::memcmp(from, to, 4));
}

TEST(ChartMemoryTest, HandleListsGrowToTheBoundAndSkipNullsWhenFreed)
{
    Handle list = nullptr;
    ASSERT_EQ(0, ChartNewHandleList(3, &list));
    EXPECT_EQ(3, ChartHandleListCount(list));
    // A 2-byte count followed by 4 bytes for each entry: 2 + 3 x 4 = 14.
    EXPECT_EQ(14, TbHandleGetSize(list));
    Handle a = ChartNewHandle(4), b = ChartNewHandle(4);
    // Entries count from 1. The second is left null to give the compaction below a gap to close.
    ChartSetHandleListEntry(list, 1, a);
    ChartSetHandleListEntry(list, 3, b);

    EXPECT_EQ(kChartErrListFull, ChartResizeObjectList(list, kChartMaxObjectList + 1));
    EXPECT_EQ(3, ChartHandleListCount(list)) << "the list is left as it was";
    EXPECT_EQ(14, TbHandleGetSize(list));
    // The bound itself is allowed and only one more is refused. The append that follows fails
    // because the list is then full.
    EXPECT_EQ(0, ChartResizeObjectList(list, kChartMaxObjectList));
    EXPECT_EQ(kChartMaxObjectList, ChartHandleListCount(list));
    EXPECT_EQ(kChartErrListFull, ChartAppendToHandleList(a, list));
    EXPECT_EQ(0, ChartResizeHandleList(list, 3));

    // Closing the gap moves b from place 3 to place 2 and keeps the order.
    ChartCompactHandleList(list);
    ASSERT_EQ(2, ChartHandleListCount(list));
    EXPECT_EQ(a, ChartHandleListEntry(list, 1));
    EXPECT_EQ(b, ChartHandleListEntry(list, 2));

    // Copies of a range, their first word reduced by the shift.
    int16_t first = 10;
    std::memcpy(*b, &first, 2);
    Handle copy = nullptr;
    // Copies entries 2 to 2, that is b alone, with a shift of 3: its first word 10 becomes 10 - 3
    // = 7. The entry is a new handle, not b itself.
    ASSERT_EQ(0, ChartCopyHandleListRange(list, 2, 2, 3, &copy));
    ASSERT_EQ(1, ChartHandleListCount(copy));
    Handle c = ChartHandleListEntry(copy, 1);
    EXPECT_NE(b, c);
    int16_t shifted = 0;
    std::memcpy(&shifted, *c, 2);
    EXPECT_EQ(7, shifted);
    // The list has only two entries, so a range up to 3 is refused.
    EXPECT_EQ(-50, ChartCopyHandleListRange(list, 1, 3, 0, &copy));
    EXPECT_EQ(nullptr, copy) << "a failed copy leaves nothing";

    // Joining lists keeps the bound too.
    Handle big = nullptr;
    // One short of the bound: joining the two entries of the other list would make 32,699 + 2 =
    // 32,701, one too many, and nothing is added.
    ASSERT_EQ(0, ChartNewHandleList(kChartMaxObjectList - 1, &big));
    EXPECT_EQ(kChartErrListFull, ChartAppendHandleList(list, big));
    EXPECT_EQ(kChartMaxObjectList - 1, ChartHandleListCount(big));
    ChartDisposeHandleList(&big);

    // Disposing of a list also frees the handles in it, so a, b and the list itself make the 3
    // that go.
    const uint32_t live = TbHandleCountLive();
    ChartAppendToHandleList(nullptr, list);
    ChartDisposeHandleList(&list);
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(live - 3, TbHandleCountLive()) << "the two entries and the list; the null entry skipped";
    EXPECT_FALSE(ChartIsValidHandle(a));
    Handle copyList = nullptr;
    ASSERT_EQ(0, ChartNewHandleList(1, &copyList));
    // A one-entry list takes over the copied handle, so that disposing of the list frees it too.
    ChartSetHandleListEntry(copyList, 1, c);
    ChartDisposeHandleList(&copyList);
}

TEST(ChartMemoryTest, AListWhoseCountLiesIsReadOnlyAsFarAsItsSize)
{
    // Six bytes hold the count and a single entry, (6 - 2) / 4 = 1, whatever the count claims.
    // That entry is null because new handles are zeroed.
    Handle list = ChartNewHandle(6);
    const int16_t lie = 1000;
    std::memcpy(*list, &lie, 2);
    EXPECT_EQ(1, ChartHandleListCount(list));
    EXPECT_EQ(nullptr, ChartHandleListEntry(list, 2));
    ChartDisposeHandleList(&list);
    EXPECT_EQ(nullptr, list);
}

TEST(ChartMemoryTest, AbsoluteValuesAndPascalAppend)
{
    EXPECT_EQ(5, ChartAbsLong(-5));
    // The lowest 32-bit integer has no positive counterpart, so it comes back unchanged.
    EXPECT_EQ(INT32_MIN, ChartAbsLong(INT32_MIN)) << "no overflow trap";
    EXPECT_EQ(2.5, ChartAbsReal(-2.5));
    // A Pascal string has its length in the first byte, so 2 + 3 characters make it 5.
    uint8_t s[256] = { 2, 'a', 'b' };
    ChartAppendPString("cde", 3, s);
    EXPECT_EQ(5, s[0]);
    EXPECT_EQ(0, std::memcmp(s + 1, "abcde", 5));
    std::vector<char> many(300, 'x');
    // One length byte cannot count past 255, which also fills this 256-byte array exactly. Only
    // 250 of the 300 characters fit after the first 5.
    ChartAppendPString(many.data(), 300, s);
    EXPECT_EQ(255, s[0]);
}

} // namespace
