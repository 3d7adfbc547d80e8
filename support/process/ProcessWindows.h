// Whose a window is: the front process window and dialog-like windows.
#pragma once

#include "support/services/RemainingHelperServices.h"

// False while quitting; for null whether the front window is the current process's;
// else whether `window` is the first visible window that belongs to a process.
bool IsFrontProcessWindow(void* window);

// False for a window without an entry and for entry kinds 2, 3 and 8; else the form
// context's flag when there is one, the entry's flag otherwise.
bool IsDialogLikeWindow(void* window);
