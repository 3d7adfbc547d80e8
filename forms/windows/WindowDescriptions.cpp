// Window descriptions: building items from stored lists, layout, focus, drawing and
// the routing of the window's events to the items.
#include "forms/windows/WindowDescriptions.h"

#include "app/OwnWindows.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "forms/appearance/VIObj.h"
#include "forms/windows/OffscreenDrawing.h"
#include "forms/windows/WindowKinds.h"
#include "toolbox/DialogResources.h"
#include "toolbox/Events.h"
#include "toolbox/IdTable.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>

namespace {

constexpr ResType kItemListType = "DITL"_os;
constexpr ResType kItemRecordType = "Item"_os;
constexpr ResType kWindowSizeType = "DLOG"_os;
// The last word read starts at byte 20, so a shorter record is not used at all.
constexpr int32_t kItemRecordSize = 22;

// Stored item kinds.
enum : uint8_t {
    kStoredUser = 0,
    kStoredButton = 4,
    kStoredCheckBox = 5,
    kStoredRadio = 6,
    kStoredStatic = 8,
    kStoredEdit = 16,
    kStoredIcon = 32,
    kStoredPicture = 64,
};

// Windows carry a description's id in refCon instead of its address. After Retire the id should
// find nothing, so callers must expect null from Lookup.
TbTypedIdTable<AStdWindowDesc>& Descriptions()
{
    static TbTypedIdTable<AStdWindowDesc> table(kWindowDescIdKind);
    return table;
}

// Stored numbers are big-endian and signed: bytes 0xFF 0xFE give -2.
int16_t Big16(const uint8_t* p) { return int16_t(uint16_t((p[0] << 8) | p[1])); }

// Saves the current port and makes the window's current; puts the saved one back.
class WindowPortSetter {
public:
    // A null window leaves the current port as it is; the destructor restores the saved port in
    // either case.
    explicit WindowPortSetter(TbWindow* window) : fSaved(TbPortCurrent())
    {
        if (window)
            TbPortSetCurrent(&window->port);
    }
    ~WindowPortSetter() { TbPortSetCurrent(fSaved); }
    WindowPortSetter(const WindowPortSetter&) = delete;
    WindowPortSetter& operator=(const WindowPortSetter&) = delete;

private:
    TbPort* fSaved;
};

// A rectangle not wholly on the screen is centred on it when it fits, else put 10
// pixels from the screen's top left corner.
TbRect FitOnScreen(const TbRect& r)
{
    const TbRect screen = TbDesktopRect();
    TbRect inside;
    // The rectangle is wholly inside when cutting it to the screen changes nothing.
    if (TbRectIntersect(r, screen, &inside) && TbRectEqual(inside, r))
        return r;
    const int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
    TbRect out = r;
    // Both dimensions must fit. On a 1920 x 1080 screen a 400 x 300 window goes to left 760, top
    // 390. A window too large in one direction takes the corner for both.
    if (w <= screen.right - screen.left && h <= screen.bottom - screen.top) {
        out.left = int16_t(screen.left + (screen.right - screen.left - w) / 2);
        out.top = int16_t(screen.top + (screen.bottom - screen.top - h) / 2);
    } else {
        out.left = int16_t(screen.left + 10);
        out.top = int16_t(screen.top + 10);
    }
    // The size is kept in both cases; only the position changes.
    out.right = int16_t(out.left + w);
    out.bottom = int16_t(out.top + h);
    return out;
}

void DrawProcedure(TbWindow* window, int32_t reference)
{
    // The reference is the id AttachWindow stored. The description may be gone, attached to
    // another window or not ready, and then nothing is drawn.
    AStdWindowDesc* d = Descriptions().Lookup(uint32_t(reference));
    if (!d || d->Window() != window || !d->IsReady())
        return;
    WindowPortSetter port(window);
    d->Redraw();
}

// Without an event: the whole window again.
void EventProcedure(TbWindow* window, int32_t reference)
{
    AStdWindowDesc* d = Descriptions().Lookup(uint32_t(reference));
    if (!d || d->Window() != window || !d->IsReady())
        return;
    // Redraw paints within the update bracket, so the window must be marked invalid before it, or
    // there would be little or nothing to paint.
    InvalidateWindowRect(window, window->port.portRect);
    d->Layout();
    d->Redraw();
}

// The "Item" record named "": our resource layer finds no resource by an empty name,
// so the first one of the chain that has no name stands for it.
Handle ItemRecordResource()
{
    static const uint8_t kEmptyName[1] = { 0 };
    if (Handle h = TbResourceGetByName(kItemRecordType, kEmptyName))
        return h;
    const int16_t count = TbResourceCount(kItemRecordType);
    // Indexed resources count from 1.
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = TbResourceGetIndexed(kItemRecordType, i);
        Str255 name {};
        // The comma runs TbResourceGetInfo first, which fills name; then its length byte is
        // tested.
        if (h && (TbResourceGetInfo(h, nullptr, nullptr, name), name[0] == 0))
            return h;
    }
    return nullptr;
}

} // namespace

// For a collapsed window, opens and closes an update without drawing, so that the pending one is
// used up. True tells Redraw that nothing is left to do.
bool FlushWindowUpdate(TbWindow* window, TbWindow* same, intptr_t unused)
{
    (void)same;
    (void)unused;
    if (!window || !window->collapsed)
        return false;
    BeginWindowUpdate(window);
    EndWindowUpdate(window);
    return true;
}

// --- construction --------------------------------------------------------------------

AStdWindowDesc::AStdWindowDesc() { fId = Descriptions().Register(this); }

AStdWindowDesc::~AStdWindowDesc()
{
    // The id is retired first, so a window procedure called from here on no longer finds this
    // object.
    if (fId)
        Descriptions().Retire(fId);
    delete fEventHandler;
    fEventHandler = nullptr;
    // These point into fItems without owning, so they are dropped before the items are destroyed.
    fActiveText = nullptr;
    fSavedFocus = nullptr;
    fTrackedItem = nullptr;
    fFocusIndex = -1;
    fItems.clear();
}

AStdWindowDesc* AStdWindowDesc::OfWindow(TbWindow* window)
{
    if (!window)
        return nullptr;
    // refCon alone proves nothing, as a window of another kind can hold any number there. The
    // description found must also name this window as its own.
    AStdWindowDesc* d = Descriptions().Lookup(uint32_t(window->refCon));
    return d && d->Window() == window ? d : nullptr;
}

bool AStdWindowDesc::HandleMessage(VMsgHandler* sender, int32_t code, intptr_t data, intptr_t extra)
{
    (void)sender;
    (void)code;
    (void)data;
    (void)extra;
    return false;
}

bool AStdWindowDesc::HandleCommand(int32_t command, int32_t value)
{
    (void)command;
    (void)value;
    return false;
}

// Ties the description to a window, sizes the window if it is not yet shown, builds and lays out
// the items and sets the first focus. The result is that of BuildItems. Even when it is not 0 the
// window stays attached, with its procedures set, but without AfterBuild.
int32_t AStdWindowDesc::AttachWindow(TbWindow* window)
{
    SetWindow(window);
    if (window)
        window->refCon = int32_t(fId);
    if (!fEventHandler)
        fEventHandler = new AEventHandler(this);
    // With no focus recorded, FocusNext below starts its search at the first item.
    fFocusIndex = -1;
    // A window already shown keeps its place and size.
    if (window && !window->visible) {
        TbRect r;
        int16_t width = 0, height = 0;
        GetDescribedSize(&r, &width, &height);
        // Without a stored rectangle the default width and height are placed at 0, 0, and the
        // steps below move them into view.
        if (TbRectIsEmpty(r))
            r = TbRect { 0, 0, height, width };
        // Below the tool bar, keeping the described height.
        const int16_t line = int16_t(ToolBar7Q::GetHeight() + kBelowToolBar);
        // With the line at 60 and r.top at 40 the whole rectangle moves down by 20.
        if (r.top < line)
            TbRectOffset(&r, 0, int16_t(line - r.top));
        // Comes after the tool bar step, because moving down can push the bottom off the screen.
        r = FitOnScreen(r);
        TbWindowMove(window, r.left, r.top, false);
        TbWindowResize(window, int16_t(r.right - r.left), int16_t(r.bottom - r.top), false);
    }
    BeforeBuild();
    // Read only after the resize, so that the items are built for the final size.
    const TbRect portRect = window ? window->port.portRect : TbRect { 0, 0, 0, 0 };
    const int32_t result = BuildItems(portRect);
    if (result == 0)
        AfterBuild(portRect);
    TbOrd4207(window, fRect);
    Layout();
    FocusNext();
    if (window) {
        // Set last: the procedures draw and lay out the items, which must exist by then.
        SetWindowHandler(window, DrawProcedure, int32_t(fId));
        SetWindowClickHandler(window, EventProcedure, int32_t(fId));
    }
    return result;
}

// Clears the description's links to an item about to be destroyed: active text, saved focus,
// tracked item, focus index, and the scroller links of the other items. It neither deletes the
// item nor takes it out of fItems; AddItem calls it before replacing one.
void AStdWindowDesc::ForgetItem(AView* item)
{
    if (!item)
        return;
    if (fActiveText == item)
        fActiveText = nullptr;
    if (fSavedFocus == item)
        fSavedFocus = nullptr;
    if (fTrackedItem == item)
        fTrackedItem = nullptr;
    if (fFocusIndex >= 0 && fFocusIndex < ItemCount() && fItems[size_t(fFocusIndex)].get() == item)
        fFocusIndex = -1;
    for (auto& other : fItems) {
        if (!other || other.get() == item)
            continue;
        if (other->HorizontalScroller() == item)
            other->AttachHorizontalScroller(nullptr);
        if (other->VerticalScroller() == item)
            other->AttachVerticalScroller(nullptr);
        // The link also runs the other way: a scroller that served the item must lose its client.
        if (auto* s = dynamic_cast<AScrollerView*>(other.get()); s && s->Client() == item)
            s->SetClient(nullptr);
    }
}

// Stores an item, which fItems then owns: -1 appends, an existing index replaces. Any other index
// stores nothing yet is returned as given, which is why NewInstalled and ReplaceItem check with
// GetItem that the item really arrived.
int32_t AStdWindowDesc::AddItem(AView* item, int32_t index)
{
    if (index == -1) {
        fItems.emplace_back(item);
        index = ItemCount() - 1;
    } else if (index >= 0 && index < ItemCount()) {
        // Putting an item back in its own place must not reach reset, which would destroy it.
        if (fItems[size_t(index)].get() != item) {
            // Has to run while the old item still exists; the next line destroys it.
            ForgetItem(fItems[size_t(index)].get());
            fItems[size_t(index)].reset(item);
        }
    }
    if (item)
        item->SetItemIndex(index);
    return index;
}

// Fills *record in every case: with the stored values when a long enough resource is found, else
// with the defaults of AItemRecord. The result tells which.
bool AStdWindowDesc::ReadItemRecord(int32_t itemNumber, AItemRecord* record)
{
    (void)itemNumber; // one record serves every item
    AItemRecord r;
    Handle h = ItemRecordResource();
    const bool found = h && *h && TbHandleGetSize(h) >= kItemRecordSize;
    if (found) {
        const auto* p = reinterpret_cast<const uint8_t*>(*h);
        const int16_t font = Big16(p), size = Big16(p + 2);
        // -1 in the resource asks for the default font or size.
        r.font = font == -1 ? kItemDefaultFont : font;
        r.size = size == -1 ? kItemDefaultSize : size;
        // The style is a single byte; byte 5 is skipped and words go on at 6.
        r.style = p[4];
        r.keptNumber = Big16(p + 6);
        r.limit = Big16(p + 8);
        r.limitFlag = r.limit > 0;
        r.justification = Big16(p + 10);
        r.textNumbers[0] = Big16(p + 12);
        r.textNumbers[1] = Big16(p + 14);
        r.spare[0] = Big16(p + 16);
        r.spare[1] = Big16(p + 18);
        r.refNumber = Big16(p + 20);
    }
    if (record)
        *record = r;
    return found;
}

void AStdWindowDesc::Redraw()
{
    TbWindow* window = Window();
    if (!window)
        return;
    // A collapsed window shows no items, so its update ends here.
    if (FlushWindowUpdate(window, window, 0))
        return;
    WindowPortSetter port(window);
    BeginWindowUpdate(window);
    // DrawItems takes its area from the clip the open update has set, so it must run between the
    // two calls.
    DrawItems();
    EndWindowUpdate(window);
}

bool AStdWindowDesc::Key(const TbEventRecord& event)
{
    const int16_t character = int16_t(event.message & 0xFF);
    AView* focus = GetFocusItem();
    // The focused item comes first and can keep Tab, Return or Escape for itself; what it refuses
    // goes to the window.
    if (focus && focus->KeyDown(character, int16_t(event.modifiers)))
        return true;
    return HandleWindowKey(character, int16_t(event.modifiers));
}

void AStdWindowDesc::KeyDown(const TbEventRecord& event) { Key(event); }

bool AStdWindowDesc::DoMenuCommand(int16_t menu, int16_t item, int16_t modifiers)
{
    (void)item;
    (void)modifiers;
    return menu == 1;
}

void AStdWindowDesc::MenuCommand(int32_t command)
{
    // The menu is in the high word and the item in the low one: 0x00010003 is menu 1, item 3.
    DoMenuCommand(int16_t(command >> 16), int16_t(command & 0xFFFF), 0);
}

void AStdWindowDesc::Resized(const TbEventRecord& event)
{
    (void)event;
    Layout();
}

void AStdWindowDesc::Zoomed(const TbEventRecord& event, int16_t part)
{
    (void)event;
    (void)part;
    Layout();
}

void AStdWindowDesc::Grow(TbPoint where)
{
    (void)where;
    if (TbWindow* w = Window())
        InvalidateWindowRect(w, w->port.portRect);
    // No event comes with the call, so the handler's last one is passed on, or an empty one when
    // there is no handler yet.
    Resized(fEventHandler ? fEventHandler->LastEvent() : TbEventRecord {});
}

void AStdWindowDesc::Zoom(int16_t part)
{
    if (TbWindow* w = Window())
        InvalidateWindowRect(w, w->port.portRect);
    Zoomed(fEventHandler ? fEventHandler->LastEvent() : TbEventRecord {}, part);
}

TbPoint AStdWindowDesc::LocalPoint(TbPoint global) const
{
    TbWindow* w = const_cast<AStdWindowDesc*>(this)->Window();
    if (!w)
        return global;
    // Takes off the window's place on the screen and adds the port's own origin. With bounds.left
    // 100 and portRect.left 0, global 130 becomes local 30. Without a window the point is returned
    // unchanged.
    return TbPoint { int16_t(global.v - w->bounds.top + w->port.portRect.top),
                     int16_t(global.h - w->bounds.left + w->port.portRect.left) };
}

// Starts a click on the topmost item under the mouse; a disabled one swallows it. Click with false
// is the press, and MouseUp sends true for the release.
void AStdWindowDesc::MouseDown(const TbEventRecord& event)
{
    const TbPoint local = LocalPoint(event.where);
    AView* item = FindItemAt(local);
    if (!item || !item->IsEnabled())
        return;
    TbWindow* window = Window();
    WindowPortSetter port(window);
    if (window)
        TbClipSetRect(window->port.portRect);
    // A refusal is ignored: an item that cannot take the focus, such as a plain button, is still
    // clicked.
    SetFocus(item);
    fTrackedItem = item;
    item->Click(local, int16_t(event.modifiers), false);
    // Hit follows at once unless Click started tracking. Click may also have replaced the item;
    // ForgetItem then cleared fTrackedItem, and the comparison keeps a destroyed item from being
    // called.
    if (!fMouseTracking && fTrackedItem == item)
        item->Hit(local, int16_t(event.modifiers));
}

void AStdWindowDesc::MouseUp(const TbEventRecord& event)
{
    const TbPoint local = LocalPoint(event.where);
    // The release goes to the item where the press began, wherever the mouse is now.
    if (fTrackedItem && fMouseTracking) {
        TbWindow* window = Window();
        WindowPortSetter port(window);
        if (window)
            TbClipSetRect(window->port.portRect);
        fTrackedItem->Click(local, int16_t(event.modifiers), true);
    }
    // Reset even when no item was tracked, so that the next press starts afresh.
    fTrackedItem = nullptr;
    fMouseTracking = 0;
}

void AStdWindowDesc::ExtraMouseEvent(const TbEventRecord& event)
{
    AView* item = FindItemAt(LocalPoint(event.where));
    if (item && item->IsEnabled())
        item->ExtraMouseEvent(int32_t(event.message), int16_t(event.modifiers));
}

void AStdWindowDesc::ActivateEvent(bool on)
{
    TbWindow* w = Window();
    // A collapsed window is opened before its items are told they are active.
    if (on && w && w->collapsed)
        TbWindowCollapse(w, false);
    SetWindowActive(on);
}

void AStdWindowDesc::IdleDescription()
{
    YieldIfSliceOver();
    IdleFocusItem();
}

void AStdWindowDesc::Idle()
{
    TbPoint mouse {};
    TbMouseGetGlobal(&mouse);
    // Tracking must end even if the release never arrives as an event. Once the button is found
    // up, a mouse-up is made at the present position; MouseUp clears fMouseTracking, so IdleMouse
    // below goes back to adjusting the cursor.
    if (fMouseTracking && !TbButtonIsDown()) {
        TbEventRecord up {};
        up.what = kEventMouseUp;
        up.when = TbTicksGet();
        up.where = mouse;
        MouseUp(up);
    }
    IdleMouse(LocalPoint(mouse));
}

void AStdWindowDesc::IdleMouse(TbPoint point)
{
    if (!fMouseTracking)
        AdjustCursor(point, 0);
    else if (fTrackedItem)
        fTrackedItem->MouseMoved(point);
}

// Paints the background and the visible items that touch the area to be updated, through the
// offscreen bracket. Items are drawn in array order, so later ones lie on top, which is why
// FindItemAt and AdjustCursor search from the end.
void AStdWindowDesc::DrawItems()
{
    TbWindow* window = Window();
    if (!window)
        return;
    WindowPortSetter port(window);
    TbScopedRegion clip;
    // Saved because items may change the clip; it is put back at the end.
    TbClipGetRegion(clip);
    // What the update left to draw: the clip an update bracket set.
    TbRect area = window->port.portRect;
    const host::Region clipArea = TbRegionGet(clip);
    if (!clipArea.IsEmpty()) {
        const host::RegionRect b = clipArea.Box();
        const TbRect box { int16_t(b.top), int16_t(b.left), int16_t(b.bottom), int16_t(b.right) };
        // Only the bounding box is used, so an item may be drawn although it lies in a gap of the
        // region.
        TbRectIntersect(box, window->port.portRect, &area);
    } else {
        area = TbRect { 0, 0, 0, 0 };
    }
    BeginOffscreenDrawing(area);
    TbBackColorSet(LookWindowBackground());
    TbRectErase(window->port.portRect);
    // The window's background is for the erase alone; items start with white.
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    for (auto& item : fItems) {
        if (!item || !item->IsVisible())
            continue;
        TbRect common;
        if (TbRectIntersect(item->GetDrawingRect(), area, &common))
            item->Draw();
    }
    EndOffscreenDrawing();
    TbClipSetRegion(clip);
}

// Passes the state to the items and moves the focus with it: going inactive saves the focused item
// and drops the focus, going active gives it back.
void AStdWindowDesc::SetWindowActive(bool on)
{
    for (auto& item : fItems)
        if (item)
            item->Activate(on);
    if (on) {
        // If the item has been disabled meanwhile, SetFocus refuses it and it is forgotten all the
        // same.
        if (fSavedFocus)
            SetFocus(fSavedFocus);
        fSavedFocus = nullptr;
    } else {
        // A second deactivation finds no focus and must not overwrite the item saved by the first.
        if (AView* focus = GetFocusItem())
            fSavedFocus = focus;
        SetFocus(nullptr);
    }
}

void AStdWindowDesc::IdleFocusItem()
{
    if (AView* focus = GetFocusItem())
        focus->Idle();
}

void AStdWindowDesc::AdjustCursor(TbPoint point, int16_t modifiers)
{
    // A window behind another shows the plain arrow.
    if (Window() && Window() == FrontVisibleWindow()) {
        for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
            if (*it && (*it)->TracksCursor() && (*it)->HitTest(point)) {
                (*it)->AdjustCursor(point, modifiers);
                return;
            }
    }
    TbCursorSet(&TbCursorArrow());
}

bool AStdWindowDesc::EditFocus(int32_t code)
{
    AView* focus = GetFocusItem();
    return focus && focus->DoEditMessage(code, 0, 0);
}

void AStdWindowDesc::FocusNext()
{
    const int32_t n = ItemCount();
    if (n == 0)
        return;
    const int32_t start = fFocusIndex;
    for (int32_t k = 1; k <= n; ++k) {
        // Walks once round the items. With 3 items and the focus at 2 it tries 0, 1, then 2
        // itself, which SetFocus accepts as already focused. With no focus, start is -1 and the
        // first try is 0.
        const int32_t i = ((start + k) % n + n) % n;
        if (fItems[size_t(i)] && SetFocus(fItems[size_t(i)].get()))
            return;
    }
}

void AStdWindowDesc::FocusPrevious()
{
    const int32_t n = ItemCount();
    if (n == 0)
        return;
    // Without a focus the search starts past the end, so the last item is tried first.
    const int32_t start = fFocusIndex < 0 ? n : fFocusIndex;
    for (int32_t k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++: from 0 among 3 items, -1 % 3 is
        // -1, and adding 3 gives 2.
        const int32_t i = ((start - k) % n + n) % n;
        if (fItems[size_t(i)] && SetFocus(fItems[size_t(i)].get()))
            return;
    }
}

// Moves the focus, or drops it for null. False means that the item is disabled or cannot take it,
// and then the former focus stays untouched.
bool AStdWindowDesc::SetFocus(AView* item)
{
    if (item && !item->IsEnabled())
        return false;
    WindowPortSetter port(Window());
    AView* old = GetFocusItem();
    if (item) {
        if (item == old)
            return true;
        if (!item->CanFocus())
            return false;
        if (old)
            old->SetFocused(false);
        // Recorded before the item is told, so that GetFocusItem already answers the new one
        // during SetFocused. This relies on ItemIndex matching the item's place in fItems.
        fFocusIndex = int16_t(item->ItemIndex());
        item->SetFocused(true);
        return true;
    }
    // Cleared first for the same reason: the old item, while losing the focus, no longer finds
    // itself focused.
    fFocusIndex = -1;
    if (old)
        old->SetFocused(false);
    return true;
}

// Keeps at most one text item active, switching the former off before the new one on. Null leaves
// none.
void AStdWindowDesc::SetActiveTextItem(ATextEditView* item)
{
    if (item == fActiveText)
        return;
    if (fActiveText)
        fActiveText->SetActive(false);
    fActiveText = item;
    if (item)
        item->SetActive(true);
}

// Makes an item of the registered type and has it install itself at the end of the list. On
// success fItems owns it and *index holds its 0-based place; on failure the result is null and
// *index is -1.
AView* AStdWindowDesc::NewInstalled(OSType type, const TbRect& bounds, bool enabled, ConstStringPtr data,
                                    const AItemRecord* extra, int32_t* index)
{
    if (index)
        *index = -1;
    AView* view = NewItemOfType(type);
    if (!view)
        return nullptr;
    const int32_t at = view->Install(this, bounds, enabled, data, extra, -1);
    // Install answers a 0-based place while GetItem counts from 1. The check makes sure fItems
    // really holds the view.
    if (at < 0 || GetItem(at + 1) != view) {
        delete view; // not in the array: nobody else holds it
        return nullptr;
    }
    if (index)
        *index = at;
    return view;
}

// This and the makers down to NewUserItem differ only in the type code given to NewInstalled,
// which decides the class through the registry.
AView* AStdWindowDesc::NewPushButton(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("push"_os, b, e, t, x, i);
}
AView* AStdWindowDesc::NewCheckBox(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("chck"_os, b, e, t, x, i);
}
AView* AStdWindowDesc::NewRadioButton(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("rdio"_os, b, e, t, x, i);
}
AView* AStdWindowDesc::NewStaticText(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("sTxt"_os, b, e, t, x, i);
}
AView* AStdWindowDesc::NewTextEdit(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("Edit"_os, b, e, t, x, i);
}
AView* AStdWindowDesc::NewPicture(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("PICT"_os, b, e, t, x, i);
}
AView* AStdWindowDesc::NewIcon(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("ICON"_os, b, e, t, x, i);
}
AView* AStdWindowDesc::NewFrame(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("Rect"_os, b, e, t, x, i);
}
AView* AStdWindowDesc::NewLine(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("Line"_os, b, e, t, x, i);
}
AView* AStdWindowDesc::NewUserItem(const TbRect& b, bool e, ConstStringPtr t, const AItemRecord* x, int32_t* i)
{
    return NewInstalled("uItm"_os, b, e, t, x, i);
}

AScrollerView* AStdWindowDesc::NewScroller(const TbRect& bounds, bool enabled, intptr_t ignored, int32_t minimum,
                                           int32_t maximum, int32_t* index)
{
    (void)ignored;
    auto* s = dynamic_cast<AScrollerView*>(NewInstalled("vScr"_os, bounds, enabled, nullptr, nullptr, index));
    if (s)
        s->SetRange(minimum, maximum);
    return s;
}

// Puts a new item of another type in the same place, with the old bounds and enabled state. The
// text is not carried over, and the remaining settings come from the item record.
AView* AStdWindowDesc::ReplaceItem(int32_t itemNumber, OSType type)
{
    AView* old = GetItem(itemNumber);
    if (!old)
        return nullptr;
    // Read now because a successful Install destroys the old item; old must not be used
    // afterwards.
    const TbRect bounds = old->GetBounds();
    const bool enabled = old->IsEnabled();
    // The old item stays when the new one cannot be made.
    AView* item = NewItemOfType(type);
    if (!item)
        return nullptr;
    AItemRecord record;
    ReadItemRecord(itemNumber, &record);
    static const uint8_t kEmpty[1] = { 0 };
    if (item->Install(this, bounds, enabled, kEmpty, &record, itemNumber - 1) < 0 || GetItem(itemNumber) != item) {
        delete item;
        return nullptr;
    }
    return item;
}

// Item numbers count from 1. -1 leaves that link as it is, and a number that names no scroller is
// ignored.
void AStdWindowDesc::AttachScrollers(int32_t itemNumber, int32_t horizontal, int32_t vertical)
{
    AView* item = GetItem(itemNumber);
    if (!item)
        return;
    if (horizontal != -1)
        if (auto* s = dynamic_cast<AScrollerView*>(GetItem(horizontal)))
            item->AttachHorizontalScroller(s);
    if (vertical != -1)
        if (auto* s = dynamic_cast<AScrollerView*>(GetItem(vertical)))
            item->AttachVerticalScroller(s);
}

void AStdWindowDesc::SetItemText(int32_t itemNumber, ConstStringPtr text)
{
    if (AView* item = GetItem(itemNumber))
        item->SetText(text);
}

void AStdWindowDesc::Hook58(intptr_t a, intptr_t b, intptr_t c)
{
    (void)a;
    (void)b;
    (void)c;
}

void AStdWindowDesc::SetItemValue(int32_t itemNumber, int32_t value)
{
    if (AView* item = GetItem(itemNumber))
        item->SetValue(value);
}

int32_t AStdWindowDesc::GetItemValue(int32_t itemNumber)
{
    AView* item = GetItem(itemNumber);
    // -1 stands for a missing item and cannot be told from an item whose value is -1.
    return item ? item->GetValue() : -1;
}

void AStdWindowDesc::SetItemVisible(int32_t itemNumber, bool on)
{
    if (AView* item = GetItem(itemNumber))
        item->SetVisible(on);
}

// Null when there is no registry, no creator for the type, or the object made is not an AView. The
// view is not yet in the list, so the caller must install or delete it.
AView* AStdWindowDesc::NewItemOfType(OSType type)
{
    ARegisterNewArray* registry = ItemViewRegistry();
    ARegisterNewArray::Creator creator = registry ? registry->Find(type) : nullptr;
    if (!creator)
        return nullptr;
    auto* made = static_cast<AItemView*>(creator());
    AView* view = dynamic_cast<AView*>(made);
    if (!view)
        delete made; // a plain view of the shell: no item of ours
    return view;
}

int32_t AStdWindowDesc::BuildItems(const TbRect& portRect)
{
    (void)portRect;
    return BuildFromItemList(GetResourceId());
}

// Makes one item for each stored entry of a known kind, in the list's order, so that drawing order
// and item numbers follow it. A list that cannot be loaded gives kItemListMissing before anything
// is made.
int32_t AStdWindowDesc::BuildFromItemList(int16_t resourceNumber)
{
    std::vector<TbDialogTemplateItem> items;
    if (TbDialogItemListLoad(resourceNumber, &items) != 0)
        return kItemListMissing;
    for (size_t i = 0; i < items.size(); ++i) {
        const TbDialogTemplateItem& stored = items[i];
        Str255 data {};
        // Items take a Pascal string, whose length byte ends at 255; longer text is cut there.
        data[0] = uint8_t(std::min<size_t>(stored.text.size(), 255));
        std::copy_n(stored.text.begin(), data[0], data + 1);
        const bool enabled = !stored.disabled;
        AItemRecord record;
        ReadItemRecord(int32_t(i + 1), &record);
        const TbRect& b = stored.rect;
        int32_t index = -1;
        switch (stored.type) {
        case kStoredUser: NewUserItem(b, enabled, data, &record, &index); break;
        case kStoredButton: NewPushButton(b, enabled, data, &record, &index); break;
        case kStoredCheckBox: NewCheckBox(b, enabled, data, &record, &index); break;
        case kStoredRadio: NewRadioButton(b, enabled, data, &record, &index); break;
        case kStoredStatic: NewStaticText(b, enabled, data, &record, &index); break;
        case kStoredEdit: {
            auto* edit = dynamic_cast<ATextEditView*>(NewTextEdit(b, enabled, data, &record, &index));
            // The first text field of the list becomes the active one, unless one was set before.
            if (edit && !fActiveText)
                SetActiveTextItem(edit);
            break;
        }
        case kStoredIcon: NewIcon(b, enabled, data, &record, &index); break;
        case kStoredPicture: {
            // The picture number is looked at first: four numbers stand for a drawn frame or line,
            // and only the others become picture items.
            const int16_t number = TbDialogItemNumber(stored);
            if (number == 825)
                NewFrame(b, enabled, data, &record, &index);
            else if (number == 824 || number == 826 || number == 828)
                NewLine(b, enabled, data, &record, &index);
            else
                NewPicture(b, enabled, data, &record, &index);
            break;
        }
        // Nothing is added, so the items after it move up: if the second of three entries is such
        // a kind, the third becomes item 2.
        default: break; // kinds without an item
        }
    }
    return 0;
}

// Gives the rectangle stored at the start of the window's resource and its size: 40, 60, 240, 360
// (top, left, bottom, right) is 300 wide and 200 high. Without one the rectangle stays empty and
// the size is the default, the case AttachWindow tests for. Each result pointer may be null.
void AStdWindowDesc::GetDescribedSize(TbRect* rect, int16_t* width, int16_t* height)
{
    TbRect r { 0, 0, 0, 0 };
    int16_t w = kDefaultDescribedSize, h = kDefaultDescribedSize;
    const int16_t id = GetResourceId();
    Handle dlog = id != 0 ? TbResourceGet(kWindowSizeType, id) : nullptr;
    if (dlog && *dlog && TbHandleGetSize(dlog) >= 8) {
        const auto* p = reinterpret_cast<const uint8_t*>(*dlog);
        r = TbRect { Big16(p), Big16(p + 2), Big16(p + 4), Big16(p + 6) };
        w = int16_t(r.right - r.left);
        h = int16_t(r.bottom - r.top);
    }
    if (rect)
        *rect = r;
    if (width)
        *width = w;
    if (height)
        *height = h;
}

// True means the key is used up. Return and Escape only record a close code here; closing the
// window is left to whoever reads it.
bool AStdWindowDesc::HandleWindowKey(int16_t character, int16_t modifiers)
{
    switch (character) {
    case kKeyTab:
        if (modifiers & kModifierShift)
            FocusPrevious();
        else
            FocusNext();
        return true;
    case kKeyReturn: fCloseCode = kCloseAccept; return true;
    case kKeyEscape: fCloseCode = kCloseCancel; return true;
    default: return false;
    }
}

// --- by item number ------------------------------------------------------------------

AView* AStdWindowDesc::GetItem(int32_t itemNumber) const
{
    // Item 1 is fItems[0]; 0, negative numbers and those past the end give null. Most calls by
    // item number rely on this and then do nothing.
    if (itemNumber < 1 || itemNumber > ItemCount())
        return nullptr;
    return fItems[size_t(itemNumber - 1)].get();
}

TbRect AStdWindowDesc::GetItemBounds(int32_t itemNumber) const
{
    AView* item = GetItem(itemNumber);
    return item ? item->GetBounds() : TbRect { 0, 0, 0, 0 };
}

void AStdWindowDesc::SetItemBounds(int32_t itemNumber, const TbRect& rect, bool redraw)
{
    if (AView* item = GetItem(itemNumber))
        item->SetBounds(rect, redraw);
}

void* AStdWindowDesc::GetItemControl(int32_t itemNumber) const
{
    AView* item = GetItem(itemNumber);
    return item ? item->GetControl() : nullptr;
}

ATextEditView* AStdWindowDesc::GetItemTextEdit(int32_t itemNumber) const
{
    AView* item = GetItem(itemNumber);
    return item && item->ItemType() == "Edit"_os ? dynamic_cast<ATextEditView*>(item) : nullptr;
}

AView* AStdWindowDesc::FindItemAt(TbPoint point) const
{
    // From the end, because the item drawn last lies on top.
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if (*it && (*it)->HitTest(point))
            return it->get();
    return nullptr;
}

AView* AStdWindowDesc::GetFocusItem() const
{
    // The index can be -1 or no longer fit the list; both count as no focus.
    if (fFocusIndex < 0 || fFocusIndex >= ItemCount())
        return nullptr;
    return fItems[size_t(fFocusIndex)].get();
}

void AStdWindowDesc::DispatchEvent(const TbEventRecord& event)
{
    // Events may arrive before AttachWindow has made the handler. The destructor deletes it.
    if (!fEventHandler)
        fEventHandler = new AEventHandler(this);
    fEventHandler->DispatchEvent(&event, Window());
}

// --- start ---------------------------------------------------------------------------

void StartItemViews()
{
    // Fills in the two makers through which the window services create this module's views and
    // standard windows.
    OwnWindowServices& s = TheOwnWindowServices();
    s.MakeItemView = [](const std::string& className) -> AItemView* { return NewViewOfClass(className); };
    s.MakeStandardWindow = []() -> AWindowDesc* { return new AStdWindowDesc; };
}

void StopItemViews()
{
    OwnWindowServices& s = TheOwnWindowServices();
    // A freshly built object supplies the initial makers, so this restores the defaults, not
    // whatever was set just before StartItemViews.
    const OwnWindowServices defaults;
    s.MakeItemView = defaults.MakeItemView;
    s.MakeStandardWindow = defaults.MakeStandardWindow;
}
