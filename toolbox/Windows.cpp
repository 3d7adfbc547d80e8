// The window list: front to back through `next`.
#include "toolbox/Windows.h"

#include <cstring>

namespace {

TbWindow* gFirst = nullptr;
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

TbWindow* TbWindowNew(const TbRect& bounds, ConstStringPtr title, bool visible, bool goAwayBox, bool zoomBox,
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
    if (front)
        LinkFront(w);
    else
        LinkBack(w);
    return w;
}

void TbWindowDispose(TbWindow* window)
{
    if (!window)
        return;
    Unlink(window);
    TbPortClose(&window->port);
    delete window;
}

void TbWindowShow(TbWindow* window)
{
    if (window)
        window->visible = true;
}

void TbWindowHide(TbWindow* window)
{
    if (window)
        window->visible = false;
}

void TbWindowSelect(TbWindow* window)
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

TbWindow* TbWindowGetFront()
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
