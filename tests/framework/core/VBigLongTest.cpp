// Multi-byte integers and money.
#include "framework/core/VBigLong.h"

#include "framework/core/VScalars.h"
#include "framework/core/VString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Formats into an 80-character string object, then copies it out as ANSI text; the 81st char
// leaves room for the terminator.
std::string TextOf(const VValue& value)
{
    VStr<80> text;
    value.FormatInto(text, nullptr);
    char out[81];
    text.ToCString(out, sizeof out, kCharSetAnsi);
    return out;
}

// Sign-extends into twelve bytes, so Of(-1) has 0xFF in the upper four bytes too.
VLong12 Of(int64_t value)
{
    VLong12 v;
    v.FromLong8(value);
    return v;
}

// Reads the number through FromSameKind with a string as source, so these tests cover the text
// parser and not a numeric conversion.
VLong12 Parsed(const char* text)
{
    VStr<80> s(text);
    VLong12 v;
    v.FromSameKind(s);
    return v;
}

TEST(VBigLong, KindsWidthsAndStorage)
{
    VLong12 twelve;
    VLong16 sixteen;
    VBigLong three(3);
    // A width above 16 is cut to 16 bytes, while the small width 3 is kept as given.
    VBigLong tooWide(40);
    EXPECT_EQ(twelve.GetKind(), kValueBigLong);
    EXPECT_TRUE(twelve.IsNumeric());
    EXPECT_EQ(twelve.GetDataSize(), 12);
    EXPECT_EQ(sixteen.GetDataSize(), 16);
    EXPECT_EQ(three.GetDataSize(), 3);
    EXPECT_EQ(tooWide.GetDataSize(), 16);
    EXPECT_EQ(twelve.WriteToStream(nullptr, 0), -2);

    // In two's complement -1 is 0xFF in each byte, so this shows that the sign reaches the full
    // width and not just the low four bytes.
    twelve.FromLong(-1);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(twelve.GetBytes()[i], 0xFF);
    EXPECT_EQ(twelve.GetLong(), -1);
    EXPECT_EQ(twelve.GetLong8(), -1);
    EXPECT_TRUE(twelve.GetBoolean());

    // A clone keeps its own bytes.
    std::unique_ptr<VValue> copy(twelve.Clone());
    // The original changes after the clone was made; a shared buffer would make the copy read 4.
    twelve.FromLong(4);
    EXPECT_EQ(copy->GetLong(), -1);
    EXPECT_EQ(copy->GetDataSize(), 12);
}

TEST(VBigLong, DecimalTexts)
{
    VLong12 largest;
    uint8_t bytes[12];
    for (int i = 0; i < 11; ++i)
        bytes[i] = 0xFF;
    // Bytes are stored low end first, so 0x7F at index 11 clears only the sign bit and gives 2^95
    // - 1, the largest twelve-byte value.
    bytes[11] = 0x7F;
    largest.ReadFromPtr(bytes);
    struct Case {
        VLong12 value;
        const char* text;
    } cases[] = {
        {Of(0), "0"},
        {Of(-1234), "-1234"},
        {Of(INT64_MIN), "-9223372036854775808"},
    };
    for (Case& c : cases)
        EXPECT_EQ(TextOf(c.value), c.text);
    EXPECT_EQ(TextOf(largest), "39614081257132168796771975167");
    // The smallest value, -2^95, is reached as -(2^95 - 1) - 1. It has no positive counterpart in
    // twelve bytes, so formatting cannot rely on negating it first.
    largest.Negate();
    largest.AddInPlace(Of(-1));
    EXPECT_EQ(TextOf(largest), "-39614081257132168796771975168");
}

TEST(VBigLong, ReadingTexts)
{
    // Letters are skipped and a minus counts even after a digit: 1, -, 2 and 3 read as -123.
    EXPECT_EQ(Parsed("1a-2b3").GetLong(), -123);
    EXPECT_EQ(Parsed("").GetLong(), 0);
    EXPECT_EQ(TextOf(Parsed("39614081257132168796771975167")), "39614081257132168796771975167");
    // One more wraps at the width.
    EXPECT_EQ(TextOf(Parsed("39614081257132168796771975168")), "-39614081257132168796771975168");
    VStr<10> null;
    null.SetNull(true);
    // Starts from 5, so that the null state can only have come from the source string.
    VLong12 v = Of(5);
    v.FromSameKind(null);
    EXPECT_TRUE(v.IsNull());
}

// Quotients are cut toward zero, so -7 / 2 is -3 and not -4. A zero divisor does not fail: it
// gives -1 for the positive dividend and 1 for the negative one.
TEST(VBigLong, Division)
{
    struct Case {
        int64_t a, b, q;
    } cases[] = {{7, -2, -3}, {-7, 2, -3}, {5, 0, -1}, {-5, 0, 1}, {100, 7, 14}, {-100, -7, 14}};
    for (const Case& c : cases) {
        VLong12 a = Of(c.a);
        // Divide hands back a new object that the caller must delete, as the other operations
        // returning a pointer do.
        std::unique_ptr<VBigLong> q(a.Divide(Of(c.b)));
        EXPECT_EQ(q->GetLong8(), c.q) << c.a << " / " << c.b;
    }
}

TEST(VBigLong, Arithmetic)
{
    // The sum needs a 64th magnitude bit, so the carry has to pass from the low eight bytes into
    // the ninth.
    VLong12 big = Of(INT64_MAX);
    std::unique_ptr<VBigLong> sum(big.Add(Of(1)));
    EXPECT_EQ(TextOf(*sum), "9223372036854775808");
    std::unique_ptr<VBigLong> difference(Of(3).Subtract(Of(10)));
    EXPECT_EQ(difference->GetLong(), -7);
    // About -1.2e19, which is beyond the 64-bit range.
    std::unique_ptr<VBigLong> product(Of(-12345678901LL).Multiply(Of(1000000000)));
    EXPECT_EQ(TextOf(*product), "-12345678901000000000");
    std::unique_ptr<VBigLong> shifted(Of(3).ShiftedLeft(70));
    EXPECT_EQ(TextOf(*shifted), "3541774862152233910272");
    std::unique_ptr<VBigLong> negated(Of(9).Negated());
    EXPECT_EQ(negated->GetLong(), -9);
    // Each step works on the result of the one before: 21, 42, 40, 120, 30.
    VLong12 v = Of(21);
    v.ShiftLeft1();
    v.SubtractInPlace(Of(2));
    v.MultiplyInPlace(Of(3));
    v.DivideInPlace(Of(4));
    EXPECT_EQ(v.GetLong(), 30);
}

TEST(VBigLong, ComparisonsAndConversions)
{
    VLong12 five = Of(5);
    EXPECT_EQ(five.CompareTo(VLong(5)), 0);
    EXPECT_EQ(five.CompareTo(VLong(6)), -1);
    EXPECT_EQ(five.CompareTo(VLong(-6)), 1);
    EXPECT_TRUE(Of(-2).LessThan(Of(1)));
    EXPECT_TRUE(Of(-2).GreaterThan(Of(-3)));
    EXPECT_TRUE(Of(4).GreaterOrEqual(Of(4)));
    EXPECT_TRUE(Of(4).Equals(Of(4)));

    // The top bit of an unsigned source is magnitude and not a sign: all ones must read as 2^64 -
    // 1, and 0x80000000 as 2147483648.
    VLong16 wide;
    wide.FromUnsignedLong8(UINT64_MAX);
    EXPECT_EQ(TextOf(wide), "18446744073709551615");
    wide.FromUnsignedLong(0x80000000u);
    EXPECT_EQ(TextOf(wide), "2147483648");

    // Narrower sources fill the low end without sign extension.
    VBigLong two(2);
    // The source holds the two bytes FF FF, which read as 65535 in the wider target; sign
    // extension would give -1.
    two.FromLong(-1);
    VLong12 target = Of(77);
    target.CopyBytesFrom(two);
    EXPECT_EQ(target.GetLong(), 0xFFFF);
    VLong target2;
    Of(-5).AssignTo(target2);
    EXPECT_EQ(target2.GetLong(), -5);
}

// Fractions are cut toward zero, and NaN and infinity become 0. The digits expected for -1e25 are
// those of the nearest double, which is not exactly that power of ten.
TEST(VBigLong, RealsConvertExactly)
{
    struct Case {
        double real;
        const char* text;
    } cases[] = {
        {2.75, "2"}, {-2.75, "-2"}, {1e20, "100000000000000000000"}, {0.5, "0"}, {std::nan(""), "0"},
        {INFINITY, "0"}, {-1e25, "-10000000000000000905969664"},
    };
    for (const Case& c : cases) {
        VLong12 v;
        v.FromReal(c.real);
        EXPECT_EQ(TextOf(v), c.text) << c.real;
    }
    EXPECT_EQ(Of(-123456789012345LL).GetReal(), -123456789012345.0);
}

TEST(VMoney, AmountsInTenThousandths)
{
    VMoney money;
    EXPECT_EQ(money.GetKind(), kValueMoney);
    EXPECT_EQ(money.GetDataSize(), 12);
    // Whole units are scaled by 10000 when stored, and the text shows the stored number without a
    // decimal point.
    money.FromLong(3);
    EXPECT_EQ(TextOf(money), "30000");
    std::unique_ptr<VValue> copy(money.Clone());
    EXPECT_EQ(TextOf(*copy), "30000");
    EXPECT_EQ(copy->CompareTo(money), 0);

    // The fraction is dropped before scaling, so 2.75 gives 20000 and not 27500. 4294967298 is
    // 2^32 + 2 and also gives 20000, as only its low 32 bits count.
    struct Case {
        double real;
        const char* text;
    } cases[] = {{2.75, "20000"}, {-2.75, "-20000"}, {std::nan(""), "0"}, {1e30, "0"}, {4294967298.0, "20000"}};
    for (const Case& c : cases) {
        money.FromReal(c.real);
        EXPECT_EQ(TextOf(money), c.text) << c.real;
    }
    // Unlike FromLong, an eight-byte integer is taken as ten-thousandths already and is not
    // scaled.
    money.FromLong8(12345);
    EXPECT_EQ(TextOf(money), "12345");
    // The point is skipped like any other non-digit, so 1.2345 becomes 12345, again without
    // scaling.
    VStr<20> digits("1.2345");
    money.FromSameKind(digits);
    EXPECT_EQ(TextOf(money), "12345");
    VMoney units(Of(-7));
    EXPECT_EQ(TextOf(units), "-70000");
    EXPECT_EQ(units.GetLong(), 0);
}

} // namespace
