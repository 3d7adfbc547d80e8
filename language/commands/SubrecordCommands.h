// The commands on the subrecords of a subtable field of a table's current record:
// walking the subselection, creating, querying, ordering and applying a statement.
#pragma once

#include <cstdint>

enum : int16_t {
    kErrNotASubtable = 6,
    kErrKeyNotInSubtable = 22,
    kErrFieldWithoutTable = 27,
};

void InstallSubrecordCommands();
