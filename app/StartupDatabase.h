// The main process's first steps: choosing and opening the database (from the
// documents the program was started with, from the open and new commands' pending
// choice, or from the open-database dialog, shown again until a database is open or
// the user cancels), then the database's and the user's start-up methods.
//
// Files are known by their extension: ".7QB" (any case) is a structure file, and so
// is ".7QC", the structure copy of a built application; ".7QD" a data file. A
// structure's resources are in the ".7QR" beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The structure's resource file: "Base.7QB" -> "Base.7QR".
std::string StructureResourcePath(const std::string& structurePath);
bool IsStructureFile(const std::string& path);
bool IsDataFile(const std::string& path);

// The open step: true when a database is open at the end and the user has a token.
bool ChooseStartupDatabase();
// The start step: 2 when the current user is not the Designer and has a start-up
// method name, else 1.
int16_t RunStartupMethods();
bool FindStartupDocuments(std::string& structurePath);
// True when the data file's preferences name an existing structure file; then the
// path is replaced by the structure's.
bool FindStructureOfDataFile(std::string& path);
bool TakePendingDatabase(std::string& structurePath, bool& create);
void SetPendingDatabase(const std::string& structurePath, bool create);
// The data file the program was started with ("" none); the opening code uses it.
const std::string& CompanionDataFile();
void SetCompanionDataFile(const std::string& path);
// A data file the next open makes new at the path (File > New > Data File...), in
// place of finding one; taken once.
void SetDataFileToCreate(const std::string& path);
std::string TakeDataFileToCreate();
// How many times the open step ran in this program run.
int16_t OpenCount();
// Documents the shell handed over (beside the command line), taken in order.
void AddHandedOverDocument(const std::string& path);

// Writes (store) or reads the structure's stored data-file path through its
// resource file; reading derives it when none is stored.
std::string LinkDataFileToStructure(const std::string& structurePath, const std::string& dataPath, bool store);

// Why a structure named at start cannot be opened (or, with create, made) as the
// file system stands: a missing file or folder, a folder in a file's place, an
// unreadable file, companions a new structure would replace; "" when nothing stands
// in the way.
std::string StartupOpenRefusal(const std::string& structurePath, bool create);
// The words for the error an open or a creation stopped with.
std::string OpenErrorReason(int32_t error);
// "7q: cannot open <path>: <reason>" (or "cannot create") on the error stream; the
// program's exit status becomes 1.
void TellNotOpened(const std::string& structurePath, bool create, const std::string& reason);

// What the running copy does with what a later copy handed over: false (and why)
// when it cannot open the document named there, another database being open.
bool AnswerInstanceRequest(const std::vector<std::string>& arguments, std::string& text);

// Forgets the open count, the pending database, the companion data file and the
// handed-over documents (a new program run).
void ResetStartupState();

// The steps of the least opening, for an opening that puts its own checks between
// them. The structure's resource file opened (or, with create, the structure made
// with an empty resource file) and made the structure's: 0, -43 a file is missing,
// -48 it exists (create), or the resource layer's error (4: the older release).
int16_t OpenStructureFile(const std::string& structurePath, bool create);
// The same for a resource file of the older release (OpenStructureFile answered 4): it
// is read in its own form and written back, at its next update, in the current one.
int16_t OpenOlderStructureFile(const std::string& structurePath);
// The structure's security provider; on failure the code is shown, the structure
// closed and the answer false.
bool CreateStructureSecurity(bool newStructure);
// The user logs in (a new structure, or one without passwords: the Designer).
void LogInStructureUser(bool newStructure);
// The structure's modules; on failure the message is shown and the structure closed.
bool LoadStructureModules();

// The main process's hooks of the application start: the open and start steps and the
// security manager.
void InstallDatabaseOpening();
