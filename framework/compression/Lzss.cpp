// The LZSS coder; Lzss.h describes the stream.
#include "framework/compression/Lzss.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kDictionaryBits = 13;
// Must stay a power of two: MatchFinder masks positions with kDictionarySize - 1 to index its ring
// of chain links.
constexpr uint32_t kDictionarySize = 1u << kDictionaryBits;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 256;
// One symbol for each byte value, then one for each copy length: length 3 is symbol 256 and length
// 256 is symbol 509.
constexpr int kCharCodes = 256 + kMaxMatch - kMinMatch + 1; // 510
// A position symbol is BitLength(distance - 1), which runs from 0 for distance 1 to 13 for
// distance 8,192.
constexpr int kPositionCodes = kDictionaryBits + 1;         // 14
// Symbols 0 to 2 stand for runs of zero lengths; a code length of 1 to 16 is sent as that length
// plus 2, so 3 to 18.
constexpr int kLengthCodes = 19;
// Each count field must be able to hold its full alphabet size: 510 in 9 bits, 14 in 4 and 19 in
// 5.
constexpr int kCharCountBits = 9;
constexpr int kPositionCountBits = 4;
constexpr int kLengthCountBits = 5;
constexpr int kMaxCodeBits = 16;
// Codes gathered before a block is written: the count goes in 16 bits.
constexpr uint32_t kBlockCodes = 16384;

// --- Huffman codes -------------------------------------------------------------------

// Code lengths for the frequencies, none longer than 16 bits. Returns the number of
// symbols used; with fewer than two the lengths stay 0 and *only holds the symbol
// (0 when none is used).
int BuildLengths(const uint32_t* freq, int n, uint8_t* lengths, int* only)
{
    std::fill(lengths, lengths + n, uint8_t(0));
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[i] != 0)
            used.push_back(i);
    *only = used.empty() ? 0 : used[0];
    // With a single symbol there is nothing to tell apart, so it gets no bits and the caller
    // writes its number in place of a table.
    if (used.size() < 2)
        return int(used.size());
    // Huffman's tree over the used symbols; nodes past the leaves are the joins.
    const int leaves = int(used.size());
    std::vector<uint64_t> weight(size_t(2 * leaves));
    std::vector<int> parent(size_t(2 * leaves), -1);
    std::vector<int> order(static_cast<size_t>(leaves));
    for (int i = 0; i < leaves; ++i) {
        weight[size_t(i)] = freq[used[size_t(i)]];
        order[size_t(i)] = i;
    }
    // Leaves by weight (a stable order, so equal weights keep symbol order), then the
    // joins, which come out in increasing weight: two queues give the two lightest.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return weight[size_t(a)] < weight[size_t(b)]; });
    size_t leafAt = 0;
    // Nodes from joinAt up to next are joins that have no parent yet; the leaves still waiting
    // start at leafAt in `order`.
    int joinAt = leaves, next = leaves;
    auto lightest = [&]() {
        // On equal weights the leaf goes before the join, which keeps the tree shallower.
        if (leafAt < order.size() && (joinAt >= next || weight[size_t(order[leafAt])] <= weight[size_t(joinAt)]))
            return order[leafAt++];
        return joinAt++;
    };
    // Joining n leaves takes n - 1 joins, so the root ends up at index 2 * leaves - 2.
    while (next < 2 * leaves - 1) {
        const int a = lightest();
        const int b = lightest();
        weight[size_t(next)] = weight[size_t(a)] + weight[size_t(b)];
        parent[size_t(a)] = parent[size_t(b)] = next;
        ++next;
    }
    // Depths of the leaves, counted per length; deeper ones count as 16 for now.
    std::array<int, kMaxCodeBits + 1> count {};
    std::vector<int> depth(size_t(2 * leaves - 1), 0);
    // A parent always has a higher index than its children, so going downwards finds its depth
    // already set; the root keeps depth 0.
    for (int i = 2 * leaves - 3; i >= 0; --i)
        depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;
    for (int i = 0; i < leaves; ++i)
        ++count[size_t(std::min(depth[size_t(i)], kMaxCodeBits))];
    // Bring the lengths back to a complete code: each step moves one leaf a level
    // down and takes one from the deepest level.
    uint32_t sum = 0;
    // The sum counts code space in units of one 16-bit code: a length len takes 1 << (16 - len).
    // Lengths 1, 2, 2 give 32768 + 16384 + 16384 = 65536, exactly full.
    for (int i = 1; i <= kMaxCodeBits; ++i)
        sum += uint32_t(count[size_t(i)]) << (kMaxCodeBits - i);
    // Counting deep leaves as 16 overfills the space. Splitting a leaf of length i into two of
    // length i + 1 keeps the sum, and the second place houses a leaf taken from length 16. The
    // number of leaves stays the same and the sum falls by one each step.
    while (sum > (1u << kMaxCodeBits)) {
        --count[kMaxCodeBits];
        for (int i = kMaxCodeBits - 1; i >= 1; --i) {
            if (count[size_t(i)] != 0) {
                --count[size_t(i)];
                count[size_t(i + 1)] += 2;
                break;
            }
        }
        --sum;
    }
    // The lightest symbols take the longest codes.
    size_t k = 0;
    // `order` runs from light to heavy, so handing out lengths from 16 downwards gives the
    // heaviest symbols the shortest codes.
    for (int len = kMaxCodeBits; len >= 1; --len)
        for (int c = count[size_t(len)]; c > 0; --c)
            lengths[used[size_t(order[k++])]] = uint8_t(len);
    return leaves;
}

// Canonical codes for the lengths.
void BuildCodes(const uint8_t* lengths, int n, uint16_t* codes)
{
    // One element more than `count`, because the loop below also writes start[kMaxCodeBits + 1].
    std::array<uint32_t, kMaxCodeBits + 2> start {};
    std::array<uint32_t, kMaxCodeBits + 1> count {};
    for (int i = 0; i < n; ++i)
        ++count[lengths[i]];
    // Length 0 means an unused symbol; counted in, it would shift every code.
    count[0] = 0;
    // Codes of one length are consecutive, and the next length starts at the doubled end of this
    // one. Lengths 2, 1, 2 give start[1] = 0 and start[2] = 2, so the symbols get 10, 0 and 11 in
    // binary. The decoder relies on this same numbering.
    for (int len = 1; len <= kMaxCodeBits; ++len)
        start[size_t(len + 1)] = (start[size_t(len)] + count[size_t(len)]) << 1;
    for (int i = 0; i < n; ++i)
        codes[i] = lengths[i] != 0 ? uint16_t(start[lengths[i]]++) : 0;
}

// A decoding table: for each length the first canonical code and where its symbols
// start in `symbols`, which lists the symbols by length, then by number.
struct Decoder {
    int n = 0;
    int only = -1; // the one symbol of a code without bits
    std::array<uint16_t, kMaxCodeBits + 1> count {};
    std::array<uint16_t, kMaxCodeBits + 1> offset {};
    std::array<uint16_t, kCharCodes> symbols {};
    uint8_t lengths[kCharCodes] = {};
};

// False for lengths that do not make one complete code.
bool BuildDecoder(Decoder& d)
{
    // Cleared on every build, so a caller that wants a code without bits sets `only` after this
    // call.
    d.only = -1;
    d.count.fill(0);
    for (int i = 0; i < d.n; ++i)
        ++d.count[d.lengths[i]];
    d.count[0] = 0;
    uint32_t sum = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len)
        sum += uint32_t(d.count[size_t(len)]) << (kMaxCodeBits - len);
    // Too small a sum leaves bit patterns without a symbol and too large a one makes codes
    // collide; both are refused. All-zero lengths fail here too, which the single-symbol callers
    // ignore.
    if (sum != (1u << kMaxCodeBits))
        return false;
    uint16_t at = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
        d.offset[size_t(len)] = at;
        at = uint16_t(at + d.count[size_t(len)]);
    }
    // A working copy moves forward as symbols are placed; `offset` itself must keep the start of
    // each length for Decode.
    std::array<uint16_t, kMaxCodeBits + 1> fill = d.offset;
    for (int i = 0; i < d.n; ++i)
        if (d.lengths[i] != 0)
            d.symbols[fill[d.lengths[i]]++] = uint16_t(i);
    return true;
}

// --- Bits ------------------------------------------------------------------------------

struct BitWriter {
    uint8_t* out;
    uint32_t capacity;
    uint32_t at = 0;
    // Only the lowest `bits` bits still wait to be written. Higher ones have already gone out and
    // are dropped by the cast to a byte.
    uint64_t pending = 0;
    int bits = 0;
    bool full = false;

    // Appends the low n bits of value, highest first. Fewer than 8 bits wait between calls. Higher
    // bits of value are masked off, which WriteBlock uses when it passes a whole distance for its
    // low bits.
    void Put(int n, uint32_t value)
    {
        if (n == 0)
            return;
        pending = (pending << n) | (value & ((1u << n) - 1));
        bits += n;
        while (bits >= 8) {
            bits -= 8;
            Byte(uint8_t(pending >> bits));
        }
    }
    // Once the room is used up the byte is dropped and `full` stays set, so callers may go on
    // writing and test it at the end.
    void Byte(uint8_t b)
    {
        if (at >= capacity) {
            full = true;
            return;
        }
        out[at++] = b;
    }
    // Fills the last byte with zero bits, then adds zero bytes until the length is a multiple of
    // four.
    void Finish()
    {
        if (bits > 0)
            Byte(uint8_t(pending << (8 - bits)));
        bits = 0;
        while (at % 4 != 0 && !full)
            Byte(0);
    }
};

struct BitReader {
    const uint8_t* in;
    uint32_t length;
    uint64_t at = 0; // in bits
    // Past the end the stream reads as zeros; a reader that goes further than the
    // writer's word padding is reading a damaged stream.
    bool Overrun() const { return at > uint64_t(length) * 8 + 32; }

    // The next n bits without moving on, highest first. Five bytes make a 40-bit window, enough
    // for 16 bits at any bit offset; bytes past the end count as 0.
    uint32_t Peek(int n) const
    {
        uint32_t v = 0;
        const uint64_t byte = at >> 3;
        const int shift = int(at & 7);
        uint64_t window = 0;
        for (int i = 0; i < 5; ++i)
            window = (window << 8) | (byte + uint64_t(i) < length ? in[byte + uint64_t(i)] : 0);
        // The mask drops the bits already consumed. At bit 10 the window starts at byte 1 and
        // shift is 2, so n = 3 yields bits 2 to 4 of that byte, counted from the top.
        v = uint32_t(((window << shift) & 0xFFFFFFFFFFull) >> (40 - n));
        return v;
    }
    uint32_t Get(int n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = Peek(n);
        at += uint64_t(n);
        return v;
    }
    // One symbol through the decoder; -1 when no code matches.
    int Decode(const Decoder& d)
    {
        // A code without bits consumes nothing, so callers must bound their loops by a count, not
        // by the end of the input.
        if (d.only >= 0)
            return d.only;
        const uint32_t window = Peek(kMaxCodeBits);
        uint32_t code = 0, first = 0;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            code = window >> (kMaxCodeBits - len);
            const uint32_t c = d.count[size_t(len)];
            // `first` is the first code of this length. For lengths 2, 1, 2 and input 10, length 1
            // fails (1 - 0 is not below 1), `first` becomes 2, and length 2 matches at place 0,
            // giving symbol 0.
            if (code - first < c) {
                at += uint64_t(len);
                return d.symbols[d.offset[size_t(len)] + (code - first)];
            }
            first = (first + c) << 1;
        }
        return -1;
    }
};

// --- Writing a block -------------------------------------------------------------------

struct Token {
    // A byte token carries distance 0, which is never read.
    uint16_t symbol;   // below 256 a byte, else 256 + length - 3
    uint16_t distance; // of a copy, 1 to 8,192
};

// The number of bits up to the highest set one: 0 for 0, 1 for 1, 2 for 2 and 3, 13 for 8,191.
int BitLength(uint32_t v)
{
    int n = 0;
    while (v != 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

// Lengths of a 19- or 14-symbol code: n, then each length, with the zero-run field
// after index `special`.
void WriteShortLengths(BitWriter& w, const uint8_t* lengths, int n, int countBits, int special)
{
    // Trailing zeros are not sent; the reader clears all lengths before it fills in the first n.
    while (n > 0 && lengths[n - 1] == 0)
        --n;
    w.Put(countBits, uint32_t(n));
    int i = 0;
    while (i < n) {
        const int k = lengths[i++];
        // Lengths up to 6 take three bits. Longer ones are 111, then a one for each step above 7,
        // then a zero: 7 is 1110 and 9 is 111110.
        if (k <= 6)
            w.Put(3, uint32_t(k));
        else
            w.Put(k - 3, (1u << (k - 3)) - 2);
        // After the third length, two bits say how many of the next three are zero and left out. A
        // `special` of -1 never matches, so the position code has no such field.
        if (i == special) {
            while (i < 6 && lengths[i] == 0)
                ++i;
            w.Put(2, uint32_t(i - 3) & 3);
        }
    }
}

// The runs of zero lengths among the character lengths, as code-length symbols:
// calls emit(symbol, extraBits, extra).
template <typename Emit>
void WalkCharLengths(const uint8_t* lengths, Emit emit)
{
    int n = kCharCodes;
    while (n > 0 && lengths[n - 1] == 0)
        --n;
    int i = 0;
    while (i < n) {
        const int k = lengths[i++];
        // Symbols 0 to 2 are taken by the zero runs, hence the shift by 2.
        if (k != 0) {
            emit(k + 2, 0, 0u);
            continue;
        }
        int run = 1;
        while (i < n && lengths[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (int r = 0; r < run; ++r)
                emit(0, 0, 0u);
        } else if (run <= 18) {
            emit(1, 4, uint32_t(run - 3));
        } else if (run == 19) {
            // Nineteen zeros fall between the two run symbols, which cover 3 to 18 and 20 upwards,
            // so they go as one zero and a run of 18 (15 + 3).
            emit(0, 0, 0u);
            emit(1, 4, 15u);
        } else {
            emit(2, kCharCountBits, uint32_t(run - 20));
        }
    }
}

// Writes one block complete in itself: the token count, the three code tables, then the tokens.
// The order must match what ExpandLZSS reads. `count` must not be 0, since the reader takes that
// for damage.
void WriteBlock(BitWriter& w, const Token* tokens, uint32_t count)
{
    uint32_t charFreq[kCharCodes] = {};
    uint32_t posFreq[kPositionCodes] = {};
    for (uint32_t t = 0; t < count; ++t) {
        ++charFreq[tokens[t].symbol];
        if (tokens[t].symbol >= 256)
            ++posFreq[BitLength(uint32_t(tokens[t].distance) - 1)];
    }
    uint8_t charLen[kCharCodes];
    uint16_t charCode[kCharCodes];
    uint8_t posLen[kPositionCodes];
    uint16_t posCode[kPositionCodes];
    int onlyChar = 0, onlyPos = 0;
    const int chars = BuildLengths(charFreq, kCharCodes, charLen, &onlyChar);
    BuildCodes(charLen, kCharCodes, charCode);
    w.Put(16, count);
    if (chars >= 2) {
        uint32_t lenFreq[kLengthCodes] = {};
        // The first walk only counts symbols to build their code; the second, below, writes them.
        // Both must yield the same sequence.
        WalkCharLengths(charLen, [&](int s, int, uint32_t) { ++lenFreq[s]; });
        uint8_t lenLen[kLengthCodes];
        uint16_t lenCode[kLengthCodes];
        int onlyLen = 0;
        if (BuildLengths(lenFreq, kLengthCodes, lenLen, &onlyLen) >= 2) {
            WriteShortLengths(w, lenLen, kLengthCodes, kLengthCountBits, 3);
        } else {
            // A count of 0 announces a lone symbol, whose number follows. If all 256 byte values
            // have length 8 and no copies occur, only symbol 10 is needed, and each use of it then
            // takes no bits.
            w.Put(kLengthCountBits, 0);
            w.Put(kLengthCountBits, uint32_t(onlyLen));
        }
        BuildCodes(lenLen, kLengthCodes, lenCode);
        w.Put(kCharCountBits, uint32_t([&] {
                  int n = kCharCodes;
                  while (n > 0 && charLen[n - 1] == 0)
                      --n;
                  return n;
              }()));
        WalkCharLengths(charLen, [&](int s, int extraBits, uint32_t extra) {
            w.Put(lenLen[s], lenCode[s]);
            w.Put(extraBits, extra);
        });
    } else {
        // Every token is the same symbol, so the length code is an unused placeholder and the
        // character code is just that symbol's number.
        w.Put(kLengthCountBits, 0);
        w.Put(kLengthCountBits, 0);
        w.Put(kCharCountBits, 0);
        w.Put(kCharCountBits, uint32_t(onlyChar));
    }
    if (BuildLengths(posFreq, kPositionCodes, posLen, &onlyPos) >= 2) {
        WriteShortLengths(w, posLen, kPositionCodes, kPositionCountBits, -1);
    } else {
        // This also serves a block without copies: onlyPos is then 0 and the reader never asks for
        // it.
        w.Put(kPositionCountBits, 0);
        w.Put(kPositionCountBits, uint32_t(onlyPos));
    }
    BuildCodes(posLen, kPositionCodes, posCode);
    for (uint32_t t = 0; t < count && !w.full; ++t) {
        const Token& k = tokens[t];
        w.Put(charLen[k.symbol], charCode[k.symbol]);
        if (k.symbol < 256)
            continue;
        // The symbol gives the bit length, so the top one bit is implied and only the j - 1 bits
        // below it follow. Distance 11 gives p = 10 (1010 in binary), symbol 4 and the bits 010.
        const uint32_t p = uint32_t(k.distance) - 1;
        const int j = BitLength(p);
        w.Put(posLen[j], posCode[j]);
        if (j > 1)
            w.Put(j - 1, p);
    }
}

// --- Finding copies --------------------------------------------------------------------

constexpr uint32_t kHashBits = 15;
// Bounds the work on repetitive input, where one chain can hold thousands of positions; a longer
// copy further down may be missed.
constexpr uint32_t kChainLimit = 128;
constexpr uint32_t kNoPosition = UINT32_MAX;

struct MatchFinder {
    const uint8_t* data;
    uint32_t length;
    std::vector<uint32_t> head = std::vector<uint32_t>(size_t(1) << kHashBits, kNoPosition);
    // For each of the last 8,192 inserted positions, the position before it in the same chain. A
    // newer position overwrites the slot of the one 8,192 earlier.
    std::vector<uint32_t> previous = std::vector<uint32_t>(kDictionarySize, kNoPosition);

    static uint32_t Hash(const uint8_t* p)
    {
        const uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    void Insert(uint32_t at)
    {
        // The hash needs three bytes. Adding kMinMatch cannot wrap, as CompressLZSS limits the
        // length to INT32_MAX.
        if (at + kMinMatch > length)
            return;
        const uint32_t h = Hash(data + at);
        previous[at & (kDictionarySize - 1)] = head[h];
        head[h] = at;
    }
    // The longest earlier copy of the bytes at `at` (inserted before the call).
    uint32_t Longest(uint32_t at, uint32_t* distance) const
    {
        if (at + kMinMatch > length)
            return 0;
        const uint32_t most = std::min(kMaxMatch, length - at);
        uint32_t best = 0;
        uint32_t candidate = head[Hash(data + at)];
        for (uint32_t chain = 0; candidate != kNoPosition && chain < kChainLimit; ++chain) {
            // Only positions below `at` may be in the chains: a head at or past it ends the search
            // with no match. Distance 8,192 is still valid because its slot is overwritten only
            // when `at` itself is inserted.
            if (candidate >= at || at - candidate > kDictionarySize)
                break;
            // A longer match must agree at index `best`, so one comparison rules out most
            // candidates. The index stays inside the input because `best` is below `most` here.
            if (data[candidate + best] == data[at + best]) {
                uint32_t n = 0;
                // The candidate may run past `at` into the bytes being matched, giving overlapping
                // copies: a run of equal bytes becomes one byte and a copy at distance 1.
                while (n < most && data[candidate + n] == data[at + n])
                    ++n;
                // Strictly longer only, so among equal lengths the nearest copy wins and gets the
                // smaller distance.
                if (n > best) {
                    best = n;
                    *distance = at - candidate;
                    if (n == most)
                        break;
                }
            }
            // Positions along a chain must fall; anything else is a reused slot, and following it
            // could loop.
            const uint32_t before = previous[candidate & (kDictionarySize - 1)];
            if (before == kNoPosition || before >= candidate)
                break;
            candidate = before;
        }
        return best >= kMinMatch ? best : 0;
    }
};

} // namespace

int32_t CompressLZSS(const void* source, uint32_t length, void* destination, uint32_t capacity)
{
    if (length > uint32_t(INT32_MAX) || (length > 0 && (source == nullptr || destination == nullptr)))
        return kLzssNoRoom;
    BitWriter w { static_cast<uint8_t*>(destination), capacity };
    // Empty input has an empty stream, without even a block; ExpandLZSS likewise returns 0 before
    // it reads anything.
    if (length == 0)
        return 0;
    const auto* data = static_cast<const uint8_t*>(source);
    MatchFinder finder { data, length };
    std::vector<Token> tokens;
    tokens.reserve(kBlockCodes);
    // Positions below `inserted` are in the chains; a search at p needs exactly those
    // below p.
    uint32_t inserted = 0;
    auto insertBelow = [&](uint32_t end) {
        for (; inserted < end; ++inserted)
            finder.Insert(inserted);
    };
    auto emit = [&](Token t) {
        tokens.push_back(t);
        if (tokens.size() == kBlockCodes) {
            WriteBlock(w, tokens.data(), uint32_t(tokens.size()));
            tokens.clear();
        }
    };
    uint32_t at = 0;
    while (at < length && !w.full) {
        insertBelow(at);
        uint32_t distance = 0;
        const uint32_t match = finder.Longest(at, &distance);
        // One step of lazy matching: a short copy waits when the next byte starts a
        // longer one.
        if (match != 0 && match < 32 && at + 1 < length) {
            // The search at the next byte must be able to find a copy that starts at `at`, so that
            // position goes in first.
            insertBelow(at + 1);
            uint32_t nextDistance = 0;
            if (finder.Longest(at + 1, &nextDistance) > match) {
                emit({ uint16_t(data[at]), 0 });
                ++at;
                // Only the byte is emitted; the next round searches again from here and may put
                // off that copy in turn.
                continue;
            }
        }
        if (match != 0) {
            emit({ uint16_t(256 + match - kMinMatch), uint16_t(distance) });
            at += match;
        } else {
            emit({ uint16_t(data[at]), 0 });
            ++at;
        }
    }
    if (!tokens.empty())
        WriteBlock(w, tokens.data(), uint32_t(tokens.size()));
    w.Finish();
    // `full` is tested only now, after the last block and the padding, because either may be what
    // runs out of room.
    if (w.full || w.at > uint32_t(INT32_MAX))
        return kLzssNoRoom;
    return int32_t(w.at);
}

namespace {

// The lengths of a 19- or 14-symbol code; false for an impossible one.
bool ReadShortLengths(BitReader& r, Decoder& d, int n, int countBits, int special)
{
    d.n = n;
    std::fill(d.lengths, d.lengths + n, uint8_t(0));
    const int count = int(r.Get(countBits));
    if (count == 0) {
        const int only = int(r.Get(countBits));
        if (only >= n)
            return false;
        // The call fails on the cleared lengths, but it resets the old table and `only`, so it has
        // to come before `only` is set.
        BuildDecoder(d);
        d.only = only;
        return true;
    }
    if (count > n)
        return false;
    int i = 0;
    while (i < count) {
        int k = int(r.Peek(3));
        if (k == 7) {
            r.at += 3;
            // Each further one bit adds 1 to the length, up to the zero that ends it. The limit of
            // 16 keeps the length a valid index into the decoder's counts.
            while (r.Get(1) == 1) {
                if (++k > kMaxCodeBits)
                    return false;
            }
        } else {
            r.at += 3;
        }
        d.lengths[i++] = uint8_t(k);
        if (i == special) {
            int zeros = int(r.Get(2));
            // The run may reach past `count`, as the writer's does when only three lengths are
            // sent, but never past n.
            while (zeros-- > 0 && i < n)
                d.lengths[i++] = 0;
        }
        if (r.Overrun())
            return false;
    }
    return BuildDecoder(d);
}

// Reverses WalkCharLengths. The lengths are cleared first, so a run of zeros only has to move i
// forward.
bool ReadCharLengths(BitReader& r, const Decoder& lengthCode, Decoder& d)
{
    d.n = kCharCodes;
    std::fill(d.lengths, d.lengths + kCharCodes, uint8_t(0));
    const int count = int(r.Get(kCharCountBits));
    if (count == 0) {
        const int only = int(r.Get(kCharCountBits));
        if (only >= kCharCodes)
            return false;
        BuildDecoder(d);
        d.only = only;
        return true;
    }
    if (count > kCharCodes)
        return false;
    int i = 0;
    while (i < count) {
        const int s = r.Decode(lengthCode);
        if (s < 0 || r.Overrun())
            return false;
        if (s > 2) {
            if (s - 2 > kMaxCodeBits)
                return false;
            d.lengths[i++] = uint8_t(s - 2);
            continue;
        }
        const int run = s == 0 ? 1 : s == 1 ? int(r.Get(4)) + 3 : int(r.Get(kCharCountBits)) + 20;
        // Checked against the whole alphabet before moving on, so i never leaves the array.
        if (i + run > kCharCodes)
            return false;
        i += run;
    }
    return BuildDecoder(d);
}

} // namespace

// The stream does not hold its expanded size, so the caller must pass the exact value; decoding
// stops once that many bytes are out and reports damage if the data fails earlier.
int32_t ExpandLZSS(const void* source, uint32_t length, void* destination, uint32_t expanded)
{
    if (expanded > uint32_t(INT32_MAX))
        return kLzssDamagedStream;
    if (expanded == 0)
        return 0;
    if (source == nullptr || destination == nullptr)
        return kLzssDamagedStream;
    BitReader r { static_cast<const uint8_t*>(source), length };
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t at = 0;
    Decoder lengthCode, charCode, positionCode;
    while (at < expanded) {
        uint32_t codes = r.Get(16);
        // Refusing empty blocks also guarantees progress: every accepted block produces at least
        // one byte or fails.
        if (codes == 0 || r.Overrun())
            return kLzssDamagedStream;
        if (!ReadShortLengths(r, lengthCode, kLengthCodes, kLengthCountBits, 3) ||
            !ReadCharLengths(r, lengthCode, charCode) ||
            !ReadShortLengths(r, positionCode, kPositionCodes, kPositionCountBits, -1))
            return kLzssDamagedStream;
        for (; codes > 0 && at < expanded; --codes) {
            const int c = r.Decode(charCode);
            if (c < 0 || r.Overrun())
                return kLzssDamagedStream;
            if (c < 256) {
                out[at++] = uint8_t(c);
                continue;
            }
            const uint32_t count = uint32_t(c - 256) + kMinMatch;
            const int j = r.Decode(positionCode);
            if (j < 0)
                return kLzssDamagedStream;
            // Puts back the implied top bit: symbol 4 with the bits 010 gives 8 + 2 = 10, so
            // distance 11. Symbols 0 and 1 have no extra bits and are the value itself.
            const uint32_t p = j <= 1 ? uint32_t(j) : (1u << (j - 1)) + r.Get(j - 1);
            const uint32_t distance = p + 1;
            // Keeps the source from starting before the output and the copy from passing its end.
            // The subtraction cannot wrap, since `at` is below `expanded` here.
            if (distance > at || count > expanded - at || r.Overrun())
                return kLzssDamagedStream;
            // Copies may overlap what they write: byte by byte.
            const uint8_t* from = out + at - distance;
            for (uint32_t k = 0; k < count; ++k)
                out[at + k] = from[k];
            at += count;
        }
    }
    return int32_t(expanded);
}
