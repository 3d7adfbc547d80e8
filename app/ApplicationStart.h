// Application start and the outer loop: RunApplication starts the layers below, the
// global objects and the scheduler, then runs one pass per database session. A pass
// launches the main user process and the cache-manager process, runs scheduler
// rounds until the main process has finished (or a session end stops them), ends the
// session in its closing stages, and either starts over (reopen) or shuts down.
//
// The steps that belong to other modules are named hooks (ApplicationHooks). A null
// hook does the least that keeps the pass honest: the stand-in open step waits for a
// quit request and answers "not opened", after which the main process and the
// session end run as they always do.
#pragma once

#include "app/ProcessTable.h"
#include "toolbox/Types.h"

#include <cstdint>

inline constexpr uint32_t kAppEventQuit = 0x51554954; // 'QUIT'
inline constexpr uint32_t kAppEventPreferences = 0x50524546; // 'PREF'
inline constexpr int32_t kProcessTypeMain = -1;
inline constexpr int32_t kProcessTypeCacheManager = -4;
inline constexpr int32_t kProcessTypeDefault = -10;
inline constexpr int32_t kDefaultProcessStackSize = 0x80000;
inline constexpr uint32_t kProcessStackSizeType = 0x3953544B; // '9STK'

// Application-level flags (the quit-all flag and the cache-manager process number
// are the scheduler's: Sched().quitAll, Sched().cacheManagerProcess).
struct ApplicationFlags {
    int16_t mainFinished = 0;
    int16_t stopRounds = 0;
    int16_t reopen = 0;
    bool fullQuit = false;
    bool sessionEnding = false;
    bool closingStage = false;
    int16_t launchNesting = 0;
    int16_t sessionWords[2] = {};
    int16_t applicationResFile = -1;
    bool quitRequested = false; // a 'QUIT' application event reached the stand-in
    int16_t quitWaitFlag = 0;   // the stand-in main process waits while it is 1
    int32_t passes = 0;         // sessions started since RunApplication
    Handle interfaceFonts = nullptr; // 'INT4' 0, normalised
};

ApplicationFlags& AppFlags();

struct ApplicationHooks {
    // Whether process n is inside a method run, and stopping every run (true) or
    // letting them run again (false): a session told to end while methods run (a quit
    // signal) stops them and lets their processes unwind before the end.
    bool (*processRunsMethod)(int16_t n) = nullptr;
    void (*stopMethodRuns)(bool stop) = nullptr;
    // Start (once): the toolbox layer's managers, the security manager, the class
    // framework, the global initialisation, the preferences file and the help menu.
    // The toolbox layer's start answers 0 when it failed (it has told the user); the
    // application then does not start.
    int16_t (*startToolboxLayer)() = nullptr;
    // The program's resource files, open before the framework reads its tables from
    // them (and closed after it stopped).
    void (*openProgramResources)() = nullptr;
    void (*closeProgramResources)() = nullptr;
    void (*createSecurityManager)() = nullptr;
    void (*deleteSecurityManager)() = nullptr;
    void (*startFramework)() = nullptr;
    void (*createTipsManager)() = nullptr;
    // Version checks; false ends the program (the hook has told the user).
    bool (*versionChecks)() = nullptr;
    void (*loadScssAndDefaults)() = nullptr;                  // 'SCSS' 1, window icon, program file
    void (*layerEntry268)() = nullptr;                        // the templates did not load
    void (*drawingAttributesAndPalette)() = nullptr;          // 'qdrw', palette 2000, 'vm  '
    void (*registerSettingsPatches)() = nullptr;              // the database settings' trap patches
    void (*loadExternalProcedureTables)() = nullptr;          // 'ExtW'
    void (*computeUsableRect)() = nullptr;
    void (*openPreferences)() = nullptr;
    void (*workingSetAndLayerMemory)() = nullptr;             // TbOrd5004(1048576, 2000)
    void (*copyStandardCursors)() = nullptr;
    // The free-memory check; false ends the program.
    bool (*memoryCheck)() = nullptr;
    // The resource manager: null starts the structure-file manager (InitPseudoResManager).
    void (*startResourceManager)() = nullptr;
    void (*startHelpMenu)() = nullptr;
    void (*prepareNumericFormats)() = nullptr;
    void (*createToolBar)() = nullptr;
    void (*clearCurrentDateTime)() = nullptr;
    void (*globalInit)() = nullptr;
    void (*buildToolBar)() = nullptr;
    void (*registerFileAssociations)() = nullptr;
    void (*loadCryptoAndNetwork)() = nullptr;
    // Whether the current table (or the first) may run the user's start-up method;
    // null: no table list yet, false.
    bool (*canRunUserStartup)() = nullptr;
    // Process launch: answers the process number, 0 on failure. Null: the process is
    // created directly on a fiber (start's magnitude is its slice), numbered by entry.
    int16_t (*launchProcess)(ProcessProcedure procedure, int32_t start, int32_t stackSize, const unsigned char* name,
                             bool keepResourceFile, int32_t type) = nullptr;
    void (*setProcessType)(int16_t process, int32_t type) = nullptr;
    // Number of live processes; null: the live entries of the process table.
    int16_t (*liveProcessCount)() = nullptr;
    // The main process's steps. The engine's cache memory is sized before a database
    // opens (false: the open does not go on); the engine's release gives it back.
    bool (*allocateCache)() = nullptr;
    void (*mainProcessStarted)() = nullptr;
    bool (*chooseStartupDatabase)() = nullptr;
    int16_t (*runStartupMethods)() = nullptr;
    void (*resetAllSelections)() = nullptr;
    void (*runApplicationWindowLoop)() = nullptr;
    // The main process's work is over: the tool bar goes, and the session's text value.
    void (*mainSessionOver)() = nullptr;
    void (*requestCacheFlush)(int16_t how) = nullptr;
    void (*cleanUpEndingProcess)() = nullptr;
    // The procedure of the cache-manager process; null: one that only yields.
    ProcessProcedure cacheManagerProcess = nullptr;
    // Events to processes (process 0: the one showing the menu bar).
    void (*postApplicationEvent)(int16_t process, uint32_t code, int32_t value) = nullptr;
    // Window registration and the off-screen application window.
    void (*createApplicationWindows)(bool again) = nullptr;
    void (*registerApplicationWindow)() = nullptr;
    // Session end: plug-in windows, web server, tool bar and interface requests before
    // the stages; the four closing stages; the backup scheduler's release.
    void (*beforeClosingStages)() = nullptr;
    int16_t (*closingStage)(int16_t stage, bool fullQuit, bool& continueFlag) = nullptr;
    void (*releaseBackup)(bool quit) = nullptr;
    // Per-process records: delete all and empty their list.
    void (*releaseAllTaskUsers)() = nullptr;
    // What the shut-down after the loop releases besides the processes.
    void (*shutDownExtras)() = nullptr;
    void (*stopFramework)() = nullptr;
};

ApplicationHooks& TheApplicationHooks();

// Returns once the program is to end. When the start fails nothing runs, and the
// program's exit code becomes 1.
void RunApplication();
void MainProcessEntry();
int16_t EndApplicationSession(uint8_t full);
void ReleaseAllProcesses();
// What follows the outer loop: the processes, the shut-down hooks, the framework and
// the scheduler. Also the scheduler's shut-down when a process quits the program.
void ShutDownApplication();
// Stops the class framework (the globals first) and ends the program on the main fiber.
// From a process it returns, so that the method run that asked for it can unwind first.
void ExitApplication();
void PostQuitRequest();
// The session is ending (a quit signal, the user logging off): the same flags as the
// main process's end, plus the full quit, and the log-off noted for the program's end.
void RequestLogOffQuit();
void PostPreferencesRequest();
// Empties the current selection of every table (the engine's, through its hook).
void ResetAllSelections();
// True when the current table, or the first when none is current, may run the
// user's start-up method; false while there is no table list.
bool CanRunUserStartup();
// The resources the start read: whether the byte-order templates loaded (0) and
// what LoadByteSwapTemplates answered.
int16_t ByteSwapTemplatesResult();

// Interface font settings, resource 'INT4' 0, 34 bytes of 16-bit values in host order
// (as the resource files deliver them):
// 0 and 5 font numbers (default 1 when below 0), 3 and 8 font numbers (default 4
// when below 0), 1 and 6 sizes (12), 2, 4, 7 and 9 sizes (9) when below 1; values
// 14 to 16 are read by the global initialisation.
inline constexpr uint32_t kInterfaceFontsType = 0x494E5434; // 'INT4'
inline constexpr int32_t kInterfaceFontsSize = 34;
// Brings the record to 34 bytes (added bytes zero) and gives the first ten values
// their defaults when out of range; false when the handle cannot be resized.
bool NormaliseInterfaceFontSettings(Handle h);

// The slice's stack size of a process kind: the first 32-bit value (host order, as
// delivered) of '9STK' kind, else 524,288.
int32_t GetProcessStackSize(int16_t kind);
