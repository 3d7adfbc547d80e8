#include "framework/memory/LastError.h"

namespace {
// A plain global until processes exist; the scheduler switches it.
ProcessMemoryGlobals gCurrent;
} // namespace

OSErr LastError() { return gCurrent.lastError; }

void SetLastError(OSErr code) { gCurrent.lastError = code; }

bool MemoryAlertAllowed() { return gCurrent.memoryAlertAllowed; }

void SetMemoryAlertAllowed(bool allowed) { gCurrent.memoryAlertAllowed = allowed; }

ProcessMemoryGlobals SaveProcessMemoryGlobals() { return gCurrent; }

void RestoreProcessMemoryGlobals(const ProcessMemoryGlobals& saved) { gCurrent = saved; }
