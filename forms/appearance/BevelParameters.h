// The parameter text of a bevel button as the language changes it: a new text is merged
// into the current one field by field, so a plain word replaces only the title; and the
// title's backslash line breaks.
#pragma once

#include "toolbox/Types.h"

namespace appearance {

// Fields split at the parameter separator (item 1 of 'STR#' 104, ";" without it), at
// most 49 of them (the last keeps the rest). Field i of the result is the object text's
// when it has one that is not empty, else the base text's; an empty object text gives
// an empty result. A result longer than 255 characters is refused: out gets the base
// text and the answer is false.
bool ParamStringMerger(ConstStringPtr base, ConstStringPtr objectText, StringPtr out);
// Two backslashes in a row become one, any other backslash a carriage return; true when
// a carriage return was made. The title is rewritten in place.
bool ConvertTitleBreaks(StringPtr title);
// The first field of a parameter text (the title); empty for none.
void BevelTitleField(ConstStringPtr parameters, StringPtr title);

} // namespace appearance
