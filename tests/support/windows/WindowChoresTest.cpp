/*
 * Runs the small window, menu bar, picture, control and text edit helpers against real toolbox
 * objects and looks at what they leave behind. Several helpers ask the shared service tables for
 * their surroundings, so the tests put their own functions in those tables before calling. Redraw
 * counters, a log of calls and pixel counts then show what was drawn and in which order. The other
 * recurring question is whether borrowed state, such as the clip, the font or a layer option, is
 * back afterwards.
 */
#include "support/windows/WindowChores.h"
#include "support/windows/SystemText.h"

#include "framework/memory/LastError.h"
#include "support/services/ListServices.h"
#include "tests/support/drawing/AppPaletteFixture.h"
#include "tests/toolbox/PortTestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST_F(AppPalette, WindowTitlesChangeOnlyWhenDifferent)
{
    const unsigned char title[] = { 3, 'O', 'n', 'e' };
    const unsigned char other[] = { 3, 'T', 'w', 'o' };
    TbWindow* w = TbWindowNew(TbRect { 40, 0, 60, 20 }, title, true, false, false, 0);
    ASSERT_NE(w, nullptr);
    // The window was made with this very title, so setting it again must not cost a redraw.
    SetWindowTitleIfChanged(w, title);
    EXPECT_EQ(w->titleDraws, 0u);
    SetWindowTitleIfChanged(w, other);
    EXPECT_EQ(w->titleDraws, 1u);

    // Design titles only in the design process while the design environment is on.
    SetDesignWindowTitle(w, title);
    // The title differs from "Two", yet nothing is drawn, because the process number and the
    // design environment are not set up until the next lines.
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
    // For table 4 the seven bytes copied are the length byte 6 and the letters of "Orders".
    s.TableName = [](int16_t table, StringPtr name) {
        std::memcpy(name, table == 4 ? "\6Orders" : "\0", 7);
    };
    SetDesignWindowTitleIndexed(w, 4, 32767, 1);
    Str255 got;
    TbWindowGetTitle(w, got);
    // Only the end of the title is compared, so text may stand before the table name. The length
    // check comes first because the comparison steps back six bytes from the end.
    ASSERT_GE(got[0], 6);
    EXPECT_EQ(std::memcmp(got + 1 + got[0] - 6, "Orders", 6), 0);
    TbWindowDispose(w);
}

TEST_F(AppPalette, MenuBarInstallNotifiesAroundTheRedraw)
{
    // Static, so that the lambdas below can reach it without a capture; cleared because it
    // outlives one run of the test.
    static std::vector<int> calls;
    calls.clear();
    TheDrawingHelperServices().NotifyExternalWindows = [](int16_t m) { calls.push_back(m); };
    // Adding 1000 tells the redraw from the notifications in the one log: bar 3 is logged as 1003
    // and has to stand between messages 41 and 40.
    TheListServices().DrawProcessMenuBar = [](int16_t bar) { calls.push_back(1000 + bar); };
    InstallMenuBar(3);
    EXPECT_EQ(calls, (std::vector<int> { 41, 1003, 40 }));
    EXPECT_EQ(StandardMargin(), 20);
    EXPECT_EQ(GetMenuBarHeight(), kTbMenuBarHeight);
}

TEST(DrawingHelpers, BetaBannerOnlyForBetaVersions)
{
    porttest::ScopedPort p(300, 60);
    DrawBetaBanner(0x06700000, 10);
    // Rectangles are given as top, left, bottom, right, so this covers the whole port, 300 wide
    // and 60 high. The first version number must leave it all white.
    EXPECT_EQ(porttest::CountOther(p.port(), TbRect { 0, 0, 60, 300 }, 0xFFFFFF), 0);
    DrawBetaBanner(0xB6700001, 10);
    EXPECT_GT(porttest::CountOther(p.port(), TbRect { 20, 0, 45, 300 }, 0xFFFFFF), 20);
    // The banner has to leave marks between rows 20 and 45 but none from row 52 down.
    EXPECT_EQ(porttest::CountOther(p.port(), TbRect { 52, 0, 60, 300 }, 0xFFFFFF), 0);
    EXPECT_EQ(p.port().textFont, 0); // the port's own font is back
}

// What the picture drawer finds in force in the middle of a draw. It is kept in a global because
// the drawer is a lambda without captures, and checked once the draw has returned.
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
        // With false the option is only read; with true, as further down, it is set to the value
        // that follows.
        gSeen.option = TbLayerOption(kPictureDrawOption, false);
        gSeen.alert = MemoryAlertAllowed();
        gSeen.ord61 = TbOrd61(1);
        ++gSeen.calls;
    });
    Handle picture = TbHandleNewZeroed(16);
    // The value 7 differs from both values the drawer can see, 1 and 0, so finding 7 afterwards
    // proves that the old setting was put back and not merely switched off.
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
    // Once the port drawn into is also the printing port, the drawer must see the option as 0
    // instead of 1.
    TheDrawingHelperServices().PrintingPort = []() -> TbPort* { return printing; };
    DrawPictureGuarded(picture, TbRect { 0, 0, 4, 4 });
    EXPECT_EQ(gSeen.option, 0);
    // A plain TEST has no fixture to undo its changes, and the service above would go on returning
    // a port that ends with this test. The services, the option and the drawer are therefore reset
    // by hand.
    TheDrawingHelperServices() = DrawingHelperServices {};
    TbLayerOption(kPictureDrawOption, true, 0);
    TbPictureDrawerSet(previous);
    TbHandleDispose(picture);
}

TEST(DrawingHelpers, ControlValueSetQuietlyRestoresTheClip)
{
    struct Case {
        int16_t start, value, expected;
        bool wasVisible;
        int32_t redraws; // a visible control asked to redraw, hidden drawn on showing
    };
    // The unchanged value 5 shows both sides: a visible control is left alone with 0 redraws,
    // while a hidden one is still shown and so drawn once.
    const Case cases[] = {
        {5, 8, 8, true, 1},
        {5, 5, 5, true, 0},
        {5, 99, 10, false, 1}, // clamped; the hidden control is shown
        {5, 5, 5, false, 1},
    };
    for (const Case& k : cases) {
        porttest::ScopedPort p(20, 20);
        // An off-centre clip smaller than the port, so that a clip left empty, or opened to the
        // whole port, would fail the comparison at the end.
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
        EXPECT_TRUE(TbRectEqual((*p.port().clipRegion)->bounds, TbRect { 2, 3, 12, 14 }));
    }
    // A null control must simply be passed over; returning without a crash is the whole check.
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
    // Null is accepted here too.
    SetTextEditAutoScroll(nullptr);
}

} // namespace

namespace {

TEST_F(AppPalette, AWindowInvalidatedWholeIsTheCurrentPortWithAllOfItToDraw)
{
    const unsigned char title[] = { 3, 'O', 'n', 'e' };
    TbWindow* w = TbWindowNew(TbRect { 40, 0, 80, 60 }, title, true, false, false, 0);
    ASSERT_NE(w, nullptr);
    // An update begun and ended at once uses up what creating the window left to draw, so the
    // region checked below comes from InvalidateWindow alone.
    TbWindowUpdateBegin(w);
    TbWindowUpdateEnd(w);
    TbPort* before = nullptr;
    // With no port current beforehand, the window's port can be current afterwards only if the
    // call made it so.
    TbPortSetCurrent(nullptr);
    InvalidateWindow(w);
    TbPortGetCurrent(&before);
    EXPECT_EQ(before, &w->port);
    const TbRect& r = w->port.portRect;
    const auto box = w->update.Box();
    // The bounding box alone could hide gaps; a single rectangle with the same edges as the port
    // means that all of it is due to be drawn.
    EXPECT_EQ(w->update.Rects().size(), 1u);
    EXPECT_EQ(box.left, r.left);
    EXPECT_EQ(box.top, r.top);
    EXPECT_EQ(box.right, r.right);
    EXPECT_EQ(box.bottom, r.bottom);
    InvalidateWindow(nullptr);
    EXPECT_EQ(GetSystemTextDirection(), 1);
    TbWindowDispose(w);
}

} // namespace
