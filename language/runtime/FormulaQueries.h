// Queries and changes by a formula of the language: a query by formula keeps the
// records for which the formula is true (on the record or on one of its subrecords);
// apply formula runs a formula as a statement on every record of the selection and
// saves the records it changed. Results go to the process's query destination.
#pragma once

#include "engine/records/IndexSearch.h"
#include "toolbox/Types.h"

#include <cstdint>

struct FormulaQueryState {
    Handle formula = nullptr;
    int16_t table = 0;
    bool found = false;
};

// The formula on the record loaded in the table, then on its subrecords, until it
// holds for one of them.
void EvaluateFormulaOnRecord(FormulaQueryState& state, Handle image, Handle fieldArray);

// The candidates (every record of the table when null; the transaction's own records
// by their bit numbers) searched with the formula; the found records go to the
// destination. False when the user interrupted (the destination untouched) or the
// formula raised an error (what was found so far is delivered).
bool QueryByFormula(Handle formula, const RecordSet* candidates, const RecordSet* transactionCandidates, int16_t table);

// The formula run as a statement on each record of the selection; a record it changed
// is saved, one another process holds is left as it was and goes into "LockedSet".
// With useLoadedRecord the loaded first record is used as it stands. False when
// interrupted.
bool ApplyFormulaToSelection(Handle formula, int16_t table, bool useLoadedRecord);

// The formula editor on the table ('TFRM' files for a query, 'EFRM' for a change);
// accepted with a formula, kind 1 queries every record of the table by it and kind 2
// applies it to the selection. False when cancelled, empty or stopped.
inline constexpr int16_t kQueryByFormulaKind = 1;
inline constexpr int16_t kApplyFormulaKind = 2;
bool RunFormulaEditorCommand(int16_t kind, int16_t table);
