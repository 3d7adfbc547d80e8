// The structure's table dialog ("File Properties"): a table's name, its load, save,
// add, delete and owner privileges, its triggers, invisibility, secured deletion and
// colour. It runs in rounds over the structure window as the field dialog does; a
// refused name keeps it open with nothing of it applied.
#pragma once

#include "host/DialogProvider.h"

#include <cstdint>
#include <utility>
#include <vector>

// A privilege pop-up's row turned back into the group it names; the stored group
// stays while its own row is chosen.
int16_t ChosenPrivilege(int16_t stored, int32_t row);

// False when nothing opened (a table that may not be modified: told).
bool OpenTableProperties(int16_t table);
// The variables of a table (none: table 0, or a subtable, or a table whose owner group
// the user is not in, which is told).
void FillTableProperties(DialogVariables& v, int16_t table);
// False (told, nothing stored) when the name is refused.
bool ApplyTableProperties(DialogVariables& v, int16_t table);
// The table shown by the open dialog (0 none).
int16_t TableShownInDialog();
