// Comparison and matching of user texts.
#include "framework/text/TextCompare.h"

#include "framework/core/VCollator.h"
#include "framework/core/VIntlMgr.h"
#include "framework/formats/FormatSettings.h"
#include "framework/text/NameHelpers.h"
#include "toolbox/Memory.h"
#include "toolbox/MemorySearch.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Used by the table matcher only; GeneralMatch takes its wildcard from the start-up settings.
constexpr uint8_t kTableWildcard = '@';

// The default tables are built on first use. Code that reads gUpper, gRank or gDefaultTables has
// to pass through EnsureDefaults first.
bool gDefaultsBuilt = false;
uint8_t gUpper[256];
// The place of each byte in the system's order: byte 0 has rank 0, the others share out 1 to 255
// with no two alike.
uint8_t gRank[256];
CompareTables gDefaultTables;
CompareTables gCustomTables;
bool gHasCustom = false;
bool gWildcardsAtEnds = false;
// On only while CompareObjectNamesByNumber runs; it lets CompareObjectNames read a name as a
// number.
bool gReferenceSwitch = false;
int32_t gKind1Base = 0;
int32_t gKind7Base = 0;

using Bytes = std::vector<uint8_t>;

// The double-byte sort tables, as loaded (big-endian pairs).
std::vector<uint8_t> gSortTables[3];
// Set only after all three sort tables have been loaded, so DoubleByteOrder is not chosen with a
// partial set.
bool gTableMode = false;

// Cuts the range to what exists, so callers may ask for more than is there; a start past the end
// gives an empty result.
Bytes Slice(const Bytes& b, size_t from, size_t count)
{
    if (from > b.size())
        from = b.size();
    if (count > b.size() - from)
        count = b.size() - from;
    return Bytes(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(from + count));
}

void EnsureDefaults()
{
    if (!gDefaultsBuilt)
        BuildDefaultCompareTables();
}

const CompareTables& ActiveTables()
{
    EnsureDefaults();
    return gHasCustom ? gCustomTables : gDefaultTables;
}

// The answer code of the comparisons here: 0 equal, 1 the first text comes later, 2 it comes
// earlier. It is not a signed difference, so a test for less than zero never succeeds.
int16_t OrderResult(int32_t difference) { return difference == 0 ? 0 : (difference > 0 ? 1 : 2); }

// Each sharp s becomes "ss", so the copy can be longer than the text and must be used with its own
// size.
Bytes GermanCopy(const uint8_t* text, int32_t length)
{
    Bytes copy;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == kSharpS) {
            copy.push_back('s');
            copy.push_back('s');
        } else {
            copy.push_back(text[i]);
        }
    }
    return copy;
}

// With wildcards limited to the ends, the middle "@" of "a@b" is compared like any other
// character.
bool IsTableWildcard(const uint8_t* p, int32_t pl, int32_t i)
{
    return p[i] == kTableWildcard && (!gWildcardsAtEnds || i == 0 || i == pl - 1);
}

// The table matcher: "@" matches any run; on a mismatch after a wildcard the match
// retries one character further; otherwise the weights at the mismatch decide.
int16_t TableMatch(const uint8_t* t, int32_t tl, const uint8_t* p, int32_t pl, const CompareTables& tables)
{
    // star is the pattern index of the latest wildcard, -1 before the first; mark is where the
    // text after its run is tried. For text "xab" and pattern "@ab", x fails against a, mark moves
    // to 1, then a and b match and the answer is 0.
    int32_t ti = 0, pi = 0, star = -1, mark = 0;
    for (;;) {
        // Tested before the end of the text, so that a closing wildcard can match an empty run:
        // "ab@" matches "ab".
        if (pi < pl && IsTableWildcard(p, pl, pi)) {
            star = pi++;
            mark = ti;
            continue;
        }
        if (ti == tl) {
            if (pi == pl)
                return 0;
            return 2; // the text ended first
        }
        if (pi < pl && tables.primary[t[ti]] == tables.primary[p[pi]]) {
            ++ti;
            ++pi;
            continue;
        }
        // After a wildcard each failure only moves the run's end along, so a match that fails in
        // the end runs out of text and answers 2. The two answers below are reached only when no
        // wildcard has been met.
        if (star >= 0) {
            pi = star + 1;
            ti = ++mark;
            continue;
        }
        if (pi == pl)
            return 1; // the pattern ended first
        return OrderResult(int32_t(tables.primary[t[ti]]) - int32_t(tables.primary[p[pi]]));
    }
}

// The comparison key of one byte in the general matcher.
uint8_t GeneralKey(uint8_t c)
{
    // For Korean only a to z fold; bytes above 127 may be halves of two-byte characters and keep
    // their values.
    if (CurrentStartupSettings().systemScript == kTbScriptKorean)
        return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c;
    return gUpper[c];
}

Bytes GeneralKeys(const uint8_t* text, int32_t length)
{
    // One key for each byte, so an index into the keys is also an offset into the text;
    // ContainsKeys relies on this to look up byte kinds.
    Bytes keys(text, text + length);
    if (CurrentStartupSettings().systemScript == kTbScriptKorean) {
        // Only single bytes fold: the bytes of two-byte characters stay codes.
        for (int32_t i = 0; i < length; ++i)
            if (SystemByteKind(text, i) == 0)
                keys[size_t(i)] = GeneralKey(text[i]);
    } else {
        for (auto& c : keys)
            c = GeneralKey(c);
    }
    return keys;
}

int16_t OrderKeys(const Bytes& a, const Bytes& b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return OrderResult(int32_t(a[i]) - int32_t(b[i]));
    return OrderResult(int32_t(a.size()) - int32_t(b.size()));
}

// Whether the keys of the middle part occur in the keys of the text, never starting
// on the second byte of a two-byte character.
bool ContainsKeys(const uint8_t* text, const Bytes& textKeys, const Bytes& middle)
{
    // A pattern of nothing but its end wildcards matches every text, the empty one included.
    if (middle.empty())
        return true;
    // The search routine works on a handle, so the keys are copied into one, which is released on
    // both ways out of the loop. If none can be had, the answer is "not found".
    Handle h = TbHandleNew(int32_t(textKeys.size()));
    if (h == nullptr)
        return false;
    if (!textKeys.empty())
        std::memcpy(*h, textKeys.data(), textKeys.size());
    bool found = false;
    for (int32_t at = 0;;) {
        const int32_t hit = TbHandleFindBytes(h, at, middle.data(), int32_t(middle.size()));
        if (hit < 0)
            break;
        if (SystemByteKind(text, hit) != 1) {
            found = true;
            break;
        }
        // Goes on one byte further, not past the whole hit, so that an overlapping occurrence on a
        // proper character start is still found.
        at = hit + 1;
    }
    TbHandleDispose(h);
    return found;
}

bool IsKanaFoldingSetting(int16_t setting)
{
    return setting >= 10 && setting <= 12;
}

// A copy through FoldDoubleByteText, at its folded length.
Bytes FoldedCopy(const uint8_t* text, int32_t length)
{
    Bytes copy(text, text + (length > 0 ? length : 0));
    if (copy.empty())
        return copy;
    FoldDoubleByteText(copy.data(), int32_t(copy.size()));
    // Folding can shorten the text, as a full-width letter goes from two bytes to one. The length
    // must be read before another transform replaces it; a value outside the buffer leaves the
    // copy at full size.
    const int32_t kept = TransformedTextLength();
    copy.resize(size_t(kept >= 0 && kept <= int32_t(copy.size()) ? kept : int32_t(copy.size())));
    return copy;
}

int16_t GeneralMatch(const uint8_t* t, int32_t tl, const uint8_t* p, int32_t pl)
{
    EnsureDefaults();
    const uint8_t wildcard = CurrentStartupSettings().wildcard;
    const Bytes text = GeneralKeys(t, tl);
    const Bytes pattern = GeneralKeys(p, pl);
    const bool leading = pl > 0 && p[0] == wildcard;
    // A lone wildcard counts as leading only; the pl == 1 test below then sends it to the
    // "contains" case with an empty middle, which matches everything.
    const bool trailing = pl > 0 && p[pl - 1] == wildcard && (pl > 1 || !leading);
    if (leading && (trailing || pl == 1)) {
        const Bytes middle = Slice(pattern, 1, pl >= 2 ? size_t(pl - 2) : 0);
        if (IsKanaFoldingSetting(CurrentFormatPreferences().textComparison)) {
            // Width and kana fold first, so that a full-width or hiragana spelling
            // finds its single-byte or katakana twin.
            const Bytes folded = FoldedCopy(t, tl);
            const Bytes foldedMiddle = FoldedCopy(p + 1, pl >= 2 ? pl - 2 : 0);
            // The folded copy stands in for both text and keys, because hits are offsets into it
            // and no longer into t.
            if (ContainsKeys(folded.data(), folded, foldedMiddle))
                return 0;
        } else if (ContainsKeys(t, text, middle)) {
            return 0;
        }
        const int16_t r = OrderKeys(text, middle);
        // A text in which the middle was not found must not look like a match, so an equal order
        // turns into 1.
        return r == 0 ? 1 : r;
    }
    if (trailing) {
        const Bytes rest = Slice(pattern, 0, size_t(pl - 1));
        // Only as much of the text as the pattern has before its wildcard is compared. With "*" as
        // wildcard, "abc" is cut to "ab" for "ab*" and matches, while "a" is shorter and orders
        // before it.
        return OrderKeys(Slice(text, 0, rest.size()), rest);
    }
    if (leading) {
        const Bytes rest = Slice(pattern, 1, pattern.size());
        // A text shorter than the ending cannot match; it is compared whole, and the differing
        // lengths keep the answer from being 0.
        if (text.size() < rest.size())
            return OrderKeys(text, rest);
        // Compares the end of the text: for "abc" and an ending of 2 bytes, the slice starts at 1
        // and holds "bc".
        return OrderKeys(Slice(text, text.size() - rest.size(), rest.size()), rest);
    }
    return OrderKeys(text, pattern);
}

} // namespace

// Answers kNotAscii when this quick way cannot decide; SystemOrder then turns to
// UnicodeSystemOrder.
int16_t AsciiSystemOrder(const uint8_t* a, int32_t al, const uint8_t* b, int32_t bl)
{
    // Bytes below 128 decode to themselves whatever the conversion table: their
    // weights come from the collator of the system's order.
    const VIntlMgr* intl = gIntlMgr != nullptr ? gIntlMgr : IntlMgr();
    return AsciiCollationOrder(intl->Collator().Ascii(), a, al, b, bl);
}

int16_t UnicodeSystemOrder(const uint8_t* a, int32_t al, const uint8_t* b, int32_t bl)
{
    al = al < 0 ? 0 : al;
    bl = bl < 0 ? 0 : bl;
    VIntlMgr* intl = IntlMgr();
    // Short texts (every key of an index) convert on the stack: this runs for each
    // comparison of a B-tree search or a sort.
    constexpr size_t kShort = 520;
    char16_t shortA[kShort], shortB[kShort];
    std::vector<char16_t> longA, longB;
    // Allows two units for each byte and one more. A text of 259 bytes needs 519 and stays on the
    // stack, as does any Pascal string (at most 511); 260 bytes need 521 and go to the heap.
    const size_t sizeA = size_t(al) * 2 + 1, sizeB = size_t(bl) * 2 + 1;
    char16_t* ua = shortA;
    char16_t* ub = shortB;
    if (sizeA > kShort) {
        longA.resize(sizeA);
        ua = longA.data();
    }
    if (sizeB > kShort) {
        longB.resize(sizeB);
        ub = longB.data();
    }
    const uint8_t* in = a;
    char16_t* outA = ua;
    intl->MacToUni(in, outA, ua + sizeA, al);
    in = b;
    char16_t* outB = ub;
    intl->MacToUni(in, outB, ub + sizeB, bl);
    // The manager's wildcard switch is shared state. It is off during the comparison so that a
    // wildcard character in the data sorts as itself, and any new way out of this function must
    // restore it too.
    const bool wildcards = intl->WildcardsOn();
    intl->SetWildcardsOn(false);
    // The conversion moves outA and outB past what it wrote, so the distance from the start is the
    // converted length, which can differ from the byte count.
    const int32_t na = int32_t(outA - ua), nb = int32_t(outB - ub);
    // The exact comparison weighs case only where nothing else differs.
    const int32_t r = intl->CompareUniChars(ua, na, ub, nb, true);
    intl->SetWildcardsOn(wildcards);
    return OrderResult(r);
}

namespace {

// The system's comparison of two Mac Roman texts with case, kana type and width
// ignored: 0 when they are equal so, else their order.
int16_t CaselessSystemOrder(const uint8_t* a, int32_t al, const uint8_t* b, int32_t bl)
{
    VIntlMgr* intl = IntlMgr();
    // The last argument, false here and in the full comparison below, is what makes case not
    // count; both calls must pass the same value or ASCII and other texts would follow different
    // rules.
    const int16_t r = AsciiCollationOrder(intl->Collator().Ascii(), a, al, b, bl, false);
    if (r != kNotAscii)
        return r;
    std::u16string ua(size_t(al) * 2 + 1, u'\0'), ub(size_t(bl) * 2 + 1, u'\0');
    const uint8_t* in = a;
    char16_t* outA = ua.data();
    intl->MacToUni(in, outA, ua.data() + ua.size(), al);
    in = b;
    char16_t* outB = ub.data();
    intl->MacToUni(in, outB, ub.data() + ub.size(), bl);
    return OrderResult(intl->Collator().Compare(ua.data(), int32_t(outA - ua.data()), ub.data(),
                                                int32_t(outB - ub.data()), false));
}

// The system's text order of two Mac Roman texts, without wildcards.
int16_t SystemOrder(const uint8_t* a, int32_t al, const uint8_t* b, int32_t bl)
{
    const int16_t r = AsciiSystemOrder(a, al, b, bl);
    return r != kNotAscii ? r : UnicodeSystemOrder(a, al, b, bl);
}

int16_t CustomOrder(const uint8_t* a, int32_t al, const uint8_t* b, int32_t bl)
{
    // Works in three steps: primary weights over the common length, then the lengths, then
    // secondary weights. So if a and A share a primary weight, "ab" comes before "Abc" by length,
    // and their secondary weights are not looked at.
    const CompareTables& tables = gCustomTables;
    const int32_t common = al < bl ? al : bl;
    for (int32_t i = 0; i < common; ++i)
        if (tables.primary[a[i]] != tables.primary[b[i]])
            return OrderResult(int32_t(tables.primary[a[i]]) - int32_t(tables.primary[b[i]]));
    if (al != bl)
        return OrderResult(al - bl);
    for (int32_t i = 0; i < common; ++i)
        if (tables.secondary[a[i]] != tables.secondary[b[i]])
            return OrderResult(int32_t(tables.secondary[a[i]]) - int32_t(tables.secondary[b[i]]));
    return 0;
}

// A primary difference decides at once; a secondary one counts only between texts that are
// otherwise equal.
struct Weights {
    uint32_t primary, secondary;
};

// An entry is two big-endian 16-bit numbers: bytes 01 02 00 05 give primary 258 and secondary 5.
// An index past the end of the table falls back to the character's code for both weights.
Weights PairAt(const std::vector<uint8_t>& table, size_t index, uint32_t code)
{
    if ((index + 1) * 4 > table.size())
        return { code, code };
    const uint8_t* p = table.data() + index * 4;
    return { uint32_t(p[0] << 8 | p[1]), uint32_t(p[2] << 8 | p[3]) };
}

// The weights of the character at `i`; advances `i` past it.
Weights NextCharacterWeights(const uint8_t* text, int32_t length, int32_t& i)
{
    const uint8_t c = text[i];
    if (i + 1 < length && SystemByteKind(text, i) == -1) {
        const uint8_t trail = text[i + 1];
        i += 2;
        // The added 0x100 keeps the fallback code of a two-byte character above every single-byte
        // code: 0x8140 becomes 0x8240.
        const uint32_t code = 0x100u + (uint32_t(c) << 8 | trail);
        // Table 1 holds 256 entries for each lead byte from 0x81 to 0x83, so 0x8240 is entry 256 +
        // 0x40 = 320; table 2 counts its lead bytes from 0x84.
        if (c >= 0x81 && c <= 0x83)
            return PairAt(gSortTables[1], size_t(c - 0x81) * 256 + trail, code);
        return PairAt(gSortTables[2], size_t(c - 0x84) * 256 + trail, code);
    }
    // A byte from 0xA0 to 0xDF followed by 0xDE or 0xDF is weighed as one character. Table 0 keeps
    // these pairs after its 256 single bytes, in blocks of 64: 0xB6 0xDE is entry 256 + 22 = 278.
    if (c >= 0xA0 && c <= 0xDF && i + 1 < length && (text[i + 1] == 0xDE || text[i + 1] == 0xDF)) {
        const size_t block = text[i + 1] == 0xDE ? 256 : 320;
        i += 2;
        return PairAt(gSortTables[0], block + (c - 0xA0), c);
    }
    ++i;
    return PairAt(gSortTables[0], c, c);
}

int16_t DoubleByteOrder(const uint8_t* a, int32_t al, const uint8_t* b, int32_t bl)
{
    // Remembers the first secondary difference, which any later primary difference or a leftover
    // character overrides.
    int16_t secondary = 0;
    // The two positions advance separately, because characters compared with each other may take
    // one byte in one text and two in the other.
    int32_t i = 0, j = 0;
    while (i < al && j < bl) {
        const Weights x = NextCharacterWeights(a, al, i);
        const Weights y = NextCharacterWeights(b, bl, j);
        if (x.primary != y.primary)
            return OrderResult(x.primary < y.primary ? -1 : 1);
        if (secondary == 0 && x.secondary != y.secondary)
            secondary = OrderResult(x.secondary < y.secondary ? -1 : 1);
    }
    if (i < al || j < bl)
        return i < al ? 1 : 2;
    return secondary;
}

// The ordering of two characters by the system: case-blind first, then exact, then
// by byte, so that every byte gets its own rank.
int32_t CharOrder(VIntlMgr* intl, uint8_t x, uint8_t y)
{
    const char16_t ux = intl->MacCharToUni(x), uy = intl->MacCharToUni(y);
    int32_t r = intl->CompareChars(ux, uy, false);
    if (r == 0)
        r = intl->CompareChars(ux, uy, true);
    return r != 0 ? r : int32_t(x) - int32_t(y);
}

} // namespace

void BuildDefaultCompareTables()
{
    VIntlMgr* intl = IntlMgr();
    for (int c = 0; c < 256; ++c)
        gUpper[c] = UpperCaseChar(uint8_t(c));
    // Insertion sort: it needs no strict ordering to end, and there are only 255.
    uint8_t order[255];
    // Byte 0 stays out of the sort and keeps rank 0, so the other 255 ranks fit in a byte.
    for (int i = 0; i < 255; ++i)
        order[i] = uint8_t(i + 1);
    for (int i = 1; i < 255; ++i) {
        const uint8_t c = order[i];
        int j = i - 1;
        while (j >= 0 && CharOrder(intl, order[j], c) > 0) {
            order[j + 1] = order[j];
            --j;
        }
        order[j + 1] = c;
    }
    gRank[0] = 0;
    for (int i = 0; i < 255; ++i)
        gRank[order[i]] = uint8_t(i + 1);
    for (int c = 0; c < 256; ++c) {
        // The primary weight is the rank of the upper-case form, so a and A are equal there; the
        // secondary weight is the byte's own rank and tells them apart.
        gDefaultTables.primary[c] = gRank[gUpper[c]];
        gDefaultTables.secondary[c] = gRank[c];
    }
    gDefaultsBuilt = true;
}

const uint8_t* UpperCaseTable()
{
    EnsureDefaults();
    return gUpper;
}

const uint8_t* RankTable()
{
    EnsureDefaults();
    return gRank;
}

bool SetCustomCompareTables(const uint8_t* tables, int32_t size)
{
    // Null returns to the default tables. Otherwise the block is 256 primary weights followed by
    // 256 secondary ones; a block that is too short is refused and leaves the present tables in
    // force.
    if (tables == nullptr) {
        gHasCustom = false;
        return true;
    }
    if (size < int32_t(sizeof gCustomTables))
        return false;
    std::memcpy(gCustomTables.primary, tables, 256);
    std::memcpy(gCustomTables.secondary, tables + 256, 256);
    gHasCustom = true;
    return true;
}

bool HasCustomCompareTables() { return gHasCustom; }

bool LoadDoubleByteSortTables()
{
    // Gathered in locals and moved over only when all three are there. If one is missing, tables
    // from an earlier load are dropped as well, and the order returns to the system's.
    std::vector<uint8_t> tables[3];
    for (int16_t id = 0; id < 3; ++id) {
        Handle h = TbResourceGet(kDoubleByteSortTablesType, id);
        if (h == nullptr || *h == nullptr) {
            ClearDoubleByteSortTables();
            return false;
        }
        tables[id].assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + TbHandleGetSize(h));
    }
    for (int id = 0; id < 3; ++id)
        gSortTables[id] = std::move(tables[id]);
    gTableMode = true;
    return true;
}

void ClearDoubleByteSortTables()
{
    for (auto& table : gSortTables)
        table.clear();
    gTableMode = false;
}

void SetWildcardsAtEndsOnly(bool on) { gWildcardsAtEnds = on; }
bool WildcardsAtEndsOnly() { return gWildcardsAtEnds; }

void SetObjectReferenceBases(int32_t kind1Base, int32_t kind7Base)
{
    gKind1Base = kind1Base;
    gKind7Base = kind7Base;
}

// The two texts are not interchangeable in match mode: b is the pattern and only its wildcards
// count. Every other mode asks for a sort order, in which wildcards have no meaning. Custom tables
// come before both the double-byte tables and the system's order there.
int16_t CompareTextIntl(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength, int16_t mode)
{
    if (aLength < 0)
        aLength = 0;
    if (bLength < 0)
        bLength = 0;
    const bool doubleByte = CurrentStartupSettings().doubleByte;
    const int16_t setting = CurrentFormatPreferences().textComparison;
    if (mode == kCompareMatch) {
        if (!doubleByte && setting == kTextComparisonGerman) {
            // Both sides are expanded, so a sharp s in one matches "ss" in the other.
            const Bytes ga = GermanCopy(a, aLength), gb = GermanCopy(b, bLength);
            return TableMatch(ga.data(), int32_t(ga.size()), gb.data(), int32_t(gb.size()), ActiveTables());
        }
        if (!doubleByte && setting != kTextComparisonGeneral) {
            // Without wildcards and the structure's tables, the system's caseless
            // comparison decides, so that a match agrees with the order of indexes
            // and sorts.
            if (!gHasCustom && (bLength == 0 || std::memchr(b, kTableWildcard, size_t(bLength)) == nullptr))
                return CaselessSystemOrder(a, aLength, b, bLength);
            return TableMatch(a, aLength, b, bLength, ActiveTables());
        }
        return GeneralMatch(a, aLength, b, bLength);
    }
    if (!gHasCustom)
        return doubleByte && gTableMode ? DoubleByteOrder(a, aLength, b, bLength) : SystemOrder(a, aLength, b, bLength);
    if (setting == kTextComparisonGerman) {
        const Bytes ga = GermanCopy(a, aLength), gb = GermanCopy(b, bLength);
        return CustomOrder(ga.data(), int32_t(ga.size()), gb.data(), int32_t(gb.size()));
    }
    return CustomOrder(a, aLength, b, bLength);
}

// Must stay in step with CompareTextIntl: true exactly when its sort branch would go to
// SystemOrder.
bool TextOrderIsSystemOrder() { return !gHasCustom && !(CurrentStartupSettings().doubleByte && gTableMode); }

// Holds the state at the time of the call. After the custom or double-byte tables change, a run
// taken earlier no longer fits and a new one is needed.
TextOrderRun TextOrderRun::Current()
{
    TextOrderRun order;
    if (TextOrderIsSystemOrder()) {
        const VIntlMgr* intl = gIntlMgr != nullptr ? gIntlMgr : IntlMgr();
        order.fAscii = &intl->Collator().Ascii();
    }
    return order;
}

int16_t ComparePStringsIntl(ConstStringPtr a, ConstStringPtr b, int16_t mode)
{
    return CompareTextIntl(a + 1, a[0], b + 1, b[0], mode);
}

int16_t CompareTextHandles(const TextRecordRef& a, const TextRecordRef& b)
{
    // The characters of one record, locked while they are read.
    struct Pinned {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        Handle handle = nullptr;
        uint8_t state = 0;
        explicit Pinned(const TextRecordRef& r)
        {
            length = r.length < 0 ? 0 : r.length;
            if (r.handle != nullptr) {
                // An invalid or purged handle is read as an empty text, not reported as an error.
                if (!TbHandleIsValid(r.handle) || *r.handle == nullptr) {
                    length = 0;
                    return;
                }
                handle = r.handle;
                // The earlier state is kept and put back by the destructor, so a handle that was
                // already locked stays locked.
                state = TbHandleGetState(handle);
                TbHandleLock(handle);
                bytes = reinterpret_cast<const uint8_t*>(*handle);
                if (length > TbHandleGetSize(handle))
                    length = TbHandleGetSize(handle);
            } else {
                bytes = r.characters;
                if (bytes == nullptr)
                    length = 0;
            }
        }
        ~Pinned()
        {
            if (handle != nullptr)
                TbHandleSetState(handle, state);
        }
    };
    // Both records may name the same handle: pb then saves the locked state, and since destructors
    // run in reverse order, pa restores the original state last.
    Pinned pa(a), pb(b);
    // Gives an empty text a valid address, so the comparison is never handed a null pointer.
    static const uint8_t kEmpty = 0;
    return CompareTextIntl(pa.bytes ? pa.bytes : &kEmpty, pa.length, pb.bytes ? pb.bytes : &kEmpty, pb.length,
                           kCompareMatch);
}

int16_t CompareObjectNames(ConstStringPtr a, ConstStringPtr b)
{
    // The number form is five characters: a kind byte and a four-byte number. With a kind 1 base
    // of 100, kind 1 number 5 equals kind 2 number 105.
    if (gReferenceSwitch && a[0] == 5 && a[1] <= 7 && b[0] == 5) {
        auto number = [](ConstStringPtr s) {
            int32_t n;
            // The number starts at an odd place in the string, so it is copied out byte by byte;
            // the sum is kept in 64 bits so that adding a base cannot overflow.
            std::memcpy(&n, s + 2, 4);
            int64_t value = n;
            if (s[1] == 1)
                value += gKind1Base;
            else if (s[1] == 7)
                value += gKind7Base;
            return value;
        };
        const int64_t na = number(a), nb = number(b);
        return na == nb ? 0 : (na > nb ? 1 : 2);
    }
    return ComparePStringsIntl(a, b, kCompareMatch);
}

int16_t CompareObjectNamesByNumber(ConstStringPtr a, ConstStringPtr b)
{
    Str255 ca, cb;
    std::memcpy(ca, a, size_t(a[0]) + 1);
    std::memcpy(cb, b, size_t(b[0]) + 1);
    // Covers just the one call. Afterwards the switch is cleared, so a direct call of
    // CompareObjectNames compares the same names as text.
    gReferenceSwitch = true;
    const int16_t r = CompareObjectNames(ca, cb);
    gReferenceSwitch = false;
    return r;
}

int32_t FindTextCaseless(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength)
{
    EnsureDefaults();
    // Equal lengths leave one possible position, so a single pass decides; two empty texts answer
    // 1.
    if (aLength == bLength) {
        for (int32_t i = 0; i < aLength; ++i)
            if (gUpper[a[i]] != gUpper[b[i]])
                return 0;
        return 1;
    }
    if (aLength > bLength || aLength < 0)
        return 0;
    // Answers count from 1: "b" in "aBc" is found at offset 1 and gives 2. An empty text is found
    // at once and gives 1.
    for (int32_t at = 0; at + aLength <= bLength; ++at) {
        int32_t i = 0;
        while (i < aLength && gUpper[a[i]] == gUpper[b[at + i]])
            ++i;
        if (i == aLength)
            return at + 1;
    }
    return 0;
}

bool TextValuesDiffer(const TextValueRecord& a, const TextValueRecord& b)
{
    constexpr int16_t kTextKind = 2;
    // Anything that is not a readable text counts as different, so false means equal kinds,
    // lengths and bytes. Case counts here, unlike in the matching functions.
    if (a.kind != kTextKind || b.kind != kTextKind || a.length != b.length)
        return true;
    // Two empty texts are equal without a look at their handles, which may be null.
    if (a.length <= 0)
        return false;
    auto bytes = [&](const TextValueRecord& r) -> const char* {
        if (r.characters == nullptr || !TbHandleIsValid(r.characters) || *r.characters == nullptr ||
            TbHandleGetSize(r.characters) < r.length)
            return nullptr;
        return *r.characters;
    };
    const char* pa = bytes(a);
    const char* pb = bytes(b);
    if (pa == nullptr || pb == nullptr)
        return true;
    return std::memcmp(pa, pb, size_t(a.length)) != 0;
}
