/*
 * Drives the scheduler round by round on a hand-moved clock with a fake event source, and checks
 * settings, polls, slices, waits, requests to the main fiber, time metering, busy bits and entry
 * patches. The process bodies are plain functions that loop and append to file-level logs, which
 * the tests then compare with an expected sequence. NewProcess runs a new process's first slice
 * before it returns, so many tests clear the logs between creating processes and running rounds.
 * Scheduler state is shared through Sched() and TheSchedulerHooks(), which the fixture resets
 * around every test; the logs are cleared by the derived SetUp methods or by the tests themselves.
 */
#include "app/Scheduler.h"

#include "framework/windows/EventServices.h"
#include "framework/core/VMemoryMgr.h"
#include "host/IniFile.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/storage/PseudoResTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

using schedtest::SchedulerFixture;
using schedtest::TheLog;
using schedtest::YieldForever;

class SchedulerTest : public SchedulerFixture {};

// ---- settings ----

TEST_F(SchedulerTest, WithoutASettingsFileTheBuiltInValuesHold)
{
    // Times are in 1/256 tick: 2048 is 8 ticks, and a step of 128 is half a tick.
    EXPECT_EQ(Sched().maxTime, 2048);
    EXPECT_EQ(Sched().minTime, 0);
    EXPECT_EQ(Sched().ticksBetween, 0);
    EXPECT_EQ(Sched().stepTime, 128);
    EXPECT_EQ(SchedulerIniPath(), (m_config / "7Q/7Q.INI").string());
}

TEST_F(SchedulerTest, TheSettingsFileOverridesWhatItNames)
{
    // This is not the path SchedulerIniPath() gives, so the file counts only through the explicit
    // read below, after the fixture has already started the scheduler with the built-in values.
    std::string path = (m_config / "7Q.INI").string();
    IniFile ini;
    ini.SetInt("7Q", "MAXTIME", 1024);
    ini.SetInt("7Q", "STEPTIME", 64);
    ini.SetInt("7Q", "MINTIME", -5); // out of range: the nearest value
    ini.SetInt("All", "TICKSBETWEEN", 9); // another section
    ASSERT_EQ(ini.Save(path), 0);
    ReadSchedulerIniSettings(path);
    EXPECT_EQ(Sched().maxTime, 1024);
    EXPECT_EQ(Sched().minTime, 0);
    // Still the built-in 0: the 9 was written under "All", and only the "7Q" section is read for
    // this key.
    EXPECT_EQ(Sched().ticksBetween, 0);
    EXPECT_EQ(Sched().stepTime, 64);
}

// 'schd' 1 lives in the structure's own-format file: the manager delivers it in host
// order whatever the file's order on disk.
class SchedulerSettingsResourceTest : public SchedulerTest {
protected:
    // The scheduler fixture comes first, since it sets the configuration folder and resets the
    // globals. The byte-swap templates must be in before a structure file is opened, because the
    // manager needs them to turn 'schd' data into host order.
    void SetUp() override
    {
        SchedulerTest::SetUp();
        CreateMemoryMgr();
        InitPseudoResManager();
        UnloadByteSwapTemplates();
        ASSERT_EQ(LoadByteSwapTemplatesFrom(pseudotest::ShippedTemplates()), noErr);
        SetPseudoOpenConfirm([] { return true; });
    }
    // Undoes SetUp in reverse: the resource manager goes while the scheduler's state still stands,
    // and the base class comes last.
    void TearDown() override
    {
        DisposePseudoResManager();
        SetPseudoOpenConfirm({});
        UnloadByteSwapTemplates();
        SchedulerTest::TearDown();
    }
    // A structure file whose 'schd' 1 holds three 16-bit fields in the file's order.
    void OpenStructure(bool bigEndian, const std::array<uint16_t, 3>& fields)
    {
        // The resource is 13 words of 16 bits, 26 bytes. Only the first three carry values here;
        // the rest stay zero.
        std::vector<uint8_t> data(26, 0);
        for (int i = 0; i < 3; ++i) {
            // Word i takes bytes 2i and 2i+1. For 0x0110 as word 1, bytes 2 and 3 become 01 10 in
            // a big-endian file and 10 01 in a little-endian one.
            data[size_t(2 * i)] = uint8_t(bigEndian ? fields[size_t(i)] >> 8 : fields[size_t(i)]);
            data[size_t(2 * i + 1)] = uint8_t(bigEndian ? fields[size_t(i)] : fields[size_t(i)] >> 8);
        }
        const std::string path = Path();
        testsupport::WriteFileBytes(path, pseudotest::ImageBuilder(bigEndian).Build({{kSchedulerSettingsType, 1, data}}));
        Open(path);
    }
    void Open(const std::string& path)
    {
        m_ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(m_ref, 0);
    }
    void Close()
    {
        // The file must be closed before a test reads its bytes from disk or opens the same path
        // again.
        ASSERT_EQ(PseudoCloseResFile(m_ref, true), noErr);
        m_ref = -1;
    }
    std::string Path() const { return (m_dir.path() / "structure.7QR").string(); }
    testsupport::TempDir m_dir;
    int16_t m_ref = -1;
};

// The words are stored as between, maximum, minimum, while ReadSchedulerSettings hands them back
// as between, minimum, maximum. The two times are kept in whole ticks, and reading multiplies them
// by 256.
TEST_F(SchedulerSettingsResourceTest, ReadingClampsAndKeepsTheLowBytesInEitherFileOrder)
{
    // In the first two rows 200 is cut to the ceiling of 60, 0x0110 keeps its low byte 0x10 and
    // gives 16 * 256 = 4096, and 0x0203 gives 3 * 256 = 768. In the third, 0xFFFE is -2 as a
    // signed word.
    const struct {
        bool bigEndian;
        std::array<uint16_t, 3> fields;
        uint16_t between, maxTime, minTime;
    } cases[] = {
        { true, { 200, 0x0110, 0x0203 }, 60, 0x10 * 256, 0x03 * 256 },
        { false, { 200, 0x0110, 0x0203 }, 60, 0x10 * 256, 0x03 * 256 },
        { true, { 0xFFFE, 0x0008, 0 }, 0, 2048, 0 }, // a negative TICKSBETWEEN reads as 0
        { false, { 7, 0x0008, 0x0001 }, 7, 2048, 256 },
    };
    for (const auto& c : cases) {
        OpenStructure(c.bigEndian, c.fields);
        uint16_t between = 0, minTime = 0, maxTime = 0;
        ASSERT_EQ(ReadSchedulerSettings(-7, between, minTime, maxTime), 0); // a negative id means 1
        EXPECT_EQ(between, c.between) << c.bigEndian;
        EXPECT_EQ(maxTime, c.maxTime) << c.bigEndian;
        EXPECT_EQ(minTime, c.minTime) << c.bigEndian;
        Close();
    }
}

// Walks one file through three openings: the missing resource is filled in from preset 1, read
// back raw and overwritten, then read through the settings call.
TEST_F(SchedulerSettingsResourceTest, AMissingResourceBecomesPresetOneAndReadsBackAfterReopening)
{
    for (bool bigEndian : { false, true }) {
        testsupport::WriteFileBytes(Path(), pseudotest::ImageBuilder(bigEndian).Build({}));
        Open(Path());
        uint16_t between, minTime, maxTime;
        EXPECT_NE(ReadSchedulerSettings(1, between, minTime, maxTime), 0);
        // A value preset 1 does not have, so the 0 expected below shows that applying really
        // replaced it.
        Sched().ticksBetween = 7;
        ApplyStructureSchedulerSettings();
        EXPECT_EQ(Sched().ticksBetween, 0);
        EXPECT_EQ(Sched().minTime, 0);
        EXPECT_EQ(Sched().maxTime, 2048);
        Close();

        // Reopening makes the checks look at what reached the file and not at a copy still in
        // memory.
        Open(Path());
        Handle h = PseudoGetResource(kSchedulerSettingsType, 1, false);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(TbHandleGetSize(h), 26);
        // Preset 1 as stored: between 0, maximum 8 (2048 / 256), minimum 0. The ten words not
        // named are zero-initialised, so the comparison covers all 26 bytes.
        const uint16_t host[13] = { 0, 8, 0 };
        EXPECT_EQ(std::memcmp(*h, host, 26), 0) << bigEndian;
        // The arguments are between, minimum, maximum; 256 and 4096 are stored as 1 and 16, with
        // the maximum ahead of the minimum.
        ASSERT_EQ(WriteSchedulerSettings(1, 5, 256, 4096), 0);
        Close();

        // On disk in the file's own order.
        const std::vector<uint8_t> disk = testsupport::ReadFileBytes(Path());
        // The words 5, 16, 1 in the file's byte order. The search looks for these six bytes
        // anywhere in the file, so it does not depend on where the resource data lies.
        const std::vector<uint8_t> stored = bigEndian ? std::vector<uint8_t> { 0, 5, 0, 16, 0, 1 }
                                                      : std::vector<uint8_t> { 5, 0, 16, 0, 1, 0 };
        EXPECT_NE(std::search(disk.begin(), disk.end(), stored.begin(), stored.end()), disk.end()) << bigEndian;
        Open(Path());
        ASSERT_EQ(ReadSchedulerSettings(1, between, minTime, maxTime), 0);
        EXPECT_EQ(between, 5);
        EXPECT_EQ(minTime, 256);
        EXPECT_EQ(maxTime, 4096);
        Close();
    }
}

// Checks the presets in both directions: number to values, and values back to number. Values that
// match no preset as a whole give 3.
TEST(SchedulerPresets, ThreePresetsAndCustom)
{
    const struct {
        int16_t preset;
        uint16_t between, minTime, maxTime;
    } presets[] = { { 0, 0, 256, 4096 }, { 1, 0, 0, 2048 }, { 2, 5, 0, 256 } };
    for (auto p : presets) {
        // Starting from 1, which no preset uses, shows that even the zeros are written.
        uint16_t b = 1, mi = 1, ma = 1;
        SchedulerPreset(p.preset, b, mi, ma);
        EXPECT_EQ(b, p.between) << p.preset;
        EXPECT_EQ(mi, p.minTime) << p.preset;
        EXPECT_EQ(ma, p.maxTime) << p.preset;
        EXPECT_EQ(FindSchedulerPreset(p.between, p.minTime, p.maxTime), p.preset);
    }
    // One mismatch is enough for custom: 0 and 4096 fit preset 0 but its minimum is 256, the
    // second triple differs from preset 2 only in the minimum, and the third from preset 1 only in
    // the first value.
    EXPECT_EQ(FindSchedulerPreset(0, 0, 4096), 3);
    EXPECT_EQ(FindSchedulerPreset(5, 256, 256), 3);
    EXPECT_EQ(FindSchedulerPreset(1, 0, 2048), 3);
}

// ---- the event pump ----

TEST_F(SchedulerTest, TheSleepGrowsWhileIdleAndDropsWhenAProcessIsReady)
{
    // With no process at all, every poll adds one step of 128. The limit of 2048 is reached at the
    // 16th poll (16 * 128), and the last two of the 18 rounds stay there.
    Rounds(18, 1, true);
    std::vector<uint32_t> expected;
    for (uint32_t s = 128; s <= 2048; s += 128)
        expected.push_back(s);
    expected.push_back(2048);
    expected.push_back(2048);
    EXPECT_EQ(TheLog().sleeps, expected);
    // The wait gets whole ticks: 2048 / 256 = 8 at the end, while the first sleep, 128 / 256,
    // rounds down to 0.
    EXPECT_EQ(TheLog().sleepTicks.back(), 8u);
    EXPECT_EQ(TheLog().sleepTicks.front(), 0u);

    TheLog().sleeps.clear();
    ASSERT_EQ(NewProcess(YieldForever, 1, 0, true), 1);
    Rounds(1, 1, true);
    // A ready process brings the sleep from its limit straight to 0, with no steps in between.
    EXPECT_EQ(TheLog().sleeps, std::vector<uint32_t> { 0 });
    // Busy polls are at least a tick apart.
    Rounds(1, 0, true);
    // The second round did not move the clock, so it made no poll and the count is still 1.
    EXPECT_EQ(TheLog().sleeps.size(), 1u);
}

TEST_F(SchedulerTest, TicksBetweenSpacesIdlePolls)
{
    // At one tick a round, nine rounds leave room for three polls.
    Sched().ticksBetween = 3;
    for (int i = 0; i < 9; ++i)
        Rounds(1, 1, true);
    EXPECT_EQ(TheLog().sleeps.size(), 3u);
}

std::vector<char> gIdleRan;
void IdleA() { gIdleRan.push_back('a'); }
void IdleB() { gIdleRan.push_back('b'); }
// Takes the other task out in the middle of a round: it is not run in that round.
void IdleLeavingB()
{
    gIdleRan.push_back('l');
    // The leaver edits the list while the round is walking it, so a task that has gone must be
    // skipped and the walk must still end properly.
    LeaveIdleRound(IdleB);
}

// Joining is idempotent, and so is leaving. The list keeps joining order, which decides whether a
// task removed during a round has already had its turn.
TEST_F(SchedulerTest, EveryIdleTaskRunsOncePerPumpRoundInTheOrderItJoined)
{
    gIdleRan.clear();
    JoinIdleRound(IdleA);
    JoinIdleRound(IdleB);
    JoinIdleRound(IdleA); // once only
    Rounds(2, 1, true);
    EXPECT_EQ(gIdleRan, (std::vector<char> { 'a', 'b', 'a', 'b' }));
    gIdleRan.clear();
    Rounds(1, 1, false);
    EXPECT_TRUE(gIdleRan.empty()) << "a round without the pump";
    LeaveIdleRound(IdleA);
    // The second call finds nothing to remove and must do no harm.
    LeaveIdleRound(IdleA);
    JoinIdleRound(IdleLeavingB);
    Rounds(1, 1, true);
    // B joined before the leaver, so it had already run when the leaver took it out.
    EXPECT_EQ(gIdleRan, (std::vector<char> { 'b', 'l' }));
    gIdleRan.clear();
    LeaveIdleRound(IdleB);
    LeaveIdleRound(IdleLeavingB);
    // Now the leaver joins first, so B is gone before the round gets to it.
    JoinIdleRound(IdleLeavingB);
    JoinIdleRound(IdleB);
    Rounds(1, 1, true);
    EXPECT_EQ(gIdleRan, (std::vector<char> { 'l' })) << "left before its turn";
    LeaveIdleRound(IdleLeavingB);
    EXPECT_FALSE(InIdleRound(IdleA) || InIdleRound(IdleB) || InIdleRound(IdleLeavingB));
}

// Events the fake source still has to give. It is lowered before it is used as the message, so a
// start of 2 yields messages 1 and then 0.
int gEventsLeft = 0;
std::vector<uint32_t> gMessages;

// Waits for key-down events (kind 3) with a long time-out, again and again.
void EventWaiter()
{
    // The wait is set up again on every pass, before the yield. After the yield the process
    // resumes either with a pending event or, when the 1000 ticks run out, with none, hence the
    // null check.
    for (;;) {
        ProcessEntry* e = ProcessEntryOf(CurrentProcessNumber());
        e->waitsForEvent = 1;
        e->eventMask = EventKindBit(3);
        DelayProcess(CurrentProcessNumber(), 1000);
        YieldProcess();
        if (V7QEvent* event = CurrentPendingEvent())
            gMessages.push_back(event->Message());
    }
}

TEST_F(SchedulerTest, EventsGoToTheirProcessAndWakeAWaiter)
{
    gMessages.clear();
    // The first slice runs here and leaves the process waiting, so the events below find a waiter
    // to wake.
    ASSERT_EQ(NewProcess(EventWaiter, 1, 0, true), 1);
    gEventsLeft = 2;
    TheLog().nextEvent = [](TbEventRecord* event) {
        if (gEventsLeft == 0)
            return false;
        --gEventsLeft;
        *event = TbEventRecord {};
        event->what = 3;
        event->message = uint32_t(gEventsLeft);
        return true;
    };
    // The hook answers with the number of the process that is to get the event; here that is
    // process 1 for any event.
    TheSchedulerHooks().routeEvent = [](const TbEventRecord&) -> int16_t { return 1; };
    Rounds(1, 1, true);
    // Each event woke the waiter at once, in the order they came.
    EXPECT_EQ(gMessages, (std::vector<uint32_t> { 1, 0 }));
    ProcessEntry* e = ProcessEntryOf(1);
    // Both events were taken off the queue within a single round, and the process is back in its
    // event wait.
    EXPECT_EQ(e->eventQueue->Count(), 0);
    EXPECT_EQ(e->lastEventTicks, TbTicksGet());
    EXPECT_EQ(ProcessState(1), kProcessWaitingEvent);
    // Events of no process are dropped.
    gEventsLeft = 1;
    // Number 0 stands for no process, so the third event reaches nobody and the message count
    // stays at 2.
    TheSchedulerHooks().routeEvent = [](const TbEventRecord&) -> int16_t { return 0; };
    Rounds(1, 1, true);
    EXPECT_EQ(gMessages.size(), 2u);
}

// ---- rounds ----

std::map<int, int> gRuns;
std::vector<int> gOrder;

// The number is a template argument because a process body takes no parameters: each Id gives a
// separate function that can be told apart in the logs.
template <int Id>
void Counter()
{
    for (;;) {
        ++gRuns[Id];
        gOrder.push_back(Id);
        YieldProcess();
    }
}

class SchedulerRoundTest : public SchedulerTest {
protected:
    // The logs outlive a test, so they are emptied before any process is made.
    void SetUp() override
    {
        SchedulerTest::SetUp();
        gRuns.clear();
        gOrder.clear();
    }
};

TEST_F(SchedulerRoundTest, ProcessesRunInTableOrderOncePerRound)
{
    ASSERT_EQ(NewProcess(Counter<1>, 1, 0, true), 1);
    ASSERT_EQ(NewProcess(Counter<2>, 1, 0, true), 2);
    ASSERT_EQ(NewProcess(Counter<3>, 1, 0, true), 3);
    // Drops the three entries logged by the first slices, which ran during creation.
    gOrder.clear();
    Rounds(3);
    EXPECT_EQ(gOrder, (std::vector<int> { 1, 2, 3, 1, 2, 3, 1, 2, 3 }));
}

TEST_F(SchedulerRoundTest, HalfRateRunsEveryOtherRound)
{
    ASSERT_EQ(NewProcess(Counter<1>, 1, 0, true), 1);
    ASSERT_EQ(NewProcess(Counter<2>, 1, 0, true), 2);
    SetHalfRate(2, 1);
    gRuns.clear();
    Rounds(10);
    EXPECT_EQ(gRuns[1], 10);
    EXPECT_EQ(gRuns[2], 5);
}

// Gives four processes four kinds of wait: a flag that is not yet zero, an outstanding I/O count,
// a delay and a pause.
TEST_F(SchedulerRoundTest, WaitsAreHonoured)
{
    ASSERT_EQ(NewProcess(Counter<1>, 1, 0, true), 1);
    ASSERT_EQ(NewProcess(Counter<2>, 1, 0, true), 2);
    ASSERT_EQ(NewProcess(Counter<3>, 1, 0, true), 3);
    ASSERT_EQ(NewProcess(Counter<4>, 1, 0, true), 4);
    int16_t flag = 1;
    int32_t io = 2;
    ProcessEntryOf(1)->flagPtr = &flag;
    ProcessEntryOf(2)->ioCountPtr = &io;
    DelayProcess(3, 10);
    PauseProcess(4);
    gRuns.clear();
    Rounds(5);
    // This must come before any gRuns[n] is read, since indexing a map adds the missing key and it
    // would no longer be empty.
    EXPECT_TRUE(gRuns.empty());
    EXPECT_EQ(AnyProcessReady(), 0);
    flag = 0;
    io = 0;
    EXPECT_EQ(AnyProcessReady(), 2);
    // With the 5 rounds before, these end 11 ticks after the delay began. At tick 10 process 3
    // still waits; only the last round, at tick 11, runs it.
    Rounds(6);
    EXPECT_EQ(gRuns[1], 6);
    EXPECT_EQ(gRuns[2], 6);
    EXPECT_EQ(gRuns[3], 1); // from the round more than 10 ticks after the delay began
    EXPECT_EQ(gRuns[4], 0);
    Sched().quitAll = 1; // closing: paused processes run too
    Rounds(1);
    EXPECT_EQ(gRuns[4], 1);
}

// A process that creates another gets its next slice in the same round.
int16_t gChildNumber = 0;

void ChildCounter()
{
    for (;;) {
        gOrder.push_back(9);
        YieldProcess();
    }
}

void CreatesOnce()
{
    gOrder.push_back(1);
    // Ends the first slice, so that the creation below happens inside a round and not while the
    // test is still setting up.
    YieldProcess();
    gOrder.push_back(10);
    gChildNumber = NewProcess(ChildCounter, 1, 0, true);
    for (;;) {
        gOrder.push_back(11);
        YieldProcess();
    }
}

TEST_F(SchedulerRoundTest, ACreatorRunsAgainRightAfterTheCreation)
{
    ASSERT_EQ(NewProcess(CreatesOnce, 1, 0, true), 1);
    ASSERT_EQ(NewProcess(Counter<2>, 1, 0, true), 2);
    gOrder.clear();
    Rounds(1);
    // 1 asks (10), the child takes entry 3 and runs its first slice (9), 1 resumes
    // with the number (11), then 2 and the child in table order.
    EXPECT_EQ(gOrder, (std::vector<int> { 10, 9, 11, 2, 9 }));
    EXPECT_EQ(gChildNumber, 3);
}

// A priority process shuts the others out for 900 ticks, counted from the first round that sees
// it. After that they run again, so a stuck one cannot hold them off for ever.
TEST_F(SchedulerRoundTest, APriorityProcessExcludesAllButTheCacheManagerFor900Ticks)
{
    ASSERT_EQ(NewProcess(Counter<1>, 1, 0, true), 1);
    ASSERT_EQ(NewProcess(Counter<2>, 1, 0, true), 2);
    ASSERT_EQ(NewProcess(Counter<3>, 1, 0, true), 3);
    ASSERT_EQ(NewProcess(Counter<4>, 1, 0, true), 4);
    ASSERT_EQ(NewProcess(Counter<5>, 1, 0, true), 5);
    Sched().cacheManagerProcess = 2;
    Sched().priorityProcess = 5;
    gRuns.clear();
    // The first round starts the count and the other eight add 100 ticks each, which is 800 and
    // still inside the limit.
    Rounds(9, 100); // 800 ticks after the first sight
    EXPECT_EQ(gRuns[5], 9);
    EXPECT_EQ(gRuns[2], 9);
    EXPECT_EQ(gRuns[1] + gRuns[3] + gRuns[4], 0);
    Rounds(1, 101); // 901 ticks: the escape opens
    EXPECT_EQ(gRuns[1], 1);
    EXPECT_EQ(gRuns[3], 1);
    Sched().cacheManagerExcluded = true;
    // One round without a priority process ends the old section; without it the count would go on
    // from the earlier start and the others would still get through.
    Sched().priorityProcess = 0;
    Rounds(1);
    Sched().priorityProcess = 5; // a new priority section starts a new 900 ticks
    gRuns.clear();
    Rounds(2, 100);
    EXPECT_EQ(gRuns[5], 2);
    // With cacheManagerExcluded set, process 2 loses its exemption as well.
    EXPECT_EQ(gRuns[2] + gRuns[1], 0);
}

TEST_F(SchedulerRoundTest, RunOnlyGivesTheNextSliceToOneProcess)
{
    ASSERT_EQ(NewProcess(Counter<1>, 1, 0, true), 1);
    ASSERT_EQ(NewProcess(Counter<2>, 1, 0, true), 2);
    gOrder.clear();
    Sched().runOnlyProcess = 2;
    Rounds(1);
    EXPECT_EQ(gOrder, (std::vector<int> { 2 }));
    // The request is used up by the round that serves it; later rounds would run both processes
    // again.
    EXPECT_EQ(Sched().runOnlyProcess, 0);
}

// ---- yields and requests ----

std::vector<std::string> gSteps;
// Lets process bodies, which are free functions, move the fixture's clock. It is set in SetUp and
// is meant for use only while that test runs.
HostManualClock* gClock = nullptr;

void SliceWatcher()
{
    for (;;) {
        gSteps.push_back("in");
        YieldIfSliceOver();
        gSteps.push_back("short");
        gClock->Advance(40 * 1000000); // past the 32 ms of a 2-tick slice
        YieldIfSliceOver();
        gSteps.push_back("resumed");
        YieldProcess();
    }
}

class SchedulerYieldTest : public SchedulerTest {
protected:
    void SetUp() override
    {
        SchedulerTest::SetUp();
        gSteps.clear();
        gClock = &m_clock;
    }
};

TEST_F(SchedulerYieldTest, YieldIfSliceOverSwitchesOnlyAfterTheSliceEnd)
{
    // The slice is 2 ticks long. The first check comes with no time gone and goes straight on; the
    // second, 40 ms later, switches, so "resumed" is not logged yet.
    ASSERT_EQ(NewProcess(SliceWatcher, 2, 0, true), 1);
    EXPECT_EQ(gSteps, (std::vector<std::string> { "in", "short" }));
    SchedulerLoop(false);
    SchedulerLoop(false);
    // The first loop resumes after the check and stops at the plain yield; the second starts the
    // next pass and switches at the late check again.
    EXPECT_EQ(gSteps, (std::vector<std::string> { "in", "short", "resumed", "in", "short" }));
    gSteps.clear();
    Sched().noYield = true; // only the plain yield switches now
    SchedulerLoop(false);
    SchedulerLoop(false);
    // With noYield set the late check no longer switches, so the second loop runs on from "in" to
    // "resumed" within one slice.
    EXPECT_EQ(gSteps, (std::vector<std::string> { "resumed", "in", "short", "resumed" }));
}


// The test body itself is on the main fiber, where there is no process to switch away from. Either
// call runs one round instead, which gives two runs.
TEST_F(SchedulerYieldTest, YieldOnTheMainFiberRunsARound)
{
    ASSERT_EQ(NewProcess(Counter<1>, 1, 0, true), 1);
    gRuns.clear();
    YieldIfSliceOver();
    YieldProcess();
    EXPECT_EQ(gRuns[1], 2);
}

struct MainCall {
    intptr_t argument = 0;
    uintptr_t frame = 0;
    int calls = 0;
};
MainCall gMainCall;
int32_t gMainResult = 0;

int32_t OnMain(intptr_t value)
{
    gMainCall.argument = value;
    // The address of this call's own stack frame tells which fiber's stack the routine ran on.
    gMainCall.frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    ++gMainCall.calls;
    EXPECT_EQ(CurrentProcessNumber(), 0);
    return int32_t(value * 6);
}

void AsksTheMainFiber()
{
    RunOnMainFiber(reinterpret_cast<MainFiberRoutine>(&OnMain), &gMainResult, 7, 0, 9);
    // The asking process resumes only when the routine has returned, so the result, 7 * 6 = 42, is
    // already stored.
    gSteps.push_back("result " + std::to_string(gMainResult));
    gSteps.push_back("number " + std::to_string(CurrentProcessNumber()));
    YieldForever();
}

TEST_F(SchedulerYieldTest, RunOnMainFiberCallsTheRoutineOnTheMainStack)
{
    gMainCall = {};
    ASSERT_EQ(NewProcess(AsksTheMainFiber, 1, 0, true), 1);
    EXPECT_EQ(gMainCall.calls, 1);
    EXPECT_EQ(gMainCall.argument, 7);
    EXPECT_EQ(gSteps, (std::vector<std::string> { "result 42", "number 1" }));
    Fiber* fiber = ProcessEntryOf(1)->fiber;
    // Stack ranges include the low address and exclude the high one. The frame must lie outside
    // the process's stack and inside the main fiber's.
    EXPECT_FALSE(gMainCall.frame >= fiber->RealStackLow() && gMainCall.frame < fiber->RealStackHigh());
    EXPECT_TRUE(gMainCall.frame >= Fiber::Main()->RealStackLow() && gMainCall.frame < Fiber::Main()->RealStackHigh());
}

int32_t RoundOnMain()
{
    gSteps.push_back("main round");
    YieldProcess(); // on the main fiber: a nested round
    return 1;
}

void AsksForANestedRound()
{
    for (;;) {
        int32_t result = 0;
        RunOnMainFiber(reinterpret_cast<MainFiberRoutine>(&RoundOnMain), &result);
        gSteps.push_back("asker back");
        YieldProcess();
    }
}

void Bystander()
{
    for (;;) {
        gSteps.push_back("bystander");
        YieldProcess();
    }
}

// While process 2 waits for the main fiber, the round started there must neither run it nor let it
// be killed, because its slice is still open.
TEST_F(SchedulerYieldTest, ANestedRoundLeavesAProcessInItsRequestAlone)
{
    ASSERT_EQ(NewProcess(Bystander, 1, 0, true), 1);
    ASSERT_EQ(NewProcess(AsksForANestedRound, 1, 0, true), 2);
    // The first "bystander" is its own creation. Creating 2 then logs "main round", the nested
    // round runs only the bystander, and the request returns to 2.
    EXPECT_EQ(gSteps, (std::vector<std::string> { "bystander", "main round", "bystander", "asker back" }));
    gSteps.clear();
    TheSchedulerHooks().idlePoll = []() -> int16_t {
        KillProcessEntry(2); // refused: 2 waits inside its slice
        return 1;
    };
    SchedulerLoop(false);
    EXPECT_EQ(gSteps, (std::vector<std::string> { "bystander", "main round", "bystander", "asker back" }));
    // State 0 and the unchanged step order show that the kill had no effect.
    EXPECT_EQ(ProcessState(2), 0);
}


void HandlerProcess()
{
    for (;;) {
        YieldProcess();
        gSteps.push_back("back in " + std::to_string(CurrentProcessNumber()));
    }
}

TEST_F(SchedulerYieldTest, HandlerRequestsRunInsideTheProcess)
{
    ASSERT_EQ(NewProcess(HandlerProcess, 1, 0, true), 1);
    Sched().windowHandlerRequest.routine = [](void*, int32_t reference) {
        gSteps.push_back("window " + std::to_string(reference) + " in " + std::to_string(CurrentProcessNumber()) +
                         (ProcessEntryOf(1)->inWindowHandler ? " flagged" : ""));
    };
    Sched().windowHandlerRequest.reference = 12;
    Sched().clickHandlerRequest.routine = [](int32_t reference) {
        gSteps.push_back("click " + std::to_string(reference));
    };
    Sched().clickHandlerRequest.reference = 4;
    SchedulerLoop(false); // the handlers run, then the process gives the processor back
    // The click handler runs before the window handler, although the window request was made
    // first. The process's own line is missing because this slice went to the handlers.
    EXPECT_EQ(gSteps, (std::vector<std::string> { "click 4", "window 12 in 1 flagged" }));
    EXPECT_EQ(ProcessEntryOf(1)->inWindowHandler, 0);
    SchedulerLoop(false);
    EXPECT_EQ(gSteps.back(), "back in 1");

    // A priority process elsewhere drops the requests.
    gSteps.clear();
    // No entry 7 exists in this test; it is enough that the number is not that of the process
    // about to run.
    Sched().priorityProcess = 7;
    Sched().quitAll = 1; // lets 1 run despite the priority process
    Sched().windowHandlerRequest.routine = [](void*, int32_t) { gSteps.push_back("window"); };
    SchedulerLoop(false);
    EXPECT_EQ(gSteps, (std::vector<std::string> { "back in 1" }));
    // The request was cleared unserved, so it cannot run later when the priority section ends.
    EXPECT_EQ(Sched().windowHandlerRequest.routine, nullptr);
}

void Quits()
{
    QuitApplication();
}

TEST_F(SchedulerYieldTest, AQuitFromAProcessShutsDownOnTheMainFiber)
{
    // In this style the child process starts the test program afresh and runs this test up to the
    // statement, so it does not inherit fibers in mid-use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The quit happens in the new process's first slice, inside NewProcess. If it returned, the
    // statement would run to its end and the check would fail; the text also has to name the main
    // fiber.
    EXPECT_EXIT(
        {
            TheSchedulerHooks().shutDown = [] {
                std::fprintf(stderr, "shut down on %s fiber\n", CurrentProcessNumber() == 0 ? "the main" : "a");
            };
            NewProcess(Quits, 1, 0, true);
            std::fprintf(stderr, "not reached\n");
        },
        ::testing::ExitedWithCode(0), "shut down on the main fiber");
}

// ---- activity meter ----

void TakesASecond()
{
    for (;;) {
        gClock->Advance(1000000000);
        YieldProcess();
    }
}

// Follows three seconds: one in the process during creation, one of 60 ticks outside it, and one
// more in the process.
TEST_F(SchedulerYieldTest, TheMeterChargesTimeToWhereItGoes)
{
    // Measuring is switched on before the scheduler is started a second time, so the meter begins
    // from that start.
    SchedulerMeter().measuring = true;
    InitScheduler();
    ASSERT_EQ(NewProcess(TakesASecond, 1, 0, true), 1); // a second in the process
    Rounds(1, 60); // a second on the scheduler's side, then one more in the process
    const ActivityMeter& m = SchedulerMeter();
    EXPECT_EQ(m.ringNext, 1);
    // One second of three on the scheduler's side, as a whole percentage: 1000000 / 3000000 gives
    // 33.
    EXPECT_EQ(m.ring[0], 33);
    EXPECT_EQ(m.snapshotTimes[0], 1000000u);
    EXPECT_EQ(m.snapshotTimes[1], 2000000u);
    // Two slices: the one at creation and the one in the round.
    EXPECT_EQ(m.snapshotCounts[1], 2u);
    EXPECT_EQ(m.nesting, 1);
    EXPECT_EQ(m.category, 0);
    // The meter is reached apart from Sched(), so it is switched off here to keep later tests
    // unmeasured.
    SchedulerMeter().measuring = false;
}

// ---- busy bits ----

uint8_t gBits[2] = {};

void HoldsBit()
{
    WaitAndSetBusyBit(gBits, 9);
    gSteps.push_back("A has it");
    // Two yields keep the bit taken through the creation of the second process and the first
    // round.
    YieldProcess();
    YieldProcess();
    ClearBusyBit(gBits, 9);
    gSteps.push_back("A cleared");
    YieldForever();
}

void WantsBit()
{
    WaitAndSetBusyBit(gBits, 9);
    gSteps.push_back("B has it, priority " + std::to_string(Sched().priorityProcess));
    YieldForever();
}

// A process that finds the bit taken becomes the priority process. As it is only waiting,
// priorityWaits is set and the holder may still run; otherwise the bit could never be cleared.
TEST_F(SchedulerYieldTest, ABusyBitMakesTheWaiterThePriorityProcess)
{
    gBits[0] = gBits[1] = 0;
    ASSERT_EQ(NewProcess(HoldsBit, 1, 0, true), 1);
    // 9 / 8 picks byte 1 and 9 % 8 = 1 counts down from the top bit: 0x80 >> 1 = 0x40.
    EXPECT_EQ(gBits[1], 0x40); // bit 9: second byte, bits from the top
    ASSERT_EQ(NewProcess(WantsBit, 1, 0, true), 2);
    EXPECT_EQ(Sched().priorityProcess, 2);
    EXPECT_TRUE(Sched().priorityWaits);
    Rounds(3);
    // Three ticks are far below the 900-tick escape, so the holder ran because of priorityWaits.
    // The priority is already given up when the waiter has the bit.
    EXPECT_EQ(gSteps, (std::vector<std::string> { "A has it", "A cleared", "B has it, priority 0" }));
    EXPECT_FALSE(Sched().priorityWaits);
    // Set again, this time by the second process, which keeps it.
    EXPECT_EQ(gBits[1], 0x40);
}

// ---- patches ----

int gShows = 0;

void CountShow(TbWindow*)
{
    ++gShows;
}

TEST_F(SchedulerTest, PatchesReplaceTheEntriesAndPassCallsOn)
{
    // The patches come out first so that CountShow becomes the entry beneath them, the one they
    // save and pass calls on to.
    RemoveSchedulerPatches();
    TbEntryPatchAs<TbWindowProc>(kTrapShowWindow, CountShow);
    InstallSchedulerPatches();
    EXPECT_TRUE(Sched().patchesInstalled);
    EXPECT_NE(TbEntryAs<TbWindowProc>(kTrapShowWindow), &CountShow);
    EXPECT_EQ(reinterpret_cast<TbWindowProc>(SchedulerSavedEntry(kTrapShowWindow)), &CountShow);
    gShows = 0;
    TbEntryAs<TbWindowProc>(kTrapShowWindow)(nullptr);
    EXPECT_EQ(gShows, 1);
    // An entry nobody serves answers empty through its patch.
    EXPECT_FALSE(TbEntryAs<TbMouseProc>(kTrapStillDown)());

    int16_t before = Sched().mainNoSwitchCount;
    RemoveSchedulerPatches();
    // Taking the patches out raises the main fiber's no-switch count by one, and putting them back
    // lowers it again, so the two calls must stay paired.
    EXPECT_EQ(Sched().mainNoSwitchCount, before + 1);
    EXPECT_EQ(TbEntryAs<TbWindowProc>(kTrapShowWindow), &CountShow);
    EXPECT_EQ(SchedulerSavedEntry(kTrapShowWindow), nullptr);
    InstallSchedulerPatches();
    EXPECT_EQ(Sched().mainNoSwitchCount, before);

    // The scheduler's own replacement, when one is given.
    RemoveSchedulerPatches();
    // The hook is asked while patches are being installed, so it has to be set while they are out.
    // A null answer keeps the ordinary patch for that entry.
    TheSchedulerHooks().replacementFor = [](uint16_t trap) -> TbEntryRoutine {
        if (trap != kTrapShowWindow)
            return nullptr;
        // The plus sign turns the lambda into a plain function pointer, which the cast needs.
        return reinterpret_cast<TbEntryRoutine>(+[](TbWindow*) { gShows += 10; });
    };
    InstallSchedulerPatches();
    gShows = 0;
    TbEntryAs<TbWindowProc>(kTrapShowWindow)(nullptr);
    // Exactly 10: the replacement took the call, and CountShow beneath it was not reached.
    EXPECT_EQ(gShows, 10);
}

TEST_F(SchedulerTest, ThePollWaitsWithTheEventEntriesUnpatched)
{
    // The fake source is the layer's routine: the poll reaches it directly.
    TheLog().nextEvent = [](TbEventRecord*) {
        // These checks run in the middle of the wait, the only time the entry is expected to be
        // unpatched.
        EXPECT_EQ(TbEntryAs<TbWaitNextEventProc>(kTrapWaitNextEvent), &schedtest::FakeWaitNextEvent);
        EXPECT_TRUE(Sched().eventWait);
        return false;
    };
    EXPECT_FALSE(PollAndRouteEvent(512));
    // 512 / 256 = 2 ticks. The single entry also proves that the fake source was called, and with
    // it the checks in the lambda.
    EXPECT_EQ(TheLog().sleepTicks, std::vector<uint32_t> { 2 });
    // The patch is back once the poll returns.
    EXPECT_NE(TbEntryAs<TbWaitNextEventProc>(kTrapWaitNextEvent), &schedtest::FakeWaitNextEvent);
}

} // namespace
