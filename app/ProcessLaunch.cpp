// The list of per-process records and the launch of a language process.
#include "app/ProcessLaunch.h"

#include "app/ApplicationStart.h"
#include "app/FrameWindow.h"
#include "app/ProcessGlobals.h"
#include "app/Scheduler.h"
#include "framework/core/VTask.h"
#include "framework/services/CacheServices.h"
#include "support/services/FormServices.h"
#include "storage/CPseudoResManager.h"
#include "framework/memory/LastError.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The record list: a handle of record pointers, so that its growth can fail like any
// other allocation. Slot i (0-based) holds process number i + 1.
Handle gList = nullptr;
// Raised before use, so the first launch gets 1. ReleaseAllTaskUsers leaves it running, which
// keeps the serial numbers of a reused slot apart even after the list was emptied.
uint32_t gSerial = 0;
// Goes up once a launch has passed its memory test and down when its fiber can't be had or
// EndProcessRecord runs. Free slots stay in the list, so this can be lower than ListCount().
int16_t gLive = 0;
uint8_t gProcessDefaults[2] = {};
bool gHandOnFlag = false;
ProcessLaunchServices gServices;

// The handle's size is the sole record of the count: with 8-byte pointers, 24 bytes mean 3 slots.
// Free slots are counted too.
int16_t ListCount()
{
    return gList ? int16_t(TbHandleGetSize(gList) / int32_t(sizeof(TaskUserBasic*))) : 0;
}

// The reference points into the handle's block, so fetch it again after GrowList or ShrinkList,
// which may move the block.
TaskUserBasic*& SlotRef(int16_t process)
{
    assert(process >= 1 && process <= ListCount());
    return reinterpret_cast<TaskUserBasic**>(*gList)[process - 1];
}

// The added slot's content is not set here. The caller must store null in it before anything reads
// or deletes through it.
bool GrowList()
{
    if (!gList) {
        gList = TbHandleNew(int32_t(sizeof(TaskUserBasic*)));
        return gList != nullptr;
    }
    int32_t size = TbHandleGetSize(gList) + int32_t(sizeof(TaskUserBasic*));
    TbHandleSetSize(gList, size);
    return TbMemErrorGet() == noErr && TbHandleGetSize(gList) == size;
}

// Drops the last slot without deleting its record; the caller deletes that first.
void ShrinkList()
{
    int32_t size = TbHandleGetSize(gList) - int32_t(sizeof(TaskUserBasic*));
    TbHandleSetSize(gList, size < 0 ? 0 : size);
}

// Copies a Pascal string, whose first byte is the length. A 40-character name is cut to 30, and
// null gives an empty name. `out` must be a full Str31 and must not overlap `name`, because it is
// cleared before the characters are copied.
void CopyName(StringPtr out, ConstStringPtr name)
{
    uint8_t length = name ? name[0] : 0;
    if (length > kProcessNameLimit)
        length = kProcessNameLimit;
    std::memset(out, 0, sizeof(Str31));
    out[0] = length;
    if (length)
        std::memcpy(out + 1, name + 1, length);
}

// Releases what a launch made for a record (its fiber could not be had).
void ReleaseLaunchResources(taskuser& record)
{
    // Each pointer is set to null once released, because a failed launch calls this function and
    // the record's destructor then calls it again. The register block was locked by the launch and
    // is unlocked before it is disposed of.
    if (record.callRegisters) {
        TbHandleUnlock(record.callRegisters);
        TbHandleDispose(record.callRegisters);
        record.callRegisters = nullptr;
    }
    for (Handle& h : record.handles) {
        TbHandleDispose(h);
        h = nullptr;
    }
    TbHandleDispose(record.emptyHandle);
    record.emptyHandle = nullptr;
    if (record.variables && gServices.DeleteVariables)
        gServices.DeleteVariables(record.variables);
    record.variables = nullptr;
    if (record.inheritedContext)
        record.inheritedContext->Release();
    record.inheritedContext = nullptr;
    if (record.securityToken)
        record.securityToken->Release();
    record.securityToken = nullptr;
    DeletePerTableRecords(record);
}

// Holds the probe while asking for the block, so both must fit at the same time: a stack of 64,000
// needs 100,000 and 74,000 bytes together. Both are freed again, so passing reserves nothing for
// the steps that follow.
bool MemoryTestPasses(int32_t stackSize)
{
    Handle probe = TbHandleNew(kLaunchMemoryProbe);
    if (!probe)
        return false;
    Ptr block = TbPtrNew(stackSize + kLaunchStackMargin);
    bool ok = block != nullptr;
    TbPtrDispose(block);
    TbHandleDispose(probe);
    return ok;
}

// Answers null when there is no memory. The caller then leaves the table's entry null, and a later
// EnsurePerTableRecords that covers the table tries again.
PerTableRecord* NewPerTableRecord(int16_t table)
{
    auto* record = new (std::nothrow) PerTableRecord;
    if (!record)
        return nullptr;
    record->cachedRecord = gCacheServices.NewCacheHandle(0, 3);
    if (gServices.NewUserSet)
        record->userSet = gServices.NewUserSet(table);
    Str31 name = {};
    if (gServices.TableName)
        gServices.TableName(table, name);
    void* descriptor = gServices.TableDescriptor ? gServices.TableDescriptor(table) : nullptr;
    record->display = NewTableDisplayContext(table, descriptor, name);
    if (gServices.TableValues)
        gServices.TableValues(table, record->tableValues);
    return record;
}

// Undoes NewPerTableRecord. Null is accepted, since the per-table array has null entries for
// tables without a record.
void DeletePerTableRecord(PerTableRecord* record)
{
    if (!record)
        return;
    gCacheServices.DisposeCacheHandle(record->cachedRecord);
    if (record->userSet && gServices.DeleteUserSet)
        gServices.DeleteUserSet(record->userSet);
    delete record->display;
    delete record;
}

// Builds the context of a table and, by calling itself, those of its subtables. The parent owns
// the subtable contexts, and its destructor deletes them.
TableDisplayContext* NewDisplayContext(int16_t table, void* descriptor, ConstStringPtr tableName, int depth)
{
    auto* context = new (std::nothrow) TableDisplayContext;
    if (!context)
        return nullptr;
    context->descriptor = descriptor;
    context->listLines = gServices.ListLines ? gServices.ListLines(table) : 0;
    CopyName(context->name, tableName);
    TheFormServices().TableForms(table, &context->inputForm, &context->outputForm);
    int16_t fields = gCacheServices.FieldCount(table);
    context->fields.resize(fields > 0 ? size_t(fields) : 0);
    for (int16_t f = 1; f <= fields; ++f) {
        // Fields count from 1 and entries from 0, so field 3 is fields[2]. An entry that is no
        // subtable keeps field number 0 and a null context.
        TableDisplayContext::Field& entry = context->fields[size_t(f - 1)];
        int16_t subtable = gServices.SubtableOfField ? gServices.SubtableOfField(table, f) : 0;
        // A subtable refers to another table of the list; a cycle would never end.
        if (subtable > 0 && depth < 16) {
            entry.fieldNumber = f;
            Str31 name = {};
            if (gServices.TableName)
                gServices.TableName(subtable, name);
            void* sub = gServices.TableDescriptor ? gServices.TableDescriptor(subtable) : nullptr;
            // Contexts exist at depths 0 to 16. A table whose one subtable field refers to the
            // table itself therefore gives a chain of 17 contexts, the last without a subtable.
            entry.subtable = NewDisplayContext(subtable, sub, name, depth + 1);
        }
    }
    return context;
}

// The pending web request values the launch saves and puts back.
void SaveWebValues(int32_t out[5])
{
    // The order of the five values is shared with RestoreWebValues, so change both together. The
    // first and the last are narrowed to 16 bits on the way back.
    const SchedulerGlobals& s = Sched();
    out[0] = s.pendingWebRequest;
    out[1] = s.pendingWebValues[0];
    out[2] = s.pendingWebValues[1];
    out[3] = s.pendingWebValues[2];
    out[4] = s.listenerConnection;
}

void RestoreWebValues(const int32_t in[5])
{
    SchedulerGlobals& s = Sched();
    s.pendingWebRequest = int16_t(in[0]);
    s.pendingWebValues[0] = in[1];
    s.pendingWebValues[1] = in[2];
    s.pendingWebValues[2] = in[3];
    s.listenerConnection = int16_t(in[4]);
}

// The procedure of every launched fiber: the record is current, the start is done.
void LaunchedProcessEntry()
{
    // Runs on the new fiber. The record pointer is kept to compare with the current one after the
    // procedure, which may have ended the record itself.
    taskuser* record = CurrentTaskUser();
    ProcessProcedure procedure = record ? record->procedure : nullptr;
    if (record) {
        record->entryNumber = CurrentProcessNumber();
        // Lets the launcher's wait loop end. This happens before the procedure runs, so the
        // launcher waits for the start and not for the procedure's result.
        record->starting = 0;
    }
    if (procedure)
        procedure();
    // A procedure that returns instead of ending itself still gives back its record,
    // its locks and its transaction, as an ending process does.
    if (taskuser* live = CurrentTaskUser(); live && live == record && !live->ending) {
        if (TheApplicationHooks().cleanUpEndingProcess)
            TheApplicationHooks().cleanUpEndingProcess();
        else
            EndProcessRecord();
    }
    EndCurrentProcess();
}

// The launch proper, between the saves and the restores of LaunchProcess.
int16_t LaunchIntoSlot(ProcessProcedure procedure, uint32_t slice, bool wait, int32_t stackSize, bool stackPositive,
                       ConstStringPtr name, bool keepResourceFile, int32_t type, taskuser* caller)
{
    // A free slot: an ended record that nobody sets up, else a new one at the end.
    int16_t slot = 0;
    // Takes the lowest free slot: with 1 live, 2 ended and 3 live, the new process becomes number
    // 2. A record that is ended but still `inUse` is skipped because its end is not finished.
    for (int16_t p = 1; p <= ListCount(); ++p) {
        TaskUserBasic* r = SlotRef(p);
        if (!r || (r->ended && !r->inUse)) {
            slot = p;
            break;
        }
    }
    bool grown = false;
    if (slot == 0) {
        if (!GrowList()) {
            SetLastError(TbMemErrorGet() != noErr ? TbMemErrorGet() : kLaunchFailedMemory);
            return 0;
        }
        grown = true;
        slot = ListCount();
        // The grown slot holds no valid pointer yet, and both giveBack and the replacement below
        // delete whatever the slot holds.
        SlotRef(slot) = nullptr;
    }
    // Undoes the growth of the list after an early failure. A reused slot needs no undoing, as it
    // was in the list before.
    auto giveBack = [&]() {
        if (grown) {
            DeleteTaskUser(SlotRef(slot));
            SlotRef(slot) = nullptr;
            ShrinkList();
        }
    };
    auto* record = new taskuser; // VObject's allocation answers null on failure
    if (!record) {
        giveBack();
        SetLastError(kLaunchFailedMemory);
        return 0;
    }
    // A reused slot still holds the record of the process that ended there; it goes once its
    // replacement exists.
    DeleteTaskUser(SlotRef(slot));
    SlotRef(slot) = record;
    // The new record must be current from here on, because EnsurePerTableRecords works on
    // CurrentTaskUser(). LaunchProcess puts the caller's record back.
    Switched().taskUser = record;
    record->inUse = 1;

    if (!MemoryTestPasses(stackSize)) {
        // A new record starts with `ended` 1, so clearing `inUse` makes a reused slot free again.
        // In a grown slot, giveBack deletes the record.
        record->inUse = 0;
        giveBack();
        SetLastError(kLaunchFailedMemory);
        return 0;
    }

    // Counted only after the memory test, so the failures above have no count to take back.
    ++gLive;
    record->variables = gServices.NewVariables ? gServices.NewVariables() : nullptr;
    CopyName(record->name, name);
    record->serialNumber = ++gSerial;
    // Kept in a local because the record itself may be deleted while the launcher waits below.
    uint32_t serial = record->serialNumber;
    record->processType = type;
    record->ended = 0;
    record->inUse = 1;
    record->abortRequested = 0;
    record->stackPositive = stackPositive ? 1 : 0;
    record->stackSize = stackSize;
    // Both tables start by mapping each byte to itself, so 65 stays 65.
    for (int i = 0; i < 256; ++i) {
        record->charTable1[i] = uint8_t(i);
        record->charTable2[i] = uint8_t(i);
    }
    record->handles[0] = TbHandleNew(0);
    record->emptyHandle = TbHandleNew(0);
    if (caller && caller->inheritedContext) {
        record->inheritedContext = caller->inheritedContext;
        // The record holds its own reference, which ReleaseLaunchResources gives up.
        record->inheritedContext->Retain();
    }
    if (record->securityToken)
        record->securityToken->Release();
    record->securityToken = gServices.TokenForNewProcess ? gServices.TokenForNewProcess(caller, type) : nullptr;
    SaveWebValues(record->webRequest);
    if (gServices.CopyWebSettings)
        gServices.CopyWebSettings(*record);
    record->defaults[0] = gProcessDefaults[0];
    record->defaults[1] = gProcessDefaults[1];
    record->procedure = procedure;
    // Still the caller's array at this point. Without the reset, it would stay current for the new
    // process when no table exists.
    Switched().perTableArray = nullptr;
    if (gCacheServices.TableCount() > 0)
        EnsurePerTableRecords(0);
    record->callRegisters = TbHandleNewZeroed(kCallRegisterBlockSize);
    // The lock keeps the register block at a fixed address for as long as the record holds it.
    TbHandleLock(record->callRegisters);
    // EndProcessRecord finds the slot through this number and does nothing if the slot holds
    // another record.
    record->processNumber = slot;

    if (gServices.PrepareForDebugger)
        gServices.PrepareForDebugger(*record);
    if (gServices.PrepareForInterface)
        gServices.PrepareForInterface(*record);
    // A window set by the interface preparation stays only when the list has a single slot.
    if (ListCount() > 1)
        record->processWindow = nullptr;
    if (gServices.NotifyPluginsStarting)
        gServices.NotifyPluginsStarting();

    // Both flags must be set before the fiber is made, since the new process changes them once it
    // runs.
    record->startFailed = 0;
    record->starting = wait ? 1 : 0;

    // The calling process takes the record for itself: there is no fiber to make or wait for, and
    // the record stays current after LaunchProcess returns.
    if (!procedure) {
        record->entryNumber = CurrentProcessNumber();
        record->starting = 0;
        return slot;
    }

    // Set just around the call, so that the name can't pass to a process started later.
    Sched().nextProcessName.assign(reinterpret_cast<const char*>(record->name + 1), record->name[0]);
    int16_t entry = gServices.newProcess(LaunchedProcessEntry, slice, stackSize, keepResourceFile);
    Sched().nextProcessName.clear();
    if (entry <= 0) {
        // The record goes back to free, and the live count with it.
        if (gServices.EndDebugging)
            gServices.EndDebugging(*record);
        ReleaseLaunchResources(*record);
        record->ended = 1;
        record->inUse = 0;
        record->starting = 0;
        --gLive;
        // Only the last slot can be removed from the list. If another was added behind it
        // meanwhile, this one stays as a free slot for a later launch.
        if (grown && slot == ListCount()) {
            DeleteTaskUser(record);
            SlotRef(slot) = nullptr;
            ShrinkList();
        }
        Switched().taskUser = caller;
        // An error already set is kept, as it tells more than the general memory error.
        if (LastError() == noErr)
            SetLastError(kLaunchFailedMemory);
        return 0;
    }

    // The new process may have ended, and its slot been reused, meanwhile.
    auto stillOurs = [&]() -> taskuser* {
        // Looks the record up afresh, as `record` may be deleted by now. An ended process left a
        // TaskUserBasic, which the cast turns into null, and a reused slot shows another serial
        // number: slot 4 launched with serial 9 may now hold serial 12.
        if (slot > ListCount())
            return nullptr;
        auto* now = dynamic_cast<taskuser*>(SlotRef(slot));
        return now && now->serialNumber == serial && !now->ended && now->inUse ? now : nullptr;
    };
    Switched().taskUser = caller;
    taskuser* launched = stillOurs();
    // The process started and has already ended, which still counts as a successful launch.
    if (!launched)
        return slot;
    launched->entryNumber = entry;
    // The record is looked up again after every yield, because other processes run in between.
    // With no process current (number 0) there is no wait.
    while (wait && CurrentProcessNumber() != 0 && (launched = stillOurs()) && launched->starting)
        YieldProcess();
    launched = stillOurs();
    // Set by ReportProcessStartFailed in the new process. Answering 0 makes LaunchProcess report a
    // failed launch.
    if (launched && launched->startFailed) {
        launched->entryNumber = 0;
        return 0;
    }
    if (launched && caller && ListCount() > 2)
        caller->handedValue = launched->handedValue;
    return slot;
}

} // namespace

// Copies `ended` and `inUse` as they are; the caller sets the final state. A field added to
// TaskUserBasic must be added here too, or it is lost when the process ends.
void TaskUserBasic::CopyBasic(const TaskUserBasic& from)
{
    ended = from.ended;
    inUse = from.inUse;
    entryNumber = from.entryNumber;
    processNumber = from.processNumber;
    std::memcpy(name, from.name, sizeof(Str31));
    starting = from.starting;
    startFailed = from.startFailed;
    flagA = from.flagA;
    flagB = from.flagB;
    handedValue = from.handedValue;
    abortRequested = from.abortRequested;
    flagC = from.flagC;
}

// Deletes the whole tree below this context. A context must not be copied, since both copies would
// delete the same subtables.
TableDisplayContext::~TableDisplayContext()
{
    for (Field& f : fields)
        delete f.subtable;
}

taskuser::~taskuser()
{
    ReleaseLaunchResources(*this);
}

ProcessLaunchServices& TheProcessLaunchServices()
{
    return gServices;
}

int16_t LaunchProcess(ProcessProcedure procedure, int32_t start, int32_t stackSize, ConstStringPtr name,
                      bool keepResourceFile, int32_t type)
{
    // Null when no process record is current, as for the first launch, so each use of it below is
    // checked.
    taskuser* caller = CurrentTaskUser();
    if (caller)
        caller->launching = 1;
    ++AppFlags().launchNesting;

    bool wait = start >= 0;
    // Widened to 64 bits first, because the magnitude of the lowest 32-bit value does not fit an
    // int32_t. A start of -10 gives a slice of 10 without waiting; 0 waits.
    uint32_t slice = uint32_t(std::llabs(int64_t(start)));
    bool stackPositive = stackSize >= 0;
    int64_t magnitude = std::llabs(int64_t(stackSize));
    // The cap leaves room for the margin that MemoryTestPasses adds, which would otherwise
    // overflow. The result is then rounded down to a multiple of 4: -65538 gives 65536, with the
    // stack-positive flag clear.
    int32_t stack = int32_t((magnitude > INT32_MAX - kLaunchStackMargin ? INT32_MAX - kLaunchStackMargin : magnitude) &
                            ~int64_t(3));

    if (caller && ListCount() > 2 && caller->flagA && caller->webOption == 0) {
        caller->flagB = 1;
        gHandOnFlag = true;
    }

    Str31 nameCopy = {};
    CopyName(nameCopy, name);
    // LaunchIntoSlot makes the new record and its array current, so the caller's state is saved
    // before it and put back after it, on success and failure alike.
    void** savedPerTable = Switched().perTableArray;
    int32_t savedWeb[5];
    SaveWebValues(savedWeb);
    unsigned char registers[kCallRegisterBlockSize] = {};
    if (gServices.SaveCallRegisters)
        gServices.SaveCallRegisters(registers);

    int16_t result =
        LaunchIntoSlot(procedure, slice, wait, stack, stackPositive, nameCopy, keepResourceFile, type, caller);

    if (gServices.RestoreCallRegisters)
        gServices.RestoreCallRegisters(registers);
    RestoreWebValues(savedWeb);
    // After a successful launch without a procedure, the new record and its array stay current,
    // because they now belong to the calling process.
    if (procedure || result == 0) {
        Switched().perTableArray = savedPerTable;
        Switched().taskUser = caller;
    }
    --AppFlags().launchNesting;
    if (caller)
        caller->launching = 0;
    return result;
}

void ReportProcessStartFailed()
{
    // `startFailed` is set before `starting` is cleared, so a launcher whose wait ends also finds
    // the reason.
    if (taskuser* record = CurrentTaskUser()) {
        record->startFailed = 1;
        record->starting = 0;
    }
}

void SetProcessType(int16_t process, int32_t type)
{
    if (taskuser* record = LiveTaskUser(process)) {
        record->processType = type;
        if (gServices.ProcessTypeChanged)
            gServices.ProcessTypeChanged(*record);
    }
}

// Answers 0 for a process that is not live, which can't be told from a live process of type 0.
int32_t GetProcessType(int16_t process)
{
    taskuser* record = LiveTaskUser(process);
    return record ? record->processType : 0;
}

// Searches from the end to find the highest number. Ended records must be skipped, since their
// basic copies keep the name.
int16_t FindProcessByName(ConstStringPtr name)
{
    if (!name)
        return 0;
    for (int16_t p = ListCount(); p >= 1; --p) {
        TaskUserBasic* r = SlotRef(p);
        if (r && !r->ended && r->inUse && CompareObjectNames(r->name, name) == 0)
            return p;
    }
    return 0;
}

// The destructor is virtual: a taskuser releases its resources, while a TaskUserBasic has none.
// The slot keeps the old pointer until the caller overwrites it.
void DeleteTaskUser(TaskUserBasic* record)
{
    delete record;
}

void ReplaceWithBasicRecord(int16_t slot)
{
    if (slot < 1 || slot > ListCount())
        return;
    TaskUserBasic*& ref = SlotRef(slot);
    TaskUserBasic* old = ref;
    TaskUserBasic* copy = nullptr;
    if (old) {
        copy = new TaskUserBasic;
        if (!copy) {
            old->ended = 1; // no room for the copy: the full record stays, ended
            return;
        }
        copy->CopyBasic(*old);
    } else {
        copy = new taskuser;
        if (!copy)
            return;
    }
    copy->ended = 1;
    // The slot gets the copy before the old record is deleted, so a lookup during the deletion
    // never meets a half-destroyed record.
    ref = copy;
    if (old) {
        // Nothing may keep the deleted record current: not the globals, nor the saved
        // globals of a launcher that was switched out while this process started.
        if (Switched().taskUser == old)
            Switched().taskUser = nullptr;
        for (int16_t n = 1; n <= ProcessCount(); ++n)
            if (ProcessEntryOf(n)->savedGlobals.taskUser == old)
                ProcessEntryOf(n)->savedGlobals.taskUser = nullptr;
    }
    DeleteTaskUser(old);
}

void EndProcessRecord()
{
    taskuser* record = CurrentTaskUser();
    if (!record)
        return;
    // Read now, because the record is deleted by the replacement below.
    int16_t slot = record->processNumber;
    if (slot < 1 || slot > ListCount() || SlotRef(slot) != record)
        return;
    ReplaceWithBasicRecord(slot);
    // Cleared last: `ended` with `inUse` clear is what lets a launch take the slot.
    if (TaskUserBasic* basic = SlotRef(slot))
        basic->inUse = 0;
    if (gLive > 0)
        --gLive;
}

void EnsurePerTableRecords(int16_t firstTable)
{
    taskuser* record = CurrentTaskUser();
    if (!record)
        return;
    if (!record->perTable) {
        // The parentheses set all entries to null, which marks the tables still without a record.
        record->perTable = new (std::nothrow) PerTableRecord*[kPerTableSlots]();
        if (!record->perTable) {
            SetLastError(kLaunchFailedMemory);
            return;
        }
    }
    Switched().perTableArray = reinterpret_cast<void**>(record->perTable);
    int16_t count = gCacheServices.TableCount();
    if (count > kPerTableSlots)
        count = kPerTableSlots;
    // Existing records are kept, so repeated calls only fill gaps. With firstTable 3 and 5 tables,
    // tables 4 and 5 are made, at indexes 3 and 4.
    for (int16_t t = int16_t(firstTable + 1); t <= count; ++t)
        if (!record->perTable[t - 1])
            record->perTable[t - 1] = NewPerTableRecord(t);
}

void AddPerTableRecordsOfTable(int16_t table)
{
    if (table < 1 || table > kPerTableSlots)
        return;
    for (int16_t p = 1; p <= ListCount(); ++p) {
        // The cast gives null for empty slots and basic copies. A process without an array is
        // passed over, as EnsurePerTableRecords makes its array and records together.
        auto* record = dynamic_cast<taskuser*>(SlotRef(p));
        if (record && !record->ended && record->perTable && !record->perTable[table - 1])
            record->perTable[table - 1] = NewPerTableRecord(table);
    }
}

TableDisplayContext* NewTableDisplayContext(int16_t table, void* descriptor, ConstStringPtr tableName)
{
    return NewDisplayContext(table, descriptor, tableName, 0);
}

void DeletePerTableRecords(taskuser& record)
{
    if (!record.perTable)
        return;
    // Goes through all slots instead of the current table count, which may have changed since the
    // records were made.
    for (int16_t t = 0; t < kPerTableSlots; ++t)
        DeletePerTableRecord(record.perTable[t]);
    // The deleted record need not be the current one; another process's array must stay in place.
    if (Switched().perTableArray == reinterpret_cast<void**>(record.perTable))
        Switched().perTableArray = nullptr;
    delete[] record.perTable;
    record.perTable = nullptr;
}

int16_t TaskUserCount()
{
    return ListCount();
}

// Also answers ended records and free slots' leftovers. Use LiveTaskUser where the process must
// still be running.
TaskUserBasic* TaskUserAt(int16_t process)
{
    return process >= 1 && process <= ListCount() ? SlotRef(process) : nullptr;
}

taskuser* LiveTaskUser(int16_t process)
{
    // The check of `ended` matters beside the cast: when ReplaceWithBasicRecord had no memory for
    // the copy, a full record stays in the list, marked ended.
    auto* record = dynamic_cast<taskuser*>(TaskUserAt(process));
    return record && !record->ended ? record : nullptr;
}

taskuser* CurrentTaskUser()
{
    // The cast is unchecked, so the current record must be a full taskuser or null.
    // ReplaceWithBasicRecord therefore clears the pointer instead of pointing it at the copy.
    return static_cast<taskuser*>(Switched().taskUser);
}

int16_t LiveProcessRecordCount()
{
    return gLive;
}

uint32_t LastSerialNumber()
{
    return gSerial;
}

void ReleaseAllTaskUsers()
{
    // Comes first, while the records that the saved globals point to still exist.
    FreeAllProcessGlobals();
    for (int16_t p = 1; p <= ListCount(); ++p) {
        DeleteTaskUser(SlotRef(p));
        SlotRef(p) = nullptr;
    }
    TbHandleDispose(gList);
    gList = nullptr;
    gLive = 0;
    gHandOnFlag = false;
    Switched().taskUser = nullptr;
    Switched().perTableArray = nullptr;
}

namespace {

// Here `n` is the entry number in the process table, not the position in the list, so every slot
// has to be compared.
void* FindTaskUserHook(int16_t n)
{
    for (int16_t p = 1; p <= ListCount(); ++p) {
        TaskUserBasic* r = SlotRef(p);
        if (r && !r->ended && r->entryNumber == n)
            return r;
    }
    return nullptr;
}

int16_t TaskUserEntryHook(void* record)
{
    // Reads the pointer as a TaskUserBasic, the type that FindTaskUserHook hands out.
    return record ? static_cast<TaskUserBasic*>(record)->entryNumber : 0;
}

// Takes a process-table entry number, unlike LiveTaskUser, which takes a position in the list. A
// basic copy gives null.
taskuser* RecordOfEntry(int16_t n)
{
    return dynamic_cast<taskuser*>(static_cast<TaskUserBasic*>(ProcessTaskUser(n)));
}

int16_t LaunchHook(ProcessProcedure procedure, int32_t start, int32_t stackSize, const unsigned char* name,
                   bool keepResourceFile, int32_t type)
{
    return LaunchProcess(procedure, start, stackSize, name, keepResourceFile, type);
}

// The task a process being launched for a framework task runs; read by the new
// process in its first slice, before the launch returns.
VTask* gStartingTask = nullptr;

void RunStartingTask()
{
    // Taken and cleared before the task runs, so that the task can itself launch another one
    // through the same variable.
    VTask* task = gStartingTask;
    gStartingTask = nullptr;
    if (task != nullptr)
        task->EnterProcess();
}

// The first byte is the length, 14. The literal is split because F is a hexadecimal digit and
// would otherwise be read as part of the escape.
const unsigned char kTaskProcessName[] = "\x0e" "Framework task";

int32_t NewTaskProcess(VTask& task, int32_t stackSize)
{
    gStartingTask = &task;
    // A start of 1 makes the launch wait, so the new process has read gStartingTask before it is
    // cleared below.
    const int16_t n = LaunchProcess(RunStartingTask, 1, stackSize, kTaskProcessName, true, 0);
    // Clears the pointer also when the launch failed and no process took it.
    gStartingTask = nullptr;
    return n;
}

} // namespace

void InstallProcessLaunch()
{
    gTaskProcessServices.NewProcess = NewTaskProcess;
    InstallTaskWindowServices();
    gTaskProcessServices.IsProcessAlive = [](int32_t process) {
        // The range is checked before narrowing to 16 bits; otherwise 65537 would turn into
        // process 1.
        return process > 0 && process <= 32767 && LiveTaskUser(int16_t(process)) != nullptr;
    };
    ApplicationHooks& app = TheApplicationHooks();
    app.launchProcess = LaunchHook;
    app.setProcessType = SetProcessType;
    app.liveProcessCount = LiveProcessRecordCount;
    app.releaseAllTaskUsers = ReleaseAllTaskUsers;
    // A clean-up that is already installed is kept, so EndProcessRecord serves only as the
    // default.
    if (!app.cleanUpEndingProcess)
        app.cleanUpEndingProcess = EndProcessRecord;

    SchedulerHooks& hooks = TheSchedulerHooks();
    hooks.findTaskUser = FindTaskUserHook;
    hooks.taskUserEntryNumber = TaskUserEntryHook;
    // The three scheduler hooks below get entry numbers and go through RecordOfEntry, whereas the
    // resource notices further down get list positions.
    hooks.abortRequested = [](int16_t n) {
        taskuser* r = RecordOfEntry(n);
        return r && r->abortRequested != 0;
    };
    hooks.isWebConnection = [](int16_t n) {
        taskuser* r = RecordOfEntry(n);
        return r && r->processType == kProcessTypeWeb;
    };
    hooks.waitsForOwnCreation = [](int16_t n) {
        taskuser* r = RecordOfEntry(n);
        return r && r->launching != 0;
    };

    PseudoResProcessHooks notices;
    notices.CanReceive = [](int16_t process) { return LiveTaskUser(process) != nullptr; };
    // The message is queued in the receiver's record. If that process has ended by then, the
    // message is dropped.
    notices.Post = [](int16_t process, const PseudoResMessage& m) {
        if (taskuser* r = LiveTaskUser(process))
            r->resMessages.push_back(ProcessResMessage { m.listener, m.type, m.id, m.kind });
    };
    SetPseudoResProcessHooks(notices);
}

// Answers a reference so that callers can change the count, which all processes share.
int16_t& OpenProgressCount()
{
    static int16_t count = 0;
    return count;
}
