#include "engine/EngineLowerServices.h"

#include "app/VSecurityManager.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/database/DatabaseParameters.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/services/EngineServices.h"
#include "framework/services/CacheServices.h"
#include "storage/PseudoResources.h"
#include "support/services/DataFileServices.h"
#include "support/services/DrawingHelperServices.h"
#include "support/services/RemainingHelperServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"

#include <cstring>

namespace {

constexpr ResType kTemporaryFolderType = 0x746D7066; // 'tmpf'
constexpr int16_t kReadAheadSelector = 2;
constexpr int16_t kLoadErrorKind = 22;
// A save lets the cache manager write once less than this part of the cache is free.
constexpr uint32_t kCacheFillDivisor = 8;

int16_t IndexTable(int16_t index)
{
    const auto& descriptors = IndexDescriptors();
    return index >= 1 && size_t(index) <= descriptors.size() ? descriptors[size_t(index - 1)].table : 0;
}

} // namespace

void EngineTableName(int16_t table, StringPtr name)
{
    name[0] = 0;
    Handle names = PseudoGetResource(kTableNamesResType, 0, true);
    if (table < 1 || names == nullptr || TbHandleGetSize(names) < int32_t(table) * kTableNameSize)
        return;
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(*names) + (table - 1) * kTableNameSize;
    const uint8_t length = entry[0] < kTableNameSize ? entry[0] : uint8_t(kTableNameSize - 1);
    name[0] = length;
    std::memcpy(name + 1, entry + 1, length);
}

std::string StructureTemporaryFolder()
{
    Handle h = PseudoGetResource(kTemporaryFolderType, -1, true);
    if (h == nullptr || TbHandleGetSize(h) < 1)
        return {};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*h);
    const int32_t length = bytes[0];
    if (length + 1 > TbHandleGetSize(h))
        return {};
    return std::string(reinterpret_cast<const char*>(bytes + 1), size_t(length));
}

void StartEngineLowerServices()
{
    gCacheServices.TableCount = [] { return int16_t(TableEntries().size()); };
    gCacheServices.FieldCount = [](int16_t table) -> int16_t {
        const TableEntry* entry = TableEntryOf(table);
        return entry && entry->fieldArray ? FieldArrayCount(entry->fieldArray) : int16_t(0);
    };

    gEngineDataFile.ReadAheadPages = [](int16_t index) {
        const int16_t table = IndexTable(index);
        return table > 0 && DatabaseParameter(table, kReadAheadSelector, false, 0, nullptr) != 0;
    };
    gEngineDurability.TemporaryFolder = StructureTemporaryFolder;
    // A table's lock pages follow its slots, a page per 512 records.
    gEngineSave.ResizeLockPageTable = [](int16_t table) {
        const int32_t slots = gEngineDataFile.RecordSlotCount(table);
        if (slots % kLockPageEntries == 1)
            ResizeLockPageTable(table, slots);
    };
    // A cache nearly full of changed records is written at the cache manager's next
    // pass, without the saver waiting for it.
    gEngineSave.CheckCacheFill = [] {
        CacheFlushGlobals& flush = CacheFlush();
        if (!flush.cacheDirty || flush.flushRunning || CacheZoneSize() == 0 ||
            CacheFreeBytes() >= CacheZoneSize() / kCacheFillDivisor)
            return;
        flush.lastFlushTicks = TbTicksGet() - FlushPeriodTicks() - 1;
        WakeCacheManager();
    };

    // Rights are the security manager's: without one, nobody has logged in and there
    // is no password system.
    gEngineLater.UserIsDesignerOrAdministrator = [] {
        VSecurityManager* m = TheSecurityManager();
        return m == nullptr || m->IsDesignerOrAdministrator();
    };
    gEngineLater.SetInternalDesignerToken = SetInternalDesignerToken;
    gDataFileDialogs.UserMayDesign = [] { return gEngineLater.UserIsDesignerOrAdministrator(); };

    RemainingHelperServices& remaining = TheRemainingHelperServices();
    remaining.TableName = EngineTableName;
    TheDrawingHelperServices().TableName = EngineTableName;
    // A damaged record found by the layers below is reported as the engine's own.
    gDataFile.ReportDamagedRecord = [](int16_t table, int32_t record) {
        gEngineLater.ReportLoadError(kLoadErrorKind, kDamagedRecord, table, record);
    };
}
