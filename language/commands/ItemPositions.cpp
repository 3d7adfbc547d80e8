/*
 * Converts codes to item positions and finds a position's neighbours, keeping no state. Positions
 * run in the order 1, the second group from 13, 2, the first group from 3, then 0.
 */
#include "language/commands/ItemPositions.h"

int16_t CodeToItemPosition(int16_t code, int16_t n, int16_t m)
{
    const int32_t c = code;
    if (c == 0)
        return 2;
    if (c == 100)
        return 0;
    if (c == 200)
        return 1;
    if (c >= 201 && c <= 200 + int32_t(m))
        return int16_t(c - 188);
    // Codes run against positions here: with n = 3, 300 gives 5 and 302 gives 3.
    if (c >= 300 && c <= 299 + int32_t(n))
        return int16_t(int32_t(n) - c + 302);
    return -1;
}

// Yields the preceding position: with a = 2, 0 gives 4, 4 gives 3 and 3 gives 2.
int16_t ItemPositionToCode(int16_t position, int16_t a, int16_t b)
{
    const int32_t p = position;
    switch (p) {
    case 0: return a != 0 ? int16_t(a + 2) : int16_t(2);
    case 1: return -1;
    case 2: return b != 0 ? int16_t(b + 12) : int16_t(1);
    case 3: return 2;
    case 13: return 1;
    default: break;
    }
    if ((p > 3 && p <= int32_t(a) + 2) || (p > 13 && p <= int32_t(b) + 12))
        return int16_t(p - 1);
    return -1;
}

int16_t NextItemPosition(int16_t position, int16_t a, int16_t b)
{
    const int32_t p = position;
    switch (p) {
    case 0: return -1;
    case 1: return b != 0 ? int16_t(13) : int16_t(2);
    case 2: return a != 0 ? int16_t(3) : int16_t(0);
    default: break;
    }
    if ((p > 2 && p <= int32_t(a)) || (p > 13 && p < int32_t(b) + 11))
        return int16_t(p + 1);
    if (p == int32_t(b) + 12)
        return 2;
    // The first group's last item leads to 0, which has no successor.
    if (p == int32_t(a) + 2)
        return 0;
    return -1;
}
