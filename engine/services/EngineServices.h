// What the engine core asks of the engine parts built after it: the data file's
// address tables, segments and blocks, triggers, the cache purge, record locks,
// transactions, relation loading, the users' groups and the error reports. Each
// table starts with the least behaviour (no data file, no trigger, nothing purged,
// every lock granted, no transaction, no relation, every user in every group); the
// subsystem that owns an entry assigns it when it starts.
#pragma once

#include "framework/memory/LastError.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The data file as the record and page code reach it.
struct EngineDataFileServices {
    // A record's block address (negative: the number is free; 0 with *error set: the
    // table cannot be read) and its stored length with the block header.
    std::function<int32_t(int32_t record, int16_t table, int32_t* size, int16_t* error)> ReadRecordAddress =
        [](int32_t, int16_t, int32_t* size, int16_t* error) -> int32_t {
        *size = 0;
        *error = -39;
        return 0;
    };
    // Record slots of a table: numbers 0 .. count - 1 have an address entry.
    std::function<int32_t(int16_t table)> RecordSlotCount = [](int16_t) -> int32_t { return 0; };
    // The numbers of a table's slots that hold a record (an address above 0 read
    // without error), in order: what asking ReadRecordAddress of every slot tells.
    std::function<void(int16_t table, std::vector<int32_t>& records)> StoredRecords;
    // Reads count bytes at a data address plus offset; 0 or the file error.
    std::function<int16_t(int32_t address, int32_t offset, void* buffer, int32_t count)> ReadAt =
        [](int32_t, int32_t, void*, int32_t) -> int16_t { return -39; };
    std::function<int16_t(int32_t address, int32_t offset, const void* buffer, int32_t count)> WriteAt =
        [](int32_t, int32_t, const void*, int32_t) -> int16_t { return -39; };
    // Block size of a segment (0-63) and the byte length of its file.
    std::function<int32_t(int32_t segment)> SegmentBlockSize = [](int32_t) -> int32_t { return 512; };
    std::function<int32_t(int32_t segment)> SegmentLength = [](int32_t) -> int32_t { return 0; };
    // A length the file is known to have at least, without asking the system (0: none).
    std::function<int32_t(int32_t segment)> KnownSegmentLength = [](int32_t) -> int32_t { return 0; };
    // Index page address table: the address of a page (below 1: none) and its update.
    std::function<int32_t(int16_t index, int32_t page)> ReadIndexPageAddress = [](int16_t, int32_t) -> int32_t {
        return 0;
    };
    std::function<int16_t(int16_t index, int32_t page, int32_t address)> SetIndexPageAddress =
        [](int16_t, int32_t, int32_t) -> int16_t { return -9999; };
    // A deleted index's second-level address pages are freed and its table forgotten.
    std::function<void(int16_t index)> DropIndexPageTable = [](int16_t) {};
    // count 512-byte blocks: their address, or 0 with -9999 (no room).
    std::function<int32_t(int32_t count, int16_t* error)> AllocateDataBlocks = [](int32_t, int16_t* error) -> int32_t {
        *error = -9999;
        return 0;
    };
    std::function<void(int32_t address, int32_t count)> FreeDataBlocks = [](int32_t, int32_t) {};
    // The same in bytes, rounded up to the segment's allocation unit (records).
    std::function<int32_t(int32_t bytes, int16_t* error)> AllocateDataBytes = [](int32_t, int16_t* error) -> int32_t {
        *error = -9999;
        return 0;
    };
    std::function<void(int32_t address, int32_t bytes)> FreeDataBytes = [](int32_t, int32_t) {};
    // Room for allocations of `bytes` in all, made before a change that must not stop
    // half-way for want of it (a save's keys): 0, or the error when there is none.
    std::function<int16_t(int64_t bytes)> SecureRoom = [](int64_t) -> int16_t { return 0; };
    // The data file's header: a fresh stamp (when the data log is off), a table's
    // descriptor marked changed.
    std::function<void()> StampDataFile = [] {};
    std::function<void(int16_t table)> MarkTableChanged = [](int16_t) {};
    // The table's read-ahead setting for index pages.
    std::function<bool(int16_t index)> ReadAheadPages = [](int16_t) { return false; };
};

// Parts of the engine that come later.
struct EngineLaterServices {
    // A table's trigger of the given event (4: loading); false when it refused.
    std::function<bool(int16_t event, int16_t table)> RunTrigger = [](int16_t, int16_t) { return true; };
    // Frees cached objects for at least `bytes`; the bytes freed (0: nothing).
    std::function<int32_t(int32_t bytes)> PurgeCache = [](int32_t) -> int32_t { return 0; };
    // Record locks of the current process; false when another process holds it.
    std::function<bool(int16_t table, int32_t record)> LockRecord = [](int16_t, int32_t) { return true; };
    std::function<void(int32_t record, int16_t table)> UnlockRecord = [](int32_t, int16_t) {};
    // Transactions: whether the current process is in one, and a record's image in
    // its maps (null: none there; *deleted set for a record deleted in it).
    std::function<bool()> InTransaction = [] { return false; };
    // The end of a process: its transaction (the current process's) is cancelled, its
    // changes leaving no trace, then every record lock it holds in any table is freed,
    // with the lock pages left all free.
    std::function<void()> CancelTransaction = [] {};
    std::function<void(int16_t process)> ReleaseProcessLocks = [](int16_t) {};
    std::function<Handle(int32_t record, int16_t table, bool* deleted)> ReadTransactionImage =
        [](int32_t, int16_t, bool* deleted) -> Handle {
        *deleted = false;
        return nullptr;
    };
    // Relation loading after a record became current.
    std::function<void(int16_t table, void* context)> LoadRelatedOneRecords = [](int16_t, void*) {};
    std::function<void(int16_t table, void* context)> LoadRelatedManyRecords = [](int16_t, void*) {};
    // Whether the current user belongs to a group (the load group of a table).
    std::function<bool(int16_t group)> UserInGroup = [](int16_t) { return true; };
    std::function<int16_t(int16_t table)> TableLoadGroup = [](int16_t) -> int16_t { return 0; };
    // Error reports: a load error (kind, code) of a table's record, and an index error
    // (code) of the claimed index; the report answers true when the user accepted that
    // the index be rebuilt.
    std::function<void(int16_t kind, int16_t code, int16_t table, int32_t record)> ReportLoadError =
        [](int16_t, int16_t, int16_t, int32_t) {};
    std::function<bool(int16_t code, int16_t index)> ReportIndexError = [](int16_t, int16_t) { return false; };
    // The indexing process's queue: a delete request for an index of a field, unless
    // one for that field is pending or running (then false).
    std::function<bool(int16_t index, int16_t table, int16_t field)> QueueIndexDelete =
        [](int16_t, int16_t, int16_t) { return false; };
    // The cache manager: whether it is writing this very page block now.
    std::function<bool(Handle page)> CacheManagerWriting = [](Handle) { return false; };
    std::function<bool()> IsCacheManagerProcess = [] { return false; };
    // Memory ran out inside the current process's transaction: its validation cancels.
    std::function<void()> TransactionOutOfMemory = [] {};
    // The process's temporary file: appends bytes (their position out), reads back.
    std::function<int16_t(const void* bytes, int32_t count, int32_t* position)> WriteTemporary =
        [](const void*, int32_t, int32_t*) -> int16_t { return -39; };
    std::function<int16_t(int32_t position, void* buffer, int32_t count)> ReadTemporary =
        [](int32_t, void*, int32_t) -> int16_t { return -39; };
    // Yields the processor to the other processes; waits a number of ticks.
    std::function<void()> Yield = [] {};
    std::function<void()> YieldIfSliceOver = [] {};
    std::function<void(uint32_t ticks)> WaitTicks = [](uint32_t) {};
    // The tick count (1/60 s) by which waits are bounded.
    std::function<uint32_t()> Ticks = []() -> uint32_t { return 0; };
    // ---- Users and the indexing process, filled by the users' subsystem ----
    // Whether the current user is the Designer or the Administrator (no passwords:
    // everybody is the Designer).
    std::function<bool()> UserIsDesignerOrAdministrator = [] { return true; };
    // Gives the current process the internal Designer token (the indexing process
    // reads every record whatever the tables' load groups), or takes it back.
    std::function<void(bool on)> SetInternalDesignerToken = [](bool) {};
    // The build's progress window: whether its stop button was used since the last ask.
    std::function<bool()> IndexBuildStopRequested = [] { return false; };
    // A table's field list saved into the structure after its index numbers changed.
    std::function<void(int16_t table)> SaveFieldList = [](int16_t) {};
    // ---- end of users and the indexing process ----
};

// ---- Record numbers and saving ----------------------------------------------------
// What saving a record and giving it a number ask of the data file's table directory
// and segments, the language runtime, the form runtime, record entry, the data log, the
// cache manager, transactions, relations and the structure's table properties.
struct EngineSaveServices {
    // Table directory: the free-list head (17,000,000 empty), the slot count, the
    // sequence counter, the segment of new blocks.
    std::function<int32_t(int16_t table)> FreeListHead = [](int16_t) -> int32_t { return 17000000; };
    std::function<void(int16_t table, int32_t head)> SetFreeListHead = [](int16_t, int32_t) {};
    std::function<void(int16_t table, int32_t count)> SetRecordSlotCount = [](int16_t, int32_t) {};
    std::function<int16_t(int32_t record, int16_t table, int32_t value, int32_t size)> WriteRecordAddress =
        [](int32_t, int16_t, int32_t, int32_t) -> int16_t { return -39; };
    std::function<void(int16_t table)> AdvanceSequence = [](int16_t) {};
    std::function<void(int16_t table)> ResizeLockPageTable = [](int16_t) {};
    // Segments: their count, used end, maximum size (0 none), the free bytes of their
    // volume, and whether a segment shares the data log's volume.
    std::function<int32_t()> SegmentCount = []() -> int32_t { return 1; };
    std::function<int64_t(int32_t segment)> SegmentUsedEnd = [](int32_t) -> int64_t { return 0; };
    std::function<int64_t(int32_t segment)> SegmentMaximum = [](int32_t) -> int64_t { return 0; };
    std::function<int64_t(int32_t segment)> VolumeFreeSpace = [](int32_t) -> int64_t { return int64_t(1) << 40; };
    std::function<bool(int32_t segment)> SegmentOnLogVolume = [](int32_t) { return false; };
    // The data log: active, the free bytes of its volume, an entry. A counted change
    // (operations 1 to 6) raises the data file's operation counter first, log or not.
    std::function<bool()> DataLogActive = [] { return false; };
    std::function<void()> CountLoggedOperation = [] {};
    std::function<int64_t()> LogVolumeFreeSpace = []() -> int64_t { return int64_t(1) << 40; };
    std::function<void(int16_t operation, const void* bytes, int32_t length, int16_t table, int32_t record)>
        WriteLogEntry = [](int16_t, const void*, int32_t, int16_t, int32_t) {};
    // Data errors as the language reports them: the code (9999 recorded as -9999)
    // becomes the pending error; a key error names the field.
    std::function<void(int16_t kind, int16_t code, int16_t table, int32_t record)> ReportDataError =
        [](int16_t, int16_t, int16_t, int32_t) {};
    std::function<void(int16_t kind, int16_t code, int16_t table, int32_t record, const uint8_t* fieldName)>
        ReportKeyError = [](int16_t, int16_t, int16_t, int32_t, const uint8_t*) {};
    // A table's trigger method run for an event; its result ($0 as a long, 0 accepts).
    std::function<int32_t(int16_t table, int16_t event, int16_t method)> CallTrigger =
        [](int16_t, int16_t, int16_t) -> int32_t { return 0; };
    // The form's event methods (event 3 before a save).
    std::function<void(void* formContext, int16_t event)> RunFormEventMethods = [](void*, int16_t) {};
    // The cache manager: lets it run when it has work, slows a saver during a flush,
    // checks the cache's fill after a write.
    std::function<void()> LetCacheManagerRun = [] {};
    std::function<void()> ThrottleDuringFlush = [] {};
    std::function<void()> CheckCacheFill = [] {};
    // Transactions: a slot of the process's maps (an image block, or -1 as null with
    // `deleted` for a number reserved or deleted there); false when it cannot be stored.
    std::function<bool(int32_t record, int16_t table, Handle block, bool deleted)> SetTransactionEntry =
        [](int32_t, int16_t, Handle, bool) { return false; };
    // Relations: whether a field's relation is followed automatically for the process.
    std::function<bool(int16_t table, int16_t field)> AutomaticRelation = [](int16_t, int16_t) { return false; };
    // ---- Transactions and deletion, filled by the engine's start ----
    // A temporary number of the process's transaction (marked given in its maps), -1
    // when the transactions leave numbering to the saving code.
    std::function<int32_t(int16_t table)> NextTemporaryNumber = [](int16_t) -> int32_t { return -1; };
    // ---- end of transactions and deletion ----
    // The structure's 'PR7Q' 0 resource (empty: every group allowed).
    std::function<std::vector<uint8_t>()> TablePropertiesResource = [] { return std::vector<uint8_t>(); };
};

inline EngineDataFileServices gEngineDataFile;
inline EngineLaterServices gEngineLater;

// ---- Queries: where their results go, distinct values, progress ------------------
// What the index searches and queries ask of the named sets, the language's variables
// and arrays, and the progress window. Until those subsystems fill them, nothing is
// stored (false), the array is left alone and progress only yields.

struct KeyValue;
class KeyValues;

struct EngineQueryServices {
    // A query's bitmaps (the transaction bitmap null outside a transaction) stored into
    // the named set; false when nothing was stored.
    std::function<bool(const std::string& name, Handle bitmap, Handle transactionBitmap, int16_t table)>
        StoreSetIntoNamedSet = [](const std::string&, Handle, Handle, int16_t) { return false; };
    // Record numbers stored under a name: kind 1 a named selection, 2 a named set.
    std::function<bool(int16_t table, const std::string& name, int16_t kind, const std::vector<int32_t>& records)>
        StoreRecordListAsSet = [](int16_t, const std::string&, int16_t, const std::vector<int32_t>&) { return false; };
    // A language error (its message number and code) for the running process; until
    // the runtime fills it the code is only left in the last-error word.
    std::function<void(int16_t message, int16_t code)> RaiseLanguageError = [](int16_t, int16_t code) {
        SetLastError(code);
    };
    // A long result into the variable a query destination names.
    std::function<void(void* variable, int32_t value)> SetVariableToLong = [](void*, int32_t) {};
    // Distinct values (ascending) into a language array typed by the field's kind: 0,
    // 61 (a compiled variable that cannot be that array) or -108 (memory);
    // *changed when the variable changed.
    std::function<int16_t(void* variable, uint8_t fieldKind, const KeyValues& values, bool* changed)>
        FillArrayWithValues = [](void*, uint8_t, const KeyValues&, bool* changed) -> int16_t {
        if (changed)
            *changed = false;
        return 0;
    };
    // The process's progress window: opens nest, an update yields to other processes
    // and sets the engine's interrupt flag when the user stops.
    std::function<void(const std::string& title, uint8_t kind, uint8_t flags)> OpenProgress =
        [](const std::string&, uint8_t, uint8_t) {};
    std::function<void(int32_t value, int32_t maximum, bool refreshOnly)> UpdateProgress = [](int32_t, int32_t,
                                                                                                bool) {
        gEngineLater.YieldIfSliceOver();
    };
    std::function<void()> CloseProgress = [] {};
};

inline EngineQueryServices gEngineQueries;

// ---- Durability: the flush, the purge, locks and transactions --------------------
// What the cache manager, the purge and the transactions ask of the data file's
// tables, the settings, the saving code, the indexing process and the backup. Each
// entry starts with the least behaviour: no database tables to write or free, no
// settings beyond their defaults, no indexing requests, no backup.

// A deleted record's freed run of blocks, to be overwritten ("securedel").
struct EraseEntry {
    int32_t address = 0;
    int32_t length = 0; // bytes
};

// Writes bytes at a data address; bufferable ones may be merged with their neighbours.
using FlushWrite = std::function<int16_t(int32_t address, const void* bytes, int32_t count, bool bufferable)>;

struct EngineDurabilityServices {
    // A database is open (least: the data file has a segment).
    std::function<bool()> DatabaseOpen;
    // The flush period stored in the structure's preferences, in ticks.
    std::function<int32_t()> FlushPeriod = []() -> int32_t { return 54000; };
    // Whether the structure shows the flush window.
    std::function<bool()> ShowFlushWindow = [] { return false; };
    // The flush window of the interface (picture 4424 at the main window's lower left):
    // opened (false: not shown, the main window being minimised or no interface),
    // closed, its picture redrawn, and the statistics lines drawn in it. The user's
    // settings: statistics on, and the ticks added to the 4 between progress updates.
    std::function<bool()> OpenFlushWindow = [] { return false; };
    std::function<void()> CloseFlushWindow = [] {};
    std::function<void()> DrawFlushPicture = [] {};
    std::function<void(const std::vector<std::string>& lines)> DrawFlushStatistics =
        [](const std::vector<std::string>&) {};
    std::function<bool()> FlushStatisticsOn = [] { return false; };
    std::function<int32_t()> FlushProgressTicks = []() -> int32_t { return 26; };
    // Erase lists of deleted records: a table's list, taken out of its table entry, and
    // the entries given back for a later flush (their blocks still held back).
    std::function<std::vector<EraseEntry>(int16_t table)> TakeEraseList = [](int16_t) {
        return std::vector<EraseEntry>();
    };
    std::function<void(int16_t table, const std::vector<EraseEntry>& entries)> KeepEraseEntries =
        [](int16_t, const std::vector<EraseEntry>&) {};
    std::function<bool(int32_t address, int32_t length)> AreBlocksFree = [](int32_t, int32_t) { return false; };
    // The data file's own tables, written in flush order: 4 record address tables,
    // 5 index address tables, 6 index descriptors, 7 allocation bitmaps, 8 the
    // segment headers and the data-file header. Each writes what it marks changed and
    // clears a mark only after its write succeeded; the first error.
    std::function<int16_t(int32_t phase, const FlushWrite& write)> WriteTables =
        [](int32_t, const FlushWrite&) -> int16_t { return 0; };
    // Every table in memory marked changed again: the flush took writes as done that
    // then failed, and the next flush writes them all.
    std::function<void()> MarkTablesChanged = [] {};
    // The purge of the data file's tables (address tables and directories, bitmap
    // pages) and of paged selections: bytes freed, at most about `wanted`.
    std::function<int32_t(int32_t wanted)> PurgeTables = [](int32_t) -> int32_t { return 0; };
    std::function<int32_t(int32_t wanted)> PurgeSelections = [](int32_t) -> int32_t { return 0; };
    // Gives freed blocks back to the allocation bitmaps (only once a flush wrote the
    // tables that no longer point at them), `bytes` from the address.
    std::function<void(int32_t address, int32_t bytes)> ReleaseDataBlocks = [](int32_t, int32_t) {};
    // The data log.
    std::function<bool()> DataLogActive = [] { return false; };
    std::function<void(int16_t operation, int32_t value)> WriteLogEntry = [](int16_t, int32_t) {};
    // The indexing process: queued requests and its procedure.
    std::function<bool()> IndexRequestsQueued = [] { return false; };
    void (*IndexingProcess)() = nullptr;
    // The backup and its scheduler.
    std::function<bool()> BackupSchedulerExists = [] { return false; };
    std::function<bool()> IsBackupDue = [] { return false; };
    std::function<bool()> BackupRequested = [] { return false; };
    std::function<void()> ResetBackupRequest = [] {};
    std::function<bool()> BackupRunning = [] { return false; };
    std::function<int32_t()> SkippedBackups = []() -> int32_t { return 0; };
    std::function<void(int32_t count)> SetSkippedBackups = [](int32_t) {};
    std::function<void()> ReloadBackupSettingsIfChanged = [] {};
    void (*BackupProcess)() = nullptr;
    // The saving code, as validation replays a transaction outside it.
    std::function<void(Handle fieldArray, Handle current, Handle previous)> ComputeChangedFields =
        [](Handle, Handle, Handle) {};
    // The table's current record saved over its stored version `previous`.
    std::function<bool(int16_t table, Handle previous)> SaveModifiedRecord = [](int16_t, Handle) { return false; };
    std::function<bool(int16_t table)> SaveNewRecord = [](int16_t) { return false; };
    std::function<bool(int16_t table, int32_t record)> DeleteRecord = [](int16_t, int32_t) { return false; };
    // The database's folder for temporary files ('tmpf'), empty when none is set.
    std::function<std::string()> TemporaryFolder = [] { return std::string(); };
    // A table's current selection after it gave temporary numbers.
    std::function<void(int16_t table)> EmptySelection = [](int16_t) {};
    // The language's success variable and its error 80 for the current process.
    std::function<void(bool ok)> SetOK = [](bool) {};
    std::function<void(int16_t code)> RaiseMemoryError = [](int16_t) {};
};

inline EngineDurabilityServices gEngineDurability;
inline EngineSaveServices gEngineSave;
