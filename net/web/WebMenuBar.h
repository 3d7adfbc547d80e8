// The page of a web context that shows no form: a menu bar of the structure as HTML
// links, five menus to a row. An item the user may not choose (its access group, its
// method's, or disabled) is shown greyed, without a link; "/7Qmenu/bar-menu-item"
// chooses an item of the context's bar, and only one the page would link.
#pragma once

#include <cstdint>
#include <string>

// The page of bar n (1-based); false when there is no such bar or it cannot be read.
// `marker` is "n.s" of the serving context (empty: links without it).
bool MenuBarPageText(int16_t bar, const std::string& marker, std::string& page);
// The page answered (a no-cache head, the page); a bar that does not exist answers
// the error page 49 (and sets `missing`).
int32_t WriteMenuBarPage(int16_t bar, bool* missing = nullptr);

// An item a "/7Qmenu/" path chooses: its bar, menu and item numbers, and its method
// when the item may be chosen. False for a path that names none, or an item that may
// not be chosen.
struct ChosenMenuItem {
    int16_t bar = 0;
    int16_t menu = 0;
    int16_t item = 0;
    std::string method;
    bool newProcess = false;
};
bool ChooseMenuItem(const std::string& path, ChosenMenuItem& out);
