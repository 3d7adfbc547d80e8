// The records of a "one" table related to a value typed into a field of a "many"
// table: the records whose related field holds the value are selected and one is
// picked (the only one, the first, or the one the user chooses in the "Select Record"
// dialog); when the user leaves a related field, a value that no record holds may
// create the related record ("CreateLinkedRecord" asks, then the one table's input
// form is entered for the new record, its related field holding the value). A user
// outside the one table's load group sees none of its records on either road.
//
// Messages: 'STR#' 852 item 51 (more records than the chooser lists), 'STR#' 160 item
// 2 (the related table may not be read).
#pragma once

#include "engine/records/IndexPages.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class VFormObject_Control;

inline constexpr int32_t kChooserMostLines = 1000;
inline constexpr int16_t kChooserMessages = 852, kChooserWarningItem = 51;
inline constexpr int16_t kRelatedAccessMessages = 160, kRelatedAccessItem = 2;

struct ChooserParameters {
    int16_t characterWidth = 6;
    int16_t field = 0;   // the searched field of the table
    int16_t table = 0;
    int16_t display = 0; // shown beside it (0 none)
};

// The record of `table` whose indexed `field` holds the value, -1 when none (or the
// chooser was cancelled). `display`: 0 the table's first displayable field, -1 never
// the chooser. The records found become the table's selection.
int32_t FindRelatedRecord(int16_t field, int16_t table, int16_t display, const KeyValue& value);
// The user's choice among the table's selection (the first 1,000 of it); -1 none.
int32_t ChooseRecordFromSelection(const ChooserParameters& chooser);
// What the chooser shows of a field of the table's current record (at most 80
// characters).
std::string FieldValueText(const ChooserParameters& chooser, int16_t field);
int16_t ChooserColumnWidth(const ChooserParameters& chooser, int16_t field);
// The first field that is no picture, boolean, subtable or BLOB; 0 when none.
int16_t FirstDisplayableField(int16_t table);

// The field's relation offers the records that begin with the typed text.
bool RelationAsksWildcardChoice(int16_t table, int16_t field);
// The checks of a related field when the entry leaves it; false refuses the entry.
bool LookUpRelatedWithWildcard(VFormObject_Control& object);
bool ValidateRelatedField(VFormObject_Control& object, const std::string& entered);
// "CreateLinkedRecord" asked for the table; true when it was accepted.
bool AskCreateLinkedRecord(int16_t table);

// The rows the last chooser offered (its searched and display texts), for the tests
// and the debugger's view of the dialog.
struct ChooserRows {
    std::vector<std::string> values, displays;
    int32_t selected = 0;
};
const ChooserRows& LastChooserRows();

// Fills the engine's chooser entry and the value checks' related-field step.
void StartRelatedRecords();
void StopRelatedRecords();
