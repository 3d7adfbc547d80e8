// Value records.
#include "support/data/ValueRecords.h"

#include "support/services/RemainingHelperServices.h"

#include <cstring>

void CopyValueRecord(void* to, const void* from)
{
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    out[0] = in[0];
    out[1] = in[1];
    auto copy = [&](int32_t offset, int32_t count) { std::memcpy(out + offset, in + offset, size_t(count)); };
    switch (uint8_t kind = in[0]) {
    case 0:
        copy(2, 1);
        break;
    case 1:
    case 13:
        copy(2, 4);
        break;
    case 2:
        TheRemainingHelperServices().CopyReal(in + 2, out + 2);
        break;
    case 3: {
        int16_t count;
        std::memcpy(&count, in + 2, 2);
        // A count that would run past the record is cut to what fits.
        constexpr int16_t kMost = (kValueRecordSize - 4) / 2;
        int16_t n = count < 0 ? 0 : (count > kMost ? kMost : count);
        copy(2, 2);
        copy(4, n * 2);
        break;
    }
    case 9:
    case 26:
    case 35:
        copy(2, 32 + 4);
        copy(38, 1);
        copy(40, 8);
        break;
    case 11:
    case 22:
    case 36:
        copy(2, 32);
        break;
    case 23:
    case 27:
        copy(2, 2 + 82);
        break;
    default:
        if (kind == 8 || kind == 10 || kind >= 37)
            copy(2, kValueRecordSize - 2);
        break;
    }
}
