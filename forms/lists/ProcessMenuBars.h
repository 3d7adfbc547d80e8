// The application's menu bars stored in the structure, loaded into toolbox menus and
// shown per process.
//
// Stored forms (resources of the structure, converted to native order by the storage
// layer's byte-order templates as they are read):
//   'LIBA' 0   the bar list: N, then the 'BA7Q' number of bar k (k = 1..N), -1 for a
//              bar that does not exist;
//   'BA7Q'     a bar: menu count, use count, Edit-menu flag, 6 reserved bytes, then per
//              menu its 'MEN4' number and a 4-byte slot (12 + 6 x count bytes);
//   'MEN4'     a menu: item count, title (length byte + 15), use count, a 4-byte slot,
//              then 86-byte items (24 + 86 x count bytes).
// Item: text and method name (length byte + 31 each), flags, the value of TbOrd545,
// key and mark characters, creator attribute, access group, standard action, 6
// reserved bytes, picture reference. A title or text beginning with ":" names an item
// of an indexed string list.
//
// Tables, one for the whole program, changed only under the two busy flags: the
// structure bar table (from 'LIBA' 0 at the open, each bar's 'BA7Q' cached on first
// use), the loaded bars (each a working copy with a use count, its menus' working
// copies in its slots), the loaded menus (a working copy per 'MEN4' with a use count
// and its toolbox menu, id 2500 + a bit of the 4,096-bit id map).
//
// Per process (its record's ProcessMenuState): the process bar and the form bar shown
// behind it, and the toolbox menus at the shown positions 1 to 128. Every menu call for
// a process whose bar is not on screen is made on that process's own menu list.
//
// Numbers: an application item's menu command is menu id * 65536 + 1000 + item; a
// command whose low word is above 1000 names item (low word - 1000), others are taken
// as they are.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TbMenu;
struct ProcessMenuState;

inline constexpr ResType kMenuBarListType = 0x4C494241; // 'LIBA'
inline constexpr ResType kMenuBarType = 0x42413751;     // 'BA7Q'
inline constexpr ResType kStoredMenuType = 0x4D454E34;  // 'MEN4'

inline constexpr int32_t kStoredBarHeader = 12;
inline constexpr int32_t kStoredBarEntry = 6;
inline constexpr int32_t kStoredMenuHeader = 24;
inline constexpr int32_t kStoredMenuItemSize = 86;

inline constexpr int16_t kFirstApplicationMenuId = 2500;
inline constexpr int16_t kApplicationMenuIdCount = 4096;
inline constexpr int16_t kApplicationItemBase = 1000;
inline constexpr int16_t kSystemFirstMenuId = 1;
inline constexpr int16_t kSystemEditMenuId = 1500;
// Item 1: the title that places the system's Edit menu after a bar's first menu.
inline constexpr int16_t kEditMenuTitleList = 79;

// Flags of a stored item.
enum : uint16_t {
    kStoredItemBold = 0x8000,
    kStoredItemItalic = 0x4000,
    kStoredItemUnderline = 0x2000,
    kStoredItemHasKey = 0x0400,
    kStoredItemSeparator = 0x0200,
    kStoredItemEnabled = 0x0100,
    kStoredItemChecked = 0x0080,
    kStoredItemNoValidation = 0x0040,
    kStoredItemNewProcess = 0x0001,
};

// One stored item, read from a menu in native order.
struct StoredMenuItem {
    Str31 text = {};
    Str31 method = {};
    uint16_t flags = 0;
    int16_t value = 0;
    uint8_t key = 0;
    uint8_t mark = 0;
    int16_t creator = 0;
    int16_t access = 0;
    int16_t action = 0;
    int32_t picture = 0;
};

// --- The stored layouts (native order; damaged data answer 0, false or -1) ---
// A bar whose size holds its menu count; a menu whose size holds its item count.
bool IsSoundStoredBar(Handle bar);
bool IsSoundStoredMenu(Handle menu);
int16_t StoredBarMenuCount(Handle bar);
// The 'MEN4' number of menu k (1..count); 0 out of range.
int16_t StoredBarMenuNumber(Handle bar, int16_t k);
int16_t StoredBarEditFlag(Handle bar);
// The use count of a bar (offset 2) or of a menu (offset 18).
int16_t StoredBarUseCount(Handle bar);
int16_t StoredMenuUseCount(Handle menu);
int16_t StoredMenuItemCount(Handle menu);
void StoredMenuTitle(Handle menu, StringPtr title);
bool ReadStoredMenuItem(Handle menu, int16_t item, StoredMenuItem* out);

// --- Settings ---
// Item texts are given to the toolbox literally (no menu metacharacters): on by default.
void SetLiteralMenuItemTexts(bool on);
// The text shown for an empty title or item text.
void SetDefaultMenuText(ConstStringPtr text);
// Whether the user environment is on (the application environment clears it while it
// runs): process 1 then removes a whole bar's menus when it removes the bar.
void SetMenuUserEnvironment(bool on);

// --- The structure bar table ---
// Loads 'LIBA' 0 of the open structure (no list: no bars). A list whose count runs past
// its data answers -199 and loads nothing.
OSErr LoadStructureMenuBars();
// Everything loaded goes (the structure closes): menus, copies, caches, and the menu
// state of every process.
void ReleaseStructureMenuBars();
int16_t StructureMenuBarCount();
// After the stored bars changed (the menu-bar editor): the bar list is read again from
// 'LIBA' 0 (new bars join the table, the loaded ones stay) and the cached stored bars
// and menus go, so the next load reads what is stored now.
void ForgetCachedMenuBars();
// The 'BA7Q' number of bar n; -1 when there is no such bar.
int16_t StructureMenuBarResource(int16_t bar);

// --- Menu ids ---
// 2500 + the first clear bit, the bit then set; 0 when all 4,096 are in use.
int16_t AllocateMenuId();
void FreeMenuId(int16_t id);

// --- Loading ---
// The working copy of stored bar `bar` (its use count raised when it was loaded
// already, each menu's too; refreshed toolbox menus with `refresh`), or null.
Handle LoadMenuBar(int16_t bar, bool refresh);
// Drops one use of a loaded bar and of each of its menus; what falls to 0 goes.
void UnloadMenuBar(int16_t bar);
// The loaded working copy of bar n; null when not loaded.
Handle LoadedMenuBar(int16_t bar);
// The working copy and the toolbox menu of menu k of a loaded bar; null when the bar
// is not loaded or the menu is missing.
Handle LoadedBarMenuCopy(int16_t bar, int16_t k);
TbMenu* LoadedBarMenu(int16_t bar, int16_t k);
// The count of loaded menus.
int16_t LoadedMenuCount();
// The toolbox menu of a working copy: title, items and ids as stored (the tool bar is
// handed the items' pictures); null when it cannot be made.
TbMenu* BuildToolboxMenu(Handle copy, int16_t id);
// Appends a stored item to a toolbox menu as the next item.
void AppendStoredMenuItem(const StoredMenuItem& item, TbMenu* menu);
// The toolbox menu's items made again from the copy, the whole menu enabled.
void RefreshToolboxMenu(Handle copy, TbMenu* menu);

// The loading flag, for the menu-bar editor while it changes stored bars: taking it
// waits (30 ticks at a time) until no other process holds it; the holder's own
// LoadMenuBar goes through. Release gives it back (only the holder's does).
void TakeMenuLoadingFlag();
void ReleaseMenuLoadingFlag();
int16_t MenuLoadingFlagHolder();

// --- The current process's bars ---
// The state of the current process (a static one for the main fiber and for code run
// outside any process).
ProcessMenuState& CurrentMenuState();
// Sets the process bar number (the language's menu-bar command); 0 none. An invalid
// number answers false and changes nothing.
bool SetProcessMenuBarNumber(int16_t bar);
// Rebuilds the process's menu bar from its process bar number.
void InstallProcessMenuBar();
// Stored bar `bar` (0: none) shown behind the process bar.
void SetFormMenuBar(int16_t bar);
// The form bar goes and the process bar is unloaded; both numbers become 0.
void RemoveProcessMenuBars();
bool InstallBarMenus(int16_t bar, int16_t first);
void RemoveBarMenus(int16_t bar);
// A menu reference of the language: 0..100 a shown position, 2049..2147 menu
// (ref - 2048) of the form bar, otherwise a toolbox menu id; the position 1.. of the
// menu among the shown application menus, 0 when none.
int16_t ResolveMenuNumber(int32_t ref);
// The bar (process or form bar) showing position p, with the position inside it; 0
// when p is not a shown position.
int16_t SplitMenuPosition(int16_t position, int16_t* inBar);
// The bars a process holds are given back (its end).
void ReleaseProcessMenuBars(ProcessMenuState& state);

// --- Menu calls for the current process ---
// True when the current process's bar is the one on screen.
bool ShowsProcessMenuBar();
void ProcessInsertMenu(TbMenu* menu, int16_t beforeId);
TbMenu* ProcessFindMenu(int16_t id);
void ProcessRemoveMenu(int16_t id);
void ProcessDisposeMenu(TbMenu* menu);
void ProcessClearMenuBar();
// Redraws (later, now) and highlights only when the process's bar is on screen.
void DrawProcessMenuBar();
void DrawProcessMenuBarNow();
void HighlightMenu(int16_t id);

// --- The system's own menus by command (menu id * 65536 + item) ---
// The menu of the command's high word when it is one of the system's menus and the
// item is one of its items; `item` gets the low word (0 when no menu is given).
TbMenu* FindMenuForCommand(int32_t command, int16_t* item);
void EnableMenuCommand(int32_t command, bool enable);
bool IsMenuCommandEnabled(int32_t command);
void CheckMenuCommand(int32_t command, bool on);
void SetMenuCommandText(int32_t command, ConstStringPtr text);

// --- Companion resources: type 'F' 'i' + the 16-bit number of resource R ---
ResType CompanionResourceType(int16_t resourceNumber);
Handle GetCompanionResource(Handle resource, int16_t number);
OSErr AddCompanionResource(Handle resource, int16_t number, Handle data);
void RemoveCompanionResource(Handle resource, int16_t number);

// --- Running an application item ---
// The item a command names among the shown application menus (`found`: it is one of
// the menu's items); false when the command's menu is not one of them.
bool FindApplicationItem(int32_t command, StoredMenuItem* item, bool* found);
// Runs the item a command names: its method (in the process, or in a new process
// "ML_" + a counter) when the user's access allows it; without a method, no action
// (or the quit action) goes back to the design environment with design access and
// quits otherwise. False when the command's menu is not an application menu, or when
// the item's standard action is one the system's menus carry.
bool RunApplicationMenuCommand(int32_t command);
// The number the language gives a menu command of the shown bars (see lastChoice of
// ProcessMenuState); 0 when its menu is not shown.
int32_t MenuChoiceNumber(int32_t command);
// While the application environment runs, an item that leaves the application for the
// design environment calls this instead of putting the design bar back itself (null:
// none runs).
void SetApplicationLeaveHandler(void (*leave)());

// The shown application items bound to a standard action are enabled or disabled by
// record entry's action states (index 1..33: 255 left as it is, 0 off, 1 on).
void ApplyActionStatesToShownMenus(const uint8_t* states);

// What the frame window's menu-derived tool bar takes of the menus; empty until it is
// built: the (item, picture) pairs of a new menu's items that have pictures, and a
// menu that goes.
struct MenuToolBarLink {
    std::function<void(int16_t menuId, const std::vector<std::pair<int16_t, int16_t>>& pictures)> SetItemIcon;
    std::function<void(int16_t menuId)> RemoveItem;
};
MenuToolBarLink& TheMenuToolBarLink();

// Fills the services the lower layers ask of the menu bars (the open's bar list, the
// standard bar's install and redraw, the application's commands, a form's bar, a
// process's end); the stop takes them back. Showing a bar is the bar's own (its list
// made current, a standard bar's list filled by the shell's MenuBarServices filler).
void StartProcessMenuBars();
void StopProcessMenuBars();
