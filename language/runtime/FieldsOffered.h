// The tables and fields a user is offered: those not marked invisible (all of them for
// the Designer).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The numbers of the table's fields that are not marked invisible (all of them for the
// Designer), in structure order; a new handle of 16-bit numbers and its count.
void VisibleFieldNumbers(int16_t table, Handle* out, int16_t* count, bool tableOrder);
// Every field that is not a subtable is invisible.
bool AllFieldsHiddenOrSubtables(int16_t table);
// 8-byte entries (table number, count, the handle of VisibleFieldNumbers) for every
// table not marked invisible (every table for the Designer); in table order a table
// without visible fields is left out, in the user's order one whose fields are all
// invisible or subtables, unless the user is the Designer.
void VisibleTablesAndFields(Handle* out, int16_t* count, bool userOrder);
void DisposeTablesAndFields(Handle entries);
