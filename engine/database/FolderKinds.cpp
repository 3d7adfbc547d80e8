/*
 * Turns a folder kind number into the path of an existing folder, or an empty string when there is
 * none. A kind is answered by the shell, by a base (program, data file, structure), or by a table
 * that names a folder inside another kind, so a lookup climbs from child to parent until it
 * reaches a shell folder or a base. Nothing is cached: the overrides, the open data file and the
 * structure path are read on each call, and a change shows in the next lookup. The plugin
 * functions map their own numbers onto these kinds and go through the same lookup.
 */
#include "engine/database/FolderKinds.h"

#include "app/ApplicationFolders.h"
#include "engine/database/DataFile.h"
#include "engine/database/DataFileInternal.h"
#include "engine/database/DatabaseOpen.h"
#include "framework/text/IndexedStrings.h"
#include "host/Folders.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int16_t kFolderNames = 10135;

std::string gDataFolderOverride;
std::string gStructureFolderOverride;

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives an empty string, which the lookup takes
// as no folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The buffer starts zeroed, so a list item that fills nothing in reads as length 0 and the
// fallback is used. With a null fallback the result stays empty, and NameAllowed then refuses it.
std::string ListName(int16_t item, const char* fallback)
{
    Str255 name = { 0 };
    GetIndexedString(name, kFolderNames, item);
    std::string s(reinterpret_cast<const char*>(name + 1), name[0]);
    return s.empty() && fallback != nullptr ? std::string(fallback) : s;
}

// A name that stays one folder inside its parent.
bool NameAllowed(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string BaseFolder(int16_t kind)
{
    switch (kind) {
    case kFolderProgram:
        return HostProgramFolder();
    case kFolderDataFile:
        if (!gDataFolderOverride.empty())
            return gDataFolderOverride;
        return DataFileIsOpen() ? FolderOf(TheDataFile().mainPath) : std::string();
    case kFolderStructure:
        if (!gStructureFolderOverride.empty())
            return gStructureFolderOverride;
        return FolderOf(TheDatabaseContext().structurePath);
    default:
        return std::string();
    }
}

struct Derived {
    int16_t kind;
    int16_t parent;
    // With 0 here the name must not be null, because a std::string is built straight from it.
    int16_t listItem;  // 0: the fixed name
    const char* name;  // the fixed name, or the default of the list item
};

constexpr Derived kDerived[] = {
    { kFolderStructureWinPackages, kFolderStructure, 2, "Win7QX" },
    { kFolderStructureMacPackages, kFolderStructure, 1, "Mac7QX" },
    { kFolderComponents, kFolderExtensions, 0, "Components" },
    { kFolderStructurePlugins, kFolderStructure, 0, "Plugins" },
    { kFolderStructurePlugins2, kFolderStructure, 0, "Plugins" },
    { kFolderStructurePluginCache, kFolderStructurePlugins, 0, "Cache" },
    { kFolderProgramPlugins, kFolderProgram, 0, "Plugins" },
    { kFolderProgramPlugins2, kFolderProgram, 0, "Plugins" },
    { kFolderProgramPluginCache, kFolderProgramPlugins, 0, "Cache" },
    { 24, kFolderStructure, 15, nullptr },
    { 25, 24, 0, "Cache" },
    { 26, kFolderProgramSame, 16, nullptr },
    { 27, kFolderUserSettings, 16, nullptr },
};

} // namespace

// An empty string drops that override, and the folder again follows the open data file or the
// structure path.
void SetSpecialFolderBases(const std::string& dataFileFolder, const std::string& structureFolder)
{
    gDataFolderOverride = dataFileFolder;
    gStructureFolderOverride = structureFolder;
}

std::string GetSpecialFolder(int16_t kind, bool create)
{
    // The shell's own folders (the settings, the installation's extensions, the network
    // and connections folders) are the ones the shell uses.
    if (kind == kFolderUserSettings || kind == kFolderExtensions || kind == kFolderNetwork || kind == kFolderConnections)
        return ShellSpecialFolder(kind, create);
    std::string path;
    if (kind == kFolderProgramSame) {
        path = BaseFolder(kFolderProgram);
        // Changes only this call's copy: a lookup of kind 26 with create set can still make its
        // own folder inside this one.
        create = false;
    } else if (kind == kFolderProgram || kind == kFolderDataFile || kind == kFolderStructure) {
        path = BaseFolder(kind);
    } else {
        const Derived* d = nullptr;
        for (const Derived& e : kDerived)
            if (e.kind == kind)
                d = &e;
        if (d == nullptr)
            return std::string();
        // The parent is resolved first with the same create flag, so missing levels are made from
        // the top down: kind 25 first gets 24, which first gets the structure folder.
        const std::string parent = GetSpecialFolder(d->parent, create);
        const std::string name = d->listItem != 0 ? ListName(d->listItem, d->name) : std::string(d->name);
        if (parent.empty() || !NameAllowed(name))
            return std::string();
        // A parent of "/" already ends in the separator; joining as usual would give "//Plugins".
        path = parent == "/" ? "/" + name : parent + "/" + name;
    }
    if (path.empty())
        return std::string();
    if (IsFolder(path))
        return path;
    // Only an absolute path is created, so nothing is made relative to the current directory.
    if (create && path[0] == '/' && HostMakeFolders(path, 0755) == 0 && IsFolder(path))
        return path;
    return std::string();
}

// Writes a length byte and then the path, so a size of 10 holds at most 9 bytes of path, and no
// size holds more than 255. A folder that isn't found is noErr with length 0: callers must check
// the length as well as the result. A path too long is an error and also leaves length 0, never a
// cut path.
OSErr GetSpecialFolderPath(int16_t kind, uint8_t* out, int32_t size, bool create)
{
    if (out == nullptr || size < 1)
        return paramErr;
    out[0] = 0;
    const std::string path = GetSpecialFolder(kind, create);
    if (path.empty())
        return noErr;
    if (int32_t(path.size()) > std::min<int32_t>(size - 1, 255))
        return -37;
    out[0] = uint8_t(path.size());
    std::memcpy(out + 1, path.data(), path.size());
    return noErr;
}

// The file type matters only for plugin kind 0. An unknown kind gives -1, which GetPluginFolder
// turns into fnfErr without a lookup.
int16_t PluginFolderKind(int16_t pluginKind, OSType fileType)
{
    switch (pluginKind) {
    case 0: return fileType == 0x4D375158 /* 'M7QX' */ ? kFolderStructureMacPackages : kFolderStructureWinPackages;
    case 3: return kFolderProgramPlugins;
    case 5: return kFolderStructurePlugins;
    case 6: return kFolderStructurePluginCache;
    case 7: return kFolderProgramPluginCache;
    case 8: return 24;
    case 9: return 25;
    default: return -1;
    }
}

// Never creates the folder. The output may be null to test only whether the folder exists;
// otherwise it is overwritten even on failure, with an empty string.
OSErr GetPluginFolder(int16_t pluginKind, OSType fileType, std::string* folder)
{
    const int16_t kind = PluginFolderKind(pluginKind, fileType);
    std::string path = kind < 0 ? std::string() : GetSpecialFolder(kind, false);
    if (folder != nullptr)
        *folder = path;
    return path.empty() ? fnfErr : noErr;
}
