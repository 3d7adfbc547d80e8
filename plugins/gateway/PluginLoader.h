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

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LoadedPlugin {
    std::string path;
    void* library = nullptr;
    SevenQPackEntry entry = nullptr;
    int32_t data = 0;     // the plug-in's own slot, kept between calls
    int16_t number = 0;   // 1, 2, ... in load order
    int16_t resourceFile = -1;
    // The folder form's resource files, in the order found.
    std::vector<std::string> resourcePaths;
};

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
// Sends the initialise selector to every loaded plug-in not yet initialised.
void InitialiseLoadedPlugins();
// Sends the release selector and unloads every plug-in.
void UnloadAllPlugins();
// The trust list of the settings.
std::vector<std::string> TrustedPluginFolders();

// Fills the open-database entries LoadPlugins and InitialisePlugins.
void InstallPluginLoader();
void ReleasePluginLoader();
