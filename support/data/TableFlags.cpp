// Table flags and the data-file stamp.
#include "support/data/TableFlags.h"

#include "support/services/RemainingHelperServices.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"

#include <cstring>

namespace {

// The block's bytes when it holds `end` bytes, else null.
uint8_t* TableFlagsBytes(int32_t end)
{
    Handle h = TheRemainingHelperServices().TableFlags();
    if (!h || !*h || TbHandleGetSize(h) < end)
        return nullptr;
    return reinterpret_cast<uint8_t*>(*h);
}

} // namespace

bool MarkTableChanged(int16_t table)
{
    if (table < 1)
        return false;
    int32_t at = int32_t(table) * kTableFlagsEntrySize + kTableFlagsChangedOffset;
    uint8_t* block = TableFlagsBytes(at + 1);
    if (!block)
        return false;
    block[at] = 1;
    TheRemainingHelperServices().MarkStructureChanged();
    return true;
}

int32_t TableFlagsLong(int16_t table)
{
    if (table < 1)
        return 0;
    int32_t at = int32_t(table) * kTableFlagsEntrySize + kTableFlagsLongOffset;
    const uint8_t* block = TableFlagsBytes(at + 4);
    int32_t value = 0;
    if (block)
        std::memcpy(&value, block + at, 4);
    return value;
}

void RefreshDataFileStamp()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    if (s.StampSuppressed())
        return;
    uint8_t* block = TableFlagsBytes(kTableFlagsStamp + 4);
    if (!block)
        return;
    if (block[kTableFlagsStampRequest] != 0) {
        // Unsigned, so that the product wraps instead of overflowing.
        uint32_t stamp = uint32_t(uint16_t(TbRandomNext())) * TbTicksGet();
        std::memcpy(block + kTableFlagsStamp, &stamp, 4);
        block[kTableFlagsStampRequest] = 0;
    }
    block[kTableFlagsChanged] = 0;
}
