// The per-process nesting counter and the UI lock.
#pragma once

#include <cstdint>

// Per-process nesting counter (the scheduler switches it with the process).
int16_t IncrementProcessNesting();
int16_t DecrementProcessNesting();
int16_t ProcessNesting();
void SetProcessNesting(int16_t value);

// A re-entrant lock of the current process; other processes wait and yield.
void AcquireUiLock();
void ReleaseUiLock();
int16_t UiLockHolder();
