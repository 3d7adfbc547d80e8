/*
 * Checks that ticks are sixtieths of a second counted from the layer's start, using a clock moved
 * by hand. The clock must be in place before TbLayerInit, which fixes the zero point.
 */
#include "toolbox/Ticks.h"

#include "host/Clock.h"
#include "toolbox/Layer.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kSecond = 1000000000;

TEST(Ticks, CountSixtiethsFromTheLayerStart)
{
    // Starting at 5 seconds shows that the count is relative, as it still begins at 0.
    HostManualClock clock(5 * kSecond);
    TbLayerInit(512000);
    EXPECT_EQ(TbTicksGet(), 0u);
    clock.Advance(kSecond);
    EXPECT_EQ(TbTicksGet(), 60u);
    clock.AdvanceTicks(1);
    EXPECT_EQ(TbTicksGet(), 61u);
    clock.Advance(kSecond / 120);  // half a tick more: not yet the next
    EXPECT_EQ(TbTicksGet(), 61u);
    TbLayerShutdown();
}

TEST(Ticks, ComputedIn64BitsAndWrapCleanly)
{
    // Fractions are dropped, and the result keeps its low 32 bits: 71582789 seconds are 4294967340
    // ticks, which leaves 44.
    struct Case {
        int64_t nanoseconds;
        uint32_t ticks;
    } cases[] = {
        {0, 0},
        {kSecond / 60 - 1, 0},
        {kSecond / 60 + 1, 1},
        {int64_t(71582788) * kSecond, uint32_t(uint64_t(71582788) * 60)},  // past 2^32 ticks
        {int64_t(71582789) * kSecond, uint32_t(uint64_t(71582789) * 60)},
        {-1, 0xFFFFFFFFu},                                            // a step back wraps
        {-kSecond, uint32_t(-60)},
        {INT64_MAX, uint32_t((uint64_t(INT64_MAX / kSecond) * 60) + uint64_t(INT64_MAX % kSecond) * 60 / kSecond)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TbTicksFromNanoseconds(c.nanoseconds), c.ticks) << c.nanoseconds;
}

TEST(Ticks, ATestClockSteppingBackIsSeen)
{
    HostManualClock clock(0);
    TbLayerInit(512000);
    clock.Advance(10 * kSecond);
    uint32_t later = TbTicksGet();
    clock.Advance(-2 * kSecond);
    // From 10 seconds back to 8 is 600 - 480 = 120 ticks.
    EXPECT_EQ(later - TbTicksGet(), 120u);
    TbLayerShutdown();
}

}  // namespace
