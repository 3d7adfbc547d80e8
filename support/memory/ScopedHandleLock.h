// Keeps a handle locked for a scope, so that its block stays put while its bytes are
// copied, and puts its earlier state back afterwards (a handle locked before stays
// locked). A null handle is left alone.
#pragma once

#include "toolbox/Memory.h"
#include "toolbox/Types.h"

#include <cstdint>

class ScopedHandleLock {
public:
    explicit ScopedHandleLock(Handle h) : fHandle(h)
    {
        if (fHandle != nullptr) {
            fState = TbHandleGetState(fHandle);
            TbHandleLock(fHandle);
        }
    }
    ~ScopedHandleLock()
    {
        if (fHandle != nullptr)
            TbHandleSetState(fHandle, fState);
    }
    ScopedHandleLock(const ScopedHandleLock&) = delete;
    ScopedHandleLock& operator=(const ScopedHandleLock&) = delete;

private:
    Handle fHandle;
    uint8_t fState = 0;
};
