/*
 * Checks how doubles become integers, how the rounding direction steers that, and what the power
 * function returns at its edges. Truncation drops the fraction and answers INT64_MIN for values
 * outside 64 bits, while the two rounding conversions answer 0 for them. The rounding direction is
 * state shared by the calls, so the fixture sets it back to nearest after each test. The
 * conversion tests run tables of input and expected result, and rely on that default for their
 * ties.
 */
#include "toolbox/Reals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 2^63 is one more than INT64_MAX and exact as a double, which makes it the smallest positive
// value that no longer fits.
constexpr double kTwo63 = 9223372036854775808.0;

class RealsTest : public ::testing::Test {
protected:
    void TearDown() override { TbRealSetRounding(kTbRoundToNearest); }
};

// INT64_MIN is ambiguous as a result: for -2^63 it is the true value, for 2^63, infinity or NaN it
// marks a failure.
TEST_F(RealsTest, TruncationTowardZeroWithTheTopBitForNonsense)
{
    struct Case {
        double value;
        int64_t expected;
    } cases[] = {
        {70000.9, 70000},
        {-70000.9, -70000},
        {0.99, 0},
        {-0.0, 0},
        {4294967296.5, 4294967296},
        {-kTwo63, INT64_MIN},
        {kTwo63, INT64_MIN},
        {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
        {1e300, INT64_MIN},
        {-1e300, INT64_MIN},
        {kInf, INT64_MIN},
        {kNaN, INT64_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RealTruncToInt64(c.value), c.expected) << c.value;
    // The low halves of the top-bit value are zero.
    EXPECT_EQ(int32_t(uint32_t(uint64_t(RealTruncToInt64(kNaN)))), 0);
}

// Values beyond 32 bits wrap instead of saturating: 4294967297 is 2^32 + 1 and leaves 1. Ties go
// to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
TEST_F(RealsTest, RealToLongRoundsThenKeepsTheLow32Bits)
{
    struct Case {
        double value;
        int32_t expected;
    } cases[] = {
        {70000.9, 70001},
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-0.5, 0},
        {2147483648.0, INT32_MIN},        // low 32 bits of 2^31
        {4294967297.0, 1},
        {-4294967297.0, -1},
        {9223372036854774784.0, -1024},   // 0x7FFFFFFFFFFFFC00
        {kTwo63, 0},
        {1e300, 0},
        {-1e300, 0},
        {kNaN, 0},
        {-kInf, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RealToLong(c.value), c.expected) << c.value;
}

// -2^63 still fits and is kept, but 2^63 gives 0 here, where truncation gives INT64_MIN.
TEST_F(RealsTest, RealToLong64RoundsAndKeepsAll64Bits)
{
    struct Case {
        double value;
        int64_t expected;
    } cases[] = {
        {2.5, 2},
        {-3.5, -4},
        {4294967297.0, 4294967297LL},
        {9223372036854774784.0, 9223372036854774784LL},
        {-kTwo63, INT64_MIN},
        {kTwo63, 0},
        {kNaN, 0},
        {kInf, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RealToLong64(c.value), c.expected) << c.value;
}

TEST_F(RealsTest, RoundingDirections)
{
    struct Case {
        int16_t direction;
        double value, expected;
    } cases[] = {
        {kTbRoundToNearest, 2.5, 2.0},   {kTbRoundToNearest, 3.5, 4.0},    {kTbRoundToNearest, -2.5, -2.0},
        {kTbRoundToNearest, 2.4999, 2.0}, {kTbRoundToNearest, 1e20, 1e20},
        {kTbRoundUpward, 2.1, 3.0},      {kTbRoundUpward, -2.9, -2.0},
        {kTbRoundDownward, 2.9, 2.0},    {kTbRoundDownward, -2.1, -3.0},
        {kTbRoundTowardZero, -2.9, -2.0}, {kTbRoundTowardZero, 2.9, 2.0},
    };
    // The 1e20 case lies beyond the 64-bit range and must come back unchanged, so a detour through
    // int64_t would break it.
    for (const Case& c : cases) {
        TbRealSetRounding(c.direction);
        EXPECT_EQ(TbRealRoundToIntegral(c.value), c.expected) << c.direction << " " << c.value;
    }
    TbRealSetRounding(kTbRoundDownward);
    EXPECT_EQ(RealToLong(-7.0 / 2.0), -4);
    // The call returns the direction in force, which is still the one set above.
    EXPECT_EQ(TbRealSetRounding(42), kTbRoundDownward) << "unknown codes are ignored";
    EXPECT_EQ(TbRealGetRounding(), kTbRoundDownward);
    EXPECT_TRUE(std::isnan(TbRealRoundToIntegral(kNaN)));
}

TEST_F(RealsTest, Power)
{
    EXPECT_EQ(TbRealPower(2.0, 10.0), 1024.0);
    EXPECT_EQ(TbRealPower(9.0, 0.5), 3.0);
    EXPECT_EQ(TbRealPower(5.0, 0.0), 1.0);
    // 1.0 / 3.0 is a fraction, not an exact third, so a negative base gives NaN and not the cube
    // root -2.
    EXPECT_TRUE(std::isnan(TbRealPower(-8.0, 1.0 / 3.0)));
}

}  // namespace
