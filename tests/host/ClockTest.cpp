/*
 * Checks the clock against real time and against a manual clock that replaces it while in scope,
 * including how each one keeps its start mark.
 */
#include "host/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, RealClockIsMonotonic)
{
    int64_t a = HostClockNow();
    int64_t b = HostClockNow();
    EXPECT_GE(b, a);
    HostClockMarkStart();
    EXPECT_GE(HostClockSinceStart(), 0);
}

TEST(Clock, TestClockControlsReadingsAndMayStepBack)
{
    HostClockMarkStart();
    {
        HostManualClock clock(1000);
        EXPECT_EQ(HostClockNow(), 1000);
        EXPECT_EQ(HostClockSinceStart(), 1000) << "the test clock's zero is the start";
        clock.Advance(500);
        EXPECT_EQ(HostClockNow(), 1500);
        clock.Set(-200);
        EXPECT_EQ(HostClockSinceStart(), -200);
        HostClockMarkStart();
        // The mark was set at -200, so 300 reads as 500 since the start.
        clock.Set(300);
        EXPECT_EQ(HostClockSinceStart(), 500);
    }
    // The real clock and its start mark are back.
    EXPECT_GE(HostClockSinceStart(), 0);
    // One hour in nanoseconds; the cast keeps the product out of 32-bit range.
    EXPECT_LT(HostClockSinceStart(), int64_t(3600) * 1000000000);
}

}  // namespace
