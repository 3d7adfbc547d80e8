// Bringing the open structure's tables up to date after a structure edit: each
// table's field array laid out again (with its subtables'), its relations checked and
// its table number put back in its header; and finding where a subtable hangs.
//
// A table's field array carries its table number, a subtable's carries 0. Depth is
// the number of subtable fields from the table down to the subtable: 1 for a
// subtable field of the table itself.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The field array holding the subtable field of `subtable` and the subtable's depth;
// null (depth 0) when no table of the structure leads to it.
Handle FindParentOfSubtable(Handle subtable, int16_t* depth);
// The number of the table at the top of `subtable` and its depth; 0 when none.
int16_t FindTableOfSubtable(Handle subtable, int16_t* depth);

// `fieldArray` is a table's (value: its number) or a subtable's (value 0). With
// relations the layout is rebuilt first; subtables are refreshed in turn. True when
// the header's flags changed, so that the table is to be written back.
bool RefreshTableDesign(Handle fieldArray, int16_t value, bool withRelations);
// Every table, under the form-design semaphore; then the design windows and the
// explorer are told.
void RefreshAllTables(bool withRelations);
