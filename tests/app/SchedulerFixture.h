// A started scheduler with no settings file, a manual clock and a fake event source
// behind the wait entry; torn down without running any process again.
#pragma once

#include "app/ApplicationStart.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "host/Clock.h"
#include "host/Fiber.h"
#include "support/memory/MemoryShortage.h"
#include "toolbox/Ticks.h"
#include "toolbox/Traps.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace schedtest {

// What the processes and the fake event source of a test record.
struct Log {
    std::vector<std::string> lines;
    std::vector<uint32_t> sleeps;      // the event sleep (1/256 tick) at each wait
    std::vector<uint32_t> sleepTicks;  // the sleep handed to the wait
    std::function<bool(TbEventRecord*)> nextEvent; // null: no event
};

inline Log& TheLog()
{
    static Log log;
    return log;
}

inline bool FakeWaitNextEvent(uint16_t, TbEventRecord* event, uint32_t sleepTicks, void*)
{
    TheLog().sleeps.push_back(Sched().eventSleep);
    TheLog().sleepTicks.push_back(sleepTicks);
    return TheLog().nextEvent ? TheLog().nextEvent(event) : false;
}

// A process that yields for ever.
inline void YieldForever()
{
    for (;;)
        YieldProcess();
}

class SchedulerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_oldConfig = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        TheLog() = Log {};
        TbEntryResetAll();
        TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, FakeWaitNextEvent);
        TheSchedulerHooks() = SchedulerHooks {};
        Sched() = SchedulerGlobals {};
        InitScheduler();
    }

    void TearDown() override
    {
        ShutDownScheduler();
        TheSchedulerHooks() = SchedulerHooks {};
        TheApplicationHooks() = ApplicationHooks {};
        Sched() = SchedulerGlobals {};
        TbEntryResetAll();
        StopMemoryShortageHandler(); // the poll may have made a reserve
        if (m_oldConfig)
            setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    // Runs `rounds` scheduler rounds, advancing the clock by `ticks` before each.
    void Rounds(int rounds, int64_t ticks = 1, bool pump = false)
    {
        for (int i = 0; i < rounds; ++i) {
            m_clock.AdvanceTicks(ticks);
            SchedulerLoop(pump);
        }
    }

    testsupport::TempDir m_config;
    std::optional<std::string> m_oldConfig;
    HostManualClock m_clock { 1000000000 };
};

} // namespace schedtest
