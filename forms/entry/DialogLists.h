// The list boxes of an internal dialog run by name with texts for variables: a column's
// array comes as its rows joined by returns, the list box's own variable (its selection)
// as the number of the row chosen (0 none). A click that changes the row chosen, or a
// double click, ends the round with the list box's name, as a button would, so the
// dialog acts on the choice between rounds.
#pragma once

#include "forms/entry/DialogContext.h"
#include "host/DialogProvider.h"

#include <cstdint>
#include <string>

// Before the first draw: the arrays of the columns named in `variables` made in the
// dialog's set (as many rows as the longest; all texts empty are no row, or one empty
// row when row 1 is chosen; the list's other columns empty in each row), and the row named by the list box's variable selected and
// current (none when it is not a row).
void FillDialogLists(DialogHandle dialog, const DialogVariables& variables);
// On acceptance: the row chosen in each list box whose variable `variables` names (the
// first selected row, 0 none).
void ReadDialogLists(DialogHandle dialog, DialogVariables& variables);
// Pop-up menus and other arrays given as "<name>.items" (the elements joined by
// returns) with "<name>" the element chosen (from 1, 0 none): `name` made a text array
// whose current element is the one chosen, before the first draw; on acceptance
// "<name>" is the element chosen then. The items come back as given.
inline constexpr const char* kFormItemsSuffix = ".items";
bool IsFormItemsKey(const DialogVariables& variables, const std::string& name);
void FillDialogArrays(DialogHandle dialog, const DialogVariables& variables);
void ReadDialogArrays(DialogHandle dialog, DialogVariables& variables);
// Hierarchical list objects whose variable `variables` marks as a list ("<name>.list"
// "1"): its number (a list reference, forms/lists/ListReferences.h) made the variable's
// long value, so the object shows that list. Once the form is open, before the first
// draw.
void BindDialogHierarchicalLists(DialogHandle dialog, const DialogVariables& variables);
// The variable name of a list box's column `column` ("" when the object is no list box
// or the column has none).
class VFormObject;
std::string DialogListColumnName(VFormObject* list, int32_t column);

// Table and field lists of the dialogs' list boxes: a list box stands for the list its
// variable would hold by reference, each row for an item, its number for the item's
// reference. A table's row (field 0) is followed by the rows of its fields; with
// sub-records, a subtable field's row by the rows of its subfields.
struct DialogListItem {
    int16_t table = 0;
    int16_t field = 0;     // 0: the table's own row
    int16_t subfield = 0;  // of the subtable field `field`; 0: the field's own row
};
struct TableFieldListOptions {
    const std::string* fieldTypes = nullptr; // the type characters shown; null: every type
    bool keepOrder = false;                  // else tables and fields by their titles
    bool subrecords = false;                 // a subtable field's subfields follow it
    bool customTitles = false;               // the custom titles where they are set
};
// Fills the list box of that variable name: every table (table below 1) or that table,
// each with its fields (only those whose type character the filter holds, when given);
// a table left with no field is left out, and so is a subtable field left with no
// subfield unless its own type is shown. Subfields are shown by name. False when the
// dialog has no such list box.
bool FillDialogTableFieldList(DialogHandle dialog, const char* variable, int16_t table,
                              const TableFieldListOptions& options);
// The list box emptied and its items forgotten.
void DisposeDialogList(DialogHandle dialog, const char* variable);
// The item of the chosen row; false (and a zero item) when none is chosen.
bool GetDialogListItem(DialogHandle dialog, const char* variable, DialogListItem* item, int32_t* row);
// Chooses the row of that field (field 0: of the table): 0, 4001 for a table not in the
// structure, 4003 for a field not in the table or not in the list.
int16_t SelectDialogListField(DialogHandle dialog, const char* variable, int16_t table, int16_t field);
// The rows of the list (0 when the variable names no list box), the row chosen (0 none),
// and a row chosen (any other number chooses none).
int32_t GetDialogListCount(DialogHandle dialog, const char* variable);
int32_t GetDialogListChosenRow(DialogHandle dialog, const char* variable);
void SetDialogListChosenRow(DialogHandle dialog, const char* variable, int32_t row);
// Forgets the dialog's lists (its handle is going).
void ForgetDialogLists(DialogHandle dialog);
