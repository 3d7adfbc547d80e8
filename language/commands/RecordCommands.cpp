#include "language/commands/RecordCommands.h"

#include "app/ProcessTable.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/SelectionOperations.h"
#include "language/services/DispatcherServices.h"
#include "language/services/InterpreterServices.h"

#include "engine/records/RecordImage.h"
#include "language/runtime/RecordStack.h"

#include <algorithm>

namespace {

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

void SaveRecordBody(CommandCall& call)
{
    const int16_t table = CommandTable(call);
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

// 42, 44, 262, 263 without a field: the table's related records loaded again. The
// lookups through a field are not built yet: not available.
void RelatedRecordsBody(CommandCall& call)
{
    if (call.count >= 1 && call.params[0] != nullptr && IsFieldOperand(*call.params[0]) &&
        OperandField(*call.params[0]) != 0) {
        RaiseNotAvailable();
        return;
    }
    const int16_t table = RequiredTable(call);
    if (table == 0)
        return;
    const bool many = call.number == kCmdRelateMany || call.number == kCmdOldRelatedMany;
    GotoRecord(kRecordKeep, table, !many, many);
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
    // Record numbers run over the table's slots: a deleted record's number stays inside.
    if (record < 0 || record >= gEngineDataFile.RecordSlotCount(table)) {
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

// 56 and 57: the record shown in the table's input form.
void RecordEntryBody(CommandCall& call)
{
    if (CurrentLanguageProcess().abortRequested)
        return;
    const bool asPage = gDispatcherServices.RecordEntryAsPage && gDispatcherServices.RecordEntryAsPage();
    if (!asPage && !CheckDialogAllowed(call))
        return;
    if (gDispatcherServices.RunRecordEntry == nullptr) {
        RaiseNotAvailable();
        return;
    }
    const int16_t table = RequiredTable(call);
    if (table == 0)
        return;
    const bool add = call.number == kCmdAddRecord;
    if (add) {
        GotoRecord(kRecordNew, table);
    } else {
        TableSelection* sel = SelectionOf(table);
        if (sel == nullptr || sel->position < 0 || sel->position >= sel->count) {
            SetOK(false);
            return;
        }
        const int32_t record = SelectedRecordNumber(sel->position, table);
        UnloadRecord(table);
        if (record < 0 || record >= gEngineDataFile.RecordSlotCount(table) || !GotoRecord(record, table) ||
            TableState(table).deleted) {
            UnloadRecord(table);
            SetOK(false);
            return;
        }
    }
    SetOK(gDispatcherServices.RunRecordEntry(table, add));
}

// 59 and 204: [table] [mode 0...2] [boolean] [star] [star].
void ShowSelectionBody(CommandCall& call)
{
    if (CurrentLanguageProcess().abortRequested)
        return;
    if (!CheckDialogAllowed(call))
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
    RegisterCommandBody(kCmdPushRecord, PushRecordBody);
    RegisterCommandBody(kCmdPopRecord, PopRecordBody);
    // Until a command chooses one, the default table is the structure's first.
    gInterpreterServices.DefaultTable = [] { return TableEntries().empty() ? int16_t(0) : int16_t(1); };
    gInterpreterServices.WriteField = [](const FieldPath& path, const LanguageValue& value) -> int16_t {
        if (!KnownTable(path.table))
            return kErrNoSuchTable;
        return AssignFieldOperand(FieldOperand { path.table, path.field }, value) == 0 ? int16_t(0) : int16_t(18);
    };
    gInterpreterServices.ReadField = [](const FieldPath& path, LanguageValueRecord& out) -> int16_t {
        out = LanguageValueRecord {};
        if (!KnownTable(path.table))
            return kErrNoSuchTable;
        return ReadFieldOperand(FieldOperand { path.table, path.field }, out) == 0 ? int16_t(0) : int16_t(-108);
    };
}

