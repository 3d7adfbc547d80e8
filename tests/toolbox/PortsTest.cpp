/*
 * Draws through the toolbox's port calls into small in-memory surfaces and reads the pixels back
 * to check shapes, modes, clipping, text, bit copies, scrolling and colours. Most tests open a
 * ScopedPort, which becomes the current port, so the drawing calls name no target and pick up pen,
 * colours and clip from it. Expected results come from hand-worked pixels, from region arithmetic
 * or from a second drawing. When the scope ends the port closes and the earlier current port
 * returns, which keeps one test's settings out of the next.
 */
#include "toolbox/Ports.h"

#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using porttest::CountOther;
using porttest::ScopedPort;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF;
// Port colours have 16 bits per channel and pixels read back have 8, so 0xFFFF here matches 0xFF
// in the constants above.
const RGBColor kRgbRed { 0xFFFF, 0, 0 };
const RGBColor kRgbBlue { 0, 0, 0xFFFF };

// Arguments run top, left, bottom, right, whereas p.at() takes the horizontal coordinate first.
TbRect R(int16_t top, int16_t left, int16_t bottom, int16_t right) { return TbRect { top, left, bottom, right }; }

TEST(PortsTest, PaintFillsExactlyTheRectangleInTheForeColor)
{
    ScopedPort p(20, 20);
    TbForeColorSet(kRgbRed);
    // Covers rows 5 to 9 and columns 4 to 11, so at(4, 5) and at(11, 9) are its first and last
    // pixels.
    TbRectPaint(R(5, 4, 10, 12));
    EXPECT_EQ(p.at(4, 5), kRed);
    EXPECT_EQ(p.at(11, 9), kRed);
    // Right and bottom edges lie outside.
    EXPECT_EQ(p.at(12, 9), kWhite);
    EXPECT_EQ(p.at(11, 10), kWhite);
    EXPECT_EQ(p.at(3, 5), kWhite);
    EXPECT_EQ(CountOther(p.port(), R(5, 4, 10, 12), kRed), 0);
    EXPECT_EQ(CountOther(p.port(), R(0, 0, 5, 20), kWhite), 0);
}

TEST(PortsTest, FrameUsesThePenSizeInsideTheRectangle)
{
    ScopedPort p(20, 20);
    // The pen is 2 wide and 1 high and hangs inward from the edges. The frame therefore inks
    // columns 2, 3, 10 and 11 and rows 2 and 11, and leaves the inside clear.
    TbPenSetSize(2, 1);
    TbRectFrame(R(2, 2, 12, 12));
    EXPECT_EQ(p.at(2, 2), kBlack);
    EXPECT_EQ(p.at(3, 5), kBlack);  // two pixels wide at the left
    EXPECT_EQ(p.at(4, 5), kWhite);
    EXPECT_EQ(p.at(5, 2), kBlack);  // one pixel high at the top
    EXPECT_EQ(p.at(5, 3), kWhite);
    EXPECT_EQ(p.at(10, 5), kBlack);
    EXPECT_EQ(p.at(9, 5), kWhite);
    EXPECT_EQ(p.at(12, 5), kWhite);
    EXPECT_EQ(CountOther(p.port(), R(3, 4, 11, 10), kWhite), 0);
}

TEST(PortsTest, EraseAndInvertUseBackColorAndInversion)
{
    ScopedPort p(20, 20);
    TbRectPaint(R(0, 0, 20, 20));
    // The upper half is now erased to blue over the black. Inverting everything then turns blue
    // 0x0000FF into 0xFFFF00 and the black lower half into white.
    TbBackColorSet(kRgbBlue);
    TbRectErase(R(0, 0, 10, 20));
    EXPECT_EQ(p.at(5, 5), kBlue);
    TbRectInvert(R(0, 0, 20, 20));
    EXPECT_EQ(p.at(5, 5), 0xFFFF00u);
    EXPECT_EQ(p.at(5, 15), kWhite);
}

TEST(PortsTest, TheHiddenModeAndTheEraseSwitchLeaveThePixels)
{
    ScopedPort p(20, 20);
    TbRectPaint(R(0, 0, 20, 20));
    // Shapes, text and bits in the hidden mode change nothing.
    TbForeColorSet(kRgbRed);
    TbPenSetMode(kTbHidden);
    TbRectPaint(R(2, 2, 8, 8));
    TbPenSetLocation(2, 18);
    TbLineDrawToPoint(18, 18);
    TbTextSetMode(kTbHidden);
    TbPenSetLocation(2, 15);
    TbTextDrawBytes("Hi", 0, 2);
    EXPECT_GT(p.port().penLocation.h, 2) << "the pen still moves past the text";
    // White source pixels over a black field: if the hidden copy wrote anything, it would show in
    // the count of pixels that are not black.
    const uint32_t white[4] = { 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu };
    TbBitMap bits;
    bits.baseAddr = reinterpret_cast<const uint8_t*>(white);
    bits.rowBytes = 8;
    bits.bounds = R(0, 0, 2, 2);
    bits.depth = 32;
    TbBitsCopy(bits, bits.bounds, R(10, 10, 14, 14), kTbHidden, nullptr);
    EXPECT_EQ(CountOther(p.port(), R(0, 0, 20, 20), kBlack), 0);
    // Erasing while the switch is on changes nothing; off again it erases.
    p.port().eraseSuppressed = true;
    TbRectErase(R(0, 0, 10, 10));
    EXPECT_EQ(p.at(5, 5), kBlack);
    p.port().eraseSuppressed = false;
    TbRectErase(R(0, 0, 10, 10));
    EXPECT_EQ(p.at(5, 5), kWhite);
}

TEST(PortsTest, ClipAndOriginLimitAndMoveDrawing)
{
    ScopedPort p(20, 20);
    TbClipSetRect(R(0, 0, 10, 10));
    TbRectPaint(R(5, 5, 15, 15));
    EXPECT_EQ(p.at(9, 9), kBlack);
    EXPECT_EQ(p.at(10, 10), kWhite);
    EXPECT_EQ(p.at(12, 6), kWhite);

    // The clip is opened wide before the origin moves. The next rectangle lies far outside the old
    // 10 by 10 clip, and the test is about the origin alone.
    TbClipSetRect(R(-32767, -32767, 32767, 32767));
    TbPortSetOrigin(100, 200);
    EXPECT_EQ(p.port().portRect.left, 100);
    EXPECT_EQ(p.port().portRect.top, 200);
    TbForeColorSet(kRgbRed);
    // With the origin at h 100 and v 200, local (118, 218) is surface pixel (18, 18).
    TbRectPaint(R(218, 118, 220, 120));
    EXPECT_EQ(porttest::PixelAt(p.port().surface, 18, 18), kRed);
    // The point is given as v 200, h 100, the port's new top left corner, which still lies at
    // global (0, 0).
    TbPoint pt { 200, 100 };
    TbPortLocalToGlobal(&pt);
    EXPECT_EQ(pt.h, 0);
    EXPECT_EQ(pt.v, 0);
}

TEST(PortsTest, PatternsAndModes)
{
    ScopedPort p(16, 16);
    TbForeColorSet(kRgbRed);
    TbBackColorSet(kRgbBlue);
    TbPenSetPattern(kTbPatGray);
    TbRectPaint(R(0, 0, 8, 8));
    // Gray: bit 7 of row 0 set, so (0,0) fore and (1,0) back; row 1 the other way.
    EXPECT_EQ(p.at(0, 0), kRed);
    EXPECT_EQ(p.at(1, 0), kBlue);
    EXPECT_EQ(p.at(0, 1), kBlue);
    EXPECT_EQ(p.at(1, 1), kRed);

    TbPenSetMode(kTbPatOr);
    TbRectPaint(R(8, 8, 16, 16));
    // The pattern is anchored to the port and not to the rectangle: column 8 and row 8 fall on bit
    // 7 of row 0 again, which is set.
    EXPECT_EQ(p.at(8, 8), kRed);
    EXPECT_EQ(p.at(9, 8), kWhite); // or-mode leaves 0 bits alone

    TbPenSetMode(kTbPatXor);
    // With every pattern bit set, xor inverts the whole rectangle, so painting it twice restores
    // both the white and the red pixels.
    TbPenSetPattern(kTbPatBlack);
    TbRectPaint(R(8, 8, 16, 16));
    EXPECT_EQ(p.at(9, 8), kBlack);
    TbRectPaint(R(8, 8, 16, 16));
    EXPECT_EQ(p.at(9, 8), kWhite);
    EXPECT_EQ(p.at(8, 8), kRed);

    TbPenReset();
    EXPECT_EQ(p.port().penMode, kTbPatCopy);
    EXPECT_EQ(p.port().penSize.h, 1);
}

TEST(PortsTest, LinesCoverBothEnds)
{
    ScopedPort p(20, 20);
    TbPenSetLocation(2, 5);
    // The end point is inked too: with a pen one pixel wide the line covers columns 2 to 10 of row
    // 5.
    TbLineDrawToPoint(10, 5);
    EXPECT_EQ(p.at(2, 5), kBlack);
    EXPECT_EQ(p.at(10, 5), kBlack);
    EXPECT_EQ(p.at(11, 5), kWhite);
    EXPECT_EQ(p.at(5, 6), kWhite);
    EXPECT_EQ(p.port().penLocation.h, 10);
    // Relative drawing starts where the last line left the pen, so this one runs from (10, 5) to
    // (10, 9).
    TbLineDrawRelative(0, 4);
    EXPECT_EQ(p.at(10, 9), kBlack);
    EXPECT_EQ(p.at(10, 10), kWhite);
}

// The replacement routines below are lambdas without captures, so they record their calls in these
// two variables.
std::vector<TbDrawVerb> gVerbs;
int gMeasures = 0;

TEST(PortsTest, ReplacedRoutinesAreCalledInsteadOfTheStandardOnes)
{
    ScopedPort p(20, 20);
    TbDrawingRoutines table;
    // Filling the table with the defaults first gives every slot a value before two of them are
    // replaced.
    TbDrawingRoutinesDefault(&table);
    table.rect = [](TbDrawVerb verb, const TbRect&) { gVerbs.push_back(verb); };
    table.textMeasure = [](const char*, int16_t count) -> int16_t {
        ++gMeasures;
        return int16_t(count * 7);
    };
    // The port keeps a pointer to the table. The table is declared after the port and so is
    // destroyed before it, which is why the pointer is cleared again further down.
    p.port().routines = &table;
    gVerbs.clear();
    TbRectPaint(R(0, 0, 20, 20));
    TbRectFrame(R(0, 0, 20, 20));
    TbRectFillPattern(R(0, 0, 20, 20), kTbPatGray);
    EXPECT_EQ(gVerbs, (std::vector<TbDrawVerb> { kTbVerbPaint, kTbVerbFrame, kTbVerbFill }));
    // The replacement only notes the verb and draws nothing, so a white port proves that the
    // standard rectangle routine did not run as well.
    EXPECT_EQ(CountOther(p.port(), R(0, 0, 20, 20), kWhite), 0);
    // Three characters at the replacement's 7 pixels each.
    EXPECT_EQ(TbTextMeasureBytes("abc", 0, 3), 21);
    EXPECT_EQ(gMeasures, 1);

    // A slot left null falls back on the standard routine.
    table.oval = nullptr;
    TbOvalPaint(R(0, 0, 20, 20));
    EXPECT_EQ(p.at(10, 10), kBlack);

    p.port().routines = nullptr;
    TbRectPaint(R(0, 0, 2, 2));
    EXPECT_EQ(p.at(0, 0), kBlack);
    // The last paint went through the standard routine, so the recorded list has not grown.
    EXPECT_EQ(gVerbs.size(), 3u);
}

TEST(PortsTest, RegionsAreRectangleSets)
{
    TbScopedRegion a, b, out;
    TbRegionSetRect(a, R(0, 0, 10, 10));
    TbRegionSetRect(b, R(5, 5, 15, 15));
    TbRegionUnion(a, b, out);
    EXPECT_TRUE(TbPointInRegion(TbPoint { 12, 12 }, out));
    EXPECT_TRUE(TbPointInRegion(TbPoint { 2, 2 }, out));
    // This point is inside the bounding box of the union but in neither rectangle, so a test
    // against the box alone would give the wrong answer.
    EXPECT_FALSE(TbPointInRegion(TbPoint { 12, 2 }, out));
    EXPECT_TRUE(TbRectEqual(out->bounds, R(0, 0, 15, 15)));
    TbRegionDifference(a, b, out);
    EXPECT_TRUE(TbPointInRegion(TbPoint { 2, 2 }, out));
    // Row 6, column 6 lies in the overlap, which the difference takes out of the first rectangle.
    EXPECT_FALSE(TbPointInRegion(TbPoint { 6, 6 }, out));
    TbRegionIntersect(a, b, out);
    EXPECT_TRUE(TbRectEqual(out->bounds, R(5, 5, 10, 10)));
    EXPECT_TRUE(TbRectIntersectsRegion(R(9, 9, 20, 20), out));
    // The two areas meet only at the corner (10, 10). Right and bottom edges are outside, so they
    // share no pixel.
    EXPECT_FALSE(TbRectIntersectsRegion(R(10, 10, 20, 20), out));
    TbRegionSetOval(out, R(0, 0, 20, 20));
    EXPECT_TRUE(TbPointInRegion(TbPoint { 10, 10 }, out));
    // The corners of an oval's box belong to the box and not to the oval.
    EXPECT_FALSE(TbPointInRegion(TbPoint { 0, 0 }, out));
    EXPECT_FALSE(TbPointInRegion(TbPoint { 19, 19 }, out));
    TbRegionDifference(a, a, out);
    EXPECT_TRUE(TbRegionIsEmpty(out));
}

TEST(PortsTest, ScrollMovesPixelsAndErasesWhatIsLeft)
{
    ScopedPort p(20, 20);
    TbForeColorSet(kRgbRed);
    TbRectPaint(R(0, 0, 2, 20));
    TbBackColorSet(kRgbBlue);
    TbScopedRegion update;
    // Moves everything 3 pixels right and 0 down. The red band in rows 0 and 1 now starts at
    // column 3, and columns 0 to 2 are erased over the full height, also below the band.
    TbRectScroll(R(0, 0, 20, 20), 3, 0, update);
    EXPECT_EQ(p.at(3, 0), kRed);
    EXPECT_EQ(p.at(19, 1), kRed);
    EXPECT_EQ(p.at(2, 0), kBlue);
    EXPECT_EQ(p.at(2, 10), kBlue);
    // This pixel was moved and not erased, so it keeps its old white instead of taking the blue
    // back colour.
    EXPECT_EQ(p.at(3, 10), kWhite);
    EXPECT_TRUE(TbRectEqual(update->bounds, R(0, 0, 20, 3)));
}

// A port whose rectangle is larger than its surface scrolls only the pixels it has.
TEST(PortsTest, ScrollStaysInsideTheSurface)
{
    ScopedPort p(20, 20);
    TbForeColorSet(kRgbRed);
    TbRectPaint(R(0, 0, 2, 20));
    p.port().portRect = R(0, 0, 400, 600);
    TbScopedRegion update;
    // Moves 4 right and 6 down, so the red rows 0 and 1 land in rows 6 and 7 from column 4 on.
    TbRectScroll(R(0, 0, 400, 600), 4, 6, update);
    p.port().portRect = R(0, 0, 20, 20);
    EXPECT_EQ(p.at(5, 0), kWhite);
    EXPECT_EQ(p.at(4, 6), kRed);
    EXPECT_EQ(p.at(5, 9), kWhite);
    // The uncovered pixels form an L, rows 0 to 5 and columns 0 to 3, and the box around an L is
    // the whole surface. It must not grow to the 400 by 600 port rectangle.
    EXPECT_TRUE(TbRectEqual(update->bounds, R(0, 0, 20, 20)));
}

// Sweeps of a whole turn or more paint the oval, however many turns they ask.
// Painted ovals and round rectangles ink exactly the pixels of their regions, and
// their frames the region less the region inset by the pen, over random rectangles
// that also reach past the port.
TEST(PortsTest, OvalsAndRoundRectanglesInkTheirRegions)
{
    // A fixed seed makes a failure repeatable. The arithmetic is unsigned, so it wraps without
    // undefined behaviour, and the shift drops the low bits, which repeat with short periods in
    // this kind of generator.
    uint32_t seed = 36;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    constexpr int kW = 48, kH = 40;
    int mismatched = 0;
    for (int k = 0; k < 300; ++k) {
        // Left runs from -8 to 47 and top from -8 to 39, so some shapes start outside the port.
        // Adding 1 to the random width and height below keeps each rectangle from being empty.
        const int16_t left = int16_t(next(kW + 8) - 8), top = int16_t(next(kH + 8) - 8);
        const TbRect r = R(top, left, int16_t(top + 1 + next(kH)), int16_t(left + 1 + next(kW)));
        const int16_t ow = int16_t(next(40)), oh = int16_t(next(40));
        const int kind = k % 4; // oval, round rectangle, and their frames
        ScopedPort p(kW, kH);
        host::Region shape;
        const host::RegionRect box { r.left, r.top, r.right, r.bottom };
        if (kind == 0 || kind == 2) {
            shape = host::Region::FromEllipse(box);
            if (kind == 2) {
                TbPenSetSize(2, 3);
                // The region for the hole is inset by the pen, 2 at the sides and 3 at top and
                // bottom. In rectangles under 4 wide or 6 high the inset edges cross, so shapes
                // that are all frame are tried as well.
                shape = host::Region::Combine(shape, host::Region::FromEllipse({ box.left + 2, box.top + 3, box.right - 2, box.bottom - 3 }),
                                              host::Region::Op::kDiff);
                TbOvalFrame(r);
            } else {
                TbOvalPaint(r);
            }
        } else {
            shape = host::Region::FromRoundRect(box, ow, oh);
            if (kind == 3) {
                // The pen is 1 by 1 here, as no size was set. Taking one pixel off each side
                // shortens the corner diameters by two, for example from 10 to 8.
                shape = host::Region::Combine(
                    shape, host::Region::FromRoundRect({ box.left + 1, box.top + 1, box.right - 1, box.bottom - 1 }, ow - 2, oh - 2),
                    host::Region::Op::kDiff);
                TbRoundRectFrame(r, ow, oh);
            } else {
                TbRoundRectPaint(r, ow, oh);
            }
        }
        int differing = 0;
        for (int v = 0; v < kH; ++v)
            for (int h = 0; h < kW; ++h)
                differing += (p.at(h, v) == kBlack) != shape.Contains(h, v);
        mismatched += differing != 0;
        EXPECT_EQ(differing, 0) << "kind " << kind << " (" << r.left << "," << r.top << ")-(" << r.right << ","
                                << r.bottom << ") corners " << ow << "x" << oh;
    }
    EXPECT_EQ(mismatched, 0);
}

// A pattern transfer over an area larger than the surface touches only the surface.
TEST(PortsTest, APatternTransferStaysInsideTheSurface)
{
    ScopedPort p(8, 8);
    // Region rectangles run left, top, right, bottom, unlike TbRect. This one sticks out on all
    // four sides of the 8 by 8 surface.
    const host::Region area = host::Region::FromRect({ -4, -4, 40, 40 });
    TbTransferPattern(p.port().surface, area, kTbPatBlack, kTbPatCopy, RGBColor { 0, 0, 0 }, RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    EXPECT_EQ(CountOther(p.port(), R(0, 0, 8, 8), kBlack), 0);
    // This area ends left of column 0, so after clipping nothing remains to be transferred.
    TbTransferPattern(p.port().surface, host::Region::FromRect({ -20, 3, -1, 5 }), kTbPatBlack, kTbHilite,
                      RGBColor { 0, 0, 0 }, RGBColor { 0, 0, 0 });
    EXPECT_EQ(CountOther(p.port(), R(0, 0, 8, 8), kBlack), 0) << "nothing of the surface was in the area";
}

TEST(PortsTest, ArcsOfMoreThanATurnAreTheOval)
{
    ScopedPort oval(40, 30);
    TbOvalPaint(R(3, 2, 27, 38));
    // 32767 is 91 turns and 7 degrees, so a sweep reduced modulo 360 would paint a sliver. -32768
    // has no positive counterpart in 16 bits, so its size cannot be taken in an int16_t.
    for (int16_t sweep : { 360, 720, 32767, -360, -32768 }) {
        ScopedPort arc(40, 30);
        TbArcPaint(R(3, 2, 27, 38), 45, sweep);
        int differing = 0;
        for (int v = 0; v < 30; ++v)
            for (int h = 0; h < 40; ++h)
                differing += arc.at(h, v) != oval.at(h, v);
        EXPECT_EQ(differing, 0) << sweep;
    }
}

// A framed arc inks the pen's band along the oval and nothing else: no stray pixels
// where the sweep's radii end, none on the far side, and every inked pixel touches
// another.
TEST(PortsTest, AFramedArcInksOnlyThePensBandOfItsSweep)
{
    struct Case {
        int16_t start, sweep, pen;
    };
    const TbRect r = R(4, 6, 44, 66); // centre (36, 24), radii 30 and 20
    // A negative sweep runs anticlockwise: from -90 by -90 covers the lower left quarter, with its
    // middle at -135 degrees, the same direction as 225.
    const Case cases[] = { { 0, 180, 1 }, { 90, 180, 1 }, { 180, 180, 2 }, { -90, -90, 1 }, { 45, 90, 3 } };
    for (const Case& c : cases) {
        ScopedPort p(72, 48);
        TbPenSetSize(c.pen, c.pen);
        TbArcFrame(r, c.start, c.sweep);
        TbRect inner = r;
        TbRectInset(&inner, c.pen, c.pen);
        // The band is the oval's region less the oval inset by the pen, the widest area in which
        // the frame may leave ink.
        const host::Region band = host::Region::Combine(host::Region::FromEllipse({ r.left, r.top, r.right, r.bottom }),
            host::Region::FromEllipse({ inner.left, inner.top, inner.right, inner.bottom }), host::Region::Op::kDiff);
        int outsideBand = 0, isolated = 0, inked = 0;
        // The range check comes first because the neighbour searches below step over the port's
        // edges, and reading a pixel does no check of its own.
        auto black = [&](int h, int v) { return h >= 0 && h < 72 && v >= 0 && v < 48 && p.at(h, v) == kBlack; };
        // Ink within `d` pixels of the oval's point at `angle` degrees (0 at the top, clockwise).
        auto inkNear = [&](double angle, int d) {
            const double a = angle * M_PI / 180;
            // The radii are half a pixel short of 30 and 20, which puts the point in the outermost
            // ring of ink. At 90 degrees it comes out near (65.5, 24).
            const int h = int(std::lround(36 + 29.5 * std::sin(a))), v = int(std::lround(24 - 19.5 * std::cos(a)));
            for (int dv = -d; dv <= d; ++dv)
                for (int dh = -d; dh <= d; ++dh)
                    if (black(h + dh, v + dv))
                        return true;
            return false;
        };
        for (int v = 0; v < 48; ++v)
            for (int h = 0; h < 72; ++h) {
                if (!black(h, v))
                    continue;
                ++inked;
                outsideBand += !band.Contains(h, v);
                bool touches = false;
                for (int dv = -1; dv <= 1; ++dv)
                    for (int dh = -1; dh <= 1; ++dh)
                        touches = touches || ((dh != 0 || dv != 0) && black(h + dh, v + dv));
                isolated += !touches;
            }
        const std::string what = std::to_string(c.start) + "+" + std::to_string(c.sweep) + " pen " + std::to_string(c.pen);
        EXPECT_GT(inked, 0) << what;
        EXPECT_EQ(outsideBand, 0) << what;
        EXPECT_EQ(isolated, 0) << what;
        // The middle of the sweep has to carry ink and the point opposite must not. For 0+180
        // these are 90 and 270 degrees, right and left. The wider distance of 4 on the empty side
        // makes that check the stricter one.
        const double middle = c.start + c.sweep / 2.0;
        EXPECT_TRUE(inkNear(middle, 2)) << what;
        EXPECT_FALSE(inkNear(middle + 180, 4)) << what;
        // Nothing along the radii inside the oval: its centre stays clear.
        EXPECT_EQ(CountOther(p.port(), R(16, 28, 33, 45), kWhite), 0) << what;
    }
}

TEST(PortsTest, TextIsMeasuredAndDrawnAtThePen)
{
    ScopedPort p(80, 30);
    TbTextSetSize(12);
    int16_t narrow = TbTextMeasureBytes("iii", 0, 3);
    int16_t wide = TbTextMeasureBytes("WWW", 0, 3);
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
    // The first byte is the length, so this is the same text as "WWW" and must measure the same.
    const unsigned char pascal[] = { 3, 'W', 'W', 'W' };
    EXPECT_EQ(TbTextMeasurePascal(pascal), wide);
    TbFontInfo info;
    TbFontGetMetrics(&info);
    EXPECT_GT(info.ascent, 5);
    EXPECT_GT(info.descent, 0);

    // The pen stands on the baseline, so the letters rise from row 20 by up to the ascent. Drawing
    // then moves the pen right by exactly the measured width.
    TbPenSetLocation(2, 20);
    TbTextDrawPascal(pascal);
    EXPECT_EQ(p.port().penLocation.h, 2 + wide);
    EXPECT_GT(CountOther(p.port(), R(int16_t(20 - info.ascent), 2, 20, int16_t(2 + wide)), kWhite), 10);
    // The area that must stay white begins two columns after the pen's end, which leaves room for
    // a glyph's edge to reach slightly past its width.
    EXPECT_EQ(CountOther(p.port(), R(0, int16_t(4 + wide), 30, 80), kWhite), 0);
    EXPECT_EQ(TbTextMeasureBytes("abc", 0, 0), 0);
}

// A text breaks into lines after the last space that lets a line fit, at a carriage
// return, and inside a word only when the word alone is wider than the box; drawn in a
// box, each line stands centred below the one before.
TEST(PortsTest, TextBreaksIntoLinesThatFitTheBoxAndIsDrawnInThem)
{
    ScopedPort p(120, 60);
    TbTextSetSize(12);
    // Each entry is a start offset and a length into the text. Turning them into strings shows
    // which line keeps the space at a break: it stays at the end of the line before it, while a
    // carriage return is in neither line.
    auto lines = [](const char* text, int16_t width) {
        std::vector<std::string> out;
        for (const auto& [first, n] : TbTextBoxLines(text, int16_t(std::strlen(text)), width))
            out.emplace_back(text + first, size_t(n));
        return out;
    };
    const int16_t two = TbTextMeasureBytes("aa bb", 0, 5);
    // The widest of the three words: each fits alone, no two do.
    const int16_t one = std::max({ TbTextMeasureBytes("aa", 0, 2), TbTextMeasureBytes("bb", 0, 2),
                                   TbTextMeasureBytes("cc", 0, 2) });
    // Eight of these letters have no space to break at, so a box just wide enough for four has to
    // split them four and four.
    const int16_t wW = TbTextMeasureBytes("WWWW", 0, 4);
    const struct {
        const char* text;
        int16_t width;
        std::vector<std::string> expected;
    } cases[] = {
        { "aa bb cc", int16_t(two + 1), { "aa bb ", "cc" } },
        { "aa bb cc", one, { "aa ", "bb ", "cc" } },
        { "aa bb cc", int16_t(TbTextMeasureBytes("aa bb cc", 0, 8)), { "aa bb cc" } },
        { "aa\rbb", 1000, { "aa", "bb" } },
        { "WWWWWWWW", wW, { "WWWW", "WWWW" } },
        { "W", 1, { "W" } },
    };
    // The last case is a letter wider than its box. It still gets a line of its own, since a line
    // has to take at least one character for the breaking to move on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, lines(c.text, c.width));
    }
    // An empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(TbTextBoxLines("", 0, 10).empty());

    TbFontInfo info;
    TbFontGetMetrics(&info);
    const int16_t height = int16_t(info.ascent + info.descent);
    // Exactly two lines high and just wide enough for "aa bb", so the text breaks into "aa bb "
    // and "cc".
    const TbRect box = R(0, 0, int16_t(2 * height), int16_t(two + 1));
    TbTextDrawInBox("aa bb cc", 8, box);
    EXPECT_GT(CountOther(p.port(), R(0, 0, height, box.right), kWhite), 5) << "the first line";
    const int16_t cc = TbTextMeasureBytes("cc", 0, 2);
    // Centring leaves equal space on both sides. The check of the empty part stops one column
    // before this, so a glyph edge or a rounding step does not fail it.
    const int16_t left = int16_t((box.right - cc) / 2);
    EXPECT_GT(CountOther(p.port(), R(height, left, int16_t(2 * height), int16_t(left + cc)), kWhite), 5)
        << "the second line, centred";
    EXPECT_EQ(CountOther(p.port(), R(height, 0, int16_t(2 * height), int16_t(left - 1)), kWhite), 0);
    EXPECT_EQ(CountOther(p.port(), R(int16_t(2 * height), 0, 60, 120), kWhite), 0) << "nothing below the box's lines";
}

TEST(PortsTest, BitsCopyInModesAndThroughAMask)
{
    ScopedPort p(20, 20);
    TbBackColorSet(kRgbBlue);
    TbRectErase(R(0, 0, 20, 20));
    // The back colour returns to white so that the copy mode below writes white under clear bits,
    // which can be told apart from the blue field.
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    // 8 x 2, one bit per pixel: row 0 = 1010 0000, row 1 = 1111 1111.
    const uint8_t image[2] = { 0xA0, 0xFF };
    // The depth is left at its default, and the image is read as one bit per pixel, eight pixels
    // to each one-byte row.
    TbBitMap bm;
    bm.baseAddr = image;
    bm.rowBytes = 1;
    bm.bounds = R(0, 0, 2, 8);
    // Or mode inks only the set bits: 0xA0 blackens columns 0 and 2 of the first row, and column 1
    // keeps its blue.
    TbBitsCopy(bm, bm.bounds, R(0, 0, 2, 8), kTbSrcOr, nullptr);
    EXPECT_EQ(p.at(0, 0), kBlack);
    EXPECT_EQ(p.at(1, 0), kBlue);
    EXPECT_EQ(p.at(2, 0), kBlack);
    EXPECT_EQ(p.at(7, 1), kBlack);

    // Copy mode writes both kinds of bit, so the clear column 1 turns white here instead of
    // staying blue.
    TbBitsCopy(bm, bm.bounds, R(4, 0, 6, 8), kTbSrcCopy, nullptr);
    EXPECT_EQ(p.at(1, 4), kWhite);

    // Scaled to double size.
    TbBitsCopy(bm, bm.bounds, R(10, 0, 14, 16), kTbSrcCopy, nullptr);
    // Each source pixel becomes a 2 by 2 block: source (0, 0) fills columns 0 and 1 of rows 10 and
    // 11, and the clear source (1, 0) starts at column 2.
    EXPECT_EQ(p.at(0, 10), kBlack);
    EXPECT_EQ(p.at(1, 11), kBlack);
    EXPECT_EQ(p.at(2, 10), kWhite);

    const uint8_t maskBits[2] = { 0x80, 0x00 };
    // Copying bm gives the mask the same size and row bytes; only the bits are exchanged. They let
    // through the top left pixel and nothing else.
    TbBitMap mask = bm;
    mask.baseAddr = maskBits;
    // A pixel's bit is its index into this table, so set bits come out green and clear ones red.
    const RGBColor table[2] = { { 0xFFFF, 0, 0 }, { 0, 0xFFFF, 0 } };
    TbBitMap colored = bm;
    colored.colors = table;
    colored.colorCount = 2;
    TbBitsCopyMask(colored, mask, bm.bounds, R(16, 0, 18, 8));
    EXPECT_EQ(p.at(0, 16), 0x00FF00u);
    EXPECT_EQ(p.at(1, 16), kBlue);
    // The image has a set bit here, but the mask's second row is empty, so the blue stays.
    EXPECT_EQ(p.at(0, 17), kBlue);
}

TEST(PortsTest, ClassicConstantsAndPalette)
{
    struct Case {
        int32_t constant;
        bool background;
        RGBColor expected;
    };
    // A constant that is not known gives black as a foreground and white as a background, as the
    // two 12345 rows show.
    const Case cases[] = {
        { 33, false, { 0, 0, 0 } },
        { 30, false, { 0xFFFF, 0xFFFF, 0xFFFF } },
        { 205, false, { 0xDDDD, 0x0808, 0x0606 } },
        { 409, false, { 0, 0, 0xD4D4 } },
        { 69, true, { 0xFCFC, 0xF3F3, 0x0505 } },
        { 12345, false, { 0, 0, 0 } },
        { 12345, true, { 0xFFFF, 0xFFFF, 0xFFFF } },
    };
    for (const Case& c : cases) {
        RGBColor got = TbClassicColor(c.constant, c.background);
        EXPECT_EQ(got.red, c.expected.red) << c.constant;
        EXPECT_EQ(got.green, c.expected.green) << c.constant;
        EXPECT_EQ(got.blue, c.expected.blue) << c.constant;
    }
    RGBColor c;
    TbPaletteGetEntry(0, &c);
    EXPECT_EQ(c.red, 0xFFFF);
    TbPaletteGetEntry(255, &c);
    // The or of the three channels is zero only when each of them is, so this one check means
    // black.
    EXPECT_EQ(c.red | c.green | c.blue, 0);

    ScopedPort p(2, 2);
    // The counter is compared with its value just before the call, since earlier tests in the same
    // process may have raised it. Painting must not add to it.
    uint32_t before = TbColorCallCount();
    TbForeColorSetClassic(205);
    TbRectPaint(R(0, 0, 2, 2));
    EXPECT_EQ(p.at(0, 0), 0xDD0806u);
    EXPECT_EQ(TbColorCallCount(), before + 1);
}

TEST(PortsTest, DrawingWithoutPixelsOrPortDoesNothing)
{
    TbPort* saved;
    TbPortGetCurrent(&saved);
    // This port is opened without a surface, so the shape and the text below have no pixels to go
    // to.
    TbPort bare;
    TbPortOpen(&bare);
    TbRectPaint(R(0, 0, 10, 10));
    TbTextDrawBytes("ab", 0, 2);
    TbPortClose(&bare);
    // Closing the current port leaves no port current, so the next paint runs without any port at
    // all.
    EXPECT_EQ(TbPortCurrent(), nullptr);
    TbRectPaint(R(0, 0, 10, 10));
    // The earlier port is put back by hand, as no ScopedPort does it here.
    TbPortSetCurrent(saved);
}

} // namespace
