// Structure creation through the resource layer.
#include "engine/database/StructureCreation.h"

#include "app/DesignWindowRegistry.h"
#include "app/VSecurityManager.h"
#include "engine/database/ChoiceListDirectory.h"

#include "engine/records/RecordImage.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

StructureCreationServices& TheStructureCreationServices()
{
    static StructureCreationServices services;
    return services;
}

namespace {

constexpr uint16_t kRelationFlags = 0x8000 | 0x0200;

template <typename T>
T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
void Put(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Makes the file current for the call and puts the previous one back.
class UseFile {
public:
    explicit UseFile(int16_t file) : m_previous(PseudoCurResFile()) { m_error = PseudoUseResFile(file); }
    ~UseFile() { PseudoUseResFile(m_previous); }
    OSErr Error() const { return m_error; }

private:
    int16_t m_previous;
    OSErr m_error;
};

OSErr AddBytes(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!h)
        return -108;
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    OSErr e = PseudoAddResource(h, type, id);
    if (e != noErr)
        TbHandleDispose(h);
    return e;
}

// Grows a loaded resource by `extra` bytes (zeroed) and answers where they start.
uint8_t* Grow(Handle h, int32_t extra, int32_t* at)
{
    int32_t size = TbHandleGetSize(h);
    TbHandleSetSize(h, size + extra);
    if (TbHandleGetSize(h) != size + extra)
        return nullptr;
    std::memset(*h + size, 0, size_t(extra));
    *at = size;
    return reinterpret_cast<uint8_t*>(*h);
}

int16_t NameWidth(ConstStringPtr name)
{
    auto& s = TheStructureCreationServices();
    return s.nameWidth ? s.nameWidth(name) : int16_t(name[0] * 7);
}

int16_t TableCount(Handle prefs)
{
    return prefs && TbHandleGetSize(prefs) >= kPrefsHeaderSize ? Get<int16_t>(reinterpret_cast<uint8_t*>(*prefs)) : 0;
}

// The 'FI7Q' number of a table, 0 when there is no such table.
int16_t FieldArrayOf(int16_t table)
{
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    if (table < 1 || table > TableCount(prefs))
        return 0;
    int32_t at = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
    if (TbHandleGetSize(prefs) < at + kPrefsTableEntrySize)
        return 0;
    return Get<int16_t>(reinterpret_cast<uint8_t*>(*prefs) + at);
}

int16_t FieldCountOf(Handle fa) { return TbHandleGetSize(fa) >= kFieldArrayHeader ? Get<int16_t>(reinterpret_cast<uint8_t*>(*fa)) : 0; }

uint8_t* Descriptor(Handle fa, int16_t field)
{
    if (field < 1 || field > FieldCountOf(fa) ||
        TbHandleGetSize(fa) < kFieldArrayHeader + field * kFieldDescriptorSize)
        return nullptr;
    return reinterpret_cast<uint8_t*>(*fa) + kFieldArrayHeader + (field - 1) * kFieldDescriptorSize;
}

int gBatchDepth = 0;

OSErr UpdateFile(int16_t file) { return gBatchDepth > 0 ? OSErr(noErr) : PseudoUpdateResFile(file); }

OSErr Finish(Handle h)
{
    OSErr e = PseudoChangedResource(h);
    return e != noErr ? e : UpdateFile(PseudoCurResFile());
}

bool SameName(ConstStringPtr a, const uint8_t* b)
{
    if (a[0] != b[0])
        return false;
    for (int i = 1; i <= a[0]; ++i)
        if (std::tolower(a[i]) != std::tolower(b[i]))
            return false;
    return true;
}

} // namespace

StructureEditBatch::StructureEditBatch() { ++gBatchDepth; }
StructureEditBatch::~StructureEditBatch() { --gBatchDepth; }

bool CreateStructureResources(int16_t file)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return false;
    std::vector<uint8_t> prefs(size_t(kPrefsHeaderSize), 0);
    Put<int16_t>(&prefs[2], 6414);
    prefs[4] = prefs[5] = 15;
    Put<int16_t>(&prefs[10], 4444);
    Put<int32_t>(&prefs[44], 54000);
    Put<int16_t>(&prefs[68], 80);
    prefs[70] = prefs[72] = prefs[73] = prefs[74] = 1;

    // No users and no groups, stored the way the users layer reads them back.
    std::vector<uint8_t> user(4, 0);
    if (auto& scramble = TheStructureCreationServices().scrambleUserData)
        scramble(user.data(), int32_t(user.size()));
    else
        ObfuscateUsers(user.data(), user.size());
    // An empty directory of choice lists.
    std::vector<uint8_t> lists(kListsNew, 0);
    struct Initial {
        ResType type;
        int16_t id;
        std::vector<uint8_t> bytes;
    };
    const Initial initial[] = {
        { kPrefsResType, 0, prefs },
        { kTableNamesResType, 0, {} },
        { 0x4C6F6F6B, 128, { 255 } },       // 'Look'
        { 0x50413751, 0, user },            // 'PA7Q'
        { 0x50413751, 1, user },
        { 0x44425052, 0, std::vector<uint8_t>(20, 0xFF) }, // 'DBPR'
        { 0x4C494241, 0, { 0, 0 } },        // 'LIBA'
        { 0x54503751, 0, {} },              // 'TP7Q'
        { kChoiceDirectoryType, 0, lists },
        { 0x4C694865, 0, {} },              // 'LiHe'
        { kStructureVersionResType, kStructureVersionId,
          { uint8_t(uint16_t(kProgramVersionNumber) >> 8), uint8_t(kProgramVersionNumber) } },
    };
    for (const Initial& r : initial)
        if (AddBytes(r.type, r.id, r.bytes) != noErr)
            return false;
    return PseudoUpdateResFile(file) == noErr;
}

int16_t CreateTable(int16_t file, ConstStringPtr name, bool forSubtable, bool visible, int16_t left, int16_t top,
                    int16_t* number)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return use.Error();
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    Handle names = PseudoGetResource(kTableNamesResType, 0, true);
    if (!forSubtable && (!prefs || !names))
        return kErrBadTable;
    if (!forSubtable && TableCount(prefs) >= kMaxStructureTables)
        return kErrBadTable;

    int16_t formsId = PseudoUnique1ID(kTableFormsResType);
    if (OSErr e = AddBytes(kTableFormsResType, formsId, std::vector<uint8_t>(6, 0)); e != noErr)
        return e;
    int16_t table = forSubtable ? 0 : int16_t(TableCount(prefs) + 1);
    std::vector<uint8_t> fa(size_t(kFieldArrayHeader), 0);
    Put<int16_t>(&fa[4], formsId);
    Put<int16_t>(&fa[6], table);
    TbRect box { top, left, int16_t(top + 55), int16_t(left + NameWidth(name) + 35) };
    std::memcpy(&fa[14], &box, sizeof box);
    int16_t faId = PseudoUnique1ID(kFieldArrayResType);
    if (OSErr e = AddBytes(kFieldArrayResType, faId, fa); e != noErr)
        return e;
    if (forSubtable) {
        *number = faId;
        return UpdateFile(file);
    }

    int32_t at = 0;
    uint8_t* n = Grow(names, kTableNameSize, &at);
    if (!n)
        return -108;
    uint8_t len = name[0] > 31 ? 31 : name[0];
    n[at] = len;
    std::memcpy(n + at + 1, name + 1, len);
    uint8_t* p = Grow(prefs, kPrefsTableEntrySize, &at);
    if (!p)
        return -108;
    Put<int16_t>(p + at, faId);
    p[at + 12] = visible ? 0 : 1;
    Put<int16_t>(p, table);
    if (OSErr e = PseudoChangedResource(names); e != noErr)
        return e;
    if (OSErr e = Finish(prefs); e != noErr)
        return e;
    *number = table;
    return noErr;
}

int16_t CreateField(int16_t file, int16_t table, int16_t parentField, ConstStringPtr name, uint8_t type,
                    int16_t alphaLength, uint16_t flags, int16_t* fieldNumber, int16_t limit)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return use.Error();
    int16_t faId = FieldArrayOf(table);
    Handle fa = faId ? PseudoGetResource(kFieldArrayResType, faId, true) : nullptr;
    if (!fa)
        return kErrBadTable;
    if (parentField != 0) {
        const uint8_t* parent = Descriptor(fa, parentField);
        if (!parent || parent[kFdType] != kFieldSubtable)
            return kErrBadSubtableField;
        fa = PseudoGetResource(kFieldArrayResType, Get<int16_t>(parent + kFdSubtable), true);
        if (!fa)
            return kErrBadSubtableField;
    }
    if (FieldCountOf(fa) >= limit)
        return kErrBadField;

    int16_t subtable = 0;
    if (type == kFieldSubtable) {
        if (OSErr e = CreateTable(file, name, true, true, 0, 0, &subtable); e != noErr)
            return e;
    }
    int32_t at = 0;
    uint8_t* p = Grow(fa, kFieldDescriptorSize, &at);
    if (!p)
        return -108;
    uint8_t* d = p + at;
    uint8_t len = name[0] > 31 ? 31 : name[0];
    d[kFdName] = len;
    std::memcpy(d + 1, name + 1, len);
    d[kFdType] = type;
    Put<int16_t>(d + kFdAlphaLength, alphaLength);
    if (type == kFieldSubtable) {
        Put<int16_t>(d + kFdSubtable, subtable);
    } else {
        Put<int16_t>(d + kFdIndex, -1);
        Put<int16_t>(d + kFdIndex + 2, -1);
        Put<uint16_t>(d + kFdFlags, flags);
        Put<uint16_t>(d + kFdRelationOptions, kRelationCreateRecord);
    }
    int16_t count = int16_t(FieldCountOf(fa) + 1);
    Put<int16_t>(p, count);
    // The diagram box grows to fit the name.
    TbRect box;
    std::memcpy(&box, p + 14, sizeof box);
    int16_t wanted = int16_t(NameWidth(name) + 23 + 2 * TheStructureCreationServices().fieldNameMargin);
    if (box.right - box.left < wanted) {
        box.right = int16_t(box.left + wanted);
        std::memcpy(p + 14, &box, sizeof box);
    }
    ComputeFieldOffsets(fa);
    *fieldNumber = count;
    return Finish(fa);
}

int16_t CreateRelation(int16_t file, int16_t table, int16_t field, int16_t relatedTable, int16_t relatedField)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return use.Error();
    int16_t faId = FieldArrayOf(table), relatedId = FieldArrayOf(relatedTable);
    if (!faId || !relatedId)
        return kErrBadTable;
    Handle related = PseudoGetResource(kFieldArrayResType, relatedId, true);
    if (!related || !Descriptor(related, relatedField))
        return kErrBadField;
    Handle fa = PseudoGetResource(kFieldArrayResType, faId, true);
    uint8_t* d = fa ? Descriptor(fa, field) : nullptr;
    if (!d || !IsIndexableFieldType(d[kFdType]))
        return kErrBadField;
    Put<uint16_t>(d + kFdFlags, uint16_t(Get<uint16_t>(d + kFdFlags) | kRelationFlags));
    Put<int16_t>(d + kFdRelatedTable, relatedTable);
    Put<int16_t>(d + kFdRelatedField, relatedField);
    Put<int16_t>(d + kFdNoRelatedSave, 0);
    return Finish(fa);
}

int16_t ChangeFieldDescriptor(int16_t file, int16_t table, int16_t field, const std::function<void(uint8_t*)>& change)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return use.Error();
    const int16_t faId = FieldArrayOf(table);
    if (!faId)
        return kErrBadTable;
    Handle fa = PseudoGetResource(kFieldArrayResType, faId, true);
    uint8_t* d = fa ? Descriptor(fa, field) : nullptr;
    if (!d)
        return kErrBadField;
    change(d);
    return Finish(fa);
}

int16_t ChangeSubfieldDescriptor(int16_t file, int16_t table, const std::vector<int16_t>& path, int16_t field,
                                 const std::function<void(uint8_t*)>& change)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return use.Error();
    const int16_t faId = FieldArrayOf(table);
    Handle fa = faId ? PseudoGetResource(kFieldArrayResType, faId, true) : nullptr;
    if (!fa)
        return kErrBadTable;
    for (int16_t step : path) {
        const uint8_t* d = Descriptor(fa, step);
        if (!d || d[kFdType] != kFieldSubtable)
            return kErrBadSubtableField;
        fa = PseudoGetResource(kFieldArrayResType, Get<int16_t>(d + kFdSubtable), true);
        if (!fa)
            return kErrBadSubtableField;
    }
    uint8_t* d = Descriptor(fa, field);
    if (!d)
        return kErrBadField;
    change(d);
    return Finish(fa);
}

int16_t SetTableBox(int16_t file, int16_t table, const TbRect& box)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return use.Error();
    const int16_t faId = FieldArrayOf(table);
    Handle fa = faId ? PseudoGetResource(kFieldArrayResType, faId, true) : nullptr;
    if (!fa || TbHandleGetSize(fa) < kFieldArrayHeader)
        return kErrBadTable;
    std::memcpy(*fa + 14, &box, sizeof box);
    return Finish(fa);
}

int16_t SetSubtableBox(int16_t file, int16_t table, const std::vector<int16_t>& path, const TbRect& box)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return use.Error();
    const int16_t faId = FieldArrayOf(table);
    Handle fa = faId ? PseudoGetResource(kFieldArrayResType, faId, true) : nullptr;
    if (!fa || path.empty())
        return kErrBadTable;
    for (int16_t field : path) {
        const uint8_t* d = Descriptor(fa, field);
        if (!d || d[kFdType] != kFieldSubtable)
            return kErrBadSubtableField;
        fa = PseudoGetResource(kFieldArrayResType, Get<int16_t>(d + kFdSubtable), true);
        if (!fa)
            return kErrBadSubtableField;
    }
    if (TbHandleGetSize(fa) < kFieldArrayHeader)
        return kErrBadSubtableField;
    std::memcpy(*fa + 14, &box, sizeof box);
    return Finish(fa);
}

int16_t SetTableInvisible(int16_t file, int16_t table, bool invisible)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return use.Error();
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    if (!FieldArrayOf(table))
        return kErrBadTable;
    reinterpret_cast<uint8_t*>(*prefs)[kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize + 12] = invisible ? 1 : 0;
    return Finish(prefs);
}

bool ReadTableProperties(int16_t file, int16_t table, TableProperties* out)
{
    UseFile use(file);
    const int16_t faId = use.Error() == noErr ? FieldArrayOf(table) : int16_t(0);
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    Handle names = PseudoGetResource(kTableNamesResType, 0, true);
    Handle fa = faId ? PseudoGetResource(kFieldArrayResType, faId, true) : nullptr;
    if (!fa || !names || TbHandleGetSize(names) < table * kTableNameSize || TbHandleGetSize(fa) < kFieldArrayHeader)
        return false;
    *out = TableProperties {};
    const uint8_t* entry = reinterpret_cast<uint8_t*>(*prefs) + kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
    const uint8_t* name = reinterpret_cast<uint8_t*>(*names) + (table - 1) * kTableNameSize;
    std::memcpy(out->name, name, 1 + std::min<size_t>(name[0], 31));
    out->name[0] = std::min<uint8_t>(name[0], 31);
    for (int i = 0; i < 5; ++i)
        out->privileges[i] = Get<int16_t>(entry + 2 + 2 * i);
    out->invisible = entry[12];
    out->deletion = entry[13];
    const uint8_t* header = reinterpret_cast<uint8_t*>(*fa);
    std::memcpy(out->triggers, header + 24, 4);
    out->colour = Get<int16_t>(header + kFaColour);
    return true;
}

int16_t SetTableProperties(int16_t file, int16_t table, const TableProperties& p)
{
    UseFile use(file);
    if (use.Error() != noErr)
        return use.Error();
    const int16_t faId = FieldArrayOf(table);
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    Handle names = PseudoGetResource(kTableNamesResType, 0, true);
    Handle fa = faId ? PseudoGetResource(kFieldArrayResType, faId, true) : nullptr;
    if (!fa || !names || TbHandleGetSize(names) < table * kTableNameSize || TbHandleGetSize(fa) < kFieldArrayHeader)
        return kErrBadTable;
    if (p.name[0] == 0 || p.name[0] > 31)
        return kErrBadTable;
    Handle counter = PseudoGetResource(kStructureCounterType, 0, true);
    if (counter && TbHandleGetSize(counter) < 4) {
        TbHandleSetSize(counter, 4);
        if (TbHandleGetSize(counter) != 4)
            return -108;
        std::memset(*counter, 0, 4);
    }
    // What the resources held, to put back when the file cannot take the change.
    struct Kept {
        Handle h;
        std::vector<uint8_t> bytes;
    };
    std::vector<Kept> kept;
    for (Handle h : { prefs, names, fa, counter })
        if (h)
            kept.push_back({ h, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h),
                                                     reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h)) });
    uint8_t* entry = reinterpret_cast<uint8_t*>(*prefs) + kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
    for (int i = 0; i < 5; ++i)
        Put<int16_t>(entry + 2 + 2 * i, p.privileges[i]);
    entry[12] = p.invisible;
    entry[13] = p.deletion;
    uint8_t* name = reinterpret_cast<uint8_t*>(*names) + (table - 1) * kTableNameSize;
    std::memset(name, 0, size_t(kTableNameSize));
    std::memcpy(name, p.name, 1 + size_t(p.name[0]));
    uint8_t* header = reinterpret_cast<uint8_t*>(*fa);
    std::memcpy(header + 24, p.triggers, 4);
    Put<int16_t>(header + kFaColour, p.colour);
    OSErr e = noErr;
    if (counter) {
        Put<int32_t>(reinterpret_cast<uint8_t*>(*counter), Get<int32_t>(reinterpret_cast<uint8_t*>(*counter)) + 1);
        e = PseudoChangedResource(counter);
    } else {
        std::vector<uint8_t> one(4, 0);
        Put<int32_t>(one.data(), 1);
        e = AddBytes(kStructureCounterType, 0, one);
    }
    for (Handle h : { prefs, names, fa })
        if (e == noErr)
            e = PseudoChangedResource(h);
    if (e == noErr)
        e = UpdateFile(PseudoCurResFile());
    if (e != noErr) {
        for (const Kept& k : kept) {
            TbHandleSetSize(k.h, int32_t(k.bytes.size()));
            if (TbHandleGetSize(k.h) == int32_t(k.bytes.size()))
                std::memcpy(*k.h, k.bytes.data(), k.bytes.size());
        }
        if (!counter)
            PseudoRemoveResourceByID(kStructureCounterType, 0, true);
    }
    return e;
}

bool ValidateTableName(ConstStringPtr name, int16_t table)
{
    StructureCreationServices& s = TheStructureCreationServices();
    auto refuse = [&s](int16_t item) {
        if (s.alert)
            s.alert(item);
        return false;
    };
    if (Handle names = PseudoGetResource(kTableNamesResType, 0, true)) {
        int16_t count = int16_t(TbHandleGetSize(names) / kTableNameSize);
        for (int16_t t = 1; t <= count; ++t) {
            if (t == table || (s.tableMarked && s.tableMarked(t)))
                continue;
            if (SameName(name, reinterpret_cast<uint8_t*>(*names) + (t - 1) * kTableNameSize))
                return refuse(3);
        }
    }
    static const char kRefused[] = "()+-/*;=&|#><^{}\\%\"";
    static const uint8_t kMacRoman[] = { 0xD7, 0xD4, 0xC9, 0xC8, 0xB3, 0xB2, 0xB1, 0xA5, 0xA4, 0xA0 };
    for (int i = 1; i <= name[0]; ++i) {
        uint8_t c = name[i];
        if (s.multiByte) {
            if (c >= 0x81 && i < name[0]) { // the first byte of a pair: the pair is skipped
                ++i;
                continue;
            }
            if (c == '`')
                return refuse(4);
        } else {
            for (uint8_t m : kMacRoman)
                if (c == m)
                    return refuse(4);
            if (c == ':' && i < name[0] && name[i + 1] == '=')
                return refuse(4);
        }
        if (c != 0 && std::strchr(kRefused, c))
            return refuse(4);
    }
    return true;
}
