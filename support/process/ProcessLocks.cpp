// The nesting counter and the UI lock.
#include "support/process/ProcessLocks.h"

#include "support/services/RemainingHelperServices.h"

namespace {

// Holds a counter that decrementing does not take below zero, and a lock made of a holder and a
// depth. Acquiring yields until the lock is free or already the caller's. Without a window
// context, acquiring and releasing do nothing.
int16_t gNesting = 0;
int16_t gUiLockHolder = 0;
int16_t gUiLockCount = 0;

} // namespace

int16_t IncrementProcessNesting() { return ++gNesting; }
int16_t DecrementProcessNesting() { return gNesting > 0 ? --gNesting : 0; }
int16_t ProcessNesting() { return gNesting; }
void SetProcessNesting(int16_t value) { gNesting = value; }

void AcquireUiLock()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    if (!s.HasWindowContext())
        return;
    int16_t me = s.CurrentProcess();
    while (gUiLockHolder != 0 && gUiLockHolder != me)
        s.YieldProcess();
    gUiLockHolder = me;
    ++gUiLockCount;
}

void ReleaseUiLock()
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    if (!s.HasWindowContext() || gUiLockHolder != s.CurrentProcess() || gUiLockCount == 0)
        return;
    // After two acquires the first release only lowers the depth; the second frees the lock and
    // may yield.
    if (--gUiLockCount == 0) {
        gUiLockHolder = 0;
        if (s.TimeSliceOver())
            s.YieldProcess();
    }
}

int16_t UiLockHolder() { return gUiLockHolder; }
