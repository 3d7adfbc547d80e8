// The commands on language processes: starting one on a project method, its state,
// pausing, delaying and stopping it, finding processes and their names, the named
// semaphores, the process that locks a record, and executing a statement given as
// text. Process numbers are the scheduler's, from 1.
#pragma once

#include <cstdint>

// The marks the process-marking command sets (the program-wide one marks every process).
bool ProcessMarked(int16_t process);
// A statement given as text is being executed.
bool ExecutingText();

void InstallProcessCommands();
