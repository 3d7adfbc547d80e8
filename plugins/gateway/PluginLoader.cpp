#include "plugins/gateway/PluginLoader.h"

#include "engine/database/FolderKinds.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/services/DatabaseOpenServices.h"
#include "host/Library.h"
#include "host/Settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

extern "C" void SevenQHostDispatch(int16_t selector, void* block);

namespace {

constexpr const char* kPluginsKey = "SOFTWARE\\7Q\\Plugins";
constexpr uint32_t kHostVersion = 0xF0010801u;

std::vector<LoadedPlugin> gPlugins;
std::vector<bool> gInitialised;
// Libraries already found to be no plug-in: not opened again at the next open.
std::vector<std::string> gRefused;
PluginLoaderServices gLoaderServices;
bool gInstalled = false;

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

bool Inside(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

bool Trusted(const std::string& realFolder)
{
    for (const std::string& t : TrustedPluginFolders())
        if (RealPath(t) == realFolder)
            return true;
    return false;
}

void LoadOne(const std::string& path, const std::vector<std::string>& resources = {})
{
    for (const LoadedPlugin& p : gPlugins)
        if (p.path == path)
            return;
    if (std::find(gRefused.begin(), gRefused.end(), path) != gRefused.end())
        return;
    std::string reason;
    void* library = LoadLibrarySafely(path, reason);
    if (library == nullptr) {
        std::fprintf(stderr, "7Q: the plug-in %s was not loaded: %s\n", path.c_str(), reason.c_str());
        return;
    }
    auto entry = reinterpret_cast<SevenQPackEntry>(LibrarySymbol(library, "SevenQPack"));
    if (entry == nullptr) {
        std::fprintf(stderr, "7Q: %s is no plug-in (it has no entry \"SevenQPack\")\n", path.c_str());
        UnloadLibrary(library);
        gRefused.push_back(path);
        return;
    }
    LoadedPlugin p;
    p.path = path;
    p.library = library;
    p.entry = entry;
    p.number = int16_t(gPlugins.size() + 1);
    p.resourcePaths = resources;
    gPlugins.push_back(p);
    gInitialised.push_back(false);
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
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    std::string library;
    for (const std::string& l : libraries)
        if (l.substr(l.rfind('/') + 1) == stem + ".so")
            library = l;
    if (library.empty() && libraries.size() == 1)
        library = libraries[0];
    if (library.empty()) {
        std::fprintf(stderr, "7Q: the plug-in folder %s holds no library %s.so in contents/MacOS\n", folder.c_str(),
                     stem.c_str());
        return;
    }
    std::vector<std::string> resources = FilesEndingIn(contents, { ".rsr", ".rsrc" }, folder);
    for (const std::string& r : FilesEndingIn(code, { ".rsr", ".rsrc" }, folder))
        resources.push_back(r);
    LoadOne(library, resources);
}

} // namespace

PluginLoaderServices& ThePluginLoaderServices() { return gLoaderServices; }
const std::vector<LoadedPlugin>& LoadedPlugins() { return gPlugins; }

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

bool LoadPluginFolder(const std::string& folder, bool databaseFolder)
{
    const std::string real = RealPath(folder);
    if (real.empty())
        return true;
    if (databaseFolder) {
        if (!Trusted(real) && !gLoaderServices.ConsentToPluginFolder(real)) {
            std::fprintf(stderr, "7Q: the plug-ins of %s were not loaded: the folder is not trusted\n", real.c_str());
            return true;
        }
        HostAddLibraryFolder(real);
    }
    DIR* dir = ::opendir(real.c_str());
    if (dir == nullptr)
        return true;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && name != "Plugins")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string target = RealPath(real + "/" + name);
        struct stat st {};
        if (target.empty() || ::stat(target.c_str(), &st) != 0)
            continue;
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

bool LoadAllPlugins()
{
    // The plug-in interface's kinds: 5 the structure's "Plugins", 0 its package
    // folder, 3 the program's "Plugins".
    const struct { int16_t kind; bool database; } kinds[] = { { 5, true }, { 0, true }, { 3, false } };
    for (const auto& k : kinds) {
        std::string folder;
        if (GetPluginFolder(k.kind, 0, &folder) != noErr)
            continue;
        if (!LoadPluginFolder(folder, k.database))
            return false;
    }
    gPlugins.shrink_to_fit();
    return true;
}

void InitialiseLoadedPlugins()
{
    for (size_t i = 0; i < gPlugins.size(); ++i) {
        if (gInitialised[i])
            continue;
        gInitialised[i] = true;
        SqInitBlock init {};
        init.hostVersion = kHostVersion;
        init.size = sizeof init;
        init.three = 3;
        // The program is linked without position independence: its code lies below 4 GB.
        init.dispatcher = uint32_t(reinterpret_cast<uintptr_t>(&SevenQHostDispatch));
        int32_t result = -1;
        gPlugins[i].entry(kSqInitialise, &init, &gPlugins[i].data, &result);
    }
}

void UnloadAllPlugins()
{
    for (size_t i = 0; i < gPlugins.size(); ++i) {
        if (gInitialised[i]) {
            int32_t result = -1;
            gPlugins[i].entry(kSqRelease, nullptr, &gPlugins[i].data, &result);
        }
        UnloadLibrary(gPlugins[i].library);
    }
    gPlugins.clear();
    gInitialised.clear();
    gRefused.clear();
}

void InstallPluginLoader()
{
    if (gInstalled)
        return;
    gInstalled = true;
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    s.LoadPlugins = []() -> int16_t { return LoadAllPlugins() ? int16_t(0) : int16_t(-1); };
    s.InitialisePlugins = [](int32_t) { InitialiseLoadedPlugins(); };
}

void ReleasePluginLoader()
{
    if (!gInstalled)
        return;
    gInstalled = false;
    UnloadAllPlugins();
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    s.LoadPlugins = DatabaseOpenServices {}.LoadPlugins;
    s.InitialisePlugins = DatabaseOpenServices {}.InitialisePlugins;
}
