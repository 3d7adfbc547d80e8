// The array values the internal dialogs fill, and the byte and bit helpers.
#include "forms/entry/DialogArrays.h"

#include "language/runtime/LanguageValue.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The text is built from the length in p[0] and starts at p + 1, so zero bytes inside it are kept
// and no terminator is needed.
std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Holds one array value for the length of a test: the constructor makes the empty array and the
// destructor clears it, so the checks can stop early without leaving the record uncleared. The
// size matters for string arrays, where it is the room of one element; most other kinds here leave
// it at 0.
struct Array {
    LanguageValueRecord v;
    Array(uint8_t type, int32_t size = 0) { InitArrayOfType(v, type, size); }
    ~Array() { ClearValue(v); }
    // The buffer takes a length byte plus at most 255 characters, which is why 256 bytes go with a
    // limit of 255.
    std::string At(int32_t n) const
    {
        uint8_t s[256];
        GetArrayElementText(v, n, s, 255);
        return Text(s);
    }
    // Counts from 1 to ArrayCount() inclusive. Element 0 is separate storage that the count does
    // not include, so it does not show up in these lists.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (int32_t n = 1; n <= v.ArrayCount(); ++n)
            out.push_back(At(n));
        return out;
    }
    // Boolean arrays have a getter of their own, whose answer is widened to 0 or 1. The numeric
    // kinds go through GetArrayNumber, so a real element arrives here as a whole number.
    std::vector<int32_t> Numbers() const
    {
        std::vector<int32_t> out;
        for (int32_t n = 1; n <= v.ArrayCount(); ++n)
            out.push_back(v.type == kLvBooleanArray ? GetBooleanArrayElement(v, n) : GetArrayNumber(v, n));
        return out;
    }
};

// The element size includes the length byte: with size 10, the 12 letters of the first text are
// cut to 9.
TEST(DialogArrays, AStringArrayKeepsOneCharacterLessThanItsElementSize)
{
    Array a(kLvStringArray, 10);
    ASSERT_EQ(a.v.type, kLvStringArray);
    EXPECT_TRUE(AppendTextToArray(a.v, PString("abcdefghijkl")));
    EXPECT_TRUE(AppendTextToArray(a.v, PString("ok")));
    EXPECT_EQ(a.Texts(), (std::vector<std::string>{"abcdefghi", "ok"}));
    // Setting cuts in the same way as appending, so ten digits become nine. The set at 3 is one
    // past the count of 2 and must neither store anything nor grow the array.
    SetTextArrayElement(a.v, 2, PString("0123456789"));
    EXPECT_EQ(a.At(2), "012345678");
    SetTextArrayElement(a.v, 3, PString("past the end"));
    EXPECT_EQ(a.v.ArrayCount(), 2);
}

// Numbers, booleans and times convert to the array's element type; -2.9 loses its fraction toward
// zero and becomes -2, and 5 becomes true in a boolean array. Text into numbers, numbers into text
// and undefined values are refused, and a refusal adds no element.
TEST(DialogArrays, AppendValueConvertsToTheArraysElements)
{
    struct Case {
        uint8_t array;
        LanguageValueRecord value;
        bool stored;
        // Compared only where the value is stored, so the 0 in the refused cases is a filler and
        // not an expected element.
        int32_t read;
    };
    const Case cases[] = {
        {kLvLongArray, MakeBoolean(true), true, 1},
        {kLvLongArray, MakeBoolean(false), true, 0},
        {kLvIntegerArray, MakeReal(-2.9), true, -2},
        {kLvRealArray, MakeLong(7), true, 7},
        {kLvBooleanArray, MakeLong(5), true, 1},
        {kLvLongArray, MakeTime(3600), true, 3600},
        {kLvLongArray, MakeAlpha(PString("x")), false, 0},
        {kLvTextArray, MakeLong(1), false, 0},
        {kLvLongArray, MakeUndefined(), false, 0},
    };
    for (const Case& c : cases) {
        Array a(c.array);
        EXPECT_EQ(AppendValueToArray(a.v, c.value), c.stored) << int(c.array) << " " << int(c.value.type);
        // This has to stop the test on a mismatch, because the next check indexes the first entry
        // of a list that would be empty if nothing had been appended.
        ASSERT_EQ(a.v.ArrayCount(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(a.Numbers()[0], c.read);
        }
    }
}

// A pointer array takes the record's 40 bytes and the pointer's type as its 42-byte
// element; any other array refuses it and stays as it was.
TEST(DialogArrays, PointersAppendToPointerArraysOnly)
{
    uint8_t record[40] = {};
    record[0] = 1;
    record[1] = 1;
    record[2] = 2;
    record[3] = 'v';
    record[4] = 'A';
    struct Case {
        uint8_t array;
        bool taken;
    };
    for (const Case c : { Case { kLvPointerArray, true }, Case { kLvLongArray, false }, Case { kLvTextArray, false } }) {
        Array a(c.array);
        EXPECT_EQ(AppendPointerToArray(a.v, record, 23), c.taken) << int(c.array);
        EXPECT_EQ(a.v.ArrayCount(), c.taken ? 1 : 0) << int(c.array);
        if (!c.taken)
            continue;
        // Element 0 takes the first kPointerBlockSize bytes of the data, so the first appended
        // element begins one block further on.
        const uint8_t* element = reinterpret_cast<const uint8_t*>(*a.v.DataHandle()) + kPointerBlockSize;
        EXPECT_EQ(0, std::memcmp(element, record, 40));
        int16_t type;
        // The type is the 16-bit value behind the 40 record bytes, which makes up the 42. Copying
        // it out with memcpy avoids reading a short through a byte pointer.
        std::memcpy(&type, element + 40, 2);
        EXPECT_EQ(type, 23);
    }
    // A pointer value appends its block the same way.
    Array a(kLvPointerArray);
    LanguageValueRecord pointer;
    // The block is as large as a whole element but only its first 40 bytes are filled, so the type
    // bytes stay zero and the comparison below stops at 40.
    Handle block = TbHandleNewZeroed(kPointerBlockSize);
    std::memcpy(*block, record, 40);
    pointer.type = kLvPointer;
    pointer.SetHandle(kLvPayload, block);
    EXPECT_TRUE(AppendValueToArray(a.v, pointer));
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const uint8_t*>(*a.v.DataHandle()) + kPointerBlockSize, record, 40));
    // The pointer value still has its block after the append and is cleared on its own; the array
    // is cleared by its destructor.
    ClearValue(pointer);
}

// A 16-bit value goes into a numeric array converted to its elements' type; an array
// of another kind answers not 0 and keeps its elements.
TEST(DialogArrays, AShortNumberIsStoredWithConversion)
{
    struct Case {
        uint8_t array;
        int16_t value;
        // Used only as zero or not zero, so a refusal may answer with any other number than the 1
        // written in the table.
        int32_t answer;
        int32_t stored;
    };
    const Case cases[] = {
        { kLvIntegerArray, -7, 0, -7 },
        { kLvLongArray, 32767, 0, 32767 },
        { kLvRealArray, -32768, 0, -32768 },
        { kLvTextArray, 5, 1, 0 },
    };
    for (const Case& c : cases) {
        Array a(c.array);
        // An element must exist before it can be set, so each array gets one first. In the text
        // array it is "x", which also shows that the refused number left the element alone.
        if (c.array == kLvTextArray) {
            const uint8_t text[] = { 1, 'x' };
            AppendTextToArray(a.v, text);
        } else {
            AppendNumberToArray(a.v, 1);
        }
        EXPECT_EQ(SetNumberArrayElementShort(a.v, 1, c.value) != 0, c.answer != 0) << int(c.array);
        if (c.array == kLvTextArray) {
            EXPECT_EQ(a.At(1), "x");
        } else {
            EXPECT_EQ(GetArrayNumber(a.v, 1), c.stored) << int(c.array);
        }
        // Reading the real element directly shows that -32768, the lowest 16-bit value, is stored
        // exactly and not merely correct after conversion back to a whole number.
        if (c.array == kLvRealArray) {
            EXPECT_EQ(GetArrayReal(a.v, 1), double(c.value));
        }
    }
}

// A text array accepts text values, short alpha values and handles. A null handle is not a
// failure: it appends an empty text, so the count still goes up.
TEST(DialogArrays, TextValuesAppendToTextArrays)
{
    Array a(kLvTextArray);
    LanguageValueRecord t = MakeText("long text", 9);
    EXPECT_TRUE(AppendValueToArray(a.v, t));
    EXPECT_TRUE(AppendValueToArray(a.v, MakeAlpha(PString("alpha"))));
    EXPECT_TRUE(AppendTextHandleToArray(a.v, nullptr));
    // Clearing the source before the elements are read shows that the array does not depend on the
    // value it was filled from.
    ClearValue(t);
    EXPECT_EQ(a.Texts(), (std::vector<std::string>{"long text", "alpha", ""}));
    // The search ignores case and starts at the given element. From 0 it reaches "alpha" at 2;
    // from 3 that match already lies behind the start, so the answer is -1.
    EXPECT_EQ(FindTextInArray(a.v, PString("ALPHA"), 0), 2);
    EXPECT_EQ(FindTextInArray(a.v, PString("alpha"), 3), -1);
    EXPECT_EQ(FindTextInArray(a.v, PString("none"), 1), -1);
}

// A start of 0 counts as 1, and a count that runs past the end is cut: from 4, a count of 100
// removes just the fourth element. A start beyond the last element removes nothing, as with 5 in
// an array of four.
TEST(DialogArrays, DeleteCutsTheRangeToTheElementsThatExist)
{
    struct Case {
        uint8_t type;
        int32_t from, count;
        std::vector<int32_t> left;
    };
    const Case cases[] = {
        {kLvLongArray, 0, 1, {20, 30, 40}},
        {kLvLongArray, 4, 100, {10, 20, 30}},
        {kLvLongArray, 2, 2, {10, 40}},
        {kLvLongArray, 5, 1, {10, 20, 30, 40}},
        {kLvIntegerArray, 1, 4, {}},
        {kLvBooleanArray, 2, 1, {1, 0, 1}},
        {kLvBooleanArray, 1, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        Array a(c.type);
        // For the boolean array the four numbers turn into 1, 1, 0, 1. The single 0 makes a wrong
        // shift visible: deleting element 2 must leave 1, 0, 1, and deleting the first two must
        // leave 0, 1.
        for (int32_t x : {10, 20, 30, 40})
            AppendNumberToArray(a.v, c.type == kLvBooleanArray ? (x != 30) : x);
        DeleteArrayElements(a.v, c.from, c.count);
        EXPECT_EQ(a.Numbers(), c.left) << int(c.type) << " " << c.from << "," << c.count;
    }
}

TEST(DialogArrays, DeletedTextsAreFreedAndTheRestMoveDown)
{
    Array a(kLvTextArray);
    for (const char* s : {"one", "two", "three", "four"})
        AppendTextToArray(a.v, PString(s));
    // Removes "two" and "three", after which "four" is element 2. The string array below repeats
    // this for elements of a fixed size, where deleting the first one moves both others down.
    DeleteArrayElements(a.v, 2, 2);
    EXPECT_EQ(a.Texts(), (std::vector<std::string>{"one", "four"}));
    Array s(kLvStringArray, 8);
    for (const char* t : {"a", "b", "c"})
        AppendTextToArray(s.v, PString(t));
    DeleteArrayElements(s.v, 1, 1);
    EXPECT_EQ(s.Texts(), (std::vector<std::string>{"b", "c"}));
}

// The start is inclusive. With 1.5, 3.0, 3.0 a search for 3 gives 2 from the beginning, 3 when it
// starts on the third element, and -1 when it starts past the end.
TEST(DialogArrays, FindingANumberConvertsItToTheArraysType)
{
    Array r(kLvRealArray);
    for (double x : {1.5, 3.0, 3.0})
        AppendRealToArray(r.v, x);
    EXPECT_EQ(FindLongInArray(r.v, 3, 0), 2);
    EXPECT_EQ(FindLongInArray(r.v, 3, 3), 3);
    EXPECT_EQ(FindLongInArray(r.v, 3, 4), -1);
    EXPECT_EQ(FindRealInArray(r.v, 1.5, 1), 1);
    Array l(kLvLongArray);
    AppendNumberToArray(l.v, 2);
    // The sought number is converted, not the element: 2.7 becomes 2 for a long array and so
    // matches the stored 2. A caller that needs an exact real match cannot rely on this with
    // whole-number arrays.
    EXPECT_EQ(FindRealInArray(l.v, 2.7, 1), 1);
    EXPECT_EQ(FindIntegerInArray(l.v, 2, 1), 1);
    Array t(kLvTextArray);
    // A number has no counterpart in a text array, so the answer is the same -1 as for a number
    // that is not found.
    EXPECT_EQ(FindLongInArray(t.v, 0, 0), -1);
}

// An index outside the array answers 0 just like a successful store, so 0 does not prove that
// anything was written. An answer other than 0 means that the array is of the wrong kind, as in
// the last check on a text array.
TEST(DialogArrays, ElementsOutsideTheArrayAreLeftAlone)
{
    Array a(kLvLongArray);
    AppendNumberToArray(a.v, 4);
    EXPECT_EQ(SetNumberArrayElement(a.v, 5, 9), 0);
    EXPECT_EQ(SetNumberArrayElement(a.v, -1, 9), 0);
    EXPECT_EQ(GetArrayNumber(a.v, 5), 0);
    EXPECT_EQ(GetArrayNumber(a.v, -1), 0);
    // Element 1 was 4 and is still 4 after the two sets outside the array. This store is in range
    // and drops the fraction toward zero, giving -7 and not -8.
    EXPECT_EQ(SetNumberArrayElementReal(a.v, 1, -7.8), 0);
    EXPECT_EQ(GetArrayNumber(a.v, 1), -7);
    Array t(kLvTextArray);
    EXPECT_NE(SetNumberArrayElement(t.v, 0, 1), 0);
}

TEST(DialogArrays, AFailedAppendLeavesTheArrayAsItWas)
{
    Array a(kLvLongArray);
    for (int32_t x = 1; x <= 3; ++x)
        AppendNumberToArray(a.v, x);
    Array t(kLvTextArray);
    AppendTextToArray(t.v, PString("kept"));
    const uint64_t budget = TbArenaGetBudget();
    // With the budget equal to the bytes already in use, a request for more arena memory has
    // nothing left to take from, so both appends fail while the arrays keep what they hold.
    TbArenaSetBudget(TbArenaBytesInUse());
    const bool longStored = AppendNumberToArray(a.v, 4);
    const bool textStored = AppendTextToArray(t.v, PString("lost"));
    // The answers are kept in locals and the old budget is put back before the checks, so a
    // failing check cannot leave the limit in force for later tests.
    TbArenaSetBudget(budget);
    EXPECT_FALSE(longStored);
    EXPECT_FALSE(textStored);
    EXPECT_EQ(a.Numbers(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(t.Texts(), (std::vector<std::string>{"kept"}));
    // Appending the same number now succeeds, which shows that the failure left the array usable
    // and not only unchanged.
    EXPECT_TRUE(AppendNumberToArray(a.v, 4));
}

// Each half byte, the high one first, is added to '@'. So 0xA5 gives '@' + 10 = 'J' and '@' + 5 =
// 'E', and 0x7F gives 'G' and 'O'.
TEST(DialogArrays, LetterHexRoundTrips)
{
    const uint8_t bytes[] = {0x00, 0x7F, 0xA5, 0xFF};
    // Four bytes need exactly eight letters and no terminating zero is written, so the string
    // below is built with an explicit length. The count passed in both directions is the number of
    // bytes, not of letters.
    char text[8];
    BytesToLetterHex(bytes, 4, text);
    EXPECT_EQ(std::string(text, 8), "@@GOJEOO");
    uint8_t back[4] = {};
    LetterHexToBytes(text, 4, back);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
}

// Bits are numbered from the lowest bit of byte 0 upward, so bit 4 of byte 9 is 9 * 8 + 4 = 76.
// Limits are in bits and need not end on a byte: 13 covers one byte and five bits of the next.
TEST(DialogArrays, BitStrings)
{
    const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(CountSetBits(ones, 13), 13);
    EXPECT_EQ(CountSetBits(ones, 32), 32);
    uint8_t bits[12] = {};
    bits[0] = 0x05;   // 0, 2
    bits[9] = 0x10;   // 76
    EXPECT_EQ(CountSetBits(bits, 96), 3);
    // The start is included and the limit is not: a search from 3 finds 76 with the limit 96, but
    // not with the limit 76.
    EXPECT_EQ(FindNextSetBit(bits, 1, 96), 2);
    EXPECT_EQ(FindNextSetBit(bits, 3, 96), 76);
    EXPECT_EQ(FindNextSetBit(bits, 3, 76), -1);
    // Ranks count from 1, so the third set bit is 76 and a fourth does not exist.
    EXPECT_EQ(NthSetBit(bits, 3, 96), 76);
    EXPECT_EQ(NthSetBit(bits, 4, 96), -1);
    // ListSetBits is told the number of bits but not the room in the output, so the caller must
    // provide a place for every bit that can be set. Three are set here.
    int32_t out[4];
    ASSERT_EQ(ListSetBits(bits, out, 96), 3);
    EXPECT_EQ(out[2], 76);
}

TEST(DialogArrays, ByteAndWordHelpers)
{
    int16_t v[] = {3, -3, 4, 0, 3};
    // Clears the entries equal to the number or to its negative, so both 3 and -3 become 0 while 4
    // stays.
    ZeroMatchingShorts(v, 5, 3);
    EXPECT_EQ(std::vector<int16_t>(v, v + 5), (std::vector<int16_t>{0, 0, 4, 0, 0}));
    const uint8_t data[] = {'a', 'b', 'c', 'b'};
    // Positions are zero-based and the end is exclusive. Starting at 2 skips the 'b' at 1 and
    // finds the one at 3, which an end of 3 leaves out.
    EXPECT_EQ(FindByteFrom('b', data, 2, 4), 3);
    EXPECT_EQ(FindByteFrom('b', data, 2, 3), -1);
    EXPECT_TRUE(ContainsByte(data, 4, 'c'));
    EXPECT_FALSE(ContainsByte(data, 2, 'c'));
    uint16_t w[] = {0x0F0F, 0x00FF, 0x1234};
    // The length is in bytes and an odd byte at the end is ignored: 5 bytes are two words, and 1
    // byte is no word, which gives 0.
    EXPECT_EQ(XorOfWords(w, 5), 0x0F0F ^ 0x00FF);
    EXPECT_EQ(XorOfWords(w, 1), 0);
    XorWords(w, 6, 0xFFFF);
    // The cast is needed because ~ widens the word to an int, whose upper bits would otherwise
    // make the comparison fail.
    EXPECT_EQ(w[2], uint16_t(~0x1234));
    // The comparison is unsigned. Read as signed, the first number would be -1 and the answer
    // would be false.
    EXPECT_TRUE(IsGreater(0xFFFFFFFFu, 1));
}

TEST(DialogArrays, CopiesUpAndDownByElementsAndByBytes)
{
    // A move to a higher address within one buffer only keeps its bytes copied down.
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Six bytes move up by two within the buffer, so source and target overlap in four. The answer
    // is 1 after a copy and 0 for a count of zero.
    EXPECT_EQ(CopyBytesDescending(buffer, buffer + 2, 6), 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(CopyBytesDescending(buffer, buffer, 0), 0);

    struct Case {
        const char* name;
        // The helpers do not agree on the order of source and target, so each lambda takes the
        // source first and hands the two on in the order its helper wants.
        void (*copy)(const uint8_t* from, uint8_t* to);
        std::vector<uint8_t> expected;  // of a zeroed 8-byte target from bytes 1..8
    };
    // CopyWords and CopyLongs count elements, so 3 words are 6 bytes. The ascending and descending
    // helpers count bytes and drop an incomplete element: 5 bytes copy two shorts, 7 bytes one
    // long, and 3 bytes no long.
    const Case cases[] = {
        {"bytes", [](const uint8_t* f, uint8_t* t) { CopyBytes(f, t, 3); }, {1, 2, 3, 0, 0, 0, 0, 0}},
        {"words", [](const uint8_t* f, uint8_t* t) { CopyWords(f, t, 3); }, {1, 2, 3, 4, 5, 6, 0, 0}},
        {"longs", [](const uint8_t* f, uint8_t* t) { CopyLongs(f, t, 1); }, {1, 2, 3, 4, 0, 0, 0, 0}},
        {"shorts by bytes", [](const uint8_t* f, uint8_t* t) { CopyShortsAscending(t, f, 5); }, {1, 2, 3, 4, 0, 0, 0, 0}},
        {"one byte is no short", [](const uint8_t* f, uint8_t* t) { CopyShortsAscending(t, f, 1); }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"longs by bytes", [](const uint8_t* f, uint8_t* t) { CopyLongsAscending(t, f, 7); }, {1, 2, 3, 4, 0, 0, 0, 0}},
        {"shorts down", [](const uint8_t* f, uint8_t* t) { CopyShortsDescending(t, f, 4); }, {1, 2, 3, 4, 0, 0, 0, 0}},
        {"longs down", [](const uint8_t* f, uint8_t* t) { CopyLongsDescending(t, f, 8); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"three bytes is no long", [](const uint8_t* f, uint8_t* t) { CopyLongsDescending(t, f, 3); }, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const uint8_t from[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t to[8] = {};
        c.copy(from, to);
        EXPECT_EQ(std::vector<uint8_t>(to, to + 8), c.expected) << c.name;
    }
    // Overlapping moves up by one word keep every word when copied from the end.
    uint16_t words[4] = {10, 20, 30, 40};
    // The target comes first and 6 bytes are three words. The old 40 is overwritten, and the first
    // word keeps its 10 because nothing is copied onto it.
    CopyShortsDescending(words + 1, words, 6);
    EXPECT_EQ(std::vector<uint16_t>(words, words + 4), (std::vector<uint16_t>{10, 10, 20, 30}));
}

TEST(DialogArrays, PascalCopies)
{
    const uint8_t name[] = "\3abc";
    // The fourth 'x' shows that only the three characters are written, with neither the length
    // byte nor a terminator.
    char chars[4] = {'x', 'x', 'x', 'x'};
    CopyStringChars(name, chars);
    EXPECT_EQ(std::string(chars, 4), "abcx");
    uint8_t out[260];
    // Returns the place behind the last character written: one length byte and four characters
    // give out + 5. For the long text below, the cut to 255 gives out + 256.
    EXPECT_EQ(CopyToPascalString("hello", out, 4), out + 5);
    EXPECT_EQ(Text(out), "hell");
    // A count above 255 cannot be told by a length byte: it is cut there.
    std::vector<char> longText(300, 'a');
    EXPECT_EQ(CopyToPascalString(longText.data(), out, 300), out + 256);
    EXPECT_EQ(out[0], 255);
}

// These scans count whole 32-bit words, stopping at the first one that is not all ones. Asking
// whether no words at all are all ones answers true.
TEST(DialogArrays, LongWordScans)
{
    const uint32_t words[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu, 0, 0, 1};
    EXPECT_EQ(CountLeadingOnesLongs(words, 6), 2);
    EXPECT_EQ(CountLeadingOnesLongs(words, 1), 1);
    EXPECT_TRUE(AreAllOnesLongs(words, 2));
    EXPECT_FALSE(AreAllOnesLongs(words, 3));
    EXPECT_TRUE(AreAllOnesLongs(words, 0));
    // The length is in bits here, unlike the scans above. The first 64 bits from this place are
    // two zero words, and a length of 0 finds nothing even though the first word is not zero.
    EXPECT_FALSE(FirstNonZeroLong(words + 3, 64));
    EXPECT_TRUE(FirstNonZeroLong(words + 3, 65));  // the third word holds bit 64
    EXPECT_FALSE(FirstNonZeroLong(words, 0));
}

TEST(DialogArrays, SetBitScansGoOnWhereTheyStopped)
{
    uint8_t bits[6] = {0x81, 0, 0, 0x02, 0, 0x80};  // 0, 7, 25, 47
    // The scan record holds the position between calls. The second call therefore does not find 0,
    // 7 and 25 again, but writes the next bit, 47, to the start of the output.
    SetBitScan scan {bits, bits + 6, 0, 0};
    int32_t out[4] = {};
    ASSERT_EQ(NextSetBits(scan, out, 3), 3);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{0, 7, 25}));
    ASSERT_EQ(NextSetBits(scan, out, 3), 1);
    EXPECT_EQ(out[0], 47);
    EXPECT_EQ(NextSetBits(scan, out, 3), 0);  // the end stops the scan
}

// A page of 512 bytes is 4096 bits, numbered from the lowest bit of each byte, and a run may cross
// a byte border: the 8 clear bits of byte 10 join the low 4 of byte 11.
TEST(DialogArrays, ClearRunsOfAPage)
{
    Handle page = TbHandleNewZeroed(512);
    ASSERT_NE(page, nullptr);
    std::memset(*page, 0xFF, 512);
    uint8_t* p = reinterpret_cast<uint8_t*>(*page);
    p[10] = 0;      // bits 80..87
    p[11] = 0xF0;   // bits 88..91 clear too: a run of 12
    p[100] = 0x0F;  // bits 804..807: a run of 4
    EXPECT_EQ(LongestClearRun(page), 12);
    int32_t state = 0;
    // A run of 8 is reached at bit 87: the bits after it are not examined.
    EXPECT_EQ(CountClearRuns(page, &state, 8), 4096 - 88);
    EXPECT_EQ(state, 8);
    // A run carried over: the page ends with 4 clear bits and begins with 2.
    std::memset(*page, 0xFF, 512);
    p[0] = 0xFC;    // bits 0, 1 clear
    p[511] = 0x0F;  // bits 4092..4095 clear
    state = 0;
    // No run of 100 is found, so the answer is 0, and the state keeps the 4 clear bits at the
    // page's end for the next call.
    EXPECT_EQ(CountClearRuns(page, &state, 100), 0);
    EXPECT_EQ(state, 4);
    // The same page now stands in for the following one. The 4 carried bits and bits 0 and 1 make
    // the run of 6, reached at bit 1, with 4094 bits left behind it.
    EXPECT_EQ(CountClearRuns(page, &state, 6), 4096 - 2);
    EXPECT_EQ(state, 6);
    TbHandleDispose(page);
    // A short handle reads as set bits past its end.
    Handle little = TbHandleNewZeroed(2);
    // Two zero bytes give 16 clear bits, and the run ends where the handle does.
    EXPECT_EQ(LongestClearRun(little), 16);
    TbHandleDispose(little);
}

// The sums last from one call to the next. A step adds the low sum to the high one, then the new
// high sum to the low one: 1 and 0 become 2 and 1, then 5 and 3.
TEST(DialogArrays, AdlerSumsAdvanceModuloTheirPrime)
{
    SetAdlerSums(1, 0);
    EXPECT_EQ(AdlerStep(), (1u << 16) | 2u);
    EXPECT_EQ(AdlerStep(), (3u << 16) | 5u);
    // Both sums stand one below the prime 65521, so both additions wrap: 65520 + 65520 leaves
    // 65519, and 65520 + 65519 leaves 65518.
    SetAdlerSums(65520, 65520);
    EXPECT_EQ(AdlerStep(), (65519u << 16) | 65518u);
    TbRect r {1, 2, 3, 4};
    EmptyRectangle(&r);
    // The four sides joined with | are 0 only if each of them is 0.
    EXPECT_EQ(r.top | r.left | r.bottom | r.right, 0);
}

// The array keeps duplicates, so the caller still owns its picture and disposes of it at the end.
// Reading an element gives null both for an empty picture and for an index past the end, so null
// alone does not tell the two apart.
TEST(DialogArrays, PicturesAreCopiedInAndFreedOut)
{
    Array a(kLvPictureArray);
    Handle picture = TbHandleNewZeroed(16);
    (*picture)[3] = 7;
    EXPECT_TRUE(AppendPictureToArray(a.v, picture));
    EXPECT_TRUE(AppendPictureToArray(a.v, nullptr));
    Handle first = GetPictureArrayElement(a.v, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, picture);
    EXPECT_EQ((*first)[3], 7);
    EXPECT_EQ(GetPictureArrayElement(a.v, 2), nullptr);
    SetPictureArrayElement(a.v, 2, picture);
    SetPictureArrayElement(a.v, 1, nullptr);
    EXPECT_EQ(GetPictureArrayElement(a.v, 1), nullptr);
    EXPECT_NE(GetPictureArrayElement(a.v, 2), nullptr);
    EXPECT_EQ(GetPictureArrayElement(a.v, 3), nullptr);
    TbHandleDispose(picture);
}

// With an element size of 6 the string array keeps five characters, while the text array ignores
// the size and keeps all seven.
TEST(DialogArrays, TextElementsThroughHandles)
{
    for (uint8_t type : {kLvTextArray, kLvStringArray}) {
        Array a(type, 6);
        AppendTextToArray(a.v, PString("x"));
        Handle in = TbHandleNew(7);
        std::memcpy(*in, "abcdefg", 7);
        SetTextArrayElementHandle(a.v, 1, in);
        // The getter resizes the caller's handle, so its first size does not matter. An element
        // past the end and one set from a null handle both give size 0, and no old text remains.
        Handle out = TbHandleNew(1);
        GetTextArrayElementHandle(a.v, 1, out);
        EXPECT_EQ(std::string(*out, TbHandleGetSize(out)), type == kLvTextArray ? "abcdefg" : "abcde");
        GetTextArrayElementHandle(a.v, 2, out);
        EXPECT_EQ(TbHandleGetSize(out), 0);
        SetTextArrayElementHandle(a.v, 1, nullptr);
        GetTextArrayElementHandle(a.v, 1, out);
        EXPECT_EQ(TbHandleGetSize(out), 0);
        TbHandleDispose(in);
        TbHandleDispose(out);
    }
}

// A value that is not yet a fitting array is replaced by an empty text or long array.
TEST(DialogArrays, EmptyingKeepsAnArrayOfTheRightKindAndClearsOthers)
{
    const struct {
        LanguageValueRecord start;
        bool text;
        uint8_t result;
    } cases[] = {
        {MakeUndefined(), true, kLvTextArray},
        {MakeText("abc", 3), true, kLvTextArray},
        {MakeLong(4), false, kLvLongArray},
        {MakeUndefined(), false, kLvLongArray},
    };
    for (const auto& c : cases) {
        LanguageValueRecord v = c.start;
        c.text ? EmptyTextArray(v) : EmptyNumberArray(v);
        EXPECT_EQ(v.type, c.result);
        EXPECT_EQ(v.ArrayCount(), 0);
        ClearValue(v);
    }
    // Arrays that already fit keep their own type: emptying a string array does not make it a text
    // array, and a real or integer array does not become a long one.
    for (uint8_t type : {kLvStringArray, kLvRealArray, kLvIntegerArray}) {
        Array a(type, 8);
        AppendNumberToArray(a.v, 1);
        AppendTextToArray(a.v, PString("t"));
        type == kLvStringArray ? EmptyTextArray(a.v) : EmptyNumberArray(a.v);
        EXPECT_EQ(a.v.type, type);
        EXPECT_EQ(a.v.ArrayCount(), 0);
    }
}

TEST(DialogArrays, StringsAndWords)
{
    uint8_t p[256];
    const std::string longName(300, 'a');
    CStringToPascal(longName.c_str(), p);
    EXPECT_EQ(p[0], 255);
    CStringToPascal("bSave", p);
    char c[256];
    // Returns the place behind the source string, one length byte and five characters on, where a
    // following string would begin.
    EXPECT_EQ(LengthPrefixedToCString(p, c), p + 6);
    EXPECT_STREQ(c, "bSave");
    uint16_t a[2] = {0x00F0, 0x1234}, b[2] = {0x0F0F, 0x0004};
    // The first words share no bits; only 0x1234 and 0x0004 do, so the answer depends on whether
    // the second pair is included.
    EXPECT_TRUE(WordsIntersect(a, b, 2));
    EXPECT_FALSE(WordsIntersect(a, b, 1));
    // Each operation works on the result of the one before. The first word stays 0x00F0 here, then
    // becomes 0x0FFF, 0x0F0F and, inverted, 0xF0F0, so changing the order changes the numbers
    // expected below.
    AndNotWords(a, b, 2);
    EXPECT_EQ(a[1], 0x1230);
    OrWords(a, b, 1);
    EXPECT_EQ(a[0], 0x0FFF);
    AndWords(a, b, 1);
    EXPECT_EQ(a[0], 0x0F0F);
    InvertWords(a, 1);
    EXPECT_EQ(a[0], 0xF0F0);
    FillWordsWithOnes(a, 2);
    EXPECT_EQ(a[1], 0xFFFF);
    ClearWords(a, 2);
    // This length is in bytes, so the two words make 4.
    EXPECT_TRUE(IsZeroBytes(a, 4));
}

}  // namespace
