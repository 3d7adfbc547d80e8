/*
 * Draws interface objects into the current port and tracks mouse presses on them, and stands in as
 * the look when the look manager has none. DrawObject is the outer drawing path: it opens the
 * object's drawing context, may switch to an offscreen world, sets font and colours, and lets Draw
 * pick one operation by drawing class. Many of those operations only invert the bounds here;
 * Boolean, combo box, bevel and tab objects are really drawn, with shared helpers for text, lines
 * and arrows. TrackObject is the mouse path: a tracker chosen by drawing class gets the press,
 * moves and release, and the outcome comes back in partA and partB. Tab and grid geometry is
 * worked out by the same functions for drawing and for hit testing, so the two agree.
 */
#include "forms/appearance/VI_Handler.h"

#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/BevelParameters.h"
#include "forms/runtime/PictureCells.h"
#include "forms/runtime/PictureDrawing.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/appearance/VI_Trackers.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "forms/windows/VCachedBitmap.h"
#include "toolbox/System.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace appearance {

namespace {

// Number of the string list from which SharedItemList reads its item titles.
inline constexpr int16_t kItemTitleList = 803;
inline constexpr uint8_t kEllipsis = 0xC9; // Mac Roman

// Works on its own copy, so the caller's rectangle stays as it was.
TbRect Inset(TbRect r, int16_t dh, int16_t dv)
{
    TbRectInset(&r, dh, dv);
    return r;
}

// Both ends are drawn, so callers pass right - 1 to stay inside a rectangle. The line uses the
// port's current pen, which is why drawing code calls TbPenReset first.
void HLine(int16_t h1, int16_t h2, int16_t v)
{
    TbPenSetLocation(h1, v);
    TbLineDrawToPoint(h2, v);
}

void VLine(int16_t h, int16_t v1, int16_t v2)
{
    TbPenSetLocation(h, v1);
    TbLineDrawToPoint(h, v2);
}

void ForeRGB(const RGBColor& c) { TbForeColorSet(c); }

} // namespace

// A look that is not found falls back to the built-in table, and a negative answer, meaning no
// colour, becomes black. The result is therefore always usable without a check.
RGBColor VI_Handler::FrameworkColor(int32_t look, int32_t code)
{
    VLookHandler* h = GetLookHandler(look);
    const int32_t c = h ? h->GetColor(code) : BuiltInLookColor(code);
    return c < 0 ? RGBColor { 0, 0, 0 } : ColorRefToRGB(gdi::COLORREF(c));
}

VLookHandler* VI_Handler::GetFrameworkLook() { return GetLookHandler(3); }

// Builds each list on first use and keeps it for the life of the process. The handle is shared by
// all objects that get it from InitObject, so no object may dispose of it. Returns null for a
// number outside 0 to 2 or when memory runs out; a failure is not remembered, so the next call
// tries again.
Handle VI_Handler::SharedItemList(int32_t which)
{
    static Handle lists[3] = { nullptr, nullptr, nullptr };
    // Each row needs its closing 0, because the loop below stops there; the row's second dimension
    // must leave room for it.
    static const int16_t kItems[3][6] = { { 24, 25, 26, 0 }, { 27, 28, 29, 25, 26, 0 }, { 27, 0 } };
    if (which < 0 || which > 2)
        return nullptr;
    if (!lists[which]) {
        // The block starts with a two-byte count in native byte order, filled in once the titles
        // are counted, followed by the titles as packed Pascal strings.
        std::vector<uint8_t> bytes(2, 0);
        int16_t count = 0;
        for (const int16_t* item = kItems[which]; *item; ++item) {
            uint8_t text[256];
            GetIndexedString(text, kItemTitleList, *item);
            // The length byte goes along with the characters, hence text[0] + 1 bytes.
            bytes.insert(bytes.end(), text, text + text[0] + 1);
            ++count;
        }
        std::memcpy(bytes.data(), &count, 2);
        Handle h = TbHandleNew(int32_t(bytes.size()));
        if (!h)
            return nullptr;
        std::memcpy(*h, bytes.data(), bytes.size());
        lists[which] = h;
    }
    return lists[which];
}

// Gives the simple drawing classes their shared item list. Classes from 9 up keep the parameters
// they have, which matters for the tab control: its parameters field points to a VI_TabInfo, not
// to an item list.
void VI_Handler::InitObject(VIObj& o)
{
    VIStruct& r = o.Record();
    r.leftToCaller = 0;
    const int16_t c = r.drawingClass;
    if (c >= 1 && c <= 3)
        r.parameters = SharedItemList(0);
    else if (c == kClassBordered)
        r.parameters = SharedItemList(1);
    else if (c == 0 || (c >= 4 && c <= 7))
        r.parameters = SharedItemList(2);
}

// Picks the operation by drawing class; a class outside 0 to 20 draws nothing. Font and colours
// are expected to be set already, as DrawObject does before calling this.
void VI_Handler::Draw(VIObj& o)
{
    switch (o.Record().drawingClass) {
    case 0: DrawEmptyArea(o); break;
    case 1: DrawLine(o); break;
    case 2: DrawRectangle(o); break;
    case 3: DrawGroupBox(o); break;
    case 4: DrawPushButton(o); break;
    case 5:
    case 6: DrawRadioOrCheck(o); break;
    case 7: DrawBoolean(o); break;
    case 8: DrawBorderedArea(o); break;
    case 9: DrawOval(o); break;
    case 10: DrawRoundRect(o); break;
    case 11: DrawThermometer(o); break;
    case 12: DrawRuler(o); break;
    case 13: DrawDial(o); break;
    case 14: DrawPopupMenu(o); break;
    case 15: DrawBevelButton(o); break;
    case 16: DrawButtonGrid(o); break;
    case 17: DrawSeparatorLine(o); break;
    case 18: DrawTabControl(o); break;
    case 19: DrawComboBox(o); break;
    case 20: DrawScrollBar(o); break;
    default: break;
    }
}

int16_t VI_Handler::GetTitleBaseline(VIObj& o) { return int16_t(o.height / 2); }
void VI_Handler::DrawTitlePart(VIObj&, int16_t, int16_t) { }

// Two pixels come off each side and 16 more off the right: bounds from 0 to 100 leave text from 2
// to 82.
void VI_Handler::GetTextRect(VIObj& o, TbRect* r)
{
    *r = Inset(o.Record().rect, 2, 2);
    r->right = int16_t(r->right - 16);
}

bool VI_Handler::IsPartEnabled(int32_t, int32_t) { return true; }

void VI_Handler::ApplyColors(VIObj& o)
{
    // These starting values are needed, because ResolveColor leaves its output untouched for some
    // codes; black on white then remains.
    RGBColor f { 0, 0, 0 }, b { 0xFFFF, 0xFFFF, 0xFFFF };
    GetColors(o, &f, &b);
    TbForeColorSet(f);
    TbBackColorSet(b);
}

// Two codes mean automatic: -1 as text colour takes the look's own colour, and -2 as background is
// worked out below. Other codes go to ResolveColor. An automatic background is white on a printing
// port, so that no window colour is printed.
void VI_Handler::GetColors(VIObj& o, RGBColor* fore, RGBColor* back)
{
    const VIStruct& r = o.Record();
    const int16_t c = r.drawingClass;
    const int32_t look = ColorLookNumber();
    if (r.foreColor == -1)
        *fore = FrameworkColor(look, (c == 0 || c == 4) ? 26 : 25);
    else
        ResolveColor(r.foreColor, fore);
    if (r.backColor != -2) {
        ResolveColor(r.backColor, back);
        return;
    }
    if (IsPrintingPort()) {
        *back = RGBColor { 0xFFFF, 0xFFFF, 0xFFFF };
        return;
    }
    int32_t code = 17;
    // Only bordered areas vary by kind: 6, 23 and 25 get colour 27 in any state, while 0 and 255
    // get it only while the active flag is set.
    if (c == kClassBordered) {
        switch (r.kind) {
        case 0:
        case kKindNone: code = (r.flags & kVIActive) ? 27 : 17; break;
        case 23:
        case 25:
        case 6: code = 27; break;
        default: code = 17; break;
        }
    }
    *back = FrameworkColor(look, code);
}

// Tries the sources in order: white for -2 when printing, the look's own colours, the highlight
// blends, the framework colours, and last the low 24 bits read as RGB. Codes -6 to -1 that the
// look does not answer leave *rgb unchanged, so the caller must initialise it.
void VI_Handler::ResolveColor(int32_t code, RGBColor* rgb)
{
    if (code == -2 && IsPrintingPort()) {
        *rgb = RGBColor { 0xFFFF, 0xFFFF, 0xFFFF };
        return;
    }
    if (GetLookColor(code, rgb))
        return;
    // Code -52 blends with weight 45, -51 with 130 and -50 with 75, out of 255.
    if (code >= -52 && code <= -50) {
        static const int32_t kWeights[3] = { 45, 130, 75 };
        *rgb = ColorRefToRGB(BlendHighlight(kWeights[code + 52]));
        return;
    }
    // The table runs from code -15 (colour 65) to -7 (colour 30). ApplyBevelTextColor and
    // DrawBevelFace use these same two colours as their fallbacks, so the values must be changed
    // together.
    if (code >= -15 && code <= -7) {
        static const int32_t kCodes[9] = { 65, 59, 62, 61, 60, 32, 34, 28, 30 };
        *rgb = FrameworkColor(3, kCodes[code + 15]);
        return;
    }
    if (code >= -6 && code <= -1)
        return;
    *rgb = RGB24ToRGB(code & 0xFFFFFF);
}

// Mixes each channel with weight w for a and 255 - w for b, so 255 gives a and 0 gives b. With
// channels 200 and 100 and w 45 the sum is 35.3 + 82.4, cut to 117. An a of all ones stands for no
// colour and is passed through unmixed.
gdi::COLORREF VI_Handler::BlendColors(gdi::COLORREF a, gdi::COLORREF b, int32_t w)
{
    if (a == gdi::COLORREF(0xFFFFFFFF))
        return a;
    w = std::clamp(w, 0, 255);
    gdi::COLORREF out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = double((a >> shift) & 0xFF), cb = double((b >> shift) & 0xFF);
        const uint32_t v = uint32_t(ca * w / 255.0 + cb * (255 - w) / 255.0);
        out |= std::min<uint32_t>(v, 255) << shift;
    }
    return out;
}

// The weight is the share of the system highlight colour; the rest is the button face.
gdi::COLORREF VI_Handler::BlendHighlight(int32_t w)
{
    const SystemColors& s = TheSystemColors();
    return BlendColors(RGBToColorRef(s.highlight), RGBToColorRef(s.buttonFace), w);
}

// Sets the foreground halfway between the port's two colours, which gives the disabled grey. It
// changes the port and does not restore it, so the callers here hold an RGBSaver around it.
void VI_Handler::SetMiddleForeColor()
{
    RGBColor f, b;
    TbForeColorGet(&f);
    TbBackColorGet(&b);
    RGBColor m;
    AverageColors(f, b, &m);
    TbForeColorSet(m);
}

// Two 16-bit channels can add up to 0x1FFFE, so the sum is made in 32 bits before halving. The
// half is rounded down: black and white give 0x7FFF.
void VI_Handler::AverageColors(const RGBColor& a, const RGBColor& b, RGBColor* out)
{
    *out = RGBColor { uint16_t((uint32_t(a.red) + b.red) / 2), uint16_t((uint32_t(a.green) + b.green) / 2),
        uint16_t((uint32_t(a.blue) + b.blue) / 2) };
}

// Relies on classes 4 to 7 being consecutive: push button, radio, check box and Boolean. Bevel
// buttons do not count.
bool VI_Handler::IsButton(VIObj& o)
{
    const int16_t c = o.Record().drawingClass;
    return c >= kClassPushButton && c <= kClassBoolean;
}

// DrawObject makes the offscreen world from this rectangle, so it has to cover everything the
// object draws.
void VI_Handler::GetFrameRect(VIObj& o, TbRect* r) { *r = o.Record().rect; }

// While this is false, TrackObject neither captures the background before tracking nor invalidates
// the form object afterwards.
bool VI_Handler::HasTransparentBackground(VIObj&)
{
    // Bevel buttons answer from their parameter block, which none has yet.
    return false;
}

void VI_Handler::GetTitleBounds(TbRect* r, VIObj& o) { *r = o.Record().rect; }

void VI_Handler::GetExtraSize(VIObj&, int16_t* w, int16_t* h)
{
    *w = 0;
    *h = 0;
}

// The base's drawing operations: the bounds inverted.
void VI_Handler::DrawEmptyArea(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawPushButton(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawRadioOrCheck(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawBorderedArea(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawRectangle(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawRoundRect(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawThermometer(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawRuler(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawButtonGrid(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawPopupMenu(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawGroupBox(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawBevelFrame(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawDial(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawLine(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawOval(VIObj& o) { TbRectInvert(o.Record().rect); }
void VI_Handler::DrawSeparatorLine(VIObj& o) { TbRectInvert(o.Record().rect); }

// Draws the two labels as a pair of radio buttons by reusing the object itself: class, bounds,
// title and value are changed for each one and put back at the end. A title without a ";" is drawn
// as a check box instead.
void VI_Handler::DrawBoolean(VIObj& o)
{
    VIStruct& r = o.Record();
    uint8_t first[256], second[256];
    if (!o.SplitTitle(first, second)) {
        r.drawingClass = kClassCheckBox;
        DrawRadioOrCheck(o);
        r.drawingClass = kClassBoolean;
        return;
    }
    const TbRect bounds = r.rect;
    const uint8_t* title = r.title;
    const int32_t value = r.value;
    // SetTitle below overwrites the title buffer, and r.title may point into that same buffer, so
    // its content has to be saved and not only the pointer.
    uint8_t savedBuffer[256];
    std::memcpy(savedBuffer, o.titleBuffer, sizeof savedBuffer);
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t fontHeight = int16_t(fi.ascent + fi.descent + fi.leading);
    // Each button is a line of text high but at least 12 pixels, centred on the bounds: with top
    // 10, bottom 30 and a height of 16 it runs from 12 to 28.
    const int16_t h = std::max<int16_t>(12, fontHeight);
    const int16_t mid = int16_t((bounds.top + bounds.bottom) / 2);
    // The edge where the next button starts. From left to right it moves on by each button's
    // width; in right-to-left systems it starts at the right bound and moves left.
    int16_t at = bounds.left;
    const bool rtl = TextDirection() < 0;
    if (rtl)
        at = bounds.right;
    r.drawingClass = kClassRadio;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* label = i == 0 ? first : second;
        const int16_t w = int16_t(TbTextMeasurePascal(label) + 40);
        TbRect b { int16_t(mid - h / 2), at, int16_t(mid - h / 2 + h), int16_t(at + w) };
        if (rtl)
            b = TbRect { b.top, int16_t(at - w), b.bottom, at };
        o.SetBounds(b);
        o.SetTitle(label);
        // The second button shows the opposite of the first, so one of the two is always on: value
        // 0 gives 0 and 1, any other value gives itself and 0.
        r.value = i == 0 ? value : (value != 0 ? 0 : 1);
        DrawRadioOrCheck(o);
        at = rtl ? b.left : b.right;
    }
    // The buffer goes back before the pointer, so that r.title finds its old text again wherever
    // it points.
    std::memcpy(o.titleBuffer, savedBuffer, sizeof savedBuffer);
    o.SetBounds(bounds);
    r.title = title;
    r.value = value;
    r.drawingClass = kClassBoolean;
}

// Draws the sunken edge, an arrow button at the right and the text field in what is left. A combo
// box of kind 26 whose title is just "!" is not drawn at all.
void VI_Handler::DrawComboBox(VIObj& o)
{
    VIStruct& r = o.Record();
    const bool bang = o.TitleLength() == 1 && r.title[1] == '!';
    if (r.kind == 26 && bang)
        return;
    const TbRect b = r.rect;
    if (TbRectIsEmpty(b))
        return;
    RGBSaver colors;
    TbRectErase(b);
    TbPenReset();
    const int32_t fw = 3;
    // The two-pixel sunken edge.
    ForeRGB(FrameworkColor(fw, 20));
    HLine(b.left, int16_t(b.right - 1), int16_t(b.bottom - 1));
    VLine(int16_t(b.right - 1), b.top, int16_t(b.bottom - 1));
    ForeRGB(FrameworkColor(fw, 21));
    HLine(b.left, int16_t(b.right - 2), b.top);
    VLine(b.left, b.top, int16_t(b.bottom - 2));
    ForeRGB(FrameworkColor(fw, 22));
    HLine(int16_t(b.left + 1), int16_t(b.right - 3), int16_t(b.top + 1));
    VLine(int16_t(b.left + 1), int16_t(b.top + 1), int16_t(b.bottom - 3));
    const bool enabled = (r.flags & kVIEnabled) != 0;
    const TbRect inner = Inset(b, 2, 2);
    // The arrow button takes 18 pixels at the right inside the edge. In a narrower box the text
    // rectangle comes out empty, and DrawTextInBox then draws nothing.
    TbRect arrow { inner.top, int16_t(inner.right - 18), inner.bottom, inner.right };
    DrawArrowButton(arrow, o.hilite == kHilitePressed, enabled);
    TbRect text { inner.top, inner.left, inner.bottom, arrow.left };
    const bool focusedList = enabled && (r.flags & kVIFocused) && r.kind == 26;
    if (focusedList) {
        ForeRGB(FrameworkColor(fw, 30));
        TbRectFillPattern(text, kTbPatGray);
        TbRectFrame(text);
    } else {
        TbBackColorSet(FrameworkColor(fw, enabled ? 0 : 17));
        TbRectErase(text);
    }
    if (r.kind == 25 && o.formObject)
        return; // the native control shows its text
    // The title is a Pascal string, so the text starts after the length byte. Kind 26 centres it
    // vertically, other kinds place it at the top; both shorten it with an ellipsis when it does
    // not fit.
    if (r.title && r.title[0]) {
        ForeRGB(FrameworkColor(fw, enabled ? 26 : 29));
        const TbRect t = Inset(text, 2, 0);
        DrawTextInBox(r.title + 1, r.title[0], t, r.textAlignment, r.kind == 26 ? 11 : 0, true);
    }
}

namespace {

// A picture drawn into a rectangle of the current port; with its mask blended, so that
// what lies under its clear parts shows.
void DrawPictureMasked(Handle picture, Handle mask, const TbRect& r)
{
    // When the masked bitmap cannot be built or has no alpha, control falls through to the plain
    // drawing, so the picture still appears, only without its clear parts.
    if (mask) {
        VCachedBitmap masked(picture, mask, r.right - r.left, r.bottom - r.top);
        if (!masked.IsEmpty() && masked.HasAlpha()) {
            masked.DrawInRect(r, false, RGBColor {});
            return;
        }
    }
    TbPictureDraw(picture, r);
}

// The bevel types whose face and frame the look draws; the others show their frame
// picture.
bool LookDrawsBevelFace(int16_t type)
{
    // Type 1 needs no entry, since DrawBevelButton draws the plain frame for it before asking.
    // Type 4 is left out, so its face comes from the frame picture.
    return type == 0 || type == 2 || type == 3 || (type >= 5 && type <= 9) || type == 1969 || type == 1970 ||
           (type >= 2000 && type <= 2002) || type == 2010 || type == 2011;
}

} // namespace

// Takes one of three ways: the plain frame when the parameter text was not parsed or the type is
// 1, a face drawn by the look, or the frame picture. All three finish with DrawBevelTitle, which
// adds arrow, icon and text.
void VI_Handler::DrawBevelButton(VIObj& o)
{
    VIStruct& r = o.Record();
    const bool enabled = (r.flags & kVIEnabled) != 0;
    VI_BevelInfoBlockRef ref(o);
    VI_BevelInfoBlock& block = *ref;
    if (!block.parsed || block.bevelType == 1) {
        // The plain bevel frame, greyed when disabled.
        if (!enabled) {
            RGBSaver colors;
            SetMiddleForeColor();
            TbRectFillPattern(r.rect, kTbPatGray);
        }
        DrawBevelFrame(o);
        DrawBevelTitle(o);
        return;
    }
    // A bevel radio that is on shows no activated state of its own.
    const int32_t savedHilite = o.hilite;
    if (r.kind == 20 && r.value != 0 && o.hilite == kHiliteActivated)
        o.hilite = kHiliteNormal;
    if (LookDrawsBevelFace(block.bevelType)) {
        // DrawBevelFace leaves its own text and background colours in the port; the saver puts the
        // old ones back before the title is drawn.
        RGBSaver colors;
        DrawBevelFace(o, r.rect, o.hilite, enabled, block.bevelType, block.popUpMode);
    } else {
        block.LoadPictures();
        block.Layout(o, *this);
        block.UpdateFrames(o);
        if (block.background && !TbRectIsEmpty(block.backgroundRect)) {
            // The background rectangle places the whole picture and can reach past the button, so
            // the drawing is held to the bounds.
            ClipSaver clip;
            clip.ClipToRect(r.rect);
            DrawPictureMasked(block.background, block.backgroundMask, block.backgroundRect);
        }
    }
    DrawBevelTitle(o);
    // Restored only after the title, because DrawBevelTitle also reads the hilite for the arrow
    // and the text offset.
    o.hilite = savedHilite;
}

// Draws arrow, icon and title in that order, so a hidden or empty title returns early without
// losing the other two. The title may have several lines, which are centred as a block.
void VI_Handler::DrawBevelTitle(VIObj& o)
{
    VIStruct& r = o.Record();
    uint8_t title[256] = {};
    TbRect area = r.rect;
    // A whole parameter text places the title itself (and may hide it); a shorter one
    // is taken as a plain title, centred in the content.
    VI_BevelInfoBlockRef ref(o);
    VI_BevelInfoBlock& block = *ref;
    if (block.parsed) {
        // Only the picture path of DrawBevelButton has laid out the block before coming here; the
        // other two have not, so loading and layout are done here too.
        block.LoadPictures();
        block.Layout(o, *this);
        if (block.popUpMode != 0 && !TbRectIsEmpty(block.arrowRect))
            DrawBevelPopupArrow(o, block.arrowRect, o.hilite, (r.flags & kVIEnabled) != 0, block.bevelType);
        if (block.icon && !TbRectIsEmpty(block.iconRect)) {
            // The frame of the 4-frame strip that the state shows, on the icon's place.
            TbRect whole;
            // iconFrame counts from 0 and the cells from 1. `whole` is where the entire strip must
            // lie for the wanted frame to fall on iconRect; the clip below hides the other frames.
            if (PictureRectForCell(PictureFrameOf(block.icon), 1, 4, block.iconFrame + 1, block.iconRect, &whole)) {
                ClipSaver clip;
                clip.ClipToRect(block.iconRect);
                // A toolbar check or radio that is set has the lighter face of a checked
                // button; the icon's light grey, drawn as the plain face, is lightened to
                // match it.
                PictureHookInstallation lightGrey;
                const bool checkedFace = (block.bevelType == 8 || block.bevelType == 9) && r.value != 0;
                if (checkedFace)
                    InstallLightGreyHook(lightGrey);
                // With its mask the strip is blended over the face.
                DrawPictureMasked(block.icon, block.iconMask, whole);
                // The hook must come out again, or pictures drawn later would be lightened as
                // well.
                if (checkedFace)
                    RemoveDrawingHook(lightGrey);
            }
        }
        if (!block.titleVisible || !block.title[0])
            return;
        std::memcpy(title, block.title, size_t(block.title[0]) + 1);
        area = block.titleRect;
        // A picture bevel shows its press by moving the title by the text offset.
        if (block.bevelType == 4 && (o.hilite == kHilitePressed || o.hilite == kHiliteActivated))
            TbRectOffset(&area, block.textOffset, block.textOffset);
    } else {
        BevelTitleField(r.title, title);
        ConvertTitleBreaks(title);
        GetBevelContentRect(&area, o, 1, false);
    }
    if (!title[0] || TbRectIsEmpty(area))
        return;
    // Positions index the Pascal buffer, so the first line starts at 1. The loop runs one step
    // past the text to close the last line: "AB\rC" gives (1, 2) and (4, 1), and a return at the
    // very end adds an empty line.
    std::vector<std::pair<int32_t, int32_t>> lines; // start, length
    for (int32_t i = 1, start = 1; i <= title[0] + 1; ++i)
        if (i > title[0] || title[i] == '\r') {
            lines.emplace_back(start, i - start);
            start = i + 1;
        }
    TbFontInfo fi {};
    TbFontGetMetrics(&fi);
    const int32_t lineHeight = fi.ascent + fi.descent + fi.leading + 1;
    RGBSaver colors;
    const int16_t savedMode = TbPortCurrent() ? TbPortCurrent()->textMode : 1;
    ClipSaver clip;
    clip.ClipToRect(area);
    TbForeColorSet((r.flags & kVIEnabled) ? RGBColor { 0, 0, 0 } : RGBColor { 0x8000, 0x8000, 0x8000 });
    // Mode 1 draws only the glyphs, so the face or icon beneath shows between them.
    TbTextSetMode(1);
    // Baseline of the first line. Two lines of 15 pixels in an area 40 high start 5 below its top,
    // plus the ascent. A block taller than the area starts above it, and the clip cuts both ends.
    int32_t v = area.top + (area.bottom - area.top - lineHeight * int32_t(lines.size())) / 2 + fi.ascent;
    for (const auto& [start, length] : lines) {
        const int16_t width = TbTextMeasureBytes(title, int16_t(start), int16_t(length));
        TbPenSetLocation(int16_t(area.left + (area.right - area.left - width) / 2), int16_t(v));
        TbTextDrawBytes(title, int16_t(start), int16_t(length));
        v += lineHeight;
    }
    TbTextSetMode(savedMode);
}

void VI_Handler::DrawBevelPopupArrow(VIObj&, const TbRect& rect, int32_t, bool enabled, int16_t)
{
    // A small arrow pointing down, in the text colour, grey when disabled.
    RGBSaver colors;
    if (enabled)
        TbForeColorSet(RGBColor { 0, 0, 0 });
    else
        SetMiddleForeColor();
    DrawSmallArrow(rect, 1);
}

// The part of the button left for icon and title. Type 7 with an arrow first loses the 11-pixel
// strip at the bottom where DrawBevelFace puts the arrow, then 2 pixels on each side: a height
// from 0 to 50 becomes 2 to 37. Type 0, and other types with an arrow, keep the full bounds.
void VI_Handler::GetBevelContentRect(TbRect* rect, VIObj& o, int16_t bevelType, bool hasPopupArrow)
{
    *rect = o.Record().rect;
    if (hasPopupArrow && bevelType == 7) {
        rect->bottom = int16_t(rect->bottom - 11);
        TbRectInset(rect, 2, 2);
    } else if (!hasPopupArrow && bevelType != 0) {
        TbRectInset(rect, 2, 2);
    }
}

// Draws a face for type 7 only; other types return with nothing drawn. The hilite and the on state
// choose the face colour, and the popup mode decides on the arrow strip at the bottom. The port's
// colours and pen stay changed, so the caller has to save them.
void VI_Handler::DrawBevelFace(VIObj& o, const TbRect& rect, int32_t hilite, bool enabled, int16_t bevelType,
    int16_t popupMode)
{
    if (bevelType != 7)
        return;
    RGBColor strip;
    // Same blend weight that ResolveColor uses for code -50.
    if (!GetLookColor(-50, &strip))
        strip = ColorRefToRGB(BlendHighlight(75));
    // On paper there is no pressed or hovered state; the activated state gives a face that is
    // erased and framed, whether the button is on or off.
    if (o.printing)
        hilite = kHiliteActivated;
    const bool on = o.Record().value != 0;
    int32_t faceCode = 0;
    switch (hilite) {
    case kHilitePressed: faceCode = -51; break;
    case kHiliteNormal:
    case kHiliteArrow:
        // Under the arrow hilite the face keeps its normal on or off colour and only the strip
        // changes, to the colour of a pressed face.
        faceCode = on ? -52 : -50;
        if (hilite == kHiliteArrow)
            ResolveColor(-51, &strip);
        break;
    case kHiliteOutside:
    case kHiliteActivated: faceCode = -50; break;
    default: break;
    }
    // A hilite outside the known states leaves the code at 0, and the port's background colour is
    // then used as it is.
    if (faceCode != 0) {
        RGBColor face;
        ResolveColor(faceCode, &face);
        TbBackColorSet(face);
    }
    RGBColor text;
    if (!GetLookColor(-7, &text))
        text = FrameworkColor(3, 30);
    TbForeColorSet(text);
    TbPenReset();
    // A released button that is off keeps what lies under it.
    const bool erased = !(hilite == kHiliteNormal && !on);
    if (erased) {
        TbRectErase(rect);
        TbRectFrame(rect);
    }
    const TbRect bottom { int16_t(rect.bottom - 11), rect.left, rect.bottom, rect.right };
    if (popupMode == 2 && (hilite == kHilitePressed || hilite == kHiliteArrow)) {
        RGBColor back;
        TbBackColorGet(&back);
        TbBackColorSet(strip);
        // One pixel is left on every side so that the frame drawn just before is not erased.
        TbRectErase(Inset(bottom, 1, 1));
        TbBackColorSet(back);
        if (erased)
            HLine(rect.left, int16_t(rect.right - 2), int16_t(rect.bottom - 11));
    }
    if (popupMode != 0) {
        const bool drawn = o.Context().IsActive() || o.printing;
        TbForeColorSet(FrameworkColor(3, enabled && drawn ? 10 : 21));
        DrawArrowLines(bottom, 5, false);
    }
}

// Fills in the tab rectangles, the panel, the scroll arrows and lastVisible. It measures with the
// port's current font, so the font must be set first. DrawTabControl and TrackTabClick both call
// it, so a click is tested against the layout that is drawn. An empty rectangle marks a tab that
// is not shown.
void VI_Handler::LayoutTabs(VIObj& o)
{
    auto* info = static_cast<VI_TabInfo*>(o.Record().parameters);
    if (!info)
        return;
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    // One text line plus 7 pixels, never less than 9.
    const int16_t tabHeight = int16_t(std::max<int32_t>(2, fi.ascent + fi.descent + fi.leading) + 7);
    const TbRect b = o.Record().rect;
    const size_t n = info->titles.size();
    info->rects.assign(n, TbRect { 0, 0, 0, 0 });
    info->overflow = false;
    info->lastVisible = 0;
    info->arrows = TbRect { 0, 0, 0, 0 };
    const bool vertical = info->placement == 11 || (info->placement != 0 && info->placement != 9);
    if (vertical) {
        // Stacked on the left (11) or the right.
        int16_t widest = 0;
        // All stacked tabs share the width of the longest title plus 12 pixels. Titles are
        // measured up to 255 bytes, the same limit DrawTabControl uses when it draws them.
        for (const std::string& t : info->titles)
            widest = std::max<int16_t>(widest,
                int16_t(TbTextMeasureBytes(t.data(), 0, int16_t(std::min<size_t>(t.size(), 255))) + 12));
        int16_t v = int16_t(b.top + 2);
        for (size_t i = 0; i < n; ++i) {
            const int16_t l = info->placement == 11 ? b.left : int16_t(b.right - widest);
            info->rects[i] = TbRect { v, l, int16_t(v + tabHeight), int16_t(l + widest) };
            v = int16_t(v + tabHeight);
        }
        // Stacked tabs never overflow into arrows: all of them are laid out, even below the
        // bounds, and the last one counts as visible.
        info->lastVisible = int16_t(std::min<size_t>(n, 32767));
        info->panel = b;
        if (info->placement == 11)
            info->panel.left = int16_t(b.left + widest);
        else
            info->panel.right = int16_t(b.right - widest);
        return;
    }
    const bool bottom = info->placement == 9;
    int16_t h = int16_t(b.left + 2);
    // The clamp is local and firstVisible itself is not corrected. With no tabs the value is 1 and
    // the loop does not run.
    const int16_t first = std::clamp<int16_t>(info->firstVisible, 1, int16_t(std::max<size_t>(n, 1)));
    for (size_t i = size_t(first - 1); i < n; ++i) {
        const std::string& t = info->titles[i];
        const int16_t w = int16_t(TbTextMeasureBytes(t.data(), 0, int16_t(std::min<size_t>(t.size(), 255))) + 4 + 8);
        // The first tab that does not fit ends the row. With bounds 0 to 100 and three tabs of 40,
        // the first two end at 42 and 82, and the third would reach 122, beyond 98, so the tabs
        // overflow.
        if (h + w > b.right - 2) {
            info->overflow = true;
            break;
        }
        info->rects[i] = bottom ? TbRect { int16_t(b.bottom - tabHeight), h, b.bottom, int16_t(h + w) }
                                : TbRect { b.top, h, int16_t(b.top + tabHeight), int16_t(h + w) };
        h = int16_t(h + w);
    }
    // Arrows are also needed when the row is scrolled and the rest fits, otherwise there would be
    // no way back to the first tabs.
    if (info->overflow || first > 1) {
        info->overflow = true;
        info->arrows = bottom ? TbRect { int16_t(b.bottom - tabHeight), int16_t(b.right - 32), b.bottom, b.right }
                              : TbRect { b.top, int16_t(b.right - 32), int16_t(b.top + tabHeight), b.right };
        // Tabs reaching under the 32-pixel arrow area are dropped. In the example above the arrows
        // start at 68, so the second tab, ending at 82, goes too and lastVisible becomes 1.
        for (TbRect& r : info->rects)
            if (r.right > info->arrows.left)
                r = TbRect { 0, 0, 0, 0 };
    }
    // Must follow the removal above. The number is 1-based and stays 0 when no tab fits, which
    // makes ScrollTabsRight refuse to move.
    for (size_t i = 0; i < n; ++i)
        if (!TbRectIsEmpty(info->rects[i]))
            info->lastVisible = int16_t(i + 1);
    info->panel = b;
    if (bottom)
        info->panel.bottom = int16_t(b.bottom - tabHeight);
    else
        info->panel.top = int16_t(b.top + tabHeight);
}

// Lays out the tabs again at each drawing, then draws the panel edge, the shown tabs and the
// scroll arrows. Without a tab block nothing is drawn.
void VI_Handler::DrawTabControl(VIObj& o)
{
    auto* info = static_cast<VI_TabInfo*>(o.Record().parameters);
    if (!info)
        return;
    LayoutTabs(o);
    RGBSaver colors;
    TbPenReset();
    const TbRect p = info->panel;
    const bool bottom = info->placement == 9;
    const int32_t fw = 3;
    // The selection is 1-based. A selection of 0 becomes the largest size_t, fails the range check
    // below and leaves no tab selected.
    const size_t sel = size_t(info->selected - 1);
    const TbRect selected = sel < info->rects.size() ? info->rects[sel] : TbRect { 0, 0, 0, 0 };
    // The panel's edge, open where the selected tab joins it.
    ForeRGB(FrameworkColor(fw, 20));
    VLine(p.left, p.top, int16_t(p.bottom - 1));
    if (!bottom && !TbRectIsEmpty(selected)) {
        HLine(p.left, int16_t(selected.left - 1), p.top);
        HLine(selected.right, int16_t(p.right - 1), p.top);
    } else {
        HLine(p.left, int16_t(p.right - 1), p.top);
    }
    ForeRGB(FrameworkColor(fw, 22));
    VLine(int16_t(p.right - 1), p.top, int16_t(p.bottom - 1));
    HLine(p.left, int16_t(p.right - 1), int16_t(p.bottom - 1));
    ForeRGB(FrameworkColor(fw, 21));
    VLine(int16_t(p.right - 2), int16_t(p.top + 1), int16_t(p.bottom - 2));
    HLine(int16_t(p.left + 1), int16_t(p.right - 2), int16_t(p.bottom - 2));
    for (size_t i = 0; i < info->rects.size(); ++i) {
        TbRect t = info->rects[i];
        if (TbRectIsEmpty(t))
            continue;
        // The selected tab stands two pixels higher than the others. `t` is a copy, so the
        // rectangle used for hit testing does not grow with it.
        if (i == sel)
            t.top = int16_t(t.top - 2);
        ClipSaver clip;
        clip.ClipToRect(TbRect { t.top, t.left, int16_t(t.bottom + 1), t.right });
        ForeRGB(FrameworkColor(fw, 20));
        VLine(t.left, int16_t(t.top + 2), int16_t(t.bottom - 1));
        HLine(int16_t(t.left + 2), int16_t(t.right - 3), t.top);
        ForeRGB(FrameworkColor(fw, 22));
        VLine(int16_t(t.right - 1), int16_t(t.top + 2), int16_t(t.bottom - 1));
        ForeRGB(FrameworkColor(fw, 21));
        VLine(int16_t(t.right - 2), int16_t(t.top + 1), int16_t(t.bottom - 1));
        ForeRGB(FrameworkColor(fw, 26));
        const std::string& title = info->titles[i];
        DrawTextInBox(reinterpret_cast<const uint8_t*>(title.data()), int16_t(std::min<size_t>(title.size(), 255)),
            TbRect { t.top, int16_t(t.left + 4), t.bottom, int16_t(t.right - 2) }, 0, 11, false);
    }
    if (info->overflow) {
        const TbRect a = info->arrows;
        // The left half scrolls back and the right half forward; TrackTabClick splits the area at
        // the same middle.
        const int16_t mid = int16_t((a.left + a.right) / 2);
        DrawSmallArrow(TbRect { a.top, a.left, a.bottom, mid }, 2);
        DrawSmallArrow(TbRect { a.top, mid, a.bottom, a.right }, 3);
    }
}

// Leaves the number of the clicked tab in partCode, or -1 for a miss, a disabled tab or a click on
// the scroll arrows. A scroll click redraws only when the tabs really moved and does not change
// the selection.
void VI_Handler::TrackTabClick(VIObj& o, TbPoint point)
{
    auto* info = static_cast<VI_TabInfo*>(o.Record().parameters);
    o.Record().partCode = -1;
    if (!info)
        return;
    LayoutTabs(o);
    if (info->overflow && TbPointInRect(point, info->arrows)) {
        const bool back = point.h < (info->arrows.left + info->arrows.right) / 2;
        if (back ? info->ScrollTabsLeft() : info->ScrollTabsRight())
            o.Draw(this);
        return;
    }
    for (size_t i = 0; i < info->rects.size(); ++i) {
        if (TbRectIsEmpty(info->rects[i]) || !TbPointInRect(point, info->rects[i]))
            continue;
        // The list of disabled tabs may be shorter than the list of titles; tabs without an entry
        // can be clicked.
        if (i < info->disabled.size() && info->disabled[i])
            return;
        info->selected = int16_t(i + 1);
        o.Record().partCode = int32_t(i + 1);
        o.Draw(this);
        return;
    }
}

// Asks for at least one pixel per column and row. This keeps GridEdges from dividing by zero and
// each cell from being empty.
bool VI_Handler::GridUsable(const TbRect& b, int32_t columns, int32_t rows)
{
    return columns >= 1 && rows >= 1 && columns <= b.right - b.left && rows <= b.bottom - b.top;
}

// Gives each cell its share of what is left, so rounding never leaves a gap at the end: 0 to 10 in
// three cells gives 0-3, 3-6 and 6-10. The index must be from 0 to cells - 1; at index == cells
// the remaining count would be 0 and the division fail.
void VI_Handler::GridEdges(int32_t lo, int32_t hi, int32_t cells, int32_t index, int32_t* first, int32_t* last)
{
    int32_t edge = lo, remaining = cells;
    for (int32_t i = 0; i < index; ++i) {
        edge += (hi - edge) / remaining;
        --remaining;
    }
    *first = edge;
    *last = edge + (hi - edge) / remaining;
}

// Cells are numbered from 1, row by row: with three columns, cell 5 is the middle one of the
// second row. When false is returned, *cell is not written.
bool VI_Handler::GetGridCellRect(const TbRect& b, int32_t n, int32_t columns, int32_t rows, TbRect* cell)
{
    if (!GridUsable(b, columns, rows) || n < 1 || n > columns * rows)
        return false;
    int32_t l, r, t, bo;
    GridEdges(b.left, b.right, columns, (n - 1) % columns, &l, &r);
    GridEdges(b.top, b.bottom, rows, (n - 1) / columns, &t, &bo);
    *cell = TbRect { int16_t(t), int16_t(l), int16_t(bo), int16_t(r) };
    return true;
}

// The reverse of GetGridCellRect. A point outside the grid, or a grid too small for its cells,
// gives defaultCell.
int32_t VI_Handler::HitTestGrid(const TbRect& b, int32_t columns, int32_t rows, int32_t defaultCell, TbPoint p)
{
    if (!GridUsable(b, columns, rows) || !TbPointInRect(p, b))
        return defaultCell;
    // Walks the same divisions as GridEdges, and any change there has to be made here as well. In
    // 0 to 10 with three cells, position 5 is not below 3 but below 6, so it is index 1. The last
    // cell takes whatever remains.
    auto find = [](int32_t lo, int32_t hi, int32_t cells, int32_t at) {
        int32_t edge = lo, remaining = cells;
        for (int32_t i = 0; i < cells - 1; ++i) {
            const int32_t next = edge + (hi - edge) / remaining;
            if (at < next)
                return i;
            edge = next;
            --remaining;
        }
        return cells - 1;
    };
    return find(b.top, b.bottom, rows, p.v) * columns + find(b.left, b.right, columns, p.h) + 1;
}

// Turns a cell pressed or released by moving the pixels already in the port and redrawing the
// edges. As each call moves the content relative to what is there, presses and releases must
// alternate; two presses in a row would shift it twice.
void VI_Handler::DrawGridCell(const TbRect& b, int32_t n, int32_t columns, int32_t rows, bool pressed)
{
    TbRect cell;
    if (!GetGridCellRect(b, n, columns, rows, &cell))
        return;
    RGBSaver colors;
    TbPenReset();
    const TbRect in = Inset(cell, 1, 1);
    if (!TbRectIsEmpty(in))
        TbRectScroll(in, int16_t(pressed ? 1 : -1), int16_t(pressed ? 1 : -1), nullptr);
    const RGBColor white { 0xFFFF, 0xFFFF, 0xFFFF }, black { 0, 0, 0 }, dark { 16384, 16384, 16384 };
    const int16_t l = cell.left, t = cell.top, r = int16_t(cell.right - 1), bo = int16_t(cell.bottom - 1);
    ForeRGB(pressed ? black : white);
    HLine(l, r, t);
    VLine(l, t, bo);
    ForeRGB(pressed ? white : black);
    HLine(l, r, bo);
    VLine(r, t, bo);
    // The dark inner lines cover the row and column that the scroll uncovered: top and left after
    // a press, bottom and right after a release.
    ForeRGB(dark);
    if (pressed) {
        HLine(int16_t(l + 1), int16_t(r - 1), int16_t(t + 1));
        VLine(int16_t(l + 1), int16_t(t + 1), int16_t(bo - 1));
    } else {
        HLine(int16_t(l + 1), int16_t(r - 1), int16_t(bo - 1));
        VLine(int16_t(r - 1), int16_t(t + 1), int16_t(bo - 1));
    }
}

// Moves the content one pixel up and left, as DrawGridCell does for a release, but without
// redrawing any edges.
void VI_Handler::ShiftPressedContent(VIObj& o)
{
    const TbRect in = Inset(o.Record().rect, 1, 1);
    if (!TbRectIsEmpty(in))
        TbRectScroll(in, -1, -1, nullptr);
}

// Returns a new tracker that the caller owns and must delete, as TrackObject does. Null means that
// objects of this class do not follow the mouse.
VI_Tracker* VI_Handler::CreateTracker(VIObj& o)
{
    switch (o.Record().drawingClass) {
    case kClassPushButton:
    case kClassThermometer:
    case kClassPopupMenu:
    case kClassComboBox: return new VI_Tracker_PushButton;
    case kClassRadio:
    case kClassCheckBox: return new VI_Tracker_RadioCheck;
    case kClassBoolean: return new VI_Tracker_BoolObj;
    case kClassBevel:
        // A bevel button's own kinds are tracked as such, other bevel objects as frames.
        switch (o.Kind()) {
        case 18: return new VI_Tracker_Bevel;
        case 19:
        case 20: return new VI_Tracker_StickyBevel;
        default: return new VI_Tracker_3DFrame;
        }
    case kClassButtonGrid: return new VI_Tracker_ButtonGrid;
    case kClassTabControl: return new VI_Tracker_TabControl;
    default: return nullptr;
    }
}

// Draws one object from start to finish. With `erase`, the background kept in the object's cached
// world is put down first, so that what was drawn before does not show through.
void VI_Handler::DrawObject(VIObj& o, bool erase, bool forceOffscreen)
{
    o.BeginDrawing(nullptr);
    VIObj_DrawingContext& dc = o.Context();
    o.ApplyFont();
    TbRect frame;
    GetFrameRect(o, &frame);
    // Each option counts only together with the look's own answer for this object; forceOffscreen
    // overrides both.
    const bool offscreen = forceOffscreen || (dc.OffscreenOption(0) && NeedsOffscreenOnPort(o)) ||
                           (dc.OffscreenOption(1) && NeedsOffscreenInWindow(o));
    if (offscreen)
        dc.BeginOffscreen(frame, nullptr);
    // Comes after BeginOffscreen, so the background lands in the same world as the object and both
    // reach the screen together.
    if (erase && o.Record().offscreen && o.Record().offscreen->surface) {
        TbPort* world = o.Record().offscreen;
        const TbBitMap bits = TbPortSurfaceBits(*world);
        ClipSaver clip;
        clip.ClipToRect(o.Record().cachedRect);
        TbBitsCopy(bits, o.Record().cachedRect, o.Record().cachedRect, kTbSrcCopy, nullptr);
    }
    ApplyColors(o);
    Draw(o);
    // The pixels must be copied to the port before EndDrawing restores the port's state and clears
    // the context.
    dc.EndOffscreen();
    o.EndDrawing(true);
}

// Follows the mouse until the button is released or the tracker is done, and does not return
// before that. The result is true only if partA has been set during tracking; partB is 2 when the
// tracker reports a change, else normally 1.
bool VI_Handler::TrackObject(VIObj& o, TbPoint point)
{
    const bool captured = HasTransparentBackground(o);
    if (captured)
        o.CaptureBackground(o.Record().rect);
    o.BeginDrawing(nullptr);
    o.ApplyFont();
    VI_Tracker* tracker = CreateTracker(o);
    if (!tracker) {
        // The context was opened above, so this early return has to close it too.
        o.EndDrawing(true);
        return false;
    }
    // The tracker needs its look, object and start values before MouseDown, which may already draw
    // or finish the tracking.
    tracker->look = this;
    tracker->object = &o;
    tracker->startPoint = point;
    tracker->startTime = TbTicksGet();
    if (auto* fo = static_cast<VFormObject*>(o.formObject); fo && fo->Record()) {
        // The long click and the arrow click are events 39 and 38 of the form object.
        const int32_t at = fo->Kind() == formrec::kKindField ? formrec::kFieldEventsOffset : formrec::kActiveEventsOffset;
        const uint64_t set = formrec::Events(fo->Record(), at);
        tracker->longClickWanted = (set >> 39) & 1;
        tracker->arrowClickWanted = (set >> 38) & 1;
    }
    o.partB = 1;
    o.partA = 0;
    tracker->MouseDown(point);
    // What the tracker draws reaches the screen with the next poll of the host's input.
    TbWindowsMarkScreenChanged();
    TbPoint at = point;
    // A tracker that finishes in MouseDown gets neither moves nor MouseUp.
    if (!tracker->done) {
        bool inside = TbPointInRect(point, o.Record().rect);
        if (inside)
            tracker->Enter(point);
        TbPoint last = point;
        bool longClickCancelled = false;
        // Enter and Exit are sent only when the mouse crosses the bounds, and MoveInside only when
        // its position changed, so a mouse held still causes no repeated calls.
        while (!tracker->done && TbMouseStillDown()) {
            TbMouseGetLocal(&at);
            const bool now = TbPointInRect(at, o.Record().rect);
            if (now && !inside) {
                tracker->Enter(at);
            } else if (now) {
                // Held still past the double-click time, a long click ends the tracking;
                // a move of more than 2 pixels gives that up for the rest of the press.
                if (tracker->longClickWanted && !longClickCancelled) {
                    if (std::abs(at.h - tracker->startPoint.h) > 2 || std::abs(at.v - tracker->startPoint.v) > 2)
                        longClickCancelled = true;
                    else if (TbTicksGet() - tracker->startTime > TbDoubleClickTime()) {
                        tracker->done = true;
                        tracker->changed = true;
                    }
                }
                if (!tracker->done && (at.h != last.h || at.v != last.v))
                    tracker->MoveInside(at);
            } else if (inside) {
                tracker->Exit(at);
            }
            inside = now;
            last = at;
            TbWindowsMarkScreenChanged();
        }
        // Also runs after a long click or another early end, with the last point read.
        tracker->MouseUp(at);
        TbWindowsMarkScreenChanged();
    }
    if (tracker->changed)
        o.partB = 2;
    const bool result = o.partA != 0 && o.partB != 0;
    delete tracker;
    o.EndDrawing(true);
    if (captured && o.formObject)
        static_cast<VFormObject*>(o.formObject)->InvalidateBounds(false);
    return result;
}

// Draws one line of plain bytes, without a length byte, clipped to the rectangle. Code 9 means
// right or bottom, 11 centred, and other values left or top.
void VI_Handler::DrawTextInBox(const uint8_t* text, int16_t length, const TbRect& rect, int16_t alignment,
    int16_t vertical, bool withEllipsis)
{
    if (!text || length <= 0 || TbRectIsEmpty(rect))
        return;
    int16_t n = length;
    int16_t width = TbTextMeasureBytes(text, 0, n);
    const int16_t room = int16_t(rect.right - rect.left);
    bool ellipsis = false;
    int16_t ellipsisWidth = 0;
    if (withEllipsis && width > room) {
        ellipsisWidth = TbTextMeasureBytes(&kEllipsis, 0, 1);
        // Drops bytes from the end until text and ellipsis fit together: in a room of 50 with an
        // ellipsis of 8, the text may take 42. If nothing fits, the ellipsis stands alone.
        while (n > 0 && TbTextMeasureBytes(text, 0, n) > room - ellipsisWidth)
            --n;
        ellipsis = true;
        width = int16_t(TbTextMeasureBytes(text, 0, n) + ellipsisWidth);
    }
    // Only the default alignment follows the writing direction; an explicit code is kept.
    if (alignment == 0 && TextDirection() < 0)
        alignment = 9;
    int16_t h = rect.left;
    if (alignment == 9)
        h = int16_t(rect.right - width);
    else if (alignment == 11)
        h = int16_t(rect.left + (room - width) / 2);
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    // The baseline, not the top of the text. Centred in a box 20 high with ascent 10, descent 3
    // and leading 1, it lies (20 - 14) / 2 + 10 = 13 below the top.
    int16_t v;
    if (vertical == 9)
        v = int16_t(rect.bottom - fi.descent - fi.leading);
    else if (vertical == 11)
        v = int16_t(rect.top + (rect.bottom - rect.top - fi.ascent - fi.descent - fi.leading) / 2 + fi.ascent);
    else
        v = int16_t(rect.top + fi.ascent + fi.leading);
    ClipSaver clip;
    clip.ClipToRect(rect);
    TbPenSetLocation(h, v);
    if (n > 0)
        TbTextDrawBytes(text, 0, n);
    if (ellipsis)
        TbTextDrawBytes(&kEllipsis, 0, 1);
}

void VI_Handler::DrawWrappedText(const uint8_t* text, int16_t length, const TbRect& rect, int16_t alignment)
{
    if (!text || length <= 0 || TbRectIsEmpty(rect))
        return;
    ClipSaver clip;
    clip.ClipToRect(rect);
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t line = int16_t(std::max<int32_t>(1, fi.ascent + fi.descent + fi.leading));
    const int16_t room = int16_t(rect.right - rect.left);
    int16_t v = int16_t(rect.top + fi.ascent);
    int16_t start = 0;
    // v - ascent is the top of the line, so a last line that fits only in part is still drawn and
    // cut by the clip.
    while (start < length && v - fi.ascent < rect.bottom) {
        // The longest run of whole words that fits; a single word too long is cut.
        int16_t end = start, lastBreak = -1;
        while (end < length && text[end] != '\r' && TbTextMeasureBytes(text, start, int16_t(end - start + 1)) <= room) {
            if (text[end] == ' ')
                lastBreak = end;
            ++end;
        }
        // Goes back to the last space, unless the text or paragraph ended here. If five characters
        // fit, "one two" first reaches "one t" and is then cut to "one"; the next line starts at
        // "two".
        if (end < length && text[end] != '\r' && lastBreak > start)
            end = lastBreak;
        // Takes at least one character even when it is wider than the room; without this the loop
        // would never advance.
        if (end == start && end < length && text[end] != '\r')
            ++end;
        const int16_t count = int16_t(end - start);
        const int16_t w = TbTextMeasureBytes(text, start, count);
        int16_t h = rect.left;
        if (alignment == 9)
            h = int16_t(rect.right - w);
        else if (alignment == 11)
            h = int16_t(rect.left + (room - w) / 2);
        TbPenSetLocation(h, v);
        TbTextDrawBytes(text, start, count);
        start = end;
        // Skips all spaces and returns at the break, so empty lines disappear: "A\r\rB" fills two
        // lines, not three.
        while (start < length && (text[start] == ' ' || text[start] == '\r'))
            ++start;
        v = int16_t(v + line);
    }
}

// Draws an arrow pointing down. Unfilled, it has `rows` lines, each two pixels shorter than the
// one above, centred in the rectangle whatever its size: 4 rows give 7, 5, 3 and 1 pixels. Filled,
// its size comes from the width of the rectangle and `rows` is not used.
void VI_Handler::DrawArrowLines(const TbRect& r, int16_t rows, bool filled)
{
    TbPenReset();
    if (filled) {
        // A solid triangle pointing down: columns shrinking towards the middle.
        const int16_t w = int16_t(r.right - r.left), mid = int16_t((r.left + r.right) / 2);
        for (int16_t h = r.left; h < r.right; ++h) {
            const int16_t d = int16_t(std::abs(h - mid));
            const int16_t len = int16_t(std::max(0, (w / 2) - d));
            if (len > 0)
                VLine(h, r.top, int16_t(r.top + len - 1));
        }
        return;
    }
    const int16_t mid = int16_t((r.left + r.right) / 2);
    const int16_t top = int16_t((r.top + r.bottom) / 2 - rows / 2);
    for (int16_t i = 0; i < rows; ++i) {
        const int16_t len = int16_t((rows - 1 - i) * 2 + 1);
        const int16_t left = int16_t(mid - len / 2);
        HLine(left, int16_t(left + len - 1), int16_t(top + i));
    }
}

// Direction 0 points up, 1 down, 2 left and any other value right. The size is fixed and only the
// centre comes from the rectangle, so a smaller rectangle is overdrawn.
void VI_Handler::DrawSmallArrow(const TbRect& r, int16_t direction)
{
    TbPenReset();
    const int16_t ch = int16_t((r.left + r.right) / 2), cv = int16_t((r.top + r.bottom) / 2);
    // Seven pixels across at the base, four deep, one at the point.
    for (int16_t i = 0; i < 4; ++i) {
        const int16_t half = int16_t(3 - i);
        switch (direction) {
        case 0: HLine(int16_t(ch - half), int16_t(ch + half), int16_t(cv + 1 - i)); break;
        case 1: HLine(int16_t(ch - half), int16_t(ch + half), int16_t(cv - 2 + i)); break;
        case 2: VLine(int16_t(ch + 1 - i), int16_t(cv - half), int16_t(cv + half)); break;
        default: VLine(int16_t(ch - 2 + i), int16_t(cv - half), int16_t(cv + half)); break;
        }
    }
}

void VI_Handler::DrawArrowButton(const TbRect& r, bool pressed, bool enabled)
{
    RGBSaver colors;
    TbPenReset();
    const int32_t fw = 3;
    TbBackColorSet(FrameworkColor(fw, 17));
    TbRectErase(r);
    const int16_t l = r.left, t = r.top, ri = int16_t(r.right - 1), b = int16_t(r.bottom - 1);
    if (pressed) {
        ForeRGB(FrameworkColor(fw, 21));
        TbRectFrame(r);
    } else {
        ForeRGB(FrameworkColor(fw, 20));
        HLine(l, ri, t);
        VLine(l, t, b);
        // Drawn after the light lines, so the shared corners at top right and bottom left take
        // this colour.
        ForeRGB(FrameworkColor(fw, 22));
        HLine(l, ri, b);
        VLine(ri, t, b);
        ForeRGB(FrameworkColor(fw, 21));
        HLine(int16_t(l + 1), int16_t(ri - 1), int16_t(b - 1));
        VLine(int16_t(ri - 1), int16_t(t + 1), int16_t(b - 1));
    }
    ForeRGB(FrameworkColor(fw, enabled ? 10 : 21));
    // The pressed arrow moves one pixel right and down, while the button keeps its place.
    TbRect a = r;
    if (pressed)
        TbRectOffset(&a, 1, 1);
    DrawArrowLines(a, 4, false);
}

// Works out scale and pointer position for an indicator. The margin is the total for both ends,
// half at each. For a range of 0 to 200, value 50, a 110 by 20 object and margin 10, the length is
// 100 and the position 25 + 5 = 30.
void VI_ThermoRulerInfo::Compute(const VIObj& o, int32_t margin)
{
    const VIStruct& r = o.Record();
    if (r.range) {
        minimum = r.range->minimum;
        maximum = r.range->maximum;
        step = r.range->step;
        flags = r.range->flags;
        std::memcpy(format, r.range->format, sizeof format);
    } else {
        o.GetRangeFromTitle(&minimum, &maximum);
        // A range read from the title has no step or flags, so DrawRulerTicks draws nothing for
        // it.
        step = 0;
        flags = 0;
        format[0] = 0;
    }
    // Without the active flag the stored value is ignored and the pointer stands in the middle of
    // the range.
    value = (r.flags & kVIActive) ? r.numericValue : (minimum + maximum) / 2;
    vertical = (o.width - margin) < (o.height - margin);
    length = std::max<int32_t>(0, (vertical ? o.height : o.width) - margin);
    // Stays 0 for an empty or reversed range and for a value that is not finite. Values outside
    // the range are then held at the nearer end.
    double pos = 0;
    if (maximum > minimum && std::isfinite(value))
        pos = (value - minimum) * length / (maximum - minimum);
    pos = std::clamp(pos, 0.0, double(length));
    position = int32_t(pos) + margin / 2;
}

// Draws the ticks and labels of a scale that Compute has filled in. Nothing is drawn without flag
// 0x10 or a positive step, or when ticks would be closer than 5 pixels. A range of 0 to 100 with
// step 10 over 200 pixels gives 11 ticks, 20 pixels apart.
void VI_Handler::DrawRulerTicks(VIObj& o, VI_ThermoRulerInfo& info, int16_t offset, bool withoutText, bool centred)
{
    if (!(info.flags & 0x10) || !(info.maximum > info.minimum) || !(info.step > 0))
        return;
    const double steps = (info.maximum - info.minimum) / info.step;
    // Written as a negated test so that a result that is not a number is turned away too. The
    // upper limits keep the conversions to integers below in range.
    if (!(steps >= 1 && steps <= 30000))
        return;
    const double perStep = info.length / steps;
    if (!(perStep >= 5 && perStep <= 30000))
        return;
    const VIStruct& r = o.Record();
    const bool sideSet = (info.flags & 0x01) != 0;
    const bool labels = (info.flags & 0x02) != 0 && !withoutText;
    // Gets back the margin that Compute took off, so the ticks line up with info.position.
    const int32_t margin = (info.vertical ? o.height : o.width) - info.length;
    TbPenReset();
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    // Rounded down: a range of 2.5 steps gets ticks at 0, 1 and 2 and none at the maximum.
    const int32_t count = int32_t(steps);
    for (int32_t i = 0; i <= count; ++i) {
        // Multiplied afresh for each tick instead of added up, so rounding errors do not grow
        // along the scale.
        const int32_t at = int32_t(i * perStep) + margin / 2 + offset;
        char label[64];
        const double v = info.minimum + i * info.step;
        const int n = std::snprintf(label, sizeof label, "%g", v);
        const int16_t w = labels ? TbTextMeasureBytes(label, 0, int16_t(n)) : 0;
        if (info.vertical) {
            // Measured up from the bottom, so larger values stand higher.
            const int16_t y = int16_t(r.rect.bottom - at);
            const int16_t x = sideSet ? r.rect.left : int16_t(r.rect.right - 4);
            HLine(x, int16_t(x + 3), y);
            if (labels) {
                // Labels lie outside the object's bounds, beyond the side that carries the ticks.
                const int16_t lx = sideSet ? int16_t(x - 5 - w) : int16_t(x + 4 + 5);
                TbPenSetLocation(lx, int16_t(y + (centred ? fi.ascent / 2 : 0)));
                TbTextDrawBytes(label, 0, int16_t(n));
            }
        } else {
            const int16_t x = int16_t(r.rect.left + at);
            const int16_t y = sideSet ? r.rect.top : int16_t(r.rect.bottom - 4);
            VLine(x, y, int16_t(y + 3));
            if (labels) {
                const int16_t ly = sideSet ? int16_t(y - 3) : int16_t(y + 4 + 3 + fi.ascent);
                TbPenSetLocation(int16_t(x - w / 2), ly);
                TbTextDrawBytes(label, 0, int16_t(n));
            }
        }
    }
}

void VI_Handler::DrawDefaultScrollBar(const TbRect& rect)
{
    // The record keeps only a pointer to the range, so the range must live at least as long as the
    // object; being static it always does.
    static const VI_RangeRecord kRange { 0, 100, 1, 0, 0, { 0 } };
    VIObj o;
    o.SetBounds(rect);
    o.Record().drawingClass = kClassScrollBar;
    o.Record().range = &kRange;
    o.Record().flags = kVIEnabled;
    DrawObject(o, false, false);
}

// Type 4 keeps the port's text colour. For other types SetBevelTextColor has the first say; when
// it returns false, only a disabled button gets the disabled colour, and an enabled one keeps what
// is set.
void VI_Handler::ApplyBevelTextColor(VIObj& o, const TbRect& rect, int32_t hilite, bool enabled, int16_t bevelType,
    int16_t popupMode)
{
    if (bevelType == 4)
        return;
    if (SetBevelTextColor(o, rect, hilite, enabled, bevelType, popupMode) || enabled)
        return;
    RGBColor c;
    if (!GetLookColor(-15, &c))
        c = FrameworkColor(3, 65);
    TbForeColorSet(c);
}

// Never returns null: without a manager or a current look it hands out one base handler, made on
// first use and kept for the life of the process. Callers must not delete the result.
VI_Handler* CurrentLook()
{
    if (VI_Manager* m = TheLookManager())
        if (m->currentLook)
            return m->currentLook;
    static VI_Handler base(6);
    return &base;
}

} // namespace appearance
