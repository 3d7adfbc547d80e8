/*
 * Runs the drawing helpers against real ports and reads single pixels back to see what was
 * painted. Rectangles are given as top, left, bottom, right and points as vertical before
 * horizontal, while at() takes the column first, so the numbers often appear swapped. The current
 * port, the service tables and the scripted menu choices are global; tests that replace them put
 * them back or clear them before they end. Text, icon and menu tests swap in routines or answers
 * of their own so that results are exact.
 */
#include "support/drawing/PortDrawing.h"

#include "support/services/FormServices.h"

#include "tests/support/TestSupport.h"
#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using porttest::CountOther;
using porttest::ScopedPort;

namespace {

// Pixels read back from a port are 0xRRGGBB, unlike the packed colours taken by the helpers, which
// have red in the low byte.
constexpr uint32_t kWhite = 0xFFFFFF;

TEST(DrawingUtilities, PackedColorsAndTheLookTable)
{
    RGBColor c;
    PackedToRGB(0x0000FF, &c);
    EXPECT_EQ(c.red, 0xFFFF);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 0);
    // The lowest byte is red: 0x804020 splits into red 0x20, green 0x40 and blue 0x80, each
    // repeated to fill 16 bits.
    PackedToRGB(0x804020, &c);
    EXPECT_EQ(c.red, 0x2020);
    EXPECT_EQ(c.green, 0x4040);
    EXPECT_EQ(c.blue, 0x8080);
    const uint32_t expected[7] = { 0, 0x404040, 0xC0C0C0, 0xFFFFFF, 0, 0x808080, 0xFFFFFF };
    for (int16_t i = 0; i < 7; ++i)
        EXPECT_EQ(LookColor(i), expected[i]) << i;

    ScopedPort p(4, 4);
    SetForeColorPacked(0x0000FF);
    TbRectPaint(TbRect { 0, 0, 4, 4 });
    // The packed value 0x0000FF is red, so the pixel reads 0xFF0000.
    EXPECT_EQ(p.at(0, 0), 0xFF0000u);
}

TEST(DrawingUtilities, RestoreMakesNoCallForUnchangedColors)
{
    ScopedPort p(4, 4);
    SavedColors saved;
    SavePortColors(&saved);
    uint32_t calls = TbColorCallCount();
    RestorePortColors(saved);
    EXPECT_EQ(TbColorCallCount(), calls);

    // One of the two colours changes, so the restore must cost exactly one colour call; the
    // unchanged foreground is skipped.
    SetBackColorPacked(0x00FF00);
    calls = TbColorCallCount();
    RestorePortColors(saved);
    EXPECT_EQ(TbColorCallCount(), calls + 1);
    EXPECT_EQ(p.port().backColor.green, 0xFFFF);
    EXPECT_EQ(p.port().backColor.red, 0xFFFF);

    SetForeColorPacked(0x0000FF);
    SetColorDrawing(false);
    // Odd values that no port colour has here, so it shows whether the save wrote to the
    // structure. With colour drawing off it must stay untouched.
    SavedColors other { { 1, 1, 1 }, { 2, 2, 2 } };
    SaveColorsForDrawing(&other);
    EXPECT_EQ(other.back.red, 1);
    SetColorDrawing(true);
    SaveColorsForDrawing(&other);
    EXPECT_EQ(other.fore.red, 0xFFFF);
    // Saving for drawing also sets the port's foreground to black, so each such save needs its
    // restore.
    EXPECT_EQ(p.port().foreColor.red, 0);
    RestoreColorsForDrawing(other);
    EXPECT_EQ(p.port().foreColor.red, 0xFFFF);

    TbPenSetSize(3, 3);
    ResetPortDrawingState();
    EXPECT_EQ(p.port().penSize.h, 1);
    EXPECT_EQ(p.port().foreColor.red, 0);
}

TEST(DrawingUtilities, ClippingToRectanglesAndOvals)
{
    ScopedPort p(20, 20);
    TbRgnHandle region = TbRegionNew();
    TbRegionSetRect(region, TbRect { 0, 0, 20, 10 });
    // The region covers columns 0 to 9 and the rectangle 5 to 14, so drawing is left to columns 5
    // to 9 in rows 5 to 14. Column 12 lies in the rectangle but not in the region.
    ClipToRectInRegion(region, TbRect { 5, 5, 15, 15 });
    EXPECT_TRUE(RectIsVisible(TbRect { 6, 6, 7, 7 }));
    EXPECT_FALSE(RectIsVisible(TbRect { 6, 12, 8, 14 }));
    TbRectPaint(TbRect { 0, 0, 20, 20 });
    EXPECT_EQ(p.at(6, 6), 0u);
    EXPECT_EQ(p.at(12, 6), kWhite);
    EXPECT_EQ(p.at(4, 6), kWhite);

    // Without a region the oval alone is the clip, so the corners of its rectangle stay white.
    ClipToOvalInRegion(nullptr, TbRect { 0, 0, 20, 20 });
    TbRectErase(TbRect { 0, 0, 20, 20 });
    TbRectPaint(TbRect { 0, 0, 20, 20 });
    EXPECT_EQ(p.at(10, 10), 0u);
    EXPECT_EQ(p.at(0, 0), kWhite);
    EXPECT_EQ(p.at(19, 19), kWhite);
    TbRegionSetRect(region, TbRect { -32767, -32767, 32767, 32767 });
    // The call takes over the region, so the test neither uses nor disposes of it afterwards.
    SetClipAndDispose(region);
    EXPECT_TRUE(RectIsVisible(TbRect { 0, 0, 1, 1 }));
}

// Text widths measured through the port's routine: 5 pixels a character, so the
// cuts are exact.
class FittedText : public ::testing::Test {
protected:
    FittedText() : fPort(200, 20)
    {
        // The table starts with the default routines, and then just the measuring and the drawing
        // of text are replaced. Drawn characters are collected in gDrawn instead of reaching the
        // pixels.
        TbDrawingRoutinesDefault(&fTable);
        fTable.textMeasure = [](const char*, int16_t count) -> int16_t { return int16_t(count * 5); };
        fTable.text = [](const char* text, int16_t count) { gDrawn.append(text, size_t(count)); };
        fPort.port().routines = &fTable;
        gDrawn.clear();
    }
    // Static because the routine that fills it captures nothing and so cannot reach the fixture.
    // It outlives a test and has to be cleared before each use.
    static std::string gDrawn;
    ScopedPort fPort;
    TbDrawingRoutines fTable;
};
std::string FittedText::gDrawn;

TEST_F(FittedText, CutsWithAnEllipsis)
{
    struct Case {
        const char* text;
        int16_t width;
        const char* drawn;
    };
    // The ellipsis is three characters, 15 pixels. At width 30, 15 remain and three characters are
    // kept; at width 15 nothing remains, and then the ellipsis is not drawn either.
    const Case cases[] = {
        { "abcd", 21, "abcd" },     // narrower: whole
        { "abcd", 20, "a..." },     // exactly as wide: shortened, room 5 for the kept part
        { "abcdefgh", 30, "abc..." },
        { "abcd", 15, "" },         // not one character fits beside the ellipsis
        { "abcd", 0, "" },
        { "", 50, "" },
    };
    for (const Case& c : cases) {
        gDrawn.clear();
        DrawTextFitted(c.text, int16_t(std::strlen(c.text)), c.width);
        EXPECT_EQ(gDrawn, c.drawn) << c.text << " in " << c.width;
    }
    // The first byte is the length and no closing zero follows, so the helpers must rely on that
    // byte.
    const unsigned char pascal[] = { 3, 'x', 'y', 'z' };
    gDrawn.clear();
    DrawPStringFitted(pascal, 100);
    EXPECT_EQ(gDrawn, "xyz");
    const unsigned char returns[] = { 5, 13, 'a', 13, 13, 'b' };
    EXPECT_EQ(CountReturns(returns), 3);
}

TEST(DrawingUtilities, SmallIconsAnchorAtEitherCorner)
{
    testsupport::TempDir dir;
    std::string path = (dir / "icons.rsrc").string();
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_GT(ref, 0);
    // Two icons: the first all clear, the second with its top-left and bottom-right
    // pixels set.
    Handle h = TbHandleNewZeroed(64);
    (*h)[32] = char(0x80);
    (*h)[63] = char(0x01);
    TbResourceAdd(h, "SICN"_os, 300, nullptr);

    ScopedPort p(40, 40);
    // An icon is 16 x 16 bits, 32 bytes, so the second starts at byte 32. The point is 2 down and
    // 3 across: the first set pixel lands at column 3, row 2, and the last at 3 + 15, 2 + 15.
    EXPECT_TRUE(DrawSmallIcon(300, 1, TbPoint { 2, 3 }, true));
    EXPECT_EQ(p.at(3, 2), 0u);
    EXPECT_EQ(p.at(18, 17), 0u);
    EXPECT_EQ(p.at(4, 2), kWhite);
    // Anchored at its bottom-right corner: drawn above and to the left of the point.
    EXPECT_TRUE(DrawSmallIcon(300, 1, TbPoint { 36, 36 }, false));
    // The point lies just outside the icon, which covers 20 to 35 both ways and leaves 36 white.
    EXPECT_EQ(p.at(20, 20), 0u);
    EXPECT_EQ(p.at(35, 35), 0u);
    EXPECT_EQ(p.at(36, 36), kWhite);
    // The 64 bytes hold icons 0 and 1, so number 2 must be refused, as must a resource that does
    // not exist.
    EXPECT_FALSE(DrawSmallIcon(300, 2, TbPoint { 0, 0 }, true));
    EXPECT_FALSE(DrawSmallIcon(301, 0, TbPoint { 0, 0 }, true));
    TbResFileClose(ref);
}

// Four one-byte indexes into three colours. The bottom-right pixel has index 0, black, so if the
// mask were ignored it would show as black on the white port.
ColorIcon TwoByTwoIcon()
{
    ColorIcon icon;
    icon.bounds = TbRect { 0, 0, 2, 2 };
    icon.depth = 8;
    icon.rowBytes = 2;
    icon.pixels = { 0, 1, 2, 0 };
    icon.colors = { { 0, 0, 0 }, { 0xFFFF, 0, 0 }, { 0x1000, 0x1000, 0x1000 } };
    icon.maskRowBytes = 1;
    icon.mask = { 0xC0, 0x80 }; // the bottom-right pixel is masked out
    return icon;
}

TEST(DrawingUtilities, ColorIconsPlainDimmedAndLightened)
{
    ScopedPort p(10, 10);
    ColorIcon icon = TwoByTwoIcon();
    DrawColorIcon(TbRect { 0, 0, 2, 2 }, icon);
    EXPECT_EQ(p.at(0, 0), 0u);
    EXPECT_EQ(p.at(1, 0), 0xFF0000u);
    EXPECT_EQ(p.at(0, 1), 0x101010u);
    EXPECT_EQ(p.at(1, 1), kWhite);

    // The colours are changed in the icon itself while it is drawn, so the icon must not be
    // constant, and its table has to be restored before the call returns.
    DrawColorIconLightened(TbRect { 4, 4, 6, 6 }, icon, 0);
    EXPECT_EQ(p.at(5, 4), 0xFF7F7Fu);
    EXPECT_EQ(icon.colors[1].green, 0); // its own table is back

    DrawColorIconDimmed(TbRect { 4, 0, 6, 2 }, icon);
    // Red is dark by brightness, so it turns into the look's shade in place.
    EXPECT_EQ(p.at(1, 4), 0x808080u);
    EXPECT_EQ(icon.colors[1].red, 0xFFFF);

    ColorIcon broken = TwoByTwoIcon();
    // One byte is left where two rows of 2 need four. The icon must be rejected as a whole, with
    // nothing painted.
    broken.pixels.resize(1);
    DrawColorIcon(TbRect { 8, 8, 10, 10 }, broken);
    EXPECT_EQ(p.at(8, 8), kWhite);
}

// A part that is singled out is halved and the other two are quartered: 0x8000, 0x8000, 0x1000
// gives 0x4000, 0x2000, 0x0400. When none stands out, all three are halved. A first part just
// 0x100 above the third is too close to stand out.
TEST(DrawingUtilities, LightenColorHalvesAndSinglesOutTheOddPart)
{
    struct Case {
        RGBColor in, out;
    };
    const Case cases[] = {
        // The second above the first singles it out, however close; equal parts
        // leave the first and third to decide.
        { { 0x8000, 0x8100, 0x2000 }, { 0x2000, 0x4080, 0x0800 } },
        { { 0x8000, 0x8001, 0x8000 }, { 0x2000, 0x4000, 0x2000 } },
        { { 0x8000, 0x8000, 0x8000 }, { 0x4000, 0x4000, 0x4000 } },
        { { 0x8000, 0x8000, 0x1000 }, { 0x4000, 0x2000, 0x0400 } },
        { { 0x1000, 0x8000, 0x1000 }, { 0x0400, 0x4000, 0x0400 } },
        // The first pair close with the second below: the first and third decide.
        { { 0xFFFF, 0, 0 }, { 0x7FFF, 0, 0 } },
        { { 0x8100, 0x8000, 0x8000 }, { 0x4080, 0x4000, 0x4000 } },
        { { 0x8100, 0x8000, 0x2000 }, { 0x4080, 0x2000, 0x0800 } },
        { { 0x2000, 0x1F00, 0x9000 }, { 0x0800, 0x07C0, 0x4800 } },
    };
    for (const Case& c : cases) {
        RGBColor v = c.in;
        LightenColor(&v);
        EXPECT_EQ(v.red, c.out.red);
        EXPECT_EQ(v.green, c.out.green);
        EXPECT_EQ(v.blue, c.out.blue);
    }
}

TEST(DrawingUtilities, StateIconNumbers)
{
    EXPECT_EQ(StateIconId(0, false, false), 130);
    EXPECT_EQ(StateIconId(1, false, false), 131);
    EXPECT_EQ(StateIconId(5, true, false), 133);
    EXPECT_EQ(StateIconId(2, true, true), 132);
    EXPECT_EQ(StateIconIdSecondSet(1, false), 135);
    EXPECT_EQ(StateIconIdSecondSet(1, true), 137);

    // Both are static so that the service routine below can use them without a capture. The list
    // is cleared because it outlives a single run of the test.
    static std::vector<int16_t> asked;
    static ColorIcon icon = TwoByTwoIcon();
    asked.clear();
    TheDrawingUtilityServices().ColorIconById = [](int16_t id) -> ColorIcon* {
        asked.push_back(id);
        return &icon;
    };
    ScopedPort p(4, 4);
    DrawStateIcon(TbRect { 0, 0, 2, 2 }, 1, false, false);
    DrawStateIcon(TbRect { 0, 0, 2, 2 }, 1, true, false);
    DrawStateIconSecondSet(TbRect { 0, 0, 2, 2 }, 1, true);
    // With the same state 1, the first flag moves the number from 131 to 133, and in the second
    // set from 135 to 137.
    EXPECT_EQ(asked, (std::vector<int16_t> { 131, 133, 137 }));
    EXPECT_EQ(p.at(1, 0), 0xFF0000u);
    TheDrawingUtilityServices() = DrawingUtilityServices {};
}

TEST(DrawingUtilities, BevelAndButtons)
{
    ScopedPort p(40, 30);
    DrawBevelFrame(TbRect { 0, 0, 10, 10 }, 0xFFFFFF, 0x000000);
    TbRectPaint(TbRect { 20, 20, 21, 21 });
    TbBackColorSet(RGBColor { 0, 0, 0xFFFF });
    TbRectErase(TbRect { 0, 0, 10, 10 });
    // The second bevel is drawn over a blue ground, so that (5, 5) shows whether the inside is
    // left alone. The edges are two pixels wide: rows 0 and 1 in the first colour, rows 8 and 9 in
    // the second.
    DrawBevelFrame(TbRect { 0, 0, 10, 10 }, 0xFFFFFF, 0x000000);
    EXPECT_EQ(p.at(5, 0), kWhite);
    EXPECT_EQ(p.at(5, 1), kWhite);
    EXPECT_EQ(p.at(0, 5), kWhite);
    EXPECT_EQ(p.at(5, 9), 0u);
    EXPECT_EQ(p.at(5, 8), 0u);
    EXPECT_EQ(p.at(9, 5), 0u);
    EXPECT_EQ(p.at(5, 5), 0x0000FFu); // inside untouched
    EXPECT_EQ(p.port().foreColor.red, 0);

    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(TbRect { 0, 0, 30, 40 });
    const unsigned char title[] = { 2, 'O', 'K' };
    // The button covers rows 5 to 24. The outer frame of a default button lies outside that
    // rectangle, at row 4, so whoever places or erases one must allow for the extra room.
    DrawPushButton(TbRect { 5, 5, 25, 35 }, 0, false, false, true, title);
    EXPECT_EQ(p.at(20, 5), 0u);          // frame
    EXPECT_EQ(p.at(20, 4), 0u);          // the default button's outer frame
    EXPECT_EQ(p.at(8, 7), 0xC0C0C0u);    // face in light grey
    EXPECT_GT(CountOther(p.port(), TbRect { 8, 10, 22, 30 }, 0xC0C0C0), 0); // a title
    // Drawing the button must leave the pen in its copying mode, or later painting by others would
    // come out differently.
    EXPECT_EQ(p.port().penMode, kTbPatCopy);

    TbRectErase(TbRect { 0, 0, 30, 40 });
    // A missing title is accepted. The frame takes the last column, 34, and the last row, 24, so
    // the shadow is found one pixel further in, at 33 and 23.
    DrawSquareButton(TbRect { 5, 5, 25, 35 }, 0, false, false, false, nullptr);
    EXPECT_EQ(p.at(5, 5), 0u);
    EXPECT_EQ(p.at(33, 10), 0x808080u); // shadow along the right
    EXPECT_EQ(p.at(10, 23), 0x808080u); // and the bottom
    EXPECT_EQ(p.at(10, 10), kWhite);
}

TEST(DrawingUtilities, PortsAndWindowRectangles)
{
    TbPort* saved = TbPortCurrent();
    TbPort* port = NewPort();
    EXPECT_EQ(TbPortCurrent(), port);
    EXPECT_TRUE(port->isOpen);
    DisposePort(port);
    // Disposing of the current port leaves none current, so the saved one has to be set again
    // before anything is drawn.
    EXPECT_EQ(TbPortCurrent(), nullptr);
    TbPortSetCurrent(saved);

    TbWindow* w = TbWindowNew(TbRect { 50, 60, 150, 260 }, nullptr, true, false, false, 0);
    ASSERT_NE(w, nullptr);
    TbRect r;
    GetWindowGlobalRect(w, &r);
    EXPECT_TRUE(TbRectEqual(r, TbRect { 50, 60, 150, 260 }));
    // The window's port may be needed to work out global coordinates, but the caller's port must
    // be current afterwards.
    EXPECT_EQ(TbPortCurrent(), saved);
    EXPECT_EQ(WindowPort(w), &w->port);
    TbDialog dialog;
    // A dialog that has no window yet must give null for both instead of an address inside a
    // missing window.
    EXPECT_EQ(DialogWindow(&dialog), nullptr);
    EXPECT_EQ(DialogPort(&dialog), nullptr);
    dialog.window = w;
    EXPECT_EQ(DialogWindow(&dialog), w);
    EXPECT_EQ(DialogPort(&dialog), &w->port);
    TbWindowDispose(w);

    TbControl control;
    EXPECT_EQ(ControlHighlight(&control), 0);
    control.hilite = 255;
    EXPECT_EQ(ControlHighlight(&control), 255);
}

// The guard gives back the port and whatever drawing state changed inside it.
TEST(DrawingUtilities, PortSetterKeepsThePortAndItsDrawingState)
{
    ScopedPort outer(10, 10);
    TbForeColorSet(RGBColor { 1, 2, 3 });
    TbPenSetSize(2, 3);
    TbTextSetSize(14);
    TbPort inner;
    TbPortOpen(&inner);
    // The guard saves the port that is current when it is built, so the outer port is made current
    // first.
    TbPortSetCurrent(&outer.port());
    {
        PortSetter guard(&inner);
        EXPECT_EQ(TbPortCurrent(), &inner);
        TbForeColorSet(RGBColor { 9, 9, 9 });
        // Changes the outer port's state behind the guard's back, and leaves it current. The guard
        // must still restore colour, pen size, pen location and text size when the block ends.
        TbPortSetCurrent(&outer.port());
        TbForeColorSet(RGBColor { 7, 7, 7 });
        TbPenSetSize(5, 5);
        TbTextSetSize(30);
        TbPenSetLocation(4, 4);
    }
    EXPECT_EQ(TbPortCurrent(), &outer.port());
    RGBColor colour;
    PortForeColor(&outer.port(), &colour);
    EXPECT_EQ(colour.red, 1);
    EXPECT_EQ(colour.blue, 3);
    EXPECT_EQ(outer.port().penSize.h, 2);
    EXPECT_EQ(outer.port().penSize.v, 3);
    EXPECT_EQ(PortTextSize(&outer.port()), 14);
    EXPECT_EQ(PortPenLocation(&outer.port()).h, 0);
    EXPECT_EQ(inner.foreColor.red, 9) << "only the saved port is given back";
    TbPortClose(&inner);
    TbPortSetCurrent(&outer.port());

    TbBitMap map;
    ASSERT_TRUE(PortPixelMap(&outer.port(), &map));
    EXPECT_EQ(map.depth, 32);
    // Ten pixels of four bytes need at least 40 bytes a row; padding may make it longer.
    EXPECT_GE(map.rowBytes, 40);
    EXPECT_TRUE(TbRectEqual(map.bounds, outer.port().portRect));
    TbRectPaint(TbRect { 0, 0, 1, 1 });
    uint32_t pixel;
    std::memcpy(&pixel, map.baseAddr, 4);
    // The colour is in the low 24 bits, and the top byte is left out of the comparison.
    EXPECT_EQ(pixel & 0xFFFFFF, outer.at(0, 0));
    // The inner port has been closed, so there is no pixel map to give and the call must say so.
    EXPECT_FALSE(PortPixelMap(&inner, &map));
}

} // namespace

namespace {

// Outside the test because the service routine that fills it has no capture.
std::vector<TbRect> gTextBoxes;

TEST(FormControls, MarksAndTitles)
{
    gTextBoxes.clear();
    FormServices saved = TheFormServices();
    TheFormServices().DrawTextBox = [](const char*, int32_t, const TbRect& box, int16_t) { gTextBoxes.push_back(box); };
    ScopedPort p(60, 20);
    const unsigned char title[] = { 2, 'O', 'n' };
    // The box of 12 is centred in a height of 20: (20 - 12) / 2 = 4, so it covers rows 4 to 15.
    // The title gets the space from column 16 on.
    DrawFormCheckBox(TbRect { 0, 0, 20, 60 }, 0, false, title);
    // The box: 12 x 12 at the left, centred vertically (rows 4 to 15).
    EXPECT_EQ(p.at(0, 4), 0u);
    EXPECT_EQ(p.at(11, 15), 0u);
    EXPECT_EQ(p.at(0, 3), kWhite);
    EXPECT_EQ(p.at(6, 9), kWhite);
    DrawFormCheckBox(TbRect { 0, 0, 20, 60 }, 1, false, title);
    EXPECT_EQ(p.at(6, 9), 0u); // the cross goes through the middle
    ASSERT_EQ(gTextBoxes.size(), 2u);
    EXPECT_TRUE(TbRectEqual(gTextBoxes[0], TbRect { 0, 16, 20, 60 }));

    TbRectErase(TbRect { 0, 0, 20, 60 });
    // Without a title the text service must not be called, so the number of boxes stays at 2.
    DrawFormRadioButton(TbRect { 0, 0, 20, 60 }, 1, true, nullptr);
    EXPECT_EQ(p.at(6, 10), 0x808080u); // the dot, dimmed
    EXPECT_EQ(p.at(0, 4), kWhite);     // a round mark leaves the corner
    EXPECT_EQ(gTextBoxes.size(), 2u);
    EXPECT_EQ(p.port().foreColor.red, 0);
    TheFormServices() = saved;

    // The runtime's stand-in draws the title on one line inside its box.
    TbRectErase(TbRect { 0, 0, 20, 60 });
    const unsigned char wide[] = { 12, 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W', 'W' };
    // Twelve wide letters cannot fit into the 24 columns left for the title. Some must appear
    // there and none may spill past column 39.
    DrawFormCheckBox(TbRect { 0, 0, 20, 40 }, 0, false, wide);
    EXPECT_GT(CountOther(p.port(), TbRect { 0, 16, 20, 40 }, kWhite), 10);
    EXPECT_EQ(CountOther(p.port(), TbRect { 0, 40, 20, 60 }, kWhite), 0);
}

TEST(PopUpMenuHelpers, AtAPointAndForAnObject)
{
    TbMenuPopUpScriptClear();
    TbMenu* empty = TbMenuNew(40, nullptr);
    TbMenu* menu = TbMenuNew(41, nullptr);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(menu, nullptr);
    // The length byte 9 counts "One;Two;3", where semicolons separate the items, so the menu gets
    // three.
    const unsigned char items[] = "\x09" "One;Two;3";
    TbMenuAppend(menu, items);

    const uint32_t shown = TbMenuPopUpCount();
    // A choice is scripted even for the empty menu, so the 0 returned comes from the menu having
    // no items and not from a missing answer.
    TbMenuPopUpScriptItem(1);
    EXPECT_EQ(PopUpMenuAt(empty, TbPoint { 10, 10 }, 1), 0);
    EXPECT_EQ(TbMenuPopUpCount(), shown) << "an empty menu is not shown";
    TbMenuPopUpScriptItem(2);
    // The result carries the menu's id in the high 16 bits and the item in the low 16, here 41 and
    // 2.
    EXPECT_EQ(PopUpMenuAt(menu, TbPoint { 10, 10 }, 1), 41 * 65536 + 2);

    // The object's point is local to its window: the menu opens at its global place,
    // so a click just inside that place chooses the first item.
    const TbRect savedDesk = TbDesktopRect();
    // A desktop of known size leaves room for the menu at its requested place, so the scripted
    // click falls where it is computed.
    TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    TbWindow* window = TbWindowNew(TbRect { 100, 200, 300, 500 }, nullptr, true, false, false, 0);
    ASSERT_NE(window, nullptr);
    TbPort* before = TbPortCurrent();
    // PopUpMenuForObject gets an id and not a menu, so the menu must be in the menu list to be
    // found.
    TbMenuInsert(menu, 0);
    // The window's content starts at 100 down and 200 across and the object's point is 30, 40, so
    // the menu opens at 130, 240. The extra 1 puts the click inside it.
    TbMenuPopUpScriptPoint(TbPoint { int16_t(100 + 30 + 1), int16_t(200 + 40 + 1) });
    EXPECT_EQ(PopUpMenuForObject(window, TbPoint { 30, 40 }, 41, 1), 41 * 65536 + 1);
    EXPECT_EQ(TbPortCurrent(), before) << "the current port is kept";
    TbMenuPopUpScriptItem(1);
    EXPECT_EQ(PopUpMenuForObject(window, TbPoint { 30, 40 }, 99, 1), 0) << "no menu of that id";
    TbMenuPopUpScriptClear();

    TbWindowDispose(window);
    // The desktop rectangle is global and is set back for the tests that follow.
    TbDesktopSetRect(savedDesk);
    TbMenuDispose(menu);
    TbMenuDispose(empty);
}

} // namespace
