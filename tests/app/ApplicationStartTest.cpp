/*
 * Runs the application from start to shut-down with its hooks replaced by recorders, and compares
 * the order of the calls they log. The launch hook notes its arguments and then starts a real
 * process under the scheduler, so the sessions, the closing stages and the reopening run as they
 * do in the program. Time comes from a manual clock that each idle poll moves on, and the scripted
 * event source posts the user's quit. Flags, exit code and hooks are process-wide, so tests put
 * back what they change. Separate tests at the end cover the interface font record and the default
 * stack size.
 */
#include "app/ApplicationStart.h"

#include "app/ProgramEntry.h"
#include "app/ToolboxStart.h"
#include "host/Display.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResManager.h"
#include "support/memory/MemoryShortage.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using schedtest::SchedulerFixture;
using schedtest::TheLog;

// One process launch as asked for. entriesBefore is the process count just before it, which shows
// whether an earlier session left processes behind.
struct Launch {
    bool mainProcess;
    int32_t start, stackSize;
    bool named;
    int32_t type;
    int16_t entriesBefore;
};

// The hooks are set to lambdas without captures, so what they record or consult has to live at
// namespace scope. SetUp clears it for each test.
std::vector<Launch> gLaunches;
std::vector<std::string> gCalls;
// The pass in which the event source posts the quit: 1 for a single session, 2 to let one reopen
// happen first.
int32_t gQuitOnPass = 0;
// Makes the recorded closing stage 1 clear its continue flag.
bool gStageOneStops = false;
HostManualClock* gClock = nullptr;

int16_t RecordingLaunch(ProcessProcedure procedure, int32_t start, int32_t stackSize, const unsigned char* name,
                        bool keep, int32_t type)
{
    gLaunches.push_back({ procedure == MainProcessEntry, start, stackSize, name && name[0] > 0, type, ProcessCount() });
    // The process really starts, with the sign of start dropped, so -1 becomes 1. The stack size
    // asked for is only recorded; 0 is passed on.
    return NewProcess(procedure, uint32_t(start < 0 ? -start : start), 0, keep);
}

class ApplicationStartTest : public SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        gLaunches.clear();
        gCalls.clear();
        gQuitOnPass = 1;
        gStageOneStops = false;
        ApplicationHooks& h = TheApplicationHooks();
        h.launchProcess = RecordingLaunch;
        h.setProcessType = [](int16_t process, int32_t type) {
            gCalls.push_back("type " + std::to_string(process) + " " + std::to_string(type));
        };
        gClock = &m_clock;
        // Moves the clock one tick per idle poll, so that processes waiting for a time wake up
        // without any real waiting.
        TheSchedulerHooks().idlePoll = []() -> int16_t {
            gClock->AdvanceTicks(1);
            return 1;
        };
        h.globalInit = [] { gCalls.push_back("global init"); };
        // Logs each stage with the kind of end it was given. Clearing continueFlag in stage 1
        // keeps stages 2 to 4 from being called.
        h.closingStage = [](int16_t stage, bool fullQuit, bool& continueFlag) -> int16_t {
            gCalls.push_back("stage " + std::to_string(stage) + (fullQuit ? " quit" : " reopen"));
            if (stage == 1) {
                AppFlags().closingStage = true;
                if (gStageOneStops)
                    continueFlag = false;
            }
            return int16_t(stage * 10);
        };
        h.cleanUpEndingProcess = [] { gCalls.push_back("clean up " + std::to_string(CurrentProcessNumber())); };
        h.releaseAllTaskUsers = [] { gCalls.push_back("release records"); };
        h.releaseBackup = [](bool quit) { gCalls.push_back(quit ? "backup quit" : "backup reopen"); };
        // Time passes between polls, and the user quits once the session has polled a few times.
        TheLog().nextEvent = [](TbEventRecord*) {
            // Waiting for more than three sleeps lets the session get going before it is told to
            // quit. The function returns false because the quit goes in as a request, not as an
            // event.
            if (TheLog().sleeps.size() > 3 && AppFlags().passes == gQuitOnPass)
                PostQuitRequest();
            return false;
        };
    }
};

TEST_F(ApplicationStartTest, OnePassRunsUntilTheUserQuits)
{
    RunApplication();
    ASSERT_EQ(gLaunches.size(), 2u);
    EXPECT_TRUE(gLaunches[0].mainProcess);
    EXPECT_EQ(gLaunches[0].start, 1);
    EXPECT_EQ(gLaunches[0].stackSize, kDefaultProcessStackSize);
    EXPECT_TRUE(gLaunches[0].named);
    // Both launches carry type -10. The types -1 and -4 in the log below come separately, through
    // setProcessType.
    EXPECT_EQ(gLaunches[0].type, -10);
    EXPECT_FALSE(gLaunches[1].mainProcess);
    EXPECT_EQ(gLaunches[1].start, 1);
    EXPECT_EQ(gLaunches[1].stackSize, 32000);
    EXPECT_TRUE(gLaunches[1].named);
    EXPECT_EQ(gLaunches[1].type, -10);
    // The stages say "quit" because no reopen was asked for. The backup is released after the last
    // stage and the task user records after that.
    EXPECT_EQ(gCalls, (std::vector<std::string> { "global init", "type 1 -1", "type 2 -4", "stage 1 quit",
                                                   "stage 2 quit", "stage 3 quit", "stage 4 quit", "backup quit",
                                                   "release records" }));
    EXPECT_EQ(AppFlags().passes, 1);
    EXPECT_TRUE(AppFlags().fullQuit);
    EXPECT_EQ(Sched().quitAll, 1);
    EXPECT_EQ(AppFlags().mainFinished, 1);
    EXPECT_EQ(ProcessCount(), 0);
}

TEST_F(ApplicationStartTest, TheStartRunsItsStepsInOrder)
{
    ApplicationHooks& h = TheApplicationHooks();
// A macro rather than a function, because the name has to be a literal inside the lambda: a lambda
// that captured it would not convert to a plain function pointer.
#define STEP(hook, name) h.hook = [] { gCalls.push_back(name); }
    h.startToolboxLayer = []() -> int16_t {
        gCalls.push_back("toolbox");
        // Anything but 0 lets the start go on; AToolboxLayerThatFailsStartsNothing covers 0.
        return 1;
    };
    STEP(openProgramResources, "resource files");
    STEP(createSecurityManager, "security");
    h.startFramework = [] {
        // The reserve exists only while the memory shortage handler is up. The plain "framework"
        // expected below, next to "versions, handler up", places the handler's start between these
        // two steps.
        gCalls.push_back(std::string("framework") + (MemoryReserve() ? " after the handler" : ""));
    };
    STEP(createTipsManager, "tips");
    h.versionChecks = [] {
        gCalls.push_back(std::string("versions") + (MemoryReserve() ? ", handler up" : ""));
        return true;
    };
    STEP(loadScssAndDefaults, "SCSS");
    // Not among the twelve calls expected below, so a call of this hook between the defaults and
    // the palette would fail the test.
    STEP(layerEntry268, "entry 268");
    STEP(drawingAttributesAndPalette, "palette");
    STEP(openPreferences, "preferences");
    h.memoryCheck = [] {
        // The suffix shows that the byte swap templates are in place before the memory check runs.
        gCalls.push_back(std::string("memory") + (CountByteSwapTemplates() > 0 ? ", templates" : ""));
        return true;
    };
    STEP(startHelpMenu, "help");
    h.globalInit = [] {
        // The pseudo resource manager has to exist by the time the global initialisation runs.
        gCalls.push_back(std::string("global init") + (PseudoResManager() ? ", manager" : ""));
    };
    STEP(registerFileAssociations, "associations");
    STEP(closeProgramResources, "close files");
#undef STEP
    RunApplication();
    EXPECT_EQ(ProgramEntry().exitCode, 0);
    // Twelve entries reach as far as the global initialisation. What the session logs after that
    // is left to the other tests.
    const std::vector<std::string> start(gCalls.begin(), gCalls.begin() + 12);
    EXPECT_EQ(start, (std::vector<std::string> { "toolbox", "resource files", "security", "framework", "tips",
                                                 "versions, handler up", "SCSS", "palette", "preferences",
                                                 "memory, templates", "help", "global init, manager" }));
    EXPECT_EQ(gCalls.back(), "close files");
    EXPECT_EQ(MemoryReserve(), nullptr) << "the handler stops with the program";
    EXPECT_EQ(PseudoResManager(), nullptr);
}

TEST_F(ApplicationStartTest, ARefusedCheckEndsTheStartBeforeAnyProcess)
{
    // Round 0 lets the version check refuse, round 1 the memory check. Each round must undo the
    // same things, though the second gets further.
    for (int refusing = 0; refusing < 2; ++refusing) {
        SCOPED_TRACE(refusing == 0 ? "versions" : "memory");
        gLaunches.clear();
        // Reset in each round, so that the 1 expected below is this round's own.
        ProgramEntry().exitCode = 0;
        ApplicationHooks& h = TheApplicationHooks();
        // The unary plus turns both lambdas into function pointers. Without it the two branches
        // would have different closure types.
        h.versionChecks = refusing == 0 ? +[] { return false; } : +[] { return true; };
        h.memoryCheck = refusing == 1 ? +[] { return false; } : +[] { return true; };
        h.stopFramework = [] { gCalls.push_back("framework stopped"); };
        gCalls.clear();
        RunApplication();
        EXPECT_EQ(ProgramEntry().exitCode, 1);
        EXPECT_TRUE(gLaunches.empty());
        // What the start had made is gone again.
        EXPECT_EQ(gCalls, std::vector<std::string> { "framework stopped" });
        EXPECT_EQ(MemoryReserve(), nullptr);
        EXPECT_EQ(PseudoResManager(), nullptr);
        EXPECT_EQ(CountByteSwapTemplates(), 0);
    }
    ProgramEntry().exitCode = 0;
}

TEST_F(ApplicationStartTest, AReopenStartsAFreshPass)
{
    gQuitOnPass = 2;
    // Returning false with reopen set ends the first session and starts another. In the second
    // pass the function stays inside the session until the quit arrives.
    TheApplicationHooks().chooseStartupDatabase = [] {
        if (AppFlags().passes == 1) {
            AppFlags().reopen = 1; // another database was chosen
            return false;
        }
        while (!AppFlags().quitRequested)
            YieldProcess();
        return false;
    };
    RunApplication();
    EXPECT_EQ(AppFlags().passes, 2);
    ASSERT_EQ(gLaunches.size(), 4u);
    // Nothing of the first session's processes is left when the second starts.
    EXPECT_TRUE(gLaunches[2].mainProcess);
    // Launches 0 and 1 belong to the first pass, so this is the count before the second pass
    // starts its main process.
    EXPECT_EQ(gLaunches[2].entriesBefore, 0);
    // The global initialisation appears once, while the types, the closing stages and the releases
    // repeat in each pass. Only the second pass says "quit".
    EXPECT_EQ(gCalls, (std::vector<std::string> {
                          "global init", "type 1 -1", "type 2 -4", "stage 1 reopen", "stage 2 reopen",
                          "stage 3 reopen", "stage 4 reopen", "backup reopen", "release records", "type 1 -1",
                          "type 2 -4", "stage 1 quit", "stage 2 quit", "stage 3 quit", "stage 4 quit", "backup quit",
                          "release records" }));
}

TEST_F(ApplicationStartTest, AFirstStageThatStopsTurnsAReopenIntoAQuit)
{
    gStageOneStops = true;
    TheApplicationHooks().chooseStartupDatabase = [] {
        AppFlags().reopen = 1;
        return false;
    };
    RunApplication();
    EXPECT_EQ(AppFlags().passes, 1);
    EXPECT_EQ(AppFlags().reopen, 0);
    EXPECT_TRUE(AppFlags().fullQuit);
    // Stage 1 still sees a reopen, since the decision falls there. Stages 2 to 4 are skipped, and
    // the backup is already told that this is a quit.
    EXPECT_EQ(gCalls, (std::vector<std::string> { "global init", "type 1 -1", "type 2 -4", "stage 1 reopen",
                                                   "backup quit", "release records" }));
}

int16_t gLateProcess = 0;

// Run as a process of its own. EndApplicationSession must not return to it, so the entry below
// would shift the log if it ever appeared.
void AsksForASessionEnd()
{
    EndApplicationSession(1);
    gCalls.push_back("not reached");
}

TEST_F(ApplicationStartTest, ASessionEndAskedByAProcessDuringOneEndsThatProcess)
{
    TheApplicationHooks().beforeClosingStages = [] {
        // Created while a session end is already under way, so that its own request meets one in
        // progress.
        gLateProcess = NewProcess(AsksForASessionEnd, 1, 0, true);
        EXPECT_EQ(EndApplicationSession(1), 0); // on the main fiber: nothing happens
    };
    RunApplication();
    ASSERT_GT(gLateProcess, 0);
    ASSERT_GE(gCalls.size(), 4u);
    // Entries 0 to 2 are the global initialisation and the two types. The late process is cleaned
    // up before the first closing stage.
    EXPECT_EQ(gCalls[3], "clean up " + std::to_string(gLateProcess));
    EXPECT_EQ(gCalls[4], "stage 1 quit");
}

TEST_F(ApplicationStartTest, StartAndShutDownRunInLayerOrder)
{
    ApplicationHooks& h = TheApplicationHooks();
    h.startToolboxLayer = []() -> int16_t {
        gCalls.push_back("toolbox");
        return 1;
    };
    h.createSecurityManager = [] { gCalls.push_back("security"); };
    h.startFramework = [] { gCalls.push_back("framework"); };
    h.shutDownExtras = [] { gCalls.push_back("globals released"); };
    h.deleteSecurityManager = [] { gCalls.push_back("security deleted"); };
    h.stopFramework = [] { gCalls.push_back("framework stopped"); };
    RunApplication();
    ASSERT_GE(gCalls.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(gCalls.begin(), gCalls.begin() + 4),
              (std::vector<std::string> { "toolbox", "security", "framework", "global init" }));
    // The shut-down is not the start in reverse: the security manager is made before the framework
    // and also goes before it. Only the last three entries count, as the session's own calls come
    // before them.
    EXPECT_EQ(std::vector<std::string>(gCalls.end() - 3, gCalls.end()),
              (std::vector<std::string> { "globals released", "security deleted", "framework stopped" }));
}

TEST_F(ApplicationStartTest, AToolboxLayerThatFailsStartsNothing)
{
    TheApplicationHooks().startToolboxLayer = []() -> int16_t { return 0; };
    TheApplicationHooks().startFramework = [] { gCalls.push_back("framework"); };
    RunApplication();
    // Empty also means that the fixture's globalInit recorder was never called.
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(gLaunches.empty());
    EXPECT_EQ(ProgramEntry().exitCode, 1);
    // The exit code outlives the test, and TheStartRunsItsStepsInOrder expects 0 without setting
    // it.
    ProgramEntry().exitCode = 0;
}

TEST_F(ApplicationStartTest, AQuitSignalEndsTheSessionAsAFullQuit)
{
    ASSERT_EQ(HostSignalsInstall(), 0);
    // Takes the place of the fixture's event source, so no PostQuitRequest is made and the signal
    // alone ends the session.
    TheLog().nextEvent = [](TbEventRecord*) {
        if (TheLog().sleeps.size() == 3) {
            raise(SIGTERM);
            HostDisplayPump(0); // what the layer's event wait does
        }
        return false;
    };
    RunApplication();
    HostSignalsRemove();
    EXPECT_TRUE(HostQuitRequested());
    // The quit request and any messages left in the queue are process-wide and would end the
    // session of a later test.
    HostClearQuitRequest();
    HostDisplayFlushMessages();
    EXPECT_EQ(AppFlags().passes, 1);
    EXPECT_TRUE(AppFlags().fullQuit);
    EXPECT_EQ(Sched().quitAll, 1);
    EXPECT_EQ(AppFlags().mainFinished, 1);
    EXPECT_FALSE(AppFlags().quitRequested); // not the user's quit
    EXPECT_TRUE(ProgramEntry().logOffRequested);
    ProgramEntry().logOffRequested = false;
    EXPECT_EQ(gCalls, (std::vector<std::string> { "global init", "type 1 -1", "type 2 -4", "stage 1 quit",
                                                   "stage 2 quit", "stage 3 quit", "stage 4 quit", "backup quit",
                                                   "release records" }));
}

// Without an event source above the display the poll reads the display's messages.
TEST_F(ApplicationStartTest, WithoutAnEventSourceThePollServesTheDisplaysMessages)
{
    ShutDownScheduler();
    // Done between shut-down and a new start, so that the scheduler comes up with no event wait to
    // use.
    TbEntryResetAll(); // no event wait at all
    InitScheduler();
    HostDisplayFlushMessages();

    HostMessage close;
    close.message = kHostMsgClose;
    HostDisplayPostMessage(close);
    // The message is handled although the poll reports no event. A close counts as the user's
    // quit, so it sets quitRequested and leaves quitAll at 0.
    EXPECT_FALSE(PollAndRouteEvent(0));
    EXPECT_TRUE(AppFlags().quitRequested);
    EXPECT_EQ(Sched().quitAll, 0);

    HostMessage shutDown; // the machine's shut-down, not a log-off: not a quit
    shutDown.message = kHostMsgQueryEndSession;
    HostDisplayPostMessage(shutDown);
    HostMessage logOff;
    logOff.message = kHostMsgQueryEndSession;
    // Only this value tells the two query messages apart; the first keeps its default lParam.
    logOff.lParam = kHostEndSessionLogOff;
    PollAndRouteEvent(0);
    EXPECT_EQ(Sched().quitAll, 0);
    HostDisplayPostMessage(logOff);
    PollAndRouteEvent(0);
    // The shut-down message was taken from the queue as well, though it had no effect.
    EXPECT_EQ(HostDisplayMessageCount(), 0u);
    EXPECT_EQ(Sched().quitAll, 1);
    EXPECT_EQ(AppFlags().mainFinished, 1);
    EXPECT_TRUE(AppFlags().fullQuit);
    EXPECT_TRUE(ProgramEntry().logOffRequested);
    ProgramEntry().logOffRequested = false;
    AppFlags() = ApplicationFlags {};
}

TEST_F(ApplicationStartTest, ExitApplicationReleasesTheGlobalsOnceAndBeforeTheFramework)
{
    // The threadsafe style runs the test binary afresh for the child instead of just forking, so
    // the exit doesn't depend on the state of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ApplicationHooks& h = TheApplicationHooks();
            h.shutDownExtras = [] { std::fprintf(stderr, "globals\n"); };
            h.stopFramework = [] { std::fprintf(stderr, "framework\n"); };
            TheSchedulerHooks().shutDown = ShutDownApplication; // as the program wires it
            ExitApplication();
        },
        ::testing::ExitedWithCode(0), "^globals\nframework\n(framework\n)?$");
}

TEST(InterfaceFontSettings, ShortRecordsGrowAndOutOfRangeValuesGetDefaults)
{
    // Ten values: each one just out of range or just in range, then a short tail; in
    // host order, as the resource files deliver them.
    const int16_t given[8] = { -1, 0, 1, -2, 0, 0, 1, 0 };
    Handle h = TbHandleNew(16);
    // Fills all 16 bytes of the record, eight values. Normalising must grow it to 17 values, or 34
    // bytes.
    std::memcpy(*h, given, sizeof given);
    ASSERT_TRUE(NormaliseInterfaceFontSettings(h));
    ASSERT_EQ(TbHandleGetSize(h), 34);
    // Entry 0 goes from -1 to 1, entry 1 from 0 to 12 and entry 3 from -2 to 4, while the 1 in
    // entry 2 is kept. Entry 9 lies beyond the given data and gets 9; entries 8 and 10 to 16 end
    // up 0.
    const int16_t expected[17] = { 1, 12, 1, 4, 9, 0, 1, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0 };
    int16_t got[17];
    std::memcpy(got, *h, sizeof got);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    // A longer record is cut to 34 bytes.
    TbHandleSetSize(h, 40);
    ASSERT_TRUE(NormaliseInterfaceFontSettings(h));
    EXPECT_EQ(TbHandleGetSize(h), 34);
    TbHandleDispose(h);
    // A null handle is refused, not filled with defaults.
    EXPECT_FALSE(NormaliseInterfaceFontSettings(nullptr));
}

TEST(InterfaceFontSettings, ReadBackThroughAProgramResourceFile)
{
    // Written and read back in the program's byte order: big-endian on disk.
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "fonts.rsrc").string();
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_GT(ref, 0);
    // Set before the resource is added, so that it is written in this order. The setting belongs
    // to the open file and is made again after the second open.
    UseProgramByteOrder(ref);
    // Font 128 and size 384 would read as negative in the wrong order.
    const int16_t values[17] = { 128, 14, 384, 4, 9, 1, 12, 9, 4, 9, 0, 0, 0, 0, 11, 12, 13 };
    Handle h = TbHandleNew(34);
    std::memcpy(*h, values, 34);
    TbResourceAdd(h, kInterfaceFontsType, 0, nullptr);
    // Closing and opening again makes the record come from the disk and not from the handle still
    // in memory.
    TbResFileClose(ref);
    ref = TbResFileOpenByName(path);
    ASSERT_GT(ref, 0);
    UseProgramByteOrder(ref);
    Handle read = TbResourceGet(kInterfaceFontsType, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(NormaliseInterfaceFontSettings(read));
    EXPECT_EQ(std::memcmp(*read, values, 34), 0) << "values in range are kept as they are";
    TbResFileClose(ref);
}

TEST(ProcessStackSize, WithoutAResourceTheDefault)
{
    // Neither number has a stack size resource here, so both get 512 * 1024 bytes.
    EXPECT_EQ(GetProcessStackSize(3), 524288);
    EXPECT_EQ(GetProcessStackSize(-12), 524288);
}

} // namespace
