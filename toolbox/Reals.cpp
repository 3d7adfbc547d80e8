/*
 * Rounds real numbers in a direction kept in one file-wide variable and converts them to integers.
 * Each conversion checks the range before its cast, because casting a double that does not fit is
 * undefined in C++.
 */
#include "toolbox/Reals.h"

#include <cmath>

namespace {

int16_t gDirection = kTbRoundToNearest;

// 2 to the 63rd is exact as a double while INT64_MAX is not, so the upper bound is tested with
// "less than".
constexpr double kTwo63 = 9223372036854775808.0;

// True when v truncates to a value inside the 64-bit range.
bool FitsInt64(double v) { return v >= -kTwo63 && v < kTwo63; }

double NearestEven(double v)
{
    double down = std::floor(v);
    double diff = v - down;  // exact for every double
    if (diff > 0.5)
        return down + 1.0;
    if (diff < 0.5)
        return down;
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3,
    // which is odd, so it gives -2.
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

}  // namespace

int16_t TbRealSetRounding(int16_t direction)
{
    int16_t old = gDirection;
    if (direction >= kTbRoundToNearest && direction <= kTbRoundTowardZero)
        gDirection = direction;
    return old;
}

int16_t TbRealGetRounding() { return gDirection; }

double TbRealRoundToIntegral(double value)
{
    if (!std::isfinite(value))
        return value;
    switch (gDirection) {
    case kTbRoundUpward:
        return std::ceil(value);
    case kTbRoundDownward:
        return std::floor(value);
    case kTbRoundTowardZero:
        return std::trunc(value);
    default:
        return NearestEven(value);
    }
}

double TbRealPower(double base, double exponent) { return std::pow(base, exponent); }

int64_t RealTruncToInt64(double value)
{
    if (std::isnan(value) || !FitsInt64(value))
        return INT64_MIN;
    return int64_t(value);
}

int32_t RealToLong(double value)
{
    // Rounding comes before the range check, and larger values wrap: 4294967297.0 gives 1.
    double r = TbRealRoundToIntegral(value);
    if (std::isnan(r) || !FitsInt64(r))
        return 0;
    // The low 32 bits of the 64-bit integer.
    return int32_t(uint32_t(uint64_t(int64_t(r))));
}

int64_t RealToLong64(double value)
{
    double r = TbRealRoundToIntegral(value);
    if (std::isnan(r) || !FitsInt64(r))
        return 0;
    return int64_t(r);
}
