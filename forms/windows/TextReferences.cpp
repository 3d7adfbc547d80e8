/*
 * Replaces references written between '<' and '>' in form text with field values, titles or
 * variable values. Text is copied out of a Handle or Pascal string, expanded as a list of pieces
 * in repeated passes, and written back in place or returned. A pass parses each outermost closed
 * reference, asks the replaceable resolver for its value, and puts in that value, or nothing when
 * none is found. Field values are set aside as literal, while variable values are scanned again
 * and so may hold further references. The number of passes is bounded, so values that refer to
 * themselves end with the leftover references stripped.
 */
#include "forms/windows/TextReferences.h"

#include "app/services/DatabaseServices.h"
#include "framework/core/VTextForms.h"
#include "framework/formats/DisplayFormats.h"
#include "language/code/CodeWords.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "language/services/CommandFieldServices.h"
#include "language/services/MethodCodeServices.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kMaxReference = 255;
// Bounds the part of a reference before its ';', table brackets included, and also the piece of a
// text value that is handed to a text format.
constexpr size_t kMaxReferenceProper = 80;
constexpr size_t kMaxVariableName = 31;
// Multiplied by the references counted in the starting text, this bounds the passes: a text with
// two references gets at most 10.
constexpr int kPassesPerReference = 5;

// Cuts at 255 bytes, the most a length byte can tell, so `out` must be a full Str255 unless the
// caller has already bounded the text.
void ToPascal(const std::string& text, Str255 out)
{
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

std::string FromPascal(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(uint8_t(c)); });
}

// A number written in digits must read back as the same text.
int32_t NumberOf(const std::string& s)
{
    // Five digits at most keep std::stoi within range. 0 means "not a number", and the callers
    // then try the text as a name.
    if (!AllDigits(s) || s.size() > 5)
        return 0;
    const int32_t n = std::stoi(s);
    // "12" gives 12, but "012" reads back as "12" and gives 0, so it is looked up as a name.
    return std::to_string(n) == s ? n : 0;
}

std::string NumberText(const LanguageValue& v)
{
    switch (v.type) {
    case kLvReal:
        return RealText(v.Real());
    case kLvLong:
        return std::to_string(v.Long());
    case kLvInteger:
        return std::to_string(v.Integer());
    case kLvLong8:
        return DecimalText(v.Long8());
    default:
        return std::string();
    }
}

// Dates and times take the display format whose number the format's digits write
// (0 without digits).
int32_t DisplayFormatNumber(const TextReference& r)
{
    int32_t n = 0;
    // Characters other than digits are skipped, so "a1b2" gives 12. The cap is applied at each
    // digit, which keeps the product far below the int32_t limit however long the format is.
    for (char c : r.format) {
        if (std::isdigit(uint8_t(c)))
            n = std::min<int32_t>(n * 10 + (c - '0'), 32767);
    }
    return n;
}

// A value as the reference shows it; `ok` false for kinds that show nothing.
std::string ValueText(const LanguageValue& v, const TextReference& r, bool& ok)
{
    ok = true;
    Str255 s = {};
    Str255 format = {};
    ToPascal(r.format, format);
    switch (v.type) {
    case kLvDate: {
        const DateRecord date { v.Get<int16_t>(kLvPayload), v.Get<int16_t>(kLvPayload + 2),
                                v.Get<int16_t>(kLvPayload + 4) };
        return DateText(date, DisplayFormatNumber(r));
    }
    case kLvTime:
        return TimeText(v.Long(), DisplayFormatNumber(r));
    case kLvReal:
    case kLvLong:
    case kLvLong8:
    case kLvInteger: {
        ToPascal(NumberText(v), s);
        if (r.hasFormat)
            ApplyNumberFormat(s, format);
        return FromPascal(s);
    }
    case kLvText: {
        Handle h = v.TextHandle();
        // The lesser of the value's count and the block's real size, so a count larger than the
        // block never reads past its end; a null or empty handle gives 0.
        const int32_t n = h && *h ? std::min<int32_t>(v.TextCount(), TbHandleGetSize(h)) : 0;
        std::string text(n > 0 ? *h : "", size_t(std::max<int32_t>(n, 0)));
        // Without a format the text passes whole, at whatever length. With one it goes through a
        // Str255, cut to its first 80 bytes before the format is applied.
        if (!r.hasFormat)
            return text;
        ToPascal(text.substr(0, kMaxReferenceProper), s);
        ApplyTextFormat(s, format);
        return FromPascal(s);
    }
    case kLvAlpha:
    case kLvFixedString:
        GetValueText(v, s);
        if (r.hasFormat)
            ApplyTextFormat(s, format);
        return FromPascal(s);
    default:
        ok = false;
        return std::string();
    }
}

// A table given in digits is taken as its number without a lookup; other text is looked up as a
// name. Without a table part the caller's default applies.
int16_t TableOf(const TextReference& r, int16_t defaultTable)
{
    if (!r.hasTable)
        return defaultTable;
    if (const int32_t n = NumberOf(r.table))
        return int16_t(n);
    Str255 name;
    ToPascal(r.table, name);
    return FindTableByName(name);
}

// Tries a title, then a field, then a variable, so a field hides a process variable of the same
// name. Fields and titles need an open database; variables do not.
TextReferenceValue ProgramResolver(const TextReference& r, int16_t defaultTable)
{
    TextReferenceValue out;
    if (gDatabaseServices.DatabaseIsOpen()) {
        const int16_t table = TableOf(r, defaultTable);
        int16_t field = 0;
        if (table > 0 && !r.name.empty()) {
            const int32_t n = NumberOf(r.name);
            // Digits count as a field number only if the table has a field type for it; otherwise
            // the same digits are tried as a field's name.
            if (n > 0 && gCommandFieldServices.FieldType(table, int16_t(n)) >= 0)
                field = int16_t(n);
            if (field == 0) {
                Str255 name;
                ToPascal(r.name, name);
                field = FindFieldByName(name, table);
            }
        }
        // With a field this gives the field's title, with an empty name the table's. If no custom
        // title is set, the name shows as the reference wrote it.
        if (r.title && table > 0 && (field > 0 || r.name.empty())) {
            Str255 title = {};
            const bool custom = field > 0 ? gMethodCodeServices.CustomFieldTitle(table, field, title)
                                          : gMethodCodeServices.CustomTableTitle(table, title);
            out.found = true;
            out.text = custom ? FromPascal(title) : field > 0 ? r.name : r.table;
            return out;
        }
        if (field > 0) {
            LanguageValueRecord v = MakeUndefined();
            if (gCommandFieldServices.GetFieldValue(table, field, v)) {
                bool ok = false;
                out.text = ValueText(v, r, ok);
                out.found = ok;
                // Marks stored data so that a '<' a user typed into a record shows as it is and is
                // not expanded.
                out.literal = true;
            }
            // ValueText has copied what it needs by now, so the value can be let go. The return
            // keeps a field that could not be read from falling through to a variable.
            ClearValue(v);
            return out;
        }
        // With the database open, a reference that names a table is never taken for a variable,
        // even if its field is unknown.
        if (r.hasTable)
            return out;
    }
    // A variable: "<>" names an interprocess one.
    std::string name = r.name;
    uint8_t scope = kScopeProcess;
    if (name.rfind("<>", 0) == 0) {
        name.erase(0, 2);
        scope = kScopeInterprocess;
    }
    // The length is tested after "<>" is removed. A longer name is refused, not cut, as a cut name
    // could match another variable.
    if (name.empty() || name.size() > kMaxVariableName)
        return out;
    Str255 pascal;
    ToPascal(name, pascal);
    LanguageValueRecord v = MakeUndefined();
    const VariableRef ref = MakeVariableRef(pascal, -1, scope, 0);
    if (GetVariableRefValue(ref, v)) {
        bool ok = false;
        out.text = ValueText(v, r, ok);
        out.found = ok;
        ReleaseFetchedValue(ref, v);
    }
    return out;
}

// The text in pieces: what a field gave is kept apart and never scanned again.
struct Piece {
    std::string text;
    bool literal;
};

// Counts nesting, so an interprocess name stays whole: in "<<>v>" the match for the first '<' is
// the last '>', and the inner text is "<>v". Returns npos when the brackets do not balance.
size_t MatchingClose(const std::string& s, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '<')
            ++depth;
        else if (s[i] == '>' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// Pairs each '<' with the next '>' and ignores nesting, so "<<>v>" counts as 1. A '<' with no
// later '>' counts for nothing.
int32_t CountIn(const std::string& s)
{
    int32_t n = 0;
    for (size_t at = s.find('<'); at != std::string::npos; at = s.find('<', at + 1)) {
        const size_t close = s.find('>', at + 1);
        if (close == std::string::npos)
            break;
        ++n;
        at = close;
    }
    return n;
}

std::string StripIn(const std::string& s)
{
    std::string out;
    size_t at = 0;
    while (at < s.size()) {
        const size_t open = s.find('<', at);
        const size_t close = open == std::string::npos ? open : s.find('>', open + 1);
        // An unclosed '<' is ordinary text and is kept with all that follows it.
        if (close == std::string::npos) {
            out += s.substr(at);
            break;
        }
        out += s.substr(at, open - at);
        at = close + 1;
    }
    return out;
}

// One pass over the pieces that may hold references; whether anything was replaced.
bool Pass(std::vector<Piece>& pieces, int16_t defaultTable)
{
    bool replaced = false;
    std::vector<Piece> next;
    for (Piece& p : pieces) {
        if (p.literal) {
            next.push_back(std::move(p));
            continue;
        }
        std::string rest;
        size_t at = 0;
        const std::string& s = p.text;
        while (at < s.size()) {
            const size_t open = s.find('<', at);
            const size_t close = open == std::string::npos ? open : MatchingClose(s, open);
            if (close == std::string::npos) {
                rest += s.substr(at);
                break;
            }
            rest += s.substr(at, open - at);
            const std::string inner = s.substr(open + 1, close - open - 1);
            // Set even when the value is not found, because the reference is dropped from the
            // text: "a<x>b" then becomes "ab".
            replaced = true;
            const TextReferenceValue v = ResolveTextReference(ParseTextReference(inner), defaultTable);
            if (v.found && v.literal) {
                next.push_back({ std::move(rest), false });
                // A moved-from string has no defined content, so it must be cleared before it
                // gathers the text after the reference.
                rest.clear();
                next.push_back({ v.text, true });
            } else if (v.found) {
                // Scanning goes on after the insertion: the value is read in the next pass.
                next.push_back({ std::move(rest), false });
                rest.clear();
                next.push_back({ v.text, false });
            }
            at = close + 1;
        }
        next.push_back({ std::move(rest), false });
    }
    // Neighbouring pieces that may hold references are read together.
    pieces.clear();
    // Joining lets a reference form across a value's edge, while a literal piece keeps its
    // neighbours apart. Empty literals are therefore kept and other empty pieces dropped.
    for (Piece& p : next) {
        if (!pieces.empty() && !pieces.back().literal && !p.literal)
            pieces.back().text += p.text;
        else if (!p.text.empty() || p.literal)
            pieces.push_back(std::move(p));
    }
    return replaced;
}

std::string HandleText(Handle h)
{
    const int32_t n = h && *h ? TbHandleGetSize(h) : 0;
    return n > 0 ? std::string(*h, size_t(n)) : std::string();
}

bool SetHandleText(Handle h, const std::string& text)
{
    // The size is read back to learn whether the resize worked, and *h is read only afterwards,
    // since resizing may move the block.
    TbHandleSetSize(h, int32_t(text.size()));
    if (TbHandleGetSize(h) != int32_t(text.size()))
        return false;
    if (!text.empty())
        std::memcpy(*h, text.data(), text.size());
    return true;
}

} // namespace

TextReference ParseTextReference(const std::string& innerText)
{
    TextReference r;
    std::string inner = innerText.substr(0, kMaxReference);
    // The format is split off first, so a '?' inside it does not ask for a title. "[Parts]?Name;3"
    // gives table "Parts", name "Name", the title flag and format "3".
    const size_t semi = inner.find(';');
    if (semi != std::string::npos) {
        r.hasFormat = true;
        r.format = inner.substr(semi + 1);
        inner.resize(semi);
    }
    if (inner.size() > kMaxReferenceProper)
        inner.resize(kMaxReferenceProper);
    r.title = inner.find('?') != std::string::npos;
    inner.erase(std::remove(inner.begin(), inner.end(), '?'), inner.end());
    // Brackets count only at the start, once any '?' is gone. Without a closing ']' the whole text
    // stays as the name.
    if (!inner.empty() && inner[0] == '[') {
        const size_t end = inner.find(']');
        if (end != std::string::npos) {
            r.hasTable = true;
            r.table = inner.substr(1, end - 1);
            inner.erase(0, end + 1);
        }
    }
    r.name = inner;
    return r;
}

// Returns the resolver by reference, so assigning to the result replaces it for all later
// expansions in the process.
TextReferenceResolver& TheTextReferenceResolver()
{
    static TextReferenceResolver resolver = ProgramResolver;
    return resolver;
}

TextReferenceValue ResolveTextReference(const TextReference& reference, int16_t defaultTable)
{
    const TextReferenceResolver& r = TheTextReferenceResolver();
    return r ? r(reference, defaultTable) : TextReferenceValue {};
}

std::string ExpandReferences(const std::string& text, int16_t defaultTable)
{
    if (text.find('<') == std::string::npos)
        return text;
    // If x holds "<x>", the text "<x>" has a limit of 5: after the fifth pass the remaining "<x>"
    // is stripped and the result is empty. Literal pieces are left out of the stripping.
    const int32_t limit = kPassesPerReference * CountIn(text);
    std::vector<Piece> pieces { { text, false } };
    for (int32_t pass = 1; Pass(pieces, defaultTable); ++pass) {
        if (pass >= limit) {
            for (Piece& p : pieces)
                if (!p.literal)
                    p.text = StripIn(p.text);
            break;
        }
    }
    std::string out;
    for (const Piece& p : pieces)
        out += p.text;
    return out;
}

void ExpandTextReferences(Handle text, int16_t defaultTable, int32_t)
{
    if (!text)
        return;
    const std::string before = HandleText(text);
    const std::string after = ExpandReferences(before, defaultTable);
    // The block is written only when something changed. If it cannot take the new size, the old
    // text is put back.
    if (after != before && !SetHandleText(text, after))
        SetHandleText(text, before);
}

void ExpandReferencesInString(StringPtr s, int16_t maxLength, int16_t defaultTable, int32_t, bool resolve)
{
    // Done before expansion, so references inside the string that was looked up are expanded too.
    if (resolve && s[0] > 1 && s[1] == ':')
        ResolveIndexedStringRef(s);
    std::string text = ExpandReferences(FromPascal(s), defaultTable);
    // The result is cut to maxLength, held within 0 to 255, so `s` needs room for that many bytes
    // and the length byte.
    const size_t limit = size_t(std::clamp<int16_t>(maxLength, 0, 255));
    if (text.size() > limit)
        text.resize(limit);
    ToPascal(text, s);
}

std::string ShownFormText(const char* bytes, size_t length, int16_t defaultTable)
{
    const std::string stored(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    return HoldsTextReferences(stored.data(), stored.size()) ? ExpandReferences(stored, defaultTable) : stored;
}

void ShowFormLabel(StringPtr label, int16_t defaultTable)
{
    // The label is expanded in place up to 255 bytes, so it must be a full Str255 even when its
    // text is short. A leading ':' is not looked up here.
    if (label != nullptr && HoldsTextReferences(reinterpret_cast<const char*>(label + 1), label[0]))
        ExpandReferencesInString(label, 255, defaultTable, 0, false);
}

// A quick test that can say yes too often: "a<<b>" passes, yet its first '<' has no match and
// expansion leaves it unchanged. Looking from the first '<' is enough, as a '>' after any later
// one also follows it.
bool HoldsTextReferences(const char* bytes, size_t length)
{
    const std::string_view text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    const size_t open = text.find('<');
    return open != std::string_view::npos && text.find('>', open + 1) != std::string_view::npos;
}

int32_t CountTextReferences(Handle text) { return CountIn(HandleText(text)); }

void StripTextReferences(Handle text)
{
    if (text)
        SetHandleText(text, StripIn(HandleText(text)));
}

bool InsertTextAt(int32_t length, const void* bytes, Handle block, int32_t position)
{
    if (!block || length < 0)
        return false;
    std::string text = HandleText(block);
    // A negative position inserts at the start and one past the end appends.
    position = std::clamp<int32_t>(position, 0, int32_t(text.size()));
    // The insertion is made in a copy before the block is resized, so `bytes` may point into the
    // block itself.
    text.insert(size_t(position), static_cast<const char*>(bytes), size_t(length));
    return SetHandleText(block, text);
}
