/*
 * Ends processes in two ways, by cleaning up a parked one from outside and by letting one end
 * itself, and checks what goes with it and in which order. Launched processes loop in
 * EndsWhenAsked until gEnd is set, and the service hooks write their calls to gCalls, so that the
 * order can be compared as a list of strings.
 */
#include "app/ProcessEnd.h"

#include "app/ApplicationStart.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessWindows.h"
#include "app/Semaphores.h"
#include "app/services/ProcessEndServices.h"
#include "framework/memory/LastError.h"
#include "toolbox/Windows.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using schedtest::SchedulerFixture;

std::vector<std::string> gCalls;
bool gEnd = false;

void EndsWhenAsked()
{
    for (;;) {
        if (gEnd) {
            // Cleaning up comes first because it acts on the current process, which
            // EndCurrentProcess brings to its end.
            CleanUpCurrentProcess();
            EndCurrentProcess();
        }
        // The yield hands control back; without it the launch would not return while gEnd is
        // false.
        YieldProcess();
    }
}

class ProcessEndTest : public SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        gCalls.clear();
        gEnd = false;
        InstallProcessGlobals();
        InstallProcessLaunch();
        InstallProcessEnd();
        TheSemaphoreList().Clear();
        ProcessEndServices& s = TheProcessEndServices();
        s = ProcessEndServices {};
        // Process 2 alone counts as being in a transaction, so ending process 1 must log no cancel
        // line.
        s.inTransaction = [](int16_t p) { return p == 2; };
        s.cancelTransaction = [](int16_t p) { gCalls.push_back("cancel " + std::to_string(p)); };
        s.releaseRecordLocks = [](int16_t p) { gCalls.push_back("locks " + std::to_string(p)); };
        s.notifyPluginsEnding = [](int16_t p) { gCalls.push_back("plugins " + std::to_string(p)); };
        s.releaseTableState = [](int16_t p) { gCalls.push_back("tables " + std::to_string(p)); };
        SetLastError(0);
    }
    void TearDown() override
    {
        TheProcessEndServices() = ProcessEndServices {};
        TheSemaphoreList().Clear();
        // Disposing must take the window off the list, since the loop asks for the first one until
        // none is left.
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDisposeLayer(w);
        ReleaseAllTaskUsers();
        SchedulerFixture::TearDown();
    }
    int16_t Launch()
    {
        static const uint8_t name[] = { 1, 'p' };
        return LaunchProcess(EndsWhenAsked, 1, 64 * 1024, name, true, kProcessTypeDefault);
    }
};

TEST_F(ProcessEndTest, TheTransactionIsCancelledBeforeTheLocksGoAndASecondEndReturnsAtOnce)
{
    int16_t one = Launch(), two = Launch();
    ASSERT_EQ(one, 1);
    ASSERT_EQ(two, 2);
    // 0 is no process, so the call must reach none of the hooks.
    CleanUpEndingProcess(0);
    EXPECT_TRUE(gCalls.empty());

    // A transaction is cancelled only for a process with per-table records.
    if (!LiveTaskUser(two)->perTable)
        LiveTaskUser(two)->perTable = new PerTableRecord*[kPerTableSlots]();
    // A semaphore held by the ending process is released.
    Switched().taskUser = LiveTaskUser(two);
    // The semaphore's owner comes from the live record, so the record of two is put in place for
    // this one call and removed again. False means that the semaphore was free and is now held.
    static const uint8_t sem[] = { 1, 'S' };
    EXPECT_FALSE(SetSemaphore(sem, 0));
    Switched().taskUser = nullptr;
    EXPECT_EQ(SemaphoreOwner(sem), two);

    CleanUpEndingProcess(two);
    EXPECT_EQ(gCalls, (std::vector<std::string> { "plugins 2", "cancel 2", "tables 2", "locks 2" }));
    EXPECT_EQ(SemaphoreOwner(sem), 0);
    EXPECT_EQ(LiveTaskUser(two), nullptr);
    EXPECT_EQ(LiveProcessRecordCount(), 1);

    gCalls.clear();
    CleanUpEndingProcess(two); // already ended
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(LiveProcessRecordCount(), 1);
}

TEST_F(ProcessEndTest, ProcessOneKeepsItsMainWindowOthersLoseTheirs)
{
    int16_t one = Launch(), two = Launch();
    TbWindow* mainOne = TbWindowNewLayer({ 40, 10, 100, 100 }, nullptr, true, false, false, 0, true);
    TbWindow* mainTwo = TbWindowNewLayer({ 40, 10, 100, 100 }, nullptr, true, false, false, 0, true);
    LiveTaskUser(one)->processWindow = mainOne;
    LiveTaskUser(two)->processWindow = mainTwo;
    CleanUpEndingProcess(two);
    EXPECT_FALSE(TbWindowIsListed(mainTwo));
    CleanUpEndingProcess(one);
    // The record of process 1 is released like the other's, even though its window stays on the
    // list.
    EXPECT_TRUE(TbWindowIsListed(mainOne));
    EXPECT_EQ(LiveProcessRecordCount(), 0);
}

// The way the program goes: a process that ends runs the application's end hook.
TEST_F(ProcessEndTest, AnEndingProcessCleansUpThroughTheApplicationHook)
{
    int16_t one = Launch();
    ASSERT_EQ(one, 1);
    ASSERT_EQ(TheApplicationHooks().cleanUpEndingProcess, &CleanUpCurrentProcess);
    // Set after the launch, so that the process is parked in its first yield and sees the flag
    // when it runs next.
    gEnd = true;
    Rounds(2);
    EXPECT_EQ(gCalls, (std::vector<std::string> { "plugins 1", "tables 1", "locks 1" }));
    EXPECT_EQ(LiveProcessRecordCount(), 0);
}

} // namespace
