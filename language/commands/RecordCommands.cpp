#include "language/commands/RecordCommands.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/IndexBuild.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/SelectionQueries.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"
#include "app/services/DatabaseServices.h"
#include "engine/database/DatabaseOpen.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/FileCommands.h"
#include "language/runtime/DocumentSelection.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/QueryLines.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/SelectionOperations.h"
#include "language/services/DispatcherServices.h"
#include "language/services/InterpreterServices.h"

#include "engine/records/BTree.h"
#include "engine/records/CacheManager.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/Relations.h"
#include "engine/records/Transactions.h"
#include "framework/text/IndexedStrings.h"
#include "language/services/PrintServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "language/runtime/RecordStack.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int16_t kErrUseDataFile = 1;
constexpr int16_t kFolderNotFoundErr = -120;
constexpr int16_t kErrNotAField = 17;
constexpr int16_t kErrNoCurrentRecordToRelate = 19;
constexpr int16_t kErrPictureOrBlobField = 59;
constexpr int16_t kErrRelatedValue = 62;
constexpr int16_t kWrongFileTypeErr = -39;

// The default table the design or a command chose; 0 for none.
int16_t& ChosenDefaultTable()
{
    static int16_t table = 0;
    return table;
}
constexpr int16_t kDataFileTextsList = 169;

bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

// The table a parameter names; 0 when it names none.
int16_t TableOfParam(const CommandCall& call, int16_t n)
{
    if (call.count >= n && call.params[n - 1] != nullptr && IsFieldOperand(*call.params[n - 1]))
        return OperandTable(*call.params[n - 1]);
    return 0;
}

// The table named by the command's parameter, else the process's default table.
int16_t CommandTable(const CommandCall& call)
{
    const int16_t table = TableOfParam(call, 1);
    return table != 0 ? table : gInterpreterServices.DefaultTable();
}

// The table of a command that needs one: runtime error 5 when there is none, and
// 40 for a number the structure does not have; 0 then.
int16_t RequiredTable(const CommandCall& call)
{
    const int16_t table = CommandTable(call);
    if (table == 0) {
        ThrowCommandError(kErrNoTable);
        return 0;
    }
    if (!KnownTable(table)) {
        ThrowCommandError(kErrNoSuchTable);
        return 0;
    }
    return table;
}

// The parameter after the table: the first when no table was given.
int16_t ValueParam(const CommandCall& call) { return TableOfParam(call, 1) != 0 ? 2 : 1; }

// A command whose service is not there yet: the method learns it, never that it worked.
void RaiseNotAvailable()
{
    SetOK(false);
    RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
}

// Loads the record at the selection position; outside the selection, no current record.
void GotoSelectionPosition(int16_t table)
{
    TableSelection* sel = SelectionOf(table);
    const int32_t record =
        sel && sel->position >= 0 && sel->position < sel->count ? SelectedRecordNumber(sel->position, table) : -1;
    GotoRecordSelecting(record, table, false);
}

void CreateRecordBody(CommandCall& call)
{
    const int16_t table = CommandTable(call);
    if (KnownTable(table))
        GotoRecord(kRecordNew, table);
}

// 53's save of a table's loaded record; a new record saved becomes the selection.
void SaveTableRecord(int16_t table)
{
    if (!KnownTable(table) || TableState(table).image == nullptr)
        return;
    const bool wasNew = TableState(table).currentRecord == kRecordNew;
    SaveRecord(table, nullptr, false);
    if (!wasNew)
        return;
    const int32_t saved = TableState(table).currentRecord;
    if (saved < 0) {
        SetSelectionSize(table, 0);
        return;
    }
    SelectSingleRecord(table, saved);
    if (TableSelection* sel = SelectionOf(table))
        sel->position = 0;
}

void SaveRecordBody(CommandCall& call) { SaveTableRecord(CommandTable(call)); }

// Every field of the image, and of its subrecords, marked changed in both masks.
void MarkEveryFieldChanged(Handle image, Handle fields, int depth)
{
    if (image == nullptr || fields == nullptr || depth > 8)
        return;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*image);
    const int16_t count = std::min<int16_t>(FieldArrayCount(fields), kMaxRecordFields);
    for (int16_t f = 0; f <= count; ++f) {
        bytes[kImChanged + f / 8] = uint8_t(bytes[kImChanged + f / 8] | (1 << (f % 8)));
        bytes[kImChanged2 + f / 8] = uint8_t(bytes[kImChanged2 + f / 8] | (1 << (f % 8)));
    }
    for (int16_t f = 1; f <= count; ++f) {
        if (FieldArrayType(fields, f) != kFieldSubtable)
            continue;
        for (Handle r = FirstSubrecord(image, f); r != nullptr; r = NextSubrecord(r))
            MarkEveryFieldChanged(r, FieldArraySubtable(fields, f), depth + 1);
    }
}

// 225: the loaded record becomes a new one holding the same values.
void DuplicateRecord(int16_t table)
{
    ProcessTableState& state = TableState(table);
    if (!state.loaded || state.image == nullptr)
        return;
    if (state.currentRecord >= 0 && !state.readOnly)
        gEngineLater.UnlockRecord(state.currentRecord, table);
    state.currentRecord = kRecordNew;
    state.readOnly = 0;
    MarkEveryFieldChanged(state.image, TableEntryOf(table)->fieldArray, 0);
    state.modified = 1;
}

// The bodies that only walk or change the selection and the current record.
void TableFamilyBody(CommandCall& call)
{
    const int16_t number = call.number;
    if ((number == kCmdReadOnly || number == kCmdReadWrite) && (IsStarParam(call, 1) || call.count >= 2)) {
        for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t)
            TableState(t).tableReadOnly = number == kCmdReadOnly ? 1 : 0;
        return;
    }
    int16_t table = IsStarParam(call, 1) ? gInterpreterServices.DefaultTable() : 0;
    if (IsStarParam(call, 1) && table == 0)
        table = 1;
    if (table == 0)
        table = RequiredTable(call);
    if (!KnownTable(table))
        return;
    TableSelection* sel = SelectionOf(table);
    if (sel == nullptr)
        return;
    ProcessTableState& state = TableState(table);
    switch (number) {
    case kCmdAllRecords:
        ::SelectAllRecords(table);
        break;
    case kCmdFirstRecord:
        sel->position = 0;
        GotoSelectionPosition(table);
        break;
    case kCmdNextRecord:
        if (sel->position == kBeforeFirstPosition)
            sel->position = -1;
        if (sel->position < sel->count)
            sel->position += 1;
        GotoSelectionPosition(table);
        break;
    case kCmdPreviousRecord:
        sel->position = sel->position < 1 ? kBeforeFirstPosition : sel->position - 1;
        GotoSelectionPosition(table);
        break;
    case kCmdLastRecord:
        sel->position = std::max(sel->count - 1, int32_t(0));
        GotoSelectionPosition(table);
        break;
    case kCmdLoadRecord:
        if (sel->position >= 0 && sel->position < sel->count)
            GotoRecord(SelectedRecordNumber(sel->position, table), table);
        break;
    case kCmdDeleteRecord:
        if (state.loaded && state.image != nullptr) {
            const int32_t record = state.currentRecord;
            if (record >= 0)
                DeleteRecord(table, record, true, true);
        } else if (sel->position >= 0 && sel->position < sel->count) {
            if (DeleteRecord(table, SelectedRecordNumber(sel->position, table), true, true)) {
                SetSelectionSize(table, 0);
                sel->position = 0;
            }
        }
        UnloadRecord(table);
        break;
    case kCmdDeleteSelection:
        DeleteSelection(table);
        sel->position = 0;
        break;
    case kCmdReadOnly:
    case kCmdReadWrite:
        state.tableReadOnly = number == kCmdReadOnly ? 1 : 0;
        break;
    case kCmdOneRecordSelect:
        if (state.currentRecord == kRecordNone || state.currentRecord == kRecordNew)
            SetSelectionSize(table, 0);
        else
            SelectSingleRecord(table, state.currentRecord);
        sel->position = 0;
        break;
    case kCmdUnloadRecord:
        UnloadRecord(table);
        break;
    case kCmdDuplicateRecord:
        DuplicateRecord(table);
        break;
    default:
        break;
    }
}

void PushRecordBody(CommandCall& call)
{
    const int16_t table = RequiredTable(call);
    if (table == 0)
        return;
    const ProcessTableState& state = TableState(table);
    if (!state.loaded || state.image == nullptr) {
        ThrowCommandError(kErrPushWithoutRecord);
        return;
    }
    if (!PushRecord(table))
        ThrowCommandError(kErrArrayMemory);
}

void PopRecordBody(CommandCall& call)
{
    const int16_t table = RequiredTable(call);
    if (table != 0 && PopRecord(table))
        GotoRecord(kRecordKeep, table);
}

// --- Relations through a field ---------------------------------------------------------

struct FieldArg {
    int16_t table = 0;
    int16_t field = 0;
};

// Parameter n when it names a field of a table of the structure.
bool FieldOfParam(const CommandCall& call, int16_t n, FieldArg& out)
{
    if (call.count < n || call.params[n - 1] == nullptr || !IsFieldOperand(*call.params[n - 1]))
        return false;
    out.table = OperandTable(*call.params[n - 1]);
    out.field = OperandField(*call.params[n - 1]);
    return out.field != 0 && KnownTable(out.table) &&
           FieldDescriptorAt(TableEntryOf(out.table)->fieldArray, out.field) != nullptr;
}

Handle FieldsOf(int16_t table) { return TableEntryOf(table)->fieldArray; }

bool IsNumericKeyType(uint8_t type)
{
    return type == kFieldRealValue || type == kFieldIntegerValue || type == kFieldLongValue ||
           type == kFieldTimeValue || type == kFieldInteger64;
}

// The key as a key of another field type: numbers convert among themselves, other
// types only to their own.
bool KeyAsType(KeyValue& key, uint8_t type)
{
    if (key.type == type)
        return true;
    if (!IsNumericKeyType(key.type) || !IsNumericKeyType(type))
        return false;
    const double v = key.type == kFieldRealValue ? key.real
                     : key.type == kFieldIntegerValue ? key.i16
                     : key.type == kFieldInteger64 ? double(key.i64)
                                                   : double(key.i32);
    key = type == kFieldRealValue ? RealKey(v) : NumberKey(type, int64_t(std::llround(v)));
    return true;
}

// The key of the many field in the loaded record; with `old` its stored value (a new
// record's old value is empty).
bool ManyFieldKey(const FieldArg& many, bool old, KeyValue& key)
{
    const ProcessTableState& state = TableState(many.table);
    Handle fields = FieldsOf(many.table);
    if (old && state.currentRecord == kRecordNew) {
        key = KeyValue {};
        key.type = FieldArrayType(fields, many.field);
        return true;
    }
    if (old && state.currentRecord >= 0 &&
        ReadStoredFieldKey(fields, state.currentRecord, many.table, many.field, key))
        return true;
    return state.image != nullptr && FieldKeyValue(fields, state.image, many.field, key);
}

// The related record made current, and the one selected record; -1: none.
void MakeRelatedCurrent(int16_t related, int32_t found)
{
    GotoRecord(found >= 0 ? found : int32_t(kRecordNone), related);
    if (found >= 0 && TableState(related).currentRecord == found) {
        SelectSingleRecord(related, found);
        if (TableSelection* sel = SelectionOf(related))
            sel->position = 0;
    } else {
        SetSelectionSize(related, 0);
    }
}

void MarkChangedInBothMasks(int16_t table, Handle image, int16_t field)
{
    MarkFieldChanged(image, field);
    uint8_t* mask = reinterpret_cast<uint8_t*>(*image) + kImChanged2;
    mask[field / 8] = uint8_t(mask[field / 8] | (1 << (field % 8)));
    TableState(table).modified = 1;
}

// The value of one field copied into another of the same type.
bool CopyFieldValue(Handle from, int16_t fromField, Handle to, int16_t toField)
{
    std::vector<uint8_t> bytes;
    return from != nullptr && to != nullptr && GetRecordFieldBytes(from, fromField, bytes) &&
           SetRecordFieldBytes(to, toField, bytes.data(), int32_t(bytes.size()));
}

// 42 and 44 with a field: the related one record of its value; with a field of the
// related table, found by that field and its relation field's value copied back.
void RelateOneThroughField(CommandCall& call, const FieldArg& many)
{
    Handle fields = FieldsOf(many.table);
    if (FieldArrayType(fields, many.field) == kFieldSubtable)
        return;
    if (!FieldHasRelation(fields, many.field) || !KnownTable(RelatedTable(fields, many.field))) {
        ThrowCommandError(kErrNoRelation);
        return;
    }
    const int16_t related = RelatedTable(fields, many.field);
    const int16_t relatedField = RelatedField(fields, many.field);
    Handle relatedFields = FieldsOf(related);
    int16_t lookup = relatedField;
    FieldArg other;
    const bool byOther = call.count >= 2 && call.params[1] != nullptr;
    if (byOther) {
        if (!FieldOfParam(call, 2, other) || other.table != related) {
            ThrowCommandError(kErrLookupOtherTable);
            return;
        }
        if (!IsIndexableFieldType(FieldArrayType(relatedFields, other.field))) {
            ThrowCommandError(kErrLookupType);
            return;
        }
        lookup = other.field;
    }
    const bool toSubtable = !byOther && FieldArrayType(relatedFields, relatedField) == kFieldSubtable;
    KeyValue key;
    int32_t found = -1;
    if (ManyFieldKey(many, call.number == kCmdOldRelatedOne, key)) {
        if (toSubtable)
            found = FindRelatedRecord(key, relatedField, related);
        else if (KeyAsType(key, FieldArrayType(relatedFields, lookup)))
            found = FindRelatedRecord(key, lookup, related);
    }
    MakeRelatedCurrent(related, found);
    if (found < 0 || TableState(related).currentRecord != found)
        return;
    Handle relatedImage = TableState(related).image;
    if (toSubtable) {
        if (Handle sub = MatchRelatedSubrecord(related, relatedField, key))
            SetCurrentSubrecord(relatedImage, relatedField, sub);
        return;
    }
    Handle image = TableState(many.table).image;
    if (byOther && FieldArrayType(relatedFields, relatedField) == FieldArrayType(fields, many.field) &&
        CopyFieldValue(relatedImage, relatedField, image, many.field))
        MarkChangedInBothMasks(many.table, image, many.field);
}

// The relation of 43, 45 and 65's field; false (error 16 raised, or nothing to do for a
// subtable field) when it has none usable.
bool UsableRelation(const CommandCall& call, FieldArg& many, bool subfieldPaths)
{
    if (!FieldOfParam(call, 1, many)) {
        ThrowCommandError(kErrNoRelation);
        return false;
    }
    Handle fields = FieldsOf(many.table);
    if (FieldArrayType(fields, many.field) == kFieldSubtable)
        return false;
    const int16_t related = RelatedTable(fields, many.field);
    if (!FieldHasRelation(fields, many.field) || !KnownTable(related) ||
        (!subfieldPaths && FieldArrayType(FieldsOf(related), RelatedField(fields, many.field)) == kFieldSubtable)) {
        ThrowCommandError(kErrNoRelation);
        return false;
    }
    return true;
}

// 43 and 45: the related table's record saved as 53 saves it.
void SaveRelatedOneBody(CommandCall& call)
{
    FieldArg many;
    if (UsableRelation(call, many, false))
        SaveTableRecord(RelatedTable(FieldsOf(many.table), many.field));
}

// 65: the related record of the field's value, made when there is none.
void CreateRelatedOneBody(CommandCall& call)
{
    FieldArg many;
    if (!UsableRelation(call, many, true))
        return;
    Handle fields = FieldsOf(many.table);
    const int16_t related = RelatedTable(fields, many.field);
    const int16_t relatedField = RelatedField(fields, many.field);
    Handle relatedFields = FieldsOf(related);
    const uint8_t targetType = FieldArrayType(relatedFields, relatedField);
    KeyValue key;
    const bool hasKey = ManyFieldKey(many, false, key);
    if (targetType == kFieldSubtable) {
        // Through a subfield: the matching subrecord of the related record, else a new
        // one appended to its subtable field, becomes the current subrecord.
        int32_t found = hasKey ? FindRelatedRecord(key, relatedField, related) : -1;
        if (found >= 0)
            MakeRelatedCurrent(related, found);
        ProcessTableState& state = TableState(related);
        if (!hasKey || !state.loaded || state.image == nullptr)
            return;
        Handle sub = MatchRelatedSubrecord(related, relatedField, key);
        Handle subFields = FieldArraySubtable(relatedFields, relatedField);
        const int16_t target = RelationTargetSubfield(subFields, FieldArrayType(fields, many.field));
        if (sub == nullptr && target != 0) {
            sub = NewRecordImage(subFields);
            if (sub == nullptr)
                return;
            if (!CopyFieldValue(TableState(many.table).image, many.field, sub, target)) {
                DisposeRecordBuffer(sub);
                return;
            }
            if (!AppendSubrecord(state.image, relatedField, sub)) {
                DisposeRecordBuffer(sub);
                return;
            }
            MarkChangedInBothMasks(related, state.image, relatedField);
        }
        if (sub != nullptr)
            SetCurrentSubrecord(state.image, relatedField, sub);
        return;
    }
    int32_t found = -1;
    if (hasKey && KeyAsType(key, targetType))
        found = FindRelatedRecord(key, relatedField, related);
    if (found < 0) {
        // None yet: a new record of the related table with the field's value, saved.
        if (!GotoRecord(kRecordNew, related))
            return;
        Handle image = TableState(related).image;
        if (targetType == FieldArrayType(fields, many.field) &&
            CopyFieldValue(TableState(many.table).image, many.field, image, relatedField))
            MarkChangedInBothMasks(related, image, relatedField);
        SaveTableRecord(related);
        found = TableState(related).currentRecord;
        if (found < 0)
            return;
    }
    MakeRelatedCurrent(related, found);
}

// 262 and 263 with a field: every field related to it selects its table's records of
// the field's value.
void RelateManyThroughField(const FieldArg& one)
{
    Handle fields = FieldsOf(one.table);
    const uint8_t type = FieldArrayType(fields, one.field);
    if (type == kFieldSubtable || type == kFieldPicture || type == kFieldBlob)
        return;
    RelationContext context = ProcessRelationContext();
    context.table = one.table;
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        if (t == one.table)
            continue;
        bool selected = false;
        // Fields of subtables too: their index finds the records that hold the value.
        std::function<void(Handle)> walk = [&](Handle many) {
            for (int16_t g = 1; g <= FieldArrayCount(many); ++g) {
                if (FieldArrayType(many, g) == kFieldSubtable) {
                    if (Handle sub = FieldArraySubtable(many, g))
                        walk(sub);
                    continue;
                }
                if (RelatedTable(many, g) != one.table || RelatedField(many, g) != one.field)
                    continue;
                LoadRelatedManyForField(context, many, t, one.field, g);
                selected = true;
            }
        };
        walk(FieldsOf(t));
        if (!selected)
            continue;
        if (TableSelection* sel = SelectionOf(t)) {
            sel->position = 0;
            GotoSelectionPosition(t);
        }
    }
}

// After a relation: the table's first selected record, or none.
void RepositionAfterRelation(int16_t table)
{
    TableSelection* sel = SelectionOf(table);
    if (sel != nullptr && sel->count > 0) {
        sel->position = 0;
        GotoSelectionPosition(table);
    } else {
        UnloadRecord(table);
    }
}

// The field parameter of the relation commands: a subfield raises 62 (the relations
// of subtables are followed from the record), false when the parameter names none.
bool RelationFieldParam(const CommandCall& call, int16_t n, FieldArg& out)
{
    if (call.count < n || call.params[n - 1] == nullptr || !IsFieldOperand(*call.params[n - 1]))
        return false;
    if (call.params[n - 1]->Get<int16_t>(6) != 0) {
        ThrowCommandError(kErrRelationOfSubtable);
        return false;
    }
    return FieldOfParam(call, n, out);
}

// 340: the related one record of the field's value.
void LoadRelatedOneBody(CommandCall& call)
{
    FieldArg many;
    if (!RelationFieldParam(call, 1, many)) {
        if (!CommandErrorPending())
            ThrowCommandError(kErrFieldWithoutRelation);
        return;
    }
    Handle fields = FieldsOf(many.table);
    if (FieldArrayType(fields, many.field) == kFieldSubtable || !FieldHasRelation(fields, many.field) ||
        !KnownTable(RelatedTable(fields, many.field))) {
        ThrowCommandError(kErrFieldWithoutRelation);
        return;
    }
    CommandCall one = call;
    one.count = 1;
    RelateOneThroughField(one, many);
    if (!CommandErrorPending())
        SetOK(true);
}

// 349: the destination's selection through the chain of relations from the source.
void RelateOneSelectionBody(CommandCall& call)
{
    FieldArg from, to;
    if (!RelationFieldParam(call, 1, from) || !RelationFieldParam(call, 2, to)) {
        if (!CommandErrorPending())
            ThrowCommandError(kErrNoRelation);
        return;
    }
    const bool ok = RelateSelection(from.table, to.table);
    RepositionAfterRelation(to.table);
    SetOK(ok);
}

// 350: the records that hold the value in the field, or with "<" the records of the
// related table that hold it in the field the relation leads to.
void RelateManySelectionBody(CommandCall& call)
{
    FieldArg field;
    if (!RelationFieldParam(call, 1, field)) {
        if (!CommandErrorPending())
            ThrowCommandError(kErrNoRelation);
        return;
    }
    const int32_t value = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    Handle fields = FieldsOf(field.table);
    if (FieldArrayType(fields, field.field) == kFieldSubtable) {
        ThrowCommandError(kErrRelationOfSubtable);
        return;
    }
    const bool reversed = call.count >= 3 && call.params[2] != nullptr && IsOperatorOperand(*call.params[2], kOperatorLess);
    int16_t table = field.table, target = field.field;
    if (reversed) {
        if (!FieldHasRelation(fields, field.field) || !KnownTable(RelatedTable(fields, field.field))) {
            ThrowCommandError(kErrNoRelation);
            return;
        }
        table = RelatedTable(fields, field.field);
        target = RelatedField(fields, field.field);
    }
    Handle targetFields = FieldsOf(table);
    KeyValue key = NumberKey(kFieldLongValue, value);
    if (!KeyAsType(key, FieldArrayType(targetFields, target))) {
        ThrowCommandError(kErrLookupType);
        return;
    }
    UnloadRecord(table);
    if (!QueryIndexWithArray(targetFields, target, table, { key })) {
        // Without an index every record is read.
        std::vector<int32_t> found;
        for (int32_t n : AllRecordNumbers(table)) {
            if (!LoadRecordImage(n, table, false, false, nullptr) || TableState(table).image == nullptr)
                continue;
            KeyValue k;
            if (FieldKeyValue(targetFields, TableState(table).image, target, k) && k.type == key.type &&
                CompareKey(k, KeyEntry { 0, -1, key }, -1, false) == 0)
                found.push_back(n);
        }
        UnloadRecord(table);
        SetSelectionRecords(table, found);
    } else {
        SelectionFromQuerySets(table);
        FreeQuerySets();
    }
    RepositionAfterRelation(table);
    SetOK(true);
}

// 701: whether the field's relation is followed automatically to its one record.
void QueryFieldRelationBody(CommandCall& call)
{
    SetOK(true);
    FieldArg field;
    if (!FieldOfParam(call, 1, field))
        return;
    Handle fields = FieldsOf(field.table);
    if (!FieldHasRelation(fields, field.field)) {
        ThrowCommandError(kErrRelationNeedsRecord);
        return;
    }
    SetOK(IsAutoOneRelation(fields, field.field));
}

// The subrecord a subfield path reaches through the current subrecord at each level,
// with the subtable's fields and the field's number; false when there is none.
bool SubrecordOfPath(const FieldPath& path, Handle& buffer, Handle& fields, int16_t& field)
{
    buffer = TableState(path.table).image;
    fields = TableEntryOf(path.table)->fieldArray;
    field = path.field;
    for (int16_t k = 0; k < path.stepCount && buffer != nullptr; ++k) {
        if (FieldArrayType(fields, field) != kFieldSubtable)
            return false;
        buffer = GetCurrentSubrecord(buffer, field);
        fields = FieldArraySubtable(fields, field);
        field = path.steps[k];
    }
    return buffer != nullptr && fields != nullptr && field >= 1 && field <= FieldArrayCount(fields);
}

// 339: the variable's value looked up through the field's relation as entry looks it
// up; the related record's value (a pattern's match, or the one the user chose) goes
// back into the variable. None found or none chosen: OK 0 and no error.
void RelateValueBody(CommandCall& call)
{
    SetOK(false);
    FieldArg f;
    if (!FieldOfParam(call, 1, f)) {
        ThrowCommandError(kErrNotAField);
        return;
    }
    Handle fields = FieldsOf(f.table);
    const uint8_t type = FieldArrayType(fields, f.field);
    if (type == kFieldPicture || type == kFieldBlob) {
        ThrowCommandError(kErrPictureOrBlobField);
        return;
    }
    const int16_t related = RelatedTable(fields, f.field), relatedField = RelatedField(fields, f.field);
    if (!FieldHasRelation(fields, f.field) || related <= 0 || !KnownTable(related)) {
        ThrowCommandError(kErrNoRelation);
        return;
    }
    if (TableState(f.table).currentRecord == kRecordNone) {
        ThrowCommandError(kErrNoCurrentRecordToRelate);
        return;
    }
    LanguageValueRecord value = MakeUndefined();
    KeyValue key;
    const bool read = GetAnyParamValue(call, 2, value);
    const uint8_t relatedType = FieldArrayType(FieldsOf(related), relatedField);
    bool converted = false;
    if (read && (value.type == kLvReal || value.type == kLvLong || value.type == kLvInteger)) {
        key = RealKey(value.type == kLvReal ? value.Real() : value.type == kLvLong ? value.Long() : value.Integer());
        converted = KeyAsType(key, relatedType);
    } else if (read) {
        converted = KeyForValue(value, relatedType, key);
    }
    ClearValue(value);
    if (CommandErrorPending())
        return;
    if (!converted) {
        RaiseLanguageError(kErrRelatedValue, -50);
        return;
    }
    const int32_t found = LookUpRelatedRecord(key, related, relatedField);
    if (found < 0) {
        SetProcessLastError(0);
        return;
    }
    // The related record becomes current, as a relate one makes it.
    MakeRelatedCurrent(related, found);
    KeyValue stored;
    const ProcessTableState& state = TableState(related);
    if (state.currentRecord != found || state.image == nullptr ||
        !FieldKeyValue(FieldsOf(related), state.image, relatedField, stored)) {
        RaiseLanguageError(kErrRelatedValue, -50);
        return;
    }
    switch (stored.type) {
    case kFieldAlpha: SetStringOutParam(call, 2, stored.alpha); break;
    case kFieldDateValue: SetDateOutParam(call, 2, stored.date[0], stored.date[1], stored.date[2]); break;
    case kFieldBooleanValue: SetBooleanOutParam(call, 2, stored.i16 != 0); break;
    case kFieldRealValue: SetRealOutParam(call, 2, stored.real); break;
    case kFieldIntegerValue: SetLongOutParam(call, 2, stored.i16); break;
    case kFieldInteger64: SetRealOutParam(call, 2, double(stored.i64)); break;
    default: SetLongOutParam(call, 2, stored.i32); break;
    }
    if (!CommandErrorPending())
        SetOK(true);
}

// 297: the cache manager flushes at its next round, which the process waits for.
void FlushBuffersBody(CommandCall&) { RequestCacheFlush(false); }

// 312: another data file of this structure, opened from the next start on: its path
// becomes the structure's stored data-file path. The file must be a data file (the
// current one is taken as it is); an empty path lets the user choose it now.
void UseDataFileBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kErrUseDataFile))
        return;
    if (path.empty()) {
        // The user chooses the file now; a cancel is told.
        uint8_t chosen[256] = {};
        if (SelectDocumentToOpen(chosen, kSelectorDataFile, false, nullptr, nullptr, false) != 0 ||
            !ChosenPathToNative(chosen, path) || path.empty()) {
            uint8_t text[256] = {};
            GetIndexedString(text, kDataFileTextsList, 1);
            AlertDialog(text);
            return;
        }
    }
    std::error_code ec;
    const bool current = DataFileIsOpen() && std::filesystem::equivalent(path, TheDataFile().mainPath, ec);
    if (!current) {
        if (!std::filesystem::is_regular_file(path, ec)) {
            RaiseDocumentError(kErrUseDataFile, fnfErr, path);
            return;
        }
        // A data file is typed 'dat5', or bears the extension data files are given.
        const std::string name = std::filesystem::path(path).extension().string();
        const bool dataName = name.size() == 4 && name[0] == '.' && (name[1] == '7') &&
            (name[2] == 'Q' || name[2] == 'q') && (name[3] == 'D' || name[3] == 'd');
        if (FileTypeOfPath(path) != "dat5"_os && !dataName) {
            RaiseDocumentError(kErrUseDataFile, kWrongFileTypeErr, path);
            return;
        }
    }
    const int16_t structure = TheDatabaseContext().structureRef;
    if (structure < 0) {
        RaiseLanguageError(kErrUseDataFile, fnfErr);
        return;
    }
    gDatabaseServices.WriteStoredDataFilePath(structure, std::filesystem::absolute(path, ec).string());
    // The file named last is the one the next start takes.
    WriteDataFileToCreate(structure, std::string(), false);
    SetOK(true);
}

// 313: a new data file of this structure, made at the next start and its data file
// from then on. The path must not name anything yet; an empty path lets the user
// choose where at the next start.
void CreateDataFileBody(CommandCall& call)
{
    SetOK(false);
    std::string path;
    if (!PathParam(call, 1, path, kErrUseDataFile))
        return;
    std::error_code ec;
    if (!path.empty()) {
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            RaiseDocumentError(kErrUseDataFile, dupFNErr, path);
            return;
        }
        path = std::filesystem::absolute(path, ec).string();
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (ec || !std::filesystem::is_directory(folder, ec)) {
            RaiseDocumentError(kErrUseDataFile, kFolderNotFoundErr, path);
            return;
        }
    }
    const int16_t structure = TheDatabaseContext().structureRef;
    if (structure < 0) {
        RaiseLanguageError(kErrUseDataFile, fnfErr);
        return;
    }
    WriteDataFileToCreate(structure, path, true);
    SetOK(true);
}

// 361: the flush of 297, then OK. The engine keeps no data blocks in reserve, so
// there is nothing else to give back.
void FlushAndReleaseBody(CommandCall&)
{
    SetOK(false);
    RequestCacheFlush(false);
    SetOK(true);
}

// Whether a build of the field's index is still waiting or running.
bool IndexBuildQueued(Handle fields, int16_t field)
{
    const FieldReference ref = ReferenceOf(fields, field);
    for (const IndexRequest& r : Indexing().queue)
        if ((r.kind == kRequestCreate || r.kind == kRequestCreating) && IndexRequestsEqual(r.reference, ref))
            return true;
    return false;
}

// 344: the field's index made or deleted by the indexing process; with two parameters,
// or a number as the third of three, the process waits for the build.
void SetIndexBody(CommandCall& call)
{
    FieldArg field;
    if (!FieldOfParam(call, 1, field) || call.params[0]->Get<int16_t>(6) != 0)
        return;
    const bool create = GetBooleanParam(call, 2);
    if (CommandErrorPending())
        return;
    int32_t fill = 0;
    bool wait = call.count < 3;
    if (call.count >= 3 && call.params[2] != nullptr && !IsStarParam(call, 3)) {
        fill = std::clamp<int32_t>(GetLongParam(call, 3), 0, 100);
        wait = call.count == 3;
    }
    if (CommandErrorPending())
        return;
    Handle fields = FieldsOf(field.table);
    if (!FieldTypeIndexable(fields, field.field))
        return;
    const int16_t index = FieldIndexNumber(fields, field.field);
    if (!create) {
        if (index > 0) {
            ClearFieldIndexFlags(index);
            QueueIndexDeletion(index);
        }
        return;
    }
    if (index > 0)
        return;
    QueueIndexBuild(fields, field.field, int16_t(fill), true);
    // Records of the table another process holds could keep the build waiting on
    // that process: the method goes on then, and the build comes when it can.
    if (CountRecordLocks(field.table, CurrentProcessNumber(), false) > 0)
        wait = false;
    // Until the indexing process is through with the request, whatever came of it.
    while (wait && IndexBuildQueued(fields, field.field) && !CurrentLanguageProcess().abortRequested)
        YieldProcess();
}

// 42, 44, 262, 263 without a field: the table's related records loaded again.
void RelatedRecordsBody(CommandCall& call)
{
    const bool many = call.number == kCmdRelateMany || call.number == kCmdOldRelatedMany;
    FieldArg field;
    if (FieldOfParam(call, 1, field)) {
        if (many)
            RelateManyThroughField(field);
        else
            RelateOneThroughField(call, field);
        return;
    }
    const int16_t table = RequiredTable(call);
    if (table == 0)
        return;
    // A table named: its many relations load whether or not they are automatic.
    const bool hold = many && TableOfParam(call, 1) != 0;
    const bool held = ProcessRelationSwitches().allManyAutomatic;
    if (hold)
        ProcessRelationSwitches().allManyAutomatic = true;
    GotoRecord(kRecordKeep, table, !many, many);
    ProcessRelationSwitches().allManyAutomatic = held;
}

// Record numbers run over the table's slots (a deleted record's number stays inside);
// inside a transaction also over the temporary numbers the transaction gave.
bool RecordNumberInRange(int16_t table, int32_t record)
{
    if (record >= 0 && record < gEngineDataFile.RecordSlotCount(table))
        return true;
    return InTransaction() && record >= kTemporaryRecordBase &&
           record - kTemporaryRecordBase < TransactionRecordCount(table);
}

// 242: the record of a record number becomes the one selected record.
void GotoRecordNumberBody(CommandCall& call)
{
    const int16_t table = RequiredTable(call);
    if (table == 0)
        return;
    const int32_t record = GetLongParam(call, ValueParam(call));
    if (CommandErrorPending())
        return;
    UnloadRecord(table);
    if (!RecordNumberInRange(table, record)) {
        ReportFileError(kRecordRangeKind, kRecordOutOfRange, table, record);
        return;
    }
    GotoRecordSelecting(record, table, true);
    if (TableState(table).deleted) {
        UnloadRecord(table);
        SetSelectionSize(table, 0);
    }
    if (TableSelection* sel = SelectionOf(table))
        sel->position = 0;
}

// 245: a 1-based position in the selection.
void GotoSelectedRecordBody(CommandCall& call)
{
    const int16_t table = RequiredTable(call);
    if (table == 0)
        return;
    const int32_t position = GetLongParam(call, ValueParam(call));
    TableSelection* sel = SelectionOf(table);
    if (CommandErrorPending() || sel == nullptr)
        return;
    if (position == 0)
        sel->position = -1;
    else if (position >= 1 && position <= sel->count)
        sel->position = position - 1;
    GotoSelectionPosition(table);
}

// 351: keeps the first n records.
void ReduceSelectionBody(CommandCall& call)
{
    const int16_t table = CommandTable(call);
    if (table == 0) {
        ThrowCommandError(kErrReduceWithoutTable);
        return;
    }
    if (!KnownTable(table)) {
        ThrowCommandError(kErrNoSuchTable);
        return;
    }
    const int32_t n = GetLongParam(call, ValueParam(call));
    TableSelection* sel = SelectionOf(table);
    if (CommandErrorPending() || sel == nullptr)
        return;
    if (n <= 0)
        SetSelectionSize(table, 0);
    else if (n < sel->count)
        TruncateSelection(table, n);
    sel->position = 0;
    GotoSelectionPosition(table);
}

// Set while the process may not open record entry.
bool EntryBlocked()
{
    const taskuser* user = CurrentTaskUser();
    return user != nullptr && (user->entryBlocked[0] != 0 || user->entryBlocked[1] != 0);
}

constexpr int16_t kEntryTextsList = 103;
constexpr int16_t kRecordGoneItem = 1;

// 57: the record at the position loaded for entry; false (told, OK 0) when it is gone
// or another process holds it.
bool LoadRecordToModify(int16_t table)
{
    TableSelection* sel = SelectionOf(table);
    if (sel == nullptr || sel->position < 0 || sel->position >= sel->count)
        return false;
    const int32_t record = SelectedRecordNumber(sel->position, table);
    UnloadRecord(table);
    if (!RecordNumberInRange(table, record) || !GotoRecord(record, table) || TableState(table).deleted) {
        UnloadRecord(table);
        uint8_t text[256] = {};
        GetIndexedString(text, kEntryTextsList, kRecordGoneItem);
        AlertDialog(text);
        return false;
    }
    if (TableState(table).readOnly) {
        ExplainRecordNotModifiable(table);
        return false;
    }
    return true;
}

// 56 and 57: the record shown in the table's input form.
void RecordEntryBody(CommandCall& call)
{
    if (CurrentLanguageProcess().abortRequested) {
        YieldProcess();
        return;
    }
    const bool asPage = gDispatcherServices.RecordEntryAsPage && gDispatcherServices.RecordEntryAsPage();
    if (!asPage && !CheckDialogAllowed(call))
        return;
    const bool add = call.number == kCmdAddRecord;
    if (add && EntryBlocked()) {
        if (CommandTable(call) == 0)
            ThrowCommandError(kErrNoTable);
        SetOK(false);
        return;
    }
    if (add && ThePrintServices().ProcessPrinting())
        return;
    if (gDispatcherServices.RunRecordEntry == nullptr) {
        RaiseNotAvailable();
        return;
    }
    const int16_t table = RequiredTable(call);
    if (table == 0)
        return;
    if (add) {
        GotoRecord(kRecordNew, table);
    } else if (!LoadRecordToModify(table)) {
        SetOK(false);
        return;
    }
    // Modify record keeps the process's menu bar for the time of the entry and puts it
    // back when a method run by the entry changed it.
    taskuser* user = CurrentTaskUser();
    const int16_t keptBar = user != nullptr ? user->menus.processBar : int16_t(0);
    const bool accepted = gDispatcherServices.RunRecordEntry(table, add);
    user = CurrentTaskUser();
    if (!add && user != nullptr && user->menus.processBar != keptBar) {
        user->menus.processBar = keptBar;
        if (gDispatcherServices.ShowProcessMenuBar)
            gDispatcherServices.ShowProcessMenuBar();
    }
    SetOK(accepted);
}

// 59 and 204: [table] [mode 0...2] [boolean] [star] [star].
void ShowSelectionBody(CommandCall& call)
{
    if (CurrentLanguageProcess().abortRequested) {
        YieldProcess();
        return;
    }
    const bool asPage = gDispatcherServices.RecordEntryAsPage && gDispatcherServices.RecordEntryAsPage();
    if (!asPage && !CheckDialogAllowed(call))
        return;
    if (RemainingStackSpace() < kListFormStack) {
        RaiseLanguageError(kErrStackShort, kCodeStackShort);
        return;
    }
    const int16_t table = RequiredTable(call);
    if (table == 0)
        return;
    int16_t n = ValueParam(call);
    int32_t mode = 2;
    uint8_t option = 0;
    if (n <= call.count && !IsStarParam(call, n)) {
        mode = GetLongParam(call, n++);
        if (n <= call.count && !IsStarParam(call, n))
            option = GetBooleanParam(call, n++);
    }
    bool enterable = false;
    int16_t stars = 0;
    while (n <= call.count && IsStarParam(call, n) && stars < 2) {
        enterable = enterable || stars == 0;
        ++stars;
        ++n;
    }
    if (CommandErrorPending())
        return;
    if (mode < 0 || mode > 2 || n <= call.count) {
        ThrowCommandError(kErrBadListParameters);
        return;
    }
    if (gDispatcherServices.RunListForm == nullptr) {
        RaiseNotAvailable();
        return;
    }
    SetOK(gDispatcherServices.RunListForm(table, call.number == kCmdModifySelection, int16_t(mode), option != 0,
                                          enterable));
}

// 105: only with a loaded record.
void DisplayRecordBody(CommandCall& call)
{
    const int16_t table = RequiredTable(call);
    if (table == 0 || !TableState(table).loaded)
        return;
    // A process serving a web connection has no window to draw into.
    if (gDispatcherServices.RecordEntryAsPage && gDispatcherServices.RecordEntryAsPage())
        return;
    if (gDispatcherServices.DisplayRecord == nullptr) {
        RaiseNotAvailable();
        return;
    }
    gDispatcherServices.DisplayRecord(table);
}

} // namespace

void InstallRecordCommands()
{
    RegisterCommandBody(kCmdCreateRecord, CreateRecordBody);
    RegisterCommandBody(kCmdSaveRecord, SaveRecordBody);
    for (int16_t number : { kCmdAllRecords, kCmdFirstRecord, kCmdNextRecord, kCmdLoadRecord, kCmdDeleteRecord,
                            kCmdDeleteSelection, kCmdPreviousRecord, kCmdReadOnly, kCmdReadWrite, kCmdOneRecordSelect,
                            kCmdLastRecord, kCmdUnloadRecord, kCmdDuplicateRecord })
        RegisterCommandBody(number, TableFamilyBody);
    RegisterCommandBody(kCmdGotoRecordNumber, GotoRecordNumberBody);
    RegisterCommandBody(kCmdGotoSelectedRecord, GotoSelectedRecordBody);
    RegisterCommandBody(kCmdReduceSelection, ReduceSelectionBody);
    RegisterCommandBody(kCmdAddRecord, RecordEntryBody);
    RegisterCommandBody(kCmdModifyRecord, RecordEntryBody);
    RegisterCommandBody(kCmdDisplaySelection, ShowSelectionBody);
    RegisterCommandBody(kCmdModifySelection, ShowSelectionBody);
    RegisterCommandBody(kCmdDisplayRecord, DisplayRecordBody);
    for (int16_t number : { kCmdRelateOne, kCmdOldRelatedOne, kCmdRelateMany, kCmdOldRelatedMany })
        RegisterCommandBody(number, RelatedRecordsBody);
    RegisterCommandBody(kCmdSaveRelatedOne, SaveRelatedOneBody);
    RegisterCommandBody(kCmdSaveOldRelatedOne, SaveRelatedOneBody);
    RegisterCommandBody(kCmdCreateRelatedOne, CreateRelatedOneBody);
    RegisterCommandBody(297, FlushBuffersBody);
    RegisterCommandBody(312, UseDataFileBody);
    RegisterCommandBody(313, CreateDataFileBody);
    RegisterCommandBody(339, RelateValueBody);
    RegisterCommandBody(361, FlushAndReleaseBody);
    RegisterCommandBody(344, SetIndexBody);
    RegisterCommandBody(340, LoadRelatedOneBody);
    RegisterCommandBody(349, RelateOneSelectionBody);
    RegisterCommandBody(350, RelateManySelectionBody);
    RegisterCommandBody(701, QueryFieldRelationBody);
    RegisterCommandBody(kCmdPushRecord, PushRecordBody);
    RegisterCommandBody(kCmdPopRecord, PopRecordBody);
    // Until one is chosen, the default table is the structure's first.
    gInterpreterServices.DefaultTable = [] {
        const int16_t chosen = ChosenDefaultTable();
        if (chosen >= 1 && size_t(chosen) <= TableEntries().size())
            return chosen;
        return TableEntries().empty() ? int16_t(0) : int16_t(1);
    };
    gInterpreterServices.SetDefaultTable = [](int16_t table) { ChosenDefaultTable() = table; };
    gInterpreterServices.WriteField = [](const FieldPath& path, const LanguageValue& value) -> int16_t {
        if (!KnownTable(path.table))
            return kErrNoSuchTable;
        if (path.stepCount > 0) {
            // A subfield: into the current subrecord at each level; none is an error.
            Handle buffer = nullptr, fields = nullptr;
            int16_t field = 0;
            if (!SubrecordOfPath(path, buffer, fields, field))
                return int16_t(18);
            return AssignSubrecordField(path.table, fields, buffer, field, value) == 0 ? int16_t(0) : int16_t(18);
        }
        return AssignFieldOperand(FieldOperand { path.table, path.field }, value) == 0 ? int16_t(0) : int16_t(18);
    };
    gInterpreterServices.ReadField = [](const FieldPath& path, LanguageValueRecord& out) -> int16_t {
        out = LanguageValueRecord {};
        if (!KnownTable(path.table))
            return kErrNoSuchTable;
        if (path.stepCount > 0) {
            // A subfield: the current subrecord at each level (undefined without one).
            Handle buffer = nullptr, fields = nullptr;
            int16_t field = 0;
            if (!SubrecordOfPath(path, buffer, fields, field))
                return int16_t(0);
            return GetFieldAsValue(-1, buffer, field, out, false) == 0 ? int16_t(0) : int16_t(-108);
        }
        return ReadFieldOperand(FieldOperand { path.table, path.field }, out) == 0 ? int16_t(0) : int16_t(-108);
    };
}

