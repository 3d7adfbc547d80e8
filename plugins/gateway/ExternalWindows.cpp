/*
 * Keeps the table of external windows and carries window events, menu commands, idle time and
 * closing requests to the plug-in areas inside them. An area's code may open or close windows
 * while it handles an event, so an index or a reference into the table is good only until the next
 * call into an area. For that reason the functions hold on to the window pointer and look its
 * index up again after a call. Events go out through SendExternalWindowEvent, except the first
 * update, whose answer message is needed.
 */
#include "plugins/gateway/ExternalWindows.h"

#include "plugins/gateway/PluginNotifiers.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

// The event that ends an area.
constexpr int16_t kExtEventClose = 17;

// Entries stand in the order of opening. Appending or erasing can invalidate references to them,
// and ExternalWindowTable hands out this same vector, not a copy.
std::vector<ExternalWindowEntry> gTable;

ExternalAreaEvent Event(int16_t what, int32_t message = 0)
{
    ExternalAreaEvent e;
    e.what = what;
    e.message = message;
    return e;
}

// The kind is ignored here. TbWindowNew takes visible before closeBox, the reverse of this
// function's order.
TbWindow* DefaultNewWindow(const TbRect& rect, int16_t, ConstStringPtr title, bool closeBox, bool visible)
{
    return TbWindowNew(rect, title, visible, closeBox, false, 0);
}

void DefaultDisposeWindow(TbWindow* window) { TbWindowDispose(window); }

// NewWindow and DisposeWindow start out empty in ExternalAreaCalls, unlike its other functions,
// and calling an empty std::function throws; hence the test before use.
TbWindow* NewWindow(const TbRect& rect, int16_t kind, ConstStringPtr title, bool closeBox, bool visible)
{
    ExternalAreaCalls& calls = TheExternalAreaCalls();
    return calls.NewWindow ? calls.NewWindow(rect, kind, title, closeBox, visible)
                           : DefaultNewWindow(rect, kind, title, closeBox, visible);
}

void DisposeWindow(TbWindow* window)
{
    ExternalAreaCalls& calls = TheExternalAreaCalls();
    if (calls.DisposeWindow)
        calls.DisposeWindow(window);
    else
        DefaultDisposeWindow(window);
}

} // namespace

ExternalAreaCalls& TheExternalAreaCalls()
{
    static ExternalAreaCalls calls;
    return calls;
}

std::vector<ExternalWindowEntry>& ExternalWindowTable() { return gTable; }

int32_t FindExternalWindowIndex(const TbWindow* window)
{
    if (!window)
        return 0;
    for (size_t i = 0; i < gTable.size(); ++i)
        if (gTable[i].window == window)
            return int32_t(i + 1);
    return 0;
}

int32_t FindExternalWindowIndexByArea(Handle area)
{
    if (!area)
        return 0;
    for (size_t i = 0; i < gTable.size(); ++i)
        if (gTable[i].area == area)
            return int32_t(i + 1);
    return 0;
}

int32_t FindExternalWindowIndexByData(intptr_t privateData)
{
    // An entry holds 0 until its area has answered the init event, so a search for 0 would
    // otherwise find a window still being opened. If two entries share a value, the one opened
    // first is found.
    if (!privateData)
        return 0;
    for (size_t i = 0; i < gTable.size(); ++i)
        if (gTable[i].privateData == privateData)
            return int32_t(i + 1);
    return 0;
}

int32_t SendExternalWindowEvent(int32_t index, const ExternalAreaEvent& event)
{
    // A bad index answers 0, which the caller cannot tell from an area that answered 0.
    if (index < 1 || index > int32_t(gTable.size()))
        return 0;
    // The call may open or close other windows: it works on a copy of the entry, put
    // back where the entry then stands.
    ExternalWindowEntry entry = gTable[size_t(index - 1)];
    int32_t answerMessage = 0;
    const int32_t answer = TheExternalAreaCalls().Call(entry, event, &answerMessage);
    // Only what the area may change through the entry goes back. Copying the whole entry would
    // undo table changes made during the call, for instance turning a state of kExtClosing back
    // into kExtOpen.
    if (const int32_t now = FindExternalWindowIndex(entry.window); now > 0) {
        ExternalWindowEntry& kept = gTable[size_t(now - 1)];
        kept.privateData = entry.privateData;
        kept.flag1 = entry.flag1;
        kept.flag2 = entry.flag2;
    }
    return answer;
}

// Opens in stages: find the routine, make a hidden window, make the area, add the entry, send
// init, send the first update, show. The entry has to be in the table before init because events
// are addressed by index and the private data is stored back there.
TbWindow* OpenExternalWindow(const std::string& areaName, const TbRect& rect, ConstStringPtr title, int16_t kind,
    bool closeBox)
{
    ExternalAreaCalls& calls = TheExternalAreaCalls();
    const std::string name = areaName.substr(0, 31);
    const int16_t routine = name.empty() ? int16_t(0) : calls.FindRoutine(name);
    if (routine <= 0)
        return nullptr;
    Str255 shown = {};
    // A Pascal string's first byte is its length, so a title of 5 characters copies 6 bytes.
    if (title && title[0]) {
        std::memcpy(shown, title, size_t(title[0]) + 1);
    } else {
        shown[0] = uint8_t(std::strlen(kExternalWindowDefaultTitle));
        std::memcpy(shown + 1, kExternalWindowDefaultTitle, shown[0]);
    }
    // Hidden until the area has taken it.
    TbWindow* window = NewWindow(rect, kind, shown, closeBox, false);
    if (!window)
        return nullptr;
    Handle area = calls.NewArea(window, routine, name);
    if (!area) {
        DisposeWindow(window);
        return nullptr;
    }
    ExternalWindowEntry entry;
    entry.window = window;
    entry.areaName = name;
    entry.routine = routine;
    entry.area = area;
    entry.process = calls.CurrentProcess();
    gTable.push_back(entry);
    ExternalAreaEvent init = Event(kExtEventInit);
    init.words[0] = 1;
    init.words[1] = -1;
    init.words[2] = 1;
    init.words[3] = 0;
    const int32_t index = int32_t(gTable.size());
    SendExternalWindowEvent(index, init);
    const int32_t at = FindExternalWindowIndex(window);
    if (at == 0 || gTable[size_t(at - 1)].privateData == 0) {
        // The area refused the window.
        if (at > 0)
            gTable.erase(gTable.begin() + (at - 1));
        calls.DisposeArea(area);
        DisposeWindow(window);
        return nullptr;
    }
    int32_t answerMessage = 0;
    {
        ExternalWindowEntry copy = gTable[size_t(at - 1)];
        // Calls the area directly because SendExternalWindowEvent drops the answer message. The
        // area gets a copy of the entry, since the table may be reallocated if it opens another
        // window.
        calls.Call(copy, Event(kExtEventFirstUpdate), &answerMessage);
        ExternalWindowEntry& kept = gTable[size_t(FindExternalWindowIndex(window) - 1)];
        kept.privateData = copy.privateData;
        kept.flag1 = copy.flag1;
        kept.flag2 = copy.flag2;
        kept.answered101 = false;
        // Just the low byte counts: 0x0101 sets the flag, 0x0100 does not.
        kept.updateBrackets = (answerMessage & 0xFF) == 1;
    }
    TbWindowShow(window);
    // Without this the frame would still be the zero rectangle, and the next
    // NoticeExternalWindowFrames would report a move and a resize that never happened.
    if (const int32_t now = FindExternalWindowIndex(window); now > 0)
        gTable[size_t(now - 1)].frame = window->bounds;
    return window;
}

// Sends deactivate, then close, and only then removes the entry and disposes of what it held. The
// index is looked up after both events, because the area may close this window or others while it
// answers.
bool CloseExternalWindow(TbWindow* window, bool askArea)
{
    int32_t index = FindExternalWindowIndex(window);
    if (index == 0)
        return false;
    SendExternalWindowEvent(index, Event(kExtEventDeactivate));
    index = FindExternalWindowIndex(window);
    if (index == 0)
        return true; // the area closed it itself
    // Replaces a pending close, so an idle pass that runs while the area answers does not start a
    // second one; NoticeExternalWindowFrames skips the window too.
    gTable[size_t(index - 1)].state = kExtClosing;
    const int32_t answer = SendExternalWindowEvent(index, Event(kExtEventClose, askArea ? kExtAskClose : 0));
    index = FindExternalWindowIndex(window);
    if (index == 0)
        return true;
    // A refusal counts only if the area was asked. It also drops a pending close, so the idle pass
    // will not ask again, and the activate event makes up for the deactivate sent above.
    if (askArea && answer == kExtRefuseClose) {
        gTable[size_t(index - 1)].state = kExtOpen;
        SendExternalWindowEvent(index, Event(kExtEventActivate));
        return false;
    }
    // The copy keeps the notifier list and the area reachable after the erase; from then on the
    // table no longer finds the window while its parts are disposed of.
    ExternalWindowEntry entry = gTable[size_t(index - 1)];
    gTable.erase(gTable.begin() + (index - 1));
    DisposeNotifierList(entry.notifiers);
    TheExternalAreaCalls().DisposeArea(entry.area);
    DisposeWindow(window);
    return true;
}

void IdleExternalWindows()
{
    NoticeExternalWindowFrames();
    const int16_t process = TheExternalAreaCalls().CurrentProcess();
    // Going from last to first, closing entry i moves down only entries already visited.
    for (int32_t i = int32_t(gTable.size()); i >= 1; --i) {
        // The size is checked again because one call can close several windows: if entry 5 of 5
        // closes three, the passes for 4 and 3 are skipped.
        if (i > int32_t(gTable.size()) || gTable[size_t(i - 1)].process != process)
            continue;
        if (gTable[size_t(i - 1)].state == kExtClosePending)
            CloseExternalWindow(gTable[size_t(i - 1)].window, true);
        else
            SendExternalWindowEvent(i, Event(kExtEventIdle));
    }
}

// The process's own windows are collected before closing, since closing erases from the table
// being walked. Windows of other processes are closed by IdleExternalWindows when their own
// process runs it. An area may still refuse, and its window then stays.
void QuitExternalWindows()
{
    const int16_t process = TheExternalAreaCalls().CurrentProcess();
    std::vector<TbWindow*> own;
    for (ExternalWindowEntry& entry : gTable) {
        if (entry.process == process)
            own.push_back(entry.window);
        else
            entry.state = kExtClosePending;
    }
    for (TbWindow* window : own)
        CloseExternalWindow(window, true);
}

bool ExternalWindowMenuCommand(TbWindow* window, int16_t menu, int16_t item, int32_t command)
{
    const int32_t index = FindExternalWindowIndex(window);
    if (index == 0)
        return false;
    // The range covers the numbers whose top byte is 0x20. The whole number travels as the event's
    // message, whatever the menu and item are.
    if (command >= 0x20000000 && command <= 0x20FFFFFF) {
        SendExternalWindowEvent(index, Event(kExtEventCommand, command));
        return true;
    }
    if (menu != 1500 && menu != 1701)
        return false;
    // Indexed by the item number, with 0 for no event: item 3 sends 31, while item 2 makes the
    // function return false.
    static const int16_t kEvents[8] = { 0, 30, 0, 31, 32, 33, 34, 35 };
    if (item < 1 || item > 7 || kEvents[item] == 0)
        return false;
    SendExternalWindowEvent(index, Event(kEvents[item]));
    return true;
}

bool SetExternalWindowTitle(int32_t index, ConstStringPtr title)
{
    if (index < 1 || index > int32_t(gTable.size()))
        return false;
    Str255 shown = {};
    if (title && title[0]) {
        std::memcpy(shown, title, size_t(title[0]) + 1);
    } else {
        shown[0] = uint8_t(std::strlen(kExternalWindowDefaultTitle));
        std::memcpy(shown + 1, kExternalWindowDefaultTitle, shown[0]);
    }
    TbWindowSetTitle(gTable[size_t(index - 1)].window, shown);
    return true;
}

void NoticeExternalWindowFrames()
{
    // The calls may open or close windows: the windows are taken first and found again.
    const int16_t process = TheExternalAreaCalls().CurrentProcess();
    std::vector<TbWindow*> windows;
    for (const ExternalWindowEntry& entry : gTable)
        if (entry.process == process && entry.window && entry.state == kExtOpen)
            windows.push_back(entry.window);
    for (TbWindow* window : windows) {
        const int32_t at = FindExternalWindowIndex(window);
        if (at == 0)
            continue;
        ExternalWindowEntry& entry = gTable[size_t(at - 1)];
        const TbRect now = window->bounds, was = entry.frame;
        if (std::memcmp(&now, &was, sizeof now) == 0)
            continue;
        // Stored before the area is told, so a nested look at the frames during the calls below
        // finds no difference and does not report the same change twice.
        entry.frame = now;
        // Compares sizes, not places: going from left 10, right 110 to left 60, right 160 keeps
        // the width of 100, so there is no new content size, yet the three events below are still
        // sent.
        if (now.right - now.left != was.right - was.left || now.bottom - now.top != was.bottom - was.top) {
            TheExternalAreaCalls().WindowResized(entry);
            TbWindowInvalidateRect(window, window->port.portRect);
        }
        // Looked up before each event because the area may close the window on an earlier one.
        for (int16_t what : { kExtEventDragged, kExtEventResized, kExtEventMoved })
            if (const int32_t index = FindExternalWindowIndex(window); index > 0)
                SendExternalWindowEvent(index, Event(what));
    }
}

bool HandleExternalWindowEvent(const TbEventRecord& event)
{
    NoticeExternalWindowFrames();
    TbWindow* window = nullptr;
    int16_t part = 0;
    switch (event.what) {
    case kEventMouseDown: part = TbWindowFindAtPoint(event.where, &window); break;
    case kEventKeyDown:
    case kEventAutoKey:
        // A menu's key equivalent stays the menu bar's.
        if (event.modifiers & (kModifierCommand | kModifierControl))
            return false;
        window = TbWindowGetFront();
        break;
    case kEventActivate:
    case 18:
    case 39:
    case 40: window = TbWindowFromId(event.message); break;
    default: return false;
    }
    // A click outside windows leaves the pointer null, which gives index 0, so the event stays
    // unclaimed.
    const int32_t index = FindExternalWindowIndex(window);
    if (index == 0 || gTable[size_t(index - 1)].process != TheExternalAreaCalls().CurrentProcess())
        return false;
    ExternalAreaEvent e = Event(int16_t(event.what), int32_t(event.message));
    e.words[0] = int32_t(event.when);
    e.words[1] = event.where.v;
    e.words[2] = event.where.h;
    e.words[3] = event.modifiers;
    switch (event.what) {
    case kEventMouseDown:
        if (part == kTbInGoAway) {
            CloseExternalWindow(window, false);
            return true;
        }
        if (part != kTbInContent)
            return false; // the title bar and the size box are the window system's
        // Screen to window coordinates: a click at v 120 in a window whose top is 100 arrives as
        // 20.
        e.words[1] = int16_t(event.where.v - window->bounds.top);
        e.words[2] = int16_t(event.where.h - window->bounds.left);
        SendExternalWindowEvent(index, e);
        return true;
    case kEventActivate: {
        // The lowest modifier bit tells activate from deactivate. Two events follow, and the
        // second is sent only if the window outlived the first.
        const bool active = (event.modifiers & 1) != 0;
        SendExternalWindowEvent(index, Event(active ? kExtEventSelect : kExtEventDeselect));
        if (const int32_t now = FindExternalWindowIndex(window); now > 0)
            SendExternalWindowEvent(now, Event(active ? kExtEventActivate : kExtEventDeactivate));
        return true;
    }
    default:
        SendExternalWindowEvent(index, e);
        return true;
    }
}
