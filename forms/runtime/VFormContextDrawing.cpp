// The shown side of a form context: its content rectangle in the window, the extent and
// scrolling, drawing the current page's objects, the window operations, and the
// searches over the current page chain.
#include "forms/runtime/VFormContext.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormScroller.h"
#include "forms/runtime/VFormWindow.h"
#include "app/ProcessWindows.h"
#include "framework/graphics/VPainter.h"
#include "host/SystemColors.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/TextCase.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

using namespace formrec;

namespace {

// Inverted rectangles count as empty too, and so does a line with left equal to right.
bool IsEmptyRect(const TbRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The records of a chain in order (a damaged chain ends where it repeats).
std::vector<Handle> ChainRecords(Handle first)
{
    // The records are copied out first, so a caller's loop keeps its list even if the links change
    // under it. A null or invalid handle ends the walk, and a null start gives an empty list.
    std::vector<Handle> out;
    std::set<Handle> seen;
    // The insert fails for a handle already seen, which stops a chain that loops back on itself.
    for (Handle h = first; h && TbHandleIsValid(h) && seen.insert(h).second; h = Next(h))
        out.push_back(h);
    return out;
}

// One metric serves both bars: HorizontalScrollBarHeight takes it as a height,
// VerticalScrollBarWidth as a width.
int32_t SystemScrollBarWidth() { return gdi::GetSystemMetrics(gdi::SM_CXVSCROLL); }

// The order of the members matters: h is initialised from region, so region must be declared
// first.
struct ScopedRegion {
    TbScopedRegion region;
    TbRgnHandle h = region;
};

TbRect RegionBounds(TbRgnHandle h) { return (*h)->bounds; }
// An empty region also counts as a rectangle here, since its count is 0.
bool RegionIsRect(TbRgnHandle h) { return TbRegionGet(h).RectCount() <= 1; }

} // namespace

// ---- Window

VFormWindow* VFormContext::GetFrame() const
{
    // The nearest context with a window wins, starting with this one, so a subform without its own
    // window uses that of an enclosing context.
    for (const VFormContext* c = this; c; c = c->parent_)
        if (c->window_)
            return c->window_;
    return nullptr;
}

TbWindow* VFormContext::GetToolboxWindow() const
{
    VFormWindow* frame = GetFrame();
    return frame ? frame->GetToolboxWindow() : nullptr;
}

void VFormContext::SetWindow(VFormWindow* window)
{
    // Without this test, setting the same window again would delete it and keep a dangling
    // pointer.
    if (window == window_)
        return;
    // The context owns its window, so replacing it, or passing null, destroys the old one.
    // ReleaseWindow is the way to keep it alive.
    delete window_;
    window_ = window;
    if (window_)
        window_->SetFormContext(this);
}

VFormWindow* VFormContext::ReleaseWindow()
{
    VFormWindow* window = window_;
    // Clearing the member first means a later SetWindow cannot delete the window now owned by the
    // caller.
    window_ = nullptr;
    if (window)
        window->SetFormContext(nullptr);
    return window;
}

bool VFormContext::IsWindowInFront() const
{
    TbWindow* w = GetToolboxWindow();
    return w && w == TbWindowGetFront();
}

int32_t VFormContext::ChangeUpdateLock(bool decrement)
{
    TbWindow* w = GetToolboxWindow();
    if (!w)
        return 0;
    // The entry is read after the change, so the result is the new count. 0 also stands for no
    // window and for a window without an entry.
    ChangeSuspendCount(w, decrement);
    ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
    return e ? e->suspendCount : 0;
}

void VFormContext::InvalidateRect(const TbRect& rect)
{
    TbWindow* w = GetToolboxWindow();
    if (!w || IsEmptyRect(rect))
        return;
    InvalidateWindowRect(w, rect);
}

void VFormContext::InvalidateRegion(TbRgnHandle region)
{
    TbWindow* w = GetToolboxWindow();
    if (!w || !region || TbRegionIsEmpty(region))
        return;
    InvalidateWindowRegion(w, TbRegionGet(region));
}

bool VFormContext::IsDrawable() const
{
    // Unlike GetFrame, this goes to the outermost context, and both the window and
    // drawWhenInactive_ are taken from there. A flag set on a subform's context has no effect
    // here.
    const VFormContext* outer = this;
    while (outer->parent_)
        outer = outer->parent_;
    // Without a window there is no activation to wait for, so the form counts as drawable.
    if (!outer->window_)
        return true;
    TbWindow* w = outer->window_->GetToolboxWindow();
    if (w == ActiveProcessWindow() || GetProcessWindowKind(w) == kWindowKindPalette || w == TbWindowGetFront())
        return true;
    return outer->drawWhenInactive_ != 0;
}

// ---- Content rectangle

TbRect VFormContext::ContentRectInWindow(bool clipped) const
{
    (void)clipped; // only included subforms clip to their parent, and they come with their own context
    // Here a context with a parent has no area of its own, so unless overridden its visible width
    // and height are 0.
    if (parent_)
        return TbRect { 0, 0, 0, 0 };
    // The sums are made in 32 bits and clamped because the default size is 32767. With left 20 the
    // right edge would be 32787, which would wrap to -32749 in 16 bits; it becomes 32767 instead.
    return TbRect { windowTop_, windowLeft_, int16_t(std::clamp<int32_t>(windowTop_ + windowHeight_, SHRT_MIN, SHRT_MAX)),
                    int16_t(std::clamp<int32_t>(windowLeft_ + windowWidth_, SHRT_MIN, SHRT_MAX)) };
}

TbRect VFormContext::GetContentRect(bool, bool) const { return ContentRectInWindow(false); }

int32_t VFormContext::VisibleWidth() const
{
    const TbRect r = GetContentRect(true, false);
    return std::max(0, r.right - r.left);
}

int32_t VFormContext::VisibleHeight() const
{
    const TbRect r = GetContentRect(false, true);
    return std::max(0, r.bottom - r.top);
}

// ---- Extent and scrolling

void VFormContext::UpdateExtent(bool force)
{
    // Once an extent has been computed, unforced calls return here until MarkExtentChanged moves
    // the counter on.
    if (!force && extentStamp_ == extentCounter_)
        return;
    int32_t w = 0, h = 0;
    ComputeExtent(&w, &h);
    // The sizes are stored before the scroller is told, because MaxHorizontalScroll and
    // MaxVerticalScroll work from them.
    contentWidth_ = std::max(w, 0);
    contentHeight_ = std::max(h, 0);
    if (scroller_)
        scroller_->UpdateScrollBars();
    extentStamp_ = extentCounter_;
}

int32_t VFormContext::MaxHorizontalScroll() const
{
    const TbRect r = GetContentRect(true, false);
    // The part of the content that does not fit is the scroll range. With content 500 wide and a
    // rectangle from 20 to 320, it is 500 + 20 - 320 = 200. Content that fits gives 0, which also
    // keeps the clamp in ScrollHorizontallyTo valid.
    return std::max(0, contentWidth_ + r.left - r.right);
}

int32_t VFormContext::MaxVerticalScroll() const
{
    const TbRect r = GetContentRect(false, true);
    return std::max(0, contentHeight_ + r.top - r.bottom);
}

bool VFormContext::HasNoHorizontalScrollBar() const
{
    // The mode decides before the scroller does: 1 means no bar and other nonzero values mean a
    // bar, even when no scroller exists. Mode 0 asks the scroller.
    if (hScrollMode_ == 1)
        return true;
    if (hScrollMode_ != 0)
        return false;
    return !scroller_ || !scroller_->HorizontalBar();
}

bool VFormContext::HasNoVerticalScrollBar() const
{
    if (vScrollMode_ == 1)
        return true;
    if (vScrollMode_ != 0)
        return false;
    return !scroller_ || !scroller_->VerticalBar();
}

int32_t VFormContext::HorizontalScrollBarHeight() const
{
    if (parent_)
        return 0;
    // With a scroller, the bar it really has decides, whatever the mode says. Without one the mode
    // decides, and mode 0 then gives no bar and a height of 0.
    const bool shown = scroller_ ? scroller_->HorizontalBar() != nullptr : !HasNoHorizontalScrollBar();
    return shown ? SystemScrollBarWidth() : 0;
}

int32_t VFormContext::VerticalScrollBarWidth() const
{
    if (parent_)
        return 0;
    const bool shown = scroller_ ? scroller_->VerticalBar() != nullptr : !HasNoVerticalScrollBar();
    return shown ? SystemScrollBarWidth() : 0;
}

void VFormContext::SetScroller(VFormScroller* scroller)
{
    if (scroller == scroller_)
        return;
    // The new scroller is retained before the old one is released, and the member already points
    // to the new one by then, so nothing reached from Release finds the old pointer here. Null
    // just drops the current scroller.
    if (scroller)
        scroller->Retain();
    VFormScroller* old = scroller_;
    scroller_ = scroller;
    if (old)
        old->Release();
}

void VFormContext::ScrollHorizontallyTo(int32_t x, bool updateBars, bool redraw)
{
    // Requests out of range are clamped, so callers that need to know whether the form moved must
    // compare the scroll position before and after.
    x = std::clamp(x, 0, MaxHorizontalScroll());
    if (x == hScroll_)
        return;
    VFormWindow* frame = GetFrame();
    // Pending drawing is done while the form still stands at its old position; after the next
    // lines the same update would be drawn with the new one.
    if (redraw && frame && frame->GetToolboxWindow() && frame->GetToolboxWindow()->visible)
        DrawNow();
    const int32_t old = hScroll_;
    // The new position must be in place before ScrolledBy, which has the objects work out their
    // bounds again.
    hScroll_ = x;
    if (updateBars && scroller_)
        scroller_->UpdateHorizontalRange();
    // The difference is positive when the form moves on to the right, for example 30 when going
    // from 50 to 80.
    ScrolledBy(x - old, 0, redraw);
}

void VFormContext::ScrollVerticallyTo(int32_t y, bool updateBars, bool redraw)
{
    y = std::clamp(y, 0, MaxVerticalScroll());
    if (y == vScroll_)
        return;
    VFormWindow* frame = GetFrame();
    if (redraw && frame && frame->GetToolboxWindow() && frame->GetToolboxWindow()->visible)
        DrawNow();
    const int32_t old = vScroll_;
    vScroll_ = y;
    if (updateBars && scroller_)
        scroller_->UpdateVerticalRange();
    ScrolledBy(0, y - old, redraw);
}

void VFormContext::ScrolledBy(int32_t dx, int32_t dy, bool redraw)
{
    // The objects keep their bounds, so those of the whole page chain are brought up to date
    // before anything is drawn or hit-tested.
    for (Handle h : ChainRecords(pageChain_))
        if (VFormObject* o = RuntimeObjectOf(h))
            o->UpdateBounds();
    InvalidateRect(GetContentRect(dx != 0, dy != 0));
    // Without redraw the area stays marked and is drawn at the next update.
    if (redraw)
        DrawNow();
}

bool VFormContext::ScrollIntoView(const TbRect& formRect, bool)
{
    // Both rectangles are in window coordinates, so their differences can be added directly to the
    // scroll positions.
    const TbRect r = FormToWindowRect(formRect);
    const TbRect c = GetContentRect(false, false);
    bool scrolledH = false, scrolledV = false;

    // Horizontally.
    const int32_t l = r.left, rr = r.right, cl = c.left, cr = c.right;
    // A rectangle that fits gets a margin of 10 from the edge it is brought to; one as wide as the
    // content or wider gets none. If such a wide one already has its left edge in view, it stays
    // where it is.
    const bool narrower = rr - l < cr - cl;
    const int32_t m = narrower ? 10 : 0;
    int32_t amount = 0;
    if (l >= cl && rr <= cr) {
    } else if (!narrower && cl <= l && l <= cr) {
    } else if (l < cl) {
        // For content from 0 to 300 and a rectangle from -40 to 60, the amount is -40 - 0 - 10 =
        // -50, which puts its left edge at 10.
        amount = l - cl - m;
    } else if (rr > cr) {
        // For content from 0 to 300 and a rectangle from 250 to 350, the amount is 350 + 10 - 300
        // = 60, which puts its right edge at 290.
        amount = rr + m - cr;
        if (l - amount < cl)
            amount = l < cr ? 0 : l + m - cl;
    }
    if (amount < 0 || amount >= 1) {
        if (amount != 0) {
            const int32_t before = hScroll_;
            ScrollHorizontallyTo(hScroll_ + amount, true, false);
            // The clamp may have left the position unchanged, so the result depends on real
            // movement and not on the amount asked for.
            scrolledH = hScroll_ != before;
        }
    }

    // Vertically: the margin is always 10.
    const int32_t t = r.top, b = r.bottom, ct = c.top, cb = c.bottom;
    // A rectangle at least as tall as the content is left alone when it covers the content from
    // top to bottom. This differs from the horizontal rule, where a left edge in view is enough.
    const bool shorter = b - t < cb - ct;
    int32_t vAmount = 0;
    if (t >= ct && b <= cb) {
    } else if (!shorter && t <= ct && b >= cb) {
    } else if (t < ct) {
        vAmount = t - ct - 10;
    } else if (b > cb) {
        // With content from 0 to 200 and a rectangle from 180 to 230, the amount is 230 - 200 + 10
        // = 40, and the bottom lands at 190.
        vAmount = b - cb + 10;
    }
    if (vAmount != 0) {
        const int32_t before = vScroll_;
        ScrollVerticallyTo(vScroll_ + vAmount, true, false);
        scrolledV = vScroll_ != before;
    }

    // Both scrolls ran without redraw, so nothing has been drawn here yet. The area is marked once
    // more with both directions together, since an override of GetContentRect may answer by
    // direction.
    if (scrolledH || scrolledV)
        InvalidateRect(GetContentRect(scrolledH, scrolledV));
    return scrolledH || scrolledV;
}

// ---- Drawing

bool VFormContext::DrawNow()
{
    // Updates belong to the outermost context, whose window holds the subforms as well.
    if (parent_)
        return parent_->DrawNow();
    if (!window_ || !window_->GetToolboxWindow())
        return false;
    TbWindow* w = window_->GetToolboxWindow();
    // The port must be set before the clip is saved, because the clip calls work on the current
    // port.
    PortSetter port(&w->port);
    // What is drawn is what the update holds, whatever clip the port was left with.
    ScopedRegion saved, open;
    TbClipGetRegion(saved.h);
    TbRegionSetRect(open.h, w->port.portRect);
    // The clip is opened before the update begins. Opening it afterwards would undo the limit that
    // the update puts on drawing.
    TbClipSetRegion(open.h);
    BeginWindowUpdate(w);
    Draw(nullptr);
    EndWindowUpdate(w);
    // The old clip goes back after the update has ended, so the bracket is closed with the clip it
    // was opened with.
    TbClipSetRegion(saved.h);
    return true;
}

void VFormContext::Draw(const TbRect* updateRect)
{
    TbPort* port = TbPortCurrent();
    if (!port)
        return;
    // The update bracket limits drawing through the clip, so the region drawn is the
    // visible region within the clip (and the rectangle asked for).
    ScopedRegion region, savedClip;
    if (port->visRegion)
        TbRegionCopy(port->visRegion, region.h);
    else
        TbRegionSetRect(region.h, port->portRect);
    TbClipGetRegion(savedClip.h);
    TbRegionIntersect(region.h, savedClip.h, region.h);
    if (updateRect) {
        ScopedRegion r;
        TbRegionSetRect(r.h, *updateRect);
        TbRegionIntersect(region.h, r.h, region.h);
    }
    // Nothing has been changed in the port up to here, so this return needs no restoring.
    if (TbRegionIsEmpty(region.h))
        return;
    TbClipSetRegion(region.h);
    ScopedRegion content;
    // The content rectangle decides whether the background and objects are drawn at all. The
    // scroll bars below are drawn either way, because they can need drawing when the content does
    // not.
    TbRegionSetRect(content.h, ContentRectInWindow(true));
    TbRegionIntersect(content.h, region.h, content.h);
    if (!TbRegionIsEmpty(content.h)) {
        // The form's background: the look's plain one until appearance handlers come.
        TbRect box = RegionBounds(content.h);
        // The box is the bounding rectangle and can be larger than the region; the clip set above
        // keeps the erasing inside it.
        TbRectErase(box);
        DrawObjects(region.h, 1, -1);
    }
    if (scroller_)
        scroller_->DrawBars();
    TbClipSetRegion(savedClip.h);
}

void VFormContext::DrawObjects(TbRgnHandle updateRegion, int32_t drawArgument, int32_t filter)
{
    TbPort* port = TbPortCurrent();
    if (!port || !pageChain_)
        return;
    ScopedRegion savedClip, clip;
    TbClipGetRegion(savedClip.h);
    // The update region can narrow the caller's clip but never widen it; a null region leaves it
    // as it was.
    TbRegionCopy(savedClip.h, clip.h);
    if (updateRegion)
        TbRegionIntersect(clip.h, updateRegion, clip.h);
    TbClipSetRegion(clip.h);
    // Objects may change the port's text settings while drawing, so these are kept and put back at
    // the end.
    const int16_t font = port->textFont, size = port->textSize;
    const uint8_t face = port->textFace;
    TbPenReset();
    const bool plainRect = RegionIsRect(clip.h);
    const TbRect clipBox = RegionBounds(clip.h);
    VPainter* painter = nullptr;
    VFormWindow* frame = GetFrame();
    // Records are drawn in chain order, so later ones lie on top. ObjectAtPoint relies on the same
    // order.
    for (Handle h : ChainRecords(pageChain_)) {
        VFormObject* o = RuntimeObjectOf(h);
        if (!o || (uint16_t(Word(h, kFlagsOffset)) & kHiddenFlag) || !o->MatchesBandFilter(filter))
            continue;
        TbRect b = o->GetBounds();
        bool meets;
        if (plainRect) {
            // A line of no width or height still covers one pixel.
            if (b.right == b.left)
                ++b.right;
            if (b.bottom == b.top)
                ++b.bottom;
            TbRect ignored;
            meets = TbRectIntersect(b, clipBox, &ignored);
        } else {
            meets = TbRectIntersectsRegion(b, clip.h);
        }
        if (!meets)
            continue;
        // The painter is fetched for the first object that wants it and kept for those that
        // follow. It is released before an object that draws without one, so the two ways of
        // drawing do not overlap. Without a frame the object gets null.
        if (o->WantsPainter()) {
            if (!painter && frame)
                painter = frame->GetPainter();
        } else if (painter) {
            frame->ReleasePainter();
            painter = nullptr;
        }
        o->DrawWithPainter(painter, drawArgument);
    }
    if (painter)
        frame->ReleasePainter();
    port->textFont = font;
    port->textSize = size;
    port->textFace = face;
    TbClipSetRegion(savedClip.h);
}

void VFormContext::DrawObjectsInRect(const TbRect& rect, int32_t drawArgument, int32_t filter)
{
    ScopedRegion r;
    TbRegionSetRect(r.h, rect);
    DrawObjects(r.h, drawArgument, filter);
}

// ---- Searches

VFormObject* VFormContext::ObjectAtPoint(TbPoint point, bool enabledOnly) const
{
    VFormObject* found = nullptr;
    for (Handle h : ChainRecords(pageChain_)) {
        VFormObject* o = RuntimeObjectOf(h);
        // The search runs on after a hit, so the last match wins: the object drawn on top.
        if (o && o->HitTestVisible(point, -1) && (!enabledOnly || o->IsEnabled(-1)))
            found = o;
    }
    return found;
}

VFormObject* VFormContext::FindShortcutObject(const TbEventRecord& event, bool wantDefault) const
{
    if (event.what != kEventKeyDown && event.what != kEventAutoKey)
        return nullptr;
    auto upper = [](uint8_t c) {
        TbTextCaseFold(&c, 1, 1);
        return c;
    };
    // The low byte of the message is the character and the next one the key code: 0x2461 gives
    // character 0x61 and key code 0x24. Both sides of the later comparison are folded, so case
    // does not matter.
    const uint8_t character = upper(uint8_t(event.message & 0xFF));
    const int16_t keyCode = int16_t((event.message >> 8) & 0xFF);
    VFormObject* found = nullptr;
    for (Handle h : ChainRecords(pageChain_)) {
        if (Kind(h) != kKindActive)
            continue;
        VFormObject* o = RuntimeObjectOf(h);
        if (!o)
            continue;
        if (wantDefault) {
            // The first default button is returned whatever key was pressed, and without asking
            // whether it is enabled; the caller has to check both.
            if (Byte(h, kActiveSubtypeOffset) == kSubtypeDefaultButton)
                return o;
            continue;
        }
        const uint8_t shortcut = Byte(h, kActiveShortcutCharOffset);
        if (shortcut == 0 || upper(shortcut) != character)
            continue;
        // Bit 0x0400 is left out on both sides, so event modifiers of 0x0500 compare as 0x0100.
        if ((uint16_t(Word(h, kActiveShortcutModifiersOffset)) & 0x1b00) != (event.modifiers & 0x0b00))
            continue;
        // Character 16 is shared by the function keys, so the key code has to tell them apart.
        if (shortcut == 16 && Word(h, kActiveShortcutKeyCodeOffset) != keyCode)
            continue;
        if (!o->IsEnabled(-1))
            continue;
        // As in ObjectAtPoint, the last match in the chain wins.
        found = o;
    }
    return found;
}

Handle VFormContext::NextRecord(Handle record, bool wrap) const
{
    const std::vector<Handle> chain = ChainRecords(pageChain_);
    if (chain.empty())
        return nullptr;
    if (!record)
        return chain.front();
    auto it = std::find(chain.begin(), chain.end(), record);
    if (it != chain.end() && it + 1 != chain.end())
        return *(it + 1);
    // A record that is last and one that is not in this chain both come here. Without wrap the
    // search ends; with it, it starts again at the front.
    if (!wrap)
        return nullptr;
    // A chain of one record has no other to go to, so the answer is null and not the record
    // itself.
    return chain.front() == record ? nullptr : chain.front();
}

Handle VFormContext::PreviousRecord(Handle record, bool wrap) const
{
    const std::vector<Handle> chain = ChainRecords(pageChain_);
    if (chain.empty())
        return nullptr;
    if (!record)
        return chain.back();
    auto it = std::find(chain.begin(), chain.end(), record);
    if (it != chain.end() && it != chain.begin())
        return *(it - 1);
    // In a chain of one, wrapping gives the same record back; PreviousEntryRecord takes that as
    // the end of its round.
    return wrap ? chain.back() : nullptr;
}

bool VFormContext::RecordAcceptsEntry(Handle record, int16_t mode) const
{
    if (!record)
        return false;
    VFormObject* o = RuntimeObjectOf(record);
    return o && o->AcceptsEntry(mode, -1);
}

Handle VFormContext::NextEntryRecord(Handle record, bool wrap) const
{
    Handle h = NextRecord(record, wrap);
    const Handle start = h;
    // Coming back to the starting record ends the search without testing it, so null means that no
    // other record takes entry. The start is kept for a search from null, or from a record outside
    // the chain, which would never meet that condition.
    while (h && h != record) {
        if (RecordAcceptsEntry(h, 2))
            return h;
        h = NextRecord(h, wrap);
        // Round the whole chain from no record: none takes entry.
        if (h == start)
            break;
    }
    return nullptr;
}

Handle VFormContext::PreviousEntryRecord(Handle record, bool wrap) const
{
    Handle h = PreviousRecord(record, wrap);
    const Handle start = h;
    while (h && h != record) {
        if (RecordAcceptsEntry(h, 2))
            return h;
        h = PreviousRecord(h, wrap);
        // Round the whole chain from no record: none takes entry.
        if (h == start)
            break;
    }
    return nullptr;
}

VFormObject* VFormContext::NextEntryObject(VFormObject* object, bool wrap) const
{
    // A null object starts the search at the front of the chain; PreviousEntryObject starts at the
    // back.
    Handle h = NextEntryRecord(object ? object->Record() : nullptr, wrap);
    return h ? RuntimeObjectOf(h) : nullptr;
}

VFormObject* VFormContext::PreviousEntryObject(VFormObject* object, bool wrap) const
{
    Handle h = PreviousEntryRecord(object ? object->Record() : nullptr, wrap);
    return h ? RuntimeObjectOf(h) : nullptr;
}

void VFormContext::SortPageObjects()
{
    if (!form_)
        return;
    // The page is remembered because the next call changes currentPage_.
    const int32_t page = currentPage_;
    // On page 0 the page's own chain is not linked behind the background.
    SetCurrentPage(0);
    const Handle stop = nullptr;
    std::vector<Handle> chain = ChainRecords(PageFirst(form_, page));
    // Rectangles may be stored with their edges reversed, so they are put in order for comparing;
    // the records keep theirs.
    auto normal = [](Handle h) {
        const TbRect r = Rect(h);
        return TbRect { std::min(r.top, r.bottom), std::min(r.left, r.right), std::max(r.top, r.bottom),
                        std::max(r.left, r.right) };
    };
    bool changed = true;
    // Neighbours are swapped until a pass changes nothing. The tolerance for rows makes the
    // comparison intransitive, as tops 0 and 1 share a row, and 1 and 2, but not 0 and 2, so it
    // does not meet what std::sort requires.
    while (changed && chain.size() > 1) {
        changed = false;
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            const TbRect a = normal(chain[i]), b = normal(chain[i + 1]);
            const int32_t nextTop = std::min(b.top, b.bottom);
            // Tops that differ by at most 1 count as one row, ordered by left edge. A record at 12
            // goes after one at 10, while one at 11 changes places with it only if it lies further
            // right.
            const bool below = a.top > nextTop + 1;
            const bool sameRowRightOf = !(a.top < nextTop - 1) && b.left < a.left;
            if (below || sameRowRightOf) {
                std::swap(chain[i], chain[i + 1]);
                changed = true;
            }
        }
    }
    // All links are written anew, and the last record gets null, so the page's chain ends within
    // the page.
    for (size_t i = 0; i < chain.size(); ++i)
        SetNext(chain[i], i + 1 < chain.size() ? chain[i + 1] : stop);
    // The first record may have changed, so the page must point to the new one or the records
    // before the old one would be lost.
    SetPageFirst(form_, page, chain.empty() ? nullptr : chain.front());
    // Back to the page asked for: its chain is linked behind the background again.
    currentPage_ = -1;
    SetCurrentPage(page);
}
