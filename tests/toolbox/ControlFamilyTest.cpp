// The control family over a real window: 32-bit values, drawing into the window's
// port, hit testing, tracking with the pointer and button state, and disposal.
#include "host/InputState.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

uint32_t PortPixel(TbWindow* w, int x, int y)
{
    cairo_surface_t* s = w->port.surface;
    cairo_surface_flush(s);
    uint32_t argb;
    std::memcpy(&argb, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
    return argb & 0xFFFFFF;
}

const uint8_t kTitle[] = "\x02OK";

// A window of 200 x 120 at (50, 40) of the screen, current for the test.
class ControlWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = TbWindowNewLayer(TbRect { 40, 50, 160, 250 }, kTitle, true, false, false, 0, true);
        ASSERT_NE(nullptr, window);
        TbPortGetCurrent(&saved_);
        TbPortSetCurrent(&window->port);
        HostInputSetKey(kHostKeyLeftButton, false);
    }
    void TearDown() override
    {
        TbPortSetCurrent(saved_);
        TbWindowDisposeLayer(window); // its controls go with it
        HostInputReset();
    }
    // The pointer over a point of the window's content.
    void PointAt(int16_t h, int16_t v) { HostInputSetPointer(50 + h, 40 + v); }

    TbWindow* window = nullptr;
    TbPort* saved_ = nullptr;
};

std::vector<int16_t> gActions;
void Record(TbControl*, int16_t part) { gActions.push_back(part); }

// Definitions 8, 9 and 10 are 0, 1 and 2 in shape and part, their titles in the
// window's font: a large window font makes a taller title.
TEST_F(ControlWindow, WindowFontDefinitionsAreTheThreeButtons)
{
    TbTextSetSize(28);
    static const uint8_t title[] = { 4, 'M', 'M', 'M', 'M' };
    auto titleRows = [&](TbControl* c) {
        int rows = 0;
        for (int y = c->rect.top; y < c->rect.bottom; ++y) {
            bool dark = false;
            for (int x = c->rect.left + 16; x < c->rect.right - 1 && !dark; ++x)
                dark = PortPixel(window, x, y) == 0;
            rows += dark;
        }
        return rows;
    };
    struct Case {
        int16_t plain, windowFont, part;
    } const cases[] = { { kTbPushButton, kTbPushButtonWF, kTbPartButton },
                        { kTbCheckBox, kTbCheckBoxWF, kTbPartCheckBox },
                        { kTbRadioButton, kTbRadioButtonWF, kTbPartCheckBox } };
    for (const Case& k : cases) {
        TbControl* a = TbControlNew(window, TbRect { 10, 10, 50, 190 }, title, true, 0, 0, 1, k.plain, 0);
        const int plainRows = titleRows(a);
        TbControlDispose(a);
        TbControl* b = TbControlNew(window, TbRect { 10, 10, 50, 190 }, title, true, 0, 0, 1, k.windowFont, 0);
        EXPECT_EQ(TbControlTestPart(b, TbPoint { 20, 12 }), k.part);
        EXPECT_GT(titleRows(b), plainRows + 4) << "definition " << k.windowFont;
        TbControlDispose(b);
    }
}

} // namespace

TEST_F(ControlWindow, ValuesAndRangesAre32Bit)
{
    TbControl* c = TbControlNew(window, TbRect { 10, 10, 26, 150 }, nullptr, true, 100000, -70000, 3000000, kTbScrollBar, 7);
    EXPECT_EQ(100000, TbControlGetValue(c));
    EXPECT_EQ(-70000, TbControlGetMinimum(c));
    EXPECT_EQ(3000000, TbControlGetMaximum(c));
    TbControlSetValue(c, 5000000);
    EXPECT_EQ(3000000, TbControlGetValue(c));
    TbControl* clamped = TbControlNew(window, TbRect { 30, 10, 46, 150 }, nullptr, false, -9, 0, 40000, kTbScrollBar, 0);
    EXPECT_EQ(0, TbControlGetValue(clamped));
}

TEST_F(ControlWindow, ControlsDrawIntoTheirWindowAndAreFoundFrontFirst)
{
    TbControl* back = TbControlNew(window, TbRect { 10, 10, 30, 90 }, kTitle, true, 0, 0, 1, kTbPushButton, 0);
    const uint32_t face = PortPixel(window, 12, 28);
    EXPECT_NE(0xFFFFFFu, face);
    EXPECT_EQ(0u, PortPixel(window, 10, 10)); // its frame
    TbControl* front = TbControlNew(window, TbRect { 20, 50, 40, 120 }, kTitle, true, 0, 0, 1, kTbCheckBox, 0);
    TbControl* found = nullptr;
    EXPECT_EQ(kTbPartCheckBox, TbControlFindAtPoint(window, TbPoint { 25, 60 }, &found));
    EXPECT_EQ(front, found);
    EXPECT_EQ(kTbPartButton, TbControlFindAtPoint(window, TbPoint { 15, 20 }, &found));
    EXPECT_EQ(back, found);
    EXPECT_EQ(kTbPartNone, TbControlFindAtPoint(window, TbPoint { 100, 190 }, &found));
    EXPECT_EQ(nullptr, found);
    // Dimmed and hidden controls are not found.
    TbControlSetHilite(back, 255);
    EXPECT_EQ(kTbPartNone, TbControlFindAtPoint(window, TbPoint { 15, 20 }, &found));
    TbControlHide(front);
    EXPECT_EQ(0xFFFFFFu, PortPixel(window, 55, 25));
    EXPECT_EQ(kTbPartNone, TbControlFindAtPoint(window, TbPoint { 25, 60 }, &found));

    TbControlMove(back, 100, 70);
    EXPECT_EQ(0xFFFFFFu, PortPixel(window, 12, 28));
    EXPECT_EQ(100, back->rect.left);
    EXPECT_EQ(90, back->rect.bottom);
    TbControlResize(back, 40, 10);
    EXPECT_EQ(140, back->rect.right);
    EXPECT_EQ(80, back->rect.bottom);
    TbControlDispose(back);
    EXPECT_EQ(0xFFFFFFu, PortPixel(window, 102, 72));
}

TEST_F(ControlWindow, TrackingFollowsThePointerAndTheButton)
{
    // A vertical bar of 16 x 100: arrows of 16 at both ends, the thumb below the top arrow.
    TbControl* bar = TbControlNew(window, TbRect { 10, 100, 110, 116 }, nullptr, true, 0, 0, 100, kTbScrollBar, 0);
    EXPECT_EQ(kTbPartUpArrow, TbControlTestPart(bar, TbPoint { 12, 105 }));
    EXPECT_EQ(kTbPartDownArrow, TbControlTestPart(bar, TbPoint { 105, 105 }));
    EXPECT_EQ(kTbPartThumb, TbControlTestPart(bar, TbPoint { 30, 105 }));
    EXPECT_EQ(kTbPartPageDown, TbControlTestPart(bar, TbPoint { 80, 105 }));

    gActions.clear();
    TbControlSetAction(bar, Record);
    PointAt(105, 80);
    EXPECT_EQ(kTbPartPageDown, TbControlTrack(bar, TbPoint { 80, 105 }, nullptr));
    EXPECT_EQ(std::vector<int16_t>({ kTbPartPageDown }), gActions);
    // Released away from where it started: nothing.
    PointAt(105, 2);
    EXPECT_EQ(kTbPartNone, TbControlTrack(bar, TbPoint { 105, 105 }, kTbNoAction));
    EXPECT_EQ(1u, gActions.size());

    // The thumb dragged by 26 of its 52 free pixels: half the range.
    PointAt(105, 30 + 26);
    EXPECT_EQ(kTbPartThumb, TbControlTrack(bar, TbPoint { 30, 105 }, nullptr));
    EXPECT_EQ(50, TbControlGetValue(bar));
    EXPECT_EQ(0, bar->hilite);
    EXPECT_EQ(kTbPartPageUp, TbControlTestPart(bar, TbPoint { 30, 105 }));

    // A fast drag: the release already waits in the queue while the pointer still reads
    // where the press was. The thumb lands where the press's release took place: the
    // last release before the next press (one ahead of it is an earlier press's).
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, int16_t>> queued; // kind and height of each event
        int32_t value;
    };
    const Case cases[] = {
        { "its release alone", { { kEventMouseUp, 30 + 52 } }, 100 },
        { "an earlier press's release first", { { kEventMouseUp, 105 }, { kEventMouseUp, 30 + 26 } }, 50 },
        { "a later click after it", { { kEventMouseUp, 30 + 52 }, { kEventMouseDown, 30 }, { kEventMouseUp, 30 } }, 100 },
        { "no release: the pointer's place", {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TbControlSetValue(bar, 0);
        PointAt(105, 30);
        for (const auto& [what, v] : c.queued) {
            TbEventRecord e {};
            e.what = what;
            e.where = TbPoint { int16_t(40 + v), int16_t(50 + 105) };
            ASSERT_TRUE(TbEventPostRecord(e));
        }
        EXPECT_EQ(kTbPartThumb, TbControlTrack(bar, TbPoint { 30, 105 }, nullptr));
        EXPECT_EQ(c.value, TbControlGetValue(bar));
        TbEventsFlush(0xFFFF, 0);
    }
}
