// The pop-up lists of the form editor's dialogs filled from the structure, as dialog
// variables: a pop-up's items in "<name>.items" (joined by carriage returns), the item
// chosen (from 1) in "<name>".
#pragma once

#include "host/DialogProvider.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct LanguageValue;
struct TbMenu;

// "tChList801" (item 27 of 'STR#' 803 for no list, then the structure's choice lists
// by name), "tList800Ref" (-1, then the lists' numbers in the same order, joined), and
// the copies "tRqList802" and "tExList803". Left as they are when "tList800Ref" already
// matches the structure's lists (numbers and names). True when rebuilt.
bool FillChoiceListMenus(DialogVariables& dialog);
// The choice-list number of item `index` (from 1) of "tList800Ref"; 0 outside.
int16_t ChoiceListIdAt(const DialogVariables& dialog, int32_t index);
// The item of "tList800Ref" whose number is `listNumber` (from 1), 0 when none, made
// the choice of the pop-up `variable`.
int32_t SelectChoiceList(DialogVariables& dialog, const std::string& variable, int16_t listNumber);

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

// The object tabs of the pop-up "tObjTab1": items 1-10 of 'STR#' 803 with the values
// 807-816, made once (all enabled, tab 1 current) and kept for the program's run.
struct ObjectTab {
    std::string name; // Mac Roman
    int16_t value;
    bool enabled;
};
struct ObjectTabList {
    std::vector<ObjectTab> tabs;
    int32_t current = 1;
};
inline constexpr const char* kObjectTabPopup = "tObjTab1";
inline constexpr int16_t kFirstObjectTabValue = 807;
ObjectTabList& BuildObjectTabList();
// The tab list as a menu (its disabled tabs dimmed, the current one checked); the
// caller disposes of it. Null when memory is short.
TbMenu* ObjectTabMenu(int16_t menuId);
// Enables or disables tab `tab` (from 1; others are ignored); disabling the current tab
// makes tab 1 current. When anything changed and a dialog is given, its pop-up
// "tObjTab1" (the names, the current tab chosen) is set again. True when anything
// changed.
bool EnableObjectTab(int32_t tab, bool enable, DialogVariables* dialog);
// Puts the tab list into the dialog as EnableObjectTab does.
void ShowObjectTabs(DialogVariables& dialog);

// The help tips of the pop-up "lHlp1101": item 65 of 'STR#' 803 (no tip), then the tip
// manager's tips by name; the row of tip `currentTip` chosen (1, no tip, when it is
// none or unknown). The names are made again only when the number of tips
// changed since the last fill. False when the list was kept (only the choice set).
inline constexpr const char* kHelpTipPopup = "lHlp1101";
bool FillHelpTipList(DialogVariables& dialog, int16_t currentTip);
// The tip number of row `row` of "lHlp1101"; 0 for the first row and outside.
int16_t HelpTipAtRow(int32_t row);

// The display-format menus: for a format kind's string list (74 numbers, 73 dates, 75
// pictures, 148 times, 156 texts, 806) a menu of id 1 to 6 in that order holding its
// formats (the structure's own first for 74 and 156, as AddFormatItems gives them);
// for kind -1 a menu headed by item 1 of 'STR#' 72 whose five items open the menus of
// lists 74, 73, 75, 148 and 156 (ids 1 to 5, handed back in `subMenus`, the caller's
// to dispose of with the menu). Null for another kind.
TbMenu* BuildFormatMenu(int16_t formatKind, std::vector<TbMenu*>* subMenus);

// A dialog variable set to the text of a real shaped by a display format (a stored
// format's "|name" too; an empty format gives the plain number).
void SetRealVariable(DialogVariables& dialog, const std::string& name, double value, ConstStringPtr format);

// A text value (kind 2) or a fixed string (kind 24) as a Pascal string of at most
// `most` characters (at most 255); empty for other kinds.
void TextValueToPString(const LanguageValue& value, StringPtr out, int16_t most);

// The number that stands for a subtable in a subform: the negated table number its
// field array records, else the number of the subtable field (type 7) of table
// `table` that holds it; 0 when none.
int16_t SubtableFieldNumber(Handle subtable, int16_t table);
