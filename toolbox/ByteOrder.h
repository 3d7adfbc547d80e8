// Byte order: the layer's swaps, and small helpers that read and write big- and
// little-endian integers at any byte address (through memcpy, so unaligned bytes
// are fine).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

void TbSwap16InPlace(void* value);
void TbSwap32InPlace(void* value);
// Reverse every 16-bit (32-bit) unit of `byteCount` bytes; a trailing part unit is
// left alone.
void TbSwap16Array(void* data, int32_t byteCount);
void TbSwap32Array(void* data, int32_t byteCount);

constexpr uint16_t TbByteSwap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
constexpr uint32_t TbByteSwap32(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint64_t TbByteSwap64(uint64_t v) { return __builtin_bswap64(v); }

// A big-endian integer of any width, read or written byte by byte (no alignment).
template <typename T> T TbReadBE(const void* p)
{
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    const auto* b = static_cast<const uint8_t*>(p);
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v = U((v << 8) | b[i]);
    return T(v);
}
template <typename T> void TbWriteBE(void* p, T value)
{
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    auto* b = static_cast<uint8_t*>(p);
    U v = U(value);
    for (size_t i = sizeof(T); i-- > 0;) {
        b[i] = uint8_t(v & 0xFF);
        v = U(v >> 8);
    }
}

inline uint16_t TbReadBE16(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint16_t((b[0] << 8) | b[1]);
}
inline uint32_t TbReadBE32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return TbByteSwap32(v);
}
inline uint64_t TbReadBE64(const void* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return TbByteSwap64(v);
}
inline uint16_t TbReadLE16(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t TbReadLE32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t TbReadLE64(const void* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void TbWriteBE16(void* p, uint16_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}
inline void TbWriteBE32(void* p, uint32_t v)
{
    v = TbByteSwap32(v);
    std::memcpy(p, &v, 4);
}
inline void TbWriteBE64(void* p, uint64_t v)
{
    v = TbByteSwap64(v);
    std::memcpy(p, &v, 8);
}
inline void TbWriteLE16(void* p, uint16_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void TbWriteLE32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void TbWriteLE64(void* p, uint64_t v) { std::memcpy(p, &v, 8); }
