// A fixture that stands in for the scheduler: process 1 runs, and every helper's
// state is cleared after each test.
#pragma once

#include "support/process/DesignRequests.h"
#include "support/process/Semaphores.h"
#include "support/services/RemainingHelperServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

inline int16_t gProcess = 1;

class Helpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        gProcess = 1;
        TheRemainingHelperServices().CurrentProcess = []() -> int16_t { return gProcess; };
    }
    void TearDown() override
    {
        ClearSemaphores();
        ClearDesignRequests();
        TheRemainingHelperServices() = RemainingHelperServices {};
    }
};

inline std::vector<unsigned char> P(const std::string& s)
{
    std::vector<unsigned char> out(256, 0);
    out[0] = uint8_t(s.size());
    std::memcpy(out.data() + 1, s.data(), s.size());
    return out;
}
