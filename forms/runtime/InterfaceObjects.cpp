// Interface objects drawn by the looks, the disabled look, the picture cache and the
// default event sets.
#include "forms/runtime/InterfaceObjects.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/TextBox.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/windows/IconCaches.h"
#include "framework/core/VString.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/text/IndexedStrings.h"
#include "host/SystemColors.h"
#include "support/services/DrawingHelperServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/TextCase.h"

#include "toolbox/Windows.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Draws interface objects through a look, and holds helpers for highlighted and disabled
// rectangles, standard controls, cached pictures and default event sets. A caller fills an
// IObjDrawRequest and gives it to DrawIObj, which calls a replaceable handler, by default
// DrawInterfaceObjectWithLook. The handler's result and the request's drewWhole together tell the
// caller whether any drawing is left to do. Drawing goes to the current port, so that must be set
// first. The handlers and services are function-local statics shared by the whole program, and
// assigning through the returned reference replaces them.
void IObjDrawRequest::SetTitle(ConstStringPtr text)
{
    title[0] = 0;
    if (text)
        std::memcpy(title, text, size_t(text[0]) + 1);
}

namespace {

// Folds the object's value and state bits into the look's state number. Disabled wins over pushed:
// values 0, 1 and 2 become -96, -95 and -94. Pushed gives -100 for 0 and -99 for anything else, so
// a pushed mixed check box looks the same as a pushed checked one. Otherwise the value itself is
// the state.
int32_t StateOf(const IObjDrawRequest& o, int32_t on)
{
    if (!(o.stateBits & kIObjStateEnabled))
        return -96 + on;
    if (o.stateBits & kIObjStatePushed)
        return on == 0 ? -100 : -99;
    return on;
}

// Draws element `element` of the look over the current port's device, clipped to the
// port's clip box.
bool DrawLookElement(VLookHandler* look, int32_t element, int32_t state, const TbRect& r, ConstStringPtr title)
{
    TbPort* port = TbPortCurrent();
    if (!look || !port || !port->surface)
        return false;
    gdi::HDC dc = TbPortGetDC();
    if (!dc)
        return false;
    // Device coordinates start at the port rectangle's corner: with the port's left at 100, an
    // object at 130 is drawn at 30.
    const int32_t ox = port->portRect.left, oy = port->portRect.top;
    TbRect clip = port->portRect;
    // Only the clip region's bounding box is used, so a region with a hole or a step does not hold
    // the look back inside that box.
    if (port->clipRegion)
        TbRectIntersect(clip, (**port->clipRegion).bounds, &clip);
    VStr<255> text;
    if (title)
        text.FromMacPString(title);
    {
        VPainter p(dc, true);
        p.SetLook(int16_t(look->GetKind()));
        p.SaveClip(false);
        p.SetDeviceClipRect(VRect(clip.left - ox, clip.top - oy, clip.right - clip.left, clip.bottom - clip.top), false);
        look->DrawElement(&p, element, state, r.left - ox, r.top - oy, r.right - r.left, r.bottom - r.top,
            title ? &text : nullptr, nullptr);
        p.RestoreClip();
    }
    // This call comes after the inner block, when the painter on the device context has been
    // destroyed.
    TbOrd4403();
    return true;
}

// Only the foreground colour is put back; the pen stays at 1 by 1 with the black pattern.
void FramePortRect(const TbRect& r, const RGBColor& color)
{
    RGBColor saved;
    TbForeColorGet(&saved);
    TbForeColorSet(color);
    TbPenSetSize(1, 1);
    TbPenSetPattern(kTbPatBlack);
    TbRectFrame(r);
    TbForeColorSet(saved);
}

// The window whose port is current, null for another port.
TbWindow* CurrentPortWindow()
{
    // A window is reached through its port's address, so the cast pointer counts as a window only
    // once the window list confirms it.
    auto* w = reinterpret_cast<TbWindow*>(TbPortCurrent());
    return w && TbWindowIsListed(w) ? w : nullptr;
}

RGBColor FromColorRef(gdi::COLORREF c)
{
    // The lowest byte is red. Multiplying by 257 repeats the byte in both halves of the 16-bit
    // channel, so 0xFF becomes 0xFFFF and 0x6A becomes 0x6A6A.
    return RGBColor { uint16_t((c & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t(((c >> 16) & 0xFF) * 257) };
}

} // namespace

bool DrawInterfaceObjectWithLook(IObjDrawRequest& o, VLookHandler* look)
{
    if (!look)
        look = GetCurrentLookHandler();
    if (!look)
        return false;
    // Cleared first, so it stays false for the kinds that leave drawing to the caller. A result of
    // true with this still false means that the classic drawing must follow.
    o.drewWhole = false;
    switch (o.kind) {
    case kIObjButton:
        DrawLookElement(look, 9, StateOf(o, 0), o.rect, o.title);
        if (o.stateBits & kIObjStateDefaultRing) {
            TbRect ring = o.rect;
            // The negative inset grows the rectangle, so the ring lies two pixels outside the
            // button's own rectangle.
            TbRectInset(&ring, -2, -2);
            FramePortRect(ring, RGBColor { 0, 0, 0 });
        }
        o.drewWhole = true;
        return true;
    case kIObjRadio:
        DrawLookElement(look, 12, StateOf(o, o.value != 0 ? 1 : 0), o.rect, o.title);
        o.drewWhole = true;
        return true;
    case kIObjCheckBox: {
        // Either the mixed bit or the value 2 gives the third state; any other value except 0
        // counts as checked, including -1.
        const int32_t on = (o.stateBits & kIObjStateMixed) || o.value == 2 ? 2 : (o.value != 0 ? 1 : 0);
        DrawLookElement(look, 13, StateOf(o, on), o.rect, o.title);
        o.drewWhole = true;
        return true;
    }
    case kIObjFrame:
        // A frame without width or height is a line. Its flat side is widened by one pixel, as an
        // empty rectangle would show nothing: height 0 at top 10 gets bottom 11.
        if (o.width == 0 || o.height == 0)
            DrawLookElement(look, 15, 0, TbRect { o.rect.top, o.rect.left, int16_t(o.rect.bottom + (o.height == 0)),
                                                  int16_t(o.rect.right + (o.width == 0)) }, nullptr);
        else
            DrawLookElement(look, o.style == 8 ? 18 : 17, 0, o.rect, nullptr);
        o.drewWhole = true;
        return true;
    case kIObjGroupBox: {
        TbRect box = o.rect;
        const int16_t line = TextBoxLineHeight();
        // The box starts half a text line lower, so that its top edge runs through the middle of
        // the title: a line height of 14 moves it down by 7.
        box.top = int16_t(box.top + line / 2);
        DrawLookElement(look, 18, 0, box, nullptr);
        if (o.title[0]) {
            // The 4 extra pixels are the inset of 2 on each side below: a title 50 wide gets a
            // label of 54, whose inside is 50 again.
            const int16_t w = int16_t(TbTextMeasurePascal(o.title) + 4);
            TbRect label { o.rect.top, int16_t(o.rect.left + 8), int16_t(o.rect.top + line), int16_t(o.rect.left + 8 + w) };
            // Erases the piece of border behind the title, so this must come after the box and
            // before the text.
            TbRectErase(label);
            TbRect text = label;
            TbRectInset(&text, 2, 0);
            DrawTextBox(reinterpret_cast<const char*>(o.title + 1), o.title[0], text, -2);
        }
        o.drewWhole = true;
        return true;
    }
    case kIObjIndicator: {
        DrawLookElement(look, 4, 0, o.rect, nullptr);
        // For this kind the data pointer must lead to an IndicatorData; null draws the empty
        // trough alone.
        const auto* d = static_cast<const IndicatorData*>(o.data);
        // An empty or reversed range draws no bar, which also keeps the division below from
        // dividing by zero.
        if (d && d->maximum > d->minimum) {
            double part = (d->value - d->minimum) / (d->maximum - d->minimum);
            // Values outside the range fill nothing or everything. From 0 to 200, a value of 50
            // gives 0.25, and 25 pixels of a bar 100 wide; 300 gives the full bar.
            part = std::clamp(part, 0.0, 1.0);
            TbRect bar = o.rect;
            TbRectInset(&bar, 3, 3);
            // A wide or square indicator fills from the left, a tall one from the bottom up.
            if (o.width >= o.height)
                bar.right = int16_t(bar.left + (bar.right - bar.left) * part);
            else
                bar.top = int16_t(bar.bottom - (bar.bottom - bar.top) * part);
            if (!TbRectIsEmpty(bar)) {
                RGBColor saved;
                TbForeColorGet(&saved);
                TbForeColorSet(FromColorRef(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)));
                TbRectPaint(bar);
                TbForeColorSet(saved);
            }
        }
        o.drewWhole = true;
        return true;
    }
    case kIObjSplitter:
        DrawLookElement(look, 14, 0, o.rect, nullptr);
        o.drewWhole = true;
        return true;
    case kIObjArea:
    case kIObjRectFrame:
        DrawLookElement(look, 0, 0, o.rect, nullptr);
        o.drewWhole = true;
        return true;
    case kIObjControl:
        // The control routines belong to the looks: without them the caller draws the
        // object its own way.
        return false;
    default:
        // Shapes and texts with an appearance: the classic drawing follows.
        return true;
    }
}

InterfaceObjectHandler& TheInterfaceObjectHandler()
{
    static InterfaceObjectHandler handler = DrawInterfaceObjectWithLook;
    return handler;
}

ListLineInverter& TheListLineInverter()
{
    static ListLineInverter inverter = [](VFormContext& context, const TbRect& line) {
        // A painter obtained from the frame must be released after use. Without a frame or painter
        // the line is inverted in the current port instead.
        VFormWindow* frame = context.GetFrame();
        if (VPainter* painter = frame ? frame->GetPainter() : nullptr) {
            painter->InvertRect(line.left, line.top, line.right - line.left, line.bottom - line.top);
            frame->ReleasePainter();
            return;
        }
        TbRectInvert(line);
    };
    return inverter;
}

void InvertListLine(VFormContext& context, const TbRect& line)
{
    // An empty or reversed line is dropped here, so the inverter gets only rectangles with an
    // area.
    if (line.right <= line.left || line.bottom <= line.top)
        return;
    ListLineInverter& inverter = TheListLineInverter();
    if (inverter)
        inverter(context, line);
}

bool DrawIObj(IObjDrawRequest& object, VLookHandler* look)
{
    InterfaceObjectHandler& h = TheInterfaceObjectHandler();
    // An emptied handler answers false, the same as a look that cannot draw the object.
    return h ? h(object, look) : false;
}

std::function<int16_t()>& TheCurrentLookNumber()
{
    static std::function<int16_t()> number = [] { return int16_t(6); };
    return number;
}

void DrawInterfaceObject(const TbRect& rect, VLookHandler* handler, void* data)
{
    IObjDrawRequest o;
    o.kind = kIObjArea;
    o.SetRect(rect);
    o.data = data;
    VLookHandler* look = handler;
    // On a printing port look 1 replaces the handler passed in. Should that be null, the default
    // handler falls back to the current look.
    if (DrawingToPrintingPort())
        look = GetLookHandler(1);
    DrawIObj(o, look);
}

namespace {

// Look colours are 0x00BBGGRR; the surface's pixels 0x00RRGGBB.
uint32_t LookPixel(int32_t code, uint32_t fallback)
{
    // A negative colour means the look has none for this code. Otherwise the red and blue bytes
    // change places: 0xC56A31 becomes 0x316AC5.
    const int32_t c = GetCurrentLookColor(code);
    return c < 0 ? fallback : uint32_t((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
}

uint32_t PixelOfColor(const RGBColor& c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); }

int Channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

// Where `rgb` lies between `from` (0) and `to` (1); false when it is no mix of the two.
bool BlendShare(uint32_t rgb, uint32_t from, uint32_t to, double* share)
{
    // Projects the colour onto the straight line between the two others in RGB space; the share is
    // the position along that line. Grey 0x808080 between black and white gives 128 / 255, about
    // 0.5. When both ends are equal the length is 0 and the share stays 0.
    double along = 0, length = 0;
    for (int shift : { 16, 8, 0 }) {
        const double d = Channel(to, shift) - Channel(from, shift);
        along += (Channel(rgb, shift) - Channel(from, shift)) * d;
        length += d * d;
    }
    const double t = length > 0 ? std::clamp(along / length, 0.0, 1.0) : 0.0;
    double off = 0;
    for (int shift : { 16, 8, 0 }) {
        const double expected = Channel(from, shift) + t * (Channel(to, shift) - Channel(from, shift));
        off += (Channel(rgb, shift) - expected) * (Channel(rgb, shift) - expected);
    }
    *share = t;
    // The squared distance from the line may reach 432, about 12 per channel. Pure red between
    // black and white has share 1/3 and expected channels of 85, so its distance of 43350 is
    // refused.
    return off <= 3 * 12 * 12;
}

// The share must lie in 0 to 1, as BlendShare returns it; then each rounded channel fits its byte
// and cannot spill into the next. From 0xC0 to 0 with share 0.25 gives 144, or 0x90.
uint32_t Mix(uint32_t from, uint32_t to, double share)
{
    uint32_t out = 0;
    for (int shift : { 16, 8, 0 }) {
        const double c = Channel(from, shift) + share * (Channel(to, shift) - Channel(from, shift));
        out |= uint32_t(std::lround(c)) << shift;
    }
    return out;
}

// Recolours a highlighted stretch to the look's face and text colours by rewriting pixels, without
// drawing the text again.
void HiliteRectPixels(const TbRect& rect, uint32_t highlight, uint32_t highlightText)
{
    TbPort* port = TbPortCurrent();
    // The pixels are changed in memory, which only an image surface offers; other surfaces are
    // left as they are.
    if (!port || !port->surface || cairo_surface_get_type(port->surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    const uint32_t face = LookPixel(17, 0xC0C0C0), text = LookPixel(25, 0x000000);
    TbRect r {};
    if (!TbRectIntersect(rect, port->portRect, &r))
        return;
    // Cairo requires a flush before its pixels are touched directly and the mark_dirty at the end,
    // or pending drawing and cached content could disagree with the memory.
    cairo_surface_flush(port->surface);
    unsigned char* data = cairo_image_surface_get_data(port->surface);
    const int stride = cairo_image_surface_get_stride(port->surface);
    const int width = cairo_image_surface_get_width(port->surface), height = cairo_image_surface_get_height(port->surface);
    // Turns port coordinates into surface columns and limits them to the surface, as the port may
    // reach beyond it.
    const int left = std::max(0, r.left - port->portRect.left), right = std::min(width, r.right - port->portRect.left);
    for (int v = r.top; v < r.bottom; ++v) {
        const int y = v - port->portRect.top;
        if (y < 0 || y >= height || left >= right)
            continue;
        uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
        // The highlighted run of the row: its text goes with it, the rest of the row stays.
        int first = -1, last = -1;
        for (int x = left; x < right; ++x)
            if ((row[x] & 0xFFFFFF) == highlight) {
                if (first < 0)
                    first = x;
                last = x;
            }
        // The run goes from the first to the last pixel of exactly the highlight colour: matches
        // at 10 and 40 make 10 to 40 candidates. A row without a match keeps first at -1 and is
        // not changed.
        for (int x = first; first >= 0 && x <= last; ++x) {
            const uint32_t rgb = row[x] & 0xFFFFFF;
            // A pixel between the two colours (the text's smoothed edges) keeps its share.
            double share = 0;
            // Pixels that are no mix of highlight and highlighted text, such as those of a
            // coloured picture, stay as they are.
            if (!BlendShare(rgb, highlight, highlightText, &share))
                continue;
            // Share 0 turns highlight into face and share 1 turns highlighted text into normal
            // text, so smoothed edges stay smooth. The top byte is kept.
            row[x] = (row[x] & 0xFF000000u) | Mix(face, text, share);
        }
    }
    cairo_surface_mark_dirty(port->surface);
}

} // namespace

void HiliteRectInColors(const TbRect& rect) { HiliteRectPixels(rect, LookPixel(30, 0x316AC5), LookPixel(28, 0xFFFFFF)); }

void HiliteRectInColors(const TbRect& rect, const RGBColor& highlight, const RGBColor& highlightText)
{
    HiliteRectPixels(rect, PixelOfColor(highlight), PixelOfColor(highlightText));
}

bool LookDrawsWindowBackgrounds()
{
    VLookHandler* look = GetCurrentLookHandler();
    // A missing look counts as having no colour. White also answers false, as only the low 24 bits
    // are compared with it.
    const int32_t color = look ? look->GetColor(17) : -1;
    return color != -1 && (color & 0xFFFFFF) != 0xFFFFFF;
}

void DrawLookFrame(const TbRect& rect, int32_t style, int32_t variant)
{
    IObjDrawRequest o;
    o.kind = kIObjFrame;
    o.SetRect(rect);
    o.fore = -1;
    o.back = -2;
    o.style = style;
    o.variant = variant;
    RGBColor fore, back;
    TbForeColorGet(&fore);
    TbBackColorGet(&back);
    DrawIObj(o, nullptr);
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
}

void DrawIndicatorInterfaceObject(IObjDrawRequest& object, double minimum, double maximum, double value, double step,
    int16_t kind, int16_t options, ConstStringPtr label)
{
    IndicatorData data;
    data.minimum = minimum;
    data.maximum = maximum;
    data.value = value;
    data.step = step;
    data.kind = kind;
    data.options = options;
    // The copy stops at the field's size, and the length byte is then limited to 31, so a longer
    // label is cut.
    if (label)
        std::memcpy(data.label, label, std::min<size_t>(size_t(label[0]) + 1, sizeof data.label));
    if (data.label[0] > 31)
        data.label[0] = 31;
    object.data = &data;
    object.stateBits |= kIObjStateIndicator;
    object.kind = kIObjIndicator;
    TbForeColorSet(RGBColor { 0, 0, 0 });
    DrawIObj(object, nullptr);
    // The data lives in this function's frame, so the pointer is cleared before returning. The
    // kind, the indicator bit and the black foreground stay set.
    object.data = nullptr;
}

// The request is first reset to its defaults, so nothing from an earlier use, such as a title or
// data pointer, is carried along.
void InitInterfaceObjectForRect(const TbRect& rect, IObjDrawRequest* object)
{
    *object = IObjDrawRequest {};
    object->kind = kIObjRectFrame;
    object->SetRect(rect);
    object->fore = -1;
    object->back = -2;
    object->stateBits = 0x12;
}

// ---- Boolean objects

void BooleanLabels(ConstStringPtr title, StringPtr on, StringPtr off)
{
    // Both outputs must have room for a full Pascal string of 256 bytes, as either label can take
    // nearly the whole title.
    on[0] = off[0] = 0;
    if (!title || title[0] == 0) {
        GetIndexedString(on, kBooleanLabelsList, 1);
        GetIndexedString(off, kBooleanLabelsList, 2);
        return;
    }
    // Splits at the first semicolon: "Yes;No" gives split 3, "Yes", and a rest of 6 - 3 - 1 = 2
    // for "No". Without a semicolon the whole title is the on label and off stays empty; further
    // semicolons belong to the off label.
    int32_t split = 0;
    while (split < title[0] && title[split + 1] != ';')
        ++split;
    on[0] = uint8_t(split);
    std::memcpy(on + 1, title + 1, size_t(split));
    if (split < title[0]) {
        const int32_t rest = title[0] - split - 1;
        off[0] = uint8_t(rest);
        std::memcpy(off + 1, title + split + 2, size_t(rest));
    }
}

// Message 1 draws the control and returns the value unchanged; messages 3 and 5 treat the key as
// input and return the value that results. Any other message returns the value and reports it as
// not handled. The new value is only returned, so storing it is the caller's task.
int16_t DrawStandardControl(int16_t message, uint8_t key, const TbRect& rect, int16_t value, ConstStringPtr title,
    IObjDrawRequest* stored, bool mixedAllowed, bool* handled)
{
    if (handled)
        *handled = false;
    uint8_t shown[256];
    if (!title || title[0] == 0) {
        uint8_t on[256], off[256];
        BooleanLabels(nullptr, on, off);
        // Rebuilds the default labels as one title, on, semicolon, off, limited to 255 characters:
        // "True" and "False" make 4 + 1 + 5 = 10.
        const int32_t n = std::min<int32_t>(255, on[0] + 1 + off[0]);
        shown[0] = uint8_t(n);
        std::memcpy(shown + 1, on + 1, on[0]);
        if (n > on[0])
            shown[on[0] + 1] = ';';
        std::memcpy(shown + on[0] + 2, off + 1, size_t(std::max(0, n - on[0] - 1)));
    } else {
        std::memcpy(shown, title, size_t(title[0]) + 1);
    }
    if (message == 1) {
        IObjDrawRequest local;
        // A stored request brings its own kind, rectangle and title, and the arguments for these
        // are not applied to it; only its value and mixed bit are updated.
        IObjDrawRequest& o = stored ? *stored : local;
        if (!stored) {
            o.kind = kIObjCheckBox;
            o.SetRect(rect);
            o.SetTitle(shown);
        }
        // The value -1 means mixed only where that is allowed; otherwise it reaches the check box
        // as a value other than 0 and is drawn checked.
        const bool mixed = mixedAllowed && value == -1;
        o.value = mixed ? 2 : value;
        if (mixed)
            o.stateBits |= kIObjStateMixed;
        else
            o.stateBits &= ~kIObjStateMixed;
        if (DrawIObj(o, nullptr) && handled)
            *handled = true;
        return value;
    }
    if (message == 3 || message == 5) {
        int16_t next = value;
        // Character codes 28 to 32 toggle: 0 and the mixed -1 become 1, anything else becomes 0,
        // so the mixed state is never reached from the keyboard.
        if (key >= 28 && key <= 32) {
            next = (value == 0 || value == -1) ? 1 : 0;
        } else {
            uint8_t on[256], off[256];
            BooleanLabels(shown, on, off);
            // Other keys are compared with the first character of each label, ignoring case. The
            // folding works on copies, and when both labels begin alike the on label wins.
            uint8_t k = key, a = on[0] ? on[1] : 0, b = off[0] ? off[1] : 0;
            TbTextCaseFold(&k, 1, 1);
            TbTextCaseFold(&a, 1, 1);
            TbTextCaseFold(&b, 1, 1);
            if (on[0] && k == a)
                next = 1;
            else if (off[0] && k == b)
                next = 0;
        }
        // Only a changed value asks for a redraw, and only if the current port is a window. The
        // key still counts as handled when the value stays the same.
        if (next != value)
            if (TbWindow* w = CurrentPortWindow())
                TbWindowInvalidateRect(w, rect);
        if (handled)
            *handled = true;
        return next;
    }
    return value;
}

// ---- The disabled look

DisabledColorServices& TheDisabledColorServices()
{
    static DisabledColorServices services;
    return services;
}

void DrawRectDisabled(const TbRect& rect)
{
    TbPort* port = TbPortCurrent();
    // The effect needs the pixels already drawn, so printing ports, ports with ownsRecord set and
    // ports with their own drawing routines are left alone.
    if (!port || !port->surface || DrawingToPrintingPort() || port->ownsRecord || port->routines != nullptr)
        return;
    TbRect r;
    if (!TbRectIntersect(rect, port->portRect, &r) || TbRectIsEmpty(r))
        return;
    TbScopedRegion savedClip;
    TbClipGetRegion(savedClip);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Rows of the one-bit mask are padded to whole 16-bit words: a width of 20 takes 4 bytes.
    const int32_t rowBytes = ((w + 15) / 16) * 2;
    std::vector<uint8_t> bits(size_t(rowBytes) * size_t(h), 0);

    RGBColor disabledBack, disabledText;
    // Without colours from the handler, the system's button face and shadow colours are used.
    if (!TheDisabledColorServices().HandlerColors(&disabledBack, &disabledText)) {
        disabledBack = FromColorRef(gdi::GetSysColor(gdi::COLOR_BTNFACE));
        disabledText = FromColorRef(gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
    }
    RGBColor fore, back;
    // The port's colours are read before any change: the background tells shapes from ground in
    // the scan below, and both are put back at the end.
    TbForeColorGet(&fore);
    TbBackColorGet(&back);

    // Every pixel that is not the port's background becomes a 1 bit.
    cairo_surface_t* s = port->surface;
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int32_t stride = cairo_image_surface_get_stride(s);
    const uint32_t backPixel = 0xFF000000u | (uint32_t(back.red >> 8) << 16) | (uint32_t(back.green >> 8) << 8) |
                               uint32_t(back.blue >> 8);
    const int32_t sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t px = r.left - port->portRect.left + x, py = r.top - port->portRect.top + y;
            // A pixel outside the surface keeps its 0 bit and so counts as background.
            if (px < 0 || py < 0 || px >= sw || py >= sh)
                continue;
            uint32_t pixel;
            std::memcpy(&pixel, data + size_t(py) * size_t(stride) + size_t(px) * 4, 4);
            // The top byte is forced to the same value on both sides, so only the colour decides.
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if ((pixel | 0xFF000000u) != backPixel)
                bits[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }

    TbScopedRegion clip;
    TbRegionSetRect(clip, r);
    // The shifted copy below reaches one pixel beyond the rectangle; this clip cuts it off and
    // still respects the clip the caller had.
    TbRegionIntersect(clip, savedClip, clip);
    TbClipSetRegion(clip);

    TbBackColorSet(disabledBack);
    // The shapes survive only in the mask from here on, so the scan has to be finished before this
    // erase.
    TbRectErase(r);
    TbBitMap map;
    map.baseAddr = bits.data();
    map.rowBytes = rowBytes;
    map.bounds = TbRect { 0, 0, int16_t(h), int16_t(w) };
    map.depth = 1;
    const TbRect source = map.bounds;
    // The light relief one pixel right and down, then the shapes cut out in place,
    // both in the port's own background colour; then the shapes in the disabled text
    // colour.
    TbBackColorSet(back);
    TbRect shifted = r;
    TbRectOffset(&shifted, 1, 1);
    TbBitsCopy(map, source, shifted, kTbSrcBic, nullptr);
    TbBitsCopy(map, source, r, kTbSrcBic, nullptr);
    TbForeColorSet(disabledText);
    TbBitsCopy(map, source, r, kTbSrcOr, nullptr);

    TbForeColorSet(fore);
    TbBackColorSet(back);
    TbClipSetRegion(savedClip);
}

// ---- The picture cache

PictureCacheServices& ThePictureCacheServices()
{
    static PictureCacheServices services {
        [](int16_t id, ConstStringPtr) -> Handle {
            // The caller gets a copy of its own, so the disposal below frees that copy and leaves
            // the resource itself loaded. The name is not used here; the id alone finds the
            // picture.
            Handle resource = TbResourceGet("PICT"_os, id);
            if (!resource || !*resource)
                return nullptr;
            const int32_t size = TbHandleGetSize(resource);
            Handle copy = TbHandleNew(size);
            if (copy)
                std::memcpy(*copy, *resource, size_t(size));
            return copy;
        },
        [](Handle picture) { TbHandleDispose(picture); },
    };
    return services;
}

// One picture cache for the program: the picture array of the windows' caches.
Handle GetCachedPict(int16_t id, ConstStringPtr name) { return static_cast<Handle>(ThePictArray().GetResource(id, name)); }

void ReleaseCachedPict(int16_t id, Handle picture) { ThePictArray().ReleaseResource(id, picture); }

int32_t CachedPictCount() { return LoadedCount(ThePictArray()); }

Handle GetCachedPictForObject(Handle object)
{
    using namespace formrec;
    if (!object || Kind(object) != kKindLibraryPicture)
        return nullptr;
    uint8_t name[32];
    Name(object, kLibraryPictureNameOffset, name);
    Handle picture = GetCachedPict(Word(object, kLibraryPictureIdOffset), name);
    // The record keeps the handle as a 32-bit value for ReleaseCachedPictForObject to find; 0
    // stands for no picture.
    SetLong(object, kPictureHandleOffset, picture ? TbHandleTo32(picture) : 0);
    return picture;
}

void ReleaseCachedPictForObject(Handle object)
{
    using namespace formrec;
    if (!object || Kind(object) != kKindLibraryPicture)
        return;
    // The id is read from the record again, so it must not change between getting the picture and
    // releasing it.
    if (Handle picture = TbHandleFrom32(Long(object, kPictureHandleOffset)))
        ReleaseCachedPict(Word(object, kLibraryPictureIdOffset), picture);
    // Cleared even when there was no picture, so the record no longer refers to one that has been
    // released.
    SetLong(object, kPictureHandleOffset, 0);
}

// ---- Event sets

uint64_t DefaultFormEventSet() { return (uint64_t(0xFFFFF9C0u) << 32) | 0x1EBD27FFu; }

// The first argument has no effect. The flag takes out bits 1 and 3, the difference of 0x0A
// between the two sets.
uint64_t DefaultObjectEventSet(uint8_t, bool flag) { return flag ? 0x9801F0u : 0x9801FAu; }
