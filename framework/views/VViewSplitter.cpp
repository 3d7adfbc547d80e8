/*
 * Divides a scrolling view into two panes with a movable bar between them, and lets a pane be
 * divided again, so that the panes form a binary tree. An inner splitter holds two halves and the
 * bar; a leaf holds the scrolled view, its scroll bars, the split boxes beside them and the
 * accessory frames around the content. Mouse presses on a box or bar reach Notify, which tracks
 * the drag with a VSplitDragger and then calls Split, DragSplitBy or Unsplit. Split moves a leaf's
 * whole state down into its first half and clones that for the second; Unsplit lifts the kept
 * half's state back up. Layout follows these changes, dividing the length in proportion in an
 * inner splitter and placing the parts one by one in a leaf.
 */
#include "framework/views/VViewSplitter.h"

#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VScrollBar.h"
#include "framework/windows/VWindow.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t kOff = -1000;

// Parks a frame outside the view with no size instead of hiding it, so its shown flag keeps what
// the caller set and the next layout can bring it back. A null frame is ignored.
void MoveOff(VFrame* f)
{
    if (f != nullptr) {
        f->SetPosition(kOff, kOff, kInvalNone);
        f->SetSize(0, 0, kInvalNone);
    }
}

// Negative sizes become 0: in a narrow view the strips compute end - x, which falls below zero
// once the corner boxes take more than the width.
void Place(VFrame* f, int32_t x, int32_t y, int32_t w, int32_t h)
{
    f->SetPosition(x, y, kInvalNone);
    f->SetSize(std::max(w, 0), std::max(h, 0), kInvalNone);
}

// With nothing to scroll the bar is only switched off; its page, maximum and value stay as they
// were until a later layout finds a positive maximum.
void SetBarRange(VScrollBar* bar, int32_t value, int32_t maximum, int32_t page)
{
    if (maximum <= 0) {
        bar->SetScrollable(false, kInvalNone);
        return;
    }
    bar->SetScrollable(true, kInvalNone);
    bar->SetPageSize(page, kInvalNone);
    bar->SetMaximum(maximum, kInvalNone);
    bar->SetValue(value, kInvalNone);
}

// The size of a corner box for its mode from the strips it touches (t across the
// top or bottom, l the left or right width); false when it is not shown.
bool CornerSize(uint8_t mode, int32_t t, int32_t l, int32_t* w, int32_t* h)
{
    // For example, with t 20 and l 0, modes 0, 2 and 4 give a 20 by 20 box, while 1, 3 and the
    // default show none. With t 20 and l 30, modes 0, 1, 4 and the default give 30 by 20, and 2
    // and 3 show none, since they want one strip without the other.
    switch (mode) {
    case 0:
        if (t <= 0)
            return false;
        *w = l != 0 ? l : t;
        *h = t;
        return true;
    case 1:
        if (l <= 0)
            return false;
        *w = l;
        *h = t != 0 ? t : l;
        return true;
    case 2:
        if (!(t > 0 && l == 0))
            return false;
        *w = *h = t;
        return true;
    case 3:
        if (!(t == 0 && l > 0))
            return false;
        *w = *h = l;
        return true;
    case 4:
        // The horizontal strip goes first; without it the side strip decides, and with neither
        // strip mode 1 answers false.
        if (t > 0)
            return CornerSize(0, t, l, w, h);
        return CornerSize(1, t, l, w, h);
    default:
        if (!(t > 0 && l > 0))
            return false;
        *w = l;
        *h = t;
        return true;
    }
}

} // namespace

// ---- VViewSplitter

VViewSplitter::VViewSplitter(
    VFrame* parent, bool verticalBar, bool horizontalBar, bool verticalSplitBox, bool horizontalSplitBox)
    : VViewScroller(parent, verticalBar, horizontalBar, false, nullptr)
{
    // The base class has already been told which bars are wanted, so UpdateSplitBox can see
    // whether a box has a bar to sit beside. Without that bar the wish is only remembered.
    SetVerticalSplitBox(verticalSplitBox, true);
    SetHorizontalSplitBox(horizontalSplitBox, true);
}

VViewSplitter::~VViewSplitter()
{
    // Everything held is a child: the view's destructor deletes it.
    fFirst = fSecond = nullptr;
    fSplitBar = nullptr;
    fHorizontalBox = fVerticalBox = nullptr;
    fAccessories.fill(nullptr);
}

void VViewSplitter::Close()
{
    // The pointers go before the base class closes the children, so that a call arriving meanwhile
    // cannot reach a half, box or accessory that is being closed.
    fFirst = fSecond = nullptr;
    fSplitBar = nullptr;
    fHorizontalBox = fVerticalBox = nullptr;
    fAccessories.fill(nullptr);
    VViewScroller::Close();
}

// Falls back to 16 when there is no look or its metric is not positive. LayoutLeaf uses this only
// for the room beside a single bar; the bars' own sizes come from the bars.
int32_t VViewSplitter::BarThickness() const
{
    VLookHandler* look = GetLookHandler(GetInheritedLook());
    const int32_t m = look != nullptr ? look->GetMetric(HasSmallBars() ? 5 : 2) : 0;
    return m > 0 ? m : 16;
}

bool VViewSplitter::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if (GetParent() == nullptr)
        return false;
    // These two codes concern the whole tree, so they climb to the topmost splitter first. On the
    // way down a splitter passes itself as the sender, and a half that sees its parent splitter as
    // sender handles the code instead of sending it up again; without that test the call would go
    // round for ever.
    if ((code == kNotifyExtentChanged || code == kNotifyActivePane) && fParentSplitter != nullptr
        && sender != fParentSplitter)
        return fParentSplitter->Notify(sender, code, data);
    switch (code) {
    case kNotifySplitBoxPressed:
        // The data is the address of the click, still in the box's own coordinates. A sender that
        // is not a split box is passed on to the parent.
        if (auto* box = dynamic_cast<VSplitArea*>(sender)) {
            DragOutSplit(box, *reinterpret_cast<const VClic*>(data));
            return true;
        }
        return NotifyParent(sender, code, data);
    case kNotifySplitBarPressed: DragSplitBar(*reinterpret_cast<const VClic*>(data)); return true;
    // Sent on a double click on the bar: the first half goes and the second takes over the whole
    // area.
    case kNotifySplitRemoved: Unsplit(true); return true;
    case kNotifyActivePane: {
        // The data points to the caller's result. It is cleared first, the first half is asked,
        // and the second only if that left it null; a leaf fills it in only when its scrolled view
        // has the focus.
        auto** out = reinterpret_cast<VFrame**>(data);
        *out = nullptr;
        if (IsSplit()) {
            fFirst->Notify(this, code, data);
            if (*out == nullptr)
                fSecond->Notify(this, code, data);
        } else if (VScrolledView* view = GetScrolledView(); view != nullptr && view->IsFocused()) {
            *out = view;
        }
        return true;
    }
    case kNotifyExtentChanged:
        // Only leaves lay themselves out here, because a changed extent alters bar ranges and
        // strips but not the sizes of the halves.
        if (IsSplit()) {
            fFirst->Notify(this, code, data);
            fSecond->Notify(this, code, data);
        } else {
            Layout(1);
        }
        return true;
    default: return VViewScroller::Notify(sender, code, data);
    }
}

VFrame* VViewSplitter::Clone(VFrame* newParent, intptr_t painter) const
{
    auto* copy = new VViewSplitter(newParent, IsVerticalBarWanted(), IsHorizontalBarWanted(), fVerticalBoxWanted,
        fHorizontalBoxWanted);
    copy->CopyFrom(newParent, *this, painter);
    return copy;
}

void VViewSplitter::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t painter)
{
    // After the frame's own part, accessories and scrolled view are cloned without a layout
    // between them. The single Layout at the end then sees the copied minimum sizes and corner
    // modes too. A source that is not a splitter gives only the frame part.
    VFrame::CopyFrom(newParent, source, painter);
    const auto* s = dynamic_cast<const VViewSplitter*>(&source);
    if (s == nullptr)
        return;
    for (int i = 0; i < kAccessoryCount; ++i)
        if (s->fAccessories[i] != nullptr)
            SetAccessory(Accessory(i), s->fAccessories[i]->Clone(this, painter), false);
    if (VScrolledView* view = s->VViewScroller::GetScrolledView())
        SetScrolledView(static_cast<VScrolledView*>(view->Clone(this, painter)), false);
    SetKeepChildrenOnScroll(false);
    fMinWidth = s->fMinWidth;
    fMinHeight = s->fMinHeight;
    fHorizontalBoxWanted = s->fHorizontalBoxWanted;
    fVerticalBoxWanted = s->fVerticalBoxWanted;
    fCornerModes = s->fCornerModes;
    Layout(kInvalNone);
}

void VViewSplitter::DeleteSplitBox(VSplitArea*& box) { CloseAndDeleteIn(box); }

// Calls the given setter on both halves, which pass it on in the same way until it reaches the
// leaves. True tells the caller to stop, since a split view has no bars or boxes of its own to
// change.
bool VViewSplitter::PassToHalves(void (VViewSplitter::*set)(bool, bool), bool on, bool relayout)
{
    if (!IsSplit())
        return false;
    (fFirst->*set)(on, relayout);
    (fSecond->*set)(on, relayout);
    return true;
}

// A box exists only while both its scroll bar and the wish for the box are on. The caller passes
// the one it has just changed as on and the other as partnerOn, so either order works: asking for
// a box without a bar creates nothing, and turning the bar on later creates it.
void VViewSplitter::UpdateSplitBox(VSplitArea*& box, bool vertical, bool on, bool partnerOn, bool relayout)
{
    if (on && partnerOn && box == nullptr)
        box = new VSplitArea(this, vertical);
    else if (!on)
        DeleteSplitBox(box);
    if (relayout)
        Layout(1);
}

void VViewSplitter::SetHorizontalScrollBar(bool on, bool relayout)
{
    if (PassToHalves(&VViewSplitter::SetHorizontalScrollBar, on, relayout))
        return;
    // The base class is told not to lay out, because the split box must be created or deleted
    // first; UpdateSplitBox then does one layout for both changes.
    VViewScroller::SetHorizontalScrollBar(on, false);
    UpdateSplitBox(fHorizontalBox, false, on, fHorizontalBoxWanted, relayout);
}

void VViewSplitter::SetVerticalScrollBar(bool on, bool relayout)
{
    if (PassToHalves(&VViewSplitter::SetVerticalScrollBar, on, relayout))
        return;
    VViewScroller::SetVerticalScrollBar(on, false);
    UpdateSplitBox(fVerticalBox, true, on, fVerticalBoxWanted, relayout);
}

void VViewSplitter::SetHorizontalSplitBox(bool on, bool relayout)
{
    // An unchanged wish returns before any layout, even when relayout is true.
    if (PassToHalves(&VViewSplitter::SetHorizontalSplitBox, on, relayout) || on == fHorizontalBoxWanted)
        return;
    fHorizontalBoxWanted = on;
    UpdateSplitBox(fHorizontalBox, false, on, HasHorizontalBar(), relayout);
}

void VViewSplitter::SetVerticalSplitBox(bool on, bool relayout)
{
    if (PassToHalves(&VViewSplitter::SetVerticalSplitBox, on, relayout) || on == fVerticalBoxWanted)
        return;
    fVerticalBoxWanted = on;
    UpdateSplitBox(fVerticalBox, true, on, HasVerticalBar(), relayout);
}

void VViewSplitter::SetAccessory(Accessory which, VFrame* frame, bool relayout)
{
    VFrame* old = fAccessories[which];
    // Setting the frame already held must do nothing: going on would delete it and then store the
    // dead pointer.
    if (old == frame)
        return;
    // The slot is emptied before the old frame is deleted, so a layout that runs meanwhile does
    // not touch it. The new frame becomes a child here and is deleted with the view or by the next
    // replacement.
    fAccessories[which] = nullptr;
    VFrame::CloseAndDelete(old);
    fAccessories[which] = frame;
    if (frame != nullptr && frame->GetParent() != this)
        frame->SetParentQuietly(this);
    if (relayout)
        Layout(1);
}

// Hands the frame back without deleting it, giving it another parent or laying out. It remains a
// child of this view, and would be deleted with it, until the caller moves it.
VFrame* VViewSplitter::DetachAccessory(Accessory which)
{
    VFrame* f = fAccessories[which];
    fAccessories[which] = nullptr;
    return f;
}

// A hidden strip counts as size 0 in LayoutLeaf, so its room goes to the content. With relayout
// false the old places stay until the next layout.
void VViewSplitter::ShowAccessory(Accessory which, bool shown, bool relayout)
{
    if (VFrame* f = fAccessories[which]) {
        f->SetShown(shown);
        f->SetTreeFlag(shown);
    }
    if (relayout)
        Layout(1);
}

bool VViewSplitter::IsAccessoryShown(Accessory which) const
{
    return fAccessories[which] != nullptr && fAccessories[which]->IsShownFlag();
}

void VViewSplitter::SetCornerMode(Corner corner, uint8_t mode)
{
    if (fCornerModes[corner] == mode)
        return;
    fCornerModes[corner] = mode;
    Layout(1);
}

// A value of -1 means no minimum. Nothing is laid out here; the numbers take effect at the next
// layout, split or move of the bar.
void VViewSplitter::SetMinimumPaneSizes(int32_t width, int32_t height)
{
    fMinWidth = width;
    fMinHeight = height;
}

VScrolledView* VViewSplitter::GetScrolledView(bool active)
{
    // The question goes through Notify with this splitter as sender, so inside a tree it climbs to
    // the top and the answer is the focused pane of the whole tree, perhaps outside this splitter.
    // It is null when no pane has the focus.
    if (active) {
        VFrame* found = nullptr;
        Notify(this, kNotifyActivePane, reinterpret_cast<intptr_t>(&found));
        return dynamic_cast<VScrolledView*>(found);
    }
    if (IsSplit())
        return fFirst->GetScrolledView(false);
    return VViewScroller::GetScrolledView();
}

void VViewSplitter::Layout(int16_t mode)
{
    if (IsSplit())
        LayoutSplit(mode);
    else
        LayoutLeaf(mode);
}

// Shares a change of length in proportion. The old length is summed from the halves and the bar
// rather than remembered: with a first half of 100 in an old total of 300, a new total of 360
// gives 100 + 60 * 100 / 300 = 120, and the second half takes what remains after the bar. The
// product is formed in 64 bits so that it cannot overflow.
void VViewSplitter::LayoutSplit(int16_t mode)
{
    const int32_t total = fStacked ? GetHeight() : GetWidth();
    const int32_t firstOld = fStacked ? fFirst->GetHeight() : fFirst->GetWidth();
    const int32_t secondOld = fStacked ? fSecond->GetHeight() : fSecond->GetWidth();
    const int32_t oldTotal = firstOld + secondOld + kSplitThickness;
    int32_t first = firstOld;
    if (oldTotal > 0)
        first = int32_t(firstOld + int64_t(total - oldTotal) * firstOld / oldTotal);
    first = std::clamp(first, 0, std::max(total - kSplitThickness, 0));
    const int32_t second = std::max(total - first - kSplitThickness, 0);
    PlaceHalves(first, second);
    if (IsShown() && !IsClosing())
        Invalidate(mode);
}

void VViewSplitter::PlaceHalves(int32_t first, int32_t second)
{
    // Along the split: the first half, the bar, the second half; across it, the whole.
    auto place = [this](VFrame* f, int32_t start, int32_t length) {
        if (fStacked)
            f->SetPositionAndSize(0, start, GetWidth(), length, kInvalNone);
        else
            f->SetPositionAndSize(start, 0, length, GetHeight(), kInvalNone);
    };
    place(fFirst, 0, first);
    place(fSplitBar, first, kSplitThickness);
    place(fSecond, first + kSplitThickness, second);
}

// Places everything in a leaf from the outside sizes inward. The order matters: the content is
// sized before its scroll info is read for the bars, and the corner boxes are measured before the
// strips, which begin and end at them. Without a scrolled view nothing is placed.
void VViewSplitter::LayoutLeaf(int16_t mode)
{
    VScrolledView* view = VViewScroller::GetScrolledView();
    if (view == nullptr)
        return;
    auto size = [this](Accessory a, bool width) {
        VFrame* f = fAccessories[a];
        if (f == nullptr || !f->IsShownFlag())
            return 0;
        return width ? f->GetWidth() : f->GetHeight();
    };
    const int32_t top = size(kTopStrip, false), left = size(kLeftStrip, true);
    const int32_t right = size(kRightStrip, true), bottom = size(kBottomStrip, false);
    VScrollBar* hbar = GetHorizontalBar();
    VScrollBar* vbar = GetVerticalBar();
    const int32_t thickness = BarThickness();
    const int32_t hb = hbar != nullptr ? hbar->GetHeight() : 0;
    const int32_t vb = vbar != nullptr ? vbar->GetWidth() : 0;
    bool sizeBox = false;
    // The window's grow box matters only when this view reaches the window's bottom right corner,
    // give or take 2 pixels: a right edge at 399 in a window 400 wide still counts.
    if (VWindow* window = GetWindow()) {
        int32_t ox, oy;
        GetWindowOrigin(&ox, &oy);
        sizeBox = window->HasGrowBox() && std::abs(ox + GetWidth() - window->GetWidth()) <= 2
            && std::abs(oy + GetHeight() - window->GetHeight()) <= 2;
    }
    SetSizeBoxCorner(sizeBox);
    // With exactly one bar, that bar must be shortened to leave the grow box free. With two bars
    // the square between them is free already, and with none there is nothing to shorten.
    const int32_t corner = sizeBox && (hbar != nullptr) != (vbar != nullptr) ? thickness : 0;
    const int32_t W = GetWidth(), H = GetHeight();

    // Content.
    const int32_t contentW = std::max(0, W - vb - right - left);
    const int32_t contentH = std::max(0, H - hb - bottom - top);
    view->SetPosition(left, top, kInvalDeferred);
    view->SetSize(contentW, contentH, kInvalDeferred);
    // A negative scroll position is brought back to 0 before the bars and strips take it over.
    if (view->GetScrollX() < 0 || view->GetScrollY() < 0)
        view->ScrollTo(std::max(view->GetScrollX(), 0), std::max(view->GetScrollY(), 0), false, kInvalNone);

    // The boxes at the ends of the bars.
    VFrame* vTop = fAccessories[kVerticalBarBox];
    VFrame* hStart = fAccessories[kHorizontalBarBox];
    VFrame* between = fAccessories[kBetweenBarsBox];
    int32_t vTopH = 0, hStartW = 0;
    // From top to bottom the column holds this box, the split box and the bar. The box keeps its
    // own height and takes the bar's width.
    if (vTop != nullptr) {
        if (vbar != nullptr && vTop->IsShownFlag()) {
            vTopH = vTop->GetHeight();
            Place(vTop, W - vb, 0, vb, vTopH);
        } else {
            MoveOff(vTop);
        }
    }
    if (between != nullptr) {
        if (vbar != nullptr && hbar != nullptr && between->IsShownFlag())
            Place(between, W - vb, H - hb, vb, hb);
        else
            MoveOff(between);
    }

    // The vertical split box and bar.
    int32_t value, maximum, page;
    int32_t vBoxH = 0;
    if (fVerticalBox != nullptr) {
        // The split box is offered only where two panes could fit: with a height of 200, a minimum
        // of 99 shows it and 100 does not. Split makes its own stricter test, which also counts
        // the bar's thickness.
        if (vbar != nullptr && (fMinHeight == -1 || fMinHeight < H / 2)) {
            Place(fVerticalBox, W - vb, vTopH, vb, kSplitThickness);
            vBoxH = kSplitThickness;
        } else {
            MoveOff(fVerticalBox);
        }
    }
    view->GetVerticalScrollInfo(&value, &maximum, &page);
    if (vbar != nullptr) {
        const int32_t y = vBoxH + vTopH;
        // When both bars are there, this one runs one pixel into the horizontal bar so that their
        // borders coincide. With H 300, y 0 and hb 16 the length is 285, covering 0 to 284, and
        // the horizontal bar starts at 284.
        const int32_t length = H - y - hb - corner + (hbar != nullptr ? 1 : 0);
        vbar->SetPosition(W - vb, y, kInvalNone);
        vbar->SetSize(vbar->GetWidth(), std::max(length, 0), kInvalNone);
        SetBarRange(vbar, value, maximum, page);
    }

    // The horizontal split box, the box after it and the bar.
    int32_t hBoxW = 0;
    if (fHorizontalBox != nullptr) {
        if (hbar != nullptr && (fMinWidth == -1 || fMinWidth < W / 2)) {
            Place(fHorizontalBox, 0, H - hb, kSplitThickness, hb);
            hBoxW = kSplitThickness;
        } else {
            MoveOff(fHorizontalBox);
        }
    }
    // Along the bottom the order differs from the column at the right: the split box lies at the
    // very start and this box follows it.
    if (hStart != nullptr) {
        if (hbar != nullptr && hStart->IsShownFlag()) {
            hStartW = hStart->GetWidth();
            Place(hStart, hBoxW, H - hb, hStartW, hb);
        } else {
            MoveOff(hStart);
        }
    }
    view->GetHorizontalScrollInfo(&value, &maximum, &page);
    if (hbar != nullptr) {
        const int32_t x = hBoxW + hStartW;
        const int32_t length = W - x - vb - corner + (vbar != nullptr ? 1 : 0);
        hbar->SetPosition(x, H - hb, kInvalNone);
        hbar->SetSize(std::max(length, 0), hbar->GetHeight(), kInvalNone);
        SetBarRange(hbar, value, maximum, page);
    }

    // Corner boxes, sized by their modes from the strips they touch.
    struct CornerPlace {
        Accessory box;
        Corner corner;
        int32_t across, side;
    };
    const CornerPlace corners[] = {
        { kTopLeftBox, kCornerTopLeft, top, left },
        { kTopRightBox, kCornerTopRight, top, right },
        { kBottomLeftBox, kCornerBottomLeft, bottom, left },
        { kBottomRightBox, kCornerBottomRight, bottom, right },
    };
    // Sizes by corner, left at 0 for a box that is missing or not shown, so that the strips below
    // can use them without asking again.
    int32_t cw[4] = {}, ch[4] = {};
    for (const CornerPlace& c : corners) {
        VFrame* f = fAccessories[c.box];
        if (f == nullptr)
            continue;
        int32_t w = 0, h = 0;
        if (!f->IsShownFlag() || !CornerSize(fCornerModes[c.corner], c.across, c.side, &w, &h)) {
            MoveOff(f);
            continue;
        }
        cw[c.corner] = w;
        ch[c.corner] = h;
        // Bottom boxes are aligned by their lower edge with the bottom strip. A box taller than
        // that strip, as mode 3 gives without one, therefore reaches up beside the content.
        switch (c.corner) {
        case kCornerTopLeft: Place(f, 0, 0, w, h); break;
        case kCornerTopRight: Place(f, W - vb - w, 0, w, h); break;
        case kCornerBottomLeft: Place(f, 0, top + contentH + bottom - h, w, h); break;
        case kCornerBottomRight: Place(f, W - vb - w, top + contentH + bottom - h, w, h); break;
        }
    }

    // Strips, kept in register with the content along their axis.
    const int32_t stripX = left != 0 ? left : cw[kCornerTopLeft];
    const int32_t stripY = top != 0 ? top : ch[kCornerTopLeft];
    // A strip that is itself a scrolled view takes the content's extent and scroll position along
    // the shared axis and keeps its own on the other. The extent is set first so that it covers
    // the position scrolled to. Other frames are only placed.
    auto follow = [view](VFrame* strip, bool horizontal) {
        auto* sv = dynamic_cast<VScrolledView*>(strip);
        if (sv == nullptr)
            return;
        if (horizontal) {
            sv->SetExtentWidth(view->GetExtentWidth(), false, 0);
            sv->ScrollTo(view->GetScrollX(), sv->GetScrollY(), false, kInvalNone);
        } else {
            sv->SetExtentHeight(view->GetExtentHeight(), false, 0);
            sv->ScrollTo(sv->GetScrollX(), view->GetScrollY(), false, kInvalNone);
        }
    };
    if (VFrame* f = fAccessories[kTopStrip]; f != nullptr && f->IsShownFlag()) {
        const int32_t x = stripX;
        const int32_t end = W - vb - (right != 0 ? right : cw[kCornerTopRight]);
        Place(f, x, 0, end - x, top);
        follow(f, true);
    }
    if (VFrame* f = fAccessories[kBottomStrip]; f != nullptr && f->IsShownFlag()) {
        const int32_t x = left != 0 ? left : cw[kCornerBottomLeft];
        const int32_t end = W - vb - (right != 0 ? right : cw[kCornerBottomRight]);
        Place(f, x, top + contentH, end - x, bottom);
        follow(f, true);
    }
    if (VFrame* f = fAccessories[kLeftStrip]; f != nullptr && f->IsShownFlag()) {
        const int32_t y = stripY;
        const int32_t end = H - hb - (bottom != 0 ? bottom : ch[kCornerBottomLeft]);
        Place(f, 0, y, left, end - y);
        follow(f, false);
    }
    if (VFrame* f = fAccessories[kRightStrip]; f != nullptr && f->IsShownFlag()) {
        const int32_t y = top != 0 ? top : ch[kCornerTopRight];
        const int32_t end = H - hb - (bottom != 0 ? bottom : ch[kCornerBottomRight]);
        Place(f, left + contentW, y, right, end - y);
        follow(f, false);
    }
    if (IsShown() && !IsClosing())
        Invalidate(mode);
}

// After the content has scrolled, the strips follow it: top and bottom take only dx, left and
// right only dy. A strip with no step on its axis is left alone.
void VViewSplitter::ScrollContentWithPainter(VPainter& painter, int32_t dx, int32_t dy)
{
    VViewScroller::ScrollContentWithPainter(painter, dx, dy);
    const Accessory strips[] = { kTopStrip, kBottomStrip, kLeftStrip, kRightStrip };
    for (Accessory a : strips) {
        auto* sv = dynamic_cast<VScrolledView*>(fAccessories[a]);
        if (sv == nullptr)
            continue;
        const bool horizontal = a == kTopStrip || a == kBottomStrip;
        const int32_t sx = horizontal ? dx : 0, sy = horizontal ? 0 : dy;
        if (sx == 0 && sy == 0)
            continue;
        if (sv->IsShown()) {
            // The origin takes in the coming step as well as the strip's present scroll position:
            // with x 40, scroll 100 and a step of 10 it lies at -70.
            painter.PushOrigin(sv->GetX() - sv->GetScrollX() - sx, sv->GetY() - sv->GetScrollY() - sy);
            sv->ScrollContentBy(&painter, sx, sy);
            painter.PopOrigin();
            sv->SetRedrawMark(true);
        } else {
            // A hidden strip is moved without painting, so that it is in register when shown
            // again.
            sv->ShiftBy(sx, sy);
        }
    }
}

// The counterpart of ScrollContentWithPainter without a painter, with the same rule for which
// strip follows which direction.
void VViewSplitter::ShiftContent(int32_t dx, int32_t dy)
{
    VViewScroller::ShiftContent(dx, dy);
    const Accessory strips[] = { kTopStrip, kBottomStrip, kLeftStrip, kRightStrip };
    for (Accessory a : strips) {
        auto* sv = dynamic_cast<VScrolledView*>(fAccessories[a]);
        if (sv == nullptr)
            continue;
        const bool horizontal = a == kTopStrip || a == kBottomStrip;
        if (horizontal && dx != 0)
            sv->ShiftBy(dx, 0);
        else if (!horizontal && dy != 0)
            sv->ShiftBy(0, dy);
    }
}

VFrame* VViewSplitter::FocusedFrame()
{
    VWindow* window = GetWindow();
    return window != nullptr ? window->GetFocus() : nullptr;
}

// Gives the focus back after frames have changed parents. The frame is used here, so it must still
// exist; Unsplit passes the kept view instead when the focus was in the half it deletes.
void VViewSplitter::Refocus(VFrame* before)
{
    if (before != nullptr && FocusedFrame() != before && !before->IsClosing())
        before->SetFocused();
}

// Turns this leaf into an inner splitter. The new first half receives the children, the scroller's
// content and the box, accessory and mode fields, and the second is cloned from it. The child list
// is copied before the loop because changing a parent alters the list.
void VViewSplitter::MakeHalves()
{
    auto* first = new VViewSplitter(this, false, false, false, false);
    // Every other child moves into the first half with the leaf's state.
    for (VFrame* child : std::vector<VFrame*>(Children()))
        if (child != first)
            child->SetParentQuietly(first);
    first->TakeContentFrom(*this);
    first->fHorizontalBoxWanted = fHorizontalBoxWanted;
    first->fVerticalBoxWanted = fVerticalBoxWanted;
    first->fHorizontalBox = fHorizontalBox;
    first->fVerticalBox = fVerticalBox;
    first->fAccessories = fAccessories;
    first->fMinWidth = fMinWidth;
    first->fMinHeight = fMinHeight;
    first->fCornerModes = fCornerModes;
    // The half gets the full size before it is cloned, so both start from the leaf's old
    // dimensions and Split then cuts them down.
    first->SetPositionAndSize(0, 0, GetWidth(), GetHeight(), kInvalNone);
    // These frames now belong to the first half; keeping the pointers here would give them two
    // holders.
    fHorizontalBox = fVerticalBox = nullptr;
    fAccessories.fill(nullptr);
    fFirst = first;
    // The painter is passed through Clone as an integer and need only live until the clone is
    // made.
    VComputingPainter measuring;
    fSecond = static_cast<VViewSplitter*>(first->Clone(this, reinterpret_cast<intptr_t>(&measuring)));
}

// Divides a leaf at a position measured from its top (stacked) or left. It answers false, with
// nothing changed, for a splitter already split, without a scrolled view, for a negative position
// or when two minimum panes and the bar do not fit.
bool VViewSplitter::Split(bool stacked, int32_t position)
{
    if (IsSplit() || VViewScroller::GetScrolledView() == nullptr || position < 0)
        return false;
    const int32_t size = stacked ? GetHeight() : GetWidth();
    const int32_t minimum = stacked ? fMinHeight : fMinWidth;
    if (minimum != -1 && (size - kSplitThickness) / 2 < minimum)
        return false;
    VFrame* focused = FocusedFrame();
    MakeHalves();
    // From here on the halves send tree-wide codes up to this splitter.
    fFirst->fParentSplitter = this;
    fSecond->fParentSplitter = this;
    fStacked = stacked;
    fSplitBar = new VSplitBar(this, stacked);
    // A position too near an end is moved in: with a minimum of 50, position 10 becomes 50.
    if (minimum != -1)
        position = std::clamp(position, minimum, std::max(size - minimum - kSplitThickness, minimum));
    const int32_t W = GetWidth(), H = GetHeight();
    VScrolledView* lower = fSecond->VViewScroller::GetScrolledView();
    if (stacked) {
        fSplitBar->SetPositionAndSize(0, position, W, kSplitThickness, kInvalNone);
        fFirst->SetPositionAndSize(0, 0, W, position, kInvalNone);
        fSecond->SetPositionAndSize(0, position + kSplitThickness, W, std::max(H - position - kSplitThickness, 0),
            kInvalNone);
        // The second pane scrolls on by the split position, so it continues about where the first
        // one ends: a scroll position of 100 split at 80 makes the lower pane start at 180. Layout
        // then brings its bars and strips to that position.
        if (lower != nullptr) {
            lower->ScrollTo(lower->GetScrollX(), lower->GetScrollY() + position, false, kInvalNone);
            fSecond->Layout(kInvalNone);
        }
    } else {
        fSplitBar->SetPositionAndSize(position, 0, kSplitThickness, H, kInvalNone);
        fFirst->SetPositionAndSize(0, 0, position, H, kInvalNone);
        fSecond->SetPositionAndSize(position + kSplitThickness, 0, std::max(W - position - kSplitThickness, 0), H,
            kInvalNone);
        if (lower != nullptr) {
            lower->ScrollTo(lower->GetScrollX() + position, lower->GetScrollY(), false, kInvalNone);
            fSecond->Layout(kInvalNone);
        }
    }
    // The halves are new and have not heard whether the window is active, so they are told before
    // the focus returns.
    const bool active = IsWindowActive();
    fFirst->SetActive(active);
    fSecond->SetActive(active);
    Refocus(focused);
    if (IsShown())
        Invalidate(kInvalDeferred);
    return true;
}

VViewSplitter* VViewSplitter::FirstLeaf()
{
    VViewSplitter* s = this;
    while (s->IsSplit())
        s = s->fFirst;
    return s;
}

// Adds the leaves in reading order, the first half's before the second's. Earlier entries of the
// vector are kept.
void VViewSplitter::CollectLeaves(std::vector<VViewSplitter*>& leaves)
{
    if (!IsSplit()) {
        leaves.push_back(this);
        return;
    }
    fFirst->CollectLeaves(leaves);
    fSecond->CollectLeaves(leaves);
}

// Removes one half and merges the other into this splitter, so no level with a single half
// remains. The kept half may be split itself; its halves then become this splitter's own, and
// otherwise this becomes a leaf again.
void VViewSplitter::Unsplit(bool removeFirst)
{
    if (!IsSplit())
        return;
    VFrame* focusedBefore = FocusedFrame();
    CloseAndDeleteIn(fSplitBar);
    VViewSplitter* kept = removeFirst ? fSecond : fFirst;
    VViewSplitter* removed = removeFirst ? fFirst : fSecond;
    VViewSplitter* leaf = kept->FirstLeaf();
    // The default frame and the focus move to the kept view while the removed half still exists;
    // afterwards they would point to deleted frames.
    if (VScrolledView* view = leaf->VViewScroller::GetScrolledView()) {
        VFrame* def = GetDefaultFrame();
        if (def != nullptr && removed->IsAncestorOf(def, false))
            view->MakeDefault();
        if (focusedBefore != nullptr && removed->IsAncestorOf(focusedBefore, false)) {
            view->SetFocused();
            focusedBefore = view;
        }
    }
    // Both pointers go before the deletion, so nothing called from it can reach the dying half
    // through this splitter.
    fFirst = fSecond = nullptr;
    VFrame::CloseAndDelete(removed);
    // The kept half's state becomes this splitter's.
    for (VFrame* child : std::vector<VFrame*>(kept->Children()))
        child->SetParentQuietly(this);
    TakeContentFrom(*kept);
    fFirst = kept->fFirst;
    fSecond = kept->fSecond;
    fSplitBar = kept->fSplitBar;
    fStacked = kept->fStacked;
    fHorizontalBoxWanted = kept->fHorizontalBoxWanted;
    fVerticalBoxWanted = kept->fVerticalBoxWanted;
    fHorizontalBox = kept->fHorizontalBox;
    fVerticalBox = kept->fVerticalBox;
    fAccessories = kept->fAccessories;
    if (fFirst != nullptr) {
        fFirst->fParentSplitter = this;
        fSecond->fParentSplitter = this;
        // The halves keep their sizes; the split line lies where the kept half began.
        const int32_t offX = kept->GetX(), offY = kept->GetY();
        for (VFrame* f : { static_cast<VFrame*>(fFirst), static_cast<VFrame*>(fSecond),
                 static_cast<VFrame*>(fSplitBar) })
            f->SetPosition(f->GetX() + offX, f->GetY() + offY, kInvalNone);
    }
    // The kept half is now an empty shell. Its pointers are cleared because the frames they named
    // belong to this splitter, and deleting the shell must leave them alone.
    kept->fFirst = kept->fSecond = nullptr;
    kept->fSplitBar = nullptr;
    kept->fHorizontalBox = kept->fVerticalBox = nullptr;
    kept->fAccessories.fill(nullptr);
    VFrame::CloseAndDelete(kept);
    Refocus(focusedBefore);
    if (IsSplit()) {
        // The kept halves were laid out for the kept half's size: stretch to ours.
        const int32_t total = fStacked ? GetHeight() : GetWidth();
        const int32_t first = fStacked ? fFirst->GetHeight() : fFirst->GetWidth();
        const int32_t second = std::max(total - first - kSplitThickness, 0);
        // The first half keeps its length and the second takes the rest. The halves then add up to
        // the full length, so the proportional Layout below leaves them as they are.
        PlaceHalves(first, second);
    }
    Layout(1);
    if (IsShown())
        Invalidate(kInvalImmediate);
}

// The smallest lengths a drag may leave before a half is removed. A pane needs 16, and the second
// half 16 more for each bar shown in its first leaf, so 32 across a bar.
void VViewSplitter::GetMinimumPaneSizes(int32_t* firstWidth, int32_t* firstHeight, int32_t* secondWidth,
    int32_t* secondHeight)
{
    *firstWidth = *firstHeight = 16;
    *secondWidth = *secondHeight = 16;
    if (!IsSplit())
        return;
    VViewSplitter* leaf = fSecond->FirstLeaf();
    if (VScrollBar* v = leaf->GetVerticalBar(); v != nullptr && v->IsShown())
        *secondWidth += 16;
    if (VScrollBar* h = leaf->GetHorizontalBar(); h != nullptr && h->IsShown())
        *secondHeight += 16;
}

void VViewSplitter::MoveSplitBy(int32_t delta)
{
    if (!IsSplit())
        return;
    const int32_t first = fStacked ? fFirst->GetHeight() : fFirst->GetWidth();
    const int32_t total = fStacked ? GetHeight() : GetWidth();
    const int32_t minimum = fStacked ? fMinHeight : fMinWidth;
    // The step is cut so that neither half falls below the minimum: with a first half of 120 and a
    // minimum of 50, a step of -100 becomes -70. The lower bound of 0 keeps a forward step from
    // turning backward when the second half is already too small.
    if (minimum != -1) {
        if (delta < 0)
            delta = std::max(delta, minimum - first);
        else
            delta = std::min(delta, std::max(total - kSplitThickness - first - minimum, 0));
    }
    // Applies without a minimum too, so the bar stays within the splitter.
    const int32_t newFirst = std::clamp(first + delta, 0, std::max(total - kSplitThickness, 0));
    const int32_t second = total - newFirst - kSplitThickness;
    if (fStacked) {
        fFirst->SetSize(GetWidth(), newFirst, kInvalNone);
        fSplitBar->SetPosition(0, newFirst, kInvalNone);
        fSecond->SetPositionAndSize(0, newFirst + kSplitThickness, GetWidth(), second, kInvalNone);
    } else {
        fFirst->SetSize(newFirst, GetHeight(), kInvalNone);
        fSplitBar->SetPosition(newFirst, 0, kInvalNone);
        fSecond->SetPositionAndSize(newFirst + kSplitThickness, 0, second, GetHeight(), kInvalNone);
    }
    if (IsShown())
        Invalidate(kInvalImmediate);
}

void VViewSplitter::DragSplitBy(int32_t delta)
{
    if (!IsSplit())
        return;
    int32_t fw, fh, sw, sh;
    GetMinimumPaneSizes(&fw, &fh, &sw, &sh);
    const int32_t first = (fStacked ? fFirst->GetHeight() : fFirst->GetWidth()) + delta;
    const int32_t second = (fStacked ? fSecond->GetHeight() : fSecond->GetWidth()) - delta;
    // Dragging a half below its smallest length removes it: a stacked first half of 60 moved by
    // -50 would leave 10, under 16, so it goes. This test comes before MoveSplitBy, which only
    // holds the bar at the configured minimum.
    if (first < (fStacked ? fh : fw))
        Unsplit(true);
    else if (second < (fStacked ? sh : sw))
        Unsplit(false);
    else
        MoveSplitBy(delta);
}

// A box beside the vertical bar makes stacked panes, the other one panes side by side. The press
// is converted from the box's coordinates to the splitter's, in which the dragger draws its line.
void VViewSplitter::DragOutSplit(VSplitArea* box, const VClic& click)
{
    const bool stacked = box->IsVertical();
    VScrolledView* view = VViewScroller::GetScrolledView();
    if (view == nullptr)
        return;
    const int32_t start = stacked ? box->GetY() : box->GetX();
    const int32_t limit = stacked ? view->GetY() + view->GetHeight() - kSplitThickness
                                  : view->GetX() + view->GetWidth() - kSplitThickness;
    VClic press(click);
    press.x = click.x + box->GetX();
    press.y = click.y + box->GetY();
    VSplitDragger drag(this, press, start, 0, std::max(limit, 0), stacked);
    drag.Track();
    // A movement no larger than the bar's thickness counts as a plain click and splits nothing.
    if (std::abs(drag.GetMoved()) > kSplitThickness)
        Split(stacked, drag.GetPosition());
}

void VViewSplitter::DragSplitBar(const VClic& click)
{
    if (!IsSplit())
        return;
    const int32_t start = fStacked ? fSplitBar->GetY() : fSplitBar->GetX();
    const int32_t size = fStacked ? GetHeight() : GetWidth();
    VClic press(click);
    press.x = click.x + fSplitBar->GetX();
    press.y = click.y + fSplitBar->GetY();
    VSplitDragger drag(this, press, start, 0, std::max(size - kSplitThickness, 0), fStacked);
    drag.Track();
    // DragSplitBy may remove a half and delete the bar with it, so the bar must not be used after
    // this call.
    if (drag.GetPosition() != start)
        DragSplitBy(drag.GetPosition() - start);
}

// Climbs from a leaf to the top and asks at each level whether the half touches its parent's edge;
// one level that does not is enough for false. A leaf outside any split touches all edges, and an
// inner splitter answers false because it is not a pane.
bool VViewSplitter::IsAtRootEdge(bool (*onEdge)(const VViewSplitter* half, const VViewSplitter* parent)) const
{
    if (IsSplit())
        return false;
    for (const VViewSplitter* s = this; s->fParentSplitter != nullptr; s = s->fParentSplitter)
        if (!onEdge(s, s->fParentSplitter))
            return false;
    return true;
}

bool VViewSplitter::IsAtRootLeft() const
{
    return IsAtRootEdge([](const VViewSplitter* s, const VViewSplitter*) { return s->GetX() == 0; });
}

bool VViewSplitter::IsAtRootTop() const
{
    return IsAtRootEdge([](const VViewSplitter* s, const VViewSplitter*) { return s->GetY() == 0; });
}

bool VViewSplitter::IsAtRootRight() const
{
    // Right edges are compared within the parent's coordinates: a half at 210 and 90 wide touches
    // the edge of a parent 300 wide.
    return IsAtRootEdge(
        [](const VViewSplitter* s, const VViewSplitter* p) { return s->GetX() + s->GetWidth() == p->GetWidth(); });
}

bool VViewSplitter::IsAtRootBottom() const
{
    return IsAtRootEdge(
        [](const VViewSplitter* s, const VViewSplitter* p) { return s->GetY() + s->GetHeight() == p->GetHeight(); });
}

// ---- VSplitArea and VSplitBar

void VSplitArea::Draw(VPainter& painter)
{
    painter.DrawThemeElement(fVertical ? 24 : 25, 0, 0, 0, GetWidth(), GetHeight(), nullptr, nullptr);
}

bool VSplitArea::MouseDown(VClic& click)
{
    // The click is passed by address and is valid only during the call; the splitter tracks the
    // whole drag before this returns.
    NotifyParent(this, kNotifySplitBoxPressed, reinterpret_cast<intptr_t>(&click));
    return true;
}

void DrawSplitStrip(VPainter& painter, bool stacked, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Thickness is measured across the bar, so it is the height for stacked panes and the width
    // for panes side by side.
    const int32_t thickness = stacked ? height : width;
    // The strip runs along the line less its last pixel.
    const int32_t w = stacked ? std::max(width - 1, 0) : width;
    const int32_t h = stacked ? height : std::max(height - 1, 0);
    // A bar this thin gets a flat fill and no closing line, so its last pixel along the line stays
    // unpainted.
    if (thickness <= 3) {
        painter.SetFillColor(10);
        painter.SetFillPattern(6);
        painter.PaintRect(x, y, w, h);
        return;
    }
    painter.DrawThemeElement(0, 0, x, y, w, h, nullptr, nullptr);
    painter.DrawThemeElement(16, 0, x, y, w, h, nullptr, nullptr);
    painter.SetLineColor(10);
    painter.SetLineSize(1);
    // The line fills the pixel the strip left out: for a stacked bar 200 wide the strip covers 0
    // to 198 and the line stands at 199.
    if (stacked)
        painter.DrawLine(x + width - 1, y, x + width - 1, y + height - 1);
    else
        painter.DrawLine(x, y + height - 1, x + width - 1, y + height - 1);
}

void VSplitBar::Draw(VPainter& painter) { DrawSplitStrip(painter, fVertical, 0, 0, GetWidth(), GetHeight()); }

bool VSplitBar::MouseDown(VClic& click)
{
    // Either message can end in the bar being deleted by Unsplit, so no member may be touched
    // after NotifyParent.
    if (click.IsDoubleClick())
        NotifyParent(this, kNotifySplitRemoved, 0);
    else
        NotifyParent(this, kNotifySplitBarPressed, reinterpret_cast<intptr_t>(&click));
    return true;
}

// ---- VSplitDragger

VSplitDragger::VSplitDragger(VFrame* owner, const VClic& press, int32_t start, int32_t minimum, int32_t maximum,
    bool stacked, int32_t thickness)
    : VDragger(owner, press), fOwner(owner), fStacked(stacked), fStart(start),
      fPosition(std::clamp(start, minimum, std::max(minimum, maximum))), fMinimum(minimum),
      fMaximum(std::max(minimum, maximum)), fThickness(thickness)
{
    // The maximum is raised to the minimum if it was smaller, since clamping needs ordered bounds.
    // The start is kept as given and only the position is clamped.
    SetDragCursor(stacked ? 9011 : 9010);
}

void VSplitDragger::DrawLine(VPainter& painter)
{
    if (fStacked)
        painter.PaintRect(0, fPosition, fOwner->GetWidth(), fThickness);
    else
        painter.PaintRect(fPosition, 0, fThickness, fOwner->GetHeight());
}

void VSplitDragger::BeginDrag(VPainter& painter, int32_t&)
{
    // The settings stay on the painter for the whole drag, as DragMoved draws without setting them
    // again. In this pen mode drawing the line twice restores what was beneath, so each drawing
    // needs a second one at the same place.
    painter.SetFillColor(10);
    painter.SetFillPattern(3);
    painter.SetPenMode(2);
    DrawLine(painter);
}

void VSplitDragger::DragMoved(VPainter& painter, VFrame*, VFrame*, int32_t dx, int32_t dy, int32_t&)
{
    fMoved += fStacked ? dy : dx;
    // The position comes from the start and the whole movement, not from the last position. With
    // start 100 and maximum 150, a movement of 80 holds the line at 150, and going back by 20
    // still leaves it there until the pointer is within the limit again.
    const int32_t next = std::clamp(fStart + fMoved, fMinimum, fMaximum);
    if (next == fPosition)
        return;
    DrawLine(painter); // the second drawing erases
    fPosition = next;
    DrawLine(painter);
}

void VSplitDragger::EndDrag(VPainter& painter, VFrame*, int32_t&)
{
    // Erases the last line while the drag's pen mode is still set; only then are pattern and mode
    // changed.
    DrawLine(painter);
    painter.SetFillPattern(6);
    painter.SetPenMode(0);
}
