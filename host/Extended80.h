// The 80-bit extended real, converted in software. Every reader and writer of stored
// or exchanged reals goes through these two functions.
//
// The ten bytes, big-endian order (the stored form):
//   byte 0      bit 7 the sign, bits 6..0 the exponent's high 7 bits
//   byte 1      the exponent's low 8 bits (15-bit exponent, bias 16383)
//   bytes 2..9  the 64-bit significand with its explicit integer bit (bit 63) first
// Little-endian order is the same ten bytes reversed (significand low byte first,
// sign and exponent in bytes 9 and 8).
//
// Reading, one rule for every bit pattern:
// - exponent 0x7FFF: infinity when the 63 fraction bits are zero, otherwise a NaN; the
//   integer bit is not looked at.
// - any other exponent e: the value is significand x 2^(max(e, 1) - 16383 - 63), read
//   as the bits spell it, so unnormals (integer bit clear) and pseudo-denormals
//   (exponent 0, integer bit set) give the value their bits say.
//
// Widening a double is exact (and keeps a NaN's payload bits). Narrowing to a double
// rounds to nearest, ties to even; values beyond the double range become infinities,
// small ones go through the double's subnormals down to zero; a NaN becomes a quiet
// NaN with the sign and the top payload bits kept.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Extended80Order {
    BigEndian,
    LittleEndian,
};

constexpr size_t kExtended80Size = 10;

// Writes ten bytes at `out`.
void HostDoubleToExtended80(double value, void* out, Extended80Order order = Extended80Order::BigEndian);

// Reads ten bytes at `in`. The result is returned by value, so a caller may write it
// over the same ten bytes.
double HostExtended80ToDouble(const void* in, Extended80Order order = Extended80Order::BigEndian);
