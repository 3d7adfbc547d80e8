/*
 * Keeps a bar's range, turns it into thumb pixels and turns mouse presses back into scroll steps.
 * A change of size, page or maximum goes through ComputeThumb, and GetThumbSpan uses its results
 * for drawing and hit testing alike, so the thumb is hit where it is seen. MouseDown holds control
 * until the button is up: it gets step sizes from the scrolled view through StepOfPart and hands
 * them to Send, which tells the parent but leaves fValue alone. Dragging depends on the parent
 * answering with SetValue, since each delta is measured from fValue.
 */
#include "framework/views/VScrollBar.h"

#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VTracking.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cstdlib>

VScrollBar::VScrollBar(VFrame* parent, bool horizontal, bool small)
    : VFrame(parent, VRect(-1000, -1000, 100, 100)), fHorizontal(horizontal), fSmall(small)
{
    StoreSize(0, 0); // so that the look's thickness applies below
    SetSize(100, 100, kInvalNone);
}

// Callers pass the value to use when no look handler is found, so the bar can still be measured
// and laid out without one.
int32_t VScrollBar::Metric(int32_t kind, int32_t fallback) const
{
    VLookHandler* look = GetLookHandler(GetInheritedLook());
    if (look == nullptr)
        return fallback;
    const int32_t m = look->GetMetric(kind);
    // Flags answer 0 for off; a size of 0 means the look has none.
    return kind == 0 || kind == 4 || kind == 6 || m > 0 ? m : fallback;
}

void VScrollBar::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // The side across the bar comes from the look and the caller's value for it is ignored: a
    // vertical bar asked to be 100 by 200 with a thickness of 16 becomes 16 by 200.
    const int32_t thickness = Metric(fSmall ? 5 : 2, 16);
    if (fHorizontal)
        height = thickness;
    else
        width = thickness;
    const bool same = width == GetWidth() && height == GetHeight();
    if (!same)
        StoreSize(width, height);
    // Runs even at an unchanged size, because after SetLook the minimum thumb and the arrow
    // placement may differ.
    ComputeThumb();
    if (!same)
        Invalidate(redraw);
}

void VScrollBar::SetLook(int16_t look)
{
    VFrame::SetLook(look);
    SetSize(GetWidth(), GetHeight(), 1);
}

void VScrollBar::ComputeThumb()
{
    // Arrows are as long as the bar is thick, and the track is two pixels longer than the space
    // they leave. A vertical bar of 16 by 200 has a track of 200 - 32 + 2 = 170.
    const int32_t track = Length() - 2 * Arrow() + 2;
    const int32_t minimum = Metric(3, 16);
    if (fPage > 0 && Metric(0, 1) != 0) {
        // The thumb is to the track as the page is to page plus maximum: track 170, page 100 and
        // maximum 300 give 170 * 100 / 400 = 42, which leaves a free track of 128. A smaller
        // result than the look's minimum is raised to it.
        const int64_t thumb = int64_t(track) * fPage / (int64_t(fPage) + fMaximum);
        fThumb = int32_t(std::max<int64_t>(thumb, minimum));
    } else {
        fThumb = minimum;
    }
    fFreeTrack = track - fThumb;
    fArrowsTogether = Metric(4, 0) != 0;
}

void VScrollBar::SetMaximum(int32_t maximum, int16_t mode)
{
    maximum = std::max(0, maximum);
    if (maximum == fMaximum)
        return;
    fMaximum = maximum;
    fValue = std::min(fValue, fMaximum);
    ComputeThumb();
    Invalidate(mode);
}

void VScrollBar::SetPageSize(int32_t page, int16_t mode)
{
    if (page == fPage)
        return;
    fPage = page;
    ComputeThumb();
    Invalidate(mode);
}

void VScrollBar::SetValue(int32_t value, int16_t mode)
{
    // The value is cut to the current maximum, so a new maximum has to be set before a value that
    // needs it.
    fValue = std::clamp(value, 0, fMaximum);
    Invalidate(mode);
}

void VScrollBar::SetInert(bool on)
{
    if (on == fInert)
        return;
    fInert = on;
    Invalidate(kInvalDeferred);
}

void VScrollBar::SetScrollable(bool on, int16_t mode)
{
    if (on == fEnabled)
        return;
    fEnabled = on;
    Invalidate(mode);
}

bool VScrollBar::HasRoomForThumb() const
{
    // With 16-pixel arrows and a 16-pixel thumb, 48 is the shortest length that passes. MouseDown
    // relies on this test for a positive fFreeTrack and for clamp limits in the right order.
    return Length() >= 2 * Arrow() + fThumb;
}

void VScrollBar::GetThumbSpan(int32_t* start, int32_t* end) const
{
    const int32_t arrow = Arrow(), length = Length();
    if (fEnabled && !fInert) {
        // With a free track of 128, value 150 of 300 gives 64; a separate 16-pixel arrow adds 15,
        // so a thumb of 42 runs from 79 to 121. A maximum of 0 cannot divide and puts the thumb at
        // the start.
        int64_t s = fMaximum > 0 ? int64_t(fFreeTrack) * fValue / fMaximum : 0;
        if (!fArrowsTogether)
            s += arrow - 1;
        *start = int32_t(s);
        *end = *start + fThumb;
    } else if (fArrowsTogether) {
        *start = 0;
        *end = length - 2 * arrow;
    } else {
        *start = arrow;
        *end = length - arrow;
    }
}

int32_t VScrollBar::HitTest(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return 0;
    const int32_t p = fHorizontal ? x : y;
    const int32_t arrow = Arrow(), length = Length();
    // The second arrow has to be tested first: when the arrows are together, the test for the
    // first one is also true over the second.
    if (p >= length - arrow)
        return 2;
    if (fArrowsTogether ? p >= length - 2 * arrow : p <= arrow)
        return 1;
    int32_t start, end;
    GetThumbSpan(&start, &end);
    if (p < start)
        return 3;
    if (p <= end)
        return 5;
    return 4;
}

void VScrollBar::DrawPart(VPainter& painter, int32_t element, int32_t part, int32_t start, int32_t length)
{
    int32_t state = 0;
    // Part 0 marks pieces that never look pressed. Without that test they would match the idle
    // fPressed of 0 and be drawn highlighted.
    if (!fEnabled || fInert)
        state = -96;
    else if (fHighlight && part != 0 && part == fPressed)
        state = -100;
    const int32_t across = Arrow();
    if (fHorizontal)
        painter.DrawThemeElement(element, state, start, 0, length, across, nullptr, nullptr);
    else
        painter.DrawThemeElement(element, state, 0, start, across, length, nullptr, nullptr);
}

void VScrollBar::Draw(VPainter& painter)
{
    const int32_t arrow = Arrow(), length = Length();
    VLookHandler* look = painter.GetLookHandler();
    // Such a look draws the whole bar as one element and gets the range, value, page and pressed
    // part as data.
    if (look != nullptr && look->GetMetric(6) != 0) {
        int32_t data[5] = { 0, fMaximum, fValue, fPage, fPressed };
        painter.DrawThemeElement(36, fEnabled && !fInert ? 0 : -96, 0, 0, GetWidth(), GetHeight(), nullptr, data);
        return;
    }
    const int32_t trackStart = fArrowsTogether ? 0 : arrow;
    const int32_t trackEnd = fArrowsTogether ? length - 2 * arrow : length - arrow;
    const int32_t page = fHorizontal ? 19 : 20;
    const int32_t thumb = fHorizontal ? 21 : 22;
    if (fEnabled && !fInert) {
        int32_t start, end;
        GetThumbSpan(&start, &end);
        // The arrows are painted after the thumb, so they cover the pixel by which it overlaps
        // them at the ends of its travel.
        DrawPart(painter, page, 3, trackStart, start - trackStart);
        DrawPart(painter, page, 4, end, trackEnd - end);
        DrawPart(painter, thumb, 5, start, end - start);
    } else {
        // Disabled or inert: one track, no thumb.
        DrawPart(painter, page, 0, trackStart, trackEnd - trackStart);
    }
    DrawPart(painter, fHorizontal ? 26 : 28, 1, fArrowsTogether ? length - 2 * arrow + 1 : 0, arrow);
    DrawPart(painter, fHorizontal ? 27 : 29, 2, length - arrow, arrow);
    DrawPart(painter, 23, 0, 0, length);
}

void VScrollBar::RedrawNow() { Invalidate(kInvalImmediate); }

int32_t VScrollBar::StepOfPart(uint8_t part)
{
    // The view reports sizes, and parts 1 and 3 turn them negative here. Without a scroller as
    // parent, or without a view, the step is 0 and Send drops it.
    auto* scroller = dynamic_cast<VViewScroller*>(GetParent());
    VScrolledView* view = scroller != nullptr ? scroller->GetScrolledView(true) : nullptr;
    // A pane of a splitter has no active view of its own: its view is the one.
    if (view == nullptr && scroller != nullptr)
        view = scroller->GetScrolledView(false);
    if (view == nullptr)
        return 0;
    switch (part) {
    case 1: return -(fHorizontal ? view->GetHorizontalLineStep(true) : view->GetVerticalLineStep(true));
    case 2: return fHorizontal ? view->GetHorizontalLineStep(false) : view->GetVerticalLineStep(false);
    case 3: return -(fHorizontal ? view->GetHorizontalPageStep(true) : view->GetVerticalPageStep(true));
    case 4: return fHorizontal ? view->GetHorizontalPageStep(false) : view->GetVerticalPageStep(false);
    default: return 0;
    }
}

bool VScrollBar::Send(int32_t delta)
{
    if (delta == 0 || (fValue == 0 && delta < 0) || (fValue >= fMaximum && delta > 0))
        return false;
    // Near the end only the rest is sent: value 290 of 300 with a step of 20 sends 10.
    delta = int32_t(std::clamp<int64_t>(int64_t(fValue) + delta, 0, fMaximum) - fValue);
    if (delta == 0)
        return false;
    NotifyParent(this, fHorizontal ? kNotifyScrollHorizontal : kNotifyScrollVertical, delta);
    return true;
}

bool VScrollBar::MouseDown(VClic& click)
{
    if (fInert || !fEnabled || !HasRoomForThumb())
        return true;
    const uint8_t part = uint8_t(HitTest(click.x, click.y));
    if (part == 0)
        return true;
    fPressed = part;
    const int32_t arrow = Arrow();
    const int32_t pressAt = fHorizontal ? click.x : click.y;
    const int32_t valueAtPress = fValue;
    const uint32_t pressTime = TbTicksGet();
    if (part == 5)
        RedrawNow();
    // Lets the scroller keep one painter for the whole press instead of getting one for each step.
    // It must be paired with the kNotifyEndBatch after the loop.
    NotifyParent(this, kNotifyBeginBatch, 0);
    int32_t lastAlong = pressAt;
    bool shownPressed = true;
    int32_t round = 0;
    // The press itself steps once: a quick click is over before the first look at the
    // button, and must still scroll.
    if (part != 5) {
        Send(StepOfPart(part));
        round = 1;
    }
    while (MouseStillDown()) {
        int32_t x, y;
        GetMouseLocal(&x, &y);
        const int32_t along = fHorizontal ? x : y;
        const int32_t across = fHorizontal ? y : x;
        if (part == 5) {
            const int32_t trackEnd = fArrowsTogether ? Length() - 2 * arrow : Length() - arrow;
            const int32_t p = std::clamp(along, fArrowsTogether ? 0 : arrow - 1, trackEnd + 1);
            const bool inBand = across >= -32 && across < Arrow() + 32;
            if (inBand && p != lastAlong && fFreeTrack > 0) {
                // Counted from the press, not from the last round, so rounding does not add up.
                // Pressed at value 150 and dragged 10 pixels, with maximum 300 and free track 128,
                // it wants 150 + 3000 / 128 = 173.
                const int64_t wanted = valueAtPress + int64_t(p - pressAt) * fMaximum / fFreeTrack;
                int64_t delta = wanted - fValue;
                const int32_t moved = p - lastAlong;
                // A step against the pointer's own movement is dropped.
                if ((delta < 0 && moved > 0) || (delta > 0 && moved < 0))
                    delta = 0;
                lastAlong = p;
                Send(int32_t(std::clamp<int64_t>(delta, INT32_MIN, INT32_MAX)));
            }
        } else {
            // Paging stops once the thumb has arrived under the pointer, because the hit is then
            // 5.
            bool over = HitTest(x, y) == part;
            if (over && (part == 3 || part == 4)) {
                int32_t start, end;
                GetThumbSpan(&start, &end);
                over = part == 3 ? along < start : along > end;
            }
            if (over != shownPressed) {
                shownPressed = over;
                // Cleared just for this redraw; the part is still held and lights up again when
                // the pointer returns.
                fPressed = over ? part : 0;
                RedrawNow();
                fPressed = part;
            }
            const bool due = round == 0 || TbTicksGet() - pressTime >= kScrollRepeatDelayTicks;
            if (over && due)
                Send(StepOfPart(part));
            if (round == 0 || due)
                ++round;
        }
    }
    NotifyParent(this, kNotifyEndBatch, 0);
    fPressed = 0;
    RedrawNow();
    return true;
}
