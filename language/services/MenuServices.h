// What the menu commands of the language ask of the menu-bar layer: the menus of a
// process's own menu bar (the structure's bars it shows) by their position, the bar
// drawn again after a change, the process's bar switched, and the bars by name. The
// menu-bar layer fills it when it starts; until then no process has menus.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TbMenu;

struct MenuServices {
    // The toolbox menu at position `position` (from 1) of process n's bar; null when
    // the bar has no menu there.
    TbMenu* (*menuAt)(int16_t process, int16_t position) = nullptr;
    int16_t (*menuCount)(int16_t process) = nullptr;
    // The bar drawn again when it is the one on screen.
    void (*redraw)(int16_t process) = nullptr;
    // Process n shows bar `bar` (1 to the count); `keep`: nothing when it shows it
    // already. False for a bar that does not exist.
    bool (*changeBar)(int16_t process, int16_t bar, bool keep) = nullptr;
    // The number of the bar with that name, 0 when none.
    int16_t (*barOfName)(ConstStringPtr name) = nullptr;
};
inline MenuServices gMenuServices;
