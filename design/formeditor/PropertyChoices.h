// The value lists of the property list's drop-downs that the form editor supplies:
// display formats (170, 171) and entry filters (273) from the structure's style
// entries ('ST7Q' 0) followed by the program's own, the choice lists (277-279) and the
// help tips (246) sorted by name, the style sheets (230) as the toolbox lists them,
// fonts by name (231); and, per form or selection, the fields of the selected
// fields' table (251), the forms of the selected subforms' table (341, 342) and the
// forms of the table chosen for the form's inherited form (111). A value is turned into
// the list's terms on the way.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class LayoutEditor;
class LayoutObject;
struct LayoutPropertyValue;

using ChoiceNames = std::vector<std::u16string>;

// The string lists that follow the style entries.
inline constexpr int16_t kFirstFormatList = 156;
inline constexpr int16_t kSecondFormatList = 74;
inline constexpr int16_t kFilterList = 155;
// Item 3 of list 679: the choice of nothing.
inline constexpr int16_t kEmptyChoiceList = 679;
inline constexpr int16_t kEmptyChoiceItem = 3;

// The items of a display-format list appended to `names`: for lists 74 and 156 the
// structure's own formats (its style entries) first, then every item of the list.
void AddFormatItems(ChoiceNames& names, int16_t list);

// The shared list of property `id`, built on first use, with `value` put in its terms;
// null for a property without one (the value is left as it is).
const ChoiceNames* GetPropertyChoiceList(int32_t id, LayoutPropertyValue* value);
// The list numbers of the choice lists of 277-279, in the names' order (built on first
// use as GetPropertyChoiceList builds them).
const std::vector<int16_t>& ChoiceListNumbersByName();
// The lists built are built again at their next use (the structure changed).
void ReleasePropertyChoiceLists();
// The help tip at a 1-based position of the tips' choice list (by name), 0 past it.
int16_t TipNumberAtPosition(int32_t position);
// The marks the editors of those lists set after a change (the toolbox's pages): the
// list is built again at its next use. The filters mark takes both lists the style
// entries head, the display formats (170, 171) and the entry filters (273).
void MarkStyleSheetListChanged();
void MarkFilterListsChanged();
void MarkChoiceListsChanged();

// The field names of the table of `object` (a field), or of the table all the selected
// fields share (empty when they differ); fields of types 7 and 30 are left out.
const ChoiceNames& FillFieldChoiceList(LayoutEditor& editor, LayoutObject* object);
// The form names of the table the selected subforms share (empty when they differ).
const ChoiceNames& FillSubformChoiceList(LayoutEditor& editor, LayoutObject* object);
// The tables a subform of a form of `formTable` can show (property 340), in the order
// of its choice: the table's subtable fields (their numbers, by their full names), then
// the tables related to it (-k, by their names). Empty without a structure.
std::vector<std::pair<int16_t, std::u16string>> SubformTables(int16_t formTable);

// The list of 111, 251, 340, 341 or 342 for the object (null: the form or the
// selection); false for other ids.
bool GetFormPropertyChoices(LayoutEditor& editor, LayoutObject* object, int32_t id, ChoiceNames* out);
