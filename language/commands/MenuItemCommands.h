// The commands on the menus of a process's menu bar (the structure's bars it shows):
// the bar switched, items enabled, disabled, marked, renamed, added, inserted and
// deleted, their shortcuts, styles and marks read and set, the menus and items
// counted, the titles read, a pop-up menu shown. A menu is given by its position in
// the bar (from 1), an item by its number (0 the whole menu), and an optional last
// process number names another live process's bar.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdChangeMenuBar = 67, kCmdEnableMenuItem = 149, kCmdDisableMenuItem = 150,
                         kCmdSetMenuItemMark = 208, kCmdSetMenuItem = 348, kCmdGetMenuItemMark = 428, kCmdSetAboutItem = 316, kCmdShowMenuBar = 431, kCmdHideMenuBar = 432,
                         kCmdCountMenus = 404, kCmdCountMenuItems = 405, kCmdAppendMenuItem = 411,
                         kCmdInsertMenuItem = 412, kCmdDeleteMenuItem = 413, kCmdGetMenuItem = 422,
                         kCmdSetMenuItemShortcut = 423, kCmdGetMenuItemShortcut = 424, kCmdSetMenuItemStyle = 425,
                         kCmdGetMenuItemStyle = 426, kCmdGetMenuTitle = 430, kCmdPopUpMenu = 542;
// Runtime error of a menu bar that does not exist.
inline constexpr int16_t kErrNoSuchMenuBar = 31;

void InstallMenuItemCommands();
