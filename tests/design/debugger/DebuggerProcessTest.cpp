// The debugger in processes as the scheduler runs them: each process's stop and call
// chain are its own, and so is the lowest free stack its measures saw; the
// scheduler's idle rounds are counted.
#include "tests/design/debugger/DebuggerFixture.h"

#include "app/ProcessGlobals.h"
#include "tests/app/SchedulerFixture.h"

namespace {

using debugtest::DebuggerFixture;
using debugtest::ProjectSource;

std::function<void()> gBody;

void RunBody()
{
    gBody();
    for (;;)
        YieldProcess();
}

class DebuggerProcessTest : public DebuggerFixture {
protected:
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        schedtest::TheLog() = schedtest::Log{};
        TbEntryResetAll();
        TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, schedtest::FakeWaitNextEvent);
        TheSchedulerHooks() = SchedulerHooks{};
        Sched() = SchedulerGlobals{};
        InitScheduler();
        const InterpreterServices methods = gInterpreterServices;
        InstallProcessGlobals();
        StartLanguageRuntime();
        gInterpreterServices = methods;
        StartDebugger();
    }
    void TearDown() override
    {
        FreeAllProcessGlobals();
        ClearProcessGlobalSlots();
        ShutDownScheduler();
        TheSchedulerHooks() = SchedulerHooks{};
        TheApplicationHooks() = ApplicationHooks{};
        Sched() = SchedulerGlobals{};
        TbEntryResetAll();
        Sched().noYield = true;
        gBody = nullptr;
        DebuggerFixture::TearDown();
    }
    // Runs `body` in a new process until it is done; the process's number.
    int16_t RunInProcess(std::function<void()> body)
    {
        bool done = false;
        gBody = [&] {
            body();
            done = true;
        };
        const int16_t n = NewProcess(RunBody, 1, 0, true);
        EXPECT_GT(n, 0);
        for (int i = 0; i < 20 && !done && n > 0; ++i)
            SchedulerLoop(false);
        EXPECT_TRUE(done);
        return n;
    }
};

TEST_F(DebuggerProcessTest, AProcessStopsAtTheBreakOnItsOwnFiber)
{
    AddMethod("Callee", {TokenLineBuilder().Named(kTokProcessVariable, "vA").Kind(kTokAssign).Long(1).Take(),
                         TokenLineBuilder().Named(kTokProcessVariable, "vB").Kind(kTokAssign).Long(2).Take(),
                         TokenLineBuilder().Named(kTokProcessVariable, "vC").Kind(kTokAssign).Long(3).Take()});
    AddMethod("Caller", {TokenLineBuilder().Named(kTokMethodCall, "Callee").Take()});
    const int16_t callee = fMethods[0].resource, caller = fMethods[1].resource;
    ProjectSource source(callee);
    Manager().RegisterCode(callee, fMethods[0].code.lines);
    ASSERT_GT(Manager().AddBreak(source, 2, true), 0);

    int16_t ranIn = -1;
    const int16_t n = RunInProcess([&] {
        ranIn = CurrentProcessNumber();
        PushMethodCallFrame(caller, true);
        Run("Caller");
        PopCallFrame();
    });
    ASSERT_GT(n, 0);
    EXPECT_EQ(ranIn, n);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].process, n);
    EXPECT_EQ(stops[0].line, 2);
    EXPECT_EQ(stops[0].frameCodes, (std::vector<int16_t>{caller, callee}));
    ASSERT_NE(DebugProcessOf(n), nullptr);
    EXPECT_EQ(DebugProcessOf(n)->chain->Count(), 0);
    EXPECT_EQ(DebugProcessOf(0), nullptr) << "the main fiber ran nothing";

    // A stop requested for that process by number reaches its chain only.
    TraceProcess(kStopReasonUser, n);
    EXPECT_TRUE(DebugProcessOf(n)->StopRequested());
    EXPECT_EQ(DebugProcessOf(0), nullptr);
}

[[gnu::noinline]] intptr_t MeasureDeeper(int levels)
{
    [[maybe_unused]] volatile char pad[256];
    pad[0] = char(levels);
    const intptr_t remaining = levels > 0 ? MeasureDeeper(levels - 1) : RemainingStackSpace();
    // Written after the call, so an optimiser cannot turn the recursion into a loop.
    pad[1] = char(remaining);
    return remaining;
}

TEST_F(DebuggerProcessTest, AProcessKeepsTheLowestStackItsMeasuresSawAndIdleRoundsAreCounted)
{
    std::vector<int64_t> seen;
    RunInProcess([&] {
        AStack& chain = *CurrentCallChain();
        seen.push_back(chain.LowestStack());
        const intptr_t shallow = RemainingStackSpace();
        seen.push_back(chain.LowestStack() >= 0 && chain.LowestStack() <= shallow);
        const intptr_t deep = MeasureDeeper(16);
        seen.push_back(deep < shallow && chain.LowestStack() == deep);
        RemainingStackSpace();
        seen.push_back(chain.LowestStack() == deep);
    });
    EXPECT_EQ(seen, (std::vector<int64_t>{-1, 1, 1, 1})) << "none until measured, then the lowest, never rising";

    // Each round of the event pump is an idle round (a sample that ended meanwhile
    // took the count as its rate).
    const int32_t before = Manager().IdleCount();
    for (int i = 0; i < 3; ++i)
        SchedulerLoop(true);
    EXPECT_TRUE(Manager().IdleCount() >= before + 3 || Manager().IdleRate() > 0);
}

}  // namespace
