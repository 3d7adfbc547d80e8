#include "language/runtime/FieldArrayTransfers.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "framework/services/CacheServices.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/RuntimeErrors.h"
#include "support/data/RecordOrdering.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kYieldEvery = 10;

uint8_t ElementTypeOfField(int16_t table, int16_t field)
{
    if (field == 0)
        return kLvLong;
    switch (DeclaredFieldType(table, field)) {
    case kFieldAlpha: return kLvAlpha;
    case kFieldRealValue: return kLvReal;
    case kFieldTextValue: return kLvText;
    case kFieldPicture: return kLvPicture;
    case kFieldDateValue: return kLvDate;
    case kFieldBooleanValue: return kLvBoolean;
    case kFieldIntegerValue: return kLvInteger;
    case kFieldLongValue: return kLvLong;
    case kFieldTimeValue: return kLvTime;
    case kFieldInteger64: return kLvLong8;
    case kFieldBlob: return kLvBlob;
    default: return kLvUndefined;
    }
}

int16_t AlphaLength(int16_t table, int16_t field)
{
    const TableEntry* entry = TableEntryOf(table);
    const uint8_t* d = entry ? FieldDescriptorAt(entry->fieldArray, field) : nullptr;
    int16_t n = 0;
    if (d)
        std::memcpy(&n, d + kFdAlphaLength, 2);
    return n;
}

bool DeclareArrays(ACVCritArray& t, int32_t n, bool silent)
{
    for (size_t i = 0; i < t.Count(); ++i) {
        ACVCritElement& e = t.Element(i);
        if (!e.fetched)
            continue;
        uint8_t type = ElementTypeOfField(e.table, e.field);
        if (type == kLvUndefined)
            type = kLvText;
        int16_t length = type == kLvAlpha ? AlphaLength(e.table, e.field) : 0;
        if (!DeclareArray(e.value, type, n, silent, length, true))
            return false;
    }
    return true;
}

void EmptyArrays(ACVCritArray& t)
{
    DeclareArrays(t, 0, true);
}

bool StoreInto(ACVCritElement& e, int32_t k, const LanguageValue& value)
{
    return SetArrayElementAt(e.value, k, -1, value);
}

// Element k of every array from the current records (the ordinary read).
bool ReadRecordIntoArrays(ACVCritArray& t, int16_t table, int32_t record, int32_t k, bool silent)
{
    ProcessTableState& st = TableState(table);
    const uint8_t savedReadOnly = st.tableReadOnly;
    st.tableReadOnly = 1; // read without taking locks
    GotoRecord(record, table);
    st.tableReadOnly = savedReadOnly;
    bool ok = true;
    for (size_t i = 0; i < t.Count() && ok; ++i) {
        ACVCritElement& e = t.Element(i);
        LanguageValueRecord v;
        if (e.field == 0) {
            v = MakeLong(TableState(e.table).currentRecord);
        } else {
            ProcessTableState& es = TableState(e.table);
            OSErr error = GetFieldAsValue(e.table, es.loaded ? es.image : nullptr, e.field, v, false);
            if (error != noErr) {
                if (!silent)
                    RaiseLanguageError(kErrorArrayMemory, error);
                ok = false;
                break;
            }
        }
        ok = StoreInto(e, k, v);
        ClearValue(v);
    }
    return ok;
}

bool InGroup(int16_t group) { return gEngineLater.UserInGroup(group); }

void RightsMissing(int16_t kind, int16_t table, bool silent)
{
    CurrentEngineProcess().abortFlag = true;
    if (silent)
        SetLastError(kNoPrivilege);
    else
        ReportFileError(kind, kNoPrivilege, table, -1);
}

bool OrdinaryRead(ACVCritArray& t, int16_t table, int32_t first, int32_t last, bool silent)
{
    if (!DeclareArrays(t, last - first + 1, silent))
        return false;
    bool ok = true;
    // The numbers in one pass (a bitmap's n-th bit is not looked for again per record).
    const std::vector<int32_t> records = SelectionRecords(table);
    for (int32_t i = 0; first + i <= last && ok; ++i) {
        if (i % kYieldEvery == 0)
            gEngineLater.YieldIfSliceOver();
        int32_t record = size_t(first + i) < records.size() ? records[size_t(first + i)] : -1;
        ok = record >= 0 && ReadRecordIntoArrays(t, table, record, i + 1, silent);
    }
    if (!ok)
        EmptyArrays(t);
    UnloadRecord(table);
    return ok;
}

bool ArrayAccepts(uint8_t fieldType, uint8_t arrayType)
{
    switch (fieldType) {
    case kFieldAlpha:
    case kFieldTextValue:
        return arrayType == kLvTextArray || arrayType == kLvStringArray;
    case kFieldRealValue:
    case kFieldIntegerValue:
    case kFieldLongValue:
    case kFieldInteger64:
        return arrayType == kLvRealArray || arrayType == kLvIntegerArray || arrayType == kLvLongArray;
    case kFieldTimeValue:
        return arrayType == kLvRealArray || arrayType == kLvIntegerArray || arrayType == kLvLongArray ||
               arrayType == kLvTimeArray;
    case kFieldPicture:
        return arrayType == kLvPictureArray;
    default:
        return true; // dates and booleans take an empty value from any other array
    }
}

// Element k of an array converted for a field of the type; false when the pair does
// not convert.
bool FieldValueFrom(const LanguageValue& array, int32_t k, int16_t table, int16_t field, LanguageValueRecord& out)
{
    uint8_t fieldType = DeclaredFieldType(table, field);
    if (!ArrayAccepts(fieldType, array.type))
        return false;
    LanguageValueRecord element;
    GetArrayElement(array, k, -1, true, element);
    bool ok = true;
    switch (fieldType) {
    case kFieldDateValue:
        out = element.type == kLvDate ? element : MakeDate(0, 0, 0);
        break;
    case kFieldBooleanValue:
        out = MakeBoolean(element.type == kLvBoolean && element.Boolean());
        break;
    case kFieldAlpha: {
        Str255 s = { 0 };
        GetValueAsShortString(element, s);
        int16_t declared = AlphaLength(table, field);
        s[0] = uint8_t(std::min<int>(s[0], std::min<int>(80, declared > 0 ? declared : 80)));
        out = MakeAlpha(s);
        break;
    }
    default: {
        LanguageValueRecord target;
        target.type = ElementTypeOfField(table, field);
        ok = ConvertValue(element, target, true);
        out = target;
        break;
    }
    }
    if (&out != &element)
        ClearValue(element);
    return ok;
}

bool WriteArraysIntoRecord(ACVCritArray& t, int16_t table, int32_t k, bool allNew, const std::vector<int32_t>& selected,
                           std::vector<int32_t>& created, std::vector<int32_t>& locked)
{
    bool fresh = allNew || size_t(k - 1) >= selected.size();
    GotoRecord(fresh ? int32_t(kRecordNew) : selected[size_t(k - 1)], table);
    ProcessTableState& st = TableState(table);
    if (!st.loaded) {
        GotoRecord(kRecordNew, table);
        fresh = true;
    }
    if (!st.loaded)
        return false;
    const bool readOnly = st.readOnly != 0;
    const int32_t number = st.currentRecord;
    if (readOnly)
        locked.push_back(number);
    for (size_t i = 0; i < t.Count(); ++i) {
        ACVCritElement& e = t.Element(i);
        if (e.field <= 0 || e.table != table || e.value.ArrayCount() < k)
            continue;
        LanguageValueRecord v;
        if (!FieldValueFrom(e.value, k, table, e.field, v))
            continue;
        int16_t r = PutValueInField(table, st.image, e.field, v);
        ClearValue(v);
        if (r != 0)
            return false;
        MarkFieldChanged(st.image, e.field);
    }
    if (readOnly)
        return true;
    st.modified = 1;
    if (SaveRecord(table, nullptr, false) != noErr && LastError() != noErr)
        return false;
    if (fresh && TableState(table).currentRecord >= 0)
        created.push_back(TableState(table).currentRecord);
    return TableState(table).currentRecord >= 0;
}

} // namespace

ACVCritArray::~ACVCritArray()
{
    for (ACVCritElement& e : fElements)
        ClearValue(e.value);
}

void ACVCritArray::AddValueElementForTable(const LanguageValue& array, int16_t table, int16_t field)
{
    ACVCritElement e;
    std::memcpy(static_cast<void*>(&e.value), &array, sizeof(LanguageValue));
    e.table = table != 0 ? table : fDefaultTable;
    e.field = field;
    e.fetched = 1;
    fElements.push_back(e);
}

int16_t ACVCritArray::TransferTable() const
{
    if (fOverride != 0)
        return fOverride;
    return fElements.empty() ? fDefaultTable : fElements.front().table;
}

LanguageValueRecord ACVCritArray::TakeValue(size_t i)
{
    LanguageValueRecord v = fElements[i].value;
    fElements[i].value = LanguageValueRecord {};
    return v;
}

bool CanReadDirectly(const ACVCritArray& t)
{
    const int16_t table = t.TransferTable();
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || !s->fastReading || InTransaction())
        return false;
    const TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr || entry->fieldArray == nullptr || reinterpret_cast<uint8_t*>(*entry->fieldArray)[kFaTriggerOnLoad] != 0)
        return false;
    for (size_t i = 0; i < t.Count(); ++i) {
        const ACVCritElement& e = t.Element(i);
        if (e.table != table)
            return false;
        if (e.field == 0)
            continue;
        switch (DeclaredFieldType(table, e.field)) {
        case kFieldAlpha:
        case kFieldRealValue:
        case kFieldDateValue:
        case kFieldBooleanValue:
        case kFieldIntegerValue:
        case kFieldLongValue:
        case kFieldTimeValue:
            break;
        default:
            return false;
        }
    }
    return true;
}

bool ReadSelectionDirectly(ACVCritArray& t, int16_t table, int32_t first, int32_t last, bool silent)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || s->paged)
        return false;
    if (!DeclareArrays(t, last - first + 1, silent))
        return false;
    const int32_t n = last - first + 1;
    // The reader and the ordering take their lists as the cache services give them.
    Handle list = gCacheServices.NewCacheHandle(4 * n, kCacheKindSelection);
    if (list == nullptr)
        return false;
    const std::vector<int32_t> records = SelectionRecords(table);
    if (int64_t(records.size()) < int64_t(first) + n) {
        gCacheServices.DisposeCacheHandle(list);
        return false;
    }
    std::memcpy(*list, records.data() + first, 4 * size_t(n));
    Handle permutation = nullptr;
    OrderRecordsForReading(table, list, n, &permutation);
    bool ok = true;
    std::vector<uint8_t> filled(size_t(n), 0);
    {
        RecordReader reader(table, list, n);
        for (int32_t read = 0; read < n && ok; ++read) {
            Handle image = nullptr;
            int32_t record = reader.NextRecordRead(&image);
            if (record < 0)
                break;
            int32_t k = read + 1;
            if (permutation != nullptr)
                std::memcpy(&k, *permutation + 4 * read, 4), ++k;
            bool whole = image != nullptr;
            for (size_t i = 0; i < t.Count() && whole; ++i) {
                ACVCritElement& e = t.Element(i);
                LanguageValueRecord v;
                if (e.field == 0) {
                    v = MakeLong(record);
                } else {
                    uint8_t type = DeclaredFieldType(table, e.field);
                    RecordFieldValue f;
                    if (!GetRecordFieldValue(image, int16_t(e.field - 1), type, f)) {
                        whole = false;
                        break;
                    }
                    switch (type) {
                    case kFieldAlpha: v = MakeAlpha(f.text); break;
                    case kFieldRealValue: v = MakeReal(f.real); break;
                    case kFieldDateValue: v = MakeDate(f.date[0], f.date[1], f.date[2]); break;
                    case kFieldBooleanValue: v = MakeBoolean(f.boolean); break;
                    case kFieldIntegerValue: v = MakeInteger(f.integer); break;
                    case kFieldTimeValue: v = MakeTime(f.longValue); break;
                    default: v = MakeLong(f.longValue); break;
                    }
                }
                whole = StoreInto(e, k, v);
                ClearValue(v);
            }
            ReleaseRecordImage(&image);
            // An image that could not be read is filled the ordinary way, in its place.
            if (!whole)
                ok = ReadRecordIntoArrays(t, table, record, k, silent);
            if (k >= 1 && k <= n)
                filled[size_t(k - 1)] = 1;
            if (read % 20 == 0)
                gEngineLater.YieldIfSliceOver();
        }
    }
    // What the reader did not deliver is read the ordinary way, each in its place.
    for (int32_t i = 0; i < n && ok; ++i)
        if (!filled[size_t(i)])
            ok = ReadRecordIntoArrays(t, table, records[size_t(first + i)], i + 1, silent);
    if (!ok)
        EmptyArrays(t);
    if (permutation != nullptr)
        TbHandleDispose(permutation);
    gCacheServices.DisposeCacheHandle(list);
    UnloadRecord(table);
    return ok;
}

bool SelectionToArrays(ACVCritArray& t, int32_t first, int32_t last, bool silent)
{
    if (t.Count() == 0)
        return true;
    const int16_t table = t.TransferTable();
    TableSelection* s = SelectionOf(table);
    const int32_t count = s ? s->count : 0;
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (last < first)
        last = first - 1;
    if (!InGroup(TablePropertiesOf(table).load)) {
        RightsMissing(kNoReadRightKind, table, silent);
        return false;
    }
    if (last < first)
        return DeclareArrays(t, 0, silent);
    if (CanReadDirectly(t) && ReadSelectionDirectly(t, table, first, last, silent))
        return true;
    return OrdinaryRead(t, table, first, last, silent);
}

namespace {

uint16_t FieldAttributes(Handle definition, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(definition, field);
    uint16_t flags = 0;
    if (d)
        std::memcpy(&flags, d + kFdFlags, 2);
    return flags;
}

// A field indexed without the second bit anywhere, or an indexed field in a subtable.
bool RefusesDirectCreation(Handle definition, bool inSubtable, int depth)
{
    if (definition == nullptr || depth > 16)
        return false;
    for (int16_t f = 1; f <= FieldArrayCount(definition); ++f) {
        uint16_t flags = FieldAttributes(definition, f);
        if ((flags & kFieldAttributeIndexed) && (!(flags & kFieldAttributeSecond) || inSubtable))
            return true;
        if (Handle sub = FieldArraySubtable(definition, f))
            if (sub != definition && RefusesDirectCreation(sub, true, depth + 1))
                return true;
    }
    return false;
}

bool FitsForCreation(uint8_t fieldType, uint8_t arrayType)
{
    switch (fieldType) {
    case kFieldAlpha:
    case kFieldTextValue:
        return arrayType == kLvTextArray || arrayType == kLvStringArray;
    case kFieldRealValue:
    case kFieldIntegerValue:
    case kFieldLongValue:
        return arrayType == kLvRealArray || arrayType == kLvIntegerArray || arrayType == kLvLongArray;
    case kFieldDateValue:
        return arrayType == kLvDateArray;
    case kFieldBooleanValue:
        return arrayType == kLvBooleanArray;
    default:
        return false;
    }
}

int32_t InlineSize(uint8_t type)
{
    switch (type) {
    case kFieldAlpha: return 2;
    case kFieldRealValue:
    case kFieldInteger64: return 10;
    case kFieldDateValue: return 6;
    case kFieldBooleanValue:
    case kFieldIntegerValue: return 2;
    case kFieldLongValue:
    case kFieldTimeValue: return 4;
    case kFieldSubtable: return 8;
    default: return 0;
    }
}

} // namespace

Handle PrepareNewRecordTemplate(const ACVCritArray& t, Handle definition, int32_t* size, bool* indexed)
{
    const int16_t table = t.TransferTable();
    if (definition == nullptr || InTransaction() || reinterpret_cast<uint8_t*>(*definition)[24] != 0 ||
        !gEngineLater.UserInGroup(TablePropertiesOf(table).add) || RefusesDirectCreation(definition, false, 0))
        return nullptr;
    for (size_t i = 0; i < t.Count(); ++i) {
        const ACVCritElement& e = t.Element(i);
        if (!e.fetched || e.table != table || e.field < 1 ||
            !FitsForCreation(DeclaredFieldType(table, e.field), e.value.type))
            return nullptr;
    }
    const int16_t n = FieldArrayCount(definition);
    int32_t inlineSize = 0, texts = 0, subtables = 0;
    bool anyIndexed = false;
    for (int16_t f = 1; f <= n; ++f) {
        uint8_t type = FieldArrayType(definition, f);
        inlineSize += InlineSize(type);
        texts += type == kFieldTextValue;
        subtables += type == kFieldSubtable;
        if ((FieldAttributes(definition, f) & kFieldAttributeIndexed) && type != kFieldTextValue &&
            type != kFieldPicture && type != kFieldSubtable && type != kFieldBlob)
            anyIndexed = true;
    }
    Handle image = TbHandleNewZeroed(14 + 14 * n);
    if (image == nullptr) {
        SetLastError(memFullErr);
        return nullptr;
    }
    const int32_t finalSize = 14 + 4 * n + inlineSize + 4 * texts + 2 * subtables;
    TbHandleSetSize(image, finalSize);
    if (TbHandleGetSize(image) != finalSize) {
        TbHandleDispose(image);
        SetLastError(memFullErr);
        return nullptr;
    }
    uint8_t* p = reinterpret_cast<uint8_t*>(*image);
    std::memset(p, 0, size_t(finalSize));
    const int16_t version = 1, inlineWord = int16_t(inlineSize);
    std::memcpy(p + 6, &version, 2);
    std::memcpy(p + 8, &inlineWord, 2);
    std::memcpy(p + 10, &n, 2);
    p[12] = reinterpret_cast<uint8_t*>(*definition)[kFaHasBlobs];
    p[13] = reinterpret_cast<uint8_t*>(*definition)[kFaHasBlobs + 1];
    int16_t offset = 0;
    for (int16_t f = 1; f <= n; ++f) {
        uint8_t type = FieldArrayType(definition, f);
        uint8_t* entry = p + 14 + 4 * (f - 1);
        entry[0] = type;
        entry[1] = type == kFieldTextValue ? 1 : 0;
        std::memcpy(entry + 2, &offset, 2);
        offset = int16_t(offset + InlineSize(type));
    }
    *size = finalSize;
    *indexed = anyIndexed;
    return image;
}

bool CreateRecordFromArrays(ACVCritArray& t, int16_t table, int32_t k, bool silent, std::vector<int32_t>& created,
                            Handle recordTemplate)
{
    if (gEngineDataFile.RecordSlotCount(table) >= kRecordNumberLimit) {
        CurrentEngineProcess().abortFlag = true;
        if (!silent)
            ReportFileError(kTableFullKind, kTableFullCode, table, -1);
        SetLastError(kTableFullCode);
        return false;
    }
    const TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr || recordTemplate == nullptr)
        return false;
    // The record goes through the engine's write path: its number, blocks, keys, cache
    // and log, without a lock, a load or a trigger of its own.
    ProcessTableState& st = TableState(table);
    UnloadRecord(table);
    st.image = NewRecordImage(entry->fieldArray);
    if (st.image == nullptr) {
        SetLastError(memFullErr);
        return false;
    }
    st.currentRecord = kRecordNew;
    st.loaded = 1;
    st.modified = 1;
    for (size_t i = 0; i < t.Count(); ++i) {
        ACVCritElement& e = t.Element(i);
        if (e.value.ArrayCount() < k)
            continue;
        LanguageValueRecord v;
        if (!FieldValueFrom(e.value, k, table, e.field, v))
            continue;
        int16_t r = PutValueInField(table, st.image, e.field, v);
        ClearValue(v);
        if (r != 0) {
            UnloadRecord(table);
            return false;
        }
        MarkFieldChanged(st.image, e.field);
    }
    SaveNewRecord(table, -1);
    const int32_t number = TableState(table).currentRecord;
    const bool ok = number >= 0 && CurrentEngineProcess().pendingError == 0;
    if (ok)
        created.push_back(number);
    UnloadRecord(table);
    return ok;
}

bool ArraysToSelection(ACVCritArray& t, bool silent, bool allNew)
{
    if (t.Count() == 0)
        return true;
    const int16_t table = t.TransferTable();
    int32_t n = -1;
    for (size_t i = 0; i < t.Count(); ++i) {
        const ACVCritElement& e = t.Element(i);
        if (!e.fetched || e.value.type < kLvTwoDArray || e.value.type > kLvBooleanArray) {
            if (e.value.type != kLvTimeArray || !e.fetched) {
                n = -1;
                break;
            }
        }
        if (i == 0)
            n = e.value.ArrayCount();
    }
    if (n < 0) {
        if (!silent)
            RaiseLanguageError(kTransferArrayError, 0);
        SetLastError(kTransferArrayError);
        return false;
    }
    TableSelection* s = SelectionOf(table);
    const int32_t count = s ? s->count : 0;
    if (n == 0)
        return true;
    const TableGroups groups = TablePropertiesOf(table);
    if ((count > 0 && !InGroup(groups.save)) || (n > count && !InGroup(groups.add))) {
        RightsMissing(kNoWriteRightKind, table, silent);
        return false;
    }
    std::vector<int32_t> created, locked;
    bool ok = true;
    SetLastError(noErr);
    Handle recordTemplate = nullptr;
    bool sameTable = true;
    for (size_t i = 0; i < t.Count(); ++i)
        sameTable = sameTable && t.Element(i).table == table;
    if (sameTable && (n > count || allNew))
        if (const TableEntry* entry = TableEntryOf(table)) {
            int32_t size = 0;
            bool indexed = false;
            recordTemplate = PrepareNewRecordTemplate(t, entry->fieldArray, &size, &indexed);
        }
    const int32_t ordinary = recordTemplate ? (allNew ? 0 : std::min(n, count)) : n;
    const std::vector<int32_t> selected = allNew ? std::vector<int32_t>() : SelectionRecords(table);
    for (int32_t k = 1; k <= ordinary && ok; ++k) {
        if (k % kYieldEvery == 0)
            gEngineLater.YieldIfSliceOver();
        ok = WriteArraysIntoRecord(t, table, k, allNew, selected, created, locked);
    }
    for (int32_t k = ordinary + 1; k <= n && ok && recordTemplate; ++k) {
        if (k % kYieldEvery == 0)
            gEngineLater.YieldIfSliceOver();
        ok = CreateRecordFromArrays(t, table, k, silent, created, recordTemplate);
    }
    if (recordTemplate)
        TbHandleDispose(recordTemplate);
    UnloadRecord(table);
    if (ok && !created.empty()) {
        std::vector<int32_t> records;
        GetSelectionAsArray(table, "", &records);
        records.insert(records.end(), created.begin(), created.end());
        SelectionFromArray(table, "", 0, records);
    }
    if (ok)
        MakeLockedSet(table, locked);
    UnloadRecord(table);
    return ok;
}
