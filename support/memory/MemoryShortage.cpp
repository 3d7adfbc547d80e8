/*
 * Answers the toolbox's calls for memory by emptying caches until a goal is met, with a reserve
 * block held back for the worst case. One state record, built on first use, serves every function
 * here. StartMemoryShortageHandler must run first, because the handler returns 0 until the start
 * marker is set. A round passes through ReleaseCaches, then perhaps GiveUpReserve, and ends with a
 * compaction. RenewMemoryReserve later rebuilds the reserve once the shortage has aged.
 */
#include "support/memory/MemoryShortage.h"

#include "support/services/ShellServices.h"
#include "framework/services/DebuggerServices.h"
#include "support/services/ToolboxEditorServices.h"
#include "support/services/CodeServices.h"
#include "support/services/WebServices.h"
#include "framework/services/StorageServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"

#include <algorithm>

namespace {

// Any value that a zero-initialised global does not hold.
constexpr uint32_t kStartMarker = 0x37514D48;
// Extra asked of the first storage purge beyond the rest.
constexpr int32_t kPurgeSlack = 2500;
// The layer call that ends a round: "as much as you can".
constexpr int32_t kCompactEverything = 1000000000;

struct ShortageState {
    uint32_t startMarker = 0;
    int32_t minimum = kShortageMinimum;
    Handle reserve = nullptr;
    bool wasShort = false;
    bool running = false;
    uint32_t lastShortage = 0;
    MemoryAlertRunner alert;
};

ShortageState& S()
{
    static ShortageState state;
    return state;
}

void RunMemoryAlert()
{
    if (S().alert)
        S().alert(kMemoryAlertDialog);
    else
        RunSimpleAlert(kMemoryAlertDialog);
}

// Bytes a service says it freed: a negative answer counts as nothing.
int64_t Freed(int32_t bytes) { return std::max<int32_t>(bytes, 0); }

// What is still to be freed, never below 0: a goal of 65536 with 60000 freed leaves 5536.
int32_t Rest(int64_t goal, int64_t total) { return int32_t(std::clamp<int64_t>(goal - total, 0, INT32_MAX)); }

// Frees the caches in their order; answers the total they report.
int64_t ReleaseCaches(int32_t goal)
{
    int64_t total = Freed(gToolboxEditorServices.ReleasePictureCache(goal));
    if (total >= goal)
        return total;
    total += Freed(gCodeServices.ReleaseIconCache(Rest(goal, total)));
    if (total >= goal)
        return total;
    // Added in 64 bits and then capped, so a huge goal cannot overflow. A rest of 5536 asks for
    // 8036.
    int32_t purgeWanted = int32_t(std::min<int64_t>(int64_t(Rest(goal, total)) + kPurgeSlack, INT32_MAX));
    total += Freed(gStorageServices.PseudoPurgeResources(purgeWanted));
    if (total >= goal)
        return total;

    ShortagePluginHooks& plugins = gShortagePluginHooks;
    if (plugins.PluginsLoaded() && plugins.HostNotificationCallback) {
        plugins.HostNotificationCallback(kMemoryShortMessage);
        total += Freed(gStorageServices.PseudoPurgeResources(Rest(goal, total)));
    }
    total += Freed(gWebServices.ReleaseWebCache());
    total += Freed(gWebServices.EndIdleWebProcesses());
    // The plug-ins report only that something was freed, not how much, so a positive answer counts
    // as the goal met with 10 bytes over.
    if (total < goal && plugins.CallPlugins(kPluginFreeMemorySelector, 0) > 0)
        total = int64_t(goal) + 10;
    total += Freed(gDebuggerServices.ReleaseDebuggerMemory(int32_t(std::min<int64_t>(total, INT32_MAX)), goal));
    return total;
}

// The last resort: the reserve goes and the user is told, with the interrupt key's
// process kept out of the alert's way.
int64_t GiveUpReserve()
{
    ShortageState& s = S();
    // The size has to be read before the handle is disposed. The block goes before the alert runs,
    // so that the alert can use the memory.
    int64_t freed = TbHandleGetSize(s.reserve);
    TbHandleDispose(s.reserve);
    s.reserve = nullptr;

    int16_t interruptProcess = gShellServices.GetKeyInterruptProcess();
    gShellServices.SetKeyInterruptProcess(0);
    RunMemoryAlert();
    gShellServices.SetKeyInterruptProcess(interruptProcess);
    s.wasShort = true;
    return freed;
}

} // namespace

int32_t MemoryShortageHandler(int32_t needed)
{
    ShortageState& s = S();
    if (s.startMarker != kStartMarker)
        return 0;
    // Recorded before the test for a nested call, so a shortage inside a running round also
    // restarts the wait of RenewMemoryReserve.
    s.lastShortage = TbTicksGet();
    int32_t goal = std::max(needed, s.minimum);
    if (s.running || goal <= 0)
        return 0;
    bool alertAllowed = MemoryAlertAllowed();
    s.running = true;

    int64_t total = ReleaseCaches(goal);
    // Compared with the request, not the goal: 2000 bytes freed for a request of 1000 keep the
    // reserve, although the goal of 65536 was missed.
    if (alertAllowed && total < needed && s.reserve != nullptr && gShellServices.NoAlertWord() == 0)
        total += GiveUpReserve();

    TbGrowZoneCompact(kCompactEverything);
    s.running = false;
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

void StartMemoryShortageHandler()
{
    ShortageState& s = S();
    s.startMarker = kStartMarker;
    s.minimum = kShortageMinimum;
    TbGrowZoneSet(MemoryShortageHandler);
    // A second start keeps the reserve it finds instead of losing the handle.
    if (s.reserve == nullptr)
        s.reserve = TbHandleNew(kMemoryReserveSize);
    SetMemoryAlertAllowed(true);
}

void StopMemoryShortageHandler()
{
    ShortageState& s = S();
    TbGrowZoneSet(nullptr);
    s.startMarker = 0;
    TbHandleDispose(s.reserve);
    s.reserve = nullptr;
    s.wasShort = false;
    s.running = false;
    s.lastShortage = 0;
}

bool RenewMemoryReserve()
{
    ShortageState& s = S();
    // The unsigned difference stays right when the tick counter wraps past zero.
    if (s.reserve != nullptr || s.running || TbTicksGet() - s.lastShortage <= kReserveRenewDelay)
        return false;
    // The probe is silent and leaves LastError alone: the scheduler runs this between
    // processes.
    bool alertAllowed = MemoryAlertAllowed();
    SetMemoryAlertAllowed(false);
    // The probe is twice the size of the reserve, so the reserve comes back only when about as
    // much again would remain free.
    Handle probe = TbHandleNew(kReserveProbeSize);
    if (probe != nullptr) {
        TbHandleDispose(probe);
        s.reserve = TbHandleNew(kMemoryReserveSize);
    }
    SetMemoryAlertAllowed(alertAllowed);
    // The reserve can still be missing here, after a failed probe or a failed allocation;
    // MemoryWasShort then stays set and a later call tries again.
    if (s.reserve == nullptr)
        return false;
    s.wasShort = false;
    return true;
}

Handle MemoryReserve() { return S().reserve; }

bool MemoryWasShort() { return S().wasShort; }

uint32_t LastShortageTicks() { return S().lastShortage; }

bool MemoryShortageRunning() { return S().running; }

void SetShortageMinimum(int32_t bytes) { S().minimum = bytes; }

void SetMemoryAlertRunner(MemoryAlertRunner runner) { S().alert = std::move(runner); }
