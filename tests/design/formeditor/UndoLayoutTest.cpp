// The form editor's undo stack over a fake command that sets one cell of a board:
// the order groups and commands are undone and redone in, what reaches the redo stack,
// the labels, and reverting to the saved point from each side of it.
#include "design/formeditor/FormResource.h"
#include "design/formeditor/UndoLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Drives an UndoLayout with commands that write into a four-cell board, then compares the board,
// the order of writes and both stacks with expected values. Act records old values as it changes
// cells, U and R move groups between the stacks, and Stack prints what each holds. The cases are
// tables of lambdas, each run on its own History, so no state passes from one to the next. A
// live-command count in the board shows whether the stack destroyed what it was given.
struct Board {
    std::vector<int> cells = std::vector<int>(4, 0);
    std::string applied; // cells in the order commands put them back
    int alive = 0;       // commands not yet destroyed
};

class SetCell : public UndoCmd {
public:
    // The value is the one to restore, so callers must read the cell before changing it. The board
    // is borrowed and has to outlive the command, whose destructor writes to it.
    SetCell(Board* board, int cell, int value, bool inverse = true)
        : fBoard(board), fCell(cell), fValue(value), fInverse(inverse)
    {
        ++fBoard->alive;
    }
    ~SetCell() override { --fBoard->alive; }
    UndoCmd* Apply(LayoutEditor&, bool makeInverse) override
    {
        // The inverse must be built before the cell is overwritten, since it captures the value
        // being replaced. With cell 0 at 5 and fValue 0, the inverse holds 5. A null result means
        // there is nothing to put on the other stack.
        UndoCmd* inverse = makeInverse && fInverse ? new SetCell(fBoard, fCell, fBoard->cells[size_t(fCell)]) : nullptr;
        fBoard->cells[size_t(fCell)] = fValue;
        // One digit per cell keeps the log readable, which works because the board's indexes stop
        // at 3. Act writes cells directly, so only undo and redo show up here.
        fBoard->applied += char('0' + fCell);
        return inverse;
    }

private:
    Board* fBoard;
    int fCell, fValue;
    // Not passed on to the inverse, which takes the default and can itself be reversed.
    bool fInverse;
};

// Member order matters: the board is declared first so that it is destroyed last, after the editor
// and any commands still on its stacks. The reference needs the editor to be constructed already.
struct History {
    Board board;
    LayoutEditor editor;
    UndoLayout& undo = editor.Undo();
    // One action: a group with the number, each (cell, value) recorded then changed.
    void Act(int16_t action, std::vector<std::pair<int, int>> changes, bool inverse = true)
    {
        undo.BeginGroup(action);
        for (auto [cell, value] : changes) {
            // Reads the cell inside the loop, so a repeated cell records its intermediate value.
            // For (0,1) then (0,2) the commands hold 0 and 1, and undoing them backwards writes 1,
            // then 0.
            undo.AddCommand(new SetCell(&board, cell, board.cells[size_t(cell)], inverse));
            board.cells[size_t(cell)] = value;
        }
    }
    void U() { undo.Undo(editor, true); }
    void R() { undo.Redo(editor); }
    // Walks from the given top group along next, giving for example "2:1,1:1" for two groups of
    // one command each; an empty stack gives an empty string.
    std::string Stack(const UndoCmdContainer* g) const
    {
        std::string out;
        for (; g; g = g->next)
            out += (out.empty() ? "" : ",") + std::to_string(g->action) + ":" + std::to_string(g->CountCommands());
        return out;
    }
};

struct OrderCase {
    const char* what;
    std::function<void(History&)> steps;
    std::vector<int> cells;
    std::string applied;   // the cells put back, in order
    std::string undoStack; // newest first, action:commands
    std::string redoStack;
};

TEST(UndoLayoutTest, GroupsAndCommandsMoveBetweenTheStacksInOrder)
{
    const OrderCase cases[] = {
        { "A then B, undo, undo, redo: A's result, B waits on redo",
          [](History& r) { r.Act(1, { { 0, 5 } }); r.Act(2, { { 1, 7 } }); r.U(); r.U(); r.R(); },
          { 5, 0, 0, 0 }, "100", "1:1", "2:1" },
        { "a new action after an undo drops what could be redone",
          [](History& r) { r.Act(1, { { 0, 5 } }); r.Act(2, { { 1, 7 } }); r.U(); r.U(); r.Act(3, { { 2, 9 } }); r.R(); },
          { 0, 0, 9, 0 }, "10", "3:1", "" },
        { "c1, c2, c3 undone c3, c2, c1 and redone c1, c2, c3",
          [](History& r) { r.Act(4, { { 0, 1 }, { 1, 2 }, { 2, 3 } }); r.U(); r.R(); },
          { 1, 2, 3, 0 }, "210012", "4:3", "" },
        { "the same cell twice in one group comes back to its first value",
          [](History& r) { r.Act(4, { { 0, 1 }, { 0, 2 } }); r.U(); },
          { 0, 0, 0, 0 }, "00", "", "4:2" },
        { "a command without an inverse leaves its group shorter on redo",
          [](History& r) {
              r.undo.BeginGroup(6);
              r.undo.AddCommand(new SetCell(&r.board, 0, 0));
              r.undo.AddCommand(new SetCell(&r.board, 1, 0, false));
              // Changes both cells after recording zeros for them. Undo writes cell 1, then cell
              // 0, and only cell 0 yields an inverse, so the redo group holds one command.
              r.board.cells = { 3, 4, 0, 0 };
              r.U();
          },
          { 0, 0, 0, 0 }, "10", "", "6:1" },
        { "a group whose only command has no inverse does not reach redo",
          [](History& r) { r.Act(1, { { 0, 5 } }); r.Act(6, { { 1, 4 } }, false); r.U(); },
          { 5, 0, 0, 0 }, "1", "1:1", "" },
        { "an empty group is consumed by one undo with nothing changed",
          [](History& r) { r.Act(1, { { 0, 5 } }); r.Act(2, {}); r.U(); },
          { 5, 0, 0, 0 }, "", "1:1", "" },
        { "undo and redo on empty stacks do nothing",
          [](History& r) { r.U(); r.R(); }, { 0, 0, 0, 0 }, "", "", "" },
        { "an undo that keeps no redo rolls the action back for good",
          [](History& r) { r.Act(1, { { 0, 5 } }); r.Act(2, { { 1, 7 } }); r.undo.Undo(r.editor, false); },
          { 5, 0, 0, 0 }, "1", "1:1", "" },
        { "a command after the stacks moved is not recorded",
          [](History& r) { r.Act(1, { { 0, 5 } }); r.U(); r.undo.AddCommand(new SetCell(&r.board, 3, 1)); },
          { 0, 0, 0, 0 }, "0", "", "1:1" },
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        History r;
        c.steps(r);
        EXPECT_EQ(r.board.cells, c.cells);
        // The final cells alone could match even if commands ran in the wrong order; this log
        // tells the orders apart.
        EXPECT_EQ(r.board.applied, c.applied);
        EXPECT_EQ(r.Stack(r.undo.UndoTop()), c.undoStack);
        EXPECT_EQ(r.Stack(r.undo.RedoTop()), c.redoStack);
        // Clearing comes before the count because commands still on the stacks are alive. The
        // count also covers a command that AddCommand declined to record: it must have been
        // destroyed too.
        r.undo.Clear();
        EXPECT_EQ(r.board.alive, 0) << "every command is destroyed once";
    }
}

TEST(UndoLayoutTest, ActionsAndLabelsOfTheNewestGroups)
{
    History r;
    EXPECT_EQ(r.undo.GetUndoAction(), 0);
    EXPECT_EQ(r.undo.GetRedoAction(), 0);
    // Starts non-empty to show that the call clears the string when there is no group, rather than
    // leaving it alone.
    std::u16string label = u"left over";
    r.undo.GetUndoLabel(label);
    EXPECT_EQ(label, u"");
    r.Act(30, { { 0, 1 } });
    EXPECT_EQ(r.undo.GetUndoAction(), 30);
    r.undo.BeginGroupNamed(u"A property name far longer than thirty-one characters");
    r.undo.AddCommand(new SetCell(&r.board, 1, 0));
    // A named group reports -1 in place of an action number, and its text is cut to 31 characters.
    EXPECT_EQ(r.undo.GetUndoAction(), -1);
    r.undo.GetUndoLabel(label);
    EXPECT_EQ(label, u"A property name far longer than");
    EXPECT_EQ(label.size(), 31u);
    // The named group moves to redo with its action and label, uncovering group 30, which has no
    // label of its own.
    r.U();
    EXPECT_EQ(r.undo.GetUndoAction(), 30);
    EXPECT_EQ(r.undo.GetRedoAction(), -1);
    r.undo.GetRedoLabel(label);
    EXPECT_EQ(label, u"A property name far longer than");
    r.undo.GetUndoLabel(label);
    EXPECT_EQ(label, u"");
}

class NotedCell : public SetCell {
public:
    NotedCell(Board* board, std::string* notes, char name) : SetCell(board, 0, 0), fNotes(notes), fName(name) { }
    // Appends the name, the stack letter and the event, so 'c' on the undo stack with event 1
    // gives "cu1 ". Apply is inherited, so an inverse is a SetCell without this override.
    void Notify(int16_t event, bool onUndoStack) override
    {
        *fNotes += std::string(1, fName) + (onUndoStack ? "u" : "r") + std::to_string(event) + " ";
    }

private:
    std::string* fNotes;
    char fName;
};

TEST(UndoLayoutTest, NotifyAllTellsTheUndoStackThenTheRedoStackNewestFirst)
{
    std::string notes;
    History r;
    r.undo.BeginGroup(1);
    r.undo.AddCommand(new NotedCell(&r.board, &notes, 'a'));
    r.undo.BeginGroup(2);
    r.undo.AddCommand(new NotedCell(&r.board, &notes, 'b'));
    r.undo.AddCommand(new NotedCell(&r.board, &notes, 'c'));
    r.undo.BeginGroup(3);
    r.undo.AddCommand(new NotedCell(&r.board, &notes, 'd'));
    r.undo.Undo(r.editor, true); // d's inverse is a plain cell: it says nothing
    r.undo.NotifyAll(1);
    // Newest first holds within a group as well: c was added after b in group 2, and group 1
    // follows.
    EXPECT_EQ(notes, "cu1 bu1 au1 ");
}

struct RevertCase {
    const char* what;
    std::function<void(History&)> steps; // the revert follows
    std::vector<int> cells;
    bool reloaded; // the form was read again: the stacks are empty
};

TEST(UndoLayoutTest, RevertToSavedReachesTheSavedPointFromEitherSide)
{
    const RevertCase cases[] = {
        { "save with two groups, undo one: the undone group is redone",
          [](History& r) { r.Act(1, { { 0, 1 } }); r.Act(2, { { 1, 2 } }); r.undo.MarkSaved(); r.U(); },
          { 1, 2, 0, 0 }, false },
        { "save, two more changes: both are undone",
          [](History& r) { r.Act(1, { { 0, 1 } }); r.undo.MarkSaved(); r.Act(2, { { 1, 2 } }); r.Act(3, { { 2, 3 } }); },
          { 1, 0, 0, 0 }, false },
        { "never saved since opened: every group is undone",
          [](History& r) { r.Act(1, { { 0, 1 } }); r.Act(2, { { 1, 2 } }); },
          { 0, 0, 0, 0 }, false },
        { "saved after an action that changed nothing: the change under it stays",
          [](History& r) { r.Act(1, { { 0, 1 } }); r.Act(2, {}); r.undo.MarkSaved(); r.Act(3, { { 2, 3 } }); r.Act(4, {}); },
          { 1, 0, 0, 0 }, false },
        { "saved with three groups, two undone: both redone",
          [](History& r) {
              r.Act(1, { { 0, 1 } }); r.Act(2, { { 1, 2 } }); r.Act(3, { { 2, 3 } });
              r.undo.MarkSaved(); r.U(); r.U();
          },
          { 1, 2, 3, 0 }, false },
        { "the saved point's group dropped from redo: the stored form is read again",
          [](History& r) { r.Act(1, { { 0, 1 } }); r.undo.MarkSaved(); r.U(); r.Act(2, { { 1, 2 } }); },
          { 0, 2, 0, 0 }, true },
        { "the saved point undone without an inverse: the stored form is read again",
          [](History& r) { r.Act(1, { { 0, 1 } }, false); r.undo.MarkSaved(); r.U(); },
          { 0, 0, 0, 0 }, true },
    };
    for (const RevertCase& c : cases) {
        SCOPED_TRACE(c.what);
        History r;
        c.steps(r);
        r.undo.RevertToSaved(r.editor);
        // In the reloaded cases the board keeps what the steps left, since it is not part of the
        // form. In the dropped-redo case cell 0 was undone to 0 and cell 1 set to 2, giving 0, 2,
        // 0, 0.
        EXPECT_EQ(r.board.cells, c.cells);
        // Read again, the form is the stored one and has nothing to undo or redo.
        EXPECT_EQ(!r.undo.CanUndo() && !r.undo.CanRedo(), c.reloaded);
        // Both must hold whichever way the revert went, so a later revert starts from a known
        // saved point.
        EXPECT_FALSE(r.undo.SavedPointLost());
        EXPECT_TRUE(r.undo.IsAtSavedState());
    }
}

} // namespace
