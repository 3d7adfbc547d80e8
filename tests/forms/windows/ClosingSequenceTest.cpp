// The closing stages on the scheduler's own loop with the test's processes and a manual
// clock: the closing method runs first and is waited for, the web server stops after
// it, processes are asked to end within the tick limits and cleaned up after them, and
// the plug-ins go at the stage that frees the runtime objects.
#include "forms/windows/ClosingSequence.h"

#include "app/ApplicationStart.h"
#include "app/services/DatabaseServices.h"
#include "forms/services/ClosingServices.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/PluginLoader.h"
#include "toolbox/Ticks.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using schedtest::TheLog;

// The order of events as the hooks and processes report it. The hooks are lambdas without
// captures, so what they share with the tests is kept in globals that SetUp resets.
std::vector<std::string> gCalls;
// Counts calls of the launchProcess hook only; the extra process is made by NewProcess directly
// and does not appear here.
int32_t gLaunches = 0;
bool gClosingMethod = false;
bool gAskedToEnd = false;
bool gStubborn = false; // the extra process ends only when asked (false) or never (true)
// The tick at which the web server was told to stop, from which the tests measure the time limits.
uint32_t gStart = 0;
// Ticks from the web server's stop to the first request that method runs end.
uint32_t gAskedAfter = 0;
HostManualClock* gClock = nullptr;

// Like the engine's: it ends once the closing stages have begun.
void CacheManager()
{
    while (!AppFlags().closingStage)
        YieldProcess();
    EndCurrentProcess();
}

// With gStubborn set, the request makes no difference and the loop goes on; otherwise the process
// logs its end on the first pass after the request.
void ExtraProcess()
{
    while (gStubborn || !gAskedToEnd)
        YieldProcess();
    gCalls.push_back("extra ended");
}

class ClosingSequenceTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        gCalls.clear();
        gLaunches = 0;
        gClosingMethod = false;
        gAskedToEnd = false;
        gStubborn = false;
        gAskedAfter = 0;
        gClock = &m_clock;
        ApplicationHooks& h = TheApplicationHooks();
        h.launchProcess = [](ProcessProcedure procedure, int32_t start, int32_t, const unsigned char*, bool keep,
                             int32_t) -> int16_t {
            ++gLaunches;
            // NewProcess takes an unsigned value, so a negative start is passed by its magnitude:
            // -5 becomes 5.
            return NewProcess(procedure, uint32_t(start < 0 ? -start : start), 0, keep);
        };
        h.stopMethodRuns = [](bool stop) {
            // Only the first request is timed; repeated ones must not move gAskedAfter.
            if (stop && !gAskedToEnd) {
                gAskedToEnd = true;
                gAskedAfter = TbTicksGet() - gStart;
            }
        };
        h.cleanUpEndingProcess = [] {};
        h.cacheManagerProcess = CacheManager;
        TheSchedulerHooks().idlePoll = []() -> int16_t {
            // Idle polling itself moves the manual clock, one tick a poll, so the tick limits are
            // reached by passes of the loop without real waiting.
            gClock->AdvanceTicks(1);
            return 1;
        };
        TheLog().nextEvent = [](TbEventRecord*) {
            // The program runs until more than three sleeps are logged, then a quit is requested.
            // No event is ever delivered.
            if (TheLog().sleeps.size() > 3)
                PostQuitRequest();
            return false;
        };
        gDatabaseServices.DatabaseIsOpen = [] { return true; };
        gDatabaseServices.DatabaseMethodExists = [](int32_t n) { return gClosingMethod && n == kClosingMethodIndex; };
        gDatabaseServices.RunDatabaseMethod = [](int32_t n) {
            gCalls.push_back("method " + std::to_string(n) + (CurrentProcessNumber() > 0 ? " in a process" : ""));
            // The yields give the other processes five chances to run in the middle of the method.
            // If the closing did not wait, "web stop" could land between the two entries.
            for (int i = 0; i < 5; ++i)
                YieldProcess();
            gCalls.push_back("method done");
        };
        ClosingServices& c = TheClosingServices();
        c.WebServerRunning = [] { return true; };
        c.StopWebServer = [] {
            gCalls.push_back("web stop");
            gStart = TbTicksGet();
        };
        c.CloseXmlManager = [] { gCalls.push_back("xml closed"); };
        InstallClosingSequence();
    }
    void TearDown() override
    {
        ReleaseClosingSequence();
        TheClosingServices() = ClosingServices {};
        gDatabaseServices = DatabaseServices {};
        UnloadAllPlugins();
        // Lets an extra process that is still looping leave its loop if the base tear-down resumes
        // it.
        gStubborn = false;
        gAskedToEnd = true;
        SchedulerFixture::TearDown();
    }
    static void StartExtraProcess()
    {
        // Must be set before RunApplication, since the process is created from the hook for the
        // main process's start.
        TheApplicationHooks().mainProcessStarted = [] { NewProcess(ExtraProcess, 1, 0, true); };
    }
};

TEST_F(ClosingSequenceTest, TheClosingMethodRunsAndIsWaitedForBeforeTheServerStops)
{
    gClosingMethod = true;
    LoadedPlugin p;
    p.name = "Fixture";
    ASSERT_GT(RegisterPlugin(p), 0);
    RunApplication();
    // The suffix "in a process" is logged only for a process number above 0, so this checks where
    // the method ran as well as the order.
    EXPECT_EQ(gCalls, (std::vector<std::string> { "method 2 in a process", "method done", "web stop", "xml closed" }));
    EXPECT_EQ(gLaunches, 3); // the main process, the cache manager and the closing method
    EXPECT_TRUE(LoadedPlugins().empty());
    const ClosingFlags& f = TheClosingFlags();
    EXPECT_EQ(f.closingMethodRunning, 0);
    EXPECT_EQ(f.closingInProgress, 0);
    EXPECT_EQ(f.rendezvous, 0);
    EXPECT_EQ(f.quitting, 1);
}

// A database closed to open another leaves no interprocess variable behind; a quit
// keeps the table as it is for the end of the program.
TEST_F(ClosingSequenceTest, ClosingWithoutQuittingStartsAFreshInterprocessTable)
{
    for (const bool quit : { false, true }) {
        // The name is a length byte followed by its 7 characters.
        const uint8_t name[] = { 7, 'v', 'S', 'h', 'a', 'r', 'e', 'd' };
        LanguageValueRecord value = MakeLong(42);
        ASSERT_TRUE(InterprocessVariables()->SetValue(name, &value));
        const uint32_t generation = InterprocessVariables()->Generation();
        bool goOn = true;
        TheClosingFlags().quitting = 0;
        // The stage is called directly, without the scheduler loop, so its effect on the table is
        // seen alone.
        TheApplicationHooks().closingStage(2, quit, goOn);
        EXPECT_TRUE(goOn);
        LanguageValueRecord out = MakeUndefined();
        // The expected result is quit itself: without a quit the variable must be gone, with one
        // it must still be found. The generation follows the same pattern.
        EXPECT_EQ(InterprocessVariables()->GetValue(name, out), quit) << "quit " << quit;
        EXPECT_EQ(InterprocessVariables()->Generation() == generation, quit) << "quit " << quit;
        ClearValue(out);
        // In the quitting pass the table is kept, so the variable has to be removed by hand.
        InterprocessVariables()->Remove(name);
    }
    TheClosingFlags().quitting = 0;
}

TEST_F(ClosingSequenceTest, WithoutAClosingMethodNoProcessIsLaunched)
{
    RunApplication();
    EXPECT_EQ(gCalls, (std::vector<std::string> { "web stop", "xml closed" }));
    EXPECT_EQ(gLaunches, 2);
}

TEST_F(ClosingSequenceTest, WithoutAnOpenDatabaseTheClosingMethodDoesNotRun)
{
    // The method does exist here, so only the closed database can keep the launch count at 2.
    gClosingMethod = true;
    gDatabaseServices.DatabaseIsOpen = [] { return false; };
    RunApplication();
    EXPECT_EQ(gLaunches, 2);
}

TEST_F(ClosingSequenceTest, AProcessThatEndsOnlyWhenAskedIsAskedAfterTheFirstLimit)
{
    StartExtraProcess();
    RunApplication();
    ASSERT_TRUE(gAskedToEnd);
    EXPECT_GT(gAskedAfter, kAskProcessEndTicks);
    // The request must come after the first limit and by the second; the 2 extra ticks allow for
    // the loop's own steps.
    EXPECT_LE(gAskedAfter, kCleanUpProcessTicks + 2);
    // It ended in time: the later stages ran.
    EXPECT_EQ(gCalls, (std::vector<std::string> { "web stop", "extra ended", "xml closed" }));
    EXPECT_EQ(TheClosingFlags().closingInProgress, 0);
}

TEST_F(ClosingSequenceTest, AProcessThatNeverEndsStopsTheLaterStages)
{
    gStubborn = true;
    LoadedPlugin p;
    p.name = "Fixture";
    ASSERT_GT(RegisterPlugin(p), 0);
    StartExtraProcess();
    RunApplication();
    // "xml closed" is missing and the plug-in is still loaded below: both belong to stages that a
    // process still running holds back.
    EXPECT_EQ(gCalls, (std::vector<std::string> { "web stop" }));
    EXPECT_GT(TbTicksGet() - gStart, kCleanUpProcessTicks);
    EXPECT_FALSE(LoadedPlugins().empty());
    EXPECT_EQ(TheClosingFlags().quitting, 1);
    // The closing is no longer marked as in progress although its later stages were skipped, while
    // the quit itself stands.
    EXPECT_EQ(TheClosingFlags().closingInProgress, 0);
    EXPECT_TRUE(AppFlags().fullQuit);
}

TEST_F(ClosingSequenceTest, AbortRequestsOutsideTheProcessTableAreIgnored)
{
    // A negative number, zero, and one past the end of the table. The stopMethodRuns hook would
    // set gAskedToEnd if a request got through.
    for (int16_t n : { int16_t(-1), int16_t(0), int16_t(ProcessCount() + 1) })
        RequestProcessAbort(n);
    EXPECT_FALSE(gAskedToEnd);
}

} // namespace
