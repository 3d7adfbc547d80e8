// The standard menu bars of the design environment and the runtime, built once at
// start from the program's MENU resources into slots 1 to 6 of the menu bar table;
// InstallMenuBar(n) (support/windows/WindowChores.h) shows bar n through
// DrawProcessMenuBar, which this fills.
//
//   bar 1  runtime: 1, 1700, 1701, 1702, 1703, 1800, 1801, 1601
//   bar 2  design: 1, 1400, 1500, 1501, 1502, 1600, 1601
//   bar 3  form editor: 1, 1400, 1500, 1501, 1502, 1600, 289, 288, 1601
//   bar 4  method editor: 1, 1400, 1500, 1501, 1502, 1600, 300, 1601
//   bar 5  debugger: 1, 331, 332, 281, 282;  bar 6  runtime explorer: 1, 333, 332, 281, 282
// (submenus not listed). A missing MENU resource leaves a null entry; the slot still
// gets its bar.
#pragma once

#include "app/services/MenuBarServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbMenu;

inline constexpr int16_t kMenuBarSlots = 19;
inline constexpr int16_t kFontMenuId = 281;
inline constexpr int16_t kFontSubmenuId = 110;

void BuildStandardMenuBars();
// Frees the bars and their menus (the next build starts afresh).
void ReleaseStandardMenuBars();
// Slot n (1 to 19) of the menu bar table; null when empty or out of range.
V7QMenuBar* MenuBarOfSlot(int16_t n);
// Menus kept for their handlers (161, 46, 1601, 1801, 288, 289, 105, 106, 107, 109,
// 110); null when not built.
TbMenu* KeptMenu(int16_t id);
// Appends the names of the fonts the toolbox answers for "FONT" of the system file.
void AppendFontNames(TbMenu* menu);

// Item n of a string-list resource (16-bit big-endian count, then length-prefixed
// strings) as a Pascal string; empty for a null handle or an item past the count or
// past the data.
void GetPStringListItem(Handle list, int16_t n, StringPtr out);

// Shows bar n of the table for the current process (its menus in the layer's bar,
// the Help menu last); fills ListServices::DrawProcessMenuBar.
void DrawStandardMenuBar(int16_t n);
// A standard bar's list gets the menus of its definition (with the submenus their
// items open) and the Help menu last; other bars are left alone.
void FillStandardMenuBar(V7QMenuBar* bar);
// Makes a bar the shown one, a standard bar filled first (MenuBarServices::makeCurrent).
void ShowMenuBar(V7QMenuBar* bar);
// The menu of that id the builder made last (the system's own menus: 1, 1500, ...);
// null when none was built.
TbMenu* StandardMenu(int16_t id);

// Fills the hooks: GlobalInit step 14, DrawProcessMenuBar and makeCurrent.
void InstallStandardMenuBars();
