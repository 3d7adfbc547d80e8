/*
 * Keeps one process-wide table of twenty texts, together with the document methods that fill it
 * and paste from it. CopyText and StoreNumbered strip the marker runs before storing, so an entry
 * is plain text that PasteText parses anew. The history fills from index 0 without gaps, and its
 * first empty entry ends it for both the push and the count. Both pastes end in
 * PasteClipboardText, which answers a locked document or an empty entry with a beep.
 */
#include "design/methodeditor/MethodClipboards.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodUndo.h"

#include "framework/core/VSystem.h"
#include "language/code/MethodParser.h"

#include <array>

namespace {

constexpr char16_t kCR = 13;
constexpr int32_t kEntries = 10;

// 0 to 9 the history, 10 to 19 the numbered clipboards.
std::array<std::u16string, 2 * kEntries>& Table()
{
    static std::array<std::u16string, 2 * kEntries> table;
    return table;
}

std::u16string Display(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text)
        out += c == kCR ? std::u16string(u" \\n ") : std::u16string(1, c);
    // The cut counts the expanded form, where a CR takes four characters: 38 letters and a CR make
    // 42, so the last two are lost before the dots.
    if (out.size() > 40)
        out = out.substr(0, 40) + u"...";
    return out;
}

} // namespace

void PushMethodClipboardHistory(const std::u16string& text)
{
    auto& t = Table();
    // A text already held keeps its place; copying it again does not bring it to the front.
    for (int32_t i = 0; i < kEntries && !t[size_t(i)].empty(); ++i)
        if (t[size_t(i)] == text)
            return;
    // Moving from the oldest entry down keeps each text from being overwritten before it has been
    // shifted; the tenth drops out.
    for (int32_t i = kEntries - 1; i > 0; --i)
        t[size_t(i)] = t[size_t(i) - 1];
    t[0] = text;
}

std::u16string MethodHistoryEntry(int32_t n, bool displayForm)
{
    if (n < 0 || n >= kEntries)
        return {};
    return displayForm ? Display(Table()[size_t(n)]) : Table()[size_t(n)];
}

std::u16string MethodNumberedEntry(int32_t n, bool displayForm)
{
    if (n < 0 || n >= kEntries)
        return {};
    const std::u16string& t = Table()[size_t(kEntries + n)];
    return displayForm ? Display(t) : t;
}

void SetMethodNumberedEntry(int32_t n, const std::u16string& text)
{
    if (n >= 0 && n < kEntries)
        Table()[size_t(kEntries + n)] = text;
}

int32_t MethodHistoryCount()
{
    int32_t n = 0;
    while (n < kEntries && !Table()[size_t(n)].empty())
        ++n;
    return n;
}

void ClearMethodClipboards()
{
    for (auto& t : Table())
        t.clear();
}

// ---- The document's side

std::u16string ME_Document::CopyText()
{
    const int32_t start = fSelection.start, end = fSelection.end;
    if (start == end)
        return {};
    // The history takes the bare selection, without the indent tabs that the returned text gets.
    PushMethodClipboardHistory(WithoutMarkers(fText.substr(size_t(start), size_t(end - start))));
    const int32_t first = LineOfOffset(start), last = LineOfOffset(end);
    std::u16string out;
    // A selection from a line's start (runs before it skipped) over several lines
    // keeps the first line's indent too.
    int32_t ls, le;
    LineRange(first, &ls, &le);
    const bool atLineStart = WithoutMarkers(fText.substr(size_t(ls), size_t(start - ls))).empty();
    if (atLineStart && last > first)
        out.append(size_t(fLines[size_t(first)].indent), u'\t');
    const std::u16string body = WithoutMarkers(fText.substr(size_t(start), size_t(end - start)));
    int32_t line = first;
    for (char16_t c : body) {
        out += c;
        // A CR is followed by the indent of the line it leads to, as tabs, since indents live in
        // the line records and not in the text.
        if (c == kCR && last > first && line + 1 < LineCount()) {
            ++line;
            out.append(size_t(fLines[size_t(line)].indent), u'\t');
        }
    }
    return out;
}

void ME_Document::StoreNumbered(int32_t n)
{
    if (n < 0 || n > 9)
        return;
    if (fSelection.start == fSelection.end) {
        VSystem::Beep();
        return;
    }
    SetMethodNumberedEntry(n, WithoutMarkers(SelectionWideText()));
}

void ME_Document::PasteClipboardText(const std::u16string& text)
{
    if (!fEditable || text.empty()) {
        VSystem::Beep();
        return;
    }
    PasteText(text);
}

void ME_Document::PasteNumbered(int32_t n) { PasteClipboardText(MethodNumberedEntry(n)); }

void ME_Document::PasteHistory(int32_t n) { PasteClipboardText(MethodHistoryEntry(n)); }
