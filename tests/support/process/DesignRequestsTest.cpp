/*
 * Posts design requests, each a byte record with a value, and runs them from process 3 and then
 * process 1.
 */
#include "support/process/DesignRequests.h"

#include "tests/support/services/RemainingHelperServicesFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<int> gDispatched;

TEST_F(Helpers, DesignRequestsRunOnceAndNeverNested)
{
    gDispatched.clear();
    TheRemainingHelperServices().DispatchDesignRequest = [](int16_t kind, const uint8_t*, int16_t value) {
        gDispatched.push_back(kind * 100 + value);
        // Without a guard against nesting, this inner call would take the requests still waiting
        // in the queue.
        RunDesignRequests(); // nested: does nothing
    };
    uint8_t request[48] = {};
    for (int16_t kind : { 2, 9, 5 }) {
        // The kind occupies the first two bytes of the record, in the machine's own byte order.
        std::memcpy(request, &kind, 2);
        EXPECT_TRUE(PostDesignRequest(request, int16_t(kind + 1)));
    }
    EXPECT_EQ(DesignRequestCount(), 3);
    TheRemainingHelperServices().DesignProcess = []() -> int16_t { return 3; };
    RunDesignRequests(); // not the design process
    EXPECT_EQ(DesignRequestCount(), 3);
    TheRemainingHelperServices().DesignProcess = []() -> int16_t { return 1; };
    RunDesignRequests();
    // Kind 2 with value 3 gives 203 and kind 5 with value 6 gives 506. Kind 9 is not dispatched,
    // yet it leaves the queue.
    EXPECT_EQ(gDispatched, (std::vector<int> { 203, 506 }));
    EXPECT_EQ(DesignRequestCount(), 0);
    int16_t value;
    EXPECT_FALSE(TakeDesignRequest(request, &value));
    PostDesignRequest(request, 1);
    ResetDesignRequests();
    EXPECT_EQ(DesignRequestCount(), 0);
}

} // namespace
