/*
 * Swaps scheduler, variable and language state for another process's on construction and restores
 * it on destruction. fSave.entered tells the destructor whether there is anything to undo.
 */
#include "design/debugger/TaskSwitcher.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "language/runtime/LanguageProcess.h"

namespace {
int32_t gSwitches = 0;
}

ATaskSwitcher::ATaskSwitcher(int16_t process)
{
    const ProcessEntry* e = ProcessEntryOf(process);
    if (!e || !e->alive || e->finished)
        return;
    fValid = true;
    if (process == Sched().current)
        return;
    fVariableArea = ::Switched().variableArea;
    fLanguageState = gRunningLanguageState;
    EnterProcessContext(fSave, process);
    if (!fSave.entered)
        return;
    // The language state is looked up by the current number again.
    gRunningLanguageState = nullptr;
    ++gSwitches;
    // The former value is kept, so when a nested switcher ends, yielding stays off for the outer
    // one.
    fNoYield = Sched().noYield;
    Sched().noYield = true;
}

ATaskSwitcher::~ATaskSwitcher()
{
    if (!fSave.entered)
        return;
    LeaveWindowOwnerContext(fSave);
    ::Switched().variableArea = fVariableArea;
    gRunningLanguageState = static_cast<LanguageProcessState*>(fLanguageState);
    Sched().noYield = fNoYield;
    --gSwitches;
}

int32_t TaskSwitchCount() { return gSwitches; }
