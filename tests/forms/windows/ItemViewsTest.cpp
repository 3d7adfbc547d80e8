// Item views: geometry, invalidation, hit tests, fonts, keys and the item types the
// shell's registry builds.
#include "tests/forms/windows/DescriptionFixture.h"

#include "toolbox/Controls.h"
#include "toolbox/Fonts.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>

#include <gtest/gtest.h>

namespace {

using namespace descfix;

class ItemViews : public DescriptionFixture {
protected:
    void SetUp() override
    {
        DescriptionFixture::SetUp();
        // The window has to exist before the description is given it, and later views are
        // installed into that description.
        window_ = NewWindow(TbRect { 100, 100, 400, 500 }, true);
        ASSERT_NE(window_, nullptr);
        desc_.SetWindow(window_);
    }
    // A view of the type installed at the bounds.
    AView* Add(OSType type, const TbRect& bounds)
    {
        AView* v = desc_.NewItemOfType(type);
        EXPECT_NE(v, nullptr);
        // A negative answer means the description did not take the view, so it is still the
        // caller's to delete. After a success the tests leave it to the description.
        if (v && v->Install(&desc_, bounds, true, nullptr, nullptr, -1) < 0) {
            delete v;
            return nullptr;
        }
        return v;
    }
    host::Region Pending() const
    {
        const WindowUpdateNode* n = FindUpdateNode(window_);
        // A window without a node has nothing waiting to be drawn, which an empty region says as
        // well.
        return n ? n->pending : host::Region();
    }

    TbWindow* window_ = nullptr;
    TestDesc desc_ { 0 };
};

TEST_F(ItemViews, RegistryBuildsEachTypeWithItsCode)
{
    // The type asked for and the type answered are held apart because they can differ: a pop-up
    // menu answers "none", and a fresh scroller answers "vScr" even when "hScr" was asked for.
    struct Case {
        OSType asked;
        const char* className;
        OSType type;
    } const cases[] = {
        { "chck"_os, "ACheckBoxView", "chck"_os }, { "rdio"_os, "ARadioButtonView", "rdio"_os },
        { "push"_os, "APushButtonView", "push"_os }, { "sTxt"_os, "AStaticTextView", "sTxt"_os },
        { "Edit"_os, "ATextEditView", "Edit"_os }, { "PICT"_os, "APictureView", "PICT"_os },
        { "ICON"_os, "AIconView", "ICON"_os }, { "Line"_os, "ALineView", "Line"_os },
        { "Rect"_os, "AFrameView", "Rect"_os }, { "PopM"_os, "APopUpMenuView", "none"_os },
        { "uItm"_os, "AUserItemView", "uItm"_os }, { "List"_os, "AListView", "List"_os },
        { "LsTV"_os, "ATreeListView", "LsTV"_os }, { "eSEP"_os, "ASliderView", "eSEP"_os },
        { "Pixb"_os, "APixButtonView", "Pixb"_os },
        // One class for both scrollers; its shape gives the code.
        { "vScr"_os, "AScrollerView", "vScr"_os }, { "hScr"_os, "AScrollerView", "vScr"_os },
    };
    for (const Case& c : cases) {
        AView* v = desc_.NewItemOfType(c.asked);
        ASSERT_NE(v, nullptr) << c.className;
        EXPECT_EQ(v->ClassName(), c.className);
        EXPECT_EQ(v->ItemType(), c.type) << c.className;
        // Not yet installed, the view has no place in a description, so its index is -1.
        EXPECT_EQ(v->ItemIndex(), -1);
        EXPECT_EQ(v->Spare(0), -1);
        EXPECT_EQ(v->Spare(1), -1);
        // These views were never installed, so the test has to delete them itself.
        delete v;
    }
    // An unknown type gives null, not a plain view.
    EXPECT_EQ(desc_.NewItemOfType("zzzz"_os), nullptr);
    // The shell's own maker answers the same classes.
    AItemView* shell = NewItemView("hScr"_os, {});
    ASSERT_NE(dynamic_cast<AScrollerView*>(shell), nullptr);
    delete shell;
    AWindowDesc* standard = NewWindowDescription("stdw"_os);
    EXPECT_NE(dynamic_cast<AStdWindowDesc*>(standard), nullptr);
    delete standard;
}

TEST_F(ItemViews, ScrollerCodeFollowsItsShape)
{
    // Asked for with the opposite codes on purpose. The first is 16 high and 190 wide and so
    // becomes "hScr"; the second is 190 high and 16 wide and becomes "vScr".
    auto* wide = dynamic_cast<AScrollerView*>(Add("vScr"_os, TbRect { 10, 10, 26, 200 }));
    auto* tall = dynamic_cast<AScrollerView*>(Add("hScr"_os, TbRect { 10, 10, 200, 26 }));
    ASSERT_TRUE(wide && tall);
    EXPECT_EQ(wide->ItemType(), "hScr"_os);
    EXPECT_EQ(tall->ItemType(), "vScr"_os);
}

TEST_F(ItemViews, BoundsAreNormalised)
{
    // The top left always stands, and an edge that lies before it is moved up to it; the edges are
    // not swapped. A bottom of 20 under a top of 40 is stored as 40.
    struct Case {
        TbRect given, stored;
    } const cases[] = {
        { { 10, 50, 30, 20 }, { 10, 50, 30, 50 } },   // right < left: no width
        { { 40, 10, 20, 60 }, { 40, 10, 40, 60 } },   // bottom < top: no height
        { { 40, 50, 20, 20 }, { 40, 50, 40, 50 } },
        { { 10, 10, 30, 60 }, { 10, 10, 30, 60 } },
    };
    for (const Case& c : cases) {
        AView* v = Add("sTxt"_os, TbRect { 0, 0, 5, 5 });
        ASSERT_NE(v, nullptr);
        v->SetBounds(c.given, false);
        EXPECT_TRUE(TbRectEqual(v->GetBounds(), c.stored))
            << v->GetBounds().top << " " << v->GetBounds().left << " " << v->GetBounds().bottom << " "
            << v->GetBounds().right;
    }
}

TEST_F(ItemViews, SameBoundsTwiceInvalidateNothingTheSecondTime)
{
    AView* v = Add("push"_os, TbRect { 10, 10, 30, 90 });
    ASSERT_NE(v, nullptr);
    // Installing the view may have asked for drawing already; the list is emptied so that only the
    // move is seen.
    EmptyUpdateList();
    const uint32_t before = v->InvalidationCount();
    v->SetBounds(TbRect { 50, 60, 70, 140 }, true);
    EXPECT_EQ(v->InvalidationCount(), before + 2) << "the old place and the new";
    // Regions take left, top, right, bottom, unlike TbRect: the bounds { 10, 10, 30, 90 } are
    // written { 10, 10, 90, 30 } here.
    EXPECT_TRUE(Pending().IntersectsRect({ 10, 10, 90, 30 }));
    EXPECT_TRUE(Pending().IntersectsRect({ 60, 50, 140, 70 }));
    EmptyUpdateList();
    v->SetBounds(TbRect { 50, 60, 70, 140 }, true);
    // Still the two from the first call: equal bounds return without invalidating, even with
    // redrawing asked for.
    EXPECT_EQ(v->InvalidationCount(), before + 2);
    EXPECT_TRUE(Pending().IsEmpty());
}

TEST_F(ItemViews, FrameRectangleGrowsForEachScroller)
{
    // The frame lies 5 pixels outside the bounds, and an attached scroller adds its 16 on its own
    // side: below, 60 + 5 + 16 = 81; on the right, 90 + 5 + 16 = 111.
    struct Case {
        bool h, v;
        TbRect bounds, frame;
    } const cases[] = {
        { false, false, { 20, 30, 60, 90 }, { 15, 25, 65, 95 } },
        { true, false, { 20, 30, 60, 90 }, { 15, 25, 81, 95 } },
        { false, true, { 20, 30, 60, 90 }, { 15, 25, 65, 111 } },
        { true, true, { 20, 30, 60, 90 }, { 15, 25, 81, 111 } },
    };
    for (const Case& c : cases) {
        AView* item = Add("List"_os, c.bounds);
        // Both scrollers are there in every case, so it is the attaching that widens the frame and
        // not their mere presence.
        auto* hs = dynamic_cast<AScrollerView*>(Add("hScr"_os, TbRect { 60, 30, 76, 90 }));
        auto* vs = dynamic_cast<AScrollerView*>(Add("vScr"_os, TbRect { 20, 90, 60, 106 }));
        ASSERT_TRUE(item && hs && vs);
        // The call counts items from 1 while ItemIndex counts from 0, hence the + 1; -1 stands for
        // the scroller not being attached.
        if (c.h)
            desc_.AttachScrollers(item->ItemIndex() + 1, hs->ItemIndex() + 1, -1);
        if (c.v)
            desc_.AttachScrollers(item->ItemIndex() + 1, -1, vs->ItemIndex() + 1);
        TbRect frame;
        item->GetFrameRect(&frame);
        EXPECT_TRUE(TbRectEqual(frame, c.frame)) << c.h << c.v << ": " << frame.top << " " << frame.left << " "
                                                 << frame.bottom << " " << frame.right;
        if (c.h) {
            // The link goes both ways: the scroller knows the item it scrolls.
            EXPECT_EQ(hs->Client(), item);
        }
    }
}

TEST_F(ItemViews, HitTestNeedsEnabledVisibleAndNoShape)
{
    const TbPoint inside { 12, 12 }, outside { 5, 5 }; // a static text is sized to its text
    // Each push button case but the first changes a single condition, so a miss can be put down to
    // that condition. Lines and frames are only decoration and are missed even when enabled and
    // visible.
    struct Case {
        OSType type;
        bool enabled, visible;
        TbPoint at;
        bool hit;
    } const cases[] = {
        { "push"_os, true, true, inside, true },   { "push"_os, true, true, outside, false },
        { "push"_os, false, true, inside, false }, { "push"_os, true, false, inside, false },
        { "Line"_os, true, true, inside, false },  { "Rect"_os, true, true, inside, false },
        { "Edit"_os, true, true, inside, true },   { "sTxt"_os, true, true, inside, true },
    };
    for (const Case& c : cases) {
        AView* v = Add(c.type, TbRect { 10, 10, 40, 60 });
        ASSERT_NE(v, nullptr);
        v->SetEnabled(c.enabled, false);
        v->SetVisible(c.visible);
        EXPECT_EQ(v->HitTest(c.at), c.hit) << v->ClassName() << " " << c.enabled << c.visible;
    }
    // A text item that may not take the focus is not hit either.
    AView* edit = Add("Edit"_os, TbRect { 10, 10, 40, 60 });
    ASSERT_NE(edit, nullptr);
    // Enabled and visible as before, so only the lost focusability can turn the hit into a miss.
    edit->SetFocusable(false);
    EXPECT_FALSE(edit->HitTest(inside));
}

TEST_F(ItemViews, SetFontKeepsTheSize)
{
    // Whatever size is passed, a real one, -1 or 0, the view keeps the default it began with; only
    // the font and the style are taken over.
    for (int16_t size : { int16_t(9), int16_t(24), int16_t(-1), int16_t(0) }) {
        AView* v = Add("sTxt"_os, TbRect { 0, 0, 20, 80 });
        ASSERT_NE(v, nullptr);
        v->SetFont(kTbFontGeneva, size, 1);
        int16_t font = 0, got = 0;
        uint8_t style = 0;
        v->GetFont(&font, &got, &style);
        EXPECT_EQ(font, kTbFontGeneva);
        EXPECT_EQ(style, 1);
        EXPECT_EQ(got, kItemDefaultSize) << "size " << size << " passed";
    }
}

// A client that turns pages of 100 and records what it is asked.
struct PagingClient : AUserItemView {
    bool ScrollRequest(int16_t part, int32_t oldValue, int32_t* newValue, bool horizontal) override
    {
        // Recorded before *newValue is changed, so offered holds what the caller proposed and not
        // this client's answer.
        asked.push_back({ part, oldValue, *newValue });
        (void)horizontal;
        // Only pages are resized; for any other part the proposed value stands.
        if (part == kTbPartPageUp)
            *newValue = oldValue - 100;
        if (part == kTbPartPageDown)
            *newValue = oldValue + 100;
        return true;
    }
    struct Ask {
        int16_t part;
        int32_t old, offered;
    };
    std::vector<Ask> asked;
};

TEST_F(ItemViews, ScrollKeysNeedAVerticalScroller)
{
    auto* list = new PagingClient;
    ASSERT_GE(list->Install(&desc_, TbRect { 10, 10, 110, 200 }, true, nullptr, nullptr, -1), 0);
    // Without a vertical scroller the keys are refused, so the caller can still pass them on.
    for (int16_t key : { int16_t(1), int16_t(4), int16_t(11), int16_t(12) })
        EXPECT_FALSE(list->KeyDown(key, 0)) << "key " << key << " goes on to the window";
    // The bar starts at 0 with a range of 0 to 500; the steps below rely on both.
    auto* bar = desc_.NewScroller(TbRect { 10, 200, 110, 216 }, true, 0, 0, 500, nullptr);
    ASSERT_NE(bar, nullptr);
    list->AttachVerticalScroller(bar);
    // Home and End go to the ends; the pages are the client's to size (the scroll bar
    // keeps the value within its range).
    struct Step {
        int16_t key;
        int32_t value;
        int16_t part;
        int32_t offered;
    } const steps[] = { { 4, 500, 129, 500 }, { 11, 400, 22, 500 }, { 1, 0, 129, 0 }, { 12, 100, 23, 0 }, { 11, 0, 22, 100 } };
    for (const Step& s : steps) {
        list->asked.clear();
        EXPECT_TRUE(list->KeyDown(s.key, 0)) << s.key;
        EXPECT_EQ(bar->GetValue(), s.value) << "after key " << s.key;
        // One key makes exactly one request, so the client cannot turn two pages at once.
        ASSERT_EQ(list->asked.size(), 1u);
        EXPECT_EQ(list->asked[0].part, s.part);
        EXPECT_EQ(list->asked[0].offered, s.offered) << "pages offer the unchanged value";
    }
    // Even with a scroller attached, an ordinary letter is not taken.
    EXPECT_FALSE(list->KeyDown('a', 0));
}

TEST_F(ItemViews, LosingTheFocusInvalidatesTheFrame)
{
    AView* edit = Add("Edit"_os, TbRect { 40, 40, 60, 200 });
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(desc_.SetFocus(edit));
    // Emptied after the focus was gained, so that what is pending below comes from losing it.
    EmptyUpdateList();
    ASSERT_TRUE(desc_.SetFocus(nullptr));
    EXPECT_EQ(desc_.FocusIndex(), -1);
    // The frame (five pixels round the bounds) is to be drawn again: the ring goes.
    EXPECT_TRUE(Pending().IntersectsRect({ 35, 35, 36, 36 }));
    // The bounds are read back from the view, as it may hold others than it was installed with.
    // The small square tested is the outermost frame pixel at the bottom right.
    const TbRect b = edit->GetBounds();
    EXPECT_TRUE(Pending().IntersectsRect({ b.right + 4, b.bottom + 4, b.right + 5, b.bottom + 5 }));
}

TEST_F(ItemViews, BordersAreDrawnOutsideTheBounds)
{
    // The kind 3 stands for an unknown border, which must draw nothing at all.
    struct Case {
        int32_t border;
        bool drawn;
    } const cases[] = { { kItemBorderNone, false }, { kItemBorderLine, true }, { kItemBorder3D, true }, { 3, false } };
    const TbRect b { 40, 40, 80, 160 };
    for (const Case& c : cases) {
        // Port, clip and white ground are prepared for each case, because the border before was
        // drawn in the same place.
        TbPortSetCurrent(&window_->port);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbClipSetRect(window_->port.portRect);
        TbRectErase(window_->port.portRect);
        AView* v = Add("uItm"_os, b);
        ASSERT_NE(v, nullptr);
        v->SetBorder(c.border);
        v->Draw();
        // Cairo may hold back drawing; without the flush the pixels read straight from the surface
        // could be stale.
        cairo_surface_flush(window_->port.surface);
        int marked = 0;
        // Looks at the two rows above and the two below the bounds, 124 pixels each and 496 in
        // all. A line one pixel thick along top and bottom already marks well over 100, while an
        // undrawn border marks none.
        for (int x = b.left - 2; x < b.right + 2; ++x)
            for (int y : { b.top - 2, b.top - 1, int(b.bottom), b.bottom + 1 })
                marked += (testsupport::PixelAt(window_->port.surface, x, y) & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_EQ(marked > 100, c.drawn) << "border " << c.border << ": " << marked;
        // Ten pixels out nothing may be touched, so the border stays close to its item.
        EXPECT_EQ(testsupport::PixelAt(window_->port.surface, b.left - 10, b.top - 10) & 0xFFFFFF, 0xFFFFFFu);
        if (c.border == kItemBorderLine) {
            // The plain line touches the bounds: the column just left of them is black.
            EXPECT_EQ(testsupport::PixelAt(window_->port.surface, b.left - 1, b.top + 10) & 0xFFFFFF, 0u);
        }
    }
}

} // namespace
