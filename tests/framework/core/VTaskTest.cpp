#include "framework/core/VTask.h"

#include "framework/core/VEngine.h"
#include "framework/core/VSystem.h"
#include "framework/windows/WindowServices.h"
#include "host/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

struct EngineCall {
    int16_t selector;
    int32_t arg1;
    int32_t arg2;
};

// The scheduler as the tests play it: records every call, answers the current
// process, and runs `onYield` at each switch (where another process would run).
struct FakeScheduler {
    std::vector<EngineCall> calls;
    int32_t current = 1;
    std::function<void()> onYield;
};
FakeScheduler* gScheduler = nullptr;

int32_t SchedulerCallback(int16_t selector, PluginParamBlock* block)
{
    gScheduler->calls.push_back({ selector, block->GetInt32(kPbArg1), block->GetInt32(kPbArg2) });
    if (selector == kEngineCurrentProcess)
        block->SetInt32(kPbArg1, gScheduler->current);
    if ((selector == kEngineYield || selector == kEngineYieldOnce) && gScheduler->onYield)
        gScheduler->onYield();
    block->SetInt16(kPbError, 0);
    return 0;
}

class Tasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSavedEngine = std::exchange(gEngine, nullptr);
        fSavedServices = gTaskProcessServices;
        fSavedWindows = TheWindowServices();
        gScheduler = &fScheduler;
        CreateEngine(SchedulerCallback);
    }
    void TearDown() override
    {
        DestroyEngine();
        gEngine = fSavedEngine;
        gTaskProcessServices = fSavedServices;
        TheWindowServices() = fSavedWindows;
        gScheduler = nullptr;
    }
    std::vector<int16_t> Selectors() const
    {
        std::vector<int16_t> selectors;
        for (const EngineCall& call : fScheduler.calls)
            selectors.push_back(call.selector);
        return selectors;
    }

    FakeScheduler fScheduler;
    VEngine* fSavedEngine = nullptr;
    TaskProcessServices fSavedServices;
    WindowServices fSavedWindows;
};

class CountingTask : public VTask {
public:
    using VTask::VTask;
    void OnIdle() override { ++idles; }
    int idles = 0;
};

} // namespace

TEST_F(Tasks, ConstructionSetsStateKindAndIdleInterval)
{
    VTask plain;
    EXPECT_EQ(plain.GetState(), kTaskStateNew);
    EXPECT_EQ(plain.GetKind(), 1);
    EXPECT_EQ(plain.GetUserValue(), 0);
    EXPECT_EQ(plain.GetOwner(), nullptr);
    EXPECT_EQ(plain.GetIdleInterval(), VSystem::GetCaretTime());

    VObject owner;
    VTask owned(&owner, 42, 3);
    EXPECT_EQ(owned.GetState(), kTaskStateOwned);
    EXPECT_EQ(owned.GetKind(), 3);
    EXPECT_EQ(owned.GetUserValue(), 42);
    EXPECT_EQ(owned.GetOwner(), &owner);
}

TEST_F(Tasks, IdleIfDueAnswersTrueOnceWithinTheInterval)
{
    HostManualClock clock(int64_t(1000) * 1000000000);
    CountingTask task;
    uint32_t interval = task.GetIdleInterval();
    EXPECT_TRUE(task.IdleIfDue());
    EXPECT_FALSE(task.IdleIfDue());
    clock.AdvanceTicks(interval);
    EXPECT_FALSE(task.IdleIfDue()); // exactly the interval is not more than it
    clock.AdvanceTicks(1);
    EXPECT_TRUE(task.IdleIfDue());
    EXPECT_EQ(task.idles, 2);
}

TEST_F(Tasks, IdleWindowsCallsOnlyWindowsThatWantIt)
{
    static std::vector<std::pair<VObject*, int32_t>> idled;
    static VObject* sleepy;
    idled.clear();
    VObject a, b, c;
    sleepy = &b;
    TheWindowServices().windowWantsIdle = [](VObject* w) { return w != sleepy; };
    TheWindowServices().windowIdle = [](VObject* w, int32_t phase) { idled.push_back({ w, phase }); };
    VTask task;
    task.AttachWindow(&a);
    task.AttachWindow(&b);
    task.AttachWindow(&c);
    task.DetachWindow(&c);
    task.IdleWindows();
    ASSERT_EQ(idled.size(), 1u);
    EXPECT_EQ(idled[0].first, &a);
    EXPECT_EQ(idled[0].second, 0);
}

TEST_F(Tasks, MessagesQueueOldestFirst)
{
    VTask task;
    EXPECT_EQ(task.PopMessage(), nullptr);
    EXPECT_EQ(task.GetState(), kTaskStateNew);
    VMessage first(nullptr, 1, 10, 0), second(nullptr, 2, 20, 0);
    task.PostMessage(&first);
    task.PostMessage(&second);
    EXPECT_EQ(task.PopMessage(), &first);
    EXPECT_EQ(task.PopMessage(), &second);
    EXPECT_EQ(task.PopMessage(), nullptr);
}

TEST_F(Tasks, AMessageCarriesItsContentAndAnswer)
{
    VObject sender;
    VMessage message(&sender, 7, -3, 1);
    VObject* s = nullptr;
    int32_t code = 0, data = 0;
    message.GetContent(s, code, data);
    EXPECT_EQ(s, &sender);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(data, -3);
    EXPECT_FALSE(message.IsAnswered());
    message.Answer(9);
    EXPECT_TRUE(message.IsAnswered());
    EXPECT_EQ(message.GetAnswer(), 9);
}

TEST_F(Tasks, APosterYieldsUntilTheOwnerAnswers)
{
    VTask task;
    int yields = 0;
    fScheduler.onYield = [&] {
        // The owner's process runs on the third switch.
        if (++yields == 3) {
            VMessage* message = task.PopMessage();
            ASSERT_NE(message, nullptr);
            message->Answer(uint8_t(message->GetData() + 1));
        }
    };
    EXPECT_EQ(PostMessageAndWait(task, nullptr, 5, 41), 42);
    EXPECT_EQ(yields, 3);
    EXPECT_EQ(task.CountMessages(), 0);
}

TEST_F(Tasks, APosterWithoutASchedulerGivesUp)
{
    DestroyEngine();
    VTask task;
    EXPECT_EQ(PostMessageAndWait(task, nullptr, 5, 41), 0);
    EXPECT_EQ(task.CountMessages(), 0);
}

TEST_F(Tasks, StoppingForwardsAllButTheUnforwardedCode)
{
    VTask task;
    VMessage kept(nullptr, 1, 0, 0), dropped(nullptr, kMessageNotForwarded, 0, 0);
    task.PostMessage(&kept);
    task.PostMessage(&dropped);
    std::vector<VMessage*> forwarded;
    task.ForwardMessages([&](VMessage* m) { forwarded.push_back(m); });
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0], &kept);
    EXPECT_TRUE(dropped.IsAnswered());
}

TEST_F(Tasks, ProcessCallsGoThroughTheirSelectors)
{
    gTaskProcessServices.NewProcess = [](VTask&, int32_t stack) -> int32_t { return stack == kDefaultTaskStack ? 7 : 8; };
    VTask task;
    task.Start();
    EXPECT_EQ(task.GetProcess(), 7);
    task.Delay(1000);
    task.Pause();
    task.Resume();
    VObject window;
    task.AttachWindow(&window);
    ASSERT_EQ(fScheduler.calls.size(), 4u);
    EXPECT_EQ(fScheduler.calls[0].selector, kEngineDelayProcess);
    EXPECT_EQ(fScheduler.calls[0].arg1, 7);
    EXPECT_EQ(fScheduler.calls[0].arg2, 60);
    EXPECT_EQ(fScheduler.calls[1].selector, kEnginePauseProcess);
    EXPECT_EQ(fScheduler.calls[2].selector, kEngineResumeProcess);
    EXPECT_EQ(fScheduler.calls[3].selector, kEngineAttachWindow);
    EXPECT_EQ(fScheduler.calls[3].arg1, 7);
}

TEST_F(Tasks, StopWakesAnotherProcessAndWaitsYieldingUntilItHasEnded)
{
    static int alive;
    alive = 3;
    gTaskProcessServices.NewProcess = [](VTask&, int32_t) -> int32_t { return 4; };
    gTaskProcessServices.IsProcessAlive = [](int32_t process) { return process == 4 && alive > 0; };
    fScheduler.onYield = [] { --alive; };
    VTask task;
    task.Start();
    task.Stop();
    EXPECT_EQ(task.GetState(), kTaskStateStopping);
    EXPECT_EQ(Selectors(), (std::vector<int16_t> { kEngineCurrentProcess, kEngineResumeProcess, kEngineYield,
                                                   kEngineYield, kEngineYield }));
}

TEST_F(Tasks, DelaysAreWholeTicksOfSixPerHundredMilliseconds)
{
    gTaskProcessServices.NewProcess = [](VTask&, int32_t) -> int32_t { return 3; };
    VTask task;
    task.Start();
    struct Row {
        int32_t milliseconds, ticks;
    } rows[] = {{1000, 60}, {10, 0}, {17, 1}, {0, 0}};
    for (const Row& row : rows) {
        fScheduler.calls.clear();
        task.Delay(row.milliseconds);
        ASSERT_EQ(1u, fScheduler.calls.size());
        EXPECT_EQ(row.ticks, fScheduler.calls[0].arg2) << row.milliseconds;
    }
}

TEST_F(Tasks, StopFromTheTasksOwnProcessOnlyChangesTheState)
{
    gTaskProcessServices.NewProcess = [](VTask&, int32_t) -> int32_t { return 1; };
    VTask task;
    task.Start();
    task.Stop();
    EXPECT_EQ(task.GetState(), kTaskStateStopping);
    EXPECT_EQ(Selectors(), (std::vector<int16_t> { kEngineCurrentProcess }));
}

TEST_F(Tasks, YieldTimesUsesOneSelectorPerSwitch)
{
    EngineYieldTimes(3);
    EngineYieldTimes(0);
    EXPECT_EQ(Selectors(), (std::vector<int16_t> { kEngineYieldOnce, kEngineYieldOnce, kEngineYieldOnce, kEngineYield }));
}
