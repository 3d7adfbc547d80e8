#include "design/debugger/DebuggerStart.h"

#include "app/GlobalInit.h"
#include "app/ProcessGlobals.h"
#include "app/Scheduler.h"
#include "app/services/DatabaseServices.h"
#include "design/debugger/BreakManager.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/DebugWindow.h"
#include "design/debugger/DebuggerWindowLink.h"
#include "design/debugger/RuntimeExplorer.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "forms/services/FormRuntimeServices.h"
#include "framework/services/DebuggerServices.h"
#include "language/code/CodeDescriptors.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/DebuggerFrameServices.h"
#include "language/services/DebuggerHookServices.h"
#include "support/resources/FormResources.h"

#include <cstdio>

DebuggerWindowLink& TheDebuggerWindowLink()
{
    static DebuggerWindowLink link;
    return link;
}

int16_t RunDebuggerStop(const DebuggerStop& stop)
{
    if (const auto& run = TheDebuggerWindowLink().RunStop)
        return run(stop);
    std::fprintf(stderr, "7q: process %d stopped at line %d (%.*s): no debugger window, it runs on\n",
                 int(stop.process), int(stop.line), int(stop.reason[0]), reinterpret_cast<const char*>(stop.reason + 1));
    return kDebugRun;
}

namespace {

void EndSlot(int16_t process) { EndProcessDebugging(process); }

std::function<void()> gCloseBeforeDebugger;

// The break points live in the structure: they can be written while it is open, with
// or without its data.
void SaveChangedBreaks(bool structureOpen)
{
    ABreakManager* manager = TheBreakManager();
    if (!manager || !manager->BreaksChanged() || !structureOpen)
        return;
    if (int32_t e = manager->SaveChangedBreaks())
        std::fprintf(stderr, "7q: the break points could not be saved (error %d)\n", int(e));
}

void SaveChangedBreaks() { SaveChangedBreaks(gDatabaseServices.DatabaseIsOpen()); }

std::function<void()> gClosingBeforeDebugger;

// Every close of an open structure comes here while its file is still open, whichever
// path closes it (another open closes the one before it without the close service).
void CountDebuggerIdleRound()
{
    if (ABreakManager* manager = TheBreakManager())
        manager->CountIdleRound();
}

void ClosingWithBreaks()
{
    CloseRuntimeExplorer();
    SaveChangedBreaks(true);
    if (gClosingBeforeDebugger)
        gClosingBeforeDebugger();
}

}  // namespace

void StartDebugger()
{
    CreateBreakManager();

    DebuggerHookServices& hooks = gDebuggerHookServices;
    hooks.PushMethodCallFrame = [](int16_t number, bool byCode) { PushMethodCallFrame(number, byCode); };
    hooks.PopCallFrame = [] { PopCallFrame(); };
    hooks.PushTriggerFrame = [](int16_t table) {
        const TableEntry* entry = TableEntryOf(table);
        PushTriggerFrame(entry ? entry->fieldArray : nullptr);
    };
    hooks.PushDatabaseMethodFrame = [](int16_t index) { PushDatabaseMethodFrame(index); };
    hooks.PushExternalCallbackFrame = [](void* callback) { PushExternalCallbackFrame(callback); };
    hooks.EnterMethodFrame = [](RunContext& run) { EnterMethodFrame(run); };
    hooks.LeaveMethodFrame = [] { LeaveMethodFrame(); };
    hooks.MethodEndBreak = [](RunContext& run, int16_t endLine) -> int32_t {
        return gDebuggerCompiledMode() ? 0 : TheBreakManager()->MethodEndBreak(run, endLine);
    };
    hooks.MethodExit = [](int32_t endBreak) {
        if (!gDebuggerCompiledMode())
            TheBreakManager()->MethodExit(endBreak);
    };
    hooks.LineHook = [](RunContext& run, int16_t marker, Handle line) {
        return gDebuggerCompiledMode() || TheBreakManager()->LineHook(run, marker, line);
    };
    hooks.StopPoint = [](RunContext& run, int32_t line, uint8_t kind) {
        if (!gDebuggerCompiledMode())
            DebuggerStopPoint(run, line, kind);
    };

    hooks.RegisterCode = [](int16_t codeNumber, Handle code) {
        if (ABreakManager* manager = TheBreakManager())
            manager->RegisterCode(codeNumber, code);
    };
    hooks.ForgetLoadedCode = [](Handle code) {
        if (ABreakManager* manager = TheBreakManager())
            manager->ForgetLoadedCode(code);
    };
    hooks.TraceCurrentProcess = [] { TraceProcess(0, 0); };

    gDebuggerFrameServices.GetLocalVariables = [](uint32_t id) -> V7QVariables* {
        return CurrentCallChain()->GetLocalVariables(id);
    };
    gDebuggerServices.NotifyBreakManager = [](Handle goingAway) {
        if (ABreakManager* manager = TheBreakManager())
            manager->ForgetLoadedCode(goingAway);
    };
    gDebuggerServices.ReleaseDebuggerMemory = [](int32_t, int32_t) -> int32_t { return 0; };
    gErrorDialogServices.HasCallChain = [] { return CurrentCallChain()->Count() > 0; };
    gErrorDialogServices.StopInCurrentProcess = [] { TraceProcess(kStopReasonUser, 0); };
    gErrorDialogServices.CanShowDebugger = [] { return bool(TheDebuggerWindowLink().RunStop); };
    TheDatabaseOpenServices().ReloadBreakpoints = [] { ReloadBreakpoints(); };
    TheFormRuntimeServices().PushCallDescriptor = [](ACodeDesc* descriptor) { PushDescriptorFrame(descriptor); };
    TheFormRuntimeServices().PopCallDescriptor = [] { PopCallFrame(); };
    // Method code loaded from the structure has its break points planted, and forgets
    // them as it goes; the program's own dialogs' code is not the structure's.
    TheFormResourceServices().RegisterLoadedMethod = [](int16_t id, Handle lines) {
        if (ABreakManager* manager = TheBreakManager(); manager && !TheFormResourceServices().InternalDialogMode())
            manager->RegisterCode(id, lines);
    };
    TheFormResourceServices().ForgetLoadedMethod = [](Handle lines) {
        if (ABreakManager* manager = TheBreakManager())
            manager->ForgetLoadedCode(lines);
    };
    TheSchedulerHooks().stackMeasured = NoteCurrentStackSpace;
    JoinIdleRound(CountDebuggerIdleRound);
    RegisterProcessEndSlot("debugger", EndSlot);
    StartRuntimeExplorer();
    InstallDebugWindow();
    // Changed break points go into the structure before it closes: before its data goes
    // through the close service, and on every other path as the structure itself goes.
    // A start after a reopen finds its wrapper in place and must not wrap it again.
    auto* closing = gDatabaseServices.StructureClosing.target<void (*)()>();
    if (!closing || *closing != ClosingWithBreaks) {
        gClosingBeforeDebugger = gDatabaseServices.StructureClosing;
        gDatabaseServices.StructureClosing = ClosingWithBreaks;
    }
    gCloseBeforeDebugger = gDatabaseServices.CloseStructure;
    gDatabaseServices.CloseStructure = [] {
        SaveChangedBreaks();
        if (gCloseBeforeDebugger)
            gCloseBeforeDebugger();
    };
}

void StopDebugger()
{
    // The program's end stops the debugger before it closes the structure.
    StopRuntimeExplorer();
    SaveChangedBreaks();
    gDebuggerHookServices = DebuggerHookServices{};
    gDebuggerFrameServices = DebuggerFrameServices{};
    gDebuggerServices = DebuggerServices{};
    gErrorDialogServices.HasCallChain = ErrorDialogServices{}.HasCallChain;
    gErrorDialogServices.StopInCurrentProcess = ErrorDialogServices{}.StopInCurrentProcess;
    gErrorDialogServices.CanShowDebugger = ErrorDialogServices{}.CanShowDebugger;
    TheDatabaseOpenServices().ReloadBreakpoints = DatabaseOpenServices{}.ReloadBreakpoints;
    TheFormRuntimeServices().PushCallDescriptor = FormRuntimeServices{}.PushCallDescriptor;
    TheFormRuntimeServices().PopCallDescriptor = FormRuntimeServices{}.PopCallDescriptor;
    TheFormResourceServices().RegisterLoadedMethod = FormResourceServices{}.RegisterLoadedMethod;
    TheFormResourceServices().ForgetLoadedMethod = FormResourceServices{}.ForgetLoadedMethod;
    TheSchedulerHooks().stackMeasured = nullptr;
    LeaveIdleRound(CountDebuggerIdleRound);
    if (gCloseBeforeDebugger) {
        gDatabaseServices.CloseStructure = gCloseBeforeDebugger;
        gCloseBeforeDebugger = nullptr;
    }
    auto* closing = gDatabaseServices.StructureClosing.target<void (*)()>();
    if (closing && *closing == ClosingWithBreaks) {
        gDatabaseServices.StructureClosing = gClosingBeforeDebugger;
        gClosingBeforeDebugger = nullptr;
    }
    ForgetDebugProcesses();
    RemoveDebugWindow();
    DeleteBreakManager();
}

void InstallDebugger() { GlobalInitHooksInUse().startDebugger = StartDebugger; }
