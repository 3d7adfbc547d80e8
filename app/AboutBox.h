// The About command: the program's About box, shown once at a time.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// Shows the About box modally; false when one is showing already.
bool ShowAboutDialog();
// Menu 1 item 1 and the Help menu's About item run the About command: true when the
// command was one of them.
bool HandleAboutCommand(int32_t command);

// Item 1 of the first menu takes the text (a final ";(-" dropped; empty: the menu
// texts' own) and runs the method named, cut to 29 characters, instead of the About
// box; an empty name gives the item back to the About box.
void SetAboutItem(ConstStringPtr text, ConstStringPtr method);
// The method the item runs; empty when the About box shows.
const std::string& AboutItemMethod();
// The item's text and method as a new database finds them.
void ResetAboutItem();
