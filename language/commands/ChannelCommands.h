// The process's communication channel over a serial port: 77 opens and closes it
// (serial codes and the close-only code), 172 takes the bytes waiting on it. The port
// is keyed by the process's number; a serial handler process reads the port of the
// process that installed it.
#pragma once

#include <cstdint>

// Closes the process's serial channel when it has one and clears its references.
void CloseProcessChannel();
// The serial port key the process reads, 0 when none.
int16_t ProcessSerialPort();

void InstallChannelCommands();
