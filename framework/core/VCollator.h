// The system's text order: the locale's collator, ignoring case, kana type and width
// unless exact, and the same order read straight from ASCII bytes.
//
// The ASCII weights are taken from the collator itself when it opens: each byte's
// rank among the ASCII characters at the primary level and, within equal primaries,
// at the tertiary level. A byte the collator ignores is skipped. Comparing the rank
// sequences gives the collator's answer as long as every byte maps to one collation
// element of the common secondary weight and takes part in no contraction with other
// ASCII bytes; bytes that do not (and every byte under numeric or case-level
// settings) are left to the collator.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

struct UCollator;

// A weight: kAsciiIgnorable, kAsciiEnd for byte 0 (it ends a text), kAsciiOther when
// only the collator can tell (bytes of 128 and more among them), else the primary
// rank (1..126) times 256 plus the tertiary rank (1..255), with kAsciiContracts added
// for a byte that starts a contraction with a character of 128 or more: its weight
// holds only when no such character follows. Every weight but the plain ones has the
// top bit set.
constexpr uint16_t kAsciiContracts = 0x8000;
constexpr uint16_t kAsciiIgnorable = 0x8000;
constexpr uint16_t kAsciiEnd = 0xFFFE;
constexpr uint16_t kAsciiOther = 0xFFFF;

struct AsciiCollation {
    uint16_t weight[256];
};

// Fills `out` from the collator (at its own strength settings; tertiary is asked).
void BuildAsciiCollation(const UCollator* collator, AsciiCollation& out);

// 0 equal, 1 a after b, 2 a before b, as the tertiary collator orders the texts cut at
// their first 0 (not exact: as the secondary one, case ignored); -1 when a byte the
// table cannot weigh comes before the answer.
// Inline: a sort's comparison spends most of its time here.
inline int16_t AsciiCollationOrder(const AsciiCollation& table, const uint8_t* a, int32_t aLength, const uint8_t* b,
                                  int32_t bLength, bool exact = true);
// AsciiCollationOrder from byte i on, where the bytes before i are equal in both
// texts, none of them 0 nor 128 or more, and i is where its skip of equal words
// stops (lengths not negative).
inline int16_t AsciiCollationOrderFrom(const AsciiCollation& table, const uint8_t* a, int32_t aLength,
                                       const uint8_t* b, int32_t bLength, int32_t i, bool exact = true);
// The rest of the walk, from where the usual case leaves it.
int16_t AsciiCollationWalk(const uint16_t* weights, const uint8_t* a, int32_t aLength, const uint8_t* b,
                           int32_t bLength, uint64_t state);

class SystemCollator {
public:
    // An empty locale name is the root order; a locale the library does not know
    // falls back to it.
    explicit SystemCollator(const std::string& locale);
    ~SystemCollator();
    SystemCollator(const SystemCollator&) = delete;
    SystemCollator& operator=(const SystemCollator&) = delete;

    bool IsOpen() const { return fExact != nullptr; }
    // -1, 0, 1. Not exact compares at the secondary level (case, kana type and width
    // ignored), exact at the tertiary level.
    int32_t Compare(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength, bool exact) const;
    // The exact collator's sort key of a text cut at its first 0: keys compare bytewise
    // (std::string::compare) as the texts compare exactly.
    std::string SortKey(const char16_t* text, int32_t length) const;
    // The sort key of Compare (exact or not): its first `room` bytes written to `out`,
    // its whole length answered.
    int32_t SortKeyInto(const char16_t* text, int32_t length, bool exact, uint8_t* out, int32_t room) const;
    const AsciiCollation& Ascii() const { return fAscii; }
    // The locale the library actually serves.
    const std::string& ServedLocale() const { return fServed; }
    // A code of the order (served locale and the collator's version), never 0 nor the
    // code of the earlier built-in order: a data file's indexes carry it.
    int16_t Stamp() const { return fStamp; }
    const UCollator* Exact() const { return fExact; }

private:
    UCollator* fCaseless = nullptr;
    UCollator* fExact = nullptr;
    AsciiCollation fAscii;
    std::string fServed;
    int16_t fStamp = 0;
};

// The library's locale name of a Windows language identifier ("" for the root order).
std::string LocaleForLanguage(int32_t language);

// The index stamp that the order of earlier versions stood for.
constexpr int16_t kEarlierOrderStamp = 17476;

inline int16_t AsciiCollationOrder(const AsciiCollation& table, const uint8_t* a, int32_t al, const uint8_t* b,
                                  int32_t bl, bool exact)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    al = al < 0 ? 0 : al;
    bl = bl < 0 ? 0 : bl;
    const int32_t common = al < bl ? al : bl;
    int32_t i = 0;
    // The same bytes weigh the same: equal words without a 0 or high byte are skipped
    // whole, and in the word that stops the walk the bytes before its first
    // difference, high byte or 0 (the lowest flag of the zero test is always a true 0).
    for (; i + 8 <= common; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        const uint64_t stop = (x ^ y) | ((x | y) & kHigh) | ((x - 0x0101010101010101ull) & ~x & kHigh);
        if (stop != 0) {
            if constexpr (std::endian::native == std::endian::little)
                i += std::countr_zero(stop) / 8;
            break;
        }
    }
    return AsciiCollationOrderFrom(table, a, al, b, bl, i, exact);
}

inline int16_t AsciiCollationOrderFrom(const AsciiCollation& table, const uint8_t* a, int32_t al, const uint8_t* b,
                                       int32_t bl, int32_t i, bool exact)
{
    const int32_t common = al < bl ? al : bl;
    const uint16_t* w = table.weight;
    // The first tertiary difference, kept for a primary tie.
    int16_t tie = 0;
    // The usual case: both texts step together over plain weights, and the first
    // primary difference answers.
    for (; i < common; ++i) {
        const uint16_t x = w[a[i]], y = w[b[i]];
        if (x == y) {
            if (x >= kAsciiEnd)
                break;
            continue; // ignorable or contracting alike: the next bytes tell
        }
        if ((x | y) & 0x8000)
            break;
        if ((x ^ y) & 0x7F00)
            return x < y ? 2 : 1;
        if (tie == 0 && exact)
            tie = x < y ? 2 : 1;
    }
    return AsciiCollationWalk(w, a, al, b, bl, uint64_t(uint32_t(i)) | uint64_t(tie) << 32 | uint64_t(exact) << 40);
}
