/*
 * Checks byte swapping and the big- and little-endian reads and writes on plain byte buffers,
 * mostly at odd offsets, so that no routine may count on aligned data. Writing in one order and
 * reading in the other shows the actual byte layout.
 */
#include "toolbox/ByteOrder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteOrder, SwapsInPlaceAtAnyAddress)
{
    Bytes b = {0xAA, 0x12, 0x34, 0x56, 0x78, 0xBB};
    TbSwap32InPlace(b.data() + 1);
    EXPECT_EQ(b, (Bytes{0xAA, 0x78, 0x56, 0x34, 0x12, 0xBB}));
    // Works on the result of the 32-bit swap: 78 56 becomes 56 78, and the neighbours stay.
    TbSwap16InPlace(b.data() + 1);
    EXPECT_EQ(b, (Bytes{0xAA, 0x56, 0x78, 0x34, 0x12, 0xBB}));
}

TEST(ByteOrder, ArraySwapsWholeUnitsOnly)
{
    // The length counts bytes, not units. Of 7 bytes, three pairs or one group of four are swapped
    // and the rest stay; zero and negative lengths change nothing.
    struct Case {
        bool wide;
        int32_t length;
        Bytes expected;
    } cases[] = {
        {false, 7, {2, 1, 4, 3, 6, 5, 7}},
        {false, 1, {1, 2, 3, 4, 5, 6, 7}},
        {false, 0, {1, 2, 3, 4, 5, 6, 7}},
        {false, -4, {1, 2, 3, 4, 5, 6, 7}},
        {true, 7, {4, 3, 2, 1, 5, 6, 7}},
        {true, 3, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        Bytes b = {1, 2, 3, 4, 5, 6, 7};
        if (c.wide)
            TbSwap32Array(b.data(), c.length);
        else
            TbSwap16Array(b.data(), c.length);
        EXPECT_EQ(b, c.expected) << c.wide << " " << c.length;
    }
}

TEST(ByteOrder, ReadsAndWritesBothOrders)
{
    // Ten bytes just hold the widest write below, eight bytes from offset 2.
    uint8_t b[10] = {};
    TbWriteBE32(b + 1, 0x01020304);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[4], 4);
    EXPECT_EQ(TbReadBE32(b + 1), 0x01020304u);
    EXPECT_EQ(TbReadLE32(b + 1), 0x04030201u);
    // The low byte goes first, giving EF BE in memory, which reads as 0xEFBE in big-endian order.
    TbWriteLE16(b + 3, 0xBEEF);
    EXPECT_EQ(TbReadBE16(b + 3), 0xEFBEu);
    TbWriteBE64(b + 1, 0x0102030405060708ull);
    EXPECT_EQ(TbReadLE64(b + 1), 0x0807060504030201ull);
    TbWriteLE64(b + 2, 0x1122334455667788ull);
    EXPECT_EQ(TbReadLE64(b + 2), 0x1122334455667788ull);
    EXPECT_EQ(b[2], 0x88);
    TbWriteBE16(b, 0x8001);
    EXPECT_EQ(TbReadLE16(b), 0x0180u);
    static_assert(TbByteSwap16(0x1234) == 0x3412);
}

}  // namespace
