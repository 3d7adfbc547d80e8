/*
 * Turns string-list names and host base folders into paths, then opens the preference files and
 * loads the server list from them. Folder lookups report failure through an empty string, a bool
 * or an errno value, and callers test for that before building a path. Two module globals keep
 * state between calls: the reference number of the second resource file and the parsed server
 * list. Each has an open or load function that first drops what it held, so repeated calls don't
 * pile up. The start reaches all this through one hook set at the end.
 */
#include "app/ApplicationFolders.h"

#include "app/ApplicationStart.h"
#include "app/GlobalInit.h"
#include "app/ToolboxStart.h"
#include "app/services/XmlServices.h"
#include "host/Folders.h"
#include "host/SafeFile.h"
#include "host/Settings.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int16_t kFolderNamesList = 10135;
constexpr int16_t kFileNamesList = 2;
constexpr const char* kOwnerKey = "SOFTWARE\\7Q\\Setup";

// Holds kTbResNoFile whenever no file is open; closing and opening both rely on that marker.
int16_t gPreferencesRef = kTbResNoFile;
std::unique_ptr<XmlPrefsDocument> gServerList;

// The list delivers a Pascal string, length in byte 0 and MacRoman text after it. The zeroed first
// byte makes an item that is not filled in come back as an empty string.
std::string ListItem(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    TbStringListGetItem(text, list, item);
    return TbMacRomanToUtf8(text + 1, text[0]);
}

// A name from a list used as one path component: not empty, no "/", not "." or "..".
std::string FolderName(int16_t item, const char* fallback)
{
    const std::string name = ListItem(kFolderNamesList, item);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fallback;
    return name;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as existing
// and is not replaced by a new file.
bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// An empty path means the host gave no base folder; ENOENT lets callers treat that like a failed
// creation.
int Make(const std::string& folder) { return folder.empty() ? ENOENT : HostMakeFolders(folder, 0700); }

// Copies `from` into the new file `to` (made with O_EXCL); false (and no file left)
// when anything fails.
bool CopyInto(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        // A read interrupted by a signal has moved no data, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (HostWriteAll(out, buffer.data(), size_t(n)) != 0) {
            ok = false;
            break;
        }
    }
    // fsync stands left of && so that it runs even after an earlier failure, and a late write
    // error still makes the copy count as failed.
    ok = fsync(out) == 0 && ok;
    close(out);
    close(in);
    if (!ok)
        unlink(to.c_str());
    return ok;
}

} // namespace

std::string ShellSpecialFolder(int16_t kind, bool create)
{
    std::string folder;
    switch (kind) {
    case kSpecialSettings: folder = HostSettingsFolder(); break;
    case kSpecialExtensions: folder = ProgramShareFolder() + "/" + ExtensionsFolderName(); break;
    case kSpecialNetwork:
    case kSpecialConnections: {
        const std::string settings = HostSettingsFolder();
        if (!settings.empty())
            folder = settings + "/" + (kind == kSpecialNetwork ? FolderName(11, "Network") : FolderName(14, "Connections"));
        break;
    }
    default: return std::string();
    }
    if (folder.empty())
        return folder;
    // The extensions folder belongs to the installation, so it is only looked up, never made,
    // whatever `create` says.
    if (create && kind != kSpecialExtensions && !IsFolder(folder))
        Make(folder);
    // Checked again after the attempt to make it, so a failed creation comes back as an empty
    // string.
    return IsFolder(folder) ? folder : std::string();
}

bool FindApplicationDataFolder(std::string& folder)
{
    const std::string base = HostDataHome();
    folder.clear();
    if (base.empty())
        return false;
    if (!IsFolder(base))
        Make(base);
    const std::string name = FolderName(10, kSettingsFolderName);
    // The alias: a symbolic link standing for the folder, followed only to a folder.
    const std::string alias = base + "/" + name + "_alias";
    struct stat st {};
    // lstat confirms that the alias is a link, while IsFolder follows it to its target. A plain
    // folder of that name, or a link to a file, is passed over.
    if (lstat(alias.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && IsFolder(alias)) {
        char resolved[PATH_MAX];
        if (realpath(alias.c_str(), resolved) != nullptr) {
            folder = resolved;
            return true;
        }
    }
    // The path stays in `folder` even when the result is false; FindPreferencesFolder then makes
    // exactly that folder. Only a missing data home leaves it empty.
    folder = HostDataFolder(name);
    return IsFolder(folder);
}

int16_t FindPreferencesFolder(uint32_t kind, std::string& folder)
{
    if (kind == kPreferencesFolderKind) {
        folder = HostSettingsFolder();
        if (folder.empty())
            return int16_t(ENOENT);
        return IsFolder(folder) ? int16_t(0) : int16_t(Make(folder));
    }
    if (FindApplicationDataFolder(folder))
        return 0;
    if (folder.empty())
        return int16_t(ENOENT);
    return int16_t(Make(folder));
}

std::string PreferencesFilePath()
{
    std::string name = ListItem(kFileNamesList, 1);
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        name = "7QV6Prf";
    std::string folder;
    if (FindPreferencesFolder(kPreferencesFolderKind, folder) != 0 || folder.empty())
        folder = HostProgramFolder();
    return folder + "/" + name + ".RSR";
}

int16_t OpenPreferencesFile()
{
    ClosePreferencesFile();
    const std::string path = PreferencesFilePath();
    // PreferencesFilePath always joins with "/", so rfind finds a separator.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!Exists(path)) {
        const std::string old = folder + "/" + kOldPreferencesFileName;
        // With the name "7QV6Prf" the path equals the old file's path, so nothing is copied and an
        // empty file is made below. With another name, such as "Mine", "7QV6Prf.RSR" is copied to
        // "Mine.RSR" if it exists.
        bool made = path != old && Exists(old) && CopyInto(old, path);
        if (!made) {
            // O_EXCL makes the creation fail if the file has appeared since the check, and then
            // the resource file setup is skipped, leaving its content alone.
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                close(fd);
                TbResFileCreateByName(path);
            }
        }
    }
    SetSharedResourceFilePath(path);

    std::string name = ListItem(kFileNamesList, 2);
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return kTbResNoFile;
    name += ".RSR";
    // Remembered here and set again after the search, so the caller's current resource file stays
    // the same whichever file opens.
    const int16_t current = TbResFileGetCurrent();
    // The first place whose file opens wins. A file that exists but does not open only moves the
    // search on to the next folder.
    for (const std::string& place : { ShellSpecialFolder(kSpecialExtensions, false), folder, HostProgramFolder() }) {
        if (place.empty() || !Exists(place + "/" + name))
            continue;
        const int16_t ref = TbResFileOpenByName(place + "/" + name);
        if (ref != kTbResNoFile) {
            gPreferencesRef = ref;
            break;
        }
    }
    if (current != kTbResNoFile)
        TbResFileSetCurrent(current);
    return gPreferencesRef;
}

void ClosePreferencesFile()
{
    if (gPreferencesRef != kTbResNoFile)
        TbResFileClose(gPreferencesRef);
    gPreferencesRef = kTbResNoFile;
}

int16_t PreferencesResourceFile() { return gPreferencesRef; }

int16_t ReadRegisteredOwner(std::string& owner, std::string& organisation)
{
    owner.clear();
    organisation.clear();
    SettingsStore store(SettingsStore::UserFilePath());
    if (store.GetString(kOwnerKey, "RegistredOwner", owner) != SettingsStatus::Ok)
        return -1;
    if (owner.size() > 255)
        owner.resize(255);
    if (store.GetString(kOwnerKey, "RegistredOrganisation", organisation) != SettingsStatus::Ok)
        return -1;
    if (organisation.size() > 255)
        organisation.resize(255);
    return 0;
}

int16_t WriteRegisteredOwner(const std::string& owner, const std::string& organisation)
{
    SettingsStore store(SettingsStore::UserFilePath());
    // The owner is written first, and || stops at a failure: -1 may mean that the owner was stored
    // and the organisation was not.
    if (store.SetString(kOwnerKey, "RegistredOwner", owner.substr(0, 255)) != SettingsStatus::Ok ||
        store.SetString(kOwnerKey, "RegistredOrganisation", organisation.substr(0, 255)) != SettingsStatus::Ok)
        return -1;
    return 0;
}

bool HasResourceBROM()
{
    Handle h = TbResourceGet("BROM"_os, 128);
    return h != nullptr;
}

int16_t LoadServerList()
{
    // The old list goes before anything can fail, so after a 208 no list is loaded and
    // ServerListAddress answers an empty string.
    ReleaseServerList();
    const std::string folder = ShellSpecialFolder(kSpecialExtensions, false);
    if (folder.empty())
        return 208;
    auto doc = std::make_unique<XmlPrefsDocument>();
    doc->path = folder + "/" + kServerListFileName;
    doc->rootName = "Connection";
    if (!Exists(doc->path) || !TheXmlServices().Load(*doc)) {
        TheXmlServices().Close(*doc);
        return 208;
    }
    // The global takes the document only once it has loaded; until then the local pointer owns it
    // and frees it on the early return.
    gServerList = std::move(doc);
    return 0;
}

void ReleaseServerList()
{
    // The services close the document before its object is destroyed; with no list loaded this
    // does nothing.
    if (gServerList)
        TheXmlServices().Close(*gServerList);
    gServerList.reset();
}

std::string ServerListAddress()
{
    std::string address;
    if (!gServerList || !TheXmlServices().GetString(*gServerList, "/Connection/IPAdress", address))
        return std::string();
    if (address.size() > 255)
        address.resize(255);
    return address;
}

void InstallApplicationFolders()
{
    // StartApplication calls this hook after openProgramResources. Both results are dropped, so a
    // missing preferences file or server list does not stop the start.
    TheApplicationHooks().openPreferences = [] {
        OpenPreferencesFile();
        LoadServerList();
    };
}
