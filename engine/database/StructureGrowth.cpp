/*
 * Grows an open database by a table, a field or a subtable. The three growth functions follow one
 * path: check the arguments, change the structure's resources in memory, get hold of the memory
 * the engine will need, write the file with PseudoUpdateResFile, and then show the change in the
 * engine's own lists. An error on the way goes through a local fail lambda that puts resources and
 * memory back. Two copies of a field array run side by side: the resource that goes to the file
 * and the live array the engine reads. They differ for a subtable field, where the resource holds
 * a list id and the live array a handle.
 */
#include "engine/database/StructureGrowth.h"

#include "app/services/ExplorerServices.h"
#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/services/DatabaseOpenServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr int32_t kFaFormList = 4; // 'TF7Q' id of the field table's form list
constexpr int16_t kWritePermission = -61;

// Copies byte by byte, because a value inside a resource or a descriptor may lie at an address
// that is not aligned for T.
template <typename T> T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void Put(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }

// Resizing a handle may move its block, so a pointer from here is good until then and has to be
// taken again afterwards.
uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

// Subtable is not in the list, so a new table cannot have such a field. AddFieldToOpenTable lets
// that type through with a test of its own, because it comes with a field list and a form list.
bool FieldTypeAllowed(uint8_t type)
{
    switch (type) {
    case kFieldAlpha: case kFieldRealValue: case kFieldTextValue: case kFieldPicture: case kFieldDateValue:
    case kFieldBooleanValue: case kFieldIntegerValue: case kFieldLongValue: case kFieldTimeValue:
    case kFieldInteger64: case kFieldBlob:
        return true;
    default:
        return false;
    }
}

// Makes a length byte followed by the characters. A name of 40 characters gives 32 bytes with 31
// in the first; an empty name gives a single zero byte.
std::vector<uint8_t> Pascal(const std::string& text)
{
    const size_t n = std::min<size_t>(text.size(), 31);
    std::vector<uint8_t> p(n + 1);
    p[0] = uint8_t(n);
    std::memcpy(p.data() + 1, text.data(), n);
    return p;
}

// Gathers the ids while a CurrentFile guard names the structure file. The indexed call counts from
// 1, not 0. The result is a copy, so Restore can remove resources while it goes through the set.
std::set<int16_t> IdsOf(ResType type)
{
    std::set<int16_t> ids;
    const int16_t count = PseudoCount1Resources(type, true);
    for (int16_t i = 1; i <= count; ++i) {
        int16_t id = 0;
        PseudoGet1IndProtected(type, i, &id);
        ids.insert(id);
    }
    return ids;
}

// What the structure file held before the change, to put back when it fails: the
// two growing resources' bytes and the ids the change may add to.
class StructureSnapshot {
public:
    StructureSnapshot()
    {
        for (ResType type : { kPrefsResType, kTableNamesResType }) {
            Handle h = PseudoGetResource(type, 0, true);
            const int32_t size = h ? TbHandleGetSize(h) : 0;
            // A missing or empty resource is remembered as an empty vector, so that the entries of
            // bytes_ keep their places.
            bytes_.push_back(size > 0 ? std::vector<uint8_t>(Bytes(h), Bytes(h) + size) : std::vector<uint8_t>());
        }
        fieldArrays_ = IdsOf(kFieldArrayResType);
        formLists_ = IdsOf(kTableFormsResType);
    }

    // Puts the two resources' bytes back and removes the ids that were not there at the snapshot.
    // If field arrays 1 to 5 were kept and 6 is there now, 6 alone is removed.
    void Restore() const
    {
        const ResType types[] = { kPrefsResType, kTableNamesResType };
        for (size_t i = 0; i < 2; ++i) {
            Handle h = PseudoGetResource(types[i], 0, true);
            if (!h)
                continue;
            TbHandleSetSize(h, int32_t(bytes_[i].size()));
            // The size is read back because a resize can be refused; copying into a block that
            // stayed too small would write past its end.
            if (TbHandleGetSize(h) == int32_t(bytes_[i].size()) && !bytes_[i].empty())
                std::memcpy(*h, bytes_[i].data(), bytes_[i].size());
            PseudoChangedResource(h);
        }
        for (auto [type, kept] : { std::pair { kFieldArrayResType, &fieldArrays_ },
                                   std::pair { kTableFormsResType, &formLists_ } })
            for (int16_t id : IdsOf(type))
                if (!kept->count(id))
                    PseudoRemoveResourceByID(type, id, true);
    }

private:
    // The preferences come first and the table names second, the same order as types[] in Restore.
    std::vector<std::vector<uint8_t>> bytes_;
    std::set<int16_t> fieldArrays_;
    std::set<int16_t> formLists_;
};

// Makes a resource file the current one for a scope and brings the previous one back on each way
// out, early error returns included. It cannot be copied, since a copy would switch back twice.
class CurrentFile {
public:
    explicit CurrentFile(int16_t file) : previous_(PseudoCurResFile()) { PseudoUseResFile(file); }
    ~CurrentFile() { PseudoUseResFile(previous_); }
    CurrentFile(const CurrentFile&) = delete;
    CurrentFile& operator=(const CurrentFile&) = delete;

private:
    int16_t previous_;
};

// The table and its fields in the structure's resources, in memory only.
int16_t AddToStructure(int16_t file, const std::string& name, const std::vector<NewTableField>& fields,
                       int16_t tables, int16_t* table)
{
    // The batch ends with this function, on errors too, and so before the caller writes the file
    // with PseudoUpdateResFile.
    StructureEditBatch batch;
    const std::vector<uint8_t> tableName = Pascal(name);
    // Below the tables the diagram already shows, one step further each time.
    const int16_t place = int16_t(10 + 20 * (tables % 20));
    // The position used here repeats after twenty tables: with 3 tables it is 70, with 19 it is
    // 390, and with 20 it is 10 again.
    if (int16_t e = CreateTable(file, tableName.data(), false, true, place, place, table); e != noErr)
        return e;
    for (size_t i = 0; i < fields.size(); ++i) {
        const NewTableField& f = fields[i];
        const std::vector<uint8_t> fieldName = Pascal(f.name);
        // An alpha length is brought into 1 to 255, so 0 becomes 1 and 300 becomes 255. Other
        // types pass 0, whatever length the caller gave.
        const int16_t length = f.type == kFieldAlpha ? std::clamp<int16_t>(f.length, 1, 255) : int16_t(0);
        int16_t number = 0;
        if (int16_t e = CreateField(file, *table, 0, fieldName.data(), f.type, length,
                                      f.flags >= 0 ? uint16_t(f.flags) : NewFieldFlags(), &number);
            e != noErr)
            return e;
        // Fields have to be numbered in the order of the caller's list, starting with 1. Any other
        // number means the table is not the one asked for, and the caller then undoes it.
        if (number != int16_t(i + 1))
            return kErrBadField;
    }
    return noErr;
}

} // namespace

uint16_t NewFieldFlags() { return uint16_t(kFieldFlagEnterable | kFieldFlagModifiable); }

// Grows the data file's directory first, then the resources, then the engine's memory, and writes
// the structure file last. What can be refused is done before that write, and the engine's lists
// change after it.
int16_t AddTableToOpenDatabase(const std::string& name, const std::vector<NewTableField>& fields, int16_t* table)
{
    DatabaseContext& c = TheDatabaseContext();
    const int16_t tables = int16_t(TableEntries().size());
    if (!c.open || c.structureRef <= 0 || !DataFileIsOpen() || c.tableRecords == nullptr)
        return kErrBadTable;
    if (tables >= kMaxStructureTables)
        return kErrBadTable;
    if (fields.size() > size_t(kMaxTableFields))
        return kErrBadField;
    // The types are checked before anything is changed, so a bad one in the last field costs no
    // undoing.
    for (const NewTableField& f : fields)
        if (!FieldTypeAllowed(f.type))
            return kErrBadField;
    if (!PseudoIsResFileWritable(c.structureRef))
        return kWritePermission;

    // Resource calls go to the structure file from here on. The guard outlives the calls of fail
    // below, so Restore still works on that file.
    CurrentFile current(c.structureRef);
    const std::vector<uint8_t> tableName = Pascal(name);
    // The name is tested in its shortened form, which is the one AddToStructure stores.
    if (tableName[0] == 0 || !ValidateTableName(tableName.data(), 0))
        return kErrBadTable;

    // The data file's directory first: it only grows in memory until the next flush,
    // and an entry it gained is given back when the structure refuses the table.
    OpenDataFile7& data = TheDataFile();
    const size_t dataTables = data.tables.size();
    // Nothing else has changed at this point, so an error returns directly without fail.
    if (int16_t e = SetDataFileTableCount(int16_t(tables + 1)); e != noErr)
        return e;
    // Has to be taken before AddToStructure runs. Taken later, it would count the new table's ids
    // among those to keep, and Restore would leave them behind.
    const StructureSnapshot snapshot;
    Handle fieldArray = nullptr;
    const int32_t recordsSize = TbHandleGetSize(c.tableRecords);
    // Can be called from any point below, because each step looks at whether there is something to
    // undo: a loaded array, a grown runtime block, directory entries beyond the old number.
    auto fail = [&](int16_t error) {
        if (fieldArray)
            DisposeFieldArray(fieldArray);
        if (TbHandleGetSize(c.tableRecords) != recordsSize)
            TbHandleSetSize(c.tableRecords, recordsSize);
        snapshot.Restore();
        while (data.tables.size() > dataTables)
            data.tables.pop_back();
        return error;
    };

    int16_t number = 0;
    if (int16_t e = AddToStructure(c.structureRef, name, fields, tables, &number); e != noErr)
        return fail(e);
    // The number has to be the next free one, since the directory entry made above and the entry
    // pushed onto TableEntries below both stand at that position.
    if (number != tables + 1)
        return fail(kErrBadTable);
    // Everything the engine keeps of the table is made before the file is written, so
    // that nothing can fail once the file holds it.
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    const int32_t entry = kPrefsHeaderSize + (number - 1) * kPrefsTableEntrySize;
    // Table 3 has its entry after the header and two entries. The resource must hold the entry in
    // full before the id is read from its start.
    if (!prefs || TbHandleGetSize(prefs) < entry + kPrefsTableEntrySize)
        return fail(kErrBadTable);
    const int16_t fieldArrayId = Get<int16_t>(Bytes(prefs) + entry);
    // Loads the engine's own array from the resource just made. It belongs to this function until
    // TableEntries takes it; until then fail disposes of it.
    fieldArray = LoadFieldTable(fieldArrayId, number);
    if (!fieldArray)
        return fail(-192);
    Handle formList = PseudoGetResource(kTableFormsResType, Get<int16_t>(Bytes(fieldArray) + kFaFormList), true);
    TbHandleSetSize(c.tableRecords, recordsSize + kTableRuntimeRecordSize);
    // One test covers the form list and the resize. If the block did grow but the form list is
    // missing, fail sees the changed size and shrinks it again.
    if (!formList || TbHandleGetSize(c.tableRecords) != recordsSize + kTableRuntimeRecordSize)
        return fail(-108);
    // The last step that can be refused. Up to here the new table exists in memory alone.
    if (OSErr e = PseudoUpdateResFile(c.structureRef); e != noErr)
        return fail(e);

    // The file holds the table: the engine takes it.
    uint8_t* r = Bytes(c.tableRecords) + recordsSize;
    // recordsSize is still the old size, so r is the start of the added record. The bytes gained
    // by a resize have no defined content, hence the clearing before the values are set.
    std::memset(r, 0, size_t(kTableRuntimeRecordSize));
    Put<uint32_t>(r + kTrFieldArray, TbHandleTo32(fieldArray));
    Put<int32_t>(r + kTrLiveRecords, -1);
    Put<int32_t>(r + kTrStart8, 9000);
    Put<int16_t>(r + kTrStart9, 1);
    Put<int16_t>(r + kTrStart10, 10);
    // Lands at index number - 1, which is where the other functions here look a table up.
    TableEntries().push_back(TableEntry { fieldArray, nullptr, 0 });
    c.formLists.push_back(formList);
    // Comes after the entry is in TableEntries, so that a receiver that looks the number up finds
    // the table.
    TheDatabaseOpenServices().TableAdded(number);
    ExplorerServices& explorer = TheExplorerServices();
    explorer.TablesRefreshed();
    if (explorer.ExplorerWindowOpen())
        explorer.RefreshExplorer();
    // The directory entry goes to the disk with the next flush.
    MarkCacheDirty();
    *table = number;
    return noErr;
}

// CreateField builds the field in the stored resource, the caller's options are laid over it, and
// after the file is written the finished descriptor is copied into the live array.
int16_t AddFieldToOpenTable(int16_t table, const uint8_t* descriptor, int16_t* field)
{
    DatabaseContext& c = TheDatabaseContext();
    if (!c.open || c.structureRef <= 0 || table < 1 || size_t(table) > TableEntries().size() || !descriptor)
        return kErrBadTable;
    Handle live = TableEntries()[size_t(table - 1)].fieldArray;
    if (!live || TbHandleGetSize(live) < kFieldArrayHeader)
        return kErrBadTable;
    const uint8_t type = descriptor[kFdType];
    const uint8_t nameLength = descriptor[kFdName];
    const bool subtable = type == kFieldSubtable;
    // A name over 31 characters is refused here, whereas the names of a new table and its fields
    // are shortened.
    if ((!FieldTypeAllowed(type) && !subtable) || nameLength == 0 || nameLength > 31)
        return kErrBadField;
    const int16_t count = FieldArrayCount(live);
    const int32_t liveSize = TbHandleGetSize(live);
    // The place just behind the last descriptor: with 3 fields, the header and three descriptors.
    // The live array may go on past it, and those bytes are moved up further down.
    const int32_t at = kFieldArrayHeader + int32_t(count) * kFieldDescriptorSize;
    if (count >= kMaxRecordFields || liveSize < at)
        return kErrBadField;
    if (!PseudoIsResFileWritable(c.structureRef))
        return kWritePermission;

    CurrentFile current(c.structureRef);
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    const int32_t entry = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
    if (!prefs || TbHandleGetSize(prefs) < entry + kPrefsTableEntrySize)
        return kErrBadTable;
    // The stored array is found in two steps: the table's entry in the preferences gives the
    // resource id, and the id gives the array.
    Handle stored = PseudoGetResource(kFieldArrayResType, Get<int16_t>(Bytes(prefs) + entry), true);
    if (!stored || TbHandleGetSize(stored) < kFieldArrayHeader)
        return kErrBadTable;
    // A full copy of the resource, because CreateField changes its header as well as adding a
    // descriptor.
    const std::vector<uint8_t> before(Bytes(stored), Bytes(stored) + TbHandleGetSize(stored));
    auto restore = [&](int16_t error) {
        TbHandleSetSize(stored, int32_t(before.size()));
        if (TbHandleGetSize(stored) == int32_t(before.size()))
            std::memcpy(*stored, before.data(), before.size());
        PseudoChangedResource(stored);
        return error;
    };

    // The memory the open table needs is taken before the file changes, so that nothing
    // can fail once the file holds the field.
    TbHandleSetSize(live, liveSize + kFieldDescriptorSize);
    // A refused resize shows in the size. The stored resource is untouched so far, so putting the
    // live size back is enough.
    if (TbHandleGetSize(live) != liveSize + kFieldDescriptorSize) {
        TbHandleSetSize(live, liveSize);
        return -108;
    }
    // A subtable field's own field list and form list, made with it.
    int16_t subtableList = 0;
    Handle subtableArray = nullptr;
    // Undoes the live growth, then the subtable's resources, then the stored array. The id of the
    // form list is kept inside the field list, so it is read before the field list is removed. A
    // subtableList of 0 means that there is none yet.
    auto fail = [&](int16_t error) {
        TbHandleSetSize(live, liveSize);
        if (subtableArray)
            DisposeFieldArray(subtableArray);
        if (subtableList != 0) {
            if (Handle list = PseudoGetResource(kFieldArrayResType, subtableList, true)) {
                const int16_t forms = TbHandleGetSize(list) >= kFieldArrayHeader ? Get<int16_t>(Bytes(list) + kFaFormList)
                                                                                  : int16_t(0);
                PseudoRemoveResource(list);
                if (Handle f = forms != 0 ? PseudoGetResource(kTableFormsResType, forms, true) : nullptr)
                    PseudoRemoveResource(f);
            }
        }
        return restore(error);
    };
    int16_t number = 0;
    {
        // The inner block ends the batch before the resource is completed and the file written
        // below.
        StructureEditBatch batch;
        const int16_t length = type == kFieldAlpha ? std::clamp<int16_t>(Get<int16_t>(descriptor + kFdAlphaLength), 1, 255)
                                                   : int16_t(0);
        if (int16_t e = CreateField(c.structureRef, table, 0, descriptor, type, length,
                                    Get<uint16_t>(descriptor + kFdFlags), &number, kMaxRecordFields);
            e != noErr)
            return fail(e);
    }
    // Field 4 lies behind the header and three descriptors. The test that follows makes sure the
    // block reaches to the end of that descriptor before anything is read from it.
    uint8_t* d = Bytes(stored) + kFieldArrayHeader + int32_t(number - 1) * kFieldDescriptorSize;
    if (number != count + 1 || TbHandleGetSize(stored) < kFieldArrayHeader + int32_t(number) * kFieldDescriptorSize)
        return fail(kErrBadField);
    if (subtable) {
        // The file names the subtable's list at +40; only the colour and the invisible
        // byte come from the caller.
        subtableList = Get<int16_t>(d + kFdSubtable);
        std::memcpy(d + kFdColour, descriptor + kFdColour, 2);
        d[kFdNoRelatedSave] = descriptor[kFdNoRelatedSave];
        // Loaded before the write, while a failure can still be undone. The id stays in the
        // resource; the handle goes into the live array at the end.
        subtableArray = LoadFieldTable(subtableList, table);
        if (!subtableArray)
            return fail(kErrBadSubtableField);
    } else {
        // The members the creation call leaves at their defaults, as the caller made
        // them (a length other fields carry only for show).
        if (type != kFieldAlpha)
            std::memcpy(d + kFdAlphaLength, descriptor + kFdAlphaLength, 2);
        std::memcpy(d + kFdColour, descriptor + kFdColour, 2);
        std::memcpy(d + kFdIndex, descriptor + kFdIndex, 4);
        std::memcpy(d + kFdNoRelatedSave, descriptor + kFdNoRelatedSave, size_t(kFieldDescriptorSize - kFdNoRelatedSave));
        // A new field starts without a relation, whatever the caller's descriptor holds there.
        Put<int16_t>(d + kFdRelatedTable, 0);
        Put<int16_t>(d + kFdRelatedField, 0);
    }
    // The offsets are worked out once the descriptor has its last values, and before the resource
    // is written.
    ComputeFieldOffsets(stored);
    PseudoChangedResource(stored);
    if (OSErr e = PseudoUpdateResFile(c.structureRef); e != noErr)
        return fail(e);

    // The file holds the field: the open table takes it, with the header's box and
    // flags the creation call set.
    uint8_t* l = Bytes(live);
    if (liveSize > at)
        std::memmove(l + at + kFieldDescriptorSize, l + at, size_t(liveSize - at));
    std::memcpy(l + at, d, size_t(kFieldDescriptorSize));
    // In memory a subtable field holds its array itself.
    if (subtable)
        Put<uint32_t>(l + at + kFdSubtable, TbHandleTo32(subtableArray));
    // The descriptor is in place before the count takes it in, and the offsets are computed after
    // both.
    Put<int16_t>(l + kFaFieldCount, int16_t(count + 1));
    l[kFaHasBlobs] = Bytes(stored)[kFaHasBlobs];
    std::memcpy(l + 14, Bytes(stored) + 14, 8);
    ComputeFieldOffsets(live);
    ExplorerServices& explorer = TheExplorerServices();
    explorer.TablesRefreshed();
    if (explorer.ExplorerWindowOpen())
        explorer.RefreshExplorer();
    *field = number;
    return noErr;
}

// The field keeps its number and its place, so neither array grows and the live one needs no
// memory ahead of the write. Its descriptor is replaced, and a new field list is made for the
// subtable.
int16_t TurnFieldIntoSubtable(int16_t table, int16_t field, const uint8_t* descriptor)
{
    DatabaseContext& c = TheDatabaseContext();
    if (!c.open || c.structureRef <= 0 || table < 1 || size_t(table) > TableEntries().size())
        return kErrBadTable;
    Handle live = TableEntries()[size_t(table - 1)].fieldArray;
    uint8_t* shown = live ? FieldDescriptorAt(live, field) : nullptr;
    if (!shown || !descriptor || descriptor[kFdName] == 0 || descriptor[kFdName] > 31)
        return kErrBadField;
    // Going on would overwrite the id of the list the field already has.
    if (shown[kFdType] == kFieldSubtable)
        return kErrBadSubtableField;
    if (!PseudoIsResFileWritable(c.structureRef))
        return kWritePermission;

    CurrentFile current(c.structureRef);
    Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
    const int32_t entry = kPrefsHeaderSize + (table - 1) * kPrefsTableEntrySize;
    if (!prefs || TbHandleGetSize(prefs) < entry + kPrefsTableEntrySize)
        return kErrBadTable;
    Handle stored = PseudoGetResource(kFieldArrayResType, Get<int16_t>(Bytes(prefs) + entry), true);
    const int32_t at = kFieldArrayHeader + int32_t(field - 1) * kFieldDescriptorSize;
    // The block must reach past the descriptor and the stored count must include the field; bytes
    // behind the last field may be there without being a descriptor.
    if (!stored || TbHandleGetSize(stored) < at + kFieldDescriptorSize || field > Get<int16_t>(Bytes(stored)))
        return kErrBadField;
    const std::vector<uint8_t> before(Bytes(stored), Bytes(stored) + TbHandleGetSize(stored));
    int16_t list = 0;
    Handle subtable = nullptr;
    // Removes the field list made for the subtable and the form list it names, then puts the old
    // bytes of the table's array back, which also brings the old field back.
    auto fail = [&](int16_t error) {
        if (subtable)
            DisposeFieldArray(subtable);
        if (Handle made = list != 0 ? PseudoGetResource(kFieldArrayResType, list, true) : nullptr) {
            const int16_t forms = TbHandleGetSize(made) >= kFieldArrayHeader ? Get<int16_t>(Bytes(made) + kFaFormList)
                                                                              : int16_t(0);
            PseudoRemoveResource(made);
            if (Handle f = forms != 0 ? PseudoGetResource(kTableFormsResType, forms, true) : nullptr)
                PseudoRemoveResource(f);
        }
        TbHandleSetSize(stored, int32_t(before.size()));
        if (TbHandleGetSize(stored) == int32_t(before.size()))
            std::memcpy(*stored, before.data(), before.size());
        PseudoChangedResource(stored);
        return error;
    };
    {
        StructureEditBatch batch;
        // The length was checked to be at most 31, so the length byte and the characters fit in
        // the 32 bytes.
        uint8_t name[32] = {};
        std::memcpy(name, descriptor, 1 + size_t(descriptor[kFdName]));
        // With the third argument true, what comes back in list is used as the resource id of a
        // field array, not as a table number.
        if (int16_t e = CreateTable(c.structureRef, name, true, true, 0, 0, &list); e != noErr)
            return fail(e);
    }
    // CreateTable worked on the same file's resources, so the array is looked up and measured
    // again before a pointer into it is taken.
    stored = PseudoGetResource(kFieldArrayResType, Get<int16_t>(Bytes(prefs) + entry), true);
    if (!stored || TbHandleGetSize(stored) < at + kFieldDescriptorSize)
        return fail(kErrBadField);
    // The caller's name and colour; the file names the subtable's list at +40.
    uint8_t* d = Bytes(stored) + at;
    // Clears the old name in full. Without this, Tel written over Address would leave the letters
    // ress behind it.
    std::memset(d, 0, 32);
    std::memcpy(d, descriptor, 1 + size_t(descriptor[kFdName]));
    std::memcpy(d + kFdColour, descriptor + kFdColour, 2);
    d[kFdType] = kFieldSubtable;
    Put<int16_t>(d + kFdAlphaLength, 0);
    // Has to come before the list id is put in, because the id lies at the start of the cleared
    // range.
    std::memset(d + kFdSubtable, 0, size_t(kFieldDescriptorSize - kFdSubtable));
    Put<int16_t>(d + kFdSubtable, list);
    d[kFdNoRelatedSave] = descriptor[kFdNoRelatedSave];
    ComputeFieldOffsets(stored);
    subtable = LoadFieldTable(list, table);
    if (!subtable)
        return fail(kErrBadSubtableField);
    PseudoChangedResource(stored);
    if (OSErr e = PseudoUpdateResFile(c.structureRef); e != noErr)
        return fail(e);

    // The file holds the subtable: the open table takes it. Records stored before keep
    // the old value in their image until they are read, when it becomes an empty
    // subtable (the record layer's decoding).
    uint8_t* l = FieldDescriptorAt(live, field);
    // The live array's own offset is saved around the copy, because d carries the one computed for
    // the stored array.
    const uint8_t offset[2] = { l[kFdOffset], l[kFdOffset + 1] };
    std::memcpy(l, d, size_t(kFieldDescriptorSize));
    std::memcpy(l + kFdOffset, offset, 2);
    // Replaces the list id just copied from the file's descriptor with the handle of the loaded
    // array, which the live array holds from now on.
    Put<uint32_t>(l + kFdSubtable, TbHandleTo32(subtable));
    ComputeFieldOffsets(live);
    ExplorerServices& explorer = TheExplorerServices();
    explorer.TablesRefreshed();
    if (explorer.ExplorerWindowOpen())
        explorer.RefreshExplorer();
    return noErr;
}
