// Region handles, the transfer modes, scrolling at the surface's edge, arcs of more
// than a turn, offscreen worlds and the device of a port.
#include "toolbox/Ports.h"

#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Memory.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>

using porttest::CountOther;
using porttest::ScopedPort;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF;
const RGBColor kRgbRed { 0xFFFF, 0, 0 };
const RGBColor kRgbBlue { 0, 0, 0xFFFF };

// The order is top, left, bottom, right, and TbPoint likewise takes v before h, while the pixel
// helpers take h first.
TbRect R(int16_t top, int16_t left, int16_t bottom, int16_t right) { return TbRect { top, left, bottom, right }; }

TEST(PortRegionsTest, ARegionIsAHandleWithItsSizeAndBoxInFront)
{
    TbScopedRegion a, b;
    TbRegionSetRect(a, R(0, 0, 10, 10));
    TbRegionSetRect(b, R(5, 20, 15, 30));
    // The result goes into one of the operands, so the union has to work when its source and
    // destination are the same region.
    TbRegionUnion(a, b, a);
    Handle raw = reinterpret_cast<Handle>(static_cast<TbRgnHandle>(a));
    int32_t size = TbHandleGetSize(raw);
    int16_t word;
    // The first two bytes are the region's size in native byte order and must agree with the size
    // of the handle.
    std::memcpy(&word, *raw, 2);
    EXPECT_EQ(word, size);
    int16_t box[4];
    std::memcpy(box, *raw + 2, 8);
    EXPECT_EQ(box[0], 0);  // top
    EXPECT_EQ(box[1], 0);  // left
    EXPECT_EQ(box[2], 15); // bottom
    EXPECT_EQ(box[3], 30); // right
    EXPECT_TRUE(TbPointInRegion(TbPoint { 12, 25 }, a));
    EXPECT_FALSE(TbPointInRegion(TbPoint { 12, 5 }, a));
    // The band words behind the header are the device layer's own region.
    host::Region same = TbRegionGet(a);
    // The rectangles overlap only in rows 5 to 9, which makes three bands: one rectangle in rows 0
    // to 4, two in rows 5 to 9 and one in rows 10 to 14, four in total.
    EXPECT_EQ(same.RectCount(), 4u);
    TbRegionXor(a, a, a);
    EXPECT_TRUE(TbRegionIsEmpty(a));
    // An empty region is just its header: 2 bytes of size and 8 of bounding box. The raw handle
    // taken earlier must still be valid after the region has shrunk.
    EXPECT_EQ(TbHandleGetSize(raw), 10);
    EXPECT_TRUE(TbRectEqual(a->bounds, R(0, 0, 0, 0)));
}

TEST(PortRegionsTest, TransferModesChangeTheRightPixels)
{
    // A 2-pixel-wide pattern column on a red field with a blue back colour: the pixel
    // under a set bit (x 0) and under a clear bit (x 1).
    const TbPattern stripes { { 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 } };
    // Each case gives the pixel expected under a set and under a clear pattern bit. Xor ignores
    // the pen colour and inverts what is there, so red 0xFF0000 becomes 0x00FFFF; the "not" modes
    // act as if the pattern bits were flipped.
    struct Case {
        int16_t mode;
        uint32_t set, clear;
    } cases[] = {
        { kTbPatCopy, kBlack, kBlue },
        { kTbPatOr, kBlack, kRed },
        { kTbPatXor, 0x00FFFF, kRed },
        { kTbPatBic, kBlue, kRed },
        { kTbNotPatCopy, kBlue, kBlack },
        { kTbNotPatOr, kRed, kBlack },
        { kTbNotPatXor, kRed, 0x00FFFF },
        { kTbNotPatBic, kRed, kBlue },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new port for each case keeps the pen, colours and pixels of one mode out of the next.
        ScopedPort p(8, 8);
        TbForeColorSet(kRgbRed);
        TbRectPaint(R(0, 0, 8, 8));
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbBackColorSet(kRgbBlue);
        TbPenSetPattern(stripes);
        TbPenSetMode(c.mode);
        TbRectPaint(R(0, 0, 8, 8));
        EXPECT_EQ(p.at(0, 3), c.set);
        EXPECT_EQ(p.at(1, 3), c.clear);
    }
    // Hilite swaps the back colour and the highlight colour, and back again.
    ScopedPort p(8, 8);
    TbHiliteColorSet(kRgbRed);
    TbPenSetMode(kTbHilite);
    TbRectPaint(R(0, 0, 4, 8));
    EXPECT_EQ(p.at(0, 0), kRed);
    EXPECT_EQ(p.at(0, 5), kWhite);
    // The second paint covers all eight rows, so rows 0 to 3 swap back to white while rows 4 to 7
    // turn red for the first time.
    TbRectPaint(R(0, 0, 8, 8));
    EXPECT_EQ(p.at(0, 0), kWhite);
    EXPECT_EQ(p.at(0, 5), kRed);
    // Inverting twice gives the picture back.
    TbRectInvert(R(0, 0, 8, 8));
    EXPECT_EQ(p.at(0, 0), kBlack);
    TbRectInvert(R(0, 0, 8, 8));
    EXPECT_EQ(p.at(0, 0), kWhite);
}

TEST(PortRegionsTest, ScrollStaysInsideTheSurface)
{
    ScopedPort p(10, 10);
    // A port rectangle far larger than its pixels.
    p.port().portRect = R(0, 0, 400, 400);
    // The visible region is enlarged along with the port rectangle, so that the surface's edge is
    // what has to limit the scroll.
    TbRegionSetRect(p.port().visRegion, p.port().portRect);
    TbForeColorSet(kRgbRed);
    TbRectPaint(R(0, 0, 10, 2));
    TbScopedRegion update;
    TbRectScroll(R(0, 0, 400, 400), 0, 5, update);
    EXPECT_EQ(p.at(0, 5), kRed);
    EXPECT_EQ(p.at(0, 0), kWhite);
    // The uncovered area is reported for the real 10 by 10 pixels only: five rows, ten columns
    // wide and not 400.
    EXPECT_TRUE(TbRectEqual(update->bounds, R(0, 0, 5, 10)));
}

TEST(PortRegionsTest, ASweepOfAFullTurnOrMoreIsTheOval)
{
    // 32000 is 88 turns and 320 degrees, so taking the sweep modulo 360 would leave a wedge out.
    // Anything from a full turn up has to count as the whole oval.
    for (int16_t sweep : { int16_t(360), int16_t(-720), int16_t(32000) }) {
        SCOPED_TRACE(sweep);
        ScopedPort p(20, 20);
        TbArcPaint(R(0, 0, 20, 20), 45, sweep);
        ScopedPort q(20, 20);
        TbOvalPaint(R(0, 0, 20, 20));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(p.at(x, y), q.at(x, y)) << x << "," << y;
    }
}

TEST(PortRegionsTest, OffscreenWorldsArePortsOverTheirOwnPixels)
{
    ScopedPort screen(4, 4);
    TbPort* world = nullptr;
    // A rectangle without height and a depth of 4 are both refused. A depth of 0 is accepted, and
    // the world then reports 32.
    EXPECT_EQ(TbOffscreenNew(&world, 32, R(0, 0, 0, 10), 0), paramErr);
    EXPECT_EQ(TbOffscreenNew(&world, 4, R(0, 0, 10, 10), 0), paramErr);
    ASSERT_EQ(TbOffscreenNew(&world, 0, R(100, 50, 110, 70), 0), noErr);
    // Making a world does not make it current; that takes the explicit switch below.
    EXPECT_EQ(TbPortCurrent(), &screen.port());
    EXPECT_TRUE(TbRectEqual(world->portRect, R(100, 50, 110, 70)));
    TbPort* savedPort;
    void* savedDevice;
    // The current port and device are saved before the switch and put back before the world is
    // disposed of, so the current port never refers to a world that is gone.
    TbOffscreenGetCurrent(&savedPort, &savedDevice);
    TbOffscreenSetCurrent(world, nullptr);
    TbForeColorSet(kRgbRed);
    TbRectPaint(R(100, 50, 102, 52));
    // The world's top left corner (h 50, v 100) is pixel (0, 0) of its surface, so the square
    // painted there fills pixels 0 and 1 each way.
    EXPECT_EQ(porttest::PixelAt(world->surface, 0, 0), kRed);
    EXPECT_EQ(porttest::PixelAt(world->surface, 2, 2), kWhite);
    TbOffscreenSetCurrent(savedPort, savedDevice);
    EXPECT_EQ(screen.at(0, 0), kWhite);
    EXPECT_EQ(world->depth, 32);
    TbOffscreenDispose(world);
}

TEST(PortRegionsTest, ThePortsDeviceDrawsOnTheSamePixels)
{
    ScopedPort p(8, 8);
    gdi::HDC dc = TbPortGetDC();
    ASSERT_NE(dc, nullptr);
    // Asking again gives the same device context, not a second one for the port.
    EXPECT_EQ(TbPortGetDC(), dc);
    gdi::HBRUSH red = gdi::CreateSolidBrush(gdi::RGB(255, 0, 0));
    // Like TbRect, this rectangle leaves out its right and bottom edges, so pixels 1 and 2 are
    // filled and (3, 3) stays white.
    gdi::RECT r { 1, 1, 3, 3 };
    gdi::FillRect(dc, &r, red);
    gdi::DeleteObject(red);
    TbOrd4403();
    EXPECT_EQ(p.at(1, 1), kRed);
    EXPECT_EQ(p.at(3, 3), kWhite);
    EXPECT_EQ(CountOther(p.port(), R(1, 1, 3, 3), kRed), 0);
}

} // namespace
