/*
 * Turns chart styles, colours and text into drawing calls on the current port, and adds picture
 * comments where a picture being recorded needs more than the plain drawing says. Line and fill
 * styles become a pen size, a pattern and a foreground colour; the document keeps pen offsets that
 * ChartMoveTo and ChartLineTo add, so the pen must be sized through the functions here for lines
 * to stay centred. Colours travel as packed values or as RGB, and palette, depth and colour flags
 * come from the chart globals. Callers save pen, clip or text state first and restore it
 * afterwards.
 */
#include "plugins/chart/ChartDrawing.h"

#include "plugins/chart/ChartTypes.h"

#include "host/Files.h"
#include "host/Gdi.h"
#include "host/SystemColors.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartUtilities.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Fixed.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPaletteHead = 16, kPaletteEntrySize = 16;

// Null until ChartSetColourPicker is called; ChartColourForIndex then answers from the tables
// alone.
ChartColourPicker gPicker = nullptr;
TbPort gOffscreen {};
// Says whether gOffscreen holds an open port. Closing and handing out the port both depend on it,
// so it must change together with TbPortOpen and TbPortClose.
bool gOffscreenOpen = false;
int (*gHelpOpener)(const std::string& path) = nullptr;

// A pattern with no bit set, used where a style of kind 1 has shade 0.
constexpr TbPattern kEmpty {};

// Without globals the answer is yes, so drawing before they exist takes the RGB path.
bool HasColour()
{
    const ChartGlobals* g = TheChartGlobals();
    return g == nullptr || g->hasColour != 0;
}

// The classic colours of the chart, by number.
struct Classic {
    int32_t number;
    RGBColor rgb;
};
constexpr Classic kClassic[] = {
    { 30, { 65535, 65535, 65535 } }, { 33, { 0, 0, 0 } },           { 69, { 64512, 62333, 1327 } },
    { 137, { 62167, 2134, 34028 } }, { 205, { 56683, 2242, 1698 } }, { 273, { 577, 43860, 60159 } },
    { 341, { 0, 32768, 4528 } },     { 409, { 0, 0, 54272 } },
};
// Chart colour indices 1 to 7.
constexpr int32_t kIndexClassic[7] = { 33, 205, 341, 409, 273, 137, 69 };

// A number that is not in the table gives black.
RGBColor ClassicRGB(int32_t number)
{
    for (const Classic& c : kClassic)
        if (c.number == number)
            return c.rgb;
    return RGBColor { 0, 0, 0 };
}

// The handle belongs to this function and is disposed once the comment is added. Empty data goes
// out as a null handle, which is how the text-end comment is sent.
void Comment(int16_t kind, const std::vector<uint8_t>& data)
{
    Handle h = data.empty() ? nullptr : TbHandleNew(int32_t(data.size()));
    if (h != nullptr)
        std::memcpy(*h, data.data(), data.size());
    TbPictureAddComment(kind, h);
    if (h != nullptr)
        TbHandleDispose(h);
}

// High byte first whatever the machine's order: 300 goes out as 01 2C. The shift is done unsigned
// so that a negative value keeps its bit pattern.
void Put16(std::vector<uint8_t>& out, int32_t v)
{
    out.push_back(uint8_t(uint32_t(v) >> 8));
    out.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& out, int32_t v)
{
    Put16(out, int32_t(uint32_t(v) >> 16));
    Put16(out, v);
}

// The text-begin comment is 12 bytes: its fields take 10, two zero bytes close it.
void TextBeginTail(std::vector<uint8_t>& data)
{
    data.push_back(0);
    data.push_back(0);
}

// Widths are in 1/1024 of a pixel. Adding 512 rounds to the nearest: 1536 gives 2048 >> 10 = 2,
// and 1535 gives 1. Zero still gives 1, so a line never vanishes through its width.
int16_t WidthPixels(int32_t width)
{
    const int32_t m = (std::abs(width) + 512) >> 10;
    return int16_t(std::clamp<int32_t>(m, 1, 32767));
}

} // namespace

void ChartSavePen(ChartPenState* state)
{
    TbPenStateGet(&state->pen);
    TbForeColorGet(&state->fore);
    TbBackColorGet(&state->back);
}

// The pen offsets are not part of the saved state; they are worked out again from the restored pen
// size, so that the next ChartLineTo agrees with the pen really set.
void ChartRestorePen(ChartDocument& doc, const ChartPenState& state)
{
    TbPenStateSet(state.pen);
    TbForeColorSet(state.fore);
    TbBackColorSet(state.back);
    doc.penOffsetV = int16_t((1 - state.pen.size.v) >> 1);
    doc.penOffsetH = int16_t((1 - state.pen.size.h) >> 1);
}

// The pen hangs below and to the right of its location, so the offset moves it back by about half
// its size to centre the line: size 1 gives 0, size 3 gives -1, size 4 gives -3 >> 1 = -2.
void ChartSetPenSize(ChartDocument& doc, int16_t width, int16_t height)
{
    TbPenSetSize(width, height);
    doc.penOffsetV = int16_t((1 - height) >> 1);
    doc.penOffsetH = int16_t((1 - width) >> 1);
}

void ChartMoveTo(const ChartDocument& doc, int16_t h, int16_t v)
{
    TbPenSetLocation(int16_t(h + doc.penOffsetH), int16_t(v + doc.penOffsetV));
}

void ChartLineTo(const ChartDocument& doc, int16_t h, int16_t v)
{
    TbLineDrawToPoint(int16_t(h + doc.penOffsetH), int16_t(v + doc.penOffsetV));
}

// Draws five points for four sides, ending where it began. The lines run on the edges themselves,
// so a thick pen reaches about half its width outside the rectangle.
void ChartFrameRect(const ChartDocument& doc, const TbRect& r)
{
    ChartMoveTo(doc, r.left, r.top);
    ChartLineTo(doc, r.right, r.top);
    ChartLineTo(doc, r.right, r.bottom);
    ChartLineTo(doc, r.left, r.bottom);
    ChartLineTo(doc, r.left, r.top);
}

// Sets pen pattern, colour and size for a line and returns the size in pixels. A style of kind 0
// leaves the pattern as it was, so callers that want no line must test the kind first, as
// ChartFrameRectStyled does.
int16_t ChartApplyLineStyle(ChartDocument& doc, const ChartLineStyle& style)
{
    int32_t width = style.width;
    // Heavy lines are at least 3 pixels wide (3 * 1024).
    if (doc.heavyLines && width < 3072)
        width = 3072;
    const int16_t pixels = WidthPixels(width);
    // The pen holds whole pixels only, so the picture also gets the ratio of the wanted width to
    // the drawn one. For 1536 the pen is 2 pixels and the quotient 1536 / 2048 = 0.75. The ratio
    // stays in force until another is sent.
    if (doc.recording) {
        int16_t numerator = 1, denominator = 1;
        ChartFixedToRatio(TbFixedQuotient(width, int32_t(pixels) * 1024), &numerator, &denominator);
        ChartEmitLineWidthComment(numerator, denominator);
    }
    if (doc.monochrome) {
        TbPenSetPattern(kTbPatBlack);
        ChartSetBlack();
    } else {
        if (style.kind == 1) {
            // For kind 1 the first two bytes of the pattern field are a 16-bit shade in the
            // machine's order; for kind 2 all eight bytes are the rows. They are copied out
            // because the field need not be aligned for either.
            int16_t shade = 0;
            std::memcpy(&shade, style.pattern, 2);
            TbPenSetPattern(shade != 0 ? kTbPatBlack : kEmpty);
        } else if (style.kind == 2) {
            TbPattern p;
            std::memcpy(p.rows, style.pattern, 8);
            TbPenSetPattern(p);
        }
        ChartSetForePacked(style.colour);
    }
    ChartSetPenSize(doc, pixels, pixels);
    return pixels;
}

// Returns false for kind 0, with the caller's pattern untouched; otherwise sets the colour and
// gives the pattern to fill with. The pen goes back to 1 by 1 in either case, which also clears
// the offsets of an earlier thick line.
bool ChartApplyFillStyle(ChartDocument& doc, const ChartFillStyle& style, TbPattern* pattern)
{
    ChartSetPenSize(doc, 1, 1);
    if (style.kind == 0)
        return false;
    // In monochrome every kind but 0 fills solid black, whatever its shade, pattern or colour.
    if (doc.monochrome) {
        *pattern = kTbPatBlack;
        ChartSetBlack();
        return true;
    }
    if (style.kind == 1) {
        int16_t shade = 0;
        std::memcpy(&shade, style.pattern, 2);
        *pattern = shade != 0 ? kTbPatBlack : kEmpty;
    } else {
        std::memcpy(pattern->rows, style.pattern, 8);
    }
    ChartSetForePacked(style.colour);
    return true;
}

void ChartFillRect(ChartDocument& doc, const TbRect& r, const ChartFillStyle& style)
{
    TbPattern pattern {};
    if (ChartApplyFillStyle(doc, style, &pattern))
        TbRectFillPattern(r, pattern);
}

void ChartFrameRectStyled(ChartDocument& doc, const TbRect& r, const ChartLineStyle& style)
{
    if (style.kind == 0)
        return;
    ChartApplyLineStyle(doc, style);
    ChartFrameRect(doc, r);
    // Takes back the width ratio and the thick pen, so that what is recorded next is not scaled by
    // this frame's width. When not recording, the pen keeps the style's size.
    if (doc.recording) {
        ChartEmitLineWidthComment(1, 1);
        ChartSetPenSize(doc, 1, 1);
    }
}

// Works on a copy, so the stored style keeps its width. The limit of 4096 is 4 pixels, above the
// heavy-line minimum of 3072, which therefore still applies.
void ChartFrameRectStyledLimited(ChartDocument& doc, const TbRect& r, const ChartLineStyle& style)
{
    ChartLineStyle limited = style;
    limited.width = std::min<int16_t>(limited.width, 4096);
    ChartFrameRectStyled(doc, r, limited);
}

void ChartSetTextStyle(const ChartTextStyle& style)
{
    TbTextSetFont(style.font);
    TbTextSetSize(style.size);
    TbTextSetStyle(uint8_t(style.face));
    ChartSetForePacked(style.colour);
}

// Each character is centred on centreH by half its own width, with its baseline at v; topV is thus
// the baseline of the first one, not its top edge. A lead byte with nothing after it is drawn
// alone, so the text is never read past length.
void ChartDrawVerticalText(const uint8_t* text, int16_t length, int16_t centreH, int16_t topV, int16_t lineStep)
{
    int16_t v = topV;
    for (int16_t i = 0; i < length;) {
        // A two-byte character of the system script is one character.
        const int16_t n = TbTextByteKind(text, i) == -1 && i + 1 < length ? 2 : 1;
        const int16_t width = TbTextMeasureBytes(text, i, n);
        const int16_t half = int16_t(ChartFixedRound(TbIntToFixed(width) / 2));
        TbPenSetLocation(int16_t(centreH - half), v);
        TbTextDrawBytes(text, i, n);
        v = int16_t(v + lineStep);
        i = int16_t(i + n);
    }
}

void ChartEmitTextBegin(const ChartDocument&, int16_t justification)
{
    // Text edit justification 0 is left, 1 centre, -1 right.
    const uint8_t code = justification == 0 ? 1 : justification == 1 ? 2 : justification == -1 ? 3 : 0;
    // Twelve bytes in all: justification, flip, the angle as 16 bits, two single bytes, the angle
    // again as a 32-bit Fixed, and the closing zeros. Any justification but 0, 1 and -1 gives code
    // 0.
    std::vector<uint8_t> data { code, 0 };
    Put16(data, 0);
    data.push_back(1);
    data.push_back(0);
    Put32(data, 0);
    TextBeginTail(data);
    Comment(kChartCommentTextBegin, data);
}

// The same record as ChartEmitTextBegin, with an angle: direction 0 reads upward and gives 90,
// anything else 270. The angle is written twice, as 00 5A and as the Fixed 00 5A 00 00, and the
// two must agree.
void ChartEmitTextAngle(const ChartDocument&, int16_t direction)
{
    const int16_t angle = direction == 0 ? 90 : 270;
    std::vector<uint8_t> data { 0, 0 };
    Put16(data, angle);
    data.push_back(1);
    data.push_back(0);
    Put32(data, TbIntToFixed(angle));
    TextBeginTail(data);
    Comment(kChartCommentTextBegin, data);
}

void ChartEmitTextCentre(const ChartDocument&, int16_t h, int16_t v, Fixed centreH, Fixed centreV)
{
    // A line with a 0 by 0 pen leaves no mark but puts the pen position into the picture. The
    // offsets that follow, vertical first, are relative to that point.
    TbPenSetSize(0, 0);
    TbPenSetLocation(h, v);
    TbLineDrawToPoint(h, v);
    std::vector<uint8_t> data;
    Put32(data, centreV - TbIntToFixed(v));
    Put32(data, centreH - TbIntToFixed(h));
    Comment(kChartCommentTextCentre, data);
    TbPenSetSize(1, 1);
}

// Draws the text turned about its centre. It is first drawn upright in an offscreen port, then its
// pixels are turned by hand and copied in. When comments are wanted, the same text also goes into
// the picture as real characters between a text-begin and a text-end comment.
void ChartDrawRotatedText(ChartDocument& doc, int16_t direction, int16_t centreH, int16_t centreV, const uint8_t* text,
    int16_t length, int16_t fontSize, int16_t scale)
{
    (void)scale;
    TbPort* port = TbPortCurrent();
    if (port == nullptr || length <= 0)
        return;
    // A picture recorded from another kind of document, while no file is being written, gets the
    // bitmap only.
    const bool comments = doc.recording && (doc.kind == kChartDocOutput || doc.writingFile);
    if (comments)
        ChartEmitTextAngle(doc, direction);
    // The resolution: 1:1 on the screen; a printing document asks the printer, whose
    // extension answers no resolutions here, so the fallback of 360 dpi is taken.
    const int32_t resolution = doc.kind == kChartDocOutput ? 360 : 96;
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t width = std::max<int16_t>(1, TbTextMeasureBytes(text, 0, length));
    const int16_t height = std::max<int16_t>(1, int16_t(info.ascent + info.descent));
    // At 360 dpi the ratio is 3.75: a size of 12 is drawn at 45, and a width of 41 needs 153.75,
    // so 154 pixels. Width and height are rounded up so that the last column or row is not cut
    // off, and are held to 8000 to bound the bitmap.
    const double ratio = resolution / 96.0;
    const bool finer = resolution > 96;
    const int16_t size = fontSize > 0 ? fontSize : port->textSize != 0 ? port->textSize : 12;
    const int16_t fine = int16_t(std::clamp<long>(std::lround(size * ratio), 1, 2000));
    const int16_t bitsWidth = int16_t(std::clamp<long>(std::lround(std::ceil(width * ratio)), 1, 8000));
    const int16_t bitsHeight = int16_t(std::clamp<long>(std::lround(std::ceil(height * ratio)), 1, 8000));
    // The text drawn into a bitmap (at the device's resolution), then turned a quarter
    // turn and copied into the port at its size there.
    TbPort* world = nullptr;
    if (TbOffscreenNew(&world, 32, TbRect { 0, 0, bitsHeight, bitsWidth }, 0) == 0 && world != nullptr) {
        const RGBColor fore = port->foreColor, back = port->backColor;
        {
            // The braces matter: they end the setter's life, so the caller's port is current again
            // before the copy below.
            PortSetter into(world);
            TbTextSetFont(port->textFont);
            TbTextSetSize(finer ? fine : port->textSize);
            TbTextSetStyle(port->textFace);
            TbForeColorSet(fore);
            TbBackColorSet(back);
            TbRectErase(world->portRect);
            TbFontInfo worldInfo {};
            TbFontGetMetrics(&worldInfo);
            // Text is drawn from its baseline, so the pen starts one ascent down. The ascent is
            // measured in the offscreen port, as its font may be larger than the caller's.
            TbPenSetLocation(0, worldInfo.ascent);
            TbTextDrawBytes(text, 0, length);
        }
        const TbBitMap source = TbPortSurfaceBits(*world);
        std::vector<uint32_t> turned(size_t(bitsWidth) * size_t(bitsHeight));
        for (int y = 0; y < bitsHeight; ++y) {
            // Rows are stepped by rowBytes, since a surface's rows may be longer than its visible
            // pixels.
            const auto* row = reinterpret_cast<const uint32_t*>(source.baseAddr + y * source.rowBytes);
            for (int x = 0; x < bitsWidth; ++x) {
                // Direction 0 turns counter-clockwise (reads upward), 1 clockwise.
                const int tx = direction == 0 ? y : bitsHeight - 1 - y;
                // With bitsWidth 40 and direction 0, the leftmost column x = 0 lands in row 39,
                // the bottom one, so the text starts below and reads upward. Rows of the turned
                // bitmap are bitsHeight pixels long.
                const int ty = direction == 0 ? bitsWidth - 1 - x : x;
                turned[size_t(ty) * size_t(bitsHeight) + size_t(tx)] = row[x];
            }
        }
        TbBitMap bits;
        bits.baseAddr = reinterpret_cast<const uint8_t*>(turned.data());
        bits.rowBytes = int32_t(bitsHeight) * 4;
        bits.bounds = TbRect { 0, 0, bitsWidth, bitsHeight };
        bits.depth = 32;
        // Width and height change places here: the turned text is as tall as the string is wide.
        // The sizes are the unscaled ones, so a finer bitmap is shrunk to its place by the copy.
        const TbRect dest { int16_t(centreV - width / 2), int16_t(centreH - height / 2),
                            int16_t(centreV - width / 2 + width), int16_t(centreH - height / 2 + height) };
        TbForeColorSet(fore);
        TbBackColorSet(back);
        TbBitsCopy(bits, bits.bounds, dest, kTbSrcCopy, nullptr);
        TbOffscreenDispose(world);
    }
    if (comments) {
        // Readers that know the comments show this text turned; others the bitmap.
        TbScopedRegion clip;
        TbClipGetRegion(clip);
        // The empty clip keeps this upright copy from showing over the bitmap; the old clip
        // returns once the text-end comment is out.
        TbClipSetRect(TbRect { 0, 0, 0, 0 });
        ChartEmitTextCentre(doc, centreH, centreV, TbIntToFixed(centreH), TbIntToFixed(centreV));
        const int16_t halfW = int16_t(ChartFixedRound(TbIntToFixed(width) / 2));
        const int16_t halfH = int16_t(ChartFixedRound(TbIntToFixed(height) / 2));
        TbPenSetLocation(int16_t(centreH - halfW), int16_t(centreV - halfH + info.ascent));
        TbTextDrawBytes(text, 0, length);
        Comment(kChartCommentTextEnd, {});
        TbClipSetRegion(clip);
    }
}

// A square of 5 by 5 pixels with the point in its middle, as the right and bottom edges are
// exclusive.
void ChartPaintHandle(int16_t h, int16_t v) { TbRectPaint(TbRect { int16_t(v - 2), int16_t(h - 2), int16_t(v + 3), int16_t(h + 3) }); }

void ChartPaintHandles(int16_t count, const TbPoint* points)
{
    for (int16_t i = 0; i < count; ++i)
        ChartPaintHandle(points[i].h, points[i].v);
}

void ChartPaintRoundHandle(int16_t h, int16_t v) { TbOvalPaint(TbRect { int16_t(v - 3), int16_t(h - 3), int16_t(v + 3), int16_t(h + 3) }); }

void ChartPaintRoundHandles(int16_t count, const TbPoint* points)
{
    for (int16_t i = 0; i < count; ++i)
        ChartPaintRoundHandle(points[i].h, points[i].v);
}

// Red is in the top byte, then green, then blue; the lowest byte is ignored. Multiplying by 257
// repeats the byte, so 255 becomes 65535 and 0 stays 0.
RGBColor ChartPackedToRGB(int32_t packed)
{
    const uint32_t p = uint32_t(packed);
    return RGBColor { uint16_t(((p >> 24) & 0xFF) * 257), uint16_t(((p >> 16) & 0xFF) * 257),
                      uint16_t(((p >> 8) & 0xFF) * 257) };
}

// Keeps the high byte of each component and leaves the lowest byte 0. A packed colour with a zero
// low byte survives the trip through ChartPackedToRGB unchanged; an RGB colour may not, as 64512
// comes back as 252 * 257 = 64764.
int32_t ChartRGBToPacked(const RGBColor& c)
{
    return int32_t((uint32_t(c.red >> 8) << 24) | (uint32_t(c.green >> 8) << 16) | (uint32_t(c.blue >> 8) << 8));
}

// Matches all three components exactly, with no search for the nearest colour; 0 means there is no
// such entry.
int32_t ChartClassicNumber(const RGBColor& c)
{
    for (const Classic& k : kClassic)
        if (k.rgb.red == c.red && k.rgb.green == c.green && k.rgb.blue == c.blue)
            return k.number;
    return 0;
}

void ChartSetForeColour(const RGBColor& c)
{
    if (HasColour()) {
        TbForeColorSet(c);
        return;
    }
    const int32_t number = ChartClassicNumber(c);
    // Where only the classic colours can be set, one outside the table is drawn black.
    TbForeColorSetClassic(number != 0 ? number : 33);
}

void ChartSetForePacked(int32_t packed) { ChartSetForeColour(ChartPackedToRGB(packed)); }

void ChartSetBlack()
{
    if (HasColour())
        TbForeColorSet(RGBColor { 0, 0, 0 });
    else
        TbForeColorSetClassic(33);
}

void ChartSetColourPicker(ChartColourPicker picker) { gPicker = picker; }

void ChartLoadDocumentPatterns(ChartDocument& doc)
{
    auto* settings = reinterpret_cast<uint8_t*>(&doc.settings);
    // The numbers beside the lists are byte offsets into the settings. Each list has 33 patterns
    // of 8 bytes, 264 in all, so the first runs from 211 up to 475, where the second begins. A
    // change to the layout of the settings before these places must be matched here.
    for (const auto& [list, at] : { std::pair { int16_t(14500), 211 }, std::pair { int16_t(14501), 475 } })
        for (int16_t i = 1; i <= 33; ++i)
            TbPatternListGetItem(settings + at + 8 * (i - 1), list, i);
}

// Indices start at 1. When the globals hold a usable palette it alone decides: an index beyond its
// count fails and is not looked up in the application's palette. On failure *packed is untouched.
bool ChartPaletteEntry(int16_t index, int32_t* packed)
{
    if (index < 1)
        return false;
    const ChartGlobals* g = TheChartGlobals();
    Handle own = g != nullptr ? ChartHandleOf(g->palette) : nullptr;
    if (ChartIsValidHandle(own) && *own != nullptr && TbHandleGetSize(own) >= kPaletteHead) {
        // 'pltt': a 16-bit count, 14 bytes, then 16-byte entries beginning with RGB.
        int16_t count = 0;
        std::memcpy(&count, *own, 2);
        // Both the stored count and the real size must cover the entry. Index 3 lies at 16 + 32 =
        // 48, so the handle must have at least 64 bytes.
        if (index > count || TbHandleGetSize(own) < kPaletteHead + kPaletteEntrySize * int32_t(index))
            return false;
        RGBColor c;
        std::memcpy(&c, *own + kPaletteHead + kPaletteEntrySize * (index - 1), 6);
        *packed = ChartRGBToPacked(c);
        return true;
    }
    if (index > PaletteEntryCount(GetAppPalette()))
        return false;
    RGBColor c {};
    LongToRGB(PaletteColorAsLong(int16_t(index - 1)), &c);
    *packed = ChartRGBToPacked(c);
    return true;
}

// Looks the index up in the palette when there are more than 8 colours, else among the seven
// classic ones. Index 8, or any index with the option key down, then opens the picker if one is
// set. If the picker is cancelled the looked-up result stands; when nothing was found, that is
// false with *packed holding the index itself.
bool ChartColourForIndex(int16_t index, const ChartDocument*, int32_t* packed)
{
    const ChartGlobals* g = TheChartGlobals();
    *packed = index;
    bool found = false;
    const bool asks = index == 8;
    if (g != nullptr && g->depthClass > 8) {
        found = index <= g->depthClass && ChartPaletteEntry(index, packed);
        if (!found)
            *packed = index;
    } else if (index >= 1 && index <= 7) {
        *packed = ChartRGBToPacked(ClassicRGB(kIndexClassic[index - 1]));
        found = true;
    }
    if (HasColour() && g != nullptr && (asks || ChartModifierNow(ChartOptionDown)) && gPicker != nullptr) {
        uint8_t prompt[256] = {};
        TbStringListGetItem(prompt, 14507, 4);
        // The picker opens on the colour found, or on black.
        RGBColor c = found ? ChartPackedToRGB(*packed) : RGBColor { 0, 0, 0 };
        if (gPicker(prompt, &c)) {
            *packed = ChartRGBToPacked(c);
            return true;
        }
    }
    return found;
}

// The reverse of ChartColourForIndex. The lowest matching index wins when a palette holds a colour
// twice. No match gives 0 with a palette but 8 with the classic colours, 8 being the index that
// asks for a colour.
int16_t ChartColourIndexOf(int32_t packed)
{
    const ChartGlobals* g = TheChartGlobals();
    if (g != nullptr && g->depthClass > 8) {
        int32_t entry = 0;
        for (int16_t i = 1; i <= g->depthClass && ChartPaletteEntry(i, &entry); ++i)
            if (entry == packed)
                return i;
        return 0;
    }
    for (int16_t i = 1; i <= 7; ++i)
        if (ChartRGBToPacked(ClassicRGB(kIndexClassic[i - 1])) == packed)
            return i;
    return 8;
}

// Makes a new region that the caller must hand to ChartRestoreClip, which frees it.
void ChartSaveClip(TbRgnHandle* saved)
{
    *saved = TbRegionNew();
    TbClipGetRegion(*saved);
}

void ChartRestoreClip(TbRgnHandle* saved)
{
    // A null region means nothing is saved, so a second restore does nothing.
    if (*saved == nullptr)
        return;
    TbClipSetRegion(*saved);
    TbRegionDispose(*saved);
    *saved = nullptr;
}

// Without a current port the state is left at its zero defaults.
void ChartSaveTextState(ChartTextState* state)
{
    const TbPort* p = TbPortCurrent();
    *state = ChartTextState {};
    if (p == nullptr)
        return;
    *state = ChartTextState { p->textFont, p->textFace, p->textMode, p->textSize, 0 };
}

void ChartRestoreTextState(const ChartTextState& state)
{
    TbTextSetFont(state.font);
    TbTextSetStyle(state.face);
    TbTextSetMode(state.mode);
    TbTextSetSize(state.size);
}

TbPattern ChartPattern(ChartPatternKind kind)
{
    // Spreads two 32-bit words over eight rows, highest byte first: 0x77DD77DD gives the rows 77,
    // DD, 77, DD.
    auto words = [](uint32_t a, uint32_t b) {
        TbPattern p;
        for (int i = 0; i < 4; ++i) {
            p.rows[i] = uint8_t(a >> (24 - 8 * i));
            p.rows[4 + i] = uint8_t(b >> (24 - 8 * i));
        }
        return p;
    };
    switch (kind) {
    case kChartPatGrey: return words(0xAA55AA55u, 0xAA55AA55u);
    case kChartPatDarkGrey: return words(0x77DD77DDu, 0x77DD77DDu);
    default: return kTbPatBlack;
    }
}

void ChartSetPattern(ChartPatternKind kind) { TbPenSetPattern(ChartPattern(kind)); }

// A negative id draws the icon of the positive number in "or" mode, whatever mode was passed, so
// its white bits leave the background alone. If there is no such ICON the first 16 by 16 image of
// the SICN is stretched into the rectangle instead.
void ChartDrawIcon(const TbRect& rect, int16_t id, int16_t mode)
{
    // A colour icon is plotted from the black-and-white icon of the same number.
    const int16_t number = id < 0 ? int16_t(-id) : id;
    Handle icon = TbResourceGet(MakeOSType('I', 'C', 'O', 'N'), number);
    int16_t side = 32;
    if (icon == nullptr || *icon == nullptr) {
        icon = TbResourceGet(MakeOSType('S', 'I', 'C', 'N'), number);
        side = 16;
    }
    // One bit per pixel: an ICON needs 32 * 32 / 8 = 128 bytes, a SICN 32.
    if (icon == nullptr || *icon == nullptr || TbHandleGetSize(icon) < side * side / 8)
        return;
    TbBitMap bits;
    bits.baseAddr = reinterpret_cast<const uint8_t*>(*icon);
    bits.rowBytes = side / 8;
    bits.bounds = TbRect { 0, 0, side, side };
    bits.depth = 1;
    TbBitsCopy(bits, bits.bounds, rect, id < 0 ? int16_t(kTbSrcOr) : mode, nullptr);
}

// Gives the number of colours for a depth: 8 gives 256, and 0 or less counts as black and white.
// Above 30 the result has all bits set, which is -1 as a signed number, so callers must read it as
// unsigned.
int32_t ChartScreenDepth(int16_t depth)
{
    if (depth <= 0)
        return 2;
    if (depth > 30)
        return int32_t(0xFFFFFFFFu);
    return int32_t(1u << depth);
}

int16_t ChartMainScreenDepth() { return 32; }

int16_t ChartDeviceForRect(const TbRect&)
{
    // One screen: it is the main device whatever the rectangle covers.
    return ChartMainScreenDepth();
}

// Brings the globals into line with the screen's depth and calls the hooks only for what changed.
// ChartRebuildOffscreenPort stores the new depth, so the next call finds nothing to do.
void ChartCheckScreenDepth(ChartDocument& doc)
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return;
    if (g->hasColour && ChartMainScreenDepth() != g->screenDepth) {
        ChartRebuildOffscreenPort();
        if (TheChartDocumentHooks().RebuildColours != nullptr)
            TheChartDocumentHooks().RebuildColours(doc);
        // Fetched again, since the hook just called may have changed the globals.
        g = TheChartGlobals();
    }
    // The unsigned cast is needed: at depth 32 the count is -1 as a signed number and would win
    // the minimum, where 4294967295 is rightly cut to 256.
    const int16_t colours = int16_t(std::min<int64_t>(256, uint32_t(ChartScreenDepth(ChartMainScreenDepth()))));
    if (colours != g->mainScreenColours) {
        g->mainScreenColours = colours;
        if (colours != g->depthClass) {
            g->depthClass = colours;
            if (TheChartDocumentHooks().SetColourMenus != nullptr)
                TheChartDocumentHooks().SetColourMenus(doc);
        }
    }
}

// The old port is closed first, so this may be called again at any time. The caller's port is put
// back after the opening, and the new depth is recorded only when the globals say there is colour.
void ChartRebuildOffscreenPort()
{
    ChartCloseOffscreenPort();
    ChartGlobals* g = TheChartGlobals();
    TbPort* current = TbPortCurrent();
    gOffscreen = TbPort {};
    TbPortOpen(&gOffscreen);
    gOffscreen.portRect = TbRect { -32000, -32000, 32000, 32000 };
    gOffscreenOpen = true;
    TbPortSetCurrent(current);
    if (g != nullptr) {
        g->offscreenPort = 1;
        if (g->hasColour)
            g->screenDepth = ChartMainScreenDepth();
    }
}

void ChartCloseOffscreenPort()
{
    if (gOffscreenOpen) {
        TbPort* current = TbPortCurrent();
        TbPortClose(&gOffscreen);
        gOffscreenOpen = false;
        // If the offscreen port itself was current it is not set again, as it is now closed.
        if (current != &gOffscreen)
            TbPortSetCurrent(current);
    }
    if (ChartGlobals* g = TheChartGlobals())
        g->offscreenPort = 0;
}

// The port stays owned here; the pointer must not be kept across a close or rebuild.
TbPort* ChartOffscreenPort() { return gOffscreenOpen ? &gOffscreen : nullptr; }

RGBColor ChartSystemColour(int16_t index)
{
    // A COLORREF has red in its lowest byte and blue in the third, the reverse of the chart's
    // packed order, so ChartPackedToRGB cannot be used on it.
    const gdi::COLORREF c = gdi::GetSysColor(index);
    return RGBColor { uint16_t((c & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t(((c >> 16) & 0xFF) * 257) };
}

bool ChartNewerSystem() { return true; }

// Writes a Pascal string, a length byte and up to 255 characters, so face must have room for 256
// bytes. Both results are left alone on failure.
bool ChartMenuFont(uint8_t* face, int16_t* height)
{
    gdi::LOGFONT font;
    if (!gdi::GetSystemFont(gdi::SYSFONT_MENU, &font))
        return false;
    const size_t n = std::min<size_t>(std::strlen(font.lfFaceName), 255);
    face[0] = uint8_t(n);
    std::memcpy(face + 1, font.lfFaceName, n);
    *height = int16_t(std::abs(font.lfHeight));
    return true;
}

void ChartSetHelpOpener(int (*opener)(const std::string& path)) { gHelpOpener = opener; }

bool ChartOpenHelp()
{
    Handle h = TbResourceGet(MakeOSType('9', 'H', 'L', 'P'), 14500);
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 2)
        return false;
    uint8_t name[256] = {};
    // The stored length is held to the bytes really there: a 10-byte resource that claims 20
    // characters gives 9.
    name[0] = uint8_t(std::min<int32_t>(uint8_t((*h)[0]), TbHandleGetSize(h) - 1));
    std::memcpy(name + 1, *h + 1, name[0]);
    if (name[0] == 0)
        return false;
    TbFileSpec spec {};
    uint8_t native[256] = {};
    if (ChartMakeFileSpec(name, &spec, true, native) != 0 || native[0] == 0)
        return false;
    const std::string path(reinterpret_cast<const char*>(native + 1), native[0]);
    // Without an opener set the host's desktop opens the file; both report success with 0.
    return (gHelpOpener != nullptr ? gHelpOpener : HostOpenInDesktop)(path) == 0;
}

// Records the objects of the list into a new picture, which the caller owns. The result is null
// when no entry leads to an object or there is no current port.
Handle ChartMakePicture(ChartDocument& doc, Handle list)
{
    const int16_t n = ChartHandleListCount(list);
    bool any = false;
    ChartDocRect bounds {};
    for (int16_t i = 1; i <= n; ++i)
        if (const ChartObject* o = ChartObjectOf(ChartHandleListEntry(list, i))) {
            if (any)
                ChartUnionDocRect(bounds, o->bounds, &bounds);
            else
                bounds = o->bounds;
            any = true;
        }
    if (!any || TbPortCurrent() == nullptr)
        return nullptr;
    // A pen's width beyond the bounds is kept in the frame.
    TbRect frame = ChartDocToWindowRect(doc, bounds);
    // A negative inset grows the frame, here by 4 pixels on each side.
    TbRectInset(&frame, -4, -4);
    ChartPenState pen;
    // Saved before recording begins and restored after it ends, so that the restoring calls do not
    // become part of the picture.
    ChartSavePen(&pen);
    TbPictureRecordBegin(frame);
    const uint8_t recording = doc.recording;
    // Makes the drawing routines add their comments; the old value is put back, since the document
    // may already have been recording.
    doc.recording = 1;
    ChartDrawObjectList(doc, list);
    doc.recording = recording;
    Handle picture = TbPictureRecordEnd();
    ChartRestorePen(doc, pen);
    return picture;
}
