// Dialog item rectangles.
#include "support/dialogs/DialogItemRects.h"

// The item's kind and handle are read first because TbDialogItemSet takes them together with the
// rectangle; handing the same values back leaves the rectangle as the only change.
bool SetDialogItemRect(TbDialog* dialog, int16_t item, const TbRect& rect)
{
    int16_t kind = 0;
    Handle handle = nullptr;
    if (!TbDialogItemGet(dialog, item, &kind, &handle, nullptr))
        return false;
    return TbDialogItemSet(dialog, item, kind, handle, rect);
}

bool GetDialogItemRect(TbDialog* dialog, int16_t item, TbRect* rect)
{
    return rect != nullptr && TbDialogItemGet(dialog, item, nullptr, nullptr, rect);
}

bool MoveDialogItem(TbDialog* dialog, int16_t item, const TbRect& rect)
{
    TbDialogItem* entry = TbDialogItemAt(dialog, item);
    if (entry == nullptr)
        return false;
    // These two calls must come before SetDialogItemRect, while entry->rect still holds the old
    // place; afterwards the area to clean up would no longer be known.
    TbDialogErase(dialog, entry->rect);
    TbDialogInvalidate(dialog, entry->rect);
    SetDialogItemRect(dialog, item, rect);
    TbDialogInvalidate(dialog, rect);
    if (TbDialogItemIsControl(entry->kind)) {
        // The control keeps a rectangle of its own beside the item's, and it is written only when
        // one of the four edges differs.
        TbRect& control = entry->controlRect;
        if (control.top != rect.top || control.left != rect.left || control.bottom != rect.bottom ||
            control.right != rect.right)
            control = rect;
    }
    return true;
}

bool InvalidateDialogItem(TbDialog* dialog, int16_t item)
{
    return TbDialogItemInvalidate(dialog, item);
}

bool DialogControlActive(TbDialog* dialog, int16_t item)
{
    const TbDialogItem* entry = TbDialogItemAt(dialog, item);
    return entry != nullptr && TbDialogItemIsControl(entry->kind) && entry->control != nullptr &&
           entry->control->hilite == 0;
}
