/*
 * Checks fixed-point arithmetic with 16 fraction bits against tables of exact results. Most tests
 * share Binary, two operands and the value expected. Two rules run through the tables: halves
 * round upward, toward positive infinity, and results out of range stop at kFixedMax or kFixedMin
 * instead of wrapping.
 */
#include "toolbox/Fixed.h"

#include <gtest/gtest.h>

namespace {

// F(2.5) is 0x28000. The conversion cuts off anything finer than 1/65536, and the value must lie
// from -32768 to just below 32768 to fit.
constexpr Fixed F(double v) { return Fixed(v * 65536.0); }

struct Binary {
    int32_t a, b, expected;
};

TEST(Fixed, MultiplyRoundsAndSaturates)
{
    // kFixedMin times F(-1) would be 32768, just past the largest value, and so gives kFixedMax.
    const Binary cases[] = {
        {F(1), F(1), F(1)},
        {F(2.5), F(-2), F(-5)},
        {F(-1.25), F(-4), F(5)},
        {0x8000, 1, 1},   // half of the last bit rounds upward
        {-0x8000, 1, 0},  // and so does a negative half
        {0x7FFF, 1, 0},
        {kFixedMax, F(2), kFixedMax},
        {kFixedMax, F(-2), kFixedMin},
        {kFixedMin, F(1), kFixedMin},
        {kFixedMin, F(-1), kFixedMax},
    };
    for (const Binary& c : cases)
        EXPECT_EQ(TbFixedMultiply(c.a, c.b), c.expected) << std::hex << c.a << " * " << c.b;
}

TEST(Fixed, DivideRoundsAndSaturates)
{
    // Two thirds is 0xAAAA and two thirds of a bit, hence 0xAAAB. A zero divisor gives the limit
    // with the dividend's sign, and 0/0 counts as positive.
    const Binary cases[] = {
        {F(1), F(3), 0x5555},
        {F(2), F(3), 0xAAAB},
        {F(-1), F(3), -0x5555},
        {F(-2), F(3), -0xAAAB},
        {F(2), F(-3), -0xAAAB},
        {1, F(2), 1},   // one half of the last bit, upward
        {-1, F(2), 0},
        {F(30), 0x00394668, 0x8617},
        {F(1), 0, kFixedMax},
        {F(-1), 0, kFixedMin},
        {0, 0, kFixedMax},
        {0x7FFF0000, F(0.5), kFixedMax},
        {0x7FFF0000, F(-0.5), kFixedMin},
    };
    for (const Binary& c : cases)
        EXPECT_EQ(TbFixedDivide(c.a, c.b), c.expected) << std::hex << c.a << " / " << c.b;
}

TEST(Fixed, QuotientOfIntegers)
{
    // -7/2 is -3.5, or 0xFFFC8000. 100000 exceeds the integer part and saturates, while -32768
    // still fits exactly.
    const Binary cases[] = {
        {1, 3, 0x5555}, {-7, 2, int32_t(0xFFFC8000)}, {5, 0, kFixedMax}, {-5, 0, kFixedMin},
        {100000, 1, kFixedMax}, {-32768, 1, kFixedMin}, {INT32_MIN, -1, kFixedMax}, {0, -4, 0},
    };
    for (const Binary& c : cases)
        EXPECT_EQ(TbFixedQuotient(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(Fixed, ToIntRoundsHalvesUpward)
{
    // The second operand is unused. kFixedMax rounds up to 32768, which a 16-bit result could not
    // hold.
    const Binary cases[] = {
        {F(1.5), 0, 2}, {F(-1.5), 0, -1}, {0x17FFF, 0, 1}, {F(-2.75), 0, -3}, {kFixedMax, 0, 32768},
        {kFixedMin, 0, -32768},
    };
    for (const Binary& c : cases)
        EXPECT_EQ(TbFixedToInt(c.a), c.expected) << std::hex << c.a;
}

TEST(Fixed, SineAndCosineGiveFractions)
{
    // Results have 30 fraction bits: 0x40000000 is 1 and 0xC0000000 is -1. 0x3243F lies just below
    // pi, so its sine is small but not zero.
    struct Case {
        Fixed radians;
        uint32_t sine, cosine;
    } cases[] = {
        {0, 0, 0x40000000},
        {0x19220, 0x40000000, 0xFFFFED51},  // a hair past a right angle
        {0x3243F, 0x1AA2, 0xC0000000},
        {F(1), 0x35DAA91E, 0x2294501F},
        {F(-1), 0xCA2556E2, 0x2294501F},
        {F(0.5), 0x1EAEE874, 0x382A500D},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint32_t(TbFixedSine(c.radians)), c.sine) << std::hex << c.radians;
        EXPECT_EQ(uint32_t(TbFixedCosine(c.radians)), c.cosine) << std::hex << c.radians;
    }
}

TEST(Fixed, MulFractionScalesByAFraction)
{
    // 3 times a half is 1.5 and gives 2; -3 gives -1. The fraction 0x80000000 is -2, which drives
    // kFixedMax past the lower limit.
    const Binary cases[] = {
        {F(1), kFractOne, F(1)},
        {F(1), kFractOne / 2, F(0.5)},
        {3, kFractOne / 2, 2},
        {-3, kFractOne / 2, -1},
        {F(10), -kFractOne, F(-10)},
        {kFixedMax, int32_t(0x80000000), kFixedMin},
        {kFixedMax, 0x7FFFFFFF, kFixedMax},
    };
    for (const Binary& c : cases)
        EXPECT_EQ(TbFixedMulFraction(c.a, c.b), c.expected) << std::hex << c.a << " * " << c.b;
}

}  // namespace
