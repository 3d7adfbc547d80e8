// RunApplication, the main user process and the session end.
#include "app/ApplicationStart.h"

#include "app/ProgramEntry.h"
#include "app/Scheduler.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>

namespace {

ApplicationFlags gFlags;
ApplicationHooks gAppHooks;
bool gExtrasReleased = false; // ExitApplication may release them before the shut-down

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

// The stand-in open step: the session runs until a quit request arrives.
bool WaitForQuitRequest()
{
    while (!gFlags.quitRequested)
        YieldProcess();
    return false;
}

[[noreturn]] void IdleCacheManager()
{
    for (;;)
        YieldProcess();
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
    if (gAppHooks.shutDownExtras && !gExtrasReleased)
        gAppHooks.shutDownExtras();
    if (gAppHooks.releaseCache && !gExtrasReleased)
        gAppHooks.releaseCache();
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

uint16_t ReadBigEndian16(const char* p)
{
    return uint16_t((uint8_t(p[0]) << 8) | uint8_t(p[1]));
}

void WriteBigEndian16(char* p, int16_t v)
{
    p[0] = char(uint16_t(v) >> 8);
    p[1] = char(uint16_t(v) & 0xFF);
}

bool StartApplication()
{
    gFlags = ApplicationFlags {};
    gExtrasReleased = false;
    gFlags.applicationResFile = TbResFileGetCurrent();
    // A layer that did not start has said why; nothing above it can run.
    if (gAppHooks.startToolboxLayer && gAppHooks.startToolboxLayer() == 0)
        return false;
    if (gAppHooks.createSecurityManager)
        gAppHooks.createSecurityManager();
    if (gAppHooks.startFramework)
        gAppHooks.startFramework();
    if (gAppHooks.openPreferences)
        gAppHooks.openPreferences();
    if (gAppHooks.startHelpMenu)
        gAppHooks.startHelpMenu();
    gFlags.interfaceFonts = TbResourceGet(kInterfaceFontsType, 0);
    if (gFlags.interfaceFonts)
        NormaliseInterfaceFontSettings(gFlags.interfaceFonts);
    if (gAppHooks.globalInit)
        gAppHooks.globalInit();
    if (gAppHooks.createApplicationWindows)
        gAppHooks.createApplicationWindows(false);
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
    if (gAppHooks.stopFramework)
        gAppHooks.stopFramework();
    ShutDownScheduler();
}

ApplicationFlags& AppFlags()
{
    return gFlags;
}

ApplicationHooks& TheApplicationHooks()
{
    return gAppHooks;
}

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
        if (gAppHooks.resetAllSelections)
            gAppHooks.resetAllSelections();
        int16_t mode = gAppHooks.runStartupMethods ? gAppHooks.runStartupMethods() : 0;
        if ((mode == 1 || mode == 2) && gAppHooks.runApplicationWindowLoop)
            gAppHooks.runApplicationWindowLoop();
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
    else
        gFlags.quitRequested = true;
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
        int16_t value = int16_t(ReadBigEndian16(*h + 2 * i));
        if (value < kRules[i].lowest)
            WriteBigEndian16(*h + 2 * i, kRules[i].fallback);
    }
    return true;
}

int32_t GetProcessStackSize(int16_t kind)
{
    Handle h = TbResourceGet(kProcessStackSizeType, kind);
    if (!h || !*h || TbHandleGetSize(h) < 4)
        return kDefaultProcessStackSize;
    unsigned char b[4];
    std::memcpy(b, *h, 4);
    return int32_t((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
}
