#include "design/formeditor/LayoutUndo.h"

#include "design/formobjects/ListBoxObject.h"
#include "toolbox/Memory.h"

UndoListBoxColumnsCountCmd::UndoListBoxColumnsCountCmd(ListBoxObject* listBox)
    : fListBox(listBox), fColumns(listBox ? listBox->ViewStream() : nullptr)
{
}

UndoListBoxColumnsCountCmd::~UndoListBoxColumnsCountCmd()
{
    if (fColumns)
        TbHandleDispose(fColumns);
}

bool UndoListBoxColumnsCountCmd::Undo() { return fListBox && fColumns && fListBox->RestoreViewStream(fColumns); }
