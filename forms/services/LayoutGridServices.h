// What the list box's view in the form editor asks of the editor object that owns
// it (design/formobjects): the owner implements this and hands itself to the view.
// Header only.
#pragma once

#include <cstdint>

class LayoutGridOwner {
public:
    virtual ~LayoutGridOwner() = default;
    // Modes: 0 the range alone, 1 added, 2 removed; kinds: 1 columns, 2 headers.
    virtual void SelectSubObjects(int32_t from, int32_t count, int16_t mode, int16_t kind) = 0;
    // The sub-objects of a column moved from one place to another in the view.
    virtual void MoveColumnSubObjects(int32_t from, int32_t to) = 0;
    virtual void EditColumnMethod(int32_t column) = 0;
    // The context menu's commands 101 (insert), 102 (duplicate) and 103 (delete) at the
    // column, as one undo step.
    virtual void DoColumnCommand(int32_t command, int32_t column) = 0;
    // The editor's bookkeeping: the object changed, the property list opens, the
    // object's area is redrawn.
    virtual void NoteObjectChanged() = 0;
    virtual void OpenPropertyList() = 0;
    virtual void InvalidateInEditor() = 0;
};
