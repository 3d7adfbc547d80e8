/*
 * Finds form objects under a point, measures and moves the selection, and carries a press of the
 * selection tool from start to undo step. SelectionDrag picks its mode at the press, and each Step
 * works out an offset or rectangle, has CMagneticAnchors correct it, then changes the objects.
 * After a resize, CSelectionResizer passes the growth on to the other selected objects. The bounds
 * from before the drag go into a snapshot handle that End gives to an UndoChangeBounds. The
 * selection itself lives in the objects' fSelected flags, which nearly every routine here reads.
 */
#include "design/formeditor/Selection.h"
#include "design/formeditor/FormPictures.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/ObjectKnobs.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Shared by all snapshot builders and by RefreshBoundsSnapshot, so it stays in force until it is
// switched off again.
bool gSnapshotFails = false;

// The ranges are closed, so touching ends count: 0..10 and 10..20 overlap, 0..10 and 11..20 do
// not.
bool Overlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) { return a0 <= b1 && b0 <= a1; }

bool LayerSelectable(const LayoutEditor& e, const LayoutObject* o)
{
    // The range test has to come first because the layer number indexes the table; an object on a
    // layer past the end cannot be picked.
    return o->Layer() < kLayerCount && e.fProperties.layerSelectable[o->Layer()];
}

bool LayerVisible(const LayoutEditor* e, const LayoutObject* o)
{
    // Without an editor there are no layer settings to ask, so each layer below kLayerCount counts
    // as visible.
    return o->Layer() < kLayerCount && (!e || e->fProperties.layerVisible[o->Layer()]);
}

// Calls `f` for every object of the chain, children after their group.
void ForEachDeep(LayoutObject* chain, const std::function<void(LayoutObject*)>& f)
{
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        // The group is reported before its children and the chain runs from back to front, so a
        // callback that overwrites its result ends up with the topmost match. The links are read
        // after the call, so `f` must not unlink or free the object.
        f(o);
        ForEachDeep(o->GetFirstChild(), f);
    }
}

// The selected objects, descending only into groups that are not selected themselves.
void ForEachSelected(LayoutObject* chain, const std::function<void(LayoutObject*)>& f)
{
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        // A selected group is handed over whole and its children are skipped. A child selected
        // along with its group is therefore not visited a second time.
        if (o->fSelected)
            f(o);
        else if (o->GetFirstChild())
            ForEachSelected(o->GetFirstChild(), f);
    }
}

// A growable snapshot buffer: 1,000 bytes to start, 1,000 more each time.
class SnapshotBuilder {
public:
    // A failed start is remembered in fFailed, so callers can append without checking and learn
    // the outcome from Finish.
    SnapshotBuilder() : fHandle(gSnapshotFails ? nullptr : TbHandleNew(1000)), fFailed(fHandle == nullptr) {}
    ~SnapshotBuilder()
    {
        if (fHandle)
            TbHandleDispose(fHandle);
    }
    void Append(const void* bytes, int32_t size)
    {
        if (fFailed)
            return;
        // One step of growth is enough because a single append is at most a pointer or a
        // rectangle. With 8-byte pointers, 125 appends of 8 bytes fill the first 1,000, and the
        // next one grows the handle to 2,000.
        if (fUsed + size > TbHandleGetSize(fHandle)) {
            TbHandleSetSize(fHandle, TbHandleGetSize(fHandle) + 1000);
            // Success is judged by the size the handle really has. Once this fails, later appends
            // do nothing, so a snapshot with a gap in it is never returned.
            if (TbHandleGetSize(fHandle) < fUsed + size) {
                fFailed = true;
                return;
            }
        }
        // The handle is dereferenced only after the resize, since growing it may move the block.
        std::memcpy(*fHandle + fUsed, bytes, size_t(size));
        fUsed += size;
    }
    void AppendBounds(LayoutObject* o)
    {
        // The address of the object is stored, not a copy of it, so a snapshot may be refreshed or
        // restored only while its objects still exist.
        Append(&o, int32_t(sizeof o));
        TbRect r = o->fBounds;
        // Kind 2 keeps a width instead of a place: left 40 and right 100 are stored as 0, 0, 0,
        // 60. RefreshBoundsSnapshot writes the same form and RestoreBounds reads it, so the three
        // must change together.
        if (o->GetSubObjectKind() == 2)
            r = TbRect { 0, 0, 0, int16_t(o->fBounds.right - o->fBounds.left) };
        Append(&r, 8);
    }
    // The handle cut to the bytes used, or null when an append failed.
    Handle Finish()
    {
        // The handle stays with the builder here, and its destructor frees it.
        if (fFailed)
            return nullptr;
        TbHandleSetSize(fHandle, fUsed);
        Handle h = fHandle;
        // Ownership passes to the caller; without this the destructor would dispose of the handle
        // just returned.
        fHandle = nullptr;
        return h;
    }

private:
    // Must stay declared before fFailed, whose initializer reads it.
    Handle fHandle;
    bool fFailed;
    int32_t fUsed = 0;
};

// Has to equal what AppendBounds writes for one object: 16 bytes with 8-byte pointers.
constexpr int32_t kEntrySize = int32_t(sizeof(LayoutObject*)) + 8;

LayoutObject* EntryObject(const uint8_t* entry)
{
    LayoutObject* o;
    // Copied bytewise, so the entry needs no particular alignment inside the handle.
    std::memcpy(&o, entry, sizeof o);
    return o;
}

} // namespace

// A rectangle without height or without width is empty too, so a plain line counts as empty and
// UnionRect leaves it out.
bool IsEmptyRect(const TbRect& r) { return r.bottom <= r.top || r.right <= r.left; }

TbRect UnionRect(const TbRect& a, const TbRect& b)
{
    // An empty operand must not take part in the minimum and maximum, or its corner would stretch
    // the result. When both are empty, `b` comes back as it is.
    if (IsEmptyRect(a))
        return b;
    if (IsEmptyRect(b))
        return a;
    return TbRect { std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                    std::max(a.right, b.right) };
}

void BoundsOf(LayoutObject* chain, bool selectedOnly, TbRect* out)
{
    *out = TbRect { 32767, 32767, 0, 0 };
    // The start value is inside out, so the first object's top and left replace it.
    ForEachDeep(chain, [&](LayoutObject* o) {
        // This skips just the one object; the walk still enters its children, so a selected child
        // of an unselected group counts.
        if (selectedOnly && !o->fSelected)
            return;
        TbRect r;
        o->GetOuterRect(&r);
        out->top = std::min(out->top, r.top);
        out->left = std::min(out->left, r.left);
        out->bottom = std::max(out->bottom, r.bottom);
        out->right = std::max(out->right, r.right);
    });
}

// ---- Redrawing what changed

void RedrawCollector::Add(const LayoutObject* object)
{
    if (!object)
        return;
    TbRect r;
    object->GetOuterRect(&r);
    // fPending, not the rectangle, tells whether this is the first object, because fRect keeps its
    // old value after TakeRect.
    fRect = fPending ? UnionRect(fRect, r) : r;
    fPending = true;
}

bool RedrawCollector::TakeRect(TbRect* out)
{
    if (!fPending)
        return false;
    *out = fRect;
    fPending = false;
    return true;
}

void RedrawCollector::Flush()
{
    TbRect r;
    // TakeRect runs first, so the gathered rectangle is used up even when there is no window to
    // draw in.
    if (!TakeRect(&r) || !fEditor.layoutWindow)
        return;
    const TbRect w = fEditor.FormToWindow(r);
    // The arguments are left, top, width and height. A window rectangle from 100 to 150 across
    // starts at 84 and is 82 wide: 16 more on either side.
    fEditor.layoutWindow->InvalidateRect(w.left - 16, w.top - 16, w.right - w.left + 32, w.bottom - w.top + 32,
                                         kInvalDeferred);
    // The rulers mark the selection's edges: their strips along it too.
    if (const int16_t band = fEditor.rulerWidth; band > 0) {
        fEditor.layoutWindow->InvalidateRect(w.left - 16, 0, w.right - w.left + 32, band, kInvalDeferred);
        fEditor.layoutWindow->InvalidateRect(0, w.top - 16, band, w.bottom - w.top + 32, kInvalDeferred);
    }
}

// ---- The editor's selection

void LayoutEditor::SelectAllSelectable(bool select)
{
    // Walks the top level of the page only; children of groups keep their flags. Objects on layers
    // that cannot be selected end up deselected in both cases.
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        o->fSelected = select && LayerSelectable(*this, o) ? 1 : 0;
}

LayoutObject* LayoutEditor::HitObject(TbPoint p, bool selectedFirst) const
{
    // A selected object wins even when an unselected one covers it, so a press on a partly hidden
    // selection still takes hold of it. This pass looks into groups and keeps the last, topmost
    // match.
    if (selectedFirst) {
        LayoutObject* found = nullptr;
        ForEachDeep(PageFirst(), [&](LayoutObject* o) {
            if (o->fSelected && LayerSelectable(*this, o) && o->HitTest(p))
                found = o;
        });
        if (found)
            return found;
    }
    // From the front to the back, so the first hit is the topmost. Only top-level objects are
    // tried here: a group answers for its children.
    for (LayoutObject* o = PageLast(); o; o = o->GetPrevious())
        if (LayerSelectable(*this, o) && o->HitTest(p))
            return o;
    return nullptr;
}

LayoutObject* LayoutEditor::HitObjectInGroup(TbPoint p) const
{
    LayoutObject* hit = HitObject(p, false);
    // Down through the groups under the point, the last child on top.
    while (hit && hit->IsGroup()) {
        LayoutObject* inner = nullptr;
        for (LayoutObject* c = hit->GetLastChild(); c && !inner; c = c->GetPrevious())
            if (c->HitTest(p))
                inner = c;
        // The point is inside the group but on none of its children, so the group itself is the
        // answer.
        if (!inner)
            break;
        hit = inner;
    }
    return hit;
}

void LayoutEditor::DeselectGroupChildren()
{
    // Clears the descendants at every depth, while the top-level groups keep their own state.
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->IsGroup())
            ForEachDeep(o->GetFirstChild(), [](LayoutObject* c) { c->fSelected = 0; });
}

LayoutObject* LayoutEditor::HitObjectBelowSelection(TbPoint p) const
{
    // Walks from front to back and, once a selected object under the point has been passed,
    // returns the next selectable hit. With A at the back, B selected and C in front, C is
    // skipped, B sets the flags and A is returned.
    bool metSelected = false, passed = false;
    LayoutObject* o = PageLast();
    while (o) {
        if (o->HitTest(p)) {
            if (o->fSelected) {
                metSelected = passed = true;
            } else if (passed && LayerSelectable(*this, o)) {
                return o;
            }
            // The group was tested before its children. If it is selected, the child under the
            // point counts as below it, so the search can step into the group.
            if (o->GetLastChild()) {
                o = o->GetLastChild();
                continue;
            }
        }
        // Out of a group through its owner's predecessor.
        while (o && !o->GetPrevious() && o->GetParent())
            o = o->GetParent();
        // The climb ends at an object with a predecessor or at the top level; a missing
        // predecessor there ends the walk.
        o = o ? o->GetPrevious() : nullptr;
    }
    // Null means a selected object was hit with nothing selectable beneath it. When no selected
    // object was hit, the ordinary topmost search answers.
    return metSelected ? nullptr : HitObject(p, false);
}

int16_t LayoutEditor::HitKnob(TbPoint p, LayoutObject** object) const
{
    int16_t knob = 0;
    if (object)
        *object = nullptr;
    const CObjectResizeKnob* knobs = ResizeKnobs();
    if (!knobs)
        return 0;
    // The walk is not cut short, so where knobs of several selected objects lie over each other,
    // the one visited last wins.
    ForEachDeep(PageFirst(), [&](LayoutObject* o) {
        if (!o->fSelected)
            return;
        if (const int16_t k = knobs->HitTestKnobs(o->fBounds, p)) {
            knob = k;
            if (object)
                *object = o;
        }
    });
    return knob;
}

void LayoutEditor::DeselectObject(LayoutObject* object)
{
    // Null stands for the first selected object on the top level of the page.
    if (!object)
        for (LayoutObject* o = PageFirst(); o && !object; o = o->GetNext())
            if (o->fSelected)
                object = o;
    if (!object)
        return;
    // Only the object's place is drawn again.
    RedrawCollector redraw(*this);
    // The place is recorded before the object changes, and the collector invalidates it in its
    // destructor, after Deselect has run.
    redraw.Add(object);
    object->Deselect(this);
}

void LayoutEditor::DeselectLayer(int16_t layer)
{
    if (layer < 0 || layer >= kLayerCount)
        return;
    RedrawCollector redraw(*this);
    // One collector serves the whole loop, so the window gets a single union instead of one
    // rectangle per object.
    for (LayoutObject* o = PageFirst(); o; o = o->GetNext())
        if (o->fSelected && o->Layer() == layer) {
            redraw.Add(o);
            o->Deselect(this);
        }
}

LayoutObject* LayoutEditor::HitEntryObject(TbPoint p) const
{
    for (LayoutObject* o = PageLast(); o; o = o->GetPrevious())
        if (IsEntryObject(o) && o->HitTest(p))
            return o;
    return nullptr;
}

int32_t LayoutEditor::EntryOrderIndex(const LayoutObject* object) const
{
    int32_t index = 0;
    // The objects the entry order passes through: enterable fields and variables,
    // subforms, list boxes, groups holding one of those.
    auto count = [&](LayoutObject* chain) {
        for (LayoutObject* o = chain; o; o = o->GetNext())
            if (IsInEntryOrder(o)) {
                // Counted before the comparison, so positions start at 1.
                ++index;
                if (o == object)
                    return true;
            }
        return false;
    };
    // The background page's entry objects come first when it shows under this page.
    if ((displayOptions & kDisplayBackgroundPage) && currentPage != 0 && !fPages.pages.empty()
        && count(fPages.pages[0].first))
        return index;
    // The counter carries on from the background page: with two entry objects there, the first one
    // on this page has index 3. An object in neither chain gives -1.
    return count(PageFirst()) ? index : -1;
}

void LayoutEditor::OffsetSelection(int16_t dh, int16_t dv)
{
    ForEachSelected(PageFirst(), [&](LayoutObject* o) { o->Offset(dh, dv); });
}

bool LayoutEditor::FollowMouse(const std::vector<LayoutObject*>& placed, TbPoint where)
{
    // The common top left corner of the placed objects is brought to the mouse, which keeps their
    // distances from each other. With the leftmost edge at 40 and the mouse at 55, all move by 15.
    int16_t top = 32767, left = 32767;
    for (const LayoutObject* o : placed)
        if (o) {
            top = std::min(top, o->fBounds.top);
            left = std::min(left, o->fBounds.left);
        }
    // Still at the start value: the list was empty or held only nulls.
    if (left == 32767)
        return false;
    const TbPoint at = WindowToForm(where);
    const int16_t dh = int16_t(at.h - left), dv = int16_t(at.v - top);
    if (dh == 0 && dv == 0)
        return false;
    for (LayoutObject* o : placed)
        if (o)
            o->Offset(dh, dv);
    return true;
}

// ---- Followers

CSelectionResizer::CSelectionResizer(LayoutObject* excluded) : exclude(excluded) {}
CSelectionResizer::CSelectionResizer(int16_t line, int16_t start) : lineV(line), startV(start) {}
CSelectionResizer::~CSelectionResizer() = default;

TbRect CSelectionResizer::TakeDirtyRect()
{
    const TbRect answer = IsEmptyRect(previousDirty) ? dirty : UnionRect(dirty, previousDirty);
    // Only this step's rectangle is kept, not the union just returned; otherwise the repaired area
    // would grow throughout the drag.
    previousDirty = dirty;
    return answer;
}

void CSelectionResizer::Apply(LayoutObject* o, TbRect r)
{
    if (std::memcmp(&r, &o->fBounds, sizeof r) == 0)
        return;
    // The object may refuse the wanted size. Its top left corner stays and the right and bottom
    // edges follow the size it accepts.
    int16_t width = int16_t(r.right - r.left), height = int16_t(r.bottom - r.top);
    o->ConstrainSize(&width, &height);
    r.right = int16_t(r.left + width);
    r.bottom = int16_t(r.top + height);
    // The constraint may have led back to the present bounds, in which case there is nothing to
    // set or repaint.
    if (std::memcmp(&r, &o->fBounds, sizeof r) == 0)
        return;
    // Must come before SetBounds, while fBounds still holds the old place.
    dirty = UnionRect(dirty, UnionRect(o->fBounds, r));
    o->SetBounds(r);
}

void CSelectionResizer::ResizeFollowers(LayoutObject* chain, const TbRect& oldRect, const TbRect& newRect)
{
    dirty = UnionRect(oldRect, newRect);
    // Growth is measured at the right and bottom edges, so a resize that moved only the left or
    // top edge gives 0 and leaves the followers alone.
    const int16_t growH = int16_t(newRect.right - oldRect.right), growV = int16_t(newRect.bottom - oldRect.bottom);
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        if (!o->fSelected || o == exclude)
            continue;
        TbRect r = o->fBounds;
        // With the old rectangle at 100..200 and growth of 30, a follower at 210..260 moves to
        // 240..290, one at 100..200 widens to 100..230, and those at 120..180 or 50..90 stay.
        // Something beside the object is pushed, something reaching across one of its edges
        // stretches, and something strictly inside is unchanged.
        if (r.right >= oldRect.left) {
            if (r.left > oldRect.right) {
                r.left = int16_t(r.left + growH);
                r.right = int16_t(r.right + growH);
            } else if (r.left <= oldRect.left || r.right >= oldRect.right) {
                r.right = int16_t(r.right + growH);
            }
        }
        // The same rules down the page, decided independently: a follower can be pushed sideways
        // and stretched in height in one step.
        if (r.bottom >= oldRect.top) {
            if (r.top > oldRect.bottom) {
                r.top = int16_t(r.top + growV);
                r.bottom = int16_t(r.bottom + growV);
            } else if (r.top <= oldRect.top || r.bottom >= oldRect.bottom) {
                r.bottom = int16_t(r.bottom + growV);
            }
        }
        Apply(o, r);
    }
}

void CSelectionResizer::ShiftBelowLine(LayoutObject* chain, int16_t currentV)
{
    dirty = kEmptyDirtyRect;
    // The delta is added to the objects' present bounds and startV is not advanced here, so a
    // second call with the same position shifts them again.
    const int16_t delta = int16_t(currentV - startV);
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        if (!o->fSelected || o->fBounds.bottom < lineV)
            continue;
        TbRect r = o->fBounds;
        // With startV 100 and a delta of 12, an object at 80..150 reaches across the start and
        // becomes 80..162, while one at 120..140 moves to 132..152.
        if (r.top < startV) {
            r.bottom = int16_t(r.bottom + delta);
        } else {
            r.top = int16_t(r.top + delta);
            r.bottom = int16_t(r.bottom + delta);
        }
        Apply(o, r);
    }
}

// ---- Magnetic anchors

CMagneticAnchors::CMagneticAnchors(LayoutEditor* e, LayoutObject* source) : baselineSource(source), editor(e)
{
    if (source)
        rect = source->fBounds;
    Reset();
}

CMagneticAnchors::CMagneticAnchors(LayoutEditor* e, const TbRect& r) : rect(r), editor(e) { Reset(); }

CMagneticAnchors::~CMagneticAnchors() = default;

void CMagneticAnchors::Reset()
{
    for (AnchorMatch& a : anchors)
        a.Reset();
    // -1 means that no anchor in that direction asks for a correction.
    bestV = bestH = -1;
}

// Indexes 0 to 3 are positions down the page and 4 to 6 positions across. Match, Choose, ApplySnap
// and ShowGuides all depend on that split.
void CMagneticAnchors::AnchorValues(const TbRect& r, int32_t baseline, int32_t v[7])
{
    v[0] = r.top;
    v[1] = (r.top + r.bottom) / 2;
    v[2] = r.bottom;
    v[3] = baseline;
    v[4] = r.left;
    v[5] = (r.left + r.right) / 2;
    v[6] = r.right;
}

void CMagneticAnchors::AnchorValuesOf(const LayoutObject* o, int32_t v[7])
{
    AnchorValues(o->fBounds, o->TextBaseline(), v);
}

void CMagneticAnchors::Match(int i, const int32_t other[7], const TbRect& o)
{
    // Horizontal centres take no part, so anchor 5 keeps its start delta, which is far outside the
    // reach.
    if (i == 5)
        return;
    // Without this test, two objects lacking a baseline would match exactly at the placeholder
    // value.
    if (i == 3 && (moving[3] == kNoBaseline || other[3] == kNoBaseline))
        return;
    AnchorMatch& a = anchors[i];
    const bool vertical = i <= 3;
    const int32_t m0 = vertical ? rect.left : rect.top, m1 = vertical ? rect.right : rect.bottom;
    const int32_t o0 = vertical ? o.left : o.top, o1 = vertical ? o.right : o.bottom;
    // Positive when the moving rectangle lies past the target; ApplySnap therefore subtracts it.
    const int32_t d = moving[i] - other[i];
    int32_t objectDelta = d;
    // Only a strictly closer target replaces the record, which then starts a new guide. Ties are
    // gathered at the end of the method.
    if (std::abs(d) < std::abs(a.delta)) {
        a.delta = d;
        a.target = uint32_t(other[i]);
        a.extentStart = m0;
        a.extentEnd = m1;
        a.count = 0;
    }
    // The outer edges also keep a neighbour's spacing from its opposite edge.
    int32_t spaced = 0;
    bool spacing = true;
    // A neighbour's bottom at 100 gives the moving top a second target at 120. A top at 118 then
    // has a delta of -2 and is snapped down to 120.
    switch (i) {
    case 0: spaced = o.bottom + kAnchorSpacing; break;
    case 2: spaced = o.top - kAnchorSpacing; break;
    case 4: spaced = o.right + kAnchorSpacing; break;
    case 6: spaced = o.left - kAnchorSpacing; break;
    default: spacing = false;
    }
    // The spans across the edge: a neighbour's spacing counts only beside it.
    const int32_t s0 = vertical ? rect.left : rect.top, s1 = vertical ? rect.right : rect.bottom;
    const int32_t t0 = vertical ? o.left : o.top, t1 = vertical ? o.right : o.bottom;
    if (spacing) {
        const int32_t d2 = moving[i] - spaced;
        if (Overlap(s0, s1, t0, t1)) {
            if (std::abs(d2) < std::abs(objectDelta))
                objectDelta = d2;
            if (std::abs(d2) < std::abs(a.delta)) {
                a.delta = d2;
                a.target = uint32_t(spaced);
                a.extentStart = m0;
                a.extentEnd = m1;
                a.count = 0;
            }
        }
    }
    // Both deltas are measured from the same moving value, so equal signed deltas mean the same
    // line. The guide is lengthened to cover this object as well, and the count includes it;
    // deltas of 3 and -3 are different lines and do not join.
    if (objectDelta == a.delta) {
        a.extentStart = std::min({ a.extentStart, o0, m0 });
        a.extentEnd = std::max({ a.extentEnd, o1, m1 });
        ++a.count;
    }
}

int16_t CMagneticAnchors::Choose(int first, int last)
{
    // The smallest distance within the reach wins, and on a tie the lower index.
    int best = -1;
    for (int i = first; i <= last; ++i)
        if (std::abs(anchors[i].delta) <= kAnchorReach && (best < 0 || std::abs(anchors[i].delta) < std::abs(anchors[best].delta)))
            best = i;
    if (best < 0)
        return -1;
    // Moving by the chosen delta lines up each anchor that shares it, so all of those get a guide.
    for (int i = first; i <= last; ++i)
        if (anchors[i].delta == anchors[best].delta)
            anchors[i].shown = 1;
    // An exact alignment is marked as shown but returns -1, since there is nothing left to move.
    return anchors[best].delta == 0 ? int16_t(-1) : int16_t(best);
}

// False does not mean that there are no guides: an anchor already in line is shown without asking
// for a snap. Callers must draw the guides whatever the answer.
bool CMagneticAnchors::Compute(LayoutObject* chainA, LayoutObject* chainB, int32_t mask)
{
    Reset();
    AnchorValues(rect, baselineSource ? baselineSource->TextBaseline() : kNoBaseline, moving);
    // A chain passed twice is walked once, so its matches are not counted double; when the first
    // is null the second takes its place.
    LayoutObject* chains[2] = { chainA ? chainA : chainB, chainA && chainB != chainA ? chainB : nullptr };
    for (LayoutObject* chain : chains)
        for (LayoutObject* o = chain; o; o = o->GetNext()) {
            // Selected objects travel with the drag and would match themselves.
            if (o->fSelected || !LayerVisible(editor, o))
                continue;
            int32_t other[7];
            AnchorValuesOf(o, other);
            for (int i = 0; i < 7; ++i)
                if (mask & (1 << i))
                    Match(i, other, o->fBounds);
        }
    bestV = Choose(0, 3);
    bestH = Choose(4, 6);
    return bestV != -1 || bestH != -1;
}

bool CMagneticAnchors::ComputeForOffset(const TbRect& start, int16_t dh, int16_t dv, LayoutObject* chainA,
                                        LayoutObject* chainB)
{
    rect = TbRect { int16_t(start.top + dv), int16_t(start.left + dh), int16_t(start.bottom + dv),
                    int16_t(start.right + dh) };
    return Compute(chainA, chainB, kAllAnchors);
}

bool CMagneticAnchors::ComputeForCorner(TbPoint fixed, TbPoint movingCorner, LayoutObject* chainA, LayoutObject* chainB)
{
    rect = TbRect { std::min(fixed.v, movingCorner.v), std::min(fixed.h, movingCorner.h),
                    std::max(fixed.v, movingCorner.v), std::max(fixed.h, movingCorner.h) };
    // Moving down and to the right of the fixed corner gives bits 6 and 2, mask 68: the right and
    // bottom edges. The edges at the fixed corner must not ask for a snap, as they cannot move.
    const int32_t mask = (movingCorner.h > fixed.h ? 1 << 6 : 1 << 4) | (movingCorner.v > fixed.v ? 1 << 2 : 1 << 0);
    return Compute(chainA, chainB, mask);
}

void CMagneticAnchors::ApplySnap(TbPoint* p) const
{
    // Only a difference is subtracted, so this works for an offset as well as for a position: 203
    // with a delta of 3 becomes 200.
    if (bestH >= 4 && bestH <= 6)
        p->h = int16_t(p->h - anchors[bestH].delta);
    if (bestV >= 0 && bestV <= 3)
        p->v = int16_t(p->v - anchors[bestV].delta);
}

// ---- Bounds snapshots

void SetSnapshotAllocationFails(bool fails) { gSnapshotFails = fails; }

Handle SnapshotSelectionBounds(LayoutEditor& e)
{
    // With nothing selected the result is a handle of size 0, not null; restoring it does nothing.
    SnapshotBuilder b;
    ForEachDeep(e.PageFirst(), [&](LayoutObject* o) {
        if (o->fSelected)
            b.AppendBounds(o);
    });
    return b.Finish();
}

Handle SnapshotChainBounds(LayoutObject* chain)
{
    SnapshotBuilder b;
    for (LayoutObject* o = chain; o; o = o->GetNext())
        b.AppendBounds(o);
    return b.Finish();
}

Handle SnapshotAllBounds(LayoutEditor& e)
{
    SnapshotBuilder b;
    // The chains below are read from fPages, not through PageFirst, so the current page has to be
    // stored there first.
    e.StoreCurrentPage();
    // The counter is signed so that the loop can end below 0; with no pages it does not run.
    for (int32_t page = int32_t(e.fPages.pages.size()) - 1; page >= 0; --page)
        ForEachDeep(e.fPages.pages[size_t(page)].first, [&](LayoutObject* o) { b.AppendBounds(o); });
    return b.Finish();
}

Handle RefreshBoundsSnapshot(Handle snapshot)
{
    if (!snapshot || gSnapshotFails)
        return nullptr;
    const int32_t size = TbHandleGetSize(snapshot);
    Handle copy = TbHandleNew(size);
    if (!copy)
        return nullptr;
    // Brings over the object pointers in their order; the loop then overwrites just the
    // rectangles.
    std::memcpy(*copy, *snapshot, size_t(size));
    for (int32_t at = 0; at + kEntrySize <= size; at += kEntrySize) {
        LayoutObject* o = EntryObject(reinterpret_cast<uint8_t*>(*copy) + at);
        TbRect r = o->fBounds;
        if (o->GetSubObjectKind() == 2)
            r = TbRect { 0, 0, 0, int16_t(o->fBounds.right - o->fBounds.left) };
        std::memcpy(*copy + at + sizeof o, &r, 8);
    }
    return copy;
}

void RestoreBounds(Handle snapshot)
{
    if (!snapshot)
        return;
    const int32_t size = TbHandleGetSize(snapshot);
    for (int32_t at = 0; at + kEntrySize <= size; at += kEntrySize) {
        LayoutObject* o = EntryObject(reinterpret_cast<uint8_t*>(*snapshot) + at);
        TbRect r;
        std::memcpy(&r, *snapshot + at + sizeof o, 8);
        // The stored width is applied at the object's present left edge: a width of 60 with left
        // now at 70 gives right 130. Top, left and bottom stay as they are now.
        if (o->GetSubObjectKind() == 2)
            r = TbRect { o->fBounds.top, o->fBounds.left, o->fBounds.bottom, int16_t(o->fBounds.left + r.right) };
        o->SetBounds(r);
    }
}

UndoChangeBounds::UndoChangeBounds(Handle snapshot) : fSnapshot(snapshot) {}

UndoChangeBounds::~UndoChangeBounds()
{
    if (fSnapshot)
        TbHandleDispose(fSnapshot);
}

UndoCmd* UndoChangeBounds::Apply(LayoutEditor& editor, bool makeInverse)
{
    UndoCmd* inverse = nullptr;
    if (makeInverse)
        if (Handle now = RefreshBoundsSnapshot(fSnapshot)) {
            inverse = new (std::nothrow) UndoChangeBounds(now);
            // No command took the handle over, so it has to be freed here.
            if (!inverse)
                TbHandleDispose(now);
        }
    RestoreBounds(fSnapshot);
    editor.InvalidateArea();
    return inverse;
}

// ---- The selection tool's drag

namespace {

// The rectangle with the knob's edges at the point, the other edges kept.
TbRect ResizedRect(const TbRect& r, int16_t knob, TbPoint p)
{
    TbRect n = r;
    // Odd and even corner knobs are left and right; 5 to 8 are the middles of the left, right, top
    // and bottom edges, which move one coordinate each.
    switch (knob) {
    case 1: n.top = p.v; n.left = p.h; break;
    case 2: n.top = p.v; n.right = p.h; break;
    case 3: n.bottom = p.v; n.left = p.h; break;
    case 4: n.bottom = p.v; n.right = p.h; break;
    case 5: n.left = p.h; break;
    case 6: n.right = p.h; break;
    case 7: n.top = p.v; break;
    case 8: n.bottom = p.v; break;
    default: break;
    }
    // Dragging an edge across its opposite turns the rectangle over instead of making it negative:
    // the right edge of 100..200 pulled to 80 gives 80..100.
    if (n.right < n.left)
        std::swap(n.left, n.right);
    if (n.bottom < n.top)
        std::swap(n.top, n.bottom);
    return n;
}

// The corner (or edge middle) opposite the knob, which stays.
TbPoint FixedCorner(const TbRect& r, int16_t knob)
{
    // Together with KnobCorner this always names two diagonal corners, for edge knobs too, so
    // ComputeForCorner can rebuild the full rectangle from them.
    switch (knob) {
    case 1: return { r.bottom, r.right };
    case 2: return { r.bottom, r.left };
    case 3: return { r.top, r.right };
    case 5: return { r.top, r.right };
    case 7: return { r.bottom, r.left };
    default: return { r.top, r.left };
    }
}

TbPoint KnobCorner(const TbRect& r, int16_t knob)
{
    switch (knob) {
    case 1: return { r.top, r.left };
    case 2: return { r.top, r.right };
    case 3: return { r.bottom, r.left };
    case 5: return { r.bottom, r.left };
    case 7: return { r.top, r.right };
    default: return { r.bottom, r.right };
    }
}

// The guides of the shown anchors as lines (a rectangle of no height or no width).
void ShowGuides(LayoutEditor& e, const CMagneticAnchors& a)
{
    e.guideLines.clear();
    for (int i = 0; i < 7; ++i) {
        const AnchorMatch& m = a.anchors[i];
        if (!m.shown)
            continue;
        // The target is held unsigned; going back through int32_t restores a negative coordinate.
        const int16_t at = int16_t(int32_t(m.target));
        if (i <= 3)
            e.guideLines.push_back(TbRect { at, int16_t(m.extentStart), at, int16_t(m.extentEnd) });
        else
            e.guideLines.push_back(TbRect { int16_t(m.extentStart), at, int16_t(m.extentEnd), at });
    }
}

LayoutObject* BackgroundChain(LayoutEditor& e)
{
    // On page 0 the background objects are the page itself, which the caller already passes as the
    // first chain.
    return e.currentPage > 0 && !e.fPages.pages.empty() ? e.fPages.pages[0].first : nullptr;
}

} // namespace

SelectionDrag::SelectionDrag(LayoutEditor& editor, TbPoint start, bool shift)
    : fEditor(editor), fStart(start), fLast(start), fShift(shift)
{
    LayoutObject* knobObject = nullptr;
    // With Shift the knobs are ignored, so the press always changes the selection.
    const int16_t knob = shift ? int16_t(0) : editor.HitKnob(start, &knobObject);
    if (knob != 0 && knobObject && knobObject->fSelected) {
        fMode = editor.editable ? kResize : kNone;
        fObject = knobObject;
        fKnob = knob;
        fStartRect = knobObject->fBounds;
    } else if (LayoutObject* hit = editor.HitObject(start, true)) {
        if (shift) {
            // Shift toggles the one object and leaves the rest of the selection alone.
            Select(hit, !hit->fSelected);
        } else if (!hit->fSelected) {
            // Reached only for an unselected object; pressing one that is already selected keeps
            // the others, so several can be dragged together.
            editor.SelectAllSelectable(false);
            Select(hit, true);
        }
        fObject = hit;
        // A Shift press that has just taken the object out of the selection must not start a move.
        fMode = hit->fSelected && editor.editable ? kMove : kNone;
    } else {
        if (!shift)
            editor.SelectAllSelectable(false);
        fMode = kMarquee;
        editor.dragMarquee = TbRect { start.v, start.h, start.v, start.h };
    }
    if (fMode == kMove || fMode == kResize) {
        // Taken after the selection is settled and before anything moves, because the offsets in
        // Step are measured from these bounds.
        BoundsOf(editor.PageFirst(), true, &fStartBounds);
        // Out of memory: the drag still happens, with nothing to undo it.
        fSnapshot = SnapshotSelectionBounds(editor);
    }
    editor.InvalidateArea();
}

SelectionDrag::~SelectionDrag()
{
    // Still set only if End did not pass it to an undo command.
    if (fSnapshot)
        TbHandleDispose(fSnapshot);
    fEditor.guideLines.clear();
    fEditor.dragMarquee = kEmptyDirtyRect;
}

void SelectionDrag::Select(LayoutObject* object, bool on)
{
    object->fSelected = on ? 1 : 0;
}

void SelectionDrag::Step(TbPoint p)
{
    // Also lets End repeat the last point without doing the work twice.
    if (p.h == fLast.h && p.v == fLast.v)
        return;
    fLast = p;
    LayoutEditor& e = fEditor;
    switch (fMode) {
    case kMove: {
        // Measured from the press, not from the last step, so earlier snaps do not add up.
        int16_t dh = int16_t(p.h - fStart.h), dv = int16_t(p.v - fStart.v);
        CMagneticAnchors anchors(&e, fObject);
        if (anchors.ComputeForOffset(fStartBounds, dh, dv, e.PageFirst(), BackgroundChain(e))) {
            TbPoint snapped { dv, dh };
            anchors.ApplySnap(&snapped);
            dh = snapped.h;
            dv = snapped.v;
        }
        ShowGuides(e, anchors);
        TbRect now;
        BoundsOf(e.PageFirst(), true, &now);
        // The objects have already moved in earlier steps, so only the remainder is applied: start
        // 50, offset 12 and a present left of 57 leave a step of 5.
        const int16_t stepH = int16_t(fStartBounds.left + dh - now.left), stepV = int16_t(fStartBounds.top + dv - now.top);
        if (stepH != 0 || stepV != 0) {
            e.OffsetSelection(stepH, stepV);
            fChanged = true;
        }
        break;
    }
    case kResize: {
        const TbPoint fixed = FixedCorner(fStartRect, fKnob);
        TbPoint moving = KnobCorner(ResizedRect(fStartRect, fKnob, p), fKnob);
        // Edges the knob does not move stay where they are.
        if (fKnob == 5 || fKnob == 6)
            moving.v = KnobCorner(fStartRect, fKnob).v;
        if (fKnob == 7 || fKnob == 8)
            moving.h = KnobCorner(fStartRect, fKnob).h;
        CMagneticAnchors anchors(&e, fStartRect);
        if (anchors.ComputeForCorner(fixed, moving, e.PageFirst(), BackgroundChain(e))) {
            // The deltas were found for the corner but are applied to the mouse point. For an edge
            // knob the other coordinate may shift too, which ResizedRect ignores.
            TbPoint snapped = p;
            anchors.ApplySnap(&snapped);
            p = snapped;
        }
        ShowGuides(e, anchors);
        // The bounds of the last step, not of the press, because the followers have already taken
        // the earlier growth. A right edge going 200, 210, 225 passes on 10 and then 15.
        const TbRect oldRect = fObject->fBounds;
        TbRect r = ResizedRect(fStartRect, fKnob, p);
        int16_t width = int16_t(r.right - r.left), height = int16_t(r.bottom - r.top);
        fObject->ConstrainSize(&width, &height);
        r.right = int16_t(r.left + width);
        r.bottom = int16_t(r.top + height);
        if (std::memcmp(&r, &oldRect, sizeof r) != 0) {
            fObject->SetBounds(r);
            CSelectionResizer followers(fObject);
            followers.ResizeFollowers(e.PageFirst(), oldRect, r);
            fChanged = true;
        }
        break;
    }
    case kMarquee:
        // Sorted, so that a marquee drawn up or to the left is a proper rectangle too.
        e.dragMarquee = TbRect { std::min(fStart.v, p.v), std::min(fStart.h, p.h), std::max(fStart.v, p.v),
                                 std::max(fStart.h, p.h) };
        break;
    case kNone: break;
    }
    e.InvalidateArea();
}

void SelectionDrag::End(TbPoint p)
{
    // The release point may differ from the last one seen, so it is applied before the result is
    // recorded.
    Step(p);
    LayoutEditor& e = fEditor;
    if (fMode == kMarquee) {
        const TbRect m = e.dragMarquee;
        // A click without a drag leaves the marquee empty and selects nothing. Otherwise the
        // objects are added to what is selected; without Shift the top-level selection was cleared
        // at the press.
        if (!IsEmptyRect(m))
            for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
                if (o->Layer() < kLayerCount && e.fProperties.layerSelectable[o->Layer()] && o->Intersects(m))
                    o->fSelected = 1;
    }
    if (fChanged) {
        // One step for the whole drag: the rectangles from before it.
        if (fSnapshot) {
            e.Undo().BeginGroup(fMode == kResize ? kResizeUndoAction : kMoveUndoAction);
            e.Undo().AddCommand(new UndoChangeBounds(fSnapshot));
            // The command now owns the handle; leaving it set would make the destructor free it a
            // second time.
            fSnapshot = nullptr;
        }
        // The form counts as changed even when no snapshot could be made and the drag cannot be
        // undone.
        e.modified = true;
        ++e.changeCount;
    }
    e.guideLines.clear();
    e.dragMarquee = kEmptyDirtyRect;
    fMode = kNone;
    e.InvalidateArea();
    e.UpdateEditMenuItems();
}
