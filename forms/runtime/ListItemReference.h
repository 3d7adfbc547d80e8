// Texts of form objects that name an item of one of the structure's string lists:
// ":list,item", each value a number or a variable. Tab labels and bevel titles that
// begin with ':' are shown as the item they name.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// A decimal number (every digit counts, each '-' flips the sign), or the numeric value
// of the variable the text names: a process variable, or an interprocess one by its
// prefix or marker byte (a real rounded). Saturated to 16 bits; 0 for anything else.
int16_t ReadNumberOrVariable(ConstStringPtr text);

// ":list,item" is replaced in place by that item of the structure's 'STR#' list and
// the item number answered. Another text, or a value of 0, answers 0; a list or item the
// structure does not hold leaves the text as it is.
int16_t ResolveListItemReference(StringPtr text);
