/*
 * Exercises the handle-backed arrays: growth and removal, sorting and searching, locking, passing
 * the memory block in and out, and ownership of handles and objects. Indexes count from 0, and
 * elements are handed over by address. The calls that add an element answer its index or -1, and a
 * failed call leaves the array as it was. For arrays that own their contents, a count of live
 * handles or objects is compared before and after, so a leak or a missed disposal shows as a
 * difference. The stream tests at the end feed object arrays with good and damaged bytes.
 */
#include "framework/core/VArray.h"

#include "CollectionTestSupport.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using collectiontest::Counted;
using collectiontest::MemoryFixture;
using collectiontest::MemoryStreamVIT;

class Array : public MemoryFixture { };

std::vector<int32_t> Longs(const VLongArray& a)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < a.GetCount(); ++i)
        v.push_back(a.Get(i));
    return v;
}

// Append answers the new element's index, so 0 or more means that it worked. A failing ASSERT_GE
// leaves this function only, and the calling test goes on.
void Fill(VLongArray& a, std::initializer_list<int32_t> values)
{
    for (int32_t v : values)
        ASSERT_GE(a.Append(&v), 0);
}

TEST_F(Array, GrowsByItsStepAndKeepsTheBlockAtCapacity)
{
    // The first append makes room for 3 elements and the fourth for 3 more, so the capacity ends
    // at 6 and the block at 6 * 4 = 24 bytes.
    VLongArray a(3, 0);
    EXPECT_EQ(a.GetByteSize(), 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(a.Append(&i), i);
    EXPECT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a.GetCapacity(), 6);
    EXPECT_EQ(a.GetByteSize(), 24);
    a.RemoveAt(0);
    EXPECT_EQ(a.GetByteSize(), 24);  // removals never shrink the block
}

TEST_F(Array, GrowStepZeroRefusesAppendButReserveMakesRoom)
{
    VLongArray a(0, 0);
    int32_t v = 9;
    EXPECT_EQ(a.Append(&v), -1);
    EXPECT_EQ(a.GetCount(), 0);
    // All room comes from this call: two appends fit, and the third fails again and leaves the
    // count at 2.
    a.Reserve(2, false);
    EXPECT_EQ(a.GetCapacity(), 2);
    EXPECT_EQ(a.Append(&v), 0);
    EXPECT_EQ(a.Append(&v), 1);
    EXPECT_EQ(a.Append(&v), -1);
    EXPECT_EQ(a.GetCount(), 2);
}

TEST_F(Array, InsertAtPlacesTheElement)
{
    struct Case {
        int32_t index;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        { 0, { 9, 1, 2, 3 } },
        { 1, { 1, 9, 2, 3 } },
        { 3, { 1, 2, 3, 9 } },    // at the count: appends
        { 50, { 1, 2, 3, 9 } },   // past it: appends
        { -4, { 9, 1, 2, 3 } },   // negative: at 0
    };
    for (const Case& c : cases) {
        VLongArray a(2, 0);
        Fill(a, { 1, 2, 3 });
        int32_t v = 9;
        EXPECT_TRUE(a.InsertAt(&v, c.index));
        EXPECT_EQ(Longs(a), c.expected) << c.index;
    }
}

// The element handed in may be one of the array's own, in the block that growing
// moves and inserting shifts.
TEST_F(Array, AppendAndInsertTakeTheArraysOwnElement)
{
    struct Case {
        int16_t growStep; // 1: every addition grows the block
        bool insert;
        int32_t from, at;
        std::string expected;
    };
    const Case cases[] = {
        { 1, false, 0, 0, "abca" },
        { 1, false, 2, 0, "abcc" },
        { 1, true, 2, 0, "cabc" },
        { 1, true, 0, 1, "aabc" },
        { 64, true, 1, 0, "babc" },
        { 64, true, 2, 1, "acbc" },
    };
    for (const Case& c : cases) {
        VByteArray a(c.growStep);
        for (char ch : std::string("abc"))
            ASSERT_GE(a.Append(&ch), 0);
        // ByteAt points into the array's own block, so the byte has to be fetched before anything
        // moves. With abc and a step of 64, inserting element 1 at 0 first shifts the text to
        // aabc; reading the old address after that would give a, while babc is wanted.
        if (c.insert)
            ASSERT_TRUE(a.InsertAt(a.ByteAt(c.from), c.at));
        else
            ASSERT_GE(a.Append(a.ByteAt(c.from)), 0);
        std::string got(reinterpret_cast<const char*>(a.ByteAt(0)), size_t(a.GetCount()));
        EXPECT_EQ(got, c.expected) << "step " << c.growStep << " from " << c.from << " at " << c.at;
    }
}

TEST_F(Array, RemoveRangeClampsAndIgnoresBadRanges)
{
    struct Case {
        int32_t first, n;
        std::vector<int32_t> expected;
    };
    // A count that runs past the end is cut to the elements there are, while a bad first index or
    // a count of 0 or less removes nothing. In the last case 1 + 0x7fffffff would not fit in 32
    // bits, so the end must not be worked out by a plain sum.
    const Case cases[] = {
        { 2, 100, { 0, 1 } },
        { 1, 2, { 0, 3, 4 } },
        { 0, 5, { } },
        { 4, 1, { 0, 1, 2, 3 } },
        { 5, 1, { 0, 1, 2, 3, 4 } },    // first at the count
        { -1, 3, { 0, 1, 2, 3, 4 } },
        { 2, 0, { 0, 1, 2, 3, 4 } },
        { 2, -3, { 0, 1, 2, 3, 4 } },
        { 1, 0x7fffffff, { 0 } },       // no overflow on the last index
    };
    for (const Case& c : cases) {
        VLongArray a(10, 0);
        Fill(a, { 0, 1, 2, 3, 4 });
        a.RemoveRange(c.first, c.n);
        EXPECT_EQ(Longs(a), c.expected) << c.first << "," << c.n;
    }
}

TEST_F(Array, RemoveAtAndRemoveLastIgnoreBadIndexes)
{
    VLongArray a(10, 0);
    Fill(a, { 0, 1, 2 });
    a.RemoveAt(3);
    a.RemoveAt(-1);
    EXPECT_EQ(Longs(a), (std::vector<int32_t> { 0, 1, 2 }));
    a.RemoveAt(1);
    a.RemoveLast();
    EXPECT_EQ(Longs(a), (std::vector<int32_t> { 0 }));
    a.RemoveLast();
    // The array is already empty here, and the call must leave the count at 0 instead of taking it
    // to -1.
    a.RemoveLast();
    EXPECT_EQ(a.GetCount(), 0);
}

TEST_F(Array, SortedLongArrayAddsInOrderAndFinds)
{
    VLongArray a(4, kArrayKeepSorted);
    for (int32_t v : { 5, 1, 3, 3 })
        EXPECT_GE(a.AddElement(&v), 0);
    EXPECT_EQ(Longs(a), (std::vector<int32_t> { 1, 3, 3, 5 }));
    int32_t key = 3;
    int32_t at = a.Find(&key);
    // A search by halves may meet either of the two equal elements, so both indexes are right.
    EXPECT_TRUE(at == 1 || at == 2) << at;
    key = 4;
    EXPECT_EQ(a.Find(&key), -1);
    int32_t index = -1;
    // A miss still sets the index: it is the number of smaller elements, here 1, 3 and 3.
    EXPECT_FALSE(a.FindSorted(&key, &index));
    EXPECT_EQ(index, 3);  // where 4 would go
}

TEST_F(Array, SortStaysFastOnHardShapes)
{
    // Nothing measures the time, but a quadratic sort of 60000 elements would take about 1.8
    // billion comparisons, so a poor choice of pivot shows as a test that hardly ends.
    const int32_t n = 60000;
    // A fixed seed makes every run sort the same numbers, so a failure can be repeated.
    std::mt19937 random(5);
    const std::vector<std::vector<int32_t>> inputs = [&] {
        std::vector<std::vector<int32_t>> all(5);
        for (int32_t i = 0; i < n; ++i) {
            all[0].push_back(3);                              // equal
            all[1].push_back(i);                              // presorted
            all[2].push_back(n - i);                          // reversed
            all[3].push_back(int32_t(random() % 4));          // few distinct
            all[4].push_back(int32_t(random() % 2000000) - 1000000); // random
        }
        return all;
    }();
    for (const std::vector<int32_t>& input : inputs) {
        for (bool ascending : { true, false }) {
            VLongArray a(1000, 0);
            for (int32_t v : input)
                ASSERT_GE(a.Append(&v), 0);
            a.Sort(ascending);
            std::vector<int32_t> expected = input;
            if (ascending)
                std::sort(expected.begin(), expected.end());
            else
                std::sort(expected.begin(), expected.end(), [](int32_t x, int32_t y) { return x > y; });
            EXPECT_EQ(Longs(a), expected) << "first " << input.front() << (ascending ? " up" : " down");
        }
    }
}

TEST_F(Array, UnsortedFindScansInOrder)
{
    VLongArray a(4, 0);
    Fill(a, { 7, 2, 7 });
    int32_t key = 7;
    EXPECT_EQ(a.Find(&key), 0);
    key = 8;
    EXPECT_EQ(a.Find(&key), -1);
}

// The base comparison is by address: only the element's own address matches.
TEST_F(Array, PlainArrayFindsOnlyByTheElementsAddress)
{
    VArray a(4, 4, 0);
    int32_t v = 42;
    a.Append(&v);
    a.Append(&v);
    // Equal contents are not enough: v holds 42 just as both elements do, but it lies outside the
    // block.
    EXPECT_EQ(a.Find(&v), -1);
    // The lock keeps the block in place while second points into it. Elements are 4 bytes long, so
    // the second one starts at offset 4.
    a.Lock();
    const char* second = static_cast<const char*>(a.GetDataPtr()) + 4;
    EXPECT_EQ(a.Find(second), 1);
    a.Unlock();
}

TEST_F(Array, RectsOrderByTopThenLeft)
{
    // The first two numbers of each rectangle are top and left. Top decides, so the one with left
    // 99 comes first because its top is 9; left then orders the two whose top is 10.
    VRectArray a(4, kArrayKeepSorted);
    a.Add(TbRect { 10, 7, 0, 0 });
    a.Add(TbRect { 10, 5, 0, 0 });
    a.Add(TbRect { 9, 99, 0, 0 });
    ASSERT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.Get(0).top, 9);
    EXPECT_EQ(a.Get(1).left, 5);
    EXPECT_EQ(a.Get(2).left, 7);
}

// Equal keys are accepted; the newcomer goes before the equal element the search met.
TEST_F(Array, SortedAddPutsAnEqualNewcomerFirst)
{
    // Only top and left take part in the order, so the third number, bottom, can tell the two
    // equal rectangles apart.
    VRectArray a(4, kArrayKeepSorted);
    a.Add(TbRect { 1, 1, 5, 0 });
    EXPECT_EQ(a.Add(TbRect { 1, 1, 9, 0 }), 0);
    ASSERT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.Get(0).bottom, 9);
    EXPECT_EQ(a.Get(1).bottom, 5);
}

TEST_F(Array, WordSortDescendingAndTrivialSorts)
{
    VWordArray a(4, 0);
    for (int16_t v : { 3, -1, 7, 0 })
        a.Append(&v);
    a.Sort(false);
    std::vector<int16_t> got;
    for (int32_t i = 0; i < a.GetCount(); ++i)
        got.push_back(a.Get(i));
    EXPECT_EQ(got, (std::vector<int16_t> { 7, 3, 0, -1 }));

    // With no element or a single one there is nothing to compare, and Sort must leave the array
    // as it is.
    VWordArray empty(4, 0);
    empty.Sort(true);
    EXPECT_EQ(empty.GetCount(), 0);
    VWordArray one(4, 0);
    int16_t v = 5;
    one.Append(&v);
    one.Sort(false);
    EXPECT_EQ(one.Get(0), 5);
}

// The quicksort against the library's sort, with duplicates and runs.
TEST_F(Array, SortAgreesWithAReferenceSort)
{
    std::mt19937 random(7);
    for (int32_t size : { 2, 3, 10, 100, 1000 }) {
        // A range of 3 gives only the values -1 to 1 and so many duplicates; 1000 spreads them
        // from -500 to 499.
        for (int32_t range : { 3, 1000 }) {
            std::vector<int32_t> values(static_cast<size_t>(size));
            for (int32_t& v : values)
                v = int32_t(random() % uint32_t(range)) - range / 2;
            for (bool ascending : { true, false }) {
                VLongArray a(64, 0);
                for (int32_t v : values)
                    a.Append(&v);
                a.Sort(ascending);
                std::vector<int32_t> expected = values;
                if (ascending)
                    std::sort(expected.begin(), expected.end());
                else
                    std::sort(expected.begin(), expected.end(), std::greater<>());
                EXPECT_EQ(Longs(a), expected) << size << " " << range << " " << ascending;
                // A lock that the sort takes on the block has to be given back, or the block would
                // stay fixed in memory.
                EXPECT_EQ(a.GetLockCount(), 0);
            }
        }
    }
}

TEST_F(Array, ReverseAndSwap)
{
    VLongArray a(4, 0);
    // The count is odd, so the middle element has no partner to be exchanged with and stays where
    // it is.
    Fill(a, { 1, 2, 3, 4, 5 });
    a.Reverse();
    EXPECT_EQ(Longs(a), (std::vector<int32_t> { 5, 4, 3, 2, 1 }));
}

TEST_F(Array, LocksNestAndRemoveAllUnlocks)
{
    VLongArray a(4, 0);
    Fill(a, { 1 });
    a.Lock();
    a.Lock();
    EXPECT_TRUE(gMemoryMgr->IsHandleLocked(a.GetHandle()));
    // Two locks need two unlocks, so the handle is still locked after this one.
    a.Unlock();
    EXPECT_TRUE(gMemoryMgr->IsHandleLocked(a.GetHandle()));
    // Drops the lock that is still open and gives up the room as well, unlike RemoveAt, which
    // keeps the block.
    a.RemoveAll();
    EXPECT_EQ(a.GetLockCount(), 0);
    EXPECT_FALSE(gMemoryMgr->IsHandleLocked(a.GetHandle()));
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetByteSize(), 0);
    a.Unlock();  // an unlock too many does nothing
    EXPECT_EQ(a.GetLockCount(), 0);
}

TEST_F(Array, AppendSpaceZeroesOnRequest)
{
    VLongArray a(2, 0);
    Fill(a, { 8 });
    // The answer is the index of the first new element. Three more are needed at once, which is
    // past the step of 2, and one call has to make room for all of them.
    EXPECT_EQ(a.AppendSpace(3, true), 1);
    EXPECT_EQ(Longs(a), (std::vector<int32_t> { 8, 0, 0, 0 }));
    // A negative number of elements is refused with -1.
    EXPECT_EQ(a.AppendSpace(-1, true), -1);
}

TEST_F(Array, CopyFromAndCopyConstruction)
{
    VLongArray a(4, kArrayKeepSorted);
    Fill(a, { 1, 2, 3 });
    VLongArray b(9, 0);
    Fill(b, { 7 });
    // The copy replaces what b held, so its 7 is gone afterwards; an empty source likewise empties
    // the target.
    EXPECT_TRUE(b.CopyFrom(a));
    EXPECT_EQ(Longs(b), Longs(a));

    VLongArray empty(4, 0);
    EXPECT_TRUE(b.CopyFrom(empty));
    EXPECT_EQ(b.GetCount(), 0);

    // Even a copy made as the base class takes over the grow step and the flag that keeps the
    // array sorted, not just the elements.
    VArray c(a);
    EXPECT_EQ(c.GetCount(), 3);
    EXPECT_EQ(c.GetGrowStep(), 4);
    EXPECT_TRUE(c.IsKeptSorted());
}

TEST_F(Array, DetachTrimsAndAdoptTakesTheSize)
{
    VLongArray a(10, 0);
    Fill(a, { 1, 2, 3 });
    // The block goes to the caller, cut from the capacity of 10 to the 3 elements in use, which is
    // 12 bytes. The array starts anew without a block.
    Handle h = a.DetachHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(h), 12u);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);

    VLongArray b(10, 0);
    // Count and capacity both follow from the size of the handle: 12 / 4 = 3. There is no spare
    // room, so the next append would have to grow.
    b.AdoptHandle(h);
    EXPECT_EQ(Longs(b), (std::vector<int32_t> { 1, 2, 3 }));
    EXPECT_EQ(b.GetCapacity(), 3);
    b.AdoptHandle(nullptr);
    EXPECT_EQ(b.GetCount(), 0);
    int32_t v = 4;
    EXPECT_EQ(b.Append(&v), 0);  // grows from no block at all
}

// A failed growth leaves everything as it was and says so.
TEST_F(Array, FailedGrowthReportsFailureAndKeepsContents)
{
    VLongArray a(1, 0);
    Fill(a, { 1, 2 });
    // Made before memory runs short, so that CopyFrom below has a source too large to copy.
    VLongArray big(1, 0);
    big.AppendSpace(100000, true);
    ASSERT_EQ(big.GetCount(), 100000);
    LeaveSpare(64);

    // The step decides how much even a single append asks for: 1000 elements of 4 bytes are 4000
    // bytes, more than can be had now.
    VLongArray b(1000, 0);
    int32_t v = 3;
    EXPECT_EQ(b.Append(&v), -1);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetCapacity(), 0);

    VLongArray hugeStep(30000, 0);
    EXPECT_EQ(hugeStep.AddElement(&v), -1);
    EXPECT_FALSE(hugeStep.InsertAt(&v, 0));
    EXPECT_EQ(hugeStep.AppendSpace(10000, false), -1);
    EXPECT_FALSE(hugeStep.CopyFrom(big));
    // None of the four failed calls may leave a count behind for elements that have no memory.
    EXPECT_EQ(hugeStep.GetCount(), 0);

    VLongArray sorted(30000, kArrayKeepSorted);
    EXPECT_EQ(sorted.AddElement(&v), -1);

    VDataArray data(10000);
    EXPECT_EQ(data.AppendBytes("abc", 3), -1);
    EXPECT_FALSE(data.InsertBytes("abc", 0, 3));
    // The array filled at the start has to come through the failures of the others unharmed.
    EXPECT_EQ(Longs(a), (std::vector<int32_t> { 1, 2 }));
}

TEST_F(Array, DataArrayRoundsCapacityPastTheNeed)
{
    // A need of exactly 100 goes on to 200, the next multiple of the step past it, so the two
    // bytes that follow fit without another growth. AppendBytes answers the offset of the first
    // byte added.
    VDataArray d(100);
    std::vector<uint8_t> hundred(100, 1);
    EXPECT_EQ(d.AppendBytes(hundred.data(), 100), 0);
    EXPECT_EQ(d.GetCount(), 100);
    EXPECT_EQ(d.GetCapacity(), 200);
    EXPECT_EQ(d.AppendBytes("xy", 2), 100);
    EXPECT_EQ(d.GetCapacity(), 200);
}

TEST_F(Array, DataArrayByteOperations)
{
    VDataArray d(8);
    d.AppendBytes("held", 4);
    // The text held becomes hworeld. After that an offset of 99 is taken as the end and -5 as the
    // start.
    EXPECT_TRUE(d.InsertBytes("wor", 1, 3));
    EXPECT_TRUE(d.InsertBytes("!", 99, 1));
    EXPECT_TRUE(d.InsertBytes("<", -5, 1));
    char text[16] = { };
    d.GetBytes(text, 0, d.GetCount());
    EXPECT_STREQ(text, "<hworeld!");

    // Takes out hwor, the four bytes from offset 1. The next call is dropped as a whole and not
    // cut at the end, unlike RemoveRange in the element arrays.
    d.RemoveBytes(1, 4);
    d.RemoveBytes(3, 99);  // runs past the end: ignored
    std::memset(text, 0, sizeof text);
    d.GetBytes(text, 0, d.GetCount());
    EXPECT_STREQ(text, "<eld!");

    // The answer is the number of bytes really taken, so asking for 50 when 3 are left answers 3.
    EXPECT_EQ(d.DropBytes(2), 2);
    EXPECT_EQ(d.GetCount(), 3);
    EXPECT_EQ(d.DropBytes(50), 3);
    EXPECT_EQ(d.GetCount(), 0);
}

TEST_F(Array, PointerAndHandleElementsArePointerSized)
{
    VPtrArray p(4);
    VHandleArray h(4, false, 0);
    VObjectPtrArray o(4, false, false);
    EXPECT_EQ(p.GetElementSize(), int16_t(sizeof(void*)));
    EXPECT_EQ(h.GetElementSize(), int16_t(sizeof(Handle)));
    EXPECT_EQ(o.GetElementSize(), int16_t(sizeof(VObject*)));

    int x = 0;
    int y = 0;
    p.Add(&y);
    p.Add(&x);
    EXPECT_EQ(p.Get(0), &y);
    // Find wants the address of a pointer, not the pointer itself. The variable key holds the
    // address of x, so &key finds index 1, whereas what lies at &p is none of the stored pointers.
    EXPECT_EQ(p.Find(&p), -1);
    void* key = &x;
    EXPECT_EQ(p.Find(&key), 1);
}

TEST_F(Array, DisposeHandlesClearsEverySlotAndKeepsTheCount)
{
    // Taken before the array exists, so that the difference later shows what the array still
    // holds.
    uint32_t live = TbHandleCountLive();
    VHandleArray a(4, true, 0);
    for (int i = 0; i < 3; ++i)
        a.Add(gMemoryMgr->NewHandle(8, 0));
    // An empty slot among the handles must be passed over when they are disposed.
    Handle none = nullptr;
    a.Append(&none);
    a.DisposeHandles();
    EXPECT_EQ(a.GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(a.Get(i), nullptr);
    EXPECT_EQ(TbHandleCountLive(), live + 1);  // the array's own block
}

TEST_F(Array, OwningHandleArrayDisposesAtTheEnd)
{
    uint32_t live = TbHandleCountLive();
    {
        VHandleArray a(4, true, 0);
        a.Add(gMemoryMgr->NewHandle(8, 0));
        a.Add(gMemoryMgr->NewHandle(8, 0));
    }
    // The destructor has run, and the two handles and the array's own block are gone, so the count
    // is back where it began.
    EXPECT_EQ(TbHandleCountLive(), live);
}

TEST_F(Array, OwningObjectPtrArrayDisposesWhatItRemoves)
{
    Counted::sLive = 0;
    {
        VObjectPtrArray a(4, true, false);
        for (int32_t i = 0; i < 6; ++i)
            a.Add(new Counted(i));
        a.RemoveAt(0);
        EXPECT_EQ(Counted::sLive, 5);
        // Five objects are left, so the range from index 3 is cut to the last two, and both are
        // disposed.
        a.RemoveRange(3, 100);
        EXPECT_EQ(Counted::sLive, 3);
        EXPECT_EQ(a.GetCount(), 3);
        a.RemoveLast();
        EXPECT_EQ(Counted::sLive, 2);
        // This object and the two still in the array are left for the destructor to dispose.
        a.Add(new Counted(9));
    }
    EXPECT_EQ(Counted::sLive, 0);
}

TEST_F(Array, NonOwningObjectPtrArrayLeavesObjectsAlone)
{
    Counted one(1);
    Counted two(2);
    {
        // The objects live on the stack, so an array that disposed them would delete memory that
        // new never gave out.
        VObjectPtrArray a(4, false, false);
        a.Add(&one);
        a.Add(&two);
        a.RemoveAt(0);
        a.RemoveAll();
    }
    EXPECT_EQ(one.fValue, 1);
}

TEST_F(Array, ObjectArrayOwnsAndRefusesAddElement)
{
    Counted::sLive = 0;
    {
        VObjectArray a(4, 0);
        VObject* object = new Counted(1);
        // AddElement refuses and does not take the object over, so the test still owns it and
        // hands it to Append next.
        EXPECT_EQ(a.AddElement(&object), -1);
        EXPECT_EQ(a.Append(&object), 0);
        for (int32_t i = 0; i < 4; ++i) {
            VObject* more = new Counted(i);
            a.Append(&more);
        }
        // Elements 1 and 2 of the five are disposed, which leaves three alive.
        a.RemoveRange(1, 2);
        EXPECT_EQ(Counted::sLive, 3);
        int32_t size = a.GetByteSize();
        a.RemoveAll();
        EXPECT_EQ(Counted::sLive, 0);
        // Here RemoveAll disposes the objects but keeps the block for later elements, whereas
        // VLongArray above ends at a byte size of 0.
        EXPECT_EQ(a.GetByteSize(), size);
        VObject* last = new Counted(5);
        a.Append(&last);
    }
    EXPECT_EQ(Counted::sLive, 0);
}

// An array of counted objects that stores their kinds: kind 1 only.
class KindedArray : public VObjectPtrArray {
public:
    KindedArray() : VObjectPtrArray(4, true, true) { }
    // Any kind but 1 answers null, and ReadFrom then ends with -108, as the failure cases below
    // show.
    VStreamableObject* CreateElement(int32_t kind) override { return kind == 1 ? new Counted() : nullptr; }
    int32_t GetElementKind(VObject*) override { return 1; }
};

TEST_F(Array, ObjectPtrArrayStreamRoundTrip)
{
    Counted::sLive = 0;
    MemoryStreamVIT stream;
    {
        KindedArray out;
        out.Add(new Counted(10));
        out.Add(new Counted(20));
        ASSERT_EQ(out.WriteTo(&stream), 0);
    }
    // version -1, count 2, then kind and value per element
    const std::vector<uint8_t> expected = {
        0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0,
    };
    // Every number takes four bytes, lowest byte first: 8 bytes for version and count and 8 for
    // each element, 24 in all.
    EXPECT_EQ(stream.Bytes(), expected);

    KindedArray in;
    MemoryStreamVIT reader(stream.Bytes());
    ASSERT_EQ(in.ReadFrom(&reader, 0), 0);
    ASSERT_EQ(in.GetCount(), 2);
    // The cast is valid because CreateElement makes no other class than Counted.
    EXPECT_EQ(static_cast<Counted*>(in.Get(1))->fValue, 20);
}

TEST_F(Array, ObjectPtrArrayStreamFailuresLeaveItEmpty)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t status;
    };
    const Case cases[] = {
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, -1 },                              // version 0
        { { 1, 0, 0, 0, 0, 0, 0, 0 }, -1 },                              // positive
        { { 0, 0, 0, 0x80, 0, 0, 0, 0 }, -1 },                           // the lowest long
        { { 0xFF, 0xFF }, eofErr },                                      // cut version
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, -1 },      // negative count
        { { 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0 }, -108 },    // unknown kind
        { { 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 1, 0 }, eofErr },
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F }, eofErr },  // count far past the data
    };
    for (const Case& c : cases) {
        Counted::sLive = 0;
        KindedArray a;
        // An element is there before reading starts, so a failure has to dispose the old content
        // too. In the case that breaks off inside the second kind, the first object has already
        // been read and must go with it.
        a.Add(new Counted(1));
        MemoryStreamVIT reader(c.bytes);
        EXPECT_EQ(a.ReadFrom(&reader, 0), c.status);
        EXPECT_EQ(a.GetCount(), 0);
        EXPECT_EQ(Counted::sLive, 0);
    }
}

TEST_F(Array, PlainObjectPtrArrayReadsNoElements)
{
    VObjectPtrArray a(4, true, false);
    MemoryStreamVIT empty(std::vector<uint8_t> { 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 });
    EXPECT_EQ(a.ReadFrom(&empty, 0), 0);
    // A plain array makes no elements itself. A count of 0 reads without error, but the single
    // element of kind 0 here ends in -108.
    MemoryStreamVIT one(std::vector<uint8_t> { 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0 });
    EXPECT_EQ(a.ReadFrom(&one, 0), -108);
    EXPECT_EQ(a.GetCount(), 0);
}

}  // namespace
