/*
 * Checks hit testing, stacking order, titles and port coordinates of the window layer on real
 * windows. Both tests work on one global window list, so the fixture empties it after each test.
 * Rectangles run top, left, bottom, right, and points are vertical first, then horizontal.
 */
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The length byte comes first and there is no terminating null, so sizeof is 6 and covers the
// whole string in the memcmp below.
const unsigned char kTitle[] = { 5, 'F', 'i', 'r', 's', 't' };

class WindowsTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The head is read afresh each time: the loop ends because disposing of a window takes it
        // off the list.
        while (TbWindowGetFirst())
            TbWindowDispose(TbWindowGetFirst());
    }
};

TEST_F(WindowsTest, FindsThePartAndWindowUnderAPoint)
{
    TbWindow* back = TbWindowNew(TbRect { 100, 100, 300, 400 }, kTitle, true, true, true, 1);
    TbWindow* front = TbWindowNew(TbRect { 150, 150, 250, 250 }, kTitle, true, false, false, 2);
    ASSERT_TRUE(back && front);
    struct Case {
        TbPoint point;
        int16_t part;
        TbWindow* window;
    };
    // (140, 200) lies ten above the front window's content top of 150, yet inside the back
    // window's content: the front window must win.
    const Case cases[] = {
        { { 5, 500 }, kTbInMenuBar, nullptr },
        { { 200, 200 }, kTbInContent, front },
        { { 120, 120 }, kTbInContent, back },
        { { 140, 200 }, kTbInDrag, front },
        { { 90, 105 }, kTbInGoAway, back },
        { { 90, 395 }, kTbInZoomOut, back },
        { { 500, 500 }, kTbInDesk, nullptr },
    };
    for (const Case& c : cases) {
        // Starting from a non-null value proves that a miss stores null instead of leaving the
        // pointer alone.
        TbWindow* hit = reinterpret_cast<TbWindow*>(1);
        EXPECT_EQ(TbWindowFindAtPoint(c.point, &hit), c.part) << c.point.v << "," << c.point.h;
        EXPECT_EQ(hit, c.window);
    }
    TbWindowHide(front);
    TbWindow* hit = nullptr;
    EXPECT_EQ(TbWindowFindAtPoint(TbPoint { 200, 200 }, &hit), kTbInContent);
    EXPECT_EQ(hit, back);
    EXPECT_EQ(TbWindowGetFront(), back);
    EXPECT_TRUE(TbWindowTrackZoomBox(back, TbPoint { 90, 395 }, kTbInZoomOut));
    EXPECT_FALSE(TbWindowTrackZoomBox(back, TbPoint { 200, 200 }, kTbInZoomOut));
}

TEST_F(WindowsTest, TitlesOrderAndPorts)
{
    TbWindow* a = TbWindowNew(TbRect { 40, 10, 60, 30 }, kTitle, true, false, false, 0);
    // The final false puts b behind a, although b is made later.
    TbWindow* b = TbWindowNew(TbRect { 40, 10, 60, 30 }, nullptr, true, false, false, 0, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(TbWindowGetFirst(), a);
    EXPECT_EQ(a->next, b);
    TbWindowSelect(b);
    EXPECT_EQ(TbWindowGetFirst(), b);
    EXPECT_TRUE(b->hilited);

    Str255 title;
    TbWindowGetTitle(b, title);
    EXPECT_EQ(title[0], 0);
    TbWindowSetTitle(b, kTitle);
    TbWindowGetTitle(b, title);
    EXPECT_EQ(std::memcmp(title, kTitle, sizeof kTitle), 0);
    EXPECT_EQ(b->titleDraws, 1u);

    // The window is its port; local (0,0) is its content's global corner.
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&a->port);
    TbPoint p { 0, 0 };
    TbPortLocalToGlobal(&p);
    EXPECT_EQ(p.h, 10);
    EXPECT_EQ(p.v, 40);
    TbPortGlobalToLocal(&p);
    EXPECT_EQ(p.h, 0);
    TbPortSetCurrent(saved);
    // The port's rectangle is local: global 10 to 30 becomes 0 to 20.
    EXPECT_EQ(a->port.portRect.right, 20);

    TbWindow* empty = TbWindowNew(TbRect { 40, 10, 40, 10 }, nullptr, true, false, false, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->port.surface, nullptr);

    TbCursorSetNumbered(4);
    EXPECT_EQ(TbCursorGetNumbered(), 4);
    TbCursorSetNumbered(0);
}

} // namespace
