// The global initialisation of the program: once per start, after the class framework
// and before the first language process, it brings every process-wide table, default
// and helper object into its first state, opens the program's own resource files and
// fills the externals table (app/ExternalsTable.h).
//
// Its steps run in a fixed order. A step whose body belongs to a subsystem that is
// built later is a named hook of GlobalInitHooks: null does nothing, and the subsystem
// sets its hook (never starting a second instance of what the hook makes).
//
// Resource search chain (the toolbox layer's, newest first) after
// OpenProgramResourceFiles:
//   extension files of "7Q Extensions" (first sorted name on top), the per-user
//   overlay "Res7Q.RSR" of the settings folder (when it exists), the installed
//   "Res7Q.RSR", the files opened before.
// The installed files open read-only. Each file of "Res7Q.RSR" that opens (the
// installed one, then the user's over it) becomes the application file, and so does
// each extension file after them; the current file is the last application file.
// So a resource the user changed (written through ProgramOverlayFileForWrite: writes
// aimed at the read-only application file go there) is what the program reads from
// the next start on, over the installed one; an extension file still wins over both.
// The overlay is made by the first such write; one made during a run is opened then,
// newest in the chain and outside the searches from the application file, and takes
// its place from the next start. gApplicationResFile searches the chain from the
// application file. Every one of these files converts its data with
// SwapProgramResource.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The layer options and values the steps hand over.
inline constexpr int16_t kLayerOptionMenuShortcut = 1007;
inline constexpr const char* kExtensionsFolderName = "7Q Extensions";
// The extensions folder's name: item 21 of 'STR#' 10135 as the program's resource files
// give it (a built application may carry a name of its own there), else
// kExtensionsFolderName; a text that is no single path component is not taken.
std::string ExtensionsFolderName();
inline constexpr const char* kProgramResourceFileName = "Res7Q.RSR";
inline constexpr const char* kFrameworkResourceFileName = "Framework.RSR";
inline constexpr const char* kIntlResourceFileName = "Intl.RSR";
inline constexpr const char* kEventLogMessageFile = "7QMSG.DLL";

struct GlobalInitHooks {
    std::function<void()> createXmlManager;                   // 1
    std::function<void()> createTrayIcon;                     // 3
    std::function<void(void* scratchRecord)> layerEntry734;   // 6
    std::function<void()> setProcessCallbackSlot8;            // 6
    std::function<void(int16_t, int16_t, int16_t, int16_t)> layerOrd57; // 6
    std::function<void()> webServerDefaults;                  // 10
    std::function<void(const std::string& folderName)> debugOutputFolder; // 11
    std::function<void()> resetEngineGlobals;                 // 12
    std::function<void()> buildStandardMenuBars;              // 14
    std::function<void()> prepareInterfaceHelpers;            // 15
    std::function<void()> createLookManager;                  // 15 (the looks of forms)
    std::function<void()> copyInterfaceFontSettings;          // 17
    std::function<void()> readSettingsDefaults;               // 18
    std::function<void()> createSemaphoreList;                // 18
    std::function<void()> createSharedVariables;              // 21
    std::function<void()> preparePrinting;                    // 22
    std::function<void()> readInstallationSettings;           // 24 (the readers of the settings)
    std::function<void()> applyInstallationOrderTable;        // 24
    std::function<void()> installIdleCallback;                // 25
    std::function<void()> measureInterfaceFonts;              // 27
    std::function<void()> setInterfaceFontScript;             // 30
    std::function<void()> copyInterfaceFontValues;            // 31
    std::function<void()> outsideRoutineCallers;              // 33
    std::function<void()> replaceLineHeightRoutine;           // 34
    std::function<void()> startDesignWindowRegistry;          // 35
    std::function<void()> startIconList;                      // 35
    std::function<void()> startDebugger;                      // 35
    std::function<void()> startStructureTitles;               // 35
    std::function<void()> startStructureObjectLists;          // 35
    std::function<void()> startDisplayFormats;                // 35
    std::function<void()> useSmallToolBar;                    // 35 (screen below 480 pixels)
    std::function<void(const std::string& source, const std::string& messageFile)> startEventLog; // 36
    std::function<void()> startSoap;                          // 37
    std::function<void()> loadStandardVariables;              // 38
    std::function<void()> registerDocumentExtension;          // 38
    std::function<void()> createProcessStringArray;           // 38
    // At release, in this order, before the resource files close.
    std::function<void()> releaseBeforeXml;
};
GlobalInitHooks& GlobalInitHooksInUse();

// The process-wide state the steps make.
struct GlobalState {
    bool xmlStarted = false;          // Xerces started here (and must be ended here)
    bool xsltStarted = false;         // Xalan started here
    // The libraries start at their first use (EnsureXmlStarted, EnsureXsltStarted),
    // not at the start: a run that never reads XML never pays for them.
    bool xmlOnDemand = false;
    bool xsltOnDemand = false;
    std::string menuShortcutFormat;   // "\tCtrl+<second modifier>+%s"
    Handle smallBlock = nullptr;      // 10 bytes, first byte 2 (both globals)
    uint32_t doubleClickTime = 0;
    uint8_t windowMenuTable[60] = {}; // 'w2mT' 128
    int32_t windowMenuTableSize = 0;  // 0: empty
    bool islaFlag = false;            // 'ISLA' 128 exists
    std::string macPackageFolder;     // 'STR#' 10135 item 1
    std::string winPackageFolder;     // item 2
    std::string applicationFolder;    // item 10
    uint32_t formatWords[3] = {};
    uint32_t orderWord = 0;
    ResType versionSignature = 0;
    Handle interfaceBuffer = nullptr; // 5,456 zeroed bytes
    bool doubleByteA = false;
    bool doubleByteB = false;
    bool doubleByteText = false;
    double realTolerance = 0;
    int16_t commandCount = 0;         // items of 'STR#' 8
    int16_t punctuationCount = 0;     // items of 'STR#' 104
    uint8_t patterns[36][8] = {};     // 'PAT#' 256 items 1 to 36
    std::vector<int16_t> triangle1, triangle2; // points as (h, v) pairs
    int32_t scrollStep = 0;
    uint8_t editingKeys[10] = {};     // 'COM#' 8
    bool editingKeysSet = false;
    std::string interfaceTexts[39];   // 'STR#' 104 items 1-31, 404/8 in place of 32, 104 33-39
    std::string operatorTexts[7];     // 'STR#' 404 items 1 to 7
    char separator = ' ';
    char wildcard = 0;
    uint32_t bitMasks[32] = {};       // 0xFFFFFFFF >> k
    uint32_t bitMasksComplement[32] = {};
    Handle sortBuffer = nullptr;
    uint32_t startTicks = 0;
    uint32_t limitWord = 0;
    int32_t limits[3] = {};
    Handle zeroed40 = nullptr;
    int16_t orderCodes[2] = {};
    Handle block10000 = nullptr;
    Handle processList = nullptr;
    Handle processList512 = nullptr;
    std::string applicationName;      // 'STR#' 33 item 5
};
const GlobalState& Globals();
// Starts Xerces (and, for the second, Xalan over it) the first time it is asked after
// GlobalInit; whether the library runs. A failed start is not tried again.
bool EnsureXmlStarted();
bool EnsureXsltStarted();

// Once per start. Its resources stay until ReleaseGlobals.
void GlobalInit();
// The shut-down counterpart: the hooks' release, the XML libraries (the transformer
// before the parser), the blocks, the program's resource files.
void ReleaseGlobals();

// The bit-mask tables (entry k of the first is 0xFFFFFFFF >> k, of the second its
// complement).
void FillBitMaskTables(uint32_t first[32], uint32_t second[32]);

// The double-byte flags of the script system from the layer's script variables 4, 14
// and 18, the presence of the three 0x8B5896BF resources, and 'Scrp' 128 (null when
// missing; only a one-byte resource counts).
struct ScriptFlags {
    bool a = false, b = false, text = false;
};
ScriptFlags DecideScriptFlags(int32_t scriptCount, int32_t variable14, int32_t systemScript, bool threeTablesExist,
                              const std::vector<uint8_t>* scrp);

// The framework's files of the share folder, "Intl.RSR" then "Framework.RSR", read-only
// at the bottom of the chain (their readers convert the big-endian data themselves).
void OpenFrameworkResourceFiles();
void CloseFrameworkResourceFiles();
const std::vector<int16_t>& FrameworkResourceFileRefs();
// What the program opens before the framework starts: the framework's files, then
// OpenProgramResourceFiles. The close undoes both.
void OpenStartupResourceFiles();
void CloseStartupResourceFiles();
// Opens "Res7Q.RSR" and the extension files of the share folder (app/ToolboxStart.h)
// and the per-user overlay; makes the application resource file current. Called again
// while they are open, it only makes the application file current.
void OpenProgramResourceFiles();
void CloseProgramResourceFiles();
// The application resource file's reference number (-1 when none opened).
int16_t ApplicationResFileRef();
// The files opened, oldest first (the overlay, when open, right after "Res7Q.RSR").
const std::vector<int16_t>& ProgramResourceFileRefs();
// The overlay's path: "<settings folder>/Res7Q.RSR". SetProgramOverlayPath overrides
// it (empty: back to the default).
std::string ProgramOverlayPath();
void SetProgramOverlayPath(const std::string& path);
// The overlay open read-write, made and opened when missing; -1 when it cannot be. The
// current file is the same before and after.
int16_t ProgramOverlayFileForWrite();

void LoadPluginFolderNames();
void LoadInstallationSettings();
void ReloadInstallationSettings(uint8_t reload);
