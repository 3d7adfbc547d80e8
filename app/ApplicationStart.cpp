// RunApplication, the main user process and the session end.
#include "app/ApplicationStart.h"

#include "app/ProgramEntry.h"
#include "app/Scheduler.h"
#include "app/services/NetworkServices.h"
#include "app/GlobalInit.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResManager.h"
#include "support/memory/MemoryShortage.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstdio>
#include <cstring>

namespace {

ApplicationFlags gFlags;
ApplicationHooks gAppHooks;
bool gExtrasReleased = false; // ExitApplication may release them before the shut-down
int16_t gTemplatesResult = 0;

// How long an idle cache manager sleeps between its looks (ticks): it is woken by
// the quit flags long before that.
constexpr uint32_t kIdleCacheManagerTicks = 3600;

constexpr int16_t kProcessNamesList = 170;

// Item of string list 170, or the fallback when the list is missing.
void ProcessName(int16_t item, const char* fallback, Str255 out)
{
    TbStringListGetItem(out, kProcessNamesList, item);
    if (out[0] == 0) {
        size_t length = std::strlen(fallback);
        out[0] = uint8_t(length);
        std::memcpy(out + 1, fallback, length);
    }
}

int16_t Launch(ProcessProcedure procedure, int32_t start, int32_t stackSize, const unsigned char* name,
               bool keepResourceFile, int32_t type)
{
    if (gAppHooks.launchProcess)
        return gAppHooks.launchProcess(procedure, start, stackSize, name, keepResourceFile, type);
    uint32_t slice = uint32_t(start < 0 ? -int64_t(start) : start);
    return NewProcess(procedure, slice, 0, keepResourceFile);
}

void SetType(int16_t process, int32_t type)
{
    if (gAppHooks.setProcessType)
        gAppHooks.setProcessType(process, type);
}

int16_t LiveProcessCount()
{
    if (gAppHooks.liveProcessCount)
        return gAppHooks.liveProcessCount();
    int16_t live = 0;
    for (int16_t n = 1; n <= ProcessCount(); ++n)
        if (ProcessEntryOf(n)->alive)
            ++live;
    return live;
}

// The stand-in open step: the session runs until a quit request arrives. The process
// waits on a flag, so an idle program sleeps in the scheduler's event wait.
bool WaitForQuitRequest()
{
    while (!gFlags.quitRequested && !Sched().quitAll) {
        gFlags.quitWaitFlag = 1;
        WaitOnFlag(&gFlags.quitWaitFlag);
        YieldProcess();
    }
    ClearFlagWait(CurrentProcessNumber());
    return false;
}

// The stand-in cache manager has nothing to flush: it sleeps, and a quit ends the
// delay.
[[noreturn]] void IdleCacheManager()
{
    for (;;) {
        DelayProcess(CurrentProcessNumber(), kIdleCacheManagerTicks);
        YieldProcess();
    }
}

template <typename F>
void Call(F hook)
{
    if (hook)
        hook();
}

int16_t RunClosingStage(int16_t stage, bool& continueFlag)
{
    if (gAppHooks.closingStage)
        return gAppHooks.closingStage(stage, gFlags.fullQuit, continueFlag);
    if (stage == 1)
        gFlags.closingStage = true; // the main process may now end
    return 0;
}

void ReleaseExtras()
{
    // The layers above the shell stop here, the engine's caches and the network
    // components among them, then the shell's globals.
    if (gAppHooks.shutDownExtras && !gExtrasReleased)
        gAppHooks.shutDownExtras();
    gExtrasReleased = true;
}

void ClearPassFlags()
{
    gFlags.stopRounds = 0;
    Sched().quitAll = 0;
    gFlags.mainFinished = 0;
    gFlags.reopen = 0;
    gFlags.sessionWords[0] = gFlags.sessionWords[1] = 0;
    Sched().cacheManagerProcess = 0;
    gFlags.launchNesting = 0;
    gFlags.closingStage = false;
    gFlags.quitRequested = false;
}

// 'INT4' arrives in host order: every 16-bit value is converted by its type.
int16_t ReadHost16(const char* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void WriteHost16(char* p, int16_t v) { std::memcpy(p, &v, 2); }

// What a refused start had made goes again, in the shut-down's order.
void AbandonStart()
{
    if (gAppHooks.deleteSecurityManager)
        gAppHooks.deleteSecurityManager();
    StopMemoryShortageHandler();
    if (PseudoResManager() != nullptr)
        DisposePseudoResManager();
    UnloadByteSwapTemplates();
    if (gAppHooks.stopFramework)
        gAppHooks.stopFramework();
    Call(gAppHooks.closeProgramResources);
}

bool StartApplication()
{
    gFlags = ApplicationFlags {};
    gExtrasReleased = false;
    gFlags.applicationResFile = TbResFileGetCurrent();
    // 2. A layer that did not start has said why; nothing above it can run.
    if (gAppHooks.startToolboxLayer && gAppHooks.startToolboxLayer() == 0)
        return false;
    // The framework's tables (international, file types, words) come from these.
    Call(gAppHooks.openProgramResources);
    // 3.
    Call(gAppHooks.createSecurityManager);
    Call(gAppHooks.startFramework);
    Call(gAppHooks.createTipsManager);
    // With the framework up the memory-shortage handler can free its caches.
    StartMemoryShortageHandler();
    // 4. A refused version ends the program.
    if (gAppHooks.versionChecks && !gAppHooks.versionChecks()) {
        AbandonStart();
        return false;
    }
    // 5, 6.
    Call(gAppHooks.loadScssAndDefaults);
    // A built application may carry its extensions folder under a name of its own.
    SetByteSwapExtensionsName(ExtensionsFolderName());
    gTemplatesResult = LoadByteSwapTemplates();
    if (gTemplatesResult != 0) {
        std::fprintf(stderr, "7q: the byte-order templates did not load (%d)\n", int(gTemplatesResult));
        Call(gAppHooks.layerEntry268);
    }
    // 7, 8.
    Call(gAppHooks.drawingAttributesAndPalette);
    Call(gAppHooks.registerSettingsPatches);
    Call(gAppHooks.loadExternalProcedureTables);
    Call(gAppHooks.computeUsableRect);
    // 9 to 12.
    Call(gAppHooks.openPreferences);
    Call(gAppHooks.workingSetAndLayerMemory);
    Call(gAppHooks.copyStandardCursors);
    if (gAppHooks.memoryCheck && !gAppHooks.memoryCheck()) {
        AbandonStart();
        return false;
    }
    // 13.
    if (gAppHooks.startResourceManager)
        gAppHooks.startResourceManager();
    else
        InitPseudoResManager();
    Call(gAppHooks.startHelpMenu);
    // 14.
    gFlags.interfaceFonts = TbResourceGet(kInterfaceFontsType, 0);
    if (gFlags.interfaceFonts)
        NormaliseInterfaceFontSettings(gFlags.interfaceFonts);
    Call(gAppHooks.prepareNumericFormats);
    Call(gAppHooks.createToolBar);
    Call(gAppHooks.clearCurrentDateTime);
    Call(gAppHooks.globalInit);
    gNetworkServices.LoadComponents();
    Call(gAppHooks.buildToolBar);
    // 15 to 17.
    if (gAppHooks.createApplicationWindows)
        gAppHooks.createApplicationWindows(false);
    Call(gAppHooks.registerFileAssociations);
    Call(gAppHooks.loadCryptoAndNetwork);
    InitScheduler();
    return true;
}

} // namespace

void ShutDownApplication()
{
    ReleaseAllProcesses();
    ReleaseExtras();
    if (gAppHooks.deleteSecurityManager)
        gAppHooks.deleteSecurityManager();
    StopMemoryShortageHandler();
    if (PseudoResManager() != nullptr)
        DisposePseudoResManager();
    UnloadByteSwapTemplates();
    if (gAppHooks.stopFramework)
        gAppHooks.stopFramework();
    Call(gAppHooks.closeProgramResources);
    ShutDownScheduler();
}

int16_t ByteSwapTemplatesResult() { return gTemplatesResult; }

void ResetAllSelections() { Call(gAppHooks.resetAllSelections); }

bool CanRunUserStartup() { return gAppHooks.canRunUserStartup && gAppHooks.canRunUserStartup(); }

ApplicationFlags& AppFlags()
{
    return gFlags;
}

ApplicationHooks& TheApplicationHooks()
{
    return gAppHooks;
}

namespace {

// The processes still inside a method run when the rounds ended: each is resumed with
// its runs told to stop until it has left them, so that nothing of a run (its local
// variables, its prepared lines) stays on a stack that is never returned to.
void UnwindMethodRuns()
{
    if (!gAppHooks.processRunsMethod || !gAppHooks.stopMethodRuns)
        return;
    auto running = [] {
        for (int16_t n = 1; n <= ProcessCount(); ++n)
            if (gAppHooks.processRunsMethod(n))
                return true;
        return false;
    };
    if (!running())
        return;
    gAppHooks.stopMethodRuns(true);
    // A run that stops unwinds within a few slices; the bound keeps a process that
    // never leaves from holding the end.
    for (int pass = 0; pass < 100 && running(); ++pass)
        for (int16_t n = 1; n <= ProcessCount(); ++n)
            if (gAppHooks.processRunsMethod(n))
                RunProcessSlice(n);
    gAppHooks.stopMethodRuns(false);
}

} // namespace

void RunApplication()
{
    if (!StartApplication()) {
        ProgramEntry().exitCode = 1;
        return;
    }
    for (;;) {
        ClearPassFlags();
        ++gFlags.passes;
        Str255 name;
        ProcessName(2, "Main Process", name);
        int16_t main = Launch(MainProcessEntry, 1, GetProcessStackSize(3), name, false, kProcessTypeDefault);
        SetType(main, kProcessTypeMain);
        if (Sched().cacheManagerProcess == 0) {
            ProcessProcedure cacheManager =
                gAppHooks.cacheManagerProcess ? gAppHooks.cacheManagerProcess : IdleCacheManager;
            ProcessName(1, "Cache Manager", name);
            Sched().cacheManagerProcess = Launch(cacheManager, 1, 32000, name, false, kProcessTypeDefault);
            SetType(Sched().cacheManagerProcess, kProcessTypeCacheManager);
        }
        do {
            SchedulerLoop(true);
        } while (!(Sched().quitAll && gFlags.mainFinished) && !gFlags.stopRounds && LiveProcessCount() > 0);
        UnwindMethodRuns();

        if (gFlags.sessionEnding) {
            while (gFlags.sessionEnding && LiveProcessCount() >= 0)
                SchedulerLoop(true);
        } else {
            if (!gFlags.reopen)
                gFlags.fullQuit = true;
            EndApplicationSession(1);
        }
        if (gAppHooks.releaseBackup)
            gAppHooks.releaseBackup(gFlags.fullQuit);
        if (!gFlags.reopen)
            break;

        // Reopen: nothing of this session's processes survives into the next.
        ReleaseAllProcesses();
        if (gAppHooks.createApplicationWindows)
            gAppHooks.createApplicationWindows(true);
        InitScheduler();
        if (gAppHooks.registerApplicationWindow)
            gAppHooks.registerApplicationWindow();
    }
    ShutDownApplication();
}

void MainProcessEntry()
{
    if (gAppHooks.mainProcessStarted)
        gAppHooks.mainProcessStarted();
    YieldProcess();

    bool opened = false;
    if (!gAppHooks.allocateCache || gAppHooks.allocateCache())
        opened = gAppHooks.chooseStartupDatabase ? gAppHooks.chooseStartupDatabase() : WaitForQuitRequest();
    if (opened) {
        ResetAllSelections();
        int16_t mode = gAppHooks.runStartupMethods ? gAppHooks.runStartupMethods() : 0;
        if (mode == 1 || mode == 2) {
            if (gAppHooks.runApplicationWindowLoop)
                gAppHooks.runApplicationWindowLoop();
            else
                WaitForQuitRequest(); // no window layer yet: the session lasts until a quit
        }
    }

    SetProcessMenuBar(CurrentProcessNumber(), nullptr);
    Sched().quitAll = 1;
    if (gAppHooks.mainSessionOver)
        gAppHooks.mainSessionOver();
    if (gAppHooks.requestCacheFlush)
        gAppHooks.requestCacheFlush(0);
    gFlags.mainFinished = 1;
    while (!gFlags.closingStage)
        YieldProcess();

    if (gAppHooks.cleanUpEndingProcess)
        gAppHooks.cleanUpEndingProcess();
    EndCurrentProcess();
}

int16_t EndApplicationSession(uint8_t full)
{
    if (gFlags.sessionEnding) {
        if (CurrentProcessNumber() == 0)
            return 0;
        // A process whose record is live ends itself at once.
        if (ProcessTaskUser(CurrentProcessNumber()) || !TheSchedulerHooks().findTaskUser) {
            if (gAppHooks.cleanUpEndingProcess)
                gAppHooks.cleanUpEndingProcess();
            EndCurrentProcess();
        }
        while (gFlags.sessionEnding)
            YieldProcess();
        return 0;
    }
    gFlags.sessionEnding = true;
    gFlags.stopRounds = 1;

    int16_t result = 0;
    bool continueFlag = true;
    bool skipped = full == 0;
    if (!skipped) {
        if (gAppHooks.beforeClosingStages)
            gAppHooks.beforeClosingStages();
        if (gAppHooks.requestCacheFlush)
            gAppHooks.requestCacheFlush(0);
        result = RunClosingStage(1, continueFlag);
        skipped = !continueFlag;
    }
    if (skipped) {
        gFlags.reopen = 0;
        gFlags.fullQuit = true;
    } else {
        for (int16_t stage = 2; stage <= 4; ++stage)
            result = RunClosingStage(stage, continueFlag);
    }
    gFlags.sessionEnding = false;
    return result;
}

void ReleaseAllProcesses()
{
    if (gAppHooks.releaseAllTaskUsers)
        gAppHooks.releaseAllTaskUsers();
    ResetProcessTable();
}

void ExitApplication()
{
    // The globals hold framework objects: they go before the framework does.
    ReleaseExtras();
    if (gAppHooks.stopFramework)
        gAppHooks.stopFramework();
    QuitApplication();
}

void PostQuitRequest()
{
    if (gAppHooks.postApplicationEvent)
        gAppHooks.postApplicationEvent(0, kAppEventQuit, 0);
    else {
        gFlags.quitRequested = true;
        gFlags.quitWaitFlag = 0; // wakes the waiting stand-in
    }
}

void RequestLogOffQuit()
{
    Sched().quitAll = 1;
    gFlags.mainFinished = 1;
    gFlags.fullQuit = true;
    ProgramEntry().logOffRequested = true;
}

void PostPreferencesRequest()
{
    if (gAppHooks.postApplicationEvent)
        gAppHooks.postApplicationEvent(0, kAppEventPreferences, 0);
}

bool NormaliseInterfaceFontSettings(Handle h)
{
    if (!h)
        return false;
    int32_t size = TbHandleGetSize(h);
    if (size != kInterfaceFontsSize) {
        TbHandleSetSize(h, kInterfaceFontsSize);
        if (TbMemErrorGet() != 0 || TbHandleGetSize(h) != kInterfaceFontsSize)
            return false;
        if (size < kInterfaceFontsSize)
            std::memset(*h + size, 0, size_t(kInterfaceFontsSize - size));
    }
    struct Rule {
        int16_t lowest, fallback;
    };
    static constexpr Rule kRules[10] = { { 0, 1 }, { 1, 12 }, { 1, 9 }, { 0, 4 }, { 1, 9 },
                                         { 0, 1 }, { 1, 12 }, { 1, 9 }, { 0, 4 }, { 1, 9 } };
    for (int i = 0; i < 10; ++i) {
        int16_t value = ReadHost16(*h + 2 * i);
        if (value < kRules[i].lowest)
            WriteHost16(*h + 2 * i, kRules[i].fallback);
    }
    return true;
}

int32_t GetProcessStackSize(int16_t kind)
{
    Handle h = TbResourceGet(kProcessStackSizeType, kind);
    if (!h || !*h || TbHandleGetSize(h) < 4)
        return kDefaultProcessStackSize;
    // The program's resource files deliver it in host order, as the structure's do.
    int32_t size;
    std::memcpy(&size, *h, 4);
    return size;
}
