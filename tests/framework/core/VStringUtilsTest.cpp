/*
 * Checks how strings take text in, hand it out, compare it and edit it across the Mac, ANSI, UTF-8
 * and UTF-16 character sets. The tests build short strings, run an operation and look at the
 * outcome, often through three helpers that give decoded UTF-16 units, the raw stored bytes or the
 * content of a handle. Handles belong to the string memory manager, and the test that makes one
 * also disposes of it. Several strings hold old text or a null flag beforehand, so that leftovers
 * would show in the result.
 */
#include "framework/core/VStringUtils.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The length comes from the returned count and not from a terminator, so embedded zeros survive.
// Text beyond 300 units would be cut.
std::u16string Units(const VString& s)
{
    char16_t buffer[300];
    return std::u16string(buffer, size_t(s.ToUniChars(buffer, 0, 300)));
}

// GetLength counts characters, so this fits only strings with one byte per character; a UTF-16
// string would give half its bytes. The copy is made before the unlock because the pointer is
// meant for use only while the characters are locked.
std::string Bytes(const VString& s)
{
    const auto* chars = static_cast<const char*>(s.LockChars());
    std::string bytes(chars, size_t(s.GetLength()));
    s.UnlockChars();
    return bytes;
}

// The handle's size is the only length used, so a terminator written into the handle shows up as a
// byte of its own.
std::vector<uint8_t> HandleBytes(Handle h)
{
    VMemoryMgr* mm = StringMemoryMgr();
    int32_t size = int32_t(mm->GetHandleSize(h));
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
}

TEST(VStringUtilsHandles, ToHandleSizesToTheBytesWritten)
{
    VMemoryMgr* mm = StringMemoryMgr();
    VStr<15> abc("abc");
    struct Case {
        int32_t set;
        bool terminate;
        std::vector<uint8_t> bytes;
    };
    // The terminator is as wide as a character: one zero byte in the 8-bit sets, two in UTF-16.
    // "abc" therefore takes 4 or 8 bytes with it. kCharSetOwn leaves this string in its stored
    // UTF-16, low byte first.
    const Case cases[] = {
        { kCharSetAnsi, true, { 'a', 'b', 'c', 0 } },
        { kCharSetAnsi, false, { 'a', 'b', 'c' } },
        { kCharSetMac, true, { 'a', 'b', 'c', 0 } },
        { kCharSetUni, true, { 'a', 0, 'b', 0, 'c', 0, 0, 0 } },
        { kCharSetUni, false, { 'a', 0, 'b', 0, 'c', 0 } },
        { kCharSetOwn, false, { 'a', 0, 'b', 0, 'c', 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " terminate " << c.terminate);
        Handle h = mm->NewEmptyHandle();
        abc.ToHandle(h, c.set, c.terminate);
        EXPECT_EQ(HandleBytes(h), c.bytes);
        mm->DisposeHandle(h);
    }

    VStr<15> accent;
    accent.FromUniCString(u"\u00E9\u4E00");
    Handle h = accent.NewHandleOf(kCharSetMac, false);
    EXPECT_EQ(HandleBytes(h), (std::vector<uint8_t> { 0x8E })); // no Mac form for the ideograph
    // The same handle is used again and has to grow from 1 byte to 6: two for the accented letter,
    // three for the ideograph and the terminator.
    accent.ToHandle(h, kCharSetUtf8, true);
    EXPECT_EQ(HandleBytes(h), (std::vector<uint8_t> { 0xC3, 0xA9, 0xE4, 0xB8, 0x80, 0 }));
    mm->DisposeHandle(h);
}

TEST(VStringUtilsHandles, FromHandleDropsOneTrailingZero)
{
    VMemoryMgr* mm = StringMemoryMgr();
    struct Case {
        std::string bytes;
        int32_t set;
        std::u16string text;
    };
    // For UTF-16 the zero that goes is a whole two-byte unit, and an odd last byte is ignored: 3
    // bytes give one character, a single byte gives none.
    const Case cases[] = {
        { std::string("abc\0", 4), kCharSetAnsi, u"abc" },
        { "abc", kCharSetAnsi, u"abc" },
        { std::string("ab\0\0", 4), kCharSetAnsi, std::u16string(u"ab\0", 3) }, // only one zero goes
        { "\x8E", kCharSetMac, u"\u00E9" },
        { "\xC3\xA9", kCharSetUtf8, u"\u00E9" },
        { std::string("h\0i\0\0\0", 6), kCharSetUni, u"hi" },
        { std::string("h\0i\0", 4), kCharSetUni, u"hi" },
        { std::string("h\0i", 3), kCharSetUni, u"h" },
        { "", kCharSetAnsi, u"" },
        { "x", kCharSetUni, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " size " << c.bytes.size());
        Handle h = mm->NewHandleFromBytes(c.bytes.data(), int32_t(c.bytes.size()));
        VStr<15> s("old");
        // The null flag is set first so that the check below proves that FromHandle clears it,
        // even when the handle is empty.
        s.SetNull(true);
        s.FromHandle(h, c.set);
        EXPECT_FALSE(s.IsNull());
        EXPECT_EQ(Units(s), c.text);
        mm->DisposeHandle(h);
    }
    VMacStr<15> mac("old");
    // A null handle reads as empty text: the old content goes and the string is not null.
    mac.FromHandle(nullptr, kCharSetMac);
    EXPECT_EQ(mac.GetLength(), 0);
    EXPECT_FALSE(mac.IsNull());
}

TEST(VStringUtilsAssign, FromStringStopsAtAnEmbeddedZero)
{
    VStr<15> source;
    const char16_t units[] = { u'a', 0, u'b' };
    // The count is explicit here, so the zero is stored as an ordinary character and the length is
    // 3.
    source.FromUniChars(units, 0, 3);
    EXPECT_EQ(source.GetLength(), 3);
    VStr<15> copy("old");
    copy.FromString(source);
    EXPECT_EQ(Units(copy), u"a");
    VAnsiText text;
    text.FromString(source);
    EXPECT_EQ(Bytes(text), "a");

    VMacStr<15> mac;
    // The same rule holds when the source is 8-bit and the copy has to convert it.
    mac.FromBytes("x\0y", 0, 3, kCharSetMac);
    copy.FromString(mac);
    EXPECT_EQ(Units(copy), u"x");

    // A null source makes a null, empty copy; a string assigned to itself stays.
    source.SetNull(true);
    copy.FromString(source);
    EXPECT_TRUE(copy.IsNull());
    copy.FromAnsiCString("same");
    copy.FromString(copy);
    EXPECT_EQ(Units(copy), u"same");
    // CopyChars adds to the end. With the string as its own source, just the 4 characters present
    // at the start are added, giving 8.
    copy.CopyChars(copy);
    EXPECT_EQ(Units(copy), u"samesame");
}

TEST(VStringUtilsAssign, CTextsPascalTextsAndTheNullFlag)
{
    VStr<15> s;
    s.SetNull(true);
    // The first byte is the length, 2, so the text is 0x8E and the exclamation mark.
    s.FromMacPString(reinterpret_cast<const uint8_t*>("\x02\x8E!"));
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(Units(s), u"\u00E9!");
    s.SetNull(true);
    // Unlike the From methods around it, AssignMacCString leaves the null flag as it was.
    s.AssignMacCString("kept null");
    EXPECT_TRUE(s.IsNull());
    s.FromUniChar(u'z');
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(Units(s), u"z");
    s.FromCharInCharSet(0xE9, kCharSetAnsi);
    EXPECT_EQ(Units(s), u"\u00E9");
    // In this form the length takes a whole 16-bit unit ahead of the characters.
    const char16_t pascal[] = { 3, u'a', u'b', u'c' };
    s.FromUniPString(pascal);
    EXPECT_EQ(Units(s), u"abc");
}

TEST(VStringUtilsCopyOut, BuffersKeepTheirLimits)
{
    VStr<15> s("abcdef");
    char c[8];
    // The limit includes the terminator: 4 leaves room for three characters, and 1 leaves room for
    // the zero alone.
    s.ToCString(c, 4, kCharSetAnsi);
    EXPECT_STREQ(c, "abc");
    s.ToCString(c, 1, kCharSetAnsi);
    EXPECT_STREQ(c, "");

    uint8_t p[8];
    VMacStr<15> mac("abcdef");
    mac.ToPString(p, 3, kCharSetMac); // no conversion: max characters
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "abc");
    mac.ToPString(p, 3, kCharSetAnsi); // converting: max - 1 bytes
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "ab");

    VStr<15> accent;
    accent.FromUniCString(u"\u00E9t\u00E9");
    accent.ToPString(p, 8, kCharSetOwn); // a UTF-16 string's own 8-bit set is ANSI
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "\xE9t\xE9");
    accent.ToCString(c, 8, kCharSetMac);
    EXPECT_STREQ(c, "\x8Et\x8E");

    char16_t u[8];
    s.ToUniCString(u, 3);
    EXPECT_EQ(std::u16string(u), u"ab");
    // Here the limit counts characters without the length unit, so 4 writes five units in all.
    // ToUniCString above counts its terminator, so 3 gives two characters.
    s.ToUniPString(u, 4);
    EXPECT_EQ(u[0], 4);
    EXPECT_EQ(std::u16string(u + 1, 4), u"abcd");
    // The offset starts at 0: from 4, two of the six characters remain. An offset past the end
    // copies nothing.
    EXPECT_EQ(s.ToUniChars(u, 4, 8), 2);
    EXPECT_EQ(std::u16string(u, 2), u"ef");
    EXPECT_EQ(s.ToUniChars(u, 9, 8), 0);

    uint8_t b[8];
    VStr<15> euro;
    euro.FromUniCString(u"\u20AC");
    EXPECT_EQ(euro.ToBytes(b, 8, kCharSetUtf8), 3);
    // The euro sign needs three bytes in UTF-8. With room for two, nothing is written rather than
    // part of a character.
    EXPECT_EQ(euro.ToBytes(b, 2, kCharSetUtf8), 0);
    EXPECT_EQ(euro.ToBytes(b, 8, kCharSetMac), 1);
    EXPECT_EQ(b[0], 0xDB);
    VMacStr<15> macEuro;
    macEuro.FromBytes("\xDB", 0, 1, kCharSetMac);
    EXPECT_EQ(macEuro.ToBytes(b, 8, kCharSetUtf8), 3);
    EXPECT_EQ(b[0], 0xE2);
}

TEST(VStringUtilsCompare, ForeignTexts)
{
    VStr<15> abc("abc");
    // The argument is the left side here, so the signs are the reverse of CompareWithCString: "ab"
    // sorts before "abc" and gives -1. Case makes no difference.
    EXPECT_EQ(abc.CompareCStringWith("ab"), -1);
    EXPECT_EQ(abc.CompareCStringWith("ABC"), 0);
    EXPECT_EQ(abc.CompareCStringWith("abcd"), 1);
    EXPECT_EQ(abc.CompareCStringWith("abd"), 1);
    EXPECT_EQ(abc.CompareCStringWith("abb"), -1);

    EXPECT_EQ(abc.CompareWithCString("ABD", kCharSetAnsi), -1);
    // The '@' in the argument matches the 'c', so the texts count as equal.
    EXPECT_EQ(abc.CompareWithCString("ab@", kCharSetAnsi), 0);
    // With 1 as the third argument case matters, and the lower-case text sorts first.
    EXPECT_EQ(abc.CompareWithCString("ABC", kCharSetAnsi, 1), -1);
    EXPECT_TRUE(abc.EqualsCString("ABC"));
    EXPECT_FALSE(abc.EqualsCString("ABCD"));
    EXPECT_EQ(abc.CompareWithPString(reinterpret_cast<const uint8_t*>("\x03" "abc"), kCharSetMac), 0);
    const char16_t pascal[] = { 2, u'a', u'c' };
    EXPECT_EQ(abc.CompareWithUniPString(pascal), -1);

    // 300 characters do not fit a length byte, so this checks that long C strings are compared in
    // full. Against "abc" the second character decides, 'b' after 'a', whatever the lengths.
    std::string longText(300, 'a');
    VText text;
    text.FromAnsiCString(longText.c_str());
    EXPECT_EQ(text.CompareWithCString(longText.c_str(), kCharSetAnsi), 0);
    EXPECT_EQ(abc.CompareWithCString(longText.c_str(), kCharSetAnsi), 1);
}

TEST(VStringUtilsEdit, SubstituteGoesOnAfterTheReplacement)
{
    VStr<31> s("aXa");
    // The last two arguments are the first position, counted from 1, and the most replacements to
    // make. If the search looked at its own output again, the first "a" would use up all three and
    // give "aaaaXa".
    EXPECT_EQ(s.Substitute(VStr<4>("a"), VStr<4>("aa"), 1, 3), 2);
    EXPECT_EQ(Units(s), u"aaXaa");

    s.FromAnsiCString("one two one");
    EXPECT_EQ(s.Substitute(VStr<4>("ONE"), VStr<4>("1"), 1, 99), 2);
    EXPECT_EQ(Units(s), u"1 two 1");
    s.FromAnsiCString("xxxx");
    // Starting at the second character with at most two replacements leaves both the first and the
    // last "x".
    EXPECT_EQ(s.Substitute(VStr<4>("x"), VStr<4>("y"), 2, 2), 2);
    EXPECT_EQ(Units(s), u"xyyx");
}

TEST(VStringUtilsEdit, ContainsRunIsASubstringSearch)
{
    struct Case {
        const char* text;
        const char* run;
        bool result;
    };
    // "aab" with "ab" needs a fresh start at the second character after the first attempt fails
    // halfway. "acb" fails because the run must be unbroken, case is ignored, and an empty run is
    // found.
    const Case cases[] = {
        { "aab", "ab", true }, { "xaby", "ab", true }, { "xABy", "ab", true }, { "ab", "abc", false },
        { "acb", "ab", false }, { "abab", "bab", true }, { "abc", "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.run);
        EXPECT_EQ(VStr<15>(c.text).ContainsRun(c.run), c.result);
        EXPECT_EQ(VMacStr<15>(c.text).ContainsRun(c.run), c.result);
    }
}

TEST(VStringUtilsEdit, StripTrimCountAndHex)
{
    VStr<15> quote("\"");
    // One quote cannot serve as both ends, so at least two characters are needed. A bare pair is
    // stripped to an empty string.
    EXPECT_FALSE(quote.StripEnclosing(u'"'));
    EXPECT_EQ(Units(quote), u"\"");
    VStr<15> quoted("\"x\"");
    EXPECT_TRUE(quoted.StripEnclosing(u'"'));
    EXPECT_EQ(Units(quoted), u"x");
    VStr<15> pair("\"\"");
    EXPECT_TRUE(pair.StripEnclosing(u'"'));
    EXPECT_EQ(pair.GetLength(), 0);

    VStr<15> lead("--x");
    // Only one leading character goes per call.
    EXPECT_TRUE(lead.StripLeading(u'-'));
    EXPECT_EQ(Units(lead), u"-x");
    EXPECT_FALSE(VStr<15>("x-").StripLeading(u'-'));

    VStr<15> spaced("  a b  ");
    spaced.Trim(u' ');
    EXPECT_EQ(Units(spaced), u"a b");
    VStr<15> blank("   ");
    blank.Trim(u' ');
    EXPECT_EQ(blank.GetLength(), 0);

    EXPECT_EQ(VStr<15>("banana").CountChar('a'), 3);
    VMacStr<15> mac;
    mac.FromBytes("\x8E" "e\x8E", 0, 3, kCharSetMac);
    // The character is given by its Unicode value, 0xE9, although the Mac string stores it as
    // 0x8E.
    EXPECT_EQ(mac.CountChar(0xE9), 2);

    VStr<15> hex("old");
    const uint8_t bytes[] = { 0x0F, 0xA0, 0x00 };
    // The old text is replaced. Each byte gives two upper-case digits, so 0x0F keeps its leading
    // zero.
    hex.AppendHex(bytes, 3);
    EXPECT_EQ(Units(hex), u"0FA000");

    VStr<15> path("dir");
    // The result tells whether the backslash was already there; the argument decides whether a
    // missing one is added. That is why the second call still gives false and the third true.
    EXPECT_FALSE(path.EnsureTrailingBackslash(false));
    EXPECT_EQ(Units(path), u"dir");
    EXPECT_FALSE(path.EnsureTrailingBackslash(true));
    EXPECT_TRUE(path.EnsureTrailingBackslash(true));
    EXPECT_EQ(Units(path), u"dir\\");
}

TEST(VStringUtilsEdit, CaseMappingInEverySet)
{
    VStr<15> uni;
    uni.FromUniCString(u"caf\u00E9 \u00DF");
    // The sharp s has no single-character capital in this mapping and stays, so the length does
    // not change.
    uni.ToUppercase();
    EXPECT_EQ(Units(uni), u"CAF\u00C9 \u00DF");
    uni.ToLowercase();
    EXPECT_EQ(Units(uni), u"caf\u00E9 \u00DF");

    VMacText mac;
    mac.FromBytes("caf\x8E", 0, 4, kCharSetMac);
    // The mapping works on the string's own codes: accented e is 0x8E in the Mac set and its
    // capital is 0x83.
    mac.ToUppercase();
    EXPECT_EQ(Bytes(mac), "CAF\x83");
    VAnsiStr<15> ansi;
    ansi.FromBytes("\xC9T\xC9", 0, 3, kCharSetAnsi);
    ansi.ToLowercase(true);
    EXPECT_EQ(Bytes(ansi), "\xE9t\xE9");
}

TEST(VStringUtilsEdit, AppendTextOfAnyValue)
{
    VStr<31> s("n=");
    // The value is turned into text first, so a number and a string are appended through the same
    // call.
    s.AppendTextOf(VLong(42));
    EXPECT_EQ(Units(s), u"n=42");
    VMacStr<31> m("x");
    m.AppendTextOf(VStr<8>("yz"));
    EXPECT_EQ(Bytes(m), "xyz");
}

TEST(VStringUtilsBytes, PlainByteTexts)
{
    EXPECT_EQ(CStringLength("abc"), 3);
    EXPECT_EQ(CStringLength(""), 0);
    EXPECT_EQ(UniCStringLength(u"ab"), 2);
    char c[8];
    CopyCString("hey", c);
    EXPECT_STREQ(c, "hey");

    uint8_t p[8] = { };
    // Three bytes are taken from offset 1, and the length byte is written ahead of them.
    CopyBytesToPString(p, "xabcx", 1, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 4), "\x03" "abc");

    const uint8_t source[] = { 5, 'h', 'e', 'l', 'l', 'o' };
    struct Case {
        int32_t size;
        std::string result;
    };
    // The size covers the length byte: 4 leaves three characters, 1 leaves an empty text, and 99
    // is bounded by the source's own length of 5. A size of 0 writes nothing, not even the length.
    for (const Case& k : { Case { 4, "\x03" "hel" }, Case { 1, std::string("\0", 1) }, Case { 99, "\x05" "hello" } }) {
        SCOPED_TRACE(k.size);
        uint8_t out[16] = { };
        CopyPString(source, out, k.size);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), k.result.size()), k.result);
    }
    uint8_t untouched[4] = { 9, 9, 9, 9 };
    CopyPString(source, untouched, 0);
    EXPECT_EQ(untouched[0], 9);

    uint8_t fromC[8];
    CStringToPString("hello", fromC, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fromC), 4), "\x03" "hel");
    char toC[8];
    // One of the 3 bytes goes to the terminator, leaving two characters.
    PStringToCString(source, toC, 3);
    EXPECT_STREQ(toC, "he");
}

} // namespace
