// The design process: process 1 while the design environment is shown (the main
// process's window loop with the design bar). It starts when process 1 enters the
// design environment (the loop's start, each return from the user environment) and
// shuts down when it leaves for the user environment or quits; its events are the
// loop's, its commands join the loop's design-command chain.
//
// Start: the design windows of the last session are reopened from 'WL7Q' <user>
// (unless the Option key is down). Shutdown: the open windows are written to 'WL7Q',
// every design window is closed, the structure window and its record go.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbEventRecord;
struct TbWindow;
struct DesignWindowLayoutEntry;

// The Explorer's page menu and the toolbox's page menu (resources/Design.rsrc.txt).
inline constexpr int16_t kExplorerPageMenu = 1561;
inline constexpr int16_t kToolboxPageMenu = 1562;
// The registry type of the structure window's record (not written to 'WL7Q').
inline constexpr uint8_t kStructureWindowRecordType = 8;
inline constexpr OSType kStructureWindowKind = "STRU"_os;
// The title lists: 36 the code editors' titles, 33/10 the structure window's.
inline constexpr int16_t kCodeTitleList = 36;

// True while the design environment is shown (the design process runs).
bool DesignProcessRunning();
// 1 while the design environment is shown, else 0.
int16_t DesignProcessNumber();
// The start-up and the shutdown (each does nothing when already done).
void EnterDesignProcess();
void LeaveDesignProcess();

// A design command (menu in the high 16 bits, item in the low); true when taken.
bool DesignCommand(int32_t command);
// The Explorer page a command of the Explorer page menu opens, -1 for none.
int16_t ExplorerPageOfItem(int16_t item);
// An application event of another process (or a system event) for the design process;
// true when taken.
bool DesignApplicationEvent(const TbEventRecord& event);

// The structure window: made (hidden until now) or brought to the front.
TbWindow* ShowStructureWindow();
TbWindow* StructureWindow();

// Searches the code number among the database methods, the project methods, the
// tables' triggers and their forms' methods, and opens the first found in the code
// editor; false when none has it.
bool OpenCodeByNumber(int16_t number);
// The form with that form number in the form editor (every table's form list).
bool OpenFormByNumber(int16_t number);
// The windows of a layout, from the last entry to the first (yielding twice each).
void ReopenLastWindows(const std::vector<DesignWindowLayoutEntry>& entries);
// The ".cmd" file beside the structure ("<structure file>.cmd"): its records opened,
// the file deleted. Read only when it is a regular file (no link) of the current user;
// false when there was no such file.
bool OpenWindowsFromFile(const std::string& path);
// The ".cmd" file's path for the open structure (empty without one).
std::string WindowsFilePath();
// Opening the design environment: while it runs, its front design window comes
// forward (else the structure window); from the user environment, that one ends.
void OpenDesignProcess();
// Asks every design window but the structure window to close (saving), then shows
// the structure window in front when there is one.
void CloseAllDesignWindows();

// The code of a table: 1 form `form` in the form editor (an open one comes to the
// front), 2 the form wizard, 3 the form's method (form 0: the table's trigger), 4 the
// form's properties; false when nothing opened.
bool OpenTableCode(int16_t table, int16_t action, int16_t form);
bool OpenTableTrigger(int16_t table);
// The user environment in front (Mode > User).
void BringUserProcessToFront();
// The design bar's items for the front window and the user's rights: Print off for
// the compiler and search windows, the front window's row of the Windows menu checked,
// Close and Save naming the front window, the Design items by the user's rights. The
// File menu's other enabling follows the front window in the menus' own code.
void UpdateDesignMenus();
// The runtime Tools menu's web item names what choosing it does; the local home page
// item is enabled while the server runs.
void UpdateWebServerMenu(bool running);
// The exit-design setting ('XTIE' 1 of the shared resource file, 0 when it is closed
// or has none): application mode ends the design process.
bool ExitDesignSetting();
// Whether the last switch to the user environment ended the design process (Shift
// held, or application mode with the exit-design setting): coming back is a new start,
// where the Option key skips the reopening; otherwise the windows that were open come
// back as they were.
bool DesignProcessEndedOnSwitch();

void StartDesignProcess();
void StopDesignProcess();
