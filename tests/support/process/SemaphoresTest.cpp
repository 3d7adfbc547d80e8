/*
 * Takes and releases named semaphores while switching gProcess to pose as different processes.
 * Acquiring returns true when the semaphore could not be had and false when the caller holds it.
 */
#include "support/process/Semaphores.h"

#include "tests/support/services/RemainingHelperServicesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST_F(Helpers, SemaphoresBelongToTheFirstTaker)
{
    auto name = P("lock");
    EXPECT_FALSE(AcquireSemaphoreNamed(name.data(), 0)); // free: created, ours
    EXPECT_FALSE(AcquireSemaphoreNamed(name.data(), 0)); // ours already
    gProcess = 2;
    EXPECT_TRUE(AcquireSemaphoreNamed(name.data(), 0));
    ReleaseSemaphoreNamed(name.data()); // not ours: stays
    EXPECT_TRUE(AcquireSemaphoreNamed(name.data(), 0));

    // Waiting: the holder lets go while process 2 sleeps.
    static int delays = 0;
    delays = 0;
    // Stands in for the sleep: it releases the lock as process 1, then restores the waiting
    // process, so the retry after the delay succeeds.
    TheRemainingHelperServices().DelayProcess = [](int32_t ticks) {
        delays += ticks;
        int16_t saved = gProcess;
        gProcess = 1;
        ReleaseSemaphoreNamed(P("lock").data());
        gProcess = saved;
    };
    EXPECT_FALSE(AcquireSemaphoreNamed(name.data(), 30));
    EXPECT_EQ(delays, 30);
    gProcess = 1;
    EXPECT_TRUE(AcquireSemaphoreNamed(name.data(), 0));

    TheRemainingHelperServices().HaveSemaphoreList = [] { return false; };
    // Without a semaphore list even an unused name cannot be acquired.
    EXPECT_TRUE(AcquireSemaphoreNamed(P("other").data(), 0));
}

TEST_F(Helpers, LongNamesAreCutTo31)
{
    std::string forty(40, 'n');
    // The x at index 35 lies beyond the 31 characters kept, so the cut name is exactly 31 n's and
    // process 2 finds that shorter name taken.
    forty[35] = 'x';
    Str31 cut;
    CutSemaphoreName(P(forty).data(), cut);
    EXPECT_EQ(cut[0], 31);
    EXPECT_FALSE(AcquireSemaphoreNamed(P(forty).data(), 0));
    gProcess = 2;
    EXPECT_TRUE(AcquireSemaphoreNamed(P(std::string(31, 'n')).data(), 0));
}

} // namespace
