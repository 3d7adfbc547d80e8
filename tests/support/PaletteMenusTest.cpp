// Palette menu geometry: cells, sizes and the item under a point.
#include "support/PaletteMenus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool SameRect(const TbRect& a, const TbRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST(PaletteMenusTest, GridsByScreenColours)
{
    struct Case {
        int32_t colours;
        int16_t columns, rows, width, height;
    };
    // With 16 colours the cells are 30 by 15, the gaps 4 and the margins 6: 6 + 30 + 4 + 30 + 6 =
    // 76 across and 12 + 8 * 15 + 7 * 4 = 160 down. With 256 they are 8 by 8, 2 and 4: 8 + 16 * 8
    // + 15 * 2 = 166. The other counts here have no grid.
    for (const Case& c : std::vector<Case>{{16, 2, 8, 76, 160}, {256, 16, 16, 166, 166}, {2, 0, 0, 0, 0},
                                           {65536, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}) {
        const ColourGrid g = ColourGridFor(c.colours);
        EXPECT_EQ(g.columns, c.columns) << c.colours;
        EXPECT_EQ(g.rows, c.rows) << c.colours;
        EXPECT_EQ(g.Width(), c.width) << c.colours;
        EXPECT_EQ(g.Height(), c.height) << c.colours;
    }
    EXPECT_EQ(TwoSectionHeight(ColourGridFor(16), 12), 2 * 160 + 2 * 12 + 2);
    // Without a grid the height is 0, with no title lines added.
    EXPECT_EQ(TwoSectionHeight(ColourGridFor(8), 12), 0);
}

TEST(PaletteMenusTest, ColourCells)
{
    const TbPoint origin{100, 200};
    struct Case {
        int32_t colours, item;
        TbRect cell;
    };
    // Items count from 1, across and then down. Item 18 of 256 is row 1, column 1, so its top is
    // 100 + 4 + 10 = 114. An item outside the grid gives an empty rectangle.
    const std::vector<Case> cases = {
        {16, 1, {106, 206, 121, 236}},
        {16, 3, {125, 206, 140, 236}}, // row 1, column 0: 6 + 19 from the top
        {16, 16, {239, 240, 254, 270}},
        {256, 18, {114, 214, 122, 222}},
        {16, 17, {0, 0, 0, 0}},
        {16, 0, {0, 0, 0, 0}},
        {4, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(ColourCellRect(ColourGridFor(c.colours), origin, c.item), c.cell))
            << c.colours << " item " << c.item;
}

TEST(PaletteMenusTest, ChoosingAColour)
{
    const ColourGrid g16 = ColourGridFor(16);
    const TbRect menu{100, 200, 260, 276};
    struct Case {
        TbPoint point;
        int32_t colours, item;
    };
    // The menu's right edge is already outside: h 275 still hits, 276 does not.
    const std::vector<Case> cases = {
        {{107, 207}, 16, 1},
        {{126, 207}, 16, 3},
        {{126, 245}, 16, 4},
        {{101, 201}, 16, 1},   // in the margin: the nearest cell
        {{259, 275}, 16, 16},  // bottom-right corner
        {{259, 275}, 10, 10},  // at most the colours there are
        {{99, 207}, 16, 0},    // outside
        {{107, 276}, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourItemAt(g16, menu, c.point, c.colours), c.item) << c.point.v << "," << c.point.h;
    EXPECT_EQ(ColourItemAt(ColourGridFor(32), TbRect{0, 0, 100, 100}, TbPoint{5, 5}, 32), 0) << "no grid";
}

TEST(PaletteMenusTest, TwoSections)
{
    const ColourGrid g = ColourGridFor(16);
    const int16_t line = 12;
    const TbRect menu{0, 0, TwoSectionHeight(g, line), g.Width()};
    struct Case {
        TbPoint point;
        int32_t item;
    };
    // The menu is 346 high: title from 0, first grid from 12, second title from 172, second grid
    // from 184 to 343. The second section's items start at 257, so its cell 16 is 272.
    const std::vector<Case> cases = {
        {{5, 10}, kFirstSectionTitle},
        {{12 + 7, 7}, 1},
        {{12 + 160 + 3, 7}, kSecondSectionTitle},
        {{24 + 160 + 7, 7}, 257},
        {{24 + 320 - 1, 75}, 256 + 16},
        {{24 + 320 + 1, 7}, 0}, // the spare line at the bottom
        {{-1, 7}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwoSectionItemAt(g, menu, c.point, 16, line), c.item) << c.point.v << "," << c.point.h;
}

TEST(PaletteMenusTest, Patterns)
{
    const TbRect menu{50, 60, 50 + kPatternMenuHeight, 60 + kPatternMenuWidth};
    struct Case {
        TbPoint point;
        int32_t item;
    };
    const std::vector<Case> cases = {
        {{57, 67}, 1},
        {{57, 60 + 6 + 34 + 1}, 2},
        {{50 + 6 + 19 + 1, 67}, 7},
        {{50 + kPatternMenuHeight - 1, 60 + kPatternMenuWidth - 1}, 36}, // bottom-right cell
        {{49, 67}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatternItemAt(menu, c.point), c.item) << c.point.v << "," << c.point.h;
    // Six patterns to a row: item 36 is row 5, column 5, at 6 + 5 * 19 = 101 down and 6 + 5 * 34 =
    // 176 across.
    EXPECT_TRUE(SameRect(PatternCellRect(TbPoint{0, 0}, 36), TbRect{101, 176, 116, 206}));
    EXPECT_TRUE(SameRect(PatternCellRect(TbPoint{0, 0}, 37), TbRect{0, 0, 0, 0}));
}

TEST(PaletteMenusTest, LineWidths)
{
    struct Width {
        int32_t label;
        int16_t width;
    };
    // The width is the label plus 10, but at least 75. 32757 + 10 just fits in 16 bits; 32758
    // would overflow and gets 75, as a negative label does.
    for (const Width& w : std::vector<Width>{{65, 75}, {64, 75}, {100, 110}, {32757, 32767}, {32758, 75}, {-5, 75}})
        EXPECT_EQ(LineWidthMenuWidth(w.label), w.width) << w.label;
    EXPECT_EQ(LineWidthMenuHeight(14), 84);

    const TbRect menu{10, 10, 10 + 84, 10 + 75};
    struct Case {
        TbPoint point;
        int32_t item;
    };
    // Five lines of 14 hold items, v 10 to 79; the sixth, from 80, lies inside the menu but gives
    // none.
    for (const Case& c : std::vector<Case>{{{10, 20}, 1}, {{10 + 14, 20}, 2}, {{10 + 69, 20}, 5},
                                           {{10 + 70, 20}, 0}, {{9, 20}, 0}})
        EXPECT_EQ(LineWidthItemAt(menu, c.point, 14), c.item) << c.point.v;

    const TbRect screen{0, 0, 600, 800};
    EXPECT_TRUE(SameRect(LineWidthPopUpRect(TbPoint{100, 100}, 75, 84, screen), TbRect{100, 100, 184, 175}));
    // Moved up and left to stay on the screen: 600 - 84 = 516 and 800 - 75 = 725.
    EXPECT_TRUE(SameRect(LineWidthPopUpRect(TbPoint{590, 790}, 75, 84, screen), TbRect{516, 725, 600, 800}));
    EXPECT_TRUE(SameRect(ColourPopUpRect(TbPoint{5, 7}), TbRect{5, 7, 105, 107}));
}

} // namespace
