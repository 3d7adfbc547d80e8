// The frame tree: wheel, hit testing, click dispatch, hiding, the iterator.
#include "framework/graphics/VPainter.h"
#include "framework/windows/VFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A frame that records what reaches it.
class Probe : public VFrame {
public:
    // With handles false the probe still records the click but refuses it, which lets a test see
    // dispatch go on to the frame below.
    Probe(VFrame* parent, const VRect& r, bool handles = true) : VFrame(parent, r), handles(handles) { }
    bool MouseDown(VClic& click) override
    {
        clicks.push_back(VPoint(click.x, click.y));
        return handles;
    }
    bool handles;
    std::vector<VPoint> clicks;
};

// A root that records the notifications reaching it.
class Root : public VView {
public:
    explicit Root(const VRect& r) : VView(nullptr, r) { }
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override
    {
        notes.push_back({ sender, code, data });
        return true;
    }
    struct Note {
        VFrame* sender;
        int32_t code;
        intptr_t data;
    };
    std::vector<Note> notes;
};

VWheelEvent Wheel(int32_t x, int32_t y, int16_t units, bool horizontal)
{
    // The nine arguments before the units are the same for each wheel event here; only position,
    // units and direction vary.
    VWheelEvent e;
    e.click = VClic(x, y, 0, false, false, false, false, false, 0, units);
    e.horizontal = horizontal;
    return e;
}

} // namespace

TEST(Frames, WheelScrollsOnlyFramesTallerThanFive)
{
    struct Case {
        int32_t height;
        bool horizontal;
        int32_t code; // 0: nothing
    } cases[] = { { 5, false, 0 }, { 6, false, kNotifyScrollVertical }, { 40, true, kNotifyScrollHorizontal } };
    for (const Case& c : cases) {
        // A new root for each case starts with no notes, so one case's scroll can't satisfy the
        // next.
        Root root(VRect(0, 0, 100, 100));
        // The point (12, 12) lies inside even the 5 high frame, which covers y 10 to 14, so that
        // case is silent because of the height and not because the wheel missed.
        auto* frame = new VFrame(&root, VRect(10, 10, 50, c.height));
        VWheelEvent e = Wheel(12, 12, 120, c.horizontal);
        root.DispatchWheel(e);
        if (c.code == 0) {
            EXPECT_TRUE(root.notes.empty()) << c.height;
            continue;
        }
        ASSERT_EQ(1u, root.notes.size()) << c.height;
        EXPECT_EQ(frame, root.notes[0].sender);
        EXPECT_EQ(c.code, root.notes[0].code);
        // 120 units arrive as -5760, which is -48 for each unit with the sign turned, and the same
        // in both directions.
        EXPECT_EQ(-5760, root.notes[0].data);
    }
}

TEST(Frames, ClicksGoToTheTopChildThenTheOneBelow)
{
    Root root(VRect(0, 0, 200, 200));
    auto* bottom = new Probe(&root, VRect(10, 10, 100, 100));
    auto* top = new Probe(&root, VRect(50, 50, 100, 100));
    // The point is inside both probes: bottom covers 10 to 109 and top 50 to 149 on each axis. Top
    // was added last and is asked first, and it sees 60 - 50 = 10 and 70 - 50 = 20.
    VClic click(60, 70, 0, false, false, false, false, false, 1, 0);
    EXPECT_TRUE(root.DispatchClick(click));
    ASSERT_EQ(1u, top->clicks.size());
    EXPECT_EQ(10, top->clicks[0].x); // in the child's own coordinates
    EXPECT_EQ(20, top->clicks[0].y);
    EXPECT_TRUE(bottom->clicks.empty());
    // Dispatch shifts the caller's click while it goes down the tree. Without the shift back, the
    // next dispatch of this same object would start from the wrong point.
    EXPECT_EQ(60, click.x); // the click is moved back

    // Top now refuses, so the click falls to bottom, in bottom's own coordinates: 60 - 10 = 50 and
    // 70 - 10 = 60.
    top->handles = false;
    EXPECT_TRUE(root.DispatchClick(click));
    ASSERT_EQ(1u, bottom->clicks.size());
    EXPECT_EQ(50, bottom->clicks[0].x);
    EXPECT_EQ(60, bottom->clicks[0].y);

    // A disabled child is passed over, and so is a hidden one.
    bottom->clicks.clear();
    top->SetEnabled(false);
    bottom->SetShown(false);
    // One child is disabled and the other not shown, so nobody takes the click and the result is
    // false.
    EXPECT_FALSE(root.DispatchClick(click));
    EXPECT_TRUE(bottom->clicks.empty());
    EXPECT_EQ(top, root.FindFrameAt(VPoint(60, 70))); // hit testing ignores enabling
}

TEST(Frames, HidingAViewHidesItsSubtreeAndShowingKeepsOwnHiddenChildren)
{
    Root root(VRect(0, 0, 200, 200));
    auto* view = new VView(&root, VRect(0, 0, 100, 100));
    auto* shown = new VFrame(view, VRect(0, 0, 10, 10));
    auto* own = new VFrame(view, VRect(20, 0, 10, 10));
    auto* deep = new VView(view, VRect(40, 40, 50, 50));
    auto* leaf = new VFrame(deep, VRect(0, 0, 5, 5));
    // Set before the parent is hidden, so that the later show can prove it keeps this child's own
    // state.
    own->SetShown(false);

    view->SetShown(false);
    // The casts give the list a single element type; with VView and VFrame pointers mixed, the
    // loop's list type could not be deduced.
    for (VFrame* f : { static_cast<VFrame*>(view), shown, own, static_cast<VFrame*>(deep), leaf }) {
        EXPECT_TRUE(f->IsHidden());
        EXPECT_FALSE(f->IsShown());
    }
    // With the view hidden its whole area is passed over, and the hit falls to the root itself.
    EXPECT_EQ(&root, root.FindFrameAt(VPoint(2, 2)));

    view->SetShown(true);
    EXPECT_TRUE(shown->IsShown());
    EXPECT_TRUE(leaf->IsShown());
    // The two questions differ here: the child is no longer hidden through its parent, but its own
    // SetShown(false) still holds.
    EXPECT_FALSE(own->IsHidden());
    EXPECT_FALSE(own->IsShown());
    EXPECT_EQ(leaf, root.FindFrameAt(VPoint(42, 42)));
    EXPECT_EQ(view, root.FindFrameAt(VPoint(22, 2))); // the not-shown child is not hit
}

TEST(Frames, OriginsFollowParentsAndMovesToTheSamePlaceDoNothing)
{
    Root root(VRect(0, 0, 300, 300));
    auto* view = new VView(&root, VRect(10, 20, 200, 200));
    auto* child = new VFrame(view, VRect(5, 6, 10, 10));
    int32_t x, y;
    child->GetWindowOrigin(&x, &y);
    EXPECT_EQ(15, x);
    EXPECT_EQ(26, y);
    // Only the parent moves. The child's origin is summed from its ancestors, so it goes from 10 +
    // 5 and 20 + 6 to 30 + 5 and 40 + 6.
    view->SetPosition(30, 40, 0);
    child->GetWindowOrigin(&x, &y);
    EXPECT_EQ(35, x);
    EXPECT_EQ(46, y);
    EXPECT_EQ(0, child->SetPosition(5, 6, 1));
    // Without a rectangle a frame takes its parent's size.
    VFrame whole(view);
    EXPECT_EQ(200, whole.GetWidth());
    // A frame on the stack is detached before it goes out of scope, so that its end has no parent
    // to notify.
    whole.SetParentQuietly(nullptr);
}

TEST(Frames, DeletingAChildTellsTheParentAndLeavesItsList)
{
    Root root(VRect(0, 0, 100, 100));
    auto* a = new VFrame(&root, VRect(0, 0, 10, 10));
    auto* b = new VFrame(&root, VRect(0, 0, 10, 10));
    delete a;
    ASSERT_EQ(1, root.CountChildren());
    EXPECT_EQ(b, root.Children()[0]);
    ASSERT_FALSE(root.notes.empty());
    EXPECT_EQ(kNotifyGoingAway, root.notes.back().code);
    // The pointer is only compared, never followed, as the frame is already deleted.
    EXPECT_EQ(a, root.notes.back().sender);
}

TEST(Frames, IteratorWalksDepthFirstWithAFilter)
{
    Root root(VRect(0, 0, 100, 100));
    auto* a = new VView(&root);
    auto* a1 = new VFrame(a);
    auto* a2 = new VFrame(a);
    auto* b = new VFrame(&root);
    std::vector<VFrame*> seen;
    // The root it starts from is not part of the walk. A parent comes before its children, and
    // siblings come in the order they were added.
    VFrameIterator all(&root, true);
    for (VFrame* f = all.First(); f; f = all.Next())
        seen.push_back(f);
    EXPECT_EQ((std::vector<VFrame*> { a, a1, a2, b }), seen);

    seen.clear();
    VFrameIterator flat(&root, false);
    for (VFrame* f = flat.First(); f; f = flat.Next())
        seen.push_back(f);
    EXPECT_EQ((std::vector<VFrame*> { a, b }), seen);

    struct ViewsOnly : VFrameIterator {
        using VFrameIterator::VFrameIterator;
        // Refusing a frame leaves out that frame only, not what is below it: the view a is
        // skipped, yet a1 and a2 are still reached.
        bool Accepts(VFrame* f) const override { return !f->IsView(); }
    } leaves(&root, true);
    seen.clear();
    for (VFrame* f = leaves.First(); f; f = leaves.Next())
        seen.push_back(f);
    EXPECT_EQ((std::vector<VFrame*> { a1, a2, b }), seen);
}

TEST(Frames, ShapeHelperMovesThenSizes)
{
    Root root(VRect(0, 0, 100, 100));
    VFrame frame(&root, nullptr);
    SetPositionAndSize(frame, 3, 4, 30, 40);
    EXPECT_EQ(3, frame.GetX());
    EXPECT_EQ(40, frame.GetHeight());
    frame.SetParentQuietly(nullptr);
}
