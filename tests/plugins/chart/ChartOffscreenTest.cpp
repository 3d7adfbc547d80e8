// Offscreen buffers: row bytes and the row limit, drawing into one-bit and 32-bit
// buffers, copies back into a port, trimming to the set pixels and rotation.
#include "plugins/chart/ChartOffscreen.h"

#include "plugins/chart/ChartCoordinates.h"
#include "tests/support/RecordingPort.h"

#include <gtest/gtest.h>

namespace {

// Allocates offscreen pixel buffers of several depths, draws into them, copies, trims and rotates
// them, and reads single pixels to see where the results land. Document() gives each test its own
// document with a reset view, which the buffer calls take along. PaintBox is the drawing callback
// and gets the rectangle to paint through its untyped argument. A buffer is created, used and
// disposed within the test that made it. Pixels are addressed column first, while rectangles list
// top, left, bottom, right.
ChartDocument Document()
{
    ChartDocument doc {};
    ChartResetView(doc);
    return doc;
}

// Paints the rectangle the argument points at.
void PaintBox(ChartDocument&, void* argument) { TbRectPaint(*static_cast<const TbRect*>(argument)); }

TEST(ChartOffscreenTest, RowBytesArePaddedToWordsAndLongRowsAreRefused)
{
    struct Case {
        int16_t depth;
        int16_t width;
        int32_t rowBytes;
    };
    // A row takes width times depth bits, rounded up to whole 16-bit words: 17 one-bit pixels need
    // two words, so 4 bytes. Near the limit, 2 x 32760 is 65520 bits or 8190 bytes and passes,
    // while 4 x 16381 is 65524 bits, rounds up to 8192 bytes and is refused. A rowBytes of 0 marks
    // a refused row.
    const Case cases[] = { { 1, 16, 2 }, { 1, 17, 4 }, { 1, 1, 2 }, { 8, 3, 4 }, { 32, 1, 4 }, { 32, 2047, 8188 },
                           { 1, 32767, 4096 }, { 2, 32760, 8190 }, { 32, 2048, 0 }, { 4, 16381, 0 } };
    ChartDocument doc = Document();
    for (const Case& c : cases) {
        EXPECT_EQ(ChartOffscreenRowBytes(c.depth, c.width), c.rowBytes) << c.depth << " x " << c.width;
        ChartOffscreen r {};
        // The rectangle is three rows high, so an accepted buffer has to hold three times its row
        // bytes.
        const OSErr e = ChartNewOffscreen(doc, false, c.depth, TbRect { 0, 0, 3, c.width }, &r);
        if (c.rowBytes == 0) {
            EXPECT_EQ(e, kChartErrRowTooLong) << c.depth << " x " << c.width;
            EXPECT_EQ(r.pixels, 0) << "nothing allocated";
            continue;
        }
        ASSERT_EQ(e, 0);
        EXPECT_EQ(r.rowBytes, c.rowBytes);
        EXPECT_EQ(r.size, c.rowBytes * 3);
        EXPECT_EQ(r.depth, c.depth);
        ChartDisposeOffscreen(&r);
        EXPECT_EQ(r.pixels, 0);
    }
    ChartOffscreen r {};
    // A depth of 3 and a rectangle without height count as bad arguments, with a different error
    // from that of a row that is too long.
    EXPECT_EQ(ChartNewOffscreen(doc, false, 3, TbRect { 0, 0, 3, 3 }, &r), paramErr);
    EXPECT_EQ(ChartNewOffscreen(doc, false, 1, TbRect { 0, 0, 0, 3 }, &r), paramErr);
}

TEST(ChartOffscreenTest, DrawingTrimmingAndCopyingAOneBitBuffer)
{
    // The port has to exist before the drawing starts, because the copy back goes into the current
    // port.
    formtest::RecordingPort port(60, 40);
    ChartDocument doc = Document();
    ChartOffscreen r {};
    ASSERT_EQ(ChartNewOffscreen(doc, false, 1, TbRect { 0, 0, 20, 40 }, &r), 0);
    TbRect trimmed { 1, 1, 1, 1 };
    ChartTrimOffscreen(doc, &trimmed, r);
    EXPECT_TRUE(TbRectIsEmpty(trimmed)) << "nothing set";

    TbForeColorSet(RGBColor { 0xFFFF, 0, 0 });
    // Covers columns 33 to 36 and rows 5 to 8. Column 32 begins a new 16-bit word of the row, so a
    // box starting one bit later shows up any error in the bit position.
    TbRect box { 5, 33, 9, 37 };
    ASSERT_TRUE(ChartDrawIntoOffscreen(doc, r, PaintBox, &box));
    EXPECT_EQ(ChartOffscreenPixel(r, 33, 5), 1u) << "red paint is dark enough to set";
    EXPECT_EQ(ChartOffscreenPixel(r, 32, 5), 0u);
    EXPECT_EQ(TbPortCurrent(), port.Port()) << "the port before is current again";
    ChartTrimOffscreen(doc, &trimmed, r);
    EXPECT_TRUE(TbRectEqual(trimmed, box)) << trimmed.top << "," << trimmed.left << "," << trimmed.bottom << "," << trimmed.right;

    // Copied at an offset, the set pixels arrive in the fore colour.
    TbForeColorSet(RGBColor { 0, 0, 0 });
    // Source and destination are both 40 wide and 20 high, so nothing is scaled and everything
    // moves by 10 both ways: the set pixel (33, 5) arrives at (43, 15), and the clear one at (32,
    // 5) leaves (42, 15) white.
    ASSERT_TRUE(ChartCopyFromOffscreen(doc, r, r.bounds, TbRect { 10, 10, 30, 50 }, kTbSrcOr, nullptr));
    EXPECT_EQ(port.Pixel(43, 15), 0u);
    EXPECT_EQ(port.Pixel(42, 15), 0xFFFFFFu);
    ChartDisposeOffscreen(&r);
}

TEST(ChartOffscreenTest, RotationKeepsPixelsAtZeroAndSwapsSidesAtNinety)
{
    ChartDocument doc = Document();
    for (const int16_t depth : { int16_t(1), int16_t(32) }) {
        ChartOffscreen r {};
        ASSERT_EQ(ChartNewOffscreen(doc, false, depth, TbRect { 0, 0, 6, 10 }, &r), 0);
        // A marker at the top-left corner and one pixel at the right edge.
        const uint32_t ink = depth == 1 ? 1u : 0xFF000000u;
        ChartSetOffscreenPixel(r, 0, 0, ink);
        ChartSetOffscreenPixel(r, 1, 0, ink);
        ChartSetOffscreenPixel(r, 9, 3, ink);

        ChartOffscreen same {};
        ASSERT_EQ(ChartRotateOffscreen(doc, 0, r, r.bounds, &same), 0);
        ASSERT_EQ(same.bounds.right, 10);
        ASSERT_EQ(same.bounds.bottom, 6);
        for (int16_t v = 0; v < 6; ++v)
            for (int16_t h = 0; h < 10; ++h)
                EXPECT_EQ(ChartOffscreenPixel(same, h, v), ChartOffscreenPixel(r, h, v)) << depth << ": " << h << "," << v;

        // A quarter turn counter-clockwise: 6 wide, 10 high; the top-left corner goes
        // to the bottom-left, the top row to the left column (read upward).
        ChartOffscreen turned {};
        ASSERT_EQ(ChartRotateOffscreen(doc, 90, r, r.bounds, &turned), 0);
        // These two checks compare differences, so they do not depend on where the turned bounds
        // start.
        EXPECT_EQ(turned.bounds.right - turned.bounds.left, 6) << depth;
        EXPECT_EQ(turned.bounds.bottom - turned.bounds.top, 10) << depth;
        // With a source 10 wide, the pixel at (h, v) moves to (v, 9 - h): (0, 0) goes to (0, 9),
        // (1, 0) to (0, 8) and (9, 3) to (3, 0).
        EXPECT_EQ(ChartOffscreenPixel(turned, 0, 9), ink) << depth;
        EXPECT_EQ(ChartOffscreenPixel(turned, 0, 8), ink) << depth;
        EXPECT_EQ(ChartOffscreenPixel(turned, 3, 0), ink) << depth << ": the right edge goes to the top";
        // The three position checks alone would miss stray ink, so the whole turned buffer is
        // counted as well.
        int set = 0;
        for (int16_t v = 0; v < 10; ++v)
            for (int16_t h = 0; h < 6; ++h)
                set += ChartOffscreenPixel(turned, h, v) == ink;
        EXPECT_EQ(set, 3) << depth << ": no pixel lost or made";
        ChartDisposeOffscreen(&same);
        ChartDisposeOffscreen(&turned);
        ChartDisposeOffscreen(&r);
    }
}

TEST(ChartOffscreenTest, ACopyBetweenBuffersAndDeeperBuffersOffTheScreensDepth)
{
    ChartDocument doc = Document();
    ChartOffscreen bits {}, colour {}, sixteen {};
    ASSERT_EQ(ChartNewOffscreen(doc, false, 1, TbRect { 0, 0, 8, 8 }, &bits), 0);
    ASSERT_EQ(ChartNewOffscreen(doc, false, 32, TbRect { 0, 0, 8, 8 }, &colour), 0);
    ASSERT_EQ(ChartNewOffscreen(doc, false, 16, TbRect { 0, 0, 8, 8 }, &sixteen), 0);
    ChartSetOffscreenPixel(bits, 2, 3, 1);
    ASSERT_TRUE(ChartCopyOffscreen(doc, bits, colour, bits.bounds, colour.bounds, kTbSrcCopy, nullptr));
    // The mask leaves the top byte of the 32-bit pixel out of the comparison, so just the colour
    // part has to match.
    EXPECT_EQ(ChartOffscreenPixel(colour, 2, 3) & 0xFFFFFFu, 0u) << "set bits black";
    EXPECT_EQ(ChartOffscreenPixel(colour, 3, 3) & 0xFFFFFFu, 0xFFFFFFu);
    // A 16-bit buffer is not the screen's depth: nothing is drawn or copied.
    TbRect box { 0, 0, 8, 8 };
    EXPECT_FALSE(ChartDrawIntoOffscreen(doc, sixteen, PaintBox, &box));
    EXPECT_EQ(ChartOffscreenPixel(sixteen, 1, 1), 0u);
    EXPECT_FALSE(ChartCopyOffscreen(doc, bits, sixteen, bits.bounds, sixteen.bounds, kTbSrcCopy, nullptr));
    ChartDisposeOffscreen(&bits);
    ChartDisposeOffscreen(&colour);
    ChartDisposeOffscreen(&sixteen);
}

} // namespace
