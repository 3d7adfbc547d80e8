// Key and mouse state over the host's input state.
#include "framework/windows/KeyState.h"

#include "host/InputState.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cstring>

namespace {

enum : uint8_t {
    kKeyCommand = 55,
    kKeyShift = 56,
    kKeyCapsLock = 57,
    kKeyOption = 58,
    kKeyControl = 59,
};

void SetKeyBit(uint8_t map[16], uint8_t code, bool down)
{
    if (down)
        map[code / 8] |= uint8_t(1u << (code % 8));
}

bool KeyBit(uint8_t code)
{
    uint8_t map[16];
    ReadKeyMap(map);
    return (map[code / 8] & (1u << (code % 8))) != 0;
}

} // namespace

PointerServices& ThePointerServices()
{
    static PointerServices services;
    return services;
}

void ReadKeyMap(uint8_t map[16])
{
    std::memset(map, 0, 16);
    // No key of the host plays command; the Windows key is the window manager's.
    SetKeyBit(map, kKeyShift, HostInputIsKeyDown(kHostKeyShift));
    SetKeyBit(map, kKeyCapsLock, HostInputIsLockOn(kHostKeyCapsLock));
    SetKeyBit(map, kKeyOption, HostInputIsKeyDown(kHostKeyAlt));
    SetKeyBit(map, kKeyControl, HostInputIsKeyDown(kHostKeyControl));
}

bool IsMouseButtonDown()
{
    return HostInputIsKeyDown(kHostKeyLeftButton) || HostInputIsKeyDown(kHostKeyRightButton);
}

namespace {

TbPoint MouseGlobal()
{
    int32_t x = 0, y = 0;
    HostInputGetPointer(x, y);
    return { int16_t(y), int16_t(x) };
}

} // namespace

bool ReadMouseAndButton(TbPort* port, TbPoint* point)
{
    if (port != nullptr)
        TbPortSetCurrent(port);
    if (point != nullptr) {
        *point = MouseGlobal();
        TbPortGlobalToLocal(point);
    }
    return IsMouseButtonDown();
}

bool IsControlKeyDown() { return HostInputIsKeyDown(kHostKeyControl); }

bool IsShiftKeyDown() { return KeyBit(kKeyShift); }

bool IsOptionKeyDown() { return KeyBit(kKeyOption); }

bool IsControlClick(const TbEventRecord& event)
{
    return event.what == kEventMouseDown && (event.modifiers & kModifierControl) != 0;
}

bool IsMenuBarClick(const TbEventRecord& event, TbWindow** window)
{
    if (window != nullptr)
        *window = nullptr;
    if (event.what != kEventMouseDown)
        return false;
    if (TbWindowFindAtPoint(event.where, nullptr) != kTbInMenuBar)
        return false;
    const PointerServices& services = ThePointerServices();
    if (window != nullptr && services.eventTargetWindow != nullptr)
        *window = services.eventTargetWindow(event);
    return true;
}

void SetCursorUnlessOverOtherWindow(const TbCursor* cursor, TbWindow* window)
{
    TbCursor copy = cursor != nullptr ? *cursor : ArrowCursor();
    const PointerServices& services = ThePointerServices();
    if (window != nullptr) {
        TbWindow* under = nullptr;
        TbWindowFindAtPoint(MouseGlobal(), &under);
        if (under != nullptr && under != window && services.windowFlag != nullptr && services.windowFlag(under) != 0)
            return;
    }
    if (services.setCursor != nullptr)
        services.setCursor(copy);
    else if (cursor == nullptr)
        TbCursorSetNumbered(0);
}

const TbCursor& ArrowCursor()
{
    static const TbCursor arrow = {
        { 0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600,
          0x0300, 0x0300, 0x0000 },
        { 0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0, 0xFFE0, 0xFE00, 0xEF00, 0xCF00,
          0x8780, 0x0780, 0x0380 },
        { 1, 1 },
    };
    return arrow;
}
