// Two window helpers kept with the data log code for the subsystems that share them:
// the whole content of a window redrawn at its next update, and one turn of an
// internal dialog's modal loop for a caller that loops over it.
#pragma once

#include "forms/entry/DialogRun.h"

#include <cstdint>

struct TbPort;

// The port's own rectangle joins the window's pending update (a window is its port).
void InvalidatePortRect(TbPort* port);

// RunDialogLoop without an event callback: non-zero when an object ended the dialog,
// 0 when the loop returned for the caller to look at the dialog's values and call
// again. `endingName` (32 bytes, Pascal) gets the object that ended the loop.
uint8_t RunDialogLoopPlain(DialogHandle dialog, StringPtr endingName, bool* cancelled);
