/*
 * Moves values between the records of a table's selection and language arrays, in both directions.
 * SelectionToArrays and ArraysToSelection fetch the array variables into the elements of an
 * ACVCritArray, work on those elements, and leave the ending to a guard object that puts set-aside
 * records back and then stores or releases the arrays. A read tries the record images in the cache
 * first and falls back on making one record after another current. A write goes through current
 * records for those already selected and, where a template can be prepared, builds the stored
 * images of new records itself. ReadSelectionFields uses the same image reader but hands the
 * values to a callback. Positions in a selection count from 0, while array elements count from 1.
 */
#include "language/runtime/FieldArrayTransfers.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/RecordSave.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "host/Extended80.h"
#include "framework/services/CacheServices.h"
#include "engine/records/Relations.h"
#include "language/code/FieldReferences.h"
#include "language/commands/CommandOperand.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/TableContexts.h"
#include "language/runtime/Variables.h"
#include "toolbox/Events.h"
#include "support/data/RecordOrdering.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The loops that count from 0 offer their time slice at 0, 10, 20 and so on; those that count from
// 1 do so at 10, 20 and so on.
constexpr int32_t kYieldEvery = 10;

// Field 0 stands for the record number, which is held as a long. A field type without a case gives
// kLvUndefined, and the caller decides what becomes of it: DeclareArrays takes text instead,
// FieldValueFrom hands it to ConvertValue as the target type.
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

// Gives each fetched element an array of n elements in the type of its field. It stops at the
// first array that cannot be declared and leaves the earlier ones at their new size, so a false
// result does not mean that nothing changed.
bool DeclareArrays(ACVCritArray& t, int32_t n, bool silent)
{
    for (size_t i = 0; i < t.Count(); ++i) {
        ACVCritElement& e = t.Element(i);
        if (!e.fetched)
            continue;
        uint8_t type = ElementTypeOfField(e.table, e.field);
        if (type == kLvUndefined)
            type = kLvText;
        // An alpha field alone passes its declared length on; the other types pass 0.
        int16_t length = type == kLvAlpha ? FieldAlphaLength(e.table, e.field) : 0;
        if (!DeclareArray(e.value, type, n, silent, length, true))
            return false;
    }
    return true;
}

// Called after a failed read, so that arrays filled only in part do not reach the variables. It is
// silent and drops the result of the declaration, since the read has failed already.
void EmptyArrays(ACVCritArray& t)
{
    DeclareArrays(t, 0, true);
}

bool StoreInto(ACVCritElement& e, int32_t k, const LanguageValue& value)
{
    return SetArrayElementAt(e.value, k, -1, value);
}

// Word 28 of the database settings ('CUST' 0, kept in the preferences block): set, the
// records read into arrays are loaded with their locks, as any load.
bool ReadsTakeLocks()
{
    // Word 28 begins at byte 56 (28 * 2), so the block must hold at least 58 bytes. A missing or
    // shorter block counts as the setting being off.
    Handle block = PreferencesBlock();
    if (block == nullptr || *block == nullptr || TbHandleGetSize(block) < 58)
        return false;
    int16_t word = 0;
    std::memcpy(&word, *block + 56, 2);
    return word != 0;
}

// Element k of every array from the current records (the ordinary read). With
// `related`, the records of the other tables come along through their relations.
bool ReadRecordIntoArrays(ACVCritArray& t, int16_t table, int32_t record, int32_t k, bool silent,
                          bool related = false)
{
    ProcessTableState& st = TableState(table);
    const uint8_t savedReadOnly = st.tableReadOnly;
    // Read without taking locks, unless the database's settings keep them.
    if (!ReadsTakeLocks())
        st.tableReadOnly = 1;
    GotoRecord(record, table, related);
    // The flag goes back right after the load and before a field is read, so the error exits of
    // the loop below cannot leave the table read-only. The state is looked up again for this
    // rather than reached through the reference taken before the load.
    TableState(table).tableReadOnly = savedReadOnly;
    bool ok = true;
    for (size_t i = 0; i < t.Count() && ok; ++i) {
        ACVCritElement& e = t.Element(i);
        LanguageValueRecord v;
        if (e.field == 0) {
            // This is the current record of the element's own table, which differs from `record`
            // when the element belongs to a related table.
            v = MakeLong(TableState(e.table).currentRecord);
        } else {
            ProcessTableState& es = TableState(e.table);
            // A table without a loaded record passes a null image instead of whatever its image
            // field still holds.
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

// The tables on a relation path from `table` to one of the wanted tables; `path` holds
// the way walked (a table is not entered twice).
bool MarkRelationPaths(int16_t table, const std::vector<bool>& wanted, std::vector<bool>& onPath,
                       std::vector<bool>& walking, int depth)
{
    // Walks the relations depth first and marks tables as the calls return. With C wanted and
    // relations A to B to C, the visit of B marks C and answers true, and the visit of A then
    // marks B. The starting table is not marked by its own visit; the caller opens it itself.
    const TableEntry* entry = TableEntryOf(table);
    // The range tests stand before the look at `walking`, which has 256 places. The depth limit
    // ends very long chains, and `walking` ends circular ones.
    if (entry == nullptr || entry->fieldArray == nullptr || depth > 32 || table < 0 || table >= 256 ||
        walking[size_t(table)])
        return false;
    walking[size_t(table)] = true;
    bool reaches = false;
    // The list grows while the loop runs, so it is gone through by index and the handle is copied
    // out: push_back may move the vector's storage.
    std::vector<Handle> arrays { entry->fieldArray };
    for (size_t a = 0; a < arrays.size() && a < 64; ++a) {
        Handle fa = arrays[a];
        for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
            if (Handle sub = FieldArraySubtable(fa, f)) {
                // A field array that names itself as its subtable would otherwise be added again
                // and again up to the limit of 64.
                if (sub != fa)
                    arrays.push_back(sub); // a subtable's fields lead on too
                continue;
            }
            const uint8_t* d = FieldDescriptorAt(fa, f);
            if (d == nullptr)
                continue;
            int16_t related = 0, flagWord = 0;
            std::memcpy(&related, d + kFdRelatedTable, 2);
            std::memcpy(&flagWord, d + kFdNoRelatedSave, 2);
            // A field without a relation has no positive table number here, and a non-zero flag
            // word keeps the relation from being followed.
            if (related <= 0 || related >= 256 || flagWord != 0)
                continue;
            bool through = wanted[size_t(related)] ||
                           MarkRelationPaths(related, wanted, onPath, walking, depth + 1);
            if (through) {
                onPath[size_t(related)] = true;
                reaches = true;
            }
        }
    }
    // Cleared on leaving, so the mark bars a table only along the way being walked; another way
    // may still pass through it.
    walking[size_t(table)] = false;
    return reaches;
}

// The process's shut tables widened for a read: every table but the elements' and
// those on a relation path to them. Restored by the destructor.
class RelationMaskForRead {
public:
    // The set has one bit per table, 32 bytes for 256 tables, and a set bit shuts the table. It
    // starts with all bits set and is then opened for the elements' tables, the starting table and
    // the tables on a path between them. Table 10 is byte 1 (10 / 8), bit 2 (10 % 8), so its byte
    // is masked with the complement of 4.
    RelationMaskForRead(const ACVCritArray& t, int16_t table)
    {
        std::vector<bool> wanted(256, false), onPath(256, false), walking(256, false);
        uint8_t set[32];
        std::memset(set, 0xFF, sizeof set);
        for (size_t i = 0; i < t.Count(); ++i) {
            const int16_t et = t.Element(i).table;
            if (et >= 0 && et < 256) {
                wanted[size_t(et)] = true;
                set[et / 8] &= uint8_t(~(1 << (et % 8)));
            }
            if (et != table)
                fOtherTables = true;
        }
        if (table >= 0 && table < 256)
            set[table / 8] &= uint8_t(~(1 << (table % 8)));
        MarkRelationPaths(table, wanted, onPath, walking, 0);
        for (int n = 0; n < 256; ++n)
            if (onPath[size_t(n)])
                set[n / 8] &= uint8_t(~(1 << (n % 8)));
        uint8_t* mask = CurrentEngineProcess().visitedTables;
        std::memcpy(fSaved, mask, sizeof fSaved);
        // The bits are added to the mask, not put in its place: a table the process had already
        // shut stays shut, even when it lies on a path.
        for (int b = 0; b < 32; ++b)
            mask[b] |= set[b];
    }
    // Writes all 32 bytes back, so bits changed during the read are dropped as well. The current
    // process must be the one the constructor saw.
    ~RelationMaskForRead() { std::memcpy(CurrentEngineProcess().visitedTables, fSaved, sizeof fSaved); }
    // A copy would write the saved mask back a second time, possibly over later changes.
    RelationMaskForRead(const RelationMaskForRead&) = delete;
    RelationMaskForRead& operator=(const RelationMaskForRead&) = delete;
    // True when an element belongs to a table other than the one being read. OrdinaryRead then
    // loads the related records along with each record.
    bool OtherTables() const { return fOtherTables; }

private:
    uint8_t fSaved[32];
    bool fOtherTables = false;
};

// The watch while a long transfer runs (not when silent), the arrow again after it.
class BusyCursor {
public:
    explicit BusyCursor(bool on) : fOn(on)
    {
        // When the watch cannot be had, the cursor stays as it is; the destructor sets the arrow
        // all the same.
        if (fOn)
            if (const TbCursor* watch = TbCursorGet(4))
                TbCursorSet(watch);
    }
    // Sets the plain arrow, not the cursor that was shown before, which is not remembered.
    ~BusyCursor()
    {
        if (fOn)
            TbCursorSet(&TbCursorArrow());
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool fOn;
};

// A run of 100 records shows no watch, one of 101 does.
constexpr int32_t kBusyAbove = 100;

bool InGroup(int16_t group) { return gEngineLater.UserInGroup(group); }

// The abort flag is raised in both cases. Silence only changes where the error goes: into
// LastError instead of through ReportFileError.
void RightsMissing(int16_t kind, int16_t table, bool silent)
{
    CurrentEngineProcess().abortFlag = true;
    if (silent)
        SetLastError(kNoPrivilege);
    else
        ReportFileError(kind, kNoPrivilege, table, -1);
}

// Reads by making each record current in turn. `first` and `last` are positions in the selection,
// both included: with 5 and 7, i runs from 0 to 2 and the arrays get elements 1 to 3.
bool OrdinaryRead(ACVCritArray& t, int16_t table, int32_t first, int32_t last, bool silent)
{
    RelationMaskForRead mask(t, table);
    if (!DeclareArrays(t, last - first + 1, silent))
        return false;
    BusyCursor busy(!silent && last - first + 1 > kBusyAbove);
    bool ok = true;
    // The range's numbers in one pass (a bitmap's n-th bit is not looked for again per
    // record, nor the whole list copied for each window of a long run).
    const std::vector<int32_t> records = SelectionRecordsRange(table, first, last - first + 1);
    for (int32_t i = 0; first + i <= last && ok; ++i) {
        if (i % kYieldEvery == 0)
            gEngineLater.YieldIfSliceOver();
        // A position for which no number came back gives -1. That fails the whole read, and the
        // arrays are emptied below rather than left with a gap.
        int32_t record = size_t(i) < records.size() ? records[size_t(i)] : -1;
        ok = record >= 0 && ReadRecordIntoArrays(t, table, record, i + 1, silent, mask.OtherTables());
    }
    if (!ok)
        EmptyArrays(t);
    UnloadRecord(table);
    // This still runs under the widened mask, since the mask's destructor comes only at the
    // return.
    if (mask.OtherTables())
        GotoRecord(kRecordKeep, table, true);
    return ok;
}

// Tells whether an array type may feed a field type at all. A refusal makes WriteArraysIntoRecord
// pass the field over, so it keeps its value; a text array given for a date field is accepted and
// sets the empty date instead.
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
    // An alpha takes a copy of the element's characters: the element itself is read
    // where the array holds it (no handle copied and freed for each).
    const bool deep = fieldType != kFieldAlpha;
    LanguageValueRecord element;
    GetArrayElement(array, k, -1, deep, element);
    bool ok = true;
    switch (fieldType) {
    case kFieldDateValue:
        // A date lies in the value's own bytes, so clearing `element` below leaves `out` intact.
        // An element of another type gives the empty date.
        out = element.type == kLvDate ? element : MakeDate(0, 0, 0);
        break;
    case kFieldBooleanValue:
        out = MakeBoolean(element.type == kLvBoolean && element.Boolean());
        break;
    case kFieldAlpha: {
        Str255 s = { 0 };
        GetValueAsShortString(element, s);
        int16_t declared = FieldAlphaLength(table, field);
        // Cuts the length byte to the field's declared length and never beyond 80. With a declared
        // length of 20, a string of 35 characters keeps 20; with none declared, it keeps up to 80.
        s[0] = uint8_t(std::min<int>(s[0], std::min<int>(80, declared > 0 ? declared : 80)));
        out = MakeAlpha(s);
        break;
    }
    default: {
        LanguageValueRecord target;
        // The type is set before the call because it tells ConvertValue what to convert to.
        target.type = ElementTypeOfField(table, field);
        ok = ConvertValue(element, target, true);
        out = target;
        break;
    }
    }
    // Only a deep element is cleared. The one read for an alpha still refers to characters that
    // the array owns, and clearing it would take them from the array.
    if (&out != &element && deep)
        ClearValue(element);
    return ok;
}

// Writes element k of the arrays into one record, either the selected record at position k - 1 or
// a new one. With 3 records selected, k = 4 finds position 3 outside the list and makes a new
// record. True does not always mean stored: a read-only record also answers true, so that the run
// goes on.
bool WriteArraysIntoRecord(ACVCritArray& t, int16_t table, int32_t k, bool allNew, const std::vector<int32_t>& selected,
                           std::vector<int32_t>& created, std::vector<int32_t>& locked)
{
    bool fresh = allNew || size_t(k - 1) >= selected.size();
    GotoRecord(fresh ? int32_t(kRecordNew) : selected[size_t(k - 1)], table);
    ProcessTableState& st = TableState(table);
    // A selected record that does not load is replaced by a new one, which then counts as created.
    if (!st.loaded) {
        GotoRecord(kRecordNew, table);
        fresh = true;
    }
    if (!st.loaded)
        return false;
    // Read before the fields are filled, together with the number, so that `locked` gets the
    // record as it was loaded.
    const bool readOnly = st.readOnly != 0;
    const int32_t number = st.currentRecord;
    if (readOnly)
        locked.push_back(number);
    for (size_t i = 0; i < t.Count(); ++i) {
        ACVCritElement& e = t.Element(i);
        // Field 0 is the record number and cannot be written. An array with fewer than k elements
        // leaves its field as it is, since the number of records comes from the first array alone.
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
    // For a read-only record the values have gone into the loaded image only. Leaving before the
    // modified mark and the save keeps them out of the data file.
    if (readOnly)
        return true;
    st.modified = 1;
    // A failure needs both a bad result and a set LastError. That is why ArraysToSelection resets
    // LastError before its loop: an old error left there would otherwise count here.
    if (SaveRecord(table, nullptr, false) != noErr && LastError() != noErr)
        return false;
    // The number of a new record is read after the save; the one taken before the fields were
    // filled serves the locked list only.
    if (fresh && TableState(table).currentRecord >= 0)
        created.push_back(TableState(table).currentRecord);
    return TableState(table).currentRecord >= 0;
}

} // namespace

// Only owned values are cleared. A value that is not owned is shared with its variable, which goes
// on using it.
ACVCritArray::~ACVCritArray()
{
    RestoreSavers();
    for (ACVCritElement& e : fElements)
        if (e.owned)
            ClearValue(e.value);
}

// Sets the edited record of the table aside when the option is on. The `loaded` test makes this
// happen once per table: a second element of the same table finds no loaded record any more and
// adds no saver.
void ACVCritArray::ApplySaveOption(int16_t table)
{
    if (!fSaveOption || TableEntryOf(table) == nullptr || !TableState(table).loaded)
        return;
    // One saver per table: the first leaves the table without a current record.
    if (EditedRecordSaver* saver = SaveEditedRecord(table))
        fSavers.push_back(saver);
}

void ACVCritArray::RestoreSavers()
{
    // The last set aside goes back first.
    for (auto it = fSavers.rbegin(); it != fSavers.rend(); ++it)
        RestoreEditedRecord(*it);
    // With the list empty a second call does nothing. The end guards call this first, and the
    // destructor calls it again.
    fSavers.clear();
}

// Copies the value's bytes without duplicating its handle and marks the element as owner. The
// caller gives the array up with this call and must not clear it afterwards. `fetched` is set at
// once because there is no variable to read.
void ACVCritArray::AddValueElementForTable(const LanguageValue& array, int16_t table, int16_t field)
{
    ACVCritElement e;
    std::memcpy(static_cast<void*>(&e.value), &array, sizeof(LanguageValue));
    e.table = table != 0 ? table : fDefaultTable;
    e.field = field;
    e.fetched = 1;
    e.owned = 1;
    ApplySaveOption(e.table);
    fElements.push_back(e);
}

void ACVCritArray::AddValueElement(const LanguageValue& array, Handle definition, int16_t field)
{
    // A null definition becomes table 0, which the called method replaces by the default table.
    AddValueElementForTable(array, definition ? FieldArrayTableNumber(definition) : int16_t(0), field);
}

// Notes the variable and its field without reading the variable; the value stays undefined until
// FetchArrayVariables. A reference that does not resolve, or one to a subtable field, gives
// kPairNotAdded and leaves the list unchanged. Field 0 is accepted and stands for the record
// number.
int16_t ACVCritArray::AddVariableElement(const VariableRef& ref, const FieldPath& reference)
{
    FieldPath path = reference;
    if (path.table == 0)
        path.table = fDefaultTable;
    int16_t field = path.field;
    Handle definition = ResolveFieldReference(path, &field);
    // The table is taken from the definition that was found, not from the reference as given.
    const int16_t table = definition ? FieldArrayTableNumber(definition) : int16_t(0);
    if (definition == nullptr || table <= 0 || (field != 0 && DeclaredFieldType(table, field) == kFieldSubtable))
        return kPairNotAdded;
    ACVCritElement e;
    e.ref = ref;
    e.value = MakeUndefined();
    e.table = table;
    e.field = field;
    e.fetched = 0;
    e.owned = 0;
    ApplySaveOption(table);
    fElements.push_back(e);
    return 0;
}

// Accepts only a variable paired with a field, in that order. The variable reference is built anew
// from the operand's name, element index, scope and call frame, and the rest is left to
// AddVariableElement.
int16_t ACVCritArray::AddFieldArrayPair(const LanguageValue& arrayOperand, const LanguageValue& fieldOperand)
{
    if (!IsVariableOperand(arrayOperand) || !IsFieldOperand(fieldOperand))
        return kPairNotAdded;
    const VariableRef& given = OperandVariable(arrayOperand);
    const VariableRef ref = MakeVariableRef(given.name, given.elementIndex, given.scope, given.callFrame);
    FieldPath path;
    path.field = OperandField(fieldOperand);
    path.table = OperandTable(fieldOperand);
    return AddVariableElement(ref, path);
}

bool ACVCritArray::GetElementValue(size_t i, LanguageValue& out) const
{
    out = MakeUndefined();
    if (i >= fElements.size() || !fElements[i].fetched)
        return false;
    // The bytes alone are copied, so `out` refers to the same array data as the element. It is
    // good only while the element keeps its value, and the caller must not clear it.
    std::memcpy(static_cast<void*>(&out), &fElements[i].value, sizeof(LanguageValue));
    return out.type != kLvUndefined;
}

// Lays the elements out as a two-byte count followed by ten bytes for each: type at 0, element
// count at 2, data handle as 32 bits at 6. Three elements take 2 + 30 = 32 bytes, and the second
// begins at byte 12. The handles are not copies, so the arrays must outlive the block's use. The
// block itself goes to the caller.
Handle ACVCritArray::ElementsAsParameterBlock() const
{
    Handle block = TbHandleNewZeroed(int32_t(2 + 10 * fElements.size()));
    if (block == nullptr) {
        SetLastError(memFullErr);
        return nullptr;
    }
    uint8_t* p = reinterpret_cast<uint8_t*>(*block);
    const int16_t n = int16_t(fElements.size());
    std::memcpy(p, &n, 2);
    for (size_t i = 0; i < fElements.size(); ++i) {
        const LanguageValue& v = fElements[i].value;
        uint8_t* at = p + 2 + 10 * i;
        const int16_t type = v.type;
        // A value that is not an array goes in with its type, count 0 and handle 0.
        const int32_t count = IsArrayType(v.type) ? v.ArrayCount() : 0;
        const uint32_t elements = IsArrayType(v.type) ? TbHandleTo32(v.DataHandle()) : 0;
        std::memcpy(at, &type, 2);
        std::memcpy(at + 2, &count, 4);
        std::memcpy(at + 6, &elements, 4);
    }
    return block;
}

// Reads the variables of the elements that have a name and are not fetched yet, so calling it
// twice does not read them twice. Outside the interprocess scope the element shares the variable's
// data and does not own it.
void ACVCritArray::FetchArrayVariables()
{
    for (ACVCritElement& e : fElements) {
        if (e.fetched || e.ref.name[0] == 0)
            continue;
        LanguageValueRecord current;
        GetVariableRefValue(e.ref, current);
        if (e.ref.scope == kScopeInterprocess) {
            // Another process may change the variable meanwhile: the element works on
            // its own copy.
            if (!DuplicateValue(current, e.value))
                e.value = MakeUndefined();
            e.owned = 1;
        } else {
            std::memcpy(static_cast<void*>(&e.value), &current, sizeof(LanguageValue));
            e.owned = 0;
        }
        if (RunningCompiledCode() && e.value.type == kLvUndefined)
            DeclareArray(e.value, kLvUndefined, 0, true, 0, false);
        e.fetched = 1;
    }
}

void ACVCritArray::StoreArrayVariables()
{
    for (ACVCritElement& e : fElements) {
        if (!e.fetched || e.ref.name[0] == 0)
            continue;
        // The variable takes the element's array over (its earlier value is released
        // by the write).
        // A refused write keeps the value with the caller, except for a local of a frame
        // that is gone, whose write has released it already.
        if (!SetVariableRefValue(e.ref, e.value) && !(e.ref.scope == kScopeLocal && e.ref.callFrame != 0) && e.owned)
            ClearValue(e.value);
        // The element lets go of the value without clearing it, because the variable has it now or
        // it has been released just above. With `owned` at 0 the destructor will not free it, and
        // with `fetched` at 0 a later fetch reads the variable again.
        e.value = MakeUndefined();
        e.owned = 0;
        e.fetched = 0;
    }
}

// Ends a write, where the arrays were only read: nothing goes back to the variables. The copies
// made of interprocess arrays are owned and are freed here; shared values are merely forgotten.
void ACVCritArray::ReleaseArrayValues()
{
    for (ACVCritElement& e : fElements) {
        if (!e.fetched || e.ref.name[0] == 0)
            continue;
        if (e.owned)
            ClearValue(e.value);
        e.value = MakeUndefined();
        e.owned = 0;
        e.fetched = 0;
    }
}

// An override comes first, then the table of the first element, and the default table only when
// there are no elements.
int16_t ACVCritArray::TransferTable() const
{
    if (fOverride != 0)
        return fOverride;
    return fElements.empty() ? fDefaultTable : fElements.front().table;
}

// Moves the value out and leaves an empty one in its slot, so the destructor does not free what
// the caller now holds. `i` must be below Count().
LanguageValueRecord ACVCritArray::TakeValue(size_t i)
{
    LanguageValueRecord v = fElements[i].value;
    fElements[i].value = LanguageValueRecord {};
    return v;
}

namespace {

// A value shared with its variable becomes the element's own empty array of the same
// kind: the read declares it anew, and the variable keeps its array until the end.
void OwnEmptyShape(ACVCritElement& e)
{
    // An owned value is already apart from its variable. For a shared one this must come after the
    // fetch and before the arrays are declared, or the declaration would resize the variable's own
    // array.
    if (e.owned || !e.fetched)
        return;
    const uint8_t type = e.value.type;
    LanguageValueRecord shape = MakeUndefined();
    if (IsArrayType(type)) {
        shape.type = type;
        // A string array keeps its declared string size in the first two bytes of its data. The
        // size is carried over, so the new empty array has strings of the same length.
        if (type == kLvStringArray) {
            int16_t size = 0;
            if (Handle old = e.value.DataHandle(); old != nullptr && *old != nullptr && TbHandleGetSize(old) >= 2)
                std::memcpy(&size, *old, 2);
            if (Handle h = TbHandleNewZeroed(ArrayHandleSize(type, 0, size))) {
                std::memcpy(*h, &size, 2);
                shape.SetHandle(kLvDataHandle, h);
            } else {
                // Without memory for the block the element becomes undefined rather than a string
                // array with no data.
                shape = MakeUndefined();
            }
        }
    }
    // The old value is dropped without being cleared, since the variable still owns it.
    e.value = shape;
    e.owned = 1;
}

// The end of every read: the savers back, the arrays to their variables.
struct ReadEnd {
    ACVCritArray& t;
    // Runs on each way out of SelectionToArrays once the guard stands, failed reads included, so
    // arrays emptied after a failure reach their variables as well.
    ~ReadEnd()
    {
        t.RestoreSavers();
        t.StoreArrayVariables();
    }
};

// The counterpart for writes: the arrays are released instead of stored, and the variables keep
// what they had.
struct WriteEnd {
    ACVCritArray& t;
    ~WriteEnd()
    {
        t.RestoreSavers();
        t.ReleaseArrayValues();
    }
};

} // namespace

namespace {

// A field's value stored as element k: in a value of its kind, the alpha kind in the
// one whole value record the read keeps (its characters stand in line); every other
// kind fits the value's own twelve bytes.
bool StoreFieldValue(ACVCritElement& e, int32_t k, uint8_t type, const RecordFieldValue& f, LanguageValueRecord& alpha)
{
    LanguageValue v;
    switch (type) {
    case kFieldAlpha:
        alpha.type = kLvAlpha;
        // Copies the length byte and the characters: a text of 5 characters moves 6 bytes.
        std::memcpy(alpha.Alpha(), f.text, size_t(f.text[0]) + 1);
        return StoreInto(e, k, alpha);
    case kFieldRealValue:
        v.type = kLvReal;
        v.Set<double>(kLvPayload, f.real);
        break;
    case kFieldDateValue:
        v.type = kLvDate;
        // The three words of a date stand at bytes 2, 4 and 6 of the value, the same six bytes
        // PutElement copies into a record.
        v.Set<int16_t>(2, f.date[0]);
        v.Set<int16_t>(4, f.date[1]);
        v.Set<int16_t>(6, f.date[2]);
        break;
    case kFieldBooleanValue:
        v.type = kLvBoolean;
        v.Bytes()[kLvPayload] = f.boolean ? 1 : 0;
        break;
    case kFieldIntegerValue:
        v.type = kLvInteger;
        v.Set<int16_t>(kLvPayload, f.integer);
        break;
    case kFieldTimeValue:
        v.type = kLvTime;
        v.Set<int32_t>(kLvPayload, f.longValue);
        break;
    // Long fields end here. CanReadDirectly lets through only these and the types that have a case
    // above.
    default:
        v.type = kLvLong;
        v.Set<int32_t>(kLvPayload, f.longValue);
        break;
    }
    return StoreInto(e, k, v);
}

} // namespace

// The direct read takes images without making their records current, so it is refused inside a
// transaction, for a definition whose load trigger byte is set, and for a selection without fast
// reading. An element of another table also refuses it, as does a field type StoreFieldValue has
// no place for, such as text or picture. Field 0 passes, because its number comes from the reader.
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

namespace {

// Positions first..first+n-1 of the table's selection read where the cache holds them.
// `each(image, record, k)` gets every record the reader delivers (k from 1, its place in
// the range; the image may be null) and answers false to stop; `filled` marks the
// places delivered. False, before any call, when the range cannot be read this way.
template <class Each>
bool ReadRangeImages(int16_t table, int32_t first, int32_t n, std::vector<int32_t>& records,
                     std::vector<uint8_t>& filled, Each each)
{
    TableSelection* s = SelectionOf(table);
    // The numbers of positions first to last only: neither the whole list copied nor a
    // bitmap walked from its first bit for each window of a long run.
    records = SelectionRecordsRange(table, first, n);
    // A bitmap of 4 bytes covers records 0 to 31, before the table's own bound is applied. The
    // numbers come in ascending order, so everything from the first one at or past the bound is
    // cut off, and a range shortened this way is refused by the count test below.
    if (s->bitmap && s->storage != nullptr) {
        const int32_t bound = ClampToSetBound(GetCacheHandleSize(s->storage) * 8, table);
        const auto beyond = std::find_if(records.begin(), records.end(), [bound](int32_t r) { return r >= bound; });
        records.erase(beyond, records.end());
    }
    if (int32_t(records.size()) < n)
        return false;
    // The reader and the ordering take their lists as the cache services give them.
    Handle list = gCacheServices.NewCacheHandle(4 * n, kCacheKindSelection);
    Handle bits = nullptr;
    if (list == nullptr && s->bitmap) {
        // No room for the list: the reader goes over a copy of the bitmap that holds
        // only the range, and each record finds its position among the numbers.
        bits = NewCacheHandle(GetCacheHandleSize(s->storage), kCacheKindSelection);
        if (bits == nullptr)
            return false;
        std::memset(*bits, 0, size_t(GetCacheHandleSize(bits)));
        // Record 19 sets bit 3 (19 % 8) of byte 2 (19 / 8).
        for (int32_t r : records)
            reinterpret_cast<uint8_t*>(*bits)[r / 8] |= uint8_t(1 << (r % 8));
    } else if (list == nullptr) {
        return false;
    } else {
        std::memcpy(*list, records.data(), 4 * size_t(n));
    }
    Handle permutation = nullptr;
    if (list != nullptr)
        OrderRecordsForReading(table, list, n, &permutation);
    // Filled with zeros only after the last refusal. A place still 0 at the end is one the reader
    // did not deliver.
    filled.assign(size_t(n), 0);
    {
        // The reader lives in a block of its own, so that it is gone before the list or the bitmap
        // it reads from is disposed.
        RecordReader reader = list != nullptr ? RecordReader(table, list, n) : RecordReader(table, bits);
        bool going = true;
        for (int32_t read = 0; read < n && going; ++read) {
            Handle image = nullptr;
            int32_t record = reader.NextRecordRead(&image);
            if (record < 0)
                break;
            // Records read in selection order belong at read + 1. A permutation gives the
            // zero-based place, so an entry of 4 for the first record read means element 5. With
            // the bitmap copy the place is searched: among the numbers 3, 8 and 20, record 8 is
            // found at index 1 and becomes element 2.
            int32_t k = read + 1;
            if (permutation != nullptr)
                std::memcpy(&k, *permutation + 4 * read, 4), ++k;
            else if (bits != nullptr)
                k = int32_t(std::lower_bound(records.begin(), records.end(), record) - records.begin()) + 1;
            // The image is released right after the call, so `each` must copy what it wants to
            // keep. The place counts as filled even when `each` answers false.
            going = each(image, record, k);
            ReleaseRecordImage(&image);
            if (k >= 1 && k <= n)
                filled[size_t(k - 1)] = 1;
            if (read % 20 == 0)
                gEngineLater.YieldIfSliceOver();
        }
    }
    if (permutation != nullptr)
        TbHandleDispose(permutation);
    // Each block goes back the way it came: the list through the cache services, the bitmap copy
    // through DisposeCacheHandle, the permutation as an ordinary handle.
    if (list != nullptr)
        gCacheServices.DisposeCacheHandle(list);
    if (bits != nullptr)
        DisposeCacheHandle(bits);
    return true;
}

} // namespace

// Fills the arrays from record images in whatever order the reader delivers them. False can come
// before the arrays are declared, after that, or after they were emptied; SelectionToArrays then
// turns to OrdinaryRead, which declares them anew and starts from the first record.
bool ReadSelectionDirectly(ACVCritArray& t, int16_t table, int32_t first, int32_t last, bool silent)
{
    TableSelection* s = SelectionOf(table);
    if (s == nullptr || s->paged)
        return false;
    if (!DeclareArrays(t, last - first + 1, silent))
        return false;
    const int32_t n = last - first + 1;
    bool ok = true;
    std::vector<int32_t> records;
    std::vector<uint8_t> filled;
    // Kept from record to record: each read sets what it gives.
    RecordFieldValue field;
    LanguageValueRecord alpha;
    const bool read = ReadRangeImages(table, first, n, records, filled, [&](Handle image, int32_t record, int32_t k) {
        // `whole` speaks for one record and `ok` for the entire run. A record that is not whole
        // gets a second try through ReadRecordIntoArrays, and only a failure there stops the
        // reader.
        bool whole = image != nullptr;
        for (size_t i = 0; i < t.Count() && whole; ++i) {
            ACVCritElement& e = t.Element(i);
            if (e.field == 0) {
                LanguageValue number;
                number.type = kLvLong;
                number.Set<int32_t>(kLvPayload, record);
                whole = StoreInto(e, k, number);
                continue;
            }
            const uint8_t type = DeclaredFieldType(table, e.field);
            // GetRecordFieldValue counts fields from 0, while the elements count them from 1.
            whole = GetRecordFieldValue(image, int16_t(e.field - 1), type, field) &&
                    StoreFieldValue(e, k, type, field, alpha);
        }
        // An image that could not be read is filled the ordinary way, in its place.
        if (!whole)
            ok = ReadRecordIntoArrays(t, table, record, k, silent);
        return ok;
    });
    if (!read)
        return false;
    // What the reader did not deliver is read the ordinary way, each in its place.
    for (int32_t i = 0; i < n && ok; ++i)
        if (!filled[size_t(i)])
            ok = ReadRecordIntoArrays(t, table, records[size_t(i)], i + 1, silent);
    if (!ok)
        EmptyArrays(t);
    // The fallback for single records makes them current, so the table may have one loaded at this
    // point.
    UnloadRecord(table);
    return ok;
}

// Hands each field value to `take` instead of storing it in arrays, with no fallback for a record
// that cannot be read. The calls may come out of selection order, so `take` has to go by k. False
// can follow after some values were delivered, and the caller must then discard those.
bool ReadSelectionFields(int16_t table, const std::vector<int16_t>& fields, int32_t first, int32_t last,
                         SelectionFieldSink take, void* context)
{
    TableSelection* s = SelectionOf(table);
    // The range must lie within the selection as it stands; it is refused here, not cut to size as
    // in SelectionToArrays. A missing right also gives a plain false, without an error being set.
    if (s == nullptr || s->paged || first < 0 || last < first || last >= s->count || InTransaction() ||
        !InGroup(TablePropertiesOf(table).load))
        return false;
    std::vector<uint8_t> types;
    for (int16_t f : fields) {
        if (f < 1)
            return false;
        types.push_back(DeclaredFieldType(table, f));
    }
    const int32_t n = last - first + 1;
    std::vector<int32_t> records;
    std::vector<uint8_t> filled;
    RecordFieldValue field;
    bool whole = true;
    const bool read = ReadRangeImages(table, first, n, records, filled, [&](Handle image, int32_t, int32_t k) {
        whole = image != nullptr && k >= 1 && k <= n;
        for (size_t i = 0; i < fields.size() && whole; ++i) {
            whole = GetRecordFieldValue(image, int16_t(fields[i] - 1), types[i], field);
            // The same `field` serves for every value, so the callback must copy what it keeps
            // before it returns.
            if (whole)
                take(context, k, i, types[i], field);
        }
        return whole;
    });
    UnloadRecord(table);
    // Success needs every place delivered: one left at 0 makes the result false even when no read
    // failed.
    return read && whole && std::find(filled.begin(), filled.end(), 0) == filled.end();
}

bool SelectionToArrays(ACVCritArray& t, int32_t first, int32_t last, bool silent)
{
    if (t.Count() == 0)
        return true;
    // Declared before the fetch, so each later return stores the arrays and puts the set-aside
    // records back.
    ReadEnd end { t };
    t.FetchArrayVariables();
    const int16_t table = t.TransferTable();
    TableSelection* s = SelectionOf(table);
    const int32_t count = s ? s->count : 0;
    // With 10 records, a request for 5 to 20 becomes 5 to 9, which is 5 elements. With an empty
    // selection `last` becomes -1, and a range without records always ends up as first - 1, giving
    // a size of 0.
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (last < first)
        last = first - 1;
    if (!InGroup(TablePropertiesOf(table).load)) {
        RightsMissing(kNoReadRightKind, table, silent);
        return false;
    }
    // From here on the arrays can be resized and filled without touching what the variables hold.
    for (size_t i = 0; i < t.Count(); ++i)
        OwnEmptyShape(t.Element(i));
    // An empty range is a success: the arrays come back with their field's type and no elements.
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

// Stricter than ArrayAccepts: a date field needs a date array and a boolean field a boolean array,
// and time, picture and 64-bit fields are not taken. A single misfit makes
// PrepareNewRecordTemplate give up, and the new records then go through current records.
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

// Bytes a field takes in the inline area of an empty record. An alpha needs 2, its length byte and
// one of padding, and grows when it is filled; a real is kept as a 10-byte extended number. Types
// that give 0 take no room there: a text stands after the inline area.
int32_t InlineSize(uint8_t type)
{
    switch (type) {
    case kFieldAlpha: return 2;
    case kFieldRealValue: return 10;
    case kFieldInteger64: return 8; // as the engine stores it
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

// Builds an empty stored record that CreateRecordFromArrays copies for each new one. Null means
// that new records must go the ordinary way; LastError is set only when memory ran out. `size` and
// `indexed` are filled in only on success, and the caller disposes the handle.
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
        // The attribute counts only for types other than text, picture, subtable and blob. The
        // result is passed on to WriteNewRecordImage with each record.
        if ((FieldAttributes(definition, f) & kFieldAttributeIndexed) && type != kFieldTextValue &&
            type != kFieldPicture && type != kFieldSubtable && type != kFieldBlob)
            anyIndexed = true;
    }
    Handle image = TbHandleNewZeroed(14 + 14 * n);
    if (image == nullptr) {
        SetLastError(memFullErr);
        return nullptr;
    }
    // The size is a header of 14 bytes, 4 per field in the directory, the inline area, a 4-byte
    // length per text and a 2-byte word per subtable. An alpha, a long and a text give 14 + 12 + 6
    // + 4 = 36.
    const int32_t finalSize = 14 + 4 * n + inlineSize + 4 * texts + 2 * subtables;
    TbHandleSetSize(image, finalSize);
    if (TbHandleGetSize(image) != finalSize) {
        TbHandleDispose(image);
        SetLastError(memFullErr);
        return nullptr;
    }
    // The pointer is taken only now, since the resize may have moved the block. Clearing it all
    // leaves the alphas and texts with length 0.
    uint8_t* p = reinterpret_cast<uint8_t*>(*image);
    std::memset(p, 0, size_t(finalSize));
    const int16_t version = 1, inlineWord = int16_t(inlineSize);
    // StoredImage relies on these places: the inline size at byte 8 and the field count at byte
    // 10. Of the two bytes at 12 and 13, PutText needs the first to be set before it accepts a
    // text, and takes the second as the sign that subtable words come before the texts.
    std::memcpy(p + 6, &version, 2);
    std::memcpy(p + 8, &inlineWord, 2);
    std::memcpy(p + 10, &n, 2);
    p[12] = reinterpret_cast<uint8_t*>(*definition)[kFaHasBlobs];
    p[13] = reinterpret_cast<uint8_t*>(*definition)[kFaHasBlobs + 1];
    // Offsets count from the start of the inline area. An alpha, a long and a text get 0, 2 and 6;
    // the text's offset is simply where the area ends.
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

namespace {

// The stored image being built: the cache header, the record header, the directory,
// the inline area, then the subtables' end words and the texts' lengths and characters.
class StoredImage {
public:
    // Room for the values first: one block, not a copy and then a larger one.
    explicit StoredImage(const uint8_t* bytes, int32_t size)
    {
        fBytes.reserve(std::max<size_t>(size_t(size), 2048));
        fBytes.assign(bytes, bytes + size);
    }
    int16_t Count() const { return Word(10); }
    uint8_t Type(int16_t f) const { return fBytes[Entry(f)]; }
    int32_t DataStart() const { return 14 + 4 * int32_t(Count()); }
    int32_t DataEnd() const { return DataStart() + Word(8); }
    // Read anew from the directory at each call, because filling an earlier alpha moves the fields
    // behind it. A place must not be kept across a Replace.
    int32_t At(int16_t f) const { return DataStart() + Word(Entry(f) + 2); }

    // Replaces `oldSize` bytes at `at` by `size` bytes of `data`; the later fields of
    // the inline area move, and their offsets with them.
    void Replace(int32_t at, int32_t oldSize, const uint8_t* data, int32_t size, bool inInline)
    {
        // Take an alpha at offset 0 and a long at offset 2. Putting "abcd" replaces 2 bytes by 6,
        // so delta is 4, the long's offset becomes 6 and the inline size grows by 4. `data` must
        // not point into the image, as the insertion may move its bytes.
        const int32_t delta = size - oldSize;
        if (delta > 0)
            fBytes.insert(fBytes.begin() + at + oldSize, size_t(delta), 0);
        else if (delta < 0)
            fBytes.erase(fBytes.begin() + at + size, fBytes.begin() + at + oldSize);
        std::memcpy(fBytes.data() + at, data, size_t(size));
        if (!inInline || delta == 0)
            return;
        const int32_t offset = at - DataStart();
        // Only offsets beyond the replaced one move. The field itself, and a field without inline
        // bytes that shares its offset, stay where they are.
        for (int16_t g = 1; g <= Count(); ++g)
            if (Word(Entry(g) + 2) > offset)
                SetWord(Entry(g) + 2, int16_t(Word(Entry(g) + 2) + delta));
        SetWord(8, int16_t(Word(8) + delta));
    }
    void PutFixed(int16_t f, const void* data, int32_t size)
    {
        std::memcpy(fBytes.data() + At(f), data, size_t(size));
    }
    void PutAlpha(int16_t f, ConstStringPtr s)
    {
        uint8_t slot[82] = {};
        const uint8_t length = std::min<uint8_t>(s[0], 80);
        slot[0] = length;
        std::memcpy(slot + 1, s + 1, length);
        // An alpha takes its length byte and characters, rounded up to an even size: 3 characters
        // take 4 bytes, 4 take 6, and 80 take 82, the whole slot. The old size is worked out from
        // the stored length byte, so a field that is already filled can be replaced too.
        const int32_t oldSize = (fBytes[size_t(At(f))] + 2) & ~1;
        Replace(At(f), oldSize, slot, (length + 2) & ~1, true);
    }
    // A text's place: past the subtables' words and the earlier texts.
    bool PutText(int16_t f, const uint8_t* chars, int32_t length)
    {
        // The place is found by walking, since texts have no offset of their own in the directory.
        // Without subtables, one earlier text of 3 characters puts this one 4 + 3 = 7 bytes past
        // DataEnd(). Texts are not padded. On a false result the image is unchanged.
        int32_t at = DataEnd();
        if (fBytes[13])
            for (int16_t g = 1; g <= Count(); ++g)
                at += Type(g) == kFieldSubtable ? 2 : 0;
        for (int16_t g = 1; g < f; ++g) {
            if (Type(g) != kFieldTextValue || fBytes[Entry(g) + 1] != 1)
                continue;
            int32_t before = 0;
            if (at + 4 > int32_t(fBytes.size()))
                return false;
            std::memcpy(&before, fBytes.data() + at, 4);
            at += 4 + before;
        }
        if (!fBytes[12] || fBytes[Entry(f) + 1] != 1 || at + 4 > int32_t(fBytes.size()))
            return false;
        int32_t old = 0;
        std::memcpy(&old, fBytes.data() + at, 4);
        std::vector<uint8_t> slot(size_t(4 + length));
        std::memcpy(slot.data(), &length, 4);
        if (length > 0)
            std::memcpy(slot.data() + 4, chars, size_t(length));
        // The texts lie behind the inline area, so neither the offsets nor the inline size change.
        Replace(at, 4 + old, slot.data(), 4 + length, false);
        return true;
    }
    int32_t Size() const { return int32_t(fBytes.size()); }
    const uint8_t* Data() const { return fBytes.data(); }
    void SetWord(int32_t at, int16_t v) { std::memcpy(fBytes.data() + at, &v, 2); }

private:
    int32_t Entry(int16_t f) const { return 14 + 4 * (f - 1); }
    int16_t Word(int32_t at) const
    {
        int16_t v;
        std::memcpy(&v, fBytes.data() + at, 2);
        return v;
    }
    std::vector<uint8_t> fBytes;
};

// Element k of the array into its field's place; false for a field type the writer
// does not take (the element loop ends there).
// Element k of an array whose elements are already the field's stored form (a real
// array into a real field, a long into a long, an integer into an integer, a date into a
// date): copied straight from the array's bytes, as the conversion would leave them.
// False for any other pair or a place outside the array: the conversion takes it then.
bool PutSameKindElement(StoredImage& image, const ACVCritElement& e, uint8_t type, int32_t k)
{
    const uint8_t arrayType = e.value.type;
    const bool same = (type == kFieldRealValue && arrayType == kLvRealArray) ||
                      (type == kFieldLongValue && arrayType == kLvLongArray) ||
                      (type == kFieldIntegerValue && arrayType == kLvIntegerArray) ||
                      (type == kFieldDateValue && arrayType == kLvDateArray);
    Handle elements = same ? e.value.DataHandle() : nullptr;
    if (elements == nullptr || *elements == nullptr || k < 0 || k > e.value.ArrayCount())
        return false;
    const int32_t size = ArrayElementSize(arrayType);
    // Element 0 is stored too, so element k begins at k * size. For k = 3 in an array of 4-byte
    // longs that is byte 12, and the block must hold at least 16 bytes.
    if (size <= 0 || int64_t(k + 1) * size > TbHandleGetSize(elements))
        return false;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(*elements) + int64_t(k) * size;
    // A real array holds 8-byte doubles while the field holds 10 bytes, so this pair is converted
    // rather than copied.
    if (type == kFieldRealValue) {
        double v;
        std::memcpy(&v, at, 8);
        uint8_t extended[10];
        HostDoubleToExtended80(v, extended, Extended80Order::LittleEndian);
        image.PutFixed(e.field, extended, 10);
        return true;
    }
    image.PutFixed(e.field, at, size);
    return true;
}

// Tries the straight copy first, then converts through FieldValueFrom and writes according to the
// type in the image's own directory. False ends the element loop in CreateRecordFromArrays.
bool PutElement(StoredImage& image, const ACVCritElement& e, int16_t table, int32_t k)
{
    if (e.field < 1 || e.field > image.Count())
        return false;
    const uint8_t type = image.Type(e.field);
    if (PutSameKindElement(image, e, type, k))
        return true;
    LanguageValueRecord v;
    if (!FieldValueFrom(e.value, k, table, e.field, v)) {
        // Cleared here too, since a conversion that failed may still have put something into `v`.
        ClearValue(v);
        return true; // a pair that does not convert leaves the field empty
    }
    bool ok = true;
    switch (type) {
    case kFieldAlpha: {
        Str255 text = { 0 };
        GetValueAsShortString(v, text);
        image.PutAlpha(e.field, text);
        break;
    }
    case kFieldRealValue: {
        uint8_t extended[10];
        HostDoubleToExtended80(v.type == kLvReal ? v.Real() : 0.0, extended, Extended80Order::LittleEndian);
        image.PutFixed(e.field, extended, 10);
        break;
    }
    case kFieldTextValue: {
        Handle h = v.type == kLvText ? v.TextHandle() : nullptr;
        // The length is held to the size of the block, so a count larger than the data does not
        // read past its end.
        const int32_t length = h != nullptr && *h != nullptr ? std::min<int32_t>(v.TextCount(), TbHandleGetSize(h)) : 0;
        ok = image.PutText(e.field, h != nullptr ? reinterpret_cast<const uint8_t*>(*h) : nullptr, length);
        break;
    }
    case kFieldDateValue: image.PutFixed(e.field, v.Bytes() + 2, 6); break;
    case kFieldBooleanValue: {
        // A boolean takes a two-byte word in the record, though the value keeps it in one byte.
        const int16_t b = v.type == kLvBoolean && v.Boolean() ? 1 : 0;
        image.PutFixed(e.field, &b, 2);
        break;
    }
    case kFieldIntegerValue: {
        const int16_t n = v.type == kLvInteger ? v.Integer() : 0;
        image.PutFixed(e.field, &n, 2);
        break;
    }
    case kFieldLongValue:
    case kFieldTimeValue: {
        const int32_t n = v.type == kLvLong || v.type == kLvTime ? v.Long() : 0;
        image.PutFixed(e.field, &n, 4);
        break;
    }
    default: ok = false; break;
    }
    ClearValue(v);
    return ok;
}

} // namespace

bool CreateRecordFromArrays(ACVCritArray& t, int16_t table, int32_t k, bool silent, std::vector<int32_t>& created,
                            Handle recordTemplate, int32_t templateSize, bool indexed)
{
    // Checked for each new record, since the ones created before it in the same run take slots as
    // well. The error code is set after the report, and in silent mode too.
    if (gEngineDataFile.RecordSlotCount(table) >= kRecordNumberLimit) {
        CurrentEngineProcess().abortFlag = true;
        if (!silent)
            ReportFileError(kTableFullKind, kTableFullCode, table, -1);
        SetLastError(kTableFullCode);
        return false;
    }
    if (recordTemplate == nullptr || *recordTemplate == nullptr || templateSize < 14 ||
        TbHandleGetSize(recordTemplate) < templateSize)
        return false;
    // Works on a copy, so the template stays empty and serves the next record.
    StoredImage image(reinterpret_cast<const uint8_t*>(*recordTemplate), templateSize);
    for (size_t i = 0; i < t.Count(); ++i) {
        const ACVCritElement& e = t.Element(i);
        // An array that is too short leaves its field empty, as the template has it.
        if (e.value.ArrayCount() < k)
            continue;
        if (!PutElement(image, e, table, k))
            break;
    }
    Handle stored = NewCacheHandle(image.Size(), kCacheKindRecordWork);
    if (stored == nullptr) {
        SetLastError(memFullErr);
        return false;
    }
    std::memcpy(*stored, image.Data(), size_t(image.Size()));
    // The size passed on leaves out the cache header at the front of the block. A negative number
    // means that the record was not written.
    const int32_t number = WriteNewRecordImage(table, stored, image.Size() - kCachedRecordHeader, indexed);
    if (number < 0)
        return false;
    created.push_back(number);
    return true;
}

// Overwrites the selected records in order and adds new ones for the elements beyond them; with
// `allNew` every element makes a new record. Selected records past the end of the arrays are left
// alone. Rights are checked before anything is written, but a failure in the middle does not take
// back the records already stored.
bool ArraysToSelection(ACVCritArray& t, bool silent, bool allNew)
{
    if (t.Count() == 0)
        return true;
    WriteEnd end { t };
    t.FetchArrayVariables();
    const int16_t table = t.TransferTable();
    int32_t n = -1;
    for (size_t i = 0; i < t.Count(); ++i) {
        const ACVCritElement& e = t.Element(i);
        // One element that is not a fetched array of an accepted type refuses the whole transfer.
        // The time array is tested by itself, since its type lies outside the range.
        if (!e.fetched || e.value.type < kLvTwoDArray || e.value.type > kLvBooleanArray) {
            if (e.value.type != kLvTimeArray || !e.fetched) {
                n = -1;
                break;
            }
        }
        // The first array alone sets the number of records. Further elements of a longer array are
        // ignored, and a shorter one leaves its field out of the later records.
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
    // Arrays without elements are a success: no right is asked for and the selection stays as it
    // is.
    if (n == 0)
        return true;
    const TableGroups groups = TablePropertiesOf(table);
    // The right to save matters only when records are selected, and the right to add only when the
    // arrays reach past them.
    if ((count > 0 && !InGroup(groups.save)) || (n > count && !InGroup(groups.add))) {
        RightsMissing(kNoWriteRightKind, table, silent);
        return false;
    }
    BusyCursor busy(!silent && n > kBusyAbove);
    std::vector<int32_t> created, locked;
    bool ok = true;
    SetLastError(noErr);
    Handle recordTemplate = nullptr;
    int32_t templateSize = 0;
    bool templateIndexed = false;
    bool sameTable = true;
    // The template describes one table, so a single element of another table sends the new records
    // the ordinary way.
    for (size_t i = 0; i < t.Count(); ++i)
        sameTable = sameTable && t.Element(i).table == table;
    if (sameTable && (n > count || allNew))
        if (const TableEntry* entry = TableEntryOf(table)) {
            recordTemplate = PrepareNewRecordTemplate(t, entry->fieldArray, &templateSize, &templateIndexed);
        }
    // Splits the run in two. With 3 records selected and 5 elements, a template gives 3 ordinary
    // writes and builds records 4 and 5 from their images; without a template all 5 go through
    // WriteArraysIntoRecord, which makes the last two as new records.
    const int32_t ordinary = recordTemplate ? (allNew ? 0 : std::min(n, count)) : n;
    // The numbers are taken once, before the first write, so element k keeps its record while the
    // loop loads and saves.
    const std::vector<int32_t> selected = allNew ? std::vector<int32_t>() : SelectionRecords(table);
    for (int32_t k = 1; k <= ordinary && ok; ++k) {
        if (k % kYieldEvery == 0)
            gEngineLater.YieldIfSliceOver();
        ok = WriteArraysIntoRecord(t, table, k, allNew, selected, created, locked);
    }
    for (int32_t k = ordinary + 1; k <= n && ok && recordTemplate; ++k) {
        if (k % kYieldEvery == 0)
            gEngineLater.YieldIfSliceOver();
        ok = CreateRecordFromArrays(t, table, k, silent, created, recordTemplate, templateSize, templateIndexed);
    }
    if (recordTemplate)
        TbHandleDispose(recordTemplate);
    UnloadRecord(table);
    // After a complete run the new records are appended behind the old ones, in the order they
    // were made. After a failure the selection is not extended.
    if (ok && !created.empty()) {
        std::vector<int32_t> records;
        GetSelectionAsArray(table, "", &records);
        records.insert(records.end(), created.begin(), created.end());
        SelectionFromArray(table, "", 0, records);
    }
    // The set is made even when no record was locked, so after a complete run it speaks of this
    // write.
    if (ok)
        MakeLockedSet(table, locked);
    UnloadRecord(table);
    return ok;
}
