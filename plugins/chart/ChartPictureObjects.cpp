/*
 * Draws a chart's picture objects: a placeholder text, a plain frame, or the picture scaled,
 * centred or at the top left of the object. An unturned object goes straight to the content
 * drawing; a turned one has its content drawn into a 32-bit offscreen image, rotated, kept in the
 * object's descriptor and copied from there on later draws until the cache is dropped. While
 * recording, the unturned content is also played through a scratch port whose drawing routines
 * pass each shape on to the real port in hidden mode. That path shares the file-level target
 * pointer, which is set only for the length of one playback.
 */
#include "plugins/chart/ChartPictureObjects.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "plugins/chart/ChartOffscreen.h"
#include "plugins/chart/ChartShapes.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <algorithm>
#include <cstring>

namespace {

// The port the scratch port hands its shapes to, while a picture is redirected.
TbPort* gTarget = nullptr;

// The descriptor lies straight behind the common object header, so this fits only the kinds that
// ChartDropRotationCache lets through. The reference points into the object's block and holds only
// as long as that block stays where it is.
ChartImageDescriptor& CacheOf(Handle object)
{
    return *reinterpret_cast<ChartImageDescriptor*>(*object + sizeof(ChartObject));
}

// The scratch port's pen, text and colour on the target, made current.
class OnTarget {
public:
    // Notes the port being played on before switching, since the destructor needs it both to hand
    // the pen back and to make it current again. Without a target or a scratch port no state is
    // copied.
    OnTarget() : scratch_(TbPortCurrent())
    {
        TbPortSetCurrent(gTarget);
        if (scratch_ == nullptr || gTarget == nullptr)
            return;
        // In the hidden mode: what is redirected is the unrotated form that only the
        // readers of the rotation comments show.
        TbPenStateSet(TbPenState { scratch_->penLocation, scratch_->penSize, kTbHidden, scratch_->penPattern });
        TbTextSetFont(scratch_->textFont);
        TbTextSetSize(scratch_->textSize);
        TbTextSetStyle(scratch_->textFace);
        TbTextSetMode(kTbHidden);
        TbForeColorSet(scratch_->foreColor);
    }
    ~OnTarget()
    {
        // The pen moves on the scratch port as it did on the target.
        if (scratch_ != nullptr && gTarget != nullptr)
            scratch_->penLocation = gTarget->penLocation;
        // Playback goes on in the scratch port, so it must be current again before the next shape
        // arrives; otherwise that shape would miss the redirecting routines.
        TbPortSetCurrent(scratch_);
    }
    OnTarget(const OnTarget&) = delete;
    OnTarget& operator=(const OnTarget&) = delete;
    const TbPort* Scratch() const { return scratch_; }
    // Filling is painting with the scratch port's fill pattern.
    void ForFill(TbDrawVerb verb) const
    {
        if (verb == kTbVerbFill && scratch_ != nullptr)
            TbPenSetPattern(scratch_->fillPattern);
    }

private:
    TbPort* scratch_;
};

// Text starts at the scratch port's pen, which the guard has just copied over. The advanced pen is
// copied back afterwards, so a following run without a move of its own continues where this one
// ended.
void RedirectText(const char* text, int16_t count)
{
    OnTarget on;
    TbTextDrawBytes(text, 0, count);
}

void RedirectLine(TbPoint to)
{
    OnTarget on;
    TbLineDrawToPoint(to.h, to.v);
}

void RedirectRect(TbDrawVerb verb, const TbRect& rect)
{
    OnTarget on;
    on.ForFill(verb);
    switch (verb) {
    case kTbVerbFrame: TbRectFrame(rect); break;
    case kTbVerbErase: TbRectErase(rect); break;
    case kTbVerbInvert: TbRectInvert(rect); break;
    // Paint and fill both end here: for a fill the guard has already swapped in the fill pattern,
    // so painting with the pen gives the filled shape.
    default: TbRectPaint(rect); break;
    }
}

void RedirectRoundRect(TbDrawVerb verb, const TbRect& rect, int16_t ow, int16_t oh)
{
    OnTarget on;
    on.ForFill(verb);
    switch (verb) {
    case kTbVerbFrame: TbRoundRectFrame(rect, ow, oh); break;
    case kTbVerbErase: TbRoundRectErase(rect, ow, oh); break;
    default: TbRoundRectPaint(rect, ow, oh); break;
    }
}

void RedirectOval(TbDrawVerb verb, const TbRect& rect)
{
    OnTarget on;
    on.ForFill(verb);
    if (verb == kTbVerbFrame)
        TbOvalFrame(rect);
    else
        TbOvalPaint(rect);
}

void RedirectArc(TbDrawVerb verb, const TbRect& rect, int16_t start, int16_t arc)
{
    OnTarget on;
    on.ForFill(verb);
    if (verb == kTbVerbFrame)
        TbArcFrame(rect, start, arc);
    else
        TbArcPaint(rect, start, arc);
}

void RedirectPolygon(TbDrawVerb verb, const TbPolygon& polygon)
{
    OnTarget on;
    on.ForFill(verb);
    if (verb == kTbVerbFrame)
        TbPolygonFrame(polygon);
    else
        TbPolygonPaint(polygon);
}

void RedirectRegion(TbDrawVerb verb, TbRgnHandle region)
{
    OnTarget on;
    on.ForFill(verb);
    switch (verb) {
    case kTbVerbFrame: TbRegionFrame(region); break;
    case kTbVerbErase: TbRegionErase(region); break;
    case kTbVerbInvert: TbRegionInvert(region); break;
    default: TbRegionPaint(region); break;
    }
}

void RedirectBits(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect, const TbRect& destRect, int16_t mode,
    TbRgnHandle maskRegion)
{
    OnTarget on;
    // The guard carries over the fore colour only; a bit copy also depends on the back colour, so
    // it is set here.
    if (on.Scratch() != nullptr)
        TbBackColorSet(on.Scratch()->backColor);
    (void)mask;
    (void)mode;
    TbBitsCopy(source, sourceRect, destRect, kTbHidden, maskRegion);
}

void RedirectComment(int16_t kind, int16_t, Handle data)
{
    OnTarget on;
    TbPictureAddComment(kind, data);
}

void DrawPicture(bool redirect, ChartDocument& doc, Handle picture, const TbRect& rect)
{
    if (redirect)
        ChartDrawPictureRedirected(doc, picture, rect);
    else
        TbPictureDraw(picture, rect);
}

void FrameOf(ChartDocument& doc, Handle object)
{
    const TbRect w = ChartDocToWindowRect(doc, ChartObjectOf(object)->bounds);
    ChartSetBlack();
    TbPenSetPattern(kTbPatBlack);
    ChartSetPenSize(doc, 1, 1);
    TbRectFrame(w);
}

// The placeholder's text: the edition's name or the field's reference; empty when
// the picture itself is shown.
bool Placeholder(const ChartDocument& doc, Handle object, uint8_t* text)
{
    text[0] = 0;
    if (doc.showValues)
        return false;
    const std::vector<uint8_t> link = ChartObjectExtraInfo(object);
    if (!link.empty()) {
        // The first byte is a length, held to the bytes really present: 6 bytes of info with a
        // length byte of 9 give 5 characters. A length byte cannot exceed 255, so the text fits a
        // 256-byte buffer.
        const size_t n = std::min<size_t>(link[0], link.size() - 1);
        text[0] = uint8_t(n);
        std::memcpy(text + 1, link.data() + 1, n);
        return true;
    }
    int16_t table = 0, field = 0;
    ChartPictureBinding(object, &table, &field);
    // Table 0 means the object is bound to no field, so there is nothing to name and the picture
    // is drawn.
    if (table == 0)
        return false;
    ChartFieldReference(table, field, text);
    return true;
}

// The clip: the rectangle within the port's visible region.
class ClipTo {
public:
    // Narrows the current port's clip to the rectangle, the visible region and the clip already in
    // force, so drawing never reaches beyond what the caller allowed. The same port must be
    // current when the guard ends, because the saved clip is put back on the current port.
    explicit ClipTo(const TbRect& rect)
    {
        TbClipGetRegion(saved_);
        const TbPort* port = TbPortCurrent();
        ChartClipToRectInRegion(rect, port != nullptr ? port->visRegion : nullptr);
        TbScopedRegion clip;
        TbClipGetRegion(clip);
        TbRegionIntersect(clip, saved_, clip);
        TbClipSetRegion(clip);
    }
    ~ClipTo() { TbClipSetRegion(saved_); }
    ClipTo(const ClipTo&) = delete;
    ClipTo& operator=(const ClipTo&) = delete;

private:
    TbScopedRegion saved_;
};

// Callback for ChartDrawIntoOffscreen; the argument is the object's handle. Redirection is off
// because the image needs visible shapes, not hidden ones.
void DrawIntoCache(ChartDocument& doc, void* argument)
{
    ChartDrawPictureContent(false, doc, static_cast<Handle>(argument));
}

} // namespace

// Gives 0 and 0 for a null object or one that is not a picture, which Placeholder reads as
// unbound.
void ChartPictureBinding(Handle object, int16_t* table, int16_t* field)
{
    const auto* p = ChartObjectAs<ChartPictureObject>(object);
    *table = p != nullptr && p->head.kind == kChartObjPicture ? p->spare2 : 0;
    *field = p != nullptr && p->head.kind == kChartObjPicture ? p->spare3 : 0;
}

void ChartSetPictureBinding(Handle object, int16_t table, int16_t field)
{
    if (auto* p = ChartObjectAs<ChartPictureObject>(object); p != nullptr && p->head.kind == kChartObjPicture) {
        p->spare2 = table;
        p->spare3 = field;
    }
}

// Disposes the turned image and clears the whole descriptor, so that no stale handle value is left
// and the next turned draw builds the image anew. Objects of other kinds are left alone, as their
// bytes behind the header are not a descriptor.
void ChartDropRotationCache(Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || (o->kind != kChartObjPicture && o->kind != kChartObjText && o->kind != kChartObjImage))
        return;
    ChartImageDescriptor& cache = CacheOf(object);
    ChartDisposeHandle(ChartHandleOf(cache.image));
    std::memset(&cache, 0, sizeof cache);
}

void ChartDrawPictureRedirected(ChartDocument& doc, Handle picture, const TbRect& rect)
{
    TbPort* target = TbPortCurrent();
    if (target == nullptr || picture == nullptr)
        return;
    // The previous target is kept and put back at the end, so a redirected picture drawn within
    // another one does not cut off the outer playback.
    TbPort* outerTarget = gTarget;
    gTarget = target;
    doc.redirectTarget = target;
    TbDrawingRoutines routines;
    TbDrawingRoutinesDefault(&routines);
    routines.text = RedirectText;
    routines.line = RedirectLine;
    routines.rect = RedirectRect;
    routines.roundRect = RedirectRoundRect;
    routines.oval = RedirectOval;
    routines.arc = RedirectArc;
    routines.polygon = RedirectPolygon;
    routines.region = RedirectRegion;
    routines.bits = RedirectBits;
    routines.comment = RedirectComment;
    TbPort scratch {};
    TbPortOpen(&scratch);
    scratch.portRect = target->portRect;
    scratch.routines = &routines;
    TbPortSetCurrent(&scratch);
    TbPictureDraw(picture, rect);
    // The routines and the port both live on this stack frame, so the port is detached and closed,
    // and the target made current, before returning.
    scratch.routines = nullptr;
    TbPortClose(&scratch);
    TbPortSetCurrent(target);
    gTarget = outerTarget;
    doc.redirectTarget = outerTarget;
}

// Tries the cases in order: placeholder, then a bare frame for a missing or too short picture,
// then scaled, then actual size. Only real pictures take the redirected path; placeholder and
// frame are drawn directly on the current port.
void ChartDrawPictureContent(bool redirect, ChartDocument& doc, Handle object)
{
    const auto* p = ChartObjectAs<ChartPictureObject>(object);
    if (p == nullptr)
        return;
    const uint8_t mode = p->mode;
    if (mode > kChartPictureTopLeft)
        return;
    const TbRect frame = ChartDocToWindowRect(doc, p->head.bounds);
    uint8_t text[256];
    if (Placeholder(doc, object, text)) {
        FrameOf(doc, object);
        ChartTextState state;
        ChartSaveTextState(&state);
        const ChartGlobals* g = TheChartGlobals();
        TbTextSetFont(g != nullptr ? g->appFont : 1);
        TbTextSetSize(9);
        TbTextSetStyle(0);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        {
            ClipTo clip(frame);
            // The text begins 5 pixels in from the left, with its baseline one ascent below the
            // top edge so that the letters hang just inside the frame.
            TbPenSetLocation(int16_t(frame.left + 5), int16_t(frame.top + info.ascent));
            TbTextDrawPascal(text);
        }
        ChartRestoreTextState(state);
        return;
    }
    Handle picture = ChartHandleOf(p->picture);
    // The frame read further down takes 8 bytes from offset 2, so a picture needs at least 10
    // bytes.
    if (!ChartIsValidHandle(picture) || *picture == nullptr || TbHandleGetSize(picture) < 10) {
        FrameOf(doc, object);
        return;
    }
    if (mode == kChartPictureScaled) {
        DrawPicture(redirect, doc, picture, frame);
        return;
    }
    // Its own size: the picture's frame at actual size, through the zoom.
    int16_t own[4];
    std::memcpy(own, *picture + 2, 8);
    // The four values are top, left, bottom and right, and each picture unit counts 1024 document
    // units: left 10 and right 110 give 100 x 1024 = 102,400, which is then turned into pixels at
    // the current zoom.
    const int16_t width = ChartDocToPixels(doc, (int32_t(own[3]) - own[1]) * 1024);
    const int16_t height = ChartDocToPixels(doc, (int32_t(own[2]) - own[0]) * 1024);
    TbRect at { frame.top, frame.left, int16_t(frame.top + height), int16_t(frame.left + width) };
    // Half the spare room goes on each side: a frame 200 wide and a picture 120 wide shift it by
    // 40. A picture 260 wide shifts by -30 and overhangs both sides, where the clip cuts it.
    if (mode == kChartPictureCentred)
        TbRectOffset(&at, int16_t((frame.right - frame.left - width) / 2), int16_t((frame.bottom - frame.top - height) / 2));
    ClipTo clip(frame);
    DrawPicture(redirect, doc, picture, at);
}

// Draws in place when the angle is 0, otherwise through the cached turned image. A placeholder
// stays upright even on a turned object.
void ChartDrawPictureObject(ChartDocument& doc, Handle object)
{
    const auto* p = ChartObjectAs<ChartPictureObject>(object);
    if (p == nullptr)
        return;
    if (doc.outline < 0) {
        FrameOf(doc, object);
        return;
    }
    const int16_t angle = p->head.angle;
    if (angle == 0) {
        ChartDrawPictureContent(false, doc, object);
        return;
    }
    if (p->mode > kChartPictureTopLeft)
        return;
    if (doc.recording) {
        // The content unrotated for readers of the rotation comments.
        ChartEmitRotationComments(doc, object);
        ChartDrawPictureContent(true, doc, object);
        ChartEmitComment(kChartCommentRotateEnd, {});
    }
    uint8_t text[256];
    if (Placeholder(doc, object, text)) {
        ChartDrawPictureContent(false, doc, object);
        return;
    }
    if (!ChartIsValidHandle(ChartHandleOf(p->picture)))
        FrameOf(doc, object);
    // Opened only after the early returns above, so the begin comment is always matched by the end
    // comment at the bottom.
    if (doc.recording)
        ChartEmitComment(kChartCommentPostScriptBegin, {});
    // Works on a copy and writes it back through a new CacheOf call, so no reference into the
    // object is held across the drawing and memory calls.
    ChartImageDescriptor cache = CacheOf(object);
    const TbRect frame = ChartDocToWindowRect(doc, p->head.bounds);
    if (!ChartIsValidHandle(ChartHandleOf(cache.image))) {
        // The object at its place drawn into an image, turned, and kept.
        ChartOffscreen image {};
        // The image's bounds are the object's window rectangle, so the content draws at its usual
        // coordinates without any offset.
        if (ChartNewOffscreen(doc, true, 32, frame, &image) == 0) {
            ChartDrawIntoOffscreen(doc, image, DrawIntoCache, object);
            ChartOffscreen turned {};
            if (ChartRotateOffscreen(doc, angle, image, image.bounds, &turned) == 0) {
                cache = ChartImageDescriptor { turned.pixels, turned.size, 0, turned.depth, turned.bounds, 0 };
                // A temporary image is replaced by a duplicate and disposed whether or not the
                // duplicate succeeded. If it failed, the image is 0, nothing is copied below and
                // the next draw tries again. An image not in temporary memory passes to the object
                // as it is.
                if (turned.inTempMemory) {
                    // Kept in the object: the chart's own memory.
                    Handle kept = ChartHandleOf(turned.pixels);
                    if (ChartDuplicateHandle(&kept) == 0)
                        cache.image = ChartHandleValue(kept);
                    else
                        cache.image = 0;
                    TbHandleDispose(ChartHandleOf(turned.pixels));
                }
                CacheOf(object) = cache;
            }
            ChartDisposeOffscreen(&image);
        }
    }
    if (ChartIsValidHandle(ChartHandleOf(cache.image))) {
        ChartOffscreen turned {};
        turned.pixels = cache.image;
        turned.size = cache.size;
        turned.depth = cache.depth;
        // The descriptor holds no row bytes, so they are worked out again: 50 pixels at depth 32
        // give 2 x (1599 div 16) + 2 = 200.
        turned.rowBytes = int16_t(ChartOffscreenRowBytes(cache.depth, cache.frame.right - cache.frame.left));
        turned.bounds = cache.frame;
        const int16_t w = int16_t(cache.frame.right - cache.frame.left), h = int16_t(cache.frame.bottom - cache.frame.top);
        const int16_t cv = int16_t((frame.top + frame.bottom) / 2), ch = int16_t((frame.left + frame.right) / 2);
        // Centres the turned box on the object's middle at its own size, even where it is larger
        // than the frame. With a middle of 150 and a height of 141 it runs from 80 to 221; adding
        // the full height to the top keeps odd sizes exact, so the copy does not stretch.
        const TbRect dest { int16_t(cv - h / 2), int16_t(ch - w / 2), int16_t(cv - h / 2 + h), int16_t(ch - w / 2 + w) };
        ChartCopyFromOffscreen(doc, turned, cache.frame, dest, kTbSrcCopy, nullptr);
    }
    if (doc.recording)
        ChartEmitComment(kChartCommentPostScriptEnd, {});
}
