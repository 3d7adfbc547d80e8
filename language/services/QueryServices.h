// What the query road asks of the record-entry layer: the query editor on the lines
// of one opening, and query by form in the table's input form. Header only: the
// record-entry layer fills gQueryServices when it starts; until then both are null
// and a query that needs them is refused with the no-dialog error, never run.
#pragma once

#include <cstdint>

struct QueryEditorContext;

struct QueryServices {
    // The editor on the context's lines; true when the user accepted. The accept
    // button sets the process's search-in-selection flag.
    bool (*RunQueryEditor)(QueryEditorContext& context) = nullptr;
    // The table's input form over a new record; true when it was accepted, with the
    // lines the typed entries give in the context.
    bool (*RunQueryByForm)(QueryEditorContext& context, int16_t formOption) = nullptr;
};

inline QueryServices gQueryServices;
