#include "data/backup/LogWindowHelpers.h"

#include "app/ProcessWindows.h"
#include "toolbox/Windows.h"

void InvalidatePortRect(TbPort* port)
{
    // The window whose port it is; a port of no window (an off-screen one) has no update.
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (port != nullptr && &w->port == port) {
            InvalidateWindowRect(w, port->portRect);
            return;
        }
}

uint8_t RunDialogLoopPlain(DialogHandle dialog, StringPtr endingName, bool* cancelled)
{
    return RunDialogLoop(dialog, endingName, cancelled, nullptr) ? 1 : 0;
}
