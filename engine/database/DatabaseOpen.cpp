#include "app/HelpMenu.h"
#include "engine/database/DatabaseOpen.h"

#include "app/DatabaseSettings.h"
#include "app/EventLog.h"
#include "app/OpenDatabaseDialog.h"
#include "app/RecentDatabases.h"
#include "app/ProcessEvents.h"
#include "framework/windows/EventServices.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/StartupDatabase.h"
#include "app/PasswordHash.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "engine/database/ChoiceListDirectory.h"
#include "engine/database/CurrentSelections.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/DataFile.h"
#include "engine/database/DatabasePreferences.h"
#include "engine/database/FlushUndo.h"
#include "engine/database/StructureConversion.h"
#include "host/Files.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexBuild.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "engine/services/EngineServices.h"
#include "framework/files/FileTypeTable.h"
#include "framework/memory/LastError.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/KeyState.h"
#include "host/DialogProvider.h"
#include "host/Settings.h"
#include "storage/OpenResFileOrCompanion.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"

#include <filesystem>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Subtables nest at most this deep; a deeper chain is a damaged structure.
constexpr int kMaxSubtableDepth = 8;

constexpr int16_t kOpenMessages = 400;
constexpr int16_t kCompiledMessages = 164;
constexpr int16_t kConversionMessages = 1012;
constexpr int16_t kEngineMessages = 91;
constexpr int16_t kFolderNames = 10135;
constexpr int16_t kMainUserProcess = 1;

constexpr ResType kVersionWindowType = "VE7Q"_os;
constexpr ResType kComparisonType = "cmps"_os;
constexpr ResType kVariablesType = "VART"_os;
constexpr ResType kCodeType = "CC7Q"_os;
constexpr ResType kLookType = "Look"_os;
constexpr ResType kMenuFlagsDoneType = "VLFG"_os;
constexpr ResType kMenuType = "MEN4"_os;
constexpr ResType kPackedMenusType = "ME7Q"_os;
// A resource in a form this program does not read.
constexpr int16_t kUnreadableResource = -199;
constexpr ResType kMethodsType = "TP7Q"_os;
constexpr ResType kPropertiesType = "DBPR"_os;
constexpr ResType kLayoutCacheType = "LAYC"_os;
constexpr ResType kSchedulerType = "schd"_os;
constexpr ResType kFontsType = "xfon"_os;
constexpr ResType kCopiedEntriesType = "CPEL"_os;

constexpr int32_t kFaFormList = 4; // 'TF7Q' id of the field table's form list
constexpr int32_t kMenuHeader = 24;
constexpr int32_t kMenuItemSize = 86;
constexpr int32_t kMenuItemFlags = 64;
constexpr uint16_t kMenuItemNoValidation = 0x0040;
constexpr int32_t kPropertiesSize = 20;
constexpr int32_t kCopiedEntrySize = 64;

template <typename T> T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void Put(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

std::vector<uint8_t> ResourceBytes(ResType type, int16_t id)
{
    Handle h = PseudoGetResource(type, id, true);
    if (h == nullptr)
        return {};
    const int32_t size = TbHandleGetSize(h);
    return size > 0 ? std::vector<uint8_t>(Bytes(h), Bytes(h) + size) : std::vector<uint8_t>();
}

// Adds a resource of the structure, or replaces the bytes of the one there.
OSErr PutResourceBytes(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
{
    if (Handle h = PseudoGetResource(type, id, true)) {
        TbHandleSetSize(h, int32_t(bytes.size()));
        if (TbHandleGetSize(h) != int32_t(bytes.size()))
            return -108;
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        return PseudoChangedResource(h);
    }
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h == nullptr)
        return -108;
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    const OSErr e = PseudoAddResource(h, type, id);
    if (e != noErr)
        TbHandleDispose(h);
    return e;
}

// A 32-bit setting of the structure (host order once read), or its default.
int32_t StructureLong(ResType type, int16_t id, int32_t fallback)
{
    Handle h = PseudoGetResource(type, id, true);
    return h != nullptr && TbHandleGetSize(h) >= 4 ? Get<int32_t>(Bytes(h)) : fallback;
}

void PutStructureLong(ResType type, int16_t id, int32_t value)
{
    std::vector<uint8_t> bytes(4);
    Put<int32_t>(bytes.data(), value);
    PutResourceBytes(type, id, bytes);
}

// The ids of every resource of a type in the structure file.
std::vector<int16_t> ResourceIds(ResType type)
{
    std::vector<int16_t> ids;
    const int16_t count = PseudoCount1Resources(type, true);
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = PseudoGet1IndResource(type, i);
        int16_t id = 0;
        ResType t = 0;
        if (h != nullptr && PseudoGetResInfo(h, &id, &t) == noErr)
            ids.push_back(id);
    }
    return ids;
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
    const int16_t count = Get<int16_t>(Bytes(resource));
    if (count < 0 || size < kFieldArrayHeader + count * kFieldDescriptorSize)
        return nullptr;
    // Each field table comes with its form list.
    if (PseudoGetResource(kTableFormsResType, Get<int16_t>(Bytes(resource) + kFaFormList), true) == nullptr)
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
        Put<uint32_t>(FieldDescriptorAt(fa, f) + kFdSubtable, TbHandleTo32(sub));
    }
    ComputeFieldOffsets(fa);
    return fa;
}

int16_t FieldCount(Handle fa)
{
    return fa != nullptr && TbHandleGetSize(fa) >= kFieldArrayHeader ? Get<int16_t>(Bytes(fa)) : 0;
}

// Every field of a field array and of its subtables, depth first.
template <typename F> void ForEachField(Handle fa, const F& visit, int depth = 0)
{
    if (fa == nullptr || depth > kMaxSubtableDepth)
        return;
    for (int16_t f = 1; f <= FieldCount(fa); ++f) {
        uint8_t* d = FieldDescriptorAt(fa, f);
        if (d == nullptr)
            continue;
        visit(d);
        if (d[kFdType] == kFieldSubtable)
            ForEachField(TbHandleFrom32(Get<uint32_t>(d + kFdSubtable)), visit, depth + 1);
    }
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
    DatabaseContext& c = TheDatabaseContext();
    if (c.tableRecords != nullptr) {
        TbHandleDispose(c.tableRecords);
        c.tableRecords = nullptr;
    }
    c.formLists.clear();
}

void CloseResourcesFile()
{
    DatabaseContext& c = TheDatabaseContext();
    if (c.resourcesRef != -1) {
        TbResFileClose(c.resourcesRef);
        c.resourcesRef = -1;
    }
}


std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PString(const uint8_t* p, size_t room)
{
    const size_t n = std::min<size_t>(p[0], room - 1);
    return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// The default look; 255 (made when there is none) is the program's default.
int16_t LookByte()
{
    std::vector<uint8_t> look = ResourceBytes(kLookType, 128);
    if (look.empty()) {
        look = { 255 };
        PutResourceBytes(kLookType, 128, look);
    }
    return look[0] == 255 ? int16_t(-1) : int16_t(look[0]);
}

// --- Steps before the data file --------------------------------------------------

// The structure holds compiled code ('VART' 0) and, beside it, interpreted code.
void ReadStructureKind(DatabaseContext& c)
{
    c.fileType = GetTypeForExtension(GetExtensionOfName(c.structureName));
    c.fileCreator = "7Q06"_os;
    const StructureCodeKind code = ReadStructureCodeKind();
    c.compiled = code.compiled;
    c.hasInterpretedCode = code.interpreted;
}

// A structure of a format this program does not convert: the user is asked as for a
// conversion, then told it cannot be done, and nothing is written.
int16_t RefuseConversion(DatabaseContext& c)
{
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    c.converting = true;
    if (s.ConfirmStructureConversion())
        s.ShowMessage(kConversionMessages, 26);
    c.converting = false;
    return kStructureRefused;
}

void ReadStructureSettings(DatabaseContext& c)
{
    for (int i = 0; i < 2; ++i) {
        Str255 name = { 0 };
        GetIndexedString(name, kFolderNames, int16_t(i + 1));
        c.folderNames[i] = PString(name, sizeof name);
    }
    const std::vector<uint8_t> version = ResourceBytes(kStructureVersionResType, kStructureVersionId);
    c.structureVersion = version.size() >= 2 ? uint16_t(version[0] << 8 | version[1]) : 0;
    c.comparison = StructureLong(kComparisonType, -1, 0);
    c.storedComparison = StructureLong(kComparisonType, -2, 0);
    c.comparisonChanged = c.comparison != c.storedComparison;
}

// What identifies a user of the open structure beyond its number: its name and its
// password hash (a salt of its own), or that the structure has no passwords. Empty
// when the user is not the structure's own.
std::string CheckedUserIdentity(int16_t user)
{
    VSecurityManager* m = TheSecurityManager();
    if (m == nullptr)
        return {};
    // Without passwords every log-in is free: the structure's state is the identity.
    if (m->Provider() == nullptr || m->Provider()->HasNoPasswords())
        return std::string("\0no passwords ", 14) + std::to_string(user);
    VSecurityProvider_7Q* own = m->OwnProvider();
    Handle record = own != nullptr ? own->UserRecord(user) : nullptr;
    if (record == nullptr || TbHandleGetSize(record) < 5)
        return {};
    const uint8_t* r = Bytes(record);
    std::string identity(reinterpret_cast<const char*>(r + 5), std::min<size_t>(r[4], size_t(TbHandleGetSize(record) - 5)));
    if (const PasswordHash* hash = own->HashOf(user)) {
        identity.push_back(char(hash->kind));
        identity.append(reinterpret_cast<const char*>(hash->salt.data()), hash->salt.size());
        identity.append(reinterpret_cast<const char*>(hash->key.data()), hash->key.size());
    }
    return identity;
}

// A reopen of the structure whose user logged in: every process goes on as that user,
// now through the new security provider. False when the user no longer exists or is
// not the same user (another file put in the structure's place).
bool KeepCheckedUser(int16_t user, const std::string& identity)
{
    VSecurityManager* m = TheSecurityManager();
    if (m == nullptr || user < 0 || identity.empty() || CheckedUserIdentity(user) != identity)
        return false;
    VSecurityToken* t = m->GetToken(user, nullptr);
    if (t == nullptr)
        return false;
    const bool kept = m->SetCurrentToken(t, true);
    t->Release();
    return kept;
}

bool UnattendedOpen() { return &DialogProviderInUse() == &DialogScript() && DialogScript().Pending() == 0; }

bool ConversionSetting(const char* name)
{
    SettingsStore store(SettingsStore::UserFilePath());
    uint32_t value = 0;
    return store.GetUint32("SOFTWARE\\7Q\\Conversion", name, value) == SettingsStatus::Ok && value == 1;
}

// A structure to convert: of the older resource format, of header format 9, or of the
// oldest file type with a header that is not current yet (a conversion that ended
// before its file type was set must not run again).
bool NeedsConversion(const DatabaseContext& c, bool olderResourceFormat, StructureConversionRequest& request)
{
    const std::vector<uint8_t> header = ResourceBytes(kPrefsResType, 0);
    const int16_t format = header.size() > size_t(kPrFormat) ? header[kPrFormat] : -1;
    request = StructureConversionRequest {};
    request.structureRef = c.structureRef;
    request.structurePath = c.structurePath;
    request.resourcesPath = StructureResourcePath(c.structurePath);
    request.olderResourceFormat = olderResourceFormat;
    uint32_t type = 0, creator = 0;
    const bool typed = HostReadAfpInfo(request.resourcesPath, type, creator) == 0;
    const bool oldestType = typed && (type == kOldestStructureType || type == kOldestSubstructureType);
    if (oldestType && format == kCurrentStructureFormat) {
        HostWriteAfpInfo(request.resourcesPath, "BAS5"_os, "7Q06"_os);
        return olderResourceFormat;
    }
    request.oldest = oldestType && format != -1;
    request.olderHeader = format == kConvertibleStructureFormat || request.oldest;
    // A file of the older release is converted with what it holds: a header this
    // program neither reads nor converts is refused by the header check, the file as it was.
    return request.olderHeader || (olderResourceFormat && format == kCurrentStructureFormat);
}

// The log-in of the Designer or the Administrator, then the conversion.
int16_t ConvertOpenStructure(DatabaseContext& c, const StructureConversionRequest& request)
{
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    PseudoUseResFile(c.structureRef);
    LogInStructureUser(false);
    VSecurityManager* m = TheSecurityManager();
    VSecurityToken* token = CurrentToken();
    if (m == nullptr || token == nullptr || !m->IsDesignerOrAdministrator()) {
        s.ShowMessage(kConversionMessages, 23);
        return kStructureRefused;
    }
    c.usersChecked = true;
    c.checkedUser = token->User();
    c.checkedIdentity = CheckedUserIdentity(c.checkedUser);
    const int16_t e = ConvertStructure(request);
    PseudoUseResFile(c.structureRef);
    return e;
}

// The checks of the table names and the header (format, version, flags, check
// value) with the log-in: 0 to go on, else the error that ends the open.
int16_t CheckStructureHeader(DatabaseContext& c, bool create)
{
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    Handle names = PseudoGetResource(kTableNamesResType, 0, true);
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    int16_t error = names == nullptr ? kNoStructureHeader : int16_t(noErr);
    const bool header = prefs != nullptr && TbHandleGetSize(prefs) >= kPrefsHeaderSize;
    uint8_t format = header ? Bytes(prefs)[kPrFormat] : 0;
    if (header && error == noErr && format == kCurrentStructureFormat) {
        if (c.structureVersion != 0 && c.structureVersion < kOldestOpenableVersion) {
            s.ShowMessage(kOpenMessages, 17);
            return kNoStructureHeader;
        }
        uint16_t flags = Get<uint16_t>(Bytes(prefs) + kPrFlags);
        if (flags & kPrFlagCommandNames) {
            if (!s.Confirm(kOpenMessages, 9))
                return kNoStructureHeader;
            flags = uint16_t(flags & ~kPrFlagCommandNames);
            Put<uint16_t>(Bytes(prefs) + kPrFlags, flags);
            PseudoChangedResource(prefs);
        }
        if (PseudoGetResource(kLookType, 128, true) == nullptr)
            PutResourceBytes(kLookType, 128, { 3 });
        if (!c.usersChecked || !KeepCheckedUser(c.checkedUser, c.checkedIdentity))
            LogInStructureUser(create);
        c.usersChecked = true;
    } else if (header && error == noErr) {
        // An older version: only the Designer or the Administrator, in a process that
        // may design, could have it converted.
        LogInStructureUser(create);
        c.usersChecked = true;
        VSecurityManager* m = TheSecurityManager();
        const bool mayConvert = m == nullptr || m->IsDesignerOrAdministrator();
        if (!mayConvert) {
            s.ShowMessage(kConversionMessages, 23);
            return kNoStructureHeader;
        }
        // Formats 10 to 14 take the current header, then the settings the older header
        // held; anything else is not converted here.
        const int16_t upgraded = format < 10 || c.olderRelease ? int16_t(-1) : s.UpgradeStructureHeader(true);
        if (upgraded < 0)
            return RefuseConversion(c);
        if (upgraded == 0)
            return kNoStructureHeader;
        if (ConvertStructureSettings(false) != noErr)
            return kNoStructureHeader;
        prefs = PseudoGetResource(kPrefsResType, 0, true);
        if (prefs == nullptr || TbHandleGetSize(prefs) < kPrefsHeaderSize)
            return kNoStructureHeader;
    }
    if (!header || error != noErr) {
        s.ShowMessage(kOpenMessages, 1);
        if (error == kStructureReadOnly) {
            s.ShowErrorAlert(error, 1);
            return error;
        }
        return kNoStructureHeader;
    }
    if (c.abortRequested)
        return kNoStructureHeader;
    if (Get<int16_t>(Bytes(prefs) + kPrCheckValue) != kStructureCheckValue) {
        s.ShowErrorAlert(kBadStructureHeader, 1);
        return kBadStructureHeader;
    }
    return noErr;
}

// --- Steps after the data file ---------------------------------------------------

// The menu items' no-validation flag is cleared once in a structure's life.
void UpgradeMenuFlags()
{
    if (StructureLong(kMenuFlagsDoneType, -2, 0) != 0)
        return;
    for (int16_t id : ResourceIds(kMenuType)) {
        Handle menu = PseudoGetResource(kMenuType, id, true);
        if (menu == nullptr)
            continue;
        const int32_t size = TbHandleGetSize(menu);
        const int32_t count = size >= 2 ? Get<int16_t>(Bytes(menu)) : 0;
        bool changed = false;
        for (int32_t i = 0; i < count && kMenuHeader + (i + 1) * kMenuItemSize <= size; ++i) {
            uint8_t* flags = Bytes(menu) + kMenuHeader + i * kMenuItemSize + kMenuItemFlags;
            const uint16_t v = Get<uint16_t>(flags);
            if (v & kMenuItemNoValidation) {
                Put<uint16_t>(flags, uint16_t(v & ~kMenuItemNoValidation));
                changed = true;
            }
        }
        if (changed)
            PseudoChangedResource(menu);
    }
    PutStructureLong(kMenuFlagsDoneType, -2, 1);
}

bool BuildTableRuntimeRecords(int16_t tables)
{
    DatabaseContext& c = TheDatabaseContext();
    c.tableRecords = TbHandleNew((tables + 1) * kTableRuntimeRecordSize);
    if (c.tableRecords == nullptr)
        return false;
    std::memset(*c.tableRecords, 0, size_t(tables + 1) * kTableRuntimeRecordSize);
    for (int16_t t = 1; t <= tables; ++t) {
        uint8_t* r = TableRuntimeRecord(t);
        Put<int32_t>(r + kTrLiveRecords, -1);
        Put<int32_t>(r + kTrStart8, 9000);
        Put<int16_t>(r + kTrStart9, 1);
        Put<int16_t>(r + kTrStart10, 10);
    }
    return true;
}

// The records follow the engine's tables: their field arrays, record maps and methods.
void FillTableRuntimeRecords()
{
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        uint8_t* r = TableRuntimeRecord(t);
        const TableEntry& e = TableEntries()[size_t(t - 1)];
        if (r == nullptr)
            continue;
        Put<uint32_t>(r + kTrFieldArray, TbHandleTo32(e.fieldArray));
        Put<uint32_t>(r + kTrRecordMap, TbHandleTo32(e.recordMap));
        Put<int16_t>(r + kTrTriggerMethod, e.fieldArray ? Get<int16_t>(Bytes(e.fieldArray) + kFaTrigger) : 0);
    }
}

// Fields of the tables that relations point to carry the target mark, and only those.
// Inside a subtable the mark is the structure's own choice, which no relation can
// name: a relation into the subtable finds its subrecords through that field, so it
// stays.
void MarkRelationTargets()
{
    const int16_t tables = int16_t(TableEntries().size());
    for (const TableEntry& e : TableEntries())
        for (int16_t f = 1; f <= FieldCount(e.fieldArray); ++f)
            if (uint8_t* d = FieldDescriptorAt(e.fieldArray, f))
                Put<uint16_t>(d + kFdFlags, uint16_t(Get<uint16_t>(d + kFdFlags) & ~kFieldFlagRelationTarget));
    for (const TableEntry& e : TableEntries())
        ForEachField(e.fieldArray, [tables](uint8_t* d) {
            if (d[kFdType] == kFieldSubtable)
                return;
            const int16_t table = Get<int16_t>(d + kFdRelatedTable);
            const int16_t field = Get<int16_t>(d + kFdRelatedField);
            if (table < 1 || table > tables || field < 1)
                return;
            uint8_t* target = FieldDescriptorAt(TableEntries()[size_t(table - 1)].fieldArray, field);
            if (target == nullptr)
                return;
            uint16_t flags = uint16_t(Get<uint16_t>(target + kFdFlags) | kFieldFlagRelationTarget);
            // Under referential integrity the key of a one record cannot change, and the
            // target carries the integrity mark. The mark shares its bit with automatic
            // loading, so a target that holds a relation of its own keeps that
            // relation's own choice: it must not start loading and saving its related
            // records unasked.
            if ((Get<uint16_t>(d + kFdFlags) & kFieldFlagDeletionControl) && target[kFdType] != kFieldSubtable) {
                flags = uint16_t(flags & ~kFieldFlagModifiable);
                if (Get<int16_t>(target + kFdRelatedTable) == 0)
                    flags = uint16_t(flags | kFieldFlagAutoOne);
            }
            Put<uint16_t>(target + kFdFlags, flags);
        });
}

// 'DBPR' 0 of 20 bytes (new words 0xFFFF) and 'LE7Q' 0 of at least 10; every cached
// layout goes. Answers the choice lists' 'EN7Q' ids.
std::vector<int16_t> RepairDatabaseResources()
{
    std::vector<uint8_t> properties = ResourceBytes(kPropertiesType, 0);
    if (properties.size() < size_t(kPropertiesSize)) {
        properties.resize(kPropertiesSize, 0xFF);
        PutResourceBytes(kPropertiesType, 0, properties);
    }
    std::vector<uint8_t> lists = ResourceBytes(kChoiceDirectoryType, 0);
    if (lists.size() < size_t(kListsMinimum)) {
        lists.assign(kListsNew, 0);
        PutResourceBytes(kChoiceDirectoryType, 0, lists);
    }
    for (int16_t id : ResourceIds(kLayoutCacheType))
        PseudoRemoveResourceByID(kLayoutCacheType, id, true);
    return ChoiceDirectoryNumbers(lists.data(), int32_t(lists.size()));
}

// 'CPEL' 0 copied, each 64-byte entry ending in a word of -1.
void CopyEntries(DatabaseContext& c)
{
    c.copiedEntries = ResourceBytes(kCopiedEntriesType, 0);
    c.copiedEntries.resize(c.copiedEntries.size() / kCopiedEntrySize * kCopiedEntrySize);
    for (size_t at = 0; at < c.copiedEntries.size(); at += kCopiedEntrySize)
        Put<int16_t>(c.copiedEntries.data() + at + kCopiedEntrySize - 2, -1);
}

// Settings of an open database, handed to the network component and kept.
void ReadOpenSettings(DatabaseContext& c)
{
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    c.defaultUser = StructureLong("dusr"_os, -1, 0);
    c.userMode = StructureLong("umod"_os, -1, 0);
    c.clientRegistration = StructureLong("creg"_os, -1, 0);
    c.autoReconnect = StructureLong("AUre"_os, -1, 0) != 0;
    c.formGeneration = StructureLong("afgn"_os, -1, 2);
    c.useStoredFolder = StructureLong("tmpm"_os, -1, 0) != 0;
    const std::vector<uint8_t> folder = ResourceBytes("tmpf"_os, -1);
    c.storedFolder = folder.empty() ? std::string() : PString(folder.data(), folder.size());
    s.LoadWebSettings();
    if (c.autoReconnect)
        s.NetSetReconnection(true);
    s.NetSetAddressTable(AddressRuleTexts(ReadAddressRules()));
    s.NetSetPublicationName(ReadPublicationName());
    s.NetSetBroadcast(ReadPublicationOption() != 0);
    c.serverPort = StructureLong("SEpo"_os, -1, kDefaultServerPort);
    s.NetSetServerPort(c.serverPort);
    s.CreateProcInfoManager();
    // A stored folder for documents, when it names one (a file "a" in it that exists
    // or not: only the folder counts).
    if (c.useStoredFolder && c.storedFolder.size() > 1) {
        std::string path = c.storedFolder;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            c.defaultFolder = path;
    }
}

// Tables queued for rebuilding their indexes: the cache manager builds them while
// the open waits (the user may stop waiting with Esc).
void WaitForIndexRebuild()
{
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    // Only a process can wait, and only for a cache manager that runs.
    if (CurrentProcessNumber() <= 0 || Sched().cacheManagerProcess == 0)
        return;
    while (gEngineDurability.IndexRequestsQueued() && !s.EscapePressed()) {
        const uint32_t start = gEngineLater.Ticks();
        do
            gEngineLater.Yield();
        while (gEngineLater.Ticks() - start < 120 && gEngineDurability.IndexRequestsQueued());
    }
}

int16_t OpenDataAndTables(DatabaseContext& c, bool create)
{
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    const uint8_t* header = Bytes(prefs);
    const int16_t tables = Get<int16_t>(header);
    if (tables < 0 || tables > kMaxStructureTables ||
        TbHandleGetSize(prefs) < kPrefsHeaderSize + tables * kPrefsTableEntrySize)
        return kNoStructureHeader;
    std::vector<int16_t> fieldTables;
    for (int16_t t = 0; t < tables; ++t)
        fieldTables.push_back(Get<int16_t>(header + kPrefsHeaderSize + t * kPrefsTableEntrySize));
    const uint16_t flags = Get<uint16_t>(header + kPrFlags);

    // The data file: the stored path, the companion the program was given, or the
    // file named like the structure beside it; a new structure's is made there.
    FindDataFileRequest request;
    request.structurePath = c.structurePath;
    request.storedPath = gDatabaseServices.ReadStoredDataFilePath(PseudoCurResFile());
    request.pendingPath = CompanionDataFile();
    request.newPath = TakeDataFileToCreate();
    request.optionKey = s.OptionKeyDown();
    // A data file a method asked to be made at this opening (CREATE DATA FILE): the
    // request is used once. A file that has come to be at that path in between is
    // never made over; the opening goes on as it would have.
    {
        bool asked = false;
        const std::string toCreate = ReadDataFileToCreate(PseudoCurResFile(), &asked);
        if (asked) {
            WriteDataFileToCreate(PseudoCurResFile(), std::string(), false);
            std::error_code ec;
            if (toCreate.empty() && request.newPath.empty())
                request.optionKey = true;
            else if (request.newPath.empty() && !std::filesystem::exists(std::filesystem::symlink_status(toCreate, ec)))
                request.newPath = toCreate;
        }
    }
    request.createPending = create;
    DataFileOpenOutcome outcome;
    int16_t err = -43;
    if (request.storedPath.empty() && request.pendingPath.empty() && request.newPath.empty() && !request.optionKey &&
        !create)
        err = OpenDataFile(DataFileNameFor(c.structurePath), false, &outcome);
    // A structure that never had a data file (none stored, none beside it) gets a new
    // one beside it; the chooser is for a data file that moved.
    if (err == -43 && request.storedPath.empty() && request.pendingPath.empty() && !request.optionKey)
        request.createPending = true;
    if (err == -43 || err == -50)
        err = FindAndOpenDataFile(request, &outcome);
    // Damaged at opening: the data of the last backup, then the file opened again.
    if (err != noErr && !outcome.damagedPath.empty()) {
        const std::string damaged = outcome.damagedPath;
        const int16_t restored = s.RestoreDamagedData(damaged);
        if (restored == 0) {
            outcome = DataFileOpenOutcome();
            err = OpenDataFile(damaged, false, &outcome);
        } else if (restored > 0) {
            err = restored;
        }
    }
    c.dataFileCreated = (request.createPending || !request.newPath.empty()) && err == noErr;
    // A data file made where the user chose is the structure's from now on.
    if (err == noErr && !request.newPath.empty())
        gDatabaseServices.WriteStoredDataFilePath(PseudoCurResFile(), request.newPath);
    if (err != noErr) {
        if (err != kOpenRefused && err != kNotADataFile)
            s.ShowErrorAlert(err, 1);
        return err;
    }
    // The data file names its structure: opening the data file alone finds it.
    {
        std::string stored;
        if (ReadStructurePathPreference(&stored) != 0 || stored != c.structurePath)
            WriteStructurePathPreference(c.structurePath);
    }

    if (!LoadStructureModules())
        return LastError() != noErr ? LastError() : kNoStructureHeader;
    PseudoUseResFile(c.structureRef);
    UpgradeMenuFlags();

    // The tables in memory: runtime records, then each table's field table. The list
    // never moves while the database is open: a table added later (StructureGrowth.h)
    // leaves every entry where processes that yielded hold it.
    TableEntries().reserve(size_t(kMaxStructureTables));
    if (!BuildTableRuntimeRecords(tables))
        return -108;
    for (int16_t t = 1; t <= tables; ++t) {
        Handle fa = LoadFieldTable(fieldTables[size_t(t - 1)], t);
        if (fa == nullptr) {
            s.ShowErrorAlert(-192, 3);
            c.abortRequested = true;
            return -192;
        }
        TableEntries().push_back(TableEntry { fa, nullptr, 0 });
        c.formLists.push_back(PseudoGetResource(kTableFormsResType, Get<int16_t>(Bytes(fa) + kFaFormList), true));
    }
    MarkRelationTargets();
    FillTableRuntimeRecords();
    // Indexes built in another order (or that the re-index question asked to
    // rebuild) are built again, and so are those the data file does not hold for
    // their fields; the open waits for them below.
    if (outcome.rebuildAllIndexes)
        QueueEveryIndexBuild();
    else
        QueueBuildsOfUnmatchedIndexes();

    // Tables the structure has beyond the data file's get their directory entries;
    // the comparison setting stays what it was when the structure opened.
    const int32_t comparison = c.comparison;
    if (int16_t e = SetDataFileTableCount(tables); e != noErr) {
        s.ShowErrorAlert(e, 1);
        return e;
    }
    PutStructureLong(kComparisonType, -1, comparison);

    s.CreateXmlManager();
    Handle methods = PseudoGetResource(kMethodsType, 0, true);
    if (methods == nullptr) {
        s.ShowErrorAlert(-192, 6);
        return -192;
    }
    s.FinishModuleSetUp();
    // Menus still in the packed form of old structures would first be unpacked into
    // bars and menus; that form is not readable here, so such a structure is refused
    // with its menus as they are rather than opened without them.
    if (PseudoGetResource(kPackedMenusType, 0, true) != nullptr) {
        s.ShowErrorAlert(kUnreadableResource, 5);
        return kUnreadableResource;
    }
    if (int16_t e = s.LoadMenuBars(); e != noErr) {
        s.ShowErrorAlert(e, 5);
        return e;
    }
    const std::vector<int16_t> lists = RepairDatabaseResources();
    if (int16_t e = s.LoadChoiceLists(lists); e != noErr)
        return e;
    c.printTitleSetting = (flags & kPrFlagPrintTitle) ? 50 : 0;
    s.AllocateTableContexts(tables);
    // The main process's selections exist from the open on, not from first use.
    if ((CurrentProcessNumber() > 0 && !AllocateProcessSelections(CurrentProcessNumber())) ||
        !AllocateProcessSelections(kMainUserProcess))
        return -108;

    c.look = LookByte();
    s.SelectLook(c.look);
    s.ApplySchedulerSettings(ResourceBytes(kSchedulerType, 1));
    s.ApplyFontSettings(ResourceBytes(kFontsType, 0));
    // Native code never runs: every structure that got this far runs interpreted.
    if (int16_t e = s.StartCompilerHost(); e != noErr)
        return e;
    s.CreateDesignManagers();
    CopyEntries(c);
    if (int16_t e = s.LoadPlugins(); e != noErr) {
        s.QuitApplication();
        return e;
    }
    s.ReloadBreakpoints();
    s.LoadLookSettings();
    s.ResetFormWizard();
    c.pluginSetting = StructureLong("TRHE"_os, -1, 0);
    s.InitialisePlugins(c.pluginSetting);
    c.windowOffset = StructureLong("offs"_os, 0, 0);
    s.SetWindowOffset(c.windowOffset);
    s.OpenDataLog();
    // What the open changed in the data file (new tables' directory entries) or left
    // in the cache goes out now, not at the next period. With a cache manager running
    // the opener writes it itself: waiting for the manager would hang the open while
    // the manager cannot flush (blocked on what the opener holds, or past its loop).
    if (CacheFlush().cacheDirty || TheDataFile().directoryChanged) {
        MarkCacheDirty();
        if (Sched().cacheManagerProcess != 0)
            RequestCacheFlush(true);
        else // due as soon as the cache manager first looks
            CacheFlush().lastFlushTicks = TbTicksGet() - FlushPeriodTicks() - 5000u;
    }
    WaitForIndexRebuild();

    ReadOpenSettings(c);
    s.StartWebServer();
    if (!s.LaunchCacheManager())
        return -108;
    s.ReplaceStructureLists();
    s.StartBackupScheduler();
    s.OpenBackupJournal();
    // What the open set right goes to the structure file now.
    if (PseudoIsResFileWritable(c.structureRef))
        PseudoUpdateResFile(c.structureRef);
    return noErr;
}

} // namespace

DatabaseContext& TheDatabaseContext()
{
    static DatabaseContext context;
    return context;
}

DatabaseOpenServices& TheDatabaseOpenServices()
{
    static DatabaseOpenServices services;
    return services;
}

uint8_t* TableRuntimeRecord(int16_t table)
{
    Handle h = TheDatabaseContext().tableRecords;
    if (h == nullptr || table < 1 || (table + 1) * kTableRuntimeRecordSize > TbHandleGetSize(h))
        return nullptr;
    return Bytes(h) + table * kTableRuntimeRecordSize;
}

Handle LoadFieldTable(int16_t resourceId, int16_t table) { return LoadFieldTableAt(resourceId, table, 0); }

std::string SiblingFileSpec(const std::string& structurePath, const std::string& extension)
{
    std::string name = NameOf(structurePath);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot + 5 >= name.size())
        name.resize(dot);
    const std::string folder = FolderOf(structurePath);
    return (folder == "/" ? std::string() : folder) + "/" + name + "." + extension;
}

bool IsFileReadOnly(const std::string& structurePath, bool companion)
{
    const std::string path = companion ? SiblingFileSpec(structurePath, "RSR") : structurePath;
    // Writability is asked by opening for writing; nothing is written to find out.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno != ENOENT;
    ::close(fd);
    return false;
}

int16_t OpenStructureResourceFile(const std::string& structurePath, int8_t permission)
{
    TbFileSpec spec {};
    if (TbFileSpecFromPath(structurePath.c_str(), &spec) != noErr)
        return -1;
    const int16_t current = TbResFileGetCurrent();
    const int16_t ref = OpenResFileOrCompanion(spec, permission);
    // The open made it current; the program's own files stay first in the chain.
    if (ref != -1 && current != -1)
        TbResFileSetCurrent(current);
    return ref;
}

bool CheckStructureVersionWindow()
{
    DatabaseContext& c = TheDatabaseContext();
    if (c.resourcesRef == -1)
        return true;
    const int16_t current = TbResFileGetCurrent();
    TbResFileSetCurrent(c.resourcesRef);
    Handle window = TbResourceGetFromCurrentFile(kVersionWindowType, 128);
    if (current != -1)
        TbResFileSetCurrent(current);
    if (window == nullptr || TbHandleGetSize(window) < 4)
        return true;
    // Stored big-endian, as the toolbox layer's resources are.
    const uint8_t* w = Bytes(window);
    const int16_t lowest = int16_t(w[0] << 8 | w[1]);
    const int16_t highest = int16_t(w[2] << 8 | w[3]);
    if (kProgramVersionNumber >= lowest && kProgramVersionNumber <= highest)
        return true;
    TheDatabaseOpenServices().ShowMessage(kOpenMessages, 10);
    SetLastError(kStructureRefused);
    return false;
}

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
    CloseResourcesFile();
    TheDatabaseContext().open = false;
    SetLastError(kept);
}

namespace {

// A creation that got as far as making the structure's files: a failure after that
// removes them (and the data file), so that nothing of a half-made database stays.
bool gCreationMadeFiles = false;

void RemoveCreatedFiles(const std::string& structurePath)
{
    for (const std::string& path :
         { DataFileNameFor(structurePath), StructureResourcePath(structurePath), structurePath })
        ::unlink(path.c_str());
}

int16_t OpenStructureSteps(const std::string& structurePath, bool create)
{
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    DatabaseContext& c = TheDatabaseContext();
    // The open flags start again, but a reopen of the structure the user logged in to
    // does not ask again.
    VSecurityToken* token = CurrentToken();
    const bool reopen = !create && !c.checkedStructure.empty() && c.checkedStructure == structurePath && token;
    const int16_t user = reopen ? token->User() : int16_t(-1);
    const std::string identity = reopen ? CheckedUserIdentity(user) : std::string();
    c = DatabaseContext {};
    c.usersChecked = reopen && !identity.empty();
    c.checkedUser = user;
    c.checkedIdentity = identity;
    c.structurePath = structurePath;
    c.structureName = NameOf(structurePath);
    c.defaultFolder = FolderOf(structurePath);

    // The structure file, its kind, and an older format that would need converting.
    int16_t err = OpenStructureFile(structurePath, create);
    bool olderResourceFormat = false;
    if (err == kStructureRefused && !create) {
        err = OpenOlderStructureFile(structurePath);
        olderResourceFormat = err == noErr;
    }
    c.olderRelease = olderResourceFormat;
    gCreationMadeFiles = create && err == noErr;
    if (err == noErr) {
        c.structureRef = PseudoCurResFile();
        if (create && !CreateStructureResources(c.structureRef))
            err = LastError() != noErr ? LastError() : int16_t(-1);
    }
    if (err == noErr)
        ReadStructureKind(c);
    if (err == kStructureRefused)
        err = RefuseConversion(c);
    if (err != noErr) {
        if (err != kStructureRefused && err != -128)
            s.ShowErrorAlert(err, 1);
        return err;
    }
    // An older structure: its users first, so that the log-in knows them.
    StructureConversionRequest conversion;
    if (!create && NeedsConversion(c, olderResourceFormat, conversion)) {
        c.converting = true;
        c.convertingOldest = conversion.oldest;
        if (int16_t e = conversion.olderHeader ? ConvertOlderUsers(conversion.oldest) : int16_t(noErr); e != noErr) {
            s.ShowMessage(kConversionMessages, kDamagedUsersMessage);
            return kStructureRefused;
        }
    }

    // The toolbox resource file, read-only when its companion cannot be written.
    c.resourcesReadOnly = IsFileReadOnly(structurePath, true);
    const int8_t permission = c.resourcesReadOnly ? kTbResPermRead : kTbResPermReadWrite;
    c.resourcesRef = OpenStructureResourceFile(structurePath, permission);
    PseudoUseResFile(c.structureRef);
    if (!CheckStructureVersionWindow())
        return kStructureRefused;

    if (!CreateStructureSecurity(create))
        return LastError() != noErr ? LastError() : kNoStructureHeader;
    PseudoUseResFile(c.structureRef);
    // Before the log-in a structure may be checked, never repaired (an older one is
    // converted first).
    if (!c.converting && s.MaintenanceRequested()) {
        const int16_t result = s.CheckStructure();
        if (result != noErr && result != -128)
            return result;
    }
    if (!s.MemoryBudgetMet()) {
        s.ShowMessage(kEngineMessages, 123);
        return -108;
    }
    if (c.converting) {
        conversion.resourcesRef = c.resourcesRef;
        if (int16_t e = ConvertOpenStructure(c, conversion); e != noErr)
            return e;
        c.converting = false;
    }
    ReadStructureSettings(c);
    // Native code cannot run here: compiled structures run their interpreted code,
    // and one that holds no other is refused.
    if (!StructureCodeKind{c.compiled, false, c.hasInterpretedCode}.RunsInterpreted()) {
        s.ShowMessage(kCompiledMessages, 7);
        return kNoStructureHeader;
    }
    if (int16_t e = CheckStructureHeader(c, create); e != noErr)
        return e;

    return OpenDataAndTables(c, create);
}

} // namespace

StructureCodeKind ReadStructureCodeKind()
{
    StructureCodeKind kind;
    kind.compiled = PseudoGetResource(kVariablesType, 0, true) != nullptr;
    kind.native = PseudoGetResource("MX86"_os, 0, true) != nullptr;
    kind.interpreted = PseudoCount1Resources(kCodeType, true) > 0;
    return kind;
}

int16_t OpenStructure(const std::string& structurePath, bool create)
{
    CloseDatabaseData();
    const int16_t error = OpenStructureSteps(structurePath, create);
    if (error != noErr) {
        // Nothing stays open: data file, tables, toolbox resource file, structure. What
        // the steps changed in a structure they refused is not written back.
        CloseStructureAfterFailure();
        LeastCloseStructureUnsaved();
        TheDatabaseContext().structureRef = -1;
        if (create && gCreationMadeFiles)
            RemoveCreatedFiles(structurePath);
        gCreationMadeFiles = false;
        SetLastError(error);
        return error;
    }
    TheDatabaseContext().open = true;
    TheDatabaseContext().checkedStructure = structurePath;
    SetLastError(noErr);
    TheDatabaseOpenServices().RebuildHelpMenu();
    return noErr;
}

void CloseDatabaseData()
{
    DatabaseContext& c = TheDatabaseContext();
    if (!c.open && !DataFileIsOpen() && TableEntries().empty() && c.resourcesRef == -1)
        return;
    // Closing writes nothing: what is saved but still in the cache goes out first.
    if (DataFileIsOpen()) {
        TheDatabaseOpenServices().CloseDataLog();
        RequestCacheFlush(true);
    }
    CloseStructureAfterFailure();
}

bool OpenStructureWithData(const std::string& structurePath)
{
    if (OpenStructure(structurePath, false) != noErr)
        return false;
    AddToRecentDatabases(structurePath);
    LogEvent(kEventDatabaseOpened, { EventArgument::Text(TheDatabaseContext().structureName) });
    return true;
}

bool CreateStructureWithData(const std::string& structurePath)
{
    if (OpenStructure(structurePath, true) != noErr)
        return false;
    AddToRecentDatabases(structurePath);
    LogEvent(kEventDatabaseOpened, { EventArgument::Text(TheDatabaseContext().structureName) });
    return true;
}

void CloseStructureWithData()
{
    CloseDatabaseData();
    LeastCloseStructure();
    TheDatabaseContext().structureRef = -1;
}

void InstallDatabaseOpen()
{
    gDatabaseServices.OpenStructure = OpenStructureWithData;
    gDatabaseServices.ReadDataFilePreference = [](const std::string& dataPath, const std::string& node) {
        return ReadClosedDataFilePreference(dataPath, node, node == kStructurePathNode);
    };
    gDatabaseServices.CreateStructure = CreateStructureWithData;
    gDatabaseServices.CloseStructure = CloseStructureWithData;
    gDatabaseServices.OpenDatabaseFiles = [] {
        std::vector<std::string> files;
        const std::string structure = LeastOpenStructurePath();
        if (structure.empty())
            return files;
        files.push_back(structure);
        files.push_back(StructureResourcePath(structure));
        if (DataFileIsOpen()) {
            for (const DataSegment7& s : TheDataFile().segments)
                if (!s.path.empty())
                    files.push_back(s.path);
            // The undo file holds copies of the data file's pages.
            std::error_code ec;
            if (const std::string undo = FlushUndoPath(TheDataFile().mainPath); std::filesystem::exists(undo, ec))
                files.push_back(undo);
        }
        return files;
    };
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    s.RebuildHelpMenu = BuildHelpMenu;
    s.ShowMessage = [](int16_t list, int16_t item) {
        Str255 text = { 0 };
        GetIndexedString(text, list, item);
        AlertDialog(text);
    };
    s.Confirm = [](int16_t list, int16_t item) { return ConfirmIndexedDialog(nullptr, list, item, nullptr, 0); };
    // Unattended (no dialog on screen, none scripted), the user's settings answer:
    // "AcceptConversion" = 1 under SOFTWARE\7Q\Conversion converts, and
    // "AcceptProblems" = 1 converts a structure whose check found problems too.
    s.ConfirmStructureConversion = [] {
        if (UnattendedOpen()) {
            const bool accepted = ConversionSetting("AcceptConversion");
            std::fprintf(stderr, "7Q: this structure is of an older format and must be converted to be opened. %s\n",
                         accepted ? "Converting it (setting AcceptConversion)."
                                  : "Not converted: set AcceptConversion = 1 under SOFTWARE\\7Q\\Conversion to convert it.");
            return accepted;
        }
        DialogVariables variables;
        return RunFormDialog("ConvertDatabase", variables).accepted;
    };
    s.ConfirmConversionProblems = [](const std::string& problems) {
        if (UnattendedOpen()) {
            std::string lines = problems;
            std::replace(lines.begin(), lines.end(), '\r', '\n');
            const bool accepted = ConversionSetting("AcceptProblems");
            std::fprintf(stderr, "7Q: checking the structure found:\n%s\n%s\n", lines.c_str(),
                         accepted ? "Converting it all the same (setting AcceptProblems)."
                                  : "Not converted: set AcceptProblems = 1 under SOFTWARE\\7Q\\Conversion to convert it all the same.");
            return accepted;
        }
        DialogVariables variables;
        variables["vmsg"] = problems;
        return RunFormDialog("ConvertConfirm", variables).accepted;
    };
    s.OptionKeyDown = [] { return IsOptionKeyDown(); };
    // The structure's scheduler settings replace the settings file's ('schd' 1, preset
    // 1 written there when it cannot be read).
    s.ApplySchedulerSettings = [](const std::vector<uint8_t>&) { ApplyStructureSchedulerSettings(); };
    // Esc (a key-down of character 27) among the process's own key-downs, each taken
    // from its queue as it is read.
    s.EscapePressed = [] {
        const int16_t n = CurrentProcessNumber();
        bool escape = false;
        while (!escape) {
            V7QEvent* key = PeekOrTakeProcessEvent(n, uint16_t(1u << kEventKeyDown), true);
            if (key == nullptr)
                break;
            escape = (key->Message() & 0xFF) == 27;
            V7QEvent::Release(key);
        }
        return escape;
    };
    // The command key held at open (byte 6, bit 7 of the key map) asks for maintenance.
    s.MaintenanceRequested = [] {
        uint8_t map[16] = { 0 };
        ReadKeyMap(map);
        return (map[6] & 0x80) != 0;
    };
}
