// The pop-up lists of the form editor's dialogs filled from the structure, as dialog
// variables (lists joined by carriage returns).
#pragma once

#include "host/DialogProvider.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// "tChList801" (item 27 of 'STR#' 803 for no list, then the structure's choice lists
// by name), "tList800Ref" (-1, then the lists' numbers in the same order), and the
// copies "tRqList802" and "tExList803". Left as they are when "tList800Ref" already
// matches the structure's lists (numbers and names). True when rebuilt.
bool FillChoiceListMenus(DialogVariables& dialog);
// The choice-list number of item `index` (from 1) of "tList800Ref"; 0 outside.
int16_t ChoiceListIdAt(const DialogVariables& dialog, int32_t index);
// The item of "tList800Ref" whose number is `listNumber` (from 1), 0 when none: the
// choice of the pop-up `variable` goes to "<variable>.choice".
int32_t SelectChoiceList(DialogVariables& dialog, const std::string& variable, int16_t listNumber);
inline constexpr const char* kPopupChoiceSuffix = ".choice";

// The menu-bar pop-up: item 3 of 'STR#' 79 (none), a line, then the structure's menu
// bars by name (an unnamed one as item 1 of 'STR#' 71 and its number), their numbers
// in `numbers`. `selected` gets the row of bar |bar|, 1 when none.
std::vector<std::string> MenuBarChoices(int16_t bar, std::vector<int16_t>* numbers, int32_t* selected);

// The shown name of a stored display format: empty for none; a first character whose
// code plus `offset` is 32 or more is a format of its own, shown as it is; below that a
// built-in format: 16-31 item (code & 15) of 'STR#' 75, 8-15 item (code & 7) of 148,
// 0-7 item code of 73. Fields store the number within their type's family, so a time
// field passes 8 and a picture field 16.
void FormatNameText(ConstStringPtr name, StringPtr out, int32_t offset);

// The text of a shortcut key: a key code with a name in 'STR#' 9000 gives that name;
// otherwise the character the key code gives on the current keyboard layout (shifted
// when asked), or without a key code the character itself; a character below 32 is
// "\" and its decimal code, a letter a-z is shown in upper case. Empty for none.
void ShortcutKeyText(StringPtr out, uint8_t character, uint8_t keyCode, bool shift);
// A shortcut shown in a dialog: the check boxes "mod1" to "mod4" from its modifier
// bits 256 (Command), 512 (Shift), 2048 (Option) and 4096 (Control), and "key" its
// text as ShortcutKeyText gives it (shifted with Shift).
inline constexpr uint16_t kShortcutModifierBits[4] = { 256, 512, 2048, 4096 };
void ShowShortcut(DialogVariables& dialog, uint8_t character, uint8_t keyCode, uint16_t modifiers);

// One attribute of the text style over the whole text of an edit: 1 the font number,
// 2 the face (bits 1 bold, 2 italic, 4 underline; the old face cleared first), 4 the
// size; the edit's selection is the same after.
class VFrameTextEdit;
void ApplyTextStyleToAll(VFrameTextEdit* edit, int16_t attribute, int32_t value);

// The fields of a table in field order with their numbers; subtables (type 7) and
// fields of type 30 are left out. Empty for a table the structure lacks.
struct FieldMenuItem {
    int16_t number;
    std::string name;
};
std::vector<FieldMenuItem> BuildFieldMenu(int16_t table);
