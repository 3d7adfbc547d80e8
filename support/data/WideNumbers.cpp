// Wide numbers.
#include "support/data/WideNumbers.h"

bool WideGreater(const WideNumber& a, const WideNumber& b)
{
    if (a.high != b.high)
        return a.high > b.high;
    return a.low > b.low;
}

bool WideEqual(const WideNumber& a, const WideNumber& b)
{
    return a.high == b.high && a.low == b.low;
}

void WideIncrement(WideNumber& a)
{
    if (++a.low == 0)
        a.high = int32_t(uint32_t(a.high) + 1u);
}
