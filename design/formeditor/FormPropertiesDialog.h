// Form > Form Properties: the internal dialog "Layout_Info" over the form's own settings
// (its name, look, window title, type, events, size and whether its users may edit
// it). The event list "tList200" is a column of marks, row n the event bit of
// kEventListBits[n - 1]; the editor marks the events the form has before it opens, so
// that accepting unchanged keeps them, and the bits the list does not show stay as
// they are. Pop-ups follow the dialogs' rule: "<name>.items" the rows, "<name>" the
// row chosen (from 1).
#pragma once

#include "design/formeditor/FormResource.h"
#include "host/DialogProvider.h"

#include <cstdint>
#include <string>

inline constexpr const char* kFormPropertiesForm = "Layout_Info";
inline constexpr int32_t kEventListRows = 36;
extern const int16_t kEventListBits[kEventListRows];
// The modules' texts: 7 a form that another user holds.
inline constexpr int16_t kFormLockedItem = 7;
// The form properties' texts: 1 to 4 the types, 5 to 11 the look pop-up's rows after
// the first, 11 + n the name of row n of the event list, 48 and 49 the size pop-up's
// first rows.
inline constexpr int16_t kFormPropertyTexts = 859;
// The window record's form type.
inline constexpr int32_t kWindowRecordTypeOffset = 34;

// The form's help value in its entry: 0 unless the entry's version word is one of the
// two that make it count; setting it writes that word too.
int32_t FormHelpValue(const LayoutEditor& editor);
void SetFormHelpValue(LayoutEditor& editor, int32_t value);
// A new identity for a form its users may edit: never 0, at most 0x3FFFFFFF.
uint32_t NewUserEditableId();
// The dialog's variables as the editor fills them before it opens.
DialogVariables FormPropertiesVariables(LayoutEditor& editor);
// The answered variables into the editor (the form marked modified).
void ApplyFormPropertiesVariables(LayoutEditor& editor, const DialogVariables& answered);
// The form properties the property list sets that live outside the size numbers:
// 100 the name (kept for the save), 103 and 104 who may use the form and its owner
// (rows of the users-and-groups list), 107 the help value, 108 the menu bar (row 1 or
// 2 none, row n the structure's bar n - 2, the active sign kept), 109 the bar active
// (1) or not, 110 and 111 the inherited form's table (value - 1; another table clears
// the name) and name, 114 the page setup, 101 the window title, 102 the look (1 the form's, 2 the structure's, n look n - 2),
// 106 the type, 113 the users' identity (drawn anew, or cleared), 150 the size object
// (1 none, 2 none and the objects' extent, else its name; a fixed size becomes margins
// of 20), 153 and 154 the margins, 162 look 6 or 7. False for another id.
bool ApplyFormPropertyValue(LayoutEditor& editor, int32_t id, int32_t number, const std::string& text);
