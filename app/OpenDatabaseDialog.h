// The open-database dialog: the user chooses the database to work with, from the list
// of recent databases, any structure file, a new one, or a backup archive to restore.
// It is the internal form "OpenDatabase2004.1", run through the dialog provider; the
// code talks to the form only through its variables, by name (arrays as in
// app/DialogArrays.h). The form's answer names the object that ended a round: an
// object event ("bOther", "chkFolder", ...), a double click ("odb_double_clic"), or
// anything else for the dialog's acceptance.
//
// A run first tries the pending-path route of the dialog provider (file kind
// OpenFile): a path already held (headless runs, scripted starts) is taken as the
// structure to open without showing the form.
#pragma once

#include "host/DialogProvider.h"

#include <cstdint>
#include <string>
#include <vector>

struct RecentDatabasesDocument;

inline constexpr const char* kOpenDatabaseForm = "OpenDatabase2004.1";
inline constexpr int16_t kCreateFolderOption = 128;
inline constexpr int16_t kDefaultBackupPolicyOption = 130;
inline constexpr size_t kDatabaseNameLimit = 26;
// The file types of its file dialogs: 'FGET' (open) and 'FPUT' (save) of the program.
inline constexpr int16_t kStructureOpenFilter = 130;
inline constexpr int16_t kDataFileOpenFilter = 131;
inline constexpr int16_t kStructureSaveFilter = 128;
inline constexpr int16_t kDataFileSaveFilter = 129;

// The request the dialog leaves for the code that opens the database.
struct OpenDatabaseRequest {
    std::string dataFile;      // the data file to use; empty: none requested
    int16_t structureOption = 0;
    int16_t runMode = 0;       // 0 none chosen, 1 interpreted, 2 compiled
};
OpenDatabaseRequest& TheOpenDatabaseRequest();

// "Base.7QB" -> "Base.7QD"; any other name gets ".7QD" appended.
std::string DataFileNameFor(const std::string& path);
// A folder for a new database beside `file`: its name without the extension, else
// that name followed by 1 .. 99; the file of the same name inside it, or "" after the
// hundredth failure.
std::string MakeDatabaseFolder(const std::string& file);
// A name longer than 26 characters is cut to 26 (the extension goes with it).
std::string LimitDatabaseFileName(const std::string& file);

// The database creation options ('bprf' 128 and 130 of the preferences resource
// file); a missing one is created with 1.
bool ReadCreationOption(int16_t id);
void WriteCreationOption(int16_t id, bool on);

struct DatabaseFileInfo {
    std::string data;          // as stored, or derived
    std::string absoluteData;  // made absolute against the structure's folder
    std::string backup;
    int32_t kind = 3;
};
DatabaseFileInfo ReadDatabaseFileInfo(const std::string& structurePath);

// The end of a restore of an archive the user chose, told through list 3100: 80 done,
// 84 not available in this program, 83 any other failure; nothing after a cancel (218).
void TellRestoreAnswer(int32_t result);

class VOpenDatabaseDialog {
public:
    VOpenDatabaseDialog(std::string& resultPath, uint8_t& createFlag, int32_t startPage);
    ~VOpenDatabaseDialog();
    VOpenDatabaseDialog(const VOpenDatabaseDialog&) = delete;
    VOpenDatabaseDialog& operator=(const VOpenDatabaseDialog&) = delete;

    // The modal run; true when the dialog ended accepted.
    bool DoModal();

    bool PreOpen();
    bool Open();
    void ObjectEvent(const std::string& object, int32_t page);
    bool Accept();
    void DoubleClick(const std::string& object, int32_t page);

    DialogVariables& Variables() { return fVars; }
    bool ListChanged() const { return fListChanged; }

private:
    void LoadRecentDatabases();
    void AddDatabaseToDialogList(const std::string& path, int32_t mark, bool alsoInFile);
    void FillBackupLists();
    void ShowArchiveContent();
    void SaveRecentDatabases();
    void ChooseDataFile();
    bool CreateNewDatabaseFile();
    bool ValidateStructurePath(const std::string& path);
    void RestoreArchive(const std::string& archive);
    std::vector<std::string> Array(const std::string& name);
    void SetArray(const std::string& name, const std::vector<std::string>& values);
    void AppendTo(const std::string& name, const std::string& value);
    // What the shipped form's own objects do with a round; false when the round only
    // changed the form (a row chosen, a path refused) and the dialog goes on.
    bool FormObjectMethods(FormDialogAnswer& answer);

    std::string& fResultPath;
    uint8_t& fCreateFlag;
    int32_t fStartPage;
    RecentDatabasesDocument* fDocument = nullptr;
    bool fListChanged = false;
    bool fEnded = false;      // ended as accepted without the accept hook
    int32_t fShownRow = 0;    // the recent list's row last taken into the path
    DialogVariables fVars;
};

// Whether an open-database dialog exists now.
bool OpenDatabaseDialogExists();

// 1 cancelled (or an empty result), 2 open, 3 create; the path in `structurePath`.
int16_t RunOpenDatabaseDialog(int32_t startPage, std::string& structurePath, uint8_t& createFlag);
// True when a structure was chosen.
bool ChooseDatabaseToOpen(std::string& structurePath, uint8_t& createFlag, int32_t startPage);
// The open and new commands while a database is open: the choice becomes the pending
// database and the session starts again.
bool AskDatabaseToReopen(int32_t startPage);
// File > New > Data File... (create) and File > Open > Data File...: the user chooses a
// new data file's place ('FPUT' 129) or a data file ('FGET' 131); it becomes the
// structure's data file and the session starts again on it. Refused with an alert: a
// new file over one that exists, a file that is no data file. False when nothing was
// chosen or it was refused.
bool AskDataFileToReopen(bool create);
// Whether the file begins as a data file does (its marker in either byte order).
bool HoldsDataFileMarker(const std::string& path);
