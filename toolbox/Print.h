// The layer's hold on print records. The printer layer attaches no state of its own
// to a record yet, so retaining and releasing leave the record untouched; callers
// already pair them so that state can come later without changing them.
#pragma once

#include "toolbox/Types.h"

// A record is being copied: what the printer keeps for it is shared with the copy.
void TbPrintRecordRetain(Handle record);
// A record is about to be disposed of: what the printer keeps for it is let go.
void TbPrintRecordRelease(Handle record);

// The layer's own name for the retain.
inline void TbOrd5038(Handle record) { TbPrintRecordRetain(record); }
