// Process launch and the per-process record. Every language process has, besides its
// process-table entry, a per-process record (taskuser) holding what the engine, the
// runtime and the interface keep per process. The records form one list; a record's
// 1-based position in it is the process number under which the language, semaphores
// and record locks know the process (the table numbers its entries separately).
//
// A slot of the list goes: free (no record, or `ended` set and `inUse` clear) ->
// being set up (`inUse` 1, `ended` 0) -> live (`entryNumber` set) -> ended (replaced
// by a TaskUserBasic copy, `ended` 1, then `inUse` cleared) -> reused by a later
// launch, which gives it a new serial number. Records are kept only in memory.
#pragma once

#include "app/ProcessTable.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class IRefCountable;
struct TbMenu;

inline constexpr int32_t kCallRegisterBlockSize = 124;
inline constexpr int32_t kProcessNameLimit = 30;
inline constexpr int32_t kLaunchMemoryProbe = 100000;
inline constexpr int32_t kLaunchStackMargin = 10000;
inline constexpr int16_t kPerTableSlots = 255;
inline constexpr int16_t kLaunchFailedMemory = -108;

// Process types beside those of ApplicationStart.h.
inline constexpr int32_t kProcessTypeWeb = -3;
inline constexpr int32_t kProcessTypeCacheChild = -5;

// What survives the end of a process.
class TaskUserBasic : public VObject {
public:
    TaskUserBasic() = default;
    ~TaskUserBasic() override = default;
    // Copies the basic fields of another record.
    void CopyBasic(const TaskUserBasic& from);

    uint8_t ended = 1;
    uint8_t inUse = 0;
    int16_t entryNumber = 0;
    int16_t processNumber = 0;
    Str31 name = {};
    uint8_t starting = 0;
    uint8_t startFailed = 0;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    int32_t handedValue = 0; // copied back into the launcher's record
    uint8_t abortRequested = 0;
    uint8_t flagC = 0;
};

struct TableDisplayContext;

// One per table of the structure, made when a database is open.
struct PerTableRecord {
    int32_t currentRecord = -1;
    Handle cachedRecord = nullptr; // a cache block of kind 3
    void* userSet = nullptr;       // the table's set object (the selection layer's)
    TableDisplayContext* display = nullptr;
    int32_t tableValues[3] = {};   // copied from the table's entry in the table list
    int32_t markers[3] = { -1, -1, -1 };
    uint8_t flag = 1;
};

// A table's display context: list lines, name, forms, and one entry per field (a
// subtable field holds the subtable's context).
struct TableDisplayContext {
    void* descriptor = nullptr;
    int16_t zero[2] = {};
    int16_t listLines = 0;
    Str31 name = {};
    int32_t inputForm = 0;
    int32_t outputForm = 0;
    struct Field {
        int16_t fieldNumber = 0;
        TableDisplayContext* subtable = nullptr;
    };
    std::vector<Field> fields;
    ~TableDisplayContext();
};

// A message posted to a process about a changed resource (the resource manager's).
struct ProcessResMessage {
    int32_t listener = 0;
    ResType type = 0;
    int16_t id = 0;
    int16_t kind = 0;
};

// The structure's menu bars a process shows (the lists-and-menus layer's): the process
// bar and the form bar shown behind its menus (0: none), the process bar it holds
// loaded, and the toolbox menus of the shown application menus, positions 1 to 128 in
// bar order (process bar first).
inline constexpr int16_t kInstalledMenuPositions = 128;
struct ProcessMenuState {
    int16_t processBar = 0;
    int16_t formBar = 0;
    int16_t heldProcessBar = 0;
    std::array<TbMenu*, kInstalledMenuPositions> installed {};
    // The last application item the process ran: its menu's number (the position in
    // the bar, 2,048 + the position among the form bar's menus) x 65,536 + the item.
    int32_t lastChoice = 0;
};

class taskuser : public TaskUserBasic {
public:
    taskuser() = default;
    ~taskuser() override;

    IRefCountable* inheritedContext = nullptr; // retained
    Handle callRegisters = nullptr;            // locked, kCallRegisterBlockSize bytes
    uint8_t stackPositive = 0;
    int32_t stackSize = 0;                     // the launch's, rounded down to 4
    Handle handles[3] = {};
    uint8_t charTable1[256] = {};
    uint8_t charTable2[256] = {};
    void* variables = nullptr;                 // the runtime's variables table
    PerTableRecord** perTable = nullptr;       // kPerTableSlots entries, or null
    void* processWindow = nullptr;
    int32_t webRequest[5] = {};
    int32_t twoValues[2] = { -2, -2 };
    int32_t webSettings[3] = {};
    Str255 webHomePage = {};
    int32_t timeOuts[2] = { 20, 20 };
    int32_t webOption = 0;
    uint8_t launching = 0;
    uint8_t defaults[2] = {};
    uint32_t serialNumber = 0;
    int32_t processType = -10;
    Handle emptyHandle = nullptr;
    uint8_t threeFlags[3] = {};
    uint8_t ending = 0;     // its end has begun: a second end returns at once
    uint8_t cleaningUp = 0;
    uint8_t designFlag = 0; // the process runs in the design environment
    ProcessMenuState menus;
    // Fields of the modules built later, held here until they declare their own.
    IRefCountable* securityToken = nullptr; // the user's token (users and groups), retained
    int16_t noAlertWord = 0;                // non-zero: the process shows no memory alert
    uint8_t noBitmapCaching = 0;            // non-zero: its bitmaps stay out of the resource bitmap cache
    // Set by an entry context in which the process may not open record entry.
    uint8_t entryBlocked[2] = {};
    std::vector<ProcessResMessage> resMessages;
    ProcessProcedure procedure = nullptr;
    // The progress windows (forms/windows/ProgressWindows.h): the nesting of opens not
    // yet closed, the window object, the commands' suppression, whether a display is
    // shown, whether one may be made, the last window's place and the request that
    // every redraw set the interrupt flag.
    int16_t progressDepth = 0;
    void* progressWindow = nullptr;
    uint8_t progressSuppressed = 0;
    uint8_t progressShown = 0;
    uint8_t progressAllowed = 1;
    TbRect lastProgressPlace { 0, 0, 0, 0 };
    uint8_t interruptRequested = 0;
    // The report computation's block, saved, cleared and put back around each run.
    uint8_t reportBlock[32] = {};
    // The window-opening command: the title of the next window when it names none,
    // the size the input-form command stored for it (0xFFFF: none), all three
    // cleared by each opening; the form-window mode and the window it opens.
    Str255 defaultWindowTitle = {};
    uint16_t storedWindowWidth = 0xFFFF;
    uint16_t storedWindowHeight = 0xFFFF;
    uint8_t formWindowMode = 0;
    void* formWindow = nullptr;
    // The communication channel: its reference (0 none, 1 a serial port), the output
    // reference (0 for a serial port), the document flag; the serial port's keys for
    // input and output (the process's number, or those a serial handler was given; 0
    // none). charTable1 maps received text bytes, charTable2 sent ones.
    int16_t channelRef = 0;
    int16_t channelOutRef = 0;
    uint8_t channelDocument = 0;
    int16_t serialIn = 0;
    int16_t serialOut = 0;
    // The channel's time-out in ticks; 0 none.
    int32_t channelTimeout = 0;
};

// The progress windows open in all processes together (their opens not yet closed).
int16_t& OpenProgressCount();

// What a launch asks of modules built later. Empty members do nothing.
struct ProcessLaunchServices {
    // The scheduler's fiber creation (a test injects a failure here).
    int16_t (*newProcess)(ProcessProcedure, uint32_t sliceTicks, int32_t tag, bool keepResourceFile) = NewProcess;
    // The runtime's call registers, kCallRegisterBlockSize bytes.
    std::function<void(void* out)> SaveCallRegisters;
    std::function<void(const void* in)> RestoreCallRegisters;
    // The runtime's variables table of a new process.
    std::function<void*()> NewVariables;
    std::function<void(void* variables)> DeleteVariables;
    // Web server settings copied into a new record.
    std::function<void(taskuser& record)> CopyWebSettings;
    // Debugger and interface preparation of a new record, and the debugger's end.
    std::function<void(taskuser& record)> PrepareForDebugger;
    std::function<void(taskuser& record)> PrepareForInterface;
    std::function<void(taskuser& record)> EndDebugging;
    // Tells every plug-in that a process starts.
    std::function<void()> NotifyPluginsStarting;
    // The table list: the three values of a table's entry, its descriptor and name,
    // the subtable of a field (0: not a subtable), list lines of a table.
    std::function<void(int16_t table, int32_t values[3])> TableValues;
    std::function<void*(int16_t table)> TableDescriptor;
    std::function<void(int16_t table, StringPtr name)> TableName;
    std::function<int16_t(int16_t table, int16_t field)> SubtableOfField;
    std::function<int16_t(int16_t table)> ListLines;
    // The table's set object (the selection layer's); freed with the record.
    std::function<void*(int16_t table)> NewUserSet;
    std::function<void(void* set)> DeleteUserSet;
    // --- Users and groups ---
    // The token a new process starts with (a new reference; null: none): the
    // launcher's, or the Designer's for the engine's own processes.
    std::function<IRefCountable*(taskuser* launcher, int32_t type)> TokenForNewProcess;
    // A process's type was set (the engine's processes are launched as -10 first).
    std::function<void(taskuser& record)> ProcessTypeChanged;
};
ProcessLaunchServices& TheProcessLaunchServices();

// The launch. `procedure` null makes a record for the calling process itself, without
// a fiber. start >= 0 waits until the new process has started, < 0 returns at once;
// its magnitude is the slice. The sign of stackSize sets the stack-positive flag; its
// magnitude (a multiple of 4) sizes the memory test. Answers the process number, 0
// on failure (LastError tells why).
int16_t LaunchProcess(ProcessProcedure procedure, int32_t start, int32_t stackSize, ConstStringPtr name,
                      bool keepResourceFile, int32_t type);
// From the new process, during its first slice: its start failed.
void ReportProcessStartFailed();

void SetProcessType(int16_t process, int32_t type);
int32_t GetProcessType(int16_t process);
// The highest live process number with that name (object-name comparison); 0 none.
int16_t FindProcessByName(ConstStringPtr name);
void DeleteTaskUser(TaskUserBasic* record);
// A process ended: its record becomes a TaskUserBasic copy with `ended` set (an empty
// slot gets an empty taskuser with `ended` set).
void ReplaceWithBasicRecord(int16_t slot);
// The least end of a process's record: replaced by its basic copy, slot freed, one
// live process less. The process end proper replaces it.
void EndProcessRecord();
// Makes the current process's per-table array (when missing) and its records for the
// tables after `firstTable`.
void EnsurePerTableRecords(int16_t firstTable);
// A table added to the open database: every live process that has a per-table array
// gets the table's record.
void AddPerTableRecordsOfTable(int16_t table);
TableDisplayContext* NewTableDisplayContext(int16_t table, void* descriptor, ConstStringPtr tableName);
void DeletePerTableRecords(taskuser& record);

// The list.
int16_t TaskUserCount();
TaskUserBasic* TaskUserAt(int16_t process);       // null outside 1..count
taskuser* LiveTaskUser(int16_t process);          // a full record, not ended
taskuser* CurrentTaskUser();
int16_t LiveProcessRecordCount();
uint32_t LastSerialNumber();
// Deletes every record and empties the list (a reopen and shut-down), with the
// saved globals of every entry.
void ReleaseAllTaskUsers();

// Fills the application's and the scheduler's hooks with these, and the resource
// manager's notices to processes.
void InstallProcessLaunch();
