#include "support/drawing/ObjectColors.h"

#include "support/services/ListServices.h"
#include "tests/support/TestSupport.h"
#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "framework/memory/LastError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A resource file holding 'pltt' 1010 with the given colours, current while the
// fixture lives.
class AppPalette : public ::testing::Test {
protected:
    void OpenPalette(const std::vector<int32_t>& colors, int16_t storedCount)
    {
        std::string path = (fDir / "palette.rsrc").string();
        TbResFileCreateByName(path);
        fRef = TbResFileOpenByName(path);
        ASSERT_GT(fRef, 0);
        Handle h = TbHandleNewZeroed(int32_t(16 + 16 * colors.size()));
        uint8_t* p = reinterpret_cast<uint8_t*>(*h);
        p[0] = uint8_t(storedCount >> 8);
        p[1] = uint8_t(storedCount);
        for (size_t i = 0; i < colors.size(); ++i) {
            uint8_t* e = p + 16 + 16 * i;
            e[0] = e[1] = uint8_t(colors[i] >> 16);
            e[2] = e[3] = uint8_t(colors[i] >> 8);
            e[4] = e[5] = uint8_t(colors[i]);
        }
        TbResourceAdd(h, "pltt"_os, kAppPaletteId, nullptr);
        ForgetAppPalette();
    }
    void TearDown() override
    {
        ForgetAppPalette();
        if (fRef > 0)
            TbResFileClose(fRef);
        TheDrawingHelperServices() = DrawingHelperServices {};
        TheListServices() = ListServices {};
    }
    testsupport::TempDir fDir;
    int16_t fRef = -1;
};

TEST_F(AppPalette, ColorPairsByIndex)
{
    OpenPalette({ 0x112233, 0x445566, 0x778899 }, 3);
    struct Case {
        int16_t fore, back;
        int32_t expectFore, expectBack;
    };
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
    EXPECT_EQ(PaletteColorAsLong(-1), 0x778899);
    EXPECT_EQ(FindPaletteIndex(0x445566), 1);
    EXPECT_EQ(FindPaletteIndex(0x445567), -1);
    EXPECT_EQ(FindPaletteIndex(-1), -1);
    EXPECT_NE(GetAppPalette(), nullptr);
}

TEST_F(AppPalette, CountBeyondTheDataIsCut)
{
    OpenPalette({ 0x010203, 0x040506 }, 200);
    EXPECT_EQ(PaletteEntryCount(GetAppPalette()), 2);
    EXPECT_EQ(PaletteColorAsLong(150), 0x040506);
}

TEST_F(AppPalette, NoPaletteGivesZero)
{
    ForgetAppPalette();
    EXPECT_EQ(GetAppPalette(), nullptr);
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
    EXPECT_EQ(RGBToLong(p.port().backColor), 0x000000);
    TbRectPaint(TbRect { 0, 0, 2, 2 });
    EXPECT_EQ(p.at(1, 1), 0x00FF00u);
    TheDrawingHelperServices().ColorPaletteMode = [] { return true; };
    SetColorsByIndex(256, 1001);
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

TEST_F(AppPalette, WindowTitlesChangeOnlyWhenDifferent)
{
    const unsigned char title[] = { 3, 'O', 'n', 'e' };
    const unsigned char other[] = { 3, 'T', 'w', 'o' };
    TbWindow* w = TbWindowNew(TbRect { 40, 0, 60, 20 }, title, true, false, false, 0);
    ASSERT_NE(w, nullptr);
    SetWindowTitleIfChanged(w, title);
    EXPECT_EQ(w->titleDraws, 0u);
    SetWindowTitleIfChanged(w, other);
    EXPECT_EQ(w->titleDraws, 1u);

    // Design titles only in the design process while the design environment is on.
    SetDesignWindowTitle(w, title);
    EXPECT_EQ(w->titleDraws, 1u);
    DrawingHelperServices& s = TheDrawingHelperServices();
    s.CurrentProcessNumber = []() -> int16_t { return 1; };
    s.DesignEnvironmentActive = [] { return true; };
    SetDesignWindowTitle(w, title);
    EXPECT_EQ(w->titleDraws, 2u);
    s.DesignTitlesSuppressed = [] { return true; };
    SetDesignWindowTitle(w, other);
    EXPECT_EQ(w->titleDraws, 2u);
    s.DesignTitlesSuppressed = [] { return false; };
    s.TableName = [](int16_t table, StringPtr name) {
        std::memcpy(name, table == 4 ? "\6Orders" : "\0", 7);
    };
    SetDesignWindowTitleIndexed(w, 4, 32767, 1);
    Str255 got;
    TbWindowGetTitle(w, got);
    ASSERT_GE(got[0], 6);
    EXPECT_EQ(std::memcmp(got + 1 + got[0] - 6, "Orders", 6), 0);
    TbWindowDispose(w);
}

TEST_F(AppPalette, MenuBarInstallNotifiesAroundTheRedraw)
{
    static std::vector<int> calls;
    calls.clear();
    TheDrawingHelperServices().NotifyExternalWindows = [](int16_t m) { calls.push_back(m); };
    TheListServices().DrawProcessMenuBar = [](int16_t bar) { calls.push_back(1000 + bar); };
    InstallMenuBar(3);
    EXPECT_EQ(calls, (std::vector<int> { 41, 1003, 40 }));
    EXPECT_EQ(StandardMargin(), 20);
    EXPECT_EQ(GetMenuBarHeight(), kTbMenuBarHeight);
}

TEST(DrawingHelpers, ScrollKeepsThePortColors)
{
    porttest::ScopedPort p(10, 10);
    RGBColor blue { 0, 0, 0xFFFF };
    TbBackColorSet(blue);
    TbRectPaint(TbRect { 0, 0, 2, 10 });
    TbRegion update;
    ScrollRectKeepingColors(TbRect { 0, 0, 10, 10 }, 0, 3, true, &update);
    EXPECT_EQ(p.at(5, 3), 0x000000u);
    EXPECT_EQ(p.at(5, 1), 0xFFFFFFu); // erased in the standard background
    EXPECT_EQ(p.port().backColor.blue, 0xFFFF);
    EXPECT_EQ(p.port().backColor.red, 0);
    EXPECT_TRUE(TbRectEqual(update.bounds, TbRect { 0, 0, 3, 10 }));
}

TEST(DrawingHelpers, BetaBannerOnlyForBetaVersions)
{
    porttest::ScopedPort p(300, 60);
    DrawBetaBanner(0x06700000, 10);
    EXPECT_EQ(porttest::CountOther(p.port(), TbRect { 0, 0, 60, 300 }, 0xFFFFFF), 0);
    DrawBetaBanner(0xB6700001, 10);
    EXPECT_GT(porttest::CountOther(p.port(), TbRect { 20, 0, 45, 300 }, 0xFFFFFF), 20);
    EXPECT_EQ(porttest::CountOther(p.port(), TbRect { 52, 0, 60, 300 }, 0xFFFFFF), 0);
    EXPECT_EQ(p.port().textFont, 0); // the port's own font is back
}

struct DrawSeen {
    intptr_t option;
    bool alert;
    int16_t ord61;
    int calls;
};
DrawSeen gSeen {};

TEST(DrawingHelpers, PicturesAreDrawnWithTheGuardsOn)
{
    porttest::ScopedPort p(4, 4);
    TbPictureDrawer previous = TbPictureDrawerSet([](Handle, const TbRect&) {
        gSeen.option = TbLayerOption(kPictureDrawOption, false);
        gSeen.alert = MemoryAlertAllowed();
        gSeen.ord61 = TbOrd61(1);
        ++gSeen.calls;
    });
    Handle picture = TbHandleNewZeroed(16);
    TbLayerOption(kPictureDrawOption, true, 7);
    SetMemoryAlertAllowed(true);
    DrawPictureGuarded(picture, TbRect { 0, 0, 4, 4 });
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.option, 1);
    EXPECT_FALSE(gSeen.alert);
    EXPECT_EQ(gSeen.ord61, 1);
    EXPECT_EQ(TbLayerOption(kPictureDrawOption, false), 7);
    EXPECT_TRUE(MemoryAlertAllowed());
    EXPECT_EQ(TbOrd61(0), 0);

    static TbPort* printing;
    printing = &p.port();
    TheDrawingHelperServices().PrintingPort = []() -> TbPort* { return printing; };
    DrawPictureGuarded(picture, TbRect { 0, 0, 4, 4 });
    EXPECT_EQ(gSeen.option, 0);
    TheDrawingHelperServices() = DrawingHelperServices {};
    TbLayerOption(kPictureDrawOption, true, 0);
    TbPictureDrawerSet(previous);
    TbHandleDispose(picture);
}

} // namespace

TEST(DrawingHelpers, ControlValueSetQuietlyRestoresTheClip)
{
    struct Case {
        int16_t start, value, expected;
        bool wasVisible;
        int32_t redraws; // a visible control asked to redraw, hidden drawn on showing
    };
    const Case cases[] = {
        {5, 8, 8, true, 1},
        {5, 5, 5, true, 0},
        {5, 99, 10, false, 1}, // clamped; the hidden control is shown
        {5, 5, 5, false, 1},
    };
    for (const Case& k : cases) {
        porttest::ScopedPort p(20, 20);
        TbClipSetRect(TbRect { 2, 3, 12, 14 });
        TbControl control;
        control.maximum = 10;
        control.value = k.start;
        control.visible = k.wasVisible;
        SetControlValueQuietly(&control, k.value);
        SCOPED_TRACE(testing::Message() << "value " << k.value << " visible " << k.wasVisible);
        EXPECT_EQ(control.value, k.expected);
        EXPECT_TRUE(control.visible);
        EXPECT_EQ(control.redrawCount, k.redraws);
        EXPECT_TRUE(TbRectEqual(p.port().clipRegion->bounds, TbRect { 2, 3, 12, 14 }));
    }
    SetControlValueQuietly(nullptr, 1);
}

TEST(DrawingHelpers, TextEditAutoScrollTurnsOn)
{
    TbTextEdit* edit = TbTextEditNew("ab", 2);
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->autoScroll);
    SetTextEditAutoScroll(edit);
    EXPECT_TRUE(edit->autoScroll);
    TbTextEditDispose(edit);
    SetTextEditAutoScroll(nullptr);
}
