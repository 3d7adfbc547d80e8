// The user's and the program's folders, found the desktop way: the XDG base-directory
// variables when they hold absolute paths, else their usual places under the home
// folder. Every answer is an absolute path without a trailing "/", or empty when it
// cannot be found. Nothing here creates a folder except HostMakeFolders.
#pragma once

#include <string>
#include <sys/types.h>

// The folder under the config folder that holds the program's settings.
inline constexpr const char* kSettingsFolderName = "7Q";

std::string HostHomeFolder();       // $HOME, else the password entry's home
std::string HostConfigFolder();     // $XDG_CONFIG_HOME, else ~/.config
std::string HostSettingsFolder();   // <config>/7Q
std::string HostCacheFolder();      // $XDG_CACHE_HOME, else ~/.cache
std::string HostDataHome();         // $XDG_DATA_HOME, else ~/.local/share
// The program's data folder: <data home>/<name>, the name "7Q" unless given (a name
// with "/" or that is "." or ".." gives the default).
std::string HostDataFolder(const std::string& name = kSettingsFolderName);
// $XDG_RUNTIME_DIR only when it is a folder of ours that nobody else may enter (mode
// 0700 or narrower); empty otherwise, and callers fall back on the cache folder.
std::string HostRuntimeFolder();
// XDG_DOCUMENTS_DIR of <config>/user-dirs.dirs, else ~/Documents.
std::string HostDocumentsFolder();
std::string HostAutostartFolder();  // <config>/autostart
std::string HostProgramFile();      // the running executable, from /proc/self/exe
std::string HostProgramFolder();    // the folder that holds it
// The program's resource folder, "../share/7q" from the program's folder (the same
// relative place in an installation and in a build tree), without "." or "..". The
// folder need not exist. HostSetShareFolder overrides it (empty: back to the default).
std::string HostShareFolder();
void HostSetShareFolder(const std::string& folder);

// Creates every missing folder of an absolute path with `mode` (the umask applies);
// existing ones are left as they are. 0 or an errno value.
int HostMakeFolders(const std::string& path, mode_t mode);
