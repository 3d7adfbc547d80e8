// The program's folders and files of the installation and the user: the application
// data folder, the special folders the shell uses, the preferences resource file, the
// registered owner and the server list.
//
// Application data folder: <data home>/<'STR#' 10135 item 10, "7Q">, or the folder a
// symbolic link "<name>_alias" in the data home points to when it leads to a folder.
// Special folders (kinds of the structure's folder code):
//   5  the user's settings folder (<config>/7Q), the preferences folder 'pref'
//   6  the extensions folder "7Q Extensions" of the program's resources
//   14 <settings>/<item 11, "Network">
//   15 <settings>/<item 14, "Connections">: the saved server connections
// Folders are made with mode 0700 (less the umask); nothing is opened to other users.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint32_t kPreferencesFolderKind = 0x70726566; // 'pref'
inline constexpr int16_t kSpecialSettings = 5;
inline constexpr int16_t kSpecialExtensions = 6;
inline constexpr int16_t kSpecialNetwork = 14;
inline constexpr int16_t kSpecialConnections = 15;
inline constexpr const char* kOldPreferencesFileName = "7QV6Prf.RSR";
inline constexpr const char* kServerListFileName = "MerjonServer.xml";

// The folder of a kind, made when `create` and missing; empty when there is none.
std::string ShellSpecialFolder(int16_t kind, bool create);

// The folder in `folder`; true when it exists (the data home is made when missing).
bool FindApplicationDataFolder(std::string& folder);
// 'pref': the settings folder; any other kind: the application data folder. Made
// when missing; 0, or the errno of the failed creation.
int16_t FindPreferencesFolder(uint32_t kind, std::string& folder);

// "<'STR#' 2 item 1, "7QV6Prf">.RSR" in the preferences folder (the program's folder
// when there is none).
std::string PreferencesFilePath();
// Makes the preferences file when missing (a copy of "7QV6Prf.RSR" of the same folder
// when its name is another; never over an existing file), makes it the user's shared
// resource file, then opens the second resource file ('STR#' 2 item 2 + ".RSR" in the
// extensions folder, the preferences folder, the program's folder): its reference
// number, -1 when none opened.
int16_t OpenPreferencesFile();
void ClosePreferencesFile();
int16_t PreferencesResourceFile();

// The owner and organisation of the installation (the settings store's
// "SOFTWARE\7Q\Setup" "RegistredOwner" and "RegistredOrganisation", at most 255 bytes
// each): 0 when both were read, -1 otherwise (the owner may have been read).
int16_t ReadRegisteredOwner(std::string& owner, std::string& organisation);
int16_t WriteRegisteredOwner(const std::string& owner, const std::string& organisation);

// Resource 'BROM' 128 exists.
bool HasResourceBROM();

// "MerjonServer.xml" of the extensions folder: 0 loaded, 100 no file object, 208 the
// folder or the file missing or the file does not load.
int16_t LoadServerList();
void ReleaseServerList();
// Its "/Connection/IPAdress" (at most 255 bytes); empty when not loaded.
std::string ServerListAddress();

// Fills the start's preferences step.
void InstallApplicationFolders();
