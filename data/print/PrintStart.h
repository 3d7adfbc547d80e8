// Start and release of printing in the program's start: the current print record,
// the owner words, the per-process slot, and the entries of the lower layers' service
// tables that printing provides.
#pragma once

void StartPrinting();
void StopPrinting();
