// The language's graph commands over the chart plug-in: a graph of variables, arrays
// or fields into a chart area (169), a graph window over a table's selection (148) and
// the settings of an area's graph (298).
#pragma once

#include <cstdint>

enum : int16_t {
    kCmdGraphTable = 148,
    kCmdGraphArea = 169,
    kCmdGraphSettings = 298,
};

// The language errors the graph commands raise.
enum : int16_t {
    kGraphErrWrongValueKind = 4,
    kGraphErrNoTable = 5,
    kGraphErrUnreadableSelection = 6,
    kGraphErrWrongFieldKind = 18,
    kGraphErrOtherTable = 22,
    kGraphErrNotNumeric = 28,
    kGraphErrNotVariable = 30,
    kGraphErrUnusableField = 41,
    kGraphErrNoYFields = 45,
    kGraphErrCannotLabel = 47,
    kGraphErrNoArea = 59,
};

void InstallGraphCommands();
