/*
 * Checks the number routines in both directions: integers and reals turned into length-prefixed
 * text, and decimal text scanned and turned back into reals. The text cases go through one helper
 * that makes a std::string of the output, and mostly run from tables. The tests share no state, so
 * they can run in any order.
 */
#include "toolbox/Numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The first byte holds the length and the characters follow it, so the length comes from s[0] and
// no terminator is looked for.
std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

TEST(NumbersTest, IntegersToDecimalText)
{
    // INT32_MIN is the edge case here: its magnitude, 2147483648, does not fit in an int32_t, so a
    // plain negation before printing would overflow.
    const std::pair<int32_t, const char*> cases[] = {
        { 0, "0" }, { 7, "7" }, { -42, "-42" }, { INT32_MAX, "2147483647" }, { INT32_MIN, "-2147483648" },
    };
    for (const auto& [value, expected] : cases) {
        Str255 out;
        TbNumberToPascal(value, out);
        EXPECT_EQ(expected, Text(out));
    }
}

TEST(NumbersTest, RealsToDecimalTextInBothStyles)
{
    struct Case {
        int8_t style;
        int16_t digits;
        double value;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // In the floating style the digits are significant ones, so 6 gives one before the point and
    // five after it. In the fixed style they count places after the point. A value that is not
    // negative gets a leading space where the minus sign would stand.
    const Case cases[] = {
        { kTbDecimalFloating, 19, 0.1, " 1.000000000000000056e-1" },
        { kTbDecimalFloating, 19, 0.3, " 2.999999999999999889e-1" },
        { kTbDecimalFloating, 19, 1e15, " 1.000000000000000000e+15" },
        { kTbDecimalFloating, 19, 0.0, " 0.000000000000000000e+0" },
        { kTbDecimalFloating, 6, 1e20, " 1.00000e+20" },
        { kTbDecimalFloating, 6, -2.5, "-2.50000e+0" },
        { kTbDecimalFloating, 1, 7.0, " 7e+0" },
        { kTbDecimalFloating, 3, 1.2345e-300, " 1.23e-300" },
        { kTbDecimalFloating, 19, inf, " INF" },
        { kTbDecimalFloating, 19, -inf, "-INF" },
        { kTbDecimalFloating, 19, std::nan(""), " NAN" },
        { kTbDecimalFixed, 2, 3.14159, " 3.14" },
        { kTbDecimalFixed, 0, -2.5, "-2" }, // ties to even
        { kTbDecimalFixed, 3, 1e6, " 1000000.000" },
    };
    for (const Case& c : cases) {
        Str255 out;
        TbRealToDecimalText({ c.style, 0, c.digits }, c.value, out);
        EXPECT_EQ(c.expected, Text(out)) << c.value << " style " << int(c.style) << " digits " << c.digits;
    }
    // The widest fixed text is cut to what a Pascal string holds.
    Str255 out;
    // The largest double has 309 digits before the point; with the sign, the point and 40 places
    // that makes 351 characters.
    TbRealToDecimalText({ kTbDecimalFixed, 0, 40 }, std::numeric_limits<double>::max(), out);
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(" 17976931348623157", Text(out).substr(0, 18));
}

TEST(NumbersTest, ScannerFindsTheLongestDecimalPrefix)
{
    // The number is the length of the prefix. An exponent counts only once it has a digit, so
    // "1.5e-" stops at 3 while "1e+5x" reaches 4.
    const std::pair<const char*, int32_t> cases[] = {
        { "1.5", 3 }, { "-1.5", 4 }, { "+3", 2 }, { ".5", 2 }, { "5.", 2 }, { "1e5", 3 },
        { "1e+5x", 4 }, { "1.5e", 3 }, { "1.5e-", 3 }, { "2E-07", 5 },
        { ".", 0 }, { "-", 0 }, { "e5", 0 }, { "", 0 }, { "x1", 0 }, { "1-2", 1 }, { "1.2.3", 3 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, TbDecimalTextScan(text, int32_t(std::strlen(text)))) << '"' << text << '"';
}

TEST(NumbersTest, ScannerConvertsOnlyWholeTexts)
{
    double v = -1;
    EXPECT_TRUE(TbDecimalTextToReal("1.5", 3, &v));
    EXPECT_EQ(1.5, v);
    EXPECT_TRUE(TbDecimalTextToReal("-2e-3", 5, &v));
    EXPECT_EQ(-0.002, v);
    EXPECT_TRUE(TbDecimalTextToReal("0.1000000000000000056", 21, &v));
    EXPECT_EQ(0.1, v);
    EXPECT_TRUE(TbDecimalTextToReal("1e400", 5, &v));
    EXPECT_TRUE(std::isinf(v) && v > 0);
    EXPECT_TRUE(TbDecimalTextToReal("-1e-400", 7, &v));
    EXPECT_EQ(0.0, v);
    // Negative zero compares equal to 0.0, so only the sign bit shows that the underflow kept the
    // minus.
    EXPECT_TRUE(std::signbit(v));
    EXPECT_FALSE(TbDecimalTextToReal("1.5x", 4, &v));
    EXPECT_EQ(0.0, v);
    EXPECT_FALSE(TbDecimalTextToReal("", 0, &v));
    // Only the given bytes are read: no terminator is needed.
    const char unterminated[3] = { '4', '2', '9' };
    EXPECT_TRUE(TbDecimalTextToReal(unterminated, 2, &v));
    EXPECT_EQ(42.0, v);
}

} // namespace
