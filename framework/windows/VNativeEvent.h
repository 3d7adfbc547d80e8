// VNativeEvent: an event built from the host's window messages (host/Display.h), with
// the messages it came from: the key down, key up, character, button down, button up
// and double-click message (message 0 when absent). The translation turns the
// messages into the toolbox event record that frames read.
#pragma once

#include "framework/windows/EventServices.h"
#include "host/Display.h"

#include <cstdint>

// The virtual-key table: for virtual keys 0 to 127 the fallback character (low byte)
// and the key code (high byte); 0 for a key not listed.
uint16_t VirtualKeyEntry(uint32_t virtualKey);
// The key code of a virtual key (127 above the table).
uint8_t VirtualKeyCode(uint32_t virtualKey);
// The modifier bits of the keyboard as it is now (command for Ctrl, option for Alt).
uint16_t CurrentEventModifiers();
// The event record of a message and the message that follows it (a key down is paired
// with its character); false for a message that makes no event.
bool TranslateHostMessage(const HostMessage& message, const HostMessage* next, TbEventRecord& record);
// The same as the events to post: a typed character beyond U+FFFF that the Mac set
// lacks is two records, the second carrying the low unit of its surrogate pair
// (TbEventWideUnit). Answers how many records were made (0 to 2).
int TranslateHostMessageUnits(const HostMessage& message, const HostMessage* next, TbEventRecord records[2]);

class VNativeEvent : public V7QEvent {
public:
    VNativeEvent(const HostMessage& message, const HostMessage* next);

    const HostMessage& KeyDownMessage() const { return fKeyDown; }
    const HostMessage& KeyUpMessage() const { return fKeyUp; }
    const HostMessage& CharMessage() const { return fChar; }
    const HostMessage& ButtonDownMessage() const { return fButtonDown; }
    const HostMessage& ButtonUpMessage() const { return fButtonUp; }
    const HostMessage& DoubleClickMessage() const { return fDoubleClick; }

private:
    static TbEventRecord Translate(const HostMessage& message, const HostMessage* next);

    HostMessage fKeyDown, fKeyUp, fChar, fButtonDown, fButtonUp, fDoubleClick;
};
