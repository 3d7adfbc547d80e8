// The criteria of the order-by editor: fields of the table or of related tables, or
// formulas, each ascending or descending, kept with the table's sort state so that a
// later sort of the table reuses them. What the editor's buttons, drops and clicks do
// to the criteria; the criteria stay as edited also when the dialog is cancelled.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr int32_t kMaxOrderByCriteria = 30;

// Whether a field of this type can be a criterion (not text, picture, subtable, BLOB).
bool SortableCriterionType(uint8_t type);

// Adds {ascending, field, table} at a 1-based position (appended below 1). Refused
// without a message: a field already a criterion, a field of an unsortable type or of
// no table, or a 31st criterion. `table` is the field's own table (the sorted one or a
// related one).
bool AddFieldCriterion(int16_t sortedTable, int16_t field, int16_t table, int32_t position);
// A formula of exactly one field reference (one subtable level at most) becomes a field
// criterion on that field and the formula is freed; any other formula becomes a formula
// criterion owning it; null makes an empty formula criterion. `index` (from 0) is the
// criterion replaced (its previous formula freed); at or past the end the criterion is
// appended while there are fewer than 30 (else the formula is freed and false).
bool StoreFormulaAsCriterion(int16_t sortedTable, Handle formula, int32_t index);
// Moves a criterion (1-based positions; `to` is the drop position before which it lands,
// past the last to append); -2 removes it.
bool MoveCriterion(int16_t sortedTable, int32_t from, int32_t to);
// Removes one criterion (from 1), or all, freeing their formulas.
void RemoveCriterion(int16_t sortedTable, int32_t position);
void RemoveAllCriteria(int16_t sortedTable);
// A click in the direction icon of a row.
void ToggleCriterionDirection(int16_t sortedTable, int32_t position);

// What a row of the criteria list shows: "[Table]Field" (bold when the field is
// indexed and of an indexable type) or the formula's text, and the direction icon.
inline constexpr int16_t kAscendingIcon = 652;
inline constexpr int16_t kDescendingIcon = 653;
struct CriterionRow {
    std::string text;
    bool bold = false;
    int16_t icon = kAscendingIcon;
};
CriterionRow DrawCriterionItem(int16_t sortedTable, int32_t position);
// The fields the order-by dialog offers: the table's fields of sortable types, as
// {field, table} in list order.
std::vector<std::pair<int16_t, int16_t>> OrderByChoosableFields(int16_t table);
// The dialog "Order By" on the table's criteria, run modal; it edits the criteria in
// place (so Cancel keeps the edits). True when accepted.
bool RunOrderByDialog(int16_t table);
// The dialog answers the engine's order-by editor from record entry's start on.
void InstallOrderByDialog();
void RemoveOrderByDialog();
