/*
 * Tests last-in first-out stacks, a linked queue of objects and a sparse list that finds objects
 * by index through a tree of nodes. Pushing answers the new depth and popping an empty stack
 * answers zero or null, so depth and emptiness are checked apart from the values. Much of the rest
 * concerns ownership: Counted objects keep a live count in Counted::sLive, which each test using
 * it resets first and then compares after clearing. Other tests limit the free memory or compare
 * the bytes in use, to show that a failed or undone change leaves nothing behind.
 */
#include "framework/core/VStack.h"

#include "CollectionTestSupport.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using collectiontest::Counted;
using collectiontest::MemoryFixture;

class Stack : public MemoryFixture { };

TEST_F(Stack, WordStackGrowsByTenAndPopsInReverse)
{
    VWordStack stack;
    for (int16_t i = 1; i <= 11; ++i)
        EXPECT_EQ(stack.Push(int16_t(i * 3)), i);
    // The eleventh push finds the first ten places full and adds ten more, which makes 20.
    EXPECT_EQ(stack.GetCapacity(), 20);
    for (int16_t i = 11; i >= 1; --i)
        EXPECT_EQ(stack.Pop(), i * 3);
    // An empty stack answers 0, the same as a stored 0, so a caller that may store zeros has to
    // ask IsEmpty first.
    EXPECT_EQ(stack.Pop(), 0);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(Stack, TypedStacksKeepTheirValues)
{
    VRealStack reals;
    reals.Push(2.5);
    reals.Push(-1e300);
    EXPECT_EQ(reals.Pop(), -1e300);
    EXPECT_EQ(reals.Pop(), 2.5);
    EXPECT_EQ(reals.Pop(), 0.0);

    VByteStack bytes;
    bytes.Push(0xFE);
    // The byte stays unsigned: 0xFE comes back as 254 and not as -2.
    EXPECT_EQ(bytes.Pop(), 0xFE);
    EXPECT_EQ(bytes.Pop(), 0);

    VLongStack longs;
    longs.Push(-70000);
    longs.Clear();
    EXPECT_TRUE(longs.IsEmpty());
    // Clear resets the depth, so the next push is item 1 again.
    EXPECT_EQ(longs.Push(5), 1);
    EXPECT_EQ(longs.Pop(), 5);

    VStack pointers;
    int x = 0;
    EXPECT_EQ(pointers.GetItemSize(), int32_t(sizeof(void*)));
    pointers.Push(&x);
    EXPECT_EQ(pointers.Pop(), &x);
    EXPECT_EQ(pointers.Pop(), nullptr);
}

// Items wider than a pointer are refused by the pointer Push and Pop, which would
// read or write past the pointer.
TEST_F(Stack, PointerPushAndPopRefuseWideItems)
{
    // PushItem copies as many bytes as the stack's item size. Reaching it through this subclass
    // shows that the stack itself can hold 16-byte items and that only the pointer forms refuse
    // them.
    struct Wide : VStack {
        Wide() : VStack(16) { }
        int32_t PushBytes(const void* item) { return PushItem(item); }
    } wide;
    int x = 0;
    EXPECT_EQ(wide.Push(&x), 0);
    EXPECT_TRUE(wide.IsEmpty());
    const char item[16] = "fifteen bytes!";
    EXPECT_EQ(wide.PushBytes(item), 1);
    // The refused Pop must leave the item in place, hence the depth of 1 below.
    EXPECT_EQ(wide.Pop(), nullptr);
    EXPECT_EQ(wide.GetDepth(), 1);

    // Items narrower than a pointer are accepted. The value fits in 4 bytes, so no part of it is
    // lost on the way.
    VStack narrow(4);
    EXPECT_EQ(narrow.Push(reinterpret_cast<void*>(uintptr_t(0x12345678))), 1);
    EXPECT_EQ(narrow.Pop(), reinterpret_cast<void*>(uintptr_t(0x12345678)));
}

// A push that cannot grow the block keeps the stack as it was.
TEST_F(Stack, FailedGrowthKeepsTheDepth)
{
    VLongStack stack;
    // Ten items fill the first block exactly, so the next push has to grow it.
    for (int32_t i = 0; i < 10; ++i)
        stack.Push(i);
    LeaveSpare(0);
    EXPECT_EQ(stack.Push(10), 0);
    EXPECT_EQ(stack.GetDepth(), 10);
    EXPECT_EQ(stack.GetCapacity(), 10);
    EXPECT_EQ(stack.Pop(), 9);
    EXPECT_EQ(stack.Push(11), 10);  // the room freed by the pop

    // A new stack has no block yet, so even its first push must allocate, and it fails the same
    // way.
    VWordStack fresh;
    EXPECT_EQ(fresh.Push(1), 0);
    EXPECT_TRUE(fresh.IsEmpty());
}

TEST_F(Stack, ObjectStackDeletesWhatIsLeft)
{
    Counted::sLive = 0;
    Counted* popped = nullptr;
    {
        VObjectStack stack;
        for (int i = 0; i < 12; ++i)
            stack.Push(new Counted(i));
        // A null can be stored, and popping it looks just like popping an empty stack.
        stack.Push(nullptr);
        EXPECT_EQ(stack.Pop(), nullptr);
        // A popped object belongs to the caller. Of the 12 objects the stack deletes the 11 still
        // inside, so one stays alive until the delete below.
        popped = static_cast<Counted*>(stack.Pop());
    }
    EXPECT_EQ(Counted::sLive, 1);
    EXPECT_EQ(popped->fValue, 11);
    delete popped;
}

class Queue : public MemoryFixture { };

TEST_F(Queue, DequeuesInOrderAndClearDeletes)
{
    Counted::sLive = 0;
    VQueue queue;
    EXPECT_EQ(queue.Dequeue(), nullptr);
    for (int i = 0; i < 3; ++i)
        queue.Enqueue(new Counted(i));
    EXPECT_EQ(queue.GetCount(), 3);
    for (int i = 0; i < 2; ++i) {
        // Dequeue hands the object over, and the unique_ptr deletes it at the end of each round.
        std::unique_ptr<VObject> object(queue.Dequeue());
        EXPECT_EQ(static_cast<Counted*>(object.get())->fValue, i);
    }
    queue.Enqueue(new Counted(7));
    // Clear has to cope with a cell that holds no object, next to the two that do.
    queue.Enqueue(nullptr);
    queue.Clear();
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(Counted::sLive, 0);
    queue.Enqueue(new Counted(8));
}

TEST_F(Queue, LinkMadeWithAPreviousCellFollowsIt)
{
    VObjectLink first(nullptr);
    // The constructor sets the previous cell's fNext itself, so a caller needs no second step to
    // join the two.
    VObjectLink second(nullptr, &first);
    EXPECT_EQ(first.fNext, &second);
}

class IndexedList : public MemoryFixture {
protected:
    // The occupied indexes in order, and the counter objects they hold.
    static std::vector<int32_t> Indexes(const VIndexedList& list)
    {
        std::vector<int32_t> v;
        // Indexes start at 1, so 0 means before the first one. NextIndex looks strictly above the
        // index it is given.
        int32_t index = 0;
        while (list.NextIndex(&index) != nullptr)
            v.push_back(index);
        return v;
    }
    static std::vector<int32_t> Values(const VIndexedList& list)
    {
        std::vector<int32_t> v;
        int32_t index = 0;
        while (VObject* object = list.NextIndex(&index))
            v.push_back(static_cast<Counted*>(object)->fValue);
        return v;
    }
    // Objects whose value is their index.
    static void Place(VIndexedList& list, std::initializer_list<int32_t> indexes)
    {
        // The list holds the new object from here on. A failing ASSERT leaves this helper only,
        // and the calling test goes on.
        for (int32_t i : indexes)
            ASSERT_TRUE(list.Set(new Counted(i), i));
    }
};

TEST_F(IndexedList, DepthFollowsTheHighestIndex)
{
    struct Case {
        int32_t highest;
        int32_t shift;
        int32_t capacity;
    };
    // Each further depth adds 8 bits, or 256 slots per node, so the capacities are 256, 65536 and
    // 16777216. The fourth step would be 4294967296 and is held to the largest int32_t. A highest
    // index of 256 already gets the second depth.
    const Case cases[] = {
        { 1, 0, 256 },
        { 255, 0, 256 },
        { 256, 8, 65536 },
        { 1000, 8, 65536 },
        { 70000, 16, 16777216 },
        { 16777216, 24, 2147483647 },
        { 2147483647, 24, 2147483647 },
    };
    for (const Case& c : cases) {
        VIndexedList list(c.highest);
        EXPECT_EQ(list.GetDepthShift(), c.shift) << c.highest;
        EXPECT_EQ(list.GetCapacity(), c.capacity) << c.highest;
    }
}

// Outside its capacity an index would wrap onto another slot: refused.
TEST_F(IndexedList, IndexesOutsideTheCapacityAreRefused)
{
    Counted object(1);
    VIndexedList list(1000);
    // 70000 - 65536 is 4464, the slot that the low 16 bits of 70000 would hit. Filling it first
    // makes a wrapped lookup of 70000 find an object instead of passing by chance.
    ASSERT_TRUE(list.Set(&object, 70000 - 65536));
    EXPECT_FALSE(list.Set(&object, 70000));
    EXPECT_EQ(list.Get(70000), nullptr);
    EXPECT_FALSE(list.Set(&object, 0));
    EXPECT_FALSE(list.Set(&object, -3));
    EXPECT_EQ(list.Get(0), nullptr);
    EXPECT_EQ(list.GetCount(), 1);

    // Deepening the tree keeps each object at its index. 4464 and 70000 are now separate slots,
    // and the same object may occupy both, which counts as 2.
    ASSERT_TRUE(list.SetCapacity(70000));
    EXPECT_EQ(list.GetDepthShift(), 16);
    EXPECT_EQ(list.Get(70000 - 65536), &object);
    EXPECT_TRUE(list.Set(&object, 70000));
    EXPECT_EQ(list.GetCount(), 2);
    // The object lives on the stack of the test, so the list must be emptied with true, which
    // keeps the objects. Clear(false) would delete it.
    list.Clear(true);
}

TEST_F(IndexedList, SettingNullAtTheOnlyIndexFreesEveryNode)
{
    uint64_t before = TbArenaBytesInUse();
    Counted object(1);
    VIndexedList list(16777216);
    // The index is above the 16777216 asked for, yet inside the capacity, which at this depth
    // reaches the largest int32_t.
    ASSERT_TRUE(list.Set(&object, 123456789));
    EXPECT_GT(TbArenaBytesInUse(), before);
    EXPECT_TRUE(list.Set(nullptr, 123456789));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(TbArenaBytesInUse(), before);
    EXPECT_TRUE(list.Set(nullptr, 5));  // nothing there: nothing to do
    EXPECT_EQ(TbArenaBytesInUse(), before);
}

TEST_F(IndexedList, ReplacingKeepsTheCountAndTheOldObject)
{
    Counted a(1);
    Counted b(2);
    VIndexedList list(100);
    list.Set(&a, 4);
    // Replacing does not delete the object that was there. A caller that gives up the old object
    // has to fetch it before calling Set.
    list.Set(&b, 4);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.Get(4), &b);
    EXPECT_EQ(a.fValue, 1);
    list.Clear(true);
}

// Neighbours across node boundaries at every depth.
TEST_F(IndexedList, NextAndPreviousCrossNodes)
{
    // The four sizes give the depth shifts 0, 8, 16 and 24.
    for (int32_t highest : { 200, 60000, 10000000, 2147483647 }) {
        Counted::sLive = 0;
        VIndexedList list(highest);
        std::vector<int32_t> wanted;
        for (int32_t i : { 1, 2, 255, 256, 257, 511, 65536, 65537, 9999999, 16777216, 16777217, 2147483646, 2147483647 }) {
            // Indexes the tree cannot hold are left out. The list for 200 takes 1, 2, 255 and 256,
            // the last being its full capacity.
            if (i <= list.GetCapacity()) {
                ASSERT_TRUE(list.Set(new Counted(i), i));
                wanted.push_back(i);
            }
        }
        EXPECT_EQ(Indexes(list), wanted) << highest;
        EXPECT_EQ(list.GetCount(), int32_t(wanted.size()));
        std::vector<int32_t> backwards;
        int32_t index = list.GetCapacity();
        // PreviousIndex looks strictly below its start, so the capacity itself needs its own Get.
        // Starting one higher is no way out, since the capacity can already be the largest
        // int32_t.
        if (list.Get(index) != nullptr)
            backwards.push_back(index);
        while (list.PreviousIndex(&index) != nullptr)
            backwards.push_back(index);
        EXPECT_EQ(std::vector<int32_t>(backwards.rbegin(), backwards.rend()), wanted) << highest;
        EXPECT_EQ(static_cast<Counted*>(list.GetLast())->fValue, wanted.back());
        list.Clear(false);
        EXPECT_EQ(Counted::sLive, 0);
    }
}

TEST_F(IndexedList, ObjectLookups)
{
    VIndexedList list(1000);
    Counted a(1);
    Counted b(2);
    Counted c(3);
    Counted outside(4);
    list.Set(&a, 3);
    list.Set(&b, 300);
    list.Set(&c, 301);
    EXPECT_EQ(list.IndexOf(&b), 300);
    // 0 can mean not found because no object is ever stored at index 0.
    EXPECT_EQ(list.IndexOf(&outside), 0);
    EXPECT_EQ(list.Contains(&c), &c);
    EXPECT_EQ(list.Contains(&outside), nullptr);
    EXPECT_EQ(list.GetFirst(), &a);
    EXPECT_EQ(list.GetLast(), &c);
    EXPECT_EQ(list.GetNext(&a), &b);
    EXPECT_EQ(list.GetPrevious(&b), &a);
    EXPECT_EQ(list.GetNext(&c), nullptr);
    EXPECT_EQ(list.GetPrevious(&a), nullptr);
    EXPECT_EQ(list.GetNext(&outside), nullptr);
    int32_t index = 301;
    EXPECT_EQ(list.NextIndex(&index), nullptr);
    // At the end the index stays where it was and is not reset, so the caller still knows the last
    // position.
    EXPECT_EQ(index, 301);

    // The object goes to the index directly beside the other one: 3 - 1 = 2 here and 301 + 1 = 302
    // below. It then sits in two slots, so removing one of the 5 entries leaves 4.
    EXPECT_TRUE(list.PutBefore(&outside, &a));
    EXPECT_EQ(list.Get(2), &outside);
    EXPECT_TRUE(list.PutAfter(&outside, &c));
    EXPECT_EQ(list.Get(302), &outside);
    list.RemoveObject(&b, true);
    EXPECT_EQ(list.Get(300), nullptr);
    EXPECT_EQ(list.GetCount(), 4);
    list.Clear(true);
}

TEST_F(IndexedList, PutBeforeTheFirstIndexDoesNothing)
{
    VIndexedList list(100);
    Counted a(1);
    Counted b(2);
    list.Set(&a, 1);
    // The place before index 1 would be 0, which is not a valid index. The next line fails for
    // another reason: the object to follow is not in the list.
    EXPECT_FALSE(list.PutBefore(&b, &a));
    EXPECT_FALSE(list.PutAfter(&b, &b));
    EXPECT_EQ(list.GetCount(), 1);
    list.Clear(true);
}

TEST_F(IndexedList, InsertGapMovesTheObjectsAbove)
{
    Counted::sLive = 0;
    VIndexedList list(1000);
    Place(list, { 1, 3, 4 });
    // Objects at 3 and above move up by 2, so 3 and 4 go to 5 and 6, while 1 stays. Their values
    // still show the old indexes, which proves that the order was kept.
    EXPECT_TRUE(list.InsertGap(3, 2));
    EXPECT_EQ(Indexes(list), (std::vector<int32_t> { 1, 5, 6 }));
    EXPECT_EQ(Values(list), (std::vector<int32_t> { 1, 3, 4 }));
    EXPECT_TRUE(list.InsertGap(9, 1));  // nothing at or above 8: nothing moves
    EXPECT_EQ(Indexes(list), (std::vector<int32_t> { 1, 5, 6 }));
    list.Clear(false);
    EXPECT_EQ(Counted::sLive, 0);
}

// Objects pushed past the capacity would be lost: the gap is refused.
TEST_F(IndexedList, InsertGapPastTheCapacityMovesNothing)
{
    Counted::sLive = 0;
    VIndexedList list(100);
    Place(list, { 2, 250 });
    // The capacity is 256, and 250 + 10 = 260 lies beyond it. Index 2 would fit at 12, but it
    // stays put as well, so the call moves all or nothing.
    EXPECT_FALSE(list.InsertGap(1, 10));
    EXPECT_EQ(Indexes(list), (std::vector<int32_t> { 2, 250 }));
    list.Clear(false);
}

TEST_F(IndexedList, RemoveRangeDropsAndMovesDown)
{
    Counted::sLive = 0;
    VIndexedList list(1000);
    Place(list, { 1, 2, 3, 5 });
    // Starting at 2, two indexes are dropped and their objects deleted. The object at 5 then moves
    // down by 2 to index 3.
    EXPECT_TRUE(list.RemoveRange(2, 2, false));
    EXPECT_EQ(Counted::sLive, 2);
    EXPECT_EQ(Indexes(list), (std::vector<int32_t> { 1, 3 }));
    EXPECT_EQ(Values(list), (std::vector<int32_t> { 1, 5 }));
    EXPECT_EQ(list.GetCount(), 2);
    list.Clear(false);
    EXPECT_EQ(Counted::sLive, 0);
}

TEST_F(IndexedList, RemoveIndexDeletesUnlessKept)
{
    Counted::sLive = 0;
    VIndexedList list(10);
    Place(list, { 1, 2 });
    list.RemoveIndex(1, false);
    EXPECT_EQ(Counted::sLive, 1);
    // The pointer must be fetched before the removal. With true the object outlives its slot, and
    // the caller has to delete it.
    VObject* kept = list.Get(2);
    list.RemoveIndex(2, true);
    EXPECT_EQ(Counted::sLive, 1);
    delete kept;
    list.RemoveIndex(9, false);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(IndexedList, CopyHoldsTheSameObjects)
{
    Counted::sLive = 0;
    VIndexedList list(100000);
    Place(list, { 1, 70000, 99999 });
    // The copy has nodes of its own but points to the same objects, so emptying a slot in one
    // leaves the other as it was. Once Clear(false) has run on one list, the pointers left in the
    // other must not be followed.
    VIndexedList copy(list);
    EXPECT_EQ(copy.GetDepthShift(), list.GetDepthShift());
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.Get(70000), list.Get(70000));
    copy.Set(nullptr, 1);
    EXPECT_NE(list.Get(1), nullptr);
    list.Clear(false);
    EXPECT_EQ(Counted::sLive, 0);
}

TEST_F(IndexedList, FailedNodeAllocationStoresNothing)
{
    Counted object(1);
    VIndexedList list(16777216);
    // At this depth a single index needs a node on each of four levels. When the memory does not
    // suffice, Set answers false, and neither the count nor a search shows a trace of the attempt.
    LeaveSpare(100);
    EXPECT_FALSE(list.Set(&object, 5));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFirst(), nullptr);
}

TEST_F(IndexedList, IteratorWalksTheOccupiedIndexes)
{
    Counted::sLive = 0;
    VIndexedList list(1000);
    Place(list, { 2, 7 });
    std::unique_ptr<VIndexedIterator> it(list.NewIterator());
    EXPECT_EQ(it->GetIndex(), 0);
    EXPECT_EQ(it->Current(), nullptr);
    EXPECT_EQ(it->Next(), list.Get(2));
    EXPECT_EQ(it->GetIndex(), 2);
    EXPECT_EQ(it->Next(), list.Get(7));
    EXPECT_EQ(it->GetIndex(), 7);
    EXPECT_EQ(it->Next(), nullptr);
    EXPECT_EQ(it->GetIndex(), 0);
    // Index 0 is also the position of a new iterator, so the end is remembered separately.
    // Otherwise this call would start over at index 2.
    EXPECT_EQ(it->Next(), nullptr);  // ended stays ended

    // Setting the list again takes the iterator out of its ended state. From that fresh position
    // Previous begins at the last object, as Next begins at the first.
    it->SetList(&list);
    EXPECT_EQ(it->Previous(), list.Get(7));
    EXPECT_EQ(it->Previous(), list.Get(2));
    EXPECT_EQ(it->Previous(), nullptr);
    // First and Last work from any state, even after a walk has ended.
    EXPECT_EQ(it->First(), list.Get(2));
    EXPECT_EQ(it->Last(), list.Get(7));
    EXPECT_EQ(it->Current(), list.Get(7));

    VIndexedIterator none(nullptr);
    EXPECT_EQ(none.Next(), nullptr);
    EXPECT_EQ(none.First(), nullptr);
    list.Clear(false);
}

TEST_F(IndexedList, IteratorAtTheHighestIndex)
{
    Counted::sLive = 0;
    VIndexedList list(2147483647);
    Place(list, { 1, 2147483647 });
    VIndexedIterator it(&list);
    EXPECT_EQ(it.Last(), list.Get(2147483647));
    // Here index + 1 would overflow, so the step from the highest index has to end the walk before
    // it computes a next one.
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.GetIndex(), 0);
    list.Clear(false);
}

}  // namespace
