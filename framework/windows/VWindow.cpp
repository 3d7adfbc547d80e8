/*
 * Ties a tree of views to one toolbox window, either made here or borrowed. Construction enters
 * the object in a registry, which serves the search by HWND, and copies the toolbox bounds into
 * the frame's own record; later moves and resizes change the toolbox window first and the record
 * second. Keys and focus notices go to the focus manager, clicks and wheel turns to the views, and
 * notices the window does not handle go on to the owner frame or the command handler. Drawing
 * takes the window's single painter with GetPainter and must give it back with ReleasePainter.
 * Mouse tracking keeps one hover frame, which has to be cleared when that frame goes away.
 */
#include "framework/windows/VWindow.h"

#include "framework/core/VSystem.h"
#include "framework/graphics/VScreenPainter.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VFocusMgr.h"
#include "framework/windows/WindowServices.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <vector>

namespace {

// One window object per toolbox window: the latest made over it.
std::vector<VWindow*>& Registry()
{
    static std::vector<VWindow*> registry;
    return registry;
}

// Shared by all windows: the procedure set through SetStoredWindowProc, and a flag that is true
// while CallStoredWindowProc runs it.
WindowProcedure gStoredProc = nullptr;
bool gCallingStoredProc = false;

} // namespace

// The set is built on the first call and then shared, so whoever fills in an entry changes it for
// all users. Entries may be empty and are tested before use.
MenuTitleBarServices& TheMenuTitleBarServices()
{
    static MenuTitleBarServices services;
    return services;
}

WindowEngineServices& TheWindowEngineServices()
{
    static WindowEngineServices services;
    return services;
}

// Turns a kind into a toolbox definition and the boxes it may have. Kinds 1, 3, 4, 7 and 8 ignore
// the box arguments, kind 2 heeds just the close box, and an unlisted kind takes the given
// definition as it stands.
WindowKindDefinition DefinitionOfKind(int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t given)
{
    WindowKindDefinition d;
    switch (kind) {
    case 1: d.definition = 1; break;
    case 2:
        d.definition = 5;
        d.closeBox = closeBox;
        d.titleBar = true;
        break;
    case 3: d.definition = 2; break;
    case 4: d.definition = 3; break;
    case 5:
        d.growBox = growBox;
        d.zoomBox = zoomBox;
        d.closeBox = closeBox;
        d.titleBar = true;
        // The two boxes pick the variant: grow and zoom give 8, grow alone 0, zoom alone 12,
        // neither 4.
        d.definition = growBox ? (zoomBox ? 8 : 0) : (zoomBox ? 12 : 4);
        break;
    case 6:
        d.definition = 720;
        d.closeBox = closeBox;
        d.growBox = growBox;
        d.zoomBox = zoomBox;
        d.titleBar = true;
        break;
    case 7:
    case 8: d.definition = 2; break;
    default:
        d.definition = given;
        d.closeBox = closeBox;
        d.growBox = growBox;
        d.zoomBox = zoomBox;
        d.titleBar = true;
        break;
    }
    return d;
}

// Not a full inverse of DefinitionOfKind: definition 2 comes back as kind 3 even if it was made
// for kind 7 or 8, and 720 comes back as kind 0. The title bar flag is set for kinds 5, 2 and 0.
int32_t KindOfDefinition(int16_t definition, bool* titleBar)
{
    *titleBar = false;
    switch (definition) {
    case 0:
    case 4:
    case 8:
    case 12: *titleBar = true; return 5;
    case 1: return 1;
    case 2: return 3;
    case 3: return 4;
    case 5: *titleBar = true; return 2;
    default: *titleBar = true; return 0;
    }
}

// Wraps a window that someone else made and will dispose of. The title bar flag must be known
// before ReadGeometry, which derives the top border from it. A null window is accepted and leaves
// the geometry unread.
VWindow::VWindow(VObject* ownerData, TbWindow* window) : VView(nullptr), fOwnerData(ownerData), fBorrowed(true),
                                                          fWindow(window)
{
    if (window != nullptr) {
        fKind = KindOfDefinition(window->definition, &fTitleBar);
        fCloseBox = window->goAwayBox;
        fZoomBox = window->zoomBox;
        // The grow box follows the kind's definition: the variants with one.
        fGrowBox = window->growBox || window->definition == 0 || window->definition == 8;
        StoreShown(window->visible);
        uint8_t title[256];
        TbWindowGetTitle(window, title);
        VFrame::SetTextFromPString(title);
    }
    fFocusMgr = new VFocusMgr(this);
    Register();
    ReadGeometry();
}

VWindow::VWindow(VObject* ownerData, int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t definition)
    : VView(nullptr), fOwnerData(ownerData), fKind(kind)
{
    MakeToolboxWindow(kind, growBox, zoomBox, closeBox, definition);
}

VWindow::VWindow(VCommandHandler* handler, int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t definition)
    : VView(nullptr), fKind(kind)
{
    MakeToolboxWindow(kind, growBox, zoomBox, closeBox, definition);
    SetCommandHandler(handler);
}

// Shared by both constructors that make their own window. If the toolbox returns no window, the
// object still gets its focus manager and registry entry, and the other methods test fWindow
// before using it.
void VWindow::MakeToolboxWindow(int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t definition)
{
    const WindowKindDefinition d = DefinitionOfKind(kind, growBox, zoomBox, closeBox, definition);
    fCloseBox = d.closeBox;
    fGrowBox = d.growBox;
    fZoomBox = d.zoomBox;
    fTitleBar = d.titleBar;
    WindowEngineServices& engine = TheWindowEngineServices();
    if (kind == 6 && engine.windowService)
        engine.windowService(2);
    if ((kind == 7 || kind == 8) && engine.windowService)
        engine.windowService(8);
    static const uint8_t kEmpty[1] = { 0 };
    // The window starts as a 100 by 100 square off the screen, with an empty Pascal string (length
    // byte 0) as its title, until the caller places and sizes it.
    fWindow = TbWindowNew(TbRect { -500, -500, -400, -400 }, kEmpty, true, fCloseBox, fZoomBox, 0, true);
    if (fWindow != nullptr) {
        fWindow->definition = d.definition;
        fWindow->growBox = d.growBox;
        fWindow->refCon = 0;
        if (engine.setWindowFocusable)
            engine.setWindowFocusable(fWindow, IsFocusable());
    }
    fFocusMgr = new VFocusMgr(this);
    Register();
    ReadGeometry();
    if (fWindow != nullptr) {
        TbWindowHide(fWindow);
        TbPortSetCurrent(&fWindow->port);
        FitClipToPort();
    }
    // ReadGeometry copied the visible flag before the hide, so the stored flag is cleared here.
    // Left true, it would make a later SetShown(true) return early and the window would stay
    // hidden.
    StoreShown(false);
}

void VWindow::FitClipToPort()
{
    // The clip of the window's port is its whole content, whatever size it has now; an
    // update in progress keeps its own clip and gives this one back when it ends.
    if (fWindow == nullptr)
        return;
    if (fWindow->inUpdate)
        fWindow->clipBeforeUpdate = host::Region::FromRect({ fWindow->port.portRect.left, fWindow->port.portRect.top,
            fWindow->port.portRect.right, fWindow->port.portRect.bottom });
    else
        TbRegionSetRect(fWindow->port.clipRegion, fWindow->port.portRect);
}

// The order matters: Close still needs the focus manager to release the focus, and the registry
// entry must be gone before the toolbox window is disposed of. A borrowed toolbox window is left
// alone.
VWindow::~VWindow()
{
    VWindow::Close();
    delete fPainter;
    fPainter = nullptr;
    if (fFocusMgr != nullptr) {
        // The manager can be shared between windows. The last holder deletes it; any other just
        // gives up its reference, through the retain notice with 0.
        if (fFocusMgr->GetRefCount() <= 1)
            delete fFocusMgr;
        else
            fFocusMgr->Notify(nullptr, kNotifyRetainFocusMgr, 0);
        fFocusMgr = nullptr;
    }
    Unregister();
    if (!fBorrowed && fWindow != nullptr)
        TbWindowDispose(fWindow);
    fWindow = nullptr;
    if (!fBorrowed)
        SetCommandHandler(nullptr);
}

// Leaves the old handler before joining the new one, so the window is attached to one handler at a
// time. Null just detaches.
void VWindow::SetCommandHandler(VCommandHandler* handler)
{
    if (handler == fCommandHandler)
        return;
    if (fCommandHandler != nullptr)
        fCommandHandler->Detach(this);
    fCommandHandler = handler;
    if (handler != nullptr)
        handler->Attach(this);
}

// Once a command handler is set its answer is final, even when null. Without one the owner is
// asked, first as a frame and then as a command handler.
VCommand* VWindow::FindCommand(int32_t id)
{
    if (fCommandHandler != nullptr)
        return fCommandHandler->FindCommand(id);
    if (auto* owner = dynamic_cast<VFrame*>(fOwnerData))
        return owner->FindCommand(id);
    if (auto* handler = dynamic_cast<VCommandHandler*>(fOwnerData))
        return handler->FindCommand(id);
    return nullptr;
}

// Objects over the same toolbox window form a chain: the newest takes the registry slot and points
// to the one before it through fOwnerWindow. Objects without a toolbox window are not chained and
// get a slot each.
void VWindow::Register()
{
    auto& r = Registry();
    for (VWindow*& w : r)
        if (w->fWindow == fWindow && fWindow != nullptr) {
            fOwnerWindow = w;
            w->fNextWindow = this;
            w = this;
            return;
        }
    r.push_back(this);
}

// Closes the gap in the chain, then repairs the registry. An object that is not the newest has no
// slot, so for it just the links change. For chain A, B, C with C in the slot, removing C hands
// the slot to B, and removing B links A to C.
void VWindow::Unregister()
{
    auto& r = Registry();
    if (fOwnerWindow != nullptr)
        fOwnerWindow->fNextWindow = fNextWindow;
    if (fNextWindow != nullptr)
        fNextWindow->fOwnerWindow = fOwnerWindow;
    auto it = std::find(r.begin(), r.end(), this);
    if (it != r.end()) {
        if (fOwnerWindow != nullptr)
            *it = fOwnerWindow;
        else if (fNextWindow != nullptr)
            *it = fNextWindow;
        else
            r.erase(it);
    }
    fOwnerWindow = fNextWindow = nullptr;
}

VWindow* VWindow::FindWindowOfHWND(intptr_t hwnd)
{
    for (VWindow* w : Registry())
        if (w->GetHWND() == hwnd)
            return w;
    return nullptr;
}

// Takes the toolbox window as the truth for place, size and shown state. The origin is 0, 0
// because child positions are counted from the content's corner; for bounds of -500, -500 to -400,
// -400 the position is -500, -500 and the size 100 by 100.
void VWindow::ReadGeometry()
{
    if (fWindow == nullptr)
        return;
    const TbRect& b = fWindow->bounds;
    StorePosition(b.left, b.top);
    StoreSize(b.right - b.left, b.bottom - b.top);
    StoreOrigin(0, 0);
    fBorderLeft = fBorderRight = fBorderBottom = 0;
    fBorderTop = fTitleBar ? kTbTitleBarHeight : 0;
    StoreShown(fWindow->visible);
}

void VWindow::UpdateWindowOrigin(bool)
{
    ReadGeometry();
    for (VFrame* child : Children())
        child->UpdateWindowOrigin(false);
}

// A borrowed window is not moved from here; its current geometry is read again instead and passed
// down to the children. The toolbox takes 16-bit coordinates, so values have to fit that range.
int32_t VWindow::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
    if (fBorrowed || fWindow == nullptr) {
        UpdateWindowOrigin(false);
        return 0;
    }
    TbWindowMove(fWindow, int16_t(x), int16_t(y), false);
    VFrame::SetPosition(x, y, redraw);
    return 0;
}

// As with SetPosition, a borrowed window just has its geometry read again. The clip is refitted
// after the resize because it is taken from the port's new rectangle.
void VWindow::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    if (fBorrowed || fWindow == nullptr) {
        UpdateWindowOrigin(false);
        return;
    }
    TbWindowResize(fWindow, int16_t(width), int16_t(height), false);
    FitClipToPort();
    VFrame::SetSize(width, height, redraw);
    // A single child is treated as the window's content and stretched over it. With two or more
    // children, their layout is left alone.
    if (CountChildren() == 1) {
        VFrame* only = Children().front();
        only->SetPosition(0, 0, 1);
        only->SetSize(width, height, 1);
    }
}

void VWindow::SetText(const VString& value)
{
    VFrame::SetText(value);
    if (fWindow == nullptr)
        return;
    // The buffer holds a length byte and up to 255 characters.
    uint8_t title[256] = { 0 };
    value.ToPString(title, 256, kCharSetAnsi);
    TbWindowSetTitle(fWindow, title);
}

// Does nothing when the state is unchanged. Hiding gives up the focus before the toolbox window
// disappears; showing takes the focus after it has appeared.
void VWindow::SetShown(bool shown)
{
    if (shown == IsShownFlag())
        return;
    VFrame::SetShown(shown);
    if (!shown) {
        if (IsFocused())
            LoseFocus(nullptr);
        if (fWindow != nullptr)
            TbWindowHide(fWindow);
    } else {
        if (fWindow != nullptr)
            TbWindowShow(fWindow);
        SetFocused();
    }
}

bool VWindow::IsWindowActive() const { return fWindow != nullptr && fWindow->hilited; }

int32_t VWindow::KeyDown(const TbEventRecord& key)
{
    return fFocusMgr != nullptr ? fFocusMgr->HandleKey(key, true) : 1;
}

void VWindow::LoseFocus(VFrame*)
{
    if (!IsFocused())
        return;
    SetActive(false);
    if (fFocusMgr != nullptr)
        fFocusMgr->ReleaseFocus();
    StoreFocused(false);
}

// The flag is set before the focus manager is called, so a nested call made from there returns at
// once.
void VWindow::SetFocused()
{
    if (IsFocused())
        return;
    StoreFocused(true);
    if (fFocusMgr != nullptr)
        fFocusMgr->ActivateFocus();
    SetActive(true);
}

bool VWindow::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    // Codes in this range belong to the focus manager and go no further, even when it answers
    // false.
    if (code >= kNotifyGetFocusMgr && code <= kNotifyFocusLost)
        return fFocusMgr != nullptr && fFocusMgr->Notify(sender, code, data);
    switch (code) {
    case kNotifyGoingAway:
        // Without this, the next TrackMouse would call MouseLeft on a frame that no longer exists.
        if (sender == fHover)
            fHover = nullptr;
        // The focus manager drops every reference to a frame that goes.
        if (fFocusMgr != nullptr)
            fFocusMgr->Notify(sender, code, data);
        return true;
    case kNotifyDeactivate:
        LoseFocus(nullptr);
        // LoseFocus returns early when the window has no focus, so the active state is cleared
        // here as well.
        SetActive(false);
        VFrame::Invalidate(kInvalImmediate);
        // Just the low byte of data counts: 1 answers true, 256 answers false.
        return uint8_t(data) != 0;
    case kNotifyActivate:
        SetActive(true);
        SetFocused();
        VFrame::Invalidate(kInvalImmediate);
        return uint8_t(data) != 0;
    case kNotifyIsWindowFocused: return IsFocused();
    // Here data is the address of a frame pointer that receives the hover frame, which may be
    // null.
    case kNotifyHoverFrame:
        if (data != 0)
            *reinterpret_cast<VFrame**>(data) = fHover;
        return true;
    case kNotifyDrawGrowBox:
        DrawGrowBox(reinterpret_cast<VPainter*>(data));
        return true;
    default: break;
    }
    // An owner that is a frame gets the notice and its answer stands; the command handler is asked
    // just when there is no such owner.
    if (VFrame* owner = dynamic_cast<VFrame*>(fOwnerData))
        return owner->Notify(sender, code, data);
    if (fCommandHandler != nullptr)
        return fCommandHandler->HandleNotify(sender, code, data);
    return false;
}

// Searches the children from last to first, so where two overlap the later one wins. The window
// itself is the answer when no child is hit and the point lies in its content.
VFrame* VWindow::FindFrameAt(const VPoint& point)
{
    if (!IsShown())
        return nullptr;
    const auto& children = Children();
    for (size_t i = children.size(); i-- > 0;) {
        VFrame* child = children[i];
        if (!child->IsShown())
            continue;
        int32_t ox, oy;
        // A child window's own origin is 0, 0 (see ReadGeometry), so its offset has to come from
        // its position instead.
        if (child->IsWindow()) {
            ox = child->GetX();
            oy = child->GetY();
        } else {
            child->GetWindowOrigin(&ox, &oy);
        }
        if (VFrame* hit = child->FindFrameAt(VPoint(point.x - ox, point.y - oy)))
            return hit;
    }
    return ContainsLocalPoint(point) ? this : nullptr;
}

void VWindow::SetFocusable(bool on)
{
    if (on == IsFocusable())
        return;
    StoreFocusable(on);
    if (fWindow != nullptr && TheWindowEngineServices().setWindowFocusable)
        TheWindowEngineServices().setWindowFocusable(fWindow, on);
}

void VWindow::Close()
{
    if (fFocusMgr != nullptr)
        fFocusMgr->ReleaseFocus();
    VView::Close();
}

// The focus is checked just for an argument of 0. TrackMouse passes 1 during a drag, which leaves
// the focus alone.
void VWindow::IdleAll(int32_t arg)
{
    if (arg == 0 && IsFocused() && fFocusMgr != nullptr)
        fFocusMgr->EnsureFocus();
    VView::IdleAll(arg);
}

// With the rule on, a press outside the focus frame, or in another window, is swallowed while that
// frame refuses to lose the focus. True reports the click as handled, so no child sees it;
// releases always pass.
bool VWindow::DispatchClick(VClic& click)
{
    if (fClickFocusRule && !click.IsUp() && fFocusMgr != nullptr) {
        if (VFrame* focus = fFocusMgr->GetFocus()) {
            const bool inside = focus->GetHWND() == GetHWND() && focus->GetWindowRect().ContainsPoint(click);
            if (!inside && !focus->CanLoseFocus())
                return true;
        }
    }
    return VView::DispatchClick(click);
}

void VWindow::DispatchWheel(VWheelEvent& event)
{
    // A window takes no wheel itself: only the child under the point does.
    DispatchWheelToChild(event);
}

// Lends out the window's one painter. A second call before ReleasePainter gets null, as does a
// window without a device context, so callers must test the result and pair each successful call
// with a release.
VPainter* VWindow::GetPainter()
{
    if (fPainter != nullptr && fPainterLoans > 0)
        return nullptr;
    if (fWindow == nullptr)
        return nullptr;
    if (fPainter == nullptr) {
        // The device context is that of the current port, so this window's port is made current
        // for the call and the caller's port put back, also before the failure is tested.
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&fWindow->port);
        gdi::HDC dc = TbPortGetDC();
        TbPortSetCurrent(saved);
        if (dc == nullptr)
            return nullptr;
        fPainter = new VScreenPainter(dc);
    } else {
        fPainter->Reset();
    }
    fPainter->SetLook(GetLook());
    fPainterLoans = 1;
    return fPainter;
}

// Does nothing without a loan. The painter ends its work first, and then the port call is made
// with this window's port current.
void VWindow::ReleasePainter()
{
    if (fPainterLoans == 0 || fPainter == nullptr)
        return;
    fPainter->End();
    if (fWindow != nullptr) {
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&fWindow->port);
        TbOrd4403();
        TbPortSetCurrent(saved);
    }
    fPainterLoans = 0;
    TbWindowsMarkScreenChanged(); // the window's pixels reach the screen
    // For a borrowed window the painter lives for one loan. An own window keeps it, reset, for the
    // next GetPainter.
    if (fBorrowed) {
        delete fPainter;
        fPainter = nullptr;
    } else {
        fPainter->Reset();
    }
}

// A null rect means the whole port; validate removes the area from the pending update instead of
// adding it.
void VWindow::InvalidateWindowRect(intptr_t, const VRect* rect, bool validate)
{
    if (fWindow == nullptr)
        return;
    TbRect r = fWindow->port.portRect;
    // TbRect runs top, left, bottom, right: x 10, y 20, width 30, height 40 become 20, 10, 60, 40.
    if (rect != nullptr)
        r = TbRect { int16_t(rect->y), int16_t(rect->x), int16_t(rect->y + rect->height),
            int16_t(rect->x + rect->width) };
    if (validate)
        TbWindowValidateRect(fWindow, r);
    else
        TbWindowInvalidateRect(fWindow, r);
}

// Switches between the saved bounds and a rectangle that nearly fills the content area. The window
// is hidden while it moves and resizes, so it loses the focus and takes it again, and it ends up
// shown even if it was hidden before.
void VWindow::ToggleZoom()
{
    if (fWindow == nullptr)
        return;
    if (fZoomed) {
        SetShown(false);
        SetPosition(fSavedLeft, fSavedTop, 1);
        SetSize(fSavedRight - fSavedLeft, fSavedBottom - fSavedTop, 1);
        SetShown(true);
        fZoomed = false;
        return;
    }
    const TbRect b = fWindow->bounds;
    fSavedLeft = b.left;
    fSavedTop = b.top;
    fSavedRight = b.right;
    fSavedBottom = b.bottom;
    ScreenArea area;
    if (!VSystem::GetMainContentRect(area)) {
        area.x = 0;
        area.y = 0;
        area.width = VSystem::GetScreenWidth();
        area.height = VSystem::GetScreenHeight();
    }
    // Leaves a margin of 10 on each side, and 30 at the top when there is a title bar. For an area
    // of 1024 by 768 at 0, 0 and a menu bar of 20, a titled window gets left 10, top 50, width
    // 1004 and height 708.
    const int32_t left = area.x + 10;
    const int32_t top = area.y + VSystem::GetMenuBarHeight() + (fTitleBar ? 30 : 10);
    SetShown(false);
    SetPosition(left, top, 1);
    SetSize(area.x + area.width - 10 - left, area.y + area.height - 10 - top, 1);
    SetShown(true);
    fZoomed = true;
}

// Keeps fHover on the enabled frame under the mouse and tells frames when the mouse enters, moves
// over or leaves them. The click is changed in place when a pressed hover frame is being tracked.
void VWindow::TrackMouse(VClic& click)
{
    if (VSystem::IsMouseButtonDown() && fHover != nullptr && fHover->TracksWhilePressed()) {
        IdleAll(1);
        int32_t hx, hy;
        fHover->GetWindowOrigin(&hx, &hy);
        VClic relative(click);
        // The drag is reported at the position stored by the previous round, made relative to the
        // hover frame. The present position is read afterwards and used for the rest of this
        // round.
        relative.Set(fLastMouseX - hx, fLastMouseY - hy);
        fHover->MouseDragged(relative);
        int32_t mx, my;
        GetMouseLocal(&mx, &my);
        click.Set(mx, my);
    }
    fLastMouseX = click.x;
    fLastMouseY = click.y;
    VFrame* found = nullptr;
    if (click.x >= 0 && click.x <= GetWidth() && click.y >= 0 && click.y <= GetHeight())
        found = FindEnabledFrameAt(click, false);
    if (found == nullptr) {
        if (fHover != nullptr) {
            VFrame* old = fHover;
            // Cleared before MouseLeft, so a request for the hover frame made from there already
            // gets null.
            fHover = nullptr;
            old->MouseLeft();
        }
        return;
    }
    int32_t fx, fy;
    found->GetWindowOrigin(&fx, &fy);
    const VPoint local(click.x - fx, click.y - fy);
    if (found == fHover) {
        found->MouseMoved(local, false);
        return;
    }
    VFrame* old = fHover;
    // The new frame is recorded first, then the old one is told of the leaving, and last the new
    // one of the entering (true).
    fHover = found;
    if (old != nullptr)
        old->MouseLeft();
    found->MouseMoved(local, true);
}

// Null is ignored, so a window cannot lose its manager this way. The new manager is retained at
// the end, matching the release in the destructor.
void VWindow::SetFocusMgr(VFocusMgr* manager)
{
    if (manager == fFocusMgr || manager == nullptr)
        return;
    // This must come while the old manager still exists. The sender argument carries that manager
    // cast to a frame pointer, so the receiver must not use it as a frame for this code.
    manager->Notify(reinterpret_cast<VFrame*>(fFocusMgr), kNotifyTakeOverLists, 0);
    if (fFocusMgr != nullptr) {
        if (fFocusMgr->GetRefCount() <= 1)
            delete fFocusMgr;
        else
            fFocusMgr->Notify(nullptr, kNotifyRetainFocusMgr, 0);
    }
    fFocusMgr = manager;
    manager->Notify(nullptr, kNotifyRetainFocusMgr, 1);
}

void VWindow::GetBorderWidths(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) const
{
    *left = fBorderLeft;
    *top = fBorderTop;
    *right = fBorderRight;
    *bottom = fBorderBottom;
}

// 32767 is the largest value that survives the 16-bit conversion in SetSize.
void VWindow::GetSizeLimits(int32_t* minW, int32_t* maxW, int32_t* minH, int32_t* maxH) const
{
    *minW = 0;
    *maxW = 32767;
    *minH = 0;
    *maxH = 32767;
}

VRect VWindow::GetDragLimits() const
{
    const int32_t x = GetX(), y = GetY();
    return VRect::FromEdges(10 - x, 10 - y, VSystem::GetScreenWidth() + x - 10, VSystem::GetScreenHeight() + y - 10);
}

// Draws with the given painter, or borrows the window's own and returns it at the end. A given
// painter stays the caller's and is not released here.
void VWindow::DrawGrowBox(VPainter* given)
{
    if (!fGrowBox)
        return;
    VPainter* painter = given != nullptr ? given : GetPainter();
    if (painter == nullptr)
        return;
    const int32_t w = GetWidth(), h = GetHeight();
    const int32_t left = w - kTbGrowBoxSize, top = h - kTbGrowBoxSize;
    painter->SaveClip(false);
    painter->SetClipRect(VRect(0, 0, w, h), true);
    painter->SetFillPattern(5); // solid
    painter->SetFillRGB(0xE4, 0xE4, 0xE4);
    painter->PaintRect(left, top, kTbGrowBoxSize, kTbGrowBoxSize); // the device leaves a pen-less last row
    // Three ridges from the bottom edge to the right edge.
    painter->SetFillRGB(0x80, 0x80, 0x80);
    // Each ridge is a diagonal of single pixels. In a box of size 15 the first runs from 4, 13 up
    // to 13, 4, and the next two start 4 and 8 pixels further right.
    for (int32_t ridge = 0; ridge < 3; ++ridge) {
        const int32_t from = 4 + 4 * ridge;
        for (int32_t i = 0; from + i < kTbGrowBoxSize - 1; ++i)
            painter->PaintRect(left + from + i, top + kTbGrowBoxSize - 2 - i, 1, 1); // one pixel
    }
    painter->RestoreClip();
    if (given == nullptr)
        ReleasePainter();
}

// Follows the mouse until the button is released, then moves the frame once by the whole distance.
// With Control held the frame is moved without taking the focus.
void VWindow::DragWindowFrame(VFrame* frame)
{
    if (frame == nullptr)
        return;
    if (!HostInputIsKeyDown(kHostKeyControl))
        frame->SetFocused();
    TbPoint start {};
    TbMouseGetGlobal(&start);
    // Released over a window in front of this one, the drag is aborted.
    const uint32_t offset = TbDragFollowMouseWithin(start, TbWindowDragRegion(fWindow));
    if (offset == 0 || offset == kTbDragAborted)
        return;
    // The distance is packed as two signed 16-bit halves, horizontal in the low one: 0xFFFE0005
    // means 5 to the right and 2 up.
    const int16_t dx = int16_t(offset & 0xFFFF), dy = int16_t(offset >> 16);
    frame->SetPosition(frame->GetX() + dx, frame->GetY() + dy, 1);
}

void VWindow::SetStoredWindowProc(WindowProcedure procedure) { gStoredProc = procedure; }

bool VWindow::IsCallingStoredWindowProc() { return gCallingStoredProc; }

// Returns 0 when no procedure is stored.
intptr_t VWindow::CallStoredWindowProc(intptr_t hwnd, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (gStoredProc == nullptr)
        return 0;
    // The earlier value is put back instead of false, so after a nested call returns the flag
    // stays true until the outer one ends.
    const bool was = gCallingStoredProc;
    gCallingStoredProc = true;
    const intptr_t result = gStoredProc(hwnd, message, wParam, lParam);
    gCallingStoredProc = was;
    return result;
}

// While an open menu idles, a press on a title bar item is posted again as button messages and the
// idle message ends here. In other cases the message goes to the next procedure, or 0 is returned
// if there is none.
intptr_t VWindow::MenuIdleHook(HookProcedure next, uint32_t message, uint64_t wParam, int64_t lParam)
{
    const MenuTitleBarServices& bar = TheMenuTitleBarServices();
    // Both entries are needed; the click counter is optional and counts as 0 when absent.
    const bool served = bar.itemAt != nullptr && bar.postButton != nullptr;
    if (message == kMessageEnterIdle && wParam == kEnterIdleMenu && served) {
        const bool down = VSystem::IsMouseButtonDown();
        const int32_t clicks = bar.countedClicks != nullptr ? bar.countedClicks() : 0;
        int32_t x = 0, y = 0;
        HostInputGetPointer(x, y);
        // Either the button is down now, or at least three clicks have been counted. If it is
        // down, a release is posted before the new press so that the two form a fresh click.
        if ((down || clicks > 2) && bar.itemAt(x, y)) {
            if (down)
                bar.postButton(kHostMsgLButtonUp, x, y);
            bar.postButton(kHostMsgLButtonDown, x, y);
            return 0;
        }
    }
    return next != nullptr ? next(message, wParam, lParam) : 0;
}
