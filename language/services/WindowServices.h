// What the method-code layer asks of the window layer: installing the program's
// window handlers for a kind of window ('DL7Q' for the internal dialogs), and whether
// the current process's progress windows are kept from showing (commands 175 and
// 181). The window layer fills it when it starts; until then nothing is installed and
// there are no progress windows to keep back.
#pragma once

#include "toolbox/Types.h"

#include <functional>

inline constexpr OSType kInternalDialogWindowKind = 0x444C3751; // 'DL7Q'

struct WindowServices {
    std::function<void(void* window, OSType kind)> AttachWindowKind = [](void*, OSType) {};
    std::function<void(bool suppressed)> SetProgressSuppressed = [](bool) {};
};
inline WindowServices gWindowServices;
