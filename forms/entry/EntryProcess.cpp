// Record entry's per-process globals.
#include "forms/entry/EntryProcess.h"

#include "app/ProcessGlobals.h"

#include <cstring>
#include <type_traits>

namespace {

EntryProcessGlobals gLive;
static_assert(std::is_trivially_copyable_v<EntryProcessGlobals>);

} // namespace

EntryProcessGlobals& CurrentEntryProcess() { return gLive; }

EntryStopRequests& TheEntryStopRequests()
{
    static EntryStopRequests requests;
    return requests;
}

void RegisterEntryProcessSlot()
{
    ProcessGlobalSlot slot;
    slot.name = "entry";
    slot.size = sizeof(EntryProcessGlobals);
    slot.save = [](void* copy) { std::memcpy(copy, &gLive, sizeof gLive); };
    slot.restore = [](const void* copy) { std::memcpy(&gLive, copy, sizeof gLive); };
    slot.free = [](void*) {};
    RegisterProcessGlobalSlot(slot);
}
