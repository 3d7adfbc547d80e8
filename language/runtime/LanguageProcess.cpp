/*
 * Keeps the interpreter's state for each process and starts and ends the language runtime around
 * it. States are found by process number, with number 0 served by a static state and the others
 * made on first use; the running process's state is also kept in a pointer that a process switch
 * clears. A process's variables hang from its state, while the interprocess variables are one
 * table for the whole program, and both are made when first asked for. Errors are noted in the
 * running process's state and then handed to the hook that the interpreter installs.
 * StartLanguageRuntime registers the switch handling before anything relies on the kept pointer,
 * and ReleaseLanguageGlobals lets go of the shared data at the end.
 */
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/DisplayTitles.h"

#include "language/runtime/FieldConversion.h"
#include "language/runtime/RuntimeErrors.h"

#include "language/code/BitMask.h"
#include "language/code/CodeHelpers.h"
#include "language/code/CommandTips.h"
#include "language/code/FieldLists.h"
#include "language/code/FormulaEditor.h"
#include "language/runtime/DocumentSelection.h"
#include "engine/database/DatabaseOpen.h"
#include "language/code/MethodRetokeniser.h"
#include "language/code/MaintenanceMenu.h"
#include "language/code/StructureCheck.h"
#include "language/compiler/CompilerHost.h"
#include "language/runtime/TableContexts.h"

#include "language/code/ResourceListeners.h"
#include "language/code/TokensToText.h"
#include "language/commands/EngineReports.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/ArrayTransferCommands.h"
#include "language/commands/FunctionCommands.h"
#include "language/commands/QueryCommands.h"
#include "language/commands/SetCommands.h"
#include "language/commands/ListCommands.h"
#include "language/commands/ScreenCommands.h"
#include "language/commands/EventCommands.h"
#include "language/commands/SubrecordCommands.h"
#include "language/commands/UserCommands.h"
#include "language/commands/TextDateCommands.h"
#include "language/commands/SystemInfoCommands.h"
#include "language/commands/MenuItemCommands.h"
#include "language/commands/OperatorCommands.h"
#include "language/commands/AlertCommands.h"
#include "language/commands/ContextCommands.h"
#include "language/commands/BlobCommands.h"
#include "language/commands/ChannelCommands.h"
#include "language/commands/DocumentCommands.h"
#include "language/commands/PictureCommands.h"
#include "language/commands/ResourceCommands.h"
#include "language/commands/FileCommands.h"
#include "language/commands/GraphCommands.h"
#include "language/commands/SelectDocumentCommands.h"
#include "language/commands/ProcessCommands.h"
#include "language/commands/SystemServices.h"
#include "language/commands/VariableCommands.h"
#include "language/commands/QueryArrays.h"
#include "language/commands/RecordCommands.h"
#include "language/commands/StructureMethods.h"

#include "app/ApplicationStart.h"
#include "app/GlobalInit.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "engine/EngineLowerServices.h"
#include "language/services/InterpreterServices.h"
#include "language/runtime/InternalMethods.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/NamedConstants.h"
#include "language/runtime/RecordStack.h"
#include "support/services/RuntimeServices.h"
#include "language/runtime/Variables.h"

#include <cstring>
#include <map>

namespace {

// The state of process number 0. It is static and has no entry in gStates, so it is reset in place
// and not deleted.
LanguageProcessState gMainState;
// Each process's own state, by process number; made when the process first asks.
std::map<int16_t, LanguageProcessState*> gStates;
// The last state looked up: the interpreter asks for it on every line.
int16_t gCachedNumber = 0;
// Valid together with gCachedNumber: while this is null the number means nothing. FreeState must
// clear it before it deletes the state it points to.
LanguageProcessState* gCachedState = nullptr;
V7QVariables* gInterprocess = nullptr;
LanguageErrorHook gErrorHook;

// Lets go of the variable table but not of the state itself. The pointer is nulled, so a second
// call does nothing and ProcessVariables would make a new table.
void ReleaseState(LanguageProcessState* state)
{
    if (state->processTable)
        state->processTable->Release();
    state->processTable = nullptr;
}

// The slot keeps the number of the process whose state it frees when the process's
// entry goes; the state itself is found by the running process's number.
void SaveState(void* copy)
{
    // The process is about to change, so the kept pointer must go: the next process would
    // otherwise run on this one's stop code, run context and variables.
    gRunningLanguageState = nullptr;
    int16_t n = CurrentProcessNumber();
    std::memcpy(copy, &n, sizeof n);
}

// Works from the number in the slot, because the process that ends need not be the one that runs.
void FreeState(void* copy)
{
    int16_t n;
    std::memcpy(&n, copy, sizeof n);
    auto it = gStates.find(n);
    // Number 0 means the static state, which must not be deleted. A process that has not asked for
    // its state has no entry, and there is nothing to free.
    if (n == 0 || it == gStates.end())
        return;
    // Both shortcuts are dropped before the delete, since a later process with the same number
    // would otherwise be given the freed state.
    if (gCachedState == it->second)
        gCachedState = nullptr;
    gRunningLanguageState = nullptr;
    ReleaseState(it->second);
    delete it->second;
    gStates.erase(it);
}

}  // namespace

// The running process's state, or null when it has to be looked up again. The lookup fills it only
// while gSwitchForgets is set.
LanguageProcessState* gRunningLanguageState = nullptr;

namespace {
// Set once the per-process slot forgets the running state at every switch.
bool gSwitchForgets = false;
}  // namespace

// Finds the running process's state by number, trying the one-entry cache before the map. If
// process 3 asks twice in a row, the first call makes its entry and caches it, and the second
// skips the map.
LanguageProcessState& CurrentLanguageProcessLookup()
{
    int16_t n = CurrentProcessNumber();
    LanguageProcessState* found;
    if (n == 0) {
        found = &gMainState;
    } else if (gCachedState && gCachedNumber == n) {
        found = gCachedState;
    } else {
        // A reference to the map's own slot, so that the new state is stored in the map by the
        // assignment below.
        LanguageProcessState*& state = gStates[n];
        if (!state)
            state = new LanguageProcessState;
        gCachedNumber = n;
        gCachedState = state;
        found = state;
    }
    // Without the registered slot nothing would clear this pointer at a switch, so until then
    // every call goes by number.
    if (gSwitchForgets)
        gRunningLanguageState = found;
    return *found;
}

// Before the runtime has started, answers null for a process that has no state yet instead of
// making one. Once switches clear the pointer it is the ordinary lookup, which may make the state.
LanguageProcessState* KeptLanguageProcess()
{
    if (gRunningLanguageState || gSwitchForgets || CurrentProcessNumber() == 0)
        return &CurrentLanguageProcess();
    const auto it = gStates.find(CurrentProcessNumber());
    return it != gStates.end() ? it->second : nullptr;
}

V7QVariables* ProcessVariables()
{
    LanguageProcessState& state = CurrentLanguageProcess();
    if (!state.processTable)
        state.processTable = new V7QVariables;
    return state.processTable;
}

// Reaches the state of any process, running or not, and so leaves the running process's cache
// alone. Without `make` a process that has no state gives null, which the caller must check.
LanguageProcessState* LanguageProcessOf(int16_t process, bool make)
{
    if (process == 0)
        return &gMainState;
    auto it = gStates.find(process);
    if (it != gStates.end() && it->second != nullptr)
        return it->second;
    if (!make)
        return nullptr;
    LanguageProcessState*& state = gStates[process];
    state = new LanguageProcessState;
    return state;
}

V7QVariables* InterprocessVariables()
{
    if (!gInterprocess)
        gInterprocess = new V7QVariables;
    return gInterprocess;
}

// Replaces the table with an empty one, even when none existed. Pointers obtained earlier from
// InterprocessVariables are not updated, so callers must ask again.
void FreshInterprocessVariables()
{
    V7QVariables* fresh = new V7QVariables;
    if (gInterprocess)
        gInterprocess->Release();
    gInterprocess = fresh;
}

namespace {

// Searches with find and not with [], so that asking about a process does not make an entry for
// it.
bool ProcessRunsMethod(int16_t n)
{
    if (n == 0)
        return gMainState.runContext != nullptr;
    auto it = gStates.find(n);
    return it != gStates.end() && it->second && it->second->runContext != nullptr;
}

// Sets or clears the flag on the states that exist now; a state made later is not reached. Nothing
// is unwound here: the runs have to notice the flag themselves.
void StopMethodRuns(bool stop)
{
    gMainState.beingKilled = stop;
    for (auto& [n, state] : gStates)
        if (state)
            state->beingKilled = stop;
}

}  // namespace

void ReleaseLanguageGlobals()
{
    // The command syntax is a resource of the program's files, which close after this.
    ForgetCommandSyntax();
    CloseSoundDevice();
    CloseLanguageResFiles();
    ReleaseCommandTips();
    ReleaseMenuChoice();
    ReleaseCommandEnabler();
    ReleaseAnimatedCursor();
    ReleaseMaintenanceMenu();
    ReleaseCompilerHost();
    ReleaseSharedVariables();
    ForgetInternalMethods();
    ForgetPendingQueries();
    ForgetDisplayTitles();
    ReleaseSpareLocalTables();
    if (gInterprocess)
        gInterprocess->Release();
    gInterprocess = nullptr;
    // The table is released first, because the assignment below overwrites the pointer to it.
    // Resetting in place keeps the address of the main state valid.
    ReleaseState(&gMainState);
    gMainState = LanguageProcessState{};
}

LanguageErrorHook& TheLanguageErrorHook() { return gErrorHook; }

namespace {
// Records the code before calling the hook, which then decides on the stop code; without a hook
// the code itself becomes the stop code. With the interpreter's hook a silent error keeps an
// earlier stop code: after silent errors 10 and 12 the stop code is still 10, while
// lastLanguageError is 12.
void Raise(int16_t code, int16_t osError, bool silent)
{
    LanguageProcessState& state = CurrentLanguageProcess();
    state.lastLanguageError = code;
    Switched().languageError = code;
    if (gErrorHook.raised) {
        gErrorHook.raised(code, osError, silent);
        return;
    }
    state.stopCode = code;
}
}  // namespace

void RaiseRuntimeErrorHere(int16_t code, int16_t osError) { Raise(code, osError, false); }
void RaiseSilentLanguageError(int16_t code, int16_t osError) { Raise(code, osError, true); }

namespace {
void (*gGlobalInitBefore)() = nullptr;
// The earlier hook runs first, as it opens the resource files that the cursor is loaded from.
void GlobalInitThenCursor()
{
    if (gGlobalInitBefore)
        gGlobalInitBefore();
    LoadAnimatedCursor();
}
}  // namespace

void StartLanguageRuntime()
{
    ProcessGlobalSlot slot;
    slot.name = "language";
    slot.size = sizeof(int16_t);
    slot.save = SaveState;
    // The saved number is not read back: clearing the pointer is enough, as the next lookup asks
    // for the current number.
    slot.restore = [](const void*) { gRunningLanguageState = nullptr; };
    slot.free = FreeState;
    RegisterProcessGlobalSlot(slot);
    // Set only after the slot is registered, because from here on the lookup keeps a pointer that
    // the slot must clear.
    gSwitchForgets = true;
    gRunningLanguageState = nullptr;
    StartInterpreter();
    // The constants come from the program's resource files, open only at the global
    // initialisation.
    GlobalInitHooksInUse().createSharedVariables = [] { BuildConstantsTable(); };
    StartEngineFormulas();
    InstallCommandFieldServices();
    StartRecordStack();
    InstallRecordCommands();
    InstallArrayTransferCommands();
    InstallVariableCommands();
    InstallFunctionCommands();
    InstallQueryCommands();
    InstallSetCommands();
    InstallSubrecordCommands();
    InstallScreenCommands();
    InstallEventCommands();
    InstallListCommands();
    InstallUserCommands();
    InstallTextDateCommands();
    InstallSystemInfoCommands();
    InstallMenuItemCommands();
    InstallOperatorCommands();
    InstallAlertCommands();
    InstallContextCommands();
    InstallChannelCommands();
    InstallFileCommands();
    InstallSelectDocumentCommands();
    InstallGraphCommands();
    InstallProcessCommands();
    InstallBlobCommands();
    InstallDocumentCommands();
    InstallResourceCommands();
    InstallPictureCommands();
    InstallQueryArrays();
    InstallStructureMethods();
    InstallEngineReports();
    InstallTableContexts();
    StartMethodText();
    StartResourceListeners();
    InstallObjectNames();
    InstallCompilerHost();
    InstallStructureCheck();
    InstallMaintenanceMenu();
    InstallOldMethodConversion();
    InstallOpenErrorAlert();
    InstallCommandTips();
    InstallMenuChoice();
    gInterpreterServices.TableName = EngineTableName;
    // The busy cursor comes from the resource files, open once the global
    // initialisation has run.
    ApplicationHooks& hooks = TheApplicationHooks();
    // The file-type descriptions come from the resource files open at that step.
    hooks.loadExternalProcedureTables = LoadFileTypeDescriptions;
    hooks.processRunsMethod = ProcessRunsMethod;
    hooks.stopMethodRuns = StopMethodRuns;
    // On a second start the hook is already in place. Saving it as its own predecessor would make
    // GlobalInitThenCursor call itself without end.
    if (hooks.globalInit != GlobalInitThenCursor) {
        gGlobalInitBefore = hooks.globalInit;
        hooks.globalInit = GlobalInitThenCursor;
    }
    gRuntimeServices.ClearValue = [](ValueCell& cell) {
        static_assert(sizeof(ValueCell) == sizeof(LanguageValueRecord), "the cell is a full value record");
        LanguageValueRecord value;
        // ClearValue works on a value record, so the cell's bytes are copied into one. The cell
        // still holds the old bytes afterwards, including any handle just freed, and is therefore
        // zeroed before it is marked undefined.
        std::memcpy(value.Bytes(), cell.bytes, sizeof cell.bytes);
        ClearValue(value);
        std::memset(cell.bytes, 0, sizeof cell.bytes);
        cell.SetKind(kLvUndefined);
    };
}
