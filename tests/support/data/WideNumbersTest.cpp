/*
 * Tables of cases for numbers held as a signed high half and an unsigned low half: ordering,
 * equality and increment.
 */
#include "support/data/WideNumbers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WideNumberTest, CompareAndIncrement)
{
    struct Case {
        WideNumber a, b;
        bool greater, equal;
    };
    const std::vector<Case> cases = {
        {{0, 0xFFFFFFFF}, {0, 1}, true, false},     // low halves unsigned
        {{-1, 5}, {0, 0}, false, false},            // high halves signed
        {{0, 0}, {-1, 0xFFFFFFFF}, true, false},
        {{1, 0}, {0, 0xFFFFFFFF}, true, false},
        {{7, 9}, {7, 9}, false, true},
        {{7, 9}, {8, 9}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideGreater(c.a, c.b), c.greater) << c.a.high << ":" << c.a.low;
        EXPECT_EQ(WideEqual(c.a, c.b), c.equal) << c.a.high << ":" << c.a.low;
    }
    struct Step {
        WideNumber before, after;
    };
    // A low half of 0xFFFFFFFF carries into the high half, so {-1, 0xFFFFFFFF} becomes {0, 0}. The
    // largest number wraps round to the smallest, and {3, 5} changes in its low half alone.
    for (const Step& s : std::vector<Step>{{{3, 0xFFFFFFFF}, {4, 0}}, {{3, 5}, {3, 6}}, {{-1, 0xFFFFFFFF}, {0, 0}},
                                           {{INT32_MAX, 0xFFFFFFFF}, {INT32_MIN, 0}}}) {
        WideNumber n = s.before;
        WideIncrement(n);
        EXPECT_TRUE(WideEqual(n, s.after)) << s.before.high << ":" << s.before.low;
    }
}

} // namespace
