// Text arrays that the internal dialogs show as popups and lists, and the text of a
// label fitted to its width. The dialogs' own variables hold texts only, so each
// helper fills a language array variable that the caller names; `owner` is the form
// or dialog context whose variables answer (null: the current process's).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

class VariableOwner;

enum : int16_t {
    kListFieldListKinds = 868,
    kFirstListPicture = 652,
    kLastListPicture = 676,
};

// Prefix, text and suffix joined; while that is wider than `width` in the current
// port, the text loses its last character and ends in "...". Every result is at most
// 255 characters.
void FitTextWithEllipsis(ConstStringPtr text, int16_t width, ConstStringPtr prefix, ConstStringPtr suffix,
                         StringPtr out);

// The names of the 'PICT' resources 652 to 676 present in the resource chain; each
// picture is also added to `pictures`. The current element is the position of
// `selectedId` (0 when it is not among them).
bool FillPictureList(VariableOwner* owner, ConstStringPtr variable, std::vector<Handle>* pictures,
                     int16_t selectedId);
// The names of the table's forms that the module manager makes available and that are
// not hidden (bit 0 of the flags byte at 207),
// current element `selected` (0 beyond the count).
bool FillFormNameArray(VariableOwner* owner, ConstStringPtr variable, int16_t table, int16_t selected);
// Items 1 to 3 of 'STR#' 868, current element `selected`.
bool FillListKindArray(VariableOwner* owner, ConstStringPtr variable, int16_t selected);
// The table's subtable fields (last first), then, once each, every other table (last
// first) with a field related to this one (its subtables searched too) between the
// language's table brackets; `numbers` gets the subtable field numbers and the negated
// table numbers in the same order. Current element 1.
bool FillRelatedNamesArray(VariableOwner* owner, ConstStringPtr variable, int16_t table,
                           std::vector<int32_t>* numbers);
