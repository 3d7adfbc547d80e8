// What the method-code layer asks of the window layer: installing the program's
// window handlers for a kind of window ('DL7Q' for the internal dialogs). The window
// layer fills it when it starts; until then nothing is installed.
#pragma once

#include "toolbox/Types.h"

#include <functional>

inline constexpr OSType kInternalDialogWindowKind = 0x444C3751; // 'DL7Q'

struct WindowServices {
    std::function<void(void* window, OSType kind)> AttachWindowKind = [](void*, OSType) {};
};
inline WindowServices gWindowServices;
