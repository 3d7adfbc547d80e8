// The least dialog record of the toolbox layer: its items (kind, rectangle, handle,
// enabled flag) and the areas invalidated or erased since the window layer last
// redrew it. Drawing and event handling come with the dialog layer.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Item kinds; 4-7 are controls.
enum : int16_t {
    kTbItemUser = 0,
    kTbItemButton = 4,
    kTbItemCheckBox = 5,
    kTbItemRadioButton = 6,
    kTbItemResourceControl = 7,
    kTbItemStaticText = 8,
    kTbItemEditText = 16,
    kTbItemIcon = 32,
    kTbItemPicture = 64,
    kTbItemDisabled = 128, // added to a kind: the item takes no clicks
};

inline bool TbDialogItemIsControl(int16_t kind)
{
    int16_t k = int16_t(kind & 0x7F);
    return k >= kTbItemButton && k <= kTbItemResourceControl;
}

// A control item points at its control (not owned); the control record keeps no
// rectangle yet, so the item carries the control's rectangle.
struct TbDialogItem {
    int16_t kind = kTbItemUser;
    TbRect rect = {0, 0, 0, 0};
    Handle handle = nullptr; // not owned
    bool enabled = true;
    TbRect controlRect = {0, 0, 0, 0};
    TbControl* control = nullptr;
};

struct TbWindow;

struct TbDialog {
    std::vector<TbDialogItem> items;   // item n is items[n - 1]
    TbWindow* window = nullptr;        // the dialog's window (not owned), when it has one
    std::vector<TbRect> invalidAreas;  // to redraw
    std::vector<TbRect> erasedAreas;   // to clear to the background first
};

int16_t TbDialogItemCount(const TbDialog* dialog);
// Appends an item; answers its number (from 1), 0 for a null dialog.
int16_t TbDialogItemAppend(TbDialog* dialog, int16_t kind, Handle handle, const TbRect& rect);
// The item or null when the number is out of range.
TbDialogItem* TbDialogItemAt(TbDialog* dialog, int16_t item);
// False (outs untouched) for an item that does not exist; any out may be null.
bool TbDialogItemGet(TbDialog* dialog, int16_t item, int16_t* kind, Handle* handle, TbRect* rect);
bool TbDialogItemSet(TbDialog* dialog, int16_t item, int16_t kind, Handle handle, const TbRect& rect);
// Records the area for the next redraw; empty rectangles are skipped.
void TbDialogInvalidate(TbDialog* dialog, const TbRect& rect);
void TbDialogErase(TbDialog* dialog, const TbRect& rect);
bool TbDialogItemInvalidate(TbDialog* dialog, int16_t item);
