/*
 * Moves a splitter within a form and carries the objects around it along. Panes are first cut from
 * the form's area by the splitters of one orientation; the pane edges keyed to a splitter,
 * narrowed by what the neighbouring objects allow, give the range in which a wanted delta is
 * clamped. MoveSplitterBy then pushes the objects ahead, moves the splitter and lets the objects
 * behind follow. Axis lets the same code serve both orientations. Drags and method calls share
 * this path, while PushObjectsRightOf and PushObjectsBelow use the pushing step alone, with no
 * clamping.
 */
#include "forms/runtime/Splitters.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace formrec;

namespace {

// Stands for "no limit" in the bands and still fits the 16-bit fields of TbRect.
constexpr int32_t kFar = 32000;

// One axis of a move: a vertical splitter moves along h, its span runs along v.
struct Axis {
    bool vertical;
    int32_t Lo(const TbRect& r) const { return vertical ? r.left : r.top; }
    int32_t Hi(const TbRect& r) const { return vertical ? r.right : r.bottom; }
    int32_t SpanLo(const TbRect& r) const { return vertical ? r.top : r.left; }
    int32_t SpanHi(const TbRect& r) const { return vertical ? r.bottom : r.right; }
    // A rectangle from its extent along the axis and along the span.
    TbRect Make(int32_t lo, int32_t hi, int32_t spanLo, int32_t spanHi) const
    {
        auto c = [](int32_t v) { return int16_t(std::clamp(v, -32767, 32767)); };
        // TbRect is ordered top, left, bottom, right, so the axis and span values swap places: for
        // a vertical splitter Make(10, 20, 0, 300) gives top 0, left 10, bottom 300, right 20.
        return vertical ? TbRect { c(spanLo), c(lo), c(spanHi), c(hi) } : TbRect { c(lo), c(spanLo), c(hi), c(spanHi) };
    }
    // Equal deltas move the rectangle, while a zero on one side keeps that edge and changes the
    // size.
    void Shift(TbRect& r, int32_t loDelta, int32_t hiDelta) const
    {
        if (vertical) {
            r.left = int16_t(r.left + loDelta);
            r.right = int16_t(r.right + hiDelta);
        } else {
            r.top = int16_t(r.top + loDelta);
            r.bottom = int16_t(r.bottom + hiDelta);
        }
    }
    uint8_t MoveBit() const { return vertical ? kResizeMoveH : kResizeMoveV; }
    uint8_t GrowBit() const { return vertical ? kResizeGrowH : kResizeGrowV; }
};

uint8_t Options(Handle record) { return Byte(record, kBorderOffset + 1); }

// The toolbox rule: inside when the intersection is the rectangle itself; an empty
// rectangle when both its corners lie inside.
bool Inside(const TbRect& r, const TbRect& band)
{
    // Shared edges count as inside, so an object that touches the splitter still belongs to the
    // side it lies on.
    return r.top >= band.top && r.left >= band.left && r.bottom <= band.bottom && r.right <= band.right;
}

bool Intersects(const TbRect& a, const TbRect& b)
{
    // Strict comparisons: rectangles that merely share an edge do not meet.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Visible(Handle record) { return (uint16_t(Word(record, kFlagsOffset)) & kHiddenFlag) == 0; }

bool OnPage(const VFormObject* o, int32_t page) { return o->Page() == 0 || o->Page() == page; }

int16_t MinimumAlong(VFormObject* o, const Axis& a) { return a.vertical ? o->MinimumWidth() : o->MinimumHeight(); }
int16_t AllowanceAlong(VFormObject* o, const Axis& a)
{
    // The two cross over because a vertical bar takes up width, which is the extent along a
    // vertical splitter's axis.
    return a.vertical ? o->VerticalBarAllowance() : o->HorizontalBarAllowance();
}

bool SameOrientationSplitter(Handle record, bool vertical)
{
    bool v = false;
    return IsSplitterObject(record, &v) && v == vertical;
}

// Works out one object's new rectangle from the side of the splitter it lies on and its resizing
// bits, and sets it if it changed. The object's span must lie within the splitter's; one that
// sticks out, or that partly overlaps the splitter along the axis, is left alone. nearPass and
// farPass choose which side may react, so that MoveSplitterBy can handle the two sides at
// different moments.
void PushObject(const Axis& a, VFormObject* object, VFormContext& context, Handle splitter, const TbRect& s,
    int32_t page, int32_t delta, bool push, bool nearPass, bool farPass)
{
    Handle record = object->Record();
    if (record == splitter)
        return;
    uint8_t options = Options(record);
    if (SameOrientationSplitter(record, a.vertical)) {
        if (!push)
            return;
        // With its options cleared, another splitter stays put on the near side and is shifted
        // whole on the far side.
        options = 0;
    }
    const bool move = (options & a.MoveBit()) != 0, grow = (options & a.GrowBit()) != 0;
    const TbRect r = object->GetRecordRect();
    const int32_t spanLo = a.SpanLo(s), spanHi = a.SpanHi(s);
    const TbRect nearBand = a.Make(-kFar, a.Lo(s), spanLo, spanHi);
    const TbRect farBand = a.Make(a.Hi(s), kFar, spanLo, spanHi);
    // Between the object's span and the splitter, along the axis.
    auto blocked = [&](int32_t lo, int32_t hi, int32_t bandSpanLo, int32_t bandSpanHi) {
        // The object is ignored so that a splitter being pushed does not block itself. The moving
        // splitter needs no such care: the bands end at its edge, so with any thickness it does
        // not lie wholly inside them.
        return IsPathBlockedBySplitter(context, page, a.Make(lo, hi, bandSpanLo, bandSpanHi), a.vertical, false,
            record);
    };
    TbRect next = r;
    if (Inside(r, nearBand)) {
        // An object with neither bit is anchored on the near side and stays where it is.
        if (!nearPass || !(move || grow) || blocked(a.Hi(r), a.Lo(s), a.SpanLo(r), a.SpanHi(r)))
            return;
        // For a splitter at 200..205 moved by 10, an object at 50..190 goes to 60..200 with the
        // move bit and to 50..200 with grow alone. Moving also needs the object's whole extent
        // clear of blocking splitters; failing that, an object with both bits is stretched
        // instead.
        if (move && !blocked(a.Lo(r), a.Lo(s), a.SpanLo(r), a.SpanHi(r)))
            a.Shift(next, delta, delta);
        else if (grow)
            a.Shift(next, 0, delta);
    } else if (Inside(r, farBand)) {
        // On the far side the move bit means the opposite: the object is tied to the far edge of
        // its area, so it stays unless pushing is on.
        if (!farPass || (!push && move))
            return;
        // When pushing, the whole span of the splitter must be clear, otherwise just the strip in
        // front of this object.
        const int32_t bandLo = push ? spanLo : a.SpanLo(r), bandHi = push ? spanHi : a.SpanHi(r);
        if (blocked(a.Hi(s), a.Lo(r), bandLo, bandHi))
            return;
        // For the same move by 10, an object at 210..300 goes to 220..310 when it has no bits or
        // is pushed, and to 220..300 when it grows, its far edge staying fixed.
        if (!grow || push) {
            if (!blocked(a.Hi(s), a.Hi(r), bandLo, bandHi))
                a.Shift(next, delta, delta);
        } else {
            a.Shift(next, delta, 0);
        }
    } else if (a.SpanLo(r) >= spanLo && a.SpanHi(r) <= spanHi && a.Lo(r) < a.Lo(s) && a.Hi(r) > a.Hi(s)) {
        // Across the splitter.
        if (nearPass && move && !blocked(a.Lo(r), a.Lo(s), a.SpanLo(r), a.SpanHi(r)))
            a.Shift(next, delta, 0);
        // The two edges of an object lying across the splitter are decided separately: the near
        // edge follows with the move bit, the far edge when pushing or when neither bit is set.
        if (farPass && (push || !(move || grow)) && !blocked(a.Hi(s), a.Hi(r), a.SpanLo(r), a.SpanHi(r)))
            a.Shift(next, 0, delta);
    } else {
        return;
    }
    // Objects whose rectangle comes out the same get no SetBounds call.
    if (std::memcmp(&next, &r, sizeof r) != 0)
        object->SetBounds(next, true);
}

VFormObject* ObjectOfRecord(VFormContext& context, Handle record)
{
    for (VFormObject* o : context.Objects())
        if (o->Record() == record)
            return o;
    return nullptr;
}

} // namespace

bool IsSplitterObject(Handle object, bool* vertical)
{
    // The record must reach as far as the action byte before that byte is read. When the answer is
    // false, *vertical keeps its value, so callers set it beforehand.
    if (!object || Size(object) < kActiveActionOffset + 1 || Kind(object) != kKindActive)
        return false;
    const uint8_t subtype = Byte(object, kActiveSubtypeOffset);
    // An action above 34 is taken as none.
    uint8_t action = Byte(object, kActiveActionOffset);
    if (action > 34)
        action = 0;
    const bool splitter = subtype == kCtlSplitter
        || ((subtype == 2 || subtype == 7 || subtype == 8 || subtype == 18 || subtype == 27 || subtype == 28)
            && action == 16);
    if (splitter && vertical) {
        // A square splitter counts as horizontal, since the comparison is strict.
        const TbRect r = Rect(object);
        *vertical = (r.right - r.left) < (r.bottom - r.top);
    }
    return splitter;
}

// Replaces each pane the splitter meets by up to four parts: near and far of it along the axis,
// and the strips its span leaves uncovered. Take a pane 400 wide and 300 high and vertical
// splitter 1 at 100..105, 200 high from the top. The result is 0..100 with right key -1 and
// 105..400 with left key 1, both 200 high, plus a full-width strip from 200 to 300 that keeps the
// old keys. The strip above has no height and is dropped.
bool SplitPanes(VPanesArray& panes, int32_t number, const TbRect& s, bool vertical)
{
    const Axis a { vertical };
    // The key slots of the near and far edges along the axis.
    const int loKey = vertical ? 1 : 0, hiKey = vertical ? 3 : 2;
    // Going backwards lets the parts be inserted at i without being visited again and without
    // shifting the panes still to come.
    for (int32_t i = panes.GetCount() - 1; i >= 0; --i) {
        const PaneElement p = panes.At(i);
        if (!Intersects(p.rect, s))
            continue;
        panes.RemoveAt(i);
        std::vector<PaneElement> parts;
        const int32_t spanLo = std::max(a.SpanLo(p.rect), a.SpanLo(s)), spanHi = std::min(a.SpanHi(p.rect), a.SpanHi(s));
        PaneElement nearPart = p;
        nearPart.rect = a.Make(a.Lo(p.rect), a.Lo(s), spanLo, spanHi);
        nearPart.keys[hiKey] = int16_t(-number);
        PaneElement farPart = p;
        farPart.rect = a.Make(a.Hi(s), a.Hi(p.rect), spanLo, spanHi);
        farPart.keys[loKey] = int16_t(number);
        PaneElement before = p;
        before.rect = a.Make(a.Lo(p.rect), a.Hi(p.rect), a.SpanLo(p.rect), a.SpanLo(s));
        PaneElement after = p;
        after.rect = a.Make(a.Lo(p.rect), a.Hi(p.rect), a.SpanHi(s), a.SpanHi(p.rect));
        // The parts beside the splitter are kept even when they have no width left: a
        // splitter touching another is still bound by it.
        const bool spanned = spanLo < spanHi;
        for (const PaneElement& part : { nearPart, farPart }) {
            // Equality passes here, which keeps a pane of zero thickness; a splitter that begins
            // before the pane gives a negative one, which is dropped.
            const bool room = a.Lo(part.rect) <= a.Hi(part.rect);
            if (spanned && room && !panes.InsertAt(&part, i))
                return false;
        }
        for (const PaneElement& part : { before, after })
            if (part.rect.left < part.rect.right && part.rect.top < part.rect.bottom)
                if (!panes.InsertAt(&part, i))
                    return false;
    }
    return true;
}

int32_t BuildSplitterPanes(VFormContext& context, int32_t page, VPanesArray& panes, Handle splitter, bool unbounded,
    bool vertical)
{
    panes.RemoveAll();
    PaneElement first {};
    if (unbounded) {
        first.rect = TbRect { -kFar, -kFar, kFar, kFar };
    } else {
        // The form's extent, or what its window shows when that is larger.
        int32_t w = context.VisibleWidth(), h = context.VisibleHeight();
        // Objects of every page count, hidden ones too, so the area does not depend on the page
        // being shown.
        for (VFormObject* o : context.Objects()) {
            const TbRect r = o->GetRecordRect();
            w = std::max<int32_t>(w, r.right);
            h = std::max<int32_t>(h, r.bottom);
        }
        const int32_t left = std::min(0, context.HorizontalScroll()), top = std::min(0, context.VerticalScroll());
        first.rect = TbRect { int16_t(top), int16_t(left), int16_t(std::min(h, 32767)), int16_t(std::min(w, 32767)) };
    }
    // The key order matches the rectangle's: top, left, bottom, right. SplitPanes and
    // GetPaneLimits index the keys by that order.
    first.keys[0] = kPaneFormTop;
    first.keys[1] = kPaneFormLeft;
    first.keys[2] = kPaneFormBottom;
    first.keys[3] = kPaneFormRight;
    panes.AddElement(&first);
    // A given splitter decides the orientation, whatever the caller passed.
    if (splitter)
        IsSplitterObject(splitter, &vertical);
    int32_t number = 0, found = 0;
    for (VFormObject* o : context.Objects()) {
        if (!OnPage(o, page) || !Visible(o->Record()))
            continue;
        bool v = false;
        if (!IsSplitterObject(o->Record(), &v) || v != vertical)
            continue;
        // Numbers follow the order of context.Objects() and count just the visible splitters of
        // this page and orientation. They hold for this array alone and must not be kept across a
        // rebuild.
        ++number;
        if (o->Record() == splitter)
            found = number;
        if (!SplitPanes(panes, number, o->GetRecordRect(), vertical))
            break;
    }
    return found;
}

// With splitters at 100..105 and 300..305 in a form 0..500, splitter 1 gets 0 and 300: the pane
// before it begins at 0 and the one after it ends at 300. When several panes touch the splitter,
// the tightest bound wins. A number found in no pane leaves the full range.
void GetPaneLimits(const VPanesArray& panes, int32_t number, int32_t* lower, int32_t* upper, bool vertical)
{
    *lower = -32767;
    *upper = 32767;
    const Axis a { vertical };
    const int loKey = vertical ? 1 : 0, hiKey = vertical ? 3 : 2;
    for (int32_t i = 0; i < panes.GetCount(); ++i) {
        const PaneElement p = panes.At(i);
        if (p.keys[loKey] == number)
            *upper = std::min(*upper, a.Hi(p.rect));
        if (p.keys[hiKey] == -number)
            *lower = std::max(*lower, a.Lo(p.rect));
    }
}

void GetPaneLimits(const VPanesArray& panes, int32_t number, int32_t* lower, int32_t* upper)
{
    // The orientation is read from the cut edges: a vertical splitter cuts left and right.
    bool vertical = false;
    for (int32_t i = 0; i < panes.GetCount(); ++i) {
        const PaneElement p = panes.At(i);
        if (p.keys[1] == number || p.keys[3] == -number)
            vertical = true;
    }
    GetPaneLimits(panes, number, lower, upper, vertical);
}

// Expects the pane limits in *lower and *upper and only narrows them. The near rules mirror what
// PushObject does to each kind of object, so both must change together.
void ApplySplitterLimitsFromObjects(VFormContext& context, bool vertical, const TbRect& s, bool push, int32_t* lower,
    int32_t* upper)
{
    const Axis a { vertical };
    // The pane bounds are copied first because the loop tightens *lower and *upper, while the
    // formulas need the original ends.
    const int32_t paneLower = *lower, paneUpper = *upper;
    const int32_t spanLo = a.SpanLo(s), spanHi = a.SpanHi(s);
    const TbRect nearBand = a.Make(paneLower, a.Lo(s), spanLo, spanHi);
    const TbRect nearBeyond = a.Make(-kFar, a.Lo(s), spanLo, spanHi);
    const TbRect farBand = a.Make(a.Hi(s), paneUpper, spanLo, spanHi);
    const TbRect farBeyond = a.Make(a.Hi(s), kFar, spanLo, spanHi);
    const int32_t page = context.CurrentPage();
    for (VFormObject* o : context.Objects()) {
        if (!OnPage(o, page) || !Visible(o->Record()))
            continue;
        bool v = false;
        // Splitters of this orientation are already accounted for by the pane limits.
        if (IsSplitterObject(o->Record(), &v) && v == vertical)
            continue;
        const TbRect r = o->GetRecordRect();
        const uint8_t options = Options(o->Record());
        const bool move = (options & a.MoveBit()) != 0, grow = (options & a.GrowBit()) != 0;
        const int32_t size = a.Hi(r) - a.Lo(r), minimum = MinimumAlong(o, a), allowance = AllowanceAlong(o, a);
        if (Inside(r, nearBand)) {
            // A moving object can travel until it reaches the pane's near end: splitter at 200,
            // pane from 0 and object from 50 give 150. A growing one can shrink to its minimum:
            // size 140 and minimum 40 give 100 before the allowance. A fixed one stops the
            // splitter at its far edge.
            if (move)
                *lower = std::max(*lower, a.Lo(s) + paneLower - a.Lo(r));
            else if (grow)
                *lower = std::max(*lower, a.Lo(s) - (size - minimum) + allowance);
            else
                *lower = std::max(*lower, a.Hi(r) + allowance);
        } else if (Inside(r, nearBeyond) && !move && !grow) {
            *lower = std::max(*lower, a.Hi(r) + allowance);
        }
        if (Inside(r, farBand)) {
            // The far side mirrors this, except that a moving object is the fixed one unless
            // pushing. A pushed or option-free object travels until its far edge meets the pane's
            // end: splitter edge 205, object end 300 and pane end 500 allow 405 before the
            // allowance.
            if (move && !push)
                *upper = std::min(*upper, a.Lo(r));
            else if (grow && !push)
                *upper = std::min(*upper, a.Hi(s) + (size - minimum) - allowance);
            else
                *upper = std::min(*upper, a.Hi(s) + (paneUpper - a.Hi(r)) - allowance);
        } else if (Inside(r, farBeyond) && move && !push) {
            *upper = std::min(*upper, a.Lo(r));
        }
    }
}

void ComputeSplitterRange(VFormContext& context, const VPanesArray& panes, int32_t number, bool push, const TbRect& s,
    int32_t* lower, int32_t* upper)
{
    const bool vertical = (s.right - s.left) < (s.bottom - s.top);
    const Axis a { vertical };
    // The pane limits must come first, as the object limits are computed from them.
    GetPaneLimits(panes, number, lower, upper, vertical);
    if (push) {
        // The next splitter further on whose span overlaps stops the push.
        for (VFormObject* o : context.Objects()) {
            if (!OnPage(o, context.CurrentPage()) || !Visible(o->Record()))
                continue;
            bool v = false;
            if (!IsSplitterObject(o->Record(), &v) || v != vertical)
                continue;
            const TbRect r = o->GetRecordRect();
            // The splitter recognises itself by its rectangle, since no record is passed in.
            if (std::memcmp(&r, &s, sizeof r) == 0 || a.Lo(r) < a.Hi(s))
                continue;
            if (a.SpanLo(r) < a.SpanHi(s) && a.SpanLo(s) < a.SpanHi(r))
                *upper = std::min(*upper, a.Lo(r));
        }
    }
    ApplySplitterLimitsFromObjects(context, vertical, s, push, lower, upper);
}

bool IsPathBlockedBySplitter(VFormContext& context, int32_t page, const TbRect& band, bool vertical, bool strict,
    Handle ignore)
{
    const Axis a { vertical };
    for (VFormObject* o : context.Objects()) {
        if (o->Record() == ignore || !OnPage(o, page) || !Visible(o->Record()))
            continue;
        bool v = false;
        if (!IsSplitterObject(o->Record(), &v) || v != vertical)
            continue;
        const TbRect r = o->GetRecordRect();
        // Only a splitter lying wholly inside the band along the axis can block.
        if (a.Lo(r) < a.Lo(band) || a.Hi(r) > a.Hi(band))
            continue;
        if (!(a.SpanLo(r) < a.SpanHi(band) && a.SpanHi(r) > a.SpanLo(band)))
            continue;
        // For a band spanning 0..100, a splitter spanning 20..150 blocks and one spanning 20..80
        // does not; one spanning exactly 0..100 blocks only when strict.
        const bool beyond = strict ? (a.SpanLo(r) <= a.SpanLo(band) || a.SpanHi(r) >= a.SpanHi(band))
                                   : (a.SpanLo(r) < a.SpanLo(band) || a.SpanHi(r) > a.SpanHi(band));
        if (beyond)
            return true;
    }
    return false;
}

void PushObjectHorizontally(VFormObject* object, VFormContext& context, Handle splitter, const TbRect& rect,
    int32_t page, int32_t delta, bool push, bool nearPass, bool farPass)
{
    PushObject(Axis { true }, object, context, splitter, rect, page, delta, push, nearPass, farPass);
}

void PushObjectVertically(VFormObject* object, VFormContext& context, Handle splitter, const TbRect& rect,
    int32_t page, int32_t delta, bool push, bool nearPass, bool farPass)
{
    PushObject(Axis { false }, object, context, splitter, rect, page, delta, push, nearPass, farPass);
}

namespace {

void PushPass(VFormContext& context, Handle splitter, const TbRect& s, int32_t splitterPage, bool vertical,
    bool push, int32_t delta, bool nearPass, bool farPass, uint8_t optionMask)
{
    const Axis a { vertical };
    const int32_t current = context.CurrentPage();
    auto pushPage = [&](int32_t page, bool own) {
        for (VFormObject* o : context.Objects()) {
            // The current page takes in the objects of page 0, so the other pages must match
            // exactly; otherwise those shared objects would be pushed once per page.
            if (own ? !OnPage(o, page) : o->Page() != page)
                continue;
            if (optionMask && !(Options(o->Record()) & optionMask))
                continue;
            PushObject(a, o, context, splitter, s, page, delta, push, nearPass, farPass);
        }
    };
    pushPage(current, true);
    // Only a splitter of page 0 stands on every page and so has to push the objects of the others.
    if (splitterPage != 0)
        return;
    const int16_t count = context.Form() ? PageCount(context.Form()) : 0;
    for (int32_t page = count; page >= 1; --page)
        if (page != current)
            pushPage(page, false);
}

int32_t PageOfRecord(VFormContext& context, Handle record)
{
    VFormObject* o = ObjectOfRecord(context, record);
    // A record that is not among the objects is treated as standing on the current page.
    return o ? o->Page() : context.CurrentPage();
}

} // namespace

void PushObjectsOfAllPages(VFormContext& context, Handle splitter, bool vertical, bool push, int32_t delta,
    bool nearPass, bool farPass)
{
    PushPass(context, splitter, Rect(splitter), PageOfRecord(context, splitter), vertical, push, delta, nearPass,
        farPass, 0);
}

// Applies delta as given; the callers here clamp it first through ClampedDelta.
void MoveSplitterBy(VFormContext& context, bool vertical, int32_t delta, Handle splitter, bool push)
{
    if (delta == 0 || !splitter)
        return;
    const Axis a { vertical };
    // The side ahead makes room while the splitter is still at its old place. Were the splitter
    // moved first, objects close to it would no longer lie inside the far or near band and would
    // be left behind.
    PushObjectsOfAllPages(context, splitter, vertical, push, delta, delta < 0, delta > 0);
    // The splitter and whatever lies on it travel together.
    const TbRect s = Rect(splitter);
    // The rectangle was copied before the loop because the splitter is itself one of these
    // objects: it lies inside its own rectangle and is moved here too.
    for (VFormObject* o : context.Objects()) {
        if (!OnPage(o, context.CurrentPage()))
            continue;
        TbRect r = o->GetRecordRect();
        if (!Inside(r, s))
            continue;
        a.Shift(r, delta, delta);
        o->SetBounds(r, true);
    }
    // The side behind follows last, measured from the rectangle now in the splitter's record.
    PushObjectsOfAllPages(context, splitter, vertical, push, delta, delta > 0, delta < 0);
    context.UpdateExtent(true);
}

namespace {

// The delta clamped so that the splitter stays inside its range.
int32_t ClampedDelta(VFormContext& context, Handle splitter, int32_t delta, bool push, bool* vertical)
{
    VPanesArray panes;
    // Panes are built anew for each call, since the previous step may have moved objects and
    // splitters. The false orientation is replaced by the splitter's own.
    const int32_t number = BuildSplitterPanes(context, context.CurrentPage(), panes, splitter, false, false);
    const TbRect s = Rect(splitter);
    *vertical = (s.right - s.left) < (s.bottom - s.top);
    // Number 0 means the splitter is hidden or not on the current page. *vertical is already set,
    // so the caller can use it even with a delta of 0.
    if (number == 0 || (s.left >= s.right && s.top >= s.bottom))
        return 0;
    int32_t lower = 0, upper = 0;
    ComputeSplitterRange(context, panes, number, push, s, &lower, &upper);
    const Axis a { *vertical };
    // The near edge is held to lower and the far edge to upper: at 200..205 with upper 220, a wish
    // of 40 becomes 15. A splitter already outside its range is pulled back in, so the result may
    // have the opposite sign to the wish.
    if (a.Lo(s) + delta < lower)
        delta = lower - a.Lo(s);
    if (a.Hi(s) + delta > upper)
        delta = upper - a.Hi(s);
    // A range narrower than the splitter leaves it where it is.
    if ((delta > 0 && a.Lo(s) + delta < lower) || (delta < 0 && a.Hi(s) + delta > upper))
        return 0;
    return delta;
}

} // namespace

int32_t SplitterMoveBy(VFormObject_Control& splitter, int32_t wanted)
{
    VFormContext* context = splitter.Context();
    if (!context || wanted == 0 || !IsSplitterObject(splitter.Record(), nullptr))
        return 0;
    bool vertical = false;
    const int32_t delta = ClampedDelta(*context, splitter.Record(), wanted, false, &vertical);
    // Other splitters are not pushed here, and a delta clamped to 0 makes this call do nothing.
    MoveSplitterBy(*context, vertical, delta, splitter.Record(), false);
    return delta;
}

void SplitterTrackDrag(VFormObject_Control& splitter, bool push)
{
    VFormContext* context = splitter.Context();
    TbWindow* window = context ? context->GetToolboxWindow() : nullptr;
    if (!context || !window)
        return;
    // A list form keeps its horizontal splitters where they are.
    bool vertical = false;
    IsSplitterObject(splitter.Record(), &vertical);
    if (context->ListMode() && !vertical)
        return;
    // The mouse is read in the current port's local coordinates, so the port has to be set before
    // the first reading.
    PortSetter port(&window->port);
    splitter.AdjustCursor(TbPoint { int16_t(splitter.GetRectInWindow().top), int16_t(splitter.GetRectInWindow().left) });
    TbPoint last;
    TbMouseGetLocal(&last);
    while (TbMouseStillDown()) {
        TbPoint now;
        TbMouseGetLocal(&now);
        // Only differences are used, so window coordinates need no conversion to the form's.
        const int32_t moved = vertical ? now.h - last.h : now.v - last.v;
        if (moved == 0)
            continue;
        const int32_t delta = ClampedDelta(*context, splitter.Record(), moved, push, &vertical);
        // The mouse is followed from where the splitter could go.
        last = now;
        // The mouse position was taken over even when the splitter could not follow all the way,
        // so the excess is forgotten and moving back takes effect at once.
        if (delta == 0)
            continue;
        MoveSplitterBy(*context, vertical, delta, splitter.Record(), push);
        // The method sees the step's offset in the splitter's variable, which is put
        // back to 0 after the event as a button's is.
        splitter.SetLong(delta);
        if (TheControlServices().RunEvent)
            TheControlServices().RunEvent(splitter, 4);
        splitter.SetLong(0);
        // Drawing inside the loop shows each step while the button is still held.
        context->DrawNow();
    }
}

void PushObjectsRightOf(VFormContext& context, int32_t x, int32_t page, int32_t delta, uint8_t optionMask)
{
    if (delta == 0)
        return;
    // A line one unit thick stands in for the splitter. As it spans the whole coordinate range, no
    // splitter reaches beyond it to block the far side.
    const TbRect line { -kFar, int16_t(x), kFar, int16_t(x + 1) };
    const Axis a { true };
    for (VFormObject* o : context.Objects()) {
        if (!OnPage(o, page) || (optionMask && !(Options(o->Record()) & optionMask)))
            continue;
        // Both passes run at once because there is no splitter to move between them. With x 100
        // and delta 20, an object at 150..200 goes to 170..220, and one at 50..90 with the grow
        // bit is stretched to 50..110.
        PushObject(a, o, context, nullptr, line, page, delta, true, true, true);
    }
    context.UpdateExtent(true);
}

void PushObjectsBelow(VFormContext& context, int32_t y, int32_t page, int32_t delta)
{
    if (delta == 0)
        return;
    // The same line laid flat: from y to y + 1, across the full width.
    const TbRect line { int16_t(y), -kFar, int16_t(y + 1), kFar };
    const Axis a { false };
    for (VFormObject* o : context.Objects())
        if (OnPage(o, page))
            PushObject(a, o, context, nullptr, line, page, delta, true, true, true);
    context.UpdateExtent(true);
}
