/*
 * Keeps the controls of windows (scroll bars, check boxes, radio buttons and push buttons): their
 * values, drawing, hit testing and mouse tracking. TbControlNew puts a control into a list kept
 * for its window, which hit testing searches and the dispose functions empty. Setters change the
 * fields and redraw at once on the window's surface if the control is visible. Drawing, hit
 * testing and thumb dragging share one calculation of a scroll bar's parts, so they agree on where
 * each part lies. Tracking joins these pieces: it tests the pressed part, highlights it, runs the
 * action and finally sets the value.
 */
#include "toolbox/Controls.h"

#include "host/Gdi.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <map>
#include <vector>

#include <algorithm>
#include <cstring>

// Declared ahead because TbControlHide calls it before the drawing helpers it needs are defined.
void EraseControl(TbControl* control);

namespace {

// Counts a redraw for a visible control even when its window has no surface and nothing reaches
// the screen.
void Redraw(TbControl* control)
{
    if (control->visible) {
        ++control->redrawCount;
        TbControlDraw(control);
    }
}

// Clamps the value into the range and redraws when anything moved.
void Settle(TbControl* control, int32_t oldValue, int32_t oldMin, int32_t oldMax)
{
    // std::clamp needs minimum <= maximum, so callers must have put the bounds in order before
    // this.
    control->value = std::clamp(control->value, control->minimum, control->maximum);
    // Compares the clamped result: setting 150 on a control that already stands at its maximum of
    // 100 draws nothing.
    if (control->value != oldValue || control->minimum != oldMin || control->maximum != oldMax)
        Redraw(control);
}

} // namespace

void TbControlSetValue(TbControl* control, int32_t value)
{
    if (control == nullptr)
        return;
    const int32_t old = control->value;
    control->value = value;
    // The current bounds are passed as the old ones, so only a changed value causes a redraw.
    Settle(control, old, control->minimum, control->maximum);
}

int32_t TbControlGetValue(const TbControl* control) { return control == nullptr ? 0 : control->value; }

void TbControlSetMinimum(TbControl* control, int32_t minimum)
{
    if (control == nullptr)
        return;
    // All three are saved, since moving one bound can move the other bound and the value.
    const int32_t oldValue = control->value, oldMin = control->minimum, oldMax = control->maximum;
    control->minimum = minimum;
    // Pushes the maximum along rather than refusing: a control of 0..10 given the minimum 50
    // becomes 50..50 with value 50.
    control->maximum = std::max(control->maximum, minimum);
    Settle(control, oldValue, oldMin, oldMax);
}

int32_t TbControlGetMinimum(const TbControl* control) { return control == nullptr ? 0 : control->minimum; }

void TbControlSetMaximum(TbControl* control, int32_t maximum)
{
    if (control == nullptr)
        return;
    const int32_t oldValue = control->value, oldMin = control->minimum, oldMax = control->maximum;
    control->maximum = maximum;
    // The mirror case: a maximum below the minimum pulls the minimum down with it.
    control->minimum = std::min(control->minimum, maximum);
    Settle(control, oldValue, oldMin, oldMax);
}

int32_t TbControlGetMaximum(const TbControl* control) { return control == nullptr ? 0 : control->maximum; }

void TbControlSetTitle(TbControl* control, ConstStringPtr title)
{
    if (control == nullptr)
        return;
    // A null title counts as an empty one.
    const uint8_t length = title == nullptr ? 0 : title[0];
    // An unchanged title draws nothing. The test for length 0 comes before memcmp, so a null title
    // is never read.
    if (length == control->title[0] && (length == 0 || std::memcmp(control->title + 1, title + 1, length) == 0))
        return;
    control->title[0] = length;
    if (length > 0)
        std::memcpy(control->title + 1, title + 1, length);
    Redraw(control);
}

void TbControlShow(TbControl* control)
{
    if (control == nullptr || control->visible)
        return;
    // Must be set first, because Redraw ignores hidden controls.
    control->visible = true;
    Redraw(control);
}

void TbControlHide(TbControl* control)
{
    if (control == nullptr || !control->visible)
        return;
    ++control->redrawCount; // the erase
    // Fills the rectangle with white; controls that overlap it are not drawn again here.
    EraseControl(control);
    control->visible = false;
}

void TbControlSetHilite(TbControl* control, int16_t hilite)
{
    // An unchanged highlight returns at once, so the tracking loop can call this on every round
    // without redrawing.
    if (control == nullptr || control->hilite == hilite)
        return;
    control->hilite = hilite;
    Redraw(control);
}

// ---- The control list of each window, drawing, hit testing and tracking

namespace {

// Each list is in order of creation, which also serves as front-to-back order. Being a local
// static, the map is built on first use.
std::map<TbWindow*, std::vector<TbControl*>>& Lists()
{
    static std::map<TbWindow*, std::vector<TbControl*>> lists;
    return lists;
}

// The device over the window's port, null without pixels.
gdi::HDC PortDevice(const TbControl* control)
{
    // The caller must release a device it gets with DeleteDC and must expect null, as a control
    // without a window cannot be drawn.
    if (control->window == nullptr || control->window->port.surface == nullptr)
        return nullptr;
    return gdi::CreateSurfaceDC(control->window->port.surface);
}

gdi::RECT ToRect(const TbRect& r) { return gdi::RECT { r.left, r.top, r.right, r.bottom }; }

void Fill(gdi::HDC dc, const gdi::RECT& r, gdi::COLORREF colour)
{
    gdi::HBRUSH b = gdi::CreateSolidBrush(colour);
    gdi::FillRect(dc, &r, b);
    gdi::DeleteObject(b);
}

void Frame(gdi::HDC dc, const gdi::RECT& r, gdi::COLORREF colour)
{
    gdi::HBRUSH b = gdi::CreateSolidBrush(colour);
    gdi::FrameRect(dc, &r, b);
    gdi::DeleteObject(b);
}

constexpr gdi::COLORREF kFace = gdi::RGB(0xDD, 0xDD, 0xDD), kInk = gdi::RGB(0, 0, 0),
                        kPressed = gdi::RGB(0x88, 0x88, 0x88), kWhite = gdi::RGB(0xFF, 0xFF, 0xFF),
                        kDimmed = gdi::RGB(0x99, 0x99, 0x99);

// A square control counts as vertical.
bool Vertical(const TbControl* c) { return c->rect.bottom - c->rect.top >= c->rect.right - c->rect.left; }

// The arrows are squares of the bar's thickness at its ends; the thumb as well.
struct BarParts {
    gdi::RECT up, down, track, thumb;
};

// Works out a scroll bar's parts from its rectangle, range and value. A bar 16 wide and 200 high
// with range 0..100 and value 25 has arrows of 16, leaving 200 - 32 - 16 = 152 pixels of travel;
// the offset is 152 * 25 / 100 = 38, so the thumb starts 16 + 38 = 54 below the top.
BarParts Parts(const TbControl* c)
{
    BarParts p {};
    const gdi::RECT r = ToRect(c->rect);
    const bool vertical = Vertical(c);
    const int32_t thickness = vertical ? r.right - r.left : r.bottom - r.top;
    const int32_t length = vertical ? r.bottom - r.top : r.right - r.left;
    // On a bar too short for two square arrows, each takes half the length and they do not
    // overlap.
    const int32_t arrow = std::min(thickness, length / 2);
    const int32_t free = std::max(0, length - 2 * arrow - thickness);
    // 64 bits, because the difference of two 32-bit bounds, and its product with the travel, can
    // exceed 32 bits.
    const int64_t range = int64_t(c->maximum) - c->minimum;
    const int32_t offset = range > 0 ? int32_t(int64_t(free) * (int64_t(c->value) - c->minimum) / range) : 0;
    if (vertical) {
        p.up = { r.left, r.top, r.right, r.top + arrow };
        p.down = { r.left, r.bottom - arrow, r.right, r.bottom };
        p.track = { r.left, r.top + arrow, r.right, r.bottom - arrow };
        p.thumb = { r.left, p.track.top + offset, r.right, p.track.top + offset + thickness };
    } else {
        p.up = { r.left, r.top, r.left + arrow, r.bottom };
        p.down = { r.right - arrow, r.top, r.right, r.bottom };
        p.track = { r.left + arrow, r.top, r.right - arrow, r.bottom };
        p.thumb = { p.track.left + offset, r.top, p.track.left + offset + thickness, r.bottom };
    }
    // An empty rectangle means "no thumb"; drawing and hit testing recognise it by right <= left.
    if (range <= 0)
        p.thumb = { 0, 0, 0, 0 };
    return p;
}

// The right and bottom edges are outside, so a point on the border of two adjoining parts belongs
// to one only.
bool Inside(const gdi::RECT& r, TbPoint p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

} // namespace

void EraseControl(TbControl* control)
{
    gdi::HDC dc = PortDevice(control);
    if (dc == nullptr)
        return;
    Fill(dc, ToRect(control->rect), kWhite);
    gdi::DeleteDC(dc);
}

TbControl* TbControlNew(TbWindow* window, const TbRect& rect, ConstStringPtr title, bool visible, int32_t value,
    int32_t minimum, int32_t maximum, int16_t procID, int32_t refCon)
{
    auto* c = new TbControl;
    c->window = window;
    c->rect = rect;
    c->procID = procID;
    c->refCon = refCon;
    c->minimum = minimum;
    // Puts the bounds in order before the clamp below; a maximum under the minimum is raised to
    // it.
    c->maximum = std::max(minimum, maximum);
    c->value = std::clamp(value, c->minimum, c->maximum);
    if (title != nullptr) {
        c->title[0] = title[0];
        std::memcpy(c->title + 1, title + 1, title[0]);
    }
    c->visible = visible;
    // A control without a window is in no list, so TbControlFindAtPoint cannot find it.
    if (window != nullptr)
        Lists()[window].push_back(c);
    // Calls the drawing directly, so this first drawing does not add to redrawCount.
    if (visible)
        TbControlDraw(c);
    return c;
}

void TbControlDispose(TbControl* control)
{
    if (control == nullptr)
        return;
    // Done while the window pointer and rectangle can still be read.
    if (control->visible)
        EraseControl(control);
    if (control->window != nullptr) {
        auto it = Lists().find(control->window);
        if (it != Lists().end()) {
            it->second.erase(std::remove(it->second.begin(), it->second.end(), control), it->second.end());
            // A window that loses its last control also loses its map entry.
            if (it->second.empty())
                Lists().erase(it);
        }
    }
    delete control;
}

std::vector<TbControl*> TbWindowControls(TbWindow* window)
{
    const auto it = Lists().find(window);
    // Returns a copy, so a caller can dispose of controls while walking through it.
    return window && it != Lists().end() ? it->second : std::vector<TbControl*> {};
}

void TbControlDisposeAll(TbWindow* window)
{
    auto it = Lists().find(window);
    if (it == Lists().end())
        return;
    // The list is copied and its entry removed before anything is deleted, so no lookup can meet a
    // deleted control. Nothing is erased on the screen.
    const std::vector<TbControl*> controls = it->second;
    Lists().erase(it);
    for (TbControl* c : controls) {
        c->window = nullptr;
        // Clears the pointer variable that refers to this control, so that it does not keep the
        // address of freed memory.
        if (c->holder != nullptr)
            *c->holder = nullptr;
        delete c;
    }
}

namespace {

void DrawOn(const TbControl* control, gdi::HDC dc);

} // namespace

void TbControlDraw(TbControl* control)
{
    if (control == nullptr || !control->visible)
        return;
    gdi::HDC dc = PortDevice(control);
    if (dc == nullptr)
        return;
    DrawOn(control, dc);
    gdi::DeleteDC(dc);
}

// Draws into another port through a shifted copy, leaving the control's own rectangle alone.
void TbControlDrawInPort(TbControl* control, TbPort* port)
{
    if (control == nullptr || !control->visible || port == nullptr || port->surface == nullptr)
        return;
    // The surface's pixel (0, 0) is the port rectangle's top left.
    TbControl shifted = *control;
    // With a port rectangle starting at left 10, a control at left 30 is drawn at pixel 20.
    TbRectOffset(&shifted.rect, int16_t(-port->portRect.left), int16_t(-port->portRect.top));
    gdi::HDC dc = gdi::CreateSurfaceDC(port->surface);
    if (dc == nullptr)
        return;
    // The copy keeps its window pointer, so a title in the window's font still uses the font of
    // the control's own window, not that of this port.
    DrawOn(&shifted, dc);
    gdi::DeleteDC(dc);
}

namespace {

void DrawShape(const TbControl* control, gdi::HDC dc)
{
    const gdi::RECT r = ToRect(control->rect);
    // 255 marks an inactive control; TbControlTestPart refuses clicks on the same value.
    const bool dimmed = control->hilite == 255;
    const gdi::COLORREF ink = dimmed ? kDimmed : kInk;
    // The font flag is masked out, so both variants of a definition share one shape.
    switch (control->procID & ~kTbUseWindowFont) {
    case kTbScrollBar: {
        Fill(dc, r, kFace);
        Frame(dc, r, ink);
        // Each part is filled before it is framed, as the fill would cover the outline.
        const BarParts p = Parts(control);
        Fill(dc, p.up, control->hilite == kTbPartUpArrow ? kPressed : kFace);
        Frame(dc, p.up, ink);
        Fill(dc, p.down, control->hilite == kTbPartDownArrow ? kPressed : kFace);
        Frame(dc, p.down, ink);
        // The thumb is left out on an inactive bar and on one whose range is empty.
        if (!dimmed && p.thumb.right > p.thumb.left) {
            Fill(dc, p.thumb, control->hilite == kTbPartThumb ? kPressed : kWhite);
            Frame(dc, p.thumb, ink);
        }
        break;
    }
    case kTbCheckBox:
    case kTbRadioButton: {
        Fill(dc, r, kWhite);
        // The box is at most 12 pixels and centred in the height: in a control 18 high it starts 3
        // below the top.
        const int32_t side = std::min(12, r.bottom - r.top);
        const gdi::RECT box { r.left, r.top + (r.bottom - r.top - side) / 2, r.left + side, r.top + (r.bottom - r.top - side) / 2 + side };
        Fill(dc, box, control->hilite == kTbPartCheckBox ? kPressed : kWhite);
        Frame(dc, box, ink);
        if (control->value != 0) {
            // Three pixels in from each side, so a box of 12 gets a mark of 6 by 6.
            const gdi::RECT mark { box.left + 3, box.top + 3, box.right - 3, box.bottom - 3 };
            Fill(dc, mark, ink);
        }
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        gdi::SetTextColor(dc, ink);
        gdi::SetTextAlign(dc, gdi::TA_TOP | gdi::TA_LEFT);
        // The title is a Pascal string: its length is in byte 0 and its text starts at byte 1.
        gdi::TextOutA(dc, box.right + 4, r.top, reinterpret_cast<const char*>(control->title + 1), control->title[0]);
        break;
    }
    default: {
        // Any definition not listed above is drawn as a push button, and TbControlTestPart treats
        // it the same way.
        Fill(dc, r, control->hilite == kTbPartButton ? kPressed : kFace);
        Frame(dc, r, ink);
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        gdi::SetTextColor(dc, ink);
        gdi::SetTextAlign(dc, gdi::TA_TOP | gdi::TA_CENTER);
        // With TA_CENTER the x given is the middle of the text, not its left end.
        gdi::TextOutA(dc, (r.left + r.right) / 2, r.top + 2, reinterpret_cast<const char*>(control->title + 1),
            control->title[0]);
        break;
    }
    }
}

// Definitions 8 and up write their titles in the window's font.
void DrawOn(const TbControl* control, gdi::HDC dc)
{
    gdi::HFONT font = nullptr;
    gdi::HGDIOBJ old = nullptr;
    if ((control->procID & kTbUseWindowFont) && control->procID != kTbScrollBar && control->window != nullptr) {
        const TbPort& port = control->window->port;
        gdi::LOGFONT lf;
        // In GDI a negative height is that of the characters without the extra line space. A port
        // size of 0 stands for 12.
        lf.lfHeight = -(port.textSize > 0 ? port.textSize : 12);
        // Bit 0 of the port's text face is bold, bit 1 italic and bit 2 underline.
        lf.lfWeight = (port.textFace & 1) ? 700 : 400;
        lf.lfItalic = (port.textFace & 2) ? 1 : 0;
        lf.lfUnderline = (port.textFace & 4) ? 1 : 0;
        const std::string face = TbFontGetFace(port.textFont);
        std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
        font = gdi::CreateFontIndirect(lf);
        if (font != nullptr)
            old = gdi::SelectObject(dc, font);
    }
    DrawShape(control, dc);
    if (font != nullptr) {
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a device.
        gdi::SelectObject(dc, old);
        gdi::DeleteObject(font);
    }
}

} // namespace

void TbControlMove(TbControl* control, int16_t h, int16_t v)
{
    if (control == nullptr || (control->rect.left == h && control->rect.top == v))
        return;
    // Erased while rect still holds the old place; after the assignment below that area could not
    // be found.
    if (control->visible)
        EraseControl(control);
    // The size is taken before the rectangle is replaced, so a move keeps width and height.
    const int16_t w = int16_t(control->rect.right - control->rect.left), ht = int16_t(control->rect.bottom - control->rect.top);
    control->rect = TbRect { v, h, int16_t(v + ht), int16_t(h + w) };
    Redraw(control);
}

void TbControlResize(TbControl* control, int16_t width, int16_t height)
{
    // Zero is allowed, negative sizes are ignored. Unlike a move, a resize to the same size still
    // redraws.
    if (control == nullptr || width < 0 || height < 0)
        return;
    if (control->visible)
        EraseControl(control);
    control->rect.right = int16_t(control->rect.left + width);
    control->rect.bottom = int16_t(control->rect.top + height);
    Redraw(control);
}

void TbControlSetVisible(TbControl* control, bool visible)
{
    if (visible)
        TbControlShow(control);
    else
        TbControlHide(control);
}

void TbControlSetViewSize(TbControl* control, int32_t viewSize)
{
    // Only stored: the thumb stays as long as the bar is thick, whatever the view size.
    if (control != nullptr)
        control->viewSize = viewSize;
}

void TbControlSetAction(TbControl* control, TbControlAction action)
{
    // Used by TbControlTrack when its caller passes no action.
    if (control != nullptr)
        control->action = action;
}

int16_t TbControlTestPart(const TbControl* control, TbPoint point)
{
    if (control == nullptr || !control->visible || control->hilite == 255 || !Inside(ToRect(control->rect), point))
        return kTbPartNone;
    switch (control->procID & ~kTbUseWindowFont) {
    case kTbScrollBar: {
        const BarParts p = Parts(control);
        if (Inside(p.up, point))
            return kTbPartUpArrow;
        if (Inside(p.down, point))
            return kTbPartDownArrow;
        if (Inside(p.thumb, point))
            return kTbPartThumb;
        // Without a thumb there is nothing to page around, so the track does not react.
        if (p.thumb.right <= p.thumb.left)
            return kTbPartNone;
        // The thumb itself was ruled out above, so a point that is not before it lies behind it.
        const bool before = Vertical(control) ? point.v < p.thumb.top : point.h < p.thumb.left;
        return before ? kTbPartPageUp : kTbPartPageDown;
    }
    case kTbCheckBox:
    case kTbRadioButton: return kTbPartCheckBox;
    default: return kTbPartButton;
    }
}

int16_t TbControlFindAtPoint(TbWindow* window, TbPoint point, TbControl** control)
{
    // Cleared first, so a miss leaves the caller with null. The caller may pass null if only the
    // part matters.
    if (control != nullptr)
        *control = nullptr;
    // Hidden and inactive controls report no part, so the search goes on to a control behind them.
    auto it = Lists().find(window);
    if (it == Lists().end())
        return kTbPartNone;
    // The last made is in front.
    for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
        if (int16_t part = TbControlTestPart(*c, point)) {
            if (control != nullptr)
                *control = *c;
            return part;
        }
    return kTbPartNone;
}

// Follows the mouse from press to release and returns the part, or none if the release was
// elsewhere. The action must not dispose of the control, which is used again after every call.
int16_t TbControlTrack(TbControl* control, TbPoint start, TbControlAction action)
{
    // Also covers a null control, for which the test returns no part.
    const int16_t part = TbControlTestPart(control, start);
    if (part == kTbPartNone)
        return kTbPartNone;
    // A null action stands for the control's own one; kTbNoAction, from the caller or from the
    // control, means none at all. The order matters, as the control's own action may be
    // kTbNoAction.
    if (action == nullptr)
        action = control->action;
    if (action == kTbNoAction)
        action = nullptr;
    // Relies on the part codes from up arrow to page down being one run of numbers; outside it the
    // action is never called.
    const bool scrolls = part >= kTbPartUpArrow && part <= kTbPartPageDown;
    TbPoint at = start;
    TbControlSetHilite(control, part);
    // The first step comes straight from the press, so a click released before the loop starts
    // still scrolls once.
    if (scrolls && action != nullptr)
        action(control, part);
    // The loop ends when the button is released; bounded, so that a lost release
    // cannot hold the program.
    for (int32_t round = 0; round < 100000 && TbButtonStillDown(); ++round) {
        TbMouseGetLocal(&at);
        // The thumb counts as held wherever the pointer goes. A page area stops repeating once the
        // thumb has moved under the pointer, because the part there is then another one.
        const bool over = TbControlTestPart(control, at) == part || part == kTbPartThumb;
        TbControlSetHilite(control, over ? part : 0);
        if (over && scrolls && action != nullptr)
            action(control, part);
    }
    // The loop may have run no round at all, so the last position is read again.
    TbMouseGetLocal(&at);
    // A release already waiting (read together with the press and the moves) took place
    // where it says, wherever the pointer is reported now.
    if (TbPoint released {}; TbEventQueuedMouseUp(&released)) {
        // The event gives global coordinates, while start and at are local to the port.
        TbPortGlobalToLocal(&released);
        at = released;
    }
    TbControlSetHilite(control, 0);
    // The thumb is not moved during the drag; its value is set once, here, from the distance
    // between press and release.
    if (part == kTbPartThumb) {
        const BarParts p = Parts(control);
        const bool vertical = Vertical(control);
        const int32_t thickness = vertical ? p.thumb.bottom - p.thumb.top : p.thumb.right - p.thumb.left;
        const int32_t free = (vertical ? p.track.bottom - p.track.top : p.track.right - p.track.left) - thickness;
        const int32_t moved = vertical ? at.v - start.v : at.h - start.h;
        const int32_t from = vertical ? p.thumb.top - p.track.top : p.thumb.left - p.track.left;
        // Without travel there is no position to turn into a value, and the division below would
        // be by zero.
        if (free > 0) {
            const int64_t position = std::clamp<int64_t>(from + moved, 0, free);
            const int64_t range = int64_t(control->maximum) - control->minimum;
            // Adding free / 2 rounds to the nearest value, which balances the rounding down in
            // Parts. With 152 pixels of travel and range 0..100, value 1 sits at offset 1; back
            // again (1 * 100 + 76) / 152 = 1, where plain division would give 0.
            TbControlSetValue(control, int32_t(control->minimum + (position * range + free / 2) / free));
        }
        return part;
    }
    // Tests the control as it is now, after any scrolling by the action and with the highlight
    // already removed.
    return TbControlTestPart(control, at) == part ? part : int16_t(kTbPartNone);
}
