// The program's entry and start-up settings: the single-instance check, the settings
// files, the frame window, and the end steps.
#include "app/ProgramEntry.h"

#include "app/FrameWindow.h"

#include "host/Files.h"
#include "host/Folders.h"
#include "host/IniFile.h"
#include "host/InputState.h"
#include "host/SingleInstance.h"
#include "toolbox/Layer.h"
#include "toolbox/System.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSettingsFile = "7Q.INI";
constexpr const char* kDebugSettingsFile = "7QDEBUG.INI";
constexpr const char* kWinIniFile = "WIN.INI";
constexpr const char* kSection7Q = "7Q";
constexpr const char* kSectionAll = "All";
constexpr const char* kFrameKey = "MDI";
constexpr uint32_t kByteAlignClientStyle = 4096;
constexpr uint32_t kOwnDcStyle = 0x20;
constexpr size_t kTitleMax = 255;
// The keyboard script variable whose value 1 leaves layer option 24 alone.
constexpr int16_t kScriptVarKeyboardScript = 22;
constexpr int16_t kLayerOptionKeyboard = 24;
constexpr int16_t kLayerOptionPostScriptDontErase = 157;

// The version block's product name, which titles the frame.
constexpr const char* kProductName = "7Q";

std::string gProgramFolderForTesting;
// ShutDownFrame undoes just what these two flags and frameCreated record, and clears each one as
// it goes. That is what lets it run after a start that stopped half way, and lets it run twice.
bool gLayerHookInstalled = false;
bool gLayerStarted = false;
// Set before the EndSession hook runs, so a second EndProgram does not end the session again.
// WinMain clears it for a new run.
bool gSessionEnded = false;

// Built at first use and shared by the start-up check, the request callback and the release step,
// so all three work on the same socket and pending connections.
SingleInstance& Instance()
{
    static SingleInstance instance;
    return instance;
}

// Follows symbolic links and accepts regular files, so a folder named like a settings file counts
// as missing.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One argument as the Windows command-line splitting reads it back.
void AppendQuoted(std::string& line, const std::string& argument)
{
    if (!line.empty())
        line += ' ';
    // An empty argument must be quoted, or it would vanish when the line is split again. Text
    // without blanks, tabs or quotes goes in as it is, backslashes included: C:\x stays C:\x.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    // Backslashes are held back until the character after them is known, because they need
    // doubling just before a quote. For example a\b c becomes "a\b c", while a\"b becomes
    // "a\\\"b": one backslash doubled, plus one that escapes the quote.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            line.append(backslashes * 2 + 1, '\\');
        else
            line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

// The connections of later copies still sending, watched beside the socket.
std::vector<int> gWatchedPending;

// Declared ahead because the two functions need each other: WatchPending registers this callback,
// and the callback ends by calling WatchPending.
void OnInstanceRequests();

// Swaps the whole set of watches instead of comparing old with new. The old descriptors come from
// gWatchedPending, not from the instance, whose list may have changed since they were registered.
void WatchPending()
{
    for (int fd : gWatchedPending)
        HostDisplayUnwatchFd(fd);
    gWatchedPending = Instance().PendingFds();
    for (int fd : gWatchedPending)
        HostDisplayWatchFd(fd, OnInstanceRequests);
}

// Display callback for both the listening socket and the half-received connections. It takes what
// has arrived in full, answers each request, and then renews the watches so that senders not yet
// finished wake it again.
void OnInstanceRequests()
{
    SingleInstance& instance = Instance();
    for (std::vector<std::string>& arguments : instance.TakeRequests()) {
        std::string text;
        // The hook decides before anything is posted, since the later copy is waiting for this
        // answer. A refused request still raises the frame but posts no message.
        const bool acted = gProgramEntryHooks.AnswerInstanceRequest(arguments, text);
        instance.AnswerRequest(acted, text);
        HostDisplayRaiseFrame();
        if (!acted)
            continue;
        HostMessage message;
        message.message = kHostMsgInstanceActivate;
        HostInputGetPointer(message.x, message.y);
        // The arguments are moved out here, so nothing after this line may read them; the hook
        // above has already had its look.
        message.texts = std::move(arguments);
        HostDisplayPostMessage(std::move(message));
    }
    WatchPending();
}

// Watches come off before the release, so the display is not left watching descriptors the
// instance has given up. When nothing is watched or listening, those steps fall away, which allows
// a second call.
void ReleaseInstance()
{
    SingleInstance& instance = Instance();
    for (int fd : gWatchedPending)
        HostDisplayUnwatchFd(fd);
    gWatchedPending.clear();
    if (instance.IsListening())
        HostDisplayUnwatchFd(instance.ListenFd());
    instance.Release();
}

// How long a later copy waits for the running one to say what it did: the running
// copy answers from its event pump, which a long step (an open) may hold.
constexpr int kAnswerWaitMs = 60000;

void SetFlag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

} // namespace

ProgramEntryState& ProgramEntry()
{
    static ProgramEntryState state;
    return state;
}

int32_t WebPortValue(const std::string& text)
{
    // Five digits at most keep the sum at 99999 or below, so it cannot overflow. "00080" gives 80,
    // while "65536", "+80" and "80 " give 0.
    if (text.empty() || text.size() > 5)
        return 0;
    int32_t port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

int32_t CommandLineWebPort()
{
    const std::vector<std::string>& arguments = ProgramEntry().arguments;
    // The bound i + 1 skips a switch that stands last without a value. The first switch found
    // decides: if its value is bad the answer is 0, even when a later one is good.
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == kWebPortSwitch)
            return WebPortValue(arguments[i + 1]);
    return 0;
}

bool IsOptionValue(const std::vector<std::string>& arguments, size_t i)
{
    // Looks at the preceding argument alone, so it does not check whether the value itself makes
    // sense. Index 0 has nothing before it and is no value.
    return i > 0 && i < arguments.size() && (arguments[i - 1] == "--new" || arguments[i - 1] == "--demo" || arguments[i - 1] == kWebPortSwitch);
}

std::string SettingsFilePath(const std::string& name)
{
    const std::string settings = HostSettingsFolder();
    const std::string user = settings.empty() ? std::string() : settings + "/" + name;
    // The user's copy replaces the program folder's as a whole: a key missing from it reads its
    // default and is not looked up in the other file.
    if (!user.empty() && FileExists(user))
        return user;
    const std::string& program = ProgramEntry().programFolder;
    if (!program.empty() && FileExists(program + "/" + name))
        return program + "/" + name;
    // This path is empty when there is no settings folder either.
    return user;
}

int32_t GetSettingInt(const std::string& key, int32_t defaultValue)
{
    // The path is worked out anew on each call, so a settings file that appears during the run is
    // picked up by the next read.
    return IniReadInt(SettingsFilePath(kSettingsFile), kSection7Q, key, defaultValue);
}

int32_t GetAllSettingInt(const std::string& key, int32_t defaultValue)
{
    return IniReadInt(SettingsFilePath(kSettingsFile), kSectionAll, key, defaultValue);
}

// Must run before RegisterWindowClasses and CreateFrameWindow, which read the layer flags set
// here. With no file, the initial 0x00010829 keeps its MDI bit and gains 0x00020000 (no debug
// strings).
void ReadDebugSettings()
{
    ProgramEntryState& state = ProgramEntry();
    IniFile ini;
    ini.Load(SettingsFilePath(kDebugSettingsFile)); // a missing or unreadable file: defaults
    DebugSettings& d = state.debug;
    d.handleExceptions = ini.GetInt("TESTING", "HANDLE_EXCEPTIONS", 1);
    // The system always counts as the kind whose defaults are clipping 3, method 0.
    d.clippingMode = int16_t(ini.GetInt("PRINTING", "Clipping", 3));
    d.printingMethod = int16_t(ini.GetInt("PRINTING", "Method", 0));
    // Method 1 forces clipping 1, whatever the Clipping key says, so this has to follow both
    // reads.
    if (d.printingMethod == 1)
        d.clippingMode = 1;
    d.checkHeaps = ini.GetInt("TESTING", "CheckHeaps", 0) != 0;
    if (d.checkHeaps)
        gProgramEntryHooks.EnableHeapChecks(true);
    d.mdi = ini.GetInt("TESTING", "MDI", 1) != 0;
    SetFlag(state.layerFlags, kLayerFlagMdi, d.mdi);
    d.debugStrings = ini.GetInt("TESTING", "DEBUGSTR", 0) != 0;
    // The bit has the opposite sense of the setting: it is set when debug strings are off.
    SetFlag(state.layerFlags, kLayerFlagNoDebugStrings, !d.debugStrings);
    d.checkLeaks = ini.GetInt("TESTING", "CHECK_LEAKS", 0) != 0;
    SetFlag(state.layerFlags, kLayerFlagCheckLeaks, d.checkLeaks);
    d.immediateStop = ini.GetInt("TESTING", "IMMEDIAT_STOP", 0) != 0;
}

void ReadClipboardSettings()
{
    ProgramEntryState& state = ProgramEntry();
    IniFile ini;
    ini.Load(SettingsFilePath(kSettingsFile));
    state.delayClipConversion = ini.GetInt(kSectionAll, "DelayClipConversion", 1) != 0;
    state.clipPrintLayout = ini.GetInt(kSectionAll, "ClipPrintLayout", 1) != 0;
    state.printEps = ini.GetInt(kSectionAll, "PrintEPS", 1) != 0;
    TbLayerOption(kLayerOptionPostScriptDontErase, true, ini.GetInt(kSectionAll, "PostScriptDontErase", 0));
}

std::string WinIniPath()
{
    const std::string settings = HostSettingsFolder();
    // An empty path means there is no place to keep the frame. SaveFramePosition tests for it and
    // gives up quietly.
    return settings.empty() ? std::string() : settings + "/" + kWinIniFile;
}

// Scans for runs of digits and steps over everything else. rect is emptied first and filled in
// last, so each failure leaves it empty. Text after the fourth number is ignored.
bool ParseFrameRectangle(const std::string& text, HostRect& rect)
{
    rect = {};
    int32_t numbers[4];
    int count = 0;
    size_t i = 0;
    while (i < text.size() && count < 4) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        // A minus counts only when it touches the digits: "-8" is -8 but "- 8" is 8. In "10-20" it
        // belongs to the second number, giving 10 and -20.
        const bool negative = i > 0 && text[i - 1] == '-';
        int64_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            // Checked after each digit, so the 64-bit value is stopped long before it could
            // overflow itself, and the later cast to 32 bits always fits.
            if (value > int64_t(INT32_MAX))
                return false; // no screen is that large: the text is damaged
            ++i;
        }
        numbers[count++] = int32_t(negative ? -value : value);
    }
    if (count < 4)
        return false;
    const HostRect read { numbers[0], numbers[1], numbers[2], numbers[3] };
    // An empty rectangle would make a frame nobody can see or reach.
    if (read.IsEmpty())
        return false;
    rect = read;
    return true;
}

HostRect ChooseFrameRectangle(const HostRect& saved, bool savedValid, const HostRect& workArea)
{
    // A rectangle even partly outside is dropped, not moved or trimmed. With a work area of 0 0
    // 1920 1080, a saved 100 100 2000 900 gives the full work area.
    return savedValid && workArea.Contains(saved) ? saved : workArea;
}

std::string LoadProgramString(int16_t id)
{
    switch (id) {
    case kStringTitle: return "7Q";
    case kStringHelpFile: return "7Q.HLP";
    default: return {};
    }
}

// Needs programFolder and arguments set, since the socket path is derived from the folder. False
// means "go on starting", and that covers failures too: a copy that cannot make or watch its
// socket runs alone after a message.
bool ActivateRunningInstance()
{
    ProgramEntryState& state = ProgramEntry();
    std::string path;
    if (int err = SingleInstance::SocketPathFor(state.programFolder, path); err != 0) {
        std::fprintf(stderr, "7q: no private run-time folder (%s); other copies will not find this one\n",
                     std::strerror(err));
        return false;
    }
    int err = 0;
    SingleInstance& instance = Instance();
    // The running copy has another current folder: documents go over as full paths.
    std::vector<std::string> handed = state.arguments;
    for (std::string& argument : handed)
        if (!argument.empty() && argument[0] != '-')
            argument = HostAbsolutePath(argument);
    switch (instance.Acquire(path, handed, &err)) {
    case SingleInstance::Outcome::HandedOver: {
        bool acted = true;
        std::string text;
        // No answer within the wait is not an error: the arguments have been delivered, so the
        // exit code stays 0.
        if (!instance.AwaitAnswer(kAnswerWaitMs, acted, text)) {
            std::printf("7q: handed over to the running copy\n");
        } else if (acted) {
            std::printf("7q: handed over to the running copy: %s\n", text.c_str());
        } else {
            std::fprintf(stderr, "7q: the running copy did not act on it: %s\n", text.c_str());
            state.exitCode = 1;
        }
        std::fflush(stdout);
        instance.Release();
        return true;
    }
    case SingleInstance::Outcome::First:
        HostDisplayWatchFd(instance.ListenFd(), OnInstanceRequests);
        return false;
    case SingleInstance::Outcome::Failed:
        std::fprintf(stderr, "7q: cannot watch for other copies (%s)\n", std::strerror(err));
        return false;
    }
    return false;
}

bool RegisterWindowClasses(uint32_t style)
{
    ProgramEntryState& state = ProgramEntry();
    // Cleared first so that a second call does not list the names twice. The first name is the
    // program folder, the same string CreateFrameWindow hands over as frameClass.
    state.windowClasses.clear();
    (void)(style | kOwnDcStyle); // the styles mean nothing to the display; the names do
    state.windowClasses.push_back(state.programFolder);
    state.windowClasses.push_back(kSubWindowClass);
    state.windowClasses.push_back(kDialogWindowClass);
    if (state.layerFlags & kLayerFlagMdi) {
        state.windowClasses.push_back(kSubMdiWindowClass);
        state.windowClasses.push_back(kGrayMdiWindowClass);
    }
    return true;
}

// Builds the frame hidden, starts the layer's windows in it, applies the settings and shows it
// last. An early failure answers 0 with no frame left; a bridge result of 0 leaves the frame in
// place for ShutDownFrame to remove.
int CreateFrameWindow(const std::string& title, bool show)
{
    ProgramEntryState& state = ProgramEntry();
    if (!HostDisplayIsStarted() && HostDisplayStart() != 0)
        return 0;
    HostRect saved;
    const bool savedValid = ParseFrameRectangle(IniReadString(WinIniPath(), kSection7Q, kFrameKey, ""), saved);
    const HostRect workArea = HostDisplayWorkArea(savedValid ? saved : HostRect {});
    const HostRect frame = ChooseFrameRectangle(saved, savedValid, workArea);
    if (HostDisplayCreateFrame(frame, title, false) != 0)
        return 0;
    state.frameCreated = true;
    FitDesktopToFrame();

    LayerStartRecord record;
    // The flags are copied here, so a later change to state.layerFlags does not reach this record.
    record.layerFlags = state.layerFlags;
    record.commandLine = state.commandLine;
    record.startFolder = state.startFolder;
    record.frameClass = state.programFolder;
    record.classNames[0] = kSubWindowClass;
    record.classNames[1] = kDialogWindowClass;
    record.classNames[2] = kSubMdiWindowClass;
    record.portFile = kLayerPortFile;
    if (gProgramEntryHooks.StartLayerWindows(record) != 0) {
        HostDisplayDestroyFrame();
        state.frameCreated = false;
        return 0;
    }

    std::string text = kProductName;
    if (text.empty())
        text = LoadProgramString(kStringTitle).substr(0, kTitleMax);
    state.title = text;
    HostDisplaySetTitle(text);

    state.startUpFlag = (state.layerFlags & kLayerFlagStartUp) != 0;
    ReadClipboardSettings();
    state.helpFile = LoadProgramString(kStringHelpFile).substr(0, kHelpFileNameMax);
    if (TbScriptVariableGet(kScriptVarKeyboardScript) != 1)
        TbLayerOption(kLayerOptionKeyboard, true, 1);

    const int bridge = gProgramEntryHooks.StartClipboardBridge();
    HostDisplayShowFrame(show);
    HostDisplayPresent();
    return bridge;
}

bool InitFrameWindow(bool show)
{
    gProgramEntryHooks.LoadAccelerators();
    gProgramEntryHooks.SetApplicationSignature();
    return CreateFrameWindow("", show) != 0;
}

void SaveFramePosition()
{
    if (!HostDisplayHasFrame())
        return;
    const HostRect r = HostDisplayFrameRect();
    const std::string path = WinIniPath();
    if (path.empty())
        return;
    // The path was built with a slash before the file name, so rfind finds one.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (HostMakeFolders(folder, 0700) != 0)
        return;
    // Four numbers of at most 11 characters, three blanks and the end mark come to 48 bytes. The
    // order must match what ParseFrameRectangle reads back.
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", int(r.left), int(r.top), int(r.right), int(r.bottom));
    if (int err = IniWriteString(path, kSection7Q, kFrameKey, text); err != 0)
        std::fprintf(stderr, "7q: the frame position was not saved in %s (%s)\n", path.c_str(), std::strerror(err));
}

// Takes things down in the reverse of their start: hook, frame, layer. The position is saved first
// within the frame's part, because it is read from the living frame.
void ShutDownFrame()
{
    ProgramEntryState& state = ProgramEntry();
    if (gLayerHookInstalled) {
        gProgramEntryHooks.RemoveLayerHook();
        gLayerHookInstalled = false;
    }
    if (state.frameCreated) {
        SaveFramePosition();
        gProgramEntryHooks.ShutDownLayerWindows();
        HostDisplayDestroyFrame();
        state.frameCreated = false;
    }
    if (gLayerStarted) {
        TbLayerShutdown();
        gLayerStarted = false;
    }
}

// Runs the start-up in order: find another copy, start the layer, read the settings, register the
// classes, make the frame, run the application. Once this copy goes on, each outcome reaches
// EndProgram, including a failed layer start or an immediate stop.
int WinMain(const std::vector<std::string>& arguments)
{
    ProgramEntryState& state = ProgramEntry();
    ProgramEntryHooks& hooks = gProgramEntryHooks;
    state.exitCode = 0;
    gSessionEnded = false;
    state.arguments = arguments;
    state.programFolder = gProgramFolderForTesting.empty() ? HostProgramFolder() : gProgramFolderForTesting;
    const std::string programFile = HostProgramFile();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    state.programFileName = programFile.substr(programFile.rfind('/') + 1);

    hooks.ProbeWindowsKind();
    // Quit signals go the normal way out from here on. Caught before this copy can be
    // found by others, so that whoever sees it running may also stop it.
    if (int err = HostSignalsInstall(); err != 0)
        std::fprintf(stderr, "7q: quit signals are not caught (%s)\n", std::strerror(err));
    // Nothing but the signals has been set up when the arguments were handed over, so this leaves
    // without EndProgram.
    if (ActivateRunningInstance()) {
        HostSignalsRemove();
        return state.exitCode;
    }
    std::memset(state.ddeCommand, 0, sizeof state.ddeCommand);
    hooks.ReadSystemColours();

    int exitCode = 0;
    // A layer someone else started (a test) is left running at the end.
    const bool layerWasRunning = TbLayerIsRunning();
    if (!layerWasRunning && TbLayerInit(kLayerMemoryBudget) != 0) {
        std::fprintf(stderr, "7q: the toolbox layer could not start\n");
        exitCode = 1;
    } else {
        // Left false for a layer that was already running, which keeps ShutDownFrame from stopping
        // it.
        gLayerStarted = !layerWasRunning;
        hooks.RecordProgramFileName(state.programFileName);
        state.commandLine.clear();
        for (const std::string& a : arguments)
            AppendQuoted(state.commandLine, a);
        state.layerFlags |= kLayerFlagStartUp;
        state.startUpFlag = true;
        char cwd[PATH_MAX];
        state.startFolder = getcwd(cwd, sizeof cwd) ? cwd : "";
        hooks.ShowSplashWindow();
        ReadDebugSettings();
        // A stop asked for by the debugging settings comes before any window exists.
        if (!state.debug.immediateStop && RegisterWindowClasses(kByteAlignClientStyle)) {
            hooks.InstallLayerHook();
            gLayerHookInstalled = true;
            if (InitFrameWindow(true)) {
                state.applicationStarted = true;
                hooks.RunApplication();
            }
        }
    }

    EndProgram();
    // A layer that could not start outranks the code that parts of the program left in the state.
    return exitCode != 0 ? exitCode : state.exitCode;
}

// The session end comes first, while the frame and layer still stand. The display stops last,
// because the steps before it still use it to destroy the frame and drop watches.
void EndProgram()
{
    ProgramEntryState& state = ProgramEntry();
    if (state.logOffRequested && !gSessionEnded) {
        gSessionEnded = true;
        gProgramEntryHooks.EndSession();
    }
    ShutDownFrame();
    ReleaseInstance();
    HostSignalsRemove();
    HostDisplayStop();
}

int WinMain(int argc, char** argv)
{
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program's own name, which the state's argument list must not
    // hold.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return WinMain(arguments);
}

void SetProgramFolderForTesting(const std::string& folder) { gProgramFolderForTesting = folder; }

void ResetProgramEntryForTesting()
{
    // Shut-down comes before the resets: it calls the installed hooks and reads frameCreated, and
    // both are gone once the state and hooks are replaced.
    ShutDownFrame();
    ReleaseInstance();
    ProgramEntry() = ProgramEntryState {};
    gProgramEntryHooks = ProgramEntryHooks {};
    gProgramFolderForTesting.clear();
}
