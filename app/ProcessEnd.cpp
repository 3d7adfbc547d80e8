// Ending a process in the order that keeps other processes safe: windows and plug-ins
// first, then the engine's state (transaction before locks, so that a cancelled
// transaction never finds its locks gone), semaphores and their waiters, documents,
// tables, and last the record itself.
#include "app/ProcessEnd.h"

#include "app/ApplicationStart.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Semaphores.h"
#include "app/services/ProcessEndServices.h"
#include "toolbox/Windows.h"

#include <algorithm>

ProcessEndServices& TheProcessEndServices()
{
    static ProcessEndServices services;
    return services;
}

namespace {

template <typename Fn, typename... A>
void Call(Fn fn, A... args)
{
    if (fn)
        fn(args...);
}

} // namespace

void CleanUpEndingProcess(int16_t process)
{
    taskuser* record = LiveTaskUser(process);
    if (process == 0 || !record || record->ending)
        return;
    ProcessEndServices& s = TheProcessEndServices();
    SwitchedGlobals& g = Switched();
    void* previous = g.taskUser == record ? nullptr : g.taskUser;
    void** previousTables = g.perTableArray;
    g.taskUser = record;
    g.perTableArray = reinterpret_cast<void**>(record->perTable);

    Call(s.closeExternalWindows, process);
    Call(s.notifyPluginsEnding, process);
    Call(s.endDebugging, process);
    record->ending = 1;
    record->cleaningUp = 1;
    Call(s.forgetPendingNewRecords, process);
    Call(s.removeFromTableLists, process);
    Call(s.abortPrintJob, process);
    // Whatever per-table records the process made: a launched process has none.
    if (s.inTransaction && s.inTransaction(process))
        Call(s.cancelTransaction, process);
    ReleaseProcessSemaphores(process);
    DropProcessWaiters(process);
    Call(s.closeDocuments, process);
    Call(s.releaseMenuBars, process);
    Call(s.releaseTableState, process);
    Call(s.releaseRecordLocks, process);
    // Opens the process will never close no longer count program-wide.
    Call(s.closeProgress, process);
    OpenProgressCount() = int16_t(std::max(0, OpenProgressCount() - std::max<int>(0, record->progressDepth)));
    record->progressDepth = 0;

    // Above process 1 the process's main window goes with it; process 1 keeps its own.
    if (process > 1 && record->processWindow) {
        auto* window = static_cast<TbWindow*>(record->processWindow);
        record->processWindow = nullptr;
        if (TbWindowIsListed(window)) {
            TbWindowHide(window);
            TbWindowDispose(window);
        }
    }

    // The record gives way to its basic copy and the slot is free again.
    EndProcessRecord();
    if (g.taskUser == record)
        g.taskUser = nullptr;
    if (previous) {
        g.taskUser = previous;
        g.perTableArray = previousTables;
    }
}

void CleanUpCurrentProcess()
{
    if (taskuser* record = CurrentTaskUser())
        CleanUpEndingProcess(record->processNumber);
}

void InstallProcessEnd()
{
    TheApplicationHooks().cleanUpEndingProcess = CleanUpCurrentProcess;
}
