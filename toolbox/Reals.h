// Real numbers: rounding to integral values in the layer's rounding direction, the
// two real-to-integer conversions, and the power function.
//
// The two conversions are different operations and stay apart:
// - RealTruncToInt64 truncates toward zero; NaN and values outside the 64-bit range
//   give INT64_MIN (only the top bit set, so its low 32 and 16 bits are 0).
// - RealToLong first rounds in the current direction, then truncates to 64 bits and
//   keeps the low 32; NaN and values beyond the 64-bit range give 0.
// - RealToLong64 rounds the same way and keeps all 64 bits (NaN and values beyond
//   the 64-bit range give 0).
#pragma once

#include <cstdint>

// Rounding-direction codes.
enum : int16_t {
    kTbRoundToNearest = 0,  // halves to even
    kTbRoundUpward = 1,
    kTbRoundDownward = 2,
    kTbRoundTowardZero = 3,
};

// Sets the direction that TbRealRoundToIntegral and RealToLong use; an unknown code
// is ignored. Returns the previous direction. Only the layer's rounding follows it;
// the processor's own mode is left alone.
int16_t TbRealSetRounding(int16_t direction);
int16_t TbRealGetRounding();
double TbRealRoundToIntegral(double value);
double TbRealPower(double base, double exponent);

int64_t RealTruncToInt64(double value);
int32_t RealToLong(double value);
int64_t RealToLong64(double value);
