/*
 * The control flow lives in Track, which turns the start point into screen coordinates, sets
 * bounds, clip and cursor, and polls the pointer between the subclass's BeginDrag and EndDrag.
 * Each Step stores the new mouse point, scrolls if needed, and lets Locate refresh the drop frame
 * before DragMoved gets the old and the new one. The mouse fields hold screen coordinates, while
 * the start and drop points are local to their frames. The point getters convert between these on
 * demand.
 */
#include "framework/windows/VDragger.h"

#include "framework/core/VFramework.h"
#include "framework/core/VSystem.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VTracking.h"
#include "framework/windows/VWindow.h"
#include "host/SystemColors.h"
#include "host/InputState.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

VFrame* VDropFrameLocator::FindFrame(intptr_t hwnd, const VPoint& point)
{
    VWindow* window = VWindow::FindWindowOfHWND(hwnd);
    return window != nullptr ? window->FindFrameAt(point) : nullptr;
}

VDragger::VDragger()
{
    // Both cursors start as the one showing at construction, so a drag that never sets its own
    // leaves the pointer's look unchanged.
    const int32_t cursor = gCursor != nullptr ? gCursor->GetCursor() : 0;
    fDragCursor = fEndCursor = cursor;
}

VDragger::VDragger(VFrame* source, const VClic& mouseDown) : VDragger()
{
    fSource = source;
    // The whole click is kept, not just its point, because Track copies it for the final
    // MouseMoved.
    fStart = mouseDown;
    fStartX = mouseDown.x;
    fStartY = mouseDown.y;
}

VDragger::~VDragger()
{
    // The locator and the feedback region are owned here; the source, the drop frame and the
    // scrolled view are not.
    delete fLocator;
    delete fFeedback;
}

// Track deletes the painter it gets, so an override must return one made with new.
VPainter* VDragger::MakePainter(void* device) { return new VPainter(static_cast<gdi::HDC>(device), false); }

VFrame* VDragger::LocateFrame(intptr_t hwnd, const VPoint& point)
{
    return fLocator != nullptr ? fLocator->FindFrame(hwnd, point) : nullptr;
}

void VDragger::SetAutoScroll(VScrolledView* view, bool noHorizontal, bool noVertical)
{
    fScrollView = view;
    fNoHorizontal = noHorizontal;
    fNoVertical = noVertical;
}

void VDragger::WatchModifiers(bool ctrl, bool alt, bool shift)
{
    fWatchCtrl = ctrl;
    fWatchAlt = alt;
    fWatchShift = shift;
}

void VDragger::SetLocator(VDropFrameLocator* locator)
{
    // Setting the same locator again must not delete it, since the pointer stays in use.
    if (locator != fLocator)
        delete fLocator;
    fLocator = locator;
}

void VDragger::SetFeedbackRegion(VRegion* region)
{
    if (region != fFeedback)
        delete fFeedback;
    fFeedback = region;
}

void VDragger::SetDragCursor(int32_t id)
{
    fDragCursor = id;
    // Outside a drag the id is only stored, and Track applies it at its start.
    if (fTracking && gCursor != nullptr)
        gCursor->SetCursor(id);
}

void VDragger::SetDropFrame(VFrame* frame, const VPoint& point)
{
    // Replaces what Locate found until the next Locate. A call from EndDrag still decides which
    // frame gets the final MouseMoved.
    fDrop = frame;
    fDropX = point.x;
    fDropY = point.y;
}

VFrame* VDragger::GetDropPoint(VPoint& point) const
{
    point = VPoint(fDropX, fDropY);
    return fDrop;
}

// Adds the frame's origin in its window to a point local to the frame. Without a frame the point
// comes back unshifted.
void VDragger::PointIn(const VFrame* frame, int32_t x, int32_t y, int16_t coordinates, VPoint& point) const
{
    point = VPoint(x, y);
    if (coordinates == kDragCoordsScreen || frame == nullptr)
        return;
    // Window and top-level coordinates are one here: the menu bar is not part of the
    // toolbox screen.
    int32_t wx, wy;
    frame->GetWindowOrigin(&wx, &wy);
    point.Offset(wx, wy);
}

void VDragger::GetStartPoint(VPoint& point, int16_t coordinates) const
{
    if (coordinates == kDragCoordsScreen) {
        point = VPoint(fStartScreenX, fStartScreenY);
        return;
    }
    PointIn(fSource, fStartX, fStartY, coordinates, point);
}

void VDragger::GetMousePoint(VPoint& point, int16_t coordinates) const
{
    if (coordinates == kDragCoordsScreen) {
        point = VPoint(fMouseX, fMouseY);
        return;
    }
    // The result is relative to the drop frame's window, which need not be the source's.
    if (fDrop != nullptr) {
        PointIn(fDrop, fDropX, fDropY, coordinates, point);
        return;
    }
    // Nothing under the mouse: the screen point from the source window's client
    // origin, below its caption.
    point = VPoint(fMouseX, fMouseY);
    if (fSource != nullptr) {
        if (TbWindow* w = fSource->GetToolboxWindow())
            point.Offset(-w->bounds.left, -w->bounds.top);
    }
    point.Offset(0, gdi::GetSystemMetrics(gdi::SM_CYCAPTION));
}

void VDragger::GetDragOffset(int32_t* dx, int32_t* dy) const
{
    *dx = fMouseX - fStartScreenX;
    *dy = fMouseY - fStartScreenY;
}

void VDragger::AutoScroll(VPainter& painter, int32_t dx, int32_t dy)
{
    if (fScrollView == nullptr)
        return;
    // Feedback is hidden before the content moves and drawn again afterwards, or its old image
    // would scroll along with the content.
    if (fShowFeedback)
        DrawFeedback(painter, true);
    // The 16-bit casts keep a negative dy out of the upper half: dx -16 and dy 8 pack to
    // 0xFFF00008.
    const uint32_t packed = (uint32_t(uint16_t(int16_t(dx))) << 16) | uint16_t(int16_t(dy));
    fScrollView->NotifyParent(fScrollView, kNotifyScrollBoth, intptr_t(packed));
    if (fShowFeedback)
        DrawFeedback(painter, false);
}

void VDragger::Locate(VPainter& painter)
{
    // Reset first, so a point over no window or frame leaves no stale drop frame.
    fDropX = fDropY = -1;
    fDrop = nullptr;
    painter.SaveClip(false);
    TbWindow* window = nullptr;
    // TbPoint takes the vertical coordinate first.
    TbWindowFindAtPoint(TbPoint { int16_t(fMouseY), int16_t(fMouseX) }, &window);
    if (window != nullptr) {
        const VPoint local(fMouseX - window->bounds.left, fMouseY - window->bounds.top);
        fDrop = LocateFrame(reinterpret_cast<intptr_t>(window), local);
        if (fDrop != nullptr) {
            int32_t sx, sy;
            fDrop->GetScreenOrigin(&sx, &sy);
            fDropX = fMouseX - sx;
            fDropY = fMouseY - sy;
        }
    }
    painter.RestoreClip();
}

void VDragger::Step(VPainter& painter, int32_t x, int32_t y)
{
    // The movement must be taken before the stored mouse point is overwritten.
    const int32_t dx = x - fMouseX, dy = y - fMouseY;
    fMouseX = x;
    fMouseY = y;
    if (fScrollView != nullptr) {
        int32_t vx, vy;
        fScrollView->GetScreenOrigin(&vx, &vy);
        const int32_t w = fScrollView->GetWidth(), h = fScrollView->GetHeight();
        // For a view from 100 with length 200, whose last pixel is 299: 90 gives minus a line, 60
        // minus a page, 310 a line and 340 a page.
        auto amount = [](int32_t p, int32_t start, int32_t length, int32_t line, int32_t page) {
            if (p < start)
                return start - p > 32 ? -page : -line;
            if (p >= start + length)
                return p - (start + length - 1) > 32 ? page : line;
            return 0;
        };
        int32_t sx = fNoHorizontal ? 0
            : amount(x, vx, w, fScrollView->GetHorizontalLineStep(x < vx), fScrollView->GetHorizontalPageStep(x < vx));
        int32_t sy = fNoVertical ? 0
            : amount(y, vy, h, fScrollView->GetVerticalLineStep(y < vy), fScrollView->GetVerticalPageStep(y < vy));
        // At the end of the content the amount becomes 0, which avoids hiding and redrawing the
        // feedback for a scroll that cannot move.
        if ((sx < 0 && fScrollView->GetScrollX() <= 0)
            || (sx > 0 && fScrollView->GetScrollX() + w >= fScrollView->GetExtentWidth()))
            sx = 0;
        if ((sy < 0 && fScrollView->GetScrollY() <= 0)
            || (sy > 0 && fScrollView->GetScrollY() + h >= fScrollView->GetExtentHeight()))
            sy = 0;
        if (sx != 0 || sy != 0)
            AutoScroll(painter, sx, sy);
    }
    // Locating follows the scroll, so the drop frame is the one now under the mouse and not the
    // one that has scrolled away.
    VFrame* previous = fDrop;
    Locate(painter);
    DragMoved(painter, previous, fDrop, dx, dy, fState);
}

void VDragger::Track()
{
    // The default locator is kept for later drags and deleted by the destructor.
    if (fLocator == nullptr)
        fLocator = new VDropFrameLocator();
    fTracking = true;
    fState = 0;
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(TbOrd669());
    VPainter* painter = MakePainter(TbPortGetDC());
    // A painter that has not begun draws nothing: the feedback would never show.
    painter->Begin();
    int32_t ox = 0, oy = 0;
    if (fSource != nullptr)
        fSource->GetScreenOrigin(&ox, &oy);
    fStartScreenX = fMouseX = fStartX + ox;
    fStartScreenY = fMouseY = fStartY + oy;
    // The first lookup precedes BeginDrag, so the subclass can already ask for the drop frame
    // there.
    Locate(*painter);

    const int32_t screenW = VSystem::GetScreenWidth(), screenH = VSystem::GetScreenHeight();
    switch (fBoundsMode) {
    case kDragBoundsFrame:
        fBounds = fSource != nullptr ? VRect(ox, oy, fSource->GetWidth(), fSource->GetHeight()) : VRect(0, 0, 0, 0);
        break;
    case kDragBoundsWindow: {
        VWindow* w = fSource != nullptr ? fSource->GetWindow() : nullptr;
        TbWindow* tw = fSource != nullptr ? fSource->GetToolboxWindow() : nullptr;
        fBounds = w != nullptr && tw != nullptr ? VRect(tw->bounds.left, tw->bounds.top, w->GetWidth(), w->GetHeight())
                                                : VRect(0, 0, screenW, screenH);
        break;
    }
    case kDragBoundsMainWindow: fBounds = VRect(0, 0, screenW, screenH); break;
    // Unknown modes land here too. The rectangle is one pixel smaller each way than the main
    // window's: 1024 by 768 gives 1023 by 767.
    default: fBounds = VRect(0, 0, screenW - 1, screenH - 1); break;
    }
    painter->SetDeviceClipRect(fBounds, false);
    painter->PushOrigin(ox, oy);
    if (gCursor != nullptr)
        gCursor->SetCursor(fDragCursor);

    BeginDrag(*painter, fState);
    DrawFeedback(*painter, false);
    bool ctrl = VSystem::IsControlKeyDown(), alt = VSystem::IsAltKeyDown(), shift = VSystem::IsShiftKeyDown();
    while (MouseStillDown()) {
        int32_t x, y;
        HostInputGetPointer(x, y);
        const bool c = VSystem::IsControlKeyDown(), a = VSystem::IsAltKeyDown(), s = VSystem::IsShiftKeyDown();
        const bool keys = (fWatchCtrl && c != ctrl) || (fWatchAlt && a != alt) || (fWatchShift && s != shift);
        // All three states are renewed on each turn, so one key change causes one step and not a
        // step on every turn.
        ctrl = c;
        alt = a;
        shift = s;
        if (x != fMouseX || y != fMouseY || keys)
            Step(*painter, x, y);
    }
    // The feedback is gone before EndDrag runs, so what EndDrag draws is not disturbed by a later
    // erase.
    DrawFeedback(*painter, true);
    EndDrag(*painter, fDrop, fState);
    painter->End();
    delete painter;
    TbOrd4403();
    TbPortSetCurrent(saved);

    if (fDrop != nullptr) {
        // The drop frame gets the original click moved to its local drop point. The end cursor is
        // set only when there is no drop frame.
        VClic at(fStart);
        at.Set(fDropX, fDropY);
        fDrop->MouseMoved(at, true);
    } else if (gCursor != nullptr) {
        gCursor->SetCursor(fEndCursor);
    }
    fTracking = false;
}
