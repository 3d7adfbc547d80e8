// Makes another process the current one for the time of one operation, without a
// fiber switch: what reads the current process (its variables, its call chain, its
// record context and error state) then reads the target's. Made on the stack; the
// destructor puts everything back. While switched the process cannot yield.
#pragma once

#include "app/ProcessGlobals.h"

#include <cstdint>

class ATaskSwitcher {
public:
    // `process` 1-based. An ended process, or the current one, switches nothing.
    explicit ATaskSwitcher(int16_t process);
    ~ATaskSwitcher();
    ATaskSwitcher(const ATaskSwitcher&) = delete;
    ATaskSwitcher& operator=(const ATaskSwitcher&) = delete;

    // The target is a live process (switched into, or current already).
    bool Valid() const { return fValid; }
    bool Switched() const { return fSave.entered; }

private:
    WindowOwnerContext fSave;
    void* fVariableArea = nullptr;
    void* fLanguageState = nullptr;
    bool fValid = false;
    bool fNoYield = false;
};

// Switchers in effect now (nested ones count each).
int32_t TaskSwitchCount();
