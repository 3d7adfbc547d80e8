// The form editor's undo records of deleted and created objects.
#pragma once

#include "design/formeditor/FormResource.h"

// A deleted object, kept alive by the command until it is put back or the command
// goes; undoing puts it back after the object that preceded it, in its group when it
// had one.
class UndoDeleteCmd : public UndoCmd {
public:
    UndoDeleteCmd(LayoutObject* object, LayoutEditor* editor, LayoutObject* previous, LayoutObject* group = nullptr);
    ~UndoDeleteCmd() override;
    UndoDeleteCmd(const UndoDeleteCmd&) = delete;
    UndoDeleteCmd& operator=(const UndoDeleteCmd&) = delete;
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    // The deleted object's method waits for deletion (event 0 on the undo side aside).
    void Notify(int16_t event, bool onUndoStack) override;
    LayoutObject* Object() const { return fObject; }

private:
    LayoutObject* fObject;
    LayoutEditor* fEditor;
    LayoutObject* fPrevious;
    LayoutObject* fGroup;
};

// A created object: undoing takes it off its page (or out of its group) again.
class UndoCreateObjectCmd : public UndoCmd {
public:
    UndoCreateObjectCmd(LayoutObject* object, LayoutEditor* editor);
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    LayoutObject* Object() const { return fObject; }

private:
    LayoutObject* fObject;
    LayoutEditor* fEditor;
};

inline constexpr int16_t kClearUndoAction = 1;
// Told to every command when the form is saved.
inline constexpr int16_t kUndoEventSaved = 2;
