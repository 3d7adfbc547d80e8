// The language's named semaphores.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// Semaphores: true when another process holds the name (after waiting up to `ticks`).
bool AcquireSemaphore(ConstStringPtr name, int32_t ticks);
bool AcquireSemaphoreNamed(ConstStringPtr name, int32_t ticks);
void ReleaseSemaphoreNamed(ConstStringPtr name);
// The name cut to 31 characters (30 when the 31st would split a two-byte character).
void CutSemaphoreName(ConstStringPtr name, StringPtr out);
// Forgets every semaphore (tests, and the end of a session).
void ClearSemaphores();
