/*
 * Carries out undo and redo as commands that change the document and return their own inverse.
 * Text commands store whole lines and put them back through ReplaceWholeLines. ME_Undo keeps the
 * commands on two stacks in groups, and Move takes one group from one stack to the other. Each
 * inverse is built before the document changes, because it records the state about to be lost.
 */
#include "design/methodeditor/MethodUndo.h"

#include <algorithm>

namespace {

constexpr char16_t kCR = 13;

// The text of lines [first, first + count), every line ending with CR.
std::u16string WholeLines(const ME_Document& document, int32_t first, int32_t count)
{
    std::u16string text;
    for (int32_t i = first; i < first + count && i < document.LineCount(); ++i)
        text += document.LineText(i) + kCR;
    return text;
}

} // namespace

void ReplaceWholeLines(ME_Document& document, int32_t line, int32_t count, std::u16string text)
{
    line = std::clamp(line, 0, document.LineCount() - 1);
    count = std::clamp(count, 1, document.LineCount() - line);
    // The document's last line has no CR after it, so the stored one is dropped there; kept, it
    // would add an empty line at the end.
    if (line + count == document.LineCount() && !text.empty() && text.back() == kCR)
        text.pop_back();
    document.ReplaceLines(line, count, text);
}

std::unique_ptr<ME_UndoCmd> ME_UndoSelChange::Apply(ME_Document& document)
{
    const ME_Selection& s = document.Selection();
    auto inverse = std::make_unique<ME_UndoSelChange>(s.start, s.end);
    const int32_t length = int32_t(document.Text().size());
    // The stored offsets may lie past the end of a text that has become shorter, so both are held
    // within it.
    document.SetSelection(std::clamp(std::min(fStart, fEnd), 0, length), std::clamp(std::max(fStart, fEnd), 0, length));
    return inverse;
}

std::unique_ptr<ME_UndoCmd> ME_UndoLines::Apply(ME_Document& document)
{
    auto inverse = std::make_unique<ME_UndoLines>(document.Lines());
    // A table that no longer fits the text (another pane changed it) is left alone.
    if (!fLines.empty() && int32_t(fLines.size()) == document.LineCount())
        document.SetLineTable(fLines);
    document.Touch();
    return inverse;
}

ME_UndoClear::ME_UndoClear(const ME_Document& document, int32_t start, int32_t end)
    : fStart(start), fEnd(std::min(end, int32_t(document.Text().size())))
{
    fFirstLine = document.LineOfOffset(fStart);
    fLineCount = document.LineOfOffset(fEnd) - fFirstLine + 1;
    fText = WholeLines(document, fFirstLine, fLineCount);
}

std::unique_ptr<ME_UndoCmd> ME_UndoClear::Apply(ME_Document& document)
{
    auto inverse = std::make_unique<ME_RedoClear>(document, fFirstLine, fLineCount, fStart, fEnd);
    ReplaceWholeLines(document, fFirstLine, 1, fText);
    return inverse;
}

ME_RedoClear::ME_RedoClear(const ME_Document& document, int32_t firstLine, int32_t lineCount, int32_t start,
                           int32_t end)
    : fFirstLine(firstLine), fLineCount(lineCount), fStart(start), fEnd(end)
{
    fText = WholeLines(document, firstLine, 1);
}

std::unique_ptr<ME_UndoCmd> ME_RedoClear::Apply(ME_Document& document)
{
    // The cleared text is back at this point, so the same offsets find the same lines again.
    auto inverse = std::make_unique<ME_UndoClear>(document, fStart, fEnd);
    ReplaceWholeLines(document, fFirstLine, fLineCount, fText);
    return inverse;
}

// Stores the line before typing and the number of all other lines, which typing in this line
// leaves unchanged.
ME_UndoTyping::ME_UndoTyping(const ME_Document& document, int32_t line)
    : fLine(line), fOthers(document.LineCount() - 1), fText(WholeLines(document, line, 1))
{
}

std::unique_ptr<ME_UndoCmd> ME_UndoTyping::Apply(ME_Document& document)
{
    // Typing may have split the line: with 9 other lines and 12 lines now, 3 lines came from the
    // one and are replaced together.
    const int32_t n = std::max(1, document.LineCount() - fOthers);
    auto inverse = std::make_unique<ME_RedoTyping>(fLine, n, WholeLines(document, fLine, n));
    ReplaceWholeLines(document, fLine, n, fText);
    return inverse;
}

std::unique_ptr<ME_UndoCmd> ME_RedoTyping::Apply(ME_Document& document)
{
    auto inverse = std::make_unique<ME_UndoTyping>(document, fLine);
    ReplaceWholeLines(document, fLine, 1, fText);
    return inverse;
}

void ME_Undo::Push(std::unique_ptr<ME_UndoCmd> command)
{
    // A new command makes the undone ones unusable, as they were recorded for a text that is now
    // changing.
    fRedo.clear();
    command->group = fNextGroup;
    command->kind = fCurrentKind;
    fUndo.push_back(std::move(command));
}

void ME_Undo::BeginGroup(std::unique_ptr<ME_UndoCmd> command, int32_t kind)
{
    fCurrentKind = kind;
    // The number rises before the push, so this command opens the group and later calls of Push
    // join it.
    ++fNextGroup;
    Push(std::move(command));
}

void ME_Undo::Clear()
{
    fUndo.clear();
    fRedo.clear();
}

void ME_Undo::Move(Stack& from, Stack& to, ME_Document& document)
{
    if (from.empty())
        return;
    const int32_t group = from.back()->group, kind = from.back()->kind;
    // Commands 1, 2, 3 are undone as 3, 2, 1, which leaves the inverse of 1 on top; redo therefore
    // runs 1, 2, 3. The inverses go straight onto the other stack, since Push would clear the redo
    // stack and stamp the current group.
    while (!from.empty() && from.back()->group == group) {
        std::unique_ptr<ME_UndoCmd> command = std::move(from.back());
        from.pop_back();
        if (std::unique_ptr<ME_UndoCmd> inverse = command->Apply(document)) {
            inverse->group = group;
            inverse->kind = kind;
            to.push_back(std::move(inverse));
        }
    }
}
