// Drawing routines shared by the control looks, the lists, the forms and the common
// windows.
#include "support/drawing/PortDrawing.h"

#include "support/services/FormServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cairo.h>
#include <cstdlib>
#include <cstring>

namespace {

// The entries are all greys, with equal red, green and blue, so the byte order of a packed colour
// makes no difference to them.
const uint32_t kLookColors[7] = { 0x000000, 0x404040, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF };
// A Pascal string: the first byte is the length, as TbTextMeasurePascal and TbTextDrawPascal
// expect.
const unsigned char kEllipsis[] = { 3, '.', '.', '.' };

bool gColorDrawing = true;

bool SameColor(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The bit map only borrows the icon's buffers, so the icon must outlive it and its vectors must
// not be resized before the draw is done.
TbBitMap IconPixels(const ColorIcon& icon)
{
    TbBitMap bm;
    bm.baseAddr = icon.pixels.data();
    bm.rowBytes = icon.rowBytes;
    bm.bounds = icon.bounds;
    bm.depth = icon.depth;
    bm.colors = icon.colors.data();
    bm.colorCount = int16_t(icon.colors.size());
    return bm;
}

TbBitMap IconMask(const ColorIcon& icon)
{
    TbBitMap bm;
    bm.baseAddr = icon.mask.data();
    bm.rowBytes = icon.maskRowBytes;
    bm.bounds = icon.bounds;
    bm.depth = 1;
    return bm;
}

// Whether the icon's buffers hold what its bounds and row sizes promise.
bool IconIsWhole(const ColorIcon& icon)
{
    int32_t rows = icon.bounds.bottom - icon.bounds.top, cols = icon.bounds.right - icon.bounds.left;
    if (rows <= 0 || cols <= 0 || icon.depth <= 0)
        return false;
    // A row must hold all its pixels in bits: 32 columns at depth 4 need at least 16 bytes, and
    // their mask row at least 4. The products are made in 64 bits so that large bounds cannot
    // overflow them.
    if (icon.rowBytes * 8 < int64_t(cols) * icon.depth || icon.maskRowBytes * 8 < cols)
        return false;
    return int64_t(icon.pixels.size()) >= int64_t(rows) * icon.rowBytes
        && int64_t(icon.mask.size()) >= int64_t(rows) * icon.maskRowBytes;
}

void PaintLine(int16_t top, int16_t left, int16_t bottom, int16_t right) { TbRectPaint(TbRect { top, left, bottom, right }); }

} // namespace

DrawingUtilityServices& TheDrawingUtilityServices()
{
    static DrawingUtilityServices services;
    return services;
}

// ---- Colours

void PackedToRGB(uint32_t packed, RGBColor* color)
{
    // Red is the low byte here, the reverse of the 0x00RRGGBB longs of LongToRGB: 0x0000FF is full
    // red in this form and full blue in that one.
    color->red = uint16_t((packed & 0xFF) * 257);
    color->green = uint16_t(((packed >> 8) & 0xFF) * 257);
    color->blue = uint16_t(((packed >> 16) & 0xFF) * 257);
}

void SetForeColorPacked(uint32_t packed)
{
    RGBColor c;
    PackedToRGB(packed, &c);
    TbForeColorSet(c);
}

void SetBackColorPacked(uint32_t packed)
{
    RGBColor c;
    PackedToRGB(packed, &c);
    TbBackColorSet(c);
}

uint32_t LookColor(int16_t index) { return index >= 0 && index < 7 ? kLookColors[index] : 0; }

void SavePortColors(SavedColors* saved)
{
    TbBackColorGet(&saved->back);
    TbForeColorGet(&saved->fore);
}

void RestorePortColors(const SavedColors& saved)
{
    // Each colour is read first and set only when it differs, so restoring an unchanged port makes
    // no colour calls.
    RGBColor back, fore;
    TbBackColorGet(&back);
    if (!SameColor(back, saved.back))
        TbBackColorSet(saved.back);
    TbForeColorGet(&fore);
    if (!SameColor(fore, saved.fore))
        TbForeColorSet(saved.fore);
}

void SetColorDrawing(bool on) { gColorDrawing = on; }
bool ColorDrawing() { return gColorDrawing; }

void SaveColorsForDrawing(SavedColors* saved)
{
    // With colour drawing off, saved is left as it was and the port is not touched. The flag must
    // therefore not change between this call and RestoreColorsForDrawing, which would otherwise
    // set colours that were never saved.
    if (!gColorDrawing)
        return;
    SavePortColors(saved);
    // The restoring routine serves as a setter here: it is given a white and black pair in place
    // of saved colours.
    RestorePortColors(SavedColors { { 0xFFFF, 0xFFFF, 0xFFFF }, { 0, 0, 0 } });
}

void RestoreColorsForDrawing(const SavedColors& saved)
{
    if (gColorDrawing)
        RestorePortColors(saved);
}

void ResetPortDrawingState()
{
    TbPenReset();
    TbBackPatternSet(kTbPatWhite);
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
}

// ---- Clipping

void ClipToRectInRegion(TbRgnHandle region, const TbRect& rect)
{
    // The new clip replaces the port's clip, which is not saved here; a caller that needs it back
    // must take a copy first, as DrawTitleAt does. A null region clips to the rectangle alone, and
    // a given one is only read.
    TbRgnHandle clip = TbRegionNew();
    TbRegionSetRect(clip, rect);
    if (region)
        TbRegionIntersect(clip, region, clip);
    TbClipSetRegion(clip);
    TbRegionDispose(clip);
}

void ClipToOvalInRegion(TbRgnHandle region, const TbRect& rect)
{
    TbRgnHandle clip = TbRegionNew();
    TbRegionSetOval(clip, rect);
    if (region)
        TbRegionIntersect(clip, region, clip);
    TbClipSetRegion(clip);
    TbRegionDispose(clip);
}

bool RectIsVisible(const TbRect& rect)
{
    TbPort* port = TbPortCurrent();
    return port && TbRectIntersectsRegion(rect, port->clipRegion);
}

void SetClipAndDispose(TbRgnHandle region)
{
    // This takes over the region: it is disposed once it has been set, so the caller must not use
    // it again. Null leaves the clip alone.
    if (!region)
        return;
    TbClipSetRegion(region);
    TbRegionDispose(region);
}

// ---- Text

void DrawTextFitted(const char* text, int16_t length, int16_t maxWidth)
{
    if (!text || length <= 0 || maxWidth <= 0)
        return;
    // The comparison is strict, so text exactly maxWidth wide is shortened too. Drawing starts at
    // the current pen location in the port's current font, in which the widths are measured.
    if (TbTextMeasureBytes(text, 0, length) < maxWidth) {
        TbTextDrawBytes(text, 0, length);
        return;
    }
    // With a maxWidth of 60 and dots 12 wide, 48 is left for the text, and bytes are dropped from
    // the end until the rest measures 48 or less. When not even one byte fits, nothing is drawn,
    // the dots included.
    int16_t room = int16_t(maxWidth - TbTextMeasurePascal(kEllipsis));
    int16_t kept = int16_t(length - 1);
    while (kept > 0 && TbTextMeasureBytes(text, 0, kept) > room)
        --kept;
    if (kept == 0)
        return;
    TbTextDrawBytes(text, 0, kept);
    TbTextDrawPascal(kEllipsis);
}

void DrawPStringFitted(ConstStringPtr text, int16_t maxWidth)
{
    if (text)
        DrawTextFitted(reinterpret_cast<const char*>(text + 1), text[0], maxWidth);
}

int16_t CountReturns(ConstStringPtr text)
{
    int16_t n = 0;
    // The null test sits in the loop condition, so null text counts as 0. Text bytes run from 1 to
    // text[0], and 13 is the carriage return.
    for (int i = 1; text && i <= text[0]; ++i)
        n += text[i] == 13;
    return n;
}

// ---- Icons

bool DrawSmallIcon(int16_t id, int16_t index, TbPoint point, bool topLeft)
{
    Handle list = TbResourceGet("SICN"_os, id);
    // Each icon takes 32 bytes, 16 rows of 2, so index 2 needs a resource of at least 96 bytes. A
    // missing or short list gives false and draws nothing.
    if (!list || !*list || index < 0 || TbHandleGetSize(list) < (int32_t(index) + 1) * 32)
        return false;
    // The image is copied out of the handle so that the draw does not depend on the resource block
    // staying in place.
    uint8_t image[32];
    std::memcpy(image, *list + int32_t(index) * 32, 32);
    TbBitMap bm;
    bm.baseAddr = image;
    bm.rowBytes = 2;
    bm.bounds = TbRect { 0, 0, 16, 16 };
    // The point is either the top left corner of the 16 x 16 square or its bottom right one.
    TbRect dest = topLeft ? TbRect { point.v, point.h, int16_t(point.v + 16), int16_t(point.h + 16) }
                          : TbRect { int16_t(point.v - 16), int16_t(point.h - 16), point.v, point.h };
    TbBitsCopy(bm, bm.bounds, dest, kTbSrcOr, nullptr);
    return true;
}

void DrawColorIcon(const TbRect& rect, const ColorIcon& icon)
{
    if (!IconIsWhole(icon))
        return;
    TbBitsCopyMask(IconPixels(icon), IconMask(icon), icon.bounds, rect);
}

void DrawColorIconDimmed(const TbRect& rect, ColorIcon& icon)
{
    if (!IconIsWhole(icon))
        return;
    // The icon's own table is changed for the draws and put back at the end, so the icon must not
    // be used elsewhere in between. The check above returns before anything is changed.
    std::vector<RGBColor> own = icon.colors;
    for (RGBColor& c : icon.colors) {
        // The weights add up to 100, so the result stays within 0-65535. A grey of 0x8080 (32896)
        // turns white and one of 0x8000 (32768) turns black.
        uint32_t brightness = (30u * c.red + 59u * c.green + 11u * c.blue) / 100;
        c = brightness > 32775 ? RGBColor { 0xFFFF, 0xFFFF, 0xFFFF } : RGBColor { 0, 0, 0 };
    }
    // Two black and white copies go down first, one pixel down and right and one pixel up and
    // left. The shaded icon drawn last covers their middle and leaves their edges showing.
    for (int16_t d : { int16_t(1), int16_t(-1) }) {
        TbRect moved = rect;
        TbRectOffset(&moved, d, d);
        DrawColorIcon(moved, icon);
    }
    RGBColor shade;
    PackedToRGB(LookColor(kLookShade), &shade);
    // Each entry is by now exactly black or exactly white, so testing for zero finds all the dark
    // ones.
    for (RGBColor& c : icon.colors)
        if (c.red == 0 && c.green == 0 && c.blue == 0)
            c = shade;
    DrawColorIcon(rect, icon);
    icon.colors = own;
}

void DrawColorIconLightened(const TbRect& rect, ColorIcon& icon, int16_t mode)
{
    std::vector<RGBColor> own = icon.colors;
    for (RGBColor& c : icon.colors) {
        // Mode 0 takes the mean of each part and white: 0 becomes 0x7FFF and 0x8000 becomes
        // 0xBFFF. The sum needs 32 bits, as it can pass 0xFFFF.
        if (mode == 0) {
            c.red = uint16_t((uint32_t(c.red) + 0xFFFF) / 2);
            c.green = uint16_t((uint32_t(c.green) + 0xFFFF) / 2);
            c.blue = uint16_t((uint32_t(c.blue) + 0xFFFF) / 2);
        } else {
            LightenColor(&c);
        }
    }
    DrawColorIcon(rect, icon);
    icon.colors = own;
}

bool PortPixelMap(const TbPort* port, TbBitMap* map)
{
    if (port == nullptr || map == nullptr || port->surface == nullptr)
        return false;
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    // The map then points into the surface itself: it is good only while the surface lives, and
    // later drawing shows through it.
    cairo_surface_flush(port->surface);
    const uint8_t* data = cairo_image_surface_get_data(port->surface);
    if (data == nullptr)
        return false;
    map->baseAddr = data;
    map->rowBytes = cairo_image_surface_get_stride(port->surface);
    map->bounds = port->portRect;
    map->depth = 32;
    map->colors = nullptr;
    map->colorCount = 0;
    return true;
}

void LightenColor(RGBColor* color)
{
    uint16_t* parts[3] = { &color->red, &color->green, &color->blue };
    int32_t c0 = color->red, c1 = color->green, c2 = color->blue;
    // Red is compared with green first, and with blue only when that pair does not count as apart.
    // The larger part of the deciding pair becomes the outlier; -1 means that none stands out.
    int outlier = -1;
    // The first pair counts as apart also when the second is above the first (equal
    // parts have no larger one to single out, so a grey stays grey).
    if (std::abs(c0 - c1) >= 512 || c1 > c0)
        outlier = c0 >= c1 ? 0 : 1;
    else if (std::abs(c0 - c2) >= 512)
        outlier = c0 >= c2 ? 0 : 2;
    // Every part is halved, and with an outlier the other two are halved again, which makes the
    // colour darker but stronger: (0x8000, 0x4000, 0x4000) becomes (0x4000, 0x1000, 0x1000).
    for (int i = 0; i < 3; ++i) {
        *parts[i] = uint16_t(*parts[i] >> 1);
        if (outlier >= 0 && i != outlier)
            *parts[i] = uint16_t(*parts[i] >> 1);
    }
}

int16_t StateIconId(int16_t value, bool dimmed, bool direct)
{
    // With direct the value itself is the offset from 130 and dimmed is ignored. Otherwise any
    // nonzero value counts as on: 130 off, 131 on, 132 off and dimmed, 133 on and dimmed.
    if (direct)
        return int16_t(130 + value);
    return int16_t(130 + (value != 0 ? 1 : 0) + (dimmed ? 2 : 0));
}

int16_t StateIconIdSecondSet(int16_t value, bool dimmed) { return int16_t(134 + (value != 0 ? 1 : 0) + (dimmed ? 2 : 0)); }

void DrawStateIcon(const TbRect& rect, int16_t value, bool dimmed, bool direct)
{
    if (ColorIcon* icon = TheDrawingUtilityServices().ColorIconById(StateIconId(value, dimmed, direct)))
        DrawColorIcon(rect, *icon);
}

void DrawStateIconSecondSet(const TbRect& rect, int16_t value, bool dimmed)
{
    if (ColorIcon* icon = TheDrawingUtilityServices().ColorIconById(StateIconIdSecondSet(value, dimmed)))
        DrawColorIcon(rect, *icon);
}

// ---- Controls of the classic look

void DrawBevelFrame(const TbRect& r, uint32_t light, uint32_t dark)
{
    SavedColors saved;
    SavePortColors(&saved);
    SetForeColorPacked(light);
    // The second light line stops one pixel short of the far corner, and the dark lines drawn
    // afterwards start one pixel further in on their second pass. The two colours thus meet on a
    // diagonal at the top right and bottom left.
    for (int16_t i = 0; i < 2; ++i) {
        PaintLine(int16_t(r.top + i), r.left, int16_t(r.top + i + 1), int16_t(r.right - i));
        PaintLine(r.top, int16_t(r.left + i), int16_t(r.bottom - i), int16_t(r.left + i + 1));
    }
    SetForeColorPacked(dark);
    for (int16_t i = 0; i < 2; ++i) {
        PaintLine(int16_t(r.bottom - 1 - i), int16_t(r.left + i), int16_t(r.bottom - i), r.right);
        PaintLine(int16_t(r.top + i), int16_t(r.right - 1 - i), r.bottom, int16_t(r.right - i));
    }
    RestorePortColors(saved);
}

namespace {

// The title centred in rect in or-mode in the given colour; 1 pixel down and right
// when pressed; clipped to rect inset by 3 when it does not fit.
void DrawTitleAt(const TbRect& rect, int16_t state, ConstStringPtr title, uint32_t color, int16_t offset)
{
    TbPort* port = TbPortCurrent();
    if (!port || !title || title[0] == 0)
        return;
    TbFontInfo info;
    TbFontGetMetrics(&info);
    int16_t width = TbTextMeasurePascal(title);
    int16_t boxWidth = int16_t(rect.right - rect.left), boxHeight = int16_t(rect.bottom - rect.top);
    int16_t h = int16_t(rect.left + (boxWidth - width) / 2 + offset);
    // The pen's vertical position is the baseline, so the ascent is added after centring: in a box
    // 20 high with ascent 12 and descent 3, it lies (20 - 15) / 2 + 12 = 14 below the top.
    int16_t v = int16_t(rect.top + (boxHeight - (info.ascent + info.descent)) / 2 + info.ascent + offset);
    if (state == 1) {
        ++h;
        ++v;
    }
    // The 6 is the inset of 3 on both sides, so a title that fits never reaches the area the clip
    // would cut off.
    bool fits = width <= boxWidth - 6 && info.ascent + info.descent <= boxHeight - 6;
    TbRgnHandle savedClip = nullptr;
    if (!fits) {
        savedClip = TbRegionNew();
        TbClipGetRegion(savedClip);
        TbRect inner = rect;
        TbRectInset(&inner, 3, 3);
        // The inner rectangle is cut with the old clip, so drawing cannot spread beyond what the
        // caller allowed. The same saved region is set again and disposed at the end.
        ClipToRectInRegion(savedClip, inner);
    }
    int16_t mode = port->textMode;
    SavedColors saved;
    SavePortColors(&saved);
    SetForeColorPacked(color);
    TbTextSetMode(kTbSrcOr);
    TbPenSetLocation(h, v);
    TbTextDrawPascal(title);
    TbTextSetMode(mode);
    RestorePortColors(saved);
    if (savedClip)
        SetClipAndDispose(savedClip);
}

} // namespace

void DrawButtonTitle(const TbRect& rect, int16_t state, bool dimmed, ConstStringPtr title)
{
    DrawTitleAt(rect, state, title, dimmed ? LookColor(kLookShade) : LookColor(kLookBlack), 0);
}

void DrawEngravedTitle(const TbRect& rect, int16_t state, bool engraved, ConstStringPtr title)
{
    if (!engraved) {
        DrawButtonTitle(rect, state, false, title);
        return;
    }
    // The highlight copy lies one pixel down and right and must come first, so that the shaded
    // title covers it where they overlap.
    DrawTitleAt(rect, state, title, LookColor(kLookHighlight), 1);
    DrawTitleAt(rect, state, title, LookColor(kLookShade), 0);
}

void DrawPushButton(const TbRect& rect, int16_t state, bool dimmed, bool focus, bool isDefault, ConstStringPtr title)
{
    TbPort* port = TbPortCurrent();
    if (!port)
        return;
    SavedColors saved;
    SavePortColors(&saved);
    // TbPenReset below changes these three fields, so they are kept here and written back at the
    // end. The pen location is not among them, and drawing the title moves it.
    TbPoint penSize = port->penSize;
    TbPattern penPattern = port->penPattern;
    int16_t penMode = port->penMode;
    TbPenReset();
    SetForeColorPacked(state == 1 ? LookColor(kLookDark) : LookColor(kLookLight));
    TbRoundRectPaint(rect, 4, 4);
    SetForeColorPacked(dimmed ? LookColor(kLookShade) : LookColor(kLookFrame));
    TbRoundRectFrame(rect, 4, 4);
    // The ring of a default button lies one pixel outside rect, so the caller must leave room for
    // it and erase it too.
    if (isDefault) {
        TbRect outer = rect;
        TbRectInset(&outer, -1, -1);
        TbRoundRectFrame(outer, 6, 6);
    }
    if (focus) {
        TbRect inner = rect;
        TbRectInset(&inner, 3, 3);
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(inner);
        TbPenSetPattern(kTbPatBlack);
    }
    RestorePortColors(saved);
    DrawButtonTitle(rect, state, dimmed, title);
    port->penSize = penSize;
    port->penPattern = penPattern;
    port->penMode = penMode;
}

void DrawSquareButton(const TbRect& rect, int16_t state, bool engraved, bool focus, bool isDefault, ConstStringPtr title)
{
    TbPort* port = TbPortCurrent();
    if (!port)
        return;
    SavedColors saved;
    SavePortColors(&saved);
    TbPoint penSize = port->penSize;
    TbPattern penPattern = port->penPattern;
    int16_t penMode = port->penMode;
    TbPenReset();
    // This copy shrinks by one pixel for a default button, so its second frame lies just inside
    // the first. The focus frame is measured from rect and stays in the same place either way.
    TbRect r = rect;
    TbRectErase(r);
    SetForeColorPacked(LookColor(kLookFrame));
    if (isDefault) {
        TbRectFrame(r);
        TbRectInset(&r, 1, 1);
    }
    if (focus) {
        TbRect inner = rect;
        TbRectInset(&inner, 3, 3);
        TbPenSetPattern(kTbPatGray);
        TbRectFrame(inner);
        TbPenSetPattern(kTbPatBlack);
    }
    TbRectFrame(r);
    // The shade runs just inside the frame along the bottom and right. For r from 0 to 20
    // downwards the frame's last row is 19 and the shade is row 18. A pressed default button goes
    // without it.
    if (!(isDefault && state == 1)) {
        SetForeColorPacked(LookColor(kLookShade));
        PaintLine(int16_t(r.bottom - 2), int16_t(r.left + 1), int16_t(r.bottom - 1), int16_t(r.right - 1));
        PaintLine(int16_t(r.top + 1), int16_t(r.right - 2), int16_t(r.bottom - 1), int16_t(r.right - 1));
    }
    RestorePortColors(saved);
    port->penSize = penSize;
    port->penPattern = penPattern;
    port->penMode = penMode;
    DrawEngravedTitle(rect, state, engraved, title);
}

// ---- Form controls

namespace {

TbRect MarkRect(const TbRect& rect)
{
    // The mark is centred vertically and keeps its full size, so in a lower rect it reaches past
    // the top and bottom.
    int16_t top = int16_t(rect.top + (rect.bottom - rect.top - kFormMarkSize) / 2);
    return TbRect { top, rect.left, int16_t(top + kFormMarkSize), int16_t(rect.left + kFormMarkSize) };
}

void DrawMarkTitle(const TbRect& rect, ConstStringPtr title, bool dimmed)
{
    if (!title || title[0] == 0)
        return;
    // The title begins 4 pixels right of the mark. A rect too narrow for that leaves an empty box,
    // and the title is skipped.
    TbRect box { rect.top, int16_t(rect.left + kFormMarkSize + 4), rect.bottom, rect.right };
    if (TbRectIsEmpty(box))
        return;
    SavedColors saved;
    SavePortColors(&saved);
    if (dimmed)
        SetForeColorPacked(LookColor(kLookShade));
    TheFormServices().DrawTextBox(reinterpret_cast<const char*>(title + 1), title[0], box, 0);
    RestorePortColors(saved);
}

} // namespace

void DrawFormCheckBox(const TbRect& rect, int16_t value, bool dimmed, ConstStringPtr title)
{
    TbPort* port = TbPortCurrent();
    if (!port)
        return;
    // The cross moves the pen, so its location is kept along with its size.
    TbPoint penSize = port->penSize;
    TbPoint penLocation = port->penLocation;
    SavedColors saved;
    SavePortColors(&saved);
    TbPenSetSize(1, 1);
    TbRect mark = MarkRect(rect);
    TbRectErase(mark);
    SetForeColorPacked(dimmed ? LookColor(kLookShade) : LookColor(kLookFrame));
    TbRectFrame(mark);
    if (value != 0) {
        // With a pen of one pixel the cross runs from left + 2 to right - 3, which leaves one
        // clear pixel between it and the frame on each side.
        TbPenSetLocation(int16_t(mark.left + 2), int16_t(mark.top + 2));
        TbLineDrawToPoint(int16_t(mark.right - 3), int16_t(mark.bottom - 3));
        TbPenSetLocation(int16_t(mark.right - 3), int16_t(mark.top + 2));
        TbLineDrawToPoint(int16_t(mark.left + 2), int16_t(mark.bottom - 3));
    }
    RestorePortColors(saved);
    port->penSize = penSize;
    port->penLocation = penLocation;
    DrawMarkTitle(rect, title, dimmed);
}

void DrawFormRadioButton(const TbRect& rect, int16_t value, bool dimmed, ConstStringPtr title)
{
    TbPort* port = TbPortCurrent();
    if (!port)
        return;
    TbPoint penSize = port->penSize;
    SavedColors saved;
    SavePortColors(&saved);
    TbPenSetSize(1, 1);
    TbRect mark = MarkRect(rect);
    SetForeColorPacked(dimmed ? LookColor(kLookShade) : LookColor(kLookFrame));
    // Erasing through an oval region leaves the corners around the round mark as they were, where
    // erasing the rectangle would clear them.
    TbRgnHandle oval = TbRegionNew();
    TbRegionSetOval(oval, mark);
    TbRegionErase(oval);
    TbRegionDispose(oval);
    TbOvalFrame(mark);
    if (value != 0) {
        TbRect dot = mark;
        TbRectInset(&dot, 3, 3);
        TbOvalPaint(dot);
    }
    RestorePortColors(saved);
    port->penSize = penSize;
    DrawMarkTitle(rect, title, dimmed);
}

void DrawFormButton(const TbRect& rect, int16_t state, bool dimmed, bool isDefault, ConstStringPtr title)
{
    DrawPushButton(rect, state, dimmed, false, isDefault, title);
}

// ---- Ports and windows

TbPort* NewPort()
{
    // The caller owns the port and must give it back through DisposePort, which closes it before
    // freeing the memory.
    auto* port = new TbPort {};
    TbPortOpen(port);
    return port;
}

void DisposePort(TbPort* port)
{
    if (!port)
        return;
    TbPortClose(port);
    delete port;
}

int32_t PopUpMenuAt(TbMenu* menu, TbPoint globalPoint, int16_t item)
{
    // A menu without items is not tracked; 0 is the answer, as it is for a null window in
    // PopUpMenuForObject.
    if (TbMenuItemCount(menu) < 1)
        return 0;
    return TbMenuPopUpTrack(menu, globalPoint.v, globalPoint.h, item);
}

int32_t PopUpMenuForObject(TbWindow* window, TbPoint localPoint, int16_t menuId, int16_t item)
{
    if (!window)
        return 0;
    // Local coordinates are converted in the current port, so the window's port must be set before
    // the conversion.
    PortSetter setter(&window->port);
    TbPortLocalToGlobal(&localPoint);
    return PopUpMenuAt(TbMenuFindById(menuId), localPoint, item);
}

void GetWindowGlobalRect(TbWindow* window, TbRect* rect)
{
    if (!window || !rect)
        return;
    PortSetter setter(&window->port);
    // Both corners are converted, each as vertical then horizontal, while the window's port is
    // current; a null window or rect leaves the result untouched.
    TbPoint topLeft { window->port.portRect.top, window->port.portRect.left };
    TbPoint bottomRight { window->port.portRect.bottom, window->port.portRect.right };
    TbPortLocalToGlobal(&topLeft);
    TbPortLocalToGlobal(&bottomRight);
    *rect = TbRect { topLeft.v, topLeft.h, bottomRight.v, bottomRight.h };
}
