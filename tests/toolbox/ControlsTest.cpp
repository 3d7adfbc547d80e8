/*
 * Checks how a control record keeps its value, range, title and visibility consistent, counting
 * redraws in redrawCount instead of looking at pixels. The records live on the stack and the tests
 * attach no window to them. The table test builds a fresh record for each row, so rows do not
 * affect one another; the other tests follow one record through hiding and showing, and pass null
 * controls.
 */
#include "toolbox/Controls.h"

#include <gtest/gtest.h>

namespace {

// Writes the fields directly instead of through the setters, so the preparation adds nothing to
// redrawCount and the counts expected below belong to the tested calls alone.
TbControl Ranged(int16_t minimum, int16_t maximum, int16_t value)
{
    TbControl c;
    c.minimum = minimum;
    c.maximum = maximum;
    c.value = value;
    return c;
}

} // namespace

TEST(Controls, SettersKeepTheValueInRange)
{
    enum Op { kValue, kMin, kMax };
    struct Case {
        Op op;
        int16_t argument;
        int16_t value, minimum, maximum;
        int32_t redraws;
    };
    // Starting from range [0, 10] at value 5.
    const Case cases[] = {
        {kValue, 7, 7, 0, 10, 1},
        {kValue, 5, 5, 0, 10, 0},        // unchanged: no redraw
        {kValue, -3, 0, 0, 10, 1},
        {kValue, 32767, 10, 0, 10, 1},
        {kMin, 6, 6, 6, 10, 1},          // value pulled up
        {kMin, 20, 20, 20, 20, 1},       // maximum follows a minimum above it
        {kMax, 3, 3, 0, 3, 1},
        {kMax, -4, -4, -4, -4, 1},       // minimum follows a maximum below it
        {kMax, 10, 5, 0, 10, 0},
    };
    for (const Case& k : cases) {
        TbControl c = Ranged(0, 10, 5);
        if (k.op == kValue)
            TbControlSetValue(&c, k.argument);
        else if (k.op == kMin)
            TbControlSetMinimum(&c, k.argument);
        else
            TbControlSetMaximum(&c, k.argument);
        SCOPED_TRACE(testing::Message() << "op " << k.op << " argument " << k.argument);
        EXPECT_EQ(TbControlGetValue(&c), k.value);
        EXPECT_EQ(TbControlGetMinimum(&c), k.minimum);
        EXPECT_EQ(TbControlGetMaximum(&c), k.maximum);
        // One call counts as one redraw however many fields it moves: a minimum of 20 lifts
        // minimum, maximum and value together and still expects 1, while setting the maximum to
        // the 10 it already has expects 0.
        EXPECT_EQ(c.redrawCount, k.redraws);
    }
}

TEST(Controls, HiddenControlsDoNotRedraw)
{
    TbControl c = Ranged(0, 10, 5);
    TbControlHide(&c);
    EXPECT_EQ(c.redrawCount, 1); // the erase
    // While hidden, the setters still store what they are given; just the drawing is held back, so
    // the count stays at the 1 of the erase.
    TbControlSetValue(&c, 8);
    TbControlSetHilite(&c, 255);
    const uint8_t title[] = {2, 'O', 'K'};
    TbControlSetTitle(&c, title);
    EXPECT_EQ(c.redrawCount, 1);
    EXPECT_EQ(c.value, 8);
    EXPECT_EQ(c.hilite, 255);
    EXPECT_EQ(c.title[0], 2);
    EXPECT_EQ(c.title[2], 'K');
    TbControlShow(&c);
    // The second call finds the control already visible, so the two together add a single redraw.
    TbControlShow(&c);
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.redrawCount, 2);
    TbControlSetTitle(&c, title); // same title: nothing to draw
    EXPECT_EQ(c.redrawCount, 2);
}

TEST(Controls, NullControlIsIgnored)
{
    TbControlSetValue(nullptr, 3);
    TbControlSetMinimum(nullptr, 3);
    TbControlSetMaximum(nullptr, 3);
    TbControlSetTitle(nullptr, nullptr);
    TbControlShow(nullptr);
    TbControlHide(nullptr);
    EXPECT_EQ(TbControlGetValue(nullptr), 0);
    EXPECT_EQ(TbControlGetMaximum(nullptr), 0);
}
