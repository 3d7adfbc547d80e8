// What the method execution loop and the method callers ask of the debugger: the call
// chain's frames around every call and the break points at every line. Each entry is
// null until the debugger starts, so a run without a debugger tests one word per line.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct RunContext;

struct DebuggerHookServices {
    // A project method is about to be called (by its code number when `byCodeNumber`,
    // else by its position in the method list); the caller pops after the return.
    void (*PushMethodCallFrame)(int16_t number, bool byCodeNumber) = nullptr;
    void (*PopCallFrame)() = nullptr;
    // A table's trigger is about to run; the caller pops after it.
    void (*PushTriggerFrame)(int16_t table) = nullptr;
    // Database method `index` (1 to 10) is about to run; the caller pops after it.
    void (*PushDatabaseMethodFrame)(int16_t index) = nullptr;
    // Code is about to run for a plug-in (`callback` its record, may be null); the
    // caller pops after it.
    void (*PushExternalCallbackFrame)(void* callback) = nullptr;
    // The run's local table is current: the top frame takes the run and gives it its
    // frame id (`RunContext::callFrame`).
    void (*EnterMethodFrame)(RunContext& run) = nullptr;
    void (*LeaveMethodFrame)() = nullptr;
    // Once at the method's start: the id of a break point at its end (line count + 1),
    // 0 for none; the loop hands it to LineHook after the lines and to MethodExit.
    int32_t (*MethodEndBreak)(RunContext& run, int16_t endLine) = nullptr;
    void (*MethodExit)(int32_t endBreak) = nullptr;
    // Before a line with its break marker (`line` its tokens, null at the method's end
    // position); false: the loop resets the marker to 0.
    bool (*LineHook)(RunContext& run, int16_t marker, Handle line) = nullptr;
    // After LineHook: stops the process in the debugger when a stop is requested.
    // `kind` is the line's first token kind, `line` its number (count + 1 at the end).
    void (*StopPoint)(RunContext& run, int32_t line, uint8_t kind) = nullptr;
    // A method's code was loaded (a handle of line handles) or is about to be freed:
    // its break points are planted in it, its temporary ones go with it.
    void (*RegisterCode)(int16_t codeNumber, Handle code) = nullptr;
    void (*ForgetLoadedCode)(Handle code) = nullptr;
    // The current process stops at its first line (a process started while the
    // debugger asked to trace the next one).
    void (*TraceCurrentProcess)() = nullptr;
};

inline DebuggerHookServices gDebuggerHookServices;

// Non-zero while the debugger wants to see every line (a stop is requested in some
// process, or a catch is set); otherwise the loop calls LineHook only for a line that carries a marker.
inline int32_t gDebuggerAttention = 0;
// Set by the debugger's step into new process: the next method process the
// execute-method dialog starts is traced from its start (the start clears it).
inline bool gTraceNextProcess = false;
// The break points the debugger holds: while there are none and no stop is requested,
// a call may still be worked out without a run of its own.
inline int32_t gDebuggerBreakPoints = 0;
