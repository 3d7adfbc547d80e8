/*
 * Packs rows of bytes and unpacks them again, checking the bytes as well as how far the source and
 * destination pointers have moved. A known packed row pins the exact encoding, and truncated input
 * shows where unpacking stops.
 */
#include "toolbox/PackBits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PackBitsTest, RowsPackAndUnpackToTheSameBytes)
{
    // The classic example row, and rows of every kind of run.
    const std::vector<std::vector<uint8_t>> rows = {
        { 0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0x22, 0xAA, 0xAA, 0xAA, 0xAA,
            0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA },
        std::vector<uint8_t>(300, 7),
        { 1 },
        { 1, 2, 3, 4, 5, 5 },
    };
    for (const auto& row : rows) {
        // Worst case for the packed size: one flag byte for every 128 literal bytes, rounded up. A
        // row of 300 gets 300 + 427 / 128 = 303 bytes.
        std::vector<uint8_t> packed(row.size() + (row.size() + 127) / 128);
        const uint8_t* s = row.data();
        uint8_t* d = packed.data();
        TbPackBits(&s, &d, int16_t(row.size()));
        EXPECT_EQ(s, row.data() + row.size());
        // The packer moves d past its last byte, so the distance from the start is the packed
        // length.
        packed.resize(size_t(d - packed.data()));
        std::vector<uint8_t> back(row.size());
        const uint8_t* ps = packed.data();
        uint8_t* bd = back.data();
        EXPECT_EQ(TbUnpackBits(&ps, packed.data() + packed.size(), &bd, int16_t(back.size())), int32_t(row.size()));
        EXPECT_EQ(back, row);
        EXPECT_EQ(ps, packed.data() + packed.size());
    }
    // A flag with the high bit set is a negative count: 0xFE is -2 and repeats the next byte 3
    // times, 0xF7 is -9 and repeats it 10 times. A flag such as 0x02 is followed by 3 literal
    // bytes.
    const std::vector<uint8_t> classic = { 0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA, 0x03, 0x80, 0x00, 0x2A, 0x22,
        0xF7, 0xAA };
    std::vector<uint8_t> packed(32);
    const uint8_t* s = rows[0].data();
    uint8_t* d = packed.data();
    TbPackBits(&s, &d, int16_t(rows[0].size()));
    packed.resize(size_t(d - packed.data()));
    EXPECT_EQ(packed, classic);
}

TEST(PackBitsTest, DamagedDataStopsAtEitherEnd)
{
    // A repeat longer than the destination, then a literal that runs past the source.
    const std::vector<uint8_t> data = { 0x81, 0x55, 0x05, 1, 2 };
    // The flag 0x81 is -127 and asks for 128 copies of 0x55, but only four fit.
    std::vector<uint8_t> out(4, 0);
    const uint8_t* s = data.data();
    uint8_t* d = out.data();
    EXPECT_EQ(TbUnpackBits(&s, data.data() + data.size(), &d, 4), 4);
    EXPECT_EQ(out, (std::vector<uint8_t> { 0x55, 0x55, 0x55, 0x55 }));
    std::vector<uint8_t> more(10, 0);
    // Starts at the flag 0x05, which promises six literals where two are left.
    const uint8_t* t = data.data() + 2;
    uint8_t* m = more.data();
    EXPECT_EQ(TbUnpackBits(&t, data.data() + data.size(), &m, 10), 2);
    EXPECT_EQ(t, data.data() + data.size());
}

} // namespace
