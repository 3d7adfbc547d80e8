// Edits of whole lines and ranges as single undo steps: a range replaced, lines
// commented and uncommented, the sides of assignments swapped; and the opener a typed
// closing bracket or quote belongs to.
#include "design/methodeditor/MethodDocument.h"

#include "design/methodeditor/MethodUndo.h"
#include "framework/core/VSystem.h"
#include "language/code/MethodParser.h"
#include "support/resources/ResourceData.h"
#include "support/services/ShellServices.h"
#include "toolbox/ByteOrder.h"

#include <algorithm>

namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kCommentMark = u'`';
constexpr ResType kBracketFlashType = 0x73686472; // 'shpr'

// Length of the hidden marker run starting at i, or 0 for an ordinary character or an index past
// the end. A code of 0 to 4 has code + 1 units behind it, so a 3 gives 5; a run cut off by the end
// of the text gives what is left, which keeps callers inside the string.
int32_t RunLength(const std::u16string& text, size_t i)
{
    if (i >= text.size() || text[i] > 4)
        return 0;
    const int32_t n = text[i] + 2;
    return i + size_t(n) <= text.size() ? n : int32_t(text.size() - i);
}

// The program-wide mode, read once per structure; -1 not read yet.
int32_t gBracketFlashMode = -1;

// The choice is kept per user under a negative id: user 3 reads -3. A number of 0 or less falls to
// -1, the id user 1 has as well.
int16_t BracketFlashId()
{
    const int16_t user = gShellServices.CurrentUserNumber();
    return int16_t(-(user <= 0 ? 1 : user));
}

} // namespace

int32_t BracketFlashMode()
{
    if (gBracketFlashMode < 0) {
        // Without a stored choice the opener alone is shown.
        gBracketFlashMode = 1;
        uint8_t bytes[4] = {};
        if (ReadResourceData(kBracketFlashType, BracketFlashId(), bytes, 4, true) == noErr) {
            const int32_t stored = int32_t(TbReadBE32(bytes));
            if (stored >= 0 && stored <= 2)
                gBracketFlashMode = stored;
        }
    }
    return gBracketFlashMode;
}

void SetBracketFlashMode(int32_t mode)
{
    if (mode < 0 || mode > 2)
        return;
    // The cache takes the new mode at once, so BracketFlashMode answers it without reading it
    // back. The bytes go out big-endian, the order that function decodes.
    gBracketFlashMode = mode;
    uint8_t bytes[4];
    TbWriteBE32(bytes, uint32_t(mode));
    WriteResourceData(kBracketFlashType, BracketFlashId(), bytes, 4, true);
}

void ForgetBracketFlashMode() { gBracketFlashMode = -1; }

std::u16string ME_Document::Cut()
{
    if (!fEditable) {
        VSystem::Beep();
        return {};
    }
    std::u16string copied = CopyText();
    DeleteSelection(kUndoCut);
    return copied;
}

// Prepares one replacement and leaves the typing run open with an empty selection where the new
// text goes; ReplaceRange inserts there and closes the run. A new undo group starts with the
// present selection, so it has to be opened before the selection moves.
void ME_Document::BeginReplace(int32_t kind, int32_t start, int32_t end, bool newGroup)
{
    EndTypingRun();
    if (newGroup)
        fUndo->BeginGroup(std::make_unique<ME_UndoSelChange>(fSelection.start, fSelection.end), kind);
    const int32_t size = int32_t(fText.size());
    // A reversed range becomes an insertion point: in a text of 20 units, start 10 and end 4 clamp
    // to 10 and 10.
    start = std::clamp(start, 0, size);
    end = std::clamp(end, start, size);
    if (start != end) {
        fSelection.SetRange(start, end);
        // Recorded before the removal, while the characters are still there to be saved.
        RecordDeletion(start, end, false, kind);
        RemoveSelection();
    } else {
        fSelection.SetRange(start, start);
    }
    fUndo->Push(std::make_unique<ME_UndoTyping>(*this, LineOfOffset(fSelection.start)));
    fTypingRun = true;
    fRunFirst = fRunLast = -1;
}

// Returns the caret behind the inserted text, or the current selection start when the document
// cannot be edited. An empty text makes this a plain deletion.
int32_t ME_Document::ReplaceRange(int32_t kind, int32_t start, int32_t end, const std::u16string& text, bool newGroup)
{
    if (!fEditable) {
        VSystem::Beep();
        return fSelection.start;
    }
    BeginReplace(kind, start, end, newGroup);
    int32_t caret = fSelection.start;
    if (!text.empty())
        InsertText(caret, text, &caret);
    fDirty = true;
    SetSelection(caret, caret);
    RecomputeIndentation();
    EndTypingRun();
    CheckLineCount();
    return caret;
}

void ME_Document::ToggleComment() { CommentLines(HasUncommentedLine()); }

// One answer holds for all selected lines. With add, a line already commented gets a second mark;
// without it, a line loses just its first one, so uncommenting takes back what commenting added.
void ME_Document::CommentLines(bool add)
{
    if (!fEditable) {
        VSystem::Beep();
        return;
    }
    const int32_t first = LineOfOffset(fSelection.start);
    const int32_t last = LineOfOffset(fSelection.end, fSelection.end > fSelection.start);
    std::u16string text;
    for (int32_t i = first; i <= last; ++i) {
        std::u16string line = WithoutMarkers(LineText(i));
        if (add) {
            line.insert(line.begin(), kCommentMark);
        } else {
            // Blanks before the mark go with it: two spaces, a mark and abc become abc. A mark
            // behind other text stays.
            size_t at = 0;
            while (at < line.size() && (line[at] == u' ' || line[at] == 0xA0))
                ++at;
            if (at < line.size() && line[at] == kCommentMark)
                line.erase(0, at + 1);
        }
        if (i > first)
            text += kCR;
        text += line;
    }
    int32_t rs, re, ls, le;
    LineRange(first, &rs, &le);
    LineRange(last, &ls, &le);
    re = ls + int32_t(LineText(last).size());
    ReplaceRange(kUndoComment, rs, re, text, true);
    // The lines stay selected.
    int32_t a, b, c, d;
    // Commenting keeps the number of lines, so first and last still name the same ones; their
    // offsets have to be read again.
    LineRange(first, &a, &b);
    LineRange(last, &c, &d);
    SetSelection(a, c + int32_t(LineText(last).size()));
}

void ME_Document::SwapSelectedLines()
{
    if (!fEditable) {
        VSystem::Beep();
        return;
    }
    const int32_t first = LineOfOffset(fSelection.start);
    const int32_t last = LineOfOffset(fSelection.end, fSelection.end > fSelection.start);
    std::u16string text;
    for (int32_t i = first; i <= last; ++i) {
        CParser parser;
        parser.ParseLine(fContext, LineText(i), nullptr);
        parser.SwapAssignment();
        std::u16string rendered;
        parser.TokensToText(rendered, nullptr, true);
        if (i > first)
            text += kCR;
        text += WithoutMarkers(rendered);
    }
    // Nothing but line ends means there is no code to put back, and the document stays untouched.
    if (WithoutMarkers(text).find_first_not_of(std::u16string(1, kCR)) == std::u16string::npos) {
        VSystem::Beep();
        return;
    }
    int32_t rs, re, ls, le;
    LineRange(first, &rs, &le);
    LineRange(last, &ls, &le);
    re = ls + int32_t(LineText(last).size());
    const int32_t lines = LineCount();
    ReplaceRange(kUndoSwapLines, rs, re, text, true);
    const int32_t lastNow = last + (LineCount() - lines);
    int32_t c, d;
    LineRange(lastNow, &c, &d);
    SetSelection(rs, c + int32_t(LineText(lastNow).size()));
}

// Offset of the bracket or quote that the character just typed closes, or -1. That character must
// already stand right before the caret, and the search stays on the caret's line.
int32_t ME_Document::MatchingOpener(char16_t c) const
{
    char16_t open = 0;
    switch (c) {
    case u')': open = u'('; break;
    case u']': open = u'['; break;
    case u'}': open = u'{'; break;
    case u'"': open = u'"'; break;
    default: return -1;
    }
    // The visible characters of the caret's line before the typed one.
    const int32_t caret = fSelection.start;
    int32_t ls, le;
    LineRange(LineOfOffset(caret, true), &ls, &le);
    std::vector<int32_t> at;
    for (int32_t p = ls; p < caret && p < int32_t(fText.size());) {
        // Marker runs are stepped over whole, because a unit inside one could equal a CR and end
        // the scan.
        if (const int32_t run = RunLength(fText, size_t(p)); run > 0) {
            p += run;
            continue;
        }
        if (fText[size_t(p)] == kCR)
            break;
        at.push_back(p++);
    }
    if (at.empty() || fText[size_t(at.back())] != c)
        return -1;
    at.pop_back();
    if (c == u'"') {
        // The quote that opens the literal the typed one closes; an escaped quote
        // (after a backslash) is part of the literal.
        for (size_t k = at.size(); k-- > 0;)
            if (fText[size_t(at[k])] == u'"' && (k == 0 || fText[size_t(at[k - 1])] != u'\\'))
                return at[k];
        return -1;
    }
    // Closers met on the way back raise the depth, and an opener counts at depth 0. In a(b(c)) the
    // last bracket meets the inner closer (1), the inner opener (back to 0) and then answers
    // offset 1.
    int depth = 0;
    for (size_t k = at.size(); k-- > 0;) {
        const char16_t ch = fText[size_t(at[k])];
        if (ch == c)
            ++depth;
        else if (ch == open && depth-- == 0)
            return at[k];
    }
    return -1;
}
