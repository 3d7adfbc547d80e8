// The About command: the program's About box, shown once at a time.
#pragma once

#include <cstdint>

// Shows the About box modally; false when one is showing already.
bool ShowAboutDialog();
// Menu 1 item 1 and the Help menu's About item run the About command: true when the
// command was one of them.
bool HandleAboutCommand(int32_t command);
