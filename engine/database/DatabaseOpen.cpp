#include "engine/database/DatabaseOpen.h"

#include "app/OpenDatabaseDialog.h"
#include "app/StartupDatabase.h"
#include "app/services/DatabaseServices.h"
#include "engine/database/DataFile.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/memory/LastError.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace {

// Subtables nest at most this deep; a deeper chain is a damaged structure.
constexpr int kMaxSubtableDepth = 8;

template <typename T> T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Handle LoadFieldTableAt(int16_t resourceId, int16_t table, int depth)
{
    if (depth > kMaxSubtableDepth)
        return nullptr;
    Handle resource = PseudoGetResource(kFieldArrayResType, resourceId, true);
    if (resource == nullptr)
        return nullptr;
    const int32_t size = TbHandleGetSize(resource);
    if (size < kFieldArrayHeader)
        return nullptr;
    const int16_t count = Get<int16_t>(reinterpret_cast<uint8_t*>(*resource));
    if (count < 0 || size < kFieldArrayHeader + count * kFieldDescriptorSize)
        return nullptr;
    Handle fa = TbHandleNew(size);
    if (fa == nullptr)
        return nullptr;
    std::memcpy(*fa, *resource, size_t(size));
    // The resource names each subtable's array by its 'FI7Q' number; in memory the
    // field holds the array itself. Cleared first so a failure disposes only what loaded.
    std::vector<int16_t> subtables(size_t(count) + 1, 0);
    for (int16_t f = 1; f <= count; ++f) {
        uint8_t* d = FieldDescriptorAt(fa, f);
        if (d != nullptr && d[kFdType] == kFieldSubtable) {
            subtables[size_t(f)] = Get<int16_t>(d + kFdSubtable);
            std::memset(d + kFdSubtable, 0, 4);
        }
    }
    for (int16_t f = 1; f <= count; ++f) {
        if (subtables[size_t(f)] == 0)
            continue;
        Handle sub = LoadFieldTableAt(subtables[size_t(f)], table, depth + 1);
        if (sub == nullptr) {
            DisposeFieldArray(fa);
            return nullptr;
        }
        const uint32_t v = TbHandleTo32(sub);
        std::memcpy(FieldDescriptorAt(fa, f) + kFdSubtable, &v, 4);
    }
    ComputeFieldOffsets(fa);
    return fa;
}

// The engine's array back into its 'FI7Q' resource, whose layout it has: every
// descriptor as it is in memory but a subtable's, which keeps the resource's number
// of the subtable's own array. False when the resource no longer matches.
bool SaveFieldTableAt(Handle fa, int16_t resourceId, int depth)
{
    if (depth > kMaxSubtableDepth || fa == nullptr)
        return false;
    Handle resource = PseudoGetResource(kFieldArrayResType, resourceId, true);
    if (resource == nullptr)
        return false;
    const int16_t count = FieldArrayCount(fa);
    const int32_t size = kFieldArrayHeader + count * kFieldDescriptorSize;
    if (TbHandleGetSize(resource) < size || Get<int16_t>(reinterpret_cast<uint8_t*>(*resource)) != count)
        return false;
    for (int16_t f = 1; f <= count; ++f) {
        const uint8_t* mine = FieldDescriptorAt(fa, f);
        uint8_t* stored = reinterpret_cast<uint8_t*>(*resource) + kFieldArrayHeader + (f - 1) * kFieldDescriptorSize;
        if (mine[kFdType] != stored[kFdType])
            return false;
        if (mine[kFdType] == kFieldSubtable) {
            uint8_t id[4];
            std::memcpy(id, stored + kFdSubtable, 4);
            std::memcpy(stored, mine, size_t(kFieldDescriptorSize));
            std::memcpy(stored + kFdSubtable, id, 4);
            if (!SaveFieldTableAt(FieldArraySubtable(fa, f), Get<int16_t>(id), depth + 1))
                return false;
            resource = PseudoGetResource(kFieldArrayResType, resourceId, true);
            if (resource == nullptr)
                return false;
        } else {
            std::memcpy(stored, mine, size_t(kFieldDescriptorSize));
        }
    }
    if (PseudoChangedResource(resource) != noErr)
        return false;
    int16_t file = 0, typeIndex = 0, entryIndex = 0;
    return PseudoHomeResFile(resource, &file, &typeIndex, &entryIndex) == noErr && PseudoUpdateResFile(file) == noErr;
}

void DropTables()
{
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t)
        UnloadRecord(-t);
    for (TableEntry& t : TableEntries())
        DisposeFieldArray(t.fieldArray);
    TableEntries().clear();
}

int16_t Fail(int16_t error)
{
    CloseStructureAfterFailure();
    SetLastError(error);
    return error;
}

bool gDataOpen = false;

} // namespace

DatabaseOpenServices& TheDatabaseOpenServices()
{
    static DatabaseOpenServices services;
    return services;
}

Handle LoadFieldTable(int16_t resourceId, int16_t table) { return LoadFieldTableAt(resourceId, table, 0); }

bool SaveFieldTable(int16_t table)
{
    TableEntry* entry = TableEntryOf(table);
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    const int32_t at = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
    if (entry == nullptr || prefs == nullptr || table < 1 || TbHandleGetSize(prefs) < at + kPrefsTableEntrySize)
        return false;
    return SaveFieldTableAt(entry->fieldArray, Get<int16_t>(reinterpret_cast<uint8_t*>(*prefs) + at), 0);
}

void CloseStructureAfterFailure()
{
    const OSErr kept = LastError();
    if (DataFileIsOpen())
        CloseDataFile();
    DropTables();
    gDataOpen = false;
    SetLastError(kept);
}

int16_t OpenDatabaseData(const std::string& structurePath, bool justCreated)
{
    DatabaseOpenServices& later = TheDatabaseOpenServices();
    CloseStructureAfterFailure();
    // The structure header: table count first, its check value at +10.
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    if (prefs == nullptr || TbHandleGetSize(prefs) < kPrefsHeaderSize)
        return Fail(kNoStructureHeader);
    const uint8_t* header = reinterpret_cast<uint8_t*>(*prefs);
    if (Get<int16_t>(header + 10) != kStructureCheckValue) {
        later.ShowErrorAlert(kBadStructureHeader, 1);
        return Fail(kBadStructureHeader);
    }
    const int16_t tables = Get<int16_t>(header);
    if (tables < 0 || tables > kMaxStructureTables ||
        TbHandleGetSize(prefs) < kPrefsHeaderSize + tables * kPrefsTableEntrySize)
        return Fail(kNoStructureHeader);
    std::vector<int16_t> fieldTables;
    for (int16_t t = 0; t < tables; ++t)
        fieldTables.push_back(Get<int16_t>(header + kPrefsHeaderSize + t * kPrefsTableEntrySize));

    // The data file: the stored path, the companion the program was given, or the
    // file named like the structure beside it; a new structure's is made there.
    FindDataFileRequest request;
    request.structurePath = structurePath;
    request.storedPath = gDatabaseServices.ReadStoredDataFilePath(PseudoCurResFile());
    request.pendingPath = CompanionDataFile();
    request.optionKey = later.OptionKeyDown();
    request.createPending = justCreated;
    DataFileOpenOutcome outcome;
    int16_t err = -43;
    if (request.storedPath.empty() && request.pendingPath.empty() && !request.optionKey && !justCreated)
        err = OpenDataFile(DataFileNameFor(structurePath), false, &outcome);
    // A structure that never had a data file (none stored, none beside it) gets a new
    // one beside it; the chooser is for a data file that moved.
    if (err == -43 && request.storedPath.empty() && request.pendingPath.empty() && !request.optionKey)
        request.createPending = true;
    if (err == -43 || err == -50)
        err = FindAndOpenDataFile(request, &outcome);
    if (err != noErr) {
        if (err != kOpenRefused && err != kNotADataFile)
            later.ShowErrorAlert(err, 1);
        return Fail(err);
    }

    // The tables in memory, each with its field table.
    for (int16_t t = 1; t <= tables; ++t) {
        Handle fa = LoadFieldTable(fieldTables[size_t(t - 1)], t);
        if (fa == nullptr) {
            later.ShowErrorAlert(-192, 3);
            return Fail(-192);
        }
        TableEntries().push_back(TableEntry { fa, nullptr, 0 });
    }
    // Tables the structure has beyond the data file's get their directory entries.
    if (int16_t e = SetDataFileTableCount(tables); e != noErr) {
        later.ShowErrorAlert(e, 1);
        return Fail(e);
    }
    const std::function<int16_t()> steps[] = { later.LoadMenuBars, later.LoadChoiceLists, later.StartCompilerHost,
                                                later.LoadPlugins };
    for (const auto& step : steps)
        if (int16_t e = step(); e != noErr)
            return Fail(e);
    later.OpenDataLog();
    later.StartWebServer();
    if (!later.LaunchCacheManager())
        return Fail(-108);
    later.StartBackupScheduler();
    gDataOpen = true;
    SetLastError(noErr);
    return noErr;
}

void CloseDatabaseData()
{
    if (!gDataOpen && !DataFileIsOpen() && TableEntries().empty())
        return;
    // Closing writes nothing: what is saved but still in the cache goes out first.
    if (DataFileIsOpen())
        RequestCacheFlush(true);
    CloseStructureAfterFailure();
}

bool OpenStructureWithData(const std::string& structurePath)
{
    CloseDatabaseData();
    if (!LeastOpenStructure(structurePath))
        return false;
    if (OpenDatabaseData(structurePath, false) != noErr) {
        const OSErr kept = LastError();
        LeastCloseStructure();
        SetLastError(kept);
        return false;
    }
    return true;
}

bool CreateStructureWithData(const std::string& structurePath)
{
    CloseDatabaseData();
    if (!LeastCreateStructure(structurePath))
        return false;
    const int16_t ref = PseudoCurResFile();
    if (!CreateStructureResources(ref) || OpenDatabaseData(structurePath, true) != noErr) {
        const OSErr kept = LastError();
        LeastCloseStructure();
        SetLastError(kept);
        return false;
    }
    return true;
}

void CloseStructureWithData()
{
    CloseDatabaseData();
    LeastCloseStructure();
}

void InstallDatabaseOpen()
{
    gDatabaseServices.OpenStructure = OpenStructureWithData;
    gDatabaseServices.CreateStructure = CreateStructureWithData;
    gDatabaseServices.CloseStructure = CloseStructureWithData;
}
