// What a process knows of the drag it started: written when a drag leaves one of its
// objects, copied into the drop record of the entry that takes the drop, and read by
// the language's drag-and-drop commands.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The object a drag leaves or reaches: a field {0, field number, table number (0 the
// table of the current entry form)}, an active object {1, 1 or 2 by its variable kind,
// its variable name (up to 31 characters, length first), element -1}; none all 0.
struct DragObjectDescription {
    int16_t kind = 0;
    int16_t number = 0;
    int16_t table = 0;
    int16_t reserved = 0;
    uint8_t name[32] = {};
    int32_t element = 0;
};
static_assert(sizeof(DragObjectDescription) == 44);

// Reset: zeros, with the elements and the process at -1.
struct ProcessDragRecord {
    Handle sourceObject = nullptr;  // null for external-window and structure drags
    void* sourceContext = nullptr;  // the source object's entry context
    int32_t sourceElement = -1;     // the row the drag started from
    int16_t sourceProcess = -1;
    int16_t dragKind = 0;
    uint32_t firstValue = 0;        // the first value (the actions) of the source's drag settings
    int32_t areaReference = 0;      // a plug-in area's kept result, else 0
    int32_t structureItem = 0;      // structure-editor drags only
    DragObjectDescription source;
    // The process's current area object, described before a plug-in area or an
    // external window is asked about the drag.
    DragObjectDescription currentArea;
    uint8_t reserved[60] = {};
};
static_assert(sizeof(ProcessDragRecord) == 184);
