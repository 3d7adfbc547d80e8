// The international settings of the toolbox layer.
#include "toolbox/Intl.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>

namespace {

Handle gIntl0 = nullptr;

} // namespace

Handle TbIntlResourceGet(int16_t id)
{
    if (id != 0)
        return nullptr;
    // The handle is checked again on each call: one disposed of or emptied elsewhere is replaced
    // by a fresh copy.
    if (gIntl0 != nullptr && TbHandleIsValid(gIntl0) && *gIntl0 != nullptr)
        return gIntl0;
    Handle h = TbHandleNewZeroed(kTbIntl0Size);
    if (h == nullptr)
        return nullptr;
    uint8_t* p = reinterpret_cast<uint8_t*>(*h);
    // The bytes are copied, so changes callers make to the settings leave the resource alone. The
    // pointer p outlives this call because the new handle is neither purgeable nor resized.
    Handle stored = TbResourceGet("itl0"_os, 0);
    if (stored != nullptr && *stored != nullptr && TbHandleGetSize(stored) >= kTbIntl0Size) {
        std::memcpy(p, *stored, kTbIntl0Size);
    } else {
        p[kTbIntlDecimalSeparator] = '.';
        p[kTbIntlThousandsSeparator] = ',';
        p[kTbIntlListSeparator] = ';';
        p[kTbIntlDateOrder] = 0;
        p[kTbIntlDateSeparator] = '/';
        p[kTbIntlTimeSeparator] = ':';
    }
    gIntl0 = h;
    return h;
}

void TbIntlResourceReset()
{
    // A handle already disposed of is only forgotten.
    if (gIntl0 != nullptr && TbHandleIsValid(gIntl0))
        TbHandleDispose(gIntl0);
    gIntl0 = nullptr;
}
