#include "design/formeditor/UndoRecords.h"

#include <new>

UndoDeleteCmd::UndoDeleteCmd(LayoutObject* object, LayoutEditor* editor, LayoutObject* previous)
    : fObject(object), fEditor(editor), fPrevious(previous)
{
}

UndoDeleteCmd::~UndoDeleteCmd() { delete fObject; }

UndoCmd* UndoDeleteCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    if (!fObject)
        return nullptr;
    LayoutObject* object = fObject;
    fObject = nullptr;
    editor.InsertObjectAfter(object, fPrevious);
    editor.InvalidateArea();
    return makeInverse ? new (std::nothrow) UndoCreateObjectCmd(object, &editor) : nullptr;
}

void UndoDeleteCmd::Notify(int16_t event, bool onUndoStack)
{
    if (event == 0 && onUndoStack)
        return;
    if (fObject && fEditor && fObject->GetMethodNumber() != 0)
        fEditor->QueueMethodDeletion(fObject->GetMethodNumber());
}

UndoCreateObjectCmd::UndoCreateObjectCmd(LayoutObject* object, LayoutEditor* editor) : fObject(object), fEditor(editor) {}

UndoCmd* UndoCreateObjectCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    if (!fObject)
        return nullptr;
    LayoutObject* previous = fObject->GetPrevious();
    editor.UnlinkObject(fObject);
    editor.InvalidateArea();
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoDeleteCmd(fObject, &editor, previous) : nullptr;
    // Without an inverse to keep it, the object goes with the step.
    if (!inverse)
        delete fObject;
    fObject = nullptr;
    return inverse;
}

bool LayoutEditor::ClearSelection()
{
    std::vector<LayoutObject*> selected;
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected)
            selected.push_back(o);
    if (selected.empty())
        return false;
    if (!editable) {
        Beep();
        return false;
    }
    fUndo.BeginGroup(kClearUndoAction);
    for (LayoutObject* o : selected) {
        LayoutObject* previous = o->GetPrevious();
        UnlinkObject(o);
        o->fSelected = 0;
        auto* command = new (std::nothrow) UndoDeleteCmd(o, this, previous);
        if (command)
            fUndo.AddCommand(command);
        else
            delete o;
    }
    modified = true;
    ++changeCount;
    InvalidateArea();
    return true;
}
