#include "forms/windows/ClosingSequence.h"

#include "app/AboutBox.h"
#include "app/ApplicationStart.h"
#include "app/ProcessEnd.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/StandardMenuBars.h"
#include "app/services/DatabaseServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/LanguageProcess.h"
#include "forms/services/ClosingServices.h"
#include "plugins/gateway/PluginLoader.h"
#include "toolbox/Menus.h"
#include "toolbox/Ticks.h"

#include <cstring>

ClosingServices& TheClosingServices()
{
    static ClosingServices services;
    return services;
}

namespace {

ClosingFlags gClosing;
void (*gBeforeClosing)() = nullptr;
bool gInstalled = false;

uint32_t Now() { return TbTicksGet(); }

uint32_t Elapsed(uint32_t start)
{
    const uint32_t now = Now();
    return now >= start ? now - start : start - now;
}

// From the main fiber one scheduler round; from a process a yield.
void YieldOnce()
{
    if (CurrentProcessNumber() == 0)
        SchedulerLoop(true);
    else
        YieldProcess();
}

bool Ended(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    if (!e || !e->alive || e->finished)
        return true;
    const TaskUserBasic* r = TaskUserAt(n);
    if (!r)
        return false;
    const auto* full = dynamic_cast<const taskuser*>(r);
    return r->ended != 0 || (full && full->ending != 0);
}

void SetAbortRequested(int16_t n)
{
    if (taskuser* r = LiveTaskUser(n))
        r->abortRequested = 1;
}

void Wake(int16_t n)
{
    DelayProcess(n, 0);
    ClearFlagWait(n);
}

// A process that would not end: its record is given back while it is held still.
void ForceCleanUp(int16_t n)
{
    PauseProcess(n);
    CleanUpEndingProcess(n);
    ResumeProcess(n);
}

void ClosingMethodProcess()
{
    gDatabaseServices.RunDatabaseMethod(kClosingMethodIndex);
    gClosing.rendezvous = 2;
}

void BeforeClosingStages()
{
    gClosing.closingInProgress = 1;
    WaitClosingMethod();
    FlushBeforeClose();
    if (gBeforeClosing)
        gBeforeClosing();
}

// The first menu's item gets its text from the menu texts again, and the About box
// back from a method a database set for it.
void ResetFirstMenuItem() { ResetAboutItem(); }

void EndSequence(bool early)
{
    if (early)
        gClosing.quitting = 1;
    gClosing.closingInProgress = 0;
    gClosing.abortAll = 0;
}

int16_t ClosingStage(int16_t stage, bool fullQuit, bool& continueFlag)
{
    uint8_t goOn = continueFlag ? 1 : 0;
    if (fullQuit)
        gClosing.quitting = 1;
    switch (stage) {
    case 1:
        // The main process waits for this before it ends.
        AppFlags().closingStage = true;
        StopAllProcesses(&goOn);
        break;
    case 2:
        if (goOn) {
            ResetFirstMenuItem();
            UnloadPlugins();
            if (TheClosingServices().CloseXmlManager)
                TheClosingServices().CloseXmlManager();
            // The next database starts with none of this one's variables.
            if (!gClosing.quitting)
                FreshInterprocessVariables();
        }
        break;
    default:
        break;
    }
    continueFlag = goOn != 0;
    if (!continueFlag || stage >= 4)
        EndSequence(!continueFlag);
    return 0;
}

} // namespace

ClosingFlags& TheClosingFlags() { return gClosing; }

void RunClosingMethod()
{
    if (gClosing.closingMethodRunning || !gDatabaseServices.DatabaseIsOpen())
        return;
    gClosing.closingMethodRunning = 1;
    gClosing.closingMethodProcess = 0;
    if (gDatabaseServices.DatabaseMethodExists(kClosingMethodIndex)) {
        gClosing.rendezvous = 1;
        Str255 name = { 7, 'O', 'n', ' ', 'E', 'x', 'i', 't' };
        // The interpreter's frames need the program's usual stack, not a small one.
        ApplicationHooks& app = TheApplicationHooks();
        const int16_t n = app.launchProcess ? app.launchProcess(ClosingMethodProcess, 1, kDefaultProcessStackSize,
                                                                name, false, kProcessTypeDefault)
                                            : LaunchProcess(ClosingMethodProcess, 1, kDefaultProcessStackSize, name,
                                                            false, kProcessTypeDefault);
        if (n > 0) {
            if (app.setProcessType)
                app.setProcessType(n, kProcessTypeDefault);
            gClosing.closingMethodProcess = n;
            // A process that ends without reaching the end of the method (cleaned up,
            // killed) stops the wait too.
            while (gClosing.rendezvous != 2 && !Ended(n))
                YieldOnce();
        }
        gClosing.rendezvous = 0;
    }
    gClosing.closingMethodRunning = 0;
}

void WaitClosingMethod()
{
    if (gClosing.closingMethodRunning) {
        while (gClosing.closingMethodRunning)
            YieldOnce();
        return;
    }
    RunClosingMethod();
}

void FlushBeforeClose()
{
    if (TheApplicationHooks().requestCacheFlush)
        TheApplicationHooks().requestCacheFlush(0);
}

void RequestProcessAbort(int16_t n)
{
    if (n < 1 || n > ProcessCount() || Ended(n))
        return;
    SetAbortRequested(n);
    // The scheduler ends it: its method runs stop and unwind.
    if (TheApplicationHooks().stopMethodRuns)
        TheApplicationHooks().stopMethodRuns(true);
    Wake(n);
}

void StopAllProcesses(uint8_t* goOn)
{
    ClosingServices& services = TheClosingServices();
    if (services.WebServerRunning && services.WebServerRunning() && services.StopWebServer)
        services.StopWebServer();

    // Every process learns that the session ends (the cache manager ends on it, the
    // scheduler wakes the delayed ones), also when the quit came from a method.
    gClosing.abortAll = 1;
    Sched().quitAll = 1;
    const int16_t current = CurrentProcessNumber();
    auto others = [&](auto&& visit) {
        for (int16_t n = 2; n <= ProcessCount(); ++n)
            if (n != current && !Ended(n))
                visit(n);
    };
    if (*goOn) {
        const uint32_t start = Now();
        bool alive = true;
        while (alive && Elapsed(start) <= kCleanUpProcessTicks) {
            alive = false;
            const bool ask = Elapsed(start) > kAskProcessEndTicks;
            others([&](int16_t n) {
                alive = true;
                SetAbortRequested(n);
                if (ask)
                    RequestProcessAbort(n);
                Wake(n);
            });
            if (alive)
                YieldOnce();
        }
        bool still = false;
        others([&](int16_t) { still = true; });
        if (still)
            *goOn = 0;
    }
    if (!*goOn)
        others([](int16_t n) { ForceCleanUp(n); });

    // Process 1 last, the main process among them: it ends once stage 1 has begun.
    if (current != 1 && !Ended(1)) {
        const uint32_t start = Now();
        while (!Ended(1) && Elapsed(start) <= kCleanUpProcessTicks) {
            if (Elapsed(start) > kAskProcessEndTicks)
                RequestProcessAbort(1);
            YieldOnce();
        }
        if (!Ended(1)) {
            *goOn = 0;
            ForceCleanUp(1);
        }
    }
    if (TheApplicationHooks().stopMethodRuns)
        TheApplicationHooks().stopMethodRuns(false);
}

void StopOneProcess(int16_t n)
{
    if (n < 1 || n > ProcessCount() || Ended(n) || n == CurrentProcessNumber())
        return;
    if (GetKeyInterruptProcess() == n)
        SetKeyInterruptProcess(0);
    Wake(n);
    SetAbortRequested(n);
    const uint32_t start = Now();
    while (!Ended(n) && Elapsed(start) <= kCleanUpProcessTicks)
        YieldOnce();
    if (!Ended(n))
        ForceCleanUp(n);
}

void UnloadPlugins()
{
    // The release selector, every library closed and every resource file.
    UnloadAllPlugins();
}

void InstallClosingSequence()
{
    if (gInstalled)
        return;
    gInstalled = true;
    gClosing = ClosingFlags {};
    ApplicationHooks& app = TheApplicationHooks();
    gBeforeClosing = app.beforeClosingStages;
    app.beforeClosingStages = BeforeClosingStages;
    app.closingStage = ClosingStage;
}

void ReleaseClosingSequence()
{
    if (!gInstalled)
        return;
    gInstalled = false;
    ApplicationHooks& app = TheApplicationHooks();
    if (app.beforeClosingStages == BeforeClosingStages)
        app.beforeClosingStages = gBeforeClosing;
    if (app.closingStage == ClosingStage)
        app.closingStage = nullptr;
    gBeforeClosing = nullptr;
}
