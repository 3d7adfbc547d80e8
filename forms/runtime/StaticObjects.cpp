// The drawing routines of the static object kinds.
#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/PictureDrawing.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/TextBox.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/windows/TextReferences.h"
#include "framework/graphics/VLookHandler.h"
#include "support/drawing/ObjectColors.h"
#include "support/windows/SystemText.h"
#include "framework/services/StorageServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <optional>
#include <algorithm>
#include <cstring>
#include <string>

using namespace formrec;

namespace {

// A shape's record read out once into plain values, so the drawing routines work on a copy;
// DrawRectObject, for one, swaps in another rectangle without touching the object. A penWidth
// below zero is a frame style to DrawRectObject and DrawLineObject, not a size.
struct ShapeBlock {
    TbRect rect;
    int16_t penWidth, penHeight;
    bool filled, hairline;
    TbPattern fill, frame;
    uint32_t appearance, colors;
};

// The size check keeps the eight bytes inside the record. A record too short for the field gives
// an all-zero pattern, which HasFrame still counts as a frame.
TbPattern PatternAt(Handle h, int32_t offset)
{
    TbPattern p {};
    if (offset + 8 <= Size(h))
        std::memcpy(p.rows, *h + offset, 8);
    return p;
}

// The rectangle comes from the object, already in window coordinates, and the rest from fixed
// offsets in its record. The block is a snapshot: a later change to the record does not reach it.
ShapeBlock ReadShape(VFormObject& o)
{
    Handle h = o.Record();
    ShapeBlock b {};
    b.rect = o.GetRectInWindow();
    b.penWidth = Word(h, kShapePenWidthOffset);
    b.penHeight = Word(h, kShapePenHeightOffset);
    b.filled = Byte(h, kShapeFilledOffset) != 0;
    b.hairline = Byte(h, kShapeHairlineOffset) != 0;
    b.fill = PatternAt(h, kShapeFillPatternOffset);
    b.frame = PatternAt(h, kShapeFramePatternOffset);
    b.appearance = Long(h, kShapeAppearanceOffset);
    b.colors = Long(h, kShapeColorsOffset);
    return b;
}

// Rows that begin 1, 2, 3, 4 mark a shape without a frame and are not a pattern to draw. The last
// four rows are not looked at, and any other start counts as a frame.
bool HasFrame(const TbPattern& frame)
{
    return !(frame.rows[0] == 1 && frame.rows[1] == 2 && frame.rows[2] == 3 && frame.rows[3] == 4);
}

// The high half is the first index and the low half the second: 0x00030005 becomes
// SetColorsByIndex(3, 5). Both halves are signed, so 0xFFFF arrives as -1.
void ApplyColorPair(uint32_t pair) { SetColorsByIndex(int16_t(pair >> 16), int16_t(pair & 0xFFFF)); }

void DefaultColors()
{
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
}

// The way out of the shape routines, their early returns included, so that the next object does
// not inherit a pen size, pattern or colour.
void EndShape()
{
    TbPenReset();
    DefaultColors();
}

// Negative sizes become 0. Ovals and rounded rectangles have no styled frames, so a pen width of
// -2 there gives an empty pen instead of a style.
void SetPenSize(int16_t w, int16_t h) { TbPenSetSize(std::max<int16_t>(w, 0), std::max<int16_t>(h, 0)); }

// The callers have already set the object's pair for the frame, so the colours found on entry are
// put back after the fill. The fill routine is a parameter so that rectangles and ovals share
// this.
void FillShape(VFormObject& o, const ShapeBlock& b, void (*fill)(const TbRect&, const TbPattern&))
{
    RGBColor fore, back;
    SetObjectFillColors(o, &fore, &back);
    fill(b.rect, b.fill);
    TbForeColorSet(fore);
    TbBackColorSet(back);
}

// The appearance hand-over: true when the interface object drew the whole object.
bool HandOver(VFormObject& o, const ShapeBlock& b, int16_t kind, TbRect* content)
{
    // Without an appearance nothing is drawn and `content` keeps what the caller put in it.
    if (b.appearance == 0)
        return false;
    IObjDrawRequest io;
    BuildShapeInterfaceObject(o.Record(), b.rect, &io, kind);
    DrawIObj(io, nullptr);
    // The content rectangle and drewWhole are read after DrawIObj because the request carries its
    // answers back.
    if (content)
        *content = io.content;
    return io.drewWhole;
}

// Takes x before y, the reverse of TbRect's top, left order. The end point is drawn too, so
// callers pass the last pixel and not the rectangle's edge.
void PortLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    TbPenSetLocation(x1, y1);
    TbLineDrawToPoint(x2, y2);
}

RGBColor Grey(uint16_t v) { return RGBColor { v, v, v }; }

// The two-tone frames of negative pen widths.
void DrawStyledFrame(const TbRect& r, int16_t style)
{
    TbPenSetSize(1, 1);
    TbPenSetPattern(kTbPatBlack);
    VLookHandler* look = GetCurrentLookHandler();
    // The look handler may be null. Printing takes the other branch even under the Windows look.
    const bool classicWindows = look && look->GetKind() == VLookHandler::kWindows && !PrintingForm();
    const RGBColor white = Grey(0xFFFF), black = Grey(0), light = Grey(0xDFDF), dark = Grey(0x8080);
    RGBColor shadow;
    TbPaletteGetEntry(245, &shadow);
    // These are the last pixels inside the rectangle, because a 1 by 1 pen hangs right of and
    // below its point: with left 10 and right 20, rr is 19.
    const int16_t l = r.left, t = r.top, rr = int16_t(r.right - 1), bb = int16_t(r.bottom - 1);
    // The first colour owns the bottom left and top right corner pixels. The second pair of lines
    // starts at l + 1 and ends at t + 1 so as not to paint over them.
    auto sides = [&](const RGBColor& topLeft, const RGBColor& bottomRight) {
        TbForeColorSet(topLeft);
        PortLine(l, bb, l, t);
        PortLine(l, t, rr, t);
        TbForeColorSet(bottomRight);
        PortLine(int16_t(l + 1), bb, rr, bb);
        PortLine(rr, bb, rr, int16_t(t + 1));
    };
    switch (style) {
    case -1:
        // The grey frame stops one pixel short at the right and bottom, leaving that column and
        // row to the white lines. For a rectangle from 0 to 20 the grey covers 0 to 18, and white
        // runs at 1 inside the top left and at 19 outside the bottom right.
        if (classicWindows) {
            TbForeColorSet(dark);
            TbRectFrame(TbRect { t, l, int16_t(r.bottom - 1), int16_t(r.right - 1) });
            TbForeColorSet(white);
            PortLine(int16_t(l + 1), int16_t(bb - 1), int16_t(l + 1), int16_t(t + 1));
            PortLine(int16_t(l + 1), int16_t(t + 1), int16_t(rr - 1), int16_t(t + 1));
            PortLine(l, bb, rr, bb);
            PortLine(rr, bb, rr, t);
        } else {
            TbForeColorSet(black);
            TbRectFrame(r);
            TbForeColorSet(dark);
            TbRect inner = r;
            TbRectInset(&inner, 1, 1);
            TbRectFrame(inner);
        }
        break;
    case -2:
        // The white face covers the whole rectangle, so it has to be painted before the edges.
        TbForeColorSet(white);
        TbRectPaint(r);
        sides(light, shadow);
        break;
    case -3:
        sides(shadow, light);
        break;
    default:
        // Any other style handed in here gets edges alone and no painted face: the colours of -3
        // under the Windows look, those of -2 elsewhere.
        if (classicWindows)
            sides(shadow, light);
        else
            sides(light, shadow);
        break;
    }
    DefaultColors();
}

// A picture needs at least its size word and frame.
constexpr int32_t kPictureHeaderSize = 10;

Handle PictureOf(Handle h) { return HandleInRecord(h, kPictureHandleOffset, kPictureHeaderSize); }

Handle TextOf(Handle h) { return HandleInRecord(h, kTextHandleOffset, 1); }

} // namespace

bool PrintingForm() { return DrawingToPrintingPort(); }

// A missing handle or one below ten bytes gives an empty frame at 0, 0, so callers must expect a
// width and height of 0.
TbRect PictureFrameOf(Handle picture)
{
    TbRect r { 0, 0, 0, 0 };
    if (!picture || !*picture || TbHandleGetSize(picture) < 10)
        return r;
    // The header's frame after the size word, in host order as every picture handle of
    // the program holds it (the renderer and the picture writers read it so).
    std::memcpy(&r, *picture + 2, 8);
    return r;
}

// The handle is checked before its size is trusted. Both blocks are dereferenced after the
// allocation, since allocating may move the source.
Handle CopyPictureHandle(Handle h)
{
    if (!h || !TbHandleIsValid(h) || !*h || TbHandleGetSize(h) < 10)
        return nullptr;
    const int32_t size = TbHandleGetSize(h);
    Handle copy = TbHandleNew(size);
    if (copy)
        std::memcpy(*copy, *h, size_t(size));
    return copy;
}

bool LoadPictureReference(char kind, int16_t id, Handle* picture, Handle* mask)
{
    *picture = nullptr;
    // The results are cleared before the kind is looked at, so a false return leaves no stale
    // handle behind.
    if (mask)
        *mask = nullptr;
    if (kind != ':' && kind != '?')
        return false;
    const bool chain = kind == ':';
    auto load = [&](ResType type) {
        // Copying cuts the tie to the resource, which stays with its file while the caller
        // disposes of the copy.
        return CopyPictureHandle(
            chain ? TbResourceGet(type, id) : gStorageServices.PseudoGetResource(type, id));
    };
    *picture = load("PICT"_os);
    if (!*picture)
        return false;
    // A missing mask is not a failure: the result is still true and *mask stays null.
    if (mask)
        *mask = load("MASK"_os);
    return true;
}

void DrawPicturePlaced(Handle picture, const TbRect& r, int16_t placement)
{
    if (!picture || !*picture)
        return;
    const TbRect frame = PictureFrameOf(picture);
    const int16_t fw = int16_t(frame.right - frame.left), fh = int16_t(frame.bottom - frame.top);
    switch (placement) {
    case 1: {
        // Half of the spare room goes on each side: a 40 wide picture in a 100 wide rectangle
        // starts 30 in. One of 100 in a rectangle of 40 starts at -30 and hangs over both sides,
        // so the caller has to clip.
        const int16_t left = int16_t(r.left + (r.right - r.left - fw) / 2);
        const int16_t top = int16_t(r.top + (r.bottom - r.top - fh) / 2);
        TbPictureDraw(picture, TbRect { top, left, int16_t(top + fh), int16_t(left + fw) });
        break;
    }
    case 2:
        // The size test keeps an empty frame from looping for ever. The counters are 32 bits wide
        // so that the last step past an edge near 32767 does not wrap. Tiles in the last row and
        // column may run over the rectangle.
        if (fw > 0 && fh > 0)
            for (int32_t y = r.top; y < r.bottom; y += fh)
                for (int32_t x = r.left; x < r.right; x += fw)
                    TbPictureDraw(picture, TbRect { int16_t(y), int16_t(x), int16_t(y + fh), int16_t(x + fw) });
        break;
    case 3: TbPictureDraw(picture, TbRect { r.top, r.left, int16_t(r.top + fh), int16_t(r.left + fw) }); break;
    default: TbPictureDraw(picture, r); break;
    }
}

void SetObjectFillColors(VFormObject& object, RGBColor* fore, RGBColor* back)
{
    TbForeColorGet(fore);
    TbBackColorGet(back);
    const uint8_t kind = object.Kind();
    // Static text and group boxes keep their colour pair at another offset than the shapes, so the
    // kind decides which one is read.
    const int32_t offset = kind == kKindStaticText || kind == kKindGroupBox ? kTextColorsOffset : kShapeColorsOffset;
    ApplyColorPair(Long(object.Record(), offset));
}

// The request is reset first, so nothing from an earlier use of it survives. The three appearance
// values are read from consecutive longs, at 0, 4 and 8 past the data offset.
void BuildShapeInterfaceObject(Handle record, const TbRect& rect, IObjDrawRequest* object, int16_t kind)
{
    *object = IObjDrawRequest {};
    object->kind = kind;
    object->SetRect(rect);
    object->filled = Byte(record, kShapeFilledOffset) != 0;
    object->width = Word(record, kShapePenWidthOffset);
    object->height = Word(record, kShapePenHeightOffset);
    for (int i = 0; i < 3; ++i)
        object->appearance[i] = int32_t(Long(record, kShapeAppearanceDataOffset + 4 * i));
    // The pen sizes replace the width and height for shapes; a zero-width frame (a
    // separator) keeps the rectangle's own.
    if (kind == kIObjFrame) {
        object->width = int16_t(rect.right - rect.left);
        object->height = int16_t(rect.bottom - rect.top);
    }
}

// Needs a matching EndHairline, or the recorded width stays in force for what is drawn next. The
// data handle remains this routine's after the call, hence the dispose. If it cannot be allocated,
// the comment is left out.
void BeginHairline()
{
    Handle data = TbHandleNew(4);
    if (!data)
        return;
    const uint8_t pair[4] = { 0, 4, 0, 1 };
    std::memcpy(*data, pair, 4);
    TbPictureAddComment(kLineWidthComment, data);
    TbHandleDispose(data);
}

void EndHairline()
{
    Handle data = TbHandleNew(4);
    if (data) {
        const uint8_t pair[4] = { 0, 1, 0, 1 };
        std::memcpy(*data, pair, 4);
        TbPictureAddComment(kLineWidthComment, data);
        TbHandleDispose(data);
    }
    // This part runs even when the comment's handle could not be allocated, since it depends on
    // the port alone.
    TbPort* port = TbPortCurrent();
    // The recording takes the width back with a line no pen draws; the screen is left
    // as it was.
    if (port && (port->pictureSave || port->routines)) {
        // The pen ends up at 1 by 1 and at 0, 0, so a caller that goes on drawing has to set its
        // size and place again.
        TbPenSetSize(0, 0);
        TbLineDrawToPoint(0, 0);
        TbPenSetSize(1, 1);
    }
}

void StrokeLineObject(const TbRect& rect, int16_t penWidth, int16_t penHeight, uint8_t direction)
{
    // The pen hangs right of and below its point, so the far end is pulled in to stay inside: with
    // right at 50 and a width of 2, the line ends at 48 and covers 48 and 49.
    const int16_t right = int16_t(rect.right - penWidth), bottom = int16_t(rect.bottom - penHeight);
    // Direction 0 runs from the top left to the bottom right, and any other value from the bottom
    // left to the top right.
    if (direction == 0)
        PortLine(rect.left, rect.top, right, bottom);
    else
        PortLine(rect.left, bottom, right, rect.top);
}

// The font has to be set in the port to be measured, so the port's own font, size and style are
// kept and put back afterwards.
void FitRectToFontHeight(TbRect* rect, int16_t font, int16_t size, uint8_t style)
{
    if (!rect || !PrintingForm())
        return;
    TbPort* port = TbPortCurrent();
    const int16_t oldFont = port->textFont, oldSize = port->textSize;
    const uint8_t oldFace = port->textFace;
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(style);
    TbFontInfo info;
    TbFontGetMetrics(&info);
    const int16_t line = int16_t(info.ascent + info.descent + info.leading);
    // The bottom edge stays where it is. With a line of 12 + 3 + 1 = 16, a rectangle from 100 to
    // 110 gets its top at 94, while one already 16 high is left alone.
    if (rect->bottom - rect->top < line)
        rect->top = int16_t(rect->bottom - line);
    TbTextSetFont(oldFont);
    TbTextSetSize(oldSize);
    TbTextSetStyle(oldFace);
}

void DrawRectObject(VFormObject& o)
{
    ShapeBlock b = ReadShape(o);
    // A styled frame is the whole drawing: the fill, the pattern and the appearance are not used.
    if (b.penWidth < 0) {
        DrawStyledFrame(b.rect, b.penWidth);
        EndShape();
        return;
    }
    if (b.appearance != 0) {
        TbRect content = b.rect;
        // The answer is ignored on purpose of the flow below: a rectangle goes on to its own fill
        // and frame, now inside the content rectangle the interface object gave back.
        HandOver(o, b, kIObjRect, &content);
        b.rect = content;
    }
    const bool framed = HasFrame(b.frame);
    // The pair is set before the fill because FillShape restores whatever colours it finds, and
    // the frame is then drawn in them.
    ApplyColorPair(b.colors);
    // The same two conditions guard EndHairline below, which keeps the pair of comments matched.
    if (framed && b.hairline)
        BeginHairline();
    SetPenSize(b.penWidth, b.penHeight);
    if (b.filled)
        FillShape(o, b, TbRectFillPattern);
    if (framed) {
        TbPenSetPattern(b.frame);
        TbRectFrame(b.rect);
        if (b.hairline)
            EndHairline();
    }
    EndShape();
}

void DrawRoundRectObject(VFormObject& o)
{
    ShapeBlock b = ReadShape(o);
    // Unlike a rectangle, this shape stops when the interface object drew all of it, and otherwise
    // draws in its full rectangle.
    if (HandOver(o, b, kIObjRoundRect, nullptr)) {
        EndShape();
        return;
    }
    const bool framed = HasFrame(b.frame);
    ApplyColorPair(b.colors);
    if (framed && b.hairline)
        BeginHairline();
    SetPenSize(b.penWidth, b.penHeight);
    if (b.filled) {
        // Done here and not through FillShape, whose routine parameter has no place for the corner
        // sizes. The colours are saved and restored in the same way.
        RGBColor fore, back;
        SetObjectFillColors(o, &fore, &back);
        TbRoundRectFillPattern(b.rect, 15, 15, b.fill);
        TbForeColorSet(fore);
        TbBackColorSet(back);
    }
    if (framed) {
        TbPenSetPattern(b.frame);
        TbRoundRectFrame(b.rect, 10, 10);
        if (b.hairline)
            EndHairline();
    }
    EndShape();
}

// The fill comes before the interface object, which therefore draws on top of it; the frame
// follows unless that object drew the whole. The request uses the rectangle kind.
void DrawOvalObject(VFormObject& o)
{
    ShapeBlock b = ReadShape(o);
    IObjDrawRequest io;
    BuildShapeInterfaceObject(o.Record(), b.rect, &io, kIObjRect);
    ApplyColorPair(b.colors);
    if (b.filled)
        FillShape(o, b, TbOvalFillPattern);
    if (b.appearance != 0) {
        DrawIObj(io, nullptr);
        if (io.drewWhole) {
            EndShape();
            return;
        }
    }
    if (HasFrame(b.frame)) {
        if (b.hairline)
            BeginHairline();
        SetPenSize(b.penWidth, b.penHeight);
        TbPenSetPattern(b.frame);
        TbOvalFrame(b.rect);
        if (b.hairline)
            EndHairline();
    }
    EndShape();
}

void DrawLineObject(VFormObject& o)
{
    ShapeBlock b = ReadShape(o);
    if (b.penWidth < 0) {
        // The ends may be stored in either order, so they are sorted first; TbRect takes top,
        // left, bottom, right.
        TbRect r { std::min(b.rect.top, b.rect.bottom), std::min(b.rect.left, b.rect.right),
            std::max(b.rect.top, b.rect.bottom), std::max(b.rect.left, b.rect.right) };
        TbPenSetSize(1, 1);
        TbPenSetPattern(kTbPatBlack);
        // A styled line is a black line with a white one a pixel below it, or to its right when
        // upright. From left 10 to right 110 at top 20, black runs from 10 to 109 at 20 and white
        // at 21. Anything with a height is drawn as an upright line at its left edge.
        if (r.top == r.bottom) {
            TbForeColorSet(Grey(0));
            PortLine(r.left, r.top, int16_t(r.right - 1), r.top);
            TbForeColorSet(Grey(0xFFFF));
            PortLine(r.left, int16_t(r.top + 1), int16_t(r.right - 1), int16_t(r.top + 1));
        } else {
            TbForeColorSet(Grey(0));
            PortLine(r.left, r.top, r.left, int16_t(r.bottom - 1));
            TbForeColorSet(Grey(0xFFFF));
            PortLine(int16_t(r.left + 1), r.top, int16_t(r.left + 1), int16_t(r.bottom - 1));
        }
        EndShape();
        return;
    }
    // The hand-over comes first in the test, so a line without a frame pattern still gets its
    // interface object.
    if (HandOver(o, b, kIObjFrame, nullptr) || !HasFrame(b.frame)) {
        EndShape();
        return;
    }
    ApplyColorPair(b.colors);
    if (b.hairline)
        BeginHairline();
    SetPenSize(b.penWidth, b.penHeight);
    TbPenSetPattern(b.frame);
    StrokeLineObject(b.rect, b.penWidth, b.penHeight, Byte(o.Record(), kLineDirectionOffset));
    if (b.hairline)
        EndHairline();
    EndShape();
}

void DrawPictureObject(VFormObject& o)
{
    Handle h = o.Record();
    const bool library = o.Kind() == kKindLibraryPicture;
    // The cached picture is fetched before the record's picture handle is read and released after
    // the last drawing. An early return between the two would skip the release.
    if (library)
        GetCachedPictForObject(h);
    const TbRect r = o.GetRectInWindow();
    TbScopedRegion saved, clip;
    TbClipGetRegion(saved);
    TbRegionSetRect(clip, r);
    // Intersecting with the clip found on entry means the object can narrow the drawing area but
    // not widen it.
    TbRegionIntersect(clip, saved, clip);
    TbClipSetRegion(clip);
    const bool transparent = Byte(h, kPictureTransparentOffset) != 0;
    if (!transparent) {
        // Erasing paints the background colour, so white is set first whatever the port held.
        DefaultColors();
        TbRectErase(r);
    }
    if (Handle picture = PictureOf(h)) {
        const int16_t placement = Word(h, kPicturePlacementOffset);
        // A transparent picture leaves what lies below where it is white.
        std::optional<TransparentBitsScope> transparentBits;
        if (transparent) {
            TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
            // The scope object lives to the end of this block, so the mode covers the picture
            // alone. The white background has to be set before it.
            transparentBits.emplace();
        }
        // Only centring and tiling are taken from the record; other values, 3 among them, scale
        // the picture to the rectangle.
        DrawPicturePlaced(picture, r, placement == 1 || placement == 2 ? placement : int16_t(0));
    } else {
        // Without a picture a grey placeholder is drawn: a frame and a small cross centred 4
        // pixels in from the top left corner.
        TbPenSetSize(1, 1);
        TbPenSetPattern(kTbPatBlack);
        TbForeColorSet(Grey(0x8080));
        PortLine(r.left, int16_t(r.top + 4), int16_t(r.left + 8), int16_t(r.top + 4));
        PortLine(int16_t(r.left + 4), r.top, int16_t(r.left + 4), int16_t(r.top + 8));
        TbRectFrame(r);
    }
    EndShape();
    TbClipSetRegion(saved);
    if (library)
        ReleaseCachedPictForObject(h);
}

int16_t FormTableOf(const VFormObject& o) { return o.Context() != nullptr ? o.Context()->TableNumber() : int16_t(0); }

void DrawStaticTextObject(VFormObject& o)
{
    Handle h = o.Record();
    TbRect r = o.GetRectInWindow();
    const int16_t font = Word(h, kTextFontOffset), size = Word(h, kTextSizeOffset);
    const uint8_t style = Byte(h, kTextStyleOffset);
    FitRectToFontHeight(&r, font, size, style);
    TbPort* port = TbPortCurrent();
    if (!port)
        return;
    // The port's text settings are kept here and restored at the end, so a return added in between
    // would leak this object's font into the next drawing.
    const int16_t oldFont = port->textFont, oldSize = port->textSize, oldMode = port->textMode;
    const uint8_t oldFace = port->textFace;
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(style);
    // With this mode the letters leave the background painted below them.
    TbTextSetMode(kTbSrcOr);
    const uint32_t colors = Long(h, kTextColorsOffset);
    ApplyColorPair(colors);
    if (Byte(h, kTextBackFlagOffset) != 0) {
        const TbPattern pattern = PatternAt(h, kTextBackPatternOffset);
        // A first word of -1 stands for plain white and is not drawn as a pattern.
        if (Word(h, kTextBackPatternOffset) == -1)
            TbRectFillPattern(r, kTbPatWhite);
        else
            TbRectFillPattern(r, pattern);
    }
    if (Handle text = TextOf(h)) {
        TbScopedRegion saved, clip;
        TbClipGetRegion(saved);
        TbRegionSetRect(clip, r);
        TbRegionIntersect(clip, saved, clip);
        TbClipSetRegion(clip);
        const int16_t stored = Word(h, kTextJustOffset);
        // The stored value is 10 above the one DrawTextBox takes: 11 gives 1 and 9 gives -1. A
        // stored 10 would give 0 and is turned into -2, and a stored 0 follows the system's
        // writing direction.
        int16_t just = stored == 10 ? -2 : stored != 0 ? int16_t(stored - 10) : (SystemIsRightToLeft() ? -1 : -2);
        // The references show the values of the form's table's current record; the
        // stored text keeps them for the next record.
        const std::string shown = ShownFormText(*text, size_t(TbHandleGetSize(text)), FormTableOf(o));
        DrawTextBox(shown.data(), int32_t(shown.size()), r, just);
        TbClipSetRegion(saved);
    }
    // The interface object comes after the text and outside the text's clip, with the rectangle
    // already fitted to the font. Its focus bit is cleared, as this text is drawn without focus.
    if (Long(h, kTextAppearanceOffset) != 0) {
        IObjDrawRequest io;
        BuildShapeInterfaceObject(h, r, &io, kIObjStaticText);
        io.stateBits &= ~kIObjStateFocus;
        DrawIObj(io, nullptr);
    }
    TbTextSetFont(oldFont);
    TbTextSetSize(oldSize);
    TbTextSetStyle(oldFace);
    TbTextSetMode(oldMode);
    DefaultColors();
}

// A group draws nothing by itself; just an appearance on a visible group gives output. The second
// argument is not used.
void DrawGroupObject(VFormObject& o, int16_t)
{
    if (Long(o.Record(), kGroupAppearanceOffset) == 0 || o.IsHidden())
        return;
    IObjDrawRequest io;
    BuildShapeInterfaceObject(o.Record(), o.GetRectInWindow(), &io, kIObjArea);
    DrawIObj(io, nullptr);
}

void DrawGroupBoxObject(VFormObject& o)
{
    Handle h = o.Record();
    TbRect r = o.GetRectInWindow();
    FitRectToFontHeight(&r, Word(h, kTextFontOffset), Word(h, kTextSizeOffset), Byte(h, kTextStyleOffset));
    IObjDrawRequest io;
    io.kind = kIObjGroupBox;
    io.SetRect(r);
    if (Handle text = TextOf(h)) {
        // The title is a Pascal string whose length byte holds at most 255, so a text of 300 bytes
        // is cut to 255. The cut comes before ShowFormLabel works on the title.
        const int32_t n = std::min<int32_t>(255, TbHandleGetSize(text));
        io.title[0] = uint8_t(n);
        std::memcpy(io.title + 1, *text, size_t(n));
        ShowFormLabel(io.title, FormTableOf(o));
    }
    DrawIObj(io, nullptr);
}

void DrawMatrixObject(VFormObject& o)
{
    Handle h = o.Record();
    ShapeBlock b = ReadShape(o);
    IObjDrawRequest io;
    BuildShapeInterfaceObject(h, b.rect, &io, kIObjMatrixFrame);
    SetColorsByIndex(Word(h, kMatrixFillColorsOffset), Word(h, kMatrixFillColorsOffset + 2));
    if (b.hairline)
        BeginHairline();
    SetPenSize(b.penWidth, b.penHeight);
    if (b.filled)
        TbRectFillPattern(b.rect, b.fill);
    TbPenSetPattern(b.frame);
    // The outer border is drawn once, by the interface object or by the pen; the separators below
    // follow the same choice.
    if (b.appearance != 0)
        DrawIObj(io, nullptr);
    else
        TbRectFrame(b.rect);
    const int16_t columns = Word(h, kMatrixColumnsOffset), rows = Word(h, kMatrixRowsOffset);
    // An interface separator is a frame request with no width or no height, while a pen line runs
    // between the two points.
    auto separator = [&](int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        if (b.appearance != 0) {
            IObjDrawRequest line;
            line.kind = kIObjFrame;
            line.SetRect(TbRect { y1, x1, y2, x2 });
            DrawIObj(line, nullptr);
        } else {
            PortLine(x1, y1, x2, y2);
        }
    };
    // Each step divides the width that remains. More cells than pixels leave no room
    // for a line between them: none is drawn along that side.
    const bool columnLines = columns <= b.rect.right - b.rect.left;
    const bool rowLines = rows <= b.rect.bottom - b.rect.top;
    int32_t x = b.rect.left;
    for (int16_t i = 1; columnLines && i < columns; ++i) {
        // Dividing what remains spreads the rounding: 10 pixels in 4 columns give lines at 2, 4
        // and 7, so the cells are 2, 2, 3 and 3 wide. The divisor is at least 2 here, and 0 or 1
        // columns draw no line.
        x += (b.rect.right - x) / (columns - i + 1);
        if (b.appearance != 0)
            separator(int16_t(x), b.rect.top, int16_t(x), b.rect.bottom);
        else
            separator(int16_t(x), b.rect.top, int16_t(x), int16_t(b.rect.bottom - b.penHeight));
    }
    int32_t y = b.rect.top;
    for (int16_t i = 1; rowLines && i < rows; ++i) {
        y += (b.rect.bottom - y) / (rows - i + 1);
        // A pen line stops one pen size short of the far edge, because the pen hangs past its end
        // point; an interface object takes the full edge.
        if (b.appearance != 0)
            separator(b.rect.left, int16_t(y), b.rect.right, int16_t(y));
        else
            separator(b.rect.left, int16_t(y), int16_t(b.rect.right - b.penWidth), int16_t(y));
    }
    if (b.hairline)
        EndHairline();
    EndShape();
}

// True means that the kind belongs here, not that something was drawn: a hidden group also returns
// true.
bool DrawStaticObject(VFormObject& o)
{
    switch (o.Kind()) {
    case kKindRect: DrawRectObject(o); return true;
    case kKindRoundRect: DrawRoundRectObject(o); return true;
    case kKindOval: DrawOvalObject(o); return true;
    case kKindStaticText: DrawStaticTextObject(o); return true;
    case kKindLine: DrawLineObject(o); return true;
    case kKindPicture:
    case kKindLibraryPicture: DrawPictureObject(o); return true;
    case kKindGroup: DrawGroupObject(o, 16); return true;
    case kKindMatrix: DrawMatrixObject(o); return true;
    case kKindGroupBox: DrawGroupBoxObject(o); return true;
    default: return false;
    }
}
