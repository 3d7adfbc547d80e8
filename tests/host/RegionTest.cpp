/*
 * Treats a region as a set of pixels built from rectangles, ellipses, polygons, saved bytes or
 * band words, and judges it by point probes, its box and Equals. Saved data is also checked word
 * by word, so its layout is fixed and not merely readable by its own loader. Malformed input is
 * loaded over a region that already has a value, which must survive the refusal.
 */
#include "host/Region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using host::Region;
using host::RegionRect;

Region R(int32_t l, int32_t t, int32_t r, int32_t b) { return Region::FromRect(RegionRect { l, t, r, b }); }

// Joins four bytes lowest first, whatever the byte order of the machine; at + 3 must lie inside
// the vector, as the index is not checked.
uint32_t Le32(const std::vector<uint8_t>& d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

TEST(RegionTest, CombinationsFollowTheirTruthTables)
{
    // a = [0,10)x[0,10), b = [5,15)x[5,15); probes inside a only, b only, both, neither.
    struct Case {
        Region::Op op;
        bool aOnly, bOnly, both, neither;
        RegionRect box;
    } cases[] = {
        { Region::Op::kAnd, false, false, true, false, { 5, 5, 10, 10 } },
        { Region::Op::kOr, true, true, true, false, { 0, 0, 15, 15 } },
        { Region::Op::kDiff, true, false, false, false, { 0, 0, 10, 10 } },
        { Region::Op::kXor, true, true, false, false, { 0, 0, 15, 15 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        // Operand order matters for kDiff alone: it keeps the first square less the shared corner,
        // so its box is still the whole first square.
        Region out = Region::Combine(R(0, 0, 10, 10), R(5, 5, 15, 15), c.op);
        EXPECT_EQ(out.Contains(2, 2), c.aOnly);
        EXPECT_EQ(out.Contains(12, 12), c.bOnly);
        EXPECT_EQ(out.Contains(7, 7), c.both);
        EXPECT_EQ(out.Contains(20, 2), c.neither);
        RegionRect b = out.Box();
        EXPECT_EQ(b.left, c.box.left);
        EXPECT_EQ(b.top, c.box.top);
        EXPECT_EQ(b.right, c.box.right);
        EXPECT_EQ(b.bottom, c.box.bottom);
    }
    EXPECT_TRUE(Region::Combine(R(0, 0, 10, 10), R(0, 0, 10, 10), Region::Op::kXor).IsEmpty());
    // Two touching halves become one band with one interval.
    Region joined = Region::Combine(R(0, 0, 5, 10), R(5, 0, 10, 10), Region::Op::kOr);
    // The right edge is exclusive, so x = 5 belongs to the second half only and the two touch
    // without overlapping.
    EXPECT_TRUE(joined.Equals(R(0, 0, 10, 10)));
    EXPECT_EQ(joined.RectCount(), 1u);
}

TEST(RegionTest, ShapesCoverPixelCentres)
{
    Region oval = Region::FromEllipse(RegionRect { 0, 0, 20, 20 });
    EXPECT_TRUE(oval.Contains(10, 10));
    // Pixel (0, 10) has its centre at (0.5, 10.5), about 9.5 from the middle and inside the radius
    // of 10; the centre of (0, 0) is about 13.4 away.
    EXPECT_TRUE(oval.Contains(0, 10));
    EXPECT_FALSE(oval.Contains(0, 0));
    EXPECT_FALSE(oval.Contains(19, 19));
    // A bow tie: the even-odd and winding rules agree; a doubly wound square differs.
    host::RegionPoint square[] = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
    // The path runs round the square twice: the winding number 2 counts as inside, while two
    // crossings are even and leave the point outside.
    EXPECT_TRUE(Region::FromPolygon(square, 8, true).Contains(5, 5));
    EXPECT_FALSE(Region::FromPolygon(square, 8, false).Contains(5, 5));
    host::RegionPoint triangle[] = { { 0, 0 }, { 10, 0 }, { 0, 10 } };
    Region t = Region::FromPolygon(triangle, 3, true);
    EXPECT_TRUE(t.Contains(1, 1));
    // The slanted side is x + y = 10; the centre of (8, 8) sums to 17 and that of (1, 1) to 3.
    EXPECT_FALSE(t.Contains(8, 8));
    EXPECT_TRUE(Region::FromPolygon(triangle, 2, true).IsEmpty());
}

TEST(RegionTest, RegionDataRoundTripsInItsExactLayout)
{
    Region shape = Region::Combine(R(0, 0, 10, 10), R(20, 5, 30, 15), Region::Op::kOr);
    std::vector<uint8_t> data = shape.ToRegionData();
    ASSERT_EQ(data.size(), 32u + 4 * 16);
    EXPECT_EQ(Le32(data, 0), 32u);
    EXPECT_EQ(Le32(data, 4), 1u);
    EXPECT_EQ(Le32(data, 8), 4u);   // bands [0,5) [5,10) [10,15): 1 + 2 + 1 rectangles
    // The byte length of the rectangles, 4 * 16; the next four words are the bounding box 0, 0,
    // 30, 15.
    EXPECT_EQ(Le32(data, 12), 64u);
    EXPECT_EQ(Le32(data, 16), 0u);
    EXPECT_EQ(Le32(data, 20), 0u);
    EXPECT_EQ(Le32(data, 24), 30u);
    EXPECT_EQ(Le32(data, 28), 15u);
    EXPECT_EQ(Le32(data, 32 + 16), 0u);      // second rectangle: left 0, top 5
    EXPECT_EQ(Le32(data, 32 + 16 + 4), 5u);
    Region back;
    ASSERT_TRUE(back.SetFromRegionData(data.data(), data.size()));
    EXPECT_TRUE(back.Equals(shape));

    // Rectangles out of band order are united; a header that lies is refused.
    std::vector<uint8_t> shuffled = data;
    // Swaps the first and the fourth rectangle, 3 * 16 bytes apart; both copies read from data, so
    // the first does not spoil the second.
    std::memcpy(shuffled.data() + 32, data.data() + 32 + 48, 16);
    std::memcpy(shuffled.data() + 32 + 48, data.data() + 32, 16);
    ASSERT_TRUE(back.SetFromRegionData(shuffled.data(), shuffled.size()));
    EXPECT_TRUE(back.Equals(shape));
    struct Bad {
        size_t at;
        uint32_t value;
    } bads[] = { { 0, 40 }, { 4, 2 }, { 8, 5 }, { 8, 0x10000001 } };
    // Each case overwrites one header word. The count 0x10000001 times 16 wraps to 16 in 32 bits,
    // so a length computed that narrowly would look small enough.
    for (const Bad& b : bads) {
        std::vector<uint8_t> d = data;
        for (int k = 0; k < 4; ++k)
            d[b.at + size_t(k)] = uint8_t(b.value >> (8 * k));
        Region kept = R(1, 1, 2, 2);
        EXPECT_FALSE(kept.SetFromRegionData(d.data(), d.size())) << b.at;
        EXPECT_TRUE(kept.Equals(R(1, 1, 2, 2)));
    }
    EXPECT_FALSE(back.SetFromRegionData(data.data(), 31));
}

TEST(RegionTest, BandWordsThatBreakTheRulesAreRefused)
{
    // A band is top, bottom, interval count, then left and right pairs: { 0, 10, 2, 0, 5, 4, 8 }
    // is rows 0 to 10 with [0,5) and [4,8), which share x = 4.
    const std::vector<std::vector<int32_t>> bad = {
        { 0, 10, 1, 5, 5 },            // empty interval
        { 10, 0, 1, 0, 5 },            // bottom above top
        { 0, 10, 2, 0, 5, 4, 8 },      // overlapping intervals
        { 0, 10, 1, 0, 5, 5, 8, 1, 0, 5 }, // bands out of order
        { 0, 10, 3, 0, 5 },            // count runs past the words
    };
    for (const auto& words : bad) {
        Region r = R(0, 0, 1, 1);
        EXPECT_FALSE(r.SetBandWords(words.data(), words.size()));
        EXPECT_TRUE(r.Equals(R(0, 0, 1, 1)));
    }
}

} // namespace
