/*
 * Runs a tokenised formula over many records, either as a boolean expression that selects records
 * or as a statement that changes them. Both walks load one record at a time into the table's
 * process state, execute the formula against it, and unload the table at the end. Errors travel
 * through the language process's stop code and last error, so each walk clears these first and
 * tests them after every evaluation. The editor command obtains a formula from the user and hands
 * it to one of the two walks.
 */
#include "language/runtime/FormulaQueries.h"

#include "app/ProcessTable.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"
#include "language/code/FormulaEditor.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <vector>

namespace {

bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

bool Interrupted() { return CurrentEngineProcess().abortFlag; }

// A language error ends the walk (the process's stop code).
bool Failed() { return CurrentLanguageProcess().stopCode != 0 || CurrentLanguageProcess().lastLanguageError != 0; }

// True only for a boolean result of true: a formula yielding a number or text selects nothing, and
// neither does one that raised an error. The error codes stay set, so callers can tell a failure
// from a plain false.
bool Holds(FormulaQueryState& state)
{
    LanguageValueRecord value;
    ExecuteTokens(nullptr, 0, state.formula, kExpressionMode, value, state.table, 0, 0, 0, nullptr, nullptr);
    const bool holds = !Failed() && value.type == kLvBoolean && value.Boolean();
    ClearValue(value);
    return holds;
}

// Codes left over from earlier code would make Failed() true at once and end the walk at its first
// record.
void ClearErrors()
{
    CurrentLanguageProcess().stopCode = 0;
    CurrentLanguageProcess().lastLanguageError = 0;
}

} // namespace

void EvaluateFormulaOnRecord(FormulaQueryState& state, Handle image, Handle fieldArray)
{
    if (state.found || image == nullptr)
        return;
    // A subfield read on the record itself reads the first subrecord when none is
    // current, so that a formula naming a subfield has a value to compare.
    std::vector<int16_t> placed;
    for (int16_t f = 1; f <= FieldArrayCount(fieldArray); ++f)
        if (FieldArrayType(fieldArray, f) == kFieldSubtable && GetCurrentSubrecord(image, f) == nullptr &&
            FirstSubrecord(image, f) != nullptr) {
            SetCurrentSubrecord(image, f, FirstSubrecord(image, f));
            // Remembered so that only the subrecords made current here are reset to none after the
            // evaluation; one that was already current is left alone.
            placed.push_back(f);
        }
    state.found = Holds(state);
    for (int16_t f : placed)
        SetCurrentSubrecord(image, f, nullptr);
    // Reached without a match, this makes each subrecord current in turn and evaluates again. With
    // subtables of 2 and 3 subrecords and no deeper ones, a record that never matches costs 1 + 2
    // + 3 = 6 evaluations.
    for (int16_t f = 1; f <= FieldArrayCount(fieldArray) && !state.found && !Failed(); ++f) {
        if (FieldArrayType(fieldArray, f) != kFieldSubtable)
            continue;
        Handle subArray = FieldArraySubtable(fieldArray, f);
        Handle kept = GetCurrentSubrecord(image, f);
        for (Handle s = FirstSubrecord(image, f); s != nullptr && !state.found && !Failed(); s = NextSubrecord(s)) {
            SetCurrentSubrecord(image, f, s);
            // The recursion treats the subrecord as the image, with the subtable's own field
            // array, so nested subtables are walked too. The formula still runs against the main
            // table.
            EvaluateFormulaOnRecord(state, s, subArray);
        }
        // The loop ends through its condition rather than a return, so the earlier current
        // subrecord is put back after a match or an error as well.
        SetCurrentSubrecord(image, f, kept);
    }
}

bool QueryByFormula(Handle formula, const RecordSet* candidates, const RecordSet* transactionCandidates, int16_t table)
{
    if (!KnownTable(table) || formula == nullptr)
        return false;
    ClearErrors();
    Handle fieldArray = TableEntryOf(table)->fieldArray;
    ProcessTableState& tableState = TableState(table);
    const int32_t limit = QueryLimit();
    RecordSet found, foundMade;
    found.Reset(gEngineDataFile.RecordSlotCount(table));
    int32_t count = 0;
    bool interrupted = false, failed = false;
    // Returns false to stop the whole walk and true to go on; a record that cannot be loaded or is
    // deleted is passed over without stopping.
    auto examine = [&](int32_t record) {
        if (Interrupted()) {
            interrupted = true;
            return false;
        }
        if (!LoadRecordImage(record, table, true, true, nullptr) || tableState.image == nullptr || tableState.deleted)
            return true;
        FormulaQueryState state;
        state.formula = formula;
        state.table = table;
        EvaluateFormulaOnRecord(state, tableState.image, fieldArray);
        if (Failed()) {
            failed = true;
            return false;
        }
        // Temporary records go into their own set by offset: record kFirstTemporaryRecord + 5
        // becomes bit 5 of foundMade.
        if (state.found) {
            if (record >= kFirstTemporaryRecord)
                foundMade.Set(record - kFirstTemporaryRecord, true);
            else
                found.Set(record, true);
            // A limit of 0 or less means no limit. With a limit of 3 the third match is stored
            // first and then ends the walk, so the transaction's records are not examined either.
            if (limit > 0 && ++count >= limit)
                return false;
        }
        return true;
    };
    bool going = true;
    if (candidates != nullptr) {
        for (int32_t n : candidates->Records())
            if (!(going = examine(n)))
                break;
    } else {
        // Temporary numbers are left out here because they are examined only through
        // transactionCandidates.
        for (int32_t n : AllRecordNumbers(table))
            if (n >= 0 && n < kFirstTemporaryRecord && !(going = examine(n)))
                break;
    }
    if (going && transactionCandidates != nullptr)
        for (int32_t bit : transactionCandidates->Records())
            if (!(going = examine(kFirstTemporaryRecord + bit)))
                break;
    UnloadRecord(table);
    // Leaving before the query sets are assigned keeps the previous result after an interruption;
    // a formula error passes this point and delivers what was found.
    if (interrupted)
        return false;
    QuerySets& sets = CurrentQuerySets();
    sets.main = std::move(found);
    sets.transaction = std::move(foundMade);
    DeliverQuerySets(table);
    return !failed;
}

bool ApplyFormulaToSelection(Handle formula, int16_t table, bool useLoadedRecord)
{
    if (!KnownTable(table) || formula == nullptr)
        return false;
    ClearErrors();
    ProcessTableState& state = TableState(table);
    // The walk uses its own list of record numbers, so its length and order stay fixed while the
    // formula runs.
    const std::vector<int32_t> records = SelectionRecords(table);
    TableSelection* selection = SelectionOf(table);
    // Only the loaded first record, at the first position, may be used as it stands.
    useLoadedRecord = useLoadedRecord && selection != nullptr && selection->position == 0 && !records.empty() &&
                      state.currentRecord == records[0] && state.image != nullptr;
    std::vector<int32_t> locked;
    bool interrupted = false;
    for (size_t k = 0; k < records.size(); ++k) {
        if (Interrupted()) {
            interrupted = true;
            break;
        }
        const int32_t record = records[k];
        const bool asLoaded = useLoadedRecord && k == 0;
        if (!asLoaded && (!LoadRecordImage(record, table, true, true, nullptr) || state.image == nullptr || state.deleted))
            continue;
        if (state.readOnly) {
            // A read-only record is never run through the formula. It is listed as locked only
            // when another process holds it; with no locker, or this process as locker, it is just
            // skipped.
            const int16_t locker = RecordLocker(table, record);
            if (locker != 0 && locker != CurrentProcessNumber())
                locked.push_back(record);
            continue;
        }
        // Keeps the selection's position in step with the walk, so the formula runs with its own
        // record's position.
        if (selection != nullptr)
            selection->position = int32_t(k);
        // Reset for each record so that a mark from the previous one cannot cause a save.
        state.modified = 0;
        LanguageValueRecord unused;
        ExecuteTokens(nullptr, 0, formula, kStatementMode, unused, table, 0, 0, 0, nullptr, nullptr);
        ClearValue(unused);
        // An error leaves before this record is saved; records saved earlier in the walk stay
        // saved, and the result is still true.
        if (Failed())
            break;
        // Saved only when the statement changed something.
        if (state.currentRecord == record && state.image != nullptr && (state.modified != 0 || AnyFieldChanged(state.image)))
            SaveRecord(table, nullptr, false);
    }
    // Also runs with an empty list and after an interruption or error, with the locked records met
    // so far.
    MakeLockedSet(table, locked);
    UnloadRecord(table);
    return !interrupted;
}

bool RunFormulaEditorCommand(int16_t kind, int16_t table)
{
    if (!KnownTable(table) || (kind != kQueryByFormulaKind && kind != kApplyFormulaKind))
        return false;
    Handle formula = NewTokenLine();
    if (formula == nullptr)
        return false;
    const bool query = kind == kQueryByFormulaKind;
    // A query formula is an expression: an assignment is refused there.
    const bool accepted = RunFormulaEditor(table, &formula, query ? kFormulaPlain : kFormulaCommand, true,
                                           query ? "TFRM"_os : "EFRM"_os, true);
    bool ran = false;
    // A line whose first token is the end token is empty and is not run.
    if (accepted && formula != nullptr && FirstTokenKind(formula) != kTokEnd)
        ran = query ? QueryByFormula(formula, nullptr, nullptr, table) : ApplyFormulaToSelection(formula, table, false);
    // The editor receives the handle's address, so the handle may be null or a different one by
    // now; whichever remains is freed here.
    if (formula != nullptr)
        TbHandleDispose(formula);
    return ran;
}
