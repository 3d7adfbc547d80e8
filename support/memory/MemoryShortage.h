// The memory-shortage handler: the toolbox layer's grow-zone procedure. When an
// allocation cannot be met it frees the application's caches in a fixed order and, as
// the last resort, gives up the 64,000-byte reserve and tells the user.
//
// Release order, each through its subsystem's services:
//   picture cache, icon cache, storage purge (the rest + 2,500), [plug-ins told that
//   memory is short, a second storage purge], web caches and idle web processes,
//   plug-in message -10 (while still short), debugger; then the reserve and the alert.
// The steps stop early once the goal (the larger of the request and 65,536) is met
// after the picture cache, the icon cache or the first purge.
//
// Every cache freed here must tolerate being emptied at any allocation point.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

constexpr int32_t kMemoryReserveSize = 64000;
constexpr int32_t kReserveProbeSize = 128000;
constexpr int32_t kShortageMinimum = 65536;
constexpr int16_t kMemoryAlertDialog = 900;
// A shortage must be this many ticks old before the reserve is made again.
constexpr uint32_t kReserveRenewDelay = 600;
// Message kind the host notification sends to plug-ins: memory is short.
constexpr int16_t kMemoryShortMessage = 6;
// Global plug-in message asking every plug-in to free memory.
constexpr int16_t kPluginFreeMemorySelector = -10;

// Asked for `needed` bytes; answers the bytes it believes it freed (0 before start-up
// and when called again from inside itself).
int32_t MemoryShortageHandler(int32_t needed);

// Start-up: stores the start marker, sets the minimum to 65,536, installs the handler
// as the grow-zone procedure, allocates the reserve and allows the alert.
void StartMemoryShortageHandler();
// The end of a run (and of a test): the grow-zone procedure, the marker and the
// reserve go.
void StopMemoryShortageHandler();
// Run by the scheduler: when the reserve is gone, the handler is idle and the last
// shortage is more than 600 ticks old, a silent probe of 128,000 bytes; when it fits,
// a new reserve, and MemoryWasShort is cleared. True when a reserve was made.
bool RenewMemoryReserve();

Handle MemoryReserve();
// Set once the memory alert has been shown; cleared when the reserve is made again.
bool MemoryWasShort();
// TbTicksGet at the last shortage.
uint32_t LastShortageTicks();
bool MemoryShortageRunning();
void SetShortageMinimum(int32_t bytes);

// The alert of dialog 900: load it, set the arrow cursor, run the modal loop until
// item 1, dispose it. By default RunSimpleAlert (AlertDialogs.h) does it through the
// dialog provider; tests install a recording one.
using MemoryAlertRunner = std::function<void(int16_t dialogId)>;
void SetMemoryAlertRunner(MemoryAlertRunner runner);  // empty = RunSimpleAlert

// What the handler asks of the plug-in host. The engine gateway fills it when it
// loads plug-ins; until then none is loaded.
struct ShortagePluginHooks {
    std::function<bool()> PluginsLoaded = [] { return false; };
    // Empty while the host's notification callback is not set.
    std::function<void(int16_t messageKind)> HostNotificationCallback;
    // Sends a global plug-in message (plug-in 0 = all); a positive answer means freed.
    std::function<int32_t(int16_t selector, int16_t plugin)> CallPlugins = [](int16_t, int16_t) -> int32_t {
        return 0;
    };
};
inline ShortagePluginHooks gShortagePluginHooks;
