#include "engine/database/StructureConversion.h"

#include "app/VSecurityManager.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "host/Files.h"
#include "engine/services/DataFileDialogServices.h"
#include "host/Settings.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr const char* kConversionKey = "SOFTWARE\\7Q\\Conversion";
// The default of the setting: ten characters, as older structures kept it.
constexpr const char* kDefaultOlderUsersKey = "7Q-older-1";

constexpr ResType Type(const char (&s)[5])
{
    return (ResType(uint8_t(s[0])) << 24) | (ResType(uint8_t(s[1])) << 16) | (ResType(uint8_t(s[2])) << 8) |
           ResType(uint8_t(s[3]));
}

bool Exists(ResType type, int16_t id)
{
    Handle h = PseudoGetResource(type, id, true);
    return h != nullptr && *h != nullptr;
}

std::vector<uint8_t> Bytes(ResType type, int16_t id)
{
    Handle h = PseudoGetResource(type, id, true);
    if (h == nullptr || *h == nullptr)
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + TbHandleGetSize(h));
}

template <typename T>
std::vector<uint8_t> ValueBytes(T value)
{
    std::vector<uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

template <typename T>
T ReadValue(ResType type, int16_t id, T fallback)
{
    std::vector<uint8_t> b = Bytes(type, id);
    if (b.size() < sizeof(T))
        return fallback;
    T v;
    std::memcpy(&v, b.data(), sizeof v);
    return v;
}

constexpr int16_t kConversionMessages = 1012;
constexpr int16_t kOpenMessages = 400;
constexpr ResType kCodeType = 0x43433751;     // 'CC7Q'
constexpr ResType kMethodsType = 0x54503751;  // 'TP7Q'
constexpr ResType kMenuType = 0x4D454E34;     // 'MEN4'
constexpr ResType kFormType = 0x464F3751;     // 'FO7Q'
constexpr ResType kChoiceListType = 0x454E3751; // 'EN7Q'
constexpr ResType kToolboxInfoType = 0x494E3751; // 'IN7Q'
constexpr int32_t kMenuHead = 24;
constexpr int32_t kFormListHead = 6;
constexpr int32_t kOldSubtableId = kFdSubtable - 16; // the subtable's 'FI7Q' id in an older field
constexpr int32_t kOldFormId = 32 - 16;               // the form's 'FO7Q' id in an older entry
constexpr int kMaxSubtableDepth = 8;

// Problems of the check (items of list 1012).
enum : int16_t {
    kProblemHeader = 8,
    kProblemNames = 9,
    kProblemFields = 10,
    kProblemSubtable = 11,
    kProblemForms = 12,
    kProblemForm = 13,
    kProblemMethods = 14,
    kProblemMethod = 15,
    kProblemMenu = 16,
    kProblemChoiceList = 17,
};

std::vector<int16_t> Ids(ResType type)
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

int16_t Word(const std::vector<uint8_t>& b, size_t at)
{
    int16_t v = 0;
    if (at + 2 <= b.size())
        std::memcpy(&v, b.data() + at, 2);
    return v;
}

std::string PName(const uint8_t* p, size_t room)
{
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], room - 1));
}

// The stored code: an 8-byte head, a line count, then lines of a 16-bit size (at
// least 1) and their bytes, all inside the resource.
bool MethodCodeIsWellFormed(const std::vector<uint8_t>& b)
{
    if (b.size() < 10)
        return false;
    const int32_t count = std::abs(int32_t(Word(b, 8)));
    size_t at = 10;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t size = Word(b, at);
        if (at + 2 > b.size() || size < 1 || at + 2 + size_t(size) > b.size())
            return false;
        at += 2 + size_t(size);
    }
    return true;
}

OSErr Put(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
{
    return PseudoWriteResource(bytes.data(), int32_t(bytes.size()), type, id, 0);
}

class ConversionCheck {
public:
    explicit ConversionCheck(std::string* problems) : fProblems(problems) { }

    void Add(int16_t item, int32_t number, const std::string& name)
    {
        Str255 text = { 0 };
        GetIndexedString(text, kConversionMessages, item);
        std::string line(reinterpret_cast<const char*>(text + 1), text[0]);
        if (line.empty())
            line = "Problem " + std::to_string(item) + ": ^0 ^1";
        for (const auto& [marker, value] : { std::pair<std::string, std::string> { "^0", std::to_string(number) },
                                             std::pair<std::string, std::string> { "^1", name } }) {
            const size_t at = line.find(marker);
            if (at != std::string::npos)
                line.replace(at, 2, value);
        }
        if (!fProblems->empty())
            *fProblems += "\r";
        *fProblems += line;
        ++fCount;
    }

    // A table's field table and its subtables, in the older layout.
    void FieldTable(int16_t id, int16_t table, const std::string& name, int depth)
    {
        const std::vector<uint8_t> fields = Bytes(kFieldArrayResType, id);
        const int32_t count = Word(fields, 0);
        if (fields.size() < size_t(kFieldArrayHeader) || count < 0 || count > kMaxRecordFields ||
            fields.size() < size_t(kFieldArrayHeader) + size_t(count) * kOldFieldDescriptorSize) {
            Add(depth == 0 ? kProblemFields : kProblemSubtable, table, name);
            return;
        }
        for (int32_t f = 0; f < count; ++f) {
            const uint8_t* d = fields.data() + kFieldArrayHeader + f * kOldFieldDescriptorSize;
            if (d[16] != kFieldSubtable)
                continue;
            int16_t sub = 0;
            std::memcpy(&sub, d + kOldSubtableId, 2);
            if (depth + 1 >= kMaxSubtableDepth || PseudoGetResource(kFieldArrayResType, sub, true) == nullptr)
                Add(kProblemSubtable, table, name + "'" + PName(d, 16));
            else
                FieldTable(sub, table, name + "'" + PName(d, 16), depth + 1);
        }
        if (depth == 0)
            FormList(Word(fields, 4), table, name);
    }

    void FormList(int16_t id, int16_t table, const std::string& name)
    {
        const std::vector<uint8_t> forms = Bytes(kTableFormsResType, id);
        const int32_t count = Word(forms, 0);
        if (forms.size() < size_t(kFormListHead) || count < 0 ||
            forms.size() < size_t(kFormListHead) + size_t(count) * kOldFormEntrySize) {
            Add(kProblemForms, table, name);
            return;
        }
        for (int32_t f = 0; f < count; ++f) {
            const uint8_t* e = forms.data() + kFormListHead + f * kOldFormEntrySize;
            int16_t form = 0;
            std::memcpy(&form, e + kOldFormId, 2);
            if (form != 0 && PseudoGetResource(kFormType, form, true) == nullptr)
                Add(kProblemForm, form, name + "." + PName(e, 16));
        }
    }

    int32_t Count() const { return fCount; }

private:
    std::string* fProblems;
    int32_t fCount = 0;
};

} // namespace

std::string OlderUsersKey()
{
    SettingsStore store(SettingsStore::UserFilePath());
    std::string key;
    if (store.GetString(kConversionKey, "OlderUsersKey", key) != SettingsStatus::Ok || key.empty())
        key = kDefaultOlderUsersKey;
    return key.substr(0, 255);
}

void UnscrambleOlderUsers(uint8_t* data, size_t length, const std::string& key)
{
    if (key.empty())
        return;
    for (size_t i = 0; i < length; ++i)
        data[i] ^= uint8_t(key[i % key.size()]);
}

std::vector<uint8_t> WidenMethodTable(const uint8_t* old, size_t length)
{
    const size_t count = length / kOldMethodEntryBytes;
    std::vector<uint8_t> out(count * kMethodEntryBytes, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* from = old + i * kOldMethodEntryBytes;
        uint8_t* to = out.data() + i * kMethodEntryBytes;
        const uint8_t nameLength = std::min<uint8_t>(from[0], kOldTableNameBytes - 1);
        to[0] = nameLength;
        std::memcpy(to + 1, from + 1, nameLength);
        std::memcpy(to + 32, from + kOldTableNameBytes, kOldMethodEntryBytes - kOldTableNameBytes);
    }
    return out;
}

std::vector<uint8_t> WidenTableNames(const uint8_t* old, size_t length)
{
    const size_t count = length / kOldTableNameBytes;
    std::vector<uint8_t> out(count * kTableNameSize, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* from = old + i * kOldTableNameBytes;
        const uint8_t nameLength = std::min<uint8_t>(from[0], kOldTableNameBytes - 1);
        out[i * kTableNameSize] = nameLength;
        std::memcpy(out.data() + i * kTableNameSize + 1, from + 1, nameLength);
    }
    return out;
}

std::vector<uint8_t> RebuildStructureHeader(const uint8_t* old, size_t length)
{
    if (length < size_t(kPrefsHeaderSize))
        return {};
    int16_t tables = 0;
    std::memcpy(&tables, old, 2);
    if (tables < 0 || tables > kMaxStructureTables ||
        length < size_t(kPrefsHeaderSize) + size_t(tables) * kPrefsTableEntrySize)
        return {};
    const size_t size = size_t(kPrefsHeaderSize) + size_t(tables) * kPrefsTableEntrySize;
    std::vector<uint8_t> out(old, old + size);
    uint16_t flags = 0;
    std::memcpy(&flags, &out[2], 2);
    flags |= 0x20;
    std::memcpy(&out[2], &flags, 2);
    out[4] = uint8_t(kStructureFormat); // the format byte; +5 keeps the old version byte
    const int16_t check = 4444;
    std::memcpy(&out[10], &check, 2);
    const int16_t sixtyEight = 80;
    std::memcpy(&out[68], &sixtyEight, 2);
    return out;
}

int16_t ConvertStructureSettings(bool users)
{
    struct Setting {
        ResType type;
        int16_t id;
        std::vector<uint8_t> value;
        bool replace; // set whatever is there
    };
    const std::vector<uint8_t> toolBar = Exists(Type("TBar"), 128) ? Bytes(Type("TBar"), 128) : ValueBytes<int16_t>(1);
    const std::vector<Setting> settings = {
        { Type("WEDD"), -1, { 0 }, false },
        { Type("PRPG"), -1, { 0 }, false },
        { Type("SHCW"), -1, { 0 }, false },
        { Type("DICS"), -1, ValueBytes<int16_t>(0), false },
        { Type("SHDT"), 1, ValueBytes<int16_t>(0), false },
        { Type("TBar"), -128, toolBar, false },
        { Type("TBa2"), -128, toolBar, false },
        { Type("wsla"), -1, ValueBytes<int16_t>(1), true },
        { Type("wsla"), -101, ValueBytes<int16_t>(1), true },
        { Type("mem!"), -2, ValueBytes<int32_t>(ReadValue<int32_t>(Type("mem!"), -2, 104857600)), true },
        { Type("mem!"), -3, ValueBytes<int32_t>(ReadValue<int32_t>(Type("mem!"), -3, 16777216)), true },
        { Type("mem!"), -5, ValueBytes<int32_t>(134217728), true },
        { Type("mem!"), -6, ValueBytes<int32_t>(50), true },
        { Type("mem!"), -8, ValueBytes<int32_t>(1), true },
    };
    OSErr err = noErr;
    for (const Setting& s : settings) {
        if (!s.replace && Exists(s.type, s.id))
            continue;
        err = PseudoWriteResource(s.value.data(), int32_t(s.value.size()), s.type, s.id, 0);
        if (err != noErr)
            break;
    }
    // The users: from the older scrambling to the program's own form, their passwords
    // kept only as salted hashes.
    if (err == noErr && users)
        err = ConvertOlderUsers(true);
    if (err != noErr) {
        gDataFileDialogs.Report(1012, 26, "");
        return int16_t(err);
    }
    return noErr;
}

std::vector<uint8_t> WidenNamedRecords(const uint8_t* old, size_t length, size_t head, int32_t oldSize,
                                       int32_t newSize)
{
    if (length < head || head < 2 || oldSize <= kOldTableNameBytes || newSize < oldSize + kTableNameSize - kOldTableNameBytes)
        return {};
    int16_t count = 0;
    std::memcpy(&count, old, 2);
    if (count < 0 || length < head + size_t(count) * size_t(oldSize))
        return {};
    std::vector<uint8_t> out(head + size_t(count) * size_t(newSize), 0);
    std::memcpy(out.data(), old, head);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* from = old + head + size_t(i) * size_t(oldSize);
        uint8_t* to = out.data() + head + size_t(i) * size_t(newSize);
        to[0] = std::min<uint8_t>(from[0], kOldTableNameBytes - 1);
        std::memcpy(to + 1, from + 1, to[0]);
        std::memcpy(to + kTableNameSize, from + kOldTableNameBytes, size_t(oldSize - kOldTableNameBytes));
    }
    return out;
}

int16_t ConvertOlderUsers(bool oldest)
{
    const int16_t file = PseudoCurResFile();
    const bool native = file <= 0 || PseudoIsResFileNative(file);
    const std::vector<uint8_t> header = Bytes(kPrefsResType, 0);
    const uint8_t level = header.size() >= 6 ? header[5] : uint8_t(kStructureFormat);
    struct Converted {
        int16_t set;
        std::vector<uint8_t> users, hashes;
    };
    std::vector<Converted> sets;
    for (int16_t set : { int16_t(0), int16_t(1) }) {
        std::vector<uint8_t> stored = Bytes(kUsersType, set);
        if (stored.empty())
            continue;
        // The oldest form: the older key's scrambling alone, then read as any other.
        if (oldest) {
            UnscrambleOlderUsers(stored.data(), stored.size(), OlderUsersKey());
            ObfuscateUsers(stored.data(), stored.size());
        }
        Converted c { set, {}, {} };
        const OSErr e = ConvertClearPasswordUsers(stored.data(), stored.size(), native, level, c.users, c.hashes);
        WipeSecret(stored.data(), stored.size());
        if (e != noErr)
            return e == -108 ? int16_t(-108) : int16_t(kSwapDataTooShort);
        sets.push_back(std::move(c));
    }
    // Both sets read: only then is anything replaced.
    for (const Converted& c : sets) {
        if (OSErr e = Put(kUsersType, c.set, c.users); e != noErr)
            return e;
        if (OSErr e = Put(kPasswordHashType, c.set, c.hashes); e != noErr)
            return e;
    }
    return noErr;
}

bool CheckStructureForConversion(std::string* problems)
{
    problems->clear();
    ConversionCheck check(problems);
    const std::vector<uint8_t> header = Bytes(kPrefsResType, 0);
    const std::vector<uint8_t> names = Bytes(kTableNamesResType, 0);
    const int16_t tables = Word(header, 0);
    if (header.size() < 6 || tables < 0 || tables > kMaxStructureTables ||
        (header.size() >= size_t(kPrefsHeaderSize) &&
         header.size() < size_t(kPrefsHeaderSize) + size_t(tables) * kPrefsTableEntrySize)) {
        check.Add(kProblemHeader, 0, "");
    } else {
        if (names.size() < size_t(tables) * kOldTableNameBytes)
            check.Add(kProblemNames, 0, "");
        const bool entries = header.size() >= size_t(kPrefsHeaderSize);
        for (int16_t t = 0; t < tables && entries; ++t) {
            const std::string name = names.size() >= size_t(t + 1) * kOldTableNameBytes
                                         ? PName(names.data() + t * kOldTableNameBytes, kOldTableNameBytes)
                                         : std::string();
            check.FieldTable(Word(header, size_t(kPrefsHeaderSize + t * kPrefsTableEntrySize)), int16_t(t + 1), name, 0);
        }
    }
    const std::vector<uint8_t> methods = Bytes(kMethodsType, 0);
    if (methods.size() % kOldMethodEntryBytes != 0)
        check.Add(kProblemMethods, 0, "");
    std::map<int16_t, std::string> methodNames;
    for (size_t at = 0; at + kOldMethodEntryBytes <= methods.size(); at += kOldMethodEntryBytes)
        methodNames[Word(methods, at + 16)] = PName(methods.data() + at, kOldTableNameBytes);
    for (int16_t id : Ids(kCodeType))
        if (!MethodCodeIsWellFormed(Bytes(kCodeType, id)))
            check.Add(kProblemMethod, id, methodNames.count(id) ? methodNames[id] : std::string());
    for (int16_t id : Ids(kMenuType)) {
        const std::vector<uint8_t> menu = Bytes(kMenuType, id);
        const int16_t items = Word(menu, 0);
        if (menu.size() < size_t(kMenuHead) || items < 0 || menu.size() < size_t(kMenuHead) + size_t(items) * kOldMenuItemSize)
            check.Add(kProblemMenu, id, "");
    }
    for (int16_t id : Ids(kChoiceListType))
        if (PseudoGetResource(kChoiceListType, id, true) == nullptr)
            check.Add(kProblemChoiceList, id, "");
    return check.Count() == 0;
}

namespace {

// Every resource of an older layout in the current one, in memory: 0 or the error.
int16_t RewriteOlderResources()
{
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    const std::vector<uint8_t> names = Bytes(kTableNamesResType, 0);
    if (OSErr e = Put(kTableNamesResType, 0, WidenTableNames(names.data(), names.size())); e != noErr)
        return e;
    const std::vector<uint8_t> methods = Bytes(kMethodsType, 0);
    if (OSErr e = Put(kMethodsType, 0, WidenMethodTable(methods.data(), methods.size())); e != noErr)
        return e;
    struct Layout {
        ResType type;
        size_t head;
        int32_t oldSize, newSize;
    };
    for (const Layout& l : { Layout { kFieldArrayResType, size_t(kFieldArrayHeader), kOldFieldDescriptorSize, kFieldDescriptorSize },
                             Layout { kTableFormsResType, size_t(kFormListHead), kOldFormEntrySize, kFormEntrySize },
                             Layout { kMenuType, size_t(kMenuHead), kOldMenuItemSize, kMenuItemSize } }) {
        for (int16_t id : Ids(l.type)) {
            const std::vector<uint8_t> old = Bytes(l.type, id);
            const std::vector<uint8_t> widened = WidenNamedRecords(old.data(), old.size(), l.head, l.oldSize, l.newSize);
            if (widened.empty())
                return kSwapDataTooShort;
            if (OSErr e = Put(l.type, id, widened); e != noErr)
                return e;
        }
    }
    for (int16_t id : Ids(kCodeType)) {
        const std::vector<uint8_t> old = Bytes(kCodeType, id);
        std::vector<uint8_t> current;
        const int16_t answer = s.ConvertOldMethodCode(old, current);
        if (answer < 0)
            return answer;
        if (answer > 0) {
            // It cannot be converted: an empty method, its head kept.
            current.assign(10, 0);
            std::memcpy(current.data(), old.data(), std::min<size_t>(old.size(), 8));
        }
        if (OSErr e = Put(kCodeType, id, current); e != noErr)
            return e;
    }
    return noErr;
}

// 'IN7Q' 0 of the toolbox resource file becomes a copy of its id 1.
void RenewToolboxInfo(int16_t resourcesRef)
{
    if (resourcesRef <= 0 || !PseudoIsResFileWritable(resourcesRef))
        return;
    const int16_t current = PseudoCurResFile();
    PseudoUseResFile(resourcesRef);
    Handle one = PseudoGet1Resource(kToolboxInfoType, 1);
    if (one != nullptr && *one != nullptr) {
        const std::vector<uint8_t> copy(reinterpret_cast<uint8_t*>(*one),
                                        reinterpret_cast<uint8_t*>(*one) + TbHandleGetSize(one));
        if (Put(kToolboxInfoType, 0, copy) == noErr)
            PseudoUpdateResFile(resourcesRef);
    }
    PseudoUseResFile(current);
}

} // namespace

int16_t ConvertStructure(const StructureConversionRequest& request)
{
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    PseudoUseResFile(request.structureRef);
    if (!s.ConfirmStructureConversion())
        return kStructureRefused;
    if (!PseudoIsResFileWritable(request.structureRef) || IsFileReadOnly(request.structurePath, false)) {
        s.ShowMessage(kOpenMessages, 6);
        return kStructureRefused;
    }
    if (ReadStructureCodeKind().compiled) {
        s.ShowMessage(kOpenMessages, 5);
        return kStructureRefused;
    }
    std::vector<uint8_t> header = Bytes(kPrefsResType, 0);
    const bool rewrite = request.olderHeader;
    if (rewrite) {
        std::string problems;
        if (!CheckStructureForConversion(&problems)) {
            if (!s.ConfirmConversionProblems(problems)) {
                s.ShowMessage(kConversionMessages, 6);
                return kStructureRefused;
            }
            if (Put(kConversionMarkerType, 0, { 0, 0 }) != noErr)
                return kStructureRefused;
        }
        // The oldest header grows to the older release's size first (new bytes zero).
        if (request.oldest && header.size() < size_t(kOldestHeaderSize)) {
            header.resize(kOldestHeaderSize, 0);
            const int16_t check = 4444;
            std::memcpy(header.data() + kPrCheckValue, &check, 2);
        }
        header = RebuildStructureHeader(header.data(), header.size());
        int16_t err = header.empty() ? int16_t(kSwapDataTooShort) : int16_t(noErr);
        if (err == noErr)
            err = RewriteOlderResources();
        if (err == noErr && ConvertStructureSettings(false) != noErr)
            return kStructureRefused; // told by the settings' conversion
        // The header in its current form goes with everything else in one update.
        if (err == noErr)
            err = Put(kPrefsResType, 0, header);
        if (err != noErr) {
            s.ShowMessage(kConversionMessages, 26);
            return kStructureRefused;
        }
    }
    if (PseudoUpdateResFile(request.structureRef) != noErr) {
        s.ShowMessage(kConversionMessages, 26);
        return kStructureRefused;
    }
    // Only the converted structure, on disk, changes what lies beside it.
    RenewToolboxInfo(request.resourcesRef);
    if (request.oldest && !request.resourcesPath.empty())
        HostWriteAfpInfo(request.resourcesPath, "BAS5"_os, "7Q06"_os);
    PseudoUseResFile(request.structureRef);
    return noErr;
}
