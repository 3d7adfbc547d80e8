// The About command: the program's About box, shown once at a time.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// The About command: the method set for the first menu's item when the database has
// it, else the About box shown modally; false when an About box or method is showing
// already (one guard for the whole program).
bool ShowAboutDialog();
// Menu 1 item 1 and the Help menu's About item run the About command: true when the
// command was one of them.
bool HandleAboutCommand(int32_t command);
// The shared handler every window offers its menu commands to first: the About
// command answers ShowAboutDialog's result; every other Help menu command goes to the
// Help menu and counts as handled; anything else is the caller's (false).
bool HandleAboutOrHelpMenu(int32_t command);

// An application event of class 40: 'HELP' chooses that item of the Help menu; 'CHTB'
// goes with its value to the main process's tool bar, and is dropped in any other
// process. False for other codes.
bool HandleAboutApplicationEvent(uint32_t code, int32_t value);

// What the About command reaches in the layers above: the tool bar of the main process.
struct AboutHooks {
    void (*toolBarRequest)(int32_t value) = nullptr;
};
AboutHooks& TheAboutHooks();

// Item 1 of the first menu takes the text (a final ";(-" dropped; empty: the menu
// texts' own) and runs the method named, cut to 29 characters, instead of the About
// box; an empty name gives the item back to the About box.
void SetAboutItem(ConstStringPtr text, ConstStringPtr method);
// The method the item runs; empty when the About box shows.
const std::string& AboutItemMethod();
// The item's text and method as a new database finds them.
void ResetAboutItem();
