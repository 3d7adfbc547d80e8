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

// The application's semaphore list, when it is there: the calls above then use it.
struct SemaphoreServices {
    bool (*set)(ConstStringPtr name, int32_t ticks) = nullptr;
    void (*clear)(ConstStringPtr name) = nullptr;
    void (*clearAll)() = nullptr;
};
SemaphoreServices& TheSemaphoreServices();
