// What choosing and opening a database asks of the subsystems built later: opening
// and creating a structure with its data file, the structure's stored paths, the data
// file's preferences, the recent-databases document, backups and restores, the
// compiled-code host, the language's method runner and the window placement. Each
// entry starts with the least behaviour that lets the program run: opening a structure
// opens its resource file and logs the user in, and the rest answer "nothing there".
// The subsystem that owns an entry assigns it when it starts.
//
// Paths are absolute POSIX paths.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One item of the recent-databases document: a structure path and its favourite mark.
struct RecentDatabase {
    std::string path;
    int32_t mark = 0;
};

// The recent-databases document (a VXml7QPrefsFile): an opaque object of its owner.
struct RecentDatabasesDocument;

// The least opening of a structure, used until the structure subsystem fills the entry:
// its resource file (the ".7QR" beside it) becomes the structure's, the users are
// loaded and the user logs in. False when the file cannot be opened or the opening
// stopped (the password library's code was shown).
bool LeastOpenStructure(const std::string& structurePath);
bool LeastCreateStructure(const std::string& structurePath);
bool LeastDatabaseIsOpen();
void LeastCloseStructure();
// The same, leaving the structure's file as it was on disk (an open that was refused).
void LeastCloseStructureUnsaved();
std::string LeastOpenStructurePath();

// The restore service's answer while the program has no restore: the open-database
// dialog tells so (list 3100), never a silent cancel.
inline constexpr int32_t kRestoreNotAvailable = 1;

struct DatabaseServices {
    // --- Structure files ---
    std::function<bool(const std::string& structurePath)> OpenStructure = LeastOpenStructure;
    std::function<bool(const std::string& structurePath)> CreateStructure = LeastCreateStructure;
    // "--demo": the demo database made at the path and opened; empty, or why it was
    // not made (nothing of it is left then).
    std::function<std::string(const std::string& structurePath)> CreateDemoDatabase = [](const std::string&) {
        return std::string("this program holds no demo database");
    };
    std::function<bool()> DatabaseIsOpen = LeastDatabaseIsOpen;
    std::function<void()> CloseStructure = LeastCloseStructure;
    // Called by every close of an open structure, while its resource file is still open
    // (its data may be closed already): what the layers above keep of the structure (its
    // methods' loaded code, changed break points) goes into it or with it.
    std::function<void()> StructureClosing = [] {};
    // The path of the open structure ("" when none).
    std::function<std::string()> OpenStructurePath = LeastOpenStructurePath;
    // Every file of the open database: the structure, its resource file, the data file
    // and its segments (empty when none is open).
    std::function<std::vector<std::string>()> OpenDatabaseFiles = [] {
        const std::string structure = LeastOpenStructurePath();
        std::vector<std::string> files;
        if (!structure.empty()) {
            files.push_back(structure);
            files.push_back(structure.substr(0, structure.size() - 4) + ".7QR");
        }
        return files;
    };
    // A structure's stored data-file path ('DTPT') and last backup path ('LBKP'), read
    // from its resource file (-1: none open); the store of the data-file path.
    std::function<std::string(int16_t resFile)> ReadStoredDataFilePath = [](int16_t) { return std::string(); };
    std::function<void(int16_t resFile, const std::string& path)> WriteStoredDataFilePath =
        [](int16_t, const std::string&) {};
    std::function<std::string(int16_t resFile)> ReadLastBackupPath = [](int16_t) { return std::string(); };
    // The data file's XML preferences: the text at a node ("" when the header cannot be
    // read or the node is missing).
    std::function<std::string(const std::string& dataPath, const std::string& node)> ReadDataFilePreference =
        [](const std::string&, const std::string&) { return std::string(); };

    // --- The recent-databases document ---
    std::function<RecentDatabasesDocument*()> OpenRecentDatabasesFile = []() -> RecentDatabasesDocument* {
        return nullptr;
    };
    std::function<void()> MigrateRecentDatabases = [] {};
    std::function<std::vector<RecentDatabase>(RecentDatabasesDocument*)> ReadRecentItems =
        [](RecentDatabasesDocument*) { return std::vector<RecentDatabase>(); };
    std::function<void(RecentDatabasesDocument*, const RecentDatabase&)> AddRecentItem =
        [](RecentDatabasesDocument*, const RecentDatabase&) {};
    std::function<void(RecentDatabasesDocument*, const std::vector<RecentDatabase>&)> WriteRecentItems =
        [](RecentDatabasesDocument*, const std::vector<RecentDatabase>&) {};
    std::function<void(RecentDatabasesDocument*)> SaveRecentDatabasesFile = [](RecentDatabasesDocument*) {};
    std::function<void(RecentDatabasesDocument*)> FreeRecentDatabasesFile = [](RecentDatabasesDocument*) {};

    // --- Backups ---
    // The three backup path lists of the database preferences: archives, structures, data.
    std::function<void(std::vector<std::string>&, std::vector<std::string>&, std::vector<std::string>&)>
        ReadBackupPathLists = [](std::vector<std::string>&, std::vector<std::string>&, std::vector<std::string>&) {};
    // The catalogue of a folder archive (false: no archive).
    std::function<bool(const std::string& archive, std::vector<std::string>& catalogue)> ReadArchiveCatalogue =
        [](const std::string&, std::vector<std::string>&) { return false; };
    // The restore dialog on an archive: 0 done, 218 cancelled, kRestoreNotAvailable
    // while no restore is built (the default), else an error.
    std::function<int32_t(const std::string& archive)> RunRestoreDialog = [](const std::string&) -> int32_t {
        return kRestoreNotAvailable;
    };
    std::function<void()> UpdateBackupScheduler = [] {};
    // The backup pages of the Database Properties dialog: filled when it opens, an
    // object's event (false: an "Apply" must not accept), stored when it is accepted.
    // Without backups the pages stay empty.
    std::function<void(std::map<std::string, std::string>& page)> FillBackupPage =
        [](std::map<std::string, std::string>&) {};
    std::function<bool(const std::string& object, std::map<std::string, std::string>& page)> BackupPageEvent =
        [](const std::string&, std::map<std::string, std::string>&) { return true; };
    std::function<void(const std::map<std::string, std::string>& page)> StoreBackupPage =
        [](const std::map<std::string, std::string>&) {};

    // --- Compiled code and methods ---
    // The database kind of a structure file: 0, 1 or 2; 3 when it cannot be read.
    std::function<int32_t(const std::string& structurePath)> DatabaseKind = [](const std::string&) -> int32_t {
        return 0;
    };
    // The structure's start-up database method (-1: none), and the project methods.
    std::function<int32_t()> StartupDatabaseMethod = []() -> int32_t { return -1; };
    std::function<bool(const std::string& name)> MethodExists = [](const std::string&) { return false; };
    // Runs a database method (number) or a project method (name) as a start-up method.
    std::function<void(int32_t number)> RunDatabaseMethod = [](int32_t) {};
    std::function<void(const std::string& name)> RunProjectMethod = [](const std::string&) {};
    // Whether the structure has that database method, and its run with parameter values
    // (NewParameterValues: record 0 the result, 1 ... count the parameters).
    std::function<bool(int32_t number)> DatabaseMethodExists = [](int32_t) { return false; };
    std::function<void(int32_t number, int16_t count, Handle params)> RunDatabaseMethodWith =
        [](int32_t, int16_t, Handle) {};
    // The user's start-up method name ("" none) from the user's record.
    std::function<std::string(int16_t user)> UserStartupMethod = [](int16_t) { return std::string(); };
    // The compiler page of the Database Properties dialog: its variables when the dialog
    // opens (true when the options were edited elsewhere meanwhile), and what the page
    // shows stored when it closes (accepted or not).
    std::function<bool(std::map<std::string, std::string>& page)> FillCompilerPage =
        [](std::map<std::string, std::string>&) { return false; };
    std::function<void(std::map<std::string, std::string>& page, bool accepted)> StoreCompilerPage =
        [](std::map<std::string, std::string>&, bool) {};

    // --- Interface ---
    std::function<void()> ClearMainProcessMenuFlag = [] {};
    std::function<void()> PlaceApplicationWindow = [] {};
    // Applies a pending menu bar of the process; false when none is pending.
    std::function<bool()> ApplyPendingMenuBar = [] { return false; };
    std::function<void()> DestroySplashWindow = [] {};
};

inline DatabaseServices gDatabaseServices;
