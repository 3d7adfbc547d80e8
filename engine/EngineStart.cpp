#include "engine/EngineStart.h"

#include "engine/EngineLowerServices.h"
#include "engine/EngineSpeller.h"
#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/services/ProcessEndServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/database/DataFileDialogs.h"
#include "engine/database/Maintenance.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DatabaseParameters.h"
#include "engine/database/DataFileStart.h"
#include "engine/database/DatabaseOpen.h"
#include "support/services/DataFileServices.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CachePurge.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/Transactions.h"
#include "framework/services/CacheServices.h"
#include "engine/records/CacheSizing.h"
#include "app/services/SettingsServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/RecordSave.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/EntryDialogs.h"
#include "engine/records/IndexBuild.h"
#include "engine/records/IndexSearch.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Ticks.h"

#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

int16_t EngineNumberOfProcess(int16_t process)
{
    const taskuser* record = LiveTaskUser(process);
    return record != nullptr && record->entryNumber > 0 ? record->entryNumber : process;
}

} // namespace

namespace {

bool InProcess() { return CurrentProcessNumber() > 0; }

constexpr ResType kTablePropertiesType = "PR7Q"_os;

// A transaction's validation replaying its saves and deletions.
struct Replaying {
    bool was = CurrentEngineProcess().validatingTransaction;
    Replaying() { CurrentEngineProcess().validatingTransaction = true; }
    ~Replaying() { CurrentEngineProcess().validatingTransaction = was; }
};

} // namespace

void WireCacheServices()
{
    gCacheServices.NewCacheHandle = [](int32_t size, int16_t kind) -> Handle {
        return size < 0 ? nullptr : NewCacheHandle(size, kind);
    };
    gCacheServices.GetCacheHandleSize = [](Handle h) { return GetCacheHandleSize(h); };
    gCacheServices.DisposeCacheHandle = [](Handle h) {
        if (h != nullptr)
            DisposeCacheHandle(h);
    };
    gCacheServices.CacheFreeRoom = [] { return int32_t(CacheFreeBytes()); };
}

void StartEngineCore()
{
    // --- Database parameters and the users' groups ---
    InstallDatabaseParameters();
    // Opening a structure opens its data file and its tables too.
    InstallDatabaseOpen();

    WireCacheServices();
    // The Properties dialog's cache page.
    gSettingsServices.AdaptiveCacheSize = AdaptiveCacheSize;
    gSettingsServices.CacheInUse = CacheBlockSize;
    gSettingsServices.PhysicalMemory = PhysicalMemorySize;

    gEngineLater.Yield = [] {
        if (InProcess())
            YieldProcess();
    };
    gEngineLater.YieldIfSliceOver = [] {
        if (InProcess())
            YieldIfSliceOver();
    };
    gEngineLater.Ticks = [] { return TbTicksGet(); };
    // An index built or deleted changes the structure's field tables.
    gEngineLater.SaveFieldList = [](int16_t table) { SaveFieldTable(table); };
    // A process's end reaches the engine's transactions and locks for the ending
    // process, whichever is current; its cancel never waits, as the end never yields.
    // The engine knows a process by its scheduler entry, the shell by its record.
    ProcessEndServices& end = TheProcessEndServices();
    end.inTransaction = [](int16_t process) { return InTransactionOf(EngineNumberOfProcess(process)); };
    end.cancelTransaction = [](int16_t process) { CancelTransactionOf(EngineNumberOfProcess(process), false); };
    end.forgetPendingNewRecords = [](int16_t process) {
        const int16_t entry = EngineNumberOfProcess(process);
        for (int16_t table = 1; table <= int16_t(TableEntries().size()); ++table)
            DropProcessReservations(table, entry);
    };
    end.releaseTableState = [](int16_t process) { ReleaseEngineProcess(EngineNumberOfProcess(process)); };
    end.releaseRecordLocks = [](int16_t process) { gEngineLater.ReleaseProcessLocks(EngineNumberOfProcess(process)); };
    gEngineLater.WaitTicks = [](uint32_t ticks) {
        uint32_t start = TbTicksGet();
        while (TbTicksGet() - start < ticks)
            usleep(1000);
    };

    gEngineDataFile.ReadAt = [](int32_t address, int32_t offset, void* buffer, int32_t count) -> int16_t {
        return ReadDataAt(address, offset, buffer, count);
    };
    gEngineDataFile.WriteAt = [](int32_t address, int32_t offset, const void* buffer, int32_t count) -> int16_t {
        return WriteDataAt(address, offset, buffer, count);
    };
    gEngineDataFile.SegmentBlockSize = [](int32_t segment) { return gDataFile.SegmentBlockSize(segment); };
    gEngineDataFile.RecordSlotCount = [](int16_t table) { return gDataFile.RecordCount(table); };
    gEngineDataFile.ReadRecordAddress = [](int32_t record, int16_t table, int32_t* size, int16_t* error) {
        *error = 0;
        return gDataFile.ReadRecordAddress(record, table, size);
    };

    // Saving: triggers run through the engine's own trigger stack, table properties
    // come from the structure's 'PR7Q' 0, disk room from the segments' volumes.
    gEngineLater.RunTrigger = RunTrigger;
    gEngineSave.TablePropertiesResource = [] {
        std::vector<uint8_t> bytes;
        if (Handle h = PseudoGetResource(kTablePropertiesType, 0, true)) {
            int32_t size = TbHandleGetSize(h);
            if (size > 0)
                bytes.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
        }
        return bytes;
    };
    // The flush period (ticks at +44 of 'PR7Q' 0) and whether the flush shows its
    // window ('WFSH' -1, shown when missing).
    gEngineDurability.FlushPeriod = []() -> int32_t {
        constexpr int32_t kPeriodOffset = 44;
        int32_t ticks = 54000;
        if (Handle h = PseudoGetResource(kTablePropertiesType, 0, true); h && TbHandleGetSize(h) >= kPeriodOffset + 4)
            std::memcpy(&ticks, *h + kPeriodOffset, 4);
        return ticks;
    };
    gEngineDurability.ShowFlushWindow = [] {
        Handle h = PseudoGetResource("WFSH"_os, -1, true);
        return h == nullptr || TbHandleGetSize(h) < 1 || reinterpret_cast<uint8_t*>(*h)[0] == 1;
    };
    gEngineSave.SegmentCount = [] { return int32_t(gDataFile.segments.size()); };
    gEngineSave.SegmentUsedEnd = [](int32_t segment) -> int64_t {
        return segment >= 0 && size_t(segment) < gDataFile.segments.size() ? gDataFile.segments[size_t(segment)].usedSize
                                                                          : 0;
    };
    gEngineSave.VolumeFreeSpace = [](int32_t segment) -> int64_t {
        if (segment < 0 || size_t(segment) >= gDataFile.segments.size())
            return 0;
        struct statvfs info;
        if (statvfs(gDataFile.segments[size_t(segment)].path.c_str(), &info) != 0)
            return 0;
        return int64_t(info.f_bavail) * int64_t(info.f_frsize);
    };

    ApplicationHooks& hooks = TheApplicationHooks();
    hooks.allocateCache = EngineAllocateCache;
    StartEngineDurability();
    StartCurrentSelections();
    StartNamedSets();
    StartNamedSelections();
    RegisterProcessEndSlot("queries", ReleaseProcessQueries);
    StartDataFile();
    StartEngineLowerServices();
    StartDataFileDialogs();
    StartMaintenance();
    StartEngineSpeller();
}

void StartEngineDurability()
{
    // The flush, the purge, locks and transactions.
    gEngineLater.PurgeCache = PurgeCache;
    gEngineLater.LockRecord = LockRecord;
    gEngineLater.UnlockRecord = UnlockRecord;
    gEngineLater.InTransaction = InTransaction;
    gEngineLater.CancelTransaction = CancelTransaction;
    gEngineLater.ReleaseProcessLocks = ReleaseEndingProcessLocks;
    gEngineLater.ReadTransactionImage = [](int32_t record, int16_t table, bool* deleted) -> Handle {
        uint64_t slot = ReadTransactionImage(record, table);
        *deleted = slot == kSlotDeleted;
        return slot == 0 || *deleted || (slot & 1) ? nullptr : reinterpret_cast<Handle>(uintptr_t(slot));
    };
    gEngineLater.TransactionOutOfMemory = TransactionOutOfMemory;
    // Private index pages spill to the transaction file and are read back from it.
    gEngineLater.WriteTemporary = AppendToTransactionFile;
    gEngineLater.ReadTemporary = ReadFromTransactionFile;
    gEngineLater.CacheManagerWriting = [](Handle h) { return h != nullptr && h == CacheObjectBeingWritten(); };
    gEngineLater.IsCacheManagerProcess = [] {
        return CurrentProcessNumber() != 0 && CurrentProcessNumber() == Sched().cacheManagerProcess;
    };
    // Saving inside a transaction goes to its maps; a saver slows down during a flush.
    gEngineSave.SetTransactionEntry = [](int32_t record, int16_t table, Handle block, bool deleted) {
        uint64_t value = deleted || block == nullptr ? kSlotDeleted : uint64_t(reinterpret_cast<uintptr_t>(block));
        return SetTransactionEntry(record, table, value);
    };
    gEngineSave.NextTemporaryNumber = NextTemporaryRecordNumber;
    gEngineSave.ThrottleDuringFlush = ThrottleDuringFlush;
    gEngineSave.LetCacheManagerRun = [] {
        if (InProcess() && CacheFlush().cacheDirty && CacheFlush().flushRunning)
            YieldProcess();
    };
    // Validation replays a transaction through the saving and deleting code.
    gEngineDurability.ComputeChangedFields = ComputeChangedFields;
    gEngineDurability.SaveModifiedRecord = [](int16_t table, Handle previous) {
        Replaying replaying;
        // The old keys are the stored version's: its saved copy goes to the image.
        Handle image = TableState(table).image;
        if (image != nullptr && previous != nullptr && SavedCopy(previous) != nullptr) {
            uint8_t mine[4], theirs[4];
            std::memcpy(mine, *image + kImSaved, 4);
            std::memcpy(theirs, *previous + kImSaved, 4);
            std::memcpy(*image + kImSaved, theirs, 4);
            std::memcpy(*previous + kImSaved, mine, 4);
        }
        SaveModifiedRecord(table);
        return CurrentEngineProcess().pendingError == 0;
    };
    gEngineDurability.SaveNewRecord = [](int16_t table) {
        Replaying replaying;
        SaveNewRecord(table, -1);
        return CurrentEngineProcess().pendingError == 0 && TableState(table).currentRecord >= 0;
    };
    gEngineDurability.DeleteRecord = [](int16_t table, int32_t record) {
        Replaying replaying;
        return DeleteRecord(table, record, false, false);
    };
    StartRecordDeletion();
    StartIndexing();
    StartEntryDialogs();
    // A freed block stays allocated until a flush wrote the tables that pointed at it.
    gEngineDataFile.FreeDataBlocks = NoteFreedBlocks;
    gEngineDataFile.FreeDataBytes = NoteFreedBytes;
    ApplicationHooks& hooks = TheApplicationHooks();
    hooks.cacheManagerProcess = CacheManagerProcess;
    hooks.requestCacheFlush = [](int16_t how) { RequestCacheFlush(how != 0); };
}

void StopEngineCore()
{
    StopEngineSpeller();
    EngineReleaseCache();
    TheApplicationHooks().allocateCache = nullptr;
}

bool EngineAllocateCache()
{
    EngineReleaseCache();
    return AllocateCacheAtOpen();
}

void EngineReleaseCache()
{
    if (CacheBlockAddress() == nullptr)
        return;
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t)
        UnloadRecord(-t);
    DropRecordCache();
    DropAllIndexPageTables();
    DropAllNamedSelections();
    DropAllNamedSets();
    DropAllSelections();
    // Every process's images, streams, private pages, locks and transaction maps lived
    // in the heap.
    DropTransactions();
    DropRecordLocks();
    ResetEngineProcesses();
    ReleaseCacheMemory();
}
