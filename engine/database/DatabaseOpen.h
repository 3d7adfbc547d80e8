// Opening a database: the structure's resource file and its toolbox companion, the
// checks of the structure's kind, version and header, the log-in, the data file found,
// opened or created, the modules, the engine's tables and fields with their runtime
// records, the per-database resources set right ('VLFG'/'MEN4', 'cmps', 'DBPR', 'LE7Q',
// 'LAYC', 'Look'), the settings handed on, and all of it closed again (after a flush,
// so nothing saved is lost). StartEngineCore puts these behind the open, create and
// close entries of gDatabaseServices.
//
// Structures hold interpreted code only here: native compiled code cannot run, so a
// structure that holds nothing else is refused. Older structures (header format 9, the
// older release's resource file, the oldest file type) are converted in place by the
// open (engine/database/StructureConversion.h); other unknown formats are refused.
#pragma once

#include "engine/database/StructureCreation.h"
#include "engine/services/DatabaseOpenServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kStructureCheckValue = 4444;
inline constexpr int16_t kBadStructureHeader = -9989;
inline constexpr int16_t kNoStructureHeader = 3;
inline constexpr int16_t kStructureRefused = 4;     // older format, version window, conversion refused
inline constexpr int16_t kStructureReadOnly = 5;    // a format to convert in a file that cannot be written
inline constexpr uint8_t kCurrentStructureFormat = 15;
inline constexpr uint8_t kConvertibleStructureFormat = 9;
inline constexpr uint16_t kOldestOpenableVersion = 1665;
inline constexpr int32_t kDefaultServerPort = 19813;

// Header fields of 'PR7Q' 0 read at open (host order in memory).
enum : int32_t {
    kPrFlags = 2,       // 16-bit flags word
    kPrFormat = 4,      // format byte
    kPrCheckValue = 10, // 16-bit, 4444
};
inline constexpr uint16_t kPrFlagCommandNames = 0x0010; // needs the user's confirmation at open
inline constexpr uint16_t kPrFlagPrintTitle = 0x1000;

// A table's runtime record, built at open: (table count + 1) records of 62 bytes,
// record t at 62 × t (record 0 is not used), host order.
inline constexpr int32_t kTableRuntimeRecordSize = 62;
enum : int32_t {
    kTrFieldArray = 0,       // u32 handle of the table's field array
    kTrRecordMap = 4,        // u32 handle of the first level of the record cache map
    kTrLiveRecords = 8,      // s32 cached live-record count, -1 unknown
    kTrPageList = 12,        // u32 handle of the address page list
    kTrPageListChanged = 16, // u16
    kTrPageCache = 18,       // u32 handle of the address page cache
    kTrTriggerMethod = 22,   // s16 'CC7Q' id of the table's method
    kTrStart8 = 24,          // s32, 9,000 at open
    kTrStart9 = 28,          // s16, 1 at open
    kTrStart10 = 30,         // s16, 10 at open
    kTrMethodCode = 32,      // u32 handle of the table method's cached code
    kTrTail = 42,            // 20 bytes, zero at open
};

// The open state, kept together for the whole session.
struct DatabaseContext {
    std::string structurePath;
    std::string structureName;
    int16_t structureRef = -1;
    // The structure's toolbox resource file ("RSR" companion), -1 when it has none.
    int16_t resourcesRef = -1;
    bool resourcesReadOnly = false;
    std::string defaultFolder;
    OSType fileType = 0;
    OSType fileCreator = 0;
    // 'VART' 0 is there (compiled); whether interpreted code is there too.
    bool compiled = false;
    bool hasInterpretedCode = false;
    uint16_t structureVersion = 0;
    int32_t comparison = 0;
    int32_t storedComparison = 0;
    bool comparisonChanged = false;
    std::string folderNames[2];
    // Open flags.
    bool usersChecked = false;
    // The user of a log-in already done for this structure (a reopen keeps it), -1 none.
    int16_t checkedUser = -1;
    std::string checkedIdentity; // its name and password hash when it was checked
    // The structure the last successful open was of: its user stays checked.
    std::string checkedStructure;
    bool converting = false;
    bool convertingOldest = false;
    // The structure file is of the older release's resource format (read, not converted).
    bool olderRelease = false;
    bool reindexAsked = false;
    bool dataFileCreated = false;
    bool abortRequested = false;
    bool open = false;
    // Settings read at open and handed on.
    int16_t printTitleSetting = 0; // 50 when the header's print-title flag is set
    std::vector<uint8_t> copiedEntries; // 'CPEL' 0, 64-byte entries, last word -1
    int32_t pluginSetting = 0;          // 'TRHE' -1
    int32_t windowOffset = 0;           // 'offs' 0
    int32_t defaultUser = 0;            // 'dusr' -1
    int32_t userMode = 0;               // 'umod' -1
    int32_t clientRegistration = 0;     // 'creg' -1
    bool autoReconnect = false;         // 'AUre' -1
    int32_t formGeneration = 2;         // 'afgn' -1
    int16_t look = -1;                  // the structure's form look ('Look' 128), -1 automatic
    bool useStoredFolder = false;       // 'tmpm' -1
    std::string storedFolder;           // 'tmpf' -1
    int32_t serverPort = kDefaultServerPort;
    Handle tableRecords = nullptr;
    // Each table's form list ('TF7Q', held by the structure file), table t at t - 1.
    std::vector<Handle> formLists;
};
DatabaseContext& TheDatabaseContext();
DatabaseOpenServices& TheDatabaseOpenServices();

// The runtime record of table t (1-based), null outside.
uint8_t* TableRuntimeRecord(int16_t table);

// The 'FI7Q' resource as the engine's field array (subtables loaded into it); null
// when a resource is missing.
Handle LoadFieldTable(int16_t resourceId, int16_t table);
// A table's field array (index numbers and flags) written back to the structure's
// 'FI7Q' resources; false when they no longer have its fields.
bool SaveFieldTable(int16_t table);

// The structure's toolbox resource file: its own fork, else the companion named like
// it with "RSR"; -1 when neither opens.
int16_t OpenStructureResourceFile(const std::string& structurePath, int8_t permission);
// True when the file (with companion: its "RSR" companion) exists and cannot be
// opened for writing.
bool IsFileReadOnly(const std::string& structurePath, bool companion);
// 'VE7Q' 128 of the toolbox resource file: the program's version lies in its window
// (or it has none). Otherwise message 10 of list 400 and the last error 4.
bool CheckStructureVersionWindow();
// The structure's sibling named like it with the extension replaced.
std::string SiblingFileSpec(const std::string& structurePath, const std::string& extension);

// The code the current structure holds: the compiled variables ('VART' 0), native
// code ('MX86' 0) and interpreted methods ('CC7Q'). The open and the compiled-code
// loader both decide by this one reading.
struct StructureCodeKind {
    bool compiled = false;
    bool native = false;
    bool interpreted = false;
    // Runs interpreted: it has interpreted code, or holds no compiled variables.
    bool RunsInterpreted() const { return interpreted || !compiled; }
};
StructureCodeKind ReadStructureCodeKind();

// Opens (or, with create, makes) the structure and its data: 0 when open, else the
// error (the last error too), with nothing left open.
int16_t OpenStructure(const std::string& structurePath, bool create);
// Flushes what is saved, closes the data file and drops the engine's tables.
void CloseDatabaseData();
// The data file, the toolbox resource file, tables and field tables opened so far go;
// the last error stays.
void CloseStructureAfterFailure();

// The structure file and its data: the entries of gDatabaseServices.
bool OpenStructureWithData(const std::string& structurePath);
bool CreateStructureWithData(const std::string& structurePath);
void CloseStructureWithData();
void InstallDatabaseOpen();
