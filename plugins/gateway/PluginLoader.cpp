/*
 * Keeps the registry of plug-ins and carries calls into them. Folders are searched for libraries,
 * each library found is opened and its describing resources read, and the resulting entry is
 * appended to one vector, after which the flat table of routine descriptors is rebuilt for the
 * language. Messages to plug-ins go through CallPlugins and routine calls through CallPluginEntry;
 * both set the shared "current plug-in" state for the length of the call and put it back
 * afterwards. The order is register, load, initialise, call, release, unload. InstallPluginLoader
 * connects these steps to the database, process and interpreter services, and ReleasePluginLoader
 * disconnects them.
 */
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/PluginHostServices.h"
#include "plugins/gateway/PluginWebHooks.h"

#include "app/ApplicationStart.h"
#include "app/Scheduler.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "engine/database/FolderKinds.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/services/DatabaseOpenServices.h"
#include "host/Library.h"
#include "host/Settings.h"
#include "framework/core/VEngine.h"
#include "framework/text/IndexedStrings.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/DocumentSelection.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginProcess.h"
#include "language/dispatch/DispatcherSteps.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <map>
#include <set>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <cstring>

// Its address goes to each plug-in in the initialisation block, as the way back into the host.
extern "C" void SevenQHostDispatch(int16_t selector, void* block);

namespace {

constexpr const char* kPluginsKey = "SOFTWARE\\7Q\\Plugins";
// Passed to a plug-in in the initialisation block; the plug-in's own interface version comes back
// in the same block.
constexpr uint32_t kHostVersion = kApiHostVersionCode;

// An entry's number is its position plus one, and code here indexes by number - 1, so entries are
// not removed one by one: the whole vector is cleared at unload. Appending may move the storage,
// so no pointer or reference to an entry may be held across a registration or a call into plug-in
// code.
std::vector<LoadedPlugin> gPlugins;

// The program's own packages that speak the plug-in interface in process.
struct BuiltInPackage {
    // Cut to 31 characters when the package becomes a registry entry, as the routine and error
    // code keep names in 32-byte Pascal strings.
    std::string name;
    int16_t id;
    SevenQPackEntry entry;
    // Belongs to whoever registered the package; the unload leaves it open.
    int16_t resourceFile;
};
std::vector<BuiltInPackage> gPackages;
// Owned here: gRoutineCount descriptors of kRoutineSize bytes in registry order, or null with a
// count of 0.
Handle gRoutines = nullptr;
int32_t gRoutineCount = 0;
// What selector 23 answers. During a CallPlugins message it is the plug-in's id; during a routine
// call or RunAsPluginCall it is the number of its command list.
int16_t gCurrentNumber = 0;
// True while plug-in code is on the stack. Nested calls leave it true when they return, which is
// how CallPluginEntry recognises the outermost call.
bool gCalling = false;
// One value that the plug-ins share through selectors 183 (store) and 184 (read); it goes back to
// 0 when plug-ins are loaded and when they are unloaded.
int32_t gSharedValue = 0;
// A copy of the data value of plug-in 14500, taken after each message CallPlugins delivers to it.
int32_t gChartData = 0;
// Which of the web server's hook sets a plug-in installed (selectors 170 and 171):
// they go when the plug-ins are unloaded, before their code does.
bool gWebTransportInstalled = false;
bool gWebFiltersInstalled = false;
// The folder kind being searched, set by LoadAllPlugins around each folder and 0 outside it.
// LoadOne copies it into the entry, so a plug-in loaded later on its own is marked 0.
int16_t gLoadKind = 0;
// What -3 and -4 pass: the number of the process that starts or ends.
int32_t gProcessValue = 0;
// Libraries already found to be no plug-in: not opened again at the next open.
std::vector<std::string> gRefused;
PluginLoaderServices gLoaderServices;
bool gInstalled = false;

// Resolves links and relative parts; an empty string means the path does not exist or cannot be
// resolved, and callers test for that before going on.
std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

bool Inside(const std::string& path, const std::string& folder)
{
    // Both paths must already be resolved. The test for '/' keeps a sibling with the same
    // beginning out: for the folder /a/b, /a/bc/x fails and /a/b/x passes. The folder itself does
    // not count as inside.
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    // The name must be longer than the suffix, so a file called just ".so" does not match.
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// Compares resolved paths, so a listed folder matches even when the list reaches it through a
// link. A folder below a listed one does not match; it needs its own entry.
bool Trusted(const std::string& realFolder)
{
    for (const std::string& t : TrustedPluginFolders())
        if (RealPath(t) == realFolder)
            return true;
    return false;
}

// The layout of a descriptor: the Pascal name at 0 (31 characters at most), the owner at 38, the
// position in the plug-in at 40, the parameter count at 42, the result type at 44 and one byte for
// each parameter type from 48. That leaves room for 76 - 48 = 28 parameters.
constexpr int32_t kRoutineSize = 76;
constexpr int32_t kRoutineNativeText = kRoutineNativeTextOffset;
constexpr ResType kDescriptionType = 0x39424E58;  // '9BNX'
constexpr ResType kAccessType = 0x63617267;       // 'carg'
constexpr ResType kNoticeType = 0x50617423;       // 'Pat#'
constexpr int16_t kErrInactivePlugin = -9949;
constexpr int16_t kErrPluginLoadFailed = -15507;
constexpr int16_t kErrNoSuchRoutine = -9939;

// Puts back the current plug-in, the calling flag, the current resource file and the
// memory-shortage report on every way out of a call.
std::map<int16_t, int16_t>& ProcessSlots()
{
    // Holds the current plug-in's index for each process number. A process without an entry has
    // none; SetProcessPluginSlot erases rather than storing 0.
    static std::map<int16_t, int16_t> slots;
    return slots;
}

// Answers 0 when the service is not installed, and the slot functions treat 0 as "no process" and
// do nothing.
int16_t RunningProcess() { return TheGatewayServices().ProcessNumber ? TheGatewayServices().ProcessNumber() : int16_t(0); }

// The plug-ins (registry indexes) turned off for each process: a user it changed to is
// outside their access group.
std::map<int16_t, std::set<int16_t>>& ProcessOffPlugins()
{
    static std::map<int16_t, std::set<int16_t>> off;
    return off;
}

// The members take the present state when the object is made, so it must be declared before a
// caller changes any of it. Scopes nest: a plug-in that calls the host, which calls another
// plug-in, finds its own state again when the inner call returns.
struct CallScope {
    int16_t slot = ProcessPluginSlot();
    int16_t number = gCurrentNumber;
    bool calling = gCalling;
    bool report = TheGatewayServices().ShortageReport();
    int16_t resourceFile = TbResFileGetCurrent();
    ~CallScope()
    {
        SetProcessPluginSlot(slot);
        gCurrentNumber = number;
        gCalling = calling;
        TheGatewayServices().SetShortageReport(report);
        TbResFileSetCurrent(resourceFile);
    }
};

// "Name", "Name(c;c)" or "Name(c;c):r" into a routine descriptor; a last "!" asks
// for the routine's texts in the native character set.
void Describe(const std::string& given, int16_t owner, int16_t position, uint8_t* d)
{
    std::memset(d, 0, kRoutineSize);
    std::string command = given;
    while (!command.empty() && command.back() == ' ')
        command.pop_back();
    // The mark is taken off before the text is split, so that it ends up neither in the name nor
    // in the result code.
    if (!command.empty() && command.back() == '!') {
        command.pop_back();
        d[kRoutineNativeText] = 1;
    }
    const size_t open = command.find('(');
    const size_t colon = command.rfind(':');
    // A missing bracket or colon gives npos, the largest value, so the minimum picks whichever
    // delimiter comes first, or the whole text. "Sum(1;2):3" gives the name "Sum", count 2, the
    // bytes 1 and 2 at 48 and 49, and 3 at 44.
    std::string name = command.substr(0, std::min(open, colon));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    d[0] = uint8_t(std::min<size_t>(name.size(), 31));
    std::memcpy(d + 1, name.data(), d[0]);
    std::memcpy(d + 38, &owner, 2);
    std::memcpy(d + 40, &position, 2);
    int16_t count = 0;
    if (open != std::string::npos) {
        const size_t close = command.find(')', open);
        const std::string codes = command.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        size_t from = 0;
        // Stops at the 28 parameters the descriptor has room for. A code outside 1 to 255 is left
        // out and not counted, so the codes after it move up by one place.
        while (from < codes.size() && count < kRoutineSize - 48) {
            size_t semi = codes.find(';', from);
            if (semi == std::string::npos)
                semi = codes.size();
            const int code = std::atoi(codes.substr(from, semi - from).c_str());
            if (code > 0 && code < 256)
                d[48 + count++] = uint8_t(code);
            from = semi + 1;
        }
    }
    std::memcpy(d + 42, &count, 2);
    // The result type is taken from a colon after the bracket, or from one in a command without
    // brackets; otherwise the byte stays 0.
    if (colon != std::string::npos && (open == std::string::npos || colon > open))
        d[44] = uint8_t(std::atoi(command.c_str() + colon + 1));
}

// Makes the whole descriptor table anew from the registry, so it must run after every change to
// gPlugins. The old handle is disposed of, and a caller must not keep what PluginRoutines returned
// across a registration or an unload.
void RebuildRoutines()
{
    // The language's index of routines by name is made again at its next look-up.
    FreeExternalIndex();
    int32_t total = 0;
    for (const LoadedPlugin& p : gPlugins)
        total += int32_t(p.commands.size());
    if (gRoutines != nullptr)
        TbHandleDispose(gRoutines);
    gRoutines = total > 0 ? TbHandleNewZeroed(total * kRoutineSize) : nullptr;
    gRoutineCount = gRoutines != nullptr ? total : 0;
    int32_t at = 0;
    for (LoadedPlugin& p : gPlugins) {
        // The number of descriptors that precede this plug-in's own. With two plug-ins of 4 and 3
        // commands it is 0 and 4. If the table could not be allocated, nothing is counted and the
        // language sees no routines.
        p.commandsBefore = int16_t(at);
        // The owner is stored zero-based and the position one-based, the same convention
        // FindPlugin and CallRoutine use.
        for (size_t i = 0; i < p.commands.size() && gRoutines != nullptr; ++i, ++at)
            Describe(p.commands[i], int16_t(p.number - 1), int16_t(i + 1),
                     reinterpret_cast<uint8_t*>(*gRoutines) + at * kRoutineSize);
    }
}

// The commands of a 'STR#' list of the chain from the current file.
std::vector<std::string> CommandList(int16_t list)
{
    // The caller must have made the plug-in's resource file current, as the list is searched for
    // from there. A negative count gives an empty result; callers that must tell a missing list
    // from an empty one test TbStringListCount themselves.
    std::vector<std::string> commands;
    const int16_t count = TbStringListCount(list);
    for (int16_t i = 1; i <= count; ++i) {
        uint8_t item[256] = {};
        TbStringListGetItem(item, list, i);
        commands.emplace_back(reinterpret_cast<const char*>(item + 1), item[0]);
    }
    return commands;
}

constexpr ResType kThemeNamesType = 0x54484D23;    // 'THM#'
constexpr ResType kCommandThemesType = 0x464F4E23; // 'FON#'
constexpr ResType kFileTypesType = 0x45787457;     // 'ExtW'
constexpr int32_t kFileTypeRowBytes = 40;

// A string list's strings (a big-endian count, then Pascal strings), as far as its
// data holds.
std::vector<std::string> StringsOf(Handle h)
{
    std::vector<std::string> out;
    if (h == nullptr || *h == nullptr)
        return out;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    const int32_t size = TbHandleGetSize(h);
    if (size < 2)
        return out;
    const int32_t count = (p[0] << 8) | p[1];
    int32_t at = 2;
    // Each string is taken only if its length byte and all its characters lie within the data, so
    // a count that is too large or a cut-off last string ends the list early instead of reading
    // past the handle.
    for (int32_t i = 0; i < count && at < size && at + 1 + p[at] <= size; ++i) {
        out.emplace_back(reinterpret_cast<const char*>(p + at + 1), p[at]);
        at += 1 + p[at];
    }
    return out;
}

// The themes of the plug-in and the file types its 'ExtW' resources declare, read from
// its resource file (current).
void ReadThemesAndFileTypes(LoadedPlugin& p)
{
    p.themes = StringsOf(TbResourceGetFromCurrentFile(kThemeNamesType, p.id));
    // The first theme serves as the name when the describing resource has none.
    if (p.name.empty() && !p.themes.empty())
        p.name = p.themes.front().substr(0, 31);
    p.commandThemes.clear();
    // One theme number per command, in command order. The table is cut to the number of commands,
    // so an index into it is also a valid index into the commands, which PluginThemeCommands
    // relies on; this is why the commands must be read first.
    if (Handle h = TbResourceGetFromCurrentFile(kCommandThemesType, p.id); h && *h) {
        const size_t n = std::min<size_t>(size_t(TbHandleGetSize(h)), p.commands.size());
        p.commandThemes.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + n);
    }
    const int16_t files = TbResourceCountInCurrentFile(kFileTypesType);
    for (int16_t i = 1; i <= files; ++i) {
        Handle h = TbResourceGetIndexedFromCurrentFile(kFileTypesType, i);
        if (h == nullptr || *h == nullptr)
            continue;
        const auto* data = reinterpret_cast<const uint8_t*>(*h);
        // A row is 4 bytes of type, 3 of extension and 33 of description, 40 in all. Only whole
        // rows are read, and a row whose type is 0 ends this resource's list.
        for (int32_t r = 0; (r + 1) * kFileTypeRowBytes <= TbHandleGetSize(h); ++r) {
            const uint8_t* row = data + r * kFileTypeRowBytes;
            const OSType type = OSType(row[0]) << 24 | OSType(row[1]) << 16 | OSType(row[2]) << 8 | row[3];
            if (type == 0)
                break;
            uint8_t extension[4] = { 3, row[4], row[5], row[6] };
            const uint8_t* d = row + 7;
            uint8_t description[256] = {};
            // The description ends at its first zero byte, or fills all 33 bytes when there is
            // none.
            description[0] = uint8_t(std::find(d, d + 33, 0) - d);
            std::memcpy(description + 1, d, description[0]);
            AddFileType(type, extension, description);
        }
    }
}

// The plug-in's describing resources: the first '9BNX' of its files. False when it
// has files but none describes it, or the command list is missing.
bool ReadDescription(LoadedPlugin& p, const std::vector<std::string>& files)
{
    // Each file is made current while it is examined, so the caller's current file is saved here
    // and put back at the end, whether or not a description was found.
    const int16_t saved = TbResFileGetCurrent();
    bool found = false;
    for (const std::string& file : files) {
        const int16_t ref = TbResFileOpenByName(file, kTbResPermRead);
        if (ref < 0)
            continue;
        TbResFileSetCurrent(ref);
        // Once a file has described the plug-in, later files are still opened but not searched;
        // they fall through to the close below.
        Handle h = found ? nullptr : TbResourceGetIndexedFromCurrentFile(kDescriptionType, 1);
        // Ten bytes are needed because the number of the command list is the 16-bit value at 8.
        // The resource's own id and name become the plug-in's.
        if (h != nullptr && *h != nullptr && TbResourceGetSize(h) >= 10) {
            int16_t id = 0;
            ResType type = 0;
            uint8_t name[256] = {};
            TbResourceGetInfo(h, &id, &type, name);
            int16_t list = 0;
            std::memcpy(&list, *h + 8, 2);
            p.id = id;
            p.name.assign(reinterpret_cast<const char*>(name + 1), std::min<uint8_t>(name[0], 31));
            p.commandList = list;
            if (TbStringListCount(list) >= 0) {
                p.commands = CommandList(list);
                // The describing file stays open, and from here the entry answers for closing it:
                // LoadOne does so when it turns the plug-in down, UnloadAllPlugins otherwise.
                p.resourceFile = ref;
                ReadThemesAndFileTypes(p);
                found = true;
                continue;
            }
            std::fprintf(stderr, "7Q: the plug-in %s has no command list %d\n", p.path.c_str(), list);
        }
        TbResFileClose(ref);
    }
    TbResFileSetCurrent(saved);
    return found;
}

// Whether the registry holds a plug-in of that number (below 15000) or name.
bool AlreadyRegistered(const LoadedPlugin& p)
{
    // Below 15000 the number identifies a plug-in; from 15000 up the name does, so two plug-ins
    // may share such a number. A plug-in with number 0 is not held to be a duplicate of anything.
    for (const LoadedPlugin& q : gPlugins)
        if ((p.id != 0 && p.id < 15000 && q.id == p.id) || (p.id >= 15000 && q.name == p.name))
            return true;
    return false;
}

// Takes one library from path to registry entry. A path already registered or refused returns at
// once. No description, a duplicate or a missing entry point puts the path on the refused list; a
// library that fails to open is not put there. The description is read before the library is
// opened, so a duplicate is turned down without running any of its code.
void LoadOne(const std::string& path, const std::vector<std::string>& resources = {})
{
    for (const LoadedPlugin& p : gPlugins)
        if (p.path == path)
            return;
    if (std::find(gRefused.begin(), gRefused.end(), path) != gRefused.end())
        return;
    LoadedPlugin p;
    p.path = path;
    p.resourcePaths = resources;
    p.loadKind = gLoadKind;
    std::vector<std::string> files = resources;
    if (files.empty()) {
        // A bare library's companion: the same name with ".RSR".
        const std::string companion = path.substr(0, path.size() - 3) + ".RSR";
        struct stat st {};
        if (::stat(companion.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.push_back(companion);
    }
    if (files.empty()) {
        const std::string file = path.substr(path.rfind('/') + 1);
        // With no resource file at all the plug-in is named after its library and brings no
        // commands; it can still be sent messages.
        p.name = file.substr(0, std::min<size_t>(file.size() - 3, 31));
    } else if (!ReadDescription(p, files)) {
        std::fprintf(stderr, "7Q: the plug-in %s was not loaded: no '9BNX' with its command list\n", path.c_str());
        gRefused.push_back(path);
        return;
    }
    if (AlreadyRegistered(p)) {
        std::fprintf(stderr, "7Q: the plug-in %s was not loaded: a plug-in of its number or name is loaded\n",
                     path.c_str());
        if (p.resourceFile >= 0)
            TbResFileClose(p.resourceFile);
        gRefused.push_back(path);
        return;
    }
    std::string reason;
    void* library = LoadLibrarySafely(path, reason);
    if (library == nullptr) {
        std::fprintf(stderr, "7Q: the plug-in %s was not loaded: %s\n", path.c_str(), reason.c_str());
        // A plug-in that describes itself keeps its place: its commands are known and
        // a call tells that its load failed. The next open tries it again.
        if (!files.empty()) {
            // The flag makes CallPluginEntry report the failed load rather than an inactive
            // plug-in.
            p.loadFailed = true;
            RegisterPlugin(std::move(p));
        } else if (p.resourceFile >= 0) {
            TbResFileClose(p.resourceFile);
        }
        return;
    }
    // The one symbol a library must export. Messages and routine calls both go through it.
    auto entry = reinterpret_cast<SevenQPackEntry>(LibrarySymbol(library, "SevenQPack"));
    if (entry == nullptr) {
        std::fprintf(stderr, "7Q: %s is no plug-in (it has no entry \"SevenQPack\")\n", path.c_str());
        UnloadLibrary(library);
        if (p.resourceFile >= 0)
            TbResFileClose(p.resourceFile);
        gRefused.push_back(path);
        return;
    }
    // Optional: a library that exports this symbol has it attached to its own resource file, so it
    // matters only when there is such a file.
    if (void* swap = LibrarySymbol(library, "SwapRsrcProc"); swap != nullptr && p.resourceFile >= 0)
        TbResFileSetSwapRoutine(p.resourceFile, reinterpret_cast<TbResSwapProc>(swap));
    p.library = library;
    p.entry = entry;
    // Must come before RegisterPlugin, which works out whether the plug-in is active;
    // PluginAccessGroup falls back on this value when no access resource sets another group.
    if (p.id > 0 && p.id < 15000) {
        if (Handle h = TbResourceGet(kAccessType, p.id); h != nullptr && *h != nullptr && TbResourceGetSize(h) >= 4)
            std::memcpy(&p.accessGroup, *h, 4);
    }
    // The entry is moved from here into the registry, which then owns the library and the resource
    // file.
    RegisterPlugin(std::move(p));
}

// The built-in plug-ins' entry: their routines wait for their plug-ins.
void BuiltInEntry(int32_t selector, void*, int32_t*, int32_t*)
{
    // Selectors above 0 are routine numbers and raise the error; the messages, at 0 or below, are
    // ignored without an answer.
    if (selector > 0)
        RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
}

// The memory-shortage routine handed out by selector 69: the plug-ins that take the
// notice are asked; memory counts as freed when one answers above 0.
int32_t MemoryShortage(int32_t)
{
    return CallPlugins(kSqMemoryShort, 0) > 0 ? 1 : 0;
}

// The regular files of a folder whose names end in one of the suffixes, sorted, each
// inside `inside` once its links are followed.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::vector<const char*>& suffixes,
                                       const std::string& inside)
{
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return found;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // The suffix is tested on the name in the folder, the location on the file it leads to.
        // The result holds resolved paths, which LoadOne compares with those already registered.
        if (std::none_of(suffixes.begin(), suffixes.end(), [&](const char* s) { return EndsWith(name, s); }))
            continue;
        const std::string target = RealPath(folder + "/" + name);
        struct stat st {};
        if (!target.empty() && Inside(target, inside) && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(target);
        else if (!target.empty() && !Inside(target, inside))
            std::fprintf(stderr, "7Q: %s/%s leads out of its plug-in and was not taken\n", folder.c_str(), name.c_str());
    }
    ::closedir(dir);
    // The directory gives its entries in no set order; sorting makes the result the same on every
    // run.
    std::sort(found.begin(), found.end());
    return found;
}

// A plug-in of the folder form: its library and its resource files.
void LoadFolderForm(const std::string& folder)
{
    const std::string contents = folder + "/contents";
    const std::string code = contents + "/MacOS";
    std::vector<std::string> libraries = FilesEndingIn(code, { ".so" }, folder);
    std::string stem = folder.substr(folder.rfind('/') + 1);
    // "Tool.bundle" gives the stem "Tool" and so prefers Tool.so. A dot in first place is not
    // taken as the start of an extension.
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    std::string library;
    for (const std::string& l : libraries)
        if (l.substr(l.rfind('/') + 1) == stem + ".so")
            library = l;
    // A single library is accepted under any name. With several and none of the right name there
    // is no telling which is meant, so none is loaded.
    if (library.empty() && libraries.size() == 1)
        library = libraries[0];
    if (library.empty()) {
        std::fprintf(stderr, "7Q: the plug-in folder %s holds no library %s.so in contents/MacOS\n", folder.c_str(),
                     stem.c_str());
        return;
    }
    // The order counts: ReadDescription takes the first file that describes the plug-in, so files
    // in contents come before those in contents/MacOS.
    std::vector<std::string> resources = FilesEndingIn(contents, { ".rsr", ".rsrc" }, folder);
    for (const std::string& r : FilesEndingIn(code, { ".rsr", ".rsrc" }, folder))
        resources.push_back(r);
    LoadOne(library, resources);
}

} // namespace

PluginLoaderServices& ThePluginLoaderServices() { return gLoaderServices; }
const std::vector<LoadedPlugin>& LoadedPlugins() { return gPlugins; }

// Reads a list separated by semicolons and keeps only absolute paths: "/a;b;/c" gives /a and /c.
// An unreadable setting gives an empty list, and each database folder then needs consent.
std::vector<std::string> TrustedPluginFolders()
{
    SettingsStore store(SettingsStore::UserFilePath());
    std::string list;
    std::vector<std::string> folders;
    if (store.GetString(kPluginsKey, "TrustedFolders", list) != SettingsStatus::Ok)
        return folders;
    size_t from = 0;
    while (from <= list.size()) {
        size_t semi = list.find(';', from);
        if (semi == std::string::npos)
            semi = list.size();
        std::string f = list.substr(from, semi - from);
        if (!f.empty() && f[0] == '/')
            folders.push_back(f);
        from = semi + 1;
    }
    return folders;
}

// Loads what a folder holds: each subfolder as a plug-in of the folder form, each .so file as a
// bare library. A missing, unreadable or declined folder answers true like any other, since a
// database can be opened without its plug-ins; false would make LoadAllPlugins fail.
bool LoadPluginFolder(const std::string& folder, bool databaseFolder)
{
    const std::string real = RealPath(folder);
    if (real.empty())
        return true;
    if (databaseFolder) {
        // The list is asked first, so consent is sought only for a folder that is not on it. The
        // program's own folder comes with databaseFolder false and skips this step.
        if (!Trusted(real) && !gLoaderServices.ConsentToPluginFolder(real)) {
            std::fprintf(stderr, "7Q: the plug-ins of %s were not loaded: the folder is not trusted\n", real.c_str());
            return true;
        }
        // Must come before the first library of the folder is loaded.
        HostAddLibraryFolder(real);
    }
    DIR* dir = ::opendir(real.c_str());
    if (dir == nullptr)
        return true;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // A subfolder called "Plugins" is passed over, so that it is not itself tried as a plug-in
        // when its parent is searched.
        if (name != "." && name != ".." && name != "Plugins")
            names.push_back(name);
    }
    ::closedir(dir);
    // Registry numbers are given in loading order, so sorting keeps them the same from one open to
    // the next while the folder is unchanged.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string target = RealPath(real + "/" + name);
        struct stat st {};
        if (target.empty() || ::stat(target.c_str(), &st) != 0)
            continue;
        // Checked on the resolved target, so a link to somewhere else in the same folder is
        // followed and one that leads out is not.
        if (!Inside(target, real)) {
            if (S_ISDIR(st.st_mode) || EndsWith(name, ".so"))
                std::fprintf(stderr, "7Q: %s/%s leads out of its folder and was not loaded\n", real.c_str(), name.c_str());
            continue;
        }
        if (S_ISDIR(st.st_mode))
            LoadFolderForm(target);
        else if (S_ISREG(st.st_mode) && EndsWith(name, ".so"))
            LoadOne(target);
    }
    return true;
}

// Loads one plug-in after the database is open and initialises it at once, as the general
// initialisation has already gone by. Returns its registry number, or 0 when nothing new was
// registered, which includes a library that was registered before.
int16_t LoadPluginLater(const std::string& path)
{
    if (path.empty() || path.size() > 255 || path[0] != '/')
        return 0;
    const std::string real = RealPath(path);
    if (real.empty())
        return 0;
    const std::string folder = real.substr(0, real.rfind('/'));
    std::string programFolder;
    // A plug-in lying directly in the program's plug-in folder needs no listing or consent; for
    // any other, the folder that holds it is judged, not the plug-in itself.
    const bool program = GetPluginFolder(3, 0, &programFolder) == noErr && RealPath(programFolder) == folder;
    if (!program) {
        if (!Trusted(folder) && !gLoaderServices.ConsentToPluginFolder(folder)) {
            std::fprintf(stderr, "7Q: the plug-in %s was not loaded: its folder is not trusted\n", real.c_str());
            return 0;
        }
        HostAddLibraryFolder(folder);
    }
    const size_t before = gPlugins.size();
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0)
        return 0;
    if (S_ISDIR(st.st_mode))
        LoadFolderForm(real);
    else if (S_ISREG(st.st_mode) && EndsWith(real, ".so"))
        LoadOne(real);
    // The loading functions return nothing, so success is read from the growth of the registry;
    // the new entry is then the last one.
    if (gPlugins.size() == before)
        return 0;
    const int16_t index = gPlugins.back().number;
    CallPlugins(kSqInitialise, index);
    return index;
}

bool LoadAllPlugins()
{
    // The plug-in interface's kinds: 5 the structure's "Plugins", 0 its package
    // folder, 3 the program's "Plugins".
    gSharedValue = 0;
    // The built-in plug-ins come first and get the lowest numbers, so a library with the same
    // number below 15000 is refused as a duplicate of them.
    if (!RegisterBuiltInPlugins())
        return false;
    // Between folders the order decides too: when a plug-in lies in both the structure's folder
    // and the program's, the structure's is registered and the program's refused.
    const struct { int16_t kind; bool database; } kinds[] = { { 5, true }, { 0, true }, { 3, false } };
    for (const auto& k : kinds) {
        std::string folder;
        if (GetPluginFolder(k.kind, 0, &folder) != noErr)
            continue;
        gLoadKind = k.kind;
        const bool loaded = LoadPluginFolder(folder, k.database);
        gLoadKind = 0;
        if (!loaded)
            return false;
    }
    gPlugins.shrink_to_fit();
    return true;
}

void InitialiseLoadedPlugins()
{
    // The size is read again on each pass because a plug-in may register others while it starts,
    // and those are then reached as well. Entries without a path have nothing to start and are
    // left out, as are those already initialised.
    for (size_t i = 0; i < gPlugins.size(); ++i)
        if (!gPlugins[i].initialised && gPlugins[i].builtInKind == 0 && gPlugins[i].path.size() > 0)
            CallPlugins(kSqInitialise, int16_t(i + 1));
}

void UnloadAllPlugins()
{
    gSharedValue = 0;
    // Sent while every library is still mapped and its resource file open, since the plug-ins run
    // their closing code here. The hooks and the event filter are dropped next, and only then the
    // code they point into.
    CallPlugins(kSqRelease, 0);
    if (gWebTransportInstalled) {
        gPluginWebHooks.accept = nullptr;
        gPluginWebHooks.close = nullptr;
        gPluginWebHooks.receive = nullptr;
        gPluginWebHooks.send = nullptr;
        gPluginWebHooks.requestFilter = nullptr;
        gPluginWebHooks.requestFree = nullptr;
        gWebTransportInstalled = false;
    }
    if (gWebFiltersInstalled) {
        gPluginWebHooks.inputFilter = nullptr;
        gPluginWebHooks.outputFilter = nullptr;
        gPluginWebHooks.outputRelease = nullptr;
        gPluginWebHooks.afterFilter = 0;
        gWebFiltersInstalled = false;
    }
    ForgetPluginEventFilter();
    for (LoadedPlugin& p : gPlugins) {
        if (p.library != nullptr)
            UnloadLibrary(p.library);
        // A built-in package's resource file is not the registry's to close.
        if (p.resourceFile >= 0 && p.path.rfind("built-in:", 0) != 0)
            TbResFileClose(p.resourceFile);
    }
    // The refusals go with the registry, so the next load examines those libraries afresh.
    // RebuildRoutines then finds no commands and frees the table.
    gPlugins.clear();
    gRefused.clear();
    RebuildRoutines();
    gCurrentNumber = 0;
    gCalling = false;
}

int16_t PluginAccessResource(const LoadedPlugin& p)
{
    // Two plug-ins keep their access under fixed numbers; the others under their own.
    if (p.code == "0039"_os)
        return 3000;
    if (p.code == "0049"_os)
        return 3001;
    return p.id;
}

int32_t PluginAccessGroup(const LoadedPlugin& p)
{
    // The commands' group numbers stand 15000 above the security manager's.
    constexpr int32_t kCommandGroupBase = 15000;
    Handle h = PseudoGetResource(kPluginAccessType, PluginAccessResource(p), false);
    // The access resource has precedence over the group the plug-in brought along. Its value is
    // folded back to the security manager's numbering with the sign kept: 15007 becomes 7 and
    // -15007 becomes -7, while values from -15000 to 15000 stay as they are.
    if (h != nullptr && *h != nullptr && TbHandleGetSize(h) >= 4) {
        int32_t group = 0;
        std::memcpy(&group, *h, 4);
        if (group > kCommandGroupBase)
            return group - kCommandGroupBase;
        if (group < -kCommandGroupBase)
            return group + kCommandGroupBase;
        return group;
    }
    return p.accessGroup;
}

// Appends an entry and returns its number, or 0 when the 16-bit numbers are used up. Whatever the
// caller set for the number, the initialised flag, the shortage flag, the levels and the active
// flag is overwritten; the levels are learned from the plug-in's answer to initialisation.
int16_t RegisterPlugin(LoadedPlugin entry)
{
    if (gPlugins.size() >= 32767)
        return 0;
    entry.number = int16_t(gPlugins.size() + 1);
    entry.initialised = false;
    // Stays set until the plug-in answers its initialisation with 1022, so a plug-in that does not
    // ask for shortage messages is not sent them.
    entry.noMemoryShortage = true;
    entry.level1536 = entry.level1616 = entry.level1632 = false;
    const int32_t group = PluginAccessGroup(entry);
    // Group 0 means open to everyone. This is decided once, at registration; a later change of
    // user is handled per process by TurnPluginOffInProcess.
    entry.active = group == 0 || gInterpreterServices.UserInGroup(int16_t(group), nullptr);
    gPlugins.push_back(std::move(entry));
    RebuildRoutines();
    return gPlugins.back().number;
}

bool RegisterBuiltInPlugins()
{
    const struct {
        const char* name;
        int16_t id;
        int16_t kind;
        bool needed;
    } builtIns[] = { { "Plotwise", 14500, 1, true }, { "Ole Tools", 14950, 2, true }, { "7Q Quick Report", 14900, 0, false } };
    for (const auto& b : builtIns) {
        bool there = false;
        for (const LoadedPlugin& p : gPlugins)
            there = there || (p.builtInKind == b.kind && p.id == b.id);
        if (there)
            continue;
        const auto package = std::find_if(gPackages.begin(), gPackages.end(),
                                          [&](const BuiltInPackage& k) { return k.id == b.id; });
        // A package registered under this id takes the place of the placeholder that only raises
        // an error.
        if (package != gPackages.end()) {
            // Entered in process like a library's entry; there is no library to load.
            LoadedPlugin p;
            p.name = package->name.substr(0, 31);
            p.id = b.id;
            p.path = "built-in:" + package->name;
            p.resourceFile = package->resourceFile;
            p.commandList = b.id;
            p.kindValue = 2;
            p.entry = package->entry;
            if (TbStringListCount(b.id) >= 0)
                p.commands = CommandList(b.id);
            RegisterPlugin(std::move(p));
            continue;
        }
        // A negative count means the list is missing, while an empty list still registers the
        // plug-in. An optional plug-in is passed over silently.
        if (TbStringListCount(b.id) < 0) {
            if (!b.needed)
                continue;
            // Told, and that plug-in is left out: the program goes on without it, as it
            // goes on without the rest of its resource files.
            if (b.id == 14500) {
                uint8_t text[256] = {};
                GetIndexedString(text, 90, 79);
                if (text[0] != 0)
                    AlertDialog(text);
            }
            std::fprintf(stderr, "7Q: the command list %d of the plug-in \"%s\" is missing; it is not loaded\n", b.id,
                         b.name);
            continue;
        }
        LoadedPlugin p;
        p.name = b.name;
        p.id = b.id;
        p.commandList = b.id;
        p.builtInKind = b.kind;
        p.kindValue = 2;
        p.entry = BuiltInEntry;
        p.commands = CommandList(b.id);
        RegisterPlugin(std::move(p));
    }
    return true;
}

// Replaces any package with the same id; a null entry only removes it. This fills a waiting list
// and not the registry: the package becomes a plug-in when RegisterBuiltInPlugins next runs, and
// only if its id is one that function looks for.
void RegisterBuiltInPackage(const std::string& name, int16_t id, SevenQPackEntry entry, int16_t resourceFile)
{
    UnregisterBuiltInPackage(id);
    if (entry != nullptr)
        gPackages.push_back({ name, id, entry, resourceFile });
}

void UnregisterBuiltInPackage(int16_t id)
{
    gPackages.erase(std::remove_if(gPackages.begin(), gPackages.end(), [&](const BuiltInPackage& k) { return k.id == id; }),
                    gPackages.end());
}

// Sends a message to one plug-in, or to all when the index is 0. Answers 0 for a broadcast to an
// empty registry and -1 for a bad index or when nobody gave another answer. Plug-ins that are
// inactive or have no entry are skipped silently.
int32_t CallPlugins(int32_t selector, int16_t index)
{
    if (index == 0 && gPlugins.empty())
        return 0;
    if (index < 0 || index > int16_t(gPlugins.size()))
        return -1;
    CallScope scope;
    gCalling = true;
    // The number of the plug-in on whose behalf the message is sent, kept because gCurrentNumber
    // changes for each receiver; the notices below are filtered by it.
    const int16_t numberBefore = gCurrentNumber;
    int32_t overall = -1;
    const bool initialise = selector == kSqInitialise || selector == kSqInitialiseLater;
    const bool notice = selector <= -100 && selector >= -199;
    // The receivers are fixed before the first call, so plug-ins registered by one of them during
    // the broadcast are not sent this message.
    std::vector<int16_t> order;
    for (int16_t i = 1; i <= int16_t(gPlugins.size()); ++i)
        if (index == 0 || i == index)
            order.push_back(i);
    // Release runs from last to first, so a plug-in is released before those registered ahead of
    // it.
    if (selector == kSqRelease)
        std::reverse(order.begin(), order.end());
    for (int16_t i : order) {
        LoadedPlugin* p = &gPlugins[size_t(i - 1)];
        // Done before the test below, because the search for the notice resource starts from the
        // receiver's file.
        if (p->resourceFile >= 0)
            TbResFileSetCurrent(p->resourceFile);
        bool call = p->active && p->entry != nullptr;
        // Apart from initialisation, only an initialised plug-in is sent messages. Process
        // messages also need interface level 1616, shortage messages need the request made at
        // initialisation, and a notice needs a 'Pat#' resource with the sender's number.
        if (call && !initialise) {
            if (!p->initialised)
                call = false;
            else if (selector == kSqProcessStarts || selector == kSqProcessEnds)
                call = p->level1616;
            else if (notice)
                call = TbResourceGet(kNoticeType, numberBefore) != nullptr;
            else if (selector == kSqMemoryShort)
                call = !p->noMemoryShortage;
        }
        if (!call)
            continue;
        SetProcessPluginSlot(i);
        gCurrentNumber = p->id;
        // Set before the entry runs, so that messages sent while the plug-in is still starting up
        // already reach it.
        p->initialised = true;
        SqInitBlock init {};
        init.hostVersion = kHostVersion;
        init.size = sizeof init;
        init.three = 3;
        // The program is linked without position independence: its code lies below 4 GB.
        init.dispatcher = uint32_t(reinterpret_cast<uintptr_t>(&SevenQHostDispatch));
        int32_t result = -1;
        SevenQPackEntry entry = p->entry;
        // The plug-in works on a local copy of its data value, as the registry entry may move
        // during the call; the copy is stored through the pointer fetched again afterwards.
        int32_t data = p->data;
        void* params = initialise ? static_cast<void*>(&init) : nullptr;
        if (selector == kSqProcessStarts || selector == kSqProcessEnds)
            params = &gProcessValue;
        entry(selector, params, &data, &result);
        // The plug-in may have called the host, which may have registered others.
        p = &gPlugins[size_t(i - 1)];
        p->data = data;
        if (initialise) {
            // The version arrives in the low 16 bits, and the levels are 0x600 = 1536, 0x650 =
            // 1616 and 0x660 = 1632. A plug-in that reports 0x655 gets the first two and not the
            // third.
            p->noMemoryShortage = result != 1022;
            const uint32_t version = init.apiVersion & 0xFFFF;
            p->level1536 = version >= 0x600;
            p->level1616 = version >= 0x650;
            p->level1632 = version >= 0x660;
        }
        // For -100 a single 254 decides the result and no later answer undoes it. For other
        // messages the last answer that is not -1 counts: the answers 3, -1, 0 give 0.
        if (selector == -100) {
            if (result == 254)
                overall = 254;
        } else if (result != -1) {
            overall = result;
        }
        // Put back after each receiver, not just at the end, so that one receiver's number is not
        // left in place when the loop moves on.
        gCurrentNumber = numberBefore;
        SetProcessPluginSlot(scope.slot);
        if (p->id == 14500)
            gChartData = p->data;
    }
    return overall;
}

// Calls one routine, or another selector, of one plug-in. When the plug-in is inactive, off in
// this process or without an entry, the result is left as the caller set it and an error is raised
// unless quiet is asked for. An index out of range returns without an error.
void CallPluginEntry(int16_t index, int32_t selector, void* params, int32_t* result, bool quiet)
{
    if (index < 1 || index > int16_t(gPlugins.size()))
        return;
    LoadedPlugin* p = &gPlugins[size_t(index - 1)];
    if (!p->active || p->entry == nullptr || PluginOffInProcess(index)) {
        if (!quiet) {
            uint8_t name[32] = { uint8_t(std::min<size_t>(p->name.size(), 31)) };
            std::memcpy(name + 1, p->name.data(), name[0]);
            RaiseErrorWithMessage(0, p->loadFailed ? kErrPluginLoadFailed : kErrInactivePlugin, name);
        }
        return;
    }
    {
        // The inner block matters: the scope must end before gCalling is tested below, or the flag
        // would still show this call.
        CallScope scope;
        SetProcessPluginSlot(index);
        gCurrentNumber = p->commandList;
        gCalling = true;
        TheGatewayServices().SetShortageReport(false);
        TbResFileSetCurrent(p->resourceFile >= 0 ? p->resourceFile : scope.resourceFile);
        // Counts the plug-in among the initialised, so later messages, the release among them,
        // reach it.
        p->initialised = true;
        int32_t data = p->data;
        SevenQPackEntry entry = p->entry;
        entry(selector, params, &data, result);
        // Fetched by index again, since the call may have registered plug-ins and moved the
        // vector.
        gPlugins[size_t(index - 1)].data = data;
    }
    // A quit a plug-in asked for ends the session once no plug-in code runs: the
    // session's end unloads the plug-ins.
    if (!gCalling && PluginQuitPending()) {
        PluginQuitPending() = false;
        EndSessionAndQuitApplication();
    }
}

// Runs host code under the same conditions as a routine call, but enters no plug-in. The body
// learns whether the shortage report was on, as it is turned off before the body starts. An index
// that names no plug-in is accepted: the current number is then 0 and the resource file stays as
// it was.
void RunAsPluginCall(int16_t index, const std::function<void(bool reportWasOn)>& body)
{
    if (!body)
        return;
    TbPort* port = TbPortCurrent();
    {
        CallScope scope;
        const LoadedPlugin* p = index >= 1 && index <= int16_t(gPlugins.size()) ? &gPlugins[size_t(index - 1)] : nullptr;
        SetProcessPluginSlot(index);
        gCurrentNumber = p ? p->commandList : int16_t(0);
        gCalling = true;
        TheGatewayServices().SetShortageReport(false);
        TbResFileSetCurrent(p && p->resourceFile >= 0 ? p->resourceFile : scope.resourceFile);
        body(scope.report);
    }
    // The drawing port is not part of CallScope, so it is saved and put back here in case the body
    // changed it.
    TbPortSetCurrent(port);
}

std::vector<int32_t> PluginThemeCommands(int16_t index, int32_t theme)
{
    std::vector<int32_t> out;
    if (index < 1 || index > int16_t(gPlugins.size()) || theme < 1)
        return out;
    const LoadedPlugin& p = gPlugins[size_t(index - 1)];
    for (size_t i = 0; i < p.commandThemes.size(); ++i)
        if (p.commandThemes[i] == theme)
            out.push_back(p.commandsBefore + int32_t(i) + 1);
    return out;
}

int16_t ProcessPluginSlot()
{
    const int16_t process = RunningProcess();
    if (process == 0)
        return 0;
    const auto found = ProcessSlots().find(process);
    return found != ProcessSlots().end() ? found->second : int16_t(0);
}

void SetProcessPluginSlot(int16_t index)
{
    const int16_t process = RunningProcess();
    if (process == 0)
        return;
    // Index 0 removes the entry, so the map holds only processes that have a current plug-in.
    if (index == 0)
        ProcessSlots().erase(process);
    else
        ProcessSlots()[process] = index;
}

bool PluginOffInProcess(int16_t index)
{
    // Uses find and not the index operator, so that asking does not create an empty set for the
    // process.
    const auto found = ProcessOffPlugins().find(RunningProcess());
    return found != ProcessOffPlugins().end() && found->second.count(index) != 0;
}

void TurnPluginOffInProcess(int16_t index)
{
    // Adds to the set of the running process; other processes keep the plug-in. The set is dropped
    // when the process ends.
    if (const int16_t process = RunningProcess(); process != 0 && index >= 1 && index <= int16_t(gPlugins.size()))
        ProcessOffPlugins()[process].insert(index);
}

int16_t CurrentPluginNumber() { return gCurrentNumber; }
bool CallingPlugin() { return gCalling; }

// Lends the table: the caller must not dispose of it. The handle is null when the count is 0.
Handle PluginRoutines(int32_t* count)
{
    *count = gRoutineCount;
    return gRoutines;
}

// The routine a plug-in registered under the id at `offset` (null for 0); false
// when the id names no routine.
template <typename Routine>
bool HookAt(PluginParamBlock& b, int32_t offset, Routine*& out)
{
    const uint32_t id = b.Get<uint32_t>(offset);
    if (id == 0) {
        out = nullptr;
        return true;
    }
    void* p = GatewayIds().Lookup(GatewayIdKind(kSqAddressRoutine), id);
    if (p == nullptr)
        return false;
    out = reinterpret_cast<Routine*>(p);
    return true;
}

void RegisterPluginRegistryServices()
{
    RegisterApiService(23, [](PluginParamBlock& b) { b.Set<int32_t>(kPbArg1, gCurrentNumber); });
    RegisterApiService(64, [](PluginParamBlock& b) {
        const int16_t number = int16_t(b.Get<int32_t>(kPbArg1) & 0xFFFF);
        int32_t found = 0, data = 0;
        // The loop runs to the end, so when several plug-ins share a number the last registered
        // one is answered, as in FindPlugin. Both answers are 0 when there is none.
        for (const LoadedPlugin& p : gPlugins)
            if (p.id == number) {
                found = p.number;
                data = p.data;
            }
        b.Set<int32_t>(kPbArg2, found);
        b.Set<int32_t>(kPbHandle, data);
    });
    RegisterApiService(69, [](PluginParamBlock& b) {
        b.Set<uint32_t>(kPbHandle, uint32_t(reinterpret_cast<uintptr_t>(&MemoryShortage)));
    });
    RegisterApiService(169, [](PluginParamBlock& b) {
        const int16_t index = int16_t(b.Get<int32_t>(kPbArg1) & 0xFFFF);
        // The answers are cleared first, so a bad index gives zeros and an empty name instead of
        // what the caller left in the block.
        b.Set<int32_t>(kPbArg2, 0);
        b.Set<int32_t>(kPbHandle, 0);
        b.Set<int32_t>(kPbArg3, 0);
        b.Set<int32_t>(kPbArg4, 0);
        b.bytes[kPbText] = 0;
        if (index < 1 || index > int16_t(gPlugins.size()))
            return;
        const LoadedPlugin& p = gPlugins[size_t(index - 1)];
        // A library's code is its entry, which lies above 4 GB: only the program's own
        // entries are handed out.
        if (p.builtInKind != 0 || p.library == nullptr)
            b.Set<uint32_t>(kPbArg2, uint32_t(reinterpret_cast<uintptr_t>(p.entry)));
        b.Set<int32_t>(kPbHandle, p.data);
        b.Set<int32_t>(kPbArg3, p.kindValue);
        b.Set<int32_t>(kPbArg4, p.resourceFile);
        b.bytes[kPbText] = uint8_t(std::min<size_t>(p.name.size(), 31));
        std::memcpy(b.bytes + kPbText + 1, p.name.data(), b.bytes[kPbText]);
    });
    // 170: the web transport (accept, close, receive, send at 272-284), the request
    // filter (304) and the routine that frees the text it answers (4). 171: the input
    // filter, the output filter and the routine that frees what it answers (272-280),
    // and the after-filter flag (284). Each routine travels as its routine id (0:
    // none); a set naming anything else is refused whole with the bad-handle error.
    RegisterApiService(170, [](PluginParamBlock& b) {
        // The ids are resolved into a copy that is stored only when all of them are good, so a
        // refusal part of the way through leaves the installed hooks unchanged. Starting from the
        // present hooks keeps the filters that selector 171 set.
        PluginWebHooks hooks = gPluginWebHooks;
        if (!HookAt(b, kPbArg1, hooks.accept) || !HookAt(b, kPbArg2, hooks.close) ||
            !HookAt(b, kPbArg3, hooks.receive) || !HookAt(b, kPbArg4, hooks.send) ||
            !HookAt(b, kPbLong, hooks.requestFilter) || !HookAt(b, kPbRecord, hooks.requestFree)) {
            b.SetInt16(kPbError, kApiErrBadHandle);
            return;
        }
        gPluginWebHooks = hooks;
        // Tells UnloadAllPlugins that these hooks may point into plug-in code and must be cleared.
        gWebTransportInstalled = true;
    });
    RegisterApiService(171, [](PluginParamBlock& b) {
        PluginWebHooks hooks = gPluginWebHooks;
        if (!HookAt(b, kPbArg1, hooks.inputFilter) || !HookAt(b, kPbArg2, hooks.outputFilter) ||
            !HookAt(b, kPbArg3, hooks.outputRelease)) {
            b.SetInt16(kPbError, kApiErrBadHandle);
            return;
        }
        // Any value other than 0 is stored as 1.
        hooks.afterFilter = b.Get<int32_t>(kPbArg4) != 0 ? 1 : 0;
        gPluginWebHooks = hooks;
        gWebFiltersInstalled = true;
    });
    RegisterApiService(183, [](PluginParamBlock& b) { gSharedValue = b.Get<int32_t>(kPbHandle); });
    RegisterApiService(184, [](PluginParamBlock& b) { b.Set<int32_t>(kPbHandle, gSharedValue); });
}

void InstallPluginLoader()
{
    // A second call has no effect, so the services are connected once until ReleasePluginLoader
    // runs.
    if (gInstalled)
        return;
    gInstalled = true;
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    // The database opening gets 0 for success and -1 for failure.
    s.LoadPlugins = []() -> int16_t { return LoadAllPlugins() ? int16_t(0) : int16_t(-1); };
    s.InitialisePlugins = [](int32_t) { InitialiseLoadedPlugins(); };
    s.QuitApplication = [] {
        std::fprintf(stderr, "7Q: the plug-ins could not be loaded; the program quits\n");
        EndApplicationSession(1);
        QuitApplication();
    };
    RegisterPluginRegistryServices();
    // A process's start and end reach the plug-ins that asked for them.
    TheProcessLaunchServices().NotifyPluginsStarting = [] {
        // CallPlugins passes the address of this variable to the plug-ins, so it must be set
        // before the message goes out.
        gProcessValue = TheGatewayServices().ProcessNumber ? TheGatewayServices().ProcessNumber() : 0;
        CallPlugins(kSqProcessStarts, 0);
    };
    RegisterProcessEndSlot("plug-ins", [](int16_t process) {
        gProcessValue = process;
        CallPlugins(kSqProcessEnds, 0);
        // A process started later under this number starts with every plug-in on.
        ProcessOffPlugins().erase(process);
    });
    // The language finds and calls the plug-ins' routines here.
    gInterpreterServices.ExternalRoutines = PluginRoutines;
    gInterpreterServices.FindPlugin = [](int16_t id, int16_t subId, int32_t* entry, int32_t* first) {
        // Searches from the newest entry back, so the last registered of several plug-ins with one
        // number is found. A negative subId accepts any command list. The entry handed back is
        // zero-based, the form CallRoutine expects.
        for (auto p = gPlugins.rbegin(); p != gPlugins.rend(); ++p)
            if (p->id == id && (subId < 0 || p->commandList == subId)) {
                *entry = p->number - 1;
                *first = p->commandsBefore;
                return true;
            }
        return false;
    };
    gInterpreterServices.CallRoutine = [](int32_t entry, int16_t number, void** params, int16_t count, void* result,
                                          bool) {
        // The entry is zero-based and the routine number one-based: entry 2 with number 5 means
        // plug-in 3 and its fifth command. The number becomes the selector, so the check against
        // the command count also keeps 0 and negative numbers, which are messages, from getting
        // through as routines.
        if (entry < 0 || entry >= int32_t(gPlugins.size()) || number < 1 ||
            size_t(number) > gPlugins[size_t(entry)].commands.size()) {
            RaiseLanguageError(0, kErrNoSuchRoutine);
            return;
        }
        SqRoutineCall call { count, params, result };
        int32_t answer = -1;
        // Not quiet, so the language user is told when the plug-in is inactive or failed to load.
        CallPluginEntry(int16_t(entry + 1), number, &call, &answer, false);
    };
}

void ReleasePluginLoader()
{
    if (!gInstalled)
        return;
    gInstalled = false;
    // Done while the services are still connected, because the plug-ins run their release code in
    // this step and may call the host.
    UnloadAllPlugins();
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    // The defaults come from freshly made service objects, so the services behave as before the
    // installation and no longer lead into the registry.
    s.LoadPlugins = DatabaseOpenServices {}.LoadPlugins;
    s.InitialisePlugins = DatabaseOpenServices {}.InitialisePlugins;
    s.QuitApplication = DatabaseOpenServices {}.QuitApplication;
    TheProcessLaunchServices().NotifyPluginsStarting = nullptr;
    // Registers a routine that does nothing under the same name, so that the end of a process no
    // longer sends messages to plug-ins.
    RegisterProcessEndSlot("plug-ins", [](int16_t) {});
    const InterpreterServices defaults;
    gInterpreterServices.ExternalRoutines = defaults.ExternalRoutines;
    gInterpreterServices.FindPlugin = defaults.FindPlugin;
    gInterpreterServices.CallRoutine = defaults.CallRoutine;
}
