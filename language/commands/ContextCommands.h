// The commands that let a method ask where it runs and what the structure and its
// tables' selections hold: the running method's name and parameter count, the count
// of tables, a table's name and field count, the size and position of a table's
// selection and its current record. StartLanguageRuntime installs them.
#pragma once

#include <cstdint>

void InstallContextCommands();
// The process the serial handler (171) runs in, 0 when none.
int16_t SerialHandlerProcess();
