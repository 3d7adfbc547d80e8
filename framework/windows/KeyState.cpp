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

// Takes a fresh snapshot of the whole key map on each call, so two calls in a row can see
// different moments.
bool KeyBit(uint8_t code)
{
    uint8_t map[16];
    ReadKeyMap(map);
    return (map[code / 8] & (1u << (code % 8))) != 0;
}

} // namespace

PointerServices& ThePointerServices()
{
    // Built on the first call and then kept for the life of the program; hooks assigned through
    // the returned reference are seen by later callers.
    static PointerServices services;
    return services;
}

void ReadKeyMap(uint8_t map[16])
{
    TbKeyboardGetState(map);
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
    // TbPoint is filled with the vertical coordinate first, so y leads here.
    return { int16_t(y), int16_t(x) };
}

} // namespace

bool ReadMouseAndButton(TbPort* port, TbPoint* point)
{
    // The port has to be current before the conversion below, which works in the current port's
    // coordinates. With a null port the caller's current port is used.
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
    // Cleared before the early returns, so a caller that gets false never reads a stale window.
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
    // A null cursor becomes the arrow here, while the pointer itself is still needed below to tell
    // whether the arrow was asked for.
    TbCursor copy = cursor != nullptr ? *cursor : ArrowCursor();
    const PointerServices& services = ThePointerServices();
    if (window != nullptr) {
        TbWindow* under = nullptr;
        TbWindowFindAtPoint(MouseGlobal(), &under);
        if (under != nullptr && under != window && services.windowFlag != nullptr && services.windowFlag(under) != 0)
            return;
    }
    // Without the hook a specific cursor is ignored and the present one stays.
    if (services.setCursor != nullptr)
        services.setCursor(copy);
    else if (cursor == nullptr)
        TbCursorSetNumbered(0);
}

const TbCursor& ArrowCursor()
{
    return TbCursorArrow();
}
