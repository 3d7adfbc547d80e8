// Document units to pixels and back, the transform of rotated drawing, snapping to
// the grid, and pens that follow the zoom.
#include "plugins/chart/ChartCoordinates.h"

#include "tests/support/RecordingPort.h"
#include "toolbox/Fixed.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Returns a zero-filled document by value, so a caller can change its copy without affecting
// another case. The reset comes before the zoom so that nothing in it can override the requested
// value.
ChartDocument ViewAt(Fixed zoom)
{
    ChartDocument doc {};
    ChartResetView(doc);
    ChartSetZoom(doc, zoom);
    return doc;
}

TEST(ChartCoordinatesTest, DocumentValuesConvertToPixelsAndBack)
{
    // Both tables below share this type but read it in opposite directions: the first converts
    // document to pixels, the second pixels to document. One point is 1024 document units, which
    // is one pixel at a zoom of 1.0.
    struct Case {
        const char* what;
        Fixed zoom;
        int32_t document;
        int32_t pixels;
    };
    // Symmetric rounding at actual size: 768 + 256 reaches a whole pixel, 767 does not.
    const Case toPixels[] = {
        { "768 at 1.0", kFixedOne, 768, 1 },
        { "767 at 1.0", kFixedOne, 767, 0 },
        { "-768 at 1.0", kFixedOne, -768, -1 },
        { "-767 at 1.0", kFixedOne, -767, 0 },
        { "10 pt at 2.0", 2 * kFixedOne, 10240, 20 },
        { "half a pixel at 2.0 rounds away from 0", 2 * kFixedOne, -256, -1 },
        { "3 pt at 0.5", kFixedOne / 2, 3072, 2 },
    };
    // The rounding threshold depends on the zoom. At 1.0 a value needs three quarters of a pixel
    // (768 of 1024) to count as one, while at the other zooms half is enough: 3072 at 0.5 is 1.5
    // pixels and gives 2.
    for (const Case& c : toPixels) {
        const ChartDocument doc = ViewAt(c.zoom);
        EXPECT_EQ(ChartDocToPixels(doc, c.document), c.pixels) << c.what;
    }
    const Case toDocument[] = {
        { "1 pixel at 1.0", kFixedOne, 1024, 1 },
        { "-7 pixels at 1.0", kFixedOne, -7168, -7 },
        { "20 pixels at 2.0", 2 * kFixedOne, 10240, 20 },
        { "3 pixels at 0.5", kFixedOne / 2, 6144, 3 },
    };
    for (const Case& c : toDocument) {
        const ChartDocument doc = ViewAt(c.zoom);
        // The int16_t cast matches the range of this conversion; larger distances go through
        // ChartPixelsToDocLarge below.
        EXPECT_EQ(ChartPixelsToDoc(doc, int16_t(c.pixels)), c.document) << c.what;
    }
    // Beyond 16 bits the double path: 40,000 pixels is not -25,536 of a 16-bit word.
    EXPECT_EQ(ChartPixelsToDocLarge(ViewAt(kFixedOne), 40000), 40000 * 1024);
    EXPECT_EQ(ChartPixelsToDocLarge(ViewAt(kFixedOne / 2), 40000), 40000 * 2048);
    EXPECT_EQ(ChartPixelsToDocLarge(ViewAt(kFixedOne / 2), -40000), -40000 * 2048);
    EXPECT_EQ(ChartPixelsToDocLarge(ViewAt(kFixedOne), 100), 102400);
    // 70,000,000 * 3 / 1024 is 205,078.125, so the fraction is dropped and the result is far
    // beyond what 16 bits can hold.
    EXPECT_EQ(ChartDocToPixelsReal(ViewAt(3 * kFixedOne), 70000000), 205078);
}

TEST(ChartCoordinatesTest, WindowPositionsFollowTheOffsetTheOriginAndTheUpwardAxis)
{
    // The offset is the window pixel at which the origin appears, so document point h 10240, v
    // -20480 lands on pixel h 100, v 50. The expectations that follow are measured from that pair.
    ChartDocument doc = ViewAt(kFixedOne);
    ChartSetWindowOffset(doc, 100, 50);
    ChartSetOrigin(doc, 10240, -20480);
    // v grows upward: a point 10 pt above the origin is 10 pixels higher on screen.
    EXPECT_EQ(ChartDocToWindowH(doc, 10240 + 5120), 105);
    EXPECT_EQ(ChartDocToWindowV(doc, -20480 + 10240), 40);
    // ChartDocRect lists top, left, bottom, right. The document top is the larger v (-20480
    // against -30720), yet it becomes the smaller window row, 50 against 60.
    const TbRect r = ChartDocToWindowRect(doc, ChartDocRect { -20480, 10240, -30720, 20480 });
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 60);
    EXPECT_EQ(r.right, 110);
    // Whole pixels are exact multiples of 1024 units at this zoom, so the round trip must return
    // the same number, negative positions included.
    for (int16_t p : { int16_t(0), int16_t(37), int16_t(-12), int16_t(250) }) {
        EXPECT_EQ(ChartDocToWindowH(doc, ChartWindowToDocH(doc, p)), p);
        EXPECT_EQ(ChartDocToWindowV(doc, ChartWindowToDocV(doc, p)), p);
    }
    // Fixed window coordinates keep the fraction: 1.5 pixels right of the offset.
    EXPECT_EQ(ChartDocToFixedH(doc, 10240 + 1536), TbIntToFixed(100) + kFixedOne * 3 / 2);
    EXPECT_EQ(ChartFixedToDocH(doc, TbIntToFixed(100) + kFixedOne * 3 / 2), 10240 + 1536);
    // At actual size for the call, whatever the zoom.
    ChartSetZoom(doc, 4 * kFixedOne);
    // With the 4.0 zoom applied, the 10-point width would be 40 pixels and the right edge 140; 110
    // shows that the zoom was left out.
    EXPECT_EQ(ChartDocToWindowRectAtActualSize(doc, ChartDocRect { -20480, 10240, -30720, 20480 }).right, 110);
    // The call must leave the stored zoom as it was. Adding 0 hands the macro a temporary value,
    // so its reference parameter does not bind to the field itself.
    EXPECT_EQ(doc.settings.zoom + 0, 4 * kFixedOne);
}

TEST(ChartCoordinatesTest, RotatingAndInvertingTheTransform)
{
    ChartDocument doc = ViewAt(kFixedOne);
    ChartRotateTransform(doc, 0);
    EXPECT_EQ(doc.settings.transform.identity + 0, 1) << "a turn of 0 keeps the identity";

    // 90 degrees through the 16.16 constant: the cosine rounds to -2^-10, not 0.
    ChartRotateTransform(doc, TbIntToFixed(90));
    EXPECT_EQ(doc.settings.transform.a + 0, -64);
    EXPECT_EQ(doc.settings.transform.d + 0, -64);
    EXPECT_EQ(doc.settings.transform.b + 0, kFixedOne);
    EXPECT_EQ(doc.settings.transform.c + 0, -kFixedOne);
    EXPECT_EQ(doc.settings.transform.identity + 0, 0);

    // a = 0: the first pivot is 0, its row is exchanged with the next, and the
    // inverse still undoes the transform.
    ChartSetTransformIdentity(doc);
    doc.settings.transform = ChartTransform { 0, 0, kFixedOne, -2 * kFixedOne, 0, 5000, -3000 };
    // The copy has to be taken before the inversion, which overwrites the document's transform in
    // place.
    const ChartTransform forward = doc.settings.transform;
    ChartInvertTransform(doc);
    EXPECT_EQ(doc.settings.transform.a + 0, 0);
    EXPECT_EQ(doc.settings.transform.d + 0, 0);
    // For a matrix with only b and c set, the inverse swaps their reciprocals: b becomes 1 / -2 =
    // -0.5 and c becomes 1 / 1 = 1.
    EXPECT_EQ(doc.settings.transform.b + 0, -kFixedOne / 2);
    EXPECT_EQ(doc.settings.transform.c + 0, kFixedOne);
    // Points are written v first, then h. Each goes through the forward matrix in a copy of the
    // document and back through the inverse in doc; one unit of rounding error is allowed per
    // axis. The offsets 5000 and -3000 must cancel as well.
    for (const ChartDocPoint p : { ChartDocPoint { 0, 0 }, ChartDocPoint { 10240, -4096 }, ChartDocPoint { -777, 333 } }) {
        ChartDocument there = doc;
        there.settings.transform = forward;
        const ChartDocPoint moved = ChartTransformPoint(there, p);
        const ChartDocPoint back = ChartTransformPoint(doc, moved);
        EXPECT_NEAR(back.h, p.h, 1);
        EXPECT_NEAR(back.v, p.v, 1);
    }
    // The identity is copied, not computed.
    ChartSetTransformIdentity(doc);
    ChartInvertTransform(doc);
    EXPECT_TRUE(ChartIsTransformIdentity(doc.settings.transform));

    // A point turned about a centre by 90 degrees (counter-clockwise, v up).
    const ChartDocPoint turned = ChartRotatePointDoc(ChartDocPoint { 0, 10240 }, ChartDocPoint { 0, 0 }, 90);
    // The tolerance covers an inexact cosine: an error of 2^-10 on a length of 10240 shifts the
    // result by 10 units.
    EXPECT_NEAR(turned.v, 10240, 16);
    EXPECT_NEAR(turned.h, 0, 16);
}

TEST(ChartCoordinatesTest, SnappingRoundsHalfStepsToTheSmallerMagnitude)
{
    ChartDocument doc = ViewAt(kFixedOne);
    doc.settings.gridOn = 1;
    doc.settings.gridStep = 1000;
    // Origins that are not multiples of the step show that snapping is relative to them. An h of
    // 1700 lies 1500 from the origin and snaps to 1200, not to a multiple of 1000.
    doc.settings.gridOriginH = 200;
    doc.settings.gridOriginV = -300;
    struct Case {
        const char* what;
        int32_t offset;
        int32_t snapped;
    };
    const Case cases[] = {
        { "1.5 steps", 1500, 1000 },
        { "1.51 steps", 1510, 2000 },
        { "-1.5 steps", -1500, -1000 },
        { "-1.51 steps", -1510, -2000 },
        { "0.49 steps", 490, 0 },
        { "on the grid", 3000, 3000 },
    };
    for (const Case& c : cases) {
        // One row tests both axes with opposite signs, so a tie has to round toward the grid
        // origin in either direction.
        const ChartDocPoint p = ChartSnapToGrid(doc, ChartDocPoint { -300 - c.offset, 200 + c.offset });
        EXPECT_EQ(p.h, 200 + c.snapped) << c.what;
        EXPECT_EQ(p.v, -300 - c.snapped) << c.what << " (v measured downward)";
    }
    // With the grid off the point comes back unchanged, although the step and the origins are
    // still set.
    doc.settings.gridOn = 0;
    const ChartDocPoint free = ChartSnapToGrid(doc, ChartDocPoint { 1234, 5678 });
    EXPECT_EQ(free.h, 5678);
    EXPECT_EQ(free.v, 1234);
}

TEST(ChartCoordinatesTest, ThePenFollowsTheZoomAndAZeroWidthDrawsOnePixel)
{
    // The chart calls are not handed this port, yet their pen is read from it, so it must exist
    // before the first of them.
    formtest::RecordingPort port(60, 40);
    struct Case {
        Fixed zoom;
        int16_t width;
        int16_t pen;
        int16_t half;
    };
    // The pen never drops below one pixel: a width of 256 is a quarter of a pixel and still gives
    // 1. The half pen is (pen - 1) / 2 in whole numbers, so a 4-pixel pen gives 1, not 2.
    const Case cases[] = {
        { kFixedOne, 0, 1, 0 },
        { 4 * kFixedOne, 0, 1, 0 },
        { kFixedOne, 256, 1, 0 },
        { kFixedOne, 3072, 3, 1 },
        { 2 * kFixedOne, 2048, 4, 1 },
    };
    for (const Case& c : cases) {
        ChartDocument doc = ViewAt(c.zoom);
        ChartSetLineWidth(doc, c.width);
        EXPECT_EQ(port.Port()->penSize.h, c.pen) << c.width;
        EXPECT_EQ(port.Port()->penSize.v, c.pen) << c.width;
        EXPECT_EQ(doc.halfPen, c.half) << c.width;
    }
    // Suspended scaling draws with a 1-pixel pen until it is resumed.
    ChartDocument doc = ViewAt(kFixedOne);
    // 6144 units are 6 pixels. Resuming brings that size back without another call to
    // ChartSetLineWidth, so the width has to survive the suspension.
    ChartSetLineWidth(doc, 6144);
    ChartSuspendPenScaling(doc);
    EXPECT_EQ(port.Port()->penSize.h, 1);
    ChartResumePenScaling(doc);
    EXPECT_EQ(port.Port()->penSize.h, 6);

    // A 3-pixel line centred on its path: rows 9 to 11 for a line at v = 10.
    ChartSetLineWidth(doc, 3072);
    ChartSetWindowOffset(doc, 0, 0);
    // The v is negative because document v grows upward: -10 * 1024 is window row 10. The path
    // runs from column 10 to 30, so column 20, sampled below, is well away from both ends.
    ChartMoveToDoc(doc, 10 * 1024, -10 * 1024);
    ChartLineToDoc(doc, 30 * 1024, -10 * 1024);
    EXPECT_NE(port.Pixel(20, 9), 0xFFFFFFu);
    EXPECT_NE(port.Pixel(20, 11), 0xFFFFFFu);
    EXPECT_EQ(port.Pixel(20, 8), 0xFFFFFFu);
    EXPECT_EQ(port.Pixel(20, 12), 0xFFFFFFu);
}

TEST(ChartCoordinatesTest, FixedPointHelpers)
{
    // Halves round away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(ChartFixedRound(kFixedOne * 5 / 2), 3);
    EXPECT_EQ(ChartFixedRound(-kFixedOne * 5 / 2), -3);
    EXPECT_EQ(ChartDocToFixed(1024), 65536);
    EXPECT_EQ(ChartFixedToDoc(-65536), -1024);
    // Rounds to a multiple of 0x100000. The half, 0x80000, goes up in magnitude for either sign,
    // and one less than it falls to 0.
    EXPECT_EQ(ChartRoundFraction(0x7FFFF), 0);
    EXPECT_EQ(ChartRoundFraction(0x80000), 0x100000);
    EXPECT_EQ(ChartRoundFraction(-0x80000), -0x100000);
    struct Ratio {
        Fixed value;
        int16_t numerator, denominator;
    };
    // The ratio comes in lowest terms and may be approximate: 1 / 64 is 1024 in 16.16, and 1029
    // still yields 1 over 64.
    const Ratio ratios[] = {
        { kFixedOne / 4, 1, 4 }, { kFixedOne, 1, 1 }, { kFixedOne * 3 / 8, 3, 8 }, { kFixedOne / 64 + 5, 1, 64 },
        { 3 * kFixedOne, 3, 1 },
    };
    for (const Ratio& r : ratios) {
        int16_t n = 0, d = 0;
        ChartFixedToRatio(r.value, &n, &d);
        EXPECT_EQ(n, r.numerator) << r.value;
        EXPECT_EQ(d, r.denominator) << r.value;
    }
}

TEST(ChartCoordinatesTest, PointListsAndDocumentRectangles)
{
    Handle list = ChartNewPointList(0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ChartAppendPoint(list, ChartDocPoint { 100, 10 }), 0);
    ASSERT_EQ(ChartAppendPoint(list, ChartDocPoint { -50, 40 }), 0);
    ASSERT_EQ(ChartAppendPoint(list, ChartDocPoint { 20, -30 }), 0);
    EXPECT_EQ(ChartPointCount(list), 3);
    // Positions count from 1, which leaves 0 free to mean not found. The next search swaps v and
    // h, so it matches no point.
    EXPECT_EQ(ChartFindPoint(list, ChartDocPoint { -50, 40 }), 2);
    EXPECT_EQ(ChartFindPoint(list, ChartDocPoint { 40, -50 }), 0);
    EXPECT_EQ(ChartPointAt(list, 4), nullptr);
    const ChartDocRect b = ChartPointListBounds(list);
    EXPECT_EQ(b.top, 100);
    EXPECT_EQ(b.bottom, -50);
    EXPECT_EQ(b.left, -30);
    EXPECT_EQ(b.right, 40);
    // The arguments are h, then v, the reverse of the order inside a point: the first point moves
    // from h 10, v 100 to h 15, v 95.
    ChartOffsetPoints(list, 5, -5);
    int32_t h = 0, v = 0;
    ASSERT_TRUE(ChartGetPointHV(list, 1, &h, &v));
    EXPECT_EQ(h, 15);
    EXPECT_EQ(v, 95);
    ChartScalePoints(list, ChartDocPoint { 0, 0 }, 2 * kFixedOne, kFixedOne / 2);
    ASSERT_TRUE(ChartGetPointHV(list, 1, &h, &v));
    EXPECT_EQ(h, 30);
    // Half of 95 is 47.5, which rounds up to 48.
    EXPECT_EQ(v, 48);
    // A count the block cannot hold reads as what it holds.
    int16_t lie = 500;
    // The count is the 16-bit value at the start of the block. Overwriting it leaves the block's
    // size alone, and that size is what limits the answer to 3.
    std::memcpy(*list, &lie, 2);
    EXPECT_EQ(ChartPointCount(list), 3);
    TbHandleDispose(list);

    ChartDocRect r { 100, 0, 0, 100 };
    EXPECT_TRUE(ChartRectsIntersect(r, ChartDocRect { 50, 50, -50, 150 }));
    // The rectangles share only the edge at v = 100, and touching does not count as intersecting.
    EXPECT_FALSE(ChartRectsIntersect(r, ChartDocRect { 200, 0, 100, 100 }));
    // The h factor of -1 turns left 0 and right 100 into 0 and -100, so the two must be exchanged
    // to keep left <= right.
    ChartScaleDocRect(&r, ChartDocPoint { 0, 0 }, -kFixedOne, kFixedOne);
    EXPECT_EQ(r.left, -100);
    EXPECT_EQ(r.right, 0) << "corners normalised after a flip";
    ChartExtendDocRect(&r, ChartDocPoint { 300, 5 });
    EXPECT_EQ(r.top, 300);
}

} // namespace

namespace {

TEST(ChartCoordinatesTest, PlacingPastedAndNewObjects)
{
    ChartDocument doc = ViewAt(kFixedOne);
    ChartSetWindowOffset(doc, 10, 20);
    // TbRect and TbPoint also put the vertical value first: the view spans rows 20 to 320 and
    // columns 10 to 410.
    doc.contentRect = TbRect { 20, 10, 320, 410 };
    // A click in the view is the square's top-left corner; 0x36000 is 216 points.
    const TbPoint click { 50, 60 };
    const ChartDocRect fromClick = ChartPlacementTarget(doc, nullptr, &click);
    EXPECT_EQ(ChartDocToWindowRect(doc, fromClick).left, 60);
    EXPECT_EQ(ChartDocToWindowRect(doc, fromClick).top, 50);
    EXPECT_EQ(fromClick.right - fromClick.left, 0x36000);
    EXPECT_EQ(fromClick.top - fromClick.bottom, 0x36000);
    // A click outside it: the view's centre.
    const TbPoint outside { 500, 900 };
    // The centre column is (10 + 410) / 2 = 210. It becomes the left edge of the square, so the
    // corner sits at the centre rather than the square's middle.
    EXPECT_EQ(ChartDocToWindowRect(doc, ChartPlacementTarget(doc, nullptr, &outside)).left, 210);
    const ChartDocRect selection { 1, 2, 3, 4 };
    // A selection takes precedence over the click, even one inside the view, and is returned as
    // the target.
    EXPECT_EQ(ChartPlacementTarget(doc, &selection, &click).right, 4);

    // The default frame: the smaller of view and page, inset by 10 pixels.
    TbRect frame {};
    // The page covers rows 20 to 120 and columns 10 to 210, smaller than the view both ways, so it
    // decides the frame. Taking 10 pixels off each side gives 30 to 110 and 20 to 200.
    ASSERT_TRUE(ChartDefaultChartFrame(doc, ChartDocRect { 0, 0, -100 * 1024, 200 * 1024 }, &frame));
    EXPECT_EQ(frame.left, 20);
    EXPECT_EQ(frame.top, 30);
    EXPECT_EQ(frame.right, 200);
    EXPECT_EQ(frame.bottom, 110);
    // A page 15 pixels high cannot give up 10 at both top and bottom, so the call returns false.
    EXPECT_FALSE(ChartDefaultChartFrame(doc, ChartDocRect { 0, 0, -15 * 1024, 200 * 1024 }, &frame))
        << "no position when the inset leaves nothing";
}

} // namespace
