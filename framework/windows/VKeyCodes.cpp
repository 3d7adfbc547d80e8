/*
 * Translates Windows virtual keys into the framework's key codes and turns key event records into
 * the same codes. FrameworkKeyCode is the forward mapping; CodeTable runs it over the virtual keys
 * once, on first use, to build the reverse table that EventKeyCode indexes with the record's
 * second byte. ShortcutLetter does not use the table and works from the character byte and the
 * modifiers.
 */
#include "framework/windows/VKeyCodes.h"

#include "framework/windows/VNativeEvent.h"

#include <array>

int32_t FrameworkKeyCode(uint32_t vk)
{
    switch (vk) {
    case 3: return kKeyCancel;
    case 8: return kKeyBackspace;
    case 9: return kKeyTab;
    case 12: case 46: return kKeyDelete;
    case 13: return kKeyReturn;
    case 16: case 160: case 161: return kKeyShift;
    case 17: case 162: case 163: return kKeyControl;
    case 19: return kKeyPause;
    case 27: return kKeyEscape;
    case 32: return kKeySpace;
    case 33: return kKeyPageUp;
    case 34: return kKeyPageDown;
    case 35: return kKeyEnd;
    case 36: return kKeyHome;
    case 37: return kKeyLeft;
    case 38: return kKeyUp;
    case 39: return kKeyRight;
    case 40: return kKeyDown;
    case 42: return kKeyPrint;
    case 43: return kKeyEnter;
    case 45: return kKeyInsert;
    case 47: return kKeyHelp;
    // The keypad operators give their ASCII characters: 42 is '*', 43 '+', 45 '-', 46 '.' and 47
    // '/'.
    case 106: return 42;
    case 107: return 43;
    case 109: return 45;
    case 110: return 46;
    case 111: return 47;
    default: break;
    }
    if ((vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90))
        return int32_t(vk);
    if (vk >= 96 && vk <= 105)
        return kKeyPad0 + int32_t(vk - 96);
    if (vk >= 112 && vk <= 123)
        return kKeyF1 + int32_t(vk - 112);
    return 0;
}

namespace {

// The layer's key code back to the virtual key that gives it (the first one listed).
const std::array<int32_t, 256>& CodeTable()
{
    static const std::array<int32_t, 256> table = [] {
        std::array<int32_t, 256> t {};
        // Counting down lets the lowest virtual key win where several share a code, because a
        // later write replaces an earlier one.
        for (uint32_t vk = 127; vk > 0; --vk) {
            const uint8_t code = VirtualKeyCode(vk);
            if (VirtualKeyEntry(vk) != 0 && FrameworkKeyCode(vk) != 0)
                t[code] = FrameworkKeyCode(vk);
        }
        return t;
    }();
    return table;
}

} // namespace

char ShortcutLetter(const TbEventRecord& event)
{
    if (!(event.modifiers & (kModifierCommand | kModifierControl)))
        return 0;
    const uint8_t c = uint8_t(event.message & 0xFF);
    // Ctrl+V arriving as 22 gives 22 + 97 - 1 = 118, which is 'v'.
    if ((event.modifiers & kModifierControl) && c >= 1 && c <= 26)
        return char(c + 'a' - 1);
    // Setting bit 0x20 lowers 'K' (0x4B) to 'k' (0x6B) and leaves digits as they are.
    return char(c | 0x20);
}

int32_t EventKeyCode(const TbEventRecord& event)
{
    const uint8_t code = uint8_t(event.message >> 8);
    // The keypad's Enter is key code 76, which no virtual key of the table gives.
    if (code == 76)
        return kKeyEnter;
    return CodeTable()[code];
}
