#include "language/commands/QueryCommands.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/SelectionSort.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/SelectionOperations.h"
#include "language/services/InterpreterServices.h"

#include <map>
#include <utility>
#include <vector>

namespace {

enum : int16_t {
    kErrNoTable = 5,
    kErrNoSuchTable = 40,
    kErrWrongValue = 54,
};

enum : uint8_t {
    kConjunctionAnd = 1,
    kConjunctionOr = 2,
    kConjunctionExcept = 3,
};

struct CriterionLine {
    int16_t field = 0;
    int16_t table = 0;
    uint8_t comparison = kOperatorEqual;
    uint8_t conjunction = 0;
    LanguageValueRecord value = MakeUndefined();
};

// What a process collected for a table and has not applied yet.
struct Pending {
    bool keysWaiting = false;
    std::vector<CriterionLine> lines;
};
using PendingKey = std::pair<const void*, int16_t>;
std::map<PendingKey, Pending>& PendingState()
{
    static std::map<PendingKey, Pending> state;
    return state;
}
Pending& PendingOf(int16_t table) { return PendingState()[{&CurrentLanguageProcess(), table}]; }

void FreeLines(std::vector<CriterionLine>& lines)
{
    for (CriterionLine& line : lines)
        ClearValue(line.value);
    lines.clear();
}

bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

// The selection's first record current, or none when it is empty.
void FirstOfSelection(int16_t table)
{
    TableSelection* sel = SelectionOf(table);
    if (sel == nullptr)
        return;
    sel->position = 0;
    if (sel->count > 0)
        GotoRecordSelecting(SelectedRecordNumber(0, table), table, false);
    else
        UnloadRecord(table);
}

bool SortableType(uint8_t type)
{
    switch (type) {
    case kFieldAlpha:
    case kFieldRealValue:
    case kFieldIntegerValue:
    case kFieldLongValue:
    case kFieldDateValue:
    case kFieldTimeValue:
    case kFieldBooleanValue:
    case kFieldInteger64: return true;
    default: return false;
    }
}

void OrderByFieldsBody(CommandCall& call)
{
    int16_t table = 0;
    std::vector<SortCriterion> keys;
    bool wait = false;
    for (int16_t n = 1; n <= call.count; ++n) {
        const LanguageValue& p = call.Param(n);
        if (IsOperatorOperand(p, kOperatorStar)) {
            wait = true;
            break;
        }
        if (IsOperatorOperand(p, kOperatorLess) || IsOperatorOperand(p, kOperatorGreater)) {
            if (!keys.empty())
                keys.back().ascending = IsOperatorOperand(p, kOperatorLess) ? 0 : 1;
            continue;
        }
        if (!IsFieldOperand(p) || p.Get<int16_t>(6) != 0) {
            ThrowCommandError(kErrKeyNotUsable);
            return;
        }
        const int16_t t = OperandTable(p);
        if (table == 0)
            table = t;
        if (!KnownTable(t) || !SortableType(DeclaredFieldType(t, OperandField(p)))) {
            ThrowCommandError(kErrKeyNotUsable);
            return;
        }
        SortCriterion key;
        key.field = OperandField(p);
        key.table = t == table ? 0 : t;
        keys.push_back(key);
    }
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table == 0) {
        ThrowCommandError(kErrNoTable);
        return;
    }
    if (!KnownTable(table)) {
        ThrowCommandError(kErrNoSuchTable);
        return;
    }
    Pending& pending = PendingOf(table);
    std::vector<SortCriterion>& criteria = TableSortCriteria(table);
    if (!pending.keysWaiting)
        criteria.clear();
    for (const SortCriterion& key : keys) {
        if (int32_t(criteria.size()) >= kMaxSortKeys) {
            pending.keysWaiting = false;
            criteria.clear();
            ThrowCommandError(kErrTooManyKeys);
            return;
        }
        criteria.push_back(key);
    }
    pending.keysWaiting = wait;
    if (wait || criteria.empty())
        return;
    SortSelection(table, false);
    FirstOfSelection(table);
}

uint8_t ConjunctionOf(const LanguageValue& p)
{
    if (IsOperatorOperand(p, 8))
        return kConjunctionAnd;
    if (IsOperatorOperand(p, 9))
        return kConjunctionOr;
    if (IsOperatorOperand(p, kOperatorNotEqual))
        return kConjunctionExcept;
    return 0;
}

// A comparison given as an operator or as one of the texts "#", ">=", "<=", ">", "<".
uint8_t ComparisonOf(const LanguageValue& p)
{
    for (uint8_t code : {kOperatorEqual, kOperatorNotEqual, kOperatorGreater, kOperatorGreaterOrEqual, kOperatorLess,
                         kOperatorLessOrEqual})
        if (IsOperatorOperand(p, code))
            return code;
    uint8_t s[256] = {};
    if (p.reserved == 0 && (p.type == kLvText || p.type == kLvAlpha || p.type == kLvFixedString))
        GetValueText(p, s);
    const std::string text(reinterpret_cast<const char*>(s + 1), s[0]);
    if (text == "#")
        return kOperatorNotEqual;
    if (text == ">=")
        return kOperatorGreaterOrEqual;
    if (text == "<=")
        return kOperatorLessOrEqual;
    if (text == ">")
        return kOperatorGreater;
    if (text == "<")
        return kOperatorLess;
    return kOperatorEqual;
}

// The value in the field's type; false when the kinds cannot meet.
bool ValueForField(const LanguageValue& given, uint8_t fieldType, LanguageValueRecord& out)
{
    const bool text = given.type == kLvText || given.type == kLvAlpha || given.type == kLvFixedString;
    const bool number = given.type == kLvReal || given.type == kLvLong || given.type == kLvInteger ||
                        given.type == kLvLong8 || given.type == kLvTime;
    out = MakeUndefined();
    switch (fieldType) {
    case kFieldAlpha:
    case kFieldTextValue:
        if (!text)
            return false;
        return DuplicateValue(given, out);
    case kFieldRealValue:
    case kFieldIntegerValue:
    case kFieldLongValue:
    case kFieldInteger64:
    case kFieldTimeValue:
        if (!number && !text)
            return false;
        out.type = fieldType == kFieldRealValue     ? kLvReal
                   : fieldType == kFieldIntegerValue ? kLvInteger
                   : fieldType == kFieldInteger64    ? kLvLong8
                   : fieldType == kFieldTimeValue    ? kLvTime
                                                     : kLvLong;
        return ConvertValue(given, out, true);
    case kFieldDateValue:
        out.type = kLvDate;
        return (given.type == kLvDate || text) && ConvertValue(given, out, true);
    case kFieldBooleanValue:
        out.type = kLvBoolean;
        return (given.type == kLvBoolean || number || text) && ConvertValue(given, out, true);
    default: return false;
    }
}

bool LineHolds(const CriterionLine& line, int16_t table)
{
    ProcessTableState& state = TableState(table);
    LanguageValueRecord value;
    if (GetFieldAsValue(table, state.image, line.field, value, false) != 0) {
        ClearValue(value);
        return false;
    }
    LanguageValueRecord result;
    const int16_t error = EvalBinaryOperator(value, line.value, line.comparison, result, false);
    const bool holds = error == 0 && result.type == kLvBoolean && result.Boolean();
    ClearValue(result);
    ClearValue(value);
    return holds;
}

// The records among `candidates` that the lines select, in record order.
std::vector<int32_t> Search(int16_t table, const std::vector<int32_t>& candidates,
                            const std::vector<CriterionLine>& lines)
{
    std::vector<int32_t> found;
    ProcessTableState& state = TableState(table);
    for (int32_t record : candidates) {
        if (!LoadRecordImage(record, table, false, false, nullptr) || state.image == nullptr || state.deleted)
            continue;
        bool selected = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool holds = LineHolds(lines[i], table);
            switch (i == 0 ? 0 : lines[i].conjunction) {
            case kConjunctionOr: selected = selected || holds; break;
            case kConjunctionExcept: selected = selected && !holds; break;
            case kConjunctionAnd: selected = selected && holds; break;
            default: selected = holds; break;
            }
        }
        if (selected)
            found.push_back(record);
    }
    UnloadRecord(table);
    return found;
}

void QueryByCriteriaBody(CommandCall& call)
{
    int16_t n = 1;
    int16_t table = 0;
    // A table alone first: a field operand followed by a conjunction or another field.
    if (call.count >= 2 && IsFieldOperand(call.Param(1)) && OperandField(call.Param(1)) == 0) {
        table = OperandTable(call.Param(1));
        n = 2;
    }
    std::vector<CriterionLine> added;
    bool wait = false;
    while (n <= call.count) {
        if (IsStarParam(call, n)) {
            wait = true;
            break;
        }
        CriterionLine line;
        line.conjunction = ConjunctionOf(call.Param(n));
        if (line.conjunction != 0)
            ++n;
        if (n + 2 > call.count || !IsFieldOperand(call.Param(n))) {
            FreeLines(added);
            ThrowCommandError(kErrTooFewParameters);
            return;
        }
        line.field = OperandField(call.Param(n));
        line.table = OperandTable(call.Param(n));
        if (table == 0)
            table = line.table;
        line.comparison = ComparisonOf(call.Param(int16_t(n + 1)));
        if (!ValueForField(call.Param(int16_t(n + 2)), DeclaredFieldType(line.table, line.field), line.value)) {
            ClearValue(line.value);
            FreeLines(added);
            // A query that cannot run leaves nothing pending for the next one.
            if (KnownTable(table))
                FreeLines(PendingOf(table).lines);
            ThrowCommandError(kErrWrongValue);
            return;
        }
        added.push_back(line);
        n = int16_t(n + 3);
    }
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table == 0 || !KnownTable(table)) {
        FreeLines(added);
        ThrowCommandError(table == 0 ? kErrNoTable : kErrNoSuchTable);
        return;
    }
    Pending& pending = PendingOf(table);
    for (CriterionLine& line : added) {
        if (int32_t(pending.lines.size()) >= kMaxCriterionLines) {
            FreeLines(added);
            FreeLines(pending.lines);
            ThrowCommandError(kErrTooManyCriteria);
            return;
        }
        pending.lines.push_back(line);
        line.value = MakeUndefined();
    }
    added.clear();
    if (wait)
        return;
    std::vector<CriterionLine> lines = std::move(pending.lines);
    pending.lines.clear();
    if (call.number == 277)
        ::SelectAllRecords(table);
    const std::vector<int32_t> found = Search(table, SelectionRecords(table), lines);
    FreeLines(lines);
    SetSelectionRecords(table, found);
    FirstOfSelection(table);
    SetOK(true);
}

} // namespace

void ForgetPendingQueries()
{
    for (auto& [key, pending] : PendingState())
        FreeLines(pending.lines);
    PendingState().clear();
}

void InstallQueryCommands()
{
    RegisterCommandBody(49, OrderByFieldsBody);
    RegisterCommandBody(277, QueryByCriteriaBody);
    RegisterCommandBody(341, QueryByCriteriaBody);
}
