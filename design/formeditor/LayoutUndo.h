// The form editor's undo commands of list boxes.
#pragma once

#include "design/formeditor/FormResource.h"
#include "toolbox/Types.h"

class ListBoxObject;

// The whole column set of a list box, as its grid view streams itself; undoing puts it
// back and makes the sub-objects again.
class UndoListBoxColumnsCountCmd : public UndoCmd {
public:
    explicit UndoListBoxColumnsCountCmd(ListBoxObject* listBox);
    ~UndoListBoxColumnsCountCmd() override;
    UndoListBoxColumnsCountCmd(const UndoListBoxColumnsCountCmd&) = delete;
    UndoListBoxColumnsCountCmd& operator=(const UndoListBoxColumnsCountCmd&) = delete;
    // Puts the captured columns back; false when nothing was captured.
    bool Undo();
    // Captures the columns as they are now, then puts the captured ones back.
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    ListBoxObject* ListBox() const { return fListBox; }

private:
    ListBoxObject* fListBox;
    Handle fColumns = nullptr;
};
