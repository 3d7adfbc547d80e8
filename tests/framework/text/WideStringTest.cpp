/*
 * Exercises a reference-counted string of 16-bit units: sharing and copying of buffers, capacity,
 * searching, editing, conversion to and from byte text, formatting, tags and hidden marker runs.
 * Copies share one buffer until one of them is changed, and a locked buffer is copied at once
 * because its holder has a raw pointer into it. Indices count from 0, with -1 for not found. The
 * handle and resource tests also set up the memory manager and a temporary resource file that they
 * depend on.
 */
#include "framework/text/WideString.h"

#include "framework/core/VMemoryMgr.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies by length and not up to the first zero, so text with zero units inside is compared in
// full.
std::u16string Text(const CWideString& s)
{
    return std::u16string(s.Chars(), size_t(s.GetLength()));
}

TEST(WideString, CopiesShareTheBufferUntilOneIsWritten)
{
    CWideString a(u"shared");
    CWideString b(a);
    EXPECT_TRUE(a.SharesBufferWith(b));
    EXPECT_EQ(a.GetRefCount(), 2);
    // Writing gives b a buffer of its own, so the count of a falls from 2 back to 1.
    b.SetAt(0, u'S');
    EXPECT_FALSE(a.SharesBufferWith(b));
    EXPECT_EQ(Text(a), u"shared");
    EXPECT_EQ(Text(b), u"Shared");
    EXPECT_EQ(a.GetRefCount(), 1);

    // Every changing operation makes its own copy first.
    CWideString c(a);
    c.Append(u'!');
    CWideString d(a);
    d.Delete(0, 1);
    CWideString e(a);
    e.Replace(u's', u'z');
    CWideString f(a);
    f.MakeReverse();
    EXPECT_EQ(Text(a), u"shared");
    EXPECT_EQ(Text(c), u"shared!");
    EXPECT_EQ(Text(d), u"hared");
    EXPECT_EQ(Text(e), u"zhared");
    EXPECT_EQ(Text(f), u"derahs");
}

// Assigning a string part of its own characters, from the front and from inside,
// with the buffer shared, alone and locked.
TEST(WideString, AssigningItsOwnCharactersCopiesThemFirst)
{
    // Offset 0 assigns the string to itself, 1 makes source and destination overlap almost wholly,
    // and the others overlap less.
    for (int32_t k : {0, 1, 3, 7}) {
        // Mode 0 leaves the buffer to s alone, 1 shares it with other, 2 locks it.
        for (int mode = 0; mode < 3; ++mode) {
            CWideString s(u"abcdefghij");
            CWideString other;
            if (mode == 1)
                other = s;
            if (mode == 2)
                s.LockBuffer();
            // The source lies in the buffer being replaced, so freeing it, or storing the new
            // length or terminator, before the characters are moved would damage the text.
            s.Assign(s.Chars() + k);
            EXPECT_EQ(Text(s), std::u16string(u"abcdefghij").substr(size_t(k))) << k << " " << mode;
            EXPECT_EQ(s.GetLength(), 10 - k);
            if (mode == 1) {
                EXPECT_EQ(Text(other), u"abcdefghij");
            }
        }
    }
    CWideString one(u"xyz");
    // The character must be read out of the old buffer before that buffer is overwritten.
    one.Assign(one.Chars()[2]);
    EXPECT_EQ(Text(one), u"z");
}

TEST(WideString, ALockedBufferIsCopiedNeverShared)
{
    CWideString a(u"locked");
    a.LockBuffer();
    // -1 stands in place of a count and marks the buffer as locked.
    EXPECT_EQ(a.GetRefCount(), -1);
    CWideString b;
    b = a;
    EXPECT_FALSE(b.SharesBufferWith(a));
    EXPECT_EQ(Text(b), u"locked");
    CWideString c(a);
    EXPECT_FALSE(c.SharesBufferWith(a));
    a.UnlockBuffer();
    // Unlocking restores the normal count, so copies made from here on share again.
    CWideString d(a);
    EXPECT_TRUE(d.SharesBufferWith(a));

    // Replacing in a locked buffer large enough keeps the buffer and its lock.
    CWideString r(u"one two one");
    // The text grows from 11 to 15 characters, well within the 64 of its buffer, so the pointer
    // handed out stays valid.
    char16_t* held = r.LockBuffer();
    EXPECT_EQ(r.Replace(u"one", u"three"), 2);
    EXPECT_EQ(r.Chars(), held);
    EXPECT_EQ(r.GetRefCount(), -1);
    EXPECT_EQ(Text(r), u"three two three");
    r.UnlockBuffer();

    // Empty keeps a locked buffer with length 0.
    CWideString e(u"xyz");
    char16_t* chars = e.LockBuffer();
    e.Empty();
    EXPECT_EQ(e.Chars(), chars);
    EXPECT_EQ(e.GetLength(), 0);
    e.UnlockBuffer();

    // Copies of the empty string stay the one empty string.
    CWideString none;
    CWideString copy(none);
    EXPECT_TRUE(copy.SharesBufferWith(none));
    EXPECT_EQ(copy.GetRefCount(), -1);
}

// The closing zero needs a place too: 63 characters fit the 64 step and 64 already need 128. Past
// 511 the steps end, and the two longer cases get about a fifth of extra room.
TEST(WideString, CapacitiesFollowTheSizeSteps)
{
    struct Case {
        int32_t length;
        int32_t capacity;
    };
    for (Case c : {Case{1, 64}, Case{63, 64}, Case{64, 128}, Case{255, 256}, Case{511, 512}, Case{512, 613},
                   Case{1000, 1199}}) {
        SCOPED_TRACE(c.length);
        CWideString s(u'x', c.length);
        EXPECT_EQ(s.GetLength(), c.length);
        EXPECT_EQ(s.GetCapacity(), c.capacity);
        EXPECT_EQ(s[c.length - 1], u'x');
        EXPECT_EQ(s.Chars()[c.length], 0);
    }
    EXPECT_EQ(CWideString(u'x', 0).GetLength(), 0);
    EXPECT_EQ(CWideString(u'x', -3).GetLength(), 0);

    CWideString grow(u"ab");
    // Asking for 100 gives the 128 step and keeps "ab" at the front of the buffer.
    char16_t* p = grow.GetBuffer(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(grow.GetCapacity(), 128);
    p[2] = u'c';
    // ReleaseBuffer is given no length and finds the end by this zero, so it has to be written
    // first.
    p[3] = 0;
    grow.ReleaseBuffer();
    EXPECT_EQ(Text(grow), u"abc");
    grow.FreeExtra();
    EXPECT_EQ(grow.GetCapacity(), 64) << "a buffer of exactly the length takes the size step";
}

// A negative start becomes 0 with the count unchanged, so Mid(-2, 2) is "ab". A count past the end
// is cut, a negative one gives "", and SpanIncluding takes the leading run of characters found in
// the set, in any order.
TEST(WideString, SubstringsClampTheirArguments)
{
    const CWideString six(u"abcdef");
    struct Case {
        CWideString result;
        const char16_t* expected;
    };
    const Case cases[] = {
        {six.Mid(3, 100), u"def"}, {six.Mid(10, 2), u""},  {six.Mid(-2, 2), u"ab"}, {six.Mid(2), u"cdef"},
        {six.Left(-1), u""},       {six.Left(2), u"ab"},   {six.Left(9), u"abcdef"}, {six.Right(2), u"ef"},
        {six.Right(-5), u""},      {six.SpanIncluding(u"bac"), u"abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.result), c.expected);
    EXPECT_TRUE(six.Mid(0, 6).SharesBufferWith(six)) << "the whole string shares";
}

TEST(WideString, SearchesCompareWholeCodeUnits)
{
    // The units looked for lie at 3 and 10 (e acute), 4 (first space), 5 (A with macron) and 7
    // (capital C).
    const CWideString s(u"caf\u00e9 \u0100 Caf\u00e9");
    EXPECT_EQ(s.Find(u'\u00e9'), 3);
    EXPECT_EQ(s.Find(u'\u00e9', 4), 10);
    EXPECT_EQ(s.Find(u'z'), -1);
    EXPECT_EQ(s.Find(u'c', 50), -1);
    EXPECT_EQ(CWideString().Find(u'a'), -1);
    EXPECT_EQ(s.Find(u"Caf"), 7);
    // An empty text is found right where the search starts.
    EXPECT_EQ(s.Find(u"", 4), 4);
    // Starting at 1 skips the match at 0, so the second word is found; the accented letters are
    // matched without regard to case too.
    EXPECT_EQ(s.FindNoCase(CWideString(u"CAF\u00c9"), 1), 7);
    EXPECT_EQ(s.FindNoCase(CWideString()), 0);
    EXPECT_EQ(s.ReverseFind(u'a'), 8);
    EXPECT_EQ(s.FindOneOf(u"\u0100"), -1) << "set members above 255 are dropped";
    EXPECT_EQ(s.FindOneOf(u" x"), 4);
    EXPECT_EQ(CWideString::Compare(u"ab", u"ab"), 0);
    // Only the sign of the difference is returned, and the first differing unit decides before the
    // length.
    EXPECT_EQ(CWideString::Compare(u"ab", u"b"), -1);
    EXPECT_EQ(CWideString::Compare(u"\u8000", u"a"), -1) << "signed 16-bit values";
}

TEST(WideString, EditsReturnTheirCountsAndClampPositions)
{
    CWideString s(u"abcdef");
    // Delete returns the length from before the deletion, 6 here, though "abcd" remains. A start
    // past the end deletes nothing and gives the same 4.
    EXPECT_EQ(s.Delete(4, 10), 6);
    EXPECT_EQ(Text(s), u"abcd");
    EXPECT_EQ(s.Delete(9, 1), 4);
    // Insert returns the new length; a negative index means the front and one past the end means
    // the back.
    EXPECT_EQ(s.Insert(-3, u'>'), 5);
    EXPECT_EQ(s.Insert(99, u"<<"), 7);
    EXPECT_EQ(Text(s), u">abcd<<");
    EXPECT_EQ(s.Remove(u'<'), 2);

    CWideString r(u"xaxay");
    EXPECT_EQ(r.Replace(u"xa", u"ZZZ"), 2);
    EXPECT_EQ(Text(r), u"ZZZZZZy");
    EXPECT_EQ(r.GetLength(), 7);
    // An empty search text replaces nothing; it would otherwise match at every position.
    EXPECT_EQ(r.Replace(u"", u"q"), 0);
    // A null replacement deletes the matches and still counts them.
    EXPECT_EQ(r.Replace(u"Z", nullptr), 6);
    EXPECT_EQ(Text(r), u"y");
    CWideString n(u"Ab ab AB");
    EXPECT_EQ(n.ReplaceNoCase(u"ab", u"-"), 3);
    EXPECT_EQ(Text(n), u"- - -");

    CWideString t(u"  \tpadded..;");
    t.TrimLeft();
    // The argument is a set of characters, so "..;" goes although its order differs.
    t.TrimRight(u";.");
    EXPECT_EQ(Text(t), u"padded");
    t.TrimLeft(u'p');
    t.TrimRight(u'd');
    EXPECT_EQ(Text(t), u"adde");

    struct IntCase {
        const char16_t* text;
        int32_t value;
    };
    // Reading stops at the first unit that is not a digit, gives 0 if there was none, and holds
    // large values at the limit. The smallest value is written as a difference because 2147483648
    // does not fit in a 32-bit int.
    for (IntCase c : {IntCase{u"-42x", -42}, IntCase{u"x1", 0}, IntCase{u"17", 17}, IntCase{u"-", 0},
                      IntCase{u"99999999999", 2147483647}, IntCase{u"-2147483648", -2147483647 - 1}})
        EXPECT_EQ(CWideString(c.text).ToInteger(), c.value) << c.value;
}

TEST(WideString, ByteTextsCrossThroughTheCharacterSets)
{
    CWideString s;
    const uint8_t mac[] = {4, 'C', 'a', 'f', 0x8E};
    // Length-prefixed text is read as Mac Roman, where e acute is 0x8E; AssignCString reads the
    // Windows set, where it is 0xE9.
    s.AssignPString(mac);
    EXPECT_EQ(Text(s), u"Caf\u00e9");
    s.AssignCString("Caf\xE9");
    EXPECT_EQ(Text(s), u"Caf\u00e9");
    s.AssignChars("\x8E", 1, 0);
    EXPECT_EQ(Text(s), u"\u00e9");
    const char16_t units[] = {u'h', u'i'};
    // The count is in bytes: 4 bytes are two 16-bit units. The last argument picks the encoding,
    // here raw units and above, with 0, Mac Roman.
    s.AssignChars(units, 4, 2);
    EXPECT_EQ(Text(s), u"hi");

    const CWideString six(u"ab\u00e9def");
    uint8_t p[4] = {9, 9, 9, 9};
    // Size 4 covers the length byte and three characters; a C string of size 4 holds three
    // characters and the zero.
    six.ToPString(p, 4);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[3], 0x8E);
    char c[4];
    six.ToCString(c, 4);
    EXPECT_STREQ(c, "ab\xE9");
    six.ToCStringMac(c, 4);
    EXPECT_STREQ(c, "ab\x8E");

    // Noted before the manager is created, so that the test destroys only one it made itself and
    // leaves an existing one alone.
    bool madeManager = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    Handle h = six.ToHandle();
    ASSERT_NE(h, nullptr);
    // The handle holds the six converted characters alone, without a length byte or closing zero.
    EXPECT_EQ(gMemoryMgr->GetHandleSize(h), 6u);
    EXPECT_EQ(std::string(*h, 6), "ab\x8E" "def");
    // The caller disposes of the handle, and must do so while the manager still exists.
    gMemoryMgr->DisposeHandle(h);
    if (madeManager)
        DestroyMemoryMgr();
}

TEST(WideString, FormatTakesTypedArgumentsAndStaysBounded)
{
    struct Case {
        const char* format;
        std::initializer_list<CWideFormatArg> args;
        const char16_t* expected;
    };
    // The type of the argument decides how it is read, so %S takes a narrow string. A missing
    // argument, one of the wrong type or an unknown letter leaves the specification in the text.
    // "%n" vanishes without using up an argument, so the %d after it still gets the 3.
    const Case cases[] = {
        {"%d items", {int32_t(42)}, u"42 items"},
        {"[%5d|%-4d|%05d]", {int32_t(7), int32_t(-3), int32_t(12)}, u"[    7|-3  |00012]"},
        {"%x %X %o %u", {int32_t(255), int32_t(255), int32_t(8), int32_t(-1)}, u"ff FF 10 4294967295"},
        {"%*d", {int32_t(4), int32_t(9)}, u"   9"},
        {"%s and %s", {u"wide", "ansi \xE9"}, u"wide and ansi \u00e9"},
        {"%S", {"typed, not by letter"}, u"typed, not by letter"},
        {"%.2s|%4s|%-4s|", {u"abc", u"ab", u"ab"}, u"ab|  ab|ab  |"},
        {"%c%C", {u'\u00e9', u'x'}, u"\u00e9x"},
        {"%.3f %e %g", {2.5, 1500.0, 0.5}, u"2.500 1.500000e+03 0.5"},
        {"100%%", {}, u"100%"},
        {"%d %d", {int32_t(1)}, u"1 %d"},
        {"%s", {int32_t(5)}, u"%s"},
        {"%n%d", {int32_t(3)}, u"3"},
        {"%q", {int32_t(3)}, u"%q"},
        {"%s", {static_cast<const char16_t*>(nullptr)}, u"(null)"},
        {"tail %", {}, u"tail %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CWideString s(u"old");
        const int32_t n = s.Format(c.format, c.args);
        EXPECT_EQ(Text(s), c.expected);
        EXPECT_EQ(n, s.GetLength());
    }

    // A width from a resource cannot ask for an unbounded buffer.
    CWideString big;
    // The width is held at 1 << 20, or 1048576 characters, and the result is exactly that long.
    EXPECT_EQ(big.Format("%999999999d", {int32_t(1)}), 1 << 20);
}

// Names match in full and without regard to case, with at most one number after a semicolon.
// "<a;1;2> <A>" therefore skips the first tag and finds the second at 8. A comment tag has to end
// in "-->".
TEST(WideString, FindTagReadsNamesNumbersAndEndings)
{
    struct Case {
        const char16_t* text;
        const char16_t* name;
        bool closing;
        bool comment;
        int32_t index;
        int32_t length;
        int32_t number;
    };
    const Case cases[] = {
        {u"<a;12>", u"a", false, false, 0, 6, 12},
        {u"<a12>", u"a", false, false, -1, 0, 0},
        {u"<a;1;2> <A>", u"a", false, false, 8, 3, 0},
        {u"x</Row>", u"row", true, false, 1, 6, 0},
        {u"<!--part;3-->", u"part", false, true, 0, 13, 3},
        {u"<!--part;3>", u"part", false, true, -1, 0, 0},
        {u"<ab", u"ab", false, false, -1, 0, 0},
        {u"<abc>", u"ab", false, false, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Starting from -7 shows that both outputs are written even on failure, when they must be
        // 0.
        int32_t length = -7;
        int32_t number = -7;
        EXPECT_EQ(CWideString(c.text).FindTag(0, c.name, &length, c.closing, &number, c.comment), c.index);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(number, c.number);
    }

    const CWideString page(u"head <T;4>inner</T> tail <T>open");
    CWideString out(u"stale");
    int32_t number = 0;
    // The result is the index behind the closing tag: the opening tag starts at 5, "inner" at 10
    // and the four units of the closing tag at 15, which gives 19.
    EXPECT_EQ(page.ExtractTagged(0, u"t", out, &number, false), 19);
    EXPECT_EQ(Text(out), u"inner");
    EXPECT_EQ(number, 4);
    // -2 means that the opening tag was found but not its end, -1 that there was no opening tag.
    // The old text in out is cleared in the first case.
    EXPECT_EQ(page.ExtractTagged(19, u"t", out, &number, false), -2);
    EXPECT_EQ(Text(out), u"");
    EXPECT_EQ(page.ExtractTagged(0, u"u", out, &number, false), -1);
}

TEST(WideString, MarkerRunsAreHiddenFromTheVisibleText)
{
    // "a", a run of code 2 carrying "xy", "b", an empty run of code 0, "c".
    const char16_t raw[] = {u'a', 2, u'x', u'y', 2, u'b', 0, 0, u'c'};
    // The length is passed because the zeros in the data would end a terminated string early.
    const CWideString s(raw, 9);
    EXPECT_EQ(Text(s.StripMarkers()), u"abc");
    // A run goes from a code to the next unit with the same code. Skipping from 1 passes 2, "xy"
    // and 2 and lands on "b" at 5.
    EXPECT_EQ(s.SkipMarkers(1), 5);
    EXPECT_EQ(s.SkipMarkers(6), 8);
    EXPECT_EQ(s.VisibleToIndex(0), 0);
    // Visible position 1 is "b", which lies at raw index 5 behind the run.
    EXPECT_EQ(s.VisibleToIndex(1), 5);
    EXPECT_EQ(s.VisibleToIndex(2), 8);
    EXPECT_EQ(s.CountVisible(6), 2);
    EXPECT_EQ(s.CountVisible(), 3);
    // Runs cut short by the end, or codes inside another run's data, count the
    // same whole as up to the end.
    const std::u16string odd[] = {
        {u'a', u'b', 1}, {u'a', 3, u'x'}, {u'a', 2, 1, u'y', 2, u'b'}, {4, u'p', 4, u'q', u'r', 4, u's'},
    };
    for (const std::u16string& text : odd) {
        const CWideString t(text.data(), int32_t(text.size()));
        EXPECT_EQ(t.CountVisible(), t.CountVisible(t.GetLength())) << text.size();
    }
    // "x" is inside a run and so is not found, while the result for "c" is its raw index and not
    // its visible position.
    EXPECT_EQ(s.FindVisible(u'x', 0), -1);
    EXPECT_EQ(s.FindVisible(u'c', 0), 8);

    CWideString controls(u"a\tb\x1f");
    // Each control character is replaced by its decimal code in parentheses: tab is 9 and 0x1F is
    // 31.
    controls.ShowControlCharacters();
    EXPECT_EQ(Text(controls), u"a(9)b(31)");
}

} // namespace

namespace {

TEST(WideString, StringListItemsAreReadAsMacRoman)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "lists.rsrc").string();
    TbResLoadSet(true);
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_NE(ref, kTbResNoFile);
    // A two-byte count, high byte first, then each item with its own length byte.
    const uint8_t body[] = {0, 2, 3, 'o', 'n', 'e', 4, 'C', 'a', 'f', 0x8E};
    Handle h = TbHandleNew(int32_t(sizeof body));
    std::memcpy(*h, body, sizeof body);
    TbResourceAdd(h, "STR#"_os, 700, nullptr);
    // Closing and opening again, now read-only, makes the lookups read the list from the file and
    // not from the handle just added.
    TbResFileClose(ref);
    ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(ref, kTbResNoFile);

    CWideString s(u"stale");
    // Items count from 1, so 2 is the last one. A number past the end or an absent list must empty
    // the string and not leave the earlier text.
    s.AssignStringListItem(700, 2);
    EXPECT_EQ(Text(s), u"Caf\u00e9");
    s.AssignStringListItem(700, 3);
    EXPECT_EQ(Text(s), u"") << "past the list's end";
    s.AssignStringListItem(701, 1);
    EXPECT_EQ(Text(s), u"");
    TbResFileCloseAll();
}

} // namespace
