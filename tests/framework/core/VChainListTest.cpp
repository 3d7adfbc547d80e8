/*
 * Exercises a linked list with positions counted from 1, along with its iterators, item references
 * and sort. Most tests build a small list, change it and compare the whole content or both ends,
 * since a broken link may show from one direction only. An iterator's position is -1 before the
 * start, 1 to the count on an element, and 0 once it has ended. For integer lists 0 is also the
 * answer when there is no element, so the tests often check the position as well as the value.
 */
#include "framework/core/VChainList.h"

#include "CollectionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using collectiontest::Counted;
using collectiontest::MemoryFixture;

class ChainList : public MemoryFixture { };

// Copies the list by position, from 1 up to and including the count.
std::vector<int32_t> Items(const VChainListOf<int32_t>& list)
{
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        v.push_back(list.GetItem(i));
    return v;
}

TEST_F(ChainList, InsertAtPositions)
{
    struct Case {
        int32_t position;
        int32_t landsAt;
    };
    // Position 0 is taken as 1, and anything past the end appends: 40 in a list of three lands at
    // 4.
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 40, 4 } };
    for (const Case& c : cases) {
        VChainListOf<int32_t> list(-1);
        for (int32_t v : { 10, 20, 30 })
            list.AddLast(v);
        list.InsertAt(99, c.position);
        EXPECT_EQ(list.GetCount(), 4);
        EXPECT_EQ(list.IndexOf(99), c.landsAt) << c.position;
        // The links agree both ways.
        EXPECT_EQ(list.GetPrevious(list.GetLast()), list.GetItem(3));
        EXPECT_EQ(list.GetNext(list.GetFirst()), list.GetItem(2));
    }
}

TEST_F(ChainList, UniqueIsCheckedByAddingButNotByInsertAfter)
{
    VChainListOf<int32_t> list(-1);
    list.SetUnique(true);
    list.AddLast(1);
    list.AddLast(2);
    // The next three calls each bring a value already present and are ignored, so the count stays
    // 2.
    list.AddLast(2);
    list.AddFirst(1);
    list.InsertAt(2, 1);
    EXPECT_EQ(list.GetCount(), 2);
    // Inserting relative to an element skips the unique check: 1, 2 becomes 1, 2, 2 and then 1, 1,
    // 2, 2.
    list.InsertAfter(2, 1);
    list.InsertBefore(1, 2);
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 1, 1, 2, 2 }));
}

// Zero is an element like any other for the unique check.
TEST_F(ChainList, UniqueRefusesASecondZero)
{
    VChainListOf<int32_t> list(-1);
    list.SetUnique(true);
    // A lookup that finds nothing also answers 0, so the check cannot use the value 0 to mean
    // absent.
    list.AddLast(0);
    list.AddLast(0);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(ChainList, InsertNextToAnAbsentElementAppends)
{
    VChainListOf<int32_t> list(-1);
    list.AddLast(1);
    // The element to insert comes first and the one to look for second. As 42 is not in the list,
    // even the insert before it goes to the end.
    list.InsertAfter(5, 42);
    list.InsertBefore(6, 42);
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 1, 5, 6 }));
}

TEST_F(ChainList, RemovalsRelinkTheEnds)
{
    VChainListOf<int32_t> list(-1);
    for (int32_t v : { 1, 2, 3, 4 })
        list.AddLast(v);
    // Positions shift after a removal: without the 1, position 3 is the element 4. Position 7 and
    // value 9 do not exist, and removing them does nothing.
    list.RemoveAt(1, true);
    list.RemoveAt(3, true);
    list.RemoveAt(7, true);
    list.Remove(9, true);
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 2, 3 }));
    EXPECT_EQ(list.GetFirst(), 2);
    EXPECT_EQ(list.GetLast(), 3);
    list.Remove(2, true);
    list.Remove(3, true);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetFirst(), 0);
    // Adding to a list that was emptied must set both ends again, not only the first.
    list.AddFirst(8);
    EXPECT_EQ(list.GetLast(), 8);
}

TEST_F(ChainList, OwningListDeletesTheRemovedObject)
{
    // The counter of live objects is static, so it is reset before this test counts.
    Counted::sLive = 0;
    VChainListPtrOf<VObject*> list;
    VObject* second = new Counted(2);
    list.AddLast(new Counted(1));
    list.AddLast(second);
    list.AddLast(new Counted(3));
    // With false the list deletes the object it removes; with true it only lets go of it, and the
    // caller must delete it.
    list.RemoveAt(2, false);
    EXPECT_EQ(Counted::sLive, 2);
    EXPECT_EQ(list.IndexOf(second), 0);

    // The pointer is fetched before the removal, because afterwards the list no longer leads to
    // the object.
    VObject* first = list.GetFirst();
    list.RemoveAt(1, true);
    EXPECT_EQ(Counted::sLive, 2);
    delete first;
    list.RemoveAll(false);
    EXPECT_EQ(Counted::sLive, 0);
}

TEST_F(ChainList, SetItemReplacesWithinTheCount)
{
    VChainListOf<int32_t> list(-1);
    list.AddLast(1);
    list.AddLast(2);
    // The value comes first, then the position. Position 3 is past the count of two, so the 9 is
    // dropped and not appended.
    list.SetItem(7, 2);
    list.SetItem(9, 3);
    EXPECT_EQ(Items(list), (std::vector<int32_t> { 1, 7 }));
}

TEST_F(ChainList, NewIteratorStartsBeforeTheFirst)
{
    VChainListOf<int32_t> list(-1);
    for (int32_t v : { 10, 20, 30 })
        list.AddLast(v);
    // The caller owns the new iterator. Asking for the current element while the position is -1
    // moves it onto the first one.
    std::unique_ptr<VIteratorOf<int32_t>> it(list.NewIterator(-1));
    EXPECT_EQ(it->GetPosition(), -1);
    EXPECT_EQ(it->Current(), 10);
    EXPECT_EQ(it->GetPosition(), 1);
    EXPECT_EQ(it->Next(), 20);
    EXPECT_EQ(it->GetPosition(), 2);
    EXPECT_EQ(it->Next(), 30);
    EXPECT_EQ(it->Next(), 0);
    EXPECT_EQ(it->GetPosition(), 0);
    EXPECT_EQ(it->Next(), 0);  // an ended iterator stays ended
    EXPECT_EQ(it->Previous(), 0);
    // Restarting brings an ended iterator back to the first element.
    EXPECT_EQ(RestartIteration(*it), 1);
    EXPECT_EQ(it->Current(), 10);
    VChainListOf<int32_t> empty(-1);
    std::unique_ptr<VIteratorOf<int32_t>> none(empty.NewIterator(-1));
    EXPECT_EQ(RestartIteration(*none), 0);
}

TEST_F(ChainList, IteratorBackwardsAndByPosition)
{
    VChainListOf<int32_t> list(-1);
    for (int32_t v : { 10, 20, 30, 40, 50 })
        list.AddLast(v);
    // Going backwards from an iterator that has not started begins at the last element.
    VChainIteratorOf<int32_t> it(&list);
    EXPECT_EQ(it.Previous(), 50);
    EXPECT_EQ(it.GetPosition(), 5);
    EXPECT_EQ(it.Previous(), 40);

    const std::pair<int32_t, int32_t> positions[] = { { 1, 10 }, { 2, 20 }, { 3, 30 }, { 4, 40 }, { 5, 50 } };
    for (auto [n, value] : positions) {
        it.SetPosition(n);
        EXPECT_EQ(it.Current(), value) << n;
        EXPECT_EQ(it.GetPosition(), n);
    }
    // One past the count ends the iterator, while -1 puts it back before the start, so that Next
    // gives the first element again.
    it.SetPosition(6);
    EXPECT_EQ(it.GetPosition(), 0);
    EXPECT_EQ(it.Current(), 0);
    it.SetPosition(-1);
    EXPECT_EQ(it.GetPosition(), -1);
    EXPECT_EQ(it.Next(), 10);

    // Seek returns the position found and leaves the iterator there, so Next continues with 50. A
    // value that is not found ends the iterator, but First and Last still work from that state.
    EXPECT_EQ(it.Seek(40), 4);
    EXPECT_EQ(it.Next(), 50);
    EXPECT_EQ(it.Seek(99), 0);
    EXPECT_EQ(it.GetPosition(), 0);
    EXPECT_EQ(it.First(), 10);
    EXPECT_EQ(it.Last(), 50);
    EXPECT_EQ(it.Next(), 0);
}

TEST_F(ChainList, SetPositionPastThreeEndsTheIterator)
{
    VChainListOf<int32_t> list(-1);
    for (int32_t v : { 1, 2, 3 })
        list.AddLast(v);
    // A start position beyond the three elements gives an iterator that has already ended, and
    // setting position 0 keeps it so.
    std::unique_ptr<VIteratorOf<int32_t>> it(list.NewIterator(5));
    EXPECT_EQ(it->GetPosition(), 0);
    EXPECT_EQ(it->Current(), 0);
    it->SetPosition(0);
    EXPECT_EQ(it->GetPosition(), 0);
}

TEST_F(ChainList, EmptyListAndNullList)
{
    VChainListOf<int32_t> list(-1);
    VChainIteratorOf<int32_t> it(&list);
    EXPECT_EQ(it.First(), 0);
    EXPECT_EQ(it.GetPosition(), 0);
    it.SetList(&list);
    EXPECT_EQ(it.Last(), 0);
    EXPECT_EQ(it.GetPosition(), 0);
    it.SetList(&list);
    EXPECT_EQ(it.Next(), 0);
    EXPECT_EQ(it.GetPosition(), 0);

    // Without a list the iterator counts as ended from the start: its position is 0, not -1.
    VChainIteratorOf<int32_t> none(nullptr);
    EXPECT_EQ(none.GetPosition(), 0);
    EXPECT_EQ(none.Next(), 0);
}

// The order field records the place in the input, so elements with equal keys can be told apart
// after sorting.
struct Tagged {
    int32_t key;
    int32_t order;
};

// Compares the key alone and returns 0 for ties, leaving their order to the sort. The context
// points to the test's call counter.
int ByKey(const Tagged* a, const Tagged* b, void* context)
{
    ++*static_cast<int*>(context);
    return a->key > b->key ? 1 : (a->key < b->key ? -1 : 0);
}

TEST_F(ChainList, SortIsStable)
{
    VChainListOf<Tagged> list(-1);
    const Tagged input[] = { { 3, 0 }, { 1, 1 }, { 3, 2 }, { 2, 3 }, { 1, 4 }, { 3, 5 } };
    for (const Tagged& t : input)
        list.AddLast(t);
    int calls = 0;
    list.Sort(ByKey, &calls);
    EXPECT_GT(calls, 0);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int32_t i = 1; i <= list.GetCount(); ++i)
        got.emplace_back(list.GetItem(i).key, list.GetItem(i).order);
    // Equal keys keep their input order: key 3 came in as 0, 2, 5 and must come out that way.
    const std::vector<std::pair<int32_t, int32_t>> expected = { { 1, 1 }, { 1, 4 }, { 2, 3 }, { 3, 0 }, { 3, 2 }, { 3, 5 } };
    EXPECT_EQ(got, expected);
}

TEST_F(ChainList, ItemReferencesOfAChain)
{
    VChainListOf<int32_t> list(-1);
    for (int32_t v : { 1, 2, 3 })
        list.AddLast(v);
    std::unique_ptr<VItemRef> ref(list.NewItemRefAt(3, 1));
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(ref->IsLast());
    EXPECT_FALSE(ref->IsFirst());
    EXPECT_EQ(ref->GetList(), &list);
    // The clone is an object of its own, deleted separately, and refers to the same position.
    std::unique_ptr<VItemRef> copy(ref->Clone());
    EXPECT_EQ(copy->GetIndex(), 3);
    EXPECT_EQ(copy->GetTag(), -1);
}

}  // namespace
