// Caret motion, the syntax units of expand-selection, the typing run and undo at the
// level of the document.
#include "design/methodeditor/MethodSelection.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodUndo.h"

#include "framework/core/VSystem.h"

#include <algorithm>
#include <vector>

namespace {

// The caret code below works on rendered text, in which marker runs sit between the visible
// characters.
constexpr char16_t kCR = 13;

// The length of the marker run at i (0 when there is none).
int32_t RunAt(const std::u16string& text, size_t i)
{
    // A run is a character n from 0 to 4, n characters of content, and n again. For n = 2 that is
    // 2, a, b, 2, so the length is 4. Without the matching end character the position counts as
    // ordinary text.
    const char16_t n = text[i];
    if (n > 4 || i + n + 1 >= text.size() || text[i + n + 1] != n)
        return 0;
    return int32_t(n) + 2;
}

// The tokens of a rendered line: the pieces of visible text between marker runs, as
// text offsets [start, end).
std::vector<std::pair<int32_t, int32_t>> TokensOf(const std::u16string& text, int32_t from, int32_t to)
{
    // Runs, spaces and tabs end a token and belong to none. "foo bar" from 0 to 7 gives [0,3) and
    // [4,7). `from` must not lie inside a run, or its content would be taken for visible text.
    std::vector<std::pair<int32_t, int32_t>> tokens;
    int32_t start = -1;
    for (int32_t i = from; i < to;) {
        const int32_t run = RunAt(text, size_t(i));
        if (run > 0 || text[size_t(i)] == u' ' || text[size_t(i)] == 9) {
            if (start >= 0)
                tokens.emplace_back(start, i);
            start = -1;
            i += run > 0 ? run : 1;
            continue;
        }
        if (start < 0)
            start = i;
        ++i;
    }
    if (start >= 0)
        tokens.emplace_back(start, to);
    return tokens;
}

bool IsWordToken(const std::u16string& text, std::pair<int32_t, int32_t> t)
{
    // One bracket or operator character disqualifies the whole token; ExpandSelection then looks
    // for enclosing parentheses instead.
    for (int32_t i = t.first; i < t.second; ++i) {
        const char16_t c = text[size_t(i)];
        if (c == u'(' || c == u')' || c == u';' || c == u':' || c == u'=' || c == u'+' || c == u'-' || c == u'*'
            || c == u'/' || c == u'<' || c == u'>' || c == u'&' || c == u'|')
            return false;
    }
    return t.second > t.first;
}

} // namespace

bool ME_Caret::Blink(bool forceHide, uint32_t now, uint32_t blinkTicks)
{
    if (!enabled)
        return false;
    if (forceHide) {
        // With the time reset to 0, the next call without forceHide toggles the bar at once
        // instead of waiting out the old interval.
        nextToggle = 0;
        if (!shown)
            return false;
        shown = false;
        return true;
    }
    // Not yet time, unless the clock went back by a minute's worth of ticks or more.
    if (now < nextToggle && nextToggle - now < 60 + blinkTicks)
        return false;
    // Reached when the time has come or the clock jumped back. With blinkTicks 30, a toggle due in
    // 30 ticks is waited for, but one 90 or more ticks ahead is not, so the caret cannot freeze
    // for long.
    nextToggle = now + blinkTicks;
    shown = !shown;
    return true;
}

// Leaves nextToggle alone, so the blink rhythm goes on as scheduled. False means that nothing
// changed and no redraw is needed.
bool ME_Caret::Hide()
{
    if (!enabled || !shown)
        return false;
    shown = false;
    return true;
}

bool ME_Caret::Show()
{
    if (!enabled || shown)
        return false;
    shown = true;
    return true;
}

uint32_t DragThrottleWait(uint32_t now, uint32_t& nextStep)
{
    // With now 100, a next step of 102 answers 2. A next step of 100 answers 0 and moves on to
    // 104, and so does one of 200, as it lies 60 or more ticks ahead.
    if (now < nextStep && nextStep - now < 60)
        return nextStep - now;
    nextStep = now + 4;
    return 0;
}

// ---- Caret motion

void ME_Document::MoveCaret(int direction, int unit, bool extend)
{
    ME_Selection& s = fSelection;
    const bool left = direction < 0;
    // Extension moves the end away from the anchor range.
    const bool movesEnd = !extend ? !left : left ? s.end > s.anchorEnd : s.start >= s.anchorStart;
    // With the anchor at 10 and 10 to 14 selected, extending left moves the end, which shrinks the
    // selection; with 6 to 10 selected, extending right moves the start. Without extension the
    // edge in the direction of travel is used.
    const int32_t from = movesEnd ? s.end : s.start;
    int32_t pos = from;
    // A plain arrow on a non-empty selection takes no step: pos stays at the edge and the
    // selection collapses there.
    if (extend || s.start == s.end) {
        if (unit == 1)
            left ? WordStartBefore(pos, false) : WordEndAfter(pos, false);
        else
            left ? PreviousPosition(pos) : NextPosition(pos);
    }
    // A hidden line: the next shown line in the direction.
    int32_t line = LineOfOffset(pos);
    if (!fLines[size_t(line)].visible) {
        int32_t j = line;
        while (j >= 0 && j < LineCount() && !fLines[size_t(j)].visible)
            j += left ? -1 : 1;
        if (j < 0 || j >= LineCount()) {
            // No shown line lies that way, so the caret stays where it was instead of landing in
            // folded text.
            pos = from;
        } else {
            int32_t ls, le;
            LineRange(j, &ls, &le);
            // Going left lands at the end of the shown line's text, going right at its start, as
            // if the folded lines were not there.
            pos = left ? ls + int32_t(LineText(j).size()) : ls;
        }
    }
    if (pos == from && s.start == s.end) {
        VSystem::Beep();
        return;
    }
    // Also clears the selection history, so after a caret move ExpandSelection has nothing to
    // shrink back to.
    EndTypingRun();
    if (extend)
        s.ExtendTo(pos);
    else
        s.CollapseTo(pos);
}

// ---- Expanding the selection

void ME_Document::ExpandSelection(bool shrink)
{
    if (shrink) {
        if (fSelectionHistory.empty())
            return;
        // Pairs are stored as (end, start), in the same order as they are pushed below.
        const auto [end, start] = fSelectionHistory.back();
        fSelectionHistory.pop_back();
        fSelection.SetRange(start, end);
        fTypingRun = false;
        return;
    }
    // Tries three units in turn: the word around the selection, the enclosing parentheses on the
    // same line, and the indented block. Each call takes the first that applies, so repeated calls
    // widen the selection.
    const int32_t start = fSelection.start, end = fSelection.end;
    int32_t newStart = start, newEnd = end;
    bool found = false;
    const int32_t line = LineOfOffset(start);
    if (LineOfOffset(end) == line) {
        int32_t ls, le;
        LineRange(line, &ls, &le);
        const int32_t stop = ls + int32_t(LineText(line).size());
        const auto tokens = TokensOf(fText, ls, stop);
        auto tokenAt = [&](int32_t p) -> int32_t {
            // Both borders count as inside, so a caret directly behind a word still picks it.
            for (size_t k = 0; k < tokens.size(); ++k)
                if (p >= tokens[k].first && p <= tokens[k].second)
                    return int32_t(k);
            return -1;
        };
        const int32_t a = tokenAt(start), b = tokenAt(end);
        // A word that is already selected exactly is skipped, so the next call goes on to the
        // parentheses.
        if (a >= 0 && a == b && IsWordToken(fText, tokens[size_t(a)])
            && !(tokens[size_t(a)].first == start && tokens[size_t(a)].second == end)) {
            newStart = tokens[size_t(a)].first;
            newEnd = tokens[size_t(a)].second;
            found = true;
        } else {
            // The enclosing parentheses: the first unmatched '(' before the start and
            // the ')' after the end that closes it.
            int32_t opener = -1, closer = -1, depth = 0;
            // Depth counts closed pairs passed on the way. In "(a (b) c)" with c selected, the
            // pair around b is stepped over and the opener is 0; the forward scan then ends at 9,
            // so both parentheses are included.
            for (int32_t p = start - 1; p >= ls; --p) {
                if (RunAt(fText, size_t(p)) > 0)
                    continue;
                if (fText[size_t(p)] == u')')
                    ++depth;
                else if (fText[size_t(p)] == u'(' && depth-- == 0) {
                    opener = p;
                    break;
                }
            }
            depth = 0;
            for (int32_t p = end; opener >= 0 && p < stop; ++p) {
                if (fText[size_t(p)] == u'(')
                    ++depth;
                else if (fText[size_t(p)] == u')' && depth-- == 0) {
                    closer = p + 1;
                    break;
                }
            }
            if (opener >= 0 && closer >= 0) {
                newStart = opener;
                newEnd = closer;
                found = true;
            }
        }
    }
    if (!found && fLines[size_t(line)].indent >= 1) {
        // For indents 0, 1, 2, 1, 0 and the start on the third line, k is 2: the header is the
        // second line and the last is the fourth, taken in as a closing line of indent k - 1. The
        // start is then on a line of indent 1, so the next call selects all five.
        const int16_t k = fLines[size_t(line)].indent;
        int32_t header = line;
        while (header > 0 && fLines[size_t(header)].indent >= k)
            --header;
        int32_t last = line;
        while (last + 1 < LineCount() && fLines[size_t(last) + 1].indent >= k)
            ++last;
        if (last + 1 < LineCount() && fLines[size_t(last) + 1].indent == k - 1 && !fLines[size_t(last) + 1].header)
            ++last;
        int32_t hs, he, ls, le;
        LineRange(header, &hs, &he);
        LineRange(last, &ls, &le);
        newStart = hs;
        newEnd = ls + int32_t(LineText(last).size());
        found = true;
    }
    if (!found || (newStart == start && newEnd == end)) {
        VSystem::Beep();
        return;
    }
    // Pushed only once a wider range is certain, so a failed expansion leaves no entry to shrink
    // to.
    fSelectionHistory.emplace_back(end, start);
    fSelection.SetRange(newStart, newEnd);
    // EndTypingRun must not be called here, since it would clear the history just extended.
    fTypingRun = false;
}

void ME_Document::EndTypingRun()
{
    fTypingRun = false;
    fRunFirst = fRunLast = -1;
    fSelectionHistory.clear();
}

// ---- Undo and redo

bool ME_Document::CanUndo() const { return fUndo->CanUndo(); }
bool ME_Document::CanRedo() const { return fUndo->CanRedo(); }

void ME_Document::Undo()
{
    if (!fUndo->CanUndo())
        return;
    fUndo->Undo(*this);
    // The undo step changes the text behind the document's derived data, so the indentation is
    // computed again and the widest line reset. The document counts as changed even if the step
    // restores an earlier state.
    RecomputeIndentation();
    fWidestLine = -1;
    EndTypingRun();
    fDirty = true;
    CheckLineCount();
}

void ME_Document::Redo()
{
    if (!fUndo->CanRedo())
        return;
    fUndo->Redo(*this);
    RecomputeIndentation();
    fWidestLine = -1;
    EndTypingRun();
    fDirty = true;
    CheckLineCount();
}

// Each class keeps its own continuing state and ends the others: 1 the typing run, 2 and 3 the run
// of keyed deletions, 4 the selection history. Since 2 and 3 share a run, switching between the
// two delete keys does not end it.
void ME_Document::NoteAction(int actionClass)
{
    if (actionClass != 1)
        fTypingRun = false;
    if (actionClass != 2 && actionClass != 3)
        fRunFirst = fRunLast = -1;
    if (actionClass != 4)
        fSelectionHistory.clear();
}

void ME_Document::DeleteKeyed(int32_t start, int32_t end)
{
    if (!fEditable) {
        VSystem::Beep();
        return;
    }
    const int32_t first = LineOfOffset(start), last = LineOfOffset(end);
    const bool inRun = fRunFirst >= 0 && first >= fRunFirst && last <= fRunLast
                    && fUndo->TopKind() == kUndoKeyDeletion;
    // A deletion inside the lines of the current run adds no undo step, provided the newest step
    // is itself a keyed deletion. Otherwise it is recorded while the text is still there.
    if (!inRun)
        RecordDeletion(start, end, true, kUndoKeyDeletion);
    fSelection.SetRange(start, end);
    RemoveSelection();
    // The lines the deletion joined are one now.
    fRunLast = std::max(fRunFirst, fRunLast - (last - first));
}

void ME_Document::KeyDelete(bool forward)
{
    if (!fEditable) {
        VSystem::Beep();
        return;
    }
    if (fSelection.start != fSelection.end) {
        DeleteSelection();
        return;
    }
    const int32_t p = fSelection.start;
    int32_t q = p;
    // Nothing lies in that direction, so the text and the runs stay as they are and the caret is
    // just brought into view.
    if (!(forward ? NextPosition(q) : PreviousPosition(q)) || q == p) {
        RevealCaret();
        return;
    }
    // Comes before the deletion because DeleteKeyed tests the run that this call keeps; it also
    // ends a typing run.
    NoteAction(forward ? 2 : 3);
    DeleteKeyed(std::min(p, q), std::max(p, q));
}
