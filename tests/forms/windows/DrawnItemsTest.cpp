// The items that draw themselves: the splitter (its thickness and orientation, a drag
// that moves it along its axis and keeps it 5 pixels inside the window), the picture
// buttons (faces, sizes, momentary and titled values, a release outside), and the
// line and frame shapes, read back from the window's pixels.
#include "tests/forms/windows/DescriptionFixture.h"

#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

using namespace descfix;

// Installs items that draw themselves in a live window and checks their fitted bounds, the
// commands they report and their pixels. The description desc_ joins the parts: items go into it
// through Add, and what they report lands in its commands list in order. A drag reads the mouse
// while Click runs, so its points come from gPath through an event source; button tests call the
// item directly or go through the description's MouseDown and Idle. Items take points local to the
// window, while host input and event records take global ones, shifted by kWindow's top and left.
constexpr TbRect kWindow { 100, 100, 400, 500 }; // 300 high, 400 wide

// The mouse the drag loop reads: each feed moves it to the next point; after the last
// the button goes up.
std::deque<TbPoint> gPath;
// Works as the event source during a drag and uses up one point per call. Path points are local
// and the host pointer is global, so local v 120, h 100 is set as h 200, v 220.
void FeedPath(uint32_t)
{
    if (gPath.empty()) {
        HostInputSetKey(kHostKeyLeftButton, false);
        return;
    }
    const TbPoint p = gPath.front();
    gPath.pop_front();
    HostInputSetPointer(kWindow.left + p.h, kWindow.top + p.v);
}

class DrawnItems : public DescriptionFixture {
protected:
    // The base goes first because the window needs the desktop and registries it makes. The input
    // reset keeps a key or pointer position of an earlier test out of this one.
    void SetUp() override
    {
        DescriptionFixture::SetUp();
        HostInputReset();
        window_ = NewWindow(kWindow, true);
        ASSERT_NE(window_, nullptr);
        desc_.AttachWindow(window_);
    }
    // The source is removed before the flush, so FeedPath cannot run during it. The base comes
    // last, since it disposes the window; desc_ is a member and outlives that.
    void TearDown() override
    {
        TbEventsSetSource(nullptr);
        HostInputReset();
        TbEventsFlush(0xFFFF, 0);
        DescriptionFixture::TearDown();
    }
    // Installs the view in desc_ and returns it. A negative result means it was not taken, so it
    // is deleted here and the caller gets null; the tests never delete an installed view
    // themselves.
    template <typename View>
    View* Add(View* view, const TbRect& bounds, ConstStringPtr data = nullptr)
    {
        if (view->Install(&desc_, bounds, true, data, nullptr, -1) < 0) {
            delete view;
            return nullptr;
        }
        return view;
    }
    // The button goes down at a local point (as the window saw it) and follows `path`.
    void Drag(ASliderView* bar, TbPoint from, std::deque<TbPoint> path)
    {
        HostInputSetPointer(kWindow.left + from.h, kWindow.top + from.v);
        HostInputSetKey(kHostKeyLeftButton, true);
        TbEventRecord down {};
        // The press is posted and fetched again at once, so it is meant to be gone from the queue
        // when Click runs. The record's point is written v first, whereas HostInputSetPointer
        // takes h first.
        down.what = kEventMouseDown;
        down.where = TbPoint { int16_t(kWindow.top + from.v), int16_t(kWindow.left + from.h) };
        TbEventPostRecord(down);
        TbEventRecord taken {};
        TbEventFetch(uint16_t(1u << kEventMouseDown), &taken, true);
        gPath = std::move(path);
        // With the start as first reading, movement is measured from the grab point and not from
        // the first point of the path.
        gPath.push_front(from); // the drag's first reading

        // Set only after the fetch above, so that fetch cannot use up a point of the path.
        TbEventsSetSource(FeedPath);
        TbPortSetCurrent(&window_->port);
        bar->Click(from, 0, false);
        TbEventsSetSource(nullptr);
    }
    // Takes h before v, the reverse of the order in TbPoint and TbRect.
    uint32_t Pixel(int16_t h, int16_t v) { return porttest::PortPixel(window_->port, h, v); }

    TbWindow* window_ = nullptr;
    TestDesc desc_ { 0 };
};

TEST_F(DrawnItems, ASplitterIsFivePixelsThickAlongItsLongerSide)
{
    // The top left corner stays and only the shorter side changes: 10 high by 40 wide is
    // horizontal, so the bottom becomes 50 + 5 = 55.
    struct Case {
        TbRect bounds;
        bool horizontal;
        TbRect fitted;
    } cases[] = {
        { { 50, 20, 60, 60 }, true, { 50, 20, 55, 60 } },
        { { 20, 50, 60, 60 }, false, { 20, 50, 60, 55 } },
        { { 20, 50, 40, 70 }, false, { 20, 50, 40, 55 } }, // square: vertical
    };
    for (const Case& c : cases) {
        ASliderView* bar = Add(new ASliderView, c.bounds);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->Horizontal(), c.horizontal);
        const TbRect b = bar->GetBounds();
        EXPECT_EQ(b.top, c.fitted.top);
        EXPECT_EQ(b.left, c.fitted.left);
        EXPECT_EQ(b.bottom, c.fitted.bottom);
        EXPECT_EQ(b.right, c.fitted.right);
        EXPECT_EQ(bar->LimitRect().bottom - bar->LimitRect().top, 300) << "the window's port rectangle";
    }
    // New bounds take their own orientation.
    ASliderView* bar = Add(new ASliderView, { 50, 20, 60, 60 });
    ASSERT_NE(bar, nullptr);
    // The bar was horizontal; 190 high by 10 wide makes it vertical, so the right edge becomes 105
    // and the bottom stays 200.
    bar->SetBounds(TbRect { 10, 100, 200, 110 }, false);
    EXPECT_FALSE(bar->Horizontal());
    EXPECT_EQ(bar->GetBounds().right - bar->GetBounds().left, 5);
    EXPECT_EQ(bar->GetBounds().bottom, 200);
}

TEST_F(DrawnItems, ADragMovesTheBarAlongItsAxisAndKeepsItInsideTheWindow)
{
    // The last point of a path decides. A grab at v 102 released at 142 moves the top from 100 to
    // 140. The far limits count the bar's own 5 pixels: 300 - 5 - 5 = 290 down, 400 - 5 - 5 = 390
    // across.
    struct Case {
        const char* name;
        TbRect bounds;
        std::deque<TbPoint> path; // local points (v, h)
        int16_t top, left;
    } cases[] = {
        { "down by 40, sideways ignored", { 100, 20, 110, 300 }, { { 120, 100 }, { 142, 180 } }, 140, 20 },
        { "far up: 5 below the top", { 100, 20, 110, 300 }, { { 50, 100 }, { -400, 100 } }, 5, 20 },
        { "far down: 5 above the bottom", { 100, 20, 110, 300 }, { { 900, 100 } }, 290, 20 },
        { "a vertical bar moves sideways only", { 20, 200, 250, 210 }, { { 90, 150 }, { 40, 260 } }, 20, 258 },
        { "a vertical bar far right", { 20, 200, 250, 210 }, { { 100, 4000 } }, 20, 390 },
    };
    for (const Case& c : cases) {
        ASliderView* bar = Add(new ASliderView, c.bounds);
        ASSERT_NE(bar, nullptr) << c.name;
        const TbRect b = bar->GetBounds();
        // Two pixels in from the fitted corner lies within the 5 pixel thickness for either
        // orientation.
        const TbPoint from { int16_t(b.top + 2), int16_t(b.left + 2) };
        Drag(bar, from, c.path);
        EXPECT_EQ(bar->GetBounds().top, c.top) << c.name;
        EXPECT_EQ(bar->GetBounds().left, c.left) << c.name;
        // A bar stopped at the limit must be shifted whole, not cut: the vertical one stays 230
        // high.
        EXPECT_EQ(bar->GetBounds().bottom - bar->GetBounds().top, bar->Horizontal() ? 5 : b.bottom - b.top) << c.name;
    }
    // The button already up: nothing moves.
    ASliderView* bar = Add(new ASliderView, { 100, 20, 110, 300 });
    ASSERT_NE(bar, nullptr);
    HostInputSetKey(kHostKeyLeftButton, false);
    bar->Click(TbPoint { 102, 22 }, 0, false);
    EXPECT_EQ(bar->GetBounds().top, 100);
}

TEST_F(DrawnItems, PictureButtonsTakeTheirFaceSize)
{
    const uint8_t title[] = { 5, 'S', 't', 'e', 'p', 's' };
    // All three are given 50 by 120. Without a title both sides come from the face; with one only
    // the height does.
    struct Case {
        const char* name;
        APixButtonView* view;
        ConstStringPtr title;
        int16_t height, width;
    } cases[] = {
        { "plain", new APixButtonView, nullptr, 22, 22 },
        { "look background", new APixButtonBG, nullptr, 23, 21 },
        { "titled keeps its width", new APixButtonView, title, 22, 120 },
    };
    for (const Case& c : cases) {
        APixButtonView* v = Add(c.view, { 10, 10, 60, 130 }, c.title);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->GetBounds().bottom - v->GetBounds().top, c.height) << c.name;
        EXPECT_EQ(v->GetBounds().right - v->GetBounds().left, c.width) << c.name;
        v->SetBounds(TbRect { 100, 100, 200, 300 }, false);
        EXPECT_EQ(v->GetBounds().bottom - v->GetBounds().top, c.height) << c.name << ": new bounds fitted too";
    }
}

TEST_F(DrawnItems, APictureButtonReportsOnlyAReleaseInsideAndATitledOneToggles)
{
    const uint8_t title[] = { 4, 'W', 'r', 'a', 'p' };
    // The second constructor argument is the number reported as the command, which tells the two
    // buttons' entries apart.
    APixButtonView* momentary = Add(new APixButtonView(0, 7, -1, -1), { 10, 10, 40, 40 });
    APixButtonView* toggle = Add(new APixButtonView(0, 9, -1, -1), { 50, 10, 80, 140 }, title);
    ASSERT_NE(momentary, nullptr);
    ASSERT_NE(toggle, nullptr);
    // The outside point lies in neither button.
    const TbPoint inside { 20, 20 }, outside { 200, 200 };
    TbPortSetCurrent(&window_->port);

    // A press is passed with false as the last argument and a release with true. State 2 is the
    // button held with the mouse over it.
    momentary->Click(inside, 0, false);
    EXPECT_EQ(momentary->MouseState(), 2);
    EXPECT_TRUE(desc_.MouseTracking()) << "the window follows the mouse for the button";
    momentary->MouseMoved(outside);
    momentary->Click(outside, 0, true);
    EXPECT_TRUE(desc_.commands.empty()) << "released outside";
    EXPECT_FALSE(desc_.MouseTracking());

    // Leaving and coming back does not cancel the press; only the place of the release counts.
    momentary->Click(inside, 0, false);
    momentary->MouseMoved(outside);
    momentary->MouseMoved(inside);
    momentary->Click(inside, 0, true);
    ASSERT_EQ(desc_.commands.size(), 1u);
    EXPECT_EQ(desc_.commands[0], std::make_pair(7, -1)) << "a button without a title reports -1";
    EXPECT_EQ(momentary->GetValue(), -1);

    // Each Press stands for a complete click and adds one report, so the value goes from 0 to 1
    // and back to 0.
    toggle->Press(TbPoint { 60, 20 }, 0);
    toggle->Press(TbPoint { 60, 20 }, 0);
    ASSERT_EQ(desc_.commands.size(), 3u);
    EXPECT_EQ(desc_.commands[1], std::make_pair(9, 1));
    EXPECT_EQ(desc_.commands[2], std::make_pair(9, 0));
    // A value above 1 is stored as 1.
    toggle->SetValue(5);
    EXPECT_EQ(toggle->GetValue(), 1);
    momentary->SetValue(1);
    EXPECT_EQ(momentary->GetValue(), -1) << "only a titled button keeps a value";
}

TEST_F(DrawnItems, FacesLinesAndFramesShowInTheWindow)
{
    APixButtonView* up = Add(new APixButtonView, { 10, 10, 40, 40 });
    const uint8_t title[] = { 2, 'O', 'n' };
    APixButtonView* down = Add(new APixButtonView, { 10, 60, 40, 200 }, title);
    ALineView* across = Add(new ALineView, { 100, 10, 101, 110 });
    ALineView* upright = Add(new ALineView, { 120, 10, 220, 11 });
    AFrameView* frame = Add(new AFrameView, { 120, 50, 200, 150 });
    ASSERT_TRUE(up && down && across && upright && frame);
    // Set before drawing, because the value picks the face: 1 shows the pressed one.
    down->SetValue(1);
    // Draw is called directly here, so the test makes the window's port current itself.
    TbPortSetCurrent(&window_->port);
    for (AView* v : std::initializer_list<AView*> { up, down, across, upright, frame })
        v->Draw();
    constexpr uint32_t kBlackPixel = 0x000000, kWhitePixel = 0xFFFFFF, kDark = 0x404040, kLight = 0xC0C0C0;
    // Raised: white inner top-left, dark inner bottom-right, black outer edges, the
    // corner left alone, light grey inside.
    EXPECT_EQ(Pixel(11, 11), kWhitePixel);
    // The button was fitted to 22 by 22 and covers 10 to 31, so 31 is the outer edge and 30 the
    // inner one.
    EXPECT_EQ(Pixel(30, 30), kDark);
    EXPECT_EQ(Pixel(20, 10), kBlackPixel);
    EXPECT_NE(Pixel(10, 10), kBlackPixel) << "the corner pixel";
    EXPECT_EQ(Pixel(20, 20), kLight);
    // Pressed (a titled button at 1): dark inner top-left.
    EXPECT_EQ(Pixel(61, 11), kDark);
    EXPECT_EQ(Pixel(70, 10), kBlackPixel);
    // A line 1 high is horizontal, one 1 wide vertical, both dark grey.
    EXPECT_EQ(Pixel(60, 100), kDark);
    EXPECT_EQ(Pixel(10, 170), kDark);
    EXPECT_NE(Pixel(60, 170), kDark) << "the vertical line is on the left edge only";
    // The etched frame: dark outer, white inner, never the item under the mouse.
    EXPECT_EQ(Pixel(100, 120), kDark);
    EXPECT_EQ(Pixel(100, 121), kWhitePixel);
    // The point is in the middle of the frame. Since the frame refuses it, a search by position
    // does not return the frame and it cannot hide items it surrounds.
    EXPECT_FALSE(frame->HitTest(TbPoint { 150, 100 }));
    EXPECT_NE(desc_.FindItemAt(TbPoint { 150, 100 }), frame);
}

// A look's interface object as an item: pressed it flips its value and reports it;
// drawn, the look paints its bounds.
TEST_F(DrawnItems, AnInterfaceObjectItemReportsItsValueAndIsDrawnByTheLook)
{
    const uint8_t title[] = { 2, 'G', 'o' };
    AVI_View* button = Add(new AVI_View(4), { 20, 20, 44, 100 }, title);
    ASSERT_NE(button, nullptr);
    // The command is set separately, as this constructor call is not given one.
    button->SetCommand(5);
    button->Press(TbPoint { 30, 30 }, 0);
    button->Press(TbPoint { 30, 30 }, 0);
    ASSERT_EQ(desc_.commands.size(), 2u);
    EXPECT_EQ(desc_.commands[0], std::make_pair(5, 1));
    EXPECT_EQ(desc_.commands[1], std::make_pair(5, 0));
    EXPECT_EQ(button->Object().TitleLength(), 2);
    TbPortSetCurrent(&window_->port);
    // Counts the pixels in the item's bounds that are not white. Comparing the count before and
    // after Draw keeps marks already there from passing for the button.
    auto inked = [&] {
        int n = 0;
        for (int16_t v = 20; v < 44; ++v)
            for (int16_t h = 20; h < 100; ++h)
                n += Pixel(h, v) != 0xFFFFFFu;
        return n;
    };
    const int before = inked();
    button->Draw();
    const int after = inked();
    EXPECT_GT(after, before) << "the look drew the button";
    // Makes the view from its class name. It is never installed, so the unique_ptr owns it; the
    // cast gives null for a missing view as well as for one of another class.
    std::unique_ptr<AView> made(NewViewOfClass("AVI_View"));
    EXPECT_NE(dynamic_cast<AVI_View*>(made.get()), nullptr);
}

// Through the window's own events: a press on the button, then the release the
// window's idle notices, reports the command once.
TEST_F(DrawnItems, AClickThroughTheWindowsEventsReportsTheButtonsCommand)
{
    APixButtonView* button = Add(new APixButtonView(0, 12, -1, -1), { 30, 30, 60, 60 });
    ASSERT_NE(button, nullptr);
    const TbPoint global { int16_t(kWindow.top + 40), int16_t(kWindow.left + 40) };
    // Pointer and key are set as well as the event, because Idle learns of the release from the
    // host input.
    HostInputSetPointer(global.h, global.v);
    HostInputSetKey(kHostKeyLeftButton, true);
    TbEventRecord down {};
    down.what = kEventMouseDown;
    down.where = global;
    // The event carries the global point 140, 140. It is local 40, 40, inside the fitted button,
    // which spans 30 to 51.
    desc_.MouseDown(down);
    EXPECT_TRUE(desc_.MouseTracking());
    EXPECT_TRUE(desc_.commands.empty()) << "nothing before the release";
    desc_.Idle();
    EXPECT_TRUE(desc_.commands.empty()) << "still held";
    HostInputSetKey(kHostKeyLeftButton, false);
    // No mouse-up event is sent: this call finds the key up, reports the command and ends the
    // tracking.
    desc_.Idle();
    ASSERT_EQ(desc_.commands.size(), 1u);
    EXPECT_EQ(desc_.commands[0], std::make_pair(12, -1));
    EXPECT_FALSE(desc_.MouseTracking());
    EXPECT_EQ(desc_.TrackedItem(), nullptr);
}

} // namespace
