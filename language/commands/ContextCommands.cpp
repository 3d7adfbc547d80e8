#include "language/commands/ContextCommands.h"

#include "app/ProcessTable.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DatabaseParameters.h"
#include "engine/records/RecordLocks.h"
#include "engine/database/DataFile.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/PointerValues.h"
#include "language/code/StructureHelpers.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/VariableRefs.h"
#include "language/services/InterpreterServices.h"

#include <algorithm>
#include <cstring>

namespace {

enum : int16_t {
    kErrNoTable = 5,
    kErrNotSubtable = 6,
    kErrNilPointer = 17,
    kErrNumberOutOfRange = 53,
    kErrValueRefused = 48,
};
constexpr int32_t kNoCurrentPosition = 17000000;

int16_t TableCount() { return int16_t(TableEntries().size()); }

// The table parameter, else the default table; 0 with error 5 when there is none.
int16_t TableOrDefault(const CommandCall& call)
{
    int16_t table = 0;
    if (call.count >= 1 && call.params[0] != nullptr && IsFieldOperand(call.Param(1)))
        table = OperandTable(call.Param(1));
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table < 1 || table > TableCount()) {
        ThrowCommandError(kErrNoTable);
        return 0;
    }
    return table;
}

// Parameter n as a pointer: a pointer value, or a variable (the syntax may pass one as
// a reference) that holds one.
bool PointerParam(const CommandCall& call, int16_t n, PointerTarget* target = nullptr)
{
    if (n > call.count || call.params[n - 1] == nullptr)
        return false;
    const LanguageValue& p = call.Param(n);
    if (p.type == kLvPointer && p.reserved == 0) {
        if (target)
            *target = ReadPointer(p);
        return true;
    }
    if (!IsVariableOperand(p))
        return false;
    LanguageValueRecord value;
    GetVariableRefValue(OperandVariable(p), value);
    const bool pointer = value.type == kLvPointer;
    if (pointer && target)
        *target = ReadPointer(value);
    ReleaseFetchedValue(OperandVariable(p), value);
    return pointer;
}

bool IsPointerParam(const CommandCall& call, int16_t n) { return PointerParam(call, n); }

// A table given by number (1..tables) or by a pointer; 0 with error 53 otherwise (17
// for a nil pointer).
int16_t NumberedTable(CommandCall& call)
{
    int32_t table = 0;
    if (PointerTarget target; PointerParam(call, 1, &target)) {
        if (IsNilPointer(target) || target.variable) {
            ThrowCommandError(kErrNilPointer);
            return 0;
        }
        table = target.table;
    } else {
        table = call.count >= 1 && IsFieldOperand(call.Param(1)) ? OperandTable(call.Param(1)) : GetLongParam(call, 1);
    }
    if (CommandErrorPending())
        return 0;
    if (table < 1 || table > TableCount()) {
        ThrowCommandError(kErrNumberOutOfRange);
        return 0;
    }
    return int16_t(table);
}

void CountTablesBody(CommandCall& call) { SetLongResult(call, TableCount()); }

void TableInfoBody(CommandCall& call)
{
    const int16_t table = NumberedTable(call);
    if (table == 0)
        return;
    if (call.number == 255) {
        SetLongResult(call, FieldArrayCount(TableEntryOf(table)->fieldArray));
        return;
    }
    uint8_t name[256] = {};
    gInterpreterServices.TableName(table, name);
    SetStringResult(call, name);
}

int16_t FieldCountOf(int16_t table) { return FieldArrayCount(TableEntryOf(table)->fieldArray); }

// 252: a number gives a table pointer, a pointer its table's number.
void TablePointerBody(CommandCall& call)
{
    const bool pointer = IsPointerParam(call, 1);
    const int16_t table = NumberedTable(call);
    if (table == 0)
        return;
    if (pointer) {
        SetLongResult(call, table);
        return;
    }
    PointerTarget target;
    target.variable = false;
    target.table = table;
    LanguageValueRecord value = MakePointerValue(target);
    TakePointerResult(call.result, value);
}

// 253 and 257: a field by table and field number (and a subfield), or by a pointer.
void FieldInfoBody(CommandCall& call)
{
    int16_t table = 0, field = 0, subfield = 0;
    PointerTarget target;
    const bool pointer = PointerParam(call, 1, &target);
    if (pointer) {
        if (IsNilPointer(target) || target.variable) {
            ThrowCommandError(kErrNilPointer);
            return;
        }
        table = target.table;
        field = target.field;
        subfield = target.subfield;
    } else {
        table = NumberedTable(call);
        if (table == 0)
            return;
        const int32_t number = GetLongParam(call, 2);
        int32_t sub = 0;
        GetOptionalLongParam(call, 3, &sub);
        if (CommandErrorPending())
            return;
        if (number < 1 || number > FieldCountOf(table) || sub < 0 ||
            (sub > 0 && sub > FieldArrayCount(FieldArraySubtable(TableEntryOf(table)->fieldArray, int16_t(number))))) {
            ThrowCommandError(kErrNumberOutOfRange);
            return;
        }
        field = int16_t(number);
        subfield = int16_t(sub);
    }
    if (call.number == 257) {
        SetStringResult(call, PString(subfield != 0 ? std::string() : FieldName(table, field)));
        return;
    }
    if (pointer) {
        SetLongResult(call, field);
        return;
    }
    target = PointerTarget{};
    target.variable = false;
    target.table = table;
    target.field = field;
    target.subfield = subfield;
    LanguageValueRecord value = MakePointerValue(target);
    TakePointerResult(call.result, value);
}

void CountParametersBody(CommandCall& call)
{
    SetLongResult(call, call.callerFrame != nullptr ? std::max<int32_t>(call.callerFrame->paramCount, 0) : 0);
}

void MethodNameBody(CommandCall& call)
{
    const std::string name = call.callerFrame != nullptr ? call.callerFrame->name.substr(0, 255) : std::string();
    uint8_t s[256];
    s[0] = uint8_t(name.size());
    std::memcpy(s + 1, name.data(), name.size());
    SetStringResult(call, s);
}

void SelectionStateBody(CommandCall& call)
{
    if (call.number == 147 || call.number == 314) {
        // The entry's state flags are not kept yet: the method learns it.
        SetOK(false);
        RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
        return;
    }
    const int16_t table = TableOrDefault(call);
    const bool boolean = call.number == 36 || call.number == 198;
    if (table == 0) {
        if (boolean)
            SetBooleanResult(call, false);
        else
            SetLongResult(call, 0);
        return;
    }
    const TableSelection* sel = SelectionOf(table);
    const int32_t count = sel ? sel->count : 0;
    const int32_t position = sel ? sel->position : kNoCurrentPosition;
    const bool noPosition = position == kNoCurrentPosition || position < 0;
    switch (call.number) {
    case 36: SetBooleanResult(call, !noPosition && position >= count); break;
    case 198: SetBooleanResult(call, noPosition || count == 0); break;
    case 76: SetLongResult(call, count); break;
    default: SetLongResult(call, CountTableRecords(table)); break;
    }
}

void RecordInfoBody(CommandCall& call)
{
    const int16_t table = TableOrDefault(call);
    if (table == 0)
        return;
    const ProcessTableState& state = TableState(table);
    switch (call.number) {
    case 243: SetLongResult(call, state.loaded || state.currentRecord == -3 ? state.currentRecord : -1); break;
    case 246: {
        const TableSelection* sel = SelectionOf(table);
        const int32_t count = sel ? sel->count : 0;
        const int32_t position = sel ? sel->position : kNoCurrentPosition;
        if (position == kNoCurrentPosition || position < 0 || count == 0)
            SetLongResult(call, 0);
        else
            SetLongResult(call, std::min(position, count) + 1);
        break;
    }
    case 244: {
        // Taken once per record: the save that follows leaves the counter alone.
        ProcessTableState& own = TableState(table);
        if (!own.sequenceTaken) {
            DataTable* counter = DataTableOf(table);
            if (counter == nullptr) {
                SetLongResult(call, 0);
                break;
            }
            own.sequenceGiven = ++counter->sequence;
            own.sequenceTaken = true;
            TheDataFile().directoryChanged = true;
        }
        SetLongResult(call, own.sequenceGiven);
        break;
    }
    case 668: SetBooleanResult(call, state.currentRecord == -3); break;
    default: SetBooleanResult(call, state.currentRecord != -1); break;
    }
}

// 7: the subrecords of a subtable field in the table's current record.
void CountSubrecordsBody(CommandCall& call)
{
    if (call.count < 1 || call.params[0] == nullptr || !IsFieldOperand(call.Param(1))) {
        ThrowCommandError(kErrNotSubtable);
        return;
    }
    const int16_t table = OperandTable(call.Param(1)), field = OperandField(call.Param(1));
    const TableEntry* entry = table >= 1 && table <= TableCount() ? TableEntryOf(table) : nullptr;
    if (entry == nullptr || call.Param(1).Get<int16_t>(6) != 0 || FieldArrayType(entry->fieldArray, field) != kFieldSubtable) {
        ThrowCommandError(kErrNotSubtable);
        return;
    }
    int32_t count = 0;
    const ProcessTableState& state = TableState(table);
    if (state.image != nullptr && state.currentRecord != -1)
        for (Handle r = FirstSubrecord(state.image, field); r != nullptr; r = NextSubrecord(r))
            ++count;
    SetLongResult(call, count);
}

// 155: the process's error handler method; an empty name removes it.
void SetErrorHandlerBody(CommandCall& call)
{
    uint8_t name[256] = {};
    GetStringParam(call, 1, name);
    if (CommandErrorPending())
        return;
    LanguageProcessState& process = CurrentLanguageProcess();
    std::memset(process.handlerName, 0, sizeof process.handlerName);
    process.handlerName[0] = std::min<uint8_t>(name[0], 31);
    std::memcpy(process.handlerName + 1, name + 1, process.handlerName[0]);
    process.handlerInstalled = process.handlerName[0] != 0;
}

void ErrorHandlerNameBody(CommandCall& call) { SetStringResult(call, CurrentLanguageProcess().handlerName); }

void SetProcessFlagsBody(CommandCall& call)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    for (int16_t n = 1; n <= 2 && n <= call.count; ++n)
        process.processFlags[n - 1] = call.Param(n).payload[0] != 0;
    SetOK(true);
}

void GetProcessFlagsBody(CommandCall& call)
{
    const LanguageProcessState& process = CurrentLanguageProcess();
    SetOK(false);
    for (int16_t n = 1; n <= 2 && n <= call.count; ++n)
        SetBooleanVarParam(call, n, process.processFlags[n - 1]);
    SetOK(true);
}

// 662: the process's locks in a table, in every table with the star.
void UnlockProcessRecordsBody(CommandCall& call)
{
    if (IsStarParam(call, 1)) {
        UnlockProcessRecordsInTables(0, CurrentProcessNumber());
        return;
    }
    const int16_t table = TableOrDefault(call);
    if (table != 0)
        UnlockProcessRecordsInTables(table, CurrentProcessNumber());
}

// 642 sets, 643 reads a numbered database or table setting: [table]; number; value.
void DatabaseParameterBody(CommandCall& call)
{
    const bool hasTable = call.count >= 1 && call.params[0] != nullptr && IsFieldOperand(call.Param(1));
    const int16_t table = TableOrDefault(call);
    if (table == 0)
        return;
    const int16_t n = hasTable ? 2 : 1;
    const int32_t selector = GetLongParam(call, n);
    const bool set = call.number == 642;
    const int32_t value = set ? GetLongParam(call, int16_t(n + 1)) : 0;
    if (CommandErrorPending())
        return;
    bool unknown = false;
    const int32_t before = selector >= INT16_MIN && selector <= INT16_MAX
                               ? DatabaseParameter(table, int16_t(selector), set, value, &unknown)
                               : (unknown = true, 0);
    if (unknown) {
        ThrowCommandError(kErrValueRefused);
        return;
    }
    if (!set)
        SetLongResult(call, before);
}

} // namespace

void InstallContextCommands()
{
    RegisterCommandBody(254, CountTablesBody);
    RegisterCommandBody(255, TableInfoBody);
    RegisterCommandBody(256, TableInfoBody);
    RegisterCommandBody(252, TablePointerBody);
    RegisterCommandBody(253, FieldInfoBody);
    RegisterCommandBody(257, FieldInfoBody);
    RegisterCommandBody(259, CountParametersBody);
    RegisterCommandBody(684, MethodNameBody);
    RegisterCommandBody(7, CountSubrecordsBody);
    RegisterCommandBody(155, SetErrorHandlerBody);
    RegisterCommandBody(704, ErrorHandlerNameBody);
    RegisterCommandBody(310, SetProcessFlagsBody);
    RegisterCommandBody(899, GetProcessFlagsBody);
    RegisterCommandBody(662, UnlockProcessRecordsBody);
    RegisterCommandBody(642, DatabaseParameterBody);
    RegisterCommandBody(643, DatabaseParameterBody);
    RegisterCommandBody(36, SelectionStateBody);
    for (int16_t number : {243, 244, 246, 668, 669})
        RegisterCommandBody(number, RecordInfoBody);
}
