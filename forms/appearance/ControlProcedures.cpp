/*
 * Turns mouse presses and keyboard activations on form controls into new values, redraws and
 * events. InstallControlProcedures puts the entry points into the shared ControlServices table,
 * and ReleaseControlProcedures takes them out again. A click arrives in ClickControlProcedure,
 * which picks a tracker by the control's subtype. Many trackers describe the control in a
 * temporary VIObj, let the look's Track follow the mouse, then copy the outcome back to the
 * control and invalidate it. The click and keyboard entry points answer -1 for a control they do
 * not handle, 0 when nothing was activated and 1 when it was.
 */
#include "forms/appearance/ControlProcedures.h"
#include "language/code/CommandTips.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/ArrayPopups.h"
#include "forms/appearance/PictureButtons.h"
#include "forms/runtime/VFormObject_PictureMenu.h"
#include "forms/appearance/FormObjectLooks.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/ControlDrawing.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/windows/TextReferences.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/services/AppearanceServices.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"
#include "toolbox/TextCase.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>

using namespace formrec;

namespace appearance {

namespace {

// The bounds the control is drawn in (its runtime drawing fits them to the font).
TbRect ShownRect(VFormObject_Control& c)
{
    TbRect r = c.GetRectInWindow();
    FitRectToFontHeight(&r, c.FontNumber(), c.FontSize(), c.FontStyle());
    return r;
}

// The service slot may be unset; then no object counts as focused.
bool IsFocused(VFormObject_Control& c)
{
    ControlServices& s = TheControlServices();
    return s.FocusedObject && s.FocusedObject(c.Context()) == &c;
}

// The object's colours as its drawing takes them: none stored gives the look's own.
void TakeStoredColors(VIObj& o, VFormObject_Control& c)
{
    // Only a pair of two zeros counts as not stored. With fore 0 and back 5 both are taken as they
    // are, so a single zero remains a real colour.
    const int32_t fore = int32_t(Long(c.Record(), c.Offsets().fore)), back = int32_t(Long(c.Record(), c.Offsets().back));
    o.Record().foreColor = fore == 0 && back == 0 ? -1 : fore;
    o.Record().backColor = fore == 0 && back == 0 ? -2 : back;
}

// Draws the object as it stands through its look.
void DrawNow(VFormObject_Control& c, int32_t hilite)
{
    VIObj o;
    FillInterfaceObject(o, c);
    // Set after the fill, which rebuilds the object from the control and knows nothing of the
    // wanted hilite.
    o.hilite = hilite;
    o.Draw(LookOfControl(c));
    TbWindowsMarkScreenChanged();
}

// Narrows a 32-bit sum without wrapping: 32000 + 1000 gives 32767, where a plain cast would give
// -32536.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// Runs the tracker of a radio button or check box; the value it computed, or -1 when
// the mouse was released outside.
int32_t TrackValue(VFormObject_Control& c, TbPoint point, bool* counted)
{
    // The tracker leaves its value in the temporary object's record; the control itself is not
    // changed here, so the caller decides what to store.
    VIObj o;
    FillInterfaceObject(o, c);
    *counted = o.Track(point, LookOfControl(c));
    return *counted ? o.Record().value : -1;
}

// More than 5 pixels of the port under the rectangle hold its background colour.
bool ShowsBackground(const TbRect& rect)
{
    TbPort* port = TbPortCurrent();
    if (!port || !port->surface)
        return false;
    TbRect r;
    if (!TbRectIntersect(rect, port->portRect, &r))
        return false;
    // The port's colour has 16 bits per component and the surface 8, so the high bytes are packed
    // as 0xRRGGBB: red 0xFFFF, green 0x8000, blue 0 give 0xFF8000.
    const RGBColor& b = port->backColor;
    const uint32_t want = (uint32_t(b.red >> 8) << 16) | (uint32_t(b.green >> 8) << 8) | uint32_t(b.blue >> 8);
    cairo_surface_t* s = port->surface;
    // Cairo may still hold pending drawing; without the flush the bytes read below could be out of
    // date.
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    if (!data)
        return false;
    const int32_t stride = cairo_image_surface_get_stride(s);
    const int32_t width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    int32_t count = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            // The rectangle is in port coordinates, while the surface starts at the port's top
            // left corner. The surface can be smaller than the port rectangle, hence the test
            // before each read.
            const int32_t px = x - port->portRect.left, py = y - port->portRect.top;
            if (px < 0 || py < 0 || px >= width || py >= height)
                continue;
            uint32_t p;
            std::memcpy(&p, data + size_t(py) * size_t(stride) + size_t(px) * 4, 4);
            // The top byte is masked off because it holds alpha or nothing. The sixth match ends
            // the scan at once.
            if ((p & 0xFFFFFF) == want && ++count > 5)
                return true;
        }
    return false;
}

// Shared by the highlight button and the highlight radio. The highlight is a toggle, so each path
// has to call it an even number of times: press, drag out, drag back in and release make four
// calls and leave the picture as it was.
bool TrackInvert(VFormObject_Control& c, bool fromKeyboard, bool radio)
{
    if (c.IsDisabled())
        return false;
    const TbRect r = c.GetRectInWindow();
    // Zero means not chosen yet. The choice is made before the first highlight, which would change
    // the pixels being examined, and is then kept in the control for later presses.
    if (c.invertMethod_ == 0)
        c.invertMethod_ = ShowsBackground(r) ? 2 : 1;
    // Both ways toggle: the same call puts the look back.
    auto highlight = [&] {
        if (!TbPortCurrent())
            return;
        if (c.invertMethod_ == 2) {
            TbPenSetMode(kTbHilite);
            TbRectPaint(r);
            TbPenReset();
        } else {
            TbRectInvert(r);
        }
        TbWindowsMarkScreenChanged();
    };
    highlight();
    if (fromKeyboard) {
        // A key has no release to wait for, so the highlight is held for 3 ticks to be seen.
        TheControlServices().Delay(3);
    } else {
        // Starts true to match the highlight just drawn; from here on the flag and the highlight
        // change together.
        bool inside = true;
        TbPoint at { 0, 0 };
        while (ReadMouseAndButtonAt(nullptr, &at)) {
            const bool now = TbPointInRect(at, r);
            if (now != inside)
                highlight();
            inside = now;
        }
        // Leaving the rectangle already took the highlight off, so a further call here would leave
        // it on.
        if (!inside)
            return false;
    }
    highlight();
    if (!radio) {
        c.SetLong(1);
    } else {
        // Unlike the plain radio button, which is set to 1, this one toggles: a press on one that
        // is on stores 0.
        c.SetLong(c.GetValueAsBoolean() ? 0 : 1);
        ClearRadioGroup(c);
    }
    c.InvalidateBounds(false);
    return true;
}

// Gives the entry context only while it is in query mode, so a null answer covers both a different
// kind of context and ordinary entry.
saisierec* QueryContextOf(VFormObject_Control& c)
{
    auto* entry = dynamic_cast<saisierec*>(c.EntryContext());
    return entry && entry->queryMode_ ? entry : nullptr;
}

// What a procedure draws goes to the window of the object's entry, clipped to the form's
// content, whatever port and clip the caller left.
class TrackingPortScope {
public:
    explicit TrackingPortScope(VFormObject_Control& c)
    {
        VFormContext* entry = c.EntryContext();
        VFormContext* context = c.Context();
        // An entry context takes precedence even when it has no window; the form context's window
        // is asked for only when there is no entry context.
        TbWindow* window = entry ? entry->GetToolboxWindow() : context ? context->GetToolboxWindow() : nullptr;
        if (!window)
            return;
        // The port is switched before the clip is read, so the clip saved is that of the control's
        // window and not that of the caller's port.
        port_ = std::make_unique<PortSetter>(&window->port);
        TbClipGetRegion(savedClip_);
        TbClipSetRect((context ? context : entry)->ContentRectInWindow(true));
    }
    ~TrackingPortScope()
    {
        // The body of a destructor runs before its members are destroyed, so the clip is put back
        // while port_ is still in force. Without a window nothing was changed and nothing is
        // restored.
        if (port_)
            TbClipSetRegion(savedClip_);
    }
    TrackingPortScope(const TrackingPortScope&) = delete;
    TrackingPortScope& operator=(const TrackingPortScope&) = delete;

private:
    std::unique_ptr<PortSetter> port_;
    TbScopedRegion savedClip_;
};

} // namespace

// The look the control asks for, or the current one when that request finds none. Drawing and
// tracking both take their look from here, so they work with the same geometry.
VI_Handler* LookOfControl(VFormObject_Control& c)
{
    VI_Handler* look = LookForRequest(c.Look());
    return look ? look : CurrentLook();
}

// The common preparation for drawing and tracking. The colours and font are applied after FillFrom
// so that the control's own settings have the last word. The rectangle is the font-fitted one, so
// that hits are tested where the control is shown.
void FillInterfaceObject(VIObj& o, VFormObject_Control& c)
{
    IObjSource source;
    source.record = c.Record();
    source.windowRect = ShownRect(c);
    source.enabled = !c.IsDisabled();
    source.focused = IsFocused(c);
    source.value = c.GetValueAsLong();
    source.formObject = static_cast<VFormObject*>(&c);
    source.formContext = c.Context();
    o.FillFrom(source);
    TakeStoredColors(o, c);
    // Only the low seven style bits go to the object; bit 7 is dropped.
    o.SetFont(c.FontNumber(), c.FontSize(), int16_t(c.FontStyle() & 0x7F));
}

// False for a disabled button or a release outside. The value is simply set to 1 at each click;
// nothing here sets it back to 0.
bool TrackPushButton(VFormObject_Control& c, TbPoint point)
{
    if (c.IsDisabled())
        return false;
    VIObj o;
    FillInterfaceObject(o, c);
    if (!o.Track(point, LookOfControl(c)))
        return false;
    c.SetLong(1);
    c.InvalidateBounds(false);
    return true;
}

bool TrackRadioButton(VFormObject_Control& c, TbPoint point)
{
    if (c.IsDisabled())
        return false;
    bool inside = false;
    // The computed value is not needed: a radio button released inside is set to 1 whatever it was
    // before. The group is cleared after that, once this button holds its new value.
    TrackValue(c, point, &inside);
    if (inside) {
        c.SetLong(1);
        c.InvalidateBounds(false);
        ClearRadioGroup(c);
    }
    return true;
}

bool TrackCheckBox(VFormObject_Control& c, TbPoint point)
{
    if (c.IsDisabled())
        return false;
    bool inside = false;
    const int32_t value = TrackValue(c, point, &inside);
    if (!inside)
        return false;
    // The look's tracker computed the new state, so it is stored as given and not toggled here.
    c.SetLong(value);
    c.InvalidateBounds(false);
    return true;
}

bool TrackInvertButton(VFormObject_Control& c, bool fromKeyboard) { return TrackInvert(c, fromKeyboard, false); }
bool TrackInvertRadio(VFormObject_Control& c, bool fromKeyboard) { return TrackInvert(c, fromKeyboard, true); }

// The caller supplies the object because the parts the tracker reports stay readable in it
// afterwards. The new value does not come from the tracker but from the state before the press.
bool TrackBevelButton(VFormObject_Control& c, bool keyboard, TbPoint point, VIObj& o)
{
    if (c.IsDisabled())
        return false;
    FillInterfaceObject(o, c);
    const uint8_t s = c.Subtype();
    // A plain bevel button has no lasting state and starts each press as off. For the other two
    // only the value 1 is on; a 2 counts as off.
    const bool alreadyOn = s != kCtlBevelButton && c.GetValueAsLong() == 1;
    o.Record().value = alreadyOn ? 1 : 0;
    // A click on a bevel radio that is already on ends before any tracking, so it neither flashes
    // nor counts as a click.
    if (s == kCtlBevelRadio && alreadyOn && !keyboard)
        return false;
    o.Record().flags |= kVIEnabled;
    if (keyboard)
        o.Record().moreFlags |= kVIStoredPressed;
    if (!o.Track(point, LookOfControl(c)))
        return false;
    // A long click on the body (kind 2) is event 38 shown pressed on the arrow, a press
    // on the arrow event 39 shown pressed; the value stays and no click event follows.
    if (o.partA == 2 || o.partB == 2) {
        // When both parts are 2, partA decides and event 39 runs.
        const bool arrow = o.partA == 2;
        DrawNow(c, arrow ? kHilitePressed : kHiliteArrow);
        TheControlServices().RunEvent(c, int16_t(arrow ? 39 : 38));
        // DrawNow left the button drawn pressed; invalidating has it drawn again in its normal
        // state once the event is over.
        c.InvalidateBounds(false);
        return false;
    }
    c.SetLong(s == kCtlBevelButton ? 1 : (alreadyOn ? 0 : 1));
    c.InvalidateBounds(false);
    if (s == kCtlBevelRadio)
        ClearRadioGroup(c);
    return true;
}

// Cells count from 1. A press on no cell, or on the cell already chosen, answers false and leaves
// the control as it is.
bool TrackButtonGrid(VFormObject_Control& c, TbPoint point)
{
    if (c.IsDisabled())
        return false;
    VIObj o;
    FillInterfaceObject(o, c);
    const int32_t before = c.GetValueAsLong();
    o.Record().value = before;
    if (!o.Track(point, LookOfControl(c)))
        return false;
    const int32_t cell = o.Record().value;
    if (cell < 1 || cell == before)
        return false;
    c.SetLong(cell);
    c.InvalidateBounds(false);
    return true;
}

void ClearRadioGroup(VFormObject_Control& c) { c.ClearGroup(); }

// Tracks a Boolean field as a check box, whatever the control's subtype. In query mode the choice
// goes into the entry's criteria map, otherwise into the field's value. The answer is true, and
// the event runs, only when the state changed and was stored.
bool TrackBooleanField(VFormObject_Control& c, TbPoint point, bool doubleClick, bool fromKeyboard)
{
    // By the field's declared type: a new record's field may hold no value yet.
    int16_t table = 0, field = 0;
    // The order matters: GetFieldSource fills in table and field before DeclaredFieldType reads
    // them.
    if (!c.IsField() || !c.GetEntryFlag() || !c.GetFieldSource(&table, &field, nullptr) ||
        DeclaredFieldType(table, field) != kFieldBooleanValue)
        return false;
    TrackingPortScope scope(c);
    saisierec* query = QueryContextOf(c);
    // The check box's value: in query mode none shows mixed (2), true 1, false 0.
    int32_t before;
    if (query) {
        auto it = query->booleanCriteria_.find(field);
        const int16_t criterion = it == query->booleanCriteria_.end() ? 0 : it->second;
        // The criteria use other numbers than the check box: 1 is true, 2 is false, and 0 or no
        // entry is none. The box has 1, 0 and 2 for these, and the write below maps them back.
        before = criterion == 1 ? 1 : criterion == 2 ? 0 : 2;
    } else {
        before = c.GetValueAsBoolean() ? 1 : 0;
    }
    VIObj o;
    o.SetKind(kCtlCheckBox, true);
    o.SetBounds(ShownRect(c));
    uint8_t title[256];
    c.GetTextP(title);
    ShowFormLabel(title, FormTableOf(c));
    o.SetTitle(title);
    VIStruct& r = o.Record();
    r.flags = uint8_t(kVIEnabled | kVIActive | (IsFocused(c) ? kVIFocused : 0) | (query ? kVIThreeState : 0));
    r.value = before;
    o.formObject = static_cast<VFormObject*>(&c);
    o.formContext = c.Context();
    TakeStoredColors(o, c);
    o.SetFont(c.FontNumber(), c.FontSize(), int16_t(c.FontStyle() & 0x7F));
    int32_t after = before;
    if (fromKeyboard) {
        // In query mode the space of three states is cycled as false, true, none: none (2) becomes
        // (2 + 1) % 3 = 0, which is stored as criterion 2. Outside it the key just toggles.
        after = query ? (before + 1) % 3 : (before != 0 ? 0 : 1);
    } else if (o.Track(point, LookOfControl(c))) {
        after = r.value;
    }
    c.SetModified(true);
    if (after == before)
        return false;
    if (query) {
        query->booleanCriteria_[field] = int16_t(after == 1 ? 1 : after == 0 ? 2 : 0);
    } else if (!c.SetValue(MakeBoolean(after != 0))) {
        // A value the field refuses ends here, before the redraw and the event.
        return false;
    }
    c.InvalidateBounds(false);
    ControlServices& s = TheControlServices();
    if (s.RunEvent)
        s.RunEvent(c, int16_t(doubleClick ? 13 : 4));
    return true;
}

// Looks 3 and 6 count as one family; any other number matches only itself.
bool IsSameLookFamily(int16_t a, int16_t b)
{
    auto family = [](int16_t n) { return n == 6 ? int16_t(3) : n; };
    return family(a) == family(b);
}

bool IsButtonLike(Handle record)
{
    if (!record || Kind(record) != kKindActive)
        return false;
    switch (Byte(record, kActiveSubtypeOffset)) {
    case kCtlButton:
    case kCtlInvisibleButton:
    case kCtlHighlightButton:
    case kCtlBevelButton:
    case kCtlDefaultButton:
    case kCtlSplitter: return true;
    case kCtlPictureButton: {
        auto* c = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(record));
        // A picture button counts only when bit 0x20 of its flags is set; a record without a
        // runtime control object does not count.
        return c && (c->PictureButtonFlags() & 0x20) != 0;
    }
    default: return false;
    }
}

// Radios belong together when their variable names begin with the same letter, ignoring case. In a
// chain with A1, b1, a2 and A3, the next after a2 is A3 and the next after A3 wraps round to A1.
// Going backward from A1 gives A3. A radio alone in its group gets itself.
Handle FindNeighbourRadio(Handle record, Handle chainStart, bool backward)
{
    if (!record)
        return nullptr;
    auto groupOf = [](Handle h) {
        // The name is a Pascal string, so its first byte is the length. Records with an empty name
        // all get group 0.
        uint8_t c = Byte(h, kActiveVariableOffset) > 0 ? Byte(h, kActiveVariableOffset + 1) : 0;
        TbTextCaseFold(&c, 1, 1);
        return c;
    };
    const uint8_t group = groupOf(record);
    auto matches = [&](Handle h) {
        return Kind(h) == kKindActive && Byte(h, kActiveSubtypeOffset) == kCtlRadio && groupOf(h) == group;
    };
    Handle first = nullptr, last = nullptr, before = nullptr, after = nullptr;
    bool seen = false;
    for (Handle h = chainStart; h; h = Next(h)) {
        if (h == record) {
            seen = true;
        } else if (matches(h)) {
            // Before the record is met each match replaces the last, which leaves the nearest one;
            // after it only the first match is kept.
            if (!seen)
                before = h;
            else if (!after)
                after = h;
        }
        // The record itself counts for the ends of the chain, so wrapping round comes back to it
        // when there is no other match.
        if (matches(h) || h == record) {
            if (!first)
                first = h;
            last = h;
        }
    }
    if (backward)
        return before ? before : last;
    return after ? after : first;
}

// The subtype is checked before the disabled state: an unsupported control answers -1 even when
// disabled, while a disabled button answers 0.
int16_t ActivateFromKeyboard(VFormObject_Control& c)
{
    if (c.IsField())
        return -1;
    const uint8_t s = c.Subtype();
    switch (s) {
    case kCtlButton:
    case kCtlDefaultButton:
    case kCtlRadio:
    case kCtlBevelRadio:
    case kCtlBevelButton:
    case kCtlCheckBox:
    case kCtlBevelCheckBox:
    case kCtlInvisibleButton:
    case kCtlHighlightButton:
    case kCtlHighlightRadio:
    case kCtlPictureButton: break;
    default: return -1;
    }
    if (c.IsDisabled())
        return 0;
    TrackingPortScope scope(c);
    if (s == kCtlPictureButton) {
        // One step, as a click in the middle would make.
        auto* b = dynamic_cast<VFormObject_PictureMenuButtonBase*>(&c);
        return b && TrackPictureButton(*b, nullptr, false) ? 1 : 0;
    }
    switch (s) {
    case kCtlButton:
    case kCtlDefaultButton:
        // Drawn pressed for a moment, as a click would show it.
        if (TbPortCurrent())
            DrawNow(c, kHilitePressed);
        TheControlServices().Delay(3);
        c.SetLong(1);
        if (TbPortCurrent())
            DrawNow(c, kHiliteNormal);
        break;
    case kCtlRadio:
    case kCtlBevelRadio:
        // Set to 1 even when already on, so the key never turns a radio of these kinds off.
        c.SetLong(1);
        ClearRadioGroup(c);
        break;
    case kCtlBevelButton:
    case kCtlInvisibleButton: c.SetLong(1); break;
    case kCtlCheckBox:
    // Any value other than 0, a mixed 2 included, becomes 0.
    case kCtlBevelCheckBox: c.SetLong(c.GetValueAsLong() == 0 ? 1 : 0); break;
    // The highlight kinds return directly because their tracker already stores the value and
    // invalidates the control.
    case kCtlHighlightButton: return TrackInvertButton(c, true) ? 1 : 0;
    case kCtlHighlightRadio: return TrackInvertRadio(c, true) ? 1 : 0;
    default: break;
    }
    c.InvalidateBounds(false);
    return 1;
}

// Takes the room for the labels off the indicator's bounds. With bounds 200 wide and 40 high, line
// height 12, format width 30 and options 0x02, the bottom moves from 40 to 23 and the sides to 20
// and 180. A dial, or options with neither bit of 0x12, keeps the whole bounds.
TbRect IndicatorTrackRect(const TbRect& bounds, int16_t kind, int16_t options, int16_t lineHeight,
    int16_t formatWidth)
{
    TbRect r = bounds;
    if (kind == kCtlDial || !(options & 0x12))
        return r;
    // A square indicator counts as vertical. IndicatorValueAt uses the same comparison, and the
    // two must agree on the axis.
    const bool horizontal = r.bottom - r.top < r.right - r.left;
    const bool topOrLeft = (options & 0x01) != 0;
    if (horizontal) {
        const int16_t line = Clamp16(lineHeight + 5);
        if (topOrLeft)
            r.top = Clamp16(r.top + line);
        else
            r.bottom = Clamp16(r.bottom - line);
        // Labels are centred on their marks, so half a label, plus 5 pixels, is left free at each
        // end.
        const int16_t side = Clamp16(formatWidth / 2 + 5);
        r.left = Clamp16(r.left + side);
        r.right = Clamp16(r.right - side);
    } else {
        const int16_t side = Clamp16(formatWidth + 5);
        if (topOrLeft)
            r.left = Clamp16(r.left + side);
        else
            r.right = Clamp16(r.right - side);
        r.top = Clamp16(r.top + lineHeight / 2);
        r.bottom = Clamp16(r.bottom - lineHeight / 2);
    }
    return r;
}

// Converts a point to a value between minimum and maximum. On a horizontal track from 20 to 180
// with the range 0 to 100, h = 100 is position 80 of 160 and gives 50. A track without length, or
// a result that is not finite, leaves the current value.
double IndicatorValueAt(int16_t kind, const TbRect& bounds, const TbRect& track, double minimum, double maximum,
    double step, TbPoint point, double current)
{
    double v;
    if (kind == kCtlDial) {
        const double ch = (bounds.left + bounds.right) / 2.0, cv = (bounds.top + bounds.bottom) / 2.0;
        const double dh = point.h - ch, dv = point.v - cv;
        // 0 at the top, clockwise, in degrees; turned so that the left end is 0.
        double angle = std::atan2(dh, -dv) * 180.0 / M_PI;
        if (angle < 0)
            angle += 360;
        angle = std::fmod(angle + 90, 360);
        // The scale covers only the upper half: left is 0, top 90, right 180. Points in the lower
        // half snap to an end: straight down is 270 and gives the maximum, while from 271 on it is
        // the minimum.
        if (angle > 180)
            angle = angle < 271 ? 180 : 0;
        v = minimum + (maximum - minimum) * angle / 180;
    } else {
        const bool horizontal = bounds.bottom - bounds.top < bounds.right - bounds.left;
        const int32_t length = horizontal ? track.right - track.left : track.bottom - track.top;
        if (length < 1)
            return current;
        int32_t position = horizontal ? point.h - track.left : bounds.bottom - point.v;
        if (position < (horizontal ? 0 : 1))
            position = 0;
        // The position has no upper limit here; a drag past the end is caught by the clamping
        // below.
        v = minimum + position * ((maximum - minimum) / length);
    }
    // Values snap to multiples of the step counted from 0, not from the minimum. With minimum 3
    // and step 10, a raw 4 rounds to 0, which is why the clamping comes after and gives 3.
    if (step > 0)
        v = std::round(v / step) * step;
    if (!std::isfinite(v))
        return current;
    if (v > maximum)
        v = maximum;
    if (v < minimum)
        v = minimum;
    return v;
}

// Follows the mouse until it is released, storing each new value on the way. True when at least
// one value was stored during the drag.
bool TrackIndicator(VFormObject_Control& c, TbPoint point)
{
    if (c.IsDisabled())
        return false;
    uint8_t text[256];
    c.GetTextP(text);
    const IndicatorParameters p = GetIndicatorParameters(text);
    const int16_t kind = int16_t(c.Subtype());
    const TbRect bounds = c.GetRectInWindow();
    TbRect track = bounds;
    {
        // The label room depends on the control's own font, so it is set for measuring; the inner
        // block ends the FontSaver before tracking begins.
        FontSaver font(true);
        TbTextSetFont(c.FontNumber());
        TbTextSetSize(c.FontSize());
        TbTextSetStyle(uint8_t(c.FontStyle()));
        TbFontInfo fi {};
        TbFontGetMetrics(&fi);
        // Without a display format a sample number stands for the labels' width.
        static const uint8_t kSample[] = { 5, '1', '0', '0', '.', '0' };
        const int16_t width = TbTextMeasurePascal(p.format[0] ? p.format : kSample);
        track = IndicatorTrackRect(bounds, kind, p.options, int16_t(fi.ascent + fi.descent + fi.leading), width);
    }
    ControlServices& services = TheControlServices();
    bool changed = false;
    TbPoint at = point;
    // The body runs once before the mouse is read again, so a short click without movement still
    // sets a value from the point of the press.
    do {
        const double before = c.GetValueAsReal();
        double v = IndicatorValueAt(kind, bounds, track, p.minimum, p.maximum, p.step, at, before);
        const uint8_t type = c.GetValueType();
        // A long or 8-byte integer keeps its type (the value cut to a whole number);
        // anything else becomes a real.
        const bool keeps = type == kLvLong || type == kLvLong8;
        if (keeps)
            v = std::trunc(v);
        bool stored = false;
        // A value that is neither a real nor one of the two integers is stored even when the
        // number is the same, so that it becomes a real.
        if (v != before || (!keeps && type != kLvReal)) {
            // Clamped before the cast, since converting a double outside the integer's range is
            // undefined. The 8-byte limit of 9.2e18 lies just below the type's own.
            if (type == kLvLong)
                stored = c.SetValue(MakeLong(int32_t(std::clamp(v, -2147483648.0, 2147483647.0))));
            else if (type == kLvLong8)
                stored = c.SetValue(MakeLong8(int64_t(std::clamp(v, -9.2e18, 9.2e18))));
            else
                stored = c.SetValue(MakeReal(v));
        }
        if (stored) {
            changed = true;
            // Options up to 31 redraw during the drag without an event, 32 to 62 redraw and run
            // event 20, and 63 runs the event without redrawing here.
            if (p.options != 63) {
                TbRectErase(bounds);
                DrawControlObject(c, services.FocusedObject ? services.FocusedObject(c.Context()) : nullptr);
                TbWindowsMarkScreenChanged();
            }
            if (p.options > 31)
                c.RunObjectEvent(20);
        }
    } while (ReadMouseAndButtonAt(nullptr, &at));
    if (changed)
        c.InvalidateBounds(false);
    return changed;
}

// Tracks a press on the tab row and makes the tab current, either in the list the tabs come from
// or in the array behind the control. False when the selection stays the same, even if the row was
// scrolled.
bool SelectTabAtPoint(VFormObject_Control& c, TbPoint point)
{
    if (c.IsDisabled())
        return false;
    IObjSource source;
    source.record = c.Record();
    source.windowRect = ShownRect(c);
    source.enabled = true;
    source.formObject = static_cast<VFormObject*>(&c);
    source.formContext = c.Context();
    // BuildTabs fills the source with the tabs and returns the selected one; both have to be in
    // place before FillFrom reads the source.
    const int32_t selected = BuildTabs(c, source);
    source.value = selected;
    VIObj o;
    o.FillFrom(source);
    o.SetFont(c.FontNumber(), c.FontSize(), int16_t(c.FontStyle() & 0x7F));
    int32_t tab = -1;
    {
        // The tabs are laid out in the object's font, as they were drawn; the look's
        // tracker answers the tab pressed, or moves the first visible one on a scroll
        // arrow.
        FontSaver font(true);
        TbTextSetFont(c.FontNumber());
        TbTextSetSize(c.FontSize());
        TbTextSetStyle(uint8_t(c.FontStyle() & 0x7F));
        auto* info = static_cast<VI_TabInfo*>(o.Record().parameters);
        const int16_t firstBefore = info ? info->firstVisible : 1;
        // Cleared first, so a tracker that reports no tab leaves 0, which is refused below.
        o.Record().partCode = 0;
        o.Track(point, LookOfControl(c));
        tab = o.Record().partCode;
        if (tab < 0) {
            if (info && info->firstVisible != firstBefore) {
                // The tab information belongs to this temporary object, so the scrolled position
                // is kept in the control for the next drawing.
                c.firstTab_ = info->firstVisible;
                c.InvalidateBounds(false);
            }
            return false;
        }
    }
    // Tabs count from 1, the vectors from 0. The list of disabled flags may be shorter than the
    // tabs; a tab beyond its end counts as enabled.
    if (tab < 1 || tab == selected || tab > int32_t(source.tabs.size()) ||
        (size_t(tab - 1) < source.tabsDisabled.size() && source.tabsDisabled[size_t(tab - 1)]))
        return false;
    uint8_t name[32];
    c.GetVariableName(name);
    const uint8_t scope = Byte(c.Record(), kActiveScopeOffset) ? 2 : 1;
    LanguageValueRecord array;
    // Tabs from a list: the tab becomes the list's current item.
    if (name[0] != 0 && GetVariable(scope, name, array, 0) && !IsArrayType(array.type) &&
        source.tabIcons.size() == source.tabs.size()) {
        c.tabListCurrent_ = int16_t(tab);
        c.InvalidateBounds(false);
        return true;
    }
    if (name[0] == 0 || !IsArrayType(array.type))
        return false;
    // Only the current element changes in the fetched record; SetVariable then writes it back
    // under the same name and scope.
    array.Set<int16_t>(kLvArrayCurrent, int16_t(tab));
    if (!SetVariable(scope, array, name, 0))
        return false;
    c.InvalidateBounds(false);
    return true;
}

bool ShowTabTip(VFormObject_Control& c, TbPoint point)
{
    // Labels go to tips only where the row shows icons only.
    if (c.IsField() || c.Subtype() != kCtlTabControl || !(c.tabLayout_ & 2))
        return false;
    IObjSource source;
    source.record = c.Record();
    source.windowRect = ShownRect(c);
    source.enabled = true;
    source.formObject = static_cast<VFormObject*>(&c);
    source.formContext = c.Context();
    source.value = BuildTabs(c, source);
    VIObj o;
    o.FillFrom(source);
    o.SetFont(c.FontNumber(), c.FontSize(), int16_t(c.FontStyle() & 0x7F));
    FontSaver font(true);
    TbTextSetFont(c.FontNumber());
    TbTextSetSize(c.FontSize());
    TbTextSetStyle(uint8_t(c.FontStyle() & 0x7F));
    TbRect tabRect {};
    // The hit test needs the control's font set above, because the tab widths follow from it. It
    // also gives the tab's rectangle, where the tip is anchored.
    const int32_t tab = o.HitTestTab(point, &tabRect, LookOfControl(c));
    if (tab < 1 || tab > int32_t(source.tabs.size()) || source.tabs[size_t(tab - 1)].empty())
        return false;
    const std::string& label = source.tabs[size_t(tab - 1)];
    uint8_t text[256];
    // The tip takes a Pascal string, whose length byte holds at most 255; a longer label is cut at
    // that many bytes.
    text[0] = uint8_t(std::min<size_t>(label.size(), 255));
    std::memcpy(text + 1, label.data(), text[0]);
    ShowCommandTip(text, tabRect, nullptr);
    return true;
}

namespace {

// A pop-up whose number names a list: the list engine's pop-up, its sublists as
// submenus; the line chosen becomes the object's (1, its click event runs), no choice
// changes nothing (0). -1 for another value: the array pop-up's.
int16_t ClickListPopUp(VFormObject_Control& c)
{
    int32_t number = 0;
    if (!ListNumberOfObject(c, &number))
        return -1;
    if (c.IsDisabled())
        return 0;
    VFormContext* context = c.Context();
    // The tracker works on a copy of the line, so a menu closed without a choice leaves the
    // control's own line as it was.
    int16_t line = c.popUpListLine_;
    const int chosen = TheAppearanceServices().TrackListPopUp(number, &line, ShownRect(c),
        context ? context->GetToolboxWindow() : nullptr, c.FontNumber(), c.FontSize());
    if (chosen < 0)
        return -1;
    if (chosen == 0)
        return 0;
    c.popUpListLine_ = line;
    c.InvalidateBounds(false);
    return 1;
}

} // namespace

// The port scope is opened before the switch, so that the trackers draw in the control's window.
// The last argument is not used.
int16_t ClickControlProcedure(VFormObject_Control& c, TbPoint point, bool)
{
    if (c.IsField())
        return -1;
    TrackingPortScope scope(c);
    switch (c.Subtype()) {
    case kCtlButton:
    case kCtlDefaultButton: return TrackPushButton(c, point) ? 1 : 0;
    case kCtlRadio: return TrackRadioButton(c, point) ? 1 : 0;
    case kCtlCheckBox: return TrackCheckBox(c, point) ? 1 : 0;
    case kCtlInvisibleButton:
        if (c.IsDisabled())
            return 0;
        // There is nothing to highlight, so the press itself counts, without waiting for the
        // release.
        c.SetLong(1);
        return 1;
    case kCtlHighlightButton: return TrackInvertButton(c, false) ? 1 : 0;
    case kCtlHighlightRadio: return TrackInvertRadio(c, false) ? 1 : 0;
    case kCtlBevelButton:
    case kCtlBevelCheckBox:
    case kCtlBevelRadio: {
        VIObj o;
        return TrackBevelButton(c, false, point, o) ? 1 : 0;
    }
    case kCtlButtonGrid: return TrackButtonGrid(c, point) ? 1 : 0;
    case kCtlThermometer:
    case kCtlRuler:
    case kCtlDial: return TrackIndicator(c, point) ? 1 : 0;
    case kCtlTabControl: return SelectTabAtPoint(c, point) ? 1 : 0;
    case kCtlPopupList:
    case kCtlDropDown:
    case kCtlPopupMenu:
        // An answer of 0 or 1 is final. Only -1, no list behind the control or a tracker that
        // declined, goes on to the array pop-up.
        if (const int16_t counts = ClickListPopUp(c); counts >= 0)
            return counts;
        return ClickArrayPopup(c, point);
    case kCtlComboBox: return ClickArrayPopup(c, point);
    case kCtlPictureButton:
        if (auto* b = dynamic_cast<VFormObject_PictureMenuButtonBase*>(&c))
            return TrackPictureButton(*b, &point, TbModifierIsDown(kModifierShift)) ? 1 : 0;
        return -1;
    case kCtlPictureMenu:
        if (auto* b = dynamic_cast<VFormObject_PictureMenuButtonBase*>(&c)) {
            TbPoint global = point;
            // The conversion works from the current port, which is the control's window since the
            // scope above was opened.
            TbPortLocalToGlobal(&global);
            return PopUpPictureMenu(*b, global) ? 1 : 0;
        }
        return -1;
    default: return -1;
    }
}

void InstallControlProcedures()
{
    ControlServices& s = TheControlServices();
    // The pressed look of a key's activation stays for the ticks of the program's
    // clock; a clock that stands still (a test's) gives up after a moment of real time.
    s.Delay = [](int32_t ticks) {
        const uint32_t start = TbTicksGet();
        // The signed difference stays right when the tick counter wraps: from 0xFFFFFFFE to 1 is 3
        // ticks. The second limit ends Delay(3) after 60 sleeps of at least a millisecond if the
        // clock does not move.
        for (int32_t spins = 0; int32_t(TbTicksGet() - start) < ticks && spins < ticks * 20; ++spins)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    s.ClickControl = ClickControlProcedure;
    s.ShowTabTip = ShowTabTip;
    s.ActivateControl = ActivateFromKeyboard;
    s.ClickBooleanField = TrackBooleanField;
    s.NeighbourRadio = FindNeighbourRadio;
    s.KeyControl = PopUpKey;
    // Only adapts the order of the arguments to SetComboFromText.
    s.StoreComboText = [](VFormObject_Control& c, const uint8_t* text, int32_t length) {
        return SetComboFromText(text, length, c, nullptr);
    };
}

void ReleaseControlProcedures()
{
    ControlServices& s = TheControlServices();
    s.ClickControl = nullptr;
    s.ShowTabTip = nullptr;
    s.ActivateControl = nullptr;
    s.ClickBooleanField = nullptr;
    s.NeighbourRadio = nullptr;
    s.KeyControl = nullptr;
    s.StoreComboText = nullptr;
    // Delay goes back to its default and not to null, because the activation code here calls it
    // without testing the slot.
    s.Delay = ControlServices {}.Delay;
}

} // namespace appearance
