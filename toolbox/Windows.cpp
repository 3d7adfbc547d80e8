// The window list: front to back through `next`.
#include "toolbox/Windows.h"

#include "toolbox/Palettes.h"
#include "toolbox/Controls.h"

#include "toolbox/Events.h"
#include "toolbox/Traps.h"

#include <cairo.h>

#include <cstring>
#include <vector>

namespace {

TbWindow* gFirst = nullptr;
uint32_t gNextId = 1;
// Fields run top, left, bottom, right, so this starts 1024 wide and 768 high. Hit testing and drag
// regions read it; the composite does not.
TbRect gDesktop { 0, 0, 768, 1024 };
int16_t gCursor = 0;

// What the last composite drew into which screen: the areas to give back to the
// desktop when the windows leave them.
struct CompositeState {
    // Compared with the next screen handed in, to notice a new surface; no cairo reference is
    // taken on it.
    cairo_surface_t* screen = nullptr;
    host::Region covered;
    bool pending = true;
} gComposite;

// Only raises a flag: the drawing waits until TbWindowsComposite runs, so several changes in a row
// cost one composite.
void Changed() { gComposite.pending = true; }

// Walks the links rather than the windows, so the first window needs no special case. A window
// that is not in the list is left untouched.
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

// The window's own next must be null already, or whatever it points to joins the list behind it.
void LinkBack(TbWindow* window)
{
    TbWindow** link = &gFirst;
    while (*link)
        link = &(*link)->next;
    *link = window;
}

// A null source gives an empty title. The target needs room for the length byte and the text, up
// to 256 bytes.
void CopyTitle(StringPtr to, ConstStringPtr from)
{
    uint8_t n = from ? from[0] : 0;
    to[0] = n;
    if (n)
        std::memcpy(to + 1, from + 1, n);
}

// The bar lies above bounds, not inside it: bounds covers the content alone.
TbRect TitleBar(const TbWindow& w)
{
    return TbRect { int16_t(w.bounds.top - kTbTitleBarHeight), w.bounds.left, w.bounds.top, w.bounds.right };
}

// The title centred in its bar, through the layer's own text drawing on a port over
// the screen.
void DrawTitle(cairo_surface_t* screen, const TbWindow& w, const TbRect& bar)
{
    TbPort* saved = TbPortCurrent();
    TbPort port;
    TbPortOpen(&port);
    TbPortAttachSurface(&port, screen);
    TbPortSetCurrent(&port);
    // The clip leaves a square at each end of the bar for the close and zoom boxes. A title wider
    // than the bar gets a start left of it and is cut at both ends.
    TbClipSetRect(TbRect { bar.top, int16_t(bar.left + kTbTitleBarHeight), bar.bottom,
        int16_t(bar.right - kTbTitleBarHeight) });
    TbTextSetSize(12);
    TbTextSetMode(kTbSrcOr); // over the bar
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t width = TbTextMeasurePascal(w.title);
    const int16_t h = int16_t(bar.left + ((bar.right - bar.left) - width) / 2);
    // Centres ascent and descent together. With a bar of 20, ascent 12 and descent 4 the baseline
    // is (20 + 12 - 4) / 2 = 14 down, so the text spans 2 to 18.
    const int16_t v = int16_t(bar.top + (kTbTitleBarHeight + info.ascent - info.descent) / 2);
    TbPenSetLocation(h, v);
    TbTextDrawPascal(w.title);
    TbPortClose(&port);
    TbPortSetCurrent(saved);
}

} // namespace

// The layer's own routine behind kTrapNewWindow. The caller's current port is put back on success
// and on failure; null means the pixels could not be had, and then nothing has been linked.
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
    // From here the port's local 0, 0 lies at the content's top left corner on the screen.
    // TbWindowMove has to keep this offset and bounds in step.
    TbPortSetGlobalOffset(&w->port, bounds.left, bounds.top);
    w->bounds = bounds;
    CopyTitle(w->title, title);
    w->visible = visible;
    w->goAwayBox = goAwayBox;
    w->zoomBox = zoomBox;
    w->refCon = refCon;
    w->id = gNextId++;
    // Id 0 stands for no window in TbWindowFromId, so the counter skips it when it wraps.
    if (gNextId == 0)
        gNextId = 1;
    if (front)
        LinkFront(w);
    else
        LinkBack(w);
    Changed();
    return w;
}

// The window leaves the list first, then its palette and controls are released while the window
// and its port still exist. Closing the port and the delete must stay last.
void TbWindowDisposeLayer(TbWindow* window)
{
    if (!window)
        return;
    Unlink(window);
    TbPaletteSetWindow(window, nullptr);
    // Its controls go with it.
    TbControlDisposeAll(window);
    TbPortClose(&window->port);
    delete window;
    Changed();
}

void TbWindowShowLayer(TbWindow* window)
{
    if (window) {
        window->visible = true;
        Changed();
    }
}

void TbWindowHideLayer(TbWindow* window)
{
    if (window) {
        window->visible = false;
        Changed();
    }
}

void TbWindowSelectLayer(TbWindow* window)
{
    if (!window)
        return;
    // Every window loses its highlight before the chosen one gains it, so a selection leaves a
    // single active window in the list.
    for (TbWindow* w = gFirst; w; w = w->next)
        w->hilited = false;
    Unlink(window);
    LinkFront(window);
    window->hilited = true;
    Changed();
}

TbWindow* TbWindowGetFirst() { return gFirst; }

// Frontmost here means the first visible window that is not marked neverFront; such a window may
// still be drawn above the one returned. Null when none qualifies.
TbWindow* TbWindowGetFrontLayer()
{
    for (TbWindow* w = gFirst; w; w = w->next)
        if (w->visible && !w->neverFront)
            return w;
    return nullptr;
}

// titleDraws counts only the changes made while the window is visible; a hidden window takes the
// new title without counting.
void TbWindowSetTitle(TbWindow* window, ConstStringPtr title)
{
    if (!window)
        return;
    CopyTitle(window->title, title);
    if (window->visible)
        ++window->titleDraws;
    Changed();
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

// Tests the menu bar first, so it wins over a window lying beneath the same point. After that the
// list is walked front to back and the first visible window hit decides; *window stays null for
// the menu bar and the desktop.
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
            if (w->growBox && !w->collapsed && point.h >= w->bounds.right - kTbGrowBoxSize
                && point.v >= w->bounds.bottom - kTbGrowBoxSize)
                part = kTbInGrow;
        } else if (TbPointInRect(point, bar)) {
            part = kTbInDrag;
            // The close and zoom boxes are hit over a full square at either end of the bar, as
            // wide as the bar is high, which is larger than the outline the composite draws.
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

// Does not follow the mouse: it makes one hit test at the given point. Either zoom part counts as
// a hit, so the answer does not depend on which of the two the press reported.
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

// Looks the entry up on each call, so a replacement takes effect at once; with an empty entry the
// layer's routine runs. The other wrappers over kTrap entries work the same way.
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

// Afterwards a routine patched in gets the layer's routine as its saved call instead of null.
// Running this again overwrites replacements that are in place.
void TbWindowsServeEntries()
{
    TbEntryPatchAs<TbNewWindowProc>(kTrapNewWindow, TbWindowNewLayer);
    TbEntryPatchAs<TbNewWindowProc>(kTrapNewColourWindow, TbWindowNewLayer);
    TbEntryPatchAs<TbWindowProc>(kTrapCloseWindow, TbWindowDisposeLayer);
    TbEntryPatchAs<TbWindowProc>(kTrapShowWindow, TbWindowShowLayer);
    TbEntryPatchAs<TbWindowProc>(kTrapHideWindow, TbWindowHideLayer);
    TbEntryPatchAs<TbWindowProc>(kTrapSelectWindow, TbWindowSelectLayer);
    TbEntryPatchAs<TbFrontWindowProc>(kTrapFrontWindow, TbWindowGetFrontLayer);
    TbEntryPatchAs<TbWindowRectProc>(kTrapInvalidateRect, TbWindowInvalidateRectLayer);
    TbEntryPatchAs<TbWindowRectProc>(kTrapValidateRect, TbWindowValidateRectLayer);
}

void TbWindowSendBehind(TbWindow* window, TbWindow* behind)
{
    if (!window || window == behind)
        return;
    Changed();
    Unlink(window);
    // With a listed behind, the window goes directly after it. The check comes after Unlink, which
    // cannot disturb it, because window and behind are known to differ.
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

// Compares addresses and never reads through the argument, so it can be asked about a pointer
// whose window has been disposed.
bool TbWindowIsListed(const TbWindow* window)
{
    for (TbWindow* w = gFirst; w; w = w->next)
        if (w == window)
            return true;
    return false;
}

// Keeps the size and shifts only bounds and the port's offset. The pixels stay in the window's own
// surface, so nothing is invalidated. Raising goes through TbWindowSelect so that a replaced entry
// sees it.
void TbWindowMove(TbWindow* window, int16_t h, int16_t v, bool front)
{
    if (!window)
        return;
    const int16_t w = int16_t(window->bounds.right - window->bounds.left);
    const int16_t ht = int16_t(window->bounds.bottom - window->bounds.top);
    window->bounds = TbRect { v, h, int16_t(v + ht), int16_t(h + w) };
    TbPortSetGlobalOffset(&window->port, h, v);
    Changed();
    if (front)
        TbWindowSelect(window);
}

// The new surface is made and checked before the window is touched, so a failure leaves the window
// as it was. An unchanged size returns true early, without an update even when one is asked for.
bool TbWindowResize(TbWindow* window, int16_t width, int16_t height, bool update)
{
    if (!window || width < 0 || height < 0)
        return false;
    const int16_t oldW = int16_t(window->bounds.right - window->bounds.left);
    const int16_t oldH = int16_t(window->bounds.bottom - window->bounds.top);
    if (width == oldW && height == oldH)
        return true;
    cairo_surface_t* fresh = nullptr;
    if (width > 0 && height > 0) {
        fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(fresh) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(fresh);
            return false;
        }
        cairo_t* cr = cairo_create(fresh);
        // White goes down first, then the old pixels at the top left; what lies beyond the new
        // size is lost. A width or height of 0 skips all this and leaves the port without a
        // surface.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        if (window->port.surface) {
            cairo_surface_flush(window->port.surface);
            cairo_set_source_surface(cr, window->port.surface, 0, 0);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
        cairo_surface_mark_dirty(fresh);
    }
    TbPortAttachSurface(&window->port, fresh);
    // Gives up the reference from the create call; this relies on the port having taken its own
    // when the surface was attached.
    if (fresh)
        cairo_surface_destroy(fresh);
    window->bounds.right = int16_t(window->bounds.left + width);
    window->bounds.bottom = int16_t(window->bounds.top + height);
    Changed();
    // The new strips are white and must be drawn.
    host::Region grown = host::Region::FromRect({ 0, 0, width, height });
    // Only the added area is left: going from 100 by 50 to 120 by 40 gives the strip from 100 to
    // 120, 40 high. The old update region is cut to the new size as well.
    grown = host::Region::Combine(grown, host::Region::FromRect({ 0, 0, oldW, oldH }), host::Region::Op::kDiff);
    window->update = host::Region::Combine(window->update, host::Region::FromRect({ 0, 0, width, height }),
        host::Region::Op::kAnd);
    if (update) {
        // Sets the whole content at once, without passing through kTrapInvalidateRect; the strips
        // below do go through that entry.
        window->update = host::Region::FromRect({ 0, 0, width, height });
    } else if (!grown.IsEmpty()) {
        grown.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
            TbWindowInvalidateRect(window, TbRect { int16_t(t), int16_t(l), int16_t(b), int16_t(r) });
        });
    }
    return true;
}

void TbWindowSetCollapsed(TbWindow* window, bool collapsed) { TbWindowCollapse(window, collapsed); }

// Only the flag changes; bounds and surface are kept, so opening the window again shows its old
// pixels without an update.
void TbWindowCollapse(TbWindow* window, bool collapse)
{
    if (window && window->collapsed != collapse) {
        window->collapsed = collapse;
        Changed();
    }
}

// Cut to portRect, so an oversized rectangle cannot put areas outside the port into the update
// region. The rectangle is added to what is already waiting, and nothing is drawn.
void TbWindowInvalidateRectLayer(TbWindow* window, const TbRect& rect)
{
    if (!window)
        return;
    const TbRect& p = window->port.portRect;
    host::Region r = host::Region::FromRect({ rect.left, rect.top, rect.right, rect.bottom });
    r = host::Region::Combine(r, host::Region::FromRect({ p.left, p.top, p.right, p.bottom }), host::Region::Op::kAnd);
    window->update = host::Region::Combine(window->update, r, host::Region::Op::kOr);
}

void TbWindowValidateRectLayer(TbWindow* window, const TbRect& rect)
{
    if (!window)
        return;
    window->update = host::Region::Combine(
        window->update, host::Region::FromRect({ rect.left, rect.top, rect.right, rect.bottom }), host::Region::Op::kDiff);
}

void TbWindowInvalidateRect(TbWindow* window, const TbRect& rect)
{
    auto fn = TbEntryAs<TbWindowRectProc>(kTrapInvalidateRect);
    (fn ? fn : TbWindowInvalidateRectLayer)(window, rect);
}

void TbWindowValidateRect(TbWindow* window, const TbRect& rect)
{
    auto fn = TbEntryAs<TbWindowRectProc>(kTrapValidateRect);
    (fn ? fn : TbWindowValidateRectLayer)(window, rect);
}

void TbWindowUpdateBegin(TbWindow* window)
{
    if (!window)
        return;
    if (!window->inUpdate) {
        // Saved only on the first begin. A second begin before the end would otherwise save the
        // narrowed clip, and the end could not bring back the original.
        window->clipBeforeUpdate = TbRegionGet(window->port.clipRegion);
        window->inUpdate = true;
    }
    TbRegionStore(window->port.clipRegion,
        host::Region::Combine(window->clipBeforeUpdate, window->update, host::Region::Op::kAnd));
}

// The update region is emptied here and not in the begin, so a repeated begin still clips to the
// same area. The clip is restored only when a begin came before.
void TbWindowUpdateEnd(TbWindow* window)
{
    if (!window)
        return;
    window->update = host::Region();
    if (!window->inUpdate)
        return;
    TbRegionStore(window->port.clipRegion, window->clipBeforeUpdate);
    window->clipBeforeUpdate = host::Region();
    window->inUpdate = false;
}

// Moves the pixels inside rect by dh, dv and invalidates what the move leaves open. The early
// returns leave *uncovered as it was.
void TbWindowScrollRect(TbWindow* window, const TbRect& rect, int16_t dh, int16_t dv, host::Region* uncovered)
{
    if (!window || !window->port.surface)
        return;
    cairo_surface_t* s = window->port.surface;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0)
        return;
    cairo_surface_flush(s);
    // Copy through a scratch surface: source and destination overlap.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* c = cairo_create(copy);
    // The negative offset brings the rectangle's corner to 0, 0 of the scratch surface; the paint
    // back adds the corner again together with the shift.
    cairo_set_source_surface(c, s, -rect.left, -rect.top);
    cairo_paint(c);
    cairo_destroy(c);
    c = cairo_create(s);
    // The clip keeps moved pixels from landing outside rect. The strip left open keeps its old
    // pixels until the window redraws it.
    cairo_rectangle(c, rect.left, rect.top, w, h);
    cairo_clip(c);
    cairo_set_source_surface(c, copy, rect.left + dh, rect.top + dv);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_destroy(copy);
    cairo_surface_mark_dirty(s);
    host::Region all = host::Region::FromRect({ rect.left, rect.top, rect.right, rect.bottom });
    host::Region moved = all;
    moved.Offset(dh, dv);
    // Scrolling a rectangle 50 high by dv = -10 moves it to -10..40, so the strip 40..50 is left
    // open and goes into the update region.
    host::Region open = host::Region::Combine(all, host::Region::Combine(all, moved, host::Region::Op::kAnd),
        host::Region::Op::kDiff);
    open.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
        TbWindowInvalidateRect(window, TbRect { int16_t(t), int16_t(l), int16_t(b), int16_t(r) });
    });
    if (uncovered)
        *uncovered = open;
}

// For callers that have drawn into a window's port: drawing alone does not raise the flag, so the
// composite would not be reported as pending.
void TbWindowsMarkScreenChanged() { Changed(); }
bool TbWindowsCompositePending() { return gComposite.pending; }

void TbWindowsComposite(cairo_surface_t* screen)
{
    if (!screen)
        return;
    if (screen != gComposite.screen) { // a new surface holds nothing of ours
        gComposite.screen = screen;
        gComposite.covered = host::Region();
    }
    std::vector<TbWindow*> order;
    host::Region covered;
    for (TbWindow* w = gFirst; w; w = w->next)
        if (w->visible) {
            order.push_back(w);
            const TbRect bar = TitleBar(*w);
            // Definitions 1, 2 and 3 get no title bar. The same test stands in the drawing loop
            // below and in TbWindowDragRegion, and the three must agree.
            const bool titled = w->definition != 2 && w->definition != 3 && w->definition != 1;
            const int16_t top = titled ? bar.top : w->bounds.top;
            // A collapsed window covers its title bar only; without a bar, top and bottom are
            // equal and it covers nothing.
            const int16_t bottom = w->collapsed ? (titled ? bar.bottom : w->bounds.top) : w->bounds.bottom;
            covered = host::Region::Combine(
                covered, host::Region::FromRect({ w->bounds.left, top, w->bounds.right, bottom }), host::Region::Op::kOr);
        }
    cairo_surface_flush(screen);
    cairo_t* cr = cairo_create(screen);
    // The desktop comes back where a window was and none is now.
    const host::Region left = host::Region::Combine(gComposite.covered, covered, host::Region::Op::kDiff);
    if (!left.IsEmpty()) {
        left.ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) { cairo_rectangle(cr, l, t, r - l, b - t); });
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
    }
    gComposite.covered = covered;
    gComposite.pending = false;
    // The list runs front to back, so it is drawn in reverse: each window paints over those behind
    // it.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TbWindow* w = *it;
        if (w->definition != 2 && w->definition != 3 && w->definition != 1) {
            const TbRect bar = TitleBar(*w);
            cairo_rectangle(cr, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top);
            if (w->hilited)
                cairo_set_source_rgb(cr, 0.80, 0.80, 0.86);
            else
                cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
            cairo_fill(cr);
            if (w->title[0] != 0)
                DrawTitle(screen, *w, bar);
            // The close and zoom boxes where a press finds them, outlined on an
            // active window.
            if (w->hilited) {
                cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
                cairo_set_line_width(cr, 1);
                const double box = kTbTitleBarHeight - 10;
                // The half pixel puts the one-pixel line on pixel centres, which keeps it sharp.
                // With a bar of 20, box is 10 and the outline runs from 5.5 to 14.5, filling
                // pixels 5 up to 15.
                if (w->goAwayBox)
                    cairo_rectangle(cr, bar.left + 5.5, bar.top + 5.5, box - 1, box - 1);
                if (w->zoomBox)
                    cairo_rectangle(cr, bar.right - kTbTitleBarHeight + 5.5, bar.top + 5.5, box - 1, box - 1);
                cairo_stroke(cr);
            }
        }
        if (w->collapsed || !w->port.surface)
            continue;
        cairo_surface_flush(w->port.surface);
        cairo_save(cr);
        cairo_rectangle(cr, w->bounds.left, w->bounds.top, w->bounds.right - w->bounds.left,
            w->bounds.bottom - w->bounds.top);
        cairo_clip(cr);
        cairo_set_source_surface(cr, w->port.surface, w->bounds.left, w->bounds.top);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(screen);
}

uint32_t TbDragFollowMouse(TbPoint start, const TbRect& limit)
{
    return TbDragFollowMouseWithin(start, host::Region::FromRect({ limit.left, limit.top, limit.right, limit.bottom }));
}

// Waits for the release, then answers the distance from start, or kTbDragAborted when the mouse
// ends outside limit. Nothing is drawn or moved here; the caller applies the distance.
uint32_t TbDragFollowMouseWithin(TbPoint start, const host::Region& limit)
{
    // Bounded: a source that never reports the release ends the drag where it is.
    for (int i = 0; i < 1000 && TbButtonStillDown(); ++i)
        if (!TbEventsGetSource())
            break;
    TbPoint end {};
    TbEventRecord up {};
    // The place of the release itself is preferred, since the mouse may have moved on by now; its
    // current position serves only when no release is waiting.
    if (TbEventFetch(uint16_t(1u << kEventMouseUp), &up, true))
        end = up.where;
    else
        TbMouseGetGlobal(&end);
    if (!limit.Contains(end.h, end.v))
        return kTbDragAborted;
    const int16_t dh = int16_t(end.h - start.h), dv = int16_t(end.v - start.v);
    // The vertical distance is in the upper half, the horizontal one in the lower: dv = -3 and dh
    // = 5 give 0xFFFD0005. Without the 16-bit cast a negative dh would fill the upper half with
    // ones.
    return (uint32_t(uint16_t(dv)) << 16) | uint16_t(dh);
}

// The desktop less the visible windows in front of this one, title bars included. For a null or
// unlisted window the walk reaches the end and takes out all visible windows.
host::Region TbWindowDragRegion(const TbWindow* window)
{
    host::Region r = host::Region::FromRect({ gDesktop.left, gDesktop.top, gDesktop.right, gDesktop.bottom });
    for (TbWindow* w = gFirst; w && w != window; w = w->next) {
        if (!w->visible)
            continue;
        const bool titled = w->definition != 2 && w->definition != 3 && w->definition != 1;
        const int32_t top = titled ? w->bounds.top - kTbTitleBarHeight : w->bounds.top;
        r = host::Region::Combine(r, host::Region::FromRect({ w->bounds.left, top, w->bounds.right, w->bounds.bottom }),
            host::Region::Op::kDiff);
    }
    return r;
}

// Only stores the rectangle; nothing is invalidated and no composite is requested.
void TbOrd4207(TbWindow* window, const TbRect& rect)
{
    if (window)
        window->referenceRect = rect;
}
