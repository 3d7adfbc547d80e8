// The scheduler round, the switches into and out of processes, the yields, the
// requests handed to the main fiber, the settings and the entry patches.
#include "app/Scheduler.h"
#include "app/services/NetworkServices.h"

#include "app/ApplicationStart.h"
#include "app/ProgramEntry.h"
#include "framework/windows/EventServices.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "host/Fiber.h"
#include "host/IniFile.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "support/memory/MemoryShortage.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Traps.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace {

SchedulerGlobals gSched;
SchedulerHooks gHooks;

// Entries inside a slice right now (switched in, or handing the main fiber a
// request or a creation). A round nested in such work must not switch into them.
std::vector<int16_t> gEntriesInSlice;

bool InSlice(int16_t n)
{
    return std::find(gEntriesInSlice.begin(), gEntriesInSlice.end(), n) != gEntriesInSlice.end();
}

// The value is cut to 32 bits and wraps after about 49.7 days, so compare two readings by their
// difference, as TimeSliceOver does.
uint32_t NowMilliseconds()
{
    return uint32_t(uint64_t(HostClockNow()) / 1000000u);
}

// Wrap-safe: more than `span` ticks since `start`.
bool TicksPassed(uint32_t start, uint32_t span)
{
    // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 is 32 ticks. Exactly `span`
    // ticks do not count as passed.
    return TbTicksGet() - start > span;
}

bool InCacheManager()
{
    return gSched.current != 0 && gSched.current == gSched.cacheManagerProcess;
}

bool AbortRequested(int16_t n)
{
    return gHooks.abortRequested && gHooks.abortRequested(n);
}

// Only looks at the queue. The event is taken out later, in RunProcessSlice.
bool QueueHasMatching(ProcessEntry& e)
{
    return e.eventQueue && V7QEventIterator(*e.eventQueue, e.eventMask).Current() != nullptr;
}

// The shut-down runs on the main fiber as itself: no process is current any more,
// and nothing of the processes outlives it.
[[noreturn]] void ShutDownAndExit()
{
    gSched.current = 0;
    gSched.processRunning = false;
    gEntriesInSlice.clear();
    if (gHooks.shutDown)
        gHooks.shutDown();
    // If the hook has already shut the scheduler down, tablesExist is false and this only clears
    // the start globals again.
    ShutDownScheduler();
    // WinMain is never returned to: its end steps (the frame's position among them) run here.
    EndProgram();
    // A start that gave up (the database named at start did not open) says so.
    std::exit(ProgramEntry().exitCode);
}

// The display's messages while nothing above it reads them: the session's end and
// the frame's close quit; the rest has no receiver yet and is dropped.
void ServeHostMessages()
{
    HostMessage message;
    while (HostDisplayGetMessage(message)) {
        if (message.message == kHostMsgQueryEndSession && message.lParam == kHostEndSessionLogOff)
            RequestLogOffQuit();
        else if (message.message == kHostMsgClose)
            PostQuitRequest();
    }
}

// The casts carry no type check: the routine must return int32_t and take intptr_t arguments.
// RunOnMainFiber gathers at most nine, which is what the default case passes.
int32_t CallMainRoutine(MainFiberRoutine routine, const intptr_t* a, int count)
{
    // The routine is declared with exactly `count` arguments; call it as such.
    using A = intptr_t;
    switch (count) {
    case 0: return reinterpret_cast<int32_t (*)()>(routine)();
    case 1: return reinterpret_cast<int32_t (*)(A)>(routine)(a[0]);
    case 2: return reinterpret_cast<int32_t (*)(A, A)>(routine)(a[0], a[1]);
    case 3: return reinterpret_cast<int32_t (*)(A, A, A)>(routine)(a[0], a[1], a[2]);
    case 4: return reinterpret_cast<int32_t (*)(A, A, A, A)>(routine)(a[0], a[1], a[2], a[3]);
    case 5: return reinterpret_cast<int32_t (*)(A, A, A, A, A)>(routine)(a[0], a[1], a[2], a[3], a[4]);
    case 6: return reinterpret_cast<int32_t (*)(A, A, A, A, A, A)>(routine)(a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7:
        return reinterpret_cast<int32_t (*)(A, A, A, A, A, A, A)>(routine)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    case 8:
        return reinterpret_cast<int32_t (*)(A, A, A, A, A, A, A, A)>(routine)(a[0], a[1], a[2], a[3], a[4], a[5],
                                                                               a[6], a[7]);
    default:
        return reinterpret_cast<int32_t (*)(A, A, A, A, A, A, A, A, A)>(routine)(a[0], a[1], a[2], a[3], a[4],
                                                                                  a[5], a[6], a[7], a[8]);
    }
}

// Runs a pending run-on-main request on the main fiber.
void ServeMainRequest()
{
    // Copied and cleared before the call, so a request the routine makes itself neither overwrites
    // this one nor makes it run twice.
    auto request = gSched.mainRequest;
    gSched.mainRequest = {};
    int16_t current = gSched.current;
    ++gSched.mainNoSwitchCount;
    // With no current process, a RunOnMainFiber call inside the routine is served directly, and a
    // yield there runs a nested round instead of switching fibers.
    gSched.current = 0;
    MeterSection section(3);
    int32_t result = CallMainRoutine(request.routine, request.args, request.count);
    gSched.current = current;
    --gSched.mainNoSwitchCount;
    if (request.result)
        *request.result = result;
}

// The entries the scheduler replaces, the five event entries first.
constexpr int kPatchedTrapCount = 16;
constexpr uint16_t kPatchedTraps[kPatchedTrapCount] = {
    kTrapWaitNextEvent, kTrapGetNextEvent, kTrapStillDown,    kTrapWaitMouseUp, kTrapEventAvail,
    kTrapModalDialog,   kTrapShowWindow,   kTrapHideWindow,   kTrapNewColourWindow, kTrapSetCursor,
    kTrapNewWindow,     kTrapCloseWindow,  kTrapFrontWindow,  kTrapSelectWindow,
    kTrapInvalidateRect, kTrapValidateRect,
};
// PollAndRouteEvent takes off and puts back just the first entries of kPatchedTraps, up to this
// count, so an event entry added to the table must go in front and be counted here.
constexpr int kEventTrapCount = 5;
// Indexed like kPatchedTraps. PatchRange fills a slot and UnpatchRange restores from it and clears
// it.
TbEntryRoutine gSaved[kPatchedTrapCount] = {};
TbEntryRoutine gInstalled[kPatchedTrapCount] = {};

int PatchIndex(uint16_t trap)
{
    for (int i = 0; i < kPatchedTrapCount; ++i)
        if (kPatchedTraps[i] == trap)
            return i;
    return -1;
}

// The layer's own routine behind an entry, for a patch that replaced an empty entry.
TbEntryRoutine LayerRoutine(uint16_t trap)
{
    // Drops the signature so that all entries share one pointer type. PassOn casts back before it
    // calls, so its template arguments must match the layer's function.
    auto erase = [](auto fn) { return reinterpret_cast<TbEntryRoutine>(fn); };
    switch (trap) {
    case kTrapShowWindow: return erase(&TbWindowShowLayer);
    case kTrapHideWindow: return erase(&TbWindowHideLayer);
    case kTrapCloseWindow: return erase(&TbWindowDisposeLayer);
    case kTrapSelectWindow: return erase(&TbWindowSelectLayer);
    case kTrapFrontWindow: return erase(&TbWindowGetFrontLayer);
    case kTrapSetCursor: return erase(&TbCursorSetLayer);
    case kTrapNewWindow:
    case kTrapNewColourWindow: return erase(&TbWindowNewLayer);
    case kTrapInvalidateRect: return erase(&TbWindowInvalidateRectLayer);
    case kTrapValidateRect: return erase(&TbWindowValidateRectLayer);
    // The event entries and the modal dialog have no routine here; with nothing saved either,
    // PassOn answers for them with a default value.
    default: return nullptr;
    }
}

// Without a replacement of its own an entry passes the call on to the saved routine.
template <uint16_t Trap, typename R, typename... A>
R PassOn(A... args)
{
    // Looked up at every call, so a call follows what is saved at that moment. An entry that was
    // empty when patched falls through to the layer's routine.
    auto saved = reinterpret_cast<R (*)(A...)>(SchedulerSavedEntry(Trap));
    if (!saved)
        saved = reinterpret_cast<R (*)(A...)>(LayerRoutine(Trap));
    // R() is false for a bool, null for a pointer and nothing for void, so a call without a target
    // has no effect.
    if (!saved)
        return R();
    return saved(args...);
}

// Each case binds PassOn to the entry's own signature. A trap added to kPatchedTraps needs a case
// here too, or PatchRange installs null whenever the hook offers no replacement.
TbEntryRoutine PassOnRoutine(uint16_t trap)
{
    auto erase = [](auto fn) { return reinterpret_cast<TbEntryRoutine>(fn); };
    switch (trap) {
    case kTrapWaitNextEvent: return erase(&PassOn<kTrapWaitNextEvent, bool, uint16_t, TbEventRecord*, uint32_t, void*>);
    case kTrapGetNextEvent: return erase(&PassOn<kTrapGetNextEvent, bool, uint16_t, TbEventRecord*>);
    case kTrapEventAvail: return erase(&PassOn<kTrapEventAvail, bool, uint16_t, TbEventRecord*>);
    case kTrapStillDown: return erase(&PassOn<kTrapStillDown, bool>);
    case kTrapWaitMouseUp: return erase(&PassOn<kTrapWaitMouseUp, bool>);
    case kTrapModalDialog: return erase(&PassOn<kTrapModalDialog, void, void*, int16_t*>);
    case kTrapShowWindow: return erase(&PassOn<kTrapShowWindow, void, TbWindow*>);
    case kTrapHideWindow: return erase(&PassOn<kTrapHideWindow, void, TbWindow*>);
    case kTrapCloseWindow: return erase(&PassOn<kTrapCloseWindow, void, TbWindow*>);
    case kTrapSelectWindow: return erase(&PassOn<kTrapSelectWindow, void, TbWindow*>);
    case kTrapFrontWindow: return erase(&PassOn<kTrapFrontWindow, TbWindow*>);
    case kTrapSetCursor: return erase(&PassOn<kTrapSetCursor, void, const TbCursor*>);
    case kTrapInvalidateRect: return erase(&PassOn<kTrapInvalidateRect, void, TbWindow*, const TbRect&>);
    case kTrapValidateRect: return erase(&PassOn<kTrapValidateRect, void, TbWindow*, const TbRect&>);
    case kTrapNewWindow:
        return erase(&PassOn<kTrapNewWindow, TbWindow*, const TbRect&, ConstStringPtr, bool, bool, bool, int32_t, bool>);
    case kTrapNewColourWindow:
        return erase(
            &PassOn<kTrapNewColourWindow, TbWindow*, const TbRect&, ConstStringPtr, bool, bool, bool, int32_t, bool>);
    default: return nullptr;
    }
}

// Covers `first` up to but not including `last`. A replacement from the hook wins over the pass-on
// routine.
void PatchRange(int first, int last)
{
    for (int i = first; i < last; ++i) {
        TbEntryRoutine mine = gHooks.replacementFor ? gHooks.replacementFor(kPatchedTraps[i]) : nullptr;
        if (!mine)
            mine = PassOnRoutine(kPatchedTraps[i]);
        gInstalled[i] = mine;
        // The answer of TbEntryPatch is the routine that was there before, and UnpatchRange puts
        // it back.
        gSaved[i] = TbEntryPatch(kPatchedTraps[i], mine);
    }
}

void UnpatchRange(int first, int last)
{
    for (int i = first; i < last; ++i) {
        TbEntryPatch(kPatchedTraps[i], gSaved[i]);
        gSaved[i] = nullptr;
        gInstalled[i] = nullptr;
    }
}

void ClearStartGlobals()
{
    gSched.shownMenuBarProcess = 0;
    gSched.debuggedCount = 0;
    gSched.updateDepth = 0;
}

// Clamps instead of wrapping: -5 gives 0 and 70000 gives 65535.
uint16_t ToSetting(int32_t value)
{
    return uint16_t(std::clamp<int32_t>(value, 0, 65535));
}

struct Preset {
    uint16_t ticksBetween, minTime, maxTime;
};
// In the order ticksBetween, minTime, maxTime. The two times are in 1/256 tick, so 4096 is a sleep
// of 16 ticks and 256 is one tick.
constexpr Preset kPresets[3] = { { 0, 256, 4096 }, { 0, 0, 2048 }, { 5, 0, 256 } };

} // namespace

// Read-only names for fields of gSched that follow each change; to write these two, go through
// Sched().
const int16_t& gCurrentProcessNumber = gSched.current;
const int16_t& gCacheManagerProcessNumber = gSched.cacheManagerProcess;
int16_t& gMainNoSwitchCount = gSched.mainNoSwitchCount;

SchedulerGlobals& Sched()
{
    return gSched;
}

namespace {

ActivityMeter gMeter;

uint64_t NowMicroseconds()
{
    return uint64_t(HostClockNow()) / 1000u;
}

void StartActivityMeter()
{
    // The measuring switch survives the reset; times, counts and the ring start again from their
    // initial values.
    bool measuring = gMeter.measuring;
    gMeter = ActivityMeter {};
    gMeter.measuring = measuring;
    gMeter.mark = gMeter.windowStart = NowMicroseconds();
}

} // namespace

ActivityMeter& SchedulerMeter()
{
    return gMeter;
}

// Charges the time since the last mark to the category being left, then makes `category` the
// current one. The former category is returned so that the caller can switch back to it.
int16_t MeterSwitch(int16_t category)
{
    ActivityMeter& m = gMeter;
    int16_t previous = m.category;
    if (!m.measuring) {
        m.category = category;
        return previous;
    }
    uint64_t now = NowMicroseconds();
    if (m.mark == 0 || now < m.mark)
        m.mark = m.windowStart = now; // measuring just began, or a test clock went back
    m.times[m.category] += now - m.mark;
    m.mark = now;
    // A full window is closed here: the totals go to the snapshot and counting restarts from zero.
    if (now - m.windowStart >= ActivityMeter::kWindow) {
        uint64_t window = now - m.windowStart;
        // The ring keeps category 0's share of the window in percent: 300000 of 1200000
        // microseconds is stored as 25. It holds ten windows, and the oldest is overwritten first.
        m.ring[m.ringNext] = int16_t(m.times[0] * 100 / window);
        m.ringNext = (m.ringNext + 1) % 10;
        std::copy(std::begin(m.times), std::end(m.times), m.snapshotTimes);
        std::copy(std::begin(m.counts), std::end(m.counts), m.snapshotCounts);
        std::fill(std::begin(m.times), std::end(m.times), 0);
        std::fill(std::begin(m.counts), std::end(m.counts), 0);
        m.windowStart = now;
    }
    // While measuring, a category out of range still has the elapsed time charged above but leaves
    // the current category as it was.
    if (category >= 0 && category < ActivityMeter::kCategories) {
        m.category = category;
        ++m.counts[category];
    }
    return previous;
}

SchedulerHooks& TheSchedulerHooks()
{
    return gHooks;
}

// ---- settings ----

std::string SchedulerIniPath()
{
    return SettingsFilePath("7Q.INI");
}

void ReadSchedulerIniSettings(const std::string& path)
{
    // The defaults come first, so they hold when the file cannot be read, and each one is the
    // fallback for its own key.
    gSched.ticksBetween = kDefaultTicksBetween;
    gSched.maxTime = kDefaultMaxTime;
    gSched.minTime = kDefaultMinTime;
    gSched.stepTime = kDefaultStepTime;
    IniFile ini;
    if (ini.Load(path) != 0)
        return; // an unreadable file reads as an empty one
    gSched.maxTime = ToSetting(ini.GetInt("7Q", "MAXTIME", gSched.maxTime));
    gSched.minTime = ToSetting(ini.GetInt("7Q", "MINTIME", gSched.minTime));
    gSched.ticksBetween = ToSetting(ini.GetInt("7Q", "TICKSBETWEEN", gSched.ticksBetween));
    gSched.stepTime = ToSetting(ini.GetInt("7Q", "STEPTIME", gSched.stepTime));
}

// The three outputs are set only when the answer is 0; on an error they keep what the caller had
// in them.
int16_t ReadSchedulerSettings(int16_t id, uint16_t& ticksBetween, uint16_t& minTime, uint16_t& maxTime)
{
    // A negative id stands for resource 1, here and in WriteSchedulerSettings.
    if (id < 0)
        id = 1;
    // The structure's own-format file delivers its resources in host order, whatever
    // the file's order on disk.
    if (PseudoResManager() == nullptr)
        return kResErrNotFound;
    Handle h = PseudoGetResource(kSchedulerSettingsType, id, false);
    if (!h) {
        OSErr err = PseudoResError();
        return err != 0 ? err : OSErr(kResErrNotFound);
    }
    int32_t size = TbHandleGetSize(h);
    // Three 16-bit fields need 6 bytes; a longer resource is accepted and the rest ignored.
    if (size < 6 || !*h)
        return kResErrBadFile;
    int16_t fields[3];
    std::memcpy(fields, *h, sizeof fields);
    ticksBetween = uint16_t(std::clamp<int16_t>(fields[0], 0, 60));
    // The maximum comes before the minimum in the resource. Both are stored in whole ticks and
    // only the low byte counts: 16 becomes 4096, and the largest, 255, becomes 65280, which still
    // fits 16 bits.
    maxTime = uint16_t((uint16_t(fields[1]) & 0xFF) * 256);
    minTime = uint16_t((uint16_t(fields[2]) & 0xFF) * 256);
    return 0;
}

int16_t WriteSchedulerSettings(int16_t id, uint16_t ticksBetween, uint16_t minTime, uint16_t maxTime)
{
    if (id < 0)
        id = 1;
    if (PseudoResManager() == nullptr)
        return kResErrNotFound;
    unsigned char bytes[kSchedulerSettingsSize] = {};
    // Division drops the fraction of a tick: 4096 is stored as 16, while 300 is stored as 1 and
    // reads back as 256.
    const uint16_t fields[3] = { ticksBetween, uint16_t(maxTime / 256), uint16_t(minTime / 256) };
    std::memcpy(bytes, fields, sizeof fields); // host order: the file converts on writing
    return PseudoWriteResource(bytes, kSchedulerSettingsSize, kSchedulerSettingsType, id, 0);
}

void SchedulerPreset(int16_t preset, uint16_t& ticksBetween, uint16_t& minTime, uint16_t& maxTime)
{
    // An index outside 0 to 2 falls back to preset 1.
    const Preset& p = kPresets[preset >= 0 && preset <= 2 ? preset : 1];
    ticksBetween = p.ticksBetween;
    minTime = p.minTime;
    maxTime = p.maxTime;
}

// All three values must match exactly: 0, 256, 4096 gives preset 0, while 0, 256, 4095 counts as
// custom.
int16_t FindSchedulerPreset(uint16_t ticksBetween, uint16_t minTime, uint16_t maxTime)
{
    for (int16_t i = 0; i < 3; ++i)
        if (kPresets[i].ticksBetween == ticksBetween && kPresets[i].minTime == minTime &&
            kPresets[i].maxTime == maxTime)
            return i;
    return kSchedulerPresetCustom;
}

void ApplyStructureSchedulerSettings()
{
    uint16_t between, minTime, maxTime;
    // Any failed read, a damaged resource as well as a missing one, puts preset 1 in its place and
    // tries to store it. The preset applies for this run whatever the write answers. The step time
    // is not part of the resource and keeps its earlier value.
    if (ReadSchedulerSettings(1, between, minTime, maxTime) != 0) {
        SchedulerPreset(1, between, minTime, maxTime);
        WriteSchedulerSettings(1, between, minTime, maxTime);
    }
    gSched.ticksBetween = between;
    gSched.minTime = minTime;
    gSched.maxTime = maxTime;
}

// ---- start and end ----

void InitScheduler()
{
    ClearStartGlobals();
    StartActivityMeter();
    ReadSchedulerIniSettings(SchedulerIniPath());
    gSched.priorityProcess = 0;
    gSched.priorityWaits = false;
    gSched.cacheManagerExcluded = false;
    gSched.priorityEscape = false;
    gSched.priorityEscapeArmed = false;
    gSched.runOnlyProcess = 0;
    gSched.keyInterruptProcess = 0;
    gSched.deferredCreation = {};
    gSched.mainRequest = {};
    gSched.current = 0;
    // Must follow the reading of the settings: the idle sleep starts from the minimum just read
    // and grows in PumpEvents.
    gSched.eventSleep = gSched.minTime;
    ResetProcessTable();
    gSched.tablesExist = true;
    InstallSchedulerPatches();
    // Windows made before the entries were patched did not go through the replacements, so the
    // hook gets its chance to register them now.
    if (gHooks.registerExistingWindows)
        gHooks.registerExistingWindows();
}

// May be called twice: tablesExist lets the table reset and the unpatching happen once, and a
// second call only clears the start globals.
void ShutDownScheduler()
{
    if (gSched.tablesExist) {
        ResetProcessTable();
        RemoveSchedulerPatches();
        gSched.tablesExist = false;
    }
    ClearStartGlobals();
}

void InstallSchedulerPatches()
{
    if (gSched.patchesInstalled)
        return;
    PatchRange(0, kPatchedTrapCount);
    gSched.patchesInstalled = true;
    // Undoes the increment made by RemoveSchedulerPatches. The test keeps the count from going
    // below zero when there was no removal before.
    if (gSched.mainNoSwitchCount > 0)
        --gSched.mainNoSwitchCount;
}

void RemoveSchedulerPatches()
{
    if (!gSched.patchesInstalled)
        return;
    UnpatchRange(0, kPatchedTrapCount);
    if (gHooks.emptyUpdateList)
        gHooks.emptyUpdateList();
    ++gSched.mainNoSwitchCount;
    gSched.patchesInstalled = false;
}

bool ProcessIsInSlice(int16_t n)
{
    return InSlice(n);
}

// Null has several causes: a trap that is not in the table, one that is not patched now, or one
// whose entry was empty before. PassOn treats them alike.
TbEntryRoutine SchedulerSavedEntry(uint16_t trap)
{
    int i = PatchIndex(trap);
    return i < 0 ? nullptr : gSaved[i];
}

// ---- switching ----

// The process that asked to quit from inside a method run (it waits in
// QuitApplication): its runs are told to stop and it is resumed until it has left them,
// so that nothing of a run stays on its stack when the program exits.
void UnwindQuittingProcess(ProcessEntry& entry)
{
    ApplicationHooks& app = TheApplicationHooks();
    // Relies on gSched.current still being the quitting process. Without both hooks, or outside a
    // method run, there is nothing to unwind.
    if (!app.processRunsMethod || !app.stopMethodRuns || !app.processRunsMethod(gSched.current))
        return;
    app.stopMethodRuns(true);
    // This flag lets the loop in QuitApplication return, so the process can leave its method run.
    gSched.unwinding = true;
    // At most 100 resumes, so a process that never leaves its method cannot hold up the exit.
    for (int pass = 0; pass < 100 && !entry.finished && !entry.fiber->Finished() &&
                       app.processRunsMethod(gSched.current);
         ++pass) {
        Fiber::SwitchTo(entry.fiber);
        // The process may ask for main-fiber work while it unwinds. That is served here, because
        // the loop in SchedulerSwitchInto is not running meanwhile.
        if (gSched.mainRequest.routine)
            ServeMainRequest();
    }
    gSched.unwinding = false;
    app.stopMethodRuns(false);
}

// Resumes the process until it gives up its slice. A main-fiber request does not end the slice: it
// is served and the process resumed at once.
void SchedulerSwitchInto(ProcessEntry& entry)
{
    for (;;) {
        Fiber::SwitchTo(entry.fiber);
        // Tested before a pending request, since a quit does not return from ShutDownAndExit.
        if (gSched.quit) {
            gSched.quit = false;
            UnwindQuittingProcess(entry);
            ShutDownAndExit();
        }
        if (!gSched.mainRequest.routine || entry.finished || entry.fiber->Finished())
            break;
        ServeMainRequest();
    }
    if (entry.fiber->Finished())
        entry.finished = 1; // an entry that slipped out of its procedure
}

// Gives process n one slice and answers the number of the process it asked to create, or 0. An
// entry that is dead, finished, without a fiber or already in a slice is left alone.
int16_t RunProcessSlice(int16_t n)
{
    ProcessEntry* e = ProcessEntryOf(n);
    if (!e || !e->alive || !e->fiber || e->finished || InSlice(n))
        return 0;
    gEntriesInSlice.push_back(n);
    // The run-only choice holds for one slice; it is cleared before the switch so that the process
    // can set it again.
    if (gSched.runOnlyProcess == n)
        gSched.runOnlyProcess = 0;
    e->switchInTicks = TbTicksGet();
    // The wait ends here, whether an event or the delay ended it. A process inside a window
    // handler keeps waiting, as its handler has borrowed the slice.
    if (e->waitsForEvent && !e->inWindowHandler) {
        e->waitsForEvent = 0;
        e->delayTicks = 0;
        // The entry holds a reference to its last event and gives it up before the next one takes
        // the slot.
        if (e->pendingEvent)
            e->pendingEvent->Release();
        e->pendingEvent = V7QEventIterator(*e->eventQueue, e->eventMask).Take();
    }
    if (gHooks.restoreGlobals)
        gHooks.restoreGlobals(*e);
    gSched.processRunning = true;
    gSched.current = n;
    // Turns ticks of about 1/60 second into milliseconds at 16 each: a slice of 10 ticks ends 160
    // ms from now.
    gSched.sliceEnd = NowMilliseconds() + e->sliceTicks * 16;

    {
        MeterSection running(1);
        SchedulerSwitchInto(*e);
    }

    gSched.processRunning = false;
    if (gHooks.saveGlobals)
        gHooks.saveGlobals(*e);
    // Cleared only after saveGlobals, which therefore still sees the process as current.
    gSched.current = 0;
    if (gHooks.selectHomeResourceFile)
        gHooks.selectHomeResourceFile();
    gSched.eventWait = false;
    uint32_t elapsed = TbTicksGet() - e->switchInTicks;
    e->totalTicks += elapsed;
    e->recentTicks += elapsed;

    int16_t created = 0;
    // The creation the process asked for is carried out here, on the main fiber with no process
    // current. The request is cleared before NewProcess, and the result is written before a
    // finished creator is released.
    if (gSched.deferredCreation.pending) {
        auto request = gSched.deferredCreation;
        gSched.deferredCreation = {};
        created = NewProcess(request.procedure, request.sliceTicks, request.tag, request.keepResourceFile);
        if (request.result)
            *request.result = created;
    }
    if (e->finished)
        ProcessEntryRelease(n);
    if (!gSched.priorityProcess) {
        gSched.priorityEscape = false;
        gSched.priorityEscapeArmed = false;
    }
    if (gHooks.clearCurrentProcessGlobals)
        gHooks.clearCurrentProcessGlobals();
    // Done last, so that nested work in the steps above cannot switch into this entry.
    gEntriesInSlice.erase(std::find(gEntriesInSlice.begin(), gEntriesInSlice.end(), n));
    return created;
}

void SwitchToScheduler()
{
    // The exception state belongs to the thread: never switch while one is in play.
    assert(std::uncaught_exceptions() == 0 && !std::current_exception());
    int16_t n = gSched.current;
    assert(n != 0 && "only a process switches to the scheduler");
    // Each time the process is resumed it first runs handlers left for it, on its own stack, and
    // then gives the processor back. It returns to its caller when a resume finds no handler
    // waiting.
    for (;;) {
        Fiber::SwitchTo(Fiber::Main());
        auto& windowRequest = gSched.windowHandlerRequest;
        auto& clickRequest = gSched.clickHandlerRequest;
        if (!windowRequest.routine && !clickRequest.routine)
            return;
        ProcessEntry* e = ProcessEntryOf(n);
        // A process waiting for its own creation, or held back by another priority process, drops
        // its handler requests and simply goes on.
        if ((gHooks.waitsForOwnCreation && gHooks.waitsForOwnCreation(n)) ||
            (gSched.priorityProcess && gSched.priorityProcess != n)) {
            windowRequest = {};
            clickRequest = {};
            if (e)
                e->inWindowHandler = 0;
            return;
        }
        // Here the requests are kept: the process returns to its caller, and a later switch looks
        // at them again.
        if (gHooks.holdsExclusiveSection && gHooks.holdsExclusiveSection(n))
            return;
        if (clickRequest.routine) {
            // Copied and cleared before the call, so that a yield inside the handler does not
            // start the same handler again.
            auto request = clickRequest;
            clickRequest = {};
            if (e)
                e->inMainCallback = 1;
            request.routine(request.reference);
            if (e)
                e->inMainCallback = 0;
        }
        if (windowRequest.routine) {
            auto request = windowRequest;
            windowRequest = {};
            if (e)
                e->inWindowHandler = 1;
            request.routine(request.window, request.reference);
            if (e)
                e->inWindowHandler = 0;
        }
        // After a handler the process gives the processor back at once.
    }
}

// On the main fiber there is no process to suspend, so a whole round runs nested in the caller.
// Entries already in a slice are skipped in it.
void YieldProcess()
{
    if (gSched.current != 0)
        SwitchToScheduler();
    else
        SchedulerLoop(true);
}

bool TimeSliceOver()
{
    // The signed difference stays right across the wrap: now 5 against an end of 0xFFFFFFFB gives
    // 10, so the slice is over. The main fiber has no slice and always answers true.
    return gSched.current == 0 || int32_t(NowMilliseconds() - gSched.sliceEnd) >= 0;
}

void YieldIfSliceOver()
{
    if (gSched.noYield)
        return;
    if (!TimeSliceOver())
        return;
    YieldProcess();
}

void EndCurrentProcess()
{
    ProcessEntry* e = ProcessEntryOf(gSched.current);
    assert(e && "only a process ends itself");
    if (!e)
        std::abort(); // the main fiber has no end of its own
    // Only marks the entry. RunProcessSlice releases it once the main fiber is running, because a
    // fiber cannot give up the stack it stands on.
    e->finished = 1;
    for (;;)
        Fiber::SwitchTo(Fiber::Main());
}

void RunOnMainFiber(MainFiberRoutine routine, int32_t* result, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                    intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9)
{
    if (!routine)
        return;
    const intptr_t all[9] = { a1, a2, a3, a4, a5, a6, a7, a8, a9 };
    auto& request = gSched.mainRequest;
    request = {};
    request.routine = routine;
    request.result = result;
    // The count is derived from the arguments: the first zero ends them, so 5, 7, 0 gives 2 and
    // the two-argument call.
    while (request.count < 9 && all[request.count] != 0) {
        request.args[request.count] = all[request.count];
        ++request.count;
    }
    if (gSched.current != 0)
        SwitchToScheduler(); // the main fiber serves it before this process resumes
    else
        ServeMainRequest(); // already on the main stack
}

void QuitApplication()
{
    if (gHooks.beforeQuit)
        gHooks.beforeQuit();
    if (gHooks.saveFramePosition)
        gHooks.saveFramePosition();
    if (gSched.current != 0) {
        // SchedulerSwitchInto sees the flag on the main fiber and shuts down from there, since the
        // exit must not run on a process's stack.
        gSched.quit = true;
        // Returns only to let a method run that asked for it unwind.
        while (!gSched.unwinding)
            Fiber::SwitchTo(Fiber::Main());
        return;
    }
    ShutDownAndExit();
}

// ---- the round ----

namespace {

// The built-in web listener's accept: a connection that came while the listener is
// idle and nothing is pending waits as the pending web request, for the listener.
void AcceptWebConnection()
{
    // Every one of these must allow it: a listener process exists, no hook has taken over, it is
    // not busy, and neither a pending request nor a connection of its own is waiting. Only one
    // connection is held at a time.
    if (gSched.webListener <= 0 || gSched.webHookInstalled || gSched.webListenerBusy || gSched.pendingWebRequest ||
        gSched.listenerConnection || !gNetworkServices.PollListenerConnection)
        return;
    uint32_t connection = 0;
    int32_t values[3] = {};
    int16_t component = 0;
    if (gNetworkServices.PollListenerConnection(&connection, values, &component) != 0 || connection == 0 ||
        component == 0)
        return;
    // The connection takes the first slot; only the second and third polled values are passed on.
    gSched.pendingWebValues[0] = int32_t(connection);
    gSched.pendingWebValues[1] = values[1];
    gSched.pendingWebValues[2] = values[2];
    gSched.pendingWebRequest = component;
}

} // namespace

int16_t IdlePoll()
{
    // Without the hook the answer is 1 and no web connection is accepted here either. PumpEvents
    // reads 2 as work waiting.
    if (!gHooks.idlePoll)
        return 1;
    MeterSection section(3);
    AcceptWebConnection();
    return gHooks.idlePoll();
}

// Answers 2 when something could run now and 0 otherwise. It only chooses how long PumpEvents
// sleeps; whether a process really runs is decided by WaitIsOver.
int16_t AnyProcessReady()
{
    if (gSched.inNonSleepingEventRequest || (gHooks.cacheFlushRequested && gHooks.cacheFlushRequested()))
        return 2;
    if (!gSched.startupMethodRunning && gHooks.updatePendingForPausedWaiter && gHooks.updatePendingForPausedWaiter())
        return 2;
    for (int16_t n = 1; n <= ProcessCount(); ++n) {
        ProcessEntry& e = *ProcessEntryOf(n);
        if (!e.alive || e.paused)
            continue;
        if (e.flagPtr) {
            if (*e.flagPtr == 0)
                return 2;
        } else if (e.ioCountPtr) {
            if (*e.ioCountPtr <= 0)
                return 2;
        } else if (e.delayTicks != 0) {
            if (e.waitsForEvent && e.eventQueue && e.eventQueue->Count() > 0)
                return 2;
        } else if (n != gSched.webListener || gSched.webHookInstalled || gSched.pendingWebRequest) {
            return 2;
        }
    }
    return 0;
}

// True means that an event was obtained, even one the filter swallowed, so PumpEvents tries for
// another.
bool PollAndRouteEvent(uint32_t sleep)
{
    gSched.patchContext = kPatchContextPoll;
    RenewMemoryReserve();
    // The wait itself goes to the layer, not to the scheduler's own event entries.
    uint16_t mask = 0xFFFF;
    if (gHooks.excludeHighLevelEvents && gHooks.excludeHighLevelEvents())
        mask &= uint16_t(~0x0400);
    bool patched = gSched.patchesInstalled;
    // With the event entries still patched, the wait below would enter the scheduler's own
    // replacement. They go back on as soon as the wait is over.
    if (patched)
        UnpatchRange(0, kEventTrapCount);
    TbEventRecord record {};
    bool got = false;
    gSched.eventWait = true;
    if (auto wait = TbEntryAs<TbWaitNextEventProc>(kTrapWaitNextEvent)) {
        MeterSection section(2);
        got = wait(mask, &record, sleep / 256, nullptr);
    } else {
        // No event source above the display yet: wait on the display itself (the quit
        // signals wake it), so that an idle program neither spins nor misses a quit.
        MeterSection section(2);
        // From 1/256 tick to milliseconds at 60 ticks a second: 4096 gives 266. The product is
        // taken in 64 bits so that it cannot overflow.
        HostDisplayPump(uint32_t(uint64_t(sleep) * 1000 / (60 * 256)));
        ServeHostMessages();
    }
    gSched.eventWait = false;
    if (patched)
        PatchRange(0, kEventTrapCount);
    if (HostQuitRequested())
        RequestLogOffQuit();
    if (gHooks.filterEvent) {
        // Without an event the filter still gets an empty one carrying the time and the mouse
        // position, and its answer is ignored.
        if (!got) {
            TbEventRecord idle {};
            idle.when = TbTicksGet();
            TbMouseGetGlobal(&idle.where);
            gHooks.filterEvent(idle);
        } else if (gHooks.filterEvent(record)) {
            return true;
        }
    }
    if (!got)
        return false;
    MeterSection routing(5);
    if (gHooks.eventObtained)
        gHooks.eventObtained(record);

    // The reference made here is given up at the end, whether or not a process took the event.
    V7QEvent* event = new V7QEvent(record);
    int16_t n = gHooks.routeEvent ? gHooks.routeEvent(record) : 0;
    ProcessEntry* e = ProcessEntryOf(n);
    if (e && e->alive) {
        e->pollsSinceEvent = 0;
        e->lastEventTicks = TbTicksGet();
        if (gHooks.handEvent)
            gHooks.handEvent(n, event);
        else
            e->eventQueue->Post(event);
        // A process waiting for events runs at once instead of at its turn in the round, unless a
        // priority or run-only process has precedence.
        if (e->waitsForEvent && !e->inWindowHandler && !gSched.priorityProcess && !gSched.runOnlyProcess)
            RunProcessSlice(n);
    }
    event->Release();
    return true;
}

namespace {

std::vector<void (*)()>& IdleTasks()
{
    // Created at first use, so a task may join before this file's own globals are set up.
    static std::vector<void (*)()> tasks;
    return tasks;
}

void RunIdleRound()
{
    // A copy: a task may leave (or another join) while the round runs.
    const std::vector<void (*)()> tasks = IdleTasks();
    for (void (*task)() : tasks)
        if (InIdleRound(task))
            task();
}

} // namespace

void JoinIdleRound(void (*task)())
{
    if (task && !InIdleRound(task))
        IdleTasks().push_back(task);
}

void LeaveIdleRound(void (*task)()) { std::erase(IdleTasks(), task); }

bool InIdleRound(void (*task)())
{
    return std::find(IdleTasks().begin(), IdleTasks().end(), task) != IdleTasks().end();
}

namespace {

// Takes events one after another until none comes, the poll interval has not passed, or an update
// is in progress with no process in the debugger. Idle work runs on every pass, before these
// tests.
void PumpEvents()
{
    for (;;) {
        int16_t idle = IdlePoll();
        RunIdleRound();
        if (gSched.updateDepth != 0 && gSched.debuggedCount == 0)
            return;
        bool busy = idle == 2 || AnyProcessReady() == 2;
        uint32_t interval;
        if (busy) {
            gSched.eventSleep = gSched.minTime;
            // At least one tick, so that a busy program does not spend a poll on every round.
            interval = std::max<uint32_t>(gSched.ticksBetween, 1);
        } else {
            // Each idle pass sleeps one step longer up to the maximum: from 0 with a step of 64 it
            // goes 64, 128, 192. Work resets it to the minimum above.
            gSched.eventSleep = std::min<uint32_t>(gSched.eventSleep + gSched.stepTime, gSched.maxTime);
            interval = gSched.ticksBetween;
        }
        uint32_t now = TbTicksGet();
        if (now - gSched.lastPollTicks < interval)
            return;
        gSched.lastPollTicks = now;
        if (!PollAndRouteEvent(gSched.eventSleep))
            return;
    }
}

// The wait rules of one entry: true when n may run now.
bool WaitIsOver(int16_t n, ProcessEntry& e)
{
    // The waits are tried in a fixed order: the flag, the I/O count, then the plain delay. A
    // process with a flag or a count uses its delay as a time limit for that wait.
    if (e.flagPtr) {
        if (*e.flagPtr == 0) {
            e.delayTicks = 0;
            return true;
        }
        if (gHooks.isWebConnection && gHooks.isWebConnection(n) && (gSched.quitAll || AbortRequested(n)))
            return true;
        if (n == gSched.webListener && gSched.webStop)
            return true;
        if (e.delayTicks != 0 && (TicksPassed(e.delayStartTicks, e.delayTicks) || gSched.quitAll)) {
            e.delayTicks = 0;
            return true;
        }
        return AbortRequested(n);
    }
    if (e.ioCountPtr) {
        if (*e.ioCountPtr <= 0 || AbortRequested(n))
            return true;
        // A web connection's receive also wakes at the quit and at the delay it set
        // (its deadline), so that it can give up.
        if (gHooks.isWebConnection && gHooks.isWebConnection(n) && gSched.quitAll)
            return true;
        if (e.delayTicks != 0 && TicksPassed(e.delayStartTicks, e.delayTicks)) {
            e.delayTicks = 0;
            return true;
        }
        return false;
    }
    // A delay ends when its time has passed, when a waited-for event that fits the mask arrives,
    // or at the quit.
    if (e.delayTicks != 0) {
        if (TicksPassed(e.delayStartTicks, e.delayTicks) || (e.waitsForEvent && QueueHasMatching(e)) ||
            gSched.quitAll) {
            e.delayTicks = 0;
            return true;
        }
        return false;
    }
    if (n != gSched.webListener || gSched.webHookInstalled)
        return true;
    // Moves the pending request into the listener's own slot, which frees the pending one for the
    // next connection.
    if (gSched.pendingWebRequest && !gSched.webListenerBusy) {
        gSched.listenerConnection = gSched.pendingWebRequest;
        std::copy(std::begin(gSched.pendingWebValues), std::end(gSched.pendingWebValues), gSched.listenerValues);
        gSched.pendingWebRequest = 0;
        return true;
    }
    // Wakes the listener with connection 0, so that it can tell a stop from a request.
    if (gSched.quitAll || gSched.webStop) {
        gSched.listenerConnection = 0;
        return true;
    }
    return gSched.listenerConnection != 0;
}

void UpdatePriorityEscape()
{
    // While the priority process waits for a busy bit the others may run anyway, so the clock is
    // left as it is.
    if (gSched.priorityWaits)
        return;
    if (!gSched.priorityProcess) {
        gSched.priorityEscape = false;
        gSched.priorityEscapeArmed = false;
        return;
    }
    // The first call only starts the clock. Once more than kPriorityEscapeTicks have passed, the
    // other processes may run beside the priority process.
    if (!gSched.priorityEscapeArmed) {
        gSched.priorityEscapeArmed = true;
        gSched.priorityEscapeStart = TbTicksGet();
    } else if (TicksPassed(gSched.priorityEscapeStart, kPriorityEscapeTicks)) {
        gSched.priorityEscape = true;
    }
}

} // namespace

// Runs one round: events first if asked, then a slice for each entry that may run. Answers what
// the last slice answered, or 0 when none ran.
int16_t SchedulerLoop(bool pumpEvents)
{
    assert(gSched.current == 0 && "rounds run on the main fiber");
    if (pumpEvents)
        PumpEvents();
    // The parity alternates between 0 and 1. An entry with halfRate 1 is skipped when it is 0, so
    // it runs in every second round; halfRate 0 is never skipped.
    gSched.roundParity ^= 1;
    int16_t last = 0;
    // The count is read again on each step, because a slice can create processes.
    for (int16_t n = 1; n <= ProcessCount(); ++n) {
        UpdatePriorityEscape();
        // The slice clears runOnlyProcess, so entries after the chosen one are served normally in
        // the same round, while those before it have been passed over.
        if (gSched.runOnlyProcess) {
            if (n == gSched.runOnlyProcess)
                last = RunProcessSlice(n);
            continue;
        }
        ProcessEntry& e = *ProcessEntryOf(n);
        if (!e.alive)
            continue;
        if ((e.paused || e.halfRate > gSched.roundParity) && !gSched.quitAll)
            continue;
        // While the priority process waits for a busy bit the others run, so that
        // the holder can clear it.
        if (!gSched.quitAll && gSched.priorityProcess && gSched.priorityProcess != n && !gSched.priorityEscape &&
            !gSched.priorityWaits && !(n == gSched.cacheManagerProcess && !gSched.cacheManagerExcluded))
            continue;
        if (!WaitIsOver(n, e))
            continue;
        last = RunProcessSlice(n);
        if (last > 0)
            --n; // a creator gets its next slice at once
    }
    return last;
}

// ---- engine helpers ----

void WaitForBusyBit(const uint8_t& byte, uint8_t mask)
{
    // Saved and restored so that waits can nest, one inside another or inside a priority section
    // already begun.
    int16_t savedPriority = gSched.priorityProcess;
    bool savedWaits = gSched.priorityWaits;
    gSched.priorityProcess = gSched.current;
    // Lets the other processes run although this one has priority; without it the holder of the
    // bit could not clear it and the loop would not end.
    gSched.priorityWaits = true;
    while (byte & mask)
        YieldProcess();
    gSched.priorityProcess = savedPriority;
    gSched.priorityWaits = savedWaits;
}

void WaitWhileCacheSlotIs(void* const* slot, const void* object)
{
    if (InCacheManager() || !slot)
        return;
    // Read again after each yield; the wait ends as soon as the slot holds anything else, null
    // included.
    while (*slot == object)
        YieldProcess();
}

void ChangeUpdateDepth(bool decrement)
{
    // Calls must come in pairs: while the depth is not zero and no process is in the debugger,
    // PumpEvents takes no events.
    gSched.updateDepth += decrement ? -1 : 1;
}

void SetProcessInDebugger(int16_t n, bool on)
{
    if (gHooks.markInDebugger)
        gSched.debuggedCount += gHooks.markInDebugger(n, on);
}
