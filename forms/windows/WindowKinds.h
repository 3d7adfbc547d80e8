// Program windows: every window of the program's own (forms, editors, the explorer,
// lists, the clipboard window, the progress window) is made by NewAppWindow, which
// keeps it below the menu bar and the tool bar, and is then attached to a window kind,
// a four-character code whose handler receives the window's messages. The kind and
// its hooks are fields of the window's entry in the process-window table
// (app/ProcessWindows.h); there is no second window table.
//
// The kind table is built once at start, 18 rows in a fixed order (row 0 "PROC" ...
// row 17 "CLIP"); a code without a row is served by row 0. Each subsystem fills the
// handler of its own rows (SetWindowKindHandler); until then the row answers "not
// handled". The "DL7Q" row hands messages 1, 3, 4 and 6 to the dialog's event routine
// and 18 to its object, through TheDialogWindowRoutines().
#pragma once

#include "toolbox/Events.h"
#include "toolbox/Types.h"

#include <cstdint>

struct TbWindow;
struct TbControl;
struct ProcessWindowEntry;

// The messages a kind's handler receives. 3 and 6 carry the activate event of the
// window coming to the front and of it leaving the front; 7 closes it with all the
// windows of its kind (the environment closing them).
enum : int32_t {
    kWindowMessageEvent = 1,
    kWindowMessageClose = 2,
    kWindowMessageActivate = 3,
    kWindowMessageRedraw = 4,
    kWindowMessageDeactivate = 6,
    kWindowMessageCloseAll = 7,
    kWindowMessageIdle = 10,
    kWindowMessageObject = 18,
};

// handler(window, reference value, message, text, data): true when it handled it.
using WindowKindHandlerProc = bool (*)(TbWindow* window, int32_t reference, int32_t message, const uint8_t* text,
                                       void* data);

// One row of the kind table (18 bytes as stored: code, handler, a rectangle, idle).
struct WindowKindRow {
    OSType kind = 0;
    WindowKindHandlerProc handler = nullptr;
    int16_t rect[4] = {};
    uint8_t idle = 0;
};

inline constexpr int16_t kWindowKindRowCount = 18;
inline constexpr OSType kWindowKindClipboard = 0x434C4950; // 'CLIP'
inline constexpr OSType kWindowKindDialog = 0x444C3751;    // 'DL7Q'
inline constexpr int16_t kDefaultWindowIcon = 205;
inline constexpr int32_t kClipboardReference = 2047;
inline constexpr int32_t kClipboardTextLimit = 32700;
inline constexpr int16_t kClipboardTitleList = 71;
inline constexpr int16_t kClipboardTitleItem = 6;

// The table (built at the first use); rows 0 ... kWindowKindRowCount - 1.
const WindowKindRow& WindowKindTableRow(int16_t row);
// The row of a code; 0 for a code the table does not hold.
int16_t WindowKindRowOf(OSType kind);
// A subsystem installs the handler of its kind's row (null: "not handled" again).
void SetWindowKindHandler(OSType kind, WindowKindHandlerProc handler);
// Every row back to its start handler.
void ResetWindowKindTable();

// What the "DL7Q" handler hands the dialog routines (record entry fills them): the
// event routine for messages 1, 3, 4 and 6, the object for message 18. Null: not handled.
struct DialogWindowRoutines {
    bool (*eventRoutine)(TbWindow* window, int32_t message, void* data) = nullptr;
    bool (*objectMessage)(TbWindow* window, void* data) = nullptr;
};
DialogWindowRoutines& TheDialogWindowRoutines();

// The tool bar's height for the kind it shows (55 for kinds 0 and 1, 30 for kind 2):
// the tool bar fills it; until then kind 0 is taken as shown.
struct ToolBarPlacement {
    int16_t (*height)() = [] () -> int16_t { return 55; };
    // The tool bar's own window while it is in use (passed over as a front window).
    TbWindow* (*window)() = [] () -> TbWindow* { return nullptr; };
};
ToolBarPlacement& TheToolBarPlacement();
int16_t ToolBarHeightForKind(int16_t kind); // 55, or 30 for kind 2

// The main window's usable area in screen coordinates: the desktop below the menu bar.
TbRect GetMainWindowContentRect();
// (The port's colours for buttons: UseButtonColors of the system services,
// language/commands/SystemServices.h.)

// The toolbox-layer options NewAppWindow writes (31 and 53): recorded only.
int32_t AppWindowLayerOption(int16_t option);
void SetAppWindowLayerOption(int16_t option, int32_t value);

// bounds: the content in screen coordinates; behind -1 in front of all, 0 behind all;
// `kind` goes to SetNextWindowKind. The pointer argument is not used.
TbWindow* NewAppWindow(const TbRect& bounds, bool keepVisible, ConstStringPtr title, bool visible, int16_t definition,
                       int32_t kind, void* unused, int32_t behind, bool closeBox, int32_t reference);
// The floating-window flag for the next NewAppWindow (cleared by the creation).
void SetNextAppWindowFloating(bool floating);
// Set while NewAppWindow creates its window (the creation hook reads it).
bool CreatingAppWindow();

void SetWindowIconId(int16_t number);
int16_t GetWindowIconId();
// The current icon number becomes the window's small icon; the number goes back to 205.
void ApplyWindowIcon(TbWindow* window);
// The small icon recorded on the window, 0 when none.
int16_t WindowSmallIcon(TbWindow* window);

void AttachWindowKind(TbWindow* window, OSType kind);
void AttachWindowKindWithValue(TbWindow* window, OSType kind, int32_t value);
WindowKindHandlerProc WindowKindHandler(TbWindow* window);
OSType WindowKindOf(TbWindow* window); // 0 when it has none
// Calls the kind's handler when the window has a kind and belongs to the current
// process; true when a handler was called.
bool SendWindowMessage(int32_t message, TbWindow* window, const uint8_t* text, void* data);
bool SendWindowEvent(TbWindow* window, const TbEventRecord* event);
// routine(row, entry, data) for every window with a kind, front to back, until it
// answers true: that window is answered (null when none stopped it).
using KindWindowRoutine = bool (*)(const WindowKindRow& row, ProcessWindowEntry& entry, void* data);
TbWindow* ForEachKindWindow(KindWindowRoutine routine, void* data);
// Message 10 to every window of the current process whose kind takes idle messages;
// then the windows that follow the front window's kind are shown or hidden.
void SendIdleMessages();
// Windows attached with a kind code as their extra value follow the front window: each
// is shown while the front-most visible, uncollapsed window of registry kind 1 or 4 has
// that kind, hidden otherwise, once that front window has stayed in front for
// kFollowDelayTicks; all are hidden while the follower-hiding value is not 0.
inline constexpr uint32_t kFollowDelayTicks = 30;
void UpdateFollowingWindows();
void SetFollowerHiding(int16_t value);
int16_t FollowerHiding();
TbWindow* FindWindowOfValue(int32_t value);

TbWindow* FrontVisibleWindow();
TbWindow* FrontActiveWindow();
TbWindow* FrontProcessWindow();
TbWindow* FrontWindowOfProcess();
TbWindow* FrontDialogWindow();

// Sizing: follows the mouse from the event's point and resizes to where it is released.
void GrowAppWindow(TbWindow* window, const TbEventRecord& event, const TbRect& limits);
void GrowAppWindowWithin(TbWindow* window, const TbEventRecord& event, int16_t minWidth, int16_t maxWidth,
                         int16_t minHeight, int16_t maxHeight);
void ZoomAppWindow(TbWindow* window, int16_t state);
void RedrawWindow(TbWindow* window);

// The clipboard window.
void ShowClipboardWindow();
void RefreshClipboardWindow();
void CloseClipboardWindow();
TbWindow* ClipboardWindow();
// What it shows of a text: the first kClipboardTextLimit characters.
int32_t ClipboardWindowTextLength();

// Controls: there are no native child windows, so every control is drawn by the toolbox.
void DrawNativeControl(TbControl* control);
void SetControlHighlight(TbControl* control, bool on);
bool ControlTitleIs(const TbControl* control, ConstStringPtr text);
// Inverted while the mouse is held inside; true when released inside (local points).
bool TrackInvertedRect(TbPoint point, const TbRect& rect);

// The layer's start: the window services of the layers below are filled.
void StartWindowKinds();
void StopWindowKinds();
