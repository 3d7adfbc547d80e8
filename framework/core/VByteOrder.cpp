// Byte-order conversion; the 80-bit form goes through the host's one converter.
#include "framework/core/VByteOrder.h"

#include "host/Extended80.h"
#include "toolbox/ByteOrder.h"

#include <cstring>

namespace {

// Each element passes through a local T by memcpy, because p may not be aligned for T. Swap is a
// template argument, which is why the toolbox swaps are wrapped as plain functions below.
template <typename T, T (*Swap)(T)>
void SwapUnits(void* p, int32_t count)
{
    auto* bytes = static_cast<uint8_t*>(p);
    for (int32_t i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, bytes + size_t(i) * sizeof(T), sizeof(T));
        v = Swap(v);
        std::memcpy(bytes + size_t(i) * sizeof(T), &v, sizeof(T));
    }
}

uint16_t Swap16(uint16_t v) { return TbByteSwap16(v); }
uint32_t Swap32(uint32_t v) { return TbByteSwap32(v); }
uint64_t Swap64(uint64_t v) { return TbByteSwap64(v); }

} // namespace

void SwapBytes16InPlace(void* p) { SwapUnits<uint16_t, Swap16>(p, 1); }
void ByteSwap32InPlace(void* p) { SwapUnits<uint32_t, Swap32>(p, 1); }
void SwapBytes64InPlace(void* p) { SwapUnits<uint64_t, Swap64>(p, 1); }
void SwapArray16(void* p, int32_t count) { SwapUnits<uint16_t, Swap16>(p, count); }
void SwapArray32(void* p, int32_t count) { SwapUnits<uint32_t, Swap32>(p, count); }
void SwapArray64(void* p, int32_t count) { SwapUnits<uint64_t, Swap64>(p, count); }

void Int64ArrayToBigEndian(void* p, int32_t count)
{
    auto* bytes = static_cast<uint8_t*>(p);
    for (int32_t i = 0; i < count; ++i) {
        uint64_t v;
        std::memcpy(&v, bytes + size_t(i) * 8, 8);
        // The value was read whole into v, so writing over its own bytes loses nothing.
        TbWriteBE64(bytes + size_t(i) * 8, v);
    }
}

void Int64ToBigEndian(void* p) { Int64ArrayToBigEndian(p, 1); }

void DoubleToExtended80(double value, void* out)
{
    HostDoubleToExtended80(value, out, Extended80Order::BigEndian);
}

void Extended80ToDouble(const void* in, double* out)
{
    double value = HostExtended80ToDouble(in, Extended80Order::BigEndian);
    std::memcpy(out, &value, sizeof value);
}

void DoublesToExtended80(const double* values, void* out, int32_t count)
{
    // Backwards, so that an output laid over the input never overwrites a double
    // that is still to be read.
    const auto* in = reinterpret_cast<const uint8_t*>(values);
    auto* bytes = static_cast<uint8_t*>(out);
    // Example with both arrays at one address and count 2: value 1 is read from bytes 8 to 15 and
    // written to 10 to 19, then value 0 is read from 0 to 7, still untouched, and written to 0 to
    // 9.
    for (int32_t i = count - 1; i >= 0; --i) {
        double v;
        std::memcpy(&v, in + size_t(i) * sizeof(double), sizeof v);
        HostDoubleToExtended80(v, bytes + size_t(i) * kExtended80Size, Extended80Order::BigEndian);
    }
}

void Extended80ToDoubles(const void* in, double* out, int32_t count)
{
    // Forwards: each double ends before the next ten bytes begin.
    const auto* bytes = static_cast<const uint8_t*>(in);
    auto* dest = reinterpret_cast<uint8_t*>(out);
    for (int32_t i = 0; i < count; ++i) {
        // In place, value 1 is read from bytes 10 to 19 and lands on 8 to 15, short of value 2 at
        // byte 20.
        double v = HostExtended80ToDouble(bytes + size_t(i) * kExtended80Size, Extended80Order::BigEndian);
        std::memcpy(dest + size_t(i) * sizeof(double), &v, sizeof v);
    }
}

// For 0x00112233 the outputs are low 0x33, middle 0x22 and high 0x11. The top byte reaches no
// output but stays in the returned value.
int32_t SplitLongToRGB(int32_t value, uint8_t* low, uint8_t* middle, uint8_t* high)
{
    auto v = uint32_t(value);
    *low = uint8_t(v);
    *middle = uint8_t(v >> 8);
    *high = uint8_t(v >> 16);
    return value;
}

uint8_t HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'A' && c <= 'F')
        return uint8_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return uint8_t(c - 'a' + 10);
    return 0xFF;
}

bool SwapBindingList(void* data, int32_t size, bool toHost)
{
    if (data == nullptr || size < 2)
        return false;
    auto* bytes = static_cast<uint8_t*>(data);
    uint16_t stored;
    std::memcpy(&stored, bytes, 2);
    // The count is taken in host order before the swap below rewrites it. Stored bytes 00 03 load
    // as 0x0300 on a little-endian host and swap to 3; on the way out the loaded value is already
    // the count.
    int16_t count = int16_t(toHost ? TbByteSwap16(stored) : stored);
    // Checked before the first write, so a refused list stays as it was. With size 18 there is
    // room for 16 bytes of entries: a count of 2 passes, a count of 3 needs 24 and fails. A count
    // of zero or less passes too, and then just the count field is swapped.
    if (count > 0 && int64_t(count) * kBindingEntrySize > int64_t(size) - 2)
        return false;
    SwapBytes16InPlace(bytes);
    for (int16_t i = 0; i < count; ++i) {
        // Entries start right after the two-byte count, so they may be unaligned; the swaps allow
        // for that. The 32-bit value is at offset 0, the 16-bit ones at 4 and 6.
        uint8_t* entry = bytes + 2 + size_t(i) * kBindingEntrySize;
        ByteSwap32InPlace(entry);
        SwapBytes16InPlace(entry + 4);
        SwapBytes16InPlace(entry + 6);
    }
    return true;
}
