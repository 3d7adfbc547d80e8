/*
 * Keeps a set of form objects together as one object that can be moved, scaled, drawn, stored and
 * given attributes as a whole. The group's box normally follows its children: a child's change
 * leads to ChildBoundsChanged, which recomputes the union. While the group itself changes its
 * children, fArranging holds that back, so each operation sets the box once at its end. Attribute
 * setters pass a value to the direct children, and nested groups pass it on. The getters walk all
 * members below and report a common value or a mark for a mixed one.
 */
#include "design/formobjects/GroupObject.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/formobjects/ObjectPainting.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "forms/appearance/VIObj.h"
#include "forms/runtime/FormRecords.h"
#include "framework/graphics/VPainter.h"
#include "support/drawing/ObjectColors.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

constexpr OSType kGroupChunk = MakeOSType('G', 'R', 'U', 'P');
constexpr OSType kChildrenGroup = MakeOSType('O', 'B', 'J', 'G');
constexpr int32_t kGroupRecordSize = 72;

// The static casts to VarObject further down rely on this test. The kind is checked as well as the
// class, so a VarObject that reports another kind does not count.
bool IsArrayArea(const LayoutObject* o)
{
    auto* v = dynamic_cast<const VarObject*>(o);
    return v && o->GetKind() == kLayoutKindVariable && v->fSubKind == 6;
}

// The text attributes of an object that has them.
struct TextOf {
    bool has = false;
    int16_t font = 0, size = 0, justification = 0, style = 0;
};

// An object of neither class returns with `has` false, which lets the getters leave it out instead
// of counting its zeros as values.
TextOf TextAttributesOf(const LayoutObject* o)
{
    TextOf t;
    if (auto* e = dynamic_cast<const EditableObject*>(o)) {
        t = { true, e->fFont, e->fSize, e->fJustification, e->fStyle };
    } else if (auto* x = dynamic_cast<const TextObject*>(o)) {
        t = { true, x->fFont, x->fSize, x->fJustification, x->fStyle };
    }
    return t;
}

// The objects of the group that are not groups themselves, depth first.
template <class F>
void ForEachMember(const GroupObject* group, F f)
{
    // The const_cast is there because the iterator takes a non-const group. Groups met on the walk
    // are skipped, but their members are visited.
    for (LayoutGroupIterator it(const_cast<GroupObject*>(group), true); LayoutObject* o = it.Current(); it.Advance())
        if (!o->IsGroup())
            f(o);
}

// One value that all members having it agree on, else `mixed`; `none` without any.
template <class Get>
int16_t Agreed(const GroupObject* group, int16_t none, int16_t mixed, Get get)
{
    bool any = false;
    int16_t value = none;
    bool differs = false;
    ForEachMember(group, [&](LayoutObject* o) {
        int16_t v = 0;
        // A getter returning false leaves the member out of the comparison, so lines in a group do
        // not make its font mixed.
        if (!get(o, &v))
            return;
        if (!any) {
            any = true;
            value = v;
        } else if (v != value) {
            // Comparing with the first value is enough: sizes 9, 9 and 12 give `mixed`, 9 and 9
            // give 9, and a group without any such member gives `none`.
            differs = true;
        }
    });
    return !any ? none : differs ? mixed : value;
}

int16_t Scaled(int32_t from, int32_t offset, int32_t to, int32_t was)
{
    // The product is made in 64 bits and the result clamped to 16. From 100, an offset of 30
    // scaled from 100 to 200 gives 160. The old size `was` must not be 0.
    return int16_t(std::clamp<int64_t>(int64_t(from) + int64_t(offset) * to / was, INT16_MIN, INT16_MAX));
}

} // namespace

GroupObject::GroupObject(const GroupObject& other) : LayoutObject(other)
{
    // The copy gets its own clones of the children, in the same order, so neither group shares a
    // child with the other. A child whose Clone returns null is left out.
    for (LayoutObject* c = other.GetFirstChild(); c; c = c->GetNext())
        if (LayoutObject* copy = c->Clone())
            AppendChild(copy);
}

int32_t GroupObject::ReadChunk(FormChunkState*, IFFContext* c)
{
    int32_t r = IFFReadWords(c, &fBounds, 8);
    // A chunk may end right after the bounds; this then returns 0 and the group keeps its other
    // settings.
    if (r != 0 || ChunkBytesLeft(c) <= 0)
        return r;
    if ((r = ReadName(c)) != 0)
        return r;
    return ReadCommonTail(c, 0);
}

int32_t GroupObject::WriteChunks(FormChunkState* s, IFFContext* c)
{
    int32_t r = IFFBeginChunk(c, kGroupChunk, kIFFSizeUnknown);
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    go(IFFWriteBytes(c, &fBounds, 8));
    go(WriteName(c));
    go(WriteCommonTail(c));
    go(IFFEndChunk(c));
    IFFContext inside;
    // The children follow the closed group chunk in a form of their own. A nested group writes
    // itself through the same method, so the nesting in the stream mirrors that of the objects.
    go(IFFStartGroup(c, kIFFForm, kIFFSizeUnknown, kChildrenGroup, &inside));
    // If an earlier write or the opening of the inner form failed, there is nothing to close, so
    // this returns ahead of IFFEndGroup.
    if (r != 0)
        return r;
    for (LayoutObject* child = GetFirstChild(); r == 0 && child; child = child->GetNext()) {
        go(child->WriteChunks(s, &inside));
        // The themes of a child are written right after its own chunks, and only when it has some.
        if (!child->Themes().Empty())
            go(child->Themes().Write(&inside));
    }
    // The inner form is closed even after a child has failed, but the child's error is the one
    // returned.
    const int32_t closed = IFFEndGroup(&inside);
    return r != 0 ? r : closed;
}

Handle GroupObject::MakeRuntimeRecord()
{
    Handle h = NewRecord(formrec::kKindGroup, kGroupRecordSize);
    if (h && (fAppearance != 0 || fLookNumber != 0))
        formrec::SetLong(h, formrec::kGroupAppearanceOffset, uint32_t(int32_t(fAppearance)));
    return h;
}

int32_t GroupObject::ReadOldRecord(const uint8_t* bytes, int32_t length)
{
    if (length < 8)
        return -1;
    std::memcpy(&fBounds, bytes, 8);
    return 8;
}

void GroupObject::SetLayer(uint8_t layer)
{
    // A layer above 9 is ignored as a whole, so the group and its children do not end up on
    // different layers.
    if (layer > 9)
        return;
    LayoutObject::SetLayer(layer);
    for (LayoutObject* c = GetFirstChild(); c; c = c->GetNext())
        c->SetLayer(layer);
}

void GroupObject::Offset(int16_t dh, int16_t dv)
{
    // Without this, a child reporting its move would make the group recompute its box halfway, and
    // the base call below would then shift that box a second time.
    fArranging = true;
    for (LayoutObject* c = GetFirstChild(); c; c = c->GetNext())
        c->Offset(dh, dv);
    fArranging = false;
    LayoutObject::Offset(dh, dv);
}

void GroupObject::SetBounds(const TbRect& rect)
{
    // At least 1 is used for the old size because it is the divisor for each child below.
    const int32_t w0 = std::max(1, fBounds.right - fBounds.left), h0 = std::max(1, fBounds.bottom - fBounds.top);
    const int32_t w1 = rect.right - rect.left, h1 = rect.bottom - rect.top;
    fArranging = true;
    // A plain move shifts the children by the same distance, which avoids the rounding of the
    // scaling branch.
    if (w1 == w0 && h1 == h0) {
        const int16_t dh = int16_t(rect.left - fBounds.left), dv = int16_t(rect.top - fBounds.top);
        for (LayoutObject* c = GetFirstChild(); c; c = c->GetNext())
            c->Offset(dh, dv);
    } else {
        for (LayoutObject* c = GetFirstChild(); c; c = c->GetNext()) {
            const TbRect& b = c->Bounds();
            TbRect n;
            n.left = Scaled(rect.left, b.left - fBounds.left, w1, w0);
            // The size is scaled apart from the position, so children of equal width stay equal:
            // going from 100 to 150, a width of 33 becomes 49 wherever the child stands.
            n.right = int16_t(n.left + int32_t(b.right - b.left) * w1 / w0);
            n.top = Scaled(rect.top, b.top - fBounds.top, h1, h0);
            n.bottom = int16_t(n.top + int32_t(b.bottom - b.top) * h1 / h0);
            c->SetBounds(n);
        }
    }
    fArranging = false;
    // The group's own bounds change last because the loops above measure from the old ones. The
    // group takes the rectangle asked for, even if the rounded children fall slightly short of it.
    LayoutObject::SetBounds(rect);
}

void GroupObject::ScaleBy(int16_t percent, bool flag)
{
    LayoutObject::ScaleBy(percent, flag);
    fArranging = true;
    for (LayoutGroupIterator it(this, true); LayoutObject* o = it.Current(); it.Advance()) {
        // A nested group scales its own bounds; its children come from this walk.
        if (o->IsGroup())
            o->LayoutObject::ScaleBy(percent, flag);
        else
            o->ScaleBy(percent, flag);
    }
    fArranging = false;
}

void GroupObject::ChildBoundsChanged()
{
    if (!fArranging)
        RecomputeGroupBounds();
}

void GroupObject::RecomputeGroupBounds()
{
    // An empty group keeps its last bounds, as there is no child to measure.
    if (!GetFirstChild())
        return;
    fArranging = true;
    LayoutObject* tallest = nullptr;
    int areas = 0;
    int16_t lineHeight = 0;
    for (LayoutObject* c = GetFirstChild(); c; c = c->GetNext()) {
        if (!IsArrayArea(c))
            continue;
        ++areas;
        const int16_t h = static_cast<VarObject*>(c)->GetLineHeight();
        // `tallest` is the area with the largest line height, not the largest box, and the first
        // one wins a tie.
        if (!tallest || h > lineHeight) {
            tallest = c;
            lineHeight = h;
        }
    }
    // Two or more array areas get the same height and keep their tops. With line heights 12 and 16
    // and boxes 100 and 80 high, both end up 80 high.
    if (areas >= 2) {
        const int16_t height = int16_t(tallest->Bounds().bottom - tallest->Bounds().top);
        for (LayoutObject* c = GetFirstChild(); c; c = c->GetNext()) {
            if (!IsArrayArea(c) || c == tallest)
                continue;
            TbRect b = c->Bounds();
            b.bottom = int16_t(b.top + height);
            c->SetBounds(b);
        }
    }
    // The union starts from the first child and not from an empty rectangle, which would pull the
    // point 0,0 into the result. It is taken after the heights are settled.
    TbRect u = GetFirstChild()->Bounds();
    for (LayoutObject* c = GetFirstChild()->GetNext(); c; c = c->GetNext()) {
        const TbRect& b = c->Bounds();
        u.top = std::min(u.top, b.top);
        u.left = std::min(u.left, b.left);
        u.bottom = std::max(u.bottom, b.bottom);
        u.right = std::max(u.right, b.right);
    }
    fArranging = false;
    // The base version is called on purpose: the group's own SetBounds would scale the children to
    // the new box.
    LayoutObject::SetBounds(u);
}

void GroupObject::ShareArrayScrollBar()
{
    VarObject* rightmost = nullptr;
    for (LayoutObject* c = GetFirstChild(); c; c = c->GetNext()) {
        if (!IsArrayArea(c))
            continue;
        auto* v = static_cast<VarObject*>(c);
        // Each array area is hidden first, and then only the rightmost gets its bar back. Of two
        // with the same right edge, the first in order keeps it.
        v->fHideScrollBar = 1;
        if (!rightmost || c->Bounds().right > rightmost->Bounds().right)
            rightmost = v;
    }
    if (rightmost)
        rightmost->fHideScrollBar = 0;
}

void GroupObject::UnshareArrayScrollBar()
{
    // This clears the flag on every variable among the direct children, not just on array areas,
    // so one that has changed its sub-kind since the sharing gets its bar back too.
    for (LayoutObject* c = GetFirstChild(); c; c = c->GetNext())
        if (auto* v = dynamic_cast<VarObject*>(c))
            v->fHideScrollBar = 0;
}

void GroupObject::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    // The children are drawn first, so the frame lies over them.
    for (LayoutObject* c = GetFirstChild(); c; c = c->GetNext())
        c->Draw(painter, dh, dv);
    if (fAppearance == 0)
        return;
    // The look's area frame, one pixel in at the top, left and bottom.
    const int32_t left = int32_t(fBounds.left) + dh + 1, top = int32_t(fBounds.top) + dv + 1;
    // The sizes are kept at 1 or more for very small groups. A group from 0 to 100 across gives a
    // frame starting at 1 and 99 wide, ending on the group's right edge.
    const int32_t width = std::max(1, fBounds.right - fBounds.left - 1);
    const int32_t height = std::max(1, fBounds.bottom - fBounds.top - 2);
    appearance::VIObj frame;
    frame.Record().kind = 18;
    if (PrepareLookObject(frame, appearance::kClassBordered,
            TbRect { int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width) }) &&
        objpaint::DrawLookObject(painter, frame))
        return;
    // The gray frame appears only when the look could not be prepared or drawn.
    painter.SetLineRGB(128, 128, 128);
    painter.FrameRect(left, top, width, height);
}

// ---- Attributes passed to the children

namespace {

// Only direct children are visited, unlike ForEachMember. The setters call themselves on nested
// groups, so those also recompute their own boxes.
template <class F>
void ForEachChild(GroupObject* g, F f)
{
    for (LayoutObject* c = g->GetFirstChild(); c; c = c->GetNext())
        f(c);
}

} // namespace

void GroupObject::SetFont(int16_t font)
{
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetFont(font);
        else if (auto* e = dynamic_cast<EditableObject*>(c))
            e->SetFont(font);
        else if (auto* t = dynamic_cast<TextObject*>(c))
            t->SetFont(font);
    });
    // The array areas share a height chosen by line height, which depends on the font, so the box
    // is computed again after all children have the new one.
    RecomputeGroupBounds();
}

void GroupObject::SetSize(int16_t points)
{
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetSize(points);
        else if (auto* e = dynamic_cast<EditableObject*>(c))
            e->SetSize(points);
        else if (auto* t = dynamic_cast<TextObject*>(c))
            t->SetSize(points);
    });
    RecomputeGroupBounds();
}

void GroupObject::SetStyleSheet(int16_t id)
{
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetStyleSheet(id);
        else if (auto* e = dynamic_cast<EditableObject*>(c))
            e->SetStyleSheet(id);
        else if (auto* t = dynamic_cast<TextObject*>(c))
            t->fStyleSheet = id;
    });
    // The inner groups have already settled their boxes when this runs, so the outer union uses
    // their new bounds.
    RecomputeGroupBounds();
}

void GroupObject::SetStyle(int16_t bits, int16_t mask)
{
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetStyle(bits, mask);
        else if (auto* e = dynamic_cast<EditableObject*>(c))
            e->SetStyle(bits, mask);
        else if (auto* t = dynamic_cast<TextObject*>(c))
            t->SetStyle(bits, mask);
    });
}

void GroupObject::SetJustification(int16_t code)
{
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetJustification(code);
        else if (auto* e = dynamic_cast<EditableObject*>(c))
            e->fJustification = code;
        else if (auto* t = dynamic_cast<TextObject*>(c))
            t->SetJustification(code);
    });
}

void GroupObject::SetFillPattern(const uint8_t pattern[8])
{
    // Children that are neither groups nor drawing objects are passed over, so a mixed group can
    // be given a pattern without touching its texts.
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetFillPattern(pattern);
        else if (auto* d = dynamic_cast<DrawingObject*>(c))
            d->SetFillPattern(pattern);
    });
}

void GroupObject::SetPenPattern(const uint8_t pattern[8])
{
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetPenPattern(pattern);
        else if (auto* d = dynamic_cast<DrawingObject*>(c))
            d->SetPenPattern(pattern);
    });
}

void GroupObject::SetPenSize(int16_t h, int16_t v)
{
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetPenSize(h, v);
        else if (auto* d = dynamic_cast<DrawingObject*>(c))
            d->SetPenSize(h, v);
    });
}

void GroupObject::SetForeColorIndex(int16_t index)
{
    // The index is tested before the color table is read, and an index outside 0 to 7 changes
    // neither the group nor its children.
    if (index < 0 || index > 7)
        return;
    fForeColor = kClassicColors[index];
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetForeColorIndex(index);
        else
            c->fForeColor = kClassicColors[index];
    });
}

void GroupObject::SetBackColorIndex(int16_t index)
{
    if (index < 0 || index > 7)
        return;
    fBackColor = kClassicColors[index];
    ForEachChild(this, [&](LayoutObject* c) {
        if (auto* g = dynamic_cast<GroupObject*>(c))
            g->SetBackColorIndex(index);
        else
            c->fBackColor = kClassicColors[index];
    });
}

// ---- Aggregates

int16_t GroupObject::GetFont() const
{
    return Agreed(this, kNoFont, kMixedFont, [](LayoutObject* o, int16_t* v) {
        const TextOf t = TextAttributesOf(o);
        *v = t.font;
        return t.has;
    });
}

int16_t GroupObject::GetSize() const
{
    // A size of 0 means that the members differ, while kNone means that none of them has text.
    return Agreed(this, kNone, 0, [](LayoutObject* o, int16_t* v) {
        const TextOf t = TextAttributesOf(o);
        *v = t.size;
        return t.has;
    });
}

int16_t GroupObject::GetJustification() const
{
    return Agreed(this, kNone, kMixedJustification, [](LayoutObject* o, int16_t* v) {
        const TextOf t = TextAttributesOf(o);
        *v = t.justification;
        return t.has;
    });
}

int16_t GroupObject::GetStyle() const
{
    bool any = false;
    int16_t first = 0, unshared = 0;
    ForEachMember(this, [&](LayoutObject* o) {
        const TextOf t = TextAttributesOf(o);
        if (!t.has)
            return;
        if (!any) {
            any = true;
            first = t.style;
        } else {
            // Each style is compared with the first, and the bits that differ from it in any
            // member are gathered.
            unshared = int16_t(unshared | ((first ^ t.style) & 0x7F));
        }
    });
    if (!any)
        return -1;
    // The low byte is the first member's style, 0x4000 is set on each such result, and the
    // differing bits start at bit 8. Styles 1 and 3 differ in bit 1 and give 0x4201. Without any
    // text member the result is -1.
    return int16_t((first & 0xFF) | 0x4000 | ((unshared & 0x3F) << 8));
}

namespace {

bool AgreedPattern(const GroupObject* g, uint8_t pattern[8], uint8_t* flag, bool fill)
{
    bool any = false, differs = false;
    uint8_t p[8] = {};
    uint8_t f = 0;
    ForEachMember(g, [&](LayoutObject* o) {
        auto* d = dynamic_cast<const DrawingObject*>(o);
        if (!d)
            return;
        // The fill and the pen share this walk; `fill` picks both the pattern and the flag that
        // goes with it.
        const uint8_t* q = fill ? d->fDrawing.fillPattern : d->fDrawing.penPattern;
        const uint8_t qf = fill ? d->fDrawing.filled : d->fDrawing.framed;
        if (!any) {
            any = true;
            std::memcpy(p, q, 8);
            f = qf;
        } else if (std::memcmp(p, q, 8) != 0 || f != qf) {
            differs = true;
        }
    });
    // Without a drawing object the outputs are not written, so the caller has to check the result
    // before using them.
    if (!any)
        return false;
    // When members differ the pattern is still the first member's, and only a flag of 255 shows
    // that it is not shared.
    std::memcpy(pattern, p, 8);
    *flag = differs ? 255 : f;
    return true;
}

} // namespace

bool GroupObject::GetFillPattern(uint8_t pattern[8], uint8_t* flag) const
{
    return AgreedPattern(this, pattern, flag, true);
}

bool GroupObject::GetPenPattern(uint8_t pattern[8], uint8_t* flag) const
{
    return AgreedPattern(this, pattern, flag, false);
}

bool GroupObject::GetPenSize(int16_t* h, int16_t* v) const
{
    bool any = false, differs = false;
    int16_t ph = 0, pv = 0;
    ForEachMember(this, [&](LayoutObject* o) {
        auto* d = dynamic_cast<const DrawingObject*>(o);
        if (!d)
            return;
        int16_t a = 0, b = 0;
        bool hairline = false;
        // The hairline mark is needed for the call but not compared. If either dimension differs
        // between members, both results become -10000.
        d->GetPenSize(&a, &b, &hairline);
        if (!any) {
            any = true;
            ph = a;
            pv = b;
        } else if (a != ph || b != pv) {
            differs = true;
        }
    });
    if (!any)
        return false;
    *h = differs ? int16_t(-10000) : ph;
    *v = differs ? int16_t(-10000) : pv;
    return true;
}

int16_t GroupObject::GetLineWidthItem() const
{
    // The result is 0 when the group has no drawing object and -1 when their items differ.
    const int16_t item = Agreed(this, 0, -1, [](LayoutObject* o, int16_t* v) {
        auto* d = dynamic_cast<const DrawingObject*>(o);
        if (d)
            *v = d->GetLineWidthItem();
        return d != nullptr;
    });
    return item;
}

// ---- Properties

bool GroupObject::SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw)
{
    bool taken = false;
    // The ids from 210 to 215 concern the group's own box and are applied once to the whole; any
    // other id is handed to the members.
    const bool geometry = id >= 210 && id <= 215;
    if (!geometry) {
        fArranging = true;
        for (LayoutObjectIterator it(GetFirstChild(), false, true, true); LayoutObject* o = it.Current(); it.Advance()) {
            bool r = false, d = false;
            if (auto* e = dynamic_cast<EditableObject*>(o)) {
                // The call stands to the left of the ||, so each member still gets the value after
                // an earlier one has accepted it. One acceptance is enough for the group to report
                // success.
                taken = e->SetProperty(id, value, &r, &d) || taken;
            } else if (auto* s = dynamic_cast<SubFormObject*>(o)) {
                taken = s->SetProperty(id, value, &r, &d) || taken;
            } else if (auto* g = dynamic_cast<DrawingObject*>(o)) {
                // The local copy keeps the caller's value as it is for the members that follow.
                LayoutPropertyValue v = value;
                taken = g->SetProperty(id, v, &d) || taken;
            }
            *refreshList = *refreshList || r;
            *redraw = *redraw || d;
        }
        fArranging = false;
        // The box is computed once, after the last member, because fArranging held back the
        // recomputing during the loop.
        RecomputeGroupBounds();
        return taken;
    }
    // The old box is copied so that each case starts from unchanged numbers.
    const TbRect b = fBounds;
    const int32_t v = value.number, w = b.right - b.left, h = b.bottom - b.top;
    TbRect n = b;
    switch (id) {
    // The first two ids move the group and keep its size, the next two move the right or bottom
    // edge, and the last two set the size. From left 10 and right 110, id 210 with 30 gives 30 to
    // 130, 212 with 150 gives 10 to 150, and 214 with 50 gives 10 to 60.
    case 210: n.left = int16_t(v); n.right = int16_t(v + w); break;
    case 211: n.top = int16_t(v); n.bottom = int16_t(v + h); break;
    case 212: if (v <= b.left) return false; n.right = int16_t(v); break;
    case 213: if (v <= b.top) return false; n.bottom = int16_t(v); break;
    case 214: if (v < 1) return false; n.right = int16_t(b.left + v); break;
    default: if (v < 1) return false; n.bottom = int16_t(b.top + v); break;
    }
    if (v < -32000 || v > 32000 || n.right > 32000 || n.bottom > 32000)
        return false;
    // SetBounds fits the children into the new box. The refusals above return before this, so they
    // leave the group and both flags untouched.
    SetBounds(n);
    *refreshList = true;
    *redraw = true;
    return true;
}

void RegisterGroupObject()
{
    // The nothrow form of new returns null when memory runs out, so the reader of the chunk gets a
    // null object instead of an exception.
    RegisterObjectChunk(kGroupChunk, [](LayoutEditor* e) -> LayoutObject* { return new (std::nothrow) GroupObject(e); });
}
