// The list boxes of an internal dialog run by name with texts for variables: a column's
// array comes as its rows joined by returns, the list box's own variable (its selection)
// as the number of the row chosen (0 none). A click that changes the row chosen, or a
// double click, ends the round with the list box's name, as a button would, so the
// dialog acts on the choice between rounds.
#pragma once

#include "forms/entry/DialogContext.h"
#include "host/DialogProvider.h"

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
// The variable name of a list box's column `column` ("" when the object is no list box
// or the column has none).
class VFormObject;
std::string DialogListColumnName(VFormObject* list, int32_t column);
