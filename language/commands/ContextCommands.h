// The commands that let a method ask where it runs and what the structure and its
// tables' selections hold: the running method's name and parameter count, the count
// of tables, a table's name and field count, the size and position of a table's
// selection and its current record. StartLanguageRuntime installs them.
#pragma once

#include <cstdint>

void InstallContextCommands();
// The process the serial handler (171) runs in, 0 when none.
int16_t SerialHandlerProcess();

struct TbEventRecord;
// The values the event method reads before each call: the mouse point in the local
// coordinates of the window under it, that window's process and 1 for a mouse-down;
// otherwise the character code, or minus the key code for a function key (character
// 16); the modifiers.
struct EventCallValues {
    int32_t mouseX = 0, mouseY = 0, mouseProcess = 0, mouseDown = 0, keyCode = 0, modifiers = 0;
};
EventCallValues EventCallValuesOf(const TbEventRecord& event);
