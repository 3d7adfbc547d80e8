// The form runtime's interface objects drawn by the looks: the runtime asks through its
// replaceable handler, and the handler installed here turns each request into an
// interface object drawn by the look manager's look.
#pragma once

#include <cstdint>

struct IObjDrawRequest;
class VLookHandler;

namespace appearance {

class VI_Handler;

// The look a request is drawn with: the manager's entry of the object's own look (the
// framework's entry of the same number), else the manager's current look; null
// without a manager.
VI_Handler* LookForRequest(VLookHandler* frameworkLook);
// The number of the manager's current look (6 without a manager).
int16_t CurrentLookNumber();
// Draws buttons, radio buttons, check boxes, frames, indicators and the active objects
// of the control routines (tab controls, bevel buttons, button grids, pop-up menus,
// drop-down lists, combo boxes, picture menus and buttons) through the look; other
// kinds (and every kind without a manager) go to the runtime's own drawing.
bool DrawRequestWithLooks(IObjDrawRequest& request, VLookHandler* frameworkLook);

void InstallFormObjectLooks();
void ReleaseFormObjectLooks();

} // namespace appearance
