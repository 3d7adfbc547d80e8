// The state of the keyboard and the mouse as the program reads it between events:
// which keys and buttons are down, the lock keys, the pointer's screen position.
// The window layer feeds it from its input events; with no window every key and
// button is up, no lock is on and the pointer rests at 0,0.
//
// Keys are numbered by the program's virtual-key codes (0..255): 1 left button, 2
// right button, 4 middle button, 16 shift, 17 control, 18 alt, 20 caps lock, 144
// num lock, 160..165 the left and right shift, control and alt keys.
#pragma once

#include <cstdint>

enum : uint8_t {
    kHostKeyLeftButton = 1,
    kHostKeyRightButton = 2,
    kHostKeyMiddleButton = 4,
    kHostKeyShift = 16,
    kHostKeyControl = 17,
    kHostKeyAlt = 18,
    kHostKeyCapsLock = 20,
    kHostKeyNumLock = 144,
    kHostKeyLeftShift = 160,
    kHostKeyRightShift = 161,
    kHostKeyLeftControl = 162,
    kHostKeyRightControl = 163,
    kHostKeyLeftAlt = 164,
    kHostKeyRightAlt = 165,
};

// A key or button goes down or up. The sided modifier keys move their common key
// too (either shift down means shift is down). Pressing a lock key toggles its lock.
void HostInputSetKey(uint8_t key, bool down);
bool HostInputIsKeyDown(uint8_t key);
// The lock of caps lock or num lock (false for other keys).
bool HostInputIsLockOn(uint8_t key);
void HostInputSetLock(uint8_t key, bool on);
// The whole table, 256 bytes: bit 7 down, bit 0 toggled.
void HostInputGetKeyboardState(uint8_t state[256]);

void HostInputSetPointer(int32_t x, int32_t y);
void HostInputGetPointer(int32_t& x, int32_t& y);

// Every key and button up, no lock on, the pointer at 0,0 (the state without a window).
void HostInputReset();
