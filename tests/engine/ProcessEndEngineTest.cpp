// The end of a process reaches the engine's transactions and locks through the
// services the engine's start fills.
#include "app/ProcessEnd.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/services/ProcessEndServices.h"
#include "engine/EngineStart.h"
#include "engine/services/EngineServices.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Idle()
{
    for (;;)
        YieldProcess();
}

class ProcessEndEngineTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        m_saved = gEngineLater;
        InstallProcessGlobals();
        InstallProcessLaunch();
        InstallProcessEnd();
        StartEngineCore();
    }
    void TearDown() override
    {
        ReleaseAllTaskUsers();
        gEngineLater = m_saved;
        TheProcessEndServices() = ProcessEndServices {};
        SchedulerFixture::TearDown();
    }
    EngineLaterServices m_saved;
};

TEST_F(ProcessEndEngineTest, AnEndInsideATransactionCancelsItThenFreesTheLocks)
{
    static const uint8_t name[] = { 1, 'p' };
    int16_t p = LaunchProcess(Idle, 1, 64 * 1024, name, true, kProcessTypeDefault);
    ASSERT_GT(p, 0);
    if (!LiveTaskUser(p)->perTable)
        LiveTaskUser(p)->perTable = new PerTableRecord*[kPerTableSlots]();

    std::vector<std::string> calls;
    void* seenRecord = nullptr;
    gEngineLater.InTransaction = [&] {
        seenRecord = Switched().taskUser; // the ending process is the current one
        return true;
    };
    gEngineLater.CancelTransaction = [&] { calls.push_back("cancel"); };
    gEngineLater.ReleaseProcessLocks = [&] { calls.push_back("locks"); };
    void* record = LiveTaskUser(p);
    CleanUpEndingProcess(p);
    EXPECT_EQ(seenRecord, record);
    EXPECT_EQ(calls, (std::vector<std::string> { "cancel", "locks" }));
    EXPECT_EQ(LiveTaskUser(p), nullptr);
}

} // namespace
