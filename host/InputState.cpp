// One table of 256 key bytes (bit 7 down, bit 0 toggled) and the pointer position.
#include "host/InputState.h"

#include <cstring>

namespace {

uint8_t gKeys[256] = { };
int32_t gPointerX = 0;
int32_t gPointerY = 0;

constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;

bool IsLockKey(uint8_t key) { return key == kHostKeyCapsLock || key == kHostKeyNumLock; }

// The common key of a sided modifier, 0 for any other key.
uint8_t CommonKeyOf(uint8_t key)
{
    switch (key) {
    case kHostKeyLeftShift:
    case kHostKeyRightShift: return kHostKeyShift;
    case kHostKeyLeftControl:
    case kHostKeyRightControl: return kHostKeyControl;
    case kHostKeyLeftAlt:
    case kHostKeyRightAlt: return kHostKeyAlt;
    default: return 0;
    }
}

void SetDown(uint8_t key, bool down)
{
    gKeys[key] = uint8_t(down ? (gKeys[key] | kDown) : (gKeys[key] & ~kDown));
}

} // namespace

void HostInputSetKey(uint8_t key, bool down)
{
    const bool wasDown = (gKeys[key] & kDown) != 0;
    SetDown(key, down);
    if (down && !wasDown && IsLockKey(key))
        gKeys[key] ^= kToggled;
    const uint8_t common = CommonKeyOf(key);
    if (common != 0) {
        const uint8_t left = common == kHostKeyShift ? kHostKeyLeftShift
                             : common == kHostKeyControl ? kHostKeyLeftControl
                                                         : kHostKeyLeftAlt;
        SetDown(common, (gKeys[left] & kDown) != 0 || (gKeys[left + 1] & kDown) != 0);
    }
}

bool HostInputIsKeyDown(uint8_t key) { return (gKeys[key] & kDown) != 0; }

bool HostInputIsLockOn(uint8_t key) { return IsLockKey(key) && (gKeys[key] & kToggled) != 0; }

void HostInputSetLock(uint8_t key, bool on)
{
    if (IsLockKey(key))
        gKeys[key] = uint8_t(on ? (gKeys[key] | kToggled) : (gKeys[key] & ~kToggled));
}

void HostInputGetKeyboardState(uint8_t state[256]) { std::memcpy(state, gKeys, sizeof gKeys); }

void HostInputSetPointer(int32_t x, int32_t y)
{
    gPointerX = x;
    gPointerY = y;
}

void HostInputGetPointer(int32_t& x, int32_t& y)
{
    x = gPointerX;
    y = gPointerY;
}

void HostInputReset()
{
    std::memset(gKeys, 0, sizeof gKeys);
    gPointerX = 0;
    gPointerY = 0;
}
