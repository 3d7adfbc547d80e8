/*
 * Moves a form object between the form and the undo history with two commands that are each
 * other's inverse. Undoing a deletion links the object back and returns a create record; undoing a
 * creation unlinks it and returns a delete record. The delete record owns the object while it is
 * off the form; a create record only points at it.
 */
#include "design/formeditor/UndoRecords.h"

#include <new>

UndoDeleteCmd::UndoDeleteCmd(LayoutObject* object, LayoutEditor* editor, LayoutObject* previous, LayoutObject* group)
    : fObject(object), fEditor(editor), fPrevious(previous), fGroup(group)
{
}

UndoDeleteCmd::~UndoDeleteCmd() { delete fObject; }

UndoCmd* UndoDeleteCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    if (!fObject)
        return nullptr;
    LayoutObject* object = fObject;
    // Cleared before the object is linked back, or the destructor would delete an object the form
    // holds again.
    fObject = nullptr;
    if (fGroup) {
        object->SetParent(fGroup);
        editor.InsertChildAfter(fGroup, object, fPrevious);
    } else {
        editor.InsertObjectAfter(object, fPrevious);
    }
    editor.InvalidateArea();
    return makeInverse ? new (std::nothrow) UndoCreateObjectCmd(object, &editor) : nullptr;
}

void UndoDeleteCmd::Notify(int16_t event, bool onUndoStack)
{
    if (event == 0 && onUndoStack)
        return;
    if (fObject && fEditor && fObject->GetMethodNumber() != 0) {
        fEditor->QueueMethodDeletion(fObject->GetMethodNumber());
        // Saved without the object: its method goes with the save, and an undo after
        // it brings the object back without one.
        if (event == kUndoEventSaved)
            fObject->SetMethodNumber(0);
    }
}

UndoCreateObjectCmd::UndoCreateObjectCmd(LayoutObject* object, LayoutEditor* editor) : fObject(object), fEditor(editor) {}

UndoCmd* UndoCreateObjectCmd::Apply(LayoutEditor& editor, bool makeInverse)
{
    if (!fObject)
        return nullptr;
    // Read before UnlinkObject, because the inverse needs the place the object had in the form.
    LayoutObject* previous = fObject->GetPrevious();
    LayoutObject* group = fObject->GetParent();
    editor.UnlinkObject(fObject);
    editor.InvalidateArea();
    UndoCmd* inverse = makeInverse ? new (std::nothrow) UndoDeleteCmd(fObject, &editor, previous, group) : nullptr;
    // Without an inverse to keep it, the object goes with the step.
    if (!inverse)
        delete fObject;
    fObject = nullptr;
    return inverse;
}
