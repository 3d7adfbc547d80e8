// Number texts: integers and reals to Pascal strings and back, and the comparison of
// reals with the tolerance RealEpsilon.
//
// The canonical text of a real (FormatNumber) is what the display formats shape: the
// digits, an optional "-" and the decimal character, at most 80 characters, with the
// 8 bytes of the double (as held in memory) written right behind the last character.
// Its target must therefore be a full 256-byte Pascal string.
//
// The decimal character is "." when a point flag is set, else the system decimal
// separator (CurrentStartupSettings). The double-byte flag comes from there too.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// Decimal text with "-" for negatives; the two differ only in argument order.
void NumToPString(int32_t value, StringPtr out);
void LongToPString(StringPtr out, int32_t value);

// Upper-case hexadecimal. With `pad` the digits are padded with "0" to 4 (values up
// to 4 digits) or 8 and prefixed with "0x".
void HexToPString(uint32_t value, StringPtr out, bool pad);
// Every hexadecimal digit adds to the value (value * 16 + digit, wrapping); every
// other character is skipped.
uint32_t PStringToHex(ConstStringPtr text);
// Every ASCII digit of the first 80 characters is appended (value * 10 + digit,
// wrapping at 32 bits), every "-" flips the sign, everything else is skipped; with
// the double-byte flag both bytes of a two-byte character are skipped.
int32_t PStringToLong(ConstStringPtr text);

// The canonical text of *value (see above); a NaN gives the empty text followed by
// 8 zero bytes.
void FormatNumber(const double* value, StringPtr out, bool point);
// The real a text denotes, in *value: only digits, "-", "e", "E" and the decimal
// character count, and leading characters are dropped until the rest is a decimal
// number. A text without one gives 0. Always answers 0.
int16_t PStringToReal(ConstStringPtr text, double* value, bool point);

// The tolerance of the comparisons: 0.000001 at start. Set accepts 0 to 0.001 and
// answers false (and keeps the old value) for anything else.
double RealEpsilon();
bool SetRealEpsilon(double epsilon);

bool RealsNearlyEqual(double a, double b);   // |b - a| <= RealEpsilon
bool RealIsGreaterBeyond(double a, double b); // b - a > RealEpsilon
bool RealIsLessBeyond(double a, double b);    // a - b > RealEpsilon
bool RealLessOrEqual(double a, double b);
bool RealGreaterOrEqual(double a, double b);
bool RealIsFinite(double a);
bool RealIsNan(double a);
// The larger or smaller; when one is NaN the other is returned (the first's NaN is
// checked first).
double RealMax(double a, double b);
double RealMin(double a, double b);
