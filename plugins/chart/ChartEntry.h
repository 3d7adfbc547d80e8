// The chart plug-in's entry, its globals and its one door to the host.
//
// The host enters only through ChartPluginMain; the chart reaches the host only
// through ChartCallHost. The globals are one zero-filled, locked handle per process
// whose 32-bit value the host keeps in the plug-in's data cell; every entry reloads
// them from that cell, so they may be re-found after any host call.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TbPort;

// The globals live only in memory (no file holds them): natural alignment.
struct ChartTool {
    uint8_t creationKind;  // 0 none, 1 a copy of the prototype, 2 a new chart
    uint8_t clickBehaviour; // 0 select and move, 1 edit text
    int16_t iconId;
    int32_t prototype;     // handle of the tool's prototype object
    int16_t spare;
};

struct ChartGlobals {
    uint8_t eventsSeen;
    uint8_t hasColour;
    uint8_t usePalette;
    uint8_t offscreenInTempMemory;
    uint8_t waitWithRegion;
    TbRect screenBounds;
    int16_t hostVersion;
    uint8_t hostFlag;
    uint8_t reservedFlag;
    uint8_t commandsEnabled;
    uint8_t altMenuMode;
    int16_t dateOrder;
    int16_t decimalChar;
    int16_t formatChars[6];
    int32_t palette;
    uint8_t prefs[20];
    int16_t menuBarStyle[7];
    uint8_t docDefaultA, docDefaultB;
    ChartTool tools[7];
    int32_t menus[25];
    int32_t menuEnableFlags[25];
    uint8_t menuFlagBytes[25];
    int16_t appFont;
    int32_t popupMenuDefinition;
    int32_t classicColours[7];
    uint32_t scrapTypes[2];
    int32_t defaultDocument;
    TbPort* savedPort;
    int16_t enabledScripts;
    int16_t screenDepth;
    int16_t mainScreenColours;
    int32_t offscreenPort;
    int16_t nesting;
    int32_t currentDocument;
    int32_t lastDeselected;
    int32_t documents;
    int32_t commandData;
    int16_t lastError;
    int16_t scrapCount;
    int32_t scrapData[3];
    uint8_t commandFlag;
    uint8_t eventMethod[256];
    int16_t untitledCount;
    int16_t busyDepth;
    int16_t commandOrigin;
    uint8_t isDoubleClick, completedDoubleClick;
    int32_t lastClickTime;
    int16_t lastClickV, lastClickH;
    int16_t defaultTextFont, defaultTextSize;
    int16_t depthClass;
    // The method called by number when a command fails (command 14); empty: none.
    uint8_t errorMethod[32];
};

// Selectors of the entry.
enum : int32_t {
    kChartInitialise = -1,
    kChartRelease = -2,
    kChartAreaEvent = 1,
    kChartLiveEditionPicture = -6,
    kChartStoredEditionPicture = -5,
    kChartBoundEditionPicture = -4,
    kChartFirstCommand = 2,
    kChartLastCommand = 32767,
};

// Answers of initialisation.
enum : int32_t {
    kChartHostTooOld = 3,
    kChartNotEnoughMemory = 4,
};
inline constexpr int16_t kChartLeastHostVersion = 1317;
inline constexpr int16_t kChartCommandDataVersion = 1104;
inline constexpr uint32_t kChartLeastFreeMemory = 524288;

int32_t ChartPluginMain(int32_t selector, void* params, int32_t* dataCell, void* result);
int32_t ChartCallHost(int16_t selector, void* block);

// The globals of the running entry (null outside one, and before initialisation).
ChartGlobals* TheChartGlobals();

// Where ChartCallHost sends its calls: the program's dispatcher unless a test puts
// a recording one in its place (null puts the program's back).
using ChartHostDispatcher = void (*)(int16_t selector, void* block);
void ChartSetHostDispatcher(ChartHostDispatcher dispatcher);

// The platform's stand-ins for the layer's system-environment and free-memory
// queries: by default a colour screen of the toolbox layer, and the bytes the arena
// can still give. Null puts the defaults back.
struct ChartEnvironment {
    // 0 and the has-colour byte, or -5500 when the environment is not available.
    int16_t (*SystemEnvironment)(uint8_t* hasColour) = nullptr;
    uint32_t (*FreeMemory)() = nullptr;
    void (*MainScreen)(TbRect* bounds) = nullptr;
};
ChartEnvironment& TheChartEnvironment();

// What the entry hands on to the chart modules that serve it. Each starts with its least
// behaviour (nothing done, nothing held) until its owner fills it; a command with no
// handler answers kChartNoCommandBody, which the program's glue raises as "command
// not available".
inline constexpr int16_t kChartNoCommandBody = -9999;
struct ChartEntryHooks {
    void (*AreaEvent)(void* params) = nullptr;
    int16_t (*RunCommand)(int32_t command, void* params, void* result) = nullptr;
    // -6 to -4: the edition's picture for the current document.
    void (*EditionPicture)(int32_t selector, void* params, void* result) = nullptr;
    // Release: every chart document is closed; true when one other than the
    // default had its own window.
    bool (*CloseAllDocuments)() = nullptr;
    void (*BuildOffscreenPort)() = nullptr;
    void (*CloseOffscreenPort)() = nullptr;
    void (*LoadMenus)() = nullptr;
    void (*ReleaseMenus)() = nullptr;
    void (*LoadTools)() = nullptr;
    // Makes a listed document's palette the current one.
    void (*SelectDocumentPalette)(int32_t document) = nullptr;
};
ChartEntryHooks& TheChartEntryHooks();

// A chart document's record begins with the handle of the next one in the list.
bool ChartDocumentIsListed(int32_t document);
