// The end of a process: everything its per-process record holds is given back, in a
// fixed order and without yielding, before the record's slot is reused. The process
// table entry is released separately by the scheduler after the last switch.
#pragma once

#include <cstdint>

// Does nothing for 0, an unknown number, or a record already ending.
void CleanUpEndingProcess(int16_t process);
// The current process's end (the application's hook).
void CleanUpCurrentProcess();
void InstallProcessEnd();
