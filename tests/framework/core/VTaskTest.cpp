/*
 * Drives the task class, its message queue and its event loop against a fake scheduler, so no real
 * process has to run. The fixture installs a callback as the engine; calls that need the scheduler
 * land there, are recorded as a selector with two arguments, and at a yield can run a hook that
 * plays the part of another process. Process creation and window behaviour go through global
 * service tables that the fixture saves before a test and puts back after it. The tests then
 * compare the recorded calls, or the state left in the task and its messages.
 */
#include "framework/core/VTask.h"

#include "framework/core/VEngine.h"
#include "framework/core/VSystem.h"
#include "framework/windows/WindowServices.h"
#include "host/Clock.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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
    uint8_t windowTakesKeys = 0; // the answer of 422
};
// The engine callback is a plain function without a context argument, so it finds the running
// fixture's scheduler here. It is set in SetUp and null again after TearDown.
FakeScheduler* gScheduler = nullptr;

int32_t SchedulerCallback(int16_t selector, PluginParamBlock* block)
{
    // Record first: kPbArg1 carries an argument in and, for the current-process request, the
    // answer out. Recording after the answer would log the answer as the argument.
    gScheduler->calls.push_back({ selector, block->GetInt32(kPbArg1), block->GetInt32(kPbArg2) });
    if (selector == kEngineCurrentProcess)
        block->SetInt32(kPbArg1, gScheduler->current);
    // The hook runs inside the engine call, so the yielding code sees its changes as soon as the
    // yield returns. The emptiness test is needed because calling an empty std::function throws.
    if ((selector == kEngineYield || selector == kEngineYieldOnce) && gScheduler->onYield)
        gScheduler->onYield();
    if (selector == 422 || selector == -422)
        block->SetByte(kPbFlag1, gScheduler->windowTakesKeys);
    // Selectors without an answer of their own still report success, so a test needs no special
    // case for calls it only wants to see recorded.
    block->SetInt16(kPbError, 0);
    return 0;
}

class Tasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine in place before the test is moved aside, not destroyed, and the null lets the
        // test create one of its own.
        fSavedEngine = std::exchange(gEngine, nullptr);
        fSavedServices = gTaskProcessServices;
        fSavedWindows = TheWindowServices();
        // Set before the engine exists, because the callback uses this pointer without a check.
        gScheduler = &fScheduler;
        CreateEngine(SchedulerCallback);
    }
    void TearDown() override
    {
        // The test's engine has to go before the saved pointer overwrites gEngine. The scheduler
        // pointer is cleared last, so a call made while the engine goes down still finds its
        // target.
        DestroyEngine();
        gEngine = fSavedEngine;
        gTaskProcessServices = fSavedServices;
        TheWindowServices() = fSavedWindows;
        gScheduler = nullptr;
    }
    // Drops the arguments so that a test can compare the whole order of calls in one expectation.
    std::vector<int16_t> Selectors() const
    {
        std::vector<int16_t> selectors;
        for (const EngineCall& call : fScheduler.calls)
            selectors.push_back(call.selector);
        return selectors;
    }

    // GoogleTest builds a new fixture object for each test, so the call list starts empty and the
    // current process is 1 again.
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
    // The arguments are owner, user value and kind, so 42 and 3 must come back from different
    // getters. Having an owner also changes the first state from new to owned.
    VTask owned(&owner, 42, 3);
    EXPECT_EQ(owned.GetState(), kTaskStateOwned);
    EXPECT_EQ(owned.GetKind(), 3);
    EXPECT_EQ(owned.GetUserValue(), 42);
    EXPECT_EQ(owned.GetOwner(), &owner);
}

TEST_F(Tasks, IdleIfDueAnswersTrueOnceWithinTheInterval)
{
    // The cast makes the product 64-bit; 1000 times 1000000000 would overflow a 32-bit int.
    HostManualClock clock(int64_t(1000) * 1000000000);
    CountingTask task;
    uint32_t interval = task.GetIdleInterval();
    EXPECT_TRUE(task.IdleIfDue());
    EXPECT_FALSE(task.IdleIfDue());
    clock.AdvanceTicks(interval);
    EXPECT_FALSE(task.IdleIfDue()); // exactly the interval is not more than it
    // The refused call just before must not restart the interval, or this single tick would not
    // make the task due.
    clock.AdvanceTicks(1);
    EXPECT_TRUE(task.IdleIfDue());
    EXPECT_EQ(task.idles, 2);
}

TEST_F(Tasks, IdleWindowsCallsOnlyWindowsThatWantIt)
{
    // The service lambdas capture nothing, so what they share with the test has static storage. It
    // outlives one run of the test, which is why the list is cleared first.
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
    // Window a wants idling, b refuses it and c is attached no more, so one call is left, for a,
    // with phase 0.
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
    // The queue hands back the very addresses posted, so it holds the caller's objects and not
    // copies. They have to stay alive while they are queued.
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
    // The content comes back through references in the constructor's order: sender, code, data.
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
    // The post below blocks on this same thread, so the owner's turn can only come from inside one
    // of its yields.
    fScheduler.onYield = [&] {
        // The owner's process runs on the third switch.
        if (++yields == 3) {
            VMessage* message = task.PopMessage();
            ASSERT_NE(message, nullptr);
            message->Answer(uint8_t(message->GetData() + 1));
        }
    };
    // The data 41 plus 1 is answered as 42, and the waiting call returns that answer. It notices
    // the answer right after the third yield, so there is no fourth. The owner's pop has already
    // emptied the queue.
    EXPECT_EQ(PostMessageAndWait(task, nullptr, 5, 41), 42);
    EXPECT_EQ(yields, 3);
    EXPECT_EQ(task.CountMessages(), 0);
}

TEST_F(Tasks, APosterWithoutASchedulerGivesUp)
{
    // With no engine there is nobody to switch to, so waiting could not end. The post returns 0
    // and its message does not stay in the queue.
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
    // The callback gets just the kept message. The other one is marked answered instead, which is
    // what a poster waiting for it looks for.
    task.ForwardMessages([&](VMessage* m) { forwarded.push_back(m); });
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0], &kept);
    EXPECT_TRUE(dropped.IsAnswered());
}

TEST_F(Tasks, ProcessCallsGoThroughTheirSelectors)
{
    // Answers 7 for the default stack size alone, so the process number checked below also shows
    // that Start without an argument passes that default.
    gTaskProcessServices.NewProcess = [](VTask&, int32_t stack) -> int32_t { return stack == kDefaultTaskStack ? 7 : 8; };
    VTask task;
    task.Start();
    EXPECT_EQ(task.GetProcess(), 7);
    task.Delay(1000);
    task.Pause();
    task.Resume();
    VObject window;
    task.AttachWindow(&window);
    // Four calls for delay, pause, resume and attach: neither creating the engine nor Start has
    // reached the scheduler here.
    ASSERT_EQ(fScheduler.calls.size(), 4u);
    EXPECT_EQ(fScheduler.calls[0].selector, kEngineDelayProcess);
    EXPECT_EQ(fScheduler.calls[0].arg1, 7);
    EXPECT_EQ(fScheduler.calls[0].arg2, 60);
    EXPECT_EQ(fScheduler.calls[1].selector, kEnginePauseProcess);
    EXPECT_EQ(fScheduler.calls[2].selector, kEngineResumeProcess);
    EXPECT_EQ(fScheduler.calls[3].selector, kEngineAttachWindow);
    EXPECT_EQ(fScheduler.calls[3].arg1, 7);
}

// The stopped process is 4 while the scheduler says 1 is current, so Stop takes the path for
// another process. It asks who is current, resumes process 4 and yields while that is alive. Each
// yield lowers the count, 3 to 2 to 1 to 0, hence exactly three yields.
TEST_F(Tasks, StopWakesAnotherProcessAndWaitsYieldingUntilItHasEnded)
{
    static int alive;
    gTaskProcessServices.NewProcess = [](VTask&, int32_t) -> int32_t { return 4; };
    VTask task;
    // No body takes this task over, and its process is not alive yet to the start's wait.
    task.Start();
    alive = 3;
    gTaskProcessServices.IsProcessAlive = [](int32_t process) { return process == 4 && alive > 0; };
    fScheduler.onYield = [] { --alive; };
    // Forgets what came before, so the comparison below holds just the calls of Stop.
    fScheduler.calls.clear();
    task.Stop();
    EXPECT_EQ(task.GetState(), kTaskStateStopping);
    EXPECT_EQ(Selectors(), (std::vector<int16_t> { kEngineCurrentProcess, kEngineResumeProcess, kEngineYield,
                                                   kEngineYield, kEngineYield }));
}

// The conversion is milliseconds times 6 divided by 100, cut to a whole number: 17 gives 1.02 and
// so 1 tick, 10 gives 0.6 and so 0. A delay of 0 ticks still makes its call to the scheduler.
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

// The new process gets number 1, the one the fake scheduler reports as current. A process that
// waited for its own end would wait forever, so Stop asks who is current and then neither resumes
// nor yields.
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
    // A count of zero is not a skipped yield: it makes one call, through the other selector.
    EngineYieldTimes(0);
    EXPECT_EQ(Selectors(), (std::vector<int16_t> { kEngineYieldOnce, kEngineYieldOnce, kEngineYieldOnce, kEngineYield }));
}

namespace {

// The log of service calls, in order, with a semicolon after each entry. One string comparison
// thus checks which calls came, in what order, and that no other logged call was made.
std::string gSeen;
TbWindow* gToolbox = nullptr;
bool gActive = false;

// A call without a window gets a "?" in the log, so a lost window shows up as a differing text.
std::string Named(VObject* window, const char* what) { return std::string(what) + (window != nullptr ? "" : "?") + ";"; }

} // namespace

// What the task's loop gives its window for each event of its process: by the part of
// the window a press falls in, the release to the window pressed, keys only to a window
// whose entry takes them, the mouse-moved click on the first idle (the remembered
// position starts off every screen) and not again while the mouse stays.
TEST_F(Tasks, TheTasksLoopGivesEachEventToItsWindowByThePartItFallsIn)
{
    WindowServices& services = TheWindowServices();
    services.toolboxWindowOf = [](VObject*) { return gToolbox; };
    services.windowIsActive = [](VObject*) { return gActive; };
    services.windowSelect = [](VObject* w) { gSeen += Named(w, "select"); };
    // Press and release arrive through the same service and differ only in the event's code, so
    // the log names them apart.
    services.windowClick = [](VObject* w, const TbEventRecord& e) {
        gSeen += Named(w, e.what == kEventMouseUp ? "release" : "click");
    };
    services.windowMouseMoved = [](VObject* w, int16_t, int16_t) { gSeen += Named(w, "moved"); };
    services.windowKey = [](VObject* w, const TbEventRecord&) { gSeen += Named(w, "key"); };
    services.windowNotify = [](VObject*, int32_t code) { gSeen += "notify" + std::to_string(code) + ";"; };
    services.windowZoom = [](VObject* w) { gSeen += Named(w, "zoom"); };
    services.windowDrawUpdate = [](VObject* w) { gSeen += Named(w, "draw"); };
    services.windowWantsIdle = [](VObject*) { return true; };
    services.windowIdle = [](VObject*, int32_t phase) { gSeen += "idle" + std::to_string(phase) + ";"; };
    services.hideTips = [] { gSeen += "tips;"; };

    // The mouse rests over the window.
    int32_t savedX = 0, savedY = 0;
    // The pointer position is global to the host, so it is saved here and put back at the end of
    // the test.
    HostInputGetPointer(savedX, savedY);
    HostInputSetPointer(150, 150);
    // The title is a length-prefixed string: a byte of 1, then one letter.
    gToolbox = TbWindowNew(TbRect { 100, 100, 200, 300 }, reinterpret_cast<const uint8_t*>("\1T"), true, true, true, 0);
    ASSERT_NE(gToolbox, nullptr);
    gToolbox->growBox = false;
    TbWindow* other = TbWindowNew(TbRect { 600, 600, 650, 700 }, reinterpret_cast<const uint8_t*>("\1O"), true, true,
                                  false, 0);
    CountingTask task;
    VObject window;
    // Naming the base class calls its own version of the method and bypasses an override in a
    // derived class.
    task.VTask_Root::AttachWindow(&window);

    auto event = [](uint16_t what, int16_t v, int16_t h) {
        TbEventRecord e {};
        e.what = what;
        e.where = { v, h };
        return e;
    };
    // Presses are placed relative to the window's actual bounds. Ten above the top lies in the
    // title bar, where the first few points from the left are the close box and the last few
    // before the right edge the zoom box.
    const int16_t top = gToolbox->bounds.top, left = gToolbox->bounds.left, right = gToolbox->bounds.right;
    // The rows run in order on one task and build on each other. The first idle uses up the
    // mouse-moved call, so the second has none, and the release belongs to the press in the row
    // before it. That release lies at 0, 0, outside the window, and must still reach it.
    struct Row {
        const char* name;
        TbEventRecord event;
        bool active;
        uint8_t takesKeys;
        std::string seen;
    } rows[] = {
        { "first idle", event(kEventNull, 0, 0), false, 0, "moved;idle0;" },
        { "idle, mouse still", event(kEventNull, 0, 0), false, 0, "idle0;" },
        { "press in the content, active", event(kEventMouseDown, int16_t(top + 10), int16_t(left + 10)), true, 0,
          "tips;idle1;click;" },
        { "its release", event(kEventMouseUp, 0, 0), true, 0, "release;" },
        { "press in the content, inactive", event(kEventMouseDown, int16_t(top + 10), int16_t(left + 10)), false, 0,
          "tips;idle1;select;" },
        { "press in the title", event(kEventMouseDown, int16_t(top - 10), int16_t(left + 60)), false, 0,
          "tips;idle1;select;" },
        { "press in the close box", event(kEventMouseDown, int16_t(top - 10), int16_t(left + 5)), false, 0,
          "tips;idle1;notify-994;" },
        { "press in the zoom box", event(kEventMouseDown, int16_t(top - 10), int16_t(right - 5)), false, 0,
          "tips;idle1;zoom;" },
        { "press in another window", event(kEventMouseDown, 620, 650), true, 0, "tips;idle1;" },
        { "key, window takes keys", event(kEventKeyDown, 0, 0), false, 1, "tips;key;" },
        { "key, window takes none", event(kEventAutoKey, 0, 0), false, 0, "tips;" },
    };
    for (const Row& row : rows) {
        gSeen.clear();
        gActive = row.active;
        fScheduler.windowTakesKeys = row.takesKeys;
        task.ServeEvent(row.event);
        EXPECT_EQ(gSeen, row.seen) << row.name;
    }

    TbEventRecord update {};
    update.what = kEventUpdate;
    // An update event names its window by id in the message field, not by position.
    update.message = gToolbox->id;
    gSeen.clear();
    task.ServeEvent(update);
    EXPECT_EQ(gSeen, "idle1;draw;");
    update.message = other->id;
    gSeen.clear();
    task.ServeEvent(update);
    EXPECT_EQ(gSeen, "") << "another window's update is left alone";

    TbEventRecord quit {};
    // This code ends the loop's work: after it the task is in the stopping state.
    quit.what = 33;
    task.ServeEvent(quit);
    EXPECT_EQ(task.GetState(), kTaskStateStopping);
    TbWindowDispose(other);
    TbWindowDispose(gToolbox);
    gToolbox = nullptr;
    HostInputSetPointer(savedX, savedY);
}

// One start at a time: a second runner waits, switching, until the first is gone.
TEST_F(Tasks, ASecondStartWaitsUntilTheFirstHandOverIsDone)
{
    VTask first, second;
    // On the heap, so that the hook can end the first runner while the second one's constructor is
    // still waiting.
    auto* runner = new VEngineTaskRunner(&first);
    int switches = 0;
    fScheduler.onYield = [&] {
        if (++switches == 3) {
            delete runner;
            runner = nullptr;
        }
    };
    // This constructor does not return before the hook has deleted the first runner, at the third
    // switch. Afterwards the waiting runner is the current one.
    VEngineTaskRunner waiting(&second);
    EXPECT_EQ(switches, 3);
    EXPECT_EQ(VEngineTaskRunner::Current(), &waiting);
}
