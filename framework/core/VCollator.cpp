// The locale's collator and its ASCII weights.
#include "framework/core/VCollator.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

// Orders text with ICU collators and condenses the order of single ASCII characters into a table
// of 16-bit weights, so that many comparisons need no ICU call. The constructor opens the exact
// collator, clones a second one that ignores case, has the table built from the first and hashes
// the served locale and version into a stamp. The walk compares bytes by their weights and gives
// up with -1 at the first thing the table cannot decide. Comparison and sort keys choose their
// collator alike and share a code point fallback, so the two must change together.
int32_t Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

UCollationResult Coll(const UCollator* c, UChar x, const UChar* y, int32_t yLength)
{
    return ucol_strcoll(c, &x, 1, y, yLength);
}

// Whether the character maps to exactly one collation element.
bool SingleElement(const UCollator* c, UChar x)
{
    UErrorCode e = U_ZERO_ERROR;
    UCollationElements* it = ucol_openElements(c, &x, 1, &e);
    if (U_FAILURE(e))
        return false;
    int count = 0;
    // Elements of 0 weigh nothing at any level, so they do not count against the single one
    // allowed.
    for (int32_t ce; (ce = ucol_next(it, &e)) != UCOL_NULLORDER && U_SUCCESS(e);)
        if (ce != 0)
            ++count;
    ucol_closeElements(it);
    return U_SUCCESS(e) && count == 1;
}

void LeaveAllToCollator(AsciiCollation& out)
{
    // Starts at 1 so that the end weight BuildAsciiCollation gives byte 0 survives both its first
    // fill and a later reset.
    for (int b = 1; b < 256; ++b)
        out.weight[b] = kAsciiOther;
}

} // namespace

void BuildAsciiCollation(const UCollator* collator, AsciiCollation& out)
{
    out.weight[0] = kAsciiEnd;
    LeaveAllToCollator(out);
    if (collator == nullptr)
        return;
    UErrorCode e = U_ZERO_ERROR;
    // The strength is changed below, so the work is done on a clone and the caller's collator
    // keeps its settings.
    UCollator* c = ucol_clone(collator, &e);
    if (U_FAILURE(e) || c == nullptr)
        return;
    // Settings that weigh runs of characters or add a level: only the collator knows.
    if (ucol_getAttribute(c, UCOL_NUMERIC_COLLATION, &e) == UCOL_ON ||
        ucol_getAttribute(c, UCOL_CASE_LEVEL, &e) == UCOL_ON || U_FAILURE(e)) {
        ucol_close(c);
        return;
    }
    ucol_setStrength(c, UCOL_TERTIARY);

    bool other[128] = { };
    bool contracts[128] = { };
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(c, contractions, expansions, true, &e);
    if (U_FAILURE(e)) {
        uset_close(contractions);
        uset_close(expansions);
        ucol_close(c);
        return;
    }
    std::vector<UChar> s(64);
    for (int32_t i = 0, n = uset_getItemCount(contractions); i < n; ++i) {
        UChar32 first = 0, last = 0;
        UErrorCode ie = U_ZERO_ERROR;
        int32_t length = uset_getItem(contractions, i, &first, &last, s.data(), int32_t(s.size()), &ie);
        if (ie == U_BUFFER_OVERFLOW_ERROR) {
            s.resize(size_t(length) + 1);
            ie = U_ZERO_ERROR;
            length = uset_getItem(contractions, i, &first, &last, s.data(), int32_t(s.size()), &ie);
        }
        if (U_FAILURE(ie))
            continue;
        // Length 0 marks a range of code points rather than a string; only its part below 128 has
        // table entries to mark.
        if (length == 0) {
            for (UChar32 ch = first; ch <= last && ch < 128; ++ch)
                other[ch] = true;
            continue;
        }
        if (s[0] >= 128)
            continue; // reached only through a byte the table leaves to the collator
        bool asciiAfter = false;
        for (int32_t k = 1; k < length; ++k)
            asciiAfter = asciiAfter || s[size_t(k)] < 128;
        if (asciiAfter) {
            // If c followed by h sorts as one unit, both c and h go to the collator, because the
            // weight of either can depend on its neighbour.
            for (int32_t k = 0; k < length; ++k)
                if (s[size_t(k)] < 128)
                    other[s[size_t(k)]] = true;
        } else {
            // Followed only by characters of 128 or more, the byte keeps a rank of its own and
            // gets the contraction flag, so pure ASCII texts can still use it.
            contracts[s[0]] = true;
        }
    }
    for (UChar32 ch = 1; ch < 128; ++ch)
        if (uset_contains(expansions, ch))
            other[ch] = true;
    uset_close(contractions);
    uset_close(expansions);

    std::vector<UChar> weighed;
    for (UChar ch = 1; ch < 128; ++ch) {
        if (other[ch])
            continue;
        // Equal to the empty text even at the tertiary level, so skipping the byte cannot change
        // an answer.
        if (Coll(c, ch, nullptr, 0) == UCOL_EQUAL) {
            out.weight[ch] = kAsciiIgnorable;
            continue;
        }
        if (!SingleElement(c, ch))
            continue;
        weighed.push_back(ch);
    }
    // The collator's own order of the single characters (insertion sort, stable).
    for (size_t i = 1; i < weighed.size(); ++i) {
        const UChar ch = weighed[i];
        size_t j = i;
        // Only a strict "less" moves a character, so characters that compare equal stay in code
        // order, next to each other, and later get the same weight.
        while (j > 0 && Coll(c, ch, &weighed[j - 1], 1) == UCOL_LESS) {
            weighed[j] = weighed[j - 1];
            --j;
        }
        weighed[j] = ch;
    }
    UCollator* primary = ucol_clone(c, &e);
    UCollator* secondary = ucol_clone(c, &e);
    if (U_FAILURE(e)) {
        ucol_close(primary);
        ucol_close(secondary);
        ucol_close(c);
        return;
    }
    // Neighbours in the sorted list are compared at rising strengths; the first level that tells
    // them apart decides which rank grows.
    ucol_setStrength(primary, UCOL_PRIMARY);
    ucol_setStrength(secondary, UCOL_SECONDARY);
    uint16_t p = 1, t = 1;
    bool sound = true;
    for (size_t i = 0; i < weighed.size(); ++i) {
        if (i > 0) {
            const UChar prev = weighed[i - 1], ch = weighed[i];
            if (Coll(primary, ch, &prev, 1) != UCOL_EQUAL) {
                ++p;
                t = 1;
            } else if (Coll(secondary, ch, &prev, 1) != UCOL_EQUAL) {
                sound = false; // a secondary difference within a primary: not one pass
                break;
            } else if (Coll(c, ch, &prev, 1) != UCOL_EQUAL) {
                ++t;
            }
        }
        // If the list began a, A, b, with a and A differing only at the tertiary level, the
        // weights would be 0x0101, 0x0102 and 0x0201; a contracting b would get 0x8201.
        out.weight[weighed[i]] = uint16_t(p << 8 | t | (contracts[weighed[i]] ? kAsciiContracts : 0));
    }
    ucol_close(primary);
    ucol_close(secondary);
    ucol_close(c);
    // A primary rank of 127 with the contraction flag would start at 0xFF00 and could run into
    // kAsciiEnd and kAsciiOther. An unsound table is dropped whole, as some weights are already
    // written by then.
    if (!sound || p > 126 || t > 255)
        LeaveAllToCollator(out);
}

// The walk past bytes that are ignorable, end a text, contract or need the collator,
// from the same position in both texts; `state` holds that position in its low 32
// bits, the tertiary difference found so far at 32 and the exact flag at 40 (six
// arguments: the call is a jump).
int16_t AsciiCollationWalk(const uint16_t* w, const uint8_t* a, int32_t al, const uint8_t* b, int32_t bl,
                           uint64_t state)
{
    constexpr int16_t kOther = -1;
    // Both positions start equal but move apart as soon as one text has an ignorable byte that the
    // other lacks.
    int32_t i = int32_t(uint32_t(state)), j = i;
    int16_t tie = int16_t((state >> 32) & 0xFF);
    const bool exact = (state >> 40) & 1;
    // Primaries are already equal where this mask is used, so 0x7F00 finds nothing and a
    // comparison that is not exact never records a tie.
    const uint16_t tieMask = exact ? 0x7FFF : 0x7F00;
    for (;;) {
        uint16_t x = kAsciiEnd, y = kAsciiEnd;
        while (i < al && (x = w[a[i]]) == kAsciiIgnorable)
            ++i;
        // If the skip ran off the end, x still holds the ignorable weight and must become the end
        // weight. A 0 byte gives the same weight without advancing i, so it ends the text too.
        if (i == al)
            x = kAsciiEnd;
        while (j < bl && (y = w[b[j]]) == kAsciiIgnorable)
            ++j;
        if (j == bl)
            y = kAsciiEnd;
        if (x == y) {
            if (x == kAsciiEnd)
                return tie;
            if (x == kAsciiOther)
                return kOther;
            ++i;
            ++j;
            continue;
        }
        // Tested before the end of a text, since a byte left to the collator may itself be
        // ignorable and so not make its text longer.
        if (x == kAsciiOther || y == kAsciiOther)
            return kOther;
        if (x == kAsciiEnd || y == kAsciiEnd) {
            // The shorter text sorts first (what is left of the longer one starts with
            // a byte that weighs).
            return x == kAsciiEnd ? 2 : 1;
        }
        // A byte that may contract with a following high byte decides only when none
        // follows.
        if (((x & kAsciiContracts) && i + 1 < al && a[i + 1] >= 0x80) ||
            ((y & kAsciiContracts) && j + 1 < bl && b[j + 1] >= 0x80))
            return kOther;
        // Without the flag the weights compare as plain numbers, with the primary rank in the
        // upper byte.
        x &= 0x7FFF;
        y &= 0x7FFF;
        if ((x ^ y) & 0x7F00)
            return x < y ? 2 : 1;
        // Only the first tertiary difference is kept, and a primary difference further on still
        // overrides it.
        if (tie == 0 && ((x ^ y) & tieMask))
            tie = x < y ? 2 : 1;
        ++i;
        ++j;
    }
}


SystemCollator::SystemCollator(const std::string& locale)
{
    UErrorCode e = U_ZERO_ERROR;
    fExact = ucol_open(locale.c_str(), &e);
    if (U_FAILURE(e) || fExact == nullptr) {
        // ICU calls return at once when handed a failed status, so without this reset the second
        // open would do nothing.
        e = U_ZERO_ERROR;
        fExact = ucol_open("", &e);
    }
    if (U_FAILURE(e) || fExact == nullptr) {
        fExact = nullptr;
        LeaveAllToCollator(fAscii);
        return;
    }
    ucol_setStrength(fExact, UCOL_TERTIARY);
    // Cloned after the strength is set, so the two collators differ in strength alone. If this
    // fails, fCaseless is null and comparisons use fExact.
    fCaseless = ucol_clone(fExact, &e);
    if (U_SUCCESS(e) && fCaseless != nullptr)
        ucol_setStrength(fCaseless, UCOL_SECONDARY);
    // A failed clone must not keep the locale query from running.
    e = U_ZERO_ERROR;
    const char* served = ucol_getLocaleByType(fExact, ULOC_ACTUAL_LOCALE, &e);
    fServed = U_SUCCESS(e) && served != nullptr ? served : "";
    BuildAsciiCollation(fExact, fAscii);
    UVersionInfo version;
    ucol_getVersion(fExact, version);
    // A 32-bit FNV-1a hash. Changing the bytes mixed or their order changes the stamps, which
    // stored indexes carry.
    uint32_t h = 2166136261u;
    auto mix = [&](uint8_t byte) { h = (h ^ byte) * 16777619u; };
    for (char ch : fServed)
        mix(uint8_t(ch));
    for (uint8_t v : version)
        mix(v);
    uint16_t stamp = uint16_t(h ^ (h >> 16));
    // For example, h = 0x12345670 folds to 0x5670 ^ 0x1234 = 0x4444, which is 17476, the earlier
    // order's stamp, and so becomes 1.
    if (stamp == 0 || int16_t(stamp) == kEarlierOrderStamp)
        stamp = 1;
    fStamp = int16_t(stamp);
}

SystemCollator::~SystemCollator()
{
    if (fCaseless != nullptr)
        ucol_close(fCaseless);
    if (fExact != nullptr)
        ucol_close(fExact);
}

int32_t SystemCollator::Compare(const char16_t* a, int32_t al, const char16_t* b, int32_t bl, bool exact) const
{
    al = al < 0 ? 0 : al;
    bl = bl < 0 ? 0 : bl;
    // Texts end at their first 0.
    for (int32_t i = 0; i < al; ++i)
        if (a[i] == 0) {
            al = i;
            break;
        }
    for (int32_t i = 0; i < bl; ++i)
        if (b[i] == 0) {
            bl = i;
            break;
        }
    // Without the caseless clone, case counts even when exact is false. SortKeyInto chooses the
    // same way, so that its keys agree with this order.
    const UCollator* c = exact || fCaseless == nullptr ? fExact : fCaseless;
    if (c == nullptr) {
        // No collator at all: code points, so that the order stays total.
        for (int32_t i = 0; i < al && i < bl; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return al == bl ? 0 : (al < bl ? -1 : 1);
    }
    return Sign(ucol_strcoll(c, reinterpret_cast<const UChar*>(a), al, reinterpret_cast<const UChar*>(b), bl));
}

std::string SystemCollator::SortKey(const char16_t* text, int32_t length) const
{
    length = length < 0 ? 0 : length;
    for (int32_t i = 0; i < length; ++i)
        if (text[i] == 0) {
            length = i;
            break;
        }
    if (fExact == nullptr) {
        // Code points, big-endian, as Compare orders without a collator.
        std::string key;
        for (int32_t i = 0; i < length; ++i) {
            // High byte first: 0x0041 gives 00 41 and sorts before 0x0100 as 01 00; low byte first
            // would reverse them.
            key.push_back(char(text[i] >> 8));
            key.push_back(char(text[i] & 0xFF));
        }
        return key;
    }
    const UChar* u = reinterpret_cast<const UChar*>(text);
    uint8_t small[256];
    int32_t n = ucol_getSortKey(fExact, u, length, small, int32_t(sizeof small));
    // ICU counts the closing 0 and returns the full size needed even when the buffer is too small,
    // so 256 still fits and 257 takes the second call. A result of 0 gives an empty key.
    if (n <= int32_t(sizeof small))
        return std::string(reinterpret_cast<const char*>(small), size_t(n > 0 ? n - 1 : 0));
    std::string key(size_t(n), '\0');
    n = ucol_getSortKey(fExact, u, length, reinterpret_cast<uint8_t*>(key.data()), n);
    key.resize(size_t(n > 0 ? n - 1 : 0));
    return key;
}

int32_t SystemCollator::SortKeyInto(const char16_t* text, int32_t length, bool exact, uint8_t* out,
                                    int32_t room) const
{
    length = length < 0 ? 0 : length;
    room = room < 0 ? 0 : room;
    for (int32_t i = 0; i < length; ++i)
        if (text[i] == 0) {
            length = i;
            break;
        }
    const UCollator* c = exact || fCaseless == nullptr ? fExact : fCaseless;
    if (c == nullptr) {
        // Code points, big-endian, as Compare orders without a collator.
        for (int32_t i = 0; i < length && 2 * i < room; ++i) {
            out[2 * i] = uint8_t(text[i] >> 8);
            if (2 * i + 1 < room)
                out[2 * i + 1] = uint8_t(text[i] & 0xFF);
        }
        return 2 * length;
    }
    const UChar* u = reinterpret_cast<const UChar*>(text);
    // The key is built here first because `out` may be too short for it or have no place for its
    // closing 0.
    uint8_t small[512];
    int32_t n = ucol_getSortKey(c, u, length, small, int32_t(sizeof small));
    const uint8_t* key = small;
    std::string large;
    if (n > int32_t(sizeof small)) {
        large.resize(size_t(n));
        n = ucol_getSortKey(c, u, length, reinterpret_cast<uint8_t*>(large.data()), n);
        key = reinterpret_cast<const uint8_t*>(large.data());
    }
    // (Without the key's closing 0.)
    n = n > 0 ? n - 1 : 0;
    // An answer larger than `room` means the key was cut, so equal bytes in `out` then do not
    // prove equal texts.
    std::memcpy(out, key, size_t(n < room ? n : room));
    return n;
}

std::string LocaleForLanguage(int32_t language)
{
    char name[ULOC_FULLNAME_CAPACITY] = { };
    UErrorCode e = U_ZERO_ERROR;
    // The low 16 bits of a Windows locale identifier are its language; the sort order above them
    // is dropped, so 0x00010407 is looked up as 0x0407.
    const int32_t n = uloc_getLocaleForLCID(uint32_t(language) & 0xFFFF, name, int32_t(sizeof name), &e);
    if (U_FAILURE(e) || n <= 0)
        return {};
    return std::string(name, size_t(n));
}
