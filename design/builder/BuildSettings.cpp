#include "design/builder/BuildSettings.h"

#include "design/builder/BuildTexts.h"
#include "host/Files.h"
#include "host/NativePath.h"
#include "net/xml/VXmlPrefsFile.h"
#include "net/xml/XmlText.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string BuildSettingsPath(const std::string& structureFolder)
{
    std::string folder = structureFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "Preferences/BuildApp/BuildApp.xml";
}

bool BeginsWithDrive(const std::string& path)
{
    if (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        return true;
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return true;
    return !path.empty() && path[0] == '/';
}

std::string ResolveBuildFolder(const std::string& structureFolder, const std::string& stored)
{
    if (stored.empty())
        return {};
    std::string path;
    if (BeginsWithDrive(stored)) {
        path = stored;
    } else {
        path = structureFolder;
        if (stored[0] == '\\' && !path.empty() && (path.back() == '\\' || path.back() == '/'))
            path.pop_back();
        path += stored;
    }
    if (path.back() != '\\' && path.back() != '/')
        path += path.find('/') == std::string::npos ? '\\' : '/';
    return path;
}

std::string NativeBuildPath(const std::string& path)
{
    if (path.empty())
        return {};
    std::string native;
    if (ToNativePath(path, native) != 0)
        return {};
    return native;
}

bool ReadSettingText(VXmlPrefs& prefs, const std::string& key, std::string& out)
{
    std::u16string text;
    if (!prefs.GetText(XmlFromUtf8(key), text))
        return false;
    out = XmlToUtf8(text);
    return true;
}

bool ReadSettingBool(VXmlPrefs& prefs, const std::string& key, bool& out)
{
    std::string text;
    if (!ReadSettingText(prefs, key, text))
        return false;
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    out = text == "true";
    return true;
}

bool ReadSettingLong(VXmlPrefs& prefs, const std::string& key, int32_t& out)
{
    std::string text;
    if (!ReadSettingText(prefs, key, text))
        return false;
    out = int32_t(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

bool ReadSettingTexts(VXmlPrefs& prefs, const std::string& key, std::vector<std::string>& out)
{
    out.clear();
    int32_t count = 0;
    if (!ReadSettingLong(prefs, key + "/ItemsCount", count))
        return false;
    for (int32_t i = 1; i <= count; ++i) {
        std::string item;
        ReadSettingText(prefs, key + "/Item" + std::to_string(i), item);
        out.push_back(item);
    }
    return true;
}

bool ReadSettingLongs(VXmlPrefs& prefs, const std::string& key, std::vector<int32_t>& out)
{
    std::vector<std::string> texts;
    out.clear();
    if (!ReadSettingTexts(prefs, key, texts))
        return false;
    for (const std::string& t : texts)
        out.push_back(int32_t(std::strtol(t.c_str(), nullptr, 10)));
    return true;
}

bool WriteSettingText(VXmlPrefs& prefs, const std::string& key, const std::string& text)
{
    return prefs.SetText(XmlFromUtf8(key), XmlFromUtf8(text));
}

bool WriteSettingBool(VXmlPrefs& prefs, const std::string& key, bool value)
{
    return WriteSettingText(prefs, key, value ? "True" : "False");
}

bool WriteSettingLong(VXmlPrefs& prefs, const std::string& key, int32_t value)
{
    return WriteSettingText(prefs, key, std::to_string(value));
}

bool WriteSettingTexts(VXmlPrefs& prefs, const std::string& key, const std::vector<std::string>& items)
{
    bool ok = WriteSettingLong(prefs, key + "/ItemsCount", int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        ok = WriteSettingText(prefs, key + "/Item" + std::to_string(i + 1), items[i]) && ok;
    return ok;
}

bool WriteSettingLongs(VXmlPrefs& prefs, const std::string& key, const std::vector<int32_t>& items)
{
    std::vector<std::string> texts;
    for (int32_t v : items)
        texts.push_back(std::to_string(v));
    return WriteSettingTexts(prefs, key, texts);
}

bool IsBuiltInPluginNumber(int32_t id) { return id == 14500 || id == 14900 || id == 14950; }

bool IsPluginExcluded(const std::vector<std::string>& names, const std::vector<int32_t>& ids,
                      const std::string& name, int32_t id)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != id)
            continue;
        if (id <= 15000)
            return true;
        if (i < names.size() && names[i] == name)
            return true;
    }
    return false;
}

namespace {

std::string Key(const char* prefix, const char* rest) { return std::string(prefix) + rest; }

// The folder as the dialog shows it, and its stored form.
BuildDialogState::Folder FolderOf(const std::string& structureFolder, const std::string& stored)
{
    BuildDialogState::Folder folder;
    folder.stored = stored;
    folder.relative = !stored.empty() && !BeginsWithDrive(stored);
    folder.shown = ResolveBuildFolder(structureFolder, stored);
    return folder;
}

} // namespace

bool LoadBuildSettingsIntoDialog(BuildDialogState& state, const std::string& settingsPath,
                                 const std::string& structurePath, const std::vector<BuildPlugin>& plugins)
{
    std::error_code ec;
    fs::create_directories(fs::path(settingsPath).parent_path(), ec);
    VXmlPrefsFile file(settingsPath, u"");
    if (!file.Load())
        return false;
    const std::string structureFolder = fs::path(structurePath).parent_path().string() + "/";
    BuildDialogState s;
    ReadSettingBool(file, Key(kBuildKeys, "BuildCompiled"), s.cbBuildCompiled);
    ReadSettingBool(file, Key(kBuildKeys, "BuildApplicationSerialized"), s.cbBuildApp);
    ReadSettingBool(file, Key(kBuildSourceKeys, "RuntimeVL/RuntimeVLIncludeIt"), s.cbApplication);
    ReadSettingBool(file, Key(kBuildSourceKeys, "CS/ServerIncludeIt"), s.cbServer);
    ReadSettingBool(file, Key(kBuildSourceKeys, "CS/ClientWinIncludeIt"), s.cbClientWin);
    ReadSettingBool(file, Key(kBuildSourceKeys, "CS/ClientMacIncludeIt"), s.cbClientMac);
    if (!ReadSettingText(file, Key(kBuildKeys, "BuildApplicationName"), s.fAppName)) {
        s.fAppName = fs::path(structurePath).filename().string();
        const size_t dot = s.fAppName.rfind('.');
        if (dot != std::string::npos && s.fAppName.size() - dot - 1 <= 3)
            s.fAppName.resize(dot);
    }
    std::string stored;
    if (ReadSettingText(file, Key(kBuildKeys, "BuildWinDestFolder"), stored)) {
        s.fDestFolder = FolderOf(structureFolder, stored);
        // An empty destination is the structure's own folder, stored relative.
        if (stored.empty()) {
            s.fDestFolder.relative = true;
            s.fDestFolder.shown = structureFolder;
        }
    } else
        s.fDestFolder = FolderOf(structureFolder, structureFolder);
    if (ReadSettingText(file, Key(kBuildSourceKeys, "RuntimeVL/RuntimeVLWinFolder"), stored))
        s.fEngineFolder = FolderOf(structureFolder, stored);
    else
        s.fEngineFolder.shown = BuilderText(kTextEnginePlaceholder);
    stored.clear();
    ReadSettingText(file, Key(kBuildSourceKeys, "CS/ServerWinFolder"), stored);
    s.fServerFolder = FolderOf(structureFolder, stored);
    stored.clear();
    ReadSettingText(file, Key(kBuildSourceKeys, "CS/ClientWinFolderToWin"), stored);
    s.fWinClientFolder = FolderOf(structureFolder, stored);
    stored.clear();
    ReadSettingText(file, Key(kBuildSourceKeys, "CS/ClientMacFolderToWin"), stored);
    s.fMacClientFolder = FolderOf(structureFolder, stored);
    ReadSettingLong(file, Key(kBuildClientServerKeys, "CurrentVers"), s.vCurrentVers);
    ReadSettingBool(file, Key(kBuildClientServerKeys, "BuildServerApplication"), s.cbDBClientServer);
    ReadSettingBool(file, Key(kBuildClientServerKeys, "BuildCSUpgradeable"), s.cbMAJClient);
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    ReadSettingTexts(file, Key(kBuildKeys, "ArrayExcludedPluginName"), names);
    ReadSettingLongs(file, Key(kBuildKeys, "ArrayExcludedPluginID"), ids);
    for (const BuildPlugin& p : plugins) {
        if (IsBuiltInPluginNumber(p.id))
            continue;
        s.plugins.push_back({ p.name, p.id, !IsPluginExcluded(names, ids, p.name, p.id) });
    }
    state = std::move(s);
    return true;
}

bool SaveBuildSettingsFromDialog(const BuildDialogState& s, const std::string& settingsPath)
{
    std::error_code ec;
    fs::create_directories(fs::path(settingsPath).parent_path(), ec);
    VXmlPrefsFile file(settingsPath, u"");
    if (!file.Load())
        return false;
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    ReadSettingTexts(file, Key(kBuildKeys, "ArrayExcludedPluginName"), names);
    ReadSettingLongs(file, Key(kBuildKeys, "ArrayExcludedPluginID"), ids);
    std::string hardLink;
    const bool hadLink = ReadSettingText(file, Key(kBuildClientServerKeys, "HardLink"), hardLink);
    // Every key the dialog does not own goes.
    file.ClearDocument();
    WriteSettingBool(file, Key(kBuildKeys, "BuildCompiled"), s.cbBuildCompiled);
    WriteSettingBool(file, Key(kBuildKeys, "BuildApplicationSerialized"), s.cbBuildApp);
    WriteSettingBool(file, Key(kBuildSourceKeys, "RuntimeVL/RuntimeVLIncludeIt"), s.cbApplication);
    WriteSettingBool(file, Key(kBuildSourceKeys, "CS/ServerIncludeIt"), s.cbServer);
    WriteSettingBool(file, Key(kBuildSourceKeys, "CS/ClientWinIncludeIt"), s.cbClientWin);
    WriteSettingBool(file, Key(kBuildSourceKeys, "CS/ClientMacIncludeIt"), s.cbClientMac);
    WriteSettingText(file, Key(kBuildKeys, "BuildApplicationName"), s.fAppName);
    auto storedForm = [](const BuildDialogState::Folder& f) { return f.relative ? f.stored : f.shown; };
    WriteSettingText(file, Key(kBuildKeys, "BuildWinDestFolder"), storedForm(s.fDestFolder));
    const std::pair<const char*, const BuildDialogState::Folder*> engines[] = {
        { "RuntimeVL/RuntimeVLWinFolder", &s.fEngineFolder },
        { "CS/ServerWinFolder", &s.fServerFolder },
        { "CS/ClientWinFolderToWin", &s.fWinClientFolder },
        { "CS/ClientMacFolderToWin", &s.fMacClientFolder },
    };
    for (const auto& [key, folder] : engines) {
        // The placeholder names no folder.
        const std::string form = storedForm(*folder);
        if ((folder->relative || !form.empty()) && !(form.size() > 0 && form[0] == '<'))
            WriteSettingText(file, Key(kBuildSourceKeys, key), form);
    }
    WriteSettingBool(file, Key(kBuildClientServerKeys, "BuildServerApplication"), s.cbDBClientServer);
    WriteSettingBool(file, Key(kBuildClientServerKeys, "BuildCSUpgradeable"), s.cbMAJClient);
    WriteSettingLong(file, Key(kBuildClientServerKeys, "CurrentVers"), s.vCurrentVers);
    for (const BuildDialogState::PluginRow& row : s.plugins) {
        size_t found = ids.size();
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == row.fPluginID && i < names.size() && names[i] == row.fPluginText) {
                found = i;
                break;
            }
        if (row.fPluginBool && found < ids.size()) {
            ids.erase(ids.begin() + std::ptrdiff_t(found));
            names.erase(names.begin() + std::ptrdiff_t(found));
        } else if (!row.fPluginBool && found == ids.size()) {
            names.push_back(row.fPluginText);
            ids.push_back(row.fPluginID);
        }
    }
    WriteSettingTexts(file, Key(kBuildKeys, "ArrayExcludedPluginName"), names);
    WriteSettingLongs(file, Key(kBuildKeys, "ArrayExcludedPluginID"), ids);
    WriteSettingText(file, Key(kBuildClientServerKeys, "HardLink"), hadLink ? hardLink : s.fAppName);
    if (!file.Save())
        return false;
    HostWriteAfpInfo(settingsPath, 0x39584D4C /* '9XML' */, 0);
    return true;
}
