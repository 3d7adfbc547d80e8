// Start and release of printing in the program's start: the current print record,
// the owner words, the per-process slot, and the entries of the lower layers' service
// tables that printing provides.
#pragma once

#include <cstdint>
#include <string>

void StartPrinting();
void StopPrinting();

// Where a printed document went when the printer keeps it in its spool folder (no
// command took it on), or why it was not printed; nothing for a job the user stopped.
void TellPrintedDocument(bool made, int16_t error, const std::string& reason);
