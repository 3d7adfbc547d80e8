/*
 * Checks shapes, regions and polygons against coordinates and bytes worked out by hand. The stored
 * forms are tested both ways: a region goes to a handle with SaveToHandle and comes back with
 * LoadFromHandle, while a polygon passes through a stream over a handle. PolygonStreamTest keeps
 * that handle in h_, so its Read needs a Write before it. To test refusal, a byte of a good record
 * is changed, and the shape that was to receive it must keep what it held.
 */
#include "framework/graphics/VShape.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/files/VFileError.h"
#include "framework/files/VHandleStream.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(VShapeTest, TheShapeRules)
{
    VShape negative(1, 2, -5, -7);
    EXPECT_EQ(negative.width, 5);
    EXPECT_EQ(negative.height, 7);

    VRect box(10, 10, 5, 5);
    struct Probe {
        int32_t x, y;
        bool inside;
    } probes[] = { { 14, 14, true }, { 10, 10, true }, { 15, 10, false }, { 10, 15, false }, { 9, 12, false } };
    for (const Probe& p : probes)
        EXPECT_EQ(box.ContainsPoint(VPoint(p.x, p.y)), p.inside) << p.x << "," << p.y;
    EXPECT_TRUE(box.ContainsLocalPoint(VPoint(4, 4)));
    EXPECT_FALSE(box.ContainsLocalPoint(VPoint(5, 0)));

    // Touching edges count as an intersection here: 0 + 10 = 10 passes, 11 does not. That is wider
    // than ContainsPoint, which leaves the right edge out.
    EXPECT_TRUE(VRect(0, 0, 10, 10).Intersects(VRect(10, 0, 5, 5)));
    EXPECT_FALSE(VRect(0, 0, 10, 10).Intersects(VRect(11, 0, 5, 5)));
    VRect disjoint(0, 0, 10, 10);
    disjoint.Intersect(VRect(20, 20, 5, 5));
    EXPECT_TRUE(disjoint.Equals(VRect(0, 0, 0, 0)));
    VRect joined(0, 0, 10, 10);
    joined.Union(VRect(20, 5, 5, 10));
    EXPECT_TRUE(joined.Equals(VRect(0, 0, 25, 15)));

    VRect inset(10, 10, 20, 20);
    // Each side moves by the amount, so -2 widens: x = 10 - 2 = 8 and width = 20 + 4 = 24, while 3
    // shrinks the height to 20 - 6 = 14.
    inset.Inset(-2, 3);
    EXPECT_TRUE(inset.Equals(VRect(8, 13, 24, 14)));
    EXPECT_TRUE(VRect(0, 0, 0, 5).IsEmpty());

    VLine line(10, 0, 0, 10);
    // The line runs from (10, 0) to (0, 10). Its x and y are its left end, not the top of its box,
    // so y is 10, and the line climbs to the right.
    EXPECT_EQ(line.x, 0);
    EXPECT_EQ(line.y, 10);
    EXPECT_EQ(line.width, 10);
    EXPECT_EQ(line.height, 10);
    EXPECT_FALSE(line.descending);
    line.SetSize(4, 6);
    EXPECT_TRUE(line.descending);
    line.SetSize(4, -6);
    EXPECT_FALSE(line.descending);
    EXPECT_EQ(line.height, 6);

    // A toolbox rectangle as two points: vertical in the low half.
    VRect mac(uint32_t(20) << 16 | 10, uint32_t(50) << 16 | 40);
    EXPECT_TRUE(mac.Equals(VRect(20, 10, 30, 30)));
    TbRect back;
    mac.GetMacRect(&back);
    EXPECT_EQ(back.top, 10);
    EXPECT_EQ(back.right, 50);
    EXPECT_TRUE(VRect::FromEdges(1, 2, 11, 22).Equals(VRect(1, 2, 10, 20)));

    VArc arc(0, 0, 10, 10, int16_t(450), int16_t(-370));
    // Whole turns are taken off and the sign stays: 450 - 360 = 90 and -370 + 360 = -10.
    EXPECT_EQ(arc.startAngle, 90.0);
    EXPECT_EQ(arc.arcAngle, -10.0);
}

TEST(VShapeTest, RegionsFollowTheirHandle)
{
    VRegion empty;
    EXPECT_TRUE(empty.IsEmpty());
    // A region is empty only when both sides are 0; a shape when either is.
    VRegion thin(5, 5, 1, 5);
    thin.width = 0;
    EXPECT_FALSE(thin.IsEmpty());
    EXPECT_TRUE(thin.VShape::IsEmpty());
    VRegion a(0, 0, 10, 10);
    a.Union(VOval(20, 0, 10, 10));
    // The bounds span the gap, from 0 to 30, but (15, 5) lies between the two parts and is not in
    // the region.
    EXPECT_EQ(a.width, 30);
    EXPECT_TRUE(a.ContainsPoint(VPoint(25, 5)));
    EXPECT_FALSE(a.ContainsPoint(VPoint(15, 5)));
    a.Subtract(0, 0, 10, 10);
    EXPECT_EQ(a.x, 20);
    a.SetPosition(0, 0);
    EXPECT_TRUE(a.ContainsLocalPoint(VPoint(5, 5)));
    EXPECT_TRUE(a.ContainsPoint(VPoint(5, 5)));
    // A region can be moved but not resized, so the width stays 10.
    a.SetSize(100, 100);
    EXPECT_EQ(a.width, 10);
    a.SetEmpty();
    EXPECT_TRUE(a.IsEmpty());

    VPolygon triangle;
    triangle.AddPoint(0, 0);
    triangle.AddPoint(10, 0);
    triangle.AddPoint(0, 10);
    VRegion fromPolygon(triangle);
    EXPECT_TRUE(fromPolygon.ContainsPoint(VPoint(1, 1)));
    EXPECT_FALSE(fromPolygon.ContainsPoint(VPoint(8, 8)));

    // A borrowed handle is copied into, never deleted.
    gdi::HRGN borrowed = gdi::CreateRectRgn(0, 0, 3, 3);
    {
        // The inner block ends the wrapper before the handle is looked at again. GetRgnBox then
        // shows that SetEmpty changed the borrowed region itself and that it still exists.
        VRegion over(borrowed, false);
        over.SetEmpty();
        EXPECT_FALSE(over.IsOwned());
    }
    gdi::RECT box;
    EXPECT_EQ(gdi::GetRgnBox(borrowed, &box), gdi::NULLREGION);
    gdi::DeleteObject(borrowed);
}

std::vector<uint8_t> Bytes(Handle h) { return std::vector<uint8_t>(*h, *h + TbHandleGetSize(h)); }

TEST(VShapeTest, TheStoredRegionBlock)
{
    VRegion region(2, 3, 10, 4);
    region.Union(20, 3, 5, 4);
    Handle h = TbHandleNew(0);
    ASSERT_EQ(region.SaveToHandle(h, 0), 0);
    std::vector<uint8_t> b = Bytes(h);
    // 4 tag bytes, 16 of header, 16 of bounds and 2 * 16 of rectangles make 68. Edges are stored
    // rather than sizes, so x = 2 with width 10 ends at 12.
    const std::vector<uint8_t> expected = {
        0x6E, 0x67, 0x72, 0x57,                         // 'Wrgn', little-endian
        32, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 32, 0, 0, 0, // dwSize, iType, nCount, nRgnSize
        2, 0, 0, 0, 3, 0, 0, 0, 25, 0, 0, 0, 7, 0, 0, 0,  // rcBound
        2, 0, 0, 0, 3, 0, 0, 0, 12, 0, 0, 0, 7, 0, 0, 0,
        20, 0, 0, 0, 3, 0, 0, 0, 25, 0, 0, 0, 7, 0, 0, 0,
    };
    EXPECT_EQ(b, expected);
    VRegion loaded;
    ASSERT_EQ(loaded.LoadFromHandle(h, 0), 0);
    EXPECT_TRUE(gdi::EqualRgn(loaded.GetHandle(), region.GetHandle()));
    EXPECT_TRUE(loaded.Equals(region));

    // Damaged blocks leave the region as it was.
    struct Damage {
        size_t at;
        uint8_t value;
    } damages[] = { { 0, 'X' }, { 4, 40 }, { 8, 2 }, { 12, 3 }, { 13, 1 } };
    // In turn the tag, dwSize, iType and nCount are wrong. Offset 13 is the second byte of nCount,
    // so a 1 there turns 2 into 258.
    for (const Damage& d : damages) {
        Handle bad = TbHandleNew(int32_t(expected.size()));
        std::memcpy(*bad, expected.data(), expected.size());
        (*bad)[d.at] = char(d.value);
        VRegion kept(1, 1, 1, 1);
        EXPECT_NE(kept.LoadFromHandle(bad, 0), 0) << d.at;
        EXPECT_TRUE(kept.Equals(VRect(1, 1, 1, 1)));
        EXPECT_TRUE(kept.ContainsPoint(VPoint(1, 1)));
        TbHandleDispose(bad);
    }
    // 20 bytes hold the tag and the header in full but none of the bounds.
    Handle shortBlock = TbHandleNew(20);
    std::memcpy(*shortBlock, expected.data(), 20);
    VRegion kept(1, 1, 1, 1);
    EXPECT_NE(kept.LoadFromHandle(shortBlock, 0), 0);
    EXPECT_TRUE(kept.Equals(VRect(1, 1, 1, 1)));
    TbHandleDispose(shortBlock);
    TbHandleDispose(h);
}

// Writes a polygon into a handle through a stream, then reads it back from a second
// stream over the same handle.
class PolygonStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        if (h_)
            TbHandleDispose(h_);
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    bool madeMemory_ = false;
    int32_t Write(VPolygon& polygon, int16_t order = kStreamOrderBig)
    {
        // The stream gets the address of h_, which starts as null and holds a handle after the
        // first Write. Closing comes even after a failed write.
        VHandleStream out(&h_);
        out.SetByteOrders(order, kStreamOrderNative);
        out.OpenWriting();
        int32_t result = polygon.WriteToStream(&out, 0);
        out.CloseWriting(true);
        return result;
    }
    int32_t Read(VPolygon& polygon, int16_t order = kStreamOrderBig)
    {
        VHandleStream in(h_);
        in.SetByteOrders(order, kStreamOrderNative);
        in.OpenReading();
        int32_t result = polygon.ReadFromStream(&in, 0);
        in.CloseReading();
        return result;
    }
    Handle h_ = nullptr;
};

TEST_F(PolygonStreamTest, ARecordRoundTripsWithItsBytes)
{
    VPolygon p;
    p.AddPoint(1, 2);
    p.AddPointRelative(10, 0);
    p.AddPoint(-3, 40);
    ASSERT_EQ(Write(p), 0);
    std::vector<uint8_t> b = Bytes(h_);
    ASSERT_EQ(b.size(), 4u + 2 + 3 * 8);
    // In a big-endian stream.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6), (std::vector<uint8_t> { 'P', 'O', 'L', 'Y', 0, 3 }));
    // The second point starts at 6 + 8 = 14, after tag, count and one point. Its x is 1 + 10 = 11,
    // relative to the first.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 14, b.begin() + 22), (std::vector<uint8_t> { 0, 0, 0, 11, 0, 0, 0, 2 }));
    VPolygon back;
    // Reading replaces the points rather than adding to them, so this one must be gone.
    back.AddPoint(99, 99);
    ASSERT_EQ(Read(back), 0);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_TRUE(back.GetPoint(1).Equals(VPoint(11, 2)));
    EXPECT_TRUE(back.GetPoint(2).Equals(VPoint(-3, 40)));
    EXPECT_TRUE(back.Equals(VRect(-3, 2, 14, 38)));

    // In a little-endian stream the same record in that order.
    ASSERT_EQ(Write(p, kStreamOrderNative), 0);
    b = Bytes(h_);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6), (std::vector<uint8_t> { 'Y', 'L', 'O', 'P', 3, 0 }));
    VPolygon little;
    ASSERT_EQ(Read(little, kStreamOrderNative), 0);
    EXPECT_TRUE(little.GetPoint(2).Equals(VPoint(-3, 40)));
}

TEST_F(PolygonStreamTest, BadRecordsAndOversizedPolygonsAreRefused)
{
    VPolygon big;
    for (int32_t i = 0; i < kPolygonMaxStoredPoints + 1; ++i)
        big.AddPoint(i, i & 7);
    EXPECT_NE(Write(big), 0);
    EXPECT_EQ(TbHandleGetSize(h_), 0);

    VPolygon p;
    p.AddPoint(0, 0);
    p.AddPoint(4, 4);
    ASSERT_EQ(Write(p), 0);
    struct Damage {
        size_t at;
        uint8_t value;
    } damages[] = { { 0, 'Q' }, { 5, 9 } }; // another tag; a count past the data
    // In the default big-endian order byte 5 is the low half of the count: 9 points would need 72
    // bytes where 16 follow.
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.at);
        Handle copy = h_;
        // Duplicating replaces the handle in copy, so h_ stays good for the next round.
        ASSERT_EQ(TbHandleDuplicate(&copy), noErr);
        (*copy)[d.at] = char(d.value);
        VPolygon kept;
        kept.AddPoint(7, 8);
        VHandleStream in(copy);
        in.OpenReading();
        kept.ReadFromStream(&in, 0);
        in.CloseReading();
        EXPECT_EQ(kept.GetCount(), 1);
        EXPECT_TRUE(kept.GetPoint(0).Equals(VPoint(7, 8)));
        TbHandleDispose(copy);
    }
}

TEST(VPolygonTest, CloseSizeAndPosition)
{
    VPolygon two;
    two.AddPoint(0, 0);
    two.AddPoint(5, 5);
    two.Close();
    EXPECT_EQ(two.GetCount(), 2);

    VPolygon flat;
    flat.AddPoint(0, 0);
    flat.AddPoint(10, 0);
    // A polygon with no height cannot be scaled to one, and SetSize then leaves the width alone as
    // well.
    flat.SetSize(20, 20);
    EXPECT_EQ(flat.width, 10);
    EXPECT_EQ(flat.height, 0);

    VPolygon p;
    p.AddPoint(10, 10);
    p.AddPoint(20, 10);
    p.AddPoint(10, 30);
    // Close repeats the first point at the end, whereas the two-point polygon above stayed as it
    // was.
    p.Close();
    EXPECT_EQ(p.GetCount(), 4);
    p.SetSize(5, 40);
    // Distances from the corner scale by 5 / 10 and 40 / 20, so (20, 10) moves to (15, 10) and
    // (10, 30) to (10, 50).
    EXPECT_TRUE(p.GetPoint(1).Equals(VPoint(15, 10)));
    EXPECT_TRUE(p.GetPoint(2).Equals(VPoint(10, 50)));
    EXPECT_TRUE(p.Equals(VRect(10, 10, 5, 40)));
    p.SetPosition(0, 0);
    EXPECT_TRUE(p.GetPoint(1).Equals(VPoint(5, 0)));
    p.SetEmpty();
    EXPECT_EQ(p.GetCount(), 0);
    // With no last point to start from, the step counts from (0, 0).
    p.AddPointRelative(3, 4);
    EXPECT_TRUE(p.GetPoint(0).Equals(VPoint(3, 4)));
}

} // namespace
