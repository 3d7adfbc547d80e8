// The process's communication channel over a serial port or a document: 77 opens and
// closes it, 268 sets its time-out, 103 and 104 send and receive text, 80 and 81
// typed variables, 78 and 79 whole records in their stored form, 172 takes the bytes
// waiting on a port and 909 lists the ports that open. Over a port every byte of a
// payload travels as two characters 0x40 + its high and 0x40 + its low four bits. The port
// is keyed by the process's number; a serial handler process reads the port of the
// process that installed it.
#pragma once

#include "language/runtime/LanguageValue.h"

#include <cstdint>

// Closes the process's serial channel when it has one and clears its references.
void CloseProcessChannel();
// The serial port key the process reads, 0 when none.
int16_t ProcessSerialPort();

// A received value into an existing variable of the target's kind: 0, with `out` the
// value to store (`received` consumed), or runtime error 54 when the kinds do not
// meet (`received` left to the caller).
int16_t AssignReceivedValue(const LanguageValue& target, LanguageValueRecord& received, LanguageValueRecord& out);

void InstallChannelCommands();
