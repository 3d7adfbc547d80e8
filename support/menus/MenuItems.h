// Menu items enabled by a flag.
#pragma once

#include "toolbox/Menus.h"

#include <cstdint>

// Enables the item when the flag is set, else disables it (item 0: the whole menu).
void EnableMenuItemBy(TbMenu* menu, int16_t item, bool enable);
