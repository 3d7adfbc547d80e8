// The record entry routines: one record of a table shown in its input form in the
// process's entry window, the entry run until the user accepts or cancels.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <map>
#include <string>

class saisierec;
class VFormWindow;

// What a record-entry run keeps beside its context.
struct RecordActionRecord {
    saisierec* context = nullptr;
    uint16_t kind = 0;
    uint32_t message = 0;
    uint8_t ok = 0;
    uint8_t transactionAtStart = 0;
    int32_t nextRecord = 0;
    int16_t table = 0;
    int16_t reserved = 0;
};

// True when the entry ended without cancel. `record` is kRecordNew (-3) for a new one.
// With `sharedWindow` the form is shown in that window (a list's, which waits) rather
// than in a window of its own.
// A subrecord's entry (`structure` the subtable's) shows the form `formIndex` of the
// subtable's form list (SubformFormList) over the current subrecord, and saves nothing.
bool RunRecordEntry(Handle structure, int32_t record, int16_t table, bool modifiable, int16_t reserved,
                    bool subrecord, bool scrollBars, struct TbWindow* sharedWindow = nullptr, int16_t formIndex = 0);
// The table's current record shown in the form of that name until the user leaves
// it (no mandatory check, no record actions); false at once when the table has no
// form of that name. True when the entry ended without cancel.
bool EnterRecordInNamedForm(int16_t table, ConstStringPtr formName);
// The table's input form over a new, empty record that is never saved: the typed
// values stay in the table's record image (the caller reads and unloads it). True when
// the entry ended without cancel. The criteria of the Boolean fields (field number to
// 1 true or 2 false; none left out) go to `booleanCriteria` when given.
// What was typed into the table's other fields comes back in `typedTexts`, as typed.
bool EnterQueryByForm(int16_t table, std::map<int16_t, int16_t>* booleanCriteria = nullptr,
                      std::map<int16_t, std::string>* typedTexts = nullptr);
// Query by form: what was typed into each field of the entry's table, as typed, kept
// for the context while it runs (empty for another context).
std::map<int16_t, std::string>& QueryTextsOf(const saisierec& context);
// One of the program's internal dialogs by name; true when it was accepted.
bool RunNamedDialog(ConstStringPtr formName);
// Where nobody can answer a form (no screen, nothing scripted) a command's record
// entry is a form answered Cancel: a line on the error stream names the command and
// the table, and the answer is true. False when somebody answers.
bool EntryAnsweredCancel(int16_t command, int16_t table);

// The table's input form loaded into a context that has no window (a browser's page):
// 1 loaded, 0 when the table has none, -1 when its access group refuses the user.
int16_t LoadInputFormWithoutWindow(saisierec& context, int16_t table, int32_t record, bool modifiable);
// The window an entry is shown in (parked windows are brought back on screen).
VFormWindow* NewEntryWindow();
void AcceptEntryRecord(RecordActionRecord& action);
void LoadEntryRecord(RecordActionRecord& action);
// Validates a transaction this entry opened; false (told) when the validation failed.
bool ValidateOwnTransaction(saisierec& context, RecordActionRecord& action);
