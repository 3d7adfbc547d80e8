/*
 * Checks the random source through its one shared seed: setting a seed again must repeat the
 * sequence, and a long run must spread evenly over int16_t.
 */
#include "host/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int16_t> Draw(int count)
{
    std::vector<int16_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(HostRandomNext());
    return values;
}

TEST(HostRandom, TheSameSeedGivesTheSameSequence)
{
    HostRandomSetSeed(12345);
    const auto first = Draw(100);
    HostRandomSetSeed(12345);
    EXPECT_EQ(first, Draw(100));
    HostRandomSetSeed(12346);
    EXPECT_NE(first, Draw(100));
}

TEST(HostRandom, ValuesCoverTheWholeSigned16BitRange)
{
    HostRandomSetSeed(1);
    // Sixteen equal bands of the range, each reached about as often as the others.
    int bands[16] = {};
    int16_t lowest = 0, highest = 0;
    const int draws = 64000;
    for (int i = 0; i < draws; ++i) {
        const int16_t r = HostRandomNext();
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        // Adding 32768 moves the value to 0..65535 and the shift leaves its band: -32768 gives 0,
        // -1 gives 7, 0 gives 8, 32767 gives 15.
        ++bands[(int(r) + 32768) >> 12];
    }
    EXPECT_LT(lowest, -32000);
    EXPECT_GT(highest, 32000);
    for (int count : bands) {
        // The mean is 4000 a band, so 3201 to 4799 pass.
        EXPECT_GT(count, draws / 16 * 8 / 10);
        EXPECT_LT(count, draws / 16 * 12 / 10);
    }
}

} // namespace
