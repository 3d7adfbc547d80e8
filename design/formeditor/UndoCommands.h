// The form editor's undo commands beyond the bounds and the deleted and created
// objects: the page's object order.
#pragma once

#include "design/formeditor/FormResource.h"

// The current page's top-level chain in order; applying relinks the page in that
// order (what puts objects in and out of the page on undo and redo).
class UndoObjOrder : public UndoCmd {
public:
    explicit UndoObjOrder(LayoutEditor& editor);
    ~UndoObjOrder() override;
    UndoObjOrder(const UndoObjOrder&) = delete;
    UndoObjOrder& operator=(const UndoObjOrder&) = delete;
    UndoCmd* Apply(LayoutEditor& editor, bool makeInverse) override;
    Handle Order() const { return fOrder; }

private:
    Handle fOrder = nullptr;
};
