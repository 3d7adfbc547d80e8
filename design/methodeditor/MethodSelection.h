// The caret of a pane and the throttle of a selection drag. The caret is drawn by
// repainting its pane: Blink answers when the bar must be shown or taken away, the
// pane then redraws the bar's rectangle.
#pragma once

#include <cstdint>

// Ticks are 1/60 s of the host clock; a clock that jumps back is taken as wrapped.
class ME_Caret {
public:
    int32_t x = 0, y = 0, height = 0;
    bool enabled = false;
    bool shown = false;
    uint32_t nextToggle = 0;

    void Enable()
    {
        enabled = true;
        shown = false;
        nextToggle = 0;
    }
    void Disable() { enabled = false; }
    // Whether the bar changes (and must be drawn again): with forceHide a shown bar
    // goes; otherwise the bar toggles once the blink time has passed.
    bool Blink(bool forceHide, uint32_t now, uint32_t blinkTicks);
    // Showing or hiding at once (the next blink waits its time again).
    bool Hide();
    bool Show();
};

// The selection drag follows the mouse at most every 4 ticks: the ticks to wait from
// now for the next step (0: go on), the next step then set. A next step 60 or more
// ticks ahead is a clock that went back and is not waited for.
uint32_t DragThrottleWait(uint32_t now, uint32_t& nextStep);
