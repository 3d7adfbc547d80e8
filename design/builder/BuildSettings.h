// The build settings file "BuildApp.xml": where it lives, its keys, how its folder
// paths resolve, and what the build dialog loads from it and writes back.
//
// Stored folder paths keep the form they were written in. One that does not begin
// with a drive ("X:\"), two separators or "/" is relative to the structure's folder;
// resolved paths end in a separator, and become native paths (host/NativePath.h) only
// where files are touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VXmlPrefs;

inline constexpr const char* kBuildKeys = "/Preferences7Q/BuildApp/";
inline constexpr const char* kBuildSourceKeys = "/Preferences7Q/BuildApp/SourcesFiles/";
inline constexpr const char* kBuildClientServerKeys = "/Preferences7Q/BuildApp/CS/";
inline constexpr const char* kBuildVersionKeys = "/Preferences7Q/BuildApp/Versioning/";
inline constexpr const char* kBuildOemKeys = "/Preferences7Q/BuildApp/OEM/";

// "<structure folder>Preferences/BuildApp/BuildApp.xml" (the folder ends in "/").
std::string BuildSettingsPath(const std::string& structureFolder);
bool BeginsWithDrive(const std::string& path);
// The folder path a stored one stands for ("" stays ""), ending in a separator.
std::string ResolveBuildFolder(const std::string& structureFolder, const std::string& stored);
// The native form of a stored or resolved path ("" when it has none).
std::string NativeBuildPath(const std::string& path);

// Typed reads of the settings document by key; false when the key is missing.
bool ReadSettingText(VXmlPrefs& prefs, const std::string& key, std::string& out);
bool ReadSettingBool(VXmlPrefs& prefs, const std::string& key, bool& out);
bool ReadSettingLong(VXmlPrefs& prefs, const std::string& key, int32_t& out);
bool ReadSettingTexts(VXmlPrefs& prefs, const std::string& key, std::vector<std::string>& out);
bool ReadSettingLongs(VXmlPrefs& prefs, const std::string& key, std::vector<int32_t>& out);
bool WriteSettingText(VXmlPrefs& prefs, const std::string& key, const std::string& text);
bool WriteSettingBool(VXmlPrefs& prefs, const std::string& key, bool value);
bool WriteSettingLong(VXmlPrefs& prefs, const std::string& key, int32_t value);
bool WriteSettingTexts(VXmlPrefs& prefs, const std::string& key, const std::vector<std::string>& items);
bool WriteSettingLongs(VXmlPrefs& prefs, const std::string& key, const std::vector<int32_t>& items);

// A plug-in as the build sees it.
struct BuildPlugin {
    std::string name;
    int16_t id = 0;
    int16_t kind = 0; // the folder kind it was loaded from
    std::string path;
};
// The plug-ins never copied: the built-in ones.
bool IsBuiltInPluginNumber(int32_t id);
// Whether the excluded arrays hold the plug-in: numbers up to 15000 by number alone,
// above it by number and name.
bool IsPluginExcluded(const std::vector<std::string>& names, const std::vector<int32_t>& ids,
                      const std::string& name, int32_t id);

// The build dialog's variables that the settings file holds.
struct BuildDialogState {
    bool cbBuildCompiled = false, cbBuildApp = false, cbApplication = false;
    bool cbServer = false, cbClientWin = false, cbClientMac = false;
    std::string fAppName;
    // Folders: the full path shown, and whether the stored form is relative (then
    // `...Stored` is the remainder) or absolute.
    struct Folder {
        std::string shown;
        std::string stored;
        bool relative = false;
    };
    Folder fDestFolder, fEngineFolder, fServerFolder, fWinClientFolder, fMacClientFolder;
    int32_t vCurrentVers = 1;
    bool cbDBClientServer = false, cbMAJClient = false;
    struct PluginRow {
        std::string fPluginText;
        int32_t fPluginID = 0;
        bool fPluginBool = true;
    };
    std::vector<PluginRow> plugins;
};

// Fills `state` from the file; false (state unchanged) when it cannot be loaded.
bool LoadBuildSettingsIntoDialog(BuildDialogState& state, const std::string& settingsPath,
                                 const std::string& structurePath, const std::vector<BuildPlugin>& plugins);
// Writes the dialog's keys back, dropping every key it does not own; false (nothing
// written) when the file cannot be loaded or saved.
bool SaveBuildSettingsFromDialog(const BuildDialogState& state, const std::string& settingsPath);
