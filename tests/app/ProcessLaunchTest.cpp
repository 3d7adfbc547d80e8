/*
 * Launches processes on real fibers and checks the record list kept for them: slot numbers and
 * reuse, names, types, stack sizes, failures of memory or of the fiber, per-table data, and
 * framework tasks started as processes. A test launches from the main fiber, gives the processes
 * turns with Rounds, and then reads their records. Processes running RunUntilAskedToEnd poll a
 * shared list of numbers, which is how a test ends one of them. What happens on a process fiber is
 * passed back through globals, since its locals cannot be reached from the test. TearDown resets
 * the launch and cache services that a test has replaced.
 */
#include "app/ProcessLaunch.h"

#include "app/ApplicationStart.h"
#include "app/EngineDispatch.h"
#include "app/ProcessGlobals.h"
#include "app/ToolboxStart.h"
#include "framework/core/VEngine.h"
#include "framework/core/VTask.h"
#include "framework/services/CacheServices.h"
#include "support/services/FormServices.h"
#include "host/Fiber.h"
#include "storage/CPseudoResManager.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/host/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using schedtest::SchedulerFixture;

constexpr ResType kTestType = 0x54455354;

// Puts a length byte in front of the text. The byte holds at most 255, so a string of 300
// characters gets the length 255 and the first 255 characters. An empty string gives the single
// byte 0.
std::vector<unsigned char> PascalOf(const std::string& s)
{
    std::vector<unsigned char> p(s.size() + 1);
    p[0] = uint8_t(s.size() > 255 ? 255 : s.size());
    std::memcpy(p.data() + 1, s.data(), p[0]);
    return p;
}

std::string NameOf(const TaskUserBasic* r)
{
    return std::string(reinterpret_cast<const char*>(r->name + 1), r->name[0]);
}

// Processes end when their number is in this list.
std::vector<int16_t>& EndRequests()
{
    // Shared by the test and the fibers it launches. SetUp empties it, because a number left by an
    // earlier test would end a fresh process that got the same number.
    static std::vector<int16_t> list;
    return list;
}

// Looks at the list once in each slice, so a request takes effect at the process's next turn and
// not when it is pushed. The record is ended before the process, while the fiber that owns it is
// still running.
void RunUntilAskedToEnd()
{
    for (;;) {
        taskuser* self = CurrentTaskUser();
        for (int16_t p : EndRequests()) {
            if (self && p == self->processNumber) {
                EndProcessRecord();
                EndCurrentProcess();
            }
        }
        YieldProcess();
    }
}

// Goes on yielding after the report, so the launch's answer of 0 has to come from the report and
// not from the process having ended.
void FailsItsStart()
{
    ReportProcessStartFailed();
    for (;;)
        YieldProcess();
}

class ProcessLaunchTest : public SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        EndRequests().clear();
        InstallProcessGlobals();
        InstallProcessLaunch();
        SetLastError(0);
        m_handlesAtStart = TbHandleCountLive();
    }
    void TearDown() override
    {
        // A budget of 0 lifts the limit. An assertion that fails in the middle of a test can leave
        // a limit in place, and the clean-up below should not run under it.
        TbArenaSetBudget(0);
        ReleaseAllTaskUsers();
        TheProcessLaunchServices() = ProcessLaunchServices {};
        SetPseudoResProcessHooks({});
        Switched() = SwitchedGlobals {};
        gCacheServices = CacheServices {};
        SchedulerFixture::TearDown();
    }

    // Answers the process number, or 0 when the launch fails. The name buffer dies when this
    // returns, so a record has to hold its own copy of the name for later checks to read.
    int16_t Launch(const std::string& name, ProcessProcedure procedure = RunUntilAskedToEnd, int32_t start = 1,
                   int32_t stack = 32000)
    {
        auto p = PascalOf(name);
        return LaunchProcess(procedure, start, stack, p.data(), true, kProcessTypeDefault);
    }

    // The two rounds give the process a turn in which it finds its number. The number stays in the
    // list afterwards, so a test that launches into the same slot must clear the list first.
    void End(int16_t process)
    {
        EndRequests().push_back(process);
        Rounds(2);
    }

    uint32_t m_handlesAtStart = 0;
};

// Ending process 1 leaves its record in the list, so the list still has two records when the third
// launch takes number 1 again. The number alone cannot tell the two owners apart; the serial
// number can.
TEST_F(ProcessLaunchTest, AnEndedSlotIsReusedUnderANewSerialNumber)
{
    EXPECT_EQ(Launch("first"), 1);
    EXPECT_EQ(Launch("second"), 2);
    uint32_t firstSerial = LiveTaskUser(1)->serialNumber;
    EXPECT_EQ(LiveProcessRecordCount(), 2);

    End(1);
    ASSERT_NE(TaskUserAt(1), nullptr);
    EXPECT_EQ(TaskUserAt(1)->ended, 1);
    EXPECT_EQ(TaskUserAt(1)->inUse, 0);
    EXPECT_EQ(dynamic_cast<taskuser*>(TaskUserAt(1)), nullptr) << "only the basic fields survive the end";
    EXPECT_EQ(NameOf(TaskUserAt(1)), "first");
    EXPECT_EQ(LiveProcessRecordCount(), 1);

    // Number 1 is still listed here. Without this, the third process would get that number and end
    // in its first slice, which runs inside Launch.
    EndRequests().clear();
    EXPECT_EQ(Launch("third"), 1);
    EXPECT_EQ(TaskUserCount(), 2);
    taskuser* third = LiveTaskUser(1);
    ASSERT_NE(third, nullptr);
    EXPECT_GT(third->serialNumber, firstSerial);
    EXPECT_EQ(third->serialNumber, LastSerialNumber());
    EXPECT_EQ(NameOf(third), "third");
    EXPECT_EQ(third->processNumber, 1);
    EXPECT_NE(third->entryNumber, 0);
    // The process number finds a place in the record list, the entry number one in the process
    // table. The way back from the table entry must lead to the same record.
    EXPECT_EQ(ProcessTaskUser(third->entryNumber), third);
    EXPECT_EQ(LiveProcessRecordCount(), 2);
}

TEST_F(ProcessLaunchTest, ANewRecordStartsWithItsLaunchValues)
{
    ASSERT_EQ(Launch("values"), 1);
    taskuser* r = LiveTaskUser(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->processType, kProcessTypeDefault);
    EXPECT_EQ(r->ended, 0);
    EXPECT_EQ(r->inUse, 1);
    EXPECT_EQ(r->starting, 0) << "the new process has started";
    EXPECT_EQ(r->twoValues[0], -2);
    EXPECT_EQ(r->timeOuts[1], 20);
    // Both tables start as the identity, each byte mapped to itself. ASSERT stops at the first
    // wrong byte, where EXPECT could report hundreds.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(r->charTable1[i], i);
        ASSERT_EQ(r->charTable2[i], i);
    }
    ASSERT_NE(r->callRegisters, nullptr);
    EXPECT_EQ(TbHandleGetSize(r->callRegisters), kCallRegisterBlockSize);
    EXPECT_TRUE(TbHandleGetState(r->callRegisters) & kTbHandleLocked);
    EXPECT_EQ(r->perTable, nullptr) << "no database is open";
    EXPECT_EQ(CurrentTaskUser(), nullptr) << "the main fiber has no record of its own";
}

TEST_F(ProcessLaunchTest, NamesAreCutToThirtyCharacters)
{
    // The cases sit on both sides of the limit: 30 characters stay whole and 31 lose the last one.
    // 255 is the longest length PascalOf can state.
    const struct {
        size_t length;
        size_t kept;
    } cases[] = { { 0, 0 }, { 5, 5 }, { 30, 30 }, { 31, 30 }, { 40, 30 }, { 255, 30 } };
    for (auto c : cases) {
        std::string name;
        for (size_t i = 0; i < c.length; ++i)
            name += char('a' + i % 26);
        // Earlier processes stay alive, so each case gets a new slot and its record has to be
        // found through the number returned.
        int16_t p = Launch(name);
        ASSERT_NE(p, 0) << c.length;
        EXPECT_EQ(NameOf(TaskUserAt(p)), name.substr(0, c.kept)) << c.length;
    }
}

// Slots 1, 3 and 4 share a name. The record of 4 keeps that name after its end, so the search has
// to pass it over by its state; of the two left, 3 wins over 1.
TEST_F(ProcessLaunchTest, FindByNameGivesTheHighestLiveNamesake)
{
    ASSERT_EQ(Launch("worker"), 1);
    ASSERT_EQ(Launch("other"), 2);
    ASSERT_EQ(Launch("worker"), 3);
    ASSERT_EQ(Launch("worker"), 4);
    End(4);
    auto worker = PascalOf("worker");
    auto nobody = PascalOf("nobody");
    EXPECT_EQ(FindProcessByName(worker.data()), 3) << "an ended namesake does not count";
    EXPECT_EQ(FindProcessByName(nobody.data()), 0);
    EXPECT_EQ(FindProcessByName(nullptr), 0);
}

TEST_F(ProcessLaunchTest, TypesAreSetOnLiveRecordsOnly)
{
    ASSERT_EQ(Launch("a"), 1);
    ASSERT_EQ(Launch("b"), 2);
    SetProcessType(1, kProcessTypeMain);
    EXPECT_EQ(GetProcessType(1), kProcessTypeMain);
    End(2);
    // Record 2 is down to its basic fields here. The call must leave it ended, and the process
    // that takes the slot next must start with the default type.
    SetProcessType(2, kProcessTypeCacheManager);
    EXPECT_EQ(TaskUserAt(2)->ended, 1);
    // One number below the list, the first one past its two records, and a negative one.
    for (int16_t outside : { int16_t(0), int16_t(3), int16_t(-1) })
        SetProcessType(outside, 4); // ignored, no crash
    EndRequests().clear();
    EXPECT_EQ(Launch("c"), 2);
    EXPECT_EQ(GetProcessType(2), kProcessTypeDefault) << "the ended record's type did not carry over";
}

// The arguments that a launch hands on to process creation, kept so that a test can compare them
// with what it gave to Launch.
struct Creation {
    uint32_t slice = 0;
    int32_t tag = 0;
    bool keep = false;
    int calls = 0;
};
Creation gCreation;

// Passes everything on unchanged to NewProcess, so the launch still ends with a running process
// whose record can be checked.
int16_t RecordingNewProcess(ProcessProcedure procedure, uint32_t slice, int32_t tag, bool keep)
{
    gCreation.slice = slice;
    gCreation.tag = tag;
    gCreation.keep = keep;
    ++gCreation.calls;
    return NewProcess(procedure, slice, tag, keep);
}

// Answers 0, the result of a failed creation, without taking a table entry. The launch then has to
// undo the record it has already set up.
int16_t FailingNewProcess(ProcessProcedure, uint32_t, int32_t, bool)
{
    ++gCreation.calls;
    return 0;
}

TEST_F(ProcessLaunchTest, AFiberThatCannotBeMadeLeavesTheTableAsItWas)
{
    ASSERT_EQ(Launch("first"), 1);
    const int16_t entries = ProcessCount();
    const int16_t live = LiveProcessRecordCount();
    // The setting is used up by one creation: the next one fails and the one after it works, so
    // the second launch below needs no reset.
    Fiber::FailNextCreatesForTesting(1);
    EXPECT_EQ(Launch("no stack"), 0);
    EXPECT_EQ(ProcessCount(), entries) << "the entry taken for it goes back";
    EXPECT_EQ(LiveProcessRecordCount(), live);
    // The next launch takes the same place.
    EXPECT_EQ(Launch("second"), 2);
    EXPECT_EQ(ProcessCount(), entries + 1);
}

TEST_F(ProcessLaunchTest, TheRecordKeepsTheStackSizeAndTheFiberTheProcessName)
{
    // 70003 leaves a remainder of 3 when divided by 4, so the stored size is 70000; the minus sign
    // does not reach stackSize.
    const int16_t p = Launch("Sizer", RunUntilAskedToEnd, 1, -70003);
    ASSERT_NE(p, 0);
    EXPECT_EQ(LiveTaskUser(p)->stackSize, 70000) << "the magnitude, rounded down to 4";
    const int16_t entry = LiveTaskUser(p)->entryNumber;
    // The fiber's name carries the number of the table entry. That need not be the process number:
    // a record made for the main fiber has entry 0.
    EXPECT_STREQ(ProcessEntryOf(entry)->fiber->Name(), ("process " + std::to_string(entry) + " Sizer").c_str());
}

// Meant to run off its stack: the death test below wants the overflow.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int RecurseForever(int depth)
{
    // The array is volatile and read again after the inner call, so each level keeps its frame and
    // the recursion cannot be turned into a loop.
    volatile char frame[512];
    frame[0] = char(depth);
    return RecurseForever(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

[[noreturn]] void OverflowsItsStack()
{
    RecurseForever(0);
    for (;;)
        YieldProcess();
}

// The child is a fresh run of the tests, so that the sanitizer there leaves the fault
// to the fiber's own handler.
TEST_F(ProcessLaunchTest, AStackOverflowNamesTheLaunchedProcess)
{
    // The style is a setting of the whole test program, so it is saved here and put back at the
    // end for the tests that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv env;
    const char* options = std::getenv("ASAN_OPTIONS");
    // The new options go behind existing ones, with a colon between: "detect_leaks=0" becomes
    // "detect_leaks=0:handle_segv=0:handle_abort=0". When nothing was set, no colon is put in
    // front. The sanitizer reads them at start-up, so they act on the child and not on this run.
    env.Set("ASAN_OPTIONS", std::string(options ? options : "") + (options && *options ? ":" : "")
                                + "handle_segv=0:handle_abort=0");
    // The launch runs in the child alone, so the record list and process table of this run stay as
    // they were. The text is matched against what the child writes to its error output.
    EXPECT_DEATH(Launch("Deep Thought", OverflowsItsStack), "stack overflow in process 1 Deep Thought");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(ProcessLaunchTest, StartAndStackSizeSignsAndMagnitudes)
{
    TheProcessLaunchServices().newProcess = RecordingNewProcess;
    // Creation gets magnitudes, and the record keeps the sign of the stack size. Start -5 gives
    // slice 5; stack -32003 gives tag 32000 with stackPositive 0; stack 7 is rounded down to 4.
    const struct {
        int32_t start, stack;
        uint32_t slice;
        int32_t tag;
        uint8_t stackPositive;
    } cases[] = {
        { 1, 32000, 1, 32000, 1 },
        { -5, -32003, 5, 32000, 0 },
        { 0, 7, 0, 4, 1 },
        { 3, GetProcessStackSize(3), 3, 524288, 1 },
    };
    for (auto c : cases) {
        // Without this, a launch that went past the hook could pass on the values left by the case
        // before it.
        gCreation = {};
        int16_t p = Launch("sized", RunUntilAskedToEnd, c.start, c.stack);
        ASSERT_NE(p, 0);
        EXPECT_EQ(gCreation.slice, c.slice) << c.start;
        EXPECT_EQ(gCreation.tag, c.tag) << c.stack;
        EXPECT_EQ(LiveTaskUser(p)->stackPositive, c.stackPositive) << c.stack;
    }
}

TEST_F(ProcessLaunchTest, StackSizeComesFromTheKindsResourceInTheProgramsByteOrder)
{
    // A program resource file as the program opens it: big-endian on disk, host order
    // in memory through the program's swap routine.
    testsupport::TempDir dir;
    std::string path = (dir.path() / "stacks.rsrc").string();
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_GT(ref, 0);
    // The setting belongs to one opening of the file, so it is made again after the file is
    // reopened below. It has to come before the resource is added, or the bytes would not be
    // swapped on their way to disk.
    UseProgramByteOrder(ref);
    Handle h = TbHandleNew(8);
    // 524288 is 0x00080000, so the file must hold the bytes 00 08 00 00, while a little-endian
    // host has 00 00 08 00 in memory. The size is the first of the two values; taking the second
    // would give 0x12345678.
    const int32_t values[2] = { 524288, 0x12345678 };
    std::memcpy(*h, values, 8);
    TbResourceAdd(h, kProcessStackSizeType, 5, nullptr);
    // The file has to be closed before its bytes are read, so that the resource is on disk by
    // then.
    TbResFileClose(ref);
    const std::vector<uint8_t> disk = testsupport::ReadFileBytes(path);
    const uint8_t bigEndian[4] = { 0x00, 0x08, 0x00, 0x00 };
    EXPECT_NE(std::search(disk.begin(), disk.end(), bigEndian, bigEndian + 4), disk.end());

    ref = TbResFileOpenByName(path);
    ASSERT_GT(ref, 0);
    UseProgramByteOrder(ref);
    EXPECT_EQ(GetProcessStackSize(5), 524288);
    EXPECT_EQ(GetProcessStackSize(6), 524288) << "a kind without a resource";
    TbResFileClose(ref);
}

TEST_F(ProcessLaunchTest, AFailedMemoryTestLeavesNothingBehind)
{
    ASSERT_EQ(Launch("resident"), 1);
    End(1); // slot 1 is free for reuse
    // The two cases fail at different steps. With 50000 bytes to spare the first allocation is
    // already refused; with 200000 that one fits, but a stack of 4000000 does not.
    const struct {
        const char* what;
        uint64_t headroom; // bytes the arena may still give
        int32_t stack;
        int16_t count;     // records in the list afterwards
    } cases[] = {
        { "no room for the probe handle", 50000, 32000, 1 },
        { "no room for the stack block", 200000, 4000000, 1 },
    };
    for (auto c : cases) {
        uint32_t live = uint32_t(LiveProcessRecordCount());
        uint32_t handles = TbHandleCountLive();
        int16_t processes = ProcessCount();
        // The limit is counted from the bytes already in use, so the launch has just the headroom
        // of its case, whatever the processes before it have taken.
        TbArenaSetBudget(TbArenaBytesInUse() + c.headroom);
        // Cleared so that the code checked below has to come from this launch.
        SetLastError(0);
        EXPECT_EQ(Launch("hopeful", RunUntilAskedToEnd, 1, c.stack), 0) << c.what;
        TbArenaSetBudget(0);
        EXPECT_EQ(LastError(), -108) << c.what;
        EXPECT_EQ(TaskUserCount(), c.count) << c.what;
        EXPECT_EQ(TaskUserAt(1)->inUse, 0) << c.what;
        EXPECT_EQ(uint32_t(LiveProcessRecordCount()), live) << c.what;
        EXPECT_EQ(TbHandleCountLive(), handles) << c.what;
        EXPECT_EQ(ProcessCount(), processes) << c.what << ": no fiber was made";
    }

    // With every slot taken the list has to grow; when it cannot, it stays as it was.
    EndRequests().clear();
    ASSERT_EQ(Launch("again"), 1);
    // The limit equals what is in use, so there is no headroom at all and the first request for
    // more memory is refused.
    TbArenaSetBudget(TbArenaBytesInUse());
    SetLastError(0);
    EXPECT_EQ(Launch("hopeful"), 0);
    TbArenaSetBudget(0);
    EXPECT_EQ(LastError(), -108);
    EXPECT_EQ(TaskUserCount(), 1);
    EXPECT_EQ(Launch("fits"), 2) << "the list grows once memory is back";
}

TEST_F(ProcessLaunchTest, AFailedFiberFreesTheSlotAndTheCount)
{
    ASSERT_EQ(Launch("resident"), 1);
    TheProcessLaunchServices().newProcess = FailingNewProcess;
    std::vector<std::string> released;
    // Both release hooks write to one list, which shows their order as well as the fact that each
    // ran once: the debugger goes before the variables.
    TheProcessLaunchServices().EndDebugging = [&](taskuser&) { released.push_back("debugger"); };
    // The integer takes the place of real process variables. A launch that fails later has to hand
    // the same pointer to DeleteVariables, or it would leak.
    TheProcessLaunchServices().NewVariables = [&]() -> void* { return new int(7); };
    TheProcessLaunchServices().DeleteVariables = [&](void* v) {
        delete static_cast<int*>(v);
        released.push_back("variables");
    };
    uint32_t handles = TbHandleCountLive();
    SetLastError(0);
    EXPECT_EQ(Launch("doomed"), 0);
    EXPECT_EQ(LastError(), -108);
    EXPECT_EQ(TaskUserCount(), 1) << "the grown list shrank back";
    EXPECT_EQ(LiveProcessRecordCount(), 1);
    EXPECT_EQ(TbHandleCountLive(), handles);
    EXPECT_EQ(released, (std::vector<std::string> { "debugger", "variables" }));

    // In a reused slot the record stays, free for the next launch.
    End(1);
    EXPECT_EQ(Launch("doomed again"), 0);
    EXPECT_EQ(TaskUserCount(), 1);
    EXPECT_EQ(TaskUserAt(1)->inUse, 0);
    EXPECT_EQ(TaskUserAt(1)->ended, 1);
    // The end of the first process brought the count to 0. A failed launch that did not take back
    // its own count would leave 1 here.
    EXPECT_EQ(LiveProcessRecordCount(), 0);

    // The hooks refer to the local list above, and TearDown releases the records before it resets
    // the services. They have to go before this test returns. The reset also lets the next launch
    // create a process again.
    TheProcessLaunchServices() = ProcessLaunchServices {};
    EndRequests().clear();
    EXPECT_EQ(Launch("lucky"), 1);
    EXPECT_EQ(LiveProcessRecordCount(), 1);
}

TEST_F(ProcessLaunchTest, AStartReportedFailedAnswersZero)
{
    EXPECT_EQ(Launch("fails", FailsItsStart), 0);
    ASSERT_NE(TaskUserAt(1), nullptr);
    // When the fiber cannot be made, a list that grew for it shrinks again. A start reported as
    // failed leaves its record in the list instead, with entry number 0.
    EXPECT_EQ(TaskUserAt(1)->entryNumber, 0);
}

TEST_F(ProcessLaunchTest, ARecordForTheCallerItself)
{
    uint32_t processes = uint32_t(ProcessCount());
    // With no procedure there is nothing to run on a new fiber. The record goes to the caller, and
    // CurrentTaskUser on the main fiber, null before, now answers it.
    EXPECT_EQ(Launch("self", nullptr), 1);
    EXPECT_EQ(uint32_t(ProcessCount()), processes) << "no fiber";
    EXPECT_EQ(CurrentTaskUser(), TaskUserAt(1));
    EXPECT_EQ(TaskUserAt(1)->entryNumber, 0) << "the main fiber";
}

// A process that launches another and notes what it sees afterwards.
struct Launcher {
    int16_t child = -1;
    bool ownRecordBack = false;
    uint8_t launchingAfter = 1;
};
// Its starting values are ones the checks refuse (-1, false and 1), so a parent that does not get
// past its launch cannot pass by accident.
Launcher gLauncher;

void LaunchesAChild()
{
    // Taken before the launch for comparison: the child's record becomes current while the child
    // runs, and the parent must find its own again afterwards.
    taskuser* self = CurrentTaskUser();
    // Nothing on this stack is ever unwound: the fiber is freed as it stands.
    static const unsigned char name[] = "\x05" "child";
    gLauncher.child = LaunchProcess(RunUntilAskedToEnd, 1, 32000, name, true, 2);
    gLauncher.ownRecordBack = CurrentTaskUser() == self;
    gLauncher.launchingAfter = self->launching;
    RunUntilAskedToEnd();
}

TEST_F(ProcessLaunchTest, AProcessLaunchesAnotherThroughTheMainFiber)
{
    gLauncher = {};
    ASSERT_EQ(Launch("parent", LaunchesAChild), 1);
    EXPECT_EQ(gLauncher.child, -1) << "the creation waits for the main fiber";
    // Launch comes back while the parent is still waiting inside its own LaunchProcess. These
    // rounds let it run on and write down the answer.
    Rounds(2);
    EXPECT_EQ(gLauncher.child, 2);
    EXPECT_TRUE(gLauncher.ownRecordBack);
    EXPECT_EQ(gLauncher.launchingAfter, 0);
    ASSERT_NE(LiveTaskUser(2), nullptr);
    EXPECT_EQ(LiveTaskUser(2)->processType, 2);
    EXPECT_EQ(ProcessTaskUser(LiveTaskUser(2)->entryNumber), LiveTaskUser(2));
    EXPECT_EQ(ProcessTaskUser(LiveTaskUser(1)->entryNumber), LiveTaskUser(1));
}

// The child's whole life falls between the parent's request and the answer to it, so the switch
// back to the parent cannot rely on the child's record being live.
void EndsAtOnce()
{
    EndProcessRecord();
    EndCurrentProcess();
}

void LaunchesAShortLivedChild()
{
    // The literal is split because a hex escape takes in all the hex digits that follow it.
    // Written in one piece, the b would be read as part of the number and the length byte would be
    // wrong.
    static const unsigned char name[] = "\x05" "brief";
    gLauncher.child = LaunchProcess(EndsAtOnce, 1, 32000, name, true, 2);
    gLauncher.ownRecordBack = CurrentTaskUser() == LiveTaskUser(1);
    RunUntilAskedToEnd();
}

TEST_F(ProcessLaunchTest, AChildThatEndsInItsFirstSliceLeavesNoStaleRecordBehind)
{
    gLauncher = {};
    ASSERT_EQ(Launch("parent", LaunchesAShortLivedChild), 1);
    // The parent still waits for its launch; its saved record must not be the child's.
    taskuser* parent = LiveTaskUser(1);
    EXPECT_EQ(ProcessTaskUser(parent->entryNumber), parent);
    Rounds(2);
    // The parent is still told number 2, although the process of that number has ended by the time
    // the answer arrives.
    EXPECT_EQ(gLauncher.child, 2);
    EXPECT_TRUE(gLauncher.ownRecordBack);
    ASSERT_NE(TaskUserAt(2), nullptr);
    EXPECT_EQ(TaskUserAt(2)->ended, 1);
    EXPECT_EQ(LiveProcessRecordCount(), 1);
}

int gCleanUps = 0;

void ReturnsAtOnce() {}

TEST_F(ProcessLaunchTest, AProcedureThatReturnsIsCleanedUpLikeAnEndingProcess)
{
    ApplicationHooks& app = TheApplicationHooks();
    // TearDown of this class does not touch the application hooks, so the old one is saved here
    // and put back at the end.
    const auto savedCleanUp = app.cleanUpEndingProcess;
    gCleanUps = 0;
    // A procedure that returns has not ended its own record. This hook does it, and without that
    // slot 2 would stay in use and the last launch could not take it.
    app.cleanUpEndingProcess = [] {
        ++gCleanUps;
        EndProcessRecord();
    };
    ASSERT_EQ(Launch("keeper"), 1);
    ASSERT_EQ(Launch("brief", ReturnsAtOnce), 2);
    Rounds(2);
    EXPECT_EQ(gCleanUps, 1);
    ASSERT_NE(TaskUserAt(2), nullptr);
    EXPECT_EQ(TaskUserAt(2)->inUse, 0);
    EXPECT_EQ(LiveProcessRecordCount(), 1);
    // The freed slot is taken by the next launch.
    EXPECT_EQ(Launch("next"), 2);
    app.cleanUpEndingProcess = savedCleanUp;
}

TEST_F(ProcessLaunchTest, PerTableRecordsWhenADatabaseIsOpen)
{
    std::vector<int16_t> kinds;
    // Together the fakes describe a database of 3 tables with 2, 4 and 6 fields, in which field 2
    // of table 1 points to table 3 as its subtable.
    gCacheServices.TableCount = []() -> int16_t { return 3; };
    gCacheServices.FieldCount = [](int16_t table) -> int16_t { return int16_t(table * 2); };
    gCacheServices.NewCacheHandle = [&](int32_t size, int16_t kind) -> Handle {
        kinds.push_back(kind);
        return TbHandleNew(size);
    };
    TheProcessLaunchServices().SubtableOfField = [](int16_t table, int16_t field) -> int16_t {
        return table == 1 && field == 2 ? 3 : 0;
    };
    TheProcessLaunchServices().TableValues = [](int16_t table, int32_t v[3]) {
        v[0] = table * 10, v[1] = table * 10 + 1, v[2] = table * 10 + 2;
    };
    TheFormServices().TableForms = [](int16_t table, int32_t* input, int32_t* output) {
        *input = table * 100 + 1;
        *output = table * 100 + 2;
    };
    ASSERT_EQ(Launch("with tables"), 1);
    // The launch has already read the forms by now. Resetting here rather than at the end means
    // that a failed assertion below cannot skip it.
    TheFormServices() = FormServices {};
    taskuser* r = LiveTaskUser(1);
    ASSERT_NE(r->perTable, nullptr);
    for (int16_t t = 1; t <= 3; ++t) {
        // Tables are numbered from 1 and the array from 0. A null entry after the last table
        // closes the array, so index 3 is still readable.
        PerTableRecord* pt = r->perTable[t - 1];
        ASSERT_NE(pt, nullptr) << t;
        EXPECT_EQ(pt->currentRecord, -1);
        EXPECT_EQ(pt->markers[0], -1);
        EXPECT_EQ(pt->flag, 1);
        EXPECT_EQ(pt->tableValues[2], t * 10 + 2);
        ASSERT_NE(pt->display, nullptr);
        EXPECT_EQ(pt->display->fields.size(), size_t(t * 2));
        EXPECT_EQ(pt->display->inputForm, t * 100 + 1);
        EXPECT_EQ(pt->display->outputForm, t * 100 + 2);
    }
    EXPECT_EQ(r->perTable[3], nullptr);
    EXPECT_EQ(kinds, (std::vector<int16_t> { 3, 3, 3 }));
    const auto& sub = r->perTable[0]->display->fields[1];
    EXPECT_EQ(sub.fieldNumber, 2);
    ASSERT_NE(sub.subtable, nullptr);
    // Six is the field count of table 3 (3 * 2). Table 1, which holds the field, would have given
    // 2.
    EXPECT_EQ(sub.subtable->fields.size(), 6u);
}

TEST_F(ProcessLaunchTest, ResourceNoticesReachLiveRecordsOnly)
{
    ASSERT_EQ(Launch("listener"), 1);
    ASSERT_EQ(Launch("ending"), 2);
    End(2);
    // All three listen to the changed type, but process 2 has ended and process 9 has no record,
    // so listener 11 alone gets a message.
    PseudoResListeners() = { { kTestType, 11, 1 }, { kTestType, 22, 2 }, { kTestType, 33, 9 } };
    NotifyResourceChange(kTestType, 128, kResChangeChanged);
    PseudoResListeners().clear();
    ASSERT_EQ(LiveTaskUser(1)->resMessages.size(), 1u);
    EXPECT_EQ(LiveTaskUser(1)->resMessages[0].listener, 11);
    EXPECT_EQ(LiveTaskUser(1)->resMessages[0].id, 128);
}

// What the main process of each pass finds once it runs.
struct PassView {
    int32_t pass;
    int16_t records;
    int16_t self;
    int32_t mainType, cacheType;
};
std::vector<PassView> gPasses;
// The idle hook below has no captures and reaches the fixture's clock through this pointer, which
// must therefore be set before the application runs.
HostManualClock* gOuterClock = nullptr;

TEST_F(ProcessLaunchTest, TheOuterLoopLaunchesThroughTheRecordListAndAReopenEmptiesIt)
{
    gPasses.clear();
    gOuterClock = &m_clock;
    ApplicationHooks& h = TheApplicationHooks();
    // The clock is moved by hand, so each idle poll advances it by one tick; otherwise waits
    // counted in ticks would not run out.
    TheSchedulerHooks().idlePoll = []() -> int16_t {
        gOuterClock->AdvanceTicks(1);
        return 1;
    };
    h.closingStage = [](int16_t stage, bool, bool&) -> int16_t {
        if (stage == 1)
            AppFlags().closingStage = true;
        return 0;
    };
    // Called in the main process of a pass, so the record list can be looked at while it is in
    // use. The first pass asks for a reopen and a later one quits, which is what brings
    // RunApplication back.
    h.chooseStartupDatabase = [] {
        taskuser* self = CurrentTaskUser();
        gPasses.push_back({ AppFlags().passes, TaskUserCount(), self ? self->processNumber : int16_t(0),
                            GetProcessType(1), GetProcessType(2) });
        if (AppFlags().passes == 1)
            AppFlags().reopen = 1;
        else
            PostQuitRequest();
        return false;
    };
    RunApplication();
    // Two passes with two records each show that the reopen emptied the list; records carried over
    // would make the second count 4.
    ASSERT_EQ(gPasses.size(), 2u);
    for (const PassView& v : gPasses) {
        EXPECT_EQ(v.records, 2) << "pass " << v.pass << ": the main process and the cache manager";
        EXPECT_EQ(v.self, 1) << v.pass;
        EXPECT_EQ(v.mainType, kProcessTypeMain) << v.pass;
        EXPECT_EQ(v.cacheType, kProcessTypeCacheManager) << v.pass;
    }
    EXPECT_EQ(TaskUserCount(), 0) << "shut-down released every record";
    EXPECT_EQ(LiveProcessRecordCount(), 0);
}

} // namespace

namespace {

// A framework task that notes the process its body ran in.
class NotingTask : public VTask {
public:
    void Run() override
    {
        // The -1 marks a body that ran without a record, which keeps it apart from 0, a body that
        // has not run yet.
        ranIn = CurrentTaskUser() != nullptr ? CurrentTaskUser()->processNumber : -1;
        RunUntilAskedToEnd();
    }
    int32_t ranIn = 0;
};

} // namespace

TEST_F(ProcessLaunchTest, AFrameworkTaskStartsAsALaunchedProcessWithTheStackItAsked)
{
    NotingTask task;
    task.StartWithStack(16000);
    ASSERT_GT(task.GetProcess(), 0);
    taskuser* record = LiveTaskUser(int16_t(task.GetProcess()));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(16000, record->stackSize) << "the record keeps what was asked";
    Rounds(2);
    EXPECT_EQ(task.GetProcess(), task.ranIn) << "the task's body runs in its own process";
    // The task is a local object and its body runs on the process's fiber, so the process has to
    // be over before this function returns.
    End(int16_t(task.GetProcess()));
}

namespace {

// A task whose body is the framework's own: it idles until it is asked to stop.
class IdlingTask : public VTask {
public:
    void Run() override
    {
        // Comes back once the task is asked to stop. The flag set after it shows that the body ran
        // to its end and was not cut off with its fiber.
        VTask::Run();
        ended = true;
    }
    bool ended = false;
};

IdlingTask* gToStop = nullptr;
bool gStopReturned = false;

// Has to be a process of its own: Stop waits until the task's process is gone, and the task needs
// turns during that wait in order to end.
void StopTheTask()
{
    gToStop->Stop();
    gStopReturned = true;
}

} // namespace

// Another process stops the task even while it is paused: Stop wakes it, the body
// sees the state and ends, and Stop comes back once its process is gone.
TEST_F(ProcessLaunchTest, ATaskStoppedFromAnotherProcessEndsAndStopComesBack)
{
    CreateEngine(HostPluginDispatcher);
    for (bool paused : {false, true}) {
        IdlingTask task;
        ASSERT_TRUE(task.StartWithStack(16000));
        // Kept in a variable because GetProcess answers 0 after the stop, and the record is still
        // to be looked up by this number.
        const int16_t p = int16_t(task.GetProcess());
        Rounds(2);
        ASSERT_FALSE(task.ended);
        if (paused)
            task.Pause();
        // Both globals are set before the launch, since the stopper's first slice runs inside it
        // and reads the pointer at once.
        gToStop = &task;
        gStopReturned = false;
        ASSERT_NE(0, Launch("stopper", StopTheTask));
        // The bound turns a Stop that does not come back into failed checks below, instead of a
        // test that hangs.
        for (int i = 0; i < 400 && !gStopReturned; ++i)
            Rounds(1);
        EXPECT_TRUE(gStopReturned) << "paused " << paused;
        EXPECT_TRUE(task.ended) << paused;
        EXPECT_EQ(nullptr, LiveTaskUser(p)) << "its process has ended";
        EXPECT_EQ(0, task.GetProcess());
        Rounds(2);
    }
    gToStop = nullptr;
    DestroyEngine();
}

TEST_F(ProcessLaunchTest, ATaskWhoseProcessCannotBeMadeFailsAtOnce)
{
    // An answer of 0 means that no process was made. The start has to report that at once and
    // leave the task without a process number. The installation at the end replaces this hook
    // again.
    gTaskProcessServices.NewProcess = [](VTask&, int32_t) -> int32_t { return 0; };
    IdlingTask task;
    EXPECT_FALSE(task.StartWithStack(16000));
    EXPECT_EQ(0, task.GetProcess());
    InstallProcessLaunch();
}
