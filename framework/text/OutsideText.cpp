/*
 * Brings bytes of unknown encoding to Mac Roman. The whole input is tested as UTF-8 first; a
 * single malformed or cut-off sequence sends all of it through the Windows table, one byte for one
 * byte.
 */
#include "framework/text/OutsideText.h"

#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "toolbox/Text.h"

#include <algorithm>

bool IsValidUtf8(const uint8_t* p, int32_t n)
{
    for (int32_t i = 0; i < n;) {
        const uint8_t c = p[i];
        const int32_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // A sequence must end inside the input: E2 82 with n = 2 asks for two more bytes, 0 + 2 >=
        // 2, and fails.
        if (extra < 0 || i + extra >= n)
            return false;
        for (int32_t k = 1; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

std::string SystemTextFromOutsideBytes(const uint8_t* p, int32_t n)
{
    std::string out;
    if (n <= 0)
        return out;
    if (IsValidUtf8(p, n)) {
        VText text;
        text.FromBytes(p, 0, n, kCharSetUtf8);
        out.resize(size_t(n));
        const int32_t written = text.ToBytes(out.data(), n, kCharSetMac);
        out.resize(size_t(std::max(written, 0)));
        return out;
    }
    out.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        out[size_t(i)] = char(kAnsiToMac[p[i]]);
    return out;
}
