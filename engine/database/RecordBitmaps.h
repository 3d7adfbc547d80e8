// Record bitmaps: one bit per record number, record r in byte r / 8, bit r % 8 from the
// least significant bit. Queries, sets, highlighted records and bitmap-form selections
// share this layout, in a plain handle of bits or in a set record (a 96-byte header
// before the bits).
//
// The bound of a bitmap for table t is the table's record slots when t is positive and
// the table's transaction-record count for -t (bit i then stands for the temporary
// record 18,000,000 + i). Every operation stays inside min(bound, the bits it holds).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int32_t kSetRecordHeader = 96;

int32_t RecordBitmapBound(int16_t table);

// Resizes to ((ceil(bits / 8) + 3) / 2) * 2 bytes; gained bytes are zeroed. False when
// the memory could not be had (the bitmap is as it was).
bool ResizeRecordBitmap(Handle bitmap, int32_t bits);
bool ResizeSetToTable(Handle bitmap, int16_t table);
int32_t CountRecordsInSet(Handle bitmap, int16_t table);
// The first set bit at or after `from` and below the bound, or -1.
int32_t FindNextRecordInSet(Handle bitmap, int32_t from, int16_t table);
int32_t ClampToSetBound(int32_t value, int16_t table);
void ClearRecordBitmap(Handle bitmap, int16_t table);
void FillRecordBitmap(Handle bitmap, int16_t table);
void InvertRecordBitmap(Handle bitmap, int16_t table);
// target = target and not other / and other / or other, over the common extent.
void SetDifference(Handle target, Handle other, int16_t table);
void SetIntersection(Handle target, Handle other, int16_t table);
void SetUnion(Handle target, Handle other, int16_t table);
// The same on the bits after the headers of two set records.
void ClearSetRecordBits(Handle set, int16_t table);
void SetRecordDifference(Handle target, Handle other, int16_t table);
void SetRecordIntersection(Handle target, Handle other, int16_t table);
void SetRecordUnion(Handle target, Handle other, int16_t table);

// Bits of a byte run (no bound): the set bits, the index of the k-th set bit (k from
// 1) at or after bit `from`, or -1.
int32_t CountBits(const uint8_t* bytes, int32_t bitCount);
int32_t NthSetBit(const uint8_t* bytes, int32_t bitCount, int32_t from, int32_t k);
// 32 times the number of leading 32-bit words that are all ones.
int32_t LeadingRun(const uint8_t* bytes, int32_t byteCount);

// The 64 records of bytes[0..7], record 8 * i + j of them at bit 8 * i + j.
inline uint64_t LoadBitmapWord(const uint8_t* bytes)
{
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i)
        w = w << 8 | bytes[i];
    return w;
}
// The set bits of a word, in line (the baseline processor has no count instruction:
// the library's call per byte cost more than the bits).
inline int32_t WordBitCount(uint64_t w)
{
    w = w - ((w >> 1) & 0x5555555555555555u);
    w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return int32_t((w * 0x0101010101010101u) >> 56);
}
