// Fixed-point arithmetic: 16.16 Fixed and 2.30 Fract. Results are rounded to the
// nearest representable value, halves upward (toward +infinity); a result beyond
// the 32-bit range saturates to 0x7FFFFFFF or 0x80000000 by its sign, and so does a
// division by zero (0x7FFFFFFF for a zero or positive dividend).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

constexpr Fixed kFixedOne = 0x00010000;
constexpr Fract kFractOne = 0x40000000;
constexpr Fixed kFixedMax = 0x7FFFFFFF;
constexpr Fixed kFixedMin = int32_t(0x80000000);

Fixed TbFixedMultiply(Fixed a, Fixed b);
Fixed TbFixedDivide(Fixed dividend, Fixed divisor);
// The quotient of two integers as a Fixed.
Fixed TbFixedQuotient(int32_t numerator, int32_t denominator);
// The nearest integer, halves upward.
int32_t TbFixedToInt(Fixed a);
// Sine and cosine of an angle in radians (Fixed), as Fract.
Fract TbFixedSine(Fixed radians);
Fract TbFixedCosine(Fixed radians);
// Fixed times Fract, as Fixed.
Fixed TbFixedMulFraction(Fixed a, Fract b);

constexpr Fixed TbIntToFixed(int16_t n) { return Fixed(uint32_t(int32_t(n)) << 16); }
