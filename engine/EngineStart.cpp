#include "engine/EngineStart.h"

#include "app/ApplicationStart.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/database/DatabaseParameters.h"
#include "support/services/DataFileServices.h"
#include "engine/records/CacheHeap.h"
#include "framework/services/CacheServices.h"
#include "engine/records/CacheSizing.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexPages.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Ticks.h"

#include <unistd.h>

namespace {

bool InProcess() { return CurrentProcessNumber() > 0; }

} // namespace

void StartEngineCore()
{
    // --- Database parameters and the users' groups ---
    InstallDatabaseParameters();

    gCacheServices.NewCacheHandle = [](int32_t size, int16_t kind) -> Handle {
        return size < 0 ? nullptr : NewCacheHandle(size, kind);
    };
    gCacheServices.GetCacheHandleSize = [](Handle h) { return GetCacheHandleSize(h); };
    gCacheServices.DisposeCacheHandle = [](Handle h) {
        if (h != nullptr)
            DisposeCacheHandle(h);
    };
    gCacheServices.CacheFreeRoom = [] { return int32_t(CacheFreeBytes()); };

    gEngineLater.Yield = [] {
        if (InProcess())
            YieldProcess();
    };
    gEngineLater.YieldIfSliceOver = [] {
        if (InProcess())
            YieldIfSliceOver();
    };
    gEngineLater.Ticks = [] { return TbTicksGet(); };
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

    ApplicationHooks& hooks = TheApplicationHooks();
    hooks.allocateCache = EngineAllocateCache;
    hooks.releaseCache = EngineReleaseCache;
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
    // Every process's images, streams and private pages lived in the heap.
    ResetEngineProcesses();
    ReleaseCacheMemory();
}
