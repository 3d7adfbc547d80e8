#include "app/EngineDispatch.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "framework/core/VTask.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using schedtest::SchedulerFixture;

int32_t Request(int16_t selector, int32_t process = 0, int32_t argument = 0, int16_t* error = nullptr)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, process);
    block.SetInt32(kPbArg2, argument);
    HostPluginDispatcher(selector, &block);
    if (error)
        *error = block.GetError();
    return block.GetInt32(kPbArg1);
}

struct Shared {
    bool ready = false;      // set by the producer
    int waiterYields = 0;    // switches the waiter asked for
    bool waiterDone = false;
    int ticks = 0;           // slices of the counting process
    int32_t seenProcess = 0; // what -91 answered inside a process
};
Shared gShared;

// Waits for the producer the way a framework caller does: one switch per request.
void Waiter()
{
    gShared.seenProcess = Request(kEngineCurrentProcess);
    while (!gShared.ready) {
        ++gShared.waiterYields;
        Request(kEngineYield);
    }
    gShared.waiterDone = true;
    for (;;)
        YieldProcess();
}

void Producer()
{
    YieldProcess();
    gShared.ready = true;
    for (;;)
        YieldProcess();
}

// Counts its slices; pauses itself through the engine request on its first one.
void PausesItself()
{
    ++gShared.ticks;
    Request(kEnginePauseProcess);
    for (;;) {
        ++gShared.ticks;
        YieldProcess();
    }
}

class EngineDispatchTest : public SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        gShared = Shared {};
    }
    void TearDown() override
    {
        SetEngineRequestHandler({});
        SchedulerFixture::TearDown();
    }
};

TEST_F(EngineDispatchTest, AWaitingCallerYieldsToTheProcessItWaitsFor)
{
    const int16_t waiter = NewProcess(Waiter, 1, 0, true);
    ASSERT_NE(waiter, 0);
    ASSERT_NE(NewProcess(Producer, 1, 0, true), 0);
    Rounds(4);
    EXPECT_TRUE(gShared.waiterDone);
    EXPECT_GE(gShared.waiterYields, 1);
    EXPECT_EQ(gShared.seenProcess, waiter);
    // On the main fiber there is no current process.
    int16_t error = 1;
    EXPECT_EQ(Request(kEngineCurrentProcess, 0, 0, &error), 0);
    EXPECT_EQ(error, 0);
}

TEST_F(EngineDispatchTest, PauseResumeAndDelayActOnTheNamedProcess)
{
    const int16_t n = NewProcess(PausesItself, 1, 0, true);
    ASSERT_NE(n, 0);
    Rounds(3);
    EXPECT_EQ(gShared.ticks, 1) << "paused in its first slice";
    EXPECT_EQ(ProcessState(n), kProcessPaused);
    Request(kEngineResumeProcess, n);
    Rounds(2);
    EXPECT_EQ(gShared.ticks, 3);
    Request(kEngineDelayProcess, n, 600);
    EXPECT_EQ(ProcessState(n), kProcessDelayed);
    Rounds(3);
    EXPECT_EQ(gShared.ticks, 3) << "delayed for 600 ticks";

    int16_t error = 0;
    Request(kEnginePauseProcess, 999, 0, &error);
    EXPECT_EQ(error, kProcessNoSuch);
}

// A number above 16 bits names no process: cut, 65,537 would be process 1.
TEST_F(EngineDispatchTest, AProcessNumberAboveSixteenBitsIsRefused)
{
    const int16_t n = NewProcess(PausesItself, 1, 0, true);
    ASSERT_EQ(n, 1);
    Rounds(3);
    ASSERT_EQ(ProcessState(n), kProcessPaused);
    for (const int32_t wide : { 65536 + 1, -65535, 0x7FFF0001 }) {
        SCOPED_TRACE(wide);
        for (const int16_t selector : { kEngineResumeProcess, kEngineDelayProcess, kEnginePauseProcess }) {
            int16_t error = 0;
            Request(selector, wide, 600, &error);
            EXPECT_EQ(error, kProcessNoSuch);
            EXPECT_EQ(ProcessState(n), kProcessPaused) << "process 1 untouched";
        }
    }
}

VTask* gTask = nullptr;
int32_t gAnswer = -1;

void Poster()
{
    gAnswer = PostMessageAndWait(*gTask, nullptr, 5, 41);
    for (;;)
        YieldProcess();
}

void Owner()
{
    for (;;) {
        if (VMessage* message = gTask->PopMessage())
            message->Answer(uint8_t(message->GetData() + 1));
        YieldProcess();
    }
}

// Through the framework's gateway, as the program wires it: the poster yields to the
// owner's process until it has answered.
TEST_F(EngineDispatchTest, APostedMessageIsAnsweredByTheOwnersProcess)
{
    CreateEngine(HostPluginDispatcher);
    VTask task;
    gTask = &task;
    gAnswer = -1;
    ASSERT_NE(NewProcess(Poster, 1, 0, true), 0);
    ASSERT_NE(NewProcess(Owner, 1, 0, true), 0);
    Rounds(4);
    EXPECT_EQ(gAnswer, 42);
    EXPECT_EQ(task.CountMessages(), 0);
    DestroyEngine();
    gTask = nullptr;
}

TEST_F(EngineDispatchTest, OtherSelectorsGoToTheEngineOrAreNotServed)
{
    int16_t error = 0;
    Request(-513, 0, 0, &error);
    EXPECT_EQ(error, kEngineNotServed);
    std::vector<int16_t> seen;
    SetEngineRequestHandler([&](int16_t selector, PluginParamBlock& block) {
        seen.push_back(selector);
        block.SetInt16(kPbError, 0);
        return 0;
    });
    Request(-513, 0, 0, &error);
    Request(kEngineYield);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(seen, std::vector<int16_t> { -513 }) << "the scheduler keeps its own requests";
}

} // namespace
