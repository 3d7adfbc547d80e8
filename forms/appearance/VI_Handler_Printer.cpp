/*
 * Draws push buttons, radio buttons, check boxes, group boxes and tab controls with plain pen
 * strokes, patterns and text, and gives automatic colours their black and white values. Each
 * drawing method takes its rectangle, flags and title from the object's record and works on the
 * port's shared pen and colours. Most of them therefore set up the pen first and hold a saver
 * object for the length of the drawing. The tab control runs its layout before it reads a tab
 * rectangle, then draws the pane, the tabs and last the scroll buttons.
 */
#include "forms/appearance/VI_Handler_Printer.h"

#include "forms/appearance/AppearanceSupport.h"
#include "support/windows/SystemText.h"
#include "toolbox/Events.h"

#include <algorithm>

namespace appearance {

namespace {

constexpr RGBColor kBlack { 0, 0, 0 };
constexpr RGBColor kWhite { 0xFFFF, 0xFFFF, 0xFFFF };

// Takes 32-bit coordinates so callers can add and subtract freely; the narrowing to the port's 16
// bits happens here alone.
void Line(int32_t h1, int32_t v1, int32_t h2, int32_t v2)
{
    TbPenSetLocation(int16_t(h1), int16_t(v1));
    TbLineDrawToPoint(int16_t(h2), int16_t(v2));
}

// Takes the pen state when it is built and puts it back on every way out of the scope, early
// returns included.
struct PenKeeper {
    PenKeeper() { TbPenStateGet(&pen); }
    ~PenKeeper() { TbPenStateSet(pen); }
    TbPenState pen;
};

} // namespace

// The automatic markers differ: -1 for the fore colour, -2 for the back colour. An automatic
// colour whose class is outside the tested ranges leaves the output untouched, so the caller has
// to pass in colours that already hold a value.
void VI_Handler_Printer::GetColors(VIObj& o, RGBColor* fore, RGBColor* back)
{
    const VIStruct& r = o.Record();
    const int16_t c = r.drawingClass;
    if (r.foreColor != -1)
        ResolveColor(r.foreColor, fore);
    else if (c == kClassEmpty)
        *fore = kWhite;
    else if (c >= 1 && c <= 19)
        *fore = kBlack;
    if (r.backColor != -2)
        ResolveColor(r.backColor, back);
    else if (c >= 0 && c <= 19)
        *back = kWhite;
}

void VI_Handler_Printer::DrawPushButton(VIObj& o)
{
    PenKeeper keep;
    const VIStruct& rec = o.Record();
    TbPenReset();
    TbRect r = rec.rect;
    // The ring of a default button lies 4 pixels outside the button and is drawn 3 thick. Only the
    // ring turns gray for a disabled button, as the pen is reset before the outline is drawn.
    if (rec.flags & kVIDefault) {
        if (!(rec.flags & kVIEnabled))
            TbPenSetPattern(kTbPatGray);
        TbPenSetSize(3, 3);
        TbRect ring = r;
        TbRectInset(&ring, -4, -4);
        TbRoundRectFrame(ring, 14, 14);
        TbPenReset();
    }
    TbRoundRectErase(r, 10, 10);
    // Normal and outside share the plain outline. A pressed button is filled black, so its title
    // needs another colour than the usual one to show. Any other hilite value gets no outline at
    // all.
    if (o.hilite == kHiliteNormal || o.hilite == kHiliteOutside) {
        TbRoundRectFrame(r, 10, 10);
    } else if (o.hilite == kHilitePressed) {
        TbRoundRectFillPattern(r, 10, 10, kTbPatBlack);
        TbForeColorSetClassic(30);
    }
    TbTextSetMode(1);
    // Titles are Pascal strings: the first byte is the length and the text starts at the second.
    if (rec.title)
        DrawTextInBox(rec.title + 1, rec.title[0], r, 11, 11, false);
}

void VI_Handler_Printer::DrawRadioOrCheck(VIObj& o)
{
    const VIStruct& rec = o.Record();
    const TbRect& b = rec.rect;
    TbPenReset();
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t w = rec.title ? TbTextMeasurePascal(rec.title) : int16_t(0);
    const int32_t h = b.bottom - b.top;
    const int32_t lineHeight = fi.ascent + fi.descent + fi.leading;
    // Space above the text line that centres it: a height of 20 and a line of 16 give 2. The same
    // value places the baseline and the title box, so the focus frame follows the text.
    const int32_t f = (h - lineHeight) / 2;
    const bool rtl = TextDirection() < 0;
    // The title keeps 20 pixels from the edge that holds the glyph. Right to left, its measured
    // width is subtracted too, so that it ends there.
    const int32_t x = rtl ? b.right - w - 20 : b.left + 20;
    TbTextSetMode(1);
    if (rec.title && rec.title[0]) {
        TbPenSetLocation(int16_t(x), int16_t(b.top + f + fi.ascent + fi.leading));
        TbTextDrawPascal(rec.title);
    }
    const TbRect titleBox { int16_t(b.top + f), int16_t(x), int16_t(b.top + f + lineHeight), int16_t(x + w) };
    if (!(rec.flags & kVIEnabled)) {
        // Half the title's pixels go back to the paper; the glyph drawn after stays black.
        TbPenSetMode(kTbPatBic);
        TbPenSetPattern(kTbPatGray);
        TbRectPaint(b);
        TbPenSetMode(kTbPatCopy);
        TbPenSetPattern(kTbPatBlack);
    }
    // The glyph starts 6 pixels above the middle: a top of 100 and a height of 20 give 104. It
    // sits on the right edge when text runs right to left.
    DrawLineGlyph(rec, int16_t(rtl ? b.right - 16 : b.left + 4), int16_t(b.top + h / 2 - 6));
    if (rec.flags & kVIFocused) {
        TbCursorSet(&TbCursorArrow());
        TbPenReset();
        TbPenSetPattern(kTbPatGray);
        TbRect focus = titleBox;
        TbRectInset(&focus, -1, -1);
        TbRectFrame(focus);
        TbPenSetPattern(kTbPatBlack);
    }
}

void VI_Handler_Printer::DrawGroupBox(VIObj& o)
{
    PenKeeper keep;
    RGBSaver colors;
    const VIStruct& rec = o.Record();
    const TbRect& r = rec.rect;
    TbPenReset();
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const uint8_t* title = rec.title;
    const int32_t span = (r.right - 7) - (r.left + 7);
    int32_t x1 = r.left + 5, x2 = r.right - 5;
    bool closed = span < 1 || span > 32763;
    if (title && title[0] && span > 0) {
        // The width is capped at the span between the two 7 pixel margins, so the gap in the top
        // line cannot grow past the box.
        const int32_t w = std::min<int32_t>(TbTextMeasurePascal(title), span);
        switch (rec.textAlignment) {
        case 9: x1 = r.right - 7 - w; break;
        // Centred title: with left 10, right 110 and a width of 40, x1 is 40 and x2 is 80. The top
        // line then stops at 38 and resumes at 82, 2 pixels clear of the text on each side.
        case 11: x1 = r.left + (r.right - r.left - w) / 2; break;
        default: x1 = r.left + 7; break;
        }
        x2 = x1 + w;
        closed = w < 1 || w > 32763;
        // The clip belongs to this block only, because the frame lines drawn below it reach
        // outside the title's area.
        ClipSaver clip;
        clip.ClipToRect(TbRect { r.top, int16_t(r.left + 7), r.bottom, int16_t(r.right - 7) });
        TbTextSetMode(1);
        TbPenSetLocation(int16_t(x1), int16_t(r.top + fi.ascent + fi.leading));
        TbTextDrawPascal(title);
        TbTextSetMode(0);
    }
    // The top line runs through the middle of the title's line height, not along the top of the
    // rectangle.
    const int32_t y = r.top + (fi.ascent + fi.descent + fi.leading) / 2;
    TbForeColorSet(FrameworkColor(ColorLookNumber(), 10));
    if (!closed)
        Line(x1 - 2, y, r.left, y);
    Line(r.left, y, r.left, r.bottom - 2);
    Line(r.left, r.bottom - 2, r.right - 2, r.bottom - 2);
    Line(r.right - 2, r.bottom - 2, r.right - 2, y);
    if (closed)
        Line(r.right - 2, y, r.left, y);
    else
        Line(r.right - 2, y, x2 + 2, y);
}

// Leaves both port colours changed; DrawTabControl calls it while its own RGBSaver is alive.
void VI_Handler_Printer::DrawPrintedTabScrollButton(const TbRect& rect, int16_t arrow)
{
    const RGBColor black = FrameworkColor(ColorLookNumber(), 10);
    TbBackColorSet(black);
    TbRectFrame(rect);
    TbForeColorSet(black);
    DrawSmallArrow(rect, arrow);
}

void VI_Handler_Printer::DrawTabControl(VIObj& o)
{
    auto* info = static_cast<VI_TabInfo*>(o.Record().parameters);
    if (!info)
        return;
    LayoutTabs(o);
    PenKeeper keep;
    RGBSaver colors;
    TbPenReset();
    const RGBColor black = FrameworkColor(ColorLookNumber(), 10);
    // The selection counts from 1. A selection of 0 wraps to the largest size_t, fails the bounds
    // test and yields an empty rectangle, so the pane is drawn without an opening.
    const size_t sel = size_t(info->selected - 1);
    const TbRect selected = sel < info->rects.size() ? info->rects[sel] : TbRect { 0, 0, 0, 0 };
    TbForeColorSet(black);
    {
        // The pane, open where the selected tab joins it.
        ClipSaver clip;
        if (!TbRectIsEmpty(selected)) {
            TbRgnHandle all = TbRegionNew(), cut = TbRegionNew();
            TbClipGetRegion(all);
            TbRegionSetRect(cut, selected);
            TbRegionDifference(all, cut, all);
            TbClipSetRegion(all);
            TbRegionDispose(cut);
            TbRegionDispose(all);
        }
        TbRectFrame(info->panel);
    }
    const bool top = info->placement == 0;
    const bool bottom = info->placement == 9;
    for (size_t i = 0; i < info->rects.size(); ++i) {
        const TbRect t = info->rects[i];
        if (TbRectIsEmpty(t))
            continue;
        // The side lines of the selected tab run on toward the pane: in the top placement, s adds
        // 2 pixels below the tab's bottom.
        const int32_t s = i == sel ? 1 : 0;
        const int32_t first = (i == sel && i + 1 == size_t(std::max<int16_t>(info->firstVisible, 1))) ? 1 : 0;
        ClipSaver clip;
        clip.ClipToRect(TbRect { int16_t(t.top - 2), t.left, int16_t(t.bottom + 2), int16_t(t.right + 1) });
        if (top) {
            TbForeColorSet(black);
            TbPenSetLocation(t.left, int16_t(t.bottom + 2 * s + 2 * first));
            TbLineDrawToPoint(t.left, int16_t(t.top + 2));
            TbLineDrawToPoint(int16_t(t.left + 2), t.top);
            TbLineDrawToPoint(int16_t(t.right - 4), t.top);
            TbLineDrawToPoint(int16_t(t.right - 2), int16_t(t.top + 2));
            Line(t.right - 2 + s, t.bottom + 2 * s, t.right - 2 + s, t.top + 2);
        } else if (bottom) {
            TbForeColorSet(black);
            TbPenSetLocation(t.left, int16_t(t.top - 4 * s));
            TbLineDrawToPoint(t.left, int16_t(t.bottom - 3));
            TbLineDrawToPoint(int16_t(t.left + 2), int16_t(t.bottom - 1));
            TbLineDrawToPoint(int16_t(t.right - 3), int16_t(t.bottom - 1));
            TbLineDrawToPoint(int16_t(t.right - 1), int16_t(t.bottom - 3));
            TbLineDrawToPoint(int16_t(t.right - 1), int16_t(t.top - 3 * s));
        }
        // A tab shown by its icon alone gets its outline but no title. One without an icon still
        // prints its title, even when icons only is set.
        if (info->iconsOnly && i < info->icons.size() && info->icons[i] != 0)
            continue;
        const std::string& title = info->titles[i];
        TbForeColorSet(black);
        TbTextSetMode(1);
        DrawTextInBox(reinterpret_cast<const uint8_t*>(title.data()), int16_t(std::min<size_t>(title.size(), 255)),
            TbRect { int16_t(t.top + 2), int16_t(t.left + 4), int16_t(t.bottom - 3), int16_t(t.right - 4) }, 0, 11,
            false);
    }
    if (info->overflow) {
        const TbRect a = info->arrows;
        // The arrow area is halved at this column: the right half gets arrow 2, the left half
        // arrow 3.
        const int16_t mid = int16_t((a.left + a.right) / 2);
        DrawPrintedTabScrollButton(TbRect { a.top, mid, a.bottom, a.right }, 2);
        DrawPrintedTabScrollButton(TbRect { a.top, a.left, a.bottom, mid }, 3);
    }
}

} // namespace appearance
