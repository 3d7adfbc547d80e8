// What the control object asks of record entry for typing and leaving an entry area:
// its entry filter in both editors and the checks of the entered value. Filled by the
// entry's start, emptied by its release.
#pragma once

void StartEntryControlServices();
void StopEntryControlServices();
