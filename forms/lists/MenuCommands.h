// The system's own menus addressed by command (menu id * 65536 + item): the standard
// edit actions and the application items that carry the same standard action kept in
// step, the menus disabled around modal dialogs, and the Windows menu (1601) rebuilt
// from the open windows.
//
// Standard action codes 1 to 33 (0 none); an action-state array has 34 bytes indexed by
// code: 1 enable, 0 disable, 255 leave (or not known yet).
//
// The design environment and process 1 are one process here: "the design process" is
// process 1 while the user environment does not run.
//
// The Windows menu keeps items 1 to 5; item 6 is a separator; rows follow from item 7:
// the always-listed clipboard window (code -5), then the current process's windows of
// kinds 2, 1, 6, 7, 11 and 10, each kind's titles in ascending order with a separator
// between kinds, then the registered design windows.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbWindow;
struct TbMenu;

inline constexpr int16_t kWindowsMenuId = 1601;
inline constexpr int16_t kWindowsMenuFixedItems = 5;
inline constexpr int16_t kWindowsMenuFirstRow = 7;
inline constexpr int16_t kWindowsRowSeparator = 255;
inline constexpr int16_t kWindowsRowClipboard = -5;
inline constexpr int kActionStateCount = 34;
inline constexpr uint8_t kActionLeave = 255;

bool IsDesignProcess();

// The system command that stands for a standard edit action, or 0.
int32_t EditCommandForAction(int16_t code);
int32_t FindCommandForAction(int16_t code, bool enabledOnly);
int32_t FindQuitCommand(bool enabledOnly);
int32_t FindPreferencesCommand(bool enabledOnly);
void SetActionEnabled(int16_t code, bool enable);
void ApplyActionStates(const uint8_t* states);
void GetActionStates(const bool* wanted, uint8_t* states);

// Dialog menu handling on the current menu list; each ends with the bar redrawn.
// Menu 1 is disabled by its item 1 only, any other menu as a whole.
void DisableMenusExcept(int16_t id);
// Every menu but 1500 and 151 disabled; (menu, item) pairs of what was disabled.
struct SavedMenuItem {
    TbMenu* menu;
    int16_t item;
};
std::vector<SavedMenuItem> DisableMenusSaving();
void EnableAllMenus();
void EnableSavedItems(const std::vector<SavedMenuItem>& saved);

// The Windows menu.
struct WindowsMenuRow {
    int16_t code;   // -5 the clipboard window, 255 a separator, n >= 0 a window's index
    Str63 title;
    TbWindow* window; // the process window of a window row
};
void RebuildWindowsMenu();
const std::vector<WindowsMenuRow>& WindowsMenuRows();
// The window brought to the front (null: none, or an item below 6 left to the caller).
TbWindow* ChooseWindowsMenuItem(int16_t item);

void StartMenuCommands();
void StopMenuCommands();
