// The chart's drawing primitives on the recording port (centred pens, line and fill
// styles, monochrome, the picture comments of recorded drawing) and its colour model
// (classic colours on a screen without colour, colour indices, screen depths).
#include "plugins/chart/ChartDrawing.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "tests/support/RecordingPort.h"
#include "framework/graphics/PictRenderer.h"
#include "plugins/chart/ChartObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Pixels of the recording port are compared as three colour bytes, red highest; white is the
// untouched background.
constexpr uint32_t kWhite = 0xFFFFFF;

// The zeroed document starts with recording, heavyLines and monochrome off, and a test switches on
// what it needs. The view has to be reset before drawing, since document coordinates pass through
// it on their way to the port.
ChartDocument Document()
{
    ChartDocument doc {};
    ChartResetView(doc);
    return doc;
}

// Builds a solid line style. The width counts 1/1024 pt: 256 is a quarter point, 1024 one point,
// 2048 two.
ChartLineStyle Line(int16_t width, int32_t colour = 0)
{
    ChartLineStyle s {};
    s.kind = 1;
    // The style keeps its shade as a 16-bit number in the first two pattern bytes; the rest of the
    // pattern stays zero.
    const int16_t shade = 10000;
    std::memcpy(s.pattern, &shade, 2);
    s.colour = colour;
    s.width = width;
    return s;
}

// The globals of a started chart, with or without colour.
class StartedChart {
public:
    // The host's answers and the environment hook must be in place before the initialise call.
    explicit StartedChart(bool colour)
    {
        host_.script = [](int16_t selector, ChartParamBlock& b) {
            if (selector == -56)
                charttest::AnswerVersion(b, 0xF0010801u);
        };
        // An error from the environment call gives a chart without colour. The plus sign turns the
        // lambda into a plain function pointer, so both arms have one type.
        TheChartEnvironment().SystemEnvironment = colour ? nullptr : +[](uint8_t*) -> int16_t { return -5500; };
        EXPECT_EQ(ChartPluginMain(kChartInitialise, nullptr, &cell_, nullptr), 0);
    }
    // The environment is a global, so it is reset for the next test. The fake host and the cell
    // are members and still exist while the release call runs.
    ~StartedChart()
    {
        ChartPluginMain(kChartRelease, nullptr, &cell_, nullptr);
        TheChartEnvironment() = ChartEnvironment {};
    }
    // The reference is good while this object lives, between initialise and release.
    ChartGlobals& Globals() { return *TheChartGlobals(); }

private:
    charttest::FakeChartHost host_;
    int32_t cell_ = 0;
};

TEST(ChartDrawingTest, PensOfAnySizeCentreOnTheirPath)
{
    formtest::RecordingPort port(40, 30);
    ChartDocument doc = Document();
    // Each case lists the rows a pen inks around v = 10. The first row is 10 less half the pen,
    // rounded down: pen 3 starts at 9 and ends at 11.
    struct Case {
        int16_t pen;
        int16_t firstRow, lastRow;
    };
    // A 2-pixel pen covers rows 9 and 10 of a line at v = 10, a 1-pixel pen row 10.
    const Case cases[] = { { 1, 10, 10 }, { 2, 9, 10 }, { 3, 9, 11 } };
    for (const Case& c : cases) {
        // The port is wiped for each pen, or the rows of the pen before would be counted too.
        TbRectErase(port.Port()->portRect);
        ChartSetPenSize(doc, c.pen, c.pen);
        ChartMoveTo(doc, 10, 10);
        ChartLineTo(doc, 20, 10);
        // Column 15 is the middle of the line from 10 to 20, so the shape of its ends plays no
        // part. Rows 7 to 13 include blank ones on both sides.
        for (int16_t v = 7; v <= 13; ++v) {
            const bool inked = port.Pixel(15, v) != kWhite;
            EXPECT_EQ(inked, v >= c.firstRow && v <= c.lastRow) << "pen " << c.pen << " row " << v;
        }
    }
}

TEST(ChartDrawingTest, RecordedLineWidthsBecomeComments)
{
    formtest::RecordingPort port(40, 30);
    ChartDocument doc = Document();
    // Just the document's flag is set and no picture is open, so the comments arrive in the port's
    // list of calls.
    doc.recording = 1;
    // 1/4 pt draws with a 1-pixel pen, and the comment keeps the quarter.
    EXPECT_EQ(ChartApplyLineStyle(doc, Line(256)), 1);
    ASSERT_EQ(port.Count("comment"), 1u);
    // The comment may come first or last among the recorded calls; the test accepts both.
    const formtest::DrawCall& c = port.Calls().back().what == "comment" ? port.Calls().back() : port.Calls().front();
    EXPECT_EQ(c.verb, kChartCommentLineWidth);
    // The length 4 is given because the text contains zero bytes, and a string built from the
    // literal alone would end at the first.
    EXPECT_EQ(c.text, std::string("\x00\x01\x00\x04", 4)) << "numerator 1, denominator 4, big-endian";
    EXPECT_EQ(port.Port()->penSize.h, 1);

    // Heavy lines raise thin widths to 3 pt.
    port.Clear();
    doc.recording = 0;
    doc.heavyLines = 1;
    // 1024 is 1 pt, which would be a 1-pixel pen; the flag makes it 3.
    EXPECT_EQ(ChartApplyLineStyle(doc, Line(1024)), 3);
    EXPECT_EQ(port.Count("comment"), 0u) << "comments only while recording";

    // A styled frame, when recording, gives the 1/1 comment back after itself.
    port.Clear();
    doc.heavyLines = 0;
    doc.recording = 1;
    ChartFrameRectStyled(doc, TbRect { 5, 5, 20, 30 }, Line(2048));
    // One comment comes before the frame and one after it. Without the second, later lines in the
    // recording would keep this frame's width.
    ASSERT_EQ(port.Count("comment"), 2u);
    EXPECT_EQ(port.Calls().back().what, "comment");
    EXPECT_EQ(port.Calls().back().text, std::string("\x00\x01\x00\x01", 4));
    EXPECT_EQ(port.Port()->penSize.h, 1);
}

TEST(ChartDrawingTest, MonochromeFillsAreSolidBlack)
{
    formtest::RecordingPort port(40, 30);
    ChartDocument doc = Document();
    // The packed colour has red, green and blue in its upper three bytes, so 0xDD080600 shows up
    // as the pixel 0xDD0806.
    ChartFillStyle red {};
    red.kind = 2;
    red.colour = int32_t(0xDD080600u);
    const uint8_t checks[8] = { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 };
    std::memcpy(red.pattern, checks, 8);
    // The rectangle is 20 rows by 30 columns, 600 pixels. The checks set half of the bits, about
    // 300 pixels of each colour, well above the limit of 100.
    const TbRect r { 5, 5, 25, 35 };
    ChartFillRect(doc, r, red);
    EXPECT_GT(port.CountPixels(r, [](uint32_t p) { return p == kWhite; }), 100) << "the pattern's holes";
    EXPECT_GT(port.CountPixels(r, [](uint32_t p) { return p == 0xDD0806u; }), 100);

    TbRectErase(port.Port()->portRect);
    doc.monochrome = 1;
    ChartFillRect(doc, r, red);
    // All 600 pixels are black: monochrome drops the colour and closes the pattern's holes as
    // well.
    EXPECT_EQ(port.CountPixels(r, [](uint32_t p) { return p == 0; }), 20 * 30);

    // Kind 0 does not fill.
    TbRectErase(port.Port()->portRect);
    ChartFillStyle none {};
    ChartFillRect(doc, r, none);
    EXPECT_EQ(port.CountPixels(r, [](uint32_t p) { return p == kWhite; }), 20 * 30);
}

TEST(ChartDrawingTest, ColoursOnAScreenWithoutColourAreClassicColours)
{
    formtest::RecordingPort port(10, 10);
    StartedChart chart(false);
    ASSERT_EQ(chart.Globals().hasColour, 0);
    struct Case {
        RGBColor colour;
        int32_t classic;
    };
    // The match is exact: blue 4528 gives 341, while 4529, one step away, falls back to 33 just as
    // { 1, 2, 3 } does.
    const Case cases[] = {
        { { 0, 32768, 4528 }, 341 },
        { { 0, 32768, 4529 }, 33 },
        { { 56683, 2242, 1698 }, 205 },
        { { 65535, 65535, 65535 }, 30 },
        { { 1, 2, 3 }, 33 },
    };
    for (const Case& c : cases) {
        ChartSetForeColour(c.colour);
        const RGBColor want = TbClassicColor(c.classic, false);
        EXPECT_EQ(port.Port()->foreColor.red, want.red) << c.classic;
        EXPECT_EQ(port.Port()->foreColor.green, want.green) << c.classic;
        EXPECT_EQ(port.Port()->foreColor.blue, want.blue) << c.classic;
    }
    // Index 8 asks for a colour only where there is colour: here it is answered as is.
    static int asked = 0;
    // The picker is a plain function without captures, which is why the counter is static.
    ChartSetColourPicker([](const uint8_t*, RGBColor*) {
        ++asked;
        return true;
    });
    int32_t packed = 0;
    // False means that no colour was found, and the index itself comes back in packed.
    EXPECT_FALSE(ChartColourForIndex(8, nullptr, &packed));
    EXPECT_EQ(packed, 8);
    EXPECT_EQ(asked, 0);
    // Indices 1 to 7 are the classic colours at a depth class of 8 or less.
    ASSERT_TRUE(ChartColourForIndex(2, nullptr, &packed));
    // Packing keeps the high byte of each part, and unpacking repeats it: red 56683 is 0xDD6B and
    // returns as 0xDDDD. The exact match with the classic red then fails and gives 0.
    EXPECT_EQ(ChartClassicNumber(ChartPackedToRGB(packed)), 0) << "packed colours lose the low byte";
    EXPECT_EQ(uint32_t(packed) >> 8, 0xDD0806u);
    EXPECT_FALSE(ChartColourForIndex(12, nullptr, &packed));
    EXPECT_EQ(packed, 12);
    // The picker is kept globally and has to be taken away before other tests ask for index 8.
    ChartSetColourPicker(nullptr);
}

TEST(ChartDrawingTest, WithColourIndexEightAsksThePicker)
{
    StartedChart chart(true);
    static int asked = 0;
    ChartSetColourPicker([](const uint8_t*, RGBColor* c) {
        ++asked;
        *c = RGBColor { 0x1200, 0x3400, 0x5600 };
        return true;
    });
    int32_t packed = 0;
    EXPECT_TRUE(ChartColourForIndex(8, nullptr, &packed));
    EXPECT_EQ(asked, 1);
    // The high bytes 0x12, 0x34 and 0x56 fill the upper three bytes, and the lowest stays 0.
    EXPECT_EQ(uint32_t(packed), 0x12345600u);
    ChartSetColourPicker(nullptr);
}

TEST(ChartDrawingTest, ScreenDepthsAndPatterns)
{
    // The answer is a number of colours, 2 to the power of the depth: 8 bits give 256. Depth 0
    // counts as 1 bit, and 32 bits, whose count would not fit, give the largest 32-bit value.
    EXPECT_EQ(ChartScreenDepth(0), 2);
    EXPECT_EQ(ChartScreenDepth(1), 2);
    EXPECT_EQ(ChartScreenDepth(8), 256);
    EXPECT_EQ(uint32_t(ChartScreenDepth(32)), 0xFFFFFFFFu);
    const TbPattern grey = ChartPattern(kChartPatGrey);
    EXPECT_EQ(grey.rows[0], 0xAA);
    EXPECT_EQ(grey.rows[1], 0x55);
    const TbPattern dark = ChartPattern(kChartPatDarkGrey);
    // 0x77 and 0xDD have six of eight bits set, three quarters, against one half in the grey rows
    // 0xAA and 0x55.
    EXPECT_EQ(dark.rows[0], 0x77);
    EXPECT_EQ(dark.rows[1], 0xDD);
    // A byte is widened by repeating it, 0x80 * 257 = 0x8080; packing takes the high byte back, so
    // 0x0101 becomes 0x01.
    EXPECT_EQ(ChartPackedToRGB(int32_t(0x80FF0000u)).red, 0x8080);
    EXPECT_EQ(ChartRGBToPacked(RGBColor { 0x8080, 0xFFFF, 0x0101 }), int32_t(0x80FF0100u));
    // The system colours come from the look's fixed table, each byte times 257.
    const RGBColor window = ChartSystemColour(5);
    EXPECT_EQ(window.red % 257, 0);
    EXPECT_TRUE(ChartNewerSystem());
    uint8_t face[256] = {};
    int16_t height = 0;
    ASSERT_TRUE(ChartMenuFont(face, &height));
    // The name starts with its length byte, so a value above 0 means that a font name was filled
    // in.
    EXPECT_GT(face[0], 0);
    EXPECT_GT(height, 0);
    EXPECT_FALSE(ChartOpenHelp()) << "no help reference in the resources";
}

TEST(ChartDrawingTest, RotatedTextRecordedHoldsTheBitmapAndTheCommentedText)
{
    formtest::RecordingPort port(80, 80);
    ChartDocument doc = Document();
    doc.kind = kChartDocOutput;
    doc.recording = 1;
    const uint8_t text[] = "Sales";
    ChartDrawRotatedText(doc, 0, 40, 40, text, 5, 12, 1);
    // Only comments, bitmaps and texts are kept, in order, so that other recorded calls do not
    // disturb the comparison.
    std::vector<std::string> order;
    for (const formtest::DrawCall& c : port.Calls())
        if (c.what == "comment")
            order.push_back(std::to_string(c.verb));
        else if (c.what == "bits" || c.what == "text")
            order.push_back(c.what);
    // The bitmap comes before the text, and both lie between the comments 150 and 151, with 154
    // separating them.
    EXPECT_EQ(order, (std::vector<std::string> { "150", "bits", "154", "text", "151" }));
    // The text-begin comment turns the text by 90 degrees.
    for (const formtest::DrawCall& c : port.Calls())
        if (c.what == "comment" && c.verb == kChartCommentTextBegin) {
            // The size is checked before single bytes are read. Bytes 2 and 3 form a big-endian
            // number: 0 * 256 + 90.
            ASSERT_EQ(c.text.size(), 12u);
            EXPECT_EQ(uint8_t(c.text[2]), 0);
            EXPECT_EQ(uint8_t(c.text[3]), 90);
        }
    // The turned bitmap is taller than wide around the centre.
    int inkedAbove = 0, inkedBeside = 0;
    // The column through the centre must meet ink, while the row through it must be blank from 10
    // to 29, where a word written level could reach.
    for (int16_t v = 20; v < 60; ++v)
        inkedAbove += port.Pixel(40, v) != kWhite ? 1 : 0;
    for (int16_t h = 10; h < 30; ++h)
        inkedBeside += port.Pixel(h, 40) != kWhite ? 1 : 0;
    EXPECT_GT(inkedAbove, 0);
    EXPECT_EQ(inkedBeside, 0);
}

TEST(ChartDrawingTest, HandlesArePaintedAroundTheirPoints)
{
    formtest::RecordingPort port(30, 30);
    ChartPaintHandle(10, 10);
    // The square runs from 8 up to but not including 13, 5 pixels with 10 in the middle. The round
    // one is 6 wide, from 17 to 23.
    EXPECT_EQ(port.Calls().back().rect.top, 8);
    EXPECT_EQ(port.Calls().back().rect.bottom, 13);
    ChartPaintRoundHandle(20, 20);
    EXPECT_EQ(port.Calls().back().what, "oval");
    EXPECT_EQ(port.Calls().back().rect.left, 17);
    EXPECT_EQ(port.Calls().back().rect.right, 23);
}

} // namespace

namespace {

// A document with a framed black rectangle (a 1/4 pt frame) and a 2 pt line.
void AddShapes(ChartDocument& doc)
{
    const int16_t solid = 10000;
    Handle rect = nullptr, line = nullptr;
    ASSERT_EQ(ChartNewObject(doc, kChartObjRect, &rect), 0);
    ASSERT_EQ(ChartNewObject(doc, kChartObjLine, &line), 0);
    auto* r = ChartObjectAs<ChartRectObject>(rect);
    // Document units are 1/1024 pt and v grows upward, so rows below the top are negative: -20 *
    // 1024 is window row 20. The rectangle covers rows 20 to 50 and columns 20 to 60.
    r->head.bounds = ChartDocRect { -20 * 1024, 20 * 1024, -50 * 1024, 60 * 1024 };
    r->fill.kind = 1;
    std::memcpy(r->fill.pattern, &solid, 2);
    r->line = Line(256);
    auto* l = ChartObjectAs<ChartLineObject>(line);
    l->line = Line(2048);
    // Both ends lie at window row 70, from column 20 to 90; with its 2-pixel pen the line inks
    // rows 69 and 70.
    l->first = ChartDocPoint { -70 * 1024, 20 * 1024 };
    l->second = ChartDocPoint { -70 * 1024, 90 * 1024 };
    l->head.bounds = ChartDocRect { l->first.v, l->first.h, l->second.v, l->second.h };
    ChartAddObject(doc, rect);
    ChartAddObject(doc, line);
}

TEST(ChartDrawingTest, AChartsPictureDrawsBackAsItsObjectsWithItsCommentsInOrder)
{
    // Pictures are played back through an installed drawer; the one found here is put back at the
    // end.
    const TbPictureDrawer previous = TbPictureDrawerSet(PictDraw);
    ChartDocument doc = Document();
    AddShapes(doc);
    formtest::RecordingPort drawn(120, 100);
    // The objects are first drawn directly, and this port later serves as the model for the
    // picture.
    ChartDrawObjectList(doc, ChartHandleOf(doc.objects));
    Handle picture = ChartMakePicture(doc, ChartHandleOf(doc.objects));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(drawn.Count("comment"), 0u) << "recording draws nothing into the port";

    // The recording left the port as it was: drawing goes on as before.
    EXPECT_FALSE(TbPictureRecording());
    EXPECT_EQ(drawn.Port()->pictureSave, nullptr);
    TbRect frame;
    // The frame follows the first 2 bytes of the picture as four 16-bit numbers: top, left,
    // bottom, right.
    std::memcpy(&frame.top, *picture + 2, 2);
    std::memcpy(&frame.left, *picture + 4, 2);
    std::memcpy(&frame.bottom, *picture + 6, 2);
    std::memcpy(&frame.right, *picture + 8, 2);
    // The shapes start at 20, and the picture adds a margin of 4 pixels: 20 - 4 = 16.
    EXPECT_EQ(frame.left, 16);
    EXPECT_EQ(frame.top, 16);

    // The new port takes over the drawing, so the first keeps its pixels for the comparison.
    formtest::RecordingPort back(120, 100);
    TbPictureDraw(picture, frame);
    int differing = 0;
    for (int16_t v = frame.top; v < frame.bottom; ++v)
        for (int16_t h = frame.left; h < frame.right; ++h)
            differing += drawn.Pixel(h, v) != back.Pixel(h, v) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "the picture shows what the objects drew";
    EXPECT_EQ(back.Pixel(40, 35), 0u) << "inside the rectangle";
    EXPECT_EQ(back.Pixel(50, 69), 0u) << "the 2-pixel line's upper row";
    EXPECT_EQ(back.Pixel(50, 70), 0u) << "and its lower row";
    EXPECT_EQ(back.Pixel(50, 71), kWhite);
    std::vector<std::string> comments;
    for (const formtest::DrawCall& c : back.Calls())
        if (c.what == "comment")
            comments.push_back(std::to_string(c.verb) + ":" + std::to_string(uint8_t(c.text[1])) + "/" +
                               std::to_string(uint8_t(c.text[3])));
    // Each framed object gives the width back to 1 after itself.
    EXPECT_EQ(comments, (std::vector<std::string> { "182:1/4", "182:1/1", "182:1/1", "182:1/1" }));

    // A recording inside another hands its calls on to the outer one.
    TbPictureRecordBegin(TbRect { 0, 0, 50, 50 });
    TbPictureRecordBegin(TbRect { 0, 0, 50, 50 });
    TbRectPaint(TbRect { 5, 5, 20, 20 });
    // The inner recording ends first; each end call hands back the picture begun last.
    Handle inner = TbPictureRecordEnd();
    Handle outer = TbPictureRecordEnd();
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(TbPictureRecordEnd(), nullptr) << "no recording left";
    formtest::RecordingPort check(60, 60);
    TbPictureDraw(outer, TbRect { 0, 0, 50, 50 });
    // The rectangle was painted while the inner recording was open, so black in the outer picture
    // shows that the call was passed on.
    EXPECT_EQ(check.Pixel(10, 10), 0u);
    TbHandleDispose(inner);
    TbHandleDispose(outer);
    TbHandleDispose(picture);
    // The objects belong to the document's list and are disposed of with it; the three pictures
    // are handles of the test's own.
    Handle list = ChartHandleOf(doc.objects);
    ChartDisposeObjectList(doc, &list);
    TbPictureDrawerSet(previous);
}

} // namespace

namespace {

TEST(ChartDrawingTest, ADeeperScreenRebuildsTheOffscreenPortAndTheColourSetUpOnce)
{
    StartedChart chart(true);
    // The hooks are plain functions without captures, so their counters are static.
    static int rebuilt = 0, menus = 0;
    TheChartDocumentHooks().RebuildColours = [](ChartDocument&) { ++rebuilt; };
    TheChartDocumentHooks().SetColourMenus = [](ChartDocument&) { ++menus; };
    // The chart starts at depth 1, so the first check finds a deeper screen and the second finds
    // nothing new. That is why both counters end at 1.
    ASSERT_EQ(chart.Globals().screenDepth, 1);
    ChartDocument doc = Document();
    ChartCheckScreenDepth(doc);
    EXPECT_EQ(chart.Globals().screenDepth, 32);
    EXPECT_NE(ChartOffscreenPort(), nullptr);
    EXPECT_EQ(ChartOffscreenPort()->portRect.left, -32000);
    // At 32 bits both the colour count and the depth class stand at 256.
    EXPECT_EQ(chart.Globals().mainScreenColours, 256);
    EXPECT_EQ(chart.Globals().depthClass, 256);
    ChartCheckScreenDepth(doc);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(menus, 1);
    // At a depth class above 8, colour indices are palette entries.
    int32_t packed = 0;
    // At a depth class of 8 or less index 2 gives the classic red; here it is looked up in a
    // palette, and without one the index comes back unchanged.
    EXPECT_FALSE(ChartColourForIndex(2, nullptr, &packed)) << "no palette";
    EXPECT_EQ(packed, 2);
    ChartCloseOffscreenPort();
    EXPECT_EQ(ChartOffscreenPort(), nullptr);
    // The hooks are global and would otherwise go on counting in later tests.
    TheChartDocumentHooks() = ChartDocumentHooks {};
}

} // namespace
