// Menu items by a flag.
#include "support/menus/MenuItems.h"

void EnableMenuItemBy(TbMenu* menu, int16_t item, bool enable)
{
    if (enable)
        TbMenuItemEnable(menu, item);
    else
        TbMenuItemDisable(menu, item);
}
