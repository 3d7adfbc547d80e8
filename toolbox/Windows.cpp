// The window list: front to back through `next`.
#include "toolbox/Windows.h"

#include "toolbox/Traps.h"

#include <cstring>

namespace {

TbWindow* gFirst = nullptr;
uint32_t gNextId = 1;
TbRect gDesktop { 0, 0, 768, 1024 };
int16_t gCursor = 0;

void Unlink(TbWindow* window)
{
    for (TbWindow** link = &gFirst; *link; link = &(*link)->next)
        if (*link == window) {
            *link = window->next;
            window->next = nullptr;
            return;
        }
}

void LinkFront(TbWindow* window)
{
    window->next = gFirst;
    gFirst = window;
}

void LinkBack(TbWindow* window)
{
    TbWindow** link = &gFirst;
    while (*link)
        link = &(*link)->next;
    *link = window;
}

void CopyTitle(StringPtr to, ConstStringPtr from)
{
    uint8_t n = from ? from[0] : 0;
    to[0] = n;
    if (n)
        std::memcpy(to + 1, from + 1, n);
}

TbRect TitleBar(const TbWindow& w)
{
    return TbRect { int16_t(w.bounds.top - kTbTitleBarHeight), w.bounds.left, w.bounds.top, w.bounds.right };
}

} // namespace

TbWindow* TbWindowNewLayer(const TbRect& bounds, ConstStringPtr title, bool visible, bool goAwayBox, bool zoomBox,
    int32_t refCon, bool front)
{
    TbPort* saved = TbPortCurrent();
    auto* w = new TbWindow;
    int16_t width = int16_t(bounds.right - bounds.left), height = int16_t(bounds.bottom - bounds.top);
    if (width <= 0 || height <= 0) {
        TbPortOpen(&w->port); // an empty window has no pixels
    } else if (TbPortOpenSized(&w->port, width, height) != noErr) {
        TbPortClose(&w->port);
        delete w;
        TbPortSetCurrent(saved);
        return nullptr;
    }
    TbPortSetCurrent(saved);
    TbPortSetGlobalOffset(&w->port, bounds.left, bounds.top);
    w->bounds = bounds;
    CopyTitle(w->title, title);
    w->visible = visible;
    w->goAwayBox = goAwayBox;
    w->zoomBox = zoomBox;
    w->refCon = refCon;
    w->id = gNextId++;
    if (gNextId == 0)
        gNextId = 1;
    if (front)
        LinkFront(w);
    else
        LinkBack(w);
    return w;
}

void TbWindowDisposeLayer(TbWindow* window)
{
    if (!window)
        return;
    Unlink(window);
    TbPortClose(&window->port);
    delete window;
}

void TbWindowShowLayer(TbWindow* window)
{
    if (window)
        window->visible = true;
}

void TbWindowHideLayer(TbWindow* window)
{
    if (window)
        window->visible = false;
}

void TbWindowSelectLayer(TbWindow* window)
{
    if (!window)
        return;
    for (TbWindow* w = gFirst; w; w = w->next)
        w->hilited = false;
    Unlink(window);
    LinkFront(window);
    window->hilited = true;
}

TbWindow* TbWindowGetFirst() { return gFirst; }

TbWindow* TbWindowGetFrontLayer()
{
    for (TbWindow* w = gFirst; w; w = w->next)
        if (w->visible)
            return w;
    return nullptr;
}

void TbWindowSetTitle(TbWindow* window, ConstStringPtr title)
{
    if (!window)
        return;
    CopyTitle(window->title, title);
    if (window->visible)
        ++window->titleDraws;
}

void TbWindowGetTitle(TbWindow* window, StringPtr title)
{
    if (!title)
        return;
    if (!window) {
        title[0] = 0;
        return;
    }
    CopyTitle(title, window->title);
}

int16_t TbWindowFindAtPoint(TbPoint point, TbWindow** window)
{
    if (window)
        *window = nullptr;
    TbRect menuBar { gDesktop.top, gDesktop.left, int16_t(gDesktop.top + kTbMenuBarHeight), gDesktop.right };
    if (TbPointInRect(point, menuBar))
        return kTbInMenuBar;
    for (TbWindow* w = gFirst; w; w = w->next) {
        if (!w->visible)
            continue;
        TbRect bar = TitleBar(*w);
        int16_t part = kTbInDesk;
        if (TbPointInRect(point, w->bounds)) {
            part = kTbInContent;
        } else if (TbPointInRect(point, bar)) {
            part = kTbInDrag;
            if (w->goAwayBox && point.h < bar.left + kTbTitleBarHeight)
                part = kTbInGoAway;
            else if (w->zoomBox && point.h >= bar.right - kTbTitleBarHeight)
                part = w->zoomed ? kTbInZoomIn : kTbInZoomOut;
        }
        if (part != kTbInDesk) {
            if (window)
                *window = w;
            return part;
        }
    }
    return kTbInDesk;
}

bool TbWindowTrackZoomBox(TbWindow* window, TbPoint point, int16_t part)
{
    if (!window || !window->zoomBox || (part != kTbInZoomIn && part != kTbInZoomOut))
        return false;
    TbWindow* hit = nullptr;
    int16_t found = TbWindowFindAtPoint(point, &hit);
    return hit == window && (found == kTbInZoomIn || found == kTbInZoomOut);
}

TbRect TbDesktopRect() { return gDesktop; }
void TbDesktopSetRect(const TbRect& rect) { gDesktop = rect; }

void TbCursorSetNumbered(int16_t id) { gCursor = id; }
int16_t TbCursorGetNumbered() { return gCursor; }

TbWindow* TbWindowNew(const TbRect& bounds, ConstStringPtr title, bool visible, bool goAwayBox, bool zoomBox,
    int32_t refCon, bool front)
{
    auto fn = TbEntryAs<TbNewWindowProc>(kTrapNewWindow);
    return (fn ? fn : TbWindowNewLayer)(bounds, title, visible, goAwayBox, zoomBox, refCon, front);
}

void TbWindowDispose(TbWindow* window)
{
    auto fn = TbEntryAs<TbWindowProc>(kTrapCloseWindow);
    (fn ? fn : TbWindowDisposeLayer)(window);
}

void TbWindowShow(TbWindow* window)
{
    auto fn = TbEntryAs<TbWindowProc>(kTrapShowWindow);
    (fn ? fn : TbWindowShowLayer)(window);
}

void TbWindowHide(TbWindow* window)
{
    auto fn = TbEntryAs<TbWindowProc>(kTrapHideWindow);
    (fn ? fn : TbWindowHideLayer)(window);
}

void TbWindowSelect(TbWindow* window)
{
    auto fn = TbEntryAs<TbWindowProc>(kTrapSelectWindow);
    (fn ? fn : TbWindowSelectLayer)(window);
}

TbWindow* TbWindowGetFront()
{
    auto fn = TbEntryAs<TbFrontWindowProc>(kTrapFrontWindow);
    return (fn ? fn : TbWindowGetFrontLayer)();
}

void TbWindowsServeEntries()
{
    TbEntryPatchAs<TbNewWindowProc>(kTrapNewWindow, TbWindowNewLayer);
    TbEntryPatchAs<TbNewWindowProc>(kTrapNewColourWindow, TbWindowNewLayer);
    TbEntryPatchAs<TbWindowProc>(kTrapCloseWindow, TbWindowDisposeLayer);
    TbEntryPatchAs<TbWindowProc>(kTrapShowWindow, TbWindowShowLayer);
    TbEntryPatchAs<TbWindowProc>(kTrapHideWindow, TbWindowHideLayer);
    TbEntryPatchAs<TbWindowProc>(kTrapSelectWindow, TbWindowSelectLayer);
    TbEntryPatchAs<TbFrontWindowProc>(kTrapFrontWindow, TbWindowGetFrontLayer);
}

void TbWindowSendBehind(TbWindow* window, TbWindow* behind)
{
    if (!window || window == behind)
        return;
    Unlink(window);
    if (!behind || !TbWindowIsListed(behind)) {
        LinkFront(window);
        return;
    }
    window->next = behind->next;
    behind->next = window;
}

TbWindow* TbWindowFromId(uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (TbWindow* w = gFirst; w; w = w->next)
        if (w->id == id)
            return w;
    return nullptr;
}

bool TbWindowIsListed(const TbWindow* window)
{
    for (TbWindow* w = gFirst; w; w = w->next)
        if (w == window)
            return true;
    return false;
}
