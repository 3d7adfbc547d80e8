// The process table and the operations on one entry. Choosing who runs is the
// scheduler's (app/Scheduler.cpp); this file creates processes and keeps entries.
#include "app/ProcessTable.h"

#include "app/Scheduler.h"
#include "app/services/MenuBarServices.h"
#include "framework/windows/EventServices.h"
#include "host/Clock.h"
#include "host/Fiber.h"
#include "framework/memory/LastError.h"
#include "toolbox/Ticks.h"

#include <cassert>
#include <exception>
#include <cstdio>
#include <string>
#include <memory>
#include <new>
#include <vector>

namespace {

// Entries per chunk; chunks never move once made.
constexpr int kChunkEntries = 16;
// Entry numbers and the loops over them are int16_t, so the count must stay below 32767: there `n
// <= count` would hold for every n and the loop could not end.
constexpr int16_t kMaxEntries = 32000;

// Slots between `count` and the end of the last chunk exist but are not entries: ProcessEntryOf
// answers null for them until TakeFreeEntry raises the count. A failed creation can leave a whole
// new chunk in that state.
struct Table {
    std::vector<std::unique_ptr<ProcessEntry[]>> chunks;
    int16_t count = 0;
};

Table& TheTable()
{
    static Table table;
    return table;
}

// Frees what a (finished or killed) entry owns; runs no code on its fiber.
void FreeEntryObjects(ProcessEntry& entry)
{
    if (entry.menuBar)
        V7QMenuBar::Release(entry.menuBar);
    if (entry.pendingEvent)
        entry.pendingEvent->Release();
    delete entry.eventQueue;
    // The hook is given the entry, so it has to run while `more` is still set; the reset that
    // follows drops the pointer.
    if (entry.savedGlobals.more && TheSchedulerHooks().freeSavedGlobals)
        TheSchedulerHooks().freeSavedGlobals(entry);
    entry.savedGlobals = ProcessSavedGlobals {};
    Fiber::Delete(entry.fiber);
    // With the pointers cleared, a later pass over the same entry, such as ResetProcessTable after
    // ProcessEntryRelease, finds no bar, event or queue to free a second time.
    entry.menuBar = nullptr;
    entry.pendingEvent = nullptr;
    entry.eventQueue = nullptr;
    entry.fiber = nullptr;
    entry.alive = 0;
}

// The first free entry, growing the table by one when none is free; 0 on failure.
int16_t TakeFreeEntry()
{
    Table& table = TheTable();
    // `alive` alone does not tell a free entry: it stays 0 during a process's first slice, when
    // the entry already has its fiber. Both must be unset.
    for (int16_t n = 1; n <= table.count; ++n)
        if (!ProcessEntryOf(n)->alive && !ProcessEntryOf(n)->fiber)
            return n;
    if (table.count >= kMaxEntries) {
        SetLastError(-108);
        return 0;
    }
    // A chunk is added only when the existing ones are full: count 16 with one chunk gives 16 ==
    // 16 and a second chunk. If that creation fails and the count returns to 16, the next try sees
    // 16 against 32 and uses the chunk already there.
    if (size_t(table.count) == table.chunks.size() * kChunkEntries) {
        std::unique_ptr<ProcessEntry[]> chunk(new (std::nothrow) ProcessEntry[kChunkEntries]);
        if (!chunk) {
            SetLastError(-108);
            return 0;
        }
        table.chunks.push_back(std::move(chunk));
    }
    ++table.count;
    return table.count;
}

uint32_t NowMilliseconds()
{
    return uint32_t(uint64_t(HostClockNow()) / 1000000u);
}

} // namespace

int16_t ProcessCount()
{
    return TheTable().count;
}

ProcessEntry* ProcessEntryOf(int16_t n)
{
    Table& table = TheTable();
    if (n < 1 || n > table.count)
        return nullptr;
    // Entry numbers start at 1 and slots at 0: n = 17 gives 16 / 16 = chunk 1 and 16 % 16 = slot
    // 0.
    return &table.chunks[size_t(n - 1) / kChunkEntries][size_t(n - 1) % kChunkEntries];
}

void ResetProcessTable()
{
    assert(Sched().current == 0 && "the table is reset from the main fiber");
    Table& table = TheTable();
    for (int16_t n = 1; n <= table.count; ++n)
        FreeEntryObjects(*ProcessEntryOf(n));
    // ChangeNoSwitchCount writes through this pointer without a lookup, so it must be forgotten
    // before the chunks it points into are freed.
    gNoSwitchEntry = nullptr;
    gNoSwitchEntryNumber = 0;
    table.chunks.clear();
    table.count = 0;
}

int16_t NewProcess(ProcessProcedure procedure, uint32_t sliceTicks, int32_t tag, bool keepResourceFile)
{
    SchedulerGlobals& s = Sched();
    if (s.current != 0) {
        // On a process: the main fiber creates it after this slice.
        int16_t result = 0;
        s.deferredCreation.pending = true;
        s.deferredCreation.procedure = procedure;
        s.deferredCreation.sliceTicks = sliceTicks;
        s.deferredCreation.tag = tag;
        s.deferredCreation.keepResourceFile = keepResourceFile;
        // The result lives on this fiber's stack. That works because the fiber stays suspended in
        // YieldProcess while the main fiber writes the number through the pointer.
        s.deferredCreation.result = &result;
        YieldProcess();
        return result;
    }
    if (!procedure || !Fiber::ConvertMain())
        return 0;

    // Taken before TakeFreeEntry, which may raise the count. On a failure below, a reused entry
    // leaves the count unchanged and a new one is given back.
    const int16_t countBefore = TheTable().count;
    int16_t n = TakeFreeEntry();
    if (n == 0)
        return 0;
    ProcessEntry* entry = ProcessEntryOf(n);
    entry->stackLimit = 0;
    Fiber* fiber = Fiber::Create(ProcessFiberEntry, reinterpret_cast<void*>(procedure));
    if (!fiber) {
        // The entry taken for it goes back: the count is what it was.
        TheTable().count = countBefore;
        // The remembered entry may be the one just given back. Its number would then lie beyond
        // the count, so the shortcut is dropped and the next change looks the entry up again.
        if (gNoSwitchEntryNumber > countBefore)
            gNoSwitchEntry = nullptr;
        SetLastError(-108);
        s.nextProcessName.clear();
        return 0;
    }
    // A stack overflow report names the process.
    {
        std::string name = "process " + std::to_string(n);
        if (!s.nextProcessName.empty())
            name += " " + s.nextProcessName;
        fiber->SetName(name.c_str());
        s.nextProcessName.clear();
    }

    // Must be set before the switch: ProcessFiberEntry finds its own entry through `current`, and
    // a NewProcess call made by the new process sees that it is not on the main fiber.
    s.current = n;
    s.eventWait = false;
    *entry = ProcessEntry {};
    // The entry was reset as a whole just before, so a reused slot brings along no flag, wait,
    // tick total or no-switch count of its former process. The fiber is stored after that reset,
    // or it would be lost.
    entry->fiber = fiber;
    entry->switchInTicks = TbTicksGet();
    entry->eventQueue = new V7QEventQueue;
    entry->menuBar = new V7QMenuBar(0);
    entry->sliceTicks = sliceTicks;
    if (!keepResourceFile && TheSchedulerHooks().selectHomeResourceFile)
        TheSchedulerHooks().selectHomeResourceFile();

    // The slice end is in milliseconds, with 16 to a tick: 4 ticks end the slice 64 ms from now.
    s.sliceEnd = NowMilliseconds() + sliceTicks * 16;
    s.processRunning = true;
    {
        MeterSection running(1);
        SchedulerSwitchInto(*entry);
    }
    s.processRunning = false;
    s.processHasRun = true;
    // Control is back on the main fiber, after a yield or after the end of the process. Only now
    // does an unfinished process become `alive`; calls that test `alive` turned it away during its
    // first slice.
    if (!entry->finished) {
        entry->alive = 1;
        if (TheSchedulerHooks().saveGlobals)
            TheSchedulerHooks().saveGlobals(*entry);
        // The process must not inherit its creator's code position.
        entry->savedGlobals.codePosition = 0;
        // Unsigned subtraction stays right when the tick counter wraps between the two readings.
        uint32_t elapsed = TbTicksGet() - entry->switchInTicks;
        entry->totalTicks += elapsed;
        entry->recentTicks += elapsed;
    } else {
        // Ended within its first slice: free the entry and its fiber at once. Its globals
        // are kept first, as at any switch, so that each slot frees this process's copy
        // (it never switched out, and would otherwise leave what it made behind).
        if (TheSchedulerHooks().saveGlobals)
            TheSchedulerHooks().saveGlobals(*entry);
        ProcessEntryRelease(n);
    }

    s.current = 0;
    s.eventWait = false;
    if (s.deferredCreation.pending) {
        // The request is copied and its slot cleared before the call, because the process created
        // there may file a request of its own during its first slice. `current` is already 0, so
        // the nested call creates directly.
        auto request = s.deferredCreation;
        s.deferredCreation = {};
        int16_t created = NewProcess(request.procedure, request.sliceTicks, request.tag, request.keepResourceFile);
        // Written even when the creation failed, so that the waiting process gets 0 as its answer.
        if (request.result)
            *request.result = created;
    }
    // A process that ended within its first slice also answers its number; 0 is kept for creations
    // that failed.
    return n;
}

void ProcessFiberEntry(void* procedure)
{
    // Recorded here, on the new fiber, because NewProcess resets the entry after creating the
    // fiber and would wipe an earlier value.
    if (ProcessEntry* entry = ProcessEntryOf(Sched().current))
        entry->stackLimit = Fiber::Current()->StackLimit();
    bool failed = false;
    try {
        reinterpret_cast<ProcessProcedure>(procedure)();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "7q: process %d stopped: %s\n", int(Sched().current), e.what());
        failed = true;
    } catch (...) {
        std::fprintf(stderr, "7q: process %d stopped: unknown exception\n", int(Sched().current));
        failed = true;
    }
    (void)failed;
    // A procedure never returns; one that does (or throws) ends like any process,
    // outside every catch block.
    EndCurrentProcess();
}

int16_t ProcessState(int16_t n)
{
    // The order of the tests decides which state is reported when several hold. A paused process
    // that also waits for an event reads as 5, not 2, and one waiting for an event with a delay
    // set reads as 2, not 1.
    const ProcessEntry* e = ProcessEntryOf(n);
    if (!e)
        return kProcessNoSuch;
    if (!e->alive)
        return kProcessEnded;
    if (e->paused)
        return kProcessPaused;
    if (e->waitsForEvent && e->hidden)
        return kProcessHidden;
    if (e->waitsForEvent)
        return kProcessWaitingEvent;
    if (e->ioCountPtr)
        return kProcessWaitingIO;
    if (e->flagPtr || e->waitMarker)
        return kProcessWaitingFlag;
    if (e->delayTicks != 0)
        return kProcessDelayed;
    if (e->hidden && e->modalCount > 0)
        return kProcessHidden;
    return kProcessExecuting;
}

void PauseProcess(int16_t n)
{
    if (ProcessEntry* e = ProcessEntryOf(n))
        e->paused = 1;
}

void ResumeProcess(int16_t n)
{
    if (n < 0) {
        if (ProcessEntry* e = ProcessEntryOf(int16_t(-n)))
            e->paused = 0;
        return;
    }
    if (ProcessEntry* e = ProcessEntryOf(n)) {
        e->paused = 0;
        e->delayTicks = 0;
    }
}

bool IsProcessHidden(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e && e->hidden;
}

void DelayProcess(int16_t n, uint32_t ticks)
{
    if (ProcessEntry* e = ProcessEntryOf(n)) {
        // The delay is kept as a length and a start, not as an end time, so DelayStartOf can
        // report when it began.
        e->delayTicks = ticks;
        e->delayStartTicks = TbTicksGet();
    }
}

uint32_t DelayStartOf(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e ? e->delayStartTicks : 0;
}

void SetHalfRate(int16_t n, int32_t value)
{
    // The value is cut to 0 or 1: -3 gives 0, 1 gives 1 and 7 gives 1.
    if (ProcessEntry* e = ProcessEntryOf(n))
        e->halfRate = value < 0 ? 0 : value <= 1 ? uint16_t(value) : 1;
}

uint16_t GetHalfRate(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e ? e->halfRate : 0;
}

uint32_t ProcessTicks(int16_t n, int32_t* io)
{
    ProcessEntry* e = ProcessEntryOf(n);
    if (!e)
        return 0;
    if (io && *io != -1) {
        // The request code and the answer share *io, so the code is read before the count
        // overwrites it. With `recentTicks` 30, a call with *io 0 answers 30 and leaves 0 behind,
        // one with -2 answers 30 and keeps it. `totalTicks` is not reset here.
        bool reset = *io != -2;
        *io = int32_t(e->recentTicks);
        if (reset)
            e->recentTicks = 0;
    }
    return e->totalTicks;
}

int16_t gNoSwitchEntryNumber = 0;
ProcessEntry* gNoSwitchEntry = nullptr;

void ChangeEntryNoSwitchCount(int16_t n, int delta)
{
    if (n == 0) {
        Sched().mainNoSwitchCount = int16_t(Sched().mainNoSwitchCount + delta);
        return;
    }
    if (ProcessEntry* e = ProcessEntryOf(n)) {
        // Remembers the entry for the inline ChangeNoSwitchCount, whose next change for the same
        // number then skips this function and the table lookup.
        gNoSwitchEntryNumber = n;
        gNoSwitchEntry = e;
        e->noSwitchCount += delta;
    }
}

int32_t NoSwitchCountOf(int16_t n)
{
    if (n == 0)
        return Sched().mainNoSwitchCount;
    const ProcessEntry* e = ProcessEntryOf(n);
    return e ? e->noSwitchCount : 0;
}

void WaitOnFlag(int16_t* flag)
{
    // On the main fiber `current` is 0, which has no entry, so no wait is recorded.
    if (ProcessEntry* e = ProcessEntryOf(Sched().current))
        e->flagPtr = flag;
}

void WaitOnIOCount(int32_t* count)
{
    if (ProcessEntry* e = ProcessEntryOf(Sched().current))
        e->ioCountPtr = count;
}

bool SignalProcessFlag(int16_t n, int16_t value, int16_t* flag)
{
    ProcessEntry* e = ProcessEntryOf(n);
    if (!e || !e->alive)
        return false;
    // A caller that names a flag reaches the process only while it waits on that very flag; a null
    // `flag` matches whatever it waits on.
    if (flag && flag != e->flagPtr)
        return false;
    // The pointer stays set. A process waits until its flag is 0, so a nonzero value leaves it
    // waiting, and ClearFlagWait is what drops the wait itself. Without a flag the call writes
    // nothing and still answers true.
    if (e->flagPtr)
        *e->flagPtr = value;
    return true;
}

void ClearFlagWait(int16_t n)
{
    ProcessEntry* e = ProcessEntryOf(n);
    if (e && e->alive)
        e->flagPtr = nullptr;
}

namespace {

intptr_t MeasureStackSpace()
{
    // The frame address, not a local's: sanitizers may keep locals off the stack.
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const ProcessEntry* e = ProcessEntryOf(Sched().current);
    // Switched into another process (a watch reading it): its stack as it stopped.
    if (e && e->fiber && e->fiber != Fiber::Current() && e->fiber->SavedStackPointer())
        here = e->fiber->SavedStackPointer();
    // The stack grows downwards, so the space left is the current address minus the limit. An
    // entry whose limit is still 0 falls through to the main fiber's stack.
    if (e && e->stackLimit)
        return intptr_t(here - e->stackLimit);
    const Fiber* main = Fiber::Main();
    // Before the main fiber exists there is no limit to measure against, so the answer is the
    // largest value rather than a shortage.
    if (!main)
        return INTPTR_MAX;
    return intptr_t(here - main->StackLimit());
}

} // namespace

intptr_t RemainingStackSpace()
{
    const intptr_t free = MeasureStackSpace();
    const ProcessEntry* e = ProcessEntryOf(Sched().current);
    const bool own = !e || !e->fiber || e->fiber == Fiber::Current();
    // The hook hears only of measurements of the stack this code runs on. While another process is
    // switched into for reading, the figure belongs to its stopped stack and is returned without a
    // report.
    if (auto measured = TheSchedulerHooks().stackMeasured; measured && own)
        measured(free);
    return free;
}

void* ProcessVariableArea(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e ? e->savedGlobals.variableArea : nullptr;
}

void* ProcessTaskUser(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    if (!e || !e->alive)
        return nullptr;
    const SchedulerHooks& hooks = TheSchedulerHooks();
    void* saved = e->savedGlobals.taskUser;
    // The saved record is used only if it still names n; without a hook to ask, it is taken as it
    // is.
    if (saved && (!hooks.taskUserEntryNumber || hooks.taskUserEntryNumber(saved) == n))
        return saved;
    return hooks.findTaskUser ? hooks.findTaskUser(n) : nullptr;
}

V7QEvent* CurrentPendingEvent()
{
    const ProcessEntry* e = ProcessEntryOf(Sched().current);
    // The fiber test covers a process in its first slice, which has a fiber but is not yet
    // `alive`.
    return e && (e->alive || e->fiber) ? e->pendingEvent : nullptr;
}

V7QMenuBar* GetProcessMenuBar(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e && e->alive ? e->menuBar : nullptr;
}

void SetProcessMenuBar(int16_t n, V7QMenuBar* bar)
{
    ProcessEntry* e = ProcessEntryOf(n);
    if (!e || !e->alive)
        return;
    // The new bar is retained before the old one is released, so installing the bar the process
    // already has goes up and down by one and does not delete it. A bar created here gets no extra
    // Retain.
    if (bar)
        V7QMenuBar::Retain(bar);
    else
        bar = new V7QMenuBar(0);
    V7QMenuBar* old = e->menuBar;
    e->menuBar = bar;
    // The new bar shows before the old one goes, so a shown list is never freed.
    if (n == Sched().shownMenuBarProcess)
        bar->MakeCurrent();
    V7QMenuBar::Release(old);
}

void SetKeyInterruptProcess(int16_t n)
{
    Sched().keyInterruptProcess = n;
}

int16_t GetKeyInterruptProcess()
{
    return Sched().keyInterruptProcess;
}

void HideProcess(int16_t n)
{
    SetLastError(0);
    ProcessEntry* e = ProcessEntryOf(n);
    // Process 1 cannot be hidden; the call then returns with the last error at 0.
    if (!e || n == 1)
        return;
    const SchedulerHooks& hooks = TheSchedulerHooks();
    if (hooks.hasDialogWindow && hooks.hasDialogWindow(n)) {
        SetLastError(kErrProcessShowsDialog);
        return;
    }
    e->hidden = 1;
    if (hooks.hideProcessWindows)
        hooks.hideProcessWindows(n);
}

void ProcessEntryRelease(int16_t n)
{
    ProcessEntry* e = ProcessEntryOf(n);
    if (!e)
        return;
    SchedulerGlobals& s = Sched();
    if (s.keyInterruptProcess == n)
        s.keyInterruptProcess = 0;
    if (s.debuggerSelectedProcess == n)
        s.debuggerSelectedProcess = 0;
    // Windows go before FreeEntryObjects, because closing a window also takes its events out of
    // the queues, and this entry's queue must still exist then.
    if (TheSchedulerHooks().releaseProcessWindows)
        TheSchedulerHooks().releaseProcessWindows(n);
    FreeEntryObjects(*e);
}

void KillProcessEntry(int16_t n)
{
    // Not the running process, nor one waiting inside its slice for the main fiber.
    if (n != Sched().current && ProcessEntryOf(n) && !ProcessIsInSlice(n))
        ProcessEntryRelease(n);
}
