// The form runtime's side of plug-in area windows: the area object of each window
// (an active object of subtype 11 naming the routine), the calls into it, and the
// drag frames' view of the windows. Filled at the start of record entry.
#pragma once

void InstallExternalAreaCalls();
void RemoveExternalAreaCalls();
