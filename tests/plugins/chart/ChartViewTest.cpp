// The chart view: where the tool bar's buttons and the drawing lie, scrolls cut to a
// step, the zoom box's text, the scale positions kept, the View menu's switches, the
// rulers' ticks and marks, and which keys the document takes.
#include "plugins/chart/ChartView.h"

#include "host/Display.h"
#include "host/InputState.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartEditing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh document in a 300 by 400 area at the origin, with tool bar and both
// scroll bars on and rulers off. The pixel positions expected in the tests follow from these
// settings, so a change here moves them all.
class ChartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No window is needed: the display runs headless, and tests that look at pixels bring a
        // port of their own.
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        // The reset comes first, so that the area and switches set after it are the ones that
        // hold.
        ChartResetView(doc_);
        doc_.areaRect = TbRect { 0, 0, 300, 400 };
        doc_.settings.showToolBox = doc_.settings.showToolButtons = 1;
        doc_.settings.showScrollH = doc_.settings.showScrollV = 1;
        // The document worked in is the active one.
        doc_.active = 1;
    }
    void TearDown() override
    {
        // Scale positions kept during a test are held for the document, so they are given up while
        // it still exists.
        ChartForgetScalePositions(doc_);
        HostDisplayStop();
    }
    ChartDocument doc_ {};
};

TEST_F(ChartViewTest, TheToolButtonsFollowThePaletteBoxAndTheDrawingLiesInsideTheBars)
{
    const ChartViewGeometry with = ChartComputeViewGeometry(doc_);
    EXPECT_EQ((std::vector<int> { 1, 0, 28, 400 }),
        (std::vector<int> { with.toolBar.top, with.toolBar.left, with.toolBar.bottom, with.toolBar.right }));
    EXPECT_EQ(0, with.paletteBox.left);
    EXPECT_EQ(34, with.paletteBox.right);
    // The palette box ends at 34 but counts for 33, sharing its last column with what follows; a
    // gap of 8 then puts the first button at 41.
    EXPECT_EQ(0 + 33 + 8, with.buttons[0].left);
    // A second gap of 8 sets the first button apart from the rest, which touch one another.
    EXPECT_EQ(with.buttons[0].right + 8, with.buttons[1].left);
    EXPECT_EQ(with.buttons[1].right, with.buttons[2].left);
    EXPECT_EQ(21, with.buttons[6].right - with.buttons[6].left);
    EXPECT_EQ(4, with.buttons[0].top);
    EXPECT_EQ(25, with.buttons[0].bottom);
    // Scroll bars of an area are 13 thick; the drawing starts below the bar.
    EXPECT_EQ(28, with.drawRect.top);
    // The content ends one pixel inside the area, at 399. The 13-pixel bar lies over that frame
    // line, so it takes 12 from the content and the drawing ends at 387, and at 287 below.
    EXPECT_EQ(399 - 12, with.drawRect.right);
    EXPECT_EQ(299 - 12, with.drawRect.bottom);

    doc_.settings.showToolBox = 0;
    const ChartViewGeometry without = ChartComputeViewGeometry(doc_);
    // Without the box the buttons move left by its 33 and start at 8.
    EXPECT_EQ(with.buttons[0].left - 33, without.buttons[0].left);

    // Rulers take 24 at the left and 16 at the top; a reduced document is not inset.
    doc_.settings.showRulerH = doc_.settings.showRulerV = 1;
    const ChartViewGeometry rulers = ChartComputeViewGeometry(doc_);
    EXPECT_EQ(with.drawRect.left + 24, rulers.drawRect.left);
    EXPECT_EQ(with.drawRect.top + 16, rulers.drawRect.top);
    // The drawing begins just where each ruler ends, with neither gap nor overlap.
    EXPECT_EQ(rulers.drawRect.top, rulers.rulerH.bottom);
    EXPECT_EQ(rulers.drawRect.left, rulers.rulerV.right);
    doc_.kind = kChartDocReduced;
    EXPECT_EQ(0, ChartComputeViewGeometry(doc_).content.left);
}

TEST_F(ChartViewTest, ScrollsAreCutToAStepAndTheZoomBoxShowsTheScale)
{
    int32_t h0 = 0, v0 = 0;
    ChartGetOrigin(doc_, &h0, &v0);
    // The return value tells how much of the request was used, with its sign: 5000 is cut to 4096
    // in either direction.
    const TbPoint used = ChartScrollBy(doc_, 5000, -5000);
    EXPECT_EQ(4096, used.h);
    EXPECT_EQ(-4096, used.v);
    int32_t h = 0, v = 0;
    ChartGetOrigin(doc_, &h, &v);
    // The origin is kept in document units, so the pixels really used are converted before
    // comparing.
    EXPECT_EQ(h0 + ChartPixelsToDocLarge(doc_, 4096), h);

    // At most one decimal is shown, and none when it would be 0: a third gives "33.3", while
    // 0x1199A, which is 1.100006, gives "110".
    const std::map<Fixed, std::string> texts {
        { 0x10000, "100" }, { 0x10000 / 3, "33.3" }, { 0x8000, "50" }, { 0x18000, "150" }, { 0x1199A, "110" },
    };
    for (const auto& [scale, text] : texts)
        EXPECT_EQ(text, ChartZoomText(scale)) << scale;

    // One entry per scale; the list stops at its limit.
    for (int32_t i = 0; i < kChartMaxScaleEntries; ++i)
        ASSERT_TRUE(ChartKeepScalePosition(doc_, 0x1000 + i, i, -i));
    // A scale that has an entry needs no new one and is accepted even now; a new scale is refused,
    // and the count stays at the limit.
    EXPECT_TRUE(ChartKeepScalePosition(doc_, 0x1000, 7, 7)) << "a scale kept already";
    EXPECT_FALSE(ChartKeepScalePosition(doc_, 0x90000, 0, 0));
    EXPECT_EQ(kChartMaxScaleEntries, ChartScalePositionCount(doc_));
}

TEST_F(ChartViewTest, TheViewMenuSwitchesBothScrollBarsAndBothRulersTogether)
{
    struct Case {
        int16_t item;
        uint8_t h, v;
        uint8_t afterH, afterV;
    };
    // If either of the pair is on, both go off; only from both off do they go on. The first row
    // starts with one on, which would end as 1, 0 if each were switched by itself.
    const std::vector<Case> cases {
        { 4, 0, 1, 0, 0 }, { 4, 0, 0, 1, 1 }, { 4, 1, 1, 0, 0 },
        { 5, 1, 0, 0, 0 }, { 5, 0, 0, 1, 1 },
    };
    for (const Case& c : cases) {
        // References into the settings, so the values set below reach the document and the menu's
        // changes are read back through the same names.
        uint8_t& h = c.item == 4 ? doc_.settings.showScrollH : doc_.settings.showRulerH;
        uint8_t& v = c.item == 4 ? doc_.settings.showScrollV : doc_.settings.showRulerV;
        h = c.h;
        v = c.v;
        doc_.changed = 0;
        ChartViewMenu(doc_, c.item);
        EXPECT_EQ(c.afterH, h) << c.item;
        EXPECT_EQ(c.afterV, v) << c.item;
        EXPECT_EQ(1, doc_.changed);
        // The check marks are bits of one word, numbered by item: bit 4 for the scroll bars, bit 5
        // for the rulers.
        EXPECT_EQ(c.afterH != 0, ((doc_.menuState[18].spare >> c.item) & 1) != 0) << "the View item's check";
    }
    // Item 1 in a window of its own changes nothing.
    doc_.inWindow = 1;
    doc_.changed = 0;
    const uint8_t bar = doc_.settings.showMenuBar;
    ChartViewMenu(doc_, 1);
    EXPECT_EQ(bar, doc_.settings.showMenuBar);
    EXPECT_EQ(0, doc_.changed);
}

TEST_F(ChartViewTest, TheScrollBarsLieAlongTheEdgesAndLeaveTheZoomBoxItsPlace)
{
    // The area {0, 0, 300, 400}: content inset by 1, bars 13 thick, the tool bar to 28.
    struct Case {
        const char* what;
        uint8_t h, v, tools, zoomBox, menuBar;
        std::vector<int> hRect, vRect;
    };
    // The bars start at 300 - 13 = 287 and 400 - 13 = 387. With both on, each stops one pixel past
    // the other's start, at 388 and 288, so they share a frame line; alone, a bar runs on to 400
    // or 300. A bar switched off has an empty rectangle.
    const std::vector<Case> cases {
        { "both below the tool bar", 1, 1, 1, 0, 0, { 287, 0, 300, 388 }, { 28, 387, 288, 400 } },
        { "the zoom box's 32 pixels", 1, 1, 1, 1, 0, { 287, 32, 300, 388 }, { 28, 387, 288, 400 } },
        { "no tool bar: over the frame", 1, 1, 0, 0, 0, { 287, 0, 300, 388 }, { 0, 387, 288, 400 } },
        { "below the in-area menu bar", 0, 1, 0, 0, 1, { 0, 0, 0, 0 }, { 21, 387, 300, 400 } },
        { "the horizontal bar alone to the edge", 1, 0, 0, 0, 0, { 287, 0, 300, 400 }, { 0, 0, 0, 0 } },
    };
    auto rect = [](const TbRect& r) { return std::vector<int> { r.top, r.left, r.bottom, r.right }; };
    for (const Case& c : cases) {
        doc_.settings.showScrollH = c.h;
        doc_.settings.showScrollV = c.v;
        doc_.settings.showToolBox = doc_.settings.showToolButtons = c.tools;
        // This switch is the zoom box option; it moves the horizontal bar's left end from 0 to 32.
        doc_.settings.moreSwitches[2] = c.zoomBox;
        doc_.settings.showMenuBar = c.menuBar;
        // Asked for before the layout below, so the places have to come from the area and the
        // switches, not from a drawing rectangle the previous case left.
        const ChartScrollBarPlaces p = ChartPlaceScrollBars(doc_);
        EXPECT_EQ(c.hRect, rect(p.h)) << c.what;
        EXPECT_EQ(c.vRect, rect(p.v)) << c.what;
        ChartLayoutDocument(doc_);
        // A bar that is off has an empty place, so there is no edge to compare the drawing with.
        if (c.v) {
            EXPECT_EQ(doc_.drawRect.right, p.v.left) << c.what << ": the drawing ends at the bar";
        }
        if (c.h) {
            EXPECT_EQ(doc_.drawRect.bottom, p.h.top) << c.what;
        }
    }
}

// While the document is inactive both bars are dimmed and a press on an arrow scrolls
// nothing; active again, the same press scrolls.
TEST_F(ChartViewTest, TheBarsAreDimmedWhileTheDocumentIsInactive)
{
    ChartLayoutDocument(doc_);
    struct Case {
        uint8_t active;
        uint8_t hilite;
        bool scrolls;
    };
    // A hilite of 255 dims a control, and 0 is its normal state.
    for (const Case& c : { Case { 0, 255, false }, Case { 1, 0, true } }) {
        doc_.active = c.active;
        TbControl h, v;
        ChartScrollBarControls(doc_, &h, &v);
        EXPECT_EQ(c.hilite, h.hilite) << int(c.active);
        EXPECT_EQ(c.hilite, v.hilite) << int(c.active);
        int32_t h0 = 0, v0 = 0, h1 = 0, v1 = 0;
        ChartGetOrigin(doc_, &h0, &v0);
        // The click is reported as the bar's even when nothing scrolls, so a press on a dimmed bar
        // isn't passed on to the drawing. The point, 5 pixels in from the lower right corner, is
        // in the down arrow.
        EXPECT_TRUE(ChartClickScrollBars(doc_, TbPoint { int16_t(v.rect.bottom - 5), int16_t(v.rect.right - 5) }));
        ChartGetOrigin(doc_, &h1, &v1);
        EXPECT_EQ(c.scrolls, v1 != v0) << int(c.active);
    }
}

TEST_F(ChartViewTest, TheBarsArrowsAndPagesScrollWithinTheirRange)
{
    ChartLayoutDocument(doc_);
    TbControl h, v;
    ChartScrollBarControls(doc_, &h, &v);
    ASSERT_EQ(0, v.value) << "a new view starts at the extent's top left";
    // Without a range the presses below couldn't move anything and the test would prove nothing.
    ASSERT_GT(v.maximum, 0);
    int32_t h0 = 0, v0 = 0;
    ChartGetOrigin(doc_, &h0, &v0);
    auto origin = [&] {
        int32_t oh = 0, ov = 0;
        ChartGetOrigin(doc_, &oh, &ov);
        return std::pair<int32_t, int32_t> { oh, ov };
    };
    auto pressIn = [](const TbRect& bar, bool first) {
        // Arrows at both ends of the bar.
        return first ? TbPoint { int16_t(bar.top + 5), int16_t(bar.left + 5) } : TbPoint { int16_t(bar.bottom - 5), int16_t(bar.right - 5) };
    };
    // The up arrow at the extent's start does nothing but is the bar's.
    EXPECT_TRUE(ChartClickScrollBars(doc_, pressIn(v.rect, true)));
    EXPECT_EQ(std::make_pair(h0, v0), origin());
    // The down arrow scrolls 32 pixels down, the value one step of 4 units.
    EXPECT_TRUE(ChartClickScrollBars(doc_, pressIn(v.rect, false)));
    // Document coordinates grow upwards, so scrolling down makes the vertical origin smaller. The
    // bar counts in coarser units: 32 pixels are 4 of them, 8 pixels each.
    EXPECT_EQ(std::make_pair(h0, v0 - ChartPixelsToDocLarge(doc_, 32)), origin());
    ChartScrollBarControls(doc_, &h, &v);
    EXPECT_EQ(4, v.value);
    // The page part below the thumb scrolls a drawing's height.
    const TbPoint belowThumb { int16_t(v.rect.bottom - 20), int16_t(v.rect.left + 5) };
    ASSERT_EQ(kTbPartPageDown, TbControlTestPart(&v, belowThumb));
    EXPECT_TRUE(ChartClickScrollBars(doc_, belowThumb));
    // The arrow's 32 pixels are still in the origin, so the expected distance is those plus one
    // drawing's height.
    EXPECT_EQ(v0 - ChartPixelsToDocLarge(doc_, 32 + (doc_.drawRect.bottom - doc_.drawRect.top)), origin().second);
    // At the end of the range the page and the arrow stop there.
    for (int i = 0; i < 100; ++i)
        ChartClickScrollBars(doc_, pressIn(h.rect, false));
    ChartScrollBarControls(doc_, &h, &v);
    EXPECT_EQ(h.maximum, h.value);
    const auto atEnd = origin();
    ChartClickScrollBars(doc_, pressIn(h.rect, false));
    EXPECT_EQ(atEnd, origin());
    // The drawing is not the bars'.
    EXPECT_FALSE(ChartClickScrollBars(doc_, TbPoint { 100, 100 }));
    // Switched off, a bar takes no press.
    ChartViewMenu(doc_, 4);
    EXPECT_FALSE(ChartClickScrollBars(doc_, pressIn(v.rect, false)));
}

TEST_F(ChartViewTest, AMouseRestingOnAButtonShowsItsTipOnceAndLeavingTheAreaClearsIt)
{
    const int16_t resources = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
    ASSERT_GE(resources, 0) << "the program's resource file";
    charttest::FakeChartHost host;
    // Collects the tips sent to the host since the last call and then empties the call list, so
    // each check sees new tips only. The text is read as a length byte and characters; either sign
    // of the selector counts.
    auto tips = [&] {
        std::vector<std::string> out;
        for (const charttest::HostCall& c : host.calls)
            if (c.selector == -305 || c.selector == 305) {
                const uint8_t* text = c.block.bytes + kCbName;
                out.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
            }
        host.calls.clear();
        return out;
    };
    using Tips = std::vector<std::string>;
    // -1 means that the mouse is over no part.
    doc_.hoverPart = -1;
    const ChartViewGeometry g = ChartComputeViewGeometry(doc_);
    // The middle of button 3, leaving room to move a pixel or two without reaching another button.
    const TbPoint rect { int16_t((g.buttons[3].top + g.buttons[3].bottom) / 2), int16_t((g.buttons[3].left + g.buttons[3].right) / 2) };
    // The first call over a part starts the wait at tick 100; the tip is due kChartTipTicks later
    // and not one tick sooner.
    ChartViewIdle(doc_, rect, 100);
    EXPECT_EQ(3, doc_.hoverPart) << "the button under the mouse";
    ChartViewIdle(doc_, rect, 100 + kChartTipTicks - 1);
    EXPECT_EQ(Tips {}, tips()) << "not yet rested";
    // A pixel's move stays in the rest square.
    ChartViewIdle(doc_, TbPoint { rect.v, int16_t(rect.h + 1) }, 100 + kChartTipTicks);
    EXPECT_EQ(Tips { "Rectangle\rDraws a rectangle." }, tips());
    ChartViewIdle(doc_, rect, 400);
    EXPECT_EQ(Tips {}, tips()) << "shown once";
    // Two pixels leave the square: a new wait.
    const TbPoint moved { rect.v, int16_t(rect.h + 2) };
    ChartViewIdle(doc_, moved, 401);
    ChartViewIdle(doc_, moved, 401 + kChartTipTicks - 1);
    EXPECT_EQ(Tips {}, tips());
    ChartViewIdle(doc_, moved, 401 + kChartTipTicks);
    EXPECT_EQ(Tips { "Rectangle\rDraws a rectangle." }, tips());
    // The palette box, then the drawing, which has no tip, then out of the area.
    const TbPoint palette { int16_t(g.paletteBox.top + 10), int16_t(g.paletteBox.left + 10) };
    ChartViewIdle(doc_, palette, 500);
    EXPECT_EQ(kChartPaletteBox, doc_.hoverPart);
    ChartViewIdle(doc_, palette, 500 + kChartTipTicks);
    EXPECT_EQ(Tips { "Palette\rColours, patterns and lines for the selection." }, tips());
    // This document holds no objects, so a point in the drawing is over no part at all.
    const TbPoint drawing { 150, 150 };
    ChartViewIdle(doc_, drawing, 600);
    ChartViewIdle(doc_, drawing, 600 + kChartTipTicks);
    EXPECT_EQ(-1, doc_.hoverPart);
    EXPECT_EQ(Tips {}, tips()) << "the drawing's own tips are the charts'";
    ChartViewIdle(doc_, palette, 700);
    ChartViewIdle(doc_, palette, 700 + kChartTipTicks);
    // Throws away the palette's tip. It was brought up again so that there is one on show when the
    // mouse leaves.
    tips();
    // 500 down and 600 across is outside the 300 by 400 area. Clearing is itself a message: a tip
    // with empty text.
    ChartViewIdle(doc_, TbPoint { 500, 600 }, 800);
    EXPECT_EQ(Tips { "" }, tips()) << "leaving the area clears the tip";
    TbResFileClose(resources);
}

TEST_F(ChartViewTest, AToolNotOfferedIsDimmedAndTheTextToolOnlyAtFullScale)
{
    const int16_t resources = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
    ASSERT_GE(resources, 0) << "the program's resource file";
    // Remembered so that it can be made current again once world is closed. The document's port is
    // cleared before that, since world is local to this test.
    TbPort* current = TbPortCurrent();
    TbPort world {};
    ASSERT_EQ(0, TbPortOpenSized(&world, 400, 300));
    doc_.port = &world;
    doc_.hoverPart = -1;
    // Two separate reasons to dim: tool 5 is marked as unavailable, and tool 1, the text tool, is
    // out because the scale is 50 %.
    doc_.toolUnavailable[5] = 1;
    ChartSetZoom(doc_, 0x8000);
    ChartDrawToolBar(doc_);
    const TbBitMap bits = TbPortSurfaceBits(world);
    // Pixels are 4 bytes wide; the mask drops the top byte, which is no part of the colour.
    auto pixel = [&](int h, int v) {
        uint32_t p;
        std::memcpy(&p, bits.baseAddr + v * bits.rowBytes + 4 * h, 4);
        return p & 0xFFFFFF;
    };
    // Two neighbours at a button's corner: the same face when offered, the grey
    // pattern's white beside the face when dimmed.
    auto dimmed = [&](int16_t tool) {
        // The rectangle comes from the same geometry the drawing uses, so the sample points follow
        // the buttons.
        const TbRect b = ChartComputeViewGeometry(doc_).buttons[tool];
        return pixel(b.left + 1, b.top + 1) != pixel(b.left + 2, b.top + 1);
    };
    const std::vector<bool> expected { false, true, false, false, false, true, false };
    for (int16_t tool = 0; tool < 7; ++tool) {
        // The picture and ChartToolAvailable have to agree, so that no tool looks usable while it
        // isn't, or the reverse.
        EXPECT_EQ(bool(expected[size_t(tool)]), dimmed(tool)) << "tool " << tool;
        EXPECT_EQ(bool(!expected[size_t(tool)]), ChartToolAvailable(doc_, tool)) << "tool " << tool;
    }
    ChartSetZoom(doc_, 0x10000);
    // Only the answer is asked for here; the tool bar isn't drawn again after the change of scale.
    EXPECT_TRUE(ChartToolAvailable(doc_, 1)) << "the text tool at 100 %";
    doc_.port = nullptr;
    TbPortClose(&world);
    TbPortSetCurrent(current);
    TbResFileClose(resources);
}

TEST_F(ChartViewTest, TheZoomBoxLeftOfTheHorizontalBarShowsTheScale)
{
    TbPort* current = TbPortCurrent();
    TbPort world {};
    ASSERT_EQ(0, TbPortOpenSized(&world, 400, 300));
    doc_.port = &world;
    EXPECT_TRUE(TbRectIsEmpty(ChartZoomBoxRect(doc_))) << "the zoom box option is off";
    doc_.settings.moreSwitches[2] = 1;
    const TbRect box = ChartZoomBoxRect(doc_);
    // The box is 33 wide while the bar starts at 32, so the two share the column between them.
    EXPECT_EQ((std::vector<int> { 287, 0, 300, 33 }), (std::vector<int> { box.top, box.left, box.bottom, box.right }));
    ChartLayoutDocument(doc_);
    const TbBitMap bits = TbPortSurfaceBits(world);
    // Erases, draws the bars and counts dark pixels one pixel inside the box, which leaves its
    // frame out. The erase makes each count stand for one drawing alone.
    auto darkInside = [&] {
        TbRectErase(TbRect { 0, 0, 300, 400 });
        ChartDrawScrollBars(doc_);
        int dark = 0;
        for (int v = box.top + 1; v < box.bottom - 1; ++v)
            for (int h = box.left + 1; h < box.right - 1; ++h) {
                uint32_t p;
                std::memcpy(&p, bits.baseAddr + v * bits.rowBytes + 4 * h, 4);
                dark += (p & 0xFF) < 0x80 ? 1 : 0;
            }
        return dark;
    };
    EXPECT_GT(darkInside(), 3) << "the scale's text";
    // The box rectangle was worked out earlier and stays fixed, so this looks at the same spot
    // with the horizontal bar gone and the vertical one still on.
    doc_.settings.showScrollH = 0;
    EXPECT_EQ(0, darkInside()) << "no box without the bar";
    doc_.port = nullptr;
    TbPortClose(&world);
    TbPortSetCurrent(current);
}

TEST_F(ChartViewTest, AnIntervalIsSubdividedByHalvesThenInEqualSteps)
{
    // Splits an interval of the given width in pixels into n parts and counts the ticks by length,
    // which shows the levels without fixing positions. The width is passed as a 16.16 fixed
    // number.
    auto lengths = [](int16_t n, double width) {
        std::vector<ChartRulerTick> ticks;
        ChartSubdivideInterval(0, Fixed(width * 65536), n, 1, &ticks);
        std::map<int16_t, int> count;
        for (const ChartRulerTick& t : ticks)
            ++count[t.length];
        return count;
    };
    // Eighths of 72 pixels: one tick of 8 at the half, two of 5 at the quarters, four of 2 between
    // them, 7 in all. The interval's own ends aren't among them.
    EXPECT_EQ((std::map<int16_t, int> { { 8, 1 }, { 5, 2 }, { 2, 4 } }), lengths(8, 72));
    // 10 halves once to 5, which is odd, so the rest is divided evenly: 9 inner ticks, one of them
    // the half.
    EXPECT_EQ((std::map<int16_t, int> { { 8, 1 }, { 2, 8 } }), lengths(10, 72));
    // Halves narrower than 3 pixels stop the subdivision.
    EXPECT_EQ((std::map<int16_t, int> { { 8, 1 } }), lengths(8, 10));

    // Zoomed out until an inch is 9 pixels: the labels count every fourth inch.
    ChartSetZoom(doc_, Fixed(65536 / 8));
    std::vector<int32_t> labels;
    for (const ChartRulerTick& t : ChartRulerTicks(doc_, 0, 200, 0))
        if (t.length == 0)
            labels.push_back(t.label);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(0, labels[0]);
    EXPECT_EQ(4, labels[1]);
    EXPECT_EQ(8, labels[2]);
}

TEST_F(ChartViewTest, ARulerMarkIsDrawnOnlyStrictlyInsideTheRuler)
{
    formtest::RecordingPort port(400, 300);
    port.MakeCurrent();
    doc_.settings.showRulerH = doc_.settings.showRulerV = 1;
    // The rulers were just switched on; the layout gives the document their rectangles, which the
    // mark positions below are taken from.
    ChartLayoutDocument(doc_);
    // The ruler's own first column counts as its edge, not its inside, so the mark is refused and
    // nothing is drawn.
    doc_.rulerMarkH = doc_.rulerH.left;
    EXPECT_FALSE(ChartDrawHRulerMark(doc_, true, false)) << "on the first column";
    EXPECT_FALSE(ChartDrawHRulerMark(doc_, false, false)) << "neither flag";
    doc_.rulerMarkH = int16_t(doc_.rulerH.left + 10);
    EXPECT_TRUE(ChartDrawHRulerMark(doc_, true, true));
    const int16_t x = doc_.rulerMarkH;
    EXPECT_NE(0xFFFFFFu, port.Pixel(x, doc_.rulerH.top)) << "the mark's first row";
    // Drawn again, it is gone (XOR).
    ChartDrawHRulerMark(doc_, true, true);
    EXPECT_EQ(0xFFFFFFu, port.Pixel(x, doc_.rulerH.top));
}

TEST_F(ChartViewTest, KeysTheDocumentTakesAndThoseLeftToTheHost)
{
    ChartLayoutDocument(doc_);
    struct Case {
        int32_t message;
        int16_t modifiers;
        bool taken;
    };
    // Navigation keys are taken even when they have nothing to do, so they don't go on to the
    // host; characters and Enter are left to it while no text is being edited. In 0x6500 the
    // character byte is 0 and the key code stands in the byte above it.
    const std::vector<Case> cases {
        { 'c', kModifierCommand, false },     // the host's own shortcut
        { 'a', 0, false },                    // no text in edit
        { 12, 0, true },                      // page down
        { 11, 0, true },                      // page up
        { 8, 0, true },                       // backspace with nothing selected
        { 29, 0, true },                      // an arrow
        { 3, 0, false },                      // enter without a text in edit
        { 0x6500, 0, true },                  // a function key without action
        { 'c', kModifierCommand | kModifierOption, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.taken, ChartDocumentKey(doc_, c.message, c.modifiers)) << c.message;

    // Page down at the end of the range leaves the view where it is, still taken.
    EXPECT_TRUE(ChartDocumentKey(doc_, 4, 0)) << "end";
    int32_t h = 0, v = 0;
    ChartGetOrigin(doc_, &h, &v);
    EXPECT_TRUE(ChartDocumentKey(doc_, 12, 0));
    int32_t h2 = 0, v2 = 0;
    ChartGetOrigin(doc_, &h2, &v2);
    EXPECT_EQ(v, v2);
    const ChartDocRect page = ChartDocumentRect(doc_);
    // Without this the comparison above would also hold for a view that never moved. Lower in the
    // document means a smaller v.
    EXPECT_LT(v, page.top) << "it did scroll down first";
}

TEST_F(ChartViewTest, TheHoverMethodIsCalledByNumberOnlyForTheDatabasesOwnCharts)
{
    ChartInstallTypeHandlers();
    ChartNewChartArgs args;
    args.type = 2;
    args.frame = TbRect { 0, 0, 100, 150 };
    // Data is nested: the array of series holds, for series 1, the value of a handle to its array
    // of cells. Two integer cells are enough for a record to be made.
    ChartNewValueArray(1, &args.series);
    Handle cells = nullptr;
    ChartNewValueCell(nullptr, kChartValueInteger, 0, 2, &cells);
    ChartSetSeries(args.series, 1, { 0, 0, ChartHandleValue(cells) });
    Handle record = nullptr;
    ASSERT_EQ(0, ChartNewChartRecord(&doc_, args, &record));
    Handle chart = nullptr;
    // The object isn't added to the document's list, so the test disposes of it singly at the end.
    ASSERT_EQ(0, ChartNewObject(doc_, kChartObjChart, &chart));
    ChartObjectAs<ChartChartObject>(chart)->record = ChartHandleValue(record);
    ChartObjectOf(chart)->id = 12;
    // A length byte of 7 and seven letters, 8 bytes in all. The hex escape ends at the O, which is
    // no hex digit.
    std::memcpy(ChartRecordBytes(record) + kChartHoverNameOffset, "\x07OnHover", 8);

    struct Case {
        bool pasted;
        int16_t findAnswer;
        bool called;
    };
    const std::vector<Case> cases {
        { false, 0, true },
        { true, 0, false },   // the name came with a pasted chart
        { false, -1, false }, // the host has no such method
    };
    for (const Case& c : cases) {
        // A host for each case, so that calls and answers of one case can't be taken for those of
        // the next.
        charttest::FakeChartHost host;
        std::string asked;
        host.script = [&](int16_t selector, ChartParamBlock& b) {
            // Calling by number takes two steps: -117 turns the name into a number, -118 calls
            // that number. An error in the first has to prevent the second.
            if (selector == -117) {
                const uint8_t* name = b.bytes + kCbText;
                asked.assign(reinterpret_cast<const char*>(name + 1), name[0]);
                b.Set16(kCbError, c.findAnswer);
                b.Set32(kCbValue1, c.findAnswer == 0 ? 42 : 0);
            }
        };
        // This flag marks formulas that came from elsewhere. It has to stop the offer before the
        // host is asked anything.
        doc_.formulasHeld = c.pasted ? 1 : 0;
        EXPECT_EQ(c.called, ChartOfferHover(doc_, 777, chart, 3, 5));
        const std::vector<int16_t> selectors = host.Selectors();
        const bool calledMethod = std::find(selectors.begin(), selectors.end(), -118) != selectors.end();
        EXPECT_EQ(c.called, calledMethod);
        if (c.pasted)
            EXPECT_TRUE(selectors.empty()) << "not even looked up";
        else
            EXPECT_EQ("OnHover", asked);
        if (calledMethod) {
            // The call is the last thing sent. It carries the number the lookup gave, 42, and 4 as
            // its second value, which fits the parameters 1 to 4 of the block examined in the next
            // test.
            EXPECT_EQ(42, host.calls.back().block.Get32(kCbValue1));
            EXPECT_EQ(4, host.calls.back().block.Get32(kCbValue2));
        }
    }
    // Without a name nothing is asked.
    ChartRecordBytes(record)[kChartHoverNameOffset] = 0;
    doc_.formulasHeld = 0;
    charttest::FakeChartHost host;
    EXPECT_FALSE(ChartOfferHover(doc_, 777, chart, 3, 5));
    EXPECT_TRUE(host.calls.empty());
    ChartDisposeObject(doc_, &chart);
}

// A mouse resting on a chart in the drawing shows the chart's own tip for the point, as
// the chart's tip mode allows, and offers the element under it to the chart's hover
// method by number; leaving the area clears the tip.
TEST_F(ChartViewTest, AMouseRestingOnAChartShowsItsTipAndOffersTheElementToItsMethod)
{
    ChartInstallTypeHandlers();
    ChartLayoutDocument(doc_);
    ChartNewChartArgs args;
    args.type = 2;
    args.frame = TbRect { 0, 0, 150, 200 };
    ChartNewValueArray(1, &args.series);
    Handle cells = nullptr;
    ChartNewValueCell(nullptr, kChartValueInteger, 0, 3, &cells);
    // Cells count from 1 and get 10, 20 and 30, so a tip's text tells which column it came from.
    for (int32_t i = 1; i <= 3; ++i) {
        ChartTypedValue v;
        v.kind = kChartValueInteger;
        const int16_t n = int16_t(10 * i);
        std::memcpy(v.value, &n, 2);
        ChartCopyTypedValue(nullptr, i, v, cells);
    }
    ChartSetSeries(args.series, 1, { 0, 0, ChartHandleValue(cells) });
    Handle record = nullptr;
    ASSERT_EQ(0, ChartNewChartRecord(&doc_, args, &record));
    std::memcpy(ChartRecordBytes(record) + kChartHoverNameOffset, "\x07OnHover", 8);
    const TbPoint corner { int16_t(doc_.drawRect.top + 10), int16_t(doc_.drawRect.left + 10) };
    // Worked out from a point well inside the drawing, so the chart is in view whatever the origin
    // is.
    const ChartDocPoint p = ChartWindowToDocPoint(doc_, corner);
    Handle chart = nullptr;
    // The same 150 by 200 as the frame above, at 1024 document units to the point. The bottom is
    // the top minus the height because v grows upwards.
    ASSERT_EQ(0, ChartNewChartObject(doc_, ChartDocRect { p.v, p.h, p.v - 150 * 1024, p.h + 200 * 1024 }, record, &chart));
    ASSERT_EQ(0, ChartAddObject(doc_, chart));
    // A point over a column: the first the chart's own hit test finds.
    const TbPoint at = ChartDocToWindowPoint(doc_, { ChartObjectOf(chart)->bounds.top, ChartObjectOf(chart)->bounds.left });
    TbPoint column {};
    int32_t columnPart = 0;
    // Searches every second pixel and stops at the first hit, so the test needn't know how the
    // chart arranges its columns.
    for (int16_t v = 0; v < 150 && columnPart == 0; v += 2)
        for (int16_t h = 0; h < 200 && columnPart == 0; h += 2) {
            TbPoint q { int16_t(at.v + v), int16_t(at.h + h) };
            int32_t part = 0;
            ChartTypeMessageAt(&doc_, kChartMsgHitTest, &q, &part, record, at.h, at.v);
            // The part is packed: the kind in the upper 16 bits, the element in the lower 16.
            if ((part >> 16) == kChartPartData)
                column = q, columnPart = part;
        }
    ASSERT_NE(0, columnPart) << "a column under some point";

    struct Case {
        uint8_t mode;
        bool command; // the Control key held
        bool shown;
    };
    // Mode 0 shows the tip without a key, mode 1 only while the key is down, mode 2 not even then.
    for (const Case& c : { Case { 0, false, true }, Case { 1, false, false }, Case { 1, true, true },
             Case { 2, true, false } }) {
        // Key state lives outside the document, so it is set for each case and let go after the
        // loop.
        HostInputSetKey(kHostKeyControl, c.command);
        ChartTipSettings tips;
        // Read, change, write back: only the mode and the flags differ from what the record had.
        ChartGetTipSettings(&doc_, record, &tips);
        tips.mode = c.mode;
        tips.flags = 4;
        ASSERT_EQ(0, ChartSetTipSettings(&doc_, record, tips));
        charttest::FakeChartHost host;
        std::vector<std::string> shown;
        std::vector<uint8_t> params;
        host.script = [&](int16_t selector, ChartParamBlock& b) {
            if (selector == -305 || selector == 305) {
                const uint8_t* text = b.bytes + kCbName;
                shown.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
            }
            if (selector == -117) {
                b.Set16(kCbError, 0);
                b.Set32(kCbValue1, 42);
            }
            // The tip's number is turned into text by the host, so the script has to answer this
            // call or the expected value couldn't appear.
            if (selector == -47) {
                // The host's number format: the integer as decimal text.
                const std::string t = std::to_string(b.Get16(kCbInteger));
                uint8_t text[16] = { uint8_t(t.size()) };
                std::memcpy(text + 1, t.data(), t.size());
                b.SetPString(kCbName, text, 15);
            }
            if (selector == -118) {
                // Copied while the call is going on; the test doesn't count on the handle
                // outlasting it.
                Handle h = ChartHandleOf(b.Get32(kCbHandle));
                params.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
            }
        };
        // The document is shared by the cases, so the hover state is put back; otherwise a tip
        // shown before would count as shown already.
        doc_.hoverPart = -1;
        doc_.tipShown = 0;
        ChartViewIdle(doc_, column, 1000);
        ChartViewIdle(doc_, column, 1000 + kChartTipTicks);
        ASSERT_EQ(c.shown ? 1u : 0u, shown.size()) << int(c.mode);
        // Tip and method go together: when the mode holds the tip back, the method isn't called
        // either.
        ASSERT_EQ(c.shown, !params.empty()) << int(c.mode);
        if (!c.shown)
            continue;
        // Which column was found depends on the search above, so each of the three values is
        // accepted.
        EXPECT_TRUE(shown[0] == "10" || shown[0] == "20" || shown[0] == "30") << "a column's value: " << shown[0];
        // Five entries of 260 bytes: entry 0, then the parameters 1 to 4.
        ASSERT_EQ(size_t(5 * 260), params.size());
        // Parameters 2 to 4 are the object's id, the kind of part and the element, the last being
        // the lower half of the packed part. Each number stands 2 bytes into its entry.
        const int32_t expected[3] = { ChartObjectOf(chart)->id, kChartPartData, columnPart & 0xFFFF };
        for (int i = 0; i < 3; ++i) {
            int32_t v = 0;
            std::memcpy(&v, params.data() + (i + 2) * 260 + 2, 4);
            EXPECT_EQ(expected[i], v) << "parameter " << i + 2;
        }
        // Out of the area: the tip is cleared.
        ChartViewIdle(doc_, TbPoint { int16_t(doc_.areaRect.bottom + 20), 5 }, 2000);
        // The value's tip and the empty one that clears it; the cases without a tip have left the
        // loop body before this.
        ASSERT_EQ(2u, shown.size());
        EXPECT_EQ("", shown[1]);
    }
    HostInputSetKey(kHostKeyControl, false);
    // Adding the chart gave it to the document's list, so it goes with the list. The field is then
    // zeroed, as the handle it held is gone.
    Handle list = ChartHandleOf(doc_.objects);
    ChartDisposeObjectList(doc_, &list);
    doc_.objects = 0;
    // Type handlers are registered for the whole program, not for one document, so they are taken
    // out again for the tests that follow.
    for (int16_t type : { 1, 2, 3, 4, 6 })
        ChartRegisterTypeHandler(type, nullptr);
}

TEST_F(ChartViewTest, AScaleKeepsThePointInPlaceAndEachScaleItsOwnPosition)
{
    ChartLayoutDocument(doc_);
    // The letter page's extent (1836 x 1584 pt, grown by 1.125) in a drawing of
    // 386 x 259 pixels: the height decides.
    const Fixed fit = ChartFitScale(doc_);
    // The width would allow 386 / (1836 * 1.125) = 0.187, the height 259 / 1782 = 0.145; the
    // smaller one fits both.
    EXPECT_NEAR(259.0 / (1584.0 * 1.125), fit / 65536.0, 1e-4);
    const TbPoint keep { 100, 150 };
    // The document point under the fixed pixel is noted before the scale changes and traced back
    // afterwards. Rounding to whole pixels may move it by one.
    const ChartDocPoint at = ChartWindowToDocPoint(doc_, keep);
    ChartSetScale(doc_, 0x8000, keep);
    EXPECT_EQ(0x8000, int32_t(doc_.settings.zoom));
    const TbPoint now = ChartDocToWindowPoint(doc_, at);
    EXPECT_NEAR(keep.h, now.h, 1);
    EXPECT_NEAR(keep.v, now.v, 1);
    // Scrolled at 50 %, then back to 100 % and to 50 % again: each scale's own place.
    ChartScrollBy(doc_, 0, 40);
    int32_t h50 = 0, v50 = 0;
    ChartGetOrigin(doc_, &h50, &v50);
    ChartSetScale(doc_, 0x10000, keep);
    int32_t h = 0, v = 0;
    ChartGetOrigin(doc_, &h, &v);
    EXPECT_EQ(0, h) << "the place 100 % had";
    // The point to keep is a different one this time and must not matter: a scale that has a
    // position of its own goes back to that.
    ChartSetScale(doc_, 0x8000, { 0, 0 });
    ChartGetOrigin(doc_, &h, &v);
    EXPECT_EQ(h50, h);
    EXPECT_EQ(v50, v);
}

} // namespace
