// Scrolled views, their scroller and the scroll bars in a real window: extents and bar
// layout, the scroll keys, packed deltas, tracking a bar with a scripted mouse and the
// test clock, large maximums, and the pixels the scrolled content leaves in the port.
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VScrollBar.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/windows/VNativeEvent.h"
#include "framework/windows/VWindow.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/framework/views/ShownWindowTest.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Content rows 20 pixels high, alternately red and blue: row r is red when r is even.
class Striped : public VScrolledView {
public:
    using VScrolledView::VScrolledView;
    void Draw(VPainter& p) override
    {
        const int32_t last = (GetScrollY() + GetHeight()) / 20 + 1;
        for (int32_t row = GetScrollY() / 20; row <= last; ++row) {
            if (row % 2 == 0)
                p.SetFillRGB(255, 0, 0);
            else
                p.SetFillRGB(0, 0, 255);
            p.SetFillPattern(5);
            p.PaintRect(0, row * 20, std::max(GetExtentWidth(), GetWidth()), 20);
        }
    }
};

// Records every scroll notification before serving it.
class Scroller : public VViewScroller {
public:
    using VViewScroller::VViewScroller;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override
    {
        if (code == kNotifyScrollVertical || code == kNotifyScrollHorizontal)
            deltas.push_back(int32_t(data));
        return VViewScroller::Notify(sender, code, data);
    }
    std::vector<int32_t> deltas;
};

TbEventRecord Key(uint32_t virtualKey)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    r.message = (uint32_t(VirtualKeyCode(virtualKey)) << 8) | (VirtualKeyEntry(virtualKey) & 0xFF);
    return r;
}

class ScrollTest : public ShownWindowTest {
protected:
    ScrollTest() : ShownWindowTest(300, 200) {}
    void SetUp() override
    {
        ShownWindowTest::SetUp();
        scroller = new Scroller(window, true, true, false, nullptr);
        scroller->SetPosition(10, 10, 0);
        scroller->SetSize(150, 120, 0);
        view = new Striped(scroller);
        scroller->SetScrolledView(view, true);
        view->SetExtent(400, 1000, true, 1);
    }
    // A bar's point in screen coordinates.
    void ScreenOf(VFrame* f, int32_t x, int32_t y, int32_t* sx, int32_t* sy)
    {
        f->GetScreenOrigin(sx, sy);
        *sx += x;
        *sy += y;
    }

    Scroller* scroller = nullptr;
    Striped* view = nullptr;
};

} // namespace

TEST_F(ScrollTest, BarsTakeTheExtentLessTheVisibleSizeAndSmallExtentsDisableThem)
{
    VScrollBar* v = scroller->GetVerticalBar();
    VScrollBar* h = scroller->GetHorizontalBar();
    const int32_t contentW = 150 - v->GetWidth(), contentH = 120 - h->GetHeight();
    EXPECT_EQ(contentW, view->GetWidth());
    EXPECT_EQ(contentH, view->GetHeight());
    // Both bars: each one pixel longer than the content along it.
    EXPECT_EQ(contentH + 1, v->GetHeight());
    EXPECT_EQ(contentW + 1, h->GetWidth());
    EXPECT_EQ(contentW, v->GetX());
    EXPECT_EQ(1000 - contentH, v->GetMaximum());
    EXPECT_EQ(contentH, v->GetPageSize());
    EXPECT_TRUE(v->IsScrollable());

    // A content smaller than the view: maximum 0, disabled, and the position goes back.
    view->ScrollTo(0, 30, false, 0);
    view->SetExtent(400, 50, true, 1);
    EXPECT_EQ(0, view->GetScrollY());
    EXPECT_FALSE(v->IsScrollable());
    EXPECT_TRUE(h->IsScrollable());

    // Following extents: -1 makes the axis take the view's size from then on.
    view->SetExtent(-1, -1, true, 1);
    EXPECT_TRUE(view->WidthFollowsFrame());
    EXPECT_TRUE(view->HeightFollowsFrame());
    scroller->SetSize(180, 140, 0);
    EXPECT_EQ(view->GetWidth(), view->GetExtentWidth());
    EXPECT_EQ(view->GetHeight(), view->GetExtentHeight());
    EXPECT_FALSE(h->IsScrollable());
}

TEST_F(ScrollTest, OneBarInTheSizeBoxCornerStopsShortByItsThickness)
{
    scroller->SetHorizontalScrollBar(false, true);
    const int32_t t = scroller->GetVerticalBar()->GetWidth();
    EXPECT_EQ(120, scroller->GetVerticalBar()->GetHeight()); // away from the corner
    scroller->SetPosition(300 - 150, 200 - 120, 0);
    scroller->Layout(0);
    EXPECT_TRUE(scroller->IsInSizeBoxCorner());
    EXPECT_EQ(120 - t, scroller->GetVerticalBar()->GetHeight());
}

TEST_F(ScrollTest, ScrollKeysSendTheirStepsAndHomeAndEndLandOnTheEnds)
{
    const int32_t last = 1000 - view->GetHeight();
    struct Case {
        uint32_t vk;
        int32_t sent; // the delta asked for
        int32_t y;    // where the view is after it, from 100
    };
    const int32_t page = view->GetHeight() - 10;
    const Case cases[] = {
        { 36, -1000, 0 },           // Home: minus the extent, clamped to the first position
        { 35, 1000, last },         // End
        { 33, -page, 100 - page },  // Page Up
        { 34, page, 100 + page },   // Page Down
        { 38, -20, 80 },            // Up
        { 40, 20, 120 },            // Down
    };
    for (const Case& c : cases) {
        view->ScrollTo(0, 100, true, 0);
        scroller->deltas.clear();
        EXPECT_TRUE(view->HandleScrollKey(Key(c.vk))) << c.vk;
        ASSERT_EQ(1u, scroller->deltas.size());
        EXPECT_EQ(c.sent, scroller->deltas[0]);
        EXPECT_EQ(std::max(0, c.y), view->GetScrollY()) << c.vk;
        EXPECT_EQ(view->GetScrollY(), scroller->GetVerticalBar()->GetValue());
    }
    // Home at the top and End at the bottom move nothing.
    view->ScrollTo(0, 0, true, 0);
    EXPECT_EQ(0, view->ClampVerticalDelta(-1000));
    view->ScrollTo(0, last, true, 0);
    EXPECT_EQ(0, view->ClampVerticalDelta(1000));
    EXPECT_FALSE(view->HandleScrollKey(Key(65)));
}

TEST_F(ScrollTest, APackedDeltaCarriesSixteenSignedBitsAnAxis)
{
    view->ScrollTo(100, 100, true, 0);
    const intptr_t packed = intptr_t((uint32_t(uint16_t(int16_t(-30))) << 16) | uint16_t(int16_t(45)));
    EXPECT_TRUE(view->NotifyParent(view, kNotifyScrollBoth, packed));
    EXPECT_EQ(70, view->GetScrollX());
    EXPECT_EQ(145, view->GetScrollY());
}

TEST_F(ScrollTest, ScrolledContentReachesThePortShiftedAndClicksTakeContentPoints)
{
    window->Invalidate(kInvalImmediate);
    window->DrawAll(*window->GetPainter());
    window->ReleasePainter();
    int32_t ox, oy;
    view->GetWindowOrigin(&ox, &oy);
    EXPECT_EQ(0xFF0000u, PortPixel(ox + 5, oy + 5));  // row 0
    EXPECT_EQ(0x0000FFu, PortPixel(ox + 5, oy + 25)); // row 1
    // Scrolling by 10 draws at once: row 0 ends at 10, row 1 from there.
    EXPECT_TRUE(view->NotifyParent(view, kNotifyScrollVertical, 10));
    EXPECT_EQ(0xFF0000u, PortPixel(ox + 5, oy + 5));
    EXPECT_EQ(0x0000FFu, PortPixel(ox + 5, oy + 15));

    struct Child : VFrame {
        using VFrame::VFrame;
        bool MouseDown(VClic& c) override
        {
            at = VPoint(c.x, c.y);
            return true;
        }
        VPoint at;
    };
    auto* child = new Child(view, VRect(0, 50, 40, 40));
    // At 45 in the view, scrolled by 10: 55 in the content, 5 in the child.
    VClic click(5, 45, 0, false, false, false, false, false, 1, 0);
    EXPECT_TRUE(view->DispatchClick(click));
    EXPECT_EQ(5, child->at.x);
    EXPECT_EQ(5, child->at.y);
    EXPECT_EQ(45, click.y);
}

TEST_F(ScrollTest, AHeldArrowScrollsOncePausesTenTicksThenEveryRoundToTheEnd)
{
    view->SetExtent(400, view->GetHeight() + 200, true, 1); // maximum 200
    VScrollBar* bar = scroller->GetVerticalBar();
    int32_t sx, sy;
    ScreenOf(bar, bar->GetWidth() / 2, bar->GetHeight() - 3, &sx, &sy); // the down arrow
    ScriptedMouse mouse;
    mouse.Press(sx, sy);
    mouse.Hold(sx, sy, 30, 1); // one tick a round
    VClic click(bar->GetWidth() / 2, bar->GetHeight() - 3, 0, false, false, false, false, false, 1, 0);
    ASSERT_EQ(2, bar->HitTest(click.x, click.y));
    bar->MouseDown(click);
    // Round 1 at once; rounds at ticks 1 to 9 wait; from tick 10 every round, 20 each,
    // until the maximum of 200 (10 steps in all), then nothing more.
    ASSERT_EQ(10u, scroller->deltas.size());
    for (int32_t d : scroller->deltas)
        EXPECT_EQ(20, d);
    EXPECT_EQ(200, view->GetScrollY());
    EXPECT_EQ(200, bar->GetValue());
    EXPECT_EQ(0, bar->GetPressedPart());
    EXPECT_FALSE(scroller->IsBatchOpen());
}

TEST_F(ScrollTest, AReleaseBeforeTheDelayScrollsOnceAndLeavingTheArrowStops)
{
    VScrollBar* bar = scroller->GetVerticalBar();
    int32_t sx, sy;
    ScreenOf(bar, 3, bar->GetHeight() - 3, &sx, &sy);
    {
        ScriptedMouse mouse;
        mouse.Press(sx, sy);
        mouse.Hold(sx, sy, 5, 1);
        VClic click(3, bar->GetHeight() - 3, 0, false, false, false, false, false, 1, 0);
        bar->MouseDown(click);
    }
    EXPECT_EQ((std::vector<int32_t> { 20 }), scroller->deltas);
    scroller->deltas.clear();
    {
        ScriptedMouse mouse;
        mouse.Press(sx, sy);
        mouse.Hold(sx, sy, 1, 1);
        mouse.Hold(sx - 100, sy, 20, 5); // off the arrow for 100 ticks
        VClic click(3, bar->GetHeight() - 3, 0, false, false, false, false, false, 1, 0);
        bar->MouseDown(click);
    }
    EXPECT_EQ((std::vector<int32_t> { 20 }), scroller->deltas);
}

TEST_F(ScrollTest, ALargeMaximumKeepsTheThumbInsideTheTrack)
{
    scroller->SetSize(150, 700, 0); // a track long enough for 32-bit products to wrap
    VScrollBar* bar = scroller->GetVerticalBar();
    const int32_t arrow = bar->GetWidth(), length = bar->GetHeight();
    for (int32_t page : { 0, 50 }) {
        bar->SetPageSize(page, 0);
        bar->SetMaximum(20000000, 0);
        for (int32_t value : { 0, 10000000, 19999999, 20000000 }) {
            bar->SetValue(value, 0);
            int32_t start, end;
            bar->GetThumbSpan(&start, &end);
            EXPECT_GE(start, arrow - 1) << value;
            EXPECT_LE(end, length - arrow + 1) << value;
        }
    }
    // Page size 0: the look's minimum thumb whatever the maximum.
    bar->SetPageSize(0, 0);
    const int32_t minimum = bar->GetThumbLength();
    bar->SetMaximum(5, 0);
    EXPECT_EQ(minimum, bar->GetThumbLength());
}

TEST_F(ScrollTest, DraggingTheThumbFollowsThePointerAndNeverStepsAgainstIt)
{
    view->SetExtent(400, 20000000, true, 1);
    VScrollBar* bar = scroller->GetVerticalBar();
    int32_t start, end;
    bar->GetThumbSpan(&start, &end);
    const int32_t at = (start + end) / 2;
    int32_t sx, sy;
    ScreenOf(bar, 3, at, &sx, &sy);
    ScriptedMouse mouse;
    mouse.Press(sx, sy);
    for (int32_t dy : { 5, 10, 15, 12, 12, 200 })
        mouse.Add(MouseStep { sx, sy + dy, true, 1 });
    mouse.Add(MouseStep { sx + 100, sy + 5, true, 1 }); // beyond the 32-pixel band: stays
    VClic click(3, at, 0, false, false, false, false, false, 1, 0);
    ASSERT_EQ(5, bar->HitTest(click.x, click.y));
    bar->MouseDown(click);
    ASSERT_EQ(5u, scroller->deltas.size());
    EXPECT_GT(scroller->deltas[0], 0);
    EXPECT_GT(scroller->deltas[2], 0);
    EXPECT_LT(scroller->deltas[3], 0); // back 3 pixels: a step back
    EXPECT_EQ(view->GetScrollY(), bar->GetValue());
    EXPECT_EQ(bar->GetMaximum(), bar->GetValue()); // the track's end
}

TEST_F(ScrollTest, AnInertBarDrawsOneTrackAndIgnoresClicks)
{
    VScrollBar* bar = scroller->GetVerticalBar();
    int32_t start, end;
    bar->GetThumbSpan(&start, &end);
    int32_t ox, oy;
    bar->GetWindowOrigin(&ox, &oy);
    const int32_t mid = bar->GetWidth() / 2;
    bar->Invalidate(kInvalImmediate);
    // The thumb's frame line where it ends, inside the track.
    const uint32_t thumbEdge = PortPixel(ox + mid, oy + end - 1);
    bar->SetInert(true);
    bar->Invalidate(kInvalImmediate);
    EXPECT_NE(thumbEdge, PortPixel(ox + mid, oy + end - 1));
    int32_t s2, e2;
    bar->GetThumbSpan(&s2, &e2);
    EXPECT_EQ(bar->GetWidth(), s2); // the whole track
    ScriptedMouse mouse;
    VClic click(3, bar->GetHeight() - 3, 0, false, false, false, false, false, 1, 0);
    EXPECT_TRUE(bar->MouseDown(click));
    EXPECT_TRUE(scroller->deltas.empty());
    EXPECT_EQ(0, mouse.Rounds());
}

TEST_F(ScrollTest, ABarShorterThanItsArrowsAndThumbIgnoresTheMouse)
{
    scroller->SetSize(150, 40, 0);
    VScrollBar* bar = scroller->GetVerticalBar();
    EXPECT_FALSE(bar->HasRoomForThumb());
    ScriptedMouse mouse;
    VClic click(3, 2, 0, false, false, false, false, false, 1, 0);
    EXPECT_TRUE(bar->MouseDown(click));
    EXPECT_EQ(0, mouse.Rounds());
}

TEST(KeyCodes, TheFrameworkTableAndEventCodes)
{
    struct Case {
        uint32_t vk;
        int32_t code;
    };
    const Case cases[] = {
        { 3, 156 }, { 8, 149 }, { 9, 9 }, { 12, 150 }, { 46, 150 }, { 13, 13 }, { 16, 148 }, { 161, 148 },
        { 17, 146 }, { 163, 146 }, { 19, 157 }, { 27, 153 }, { 32, 32 }, { 33, 140 }, { 34, 141 }, { 35, 139 },
        { 36, 138 }, { 37, 142 }, { 38, 144 }, { 39, 143 }, { 40, 145 }, { 42, 155 }, { 43, 152 }, { 45, 151 },
        { 47, 154 }, { 48, 48 }, { 57, 57 }, { 65, 65 }, { 90, 90 }, { 96, 128 }, { 105, 137 }, { 106, 42 },
        { 107, 43 }, { 109, 45 }, { 110, 46 }, { 111, 47 }, { 112, 158 }, { 123, 169 }, { 18, 0 }, { 124, 0 },
        { 200, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, FrameworkKeyCode(c.vk)) << c.vk;
    for (uint32_t vk : { 13u, 27u, 36u, 38u, 40u, 96u, 112u, 65u, 32u })
        EXPECT_EQ(FrameworkKeyCode(vk), EventKeyCode(Key(vk))) << vk;
    TbEventRecord enter {};
    enter.message = (76u << 8) | 3;
    EXPECT_EQ(kKeyEnter, EventKeyCode(enter));
}

TEST_F(ScrollTest, EveryLookDrawsTheTrackThumbAndArrowsOfABarWithItsOwnColours)
{
    VScrollBar* bar = scroller->GetVerticalBar();
    int32_t ox, oy;
    bar->GetWindowOrigin(&ox, &oy);
    auto rgb = [](int32_t colorRef) {
        const uint32_t c = uint32_t(colorRef);
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    };
    struct Case {
        int16_t look;
        int32_t thumbFace, trackCode, arrowFace;
    };
    // A painter draws every look as one of these two.
    for (const Case& c : { Case { VLookHandler::kWindows, 17, 23, 17 }, Case { VLookHandler::kPlatinum, 51, 41, 38 } }) {
        SCOPED_TRACE(c.look);
        bar->SetLook(c.look);
        bar->Invalidate(kInvalImmediate);
        VPainter* p = window->GetPainter();
        ASSERT_NE(nullptr, p);
        p->SetLook(c.look);
        const VLookHandler* look = p->GetLookHandler();
        ASSERT_NE(nullptr, look);
        const uint32_t thumbFace = rgb(look->GetColor(c.thumbFace)), track = rgb(look->GetColor(c.trackCode)),
                       arrowFace = rgb(look->GetColor(c.arrowFace));
        window->ReleasePainter();
        int32_t start, end;
        bar->GetThumbSpan(&start, &end);
        // Off the grip lines of a long thumb: a quarter of its length in.
        EXPECT_EQ(thumbFace, PortPixel(ox + 3, oy + start + (end - start) / 4));
        // The page area below the thumb shows the track colour somewhere across it.
        const int32_t y = end + (bar->GetHeight() - bar->GetWidth() - end) / 2;
        bool seen = false;
        for (int32_t x = 1; x < bar->GetWidth() - 1; ++x)
            seen = seen || PortPixel(ox + x, oy + y) == track;
        EXPECT_TRUE(seen);
        // The down arrow's face beside its arrow mark.
        EXPECT_EQ(arrowFace, PortPixel(ox + 3, oy + bar->GetHeight() - bar->GetWidth() + 4));
    }
}

// A view that moves its own pixels when the content scrolls (as pane views do), so the
// scroller need not draw it again; it counts the times it is drawn whole.
class SelfMoving : public Striped {
public:
    using Striped::Striped;
    void Draw(VPainter& p) override
    {
        ++draws;
        Striped::Draw(p);
    }
    void ScrollContentBy(VPainter* painter, int32_t dx, int32_t dy) override
    {
        Striped::ScrollContentBy(painter, dx, dy);
        if (movesItself) {
            // Repaints itself in place (a stand-in for moving the pixels) and puts its
            // own area on the screen.
            Striped::Draw(*painter);
            painter->FlushRect(VRect(GetScrollX(), GetScrollY(), GetWidth(), GetHeight()), 1);
            SetRedrawMark(false);
        }
    }
    int draws = 0;
    bool movesItself = true;
};

TEST_F(ScrollTest, KeepingChildrenOnScrollRedrawsOnlyTheChildrenThatDidNotMoveThemselves)
{
    auto* own = new SelfMoving(scroller);
    scroller->SetScrolledView(own, true);
    own->SetExtent(400, 1000, true, 1);
    view = nullptr; // deleted by the scroller
    scroller->SetKeepChildrenOnScroll(true);
    window->DrawAll(*window->GetPainter());
    window->ReleasePainter();
    int32_t ox, oy;
    own->GetWindowOrigin(&ox, &oy);
    VScrollBar* bar = scroller->GetVerticalBar();
    int32_t bx, by;
    bar->GetWindowOrigin(&bx, &by);
    int32_t start, end;
    bar->GetThumbSpan(&start, &end);
    const uint32_t thumbTop = PortPixel(bx + 3, by + start + 2);

    for (bool movesItself : { true, false }) {
        SCOPED_TRACE(movesItself);
        own->movesItself = movesItself;
        own->draws = 0;
        const int32_t before = own->GetScrollY();
        EXPECT_TRUE(own->NotifyParent(own, kNotifyScrollVertical, 30));
        EXPECT_EQ(before + 30, own->GetScrollY());
        // Drawn again by the scroller only when it did not move itself.
        EXPECT_EQ(movesItself ? 0 : 1, own->draws);
        // The content on the port is the scrolled one: row (scroll / 20) at the top.
        const int32_t row = own->GetScrollY() / 20, into = own->GetScrollY() % 20;
        EXPECT_EQ(row % 2 == 0 ? 0xFF0000u : 0x0000FFu, PortPixel(ox + 5, oy + 1));
        EXPECT_EQ(row % 2 == 0 ? 0x0000FFu : 0xFF0000u, PortPixel(ox + 5, oy + 20 - into + 1));
        // The bars are children too: the thumb was redrawn lower.
        int32_t s2, e2;
        bar->GetThumbSpan(&s2, &e2);
        EXPECT_GT(s2, start);
        EXPECT_EQ(thumbTop, PortPixel(bx + 3, by + s2 + 2));
        start = s2;
        EXPECT_FALSE(own->HasRedrawMark());
        EXPECT_FALSE(bar->HasRedrawMark());
    }
}

// A view its holder owns is given back without being deleted, and one deleted while
// shown is forgotten: the scroller is left empty and lays out and closes without it.
TEST_F(ScrollTest, AViewGivenBackOrDeletedWhileShownLeavesTheScrollerEmpty)
{
    VScrolledView* back = scroller->DetachScrolledView();
    EXPECT_EQ(back, view);
    EXPECT_EQ(scroller->GetScrolledView(), nullptr);
    EXPECT_EQ(back->GetParent(), nullptr);
    EXPECT_EQ(scroller->CountChildren(), 2) << "only the bars are left";
    scroller->Layout(1);
    // Shown again, then deleted by its holder.
    scroller->SetScrolledView(back, true);
    EXPECT_EQ(scroller->GetScrolledView(), back);
    delete back;
    view = nullptr;
    EXPECT_EQ(scroller->GetScrolledView(), nullptr);
    scroller->SetSize(170, 130, 0);
    scroller->Layout(1);
}
