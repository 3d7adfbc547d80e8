// What the engine asks of the language: its error reports (the data-file, key, load,
// index and memory errors of the running method), the success variable OK, a query's
// long result variable and a table's trigger method. StartLanguageRuntime installs
// them.
#pragma once

#include <cstdint>

void InstallEngineReports();
// Runs the table's trigger method (its code resource) for an event; $0 as a long, 0
// when it accepts. The code is loaded once and kept until the structure closes.
int32_t CallTableTrigger(int16_t table, int16_t event, int16_t method);
