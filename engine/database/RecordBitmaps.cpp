#include "engine/database/RecordBitmaps.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

int32_t SizeOf(Handle h) { return h == nullptr || *h == nullptr ? 0 : GetCacheHandleSize(h); }

// Words (16-bit) of the extent: ceil(min(bound, bits) / 16).
int32_t ExtentWords(int32_t bits, int16_t table)
{
    int64_t b = std::min<int64_t>(RecordBitmapBound(table), bits);
    return b <= 0 ? 0 : int32_t((b + 15) / 16);
}

template <typename F> void Combine(Handle target, int32_t targetOffset, Handle other, int32_t otherOffset,
                                   int16_t table, F op)
{
    if (target == nullptr || other == nullptr || *target == nullptr || *other == nullptr)
        return;
    int32_t bytes = std::min(SizeOf(target) - targetOffset, SizeOf(other) - otherOffset);
    if (bytes <= 0)
        return;
    int32_t words = ExtentWords(8 * bytes, table);
    // Whole words may reach one byte past an odd size: keep to the bytes both hold.
    int32_t n = std::min(2 * words, bytes);
    uint8_t* t = Bytes(target) + targetOffset;
    const uint8_t* o = Bytes(other) + otherOffset;
    for (int32_t i = 0; i < n; ++i)
        t[i] = op(t[i], o[i]);
}

template <typename F> void Each(Handle bitmap, int32_t offset, int16_t table, F op)
{
    if (bitmap == nullptr || *bitmap == nullptr)
        return;
    int32_t bytes = SizeOf(bitmap) - offset;
    if (bytes <= 0)
        return;
    int32_t n = std::min(2 * ExtentWords(8 * bytes, table), bytes);
    uint8_t* p = Bytes(bitmap) + offset;
    for (int32_t i = 0; i < n; ++i)
        p[i] = op(p[i]);
}

} // namespace

int32_t RecordBitmapBound(int16_t table)
{
    if (table > 0)
        return std::max(0, gEngineDataFile.RecordSlotCount(table));
    if (table < 0)
        return std::max(0, TransactionRecordCount(int16_t(-table)));
    return 0;
}

bool ResizeRecordBitmap(Handle bitmap, int32_t bits)
{
    if (bitmap == nullptr || bits < 0)
        return false;
    int32_t old = SizeOf(bitmap);
    int32_t size = int32_t(((int64_t(bits) + 7) / 8 + 3) / 2 * 2);
    SetCacheHandleSize(bitmap, size);
    if (SizeOf(bitmap) != size)
        return false;
    if (size > old)
        std::memset(Bytes(bitmap) + old, 0, size_t(size - old));
    return true;
}

bool ResizeSetToTable(Handle bitmap, int16_t table) { return ResizeRecordBitmap(bitmap, RecordBitmapBound(table)); }

int32_t CountBits(const uint8_t* bytes, int32_t bitCount)
{
    int32_t whole = bitCount / 8;
    int32_t n = 0;
    int32_t i = 0;
    for (; i + 8 <= whole; i += 8)
        n += WordBitCount(LoadBitmapWord(bytes + i));
    for (; i < whole; ++i)
        n += __builtin_popcount(bytes[i]);
    if (int32_t rest = bitCount % 8)
        n += __builtin_popcount(bytes[whole] & ((1u << rest) - 1));
    return n;
}

int32_t NthSetBit(const uint8_t* bytes, int32_t bitCount, int32_t from, int32_t k)
{
    if (k < 1 || from < 0)
        return -1;
    int32_t bit = from;
    // Bit by bit up to a 32-bit word boundary, then whole words of zeros or ones.
    while (bit < bitCount) {
        if (bit % 32 == 0 && bit + 32 <= bitCount) {
            uint32_t word;
            std::memcpy(&word, bytes + bit / 8, 4);
            if (word == 0) {
                bit += 32;
                continue;
            }
            if (word == 0xFFFFFFFFu) {
                if (k > 32) {
                    k -= 32;
                    bit += 32;
                    continue;
                }
                return bit + k - 1;
            }
        }
        if (bytes[bit / 8] & (1u << (bit % 8))) {
            if (--k == 0)
                return bit;
        }
        ++bit;
    }
    return -1;
}

int32_t LeadingRun(const uint8_t* bytes, int32_t byteCount)
{
    int32_t words = 0;
    for (; (words + 1) * 4 <= byteCount; ++words) {
        uint32_t w;
        std::memcpy(&w, bytes + 4 * words, 4);
        if (w != 0xFFFFFFFFu)
            break;
    }
    return 32 * words;
}

int32_t CountRecordsInSet(Handle bitmap, int16_t table)
{
    if (bitmap == nullptr || *bitmap == nullptr)
        return 0;
    int64_t bits = std::min<int64_t>(RecordBitmapBound(table), 8 * int64_t(SizeOf(bitmap)));
    return bits <= 0 ? 0 : CountBits(Bytes(bitmap), int32_t(bits));
}

int32_t FindNextRecordInSet(Handle bitmap, int32_t from, int16_t table)
{
    if (bitmap == nullptr || *bitmap == nullptr || from < 0)
        return -1;
    int64_t bits = std::min<int64_t>(RecordBitmapBound(table), 8 * int64_t(SizeOf(bitmap)));
    return NthSetBit(Bytes(bitmap), int32_t(bits), from, 1);
}

int32_t ClampToSetBound(int32_t value, int16_t table) { return std::min(value, RecordBitmapBound(table)); }

void ClearRecordBitmap(Handle bitmap, int16_t table)
{
    Each(bitmap, 0, table, [](uint8_t) { return uint8_t(0); });
}
void FillRecordBitmap(Handle bitmap, int16_t table)
{
    Each(bitmap, 0, table, [](uint8_t) { return uint8_t(0xFF); });
}
void InvertRecordBitmap(Handle bitmap, int16_t table)
{
    Each(bitmap, 0, table, [](uint8_t b) { return uint8_t(~b); });
}
void SetDifference(Handle target, Handle other, int16_t table)
{
    Combine(target, 0, other, 0, table, [](uint8_t a, uint8_t b) { return uint8_t(a & ~b); });
}
void SetIntersection(Handle target, Handle other, int16_t table)
{
    Combine(target, 0, other, 0, table, [](uint8_t a, uint8_t b) { return uint8_t(a & b); });
}
void SetUnion(Handle target, Handle other, int16_t table)
{
    Combine(target, 0, other, 0, table, [](uint8_t a, uint8_t b) { return uint8_t(a | b); });
}
void ClearSetRecordBits(Handle set, int16_t table)
{
    Each(set, kSetRecordHeader, table, [](uint8_t) { return uint8_t(0); });
}
void SetRecordDifference(Handle target, Handle other, int16_t table)
{
    Combine(target, kSetRecordHeader, other, kSetRecordHeader, table,
            [](uint8_t a, uint8_t b) { return uint8_t(a & ~b); });
}
void SetRecordIntersection(Handle target, Handle other, int16_t table)
{
    Combine(target, kSetRecordHeader, other, kSetRecordHeader, table,
            [](uint8_t a, uint8_t b) { return uint8_t(a & b); });
}
void SetRecordUnion(Handle target, Handle other, int16_t table)
{
    Combine(target, kSetRecordHeader, other, kSetRecordHeader, table,
            [](uint8_t a, uint8_t b) { return uint8_t(a | b); });
}
