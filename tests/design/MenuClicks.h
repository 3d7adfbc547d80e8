// A menu item chosen the way a user does it with the mouse: a click on the bar's title,
// the pointer over the row (and over the row of its submenu), a click on the item. The
// events are injected for the program to read in its own time.
#pragma once

#include "framework/windows/VMenuBar.h"
#include "host/Menus.h"
#include "tests/support/InjectedInput.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <vector>

namespace menuclicks {

// Item `item` (from 1) of menu `menu` of the bar shown, or item `subItem` of submenu
// `sub` at that item when given. False when the menu or a row is not there.
inline bool ChooseMenuItem(int16_t menu, int item, int16_t sub = 0, int subItem = 0)
{
    int32_t index = -1;
    for (int16_t i = 1; TbMenuAtIndex(i); ++i)
        if (TbMenuAtIndex(i)->id == menu)
            index = i - 1;
    TbRect title {};
    if (index < 0 || !MainMenuBarTitleRect(index, &title))
        return false;
    host::HMENU popup = TbMenuMakeNative(TbMenuFindById(menu));
    const std::vector<gdi::RECT> rows = host::LayoutPopupMenu(popup, title.left, kTbMenuBarHeight, nullptr);
    host::DestroyMenu(popup);
    if (item < 1 || size_t(item) > rows.size())
        return false;
    const gdi::RECT row = rows[size_t(item - 1)];
    std::vector<gdi::RECT> subRows;
    if (sub != 0) {
        host::HMENU popupSub = TbMenuMakeNative(TbMenuFindSubmenu(sub));
        subRows = host::LayoutPopupMenu(popupSub, row.right, row.top, nullptr);
        host::DestroyMenu(popupSub);
        if (subItem < 1 || size_t(subItem) > subRows.size())
            return false;
    }
    testsupport::InjectClick((title.left + title.right) / 2, (title.top + title.bottom) / 2);
    testsupport::InjectMotion((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    if (sub == 0) {
        testsupport::InjectClick((row.left + row.right) / 2, (row.top + row.bottom) / 2);
        return true;
    }
    const gdi::RECT chosen = subRows[size_t(subItem - 1)];
    testsupport::InjectMotion((chosen.left + chosen.right) / 2, (chosen.top + chosen.bottom) / 2);
    testsupport::InjectClick((chosen.left + chosen.right) / 2, (chosen.top + chosen.bottom) / 2);
    return true;
}

} // namespace menuclicks
