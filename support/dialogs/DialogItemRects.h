// Dialog items' rectangles and their controls.
#pragma once

#include "toolbox/DialogItems.h"
#include "toolbox/Types.h"

#include <cstdint>

// Each answers false for a dialog item that does not exist (nothing changed).
bool SetDialogItemRect(TbDialog* dialog, int16_t item, const TbRect& rect);
bool GetDialogItemRect(TbDialog* dialog, int16_t item, TbRect* rect);
// Erases and invalidates the old rectangle, then sets and invalidates the new one; a
// control item's control follows when its position or size changed.
bool MoveDialogItem(TbDialog* dialog, int16_t item, const TbRect& rect);
bool InvalidateDialogItem(TbDialog* dialog, int16_t item);
// True for a control item whose control's highlight is 0; false for every other item
// and for a control item without a control.
bool DialogControlActive(TbDialog* dialog, int16_t item);
