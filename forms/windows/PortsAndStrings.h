// Small pieces the program's windows share: switching the current port and back, and
// conversions between C strings and Pascal strings (a length byte, then at most 255
// characters).
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

// The port that was current before a switch.
struct PortSwitch {
    TbPort* previous = nullptr;
};
// Notes the current port and makes `port` current when it is another one.
void SavePortAndSet(PortSwitch* record, TbPort* port);
// Makes the noted port current again.
void RestoreSavedPort(PortSwitch* record);

// out = n (cut to 0..255) and the first n bytes; out holds 256 bytes.
void MakePascalString(const void* bytes, int32_t n, StringPtr out);
// The characters and a zero byte into buffer (at least 256 bytes); a null buffer or a
// null string does nothing.
void PascalToCString(ConstStringPtr pstring, char* buffer);
// A zero-terminated string turned into a Pascal string in the same buffer: the
// characters move up one byte and the length goes first. A longer string is cut to
// 255 characters; nothing is written past the string's own terminator. Null stays null.
StringPtr CToPascalInPlace(char* string);

// The hook item views use where they answer yes by default.
bool AnswerTrue();
