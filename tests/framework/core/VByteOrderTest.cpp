/*
 * Checks the conversions between host values and big-endian stored data: plain swaps, doubles to
 * and from the ten-byte extended form, and a counted list of bindings. Most tests compare raw
 * bytes, so a wrong order shows directly and not through a second conversion that could cancel it.
 * Several place the data at odd addresses or beside guard bytes, because the swaps must neither
 * need alignment nor touch neighbours. Conversions that run both ways are also checked to restore
 * their input.
 */
#include "framework/core/VByteOrder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(ByteOrder, SwapsInPlaceAtAnyAddress)
{
    // Offset by one so that every swap works on unaligned bytes.
    uint8_t buffer[1 + 8] = { 0xEE, 1, 2, 3, 4, 5, 6, 7, 8 };
    SwapBytes16InPlace(buffer + 1);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(buffer[2], 1);
    // Swapping again restores 1, 2, so the next check starts from the original sequence.
    SwapBytes16InPlace(buffer + 1);
    EXPECT_EQ(buffer[1], 1);
    EXPECT_EQ(buffer[2], 2);

    ByteSwap32InPlace(buffer + 1);
    EXPECT_EQ((std::vector<uint8_t>(buffer + 1, buffer + 5)), (std::vector<uint8_t>{ 4, 3, 2, 1 }));
    ByteSwap32InPlace(buffer + 1);

    SwapBytes64InPlace(buffer + 1);
    EXPECT_EQ((std::vector<uint8_t>(buffer + 1, buffer + 9)), (std::vector<uint8_t>{ 8, 7, 6, 5, 4, 3, 2, 1 }));
    // The byte before the swapped range must be untouched.
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST(ByteOrder, ArraysSwapExactlyTheirCount)
{
    uint8_t bytes[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    // Zero and negative counts change nothing.
    SwapArray32(bytes, 0);
    SwapArray16(bytes, -3);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[9], 10);

    // The count is in elements and not bytes: two 16-bit values at offset 1 turn 2, 3, 4, 5 into
    // 3, 2, 5, 4 and leave the 1 and the 6 alone.
    SwapArray16(bytes + 1, 2);
    EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 10)), (std::vector<uint8_t>{ 1, 3, 2, 5, 4, 6, 7, 8, 9, 10 }));

    uint8_t longs[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    SwapArray32(longs, 2);
    EXPECT_EQ((std::vector<uint8_t>(longs, longs + 8)), (std::vector<uint8_t>{ 4, 3, 2, 1, 8, 7, 6, 5 }));

    // The seventeenth byte makes room for two 64-bit values starting at offset 1.
    uint8_t quads[17] = {};
    for (int i = 0; i < 16; ++i)
        quads[1 + i] = uint8_t(i);
    SwapArray64(quads + 1, 2);
    EXPECT_EQ(quads[1], 7);
    EXPECT_EQ(quads[8], 0);
    EXPECT_EQ(quads[9], 15);
    EXPECT_EQ(quads[16], 8);
}

TEST(ByteOrder, Int64BecomesBigEndianBytes)
{
    int64_t values[2] = { 0x0102030405060708, -2 };
    Int64ArrayToBigEndian(values, 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(values);
    EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 8)), (std::vector<uint8_t>{ 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ((std::vector<uint8_t>(bytes + 8, bytes + 16)),
              (std::vector<uint8_t>{ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE }));
}

TEST(ByteOrder, OneIsTheKnownExtendedBytes)
{
    // Sign and exponent come first: 0x3FFF is the bias 16383, meaning exponent 0. The 0x80 is the
    // leading 1 of the significand, which this format stores and a double only implies.
    const uint8_t one[10] = { 0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 };
    uint8_t out[10] = {};
    DoubleToExtended80(1.0, out);
    EXPECT_EQ(0, std::memcmp(out, one, 10));
    double back = 0;
    Extended80ToDouble(one, &back);
    EXPECT_EQ(back, 1.0);
}

TEST(ByteOrder, ExtendedRoundTripKeepsEveryFiniteDouble)
{
    const double cases[] = {
        0.0,
        -0.0,
        1.0,
        -0.5,
        3.141592653589793,
        1e300,
        -1e-300,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(),                 // smallest normal
        std::numeric_limits<double>::denorm_min(),          // smallest subnormal
        std::nextafter(std::numeric_limits<double>::min(), 0.0), // largest subnormal
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
    };
    for (double x : cases) {
        uint8_t bytes[10];
        DoubleToExtended80(x, bytes);
        // Starts at a value that is not among the cases, so a conversion that writes nothing is
        // noticed.
        double back = 12345;
        Extended80ToDouble(bytes, &back);
        // Bit patterns are compared because == would take -0.0 for 0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x)) << x;
    }

    // NaN is tested apart, since only its being a NaN is required and not its exact bits.
    uint8_t nan[10];
    DoubleToExtended80(std::numeric_limits<double>::quiet_NaN(), nan);
    double back = 0;
    Extended80ToDouble(nan, &back);
    EXPECT_TRUE(std::isnan(back));
}

TEST(ByteOrder, ExtendedArraysMayShareTheirBuffer)
{
    // 1e-310 is a subnormal double, so the array path must handle that case as well.
    const double values[] = { 1.0, -2.5, 1e-310, 6.02e23 };
    constexpr int n = 4;
    // The doubles at the front of a buffer big enough for the ten-byte form.
    alignas(8) uint8_t buffer[n * 10];
    std::memcpy(buffer, values, sizeof values);
    // Growing in place from 8 to 10 bytes has to start with the last element. Going forward, the
    // first result would fill bytes 0 to 9 and overwrite the start of the second double at byte 8.
    DoublesToExtended80(reinterpret_cast<double*>(buffer), buffer, n);

    uint8_t separate[n * 10];
    for (int i = 0; i < n; ++i)
        DoubleToExtended80(values[i], separate + 10 * i);
    EXPECT_EQ(0, std::memcmp(buffer, separate, sizeof separate));

    // Shrinking needs the opposite order, first element first, so that each double lands on bytes
    // already read.
    Extended80ToDoubles(buffer, reinterpret_cast<double*>(buffer), n);
    EXPECT_EQ(0, std::memcmp(buffer, values, sizeof values));
}

TEST(ByteOrder, SmallValueHelpers)
{
    uint8_t low = 0, middle = 0, high = 0;
    // The three outputs take the low 24 bits from the bottom up. The top byte, 0x7F, goes to none
    // of them, but the returned value still has it.
    EXPECT_EQ(SplitLongToRGB(0x7F123456, &low, &middle, &high), 0x7F123456);
    EXPECT_EQ(low, 0x56);
    EXPECT_EQ(middle, 0x34);
    EXPECT_EQ(high, 0x12);

    // The refused characters include the direct neighbours of the accepted ranges. 0xB0 is '0'
    // with the high bit set and is negative where char is signed.
    struct {
        char c;
        uint8_t value;
    } const digits[] = { { '0', 0 }, { '9', 9 }, { 'A', 10 }, { 'F', 15 }, { 'a', 10 }, { 'f', 15 },
                         { 'G', 0xFF }, { 'g', 0xFF }, { ' ', 0xFF }, { '/', 0xFF }, { ':', 0xFF },
                         { '@', 0xFF }, { char(0xB0), 0xFF } };
    for (const auto& d : digits)
        EXPECT_EQ(HexDigitValue(d.c), d.value) << d.c;
}

TEST(ByteOrder, BindingListConvertsBothWays)
{
    // Stored form: count 2, then {0x01020304, 0x0506, 0x0708} and {0x11121314, 0x1516, 0x1718}.
    const std::vector<uint8_t> stored = { 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18 };
    std::vector<uint8_t> data = stored;
    // The flag true converts stored data to host order. Entry i starts at 2 + 8 * i, so the last
    // field of the second entry lies at 2 + 8 + 6 = 16.
    ASSERT_TRUE(SwapBindingList(data.data(), int32_t(data.size()), true));
    int16_t count;
    uint32_t first;
    uint16_t last;
    std::memcpy(&count, data.data(), 2);
    std::memcpy(&first, data.data() + 2, 4);
    std::memcpy(&last, data.data() + 16, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, 0x01020304u);
    EXPECT_EQ(last, 0x1718);

    ASSERT_TRUE(SwapBindingList(data.data(), int32_t(data.size()), false));
    EXPECT_EQ(data, stored);
}

TEST(ByteOrder, BindingListRefusesACountItsDataCannotHold)
{
    // Count 3 with room for two entries: nothing is touched.
    std::vector<uint8_t> data = { 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8 };
    const std::vector<uint8_t> before = data;
    // Three entries need 2 + 3 * 8 = 26 bytes and only 18 are there. The size must be checked
    // before the first swap for the data to stay unchanged.
    EXPECT_FALSE(SwapBindingList(data.data(), int32_t(data.size()), true));
    EXPECT_EQ(data, before);
    // One byte cannot even hold the count.
    EXPECT_FALSE(SwapBindingList(data.data(), 1, true));
    EXPECT_FALSE(SwapBindingList(nullptr, 0, true));

    // Going out, the count is read in host order before it is converted.
    int16_t hostCount = 3;
    std::memcpy(data.data(), &hostCount, 2);
    EXPECT_FALSE(SwapBindingList(data.data(), int32_t(data.size()), false));

    // A count below 1 converts only the count.
    std::vector<uint8_t> empty = { 0xFF, 0xFE, 1, 2, 3, 4 };
    ASSERT_TRUE(SwapBindingList(empty.data(), int32_t(empty.size()), true));
    EXPECT_EQ(empty, (std::vector<uint8_t>{ 0xFE, 0xFF, 1, 2, 3, 4 }));
}

} // namespace
