/*
 * Exercises the one-based array list, its iterator and its item references. Most list tests fill a
 * list with multiples of ten, run one operation and compare the whole content, copied out as a
 * vector, so a misplaced or stale element shows as well as a wrong count. The owning list is
 * checked by the number of live objects instead. The tree tests share a pair of nested lists,
 * built anew for each test, and move a reference through them, comparing its level and deepest
 * index after a move. Position 0 stands for "no place" throughout, both as an answer and as an
 * argument.
 */
#include "framework/core/VList.h"

#include "CollectionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using collectiontest::Counted;
using collectiontest::MemoryFixture;

class ArrayList : public MemoryFixture { };

// Copies the list through its own lookup, so positions run from 1 up to and including the count.
std::vector<int32_t> Items(const VListOf<int32_t>& list)
{
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        v.push_back(list.GetItem(i));
    return v;
}

// Gives position i the value i * 10, so an expected value names the place it came from: 30 was
// added third.
void Fill(VListOf<int32_t>& list, int32_t n)
{
    for (int32_t i = 1; i <= n; ++i)
        list.Add(i * 10);
}

// An index below 1 inserts at the front and one past the end appends. With three items, 0 acts
// like 1 and 9 acts like 4.
TEST_F(ArrayList, InsertAtClampsAndAnswersTheNewCount)
{
    struct Case {
        int32_t index;
        int32_t result;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        { 0, 4, { 99, 10, 20, 30 } },
        { 1, 4, { 99, 10, 20, 30 } },
        { 3, 4, { 10, 20, 99, 30 } },
        { 4, 4, { 10, 20, 30, 99 } },
        { 9, 4, { 10, 20, 30, 99 } },
    };
    for (const Case& c : cases) {
        // Each case needs a fresh list, since the insertion changes it.
        VArrayListOf<int32_t> list;
        Fill(list, 3);
        EXPECT_EQ(list.InsertAt(99, c.index), c.result);
        EXPECT_EQ(Items(list), c.expected) << c.index;
    }
}

TEST_F(ArrayList, UniqueRefusesAnEqualElement)
{
    VArrayListOf<int32_t> list;
    Fill(list, 3);
    list.SetUnique(true);
    // The refused Add answers the position of the equal element already there, 2 for the value 20,
    // and not the new count. A caller has to compare counts to tell whether anything was added.
    EXPECT_EQ(list.Add(20), 2);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.Add(40), 4);
}

// For int32_t the null element is 0, so a stored 0 could not be told from a miss; the values used
// here are all nonzero. GetNext and GetPrevious take an element, not a position.
TEST_F(ArrayList, LookupsAnswerTheNullElementOutsideTheList)
{
    VArrayListOf<int32_t> list;
    Fill(list, 3);
    EXPECT_EQ(list.GetItem(0), 0);
    EXPECT_EQ(list.GetItem(4), 0);
    EXPECT_EQ(list.GetNext(30), 0);
    EXPECT_EQ(list.GetPrevious(10), 0);
    EXPECT_EQ(list.GetNext(10), 20);
    EXPECT_EQ(list.GetPrevious(30), 20);
    EXPECT_EQ(list.FindItem(77), 0);
    EXPECT_EQ(list.IndexOf(30), 3);
    list.SetItem(5, 9);  // outside: nothing
    list.RemoveAt(9, false);
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 10, 20, 30 }));
}

TEST_F(ArrayList, InsertAfterAndBefore)
{
    VArrayListOf<int32_t> list;
    Fill(list, 3);
    // The new element comes first and the one to find second: 25 goes in behind 20.
    list.InsertAfter(25, 20);
    list.InsertBefore(5, 10);
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 5, 10, 20, 25, 30 }));
    list.Remove(25, true);
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 5, 10, 20, 30 }));
}

TEST_F(ArrayList, SetCountGrowsWithZerosAndShrinks)
{
    VArrayListOf<int32_t> list;
    Fill(list, 3);
    list.RemoveAt(3, true);  // leaves 30 in the spare bytes
    // The count goes from 2 to 4. Position 3 must read 0 although 30 was stored there before, so
    // growing has to clear the bytes it takes back into use.
    EXPECT_TRUE(list.SetCount(4, true));
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 10, 20, 0, 0 }));
    EXPECT_TRUE(list.SetCount(1, true));
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 10 }));
    EXPECT_EQ(list.GetCapacity(), 1);
}

TEST_F(ArrayList, RemoveRangeOnlyWithinTheCount)
{
    VArrayListOf<int32_t> list;
    Fill(list, 5);
    // Positions 4 to 6 would be needed but only 5 exist. The range is refused as a whole, not cut
    // down to 4 and 5.
    list.RemoveRange(4, 3, true);  // passes the count: nothing
    list.RemoveRange(0, 1, true);
    EXPECT_EQ(list.GetCount(), 5);
    // Takes out positions 2, 3 and 4, that is 20, 30 and 40.
    list.RemoveRange(2, 3, true);
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 10, 50 }));
}

TEST_F(ArrayList, OwningListDeletesWithoutKeep)
{
    Counted::sLive = 0;
    {
        VArrayListPtrOf<Counted*> list;
        for (int i = 0; i < 4; ++i)
            list.Add(new Counted(i));
        list.RemoveAt(1, false);
        EXPECT_EQ(Counted::sLive, 3);
        // The pointer is fetched before the removal, because a kept object leaves the list alive
        // and the caller must delete it.
        Counted* kept = list.GetItem(1);
        list.RemoveAt(1, true);
        EXPECT_EQ(Counted::sLive, 3);
        delete kept;
        // Two objects are left in the list here, and removing without keep deletes both.
        list.RemoveAll(false);
        EXPECT_EQ(Counted::sLive, 0);
    }
}

TEST_F(ArrayList, CopiesAreIndependent)
{
    VArrayListOf<int32_t> list;
    Fill(list, 3);
    VArrayListOf<int32_t> copy(list);
    // The value comes first, then the position: 7 is stored at position 1.
    copy.SetItem(7, 1);
    EXPECT_EQ(list.GetItem(1), 10);
    EXPECT_EQ(copy.GetItem(1), 7);
    list = copy;
    EXPECT_EQ(list.GetItem(1), 7);
}

TEST_F(ArrayList, FailedGrowthAnswersZero)
{
    VArrayListOf<int32_t> list;
    LeaveSpare(16);
    // Positions start at 1, so 0 can report the failure. The count must not move when the storage
    // could not grow.
    EXPECT_EQ(list.Add(1), 0);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ArrayList, IteratorWalksBothWays)
{
    VArrayListOf<int32_t> one;
    one.Add(5);
    // Started with -1, the iterator is on no element yet: Next begins at the first one, and
    // Previous, further down, at the last.
    std::unique_ptr<VIteratorOf<int32_t>> it(one.NewIterator(-1));
    EXPECT_EQ(it->Next(), 5);
    EXPECT_EQ(it->Current(), 5);
    // Running off the end answers the null element and puts the position back to 0.
    EXPECT_EQ(it->Next(), 0);
    EXPECT_EQ(it->GetPosition(), 0);

    VArrayListOf<int32_t> three;
    Fill(three, 3);
    std::unique_ptr<VIteratorOf<int32_t>> back(three.NewIterator(-1));
    EXPECT_EQ(back->Previous(), 30);
    EXPECT_EQ(back->Previous(), 20);
    // Seek looks for the element 10 and answers its position, so the Previous that follows has
    // nothing in front of it.
    EXPECT_EQ(back->Seek(10), 1);
    EXPECT_EQ(back->Previous(), 0);
    back->SetPosition(7);
    EXPECT_EQ(back->GetPosition(), 0);
}

// Items 1 ... 5 with a sub-list of three on item 2: the tree has eight items.
class ItemTree : public MemoryFixture {
protected:
    void SetUp() override
    {
        MemoryFixture::SetUp();
        top = std::make_unique<VArrayListOf<int32_t>>();
        sub = std::make_unique<VArrayListOf<int32_t>>();
        Fill(*top, 5);
        Fill(*sub, 3);
        // The reference is only needed to attach the sub-list and goes away when SetUp ends; the
        // attachment stays in the list. The fixture keeps owning both lists.
        std::unique_ptr<VItemRef> at2(top->NewItemRefAt(2, 1));
        at2->AttachChildList(sub.get());
    }
    void TearDown() override
    {
        // Members would otherwise live until after TearDown, so the lists are freed by hand before
        // the base fixture is torn down.
        top.reset();
        sub.reset();
        MemoryFixture::TearDown();
    }
    // The reference's place: (level, index at the deepest level).
    static std::pair<int32_t, int32_t> Place(const VItemRef& ref)
    {
        const VItemRef* deepest = ref.Deepest();
        return { ref.GetLevel(), deepest->GetIndex() };
    }

    std::unique_ptr<VArrayListOf<int32_t>> top;
    std::unique_ptr<VArrayListOf<int32_t>> sub;
};

TEST_F(ItemTree, CountsAndGoesToTreeItems)
{
    EXPECT_EQ(top->GetTotalCount(), 8);
    // Tree items count a sub-list right after its owner: 1 and 2, then the three sub-items as 3 to
    // 5, then top items 3 to 5 as 6 to 8. Item 7 is therefore top item 4, and item 4 is the second
    // sub-item.
    std::unique_ptr<VItemRef> ref(top->NewItemRefAt(7, 0));
    EXPECT_EQ(Place(*ref), std::make_pair(1, 4));
    ref->Navigate(4, 0);
    EXPECT_EQ(Place(*ref), std::make_pair(2, 2));
    EXPECT_FALSE(ref->IsDeepestOutOfRange());
    ref->Navigate(2, 0);
    EXPECT_EQ(Place(*ref), std::make_pair(1, 2));
    EXPECT_TRUE(ref->HasChildren());
}

TEST_F(ItemTree, StepsThroughThePreOrder)
{
    std::unique_ptr<VItemRef> ref(top->NewItemRefAt(2, 1));
    ref->Navigate(0, 4);
    EXPECT_EQ(Place(*ref), std::make_pair(2, 1));
    ref->Navigate(0, 4);
    ref->Navigate(0, 4);
    EXPECT_EQ(Place(*ref), std::make_pair(2, 3));
    // Stepping past the last sub-item climbs back to the top level, at the item after the owner.
    ref->Navigate(0, 4);
    EXPECT_EQ(Place(*ref), std::make_pair(1, 3));
    ref->Navigate(0, 5);
    EXPECT_EQ(Place(*ref), std::make_pair(2, 3));
    // Goes from the third sub-item up to the item that owns the sub-list.
    ref->Navigate(0, 12);
    EXPECT_EQ(Place(*ref), std::make_pair(1, 2));
}

TEST_F(ItemTree, ClampsWithTheOutOfRangeFlag)
{
    // The index is brought to the nearest existing item, 0 to 1 and 9 to 5, and the flag records
    // that the request lay outside.
    std::unique_ptr<VItemRef> ref(top->NewItemRefAt(0, 1));
    EXPECT_EQ(ref->GetIndex(), 1);
    EXPECT_TRUE(ref->IsDeepestOutOfRange());
    ref->Navigate(9, 1);
    EXPECT_EQ(ref->GetIndex(), 5);
    EXPECT_TRUE(ref->IsDeepestOutOfRange());
    ref->Navigate(0, 6);
    EXPECT_TRUE(ref->IsDeepestOutOfRange());
    EXPECT_TRUE(ref->IsLast());

    VArrayListOf<int32_t> empty;
    // An empty list has no item to clamp to, so the index stays 0.
    std::unique_ptr<VItemRef> none(empty.NewItemRefAt(0, 1));
    EXPECT_EQ(none->GetIndex(), 0);
    EXPECT_TRUE(none->IsDeepestOutOfRange());
}

TEST_F(ItemTree, ClonesTheWholeChain)
{
    // Tree item 5 is the third sub-item, so the copied reference has two levels to reproduce.
    std::unique_ptr<VItemRef> ref(top->NewItemRefAt(5, 0));
    std::unique_ptr<VItemRef> copy(ref->Clone());
    EXPECT_EQ(Place(*copy), Place(*ref));
    EXPECT_EQ(copy->GetTag(), -1);
}

}  // namespace
