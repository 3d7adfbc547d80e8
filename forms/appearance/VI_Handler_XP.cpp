/*
 * Draws controls with the parts of the system's visual theme and hands over to the parent look
 * when no theme is active, a class cannot be opened or there is no native device context. A
 * drawing method typically opens its theme class for its own scope, turns flags and hilite into a
 * theme state, and paints the parts between BeginNativeDrawing and EndNativeDrawing. Titles and
 * ticks follow with toolbox calls after the native stretch has ended. Tab layout is written into
 * the object's VI_TabInfo, which the tab drawing then reads. Initialize has to run first, as the
 * border code depends on what it finds out about the theme library.
 */
#include "forms/appearance/VI_Handler_XP.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/services/AppearanceServices.h"
#include "host/SystemColors.h"

#include <algorithm>
#include <cmath>

namespace appearance {

namespace {

// The two rectangle types order their fields differently: left, top, right, bottom here against
// top, left, bottom, right in TbRect. Going through these helpers keeps the edges from being
// swapped.
gdi::RECT ToRECT(const TbRect& r) { return gdi::RECT { r.left, r.top, r.right, r.bottom }; }
// Narrows each edge to 16 bits, so it is meant for rectangles that came from a TbRect or lie
// inside one.
TbRect ToTb(const gdi::RECT& r) { return TbRect { int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right) }; }

// One class opened on the wrapper for the length of a drawing.
struct OpenedClass {
    // Remembers whether the open succeeded, so the destructor closes only what was opened.
    // Openings nest: ThemeTextColor opens a class while a drawing method still holds its own, and
    // scope order closes the inner one first.
    OpenedClass(CXPTheme& t, int32_t index) : theme(t), open(t.OpenClass(0, index)) { }
    ~OpenedClass()
    {
        if (open)
            theme.CloseClass();
    }
    CXPTheme& theme;
    bool open;
};

} // namespace

void VI_Handler_XP::Initialize()
{
    VI_Handler_2000::Initialize();
    // The screen's pixels per inch, from a device like the screen's.
    gdi::HDC dc = gdi::CreateSurfaceDC(nullptr);
    // Without a device the two resolution members keep the values they had. With one, a reading of
    // zero or less is replaced by 96.
    if (dc) {
        const int32_t x = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX), y = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY);
        screenDpiX_ = x > 0 ? x : 96;
        screenDpiY_ = y > 0 ? y : 96;
        gdi::DeleteDC(dc);
    }
    // Asked once here; GetBorderStyle picks its way of drawing from the answer.
    hasDrawBackgroundEx_ = theme_.HasDrawThemeBackgroundEx();
}

void VI_Handler_XP::GetTextRect(VIObj& o, TbRect* r)
{
    *r = o.Record().rect;
    // Takes 2 pixels off each side and then 16 more on the right, so an object 100 wide leaves 80
    // for its text. Nothing stops a very narrow object from ending up with its right edge left of
    // its left edge.
    TbRectInset(r, 2, 2);
    r->right -= 16;
}

bool VI_Handler_XP::IsButton(VIObj& o)
{
    const int16_t c = o.Record().drawingClass;
    // A range test, so it relies on the class numbers from push button to boolean being
    // consecutive, with nothing else numbered between them.
    return c >= kClassPushButton && c <= kClassBoolean;
}

void VI_Handler_XP::GetFrameRect(VIObj& o, TbRect* r)
{
    // Tab controls report a frame 5 pixels larger on every side, themed or not. All other classes
    // use the parent's rule.
    if (o.Record().drawingClass == kClassTabControl) {
        *r = o.Record().rect;
        TbRectInset(r, -5, -5);
        return;
    }
    VI_Handler_2000::GetFrameRect(o, r);
}

// With a theme active the list below is the whole answer and the parent is not asked.
bool VI_Handler_XP::IsThemedPart(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::IsThemedPart(o);
    switch (o.Record().drawingClass) {
    case 4: case 5: case 6: case 12: case 15: case 19:
        return true;
    default:
        return false;
    }
}

bool VI_Handler_XP::NeedsOffscreenInWindow(VIObj& o)
{
    if (!Themed())
        return false;
    // The class is tested before the kind: classes 8, 9 and 10 are refused here even if their kind
    // appears in the list further down.
    const int16_t c = o.Record().drawingClass;
    if (c == 3 || c == 20)
        return true;
    if (c == 8 || c == 9 || c == 10)
        return false;
    switch (o.Record().kind) {
    case 2: case 3: case 4: case 5: case 12: case 13: case 16: case 24: case 25: case 26: case 28:
        return true;
    default:
        return c == kClassBevel;
    }
}

bool VI_Handler_XP::NeedsOffscreenOnPort(VIObj& o)
{
    if (!Themed())
        return false;
    const int16_t c = o.Record().drawingClass;
    // These two classes need the offscreen on a port but not in a window. They have to be caught
    // before the window rule is asked, since that rule answers false for them.
    if (c == 9 || c == 10)
        return true;
    return NeedsOffscreenInWindow(o);
}

bool VI_Handler_XP::HasTransparentBackground(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::HasTransparentBackground(o);
    // Scroll bars are recognised by class, whatever their kind; everything else is decided by kind
    // alone.
    if (o.Record().drawingClass == kClassScrollBar)
        return true;
    switch (o.Record().kind) {
    case 2: case 3: case 4: case 12: case 13: case 28:
        return true;
    default:
        return false;
    }
}

// Gives a colour in every case: first the one asked for, then the text colour of button part 1 in
// the same state number, and last the system's button text colour. Each class lives in its own
// block, so the first is closed before the second is opened.
RGBColor VI_Handler_XP::ThemeTextColor(int32_t classIndex, int32_t part, int32_t state, int32_t property)
{
    uint32_t color = 0;
    {
        OpenedClass c(theme_, classIndex);
        // Theme calls return an HRESULT, where zero and above mean success.
        if (c.open && theme_.GetThemeColor(part, state, property, &color) >= 0)
            return ColorRefToRGB(color);
    }
    {
        OpenedClass c(theme_, kThemeButton);
        if (c.open && theme_.GetThemeColor(1, state, 3803, &color) >= 0)
            return ColorRefToRGB(color);
    }
    return ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNTEXT));
}

int32_t VI_Handler_XP::PushButtonState(const VIObj& o)
{
    const uint8_t f = o.Record().flags;
    // The hilite is looked at before the flags, so a pressed button gives 3 even when it is
    // disabled. Without a hilite, disabled wins over focused and default.
    switch (o.hilite) {
    case kHilitePressed:
        return 3;
    case kHiliteOutside:
    case kHiliteActivated:
        return 2;
    default:
        if (!(f & kVIEnabled))
            return 4;
        return (f & (kVIFocused | kVIDefault)) ? 5 : 1;
    }
}

// The states form three groups of four, for the values 0, 1 and 2. Inside a group the order is
// enabled, activated, pressed, disabled, so an enabled box with value 1 gives 5 and a disabled one
// 8.
int32_t VI_Handler_XP::CheckBoxState(const VIObj& o)
{
    const VIStruct& r = o.Record();
    // A three-state box clamps its value, so 7 counts as 2 and -1 as 0. Without the flag anything
    // but zero counts as 1.
    const int32_t v = (r.flags & kVIThreeState) ? std::clamp<int32_t>(r.value, 0, 2) : (r.value != 0 ? 1 : 0);
    const bool enabled = (r.flags & kVIEnabled) != 0;
    if (o.hilite == kHilitePressed)
        return v == 1 ? 7 : v == 2 ? 11 : 3;
    if (o.hilite == kHiliteActivated)
        return v == 1 ? 6 : v == 2 ? 10 : 2;
    if (v == 1)
        return enabled ? 5 : 8;
    if (v == 2)
        return enabled ? 9 : 12;
    return enabled ? 1 : 4;
}

// Uses the first two groups of the check box numbering: 1 to 4 when off, 5 to 8 when on. There is
// no third value.
int32_t VI_Handler_XP::RadioState(const VIObj& o)
{
    const bool on = o.Record().value != 0, enabled = (o.Record().flags & kVIEnabled) != 0;
    if (o.hilite == kHilitePressed)
        return on ? 7 : 3;
    if (o.hilite == kHiliteActivated)
        return on ? 6 : 2;
    return on ? (enabled ? 5 : 8) : (enabled ? 1 : 4);
}

void VI_Handler_XP::DrawPushButton(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::DrawPushButton(o);
    // Stays open until the method returns, so the theme calls below can rely on it.
    OpenedClass c(theme_, kThemeButton);
    gdi::HDC dc = o.Context().NativeDC();
    if (!c.open || !dc)
        return VI_Handler_2000::DrawPushButton(o);
    RGBSaver keep;
    const VIStruct& rec = o.Record();
    const int32_t state = PushButtonState(o);
    o.Context().BeginNativeDrawing();
    // The content rectangle starts as the full bounds, so the title has a sensible box even if the
    // theme writes none.
    gdi::RECT bounds = ToRECT(rec.rect), content = bounds;
    theme_.GetThemeBackgroundContentRect(dc, 1, state, &bounds, &content);
    theme_.DrawThemeBackground(dc, 1, state, &bounds, nullptr);
    if (rec.flags & kVIFocused)
        gdi::DrawFocusRect(dc, &content);
    // Native drawing ends before the title is drawn, as the text goes through the toolbox port and
    // not through the device context.
    o.Context().EndNativeDrawing();
    RGBColor text;
    // A disabled button takes the theme's colour even if the object has one of its own. An enabled
    // button with its own colour keeps the port's current fore colour.
    if (rec.foreColor == -1 || !(rec.flags & kVIEnabled))
        text = ThemeTextColor(kThemeButton, 1, state, 3803);
    else
        TbForeColorGet(&text);
    TbForeColorSet(text);
    TbTextSetMode(1);
    if (rec.title)
        DrawTextInBox(rec.title + 1, rec.title[0], ToTb(content), 11, 11, false);
}

void VI_Handler_XP::DrawRadioOrCheck(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::DrawRadioOrCheck(o);
    OpenedClass c(theme_, kThemeButton);
    gdi::HDC dc = o.Context().NativeDC();
    if (!c.open || !dc)
        return VI_Handler_2000::DrawRadioOrCheck(o);
    RGBSaver keep;
    const VIStruct& rec = o.Record();
    const bool check = rec.drawingClass == kClassCheckBox;
    // The part and the state have to be chosen together, because the state numbers mean something
    // only within their part.
    const int32_t part = check ? 3 : 2;
    const int32_t state = check ? CheckBoxState(o) : RadioState(o);
    o.Context().BeginNativeDrawing();
    // Used as the glyph size if the theme supplies none.
    gdi::SIZE size { 13, 13 };
    theme_.GetThemePartSize(dc, part, state, nullptr, 1, &size);
    const int32_t h = rec.rect.bottom - rec.rect.top;
    // Centres the glyph: a height of 20 and a glyph of 13 put it 3 pixels down. The bottom is
    // filled in on the next line, since it depends on the computed top.
    gdi::RECT glyph { rec.rect.left, rec.rect.top + (h - size.cy) / 2, rec.rect.left + size.cx, 0 };
    glyph.bottom = glyph.top + size.cy;
    theme_.DrawThemeBackground(dc, part, state, &glyph, nullptr);
    o.Context().EndNativeDrawing();
    if (!rec.title || rec.title[0] == 0)
        return;
    TbForeColorSet(ThemeTextColor(kThemeButton, part, state, 3803));
    TbTextSetMode(1);
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t left = int16_t(glyph.right + 3);
    const int16_t w = TbTextMeasurePascal(rec.title);
    // Baseline of one centred line: a height of 20 with ascent 12, descent 3 and leading 1 gives
    // (20 - 16) / 2 + 12, which is 14 below the top.
    const int16_t base = int16_t(rec.rect.top + (h - (fi.ascent + fi.descent + fi.leading)) / 2 + fi.ascent);
    // The title has to be narrower than the room right of the glyph to stay on one line. At equal
    // width or more it is wrapped over the object's full height.
    if (w < rec.rect.right - left) {
        TbPenSetLocation(left, base);
        TbTextDrawPascal(rec.title);
    } else {
        DrawWrappedText(rec.title + 1, rec.title[0], TbRect { rec.rect.top, left, rec.rect.bottom, rec.rect.right }, 0);
    }
    // Reached only with a title, as an empty one has returned above, so an untitled control shows
    // no focus frame.
    if (rec.flags & kVIFocused) {
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(TbRect { int16_t(base - fi.ascent - 2), int16_t(left - 1), int16_t(base + fi.descent + 2),
            int16_t(left + w + 1) });
        TbPenSetPattern(kTbPatBlack);
    }
}

void VI_Handler_XP::DrawThermometer(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::DrawThermometer(o);
    OpenedClass c(theme_, kThemeProgress);
    gdi::HDC dc = o.Context().NativeDC();
    if (!c.open || !dc)
        return VI_Handler_2000::DrawThermometer(o);
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    if (info.flags == 63)
        return;
    const VIStruct& rec = o.Record();
    o.Context().BeginNativeDrawing();
    const bool vertical = info.vertical;
    gdi::RECT bar = ToRECT(rec.rect), content = bar;
    theme_.DrawThemeBackground(dc, vertical ? 2 : 1, 0, &bar, nullptr);
    theme_.GetThemeBackgroundContentRect(dc, vertical ? 2 : 1, 0, &bar, &content);
    // The filled length, never beyond the content.
    int32_t filled = 0;
    // The range test keeps the division below from dividing by zero, and a value that is not
    // finite never reaches the conversion to an integer. In both cases the bar stays empty.
    if (info.maximum > info.minimum && std::isfinite(info.value)) {
        const double v = std::clamp(info.value, info.minimum, info.maximum);
        // Range 0 to 200, value 50 and a length of 80 give 20 pixels.
        filled = int32_t((v - info.minimum) * info.length / (info.maximum - info.minimum));
    }
    gdi::RECT chunk = content;
    // A vertical bar fills from the bottom upward, a horizontal one from the left. The far edge is
    // held inside the content in either direction.
    if (vertical)
        chunk.top = std::max(content.top, content.bottom - filled);
    else
        chunk.right = std::min(content.right, content.left + filled);
    if (chunk.right > chunk.left && chunk.bottom > chunk.top)
        theme_.DrawThemeBackground(dc, vertical ? 4 : 3, 0, &chunk, nullptr);
    o.Context().EndNativeDrawing();
    DrawRulerTicks(o, info, 0, false, true);
}

void VI_Handler_XP::DrawRuler(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::DrawRuler(o);
    OpenedClass c(theme_, kThemeTrackbar);
    gdi::HDC dc = o.Context().NativeDC();
    if (!c.open || !dc)
        return VI_Handler_2000::DrawRuler(o);
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    if (info.flags == 63)
        return;
    const VIStruct& rec = o.Record();
    const TbRect& r = rec.rect;
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    // A hilite of 3 is tested first, so it shows state 2 even on a disabled ruler.
    const int32_t state = o.hilite == 3 ? 2 : (enabled ? 1 : 5);
    const bool vertical = info.vertical;
    // Ticks on one side only point the thumb at them (flag 0x01 the top or left side).
    const bool oneSide = (info.flags & 0x10) != 0;
    const bool nearSide = (info.flags & 0x01) != 0;
    const int32_t thumbPart = vertical ? (oneSide ? (nearSide ? 7 : 8) : 6) : (oneSide ? (nearSide ? 5 : 4) : 3);
    const int32_t trackPart = vertical ? 2 : 1, trackState = vertical ? 1 : 0;
    o.Context().BeginNativeDrawing();
    const int32_t cross = vertical ? r.right - r.left : r.bottom - r.top;
    const int32_t along = vertical ? r.bottom - r.top : r.right - r.left;
    gdi::SIZE ts { 11, 21 };
    theme_.GetThemePartSize(dc, thumbPart, state, nullptr, 1, &ts);
    // From here on sizes are named by direction, across the ruler and along it, so one calculation
    // serves both orientations.
    int32_t thumbCross = vertical ? ts.cx : ts.cy, thumbLong = vertical ? ts.cy : ts.cx;
    // A thumb too large for the ruler is cut to its thickness. Two-sided thumbs shrink in length
    // as well to keep their proportions: 11 by 21 in a ruler 14 high becomes 7 by 14. A one-sided
    // thumb keeps its length.
    if (thumbCross > cross && thumbCross > 0) {
        if (!oneSide)
            thumbLong = thumbLong * cross / thumbCross;
        thumbCross = cross;
    }
    thumbLong = std::clamp(thumbLong, 0, along);
    gdi::SIZE tk { 4, 4 };
    theme_.GetThemePartSize(dc, trackPart, trackState, nullptr, 1, &tk);
    const int32_t thick = std::clamp<int32_t>(vertical ? tk.cx : tk.cy, 0, cross);
    const int32_t axis = vertical ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
    int32_t at = 0;
    // Leaves the thumb at the minimum end for an empty range, a value that is not finite, or a
    // thumb as long as the ruler.
    if (info.maximum > info.minimum && std::isfinite(info.value) && along > thumbLong) {
        const double v = std::clamp(info.value, info.minimum, info.maximum);
        // The thumb travels only the length it does not cover itself: 200 along with a thumb of 11
        // and a value halfway give 94, truncated from 94.5.
        at = int32_t((along - thumbLong) * (v - info.minimum) / (info.maximum - info.minimum));
    }
    gdi::RECT track, thumb;
    if (vertical) {
        // Adding the full thickness to the halved start keeps odd sizes exact: axis 50 and
        // thickness 5 give 48 to 53.
        track = gdi::RECT { axis - thick / 2, r.top, axis - thick / 2 + thick, r.bottom };
        // Vertical rulers count from the bottom, so the maximum is at the top.
        thumb = gdi::RECT { axis - thumbCross / 2, r.bottom - at - thumbLong, axis - thumbCross / 2 + thumbCross,
            r.bottom - at };
    } else {
        track = gdi::RECT { r.left, axis - thick / 2, r.right, axis - thick / 2 + thick };
        thumb = gdi::RECT { r.left + at, axis - thumbCross / 2, r.left + at + thumbLong,
            axis - thumbCross / 2 + thumbCross };
    }
    // The track goes first because the thumb lies over it.
    theme_.DrawThemeBackground(dc, trackPart, trackState, &track, nullptr);
    theme_.DrawThemeBackground(dc, thumbPart, state, &thumb, nullptr);
    o.Context().EndNativeDrawing();
    // The ticks are drawn from the middle of the thumb, so this has to be stored before
    // DrawRulerTicks runs.
    info.position = at + thumbLong / 2;
    DrawRulerTicks(o, info, 0, false, true);
}

void VI_Handler_XP::DrawComboBox(VIObj& o)
{
    // The fallback here is the base VI_Handler, not the 2000 look that the other methods fall back
    // to.
    if (!Themed())
        return VI_Handler::DrawComboBox(o);
    gdi::HDC dc = o.Context().NativeDC();
    if (!dc)
        return VI_Handler::DrawComboBox(o);
    VIStruct& rec = o.Record();
    // The length is tested first, so the title is read only when it has exactly one character. A
    // kind 26 object titled with a lone exclamation mark draws nothing at all.
    const bool bang = o.TitleLength() == 1 && rec.title[1] == '!';
    if ((rec.kind == 26 && bang) || TbRectIsEmpty(rec.rect))
        return;
    RGBSaver keep;
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const int32_t editState = enabled ? 1 : 4;
    // Without an opened edit class no field is painted and the content stays equal to the bounds.
    gdi::RECT bounds = ToRECT(rec.rect), content = bounds;
    o.Context().BeginNativeDrawing();
    {
        OpenedClass e(theme_, kThemeEdit);
        if (e.open) {
            theme_.DrawThemeBackground(dc, 1, editState, &bounds, nullptr);
            theme_.GetThemeBackgroundContentRect(dc, 1, editState, &bounds, &content);
        }
    }
    // A hilite of 3 wins over everything. A hilite of 1 counts only while the object is enabled; a
    // disabled one otherwise keeps 4.
    int32_t buttonState = 4;
    if (o.hilite == 3)
        buttonState = 2;
    else if (enabled)
        buttonState = o.hilite == 1 ? 3 : 1;
    gdi::RECT button = content;
    {
        OpenedClass b(theme_, kThemeCombobox);
        if (b.open) {
            gdi::SIZE size { 17, 17 };
            theme_.GetThemePartSize(dc, 1, buttonState, nullptr, 1, &size);
            // The button takes the right end of the content: 10 to 110 with a width of 17 starts
            // it at 93. In a field narrower than that it is held at the left edge.
            button.left = std::max<int32_t>(content.left, content.right - size.cx);
            theme_.DrawThemeBackground(dc, 1, buttonState, &button, nullptr);
        }
    }
    o.Context().EndNativeDrawing();
    if (rec.kind == 25 && o.formObject)
        return; // the native control shows its text
    const TbRect text { int16_t(content.top + 2), int16_t(content.left + 2), int16_t(content.bottom - 2),
        int16_t(button.left - 1) };
    if (TbRectIsEmpty(text))
        return;
    // The background is painted in the fore colour, so the text colour can be set only after the
    // fill.
    if (!enabled) {
        TbForeColorSet(FrameworkColor(3, 17));
        TbRectPaint(text);
        TbForeColorSet(FrameworkColor(3, 29));
    } else if (rec.kind == 26 && (rec.flags & kVIFocused)) {
        TbForeColorSet(FrameworkColor(3, 30));
        TbRectPaint(text);
        TbForeColorSet(FrameworkColor(3, 28));
    }
    TbTextSetMode(1);
    if (rec.title && rec.title[0])
        DrawTextInBox(rec.title + 1, rec.title[0], text, rec.textAlignment, rec.kind == 26 ? 11 : 0, true);
}

void VI_Handler_XP::DrawPopupMenu(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::DrawPopupMenu(o);
    OpenedClass c(theme_, kThemeToolbar);
    gdi::HDC dc = o.Context().NativeDC();
    if (!c.open || !dc)
        return VI_Handler_2000::DrawPopupMenu(o);
    RGBSaver keep;
    const VIStruct& rec = o.Record();
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const int32_t state = enabled ? 2 : 4;
    o.Context().BeginNativeDrawing();
    gdi::SIZE size { 12, 12 };
    theme_.GetThemePartSize(dc, 4, state, nullptr, 1, &size);
    gdi::RECT bounds = ToRECT(rec.rect), arrow = bounds, button = bounds, content = bounds;
    // Splits the control in two without overlap: 100 wide with an arrow of 12 gives a button from
    // 0 to 88 and the arrow from 88 to 100.
    arrow.left = std::max<int32_t>(bounds.left, bounds.right - size.cx);
    button.right = arrow.left;
    theme_.DrawThemeBackground(dc, 3, state, &button, nullptr);
    theme_.DrawThemeBackground(dc, 4, state, &arrow, nullptr);
    theme_.GetThemeBackgroundContentRect(dc, 3, state, &button, &content);
    o.Context().EndNativeDrawing();
    if (!rec.title || rec.title[0] == 0)
        return;
    // The title's colour comes from the push button part of the button class and not from the
    // toolbar class that draws the face, so it needs that part's state numbers, 1 and 4, instead
    // of the state used above.
    TbForeColorSet(ThemeTextColor(kThemeButton, 1, enabled ? 1 : 4, 3803));
    TbTextSetMode(1);
    TbRect text = ToTb(content);
    text.left = int16_t(text.left + 2);
    if (!TbRectIsEmpty(text))
        DrawTextInBox(rec.title + 1, rec.title[0], text, 8, 11, true);
}

void VI_Handler_XP::DrawGroupBox(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::DrawGroupBox(o);
    OpenedClass c(theme_, kThemeButton);
    gdi::HDC dc = o.Context().NativeDC();
    if (!c.open || !dc)
        return VI_Handler_2000::DrawGroupBox(o);
    RGBSaver keep;
    const VIStruct& rec = o.Record();
    const TbRect& r = rec.rect;
    const bool enabled = (rec.flags & kVIEnabled) != 0;
    const int32_t state = enabled ? 1 : 2;
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int32_t line = fi.ascent + fi.descent + fi.leading;
    // The title's gap in the frame: the text and 2 pixels on each side.
    int32_t gapLeft = 0, gapRight = 0;
    const bool titled = rec.title && rec.title[0];
    if (titled) {
        // The 4 extra pixels are the margins. In a box from 0 to 200 a text of 50 gives a gap of 6
        // to 60 by default, 73 to 127 centred and 140 to 194 at the right.
        const int32_t w = TbTextMeasurePascal(rec.title) + 4;
        switch (rec.textAlignment) {
        case 9: gapRight = r.right - 6; gapLeft = gapRight - w; break;
        case 11: gapLeft = r.left + (r.right - r.left - w) / 2; gapRight = gapLeft + w; break;
        default: gapLeft = r.left + 6; gapRight = gapLeft + w; break;
        }
        // A title wider than the box is held inside it; the text is clipped to the same limits
        // further down.
        gapLeft = std::max<int32_t>(gapLeft, r.left);
        gapRight = std::min<int32_t>(gapRight, r.right);
    }
    o.Context().BeginNativeDrawing();
    gdi::HRGN saved = gdi::CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 only if the context has a clip region. The answer is kept because
    // restoring differs: with none before, the clip has to be removed and not set to the empty
    // region made above.
    const bool hadClip = saved && gdi::GetClipRgn(dc, saved) == 1;
    // Cutting the gap out of the clip lets the theme draw its frame in one piece and still leave
    // the title's place open.
    if (titled && gapRight > gapLeft)
        gdi::ExcludeClipRect(dc, gapLeft, r.top, gapRight, r.top + line);
    // The frame starts half a text line down, so its top edge meets the title at mid height: a
    // line of 16 moves it by 8.
    gdi::RECT box { r.left, r.top + line / 2, r.right, r.bottom };
    theme_.DrawThemeBackground(dc, 4, state, &box, nullptr);
    gdi::SelectClipRgn(dc, hadClip ? saved : nullptr);
    if (saved)
        gdi::DeleteObject(saved);
    o.Context().EndNativeDrawing();
    if (!titled || gapRight <= gapLeft)
        return;
    // An object with its own colour is drawn in the fore colour the port already has.
    if (rec.foreColor == -1)
        TbForeColorSet(ThemeTextColor(kThemeButton, 4, state, 3803));
    ClipSaver clip;
    clip.ClipToRect(TbRect { r.top, int16_t(gapLeft), r.bottom, int16_t(gapRight) });
    TbTextSetMode(1);
    TbPenSetLocation(int16_t(gapLeft + 2), int16_t(r.top + fi.ascent));
    TbTextDrawPascal(rec.title);
}

void VI_Handler_XP::GetBevelContentRect(TbRect* rect, VIObj& o, int16_t kind, bool arrow)
{
    // These kinds take their content from the button class. Kinds 3 and 1969 do so only without an
    // arrow; with one the parent decides.
    const bool buttonLike = kind == 2 || kind == 8 || kind == 9 || (!arrow && (kind == 3 || kind == 1969));
    if (!Themed() || kind == 7 || !(buttonLike || (!arrow && (kind == 2001 || kind == 2010))))
        return VI_Handler_2000::GetBevelContentRect(rect, o, kind, arrow);
    *rect = o.Record().rect;
    // A fixed inset of 4 across and 1 down that needs no theme class.
    if (kind == 2001 || kind == 2010) {
        TbRectInset(rect, 4, 1);
        return;
    }
    OpenedClass c(theme_, kThemeButton);
    if (!c.open)
        return VI_Handler_2000::GetBevelContentRect(rect, o, kind, arrow);
    gdi::RECT bounds = ToRECT(*rect), content = bounds;
    // Always asked for state 1, so the content does not move when the button is pressed or
    // disabled.
    theme_.GetThemeBackgroundContentRect(o.Context().NativeDC(), 1, 1, &bounds, &content);
    *rect = ToTb(content);
}

void VI_Handler_XP::DrawBevelFace(VIObj& o, const TbRect& r, int32_t state, bool enabled, int16_t kind, int16_t arrow)
{
    // Zero stands for a kind without a theme class, which the parent look draws.
    int32_t classIndex = 0;
    switch (kind) {
    case 2: classIndex = kThemeButton; break;
    case 3: case 8: case 9: case 1969: classIndex = kThemeToolbar; break;
    case 1970: classIndex = kThemeHeader; break;
    case 2000: case 2001: case 2002: case 2010: case 2011: classIndex = kThemeExplorerbar; break;
    default: break;
    }
    if (!Themed() || classIndex == 0)
        return VI_Handler_2000::DrawBevelFace(o, r, state, enabled, kind, arrow);
    OpenedClass c(theme_, classIndex);
    gdi::HDC dc = o.Context().NativeDC();
    if (!c.open || !dc)
        return VI_Handler_2000::DrawBevelFace(o, r, state, enabled, kind, arrow);
    const bool on = o.Record().value != 0;
    // A disabled object gives 4 whether it is on or off, so the pressed look shows only on enabled
    // ones.
    const int32_t enabledState = enabled ? 1 : 4, pressedState = enabled ? 3 : 4;
    gdi::RECT rc = ToRECT(r);
    TbRect popupArrow {};
    bool drawPopupArrow = false;
    o.Context().BeginNativeDrawing();
    if (classIndex == kThemeButton) {
        // The starting value covers the states without a case of their own. State 3 tells on from
        // off with 3 against 2, while state 2 gives 2 in both cases.
        int32_t s = 3;
        switch (state) {
        case 0: s = on ? pressedState : enabledState; break;
        case 2: s = 2; break;
        case 3: s = on ? 3 : 2; break;
        default: break;
        }
        theme_.DrawThemeBackground(dc, 1, s, &rc, nullptr);
    } else if (classIndex == kThemeHeader) {
        theme_.DrawThemeBackground(dc, 3, state == 0 ? (on ? pressedState : enabledState) : 1, &rc, nullptr);
    } else if (classIndex == kThemeToolbar) {
        int32_t s = 3;
        if (!o.printing) {
            switch (state) {
            case 0: s = on ? (enabled ? 5 : 4) : enabledState; break;
            case 1: s = 3; break;
            // State 4 on a split button leaves the body at 2, while the arrow half is drawn with 3
            // below, so the two halves differ. Without the split the whole face takes 5 or 3.
            case 4: s = arrow == 2 ? 2 : (on ? 5 : 3); break;
            default: s = on ? 6 : 2; break;
            }
        }
        // Kinds 8 and 9 draw as plain buttons even if an arrow is asked for.
        if (kind == 8 || kind == 9 || arrow == 0) {
            theme_.DrawThemeBackground(dc, 1, s, &rc, nullptr);
        } else if (arrow == 2) {
            gdi::SIZE size { 12, 12 };
            theme_.GetThemePartSize(dc, 4, s, nullptr, 1, &size);
            gdi::RECT body = rc, split = rc;
            // The arrow half takes the theme's width from the right end, and the body ends exactly
            // where it begins. On a button narrower than that the body shrinks to nothing.
            split.left = std::max<int32_t>(rc.left, rc.right - size.cx);
            body.right = split.left;
            // State 6 is painted over state 5, so the body goes through two passes here.
            if (s == 6)
                theme_.DrawThemeBackground(dc, 3, 5, &body, nullptr);
            theme_.DrawThemeBackground(dc, 3, s, &body, nullptr);
            theme_.DrawThemeBackground(dc, 4, state == 4 ? 3 : s, &split, nullptr);
        } else {
            theme_.DrawThemeBackground(dc, 2, s, &rc, nullptr);
            // The arrow's area is the last 16 pixels, or the whole face if that is narrower. It is
            // only noted here, because the arrow itself is drawn after native drawing has ended.
            popupArrow = TbRect { r.top, int16_t(std::max<int32_t>(r.left, r.right - 16)), r.bottom, r.right };
            drawPopupArrow = true;
        }
    } else {
        // Pairs of bevel kind and theme part. Each kind that selects the explorer bar class above
        // has an entry, so the two lists have to be changed together.
        static const int32_t kParts[5][2] = { { 2000, 1 }, { 2001, 8 }, { 2002, 5 }, { 2010, 12 }, { 2011, 9 } };
        int32_t part = 1;
        for (const auto& p : kParts)
            if (p[0] == kind)
                part = p[1];
        theme_.DrawThemeBackground(dc, part, 0, &rc, nullptr);
        const int16_t objectKind = o.Record().kind;
        if ((kind == 2001 || kind == 2010) && (objectKind == 19 || objectKind == 20)) {
            // The expand buttons come in pairs, the second for an object that is on: kind 2001
            // uses 6 and 7, kind 2010 uses 10 and 11.
            const int32_t expand = kind == 2001 ? 6 : 10;
            const int32_t button = on ? expand + 1 : expand;
            const int32_t s = state == 3 ? 2 : 1;
            gdi::RECT content = rc;
            theme_.GetThemeBackgroundContentRect(dc, part, 0, &rc, &content);
            gdi::SIZE size { 16, 16 };
            theme_.GetThemePartSize(dc, button, s, nullptr, 1, &size);
            // Sits at the right end of the content and is centred in its height: content from 20
            // to 40 with a button 16 high gives 22 to 38. The bottom follows from the computed
            // top.
            gdi::RECT b { content.right - size.cx, (content.top + content.bottom - size.cy) / 2, content.right, 0 };
            b.bottom = b.top + size.cy;
            theme_.DrawThemeBackground(dc, button, s, &b, nullptr);
        }
    }
    o.Context().EndNativeDrawing();
    if (drawPopupArrow)
        DrawBevelPopupArrow(o, popupArrow, state, enabled, arrow);
}

// Returns true when it has set the text colour. With a theme active that happens only for kinds
// 2001 and 2010; the others return false and leave the port's colour as it is.
bool VI_Handler_XP::SetBevelTextColor(VIObj& o, const TbRect& r, int32_t state, bool enabled, int16_t kind,
    int16_t arrow)
{
    if (!Themed())
        return VI_Handler_2000::SetBevelTextColor(o, r, state, enabled, kind, arrow);
    if (kind != 2001 && kind != 2010)
        return false;
    // Parts 8 and 12 are the ones DrawBevelFace paints for these two kinds, so text and background
    // come from the same part.
    TbForeColorSet(ThemeTextColor(kThemeExplorerbar, kind == 2001 ? 8 : 12, state == 3 ? 2 : 1, 3803));
    return true;
}

// The order is left, right, top, bottom, and both LayoutTabs and DrawTabControl index the array
// that way.
void VI_Handler_XP::GetTabMargins(int32_t m[4])
{
    m[0] = m[1] = m[2] = m[3] = 0;
    {
        OpenedClass c(theme_, kThemeTab);
        if (c.open)
            theme_.GetThemeMargins(nullptr, 1, 1, 3602, nullptr, m);
    }
    // Four zeros mean that nothing usable came back. A theme that really reports zero on all sides
    // gets these defaults too.
    if (m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0) {
        m[0] = 4;
        m[1] = 4;
        m[2] = 3;
        m[3] = 1;
    }
}

void VI_Handler_XP::LayoutTabs(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::LayoutTabs(o);
    auto* info = static_cast<VI_TabInfo*>(o.Record().parameters);
    if (!info)
        return;
    int32_t m[4];
    GetTabMargins(m);
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const TbRect b = o.Record().rect;
    const size_t n = info->titles.size();
    std::vector<int32_t> extent(n, 0);
    int32_t tallest = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string& t = info->titles[i];
        int16_t iw = 0, ih = 0;
        if (i < info->icons.size() && info->icons[i] != 0)
            TheAppearanceServices().GetItemIconSize(info->icons[i], &iw, &ih);
        if (iw <= 0 || ih <= 0)
            iw = ih = 0;
        // An icon-only tab reserves no text width, but only if its icon has a size. DrawTabControl
        // applies the same rule when it skips the title.
        const int32_t tw = info->iconsOnly && iw > 0
            ? 0
            : TbTextMeasureBytes(t.data(), 0, int16_t(std::min<size_t>(t.size(), 255)));
        tallest = std::max<int32_t>(tallest, ih);
        // Text of 40, an icon of 16, their gap of 4 and side margins of 4 each make a tab 68 wide.
        // The gap is added only when both are present.
        extent[i] = tw + iw + (tw > 0 && iw > 0 ? 4 : 0) + m[0] + m[1];
        total += extent[i];
    }
    // A text line of 16 against an icon of 16 plus 2 gives 18; margins of 3 and 1 and 2 more
    // pixels make a strip 24 high.
    const int32_t strip =
        std::max<int32_t>(fi.ascent + fi.descent + fi.leading, tallest > 0 ? tallest + 2 : 0) + m[2] + m[3] + 2;
    // The themed strip is always on top.
    info->placement = 0;
    // All rectangles start empty, and a tab that is not reached below stays so. The drawing loops
    // take an empty rectangle as a hidden tab.
    info->rects.assign(n, TbRect { 0, 0, 0, 0 });
    info->arrows = TbRect { 0, 0, 0, 0 };
    const bool fits = total + 4 < b.right - b.left;
    // Once all tabs fit, any earlier scrolling is undone, so none stays hidden with no arrows to
    // bring it back.
    if (fits)
        info->firstVisible = 1;
    // The upper limit is at least 1, so a control without tabs still gets a valid range; the loop
    // below then has nothing to do.
    const int16_t first = std::clamp<int16_t>(info->firstVisible, 1, int16_t(std::max<size_t>(n, 1)));
    info->overflow = !fits || first != 1;
    int32_t h = b.left + 2;
    for (size_t i = size_t(first - 1); i < n; ++i) {
        TbRect r { b.top, int16_t(h), int16_t(b.top + strip), int16_t(h + extent[i]) };
        // The selected tab grows 2 pixels over each neighbour. Only its rectangle changes; the
        // running position still advances by the plain width.
        if (int32_t(i) + 1 == info->selected) {
            r.left = int16_t(r.left - 2);
            r.right = int16_t(r.right + 2);
        }
        info->rects[i] = r;
        h += extent[i];
        // With arrows the last tab shown is the first reaching into the strip's last 37 pixels.
        if (info->overflow && h > b.right - 37)
            break;
    }
    if (info->overflow)
        info->arrows = TbRect { b.top, int16_t(b.right - 32), int16_t(b.top + strip), b.right };
    // Counts from 1 like the selection; 0 means that no tab is shown.
    info->lastVisible = 0;
    for (size_t i = 0; i < n; ++i)
        if (!TbRectIsEmpty(info->rects[i]))
            info->lastVisible = int16_t(i + 1);
    info->panel = b;
    // In a control lower than the strip the panel becomes empty instead of turning upside down.
    info->panel.top = int16_t(std::min<int32_t>(b.bottom, b.top + strip));
}

void VI_Handler_XP::DrawTabControl(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::DrawTabControl(o);
    auto* tabs = static_cast<VI_TabInfo*>(o.Record().parameters);
    OpenedClass c(theme_, kThemeTab);
    gdi::HDC dc = o.Context().NativeDC();
    if (!c.open || !dc || !tabs)
        return VI_Handler_2000::DrawTabControl(o);
    RGBSaver keep;
    // Has to come before any tab rectangle, panel or arrow area is read, as it rewrites them all
    // from the titles and the current font.
    LayoutTabs(o);
    int32_t m[4];
    GetTabMargins(m);
    o.Context().BeginNativeDrawing();
    gdi::RECT pane = ToRECT(tabs->panel);
    pane.left += 2;
    pane.top += 2;
    pane.right -= 2;
    pane.bottom -= 2;
    // The pane is painted before the tabs, so the tabs lie on top of it.
    theme_.DrawThemeBackground(dc, 9, 1, &pane, nullptr);
    for (size_t i = 0; i < tabs->rects.size(); ++i) {
        const TbRect& t = tabs->rects[i];
        if (TbRectIsEmpty(t))
            continue;
        const bool selected = int32_t(i) + 1 == tabs->selected;
        const bool disabled = i < tabs->disabled.size() && tabs->disabled[i];
        // Selected wins over disabled here and in the title colours below. Part 2 is used only for
        // the very first tab while it is selected.
        const int32_t state = selected ? 3 : disabled ? 4 : 1;
        const int32_t part = (i == 0 && selected) ? 2 : 1;
        gdi::RECT rc = ToRECT(t);
        theme_.DrawThemeBackground(dc, part, state, &rc, nullptr);
    }
    if (tabs->overflow && !TbRectIsEmpty(tabs->arrows)) {
        OpenedClass bar(theme_, kThemeScrollbar);
        if (bar.open) {
            const TbRect& a = tabs->arrows;
            // Halves the arrow area; the 32 pixels set by LayoutTabs give two buttons of 16.
            // States 9 and 13 are the ones DrawScrollBar uses for its horizontal end buttons.
            const int16_t mid = int16_t(a.left + (a.right - a.left) / 2);
            gdi::RECT left { a.left, a.top, mid, a.bottom }, right { mid, a.top, a.right, a.bottom };
            theme_.DrawThemeBackground(dc, 1, 9, &left, nullptr);
            theme_.DrawThemeBackground(dc, 1, 13, &right, nullptr);
        }
    }
    o.Context().EndNativeDrawing();
    TbTextSetMode(1);
    // Titles and icons need a second pass because they are toolbox drawing, which waits until
    // native drawing has ended.
    for (size_t i = 0; i < tabs->rects.size() && i < tabs->titles.size(); ++i) {
        const TbRect& t = tabs->rects[i];
        if (TbRectIsEmpty(t))
            continue;
        const bool selected = int32_t(i) + 1 == tabs->selected;
        const bool disabled = i < tabs->disabled.size() && tabs->disabled[i];
        TbForeColorSet(ThemeTextColor(kThemeTab, 1, selected ? 3 : disabled ? 4 : 1, 3803));
        TbRect content { int16_t(t.top + m[2]), int16_t(t.left + m[0]), int16_t(t.bottom - m[3]),
            int16_t(t.right - m[1]) };
        // The tab's icon, vertically centred at the content's left; the title follows it.
        const int32_t icon = i < tabs->icons.size() ? tabs->icons[i] : 0;
        int16_t iw = 0, ih = 0;
        if (icon != 0)
            TheAppearanceServices().GetItemIconSize(icon, &iw, &ih);
        if (iw > 0 && ih > 0) {
            // Content 20 high with an icon of 16 puts the icon 2 pixels down.
            const int16_t top = int16_t(content.top + (content.bottom - content.top - ih) / 2);
            TheAppearanceServices().DrawItemIcon(icon,
                TbRect { top, content.left, int16_t(top + ih), int16_t(content.left + iw) }, !disabled, selected);
            // The same gap of 4 that LayoutTabs counted into the tab's width.
            content.left = int16_t(content.left + iw + 4);
            if (tabs->iconsOnly)
                continue;
        }
        const std::string& s = tabs->titles[i];
        DrawTextInBox(reinterpret_cast<const uint8_t*>(s.data()), int16_t(s.size()), content, 8, 11, false);
    }
}

void VI_Handler_XP::DrawScrollBar(VIObj& o)
{
    if (!Themed())
        return VI_Handler_2000::DrawScrollBar(o);
    OpenedClass c(theme_, kThemeScrollbar);
    gdi::HDC dc = o.Context().NativeDC();
    if (!c.open || !dc)
        return VI_Handler_2000::DrawScrollBar(o);
    VI_ThermoRulerInfo info;
    info.Compute(o, 0);
    const TbRect& r = o.Record().rect;
    o.Context().BeginNativeDrawing();
    // The old alignment is kept and put back at the end, so the device context leaves here as it
    // came.
    const uint32_t align = gdi::SetTextAlign(dc, gdi::TA_LEFT);
    gdi::RECT all = ToRECT(r);
    theme_.DrawThemeBackground(dc, 6, 1, &all, nullptr);
    // A square scroll bar counts as vertical.
    const bool horizontal = r.right - r.left > r.bottom - r.top;
    const int32_t thickness = horizontal ? r.bottom - r.top : r.right - r.left;
    // The two end buttons are squares with the bar's thickness as their side.
    gdi::RECT first = horizontal ? gdi::RECT { r.left, r.top, r.left + thickness, r.bottom }
                                 : gdi::RECT { r.left, r.top, r.right, r.top + thickness };
    gdi::RECT second = horizontal ? gdi::RECT { r.right - thickness, r.top, r.right, r.bottom }
                                  : gdi::RECT { r.left, r.bottom - thickness, r.right, r.bottom };
    theme_.DrawThemeBackground(dc, 1, horizontal ? 9 : 1, &first, nullptr);
    theme_.DrawThemeBackground(dc, 1, horizontal ? 13 : 5, &second, nullptr);
    const int32_t thumb = gdi::GetSystemMetrics(horizontal ? gdi::SM_CYVTHUMB : gdi::SM_CXHTHUMB);
    // The distance the thumb can travel: a bar of 200 with end buttons of 16 and a thumb of 16
    // leaves 152. With nothing left, only the background and the end buttons are drawn.
    const int32_t freeSpace = (horizontal ? second.left - first.right : second.top - first.bottom) - thumb;
    if (freeSpace > 0) {
        const int32_t start = (horizontal ? first.right : first.bottom) +
                              ScrollThumbOffset(info.value, info.minimum, info.maximum, freeSpace);
        gdi::RECT before = horizontal ? gdi::RECT { first.right, r.top, start, r.bottom }
                                      : gdi::RECT { r.left, first.bottom, r.right, start };
        gdi::RECT t = horizontal ? gdi::RECT { start, r.top, start + thumb, r.bottom }
                                 : gdi::RECT { r.left, start, r.right, start + thumb };
        gdi::RECT after = horizontal ? gdi::RECT { start + thumb, r.top, second.left, r.bottom }
                                     : gdi::RECT { r.left, start + thumb, r.right, second.top };
        // The track pieces on both sides of the thumb are skipped when empty, as happens at either
        // end of the range.
        if (horizontal ? before.right > before.left : before.bottom > before.top)
            theme_.DrawThemeBackground(dc, horizontal ? 4 : 6, 1, &before, nullptr);
        if (horizontal ? after.right > after.left : after.bottom > after.top)
            theme_.DrawThemeBackground(dc, horizontal ? 5 : 7, 1, &after, nullptr);
        theme_.DrawThemeBackground(dc, horizontal ? 2 : 3, 1, &t, nullptr);
    }
    gdi::SetTextAlign(dc, align);
    o.Context().EndNativeDrawing();
}

// Does more than report: for style 6 it draws the themed edit border itself and returns -1. Every
// other style is returned unchanged with nothing drawn.
int16_t VI_Handler_XP::GetBorderStyle(VIObj& o)
{
    const VIStruct& rec = o.Record();
    if (rec.borderStyle != 6)
        return rec.borderStyle;
    OpenedClass c(theme_, kThemeEdit);
    gdi::HDC dc = o.Context().NativeDC();
    // Without a theme the EDIT border cannot be drawn: the classic rule keeps the
    // object's border.
    if (!c.open || !dc)
        return VI_Handler_2000::GetBorderStyle(o);
    const uint8_t kind = rec.kind;
    gdi::RECT r = ToRECT(rec.rect);
    // These kinds get the border 1 pixel outside their rectangle.
    if (kind == 0 || kind == kKindNone) {
        r.left -= 1;
        r.top -= 1;
        r.right += 1;
        r.bottom += 1;
    } else if (kind == 1 || kind == 6 || kind == 18 || kind == 22 || kind == 23) {
        gdi::RECT content = r;
        // Works outward: the object's rectangle is taken as the content, and the theme says how
        // large the border around it has to be. The copy keeps input and output apart.
        theme_.GetThemeBackgroundExtent(dc, 1, 1, &content, &r);
    } else {
        // Kinds in neither group get no border but the same -1.
        return -1;
    }
    o.Context().BeginNativeDrawing();
    if (hasDrawBackgroundEx_) {
        theme_.DrawThemeBackgroundEx(dc, 1, 1, &r, nullptr);
    } else {
        // Here the colour helper fetches a border colour through its property argument. FrameRect
        // then strokes only the outline and leaves the object's interior as it is.
        const RGBColor border = ThemeTextColor(kThemeEdit, 1, 1, 3801);
        gdi::HBRUSH brush = gdi::CreateSolidBrush(RGBToColorRef(border));
        gdi::FrameRect(dc, &r, brush);
        // The brush is owned here and has to be deleted after use, or each redraw would leak a GDI
        // object.
        gdi::DeleteObject(brush);
    }
    o.Context().EndNativeDrawing();
    return -1;
}

} // namespace appearance
