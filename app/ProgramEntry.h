// The program's entry: whether this copy runs at all, the start-up settings, the frame
// window, and the end steps once the application has run. Also the readers of the
// settings file "7Q.INI" that other parts of the shell call, and the frame-position
// memory.
//
// Settings files: "7Q.INI" and "7QDEBUG.INI" are looked up in the user's settings
// folder (host/Folders.h HostSettingsFolder) and, when missing there, in the program
// folder; with neither, every key reads its default. The frame's rectangle lives in
// the per-user "WIN.INI" of the settings folder, section "7Q", key "MDI", as
// "left top right bottom".
//
// Steps whose bodies belong to later parts of the program are hooks in
// gProgramEntryHooks, called in their place in the order of start-up; until those
// parts fill them in they do nothing (or answer success).
#pragma once

#include "host/Display.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Layer option flags (handed to the toolbox layer in its start record).
inline constexpr uint32_t kLayerFlagsInitial = 0x00010829;
inline constexpr uint32_t kLayerFlagMdi = 0x00000001;
inline constexpr uint32_t kLayerFlagNoDebugStrings = 0x00020000;
inline constexpr uint32_t kLayerFlagStartUp = 0x00100000;
inline constexpr uint32_t kLayerFlagCheckLeaks = 0x00200000;

inline constexpr int32_t kLayerMemoryBudget = 512000;

// String resources of the program itself.
inline constexpr int16_t kStringTitle = 2176;    // the frame's title when the version block has none
inline constexpr int16_t kStringHelpFile = 2177; // the help file's name
inline constexpr size_t kHelpFileNameMax = 14;

inline constexpr size_t kDdeCommandSize = 256;

// The window classes of the frame and the layer's windows.
inline constexpr const char* kSubWindowClass = "WendrixSubWndClass";
inline constexpr const char* kDialogWindowClass = "WendrixDialogWndClass";
inline constexpr const char* kSubMdiWindowClass = "WendrixSubMDIWndClass";
inline constexpr const char* kGrayMdiWindowClass = "GrayMDIWndClass";
inline constexpr const char* kLayerPortFile = "ASIPORT.RSR";

// What the layer's window system is started with.
struct LayerStartRecord {
    uint16_t size = 88;
    uint16_t version = 258;
    uint32_t layerFlags = 0;
    std::string commandLine;
    std::string startFolder;
    std::string frameClass;
    std::string classNames[3];
    std::string portFile;
};

// The debugging settings of "7QDEBUG.INI", after start-up has read them.
struct DebugSettings {
    int32_t handleExceptions = 1;
    int16_t clippingMode = 3;
    int16_t printingMethod = 0;
    bool checkHeaps = false;
    bool mdi = true;
    bool debugStrings = false;
    bool checkLeaks = false;
    bool immediateStop = false;
};

// Process-wide state of the start-up, read by the rest of the shell.
struct ProgramEntryState {
    uint32_t layerFlags = kLayerFlagsInitial;
    bool startUpFlag = false; // bit 20 of the layer flags, copied once the frame exists
    DebugSettings debug;
    std::vector<std::string> arguments; // the program's arguments, without its name
    std::string commandLine;            // the same as one line, for the open-database step
    std::string startFolder;
    std::string programFolder;
    std::string programFileName;        // without its folder
    std::vector<std::string> windowClasses; // the classes registered, in order
    std::string title;
    std::string helpFile;
    char ddeCommand[kDdeCommandSize] = {};
    // Clipboard settings of section "All".
    bool delayClipConversion = true;
    bool clipPrintLayout = true;
    bool printEps = true;
    bool applicationStarted = false;
    bool logOffRequested = false;
    bool frameCreated = false;
    int exitCode = 0; // set by a part of the program that failed to start
};

ProgramEntryState& ProgramEntry();

// "--web-port PORT": the run starts the database's web server on that port.
inline constexpr const char* kWebPortSwitch = "--web-port";
// The port of a switch's value: 1 to 65535 in decimal digits; 0 for anything else.
int32_t WebPortValue(const std::string& text);
// The port the command line names with the switch; 0 without it.
int32_t CommandLineWebPort();
// True when argument i is the value of the option before it ("--new", "--web-port").
bool IsOptionValue(const std::vector<std::string>& arguments, size_t i);

// The steps that later parts of the program carry out.
struct ProgramEntryHooks {
    std::function<void()> ProbeWindowsKind = [] {};
    std::function<void()> ReadSystemColours = [] {};
    std::function<void(const std::string& fileName)> RecordProgramFileName = [](const std::string&) {};
    std::function<int()> ShowSplashWindow = [] { return 0; };
    std::function<void(bool on)> EnableHeapChecks = [](bool) {};
    std::function<void()> InstallLayerHook = [] {};
    std::function<void()> RemoveLayerHook = [] {};
    std::function<void()> LoadAccelerators = [] {};
    std::function<void()> SetApplicationSignature = [] {};
    // The layer's window system: 0 when it started.
    std::function<int(const LayerStartRecord&)> StartLayerWindows = [](const LayerStartRecord&) { return 0; };
    std::function<void()> ShutDownLayerWindows = [] {};
    // The clipboard bridge: non-zero when it started.
    std::function<int()> StartClipboardBridge = [] { return 1; };
    std::function<void()> RunApplication = [] {};
    // After a log-off request: end the session once the program has closed.
    std::function<void()> EndSession = [] {};
    // What this copy does with the arguments a later copy handed over: false (with the
    // reason in `text`) when it cannot act on them; the later copy prints the text.
    std::function<bool(const std::vector<std::string>& arguments, std::string& text)> AnswerInstanceRequest =
        [](const std::vector<std::string>&, std::string& text) {
            text = "the running copy came to the front";
            return true;
        };
};

inline ProgramEntryHooks gProgramEntryHooks;

// The entry: runs the whole program and answers its exit code (0, or 1 when a part
// of the program could not start).
int WinMain(const std::vector<std::string>& arguments);
int WinMain(int argc, char** argv);

// True when another copy from the same program folder runs; it has the arguments and
// comes to the front. What it did is printed (its answer), and the exit status
// becomes 1 when it could not act on them. Otherwise this copy becomes the one that runs: what later copies
// hand over arrives as kHostMsgInstanceActivate, and the frame comes to the front.
bool ActivateRunningInstance();
// The window classes, as far as they mean anything here: the MDI ones only with MDI on.
bool RegisterWindowClasses(uint32_t style);
bool InitFrameWindow(bool show);
// Creates the frame (and starts the display when needed): the clipboard bridge's start
// result, 0 on failure.
int CreateFrameWindow(const std::string& title, bool show);
void SaveFramePosition();
// Undoes the frame: the layer hook, the frame position, the frame, the layer.
// Called once more does nothing.
void ShutDownFrame();
// The program's last steps, whichever way it ends: the session end after a log-off,
// ShutDownFrame, the single-instance socket, the quit signals and the display.
// Called once more does nothing.
void EndProgram();

// The settings file to read: the first of the settings folder and the program folder
// that holds `name`, else the settings folder's (which is missing: defaults).
std::string SettingsFilePath(const std::string& name);
int32_t GetSettingInt(const std::string& key, int32_t defaultValue);
int32_t GetAllSettingInt(const std::string& key, int32_t defaultValue);
void ReadDebugSettings();
void ReadClipboardSettings();

// The per-user "WIN.INI" in the settings folder.
std::string WinIniPath();
// The saved rectangle: four signed numbers, anything but a digit or '-' between them.
// False (and an empty rectangle) when the text ends before the fourth number, a number
// does not fit, or the rectangle is empty.
bool ParseFrameRectangle(const std::string& text, HostRect& rect);
// The saved rectangle when it lies wholly inside the work area, else the work area.
HostRect ChooseFrameRectangle(const HostRect& saved, bool savedValid, const HostRect& workArea);

// The program's own strings by number (empty for an unknown one).
std::string LoadProgramString(int16_t id);

// Tests: a program folder other than the executable's, and a fresh state.
void SetProgramFolderForTesting(const std::string& folder);
void ResetProgramEntryForTesting();
