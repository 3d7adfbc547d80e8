// The Help menu (menu 16490, the last of every shown bar) and the help files it
// lists: the system's help, the files of the database's plug-ins folder and of the
// plug-ins' help folders, and the database's own help, added below the menu's own
// items each time a database opens or is created.
//
// Help files open with `xdg-open` (an argument vector, never a shell): a file alone
// as its path, a file with a help context as its URL, "file://" + the absolute path
// percent-encoded as UTF-8, then "#" and the context. WinHelp files (".hlp") cannot be
// shown here: the search takes ".htm" first, and a chosen WinHelp entry answers
// "help file cannot be opened". Names match "@.HLP" and "@.HTM" without regard to
// letter case.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbMenu;

inline constexpr int16_t kHelpMenuId = 16490;
inline constexpr int16_t kHelpTextsList = 13;

enum HelpEntryKind : int16_t {
    kHelpSeparator = 1,
    kHelpDatabase = 2,
    kHelpSystem = 3,
    kHelpPluginsFolder = 5,
    kHelpFolderFile = 7,
};
enum HelpFileKind : int16_t {
    kHelpUnknownKind = 0,
    kHelpWinHelp = 1, // ".hlp"
    kHelpHtml = 2,    // ".htm"
};

struct HelpMenuEntry {
    int16_t entryKind = 0;
    int16_t fileKind = 0;
    int16_t folderNumber = 0; // 1 to 5; 0 not yet known
    std::string name;         // without its extension, Mac Roman, at most 31 bytes
    std::string path;         // kinds 5 and 7: the full path (UTF-8)
};

// The help record of a form object: its context counts when the mark is 13877 or 2004.
struct HelpRecord {
    int16_t mark = 0;
    int32_t context = 0;
};

// At application start: the help-folder list empty, the Help menu loaded, and its
// item count minus 1 kept as the first item number.
void InitHelpMenu();
// A plug-in's help folder ("contents/windows" inside the plug-in's folder).
void AddHelpFolder(const std::string& folder);
const std::vector<std::string>& HelpFolders();
// After a database was opened or created: the table and the menu's added items.
void BuildHelpMenu();
const std::vector<HelpMenuEntry>& HelpMenuTable();
int16_t HelpMenuFirstItem();
// The Help menu (null before InitHelpMenu).
TbMenu* HelpMenu();
// Frees the menu and the table (shut-down).
void ReleaseHelpMenu();
// A menu command (menu * 65536 + item): true when it opened a help file of entry kind
// 2, 5 or 7.
bool HandleHelpMenuCommand(int32_t command);
// F1: key 16 is the help key; mode 2 the system's (or design) help, 3 the database's.
bool ContextHelp(int16_t key, int16_t mode, const HelpRecord* object);
// Folder number 0 searches 1 to 5, file kind 0 tries ".htm" then ".hlp"; what was 0
// becomes what was found. Opens the file unless testOnly.
bool FindHelpFile(const std::string& name, int16_t& folderNumber, int16_t& fileKind, int32_t context,
                  bool testOnly);
// The folder of a folder number (empty when it does not exist), and the file path
// without extension of `name` there (empty when the folder does not exist).
std::string HelpFolderPath(int16_t folderNumber);
std::string HelpFilePath(const std::string& name, int16_t folderNumber);
// "file://" + the path ("\" as "/", a drive's colon kept, percent-encoded as UTF-8),
// then "#" and the context when it is not 0.
std::string MakeHelpFileUrl(const std::string& path, int32_t context);
// The program that opens help files ("xdg-open"); tests point it elsewhere.
void SetHelpOpener(const std::string& program);
// What a help file that cannot be shown answers.
inline constexpr const char* kHelpCannotOpen = "help file cannot be opened";

// Fills ApplicationHooks::startHelpMenu.
void InstallHelpMenu();
