// The form editor's undo history: an undo and a redo stack of groups, each group the
// commands one editor action recorded (newest first). Applying a command puts its
// piece of the form back and may hand back the command that redoes the change.
#pragma once

#include "design/formobjects/LayoutObject.h"

#include <cstdint>
#include <string>

class LayoutEditor;

// One captured piece of a form. Commands start zero-filled; `next` is the next older
// command of the same group.
class UndoCmd : public VObjectCleared {
public:
    UndoCmd() = default;
    UndoCmd(const UndoCmd&) = delete;
    UndoCmd& operator=(const UndoCmd&) = delete;
    ~UndoCmd() override = default;
    // Puts the captured state back into the editor's form. With makeInverse the
    // command first captures the present state in a new command and returns it (null
    // when it cannot be made); what the command held passes to that inverse or is
    // released, and the caller destroys the command afterwards.
    virtual UndoCmd* Apply(LayoutEditor& editor, bool makeInverse);
    // Told to the commands of both stacks (event 1: the editor closes).
    virtual void Notify(int16_t event, bool onUndoStack);

    UndoCmd* next = nullptr;
};

inline constexpr int32_t kUndoLabelLength = 31;

// One group: an action number (-1 for a group named by its label) and its commands.
class UndoCmdContainer {
public:
    explicit UndoCmdContainer(int16_t action);
    explicit UndoCmdContainer(const std::u16string& label);
    ~UndoCmdContainer();
    UndoCmdContainer(const UndoCmdContainer&) = delete;
    UndoCmdContainer& operator=(const UndoCmdContainer&) = delete;
    bool Contains(const UndoCmd* command) const;
    int32_t CountCommands() const;

    int16_t action = -1;
    std::u16string label;
    UndoCmd* commands = nullptr;
    UndoCmdContainer* next = nullptr;
};

class UndoLayout {
public:
    UndoLayout() = default;
    ~UndoLayout();
    UndoLayout(const UndoLayout&) = delete;
    UndoLayout& operator=(const UndoLayout&) = delete;

    // A new group on the undo stack (what could be redone goes), open for AddCommand.
    void BeginGroup(int16_t action);
    void BeginGroupNamed(const std::u16string& label);
    // Into the open group, newest first; without one the command is destroyed.
    void AddCommand(UndoCmd* command);
    void Undo(LayoutEditor& editor, bool keepRedo);
    void Redo(LayoutEditor& editor);
    void Clear();
    void DropRedo();
    void NotifyAll(int16_t event);
    // The form as it is now is the one stored.
    void MarkSaved();
    // Back to the stored form: undone or redone to the saved point; when that point
    // can no longer be reached the form is read again from the structure.
    void RevertToSaved(LayoutEditor& editor);
    int16_t GetUndoAction() const;
    int16_t GetRedoAction() const;
    void GetUndoLabel(std::u16string& out) const;
    void GetRedoLabel(std::u16string& out) const;

    const UndoCmdContainer* UndoTop() const { return fUndo; }
    const UndoCmdContainer* RedoTop() const { return fRedo; }
    bool CanUndo() const { return fUndo != nullptr; }
    bool CanRedo() const { return fRedo != nullptr; }
    // The stored form is no longer reachable through the stacks.
    bool SavedPointLost() const { return fSavedLost; }
    // The form as the stacks stand is the stored one.
    bool IsAtSavedState() const;

private:
    void Push(UndoCmdContainer*& stack, UndoCmdContainer* group);
    // Applies the newest group of `from`; a group of inverses goes onto `to`.
    void Move(UndoCmdContainer*& from, UndoCmdContainer*& to, LayoutEditor& editor, bool makeInverse);
    void Destroy(UndoCmdContainer*& stack);

    UndoCmdContainer* fUndo = nullptr;
    UndoCmdContainer* fRedo = nullptr;
    UndoCmdContainer* fOpen = nullptr;
    const UndoCmd* fSaved = nullptr;
    bool fSavedLost = false;
};

// The text of the Edit menu's Undo (or Redo) item for the newest group: the word and
// the action's name from 'STR#' 804 (item n + 4 for action n, a group's own label as
// it is); the word alone when the stack is empty or the action has no name.
inline constexpr int16_t kUndoActionTexts = 804;
std::u16string UndoMenuText(const UndoLayout& undo, bool redo);
