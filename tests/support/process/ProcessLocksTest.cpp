/*
 * Checks the process nesting counter and the UI lock, which counts repeated takes by its holder.
 */
#include "support/process/ProcessLocks.h"

#include "tests/support/services/RemainingHelperServicesFixture.h"

#include <gtest/gtest.h>

namespace {

TEST_F(Helpers, NestingAndTheUiLock)
{
    SetProcessNesting(0);
    EXPECT_EQ(IncrementProcessNesting(), 1);
    EXPECT_EQ(IncrementProcessNesting(), 2);
    EXPECT_EQ(DecrementProcessNesting(), 1);
    EXPECT_EQ(DecrementProcessNesting(), 0);
    // The counter stops at 0 and does not go negative.
    EXPECT_EQ(DecrementProcessNesting(), 0);

    AcquireUiLock();
    AcquireUiLock();
    EXPECT_EQ(UiLockHolder(), 1);
    ReleaseUiLock();
    EXPECT_EQ(UiLockHolder(), 1);
    static int yields = 0;
    yields = 0;
    TheRemainingHelperServices().TimeSliceOver = [] { return true; };
    TheRemainingHelperServices().YieldProcess = [] { ++yields; };
    // The second release matches the second take, so the lock is freed; with the time slice over,
    // the process yields once.
    ReleaseUiLock();
    EXPECT_EQ(UiLockHolder(), 0);
    EXPECT_EQ(yields, 1);
}

} // namespace
