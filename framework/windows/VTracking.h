// The round of every "while the button is down" loop: the layer's still-down entry
// runs first (it takes new input, and a test replaces it through the entry table to
// script the mouse and the clock), then the button state of this moment is read.
#pragma once

#include "framework/core/VSystem.h"
#include "toolbox/Events.h"

inline bool MouseStillDown()
{
    (void)TbButtonStillDown();
    return VSystem::IsMouseButtonDown();
}
