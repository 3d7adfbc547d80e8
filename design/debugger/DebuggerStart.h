// The debugger's start: the program's layer entry puts StartDebugger in the start-up
// hook, which makes the one break manager and fills the tables the lower layers call.
#pragma once

void InstallDebugger();
void StartDebugger();
// Empties the tables again and frees the manager and the process records.
void StopDebugger();
