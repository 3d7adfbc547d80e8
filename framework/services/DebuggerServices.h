// What the layers below ask of the debugger. Filled when it starts; until then there
// is no debugger to tell or to release.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

struct DebuggerServices {
    // A handle (or handle list) is about to be freed: the break manager drops its
    // references to it.
    std::function<void(Handle goingAway)> NotifyBreakManager = [](Handle) {};
    // Frees debugger caches; answers the bytes freed.
    std::function<int32_t(int32_t freedSoFar, int32_t bytesWanted)> ReleaseDebuggerMemory =
        [](int32_t, int32_t) -> int32_t { return 0; };
};

inline DebuggerServices gDebuggerServices;
