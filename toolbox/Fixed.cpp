/*
 * Widens fixed-point operands to 64 bits, rounds the exact product or quotient to the result's
 * scale, and narrows it through Saturate where it could pass 32 bits. Both divisions share
 * DivideScaled, which settles a zero divisor before RoundedDiv can see it. Sine and cosine go
 * through double instead, and ToFract scales them.
 */
#include "toolbox/Fixed.h"

#include <cmath>

namespace {

Fixed Saturate(int64_t v)
{
    if (v > INT32_MAX)
        return kFixedMax;
    if (v < INT32_MIN)
        return kFixedMin;
    return Fixed(v);
}

// floor(n / d) for d > 0.
int64_t FloorDiv(int64_t n, int64_t d)
{
    int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// n / d rounded to nearest, halves upward; |n| below 2^62, d not 0.
int64_t RoundedDiv(int64_t n, int64_t d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // Doubling both sides adds the half exactly even for an odd d: -3 / 2 becomes FloorDiv(-4, 4)
    // = -1, so -1.5 rounds up.
    return FloorDiv(2 * n + d, 2 * d);
}

// The product shifted right by `shift` bits, rounded.
int64_t RoundedShift(int64_t product, int shift) { return (product + (int64_t(1) << (shift - 1))) >> shift; }

Fixed DivideScaled(int64_t scaledDividend, int32_t divisor)
{
    if (divisor == 0)
        return scaledDividend < 0 ? kFixedMin : kFixedMax;
    return Saturate(RoundedDiv(scaledDividend, divisor));
}

Fract ToFract(double v) { return Fract(Saturate(std::llround(v * 1073741824.0))); }

}  // namespace

Fixed TbFixedMultiply(Fixed a, Fixed b) { return Saturate(RoundedShift(int64_t(a) * b, 16)); }

Fixed TbFixedDivide(Fixed dividend, Fixed divisor) { return DivideScaled(int64_t(dividend) * 65536, divisor); }

Fixed TbFixedQuotient(int32_t numerator, int32_t denominator)
{
    return DivideScaled(int64_t(numerator) * 65536, denominator);
}

int32_t TbFixedToInt(Fixed a) { return int32_t(RoundedShift(a, 16)); }

Fract TbFixedSine(Fixed radians) { return ToFract(std::sin(radians / 65536.0)); }

Fract TbFixedCosine(Fixed radians) { return ToFract(std::cos(radians / 65536.0)); }

Fixed TbFixedMulFraction(Fixed a, Fract b) { return Saturate(RoundedShift(int64_t(a) * b, 30)); }
