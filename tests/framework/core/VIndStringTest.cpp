/*
 * Exercises lists of texts addressed by a zero-based index: plain and sorted ones, ones whose
 * items carry a name and a tag, and ones that hand out freed indexes again. Most tests edit a list
 * and then compare its whole content through Items, since an edit in the middle also moves the
 * bytes of the items after it. Calls with an index outside the list must change nothing.
 */
#include "framework/core/VIndString.h"

#include "CollectionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using collectiontest::MemoryFixture;

class IndString : public MemoryFixture { };

// Serves lists without free indexes only: it walks from 0 to GetCount, and a list that keeps freed
// indexes can hold items beyond its count. GetItem cuts a text at the buffer size, so longer items
// would come back shortened to 300 bytes.
std::vector<std::string> Items(const VIndList& list)
{
    std::vector<std::string> items;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        char buffer[300];
        int32_t length = -1;
        list.GetItem(i, buffer, sizeof buffer, &length);
        items.emplace_back(buffer, size_t(length));
    }
    return items;
}

void Fill(VIndList& list, std::initializer_list<const char*> texts)
{
    // A failed ASSERT returns from this helper only; the calling test goes on with a partly filled
    // list.
    for (const char* t : texts)
        ASSERT_GE(list.AddCString(t), 0);
}

TEST_F(IndString, SortedListInsertsInTextOrder)
{
    VIndString list(16, kIndListKeepSorted);
    // The result is the index at the time of insertion: "b" gets 0, then "a" takes 0 and moves "b"
    // to 1, so "c" gets 2.
    EXPECT_EQ(list.AddCString("b"), 0);
    EXPECT_EQ(list.AddCString("a"), 0);
    EXPECT_EQ(list.AddCString("c"), 2);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c"}));
    const int32_t equal = list.AddCString("b");
    EXPECT_TRUE(equal == 1 || equal == 2) << "an equal text goes next to its twin";
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "b", "c"}));
    int32_t index = -1;
    EXPECT_TRUE(list.FindSorted("c", 1, &index));
    EXPECT_EQ(index, 3);
    // For a text that is not found, the index is the place where it would be inserted: "bb"
    // belongs after a, b, b, at 3.
    EXPECT_FALSE(list.FindSorted("bb", 2, &index));
    EXPECT_EQ(index, 3);
    // Four texts of one byte each: the size counts no terminators or length bytes.
    EXPECT_EQ(list.GetDataSize(), 4);

    VIndString unsorted(16, 0);
    Fill(unsorted, {"b", "a"});
    EXPECT_EQ(Items(unsorted), (std::vector<std::string>{"b", "a"}));
}

TEST_F(IndString, RemoveRangeActsOnlyOnRangesInsideTheList)
{
    struct Case {
        int32_t first;
        int32_t n;
        std::vector<std::string> left;
    };
    // A range that passes the end is refused whole, not shortened: first 2 with n 5 removes
    // nothing, while 2 with 2 ends exactly at the count of 4 and is carried out.
    const Case cases[] = {
        {1, 2, {"zero", "three"}},
        {2, 5, {"zero", "one", "two", "three"}},
        {2, 2, {"zero", "one"}},
        {0, 4, {}},
        {-1, 2, {"zero", "one", "two", "three"}},
        {1, 0, {"zero", "one", "two", "three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.n);
        VIndString list(8, 0);
        Fill(list, {"zero", "one", "two", "three"});
        list.RemoveRange(c.first, c.n);
        EXPECT_EQ(Items(list), c.left);
        size_t bytes = 0;
        for (const std::string& s : c.left)
            bytes += s.size();
        EXPECT_EQ(list.GetDataSize(), int32_t(bytes)) << "the range's bytes go too";
    }
}

TEST_F(IndString, EditsKeepTheOffsetsOfLaterItems)
{
    VIndString list(8, 0);
    Fill(list, {"alpha", "beta", "gamma"});
    EXPECT_TRUE(list.InsertAt("X", 1, 1));
    EXPECT_TRUE(list.InsertAt("end", 4, 3)) << "at the count it appends";
    // The list has five items by now, so 5 would still append and 6 is refused.
    EXPECT_FALSE(list.InsertAt("no", 6, 2));
    EXPECT_FALSE(list.InsertAt("no", -1, 2));
    EXPECT_EQ(Items(list), (std::vector<std::string>{"alpha", "X", "beta", "gamma", "end"}));
    // Growing "beta" from 4 to 11 bytes moves the later items 7 bytes on, and emptying "alpha"
    // moves everything behind it 5 bytes back.
    EXPECT_TRUE(list.SetItem(2, "BETA-LONGER", 11));
    EXPECT_TRUE(list.SetItem(0, "", 0));
    EXPECT_FALSE(list.SetItem(9, "x", 1));
    list.RemoveAt(1);
    list.RemoveAt(7);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"", "BETA-LONGER", "gamma", "end"}));
    list.RemoveLast();
    EXPECT_EQ(Items(list), (std::vector<std::string>{"", "BETA-LONGER", "gamma"}));
    // The lengths 0, 11 and 5 add up to 16.
    EXPECT_EQ(list.GetDataSize(), 16);

    char two[2];
    int32_t length = -1;
    list.GetItem(1, two, 2, &length);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(two, 2), "BE");
    length = -1;
    list.GetItem(3, two, 2, &length);
    EXPECT_EQ(length, -1) << "an index outside the list is ignored";
    uint8_t p[8];
    list.GetPString(2, p, 3);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), 3), "gam");
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetDataSize(), 0);
}

TEST_F(IndString, GrowthFailureLeavesTheListAsItWas)
{
    VIndString list(1, 0);
    Fill(list, {"one", "two"});
    LeaveSpare(0);
    std::string big(5000, 'x');
    // Both calls need room for 5000 bytes that is not there; they must fail before they touch the
    // list's offsets or count.
    EXPECT_EQ(list.Add(big.data(), int32_t(big.size())), -1);
    EXPECT_FALSE(list.InsertAt(big.data(), 0, int32_t(big.size())));
    TbArenaSetBudget(0);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"one", "two"}));
}

TEST_F(IndString, TaggedItemsCarryANameAndATag)
{
    VTaggedIndString list(64, kIndListKeepSorted);
    const std::string forty(40, 'n');
    uint8_t name[64];
    name[0] = 40;
    std::memcpy(name + 1, forty.data(), 40);
    // The name of 40 n's is alone at 0 until "abc" is inserted before it and moves it to 1.
    EXPECT_EQ(list.AddTagged(name, 0x11223344), 0);
    EXPECT_EQ(list.AddCStringTagged("abc", 7), 0) << "sorted by the name";
    EXPECT_EQ(list.AddCStringTagged("zz", -5), 2);
    int32_t length = 0;
    list.Lock();
    list.GetItemPtr(0, &length);
    list.Unlock();
    EXPECT_EQ(length, 8) << "length byte, 3 characters, the tag at 4";

    uint8_t out[256];
    int32_t tag = 0;
    // The limit of 31 cuts the 40-character name, but the tag behind it is still found and read
    // whole.
    list.GetTagged(1, out, 31, &tag);
    EXPECT_EQ(out[0], 31);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), 31), forty.substr(0, 31));
    EXPECT_EQ(tag, 0x11223344);
    list.GetTagged(0, out, 255, &tag);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "abc");
    EXPECT_EQ(tag, 7);
    list.GetTagged(2, out, 255, &tag);
    EXPECT_EQ(tag, -5);
}

TEST_F(IndString, FreeIndexesAreReusedAndOthersStayPut)
{
    VFIIndString list;
    Fill(list, {"first", "second", "third"});
    list.RemoveAt(1);
    // Index 1 is free already, so the second removal changes nothing and the count stays at 2.
    list.RemoveAt(1);
    EXPECT_EQ(list.GetCount(), 2);
    char buffer[16];
    int32_t length = -1;
    list.GetItem(2, buffer, 16, &length);
    EXPECT_EQ(std::string(buffer, size_t(length)), "third") << "a later item keeps its index";
    // The freed index 1 is used first. With no index free after that, the next item is appended at
    // 3.
    EXPECT_EQ(list.AddCString("new"), 1);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.AddCString("more"), 3);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"first", "new", "third", "more"}));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.AddCString("again"), 0);
}

} // namespace
