/*
 * Checks array values from declaration through resizing, element access and search to sorting.
 * Tests make arrays with Declare, fill them with Put and read them back through TextAt, LongAt or
 * GetArrayElement. The fixture keeps the arrays made by Declare, clears them after the test and
 * compares the number of live memory handles with the one at the start, so an element that is
 * dropped without being freed fails in TearDown. Error codes arrive through a hook in gLastError.
 */
#include "language/runtime/Arrays.h"

#include "language/runtime/LanguageProcess.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds the latest code until it is overwritten, so a test sets it back to 0 before it looks for
// the next error.
int16_t gLastError = 0;

class ArraysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the count is taken: whatever the tables allocate stays after the test
        // and would look like a leak in the first one.
        BuildDefaultCompareTables(); // made once, on first use
        fLive = TbHandleCountLive();
        gLastError = 0;
        TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gLastError = code; };
    }
    void TearDown() override
    {
        // Clearing frees the handles the values own, which deleting the records would not do. It
        // has to happen before the count is compared.
        for (LanguageValueRecord* v : fOwned)
            ClearValue(*v);
        TheLanguageErrorHook() = LanguageErrorHook{};
        CurrentLanguageProcess() = LanguageProcessState{};
        EXPECT_EQ(TbHandleCountLive(), fLive);
    }
    // The record lives on the heap so that the returned reference stays good when a later Declare
    // makes the vectors grow.
    LanguageValueRecord& Declare(uint8_t elementType, int32_t count, int16_t length = 0)
    {
        auto* v = new LanguageValueRecord;
        fKeep.emplace_back(v);
        fOwned.push_back(v);
        EXPECT_TRUE(DeclareArray(*v, elementType, count, false, length, false));
        return *v;
    }
    // Takes the value over: it is cleared after the store, so callers can pass a text they have
    // just made and need not keep it.
    void Put(LanguageValue& array, int32_t index, LanguageValueRecord value)
    {
        EXPECT_TRUE(SetArrayElementAt(array, index, -1, value)) << index;
        ClearValue(value);
    }
    std::string TextAt(const LanguageValue& array, int32_t index)
    {
        LanguageValueRecord v;
        // The true asks for a copy of the element, which then belongs to this method and is
        // cleared once its text is out.
        GetArrayElement(array, index, -1, true, v);
        uint8_t s[256];
        GetValueText(v, s);
        ClearValue(v);
        return std::string(reinterpret_cast<char*>(s + 1), s[0]);
    }
    int32_t LongAt(const LanguageValue& array, int32_t index)
    {
        LanguageValueRecord v;
        // Read without a copy; a long owns no handle, so there is nothing to clear.
        GetArrayElement(array, index, -1, false, v);
        return v.Long();
    }

    uint32_t fLive = 0;
    std::vector<std::unique_ptr<LanguageValueRecord>> fKeep;
    std::vector<LanguageValueRecord*> fOwned;
};

TEST_F(ArraysTest, DeclarationsAllocateElementsZeroToCount)
{
    struct Case {
        const char* what;
        uint8_t elementType;
        int32_t count;
        int16_t length;
        uint8_t type;
        // A string element is the length plus its length byte, rounded up to an even size, after a
        // head of 2 bytes: length 80 takes 82 bytes, length 79 takes 80. Count 10 means elements 0
        // to 10, so 2 + 82 * 11 = 904.
        int32_t bytes;
    } cases[] = {
        {"string array of length 80", kLvAlpha, 10, 80, kLvStringArray, 2 + 82 * 11},
        {"string array of length 79", kLvFixedString, 3, 79, kLvStringArray, 2 + 80 * 4},
        {"alpha without a length is text", kLvAlpha, 2, 0, kLvTextArray, 18},
        {"boolean array of 20", kLvBoolean, 20, 0, kLvBooleanArray, 4},
        {"boolean array of 15", kLvBoolean, 15, 0, kLvBooleanArray, 2},
        {"time values give long arrays", kLvTime, 4, 0, kLvLongArray, 20},
        {"BLOBs give picture arrays", kLvBlob, 1, 0, kLvPictureArray, 8},
        {"eight-byte integers", kLvLong8, 2, 0, kLvLong8Array, 24},
        {"pointers", kLvPointer, 1, 0, kLvPointerArray, 84},
    };
    // Element 0 counts in the other sizes too: a long array of 4 is 5 * 4 = 20 bytes. Booleans are
    // bits in 16-bit words, so 20 needs 21 bits and 4 bytes, while 15 needs 16 bits and just 2
    // bytes.
    for (const Case& c : cases) {
        LanguageValueRecord& a = Declare(c.elementType, c.count, c.length);
        EXPECT_EQ(a.type, c.type) << c.what;
        EXPECT_EQ(a.ArrayCount(), c.count) << c.what;
        EXPECT_EQ(TbHandleGetSize(a.DataHandle()), c.bytes) << c.what;
    }
    LanguageValueRecord notArray;
    // A subtable cannot be an array's element type; the refusal leaves the value undefined instead
    // of half declared.
    EXPECT_FALSE(DeclareArray(notArray, kLvSubtable, 3, true, 0, false));
    EXPECT_EQ(notArray.type, kLvUndefined);
}

TEST_F(ArraysTest, ResizingKeepsElementsAndFreesTheDropped)
{
    LanguageValueRecord& texts = Declare(kLvText, 5);
    for (int32_t i = 1; i <= 5; ++i)
        Put(texts, i, MakeTextFromPString(PString("t" + std::to_string(i))));
    // An undefined element type keeps the type the array has and changes just its size. Texts 3 to
    // 5 are dropped, and the handle count in TearDown tells whether they were freed.
    ASSERT_TRUE(DeclareArray(texts, kLvUndefined, 2, false, 0, false));
    EXPECT_EQ(texts.ArrayCount(), 2);
    EXPECT_EQ(TextAt(texts, 2), "t2");
    ASSERT_TRUE(DeclareArray(texts, kLvText, 4, false, 0, false));
    EXPECT_EQ(TextAt(texts, 2), "t2");
    EXPECT_EQ(TextAt(texts, 4), "") << "new elements are empty";

    // Rows of a two-dimensional array and BLOB array elements own handles too.
    LanguageValueRecord& grid = Declare(kLvTwoDArray, 3);
    // Put clears the row it is given, with the cell inside it, so row needs no clearing here.
    for (int32_t i = 1; i <= 3; ++i) {
        LanguageValueRecord row;
        DeclareArray(row, kLvText, 2, false, 0, false);
        Put(row, 1, MakeTextFromPString(PString("cell")));
        Put(grid, i, row);
    }
    EXPECT_EQ(TextAt(grid, 0), "");
    LanguageValueRecord cell;
    // Takes both indexes, row 2 and element 1; a plain array is read with -1 as the second.
    GetArrayElement(grid, 2, 1, true, cell);
    uint8_t s[256];
    GetValueText(cell, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "cell");
    ClearValue(cell);
    // Dropping rows 2 and 3 must free their texts as well as the rows, which again shows in the
    // handle count.
    ASSERT_TRUE(DeclareArray(grid, kLvUndefined, 1, false, 0, false));

    LanguageValueRecord& booleans = Declare(kLvBoolean, 3);
    Put(booleans, 3, MakeBoolean(true));
    // Shrinking to 2 leaves the array in the same 16-bit word, where the bit of element 3 could
    // survive. Growing to 30 would bring it back as true if it were not cleared.
    ASSERT_TRUE(DeclareArray(booleans, kLvBoolean, 2, false, 0, false));
    ASSERT_TRUE(DeclareArray(booleans, kLvBoolean, 30, false, 0, false));
    LanguageValueRecord b;
    GetArrayElement(booleans, 3, -1, false, b);
    EXPECT_FALSE(b.Boolean()) << "a regrown element starts false";
}

TEST_F(ArraysTest, IndexAndTypeErrors)
{
    LanguageValueRecord& longs = Declare(kLvLong, 3);
    LanguageValueRecord v;
    GetArrayElement(longs, 0, -1, false, v);
    EXPECT_EQ(v.type, kLvLong) << "element 0 may be read";
    EXPECT_EQ(gLastError, 0);
    GetArrayElement(longs, 4, -1, false, v);
    EXPECT_EQ(v.type, kLvUndefined);
    EXPECT_EQ(gLastError, kErrorIndexOutOfRange);
    gLastError = 0;
    // An integer would fit into a long, yet it is refused: the conversions allowed on storing are
    // a fixed set, some of which are tried below.
    EXPECT_FALSE(SetArrayElementAt(longs, 1, -1, MakeInteger(3)));
    EXPECT_EQ(gLastError, kErrorWrongElementType);
    gLastError = 0;
    EXPECT_FALSE(SetArrayElementAt(longs, -1, -1, MakeLong(3)));
    EXPECT_EQ(gLastError, kErrorIndexOutOfRange);

    struct Case {
        const char* what;
        uint8_t elementType;
        LanguageValueRecord value;
        // The first case traced: 70000.4 rounds to 70000, and its low 16 bits are 70000 - 65536 =
        // 4464. In the second, 0x100000009 loses its upper half and leaves 9.
        double expected;
    } conversions[] = {
        {"real into integers rounds, low 16 bits", kLvInteger, MakeReal(70000.4), 4464},
        {"eight-byte into longs keeps the low 32", kLvLong, MakeLong8(0x100000009LL), 9},
        {"long into eight-byte widens", kLvLong8, MakeLong(-12), -12},
        {"eight-byte into reals", kLvReal, MakeLong8(1LL << 40), double(1LL << 40)},
    };
    for (Case& c : conversions) {
        LanguageValueRecord& a = Declare(c.elementType, 1);
        ASSERT_TRUE(SetArrayElementAt(a, 1, -1, c.value)) << c.what;
        LanguageValueRecord out;
        GetArrayElement(a, 1, -1, false, out);
        // The element's own type picks the reader. A double holds all these values exactly, 2 to
        // the 40th included.
        double got = out.type == kLvReal ? out.Real() : out.type == kLvLong8 ? double(out.Long8()) : out.Long();
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(ArraysTest, StringElementsKeepTheirSize)
{
    // Length 5 gives elements of 6 bytes, the length byte and five characters, so "abcdefgh" is
    // cut to "abcde" and the capacity reads 6.
    LanguageValueRecord& strings = Declare(kLvAlpha, 2, 5);
    Put(strings, 1, MakeTextFromPString(PString("abcdefgh")));
    LanguageValueRecord shallow;
    GetArrayElement(strings, 1, -1, false, shallow);
    EXPECT_EQ(shallow.type, kLvFixedString);
    EXPECT_EQ(shallow.FixedCapacity(), 6);
    EXPECT_EQ(TextAt(strings, 1), "abcde");
    // Redeclared as strings of another length, it stays a string array of its size.
    ASSERT_TRUE(DeclareArray(strings, kLvAlpha, 3, false, 40, false));
    EXPECT_EQ(TextAt(strings, 1), "abcde");
}

// Read in place, every element comes as GetArrayElement gives it without a copy,
// bytes for bytes; a range outside the array gives nothing.
TEST_F(ArraysTest, ElementsReadInPlaceAreThoseGetArrayElementGives)
{
    struct Case {
        uint8_t type;
        int16_t length;
        LanguageValueRecord (*value)(int32_t i);
    };
    const Case cases[] = {
        { kLvReal, 0, [](int32_t i) -> LanguageValueRecord { return MakeReal(i * 0.25 - 3); } },
        { kLvLong, 0, [](int32_t i) -> LanguageValueRecord { return MakeLong(i * 7919 - 100000); } },
        { kLvInteger, 0, [](int32_t i) -> LanguageValueRecord { return MakeInteger(int16_t(i * 300 - 9000)); } },
        { kLvDate, 0, [](int32_t i) -> LanguageValueRecord { return MakeDate(int16_t(1 + i % 28), int16_t(1 + i % 12), int16_t(1990 + i)); } },
        { kLvBoolean, 0, [](int32_t i) -> LanguageValueRecord { return MakeBoolean(i % 3 == 1); } },
        { kLvText, 0, [](int32_t i) -> LanguageValueRecord { const std::string t(size_t(i % 9), char('a' + i % 26)); return MakeText(t.data(), int32_t(t.size())); } },
        { kLvAlpha, 8, [](int32_t i) -> LanguageValueRecord { const std::string t = "w" + std::to_string(i * 37); return MakeText(t.data(), int32_t(t.size())); } },
    };
    // With element 0 there are 71 bits, so the boolean case has to cross from one word to the
    // next.
    constexpr int32_t kCount = 70; // more booleans than a word holds
    for (const Case& c : cases) {
        LanguageValueRecord& array = Declare(c.type, kCount, c.length);
        for (int32_t i = 1; i <= kCount; ++i)
            Put(array, i, c.value(i));
        // The callback captures nothing; what it needs to see and to count travels through the
        // context pointer.
        struct Seen {
            const LanguageValue* array;
            std::vector<int32_t> indexes;
            int32_t differing = 0;
        } seen { &array, {}, 0 };
        auto each = [](void* context, int32_t index, const LanguageValue& v) {
            Seen& s = *static_cast<Seen*>(context);
            s.indexes.push_back(index);
            LanguageValueRecord expected;
            // Read without a copy on purpose: a copied text would have a handle of its own, and
            // the byte comparison below would differ though the texts were equal.
            GetArrayElement(*s.array, index, -1, false, expected);
            if (std::memcmp(&expected, &v, sizeof expected) != 0)
                ++s.differing;
        };
        // Both ends belong to the range, so 0 to 70 makes 71 calls.
        ASSERT_TRUE(ReadArrayElementsInPlace(array, 0, kCount, each, &seen)) << int(c.type);
        EXPECT_EQ(0, seen.differing) << int(c.type);
        ASSERT_EQ(size_t(kCount + 1), seen.indexes.size()) << int(c.type);
        EXPECT_EQ(kCount, seen.indexes.back());
        seen.indexes.clear();
        // A range that is partly outside is refused as a whole: the callback must not run even for
        // the elements that exist, which the empty list below confirms.
        EXPECT_FALSE(ReadArrayElementsInPlace(array, 1, kCount + 1, each, &seen)) << int(c.type);
        EXPECT_FALSE(ReadArrayElementsInPlace(array, -1, 3, each, &seen)) << int(c.type);
        EXPECT_TRUE(ReadArrayElementsInPlace(array, 5, 4, each, &seen)) << "an empty range";
        EXPECT_TRUE(seen.indexes.empty()) << int(c.type);
    }
    LanguageValueRecord& grid = Declare(kLvTwoDArray, 2);
    int32_t calls = 0;
    // A two-dimensional array cannot be read in place, and the refusal comes before the first
    // call.
    EXPECT_FALSE(ReadArrayElementsInPlace(grid, 0, 1, [](void* n, int32_t, const LanguageValue&) { ++*static_cast<int32_t*>(n); }, &calls));
    EXPECT_EQ(0, calls);
}

TEST_F(ArraysTest, FindInArrayFirstOrLastWithCount)
{
    LanguageValueRecord& longs = Declare(kLvLong, 6);
    for (int32_t i : {2, 5})
        Put(longs, i, MakeLong(42));
    int32_t count = 0;
    EXPECT_EQ(FindInArray(longs, MakeLong(42), 1), 2);
    // Asking for the count changes the answer: with matches at 2 and 5 the search goes to the end
    // and returns the last, 5, where the plain call stops at 2.
    EXPECT_EQ(FindInArray(longs, MakeLong(42), 1, &count), 5);
    EXPECT_EQ(count, 2);
    // The start is included in the search, and the match at 2 lies before it.
    EXPECT_EQ(FindInArray(longs, MakeLong(42), 3), 5);
    EXPECT_EQ(FindInArray(longs, MakeLong(7), 1), -1);
    EXPECT_EQ(FindInArray(longs, MakeTextFromPString(PString("")), 1), -1) << "strict conversion fails";

    LanguageValueRecord& reals = Declare(kLvReal, 2);
    Put(reals, 2, MakeReal(0.1000001));
    // Reals match within a small tolerance: the two differ by about 0.0000001. Element 1 still
    // holds 0 and is not close enough.
    EXPECT_EQ(FindInArray(reals, MakeReal(0.1), 1), 2);

    LanguageValueRecord& texts = Declare(kLvText, 3);
    Put(texts, 2, MakeTextFromPString(PString("Apple")));
    LanguageValueRecord key = MakeTextFromPString(PString("apple"));
    EXPECT_EQ(FindInArray(texts, key, 1), 2) << "texts match by the international comparison";
    ClearValue(key);
    key = MakeTextFromPString(PString(""));
    // Element 1 was never filled, so the empty text finds it, while the search for "apple" above
    // had to pass over it.
    EXPECT_EQ(FindInArray(texts, key, 1), 1) << "an empty element matches only the empty text";
}

TEST_F(ArraysTest, MultiArraySortIsStableAndMovesArraysTogether)
{
    LanguageValueRecord& names = Declare(kLvText, 5);
    LanguageValueRecord& ranks = Declare(kLvLong, 5);
    LanguageValueRecord& tags = Declare(kLvLong, 5);
    LanguageValueRecord& shortOne = Declare(kLvLong, 3);
    // Index 0 is a filler so that the tables line up with elements 1 to 5. The empty name at 2 is
    // never stored and stays as declared.
    const char* n[] = {"", "pear", "", "apple", "pear", "fig"};
    int32_t r[] = {0, 2, 9, 1, 1, 3};
    for (int32_t i = 1; i <= 5; ++i) {
        if (*n[i])
            Put(names, i, MakeTextFromPString(PString(n[i])));
        Put(ranks, i, MakeLong(r[i]));
        Put(tags, i, MakeLong(i));
    }
    for (int32_t i = 1; i <= 3; ++i)
        Put(shortOne, i, MakeLong(100 + i));
    SortList list;
    list.arrays = {names, ranks, tags, shortOne};
    // A criterion is the position of an array in the list and a direction, 1 for ascending and 0
    // for descending: names decide first, then ranks.
    list.criteria = {{0, 1}, {1, 1}};
    ASSERT_EQ(SortArrays(list), noErr);
    // The count is filled in by the sort. Arrays with that many elements move together, and the
    // one of 3 is left out.
    EXPECT_EQ(list.elementCount, 5);
    std::vector<std::string> sortedNames;
    std::vector<int32_t> sortedTags;
    for (int32_t i = 1; i <= 5; ++i) {
        sortedNames.push_back(TextAt(names, i));
        sortedTags.push_back(LongAt(tags, i));
    }
    EXPECT_EQ(sortedNames, (std::vector<std::string>{"", "apple", "fig", "pear", "pear"}));
    // "pear" 2 (tag 1) and "pear" 1 (tag 4) are ordered by the second criterion.
    EXPECT_EQ(sortedTags, (std::vector<int32_t>{2, 3, 5, 4, 1}));
    EXPECT_EQ(LongAt(shortOne, 1), 101) << "a shorter array is not reordered";

    // Equal keys keep their order; descending reverses.
    LanguageValueRecord& keys = Declare(kLvLong, 4);
    LanguageValueRecord& order = Declare(kLvLong, 4);
    int32_t k[] = {0, 1, 2, 1, 2};
    for (int32_t i = 1; i <= 4; ++i) {
        Put(keys, i, MakeLong(k[i]));
        Put(order, i, MakeLong(i));
    }
    SortList two;
    two.arrays = {keys, order};
    // Descending on keys 1, 2, 1, 2 takes the twos from places 2 and 4, then the ones from 1 and
    // 3. Turning an ascending result round would give 4, 2, 3, 1 and lose the order of equal keys.
    two.criteria = {{0, 0}};
    ASSERT_EQ(SortArrays(two), noErr);
    std::vector<int32_t> got;
    for (int32_t i = 1; i <= 4; ++i)
        got.push_back(LongAt(order, i));
    EXPECT_EQ(got, (std::vector<int32_t>{2, 4, 1, 3}));
}

TEST_F(ArraysTest, SortingABooleanArrayMovesBits)
{
    LanguageValueRecord& flags = Declare(kLvBoolean, 5);
    for (int32_t i : {1, 3, 4})
        Put(flags, i, MakeBoolean(true));
    // Elements share bytes as single bits, so the sort has to move them one by one. The three
    // trues must all survive and end up behind the two falses.
    ASSERT_EQ(SortArray(flags, 1), noErr);
    std::vector<bool> got;
    for (int32_t i = 1; i <= 5; ++i) {
        LanguageValueRecord v;
        GetArrayElement(flags, i, -1, false, v);
        got.push_back(v.Boolean());
    }
    EXPECT_EQ(got, (std::vector<bool>{false, false, true, true, true}));
}

} // namespace
