#include "language/commands/QueryCommands.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "engine/records/SelectionSort.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/QueryExecution.h"
#include "language/runtime/QueryRoad.h"
#include "language/runtime/SelectionOperations.h"
#include "language/services/InterpreterServices.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

enum : int16_t {
    kErrNoTable = 5,
    kErrNoSuchTable = 40,
    kErrWrongValue = 54,
    kErrValueNotConverted = 18,
    kErrNoIndex = 19,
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

// The command's lines as query lines on the table (its own fields with table 0).
QueryLineSet AsQueryLines(const std::vector<CriterionLine>& lines, int16_t table)
{
    QueryLineSet set;
    for (const CriterionLine& c : lines) {
        QueryLine line;
        line.field = c.field;
        line.table = c.table == table ? int16_t(0) : c.table;
        line.comparison = c.comparison == kOperatorNotEqual        ? kQueryNotEqual
                          : c.comparison == kOperatorGreater        ? kQueryGreater
                          : c.comparison == kOperatorGreaterOrEqual ? kQueryGreaterOrEqual
                          : c.comparison == kOperatorLess           ? kQueryLess
                          : c.comparison == kOperatorLessOrEqual    ? kQueryLessOrEqual
                                                                    : kQueryEqual;
        line.connector = set.lines.empty() && c.conjunction == 0 ? kQueryFirst
                         : c.conjunction == 0                   ? kQueryAnd
                                                                : c.conjunction;
        SetQueryLineValue(line, c.value);
        set.lines.push_back(line);
    }
    set.paths.resize(set.lines.size());
    return set;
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
        if (!ValueForFieldType(call.Param(int16_t(n + 2)), DeclaredFieldType(line.table, line.field), line.value)) {
            ClearValue(line.value);
            FreeLines(added);
            // A query that cannot run leaves nothing pending for the next one.
            if (KnownTable(table) && TableQueryLines(table).count > 0)
                TableQueryLines(table) = CallerQueryLines {};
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
    // The table's lines: those of the last query give way to the new ones.
    CallerQueryLines& caller = TableQueryLines(table);
    if (caller.count <= 0) {
        caller.set = QueryLineSet {};
        caller.count = 0;
    }
    if (int32_t(caller.count) + int32_t(added.size()) > kMaxCriterionLines) {
        FreeLines(added);
        caller = CallerQueryLines {};
        ThrowCommandError(kErrTooManyCriteria);
        return;
    }
    QueryLineSet more = AsQueryLines(added, table);
    FreeLines(added);
    if (caller.count > 0 && !more.lines.empty() && more.lines[0].connector == kQueryFirst)
        more.lines[0].connector = kQueryAnd;
    for (size_t k = 0; k < more.lines.size(); ++k) {
        caller.set.lines.push_back(more.lines[k]);
        caller.set.paths.push_back(more.paths[k]);
    }
    caller.count = int16_t(caller.set.lines.size());
    if (wait)
        return;
    if (call.number == 341)
        ProcessQueryRoad().searchInSelection = true;
    // Given lines run at once; they stay with the table as its last query.
    SetOK(RunQuery(table, false, caller, false, 0) == QueryRoadResult::Ran);
}

// The field of a lookup: its table and number, the table's field array, and whether
// it has an index (error 19 when not).
struct IndexedField {
    int16_t table = 0;
    int16_t field = 0;
    Handle fieldArray = nullptr;
    uint8_t type = 0;
};
bool IndexedFieldOf(CommandCall& call, int16_t n, IndexedField& out)
{
    if (n > call.count || !IsFieldOperand(call.Param(n)) || call.Param(n).Get<int16_t>(6) != 0) {
        ThrowCommandError(kErrTooFewParameters);
        return false;
    }
    out.table = OperandTable(call.Param(n));
    out.field = OperandField(call.Param(n));
    if (!KnownTable(out.table)) {
        ThrowCommandError(kErrNoSuchTable);
        return false;
    }
    out.fieldArray = TableEntryOf(out.table)->fieldArray;
    out.type = DeclaredFieldType(out.table, out.field);
    if (FieldIndexNumber(out.fieldArray, out.field) < 1) {
        ThrowCommandError(kErrNoIndex);
        return false;
    }
    return true;
}

// The value parameter, read through a variable when one is passed.
bool ValueParam(CommandCall& call, int16_t n, LanguageValueRecord& out)
{
    if (n > call.count)
        return false;
    const LanguageValue& p = call.Param(n);
    if (IsVariableOperand(p)) {
        LanguageValueRecord shared;
        GetVariableRefValue(OperandVariable(p), shared);
        const bool copied = DuplicateValue(shared, out);
        ReleaseFetchedValue(OperandVariable(p), shared);
        return copied;
    }
    return DuplicateValue(p, out);
}

// 64: field; value, or field; the range operator; two values. The records found
// become the table's selection.
void QueryByIndexBody(CommandCall& call)
{
    IndexedField f;
    if (!IndexedFieldOf(call, 1, f))
        return;
    const bool range = call.count >= 4 && IsOperatorOperand(call.Param(2), 13);
    LanguageValueRecord low, high;
    const bool read = ValueParam(call, range ? 3 : 2, low) && (!range || ValueParam(call, 4, high));
    QueryBounds& bounds = ProcessQueryBounds();
    const QueryBounds saved = bounds;
    bool converted = read && KeyForValue(low, f.type, bounds.low);
    if (converted)
        converted = range ? KeyForValue(high, f.type, bounds.high) : (bounds.high = bounds.low, true);
    ClearValue(low);
    ClearValue(high);
    if (!converted) {
        bounds = saved;
        ThrowCommandError(kErrValueNotConverted);
        return;
    }
    bounds.lowExclusive = bounds.highExclusive = false;
    const bool ran = QueryIndexByBounds(f.fieldArray, f.field, f.table);
    bounds = saved;
    if (!ran) {
        ThrowCommandError(kErrNoIndex);
        return;
    }
    if (SelectionFromQuerySets(f.table))
        FirstOfSelection(f.table);
    FreeQuerySets();
    SetOK(true);
}

// 653: the record whose key equals the value, into the variable (-1 when none).
void FindInIndexBody(CommandCall& call)
{
    IndexedField f;
    if (!IndexedFieldOf(call, 1, f))
        return;
    LanguageValueRecord value;
    KeyValue key;
    const bool converted = ValueParam(call, 2, value) && KeyForValue(value, f.type, key);
    ClearValue(value);
    if (!converted) {
        ThrowCommandError(kErrValueNotConverted);
        return;
    }
    const int16_t index = FieldIndexNumber(f.fieldArray, f.field);
    if (!EnterIndexAccess(index)) {
        ThrowCommandError(kErrNoIndex);
        return;
    }
    const int32_t record = FindIndexKey(key);
    LeaveIndexAccess();
    if (call.count >= 3)
        SetLongOutParam(call, 3, record);
    SetLongResult(call, record);
}

// Whether an array of this kind may be looked up in a field of this type.
bool ArrayFitsField(uint8_t array, uint8_t field)
{
    switch (array) {
    case kLvRealArray: return field == kFieldRealValue;
    case kLvIntegerArray: return field == kFieldIntegerValue;
    case kLvLongArray: return field == kFieldLongValue || field == kFieldTimeValue;
    case kLvDateArray: return field == kFieldDateValue;
    case kLvTextArray:
    case kLvStringArray: return field == kFieldAlpha;
    case kLvBooleanArray: return field == kFieldBooleanValue;
    case kLvLong8Array: return field == kFieldInteger64;
    default: return false;
    }
}

// 644: the records whose field equals an element of the array.
void QueryWithArrayBody(CommandCall& call)
{
    IndexedField f;
    if (!IndexedFieldOf(call, 1, f))
        return;
    if (call.count < 2 || !IsVariableOperand(call.Param(2))) {
        ThrowCommandError(kErrNotAVariable);
        return;
    }
    VariableRef ref = OperandVariable(call.Param(2));
    ref.elementIndex = -1;
    LanguageValueRecord array;
    GetVariableRefValue(ref, array);
    if (!ArrayFitsField(array.type, f.type)) {
        ReleaseFetchedValue(ref, array);
        ThrowCommandError(kErrWrongValue);
        return;
    }
    std::vector<KeyValue> keys;
    for (int32_t i = 1; i <= array.ArrayCount(); ++i) {
        LanguageValueRecord element;
        GetArrayElement(array, i, -1, true, element);
        KeyValue key;
        if (KeyForValue(element, f.type, key))
            keys.push_back(key);
        ClearValue(element);
    }
    ReleaseFetchedValue(ref, array);
    if (!QueryWithArray(f.fieldArray, f.field, f.table, keys)) {
        ThrowCommandError(kErrNoIndex);
        return;
    }
    SetOK(true);
}

} // namespace

void ForgetPendingQueries()
{
    for (auto& [key, pending] : PendingState())
        FreeLines(pending.lines);
    PendingState().clear();
    ForgetTableQueryLines();
}

void InstallQueryCommands()
{
    RegisterCommandBody(49, OrderByFieldsBody);
    RegisterCommandBody(277, QueryByCriteriaBody);
    RegisterCommandBody(341, QueryByCriteriaBody);
    RegisterCommandBody(64, QueryByIndexBody);
    RegisterCommandBody(653, FindInIndexBody);
    RegisterCommandBody(644, QueryWithArrayBody);
}
