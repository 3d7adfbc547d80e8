// Byte-order conversion of the program's stored data: 16-, 32- and 64-bit values in
// place, 80-bit extended reals, and the few small value helpers the readers of stored
// data share. Stored data is big-endian and the host little-endian, so every swap
// here is unconditional. Pointers may be unaligned.
#pragma once

#include <cstdint>

void SwapBytes16InPlace(void* p);
void ByteSwap32InPlace(void* p);
void SwapBytes64InPlace(void* p);
// `count` consecutive elements; a count of 0 or less touches nothing.
void SwapArray16(void* p, int32_t count);
void SwapArray32(void* p, int32_t count);
void SwapArray64(void* p, int32_t count);

// Rewrites a native 64-bit integer as its eight big-endian bytes.
void Int64ToBigEndian(void* p);
void Int64ArrayToBigEndian(void* p, int32_t count);

// The ten bytes of the big-endian 80-bit extended form (host/Extended80.h describes
// them). Widening is exact; narrowing rounds to nearest.
void DoubleToExtended80(double value, void* out);
void Extended80ToDouble(const void* in, double* out);
// Arrays of `count` values; the output may lie over the input.
void DoublesToExtended80(const double* values, void* out, int32_t count);
void Extended80ToDoubles(const void* in, double* out, int32_t count);

// The three low bytes of a 24-bit colour 0xHHMMLL; returns `value`.
int32_t SplitLongToRGB(int32_t value, uint8_t* low, uint8_t* middle, uint8_t* high);

// 0 to 15 for a hexadecimal digit of either case, 0xFF for anything else.
uint8_t HexDigitValue(char c);

// A binding list ('9BND', '9BNX'): a signed 16-bit count, then `count` entries of
// one 32-bit and two 16-bit values. `toHost` is set when the data comes from its
// stored form (the count is then read after its own conversion). False, and nothing
// changed, when the data is shorter than its count says.
constexpr int32_t kBindingEntrySize = 8;
bool SwapBindingList(void* data, int32_t size, bool toHost);
