/*
 * Shows a movable window onto larger content: one class holds the scroll position and extent, the
 * other holds that view, its bars and the painter used while scrolling. Scroll requests from bars
 * and keys arrive at the scroller's Notify and go to ScrollBy, which has the view clamp them,
 * updates the bars, shifts the content and, in immediate mode, redraws. A change of extent or size
 * goes through Layout instead, which sizes the view first and then reads the bars' values from it.
 * Layout and SetExtent can call each other, and the chain ends because SetExtent returns when
 * nothing changes. Mouse positions are moved by the scroll position on their way into the view, so
 * its children work in content coordinates.
 */
#include "framework/views/VScroller.h"

#include "framework/graphics/VPainter.h"
#include "framework/views/VScrollBar.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/windows/VWindow.h"
#include "toolbox/Windows.h"

#include <algorithm>

// ---- VScrolledView

void VScrolledView::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VView::SetSize(width, height, redraw);
    // An axis that follows the frame is passed as -1 so that its extent is taken from the new
    // size; a fixed axis passes its own extent and stays as it is.
    SetExtent(fWidthFollows ? -1 : fExtentWidth, fHeightFollows ? -1 : fExtentHeight, true, 0);
}

void VScrolledView::Invalidate(int16_t mode)
{
    if (mode == kInvalTree) {
        InvalidateChild(this);
        return;
    }
    // The visible area, already in content coordinates.
    InvalidateRect(fScrollX, fScrollY, GetWidth(), GetHeight(), mode);
}

void VScrolledView::InvalidateRect(int32_t x, int32_t y, int32_t width, int32_t height, int16_t mode)
{
    if (mode == kInvalNone || GetParent() == nullptr)
        return;
    int32_t ox, oy;
    GetWindowOrigin(&ox, &oy);
    // Takes content coordinates and gives window ones: y 120 at scroll position 100, in a view
    // whose origin is at 50, becomes 70. The rectangle is then cut to the part the window shows.
    VRect area(x + ox - fScrollX, y + oy - fScrollY, width, height);
    area.Intersect(GetWindowRect());
    if (area.width <= 0 || area.height <= 0)
        return;
    if (mode == kInvalTree) {
        GetParent()->AddUpdateRect(area);
        return;
    }
    const intptr_t hwnd = GetHWND();
    bool drawn = false;
    if (mode == kInvalImmediate) {
        VRegion visible;
        GetVisibleRegion(visible);
        visible.IntersectWith(area);
        if (visible.IsEmpty())
            return;
        // The base painter is needed here. This class's own GetPainter already moves the origin by
        // the scroll position, and DrawAll does so too, so the content would be shifted twice.
        if (VPainter* painter = VView::GetPainter()) {
            painter->SaveClip(false);
            painter->SetDeviceClipRegion(visible, true);
            painter->BeginOffscreen(this);
            DrawAll(*painter);
            painter->Flush(0);
            painter->RestoreClip();
            ReleasePainter();
            drawn = true;
        }
    }
    // Without a painter nothing has been drawn, and the window is told so through the last
    // argument.
    if (hwnd != 0)
        InvalidateWindowRect(hwnd, &area, drawn);
}

void VScrolledView::MouseMoved(const VPoint& point, bool entered)
{
    VPoint p(point.x + fScrollX, point.y + fScrollY);
    VView::MouseMoved(p, entered);
}

VFrame* VScrolledView::FindFrameAt(const VPoint& point)
{
    return VView::FindFrameAt(VPoint(point.x + fScrollX, point.y + fScrollY));
}

VFrame* VScrolledView::FindEnabledFrameAt(const VPoint& point, bool enabledOnly)
{
    return VView::FindEnabledFrameAt(VPoint(point.x + fScrollX, point.y + fScrollY), enabledOnly);
}

bool VScrolledView::DispatchClick(VClic& click)
{
    // The caller's click is changed in place, so the same offset has to be taken off again before
    // returning, or the frames asked next would see a shifted point.
    click.Offset(fScrollX, fScrollY);
    const bool handled = VView::DispatchClick(click);
    click.Offset(-fScrollX, -fScrollY);
    return handled;
}

void VScrolledView::DispatchWheel(VWheelEvent& event)
{
    event.click.Offset(fScrollX, fScrollY);
    VView::DispatchWheel(event);
    event.click.Offset(-fScrollX, -fScrollY);
}

void VScrolledView::MouseDragged(const VClic& click)
{
    // The click is const here, so a copy is shifted instead.
    VClic moved(click);
    moved.Offset(fScrollX, fScrollY);
    VView::MouseDragged(moved);
}

VFrame* VScrolledView::FindDropTarget(const VDragDropDragger& dragger, const VPoint& point)
{
    return VView::FindDropTarget(dragger, VPoint(point.x + fScrollX, point.y + fScrollY));
}

void VScrolledView::GetMouseLocal(int32_t* x, int32_t* y) const
{
    VView::GetMouseLocal(x, y);
    *x += fScrollX;
    *y += fScrollY;
}

void VScrolledView::DrawAll(VPainter& painter)
{
    if (IsHidden() || !IsShownFlag() || IsClosing() || !painter.IsFrameVisible(*this))
        return;
    // A look of -2 means that the frame takes over the look the painter has at the moment.
    const int16_t look = GetLook() == -2 ? painter.GetLook() : GetLook();
    painter.SaveClip(false);
    painter.ClipToFrame(*this, nullptr, true);
    painter.SetLook(look);
    // The clip is set before the origin moves: it belongs to the frame, which stays in place while
    // the content slides under it.
    painter.PushOrigin(-fScrollX, -fScrollY);
    Draw(painter);
    for (VFrame* child : Children()) {
        if (!child->IsShown())
            continue;
        painter.PushOrigin(child->GetX(), child->GetY());
        // Set anew for each child, since the one drawn before may have left a different look in
        // the painter.
        painter.SetLook(child->GetLook() == -2 ? look : child->GetLook());
        child->DrawAll(painter);
        painter.PopOrigin();
    }
    painter.PopOrigin();
    painter.SetLook(look);
    painter.RestoreClip();
}

VFrame* VScrolledView::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VScrolledView(newParent, VRect(GetX(), GetY(), GetWidth(), GetHeight()));
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VScrolledView::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VView::CopyFrom(newParent, source, arg);
    // The fields are copied directly, without layout or notification. A source of another class
    // passes on just its base part.
    if (const auto* s = dynamic_cast<const VScrolledView*>(&source)) {
        fWidthFollows = s->fWidthFollows;
        fHeightFollows = s->fHeightFollows;
        fScrollX = s->fScrollX;
        fScrollY = s->fScrollY;
        fExtentWidth = s->fExtentWidth;
        fExtentHeight = s->fExtentHeight;
    }
}

VPainter* VScrolledView::GetPainter()
{
    VPainter* painter = VView::GetPainter();
    // Drawing done outside DrawAll thus starts in content coordinates as well.
    if (painter != nullptr)
        painter->PushOrigin(-fScrollX, -fScrollY);
    return painter;
}

bool VScrolledView::HandleScrollKey(const TbEventRecord& event)
{
    if (GetParent() == nullptr)
        return false;
    int32_t code = 0, delta = 0;
    switch (EventKeyCode(event)) {
    // Home and End ask for a whole extent, which is more than can be left to scroll; ClampDelta
    // cuts it down. Keys go through the parent like bar steps, so the bars follow, and a key
    // counts as handled even when the content is already at its end.
    case kKeyHome: code = kNotifyScrollVertical, delta = -fExtentHeight; break;
    case kKeyEnd: code = kNotifyScrollVertical, delta = fExtentHeight; break;
    case kKeyPageUp: code = kNotifyScrollVertical, delta = -GetVerticalPageStep(true); break;
    case kKeyPageDown: code = kNotifyScrollVertical, delta = GetVerticalPageStep(false); break;
    case kKeyLeft: code = kNotifyScrollHorizontal, delta = -GetHorizontalLineStep(true); break;
    case kKeyRight: code = kNotifyScrollHorizontal, delta = GetHorizontalLineStep(false); break;
    case kKeyUp: code = kNotifyScrollVertical, delta = -GetVerticalLineStep(true); break;
    case kKeyDown: code = kNotifyScrollVertical, delta = GetVerticalLineStep(false); break;
    default: return false;
    }
    NotifyParent(this, code, delta);
    return true;
}

// Steps are positive sizes, and the callers negate them for moves up or left, for which they pass
// true. A page step keeps 10 pixels of the old page in sight: a view 200 high moves by 190.
int32_t VScrolledView::GetVerticalLineStep(bool) { return 20; }
int32_t VScrolledView::GetHorizontalLineStep(bool) { return 20; }
int32_t VScrolledView::GetHorizontalPageStep(bool) { return GetWidth() - 10; }
int32_t VScrolledView::GetVerticalPageStep(bool) { return GetHeight() - 10; }

void VScrolledView::ScrollToX(int32_t x, bool relayout, int16_t mode) { ScrollTo(x, fScrollY, relayout, mode); }
void VScrolledView::ScrollToY(int32_t y, bool relayout, int16_t mode) { ScrollTo(fScrollX, y, relayout, mode); }

void VScrolledView::ScrollTo(int32_t x, int32_t y, bool relayout, int16_t mode)
{
    // The limit here is the whole extent. The scroll info methods, which Layout calls, apply the
    // tighter one: with extent 1000 and height 200, position 950 is accepted here and becomes 800
    // at the next layout.
    x = std::clamp(x, 0, std::max(0, fExtentWidth));
    y = std::clamp(y, 0, std::max(0, fExtentHeight));
    if (x == fScrollX && y == fScrollY)
        return;
    fScrollX = x;
    fScrollY = y;
    UpdateOrigins();
    if (relayout)
        LayoutParent(mode);
}

void VScrolledView::UpdateOrigins()
{
    UpdateWindowOrigin(GetParent() != nullptr && GetParent()->HasScrollOffset());
}

void VScrolledView::LayoutParent(int16_t mode)
{
    if (auto* scroller = dynamic_cast<VViewScroller*>(GetParent()))
        scroller->Layout(mode);
}

void VScrolledView::SetWidthFollowsFrame(bool on)
{
    if (on == fWidthFollows)
        return;
    // Just the flag changes here. Layout sizes the view again, and SetSize then passes -1 for this
    // axis or, when switched off, keeps the last extent as a fixed one.
    fWidthFollows = on;
    LayoutParent(1);
}

void VScrolledView::SetHeightFollowsFrame(bool on)
{
    if (on == fHeightFollows)
        return;
    fHeightFollows = on;
    LayoutParent(1);
}

void VScrolledView::SetExtentHeight(int32_t height, bool notify, int32_t datum)
{
    if (height == fExtentHeight)
        return;
    // The other axis is passed as -1 when it follows the frame, because SetExtent with notify
    // derives both flags from its arguments and would otherwise switch following off.
    SetExtent(fWidthFollows ? -1 : fExtentWidth, height, notify, datum);
}

void VScrolledView::SetExtentWidth(int32_t width, bool notify, int32_t datum)
{
    if (width == fExtentWidth)
        return;
    SetExtent(width, fHeightFollows ? -1 : fExtentHeight, notify, datum);
}

void VScrolledView::SetExtent(int32_t width, int32_t height, bool notify, int32_t datum)
{
    if (width == fExtentWidth && height == fExtentHeight)
        return;
    // With notify the arguments decide which axes follow the frame. Without it the flags stay, and
    // a following axis takes the frame's size whatever was passed.
    if (notify) {
        fWidthFollows = width == -1;
        fHeightFollows = height == -1;
    }
    if (fWidthFollows || width == -1)
        width = GetWidth();
    if (fHeightFollows || height == -1)
        height = GetHeight();
    if (width == fExtentWidth && height == fExtentHeight)
        return;
    fExtentWidth = width;
    fExtentHeight = height;
    if (notify && GetParent() != nullptr)
        NotifyParent(this, kNotifyExtentChanged, datum);
}

void VScrolledView::ScrollContentBy(VPainter*, int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    // Neither this method nor ShiftBy checks the range; ScrollBy passes them deltas that are
    // already clamped. The painter is not used here.
    fScrollX += dx;
    fScrollY += dy;
    UpdateOrigins();
}

void VScrolledView::ShiftBy(int32_t dx, int32_t dy)
{
    fScrollX += dx;
    fScrollY += dy;
    if (GetParent() != nullptr)
        UpdateOrigins();
}

// More than a query: it refreshes a following extent and pulls the scroll position back into
// range, so the view must have its final size before the call.
void VScrolledView::GetHorizontalScrollInfo(int32_t* value, int32_t* maximum, int32_t* page)
{
    int32_t v = fScrollX;
    if (fWidthFollows) {
        // Called from within Layout, so it must not notify, which would start another layout. With
        // notify the width given here, not being -1, would also end the following.
        SetExtentWidth(GetWidth(), false, 1);
        v = 0;
    }
    // Content narrower than the view makes the difference negative, and the outer max turns that
    // into 0.
    v = std::max(0, std::min(v, fExtentWidth - GetWidth()));
    ScrollToX(v, false, 1);
    *value = v;
    *maximum = std::max(0, fExtentWidth - GetWidth());
    *page = GetWidth();
}

void VScrolledView::GetVerticalScrollInfo(int32_t* value, int32_t* maximum, int32_t* page)
{
    int32_t v = fScrollY;
    if (fHeightFollows) {
        SetExtentHeight(GetHeight(), false, 1);
        v = 0;
    }
    // As for the width: extent 1000 in a view 200 high lets the position go up to 800, which is
    // also the bar's maximum.
    v = std::max(0, std::min(v, fExtentHeight - GetHeight()));
    ScrollToY(v, false, 1);
    *value = v;
    *maximum = std::max(0, fExtentHeight - GetHeight());
    *page = GetHeight();
}

int32_t VScrolledView::ClampDelta(int32_t d, int32_t position, int32_t size, int32_t extent, bool horizontal)
{
    if (d == 0)
        return 0;
    // 64-bit sums: a delta of a whole extent (Home, End) must not wrap.
    if (int64_t(position) + size + d > extent)
        d = extent - size - position;
    else if (int64_t(position) + d < 0)
        d = -position;
    // The adjusted delta is clamped once more below, so it cannot carry the position out of 0 to
    // last.
    d = horizontal ? AdjustHorizontalDelta(d) : AdjustVerticalDelta(d);
    if (d < 0 && position <= 0)
        d = 0;
    const int32_t last = std::max(0, extent - size);
    if (d == 0 || (d > 0 && position >= last))
        return 0;
    const int64_t wanted = std::clamp<int64_t>(int64_t(position) + d, 0, last);
    return int32_t(wanted - position);
}

int32_t VScrolledView::ClampHorizontalDelta(int32_t dx)
{
    return ClampDelta(dx, fScrollX, GetWidth(), fExtentWidth, true);
}

int32_t VScrolledView::ClampVerticalDelta(int32_t dy)
{
    return ClampDelta(dy, fScrollY, GetHeight(), fExtentHeight, false);
}

// ---- VViewScroller

VViewScroller::VViewScroller(VFrame* parent, bool verticalBar, bool horizontalBar, bool smallBars, const VRect* rect)
    : VView(parent, rect), fSmallBars(smallBars)
{
    // Layout returns at once while there is no view, so the bars are first placed when one is set.
    SetHorizontalScrollBar(horizontalBar, true);
    SetVerticalScrollBar(verticalBar, true);
}

VViewScroller::~VViewScroller()
{
    // The batch painter was taken through the base class, so it is given back while that part of
    // the object still exists.
    EndBatch();
    // The children (view and bars) go with the view's destructor.
    fView = nullptr;
    fHorizontal = fVertical = nullptr;
}

void VViewScroller::SetScrolledView(VScrolledView* view, bool relayout)
{
    if (fView == view)
        return;
    // The scroller owns its view, and replacing it disposes of the old one. DetachScrolledView
    // hands it out alive instead.
    CloseAndDeleteIn(fView);
    fView = view;
    if (view != nullptr && view->GetParent() != this)
        view->SetParent(this);
    if (relayout)
        Layout(1);
}

void VViewScroller::SetHorizontalTrackColor(int32_t color)
{
    if (fHorizontal != nullptr)
        fHorizontal->SetTrackColor(color);
}

void VViewScroller::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // The base call does not redraw, as Layout invalidates once after the view and bars have been
    // placed.
    VView::SetSize(width, height, kInvalNone);
    Layout(redraw);
}

void VViewScroller::Draw(VPainter& painter)
{
    painter.SetFillColor(18);
    painter.SetFillPattern(6);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
    // The painter travels as the notification's data, for the parent to draw the grow box with.
    if ((fHorizontal != nullptr || fVertical != nullptr) && fSizeBoxCorner)
        NotifyParent(this, kNotifyDrawGrowBox, reinterpret_cast<intptr_t>(&painter));
}

VScrolledView* VViewScroller::DetachScrolledView()
{
    VScrolledView* view = fView;
    // Forgotten before its parent is cleared, so the scroller no longer refers to a view that now
    // belongs to the caller.
    fView = nullptr;
    if (view != nullptr && view->GetParent() == this)
        view->SetParentQuietly(nullptr);
    return view;
}

bool VViewScroller::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // Comes before the parent test, so a scroller without a parent drops the pointer to a
    // vanishing view too.
    if (code == kNotifyGoingAway && sender != nullptr && sender == fView)
        fView = nullptr;
    if (GetParent() == nullptr)
        return false;
    switch (code) {
    case kNotifyScrollHorizontal: ScrollBy(int32_t(data), 0, kInvalImmediate); return true;
    case kNotifyScrollVertical: ScrollBy(0, int32_t(data), kInvalImmediate); return true;
    case kNotifyScrollBoth: {
        // The high half is the horizontal delta and the low half the vertical one, both signed
        // 16-bit: 0x0014FFEC scrolls by 20 and -20.
        const auto packed = uint32_t(data);
        ScrollBy(int16_t(packed >> 16), int16_t(packed & 0xFFFF), kInvalImmediate);
        return true;
    }
    case kNotifyExtentChanged: Layout(int16_t(data)); return true;
    case kNotifyBeginBatch: BeginBatch(); return true;
    case kNotifyEndBatch: EndBatch(); return true;
    default: return NotifyParent(sender, code, data);
    }
}

void VViewScroller::Close()
{
    // The painter is returned first, while the frame is still open.
    EndBatch();
    fView = nullptr;
    fHorizontal = fVertical = nullptr;
    VView::Close();
}

VPainter* VViewScroller::GetPainter() { return fBatchPainter != nullptr ? fBatchPainter : VView::GetPainter(); }

void VViewScroller::ReleasePainter()
{
    if (fBatchPainter == nullptr) {
        VView::ReleasePainter();
        return;
    }
    // A child lent the batch painter moved its origin: back to the scroller's.
    for (int i = 0; i < 64; ++i) {
        int32_t x, y;
        fBatchPainter->GetOrigin(&x, &y);
        if (x == fBatchX && y == fBatchY)
            break;
        fBatchPainter->PopOrigin();
    }
}

void VViewScroller::BeginBatch()
{
    // Batches are not counted: a second begin does nothing, and the first end closes the batch.
    if (fBatchPainter != nullptr)
        return;
    VPainter* painter = VView::GetPainter();
    if (painter == nullptr)
        return;
    VRegion visible;
    GetVisibleRegion(visible);
    painter->SetDeviceClipRegion(visible, false);
    painter->SetLook(GetInheritedLook());
    painter->BeginOffscreen(this);
    // ReleasePainter returns to this origin, so it has to be read before any child borrows the
    // painter.
    painter->GetOrigin(&fBatchX, &fBatchY);
    fBatchPainter = painter;
}

void VViewScroller::EndBatch()
{
    if (fBatchPainter == nullptr)
        return;
    VPainter* painter = fBatchPainter;
    painter->EndOffscreen();
    // Cleared before the release, so that GetPainter no longer hands out a painter that is being
    // given back.
    fBatchPainter = nullptr;
    VView::ReleasePainter();
}

void VViewScroller::SetScrollBar(VScrollBar*& slot, bool& wanted, bool horizontal, bool on, bool relayout)
{
    if (on && slot == nullptr) {
        slot = new VScrollBar(this, horizontal, fSmallBars);
    } else if (!on && slot != nullptr) {
        CloseAndDeleteIn(slot);
    }
    wanted = on;
    if (relayout)
        Layout(1);
}

void VViewScroller::SetHorizontalScrollBar(bool on, bool relayout)
{
    SetScrollBar(fHorizontal, fHorizontalWanted, true, on, relayout);
}

void VViewScroller::SetVerticalScrollBar(bool on, bool relayout)
{
    SetScrollBar(fVertical, fVerticalWanted, false, on, relayout);
}

void VViewScroller::ScrollBy(int32_t dx, int32_t dy, int16_t mode)
{
    if (fView == nullptr)
        return;
    // The view clamps the delta from its own position, and the bar moves by the same amount. The
    // bars are changed without a redraw because the drawing below includes them.
    dx = fView->ClampHorizontalDelta(dx);
    if (dx != 0 && fHorizontal != nullptr)
        fHorizontal->SetValue(fHorizontal->GetValue() + dx, kInvalNone);
    dy = fView->ClampVerticalDelta(dy);
    if (dy != 0 && fVertical != nullptr)
        fVertical->SetValue(fVertical->GetValue() + dy, kInvalNone);
    if (dx == 0 && dy == 0)
        return;
    // In the other modes the content moves but nothing is drawn or invalidated here.
    if (mode != kInvalImmediate) {
        ShiftContent(dx, dy);
        return;
    }
    const bool batch = fBatchPainter != nullptr;
    VPainter* painter = batch ? fBatchPainter : VView::GetPainter();
    if (painter == nullptr) {
        ShiftContent(dx, dy);
        return;
    }
    // BeginBatch has already set the clip and the offscreen for a batch, so they are set up here
    // just for a single step.
    if (!batch) {
        VRegion visible;
        GetVisibleRegion(visible);
        painter->SaveClip(false);
        painter->SetDeviceClipRegion(visible, true);
        painter->BeginOffscreen(this);
    }
    if (fKeepChildren)
        ScrollKeepingChildren(*painter, dx, dy, batch);
    else {
        ShiftContent(dx, dy);
        DrawAll(*painter);
        painter->Flush(0);
    }
    if (!batch) {
        painter->RestoreClip();
        VView::ReleasePainter();
    }
    if (intptr_t hwnd = GetHWND())
        InvalidateWindowRect(hwnd, nullptr, false);
}

void VViewScroller::ScrollKeepingChildren(VPainter& painter, int32_t dx, int32_t dy, bool batch)
{
    // The mark means "still to be drawn". A child whose mark is cleared while the content scrolls
    // is skipped below.
    for (VFrame* child : Children())
        if (child->IsShown())
            child->SetRedrawMark(true);
    const int16_t look = GetLook() == -2 ? painter.GetLook() : GetLook();
    painter.SetLook(look);
    ScrollContentWithPainter(painter, dx, dy);
    VRegion drawn;
    bool any = false;
    // Goes over a copy, so a change to the list of children during drawing cannot break the loop.
    for (VFrame* child : std::vector<VFrame*>(Children())) {
        if (!child->HasRedrawMark())
            continue;
        child->SetRedrawMark(false);
        if (!child->IsShown())
            continue;
        painter.PushOrigin(child->GetX(), child->GetY());
        painter.SetLook(child->GetLook() == -2 ? look : child->GetLook());
        child->DrawAll(painter);
        painter.PopOrigin();
        if (!any)
            drawn.CopyFrom(child->GetX(), child->GetY(), child->GetWidth(), child->GetHeight());
        else
            drawn.Union(child->GetX(), child->GetY(), child->GetWidth(), child->GetHeight());
        any = true;
    }
    painter.SetLook(look);
    // Just the area of the children drawn is flushed. If there were none, the offscreen is closed
    // here, except in a batch, where EndBatch does it.
    if (any)
        painter.FlushRegion(drawn, 0);
    else if (!batch)
        painter.EndOffscreen();
}

void VViewScroller::Layout(int16_t mode)
{
    if (fView == nullptr)
        return;
    const int32_t hb = fHorizontal != nullptr ? fHorizontal->GetHeight() : 0;
    const int32_t vb = fVertical != nullptr ? fVertical->GetWidth() : 0;
    fSizeBoxCorner = false;
    if (VWindow* window = GetWindow()) {
        int32_t ox, oy;
        GetWindowOrigin(&ox, &oy);
        const int32_t right = ox + GetWidth(), bottom = oy + GetHeight();
        // The corner counts as the window's when both edges lie within 2 pixels of the window's
        // own.
        fSizeBoxCorner = window->HasGrowBox() && std::abs(right - window->GetWidth()) <= 2
            && std::abs(bottom - window->GetHeight()) <= 2;
    }
    // Two bars of equal thickness leave the corner square free by themselves. With a single bar,
    // or unequal ones, the larger thickness is taken off the length to make room for the grow box.
    const int32_t corner = fSizeBoxCorner && hb != vb ? std::max(hb, vb) : 0;
    const int32_t contentHeight = std::max(0, GetHeight() - hb);
    const int32_t contentWidth = std::max(0, GetWidth() - vb);
    fView->SetPosition(0, 0, kInvalDeferred);
    fView->SetSize(contentWidth, contentHeight, kInvalDeferred);
    int32_t value, maximum, page;
    fView->GetVerticalScrollInfo(&value, &maximum, &page);
    if (fVertical != nullptr) {
        fVertical->SetPosition(contentWidth, 0, kInvalNone);
        // Where both bars exist they overlap by one pixel: at 300 by 200 with 16-pixel bars the
        // content is 284 by 184, the vertical bar 185 long and the horizontal one 285.
        const int32_t length = contentHeight - corner + (fHorizontal != nullptr ? 1 : 0);
        fVertical->SetSize(fVertical->GetWidth(), length, kInvalNone);
        // With nothing to scroll the bar stays visible but disabled, and draws as a plain track.
        if (maximum == 0) {
            fVertical->SetScrollable(false, kInvalNone);
        } else {
            fVertical->SetScrollable(true, kInvalNone);
            fVertical->SetPageSize(page, kInvalNone);
            // The maximum must precede the value: with an old maximum of 100, a value of 250 would
            // be cut to 100.
            fVertical->SetMaximum(maximum, kInvalNone);
            fVertical->SetValue(value, kInvalNone);
        }
    }
    fView->GetHorizontalScrollInfo(&value, &maximum, &page);
    if (fHorizontal != nullptr) {
        fHorizontal->SetPosition(0, contentHeight, kInvalNone);
        const int32_t length = contentWidth - corner + (fVertical != nullptr ? 1 : 0);
        fHorizontal->SetSize(length, fHorizontal->GetHeight(), kInvalNone);
        if (maximum == 0) {
            fHorizontal->SetScrollable(false, kInvalNone);
        } else {
            fHorizontal->SetScrollable(true, kInvalNone);
            fHorizontal->SetPageSize(page, kInvalNone);
            fHorizontal->SetMaximum(maximum, kInvalNone);
            fHorizontal->SetValue(value, kInvalNone);
        }
    }
    if (IsShown() && !IsClosing())
        Invalidate(mode);
}

void VViewScroller::ScrollContentWithPainter(VPainter& painter, int32_t dx, int32_t dy)
{
    if ((dx == 0 && dy == 0) || fView == nullptr)
        return;
    // The origin is that of the content after the scroll, worked out before ScrollContentBy
    // changes the position: position 100 and dy 20 give -120 for a view at 0.
    painter.PushOrigin(fView->GetX() - fView->GetScrollX() - dx, fView->GetY() - fView->GetScrollY() - dy);
    fView->ScrollContentBy(&painter, dx, dy);
    painter.PopOrigin();
}

void VViewScroller::ShiftContent(int32_t dx, int32_t dy)
{
    if (fView != nullptr)
        fView->ShiftBy(dx, dy);
}

void VViewScroller::TakeContentFrom(VViewScroller& other)
{
    VScrolledView* view = other.fView;
    VScrollBar* h = other.fHorizontal;
    VScrollBar* v = other.fVertical;
    // The other scroller lets go of all three before they change parents, so it can no longer
    // reach them. Call this on a scroller without a view or bars, since its own pointers are
    // overwritten, and lay it out afterwards, as nothing is placed here.
    other.fView = nullptr;
    other.fHorizontal = other.fVertical = nullptr;
    fHorizontalWanted = other.fHorizontalWanted;
    fVerticalWanted = other.fVerticalWanted;
    fSmallBars = other.fSmallBars;
    for (VFrame* f : { static_cast<VFrame*>(view), static_cast<VFrame*>(h), static_cast<VFrame*>(v) })
        if (f != nullptr && f->GetParent() != this)
            f->SetParentQuietly(this);
    fView = view;
    fHorizontal = h;
    fVertical = v;
}
