/*
 * Keeps a method as one UTF-16 text, in which marker runs carry styles and a CR parts the lines,
 * beside a table with one record per line. InsertText, InsertRaw, DeleteRange and ReplaceLines
 * change both together, so that each record's start stays the offset of its line. RenderLine
 * parses a line and gives its styled form; edits record their undo before the change and then call
 * RecomputeIndentation, which derives indents, headers and visibility from the line kinds. Loading
 * turns stored tokens into this text, and saving parses the lines into tokens again, refusing the
 * whole method when one line cannot be held.
 */
#include "design/methodeditor/MethodDocument.h"

#include "app/services/ExplorerServices.h"
#include "design/debugger/BreakManager.h"
#include "design/methodeditor/CommentRobot.h"
#include "design/methodeditor/MethodUndo.h"
#include "design/methodeditor/WordBreak.h"
#include "engine/database/VDial7Q.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VSystem.h"
#include "framework/graphics/VPrintSession.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/MethodParser.h"
#include "language/code/MethodScanner.h"
#include "language/code/TokensToText.h"
#include "language/compiler/CompilerHost.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/InterpreterServices.h"
#include "net/transport/ProcInfo.h"
#include "storage/ResourceByteOrder.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/ResourceData.h"
#include "support/services/ShellServices.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr char16_t kCR = 13;

// The length of the marker run at i (0 when there is none).
int32_t RunLengthAt(const std::u16string& text, size_t i)
{
    if (i >= text.size() || text[i] > 4)
        return 0;
    // The first unit tells the length: 0 starts a run of 2 units, 4 a run of 6. A run cut off by
    // the end of the text counts as what is left, so a caller that steps by the result does not
    // pass the end.
    const int32_t n = text[i] + 2;
    return i + size_t(n) <= text.size() ? n : int32_t(text.size() - i);
}

std::u16string Unicode(ConstStringPtr p)
{
    std::u16string out;
    VIntlMgr* intl = IntlMgr();
    for (int i = 1; i <= p[0]; ++i)
        out += intl->MacCharToUni(p[i]);
    return out;
}

std::u16string ListItem(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return Unicode(text);
}

// A text as the alert takes it: Mac Roman, a Pascal string of at most 255 bytes.
std::array<uint8_t, 256> MacText(const std::u16string& text)
{
    std::array<uint8_t, 256> out {};
    for (char16_t c : text) {
        if (out[0] == 255)
            break;
        // The count in byte 0 grows before the write, so the characters start at byte 1.
        out[size_t(++out[0])] = MacCharacterOf(c);
    }
    return out;
}

void ShowAlert(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    AlertDialog(text);
}

void Replace(std::u16string& text, const std::u16string& what, const std::u16string& with)
{
    // The first occurrence alone is replaced, and a text without one stays as it is.
    const size_t at = text.find(what);
    if (at != std::u16string::npos)
        text.replace(at, what.size(), with);
}

// Item of list 34 of each block kind.
std::u16string KeywordOf(uint8_t kind)
{
    static const std::pair<uint8_t, int16_t> items[] = {
        { 16, 1 }, { 17, 2 }, { 18, 3 }, { 14, 4 }, { 15, 5 }, { 19, 6 },
        { 20, 7 }, { 21, 8 }, { 29, 9 }, { 30, 10 }, { 31, 11 }, { 32, 12 },
    };
    for (auto [k, item] : items)
        if (k == kind)
            return ListItem(kListKeywords, item);
    return {};
}

uint8_t OpenerOf(uint8_t closer)
{
    // 0 means that the kind closes nothing, which CheckSyntax uses as its test. CloserOf holds the
    // same pairs the other way round, so a new block kind has to be entered in both, and in
    // KeywordOf for its messages.
    switch (closer) {
    case 15: return 14;
    case 18: return 16;
    case 21: return 19;
    case 30: return 29;
    case 32: return 31;
    default: return 0;
    }
}

uint8_t CloserOf(uint8_t opener)
{
    switch (opener) {
    case 14: return 15;
    case 16: return 18;
    case 19: return 21;
    case 29: return 30;
    case 31: return 32;
    default: return 0;
    }
}

// A name the line's parser kept as text: "%1" is the name.
constexpr int16_t kUnresolvedNameItem = 18;

std::u16string ProblemText(int16_t item, uint8_t first, uint8_t second = 0)
{
    std::u16string text = ListItem(kListCodeProblems, item);
    Replace(text, u"%1", KeywordOf(first));
    // With second 0 a "%2" in the item is left as it stands.
    if (second)
        Replace(text, u"%2", KeywordOf(second));
    return text;
}

} // namespace

// Reloads the document's break lines on the break manager's change message.
class ME_BreakListener : public ABreakListener {
public:
    explicit ME_BreakListener(ME_Document& document) : fDocument(document)
    {
        // The manager is asked for at each use and may be absent; the document then gets no change
        // messages.
        if (ABreakManager* breaks = TheBreakManager())
            breaks->AddListener(this);
    }
    ~ME_BreakListener() override
    {
        if (ABreakManager* breaks = TheBreakManager())
            breaks->RemoveListener(this);
    }
    void Message(int32_t message) override
    {
        if (message == kBreakChangedMessage)
            fDocument.ReloadBreakLines();
    }

private:
    // The document owns the listener through fBreakListener, so this reference stays valid for the
    // listener's life.
    ME_Document& fDocument;
};

ResType MethodWindowRectType(int16_t user)
{
    // Numbers of 0 and below share the rectangle of user 1. The letter fills the top byte and the
    // user the lower three: user 2 gives 0x6C000002.
    const uint32_t who = user <= 0 ? 1u : uint32_t(user);
    return ResType(uint32_t('l') << 24 | (who & 0xFFFFFF));
}

ME_Document::ME_Document(VDial7Q* dialog, Handle context)
    : fContext(context), fDialog(dialog), fBreakListener(std::make_unique<ME_BreakListener>(*this)),
      fUndo(std::make_unique<ME_Undo>())
{
    // Even an empty text has one line record. Code that indexes fLines with the result of
    // LineOfOffset, which is at least 0, relies on it.
    fLines.push_back(ME_LineRecord {});
    if (fDialog)
        fDialog->SetLong("me_lock", fEditable ? 0 : 1);
}

ME_Document::~ME_Document() { DetachPanes(); }

// ---- Queries

void ME_Document::LineRange(int32_t i, int32_t* start, int32_t* end) const
{
    const int32_t length = int32_t(fText.size());
    // A line number outside the table gives an empty range at the end of the text instead of a
    // failure. The end of a real line lies after its CR, where the next line starts.
    if (i < 0 || i >= LineCount()) {
        *start = *end = length;
        return;
    }
    *start = fLines[size_t(i)].start;
    *end = i + 1 < LineCount() ? fLines[size_t(i) + 1].start : length;
}

int32_t ME_Document::LineOfOffset(int32_t pos, bool preferPrevious) const
{
    int32_t line = 0;
    for (int32_t i = 1; i < LineCount(); ++i) {
        if (fLines[size_t(i)].start > pos)
            break;
        line = i;
    }
    if (preferPrevious && line > 0 && fLines[size_t(line)].start == pos)
        --line;
    return line;
}

std::u16string ME_Document::LineText(int32_t i, bool withCR) const
{
    int32_t s, e;
    LineRange(i, &s, &e);
    std::u16string t = fText.substr(size_t(s), size_t(e - s));
    if (!withCR && !t.empty() && t.back() == kCR)
        t.pop_back();
    return t;
}

int32_t ME_Document::VisibleLineCount() const
{
    return int32_t(std::count_if(fLines.begin(), fLines.end(), [](const ME_LineRecord& r) { return r.visible; }));
}

int32_t ME_Document::MaxIndent() const
{
    int32_t most = 0;
    for (const ME_LineRecord& r : fLines)
        most = std::max<int32_t>(most, r.indent);
    return most;
}

void ME_Document::SetSelection(int32_t start, int32_t end)
{
    const int32_t length = int32_t(fText.size());
    // Offsets outside the text are pulled to its ends, so callers can pass computed positions
    // without a check.
    fSelection.Set(std::clamp(start, 0, length), std::clamp(end, 0, length));
}

std::u16string ME_Document::SelectionWideText() const
{
    return fText.substr(size_t(fSelection.start), size_t(fSelection.end - fSelection.start));
}

// The caret stops of the line around pos: after each visible character and the runs
// that follow it (and the line's start).
static std::vector<int32_t> CaretStops(const std::u16string& text, int32_t from, int32_t to)
{
    std::vector<int32_t> stops { from };
    int32_t p = from;
    while (p < to) {
        // Runs before a character belong to it, so no stop falls between them. For a two-unit run
        // followed by "ab" from offset 0 the stops are 0, 3 and 4; offset 2 is not one.
        while (p < to && RunLengthAt(text, size_t(p)) > 0)
            p += RunLengthAt(text, size_t(p));
        if (p >= to)
            break;
        ++p;
        while (p < to && RunLengthAt(text, size_t(p)) > 0)
            p += RunLengthAt(text, size_t(p));
        stops.push_back(std::min(p, to));
    }
    // A line that holds nothing but runs still gets its end as a stop.
    if (stops.back() != to)
        stops.push_back(to);
    return stops;
}

bool ME_Document::PreviousPosition(int32_t& pos) const
{
    if (pos <= 0)
        return false;
    int32_t ls, le;
    // Asking for the line of pos - 1 lets a line's start step back over the CR of the line before:
    // in "ab", CR, "cd", position 3 goes to 2.
    LineRange(LineOfOffset(pos - 1), &ls, &le);
    const std::vector<int32_t> stops = CaretStops(fText, ls, std::max(le, pos));
    int32_t best = ls;
    for (int32_t s : stops)
        if (s < pos)
            best = s;
    pos = best;
    return true;
}

bool ME_Document::NextPosition(int32_t& pos) const
{
    if (pos >= int32_t(fText.size()))
        return false;
    int32_t ls, le;
    // The CR counts as a character here, so the step over it lands on the start of the next line.
    LineRange(LineOfOffset(pos), &ls, &le);
    for (int32_t s : CaretStops(fText, ls, le))
        if (s > pos) {
            pos = s;
            return true;
        }
    pos = le;
    return true;
}

bool ME_Document::IsWordBreakAt(int32_t index) const
{
    // Positions outside the text count as breaks, so a word can end at either end of the text.
    if (index < 0 || index >= int32_t(fText.size()))
        return true;
    const char16_t c = fText[size_t(index)];
    // The visible neighbours, runs skipped.
    auto visibleAfter = [&](int32_t i) -> char16_t {
        for (int32_t p = i + 1; p < int32_t(fText.size());) {
            const int32_t run = RunLengthAt(fText, size_t(p));
            if (run == 0)
                return fText[size_t(p)];
            p += run;
        }
        return 0;
    };
    auto visibleBefore = [&](int32_t i) -> char16_t {
        // The walk starts at the beginning of the text because a run can be recognised only from
        // its first unit; going backwards, a payload unit could pass for a character. The cost
        // grows with the index, but it is paid for a ">" alone.
        char16_t last = 0;
        for (int32_t p = 0; p < i;) {
            const int32_t run = RunLengthAt(fText, size_t(p));
            if (run == 0)
                last = fText[size_t(p)];
            p += run > 0 ? run : 1;
        }
        return last;
    };
    // The pair "<>" counts as part of a word, even with marker runs between the two, so a name
    // that begins with it is taken whole.
    if (c == u'<' && visibleAfter(index) == u'>')
        return false;
    if (c == u'>' && visibleBefore(index) == u'<')
        return false;
    return TheWordBreak().IsBreak(c);
}

bool ME_Document::WordStartBefore(int32_t& pos, bool stopInWord) const
{
    const int32_t from = pos;
    int32_t p = pos;
    // A caret position may stand before the marker run of the character it precedes.
    auto IsWordBreakAt = [this](int32_t at) {
        while (at < int32_t(fText.size()) && RunLengthAt(fText, size_t(at)) > 0)
            at += RunLengthAt(fText, size_t(at));
        return this->IsWordBreakAt(at);
    };
    // Over the breaks before the word unless asked to stop inside a word.
    if (!stopInWord) {
        // With the space as a break, position 6 in "ab cd " first steps back to 5 and then, in the
        // second loop, to 3. With stopInWord the first loop is skipped, the position stays at 6
        // and the result is false.
        while (p > 0) {
            int32_t q = p;
            PreviousPosition(q);
            if (!IsWordBreakAt(q))
                break;
            p = q;
        }
    }
    while (p > 0) {
        int32_t q = p;
        PreviousPosition(q);
        if (IsWordBreakAt(q))
            break;
        p = q;
    }
    pos = p;
    return pos != from;
}

bool ME_Document::WordEndAfter(int32_t& pos, bool stopInWord) const
{
    const int32_t from = pos, length = int32_t(fText.size());
    int32_t p = pos;
    auto visibleAt = [&](int32_t at) {
        while (at < length && RunLengthAt(fText, size_t(at)) > 0)
            at += RunLengthAt(fText, size_t(at));
        return at;
    };
    if (!stopInWord) {
        // visibleAt is compared with the length because IsWordBreakAt reports the end of the text
        // as a break too; without the test, runs at the very end would be stepped over as if they
        // were breaks.
        while (p < length && IsWordBreakAt(visibleAt(p)) && visibleAt(p) < length)
            NextPosition(p);
    }
    while (p < length && visibleAt(p) < length && !IsWordBreakAt(visibleAt(p)))
        NextPosition(p);
    pos = p;
    return pos != from;
}

bool ME_Document::HasUncommentedLine() const
{
    const int32_t first = LineOfOffset(fSelection.start);
    // A selection that ends at the very start of a line does not include that line; a bare caret
    // counts the line it stands on.
    const int32_t last = LineOfOffset(fSelection.end, fSelection.end > fSelection.start);
    for (int32_t i = first; i <= last; ++i) {
        std::u16string t = WithoutMarkers(LineText(i));
        // Spaces and no-break spaces go, so that a comment after blanks still shows its backquote
        // first and a line of blanks does not count as code.
        t.erase(std::remove_if(t.begin(), t.end(), [](char16_t c) { return c == u' ' || c == 0xA0; }), t.end());
        if (!t.empty() && t[0] != u'`')
            return true;
    }
    return false;
}

bool ME_Document::Find(const std::u16string& pattern, int16_t direction, bool wholeWord, int16_t compareMode,
                       int32_t& start, int32_t& end) const
{
    if (fText.empty() || pattern.empty())
        return false;
    // The visible characters and where each lies in the text.
    std::vector<int32_t> at;
    // Matching works on the visible characters alone, so a pattern is found even when runs lie
    // between its letters, and the list turns a hit back into offsets of the text. CRs are in the
    // list too, so a pattern may span lines.
    for (size_t i = 0; i < fText.size();) {
        const int32_t run = RunLengthAt(fText, i);
        if (run > 0) {
            i += size_t(run);
            continue;
        }
        at.push_back(int32_t(i));
        ++i;
    }
    const VIntlMgr* intl = IntlMgr();
    const bool exact = compareMode == 1;
    const int32_t n = int32_t(at.size()), m = int32_t(pattern.size());
    auto matchesAt = [&](int32_t k) {
        if (k < 0 || k + m > n)
            return false;
        for (int32_t j = 0; j < m; ++j)
            if (intl->CompareChars(fText[size_t(at[size_t(k + j)])], pattern[size_t(j)], exact) != 0)
                return false;
        if (wholeWord) {
            // A neighbour is tested only where there is one; a match at the start or end of the
            // text passes on that side.
            if (k > 0 && !IsWordBreakAt(at[size_t(k) - 1]))
                return false;
            if (k + m < n && !IsWordBreakAt(at[size_t(k + m)]))
                return false;
        }
        return true;
    };
    auto endOf = [&](int32_t k) {
        // The end is the next caret stop, so it takes in the runs after the last character and can
        // serve as the end of a selection.
        int32_t e = at[size_t(k + m - 1)];
        NextPosition(e);
        return e;
    };
    // The first visible character at or after start.
    const int32_t from = int32_t(std::lower_bound(at.begin(), at.end(), start) - at.begin());
    if (direction == 1) {
        for (int32_t k = from; k + m <= n; ++k)
            if (matchesAt(k)) {
                start = at[size_t(k)];
                end = endOf(k);
                return true;
            }
        return false;
    }
    // Any direction other than 1 searches backwards, and the match has to lie wholly before start:
    // with from 10 and a pattern of 3 the first try is 7, covering 7 to 9. When nothing is found,
    // start and end keep their values.
    for (int32_t k = from - m; k >= 0; --k)
        if (matchesAt(k)) {
            start = at[size_t(k)];
            end = endOf(k);
            return true;
        }
    return false;
}

bool ME_Document::SelectFirst(const std::u16string& pattern)
{
    int32_t start = 0, end = 0;
    if (!Find(pattern, 1, false, 0, start, end))
        return false;
    SetSelection(start, end);
    RevealCaret();
    return true;
}

int32_t ME_Document::BreakIdAt(int32_t line) const
{
    // The table can be shorter than the method, as after Reset; a line beyond it has no break.
    return line >= 0 && line < int32_t(fBreakLines.size()) ? fBreakLines[size_t(line)] : 0;
}

void ME_Document::ReloadBreakLines()
{
    // Cleared first, so that without a break manager no old break lines remain.
    fBreakLines.clear();
    if (ABreakManager* breaks = TheBreakManager())
        breaks->FillBreakLines(fMethodId, fBreakLines);
}

// ---- Parsing one line

ME_Document::RenderedLine ME_Document::RenderLine(const std::u16string& source, int32_t caret, bool takeTokens) const
{
    // Works on one line and changes nothing in the document, so a caller can render first and then
    // decide what to do with the result. The caret comes in as an offset into source and goes out
    // as an offset into the new text.
    RenderedLine out;
    CParser parser;
    out.status = parser.ParseLine(fContext, source, nullptr);
    out.kind = parser.FirstTokenKind();
    out.header = OpensBlock(out.kind);
    if (!ParsedLineIsWhole(out.status)) {
        // Rendered, the tokens would show less than was written or stand-ins for it:
        // the characters stay as typed, drawn as kept text.
        out.kept = true;
        const std::u16string marker = StyleMarker(kStyleKeptText);
        out.text = marker;
        out.caret = -1;
        for (size_t i = 0; i < source.size();) {
            const int32_t run = RunLengthAt(source, i);
            if (run > 0) {
                i += size_t(run);
                continue;
            }
            // Offsets shift as the old runs are dropped and one marker is put in front, so the
            // caret and the unmapped character are noted as the copy passes them.
            if (out.caret < 0 && int32_t(i) >= caret)
                out.caret = int32_t(out.text.size());
            if (int32_t(i) == parser.UnmappedOffset())
                out.unmapped = int32_t(out.text.size());
            if (source[i] != kCR)
                out.text += source[i];
            ++i;
        }
        if (out.caret < 0)
            out.caret = int32_t(out.text.size());
        if (takeTokens)
            out.tokens = parser.TakeLine();
        return out;
    }
    parser.TokensToText(out.text, nullptr, true);
    // Strays CRs never stay inside one line.
    out.text.erase(std::remove(out.text.begin(), out.text.end(), kCR), out.text.end());

    // The caret: into the token it lay in (by visible characters), or the end.
    if (caret >= int32_t(source.size())) {
        out.caret = int32_t(out.text.size());
    } else {
        // The rendered text can differ from the source in length and spacing, so the caret is
        // carried over by token. A second rendering translates its offset, from which the token's
        // index and the count of visible characters before the caret within that token are taken.
        std::u16string styled;
        int32_t styledPos = std::max(caret, 0);
        parser.TokensToText(styled, &styledPos, false);
        int32_t token = -1, within = 0;
        for (int32_t i = 0; i < parser.TokenCount(); ++i) {
            const CToken* t = parser.TokenAt(i);
            if (t->start > styledPos)
                break;
            token = i;
            within = int32_t(WithoutMarkers(styled.substr(size_t(t->start), size_t(styledPos - t->start))).size());
        }
        // The n-th run of the rendered text is taken as the start of the n-th token, so the
        // rendering has to open each token with exactly one run.
        std::vector<int32_t> runs;
        for (size_t i = 0; i < out.text.size();) {
            const int32_t run = RunLengthAt(out.text, i);
            if (run > 0)
                runs.push_back(int32_t(i));
            i += run > 0 ? size_t(run) : 1;
        }
        // With no token before it the caret goes to the start; with a token but no runs to find it
        // by, to the end.
        if (token < 0 || runs.empty()) {
            out.caret = token < 0 ? 0 : int32_t(out.text.size());
        } else if (token >= int32_t(runs.size())) {
            out.caret = int32_t(out.text.size());
        } else {
            const int32_t end = token + 1 < int32_t(runs.size()) ? runs[size_t(token) + 1] : int32_t(out.text.size());
            int32_t p = runs[size_t(token)];
            p += RunLengthAt(out.text, size_t(p));
            // Token 2 with 3 characters before the caret starts at runs[2], goes past that run and
            // then over three visible characters. The limit keeps the caret in its token when the
            // rendered form is shorter than the source.
            while (within > 0 && p < end) {
                const int32_t run = RunLengthAt(out.text, size_t(p));
                p += run > 0 ? run : 1;
                if (run == 0)
                    --within;
            }
            out.caret = p;
        }
    }
    if (takeTokens)
        out.tokens = parser.TakeLine();
    return out;
}

// An accepted line gives an empty text, which callers hand to SetErrorText to clear the message. A
// status without a case of its own reads as a line not understood.
std::u16string ME_Document::StatusProblemText(uint8_t status)
{
    switch (status) {
    case kParseAccepted: return {};
    case kParseLineTooLong: return ListItem(kListCodeProblems, kItemLineTooLong);
    case kParseCharacterUnmapped: return ListItem(kListCodeProblems, kItemCharacterNotHeld);
    default: return ListItem(kListCodeProblems, kItemLineNotUnderstood);
    }
}

// ---- Editing

int32_t ME_Document::InsertText(int32_t pos, const std::u16string& inserted, int32_t* caret)
{
    if (!fEditable) {
        VSystem::Beep();
        return 0;
    }
    fDirty = true;
    if (inserted.empty())
        return 0;
    // The line at pos is taken out whole, joined with the new text, cut at its CRs, and each piece
    // is rendered and put back. The caller records the undo before and calls RecomputeIndentation
    // after. The result is the change in the text's length, which rendering can make different
    // from the length inserted.
    pos = std::clamp(pos, 0, int32_t(fText.size()));
    const int32_t c = LineOfOffset(pos);
    int32_t ls, le;
    LineRange(c, &ls, &le);
    std::u16string s = fText.substr(size_t(ls), size_t(pos - ls)) + inserted + fText.substr(size_t(pos), size_t(le - pos));
    int32_t caretLeft = (pos - ls) + int32_t(inserted.size());
    // The line's own CR is set aside here and added again after the last piece, so the line that
    // follows keeps its separator.
    const bool lineHadCR = le > ls && fText[size_t(le) - 1] == kCR;
    if (lineHadCR)
        s.pop_back();
    fText.erase(size_t(ls), size_t(le - ls));

    // The pieces between CRs, runs skipped (a run's payload may hold a 13).
    std::vector<std::u16string> pieces(1);
    for (size_t i = 0; i < s.size();) {
        const int32_t run = RunLengthAt(s, i);
        if (run > 0) {
            pieces.back() += s.substr(i, size_t(run));
            i += size_t(run);
        } else if (s[i] == kCR) {
            pieces.emplace_back();
            ++i;
        } else {
            pieces.back() += s[i++];
        }
    }

    std::u16string rendered;
    std::vector<ME_LineRecord> added;
    std::u16string error;
    bool caretPlaced = false, remeasure = false;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const bool last = k + 1 == pieces.size();
        const bool hasCR = !last || lineHadCR;
        const std::u16string& piece = pieces[k];
        // caretLeft counts down through the pieces, by the size plus one for the CR. With pieces
        // "ab" and "cd" and caretLeft 4, the first piece leaves 1, which puts the caret after "c".
        const bool caretHere = !caretPlaced && caretLeft <= int32_t(piece.size());
        RenderedLine r = RenderLine(piece, caretHere ? caretLeft : int32_t(piece.size()));
        if (int32_t(WithoutMarkers(piece).size()) > fWidestLine)
            remeasure = true;
        // The first problem is the one told, unless the caret's line has one too, which then takes
        // its place.
        if (r.status != kParseAccepted && (error.empty() || caretHere))
            error = StatusProblemText(r.status);
        if (caretHere) {
            if (caret)
                *caret = ls + int32_t(rendered.size()) + r.caret;
            caretPlaced = true;
        } else if (!caretPlaced) {
            caretLeft -= int32_t(piece.size()) + 1;
        }
        if (k == 0) {
            ME_LineRecord& line = fLines[size_t(c)];
            // A collapsed header that stops being one is expanded, because ToggleFold works on
            // headers alone and could not open its lines again.
            if (line.header && !line.expanded && !r.header)
                line.expanded = 1;
            line.kind = r.kind;
            line.header = r.header ? 1 : 0;
            line.width = -1;
        } else {
            ME_LineRecord line;
            line.start = ls + int32_t(rendered.size());
            line.kind = r.kind;
            // A new line follows the one above it: under a header it shows when that header is
            // expanded, else it is as visible as its neighbour.
            const ME_LineRecord& previous = added.empty() ? fLines[size_t(c)] : added.back();
            line.visible = previous.header ? previous.expanded : previous.visible;
            added.push_back(line);
        }
        rendered += r.text;
        if (hasCR)
            rendered += kCR;
    }
    fLines.insert(fLines.begin() + c + 1, added.begin(), added.end());
    fText.insert(size_t(ls), rendered);
    // Only the lines after the new ones still have to move; the added records got their final
    // starts above.
    const int32_t delta = int32_t(rendered.size()) - (le - ls);
    for (size_t i = size_t(c) + 1 + added.size(); i < fLines.size(); ++i)
        fLines[i].start += delta;
    if (remeasure)
        fWidestLine = -1;
    SetErrorText(error);
    return delta;
}

void ME_Document::DeleteRange(int32_t start, int32_t count)
{
    const int32_t length = int32_t(fText.size());
    if (start < 0 || start >= length || count <= 0)
        return;
    count = std::min(count, length - start);
    fText.erase(size_t(start), size_t(count));
    for (size_t i = 1; i < fLines.size();) {
        ME_LineRecord& line = fLines[i];
        // A start after the deletion's start, up to and including its end, has lost the CR before
        // it, so that line joins the one above. With starts 0, 4 and 8, deleting 4 units from 2
        // drops the second record and moves the third to 4. A line that begins exactly at the
        // deletion's start keeps its record.
        if (line.start > start && line.start <= start + count) {
            fLines.erase(fLines.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (line.start > start + count) {
            line.start -= count;
            line.width = -1;
        }
        ++i;
    }
    // The last line never ends with a CR: a deletion that took the CR of the last
    // line's predecessor leaves that line last.
}

void ME_Document::ReplaceLines(int32_t first, int32_t count, const std::u16string& text)
{
    // The text replaces the lines together with their CRs, so a caller that replaces anything but
    // the last line has to end it with a CR. The clamping makes sure that at least one existing
    // line is replaced.
    first = std::clamp(first, 0, LineCount() - 1);
    count = std::clamp(count, 1, LineCount() - first);
    fLines.erase(fLines.begin() + first + 1, fLines.begin() + first + count);
    const int32_t from = fLines[size_t(first)].start;
    // The surplus records are gone by now, so the next record is the first line after the replaced
    // ones and its start ends the range.
    const int32_t to = first + 1 < LineCount() ? fLines[size_t(first) + 1].start : int32_t(fText.size());
    const bool followed = first + 1 < LineCount();
    fText.replace(size_t(from), size_t(to - from), text);
    std::vector<ME_LineRecord> added;
    for (size_t i = 0; i < text.size();) {
        const int32_t run = RunLengthAt(text, i);
        if (run > 0) {
            i += size_t(run);
            continue;
        }
        // A final CR makes no record when a line follows, because that line has its record
        // already: "ab", CR, "cd", CR adds one record, at from + 3.
        if (text[i] == kCR && !(i + 1 == text.size() && followed)) {
            ME_LineRecord line;
            line.start = from + int32_t(i) + 1;
            added.push_back(line);
        }
        ++i;
    }
    fLines.insert(fLines.begin() + first + 1, added.begin(), added.end());
    const int32_t delta = int32_t(text.size()) - (to - from);
    for (size_t i = size_t(first) + 1 + added.size(); i < fLines.size(); ++i)
        fLines[i].start += delta;
    // The kind alone is found again here; indent, header and visibility wait for the caller's
    // RecomputeIndentation.
    for (size_t i = size_t(first); i <= size_t(first) + added.size(); ++i) {
        CParser parser;
        parser.ParseLine(fContext, LineText(int32_t(i)), nullptr);
        fLines[i].kind = parser.FirstTokenKind();
        fLines[i].width = -1;
    }
}

void ME_Document::DeleteSelection(int32_t kind) { DeleteSelectionIn(kind); }

void ME_Document::DeleteSelectionIn(int32_t kind)
{
    if (!fEditable) {
        VSystem::Beep();
        return;
    }
    EndTypingRun();
    if (fSelection.start == fSelection.end)
        return;
    // The group and its records come first, since they are made from the text and the line table
    // that RemoveSelection is about to change.
    fUndo->BeginGroup(std::make_unique<ME_UndoSelChange>(fSelection.start, fSelection.end), kind);
    RecordDeletion(fSelection.start, fSelection.end, false, kind);
    RemoveSelection();
}

void ME_Document::RecordDeletion(int32_t start, int32_t end, bool openGroup, int32_t kind)
{
    if (openGroup)
        fUndo->BeginGroup(std::make_unique<ME_UndoSelChange>(fSelection.start, fSelection.end), kind);
    // Both records are made from the document as it is now, so this has to run before the text
    // changes. The whole line table goes in, as a deletion can join lines and drop their fold
    // states.
    fUndo->Push(std::make_unique<ME_UndoLines>(fLines));
    fUndo->Push(std::make_unique<ME_UndoClear>(*this, start, end));
    fRunFirst = LineOfOffset(start);
    fRunLast = LineOfOffset(end);
}

void ME_Document::RemoveSelection()
{
    // No undo is recorded here. The flag is set even without a selection, as typing and pasting
    // pass through here before they insert.
    fDirty = true;
    if (fSelection.start == fSelection.end)
        return;
    const int32_t start = fSelection.start;
    DeleteRange(start, fSelection.end - start);
    const int32_t i = LineOfOffset(start);
    int32_t ls, le;
    LineRange(i, &ls, &le);
    // The two halves now form one line that may parse differently, so it is rendered as a whole.
    // Its start does not move, which is why ls still serves for the caret after ReplaceLines.
    RenderedLine r = RenderLine(LineText(i), start - ls);
    std::u16string text = r.text;
    if (i + 1 < LineCount())
        text += kCR;
    ReplaceLines(i, 1, text);
    fLines[size_t(i)].kind = r.kind;
    SetSelection(ls + r.caret, ls + r.caret);
    RecomputeIndentation();
    SetErrorText(StatusProblemText(r.status));
}

void ME_Document::TypeText(const std::u16string& text)
{
    if (!fEditable) {
        VSystem::Beep();
        return;
    }
    if (!fTypingRun) {
        // The first character of a run opens the group the whole run undoes with.
        fSelectionHistory.clear();
        fRunFirst = fRunLast = -1;
        fUndo->BeginGroup(std::make_unique<ME_UndoSelChange>(fSelection.start, fSelection.end), kUndoTyping);
        if (fSelection.start != fSelection.end)
            RecordDeletion(fSelection.start, fSelection.end, false, kUndoTyping);
        RemoveSelection();
        fTypingLine = LineOfOffset(fSelection.start);
        // Counts the lines the typing leaves alone, from which ReformatLineIn tells how many it
        // has made. In a method of 10 lines this is 9; after two Returns there are 12, so the run
        // covers fTypingLine and the 2 lines below it.
        fTypingOthers = LineCount() - 1;
        // Pushed once the selection is gone, so it is made from the line as it stands just before
        // the first typed character.
        fUndo->Push(std::make_unique<ME_UndoTyping>(*this, fTypingLine));
        fTypingGroup = fUndo->TopGroup();
        fTypingRun = true;
        fRunFirst = fRunLast = -1;
    } else {
        RemoveSelection();
    }
    int32_t caret = fSelection.start;
    if (text.size() == 1 && text[0] != kCR) {
        // A key typed within a line stays as typed until the line is left (Return, the
        // caret on another line): rendering at every key would eat the space before
        // the next word and close a string that is still being typed.
        InsertRaw(caret, text);
        caret += int32_t(text.size());
    } else {
        // A Return, or several characters at once, is rendered straight away, and the caret comes
        // back as its place in the rendered text.
        InsertText(fSelection.start, text, &caret);
    }
    SetSelection(caret, caret);
    RecomputeIndentation();
}

void ME_Document::InsertRaw(int32_t pos, const std::u16string& text)
{
    pos = std::clamp(pos, 0, int32_t(fText.size()));
    const int32_t line = LineOfOffset(pos);
    fText.insert(size_t(pos), text);
    // TypeText sends no CR here, so no record is added and the later lines just shift.
    for (size_t i = size_t(line) + 1; i < fLines.size(); ++i)
        fLines[i].start += int32_t(text.size());
    // Parsed for its kind alone, so that the indents follow the typing while the characters stay
    // untouched.
    CParser parser;
    parser.ParseLine(fContext, LineText(line), nullptr);
    fLines[size_t(line)].kind = parser.FirstTokenKind();
    fLines[size_t(line)].width = -1;
    fWidestLine = -1;
    fDirty = true;
    // A character code cannot hold is told as it is typed.
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return MacCharacterOf(c) == kUnmappedCharacter && c != kUnmappedUnit; }))
        SetErrorText(StatusProblemText(kParseCharacterUnmapped));
}

void ME_Document::PasteText(const std::u16string& text)
{
    if (!fEditable) {
        VSystem::Beep();
        return;
    }
    std::u16string clean;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Line ends become single CRs: "a", CR, LF, "b", LF, "c" gives "a", CR, "b", CR, "c".
        // Other units below 32 except the tab are dropped, among them 0 to 4, which would be read
        // as the start of a marker run.
        if (c == 10) {
            if (i == 0 || text[i - 1] != kCR)
                clean += kCR;
        } else if (c >= 32 || c == 9 || c == kCR) {
            clean += c;
        }
    }
    EndTypingRun();
    fUndo->BeginGroup(std::make_unique<ME_UndoSelChange>(fSelection.start, fSelection.end), kUndoPaste);
    if (fSelection.start != fSelection.end)
        RecordDeletion(fSelection.start, fSelection.end, false, kUndoPaste);
    RemoveSelection();
    fUndo->Push(std::make_unique<ME_UndoTyping>(*this, LineOfOffset(fSelection.start)));
    int32_t caret = fSelection.start;
    InsertText(fSelection.start, clean, &caret);
    SetSelection(caret, caret);
    RecomputeIndentation();
    // This only warns: the pasted lines stay, and SaveMethod refuses to write while the method is
    // too long.
    CheckLineCount();
}

void ME_Document::SetText(const std::u16string& text)
{
    // Goes the way of a paste, so line ends and control characters are treated alike, and then
    // empties the undo list so that filling the document is not itself a step to undo.
    Reset();
    PasteText(text);
    fUndo->Clear();
}

void ME_Document::CheckLineCount()
{
    if (LineCount() > kMaxMethodLines)
        ShowAlert(kListMethodLimits, 1);
}

void ME_Document::ReformatLine(int32_t i)
{
    if (ReformatLineIn(i, 0))
        RecomputeIndentation();
}

// mode 0: a line left (it joins the typing that made it, else a group of its own);
// 1: joins the current group; 2: opens a group. True when the line changed.
bool ME_Document::ReformatLineIn(int32_t i, int mode)
{
    if (i < 0 || i >= LineCount() || !fEditable)
        return false;
    int32_t ls, le;
    LineRange(i, &ls, &le);
    const std::u16string old = LineText(i);
    // The old text has no CR, so a caret just before the CR still counts as on the line.
    const bool caretOn = fSelection.start >= ls && fSelection.start <= ls + int32_t(old.size());
    RenderedLine r = RenderLine(old, caretOn ? fSelection.start - ls : 0);
    if (r.kept)
        SetErrorText(StatusProblemText(r.status));
    // An unchanged line ends here and makes no undo group, so passing over lines already in
    // rendered form leaves the undo list alone.
    if (r.text == old)
        return false;
    const bool typed = mode == 0 && fTypingGroup >= 0 && fUndo->TopKind() == kUndoTyping
                       && fUndo->TopGroup() == fTypingGroup && i >= fTypingLine
                       && i <= fTypingLine + (LineCount() - 1 - fTypingOthers);
    // The typing's record puts back the line as it was before the typing: the
    // rendering of a line it typed needs no record of its own.
    if (!typed) {
        if (mode != 1)
            fUndo->BeginGroup(std::make_unique<ME_UndoSelChange>(fSelection.start, fSelection.end), kUndoNormalise);
        fUndo->Push(std::make_unique<ME_UndoTyping>(*this, i));
    }
    std::u16string text = r.text;
    if (i + 1 < LineCount())
        text += kCR;
    const int32_t caret = fSelection.start;
    ReplaceLines(i, 1, text);
    fLines[size_t(i)].kind = r.kind;
    fDirty = true;
    // A caret on the line takes its rendered place, one further down moves by the change in
    // length, and one above stays. In the first two cases a selection shrinks to a caret.
    if (caretOn)
        SetSelection(ls + r.caret, ls + r.caret);
    else if (caret > ls)
        SetSelection(caret + int32_t(r.text.size()) - int32_t(old.size()), caret + int32_t(r.text.size()) - int32_t(old.size()));
    // The next key starts a run with a group of its own. fTypingGroup is left as it is, so other
    // lines of the same typing can still join that group.
    fTypingRun = false;
    fRunFirst = fRunLast = -1;
    return true;
}

void ME_Document::CheckSyntax(bool joinCurrentGroup)
{
    if (!fEditable) {
        VSystem::Beep();
        return;
    }
    std::u16string error;
    int32_t errorLine = -1;
    // The kinds of the blocks still open, the innermost last.
    std::vector<uint8_t> stack;
    // The first changed line opens the group (unless asked to join), the others join it.
    bool grouped = joinCurrentGroup && fUndo->CanUndo();
    bool changed = false;
    for (int32_t i = 0; i < LineCount(); ++i) {
        if (ReformatLineIn(i, grouped ? 1 : 2)) {
            grouped = changed = true;
        }
        CParser parser;
        const uint8_t status = parser.ParseLine(fContext, LineText(i), nullptr);
        const uint8_t kind = parser.FirstTokenKind();
        fLines[size_t(i)].kind = kind;
        // The first problem is kept, yet the loop runs on so that the later lines are rendered and
        // get their kinds.
        if (!error.empty())
            continue;
        if (status != kParseAccepted) {
            error = StatusProblemText(status);
        } else if (const std::u16string name = parser.UnresolvedName(); !name.empty()) {
            error = ListItem(kListCodeProblems, kUnresolvedNameItem);
            Replace(error, u"%1", name);
        } else if (const uint8_t opener = OpenerOf(kind); opener != 0) {
            // A closer has to match the innermost open block. After an opener 16 a closer 15 is
            // refused, and the message names the keyword of 18, the one expected.
            if (stack.empty())
                error = ProblemText(13, opener);
            else if (CloserOf(stack.back()) != kind)
                error = ProblemText(14, CloserOf(stack.back()));
            else
                stack.pop_back();
        } else if (kind == 17) {
            // Kind 17 has to stand directly in a block opened by 16 or 19, and kind 20 in one
            // opened by 19. Neither opens nor closes a block here, so the stack stays as it is.
            if (stack.empty() || (stack.back() != 16 && stack.back() != 19))
                error = ProblemText(15, 16, 19);
        } else if (kind == 20) {
            if (stack.empty() || stack.back() != 19)
                error = ProblemText(13, 19);
        } else if (CloserOf(kind) != 0) {
            stack.push_back(kind);
        }
        if (!error.empty())
            errorLine = i;
    }
    // A block left open is told on the last line, by the closer that the innermost one lacks.
    if (error.empty() && !stack.empty()) {
        error = ProblemText(14, CloserOf(stack.back()));
        errorLine = LineCount() - 1;
    }
    RecomputeIndentation();
    if (changed)
        EndTypingRun();
    // Set after the loop because ReformatLineIn may have put up a message of its own; an empty
    // error clears it.
    SetErrorText(error);
    if (errorLine >= 0)
        GoToLine(errorLine + 1);
}

bool ME_Document::RecomputeIndentation()
{
    bool changed = false;
    int32_t level = 0;
    for (ME_LineRecord& line : fLines) {
        // The first delta acts on the line itself, the second on the lines after it. The level
        // does not go below 0, so surplus closing lines cannot give a negative indent.
        level = std::max(0, level + IndentDelta(1, line.kind));
        const uint8_t header = OpensBlock(line.kind) ? 1 : 0;
        if (line.header && !line.expanded && !header)
            line.expanded = 1;
        changed = changed || line.indent != level || line.header != header;
        line.indent = int16_t(level);
        line.header = header;
        level = std::max(0, level + IndentDelta(0, line.kind));
    }
    RecomputeVisibility();
    // The count goes up on each call, even when the result is false.
    ++fSelection.changeCount;
    return changed;
}

void ME_Document::RecomputeVisibility()
{
    // The enclosing lines of each line (those before it with a smaller indent), and
    // whether one of them is a collapsed header.
    std::vector<std::pair<int16_t, bool>> enclosing;
    for (ME_LineRecord& line : fLines) {
        // Entries with the same or a larger indent do not enclose this line. With indents 0, 1, 2,
        // 1 and the second line the only collapsed header, the third line is hidden, while the
        // fourth removes the two entries before it and shows.
        while (!enclosing.empty() && enclosing.back().first >= line.indent)
            enclosing.pop_back();
        const bool hidden = !enclosing.empty() && enclosing.back().second;
        line.visible = hidden ? 0 : 1;
        // The hidden state is passed on, so an expanded header inside a collapsed block does not
        // show its lines.
        enclosing.emplace_back(line.indent, hidden || (line.header && !line.expanded));
    }
}

void ME_Document::ToggleFold(int32_t i, bool deep)
{
    if (i < 0 || i >= LineCount() || !fLines[size_t(i)].header)
        return;
    ME_LineRecord& head = fLines[size_t(i)];
    head.expanded = head.expanded ? 0 : 1;
    // The headers below take the new state too, up to the first line that is not indented deeper
    // than the head.
    if (deep)
        for (size_t j = size_t(i) + 1; j < fLines.size() && fLines[j].indent > head.indent; ++j)
            if (fLines[j].header)
                fLines[j].expanded = head.expanded;
    RecomputeVisibility();
}

void ME_Document::RevealLine(int32_t i)
{
    if (i < 0 || i >= LineCount())
        return;
    // Walks up through the enclosing lines: a line with a smaller indent than the last one found
    // is opened when it is a header, until indent 0 is reached. Starting from indent 2, lines of
    // indent 2 or more are passed over.
    int16_t below = fLines[size_t(i)].indent;
    for (int32_t j = i - 1; j >= 0 && below > 0; --j) {
        ME_LineRecord& line = fLines[size_t(j)];
        if (line.indent < below) {
            if (line.header)
                line.expanded = 1;
            below = line.indent;
        }
    }
    RecomputeVisibility();
}

void ME_Document::ExpandAll()
{
    // With all lines expanded none can be hidden, so the visible flags are set directly and
    // RecomputeVisibility is not needed.
    for (ME_LineRecord& line : fLines)
        line.expanded = line.visible = 1;
}

void ME_Document::CollapseTopLevel()
{
    for (ME_LineRecord& line : fLines)
        if (line.header && line.indent == 0)
            line.expanded = 0;
    RecomputeVisibility();
    // When either end of the selection falls in a hidden line, the caret goes to the start of the
    // text, whose line has nothing above it to hide it.
    if (!fLines[size_t(LineOfOffset(fSelection.start))].visible || !fLines[size_t(LineOfOffset(fSelection.end))].visible)
        SetSelection(0, 0);
}

void ME_Document::FoldedLineRange(int32_t i, int32_t* start, int32_t* end) const
{
    LineRange(i, start, end);
    int32_t last = i;
    // Hidden lines that follow belong to the fold, so the range of a collapsed header reaches to
    // the start of the next visible line.
    while (last + 1 < LineCount() && !fLines[size_t(last) + 1].visible)
        ++last;
    int32_t s;
    LineRange(last, &s, end);
}

void ME_Document::GoToLine(int32_t n)
{
    // n counts from 1 and is pulled into range, so 0 goes to the first line. The selection leaves
    // out the CR.
    const int32_t i = std::clamp(n, 1, LineCount()) - 1;
    int32_t ls, le;
    LineRange(i, &ls, &le);
    SetSelection(ls, ls + int32_t(LineText(i).size()));
}

void ME_Document::Reset()
{
    fText.clear();
    // Back to one empty line, not to none. The method's number and name and the dirty flag are not
    // reset here.
    fLines.assign(1, ME_LineRecord {});
    fSelection.Set(0, 0);
    fBreakLines.clear();
    fError.clear();
    fUndo->Clear();
    EndTypingRun();
}

void ME_Document::SetErrorText(const std::u16string& text)
{
    // An equal text returns early, so the callback and the dialog hear of real changes only.
    if (text == fError)
        return;
    fError = text;
    if (errorChanged)
        errorChanged();
    if (fDialog) {
        std::string bytes;
        for (char16_t c : text)
            bytes += char(MacCharacterOf(c));
        fDialog->SetText("vError", bytes);
    }
}

// ---- Loading and saving

bool ME_Document::LoadMethod(int16_t methodId)
{
    fMethodId = methodId;
    ReloadBreakLines();
    fIsProjectMethod = false;
    int32_t count = 0;
    // A method counts as a project method when its number is in this list. A record takes 44
    // bytes, with the name as a Pascal string at its start and the number at offset 32; memcpy
    // reads that without relying on alignment.
    if (Handle records = gInterpreterServices.MethodRecords(&count)) {
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* record = reinterpret_cast<const uint8_t*>(*records) + 44 * i;
            int16_t id;
            std::memcpy(&id, record + 32, 2);
            if (id == methodId) {
                fName = Unicode(record);
                fIsProjectMethod = true;
                break;
            }
        }
    }
    MethodCode code;
    const OSErr err = LoadMethodCode(methodId, &code);
    // The text and the line table are not replaced until the code has loaded. A load that gives
    // neither an error nor lines is reported as -1.
    if (err != noErr || code.lines == nullptr) {
        DisposeMethodCode(&code);
        ShowErrorWithNumber(kMessageMethodNotLoaded, err != noErr ? err : OSErr(-1), methodId);
        return false;
    }
    fEditable = !fLocked;
    if (fDialog)
        fDialog->SetLong("me_lock", fLocked ? 1 : 0);
    fWindowRect = code.head;
    fText.clear();
    fLines.clear();
    int32_t level = 0;
    const int32_t n = MethodLineCount(code);
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0)
            fText += kCR;
        ME_LineRecord line;
        // Taken after the CR was added, so it is the offset of the line's own first unit.
        line.start = int32_t(fText.size());
        CTokens2Text render(MethodLine(code, i), fContext);
        std::u16string text = render.GetText();
        // A CR inside a rendered line would look like a line end that has no record in the table.
        text.erase(std::remove(text.begin(), text.end(), kCR), text.end());
        fText += text;
        const uint8_t kind = FirstTokenKind(MethodLine(code, i));
        // The same two steps as in RecomputeIndentation, so that a method just loaded and one just
        // edited get equal indents.
        level = std::max(0, level + IndentDelta(1, kind));
        line.indent = int16_t(level);
        line.kind = kind;
        line.header = OpensBlock(kind) ? 1 : 0;
        level = std::max(0, level + IndentDelta(0, kind));
        fLines.push_back(line);
    }
    DisposeMethodCode(&code);
    // A method without lines still gets the one record the document needs.
    if (fLines.empty())
        fLines.push_back(ME_LineRecord {});
    fUndo->Clear();
    EndTypingRun();
    fSelection.Set(0, 0);
    fWidestLine = -1;
    fDirty = false;
    return true;
}

void ME_Document::WriteWindowRect() const
{
    // Top, left, bottom and right take the first 8 bytes, each as a big-endian 16-bit value;
    // anything beyond stays 0. The user number is part of the resource type, which keeps the
    // rectangles of different users apart.
    uint8_t bytes[kMethodWindowRecordSize] = {};
    TbWriteBE16(bytes, uint16_t(fWindowRect.top));
    TbWriteBE16(bytes + 2, uint16_t(fWindowRect.left));
    TbWriteBE16(bytes + 4, uint16_t(fWindowRect.bottom));
    TbWriteBE16(bytes + 6, uint16_t(fWindowRect.right));
    WriteResourceData(MethodWindowRectType(gShellServices.CurrentUserNumber()), fMethodId, bytes,
                      kMethodWindowRecordSize, true);
}

bool ME_Document::ParseLineCodeList(std::vector<Handle>& lines, int32_t count, int32_t* refused,
                                    uint8_t* refusedStatus) const
{
    for (int32_t i = 0; i < count; ++i) {
        CParser parser;
        const uint8_t status = parser.ParseLine(fContext, LineText(i), nullptr);
        Handle tokens = parser.TakeLine();
        // Nothing shorter, and no stand-in, is stored in place of what was written.
        const bool whole = ParsedLineIsWhole(status);
        // It is all lines or none: on a failure the handles gathered so far are disposed of and
        // the list is emptied. refused is set only for a line that is not whole, so a false result
        // that leaves it alone means the parser gave no tokens.
        if (!tokens || !whole) {
            if (tokens)
                TbHandleDispose(tokens);
            for (Handle h : lines)
                TbHandleDispose(h);
            lines.clear();
            if (!whole && refused)
                *refused = i;
            if (!whole && refusedStatus)
                *refusedStatus = status;
            return false;
        }
        // On success the handles are left to the caller, in line order.
        lines.push_back(tokens);
    }
    return true;
}

int32_t ME_Document::FirstUnstorableLine(uint8_t* status) const
{
    // The same test as in ParseLineCodeList, but no tokens are taken and nothing has to be
    // disposed of. -1 means that the lines are all whole.
    for (int32_t i = 0; i < LineCount(); ++i) {
        CParser parser;
        const uint8_t s = parser.ParseLine(fContext, LineText(i), nullptr);
        if (!ParsedLineIsWhole(s)) {
            if (status)
                *status = s;
            return i;
        }
    }
    return -1;
}

void ME_Document::TellUnstorableLine(int32_t line, uint8_t status)
{
    const std::u16string reason = StatusProblemText(status);
    std::u16string message = ListItem(kListMethodLimits, kItemLineNotSaved);
    const std::string number = std::to_string(line + 1);
    Replace(message, u"%1", std::u16string(number.begin(), number.end()));
    Replace(message, u"%2", reason);
    SetErrorText(reason);
    // Opened before the selection is set, so that the line shows even when it lay in a fold.
    RevealLine(line);
    const RenderedLine r = RenderLine(LineText(line), 0);
    int32_t ls, le;
    LineRange(line, &ls, &le);
    // r.unmapped is an offset into the rendered text and fits the document only when the line
    // already reads the same; otherwise the whole line is selected.
    if (r.kept && r.unmapped >= 0 && r.text == LineText(line))
        SetSelection(ls + r.unmapped, ls + r.unmapped);
    else
        GoToLine(line + 1);
    AlertDialog(MacText(message).data());
}

bool ME_Document::SaveMethod()
{
    bool written = true;
    // An unchanged or locked document skips the writing and counts as written; the window
    // rectangle is stored in every case.
    if (fDirty && fEditable) {
        if (LineCount() > kMaxMethodLines) {
            // Nothing cut is written: the document stays dirty until it is shortened.
            ShowAlert(kListMethodLimits, 1);
            written = false;
        } else {
            // What is stored is what the window shows: a line still as typed is
            // rendered as when it is left.
            bool rendered = false;
            // The call stands before the "or", as the other order would skip the remaining lines
            // once one had changed.
            for (int32_t i = 0; i < LineCount(); ++i)
                rendered = ReformatLineIn(i, 0) || rendered;
            if (rendered)
                RecomputeIndentation();
            std::vector<Handle> lines;
            int32_t refused = -1;
            uint8_t why = 0;
            written = ParseLineCodeList(lines, LineCount(), &refused, &why);
            // refused stays -1 when the failure was not due to a line's text, and then no line is
            // pointed out.
            if (refused >= 0)
                TellUnstorableLine(refused, why);
            if (written) {
                MethodCodeBuilder builder;
                for (Handle h : lines)
                    builder.AddLine(h);
                MethodCode code = builder.Take(true);
                code.head = fWindowRect;
                int16_t id = fMethodId;
                // The id is passed by address and read back. fMethodId and the dirty flag change
                // only after a successful write, so a failed save leaves the document dirty and
                // can be tried again.
                written = SaveMethodCode(&id, code) == noErr;
                DisposeMethodCode(&code);
                if (written) {
                    fMethodId = id;
                    fDirty = false;
                    // A refusal told before is over.
                    if (fError == StatusProblemText(kParseLineTooLong) || fError == StatusProblemText(kParseCharacterUnmapped))
                        SetErrorText({});
                    TouchStructureStamp();
                    if (ProcInfoManager* published = TheProcInfoManager())
                        published->RefreshMethodByID(id, true);
                    TheExplorerServices().RefreshPreview();
                    CommentRobotServices& robot = TheCommentRobot();
                    // Comes after the write because it needs the stored id; the open comment
                    // editors reload only when a comment was made.
                    if (robot.AutoCommentsOn() && robot.StoreAutoComment(id, fText))
                        robot.ReloadCommentEditorsOf(id);
                }
            }
        }
    }
    // Last, so that the rectangle goes under the number the method was stored with.
    WriteWindowRect();
    return written;
}

bool ME_Document::LoadTokens(std::u16string& out, const void* data, int32_t size, Handle context)
{
    if (!data || size <= 0)
        return false;
    // The conversion works in place, so it gets a copy and the caller's data stays as it was.
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (!ConvertResourceFromFileOrder(true, kMethodFileType, size, bytes.data()))
        return false;
    MethodCode code;
    if (ParseMethodCode(bytes.data(), size, &code) != noErr || !code.lines) {
        DisposeMethodCode(&code);
        return false;
    }
    // Emptied only once the code could be read, so a failure leaves the caller's text as it was.
    out.clear();
    for (int32_t i = 0; i < MethodLineCount(code); ++i) {
        if (i > 0)
            out += kCR;
        CTokens2Text render(MethodLine(code, i), context);
        std::u16string text = render.GetText();
        text.erase(std::remove(text.begin(), text.end(), kCR), text.end());
        out += text;
    }
    DisposeMethodCode(&code);
    return true;
}
