/*
 * Decides, key by key and on paste, which characters reach a text frame, working on the frame
 * through the VInputFilterFrame calls. HandleKey and PasteText ask AcceptChar about a character at
 * a position. Without a template they pass accepted input on to the frame; with one they overwrite
 * entry positions, so the text keeps the template's length. VCompositeInputFilter compiles a
 * filter text into that template and an ordered list of elements, which its position, format and
 * extract methods walk. Values set go through FormatThroughTemplate and are read back through
 * ExtractEntryText.
 */
#include "framework/views/VInputFilter.h"

#include "framework/core/VString.h"
#include "framework/core/VSystem.h"
#include "framework/core/VText.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/windows/VClic.h"

#include <algorithm>
#include <climits>

namespace {

// VString counts its characters from 1, so the loop includes GetLength() itself.
std::u16string ToUtf16(const VString& s)
{
    std::u16string out;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}

void Put(VString& into, const std::u16string& s) { into.FromUniChars(s.data(), 0, int32_t(s.size())); }

// Holds the nonzero results of KeyCodeOf. In a filter without a template these keys skip
// AcceptChar, while an ordinary character, with code 0, is tested.
bool IsNavigation(uint8_t code)
{
    return code == 9 || code == 13 || code == 142 || code == 143 || code == 144 || code == 145 || code == 149 ||
           code == 150 || code == 152;
}

// The framework's key codes of the keys the filters care for, from the toolbox event.
uint8_t KeyCodeOf(const TbEventRecord& key)
{
    switch (key.message & 0xFF) {
    case 9: return 9;
    case 13: return 13;
    case 3: return 152;
    case 28: return 142;
    case 29: return 143;
    case 30: return 144;
    case 31: return 145;
    case 8: return 149;
    case 127: return 150;
    default: return 0;
    }
}

} // namespace

void VInputFilter::SetFrameText(const VString& value, VInputFilterFrame& frame) { frame.FilterSetText(value, false); }

void VInputFilter::GetFrameText(VString& value, VInputFilterFrame& frame) { frame.FilterGetText(value); }

// With a template the text is edited in place, one position at a time, from the start of the
// selection. A nonzero answer from the frame's own key handling is reported as 1.
int32_t VInputFilter::HandleKey(const TbEventRecord& key, VInputFilterFrame& frame)
{
    if (key.modifiers & (kModifierCommand | kModifierControl))
        return frame.FilterKeyDown(key) != 0;
    const uint8_t code = KeyCodeOf(key);
    int32_t start = 0, end = 0;
    frame.FilterGetSelection(&start, &end);
    const std::u16string* tmpl = GetTemplate();
    if (tmpl == nullptr || tmpl->empty()) {
        if (IsNavigation(code))
            return frame.FilterKeyDown(key) != 0;
        char16_t c = char16_t(key.message & 0xFF);
        if (!AcceptChar(c, start))
            return 1;
        // AcceptChar takes the character by reference and may change it, so the key is rebuilt
        // with the accepted low byte and its other message bits kept.
        TbEventRecord k = key;
        k.message = (key.message & ~0xFFu) | (c & 0xFF);
        return frame.FilterKeyDown(k) != 0;
    }
    auto selectOne = [&](int32_t at) { frame.FilterSetSelection(at, at + 1); };
    // Puts the placeholder over one character instead of deleting it, so later characters stay
    // under their template positions. The caret then stands before it with nothing selected.
    auto typeOver = [&](int32_t at) {
        selectOne(at);
        const char16_t ph = PlaceholderAt(at);
        VText v;
        v.FromUniChars(&ph, 0, 1);
        frame.FilterSetText(v, true);
        frame.FilterSetChanged(true);
        frame.FilterSetSelection(at, at);
    };
    int32_t pos = start;
    switch (code) {
    case 9: case 13: case 144: case 145: case 152:
        return frame.FilterKeyDown(key) != 0;
    // With entries at 1-2 and 5-6, position 5 steps to 4 and PreviousEntryPosition brings it to 2.
    // From 1 there is none before, and 3 is returned with the selection unchanged.
    case 142:
        pos -= 1;
        PreviousEntryPosition(pos);
        if (pos < 0)
            return 3;
        selectOne(pos);
        return 0;
    case 143:
        pos += 1;
        NextEntryPosition(pos);
        if (pos < 0)
            return 2;
        selectOne(pos);
        return 0;
    case 149:
        typeOver(pos);
        return 0;
    case 150:
        pos += 1;
        NextEntryPosition(pos);
        if (pos < 0)
            return 1;
        typeOver(pos);
        return 0;
    default:
        break;
    }
    char16_t c = char16_t(key.message & 0xFF);
    if (!AcceptChar(c, pos))
        return 1;
    selectOne(pos);
    VText v;
    v.FromUniChars(&c, 0, 1);
    frame.FilterSetText(v, true);
    frame.FilterSetChanged(true);
    // The character is already in the text here, so this 2 means it was taken in the last entry,
    // not refused.
    int32_t next = pos + 1;
    NextEntryPosition(next);
    if (next < 0)
        return 2;
    selectOne(next);
    return 0;
}

// The whole text is checked before the frame is touched; the copy receives any change AcceptChar
// makes. Pasting -5 at the start passes a filter that allows negatives, but at position 3 the
// minus is refused.
int32_t VInputFilter::PasteText(const std::u16string& text, VInputFilterFrame& frame)
{
    int32_t start = 0, end = 0;
    frame.FilterGetSelection(&start, &end);
    std::u16string accepted = text;
    for (size_t k = 0; k < accepted.size(); ++k)
        if (!AcceptChar(accepted[k], start + int32_t(k)))
            return 1;
    VText v;
    Put(v, accepted);
    frame.FilterSetText(v, true);
    frame.FilterSetChanged(true);
    return 0;
}

void VInputFilter::HandleClick(VClic& click, VInputFilterFrame& frame)
{
    frame.FilterMouseDown(click);
    const std::u16string* tmpl = GetTemplate();
    if (tmpl == nullptr || tmpl->empty())
        return;
    // The frame has placed its caret by now. The search starts one before it, so a caret at 6 in
    // an entry at 5-6 selects character 5. When no entry follows, the selection left by the click
    // stays.
    int32_t start = 0, end = 0;
    frame.FilterGetSelection(&start, &end);
    int32_t pos = std::max(0, start - 1);
    NextEntryPosition(pos);
    if (pos >= 0)
        frame.FilterSetSelection(pos, pos + 1);
}

VNumberInputFilter::VNumberInputFilter(bool negative, bool real) : fNegative(negative), fReal(real)
{
    if (gSystem != nullptr) {
        fDecimal = gSystem->GetDecimalSeparator();
        fThousands = gSystem->GetThousandsSeparator();
    }
}

// A character is judged by itself and its position, without a look at the rest of the text.
// Position 0 takes a digit or, when negatives are allowed, a minus, but no separator: 0.5 can be
// typed, .5 cannot.
bool VNumberInputFilter::AcceptChar(char16_t& c, int32_t position) const
{
    if (c >= u'0' && c <= u'9')
        return true;
    if (position <= 0)
        return fNegative && c == u'-';
    return c == fThousands || (fReal && c == fDecimal);
}

VCompositeInputFilter::VCompositeInputFilter(const VString& filterText) { Compile(ToUtf16(filterText)); }

// Reads left to right, carrying the current class, mark and placeholder into each later run of
// '#'. From &9##/## come entry 0-1, static 2-2 and entry 3-4, with the template __/__. Elements
// stay in ascending order without gaps, which the position searches rely on.
void VCompositeInputFilter::Compile(const std::u16string& source)
{
    const std::u16string text = source.substr(0, 255);
    std::vector<VCharRange> cls { { 0, 0xFFFF } };
    char16_t placeholder = u'_';
    bool mark = false;
    int32_t pos = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char16_t c = text[i];
        if (c == u'!') {
            // A trailing '!' has no character to take: ignored.
            if (i + 1 < n)
                placeholder = text[i + 1];
            i += 2;
            continue;
        }
        if (c == u'&' || c == u'~') {
            if (i + 1 >= n) {
                ++i;
                continue;
            }
            const char16_t x = text[i + 1];
            i += 2;
            if (x == u'9')
                cls = { { u'0', u'9' } };
            else if (x == u'A')
                cls = { { u'A', u'Z' } };
            else if (x == u'a')
                cls = { { u'a', u'z' }, { u'A', u'Z' } };
            else if (x == u'@')
                cls = { { u'0', u'9' }, { u'a', u'z' }, { u'A', u'Z' } };
            else if (x == u'"') {
                // The list runs to the next quote, or to the end when it is not closed.
                size_t close = text.find(u'"', i);
                // An unclosed list runs to the end of the text, and the min below keeps i from
                // passing n.
                if (close == std::u16string::npos)
                    close = n;
                const std::u16string list = text.substr(i, close - i);
                i = std::min(n, close + 1);
                cls.clear();
                size_t k = 0;
                while (k < list.size()) {
                    size_t semi = list.find(u';', k);
                    if (semi == std::u16string::npos)
                        semi = list.size();
                    const std::u16string item = list.substr(k, semi - k);
                    // In the list a-c;x the first item gives the range a to c and the second x to
                    // x. A range may be written either way round, and items of another shape are
                    // ignored. A list without a usable item leaves no range, so entries using it
                    // accept nothing.
                    if (item.size() == 3 && item[1] == u'-')
                        cls.push_back({ std::min(item[0], item[2]), std::max(item[0], item[2]) });
                    else if (item.size() == 1)
                        cls.push_back({ item[0], item[0] });
                    k = semi + 1;
                }
            } else {
                // An unknown class letter is skipped together with its marker; class and mark stay
                // as they were.
                continue;
            }
            mark = c == u'~';
            continue;
        }
        if (c == u'#') {
            size_t j = i;
            while (j < n && text[j] == u'#')
                ++j;
            Element e;
            e.start = pos;
            e.end = pos + int32_t(j - i) - 1;
            e.placeholder = placeholder;
            e.mark = mark;
            e.ranges = cls;
            fElements.push_back(e);
            fTemplate.append(j - i, placeholder);
            pos += int32_t(j - i);
            i = j;
            continue;
        }
        // A static run, up to the next marker ('"' and '@' only end it).
        size_t j = i + 1;
        while (j < n && std::u16string(u"!\"#&@~").find(text[j]) == std::u16string::npos)
            ++j;
        Element e;
        e.isStatic = true;
        e.start = pos;
        e.end = pos + int32_t(j - i) - 1;
        fElements.push_back(e);
        fTemplate.append(text, i, j - i);
        pos += int32_t(j - i);
        i = j;
    }
    bool entries = false;
    for (const Element& e : fElements)
        entries = entries || !e.isStatic;
    // A filter text that only sets a class, such as &9, becomes one unbounded element with an
    // empty template. HandleKey then treats it as a simple filter, here one that takes digits at
    // any position.
    if (fElements.empty()) {
        Element e;
        e.start = 0;
        e.end = INT32_MAX;
        e.placeholder = 0;
        e.ranges = cls;
        fElements.push_back(e);
        fTemplate.clear();
    } else if (!entries) {
        // With static text alone the template is emptied too: values set from code pass unchanged,
        // while AcceptChar finds no entry and refuses typed characters.
        fTemplate.clear();
    }
}

// Elements are contiguous, so the first one ending at or after the position holds it. Null means
// past the last element.
const VCompositeInputFilter::Element* VCompositeInputFilter::ElementAt(int32_t position) const
{
    for (const Element& e : fElements)
        if (e.end >= position)
            return &e;
    return nullptr;
}

bool VCompositeInputFilter::AcceptChar(char16_t& c, int32_t position) const
{
    if (fElements.empty())
        return true;
    const Element* e = ElementAt(position);
    if (e == nullptr || e->isStatic)
        return false;
    for (const VCharRange& r : e->ranges)
        if (c >= r.low && c <= r.high)
            return true;
    return false;
}

// On a static position this is the placeholder of the next entry.
char16_t VCompositeInputFilter::PlaceholderAt(int32_t position) const
{
    for (const Element& e : fElements)
        if (!e.isStatic && e.end >= position)
            return e.placeholder;
    return u'_';
}

// A position inside an entry is kept, one on static text moves to the start of the next entry, and
// -1 means that none follows. With entries at 0-1 and 3-4, 2 becomes 3 and 5 becomes -1.
void VCompositeInputFilter::NextEntryPosition(int32_t& position) const
{
    if (fTemplate.empty()) {
        position = -1;
        return;
    }
    for (const Element& e : fElements)
        if (!e.isStatic && e.end >= position) {
            position = std::max(position, e.start);
            return;
        }
    position = -1;
}

// The mirror of NextEntryPosition: static text leads to the end of the nearest earlier entry, so
// with entries at 0-1 and 3-4, 2 becomes 1.
void VCompositeInputFilter::PreviousEntryPosition(int32_t& position) const
{
    if (fTemplate.empty() || position < 0) {
        position = -1;
        return;
    }
    for (auto it = fElements.rbegin(); it != fElements.rend(); ++it)
        if (!it->isStatic && it->start <= position) {
            position = std::min(position, it->end);
            return;
        }
    position = -1;
}

// Each entry position uses up one source character, even one it refuses and replaces by the
// placeholder. A short source is filled out and surplus characters are dropped. For __/__ with
// digits, 1x34 gives 1_/34. Static characters in the source are not skipped: 12/34 would give
// 12/_3.
void VCompositeInputFilter::FormatThroughTemplate(const std::u16string& source, std::u16string& result) const
{
    result.clear();
    if (fTemplate.empty()) {
        result = source;
        return;
    }
    size_t next = 0;
    for (const Element& e : fElements) {
        if (e.isStatic) {
            result.append(fTemplate, size_t(e.start), size_t(e.end - e.start + 1));
            continue;
        }
        for (int32_t p = e.start; p <= e.end; ++p) {
            char16_t c = next < source.size() ? source[next] : 0;
            if (next < source.size())
                ++next;
            result.push_back(c != 0 && AcceptChar(c, p) ? c : e.placeholder);
        }
    }
}

// Unfilled entries come out as their placeholders, so each character keeps its place among the
// entries: 1_/34 gives 1_34, which formats back to the same text.
void VCompositeInputFilter::ExtractEntryText(const std::u16string& text, std::u16string& result) const
{
    result.clear();
    for (const Element& e : fElements) {
        if (e.isStatic)
            continue;
        for (int32_t p = e.start; p <= e.end && size_t(p) < text.size(); ++p)
            result.push_back(text[size_t(p)]);
    }
}

// Builds the new entry text in a local copy and sets the frame once at the end, so a refusal
// changes nothing. With 12/34 in __/__ and the caret at 3, pasting 56 gives 12/56; pasting 567 is
// refused because only two entries remain.
int32_t VCompositeInputFilter::PasteText(const std::u16string& text, VInputFilterFrame& frame)
{
    if (fTemplate.empty())
        return VInputFilter::PasteText(text, frame);
    std::vector<int32_t> entries; // the entry positions of the template
    for (const Element& e : fElements)
        if (!e.isStatic)
            for (int32_t p = e.start; p <= e.end; ++p)
                entries.push_back(p);
    // Text of the template's length with the same static characters counts as shaped, so 56/78 is
    // reduced to 5678. The length test also keeps the indexing below in range.
    bool shaped = text.size() == fTemplate.size();
    for (const Element& e : fElements)
        for (int32_t p = e.start; shaped && e.isStatic && p <= e.end; ++p)
            shaped = text[size_t(p)] == fTemplate[size_t(p)];
    std::u16string typed;
    if (shaped)
        ExtractEntryText(text, typed);
    else
        typed = text;
    std::u16string entry;
    ExtractEntryText(frame.FilterWholeText(), entry);
    // A frame text shorter than the template is padded, so that entry has one character for each
    // entry position.
    for (size_t k = entry.size(); k < entries.size(); ++k)
        entry.push_back(PlaceholderAt(entries[k]));
    int32_t start = 0, end = 0;
    frame.FilterGetSelection(&start, &end);
    // A caret on static text starts at the next entry: with entry positions 0, 1, 3 and 4, a start
    // of 2 gives index 2, which is position 3.
    const size_t first = size_t(std::lower_bound(entries.begin(), entries.end(), start) - entries.begin());
    if (first + typed.size() > entries.size())
        return 1;
    for (size_t k = 0; k < typed.size(); ++k) {
        char16_t c = typed[k];
        if (!AcceptChar(c, entries[first + k]))
            return 1;
        entry[first + k] = c;
    }
    std::u16string formatted;
    FormatThroughTemplate(entry, formatted);
    VText v;
    Put(v, formatted);
    frame.FilterSetText(v, false);
    frame.FilterSetChanged(true);
    // The next entry is selected, ready to be typed over; after the last one the caret goes to the
    // end of the text.
    const size_t next = first + typed.size();
    if (next < entries.size())
        frame.FilterSetSelection(entries[next], entries[next] + 1);
    else
        frame.FilterSetSelection(int32_t(formatted.size()), int32_t(formatted.size()));
    return 0;
}

// Expects the entry characters alone, without the static ones. The changed flag is not set here,
// unlike in HandleKey and PasteText.
void VCompositeInputFilter::SetFrameText(const VString& value, VInputFilterFrame& frame)
{
    std::u16string formatted;
    FormatThroughTemplate(ToUtf16(value), formatted);
    VText v;
    Put(v, formatted);
    frame.FilterSetText(v, false);
    int32_t first = 0;
    NextEntryPosition(first);
    if (first >= 0)
        frame.FilterSetSelection(first, first + 1);
}

void VCompositeInputFilter::GetFrameText(VString& value, VInputFilterFrame& frame)
{
    if (fTemplate.empty()) {
        frame.FilterGetText(value);
        return;
    }
    std::u16string entry;
    ExtractEntryText(frame.FilterWholeText(), entry);
    Put(value, entry);
}
