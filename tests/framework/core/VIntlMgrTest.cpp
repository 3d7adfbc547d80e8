/*
 * Exercises text conversion, comparison, case mapping, character sets and the choice of language,
 * from free functions up to the root that keeps one manager for each language. Tests with tables
 * of their own build them in two forms: TableBytes writes words low byte first for AdoptTable,
 * StoredBytes writes them high byte first for resource files and IntlTableFromStored. Several
 * tests change state of the whole process, such as the locale variables, gIntlMgr, the engine or
 * the open resource files, and put it back or end it before the next test.
 */
#include "framework/core/VIntlMgr.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VStringUtils.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// The result is false when decoding stops at the output limit or at a value above U+10FFFF.
// Invalid bytes that are replaced and an unfinished sequence at the end both leave it true.
struct Utf8Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t capacity;
    bool result;
    int32_t consumed;
    std::u16string units;
};

TEST(VIntlMgrUtf8, DecodesValidAndReplacesInvalidSequences)
{
    // An overlong form or an encoded surrogate gives one U+FFFD for each byte, so C0 80 gives two.
    // A good beginning that another character cuts short gives a single one: E2 82 before 'z'. An
    // unfinished tail is not consumed, so the caller can offer it again with more input: 'a' E2 82
    // consumes 1 byte. A character that needs two units is not split: with capacity 2 and 'a'
    // written, the four-byte sequence stays in the input.
    const Utf8Case cases[] = {
        { "ascii", { 'A', 'b' }, 8, true, 2, u"Ab" },
        { "two bytes", { 0xC3, 0xA9 }, 8, true, 2, u"\u00E9" },
        { "three bytes", { 0xE2, 0x82, 0xAC }, 8, true, 3, u"\u20AC" },
        { "four bytes", { 0xF0, 0x9F, 0x98, 0x80 }, 8, true, 4, u"\U0001F600" },
        { "highest code point", { 0xF4, 0x8F, 0xBF, 0xBF }, 8, true, 4, u"\U0010FFFF" },
        { "overlong NUL", { 0xC0, 0x80 }, 8, true, 2, u"\uFFFD\uFFFD" },
        { "overlong three bytes", { 0xE0, 0x80, 0x80 }, 8, true, 3, u"\uFFFD\uFFFD\uFFFD" },
        { "overlong four bytes", { 0xF0, 0x8F, 0xBF, 0xBF }, 8, true, 4, u"\uFFFD\uFFFD\uFFFD\uFFFD" },
        { "encoded surrogate", { 0xED, 0xA0, 0x80 }, 8, true, 3, u"\uFFFD\uFFFD\uFFFD" },
        { "lone continuation", { 0x80, 'x' }, 8, true, 2, u"\uFFFDx" },
        { "bad continuation", { 0xC3, 'A' }, 8, true, 2, u"\uFFFDA" },
        { "cut in the middle", { 0xE2, 0x82, 'z' }, 8, true, 3, u"\uFFFDz" },
        { "invalid lead", { 0xFE, 0xFF }, 8, true, 2, u"\uFFFD\uFFFD" },
        { "above U+10FFFF stops", { 'a', 0xF4, 0x90, 0x80, 0x80 }, 8, false, 1, u"a" },
        { "truncated tail waits", { 'a', 0xE2, 0x82 }, 8, true, 1, u"a" },
        { "pair needs two units", { 'a', 0xF0, 0x9F, 0x98, 0x80 }, 2, false, 1, u"a" },
        { "one unit left", { 0xF0, 0x9F, 0x98, 0x80 }, 1, false, 0, u"" },
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t out[8] = { };
        // Preset to -1, so that a call which leaves a count unset shows up, also where the
        // expected count is 0.
        int32_t consumed = -1, produced = -1;
        bool result = Utf8ToUni(c.bytes.data(), int32_t(c.bytes.size()), consumed, out, c.capacity, produced);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(std::u16string(out, size_t(produced)), c.units);
    }
}

TEST(VIntlMgrUtf8, EncodesAndRoundTrips)
{
    const std::u16string text = u"a\u00E9\u20AC\U0001F600";
    uint8_t bytes[32];
    int32_t consumed = 0, produced = 0;
    EXPECT_TRUE(UniToUtf8(text.data(), int32_t(text.size()), consumed, bytes, sizeof bytes, produced));
    // Five units for four characters, since the last one is a surrogate pair. They take 1, 2, 3
    // and 4 bytes, 10 in all.
    EXPECT_EQ(consumed, int32_t(text.size()));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + produced),
              (std::vector<uint8_t> { 'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80 }));

    char16_t back[16];
    int32_t used = 0, units = 0;
    EXPECT_TRUE(Utf8ToUni(bytes, produced, used, back, 16, units));
    EXPECT_EQ(std::u16string(back, size_t(units)), text);
}

TEST(VIntlMgrUtf8, UnpairedSurrogatesAndLimits)
{
    // A low surrogate at the start and a high one without a partner each become EF BF BD, the
    // UTF-8 form of U+FFFD. The 'y' after the high surrogate is not swallowed.
    const char16_t lone[] = { 0xDC00, u'x', 0xD800, u'y' };
    uint8_t bytes[16];
    int32_t consumed = 0, produced = 0;
    UniToUtf8(lone, 4, consumed, bytes, sizeof bytes, produced);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + produced),
              (std::vector<uint8_t> { 0xEF, 0xBF, 0xBD, 'x', 0xEF, 0xBF, 0xBD, 'y' }));

    // A high surrogate as the last unit waits for its partner.
    const char16_t tail[] = { u'a', 0xD83D };
    UniToUtf8(tail, 2, consumed, bytes, sizeof bytes, produced);
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(produced, 1);

    // The output limit stops before a character that does not fit.
    const char16_t euro[] = { u'a', 0x20AC };
    // Of the 3 bytes allowed, 'a' takes one; the euro sign needs three and two are left.
    UniToUtf8(euro, 2, consumed, bytes, 3, produced);
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(produced, 1);
}

// The result is seen from the first text: -1 when it sorts before the second, 1 when after.
int32_t Compare(const char16_t* a, const char16_t* b, bool exact)
{
    VStr<255> x, y;
    x.FromUniCString(a);
    y.FromUniCString(b);
    return IntlMgr()->CompareStrings(&x, &y, exact);
}

TEST(VIntlMgrCompare, FoldsCaseAndHonoursTheTrailingWildcard)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool exact;
        int32_t result;
    };
    // A final @ in the second text stands for any rest, including none: "ab@" equals both "ABCDEF"
    // and "ab", while "a" is shorter than the prefix and sorts before it. In an exact comparison a
    // difference of letters still outweighs case: "abD" follows "ABc" because d follows c. Accents
    // weigh as little: "éa" precedes "eb" because a precedes b.
    const Case cases[] = {
        { u"abc", u"ABD", false, -1 },
        { u"abc", u"ABC", false, 0 },
        // Exact, case decides only where nothing else differs: lower case first.
        { u"abc", u"ABC", true, -1 },
        { u"abD", u"ABc", true, 1 },
        { u"abc", u"ab@", false, 0 },
        { u"ABCDEF", u"ab@", false, 0 },
        { u"a", u"ab@", false, -1 },
        { u"ab", u"ab@", false, 0 },
        { u"axc", u"ab@", false, 1 },
        { u"", u"", false, 0 },
        { u"", u"a", false, -1 },
        { u"ab", u"a", false, 1 },
        // The locale's order: symbols before letters, an accented letter after its
        // base letter and before the next one, an accent weighing less than any
        // later letter, case ignored unless exact.
        { u"\u00A9", u"\u00AA", false, -1 },
        { u"\u00B5", u"\u00B5", false, 0 },
        { u"_", u"a", false, -1 },
        { u"9", u"a", false, -1 },
        { u"\u00E9", u"\u00C9", false, 0 },
        { u"\u00E9", u"\u00C9", true, -1 },
        { u"\u00E9", u"e", false, 1 },
        { u"\u00E9", u"f", false, -1 },
        { u"\u00C9", u"z", true, -1 },
        { u"\u00E9a", u"eb", false, -1 },
        { u"\u00E0", u"\u00C0", false, 0 },
        { u"\u00C0", u"b", false, -1 },
        { u"\u0153uvre", u"\u0152UVRE", false, 0 },
        { u"e", u"\u00E9", false, -1 },
    };
    for (const Case& c : cases) {
        // The case number comes from the element's address, so the loop variable has to stay a
        // reference into the array.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(Compare(c.a, c.b, c.exact), c.result);
    }
}

TEST(VIntlMgrCompare, NullStringsSortFirstAndSetsAreConverted)
{
    VStr<15> a("x"), b("x");
    // A null string sorts before one with text, and two null strings are equal.
    a.SetNull(true);
    EXPECT_EQ(IntlMgr()->CompareStrings(&a, &b, false), -1);
    EXPECT_EQ(IntlMgr()->CompareStrings(&b, &a, false), 1);
    b.SetNull(true);
    EXPECT_EQ(IntlMgr()->CompareStrings(&a, &b, false), 0);

    VMacStr<15> mac;
    const uint8_t eAcute = 0x8E;
    // The Mac byte 0x8E is é and the other string holds É. They are equal only if both are brought
    // to one character set before case is folded.
    mac.FromBytes(&eAcute, 0, 1, kCharSetMac);
    VStr<15> uni;
    uni.FromUniChar(u'\u00C9');
    EXPECT_EQ(IntlMgr()->CompareStrings(&mac, &uni, false), 0);
}

TEST(VIntlMgrCompare, CompareChars)
{
    VIntlMgr* mgr = IntlMgr();
    EXPECT_EQ(mgr->CompareChars(u'a', u'A', false), 0);
    EXPECT_EQ(mgr->CompareChars(u'a', u'A', true), -1);
    EXPECT_EQ(mgr->CompareChars(u'\u044F', u'\u042F', false), 0); // Cyrillic ya
    EXPECT_EQ(mgr->CompareChars(u'\u044F', u'\u042F', true), -1);
    // The accented letter ranks with its base letter e and therefore before f, although its code
    // is higher.
    EXPECT_EQ(mgr->CompareChars(u'\u00E9', u'f', false), -1);
    EXPECT_EQ(mgr->CompareChars(u'\uFF21', u'A', false), 0); // full-width A
    EXPECT_EQ(mgr->CompareChars(u'x', u'\u4E00', false), -1);
}

TEST(VIntlMgrCase, MapsThroughTheCaseTables)
{
    // The upper case of ÿ is U+0178 and that of œ is U+0152, so a fixed distance between the cases
    // would not do. The "!1" at the end checks that characters without case stay.
    std::u16string text = u"abz\u00E9\u00FF\u0153\u03B1\u0436!1";
    IntlMgr()->ToUppercase(text.data(), int32_t(text.size()), false);
    EXPECT_EQ(text, u"ABZ\u00C9\u0178\u0152\u0391\u0416!1");
    IntlMgr()->ToLowercase(text.data(), int32_t(text.size()), false);
    EXPECT_EQ(text, u"abz\u00E9\u00FF\u0153\u03B1\u0436!1");
    // The sharp s has no single-character upper case and stays.
    char16_t sharp = u'\u00DF';
    IntlMgr()->ToUppercase(&sharp, 1, true);
    EXPECT_EQ(sharp, u'\u00DF');
}

TEST(VIntlMgrSets, WordCharacters)
{
    VIntlMgr* mgr = IntlMgr();
    // Underscore, digits and accented letters belong to the set; the space and the hyphen do not.
    EXPECT_TRUE(mgr->IsInSet2(u'_'));
    EXPECT_TRUE(mgr->IsInSet2(u'7'));
    EXPECT_TRUE(mgr->IsInSet2(u'\u00E9'));
    EXPECT_FALSE(mgr->IsInSet2(u' '));
    EXPECT_FALSE(mgr->IsInSet2(u'-'));
    EXPECT_TRUE(mgr->IsInSet(3, u' '));
    EXPECT_FALSE(mgr->IsInSet(4, u' '));
}

TEST(VIntlMgrConvert, MacAndAnsiBytesRoundTripThroughUnicode)
{
    VIntlMgr* mgr = IntlMgr();
    // Each byte must come back as itself, so no two bytes of a set may share a character. That
    // also holds for codes which Windows-1252 leaves unassigned, such as 0x81: they need a
    // character that leads back to them.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        uint8_t out[4];
        char16_t mac = mgr->MacCharToUni(uint8_t(b));
        ASSERT_EQ(mgr->UniToMac(mac, out), 1);
        EXPECT_EQ(out[0], b);
        char16_t ansi = mgr->AnsiCharToUni(uint8_t(b));
        ASSERT_EQ(mgr->UniToAnsi(ansi, out), 1);
        EXPECT_EQ(out[0], b);
    }
    EXPECT_EQ(mgr->MacCharToUni(0xDB), u'\u20AC');
    EXPECT_EQ(mgr->MacCharToUni(0x8E), u'\u00E9');
    EXPECT_EQ(mgr->AnsiCharToUni(0x80), u'\u20AC');
    EXPECT_EQ(mgr->AnsiCharToUni(0x41), u'A');
    uint8_t out[4];
    // A result of 0 means that the set has no form for the character. U+2260 does have one in Mac
    // Roman, but none in Windows-1252.
    EXPECT_EQ(mgr->UniToMac(u'\u4E00', out), 0);
    EXPECT_EQ(mgr->UniToAnsi(u'\u2260', out), 0);
}

TEST(VIntlMgrConvert, BufferConvertersStopAtTheirLimits)
{
    VIntlMgr* mgr = IntlMgr();
    const uint8_t bytes[] = { 'a', 0x8E, 'b' };
    char16_t units[3];
    const uint8_t* in = bytes;
    char16_t* out = units;
    // There is room for two of the three units. Both pointers are moved past what was converted,
    // so a caller can go on from there with a new buffer.
    EXPECT_FALSE(mgr->MacToUni(in, out, units + 2, 3));
    EXPECT_EQ(out - units, 2);
    EXPECT_EQ(in - bytes, 2);

    // Codes without a Mac form produce no byte; the zero-terminated form stops at 0.
    const char16_t text[] = { u'x', u'\u4E00', u'\u00E9', 0, u'y' };
    const char16_t* from = text;
    uint8_t encoded[8] = { };
    uint8_t* to = encoded;
    // The 'x' and the é give one byte each, U+4E00 gives none, and the 'y' behind the zero is not
    // reached.
    EXPECT_TRUE(mgr->UniToMacZ(from, to, encoded + sizeof encoded));
    EXPECT_EQ(to - encoded, 2);
    EXPECT_EQ(encoded[1], 0x8E);
    from = text;
    to = encoded;
    // The 'x' fills the only byte, and U+4E00 needs none; the é is what no longer fits.
    EXPECT_FALSE(mgr->UniToAnsiN(from, to, encoded + 1, 3));
}

TEST(VIntlMgrConvert, AnsiMacByteTables)
{
    uint8_t out = 0;
    const uint8_t eAcuteAnsi = 0xE9, eAcuteMac = 0x8E, euroAnsi = 0x80;
    EXPECT_TRUE(AnsiToMacBytes(&eAcuteAnsi, &out, &out + 1, 1));
    EXPECT_EQ(out, 0x8E);
    EXPECT_TRUE(MacToAnsiBytes(&eAcuteMac, &out, &out + 1, 1));
    EXPECT_EQ(out, 0xE9);
    // The direct byte table has its own answer for the euro sign: 0xAD, whereas the route through
    // Unicode turns 0x80 into 0xDB, as OtherLanguagesConvertBytesThroughUnicode shows.
    EXPECT_TRUE(AnsiToMacBytes(&euroAnsi, &out, &out + 1, 1));
    EXPECT_EQ(out, 0xAD);

    uint8_t all[256], mac[256], back[256];
    for (int i = 0; i < 256; ++i)
        all[i] = uint8_t(i);
    // The direct tables must be inverses of each other over all 256 values, so no two ANSI bytes
    // may lead to the same Mac byte.
    EXPECT_TRUE(AnsiToMacBytes(all, mac, mac + 256, 256));
    EXPECT_TRUE(MacToAnsiBytes(mac, back, back + 256, 256));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 256), std::vector<uint8_t>(all, all + 256));
    // A short output buffer reports that not all input was consumed.
    EXPECT_FALSE(AnsiToMacBytes(all, mac, mac + 10, 20));
}

// A table in its stored form: 16-bit words in host order and raw bytes.
class TableBytes {
public:
    // Writes the low byte first, which is host order only on a little-endian machine. It returns
    // the object, so that a table can be written as one chain.
    TableBytes& Word(uint16_t w)
    {
        fBytes.push_back(uint8_t(w & 0xFF));
        fBytes.push_back(uint8_t(w >> 8));
        return *this;
    }
    TableBytes& Bytes(std::initializer_list<uint8_t> b)
    {
        fBytes.insert(fBytes.end(), b);
        return *this;
    }
    // Each call makes a new handle. One that AdoptTable accepts is left to the manager; one that
    // it refuses stays with the caller, who must dispose of it.
    Handle MakeHandle() const
    {
        return StringMemoryMgr()->NewHandleFromBytes(fBytes.data(), int32_t(fBytes.size()));
    }

private:
    std::vector<uint8_t> fBytes;
};

TEST(VIntlMgrTables, DoubleByteTablesDecodeAndEncode)
{
    VIntlMgr* mgr = new VIntlMgr;
    // Decoding, two bytes per character: entries sorted by their byte sequence; a
    // single-byte sequence is zero-padded.
    Handle decoding = TableBytes()
                          .Word(2).Word(3)
                          .Word(0x3042).Bytes({ 0x82, 0xA0 })
                          .Word(0x4E00).Bytes({ 0x88, 0xEA })
                          .Word(0xFF71).Bytes({ 0xB1, 0x00 })
                          .MakeHandle();
    ASSERT_TRUE(mgr->AdoptTable(VIntlMgr::kTableMacu, decoding));
    // 'a' has no entry and passes as itself, 82 A0 gives U+3042, B1 alone gives U+FF71 and 88 EA
    // gives U+4E00. The 0x99, which has no entry, and the lead byte cut off at the end are
    // consumed without giving a unit.
    const uint8_t bytes[] = { 'a', 0x82, 0xA0, 0xB1, 0x99, 0x88, 0xEA, 0x82 };
    char16_t units[16];
    const uint8_t* in = bytes;
    char16_t* out = units;
    EXPECT_TRUE(mgr->MacToUni(in, out, units + 16, int32_t(sizeof bytes)));
    EXPECT_EQ(std::u16string(units, size_t(out - units)), u"aあｱ一");
    EXPECT_EQ(in, bytes + sizeof bytes);

    Handle encoding = TableBytes()
                          .Word(2).Word(2)
                          .Word(0x3042).Word(0x3043).Bytes({ 0x82, 0xA0, 0x00, 0x00 })
                          .Word(0xFF71).Word(0xFF71).Bytes({ 0xB1, 0x00 })
                          .MakeHandle();
    // After the bytes per character and the number of ranges, each range holds its first and last
    // code and then the bytes of every code in it. The first range covers U+3042 and U+3043.
    ASSERT_TRUE(mgr->AdoptTable(VIntlMgr::kTableUmac, encoding));
    uint8_t encoded[4];
    EXPECT_EQ(mgr->UniToMac(u'あ', encoded), 2);
    EXPECT_EQ(encoded[0], 0x82);
    EXPECT_EQ(encoded[1], 0xA0);
    // The two zero bytes stored for U+3043 mean that it has no form, so the result is 0. For
    // U+FF71 only the second byte is zero, and the length is 1.
    EXPECT_EQ(mgr->UniToMac(u'ぃ', encoded), 0);
    EXPECT_EQ(mgr->UniToMac(u'ｱ', encoded), 1);
    EXPECT_EQ(mgr->UniToMac(u'一', encoded), 0);
    // A double-byte character that does not fit stops the encoding before it.
    const char16_t text[] = { u'x', u'あ' };
    const char16_t* from = text;
    uint8_t* to = encoded;
    EXPECT_FALSE(mgr->UniToMacN(from, to, encoded + 2, 2));
    EXPECT_EQ(to - encoded, 1);
    mgr->Release();
}

// Languages without a direct byte table convert through UTF-16 in chunks; a
// double-byte character across a chunk's end must arrive whole.
TEST(VIntlMgrTables, DoubleByteConversionKeepsACharacterAcrossChunks)
{
    VIntlMgr* mgr = new VIntlMgr; // no language loaded: the route through UTF-16
    ASSERT_TRUE(mgr->AdoptTable(VIntlMgr::kTableMacu, TableBytes()
                                                          .Word(2).Word(1)
                                                          .Word(0x3042).Bytes({ 0x82, 0xA0 })
                                                          .MakeHandle()));
    ASSERT_TRUE(mgr->AdoptTable(VIntlMgr::kTableUwin, TableBytes()
                                                          .Word(2).Word(1)
                                                          .Word(0x3042).Word(0x3042).Bytes({ 0x82, 0xA0 })
                                                          .MakeHandle()));
    VIntlMgr* saved = gIntlMgr;
    // MacToAnsiBytes works through gIntlMgr, so the test's manager has to stand there during the
    // loop. The saved one goes back before the Release, which would otherwise leave the global
    // pointing at a manager that has ended.
    gIntlMgr = mgr;
    // The offsets put the pair before, across and behind multiples of 256. At 255 its first byte
    // is the last of 256 and its second byte begins the next 256; at 511 the same happens around
    // 512.
    for (size_t at : { size_t(0), size_t(254), size_t(255), size_t(256), size_t(511), size_t(600) }) {
        std::vector<uint8_t> in(at, 'a');
        in.push_back(0x82);
        in.push_back(0xA0);
        in.insert(in.end(), 300, 'b');
        std::vector<uint8_t> out(in.size(), 0);
        EXPECT_TRUE(MacToAnsiBytes(in.data(), out.data(), out.data() + out.size(), int32_t(in.size()))) << at;
        // Both tables join U+3042 with 82 A0 and the letters pass as themselves, so the output has
        // to equal the input.
        EXPECT_EQ(out, in) << "the character at " << at;
    }
    gIntlMgr = saved;
    mgr->Release();
}

TEST(VIntlMgrTables, TablesWhoseCountsPassTheirEndAreRefused)
{
    VIntlMgr* mgr = new VIntlMgr;
    struct Case {
        const char* name;
        VIntlMgr::TableIndex index;
        TableBytes table;
    };
    // Each count has to be multiplied out and compared with the size. Five decoding entries of 4
    // bytes behind a 4-byte header need 24 bytes where 6 are present; the range 0x100 to 0x1FF
    // needs 256 bytes where 2 are present.
    const Case cases[] = {
        { "short single-byte decoding", VIntlMgr::kTableMacu, TableBytes().Word(1).Word(0x41) },
        { "decoding entries past the end", VIntlMgr::kTableMacu, TableBytes().Word(2).Word(5).Word(0x3042) },
        { "bytes per character 0", VIntlMgr::kTableMacu, TableBytes().Word(0).Word(0) },
        { "encoding range past the end", VIntlMgr::kTableUmac,
          TableBytes().Word(1).Word(1).Word(0x100).Word(0x1FF).Word(0) },
        { "encoding range reversed", VIntlMgr::kTableUwin, TableBytes().Word(1).Word(1).Word(0x200).Word(0x100) },
        { "case ranges past the end", VIntlMgr::kTableUprn, TableBytes().Word(9).Word(0x61).Word(0x61) },
        { "set pairs past the end", VIntlMgr::kTableSet2, TableBytes().Word(3).Word(1).Word(2) },
        { "empty", VIntlMgr::kTableLwrn, TableBytes() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle h = c.table.MakeHandle();
        EXPECT_FALSE(mgr->AdoptTable(c.index, h));
        // A refused table still belongs to the test.
        StringMemoryMgr()->DisposeHandle(h);
    }
    mgr->Release();
}

TEST(VIntlMgrLanguages, ScriptsAndCharsets)
{
    EXPECT_EQ(ScriptForLanguage(1033), 0);
    EXPECT_EQ(ScriptForLanguage(1041), 1);
    EXPECT_EQ(ScriptForLanguage(1049), 8);
    EXPECT_EQ(ScriptForLanguage(1048), 13);
    EXPECT_EQ(ScriptForLanguage(9999), -1);
    // Takes the primary language, the low 10 bits of the numbers used above: 1041 is 0x411, which
    // gives 17, and 1033 gives 9. For 0 and 102 the answer is 1.
    EXPECT_EQ(CharsetForLanguage(31), 163);
    EXPECT_EQ(CharsetForLanguage(0), 1);
    EXPECT_EQ(CharsetForLanguage(102), 1);
    EXPECT_EQ(CharsetForLanguage(17), 128);
    EXPECT_EQ(CharsetForLanguage(9), 0);
    EXPECT_EQ(CharsetForLanguage(38), 238);
}

// Pins the locale environment for one test and restores it.
class VIntlMgrLocale : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // The one-character mark tells a variable that was not set from one that was set to an
            // empty text, so that TearDown can unset the first and restore the second.
            fSaved.push_back(v != nullptr ? std::string(v) : std::string("\x01"));
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        // The saved values have no names of their own: entry i belongs to kNames[i], in the order
        // in which SetUp pushed them.
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (fSaved[i] == "\x01")
                unsetenv(kNames[i]);
            else
                setenv(kNames[i], fSaved[i].c_str(), 1);
        }
    }
    static constexpr const char* kNames[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    std::vector<std::string> fSaved;
};

TEST_F(VIntlMgrLocale, UserLanguageComesFromTheLocale)
{
    struct Case {
        const char* lang;
        int32_t language;
    };
    // What follows the dot is ignored. Swiss German has a number of its own, 2055, while de_LU
    // falls back to 1031, that of German. "C", "POSIX", an unknown name and an empty one give
    // 1033.
    const Case cases[] = {
        { "en_US.UTF-8", 1033 }, { "fr_FR.UTF-8", 1036 }, { "de_CH", 2055 }, { "de_LU.UTF-8", 1031 },
        { "ja_JP.eucJP", 1041 }, { "C", 1033 }, { "POSIX", 1033 }, { "xx_YY", 1033 }, { "", 1033 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(UserDefaultLanguage(), c.language);
    }
    setenv("LANG", "fr_FR", 1);
    // LC_ALL takes precedence over LANG, so the Italian 1040 wins over French.
    setenv("LC_ALL", "it_IT", 1);
    EXPECT_EQ(UserDefaultLanguage(), 1040);
}

TEST_F(VIntlMgrLocale, LoadFallsBackOnMissingTables)
{
    setenv("LANG", "fr_FR.UTF-8", 1);
    VIntlMgr* mgr = new VIntlMgr;
    // Language 0 stands for the user's own, here taken from LANG as 1036.
    EXPECT_EQ(mgr->Load(0), 0);
    EXPECT_EQ(mgr->GetLanguage(), 1036);
    mgr->Release();

    // Only script 0 has built-in conversion tables.
    mgr = new VIntlMgr;
    EXPECT_EQ(mgr->Load(1041), kIntlTableMissing);
    // A load that failed does not spoil the manager: the same object can load another language
    // afterwards.
    EXPECT_EQ(mgr->Load(1033), 0);
    EXPECT_EQ(mgr->MacCharToUni(0x8E), u'\u00E9');
    mgr->Release();
}

TEST_F(VIntlMgrLocale, OtherLanguagesConvertBytesThroughUnicode)
{
    // The language is chosen when the root starts, so a running one has to end and LANG has to be
    // set before StartIntl.
    StopIntl();
    setenv("LANG", "ca_ES.UTF-8", 1); // Catalan: script 0, but no byte table
    StartIntl();
    ASSERT_NE(gIntlMgr, nullptr);
    EXPECT_EQ(gIntlMgr->GetLanguage(), 1027);
    const uint8_t ansi[] = { 0x80, 0xE9, 'a' };
    uint8_t mac[3] = { };
    EXPECT_TRUE(AnsiToMacBytes(ansi, mac, mac + 3, 3));
    // Here 0x80 becomes 0xDB, the Mac code that stands for U+20AC, since it passes through Unicode
    // and not through the direct byte table.
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 3), (std::vector<uint8_t> { 0xDB, 0x8E, 'a' }));
    uint8_t back[3] = { };
    EXPECT_TRUE(MacToAnsiBytes(mac, back, back + 3, 3));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(ansi, ansi + 3));
    EXPECT_FALSE(MacToAnsiBytes(mac, back, back + 2, 3));
    StopIntl();
    EXPECT_EQ(gIntlMgr, nullptr);
}

// A resource body as the resource tool writes it: 16-bit values big-endian, byte
// sequences as they are.
class StoredBytes {
public:
    // Writes the high byte first, the reverse of TableBytes, so a stored table has to be converted
    // before a manager can use it.
    StoredBytes& Word(uint16_t w)
    {
        fBytes.push_back(uint8_t(w >> 8));
        fBytes.push_back(uint8_t(w & 0xFF));
        return *this;
    }
    // The high half goes first, so that all four bytes are big-endian.
    StoredBytes& Long(uint32_t v) { return Word(uint16_t(v >> 16)).Word(uint16_t(v)); }
    StoredBytes& Bytes(std::initializer_list<uint8_t> b)
    {
        fBytes.insert(fBytes.end(), b);
        return *this;
    }
    StoredBytes& PString(const char* text)
    {
        // One byte holds the length, so the text may have at most 255 characters.
        fBytes.push_back(uint8_t(std::strlen(text)));
        fBytes.insert(fBytes.end(), text, text + std::strlen(text));
        return *this;
    }
    const std::vector<uint8_t>& Data() const { return fBytes; }

private:
    std::vector<uint8_t> fBytes;
};

// Writes a resource file with the given resources and opens it read-only, so that
// the tables come from it as they would from the program's resource file.
class IntlResourceFile : public testing::Test {
protected:
    struct Resource {
        OSType type;
        int16_t id;
        StoredBytes body;
    };
    // A failed ASSERT in here ends only this helper; the test that called it goes on.
    void Open(const std::vector<Resource>& resources)
    {
        std::string path = (fDir / "Intl.RSR").string();
        TbResFileCreateByName(path);
        ASSERT_EQ(TbResErrorGet(), 0);
        // This opening is for writing. The file is closed and opened again below, and that second,
        // read-only opening stays until TearDown; the tables are fetched through it.
        int16_t ref = TbResFileOpenByName(path);
        ASSERT_NE(ref, kTbResNoFile);
        for (const Resource& r : resources) {
            const std::vector<uint8_t>& bytes = r.body.Data();
            Handle h = TbHandleNew(int32_t(bytes.size()));
            std::memcpy(*h, bytes.data(), bytes.size());
            TbResourceAdd(h, r.type, r.id, nullptr);
            ASSERT_EQ(TbResErrorGet(), 0);
        }
        TbResFileClose(ref);
        ASSERT_EQ(TbResErrorGet(), 0);
        ASSERT_NE(TbResFileOpenByName(path, kTbResPermRead), kTbResNoFile);
    }
    // The process's own manager is made before the file opens, so that it never
    // takes these tables.
    void SetUp() override { ASSERT_NE(IntlMgr(), nullptr); }
    // An open file would supply its tables to managers that later tests load.
    void TearDown() override { TbResFileCloseAll(); }

    testsupport::TempDir fDir;
};

TEST_F(IntlResourceFile, DoubleByteTablesOfAScriptComeFromTheResourceFile)
{
    // Script 1: two bytes per character. The byte sequences 82 A0 and 88 EA must
    // reach the decoder as they are, not swapped as words.
    StoredBytes decoding = StoredBytes().Word(2).Word(2).Word(0x3042).Bytes({ 0x82, 0xA0 }).Word(0x4E00).Bytes({ 0x88, 0xEA });
    // One range of two codes: U+3042 has 82 A0 and U+3043, right behind it, 82 A2.
    StoredBytes encoding = StoredBytes().Word(2).Word(1).Word(0x3042).Word(0x3043).Bytes({ 0x82, 0xA0, 0x82, 0xA2 });
    Open({ { "macu"_os, 1, decoding }, { "umac"_os, 1, encoding }, { "winu"_os, 1, decoding },
           { "uwin"_os, 1, encoding } });
    VIntlMgr* mgr = new VIntlMgr;
    // Language 1041 belongs to script 1, the resource ID given to the four conversion tables.
    // Without the file this load returns kIntlTableMissing.
    ASSERT_EQ(mgr->Load(1041), 0);
    const uint8_t bytes[] = { 'a', 0x88, 0xEA, 0x82, 0xA0 };
    char16_t units[8];
    const uint8_t* in = bytes;
    char16_t* out = units;
    EXPECT_TRUE(mgr->MacToUni(in, out, units + 8, int32_t(sizeof bytes)));
    EXPECT_EQ(std::u16string(units, size_t(out - units)), u"a一あ");
    uint8_t encoded[4];
    // As the second code of the range, U+3043 takes the second byte pair.
    ASSERT_EQ(mgr->UniToMac(u'ぃ', encoded), 2);
    EXPECT_EQ(encoded[0], 0x82);
    EXPECT_EQ(encoded[1], 0xA2);
    // The case tables and sets of language 1041 fall back to the built-in ones.
    char16_t letter = u'q';
    mgr->ToUppercase(&letter, 1, false);
    EXPECT_EQ(letter, u'Q');
    EXPECT_TRUE(mgr->IsInSet2(u'_'));
    mgr->Release();
}

TEST_F(IntlResourceFile, ResourceTablesReplaceTheBuiltInOnesAndDamagedOnesDoNot)
{
    // An upper-case table of language 1036 that maps only 'a'; a damaged one of
    // language 0 (its range runs past the end) does not replace the built-in table.
    Open({ { "uprn"_os, 1036, StoredBytes().Word(1).Word(0x61).Word(0x61).Word(0x40) },
           { "lwrn"_os, 0, StoredBytes().Word(1).Word(0x41).Word(0x5A).Word(0x61) },
           { "uset"_os, 2, StoredBytes().Word(1).Word(0x2D).Word(0x2D) } });
    VIntlMgr* mgr = new VIntlMgr;
    ASSERT_EQ(mgr->Load(1036), 0);
    char16_t text[] = u"ab";
    mgr->ToUppercase(text, 2, false);
    // The 'b' stays in lower case: a resource table takes the place of the built-in one as a whole
    // and does not add to it.
    EXPECT_EQ(std::u16string(text), u"@b");
    char16_t upper[] = u"AZ";
    mgr->ToLowercase(upper, 2, false);
    // The damaged table announces the range 0x41 to 0x5A, 26 codes, and holds one of them. It is
    // passed over, and the built-in table does the mapping.
    EXPECT_EQ(std::u16string(upper), u"az");
    // The set from the file holds the hyphen alone, so the underscore is no longer a member.
    EXPECT_TRUE(mgr->IsInSet2(u'-'));
    EXPECT_FALSE(mgr->IsInSet2(u'_'));
    mgr->Release();
}

TEST(VIntlMgrStoredTables, ConversionChecksEveryCountAgainstTheSize)
{
    struct Case {
        const char* name;
        OSType type;
        StoredBytes body;
        bool sound;
    };
    // The encoding range 0x80 to 0x90 would need 17 bytes and has none. A set with a count of zero
    // is sound: nothing is announced that could be lacking.
    const Case cases[] = {
        { "single-byte decoding short", "macu"_os, StoredBytes().Word(1).Word(0x41), false },
        { "multi-byte entries past the end", "winu"_os, StoredBytes().Word(2).Word(4).Word(0x3042).Bytes({ 1, 2 }), false },
        { "encoding range past the end", "umac"_os, StoredBytes().Word(1).Word(1).Word(0x80).Word(0x90), false },
        { "case range reversed", "upra"_os, StoredBytes().Word(1).Word(0x62).Word(0x61).Word(0).Word(0), false },
        { "set pairs past the end", "uset"_os, StoredBytes().Word(2).Word(1).Word(2), false },
        { "unknown type", "abcd"_os, StoredBytes().Word(0), false },
        { "empty set", "uset"_os, StoredBytes().Word(0), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The conversion works in place, so each case gets a copy of its own.
        std::vector<uint8_t> bytes = c.body.Data();
        EXPECT_EQ(IntlTableFromStored(c.type, bytes.data(), int32_t(bytes.size())), c.sound);
    }
    // The code of an entry is swapped, its bytes are not.
    std::vector<uint8_t> bytes = StoredBytes().Word(2).Word(1).Word(0x3042).Bytes({ 0x82, 0xA0 }).Data();
    ASSERT_TRUE(IntlTableFromStored("macu"_os, bytes.data(), int32_t(bytes.size())));
    uint16_t code;
    // The first entry starts at offset 4, behind the two header words. After the conversion its
    // code reads as 0x3042 in host order, while the two bytes at offsets 6 and 7 keep their order.
    std::memcpy(&code, bytes.data() + 4, 2);
    EXPECT_EQ(code, 0x3042);
    EXPECT_EQ(bytes[6], 0x82);
    EXPECT_EQ(bytes[7], 0xA0);
}

TEST_F(IntlResourceFile, ListLanguagesReadsTheLanguageList)
{
    // The list is a count, then for each language a 32-bit number and a Pascal string in Mac
    // Roman, where 0x8D is ç. The literal is split after it because the 'a' that follows would
    // otherwise be read as one more hex digit.
    Open({ { "XDLN"_os, 128, StoredBytes().Word(2).Long(1033).PString("English").Long(1036).PString("Fran\x8D" "ais") } });
    VArrayLong numbers;
    VArrayString names;
    ASSERT_TRUE(ListLanguages(numbers, names));
    ASSERT_EQ(numbers.GetCount(), 2);
    ASSERT_EQ(names.GetCount(), 2);
    // The arrays count from 1, so index 1 is the first entry of the list.
    EXPECT_EQ(numbers.GetLong(1), 1033);
    EXPECT_EQ(numbers.GetLong(2), 1036);
    VStr<31> second;
    second.FromUniCString(u"Fran\u00E7ais");
    EXPECT_EQ(names.StringAt(2)->CompareWith(second, 1), 0);
}

TEST_F(IntlResourceFile, ADamagedOrMissingLanguageListGivesNothing)
{
    VArrayLong numbers;
    VArrayString names;
    // Put in beforehand to show that a failed call empties the arrays instead of leaving old
    // entries in them.
    numbers.AppendLong(5);
    EXPECT_FALSE(ListLanguages(numbers, names));
    EXPECT_EQ(numbers.GetCount(), 0);
    // Three entries announced, one present.
    Open({ { "XDLN"_os, 128, StoredBytes().Word(3).Long(1033).PString("English") } });
    EXPECT_FALSE(ListLanguages(numbers, names));
    // The one complete entry is not kept either: a list that breaks off gives no partial result.
    EXPECT_EQ(numbers.GetCount(), 0);
    EXPECT_EQ(names.GetCount(), 0);
}

// The root with the locale pinned to US English.
class VIntlRoot : public VIntlMgrLocale {
protected:
    void SetUp() override
    {
        // The base class must go first: it saves LANG and unsets it, and would otherwise take the
        // pinned value for the one to restore.
        VIntlMgrLocale::SetUp();
        setenv("LANG", "en_US.UTF-8", 1);
    }
    void TearDown() override
    {
        // A test of this fixture may have made an engine, which must not reach the tests after it.
        DestroyEngine();
        VIntlMgrLocale::TearDown();
    }
};

TEST_F(VIntlRoot, ManagersAreMadeOncePerLanguageAndFallBackToTheDefault)
{
    VIntlManagerRoot root;
    ASSERT_NE(root.GetDefaultManager(), nullptr);
    EXPECT_EQ(root.GetDefaultManager()->GetLanguage(), 1033);
    // GetManager hands out a reference that the caller must release, also when the manager exists
    // already or is the default one.
    VIntlMgr* french = root.GetManager(1036);
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->GetLanguage(), 1036);
    VIntlMgr* again = root.GetManager(1036);
    EXPECT_EQ(again, french);
    EXPECT_EQ(french->GetRefCount(), 3); // the map's and the two callers'
    again->Release();
    french->Release();

    // Japanese has no tables here: its manager takes the default language's.
    VIntlMgr* japanese = root.GetManager(1041);
    ASSERT_NE(japanese, nullptr);
    // The manager asked for as 1041 reports 1033, so a caller can tell from GetLanguage that it
    // got the fallback.
    EXPECT_EQ(japanese->GetLanguage(), 1033);
    EXPECT_EQ(japanese->MacCharToUni(0x8E), u'\u00E9');
    japanese->Release();

    VIntlMgr* same = root.GetManager(0);
    EXPECT_EQ(same, root.GetDefaultManager());
    same->Release();
}

// Answers a single selector, with 3 in the first argument and no error; the test finds that 3
// again as the engine's keyboard count. For other selectors it reports kEngineNotServed in the
// block and returns -1.
int32_t KeyboardEngine(int16_t selector, PluginParamBlock* block)
{
    if (selector != -591) {
        block->SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
    block->SetInt32(kPbArg1, 3);
    block->SetInt16(kPbError, 0);
    return 0;
}

TEST_F(VIntlRoot, TheCurrentLanguageSelectsItsKeyboardOnce)
{
    // The engine has to exist before Activate, which gets the keyboard count from it; without an
    // engine the count is 0.
    CreateEngine(KeyboardEngine);
    VIntlManagerRoot root;
    VIntlMgr* current = root.GetCurrentManager();
    EXPECT_EQ(current, root.GetDefaultManager());
    current->Release();

    root.Activate();
    VKeyboardManager& keys = root.Keyboards();
    EXPECT_EQ(keys.GetEngineKeyboardCount(), 3);
    EXPECT_EQ(keys.GetCurrentLanguage(), 1033);
    // Activation selects the layout of the default language, which is the first load. The counter
    // then grows only when the language really changes: 2 after 1036, still 2 when 1036 is
    // selected again, and 3 after the return to 1033.
    EXPECT_EQ(keys.GetLayoutLoads(), 1);

    root.SetCurrentLanguage(1036);
    EXPECT_EQ(keys.GetCurrentLanguage(), 1036);
    current = root.GetCurrentManager();
    EXPECT_EQ(current->GetLanguage(), 1036);
    current->Release();
    EXPECT_EQ(keys.GetLayoutLoads(), 2);
    // The current language is not loaded again; 0 and -2 stand for the default.
    EXPECT_TRUE(keys.SelectLayout(1036));
    EXPECT_EQ(keys.GetLayoutLoads(), 2);
    EXPECT_TRUE(keys.SelectLayout(-2));
    EXPECT_EQ(keys.GetCurrentLanguage(), 1033);
    EXPECT_EQ(keys.GetLayoutLoads(), 3);
}

TEST_F(VIntlRoot, StartAndStopMakeAndEndTheRoot)
{
    // Ends a root that an earlier test may have left, so that StartIntl makes a new one under the
    // pinned locale.
    StopIntl();
    StartIntl();
    ASSERT_NE(gIntlManagerRoot, nullptr);
    ASSERT_NE(gIntlMgr, nullptr);
    // The global is the root's default manager itself, not a second one, which is why StopIntl
    // clears both globals.
    EXPECT_EQ(gIntlMgr, gIntlManagerRoot->GetDefaultManager());
    ActivateIntl(); // without an engine the keyboards have no list
    EXPECT_EQ(gIntlManagerRoot->Keyboards().GetEngineKeyboardCount(), 0);
    StopIntl();
    EXPECT_EQ(gIntlMgr, nullptr);
    EXPECT_EQ(gIntlManagerRoot, nullptr);
}

// The program's own tables, compiled from resources/Intl.rsrc.txt into Intl.RSR.
class ShippedIntlTables : public testing::Test {
protected:
    void SetUp() override
    {
        // As in IntlResourceFile, the process's own manager has to exist before the file opens, so
        // that it keeps the built-in tables.
        ASSERT_NE(IntlMgr(), nullptr);
        std::filesystem::path path = testsupport::ShareDir() / "Intl.RSR";
        // Absent tables count as a failure here, not as a reason to skip the tests.
        if (!std::filesystem::exists(path))
            FAIL() << "no compiled international tables";
        ASSERT_NE(TbResFileOpenByName(path.string(), kTbResPermRead), kTbResNoFile);
    }
    void TearDown() override { TbResFileCloseAll(); }

    // Copies the content and then disposes of the handle, so it may only be given a handle that
    // the caller owns and does not need any more. A null handle gives an empty result.
    static std::vector<uint8_t> BytesOf(Handle h)
    {
        std::vector<uint8_t> bytes;
        if (h != nullptr && *h != nullptr)
            bytes.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + StringMemoryMgr()->GetHandleSize(h));
        if (h != nullptr)
            StringMemoryMgr()->DisposeHandle(h);
        return bytes;
    }
};

TEST_F(ShippedIntlTables, TheRomanTablesAreTheBuiltInOnes)
{
    for (OSType type : { "macu"_os, "umac"_os, "winu"_os, "uwin"_os }) {
        SCOPED_TRACE(type);
        ASSERT_NE(TbResourceGet(type, 0), nullptr);
        // The fetched table has been converted from its big-endian stored form by now, so it can
        // be compared byte for byte with the built-in one.
        EXPECT_EQ(BytesOf(IntlTableFetch(type, 0)), BytesOf(IntlTableGet(type, 0)));
    }
}

TEST_F(ShippedIntlTables, OtherScriptsDecodeAndEncode)
{
    VIntlMgr* japanese = new VIntlMgr;
    ASSERT_EQ(japanese->Load(1041), 0);
    // Mixes both lengths: 82 A0 and 88 EA are two-byte characters, B1 is a character of one byte,
    // and 'a' is plain ASCII. Six bytes give four units.
    const uint8_t sjis[] = { 0x82, 0xA0, 0x88, 0xEA, 0xB1, 'a' };
    char16_t units[8];
    const uint8_t* in = sjis;
    char16_t* out = units;
    EXPECT_TRUE(japanese->AnsiToUni(in, out, units + 8, int32_t(sizeof sjis)));
    EXPECT_EQ(std::u16string(units, size_t(out - units)), u"あ一ｱa");
    uint8_t bytes[4];
    ASSERT_EQ(japanese->UniToAnsi(u'一', bytes), 2);
    EXPECT_EQ(bytes[0], 0x88);
    EXPECT_EQ(bytes[1], 0xEA);
    ASSERT_EQ(japanese->UniToMac(u'あ', bytes), 2);
    EXPECT_EQ(bytes[0], 0x82);
    EXPECT_EQ(bytes[1], 0xA0);
    japanese->Release();

    VIntlMgr* russian = new VIntlMgr;
    ASSERT_EQ(russian->Load(1049), 0);
    // The same letter, U+0410, has the code 0x80 in the Mac set and 0xC0 in the ANSI set, so a
    // mix-up of the two tables would show here.
    EXPECT_EQ(russian->MacCharToUni(0x80), u'\u0410');
    EXPECT_EQ(russian->AnsiCharToUni(0xC0), u'\u0410');
    ASSERT_EQ(russian->UniToMac(u'\u0410', bytes), 1);
    EXPECT_EQ(bytes[0], 0x80);
    russian->Release();

    VIntlMgr* english = new VIntlMgr;
    ASSERT_EQ(english->Load(1033), 0);
    // U+0561 is an Armenian letter, whose upper case is U+0531. The sharp s stays as it is, as
    // with the built-in tables.
    std::u16string text = u"a\u0561\u00DF\u00FF";
    english->ToUppercase(text.data(), int32_t(text.size()), false);
    EXPECT_EQ(text, u"A\u0531\u00DF\u0178");
    EXPECT_TRUE(english->IsInSet2(u'\u4E00'));
    EXPECT_FALSE(english->IsInSet2(u'-'));
    english->Release();

    VArrayLong numbers;
    VArrayString names;
    ASSERT_TRUE(ListLanguages(numbers, names));
    EXPECT_GT(numbers.GetCount(), 1);
    EXPECT_EQ(numbers.GetLong(1), 1033);
}

} // namespace

// The tables live in the memory manager's handles: a manager that ends takes the
// character sets with it, and the next one converts through tables of its own.
TEST(VIntlMgrLifetime, ANewMemoryManagerConvertsThroughItsOwnTables)
{
    // The process's memory manager is set aside so that the test can make and end others, and it
    // is put back at the end.
    VMemoryMgr* saved = std::exchange(gMemoryMgr, nullptr);
    // The second round is the real check: its manager has to build new tables after those of the
    // first round went with their memory manager.
    for (int round = 0; round < 2; ++round) {
        CreateMemoryMgr();
        ASSERT_NE(IntlMgr(), nullptr);
        EXPECT_EQ(IntlMgr()->MacCharToUni(0x8E), u'\u00E9') << round;
        DestroyMemoryMgr();
        // Ending the memory manager also ends the language manager, whose tables live in its
        // handles. The next IntlMgr call makes a new one.
        EXPECT_EQ(gIntlMgr, nullptr);
    }
    gMemoryMgr = saved;
}
