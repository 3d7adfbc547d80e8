// The LZ3a coder. Lz3a.h describes the stream; both directions share the hash table
// below so that they insert positions identically.
#include "framework/compression/Lz3a.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kMinCopy = 3;
constexpr uint32_t kMaxCopy = 18;
constexpr uint32_t kGroupItems = 16;
constexpr uint32_t kTableLength = 4096;
constexpr uint32_t kSetDepth = 8;
constexpr uint32_t kControlBytes = 2;
constexpr int32_t kMaxLength = INT32_MAX - int32_t(kLz3aFlagBytes);

// 18 bytes (and the terminator) that every entry matches against before the first
// insertion; a copy from an untouched entry reads these.
const uint8_t kStartString[kMaxCopy + 1] = "123456789012345678";
static_assert(sizeof kStartString == kMaxCopy + 1);

// First entry of the set of the three bytes at p.
uint32_t SetOf(const uint8_t* p)
{
    const uint32_t key = (uint32_t(p[0]) << 8) ^ (uint32_t(p[1]) << 4) ^ uint32_t(p[2]);
    return (((40543u * key) >> 4) & 0x1FF) * kSetDepth;
}

// The table's entries; the insertion cycle is the caller's own variable, which the
// compiler then keeps in a register (a member would be read again after every byte
// written to the output, which may lie anywhere).
// SetOf where the four bytes at p may be read: one load.
uint32_t SetOfWord(const uint8_t* p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t w;
    std::memcpy(&w, p, 4);
    const uint32_t key = ((w & 0xFF) << 8) ^ ((w >> 4) & 0xFF0) ^ ((w >> 16) & 0xFF);
    return (((40543u * key) >> 4) & 0x1FF) * kSetDepth;
#else
    return SetOf(p);
#endif
}

#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define SEVENQ_LZ3A_SET_RING 1
// The sets of the positions ahead, worked out eight at a time before the items that
// start there: an item's set is then one load, not a load and the hash, on the chain
// from one item to the next (each item's place hangs on the previous one's match).
// The hash's bits 4 to 12 come from the low half of the product, so 16-bit lanes
// give what SetOf gives.
class SetRing {
public:
    static constexpr uint32_t kLength = 512;
    // Makes the sets of [from, to) ready; the 16 bytes from each multiple of eight
    // below `to` may be read.
    void ReadyUpTo(const uint8_t* src, size_t from, size_t to)
    {
        size_t p = fReady > (from & ~size_t(7)) ? fReady : (from & ~size_t(7));
        const __m128i zero = _mm_setzero_si128();
        const __m128i mask = _mm_set1_epi16(0x1FF);
        const __m128i factor = _mm_set1_epi16(int16_t(40543u));
        for (; p < to; p += 8) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + p));
            const __m128i b0 = _mm_unpacklo_epi8(bytes, zero);
            const __m128i b1 = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 1), zero);
            const __m128i b2 = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 2), zero);
            const __m128i key = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi16(b0, 8), _mm_slli_epi16(b1, 4)), b2);
            const __m128i set = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(key, factor), 4), mask), 3);
            _mm_store_si128(reinterpret_cast<__m128i*>(fSet + (p & (kLength - 1))), set);
        }
        fReady = p;
    }
    uint32_t At(size_t position) const { return fSet[position & (kLength - 1)]; }

private:
    alignas(16) uint16_t fSet[kLength];
    size_t fReady = 0;
};
#endif

class HashTable {
public:
    HashTable()
    {
        for (const uint8_t*& entry : fEntry)
            entry = kStartString;
    }

    const uint8_t* At(uint32_t index) const { return fEntry[index]; }
    const uint8_t* const* Set(uint32_t set) const { return fEntry + set; }

    void Insert(uint32_t& cycle, uint32_t set, const uint8_t* position)
    {
        fEntry[set + cycle] = position;
        cycle = (cycle + 1) & (kSetDepth - 1);
    }
    // Insert when `wanted`, else nothing (a write to a spare entry): without a branch,
    // for the pending literals, which come and go as the processor cannot foresee.
    void InsertIf(uint32_t& cycle, bool wanted, uint32_t set, const uint8_t* position)
    {
        fEntry[wanted ? set + cycle : kTableLength] = position;
        cycle = (cycle + uint32_t(wanted)) & (kSetDepth - 1);
    }

private:
    // (A set's eight entries in one cache line.)
    alignas(64) const uint8_t* fEntry[kTableLength + 1];
};

#if !defined(__SSE2__)
uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The number of equal leading bytes of two 8-byte loads that differ.
uint32_t EqualBytes(uint64_t difference)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return uint32_t(__builtin_clzll(difference)) >> 3;
#else
    return uint32_t(__builtin_ctzll(difference)) >> 3;
#endif
}
#endif

// The bytes being matched, loaded once for the eight candidates of a set.
struct Probe {
#if defined(__SSE2__)
    explicit Probe(const uint8_t* p)
        : first16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), at(p)
    {
    }
    // Bytes at `candidate` that agree with the probe, at most kMaxCopy. Both hold at
    // least kMaxCopy bytes, and nothing past them is read. The first sixteen are
    // compared at once: a match of any length below sixteen takes no branch.
    uint32_t MatchLength(const uint8_t* candidate) const
    {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate));
        const uint32_t equal = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(c, first16)));
        const uint32_t n = uint32_t(__builtin_ctz(~equal));  // 16 when all agree (bit 16 is set)
        if (n < 16) [[likely]]
            return n;
        if (candidate[16] != at[16])
            return 16;
        return candidate[17] != at[17] ? 17 : 18;
    }
    __m128i first16;
#else
    explicit Probe(const uint8_t* p) : head(Load64(p)), middle(Load64(p + 8)), at(p) { }
    // Bytes at `candidate` that agree with the probe, at most kMaxCopy. Both hold at
    // least kMaxCopy bytes, and nothing past them is read.
    uint32_t MatchLength(const uint8_t* candidate) const
    {
        if (const uint64_t d = Load64(candidate) ^ head)
            return EqualBytes(d);
        if (const uint64_t d = Load64(candidate + 8) ^ middle)
            return 8 + EqualBytes(d);
        if (candidate[16] != at[16])
            return 16;
        return candidate[17] != at[17] ? 17 : 18;
    }
    uint64_t head;
    uint64_t middle;
#endif
    const uint8_t* at;
};

void PutControl(uint8_t* at, uint32_t bits)
{
    at[0] = uint8_t(bits);
    at[1] = uint8_t(bits >> 8);
}

int32_t StoreCopied(const uint8_t* src, uint32_t length, uint8_t* dst)
{
    dst[0] = kLz3aFlagCopied;
    dst[1] = dst[2] = dst[3] = 0;
    if (length != 0)
        std::memcpy(dst + kLz3aFlagBytes, src, length);
    return int32_t(length + kLz3aFlagBytes);
}

constexpr int32_t kNoPending = -1;

} // namespace

int32_t CompressLZ3a(const void* source, uint32_t length, void* destination, uint32_t capacity)
{
    if (length > uint32_t(kMaxLength) || capacity < Lz3aCompressBound(length))
        return kLz3aNoRoom;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);

    // The flag word and the first control word alone are longer than such an input.
    if (length < kLz3aFlagBytes + kControlBytes)
        return StoreCopied(src, length, dst);

    std::memset(dst, 0, kLz3aFlagBytes); // kLz3aFlagCompressed
    size_t out = kLz3aFlagBytes;
    size_t control = out;
    out += kControlBytes;
    uint32_t bits = 0;
    uint32_t items = 0;

    HashTable table;
#if defined(SEVENQ_LZ3A_SET_RING)
    SetRing sets;
#endif
    uint32_t cycle = 0;  // the slot of a set the next insertion takes
    // Sets of the two youngest literals whose positions are not inserted yet.
    int32_t younger = kNoPending;
    int32_t older = kNoPending;

    // One item at `here`, whose set is `set`, with at least kMaxCopy bytes of input left.
    auto item = [&](const uint8_t* here, uint32_t set) {
        const uint8_t* const* candidates = table.Set(set);
        const Probe probe(here);
        // The longest match, the first slot of that length: each slot's length with the
        // slot's place below it, the largest taken in pairs (no branch on which wins,
        // and no chain of eight comparisons).
        static_assert(kSetDepth == 8);
        uint32_t ranked[kSetDepth];
        for (uint32_t slot = 0; slot < kSetDepth; ++slot)
            ranked[slot] = probe.MatchLength(candidates[slot]) << 3 | (kSetDepth - 1 - slot);
        auto larger = [](uint32_t a, uint32_t b) { return a > b ? a : b; };
        const uint32_t winner = larger(larger(larger(ranked[0], ranked[1]), larger(ranked[2], ranked[3])),
                                       larger(larger(ranked[4], ranked[5]), larger(ranked[6], ranked[7])));
        const uint32_t best = winner >> 3;
        const uint32_t bestSlot = kSetDepth - 1 - (winner & (kSetDepth - 1));
        if (best >= kMinCopy) {
            const uint32_t index = set + bestSlot;
            dst[out++] = uint8_t(((index & 0xF00) >> 4) | (best - kMinCopy));
            dst[out++] = uint8_t(index & 0xFF);
            bits |= 1u << items;
            // (An older pending literal comes only with a younger one.)
            table.InsertIf(cycle, older != kNoPending, uint32_t(older), here - 2);
            table.InsertIf(cycle, younger != kNoPending, uint32_t(younger), here - 1);
            younger = older = kNoPending;
            table.Insert(cycle, set, here);
            return best;
        }
        dst[out++] = *here;
        table.InsertIf(cycle, older != kNoPending, uint32_t(older), here - 2);
        older = younger;
        younger = int32_t(set);
        return 1u;
    };

    size_t pos = 0;
    while (pos < length) {
        // A whole group with its every item at least kMaxCopy bytes from the end and
        // the stream shorter than the input all along (an item writes at most 2
        // bytes, the next control word 2): the group runs without those checks.
        if (items == 0 && length - pos >= (kGroupItems + 1) * kMaxCopy &&
            out + kGroupItems * 2 + kControlBytes <= length) {
            const uint8_t* here = src + pos;
#if defined(SEVENQ_LZ3A_SET_RING)
            // The group's items start within its first kGroupItems * kMaxCopy bytes.
            sets.ReadyUpTo(src, pos, pos + kGroupItems * kMaxCopy);
            for (uint32_t k = 0; k < kGroupItems; ++k) {
                here += item(here, sets.At(size_t(here - src)));
                ++items;
            }
#else
            for (uint32_t k = 0; k < kGroupItems; ++k) {
                here += item(here, SetOfWord(here));
                ++items;
            }
#endif
            pos = size_t(here - src);
            PutControl(dst + control, bits);
            control = out;
            out += kControlBytes;
            bits = 0;
            items = 0;
            continue;
        }
        // The stream only grows, so once it is longer than the input it stays so. The
        // check also keeps every write within length + 4 bytes.
        if (out > length)
            return StoreCopied(src, length, dst);

        const uint8_t* here = src + pos;
        if (length - pos >= kMaxCopy) {
            pos += item(here, SetOfWord(here));
        } else {
            // No copy item follows any more, so the table needs no upkeep.
            dst[out++] = *here;
            ++pos;
        }

        if (++items == kGroupItems) {
            PutControl(dst + control, bits);
            control = out;
            out += kControlBytes;
            bits = 0;
            items = 0;
        }
    }
    if (out > length)
        return StoreCopied(src, length, dst);

    if (items == 0)
        out -= kControlBytes;
    else
        PutControl(dst + control, bits | (0xFFFFu << items));
    return int32_t(out);
}

int32_t ExpandLZ3a(const void* source, uint32_t length, void* destination, uint32_t capacity)
{
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    if (length < kLz3aFlagBytes || src[1] != 0 || src[2] != 0 || src[3] != 0)
        return kLz3aDamagedStream;

    if (src[0] == kLz3aFlagCopied) {
        const uint32_t n = length - kLz3aFlagBytes;
        if (n > capacity || n > uint32_t(INT32_MAX))
            return kLz3aNoRoom;
        if (n != 0)
            std::memcpy(dst, src + kLz3aFlagBytes, n);
        return int32_t(n);
    }
    if (src[0] != kLz3aFlagCompressed)
        return kLz3aDamagedStream;

    if (capacity > uint32_t(INT32_MAX))
        capacity = uint32_t(INT32_MAX);
    HashTable table;
    uint32_t cycle = 0;  // the slot of a set the next insertion takes
    size_t in = kLz3aFlagBytes;
    size_t out = 0;
    uint32_t control = 1; // only the marker bit left: read a control word
    uint32_t literals = 0; // literals not inserted yet, 0..2
    while (in < length) {
        if (control == 1) {
            // A control word is always followed by at least one item.
            if (length - in < kControlBytes + 1)
                return kLz3aDamagedStream;
            control = 0x10000u | uint32_t(src[in]) | (uint32_t(src[in + 1]) << 8);
            in += kControlBytes;
            // A whole group whose items all lie in the stream, with room for each item's
            // widest write: it runs without the checks of each item (the group's items
            // are those the loop below would take one by one).
            if (length - in >= kGroupItems * 2 && capacity - out >= kGroupItems * kMaxCopy + kMaxCopy) {
                for (uint32_t k = 0; k < kGroupItems; ++k, control >>= 1) {
                    if (control & 1) {
                        const uint32_t index = ((uint32_t(src[in]) & 0xF0) << 4) | src[in + 1];
                        const uint32_t n = (src[in] & 0x0Fu) + kMinCopy;
                        in += 2;
                        const uint8_t* from = table.At(index);
                        uint8_t* start = dst + out;
                        // Whole words where the source lies far enough back (what is
                        // written past the copy is written over later); the bytes one
                        // by one where the copy runs into what it writes itself.
                        const size_t back = size_t(start - from);
                        if (from == kStartString || back >= 16) {
                            std::memcpy(start, from, 16);
                            std::memcpy(start + 16, from + 16, 2);
                        } else if (back >= 8) {
                            std::memcpy(start, from, 8);
                            std::memcpy(start + 8, from + 8, 8);
                            std::memcpy(start + 16, from + 16, 2);
                        } else {
                            for (uint32_t i = 0; i < n; ++i)
                                start[i] = from[i];
                        }
                        out += n;
                        // The pending literals, oldest first: a copy after a copy has
                        // none, which the branch history of the items' kinds foretells;
                        // one or two without a branch on how many (a copy's own bytes
                        // stand in for a missing older one's).
                        if (literals != 0) {
                            const uint8_t* second = literals == 2 ? start - 2 : start;
                            table.InsertIf(cycle, literals == 2, SetOf(second), second);
                            table.Insert(cycle, SetOf(start - 1), start - 1);
                            literals = 0;
                        }
                        table.Insert(cycle, index & ~(kSetDepth - 1), start);
                    } else {
                        dst[out++] = src[in++];
                        if (++literals == 3) {
                            const uint8_t* r = dst + out - 3;
                            table.Insert(cycle, SetOf(r), r);
                            literals = 2;
                        }
                    }
                }
                continue;
            }
        }

        if (control & 1) {
            if (length - in < 2)
                return kLz3aDamagedStream;
            const uint32_t index = ((uint32_t(src[in]) & 0xF0) << 4) | src[in + 1];
            const uint32_t n = (src[in] & 0x0Fu) + kMinCopy;
            in += 2;
            if (capacity - out < n)
                return kLz3aNoRoom;
            // The entry points at earlier output or at the start string. A source at
            // least 16 bytes back (or the start string) goes as one 16-byte move
            // when the room allows the few bytes written past the copy; otherwise
            // the copy may run into the bytes it writes itself and goes byte by byte.
            const uint8_t* from = table.At(index);
            uint8_t* start = dst + out;
            uint32_t i = 0;
            if (capacity - out >= kMaxCopy && (from == kStartString || size_t(start - from) >= 16)) {
                std::memcpy(start, from, 16);
                i = 16;
            }
            for (; i < n; ++i)
                start[i] = from[i];
            out += n;

            for (const uint8_t* r = start - literals; r < start; ++r)
                table.Insert(cycle, SetOf(r), r);
            literals = 0;
            table.Insert(cycle, index & ~(kSetDepth - 1), start);
        } else {
            if (out == capacity)
                return kLz3aNoRoom;
            dst[out++] = src[in++];
            if (++literals == 3) {
                const uint8_t* r = dst + out - 3;
                table.Insert(cycle, SetOf(r), r);
                literals = 2;
            }
        }
        control >>= 1;
    }
    return int32_t(out);
}
