// The form runtime's interface objects drawn by the looks: the runtime asks through its
// replaceable handler, and the handler installed here turns each request into an
// interface object drawn by the look manager's look.
#pragma once

struct IObjDrawRequest;
class VLookHandler;

namespace appearance {

class VI_Handler;

// The look a request is drawn with: the manager's current look for the process's
// default, else the manager's entry of the object's own look; null without a manager.
VI_Handler* LookForRequest(VLookHandler* frameworkLook);
// Draws buttons, radio buttons, check boxes and frames through the look; other kinds
// (and every kind without a manager) go to the runtime's own drawing.
bool DrawRequestWithLooks(IObjDrawRequest& request, VLookHandler* frameworkLook);

void InstallFormObjectLooks();
void ReleaseFormObjectLooks();

} // namespace appearance
