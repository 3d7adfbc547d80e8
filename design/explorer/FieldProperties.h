// The structure's field dialog ("Field Properties"): one field of a table shown and
// edited (name, type, alpha length, attributes, index, choice list, help message,
// colour), or a new field prepared at the end of the table and made on "apply". The
// dialog runs in rounds over the structure window: each round ends at "apply" or
// "oClose" (or the close box) and the dialog acts on it, staying open after a refused
// change with the structure untouched.
#pragma once

#include "host/DialogProvider.h"

#include <cstdint>
#include <string>

// Bits of the descriptor's words as the dialog sets them.
inline constexpr uint16_t kPictureCompress = 0x8000;
inline constexpr uint16_t kSecondTrigger = 0x2000; // bit 13 of the second attribute word
inline constexpr uint16_t kFieldFlagRebuildIndex = 0x0200;
inline constexpr uint16_t kRelationTarget = 0x0010;
// A table may hold this many fields; the dialog offers a new field below it.
inline constexpr int16_t kFieldDialogMaxFields = 511;

// A typed field name without its leading and trailing blanks, cut to 31 bytes; with a
// double-byte script a pair is one character (its second byte no blank, never split).
std::string TrimmedFieldName(const std::string& text, bool doubleByte);

// The type codes behind the items of "ListType" (1 alpha ... 11 BLOB; any other item
// is alpha) and the item of a type (0 for none).
uint8_t FieldTypeOfListItem(int32_t item);
int32_t ListItemOfFieldType(uint8_t type);

// What the dialog shows between rounds.
struct FieldDialogState {
    bool open = false;
    int16_t table = 0;      // 0: no field shown
    int16_t field = 0;      // -1 while a new field is prepared
    bool typeChangeable = false;
    uint8_t lastType = 0;   // the default type of the next new field
    uint8_t prepared[66] = {}; // the new field's descriptor until it is made
    DialogVariables variables;
};
FieldDialogState& TheFieldDialog();

// Opens (or retargets) the dialog: field -1 a new field, -3 the structure view's
// selected field, else that field. False when nothing opened (a table whose field
// list may not be read). The dialog then runs until it is closed.
bool OpenFieldProperties(int16_t table, int16_t field, uint8_t defaultType);
// The variables of a table's field (or of none, table 0).
void FillFieldProperties(DialogVariables& v, int16_t table, int16_t field, uint8_t defaultType);
// The dialog's values stored in the field; false (told, nothing stored) when refused.
bool ApplyFieldProperties(DialogVariables& v);
void CloseFieldProperties();
// A field of a table (not a subtable's) given the typed name, trimmed and cut to 31
// characters; an empty or taken name is told and nothing is stored. False when not
// renamed (the same name too).
bool RenameField(int16_t table, int16_t field, const std::string& typed);
// A type chosen in "ListType" (the item shown before was `shownItem`): a locked type
// beeps and is put back (false).
bool FieldTypeFilter(DialogVariables& v, int32_t shownItem);

// A field's help message: the text resource "Fi" + the table's number (16 bits) of the
// structure, numbered by the field; empty when there is none. Storing an empty text
// takes the resource away. The file is written at once; false when it could not be.
std::string FieldHelpMessage(int16_t table, int16_t field);
bool SetFieldHelpMessage(int16_t table, int16_t field, const std::string& text);

// The "NewIndex" dialog for a table of more than 999 records; true with the option
// value (ratio x 100 - 3200) / 32 and the build kind when accepted. Without the dialog
// (999 records or fewer) the options are the sorting build and a ratio of 50.
bool AskIndexOptions(int16_t table, const std::string& fieldName, int16_t* options, bool* sorting);
inline constexpr int32_t kIndexDialogRecords = 999;
