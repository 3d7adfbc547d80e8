// The plug-in selectors of area windows: 65 notifies the areas' notifiers, 66 sets a
// window's title, 68 closes a window without asking. The area at 266 is named by its
// private data (the 32-bit value the area keeps), a window at 304 by its id. 361 waits
// for the running process's next event (a plug-in's own window loop).
//
// 67 opens a window of kind 8 with a close box on the area named at 310 (a Pascal
// name), titled by the name at 10, over the rectangle (top, left, bottom, right, 16-bit,
// this machine's order) at offset 228 of the handle at 266; 266 then holds the new
// area's private data, 0 when no window opened (a handle too short for the rectangle:
// -50).
// 180 sends the area event 100 to the area of the external window whose area has the
// private data at 304, else to a plug-in area of the current form: message the region
// or frame at 266, words 272 (its kind), 276 and 280 (the rectangle) and 284 (the
// value); 272 receives the area's answer (-50 and nothing changed when no area takes it).
#pragma once

#include <cstdint>

enum : int16_t {
    kApiNotifyArea = 65,
    kApiSetExternalWindowTitle = 66,
    kApiOpenExternalWindow = 67,
    kApiCloseExternalWindow = 68,
    kApiSendAreaEvent = 180,
    kApiNextEvent = 361,
};
inline constexpr int16_t kExtEventAreaMessage = 100;
inline constexpr int32_t kExtWindowRectOffset = 228;

void InstallExternalWindowSelectors();
void RemoveExternalWindowSelectors();
