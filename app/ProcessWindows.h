// Process windows: every window of the layer's one list belongs to one process.
// The process-window table records its owner, kind and handlers; the update list
// keeps what must be redrawn (windows are invalidated here, not through the layer);
// activation is decided per kind, floating palettes stay above documents, and the
// layer's window calls (new, show, hide, select, close, front window, set cursor)
// are replaced through the entry table so that every caller gets these rules.
//
// Kinds: 1 document, 2 floating palette, 4 modal dialog, 8 plain window. In the
// layer's list, windows of higher kind numbers (and windows no process registered)
// stay in front of those of lower ones (FindInsertionPoint).
//
// Event messages name a window by its 32-bit id (TbWindow::id).
#pragma once

#include "host/Region.h"

#include "toolbox/Ports.h"
#include "toolbox/Traps.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbWindow;
struct TbEventRecord;

enum : int32_t {
    kWindowKindDocument = 1,
    kWindowKindPalette = 2,
    kWindowKindModal = 4,
    kWindowKindPlain = 8,
};

using WindowUpdateHandler = void (*)(TbWindow* window, int32_t reference);

struct ProcessWindowEntry {
    TbWindow* window = nullptr;
    // A process number; while the window is lent it may also be a four-character code
    // that names no process (see OwnerProcessNumber).
    int32_t owner = 0;
    int32_t kind = kWindowKindDocument;
    int16_t minWidth = 0, maxWidth = 32767, minHeight = 0, maxHeight = 32767;
    void* record = nullptr;
    uint8_t registerValue = 0;
    int32_t suspendCount = 0;
    WindowUpdateHandler updateHandler = nullptr;
    int32_t updateRefCon = 0;
    WindowUpdateHandler clickHandler = nullptr;
    int32_t clickRefCon = 0;
    int16_t updatingCount = 0;
    uint8_t active = 0;
    uint8_t activatable = 0;
    uint8_t hiddenByProgram = 0;
    // The owner's window stack: the owner's windows other than plain ones and its main
    // window, in the order they were registered; each with its modal flag.
    uint8_t stackModal = 0;
    uint8_t mainOfOwner = 0; // the owner's main window (out of its stack)
    // The program window's kind (forms/windows/WindowKinds.h; code 0: none): the
    // kind's code and row, an extra value, the owning window, the hooks that hand
    // updates and events to the kind's handler, and the document-window flag.
    OSType kindCode = 0;
    int16_t kindRow = 0;
    int32_t kindValue = 0;
    TbWindow* kindOwner = nullptr;
    void (*kindUpdateHook)(TbWindow* window) = nullptr;
    void (*kindEventHook)(TbWindow* window, const TbEventRecord* event) = nullptr;
    uint8_t documentWindow = 0;
    int16_t smallIcon = 0; // the icon resource shown as the window's small icon, 0 none
    // The entry context the window's stack entry holds (record entry's, opaque here)
    // and the entry's flag byte.
    void* entryContext = nullptr;
    uint8_t stackFlag = 0;
    // The owner the window had while it is lent to another (0: not lent).
    int32_t savedOwner = 0;
    // The method its close box runs (the window-opening command's), at most 31
    // characters; empty: none.
    uint8_t closeBoxMethod[32] = {};
    // The form under whose number the window's place is kept for the user (0: none).
    int16_t placeFormId = 0;
};

// Called with a window's entry just before the window closes (null: nothing is).
using WindowClosingHook = void (*)(TbWindow* window, const ProcessWindowEntry& entry);
WindowClosingHook& TheWindowClosingHook();

// One node of the update list: the part of a window to redraw, origin-relative.
struct WindowUpdateNode {
    TbWindow* window = nullptr;
    host::Region pending; // origin-relative, in port coordinates
    uint32_t roundStamp = 0;
    int16_t owner = 0;
};

// The kind a window definition number gives: 1 or 5 modal dialog, 255 plain,
// definition / 16 of 45 or 124 floating, anything else document.
int32_t WindowKindForDefinition(int16_t definition);

// The process an owner value names: itself when it fits a process number, else 0
// (a code a window is lent to is no process).
int16_t OwnerProcessNumber(int32_t owner);

// Registration and lookup.
ProcessWindowEntry* RegisterProcessWindow(int32_t kind, TbWindow* window, int16_t owner, uint8_t value);
int32_t FindWindowEntry(const TbWindow* window); // 1-based, 0 none
ProcessWindowEntry* GetProcessWindowEntry(TbWindow* window, bool registerIt);
// A copy of the window's entry; a window not registered gives a zeroed entry of kind 1.
bool CopyWindowEntry(TbWindow* window, ProcessWindowEntry* copy);
void SetSuspendCount(TbWindow* window, int32_t count);
uint8_t GetRegisterValue(TbWindow* window);
int32_t GetProcessWindowKind(TbWindow* window);
void SetWindowOwner(TbWindow* window, int16_t owner);
void* GetWindowRecord(TbWindow* window);
void SetWindowRecord(TbWindow* window, void* record);
void SetWindowHandler(TbWindow* window, WindowUpdateHandler handler, int32_t reference,
                      WindowUpdateHandler* oldHandler = nullptr, int32_t* oldReference = nullptr);
void SetWindowClickHandler(TbWindow* window, WindowUpdateHandler handler, int32_t reference);
void ChangeSuspendCount(TbWindow* window, bool decrement);
bool IsWindowActivatable(TbWindow* window);
void SetHiddenByProgram(TbWindow* window, bool hidden);
bool IsHiddenByProgram(TbWindow* window);
void UnregisterWindow(TbWindow* window);
// The owner's entry number when the owner is live, else 0.
int16_t ProcessOfWindow(TbWindow* window);
void SetNextWindowKind(int32_t kind);
int32_t GetNextWindowKind();
void SetNextWindowFloating(bool floating);
void SetForcedModalWindow(TbWindow* window);
// The next select brings the window forward without activating it (read once).
void SetSelectWithoutActivation(bool on);
// Windows that count as process 1's while it lives: the debugger's own window and
// the application's second hidden window.
void SetProcessOneWindows(TbWindow* debuggerWindow, TbWindow* secondHidden);
// A pop-up window closed by a click outside it (null: none).
void SetTransientWindow(TbWindow* window);
TbWindow* GetTransientWindow();
TbWindow* GetForcedModalWindow();
int32_t ProcessWindowCount();
// The entry of that number (1-based), null outside the table.
ProcessWindowEntry* ProcessWindowEntryAt(int32_t n);
void ResetProcessWindows();

// The window stack of process n, bottom first: its windows in the order they were
// registered, without plain windows and its main window.
std::vector<TbWindow*> ProcessWindowStack(int16_t n);
// The main window of n (null: none); setting one makes the window n's.
void SetProcessMainWindow(int16_t n, TbWindow* window);
TbWindow* ProcessMainWindow(int16_t n);
void SetWindowStackModal(TbWindow* window, bool modal);
bool IsWindowStackModal(TbWindow* window);

// Front and active windows.
TbWindow* FrontDocumentWindow();
// Whether the window is a shown document window (the kinds FrontDocumentWindow takes,
// never a palette or a window kept from the front).
bool IsDocumentWindow(const TbWindow* window);
bool IsWindowReachable(TbWindow* window);
// What the Windows menu's arranging items do to the visible document windows:
// cascade them from the area's top-left corner in their order (unfolding them), fold
// them all, or line the folded ones up along the area's bottom edge. Answers how many
// windows it placed or folded.
enum class WindowArrangement { Cascade, FoldAll, LineUpFolded };
int32_t ArrangeDocumentWindows(WindowArrangement how, const TbRect& area);
// Items 1 to 4 of the Windows menu (Minimize, Cascade, Arrange Icons, Minimize All):
// the front document window folded, or the document windows arranged inside `area`;
// false for any other item.
bool RunWindowsMenuArrangingItem(int16_t item, const TbRect& area);
// The window behind which a window of `kind` goes; kInsertAtFront at the very front,
// null when the list holds no window of that kind or a lower one.
TbWindow* const kInsertAtFront = reinterpret_cast<TbWindow*>(intptr_t(-1));
TbWindow* FindInsertionPoint(TbWindow* window, TbWindow* behind, int32_t kind);
bool ActivateProcessWindow(TbWindow* window, bool deliverDirectly, bool force);
TbWindow* ActiveProcessWindow();
// Whether the window is the active window of the current process: the forced modal
// window while there is one, else the window whose entry is active and belongs to the
// current process. False for a null window.
bool IsActiveWindowOfProcess(TbWindow* window);
void UpdateWindowHighlights();

// Show, hide, select.
void ShowProcessWindow(TbWindow* window);
void HideProcessWindow(TbWindow* window);
void HideAndDisposeWindow(TbWindow* window);
// For a process that is not hidden: its record's main window and every window it owns
// come to the front.
void BringProcessToFront(int16_t n);
void SelectProcessWindow(TbWindow* window);
void ShowProcess(int16_t n);
void HideProcessWindows(int16_t n);
void CloseProcessWindows(int16_t n);
bool ProcessHasDialogWindow(int16_t n);

// Updates.
// The part inside the window's port joins its pending update (local coordinates).
void InvalidateWindowRegion(TbWindow* window, const host::Region& region);
void InvalidateWindowRect(TbWindow* window, const TbRect& rect);
// Takes the rectangle out of the window's pending update (the node goes when empty).
void ValidateWindowRect(TbWindow* window, const TbRect& rect);
const WindowUpdateNode* FindUpdateNode(const TbWindow* window);
// The first node of n whose window is neither suspended nor being updated.
const WindowUpdateNode* FirstUpdateNodeOf(int16_t n);
void BeginWindowUpdate(TbWindow* window);
void EndWindowUpdate(TbWindow* window);
void EmptyUpdateList();
// An update of the window handled in the current process: its handler runs when it may.
bool RunWindowUpdate(TbWindow* window);
// Whether process n may run a window handler now (live, not waiting for I/O, not in
// a handler, not paused unless waiting for an event, not hidden, no no-switch count
// on either side, not the running process).
bool MayRunHandlerNow(int16_t n);
// From the scheduler: the owner of the window runs its update handler inside its own
// context, one slice; false when it cannot now (the update stays listed).
bool HandleUpdateOnMainFiber(TbWindow* window);
// The layer's update source: the first listed window whose owner can draw it now.
bool NextServableUpdate(TbEventRecord* event);

// The scheduler's replacement of a window or cursor entry (null for others).
TbEntryRoutine ProcessWindowReplacement(uint16_t trap);
// Fills the scheduler's window and event hooks.
void InstallProcessWindows();
