/*
 * Checks the conversion between doubles and ten-byte 80-bit extended values against bit patterns
 * written out by hand. One table holds doubles that widen exactly and is run in both directions; a
 * second holds extended values that must be rounded or normalized, and is run in the narrowing
 * direction alone. Expected bytes are built big-endian from a sign-exponent word and a
 * significand, then reversed for the little-endian order. Seeded random doubles then go out and
 * back to cover what the tables do not.
 */
#include "host/Extended80.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// The top bit of signExponent is the sign and the other 15 are the exponent, biased by 16383.
// Unlike a double, the significand stores its leading integer bit, so 1.0 is 0x3FFF with
// 0x8000000000000000.
struct Extended {
    uint16_t signExponent;
    uint64_t significand;
};

std::array<uint8_t, 10> BigEndianBytes(Extended e)
{
    std::array<uint8_t, 10> b{};
    b[0] = uint8_t(e.signExponent >> 8);
    b[1] = uint8_t(e.signExponent);
    // The shift runs from 56 down to 0, so the most significant byte comes first: 1.0 becomes 3F
    // FF 80 followed by seven zero bytes.
    for (int i = 0; i < 8; ++i)
        b[2 + i] = uint8_t(e.significand >> (56 - 8 * i));
    return b;
}

std::array<uint8_t, 10> Reversed(std::array<uint8_t, 10> b)
{
    std::reverse(b.begin(), b.end());
    return b;
}

// Results are compared as bits because == would accept 0.0 for -0.0 and would reject a NaN even
// against itself.
uint64_t Bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

double FromBits(uint64_t b)
{
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

std::string Hex(const uint8_t* p)
{
    std::string s;
    char t[4];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(t, sizeof t, "%02X", p[i]);
        s += t;
    }
    return s;
}

// Doubles whose extended form is known: widening gives these bytes, and reading the
// bytes gives the double back.
struct ExactCase {
    const char* what;
    uint64_t doubleBits;
    Extended extended;
};

// Widening rebiases the exponent and moves the fraction up 11 bits below an explicit integer bit.
// For 0.1 the exponent 0x3FB becomes 0x3FB - 1023 + 16383 = 0x3FFB, and 0x1999999999999A shifted
// left by 11 is 0xCCCCCCCCCCCCD000. Subnormal doubles become normalized here: the smallest,
// 2^-1074, gets exponent 16383 - 1074 = 0x3BCD.
const ExactCase kExact[] = {
    {"1.0", 0x3FF0000000000000, {0x3FFF, 0x8000000000000000}},
    {"-2.0", 0xC000000000000000, {0xC000, 0x8000000000000000}},
    {"-0.5", 0xBFE0000000000000, {0xBFFE, 0x8000000000000000}},
    {"0.1", 0x3FB999999999999A, {0x3FFB, 0xCCCCCCCCCCCCD000}},
    {"zero", 0x0000000000000000, {0x0000, 0}},
    {"negative zero", 0x8000000000000000, {0x8000, 0}},
    {"largest double", 0x7FEFFFFFFFFFFFFF, {0x43FE, 0xFFFFFFFFFFFFF800}},
    {"smallest normal", 0x0010000000000000, {0x3C01, 0x8000000000000000}},
    {"largest subnormal", 0x000FFFFFFFFFFFFF, {0x3C00, 0xFFFFFFFFFFFFF000}},
    {"smallest subnormal", 0x0000000000000001, {0x3BCD, 0x8000000000000000}},
    {"negative subnormal", 0x8000000000000003, {0xBBCE, 0xC000000000000000}},
    {"infinity", 0x7FF0000000000000, {0x7FFF, 0x8000000000000000}},
    {"negative infinity", 0xFFF0000000000000, {0xFFFF, 0x8000000000000000}},
    {"quiet NaN", 0x7FF8000000000000, {0x7FFF, 0xC000000000000000}},
    {"quiet NaN with payload", 0xFFF8000000000123, {0xFFFF, 0xC000000000091800}},
};

TEST(Extended80, WideningGivesKnownBytesInBothOrders)
{
    for (const auto& c : kExact) {
        SCOPED_TRACE(c.what);
        const auto expected = BigEndianBytes(c.extended);
        uint8_t out[10];
        HostDoubleToExtended80(FromBits(c.doubleBits), out, Extended80Order::BigEndian);
        EXPECT_EQ(Hex(expected.data()), Hex(out));
        HostDoubleToExtended80(FromBits(c.doubleBits), out, Extended80Order::LittleEndian);
        EXPECT_EQ(Hex(Reversed(expected).data()), Hex(out));
    }
}

TEST(Extended80, NarrowingKnownBytesGivesTheDoubleBackInBothOrders)
{
    for (const auto& c : kExact) {
        SCOPED_TRACE(c.what);
        const auto be = BigEndianBytes(c.extended);
        const auto le = Reversed(be);
        EXPECT_EQ(c.doubleBits, Bits(HostExtended80ToDouble(be.data(), Extended80Order::BigEndian)));
        EXPECT_EQ(c.doubleBits, Bits(HostExtended80ToDouble(le.data(), Extended80Order::LittleEndian)));
    }
}

// Extended values that a double cannot hold exactly, and the double each one must
// narrow to.
struct NarrowCase {
    const char* what;
    Extended extended;
    uint64_t doubleBits;
};

// In the normal range the low 11 significand bits are dropped, so 0x400 in them is an exact tie.
// 0x...0C00 keeps an odd 1 and ties, which gives 2; 0x...0400 keeps 0 and stays. Below the normal
// range more bits go, and rounding happens once, at the subnormal's last place. For a NaN the
// quiet bit is set, so 0xA000000000000000 with a negative sign ends as 0xFFFC000000000000.
const NarrowCase kNarrow[] = {
    {"tie below 1 + ulp rounds to even 1.0", {0x3FFF, 0x8000000000000400}, 0x3FF0000000000000},
    {"tie above odd rounds up to even", {0x3FFF, 0x8000000000000C00}, 0x3FF0000000000002},
    {"just above a tie rounds up", {0x3FFF, 0x8000000000000401}, 0x3FF0000000000001},
    {"just below a tie rounds down", {0x3FFF, 0x80000000000003FF}, 0x3FF0000000000000},
    {"all ones carry into the exponent", {0x3FFF, 0xFFFFFFFFFFFFFC00}, 0x4000000000000000},
    {"above the largest double by half an ulp: infinity", {0x43FE, 0xFFFFFFFFFFFFFC00}, 0x7FF0000000000000},
    {"just under that tie: the largest double", {0x43FE, 0xFFFFFFFFFFFFFBFF}, 0x7FEFFFFFFFFFFFFF},
    {"about 1e4000 is beyond the range: infinity", {0x73E6, 0x8000000000000000}, 0x7FF0000000000000},
    {"negative overflow", {0xF3E6, 0x8000000000000000}, 0xFFF0000000000000},
    {"half the smallest subnormal is a tie to zero", {0x3BCC, 0x8000000000000000}, 0x0000000000000000},
    {"just above that rounds to the smallest subnormal", {0x3BCC, 0x8000000000000001}, 0x0000000000000001},
    {"three quarters of the smallest subnormal rounds up", {0x3BCC, 0xC000000000000000}, 0x0000000000000001},
    {"three eighths of it rounds to zero", {0x3BCB, 0xC000000000000000}, 0x0000000000000000},
    {"1.5 smallest subnormals is a tie to even 2", {0x3BCD, 0xC000000000000000}, 0x0000000000000002},
    {"subnormal carry to the smallest normal", {0x3C00, 0xFFFFFFFFFFFFF800}, 0x0010000000000000},
    {"far below the range: zero", {0x0001, 0x8000000000000000}, 0x0000000000000000},
    {"negative underflow keeps its sign", {0x8001, 0x8000000000000000}, 0x8000000000000000},
    {"unnormal is read by its bits", {0x3FFF, 0x4000000000000000}, 0x3FE0000000000000},
    {"pseudo-denormal is read by its bits", {0x0000, 0x8000000000000000}, 0x0000000000000000},
    {"pseudo-infinity is infinity", {0x7FFF, 0x0000000000000000}, 0x7FF0000000000000},
    {"signaling NaN becomes quiet", {0x7FFF, 0x8000000000000001}, 0x7FF8000000000000},
    {"NaN keeps its sign and top payload", {0xFFFF, 0xA000000000000000}, 0xFFFC000000000000},
};

TEST(Extended80, NarrowingRoundsToNearestEvenInBothOrders)
{
    for (const auto& c : kNarrow) {
        SCOPED_TRACE(c.what);
        const auto be = BigEndianBytes(c.extended);
        const auto le = Reversed(be);
        EXPECT_EQ(c.doubleBits, Bits(HostExtended80ToDouble(be.data(), Extended80Order::BigEndian)));
        EXPECT_EQ(c.doubleBits, Bits(HostExtended80ToDouble(le.data(), Extended80Order::LittleEndian)));
    }
}

TEST(Extended80, EveryFiniteDoubleSurvivesTheRoundTrip)
{
    std::mt19937_64 bits(20261231);
    for (int i = 0; i < 200000; ++i) {
        uint64_t b = bits();
        // Clearing the exponent field leaves a subnormal or a zero; random bits alone would have a
        // zero exponent about once in 2048 values.
        if (i % 4 == 1)
            b &= 0x800FFFFFFFFFFFFF; // subnormals
        const double d = FromBits(b);
        // A signaling NaN comes back quiet, so its bits may differ. Infinities are not skipped and
        // must survive too.
        if (std::isnan(d))
            continue;
        uint8_t ext[10];
        HostDoubleToExtended80(d, ext, i % 2 ? Extended80Order::BigEndian : Extended80Order::LittleEndian);
        const double back = HostExtended80ToDouble(ext, i % 2 ? Extended80Order::BigEndian : Extended80Order::LittleEndian);
        ASSERT_EQ(b, Bits(back)) << "double bits " << std::hex << b;
    }
}

TEST(Extended80, ResultMayBeWrittenOverItsSource)
{
    uint8_t buffer[10];
    HostDoubleToExtended80(-0.5, buffer);
    const double d = HostExtended80ToDouble(buffer);
    // The double was returned by value, so the ten source bytes are already read when its eight
    // bytes overwrite the front of the buffer.
    std::memcpy(buffer, &d, sizeof d);
    double again;
    std::memcpy(&again, buffer, sizeof again);
    EXPECT_EQ(-0.5, again);
}

} // namespace
