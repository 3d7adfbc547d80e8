/*
 * Runs text comparisons in two modes, matching with wildcards and ordering, and checks the code
 * returned: 0 for equal, 1 when the first text ranks higher, 2 when it ranks lower. Which matcher
 * or order answers depends on global state: startup settings, format preferences, custom compare
 * tables and double-byte sort tables. The fixture therefore starts each test from default settings
 * and clears the tables afterwards. Texts are given as bytes in the system's character set, so
 * accented and two-byte characters appear as escapes.
 */
#include "framework/text/TextCompare.h"

#include "framework/formats/FormatSettings.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Converts implicitly from std::string so that texts can be passed straight to the comparisons.
// The text may have at most 255 characters, and the bytes behind it are left unset.
struct PStr {
    unsigned char bytes[256];
    PStr(const std::string& s)
    {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    operator ConstStringPtr() const { return bytes; }
};

// Kept as strings, not characters, so that they can be joined with literals, as in "stra" + kSharp
// + "e".
const std::string kSharp(1, char(kSharpS));     // "ß"
const std::string kEAcute(1, char(0x8E));       // "é"

class TextCompareTest : public ::testing::Test {
protected:
    // Each setter returns the settings it replaces, which are kept for TearDown.
    void SetUp() override
    {
        savedStartup = SetStartupSettings(StartupSettings {});
        savedPreferences = SetFormatPreferences(FormatPreferences {});
    }
    // Settings go back to their saved values, while tables, wildcard mode and reference bases are
    // simply switched off. GoogleTest runs this even after a failed ASSERT, so tables loaded by a
    // test that stops early do not reach the next one.
    void TearDown() override
    {
        SetStartupSettings(savedStartup);
        SetFormatPreferences(savedPreferences);
        SetCustomCompareTables(nullptr, 0);
        SetWildcardsAtEndsOnly(false);
        SetObjectReferenceBases(0, 0);
        ClearDoubleByteSortTables();
    }
    // Replaces the whole preferences record, so every field but textComparison returns to its
    // default.
    static void UseSetting(int16_t setting)
    {
        FormatPreferences p;
        p.textComparison = setting;
        SetFormatPreferences(p);
    }
    // The second text is the pattern; wildcards count there. The temporary strings live until the
    // call has returned.
    static int16_t Match(const std::string& a, const std::string& b) { return ComparePStringsIntl(PStr(a), PStr(b), kCompareMatch); }
    static int16_t Order(const std::string& a, const std::string& b) { return ComparePStringsIntl(PStr(a), PStr(b), kCompareOrder); }
    StartupSettings savedStartup;
    FormatPreferences savedPreferences;
};

// One row for the two matcher tests; expected is the code returned, not a yes or no.
struct MatchCase {
    const char* text;
    const char* pattern;
    int16_t expected;
};

// Before a wildcard the first differing letter decides: "abd" against "abc@" gives 1. Once a
// wildcard has been passed a failure gives 2, even where the text has the higher letter, as
// "abXYce" has against "ab@cd".
TEST_F(TextCompareTest, TableMatcherFoldsCaseAndTakesTheAtSignAsWildcard)
{
    const MatchCase cases[] = {
        { "hello", "HELLO", 0 },
        { "Hello", "hello", 0 },
        { "abc", "abd", 2 },
        { "abd", "abc", 1 },
        { "ab", "abc", 2 },
        { "abc", "ab", 1 },
        { "", "", 0 },
        { "", "@", 0 },
        { "anything", "@", 0 },
        { "abcdef", "abc@", 0 },
        { "xabc", "@abc", 0 },
        { "abXYcd", "ab@cd", 0 },
        { "aXbXbc", "a@bc", 0 },   // retries after the first "b"
        { "abXYce", "ab@cd", 2 },
        { "abd", "abc@", 1 },
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(c.expected, Match(c.text, c.pattern)) << c.text << " against " << c.pattern;
    // Accented letters stay apart from their base letters.
    EXPECT_NE(0, Match(kEAcute, "e"));
    EXPECT_EQ(0, ComparePStringsIntlDefault(PStr("word"), PStr("WORD")));
    // These arrays have neither a length byte nor a final zero; the counts alone bound the
    // reading.
    const uint8_t a[] = { 'a', 'b' }, b[] = { 'A', 'B' };
    EXPECT_EQ(0, CompareTextBuffers(a, 2, b, 2));
}

// An "@" inside the pattern becomes an ordinary character, so "ab@cd" matches itself but no longer
// "abXYcd".
TEST_F(TextCompareTest, WildcardsAtTheEndsOnly)
{
    SetWildcardsAtEndsOnly(true);
    EXPECT_NE(0, Match("abXYcd", "ab@cd"));
    EXPECT_EQ(0, Match("ab@cd", "ab@cd"));
    EXPECT_EQ(0, Match("xbc", "@bc"));
    EXPECT_EQ(0, Match("abx", "ab@"));
    EXPECT_EQ(0, Match("", "@"));
}

TEST_F(TextCompareTest, GermanSettingMatchesSharpSAndDoubleS)
{
    // Checked under the default setting first, to show that the match below comes from the German
    // setting.
    EXPECT_NE(0, Match("strasse", "stra" + kSharp + "e"));
    UseSetting(kTextComparisonGerman);
    EXPECT_EQ(0, Match("strasse", "stra" + kSharp + "e"));
    EXPECT_EQ(0, Match("stra" + kSharp + "e", "STRASSE"));
    // The one sharp s must use up both letters "ss" of the pattern before the wildcard takes over.
    EXPECT_EQ(0, Match("stra" + kSharp + "enbahn", "strass@"));
}

// Here a pattern is a whole text, a beginning, an ending or a part to be contained, depending on
// which ends carry the wildcard. "@@" asks for an empty part and so matches even an empty text.
TEST_F(TextCompareTest, GeneralMatcherTakesTheWildcardAtTheEnds)
{
    UseSetting(kTextComparisonGeneral);
    const MatchCase cases[] = {
        { "hello world", "@lo w@", 0 },
        { "HELLO", "@ell@", 0 },
        { "hello", "he@", 0 },
        { "hello", "@llo", 0 },
        { "hello", "hello", 0 },
        { "hello", "@", 0 },
        { "", "@", 0 },
        { "", "@@", 0 },
        { "hello", "@xyz@", 2 },
        { "axb", "a@b", 1 },      // inside the pattern the wildcard is a character
        { "a@b", "a@b", 0 },
        { "he", "hello@", 2 },
        { "abc", "abd", 2 },
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(c.expected, Match(c.text, c.pattern)) << c.text << " against " << c.pattern;
    StartupSettings s;
    // The wildcard is a startup setting: once it is '*', the "@" in a pattern has to be found in
    // the text. The general matcher stays chosen, as the preferences are set separately.
    s.wildcard = '*';
    SetStartupSettings(s);
    EXPECT_EQ(0, Match("hello", "*ell*"));
    EXPECT_NE(0, Match("hello", "@ell@"));
}

TEST_F(TextCompareTest, DoubleByteSystemsUseTheGeneralMatcher)
{
    StartupSettings s;
    s.systemScript = 1;
    s.doubleByte = true;
    SetStartupSettings(s);
    // "A" as the second byte of a two-byte character is no hit.
    EXPECT_NE(0, Match("\x82" "A", "@A@"));
    // Read as "x", the pair 0x82 0x41, then a single "A"; that last one is the hit.
    EXPECT_EQ(0, Match("x\x82" "AA", "@A@"));
    // The final "@" works as the wildcard although it follows 0x82, the first byte of a pair in
    // the text.
    EXPECT_EQ(0, Match("\x82" "A", "\x82@"));
    // The simple two-byte mode folds ASCII letters only.
    s.systemScript = 3;
    SetStartupSettings(s);
    EXPECT_EQ(0, Match("abc", "ABC"));
    EXPECT_NE(0, Match("\x8A", "\x80")); // "ä" and "Ä" are bytes of two-byte characters there
}

// With the settings 10 to 12 a containing pattern finds the full-width and the
// hiragana spellings of what it asks for; other settings keep them apart.
TEST_F(TextCompareTest, KanaSettingsFoldDoubleByteTextBeforeMatching)
{
    StartupSettings s;
    s.systemScript = 1;
    s.doubleByte = true;
    SetStartupSettings(s);
    // The fixture does not cover this service hook or the script, so the test puts both back at
    // its end. Only EXPECT checks stand in between; a failing ASSERT would leave the test before
    // that.
    const auto savedServices = gIndexedStringServices.DoubleByteScript;
    gIndexedStringServices.DoubleByteScript = [] { return true; };
    SetDoubleByteScript(kTbScriptJapanese);
    struct Case {
        const char* text;
        const char* pattern;
        bool folded; // matches once folded
    } const cases[] = {
        { "x\x82\x60\x82\x82y", "@ab@", true },          // full-width "A", "b"
        { "\x88\x9F\x82\xA0\x82\xA2", "@\x83\x41\x83\x43@", true }, // hiragana against katakana
        { "\x82\xA0", "@\x83\x42@", false },               // another sound
    };
    // Setting 0 is the control: none of the rows may match under it, including those marked as
    // folded.
    for (int16_t setting : { 0, 10, 11, 12 }) {
        UseSetting(setting);
        for (const Case& c : cases) {
            const bool matches = Match(c.text, c.pattern) == 0;
            EXPECT_EQ(matches, c.folded && setting != 0) << c.pattern << " setting " << setting;
        }
    }
    // The loop leaves setting 12 in force, so this shows that plain ASCII still matches without
    // regard to case there.
    EXPECT_EQ(0, Match("abc", "@B@"));
    gIndexedStringServices.DoubleByteScript = savedServices;
    SetDoubleByteScript(kTbScriptSystem);
}

// Unlike matching, which takes "Hello" and "hello" as equal, ordering gives 0 only for the same
// spelling.
TEST_F(TextCompareTest, OrderFollowsTheSystemTextOrder)
{
    EXPECT_EQ(2, Order("apple", "banana"));
    EXPECT_EQ(1, Order("banana", "apple"));
    EXPECT_EQ(2, Order("apple", "Banana"));  // case does not come first
    EXPECT_EQ(0, Order("same", "same"));
    EXPECT_NE(0, Order("Apple", "apple"));    // ...but it breaks ties
    EXPECT_EQ(2, Order("ab", "abc"));
    EXPECT_NE(0, Order("abc", "ab@"));        // no wildcards when ordering
}

// The byte-wise order of ASCII texts must answer exactly as the order of the texts'
// Unicode forms, and hand every other text over to it.
TEST_F(TextCompareTest, AsciiOrderEqualsTheUnicodeOrder)
{
    using namespace std::string_literals;
    // Many texts share a long beginning or have a length near 8 or 16, to put the difference on
    // either side of a word boundary. The s suffix keeps the zero bytes inside a text; a plain
    // literal would end at the first one.
    const std::string texts[] = {
        "", "a", "A", "b", "B", "z", "Z", "ab", "aB", "Ab", "AB", "abc", "abd", "abC", "ab@", "@", "@ab", "a@",
        "0", "9", "09", "10", "1 0", " ", "  ", "a b", "a-b", "a_b", "a[b", "a`b", "a{b", "a~b", "a\x7f",
        "name0000000000012345", "name0000000000012346", "NAME0000000000012345", "name000000000001234",
        "Name0000000000012345", "name0000000000O12345", "abcdefgh", "abcdefghi", "abcdefgH", "ABCDEFGHIJKLMNOP",
        "abcdefghijklmnop", "abcdefghijklmnoP", "a\0b"s, "a\0c"s, "a\0"s, "abcdefgh\0zzz"s, "abcdefgh\0aaa"s,
        "abcdefgh\0"s, "\0"s, "ab\0cdefgXijkl"s, "ab\0cdefgYijkl"s, "abcdefghijklmno\0p"s,
        "abcdefghijklmno\0q"s, "caf\x8E", "CAF\x83", "cafe", "CAFE", "caf\x8E" "s", "\x80pfel", "Apfel", "apfel",
        "stra\xA7" "e", "strasse", "STRASSE", "\xCA", "a\xCA", "abcdefg\x8E", "abcdefgh\x8E" "a", "abcdefgh\x8E" "b",
        "\xC0", "\xBF", "\xE7", "\xFF", "\xD8", "x\xA5y", "x\xA5Y",
    };
    // Compares the texts in both directions and each with itself, so a result that is right only
    // one way round is noticed.
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            const auto* pa = reinterpret_cast<const uint8_t*>(a.data());
            const auto* pb = reinterpret_cast<const uint8_t*>(b.data());
            const int16_t general = UnicodeSystemOrder(pa, int32_t(a.size()), pb, int32_t(b.size()));
            const int16_t fast = AsciiSystemOrder(pa, int32_t(a.size()), pb, int32_t(b.size()));
            const bool ascii = std::none_of(a.begin(), a.end(), [](char c) { return uint8_t(c) >= 0x80; }) &&
                               std::none_of(b.begin(), b.end(), [](char c) { return uint8_t(c) >= 0x80; });
            // Two ASCII texts must get an answer. With other bytes present the fast order may
            // answer or decline, but an answer it gives has to agree with the general one.
            if (ascii) {
                EXPECT_NE(kNotAscii, fast);
            }
            if (fast != kNotAscii) {
                EXPECT_EQ(general, fast) << '"' << a << "\" \"" << b << '"';
            }
            // The public comparison has to give the same result, whichever of the two orders it
            // uses.
            EXPECT_EQ(general, Order(a, b)) << '"' << a << "\" \"" << b << '"';
        }
    }
    // Random texts over the bytes where the folding and the word steps could go wrong.
    const char alphabet[] = { '\0', ' ', '0', '9', '@', 'A', 'M', 'Z', '[', '_', '`', 'a', 'm', 'z', '{', '\x7f' };
    // A fixed seed yields the same texts in every run, so a failure can be repeated. The upper
    // bits are used because the low bits of such a generator repeat after short cycles.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    // Makes 0 to 19 characters, about three quarters of them plain 'a', so that two texts often
    // agree for a while. The alphabet is a list of characters without a closing zero, so its
    // sizeof is exactly the number of choices.
    auto randomText = [&] {
        std::string t(next() % 20, 'a');
        for (char& c : t)
            c = next() % 4 == 0 ? alphabet[next() % sizeof alphabet] : 'a';
        return t;
    };
    for (int k = 0; k < 20000; ++k) {
        const std::string a = randomText();
        // Half of the second texts begin with a piece of the first, which moves the difference
        // further back. The + 1 allows the whole of a and avoids a division by zero when a is
        // empty.
        const std::string b = next() % 2 ? randomText() : a.substr(0, next() % (a.size() + 1)) + randomText();
        const auto* pa = reinterpret_cast<const uint8_t*>(a.data());
        const auto* pb = reinterpret_cast<const uint8_t*>(b.data());
        // Stops at the first mismatch instead of reporting thousands. The alphabet lies below
        // 0x80, so declining would count as a failure too.
        ASSERT_EQ(UnicodeSystemOrder(pa, int32_t(a.size()), pb, int32_t(b.size())),
                  AsciiSystemOrder(pa, int32_t(a.size()), pb, int32_t(b.size())));
    }
}

TEST_F(TextCompareTest, CustomTablesDecideTheOrder)
{
    // 256 primary weights followed by 256 secondary ones, indexed by byte.
    uint8_t tables[512];
    for (int c = 0; c < 256; ++c) {
        tables[c] = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);  // primary: case-blind
        tables[256 + c] = uint8_t(c);                              // secondary: by byte
    }
    // One byte short is refused, and nothing is installed.
    EXPECT_FALSE(SetCustomCompareTables(tables, 511));
    EXPECT_FALSE(HasCustomCompareTables());
    ASSERT_TRUE(SetCustomCompareTables(tables, 512));
    // Both letters have primary 65; the secondary weights 97 and 65 then put "a" higher.
    EXPECT_EQ(1, Order("a", "A"));      // equal primaries: the secondary table
    EXPECT_EQ(2, Order("A", "ab"));     // the lengths before the secondary table
    // The primaries are 66 and 67, so "b" comes first although its byte, 98, is above that of "C",
    // 67.
    EXPECT_EQ(2, Order("b", "C"));
    EXPECT_EQ(0, Match("abc", "ABC"));  // matching goes through the same pair
    UseSetting(kTextComparisonGerman);
    // Under the German setting sharp s equals "ss" in ordering as well, with the custom tables
    // still installed.
    EXPECT_EQ(0, Order("Masse", "Ma" + kSharp + "e"));
}

TEST_F(TextCompareTest, DoubleByteSortTablesOrderByCharacters)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "Sort.RSR").string();
    TbResFileCreateByName(path);
    const int16_t file = TbResFileOpenByName(path);
    ASSERT_NE(kTbResNoFile, file);
    // Weight pairs: every entry (code, 0) unless set.
    std::vector<uint8_t> tables[3] = { std::vector<uint8_t>(1536), std::vector<uint8_t>(3072),
                                       std::vector<uint8_t>(5 * 256 * 4) };
    // Writes both 16-bit weights with the high byte first, whatever the byte order of the machine.
    auto set = [&](int id, size_t index, uint16_t primary, uint16_t secondary) {
        uint8_t* p = tables[id].data() + index * 4;
        p[0] = uint8_t(primary >> 8), p[1] = uint8_t(primary), p[2] = uint8_t(secondary >> 8), p[3] = uint8_t(secondary);
    };
    // Gives every entry a primary of its own, 0x1000 * id + i, so that ties arise only where the
    // lines below make them.
    for (int id = 0; id < 3; ++id)
        for (size_t i = 0; i < tables[id].size() / 4; ++i)
            set(id, i, uint16_t(0x1000 * id + i), 0);
    set(0, 'a', 20, 0);
    set(0, 'b', 10, 0);           // "b" before "a"
    set(0, 'c', 30, 2);
    set(0, 'd', 30, 1);           // same primary as "c", lower secondary
    set(0, 0xB7, 0x400, 0);
    set(0, 256 + (0xB6 - 0xA0), 0x500, 0);   // 0xB6 0xDE as one character
    set(1, 1 * 256 + 0xA0, 0x900, 0);        // 0x82 0xA0
    set(2, 4 * 256 + 0x9F, 0x800, 0);        // 0x88 0x9F sorts before it
    auto add = [&](int16_t id) {
        Handle h = TbHandleNew(int32_t(tables[id].size()));
        std::memcpy(*h, tables[id].data(), tables[id].size());
        TbResourceAdd(h, kDoubleByteSortTablesType, id, nullptr);
    };
    add(0);
    add(1);
    // Tried with two tables present, before the third is added, to show that a partial set is
    // refused.
    EXPECT_FALSE(LoadDoubleByteSortTables()); // all three are needed
    add(2);
    StartupSettings s;
    s.systemScript = 1;
    s.doubleByte = true;
    SetStartupSettings(s);
    ASSERT_TRUE(LoadDoubleByteSortTables());
    // Weights 20 against 10 put "a" after "b", the reverse of the usual order; this shows the
    // tables are in use.
    EXPECT_EQ(1, Order("a", "b"));
    EXPECT_EQ(1, Order("c", "d"));
    EXPECT_EQ(2, Order("c", "cd"));          // a prefix first
    EXPECT_EQ(2, Order("d", "cd"));          // primaries before secondaries
    // 0xB6 0xDE is looked up as one character with weight 0x500, above the 0x400 of 0xB7. Alone,
    // 0xB6 keeps its starting weight 0xB6 and comes first, as the next line expects.
    EXPECT_EQ(1, Order("\xB6\xDE", "\xB7"));
    EXPECT_EQ(2, Order("\xB6", "\xB7"));
    // Weights 0x800 and 0x900 decide, against the order of the bytes.
    EXPECT_EQ(2, Order("\x88\x9F", "\x82\xA0"));
    EXPECT_EQ(0, Order("\x82\xA0", "\x82\xA0"));
    ClearDoubleByteSortTables();
    // With the tables cleared "a" comes before "b" again, although the double-byte settings are
    // still on.
    EXPECT_EQ(2, Order("a", "b"));
    TbResFileClose(file);
}

TEST_F(TextCompareTest, ObjectNamesByNumber)
{
    // Builds a five-byte name: the kind, then the number as it lies in memory, in the machine's
    // byte order.
    auto ref = [](uint8_t kind, int32_t number) {
        std::string s(1, char(kind));
        s.append(reinterpret_cast<const char*>(&number), 4);
        return PStr(s);
    };
    // Base 10 is added to numbers of kind 7, so ref(7, 3) stands for 13 and equals ref(3, 13)
    // below.
    SetObjectReferenceBases(0, 10);
    EXPECT_EQ(2, CompareObjectNamesByNumber(ref(1, 5), ref(7, 3)));   // 5 against 3 + 10
    EXPECT_EQ(1, CompareObjectNamesByNumber(ref(2, 50), ref(7, 3)));
    EXPECT_EQ(0, CompareObjectNamesByNumber(ref(7, 3), ref(3, 13)));
    // Outside the call the switch is off: the names compare as names.
    EXPECT_NE(0, CompareObjectNames(ref(7, 3), ref(3, 13)));
    // Names that are not references are still compared as text, without regard to case.
    EXPECT_EQ(0, CompareObjectNamesByNumber(PStr("Name"), PStr("NAME")));
    EXPECT_EQ(0, CompareObjectNames(PStr("Name"), PStr("NAME")));
}

TEST_F(TextCompareTest, CaselessFindAndEquality)
{
    // The first text is the one looked for, the second the one searched. Results are positions
    // from 1, with 0 for not found.
    auto find = [](const std::string& a, const std::string& b) {
        return FindTextCaseless(reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size()),
                                reinterpret_cast<const uint8_t*>(b.data()), int32_t(b.size()));
    };
    EXPECT_EQ(1, find("ABC", "abc"));
    EXPECT_EQ(0, find("abd", "abc"));
    EXPECT_EQ(3, find("bc", "xabcx"));
    EXPECT_EQ(0, find("toolong", "short"));
    EXPECT_EQ(0, find("zz", "abc"));
    // Returns 1 for equal texts, the opposite of the comparisons, which return 0.
    EXPECT_EQ(1, EqualTextsCaseless(reinterpret_cast<const uint8_t*>("Q"), 1, reinterpret_cast<const uint8_t*>("q"), 1));
}

TEST_F(TextCompareTest, TextHandlesAndValues)
{
    Handle a = TbHandleNew(5);
    Handle b = TbHandleNew(5);
    std::memcpy(*a, "hello", 5);
    std::memcpy(*b, "HELLO", 5);
    const uint8_t stateBefore = TbHandleGetState(a);
    // The text comes from the handle, or from the pointer when the handle is null, as for "help"
    // below.
    EXPECT_EQ(0, CompareTextHandles({ 5, a, nullptr }, { 5, b, nullptr }));
    // The handle's state must come back unchanged, whatever the comparison does to it while
    // reading.
    EXPECT_EQ(stateBefore, TbHandleGetState(a));
    const uint8_t inlineText[] = { 'h', 'e', 'l', 'p' };
    EXPECT_NE(0, CompareTextHandles({ 5, a, nullptr }, { 4, nullptr, inlineText }));
    // A length beyond the handle reads only what the handle holds.
    EXPECT_EQ(0, CompareTextHandles({ 500, a, nullptr }, { 5, b, nullptr }));

    // Kind 2 values are compared byte by byte, so "hello" and "HELLO" differ here though the
    // handle comparison above calls them equal.
    EXPECT_TRUE(TextValuesDiffer({ 2, 5, a }, { 2, 5, b }));
    std::memcpy(*b, "hello", 5);
    EXPECT_FALSE(TextValuesDiffer({ 2, 5, a }, { 2, 5, b }));
    EXPECT_TRUE(TextValuesDiffer({ 2, 5, a }, { 2, 4, b }));
    // The bytes agree by now, yet with kind 1 the values count as different.
    EXPECT_TRUE(TextValuesDiffer({ 1, 5, a }, { 1, 5, b }));
    // A length beyond the handle makes the values differ, whereas CompareTextHandles cuts it to
    // the handle's size.
    EXPECT_TRUE(TextValuesDiffer({ 2, 50, a }, { 2, 50, b })); // longer than the data
    // With length 0 the handles are not needed, so two null ones are equal.
    EXPECT_FALSE(TextValuesDiffer({ 2, 0, nullptr }, { 2, 0, nullptr }));
    TbHandleDispose(a);
    TbHandleDispose(b);
}

TEST_F(TextCompareTest, DefaultTablesRankEveryByte)
{
    const uint8_t* rank = RankTable();
    bool seen[256] = {};
    EXPECT_EQ(0, rank[0]);
    // Bytes 1 to 255 need ranks that are distinct from one another, or two different characters
    // among them would tie.
    for (int c = 1; c < 256; ++c) {
        EXPECT_FALSE(seen[rank[c]]) << c;
        seen[rank[c]] = true;
    }
    // Both pairs together show that the letter counts before its case; by byte value 'a' would
    // come after 'B'.
    EXPECT_LT(rank['a'], rank['B']);
    EXPECT_LT(rank['A'], rank['b']);
    EXPECT_EQ('A', UpperCaseTable()['a']);
    EXPECT_EQ(0xAE, UpperCaseTable()[0xBE]); // æ
}

} // namespace
