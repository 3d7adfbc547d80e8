/*
 * Builds length-prefixed strings in guarded buffers, runs one copy, join, edit, search, byte or
 * bit routine on them, and compares the text or bytes left behind. A size argument counts the
 * length byte too, so a size of n leaves room for n - 1 characters. The cases gather at the edges:
 * text that must be cut, positions outside the string, counts of zero or below, and targets that
 * are also sources. The prefix set for marker expansion is state kept between calls, so the test
 * that sets it also empties it.
 */
#include "framework/text/Pascal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A Pascal string in a full 256-byte buffer, filled with a guard byte behind the text
// so that a write past the length shows.
struct PStr {
    Str255 bytes;
    // Fills first and stores the text second; the other way round the guard bytes would wipe out
    // the text.
    explicit PStr(const std::string& text = "")
    {
        std::memset(bytes, 0xEE, sizeof bytes);
        set(text);
    }
    // The text may have at most 255 characters: the length goes into one byte and the buffer has
    // 255 places behind it. Guard bytes behind a shorter text stay as they are.
    void set(const std::string& text)
    {
        bytes[0] = uint8_t(text.size());
        std::memcpy(bytes + 1, text.data(), text.size());
    }
    // Reads by the length byte, so zero bytes inside the text are kept and the guard bytes stay
    // out of the result.
    std::string str() const { return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]); }
    // Hands out the buffer itself, so a routine given a PStr as its target writes straight into
    // it.
    operator StringPtr() { return bytes; }
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

} // namespace

// The copy keeps the smaller of the source length and size - 1: size 32 keeps 31 of 40 characters,
// size 1 has room for the length byte alone and gives "". From 0 down there is no room even for a
// length, so the target must stay as it was.
TEST(PascalCopy, CopyCutsAtSizeMinusOne)
{
    struct Case {
        int16_t size;
        std::string expected;
    } cases[] = {
        {32, Repeat('x', 31)},
        {1, ""},
        {0, "untouched"},
        {-4, "untouched"},
        {256, Repeat('x', 40)},
    };
    for (const Case& c : cases) {
        PStr source(Repeat('x', 40)), target("untouched");
        // Source comes first here, while the other routines in these tests that build a string
        // take the target first.
        CopyPString(source, target, c.size);
        EXPECT_EQ(target.str(), c.expected) << "size " << c.size;
    }
    PStr same("abc");
    // Source and target are one buffer: size 3 leaves two characters, so the string is shortened
    // in place.
    CopyPString(same, same, 3);
    EXPECT_EQ(same.str(), "ab");
}

// Positions count from 1. What is taken is the smallest of the count, the rest of the source and
// size - 1: start 4 with count 99 in "abcdef" leaves 6 - 4 + 1 = 3 characters. A start or count
// below 1 empties the target instead of leaving it alone.
TEST(PascalCopy, CopySubTakesARangeAndEmptiesOutsideIt)
{
    struct Case {
        int16_t size, start, count;
        std::string expected;
    } cases[] = {
        {256, 2, 3, "bcd"},
        {256, 4, 99, "def"},  // cut at the end of the source
        {3, 1, 6, "ab"},      // cut at size - 1
        {256, 7, 1, ""},      // length + 1: nothing left
        {256, 8, 1, ""},      // past length + 1: empty, never a negative length
        {256, 200, 5, ""},
        {256, 0, 2, ""},
        {256, 2, -3, ""},
    };
    for (const Case& c : cases) {
        // The target starts as "old" so that an expected "" proves a zero length was really
        // written.
        PStr source("abcdef"), target("old");
        CopySubPString(target, c.size, source, c.start, c.count);
        EXPECT_EQ(target.str(), c.expected) << "start " << c.start << " count " << c.count;
    }
}

TEST(PascalCopy, CopyBytesCutsTheCountToAByte)
{
    // The buffer is longer than the largest count asked for, so reading 300 bytes stays inside it.
    std::vector<char> buffer(400, 'q');
    std::memcpy(buffer.data(), "headtail", 8);
    PStr target;
    // The offset counts from 0, unlike string positions: 4 skips "head".
    CopyBytesToPString(target, buffer.data(), 4, 4);
    EXPECT_EQ(target.str(), "tail");
    // Stored in a byte without a limit, 300 would become 300 - 256 = 44; 255 shows that the count
    // is cut first.
    CopyBytesToPString(target, buffer.data(), 0, 300);
    EXPECT_EQ(PStringLength(target), 255);
    CopyBytesToPString(target, buffer.data(), 0, -1);
    EXPECT_EQ(target.str(), "");
}

TEST(PascalJoin, AppendHandlesEveryAliasing)
{
    PStr first("first"), second("second"), target;
    AppendPString(target, first, second);
    EXPECT_EQ(target.str(), "firstsecond");

    PStr t1("tgt");
    AppendPString(t1, t1, second);
    EXPECT_EQ(t1.str(), "tgtsecond");

    PStr t2("tgt");
    // With the target as second source its text has to be moved or saved before "first" is written
    // over it.
    AppendPString(t2, first, t2);
    EXPECT_EQ(t2.str(), "firsttgt");

    PStr twice("ab");
    AppendPString(twice, twice, twice);
    EXPECT_EQ(twice.str(), "abab");
}

TEST(PascalJoin, AppendCutsTheRightString)
{
    // 200 + 100 characters exceed the limit, which leaves 255 - 200 = 55 of the second string.
    PStr longFirst(Repeat('a', 200)), longSecond(Repeat('b', 100)), target;
    AppendPString(target, longFirst, longSecond);
    EXPECT_EQ(target.str(), Repeat('a', 200) + Repeat('b', 55));

    // Target as second source: the first string is the one that is cut.
    PStr t(Repeat('b', 100));
    AppendPString(t, longFirst, t);
    // The target's own 100 characters are kept whole, so 255 - 100 = 155 of the other string fit
    // in front of them.
    EXPECT_EQ(t.str(), Repeat('a', 155) + Repeat('b', 100));
}

TEST(PascalJoin, ConcatNFormsJoinAndAcceptTheTargetAnywhere)
{
    PStr a("a"), b("bb"), c("ccc"), d("d"), e("e"), f("f"), g("g"), h("h"), target;
    Concat3PStrings(target, a, b, c);
    EXPECT_EQ(target.str(), "abbccc");
    Concat4PStrings(target, a, b, c, d);
    EXPECT_EQ(target.str(), "abbcccd");
    Concat5PStrings(target, a, b, c, d, e);
    EXPECT_EQ(target.str(), "abbcccde");
    Concat8PStrings(target, a, b, c, d, e, f, g, h);
    EXPECT_EQ(target.str(), "abbcccdefgh");

    // The target "T" stands first, in the middle and last in turn. Writing left to right into it
    // would destroy "T" in the last two before it was read.
    PStr x("x"), y("y"), z("z");
    PStr t0("T");
    Concat3PStrings(t0, t0, y, z);
    EXPECT_EQ(t0.str(), "Tyz");
    PStr t1("T");
    Concat3PStrings(t1, x, t1, z);
    EXPECT_EQ(t1.str(), "xTz");
    PStr t2("T");
    Concat3PStrings(t2, x, y, t2);
    EXPECT_EQ(t2.str(), "xyT");

    PStr t8("T");
    // The target is both the second and the eighth source; both places must give its old text "T",
    // not what has been joined so far.
    Concat8PStrings(t8, a, t8, c, d, e, f, g, t8);
    EXPECT_EQ(t8.str(), "aTcccdefgT");
}

TEST(PascalJoin, ConcatItemsMixCharactersAndStrings)
{
    PStr a("a"), b("b"), target;
    // A number in the list stands for one character and a pointer for a whole string; 36 is the
    // code of '$'.
    ConcatPStrings(target, 64, {a.bytes, 36, b.bytes});
    EXPECT_EQ(target.str(), "a$b");

    PStr self("a");
    ConcatPStrings(self, 64, {self.bytes, '$', b.bytes});
    EXPECT_EQ(self.str(), "a$b");

    PStr ab("ab"), cd("cd");
    // Size 4 leaves three characters, so the second item is cut in the middle and not dropped
    // whole.
    ConcatPStrings(target, 4, {ab.bytes, cd.bytes});
    EXPECT_EQ(target.str(), "abc");

    PStr high;
    // A zero counts as a character, not as a null string, and '\xD7' must end up as byte 0xD7 even
    // where char is signed and its value is negative.
    ConcatPStrings(high, 256, {0xC0, 0, 255, '\xD7'});
    ASSERT_EQ(PStringLength(high), 4);
    EXPECT_EQ(high.bytes[4], 0xD7);
    EXPECT_EQ(high.bytes[1], 0xC0);
    EXPECT_EQ(high.bytes[2], 0);
    EXPECT_EQ(high.bytes[3], 255);

    // A size above 256 still leaves at most 255 characters.
    PStr big(Repeat('z', 200));
    ConcatPStrings(target, 1000, {big.bytes, big.bytes});
    EXPECT_EQ(PStringLength(target), 255);

    PStr untouched("keep");
    ConcatPStrings(untouched, 0, {a.bytes});
    EXPECT_EQ(untouched.str(), "keep");
}

// The cut falls on the inserted text, not on the target: 250 characters leave room for 5 of the 10
// new ones.
TEST(PascalEdit, InsertKeepsTheTargetAndCutsTheSource)
{
    PStr target(Repeat('t', 250)), source("0123456789");
    InsertPString(source, target, 1);
    EXPECT_EQ(target.str(), "01234" + Repeat('t', 250));

    // Text goes in before the character at the position; length + 1 appends. Positions past that
    // append too, and 0 inserts at the front.
    struct Case {
        int16_t position;
        std::string expected;
    } cases[] = {
        {1, "XYabc"}, {2, "aXYbc"}, {4, "abcXY"}, {99, "abcXY"}, {0, "XYabc"},
    };
    for (const Case& c : cases) {
        PStr t("abc"), s("XY");
        InsertPString(s, t, c.position);
        EXPECT_EQ(t.str(), c.expected) << "position " << c.position;
    }

    PStr self("ab");
    // The inserted text is the string as it was before the shift: "a" + "ab" + "b".
    InsertPString(self, self, 2);
    EXPECT_EQ(self.str(), "aabb");
}

// Position 5 with count 10 removes only "ef". A position of 0 or past the length, or a count below
// 1, changes nothing.
TEST(PascalEdit, DeleteCutsTheCountAtTheEnd)
{
    struct Case {
        int16_t position, count;
        std::string expected;
    } cases[] = {
        {5, 10, "abcd"}, {1, 2, "cdef"}, {3, 1, "abdef"}, {6, 1, "abcde"},
        {7, 1, "abcdef"}, {0, 2, "abcdef"}, {2, 0, "abcdef"}, {2, -1, "abcdef"},
    };
    for (const Case& c : cases) {
        PStr s("abcdef");
        DeleteFromPString(s, c.position, c.count);
        EXPECT_EQ(s.str(), c.expected) << "position " << c.position << " count " << c.count;
    }
}

TEST(PascalEdit, MarkerPrefixReplacesTheLeadingMarker)
{
    PStr prefix("<>");
    // The prefix is stored here and used by the expansions below, so it has to be set first.
    SetNamePrefix(prefix);
    PStr name("\xD7" "var");
    ExpandMarkerPrefix(name);
    EXPECT_EQ(name.str(), "<>var");

    // A marker with nothing after it is left unexpanded, as is one that is not the first
    // character.
    PStr alone("\xD7");
    ExpandMarkerPrefix(alone);
    EXPECT_EQ(alone.str(), "\xD7");

    PStr inside("a\xD7");
    ExpandMarkerPrefix(inside);
    EXPECT_EQ(inside.str(), "a\xD7");

    // The name is already 255 long; two characters for one marker would make 256, so the last 'n'
    // is lost.
    PStr longName("\xD7" + Repeat('n', 254));
    ExpandMarkerPrefix(longName);
    EXPECT_EQ(longName.str(), "<>" + Repeat('n', 253));

    PStr empty;
    // Empties the stored prefix so that tests running later do not inherit it.
    SetNamePrefix(empty);
}

// The first differing byte decides with -1 or 1, whatever the lengths: "b" beats "abcd". If one
// string begins the other, the result is the length difference, 2 - 4 = -2 for "ab" and "abcd".
// Bytes compare unsigned, so 0xC0 ranks above 'z'.
TEST(PascalSearch, CompareIsBytewiseThenByLength)
{
    struct Case {
        std::string a, b;
        int16_t expected;
    } cases[] = {
        {"abc", "abd", -1}, {"abc", "ab", 1}, {"ab", "abcd", -2}, {"same", "same", 0},
        {"\xC0", "z", 1},   {"", "", 0},      {"", "abc", -3},    {"b", "abcd", 1},
    };
    for (const Case& c : cases) {
        PStr a(c.a), b(c.b);
        EXPECT_EQ(ComparePStrings(a, b), c.expected) << c.a << " vs " << c.b;
    }
}

// Positions count from 1 and 0 means not found, so an empty pattern gives 1 even in an empty text.
TEST(PascalSearch, FindGivesTheFirstPosition)
{
    struct Case {
        std::string pattern, text;
        int16_t expected;
    } cases[] = {
        {"", "xyz", 1}, {"yz", "xyz", 2}, {"xyzw", "xyz", 0}, {"z", "xyz", 3},
        {"a", "banana", 2}, {"q", "xyz", 0}, {"", "", 1},
    };
    for (const Case& c : cases) {
        PStr pattern(c.pattern), text(c.text);
        EXPECT_EQ(FindPString(pattern, text), c.expected) << c.pattern << " in " << c.text;
    }
}

TEST(PascalBytes, BufferOperations)
{
    uint8_t a[4] = {0x0F, 0xF0, 0xAA, 0x55};
    uint8_t b[4] = {0xFF, 0x0F, 0x0F, 0x00};
    uint8_t t[4];

    std::memcpy(t, a, 4);
    AndBytes(t, b, 4);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 4), (std::vector<uint8_t>{0x0F, 0x00, 0x0A, 0x00}));
    std::memcpy(t, a, 4);
    OrBytes(t, b, 4);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xAF, 0x55}));
    std::memcpy(t, a, 4);
    // A count of 3 must leave the fourth byte, 0x55, unchanged.
    InvertBytes(t, 3);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 4), (std::vector<uint8_t>{0xF0, 0x0F, 0x55, 0x55}));
    FillOnes(t, 2);
    ZeroBytes(t + 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00}));

    // With a count of 0 nothing is compared, so arrays that differ in their first byte are still
    // equal.
    EXPECT_TRUE(EqualBytes(a, b, 0));
    EXPECT_FALSE(EqualBytes(a, b, 1));
    EXPECT_TRUE(EqualBytes(a, a, 4));
}

// A bit lives in byte size - 1 - bit / 8 under the mask 1 << (bit % 8). Bit 17 of 32 bytes is thus
// in byte 31 - 2 = 29 with mask 0x02.
TEST(PascalBits, BitZeroIsTheLowBitOfTheLastByte)
{
    uint8_t set[32] = {0};
    SetBit(set, 0, 32);
    EXPECT_EQ(set[31], 0x01);
    SetBit(set, 255, 32);
    EXPECT_EQ(set[0], 0x80);
    SetBit(set, 9, 32);
    EXPECT_EQ(set[30], 0x02);
    EXPECT_TRUE(GetBit(set, 9, 32));
    ClearBit(set, 9, 32);
    EXPECT_FALSE(GetBit(set, 9, 32));

    uint8_t* byte = nullptr;
    uint8_t mask = 0;
    LocateBit(set, 17, 32, &byte, &mask);
    EXPECT_EQ(byte, set + 29);
    EXPECT_EQ(mask, 0x02);
}

TEST(PascalBits, OutOfRangeBitsDoNothing)
{
    // Guard bytes around the set show a write outside it.
    uint8_t frame[34];
    std::memset(frame, 0, sizeof frame);
    uint8_t* set = frame + 1;
    // By the formula for valid bits, 256 would fall in byte 31 - 32 = -1, which is the guard
    // frame[0].
    SetBit(set, 256, 32);
    SetBit(set, -1, 32);
    ClearBit(set, 300, 32);
    EXPECT_FALSE(GetBit(set, 256, 32));
    EXPECT_FALSE(GetBit(set, -7, 32));
    for (uint8_t b : frame)
        EXPECT_EQ(b, 0);
}

// The ends are pulled into 0..255 only when the range touches the set: -5..3 becomes 0..3 and
// 254..400 becomes 254..255. Ranges wholly outside or with last before first set nothing.
TEST(PascalBits, SetBitRangeClampsItsEnds)
{
    struct Case {
        int32_t first, last;
        std::vector<int32_t> setBits;
    } cases[] = {
        {-5, 3, {0, 1, 2, 3}},
        {254, 400, {254, 255}},
        {5, -1, {}},
        {256, 300, {}},
        {6, 4, {}},
        {7, 7, {7}},
    };
    for (const Case& c : cases) {
        uint8_t frame[34] = {0};
        uint8_t* set = frame + 1;
        SetBitRange(set, c.first, c.last, 32);
        std::vector<int32_t> seen;
        for (int32_t bit = 0; bit < 256; ++bit)
            if (GetBit(set, bit, 32))
                seen.push_back(bit);
        EXPECT_EQ(seen, c.setBits) << c.first << ".." << c.last;
        EXPECT_EQ(frame[0], 0);
        EXPECT_EQ(frame[33], 0);
    }
}

TEST(PascalBits, LongBitsAndAbsoluteValues)
{
    EXPECT_EQ(TestLongBit(0x80000000u, 31), 1);
    EXPECT_EQ(TestLongBit(0x80000000u, 63), 1);  // bit mod 32
    EXPECT_EQ(TestLongBit(0x80000000u, 30), 0);
    EXPECT_EQ(TestLongBit(0x1u, -32), 1);
    uint32_t v = 0xFFFFFFFFu;
    // 33 mod 32 is bit 1, so the 2 is taken out of the low digit: F becomes D.
    ClearLongBit(&v, 33);
    EXPECT_EQ(v, 0xFFFFFFFDu);

    EXPECT_EQ(AbsShort(-5), 5);
    EXPECT_EQ(AbsShort(7), 7);
    // 32768 does not fit in 16 bits, so the smallest value gives the largest one instead; the
    // 32-bit form does likewise.
    EXPECT_EQ(AbsShort(INT16_MIN), INT16_MAX);
    EXPECT_EQ(AbsLong(-70000), 70000);
    EXPECT_EQ(AbsLong(INT32_MIN), INT32_MAX);
}
