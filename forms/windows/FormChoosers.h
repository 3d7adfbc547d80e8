// The form chooser of printing ("ChooseFormatPrint"): the table's forms in the list
// "lfield" (rows "tForms", each name after its mark: item 1 of string list 19 for the
// table's first form reference, item 2 for its second, item 17 for both); on
// acceptance the form of the selected row becomes the table's first form reference
// (its input form).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kFormMarksList = 19;

// The rows of the table's forms with their marks.
std::vector<std::string> FormChooserRows(int16_t table);

// True when a form was chosen.
bool ChooseFormForPrinting(int16_t table);
