// The maps between menu item positions and codes, each way, and the next position.
#include "language/commands/ItemPositions.h"

#include <gtest/gtest.h>

namespace {

// One call and its result: in is the value converted, x and y are the two item counts passed after
// it, and out is the expected answer, -1 where there is none.
struct Row {
    int16_t in, x, y, out;
};

TEST(ItemPositions, CodesGiveTheirPositions)
{
    // n = 4 items from code 300, m = 3 from code 201.
    const Row rows[] = {
        { 0, 4, 3, 2 },     { 100, 4, 3, 0 },   { 200, 4, 3, 1 },   { 201, 4, 3, 13 }, { 203, 4, 3, 15 },
        { 204, 4, 3, -1 },  { 300, 4, 3, 6 },   { 303, 4, 3, 3 },   { 304, 4, 3, -1 }, { 101, 4, 3, -1 },
        { 199, 4, 3, -1 },  { -5, 4, 3, -1 },   { 201, 4, 0, -1 },  { 300, 0, 3, -1 },
    };
    for (const Row& r : rows)
        EXPECT_EQ(CodeToItemPosition(r.in, r.x, r.y), r.out) << r.in << " " << r.x << " " << r.y;
}

// The answers here are positions again, one step back: 15 gives 14, 14 gives 13 and 13 gives 1.
// From 2 the step leads to 15 when y is 3 but to 1 when y is 0, and 0 leads to 6, the last of four
// positions from 3.
TEST(ItemPositions, PositionsGiveTheirCodes)
{
    const Row rows[] = {
        { 0, 4, 3, 6 },  { 0, 0, 3, 2 },  { 1, 4, 3, -1 }, { 2, 4, 3, 15 }, { 2, 4, 0, 1 },  { 3, 4, 3, 2 },
        { 13, 4, 3, 1 }, { 4, 4, 3, 3 },  { 6, 4, 3, 5 },  { 7, 4, 3, -1 }, { 14, 4, 3, 13 }, { 15, 4, 3, 14 },
        { 16, 4, 3, -1 }, { 10, 4, 3, -1 }, { -1, 4, 3, -1 },
    };
    for (const Row& r : rows)
        EXPECT_EQ(ItemPositionToCode(r.in, r.x, r.y), r.out) << r.in << " " << r.x << " " << r.y;
}

// With x 6 and y 5, the last of the five positions from 13 is 17 and leads on to 2, and the last
// of the six from 3 is 8 and leads to 0.
TEST(ItemPositions, TheNextPosition)
{
    const Row rows[] = {
        { 0, 4, 3, -1 }, { 1, 4, 3, 13 }, { 1, 4, 0, 2 },  { 2, 4, 3, 3 },  { 2, 0, 3, 0 },  { 3, 4, 3, 4 },
        { 4, 4, 3, 5 },  { 5, 4, 3, -1 }, { 6, 4, 3, 0 },  { 14, 6, 5, 15 }, { 15, 6, 5, 16 }, { 16, 6, 5, -1 },
        { 17, 6, 5, 2 }, { 8, 6, 5, 0 },  { 30, 4, 3, -1 },
    };
    for (const Row& r : rows)
        EXPECT_EQ(NextItemPosition(r.in, r.x, r.y), r.out) << r.in << " " << r.x << " " << r.y;
}

} // namespace
