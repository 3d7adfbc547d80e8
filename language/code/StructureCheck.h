// The structure's check and repair: twelve operations, each over a group of resource
// types, chosen in a dialog ("FDCheckStruct", or "FDRepairStruct" in repair mode) and
// run in order with a progress bar, a log and a final report.
//
// Check mode reads and reports. Repair mode writes a repaired copy (the target) and
// never touches the structure itself: every operation copies what it finds sound,
// mends what it can and puts a safe default where a resource is missing or damaged, so
// that the target holds a consistent structure once all operations ran. The target is
// built under a temporary name beside the chosen one and takes that name only when the
// run ended without error; a failed or cancelled repair leaves no target.
//
// Operations (kind: the resources it covers):
//   0 the resource file's own structure      6 'PICT', 'PIC#' (pictures)
//   1 'PA7Q' users and groups, with 'PH7Q'   7 'LiHe', 'HE7Q' (help tips)
//   2 'LE7Q', 'EN7Q', 'List' (choice lists)  8 'PR7Q', 'WN7Q', 'FI7Q', 'TF7Q', 'FO7Q'
//   3 'LIBA', 'BA7Q', 'MEN4' (menu bars)     9 'CC7Q' without an owner
//   4 'DBPR' (database methods)             10 every other resource, copied
//   5 'TP7Q' (project methods)              11 the companion toolbox file, copied
// States: 0 off, 1 on, 8 off and locked, 9 on and locked. Check mode: 0 to 8 on, 9 off,
// 10 and 11 locked off. Repair mode: 0 and 10 and 11 locked on, 1 to 8 locked on when
// their flag is set (every flag is set unless the request clears it; a kind that does
// not run leaves its resources to kind 10, which copies them as they are), 9 off.
//
// The log: one line per problem ("<message> <name> <type> <id>") or count ("<label>
// <total> <sound> <difference>"), indented by tabs; beside the structure in the file
// named by item 1 of list 8006 (plain text, Windows-1252, CR LF), and kept for the
// dialog (256 lines at most).
#pragma once

#include "engine/database/MaintenanceDialogs.h"
#include "engine/database/VDial7Q.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

inline constexpr int16_t kCheckMessages = 8021;
inline constexpr int16_t kCheckCountLines = 8022;
inline constexpr int16_t kCheckOperationTitles = 8013;
inline constexpr int16_t kCheckLogTexts = 8006;
inline constexpr int16_t kCheckFileTexts = 8004;
inline constexpr int32_t kCheckOperationCount = 12;
inline constexpr int32_t kCheckProgressTicks = 12;
inline constexpr int32_t kCheckLogDisplayLines = 256;
inline constexpr int32_t kCheckLogFileLine = 253;

// Problem codes (items of list 8021).
enum CheckProblem : int16_t {
    kProblemSound = 18,
    kProblemUnreadable = 19,
    kProblemMissing = 20,
    kProblemDamaged = 21,
    kProblemUnreferenced = 22,
    kProblemMended = 31,
    kProblemReplaced = 32,
    kProblemRecovered = 33,
    kProblemDamagedResource = 35,
    kProblemUnreadableCopy = 36,
    kProblemUnwritable = 37,
};

// Error words of a run (any non-zero value stops it).
enum : int16_t {
    kCheckStopped = 1,
    kCheckIndexMissing = 2,
    kCheckLimitReached = 3,
    kCheckCancelled = -128,
    kCheckMemory = -108,
};

struct CheckOperation {
    int16_t kind = 0;
    int16_t state = 0;
    int16_t word = 0;
};

// One entry of the resource table of a run.
struct CheckResourceEntry {
    ResType type = 0;
    int16_t id = 0;
    int16_t referenced = 0;
    int16_t state = 0; // 0 listed, 1 asked for but not in the file, 2 listed but unreadable
    int16_t damaged = 0;
    std::string name;  // at most 63 characters, control characters as "?"
};

struct CheckCounters {
    int16_t total = 0;
    int16_t sound = 0;
    int16_t bad = 0;
    int16_t unreferenced = 0;
};

class ARepairCheckDial;

struct StructureCheckContext {
    bool running = false;
    int16_t mode = 0;          // 0 check, 1 repair
    bool verbose = false;
    bool retokenise = false;
    int16_t requestedMode = 1; // 1 check, 2 repair
    ARepairCheckDial* dialog = nullptr;
    CheckOperation operations[kCheckOperationCount];
    int16_t targetFile = -1;
    int16_t sourceFile = -1;
    int16_t error = 0;
    std::string targetPath;    // the repaired copy's structure file, as chosen
    std::string buildPath;     // where it is built until the run ends
    bool kindFlags[9] = { true, true, true, true, true, true, true, true, true };

    // The run's resource table (the handle of the original, as a vector whose
    // capacity grows by the same rule: whole blocks of 256 entries at first, of 1,024
    // afterwards).
    std::vector<CheckResourceEntry> resources;
    size_t resourceCapacity = 0;
    CheckResourceEntry scratch;
    CheckCounters counters[kCheckOperationCount];
    int16_t usersReset = 0;
    bool compiledOnly = false;
    bool otherByteOrder = false;
    int16_t logDepth = 0;
    bool allSound = true;
    bool damagedResources = false;
    bool recoverCode = false;
    // The field arrays of the source's tables for the line check (table n at n - 1).
    std::vector<Handle> tables;

    // A run over a set of changed objects: the types to check, and the 'CC7Q' ids the
    // run wrote (index id + 32,768).
    std::vector<ResType> types;
    std::vector<uint8_t> marks;
    // Every (type, id) written to the target so far.
    std::set<std::pair<ResType, int16_t>> written;

    // The log.
    bool logOn = true;
    std::vector<std::string> logLines;
    std::FILE* logFile = nullptr;
    int32_t logLineCount = 0;
    int32_t problems = 0;
    int32_t problemLimit = 0;
    bool limitReached = false;
    uint32_t lastProgressTick = 0;
    bool progressShown = false;
    std::string stats;    // the final report
    int16_t verdict = 0;  // its verdict: item 12 to 15 of list 8021, 0 when it stopped
    ReportCollector* collector = nullptr;

    // The safe defaults of repair mode.
    std::vector<uint8_t> defaultLists, defaultChoiceList, defaultMenu, defaultBar, defaultMethod, defaultPicture,
        defaultTip, defaultForm, defaultUsers, defaultGroups;
    bool defaultsReady = false;
};

// What StartStructureCheck is asked: the mode (1 check, 2 repair), whether to
// retokenise, the changed objects ((type, id) pairs; none: everything), whether to
// open the log file, the problem limit, and a target for repair mode that answers the
// save dialog ahead (empty: the dialog asks).
struct StructureCheckRequest {
    int16_t mode = 1;
    bool retokenise = false;
    bool verbose = false;
    std::vector<std::pair<ResType, int16_t>> changedObjects;
    bool logFile = true;
    int32_t problemLimit = 0;
    std::string target;
    // Run without the dialog (the open's check, a headless run).
    bool withoutDialog = false;
    // Kinds 1 to 8 whose flag is cleared (repair mode: they stay locked off).
    std::vector<int16_t> clearedKinds;
    // The report collector of the maintenance dialog that asked for the run; the final
    // report's lines go there too.
    ReportCollector* collector = nullptr;
};

struct StructureCheckOutcome {
    int16_t error = 0;       // the run's error word (0: it ended without error)
    bool ran = false;        // the run started (dialog accepted, not refused)
    bool problemsFound = false;
    std::string verdict;     // the final report's last line
    int16_t verdictItem = 0; // its item of list 8021 (12 to 15), 0 when the run stopped
    std::string report;      // the final report
    std::vector<std::string> log;
};

// The dialog of the tool.
class ARepairCheckDial : public VDial7Q {
public:
    explicit ARepairCheckDial(StructureCheckContext* context);
    void OnPreOpen() override;
    void OnOpen() override;
    void OnTimer() override;
    void OnObjectEvent(const std::string& object, int16_t event) override;
    void RefreshRows();
    // Clicks that came while the run went on (the progress step reads them).
    void PostClick(const std::string& object) { fPending.push_back(object); }
    std::vector<std::string> TakeClicks()
    {
        std::vector<std::string> out;
        out.swap(fPending);
        return out;
    }

private:
    StructureCheckContext* fContext;
    bool fStarted = false;
    std::vector<std::string> fPending;
};

// The global retokenise switch (the dialog's vRetokenise): it forces check mode.
bool& RetokeniseSwitch();

// Sets the mode from the request and fills the operation table.
void PrepareStructureCheck(StructureCheckContext& context);
// Runs the chosen operations (see above): target, operations, final report.
void RunStructureCheck(StructureCheckContext& context);
// The whole tool: refuses a structure it cannot check, builds the run's tables,
// shows the dialog (or runs at once without it), runs, reports.
StructureCheckOutcome StartStructureCheck(const StructureCheckRequest& request);
// A check run of the form and table code with the retokenise byte set, then the
// switch cleared (the Design process's start when the switch was set).
int16_t RetokeniseFormCode();

// The progress step: vTherm at most once every 12 ticks (always at the start and the
// end), pending clicks of the dialog ("bQuit" cancels).
void CheckProgress(StructureCheckContext& c, int32_t done, int32_t total);
// A line of the log (indented by the context's depth).
void CheckLogLine(StructureCheckContext& c, const std::string& text);
// A problem line; marks the resource damaged unless the code is 18.
void CheckProblemLine(StructureCheckContext& c, int16_t code, const std::string& name, ResType type, int16_t id);
void CheckCountLine(StructureCheckContext& c, int16_t item, int32_t total, int32_t sound);

// The log file: created (or appended to) beside the structure.
bool OpenCheckLog(StructureCheckContext& c, const std::string& structurePath);
void WriteCheckLogLine(StructureCheckContext& c, const std::string& line);
void CloseCheckLog(StructureCheckContext& c);
std::string CheckLogPath(const std::string& structurePath);

// The run's resource table and the one way an operation reads what something refers
// to; the copy into the target.
bool BuildResourceTable(StructureCheckContext& c);
CheckResourceEntry& FindCheckResource(StructureCheckContext& c, ResType type, int16_t id);
// The bytes of the resource (a copy), or false: not in the file (20) or unreadable
// (19), each logged. `marking`: the protection bits of the source entry.
bool FetchReferencedResource(StructureCheckContext& c, ResType type, int16_t id, const std::string& name,
                             ResType ownerType, int16_t ownerId, std::vector<uint8_t>* bytes, uint16_t* marking);
// Writes into the target; without bytes the source's are read again. False (and the
// error word) when it could not.
bool CopyResourceToRepair(StructureCheckContext& c, const std::vector<uint8_t>* bytes, uint16_t marking, ResType type,
                          int16_t id);
int16_t CheckMethodCode(StructureCheckContext& c, int16_t codeId, const std::string& name, ResType ownerType,
                        int16_t ownerId, int16_t table);
void PrepareSafeDefaults(StructureCheckContext& c);
void FreeSafeDefaults(StructureCheckContext& c);

// The handlers of kinds 1 to 8 (StructureCheckKinds.cpp).
void CheckUsersAndGroups(StructureCheckContext& c);
void CheckChoiceLists(StructureCheckContext& c);
void CheckMenuBars(StructureCheckContext& c);
void CheckDatabaseMethods(StructureCheckContext& c);
void CheckProjectMethods(StructureCheckContext& c);
void CheckPictures(StructureCheckContext& c);
void CheckHelpTips(StructureCheckContext& c);
void CheckTablesAndForms(StructureCheckContext& c);

// The texts of the lists.
std::string CheckText(int16_t list, int16_t item);
std::string TypeText(ResType type);

// Puts the structure check behind the open and the interpreter's incidents behind
// the maintenance records.
void InstallStructureCheck();
