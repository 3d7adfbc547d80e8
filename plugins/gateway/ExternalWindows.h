// Windows of their own that hold a plug-in area (external windows): the table of them,
// opening and closing, the events that reach their areas and the idle pass of a
// process. Entries are numbered from 1; removing one moves the later ones down.
//
// The area itself (its form object, its routine call) belongs to the form runtime,
// which fills ExternalAreaCalls at its start; until then no window opens. What
// crosses the plug-in parameter block as a window is the window's 32-bit id.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TbWindow;
struct TbEventRecord;

// The area event codes the table sends.
enum : int16_t {
    kExtEventIdle = 0,
    kExtEventMouseDown = 1,
    kExtEventUpdate = 6,
    kExtEventInit = 16,
    kExtEventFirstUpdate = 20,
    kExtEventSelect = 21,
    kExtEventDeselect = 22,
    kExtEventMoved = 24,
    kExtEventResized = 25,
    kExtEventActivate = 40,
    kExtEventDeactivate = 41,
    kExtEventCommand = 42,
    kExtEventNotice = 43,
    kExtEventDragged = 50,
};
// The closing event's message that asks the area, and the answer that keeps it open.
inline constexpr int32_t kExtAskClose = 130;
inline constexpr int32_t kExtRefuseClose = 122;

enum : int32_t { kExtOpen = 0, kExtClosePending = 1, kExtClosing = 2 };

struct ExternalWindowEntry {
    TbWindow* window = nullptr;
    std::string areaName;     // at most 31 characters
    int16_t routine = 0;      // the routine's index among the plug-in routines, from 1
    intptr_t privateData = 0; // the area's, kept between events
    // The area keeps its reference in its result cell instead (as the chart keeps its
    // document): privateData then holds that reference.
    bool referenceInResult = false;
    bool answered101 = false;
    bool updateBrackets = false;
    uint8_t flag1 = 0, flag2 = 0;
    Handle area = nullptr;    // the area's form object (the form runtime's)
    int16_t process = 0;      // the process that opened it
    int32_t state = kExtOpen;
    TbRect frame { 0, 0, 0, 0 }; // the window's place the area last heard of
    void* notifiers = nullptr; // the area's notifier list (PluginNotifiers.h), owned
};

// One call into an area: the event code, the message and four words; the area's
// private data and flags travel in the entry. The answer is the area's result.
struct ExternalAreaEvent {
    int16_t what = 0;
    int32_t message = 0;
    int32_t words[4] = { 0, 0, 0, 0 };
};
struct ExternalAreaCalls {
    // The routine's index (from 1) for an area name, 0 when no plug-in routine has it.
    std::function<int16_t(const std::string& name)> FindRoutine = [](const std::string&) { return int16_t(0); };
    // The area's form object for a new window, null when it cannot be made.
    std::function<Handle(TbWindow* window, int16_t routine, const std::string& name)> NewArea =
        [](TbWindow*, int16_t, const std::string&) { return Handle(nullptr); };
    std::function<void(Handle area)> DisposeArea = [](Handle) {};
    // Calls the area; the first message byte of the answer's event comes back in
    // answerMessage.
    std::function<int32_t(ExternalWindowEntry& entry, const ExternalAreaEvent& event, int32_t* answerMessage)> Call =
        [](ExternalWindowEntry&, const ExternalAreaEvent&, int32_t*) { return int32_t(0); };
    // A window of the kind, shown or hidden; null when none can be made.
    std::function<TbWindow*(const TbRect& rect, int16_t kind, ConstStringPtr title, bool closeBox, bool visible)>
        NewWindow;
    std::function<void(TbWindow* window)> DisposeWindow;
    // The running process's number.
    std::function<int16_t()> CurrentProcess = [] { return int16_t(1); };
    // Sends the event to a plug-in area of the current form (the form runtime's);
    // false when the current form has none.
    std::function<bool(const ExternalAreaEvent& event, int32_t* answer)> SendToFormArea =
        [](const ExternalAreaEvent&, int32_t*) { return false; };
    // The window was given a new size: the area takes its new content.
    std::function<void(ExternalWindowEntry& entry)> WindowResized = [](ExternalWindowEntry&) {};
};
ExternalAreaCalls& TheExternalAreaCalls();

// The table (entries 1 ... size).
std::vector<ExternalWindowEntry>& ExternalWindowTable();

int32_t FindExternalWindowIndex(const TbWindow* window);          // 0 when absent
int32_t FindExternalWindowIndexByArea(Handle area);               // 0 when absent
int32_t FindExternalWindowIndexByData(intptr_t privateData);      // 0 when absent
// Opens a window holding the area named; null when the name names no routine, the
// window cannot be made or the area refuses (leaves its private data at 0).
TbWindow* OpenExternalWindow(const std::string& areaName, const TbRect& rect, ConstStringPtr title, int16_t kind,
    bool closeBox);
// True when closed; false when the area (asked) answered 122, or the window is none.
bool CloseExternalWindow(TbWindow* window, bool askArea);
// Sends the event to entry `index`; the area's answer.
int32_t SendExternalWindowEvent(int32_t index, const ExternalAreaEvent& event);
// The idle pass of the running process: its windows, last entry first, close when a
// close is pending, else get event 0.
void IdleExternalWindows();
// The application ends: the running process's windows close (asked), the others' are
// marked close-pending.
void QuitExternalWindows();
// A window event of the running process given to the area of the external window it
// is for: a click in the content (1, the point local to the window), in the close box
// (the window closes without asking), keys (3, 5) to the front window (not a menu's key
// equivalent, which stays the menu bar's), an activate (21
// and 40) or deactivate (22 and 41), and 18, 39 and 40 passed on. True when the event
// was an external window's and is used; a window of another process takes nothing.
// Drags and grows are the window system's; what they did is told by
// NoticeExternalWindowFrames, which runs first.
bool HandleExternalWindowEvent(const TbEventRecord& event);
// The running process's windows that moved or changed size since their areas last
// heard (the window system drags and grows them): each area hears 50, 25 and 24, after
// taking its window's new size. Every event of the process and every idle pass look.
void NoticeExternalWindowFrames();
// The edit-menu item (1, 3 ... 7 of menus 1500 and 1701) or a plug-in command number
// aimed at the window, as its area event; false when the window is none or the
// command is not one of them.
bool ExternalWindowMenuCommand(TbWindow* window, int16_t menu, int16_t item, int32_t command);
// Sets the window's title (the default one when empty); false when not in the table.
bool SetExternalWindowTitle(int32_t index, ConstStringPtr title);

// The default title of an external window.
inline constexpr const char* kExternalWindowDefaultTitle = "Plug-in window";
