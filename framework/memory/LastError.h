// The last error and the memory-alert flag of the current language process.
//
// LastError is the one word through which the application reports a failure far from
// where it happened: every handle and resource wrapper stores the layer's result code
// in it (also on success), and many other places store their own codes. 0 is success;
// the codes are the toolbox layer's (memory, resources) and the design storage's.
//
// Both values belong to the running process: the scheduler saves them when it leaves a
// process and puts them back when it resumes one, so they are reached only through
// these functions.
#pragma once

#include "toolbox/Types.h"

OSErr LastError();
void SetLastError(OSErr code);

// While false, the memory-shortage handler frees caches but never gives up the
// reserve and never shows the memory alert. True at start-up.
bool MemoryAlertAllowed();
void SetMemoryAlertAllowed(bool allowed);

// What the scheduler keeps for each process.
struct ProcessMemoryGlobals {
    OSErr lastError = 0;
    bool memoryAlertAllowed = true;
};
ProcessMemoryGlobals SaveProcessMemoryGlobals();
void RestoreProcessMemoryGlobals(const ProcessMemoryGlobals& saved);
