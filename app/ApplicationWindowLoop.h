// The application window's event loop of the main process once a database is open:
// the least one the program has until the design and user environments come. It shows
// the standard bar of the user's environment (bar 2, the design environment, for the
// Designer; bar 1, the runtime, for the others) unless a bar shows already, then serves
// the process's events until the quit:
//
// - a press in the menu bar tracks it (TrackMainMenuBar) and runs the command chosen;
// - a key with Control (the command key) runs the command of the item it is the
//   shortcut of, when an enabled item has it;
// - what belongs to a framework window (clicks, keys, updates, activation) goes to it
//   (ServeFrameworkWindowEvent).
//
// Menu commands are menu id * 65536 + item. Those with a body here: Quit of the File
// menus (1400/11, 1700/16), Database Properties of the Edit menus (1500/15, 1701/12,
// when the start-up flag left them there), User of the Mode menus (1502/2, 1702/2:
// the user environment, when the record-entry layer runs), Backup (162/1, 1700/10:
// asks for a backup, when the backup runs) and the help files the Help
// menu lists (16490). Every other command is told to the user as not available yet
// (an alert; its text on the error stream).
#pragma once

#include <cstdint>

struct TbEventRecord;

inline constexpr int32_t kDesignQuitCommand = 1400 * 65536 + 11;
inline constexpr int32_t kRuntimeQuitCommand = 1700 * 65536 + 16;
inline constexpr int32_t kDesignPropertiesCommand = 1500 * 65536 + 15;
inline constexpr int32_t kRuntimePropertiesCommand = 1701 * 65536 + 12;
inline constexpr int32_t kDesignUserModeCommand = 1502 * 65536 + 2;
inline constexpr int32_t kRuntimeUserModeCommand = 1702 * 65536 + 2;
// Application of the Mode menus: the structure's own menu bars.
inline constexpr int32_t kDesignApplicationCommand = 1502 * 65536 + 3;
inline constexpr int32_t kRuntimeApplicationCommand = 1702 * 65536 + 3;
inline constexpr int32_t kDesignBackupCommand = 162 * 65536 + 1;
inline constexpr int32_t kDesignRestoreCommand = 162 * 65536 + 2;
inline constexpr int32_t kDesignPageSetupCommand = 1400 * 65536 + 8;
// File > New > Database... and Open > Database... of the design bar and the runtime's.
inline constexpr int32_t kDesignNewDatabaseCommand = 141 * 65536 + 1;
inline constexpr int32_t kDesignOpenDatabaseCommand = 142 * 65536 + 1;
inline constexpr int32_t kRuntimeNewDatabaseCommand = 171 * 65536 + 1;
inline constexpr int32_t kRuntimeOpenDatabaseCommand = 172 * 65536 + 1;
inline constexpr int32_t kRuntimeNewDataFileCommand = 171 * 65536 + 2;
inline constexpr int32_t kRuntimeOpenDataFileCommand = 172 * 65536 + 2;
// The open-database dialog on its new (1) or open (2) page; the database chosen is the
// one the program opens next, once this session has ended. False when cancelled.
bool ChooseAnotherDatabase(int32_t command);
inline constexpr int32_t kRuntimeBackupCommand = 1700 * 65536 + 10;
inline constexpr int32_t kRuntimeIntegrateLogCommand = 1700 * 65536 + 11;
// Tools > Runtime Explorer of the design bar and of the runtime bar.
inline constexpr int32_t kDesignRuntimeExplorerCommand = 1600 * 65536 + 5;
inline constexpr int32_t kDesignApplicationBuilderCommand = 1600 * 65536 + 6;
inline constexpr int32_t kRuntimeRuntimeExplorerCommand = 1703 * 65536 + 4;
inline constexpr int32_t kRuntimeBrowseLogCommand = 1703 * 65536 + 9;

// A mouse-down whose message is 'Tool' is a tool bar's choice: its time field holds the
// command. Application events: 'CHTB' goes to the tool bar, 'PREF' opens the database
// properties, 'USMD' the user environment; others are left to the caller.
inline constexpr uint32_t kToolBarChoiceMessage = 0x546F6F6C; // 'Tool'
inline constexpr uint32_t kAppEventChangeToolBar = 0x43485442; // 'CHTB'
inline constexpr uint32_t kAppEventUserMode = 0x55534D44;      // 'USMD'
// True when the event was the tool bar's or one of those application events.
bool ServeToolBarEvent(const TbEventRecord& event);

// Fills the application hook runApplicationWindowLoop.
void InstallApplicationWindowLoop();
void RunApplicationWindowLoop();
// One event as the loop serves it.
void ServeApplicationEvent(const TbEventRecord& event);
// The process's menu-command path: runs a menu command. An item of the application's
// own menus goes to MenuBarServices::runApplicationCommand first.
void RunMenuCommand(int32_t command);
// The menu command an event chooses: a press in the menu bar is tracked (-1 when it
// ends on no item), a key with Control is its item's shortcut, a tool bar button's
// application event the item it stands for in the bar shown now (-1, told to the
// user, when that bar has none); 0 for any other event.
int32_t MenuCommandOfEvent(const TbEventRecord& event);
// The menu command a press in the menu bar or a tool bar's choice stands for (0 for
// nothing): the language's MenuChoiceOfEvent, which rebuilds the window-list menu
// first; without the language layer the bar is tracked as it stands.
int32_t MenuChoiceOfPress(const TbEventRecord& event);
// The item of the bar shown now that a tool bar button's application event stands for;
// 0 when none.
int32_t ToolBarEventCommand(uint32_t code);
void TellToolBarChoiceNotAvailable(uint32_t code);
// Hands a menu command chosen in a window of another process to process n, whose loop
// runs it as a tool bar choice; false when n does not live.
bool PostMenuCommand(int16_t n, int32_t command);
// The program is to quit (a quit request, or the scheduler ending every process).
bool ApplicationQuitAsked();
// Tells the user in an alert that the command's item is not built yet.
void TellCommandNotAvailable(int32_t command);
