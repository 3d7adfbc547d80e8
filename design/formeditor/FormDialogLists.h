// The pop-up lists of the form editor's dialogs filled from the structure, as dialog
// variables (lists joined by carriage returns).
#pragma once

#include "host/DialogProvider.h"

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
