// The MD5 transform and its padding, as RFC 1321 defines them.
#include "framework/core/VChecksumMD5.h"

#include <cstring>

namespace {

// floor(2^32 * |sin(i + 1)|).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left rotations of the four rounds, four per round.
constexpr uint8_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since a shift by 32 is undefined for a 32-bit value; kShift holds 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, unsigned n)
{
    return (x << n) | (x >> (32 - n));
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

void VChecksumMD5::Reset()
{
    fBitCountLow = 0;
    fBitCountHigh = 0;
    fState[0] = 0x67452301;
    fState[1] = 0xefcdab89;
    fState[2] = 0x98badcfe;
    fState[3] = 0x10325476;
    std::memset(fBuffer, 0, sizeof fBuffer);
}

void VChecksumMD5::Transform(const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE32(block + 4 * i);

    // The rounds work on copies because the old state is added back in at the end.
    uint32_t a = fState[0], b = fState[1], c = fState[2], d = fState[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // The rounds read the sixteen words in different orders: this one starts 1, 6, 11, the
            // next 5, 8, 11 and the last 0, 7, 14.
            k = (1 + 5 * i) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (5 + 3 * i) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        const uint32_t rotated = RotateLeft(a + f + x[k] + kSine[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        // Changed last: c must receive the old b first, and rotated was computed from the old
        // values of all four.
        b = b + rotated;
    }
    fState[0] += a;
    fState[1] += b;
    fState[2] += c;
    fState[3] += d;
}

void VChecksumMD5::Update(const void* data, uint32_t length)
{
    length &= kMaxUpdateLength;
    if (data == nullptr || length == 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(data);

    // The number of bytes waiting in fBuffer comes from the bit count, with no field of its own.
    // After 100 bytes the count is 800 bits, and 100 modulo 64 gives 36.
    uint32_t used = (fBitCountLow >> 3) & 63;
    const uint32_t bits = length << 3; // length < 2^16: no bits lost
    fBitCountLow += bits;
    // An unsigned sum smaller than what was added has wrapped, so one is carried into the high
    // word.
    if (fBitCountLow < bits)
        ++fBitCountHigh;

    if (used != 0) {
        const uint32_t room = 64 - used;
        // Input that exactly fills the room goes on to Transform, so the buffer is never left full
        // between calls.
        if (length < room) {
            std::memcpy(fBuffer + used, in, length);
            return;
        }
        std::memcpy(fBuffer + used, in, room);
        Transform(fBuffer);
        in += room;
        length -= room;
    }
    for (; length >= 64; in += 64, length -= 64)
        Transform(in);
    // Between 0 and 63 bytes remain. Older bytes behind them may stay, as the next call overwrites
    // from the position the bit count gives.
    std::memcpy(fBuffer, in, length);
}

void VChecksumMD5::Final(uint8_t* digest)
{
    uint8_t count[8];
    // The length is saved before padding, because Update counts the padding bytes as well.
    StoreLE32(count, fBitCountLow);
    StoreLE32(count + 4, fBitCountHigh);

    // 0x80, then zeros up to 56 bytes modulo 64, then the bit count.
    static const uint8_t kPadding[64] = {0x80};
    const uint32_t used = (fBitCountLow >> 3) & 63;
    // At least one byte is always added, so the 0x80 marker is always present: 55 waiting bytes
    // take 1 and 56 take 64, the whole of kPadding.
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    // These eight bytes complete the block at 64, so Update runs the last Transform and fState is
    // then the digest.
    Update(count, 8);

    if (digest != nullptr) {
        for (int i = 0; i < 4; ++i)
            StoreLE32(digest + 4 * i, fState[i]);
    }
}

void VChecksumMD5::Digest(const void* data, uint32_t length, uint8_t* digest)
{
    Reset();
    Update(data, length);
    Final(digest);
}

bool VChecksumMD5::EqualDigests(const uint8_t* a, const uint8_t* b)
{
    return std::memcmp(a, b, kDigestSize) == 0;
}
