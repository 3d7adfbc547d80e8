/*
 * Checks how colour indexes become packed 0xRRGGBB values and then port colours. Low indexes pick
 * fixed colours, indexes from 256 pick entries of the application palette, and 1000 and 1001 are
 * special values. Tests that need a palette must first have the fixture write one with
 * OpenPalette; the lookups then find it through the open resource file. Where drawing matters, a
 * small port is opened and its colours or pixels are read back.
 */
#include "support/drawing/ObjectColors.h"

#include "tests/support/drawing/AppPaletteFixture.h"
#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST_F(AppPalette, ColorPairsByIndex)
{
    OpenPalette({ 0x112233, 0x445566, 0x778899 }, 3);
    struct Case {
        int16_t fore, back;
        int32_t expectFore, expectBack;
    };
    // From 256 on, the rest is the palette entry: 258 gives entry 2, 0x778899, and 300 asks for
    // entry 44 of 3 and gets the last. Indexes 0 and 1 depend on the side, 0 being black as
    // foreground and white as background.
    const Case cases[] = {
        { 0, 0, 0x000000, 0xFFFFFF },
        { 1, 1, 0xFFFFFF, 0x000000 },
        { 2, 7, 0xDD0806, 0xFCF305 },
        { 1000, 1001, -1, -2 },
        { 256, 258, 0x112233, 0x778899 },
        { 300, 257, 0x778899, 0x445566 }, // above the count: the last entry
    };
    for (const Case& c : cases) {
        int32_t f = 0, b = 0;
        ColorPairByIndex(c.fore, c.back, &f, &b);
        EXPECT_EQ(f, c.expectFore) << c.fore;
        EXPECT_EQ(b, c.expectBack) << c.back;
    }
    // A negative entry number also gives the last colour, whereas the search below wants an exact
    // match and reports -1 otherwise.
    EXPECT_EQ(PaletteColorAsLong(-1), 0x778899);
    EXPECT_EQ(FindPaletteIndex(0x445566), 1);
    EXPECT_EQ(FindPaletteIndex(0x445567), -1);
    EXPECT_EQ(FindPaletteIndex(-1), -1);
    EXPECT_NE(GetAppPalette(), nullptr);
}

TEST_F(AppPalette, CountBeyondTheDataIsCut)
{
    OpenPalette({ 0x010203, 0x040506 }, 200);
    // The header claims 200 entries, but the 48 bytes hold (48 - 16) / 16 = 2. Entry 150 is within
    // the claim and past the data, so it must give the last real colour.
    EXPECT_EQ(PaletteEntryCount(GetAppPalette()), 2);
    EXPECT_EQ(PaletteColorAsLong(150), 0x040506);
}

TEST_F(AppPalette, NoPaletteGivesZero)
{
    ForgetAppPalette();
    EXPECT_EQ(GetAppPalette(), nullptr);
    // A missing palette gives 0, the same value as black. Only the search, with its -1, tells the
    // two apart.
    EXPECT_EQ(PaletteColorAsLong(3), 0);
    EXPECT_EQ(FindPaletteIndex(0), -1);
}

TEST_F(AppPalette, SetColorsByIndexDrawsInThoseColors)
{
    OpenPalette({ 0x112233, 0x00FF00 }, 2);
    porttest::ScopedPort p(4, 4);
    SetColorsByIndex(2, 0); // red on white
    EXPECT_EQ(RGBToLong(p.port().foreColor), 0xDD0806);
    EXPECT_EQ(RGBToLong(p.port().backColor), 0xFFFFFF);
    SetColorsByIndex(257, 1000);
    EXPECT_EQ(RGBToLong(p.port().foreColor), 0x00FF00);
    // ColorPairByIndex reports 1000 as -1; set in a port it comes out as black, here even for the
    // background.
    EXPECT_EQ(RGBToLong(p.port().backColor), 0x000000);
    TbRectPaint(TbRect { 0, 0, 2, 2 });
    EXPECT_EQ(p.at(1, 1), 0x00FF00u);
    TheDrawingHelperServices().ColorPaletteMode = [] { return true; };
    SetColorsByIndex(256, 1001);
    // In palette mode index 256 takes its colour from the toolbox palette instead of the resource,
    // so the expected value is read from there.
    RGBColor first;
    TbPaletteGetEntry(0, &first);
    EXPECT_EQ(p.port().foreColor.red, first.red);
    SetDefaultColors();
    EXPECT_EQ(RGBToLong(p.port().foreColor), 0);
    EXPECT_EQ(RGBToLong(p.port().backColor), 0xFFFFFF);
}

TEST(DrawingHelpers, ColorConversions)
{
    RGBColor c;
    LongToRGB(0x12FF01, &c);
    EXPECT_EQ(c.red, 0x1212);
    EXPECT_EQ(c.green, 0xFFFF);
    EXPECT_EQ(c.blue, 0x0101);
    // Packing drops the low bytes without rounding: 0x12AB becomes 0x12 and 0x01FF becomes 0x01.
    EXPECT_EQ(RGBToLong(RGBColor { 0x12AB, 0xFF00, 0x01FF }), 0x12FF01);
    EXPECT_EQ(ClassicDrawingConstant(0, false), 33);
    EXPECT_EQ(ClassicDrawingConstant(0, true), 30);
    EXPECT_EQ(ClassicDrawingConstant(1, true), 33);
    EXPECT_EQ(ClassicDrawingConstant(3, true), 341);
    RGBColor white { 0xFFFF, 0xFFFF, 0xFFFF };
    EXPECT_EQ(NearestPaletteIndex(white), 0);
    EXPECT_EQ(NearestPaletteIndex(RGBColor { 0, 0, 0 }), 255);
    // No entry matches: the first black entry seen.
    EXPECT_EQ(NearestPaletteIndex(RGBColor { 0x1234, 0x5678, 0x9ABC }), 255);
}

TEST(DrawingHelpers, ScrollKeepsThePortColors)
{
    porttest::ScopedPort p(10, 10);
    RGBColor blue { 0, 0, 0xFFFF };
    TbBackColorSet(blue);
    TbRectPaint(TbRect { 0, 0, 2, 10 });
    TbScopedRegion update;
    // Moves the picture down by 3, so the black rows 0 and 1 arrive at 3 and 4. Rows 0 to 2 are
    // uncovered and must be erased in white although the port's background is blue, which must be
    // back afterwards.
    ScrollRectKeepingColors(TbRect { 0, 0, 10, 10 }, 0, 3, true, update);
    EXPECT_EQ(p.at(5, 3), 0x000000u);
    EXPECT_EQ(p.at(5, 1), 0xFFFFFFu); // erased in the standard background
    EXPECT_EQ(p.port().backColor.blue, 0xFFFF);
    EXPECT_EQ(p.port().backColor.red, 0);
    EXPECT_TRUE(TbRectEqual(update->bounds, TbRect { 0, 0, 3, 10 }));
}

} // namespace
