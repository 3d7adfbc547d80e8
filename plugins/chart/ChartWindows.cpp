/*
 * Turns a chart document into an editable window and back again. Entry saves the document's port,
 * rectangles, offsets, kind and menu bar before replacing them, and leaving puts those values
 * back, so the two must run as a pair. Between them a loop fetches events through the host and
 * passes them to handlers, which reach the view through the document hooks. The editLoop flag is
 * the shared stop signal: the close box and a failed event call clear it. The window is kept as an
 * id and looked up again on use, so code after an event copes with it being gone.
 */
#include "plugins/chart/ChartWindows.h"

#include "app/services/MenuBarServices.h"
#include "framework/windows/VMenuBar.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartUtilities.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Palettes.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t kFileMenu = 2;
constexpr int16_t kViewMenuNumber = 18;
// A string list: item 1 is the text of File item 14 in the area, item 2 its text while a chart
// window is open.
constexpr int16_t kFileMenuEnds = 14506;
// Item 1 of this list is the stem that ChartSetDocumentTitle numbers for charts without a name.
constexpr int16_t kUntitledList = 14512;
// The loop's sleep while it lets the host run its other work.
constexpr int32_t kLoopSleepTicks = 2;

ChartDocumentHooks& Hooks() { return TheChartDocumentHooks(); }

// Finds the handle value of a document by walking the linked list and comparing addresses. The
// answer is 0 when the document is not in the list, and the cap of 1 << 20 steps ends the walk
// even if the links form a circle.
int32_t HandleOf(const ChartDocument& doc)
{
    const ChartGlobals* g = TheChartGlobals();
    for (int32_t at = g != nullptr ? g->documents : 0, steps = 0; at != 0 && steps < 1 << 20; ++steps) {
        const ChartDocument* d = ChartDocumentOf(at);
        if (d == &doc)
            return at;
        at = d != nullptr ? d->next : 0;
    }
    return 0;
}

// Remembers the current port and sets it again when the scope ends, so early returns need no
// cleanup. Copying is barred because a copy would set the port a second time, at another moment.
class PortKeeper {
public:
    PortKeeper() : fPort(TbPortCurrent()) {}
    ~PortKeeper() { TbPortSetCurrent(fPort); }
    PortKeeper(const PortKeeper&) = delete;
    PortKeeper& operator=(const PortKeeper&) = delete;

private:
    TbPort* fPort;
};

void DrawWindow(ChartDocument& doc)
{
    TbWindow* w = ChartWindowOf(doc);
    if (w == nullptr)
        return;
    // Declared before the port is switched; the other way round it would remember the window's
    // port and restore that.
    PortKeeper keep;
    TbPortSetCurrent(&w->port);
    TbClipSetRect(w->port.portRect);
    ChartDrawArea(doc);
}

// The view set for the window's port: the port rectangle is the area, the content and
// what is visible.
void FitToWindow(ChartDocument& doc)
{
    TbWindow* w = ChartWindowOf(doc);
    if (w == nullptr)
        return;
    // From here the document draws in the window. The values overwritten are the ones
    // ChartEnterWindow has saved, so on entry this may run only after the saving.
    doc.port = &w->port;
    doc.areaRect = w->port.portRect;
    doc.contentRect = w->port.portRect;
    doc.visibleBounds = w->port.portRect;
    ChartSetWindowOffset(doc, w->port.portRect.left, w->port.portRect.top);
    if (Hooks().LayOut != nullptr) {
        // The layout hook works in the current port, so the window's port is current for the call
        // and the former one comes back afterwards.
        PortKeeper keep;
        TbPortSetCurrent(&w->port);
        Hooks().LayOut(doc);
    }
}

void SetMenuItemText(int16_t menu, int16_t item, int16_t textItem)
{
    TbMenu* m = ChartMenuOf(menu);
    if (m == nullptr)
        return;
    Str255 text = {};
    TbStringListGetItem(text, kFileMenuEnds, textItem);
    // An empty string, as from a missing list item, leaves the item's present text alone.
    if (text[0] != 0)
        TbMenuItemSetText(m, item, text);
}

// Command keys in upper case while the chart's menus are the program's, in lower case
// again in the area (submenu items and items without key stay).
void CaseMenuKeys(bool upper)
{
    // Nothing is remembered between the two directions: letters are shifted by 32 within their
    // range, so 's' (115) becomes 'S' (83) and later 's' again. The menus are therefore expected
    // to hold lower case keys in the area. Digits and signs lie outside both ranges and pass
    // unchanged.
    for (int16_t m = 1; m <= kChartMenuCount; ++m)
        if (TbMenu* menu = ChartMenuOf(m))
            for (TbMenuItem& item : menu->items) {
                if (item.key == 0 || item.key == kTbMenuKeySubmenu)
                    continue;
                if (upper && item.key >= 'a' && item.key <= 'z')
                    item.key = uint8_t(item.key - 32);
                else if (!upper && item.key >= 'A' && item.key <= 'Z')
                    item.key = uint8_t(item.key + 32);
            }
}

// In the program's bar the menus draw as standard text menus, but for the pattern and
// line width palettes, and the colour palettes on screens of 8 bits or more.
void StandardMenuDefinitions()
{
    const ChartGlobals* g = TheChartGlobals();
    const bool colourPalettes = g != nullptr && g->hasColour && g->screenDepth >= 8;
    for (int16_t m = 1; m <= kChartMenuCount; ++m) {
        TbMenu* menu = ChartMenuOf(m);
        // Menus 19, 21 and 23 keep their own definitions on any screen; 11, 20 and 22 below keep
        // theirs only when colourPalettes is true.
        if (menu == nullptr || m == 19 || m == 21 || m == 23)
            continue;
        if (colourPalettes && (m == 11 || m == 20 || m == 22))
            continue;
        TbMenuSetDefinition(menu, nullptr);
        // Measured after the definition is set, because a menu's size depends on how it draws.
        TbMenuMeasure(menu);
    }
}

// The submenus in the program's bar while a chart window is open.
std::vector<ChartInsertedSubmenu>& WindowSubmenus()
{
    // One list for the whole program, not one per document. InstallChartMenuBar fills it and
    // RemoveChartMenuBar hands the same list back to have those submenus taken out.
    static std::vector<ChartInsertedSubmenu> inserted;
    return inserted;
}

void InstallChartMenuBar(ChartDocument& doc)
{
    StandardMenuDefinitions();
    CaseMenuKeys(true);
    // The bar in use is noted before the new one becomes current, since RemoveChartMenuBar returns
    // to it.
    doc.menuBarBeforeWindow = TbMenuBarGetCurrent();
    doc.windowMenuBar = TbMenuListNew();
    // Without a new list the present bar stays current. The removal still works then: it sets the
    // noted bar again and skips the disposal.
    if (doc.windowMenuBar == nullptr)
        return;
    TbMenuBarSetCurrent(doc.windowMenuBar);
    // Menus 1 to 7 are the titles in the bar; inserting before 0 puts each at the end, which keeps
    // them in number order. Their submenus follow in a second pass, once the titles are in.
    for (int16_t m = 1; m <= 7; ++m)
        if (TbMenu* menu = ChartMenuOf(m))
            TbMenuInsert(menu, 0);
    for (int16_t m = 1; m <= 7; ++m)
        ChartInsertSubmenus(ChartMenuOf(m), &WindowSubmenus());
    SetMenuItemText(kFileMenu, 14, 2);
    if (TbMenu* view = ChartMenuOf(kViewMenuNumber))
        TbMenuItemDisable(view, 1);
    TbMenuBarDraw();
}

// Undoes InstallChartMenuBar. The submenus are taken out while the window's bar is still current,
// then the old bar is set, and only then is the window's list disposed, so the current bar is at
// no moment a disposed one.
void RemoveChartMenuBar(ChartDocument& doc)
{
    TbMenuHighlight(0);
    ChartRemoveSubmenus(&WindowSubmenus());
    // The earlier bar may have been disposed while the window was open, so it is checked before
    // use; null is set in its place.
    if (doc.menuBarBeforeWindow != nullptr && TbMenuListIsLive(doc.menuBarBeforeWindow))
        TbMenuBarSetCurrent(doc.menuBarBeforeWindow);
    else
        TbMenuBarSetCurrent(nullptr);
    if (doc.windowMenuBar != nullptr)
        TbMenuListDispose(doc.windowMenuBar);
    doc.windowMenuBar = nullptr;
    doc.menuBarBeforeWindow = nullptr;
    CaseMenuKeys(false);
    SetMenuItemText(kFileMenu, 14, 1);
    if (TbMenu* view = ChartMenuOf(kViewMenuNumber))
        TbMenuItemEnable(view, 1);
    TbMenuBarDraw();
}

// The process's other visible windows are hidden while the chart window is open; the
// windows of other processes stay.
void HideOtherWindows(ChartDocument& doc, TbWindow* mine)
{
    int32_t current = 0;
    const bool knowsProcess = ChartHostCurrentProcess(&current) == 0;
    std::vector<uint32_t> hidden;
    // Ids are gathered first and the windows hidden afterwards, so that hiding cannot disturb the
    // list while it is being walked.
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next) {
        if (w == mine || !w->visible || w->neverFront)
            continue;
        int32_t process = 0;
        // A window whose process cannot be told is treated as foreign and stays visible.
        if (!knowsProcess || ChartHostWindowProcess(int32_t(w->id), &process) != 0 || process != current)
            continue;
        hidden.push_back(w->id);
    }
    for (uint32_t id : hidden)
        TbWindowHide(TbWindowFromId(id));
    // The record for ShowHiddenWindows: a 16-bit count, then a 4-byte id per window from front to
    // back. Three hidden windows take 2 + 4 * 3 = 14 bytes.
    Handle list = ChartNewHandle(int32_t(2 + 4 * hidden.size()));
    if (list == nullptr)
        return;
    const int16_t count = int16_t(hidden.size());
    std::memcpy(*list, &count, 2);
    for (size_t i = 0; i < hidden.size(); ++i)
        std::memcpy(*list + 2 + 4 * i, &hidden[i], 4);
    doc.hiddenWindows = ChartHandleValue(list);
}

void ShowHiddenWindows(ChartDocument& doc)
{
    Handle list = ChartHandleOf(doc.hiddenWindows);
    // Cleared before the windows are shown, so a second call finds no list and does nothing.
    doc.hiddenWindows = 0;
    if (!ChartIsValidHandle(list) || TbHandleGetSize(list) < 2)
        return;
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    // The count is held to what the handle has room for: with 14 bytes a stored 5 becomes (14 - 2)
    // / 4 = 3, and no id is read past the end.
    count = int16_t(std::clamp<int32_t>(count, 0, (TbHandleGetSize(list) - 2) / 4));
    // Shown again in their order, the front one last so that it ends in front.
    for (int16_t i = int16_t(count - 1); i >= 0; --i) {
        uint32_t id = 0;
        std::memcpy(&id, *list + 2 + 4 * i, 4);
        // Ids are looked up again because a window may have been closed in the meantime; such a
        // one is passed over.
        if (TbWindow* w = TbWindowFromId(id); w != nullptr && TbWindowIsListed(w)) {
            TbWindowShow(w);
            TbWindowSelect(w);
        }
    }
    ChartDisposeHandle(list);
}

int16_t FrontKind()
{
    // The answer is 0 when no window is in front.
    TbWindow* front = TbWindowGetFront();
    return front != nullptr ? front->kind : int16_t(0);
}

// A press on one of the window's boxes counts where it is let go; without a mouse to
// follow, where it began.
bool ReleasedInPart(TbWindow* w, TbPoint where, int16_t part)
{
    TbPoint up = where;
    if (!TbEventQueuedMouseUp(&up))
        up = where;
    TbWindow* hit = nullptr;
    // Both the part and the window must match, so letting go over the same box of another window
    // does not count.
    return TbWindowFindAtPoint(up, &hit) == part && hit == w;
}

void ClickContent(ChartDocument& doc, TbWindow* w, const TbEventRecord& event)
{
    // A click in a window behind others brings it to the front and ends there; the view does not
    // get that click.
    if (TbWindowGetFront() != w) {
        TbWindowSelect(w);
        return;
    }
    if (!ChartIsEditable(doc) || Hooks().ClickView == nullptr)
        return;
    PortKeeper keep;
    // The conversion to local coordinates goes by the current port, so the window's port must be
    // set first.
    TbPortSetCurrent(&w->port);
    TbPoint local = event.where;
    TbPortGlobalToLocal(&local);
    SqAreaEvent click {};
    click.what = kSqAreaClick;
    click.message = int32_t(event.message);
    click.when = int32_t(event.when);
    click.whereV = local.v;
    click.whereH = local.h;
    click.modifiers = int16_t(event.modifiers);
    // Destroyed before keep, as scope ends in reverse order: the clip is put back while the
    // window's port is still current, and then the port.
    ChartClipKeeper clip;
    TbClipSetRect(doc.drawRect);
    Hooks().ClickView(doc, click);
}

void RunBarChoice(ChartDocument& doc, int32_t choice)
{
    // A choice carries the menu id in the high word and the item in the low word: 0x00120003 is
    // item 3 of the menu with id 18. Zero means that nothing was chosen.
    const int16_t id = int16_t(choice >> 16), item = int16_t(choice & 0xFFFF);
    const int16_t menu = ChartMenuNumberOfId(id);
    // An id that is not one of the chart's menus gives a number outside 1 to kChartMenuCount, and
    // the choice is dropped.
    if (choice != 0 && menu >= 1 && menu <= kChartMenuCount && item > 0) {
        PortKeeper keep;
        if (TbWindow* w = ChartWindowOf(doc))
            TbPortSetCurrent(&w->port);
        if (Hooks().RunMenuCommand != nullptr)
            Hooks().RunMenuCommand(doc, menu, item);
        // What the choice changed is shown at once.
        DrawWindow(doc);
    }
    // Outside the test above, so the title's highlight also goes off when no item was chosen.
    TbMenuHighlight(0);
}

// Runs a whole editing session and returns when it is over. The caller sets editLoop beforehand;
// entering does not set it, and with the flag clear the loop ends at once. ChartLeaveWindow runs
// however the loop ended, since it restores the document.
void EditInWindow(ChartDocument& doc)
{
    if (!ChartEnterWindow(doc)) {
        doc.editLoop = 0;
        return;
    }
    ChartWindowEventLoop(doc);
    ChartLeaveWindow(doc);
}

} // namespace

TbWindow* ChartWindowOf(const ChartDocument& doc)
{
    if (doc.chartWindow == 0)
        return nullptr;
    // The document holds an id instead of a pointer. A window that was disposed or taken off the
    // list gives null here, which callers treat as having no window.
    TbWindow* w = TbWindowFromId(uint32_t(doc.chartWindow));
    return w != nullptr && TbWindowIsListed(w) ? w : nullptr;
}

TbPoint ChartLimitWindowSize(int16_t width, int16_t height)
{
    const TbRect desk = TbDesktopRect();
    // The upper limit is raised to the minimum where needed, because std::clamp requires its
    // limits in order. A desktop 200 wide gives a maximum of 300, so the width is then exactly
    // 300.
    const int16_t maxWidth = std::max<int16_t>(kChartWindowMinWidth, int16_t(desk.right - desk.left));
    const int16_t maxHeight = std::max<int16_t>(kChartWindowMinHeight, int16_t(desk.bottom - desk.top));
    return TbPoint { std::clamp<int16_t>(height, kChartWindowMinHeight, maxHeight),
        std::clamp<int16_t>(width, kChartWindowMinWidth, maxWidth) };
}

void ChartResizeWindow(ChartDocument& doc, int16_t width, int16_t height)
{
    TbWindow* w = ChartWindowOf(doc);
    if (w == nullptr)
        return;
    const TbPoint size = ChartLimitWindowSize(width, height);
    // When the window reports no resize, the layout and the drawing are left as they are.
    if (!TbWindowResize(w, size.h, size.v, true))
        return;
    FitToWindow(doc);
    DrawWindow(doc);
}

void ChartZoomWindow(ChartDocument& doc)
{
    TbWindow* w = ChartWindowOf(doc);
    if (w == nullptr)
        return;
    TbRect target;
    // An empty unzoomedBounds means not zoomed, so the rectangle serves as the flag too. It is
    // emptied on the way back, which makes the next zoom go out again. A resize by the grow box
    // leaves it set, so a zoom after that still returns to the earlier bounds.
    if (!TbRectIsEmpty(doc.unzoomedBounds)) {
        target = doc.unzoomedBounds;
        doc.unzoomedBounds = TbRect {};
    } else {
        doc.unzoomedBounds = w->bounds;
        // The standard state: the screen inset by 3, below the menu bar and the title.
        target = TbDesktopRect();
        TbRectInset(&target, 3, 3);
        target.top = int16_t(target.top + kTbMenuBarHeight + kTbTitleBarHeight);
    }
    TbWindowMove(w, target.left, target.top, false);
    // The size passes the usual limits here, and this call also lays out and redraws the chart.
    ChartResizeWindow(doc, int16_t(target.right - target.left), int16_t(target.bottom - target.top));
}

bool ChartEnterWindow(ChartDocument& doc)
{
    // Answering early also protects the saved values: a second pass would store the window's port
    // and rectangles over those of the area.
    if (ChartWindowOf(doc) != nullptr)
        return true;
    const int32_t handle = HandleOf(doc);
    // The window over the host's front window, below the menu bar, inset by 10.
    TbRect r = TbDesktopRect();
    if (TbWindow* front = TbWindowGetFront())
        r = front->bounds;
    // With a shift of 25, a front window at top 0, left 0, bottom 400, right 600 gets top 25,
    // moves down 12 to 37 and 412, and after the inset is 47, 10, 402, 590: a window 580 wide and
    // 355 high.
    const int16_t shift = int16_t(kTbMenuBarHeight + 5);
    r.top = int16_t(r.top + shift);
    TbRectOffset(&r, 0, int16_t(shift / 2));
    TbRectInset(&r, 10, 10);
    const TbPoint size = ChartLimitWindowSize(int16_t(r.right - r.left), int16_t(r.bottom - r.top));
    r.right = int16_t(r.left + size.h);
    r.bottom = int16_t(r.top + size.v);
    Str255 title = {};
    ChartStrCopy(doc.title[0] != 0 ? doc.title : doc.areaName, title, 255);
    TbWindow* w = TbWindowNew(r, title, false, true, true, handle);
    // No field of the document has been written up to this point, so a failure needs no undoing.
    if (w == nullptr)
        return false;
    w->kind = kChartWindowKind;
    w->growBox = true;
    if (const ChartGlobals* g = TheChartGlobals(); g != nullptr && g->usePalette && g->palette != 0)
        TbPaletteSetWindow(w, ChartHandleOf(g->palette));

    // The earlier state is noted first, because ChartLeaveWindow deactivates the document again
    // only if it was inactive here.
    doc.activeBeforeWindow = doc.active;
    if (!doc.active)
        ChartSetActive(doc, true);
    doc.kindBeforeWindow = doc.kind;
    doc.kind = kChartDocWindowMenuBar;
    // The bar is the program's now: the system's font and size.
    if (ChartGlobals* g = TheChartGlobals()) {
        g->menuBarStyle[1] = 0;
        g->menuBarStyle[2] = 0;
    }
    InstallChartMenuBar(doc);
    // Port, area and offsets are saved before FitToWindow replaces them with the window's.
    doc.portBeforeWindow = doc.port;
    doc.areaRectBeforeWindow = doc.areaRect;
    doc.offsetBeforeWindowH = doc.settings.windowOffsetH;
    doc.offsetBeforeWindowV = doc.settings.windowOffsetV;
    doc.unzoomedBounds = TbRect {};
    // Must be set before FitToWindow, which finds the window through this id and would do nothing
    // without it.
    doc.chartWindow = int32_t(w->id);
    FitToWindow(doc);
    doc.lastFrontKind = 0;
    ChartEnableMenusForWindow(doc, kChartWindowKind);
    HideOtherWindows(doc, w);
    // Shown after the bar, the layout and the hiding of the others are done.
    TbWindowShow(w);
    TbWindowSelect(w);
    DrawWindow(doc);
    return true;
}

void ChartLeaveWindow(ChartDocument& doc)
{
    TbWindow* w = ChartWindowOf(doc);
    // Restored first because the layout, drawing and storing below choose by the area's kind.
    doc.kind = doc.kindBeforeWindow;
    RemoveChartMenuBar(doc);
    // The area's own bar again: the application font at 12.
    if (ChartGlobals* g = TheChartGlobals()) {
        g->menuBarStyle[1] = kTbFontApplication;
        g->menuBarStyle[2] = 12;
    }
    // The window's port goes with it: a document still drawing there gets the port it
    // had before, or none.
    const TbPort* windowPort = w != nullptr ? &w->port : nullptr;
    if (w != nullptr) {
        TbWindowHide(w);
        TbPaletteSetWindow(w, nullptr);
        TbWindowDispose(w);
    }
    doc.chartWindow = 0;
    doc.editLoop = 0;
    // A saved port is taken back in any case. With none saved, a document still pointing at the
    // window's port gets null, while one that has since been given another port keeps it.
    if (doc.portBeforeWindow != nullptr || (windowPort != nullptr && doc.port == windowPort))
        doc.port = doc.portBeforeWindow;
    doc.portBeforeWindow = nullptr;
    doc.areaRect = doc.areaRectBeforeWindow;
    ChartSetWindowOffset(doc, doc.offsetBeforeWindowH, doc.offsetBeforeWindowV);
    doc.lastFrontKind = 0;
    {
        PortKeeper keep;
        if (doc.port != nullptr && doc.port->isOpen)
            TbPortSetCurrent(doc.port);
        // A reduced area is laid out at the smallest chart size from its corner.
        if (doc.kind == kChartDocReduced) {
            // The area is enlarged only for the layout call: a corner at top 40, left 60 gives
            // bottom 190 and right 360. The true rectangle is set again right after it.
            doc.areaRect.bottom = int16_t(doc.areaRect.top + kChartWindowMinHeight);
            doc.areaRect.right = int16_t(doc.areaRect.left + kChartWindowMinWidth);
        }
        doc.contentRect = doc.areaRect;
        if (Hooks().LayOut != nullptr)
            Hooks().LayOut(doc);
        doc.areaRect = doc.areaRectBeforeWindow;
    }
    const bool wasActiveFull = doc.activeBeforeWindow && doc.kind == kChartDocFull;
    if (!doc.activeBeforeWindow)
        ChartSetActive(doc, false);
    // The hidden windows return once the chart's window is gone and before the area is drawn.
    ShowHiddenWindows(doc);
    if (doc.port != nullptr && doc.port->isOpen) {
        PortKeeper keep;
        TbPortSetCurrent(doc.port);
        ChartClipKeeper clip;
        TbClipSetRect(doc.port->portRect);
        if (doc.kind == kChartDocFull)
            ChartDrawArea(doc);
    }
    // A document that was active at full size before the window is still active now, so nothing is
    // stored for it at this point; the others store what is pending.
    if (!wasActiveFull && Hooks().StoreToFieldIfPending != nullptr)
        Hooks().StoreToFieldIfPending(doc);
}

TbRect ChartWindowCursorRect(const ChartDocument& doc)
{
    TbWindow* w = ChartWindowOf(doc);
    if (w == nullptr)
        return TbRect {};
    TbRect r = doc.drawRect;
    TbRect content = w->port.portRect;
    // Both rectangles are in the window's local coordinates here; a drawing scrolled wholly out of
    // the window gives an empty answer.
    if (!TbRectIntersect(r, content, &r))
        return TbRect {};
    TbPoint topLeft { r.top, r.left }, bottomRight { r.bottom, r.right };
    PortKeeper keep;
    TbPortSetCurrent(&w->port);
    TbPortLocalToGlobal(&topLeft);
    TbPortLocalToGlobal(&bottomRight);
    return TbRect { topLeft.v, topLeft.h, bottomRight.v, bottomRight.h };
}

void ChartWindowAdjustCursor(ChartDocument& doc, TbPoint where)
{
    TbWindow* w = ChartWindowOf(doc);
    // Over the drawing of the chart window in front the view chooses; elsewhere the arrow.
    if (w != nullptr && TbWindowGetFront() == w && TbPointInRect(where, ChartWindowCursorRect(doc)) &&
        Hooks().SetCursor != nullptr) {
        PortKeeper keep;
        TbPortSetCurrent(&w->port);
        // The point is tested in global coordinates, as ChartWindowCursorRect answers them, but
        // the hook gets a local one.
        TbPoint local = where;
        TbPortGlobalToLocal(&local);
        Hooks().SetCursor(doc, local);
        return;
    }
    TbCursorSetNumbered(0);
}

int32_t ChartWindowSleepTicks(const ChartDocument& doc)
{
    // Rulers follow the mouse; a caret blinks; otherwise nothing wakes the loop early.
    if (doc.settings.showRulerH || doc.settings.showRulerV)
        return 0;
    if (doc.editedText != 0)
        return int32_t(kTbCaretTicks / 2);
    return kLoopSleepTicks;
}

void ChartWindowEventLoop(ChartDocument& doc)
{
    const int32_t handle = HandleOf(doc);
    // The window is checked on each pass as well as the flag, because handling an event may have
    // removed it.
    while (doc.editLoop && ChartWindowOf(doc) != nullptr) {
        ChartGlobals* g = TheChartGlobals();
        if (g == nullptr)
            break;
        // A changed scrap count means the clipboard has new contents, so the data kept from the
        // old ones is disposed and its handles set to 0 before the count is taken over.
        if (TbScrapInfo() != g->scrapCount) {
            for (int32_t& d : g->scrapData) {
                ChartDisposeHandle(ChartHandleOf(d));
                d = 0;
            }
            g->scrapCount = TbScrapInfo();
        }
        g->currentDocument = handle;
        TbEventRecord event {};
        int16_t error = 0;
        bool got = false;
        {
            // The host may run other work inside this call, so port and clip are guarded around
            // it.
            PortKeeper keep;
            ChartClipKeeper clip;
            got = ChartHostNextEvent(0xFFFF, ChartWindowSleepTicks(doc), 0, &event, &error);
        }
        if (error != 0) {
            // No events can come: the window would never close.
            doc.editLoop = 0;
            break;
        }
        if (got) {
            // Reset before handling, so that the event method does not see a code left from the
            // event before.
            doc.eventCode = kChartEventNone;
            ChartHandleWindowEvent(event, doc);
            // Read anew instead of using the pointer from the start of the pass, since the
            // handlers have run in between.
            if ((g = TheChartGlobals()) != nullptr)
                g->eventsSeen = 1;
            if (Hooks().RunEventMethod != nullptr)
                Hooks().RunEventMethod(doc);
            ChartEnableMenusForWindow(doc, FrontKind());
        } else if (Hooks().Idle != nullptr) {
            PortKeeper keep;
            if (TbWindow* w = ChartWindowOf(doc))
                TbPortSetCurrent(&w->port);
            Hooks().Idle(doc);
        }
        if (ChartWindowOf(doc) != nullptr) {
            TbPoint mouse {};
            TbMouseGetGlobal(&mouse);
            ChartWindowAdjustCursor(doc, mouse);
        }
    }
}

void ChartHandleWindowEvent(const TbEventRecord& event, ChartDocument& doc)
{
    TbWindow* mine = ChartWindowOf(doc);
    switch (event.what) {
    case kEventNull:
        if (Hooks().Idle != nullptr)
            Hooks().Idle(doc);
        break;
    case kEventMouseDown: ChartWindowMouseDown(doc, event); break;
    case kEventKeyDown:
    case kEventAutoKey:
        if (mine != nullptr && Hooks().KeyDown != nullptr) {
            PortKeeper keep;
            TbPortSetCurrent(&mine->port);
            if (Hooks().KeyDown(doc, int32_t(event.message), int16_t(event.modifiers)))
                DrawWindow(doc);
        }
        break;
    case kEventUpdate: {
        // The message holds a window id. The window may be gone by the time the event arrives, so
        // it is looked up and the event dropped if it is not listed.
        TbWindow* w = TbWindowFromId(event.message);
        if (w == nullptr || !TbWindowIsListed(w))
            break;
        // Begin and end must stay paired; the only early exit lies before this call.
        TbWindowUpdateBegin(w);
        if (w == mine) {
            ChartCheckScreenDepth(doc);
            DrawWindow(doc);
        }
        // Another window of ours is only marked clean; the host draws its own.
        TbWindowUpdateEnd(w);
        TbWindowValidateRect(w, w->port.portRect);
        break;
    }
    case kEventActivate:
        // Bit 0 of the modifiers tells activation from deactivation; the latter needs nothing
        // here.
        if (mine != nullptr && TbWindowFromId(event.message) == mine && (event.modifiers & 1) != 0) {
            doc.lastFrontKind = 0;
            if (const ChartGlobals* g = TheChartGlobals(); g != nullptr && g->usePalette)
                TbPaletteActivate(mine);
            if (Hooks().UpdateMenus != nullptr)
                Hooks().UpdateMenus(doc);
        }
        break;
    case kEventDisk: {
        // A volume the system could not mount gives its error in the high word. It is
        // told with the error's text; nothing here offers to erase it (the system
        // mounts and formats its own volumes).
        const int16_t error = int16_t(uint32_t(event.message) >> 16);
        if (error != 0)
            ChartErrorAlert(&doc, error);
        break;
    }
    default: break;
    }
}

void ChartWindowMouseDown(ChartDocument& doc, const TbEventRecord& event)
{
    TbWindow* mine = ChartWindowOf(doc);
    TbWindow* hit = nullptr;
    const int16_t part = TbWindowFindAtPoint(event.where, &hit);
    ChartGlobals* g = TheChartGlobals();
    // Handled before the window test below, because a press in the bar hits none of the chart's
    // own window.
    if (part == kTbInMenuBar) {
        if (g != nullptr)
            g->commandOrigin = 3;
        // The program's own reading of a press in its bar (a tool bar's carried choice,
        // the window list made again), else the bar tracked as it stands.
        const MenuBarServices& services = TheMenuBarServices();
        RunBarChoice(doc, services.menuChoiceOfEvent != nullptr ? services.menuChoiceOfEvent(event)
                                                                : TrackMainMenuBar(event.where.h, event.where.v));
        return;
    }
    if (hit == nullptr || hit != mine)
        return;
    switch (part) {
    case kTbInContent: ClickContent(doc, mine, event); break;
    case kTbInDrag: {
        TbRect limit = TbDesktopRect();
        TbRectInset(&limit, 4, 4);
        // The distance comes back as two signed halves, vertical high and horizontal low:
        // 0x0005FFF6 is 5 down and 10 to the left. Zero means no movement.
        const uint32_t offset = TbDragFollowMouse(event.where, limit);
        if (offset != kTbDragAborted && offset != 0)
            TbWindowMove(mine, int16_t(mine->bounds.left + int16_t(offset & 0xFFFF)),
                int16_t(mine->bounds.top + int16_t(offset >> 16)), false);
        if (TbWindowGetFront() != mine)
            TbWindowSelect(mine);
        break;
    }
    case kTbInGrow: {
        // With both scroll bars off, the grow corner belongs to the drawing and the press goes to
        // the view.
        if (!doc.settings.showScrollH && !doc.settings.showScrollV) {
            ClickContent(doc, mine, event);
            break;
        }
        const uint32_t offset = TbDragFollowMouse(event.where, TbDesktopRect());
        if (offset == kTbDragAborted || offset == 0)
            break;
        ChartResizeWindow(doc, int16_t(mine->bounds.right - mine->bounds.left + int16_t(offset & 0xFFFF)),
            int16_t(mine->bounds.bottom - mine->bounds.top + int16_t(offset >> 16)));
        break;
    }
    case kTbInGoAway:
        // The box only clears the flag. The window itself goes in ChartLeaveWindow, after the loop
        // has finished with this event.
        if (ReleasedInPart(mine, event.where, kTbInGoAway))
            doc.editLoop = 0;
        break;
    case kTbInZoomIn:
    case kTbInZoomOut:
        if (TbWindowTrackZoomBox(mine, event.where, part))
            ChartZoomWindow(doc);
        break;
    default: break;
    }
}

void ChartSetDocumentTitle(ChartDocument& doc)
{
    ChartGlobals* g = TheChartGlobals();
    Str255 untitled = {};
    TbStringListGetItem(untitled, kUntitledList, 1);
    // Builds stem and number, and counts up for the whole program on each use. The number is
    // written from digits + 1 because byte 0 of these strings is the length.
    auto numbered = [&](uint8_t* out) {
        const int16_t n = g != nullptr ? ++g->untitledCount : int16_t(1);
        ChartStrCopy(untitled, out, 255);
        Str255 digits = {};
        digits[0] = uint8_t(std::snprintf(reinterpret_cast<char*>(digits + 1), 8, "%d", n));
        ChartStrAppend(out, digits);
    };
    // A title that begins with the stem counts as a generated one, so it is numbered again on a
    // call that finds no area name.
    const bool untitledTitle =
        untitled[0] != 0 && doc.title[0] >= untitled[0] && std::memcmp(doc.title + 1, untitled + 1, untitled[0]) == 0;
    if (!doc.inWindow) {
        // In the area its name wins over whatever title the document had.
        if (doc.areaName[0] != 0)
            ChartStrCopy(doc.areaName, doc.title, 255);
        else if (doc.title[0] == 0 || untitledTitle)
            numbered(doc.title);
    } else if (doc.title[0] == 0 || untitledTitle) {
        numbered(doc.title);
    }
    if (TbWindow* w = ChartWindowOf(doc))
        TbWindowSetTitle(w, doc.title);
    if (!doc.inWindow || g == nullptr)
        return;
    // The host's window list shows the title and the short text of the preferences.
    Str255 shown = {};
    ChartStrCopy(doc.title, shown, 255);
    // A string of length 1 holding a space, in the form ChartStrAppend takes.
    const uint8_t space[2] = { 1, ' ' };
    ChartStrAppend(shown, space);
    ChartStrAppend(shown, g->prefs + 2);
    ChartHostSetWindowTitle(HandleOf(doc), shown);
}

// Must run before other code edits, leaves or titles a chart window through the hooks.
void ChartInstallWindows()
{
    ChartDocumentHooks& h = Hooks();
    h.EditInWindow = &EditInWindow;
    h.LeaveWindow = &ChartLeaveWindow;
    h.SetTitle = &ChartSetDocumentTitle;
    // Back in an outer document: the palette of its window is the active one again.
    TheChartEntryHooks().SelectDocumentPalette = [](int32_t document) {
        if (ChartDocument* doc = ChartDocumentOf(document))
            TbPaletteActivate(ChartWindowOf(*doc));
    };
}
