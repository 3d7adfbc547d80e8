// The framework's key codes: the codes that key handlers test, one per key whatever
// the keyboard. FrameworkKeyCode maps a Windows virtual key to its code (0 for a key
// without one); EventKeyCode reads the code of a key event record, whose second byte
// is the layer's key code of the virtual-key table (framework/windows/VNativeEvent.h).
#pragma once

#include "toolbox/Events.h"

#include <cstdint>

enum : int32_t {
    kKeyTab = 9,
    kKeyReturn = 13,
    kKeySpace = 32,
    kKeyPad0 = 128, // ... kKeyPad0 + 9
    kKeyHome = 138,
    kKeyEnd = 139,
    kKeyPageUp = 140,
    kKeyPageDown = 141,
    kKeyLeft = 142,
    kKeyRight = 143,
    kKeyUp = 144,
    kKeyDown = 145,
    kKeyControl = 146,
    kKeyShift = 148,
    kKeyBackspace = 149,
    kKeyDelete = 150,
    kKeyInsert = 151,
    kKeyEnter = 152,
    kKeyEscape = 153,
    kKeyHelp = 154,
    kKeyPrint = 155,
    kKeyCancel = 156,
    kKeyPause = 157,
    kKeyF1 = 158, // ... kKeyF1 + 11
};

int32_t FrameworkKeyCode(uint32_t virtualKey);
int32_t EventKeyCode(const TbEventRecord& event);
// The lower-case letter of a command or control shortcut (a Control chord may come as
// its control code, Ctrl+V as 22); 0 for a key without either modifier.
char ShortcutLetter(const TbEventRecord& event);
