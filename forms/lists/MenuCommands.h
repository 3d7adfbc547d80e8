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
// the special windows that exist (codes -2 to -4, the design environment's windows
// that later subsystems hold, and -6, the window lent to the running form dialog) and
// a separator after them, the always-listed clipboard window (code -5), then the shown
// windows of every process of kinds 2, 1, 6, 7, 11 and 10, each kind's titles in
// ascending order with a separator between kinds, then the registered design windows
// in registry order.
#pragma once

#include "forms/entry/StandardActions.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbWindow;
struct TbMenu;

inline constexpr int16_t kWindowsMenuId = 1601;
inline constexpr int16_t kWindowsMenuFixedItems = 5;
inline constexpr int16_t kWindowsMenuFirstRow = 7;
inline constexpr int16_t kWindowsRowSeparator = 255;
inline constexpr int16_t kWindowsRowDesignFirst = -2;
inline constexpr int16_t kWindowsRowDesignSecond = -3;
inline constexpr int16_t kWindowsRowDesignThird = -4;
inline constexpr int16_t kWindowsRowClipboard = -5;
inline constexpr int16_t kWindowsRowFormDialog = -6;
inline constexpr int kActionStateCount = 34;

// Items of the shipped design menus that the standard actions and the fixed states
// name, by command (menu * 65536 + item).
inline constexpr int32_t kFileCloseCommand = 1400 * 65536 + 3;
inline constexpr int32_t kFileSaveCommand = 1400 * 65536 + 5;
inline constexpr int32_t kFileRevertCommand = 1400 * 65536 + 6;
inline constexpr int32_t kFilePageSetupCommand = 1400 * 65536 + 8;
inline constexpr int32_t kFilePrintCommand = 1400 * 65536 + 9;
inline constexpr int32_t kFileQuitCommand = 1400 * 65536 + 11;
inline constexpr int32_t kEditShowClipboardCommand = 1500 * 65536 + 10;
inline constexpr int32_t kEditDatabasePropertiesCommand = 1500 * 65536 + 15;
inline constexpr int32_t kToolsFindInDesignCommand = 1600 * 65536 + 4;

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
// Around a modal dialog. With an application bar shown for the current process, its
// menus (but exceptId) lose every enabled item whose standard action is not one the
// dialog may use (1 to 33 with state 255 in states, null: all 255); (menu k of the
// bar, item) of each is saved. Without one, DisableMenusExcept(exceptId).
struct SavedBarItem {
    int32_t menu; // k, from 1, of the loaded process bar
    int32_t item;
};
std::vector<SavedBarItem> DisableForDialog(int16_t exceptId, const uint8_t* states);
// Enables the saved items again (menus the bar no longer has are skipped); without an
// application bar, EnableAllMenus.
void RestoreAfterDialog(const std::vector<SavedBarItem>& saved);

// The fixed states of the system menus' standard items, set when the front window
// changes and before that window sets its own. Mapped onto the shipped menus by
// command: File Close only for a document window in front, Save, Revert and Print
// off, Page Setup and Quit on; Edit Undo, Redo, Clear, Select All off, Cut, Copy and
// Paste as the form tool bar sets them (else off), Show Clipboard on; Find in Design
// on; the Paste Special items off; Mode: Design checked, User and Application not.
void UpdateMenuItemStates();
// UpdateMenuItemStates when the front window is another than at the last call (the
// main loop's turn); a command tip shown over it changes nothing.
void FollowFrontWindow();
// The next FollowFrontWindow takes the front window as new (its owner may have changed).
void ForgetFrontWindow();
// The front window counts as a document: the clipboard window, a design window of the
// framework (the method editor's) or an open dialog's window.
bool CountsAsDocumentWindow(TbWindow* window);

// The Windows menu.
struct WindowsMenuRow {
    enum Kind : uint8_t { Special, Separator, ProcessWindow, DesignWindow };
    // -2 to -6 a special window, 255 a separator, n >= 0 the window's index (from 0) in
    // the process window table or, for a design row, in the design-window registry
    int16_t code;
    Kind kind;
    Str63 title;
    TbWindow* window; // the window the row brings forward
};
void RebuildWindowsMenu();
const std::vector<WindowsMenuRow>& WindowsMenuRows();
// The window brought to the front (null: none, or an item below 6 left to the caller).
TbWindow* ChooseWindowsMenuItem(int16_t item);
// The row of the window at `index` (from 1) of the process window table shows its
// title again; -1: every listed window's row. Kinds 4, 6 and 7 are skipped.
void SetWindowsMenuTitle(int32_t index);
// Items from 6 on unchecked, the row of the window checked (null: none). The window
// is kept: a rebuild of the menu checks its row again while it is listed.
void CheckWindowsMenuRow(TbWindow* window);

void StartMenuCommands();
void StopMenuCommands();
