// The call chain of a process: one frame for every piece of interpreted code running in
// it, oldest first. Callers push a frame before a call and pop it after the return; the
// method execution loop completes the top frame when the method starts and clears it
// when it ends. The chain is kept only for interpreted code: while compiled code runs
// every push, pop, entry and exit returns at once.
//
// A frame's id is the chain's change stamp when its method started; a reference to a
// local variable carries that id, and the frame's table is found again by it while the
// frame lives (GetLocalVariables answers null once it is popped).
#pragma once

#include "language/services/DebuggerHookServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

class ACodeDesc;
class V7QVariables;
struct RunContext;

struct CallFrame {
    RunContext* run = nullptr;       // null before the method starts and after it ended
    uint32_t id = 0;                 // the stamp at the method's start; 0 before
    V7QVariables* locals = nullptr;  // saved while a callee runs
    ACodeDesc* descriptor = nullptr; // owned by the frame
    Handle callContext = nullptr;    // the run's caller context at its start
};

struct DebugProcess;

class AStack {
public:
    explicit AStack(DebugProcess* owner);
    ~AStack();
    AStack(const AStack&) = delete;
    AStack& operator=(const AStack&) = delete;

    // Each answers the new change stamp; PopFrame, EnterMethod and LeaveMethod answer -1
    // on an empty chain and change nothing.
    int32_t PushFrame(ACodeDesc* descriptor);
    int32_t PopFrame();
    int32_t EnterMethod(RunContext* run);
    int32_t LeaveMethod();

    int32_t Count() const { return int32_t(fFrames.size()); }
    // Index 0 is the oldest. Out of range: false, with every pointer of `out` null.
    bool GetFrame(int32_t index, CallFrame& out);
    bool FindFrameOfRun(const RunContext* run, CallFrame& out);
    V7QVariables* LocalsOfRun(const RunContext* run);
    V7QVariables* GetLocalVariables(uint32_t id);
    uint32_t TopFrameId() const { return fFrames.empty() ? 0 : fFrames.back().id; }
    int32_t Stamp() const { return fStamp; }

    // Reason 1 (the TRACE command) is ignored while the ignore-trace flag is set; any
    // other request clears that flag. The text is the descriptor's stop reason, else
    // item reason + 1 of list 870.
    void RequestStop(int16_t reason, class ATraceDesc* descriptor);
    // `out` a Pascal string of `capacity` bytes.
    void GetStopReason(StringPtr out, int16_t capacity) const;
    void ClearStopReason();
    void NoteStackSpace(int32_t freeBytes);
    int32_t LowestStack() const { return fLowestStack; }

    bool IgnoreTrace() const { return fIgnoreTrace; }
    void SetIgnoreTrace(bool on) { fIgnoreTrace = on; }
    DebugProcess* Owner() const { return fOwner; }

private:
    std::vector<CallFrame> fFrames;
    int32_t fStamp = 0;
    Handle fStopReason = nullptr;
    DebugProcess* fOwner;
    int32_t fLowestStack = -1;
    bool fIgnoreTrace = false;
};

// What the debugger keeps of each process (the fields of the process record it owns).
struct DebugProcess {
    int16_t number = 0;
    AStack* chain = nullptr;
    bool inDebugger = false;
    // Set by LineHook when this very line's marker asked for the stop.
    bool stopByMarker = false;
    uint32_t returnTicks = 0;
    // The debugger window: the current one (shown at a stop), the one hidden since the
    // process showed other user interface, and the pane states kept while it lives.
    class ADebugWindow* debugWindow = nullptr;
    class ADebugWindow* hiddenDebugWindow = nullptr;
    Handle layoutState = nullptr;
    Handle watchState = nullptr;

    // The stop-requested flag; the loop looks at every line while one is set.
    bool StopRequested() const { return fStopRequested; }
    void SetStopRequested(bool on)
    {
        if (on != fStopRequested) {
            fStopRequested = on;
            gDebuggerAttention += on ? 1 : -1;
        }
    }

private:
    bool fStopRequested = false;
};

// The current process's record, made at its first use (its chain with it).
DebugProcess& CurrentDebugProcess();
// The record of a live process, null when it has none yet.
DebugProcess* DebugProcessOf(int16_t process);
AStack* CurrentCallChain();
// A measure of the running process's free stack: kept by its chain as the lowest seen,
// while the break manager counts a live process (a process without a chain gets none).
void NoteCurrentStackSpace(intptr_t freeBytes);
// Frees the records of every process (shut-down, tests).
void ForgetDebugProcesses();
// At a process's end: its chain and record go.
void DropDebugProcess(int16_t process);
// Called for each record that goes (its debugger window goes with it).
extern void (*gDropDebugWindow)(DebugProcess& record);

// Whether compiled code runs: every chain operation is skipped then.
extern bool (*gDebuggerCompiledMode)();

// The process-level pushes: each makes the frame's descriptor and pushes it on the
// current process's chain; each answers the stamp (0 in compiled mode).
int32_t PushMethodCallFrame(int16_t number, bool byCodeNumber);
int32_t PushMethodNameFrame(ConstStringPtr name);
int32_t PushDatabaseMethodFrame(int16_t kind);
int32_t PushTableFormulaFrame(Handle table);
int32_t PushTriggerFrame(Handle table);
int32_t PushExternalCallbackFrame(void* callback);
int32_t PushExpressionFrame(Handle tokens);
// Pushes a descriptor made by the caller (taken over, also in compiled mode).
int32_t PushDescriptorFrame(ACodeDesc* descriptor);
int32_t PopCallFrame();
void EnterMethodFrame(RunContext& run);
void LeaveMethodFrame();
