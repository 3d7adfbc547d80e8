// Software conversion between doubles and 80-bit extended reals (layout and rules in
// the header). Works on the bit patterns only, so the result never depends on the
// processor's rounding mode or on an x87 unit.
#include "host/Extended80.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t kIntegerBit = uint64_t(1) << 63;
constexpr uint64_t kFraction52 = (uint64_t(1) << 52) - 1;
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;
constexpr uint16_t kExtendedMaxExponent = 0x7FFF;

struct Unpacked {
    uint16_t signExponent; // sign in bit 15
    uint64_t significand;
};

void Pack(const Unpacked& u, uint8_t* out, Extended80Order order)
{
    uint8_t be[kExtended80Size];
    be[0] = uint8_t(u.signExponent >> 8);
    be[1] = uint8_t(u.signExponent);
    for (int i = 0; i < 8; ++i)
        be[2 + i] = uint8_t(u.significand >> (56 - 8 * i));
    if (order == Extended80Order::BigEndian) {
        std::memcpy(out, be, kExtended80Size);
    } else {
        for (size_t i = 0; i < kExtended80Size; ++i)
            out[i] = be[kExtended80Size - 1 - i];
    }
}

Unpacked Unpack(const uint8_t* in, Extended80Order order)
{
    uint8_t be[kExtended80Size];
    if (order == Extended80Order::BigEndian) {
        std::memcpy(be, in, kExtended80Size);
    } else {
        for (size_t i = 0; i < kExtended80Size; ++i)
            be[i] = in[kExtended80Size - 1 - i];
    }
    Unpacked u;
    u.signExponent = uint16_t((be[0] << 8) | be[1]);
    u.significand = 0;
    for (int i = 0; i < 8; ++i)
        u.significand = (u.significand << 8) | be[2 + i];
    return u;
}

} // namespace

void HostDoubleToExtended80(double value, void* out, Extended80Order order)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    const int exponent = int((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & kFraction52;

    Unpacked u;
    if (exponent == 0x7FF) {
        // Infinity or NaN: the payload moves up with the fraction.
        u.signExponent = sign | kExtendedMaxExponent;
        u.significand = kIntegerBit | (fraction << 11);
    } else if (exponent == 0) {
        if (fraction == 0) {
            u.signExponent = sign;
            u.significand = 0;
        } else {
            // Subnormal double: the extended range holds it normalised.
            // value = fraction x 2^-1074 = (fraction << shift) x 2^(-1074 - shift).
            const int shift = std::countl_zero(fraction);
            u.significand = fraction << shift;
            const int unbiased = -1074 - shift + 63;
            u.signExponent = sign | uint16_t(unbiased + kExtendedBias);
        }
    } else {
        u.signExponent = sign | uint16_t(exponent - kDoubleBias + kExtendedBias);
        u.significand = kIntegerBit | (fraction << 11);
    }
    Pack(u, static_cast<uint8_t*>(out), order);
}

double HostExtended80ToDouble(const void* in, Extended80Order order)
{
    const Unpacked u = Unpack(static_cast<const uint8_t*>(in), order);
    const uint64_t sign = uint64_t(u.signExponent >> 15) << 63;
    const int exponent = u.signExponent & kExtendedMaxExponent;
    uint64_t m = u.significand;
    uint64_t bits;

    if (exponent == kExtendedMaxExponent) {
        const uint64_t fraction = m & ~kIntegerBit;
        if (fraction == 0) {
            bits = sign | (uint64_t(0x7FF) << 52);
        } else {
            // Always quiet; the top 51 payload bits follow the quiet bit.
            bits = sign | (uint64_t(0x7FF) << 52) | (uint64_t(1) << 51) | ((fraction >> 11) & kFraction52);
        }
    } else if (m == 0) {
        bits = sign;
    } else {
        // value = m x 2^(e - 63) with e the unbiased exponent; normalise m so that its
        // top bit is set, then keep 53 bits (fewer for a subnormal result).
        int e = (exponent == 0 ? 1 : exponent) - kExtendedBias;
        const int lead = std::countl_zero(m);
        m <<= lead;
        e -= lead;

        if (e > kDoubleBias) {
            bits = sign | (uint64_t(0x7FF) << 52);
        } else {
            int drop = 11;
            if (e < 1 - kDoubleBias)
                drop += (1 - kDoubleBias) - e;
            uint64_t kept;
            if (drop >= 65) {
                kept = 0; // below half the smallest subnormal
            } else {
                uint64_t rest, half;
                if (drop == 64) {
                    kept = 0;
                    rest = m;
                    half = kIntegerBit;
                } else {
                    kept = m >> drop;
                    rest = m & ((uint64_t(1) << drop) - 1);
                    half = uint64_t(1) << (drop - 1);
                }
                if (rest > half || (rest == half && (kept & 1)))
                    ++kept;
            }
            if (drop == 11) {
                // Normal: kept holds the hidden bit (2^52), so adding it lifts the
                // exponent field by one; a carry out of the significand (kept == 2^53)
                // lifts it once more, and may reach infinity.
                const uint64_t field = uint64_t(e + kDoubleBias - 1) + (kept >> 52);
                if (field >= 0x7FF)
                    bits = sign | (uint64_t(0x7FF) << 52);
                else
                    bits = sign | ((uint64_t(e + kDoubleBias - 1) << 52) + kept);
            } else {
                // Subnormal: kept is the fraction field; a carry to 2^52 is exactly the
                // smallest normal.
                bits = sign | kept;
            }
        }
    }
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}
