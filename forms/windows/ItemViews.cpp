// Item views: the base's geometry, focus and drawing, and the item families' least
// drawing.
#include "forms/windows/ItemViews.h"

#include "app/ProcessWindows.h"
#include "forms/appearance/VIObj.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/windows/WindowDescriptions.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"
#include "toolbox/System.h"
#include "toolbox/TextEditStyled.h"
#include "host/TextEngine.h"
#include "forms/windows/OffscreenDrawing.h"
#include "forms/windows/PropertyMenu.h"
#include "forms/lists/ListEngine.h"
#include "forms/windows/TreeViews.h"
#include "forms/lists/ListLines.h"
#include "app/OwnWindows.h"
#include "toolbox/Ticks.h"
#include "support/services/FormServices.h"

#include "app/Scheduler.h"
#include "forms/appearance/AIcon.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/windows/ColorIcons.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/CommandTips.h"
#include "support/resources/ElementLists.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr RGBColor kBlack { 0, 0, 0 };
constexpr RGBColor kWhite { 0xFFFF, 0xFFFF, 0xFFFF };
constexpr RGBColor kDimmed { 0x8000, 0x8000, 0x8000 };
constexpr RGBColor kFace { 0xE000, 0xE000, 0xE000 };
constexpr RGBColor kLightGrey { 0xC000, 0xC000, 0xC000 };
constexpr RGBColor kDarkGrey { 0x4000, 0x4000, 0x4000 };

// Restores the port's pen, colours and font when it goes.
class PortStateKeeper {
public:
    // Reads the port that is current now. Without one the font values stay 0.
    PortStateKeeper()
    {
        TbPenStateGet(&fPen);
        TbForeColorGet(&fFore);
        TbBackColorGet(&fBack);
        if (TbPort* p = TbPortCurrent()) {
            fFont = p->textFont;
            fSize = p->textSize;
            fFace = p->textFace;
        }
    }
    // Writes to the port that is current at this moment, not to a remembered one. Where a
    // WindowPortScope is used too, the keeper is declared after it, so that it is destroyed first,
    // while the window's port is still current.
    ~PortStateKeeper()
    {
        TbPenStateSet(fPen);
        TbForeColorSet(fFore);
        TbBackColorSet(fBack);
        TbTextSetFont(fFont);
        TbTextSetSize(fSize);
        TbTextSetStyle(fFace);
    }

private:
    TbPenState fPen {};
    RGBColor fFore {}, fBack {};
    int16_t fFont = 0, fSize = 0;
    uint8_t fFace = 0;
};

// Reads the number from the two bytes behind the length byte, high byte first: the bytes 2, 1, 44
// give 1 * 256 + 44 = 300. Null or shorter data gives 0.
int16_t NumberIn(ConstStringPtr data)
{
    if (!data || data[0] < 2)
        return 0;
    return int16_t(uint16_t((data[1] << 8) | data[2]));
}

// A negative amount shrinks the rectangle; DrawFocusRing uses it that way with -3.
TbRect Outset(const TbRect& r, int16_t by)
{
    return TbRect { int16_t(r.top - by), int16_t(r.left - by), int16_t(r.bottom + by), int16_t(r.right + by) };
}

} // namespace

// Sets up a bordered object and asks it for its colours without drawing it, so the answer follows
// the look in use.
RGBColor LookWindowBackground()
{
    appearance::VIObj background;
    background.Record().drawingClass = appearance::kClassBordered;
    background.Record().kind = 0;
    background.Record().foreColor = -1;
    background.Record().backColor = -2;
    RGBColor fore {}, back {};
    background.GetColors(&fore, &back);
    return back;
}

// --- AView ---------------------------------------------------------------------------

AView::AView(const char* className, OSType type) : AItemView(className), fType(type) {}

AView::~AView() = default;

bool AView::DoEditMessage(int32_t code, int32_t a, int32_t b)
{
    (void)code;
    (void)a;
    (void)b;
    return false;
}

// Copies the record first, then creates, enables and adds the item. Create depends on that order:
// it reaches the window through fOwner and measures text with the font set here. Answers the index
// the owner gives, or -1 when Create fails or there is no owner; after a failed Create the item is
// not added to the owner.
int32_t AView::Install(AStdWindowDesc* owner, const TbRect& bounds, bool enabled, ConstStringPtr data,
                       const AItemRecord* extra, int32_t index)
{
    fOwner = owner;
    if (extra) {
        fRefNumber = extra->refNumber;
        fSpare[0] = extra->spare[0];
        fSpare[1] = extra->spare[1];
        fFont = extra->font;
        fSize = extra->size;
        fStyle = extra->style;
        fJustification = extra->justification;
    }
    fBounds = bounds;
    if (!Create(data, extra))
        return -1;
    // Has to follow Create, because a control item passes the change on to the control made there.
    SetEnabled(enabled, true);
    if (!owner)
        return fIndex = -1;
    return fIndex = owner->AddItem(this, index);
}

// Sets the clip to the frame rectangle and leaves it so for DrawContent and DrawOverlay, which
// Draw calls next. The border comes before the focus ring, so the ring lies on top.
void AView::DrawFrame()
{
    TbRect frame;
    GetFrameRect(&frame);
    TbClipSetRect(frame);
    if (fBorder != kItemBorderNone)
        DrawBorder();
    if (fDrawsFocusRing && fFocusable && fOwner && fOwner->GetFocusItem() == this)
        DrawFocusRing();
}

void AView::Draw()
{
    if (IsDrawable()) {
        DrawFrame();
        DrawContent();
        DrawOverlay();
        return;
    }
    // An item that cannot be drawn, such as a tree list under 20 pixels, is wiped with the
    // window's background so that no old pixels stay behind.
    PortStateKeeper keep;
    TbClipSetRect(fBounds);
    TbBackColorSet(LookWindowBackground());
    TbRectErase(fBounds);
}

void AView::AdjustCursor(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    TbCursorSet(&TbCursorArrow());
}

bool AView::HitTest(TbPoint point) { return fEnabled && fVisible && TbPointInRect(point, fBounds); }

// Makes the window's port current for the call and puts the former one back, so it can be called
// while another port is being drawn into. An item without a window ignores the request and does
// not count it.
void AView::InvalidateRect(const TbRect& rect)
{
    TbWindow* window = GetWindowPort();
    if (!window)
        return;
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&window->port);
    InvalidateWindowRect(window, rect);
    ++fInvalidations;
    TbPortSetCurrent(saved);
}

void AView::Invalidate() { InvalidateRect(fBounds); }

void AView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    (void)point;
    (void)modifiers;
    (void)mouseUp;
}

void AView::ExtraMouseEvent(int32_t message, int16_t modifiers)
{
    (void)message;
    (void)modifiers;
}

void AView::BeginDrag(TbPoint point, void* drag)
{
    (void)point;
    (void)drag;
}

void AView::DrawDragOutline(TbPoint point, void* drag, bool on)
{
    (void)drag;
    (void)on;
    // The outline follows the mouse from the item's top left corner.
    TbRect outline = fBounds;
    // Moves a copy of the bounds so that its top left corner falls on the point: with left 20 and
    // the mouse at 50, the outline moves by 30.
    TbRectOffset(&outline, int16_t(point.h - fBounds.left), int16_t(point.v - fBounds.top));
    TbPenSetPattern(kTbPatGray);
    // In this mode a second drawing at the same point takes the outline away again.
    TbPenSetMode(kTbPatXor);
    TbRectFrame(outline);
    TbPenReset();
}

void AView::EndDrag(void* context, intptr_t data)
{
    (void)context;
    (void)data;
}

// The refusal code; AcceptsDrop turns it into 0.
OSType AView::AcceptDrag(TbPoint point, int16_t modifiers, void* region, void* drag)
{
    (void)point;
    (void)modifiers;
    (void)region;
    (void)drag;
    return "Rjct"_os;
}

bool AView::GetDragData(OSType type, void** buffer, int32_t* length)
{
    (void)type;
    // The results are cleared even on refusal, so a caller does not read stale values.
    if (buffer)
        *buffer = nullptr;
    if (length)
        *length = 0;
    return false;
}

int32_t AView::ReceiveDrop(AView* source, TbPoint point, const void* data, int32_t length, OSType type)
{
    (void)source;
    (void)point;
    (void)data;
    (void)length;
    (void)type;
    return 0;
}

// The block must come from TbPtrNew, as the blocks handed out by the list items' GetDragData do.
void AView::ReleaseDragData(OSType type, void* data)
{
    (void)type;
    if (data)
        TbPtrDispose(static_cast<Ptr>(data));
}

// Agrees to the scroll and leaves the new value as the caller preset it. AScrollerView::Step
// presets the old value for page steps, so a client that wants paging has to override this and
// work out the value itself.
bool AView::ScrollRequest(int16_t part, int32_t oldValue, int32_t* newValue, bool horizontal)
{
    (void)part;
    (void)oldValue;
    (void)newValue;
    (void)horizontal;
    return true;
}

bool AView::KeyDown(int16_t character, int16_t modifiers)
{
    (void)modifiers;
    AScrollerView* s = fVScroller;
    if (!s)
        return false;
    // Characters 1 and 4 use Step's parts 1 and 2, which go to the minimum and the maximum; 11 and
    // 12 ask for a page up and down. Any other character is left to the caller.
    switch (character) {
    case 1: s->Step(1, 0); return true;
    case 4: s->Step(2, 0); return true;
    case 11: s->Step(kTbPartPageUp, 0); return true;
    case 12: s->Step(kTbPartPageDown, 0); return true;
    default: return false;
    }
}

bool AView::CanFocus() { return fEnabled && fVisible && fFocusable; }

void AView::InvalidateFrame()
{
    TbRect frame;
    GetFrameRect(&frame);
    InvalidateRect(frame);
}

void AView::SetEnabled(bool on, bool redraw)
{
    fEnabled = on ? 1 : 0;
    if (redraw)
        Invalidate();
}

void AView::SetVisible(bool on)
{
    fVisible = on ? 1 : 0;
    Invalidate();
}

// The bounds widened by the room for border and ring, and by the width of each attached scroll
// bar.
void AView::GetFrameRect(TbRect* rect)
{
    TbRect r = Outset(fBounds, kItemFrameOutset);
    if (fHScroller)
        r.bottom = int16_t(r.bottom + kItemScrollerWidth);
    if (fVScroller)
        r.right = int16_t(r.right + kItemScrollerWidth);
    // A rectangle that comes out reversed is collapsed to no width or no height instead of being
    // handed on.
    if (r.right < r.left)
        r.left = r.right;
    if (r.bottom < r.top)
        r.top = r.bottom;
    *rect = r;
}

void AView::SetBounds(const TbRect& rect, bool redraw)
{
    TbRect r = rect;
    // A reversed rectangle is collapsed onto its top left corner. This comes before the
    // comparison, so that asking again for the same reversed rectangle counts as no change.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    if (TbRectEqual(r, fBounds))
        return;
    // Marks the old place while fBounds still holds it; the second call below marks the new one.
    // Without both, the item would leave its old picture behind or not appear at its new place.
    if (redraw)
        Invalidate();
    fBounds = r;
    if (redraw)
        Invalidate();
}

// True says that the item has a region of its own; AControlView answers false and leaves the
// region untouched.
bool AView::GetRegion(TbRgnHandle region)
{
    if (region)
        TbRegionSetRect(region, fBounds);
    return true;
}

void AView::SetFromValue(intptr_t value, int32_t command)
{
    (void)value;
    (void)command;
}

void AView::SetFont(int16_t font, int16_t size, uint8_t style)
{
    (void)size; // the size stays as installed
    fFont = font;
    fStyle = style;
}

void AView::GetFont(int16_t* font, int16_t* size, uint8_t* style)
{
    if (font)
        *font = fFont;
    if (size)
        *size = fSize;
    if (style)
        *style = fStyle;
}

void AView::ReservedHook2(intptr_t a, intptr_t b)
{
    (void)a;
    (void)b;
}

void AView::ReservedHook1(intptr_t a) { (void)a; }

// The link runs both ways: KeyDown scrolls through the bar, and the bar's Step asks this item
// through ScrollRequest. An attached bar also widens the frame rectangle and the 3D border.
void AView::AttachVerticalScroller(AScrollerView* scroller)
{
    fVScroller = scroller;
    if (scroller)
        scroller->SetClient(this);
}

void AView::AttachHorizontalScroller(AScrollerView* scroller)
{
    fHScroller = scroller;
    if (scroller)
        scroller->SetClient(this);
}

int32_t AView::PopUpPropertyMenu(TbPoint point, int16_t listId, int16_t* resultKind, std::string* listText)
{
    TbCursorSetNumbered(4);
    auto* handler = new APropertyMenuHandler();
    // Reachable through the member while PrepareMenu runs, so that an override can still change
    // the menu between building and showing it. The member is cleared again before the handler is
    // deleted.
    fPropertyMenu = handler;
    handler->BuildMenu(listId);
    PrepareMenu();
    TbCursorSetNumbered(0);
    int16_t kind = 0;
    const int32_t result = handler->PopUp(point, &kind);
    // Copied out while the handler still exists. Any other kind of choice empties the caller's
    // string.
    if (listText)
        *listText = kind == kPropertyListText ? handler->ChosenText() : std::string();
    fPropertyMenu = nullptr;
    delete handler;
    if (resultKind)
        *resultKind = kind;
    return result;
}

bool AView::DoubleClick(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    return false;
}

bool AView::Hit(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    return false;
}

void AView::DrawBorder() { DrawBorderAround(fBounds, kItemScrollerWidth); }

// The caller passes the scroll bar's width because the tree list measures its own bar instead of
// using the common width.
void AView::DrawBorderAround(const TbRect& rect, int16_t scrollerWidth)
{
    PortStateKeeper keep;
    if (fBorder == kItemBorderLine) {
        TbForeColorSet(kBlack);
        // One pixel outside the rectangle, so the line does not cover the content.
        TbRectFrame(Outset(rect, 1));
    } else if (fBorder == kItemBorder3D) {
        TbRect r = rect;
        // The 3D border encloses the attached scroll bars together with the item.
        if (fHScroller)
            r.bottom = int16_t(r.bottom + scrollerWidth);
        if (fVScroller)
            r.right = int16_t(r.right + scrollerWidth);
        appearance::VIObj frame;
        frame.SetKind(1, true);
        frame.SetBounds(r);
        frame.Record().borderStyle = 4; // sunken
        frame.Record().foreColor = -1;
        frame.Record().backColor = -2;
        frame.Record().flags |= appearance::kVIEnabled;
        frame.Draw();
    }
}

void AView::DrawFocusRing()
{
    PortStateKeeper keep;
    TbPenReset();
    TbRect frame;
    GetFrameRect(&frame);
    appearance::VIObj ring;
    ring.SetKind(23, true);
    // The look rings the rectangle it is given 3 pixels outside it: handed the frame
    // rectangle inset by 3, the ring lies on the frame rectangle's edge, inside the clip
    // and the area a focus change invalidates.
    ring.SetBounds(Outset(frame, -3));
    ring.Record().foreColor = -1;
    ring.Record().backColor = -2;
    ring.Record().flags |= appearance::kVIEnabled | appearance::kVIFocused;
    ring.Draw();
}

// The frame is drawn in exclusive-or mode, so each call turns the mark on or off, and fDragMarked
// records which. Any other drawing over the frame between two calls would leave remains of it.
void AView::ToggleDragHilite(void* drag)
{
    (void)drag;
    PortStateKeeper keep;
    TbRect frame;
    GetFrameRect(&frame);
    TbPenSetSize(2, 2);
    TbPenSetPattern(kTbPatGray);
    TbPenSetMode(kTbPatXor);
    TbForeColorSet(kBlack);
    TbRectFrame(frame);
    fDragMarked = !fDragMarked;
}

bool AView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)data;
    (void)extra;
    return true;
}

// Asks AcceptDrag with a point of 0, 0 and no region or drag, so an override has to cope with
// nulls. The answer counts only when it is among the offered kinds: a text field answers "text",
// which becomes 0 when only "fldI" is offered.
ResType AView::AcceptsDrop(const std::vector<ResType>& kinds)
{
    (void)kinds;
    const OSType answer = AcceptDrag(TbPoint { 0, 0 }, 0, nullptr, nullptr);
    if (answer == "Rjct"_os)
        return 0;
    return std::find(kinds.begin(), kinds.end(), answer) != kinds.end() ? answer : 0;
}

void AView::Highlight(bool on)
{
    // Toggles just on a real change, because a second toggle would erase the mark it is meant to
    // keep.
    if (on != fDragMarked)
        ToggleDragHilite(nullptr);
}

void AView::Drop(ResType kind, intptr_t data, TbPoint where)
{
    ReceiveDrop(nullptr, where, reinterpret_cast<const void*>(data), 0, kind);
}

TbWindow* AView::GetWindowPort() const { return fOwner ? fOwner->Window() : nullptr; }

bool AView::IsWindowHilited() const
{
    TbWindow* w = GetWindowPort();
    return w && w->hilited;
}

// Gaining the focus draws the ring at once. Losing it marks the frame area for redrawing instead,
// since the pixels under the ring have to be painted again.
void AView::SetFocused(bool on)
{
    if (on) {
        DrawFocusRing();
        FocusChanged(true);
        return;
    }
    if (fDrawsFocusRing)
        InvalidateFrame();
    FocusChanged(false);
}

// The area the item may paint: the frame rectangle when a ring or border can lie outside the
// bounds, otherwise the bounds.
TbRect AView::GetDrawingRect()
{
    if ((fDrawsFocusRing && fFocusable) || fBorder != kItemBorderNone) {
        TbRect frame;
        GetFrameRect(&frame);
        return frame;
    }
    return fBounds;
}

// Answers the port that was current before, which the caller must set again when done. Without a
// window the port is not changed, and setting it again does no harm.
TbPort* AView::FocusPort() const
{
    TbPort* saved = TbPortCurrent();
    if (TbWindow* w = GetWindowPort())
        TbPortSetCurrent(&w->port);
    return saved;
}

void AView::UseItemFont() const
{
    TbTextSetFont(fFont);
    TbTextSetSize(fSize);
    TbTextSetStyle(fStyle);
}

// Draws one line of at most 255 bytes. The item's font, the text colour and the pen position stay
// set in the port, so a caller that needs the old ones keeps them itself.
void AView::DrawTitle(const std::string& title, const TbRect& area, bool centred) const
{
    if (title.empty())
        return;
    UseItemFont();
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t count = int16_t(std::min<size_t>(title.size(), 255));
    const int16_t width = TbTextMeasureBytes(title.data(), 0, count);
    int16_t h = area.left;
    // Half the free width goes to the left: 60 pixels of text in 100 start 20 in. Text wider than
    // the area starts at its left edge.
    if (centred)
        h = int16_t(area.left + std::max(0, (area.right - area.left - width) / 2));
    const int16_t lineHeight = int16_t(info.ascent + info.descent);
    int16_t v = int16_t(area.top + info.ascent);
    // The pen stands on the baseline, hence the added ascent: with height 20, ascent 9 and descent
    // 3 it is top + 4 + 9.
    if (centred)
        v = int16_t(area.top + std::max(0, (area.bottom - area.top - lineHeight) / 2) + info.ascent);
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbPenSetLocation(h, v);
    TbTextDrawBytes(title.data(), 0, count);
}

// --- Controls ------------------------------------------------------------------------

namespace {

// The action of every scroll bar while it is held: the item is the control's
// reference value.
void ScrollAction(TbControl* control, int16_t part)
{
    // The reference value must be null or point to a living AScrollerView; Create and Click of
    // that class set it.
    auto* item = reinterpret_cast<AScrollerView*>(control->refCon);
    if (!item)
        return;
    switch (part) {
    case kTbPartUpArrow:
    case kTbPartDownArrow:
    case kTbPartPageUp:
    case kTbPartPageDown: item->Step(part, 0); break;
    case kTbPartThumb: {
        // The control already holds the thumb's value, so it goes to the client as both the old
        // and the proposed one. The client may change it, and it is set only when the client
        // agrees.
        AView* client = item->Client();
        int32_t value = TbControlGetValue(control);
        if (client && client->ScrollRequest(kTbPartThumb, value, &value, client->HorizontalScroller() == item))
            item->SetValue(value);
        break;
    }
    default: break;
    }
}

// Makes the window's port current for a while.
class WindowPortScope {
public:
    // With no window the current port stays, and the destructor simply sets it again.
    explicit WindowPortScope(TbWindow* window) : fSaved(TbPortCurrent())
    {
        if (window)
            TbPortSetCurrent(&window->port);
    }
    ~WindowPortScope() { TbPortSetCurrent(fSaved); }
    WindowPortScope(const WindowPortScope&) = delete;
    WindowPortScope& operator=(const WindowPortScope&) = delete;

private:
    TbPort* fSaved;
};

} // namespace

AControlView::AControlView(const char* className, OSType type) : AView(className, type)
{
    // Controls neither take the focus nor draw a ring unless a subclass changes this.
    fFocusable = 0;
    fDrawsFocusRing = 0;
}

AControlView::~AControlView() { TbControlDispose(fControl); }

bool AControlView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)extra;
    static const uint8_t kEmpty[1] = { 0 };
    TbWindow* window = GetWindowPort();
    // The control is made with the window's port current; the scope puts the former port back on
    // every return.
    WindowPortScope scope(window);
    fControl = TbControlNew(window, fBounds, data ? data : kEmpty, true, 0, 0, 1, ControlKind(), 0);
    if (!fControl)
        return false;
    // When the window frees the control first, this slot is set to null, and the destructor then
    // does not dispose of the same control twice.
    fControl->holder = &fControl;
    return true;
}

void AControlView::DrawContent()
{
    TbWindow* window = GetWindowPort();
    TbPort* const current = TbPortCurrent();
    // Draws only when the current port is the window's or stands for it offscreen; in any other
    // port the control's coordinates would not fit.
    if (!fControl || !window || !current || RealDrawingPort(current) != &window->port)
        return;
    ATextState state;
    SaveTextState(&state);
    TbRectErase(fBounds);
    // No native child controls here: the control is drawn into the port being drawn,
    // the window's own or its offscreen world, or the world's copy would cover it.
    TbControlDrawInPort(fControl, current);
    RestoreTextState(state);
}

void AControlView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    // TbControlTrack follows the press to its release, so a separate mouse-up has nothing left to
    // do. The owner's tracked item is cleared for the same reason.
    if (mouseUp || !fControl)
        return;
    if (fOwner)
        fOwner->ClearTrackedItem();
    WindowPortScope scope(GetWindowPort());
    ATextState state;
    SaveTextState(&state);
    fLastPart = TbControlTrack(fControl, point, kTbNoAction);
    RestoreTextState(state);
    // Part 0 means the button was let go outside the control, and then no command is sent.
    if (fLastPart != 0)
        Hit(point, modifiers);
}

void AControlView::SetEnabled(bool on, bool redraw)
{
    (void)redraw; // the control redraws itself
    ATextState state;
    SaveTextState(&state);
    fEnabled = on ? 1 : 0;
    // Hilite 255 is the control's disabled state, 0 its normal one.
    TbControlSetHilite(fControl, on ? 0 : 255);
    RestoreTextState(state);
}

void AControlView::SetBounds(const TbRect& rect, bool redraw)
{
    if (TbRectEqual(rect, fBounds))
        return;
    if (fControl) {
        const bool visible = fControl->visible;
        // Hidden by its flag while it moves and changes size, so that the steps in between are not
        // shown. AView::SetBounds does the repainting, and comes last because the comparisons here
        // need the old fBounds.
        fControl->visible = false;
        if (rect.left != fBounds.left || rect.top != fBounds.top)
            TbControlMove(fControl, rect.left, rect.top);
        const int16_t width = int16_t(rect.right - rect.left), height = int16_t(rect.bottom - rect.top);
        if (width != fBounds.right - fBounds.left || height != fBounds.bottom - fBounds.top)
            TbControlResize(fControl, width, height);
        fControl->visible = visible;
    }
    AView::SetBounds(rect, redraw);
}

bool AControlView::GetRegion(TbRgnHandle region)
{
    (void)region;
    return false;
}

void AControlView::SetValue(int32_t value)
{
    ATextState state;
    SaveTextState(&state);
    TbControlSetValue(fControl, value);
    RestoreTextState(state);
}

int32_t AControlView::GetValue() { return TbControlGetValue(fControl); }

void AControlView::SetText(ConstStringPtr text)
{
    static const uint8_t kEmpty[1] = { 0 };
    TbControlSetTitle(fControl, text ? text : kEmpty);
}

// Sends the item's command with the control's present value. Subclasses that change the value do
// so before calling this, so the owner receives the new one.
bool AControlView::Hit(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    if (fOwner)
        fOwner->HandleCommand(fCommand, GetValue());
    return true;
}

int32_t AControlView::GetMinimum() { return TbControlGetMinimum(fControl); }

int32_t AControlView::GetMaximum() { return TbControlGetMaximum(fControl); }

// Stores the current port's text settings and colours, then sets the look's background for what
// follows. Each call needs a matching RestoreTextState with the same port current, or that
// background stays.
void AControlView::SaveTextState(ATextState* state)
{
    if (TbPort* p = TbPortCurrent()) {
        state->font = p->textFont;
        state->size = p->textSize;
        state->face = p->textFace;
        state->mode = p->textMode;
    }
    TbForeColorGet(&state->fore);
    TbBackColorGet(&state->back);
    // Has to follow the reading of the old background above, or the old colour would be lost.
    TbBackColorSet(LookWindowBackground());
}

void AControlView::RestoreTextState(const ATextState& state)
{
    TbTextSetFont(state.font);
    TbTextSetSize(state.size);
    TbTextSetStyle(state.face);
    TbTextSetMode(state.mode);
    TbForeColorSet(state.fore);
    TbBackColorSet(state.back);
}

std::string AControlView::Title() const
{
    if (!fControl)
        return std::string();
    // The title is a Pascal string: byte 0 holds the length, the characters start at 1.
    return std::string(reinterpret_cast<const char*>(fControl->title + 1), fControl->title[0]);
}

bool ACheckBoxView::Hit(TbPoint point, int16_t modifiers)
{
    ATextState state;
    SaveTextState(&state);
    // 1 becomes 0 and any other value becomes 1. The base then reports the new value.
    TbControlSetValue(fControl, GetValue() == 1 ? 0 : 1);
    RestoreTextState(state);
    return AControlView::Hit(point, modifiers);
}

bool ARadioButtonView::Hit(TbPoint point, int16_t modifiers)
{
    // Switches this button on and touches no other; a click on a button that is already on sends
    // its command again.
    SetValue(1);
    return AControlView::Hit(point, modifiers);
}

bool AScrollerView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)data;
    (void)extra;
    // Named by its shape: wider than high is horizontal.
    const bool wide = (fBounds.right - fBounds.left) > (fBounds.bottom - fBounds.top);
    // A square counts as vertical, since the width has to be greater than the height for the other
    // type.
    SetItemType(wide ? "hScr"_os : "vScr"_os);
    TbWindow* window = GetWindowPort();
    WindowPortScope scope(window);
    static const uint8_t kEmpty[1] = { 0 };
    // Starts with value and range at 0; SetRange or SetRangeAndView gives the real range.
    fControl = TbControlNew(window, fBounds, kEmpty, true, 0, 0, 0, ControlKind(), 0);
    if (!fControl)
        return false;
    fControl->holder = &fControl;
    // This is how ScrollAction finds the item from the control alone.
    fControl->refCon = reinterpret_cast<intptr_t>(this);
    TbControlSetAction(fControl, ScrollAction);
    return true;
}

void AScrollerView::DrawContent()
{
    // Into the current port, also an offscreen one.
    if (fControl)
        TbControlDrawInPort(fControl, TbPortCurrent());
}

void AScrollerView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    (void)modifiers;
    if (mouseUp || !fControl)
        return;
    if (fOwner)
        fOwner->ClearTrackedItem();
    WindowPortScope scope(GetWindowPort());
    ATextState state;
    SaveTextState(&state);
    // The reference value is pointed at this item for the time of the tracking and given back
    // afterwards, in case it has been put to another use.
    const intptr_t reference = fControl->refCon;
    fControl->refCon = reinterpret_cast<intptr_t>(this);
    fLastPart = TbControlTrack(fControl, point, ScrollAction);
    // After a drag of the thumb the action runs with the final position, so that the client learns
    // where it was left.
    if (fLastPart == kTbPartThumb)
        ScrollAction(fControl, kTbPartThumb);
    fControl->refCon = reference;
    RestoreTextState(state);
}

void AScrollerView::SetRangeAndView(int32_t minimum, int32_t maximum, int32_t viewSize)
{
    TbControlSetViewSize(fControl, viewSize);
    TbControlSetMaximum(fControl, maximum);
    TbControlSetMinimum(fControl, minimum);
}

void AScrollerView::SetRange(int32_t minimum, int32_t maximum)
{
    TbControlSetMaximum(fControl, maximum);
    TbControlSetMinimum(fControl, minimum);
}

// Works out the wanted value for a part and lets the client decide. Parts 1 and 2 jump to the
// minimum and the maximum, and the client sees both as thumb moves. Without a client nothing
// happens.
void AScrollerView::Step(int16_t part, int32_t delta)
{
    if (!fClient)
        return;
    const int32_t old = GetValue();
    int32_t value = old;
    int16_t code = 0;
    switch (part) {
    case 1: value = GetMinimum(), code = kTbPartThumb; break;
    case 2: value = GetMaximum(), code = kTbPartThumb; break;
    case kTbPartUpArrow:
        // At the end of the range the client is not asked at all, so holding an arrow there causes
        // no redrawing.
        if (old <= GetMinimum())
            return;
        value = old - 1, code = kTbPartUpArrow;
        break;
    case kTbPartDownArrow:
        if (old >= GetMaximum())
            return;
        value = old + 1, code = kTbPartDownArrow;
        break;
    case kTbPartPageUp:
    // The value stays the old one: how far a page goes is known to the client, which writes the
    // new value in ScrollRequest.
    case kTbPartPageDown: code = part; break;
    case kTbPartThumb:
        // The sum is made in 64 bits so that a large delta cannot overflow. With value 90, delta
        // 25 and a range of 0 to 100 the result is 100. The minimum must not be above the maximum,
        // as std::clamp requires.
        value = int32_t(std::clamp<int64_t>(int64_t(old) + delta, GetMinimum(), GetMaximum()));
        code = kTbPartThumb;
        break;
    default: break;
    }
    // The client learns which bar is asking by comparing it with its horizontal one. The bar moves
    // only when the client answers true, to the value the client may have changed.
    if (fClient->ScrollRequest(code, old, &value, fClient->HorizontalScroller() == this))
        SetValue(value);
}

// --- Texts ---------------------------------------------------------------------------

AStaticTextView::AStaticTextView() : AView("AStaticTextView", "sTxt"_os), fBack(LookWindowBackground()) {}

bool AStaticTextView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)extra;
    fHasText = true;
    fText[0] = 0;
    if (data) {
        // Copies the length byte and as many characters, up to 255, so the caller's buffer need
        // not outlive the call.
        fText[0] = data[0];
        std::memcpy(fText + 1, data + 1, data[0]);
    }
    SizeToText();
    return true;
}

void AStaticTextView::SetText(ConstStringPtr text)
{
    // The length byte and that many characters: a shorter buffer is never read past.
    fText[0] = text ? text[0] : 0;
    if (text)
        std::memcpy(fText + 1, text + 1, text[0]);
    SizeToText();
}

// Fits the bounds to one line of the present text and font; top and left stay. It therefore has to
// run after every change of the text, and the width and height given at installation do not last.
void AStaticTextView::SizeToText()
{
    WindowPortScope scope(GetWindowPort());
    PortStateKeeper keep;
    UseItemFont();
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    fBounds.bottom = int16_t(fBounds.top + info.ascent + info.descent);
    // Five pixels are added to the measured width: text 60 wide at left 10 ends at 75.
    fBounds.right = int16_t(fBounds.left + TbTextMeasureBytes(fText + 1, 0, fText[0]) + 5);
}

std::string AStaticTextView::Text() const { return std::string(reinterpret_cast<const char*>(fText + 1), fText[0]); }

void AStaticTextView::DrawContent()
{
    if (!fHasText)
        return;
    PortStateKeeper keep;
    TbPenReset();
    TbBackColorSet(fBack);
    // A disabled text is drawn grey, and its own colour in fFore is kept for when it is enabled
    // again.
    TbForeColorSet(fEnabled ? fFore : kDimmed);
    TbRectErase(fBounds);
    UseItemFont();
    // This mode adds the letters to what is there without painting their background, which the
    // erase above has already done.
    TbTextSetMode(kTbSrcOr);
    TheFormServices().DrawTextBox(reinterpret_cast<const char*>(fText + 1), fText[0], fBounds, fJustification);
}

ATextEditView::ATextEditView() : AView("ATextEditView", "Edit"_os)
{
    // Unlike the base controls, a text field takes part in the focus order from the start.
    fFocusable = 1;
    fBorder = kItemBorder3D;
}

ATextEditView::~ATextEditView() { TbTextEditFree(fEdit); }

bool ATextEditView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)data; // text items start empty
    // The style from the record is dropped, so the line height is measured in plain text.
    fStyle = 0;
    WindowPortScope scope(GetWindowPort());
    PortStateKeeper keep;
    UseItemFont();
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t lineHeight = int16_t(info.ascent + info.descent + info.leading);
    // Cuts the height to whole lines so that no half line shows at the bottom: 50 pixels with
    // lines of 12 become 48. The test keeps a font without height from causing a division by zero.
    if (lineHeight > 0)
        fBounds.bottom = int16_t(fBounds.bottom - (fBounds.bottom - fBounds.top) % lineHeight);
    // The same rectangle serves as the text's layout area and as its visible area.
    fEdit = TbTextEditCreateStyled(fBounds, fBounds);
    if (!fEdit)
        return false;
    // Lines break only at carriage returns.
    fEdit->styled->wordWrap = false;
    TbTextEditAlign(fEdit, fJustification);
    TbTextEditRecalc(fEdit);
    if (extra) {
        fLimit = extra->limit;
        fNumbers[0] = extra->textNumbers[0];
        fNumbers[1] = extra->textNumbers[1];
    }
    return true;
}

std::string ATextEditView::Text() const
{
    if (!fEdit || !fEdit->text)
        return std::string();
    // The text has no end mark, so its length comes from the edit record.
    return std::string(*fEdit->text, size_t(TbTextEditLength(fEdit)));
}

void ATextEditView::DrawContent()
{
    if (!fEdit)
        return;
    PortStateKeeper keep;
    TbBackColorSet(kWhite);
    TbForeColorSet(TbSystemColorGet(8));
    TbRectErase(fBounds);
    TbPort* const own = fEdit->port;
    TbPort* const current = TbPortCurrent();
    if (current && own != current)
        fEdit->port = current; // drawn offscreen, then back to its window
    TbTextEditDraw(fEdit);
    // The edit record must point at its window again, because typing, clicks and the caret draw
    // through it later.
    fEdit->port = own;
}

void ATextEditView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    if (mouseUp || !fEdit)
        return;
    // The owner makes this the active text item before the edit record sees the click, so that the
    // field which had the keys can give them up first.
    if (fOwner) {
        fOwner->SetMouseTracking(true);
        fOwner->SetActiveTextItem(this);
    }
    WindowPortScope scope(GetWindowPort());
    TbTextEditFocusOn(fEdit);
    // With Shift held the click extends the selection instead of starting a new one.
    TbTextEditMouseDown(fEdit, point, (modifiers & kModifierShift) != 0);
}

bool ATextEditView::KeyDown(int16_t character, int16_t modifiers)
{
    (void)modifiers;
    // These four keys are refused so that the window can use them. Every other key is reported as
    // taken, even one that changes nothing.
    switch (character) {
    case kKeyEnter:
    case kKeyTab:
    case kKeyReturn:
    case kKeyEscape: return false;
    default: break;
    }
    if (!fEdit)
        return true;
    WindowPortScope scope(GetWindowPort());
    const int32_t start = fEdit->selStart, end = fEdit->selEnd, length = TbTextEditLength(fEdit);
    switch (character) {
    // 28 and 29 step left and right. A selection collapses first: with 3 to 7 selected, 28 puts
    // the caret at 3 and the next 28 at 2. At either end of the text they beep.
    case 28:
        if (start != end)
            TbTextEditSelectRange(fEdit, start, start);
        else if (start == 0)
            TbBeep(1);
        else
            TbTextEditSelectRange(fEdit, start - 1, start - 1);
        break;
    case 29:
        if (start != end)
            TbTextEditSelectRange(fEdit, end, end);
        else if (end >= length)
            TbBeep(1);
        else
            TbTextEditSelectRange(fEdit, end + 1, end + 1);
        break;
    // 30 and 31 go to the start and the end of the whole text, not up or down a line.
    case 30: TbTextEditSelectRange(fEdit, 0, 0); break;
    case 31: TbTextEditSelectRange(fEdit, length, length); break;
    default: {
        // The stored limit holds for typed characters (backspace always deletes).
        const bool grows = character != 8 && start == end;
        // At a limit of 10 with 10 characters held, a further character is dropped without a
        // sound. Typed over a selection it still goes in, since it replaces text. A limit of 0 or
        // less means none.
        if (grows && fLimit > 0 && length >= fLimit)
            break;
        PortStateKeeper keep;
        // Typing draws at once, outside the normal drawing of the item, so it has to be kept
        // inside the field here.
        TbClipSetRect(fBounds);
        TbTextEditTypeChar(fEdit, uint8_t(character));
        break;
    }
    }
    Invalidate();
    return true;
}

bool ATextEditView::Idle()
{
    // Just the active field blinks a caret; the others share the call without effect.
    if (fActive && fEdit) {
        WindowPortScope scope(GetWindowPort());
        TbTextEditBlinkCaret(fEdit);
    }
    return true;
}

bool ATextEditView::HitTest(TbPoint point)
{
    // Narrower than the base's test: a text field that cannot take the focus does not take clicks
    // either.
    return fEnabled && fVisible && fFocusable && TbPointInRect(point, fBounds);
}

void ATextEditView::SetEnabled(bool on, bool redraw)
{
    // An active field that is being disabled first passes the focus on, so that keys do not keep
    // going to it. The test of fEnabled limits this to the moment of change.
    if (fActive && !on && fEnabled && fOwner)
        fOwner->FocusNext();
    fEnabled = on ? 1 : 0;
    if (redraw)
        Invalidate();
}

void ATextEditView::FocusChanged(bool on)
{
    // The focus switches the caret of the active field only; SetActive has its own calls for the
    // change of the active one.
    if (!fActive || !fEdit)
        return;
    if (on)
        TbTextEditFocusOn(fEdit);
    else
        TbTextEditFocusOff(fEdit);
}

void ATextEditView::SetActive(bool on)
{
    fActive = on ? 1 : 0;
    if (!fEdit)
        return;
    if (!on) {
        TbTextEditFocusOff(fEdit);
        return;
    }
    TbTextEditFocusOn(fEdit);
    // A field that becomes active has its whole text selected, so that typing replaces it. The end
    // of 32000 stands for the end of the text, as in SelectAll.
    TbTextEditSelectRange(fEdit, 0, 32000);
}

void ATextEditView::SetBounds(const TbRect& rect, bool redraw)
{
    if (TbRectEqual(rect, fBounds))
        return;
    // The edit record keeps its own two rectangles, which must follow the item's bounds or the
    // text would be laid out in the old place.
    if (fEdit)
        TbTextEditSetRects(fEdit, rect, rect);
    AView::SetBounds(rect, redraw);
}

void ATextEditView::SetText(ConstStringPtr text)
{
    // Takes a Pascal string; null empties the field.
    if (fEdit)
        TbTextEditReplaceText(fEdit, text ? text + 1 : nullptr, text ? text[0] : 0);
    Invalidate();
}

bool ATextEditView::Cut()
{
    TbTextEditCutToClipboard(fEdit);
    // The selection is gone from the text, so the field has to be redrawn; Copy changes nothing
    // and asks for no redraw.
    Invalidate();
    return true;
}

bool ATextEditView::Copy()
{
    TbTextEditCopyToClipboard(fEdit);
    return true;
}

bool ATextEditView::Paste()
{
    if (fEdit)
        TbTextEditPaste(fEdit);
    Invalidate();
    return true;
}

bool ATextEditView::Clear()
{
    if (fEdit)
        TbTextEditDeleteSelection(fEdit);
    Invalidate();
    return true;
}

bool ATextEditView::SelectAll()
{
    if (fEdit)
        TbTextEditSelectRange(fEdit, 0, 32000);
    Invalidate();
    return true;
}

OSType ATextEditView::AcceptDrag(TbPoint point, int16_t modifiers, void* region, void* drag)
{
    (void)point;
    (void)modifiers;
    (void)region;
    (void)drag;
    // Text is accepted anywhere in the field; the point does not matter.
    return "text"_os;
}

int32_t ATextEditView::ReceiveDrop(AView* source, TbPoint point, const void* data, int32_t length, OSType type)
{
    (void)source;
    (void)point;
    // Dropped text replaces the current selection, and the drop point plays no part. Other kinds
    // and empty data are ignored.
    if (type == "text"_os && length > 0 && data && fEdit) {
        TbTextEditDeleteSelection(fEdit);
        TbTextEditInsertAtSelection(fEdit, data, length);
        Invalidate();
    }
    return 0;
}

void ATextEditView::AdjustCursor(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    if (const TbCursor* cursor = TbCursorGet(1))
        TbCursorSet(cursor);
}

// --- Pictures, icons and shapes ------------------------------------------------------

bool AIconView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)extra;
    // The item's data carries the resource number in its first two bytes; without it the number is
    // 0.
    fNumber = NumberIn(data);
    return true;
}

void AIconView::SetResourceNumber(int16_t number)
{
    fNumber = number;
    Invalidate();
}

void AIconView::DrawContent()
{
    PortStateKeeper keep;
    TbBackColorSet(kLightGrey);
    TbForeColorSet(kBlack);
    // The layer's own icon first, then the colour icon resource, then the plain one.
    if (TbOrd866(fBounds, fNumber))
        return;
    // Loaded for this one drawing and disposed of right after it, so the item holds no icon
    // between drawings.
    if (TbColorIcon* color = TbIconLoadColor(fNumber)) {
        TbIconPlotColor(fBounds, color);
        TbIconDisposeColor(color);
        return;
    }
    // An 'ICON' is 32 rows of 4 bytes, 128 in all; a shorter resource is not read.
    if (Handle icon = TbResourceGet("ICON"_os, fNumber); icon && *icon && TbHandleGetSize(icon) >= 128) {
        const auto* bits = reinterpret_cast<const uint8_t*>(*icon);
        for (int row = 0; row < 32; ++row)
            for (int col = 0; col < 32; ++col)
                if (bits[row * 4 + col / 8] & (0x80 >> (col % 8))) {
                    // The leftmost pixel is a byte's highest bit: row 1, column 9 is byte 1 * 4 +
                    // 1 = 5, mask 0x40. Each set bit is painted as one black pixel from the top
                    // left corner, without scaling to the bounds.
                    const int16_t h = int16_t(fBounds.left + col), v = int16_t(fBounds.top + row);
                    TbRectPaint(TbRect { v, h, int16_t(v + 1), int16_t(h + 1) });
                }
    }
}

bool APictureView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)extra;
    fNumber = NumberIn(data);
    return true;
}

void APictureView::SetResourceNumber(int16_t number)
{
    fNumber = number;
    Invalidate();
}

void APictureView::DrawContent()
{
    PortStateKeeper keep;
    TbBackColorSet(kLightGrey);
    TbForeColorSet(kBlack);
    // A number without a picture draws nothing and leaves the area as it is.
    if (Handle picture = TbPictureLoad(fNumber))
        TbPictureDraw(picture, fBounds);
}

namespace {

void Line(int16_t h1, int16_t v1, int16_t h2, int16_t v2)
{
    TbPenSetLocation(h1, v1);
    TbLineDrawToPoint(h2, v2);
}

} // namespace

void AFrameView::DrawContent()
{
    PortStateKeeper keep;
    TbPenReset();
    const TbRect& b = fBounds;
    // Etched: a white frame one pixel in, the dark frame over it less its bottom and
    // right pixel.
    TbForeColorSet(kWhite);
    Line(int16_t(b.left + 1), int16_t(b.bottom - 2), int16_t(b.left + 1), int16_t(b.top + 1));
    TbLineDrawToPoint(int16_t(b.right - 2), int16_t(b.top + 1));
    Line(b.left, int16_t(b.bottom - 1), int16_t(b.right - 1), int16_t(b.bottom - 1));
    TbLineDrawToPoint(int16_t(b.right - 1), b.top);
    // Comes last, over the white. With bounds 0, 0, 20, 30 the dark frame covers rows 0 to 18 and
    // columns 0 to 28, so white remains in row 19 and column 29 and just inside the dark top and
    // left.
    TbForeColorSet(kDarkGrey);
    TbRectFrame(TbRect { b.top, b.left, int16_t(b.bottom - 1), int16_t(b.right - 1) });
}

void ALineView::DrawContent()
{
    PortStateKeeper keep;
    TbPenReset();
    TbPenSetSize(1, 1);
    TbForeColorSet(kDarkGrey);
    // The longer side gives the direction, and a square counts as vertical. The line runs along
    // the top or left edge of the bounds, whatever their thickness.
    const bool horizontal = fBounds.bottom - fBounds.top < fBounds.right - fBounds.left;
    // The end is one less than the edge because a line also paints the pixel it ends on.
    if (horizontal)
        Line(fBounds.left, fBounds.top, int16_t(fBounds.right - 1), fBounds.top);
    else
        Line(fBounds.left, fBounds.top, fBounds.left, int16_t(fBounds.bottom - 1));
    // Looks with raised edges put a white line right below (or beside) it.
    if (LookDrawsWindowBackgrounds()) {
        TbForeColorSet(kWhite);
        if (horizontal)
            Line(fBounds.left, int16_t(fBounds.top + 1), int16_t(fBounds.right - 1), int16_t(fBounds.top + 1));
        else
            Line(int16_t(fBounds.left + 1), fBounds.top, int16_t(fBounds.left + 1), int16_t(fBounds.bottom - 1));
    }
}

ARectView::ARectView() : AShapeView("ARectView", "eRec"_os), fFill(LookWindowBackground()) {}

void ARectView::DrawContent()
{
    PortStateKeeper keep;
    TbForeColorSet(kBlack);
    TbBackColorSet(fFill);
    TbRect inner = fBounds;
    // One pixel is left free around the filled inside for the edge.
    TbRectInset(&inner, 1, 1);
    DrawInterfaceObject(inner, nullptr, nullptr);
    // Top and bottom are the same value here, so this frame lies along the item's last row.
    DrawLookFrame(TbRect { int16_t(fBounds.bottom - 1), fBounds.left, int16_t(fBounds.bottom - 1), fBounds.right }, 1, 4);
}

void APopUpMenuView::DrawContent()
{
    PortStateKeeper keep;
    TbBackColorSet(kWhite);
    TbRectErase(fBounds);
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbRectFrame(fBounds);
}

void AListView::DrawContent()
{
    PortStateKeeper keep;
    TbBackColorSet(kWhite);
    TbRectErase(fBounds);
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbRectFrame(fBounds);
}

// --- List items ----------------------------------------------------------------------

namespace {
// Half a second in ticks of a sixtieth: a press held longer starts a drag even if the mouse has
// not moved.
constexpr uint32_t kDragHoldTicks = 30;
}

AItemListView::AItemListView() : AListView("AItemListView", "List"_os)
{
    fFocusable = 1;
    fBorder = kItemBorder3D;
}

AItemListView::~AItemListView()
{
    // The window's end may have freed the bar already (the holder slot is then null).
    TbControl* bar = fScrollBar;
    // The bar is taken out of the holder slot and out of the list before the list is disposed of,
    // so that it is freed once, at the end, and does not write into this item.
    if (bar)
        bar->holder = nullptr;
    fList.scrollBar = nullptr;
    DisposeList(&fList);
    fScrollBar = nullptr;
    if (bar)
        TbControlDispose(bar);
}

bool AItemListView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)data;
    (void)extra;
    InitListContext(&fList, 0, 31);
    fList.inDialog = 0;
    fList.active = 1;
    fList.boundsRect = fBounds;
    fList.foreColor = 0;
    fList.backColor = 0xFFFFFF;
    // No scroll bar is passed the first time; the one the list then has is taken over below. Later
    // calls hand that same bar back in.
    SetupList(&fList, 0, nullptr, GetWindowPort(), -1, nullptr);
    // The list settles its own height, and the item takes it over so that its bounds and the
    // list's view end on the same row.
    fBounds.bottom = fList.viewRect.bottom;
    fScrollBar = fList.scrollBar;
    if (fScrollBar)
        fScrollBar->holder = &fScrollBar;
    return IsLiveList(&fList);
}

void AItemListView::DrawContent()
{
    PortStateKeeper keep;
    // Pending changes are worked in first, so that the lines and the scroll bar drawn here agree.
    UpdateListIfNeeded(&fList);
    DrawList(&fList);
    if (fScrollBar)
        TbControlDrawInPort(fScrollBar, TbPortCurrent());
}

// Moves the item, sets the list up again in the new bounds with its existing bar, then moves the
// bar. The bar's place is worked out after SetupList because that may change the bottom edge.
void AItemListView::SetBounds(const TbRect& rect, bool redraw)
{
    AView::SetBounds(rect, redraw);
    fList.boundsRect = fBounds;
    fList.scrollBar = fScrollBar;
    SetupList(&fList, 0, fScrollBar, GetWindowPort(), -1, nullptr);
    fBounds.bottom = fList.viewRect.bottom;
    if (fScrollBar) {
        const TbRect place { fBounds.top, int16_t(fBounds.right - kItemScrollerWidth), fBounds.bottom, fBounds.right };
        const TbRect& now = fScrollBar->rect;
        // The bar is hidden and moved only when its place really changes, which spares it a
        // flicker on calls that keep it where it is.
        if (now.top != place.top || now.left != place.left || now.bottom != place.bottom || now.right != place.right) {
            const bool shown = fScrollBar->visible;
            TbControlSetVisible(fScrollBar, false);
            TbControlMove(fScrollBar, place.left, place.top);
            TbControlResize(fScrollBar, int16_t(place.right - place.left), int16_t(place.bottom - place.top));
            if (shown)
                TbControlSetVisible(fScrollBar, true);
        }
    }
    UpdateListScrollBar(&fList);
}

int16_t AItemListView::LineAtPoint(TbPoint point, TbRect* cell)
{
    if (!IsLiveList(&fList) || !TbPointInRect(point, fList.linesRect))
        return -1;
    UpdateListIfNeeded(&fList);
    const int16_t lh = ListLineHeight(&fList);
    // Lines count from 1. With the lines starting at 100, a line height of 12 and 5 lines scrolled
    // away, a point at 130 gives 30 / 12 + 5 + 1 = 8.
    const int32_t line = (point.v - fList.linesRect.top) / lh + fList.scrollOffset + 1;
    // The empty space under the last line is no line.
    if (line < 1 || line > fList.lineCount)
        return -1;
    if (cell)
        GetListLineRect(&fList, int16_t(line), cell, nullptr);
    return int16_t(line);
}

ListItemHandle AItemListView::GetListItem(int16_t line) { return ItemAtLine(&fList, line); }

ListItemHandle AItemListView::GetSelectedItem() { return GetSelectedListItem(&fList); }

// Works in pending changes, then sets the list up again in the item's present bounds and brings
// the bar's range up to date.
void AItemListView::RefreshList()
{
    UpdateListIfNeeded(&fList);
    fList.boundsRect = fBounds;
    fList.scrollBar = fScrollBar;
    SetupList(&fList, 0, fScrollBar, GetWindowPort(), -1, nullptr);
    UpdateListScrollBar(&fList);
}

void AItemListView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    if (mouseUp || !IsLiveList(&fList))
        return;
    TbEventRecord event {};
    // Starts from the handler's last event to keep its other fields, then overwrites kind, place,
    // modifiers and time. Without a handler the rest stays zero.
    if (fOwner && fOwner->EventHandler())
        event = fOwner->EventHandler()->LastEvent();
    event.what = kEventMouseDown;
    event.where = point; // the list reads local points
    event.modifiers = uint16_t(modifiers);
    const uint32_t now = TbTicksGet();
    event.when = now;

    TbPort* saved = FocusPort();
    fList.lastEditedLine = 0;
    int16_t itemHit = 0;
    ListClick(&fList, event, &itemHit);
    // Looked up after the list has handled the click, so it refers to the lines as they are now,
    // after any opening or closing of a sublist.
    const int16_t line = LineAtPoint(point, nullptr);

    if (fDragEnabled) {
        // A press on no line cannot start a drag, but it is remembered, so that a following click
        // on a line does not count as the second of a pair.
        if (line < 1) {
            fLastClickLine = line;
            fLastClickTime = now;
            TbPortSetCurrent(saved);
            return;
        }
        while (TbButtonStillDown()) {
            TbPoint mouse {};
            TbMouseGetLocal(&mouse);
            // A drag begins when the button is held for more than kDragHoldTicks or the mouse
            // leaves the pressed point. A release before that ends the loop, and the click goes on
            // to the double-click test.
            if (TbTicksGet() - now > kDragHoldTicks || mouse.h != point.h || mouse.v != point.v) {
                std::vector<ResType> kinds;
                // The item adds the kinds it can deliver and notes the dragged line; the event
                // handler then runs the drag with this item as the source.
                BeginDrag(point, &kinds);
                if (fOwner && fOwner->EventHandler())
                    fOwner->EventHandler()->BeginDrag(kinds, intptr_t(this));
                fLastClickLine = line;
                fLastClickTime = now;
                TbPortSetCurrent(saved);
                return;
            }
        }
    }

    // A second click on the same line within the system's double-click time. The unsigned
    // difference stays right when the tick count wraps.
    if (line > 0 && line == fLastClickLine && now - fLastClickTime <= TbDoubleClickTime()) {
        ListItemHandle item = GetListItem(line);
        const bool editing = fList.editor != nullptr;
        const bool edits = item && (*item)->editable && fList.dblClickEdits && fList.editAllowed;
        const bool toggles = item && SublistOf(item) != nullptr && fList.dblClickToggles;
        // The list has its own uses for a double click, editing a line or opening its sublist;
        // DoubleClick is called when neither applies.
        if (!editing && !edits && !toggles)
            DoubleClick(point, modifiers);
    }
    fLastClickLine = line;
    fLastClickTime = now;
    TbPortSetCurrent(saved);
}

void AItemListView::BeginDrag(TbPoint point, void* drag)
{
    // The untyped argument is the list of kinds that Click passes; null is allowed and adds
    // nothing.
    if (drag)
        static_cast<std::vector<ResType>*>(drag)->push_back("text"_os);
    // Remembered because the data is asked for later, when the mouse is elsewhere.
    fDraggedLine = LineAtPoint(point, nullptr);
}

bool AItemListView::GetDragData(OSType type, void** buffer, int32_t* length)
{
    if (type != "text"_os || !buffer || !length)
        return false;
    ListItemHandle item = GetListItem(fDraggedLine);
    if (!item)
        return false;
    Str255 text {};
    GetListItemText(item, text);
    // At least one byte is allocated, so an empty line still gives a real block, with length 0.
    // The receiver gives it back through ReleaseDragData.
    Ptr block = TbPtrNew(text[0] > 0 ? text[0] : 1);
    if (!block)
        return false;
    std::memcpy(block, text + 1, text[0]);
    *buffer = block;
    *length = text[0];
    return true;
}

void AItemListView::ReleaseDragData(OSType type, void* data)
{
    if (type == "text"_os && data)
        TbPtrDispose(static_cast<Ptr>(data));
}

bool AItemListView::KeyDown(int16_t character, int16_t modifiers)
{
    TbEventRecord event {};
    if (fOwner && fOwner->EventHandler())
        event = fOwner->EventHandler()->LastEvent();
    // The list reads a key from an event record. If the last event was no key press, for example
    // when the method is called directly, one is made up from the character.
    if (event.what != kEventKeyDown && event.what != kEventAutoKey) {
        event.what = kEventKeyDown;
        event.message = uint32_t(uint8_t(character));
        event.modifiers = uint16_t(modifiers);
    }
    TbPort* saved = FocusPort();
    bool changed = false;
    const bool used = ListKey(&fList, event, &changed);
    TbPortSetCurrent(saved);
    return used;
}

void AItemListView::ClearItems()
{
    ClearList(&fList);
    UpdateListIfNeeded(&fList);
    // The emptied list is set up again with the same bar, and the bar's range is then brought down
    // to the empty list.
    fList.scrollBar = fScrollBar;
    SetupList(&fList, 0, fScrollBar, GetWindowPort(), -1, nullptr);
    UpdateListScrollBar(&fList);
    Invalidate();
}

namespace {
// The living tree list items, entered by the constructor and removed by the destructor. The
// pointers are not owned; OfListObject searches them.
std::vector<ATreeListView*>& LiveTreeLists()
{
    static std::vector<ATreeListView*> lists;
    return lists;
}
}

ATreeListView::ATreeListView(bool showHeader) : AListView("ATreeListView", "LsTV"_os), header(showHeader)
{
    fFocusable = 1;
    fCursorTracking = 1;
    fBorder = kItemBorder3D;
    LiveTreeLists().push_back(this);
}

ATreeListView::~ATreeListView()
{
    // Left before the list object is disposed of, so that OfListObject no longer finds this item
    // during the disposal.
    auto& lists = LiveTreeLists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    DisposeTreeView(fListObject);
}

// Finds the item that holds a list object by a search through the living ones; null when none
// does.
ATreeListView* ATreeListView::OfListObject(const ATreeView* view)
{
    if (!view)
        return nullptr;
    for (ATreeListView* list : LiveTreeLists())
        if (list->fListObject == view)
            return list;
    return nullptr;
}

// The item owns its list object: the former one is disposed of, unless the same one is set again.
void ATreeListView::SetListObject(ATreeView* view)
{
    if (view != fListObject)
        DisposeTreeView(fListObject);
    fListObject = view;
}

// Without a header this is an empty rectangle at the top left, so callers can use it either way.
TbRect ATreeListView::HeaderRect() const
{
    if (!header)
        return TbRect { fBounds.top, fBounds.left, fBounds.top, fBounds.left };
    return TbRect { fBounds.top, fBounds.left, int16_t(fBounds.top + fHeaderHeight), fBounds.right };
}

TbRect ATreeListView::ListRect() const
{
    TbRect r = fBounds;
    // One row is left between header and list: with the top at 10 and a header of 18 the list
    // starts at 29.
    if (header)
        r.top = int16_t(fBounds.top + fHeaderHeight + 1);
    return r;
}

bool ATreeListView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)data;
    (void)extra;
    TbPort* saved = FocusPort();
    TbTextSetMode(kTbSrcOr);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // One line of the window's current font and 4 pixels more. ListRect uses it, so it has to be
    // known before the list object is made.
    fHeaderHeight = int16_t(info.ascent + info.descent + info.leading + 4);
    TbPortSetCurrent(saved);
    // Allows Create to run again on an item that already has a list object.
    DisposeTreeView(fListObject);
    // Reads referenceValues and callback, which therefore have to be filled in before the item is
    // installed. Without a list object Create fails, and so does Install.
    fListObject = NewTreeView(int16_t(referenceValues[0]), uint8_t(referenceValues[1]), callback, 0, ListRect(), GetWindowPort());
    return fListObject != nullptr;
}

// A subclass writes its titles here. DrawContent passes buffers of 64 bytes, so a title may have
// at most 63 characters behind its length byte.
void ATreeListView::GetHeaderTitles(StringPtr first, StringPtr second)
{
    if (first)
        first[0] = 0;
    if (second)
        second[0] = 0;
}

void ATreeListView::DrawContent()
{
    TbPort* port = TbPortCurrent();
    const TbRect head = HeaderRect();
    TbRect seen {};
    // A header outside the port's rectangle is skipped, as is the list further down.
    const bool headerSeen = header && port && TbRectIntersect(head, port->portRect, &seen);
    if (headerSeen) {
        PortStateKeeper keep;
        appearance::VIObj face;
        face.SetKind(1, true);
        face.SetBounds(head);
        face.Record().foreColor = -1;
        face.Record().backColor = -2;
        face.Record().flags |= appearance::kVIEnabled;
        face.Draw();
        UseItemFont();
        TbTextSetMode(kTbSrcOr);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        uint8_t titles[2][64] = {};
        GetHeaderTitles(titles[0], titles[1]);
        // These values stand when there is no list object: the first column takes the whole header
        // and the second has no width, so its title is skipped.
        int16_t textLeft = head.left, divider = head.right, secondLeft = head.right, right = head.right;
        if (fListObject)
            fListObject->GetColumnEdges(&textLeft, &divider, &secondLeft, &right);
        const int16_t lefts[2] = { textLeft, secondLeft };
        const int16_t rights[2] = { divider, right };
        TbForeColorSet(fEnabled ? kBlack : kDimmed);
        for (int i = 0; i < 2; ++i) {
            const int16_t count = std::min<int16_t>(titles[i][0], 63);
            if (count == 0 || rights[i] <= lefts[i])
                continue;
            // Cut to the column: the clip is given back afterwards.
            TbRgnHandle clip = TbRegionNew();
            TbClipGetRegion(clip);
            TbClipSetRect(TbRect { head.top, lefts[i], head.bottom, rights[i] });
            TbPenSetLocation(lefts[i], int16_t(head.bottom - 2 - info.descent));
            TbTextDrawBytes(reinterpret_cast<const char*>(titles[i] + 1), 0, count);
            TbClipSetRegion(clip);
            TbRegionDispose(clip);
        }
    }
    const TbRect list = ListRect();
    if (fListObject && (!port || TbRectIntersect(list, port->portRect, &seen)))
        fListObject->Draw();
}

void ATreeListView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    if (mouseUp)
        return;
    // A click with Control goes to the context click and neither selects nor drags.
    if (modifiers & kModifierControl) {
        ContextClick(point);
        return;
    }
    if (!fListObject || !TbPointInRect(point, ListRect()))
        return;
    bool dragAsked = false;
    // The list object handles the press itself and reports two things: a double click through its
    // result, a wish to drag through the flag. The double click goes first, so one press does not
    // cause both.
    const bool doubleClick = fListObject->Click(point, uint16_t(modifiers), &dragAsked);
    if (doubleClick) {
        DoubleClick(point, modifiers);
    } else if (dragAsked && dragEnabled && fOwner && fOwner->EventHandler()) {
        std::vector<ResType> kinds;
        BeginDrag(point, &kinds);
        fOwner->EventHandler()->BeginDrag(kinds, intptr_t(this));
    }
}

bool ATreeListView::DoubleClick(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    // Posted as message 2 with the selected line and the list object. With nothing selected, the
    // double click is taken without a message.
    const int32_t line = GetSelectedLine();
    if (line != -1 && fOwner)
        fOwner->PostMessage(this, 2, line, intptr_t(fListObject));
    return true;
}

// The border runs around the list alone and leaves the header outside.
void ATreeListView::DrawBorder() { DrawBorderAround(ListRect(), VScrollBarWidth()); }

int32_t ATreeListView::ReportColumnPosition()
{
    const int32_t width = fBounds.right - fBounds.left;
    if (!fListObject || width <= 0)
        return 0;
    int16_t textLeft = 0, divider = 0, secondLeft = 0, right = 0;
    fListObject->GetColumnEdges(&textLeft, &divider, &secondLeft, &right);
    // The divider as a percentage of the item's width: at 130, with left 10 and width 240, this is
    // 120 * 100 / 240 = 50. The clamp keeps a divider outside the bounds within 0 to 100.
    return std::clamp<int32_t>((divider - fBounds.left) * 100 / width, 0, 100);
}

bool ATreeListView::GetLineText(int32_t* line, int16_t relation, StringPtr text, int16_t maxLength)
{
    if (text)
        text[0] = 0;
    if (!fListObject || !line)
        return false;
    // The caller's line is the starting point, and the found line replaces it only on success, so
    // that a walk along one relation can repeat the call until it answers false.
    const int32_t next = fListObject->GetRelatedItem(*line, relation);
    if (next < 0)
        return false;
    uint8_t label[256] = {};
    TreeItemDesc desc;
    desc.label = label + 1;
    if (!fListObject->GetItem(next, &desc))
        return false;
    *line = next;
    if (text && maxLength > 0) {
        // One byte of maxLength goes to the length byte: a buffer of 64 takes 63 characters, and
        // longer labels are cut.
        const int32_t n = std::clamp<int32_t>(desc.labelLength, 0, std::min<int32_t>(maxLength - 1, 255));
        text[0] = uint8_t(n);
        std::memcpy(text + 1, label + 1, size_t(n));
    }
    return true;
}

int32_t ATreeListView::GetSelectedLine()
{
    // The relation is asked from line -1, which stands for no starting line; -1 comes back when
    // there is no list object.
    return fListObject ? fListObject->GetRelatedItem(-1, kTreeSelected) : -1;
}

bool ATreeListView::DoEditMessage(int32_t code, int32_t a, int32_t b)
{
    (void)a;
    (void)b;
    int16_t command = -1;
    // Translates the message codes to the list object's command numbers. The last two cross over:
    // -6 is command 3 and -5 is command 4. Any other code is refused.
    switch (code) {
    case -2: command = 0; break;
    case -3: command = 1; break;
    case -4: command = 2; break;
    case -6: command = 3; break;
    case -5: command = 4; break;
    default: return false;
    }
    return fListObject && fListObject->EditCommand(command);
}

void ATreeListView::SetBounds(const TbRect& rect, bool redraw)
{
    if (rect.top == fBounds.top && rect.left == fBounds.left && rect.bottom == fBounds.bottom && rect.right == fBounds.right)
        return;
    AView::SetBounds(rect, redraw);
    // The list object has bounds of its own and does not follow the item by itself.
    if (fListObject)
        fListObject->SetBounds(ListRect());
}

void ATreeListView::AdjustCursor(TbPoint point, int16_t modifiers)
{
    if (!fListObject || !fListObject->AdjustCursor(point, uint16_t(modifiers)))
        TbCursorSet(&TbCursorArrow());
}

bool ATreeListView::Idle()
{
    if (fListObject) {
        if (fRefreshPending) {
            // Cleared before the work, so a new request made during it is kept for the next idle
            // call.
            fRefreshPending = 0;
            fListObject->SetBounds(ListRect());
            InvalidateRect(ListRect());
        }
        fListObject->Idle();
    }
    return true;
}

bool ATreeListView::KeyDown(int16_t character, int16_t modifiers)
{
    return fListObject && fListObject->HandleKey(character, uint16_t(modifiers));
}

void ATreeListView::Activate(bool on)
{
    if (fListObject)
        fListObject->Activate(on);
}

void ATreeListView::FocusChanged(bool on)
{
    // The list object knows one active state, so the window's activation and the focus both drive
    // it.
    if (fListObject)
        fListObject->Activate(on);
}

void ATreeListView::BeginDrag(TbPoint point, void* drag)
{
    if (drag)
        static_cast<std::vector<ResType>*>(drag)->push_back("text"_os);
    if (fListObject)
        fListObject->BeginDragOutline(point);
}

void ATreeListView::DrawDragOutline(TbPoint point, void* drag, bool on)
{
    (void)drag;
    if (fListObject && on)
        fListObject->MoveDragOutline(point);
}

void ATreeListView::EndDrag(void* context, intptr_t data)
{
    (void)context;
    (void)data;
    if (fListObject)
        fListObject->EndDragOutline();
}

bool ATreeListView::GetDragData(OSType type, void** buffer, int32_t* length)
{
    if ((type != "fldI"_os && type != "text"_os) || !buffer || !length)
        return false;
    *buffer = nullptr;
    *length = 0;
    // With nothing selected, or an item that cannot be read, the answer is still true, but with a
    // null buffer and length 0. A receiver has to check the buffer.
    const int32_t line = GetSelectedLine();
    if (line == -1 || !fListObject)
        return true;
    uint8_t label[256] = {};
    TreeItemDesc desc;
    // Takes the bare characters without a length byte; the length comes back in desc.labelLength.
    desc.label = label;
    if (!fListObject->GetItem(line, &desc))
        return true;
    // This kind carries the selected item's 4-byte user value; "text" carries its label.
    if (type == "fldI"_os) {
        Ptr block = TbPtrNew(4);
        if (!block)
            return false;
        std::memcpy(block, &desc.userValue, 4);
        *buffer = block;
        *length = 4;
        return true;
    }
    Ptr block = TbPtrNew(80);
    if (!block)
        return false;
    // Cut to the 80 bytes of the block.
    const int32_t count = std::clamp<int32_t>(desc.labelLength, 0, 80);
    std::memcpy(block, label, size_t(count));
    *buffer = block;
    *length = count;
    return true;
}

void ATreeListView::ReleaseDragData(OSType type, void* data)
{
    if ((type == "fldI"_os || type == "text"_os) && data)
        TbPtrDispose(static_cast<Ptr>(data));
}

void ATreeListView::InvalidateHeader()
{
    if (header)
        InvalidateRect(HeaderRect());
}

// Under 20 pixels either way, Draw wipes the area and does not draw the list.
bool ATreeListView::IsDrawable() { return fBounds.bottom - fBounds.top >= 20 && fBounds.right - fBounds.left >= 20; }

// --- Splitters -----------------------------------------------------------------------

ASliderView::ASliderView() : AView("ASliderView", "eSEP"_os) { SetCursorTracking(true); }

// Makes the bar 5 pixels thick across its longer side: 200 wide and 8 high becomes 200 by 5. The
// direction is decided anew on each call, so new bounds of another shape turn the splitter.
TbRect ASliderView::Fitted(const TbRect& rect)
{
    TbRect r = rect;
    fHorizontal = r.bottom - r.top < r.right - r.left ? 1 : 0;
    if (fHorizontal)
        r.bottom = int16_t(r.top + 5);
    else
        r.right = int16_t(r.left + 5);
    return r;
}

bool ASliderView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)data;
    (void)extra;
    fBounds = Fitted(fBounds);
    if (TbWindow* w = GetWindowPort())
        fLimit = w->port.portRect;
    return true;
}

void ASliderView::SetBounds(const TbRect& rect, bool redraw) { AView::SetBounds(Fitted(rect), redraw); }

void ASliderView::AdjustCursor(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    if (const TbCursor* cursor = TbCursorGet(fHorizontal ? 352 : 500))
        TbCursorSet(cursor);
    else
        TbCursorSet(&TbCursorArrow());
}

void ASliderView::DrawContent()
{
    PortStateKeeper keep;
    DrawInterfaceObject(fBounds, nullptr, nullptr);
    IObjDrawRequest separator;
    separator.kind = kIObjFrame;
    // A rectangle without height or width, so that the frame comes out as one line along the top
    // or left edge.
    const TbRect edge = fHorizontal ? TbRect { fBounds.top, fBounds.left, fBounds.top, fBounds.right }
                                    : TbRect { fBounds.top, fBounds.left, fBounds.bottom, fBounds.left };
    separator.SetRect(edge);
    separator.fore = -1;
    separator.back = -2;
    DrawIObj(separator);
}

// Follows the mouse in its own loop until the button is released, moving a grey ghost of the bar.
// Then the new place is set, and the owner lays out and draws its items anew.
void ASliderView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    (void)point;
    (void)modifiers;
    if (mouseUp)
        return;
    TbWindow* window = GetWindowPort();
    // Covers a splitter that had no window, or an empty one, when it was created.
    if (TbRectIsEmpty(fLimit) && window)
        fLimit = window->port.portRect;
    TbRect limit = fLimit;
    if (fHorizontal) {
        // The bar keeps 5 pixels away from both ends of the limit.
        limit.top = int16_t(limit.top + 5);
        limit.bottom = int16_t(limit.bottom - 5);
    } else {
        limit.left = int16_t(limit.left + 5);
        limit.right = int16_t(limit.right - 5);
    }
    TbPoint mouse {};
    // The button is already up again, so nothing has been drawn and nothing needs undoing.
    if (!ReadMouseAndButtonAt(window ? &window->port : nullptr, &mouse))
        return;
    PortStateKeeper keep;
    TbPenReset();
    TbPenSetSize(1, 1);
    TbPenSetPattern(kTbPatGray);
    TbPenSetMode(kTbPatXor);
    TbRect ghost = fBounds;
    // In exclusive-or mode a second painting at the same place removes the first. Each painting of
    // the ghost therefore has its counterpart: before a move, and once more after the loop.
    TbRectPaint(ghost);
    // The bar follows the mouse along its axis and stays inside the limit.
    const TbPoint start = mouse;
    const int32_t low = fHorizontal ? limit.top : limit.left;
    const int32_t thickness = fHorizontal ? fBounds.bottom - fBounds.top : fBounds.right - fBounds.left;
    // The lowest place is also the least upper bound, so the clamp below stays valid when the
    // limit is too small for the bar.
    const int32_t high = std::max<int32_t>(low, (fHorizontal ? limit.bottom : limit.right) - thickness);
    const int32_t origin = fHorizontal ? fBounds.top : fBounds.left;
    while (ReadMouseAndButtonAt(window ? &window->port : nullptr, &mouse)) {
        const int32_t moved = fHorizontal ? mouse.v - start.v : mouse.h - start.h;
        // With a range of 5 to 290 and the bar at 100, a mouse 250 further on asks for 350 and
        // gets 290.
        const int32_t at = std::clamp<int32_t>(origin + moved, low, high);
        const int32_t now = fHorizontal ? ghost.top : ghost.left;
        if (at != now) {
            TbRectPaint(ghost);
            if (fHorizontal)
                TbRectOffset(&ghost, 0, int16_t(at - now));
            else
                TbRectOffset(&ghost, int16_t(at - now), 0);
            TbRectPaint(ghost);
        }
        // Lets the program's other processes run while the button is held.
        YieldIfSliceOver();
    }
    TbRectPaint(ghost);
    TbPenReset();
    // No redraw is asked for here, since DrawItems follows. The bounds have to be set before
    // Layout, which places the items by them.
    SetBounds(ghost, false);
    if (fOwner) {
        fOwner->Layout();
        fOwner->DrawItems();
    }
}

// --- Picture buttons -------------------------------------------------------------------

APixButtonView::APixButtonView() : AView("APixButtonView", "Pixb"_os) { SetCursorTracking(true); }

APixButtonView::APixButtonView(int16_t icon, int16_t command, int16_t tipList, int16_t tipIndex)
    : APixButtonView()
{
    fCommand = command;
    fTipList = tipList;
    fTipIndex = tipIndex;
    // Icon 0 means none, and the button then shows an empty face.
    if (icon != 0)
        SetIcon(icon);
}

APixButtonView::~APixButtonView()
{
    delete fIcon;
    if (fTitle)
        TbHandleDispose(fTitle);
}

void APixButtonView::SetIcon(int16_t number)
{
    // The button owns its icon, so the former one goes before the new one is made.
    delete fIcon;
    fIcon = new appearance::AIcon(number);
    fIconNumber = number;
}

void APixButtonView::GetFaceSize(int16_t* height, int16_t* width)
{
    *height = 22;
    *width = 22;
}

void APixButtonView::FitRectangle(TbRect* rect)
{
    int16_t height = 0, width = 0;
    GetFaceSize(&height, &width);
    rect->bottom = int16_t(rect->top + height);
    // A titled button keeps the given width, because the title stands to the right of the face.
    // Without a title the button is just as wide as its face.
    if (!fTitle)
        rect->right = int16_t(rect->left + width);
}

bool APixButtonView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)extra;
    // A title makes more than a label: a titled button keeps an on or off value and stays down
    // while it is on. The title is stored with its length byte. If there is no memory for it, the
    // button acts as one without a title.
    if (data && data[0]) {
        fTitle = TbHandleNew(int32_t(data[0]) + 1);
        if (fTitle)
            std::memcpy(*fTitle, data, size_t(data[0]) + 1);
    }
    FitRectangle(&fBounds);
    return true;
}

void APixButtonView::SetBounds(const TbRect& rect, bool redraw)
{
    TbRect r = rect;
    FitRectangle(&r);
    AView::SetBounds(r, redraw);
}

void APixButtonView::SetValue(int32_t value)
{
    // Ignored by a button without a title, which has no lasting state.
    if (fTitle)
        fValue = value != 0 ? 1 : 0;
}

// The -1 also goes out with the command, so the owner can tell a plain push from a switch turned
// off.
int32_t APixButtonView::GetValue() { return fTitle ? fValue : -1; }

void APixButtonView::DrawIconIn(const TbRect& rect, bool dimmed)
{
    if (!fIcon)
        return;
    if (dimmed)
        fIcon->DrawTransformed(rect, true, true);
    else
        fIcon->Draw(rect, false, true);
}

namespace {

void FaceEdges(const TbRect& b, const RGBColor& topLeft, const RGBColor& bottomRight, bool raised)
{
    // The inner edges.
    TbForeColorSet(topLeft);
    Line(int16_t(b.left + 1), int16_t(b.bottom - 2), int16_t(b.left + 1), int16_t(b.top + 1));
    TbLineDrawToPoint(int16_t(b.right - 2), int16_t(b.top + 1));
    if (raised) {
        TbForeColorSet(bottomRight);
        Line(int16_t(b.left + 2), int16_t(b.bottom - 2), int16_t(b.right - 2), int16_t(b.bottom - 2));
        TbLineDrawToPoint(int16_t(b.right - 2), int16_t(b.top + 2));
    }
    // The outer edges, without the corner pixels.
    TbForeColorSet(kBlack);
    // The lines stop short of the corners, which rounds the face by one pixel.
    Line(int16_t(b.left + 1), b.top, int16_t(b.right - 2), b.top);
    Line(int16_t(b.left + 1), int16_t(b.bottom - 1), int16_t(b.right - 2), int16_t(b.bottom - 1));
    Line(b.left, int16_t(b.top + 1), b.left, int16_t(b.bottom - 2));
    Line(int16_t(b.right - 1), int16_t(b.top + 1), int16_t(b.right - 1), int16_t(b.bottom - 2));
}

TbRect FaceOf(const TbRect& bounds, int16_t height, int16_t width)
{
    return TbRect { bounds.top, bounds.left, int16_t(bounds.top + height), int16_t(bounds.left + width) };
}

} // namespace

// The face raised (light top and left, the icon in place) or pressed (dark edges, the
// icon a pixel down and right).
void APixButtonView::DrawPlainFace(bool raised, bool dimmed)
{
    int16_t height = 0, width = 0;
    GetFaceSize(&height, &width);
    const TbRect face = FaceOf(fBounds, height, width);
    PortStateKeeper keep;
    TbPenReset();
    TbRect inner = face;
    // The raised face has a second edge inside the black one on every side. The pressed one has it
    // at the top and left only, so its fill reaches one pixel further out and the edges are drawn
    // over it.
    const int16_t inset = raised ? 2 : 1;
    TbRectInset(&inner, inset, inset);
    TbBackColorSet(kLightGrey);
    TbRectErase(inner);
    FaceEdges(face, raised ? kWhite : kDarkGrey, kDarkGrey, raised);
    TbRect icon = face;
    // A face of 22 by 22 leaves 16 by 16 for the icon.
    TbRectInset(&icon, 3, 3);
    if (!raised)
        TbRectOffset(&icon, 1, 1);
    DrawIconIn(icon, dimmed);
}

void APixButtonView::DrawUp() { DrawPlainFace(true, !fEnabled); }

void APixButtonView::DrawDown() { DrawPlainFace(false, false); }

void APixButtonView::DrawContent()
{
    PortStateKeeper keep;
    TbPenReset();
    if (fTitle)
        DrawInterfaceObject(fBounds, nullptr, nullptr);
    // The disabled state goes first, so a titled button that is on but disabled does not show the
    // normal pressed face.
    if (!fEnabled)
        DrawDisabled();
    else if (fTitle && fValue == 1)
        DrawDown();
    else
        DrawUp();
    if (!fTitle || !*fTitle)
        return;
    int16_t height = 0, width = 0;
    GetFaceSize(&height, &width);
    TbTextSetFont(kItemDefaultFont);
    TbTextSetSize(kItemDefaultSize);
    TbTextSetStyle(0);
    TbTextSetMode(kTbSrcOr);
    TbForeColorSet(kBlack);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t line = int16_t(info.ascent + info.descent + info.leading);
    // The title is centred on the height of the bounds and starts 5 pixels right of the face.
    const int16_t top = int16_t(fBounds.top + (fBounds.bottom - fBounds.top - line) / 2);
    const int16_t left = int16_t(fBounds.left + width + 5);
    const uint8_t* title = reinterpret_cast<const uint8_t*>(*fTitle);
    const int16_t count = int16_t(title[0]);
    TbPenSetLocation(left, int16_t(top + info.ascent));
    TbTextDrawBytes(reinterpret_cast<const char*>(title + 1), 0, count);
}

// The press draws the face down and has the owner send mouse moves; MouseMoved then keeps
// fMouseState at 0 while the mouse is outside. At the release a state other than 0 means the mouse
// is still on the button, and only then does the command go out.
void APixButtonView::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    if (!mouseUp) {
        fMouseState = 2;
        if (fOwner)
            fOwner->SetMouseTracking(true);
        DrawFace(true);
        return;
    }
    if (fMouseState != 0) {
        // Drawn before Hit, so it shows the value Hit is about to set: a titled button that is off
        // goes down, one that is on comes up, and an untitled one comes up again.
        DrawFace(fTitle && fValue != 1);
        Hit(point, modifiers);
    }
    fMouseState = 0;
    if (fOwner) {
        fOwner->SetMouseTracking(false);
        fOwner->ClearTrackedItem();
    }
}

void APixButtonView::MouseMoved(TbPoint point)
{
    const uint8_t inside = TbPointInRect(point, fBounds) ? 1 : 0;
    // Redraws only when the mouse crosses the edge. A titled button that is on looks pressed both
    // inside and outside, so it is left alone.
    if ((inside != 0) != (fMouseState != 0) && (!fTitle || fValue == 0))
        DrawFace(inside != 0);
    fMouseState = inside;
}

// Called from mouse handling, outside the item's normal drawing, so it has to select the window's
// port itself.
void APixButtonView::DrawFace(bool down)
{
    TbPort* saved = FocusPort();
    if (down)
        DrawDown();
    else
        DrawUp();
    TbPortSetCurrent(saved);
}

bool APixButtonView::Hit(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    // Flipped for untitled buttons too, but those report -1 through GetValue.
    fValue = fValue ? 0 : 1;
    if (fOwner)
        fOwner->HandleCommand(fCommand, GetValue());
    return true;
}

// Does what a click does without the mouse; the redraw then shows the new value.
bool APixButtonView::Press(TbPoint point, int16_t modifiers)
{
    Hit(point, modifiers);
    Invalidate();
    return true;
}

void APixButtonView::AdjustCursor(TbPoint point, int16_t modifiers)
{
    (void)modifiers;
    TbCursorSet(&TbCursorArrow());
    if (fTipIndex <= 0)
        return;
    TbPoint global {};
    TbMouseGetGlobal(&global);
    const uint32_t now = TbTicksGet();
    // Any movement restarts the rest time, so the tip waits until the mouse has been still for
    // longer than kTipRestTicks. Screen coordinates are compared, so scrolling or moving the
    // content does not count as movement.
    if (global.h != fRestPoint.h || global.v != fRestPoint.v) {
        fRestPoint = global;
        fRestSince = now;
        return;
    }
    if (now - fRestSince <= kTipRestTicks || !TbPointInRect(point, fBounds))
        return;
    Str255 tip = {};
    GetIndexedString(tip, fTipList, fTipIndex);
    // An index without a text shows no tip.
    if (tip[0])
        ShowCommandTip(tip, fBounds, nullptr);
}

void APixButtonBG::GetFaceSize(int16_t* height, int16_t* width)
{
    *height = 23;
    *width = 21;
}

namespace {

void DrawButtonBackground(const TbRect& rect, int16_t state)
{
    appearance::VIObj background;
    background.SetKind(15, true);
    background.SetBounds(rect);
    background.Record().foreColor = -1;
    background.Record().backColor = -2;
    background.Record().flags |= appearance::kVIEnabled | appearance::kVIActive;
    background.hilite = state;
    background.Draw();
}

} // namespace

void APixButtonBG::DrawUp()
{
    PortStateKeeper keep;
    DrawButtonBackground(fBounds, 2);
    // The icon gets 19 by 18 pixels here; pressed, it starts one pixel further down and right,
    // which makes the face seem to sink.
    DrawIconIn(TbRect { int16_t(fBounds.top + 1), int16_t(fBounds.left + 1), int16_t(fBounds.top + 19),
                        int16_t(fBounds.left + 20) },
               !fEnabled);
}

void APixButtonBG::DrawDown()
{
    PortStateKeeper keep;
    DrawButtonBackground(fBounds, 1);
    DrawIconIn(TbRect { int16_t(fBounds.top + 2), int16_t(fBounds.left + 2), int16_t(fBounds.top + 20),
                        int16_t(fBounds.left + 20) },
               false);
}

// --- Interface objects of the look -------------------------------------------------------

AVI_View::AVI_View(uint8_t kind) : AView("AVI_View", "none"_os), fObject(new appearance::VIObj)
{
    // The item owns the object, and its kind is fixed here for the item's life.
    fObject->SetKind(kind, true);
}

AVI_View::~AVI_View() { delete fObject; }

bool AVI_View::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)extra;
    // Titles are cut to 63 characters, and null data gives an empty one.
    const uint8_t n = data ? std::min<uint8_t>(data[0], 63) : uint8_t(0);
    fTitle[0] = n;
    if (n)
        std::memcpy(fTitle + 1, data + 1, n);
    fObject->SetTitle(fTitle);
    fObject->SetBounds(fBounds);
    return true;
}

// Carries the item's font, enabled state and bounds over to the object. The object keeps copies,
// so this has to run before each drawing and each tracking, or it would use old ones.
void AVI_View::Prepare()
{
    appearance::VIStruct& r = fObject->Record();
    fObject->SetFont(kItemDefaultFont, kItemDefaultSize, 0);
    if (fEnabled)
        r.flags |= appearance::kVIEnabled | appearance::kVIActive;
    else
        r.flags &= uint8_t(~(appearance::kVIEnabled | appearance::kVIActive));
    fObject->SetBounds(fBounds);
}

void AVI_View::DrawContent()
{
    PortStateKeeper keep;
    Prepare();
    fObject->Draw();
}

void AVI_View::Click(TbPoint point, int16_t modifiers, bool mouseUp)
{
    if (mouseUp)
        return;
    if (fOwner)
        fOwner->ClearTrackedItem();
    Prepare();
    // The command goes out only when the tracking reports a hit.
    if (fObject->Track(point))
        Hit(point, modifiers);
}

bool AVI_View::Hit(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    if (fOwner)
        fOwner->HandleCommand(fCommand, GetValue());
    return true;
}

bool AVI_View::Press(TbPoint point, int16_t modifiers)
{
    // Switches between 0 and 1, so it suits objects whose value is one of these two.
    SetValue(1 - GetValue());
    Hit(point, modifiers);
    Invalidate();
    return true;
}

// Changes the record without asking for a redraw; Press does that itself.
void AVI_View::SetValue(int32_t value) { fObject->Record().value = value; }

int32_t AVI_View::GetValue() { return int32_t(fObject->Record().value); }

// --- By class name -------------------------------------------------------------------

AView* NewViewOfClass(const std::string& name)
{
    // Names are compared exactly, and an unknown one gives null, which the caller has to check. A
    // new item belongs to the caller and has neither owner nor bounds until Install is called.
    if (name == "ACheckBoxView") return new ACheckBoxView;
    if (name == "ARadioButtonView") return new ARadioButtonView;
    if (name == "APushButtonView") return new APushButtonView;
    if (name == "AStaticTextView") return new AStaticTextView;
    if (name == "ATextEditView") return new ATextEditView;
    if (name == "APictureView") return new APictureView;
    if (name == "AIconView") return new AIconView;
    if (name == "ALineView") return new ALineView;
    if (name == "AFrameView") return new AFrameView;
    if (name == "APopUpMenuView") return new APopUpMenuView;
    if (name == "AUserItemView") return new AUserItemView;
    if (name == "AScrollerView") return new AScrollerView;
    if (name == "AListView") return new AListView;
    if (name == "AItemListView") return new AItemListView;
    if (name == "ATreeListView") return new ATreeListView;
    if (name == "ASliderView") return new ASliderView;
    if (name == "APixButtonView") return new APixButtonView;
    if (name == "APixButtonBG") return new APixButtonBG;
    if (name == "AVI_View") return new AVI_View;
    return nullptr;
}
