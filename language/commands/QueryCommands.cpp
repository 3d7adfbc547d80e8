/*
 * Holds the bodies of the language's query and sort commands, which check their operands, call the
 * engine and raise a command error when something does not fit. Criteria made of field, comparison
 * and value become CriterionLine entries, and AddAndRunCriterionLines appends them to the table's
 * stored query lines, where a closing star lets several calls build one query. Criteria that do
 * not fit this form are joined into a single formula. Sort keys collect in the table's sort
 * criteria, with the waiting flag kept per process and table. InstallQueryCommands ties the bodies
 * to their command numbers.
 */
#include "language/commands/QueryCommands.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "engine/records/SelectionSort.h"
#include "engine/services/EngineServices.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/FormulaQueries.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/QueryExecution.h"
#include "language/runtime/QueryRoad.h"
#include "language/runtime/RecordStack.h"
#include "language/runtime/SelectionOperations.h"
#include "language/services/InterpreterServices.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// Numbers passed to ThrowCommandError. kErrNoTable means that no table was named and there is no
// default either; kErrNoSuchTable means that a number was given but KnownTable refuses it.
enum : int16_t {
    kErrNoTable = 5,
    kErrNoSuchTable = 40,
    kErrWrongValue = 54,
    kErrValueNotConverted = 18,
    kErrNoIndex = 19,
};

// Zero is kept free for "no conjunction given". AsQueryLines passes the other values on unchanged
// as connectors of query lines, so they must keep matching the engine's connector numbers.
enum : uint8_t {
    kConjunctionAnd = 1,
    kConjunctionOr = 2,
    kConjunctionExcept = 3,
};

// One field, comparison and value as a command gave them. The comparison is still an operator code
// here and AsQueryLines translates it. The value is released by hand through FreeLines, so code
// that leaves early has to call it on the lines gathered so far.
struct CriterionLine {
    int16_t field = 0;
    int16_t table = 0;
    uint8_t comparison = kOperatorEqual;
    uint8_t conjunction = 0;
    LanguageValueRecord value = MakeUndefined();
};

// What a process collected for a table and has not applied yet.
struct Pending {
    // True after a sort call that ended in a star: the table's sort criteria are then unfinished,
    // and the next call adds to them instead of clearing them.
    bool keysWaiting = false;
    std::vector<CriterionLine> lines;
};
using PendingKey = std::pair<const void*, int16_t>;
// The map is keyed by the address of the process and the table number, so two processes can
// collect sort keys for the same table without mixing them. Looking up a pair for the first time
// creates an entry with nothing waiting.
std::map<PendingKey, Pending>& PendingState()
{
    static std::map<PendingKey, Pending> state;
    return state;
}
Pending& PendingOf(int16_t table) { return PendingState()[{&CurrentLanguageProcess(), table}]; }

// The values are cleared before the vector is emptied, because afterwards nothing would lead to
// them any more.
void FreeLines(std::vector<CriterionLine>& lines)
{
    for (CriterionLine& line : lines)
        ClearValue(line.value);
    lines.clear();
}

// Table numbers start at 1, so with 5 entries 1 to 5 pass and 0 or 6 fail. Callers test this
// before asking for a table's entry or a field's type.
bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

// The selection's first record current, or none when it is empty.
void FirstOfSelection(int16_t table)
{
    TableSelection* sel = SelectionOf(table);
    if (sel == nullptr)
        return;
    // Positions count from 0. An empty selection unloads the record, so that one from the former
    // selection does not stay current.
    sel->position = 0;
    if (sel->count > 0)
        GotoRecordSelecting(SelectedRecordNumber(0, table), table, false);
    else
        UnloadRecord(table);
}

// The field types accepted as sort keys by the two ORDER bodies that take fields and by the index
// sort; other types are answered with kErrKeyNotUsable.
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

// Keys are first gathered from this call alone and joined to the table's criteria only after all
// operands have passed, so a bad operand leaves keys held by earlier calls untouched. Example: a
// call with two keys and a star stores 2 criteria and returns; a second call with one key and no
// star makes them 3, sorts, and goes to the first record.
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
        // A direction belongs to the key before it. One that comes before the first key has
        // nothing to change and is passed over.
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
        // The order of the two tests matters: the field's type is asked for only once the table
        // number is known to be valid.
        if (!KnownTable(t) || !SortableType(DeclaredFieldType(t, OperandField(p)))) {
            ThrowCommandError(kErrKeyNotUsable);
            return;
        }
        SortCriterion key;
        key.field = OperandField(p);
        // A key on the table being sorted is stored with table 0; another number marks a field of
        // a different table. The first key of the call decides which table is sorted.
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
    // Criteria left over from a finished sort are dropped here, at the start of the next one,
    // since this body does not clear them after sorting.
    if (!pending.keysWaiting)
        criteria.clear();
    for (const SortCriterion& key : keys) {
        // The limit counts keys held from earlier calls too. Going past it discards the whole
        // collection, so the next call starts from nothing.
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

// The same operator can be a conjunction or a comparison, and its place decides: "#" before a
// field means except, "#" after a field means not equal and is read by ComparisonOf.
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
    // The text comes as a length byte followed by its characters, hence 256 bytes and the start at
    // s + 1. Operands that are not plain text leave the length at 0, and an empty or unknown text
    // falls through to equality.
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
        // Without a conjunction, the first line of the set becomes kQueryFirst and later ones are
        // joined with and. Example: three lines with conjunctions none, none, or give first, and,
        // or.
        line.connector = set.lines.empty() && c.conjunction == 0 ? decltype(c.conjunction)(kQueryFirst)
                         : c.conjunction == 0                   ? decltype(c.conjunction)(kQueryAnd)
                                                                : c.conjunction;
        SetQueryLineValue(line, c.value);
        set.lines.push_back(line);
    }
    // Paths run parallel to lines, one for each, and AddAndRunCriterionLines copies both by the
    // same index.
    set.paths.resize(set.lines.size());
    return set;
}


// While a query delivers elsewhere than to the selection, the table's current record
// and position are kept aside and come back after it.
class KeptTableState {
public:
    explicit KeptTableState(int16_t table) : table_(table)
    {
        // With destination kind 0 the query is meant to change the selection, so nothing is kept
        // and the destructor has nothing to do.
        if (ProcessQueryDestination().kind == 0 || !KnownTable(table))
            return;
        if (const TableSelection* sel = SelectionOf(table))
            position_ = sel->position;
        pushed_ = PushRecord(table);
    }
    ~KeptTableState()
    {
        // The record is popped only if the push succeeded, which keeps the record stack balanced.
        // The position is written after the pop, so the kept value is the one that stays.
        if (!pushed_)
            return;
        PopRecord(table_);
        if (TableSelection* sel = SelectionOf(table_))
            sel->position = position_;
    }
    KeptTableState(const KeptTableState&) = delete;
    KeptTableState& operator=(const KeptTableState&) = delete;

private:
    int16_t table_;
    int32_t position_ = 0;
    bool pushed_ = false;
};

void AddAndRunCriterionLines(int16_t table, std::vector<CriterionLine>& added, bool wait, bool inSelection);

void QueryByCriteriaBody(CommandCall& call)
{
    // Operands are read in groups: an optional table, then for each criterion an optional
    // conjunction and three operands. Example: table, field, "=", 5, "&", field, ">", 2 starts at
    // n = 2, takes 2 to 4, finds the conjunction at 5 and takes 6 to 8.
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
        // All three operands of the criterion must be present. With 4 operands and n = 3 the value
        // would be operand 5, so the call is refused before anything past the end is read.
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
        // The value is converted to the type the field is declared with. On failure the partly
        // filled value is cleared separately, because this line has not yet been added to the
        // vector that FreeLines handles.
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
    AddAndRunCriterionLines(table, added, wait, call.number == 341);
}

// The lines added to the table's pending ones (those of its last query give way);
// unless the star holds them, they run over the table or its selection.
void AddAndRunCriterionLines(int16_t table, std::vector<CriterionLine>& added, bool wait, bool inSelection)
{
    // Takes over the lines in `added`: their values are released on all paths out of here, so
    // callers must not use or free them afterwards.
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table == 0 || !KnownTable(table)) {
        FreeLines(added);
        ThrowCommandError(table == 0 ? kErrNoTable : kErrNoSuchTable);
        return;
    }
    // The table's lines: those of the last query give way to the new ones.
    CallerQueryLines& caller = TableQueryLines(table);
    // A positive count marks lines held for a following call. With any other count the stored set
    // is finished and is emptied before new lines go in.
    if (caller.count <= 0) {
        caller.set = QueryLineSet {};
        caller.count = 0;
    }
    // Held and new lines count together and are added as 32-bit numbers, so the sum cannot wrap
    // before the comparison. Too many lines drop the held ones as well, and the next query starts
    // empty.
    if (int32_t(caller.count) + int32_t(added.size()) > kMaxCriterionLines) {
        FreeLines(added);
        caller = CallerQueryLines {};
        ThrowCommandError(kErrTooManyCriteria);
        return;
    }
    QueryLineSet more = AsQueryLines(added, table);
    FreeLines(added);
    // AsQueryLines sees only the new lines and may mark their first one as the start of a query.
    // Behind held lines it is a continuation: two held lines plus one without a conjunction give a
    // third line joined with and.
    if (caller.count > 0 && !more.lines.empty() && more.lines[0].connector == kQueryFirst)
        more.lines[0].connector = kQueryAnd;
    for (size_t k = 0; k < more.lines.size(); ++k) {
        caller.set.lines.push_back(more.lines[k]);
        caller.set.paths.push_back(more.paths[k]);
    }
    caller.count = int16_t(caller.set.lines.size());
    if (wait)
        return;
    // Set only after the star has been dealt with, so a call that merely holds lines does not
    // touch the flag. The call that finally runs the lines decides whether they search the
    // selection.
    if (inSelection)
        ProcessQueryRoad().searchInSelection = true;
    // Has to be created before the query runs, and lives to the end of the function so that the
    // table's record and position return after the result is known.
    KeptTableState kept(table);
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
    // Refuses operands that are not fields, and fields whose word at offset 6 is not zero, as
    // OrderByFieldsBody does. The table is checked before its entry is fetched, and an index
    // number below 1 counts as no index.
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
    // On success `out` holds a duplicate that the caller clears with ClearValue. The value fetched
    // from a variable is given back here whether or not the duplication worked.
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
    // A range needs all four operands, with the operator second; otherwise the second operand is
    // the single value looked for.
    const bool range = call.count >= 4 && IsOperatorOperand(call.Param(2), 13);
    LanguageValueRecord low, high;
    const bool read = ValueParam(call, range ? 3 : 2, low) && (!range || ValueParam(call, 4, high));
    QueryBounds& bounds = ProcessQueryBounds();
    // The bounds belong to the process and are only borrowed for this lookup. They are put back on
    // failure and straight after the search, before an error is raised.
    const QueryBounds saved = bounds;
    bool converted = read && KeyForValue(low, f.type, bounds.low);
    // A single value becomes a range with equal ends: 5 is searched as 5 to 5. Both ends are
    // inclusive, without which such a range would match nothing.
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
    // The selection is built from the query sets, so they can be freed only after this step.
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
    // The key is made and the value cleared before the index is entered, so a value that does not
    // convert ends the command without index access having begun.
    const bool converted = ValueParam(call, 2, value) && KeyForValue(value, f.type, key);
    ClearValue(value);
    if (!converted) {
        ThrowCommandError(kErrValueNotConverted);
        return;
    }
    const int16_t index = FieldIndexNumber(f.fieldArray, f.field);
    // A successful EnterIndexAccess must be matched by LeaveIndexAccess. Keep the lines between
    // them free of early returns.
    if (!EnterIndexAccess(index)) {
        ThrowCommandError(kErrNoIndex);
        return;
    }
    const int32_t record = FindIndexKey(key);
    LeaveIndexAccess();
    // The record number is always given as the command's result, and also stored in the third
    // operand when there is one.
    if (call.count >= 3)
        SetLongOutParam(call, 3, record);
    SetLongResult(call, record);
}

// Whether an array of this kind may be looked up in a field of this type.
bool ArrayFitsField(uint8_t array, uint8_t field)
{
    // Each array kind goes with the field type of the same kind, with two wider cases: long arrays
    // also serve time fields, and both text and string arrays serve alpha fields. An integer array
    // is not accepted for a long field.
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
    // Index -1 makes the reference stand for the variable as a whole rather than for one element,
    // so the array itself is fetched.
    ref.elementIndex = -1;
    LanguageValueRecord array;
    GetVariableRefValue(ref, array);
    if (!ArrayFitsField(array.type, f.type)) {
        ReleaseFetchedValue(ref, array);
        ThrowCommandError(kErrWrongValue);
        return;
    }
    std::vector<KeyValue> keys;
    // Elements are taken from 1 up to the count, so element 0 is not looked for. An element that
    // cannot become a key of the field's type is left out without an error; an array of 10 with 2
    // such elements gives 8 keys.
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


// --- Criteria and formulas written in the command's line ---------------------------

const std::vector<Handle>& LinePieces()
{
    // The shared empty vector lets callers loop over the result without testing for null when the
    // process has no pieces. The handles belong to the process and must not be disposed by the
    // callers.
    static const std::vector<Handle> none;
    const std::vector<Handle>* pieces = CurrentLanguageProcess().commandPieces;
    return pieces != nullptr ? *pieces : none;
}

// The tokens of a piece: their offsets in its area, which ends at `length`.
struct PieceTokens {
    // Points into the piece's memory without owning it, so it is valid only as long as that block
    // exists and stays where it is. Code that must remember a token for later keeps an offset, as
    // LineCriterion does.
    const uint8_t* area = nullptr;
    int32_t length = 0;
    std::vector<int32_t> at;
    bool damaged = false;
    uint8_t Kind(size_t k) const { return area[at[k]]; }
    const uint8_t* Token(size_t k) const { return area + at[k]; }
};
PieceTokens TokensOf(Handle piece)
{
    PieceTokens out;
    int16_t length = 0;
    std::memcpy(&length, *piece + kLineLengthOffset, 2);
    out.area = reinterpret_cast<const uint8_t*>(*piece) + kLineHeaderSize;
    // The stored length is limited to what the handle really holds. If the header says 200 but 120
    // bytes follow it, 120 are read; a negative length gives an empty piece.
    out.length = std::max<int32_t>(0, std::min<int32_t>(length, TbHandleGetSize(piece) - kLineHeaderSize));
    for (int32_t p = 0; p < out.length;) {
        const int32_t size = TokenSize(out.area + p, out.length - p);
        // A token without a positive size would leave p where it is and the loop would not end.
        // The tokens before it stay listed, so callers must test `damaged` and not just the count.
        if (size <= 0) {
            out.damaged = true;
            break;
        }
        out.at.push_back(p);
        p += size;
    }
    return out;
}

// Copies the two bytes because a token may start at an odd address, where reading an int16_t
// directly is not allowed everywhere.
int16_t Read16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A piece that is one operator token: its code, else 0.
uint8_t LoneOperator(const PieceTokens& t)
{
    return t.at.size() == 1 && !t.damaged && t.Kind(0) == kTokOperator ? t.Token(0)[2] : uint8_t(0);
}
// A piece that is one field token without subtable steps.
bool LoneField(const PieceTokens& t, int16_t& field, int16_t& table)
{
    // In a field token the field number is at offset 2, the table at 4, and a nonzero word at 6
    // means subtable steps follow. Field 0, a table on its own, is not taken as a field.
    if (t.at.size() != 1 || t.damaged || t.Kind(0) != kTokField || Read16(t.Token(0) + 6) != 0)
        return false;
    field = Read16(t.Token(0) + 2);
    table = Read16(t.Token(0) + 4);
    return field != 0;
}
// The table of the first field a piece names; 0 when none.
int16_t FirstFieldTable(const PieceTokens& t)
{
    for (size_t k = 0; k < t.at.size(); ++k)
        if (t.Kind(k) == kTokField && Read16(t.Token(k) + 4) != 0)
            return Read16(t.Token(k) + 4);
    return 0;
}

// The counterpart of ConjunctionOf for operator codes read from tokens; the two must give the same
// answers.
uint8_t ConjunctionOfCode(uint8_t code)
{
    return code == 8 ? kConjunctionAnd : code == 9 ? kConjunctionOr : code == kOperatorNotEqual ? kConjunctionExcept : 0;
}

bool IsComparisonCode(uint8_t code)
{
    return code == kOperatorEqual || code == kOperatorNotEqual || code == kOperatorGreater ||
           code == kOperatorGreaterOrEqual || code == kOperatorLess || code == kOperatorLessOrEqual;
}

// The tokens evaluated as an expression, as the method that runs the command would.
bool EvaluateTokens(const uint8_t* tokens, int32_t length, int16_t table, LanguageValueRecord& out)
{
    // The tokens are copied into a line of their own for the run, and that line is disposed
    // whether or not the evaluation succeeds. `out` starts undefined, so it can be cleared by the
    // caller even after a failure.
    out = MakeUndefined();
    Handle line = NewTokenLineOfArea(tokens, length);
    if (line == nullptr)
        return false;
    CommandRegisters& r = Registers();
    // An expression can run commands itself and so change the current command number; it is put
    // back so that the command being carried out is still the current one.
    const int16_t command = r.currentCommandNumber;
    ExecuteTokens(nullptr, 0, line, kExpressionMode, out, table, 0, 0, 0, nullptr, nullptr);
    r.currentCommandNumber = command;
    TbHandleDispose(line);
    return CurrentLanguageProcess().stopCode == 0;
}

// One criterion of the line: its conjunction with those before, and either a field,
// a comparison and the tokens of the value, or a formula.
struct LineCriterion {
    uint8_t conjunction = 0;
    Handle piece = nullptr; // not owned
    bool simple = false;
    int16_t field = 0;
    int16_t table = 0;
    uint8_t comparison = kOperatorEqual;
    int32_t valueAt = 0; // offset of the value's tokens in the piece's area
};

bool SimpleCriterion(const PieceTokens& t, LineCriterion& c)
{
    if (t.damaged || t.at.size() < 3 || t.Kind(0) != kTokField || Read16(t.Token(0) + 6) != 0 ||
        Read16(t.Token(0) + 2) == 0 || t.Kind(1) != kTokOperator || !IsComparisonCode(t.Token(1)[2]))
        return false;
    // A comparison further on makes the piece a formula ([T]F = 1 = True).
    int depth = 0;
    // Only operators outside parentheses count. In F = (1 = 2) the second comparison is met at
    // depth 1, so the piece stays simple with (1 = 2) as its value; in F = 1 | G = 2 the "|" is
    // met at depth 0 and the piece is a formula.
    for (size_t k = 2; k < t.at.size(); ++k) {
        const uint8_t kind = t.Kind(k);
        depth += kind == kTokOpenParen ? 1 : kind == kTokCloseParen ? -1 : 0;
        if (depth == 0 && kind == kTokOperator && (IsComparisonCode(t.Token(k)[2]) || t.Token(k)[2] == 8 || t.Token(k)[2] == 9))
            return false;
    }
    c.simple = true;
    c.field = Read16(t.Token(0) + 2);
    c.table = Read16(t.Token(0) + 4);
    c.comparison = t.Token(1)[2];
    // An offset, not a pointer, because the piece's tokens are read anew when the value is
    // evaluated.
    c.valueAt = t.at[2];
    return true;
}

// The criteria as one formula: each in parentheses, joined by & and |, an except
// line as "& Not (...)".
Handle CriteriaFormula(const std::vector<LineCriterion>& criteria)
{
    std::vector<uint8_t> bytes;
    auto put = [&](std::initializer_list<uint8_t> token) { bytes.insert(bytes.end(), token); };
    // Criteria A, "|" B, "#" C come out as (A) | (B) & Not (C). The parentheses keep operators
    // inside one criterion from binding to its neighbours.
    for (size_t k = 0; k < criteria.size(); ++k) {
        const LineCriterion& c = criteria[k];
        if (k > 0)
            put({kTokOperator, 0, uint8_t(c.conjunction == kConjunctionOr ? 9 : 8), 0});
        const bool except = k > 0 && c.conjunction == kConjunctionExcept;
        if (except) {
            // 34 is the number of the command Not. It goes into bytes 2 and 3 of the command
            // token, in the machine's own byte order.
            const int16_t notCommand = 34;
            uint8_t command[4] = {kTokCommand, 0, 0, 0};
            std::memcpy(command + 2, &notCommand, 2);
            bytes.insert(bytes.end(), command, command + 4);
        }
        put({kTokOpenParen, 0});
        const PieceTokens t = TokensOf(c.piece);
        bytes.insert(bytes.end(), t.area, t.area + t.length);
        put({kTokCloseParen, 0});
    }
    // A formula longer than one line may be gives null, which QueryBody reports as too many
    // criteria.
    if (bytes.size() + kLineHeaderSize + kLineSpare > size_t(kLargestLine))
        return nullptr;
    return NewTokenLineOfArea(bytes.data(), int32_t(bytes.size()));
}

// The records a query within the selection examines: those of the selection, and
// the transaction's own by their place in it.
void SelectionCandidates(int16_t table, RecordSet& main, RecordSet& made)
{
    main.Reset(gEngineDataFile.RecordSlotCount(table));
    for (int32_t n : SelectionRecords(table)) {
        // Records numbered from kFirstTemporaryRecord up go into a set of their own, counted from
        // 0: kFirstTemporaryRecord + 3 sets bit 3 of `made`, while record 3 sets bit 3 of `main`.
        if (n >= kFirstTemporaryRecord)
            made.Set(n - kFirstTemporaryRecord, true);
        else
            main.Set(n, true);
    }
}

// 48, 207 and 70: criteria written as in the method line. Each is a field, a
// comparison and a value, or any formula; a lone "&", "|" or "#" before one joins it
// to those before, a lone star at the end holds the lines for the next call.
void QueryBody(CommandCall& call)
{
    // OK starts false, so the error returns below need not set it.
    SetOK(false);
    int16_t table = 0;
    if (call.count >= 1 && IsFieldOperand(call.Param(1)) && OperandField(call.Param(1)) == 0)
        table = OperandTable(call.Param(1));
    const std::vector<Handle>& pieces = LinePieces();
    std::vector<LineCriterion> criteria;
    bool wait = false, allSimple = true;
    uint8_t conjunction = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const PieceTokens t = TokensOf(pieces[k]);
        const uint8_t lone = LoneOperator(t);
        // The star holds the lines only as the last piece, and not for 70. Anywhere else it is a
        // lone operator that reaches the error below.
        if (lone == kOperatorStar && k + 1 == pieces.size() && call.number != 70) {
            wait = true;
            break;
        }
        // A second conjunction in a row is not accepted here and falls through to the error, so
        // "&" "|" before one criterion is refused.
        if (lone != 0 && ConjunctionOfCode(lone) != 0 && conjunction == 0) {
            conjunction = ConjunctionOfCode(lone);
            continue;
        }
        if (t.damaged || t.at.empty() || lone != 0) {
            ThrowCommandError(kErrTooFewParameters);
            return;
        }
        LineCriterion c;
        c.conjunction = conjunction;
        c.piece = pieces[k];
        // One criterion that is not simple sends the whole call down the formula road, since query
        // lines and a formula are not combined.
        if (call.number == 70 || !SimpleCriterion(t, c))
            allSimple = false;
        if (table == 0)
            table = c.simple ? c.table : FirstFieldTable(t);
        criteria.push_back(c);
        conjunction = 0;
    }
    // A conjunction was read but no criterion followed it.
    if (conjunction != 0) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table == 0 || !KnownTable(table)) {
        ThrowCommandError(table == 0 ? kErrNoTable : kErrNoSuchTable);
        return;
    }
    // A call without criteria also comes this way with nothing to add, which lets it run lines
    // held by earlier calls.
    if (allSimple) {
        std::vector<CriterionLine> added;
        for (const LineCriterion& c : criteria) {
            CriterionLine line;
            line.field = c.field;
            line.table = c.table == 0 ? table : c.table;
            line.comparison = c.comparison;
            line.conjunction = c.conjunction;
            const PieceTokens t = TokensOf(c.piece);
            LanguageValueRecord given;
            // The value is evaluated now, not when the query runs, so a line held by a star keeps
            // the value its expression had at the time of this call.
            const bool evaluated = EvaluateTokens(t.area + c.valueAt, t.length - c.valueAt, table, given);
            const bool converted =
                evaluated && ValueForFieldType(given, DeclaredFieldType(line.table, line.field), line.value);
            ClearValue(given);
            if (!converted) {
                ClearValue(line.value);
                FreeLines(added);
                if (TableQueryLines(table).count > 0)
                    TableQueryLines(table) = CallerQueryLines {};
                // Raised only when the expression gave a value that does not fit the field. If the
                // evaluation itself was stopped, the command just ends.
                if (evaluated)
                    ThrowCommandError(kErrWrongValue);
                return;
            }
            added.push_back(line);
        }
        AddAndRunCriterionLines(table, added, wait, call.number == 207);
        return;
    }
    // A formula cannot join lines held for a later call, nor be held itself.
    CallerQueryLines& held = TableQueryLines(table);
    // Refusing the call also drops the held lines, so the next query on the table does not inherit
    // them.
    if (wait || held.count > 0) {
        if (held.count > 0)
            held = CallerQueryLines {};
        ThrowCommandError(kErrWrongValue);
        return;
    }
    Handle formula = CriteriaFormula(criteria);
    if (formula == nullptr) {
        ThrowCommandError(kErrTooManyCriteria);
        return;
    }
    bool ran;
    KeptTableState kept(table);
    if (call.number == 207) {
        RecordSet main, made;
        SelectionCandidates(table, main, made);
        // For 207 the two sets limit which records are tested; the other numbers pass null for
        // both. The formula stays owned by this body and is disposed after the query.
        ran = QueryByFormula(formula, &main, &made, table);
    } else {
        ran = QueryByFormula(formula, nullptr, nullptr, table);
    }
    TbHandleDispose(formula);
    SetOK(ran);
}

// 296 and 300: after the table, fields and formulas as keys, each followed or not by
// a direction (">" ascending, "<" descending).
void OrderByFormulaBody(CommandCall& call)
{
    SetOK(false);
    int16_t table = 0;
    if (call.count >= 1 && IsFieldOperand(call.Param(1)) && OperandField(call.Param(1)) == 0)
        table = OperandTable(call.Param(1));
    const std::vector<Handle>& pieces = LinePieces();
    if (table == 0 && !pieces.empty())
        table = FirstFieldTable(TokensOf(pieces[0]));
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table == 0 || !KnownTable(table)) {
        ThrowCommandError(table == 0 ? kErrNoTable : kErrNoSuchTable);
        return;
    }
    std::vector<SortCriterion> keys;
    std::vector<Handle> formulas;
    // The formula handles are owned by this body until the end, so each error return after this
    // point calls `drop` first.
    auto drop = [&] {
        for (Handle h : formulas)
            TbHandleDispose(h);
    };
    for (Handle piece : pieces) {
        const PieceTokens t = TokensOf(piece);
        const uint8_t lone = LoneOperator(t);
        if (lone == kOperatorLess || lone == kOperatorGreater) {
            if (!keys.empty())
                keys.back().ascending = lone == kOperatorGreater ? 1 : 0;
            continue;
        }
        if (t.damaged || t.at.empty() || lone != 0) {
            drop();
            ThrowCommandError(kErrKeyNotUsable);
            return;
        }
        if (int32_t(keys.size()) >= kMaxSortKeys) {
            drop();
            ThrowCommandError(kErrTooManyKeys);
            return;
        }
        SortCriterion key;
        int16_t field = 0, fieldTable = 0;
        if (LoneField(t, field, fieldTable)) {
            if (fieldTable == 0)
                fieldTable = table;
            if (!KnownTable(fieldTable) || !SortableType(DeclaredFieldType(fieldTable, field))) {
                drop();
                ThrowCommandError(kErrKeyNotUsable);
                return;
            }
            key.field = field;
            key.table = fieldTable == table ? 0 : fieldTable;
        } else {
            Handle formula = NewTokenLineOfArea(t.area, t.length);
            if (formula == nullptr) {
                drop();
                ThrowCommandError(kErrKeyNotUsable);
                return;
            }
            formulas.push_back(formula);
            key.isField = 0;
            // A formula key carries its place in `formulas`, counted from 1, instead of a field
            // number. With the keys field, formula, field, formula, the two formula keys get 1 and
            // 2.
            key.field = int16_t(formulas.size());
        }
        keys.push_back(key);
    }
    if (keys.empty()) {
        ThrowCommandError(kErrTooFewParameters);
        return;
    }
    // This replaces the table's criteria as a whole, including keys held by OrderByFieldsBody,
    // which is why the waiting flag is cleared along with it.
    TableSortCriteria(table) = keys;
    TableSortFormulas(table) = formulas;
    PendingOf(table).keysWaiting = false;
    const bool sorted = SortSelection(table, false);
    // The formulas were lent to the sort for this call only.
    TableSortFormulas(table).clear();
    // Both lists are emptied before the handles are disposed, so the table does not keep
    // references to freed formulas.
    TableSortCriteria(table).clear();
    drop();
    // After an error or a stop the current record is left alone and OK keeps the false it was
    // given at the start.
    if (CommandErrorPending() || CurrentLanguageProcess().stopCode != 0)
        return;
    FirstOfSelection(table);
    SetOK(sorted);
}


// 170: the selection walked in the order of the field's index (">" ascending, "<"
// descending).
void OrderByIndexBody(CommandCall& call)
{
    SetOK(false);
    if (call.count < 1 || !IsFieldOperand(call.Param(1)) || OperandField(call.Param(1)) == 0 ||
        call.Param(1).Get<int16_t>(6) != 0) {
        ThrowCommandError(kErrKeyNotUsable);
        return;
    }
    const int16_t table = OperandTable(call.Param(1));
    const int16_t field = OperandField(call.Param(1));
    if (!KnownTable(table)) {
        ThrowCommandError(kErrNoSuchTable);
        return;
    }
    Handle fieldArray = TableEntryOf(table)->fieldArray;
    if (!SortableType(DeclaredFieldType(table, field))) {
        ThrowCommandError(kErrKeyNotUsable);
        return;
    }
    if (FieldIndexNumber(fieldArray, field) < 1) {
        ThrowCommandError(kErrNoIndex);
        return;
    }
    // Only "<" as the second operand reverses the order; without it the walk is ascending.
    const bool ascending = !(call.count >= 2 && IsOperatorOperand(call.Param(2), kOperatorLess));
    TableSelection* selection = SelectionOf(table);
    // A selection of no or one record is already in order, so the index is not walked, but the
    // first record is still made current.
    if (selection != nullptr && selection->count > 1)
        SortSelectionByIndex(fieldArray, field, table, ascending);
    FirstOfSelection(table);
    SetOK(true);
}

// 292: the query editor on the table, starting from its last query.
void QueryEditorBody(CommandCall& call)
{
    SetOK(false);
    int16_t table = 0;
    if (call.count >= 1 && IsFieldOperand(call.Param(1)))
        table = OperandTable(call.Param(1));
    if (table == 0)
        table = gInterpreterServices.DefaultTable();
    if (table == 0 || !KnownTable(table)) {
        ThrowCommandError(table == 0 ? kErrNoTable : kErrNoSuchTable);
        return;
    }
    CallerQueryLines& caller = TableQueryLines(table);
    if (caller.count > 0)
        caller = CallerQueryLines {};
    // The results are told apart: no dialog possible is an error, while any other outcome than Ran
    // just leaves OK false.
    const QueryRoadResult result = RunQuery(table, false, caller, false, 0);
    if (result == QueryRoadResult::NoDialog) {
        ThrowCommandError(kErrNoDialogNow);
        return;
    }
    SetOK(result == QueryRoadResult::Ran);
}

} // namespace

void ForgetPendingQueries()
{
    // Covers all processes and tables, not only the current one. With the flags gone, the next
    // sort call finds nothing waiting and clears the table's old criteria before adding its keys.
    for (auto& [key, pending] : PendingState())
        FreeLines(pending.lines);
    PendingState().clear();
    ForgetTableQueryLines();
}

void InstallQueryCommands()
{
    // Several numbers share a body, which tells them apart by call.number: 341 and 207 search
    // within the selection, and 70 treats its criteria as formulas. A number changed here must be
    // changed in those tests too. 296 and 300 behave alike.
    RegisterCommandBody(49, OrderByFieldsBody);
    RegisterCommandBody(277, QueryByCriteriaBody);
    RegisterCommandBody(341, QueryByCriteriaBody);
    RegisterCommandBody(64, QueryByIndexBody);
    RegisterCommandBody(653, FindInIndexBody);
    RegisterCommandBody(644, QueryWithArrayBody);
    RegisterCommandBody(48, QueryBody);
    RegisterCommandBody(207, QueryBody);
    RegisterCommandBody(70, QueryBody);
    RegisterCommandBody(296, OrderByFormulaBody);
    RegisterCommandBody(170, OrderByIndexBody);
    RegisterCommandBody(292, QueryEditorBody);
    RegisterCommandBody(300, OrderByFormulaBody);
}
