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

#include <algorithm>
#include <cstring>

namespace {

constexpr RGBColor kBlack { 0, 0, 0 };
constexpr RGBColor kWhite { 0xFFFF, 0xFFFF, 0xFFFF };
constexpr RGBColor kDimmed { 0x8000, 0x8000, 0x8000 };
constexpr RGBColor kFace { 0xE000, 0xE000, 0xE000 };

// Restores the port's pen, colours and font when it goes.
class PortStateKeeper {
public:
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

std::string PascalText(ConstStringPtr data)
{
    return data ? std::string(reinterpret_cast<const char*>(data + 1), data[0]) : std::string();
}

int16_t NumberIn(ConstStringPtr data)
{
    if (!data || data[0] < 2)
        return 0;
    return int16_t(uint16_t((data[1] << 8) | data[2]));
}

TbRect Outset(const TbRect& r, int16_t by)
{
    return TbRect { int16_t(r.top - by), int16_t(r.left - by), int16_t(r.bottom + by), int16_t(r.right + by) };
}

} // namespace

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
    SetEnabled(enabled, true);
    if (!owner)
        return fIndex = -1;
    return fIndex = owner->AddItem(this, index);
}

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
    TbRectOffset(&outline, int16_t(point.h - fBounds.left), int16_t(point.v - fBounds.top));
    TbPenSetPattern(kTbPatGray);
    TbPenSetMode(kTbPatXor);
    TbRectFrame(outline);
    TbPenReset();
}

void AView::EndDrag(void* context, intptr_t data)
{
    (void)context;
    (void)data;
}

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

void AView::ReleaseDragData(OSType type, void* data)
{
    (void)type;
    if (data)
        TbPtrDispose(static_cast<Ptr>(data));
}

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
    const int32_t page = std::max<int32_t>(1, fBounds.bottom - fBounds.top);
    switch (character) {
    case 1: s->ScrollTo(0, s->Minimum()); return true;
    case 4: s->ScrollTo(0, s->Maximum()); return true;
    case 11: s->ScrollTo(kTbPartPageUp, s->GetValue() - page); return true;
    case 12: s->ScrollTo(kTbPartPageDown, s->GetValue() + page); return true;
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

void AView::GetFrameRect(TbRect* rect)
{
    TbRect r = Outset(fBounds, kItemFrameOutset);
    if (fHScroller)
        r.bottom = int16_t(r.bottom + kItemScrollerWidth);
    if (fVScroller)
        r.right = int16_t(r.right + kItemScrollerWidth);
    if (r.right < r.left)
        r.left = r.right;
    if (r.bottom < r.top)
        r.top = r.bottom;
    *rect = r;
}

void AView::SetBounds(const TbRect& rect, bool redraw)
{
    TbRect r = rect;
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    if (TbRectEqual(r, fBounds))
        return;
    if (redraw)
        Invalidate();
    fBounds = r;
    if (redraw)
        Invalidate();
}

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

int32_t AView::PopUpPropertyMenu(TbPoint point, int16_t listId, int16_t* resultKind)
{
    (void)point;
    (void)listId;
    if (resultKind)
        *resultKind = 0;
    return 0;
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

void AView::DrawBorder()
{
    PortStateKeeper keep;
    if (fBorder == kItemBorderLine) {
        TbForeColorSet(kBlack);
        TbRectFrame(Outset(fBounds, 1));
    } else if (fBorder == kItemBorder3D) {
        TbRect r = fBounds;
        if (fHScroller)
            r.bottom = int16_t(r.bottom + kItemScrollerWidth);
        if (fVScroller)
            r.right = int16_t(r.right + kItemScrollerWidth);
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

TbRect AView::GetDrawingRect()
{
    if ((fDrawsFocusRing && fFocusable) || fBorder != kItemBorderNone) {
        TbRect frame;
        GetFrameRect(&frame);
        return frame;
    }
    return fBounds;
}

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
    if (centred)
        h = int16_t(area.left + std::max(0, (area.right - area.left - width) / 2));
    const int16_t lineHeight = int16_t(info.ascent + info.descent);
    int16_t v = int16_t(area.top + info.ascent);
    if (centred)
        v = int16_t(area.top + std::max(0, (area.bottom - area.top - lineHeight) / 2) + info.ascent);
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbPenSetLocation(h, v);
    TbTextDrawBytes(title.data(), 0, count);
}

// --- Controls ------------------------------------------------------------------------

bool AControlView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)extra;
    fTitle = PascalText(data);
    return true;
}

void AControlView::SetValue(int32_t value)
{
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

void AControlView::SetText(ConstStringPtr text)
{
    fTitle = PascalText(text);
    Invalidate();
}

bool AControlView::Hit(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    return fOwner && fOwner->HandleCommand(fCommand, GetValue());
}

void APushButtonView::DrawContent()
{
    PortStateKeeper keep;
    TbClipSetRect(fBounds);
    TbForeColorSet(kFace);
    TbRoundRectPaint(fBounds, 8, 8);
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbRoundRectFrame(fBounds, 8, 8);
    DrawTitle(fTitle, fBounds, true);
}

void ACheckBoxView::DrawContent()
{
    PortStateKeeper keep;
    TbClipSetRect(fBounds);
    const int16_t side = int16_t(std::min(12, fBounds.bottom - fBounds.top));
    const int16_t top = int16_t(fBounds.top + (fBounds.bottom - fBounds.top - side) / 2);
    const TbRect box { top, fBounds.left, int16_t(top + side), int16_t(fBounds.left + side) };
    TbBackColorSet(kWhite);
    TbRectErase(box);
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbRectFrame(box);
    if (fValue) {
        TbPenSetLocation(box.left + 2, box.top + 2);
        TbLineDrawToPoint(int16_t(box.right - 3), int16_t(box.bottom - 3));
        TbPenSetLocation(box.left + 2, int16_t(box.bottom - 3));
        TbLineDrawToPoint(int16_t(box.right - 3), box.top + 2);
    }
    const TbRect text { fBounds.top, int16_t(box.right + 4), fBounds.bottom, fBounds.right };
    DrawTitle(fTitle, text, false);
}

bool ACheckBoxView::Hit(TbPoint point, int16_t modifiers)
{
    SetValue(fValue ? 0 : 1);
    return AControlView::Hit(point, modifiers);
}

void ARadioButtonView::DrawContent()
{
    PortStateKeeper keep;
    TbClipSetRect(fBounds);
    const int16_t side = int16_t(std::min(12, fBounds.bottom - fBounds.top));
    const int16_t top = int16_t(fBounds.top + (fBounds.bottom - fBounds.top - side) / 2);
    const TbRect box { top, fBounds.left, int16_t(top + side), int16_t(fBounds.left + side) };
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbOvalFrame(box);
    if (fValue) {
        TbRect dot = box;
        TbRectInset(&dot, 3, 3);
        TbOvalPaint(dot);
    }
    const TbRect text { fBounds.top, int16_t(box.right + 4), fBounds.bottom, fBounds.right };
    DrawTitle(fTitle, text, false);
}

bool ARadioButtonView::Hit(TbPoint point, int16_t modifiers)
{
    SetValue(1);
    return AControlView::Hit(point, modifiers);
}

bool AScrollerView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    AControlView::Create(data, extra);
    const bool wide = (fBounds.right - fBounds.left) > (fBounds.bottom - fBounds.top);
    SetItemType(wide ? "hScr"_os : "vScr"_os);
    return true;
}

void AScrollerView::DrawContent()
{
    PortStateKeeper keep;
    TbForeColorSet(kFace);
    TbRectPaint(fBounds);
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbRectFrame(fBounds);
}

void AScrollerView::SetRange(int32_t minimum, int32_t maximum)
{
    fMinimum = minimum;
    fMaximum = std::max(minimum, maximum);
    fValue = std::clamp(fValue, fMinimum, fMaximum);
}

void AScrollerView::ScrollTo(int16_t part, int32_t value)
{
    int32_t wanted = std::clamp(value, fMinimum, fMaximum);
    if (fClient && !fClient->ScrollRequest(part, fValue, &wanted, fClient->HorizontalScroller() == this))
        return;
    SetValue(std::clamp(wanted, fMinimum, fMaximum));
}

// --- Texts ---------------------------------------------------------------------------

bool AStaticTextView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)extra;
    fText = PascalText(data);
    return true;
}

void AStaticTextView::SetText(ConstStringPtr text)
{
    fText = PascalText(text); // its own length, however short the buffer
    Invalidate();
}

void AStaticTextView::DrawContent()
{
    PortStateKeeper keep;
    TbClipSetRect(fBounds);
    DrawTitle(fText, fBounds, false);
}

ATextEditView::ATextEditView() : AView("ATextEditView", "Edit"_os) { fFocusable = 1; }

bool ATextEditView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)data; // text items start empty
    if (extra)
        fLimit = extra->limit;
    return true;
}

bool ATextEditView::HitTest(TbPoint point) { return fFocusable && AView::HitTest(point); }

bool ATextEditView::KeyDown(int16_t character, int16_t modifiers)
{
    switch (character) {
    case kKeyReturn:
    case kKeyEnter:
    case kKeyTab:
    case kKeyEscape:
        return false;
    case 8:
        if (!fText.empty()) {
            fText.pop_back();
            Invalidate();
        }
        return true;
    default:
        break;
    }
    if (character < 32 || (modifiers & kModifierCommand))
        return AView::KeyDown(character, modifiers);
    if (fLimit > 0 && int32_t(fText.size()) >= fLimit)
        return true;
    if (fText.size() < 32000) {
        fText.push_back(char(character));
        Invalidate();
    }
    return true;
}

void ATextEditView::SetText(ConstStringPtr text)
{
    fText = PascalText(text);
    Invalidate();
}

void ATextEditView::DrawContent()
{
    PortStateKeeper keep;
    TbClipSetRect(fBounds);
    TbBackColorSet(kWhite);
    TbRectErase(fBounds);
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbRectFrame(fBounds);
    TbRect inner = fBounds;
    TbRectInset(&inner, 3, 2);
    DrawTitle(fText, inner, false);
}

OSType ATextEditView::AcceptDrag(TbPoint point, int16_t modifiers, void* region, void* drag)
{
    (void)point;
    (void)modifiers;
    (void)region;
    (void)drag;
    return "text"_os;
}

// --- Pictures, icons and shapes ------------------------------------------------------

bool AIconView::Create(ConstStringPtr data, const AItemRecord* extra)
{
    (void)extra;
    fNumber = NumberIn(data);
    return true;
}

void AIconView::DrawContent()
{
    if (Handle icon = TbResourceGet("ICON"_os, fNumber); icon && *icon && TbHandleGetSize(icon) >= 128) {
        PortStateKeeper keep;
        TbForeColorSet(kBlack);
        const auto* bits = reinterpret_cast<const uint8_t*>(*icon);
        for (int row = 0; row < 32; ++row)
            for (int col = 0; col < 32; ++col)
                if (bits[row * 4 + col / 8] & (0x80 >> (col % 8))) {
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

void APictureView::DrawContent()
{
    if (Handle picture = TbPictureLoad(fNumber))
        TbPictureDraw(picture, fBounds);
}

void AFrameView::DrawContent()
{
    PortStateKeeper keep;
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbRectFrame(fBounds);
}

void ALineView::DrawContent()
{
    PortStateKeeper keep;
    TbForeColorSet(fEnabled ? kBlack : kDimmed);
    TbPenReset();
    // Along the item's longer side.
    if (fBounds.right - fBounds.left >= fBounds.bottom - fBounds.top) {
        TbPenSetLocation(fBounds.left, fBounds.top);
        TbLineDrawToPoint(int16_t(fBounds.right - 1), fBounds.top);
    } else {
        TbPenSetLocation(fBounds.left, fBounds.top);
        TbLineDrawToPoint(fBounds.left, int16_t(fBounds.bottom - 1));
    }
}

void ARectView::DrawContent()
{
    PortStateKeeper keep;
    TbForeColorSet(kFace);
    TbRectPaint(fBounds);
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

bool ATreeListView::IsDrawable() { return fBounds.bottom - fBounds.top >= 20 && fBounds.right - fBounds.left >= 20; }

void ASliderView::DrawContent()
{
    PortStateKeeper keep;
    TbForeColorSet(kDimmed);
    TbRectPaint(fBounds);
}

bool APixButtonView::Press(TbPoint point, int16_t modifiers)
{
    (void)point;
    (void)modifiers;
    fValue = fValue ? 0 : 1;
    Invalidate();
    return fOwner && fOwner->HandleCommand(fCommand, fValue);
}

void APixButtonView::DrawContent()
{
    PortStateKeeper keep;
    TbForeColorSet(fValue ? kDimmed : kFace);
    TbRectPaint(fBounds);
    TbForeColorSet(kBlack);
    TbRectFrame(fBounds);
}

// --- By class name -------------------------------------------------------------------

AView* NewViewOfClass(const std::string& name)
{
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
    if (name == "ATreeListView") return new ATreeListView;
    if (name == "ASliderView") return new ASliderView;
    if (name == "APixButtonView") return new APixButtonView;
    return nullptr;
}
