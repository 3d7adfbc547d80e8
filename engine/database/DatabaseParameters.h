// The numbered database parameters of the language's database-parameter commands:
// one routine reads a parameter for a table and, in set mode, stores the new value
// clamped to its bounds. Most are 4-byte settings of the structure (negative ids) or
// of the user's preferences file ('tim!' 0); some live in the process's table state
// or in process-wide values. The holders of the parameters whose owners come later
// (the structure's three-item list, the table properties, the sequence counters) are
// kept here until then, behind DatabaseParameterServices.
#pragma once

#include <cstdint>
#include <functional>

// Per process and table: the three counters (selectors 1, 3, 5) and the flag (2).
struct TableParameters {
    int32_t counters[3] = {};
    uint8_t flag = 0;
};

// Per process: the word of selector 8 and the own time-out of selectors 13 and 14.
struct ProcessParameters {
    int16_t mode = 2;
    int32_t ownTimeOut = 0;
};

// Process-wide values.
struct DatabaseParameterGlobals {
    uint8_t flag4 = 0;
    int32_t readOnlyValue9 = 0;
    uint8_t flag26 = 0;
    int32_t recordLimit = 2147483647; // the copy of 'rmax' -1
    bool webLog = false;
};
DatabaseParameterGlobals& TheDatabaseParameterGlobals();

struct DatabaseParameterServices {
    // Item 1..3 of the structure's list: its packed settings, and which one is current.
    std::function<int32_t(int16_t item)> ListItemSettings;
    std::function<void(int16_t item, int32_t packed)> SetListItemSettings;
    std::function<int16_t()> CurrentListItem;
    std::function<void(int32_t packed)> SetCurrentSettings;
    // The 16-bit field of a table's properties (selector 15).
    std::function<int16_t(int16_t table)> TablePropertyField;
    std::function<void(int16_t table, int16_t value)> SetTablePropertyField;
    // A table's sequence counter in the data-file directory (selector 31).
    std::function<int32_t(int16_t table)> SequenceCounter;
    std::function<void(int16_t table, int32_t value)> SetSequenceCounter;
};
// Until their owners fill them, the entries keep their values in memory.
DatabaseParameterServices& TheDatabaseParameterServices();

TableParameters& TableParametersOf(int16_t table);
ProcessParameters& CurrentProcessParameters();

// The three quantities of selectors 10 to 12: bits 0-6 (at most 20), 8-14 and 16-22
// (at most 100 each; the second at most the third).
int32_t PackListSettings(int32_t first, int32_t second, int32_t third);
void UnpackListSettings(int32_t packed, int32_t& first, int32_t& second, int32_t& third);

// The value before the call; an unknown selector sets `unknown` and answers 0.
int32_t DatabaseParameter(int16_t table, int16_t selector, bool set, int32_t value, bool* unknown);

// Fills the engine's users' group check and the in-memory holders above.
void InstallDatabaseParameters();
