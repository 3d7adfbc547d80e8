/*
 * Checks the process table beneath the launch records: state codes, reuse of entries, creation
 * from the main fiber and from a process, stack space, flags, menu bars and events. Spawned
 * processes do nothing but yield, so a test can set fields of their entries by hand and look at
 * what the table answers. NewProcess called on the main fiber runs the first slice before it
 * returns, so the effects of that slice can be checked straight away, while later ones need
 * SchedulerLoop or RunProcessSlice. Code on process fibers leaves its traces in a shared log or in
 * globals.
 */
#include "app/ProcessTable.h"

#include "app/services/MenuBarServices.h"
#include "framework/windows/EventServices.h"
#include "framework/memory/LastError.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using schedtest::SchedulerFixture;
using schedtest::TheLog;
using schedtest::YieldForever;

class ProcessTableTest : public SchedulerFixture {
protected:
    // n processes that yield for ever.
    void Spawn(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_NE(NewProcess(YieldForever, 1, 0, true), 0);
    }
};

TEST_F(ProcessTableTest, StateCodesAreTestedInTheirOrder)
{
    Spawn(1);
    int32_t count = 1;
    int16_t flag = 1;
    struct Case {
        const char* what;
        void (*set)(ProcessEntry&, int32_t*, int16_t*);
        int16_t state;
    };
    // Several cases meet more than one condition and so fix which is tested first. A pause (5)
    // wins over an event wait and a delay, hiding during an event wait gives 6 and not 2, and a
    // delay (1) wins over being hidden in a dialog. Hidden alone still counts as executing, 0.
    const Case cases[] = {
        { "executing", [](ProcessEntry&, int32_t*, int16_t*) {}, 0 },
        { "ended", [](ProcessEntry& e, int32_t*, int16_t*) { e.alive = 0; }, -1 },
        { "paused while waiting for an event",
          [](ProcessEntry& e, int32_t*, int16_t*) { e.paused = 1, e.waitsForEvent = 1, e.delayTicks = 5; }, 5 },
        { "hidden and waiting", [](ProcessEntry& e, int32_t*, int16_t*) { e.waitsForEvent = 1, e.hidden = 1; }, 6 },
        { "waiting for an event", [](ProcessEntry& e, int32_t* c, int16_t*) { e.waitsForEvent = 1, e.ioCountPtr = c; }, 2 },
        { "waiting for input/output", [](ProcessEntry& e, int32_t* c, int16_t* f) { e.ioCountPtr = c, e.flagPtr = f; }, 3 },
        { "waiting on a flag", [](ProcessEntry& e, int32_t*, int16_t* f) { e.flagPtr = f, e.delayTicks = 9; }, 4 },
        { "delayed", [](ProcessEntry& e, int32_t*, int16_t*) { e.delayTicks = 9, e.hidden = 1, e.modalCount = 1; }, 1 },
        { "hidden in a modal dialog", [](ProcessEntry& e, int32_t*, int16_t*) { e.hidden = 1, e.modalCount = 2; }, 6 },
        { "hidden outside a dialog", [](ProcessEntry& e, int32_t*, int16_t*) { e.hidden = 1; }, 0 },
    };
    ProcessEntry* entry = ProcessEntryOf(1);
    // A copy of the whole entry, written back after each case, so that each one starts from a
    // plain executing process.
    ProcessEntry original = *entry;
    for (const Case& c : cases) {
        c.set(*entry, &count, &flag);
        EXPECT_EQ(ProcessState(1), c.state) << c.what;
        *entry = original;
    }
    // A number without an entry gives -100, which keeps it apart from -1, an entry whose process
    // has ended.
    EXPECT_EQ(ProcessState(0), -100);
    EXPECT_EQ(ProcessState(2), -100);
    EXPECT_EQ(ProcessState(-1), -100);
}

TEST_F(ProcessTableTest, SettersKeepTheirRules)
{
    Spawn(4);
    // Values above 0 are stored as 1 and the rest as 0, so 7 gives 1 and -3 gives 0.
    const struct {
        int32_t value;
        uint16_t stored;
    } halfRates[] = { { 7, 1 }, { -3, 0 }, { 1, 1 }, { 0, 0 }, { 2, 1 } };
    for (auto c : halfRates) {
        SetHalfRate(2, c.value);
        EXPECT_EQ(GetHalfRate(2), c.stored) << c.value;
    }

    // A negative number resumes without ending the delay.
    PauseProcess(4);
    DelayProcess(4, 100);
    ResumeProcess(-4);
    EXPECT_EQ(ProcessEntryOf(4)->paused, 0);
    EXPECT_EQ(ProcessEntryOf(4)->delayTicks, 100u);
    PauseProcess(4);
    ResumeProcess(4);
    EXPECT_EQ(ProcessEntryOf(4)->paused, 0);
    EXPECT_EQ(ProcessEntryOf(4)->delayTicks, 0u);

    ProcessEntry* e = ProcessEntryOf(3);
    // The value passed in chooses what happens to the recent ticks. With -2 they are read and
    // kept, with -1 they are neither read nor reset, and with 0 or 5 they are read and then set to
    // 0. The total of 90 is answered each time.
    const struct {
        int32_t io;
        int32_t out;
        uint32_t recentAfter;
    } ticks[] = { { -2, 40, 40 }, { -1, -1, 40 }, { 0, 40, 0 }, { 5, 40, 0 } };
    for (auto c : ticks) {
        // Filled again for each case, since some of the calls reset the recent ticks.
        e->totalTicks = 90;
        e->recentTicks = 40;
        int32_t io = c.io;
        EXPECT_EQ(ProcessTicks(3, &io), 90u);
        EXPECT_EQ(io, c.out) << c.io;
        EXPECT_EQ(e->recentTicks, c.recentAfter) << c.io;
    }

    // Number 0 stands for the main fiber's own count. False adds one and true takes one off, so
    // process 2 ends at 1 + 1 - 1 = 1.
    ChangeNoSwitchCount(0, false);
    ChangeNoSwitchCount(2, false);
    ChangeNoSwitchCount(2, false);
    ChangeNoSwitchCount(2, true);
    EXPECT_EQ(NoSwitchCountOf(2), 1);
    EXPECT_EQ(Sched().mainNoSwitchCount, 1);
}

TEST_F(ProcessTableTest, NoSwitchCountsReachTheEntriesOfTheTableAsItIsNow)
{
    Spawn(2);
    ChangeNoSwitchCount(2, false);
    ChangeNoSwitchCount(1, false);
    ChangeNoSwitchCount(2, false);
    EXPECT_EQ(NoSwitchCountOf(1), 1);
    EXPECT_EQ(NoSwitchCountOf(2), 2);
    // The counts must go with their entries. If they outlived the reset by number, the new process
    // 2 would start at 2 and end at 3 instead of 1.
    ResetProcessTable();
    ChangeNoSwitchCount(2, false); // no such entry any more
    EXPECT_EQ(NoSwitchCountOf(2), 0);
    Spawn(2);
    ChangeNoSwitchCount(2, false);
    ChangeNoSwitchCount(2, false);
    ChangeNoSwitchCount(2, true);
    EXPECT_EQ(NoSwitchCountOf(1), 0);
    EXPECT_EQ(NoSwitchCountOf(2), 1);
    EXPECT_EQ(ProcessEntryOf(2)->noSwitchCount, 1);
}

TEST_F(ProcessTableTest, NumbersOutsideTheTableChangeNothing)
{
    Spawn(2);
    for (int16_t n : { int16_t(0), int16_t(3), int16_t(-100), int16_t(32000) }) {
        PauseProcess(n);
        DelayProcess(n, 5);
        SetHalfRate(n, 1);
        int32_t io = 0;
        EXPECT_EQ(ProcessTicks(n, &io), 0u);
        EXPECT_EQ(GetHalfRate(n), 0);
        EXPECT_EQ(DelayStartOf(n), 0u);
        EXPECT_FALSE(IsProcessHidden(n));
        EXPECT_EQ(GetProcessMenuBar(n), nullptr);
        EXPECT_FALSE(SignalProcessFlag(n, 0, nullptr));
        EXPECT_EQ(ProcessTaskUser(n), nullptr);
        KillProcessEntry(n);
    }
    // A call that strayed into a real entry would show here: a pause, a delay or a kill gives a
    // state other than 0.
    EXPECT_EQ(ProcessCount(), 2);
    EXPECT_EQ(ProcessState(1), 0);
    EXPECT_EQ(ProcessState(2), 0);
}

TEST_F(ProcessTableTest, NewProcessTakesTheFirstFreeEntry)
{
    Spawn(3);
    // The killed entry stays in the table, so the count remains 3 and number 2 is handed out
    // again. With no free entry left, the next process makes the table grow to 4.
    KillProcessEntry(2);
    EXPECT_EQ(ProcessState(2), -1);
    EXPECT_EQ(NewProcess(YieldForever, 1, 0, true), 2);
    EXPECT_EQ(ProcessCount(), 3);
    EXPECT_EQ(NewProcess(YieldForever, 1, 0, true), 4);
    EXPECT_EQ(ProcessCount(), 4);
    for (int16_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(ProcessState(n), 0) << n;
        EXPECT_NE(ProcessEntryOf(n)->fiber, nullptr);
        EXPECT_NE(ProcessEntryOf(n)->eventQueue, nullptr);
        EXPECT_NE(GetProcessMenuBar(n), nullptr);
    }
}

TEST_F(ProcessTableTest, EntriesKeepTheirAddressesWhileTheTableGrows)
{
    Spawn(1);
    // Code that holds a pointer to an entry goes on using it while other processes are made.
    // Growing from 1 to 41 entries must not move the first one, or such pointers would dangle.
    ProcessEntry* first = ProcessEntryOf(1);
    Spawn(40);
    EXPECT_EQ(ProcessEntryOf(1), first);
    EXPECT_EQ(ProcessCount(), 41);
    EXPECT_EQ(first->alive, 1);
}

// A process that ends in its first slice leaves its entry free and its fiber gone.
void EndAtOnce()
{
    TheLog().lines.push_back("ran");
    EndCurrentProcess();
}

void ReturnAtOnce()
{
    TheLog().lines.push_back("returned");
}

TEST_F(ProcessTableTest, AProcessEndingInItsFirstSliceLeavesNothing)
{
    // The number is still answered, although the process is already over when NewProcess returns.
    EXPECT_EQ(NewProcess(EndAtOnce, 1, 0, true), 1);
    EXPECT_EQ(ProcessState(1), -1);
    EXPECT_EQ(ProcessEntryOf(1)->fiber, nullptr);
    EXPECT_EQ(ProcessEntryOf(1)->eventQueue, nullptr);
    // A procedure that returns ends like one that ends itself.
    EXPECT_EQ(NewProcess(ReturnAtOnce, 1, 0, true), 1);
    EXPECT_EQ(ProcessState(1), -1);
    // One entry is enough for both: the second process took the place that the first had left
    // free.
    EXPECT_EQ(ProcessCount(), 1);
    EXPECT_EQ(TheLog().lines, (std::vector<std::string> { "ran", "returned" }));
}

// Creation asked for on a process fiber.
int16_t gCreatedNumber = -1;

// The first slice writes its own line, so the log tells the moment of creation from a later turn.
void Child()
{
    TheLog().lines.push_back("child first slice");
    for (;;) {
        YieldProcess();
        TheLog().lines.push_back("child");
    }
}

void Creator()
{
    TheLog().lines.push_back("creator asks");
    // On a process fiber this call hands the creation to the main fiber and waits. The assignment
    // therefore happens in a later slice, after the child has had its first.
    gCreatedNumber = NewProcess(Child, 1, 77, true);
    TheLog().lines.push_back("creator got " + std::to_string(gCreatedNumber));
    YieldForever();
}

TEST_F(ProcessTableTest, ACreatorGetsTheNumberAfterTheFirstSlice)
{
    gCreatedNumber = -1;
    ASSERT_EQ(NewProcess(Creator, 1, 0, true), 1);
    // The first slice of the creator already asked; the main fiber made the child.
    EXPECT_EQ(ProcessCount(), 2);
    EXPECT_EQ(gCreatedNumber, -1);
    EXPECT_EQ(TheLog().lines, (std::vector<std::string> { "creator asks", "child first slice" }));
    TheLog().lines.clear();
    // One pass gives entry 1 its turn before entry 2, so the creator's line comes before the
    // child's second one.
    SchedulerLoop(false);
    EXPECT_EQ(gCreatedNumber, 2);
    EXPECT_EQ(TheLog().lines, (std::vector<std::string> { "creator got 2", "child" }));
}

// A destructor counter on an object that owns no heap memory.
int gDestroyed = 0;
struct Counted {
    ~Counted() { ++gDestroyed; }
};

void HoldsAnObject()
{
    Counted counted;
    YieldForever();
}

TEST_F(ProcessTableTest, KillingASuspendedProcessRunsNoDestructor)
{
    gDestroyed = 0;
    ASSERT_EQ(NewProcess(HoldsAnObject, 1, 0, true), 1);
    SchedulerLoop(false);
    KillProcessEntry(1);
    // The fiber's stack is dropped without being unwound, so destructors of its locals do not run.
    // Whatever a process holds through a local alone is not released when it is killed while
    // suspended.
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(ProcessState(1), -1);
    EXPECT_EQ(ProcessEntryOf(1)->fiber, nullptr);
}

// Stack space under recursion.
std::vector<intptr_t> gRemaining;
uintptr_t gLimit = 0;

// Each call keeps its own frame (the pad is read after the inner call returns), so an
// optimised build cannot turn the recursion into a loop.
__attribute__((noinline)) bool Recurse(int depth)
{
    volatile char pad[1024];
    pad[0] = char(depth);
    intptr_t left = RemainingStackSpace();
    gRemaining.push_back(left);
    // Each level uses a little over 1024 bytes, so the first sample below 32000 is still well
    // above 0 and the recursion ends with stack to spare.
    if (left < 32000)
        return true; // the caller's guard trips here, above the guard page
    const bool deeper = Recurse(depth + 1);
    return deeper && pad[0] == char(depth);
}

void Recurser()
{
    // Read by the process itself and compared later with what its fiber reports.
    gLimit = ProcessEntryOf(CurrentProcessNumber())->stackLimit;
    Recurse(0);
    YieldForever();
}

TEST_F(ProcessTableTest, RemainingStackSpaceFallsUnderRecursion)
{
    gRemaining.clear();
    ASSERT_EQ(NewProcess(Recurser, 1, 0, true), 1);
    Fiber* fiber = ProcessEntryOf(1)->fiber;
    EXPECT_EQ(gLimit, fiber->StackLimit());
    // The limit lies above the lowest address of the stack by the margin, which leaves a reserve
    // beneath it.
    EXPECT_EQ(gLimit, fiber->StackLow() + Fiber::kLimitMargin);
    ASSERT_GT(gRemaining.size(), 2u);
    for (size_t i = 1; i < gRemaining.size(); ++i)
        EXPECT_LT(gRemaining[i], gRemaining[i - 1]);
    EXPECT_LT(gRemaining.back(), 32000);
    EXPECT_GT(gRemaining.back(), 0);
    // The main fiber has a limit of its own.
    intptr_t mainLeft = RemainingStackSpace();
    EXPECT_GT(mainLeft, 0);
    // The value was just checked to be above 0; a negative one would turn into a huge number in
    // this conversion.
    EXPECT_LT(uintptr_t(mainLeft), Fiber::Main()->StackHigh() - Fiber::Main()->StackLow());
}

int16_t gWaitFlag = 1;

TEST_F(ProcessTableTest, FlagSignalsGoOnlyToTheAwaitedFlag)
{
    Spawn(1);
    int16_t other = 5;
    EXPECT_TRUE(SignalProcessFlag(1, 3, nullptr)); // nothing awaited: done, nothing written
    // Set by hand in place of a real wait, so the process counts as waiting for this one variable.
    ProcessEntryOf(1)->flagPtr = &gWaitFlag;
    // Another variable's address does not match the awaited one: the signal is refused and neither
    // variable is written.
    EXPECT_FALSE(SignalProcessFlag(1, 0, &other));
    EXPECT_EQ(other, 5);
    EXPECT_EQ(gWaitFlag, 1);
    EXPECT_TRUE(SignalProcessFlag(1, 0, &gWaitFlag));
    EXPECT_EQ(gWaitFlag, 0);
    ClearFlagWait(1);
    EXPECT_EQ(ProcessEntryOf(1)->flagPtr, nullptr);
}

int gShown = 0;
bool gDialogOpen = false;
int gHidden = 0;

TEST_F(ProcessTableTest, MenuBarsAndHiding)
{
    Spawn(3);
    gShown = 0;
    TheMenuBarServices().makeCurrent = [](V7QMenuBar*) { ++gShown; };
    V7QMenuBar* bar = new V7QMenuBar(0);
    SetProcessMenuBar(2, bar);
    EXPECT_EQ(GetProcessMenuBar(2), bar);
    // One reference is the test's own and one belongs to the entry. Replacing the bar gives up the
    // entry's, and the Release further down gives up the last.
    EXPECT_EQ(bar->RefCount(), 2);
    EXPECT_EQ(gShown, 0);
    // Names process 2 as the one whose bar is on show. The first change came before this and
    // showed nothing; the next one has to.
    Sched().shownMenuBarProcess = 2;
    SetProcessMenuBar(2, nullptr); // a new empty bar, shown at once
    EXPECT_EQ(gShown, 1);
    EXPECT_EQ(bar->RefCount(), 1);
    EXPECT_NE(GetProcessMenuBar(2), bar);
    V7QMenuBar::Release(bar);
    TheMenuBarServices().makeCurrent = nullptr;

    gHidden = 0;
    TheSchedulerHooks().hasDialogWindow = [](int16_t) { return gDialogOpen; };
    TheSchedulerHooks().hideProcessWindows = [](int16_t) { ++gHidden; };
    gDialogOpen = true;
    // Starts from an error that is neither expected value, so both the refusal and the later
    // success have to set the error themselves.
    SetLastError(-1);
    HideProcess(3);
    EXPECT_EQ(LastError(), kErrProcessShowsDialog);
    EXPECT_FALSE(IsProcessHidden(3));
    gDialogOpen = false;
    HideProcess(3);
    EXPECT_EQ(LastError(), 0);
    EXPECT_TRUE(IsProcessHidden(3));
    HideProcess(1); // the main user process is never hidden
    EXPECT_FALSE(IsProcessHidden(1));
    // The hook ran for the one hiding that went through, not for the refused attempt or for
    // process 1.
    EXPECT_EQ(gHidden, 1);
}

TEST_F(ProcessTableTest, AWokenProcessGetsTheNextMatchingEvent)
{
    Spawn(1);
    ProcessEntry* e = ProcessEntryOf(1);
    TbEventRecord key {};
    key.what = 3;
    TbEventRecord click {};
    click.what = 1;
    // The click is posted first, so taking the head of the queue would deliver the wrong event;
    // the mask has to pass it over.
    for (const TbEventRecord& r : { click, key }) {
        V7QEvent* event = new V7QEvent(r);
        e->eventQueue->Post(event);
        // The queue holds a reference of its own after Post, so the test gives up the one it got
        // from new.
        event->Release();
    }
    e->waitsForEvent = 1;
    e->eventMask = EventKindBit(3);
    RunProcessSlice(1);
    ASSERT_NE(e->pendingEvent, nullptr);
    EXPECT_EQ(e->pendingEvent->What(), 3);
    // The click that did not match stays in the queue for a later wait.
    EXPECT_EQ(e->eventQueue->Count(), 1);
    EXPECT_EQ(e->waitsForEvent, 0);
}

} // namespace
