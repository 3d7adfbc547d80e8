// The language runtime's per-process state: the variable tables of the running method
// and of the process, the OK code and the stop code, the pending variable access, what
// the last variable read reported, and the end token the token readers point to.
//
// Each process has its own state; the scheduler's switch swaps it (a slot of the
// per-process globals, installed by StartLanguageRuntime). The main fiber has a state
// of its own. A process's tables are released when its entry is freed.
#pragma once

#include "language/runtime/CompiledMode.h"
#include "language/runtime/VariableRefs.h"
#include "toolbox/Types.h"

#include <string>
#include <vector>

#include <cstdint>

class V7QVariables;

inline constexpr int16_t kPendingBuilderCommand = 18;

struct LanguageProcessState {
    V7QVariables* localTable = nullptr;    // of the running method, not owned here
    V7QVariables* processTable = nullptr;  // owned, made at first use
    int16_t okCode = 0;
    int16_t stopCode = 0;
    int16_t lastLanguageError = 0;
    // Pending access through a variable reference.
    uint8_t pendingScope = 0;
    int32_t pendingIndex = -1;
    int32_t pendingSecondIndex = -1;
    // What the last variable read reported.
    bool lastReadFixedType = false;
    // The single end-of-statement token the readers hand out past the end of a line.
    uint8_t endToken[2] = {8, 0};

    // The interpreter. The stop code is the process's last error: a non-zero value
    // stops every running method loop.
    struct RunContext* runContext = nullptr;
    // The name the next method run takes (a project method called by name).
    std::string nextRunName;
    bool internalDialogs = false;       // runs the program's own dialogs (their methods)
    // The dialog scope: a dialog's set is the process table, and a full switch is forced
    // even so; the table that was current before the first dialog scope and its hooks.
    bool dialogSetCurrent = false;
    bool dialogForceSwitch = false;
    V7QVariables* outerTable = nullptr;
    CompiledVariableHooks outerHooks;
    CompiledVariableHooks compiledHooks;
    bool handlerInstalled = false;      // an error-handler method is installed
    bool handlerStarting = false;       // the next method run is that handler
    bool handlerPending = false;        // an error that stops nothing waits for the handler
    uint8_t handlerName[32] = {};
    int16_t handlerCode = 0;            // the code waiting for the handler
    int16_t handlerNesting = 0;         // handler runs in progress
    int32_t stackAdjustment = 0;        // 4,000 while the handler runs for a stack overflow
    bool abortRequested = false;        // the process was told to stop
    bool beingKilled = false;
    bool interruptPending = false;      // the user interrupted the process
    bool dialogsAllowed = true;
    // While dialogs are not allowed, an alert, a confirmation, a request or a message
    // goes to the error stream with the method and line instead (a method run by URL:
    // nobody is at the screen to answer it), answered as cancelled where it asks.
    bool dialogsToErrorStream = false;
    bool noErrorDialog = false;         // an error stops the method without its dialog
    bool noUserInterface = false;
    bool noUserInterfaceOverride = false;
    bool aborting = false;
    bool quitting = false;
    int32_t currentElementIndex = -1;   // of the last variable operand
    // The process's current window (its toolbox window id, 0 none) and where the next
    // message goes in it (pixels).
    uint32_t currentWindowId = 0;
    int16_t messageX = 0;
    int16_t messageY = 0;
    uint32_t callScopedWord = 0;
    uint32_t callFrameCounter = 0;
    // The pointer block of the variable of the form object whose method runs (all
    // zeros when none).
    uint8_t objectPointer[42] = {};
    // The running command's criteria or formulas: the pieces of its line cut at the
    // separators (token lines, owned by the call that reads them); null when none.
    const std::vector<Handle>* commandPieces = nullptr;
    // The variable a query's count goes to when the process's query destination is a
    // variable (the engine's destination points here).
    VariableRef queryCountTarget{};
    // A command a report builder handed to the process instead of performing it, and
    // the pending-action code that says so (kPendingBuilderCommand).
    int32_t pendingCommand = 0;
    int16_t pendingAction = 0;
    // The two flags a method sets and reads for its process.
    bool processFlags[2] = {};
    // A long and a list of entries kept per process for the layers that use them; the
    // language only answers them.
    struct ListEntry {
        uint8_t byte = 0;
        int32_t count = 0;
        int32_t firstLong = 0;
    };
    int32_t processLong = 0;
    std::vector<ListEntry> processList;
    // The environment pairs the next launched program gets (names and values, the
    // language's text); the launch empties both.
    std::vector<std::string> launchNames;
    std::vector<std::string> launchValues;
    // Words the dispatcher itself keeps (numbers 46, 175/181, 364, 397, 672).
    int16_t dispatcherWord = 0;
    bool dispatcherFlag = false;
    uint8_t dispatcherByte = 0;
};

// The running process's state. The state found last is kept until the next process
// switch (the per-process slot forgets it), so most calls cost one load.
LanguageProcessState& CurrentLanguageProcessLookup();
// The running process's state when it has one, or the language's runtime is started
// (which frees a process's state with the process); else null, and nothing is made.
LanguageProcessState* KeptLanguageProcess();
extern LanguageProcessState* gRunningLanguageState;
inline LanguageProcessState& CurrentLanguageProcess()
{
    return gRunningLanguageState ? *gRunningLanguageState : CurrentLanguageProcessLookup();
}
// The process table of the current process, made when first asked for; null only when
// memory ran out.
V7QVariables* ProcessVariables();
// The language state of a process by number (0 the main fiber); null when the process
// has none yet and `make` is false.
LanguageProcessState* LanguageProcessOf(int16_t process, bool make);
// The one interprocess table of the program (made at first use).
V7QVariables* InterprocessVariables();
// A database closed without quitting: the next one starts with no interprocess
// variables (entries remembered from the old table no longer match its generation).
void FreshInterprocessVariables();
// Frees the interprocess table and the main fiber's process table (shut-down, tests).
void ReleaseLanguageGlobals();

// Runtime errors raised at the current line of the running method. The interpreter
// installs the hook (the runtime error dialog); without one the number goes into the
// process's stop code and the language error word. `silent` marks a raise that is
// only logged.
struct LanguageErrorHook {
    void (*raised)(int16_t code, int16_t osError, bool silent) = nullptr;
};
LanguageErrorHook& TheLanguageErrorHook();
void RaiseRuntimeErrorHere(int16_t code, int16_t osError = 0);
void RaiseSilentLanguageError(int16_t code, int16_t osError = 0);

// Installs the language runtime at the program's start: the per-process state slot
// and the runtime services the lower layers call.
void StartLanguageRuntime();
