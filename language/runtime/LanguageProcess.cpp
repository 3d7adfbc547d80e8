#include "language/runtime/LanguageProcess.h"

#include "app/ProcessGlobals.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/RuntimeServices.h"
#include "language/runtime/Variables.h"

#include <cstring>

namespace {

LanguageProcessState gMainState;
LanguageProcessState* gLive = &gMainState;
V7QVariables* gInterprocess = nullptr;
LanguageErrorHook gErrorHook;

void ReleaseState(LanguageProcessState* state)
{
    if (state->processTable)
        state->processTable->Release();
    state->processTable = nullptr;
}

// The slot copy holds the process's own state object; the main fiber keeps gMainState.
void SaveState(void* copy)
{
    std::memcpy(copy, &gLive, sizeof gLive);
    gLive = &gMainState;
}

void RestoreState(const void* copy)
{
    LanguageProcessState* state;
    std::memcpy(&state, copy, sizeof state);
    if (!state)
        state = new LanguageProcessState;
    gLive = state;
}

void FreeState(void* copy)
{
    LanguageProcessState* state;
    std::memcpy(&state, copy, sizeof state);
    if (!state)
        return;
    if (gLive == state)
        gLive = &gMainState;
    ReleaseState(state);
    delete state;
}

}  // namespace

LanguageProcessState& CurrentLanguageProcess() { return *gLive; }

V7QVariables* ProcessVariables()
{
    LanguageProcessState& state = CurrentLanguageProcess();
    if (!state.processTable)
        state.processTable = new V7QVariables;
    return state.processTable;
}

V7QVariables* InterprocessVariables()
{
    if (!gInterprocess)
        gInterprocess = new V7QVariables;
    return gInterprocess;
}

void ReleaseLanguageGlobals()
{
    if (gInterprocess)
        gInterprocess->Release();
    gInterprocess = nullptr;
    ReleaseState(&gMainState);
    gMainState = LanguageProcessState{};
}

LanguageErrorHook& TheLanguageErrorHook() { return gErrorHook; }

namespace {
void Raise(int16_t code, int16_t osError, bool silent)
{
    LanguageProcessState& state = CurrentLanguageProcess();
    state.stopCode = code;
    state.lastLanguageError = code;
    Switched().languageError = code;
    if (gErrorHook.raised)
        gErrorHook.raised(code, osError, silent);
}
}  // namespace

void RaiseLanguageError(int16_t code, int16_t osError) { Raise(code, osError, false); }
void RaiseSilentLanguageError(int16_t code, int16_t osError) { Raise(code, osError, true); }

void StartLanguageRuntime()
{
    ProcessGlobalSlot slot;
    slot.name = "language";
    slot.size = sizeof(LanguageProcessState*);
    slot.save = SaveState;
    slot.restore = RestoreState;
    slot.free = FreeState;
    RegisterProcessGlobalSlot(slot);
    gRuntimeServices.ClearValue = [](ValueCell& cell) {
        static_assert(sizeof(ValueCell) == sizeof(LanguageValueRecord), "the cell is a full value record");
        LanguageValueRecord value;
        std::memcpy(value.Bytes(), cell.bytes, sizeof cell.bytes);
        ClearValue(value);
        std::memset(cell.bytes, 0, sizeof cell.bytes);
        cell.SetKind(kLvUndefined);
    };
}
