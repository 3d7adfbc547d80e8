/*
 * Compiles the text of an entry filter into a handle and uses that handle to judge keys, pastes,
 * clicks and shown values in an entry area. A compiled filter has one of three shapes: no group,
 * one group at position -1 that is only a set of characters, or a mask whose groups cover
 * positions in the text. ApplyFilterKey and PlaceCaretInMask work on a plain copy of text and
 * selection; VEntryFilter does the copying for a frame, and the text edit functions do it for a
 * toolbox record. The handle carries one changing word, the caret position of a mask or the length
 * limit of a character set, so editors that share a handle share that word.
 */
#include "forms/entry/EntryFilters.h"

#include "app/DatabaseSettings.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "language/runtime/FieldConversion.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/TextEditNavigation.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/NameHelpers.h"
#include "framework/text/TextCompare.h"
#include "framework/windows/VClic.h"
#include "support/windows/SystemText.h"
#include "toolbox/Memory.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Ports.h"
#include "toolbox/TextEditStyled.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Byte offsets inside one packed group. The two positions are 16-bit values at 2 and 4, and the
// set of 32 bytes begins at 8, so a group needs at least 40 bytes.
enum : int32_t {
    kGroupKind = 0,
    kGroupFirst = 2,
    kGroupLast = 4,
    kGroupPlaceholder = 6,
    kGroupUpper = 7,
    kGroupAllowed = 8,
};

// One bit for each byte value: 'A' is 65, so it is bit 1 of byte 8.
void Allow(uint8_t set[32], int c) { set[c >> 3] |= uint8_t(1 << (c & 7)); }
void AllowRange(uint8_t set[32], int from, int to)
{
    // An int counter: a range ending at 255 ends; from > to is empty.
    for (int c = from; c <= to; ++c)
        Allow(set, c);
}

std::string PStr(ConstStringPtr s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(); }

// Text beyond 255 bytes is cut, the most a length byte can express; the target needs room for 256.
void ToPStr(const std::string& text, StringPtr out)
{
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// Unpacks the groups into copies. The lookups below return pointers into this vector, so it must
// outlive what they return.
std::vector<EntryFilterGroup> Groups(Handle filter)
{
    std::vector<EntryFilterGroup> groups;
    const int16_t n = FilterGroupCount(filter);
    for (int16_t i = 0; i < n; ++i) {
        EntryFilterGroup g;
        if (GetFilterGroup(filter, i, g))
            groups.push_back(g);
    }
    return groups;
}

// The last entry group holding the position; null when none does.
const EntryFilterGroup* EntryGroupAt(const std::vector<EntryFilterGroup>& groups, int32_t position)
{
    const EntryFilterGroup* found = nullptr;
    for (const EntryFilterGroup& g : groups)
        if (g.kind == 0 && g.first <= position && position <= g.last)
            found = &g;
    return found;
}

// Kind 1 is fixed text of the mask, kind 0 a stretch that takes entry.
bool InFixedGroup(const std::vector<EntryFilterGroup>& groups, int32_t position)
{
    for (const EntryFilterGroup& g : groups)
        if (g.kind == 1 && g.first <= position && position <= g.last)
            return true;
    return false;
}

// The test for first >= 0 skips the group of a plain character set, which has no position in the
// text.
const EntryFilterGroup* FirstEntryGroup(const std::vector<EntryFilterGroup>& groups)
{
    for (const EntryFilterGroup& g : groups)
        if (g.kind == 0 && g.first >= 0)
            return &g;
    return nullptr;
}

const EntryFilterGroup* LastEntryGroup(const std::vector<EntryFilterGroup>& groups)
{
    const EntryFilterGroup* found = nullptr;
    for (const EntryFilterGroup& g : groups)
        if (g.kind == 0 && g.first >= 0)
            found = &g;
    return found;
}

// The entry group after (or before) the one that begins at `first`.
const EntryFilterGroup* NeighbourEntryGroup(const std::vector<EntryFilterGroup>& groups, int16_t first, bool next)
{
    const EntryFilterGroup* found = nullptr;
    for (const EntryFilterGroup& g : groups) {
        if (g.kind != 0 || g.first < 0)
            continue;
        if (next && g.first > first)
            return &g;
        if (!next && g.first < first)
            found = &g;
    }
    return found;
}

// Backspace, forward delete and the four arrows, 28 to 31 being left, right, up and down.
bool IsArrowOrEdit(uint8_t key) { return key == 8 || key == 127 || (key >= 28 && key <= 31); }

std::u16string ToUtf16(const std::string& bytes) { return TbMacRomanToUtf16(bytes.data(), int32_t(bytes.size())); }

std::u16string ToUtf16(const VString& s)
{
    std::u16string out;
    // Characters of a VString count from 1.
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}

void PutText(VString& into, const std::u16string& s) { into.FromUniChars(s.data(), 0, int32_t(s.size())); }

// A character of the editor as a byte of the program's character set; false for one
// the character set lacks.
bool ToByte(char16_t c, uint8_t* out)
{
    const std::string b = TbUtf16ToMacRoman(std::u16string(1, c));
    // The conversion puts a question mark for a character it cannot express, so that result counts
    // only when a question mark was really asked for.
    if (b.size() != 1 || (b[0] == '?' && c != u'?'))
        return false;
    *out = uint8_t(b[0]);
    return true;
}

// The text is taken as bytes of the program's character set, the form in which the groups count
// positions and test characters. A negative end stands for the end of the text.
FilterEditState FrameState(VInputFilterFrame& frame)
{
    FilterEditState state;
    state.text = TbUtf16ToMacRoman(frame.FilterWholeText());
    frame.FilterGetSelection(&state.start, &state.end);
    if (state.end < 0)
        state.end = int32_t(state.text.size());
    return state;
}

void SetFrameWhole(VInputFilterFrame& frame, const std::string& text)
{
    VText v;
    PutText(v, ToUtf16(text));
    frame.FilterSetText(v, false);
}

std::string EditText(const TbTextEdit* edit)
{
    if (!edit || !edit->text)
        return {};
    return std::string(*edit->text, size_t(TbHandleGetSize(edit->text)));
}

void SetEditText(TbTextEdit* edit, const std::string& text)
{
    // Equal text is not written again, which leaves the record untouched when a key only moves the
    // caret.
    if (text != EditText(edit))
        TbTextEditReplaceText(edit, text.data(), int32_t(text.size()));
}

// The structure's filter list without creating it when it is missing.
std::vector<StyleEntry> NamedFilters() { return ReadStyleEntries(false); }

} // namespace

// ---- Compiling

void ResolveNamedFilter(ConstStringPtr text, StringPtr out)
{
    out[0] = 0;
    if (!text || text[0] == 0)
        return;
    if (text[1] != '|') {
        std::memcpy(out, text, size_t(text[0]) + 1);
        return;
    }
    uint8_t name[256];
    // The name is the text without its '|': the length drops by one and the copy starts at the
    // second character.
    name[0] = uint8_t(text[0] - 1);
    std::memcpy(name + 1, text + 2, name[0]);
    for (const StyleEntry& entry : NamedFilters()) {
        uint8_t candidate[256];
        ToPStr(entry.name, candidate);
        if (CompareObjectNames(candidate, name) != 0)
            continue;
        std::string found = entry.text;
        // A formula filter is kept as its first 40 characters.
        if (!found.empty() && found[0] == ':' && found.size() > 40)
            found.resize(40);
        ToPStr(found, out);
        return;
    }
}

// A missing or too short properties block counts as an empty filter text, so the caller still gets
// a handle, only without groups. The caller disposes of the handle.
Handle CompileEntryFilter(Handle entryProperties, StringPtr mask)
{
    uint8_t text[256] = { 0 };
    if (entryProperties && *entryProperties && TbHandleGetSize(entryProperties) >= formrec::kEntryPropertiesSize)
        std::memcpy(text, *entryProperties + formrec::kEntryFilterOffset,
                    size_t(uint8_t((*entryProperties)[formrec::kEntryFilterOffset])) + 1);
    return CompileEntryFilterText(text, mask);
}

// Reads the text from left to right while keeping a current placeholder, character set and
// upper-case switch, which each '#' run copies into its group. With "&9##/##" the set becomes the
// digits, the mask "__/__", and the groups are entry 0 to 1, fixed 2 to 2 and entry 3 to 4. The
// handle belongs to the caller and is null only when memory runs out.
Handle CompileEntryFilterText(ConstStringPtr source, StringPtr maskOut)
{
    if (maskOut)
        maskOut[0] = 0;
    uint8_t text[256] = { 0 };
    if (source)
        ResolveNamedFilter(source, text);
    std::vector<EntryFilterGroup> groups;
    std::string mask;
    uint8_t placeholder = '_';
    uint8_t allowed[32];
    // Until a set is given, each byte value is allowed.
    std::memset(allowed, 0xFF, sizeof allowed);
    bool upper = false;
    const int32_t n = text[0];
    int32_t i = 1;
    auto at = [&](int32_t k) { return text[k]; };
    while (i <= n) {
        const uint8_t c = at(i);
        if (c == '!') {
            // A '!' at the very end has no character to set and leaves the placeholder as it was.
            if (i + 1 <= n)
                placeholder = at(i + 1);
            i += 2;
            continue;
        }
        if (c == '&' || c == '~') {
            if (i + 1 > n) {
                ++i;
                continue;
            }
            // Written for both signs, so a '&' after a '~' switches upper case off again.
            upper = c == '~';
            const uint8_t k = at(i + 1);
            i += 2;
            if (k == '9') {
                // A new set replaces the one before and does not add to it.
                std::memset(allowed, 0, sizeof allowed);
                AllowRange(allowed, '0', '9');
            } else if (k == 'A') {
                std::memset(allowed, 0, sizeof allowed);
                AllowRange(allowed, 'A', 'Z');
            } else if (k == 'a') {
                std::memset(allowed, 0, sizeof allowed);
                AllowRange(allowed, 'A', 'Z');
                AllowRange(allowed, 'a', 'z');
            } else if (k == '@') {
                std::memset(allowed, 0, sizeof allowed);
                AllowRange(allowed, '0', '9');
                AllowRange(allowed, 'A', 'Z');
                AllowRange(allowed, 'a', 'z');
            } else if (k == '"') {
                std::memset(allowed, 0, sizeof allowed);
                bool itemStart = true;
                while (i <= n && at(i) != '"') {
                    const uint8_t x = at(i);
                    if (x == ';') {
                        itemStart = true;
                        ++i;
                        continue;
                    }
                    // A minus at the start of an item stands for itself, so the list -;0-9 allows
                    // the minus and the ten digits.
                    if (itemStart && x == '-') {
                        Allow(allowed, x);
                        itemStart = false;
                        ++i;
                        continue;
                    }
                    itemStart = false;
                    // A range needs a character on both sides of the minus. In a- the minus is the
                    // last character, so the test fails and both are allowed singly. The semicolon
                    // only separates items and cannot itself be allowed this way.
                    if (i + 2 <= n && at(i + 1) == '-' && at(i + 2) != '"' && at(i + 2) != ';') {
                        AllowRange(allowed, x, at(i + 2));
                        i += 3;
                    } else {
                        Allow(allowed, x);
                        ++i;
                    }
                }
                if (i <= n)
                    ++i; // the closing quote
            } else if (k == '#') {
                // Steps back onto the '#', so "&##" gives a run of two positions with the set that
                // was already in force.
                --i; // read again as an entry group
            }
            continue;
        }
        EntryFilterGroup g;
        g.first = int16_t(mask.size());
        g.placeholder = placeholder;
        if (c == '#') {
            while (i <= n && at(i) == '#') {
                mask.push_back(char(placeholder));
                ++i;
            }
            g.kind = 0;
            g.upper = upper;
            std::memcpy(g.allowed, allowed, sizeof allowed);
        } else {
            // The character at the start is none of the four signs, so at least one is taken and
            // the outer loop moves on.
            while (i <= n && at(i) != '#' && at(i) != '&' && at(i) != '!' && at(i) != '~') {
                mask.push_back(char(at(i)));
                ++i;
            }
            g.kind = 1;
        }
        // The last position is included: a run of one character has first equal to last.
        g.last = int16_t(mask.size() - 1);
        groups.push_back(g);
    }
    // Text without positions, such as "&9", becomes one group at -1, which is how the other
    // functions tell a character set from a mask. An empty text gets no group, so nothing is
    // filtered.
    if (groups.empty()) {
        EntryFilterGroup g;
        g.kind = 0;
        g.first = g.last = -1;
        g.placeholder = placeholder;
        g.upper = upper;
        std::memcpy(g.allowed, allowed, sizeof allowed);
        if (text[0] != 0)
            groups.push_back(g);
        mask.clear();
    }
    const int32_t groupBytes = kFilterHeaderSize + int32_t(groups.size()) * kFilterGroupSize;
    // Laid out as header, groups, then the mask with its length byte. The zeroed memory also gives
    // the position word its starting value of 0.
    Handle h = TbHandleNewZeroed(groupBytes + 1 + int32_t(std::min<size_t>(mask.size(), 255)));
    if (!h)
        return nullptr;
    const int16_t count = int16_t(groups.size());
    std::memcpy(*h, &count, 2);
    for (size_t k = 0; k < groups.size(); ++k) {
        uint8_t* p = reinterpret_cast<uint8_t*>(*h) + kFilterHeaderSize + k * kFilterGroupSize;
        p[kGroupKind] = groups[k].kind;
        std::memcpy(p + kGroupFirst, &groups[k].first, 2);
        std::memcpy(p + kGroupLast, &groups[k].last, 2);
        p[kGroupPlaceholder] = groups[k].placeholder;
        p[kGroupUpper] = groups[k].upper ? 1 : 0;
        std::memcpy(p + kGroupAllowed, groups[k].allowed, 32);
    }
    uint8_t packed[256];
    ToPStr(mask, packed);
    std::memcpy(*h + groupBytes, packed, size_t(packed[0]) + 1);
    if (maskOut)
        ToPStr(mask, maskOut);
    return h;
}

int16_t FilterGroupCount(Handle filter)
{
    if (!filter || !*filter || TbHandleGetSize(filter) < kFilterHeaderSize)
        return 0;
    int16_t n = 0;
    std::memcpy(&n, *filter, 2);
    const int32_t room = (TbHandleGetSize(filter) - kFilterHeaderSize) / kFilterGroupSize;
    // The stored count is held to what the handle has room for, so a damaged or cut handle cannot
    // lead a reader past its end.
    return int16_t(std::clamp<int32_t>(n, 0, room));
}

bool GetFilterGroup(Handle filter, int16_t index, EntryFilterGroup& g)
{
    // On a bad index the group is left as it was, so a caller that has not checked the count must
    // look at the answer.
    if (index < 0 || index >= FilterGroupCount(filter))
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*filter) + kFilterHeaderSize + index * kFilterGroupSize;
    g.kind = p[kGroupKind];
    std::memcpy(&g.first, p + kGroupFirst, 2);
    std::memcpy(&g.last, p + kGroupLast, 2);
    g.placeholder = p[kGroupPlaceholder];
    g.upper = p[kGroupUpper] != 0;
    std::memcpy(g.allowed, p + kGroupAllowed, 32);
    return true;
}

// A mask made of fixed text alone counts as masked too, although it has no position to type in.
bool IsMaskedFilter(Handle filter)
{
    const int16_t n = FilterGroupCount(filter);
    if (n == 0)
        return false;
    EntryFilterGroup g;
    return !(n == 1 && GetFilterGroup(filter, 0, g) && g.first == -1);
}

bool IsCharacterSetFilter(Handle filter)
{
    EntryFilterGroup g;
    return FilterGroupCount(filter) == 1 && GetFilterGroup(filter, 0, g) && g.kind == 0 && g.first == -1;
}

// The word at byte 2 has two meanings: in a mask it is the position last selected, in a character
// set the greatest text length, with 0 or less for the general limit.
int16_t FilterPosition(Handle filter)
{
    if (!filter || !*filter || TbHandleGetSize(filter) < kFilterHeaderSize)
        return 0;
    int16_t v = 0;
    std::memcpy(&v, *filter + 2, 2);
    return v;
}

void SetFilterPosition(Handle filter, int16_t value)
{
    if (filter && *filter && TbHandleGetSize(filter) >= kFilterHeaderSize)
        std::memcpy(*filter + 2, &value, 2);
}

std::string FilterMask(Handle filter)
{
    // The mask follows the last group, so its place depends on their number. Both its length byte
    // and its characters are checked against the handle's size before they are read.
    const int32_t at = kFilterHeaderSize + FilterGroupCount(filter) * kFilterGroupSize;
    if (!IsMaskedFilter(filter) || TbHandleGetSize(filter) < at + 1)
        return {};
    const uint8_t n = uint8_t((*filter)[at]);
    if (TbHandleGetSize(filter) < at + 1 + n)
        return {};
    return std::string(*filter + at + 1, n);
}

// Gives -1 without a mask and 0 for a mask of fixed text only. For "__/__/____" the answer is 8.
int16_t CountEntryPositions(Handle filter)
{
    if (!IsMaskedFilter(filter))
        return -1;
    int32_t n = 0;
    for (const EntryFilterGroup& g : Groups(filter))
        if (g.kind == 0 && g.first >= 0)
            n += g.last - g.first + 1;
    return int16_t(n);
}

// Keeps the characters at entry positions. Placeholders still standing there are kept as well:
// "12/3_" gives "123_". Text shorter than the mask simply ends early.
std::string StripFilterLiterals(const std::string& text, Handle filter)
{
    if (!IsMaskedFilter(filter))
        return text;
    std::string out;
    for (const EntryFilterGroup& g : Groups(filter))
        if (g.kind == 0 && g.first >= 0)
            for (int32_t p = g.first; p <= g.last && p < int32_t(text.size()); ++p)
                out.push_back(text[size_t(p)]);
    return out;
}

// Lays the characters of a value into the entry positions, one after the other, and reports the
// first of these positions as the caret, or -1 if there is none.
std::string MergeIntoMask(const std::string& current, const std::string& text, Handle filter, int32_t* caret)
{
    const std::vector<EntryFilterGroup> groups = Groups(filter);
    const EntryFilterGroup* first = FirstEntryGroup(groups);
    if (caret)
        *caret = first ? first->first : -1;
    // The current text when it has the mask's shape (its fixed characters in place),
    // else the mask itself.
    const std::string mask = FilterMask(filter);
    std::string out = current;
    // The lengths are compared first, since only equal lengths make the indexing by mask positions
    // in the loop valid.
    bool shaped = out.size() == mask.size();
    for (const EntryFilterGroup& g : groups)
        for (int32_t p = g.first; shaped && g.kind == 1 && p <= g.last; ++p)
            shaped = out[size_t(p)] == mask[size_t(p)];
    if (!shaped)
        out = mask;
    size_t next = 0;
    for (const EntryFilterGroup& g : groups) {
        if (g.kind != 0 || g.first < 0)
            continue;
        int32_t p = g.first;
        while (p <= g.last && next < text.size()) {
            uint8_t c = uint8_t(text[next++]);
            if (g.upper)
                c = UpperCaseChar(c);
            // A character that is not allowed is skipped without using up a position. So "12/34"
            // put into "__/__" with digits gives "12/34": the '/' is passed over and 3 and 4 land
            // at positions 3 and 4.
            if (!g.Allows(c))
                continue;
            out[size_t(p++)] = char(c);
        }
    }
    // Positions the value does not reach keep what they had: "9" merged into "12/34" gives
    // "92/34". A caller that wants a clean result sets the bare mask first.
    return out;
}

// ---- Typing

int16_t ApplyFilterKey(Handle filter, uint8_t key, FilterEditState& st, uint8_t* pass)
{
    *pass = key;
    const int16_t count = FilterGroupCount(filter);
    const int32_t length = int32_t(st.text.size());
    if (!IsMaskedFilter(filter)) {
        if (count == 0)
            return kFilterKeyPass;
        const int16_t limit = FilterPosition(filter);
        const bool grows = key != 8 && !(key >= 28 && key <= 31);
        // The limit counts only for a bare caret, since a selection is replaced by what is typed.
        // With a limit of 10 and ten characters, a letter at the caret is refused with a beep,
        // while the same letter typed over three selected ones goes through.
        if (grows && st.start == st.end && ((limit > 0 && length >= limit) || (limit <= 0 && length > kFilteredTextMost))) {
            TbBeep(8);
            return kFilterKeyRefused;
        }
        EntryFilterGroup g;
        GetFilterGroup(filter, 0, g);
        uint8_t c = key;
        if (g.upper)
            c = UpperCaseChar(c);
        // Editing and navigation keys go through before the set is asked, because a set such as
        // the digits does not contain their codes.
        if (IsArrowOrEdit(key) || key == 1 || key == 4) {
            *pass = key;
            return kFilterKeyPass;
        }
        // A character outside the set is swallowed silently; only the full text beeps.
        if (!g.Allows(c))
            return kFilterKeyHandled;
        *pass = c;
        return kFilterKeyPass;
    }
    const std::vector<EntryFilterGroup> groups = Groups(filter);
    const int32_t s = st.start;
    const EntryFilterGroup* g = EntryGroupAt(groups, s);
    if (!g) {
        // A caret inside the fixed characters takes no key.
        if (InFixedGroup(groups, s))
            return kFilterKeyHandled;
        // Behind the mask, backspace does not erase yet: it selects the last entry position, and
        // the next backspace clears it. Other keys report that the caret is outside.
        if (key == 8) {
            const EntryFilterGroup* last = LastEntryGroup(groups);
            const int32_t p = last ? last->last : 0;
            st.start = p;
            st.end = p + 1;
            SetFilterPosition(filter, int16_t(p));
            return kFilterKeyHandled;
        }
        return kFilterKeyLeft;
    }
    uint8_t c = key;
    if (g->upper)
        c = UpperCaseChar(c);
    // Up and down have no meaning in a mask and are swallowed, so the editor cannot move the caret
    // off its position.
    if (key == 30 || key == 31)
        return kFilterKeyHandled;
    const bool edit = key == 8 || key == 127 || key == 28 || key == 29;
    if (!edit && !g->Allows(c))
        return kFilterKeyHandled;
    // Text shorter than the group is filled with placeholders first, which makes the position at
    // the caret valid for the writes below.
    if (int32_t(st.text.size()) <= g->last)
        st.text.resize(size_t(g->last + 1), char(g->placeholder));
    int32_t p = s;
    bool back = false;
    switch (key) {
    case 28: p = s - 1; back = true; break;
    case 29: p = s + 1; break;
    case 8:
        // Deleting writes the placeholder over the character, so the text keeps its length and the
        // fixed characters stay in place.
        st.text[size_t(s)] = char(g->placeholder);
        p = s - 1;
        back = true;
        break;
    case 127:
        st.text[size_t(s)] = char(g->placeholder);
        p = s + 1;
        break;
    default:
        st.text[size_t(s)] = char(c);
        p = s + 1;
        break;
    }
    int16_t result = kFilterKeyHandled;
    // Leaving the group jumps over the fixed text. In "__/__" a backspace at 3 clears it and goes
    // to 1. In the first group there is nothing before, so the caret stays where it was.
    if (back && p < g->first) {
        const EntryFilterGroup* before = NeighbourEntryGroup(groups, g->first, false);
        p = before ? before->last : s;
    } else if (!back && p > g->last) {
        const EntryFilterGroup* after = NeighbourEntryGroup(groups, g->first, true);
        if (after) {
            // A digit typed at 1 in "__/__" goes to 3, past the '/'.
            p = after->first;
        } else if (key == 127) {
            p = s;
        } else {
            // After the last position of the last group the caret goes to the end of the text and
            // the key reports leaving. Forward delete is the exception and stays put.
            p = int32_t(st.text.size());
            result = kFilterKeyLeft;
        }
    }
    SetFilterPosition(filter, int16_t(p));
    st.start = p;
    // One position stays selected, so the next key replaces it; after leaving, the selection is
    // empty.
    st.end = result == kFilterKeyLeft ? p : p + 1;
    return result;
}

// Moves the caret to a position that takes entry and selects that one character; any longer
// selection is given up. A caret already in an entry group stays there.
void PlaceCaretInMask(Handle filter, FilterEditState& st)
{
    if (!IsMaskedFilter(filter))
        return;
    const std::vector<EntryFilterGroup> groups = Groups(filter);
    const int32_t s = st.start;
    int32_t p = s;
    if (!EntryGroupAt(groups, s)) {
        const EntryFilterGroup* last = LastEntryGroup(groups);
        bool inFixed = false;
        const EntryFilterGroup* next = nullptr;
        for (const EntryFilterGroup& g : groups) {
            if (g.kind == 1 && g.first <= s && s <= g.last)
                inFixed = true;
            if (inFixed && !next && g.kind == 0 && g.first > s)
                next = &g;
        }
        // In "__/__" a caret at 2 goes forward to 3, and one at the end, 5, goes back to 4. In
        // "(__)" a caret at the closing bracket has no entry group after it and goes back to 2.
        if (inFixed && next)
            p = next->first;
        else if (last)
            p = last->last;
        else
            p = int32_t(st.text.size());
    }
    SetFilterPosition(filter, int16_t(p));
    st.start = p;
    // Held to the length of the text, since a mask without entry groups can leave the caret at the
    // very end.
    st.end = std::min<int32_t>(p + 1, int32_t(st.text.size()));
}

// ---- The native editor's filter

VEntryFilter::~VEntryFilter() { Free(); }

// Only a handle compiled by this object is disposed of; one lent through SetFilter is just
// forgotten.
void VEntryFilter::Free()
{
    if (owns_ && filter_)
        TbHandleDispose(filter_);
    filter_ = nullptr;
    owns_ = false;
    mask_.clear();
    maskUtf16_.clear();
}

// The compiled handle is owned by this object. With an empty text or a failed compilation, an
// earlier handle of its own is already gone, while a lent one stays in use.
void VEntryFilter::SetEntryFilter(ConstStringPtr filterText)
{
    if (owns_)
        Free();
    if (!filterText || filterText[0] == 0)
        return;
    uint8_t mask[256];
    Handle compiled = CompileEntryFilterText(filterText, mask);
    if (!compiled)
        return;
    filter_ = compiled;
    owns_ = true;
    mask_ = PStr(mask);
    maskUtf16_ = ToUtf16(mask_);
}

// The handle remains the caller's and must live as long as this object uses it.
void VEntryFilter::SetFilter(Handle compiled)
{
    Free();
    filter_ = compiled;
    owns_ = false;
}

// A character that has no byte in the program's character set is turned down as soon as there is a
// filter. In a mask the position picks the group, so a position on fixed text or outside the
// groups accepts nothing.
bool VEntryFilter::AcceptChar(char16_t& character, int32_t position) const
{
    if (FilterGroupCount(filter_) == 0)
        return true;
    uint8_t b = 0;
    if (!ToByte(character, &b))
        return false;
    const std::vector<EntryFilterGroup> groups = Groups(filter_);
    const EntryFilterGroup* g = IsMaskedFilter(filter_) ? EntryGroupAt(groups, position) : &groups[0];
    return g && g->Allows(g->upper ? UpperCaseChar(b) : b);
}

void VEntryFilter::SetFrameText(const VString& value, VInputFilterFrame& frame)
{
    // Answered once and then forgotten, so the caller's variable is not written to again by a
    // later call.
    if (report_) {
        *report_ = IsMaskedFilter(filter_) ? 1 : 0;
        report_ = nullptr;
    }
    if (!IsMaskedFilter(filter_)) {
        frame.FilterSetText(value, false);
        return;
    }
    const std::string current = TbUtf16ToMacRoman(frame.FilterWholeText());
    int32_t caret = -1;
    // The value goes into the text already in the frame, so positions it does not fill keep their
    // characters when that text has the mask's shape.
    const std::string merged = MergeIntoMask(current, TbUtf16ToMacRoman(ToUtf16(value)), filter_, &caret);
    SetFrameWhole(frame, merged);
    if (caret >= 0)
        frame.FilterSetSelection(caret, caret + 1);
    else
        frame.FilterSetSelection(30000, 30000);
}

// With a mask the value comes back without the fixed characters, but with placeholders for
// positions not filled.
void VEntryFilter::GetFrameText(VString& value, VInputFilterFrame& frame)
{
    if (!IsMaskedFilter(filter_)) {
        frame.FilterGetText(value);
        return;
    }
    PutText(value, ToUtf16(StripFilterLiterals(TbUtf16ToMacRoman(frame.FilterWholeText()), filter_)));
}

// Lets ApplyFilterKey decide on a copy of the frame's state and then either gives the key to the
// editor or writes the changed state back. Of the outcomes, the caller learns only whether the
// caret has left the mask; all the others are reported as handled.
int32_t VEntryFilter::HandleKey(const TbEventRecord& key, VInputFilterFrame& frame)
{
    // Shortcuts reach the editor untouched.
    if (key.modifiers & (kModifierCommand | kModifierControl)) {
        frame.FilterKeyDown(key);
        return lastResult_ = kFilterKeyHandled;
    }
    FilterEditState st = FrameState(frame);
    const std::string before = st.text;
    uint8_t pass = 0;
    const int16_t outcome = ApplyFilterKey(filter_, uint8_t(key.message & 0xFF), st, &pass);
    if (outcome == kFilterKeyPass) {
        TbEventRecord k = key;
        // Only the low byte is exchanged, which carries the upper-cased letter to the editor; the
        // other bits of the message stay.
        k.message = (key.message & ~0xFFu) | pass;
        frame.FilterKeyDown(k);
        return lastResult_ = kFilterKeyHandled;
    }
    if (outcome == kFilterKeyRefused)
        return lastResult_ = kFilterKeyHandled;
    // An arrow key changes no text, so it must not mark the frame as changed.
    if (st.text != before) {
        SetFrameWhole(frame, st.text);
        frame.FilterSetChanged(true);
    }
    frame.FilterSetSelection(st.start, st.end);
    return lastResult_ = outcome;
}

// Returns 1, with the frame untouched, when a mask is set, and 0 otherwise. A character set lets
// through what it allows: "a1b2" with "&9" inserts "12".
int32_t VEntryFilter::PasteText(const std::u16string& text, VInputFilterFrame& frame)
{
    if (IsMaskedFilter(filter_))
        return 1;
    if (FilterGroupCount(filter_) == 0) {
        VText v;
        PutText(v, text);
        frame.FilterSetText(v, true);
        frame.FilterSetChanged(true);
        return 0;
    }
    EntryFilterGroup g;
    GetFilterGroup(filter_, 0, g);
    std::u16string kept;
    for (char16_t c : text) {
        uint8_t b = 0;
        if (ToByte(c, &b) && g.Allows(b))
            kept.push_back(c);
    }
    // With nothing left to insert, the frame's text and its selection stay as they are.
    if (kept.empty())
        return 0;
    VText v;
    PutText(v, kept);
    frame.FilterSetText(v, true);
    frame.FilterSetChanged(true);
    return 0;
}

void VEntryFilter::HandleClick(VClic& click, VInputFilterFrame& frame)
{
    frame.FilterMouseDown(click);
    // The editor has to place its caret first; only then can it be moved from there to an entry
    // position.
    Activated(frame);
}

void VEntryFilter::Activated(VInputFilterFrame& frame)
{
    if (!IsMaskedFilter(filter_))
        return;
    FilterEditState st = FrameState(frame);
    PlaceCaretInMask(filter_, st);
    frame.FilterSetSelection(st.start, st.end);
}

// ---- The toolbox record

TbTextEdit* NewClassicEntryEditor(const TbRect& area, int16_t font, int16_t size, uint8_t style, int16_t scrollOffset)
{
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(style);
    TbRect dest = area;
    // Only the text rectangle moves, not the visible one. With the area's top at 100 and an offset
    // of 20, the text begins at 80, so its first 20 pixels lie above the view.
    dest.top = int16_t(dest.top - scrollOffset);
    dest.bottom = int16_t(dest.bottom - scrollOffset);
    TbTextEdit* edit = TbTextEditCreateStyled(dest, area);
    if (!edit)
        return nullptr;
    TbTextEditRecalc(edit);
    TbTextEditFocusOff(edit);
    TbTextEditAlign(edit, DoubleByteTextMode() && SystemIsRightToLeft() ? int16_t(-1) : int16_t(0));
    return edit;
}

// Answers 1 only when the caret has left the mask, which tells the caller that the key ended the
// entry in this area; otherwise 0.
int16_t FilteredTextEditKey(uint8_t key, TbTextEdit* edit, uint16_t modifiers, Handle filter)
{
    if (!edit)
        return 0;
    const bool navigation = key == 1 || key == 4 || (key >= 28 && key <= 31);
    // Without a mask, navigation needs the modifiers, which ApplyFilterKey does not get, so these
    // keys are served before it.
    if (!IsMaskedFilter(filter) && navigation) {
        TextEditNavigationKey(key, modifiers, edit);
        return 0;
    }
    FilterEditState st { EditText(edit), edit->selStart, edit->selEnd };
    uint8_t pass = 0;
    const int16_t outcome = ApplyFilterKey(filter, key, st, &pass);
    if (outcome == kFilterKeyPass) {
        // Forward delete is made from a selection and a backspace: with a bare caret at 3 before a
        // one-byte character, 3 to 4 is selected and then removed. The boundary search keeps a
        // two-byte character whole.
        if (pass == 127) {
            // Forward delete: the selection, or the character after the caret.
            if (edit->selStart == edit->selEnd)
                TbTextEditSelectRange(edit, edit->selStart, NextCharBoundary(edit->selStart, edit));
            TbTextEditTypeChar(edit, 8);
        } else {
            TbTextEditTypeChar(edit, pass);
        }
        return 0;
    }
    if (outcome == kFilterKeyRefused) {
        // A refused byte behind the first byte of a two-byte character would be left alone.
        if (DoubleByteTextMode() && edit->selStart > 0 && edit->text &&
            TextByteKindOf(*edit->text, edit->selStart - 1) == -1)
            TbTextEditTypeChar(edit, 8);
        return 0;
    }
    SetEditText(edit, st.text);
    TbTextEditSelectRange(edit, st.start, st.end);
    return outcome == kFilterKeyLeft ? 1 : 0;
}

// With a mask the value is merged in and the first entry position selected, whatever placeCaret
// says. Without one it replaces the whole text, and placeCaret decides whether the selection is
// set too.
void ApplyFilterToTextEdit(const void* text, int32_t length, TbTextEdit* edit, Handle filter, bool placeCaret)
{
    if (!edit)
        return;
    // A null text counts as empty only if its length is not above 0; a negative length is taken as
    // 0.
    const std::string value(static_cast<const char*>(text ? text : ""), size_t(std::max(length, 0)));
    if (IsMaskedFilter(filter)) {
        int32_t caret = -1;
        const std::string merged = MergeIntoMask(EditText(edit), value, filter, &caret);
        SetEditText(edit, merged);
        if (caret < 0)
            caret = 30000;
        TbTextEditSelectRange(edit, caret, caret + 1);
        return;
    }
    TbTextEditReplaceText(edit, value.data(), int32_t(value.size()));
    if (!placeCaret)
        return;
    if (!TbTextEditIsStyled(edit)) {
        TbTextEditSelectRange(edit, 0, int32_t(value.size()));
        return;
    }
    const int32_t height = TbTextEditTextHeight(edit);
    const int32_t line = TbTextEditLineHeightAt(edit, edit->destRect.top);
    const int32_t area = edit->viewRect.bottom - edit->viewRect.top;
    // With lines of 12 and an area of 60, a text 12 high is selected whole, one of 48 gets the
    // caret at its end, and one of 96 gets it at the start, so that the beginning shows. A line
    // height of 0 or less also selects everything.
    if (line <= 0 || height < 2 * line)
        TbTextEditSelectRange(edit, 0, int32_t(value.size()));
    else if (height > area)
        TbTextEditSelectRange(edit, 0, 0);
    else
        TbTextEditSelectRange(edit, int32_t(value.size()), int32_t(value.size()));
}

void FilteredTextEditClick(TbPoint point, bool extend, TbTextEdit* edit, Handle filter)
{
    if (!edit)
        return;
    TbTextEditMouseDown(edit, point, extend);
    PlaceTextEditCaretInMask(edit, filter);
}

void PlaceTextEditCaretInMask(TbTextEdit* edit, Handle filter)
{
    if (!edit || !IsMaskedFilter(filter))
        return;
    FilterEditState st { EditText(edit), edit->selStart, edit->selEnd };
    PlaceCaretInMask(filter, st);
    TbTextEditSelectRange(edit, st.start, st.end);
}

// Answers false when nothing was inserted: with a mask, without text on the clipboard, or when the
// character set leaves none of it.
bool FilteredTextEditPaste(TbTextEdit* edit, Handle filter)
{
    if (!edit || IsMaskedFilter(filter))
        return false;
    Handle scrap = TbHandleNew(0);
    if (!scrap)
        return false;
    int32_t offset = 0;
    const int32_t n = TbScrapGet(scrap, "TEXT"_os, &offset);
    std::string text;
    if (n > 0)
        text.assign(*scrap, size_t(n));
    // The text has been copied by now, so the handle can go before the later returns.
    TbHandleDispose(scrap);
    if (FilterGroupCount(filter) > 0) {
        EntryFilterGroup g;
        GetFilterGroup(filter, 0, g);
        text.erase(std::remove_if(text.begin(), text.end(), [&](char c) { return !g.Allows(uint8_t(c)); }), text.end());
    }
    if (text.empty())
        return false;
    // What the selection covers is about to be replaced and does not count. With 100 bytes of
    // which 20 are selected, 80 are kept, and the pasted text is cut to the room left above them.
    const int32_t keep = TbTextEditLength(edit) - (edit->selEnd - edit->selStart);
    if (keep + int32_t(text.size()) > kTbTextEditMaxBytes)
        text.resize(size_t(std::max(0, kTbTextEditMaxBytes - keep)));
    TbTextEditInsertAtSelection(edit, text.data(), int32_t(text.size()));
    return true;
}

// ---- Values in entry areas

namespace {

// Element `index` of an array value as a value of its element type; false when the
// index is outside 0..count or the array holds no such scalar.
bool ArrayElementValue(const LanguageValue& array, LanguageValueRecord& out)
{
    const int32_t count = array.ArrayCount();
    const int32_t index = array.ArrayCurrent();
    Handle h = array.DataHandle();
    if (index < 0 || index > count || !h || !*h)
        return false;
    const int32_t size = TbHandleGetSize(h);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    auto fits = [&](int32_t at, int32_t n) { return at >= 0 && at + n <= size; };
    switch (array.type) {
    case kLvRealArray:
        if (!fits(index * 8, 8))
            return false;
        double d;
        std::memcpy(&d, p + index * 8, 8);
        out = MakeReal(d);
        return true;
    case kLvIntegerArray:
        if (!fits(index * 2, 2))
            return false;
        int16_t i16;
        std::memcpy(&i16, p + index * 2, 2);
        out = MakeInteger(i16);
        return true;
    case kLvLongArray:
        if (!fits(index * 4, 4))
            return false;
        int32_t i32;
        std::memcpy(&i32, p + index * 4, 4);
        out = MakeLong(i32);
        return true;
    case kLvLong8Array:
        if (!fits(index * 8, 8))
            return false;
        int64_t i64;
        std::memcpy(&i64, p + index * 8, 8);
        out = MakeLong8(i64);
        return true;
    case kLvDateArray: {
        // Elements are packed at 6 bytes, so element 2 lies at bytes 12 to 17.
        if (!fits(index * 6, 6))
            return false;
        int16_t d3[3];
        std::memcpy(d3, p + index * 6, 6);
        out = MakeDate(d3[0], d3[1], d3[2]);
        return true;
    }
    case kLvTextArray: {
        if (!fits(index * 6, 6))
            return false;
        int16_t n;
        uint32_t t;
        // Each element is a 16-bit length followed by a 32-bit handle. The length is held to the
        // handle's real size and to 255; a missing handle gives an empty string.
        std::memcpy(&n, p + index * 6, 2);
        std::memcpy(&t, p + index * 6 + 2, 4);
        Handle text = TbHandleFrom32(t);
        uint8_t s[256] = { 0 };
        if (text && *text) {
            const int32_t k = std::clamp<int32_t>(std::min<int32_t>(n, TbHandleGetSize(text)), 0, 255);
            s[0] = uint8_t(k);
            std::memcpy(s + 1, *text, size_t(k));
        }
        out = MakeAlpha(s);
        return true;
    }
    case kLvStringArray: {
        if (!fits(0, 2))
            return false;
        int16_t e;
        // The data begins with the size of one element. With a size of 21, element 2 starts at
        // byte 44, which is 2 plus 2 times 21.
        std::memcpy(&e, p, 2);
        if (e <= 0 || !fits(2 + index * e, e))
            return false;
        uint8_t s[256] = { 0 };
        const uint8_t* q = p + 2 + index * e;
        // The length byte shares the element with its characters, so at most size minus 1 of them
        // can belong to it.
        s[0] = uint8_t(std::min<int32_t>(q[0], e - 1));
        std::memcpy(s + 1, q + 1, s[0]);
        out = MakeAlpha(s);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Turns a value into the characters an entry area shows. The filter matters only for dates. Types
// without a text form, and arrays whose current element cannot be read, give an empty string.
std::string EntryAreaText(const LanguageValue& value, Handle filter)
{
    uint8_t out[256] = { 0 };
    switch (value.type) {
    case kLvReal: {
        const double d = value.Real();
        FormatNumber(&d, out, false);
        break;
    }
    case kLvAlpha:
    case kLvText:
    case kLvFixedString:
        // A text value is returned directly because it may be longer than the 255 characters the
        // shared buffer can hold.
        if (value.type == kLvText) {
            Handle h = value.TextHandle();
            if (!h || !*h)
                return {};
            const int32_t n = std::clamp<int32_t>(value.TextCount(), 0, TbHandleGetSize(h));
            return std::string(*h, size_t(n));
        }
        GetValueText(value, out);
        break;
    case kLvDate: {
        DateRecord d { value.Get<int16_t>(2), value.Get<int16_t>(4), value.Get<int16_t>(6) };
        // A mask with exactly eight entry positions selects date format 7. All else gets format 4,
        // also the case without a mask, where the count is -1.
        DateToString(d, out, CountEntryPositions(filter) == 8 ? 7 : 4);
        break;
    }
    case kLvBoolean: BooleanToText(value.Boolean(), out); break;
    case kLvInteger: NumToPString(value.Integer(), out); break;
    case kLvLong: NumToPString(value.Long(), out); break;
    case kLvLong8: return std::to_string(value.Long8());
    case kLvTime: TimeToString(value.Long(), out, 1); break;
    case kLvRealArray:
    case kLvIntegerArray:
    case kLvLongArray:
    case kLvLong8Array:
    case kLvDateArray:
    case kLvTextArray:
    case kLvStringArray: {
        LanguageValueRecord element;
        if (!ArrayElementValue(value, element))
            return {};
        // Goes one level deep at most, since the element read from an array is a scalar.
        return EntryAreaText(element, filter);
    }
    default:
        return {};
    }
    return PStr(out);
}

void ShowValueInEntryArea(const LanguageValue& value, Handle filter, TbTextEdit* edit)
{
    if (!edit)
        return;
    const std::string text = EntryAreaText(value, filter);
    if (IsMaskedFilter(filter)) {
        // The mask first, then the value's characters into it.
        const std::string mask = FilterMask(filter);
        // Without this step, positions a shorter value does not reach would keep the characters of
        // the value shown before.
        SetEditText(edit, mask);
        ApplyFilterToTextEdit(text.data(), int32_t(text.size()), edit, filter, false);
        return;
    }
    // Both facts must be taken before the text is replaced. If the length changes, a bare caret
    // goes to the new end and a selection grows to the whole text; with equal length the selection
    // is not set here.
    const bool changed = int32_t(text.size()) != TbTextEditLength(edit);
    const bool caret = edit->selStart == edit->selEnd;
    SetEditText(edit, text);
    if (changed) {
        if (caret)
            TbTextEditSelectRange(edit, int32_t(text.size()), int32_t(text.size()));
        else
            TbTextEditSelectRange(edit, 0, int32_t(text.size()));
    }
}

namespace {

// The entry-properties block of an object record, when it holds the whole block.
Handle EntryPropertiesOfRecord(Handle record)
{
    if (!record)
        return nullptr;
    // Field and active objects keep the block at different offsets; other kinds have none and give
    // null.
    const uint8_t kind = formrec::Byte(record, formrec::kKindOffset);
    if (kind != formrec::kKindField && kind != formrec::kKindActive)
        return nullptr;
    const formrec::ControlOffsets& o = kind == formrec::kKindField ? formrec::kFieldControl : formrec::kActiveControl;
    return formrec::HandleInRecord(record, o.entryProperties, formrec::kEntryPropertiesSize);
}

void ShowThroughPropertiesFilter(const LanguageValue& value, Handle record, TbTextEdit* edit)
{
    // Compiled for this one showing and disposed of right after. A record without the block still
    // gets a filter, one without groups.
    Handle filter = CompileEntryFilter(EntryPropertiesOfRecord(record), nullptr);
    ShowValueInEntryArea(value, filter, edit);
    if (filter)
        TbHandleDispose(filter);
}

} // namespace

void ShowObjectValue(Handle objectRecord, TbTextEdit* edit)
{
    if (!edit || !objectRecord)
        return;
    VFormObject* object = RuntimeObjectOf(objectRecord);
    if (!object)
        return;
    LanguageValueRecord value;
    // If the object gives no value, the area keeps its text; the value record is cleared on both
    // ways.
    if (object->GetValue(value, nullptr, false))
        ShowThroughPropertiesFilter(value, objectRecord, edit);
    ClearValue(value);
}

// Serves field objects only, and leaves the area alone for pictures and booleans. Without a record
// the area is emptied; if the field cannot be read, it keeps its text.
void ShowFieldValue(int16_t table, Handle recordBuffer, Handle objectRecord, TbTextEdit* edit)
{
    if (!edit || !objectRecord || formrec::Byte(objectRecord, formrec::kKindOffset) != formrec::kKindField)
        return;
    const int16_t field = formrec::Word(objectRecord, formrec::kFieldNumberOffset);
    const uint8_t type = DeclaredFieldType(table, field);
    if (type == kFieldPicture || type == kFieldBooleanValue)
        return;
    if (!recordBuffer) {
        SetEditText(edit, std::string());
        return;
    }
    LanguageValueRecord value;
    // An answer of 0 means that the value was read.
    if (GetFieldAsValue(table, recordBuffer, field, value, false) == 0)
        ShowThroughPropertiesFilter(value, objectRecord, edit);
    ClearValue(value);
}
