// The international settings of the toolbox layer.
//
// Resource 0 of the settings (the layer's own layout; 32 bytes):
//    0  u8  the decimal separator
//    1  u8  the thousands separator
//    2  u8  the list separator
//    7  u8  the date order: 0 month-day-year, 1 day-month-year, 2 year-month-day,
//           3 month-year-day, 4 day-year-month, 5 year-day-month
//    9  u8  the date separator
//   20  u8  the time separator
// Other bytes are 0. The settings come from an 'itl0' resource 0 of the open
// resource files when one of at least 32 bytes is there when first asked, else they
// are "." "," ";" order 0, "/" and ":".
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

enum : int32_t {
    kTbIntlDecimalSeparator = 0,
    kTbIntlThousandsSeparator = 1,
    kTbIntlListSeparator = 2,
    kTbIntlDateOrder = 7,
    kTbIntlDateSeparator = 9,
    kTbIntlTimeSeparator = 20,
    kTbIntl0Size = 32,
};

// The settings resource `id` (only 0 exists; others answer null). The handle is the
// layer's: callers read it and may change its bytes (the settings change for every
// reader), but never dispose it.
Handle TbIntlResourceGet(int16_t id);
// Forgets the settings, so that the next TbIntlResourceGet builds them anew (tests).
void TbIntlResourceReset();
