/*
 * Implements the frames that make up a window's content: the plain frame, the view that owns child
 * frames, and an iterator over a view's tree. Requests a frame cannot answer itself, such as
 * notifications, command lookups, painters and the window, climb the parent chain, while drawing,
 * idling, clicks and hit tests go down from a view to its children. Positions are relative to the
 * parent, and each frame also caches its origin in the window, which has to be refreshed whenever
 * a position, a parent or a scroll offset changes. The child list is in drawing order, so a later
 * child lies on top, and searches for a frame under a point run from its end.
 */
#include "framework/windows/VFrame.h"

#include "framework/core/VFramework.h"
#include "framework/windows/VCursor.h"

#include "framework/graphics/VPainter.h"
#include "framework/services/FrameServices.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDragDrop.h"
#include "framework/windows/VWindow.h"
#include "host/Gdi.h"
#include "host/InputState.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The undo and redo texts of the edit menu.
constexpr int16_t kEditTextList = 9002;
// The id of a frame's pop-up text menu while it is shown.
constexpr int16_t kPopUpMenuId = 9002;

} // namespace

// ---- VFrame

VFrame::VFrame(VFrame* parent, const VRect* rect) : fParent(parent)
{
    // The cached origin is built up in steps: the parent's origin, plus the own position, minus
    // the parent's scroll offset. A parent at 100 scrolled by 20 and a rectangle at x 30 give 110.
    // Without a rectangle the frame covers its parent from 0, 0.
    if (parent != nullptr) {
        parent->AddChild(this);
        parent->GetWindowOrigin(&fOriginX, &fOriginY);
    }
    if (rect != nullptr) {
        fX = rect->x;
        fY = rect->y;
        fWidth = rect->width;
        fHeight = rect->height;
        fOriginX += fX;
        fOriginY += fY;
    } else if (parent != nullptr) {
        fWidth = parent->GetWidth();
        fHeight = parent->GetHeight();
    }
    if (parent != nullptr && parent->HasScrollOffset()) {
        int32_t dx, dy;
        parent->GetScrollOffset(&dx, &dy);
        fOriginX -= dx;
        fOriginY -= dy;
    }
    if (GetHWND() != 0)
        Invalidate(kInvalDeferred);
}

void VFrame::CloseAndDelete(VFrame* f)
{
    if (f == nullptr)
        return;
    // Taken out of the parent's list first, so the parent cannot reach a half closed frame. Close
    // has to run before delete, because inside the destructor a derived class's override would no
    // longer be called.
    if (VFrame* parent = f->GetParent())
        parent->RemoveChild(f);
    f->Close();
    delete f;
}

VFrame::~VFrame()
{
    // Goes out while fParent is still set, since the focus manager drops its pointers to the frame
    // on this code.
    NotifyParent(this, kNotifyGoingAway, 0);
    VFrame::Close();
    fText.reset();
    if (fParent != nullptr)
        fParent->RemoveChild(this);
    fParent = nullptr;
}

int32_t VFrame::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
    if (x == fX && y == fY)
        return 0;
    if (fParent != nullptr) {
        // Marks the old place, which Invalidate can find only while the cached origin still
        // describes it; the call after the move marks the new one.
        if (redraw != kInvalNone)
            Invalidate(kInvalDeferred);
        fX = x;
        fY = y;
        UpdateWindowOrigin(fParent->HasScrollOffset());
        Invalidate(redraw);
    } else {
        // A frame without a parent keeps its position, but its origin in the window is 0, 0 by
        // definition.
        fX = x;
        fY = y;
        fOriginX = fOriginY = 0;
    }
    // The input method's composition window follows a set caret; there is no input
    // method here, so nothing moves.
    return 0;
}

void VFrame::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    if (width == fWidth && height == fHeight)
        return;
    // Marked at the old size as well, so that the strip given up by a shrinking frame is redrawn.
    if (IsShown() && redraw != kInvalNone)
        Invalidate(kInvalDeferred);
    fWidth = width;
    fHeight = height;
    if (IsShown())
        Invalidate(redraw);
}

// parentScrolled is the parent's HasScrollOffset, passed in by the caller. For a parent origin of
// 100, a position of 10 and a scroll offset of 25 the result is 85. The parent's own origin must
// be up to date first.
void VFrame::UpdateWindowOrigin(bool parentScrolled)
{
    if (fParent == nullptr) {
        fOriginX = fOriginY = 0;
        return;
    }
    int32_t px, py;
    fParent->GetWindowOrigin(&px, &py);
    fOriginX = px + fX;
    fOriginY = py + fY;
    if (parentScrolled) {
        int32_t dx, dy;
        fParent->GetScrollOffset(&dx, &dy);
        fOriginX -= dx;
        fOriginY -= dy;
    }
}

// The point is in the frame's own coordinates, and the right and bottom edges lie outside: a width
// of 10 takes x from 0 to 9.
bool VFrame::ContainsLocalPoint(const VPoint& p) const
{
    return p.x >= 0 && p.x < fWidth && p.y >= 0 && p.y < fHeight;
}

// As ContainsLocalPoint, but for a point in the parent's coordinates.
bool VFrame::ContainsPoint(const VPoint& p) const
{
    return p.x >= fX && p.x < fX + fWidth && p.y >= fY && p.y < fY + fHeight;
}

void VFrame::Draw(VPainter& painter)
{
    painter.SetLineSize(1.0);
    painter.SetLineColor(10);
    painter.SetFillColor(0);
    painter.PaintRect(0, 0, fWidth, fHeight);
}

void VFrame::Invalidate(int16_t mode)
{
    // Tree mode climbs to the topmost frame, which by default marks this frame as deferred; an
    // ancestor may override InvalidateChild on the way.
    if (mode == kInvalTree)
        InvalidateChild(this);
    else
        InvalidateRect(0, 0, fWidth, fHeight, mode);
}

void VFrame::InvalidateRect(int32_t x, int32_t y, int32_t width, int32_t height, int16_t mode)
{
    const intptr_t hwnd = GetHWND();
    if (mode == kInvalNone || hwnd == 0)
        return;
    // Stays false when no painter is available, so that an immediate request still reaches the
    // window as an ordinary one.
    bool drawn = false;
    if (mode == kInvalImmediate) {
        // Frames that lie on top must not be painted over, so drawing is limited to the uncovered
        // part; if there is none, nothing needs marking either.
        VRegion visible;
        GetVisibleRegion(visible);
        if (visible.IsEmpty())
            return;
        if (VPainter* painter = GetPainter()) {
            painter->SaveClip(false);
            painter->SetDeviceClipRegion(visible, true);
            // What lies behind a transparent frame shows through it, so the parent is drawn, which
            // draws this frame as one of its children. The origin moves back by the frame's
            // position to give the parent its own coordinates, and the clip keeps the drawing
            // inside the frame.
            if (fTransparent && fParent != nullptr) {
                painter->BeginOffscreen(fParent);
                painter->ClipToFrame(*this, nullptr, true);
                int32_t ox, oy;
                painter->GetOrigin(&ox, &oy);
                painter->PushOrigin(-fX, -fY);
                fParent->DrawAll(*painter);
                painter->PopOrigin();
                int32_t sx = 0, sy = 0;
                fParent->GetScrollOffset(&sx, &sy);
                painter->FlushRect(VRect(fX + sx, fY + sy, fWidth, fHeight), 0);
            } else {
                int32_t sx = 0, sy = 0;
                if (HasScrollOffset())
                    GetScrollOffset(&sx, &sy);
                painter->PushOrigin(-sx, -sy);
                painter->BeginOffscreen(this);
                // Draws the whole frame whatever rectangle was asked for; the rectangle matters
                // only for the area reported to the window below.
                DrawAll(*painter);
                painter->Flush(0);
                painter->PopOrigin();
            }
            painter->RestoreClip();
            ReleasePainter();
            drawn = true;
        }
    }
    // The window works in its own coordinates: x 5 in a frame whose origin is 40 becomes 45.
    const VRect area(x + fOriginX, y + fOriginY, width, height);
    InvalidateWindowRect(hwnd, &area, drawn);
}

void VFrame::AddUpdateRect(const VRect& rect)
{
    if (fParent != nullptr)
        fParent->AddUpdateRect(rect);
}

void VFrame::InvalidateChild(VFrame* frame)
{
    if (fParent != nullptr)
        fParent->InvalidateChild(frame);
    else if (frame != nullptr)
        frame->Invalidate(kInvalDeferred);
}

void VFrame::EnsureText()
{
    // The text is allocated on first use, so fText is null for frames that were never given one.
    if (!fText)
        fText = std::make_unique<VStr<255>>();
}

void VFrame::SetTextFromCString(const char* text)
{
    EnsureText();
    fText->FromAnsiCString(text != nullptr ? text : "");
    if (IsShown())
        Invalidate(kInvalDeferred);
}

void VFrame::SetText(const VString& value)
{
    EnsureText();
    fText->FromString(value);
    if (IsShown())
        Invalidate(kInvalDeferred);
}

void VFrame::SetTextFromPString(const uint8_t* text)
{
    static const uint8_t kEmpty[1] = { 0 };
    EnsureText();
    fText->FromAnsiPString(text != nullptr ? text : kEmpty);
    if (IsShown())
        Invalidate(kInvalDeferred);
}

void VFrame::SetShown(bool shown)
{
    if (shown == fShown)
        return;
    // Goes through the virtual SetHidden, so that a view passes the change on to its children. The
    // area is marked in both directions, because hiding uncovers what lies behind.
    SetHidden(!shown);
    fShown = shown;
    Invalidate(kInvalDeferred);
}

bool VFrame::IsWindowActive() const { return fParent != nullptr && fParent->IsWindowActive(); }

void VFrame::MouseWheel(const VWheelEvent& event)
{
    if (fHeight <= 5)
        return;
    const int32_t code = event.horizontal ? kNotifyScrollHorizontal : kNotifyScrollVertical;
    // Sent to the frame itself first, so an override of Notify can scroll before the parents are
    // asked. A wheel count of 2 gives -96, a count of -1 gives 48.
    Notify(this, code, intptr_t(int32_t(event.click.GetWheelCount()) * -48));
}

void VFrame::LoseFocus(VFrame* newFocus)
{
    // No input method here: nothing to complete.
    fFocused = false;
    // Sent after the flag is cleared, so whoever is told already sees the frame without focus.
    Notify(this, kNotifyFocusLost, reinterpret_cast<intptr_t>(newFocus));
}

void VFrame::SetFocused()
{
    fFocused = true;
    // The flag is set first; the focus manager then takes the focus from the previous frame and
    // records this one.
    Notify(this, kNotifyFocusTaken, 0);
}

void VFrame::SetFocusListener(bool on) { Notify(this, kNotifyFocusListener, on ? 1 : 0); }

bool VFrame::RequestFocus()
{
    if (fFocused)
        return true;
    // Without a parent, or if no one up the chain handles the code, the answer is false and the
    // frame stays unfocused.
    fFocused = Notify(this, kNotifyRequestFocus, 0);
    return fFocused;
}

bool VFrame::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // The sender is passed on unchanged, so a handler far up still knows which frame spoke. False
    // from the top means that no one handled the code.
    return fParent != nullptr && fParent->Notify(sender, code, data);
}

void VFrame::MouseMoved(const VPoint& point, bool entered)
{
    if (entered)
        MouseEntered(point);
    else
        MouseMovedInside(point);
}

void VFrame::MouseEntered(const VPoint& point)
{
    if (gCursor != nullptr)
        gCursor->SetCursor(GetCursorAt(point));
}

VFrame* VFrame::FindFrameAt(const VPoint& point)
{
    if (!IsShown())
        return nullptr;
    return ContainsLocalPoint(point) ? this : nullptr;
}

VFrame* VFrame::FindEnabledFrameAt(const VPoint& point, bool enabledOnly)
{
    if (!IsShown() || !ContainsLocalPoint(point))
        return nullptr;
    // A disabled frame still counts as hit unless the caller asks for enabled ones.
    return (!enabledOnly || fEnabled) ? this : nullptr;
}

VWindow* VFrame::GetWindow() const { return fParent != nullptr ? fParent->GetWindow() : nullptr; }

void VFrame::SetFocusable(bool on)
{
    if (on == fFocusable)
        return;
    // Sent only on a change. The manager appends at the end, so turning the flag off and on again
    // moves the frame to the end of the Tab order.
    Notify(this, kNotifyFocusable, on ? 1 : 0);
    fFocusable = on;
}

VFocusMgr* VFrame::GetFocusMgr()
{
    // The address of the local travels in the data argument and is filled in by the handler; if no
    // one answers, the result stays null.
    VFocusMgr* result = nullptr;
    Notify(this, kNotifyGetFocusMgr, reinterpret_cast<intptr_t>(&result));
    return result;
}

void VFrame::MakeDefault() { Notify(this, kNotifyMakeDefault, 0); }

VFrame* VFrame::GetDefaultFrame()
{
    VFrame* result = nullptr;
    Notify(this, kNotifyGetDefault, reinterpret_cast<intptr_t>(&result));
    return result;
}

VFrame* VFrame::GetFocus()
{
    VFrame* result = nullptr;
    Notify(this, kNotifyGetFocus, reinterpret_cast<intptr_t>(&result));
    return result;
}

void VFrame::Close() { fClosing = true; }

void VFrame::DrawAll(VPainter& painter)
{
    // The caller has already moved the painter's origin to this frame, as VView::DrawAll does for
    // its children.
    if (fHidden || !fShown || !painter.IsFrameVisible(*this))
        return;
    painter.SaveClip(false);
    painter.ClipToFrame(*this, nullptr, true);
    painter.SetLook(fLook);
    Draw(painter);
    painter.RestoreClip();
}

bool VFrame::DispatchClick(VClic& click)
{
    if (click.IsUp())
        return click.IsRight() ? RightMouseUp(click) : MouseUp(click);
    return click.IsRight() ? RightMouseDown(click) : MouseDown(click);
}

VFrame* VFrame::FindById(int32_t id) { return fParent != nullptr ? fParent->FindById(id) : nullptr; }

void VFrame::GetVisibleRegion(VRegion& region) const
{
    const VRect mine = GetWindowRect();
    if (fParent == nullptr) {
        region.CopyFrom(mine);
        return;
    }
    // Starts from the topmost frame's rectangle and is cut down at each level on the way back, so
    // neither an ancestor's edge nor a frame covering an ancestor is missed.
    fParent->GetVisibleRegion(region);
    region.IntersectWith(mine);
    if (region.IsEmpty() || !fParent->IsView())
        return;
    const auto& siblings = static_cast<const VView*>(fParent)->Children();
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end())
        return;
    // Later siblings are drawn on top and take their area away. A frame from x 0 to 100 with a
    // later sibling from 60 to 100 keeps 0 to 60. The frame's own children are not subtracted.
    for (++it; it != siblings.end(); ++it) {
        if (!(*it)->IsShown())
            continue;
        region.Subtract((*it)->GetWindowRect());
        if (region.IsEmpty())
            return;
    }
}

VPainter* VFrame::GetPainter()
{
    if (fParent == nullptr)
        return nullptr;
    // The recursion reaches the top first, and each level then adds its position, so the painter
    // arrives in this frame's coordinates. The callers here match each painter they get with
    // ReleasePainter.
    VPainter* painter = fParent->GetPainter();
    if (painter != nullptr) {
        painter->SetLook(fLook);
        painter->PushOrigin(fX, fY);
    }
    return painter;
}

void VFrame::ReleasePainter()
{
    if (fParent != nullptr)
        fParent->ReleasePainter();
}

TbWindow* VFrame::GetToolboxWindow() const
{
    VWindow* window = GetWindow();
    // The test against this keeps a frame that is its own window from asking itself again.
    return window != nullptr && window != this ? window->GetToolboxWindow() : nullptr;
}

intptr_t VFrame::GetHWND() const
{
    VWindow* window = GetWindow();
    return window != nullptr && window != this ? window->GetHWND() : 0;
}

void VFrame::SetParent(VFrame* parent)
{
    if (parent == fParent)
        return;
    if (fParent != nullptr) {
        // Lets the old window's focus manager forget the frame, which would otherwise still be its
        // focus or default.
        fParent->Notify(this, kNotifyGoingAway, 0);
        fParent->RemoveChild(this);
        // fParent still names the old parent, which is what leads to the old window whose area has
        // to be redrawn.
        Invalidate(kInvalDeferred);
    }
    fParent = parent;
    if (parent != nullptr) {
        parent->AddChild(this);
        UpdateWindowOrigin(parent->HasScrollOffset());
        Invalidate(kInvalDeferred);
    }
}

// Moves the frame as SetParent does, but sends no notification and redraws nothing; CopyFrom uses
// it while a copy is being set up.
void VFrame::SetParentQuietly(VFrame* parent)
{
    if (parent == fParent)
        return;
    if (fParent != nullptr)
        fParent->RemoveChild(this);
    fParent = parent;
    if (parent != nullptr) {
        parent->AddChild(this);
        UpdateWindowOrigin(parent->HasScrollOffset());
    }
}

void VFrame::GetScreenOrigin(int32_t* x, int32_t* y) const
{
    *x = fOriginX;
    *y = fOriginY;
    // Without a window the result stays relative to the window origin. An origin of 10, 20 in a
    // window at 200, 100 gives 210, 120.
    if (TbWindow* window = GetToolboxWindow()) {
        *x += window->bounds.left;
        *y += window->bounds.top;
    }
}

void VFrame::ScrollPixels(int32_t dx, int32_t dy, VRegion& updateRegion)
{
    // Once the shift is as large as the frame nothing that is visible can be kept: a width of 200
    // moved by -200 has to be redrawn in full.
    if (std::abs(dx) >= fWidth || std::abs(dy) >= fHeight) {
        updateRegion.CopyFrom(0, 0, fWidth, fHeight);
        return;
    }
    TbWindow* window = GetToolboxWindow();
    if (window == nullptr) {
        updateRegion.SetEmpty();
        return;
    }
    // Only the visible part moves: what lies under frames drawn over it stays.
    VRegion visible;
    GetVisibleRegion(visible);
    updateRegion.SetEmpty();
    if (const host::Region* area = gdi::RegionOf(visible.GetHandle())) {
        area->ForEachRect([&](int32_t l, int32_t t, int32_t r, int32_t b) {
            host::Region uncovered;
            TbWindowScrollRect(window, TbRect { int16_t(t), int16_t(l), int16_t(b), int16_t(r) }, int16_t(dx),
                int16_t(dy), &uncovered);
            // The scroll reports the uncovered area in window coordinates, while the caller gets
            // it in the frame's own.
            uncovered.Offset(-fOriginX, -fOriginY);
            gdi::HRGN h = gdi::CreateRegionFrom(uncovered);
            VRegion part(h, true);
            updateRegion.Union(part);
        });
    }
}

void VFrame::GetMouseLocal(int32_t* x, int32_t* y) const
{
    int32_t mx, my, sx, sy;
    HostInputGetPointer(mx, my);
    GetScreenOrigin(&sx, &sy);
    *x = mx - sx;
    *y = my - sy;
}

void VFrame::InvalidateWindowRect(intptr_t hwnd, const VRect* rect, bool validate)
{
    if (fParent != nullptr)
        fParent->InvalidateWindowRect(hwnd, rect, validate);
}

int16_t VFrame::GetInheritedLook() const
{
    // Looks below -1 mean that the parent's look applies: -2 under -2 under 3 gives 3. A topmost
    // frame returns its own look even if that is below -1.
    const VFrame* frame = this;
    while (frame->fLook < -1 && frame->fParent != nullptr)
        frame = frame->fParent;
    return frame->fLook;
}

bool VFrame::IsAncestorOf(const VFrame* frame, bool parentOnly) const
{
    if (frame == nullptr)
        return false;
    // A frame does not count as its own ancestor, and parentOnly limits the test to the direct
    // parent.
    if (parentOnly)
        return frame->fParent == this;
    for (const VFrame* p = frame->fParent; p != nullptr; p = p->fParent)
        if (p == this)
            return true;
    return false;
}

bool VFrame::Overlaps(const VFrame& other) const
{
    // Touching edges count as overlapping: x 0 with width 10 meets a frame at x 10. Both frames
    // must be positioned in the same parent for the comparison to mean anything.
    return fX <= other.fX + other.fWidth && other.fX <= fX + fWidth && fY <= other.fY + other.fHeight
        && other.fY <= fY + fHeight;
}

// ---- VView

VView::~VView() { DeleteChildren(); }

void VView::DeleteChildren()
{
    // The view owns its children. Each is taken off the list before it is closed and deleted,
    // because its destructor calls RemoveChild on this view; reading the end anew each time also
    // allows for children that vanish meanwhile.
    while (!fChildren.empty()) {
        VFrame* child = fChildren.back();
        fChildren.pop_back();
        child->Close();
        delete child;
    }
}

void VView::UpdateWindowOrigin(bool parentScrolled)
{
    VFrame::UpdateWindowOrigin(parentScrolled);
    // The children need to know whether this view scrolls; the flag passed in speaks of this
    // view's parent.
    const bool scrolled = HasScrollOffset();
    for (VFrame* child : fChildren)
        child->UpdateWindowOrigin(scrolled);
}

void VView::SetActive(bool active)
{
    Activate(active);
    // Walks a copy, because Activate may add frames to the list and so invalidate the loop's
    // iterators.
    for (VFrame* child : std::vector<VFrame*>(fChildren))
        child->SetActive(active);
}

void VView::DrawAll(VPainter& painter)
{
    if (IsHidden() || !IsShownFlag() || !painter.IsFrameVisible(*this))
        return;
    // A look of -2 takes the one the painter has at this point, which is the parent's when a
    // parent is drawing.
    const int16_t look = GetLook() == -2 ? painter.GetLook() : GetLook();
    painter.SaveClip(false);
    painter.ClipToFrame(*this, nullptr, true);
    painter.SetLook(look);
    Draw(painter);
    for (VFrame* child : fChildren) {
        if (!child->IsShown())
            continue;
        painter.PushOrigin(child->GetX(), child->GetY());
        painter.SetLook(child->GetLook() == -2 ? look : child->GetLook());
        child->DrawAll(painter);
        painter.PopOrigin();
    }
    // The children have set looks of their own on the painter, so the view's is put back before
    // the caller goes on.
    painter.SetLook(look);
    painter.RestoreClip();
}

void VView::IdleAll(int32_t arg)
{
    // The view itself idles even while it is not shown; its children do not.
    Idle(arg);
    if (!IsShown())
        return;
    for (VFrame* child : std::vector<VFrame*>(fChildren))
        child->IdleAll(arg);
}

bool VView::DispatchClick(VClic& click)
{
    for (size_t i = fChildren.size(); i-- > 0;) {
        VFrame* child = fChildren[i];
        if (!child->IsEnabled() || !child->IsShown() || !child->ContainsPoint(click))
            continue;
        // The click is moved into the child's coordinates and back again, so the next candidate
        // sees it unchanged. A click at 50, 40 reaches a child at 30, 10 as 20, 30.
        click.Offset(-child->GetX(), -child->GetY());
        const bool handled = child->DispatchClick(click);
        click.Offset(child->GetX(), child->GetY());
        if (handled)
            return true;
    }
    // Taken by the view itself when no child handled the click. A child that declines lets the
    // frames below it try first.
    return VFrame::DispatchClick(click);
}

bool VView::DispatchWheelToChild(VWheelEvent& event)
{
    for (size_t i = fChildren.size(); i-- > 0;) {
        VFrame* child = fChildren[i];
        if (!child->IsShown() || !child->ContainsPoint(event.click))
            continue;
        event.click.Offset(-child->GetX(), -child->GetY());
        // The topmost shown child under the pointer takes the wheel for good, enabled or not;
        // unlike a click, it is not offered to the frames below.
        child->DispatchWheel(event);
        event.click.Offset(child->GetX(), child->GetY());
        return true;
    }
    return false;
}

void VView::DispatchWheel(VWheelEvent& event)
{
    if (!DispatchWheelToChild(event))
        MouseWheel(event);
}

VFrame* VView::FindFrameAt(const VPoint& point)
{
    if (!IsShown())
        return nullptr;
    for (size_t i = fChildren.size(); i-- > 0;) {
        VFrame* child = fChildren[i];
        if (!child->IsShown())
            continue;
        // No test against the view's own rectangle comes first, so a child that sticks out of the
        // view is still found. FindEnabledFrameAt does demand that the point lies in both.
        if (VFrame* hit = child->FindFrameAt(VPoint(point.x - child->GetX(), point.y - child->GetY())))
            return hit;
    }
    return ContainsLocalPoint(point) ? this : nullptr;
}

VFrame* VView::FindEnabledFrameAt(const VPoint& point, bool enabledOnly)
{
    if (!IsShown() || !ContainsLocalPoint(point))
        return nullptr;
    for (size_t i = fChildren.size(); i-- > 0;) {
        VFrame* child = fChildren[i];
        if (!child->IsShown() || !child->ContainsPoint(point))
            continue;
        if (VFrame* hit
            = child->FindEnabledFrameAt(VPoint(point.x - child->GetX(), point.y - child->GetY()), enabledOnly))
            return hit;
    }
    // Reached also when the children under the point are disabled, so an enabled view answers for
    // them.
    return (!enabledOnly || IsEnabled()) ? this : nullptr;
}

void VView::Close()
{
    // The children go first, while the view is still open for the notifications they send.
    DeleteChildren();
    VFrame::Close();
}

void VView::SetHidden(bool hidden)
{
    VFrame::SetHidden(hidden);
    for (VFrame* child : fChildren)
        child->SetHidden(hidden);
}

void VView::SetTreeFlag(bool on)
{
    VFrame::SetTreeFlag(on);
    for (VFrame* child : fChildren)
        child->SetTreeFlag(on);
}

void VView::AddChild(VFrame* frame)
{
    // A constructor and SetParentQuietly may both add the same frame, so one that is already
    // listed is left where it is. A new one goes on top.
    if (frame != nullptr && std::find(fChildren.begin(), fChildren.end(), frame) == fChildren.end())
        fChildren.push_back(frame);
}

void VView::RemoveChild(VFrame* frame)
{
    auto it = std::find(fChildren.begin(), fChildren.end(), frame);
    // An unknown frame is ignored; destructors rely on this, as the frame may have been taken out
    // before.
    if (it != fChildren.end())
        fChildren.erase(it);
}

// ---- VFrameIterator

VFrame* VFrameIterator::First()
{
    fStack.clear();
    fCurrent = nullptr;
    // The root itself is not returned, and a root that is no view gives an empty walk.
    if (fRoot != nullptr && fRoot->IsView())
        fStack.push_back({ fRoot, 0 });
    return Next();
}

VFrame* VFrameIterator::Step()
{
    while (!fStack.empty()) {
        auto& [view, index] = fStack.back();
        const auto& children = static_cast<VView*>(view)->Children();
        if (index >= children.size()) {
            fStack.pop_back();
            continue;
        }
        // The index moves on before the push below, which may reallocate the stack and leave the
        // references view and index dangling.
        VFrame* child = children[index++];
        // Pushed before the child is returned, so a view comes before its children. They are
        // walked even if Next rejects the view itself.
        if (fRecursive && child->IsView() && static_cast<VView*>(child)->CountChildren() > 0)
            fStack.push_back({ child, 0 });
        return child;
    }
    return nullptr;
}

VFrame* VFrameIterator::Next()
{
    do
        fCurrent = Step();
    while (fCurrent != nullptr && !Accepts(fCurrent));
    return fCurrent;
}

// ---- The frame services of the geometry and the painter

void FrameServicesInstall()
{
    gFrameServices.GetPositionInParent = [](const VFrame& f, int32_t* x, int32_t* y) {
        *x = f.GetX();
        *y = f.GetY();
    };
    gFrameServices.GetPositionInWindow = [](const VFrame& f, int32_t* x, int32_t* y) { f.GetWindowOrigin(x, y); };
    gFrameServices.GetSize = [](const VFrame& f, int32_t* w, int32_t* h) {
        *w = f.GetWidth();
        *h = f.GetHeight();
    };
    gFrameServices.GetScrollOffset = [](const VFrame& f, int32_t* dx, int32_t* dy) {
        // The outputs are left untouched when false is returned.
        if (!f.HasScrollOffset())
            return false;
        f.GetScrollOffset(dx, dy);
        return true;
    };
}

// ---- Input method, drag and drop, commands, copies, texts, origins

void VFrame::SetInputMethodFont(const VString&, int32_t, bool, bool, int32_t x, int32_t y)
{
    fCaretX = x;
    fCaretY = y;
}

VFrame* VFrame::FindDropTarget(const VDragDropDragger& dragger, const VPoint& point)
{
    if (!IsShown())
        return nullptr;
    const VDragDropProperties* props = GetDragProperties();
    if (props == nullptr)
        return nullptr;
    int32_t left, top, right, bottom;
    props->GetMargins(&left, &top, &right, &bottom);
    // The margins widen the target on each side: with a width of 100, a left margin of 4 and a
    // right one of 6, x may run from -4 to 105.
    const bool inside = point.x >= -left && point.x < fWidth + right && point.y >= -top && point.y < fHeight + bottom;
    return inside && AcceptsDrop(dragger, point) ? this : nullptr;
}

bool VFrame::AcceptsDrop(const VDragDropDragger& dragger, const VPoint&)
{
    const VDragDropProperties* props = GetDragProperties();
    return props != nullptr && props->Accepts(dragger);
}

VCommand* VFrame::FindCommand(int32_t id) { return fParent != nullptr ? fParent->FindCommand(id) : nullptr; }

VFrame* VFrame::Clone(VFrame* newParent, intptr_t arg) const
{
    // Each class overrides Clone to create its own type. The constructor already places the copy
    // in newParent's child list.
    auto* copy = new VFrame(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VFrame::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t)
{
    fX = source.fX;
    fY = source.fY;
    fWidth = source.fWidth;
    fHeight = source.fHeight;
    fOriginX = source.fOriginX;
    fOriginY = source.fOriginY;
    fCursorId = source.fCursorId;
    fEnabled = source.fEnabled;
    // Called rather than assigned, so that the focus manager registers the copy; that needs the
    // parent. The focused flag is not copied.
    SetFocusable(source.fFocusable);
    fTag = source.fTag;
    fLook = source.fLook;
    fShown = source.fShown;
    fHidden = source.fHidden;
    SetParentQuietly(newParent);
    if (source.fText != nullptr)
        SetText(*source.fText);
}

namespace {

void EditText(VString& text, int16_t item)
{
    // Zeroed, so the buffer starts out as an empty Pascal string.
    uint8_t p[256] = { 0 };
    GetIndexedString(p, kEditTextList, item);
    text.FromMacPString(p);
}

} // namespace

void VFrame::GetUndoText(VString& text) const { EditText(text, 1); }
void VFrame::GetRedoText(VString& text) const { EditText(text, 2); }

int32_t VFrame::PopUpTextMenu(const std::vector<std::string>& items, const VPoint& at, int16_t initial)
{
    if (items.empty())
        return 0;
    // The painter's look would style a framework text menu; the layer's menu has none.
    if (GetPainter() != nullptr)
        ReleasePainter();
    TbMenu* menu = TbMenuNew(kPopUpMenuId, nullptr);
    if (menu == nullptr)
        return 0;
    static const uint8_t kPlaceholder[2] = { 1, 'x' };
    // Item numbers are 16 bits and start at 1, which limits the count to 0x7FFF.
    for (size_t i = 0; i < items.size() && i < 0x7FFF; ++i) {
        TbMenuAppend(menu, kPlaceholder);
        uint8_t text[256];
        // The length has to fit into the leading byte of a Pascal string, so longer texts are cut
        // at 255 bytes.
        const size_t n = std::min<size_t>(items[i].size(), 255);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, items[i].data(), n);
        TbMenuItemSetText(menu, int16_t(i + 1), text); // literally: no metacharacters
    }
    int32_t sx, sy;
    GetScreenOrigin(&sx, &sy);
    const int32_t chosen = TbMenuPopUpTrack(menu, int16_t(sy + at.y), int16_t(sx + at.x), initial);
    TbMenuDispose(menu);
    // Keeps the low 16 bits, which hold the item number: 0x232A0003 gives 3. An empty list or a
    // failed menu gives 0.
    return chosen & 0xFFFF;
}

void VFrame::GetOriginInTopWindow(int32_t* x, int32_t* y) const { GetScreenOrigin(x, y); }

void VFrame::DrawTextInFrame(VPainter& painter, int16_t h, int16_t v, const VString& text, const VRect* rect,
    uint32_t options) const
{
    const VRect box = rect != nullptr ? *rect : VRect(0, 0, fWidth, fHeight);
    painter.DrawTextInBox(text, h, v, box, (options & 1) != 0);
}

void VFrame::LocalToOtherFrame(VPoint& point, const VFrame* other) const
{
    // What the point held before does not matter: it receives the distance between the two
    // origins. From 120, 80 to a frame at 100, 50 that is 20, 30. Without another frame it is the
    // screen origin.
    int32_t x, y;
    GetScreenOrigin(&x, &y);
    if (other != nullptr) {
        int32_t ox, oy;
        other->GetScreenOrigin(&ox, &oy);
        x -= ox;
        y -= oy;
    }
    point.Set(x, y);
}

void VFrame::OffsetToOtherFrame(VPoint& point, const VFrame* other) const
{
    VPoint d;
    LocalToOtherFrame(d, other);
    // Converts a point of this frame into the other one's coordinates: 5, 5 with a distance of 20,
    // 30 becomes 25, 35.
    point.Set(point.x + d.x, point.y + d.y);
}

void VFrame::SetPointToScreenOrigin(VPoint& point) const
{
    int32_t x, y;
    GetScreenOrigin(&x, &y);
    point.Set(x, y);
}

void VFrame::SetPointToTopWindowOrigin(VPoint& point) const
{
    int32_t x, y;
    GetOriginInTopWindow(&x, &y);
    point.Set(x, y);
}

VFrame* VView::FindDropTarget(const VDragDropDragger& dragger, const VPoint& point)
{
    if (!IsShown())
        return nullptr;
    for (size_t i = fChildren.size(); i-- > 0;) {
        VFrame* child = fChildren[i];
        if (!child->IsShown())
            continue;
        // Children are asked without a test of their rectangle, because drop margins may reach
        // beyond it. The view itself is tried last.
        if (VFrame* hit = child->FindDropTarget(dragger, VPoint(point.x - child->GetX(), point.y - child->GetY())))
            return hit;
    }
    return VFrame::FindDropTarget(dragger, point);
}

VFrame* VView::Clone(VFrame* newParent, intptr_t arg) const
{
    auto* copy = new VView(newParent);
    copy->CopyFrom(newParent, *this, arg);
    return copy;
}

void VView::CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg)
{
    VFrame::CopyFrom(newParent, source, arg);
    // A source that is not a view has no children to copy, and the cast below would be invalid.
    if (!source.IsView())
        return;
    // A copy of the list: a child cloned under a view that is its own source's
    // ancestor must not be walked again.
    const std::vector<VFrame*> children = static_cast<const VView&>(source).Children();
    // The clone enters this view's list by itself, so the returned pointer is not needed.
    for (VFrame* child : children)
        child->Clone(this, arg);
}

void VView::SetCommandEnabled(int32_t id, bool on, bool notify)
{
    // An unchanged state is skipped, so no needless notification goes out; an unknown id is
    // ignored.
    if (VCommand* c = FindCommand(id); c != nullptr && c->IsEnabled() != on)
        c->SetEnabled(on, notify);
}

bool VView::IsCommandEnabled(int32_t id)
{
    VCommand* c = FindCommand(id);
    return c != nullptr && c->IsEnabled();
}

void VView::SetCommandLong(int32_t id, int32_t value, bool notify)
{
    if (VCommand* c = FindCommand(id))
        c->SetLong(this, value, notify);
}

int32_t VView::GetCommandLong(int32_t id)
{
    VCommand* c = FindCommand(id);
    // Zero stands for an unknown command as well as for a value of 0.
    return c != nullptr ? c->GetLong() : 0;
}

void VView::SetCommandString(int32_t id, const VString& text, bool notify)
{
    if (VCommand* c = FindCommand(id))
        c->SetString(this, text, notify);
}

void VView::SetCommandText(int32_t id, const VString& text, bool)
{
    // Changes the command's title; the last argument has no effect.
    if (VCommand* c = FindCommand(id))
        c->SetTitle(text);
}

void VView::GetCommandText(int32_t id, VString& text)
{
    if (VCommand* c = FindCommand(id))
        c->GetValueText(text);
    else
        text.ClearText(false);
}

void VView::GetCommandString(int32_t id, VString& text)
{
    if (VCommand* c = FindCommand(id))
        c->GetTitle(text);
    else
        text.ClearText(false);
}

VValue* VView::GetCommandValue(int32_t id)
{
    VCommand* c = FindCommand(id);
    return c != nullptr ? c->GetValue() : nullptr;
}
