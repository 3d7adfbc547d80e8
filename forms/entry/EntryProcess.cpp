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

bool TableInEntry(int16_t table)
{
    if (table < 0 || table > 255)
        return false;
    return (CurrentEntryProcess().tablesInEntry[table / 8] >> (table % 8)) & 1;
}

bool MarkTableInEntry(int16_t table, bool on)
{
    if (table < 0 || table > 255)
        return false;
    const bool was = TableInEntry(table);
    uint8_t& bits = CurrentEntryProcess().tablesInEntry[table / 8];
    const uint8_t bit = uint8_t(1u << (table % 8));
    bits = on ? uint8_t(bits | bit) : uint8_t(bits & ~bit);
    return was;
}
