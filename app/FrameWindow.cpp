// The display's messages turned into layer events and frame behaviours.
#include "app/FrameWindow.h"

#include "app/ApplicationStart.h"
#include "app/EngineDispatch.h"
#include "app/ProcessEvents.h"
#include "app/ProcessWindows.h"
#include "framework/core/VFramework.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VMenuBar.h"
#include "framework/windows/VNativeEvent.h"
#include "framework/windows/VWindow.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/WindowServices.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Turns the display's messages into toolbox events, window moves and calls on framework windows.
// Once InstallFrameWindow has made it the event source, FramePumpEvents drains the display's queue
// through Serve and PostKey, which post records; ServeFrameworkWindowEvent takes such a record and
// hands it to the VWindow concerned. Moves and sizings last over several messages, so their state
// is kept in gDrag and gTrack, while gPressWindow and gRightPress pair a release with its press.
// InstallTaskWindowServices offers similar delivery to tasks with their own loop.
FrameServices& TheFrameServices()
{
    static FrameServices services;
    return services;
}

namespace {

// Here x and y are the pointer's last position and advance with each step, unlike those of
// TrackState, which stay at the press.
struct DragState {
    TbWindow* window = nullptr;
    int32_t x = 0, y = 0;
} gDrag;

// A press in a window's title bar moves it, one in its size box sizes it, for as long
// as the left button stays down.
struct TrackState {
    TbWindow* window = nullptr;
    int16_t part = 0;
    int32_t x = 0, y = 0; // where the press was
    TbRect bounds {};     // the window's content then
} gTrack;

// Builds a record at the message's pointer position. The point is stored vertical first, so the
// high half of lParam comes before the low half. The when field is left at 0.
TbEventRecord At(uint16_t what, uint32_t message, const HostMessage& m)
{
    TbEventRecord r {};
    r.what = what;
    r.message = message;
    r.where = { int16_t(HostLParamHigh(m.lParam)), int16_t(HostLParamLow(m.lParam)) };
    r.modifiers = TbModifiersGet();
    // A negative value means the message carries no key state, and the current modifiers stand.
    // Otherwise just the four key bits are replaced; the other bits from TbModifiersGet are kept.
    if (m.keys >= 0) {
        // The keys as they were when the press was posted.
        r.modifiers &= uint16_t(~(kModifierShift | kModifierOption | kModifierControl | kModifierCapsLock));
        if (m.keys & kHostMsgKeyShift)
            r.modifiers |= kModifierShift;
        if (m.keys & kHostMsgKeyAlt)
            r.modifiers |= kModifierOption;
        if (m.keys & kHostMsgKeyControl)
            r.modifiers |= kModifierControl;
        if (m.keys & kHostMsgKeyCapsLock)
            r.modifiers |= kModifierCapsLock;
    }
    return r;
}

void MoveWindowBy(TbWindow* w, int32_t dx, int32_t dy)
{
    // The toolbox window moves first, so that its bounds are already the new ones when the
    // framework window brings its origin up to date.
    TbWindowMove(w, int16_t(w->bounds.left + dx), int16_t(w->bounds.top + dy), false);
    if (VWindow* view = VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(w)))
        view->UpdateWindowOrigin(false);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

VWindow* FrameworkWindowOf(TbWindow* w)
{
    // Framework windows are looked up by the toolbox window's address, passed as an integer
    // handle. A null window gives null, so callers can pass on the result of a failed lookup.
    return w != nullptr ? VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(w)) : nullptr;
}

// The toolbox windows that take right presses as control-clicks.
std::vector<TbWindow*>& ContextClickWindows()
{
    static std::vector<TbWindow*> windows;
    return windows;
}

bool TakesContextClicks(TbWindow* w)
{
    const std::vector<TbWindow*>& all = ContextClickWindows();
    // Being in the list is not enough: a window the layer no longer lists does not count, even if
    // its entry here was not taken out.
    return w && TbWindowIsListed(w) && std::find(all.begin(), all.end(), w) != all.end();
}

// The framework window that took the last press: its release goes there too.
TbWindow* gPressWindow = nullptr;
// A right press posted to a framework window waits for its release.
bool gRightPress = false;

// The wheel turned over a framework window: its tree scrolls where the pointer is.
void ServeWheel(const HostMessage& m)
{
    // The high word is a signed distance of 120 per notch: 240 gives 2 and -120 gives -1. A part
    // of a notch, such as 60, gives 0 and is dropped; it is not added to the next message.
    const int16_t notches = int16_t(int16_t(uint16_t(m.wParam >> 16)) / 120);
    TbWindow* w = nullptr;
    if (notches == 0 || TbWindowFindAtPoint({ HostLParamHigh(m.lParam), HostLParamLow(m.lParam) }, &w) != kTbInContent
        || !IsWindowReachable(w))
        return;
    if (VWindow* view = FrameworkWindowOf(w)) {
        // The signed count travels as 16 bits, so -1 is stored as 0xFFFF and has to be read back
        // as a signed value.
        VWheelEvent wheel { VClic(At(kWheelEventKind, uint16_t(notches), m), w) };
        view->DispatchWheel(wheel);
        return;
    }
    // Another window's owner reads the wheel from its events.
    TbEventPostRecord(At(kEventOperatingSystem, kOsWheelMessage | uint16_t(notches), m));
}

void FollowTrack(int32_t x, int32_t y)
{
    TbWindow* w = gTrack.window;
    const TbRect desk = TbDesktopRect();
    // The pointer stays on the desktop below the menu bar, so the title bar can be
    // reached again.
    x = Clamp(x, desk.left + 4, desk.right - 4);
    y = Clamp(y, desk.top + kTbMenuBarHeight, desk.bottom - 4);
    const int32_t dx = x - gTrack.x, dy = y - gTrack.y;
    if (gTrack.part == kTbInDrag) {
        // The target is worked out from the bounds at the press, not from the last step, so
        // clamping the pointer leaves no error behind. With the left edge at 40 at the press and
        // the pointer 30 to the right, the target is 70; a window already at 60 moves by 10.
        MoveWindowBy(w, gTrack.bounds.left + dx - w->bounds.left, gTrack.bounds.top + dy - w->bounds.top);
        return;
    }
    const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
    // The grow box sets a floor under the entry's minimum, also for a window with no entry, so
    // that the window cannot shrink until its size box is out of reach.
    const int32_t minW = std::max<int32_t>(e ? e->minWidth : 0, 2 * kTbGrowBoxSize);
    const int32_t minH = std::max<int32_t>(e ? e->minHeight : 0, kTbGrowBoxSize);
    // The room up to the desktop's edge limits the size, but never below the minimum, which keeps
    // the range for Clamp in order. With minW 100, a left edge at 750 and the desktop ending at
    // 800, the room is 50 and maxW becomes 100.
    const int32_t maxW =
        std::max<int32_t>(minW, std::min<int32_t>(e ? e->maxWidth : 32767, desk.right - w->bounds.left));
    const int32_t maxH =
        std::max<int32_t>(minH, std::min<int32_t>(e ? e->maxHeight : 32767, desk.bottom - w->bounds.top));
    const int32_t width = Clamp(gTrack.bounds.right - gTrack.bounds.left + dx, minW, maxW);
    const int32_t height = Clamp(gTrack.bounds.bottom - gTrack.bounds.top + dy, minH, maxH);
    VWindow* view = VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(w));
    // A window that is not borrowed is sized through its view, which resizes the toolbox window as
    // well. For a borrowed one, or with no view, the toolbox window is sized directly below and a
    // view just updates its origin.
    if (view != nullptr && !view->IsBorrowed()) {
        view->SetSize(width, height, 1); // sizes the toolbox window and the tree
        return;
    }
    TbWindowResize(w, int16_t(width), int16_t(height), false);
    if (view != nullptr)
        view->UpdateWindowOrigin(false);
}

bool IsModifierKey(uint64_t vk) { return vk == 16 || vk == 17 || vk == 18 || vk == 20 || vk == 91 || vk == 92; }

// A key down and the character that follows it are one event; the framework's
// translation makes the record.
void PostKey(const HostMessage& m, const HostMessage* next)
{
    // The key code test is kept to key messages because a character message holds a character in
    // the same field: 91 is a modifier as a key code but '[' as a character, and must get through.
    if ((m.message == kHostMsgKeyDown || m.message == kHostMsgSysKeyDown || m.message == kHostMsgKeyUp
            || m.message == kHostMsgSysKeyUp)
        && IsModifierKey(m.wParam))
        return;
    TbEventRecord records[2] {};
    const int made = TranslateHostMessageUnits(m, next, records);
    // One message can yield no record, one or two; the translation answers how many it filled in.
    for (int i = 0; i < made; ++i)
        TbEventPostRecord(records[i]);
}

void Serve(const HostMessage& m)
{
    int32_t x = HostLParamLow(m.lParam), y = HostLParamHigh(m.lParam);
    switch (m.message) {
    case kHostMsgLButtonDown:
    case kHostMsgLButtonDblClk: {
        TbWindow* w = nullptr;
        const int16_t part = TbWindowFindAtPoint({ int16_t(y), int16_t(x) }, &w);
        // Starting a move or sizing does not use up the press: it is posted below in either case.
        if (w && (part == kTbInDrag || part == kTbInGrow) && IsWindowReachable(w))
            gTrack = { w, part, x, y, w->bounds };
        TbEventPostRecord(At(kEventMouseDown, 0, m));
        break;
    }
    case kHostMsgLButtonUp:
        // The release position is applied as a last step, so the window ends where the button came
        // up even if no move message reported that point. A window that went away during the
        // tracking is left alone.
        if (gTrack.window && TbWindowIsListed(gTrack.window))
            FollowTrack(x, y);
        gTrack = {};
        TbEventPostRecord(At(kEventMouseUp, 0, m));
        break;
    case kHostMsgRButtonDown:
        // With Control held, the press starts a drag by any part of a window and posts no event.
        // Without it, the press can become a control-click.
        if (m.wParam & kHostMkControl) {
            TbWindow* w = nullptr;
            if (TbWindowFindAtPoint({ int16_t(y), int16_t(x) }, &w) != kTbInDesk && w)
                gDrag = { w, x, y };
        } else {
            // A framework window, and a window that asked for it, takes a right press
            // as a control-click (its context menu); other windows see none.
            TbWindow* w = nullptr;
            if (TbWindowFindAtPoint({ int16_t(y), int16_t(x) }, &w) == kTbInContent &&
                (FrameworkWindowOf(w) || TakesContextClicks(w))) {
                TbEventRecord press = At(kEventMouseDown, 0, m);
                press.modifiers |= kModifierControl;
                TbEventPostRecord(press);
                // Records that a press was posted, so that the release is posted as its partner. A
                // right press that was ignored or began a drag leaves this false and its release
                // goes unreported.
                gRightPress = true;
            }
        }
        break;
    case kHostMsgMouseMove:
        if (gTrack.window) {
            // A move without the left button means that the release did not arrive here. Tracking
            // ends at once, or the window would follow a pointer with no button down.
            if (!TbWindowIsListed(gTrack.window) || !(m.wParam & kHostMkLButton))
                gTrack = {};
            else
                FollowTrack(x, y);
        }
        if (gDrag.window) {
            // The same test ends a right-button drag whose release was missed or whose window is
            // gone.
            if (!TbWindowIsListed(gDrag.window) || !(m.wParam & kHostMkRButton)) {
                gDrag = {};
                break;
            }
            // Moves by the distance since the last message, after which the pointer position
            // becomes the new start. Going from 100 to 110 to 115 moves the window by 10, then 5;
            // without the update the second step would add 15.
            MoveWindowBy(gDrag.window, x - gDrag.x, y - gDrag.y);
            gDrag.x = x;
            gDrag.y = y;
        }
        break;
    case kHostMsgRButtonUp:
        gDrag = {};
        if (gRightPress) {
            TbEventRecord release = At(kEventMouseUp, 0, m);
            release.modifiers |= kModifierControl;
            TbEventPostRecord(release);
            gRightPress = false;
        }
        break;
    case kHostMsgMouseWheel: ServeWheel(m); break;
    case kHostMsgKeyDown:
    case kHostMsgSysKeyDown:
    case kHostMsgChar:
    case kHostMsgSysChar:
    case kHostMsgKeyUp:
    // FramePumpEvents handles key downs itself, so what arrives here is a key up or a character
    // that was not paired with a key down.
    case kHostMsgSysKeyUp: PostKey(m, nullptr); break;
    case kHostMsgActivateApp:
        TbEventPostRecord(At(kEventOperatingSystem, kOsSuspendResumeMessage | (m.wParam ? kOsResumeBit : 0), m));
        break;
    case kHostMsgDropFiles:
        if (TheFrameServices().openDocument)
            for (const std::string& path : m.texts)
                TheFrameServices().openDocument(path);
        break;
    case kHostMsgInstanceActivate:
        HostDisplayRaiseFrame();
        if (TheFrameServices().openDocument)
            for (const std::string& argument : m.texts)
                if (!argument.empty() && argument[0] != '-')
                    TheFrameServices().openDocument(argument);
        break;
    case kHostMsgSize:
        // A minimized frame has no useful size, so the desktop keeps its extent until the frame is
        // shown again.
        if (m.wParam != kHostSizeMinimized)
            FitDesktopToFrame();
        break;
    case kHostMsgPaint:
        // The windows are composited back to front into the screen, which is shown.
        TbWindowsComposite(HostDisplayScreenSurface());
        // The menu bar comes after the windows, so that one reaching into its strip does not cover
        // it.
        DrawMainMenuBar(HostDisplayScreenSurface());
        HostDisplayPresent();
        break;
    case kHostMsgClose: PostQuitRequest(); break;
    case kHostMsgQueryEndSession:
        if (m.lParam == kHostEndSessionLogOff)
            RequestLogOffQuit();
        break;
    default: break;
    }
}

} // namespace

void FramePumpEvents(uint32_t waitMs)
{
    // Waiting is for an empty queue. When messages are already there, the display is pumped
    // without delay to add what else has come, and they are served at once.
    if (HostDisplayMessageCount() == 0)
        HostDisplayPump(waitMs);
    else
        HostDisplayPump(0);
    HostMessage m;
    while (HostDisplayGetMessage(m)) {
        if (m.message == kHostMsgKeyDown || m.message == kHostMsgSysKeyDown) {
            // The character of a key comes in the message after it, perhaps in the
            // display's next batch.
            HostMessage next;
            // The peek below sees just what is queued, so an empty queue is refilled first.
            // Without this, a character arriving in the next batch would be posted apart from its
            // key.
            if (HostDisplayMessageCount() == 0)
                HostDisplayPump(0);
            // Peeking leaves the message in the queue. It is taken out only when it is a
            // character; anything else waits for the next turn of the loop.
            if (HostDisplayPeekMessage(next) && (next.message == kHostMsgChar || next.message == kHostMsgSysChar)) {
                HostDisplayGetMessage(next);
                PostKey(m, &next);
            } else {
                PostKey(m, nullptr);
            }
            continue;
        }
        Serve(m);
        // A press in the menu bar opens a menu, whose tracking reads what follows it.
        if ((m.message == kHostMsgLButtonDown || m.message == kHostMsgLButtonDblClk)
            && TbWindowFindAtPoint({ HostLParamHigh(m.lParam), HostLParamLow(m.lParam) }, nullptr) == kTbInMenuBar)
            break;
    }
    // What the windows show changed: the screen is composited and shown again.
    if (TbWindowsCompositePending() && HostDisplayScreenSurface()) {
        TbWindowsComposite(HostDisplayScreenSurface());
        DrawMainMenuBar(HostDisplayScreenSurface());
        HostDisplayPresent();
    }
    if (HostQuitRequested())
        RequestLogOffQuit();
}

bool ServeFrameworkWindowEvent(const TbEventRecord& event)
{
    switch (event.what) {
    case kEventMouseDown: {
        TbWindow* w = nullptr;
        const int16_t part = TbWindowFindAtPoint(event.where, &w);
        if (part == kTbInGoAway) {
            VWindow* owner = IsWindowReachable(w) ? FrameworkWindowOf(w) : nullptr;
            // The press counts as taken only when CloseBoxPressed answers true. A window behind a
            // modal one, or without a close box, gives false and leaves the event to the caller.
            return owner != nullptr && owner->HasCloseBox() && owner->CloseBoxPressed();
        }
        VWindow* view = part == kTbInContent ? FrameworkWindowOf(w) : nullptr;
        if (view == nullptr)
            return false;
        gPressWindow = w;
        VClic click(event, w);
        // A double click is judged by when the presses were made, not when served.
        click.SetTime(event.when != 0 ? event.when : TbTicksGet());
        click.UpdateClickCount();
        view->DispatchClick(click);
        return true;
    }
    case kEventMouseUp: {
        // The release goes to the window that took the press, wherever the pointer is now. The
        // memory is cleared first, so a second release finds no window, and a window closed in
        // between is dropped by the listing check.
        TbWindow* w = gPressWindow;
        gPressWindow = nullptr;
        VWindow* view = w != nullptr && TbWindowIsListed(w) ? FrameworkWindowOf(w) : nullptr;
        if (view == nullptr)
            return false;
        VClic click(event, w);
        view->DispatchClick(click);
        return true;
    }
    case kEventKeyDown:
    case kEventAutoKey: {
        // Keys follow the front window, not the pointer. The event counts as taken once there is a
        // framework window, whatever KeyDown does with it.
        VWindow* view = FrameworkWindowOf(FrontModalWindow());
        if (view == nullptr)
            return false;
        view->KeyDown(event);
        return true;
    }
    case kEventUpdate: {
        // Update and activate events carry a window id in the message, not a pointer, so the
        // window is looked up again. An id that finds no window ends in false through the null
        // check of FrameworkWindowOf.
        TbWindow* w = TbWindowFromId(event.message);
        VWindow* view = FrameworkWindowOf(w);
        if (view == nullptr)
            return false;
        // The update is begun and ended even when there is no painter, so the two calls stay
        // paired. ReleasePainter, in turn, is called just for a painter that was obtained.
        BeginWindowUpdate(w);
        if (VPainter* painter = view->GetPainter()) {
            view->DrawAll(*painter);
            view->ReleasePainter();
        }
        EndWindowUpdate(w);
        return true;
    }
    case kEventActivate: {
        VWindow* view = FrameworkWindowOf(TbWindowFromId(event.message));
        if (view == nullptr)
            return false;
        view->Notify(view, (event.modifiers & kModifierActive) != 0 ? kNotifyActivate : kNotifyDeactivate, 0);
        return true;
    }
    default: return false;
    }
}

void FitDesktopToFrame()
{
    const HostRect frame = HostDisplayFrameRect();
    // An empty frame leaves the desktop at its last size instead of shrinking it to nothing.
    if (frame.IsEmpty())
        return;
    // The rectangle is top, left, bottom, right, in 16-bit coordinates. A side over 32767 is cut
    // to that, since 40000 would turn negative in the cast.
    const TbRect desk { 0, 0, int16_t(std::min<int32_t>(frame.Height(), 32767)),
        int16_t(std::min<int32_t>(frame.Width(), 32767)) };
    const TbRect was = TbDesktopRect();
    // An unchanged size returns before the screen is marked as changed, which spares a composition
    // for size messages that alter nothing.
    if (was.top == desk.top && was.left == desk.left && was.bottom == desk.bottom && was.right == desk.right)
        return;
    TbDesktopSetRect(desk);
    TbWindowsMarkScreenChanged();
}

TbWindow* FrameDragWindow() { return gDrag.window; }
TbWindow* FrameTrackedWindow() { return gTrack.window; }

int16_t NarrowHitTest(int16_t hit, bool fixedWidth, bool fixedHeight)
{
    if (fixedWidth) {
        switch (hit) {
        case kHitLeft:
        case kHitRight: hit = kHitNowhere; break;
        case kHitTopLeft:
        case kHitTopRight: hit = kHitTop; break;
        case kHitBottomLeft:
        case kHitBottomRight: hit = kHitBottom; break;
        default: break;
        }
    }
    // Works on the outcome of the width rule, so the two combine: with both sizes fixed, a
    // top-left corner first becomes the top edge and then nowhere.
    if (fixedHeight) {
        switch (hit) {
        case kHitTop:
        case kHitBottom: hit = kHitNowhere; break;
        case kHitTopLeft:
        case kHitBottomLeft: hit = kHitLeft; break;
        case kHitTopRight:
        case kHitBottomRight: hit = kHitRight; break;
        default: break;
        }
    }
    return hit;
}

TrackSizes WindowTrackSizes(TbWindow* window, int32_t marginWidth, int32_t marginHeight, int32_t screenWidth,
                            int32_t screenHeight)
{
    TrackSizes t;
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    // Margins of 6 and 6 therefore count as 8 and 8, while 6 and 10 are used as passed.
    if (marginWidth == marginHeight) // equal margins are taken as the usual 8
        marginWidth = marginHeight = 8;
    auto limit = [](int32_t v, int32_t max) { return v > max ? max : v; };
    // A window with no entry is held to no limits of its own: 0 to 32767, with the screen as the
    // real bound.
    int32_t minW = e ? e->minWidth : 0, maxW = e ? e->maxWidth : 32767;
    int32_t minH = e ? e->minHeight : 0, maxH = e ? e->maxHeight : 32767;
    // The margin is added before the limit. On a screen 1024 wide with a margin of 8, a minimum of
    // 200 gives 208 and a maximum of 32767 gives 1024.
    t.minWidth = limit(minW + marginWidth, screenWidth);
    t.maxWidth = limit(maxW + marginWidth, screenWidth);
    t.minHeight = limit(minH + marginHeight, screenHeight);
    t.maxHeight = limit(maxH + marginHeight, screenHeight);
    return t;
}

void SizeProcessWindowWithin(TbWindow* window, int32_t width, int32_t height)
{
    if (!window)
        return;
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    // Without an entry the size is used as passed. With one, the minimum is tested first and so
    // wins if the two limits ever cross.
    if (e) {
        width = width < e->minWidth ? e->minWidth : width > e->maxWidth ? e->maxWidth : width;
        height = height < e->minHeight ? e->minHeight : height > e->maxHeight ? e->maxHeight : height;
    }
    // Through the layer, so that the pixels follow the bounds.
    TbWindowResize(window, int16_t(width), int16_t(height), false);
}

void InstallFrameWindow()
{
    TbWindowsServeEntries();
    TbEventsServeEntries();
    TbEventsSetSource(FramePumpEvents);
}

void SetWindowTakesContextClicks(TbWindow* window, bool on)
{
    std::vector<TbWindow*>& all = ContextClickWindows();
    // Any earlier entry is taken out whether turning on or off, so a window turned on twice is
    // listed once and a single call removes it.
    all.erase(std::remove(all.begin(), all.end(), window), all.end());
    if (on && window)
        all.push_back(window);
}

namespace {

// Gives null for a null object and for one that is not a window, which is why each service below
// tests the result before using it.
VWindow* TaskWindow(VObject* object) { return dynamic_cast<VWindow*>(object); }

} // namespace

void InstallTaskWindowServices()
{
    WindowServices& w = TheWindowServices();
    w.toolboxWindowOf = [](VObject* object) -> TbWindow* {
        VWindow* view = TaskWindow(object);
        return view != nullptr ? view->GetToolboxWindow() : nullptr;
    };
    w.windowIsActive = [](VObject* object) {
        VWindow* view = TaskWindow(object);
        return view != nullptr && view->IsWindowActive();
    };
    w.windowSelect = [](VObject* object) {
        if (VWindow* view = TaskWindow(object); view != nullptr && view->GetToolboxWindow() != nullptr)
            ActivateProcessWindow(view->GetToolboxWindow(), false, false);
    };
    w.windowClick = [](VObject* object, const TbEventRecord& event) {
        VWindow* view = TaskWindow(object);
        if (view == nullptr || view->GetToolboxWindow() == nullptr)
            return;
        VClic click(event, view->GetToolboxWindow());
        // Only a press updates the click count; a release is dispatched without touching it. No
        // hit test is made here, as the caller has already chosen the window.
        if (event.what == kEventMouseDown) {
            click.SetTime(event.when != 0 ? event.when : TbTicksGet());
            click.UpdateClickCount();
        }
        view->DispatchClick(click);
    };
    w.windowMouseMoved = [](VObject* object, int16_t h, int16_t v) {
        VWindow* view = TaskWindow(object);
        if (view == nullptr || view->GetToolboxWindow() == nullptr)
            return;
        TbEventRecord moved {};
        moved.what = kEventNull;
        // The parameters come horizontal first but the point is stored vertical first, so they
        // change places here.
        moved.where = { v, h };
        moved.when = TbTicksGet();
        VClic click(moved, view->GetToolboxWindow());
        view->TrackMouse(click);
    };
    w.windowKey = [](VObject* object, const TbEventRecord& event) {
        if (VWindow* view = TaskWindow(object))
            view->KeyDown(event);
    };
    w.windowNotify = [](VObject* object, int32_t code) {
        if (VWindow* view = TaskWindow(object))
            view->Notify(view, code, 0);
    };
    w.windowZoom = [](VObject* object) {
        // The zoom is toggled only when the window says it can be; otherwise the request is
        // dropped.
        if (VWindow* view = TaskWindow(object); view != nullptr && view->CanToggleZoom())
            view->ToggleZoom();
    };
    w.windowDrawUpdate = [](VObject* object) {
        VWindow* view = TaskWindow(object);
        TbWindow* window = view != nullptr ? view->GetToolboxWindow() : nullptr;
        if (window == nullptr)
            return;
        // Follows the same pairing as the update case of ServeFrameworkWindowEvent: the update is
        // closed even if no painter could be had.
        BeginWindowUpdate(window);
        if (VPainter* painter = view->GetPainter()) {
            view->DrawAll(*painter);
            view->ReleasePainter();
        }
        EndWindowUpdate(window);
    };
    w.hideTips = [] {
        if (gTip != nullptr) {
            // The delay flag is cleared along with hiding the tip. With no tip object there is
            // nothing to do.
            gTip->SetDelayFlag(false);
            gTip->Hide();
        }
    };
    // A window a task's own loop serves becomes its process's: the scheduler routes its
    // events there and no longer to the program's loop.
    SetAttachWindowHook([](int32_t process, uint64_t address) {
        // The address has to be that of the VObject itself, because the integer is turned straight
        // back into a VObject pointer before the window type is checked.
        VWindow* view = TaskWindow(reinterpret_cast<VObject*>(uintptr_t(address)));
        TbWindow* window = view != nullptr ? view->GetToolboxWindow() : nullptr;
        // The owner is stored in 16 bits, so a process number outside 1 to 32767 is refused; 65537
        // would otherwise be cut down to 1, another process.
        if (window == nullptr || process <= 0 || process > 32767)
            return;
        // The result is dropped, as the call is made for its effect: it passes true where the
        // sizing code, which only reads an entry, passes false.
        GetProcessWindowEntry(window, true);
        SetWindowOwner(window, int16_t(process));
    });
}
