// Picture objects: the modes, the placeholder of a bound picture while values are
// off, rotated pictures and their comments, and redirected drawing that keeps a
// picture's comments when it is drawn into another recording.
#include "plugins/chart/ChartPictureObjects.h"

#include "framework/graphics/PictRenderer.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "plugins/chart/ChartShapes.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "tests/support/RecordingPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws picture objects into recording ports and checks both the pixels and the list of drawing
// calls. SmallPicture records the picture, PictureObject wraps it in an object with a frame and a
// mode, and the tests draw that object directly or through pictures recorded from it. A
// PictureDrawer has to be alive while pictures are played back. Document units are 1024 to the
// port pixel here, and document heights grow upward, so tops and bottoms are negated on the way
// in.
constexpr int32_t kPt = 1024;
constexpr uint32_t kWhite = 0xFFFFFF;

ChartDocument Document()
{
    ChartDocument doc {};
    ChartResetView(doc);
    return doc;
}

// Installs PictDraw as the picture drawer for the life of the object and puts the earlier one back
// at the end, so the global setting does not leak into other tests.
class PictureDrawer {
public:
    PictureDrawer() : previous_(TbPictureDrawerSet(PictDraw)) { }
    ~PictureDrawer() { TbPictureDrawerSet(previous_); }

private:
    TbPictureDrawer previous_;
};

// A 20 x 10 picture: its left half painted black, with a comment in between.
Handle SmallPicture()
{
    // The current port is remembered because recording happens in a scratch port. Callers may
    // already have a recording port open, and it must be current again for the object's drawing to
    // reach it.
    TbPort* current = TbPortCurrent();
    TbPort world {};
    TbPortOpenSized(&world, 40, 40);
    TbPictureRecordBegin(TbRect { 0, 0, 10, 20 });
    TbRectPaint(TbRect { 0, 0, 10, 10 });
    TbPictureAddComment(300, nullptr);
    Handle picture = TbPictureRecordEnd();
    TbPortClose(&world);
    TbPortSetCurrent(current);
    return picture;
}

// Takes the frame in port pixels. A top of 10 and a bottom of 40 become -10240 and -40960, so the
// top stays the greater number. The picture handle is handed to the object, and callers dispose
// just the object. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
Handle PictureObject(ChartDocument& doc, uint8_t mode, int top, int left, int bottom, int right)
{
    Handle o = nullptr;
    EXPECT_EQ(ChartNewObject(doc, kChartObjPicture, &o), 0);
    auto* p = ChartObjectAs<ChartPictureObject>(o);
    p->head.bounds = ChartDocRect { -top * kPt, left * kPt, -bottom * kPt, right * kPt };
    p->mode = mode;
    p->picture = ChartHandleValue(SmallPicture());
    return o;
}

// Collects the numbers of the picture comments in the order they were played; a comment call
// carries its number in the verb field.
std::vector<int16_t> Comments(const formtest::RecordingPort& port)
{
    std::vector<int16_t> out;
    for (const formtest::DrawCall& c : port.Calls())
        if (c.what == "comment")
            out.push_back(c.verb);
    return out;
}

TEST(ChartPictureObjectsTest, ModesPlaceThePictureAndAnUnknownModeDrawsNothing)
{
    PictureDrawer drawer;
    ChartDocument doc = Document();
    // Both points of a case lie inside the placed picture, one in each half. Centred, the left
    // edge is 10 + (40 - 20) / 2 = 20, so the black half covers columns 20 to 29 and the white
    // half 30 to 39, sampled at 24 and 32.
    struct Case {
        uint8_t mode;
        TbPoint black, white; // (v, h)
    };
    // The frame is 40 x 30 at (10, 10); the picture 20 x 10.
    const Case cases[] = {
        { kChartPictureScaled, { 35, 25 }, { 35, 35 } },  // stretched: the black half 20 wide
        { kChartPictureCentred, { 25, 24 }, { 25, 32 } }, // at (20, 20)
        { kChartPictureTopLeft, { 12, 14 }, { 12, 22 } }, // at (10, 10)
    };
    for (const Case& c : cases) {
        // A new port for each mode keeps the pixels of the mode before from passing as this one's.
        formtest::RecordingPort port(80, 60);
        Handle o = PictureObject(doc, c.mode, 10, 10, 40, 50);
        ChartDrawObject(doc, o);
        EXPECT_EQ(port.Pixel(c.black.h, c.black.v), 0u) << int(c.mode);
        EXPECT_EQ(port.Pixel(c.white.h, c.white.v), kWhite) << int(c.mode);
        ChartDisposeObject(doc, &o);
    }
    formtest::RecordingPort port(80, 60);
    Handle o = PictureObject(doc, 3, 10, 10, 40, 50);
    ChartDrawObject(doc, o);
    EXPECT_TRUE(port.Calls().empty()) << "not even the frame";
    ChartDisposeObject(doc, &o);
}

TEST(ChartPictureObjectsTest, ABoundPictureShowsItsReferenceWhileValuesAreOff)
{
    PictureDrawer drawer;
    charttest::FakeChartHost host;
    ChartDocument doc = Document();
    Handle o = PictureObject(doc, kChartPictureScaled, 10, 10, 40, 70);
    ChartSetPictureBinding(o, 2, 3);
    uint8_t reference[256] = {};
    ChartFieldReference(2, 3, reference);
    // An empty reference would equal an empty list of drawn texts, and the comparison below would
    // prove nothing.
    ASSERT_GT(reference[0], 0);
    {
        formtest::RecordingPort port(100, 60);
        ChartDrawObject(doc, o);
        // The text calls are joined, so the check holds even if the reference is drawn in several
        // pieces.
        std::string texts;
        for (const formtest::DrawCall& c : port.Calls())
            if (c.what == "text")
                texts += c.text;
        // The reference is a Pascal string: byte 0 holds the length and the characters start at
        // byte 1.
        EXPECT_EQ(texts, std::string(reinterpret_cast<const char*>(reference + 1), reference[0]));
        EXPECT_EQ(port.Count("rect"), 1u) << "the frame, no picture";
        EXPECT_EQ(port.Pixel(10, 25), 0u) << "the frame's left edge";
    }
    doc.showValues = 1;
    {
        formtest::RecordingPort port(100, 60);
        ChartDrawObject(doc, o);
        EXPECT_EQ(port.Count("text"), 0u);
        EXPECT_EQ(port.Pixel(20, 25), 0u) << "the picture";
    }
    ChartDisposeObject(doc, &o);
}

TEST(ChartPictureObjectsTest, ARotatedPictureRecordedAndDrawnIntoAnotherPictureKeepsItsComments)
{
    PictureDrawer drawer;
    ChartDocument doc = Document();
    Handle o = PictureObject(doc, kChartPictureScaled, 10, 10, 30, 50);
    ChartObjectOf(o)->angle = 90;
    Handle list = nullptr;
    ASSERT_EQ(ChartNewHandleList(0, &list), 0);
    ChartAppendToHandleList(o, list);

    formtest::RecordingPort port(80, 80);
    Handle first = ChartMakePicture(doc, list);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(ChartIsValidHandle(ChartHandleOf(reinterpret_cast<const ChartImageDescriptor*>(*o + sizeof(ChartObject))->image)))
        << "the rotated image is kept";

    // The first picture drawn into a second recording, and that one played back.
    TbPictureRecordBegin(TbRect { 0, 0, 80, 80 });
    TbPictureDraw(first, TbRect { 6, 6, 34, 54 });
    Handle second = TbPictureRecordEnd();
    ASSERT_NE(second, nullptr);
    // Drops the calls noted while the two pictures were being made, so the checks below see just
    // the playback of the second one.
    port.Clear();
    TbPictureDraw(second, TbRect { 0, 0, 80, 80 });
    const std::vector<int16_t> comments = Comments(port);
    std::vector<int16_t> shown;
    for (int16_t c : comments)
        if (c != kChartCommentLineWidth)
            shown.push_back(c);
    EXPECT_EQ(shown, (std::vector<int16_t> { kChartCommentRotateCentre, kChartCommentRotateBegin, 300,
                                              kChartCommentRotateEnd, kChartCommentPostScriptBegin,
                                              kChartCommentPostScriptEnd }))
        << "the picture's own comment comes with its unrotated content";
    // The rotated image lies between 190 and 191.
    bool inside = false, bitsInside = false;
    // Walks the calls in order and tracks whether playback is between the two PostScript comments;
    // a bitmap drawn elsewhere does not count.
    for (const formtest::DrawCall& c : port.Calls()) {
        if (c.what == "comment" && c.verb == kChartCommentPostScriptBegin)
            inside = true;
        else if (c.what == "comment" && c.verb == kChartCommentPostScriptEnd)
            inside = false;
        else if (c.what == "bits" && inside)
            bitsInside = true;
    }
    EXPECT_TRUE(bitsInside);
    // Played back, only the turned image shows: the unrotated content is hidden.
    EXPECT_EQ(port.Pixel(30, 35), 0u);
    // The point (12, 15) lies in the black half of the unturned picture, columns 10 to 29, but
    // left of the turned one, which starts at column 20. Black here would mean the unrotated
    // content shows.
    EXPECT_EQ(port.Pixel(12, 15), kWhite);
    EXPECT_GT(port.Count("text") + port.Count("rect"), 0u) << "the unrotated content is there for readers";

    // On the screen the turned picture stands 20 wide and 40 high about the frame's
    // centre (30, 20), its black half (the picture's left) at the bottom.
    formtest::RecordingPort screen(80, 80);
    ChartDrawObject(doc, o);
    // The turned picture covers columns 20 to 39 and rows 0 to 39, with black from row 20 down.
    // Row 35 is therefore black and row 5 white, while column 45 is inside the unturned frame but
    // outside the turned picture.
    EXPECT_EQ(screen.Pixel(30, 35), 0u);
    EXPECT_EQ(screen.Pixel(30, 5), kWhite);
    EXPECT_EQ(screen.Pixel(45, 35), kWhite) << "beyond the turned width";
    TbHandleDispose(first);
    TbHandleDispose(second);
    // Disposing the list takes the object in it along, so the object is not disposed on its own.
    ChartDisposeObjectList(doc, &list);
}

} // namespace
