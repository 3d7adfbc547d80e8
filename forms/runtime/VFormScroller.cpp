/*
 * Builds up to two scroll-bar controls for a form context and turns input on them into scrolling
 * of that context. Tracking, keys and the wheel all set the bar first and then tell the context to
 * scroll to the bar's value. In the other direction, the update methods read extent, position and
 * visible size from the context and write them into the bars. A file-wide list of live scrollers
 * links a bare control back to its scroller, since the static action procedure is handed nothing
 * else.
 */
#include "forms/runtime/VFormScroller.h"

#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormWindow.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "host/SystemColors.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <vector>

namespace {

// The live scrollers: a bar's reference value cannot hold a pointer, so the action
// procedure finds the scroller of a bar here.
std::vector<VFormScroller*>& LiveScrollers()
{
    static std::vector<VFormScroller*> scrollers;
    return scrollers;
}

// Returns null for a bar that no live scroller holds. The test for a null bar matters: a scroller
// with one bar has null for the other, and a null argument would match it.
VFormScroller* ScrollerOfBar(TbControl* bar)
{
    for (VFormScroller* s : LiveScrollers())
        if (bar && (s->HorizontalBar() == bar || s->VerticalBar() == bar))
            return s;
    return nullptr;
}

// The one thickness serves both bars: the width of the vertical one and the height of the
// horizontal one.
int16_t BarWidth() { return int16_t(gdi::GetSystemMetrics(gdi::SM_CXVSCROLL)); }

bool SameRect(const TbRect& a, const TbRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The scheduler switches no fiber while a bar is tracked.
struct SwitchHold {
    // A count rather than a flag, so holds can nest; the destructor gives the hold back on every
    // way out of the tracking.
    SwitchHold() { ++Sched().mainNoSwitchCount; }
    ~SwitchHold() { --Sched().mainNoSwitchCount; }
};

} // namespace

VFormScroller::VFormScroller(VFormContext* context, bool vertical, bool horizontal, uint8_t inside)
    : context_(context), inside_(inside)
{
    // The window is read once, here; all later hit tests and invalidations use this one.
    window_ = context_ ? context_->GetToolboxWindow() : nullptr;
    LiveScrollers().push_back(this);
    if (vertical) {
        vBar_ = TbControlNew(window_, VerticalBarRect(), nullptr, false, 0, 0, context_->MaxVerticalScroll(),
                             kTbScrollBar, 0);
        TbControlSetViewSize(vBar_, context_->VisibleHeight());
    }
    if (horizontal) {
        hBar_ = TbControlNew(window_, HorizontalBarRect(), nullptr, false, 0, 0, context_->MaxHorizontalScroll(),
                             kTbScrollBar, 0);
        TbControlSetViewSize(hBar_, context_->VisibleWidth());
    }
    // The rectangles depend on which bars exist: placed again now both are made.
    for (TbControl* bar : { vBar_, hBar_ }) {
        if (!bar)
            continue;
        const TbRect r = bar == vBar_ ? VerticalBarRect() : HorizontalBarRect();
        TbControlMove(bar, r.left, r.top);
        TbControlResize(bar, int16_t(r.right - r.left), int16_t(r.bottom - r.top));
        // Set after the bar is in its final place; from then on presses on its arrows and pages
        // reach BarAction.
        TbControlSetAction(bar, &VFormScroller::BarAction);
        bar->visible = true;
        Invalidate(bar->rect);
    }
}

// The rectangle is copied before the control is disposed, because the area it covered must still
// be invalidated afterwards. Leaving the live list keeps ScrollerOfBar from returning a dead
// scroller.
VFormScroller::~VFormScroller()
{
    for (TbControl* bar : { vBar_, hBar_ }) {
        if (!bar)
            continue;
        const TbRect r = bar->rect;
        TbControlHide(bar);
        TbControlDispose(bar);
        Invalidate(r);
    }
    auto& live = LiveScrollers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void VFormScroller::Invalidate(const TbRect& rect)
{
    if (window_ && rect.right > rect.left && rect.bottom > rect.top)
        InvalidateWindowRect(window_, rect);
}

// An inside bar takes its strip from the content and stops short of the corner when a horizontal
// bar exists. With content right 400, bottom 300 and a bar width of 17, it spans 383 to 400 and
// ends at 283 with a horizontal bar, at 300 without. An outside bar spans 400 to 417 at full
// height, as the two strips then don't overlap.
TbRect VFormScroller::VerticalBarRect() const
{
    const TbRect c = context_->GetContentRect(false, false);
    const int16_t w = BarWidth();
    TbRect r = c;
    if (inside_ == 1) {
        r.right = c.right;
        r.left = int16_t(c.right - w);
        if (hBar_)
            r.bottom = int16_t(c.bottom - w);
    } else {
        r.left = c.right;
        r.right = int16_t(c.right + w);
    }
    return r;
}

TbRect VFormScroller::HorizontalBarRect() const
{
    const TbRect c = context_->GetContentRect(false, false);
    const int16_t w = BarWidth();
    TbRect r = c;
    if (inside_ == 1) {
        r.bottom = c.bottom;
        r.top = int16_t(c.bottom - w);
        if (vBar_)
            r.right = int16_t(c.right - w);
    } else {
        r.top = c.bottom;
        r.bottom = int16_t(c.bottom + w);
    }
    return r;
}

// Places the bars before refreshing their ranges. Call it after the content rectangle changes; the
// range methods alone are enough when only the extent or position did.
void VFormScroller::UpdateScrollBars()
{
    PortSetter port(window_ ? &window_->port : TbPortCurrent());
    if (vBar_)
        SetBarRect(vBar_, VerticalBarRect());
    if (hBar_)
        SetBarRect(hBar_, HorizontalBarRect());
    UpdateHorizontalRange();
    UpdateVerticalRange();
}

void VFormScroller::UpdateHorizontalRange()
{
    if (!hBar_)
        return;
    const int32_t max = context_->MaxHorizontalScroll();
    // When the extent shrinks, the context is pulled back before the bar is set. With the bar at
    // 300 and a new maximum of 200, the context is asked to go to 200, and the bar then takes the
    // position the context reports.
    if (max < hBar_->value)
        context_->ScrollHorizontallyTo(max, false, false);
    SetBarValues(hBar_, context_->HorizontalScroll(), max, context_->VisibleWidth());
}

void VFormScroller::UpdateVerticalRange()
{
    if (!vBar_)
        return;
    const int32_t max = context_->MaxVerticalScroll();
    if (max < vBar_->value)
        context_->ScrollVerticallyTo(max, false, false);
    SetBarValues(vBar_, context_->VerticalScroll(), max, context_->VisibleHeight());
}

void VFormScroller::SetBarValues(TbControl* bar, int32_t value, int32_t maximum, int32_t page)
{
    if (!bar)
        return;
    // A hidden bar needs no drawing, so its fields are written directly. The maximum is raised to
    // at least the minimum first, which std::clamp needs for valid bounds.
    if (!bar->visible) {
        bar->maximum = std::max(maximum, bar->minimum);
        bar->value = std::clamp(value, bar->minimum, bar->maximum);
        bar->viewSize = page;
        return;
    }
    const bool changed = bar->value != value || bar->maximum != maximum || bar->viewSize != page;
    if (!changed)
        return;
    // Quietly: the bar is drawn once, through the update.
    bar->visible = false;
    // The maximum goes in before the value, so that a value beyond the old range is not set
    // against it.
    if (bar->maximum != maximum)
        TbControlSetMaximum(bar, maximum);
    if (bar->value != value)
        TbControlSetValue(bar, value);
    if (bar->viewSize != page)
        TbControlSetViewSize(bar, page);
    bar->visible = true;
    Invalidate(bar->rect);
}

void VFormScroller::SetBarRect(TbControl* bar, const TbRect& rect)
{
    if (!bar || SameRect(bar->rect, rect))
        return;
    const bool wasVisible = bar->visible;
    const TbRect old = bar->rect;
    // Hidden during the move and resize; the old and new areas are then invalidated together, so
    // the place the bar left is repainted too.
    bar->visible = false;
    TbControlMove(bar, rect.left, rect.top);
    TbControlResize(bar, int16_t(rect.right - rect.left), int16_t(rect.bottom - rect.top));
    bar->visible = wasVisible;
    if (wasVisible) {
        Invalidate(old);
        Invalidate(rect);
    }
}

void VFormScroller::ActivateBars(bool active)
{
    for (TbControl* bar : { vBar_, hBar_ })
        if (bar)
            TbControlSetHilite(bar, active ? 0 : 255);
}

void VFormScroller::DrawBars()
{
    for (TbControl* bar : { vBar_, hBar_ })
        if (bar)
            TbControlDraw(bar);
}

void VFormScroller::ShowBars(bool visible, bool redraw)
{
    for (TbControl* bar : { vBar_, hBar_ }) {
        if (!bar)
            continue;
        // Without redraw only the flag changes, and the caller answers for the screen.
        if (!redraw)
            bar->visible = visible;
        else if (visible)
            TbControlShow(bar);
        else
            TbControlHide(bar);
    }
}

// The point is in the window's local coordinates; unlike HandleMouseDown, nothing is converted
// here.
bool VFormScroller::HitTest(TbPoint point) const
{
    TbControl* control = nullptr;
    if (!window_)
        return false;
    TbControlFindAtPoint(window_, point, &control);
    return control && (control == vBar_ || control == hBar_);
}

bool VFormScroller::TrackBar(TbControl* control, TbPoint point)
{
    if (!control || (control != vBar_ && control != hBar_))
        return false;
    SwitchHold hold;
    const int16_t part = TbControlTrack(control, point, &VFormScroller::BarAction);
    // The thumb runs no action while dragged: the context follows its final value.
    if (part == kTbPartThumb)
        BarAction(control, kTbPartThumb);
    return true;
}

bool VFormScroller::HandleMouseDown(const TbEventRecord& event)
{
    if (!window_)
        return false;
    // The conversion to local coordinates works on the current port, so the window's port is set
    // first.
    PortSetter port(&window_->port);
    TbPoint local = event.where;
    TbPortGlobalToLocal(&local);
    TbControl* control = nullptr;
    TbControlFindAtPoint(window_, local, &control);
    if (!control || (control != vBar_ && control != hBar_))
        return false;
    return TrackBar(control, local);
}

// Moves by delta, held within the bar's range, and returns false when there is no such bar; keys
// and the wheel therefore scroll only in a direction that has one.
bool VFormScroller::ScrollVerticallyBy(int32_t delta)
{
    if (!vBar_)
        return false;
    const int32_t value = std::clamp(vBar_->value + delta, vBar_->minimum, vBar_->maximum);
    TbControlSetValue(vBar_, value);
    context_->ScrollVerticallyTo(value, false, true);
    return true;
}

bool VFormScroller::ScrollHorizontallyBy(int32_t delta)
{
    if (!hBar_)
        return false;
    const int32_t value = std::clamp(hBar_->value + delta, hBar_->minimum, hBar_->maximum);
    TbControlSetValue(hBar_, value);
    context_->ScrollHorizontallyTo(value, false, true);
    return true;
}

bool VFormScroller::HandleKey(int16_t key)
{
    switch (key) {
    case kNavHome:
        // The distance is computed from the bar itself, so the bar must exist before the call.
        if (vBar_)
            ScrollVerticallyBy(vBar_->minimum - vBar_->value);
        break;
    case kNavEnd:
        if (vBar_)
            ScrollVerticallyBy(vBar_->maximum - vBar_->value);
        break;
    case kNavPageUp: ScrollVerticallyBy(-context_->VisibleHeight()); break;
    case kNavPageDown: ScrollVerticallyBy(context_->VisibleHeight()); break;
    case kNavLeft: ScrollHorizontallyBy(-context_->HorizontalScrollStep()); break;
    case kNavRight: ScrollHorizontallyBy(context_->HorizontalScrollStep()); break;
    case kNavUp: ScrollVerticallyBy(-context_->VerticalScrollStep()); break;
    case kNavDown: ScrollVerticallyBy(context_->VerticalScrollStep()); break;
    default: break;
    }
    // The key stays the caller's.
    return false;
}

void VFormScroller::HandleWheel(int32_t delta, bool horizontal)
{
    // The sign is turned: a positive delta scrolls towards the start. Two notches with a step of
    // 20 move the value by -40.
    if (horizontal)
        ScrollHorizontallyBy(-delta * context_->HorizontalScrollStep());
    else
        ScrollVerticallyBy(-delta * context_->VerticalScrollStep());
}

void VFormScroller::BarAction(TbControl* bar, int16_t part)
{
    VFormScroller* s = ScrollerOfBar(bar);
    if (!s)
        return;
    // Only the process that owns the window scrolls it.
    const int16_t owner = s->window_ ? ProcessOfWindow(s->window_) : 0;
    // An owner of 0 passes, so a window without an owning process can be scrolled from any.
    if (owner != 0 && owner != CurrentProcessNumber())
        return;
    VFormContext* c = s->context_;
    const bool horizontal = bar == s->hBar_;
    if (part == kTbPartThumb) {
        if (horizontal)
            c->ScrollHorizontallyTo(bar->value, false, true);
        else
            c->ScrollVerticallyTo(bar->value, false, true);
        return;
    }
    int32_t step;
    if (part == kTbPartUpArrow || part == kTbPartDownArrow)
        step = horizontal ? c->HorizontalScrollStep() : c->VerticalScrollStep();
    else if (part == kTbPartPageUp || part == kTbPartPageDown)
        step = horizontal ? c->VisibleWidth() : c->VisibleHeight();
    else
        return;
    int32_t move = 0;
    if (part == kTbPartDownArrow || part == kTbPartPageDown) {
        if (bar->value >= bar->maximum)
            return;
        // The last step is cut to what is left: at 95 of 100 with a step of 10, the bar moves 5.
        move = std::min(step, bar->maximum - bar->value);
    } else {
        if (bar->value <= bar->minimum)
            return;
        move = -std::min(step, bar->value - bar->minimum);
    }
    if (move == 0)
        return;
    // The bar moves first and the context then follows the value the bar really holds.
    TbControlSetValue(bar, bar->value + move);
    if (horizontal)
        c->ScrollHorizontallyTo(bar->value, false, true);
    else
        c->ScrollVerticallyTo(bar->value, false, true);
}
