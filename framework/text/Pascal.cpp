/*
 * Builds, cuts, joins and searches length-prefixed strings and works on raw byte and bit buffers.
 * StoreChars writes whatever count it is given, so the limits are kept by its callers. The joins
 * of three to five strings run from left to right over AppendPString and first save a last source
 * that is also the target, which the earlier steps would overwrite. The bit operations test their
 * range and then let LocateBit find byte and mask. The one shared state is the name prefix; until
 * it is set, ExpandMarkerPrefix merely drops the marker.
 */
#include "framework/text/Pascal.h"

#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxChars = 255;

Str255 gNamePrefix = {0};

// Writes `count` characters (the caller has cut them) and the length byte.
void StoreChars(StringPtr target, const unsigned char* chars, int count)
{
    // The ranges may overlap, as when CopySubPString cuts a string out of itself, so this has to
    // be memmove.
    std::memmove(target + 1, chars, size_t(count));
    target[0] = uint8_t(count);
}

} // namespace

void CopyPString(ConstStringPtr source, StringPtr target, int16_t size)
{
    if (size <= 0)
        return;
    StoreChars(target, source + 1, std::min<int>(source[0], size - 1));
}

void CopySubPString(StringPtr target, int16_t size, ConstStringPtr source, int16_t start, int16_t count)
{
    if (size <= 0)
        return;
    // Start length + 1 is still legal: for length 5, start 6 leaves 0 characters, while start 7
    // gives -1 and is refused below.
    int available = int(source[0]) - start + 1;
    // A start before the first character or past the end would read outside the source.
    if (start < 1 || available < 0) {
        target[0] = 0;
        return;
    }
    int n = std::min<int>(count, available);
    // size is at least 1 here, so the upper bound never falls below the lower one; a negative
    // count becomes 0.
    n = std::clamp(n, 0, size - 1);
    StoreChars(target, source + start, n);
}

void CopyBytesToPString(StringPtr target, const void* buffer, int32_t offset, int16_t count)
{
    int n = std::clamp<int>(count, 0, kMaxChars);
    StoreChars(target, static_cast<const unsigned char*>(buffer) + offset, n);
}

void CopyHandleToPString(Handle h, StringPtr out, int32_t maximum)
{
    const int32_t size = h != nullptr && *h != nullptr ? TbHandleGetSize(h) : 0;
    // With no text to read, the target's own characters serve as a valid source address for a move
    // of zero bytes.
    StoreChars(out, size > 0 ? reinterpret_cast<const unsigned char*>(*h) : out + 1,
        int(std::min(size, std::clamp(maximum, 0, kMaxChars))));
}

void AppendPString(StringPtr target, ConstStringPtr first, ConstStringPtr second)
{
    // Storing the first string would overwrite the second before it is read. Inserting in front
    // avoids that: with lengths 200 and 100, the target keeps its 100 and takes 155 of the first.
    if (target == second && target != first) {
        // The first string goes in front, so it is the one that is cut.
        InsertPString(first, target, 1);
        return;
    }
    int firstLength = first[0];
    if (target != first)
        StoreChars(target, first + 1, firstLength);
    // The second source may be the target itself (s + s): its characters still sit at
    // the front, only the length byte is rewritten below.
    int secondLength = std::min<int>(second[0], kMaxChars - firstLength);
    std::memmove(target + 1 + firstLength, second + 1, size_t(secondLength));
    target[0] = uint8_t(firstLength + secondLength);
}

namespace {

// The last source may be the target: keep a copy of it before the target is written.
ConstStringPtr SaveIfTarget(ConstStringPtr last, StringPtr target, Str255 keep)
{
    if (last != target)
        return last;
    std::memcpy(keep, last, size_t(last[0]) + 1);
    return keep;
}

} // namespace

void Concat3PStrings(StringPtr target, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c)
{
    Str255 keep;
    c = SaveIfTarget(c, target, keep);
    AppendPString(target, a, b);
    AppendPString(target, target, c);
}

void Concat4PStrings(StringPtr target, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c, ConstStringPtr d)
{
    Str255 keep;
    // Concat3PStrings protects c and AppendPString protects a and b, so only d needs saving at
    // this level.
    d = SaveIfTarget(d, target, keep);
    Concat3PStrings(target, a, b, c);
    AppendPString(target, target, d);
}

void Concat5PStrings(StringPtr target, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c, ConstStringPtr d,
                     ConstStringPtr e)
{
    Str255 keep;
    e = SaveIfTarget(e, target, keep);
    Concat4PStrings(target, a, b, c, d);
    AppendPString(target, target, e);
}

void Concat8PStrings(StringPtr target, ConstStringPtr a, ConstStringPtr b, ConstStringPtr c, ConstStringPtr d,
                     ConstStringPtr e, ConstStringPtr f, ConstStringPtr g, ConstStringPtr h)
{
    Str255 front;
    // The front half is joined in a local before the target is written, so any of the eight
    // sources may be the target. In the last step the target is the second source, so when the
    // halves together pass 255 characters the end of the front half is cut.
    Concat4PStrings(front, a, b, c, d);
    Concat4PStrings(target, e, f, g, h);
    AppendPString(target, front, target);
}

void ConcatPStrings(StringPtr target, int16_t size, std::initializer_list<PItem> items)
{
    if (size <= 0)
        return;
    // One byte goes to the length: size 32 allows 31 characters, and 256 or more allows 255.
    int limit = std::min<int>(size, 256) - 1;
    bool targetIsItem = std::any_of(items.begin(), items.end(),
                                    [target](const PItem& item) { return item.string() == target; });
    Str255 temporary;
    StringPtr out = targetIsItem ? temporary : target;

    int count = 0;
    for (const PItem& item : items) {
        if (count >= limit)
            break;
        if (item.isCharacter()) {
            out[1 + count++] = item.code();
        } else {
            int n = std::min<int>(item.string()[0], limit - count);
            std::memmove(out + 1 + count, item.string() + 1, size_t(n));
            count += n;
        }
    }
    out[0] = uint8_t(count);
    if (targetIsItem)
        CopyPString(temporary, target, int16_t(limit + 1));
}

void InsertPString(ConstStringPtr source, StringPtr target, int16_t position)
{
    int targetLength = target[0];
    int n = std::min<int>(source[0], kMaxChars - targetLength);
    if (n <= 0)
        return;
    int at = std::clamp<int>(position, 1, targetLength + 1);
    // The source may lie inside the target; take its characters before moving anything.
    unsigned char inserted[kMaxChars];
    std::memcpy(inserted, source + 1, size_t(n));
    // Moves the tail up to open the gap. Inserting "XY" at 2 into "abcd" moves 3 bytes from index
    // 2 to 4 and gives "aXYbcd"; at length + 1 nothing moves.
    std::memmove(target + at + n, target + at, size_t(targetLength - at + 1));
    std::memcpy(target + at, inserted, size_t(n));
    target[0] = uint8_t(targetLength + n);
}

void DeleteFromPString(StringPtr s, int16_t position, int16_t count)
{
    int length = s[0];
    if (position < 1 || position > length || count <= 0)
        return;
    int n = std::min<int>(count, length - position + 1);
    // Closes the gap: for length 6, position 3 and count 2, the last 2 characters move from index
    // 5 to 3.
    std::memmove(s + position, s + position + n, size_t(length - position - n + 1));
    s[0] = uint8_t(length - n);
}

void SetNamePrefix(ConstStringPtr prefix) { CopyPString(prefix, gNamePrefix, sizeof gNamePrefix); }

ConstStringPtr NamePrefix() { return gNamePrefix; }

void ExpandMarkerPrefix(StringPtr s)
{
    if (s[0] < 2 || s[1] != kInterprocessMarker)
        return;
    Str255 rest;
    // The text after the marker is taken out first, because the prefix is then written over the
    // start of s.
    CopySubPString(rest, sizeof rest, s, 2, kMaxChars);
    AppendPString(s, gNamePrefix, rest);
}

int16_t ComparePStrings(ConstStringPtr a, ConstStringPtr b)
{
    int common = std::min(a[0], b[0]);
    for (int i = 1; i <= common; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    // The size of this result is not fixed: "abc" against "abcde" gives -2, so callers should test
    // the sign.
    return int16_t(int(a[0]) - int(b[0]));
}

int16_t FindPString(ConstStringPtr pattern, ConstStringPtr text)
{
    int patternLength = pattern[0];
    // The last position where the pattern still fits: 3 for a pattern of 3 in a text of 5. A
    // longer pattern gives 0 or less, and the loop does not run.
    int last = int(text[0]) - patternLength + 1;
    for (int k = 1; k <= last; ++k) {
        if (std::memcmp(text + k, pattern + 1, size_t(patternLength)) == 0)
            return int16_t(k);
    }
    return 0;
}

void ZeroBytes(void* buffer, uint32_t count)
{
    if (count)
        std::memset(buffer, 0, count);
}

void FillOnes(void* buffer, uint32_t count)
{
    if (count)
        std::memset(buffer, 0xFF, count);
}

void InvertBytes(void* buffer, uint32_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
        p[i] = uint8_t(~p[i]);
}

void AndBytes(void* target, const void* source, uint32_t count)
{
    auto* t = static_cast<uint8_t*>(target);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i < count; ++i)
        t[i] &= s[i];
}

void OrBytes(void* target, const void* source, uint32_t count)
{
    auto* t = static_cast<uint8_t*>(target);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i < count; ++i)
        t[i] |= s[i];
}

bool EqualBytes(const void* a, const void* b, uint32_t count)
{
    return count == 0 || std::memcmp(a, b, count) == 0;
}

namespace {

// The product is taken in 64 bits so that a large size cannot overflow; a size of 0 or less admits
// no bit.
bool BitInRange(int32_t bit, int32_t size) { return bit >= 0 && int64_t(bit) < int64_t(size) * 8; }

} // namespace

void LocateBit(void* buffer, int32_t bit, int32_t size, uint8_t** byte, uint8_t* mask)
{
    // For size 32, bit 10 lies in byte 32 - 1 - 1 = 30 under mask 1 << 2 = 4.
    assert(BitInRange(bit, size));
    *byte = static_cast<uint8_t*>(buffer) + (size - 1 - bit / 8);
    *mask = uint8_t(1u << (bit % 8));
}

void SetBit(void* buffer, int32_t bit, int32_t size)
{
    if (!BitInRange(bit, size))
        return;
    uint8_t* byte;
    uint8_t mask;
    LocateBit(buffer, bit, size, &byte, &mask);
    *byte |= mask;
}

bool GetBit(const void* buffer, int32_t bit, int32_t size)
{
    if (!BitInRange(bit, size))
        return false;
    uint8_t* byte;
    uint8_t mask;
    LocateBit(const_cast<void*>(buffer), bit, size, &byte, &mask);
    return (*byte & mask) != 0;
}

void ClearBit(void* buffer, int32_t bit, int32_t size)
{
    if (!BitInRange(bit, size))
        return;
    uint8_t* byte;
    uint8_t mask;
    LocateBit(buffer, bit, size, &byte, &mask);
    *byte &= uint8_t(~mask);
}

void SetBitRange(void* buffer, int32_t first, int32_t last, int32_t size)
{
    if (last < 0 || size <= 0)
        return;
    // Both ends are clamped in 64 bits. With size 32, first -5 and last 300 set bits 0 to 255; a
    // first past the buffer leaves from above to, and nothing is set.
    int64_t lastBit = int64_t(size) * 8 - 1;
    int64_t from = std::max<int64_t>(first, 0);
    int64_t to = std::min<int64_t>(last, lastBit);
    for (int64_t bit = from; bit <= to; ++bit)
        SetBit(buffer, int32_t(bit), size);
}

// The mask keeps the shift within 0..31, since a shift by 32 or more is undefined: bit 33 reads
// bit 1, and bit -1 reads bit 31.
int16_t TestLongBit(uint32_t value, int32_t bit) { return int16_t((value >> (uint32_t(bit) & 31)) & 1); }

void ClearLongBit(uint32_t* value, int32_t bit) { *value &= ~(1u << (uint32_t(bit) & 31)); }

int16_t AbsShort(int16_t n) { return n == INT16_MIN ? INT16_MAX : int16_t(n < 0 ? -n : n); }

int32_t AbsLong(int32_t n) { return n == INT32_MIN ? INT32_MAX : (n < 0 ? -n : n); }
