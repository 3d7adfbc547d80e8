// Loading the plug-ins at every database open: the plug-in folders of the plug-in
// interface's kinds 5 (the structure's "Plugins"), 0 (the structure's package
// folder) and 3 (the program's "Plugins"), in that order. A plug-in is an ELF shared
// object ending in ".so" that exports "SevenQPack"; every one is opened through
// LoadLibrarySafely.
//
// A plug-in may also be a folder (its folder form): "contents/MacOS" inside it holds
// its library (the ".so" named like the folder without its extension, else the only
// one there) and the resource files (".rsr", ".rsrc") that describe it, which are
// also looked for in "contents". A folder named "Plugins" is never taken as one.
//
// The program's folders load by default. A folder beside the structure holds code
// that came with the database: it loads only when it is in the trust list (the
// setting "TrustedFolders" under SOFTWARE\7Q\Plugins, absolute folders separated by
// ";") or the user consents (ConsentToPluginFolder). An item that is a link leading
// out of its folder is never loaded.
#pragma once

#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One entry of the plug-in registry, numbered from 1 in registration order: the
// built-in plug-ins first, then the libraries as they load.
//
// A library describes itself in its resource files (the folder form's, or the
// companion ".RSR" of a bare ".so"): the first '9BNX' gives its number (the
// resource's id), its name (the resource's name) and, in its 16-bit word at offset
// 8, the 'STR#' list of its commands (the syntax in SevenQPluginApi.h). A library
// without a resource file registers under its file's name with no number and no
// commands.
struct LoadedPlugin {
    std::string path;
    void* library = nullptr;
    SevenQPackEntry entry = nullptr;
    int32_t data = 0;     // the plug-in's own slot, kept between calls
    int16_t number = 0;   // its registry index: 1, 2, ... in registration order
    int16_t resourceFile = -1;
    // The folder form's resource files, in the order found.
    std::vector<std::string> resourcePaths;

    std::string name;               // at most 31 characters
    int16_t id = 0;                 // the plug-in's number
    int16_t commandList = 0;        // its 'STR#' list of commands
    int16_t commandsBefore = 0;     // routines registered before its first
    int32_t accessGroup = 0;        // the structure's 'carg' of its number (below 15000)
    bool noMemoryShortage = true;   // it does not take kSqMemoryShort
    bool active = true;             // it may be called
    bool initialised = false;       // it has received a call
    bool loadFailed = false;        // it describes itself but its library did not load
    int16_t builtInKind = 0;        // 1 chart, 2 OLE tools, 0 a library
    int16_t loadKind = 0;           // the folder kind it was found in
    uint32_t code = 0x30303030;     // "0000"
    bool level1536 = false, level1616 = false, level1632 = false;
    int32_t kindValue = 0;
    std::vector<std::string> commands;
    // Its themes ('THM#' of its number: their names) and each command's theme ('FON#':
    // one byte per command, the theme's number from 1; 0 none).
    std::vector<std::string> themes;
    std::vector<uint8_t> commandThemes;
};
// The theme lists of the plug-in at that registry index: for theme n (from 1) the global
// indexes of its commands (the routines' positions among every plug-in's, from 1).
std::vector<int32_t> PluginThemeCommands(int16_t index, int32_t theme);

struct PluginLoaderServices {
    // Asked for a database folder outside the trust list; true loads it. Until a
    // dialog asks, nothing outside the trust list loads.
    std::function<bool(const std::string& folder)> ConsentToPluginFolder = [](const std::string&) { return false; };
};
PluginLoaderServices& ThePluginLoaderServices();

// The plug-ins loaded so far.
const std::vector<LoadedPlugin>& LoadedPlugins();
// Loads every plug-in of the plug-in folders (once per library: a plug-in already
// loaded stays). False when the load must stop (never for a single bad plug-in,
// which is told on the error stream and skipped).
bool LoadAllPlugins();
// Loads the plug-ins of one folder; `databaseFolder` asks the trust list or consent.
bool LoadPluginFolder(const std::string& folder, bool databaseFolder);
// A plug-in loaded on request after the open (a library or a plug-in folder, by a
// path of at most 255 characters), under the rules of the folders: one outside the
// program's folders loads only from a trusted or consented folder. It is sent the
// initialise selector alone. Its registry index, or 0 when it did not load.
int16_t LoadPluginLater(const std::string& path);
// Sends the initialise selector to every loaded plug-in not yet initialised.
void InitialiseLoadedPlugins();
// Sends the release selector and unloads every plug-in.
void UnloadAllPlugins();
// The trust list of the settings.
std::vector<std::string> TrustedPluginFolders();

// --- The registry and its calls ---
// Appends an entry (active, not initialised) and its routines; its index, or 0 when
// the registry cannot grow.
int16_t RegisterPlugin(LoadedPlugin entry);
// The structure's access resource of a plug-in ('grac'): its number, and the group it
// allows as the security manager numbers groups (what the plug-in's own resources
// gave when the structure has none; 0 everybody). A plug-in registers active only for
// a user of that group.
inline constexpr ResType kPluginAccessType = 0x67726163; // 'grac'
int16_t PluginAccessResource(const LoadedPlugin& p);
int32_t PluginAccessGroup(const LoadedPlugin& p);
// The chart ("Plotwise", 14500), OLE tools ("Ole Tools", 14950) and report ("7Q Quick
// Report", 14900) plug-ins of the program itself, with the command lists of their
// numbers. A missing chart or OLE tools list is told (the load alert) and that
// plug-in left out.
bool RegisterBuiltInPlugins();
// A package of the program itself entered in process through `entry` (no library is
// loaded), with its resources in `resourceFile` (-1: the program's own). It is listed
// with the loaded plug-ins from the next load on (in the place of the built-in
// plug-in of that number), initialised and released with them. Null removes it.
void RegisterBuiltInPackage(const std::string& name, int16_t id, SevenQPackEntry entry, int16_t resourceFile);
void UnregisterBuiltInPackage(int16_t id);
// A global selector to the plug-in of that index, or to all when 0 (the release from
// the last registered to the first); the combined answer.
int32_t CallPlugins(int32_t selector, int16_t index);
// One call into one plug-in: its routines and area events. An inactive plug-in is not
// called and, unless quiet, raises -9949 with its name (-15507 when its library failed
// to load).
void CallPluginEntry(int16_t index, int32_t selector, void* params, int32_t* result, bool quiet);
// The running process's current-plug-in slot: the registry index of the plug-in the
// process is calling (0 none; nothing is kept without a current process). Every call
// into a plug-in sets it and puts it back.
int16_t ProcessPluginSlot();
// Whether the plug-in of that index is turned off for the running process, and the
// turning off (until the process ends). A call into it is refused as into an inactive one.
bool PluginOffInProcess(int16_t index);
void TurnPluginOffInProcess(int16_t index);
void SetProcessPluginSlot(int16_t index);
// Runs `body` as a call into the plug-in of that index: the process's current-plug-in
// slot, the calling flag and the plug-in's resource file (the host's current one when
// it has none) set, the memory-shortage report off (`body` receives whether it was on),
// the current port kept; everything is put back after it. An index outside the
// registry (a routine of the host's) keeps the host's resource file.
void RunAsPluginCall(int16_t index, const std::function<void(bool reportWasOn)>& body);
// The plug-in being called (0 when none), and whether a call into a plug-in runs.
int16_t CurrentPluginNumber();
bool CallingPlugin();
// The 76-byte routine descriptors of every registered plug-in, in registration order:
// 0 the name (Pascal, 32), 38 the owner's registry index - 1, 40 the routine's
// selector in its plug-in, 42 its parameter count, 44 its result code, 45 1 when its
// texts travel in the native character set, 47 the interface's call hooks, 48 the
// parameter codes.
inline constexpr int32_t kRoutineDescriptorSize = 76;
inline constexpr int32_t kRoutineOwnerOffset = 38;
inline constexpr int32_t kRoutineSelectorOffset = 40;
inline constexpr int32_t kRoutineCountOffset = 42;
inline constexpr int32_t kRoutineResultOffset = 44;
inline constexpr int32_t kRoutineNativeTextOffset = 45;
inline constexpr int32_t kRoutineParamCodesOffset = 48;
Handle PluginRoutines(int32_t* count);
// The API selectors of the registry: 23, 64, 69, 169, 170, 171, 183 and 184.
void RegisterPluginRegistryServices();

// Fills the open-database entries LoadPlugins and InitialisePlugins.
void InstallPluginLoader();
void ReleasePluginLoader();
