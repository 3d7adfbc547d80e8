// The ASCII weights of the system order answer exactly as the collator they come from.
#include "framework/core/VCollator.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <string>
#include <vector>

namespace {

int16_t ByCollator(const UCollator* c, const std::string& a, const std::string& b)
{
    // Texts end at their first 0; ASCII bytes are their own UTF-16 codes.
    auto cut = [](const std::string& s) {
        std::u16string u;
        for (char ch : s) {
            if (ch == 0)
                break;
            u.push_back(char16_t(uint8_t(ch)));
        }
        return u;
    };
    const std::u16string ua = cut(a), ub = cut(b);
    const UCollationResult r = ucol_strcoll(c, reinterpret_cast<const UChar*>(ua.data()), int32_t(ua.size()),
                                            reinterpret_cast<const UChar*>(ub.data()), int32_t(ub.size()));
    return r == UCOL_EQUAL ? 0 : (r == UCOL_GREATER ? 1 : 2);
}

int16_t ByTable(const AsciiCollation& t, const std::string& a, const std::string& b, bool exact)
{
    return AsciiCollationOrder(t, reinterpret_cast<const uint8_t*>(a.data()), int32_t(a.size()),
                               reinterpret_cast<const uint8_t*>(b.data()), int32_t(b.size()), exact);
}

struct Random {
    uint32_t seed;
    uint32_t Next()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
};

std::string RandomText(Random& r, const std::string& alphabet)
{
    std::string t(r.Next() % 24, 'a');
    for (char& c : t)
        c = alphabet[r.Next() % alphabet.size()];
    return t;
}

} // namespace

// For each locale, over crafted pairs and many random ones, the table's answer (when it
// gives one) is the collator's, exact and caseless; a plain ASCII text of the root
// order always gets an answer.
TEST(VCollatorTest, TheAsciiWeightsAnswerAsTheCollator)
{
    using namespace std::string_literals;
    const std::vector<std::string> crafted = {
        "", "a", "A", "b", "B", "z", "Z", "ab", "aB", "Ab", "AB", "abc", "abd", "abC", "ab@", "@", "@ab", "a@",
        "0", "9", "09", "10", "1 0", " ", "  ", "a b", "a-b", "ab-", "-ab", "a_b", "a[b", "a`b", "a{b", "a~b",
        "a\x7f", "a\tb", "a\nb", "a\x01" "b", "\x01", "\x01\x02", "a\x1f", "A\x01", "co-op", "coop", "co op",
        "name0000000000012345", "name0000000000012346", "NAME0000000000012345", "name000000000001234",
        "abcdefgh", "abcdefghi", "abcdefgH", "ABCDEFGHIJKLMNOP", "abcdefghijklmnop", "abcdefghijklmnoP",
        "a\0b"s, "a\0c"s, "a\0"s, "abcdefgh\0zzz"s, "abcdefgh\0aaa"s, "abcdefgh\0"s, "\0"s, "ab\0cdefgXijkl"s,
        "aa", "AA", "Aa", "aA", "ch", "CH", "cs", "dz", "ll", "L", "l", "i", "I", "ij", "IJ", "y", "v", "w",
        "aab", "zz", "Ch", "cH", "hch", "ss", "th", "ng", "ny", "lj", "nj", "dzs", "gy", "ly", "sz", "ty", "zs",
    };
    // Letters weigh more often, so that long equal runs and case ties happen.
    std::string alphabet = "aaaaAAbBcCdhHlLsSyz09 -_.,@\x01\t\x7f";
    alphabet.push_back('\0');
    std::string wide;
    for (int c = 0; c < 128; ++c)
        wide.push_back(char(c));
    const char* locales[] = { "", "en_US", "de", "fr_CA", "da", "sv", "cs", "hu", "tr", "ja", "th", "es@collation=traditional" };
    for (const char* locale : locales) {
        SCOPED_TRACE(locale);
        SystemCollator collator(locale);
        ASSERT_TRUE(collator.IsOpen());
        UErrorCode e = U_ZERO_ERROR;
        UCollator* caseless = ucol_clone(collator.Exact(), &e);
        ASSERT_TRUE(U_SUCCESS(e));
        ucol_setStrength(caseless, UCOL_SECONDARY);
        const AsciiCollation& table = collator.Ascii();
        int answered = 0, checked = 0;
        auto check = [&](const std::string& a, const std::string& b) {
            const int16_t exact = ByTable(table, a, b, true);
            const int16_t loose = ByTable(table, a, b, false);
            ++checked;
            if (exact != -1) {
                ++answered;
                ASSERT_EQ(ByCollator(collator.Exact(), a, b), exact) << '"' << a << "\" \"" << b << '"';
            }
            if (loose != -1) {
                ASSERT_EQ(ByCollator(caseless, a, b), loose) << '"' << a << "\" \"" << b << '"';
            }
        };
        for (const std::string& a : crafted)
            for (const std::string& b : crafted)
                check(a, b);
        Random r { 2027 };
        for (int k = 0; k < 4000; ++k) {
            const std::string& from = k % 2 ? alphabet : wide;
            const std::string a = RandomText(r, from);
            // Often a common start, so that the decision falls late.
            const std::string b = r.Next() % 2 ? RandomText(r, from) : a.substr(0, r.Next() % (a.size() + 1)) + RandomText(r, from);
            check(a, b);
        }
        if (std::string(locale).empty() || std::string(locale) == "en_US") {
            EXPECT_EQ(answered, checked);
        }
        ucol_close(caseless);
    }
}

// Bytes of 128 and more, and texts whose answer comes after one, go to the collator.
TEST(VCollatorTest, AHighByteBeforeTheAnswerGoesToTheCollator)
{
    SystemCollator collator("en_US");
    const AsciiCollation& t = collator.Ascii();
    EXPECT_EQ(-1, ByTable(t, "caf\xE9", "cafe", true));
    EXPECT_EQ(-1, ByTable(t, "L\xB7", "Lb", true)); // a contraction's start
    EXPECT_EQ(2, ByTable(t, "abc\xE9", "abd", true));
    EXPECT_EQ(1, ByTable(t, "b", "a\xE9", true));
}

TEST(VCollatorTest, TheStampNamesTheLocaleAndIsNeverTheEarlierOne)
{
    SystemCollator en("en_US"), sv("sv"), again("en_US");
    EXPECT_EQ(en.Stamp(), again.Stamp());
    EXPECT_NE(en.Stamp(), sv.Stamp());
    for (const SystemCollator* c : { &en, &sv }) {
        EXPECT_NE(0, c->Stamp());
        EXPECT_NE(kEarlierOrderStamp, c->Stamp());
    }
    EXPECT_EQ("en_US", LocaleForLanguage(1033));
    EXPECT_EQ("sv_SE", LocaleForLanguage(1053));
}
