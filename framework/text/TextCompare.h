// Comparison of user texts: ordering two texts, or matching a text against a pattern
// with a wildcard, by the system's script, the structure's own sort tables and the
// text-comparison setting (FormatPreferences). Texts are Mac Roman bytes.
//
// Results of the comparisons: 0 equal or matching, 1 the first sorts after the
// second, 2 the first sorts before it.
//
// Matching (mode 1; the second text is the pattern):
// - single-byte system, setting 130 (German): every "ß" counts as "ss", then as below;
// - single-byte system, other settings but 128: character by character through the
//   comparison tables; "@" matches any run of characters (with backtracking);
// - setting 128, or a double-byte system: the general matcher with the wildcard of
//   the start-up settings, which counts only as the first or last character: a
//   pattern with it at both ends matches a text containing the middle, at the end a
//   text starting with the rest, at the start a text ending with the rest, and a
//   pattern without it the whole text. Characters are compared through the
//   upper-case table (ASCII letters folded in the two-byte mode).
// With the wildcards-at-the-ends switch the table matcher's "@" too counts only as
// the first or last character of the pattern.
//
// Ordering (mode 0): the system's text order (the double-byte sort tables on a
// double-byte system that has them), or, with the structure's tables, the primary
// table over the common length, then the lengths, then the secondary table.
#pragma once

#include "framework/core/VCollator.h"
#include "toolbox/Types.h"

#include <cstdint>

enum : int16_t {
    kCompareOrder = 0,
    kCompareMatch = 1,
};

enum : int16_t {
    kTextComparisonGeneral = 128,
    kTextComparisonGerman = 130,
};

// The byte of "ß" in Mac Roman.
constexpr uint8_t kSharpS = 0xA7;

// The tables of the comparison. primary decides matches and the first ordering
// pass, secondary breaks ties of equal primary weights.
struct CompareTables {
    uint8_t primary[256];
    uint8_t secondary[256];
};

// The default tables from the system's character order (rank of each byte when the
// bytes 1..255 are sorted; 0 keeps 0) and the upper-case table (UpperCaseChar).
// StartupSettingsFill builds them; until then they are built on first use.
void BuildDefaultCompareTables();
const uint8_t* UpperCaseTable();
const uint8_t* RankTable();

// The order tables the shell puts in force (at least 512 bytes, the primary
// table then the secondary one). Null clears them; false (and no change) when the data is short.
bool SetCustomCompareTables(const uint8_t* tables, int32_t size);
bool HasCustomCompareTables();

// The double-byte sort tables of a system of script 1: resources of the type spelled
// by the bytes 8B 58 96 BF, ids 0, 1 and 2, all three needed. Weights are pairs of
// big-endian 16-bit values (primary, secondary):
//   id 0  256 pairs for the single bytes, then 64 pairs for a half-width katakana
//         0xA0..0xDF followed by 0xDE (voiced), then 64 for one followed by 0xDF
//   id 1  256 pairs for each lead byte 0x81, 0x82, 0x83, by the second byte
//   id 2  256 pairs for each lead byte from 0x84 on, by the second byte
// A character beyond its table weighs its own code (0x100 and up for two bytes).
// With them (and the double-byte flag) texts order by the primary weights of their
// characters (a prefix first), then by the secondary weights. Load answers whether
// the table mode is now on; StartupSettingsFill loads them on a system of script 1.
constexpr ResType kDoubleByteSortTablesType = 0x8B5896BF;
bool LoadDoubleByteSortTables();
void ClearDoubleByteSortTables();

// The wildcards-at-the-ends switch.
void SetWildcardsAtEndsOnly(bool on);
bool WildcardsAtEndsOnly();

// The bases added to the numbers of encoded object references of kinds 1 and 7.
void SetObjectReferenceBases(int32_t kind1Base, int32_t kind7Base);

int16_t CompareTextIntl(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength, int16_t mode);
// Whether ordering (mode 0) is the system's order of the texts' Unicode forms (no
// structure tables, no double-byte tables), so that a sort may convert each text once.
bool TextOrderIsSystemOrder();
// The system order of two texts through their Unicode forms (0, 1 or 2 as above).
int16_t UnicodeSystemOrder(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength);
// The same order straight from the bytes while both texts are ASCII up to the
// answer; kNotAscii when a byte of 128 or more comes first (the caller then asks
// UnicodeSystemOrder).
constexpr int16_t kNotAscii = -1;
int16_t AsciiSystemOrder(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength);
int16_t ComparePStringsIntl(ConstStringPtr a, ConstStringPtr b, int16_t mode);

// The ordering of CompareTextIntl (mode 0), with its settings read once: for a run of
// comparisons under the same settings (one B-tree insertion or search), where reading
// them again for each comparison costs more than the comparison. Same results.
class TextOrderRun {
public:
    // Answers as CompareTextIntl for every text, asking it each time.
    TextOrderRun() = default;
    // The order as the settings stand now.
    static TextOrderRun Current();
    int16_t Compare(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength) const
    {
        if (fAscii != nullptr) {
            const int16_t r = AsciiCollationOrder(*fAscii, a, aLength, b, bLength);
            return r != kNotAscii ? r : UnicodeSystemOrder(a, aLength, b, bLength);
        }
        return CompareTextIntl(a, aLength, b, bLength, kCompareOrder);
    }
    int16_t ComparePStrings(ConstStringPtr a, ConstStringPtr b) const { return Compare(a + 1, a[0], b + 1, b[0]); }
    // The ASCII weights Compare tries first; null when it asks CompareTextIntl.
    const AsciiCollation* Ascii() const { return fAscii; }

private:
    // The system order's ASCII weights when the system order decides; else null.
    const AsciiCollation* fAscii = nullptr;
};
inline int16_t ComparePStringsIntlDefault(ConstStringPtr a, ConstStringPtr b)
{
    return ComparePStringsIntl(a, b, kCompareMatch);
}
inline int16_t CompareTextBuffers(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength)
{
    return CompareTextIntl(a, aLength, b, bLength, kCompareMatch);
}

// A text by length and either a handle of its characters or inline characters.
struct TextRecordRef {
    int32_t length;
    Handle handle;              // used when not null
    const uint8_t* characters;  // otherwise
};
// Locks both handles for the comparison (mode 1) and restores their states.
int16_t CompareTextHandles(const TextRecordRef& a, const TextRecordRef& b);

// An encoded object reference is a Pascal string of length 5: a kind byte 0..7 and a
// 32-bit number (host order). With the reference switch on and `a` such a reference,
// both names are ordered by their numbers (plus the base of kinds 1 and 7); otherwise
// ComparePStringsIntl in mode 1.
int16_t CompareObjectNames(ConstStringPtr a, ConstStringPtr b);
// CompareObjectNames of copies with the reference switch on during the call.
int16_t CompareObjectNamesByNumber(ConstStringPtr a, ConstStringPtr b);

// With equal lengths: 1 when the texts agree through the upper-case table, else 0.
// With different lengths: the 1-based position of the first text inside the second
// (through the same table), 0 when absent or longer.
int32_t FindTextCaseless(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength);
inline int32_t EqualTextsCaseless(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength)
{
    return FindTextCaseless(a, aLength, b, bLength);
}

// A value record as the runtime keeps it in memory: kind 2 is a text.
struct TextValueRecord {
    int16_t kind;
    int16_t length;
    Handle characters;
};
// False only when both are texts of the same length with the same bytes.
bool TextValuesDiffer(const TextValueRecord& a, const TextValueRecord& b);
