// Undo and redo of a method document: two stacks of commands grouped by a group
// number, so that one user action of several recorded steps goes back and forth as
// one. A command keeps what it needs to put back (a range of whole lines, the table
// of lines, a selection); applied, it first makes its own inverse from the document
// as it is, then restores what it saved. Undo moves a group to the redo stack as
// inverses, redo moves it back the same way.
#pragma once

#include "design/methodeditor/MethodDocument.h"

#include <memory>
#include <string>
#include <vector>

class ME_UndoCmd {
public:
    virtual ~ME_UndoCmd() = default;
    // Restores the saved state and answers the command that undoes that (or null).
    virtual std::unique_ptr<ME_UndoCmd> Apply(ME_Document& document) = 0;
    std::u16string Label() const { return label; }

    std::u16string label;
    int32_t group = 0;
    int32_t kind = 0;
};

// The selection as it was.
class ME_UndoSelChange : public ME_UndoCmd {
public:
    ME_UndoSelChange(int32_t start, int32_t end) : fStart(start), fEnd(end) { }
    std::unique_ptr<ME_UndoCmd> Apply(ME_Document& document) override;

private:
    int32_t fStart, fEnd;
};

// The whole table of lines (kinds, levels, fold states).
class ME_UndoLines : public ME_UndoCmd {
public:
    explicit ME_UndoLines(const VME_LineArray& lines) : fLines(lines) { }
    std::unique_ptr<ME_UndoCmd> Apply(ME_Document& document) override;

private:
    VME_LineArray fLines;
};

// The lines a deletion of [start, end) touches, as they were before it.
class ME_UndoClear : public ME_UndoCmd {
public:
    ME_UndoClear(const ME_Document& document, int32_t start, int32_t end);
    std::unique_ptr<ME_UndoCmd> Apply(ME_Document& document) override;

private:
    int32_t fStart, fEnd, fFirstLine, fLineCount;
    std::u16string fText;
};

// The line a deletion left, to delete again.
class ME_RedoClear : public ME_UndoCmd {
public:
    ME_RedoClear(const ME_Document& document, int32_t firstLine, int32_t lineCount, int32_t start, int32_t end);
    std::unique_ptr<ME_UndoCmd> Apply(ME_Document& document) override;

private:
    int32_t fFirstLine, fLineCount, fStart, fEnd;
    std::u16string fText;
};

// One line before typing; the lines typed in its place are those the line count grew by.
class ME_UndoTyping : public ME_UndoCmd {
public:
    ME_UndoTyping(const ME_Document& document, int32_t line);
    std::unique_ptr<ME_UndoCmd> Apply(ME_Document& document) override;

private:
    int32_t fLine, fOthers;
    std::u16string fText;
};

class ME_RedoTyping : public ME_UndoCmd {
public:
    ME_RedoTyping(int32_t line, int32_t count, std::u16string text)
        : fLine(line), fCount(count), fText(std::move(text)) { }
    std::unique_ptr<ME_UndoCmd> Apply(ME_Document& document) override;

private:
    int32_t fLine, fCount;
    std::u16string fText;
};

class ME_Undo {
public:
    // Empties the redo stack; the command joins the group opened last.
    void Push(std::unique_ptr<ME_UndoCmd> command);
    // Opens a new group of that kind with the command.
    void BeginGroup(std::unique_ptr<ME_UndoCmd> command, int32_t kind);
    void Undo(ME_Document& document) { Move(fUndo, fRedo, document); }
    void Redo(ME_Document& document) { Move(fRedo, fUndo, document); }
    void Clear();
    bool CanUndo() const { return !fUndo.empty(); }
    bool CanRedo() const { return !fRedo.empty(); }
    // The kind of the group on top of the undo stack, 0 when empty.
    int32_t TopKind() const { return fUndo.empty() ? 0 : fUndo.back()->kind; }
    int32_t TopGroup() const { return fUndo.empty() ? -1 : fUndo.back()->group; }
    std::u16string UndoLabel() const { return fUndo.empty() ? fDefaultLabel : fUndo.back()->Label(); }
    std::u16string RedoLabel() const { return fRedo.empty() ? fDefaultLabel : fRedo.back()->Label(); }
    size_t UndoDepth() const { return fUndo.size(); }
    size_t RedoDepth() const { return fRedo.size(); }

private:
    using Stack = std::vector<std::unique_ptr<ME_UndoCmd>>;
    static void Move(Stack& from, Stack& to, ME_Document& document);

    Stack fUndo, fRedo;
    std::u16string fDefaultLabel;
    int32_t fNextGroup = 0;
    int32_t fCurrentKind = 0;
};

// Lines [line, line + count) replaced by whole lines of text (each ending with CR);
// at the end of the method the last CR is left off.
void ReplaceWholeLines(ME_Document& document, int32_t line, int32_t count, std::u16string text);
