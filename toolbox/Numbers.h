// Number texts of the toolbox layer: integers to decimal Pascal strings, reals to
// decimal texts in a style and digit count, and the decimal scanner that reads them
// back. Every text here is plain ASCII with "." as the point, whatever the host's
// locale.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// Decimal text with a leading "-" for negative values (`out` 256 bytes).
void TbNumberToPascal(int32_t value, StringPtr out);

// The 4-byte format record of the decimal conversion.
enum : int8_t {
    kTbDecimalFloating = 0,  // one digit, ".", digits - 1 more, "e", the signed exponent
    kTbDecimalFixed = 1,     // the integer digits, ".", `digits` fraction digits
};
struct TbDecimalFormat {
    int8_t style;
    int8_t unused;
    int16_t digits;  // floating: significant digits, cut to 1..40; fixed: 0..40
};
static_assert(sizeof(TbDecimalFormat) == 4, "the format record is 4 bytes");

// The text of `value` in `format`, into the 256-byte Pascal string `out`. A value
// that is not negative starts with a blank, a negative one with "-". The exponent
// has no leading zeros ("e+20", "e-1", "e+0"). Infinities give " INF" or "-INF", a
// NaN " NAN". Digits are correctly rounded (ties to even).
//   {kTbDecimalFloating, 0, 19} of 0.1 gives " 1.000000000000000056e-1".
void TbRealToDecimalText(const TbDecimalFormat& format, double value, StringPtr out);

// The decimal scanner. A decimal text is an optional sign, digits with an optional
// "." (at least one digit on one side of it), then optionally "e" or "E", an
// optional sign and at least one digit. Answers the length of the longest prefix
// of the `length` bytes that is a decimal text, 0 when none is.
int32_t TbDecimalTextScan(const char* text, int32_t length);
// The double nearest to a whole decimal text; false (and 0) when the bytes are not
// exactly one decimal text. Beyond the range of doubles: an infinity or 0 (signed).
bool TbDecimalTextToReal(const char* text, int32_t length, double* value);
