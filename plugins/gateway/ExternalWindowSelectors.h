// The plug-in selectors of area windows: 65 notifies the areas' notifiers, 66 sets a
// window's title, 68 closes a window without asking. The area at 266 is named by its
// private data (the 32-bit value the area keeps), a window at 304 by its id. 361 waits
// for the running process's next event (a plug-in's own window loop).
#pragma once

#include <cstdint>

enum : int16_t { kApiNotifyArea = 65, kApiSetExternalWindowTitle = 66, kApiCloseExternalWindow = 68, kApiNextEvent = 361 };

void InstallExternalWindowSelectors();
void RemoveExternalWindowSelectors();
