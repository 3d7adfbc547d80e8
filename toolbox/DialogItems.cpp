/*
 * Keeps a dialog's item list and its queues of areas to redraw or erase. Items are numbered from
 * 1, and lookups by number go through TbDialogItemAt, which does the range check for get, set and
 * invalidate. Nothing is drawn here: areas are only appended to the dialog's lists.
 */
#include "toolbox/DialogItems.h"

#include <cstddef>
#include <cstdint>

namespace {

bool IsEmpty(const TbRect& r) { return r.bottom <= r.top || r.right <= r.left; }

} // namespace

int16_t TbDialogItemCount(const TbDialog* dialog)
{
    return dialog != nullptr ? int16_t(dialog->items.size()) : 0;
}

int16_t TbDialogItemAppend(TbDialog* dialog, int16_t kind, Handle handle, const TbRect& rect)
{
    // The cap keeps the new item's number within int16_t; a full list answers 0, as a null dialog
    // does.
    if (dialog == nullptr || dialog->items.size() >= size_t(INT16_MAX))
        return 0;
    TbDialogItem entry;
    entry.kind = kind;
    entry.handle = handle;
    entry.rect = rect;
    entry.controlRect = rect;
    dialog->items.push_back(entry);
    return int16_t(dialog->items.size());
}

// The pointer leads into the vector, so a later append may leave it dangling; look the item up
// again afterwards.
TbDialogItem* TbDialogItemAt(TbDialog* dialog, int16_t item)
{
    if (dialog == nullptr || item < 1 || size_t(item) > dialog->items.size())
        return nullptr;
    return &dialog->items[size_t(item) - 1];
}

bool TbDialogItemGet(TbDialog* dialog, int16_t item, int16_t* kind, Handle* handle, TbRect* rect)
{
    const TbDialogItem* entry = TbDialogItemAt(dialog, item);
    if (entry == nullptr)
        return false;
    if (kind != nullptr)
        *kind = entry->kind;
    if (handle != nullptr)
        *handle = entry->handle;
    if (rect != nullptr)
        *rect = entry->rect;
    return true;
}

bool TbDialogItemSet(TbDialog* dialog, int16_t item, int16_t kind, Handle handle, const TbRect& rect)
{
    TbDialogItem* entry = TbDialogItemAt(dialog, item);
    if (entry == nullptr)
        return false;
    // The enabled flag, controlRect and control pointer keep their values.
    entry->kind = kind;
    entry->handle = handle;
    entry->rect = rect;
    return true;
}

void TbDialogInvalidate(TbDialog* dialog, const TbRect& rect)
{
    if (dialog != nullptr && !IsEmpty(rect))
        dialog->invalidAreas.push_back(rect);
}

void TbDialogErase(TbDialog* dialog, const TbRect& rect)
{
    if (dialog != nullptr && !IsEmpty(rect))
        dialog->erasedAreas.push_back(rect);
}

// True means the item exists; an empty rectangle still queues nothing.
bool TbDialogItemInvalidate(TbDialog* dialog, int16_t item)
{
    const TbDialogItem* entry = TbDialogItemAt(dialog, item);
    if (entry == nullptr)
        return false;
    TbDialogInvalidate(dialog, entry->rect);
    return true;
}
