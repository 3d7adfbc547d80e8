// How a stop reaches the debugger window: open or re-show the process's window, run
// its modal loop and hand back the command chosen. The window fills this; while it is
// empty a stop is told on the error stream and the process runs on (and the error
// dialog offers no Trace).
#pragma once

#include <cstdint>
#include <functional>

class AStack;
struct RunContext;

enum : int16_t {
    kDebugAbort = 1,
    kDebugStepInto = 2,
    kDebugStepOut = 4,
    kDebugStepOver = 5,
    kDebugAbortAndEdit = 7,
    kDebugRun = 8,
    // The window's answers that are no button's: run with Shift held (TRACE is ignored
    // until the outermost call ends), and Return (the next line stops again).
    kDebugRunIgnoringTrace = 108,
    kDebugRepeat = 99,
};
// The stop code of abort and edit (abort is the interpreter's -1000).
inline constexpr int16_t kStopAbortAndEdit = 2001;

struct DebuggerStop {
    int16_t process = 0;
    int32_t line = 0;
    RunContext* run = nullptr;
    AStack* chain = nullptr;
    uint8_t reason[256] = {};  // Pascal string
};

struct DebuggerWindowLink {
    std::function<int16_t(const DebuggerStop& stop)> RunStop;
};

DebuggerWindowLink& TheDebuggerWindowLink();
// The command of a stop: the window's, or run on (told) when there is none.
int16_t RunDebuggerStop(const DebuggerStop& stop);
