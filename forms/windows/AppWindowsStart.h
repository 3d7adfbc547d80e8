// The common application windows' start, as one of the program's layers
// (program/main.cpp): the structure's offscreen setting reaches the offscreen brackets,
// the program windows' services and the progress windows are filled.
#pragma once

#include <cstdint>

void StartAppWindows();
// The services go back to their least defaults; the kept offscreen world and the
// resource bitmap cache are freed.
void StopAppWindows();

// The structure's offscreen setting ('offs' 0): 0, -3, -4 and -5 are modes; any other
// value is taken as 0.
void ApplyStructureOffscreenSetting(int32_t setting);
