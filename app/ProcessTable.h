// The process table: one entry per language process, each running on a fiber of
// the one program thread. The scheduler knows a process by its entry number, its
// 1-based position in the table; 0 stands for the main fiber, which runs the
// scheduler and is not a process.
//
// - Entries are never removed, only marked free (`alive` 0) and reused, first free
//   first. They live in chunks that never move, so a pointer to an entry held by a
//   suspended process stays valid while the table grows.
// - `fiber`, `eventQueue` and `menuBar` are set while `alive` is 1.
// - Every call taking an entry number does nothing, or answers 0, null, false or
//   -100, for a number outside 1..count.
// - The entry lives only in memory: pointer fields are native width, the fields
//   keep their order and meaning.
#pragma once

#include "app/ProcessDragRecord.h"
#include <cstdint>

class Fiber;
class V7QEvent;
class V7QEventQueue;
class V7QMenuBar;

// The per-process globals kept in the entry while the process is switched out.
// Which globals they are, and their copying, belong to the per-process globals
// module (through the scheduler's save and restore hooks).
struct ProcessSavedGlobals {
    void* taskUser = nullptr;     // the process's per-process record
    void* variableArea = nullptr; // its compiled-code variable area
    int32_t codePosition = 0;     // the interpreter's saved code position
    void* more = nullptr;         // the rest, owned by the per-process globals module
};

struct ProcessEntry {
    uint8_t paused = 0;
    uint8_t alive = 0;
    uint8_t waitsForEvent = 0;
    uint8_t hidden = 0;
    uint8_t finished = 0;
    uint32_t switchInTicks = 0;
    uint32_t totalTicks = 0;
    uint32_t delayTicks = 0;
    uint32_t delayStartTicks = 0;
    uint32_t recentTicks = 0;
    int16_t modalCount = 0;
    uint16_t halfRate = 0;
    int32_t* ioCountPtr = nullptr; // waits until *ioCountPtr <= 0
    int16_t* flagPtr = nullptr;    // waits until *flagPtr == 0
    // Set while the process waits in a loop of its own (for other processes'
    // transactions): it runs, but its state reads as waiting for a flag.
    uint8_t waitMarker = 0;
    Fiber* fiber = nullptr;
    uintptr_t stackLimit = 0;
    uint32_t sliceTicks = 0;
    uint32_t pollsSinceEvent = 0;
    uint32_t lastEventTicks = 0;
    int32_t noSwitchCount = 0;
    V7QMenuBar* menuBar = nullptr; // retained
    uint8_t inWindowHandler = 0;
    uint8_t inMainCallback = 0;
    V7QEventQueue* eventQueue = nullptr; // owned
    V7QEvent* pendingEvent = nullptr;    // retained, or null
    uint16_t eventMask = 0;
    uint8_t lastWasUpdate = 0;
    ProcessSavedGlobals savedGlobals;
    ProcessDragRecord dragRecord;
};

// Process state codes of the language.
enum : int16_t {
    kProcessNoSuch = -100,
    kProcessEnded = -1,
    kProcessExecuting = 0,
    kProcessDelayed = 1,
    kProcessWaitingEvent = 2,
    kProcessWaitingIO = 3,
    kProcessWaitingFlag = 4,
    kProcessPaused = 5,
    kProcessHidden = 6,
};

// Last error of HideProcess when a process shows a dialog window.
inline constexpr int16_t kErrProcessShowsDialog = -9948;

using ProcessProcedure = void (*)();

// The table. Entry numbers 1..count; null for any other.
int16_t ProcessCount();
ProcessEntry* ProcessEntryOf(int16_t n);
// Empty table (scheduler start and a reopen): frees every entry's objects and fiber
// without running any of them. Not while a process runs.
void ResetProcessTable();

// Creates a process that runs `procedure` (which never returns) on a fiber of its
// own, runs its first slice and answers its entry number, 0 on failure. On a process
// fiber the creation is handed to the main fiber; the caller gets the number once
// the new process has run its first slice. `tag` only travels with that request.
int16_t NewProcess(ProcessProcedure procedure, uint32_t sliceTicks, int32_t tag, bool keepResourceFile);

// The running process's entry number (0 on the main fiber): the scheduler's own
// `current`, read in place, since the engine asks for it on nearly every call.
extern const int16_t& gCurrentProcessNumber;
inline int16_t CurrentProcessNumber() { return gCurrentProcessNumber; }
int16_t ProcessState(int16_t n);
void PauseProcess(int16_t n);
// Clears `paused` and the delay; -n resumes n and clears only `paused`.
void ResumeProcess(int16_t n);
bool IsProcessHidden(int16_t n);
void DelayProcess(int16_t n, uint32_t ticks);
uint32_t DelayStartOf(int16_t n);
void SetHalfRate(int16_t n, int32_t value);
uint16_t GetHalfRate(int16_t n);
// `totalTicks`; *io -2 reads `recentTicks`, -1 reads nothing, anything else reads
// and resets it.
uint32_t ProcessTicks(int16_t n, int32_t* io);
// n 0 changes the main fiber's count. Inline, since the engine changes the count
// around every index claim: the main fiber's count and the entry changed last are
// reached in place (entries never move; the table's reset forgets that entry).
extern int16_t& gMainNoSwitchCount;
extern int16_t gNoSwitchEntryNumber;
extern ProcessEntry* gNoSwitchEntry;
void ChangeEntryNoSwitchCount(int16_t n, int delta);
inline void ChangeNoSwitchCount(int16_t n, bool decrement)
{
    const int delta = decrement ? -1 : 1;
    if (n == 0) {
        gMainNoSwitchCount = int16_t(gMainNoSwitchCount + delta);
        return;
    }
    if (gNoSwitchEntry != nullptr && n == gNoSwitchEntryNumber) [[likely]] {
        gNoSwitchEntry->noSwitchCount += delta;
        return;
    }
    ChangeEntryNoSwitchCount(n, delta);
}
int32_t NoSwitchCountOf(int16_t n);
// Record a wait of the current process; the caller then yields until it is met.
void WaitOnFlag(int16_t* flag);
void WaitOnIOCount(int32_t* count);
bool SignalProcessFlag(int16_t n, int16_t value, int16_t* flag);
void ClearFlagWait(int16_t n);
// Bytes of stack left to the running process (or the main fiber) above its limit.
intptr_t RemainingStackSpace();
void* ProcessVariableArea(int16_t n);
// The per-process record of a live process: the one saved in its entry when that
// record names n, else the first record naming n, else null.
void* ProcessTaskUser(int16_t n);
V7QEvent* CurrentPendingEvent();
V7QMenuBar* GetProcessMenuBar(int16_t n);
// Null installs a new empty menu bar.
void SetProcessMenuBar(int16_t n, V7QMenuBar* bar);
void SetKeyInterruptProcess(int16_t n);
int16_t GetKeyInterruptProcess();
// Hides every window of n (not 0 or 1) unless one is a dialog: then the last error
// becomes -9948 and nothing changes.
void HideProcess(int16_t n);

// Frees entry n after its last switch: its windows, menu bar, events and fiber.
void ProcessEntryRelease(int16_t n);
// The same for any valid n but the current process.
void KillProcessEntry(int16_t n);

// The fiber start routine: records the stack limit and runs the procedure.
void ProcessFiberEntry(void* procedure);
