/*
 * Runs the database as an application of its own: a main window behind the others and the
 * process's menu bar, served by one loop until a leave or a quit is asked.
 * RunApplicationEnvironment sets this up, loops and undoes it; ServeEvent hands each event to the
 * handler of its kind, and menu choices from presses, keys and application events meet in
 * HandleApplicationMenuCommand. The handlers share gMain and gLeave, which have meaning only
 * during a run. StartApplicationEnvironment makes the run reachable through the menu bar services.
 */
#include "forms/windows/ApplicationEnvironment.h"
#include "forms/windows/ExecuteMethodDialog.h"

#include "app/ApplicationStart.h"
#include "app/ApplicationWindowLoop.h"
#include "app/DatabasePropertiesDialog.h"
#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/VSecurityManager.h"
#include "app/services/MenuBarServices.h"
#include "app/FrameWindow.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/MethodListDialog.h"
#include "forms/lists/MenuCommands.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/services/EntryServices.h"
#include "forms/windows/ToolBar.h"
#include "forms/windows/WindowKinds.h"
#include "language/services/InterpreterServices.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/ResourceData.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kDesignBar = 2;
constexpr int16_t kRuntimeBar = 1;
constexpr uint32_t kIdleTicks = 10;
constexpr ResType kBarPictureType = 0x4D455049; // 'MEPI'
constexpr int16_t kBarPictureBase = 500;
constexpr ResType kPictureType = 0x50494354; // 'PICT'
constexpr int16_t kOwnBackgroundPicture = 5002;
constexpr int16_t kLeaveKeyMessage = -60;
constexpr uint32_t kQuitEvent = 0x51554954;  // 'QUIT'
constexpr uint32_t kPrefsEvent = 0x50524546; // 'PREF'
constexpr uint32_t kExecuteMethodEvent = 0x4558454D; // 'EXEM'
// The standard actions an item without a method may stand for.
enum : int16_t {
    kItemShowClipboard = 23,
    kItemDesign = 24,
    kItemLeave = 25,
    kItemQuit = 27,
    kItemPreferences = 32,
};

bool gRunning = false;
// Set by the leave handler or the leave key and read only at the head of the loop, so the event
// being served is finished first. Each run clears it at its start.
bool gLeave = false;
TbWindow* gMain = nullptr;

// The main window's place, per user: top, left, bottom, right (16-bit words); a top
// below -4,999 stands for the zoomed window.
constexpr ResType kMainWindowPlaceType = 0x61707077; // 'appw'
// Written in place of the top, and low enough for the test below -4,999 on reading. A zoomed
// window's own top is therefore not kept, and it comes back with the default rectangle.
constexpr int16_t kZoomedMark = -20000;
constexpr int16_t kLeastSide = 30;

// The resource number is the user number negated, so user 3 has place -3 and users don't overwrite
// each other's; without a security manager it is -1.
int16_t PlaceId()
{
    VSecurityManager* m = TheSecurityManager();
    return int16_t(-(m ? m->CurrentUserNumber() : 1));
}

// The saved place when it shows on the desktop and is at least 30 pixels each way;
// else the default. `zoomed` tells a saved zoomed window.
TbRect RestoredMainWindowRect(bool* zoomed)
{
    *zoomed = false;
    int16_t saved[4] = {};
    const TbRect fallback = DefaultApplicationWindowRect();
    if (ReadResourceData(kMainWindowPlaceType, PlaceId(), saved, sizeof saved, true) != 0)
        return fallback;
    if (saved[0] < -4999) {
        *zoomed = true;
        return fallback;
    }
    TbRect r { saved[0], saved[1], saved[2], saved[3] };
    if (r.right - r.left < kLeastSide || r.bottom - r.top < kLeastSide)
        return fallback;
    const TbRect area = GetMainWindowContentRect();
    // Its title bar stays below the menu and tool bars and on the desktop.
    const int16_t highest = int16_t(area.top + kTbTitleBarHeight);
    // The whole rectangle is shifted, so the size stays: with a highest top of 60, a saved top of
    // 45 moves top and bottom down by 15. This comes before the test below, which must judge the
    // final place.
    if (r.top < highest)
        TbRectOffset(&r, 0, int16_t(highest - r.top));
    // More than 30 pixels must remain within reach at the sides. With the area's right edge at
    // 1000, a left of 970 falls back to the default and 969 is kept.
    if (r.left >= area.right - kLeastSide || r.right <= area.left + kLeastSide || r.top >= area.bottom - kLeastSide)
        return fallback;
    return r;
}

// Reads the live window, so it has to run before the window is disposed; without a window the
// earlier saved place stays.
void SaveMainWindowRect()
{
    if (!gMain)
        return;
    const TbRect& b = gMain->bounds;
    const int16_t saved[4] = { gMain->zoomed ? kZoomedMark : b.top, b.left, b.bottom, b.right };
    WriteResourceData(kMainWindowPlaceType, PlaceId(), saved, sizeof saved, true);
}

void LeaveFromItem() { gLeave = true; }

// The tool bar follows: the application's menus make its buttons while it runs.
void RefreshToolBar()
{
    if (ToolBar7Q* bar = ToolBar7Q::Current())
        bar->UpdateKind();
}

void ShowClipboard()
{
    if (TheEntryServices().ShowClipboard)
        TheEntryServices().ShowClipboard();
}

// An item without a method of its own: its standard action, where one serves here.
void PerformItemAction(int16_t action)
{
    switch (action) {
    case kItemShowClipboard: ShowClipboard(); break;
    case kItemDesign:
        if (HasDesignAccess() && gInterpreterServices.OpenDesignProcess)
            gInterpreterServices.OpenDesignProcess();
        break;
    case kItemPreferences: OpenDatabaseProperties(); break;
    default: break; // the editing actions need an entry's focus: none here
    }
}

TbWindow* EventWindow(const TbEventRecord& event) { return TbWindowFromId(event.message); }

void RedrawClipboard(TbWindow* clipboard)
{
    BeginWindowUpdate(clipboard);
    // The window is the program's, of no process: its kind's routine draws it.
    if (WindowKindHandlerProc draw = WindowKindHandler(clipboard))
        draw(clipboard, 0, kWindowMessageRedraw, nullptr, nullptr);
    EndWindowUpdate(clipboard);
    ValidateWindowRect(clipboard, clipboard->port.portRect);
}

// A press is matched in order: a handed-over command, the clipboard window, then the part of the
// window under the mouse. The order matters, since a handed-over choice must not be looked up as a
// point on the desktop.
void HandleMouseDown(const TbEventRecord& event)
{
    // A tool bar button's choice, or a command another process's window handed over.
    if (event.message == kToolBarChoiceMessage) {
        if (const int32_t command = MenuChoiceOfPress(event); command > 0)
            HandleApplicationMenuCommand(command);
        return;
    }
    TbWindow* under = nullptr;
    const int16_t part = TbWindowFindAtPoint(event.where, &under);
    // The clipboard window closes, moves, grows and zooms through its kind's routine.
    if (under && under == ClipboardWindow() && part != kTbInMenuBar) {
        TbEventRecord copy = event;
        if (part == kTbInGoAway)
            CloseClipboardWindow();
        else if (WindowKindHandlerProc handle = WindowKindHandler(under))
            handle(under, 0, kWindowMessageEvent, nullptr, &copy);
        return;
    }
    switch (part) {
    case kTbInMenuBar:
        if (const int32_t command = MenuChoiceOfPress(event); command > 0)
            HandleApplicationMenuCommand(command);
        return;
    case kTbInContent:
        // A press in a window behind only selects it and goes no further; the front window gets
        // the press itself. The main window's content takes no clicks and is not brought forward
        // by one.
        if (under && under != TbWindowGetFront() && under != gMain)
            SelectProcessWindow(under);
        else if (under && under != gMain)
            ServeFrameworkWindowEvent(event);
        return;
    case kTbInDrag:
        if (under == gMain) {
            const uint32_t moved = TbDragFollowMouse(event.where, TbDesktopRect());
            // The answer packs the vertical move in the high word and the horizontal in the low,
            // both signed; 0x80008000 means no move. 0x0005FFF6 moves the window 5 down and 10 to
            // the left.
            if (moved != 0x80008000u)
                TbWindowMove(gMain, int16_t(gMain->bounds.left + int16_t(moved & 0xFFFF)),
                             int16_t(gMain->bounds.top + int16_t(moved >> 16)), false);
            return;
        }
        ServeFrameworkWindowEvent(event);
        return;
    default:
        if (under != gMain)
            ServeFrameworkWindowEvent(event);
        return;
    }
}

// A Command key combination ends here even when no menu item matches, so the framework windows
// never see it from this handler.
void HandleKey(const TbEventRecord& event)
{
    if (event.modifiers & kModifierCommand) {
        const uint8_t c = uint8_t(event.message & 0xFF);
        // A letter typed with Control may arrive as its control character.
        if (const int32_t command = TbMenuKey(c >= 1 && c <= 26 ? uint8_t('A' + c - 1) : c); command > 0)
            HandleApplicationMenuCommand(command);
        return;
    }
    // The low word is read as signed, so 0xFFC4 is the -60 looked for. With design access the key
    // ends only this environment; without it the key asks the program to quit.
    if (int16_t(event.message & 0xFFFF) == kLeaveKeyMessage) {
        if (HasDesignAccess())
            gLeave = true;
        else
            PostQuitRequest();
        return;
    }
    ServeFrameworkWindowEvent(event);
}

void HandleApplicationEvent(const TbEventRecord& event)
{
    if (event.message == kQuitEvent) {
        // The event's point carries a 32-bit argument, v as the high word and h as the low: v 0
        // and h 1 give 1. The uint16_t casts keep a negative h from filling the high word with
        // ones.
        const uint32_t argument = uint32_t(uint16_t(event.where.v)) << 16 | uint16_t(event.where.h);
        // Either mark asks for a quit at once, passing over the application's own Quit item and
        // its method.
        if (argument == 1 || event.modifiers == 1) {
            PostQuitRequest();
            return;
        }
        // The application's own Quit item when it has one, so its method runs.
        if (const int32_t command = FindQuitCommand(true))
            HandleApplicationMenuCommand(command);
        else
            PostQuitRequest();
        return;
    }
    if (event.message == kPrefsEvent) {
        // Unlike Quit there is no substitute: without a preferences item the event is dropped.
        if (const int32_t command = FindPreferencesCommand(true))
            HandleApplicationMenuCommand(command);
        return;
    }
    // Execute Method without a method named: its own dialog chooses one.
    const uint32_t data = uint32_t(uint16_t(event.where.v)) << 16 | uint16_t(event.where.h);
    if (event.message == kExecuteMethodEvent && data == 0) {
        ShowExecuteMethodDialog();
        if (gMain)
            InvalidateWindowRect(gMain, gMain->port.portRect);
        return;
    }
    if (TheMenuBarServices().namedMethodEvent && TheMenuBarServices().namedMethodEvent(event))
        return;
    ServeApplicationEvent(event);
}

void ServeEvent(const TbEventRecord& event)
{
    // The program's own windows (the design windows, the runtime explorer) and the open
    // dialogs take their events first; the main window's updates are this loop's.
    const bool mainUpdate = event.what == kEventUpdate && EventWindow(event) == gMain;
    if (!mainUpdate && event.what != kEventApplication) {
        if (TheMenuBarServices().ownWindowEvent && TheMenuBarServices().ownWindowEvent(event))
            return;
        TbEventRecord copy = event;
        // Tool bar choices skip the dialogs so that they reach HandleMouseDown. The dialogs get a
        // copy, and whatever they change in it does not reach the switch below.
        if (event.message != kToolBarChoiceMessage && HandleEventOutsideDialog(&copy))
            return;
    }
    switch (event.what) {
    case kEventMouseDown: HandleMouseDown(event); break;
    case kEventKeyDown:
    case kEventAutoKey: HandleKey(event); break;
    case kEventUpdate:
        if (EventWindow(event) == gMain) {
            BeginWindowUpdate(gMain);
            DrawApplicationBackground(gMain);
            EndWindowUpdate(gMain);
            ValidateWindowRect(gMain, gMain->port.portRect);
        } else if (TbWindow* clipboard = ClipboardWindow(); clipboard && EventWindow(event) == clipboard) {
            RedrawClipboard(clipboard);
        } else {
            ServeFrameworkWindowEvent(event);
        }
        break;
    case 8: break;
    case kEventApplication: HandleApplicationEvent(event); break;
    default: ServeFrameworkWindowEvent(event); break;
    }
}

} // namespace

bool ApplicationEnvironmentRunning() { return gRunning; }

// Can be null during a run too, when the window could not be made; the loop goes on without it.
TbWindow* ApplicationMainWindow() { return gRunning ? gMain : nullptr; }

// Insets the content area and leaves room for the title bar. A content area from 0 to 1200 across
// gives left 2 and right 1196; one only 20 wide gives 2 to 32, since each side is kept at 30 or
// more.
TbRect DefaultApplicationWindowRect()
{
    TbRect r = GetMainWindowContentRect();
    r.left = int16_t(r.left + 2);
    r.top = int16_t(r.top + 3 + kTbTitleBarHeight);
    r.right = int16_t(std::max<int>(r.left + 30, r.right - 4));
    r.bottom = int16_t(std::max<int>(r.top + 30, r.bottom - 5));
    return r;
}

void DrawApplicationBackground(TbWindow* window)
{
    if (!window)
        return;
    PortSetter port(&window->port);
    const TbRect area = window->port.portRect;
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(area);
    const int16_t bar = CurrentMenuState().processBar;
    // Bar 3 looks for picture 503. A missing picture, or one under 10 bytes, gives way to the
    // program's own, and if that fails too the window stays white.
    Handle picture = bar > 0 ? PseudoGetResource(kBarPictureType, int16_t(bar + kBarPictureBase), true) : nullptr;
    if (!picture || !*picture || TbHandleGetSize(picture) < 10)
        picture = TbResourceGet(kPictureType, kOwnBackgroundPicture);
    if (!picture || !*picture || TbHandleGetSize(picture) < 10)
        return;
    const TbRect own = PictureFrameOf(picture);
    const int16_t w = int16_t(own.right - own.left), h = int16_t(own.bottom - own.top);
    TbRect frame;
    frame.left = int16_t((area.left + area.right - w) / 2);
    // Centred at its own size, without scaling: 200 wide in an area of 0 to 1200 goes from 500 to
    // 700. A picture 1400 wide starts at -100 and loses 100 on both sides.
    frame.top = int16_t((area.top + area.bottom - h) / 2);
    frame.right = int16_t(frame.left + w);
    frame.bottom = int16_t(frame.top + h);
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbPictureDraw(picture, frame);
}

// Recomputed on every pass of the loop, because any event may change the front window or the
// access rights that the states depend on.
void UpdateApplicationItemStates()
{
    if (!gMain || !gMain->visible)
        return;
    TbMenuHighlight(0);
    uint8_t states[34];
    // The table is indexed by action number. Entries not set below keep 255, apart from 0 for off
    // and 1 for on.
    std::memset(states, 255, sizeof states);
    const bool mainInFront = FrontDocumentWindow() == gMain;
    // With the main window in front there is no text or selection to edit, so the editing actions
    // go off; any other front window turns them on.
    const uint8_t editing = mainInFront ? 0 : 1;
    for (int a = 1; a <= 21; ++a)
        if (a != 17)
            states[a] = editing;
    states[31] = editing;
    if (TbMenu* edit = TbMenuFindById(kSystemEditMenuId)) {
        // The system's Edit menu follows the same rule for items 3 to 6. The counts are checked
        // because the menu may be shorter; item 9 stays on, being the one that shows the
        // clipboard.
        for (int16_t item = 3; item <= 6 && item <= TbMenuItemCount(edit); ++item)
            mainInFront ? TbMenuItemDisable(edit, item) : TbMenuItemEnable(edit, item);
        TbMenuItemDisable(edit, 1);
        if (TbMenuItemCount(edit) >= 7)
            TbMenuItemDisable(edit, 7);
        if (TbMenuItemCount(edit) >= 9)
            TbMenuItemEnable(edit, 9);
    }
    states[kItemShowClipboard] = 1;
    states[30] = 0;
    states[kItemDesign] = HasDesignAccess() ? 1 : 0;
    states[kItemLeave] = CurrentProcessNumber() <= 1 && HasDesignAccess() ? 1 : 0;
    states[26] = 1;
    ApplyActionStatesToShownMenus(states);
}

void HandleApplicationMenuCommand(int32_t command)
{
    TbMenuHighlight(0);
    // The menu's id is in the high word and the item in the low: 0x06A50009 is menu 1701, item 9.
    // A zero menu means nothing was chosen.
    const int16_t menu = int16_t(command >> 16), item = int16_t(command & 0xFFFF);
    if (menu == 0)
        return;
    StoredMenuItem stored;
    bool found = false;
    if (FindApplicationItem(command, &stored, &found)) {
        // The item's method comes first; the standard action serves only when no method ran and
        // the item was really found.
        if (!RunApplicationMenuCommand(command) && found)
            PerformItemAction(stored.action);
        if (gMain)
            InvalidateWindowRect(gMain, gMain->port.portRect);
        return;
    }
    // The system's Edit menu shows the clipboard; its other items have nothing to act
    // on here.
    if (menu == kSystemEditMenuId || menu == 1701) {
        if (item == 9)
            ShowClipboard();
        return;
    }
    RunMenuCommand(command);
}

void RunApplicationEnvironment()
{
    // A second call during a run would overwrite gMain and gLeave, so it returns. Both early
    // returns come before any state is changed and leave nothing to undo.
    if (gRunning)
        return;
    if (StructureMenuBarCount() == 0) {
        AlertDialogText("The database has no menu bars to run as its application.");
        return;
    }
    gRunning = true;
    gLeave = false;
    SetApplicationLeaveHandler(LeaveFromItem);
    // The tool bar first: the main window's place is measured below it.
    RefreshToolBar();
    SetNextWindowKind(kWindowKindDocument);
    static const uint8_t kTitle[] = "\013Application";
    // Behind every other window, where it was the last time.
    bool zoomed = false;
    const TbRect place = RestoredMainWindowRect(&zoomed);
    // The window may be null, hence the tests of gMain throughout the run.
    gMain = TbWindowNew(place, kTitle, true, false, false, 0, false);
    if (gMain)
        gMain->zoomed = zoomed;
    SetMenuUserEnvironment(false);
    int16_t scrapSeen = TbScrapInfo();
    ProcessMenuState& menus = CurrentMenuState();
    // A process with no bar of its own yet gets bar 1, which must be chosen before the bar is
    // installed.
    if (menus.processBar == 0)
        SetProcessMenuBarNumber(1);
    InstallProcessMenuBar();
    if (gMain)
        InvalidateWindowRect(gMain, gMain->port.portRect);
    UpdateApplicationItemStates();
    while (!gLeave && !ApplicationQuitAsked()) {
        if (gMain)
            TbPortSetCurrent(&gMain->port);
        TbEventRecord event {};
        // Both tests must pass; an idle pass without an event goes to the tool bar instead.
        if (NextProcessEvent(kEveryEvent, &event, kIdleTicks) == 257 && event.what != kEventNull) {
            ServeEvent(event);
        } else if (TheMenuBarServices().toolBarIdle) {
            TheMenuBarServices().toolBarIdle();
        }
        // The clipboard window shows what the clipboard holds now; its update has no
        // owner's loop to come through but this one.
        if (TbScrapInfo() != scrapSeen) {
            scrapSeen = TbScrapInfo();
            if (ClipboardWindow())
                RefreshClipboardWindow();
        }
        if (TbWindow* clipboard = ClipboardWindow(); clipboard && FindUpdateNode(clipboard))
            RedrawClipboard(clipboard);
        UpdateApplicationItemStates();
    }
    // The leave handler goes first, so no item can set gLeave once the loop is over.
    SetApplicationLeaveHandler(nullptr);
    SetMenuUserEnvironment(true);
    RemoveProcessMenuBars();
    // When the program is quitting no other menu bar is put up.
    if (!ApplicationQuitAsked())
        InstallMenuBar(HasDesignAccess() ? kDesignBar : kRuntimeBar);
    if (TheMenuBarServices().rebuildWindowsMenu)
        TheMenuBarServices().rebuildWindowsMenu();
    // The place is saved while the window still exists. gMain is cleared right after the disposal,
    // and the tool bar is refreshed last, when gRunning is already false.
    SaveMainWindowRect();
    if (gMain)
        HideAndDisposeWindow(gMain);
    gMain = nullptr;
    gRunning = false;
    RefreshToolBar();
}

void StartApplicationEnvironment() { TheMenuBarServices().runApplicationEnvironment = RunApplicationEnvironment; }

void StopApplicationEnvironment()
{
    // Clears the entry only while it is still this one, so a routine installed by someone else
    // since then stays.
    if (TheMenuBarServices().runApplicationEnvironment == RunApplicationEnvironment)
        TheMenuBarServices().runApplicationEnvironment = nullptr;
}
