// The system's text direction and script as the drawing of forms asks for them, and the
// invalidation of a whole window. The desktop here has no right-to-left or double-byte
// system script, so both are configuration switches, off by default.
#pragma once

#include "toolbox/Windows.h"

#include <cstdint>

// 1 on a left-to-right system, -1 on a right-to-left one.
int16_t GetSystemTextDirection();
bool SystemIsRightToLeft();
// Whether text is laid out as a double-byte script.
bool DoubleByteTextMode();

// The configuration of both (tests and start-up set them).
void SetSystemRightToLeft(bool on);
void SetDoubleByteTextMode(bool on);

// The window's port becomes the current port and its whole rectangle joins the
// pending update; a null window is ignored.
void InvalidateWindow(TbWindow* window);
