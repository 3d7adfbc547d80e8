// What the commands and the error dialogs do with a table's current selection and
// current record: delete the selection (refused records kept in the locked set),
// select every record, go to a record with or without selecting it, and save the
// current record and select it; and the small lookups they share: the structure and
// field a field operand reaches, the subtable field whose subrecords hold a buffer,
// and a variable's name for messages. The engine's selections and records do the work.
#pragma once

#include "language/services/InterpreterServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// The named set that collects the records a deletion refused.
inline const std::string kLockedSetName = "LockedSet";

// Deletes the selection's records from the last to the first; the number refused.
int32_t DeleteSelection(int16_t table);
// True when there was a current record to save.
bool SelectAfterSave(int16_t table);
// -1: no current record (with `select`, an empty selection).
void GotoRecordSelecting(int32_t record, int16_t table, bool select);
// True when the first record was loaded.
bool SelectAllRecords(int16_t table, bool loadFirst);

// The field array of the innermost table a field operand reaches and the field's
// number there (table 0: starting at `defaultFields`); null when the path breaks.
Handle FieldPathTarget(const FieldPath& operand, Handle defaultFields, int16_t* field);
// The record image whose subtable field (out) holds `buffer` among its subrecords,
// searched from the current records of every table; null when none does.
Handle SubtableOwnerOf(Handle buffer, int16_t* field);
// A variable's name for messages: at most 80 characters.
void VariableNameForMessage(ConstStringPtr name, StringPtr out);
