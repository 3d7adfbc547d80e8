// The commands that post keyboard, mouse and other events into a process's queue,
// read the mouse and the modifier keys, set the cursor and sound the beep.
#pragma once

#include <cstdint>

struct TbEventRecord;

// The key message of a posted key: the character's low 8 bits with key code 0 (the
// receiving side relies on the zero key code).
uint32_t PostedKeyMessage(int32_t character);

// Where a posted click lands: false when nothing is to be posted; else the target
// process and the global point. `process` 0 means none was given.
bool PostedClickTarget(int32_t x, int32_t y, int16_t process, bool global, int16_t& target, int16_t& h, int16_t& v);

void InstallEventCommands();
