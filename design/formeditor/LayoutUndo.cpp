/*
 * Undoes a column change in a list box by holding the box's streamed grid view from construction
 * on and restoring it later.
 */
#include "design/formeditor/LayoutUndo.h"

#include "design/formobjects/ListBoxObject.h"
#include "toolbox/Memory.h"

#include <new>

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

UndoCmd* UndoListBoxColumnsCountCmd::Apply(LayoutEditor&, bool makeInverse)
{
    // Taken before Undo replaces the columns; captured afterwards, the inverse would hold the
    // restored state and redo nothing.
    UndoCmd* inverse = makeInverse && fListBox ? new (std::nothrow) UndoListBoxColumnsCountCmd(fListBox) : nullptr;
    Undo();
    return inverse;
}
