// The text-direction switches and the whole-window invalidation.
#include "support/windows/SystemText.h"

#include "toolbox/Ports.h"

namespace {
bool gRightToLeft = false;
bool gDoubleByte = false;
} // namespace

int16_t GetSystemTextDirection() { return gRightToLeft ? int16_t(-1) : int16_t(1); }
bool SystemIsRightToLeft() { return gRightToLeft; }
bool DoubleByteTextMode() { return gDoubleByte; }
void SetSystemRightToLeft(bool on) { gRightToLeft = on; }
void SetDoubleByteTextMode(bool on) { gDoubleByte = on; }

void InvalidateWindow(TbWindow* window)
{
    if (!window)
        return;
    // The window's port becomes the current one, as the drawing that follows expects.
    TbPortSetCurrent(&window->port);
    TbWindowInvalidateRect(window, window->port.portRect);
}
