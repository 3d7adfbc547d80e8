/*
 * Checks the conversions between numbers and text, for reals, integers and hexadecimal, together
 * with the comparisons of reals within a tolerance. Output depends on the shared decimal separator
 * and noise digits, and the comparisons on a shared tolerance, so each test starts from defaults
 * and puts them back. Reading is lenient throughout: characters that do not fit are passed over
 * rather than reported, and the cases pin down what remains.
 */
#include "framework/formats/NumberTexts.h"

#include "framework/formats/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

struct PStr {
    unsigned char bytes[256];
    PStr(const std::string& s)
    {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    operator ConstStringPtr() const { return bytes; }
};

// Each test starts from the start-up defaults (".", 4 noise digits) and puts the
// settings back.
class NumberTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedStartup = SetStartupSettings(StartupSettings {});
        savedPreferences = SetFormatPreferences(FormatPreferences {});
    }
    // The tolerance has no saved copy, so its starting value is written back by number.
    void TearDown() override
    {
        SetStartupSettings(savedStartup);
        SetFormatPreferences(savedPreferences);
        SetRealEpsilon(0.000001);
    }
    // Builds fresh settings, so fields other than the separator return to their defaults.
    void UseDecimalSeparator(uint8_t c)
    {
        StartupSettings s;
        s.decimalSeparator = c;
        SetStartupSettings(s);
    }
    StartupSettings savedStartup;
    FormatPreferences savedPreferences;
};

// FormatNumber leaves the eight bytes of the value right behind the text, and each call through
// here checks them as well. For NaN it leaves 0.0 there.
std::string Formatted(double value, bool point = false)
{
    Str255 out;
    // The filler keeps bytes left over on the stack from passing for the value.
    std::memset(out, 0xEE, sizeof out);
    FormatNumber(&value, out, point);
    // The value's bytes follow the text.
    double behind;
    // The position depends on the length of the text and need not be aligned for a double, so the
    // bytes are copied out. Comparing bytes also tells -0.0 from 0.0, although both show as "0".
    std::memcpy(&behind, out + 1 + out[0], 8);
    if (std::isnan(value))
        EXPECT_EQ(0.0, behind);
    else
        EXPECT_EQ(0, std::memcmp(&behind, &value, 8)) << "value bytes behind " << Text(out);
    return Text(out);
}

// With 4 noise digits the fourth digit from the end decides. For 0.1 the long text ends in 0056,
// so a 0 stands there and the tail is cut; a third ends in 3148, and the 3 leaves everything
// standing. 1e15 and 1e-15 are still written out, while 1e20 and 1.5e-16 switch to the scientific
// form with five decimals.
TEST_F(NumberTextsTest, FormatNumberGivesTheCanonicalText)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0" },
        { -0.0, "0" },
        { 0.1, "0.1" },        // noise digits ...56 cut
        { 0.3, "0.3" },        // ...99989 rounds up
        { -0.5, "-0.5" },
        { 1.0, "1" },
        { 123.0, "123" },
        { 2.75, "2.75" },
        { 1.0 / 3.0, "0.3333333333333333148" }, // a 3 at the rounding place: kept as it is
        { 0.7, "0.7" },
        { 1e15, "1000000000000000" },
        { 123456789.125, "123456789.125" },
        { 1e20, "1.00000e+20" },
        { -1e20, "-1.00000e+20" },
        { 1.5e-16, "1.50000e-16" },
        { 1e-15, "0.000000000000001" },
        { 0.9999999999999999, "1" },    // the carry runs into the integer digits
        { 9.9999999999999991, "10" },   // ...and out of the first one
        { std::numeric_limits<double>::infinity(), "INF" },
        { -std::numeric_limits<double>::infinity(), "-INF" },
        { std::nan(""), "" },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(expected, Formatted(value)) << value;
}

// The separator also replaces the point in the scientific form. The flag overrides the setting for
// a single call.
TEST_F(NumberTextsTest, FormatNumberWritesTheSystemSeparatorUnlessAskedForThePoint)
{
    UseDecimalSeparator(',');
    EXPECT_EQ("-0,5", Formatted(-0.5));
    EXPECT_EQ("-0.5", Formatted(-0.5, true));
    EXPECT_EQ("1,00000e+20", Formatted(1e20));
    // Trailing zeros go whatever the separator.
    EXPECT_EQ("1000000000000000", Formatted(1e15));
}

// A noise count of 0 still gives "0.1" because the default of 4 steps in. With 1 the deciding
// digit is the very last one, neither 0 nor 9, so the text is left in full.
TEST_F(NumberTextsTest, NoiseDigitsPreferenceDecidesTheRoundingPlace)
{
    FormatPreferences p;
    p.noiseDigits = 0; // below 1 counts as 4
    SetFormatPreferences(p);
    EXPECT_EQ("0.1", Formatted(0.1));
    p.noiseDigits = 1;
    SetFormatPreferences(p);
    // The last digit (a 6) decides nothing: the noise stays.
    EXPECT_EQ("0.1000000000000000056", Formatted(0.1));
}

// Digits are gathered across whatever stands between them, so "1,234.5" gives 12345. A minus
// counts wherever it stands and a second one cancels it: "5-" is -5 and "--5" is 5. Values wrap,
// so 2147483648 turns into the smallest 32-bit number. In the last check the 7 is character 81 and
// goes unread.
TEST_F(NumberTextsTest, IntegerTexts)
{
    Str255 out;
    NumToPString(-123, out);
    EXPECT_EQ("-123", Text(out));
    LongToPString(out, 2147483647);
    EXPECT_EQ("2147483647", Text(out));

    const std::pair<const char*, int32_t> longs[] = {
        { "", 0 }, { "12a3", 123 }, { "--5", 5 }, { "-5", -5 }, { "5-", -5 }, { "1,234.5", 12345 },
        { "4294967296", 0 }, // wraps at 32 bits
        { "2147483648", INT32_MIN },
    };
    for (const auto& [text, expected] : longs)
        EXPECT_EQ(expected, PStringToLong(PStr(text))) << text;
    // Only the first 80 characters count.
    EXPECT_EQ(0, PStringToLong(PStr(std::string(80, 'x') + "7")));
}

// Padding adds "0x" and fills up to four digits, or to eight once the value exceeds 0xFFFF.
// Reading passes over other characters, the "x" included. Of nine digits the first is shifted out,
// which leaves 0x23456789.
TEST_F(NumberTextsTest, HexTexts)
{
    struct Case {
        uint32_t value;
        bool pad;
        const char* expected;
    };
    const Case cases[] = {
        { 255, true, "0x00FF" }, { 65536, true, "0x00010000" }, { 0xFFFF, true, "0xFFFF" }, { 0, true, "0x0000" },
        { 255, false, "FF" }, { 0, false, "0" }, { 0xDEADBEEF, false, "DEADBEEF" },
    };
    for (const Case& c : cases) {
        Str255 out;
        HexToPString(c.value, out, c.pad);
        EXPECT_EQ(c.expected, Text(out));
    }
    EXPECT_EQ(0xFFu, PStringToHex(PStr("0xff")));
    EXPECT_EQ(0xABCu, PStringToHex(PStr("a-b c")));
    EXPECT_EQ(0x23456789u, PStringToHex(PStr("123456789")));
}

// The return value is 0 even for a text without a number, so it does not tell "abc" from a real
// zero. Both "1-2" and "1.2.3" lose their leading 1 and give -2 and 2.3. An "e" with no digit
// before it is no exponent, so "e5" is 5.
TEST_F(NumberTextsTest, PStringToRealReadsWhatANumberLeaves)
{
    const std::pair<const char*, double> cases[] = {
        { "", 0 }, { "abc", 0 }, { ".", 0 }, { "1.5", 1.5 }, { "-2.25", -2.25 }, { "1e3", 1000 },
        { "$12.50", 12.5 }, { "1-2", -2 }, { "1.2.3", 2.3 }, { "e5", 5 }, { "12 345", 12345 },
    };
    for (const auto& [text, expected] : cases) {
        double v = -99;
        EXPECT_EQ(0, PStringToReal(PStr(text), &v, true));
        EXPECT_DOUBLE_EQ(expected, v) << '"' << text << '"';
    }
    // From here on the comma is the decimal separator. With the flag set it is skipped like other
    // characters, and "1,5" closes up to 15.
    UseDecimalSeparator(',');
    double v = 0;
    PStringToReal(PStr("1,5"), &v, false);
    EXPECT_EQ(1.5, v);
    // With the point flag the comma is no decimal character.
    PStringToReal(PStr("1,5"), &v, true);
    EXPECT_EQ(15.0, v);
}

// The "Beyond" functions ask about the second argument: RealIsGreaterBeyond(1.0, 1.000002) is true
// because the second is greater by more than the tolerance. RealLessOrEqual and RealGreaterOrEqual
// ask about the first, and RealLessOrEqual grants no tolerance: 1.0000005 is not accepted as equal
// to 1.0.
TEST_F(NumberTextsTest, RealComparisonsUseTheTolerance)
{
    EXPECT_TRUE(RealsNearlyEqual(1.0, 1.0000005));
    EXPECT_FALSE(RealsNearlyEqual(1.0, 1.000002));
    EXPECT_TRUE(RealIsGreaterBeyond(1.0, 1.000002));
    EXPECT_FALSE(RealIsGreaterBeyond(1.0, 1.0000005));
    EXPECT_TRUE(RealIsLessBeyond(1.000002, 1.0));
    EXPECT_TRUE(RealLessOrEqual(1.0, 1.0));
    EXPECT_FALSE(RealLessOrEqual(1.0000005, 1.0));
    EXPECT_TRUE(RealGreaterOrEqual(2.0, 1.0));

    // A refused value leaves the tolerance as it was, which the check of RealEpsilon confirms.
    // 0.001 is accepted and 0.01 is too large. Zero is allowed and makes the comparison exact.
    EXPECT_FALSE(SetRealEpsilon(0.01));
    EXPECT_FALSE(SetRealEpsilon(-1));
    EXPECT_FALSE(SetRealEpsilon(std::nan("")));
    EXPECT_EQ(0.000001, RealEpsilon());
    EXPECT_TRUE(SetRealEpsilon(0.001));
    EXPECT_TRUE(RealsNearlyEqual(1.0, 1.0005));
    EXPECT_TRUE(SetRealEpsilon(0));
    EXPECT_FALSE(RealsNearlyEqual(1.0, 1.0000005));
}

// One NaN yields the other argument, whichever side it is on, and two yield NaN. That result is
// tested with isnan because NaN is not equal even to itself.
TEST_F(NumberTextsTest, MaxAndMinSkipNan)
{
    const double nan = std::nan("");
    EXPECT_EQ(2.0, RealMax(1.0, 2.0));
    EXPECT_EQ(1.0, RealMin(1.0, 2.0));
    EXPECT_EQ(2.0, RealMax(nan, 2.0));
    EXPECT_EQ(1.0, RealMin(1.0, nan));
    EXPECT_TRUE(std::isnan(RealMax(nan, nan)));
    EXPECT_TRUE(RealIsNan(nan));
    EXPECT_FALSE(RealIsFinite(std::numeric_limits<double>::infinity()));
}

} // namespace
