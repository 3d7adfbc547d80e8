// The object drawing dispatch (locked objects, groups and their comments, thick
// lines, the utilities) and the drawn shapes (rounded corners, arrowheads, arcs and
// ovals, mirroring, rotated and recorded shapes, images), on the recording port.
#include "plugins/chart/ChartShapes.h"

#include "framework/graphics/PictRenderer.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "tests/support/RecordingPort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds chart objects by hand, draws them into a RecordingPort, and checks both the pixels left
// there and the drawing calls and picture comments it recorded. The tests start from a zeroed
// document with a reset view, at which 1024 document units make one window pixel and v runs
// upward, so window rows appear negated. Objects are either added to a list and disposed with it,
// or kept loose and disposed one by one. The document's recording field is 1 wherever expected
// comments are checked. Pixel takes column then row, while document points and rectangles put v
// first.
constexpr int32_t kPt = 1024;
constexpr uint32_t kWhite = 0xFFFFFF;

// The view must be reset before any drawing or hit test, because the pixel positions expected
// below hold only at its scale and origin. The other fields start from zero, so a test sets just
// the ones it depends on.
ChartDocument Document()
{
    ChartDocument doc {};
    ChartResetView(doc);
    return doc;
}

// The shade is a 16-bit number copied into the first two bytes of the pattern. The width is in
// document units and is narrowed to 16 bits, so it must stay below 32 points: 3 points is 3072,
// but 32 points would be 32768 and no longer fit.
ChartLineStyle Solid(int32_t width)
{
    ChartLineStyle s {};
    s.kind = 1;
    const int16_t shade = 10000;
    std::memcpy(s.pattern, &shade, 2);
    s.width = int16_t(width);
    return s;
}

ChartFillStyle SolidFill()
{
    ChartFillStyle f {};
    f.kind = 1;
    const int16_t shade = 10000;
    std::memcpy(f.pattern, &shade, 2);
    return f;
}

// A filled rectangle between window pixels (v grows down there).
Handle Box(ChartDocument& doc, int top, int left, int bottom, int right, int32_t radius = 0)
{
    Handle h = nullptr;
    // A document rectangle lists top, left, bottom, right, and its top is the greater number:
    // window rows 10 to 20 become -10240 and -20480.
    EXPECT_EQ(ChartNewRectShape(doc, ChartDocRect { -top * kPt, left * kPt, -bottom * kPt, right * kPt }, radius, &h), 0);
    // Only the fill is set here, so a plain box is recorded as a single rect call, which the
    // counts in the group test depend on.
    ChartObjectAs<ChartRectObject>(h)->fill = SolidFill();
    return h;
}

// Returns the comment codes in recorded order, since the tests compare whole sequences. Line width
// comments are dropped so that the expected lists need not follow the pens used.
std::vector<int16_t> Comments(const formtest::RecordingPort& port)
{
    std::vector<int16_t> out;
    for (const formtest::DrawCall& c : port.Calls())
        if (c.what == "comment" && c.verb != kChartCommentLineWidth)
            out.push_back(c.verb);
    return out;
}

TEST(ChartObjectDrawingTest, GroupsAreEnclosedInCommentsAndLockedObjectsAreNeverDrawn)
{
    // The drawing calls take no port argument, so the recording port has to exist before them to
    // receive their output.
    formtest::RecordingPort port(100, 80);
    ChartDocument doc = Document();
    Handle group = nullptr, members = nullptr;
    ASSERT_EQ(ChartNewObject(doc, kChartObjGroup, &group), 0);
    ASSERT_EQ(ChartNewHandleList(0, &members), 0);
    // The locked box goes between two drawable ones in the member list, so the test also shows
    // that the walk carries on after skipping a member.
    Handle locked = Box(doc, 50, 50, 70, 70);
    ChartAppendToHandleList(Box(doc, 10, 10, 20, 20), members);
    ChartAppendToHandleList(locked, members);
    ChartAppendToHandleList(Box(doc, 10, 30, 20, 40), members);
    // The group keeps its member list as a number, not as a Handle. From here the list goes with
    // the group and is not disposed separately.
    ChartObjectAs<ChartGroupObject>(group)->members = ChartHandleValue(members);
    ChartSetDrawableFlag(doc, false, locked);
    EXPECT_FALSE(ChartIsDrawable(locked));
    EXPECT_TRUE(ChartIsDrawable(group));
    ChartAddObject(doc, group);

    doc.recording = 1;
    ChartDrawObjectList(doc, ChartHandleOf(doc.objects));
    EXPECT_EQ(Comments(port), (std::vector<int16_t> { kChartCommentGroupBegin, kChartCommentGroupEnd }));
    EXPECT_EQ(port.Count("rect"), 2u) << "the two drawable members";
    EXPECT_EQ(port.Pixel(15, 15), 0u);
    EXPECT_EQ(port.Pixel(35, 15), 0u);
    EXPECT_EQ(port.Pixel(60, 60), kWhite) << "the locked member";

    // Drawing by rectangle enters the group and draws only the members it meets.
    port.Clear();
    doc.recording = 0;
    // The rectangle covers window rows 9 to 25 and columns 28 to 45. The box at columns 10 to 20
    // lies left of it and the locked one starts at column 50, so only the box at columns 30 to 40
    // is met.
    ChartDrawListInRect(doc, ChartDocRect { -9 * kPt, 28 * kPt, -25 * kPt, 45 * kPt }, ChartHandleOf(doc.objects));
    EXPECT_EQ(port.Count("rect"), 1u);
    Handle objects = ChartHandleOf(doc.objects);
    ChartDisposeObjectList(doc, &objects);
}

TEST(ChartObjectDrawingTest, ThickLinesAreAtLeastTwoPoints)
{
    formtest::RecordingPort port(40, 40);
    ChartDocument doc = Document();
    struct Case {
        int32_t width;
        bool thick;
        int16_t pen;
    };
    // The thick setting is a floor and not a factor: 1 point and a quarter point (256) both rise
    // to 2, while 3 points stays 3.
    for (const Case& c : { Case { kPt, false, 1 }, Case { kPt, true, 2 }, Case { 3 * kPt, true, 3 }, Case { 256, true, 2 } }) {
        doc.thickLines = c.thick ? 1 : 0;
        EXPECT_EQ(ChartSetPenForLine(doc, Solid(c.width)), c.pen) << c.width << " thick " << c.thick;
        // The pen is checked in the port as well as in the return value, as the call has to do
        // both.
        EXPECT_EQ(port.Port()->penSize.h, c.pen);
    }
}

TEST(ChartObjectDrawingTest, KindCodesAnglesFlagsAndTheExtraBlock)
{
    ChartDocument doc = Document();
    struct Kind {
        int32_t kind;
        int16_t arc;
        int16_t code;
    };
    // The arc kind has two codes, chosen by its sweep: 360 degrees gives 8 and 90 degrees gives 9.
    // The other kinds here map to one code each.
    for (const Kind& k : { Kind { kChartObjText, 0, 1 }, Kind { kChartObjPicture, 0, 3 }, Kind { kChartObjChart, 0, 5 },
                           Kind { kChartObjImage, 0, 4 }, Kind { kChartObjRect, 0, 6 }, Kind { kChartObjPolygon, 0, 7 },
                           Kind { kChartObjArc, 360, 8 }, Kind { kChartObjArc, 90, 9 }, Kind { kChartObjLine, 0, 10 },
                           Kind { kChartObjGroup, 0, 11 } }) {
        Handle h = nullptr;
        ASSERT_EQ(ChartNewObject(doc, k.kind, &h), 0);
        // The sweep exists only in an arc's record, so the cast is made for that kind alone.
        if (k.kind == kChartObjArc)
            ChartObjectAs<ChartArcObject>(h)->arc = k.arc;
        EXPECT_EQ(ChartObjectKindCode(h), k.code) << k.kind;
        ChartDisposeHandle(h);
    }
    // Angles from 1 to 359 come back as 360 minus the angle, which reverses the direction of
    // turning: 90 gives 270. The values outside that range are only negated, so -30 gives 30, and
    // 360 gives -360 and not 0.
    for (const auto& [in, out] : std::vector<std::pair<int16_t, int16_t>> { { 0, 0 }, { 1, 359 }, { 90, 270 }, { 359, 1 },
                                                                             { -30, 30 }, { 360, -360 } })
        EXPECT_EQ(ChartNormaliseAngle(in), out) << in;

    // The extra block follows the kind's part; setting it grows and shrinks the record.
    Handle rect = Box(doc, 0, 0, 10, 10);
    EXPECT_TRUE(ChartObjectExtraInfo(rect).empty());
    ASSERT_EQ(ChartSetObjectExtraInfo(rect, { 3, 'a', 'b', 'c' }), 0);
    // The record is exactly the kind's fixed size plus the four bytes given. An empty vector, as
    // set below, takes the block away again and leaves no padding behind.
    EXPECT_EQ(TbHandleGetSize(rect), ChartObjectKindSize(kChartObjRect) + 4);
    EXPECT_EQ(ChartObjectExtraInfo(rect), (std::vector<uint8_t> { 3, 'a', 'b', 'c' }));
    ASSERT_EQ(ChartSetObjectExtraInfo(rect, {}), 0);
    EXPECT_EQ(TbHandleGetSize(rect), ChartObjectKindSize(kChartObjRect));

    // Changed and marked enter groups; selected and its count stay at the top.
    Handle group = nullptr, members = nullptr, list = nullptr;
    ASSERT_EQ(ChartNewObject(doc, kChartObjGroup, &group), 0);
    ASSERT_EQ(ChartNewHandleList(0, &members), 0);
    ChartAppendToHandleList(rect, members);
    ChartObjectAs<ChartGroupObject>(group)->members = ChartHandleValue(members);
    ASSERT_EQ(ChartNewHandleList(0, &list), 0);
    ChartAppendToHandleList(group, list);
    // The flag is set on the group alone, yet it must show on the rectangle inside it and on the
    // document itself.
    ChartSetChangedFlag(doc, true, group);
    EXPECT_NE(ChartObjectOf(rect)->flags & kChartFlagChanged, 0);
    EXPECT_EQ(doc.changed, 1);
    ChartSetMarkedFlag(doc, true, group);
    // The group and its member are both marked by now, but counting the outer list gives 1 and not
    // 2: a count covers the list it is given and does not add the members of groups.
    EXPECT_EQ(ChartCountMarked(list), 1);
    EXPECT_EQ(ChartCountMarked(members), 1);
    // This call is handed the list that holds the group. The group becomes selected and its member
    // does not, which is why the member list counts 0.
    ChartSetSelectedFlag(doc, true, list);
    EXPECT_EQ(ChartCountSelected(list), 1);
    EXPECT_EQ(ChartCountSelected(members), 0);
    // Disposing the outer list is the only cleanup for the group, its member list and the
    // rectangle.
    ChartDisposeObjectList(doc, &list);
}

TEST(ChartShapesTest, ACornerRadiusPastHalfTheHeightIsHalfTheHeight)
{
    ChartDocument doc = Document();
    std::vector<uint32_t> pixels[2];
    for (int i = 0; i < 2; ++i) {
        // A fresh port for each pass keeps the first drawing out of the second one's pixels.
        formtest::RecordingPort port(80, 40);
        // The box is 20 points high, so half its height is 10. The first pass asks for just that
        // radius and the second for 40, which has to be cut down to 10 and give the same picture,
        // pixel for pixel.
        Handle r = Box(doc, 5, 5, 25, 65, i == 0 ? 10 * kPt : 40 * kPt);
        ChartDrawShape(doc, r);
        for (int16_t v = 0; v < 40; ++v)
            for (int16_t h = 0; h < 80; ++h)
                pixels[i].push_back(port.Pixel(h, v));
        EXPECT_EQ(port.Pixel(5, 5), kWhite) << "the corner is rounded";
        EXPECT_EQ(port.Pixel(35, 15), 0u);
        ChartDisposeHandle(r);
    }
    EXPECT_EQ(pixels[0], pixels[1]);
}

TEST(ChartShapesTest, ArrowheadsAreTwelvePointsLongForAOnePointLine)
{
    ChartDocPoint wings[3], base {};
    ChartArrowhead(ChartDocPoint { 0, 0 }, ChartDocPoint { 0, 100 * kPt }, kPt, wings, &base);
    // The 12 points are measured along the slanted edge, which leaves the shaft at 22.5 degrees.
    // That puts the wings about 11.09 points (11353 units) back from the tip and 4.59 points (4702
    // units) to either side, and the base on the shaft at the same distance back.
    const double along = 12.0 * kPt * std::cos(M_PI / 8), across = 12.0 * kPt * std::sin(M_PI / 8);
    EXPECT_NEAR(base.h, along, 1);
    EXPECT_EQ(base.v, 0);
    EXPECT_NEAR(wings[1].v, across, 1);
    EXPECT_NEAR(wings[2].v, -across, 1);
    EXPECT_NEAR(wings[1].h, along, 1);

    // Drawn with arrows at both ends: the heads are painted at both tips, the shaft
    // between their bases.
    formtest::RecordingPort port(120, 40);
    ChartDocument doc = Document();
    Handle line = nullptr;
    // The line runs along window row 20 from column 10 to column 110, so the two tips are at those
    // columns.
    ASSERT_EQ(ChartNewLineShape(doc, ChartDocPoint { -20 * kPt, 10 * kPt }, ChartDocPoint { -20 * kPt, 110 * kPt }, &line), 0);
    auto* l = ChartObjectAs<ChartLineObject>(line);
    l->line = Solid(kPt);
    // The value 3 asks for a head at both ends, which gives the two polygons counted below.
    l->arrowEnds = 3;
    doc.recording = 1;
    ChartDrawShape(doc, line);
    EXPECT_EQ(port.Count("polygon"), 2u);
    EXPECT_EQ(port.Pixel(14, 20), 0u) << "inside the first head";
    // Nine points behind the tip the head reaches about 3.7 points to each side (9 times the
    // tangent of 22.5 degrees), so a pixel 3 rows above the shaft is still inside it. Column 101
    // is the same place on the other head.
    EXPECT_EQ(port.Pixel(19, 17), 0u) << "the head is wider than the shaft";
    EXPECT_EQ(port.Pixel(101, 17), 0u);
    EXPECT_EQ(port.Pixel(60, 20), 0u) << "the shaft";
    EXPECT_EQ(port.Pixel(60, 17), kWhite);
    EXPECT_EQ(Comments(port), (std::vector<int16_t> { kChartCommentArrowBoth, kChartCommentArrowEnd }));
    ChartDisposeHandle(line);
}

TEST(ChartShapesTest, ArcsOvalsAndMirroring)
{
    ChartArcObject arc {};
    arc.radiusV = arc.radiusH = 10 * kPt;
    arc.arc = 360;
    // The curve is cut into 48 steps, which takes 49 points. A partial arc asked for as a wedge
    // adds the centre and then the first point again to close the outline, making 51.
    EXPECT_EQ(ChartArcPoints(arc, true).size(), 49u) << "an oval has no wedge points";
    arc.arc = 90;
    const std::vector<ChartDocPoint> wedge = ChartArcPoints(arc, true);
    ASSERT_EQ(wedge.size(), 51u);
    EXPECT_TRUE(ChartPointsEqual(wedge[49], arc.centre));
    EXPECT_TRUE(ChartPointsEqual(wedge[50], wedge[0]));
    // With v running upward, 90 degrees is the top of the circle, so the first point is 10 points
    // above the centre and the last curve point, at 0 degrees, is 10 points to its right.
    EXPECT_NEAR(wedge[0].v, 10 * kPt, 8) << "from the end angle (90) backwards";
    EXPECT_NEAR(wedge[48].h, 10 * kPt, 8);

    ChartDocument doc = Document();
    Handle a = nullptr;
    ASSERT_EQ(ChartNewArcShape(doc, ChartDocRect { 10 * kPt, -10 * kPt, -10 * kPt, 10 * kPt }, 0, 90, &a), 0);
    // The factors are in 16.16, so -65536 is -1 and mirrors left to right. Mirroring swaps the
    // ends of the arc: the old end at 90 becomes the new start, 180 - 90 = 90, and the sweep stays
    // a positive 90.
    ChartScaleShape(doc, a, 0, 0, -65536, 65536);
    EXPECT_EQ(ChartObjectAs<ChartArcObject>(a)->start, 90);
    EXPECT_EQ(ChartObjectAs<ChartArcObject>(a)->arc, 90);
    // Now top to bottom: the arc from 90 to 180 becomes the one from 180 to 270, so the start is
    // 180 and the sweep is unchanged.
    ChartScaleShape(doc, a, 0, 0, 65536, -65536);
    EXPECT_EQ(ChartObjectAs<ChartArcObject>(a)->start, 180) << "the upper-left quarter mirrored below";
    // The bounds enclose the visible quarter and not the full circle. Below the centre line its
    // top is about 0, where the whole circle would reach 10 points up.
    EXPECT_LE(ChartObjectOf(a)->bounds.top, 8) << "its bounds follow";

    // A full oval is drawn as an oval; a filled quarter wedge covers its quarter only.
    formtest::RecordingPort port(60, 60);
    Handle oval = nullptr, quarter = nullptr;
    ASSERT_EQ(ChartNewArcShape(doc, ChartDocRect { -5 * kPt, 5 * kPt, -25 * kPt, 25 * kPt }, 0, 360, &oval), 0);
    // The rectangle given is that of the whole circle: centre at column 40, row 40, radius 10. The
    // angles then pick the upper-right quarter of it.
    ASSERT_EQ(ChartNewArcShape(doc, ChartDocRect { -30 * kPt, 30 * kPt, -50 * kPt, 50 * kPt }, 0, 90, &quarter), 0);
    ChartObjectAs<ChartArcObject>(oval)->line = Solid(kPt);
    ChartObjectAs<ChartArcObject>(quarter)->fill = SolidFill();
    ChartDrawShape(doc, oval);
    EXPECT_EQ(port.Count("oval"), 1u);
    ChartDrawShape(doc, quarter);
    // The quarter's handles are its ends: the start at three o'clock, the end at twelve.
    EXPECT_EQ(ChartHitArcEnd(doc, quarter, TbPoint { 41, 51 }, 3), 1);
    // TbPoint puts v first, so this is row 30, column 40, the top of the circle. The last argument
    // is the reach in pixels: the point tested before is one pixel off in each direction and still
    // hits.
    EXPECT_EQ(ChartHitArcEnd(doc, quarter, TbPoint { 30, 40 }, 3), 2);
    EXPECT_EQ(ChartHitArcEnd(doc, quarter, TbPoint { 40, 40 }, 3), 0);
    // The reach of 30 from the oval's centre would take in every point of its edge, so the 0 comes
    // from the shape being a full oval and not from distance.
    EXPECT_EQ(ChartHitArcEnd(doc, oval, TbPoint { 15, 15 }, 30), 0) << "an oval has no end handles";
    EXPECT_EQ(port.Pixel(44, 36), 0u) << "up and right of the centre";
    EXPECT_EQ(port.Pixel(36, 44), kWhite) << "down and left";
    ChartDisposeHandle(a);
    ChartDisposeHandle(oval);
    ChartDisposeHandle(quarter);
}

TEST(ChartShapesTest, RecordedShapesCarryTheirComments)
{
    ChartDocument doc = Document();
    doc.recording = 1;
    // A rotated rectangle: its rotation for readers that turn it, then its polygon.
    {
        formtest::RecordingPort port(80, 80);
        Handle r = Box(doc, 20, 20, 40, 60);
        ChartObjectOf(r)->angle = 30;
        ChartObjectAs<ChartRectObject>(r)->line = Solid(kPt);
        ChartDrawShape(doc, r);
        EXPECT_EQ(Comments(port), (std::vector<int16_t> { kChartCommentRotateCentre, kChartCommentRotateBegin,
                                                           kChartCommentRotateEnd, kChartCommentPostScriptBegin,
                                                           kChartCommentPostScriptEnd }));
        // Turning leaves the centre (column 40, row 30) in place, so this check holds whatever the
        // angle.
        EXPECT_EQ(port.Pixel(40, 30), 0u) << "the centre is filled";
        const formtest::DrawCall* begin = nullptr;
        for (const formtest::DrawCall& c : port.Calls())
            if (c.what == "comment" && c.verb == kChartCommentRotateBegin)
                begin = &c;
        ASSERT_NE(begin, nullptr);
        // The length is passed because the data begins with zero bytes, at which a plain C string
        // would end. The 330 is 360 - 30, the same reversal that ChartNormaliseAngle makes.
        EXPECT_EQ(begin->text, std::string("\x00\x00\x01\x4a\x00\x1e\x00\x00", 8)) << "0, 330, 30 in 16.16";
        ChartDisposeHandle(r);
    }
    // A closed polygon without a frame.
    {
        formtest::RecordingPort port(80, 80);
        Handle points = ChartNewPointList(3);
        // Points are numbered from 1 and this call takes h before v, the reverse of the order in
        // ChartDocPoint.
        ChartSetPointHV(points, 1, 10 * kPt, -10 * kPt);
        ChartSetPointHV(points, 2, 50 * kPt, -10 * kPt);
        ChartSetPointHV(points, 3, 30 * kPt, -50 * kPt);
        Handle p = nullptr;
        // The shape takes the point list over: it is disposed with the polygon and not on its own.
        ASSERT_EQ(ChartNewPolygonShape(doc, points, true, &p), 0);
        EXPECT_EQ(ChartObjectOf(p)->bounds.left, 10 * kPt);
        EXPECT_EQ(ChartObjectOf(p)->bounds.bottom, -50 * kPt);
        ChartObjectAs<ChartPolygonObject>(p)->fill = SolidFill();
        ChartDrawShape(doc, p);
        EXPECT_EQ(Comments(port), (std::vector<int16_t> { kChartCommentPolyBegin, kChartCommentPolyClose, kChartCommentPolyEnd }));
        EXPECT_EQ(port.Pixel(30, 25), 0u);
        Handle copy = p;
        // The copy variable starts as the polygon's own handle and is replaced by a new one here.
        // The next call gives the new record a point list of its own. Both are needed before the
        // two objects can be disposed separately, since a shared list would be freed twice.
        ASSERT_EQ(ChartDuplicateHandle(&copy), 0);
        ASSERT_EQ(ChartDuplicateShapeParts(copy), 0);
        EXPECT_NE(ChartObjectAs<ChartPolygonObject>(copy)->points, ChartObjectAs<ChartPolygonObject>(p)->points);
        ChartDisposeObject(doc, &copy);
        ChartDisposeObject(doc, &p);
    }
}

TEST(ChartShapesTest, ImagesCopyTheirBitmapAndTurnThroughTheirCache)
{
    ChartDocument doc = Document();
    // A 16 x 4 one-bit bitmap: its left half set.
    Handle bits = ChartNewHandle(2 * 4);
    // A row is 2 bytes for 16 pixels, so setting its first byte blackens pixels 0 to 7.
    for (int row = 0; row < 4; ++row)
        reinterpret_cast<uint8_t*>(*bits)[row * 2] = 0xFF;
    Handle image = nullptr;
    // The document rectangle is 16 wide and 4 high like the bitmap, so one bit becomes one window
    // pixel: the set half falls on columns 10 to 17 and the clear half on 18 to 25.
    ASSERT_EQ(ChartNewImageShape(doc, ChartDocRect { -10 * kPt, 10 * kPt, -14 * kPt, 26 * kPt }, bits, 1,
                                 TbRect { 0, 0, 4, 16 }, &image), 0);
    {
        formtest::RecordingPort port(60, 60);
        doc.recording = 1;
        ChartDrawShape(doc, image);
        EXPECT_EQ(Comments(port), (std::vector<int16_t> { kChartCommentBitmapBegin, kChartCommentBitmapEnd }));
        EXPECT_EQ(port.Pixel(12, 11), 0u);
        EXPECT_EQ(port.Pixel(22, 11), kWhite);
    }
    // Turned a quarter: 4 wide and 16 high about the same centre, the set half below.
    ChartObjectOf(image)->angle = 90;
    {
        formtest::RecordingPort port(60, 60);
        doc.recording = 0;
        // The centre is at column 18, row 12, so the turned image covers columns 16 to 19 and rows
        // 4 to 19. A positive angle turns counterclockwise, which carries the left half to the
        // bottom: row 17 is black and row 6 is clear.
        ChartDrawShape(doc, image);
        EXPECT_EQ(ChartObjectAs<ChartImageObject>(image)->cache.frame.right, 4);
        EXPECT_EQ(ChartObjectAs<ChartImageObject>(image)->cache.frame.bottom, 16);
        EXPECT_EQ(port.Pixel(17, 17), 0u) << "the left half turned downward";
        EXPECT_EQ(port.Pixel(17, 6), kWhite);
        EXPECT_EQ(port.Pixel(21, 17), kWhite) << "outside the turned width";
    }
    Handle copy = image;
    ASSERT_EQ(ChartDuplicateHandle(&copy), 0);
    ASSERT_EQ(ChartDuplicateShapeParts(copy), 0);
    // As with the polygon's points, the copy must hold its own bitmap, because both images are
    // disposed below.
    EXPECT_NE(ChartObjectAs<ChartImageObject>(copy)->source.image, ChartObjectAs<ChartImageObject>(image)->source.image);
    ChartDisposeObject(doc, &copy);
    ChartDisposeObject(doc, &image);
}

} // namespace
