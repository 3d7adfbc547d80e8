// What the language runtime asks of the debugger: the local variables of a method
// call that is still on the process's call stack. Filled when the debugger starts;
// until then no call frame is known.
#pragma once

#include <cstdint>
#include <functional>

class V7QVariables;

struct DebuggerFrameServices {
    // The local table of the call frame, or null when that frame does not exist.
    std::function<V7QVariables*(uint32_t callFrame)> GetLocalVariables = [](uint32_t) -> V7QVariables* {
        return nullptr;
    };
};

inline DebuggerFrameServices gDebuggerFrameServices;
