// The dragger's loop with a scripted mouse: steps and their deltas, watched modifier
// keys, the frame under the mouse, automatic scrolling by line and page, and the
// cursor at the end.
#include "framework/core/VFramework.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VDragger.h"
#include "framework/windows/VWindow.h"
#include "tests/framework/ScriptedMouse.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Move {
    VFrame* from;
    VFrame* to;
    int32_t dx, dy;
};

class Recording : public VDragger {
public:
    using VDragger::VDragger;
    void BeginDrag(VPainter&, int32_t& state) override { state = 7; ++begun; }
    void DragMoved(VPainter&, VFrame* from, VFrame* to, int32_t dx, int32_t dy, int32_t& state) override
    {
        EXPECT_EQ(7, state);
        moves.push_back(Move { from, to, dx, dy });
    }
    void EndDrag(VPainter&, VFrame* drop, int32_t&) override { ended = drop; ++ends; }
    int begun = 0, ends = 0;
    VFrame* ended = nullptr;
    std::vector<Move> moves;
};

class Target : public VFrame {
public:
    using VFrame::VFrame;
    void MouseMoved(const VPoint& p, bool entered) override
    {
        told = entered;
        at = p;
    }
    bool told = false;
    VPoint at;
};

class DraggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        world_.Make();
        if (gCursor == nullptr) {
            CreateCursorObject();
            madeCursor_ = true;
        }
        window = new VWindow(nullptr, 5, false, false, false);
        window->SetPosition(100, 100, 0);
        window->SetSize(400, 300, 0);
        window->SetShown(true);
        scroller = new VViewScroller(window, true, true, false, nullptr);
        scroller->SetPosition(100, 50, 0);
        scroller->SetSize(200, 150, 0);
        view = new VScrolledView(scroller);
        scroller->SetScrolledView(view, true);
        view->SetExtent(1000, 1000, true, 1);
        source = new Target(window, VRect(10, 10, 40, 40));
        target = new Target(window, VRect(10, 200, 40, 40));
    }
    void TearDown() override
    {
        delete window;
        if (madeCursor_)
            DeleteCursorObject();
        world_.End();
    }
    void Screen(VFrame* f, int32_t x, int32_t y, int32_t* sx, int32_t* sy)
    {
        f->GetScreenOrigin(sx, sy);
        *sx += x;
        *sy += y;
    }
    ViewWorld world_;
    bool madeCursor_ = false;
    VWindow* window = nullptr;
    VViewScroller* scroller = nullptr;
    VScrolledView* view = nullptr;
    Target* source = nullptr;
    Target* target = nullptr;
};

VClic Down(int32_t x, int32_t y) { return VClic(x, y, 0, false, false, false, false, false, 1, 0); }

} // namespace

TEST_F(DraggerTest, StepsFollowTheMouseAndAWatchedKeyMakesAStepInPlace)
{
    int32_t sx, sy, tx, ty;
    Screen(source, 5, 5, &sx, &sy);
    Screen(target, 8, 9, &tx, &ty);
    Recording drag(source, Down(5, 5));
    drag.WatchModifiers(false, false, true);
    ScriptedMouse mouse;
    mouse.Press(sx, sy);
    mouse.Add(MouseStep { sx, sy, true, 1 });                // still: no step
    mouse.Add(MouseStep { sx + 3, sy + 4, true, 1 });        // a move
    mouse.Add(MouseStep { sx + 3, sy + 4, true, 1, true });  // Shift down, still: a step of 0, 0
    mouse.Add(MouseStep { sx + 3, sy + 4, true, 1, true });  // nothing changed
    mouse.Add(MouseStep { sx + 3, sy + 4, true, 1, false, true }); // Control is not watched
    mouse.Add(MouseStep { tx, ty, true, 1 });                // over the target
    drag.Track();
    EXPECT_EQ(1, drag.begun);
    EXPECT_EQ(1, drag.ends);
    ASSERT_EQ(4u, drag.moves.size()); // the move, the Shift press, the Shift release, the target
    EXPECT_EQ(3, drag.moves[0].dx);
    EXPECT_EQ(4, drag.moves[0].dy);
    EXPECT_EQ(source, drag.moves[0].to);
    EXPECT_EQ(0, drag.moves[1].dx);
    EXPECT_EQ(0, drag.moves[1].dy);
    EXPECT_EQ(target, drag.moves[3].to);
    EXPECT_EQ(source, drag.moves[3].from);
    EXPECT_EQ(target, drag.ended);
    VPoint drop;
    EXPECT_EQ(target, drag.GetDropPoint(drop));
    EXPECT_EQ(8, drop.x);
    EXPECT_EQ(9, drop.y);
    // The target under the release is told the mouse is in it, at the drop point.
    EXPECT_TRUE(target->told);
    EXPECT_EQ(8, target->at.x);
    int32_t dx, dy;
    drag.GetDragOffset(&dx, &dy);
    EXPECT_EQ(tx - sx, dx);
    EXPECT_EQ(ty - sy, dy);
    EXPECT_FALSE(drag.IsTracking());
}

TEST_F(DraggerTest, LeavingTheScrollViewScrollsByLineOrPageButNotPastTheEdge)
{
    int32_t vx, vy;
    view->GetScreenOrigin(&vx, &vy);
    const int32_t midY = vy + view->GetHeight() / 2;
    const int32_t page = view->GetWidth() - 10;
    struct Case {
        int32_t startX; // the view's scroll position first
        int32_t left;   // how far left of the view the mouse goes
        int32_t endX;
    };
    const Case cases[] = {
        { 500, 33, 500 - page }, // more than 32 pixels: a page
        { 500, 10, 480 },        // 1 to 32: a line
        { 0, 33, 0 },            // at the left edge: nothing
    };
    for (const Case& c : cases) {
        view->ScrollTo(c.startX, 100, true, 0);
        Recording drag(source, Down(5, 5));
        drag.SetAutoScroll(view, false, false);
        int32_t sx, sy;
        Screen(source, 5, 5, &sx, &sy);
        ScriptedMouse mouse;
        mouse.Press(sx, sy);
        mouse.Add(MouseStep { vx - c.left, midY, true, 1 });
        drag.Track();
        EXPECT_EQ(c.endX, view->GetScrollX()) << c.left << " from " << c.startX;
        EXPECT_EQ(100, view->GetScrollY());
    }
    // Vertical scrolling switched off: below the view nothing moves.
    view->ScrollTo(0, 100, true, 0);
    Recording drag(source, Down(5, 5));
    drag.SetAutoScroll(view, false, true);
    ScriptedMouse mouse;
    mouse.Press(vx + 5, vy + 5);
    mouse.Add(MouseStep { vx + 5, vy + view->GetHeight() + 50, true, 1 });
    drag.Track();
    EXPECT_EQ(100, view->GetScrollY());
}

TEST_F(DraggerTest, ReleasingOverNothingRestoresTheEndCursor)
{
    gCursor->SetCursor(2);
    Recording drag(source, Down(5, 5));
    drag.SetDragCursor(3);
    int32_t cursorDuring = -1;
    int32_t sx, sy;
    Screen(source, 5, 5, &sx, &sy);
    {
        ScriptedMouse mouse;
        mouse.onRound = [&](int) { cursorDuring = gCursor->GetCursor(); };
        mouse.Press(sx, sy);
        mouse.Add(MouseStep { 5, 5, true, 1 }); // the desktop, outside every window
        drag.Track();
    }
    EXPECT_EQ(3, cursorDuring);
    EXPECT_EQ(nullptr, drag.ended);
    VPoint drop;
    EXPECT_EQ(nullptr, drag.GetDropPoint(drop));
    EXPECT_EQ(-1, drop.x);
    EXPECT_EQ(2, gCursor->GetCursor());
    // Bounds: the source frame's screen rectangle.
    EXPECT_EQ(sx - 5, drag.GetBounds().x);
    EXPECT_EQ(40, drag.GetBounds().width);
}
