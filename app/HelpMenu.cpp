// The help table, the Help menu's added items and the opening of help files.
#include "app/HelpMenu.h"

#include "app/ApplicationStart.h"
#include "app/ClipboardBridge.h"
#include "app/GlobalInit.h"
#include "app/ProcessTable.h"
#include "app/ToolboxStart.h"
#include "app/services/DatabaseServices.h"
#include "host/Process.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/services/RemainingHelperServices.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr size_t kNameMax = 31;
constexpr size_t kItemTextMax = 79;

struct HelpState {
    std::vector<std::string> folders;
    // Folders added since InitHelpMenu; AddHelpFolder empties the list when this is still 0.
    int32_t additions = 0;
    std::vector<HelpMenuEntry> table;
    bool hasTable = false;
    // The item after which the added ones go. BuildHelpMenu and HandleHelpMenuCommand both count
    // from it, so it must stay fixed while added items are in the menu.
    int16_t firstItem = 0;
    TbMenu* menu = nullptr;
    int16_t databaseFolder = 0; // what BuildHelpMenu found for the database's help
    int16_t databaseKind = 0;
    std::string opener = "xdg-open";
};

// Never destroyed: the menu stays reachable after exit begins, until released.
HelpState& State()
{
    static HelpState* s = new HelpState;
    return *s;
}

std::string Upper(std::string text)
{
    // Changes only the ASCII letters a to z, so the bytes of UTF-8 characters pass through
    // untouched.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return text;
}

// "@.HLP": the name ends in the extension, whatever the letter case.
bool EndsWithExtension(const std::string& name, const char* extension)
{
    // The extension must be given in capitals, since only the name is converted. A name that is
    // nothing but the extension does not match.
    const std::string ext = extension;
    return name.size() > ext.size() && Upper(name.substr(name.size() - ext.size())) == ext;
}

bool ContainsExtension(const std::string& name, const char* extension)
{
    // Looser than EndsWithExtension: "guide.htm.bak" and "guide.html" both contain ".HTM" and
    // match.
    return Upper(name).find(extension) != std::string::npos;
}

// A final extension: a '.' among the last four characters and what follows.
std::string WithoutExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // "guide.htm" has 4 characters from the dot on and becomes "guide"; "guide.html" has 5 and
    // stays whole. A short tail that is no real extension goes too: "v1.2" becomes "v1".
    if (dot != std::string::npos && name.size() - dot <= 4)
        return name.substr(0, dot);
    return name;
}

// At most `limit` bytes, never cutting a UTF-8 character.
std::string Clip(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t n = limit;
    // Steps back while the first byte to be dropped is a continuation byte (10xxxxxx). With limit
    // 3, the bytes 61 62 C3 A9 are cut to 61 62, not in the middle of the last character.
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

std::string ListItem(int16_t item)
{
    Str255 text = {};
    TbStringListGetItem(text, kHelpTextsList, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string MacToUtf8(const std::string& mac) { return TbMacRomanToUtf8(mac.data(), mac.size()); }

std::string StructureName()
{
    // Asked anew at each call, so the name follows the structure that is open at the moment; it is
    // empty when there is none.
    const std::string path = gDatabaseServices.OpenStructurePath();
    return path.empty() ? std::string() : fs::path(path).filename().string();
}

bool Spawn(const std::string& argument)
{
    HostProcessOptions options;
    // The path or URL is an argument of its own, so blanks in it do not split it. A true result
    // means that the opener started, not that it could show the file.
    options.arguments = { State().opener, argument };
    HostProcess process;
    std::string reason;
    if (process.Start(options, reason) != 0) {
        std::fprintf(stderr, "7q: cannot open the help file %s: %s\n", argument.c_str(), reason.c_str());
        return false;
    }
    return true; // the child is reaped later; a viewer may run long
}

void TellCannotOpen()
{
    Str255 text;
    const std::string message = kHelpCannotOpen;
    // The length is a single byte and text holds 255 characters; nothing is cut here, so
    // kHelpCannotOpen must stay within that.
    text[0] = uint8_t(message.size());
    std::memcpy(text + 1, message.data(), message.size());
    AlertDialog(text);
}

bool OpenHelpFile(const std::string& path, int16_t fileKind, int32_t context)
{
    // Help of this kind is found and listed like any other, but choosing it only brings up the
    // alert.
    if (fileKind == kHelpWinHelp) {
        TellCannotOpen();
        return false;
    }
    // A plain path cannot carry a context number, so a URL is built only when there is one to pass
    // on.
    return Spawn(context != 0 ? MakeHelpFileUrl(path, context) : path);
}

// The files of a folder in name order (the folder's order here).
std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return names;
    // The error-code forms keep a folder that cannot be read from throwing; an error while
    // stepping ends the list with the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string MenuText(const std::string& utf8)
{
    // The menu takes Mac text, so the conversion comes before the cut to kItemTextMax bytes.
    const std::vector<uint8_t> mac = HostTextToMac(utf8);
    return Clip(std::string(mac.begin(), mac.end()), kItemTextMax);
}

void PString(const std::string& text, Str255 out)
{
    // The length byte can say no more than 255, so longer text is cut.
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}

} // namespace

void InitHelpMenu()
{
    HelpState& s = State();
    s.folders.clear();
    s.additions = 0;
    s.table.clear();
    s.hasTable = false;
    // A second initialisation replaces the menu, so the old one is disposed before its pointer is
    // overwritten.
    if (s.menu)
        TbMenuDispose(s.menu);
    s.menu = TbMenuGetResource(kHelpMenuId);
    // One less than the item count, so the menu's last own item stays last: with 5 items this is
    // 4, and added items start as number 5.
    s.firstItem = s.menu ? int16_t(TbMenuItemCount(s.menu) - 1) : 0;
}

void ReleaseHelpMenu()
{
    HelpState& s = State();
    if (s.menu)
        TbMenuDispose(s.menu);
    s.menu = nullptr;
    s.table.clear();
    // Makes HandleHelpMenuCommand turn commands away until BuildHelpMenu has run again.
    s.hasTable = false;
    s.folders.clear();
}

void AddHelpFolder(const std::string& folder)
{
    HelpState& s = State();
    // The first folder added after InitHelpMenu starts a new list; later ones are appended in call
    // order, which is also their order in the menu.
    if (s.additions++ == 0)
        s.folders.clear();
    s.folders.push_back(folder);
}

const std::vector<std::string>& HelpFolders() { return State().folders; }
const std::vector<HelpMenuEntry>& HelpMenuTable() { return State().table; }
int16_t HelpMenuFirstItem() { return State().firstItem; }
TbMenu* HelpMenu() { return State().menu; }

void SetHelpOpener(const std::string& program) { State().opener = program.empty() ? "xdg-open" : program; }

std::string HelpFolderPath(int16_t folderNumber)
{
    std::string folder;
    const std::string structure = gDatabaseServices.OpenStructurePath();
    switch (folderNumber) {
    case 1: // the system's own folder
        folder = ProgramShareFolder();
        break;
    case 2: // the open structure's folder
        if (!structure.empty())
            folder = fs::path(structure).parent_path().string();
        break;
    case 3: // the database's plug-ins folder
        // An empty plug-ins folder name would make this path the structure's own folder, and
        // folder 3 would then repeat folder 2.
        if (!structure.empty() && !Globals().winPackageFolder.empty())
            folder = (fs::path(structure).parent_path() / Globals().winPackageFolder).string();
        break;
    default: // 4 and 5: folders this platform does not have
        break;
    }
    std::error_code ec;
    // A folder that does not exist gives an empty path too, so callers need a single test.
    return !folder.empty() && fs::is_directory(folder, ec) ? folder : std::string();
}

std::string HelpFilePath(const std::string& name, int16_t folderNumber)
{
    const std::string folder = HelpFolderPath(folderNumber);
    if (folder.empty())
        return {};
    // Never clipped: a clipped path would name another file.
    return folder + "/" + WithoutExtension(name);
}

// A folderNumber or fileKind of 0 means any, and is filled in when a file is found; after a miss
// both are unchanged. With testOnly nothing is opened. The result tells whether a file was found,
// even if its viewer then fails to start.
bool FindHelpFile(const std::string& name, int16_t& folderNumber, int16_t& fileKind, int32_t context, bool testOnly)
{
    std::vector<int16_t> folders, kinds;
    if (folderNumber != 0)
        folders = { folderNumber };
    else
        folders = { 1, 2, 3, 4, 5 };
    if (fileKind != 0)
        kinds = { fileKind };
    else
        kinds = { kHelpHtml, kHelpWinHelp }; // what can be shown first
    // The kind is the outer loop, so an HTML file in folder 3 is preferred to a WinHelp file in
    // folder 1.
    for (int16_t kind : kinds)
        for (int16_t folder : folders) {
            const std::string base = HelpFilePath(name, folder);
            if (base.empty())
                continue;
            // The extension's letter case as the folder has it.
            const char* ext = kind == kHelpWinHelp ? ".HLP" : ".HTM";
            std::string found;
            // The stem must match exactly, the extension in any letter case: "Guide" finds
            // "Guide.htm" and "Guide.HTM", but neither "guide.htm" nor "Guide.html". If both
            // spellings exist, the sorted list puts "Guide.HTM" first.
            const std::string stem = fs::path(base).filename().string();
            for (const std::string& file : FilesOf(fs::path(base).parent_path().string()))
                if (file.size() == stem.size() + 4 && file.compare(0, stem.size(), stem) == 0 &&
                    EndsWithExtension(file, ext)) {
                    found = fs::path(base).parent_path().string() + "/" + file;
                    break;
                }
            if (found.empty())
                continue;
            if (folderNumber == 0)
                folderNumber = folder;
            if (fileKind == 0)
                fileKind = kind;
            if (!testOnly)
                OpenHelpFile(found, kind, context);
            return true;
        }
    return false;
}

std::string MakeHelpFileUrl(const std::string& path, int32_t context)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || p[0] != '/')
        p.insert(p.begin(), '/');
    // A drive's colon ("/C:/...") stays as it is.
    const size_t driveColon = p.size() >= 3 && std::isalpha(uint8_t(p[1])) && p[2] == ':' ? 2 : std::string::npos;
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (size_t i = 0; i < p.size(); ++i) {
        const uint8_t c = uint8_t(p[i]);
        // Works byte by byte, so a UTF-8 character becomes one escape for each of its bytes: C3 A9
        // gives "%C3%A9".
        const bool plain = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain || i == driveColon) {
            url.push_back(char(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    // Added after the escaping, since an escaped "#" would belong to the file name instead of
    // starting the fragment.
    if (context != 0)
        url += "#" + std::to_string(context);
    return url;
}

// Builds the table first and then the menu from it, one item for each entry in the same order.
// HandleHelpMenuCommand relies on that match. It also stores where the database's help lies, which
// ContextHelp uses, so it has to run again when another structure is opened.
void BuildHelpMenu()
{
    HelpState& s = State();
    s.table.clear();
    s.hasTable = false;
    const std::string structure = StructureName();
    const std::string structureStem = WithoutExtension(structure);

    // a. The plug-ins folder's help files, without the database's own.
    std::vector<HelpMenuEntry> plugins;
    for (const std::string& file : FilesOf(HelpFolderPath(3))) {
        int16_t kind = EndsWithExtension(file, ".HLP") ? kHelpWinHelp : EndsWithExtension(file, ".HTM") ? kHelpHtml : 0;
        // The database's own help gets an entry of its own at the end, so it is left out here,
        // whatever its letter case.
        if (kind == 0 || Upper(WithoutExtension(file)) == Upper(structureStem))
            continue;
        // The path too: a name clipped to 31 bytes would not find a longer file again.
        plugins.push_back(HelpMenuEntry { kHelpPluginsFolder, kind, 3, Clip(WithoutExtension(file), kNameMax),
                                          HelpFolderPath(3) + "/" + file });
    }
    // b. The help folders' files.
    std::vector<HelpMenuEntry> folders;
    for (const std::string& folder : s.folders)
        for (const std::string& file : FilesOf(folder)) {
            int16_t kind = ContainsExtension(file, ".HLP") ? kHelpWinHelp : ContainsExtension(file, ".HTM") ? kHelpHtml : 0;
            if (kind == 0)
                continue;
            // These folders have no number that FindHelpFile could search, so the entry is opened
            // by its path alone.
            folders.push_back(HelpMenuEntry { kHelpFolderFile, kind, 0, Clip(WithoutExtension(file), kNameMax),
                                              folder + "/" + file });
        }
    // c. The database's help: its folder, then its plug-ins folder.
    s.databaseFolder = 2;
    s.databaseKind = 0;
    bool database = !structureStem.empty() && FindHelpFile(structureStem, s.databaseFolder, s.databaseKind, 0, true);
    if (!database && !structureStem.empty()) {
        // When this second search fails as well, folder 3 and kind 0 remain stored.
        s.databaseFolder = 3;
        s.databaseKind = 0;
        database = FindHelpFile(structureStem, s.databaseFolder, s.databaseKind, 0, true);
    }
    // d. The system's help.
    int16_t systemFolder = 1, systemKind = 0;
    const bool system = FindHelpFile(MacToUtf8(ListItem(9)), systemFolder, systemKind, 0, true);

    const bool files = !plugins.empty() || !folders.empty();
    if (system)
        s.table.push_back(HelpMenuEntry { kHelpSystem, systemKind, 1, {}, {} });
    // A line is added only between groups that both exist. With one plug-in file, database help
    // and no system help, the table is: the file, a line, the database.
    if (system && files)
        s.table.push_back(HelpMenuEntry { kHelpSeparator, 0, 0, {}, {} });
    s.table.insert(s.table.end(), plugins.begin(), plugins.end());
    s.table.insert(s.table.end(), folders.begin(), folders.end());
    if (database && (files || system))
        s.table.push_back(HelpMenuEntry { kHelpSeparator, 0, 0, {}, {} });
    if (database)
        s.table.push_back(HelpMenuEntry { kHelpDatabase, s.databaseKind, s.databaseFolder, Clip(structureStem, kNameMax), {} });
    // Set even when there is no menu to fill, since the table itself is complete.
    s.hasTable = true;

    // The items added before go; the new ones come before the menu's last own item.
    TbMenu* menu = s.menu;
    if (!menu)
        return;
    // Deletes the item before the last until only the menu's own are left. With firstItem 4 and
    // three added items there are 8: items 7, 6 and 5 go, and the last own item becomes number 5
    // again.
    while (TbMenuItemCount(menu) > s.firstItem + 1)
        TbMenuItemDelete(menu, int16_t(TbMenuItemCount(menu) - 1));
    // Text given at insertion is read for control characters such as "(" and "/". A file name may
    // contain them, so a neutral item is inserted and its real text set afterwards, which takes it
    // literally.
    static const uint8_t kPlaceholder[] = { 1, 'x' };
    // The classic menu notation for a disabled dividing line.
    static const uint8_t kSeparator[] = { 2, '(', '-' };
    int16_t position = s.firstItem;
    for (const HelpMenuEntry& e : s.table) {
        if (e.entryKind == kHelpSeparator) {
            TbMenuItemInsert(menu, kSeparator, position);
        } else {
            std::string text;
            if (e.entryKind == kHelpSystem)
                text = ListItem(11);
            else
                text = ListItem(12) + MenuText(e.name);
            TbMenuItemInsert(menu, kPlaceholder, position);
            Str255 item;
            PString(Clip(text, kItemTextMax), item);
            // The insertion puts the item after position, so its own number is one higher.
            TbMenuItemSetText(menu, int16_t(position + 1), item);
        }
        // Counts lines as well, which keeps an item's number equal to its table index plus
        // firstItem + 1.
        ++position;
    }
}

bool HandleHelpMenuCommand(int32_t command)
{
    HelpState& s = State();
    // The high half of the command is the menu's id, the low half the item number.
    const int16_t menu = int16_t(command >> 16);
    if ((menu != kHelpMenuId && menu != -kHelpMenuId) || !s.hasTable)
        return false;
    // With firstItem 4, item 5 is table entry 0. The menu's own items before it give a negative
    // index and its last one an index past the table, so both are refused below.
    const int32_t index = int32_t(uint16_t(command & 0xFFFF)) - s.firstItem - 1;
    if (index < 0 || index >= int32_t(s.table.size()))
        return false;
    // A copy, because FindHelpFile takes the folder and kind by reference and could write to them.
    HelpMenuEntry e = s.table[size_t(index)];
    switch (e.entryKind) {
    case kHelpDatabase:
        FindHelpFile(e.name, e.folderNumber, e.fileKind, 0, false);
        return true;
    case kHelpPluginsFolder:
        OpenHelpFile(e.path, e.fileKind, 0);
        return true;
    case kHelpSystem: {
        int16_t folder = 1, kind = 0;
        FindHelpFile(MacToUtf8(ListItem(9)), folder, kind, 0, false);
        return false;
    }
    case kHelpFolderFile:
        OpenHelpFile(e.path, e.fileKind, 0);
        return true;
    default:
        return false;
    }
}

bool ContextHelp(int16_t key, int16_t mode, const HelpRecord* object)
{
    if (key != 16)
        return false;
    // The context number is taken only from a record carrying one of these two marks; otherwise,
    // or without an object, help opens without a context.
    const int32_t context = object && (object->mark == 13877 || object->mark == 2004) ? object->context : 0;
    const int16_t current = CurrentProcessNumber();
    // Process 0 counts as design, like the design process itself.
    const bool design = current == 0 || current == TheRemainingHelperServices().DesignProcess();
    std::string name;
    int16_t folder = 1, kind = 0;
    int32_t useContext = 0;
    if (mode == 2) {
        // Mode 2 passes no context number, even when the object has one.
        name = MacToUtf8(ListItem(design ? 10 : 9));
    } else if (mode != 3 && design) {
        name = MacToUtf8(ListItem(10));
        useContext = context;
    } else { // mode 3, and another process's F1 (the table chooser is not built): the database's
        // Uses the place stored by the last BuildHelpMenu. Before the first one, folder and kind
        // are 0 and every folder is searched.
        name = WithoutExtension(StructureName());
        folder = State().databaseFolder;
        kind = State().databaseKind;
    }
    // With no structure open the database's name is empty, and there is nothing to look for.
    if (name.empty())
        return false;
    return FindHelpFile(name, folder, kind, useContext, false);
}

// Only sets the hook; the menu is loaded when the application start calls it.
void InstallHelpMenu() { TheApplicationHooks().startHelpMenu = InitHelpMenu; }
