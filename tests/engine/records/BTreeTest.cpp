// The B-tree against its shapes, a multiset of random keys of every key type, and the
// queries that read it; the pages written to a real file and read back.
#include "engine/records/BTree.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"

#include "tests/engine/records/IndexFixture.h"

#include <algorithm>
#include <random>

namespace {

using enginetest::IndexFixture;

// A key with the record it belongs to. The two together identify an entry, so one key may occur
// under several records and one record under several keys.
struct Pair {
    KeyValue key;
    int32_t record;
};

// The oracle: pairs in the strict order (equal keys by record number).
struct Multiset {
    // Sorted by Before at all times; the binary searches in Insert and Erase depend on it.
    std::vector<Pair> pairs;
    static bool Before(const Pair& a, const Pair& b)
    {
        // The strict comparison breaks a tie between equal keys by record number and yields 2 when
        // the left side comes earlier, so (10, 3) stands before (10, 7).
        return CompareKey(a.key, KeyEntry { b.record, -1, b.key }, a.record, true) == 2;
    }
    void Insert(const Pair& p) { pairs.insert(std::upper_bound(pairs.begin(), pairs.end(), p, Before), p); }
    bool Erase(const Pair& p)
    {
        auto it = std::lower_bound(pairs.begin(), pairs.end(), p, Before);
        // lower_bound stops at the first pair that is not before p. If p is before that one, p
        // itself is absent and the vector stays as it was.
        if (it == pairs.end() || Before(p, *it))
            return false;
        pairs.erase(it);
        return true;
    }
    // Records whose keys lie in [low, high] by the tolerant comparison.
    std::vector<int32_t> Range(const KeyValue& low, const KeyValue& high) const
    {
        std::vector<int32_t> out;
        for (const Pair& p : pairs) {
            KeyEntry e { p.record, -1, p.key };
            // Both bounds stand on the left of the comparison: 2 for low means low is less than
            // the key, 1 for high means high is greater. With 0 for equal, the test below keeps
            // both ends of the range.
            int16_t lo = CompareKey(low, e, -1, false), hi = CompareKey(high, e, -1, false);
            if ((lo == 0 || lo == 2) && (hi == 0 || hi == 1))
                out.push_back(p.record);
        }
        // A query answers with a set of records in ascending order. One record can have two keys
        // in the range, so its number is reduced to a single entry before results are compared.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
};

// The ranges are narrow, so equal keys under different records come up often: type 6 has two
// values and type 8 has 101. Runs of equal keys and the order by record number are therefore
// exercised too.
KeyValue RandomKey(uint8_t type, std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    switch (type) {
    case 0: {
        std::string s;
        // At most five letters from a to d, so many keys are prefixes of others.
        for (int i = pick(0, 5); i > 0; --i)
            s += char('a' + pick(0, 3));
        return AlphaKey(s.c_str());
    }
    case 1:
        // Multiples of one half are exact in binary floating point, so rounding cannot blur which
        // keys are equal.
        return RealKey(pick(-40, 40) * 0.5);
    case 4:
        // Days end at 28, which exists in every month, so each draw is a valid date.
        return DateKey(int16_t(pick(1, 28)), int16_t(pick(1, 12)), int16_t(pick(1998, 2003)));
    case 6:
        return NumberKey(6, pick(0, 1));
    case 8:
        return NumberKey(8, pick(-50, 50));
    case 9:
    case 11:
        return NumberKey(type, pick(-100000, 100000) * 1000);
    default:
        // Keys differ by multiples of 2^40 or by a few units: 8 and 3 give 8,796,093,022,211. A
        // comparison that used only the low 32 bits, or lost the last digits, would misorder them.
        return NumberKey(25, (int64_t(pick(-8, 8)) << 40) + pick(-3, 3));
    }
}

// Works on the index the caller has entered and reads the answer from the shared query sets, so a
// later query changes what those sets hold.
std::vector<int32_t> Query(int16_t table, const KeyValue& low, const KeyValue& high)
{
    QueryBounds b;
    b.low = low;
    b.high = high;
    QueryIndex(table, b);
    return CurrentQuerySets().main.Records();
}

class BTreeTest : public IndexFixture {
protected:
    // Leaves the new index claimed, so that calls working on the current index can follow; the
    // caller ends with LeaveIndexAccess. With d = 2 a page holds at most four keys and, unless it
    // is the root, at least two. The number returned counts from 1, while IndexDescriptors counts
    // from 0.
    int16_t Claim(uint8_t type, int32_t d)
    {
        int16_t index = AddIndex(type, d);
        EXPECT_TRUE(EnterIndexAccess(index));
        return index;
    }
    // Lists the entries of this one page without its children, so for a root above leaves it shows
    // only the promoted keys. It reads value.i16 and so suits only indexes of 16-bit integers. The
    // page is released before the copied pairs are returned.
    std::vector<std::pair<int32_t, int32_t>> LeafOf(int32_t page)
    {
        Handle h = nullptr;
        EXPECT_EQ(0, GetIndexPage(page, &h));
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const KeyEntry& e : PageEntries(h))
            out.push_back({ e.value.i16, e.record });
        ReleaseIndexPage(h);
        return out;
    }
    IndexShape Shape()
    {
        IndexShape s;
        EXPECT_TRUE(MeasureIndex(s));
        return s;
    }
};

TEST_F(BTreeTest, SplitsPromoteTheMiddleAndEqualKeysGoByRecordNumber)
{
    Claim(8, 2);
    EngineProcess& ep = CurrentEngineProcess();
    InsertIndexKey(NumberKey(8, 30), 1);
    // The first key creates the root page; -1 stands for a tree without pages.
    ASSERT_NE(-1, ep.rootPage);
    EXPECT_EQ(1, Shape().keys);
    InsertIndexKey(NumberKey(8, 10), 7);
    InsertIndexKey(NumberKey(8, 10), 3);
    InsertIndexKey(NumberKey(8, 20), 2);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>> { { 10, 3 }, { 10, 7 }, { 20, 2 }, { 30, 1 } }),
              LeafOf(ep.rootPage));
    // The fifth key splits the full root: the middle pair (by key, then record) rises.
    InsertIndexKey(NumberKey(8, 10), 5);
    // In order the five are (10, 3), (10, 5), (10, 7), (20, 2), (30, 1). The third rises into a
    // new root and two stay on each side. The smallest page is 2 although the root holds one key,
    // so the root is not counted there.
    IndexShape s = Shape();
    EXPECT_EQ(3, s.pages);
    EXPECT_EQ(2, s.depth);
    EXPECT_EQ(2, s.smallestPage);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>> { { 10, 7 } }), LeafOf(ep.rootPage));
    // Taken while the index is still current, because CheckIndex is called by number once access
    // has been left.
    int16_t index = ep.currentIndex;
    LeaveIndexAccess();
    EXPECT_TRUE(CheckIndex(index));
}

TEST_F(BTreeTest, DeletingMergesLeavesAndFreesPagesOntoTheFreeList)
{
    int16_t index = Claim(8, 2);
    EngineProcess& ep = CurrentEngineProcess();
    for (int v = 1; v <= 5; ++v)
        InsertIndexKey(NumberKey(8, v), v);
    ASSERT_EQ(2, Shape().depth);
    // Root [3] stands above leaves [1, 2] and [4, 5]. Its number is kept now because the merge
    // gives the tree another root.
    int32_t oldRoot = ep.rootPage;
    DeleteIndexKey(NumberKey(8, 9), 9); // absent: nothing changes
    DeleteIndexKey(NumberKey(8, 3), 4); // same key, other record: absent too
    EXPECT_EQ(5, Shape().keys);
    // This leaves [2] alone, below the minimum of two, and the sibling has no key to spare. Both
    // leaves and the separator 3 join into [2, 3, 4, 5], exactly a full page.
    DeleteIndexKey(NumberKey(8, 1), 1);
    // The leaves merged under a root left without keys: the merged leaf is the root,
    // the old root's number heads the free-page list, the freed right leaf after it.
    IndexShape s = Shape();
    EXPECT_EQ(1, s.depth);
    EXPECT_EQ(4, s.keys);
    EXPECT_EQ(oldRoot, ep.freeListHead);
    // The address entry of a free page holds the next free page's number negated. So -next is the
    // freed right leaf, whose own entry carries the end mark.
    int32_t next = gEngineDataFile.ReadIndexPageAddress(index, oldRoot);
    ASSERT_LT(next, 0);
    EXPECT_EQ(kFreePageListEnd, gEngineDataFile.ReadIndexPageAddress(index, -next));
    // A new page takes the head of the list.
    int32_t page = -1;
    Handle h = nullptr;
    ASSERT_EQ(0, NewIndexPage(&page, &h));
    EXPECT_EQ(oldRoot, page);
    EXPECT_EQ(-next, ep.freeListHead);
    // The page was taken only to see its number and was never linked into the tree, so its handle
    // is given up.
    DisposeCacheHandle(h);
    for (int v = 2; v <= 5; ++v)
        DeleteIndexKey(NumberKey(8, v), v);
    EXPECT_EQ(-1, ep.rootPage);
    LeaveIndexAccess();
    // The empty root must reach the index's descriptor too, not just the process's own rootPage.
    EXPECT_EQ(-1, IndexDescriptors()[0].root);
    EXPECT_TRUE(CheckIndex(index));
}

TEST_F(BTreeTest, RandomKeysOfEveryTypeMatchAMultiset)
{
    const uint8_t types[] = { 0, 1, 4, 6, 8, 9, 11, 25 };
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(20261231);
    for (uint8_t type : types) {
        for (int32_t d : { 2, 0 }) {
            int16_t index = AddIndex(type, d);
            Multiset oracle;
            // The same pairs as the oracle, unsorted, so that a random one can be picked by
            // position.
            std::vector<Pair> live;
            for (int batch = 0; batch < 6; ++batch) {
                ASSERT_TRUE(EnterIndexAccess(index));
                int ops = d == 2 ? 120 : 700;
                for (int op = 0; op < ops; ++op) {
                    // Even batches remove three times in ten and odd ones six in ten, so the tree
                    // grows and shrinks in turn: 120 operations add about 48 pairs, the next 120
                    // take away about 24. An empty list forces an insertion.
                    bool remove = !live.empty() && std::uniform_int_distribution<int>(0, 9)(rng) < (batch % 2 ? 6 : 3);
                    if (remove) {
                        size_t i = std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng);
                        DeleteIndexKey(live[i].key, live[i].record);
                        ASSERT_TRUE(oracle.Erase(live[i]));
                        live.erase(live.begin() + long(i));
                    } else {
                        Pair p { RandomKey(type, rng), std::uniform_int_distribution<int32_t>(0, 3000)(rng) };
                        Pair probe = p;
                        // Erase doubles as the membership test. A pair already present is put back
                        // and not sent to the tree, so tree, oracle and live list keep holding the
                        // same pairs.
                        if (oracle.Erase(probe))
                            oracle.Insert(probe); // one pair once: keep the oracle honest
                        else {
                            InsertIndexKey(p.key, p.record);
                            oracle.Insert(p);
                            live.push_back(p);
                        }
                    }
                }
                ASSERT_FALSE(CurrentEngineProcess().abortFlag);
                IndexShape s = Shape();
                EXPECT_EQ(int32_t(oracle.pairs.size()), s.keys);
                if (s.pages > 1) {
                    // The minimum is read from the descriptor, as d is 0 in half of the runs and
                    // would be no bound. A single page is the root, which may hold fewer keys.
                    EXPECT_GE(s.smallestPage, int32_t(IndexDescriptors()[size_t(index - 1)].halfCapacity));
                }
                for (int q = 0; q < 12; ++q) {
                    KeyValue a = RandomKey(type, rng), b = RandomKey(type, rng);
                    // Record -1 against 0 makes equal keys compare as less, so only a truly
                    // greater a is swapped.
                    if (CompareKey(a, KeyEntry { 0, -1, b }, -1, true) == 1)
                        std::swap(a, b);
                    ASSERT_EQ(oracle.Range(a, b), Query(3000, a, b)) << "type " << int(type);
                    KeyValue probe = a;
                    int32_t found = FindIndexKey(probe);
                    // Several records may hold the key and FindIndexKey may return any of them, so
                    // membership is tested, not one fixed number. Range returns sorted records, as
                    // binary_search requires.
                    std::vector<int32_t> equal = oracle.Range(a, a);
                    if (equal.empty()) {
                        EXPECT_EQ(-1, found);
                    } else {
                        EXPECT_TRUE(std::binary_search(equal.begin(), equal.end(), found)) << found;
                    }
                }
                LeaveIndexAccess();
                ASSERT_TRUE(CheckIndex(index)) << "type " << int(type) << " batch " << batch;
                // Batches 4 and 5 then go on changing the tree from the pages read back.
                if (batch == 3) {
                    // Written to the file and read back, the tree answers alike.
                    FlushAndForget();
                    ASSERT_TRUE(CheckIndex(index));
                }
            }
            FreeQuerySets();
        }
    }
}

TEST_F(BTreeTest, QueriesTakeTheirScansAndStopAtTheLimit)
{
    Claim(0, 2);
    EXPECT_TRUE(Query(10, AlphaKey("a"), AlphaKey("z")).empty()); // an empty index
    // A word's position in the array is its record number.
    const char* words[] = { "abc", "abd", "xab", "b", "@", "ab", "cab", "ba" };
    for (int i = 0; i < 8; ++i)
        InsertIndexKey(AlphaKey(words[i]), i);
    struct Case {
        const char* low;
        const char* high;
        std::vector<int32_t> records;
    };
    // The @ stands for any run of letters: "@ab" finds xab, ab and cab. From "b" to "bz" only b
    // and ba qualify; cab merely contains a b and stays out.
    for (const Case& c : std::vector<Case> {
             { "ab@", "ab@", { 0, 1, 5 } },  // range scan over the prefix
             { "@ab", "@ab", { 2, 5, 6 } },  // pattern scan over every key
             { "@", "@", { 0, 1, 2, 3, 4, 5, 6, 7 } }, // the range scan, matching every key
             { "b", "bz", { 3, 7 } },
         })
        EXPECT_EQ(c.records, Query(10, AlphaKey(c.low), AlphaKey(c.high))) << c.low;
    LeaveIndexAccess();

    Claim(8, 2);
    // Each value from 0 to 3 gets ten records; value 1 has 1, 5, 9 and so on up to 37.
    for (int i = 0; i < 40; ++i)
        InsertIndexKey(NumberKey(8, i % 4), i);
    // Forty records match and the query stops at ten. A limit of 0 means no limit, as the twenty
    // records found next show.
    QueryLimit() = 10;
    EXPECT_EQ(10u, Query(40, NumberKey(8, 0), NumberKey(8, 3)).size());
    QueryLimit() = 0;
    EXPECT_EQ(20u, Query(40, NumberKey(8, 1), NumberKey(8, 2)).size());

    // By array (unsorted values) and by the process's bounds, through a field.
    int16_t index = CurrentEngineProcess().currentIndex;
    // The next two queries reach the index through the field's index number, so the test gives up
    // its own claim first and takes it again after them.
    LeaveIndexAccess();
    Handle fa = NewFieldArray(1, { { kFieldIntegerValue, 0, index, kFieldFlagIndexed } });
    int32_t count = -1;
    gEngineQueries.SetVariableToLong = [&](void* variable, int32_t value) {
        EXPECT_EQ(&count, variable);
        count = value;
    };
    ProcessQueryDestination() = { 3, "", &count };
    // No key is 7, while 3 and 1 have ten records each, which makes 20.
    ASSERT_TRUE(QueryWithArray(fa, 1, 40, { NumberKey(8, 7), NumberKey(8, 3), NumberKey(8, 1) }));
    EXPECT_EQ(20, count);
    EXPECT_EQ(0, CurrentQuerySets().main.Count()) << "the sets are freed once delivered";
    // Cleared so that the next query leaves its records in the sets, where the count is read.
    ProcessQueryDestination() = {};
    ProcessQueryBounds().low = NumberKey(8, 3);
    ProcessQueryBounds().high = NumberKey(8, 9);
    ASSERT_TRUE(QueryIndexByBounds(fa, 1, 40));
    EXPECT_EQ(10, CurrentQuerySets().main.Count());
    DisposeFieldArray(fa);
    ASSERT_TRUE(EnterIndexAccess(index));

    RecordSet selection;
    // The values of these records are 0, 0, 0, 1 and 2, so their sum is 3 and their mean 3 / 5.
    for (int i : { 0, 4, 8, 1, 6 })
        selection.Set(i, true);
    KeyValues values;
    EXPECT_EQ(0, DistinctIndexValues(selection, values));
    ASSERT_EQ(3u, values.size()); // 0 three times, 1 and 2 once
    EXPECT_EQ(0, values[0].i16);
    EXPECT_EQ(2, values[2].i16);
    EXPECT_EQ(3.0 / 5, IndexAggregate(2, selection, -1, 0));
    EXPECT_EQ(2, IndexAggregate(3, selection, -1, 0));
    EXPECT_EQ(9, IndexAggregate(3, selection, 6, 9));
    // Read from the high end, the index gives value 3 with its highest records first: 39, 35, 31.
    // Records lists them in ascending order.
    EXPECT_EQ((std::vector<int32_t> { 31, 35, 39 }), FirstRecordsByIndex(3, true).Records());
    EXPECT_EQ(40, FirstRecordsByIndex(100, false).Count());
}

TEST_F(BTreeTest, ASubtableFieldGivesOneKeyPerSubrecord)
{
    Handle sub = NewFieldArray(2, { { kFieldIntegerValue } });
    Handle fa = NewFieldArray(1, { { kFieldAlpha }, { kFieldSubtable, 0, -1, 0, sub } });
    Handle image = NewRecordImage(fa);
    for (int16_t v : { 4, 9, 4 }) {
        Handle r = NewRecordImage(sub);
        ASSERT_TRUE(SetRecordFieldBytes(r, 1, &v, 2));
        ASSERT_TRUE(AppendSubrecord(image, 2, r));
    }
    int16_t index = AddIndex(8, 2);
    // Matches the one-step path below, which leads through field 2, the subtable.
    IndexDescriptors()[size_t(index - 1)].steps = 1;
    ASSERT_TRUE(EnterIndexAccess(index));
    const int16_t path[] = { 2 };
    IndexRecordKeys(fa, image, 1, path, 1, 30);
    // Two of the three keys are 4 under record 30, yet the record comes out once.
    QueryIndex(40, QueryBounds { NumberKey(8, 4), NumberKey(8, 4) });
    EXPECT_EQ(std::vector<int32_t> { 30 }, CurrentQuerySets().main.Records());
    IndexShape s = Shape();
    EXPECT_EQ(3, s.keys);
    LeaveIndexAccess();
    EXPECT_TRUE(CheckIndex(index)); // equal keys of one record are allowed here
    DisposeRecordBuffer(image);
    DisposeFieldArray(fa);
}

TEST_F(BTreeTest, InsideATransactionTheProcessSeesItsOwnTrees)
{
    int16_t index = Claim(8, 2);
    EngineProcess& ep = CurrentEngineProcess();
    for (int i = 0; i < 12; ++i)
        InsertIndexKey(NumberKey(8, i), i);
    int32_t root = ep.rootPage;
    // From here on the process's insertions and deletions are kept apart from the shared tree, and
    // its searches combine the two.
    ep.inTransaction = true;
    DeleteIndexKey(NumberKey(8, 5), 5); // record 5's value changes from 5 to 40
    InsertIndexKey(NumberKey(8, 40), 5);
    InsertIndexKey(NumberKey(8, 5), 18000000); // a record created in the transaction
    EXPECT_EQ(root, ep.rootPage);
    ASSERT_FALSE(ep.abortFlag);
    KeyValue old = NumberKey(8, 5), changed = NumberKey(8, 40);
    // Record 5's old entry counts as deleted, so the value 5 leads only to the new record.
    EXPECT_EQ(18000000, FindIndexKey(old));
    EXPECT_EQ(5, FindIndexKey(changed));
    QueryIndex(20, QueryBounds { NumberKey(8, 4), NumberKey(8, 40) });
    EXPECT_EQ((std::vector<int32_t> { 4, 5, 6, 7, 8, 9, 10, 11 }), CurrentQuerySets().main.Records());
    // The record created in the transaction goes into a set of its own, where 18000000 appears as
    // 0. Record 5 is in the main set through its new value 40.
    EXPECT_EQ(std::vector<int32_t> { 0 }, CurrentQuerySets().transaction.Records());
    // Deleting the key again removes it from the added keys: the old one comes back.
    InsertIndexKey(NumberKey(8, 5), 5);
    DeleteIndexKey(NumberKey(8, 40), 5);
    DeleteIndexKey(NumberKey(8, 5), 18000000);
    EXPECT_EQ(-1, FindIndexKey(changed));
    EXPECT_EQ(5, FindIndexKey(old));
    // The shared tree never changed.
    ep.inTransaction = false;
    // Clearing the flag is enough to send searches back to the shared tree, where 40 was never
    // entered.
    EXPECT_EQ(-1, FindIndexKey(changed));
    EXPECT_EQ(12, Shape().keys);
    LeaveIndexAccess();
    EXPECT_TRUE(CheckIndex(index));
}

} // namespace
