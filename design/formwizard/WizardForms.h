// Forms the wizard adds to a table: the one writer of a new entry of a table's form
// list (forms/runtime/FormRef.h gives the entry's layout), and whether the structure
// may be changed by the current user at all.
#pragma once

#include "forms/runtime/FormRef.h"
#include "toolbox/Types.h"

#include <cstdint>

// The structure's file is writable and the current user holds the design right.
bool StructureDesignWritable();

// Appends the entry (kFormListEntrySize bytes) with the form id to the list handle;
// the new entry's position, 0 when the list cannot grow (it is then unchanged). The
// list is not written here.
int16_t AppendFormListEntry(Handle list, const uint8_t* entry, int16_t formId);

// Stores the form data as a new 'FO7Q' of the open structure and appends the entry
// (kFormListEntrySize bytes; its form id is set here) to the table's form list, both
// written at once. The data handle is the structure's afterwards, or the caller's
// again on failure; nothing of the table changes on failure. `number` receives the new
// form's position in the list.
bool AddFormToTable(int16_t table, const uint8_t* entry, Handle data, int16_t* number);

// Makes the form at `position` the table's input (`input`) or output form when the
// table has none; true when it did.
bool SetTableFormWhenNone(int16_t table, int16_t position, bool input);
