/*
 * Packs and unpacks rows of bytes as repeats and literal stretches. Packing looks for a repeat at
 * each position and otherwise gathers literals up to the next repeat worth coding; unpacking reads
 * a count byte at a time and acts on its sign. Both work on local pointers and store them back at
 * the end, so a caller can go row by row with the same two variables.
 */
#include "toolbox/PackBits.h"

#include <algorithm>
#include <cstring>

void TbPackBits(const uint8_t** source, uint8_t** dest, int16_t count)
{
    if (!source || !dest || !*source || !*dest || count <= 0)
        return;
    const uint8_t* s = *source;
    const uint8_t* end = s + count;
    uint8_t* d = *dest;
    while (s < end) {
        // A run of three or more equal bytes is worth a repeat.
        const uint8_t* run = s + 1;
        while (run < end && *run == *s && run - s < 128)
            ++run;
        // The count is 1 minus the run length: 3 gives -2, and the longest run, 128, gives -127.
        // Pairs stay literal.
        if (run - s >= 3) {
            *d++ = uint8_t(int8_t(1 - (run - s)));
            *d++ = *s;
            s = run;
            continue;
        }
        const uint8_t* lit = s;
        while (lit < end && lit - s < 128) {
            if (lit + 2 < end && lit[0] == lit[1] && lit[1] == lit[2])
                break;
            ++lit;
        }
        *d++ = uint8_t(lit - s - 1);
        std::memcpy(d, s, size_t(lit - s));
        d += lit - s;
        s = lit;
    }
    *source = s;
    *dest = d;
}

int32_t TbUnpackBits(const uint8_t** source, const uint8_t* sourceEnd, uint8_t** dest, int16_t count)
{
    if (!source || !dest || !*source || !*dest || count <= 0)
        return 0;
    const uint8_t* s = *source;
    uint8_t* d = *dest;
    uint8_t* dEnd = d + count;
    while (d < dEnd && s < sourceEnd) {
        int8_t n = int8_t(*s++);
        if (n == -128)
            continue;
        if (n >= 0) {
            int32_t len = std::min<int32_t>(int32_t(n) + 1, int32_t(std::min(dEnd - d, sourceEnd - s)));
            std::memcpy(d, s, size_t(len));
            d += len;
            s += n + 1 > len ? len : n + 1;
            if (len < n + 1)
                break;
        } else {
            if (s >= sourceEnd)
                break;
            // The repeated byte is used up even when the run is cut, so the rest of the run is
            // dropped.
            int32_t len = std::min<int32_t>(1 - n, int32_t(dEnd - d));
            std::memset(d, *s++, size_t(len));
            d += len;
        }
    }
    int32_t written = int32_t(d - *dest);
    *source = s;
    *dest = d;
    return written;
}
