// The engine's speller services: the speller linked into the program, loaded on the
// first need over the dictionaries of the extensions folder, and unloaded (the user
// dictionary written) at the engine's stop.
#pragma once

void StartEngineSpeller();
void StopEngineSpeller();
