// The command that starts an outside program with a command line, optionally feeding
// it a text and collecting its output and error output into variables.
#pragma once

void RegisterLaunchCommand();
void UnregisterLaunchCommand();
