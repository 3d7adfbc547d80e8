// The scheduler: it runs on the main fiber, polls the layer's events with a sleep
// that adapts to the load, hands each event to the process that owns it, and then
// offers every runnable process one slice, in table order. A process runs until it
// yields (YieldProcess always, YieldIfSliceOver once its slice is over); there is no
// pre-emption. Work that must run on the main fiber, or inside another process, is
// handed over as a request and carried out at the next switch.
//
// Times: ticks are sixtieths of a second (TbTicksGet), the slice end is on a
// millisecond clock (sliceTicks x 16 ms), the event sleep in 1/256 tick. Every
// comparison of two clock readings subtracts unsigned, so it survives a wrap.
//
// Settings resource 'schd' 1 of the structure's own-format file, 26 bytes, read and
// written in host order through the structure's resource manager (the file converts
// its 16-bit values to and from its own order):
//   0  int16  TICKSBETWEEN (read clamped to 0..60)
//   2  int16  MAXTIME / 256 (read: low byte x 256)
//   4  int16  MINTIME / 256 (read: low byte x 256)
//   6  20 zero bytes
#pragma once

#include "app/ProcessTable.h"
#include "toolbox/Traps.h"

#include <cstdint>
#include <string>

struct TbEventRecord;

inline constexpr uint16_t kDefaultMaxTime = 2048;
inline constexpr uint16_t kDefaultMinTime = 0;
inline constexpr uint16_t kDefaultTicksBetween = 0;
inline constexpr uint16_t kDefaultStepTime = 128;
inline constexpr uint32_t kPriorityEscapeTicks = 900;
inline constexpr int32_t kSchedulerSettingsSize = 26;
inline constexpr uint32_t kSchedulerSettingsType = 0x73636864; // 'schd'
inline constexpr int16_t kSchedulerPresetCustom = 3;
// Patch context of the scheduler's own event poll.
inline constexpr int16_t kPatchContextPoll = 5;

using MainFiberRoutine = void (*)();

// The scheduler's globals, all on the main fiber's side.
struct SchedulerGlobals {
    int16_t current = 0; // entry number; 0 on the main fiber
    uint16_t maxTime = kDefaultMaxTime;
    uint16_t minTime = kDefaultMinTime;
    uint16_t ticksBetween = kDefaultTicksBetween;
    uint16_t stepTime = kDefaultStepTime;
    uint32_t eventSleep = 0; // 1/256 tick
    uint32_t lastPollTicks = 0;
    uint16_t roundParity = 0;
    uint32_t sliceEnd = 0; // milliseconds
    bool processRunning = false;
    bool processHasRun = false;
    int16_t priorityProcess = 0;
    bool priorityWaits = false;
    bool cacheManagerExcluded = false;
    int16_t cacheManagerProcess = 0;
    bool priorityEscape = false;
    bool priorityEscapeArmed = false;
    uint32_t priorityEscapeStart = 0;
    int16_t runOnlyProcess = 0;
    int16_t quitAll = 0;
    // Web listener (state of the web server, handed over here).
    int16_t webListener = 0;
    bool webStop = false;
    bool webHookInstalled = false;
    bool webListenerBusy = false;
    int16_t pendingWebRequest = 0;
    int32_t pendingWebValues[3] = {};
    int16_t listenerConnection = 0;
    int32_t listenerValues[3] = {};
    // Deferred process creation asked for on a process fiber.
    struct {
        bool pending = false;
        ProcessProcedure procedure = nullptr;
        uint32_t sliceTicks = 0;
        int32_t tag = 0;
        bool keepResourceFile = false;
        int16_t* result = nullptr;
    } deferredCreation;
    // Run-on-main request.
    struct {
        MainFiberRoutine routine = nullptr;
        int32_t* result = nullptr;
        intptr_t args[9] = {};
        int count = 0;
    } mainRequest;
    // Handler requests run inside a process on the scheduler's behalf.
    struct {
        void (*routine)(void* window, int32_t reference) = nullptr;
        void* window = nullptr;
        int32_t reference = 0;
    } windowHandlerRequest;
    struct {
        void (*routine)(int32_t reference) = nullptr;
        int32_t reference = 0;
    } clickHandlerRequest;
    int16_t mainNoSwitchCount = 0;
    bool noYield = false;
    bool quit = false;
    // Set while a process that asked to quit is resumed to leave its method runs.
    bool unwinding = false;
    int32_t debuggedCount = 0;
    int32_t updateDepth = 0;
    bool patchesInstalled = false;
    bool eventWait = false; // the process is inside an event wait (switched with the globals)
    int16_t keyInterruptProcess = 0;
    int16_t shownMenuBarProcess = 0;
    int16_t debuggerSelectedProcess = 0;
    bool tablesExist = false;
    bool inNonSleepingEventRequest = false;
    bool startupMethodRunning = false;
    int16_t patchContext = 0; // what the event and window patches are serving
    // The name the next created process's fiber carries after "process <n> ".
    std::string nextProcessName;
};

SchedulerGlobals& Sched();

// Where the time goes, in microseconds of the monotonic clock: category 0 the
// scheduler itself, 1 running processes, 2 waiting for events, 3 idle polling and
// main-fiber requests, 5 routing events (4 is never entered). Every 3,000,000 us the
// share of category 0 in that window (percent) goes into a ring of 10 values, and
// the times and counts into a snapshot. Measuring only while `measuring` is set.
struct ActivityMeter {
    static constexpr int kCategories = 6;
    static constexpr uint64_t kWindow = 3000000;
    bool measuring = false;
    int32_t nesting = 1; // above 1 inside a measured section
    int16_t category = 0;
    uint64_t mark = 0;
    uint64_t windowStart = 0;
    uint64_t times[kCategories] = {};
    uint32_t counts[kCategories] = {};
    uint64_t snapshotTimes[kCategories] = {};
    uint32_t snapshotCounts[kCategories] = {};
    int16_t ring[10] = {};
    int ringNext = 0;
};

ActivityMeter& SchedulerMeter();
// Charges the time since the last change to the category in effect, enters
// `category`, and answers the one it left.
int16_t MeterSwitch(int16_t category);

// A measured section: its category for its lifetime.
class MeterSection {
public:
    explicit MeterSection(int16_t category) : m_previous(MeterSwitch(category)) { ++SchedulerMeter().nesting; }
    ~MeterSection()
    {
        --SchedulerMeter().nesting;
        MeterSwitch(m_previous);
    }
    MeterSection(const MeterSection&) = delete;
    MeterSection& operator=(const MeterSection&) = delete;

private:
    int16_t m_previous;
};

// What the scheduler asks of the subsystems around it. Each hook may be null; the
// scheduler then does the least: nothing is switched, events go to no process.
struct SchedulerHooks {
    // Per-process globals: copied out at each switch out and back in at each switch in.
    void (*saveGlobals)(ProcessEntry& entry) = nullptr;
    void (*restoreGlobals)(const ProcessEntry& entry) = nullptr;
    // Makes the structure's resource file current (the application's without a database).
    void (*selectHomeResourceFile)() = nullptr;
    // Clears the current per-process record and per-table globals after a slice.
    void (*clearCurrentProcessGlobals)() = nullptr;
    // The per-process record of entry n when not the one saved in the entry (first
    // record naming n), the entry number a record names, and two of its fields.
    void* (*findTaskUser)(int16_t n) = nullptr;
    int16_t (*taskUserEntryNumber)(void* taskUser) = nullptr;
    bool (*abortRequested)(int16_t n) = nullptr;
    bool (*isWebConnection)(int16_t n) = nullptr;
    bool (*waitsForOwnCreation)(int16_t n) = nullptr;
    bool (*holdsExclusiveSection)(int16_t n) = nullptr;
    // Process windows: close and forget every window of n; whether one is a dialog;
    // hide them all.
    void (*releaseProcessWindows)(int16_t n) = nullptr;
    bool (*hasDialogWindow)(int16_t n) = nullptr;
    void (*hideProcessWindows)(int16_t n) = nullptr;
    // Events: the process an event belongs to (0 none), and the hand-over to it
    // (null: posted to its queue).
    int16_t (*routeEvent)(const TbEventRecord& event) = nullptr;
    void (*handEvent)(int16_t n, V7QEvent* event) = nullptr;
    // Whether the first window awaiting an update belongs to a live, paused process
    // waiting for an event.
    bool (*updatePendingForPausedWaiter)() = nullptr;
    // Network: null means no network component is loaded (IdlePoll answers 1).
    int16_t (*idlePoll)() = nullptr;
    bool (*cacheFlushRequested)() = nullptr;
    // The application shut-down on a quit request; then the program exits with 0.
    void (*shutDown)() = nullptr;
    // What the per-process globals module keeps beside the entry (savedGlobals.more):
    // freed with the entry, whether it ended, was killed or the table was reset.
    void (*freeSavedGlobals)(ProcessEntry& entry) = nullptr;
    // Registers the windows that exist at scheduler start as windows of process 1.
    void (*registerExistingWindows)() = nullptr;
    // Empties the list of windows awaiting an update (when the patches come off).
    void (*emptyUpdateList)() = nullptr;
    // Whether the application's event filter keeps high-level events (mask bit 10)
    // out of the poll.
    bool (*excludeHighLevelEvents)() = nullptr;
    // After the poll obtained an event: the front window's process shows its menu
    // bar, the tips window filters it, the engine learns of activate events.
    void (*eventObtained)(const TbEventRecord& event) = nullptr;
    // Every poll's event before it is routed, a null event (what 0, the mouse where it
    // is) when the poll got none; true when the filter consumed the event, which is then
    // not routed. The tip window's filter is the one.
    bool (*filterEvent)(TbEventRecord& event) = nullptr;
    // Saves the frame window's position before a quit.
    void (*saveFramePosition)() = nullptr;
    // Before a quit, in the process that quits: the windows of plug-in areas close.
    void (*beforeQuit)() = nullptr;
    // Marks n's per-process record (0: the current one) as in the debugger or not:
    // +1 when it became marked, -1 when a mark was cleared, 0 when nothing changed.
    int (*markInDebugger)(int16_t n, bool on) = nullptr;
    // The scheduler's own routine for one of the entries it patches; null (or a null
    // answer) passes the call on to the routine the patch replaced.
    TbEntryRoutine (*replacementFor)(uint16_t trap) = nullptr;
    // Every measure of the running process's free stack.
    void (*stackMeasured)(intptr_t freeBytes) = nullptr;
};

SchedulerHooks& TheSchedulerHooks();

// The system's idle tasks, run once every round of the event pump on the main fiber,
// in the order they joined (the debugger counts the rounds, the program windows send
// their idle messages). A task joins once; joining again or leaving twice is harmless.
void JoinIdleRound(void (*task)());
void LeaveIdleRound(void (*task)());
bool InIdleRound(void (*task)());

// Start and end of the scheduler (once per application start or reopen).
void InitScheduler();
void ShutDownScheduler();
// Reads MAXTIME, MINTIME, TICKSBETWEEN and STEPTIME from section "7Q" of the INI
// file at `path`, with the built-in values as defaults.
void ReadSchedulerIniSettings(const std::string& path);
// "7Q.INI" where the program's settings files are looked up.
std::string SchedulerIniPath();

// One round; with pumpEvents the event pump runs first.
int16_t SchedulerLoop(bool pumpEvents);
// Runs one slice of n; answers a process n created meanwhile, else 0.
int16_t RunProcessSlice(int16_t n);
// Switches into the entry's fiber and serves what it hands back (main-fiber
// requests, the quit request) until it yields for good.
void SchedulerSwitchInto(ProcessEntry& entry);
// From a process: give the processor back until the scheduler runs it again.
void SwitchToScheduler();
void YieldProcess();
void YieldIfSliceOver();
// Whether the running process's slice has run out (always, on the main fiber).
bool TimeSliceOver();
[[noreturn]] void EndCurrentProcess();
// Has the main fiber call routine with the leading non-zero arguments (at most 9);
// its result goes to *result. The routine's own arity must match that count.
void RunOnMainFiber(MainFiberRoutine routine, int32_t* result, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0,
                    intptr_t a4 = 0, intptr_t a5 = 0, intptr_t a6 = 0, intptr_t a7 = 0, intptr_t a8 = 0,
                    intptr_t a9 = 0);
// Ends the program: on a process through the main fiber, which shuts down and exits
// (0, or the exit status a failed start set). Never returns, but to a process inside a method run, once it is told to leave the run
// (the quit then goes on when it has).
void QuitApplication();

// True while n is inside a slice (switched in, or waiting on a request it handed
// the main fiber): it must be neither run nor freed.
bool ProcessIsInSlice(int16_t n);

// Settings resource and presets.
int16_t ReadSchedulerSettings(int16_t id, uint16_t& ticksBetween, uint16_t& minTime, uint16_t& maxTime);
int16_t WriteSchedulerSettings(int16_t id, uint16_t ticksBetween, uint16_t minTime, uint16_t maxTime);
void SchedulerPreset(int16_t preset, uint16_t& ticksBetween, uint16_t& minTime, uint16_t& maxTime);
int16_t FindSchedulerPreset(uint16_t ticksBetween, uint16_t minTime, uint16_t maxTime);
// The structure's settings replace the INI's (ticks between, min, max); writes
// preset 1 when the resource cannot be read.
void ApplyStructureSchedulerSettings();

int16_t AnyProcessReady();
int16_t IdlePoll();
bool PollAndRouteEvent(uint32_t sleep);

void InstallSchedulerPatches();
void RemoveSchedulerPatches();
// The routine an installed patch replaced (null when not patched).
TbEntryRoutine SchedulerSavedEntry(uint16_t trap);

// Busy bits of the engine: the cache manager neither waits for nor touches them.
// Inline, since the engine sets and clears one around every index claim; a bit found
// set makes the caller wait as the priority process, the others running meanwhile.
extern const int16_t& gCacheManagerProcessNumber;
inline bool InCacheManagerProcess()
{
    const int16_t n = gCurrentProcessNumber;
    return n != 0 && n == gCacheManagerProcessNumber;
}
void WaitForBusyBit(const uint8_t& byte, uint8_t mask);
inline void WaitAndSetBusyBit(uint8_t* bitmap, int32_t bit)
{
    if (InCacheManagerProcess() || !bitmap || bit < 0)
        return;
    const uint8_t mask = uint8_t(0x80u >> (bit & 7));
    uint8_t& byte = bitmap[bit >> 3];
    if (byte & mask) [[unlikely]]
        WaitForBusyBit(byte, mask);
    byte |= mask;
}
inline void ClearBusyBit(uint8_t* bitmap, int32_t bit)
{
    if (InCacheManagerProcess() || !bitmap || bit < 0)
        return;
    bitmap[bit >> 3] &= uint8_t(~(0x80u >> (bit & 7)));
}
// A busy bit held for a scope: WaitAndSetBusyBit at the start, ClearBusyBit at the end.
class BusyBitHeld {
public:
    BusyBitHeld(uint8_t* bitmap, int32_t bit)
    {
        if (InCacheManagerProcess() || !bitmap || bit < 0)
            return;
        mask_ = uint8_t(0x80u >> (bit & 7));
        byte_ = &bitmap[bit >> 3];
        if (*byte_ & mask_) [[unlikely]]
            WaitForBusyBit(*byte_, mask_);
        *byte_ |= mask_;
    }
    ~BusyBitHeld()
    {
        if (byte_ != nullptr)
            *byte_ &= uint8_t(~mask_);
    }
    BusyBitHeld(const BusyBitHeld&) = delete;
    BusyBitHeld& operator=(const BusyBitHeld&) = delete;

private:
    uint8_t* byte_ = nullptr;
    uint8_t mask_ = 0;
};
void WaitWhileCacheSlotIs(void* const* slot, const void* object);
void ChangeUpdateDepth(bool decrement);
void SetProcessInDebugger(int16_t n, bool on);
