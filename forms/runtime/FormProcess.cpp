// The form runtime's per-process globals.
#include "forms/runtime/FormProcess.h"

#include "app/ProcessGlobals.h"

#include <cstring>
#include <type_traits>

namespace {

// The live copy of the form runtime's globals. A process switch copies its bytes out and in, so
// references from CurrentFormProcess stay valid while the values behind them change with the
// process.
FormProcessGlobals gLive;
static_assert(std::is_trivially_copyable_v<FormProcessGlobals>);

} // namespace

FormProcessGlobals& CurrentFormProcess() { return gLive; }

void RegisterFormProcessSlot()
{
    ProcessGlobalSlot slot;
    slot.name = "forms";
    slot.size = sizeof(FormProcessGlobals);
    slot.save = [](void* copy) { std::memcpy(copy, &gLive, sizeof gLive); };
    slot.restore = [](const void* copy) { std::memcpy(&gLive, copy, sizeof gLive); };
    slot.free = [](void*) {};
    RegisterProcessGlobalSlot(slot);
}
