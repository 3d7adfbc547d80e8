#include "engine/EngineLowerServices.h"

#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/database/DatabaseParameters.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/services/EngineServices.h"
#include "framework/services/CacheServices.h"
#include "storage/PseudoResources.h"
#include "support/services/DataFileServices.h"
#include "support/services/DrawingHelperServices.h"
#include "support/services/ListServices.h"
#include "support/services/RemainingHelperServices.h"
#include "support/services/RuntimeServices.h"
#include "support/services/ShellServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr ResType kTemporaryFolderType = 0x746D7066; // 'tmpf'
constexpr int16_t kReadAheadSelector = 2;
constexpr int16_t kLoadErrorKind = 22;
// A save lets the cache manager write once less than this part of the cache is free.
constexpr uint32_t kCacheFillDivisor = 8;
// More than half of the cache zone free: a reader may let a whole selection in.
constexpr uint32_t kCacheRoomDivisor = 2;

int16_t IndexTable(int16_t index)
{
    const auto& descriptors = IndexDescriptors();
    return index >= 1 && size_t(index) <= descriptors.size() ? descriptors[size_t(index - 1)].table : 0;
}

// Text of a 'DTPT' resource: UTF-16 in host order (the resource manager converts it).
std::string Utf16ToUtf8(const uint16_t* units, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::vector<uint16_t> Utf8ToUtf16(const std::string& text)
{
    std::vector<uint16_t> out;
    const auto* b = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint32_t c = b[i];
        size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        if (extra == 4 || i + extra >= n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        bool ok = true;
        for (size_t k = 1; k <= extra; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (b[i + k] & 0x3F);
        }
        if (!ok || c > 0x10FFFF) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(uint16_t(0xD800 + (c >> 10)));
            out.push_back(uint16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(uint16_t(c));
        }
    }
    return out;
}

constexpr ResType kStoredDataPathType = 0x44545054; // 'DTPT'
constexpr int16_t kStoredDataPathId = -1;
constexpr int16_t kDataFileToCreateId = -2;
constexpr ResType kLastBackupPathType = 0x4C424B50; // 'LBKP'
constexpr int16_t kLastBackupPathId = 1;

// Runs `body` with `resFile` current (-1: the current file), the previous one back after.
template <class Body>
auto InResourceFile(int16_t resFile, Body body)
{
    const int16_t previous = PseudoCurResFile();
    if (resFile > 0)
        PseudoUseResFile(resFile);
    auto result = body();
    if (resFile > 0 && previous > 0)
        PseudoUseResFile(previous);
    return result;
}

std::string ReadPathResource(int16_t resFile, int16_t id, bool* present)
{
    return InResourceFile(resFile, [&] {
        Handle h = PseudoGet1Resource(kStoredDataPathType, id);
        if (present)
            *present = h != nullptr;
        if (h == nullptr)
            return std::string();
        const int32_t size = TbHandleGetSize(h);
        std::vector<uint16_t> units(size_t(size / 2));
        std::memcpy(units.data(), *h, units.size() * 2);
        while (!units.empty() && units.back() == 0)
            units.pop_back();
        std::string path = Utf16ToUtf8(units.data(), units.size());
        // An older relative path (":folder:file") is one beside the structure.
        if (!path.empty() && path[0] == ':') {
            std::replace(path.begin(), path.end(), ':', '/');
            path.erase(0, 1);
        }
        return path;
    });
}

void WritePathResource(int16_t resFile, int16_t id, const std::string& path, bool present)
{
    InResourceFile(resFile, [&] {
        if (Handle old = PseudoGet1Resource(kStoredDataPathType, id))
            PseudoRemoveResource(old);
        if (!present)
            return 0;
        std::vector<uint16_t> units = Utf8ToUtf16(path);
        // An empty path is kept as one NUL: the request itself is the news.
        if (units.empty())
            units.push_back(0);
        Handle h = TbHandleNew(int32_t(units.size() * 2));
        if (h == nullptr)
            return 0;
        std::memcpy(*h, units.data(), units.size() * 2);
        if (PseudoAddResource(h, kStoredDataPathType, id) != noErr)
            TbHandleDispose(h);
        return 0;
    });
}

} // namespace

std::string ReadStoredDataFilePath(int16_t resFile) { return ReadPathResource(resFile, kStoredDataPathId, nullptr); }

std::string ReadDataFileToCreate(int16_t resFile, bool* present)
{
    return ReadPathResource(resFile, kDataFileToCreateId, present);
}

std::string ReadLastBackupPath(int16_t resFile)
{
    return InResourceFile(resFile, [] {
        Handle h = PseudoGet1Resource(kLastBackupPathType, kLastBackupPathId);
        if (h == nullptr || TbHandleGetSize(h) < 1)
            return std::string();
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*h);
        const int32_t length = std::min<int32_t>(bytes[0], TbHandleGetSize(h) - 1);
        return std::string(reinterpret_cast<const char*>(bytes + 1), size_t(length));
    });
}

void WriteStoredDataFilePath(int16_t resFile, const std::string& path)
{
    WritePathResource(resFile, kStoredDataPathId, path, !path.empty());
}

void WriteDataFileToCreate(int16_t resFile, const std::string& path, bool present)
{
    WritePathResource(resFile, kDataFileToCreateId, path, present);
}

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

namespace {

// Bytes of the data file for a reader of runs of records: a run may end at the end of
// its segment before the last block is whole, so the read stops there and the rest is
// zeros (a block cut short then fails its own length check).
int32_t ReadDataFileBytes(void* buffer, int32_t count, int32_t address)
{
    if (buffer == nullptr || count < 0 || address < 0)
        return gDataFile.engineLastError = paramErr;
    const int32_t length = gEngineDataFile.SegmentLength(address & 0x3F);
    const int64_t room = length > 0 ? int64_t(length) - (address & ~0x3F) : int64_t(count);
    const int32_t read = int32_t(std::clamp<int64_t>(room, 0, count));
    std::memset(static_cast<uint8_t*>(buffer) + read, 0, size_t(count - read));
    const int16_t err = read > 0 ? gEngineDataFile.ReadAt(address, 0, buffer, read) : int16_t(noErr);
    if (err != noErr)
        gDataFile.engineLastError = err;
    return err;
}

} // namespace

void StartEngineLowerServices()
{
    gCacheServices.TableCount = [] { return int16_t(TableEntries().size()); };
    gCacheServices.FieldCount = [](int16_t table) -> int16_t {
        const TableEntry* entry = TableEntryOf(table);
        return entry && entry->fieldArray ? FieldArrayCount(entry->fieldArray) : int16_t(0);
    };

    // The record cache as support's record reader sees it: the cached records as they
    // are (the reader's images are the same layout), records it read offered back.
    gCacheServices.LookupCachedRecord = [](int16_t table, int32_t record) { return FindCachedRecord(record, table); };
    gCacheServices.PrefetchCachedRecord = [](int16_t table, int32_t record) { PrefetchCachedRecord(record, table); };
    gCacheServices.AddToRecordCache = [](int16_t table, int32_t record, Handle image) {
        RecordCacheCounters& cache = RecordCacheState();
        ++cache.generation;
        // A record the cache holds already may be newer than the file: never replaced.
        if (image == nullptr || TableEntryOf(table) == nullptr || record < 0 ||
            record >= gEngineDataFile.RecordSlotCount(table) || RecordIsCached(record, table) ||
            GetCacheHandleSize(image) < kCachedRecordHeader + 8 || (reinterpret_cast<uint8_t*>(*image)[0] & 1) != 0)
            return false;
        return PutRecordInCache(record, table, image);
    };
    gCacheServices.CacheGeneration = [] { return RecordCacheState().generation; };
    gCacheServices.CacheRoomThreshold = [] {
        return int32_t(std::min<uint32_t>(CacheZoneSize() / kCacheRoomDivisor, INT32_MAX));
    };
    gRuntimeServices.ReadDataFileBytes = ReadDataFileBytes;
    gRuntimeServices.SwapRecordData = [](void* record, int32_t size) {
        return record != nullptr && SwapStoredRecord(static_cast<uint8_t*>(record), size);
    };

    gEngineDataFile.ReadAheadPages = [](int16_t index) {
        const int16_t table = IndexTable(index);
        return table > 0 && DatabaseParameter(table, kReadAheadSelector, false, 0, nullptr) != 0;
    };
    gEngineDurability.TemporaryFolder = [] {
        const DatabaseContext& c = TheDatabaseContext();
        return c.useStoredFolder ? c.storedFolder : std::string();
    };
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

    // The start-up database's view of the open one.
    gDatabaseServices.DatabaseIsOpen = [] { return TheDatabaseContext().open; };
    gDatabaseServices.OpenStructurePath = [] {
        const DatabaseContext& c = TheDatabaseContext();
        return c.open ? c.structurePath : std::string();
    };
    gDatabaseServices.ReadStoredDataFilePath = ReadStoredDataFilePath;
    gDatabaseServices.WriteStoredDataFilePath = WriteStoredDataFilePath;
    gDatabaseServices.ReadLastBackupPath = ReadLastBackupPath;
    TheListServices().CacheFreeRoom = [] { return int32_t(std::min<uint32_t>(CacheFreeBytes(), INT32_MAX)); };

    gShellServices.OrderingStopFlag = [] { return CurrentEngineProcess().orderingStop; };

    RemainingHelperServices& remaining = TheRemainingHelperServices();
    remaining.TableName = EngineTableName;
    TheDrawingHelperServices().TableName = EngineTableName;
    // A damaged record found by the layers below is reported as the engine's own.
    gDataFile.ReportDamagedRecord = [](int16_t table, int32_t record) {
        gEngineLater.ReportLoadError(kLoadErrorKind, kDamagedRecord, table, record);
    };
}
