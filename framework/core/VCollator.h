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

#include <cstdint>
#include <string>

struct UCollator;

// A weight: 0 ignorable, kAsciiEnd for byte 0 (it ends a text), kAsciiOther when
// only the collator can tell (bytes of 128 and more among them), else the primary
// rank times 256 plus the tertiary rank.
constexpr uint16_t kAsciiEnd = 0xFFFE;
constexpr uint16_t kAsciiOther = 0xFFFF;

struct AsciiCollation {
    uint16_t weight[256];
    // Bytes that start a contraction with a character of 128 or more: their weight
    // holds only when no such byte follows.
    bool contracts[256];
};

// Fills `out` from the collator (at its own strength settings; tertiary is asked).
void BuildAsciiCollation(const UCollator* collator, AsciiCollation& out);

// 0 equal, 1 a after b, 2 a before b, as the tertiary collator orders the texts cut at
// their first 0 (not exact: as the secondary one, case ignored); -1 when a byte the
// table cannot weigh comes before the answer.
int16_t AsciiCollationOrder(const AsciiCollation& table, const uint8_t* a, int32_t aLength, const uint8_t* b,
                            int32_t bLength, bool exact = true);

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
