/*
 * Creates, numbers, moves, arranges and releases a document's chart objects. An object is a handle
 * holding a common header, its kind's fields and an optional extra block; doc.objects lists the
 * top-level ones from back to front, and groups hold lists of their own. The selected bit in the
 * flags is the source, and doc.selection is a group that ChartRebuildSelection derives from it.
 * Arranging commands hand over undo data and carry the new order into the edition lists as well.
 * Pointers into a handle are fetched again after calls that may move its block.
 */
#include "plugins/chart/ChartObjects.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartEditions.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartPictureObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartUtilities.h"
#include "plugins/services/ChartAreaServices.h"
#include "toolbox/Ports.h"
#include "toolbox/Fixed.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int32_t kHeaderSize = int32_t(sizeof(ChartObject));

Handle ListOf(int32_t value) { return ChartHandleOf(value); }

// A snapshot of the list, so callers may dispose of objects or rewrite the list while they walk
// it.
std::vector<Handle> Entries(Handle list)
{
    std::vector<Handle> out;
    const int16_t n = ChartHandleListCount(list);
    for (int16_t i = 1; i <= n; ++i)
        out.push_back(ChartHandleListEntry(list, i));
    return out;
}

// The list's entries replaced (the count may change); false when it cannot grow.
bool SetEntries(Handle list, const std::vector<Handle>& entries)
{
    if (ChartResizeObjectList(list, int32_t(entries.size())) != 0)
        return false;
    for (size_t i = 0; i < entries.size(); ++i)
        ChartSetHandleListEntry(list, int16_t(i + 1), entries[i]);
    return true;
}

bool IsSelected(Handle object)
{
    const ChartObject* o = ChartObjectOf(object);
    return o != nullptr && (o->flags & kChartFlagSelected) != 0;
}

// A group takes its number before its members: with the counter at 10, a group of two becomes 11
// and its members 12 and 13.
void Number(ChartDocument& doc, Handle object)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    o->id = ++doc.settings.idCounter;
    if (o->kind == kChartObjGroup)
        for (Handle member : Entries(ListOf(ChartObjectAs<ChartGroupObject>(object)->members)))
            Number(doc, member);
}

// Undo data of an arranging command: a copy of the list, the selection bits saved.
void BeginArranging(ChartDocument& doc, int16_t kind, Handle copy)
{
    ChartDocumentHooks& hooks = TheChartDocumentHooks();
    if (hooks.EndPendingEdit != nullptr)
        hooks.EndPendingEdit(doc);
    for (Handle object : Entries(ListOf(doc.objects)))
        if (ChartObject* o = ChartObjectOf(object))
            o->flags = uint16_t((o->flags & ~kChartFlagSavedSelected) |
                                ((o->flags & kChartFlagSelected) != 0 ? kChartFlagSavedSelected : 0));
    if (hooks.RecordUndo != nullptr)
        hooks.RecordUndo(doc, kind, copy);
    else
        ChartDisposeHandle(copy);
}

// Copies the list of handles, not the objects they refer to. Null when the copy fails, also when
// the handle comes back unchanged.
Handle CopyOfList(Handle list)
{
    Handle copy = list;
    if (ChartDuplicateHandle(&copy) != 0 || copy == list)
        return nullptr;
    return copy;
}

void RedrawSelection(ChartDocument& doc)
{
    if (TheChartDocumentHooks().RedrawSelection != nullptr)
        TheChartDocumentHooks().RedrawSelection(doc);
}

// Maps a value from the span [a0, a1] onto [b0, b1].
int32_t MapSpan(int32_t value, int32_t a0, int32_t a1, int32_t b0, int32_t b1)
{
    // An empty span has no scale, so the distance from its start is kept. Otherwise 150 in 100 to
    // 200 mapped onto 0 to 400 gives 0 + 50 * 400 / 100 = 200, with the product formed in 64 bits
    // because it can pass the 32-bit range.
    if (a1 == a0)
        return b0 + (value - a0);
    return int32_t(b0 + (int64_t(value) - a0) * (int64_t(b1) - b0) / (int64_t(a1) - a0));
}

ChartDocPoint MapPoint(ChartDocPoint p, const ChartDocRect& from, const ChartDocRect& to)
{
    return ChartDocPoint { MapSpan(p.v, from.bottom, from.top, to.bottom, to.top),
                           MapSpan(p.h, from.left, from.right, to.left, to.right) };
}

void MapObject(ChartDocument& doc, Handle object, const ChartDocRect& from, const ChartDocRect& to);

// Carries an object's geometry from one rectangle to another. Members of a group are mapped with
// the same two rectangles as the group itself, so they keep their places in it. Kinds without a
// case get new bounds alone.
void MapObject(ChartDocument& doc, Handle object, const ChartDocRect& from, const ChartDocRect& to)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    const ChartDocPoint tl = MapPoint(ChartDocPoint { o->bounds.top, o->bounds.left }, from, to);
    const ChartDocPoint br = MapPoint(ChartDocPoint { o->bounds.bottom, o->bounds.right }, from, to);
    switch (o->kind) {
    case kChartObjPolygon: {
        Handle points = ChartHandleOf(ChartObjectAs<ChartPolygonObject>(object)->points);
        for (int16_t i = 1; i <= ChartPointCount(points); ++i)
            *ChartPointAt(points, i) = MapPoint(*ChartPointAt(points, i), from, to);
        break;
    }
    case kChartObjArc: {
        auto* a = ChartObjectAs<ChartArcObject>(object);
        const ChartDocPoint c = MapPoint(a->centre, from, to);
        // The radii are lengths, so a point at their distance is mapped instead and measured from
        // the new centre: at double scale from 0, centre 100 and radius 20 give 200 and 240, a
        // radius of 40. The absolute value covers a mirrored target.
        const ChartDocPoint edge = MapPoint(ChartDocPoint { a->centre.v + a->radiusV, a->centre.h + a->radiusH }, from, to);
        a->centre = c;
        a->radiusV = std::abs(edge.v - c.v);
        a->radiusH = std::abs(edge.h - c.h);
        break;
    }
    case kChartObjLine: {
        auto* l = ChartObjectAs<ChartLineObject>(object);
        l->first = MapPoint(l->first, from, to);
        l->second = MapPoint(l->second, from, to);
        break;
    }
    case kChartObjGroup:
        for (Handle member : Entries(ListOf(ChartObjectAs<ChartGroupObject>(object)->members)))
            MapObject(doc, member, from, to);
        break;
    default: break;
    }
    // Looked up again after the work on points and members. The corners are sorted because a
    // mirrored target swaps them; top is the larger vertical value.
    o = ChartObjectOf(object);
    o->bounds = ChartDocRect { std::max(tl.v, br.v), std::min(tl.h, br.h), std::min(tl.v, br.v), std::max(tl.h, br.h) };
    o->flags |= kChartFlagChanged;
}

// Members store absolute coordinates, so a group's move goes down to each of them. A positive dv
// moves up, since top is larger than bottom.
void MoveObject(Handle object, int32_t dh, int32_t dv)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    o->bounds.left += dh;
    o->bounds.right += dh;
    o->bounds.top += dv;
    o->bounds.bottom += dv;
    o->flags |= kChartFlagChanged;
    switch (o->kind) {
    case kChartObjPolygon: ChartOffsetPoints(ChartHandleOf(ChartObjectAs<ChartPolygonObject>(object)->points), dh, dv); break;
    case kChartObjArc: {
        auto* a = ChartObjectAs<ChartArcObject>(object);
        a->centre.h += dh;
        a->centre.v += dv;
        break;
    }
    case kChartObjLine: {
        auto* l = ChartObjectAs<ChartLineObject>(object);
        l->first.h += dh;
        l->first.v += dv;
        l->second.h += dh;
        l->second.v += dv;
        break;
    }
    case kChartObjGroup:
        for (Handle member : Entries(ListOf(ChartObjectAs<ChartGroupObject>(object)->members)))
            MoveObject(member, dh, dv);
        break;
    default: break;
    }
}

// The bounds of a list of objects (false when it holds none).
bool BoundsOf(const std::vector<Handle>& objects, ChartDocRect* out)
{
    bool any = false;
    for (Handle h : objects)
        if (const ChartObject* o = ChartObjectOf(h)) {
            if (!any)
                *out = o->bounds;
            else
                ChartUnionDocRect(*out, o->bounds, out);
            any = true;
        }
    return any;
}

} // namespace

// The fixed size of each kind, which is also the offset where the extra block starts. An unknown
// kind gives 0, which ChartNewObject turns into paramErr.
int32_t ChartObjectKindSize(int32_t kind)
{
    static constexpr int32_t kSizes[10] = { 0, 76, 62, 34, 98, 64, 64, 80, 64, 34 };
    return kind >= 1 && kind <= 9 ? kSizes[kind] : 0;
}

// The gate to a record: the handle must be valid, hold a block and be long enough for the header
// and its kind's fields. The pointer refers into the block, so it has to be fetched again after
// anything that may resize or move it.
ChartObject* ChartObjectOf(Handle object)
{
    if (!ChartIsValidHandle(object) || *object == nullptr || TbHandleGetSize(object) < kHeaderSize)
        return nullptr;
    auto* o = reinterpret_cast<ChartObject*>(*object);
    // A record shorter than its kind's fields is read as its header only.
    if (TbHandleGetSize(object) < ChartObjectKindSize(o->kind))
        return nullptr;
    return o;
}

// Makes a record that is in no list yet and has been given no number; ChartAddObject does both.
// The output stays null on failure.
OSErr ChartNewObject(ChartDocument& doc, int32_t kind, Handle* object)
{
    *object = nullptr;
    const int32_t size = ChartObjectKindSize(kind);
    if (size == 0)
        return paramErr;
    Handle h = ChartNewHandle(size);
    if (h == nullptr) {
        const OSErr e = TbMemErrorGet();
        return e != 0 ? e : OSErr(memFullErr);
    }
    auto* o = reinterpret_cast<ChartObject*>(*h);
    o->kind = uint8_t(kind);
    o->creationDefault = doc.settings.creationDefault;
    *object = h;
    return 0;
}

// Makes the document's list on first use. On an error the object is not disposed of here and stays
// with the caller.
OSErr ChartAddObject(ChartDocument& doc, Handle object)
{
    if (ChartObjectOf(object) == nullptr)
        return paramErr;
    Handle list = ListOf(doc.objects);
    if (!ChartIsValidHandle(list)) {
        list = nullptr;
        if (const OSErr e = ChartNewHandleList(0, &list); e != 0)
            return e;
        doc.objects = ChartHandleValue(list);
    }
    if (const OSErr e = ChartAppendToHandleList(object, list); e != 0)
        return e;
    // Numbered after the append has worked, so a failed one uses up no ids.
    Number(doc, object);
    return 0;
}

// Some kinds take the rectangle as it is; those with points or members of their own have that
// geometry scaled from the old bounds to the new. For text the bottom may then move to fit the
// laid-out text.
void ChartSetObjectBounds(ChartDocument& doc, const ChartDocRect& rect, Handle object)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    switch (o->kind) {
    case kChartObjText:
        o->bounds = rect;
        ChartDropRotationCache(object);
        ChartRecalcObjectBounds(doc, object);
        break;
    case kChartObjPicture:
    case kChartObjImage:
        o->bounds = rect;
        // The rotated image is made again at the new size.
        ChartDropRotationCache(object);
        break;
    case kChartObjChart:
    case kChartObjRect: o->bounds = rect; break;
    default: {
        const ChartDocRect from = o->bounds;
        MapObject(doc, object, from, rect);
        ChartObjectOf(object)->bounds = rect;
        break;
    }
    }
    if ((o = ChartObjectOf(object)) != nullptr)
        o->flags |= kChartFlagChanged;
}

void ChartRecalcObjectBounds(ChartDocument& doc, Handle object)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || o->kind != kChartObjText || (o->flags & kChartFlagFixedHeight) != 0)
        return;
    // The height follows the laid-out text, which the text objects measure.
    if (TheChartDocumentHooks().TextHeight == nullptr)
        return;
    // The hook answers in pixels. Vertical coordinates grow upwards, so the bottom is the top
    // minus the converted height; zero or less leaves the bounds alone.
    const int32_t height = TheChartDocumentHooks().TextHeight(doc, object);
    o = ChartObjectOf(object);
    if (o != nullptr && height > 0)
        o->bounds.bottom = o->bounds.top - ChartPixelsToDocLarge(doc, height);
}

// Runs an operation on one object and has the area it uncovers repainted. The old window rectangle
// is taken before the operation, because afterwards the old bounds are gone, and the object is
// looked up again, since the operation may have changed its record.
void ChartChangeObject(ChartDocument& doc, Handle object, ChartObjectOperation operation, void* context)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    // Drawing stays inside the document's drawing rectangle meanwhile.
    TbRgnHandle oldClip = TbRegionNew();
    TbRgnHandle within = TbRegionNew();
    TbClipGetRegion(oldClip);
    TbRegionSetRect(within, doc.drawRect);
    TbRegionIntersect(oldClip, within, within);
    TbClipSetRegion(within);
    TbRect before = ChartDocToWindowRect(doc, o->bounds);
    TbRectInset(&before, -5, -5);
    if (operation != nullptr)
        operation(doc, object, context);
    ChartRecalcObjectBounds(doc, object);
    if ((o = ChartObjectOf(object)) != nullptr) {
        TbRect after = ChartDocToWindowRect(doc, o->bounds);
        TbRectInset(&after, -5, -5);
        RedrawSelection(doc);
        // What the object no longer covers below its new bottom is repainted.
        if (after.bottom < before.bottom && doc.port != nullptr) {
            // Window coordinates grow downwards: old and new bottoms of 205 and 185 give the rows
            // 185 to 205 over the old width.
            const TbRect strip { after.bottom, before.left, before.bottom, before.right };
            TheChartAreaServices().InvalidateRectInPort(0, doc.port, strip);
        }
    }
    TbClipSetRegion(oldClip);
    TbRegionDispose(oldClip);
    TbRegionDispose(within);
}

void ChartMoveObjects(ChartDocument&, int32_t dh, int32_t dv, Handle list)
{
    for (Handle object : Entries(list))
        MoveObject(object, dh, dv);
}

// Parts go before the record, because their handles are stored in it. This and
// ChartDisposeObjectList call each other, so a group takes its members with it at any depth. A
// handle without a readable record skips the parts and goes straight to the final disposal.
void ChartDisposeObject(ChartDocument& doc, Handle* object)
{
    ChartObject* o = ChartObjectOf(*object);
    if (o != nullptr) {
        switch (o->kind) {
        case kChartObjText: ChartDisposeTextParts(doc, *object); break;
        case kChartObjPicture:
            ChartDropRotationCache(*object);
            ChartDisposeHandle(ChartHandleOf(ChartObjectAs<ChartPictureObject>(*object)->picture));
            break;
        case kChartObjChart: ChartDisposeChartOfObject(doc, *object); break;
        case kChartObjPolygon: ChartDisposeHandle(ChartHandleOf(ChartObjectAs<ChartPolygonObject>(*object)->points)); break;
        case kChartObjImage: {
            ChartDropRotationCache(*object);
            // The image descriptor begins with the image's handle.
            int32_t image = 0;
            // The four bytes of the handle sit at offset 52, so the record must reach 56 before
            // they can be read; otherwise the value stays 0.
            if (TbHandleGetSize(*object) >= 56)
                std::memcpy(&image, reinterpret_cast<uint8_t*>(**object) + 52, 4);
            ChartDisposeHandle(ChartHandleOf(image));
            break;
        }
        case kChartObjGroup: {
            Handle members = ChartHandleOf(ChartObjectAs<ChartGroupObject>(*object)->members);
            ChartDisposeObjectList(doc, &members);
            break;
        }
        default: break;
        }
    }
    ChartDisposeHandle(*object);
    *object = nullptr;
}

void ChartDisposeObjectList(ChartDocument& doc, Handle* list)
{
    if (!ChartIsValidHandle(*list)) {
        *list = nullptr;
        return;
    }
    for (Handle object : Entries(*list))
        ChartDisposeObject(doc, &object);
    ChartDisposeHandle(*list);
    *list = nullptr;
}

// With toFront false the selection goes to the back. The last entry is in front: with A and C
// selected, A B C becomes B A C to the front and A C B to the back. When no neighbours are out of
// order it returns false and records no undo.
bool ChartBringToFront(ChartDocument& doc, bool toFront)
{
    Handle list = ListOf(doc.objects);
    std::vector<Handle> all = Entries(list);
    // Nothing to do when no unselected object lies on the far side of a selected one.
    bool needed = false;
    for (size_t i = 0; i + 1 < all.size(); ++i)
        if (toFront ? (IsSelected(all[i]) && !IsSelected(all[i + 1])) : (!IsSelected(all[i]) && IsSelected(all[i + 1])))
            needed = true;
    if (!needed)
        return false;
    BeginArranging(doc, kChartUndoToFront, CopyOfList(list));
    // Splits the list into selected and others and joins them again, keeping the order within each
    // part; the result tells whether the order changed.
    auto arrange = [toFront](std::vector<Handle>& v) {
        std::vector<Handle> selected, others;
        for (Handle h : v)
            (IsSelected(h) ? selected : others).push_back(h);
        std::vector<Handle> order = toFront ? others : selected;
        const std::vector<Handle>& tail = toFront ? selected : others;
        order.insert(order.end(), tail.begin(), tail.end());
        const bool changed = order != v;
        v = std::move(order);
        return changed;
    };
    arrange(all);
    SetEntries(list, all);
    ChartRewriteEditionLists(doc, [&](std::vector<Handle>& members) { return members.size() > 1 && arrange(members); });
    doc.changeMask |= 0x0001;
    RedrawSelection(doc);
    return true;
}

bool ChartBringForward(ChartDocument& doc, bool forward)
{
    Handle list = ListOf(doc.objects);
    std::vector<Handle> all = Entries(list);
    auto pass = [&](std::vector<Handle>& v) {
        bool moved = false;
        if (forward) {
            // Walks from the front end backwards, so an object just moved is not met again: with A
            // selected, A B C ends as B A C. Walking the other way would carry A to the very end.
            for (size_t i = v.size(); i-- > 1;)
                if (IsSelected(v[i - 1]) && !IsSelected(v[i])) {
                    std::swap(v[i - 1], v[i]);
                    moved = true;
                }
        } else {
            for (size_t i = 0; i + 1 < v.size(); ++i)
                if (!IsSelected(v[i]) && IsSelected(v[i + 1])) {
                    std::swap(v[i], v[i + 1]);
                    moved = true;
                }
        }
        return moved;
    };
    std::vector<Handle> dry = all;
    if (!pass(dry))
        return false;
    BeginArranging(doc, kChartUndoForward, CopyOfList(list));
    SetEntries(list, dry);
    ChartRewriteEditionLists(doc, pass);
    doc.changeMask |= 0x0001;
    RedrawSelection(doc);
    return true;
}

// Replaces two or more selected objects by one group at the place of the rearmost: with B and D
// selected, A B C D becomes A, group, C. The members keep their ids and their order.
bool ChartGroupSelection(ChartDocument& doc)
{
    Handle list = ListOf(doc.objects);
    std::vector<Handle> all = Entries(list);
    std::vector<Handle> selected;
    size_t firstAt = all.size();
    for (size_t i = 0; i < all.size(); ++i)
        if (IsSelected(all[i])) {
            if (selected.empty())
                firstAt = i;
            selected.push_back(all[i]);
        }
    if (selected.size() < 2)
        return false;
    Handle group = nullptr;
    if (ChartNewObject(doc, kChartObjGroup, &group) != 0)
        return false;
    // Both blocks are made before undo is recorded or the list touched, so running out of memory
    // leaves the objects as they were.
    Handle members = nullptr;
    if (ChartNewHandleList(0, &members) != 0 || !SetEntries(members, selected)) {
        ChartDisposeHandle(members);
        ChartDisposeHandle(group);
        return false;
    }
    // Must come before the selection bits are cleared below, because it saves them for undo.
    BeginArranging(doc, kChartUndoGroup, CopyOfList(list));
    ChartGroupObject* g = ChartObjectAs<ChartGroupObject>(group);
    g->members = ChartHandleValue(members);
    // Number is not used here, since it would renumber the members too.
    g->head.id = ++doc.settings.idCounter;
    BoundsOf(selected, &g->head.bounds);
    for (Handle h : selected)
        ChartObjectOf(h)->flags &= uint16_t(~kChartFlagSelected);
    g->head.flags |= kChartFlagSelected;
    std::vector<Handle> order;
    // The members' selection bits are already cleared, so membership is looked up in the selected
    // list.
    for (size_t i = 0; i < all.size(); ++i) {
        if (i == firstAt)
            order.push_back(group);
        else if (!IsSelected(all[i]) && std::find(selected.begin(), selected.end(), all[i]) == selected.end())
            order.push_back(all[i]);
    }
    SetEntries(list, order);
    // An edition that held members of the group holds the group in their place.
    ChartRewriteEditionLists(doc, [&](std::vector<Handle>& members) {
        // The group takes the place of the first member met and the others are dropped: D, X, B
        // becomes group, X. A list without members of the group is reported as unchanged.
        std::vector<Handle> rewritten;
        bool placed = false;
        for (Handle m : members) {
            if (std::find(selected.begin(), selected.end(), m) == selected.end())
                rewritten.push_back(m);
            else if (!placed)
                rewritten.push_back(group), placed = true;
        }
        if (!placed)
            return false;
        members = std::move(rewritten);
        return true;
    });
    ChartRebuildSelection(doc);
    RedrawSelection(doc);
    return true;
}

// Takes apart the top-level groups that carry the marked bit, whether selected or not: A, G(B, C),
// D becomes A, B, C, D. Members are selected when their group was.
bool ChartUngroup(ChartDocument& doc)
{
    Handle list = ListOf(doc.objects);
    std::vector<Handle> all = Entries(list);
    std::vector<Handle> order;
    bool any = false;
    // Only top-level groups are taken apart.
    auto takenApart = [&all](Handle h) {
        const ChartObject* o = ChartObjectOf(h);
        return o != nullptr && o->kind == kChartObjGroup && (o->flags & kChartFlagMarked) != 0 &&
               std::find(all.begin(), all.end(), h) != all.end();
    };
    // An edition holding a group taken apart holds its members in their order.
    auto spread = [&](std::vector<Handle>& members) {
        std::vector<Handle> rewritten;
        bool changed = false;
        for (Handle m : members) {
            if (!takenApart(m)) {
                rewritten.push_back(m);
                continue;
            }
            for (Handle inner : Entries(ListOf(ChartObjectAs<ChartGroupObject>(m)->members)))
                rewritten.push_back(inner);
            changed = true;
        }
        if (changed)
            members = std::move(rewritten);
        return changed;
    };
    for (Handle h : all) {
        const ChartObject* o = ChartObjectOf(h);
        if (o != nullptr && o->kind == kChartObjGroup && (o->flags & kChartFlagMarked) != 0) {
            const bool selected = (o->flags & kChartFlagSelected) != 0;
            for (Handle member : Entries(ListOf(ChartObjectAs<ChartGroupObject>(h)->members))) {
                if (selected)
                    if (ChartObject* m = ChartObjectOf(member))
                        m->flags |= kChartFlagSelected;
                order.push_back(member);
            }
            any = true;
        } else {
            order.push_back(h);
        }
    }
    // Members taking the place of their groups can make the list longer than a list may be; then
    // the command is refused.
    if (!any || order.size() > size_t(kChartMaxObjectList))
        return false;
    Handle fresh = nullptr;
    if (ChartNewHandleList(0, &fresh) != 0 || !SetEntries(fresh, order)) {
        ChartDisposeHandle(fresh);
        return false;
    }
    // Runs while the groups still carry the marked bit, because spread recognises them by it.
    ChartRewriteEditionLists(doc, spread);
    // The old list, groups and all, is the undo data.
    for (Handle h : all)
        if (ChartObject* o = ChartObjectOf(h); o != nullptr && o->kind == kChartObjGroup && (o->flags & kChartFlagMarked))
            o->flags &= uint16_t(~(kChartFlagMarked | kChartFlagSelected));
    doc.objects = ChartHandleValue(fresh);
    if (TheChartDocumentHooks().RecordUndo == nullptr) {
        // No undo keeps the old list: the groups' own blocks go, their members stay.
        for (Handle h : all)
            if (ChartObject* o = ChartObjectOf(h); o != nullptr && o->kind == kChartObjGroup &&
                                                   std::find(order.begin(), order.end(), h) == order.end()) {
                // Releases the group's list and record directly; ChartDisposeObject would release
                // the members too, and they are now in the new list.
                ChartDisposeHandle(ChartHandleOf(ChartObjectAs<ChartGroupObject>(h)->members));
                ChartDisposeHandle(h);
            }
    }
    // Called after the new list is in place, so the saved selection bits are taken from the former
    // members as well. Without an undo hook it disposes of the old list block.
    BeginArranging(doc, kChartUndoUngroup, list);
    ChartRebuildSelection(doc);
    RedrawSelection(doc);
    return true;
}

// The name is a length byte followed by its characters. Objects in the list and direct members of
// its groups are compared with case folded. Matches are marked, then dropped from the editions,
// then released, and the lists are rewritten from what is left.
bool ChartDeleteByName(ChartDocument& doc, const uint8_t* name)
{
    auto named = [&](Handle h) {
        const ChartObject* o = ChartObjectOf(h);
        // The extra block needs 8 bytes and a length byte before any characters, hence at least 9,
        // and must lie wholly within the handle.
        if (o == nullptr || o->linkLength < 9 || TbHandleGetSize(h) < ChartObjectKindSize(o->kind) + o->linkLength)
            return false;
        const auto* link = reinterpret_cast<const uint8_t*>(*h) + ChartObjectKindSize(o->kind) + 8;
        // The stored length is cut to what the block holds: a block of 12 leaves 3 characters, so
        // a stored 10 counts as 3.
        const uint8_t n = std::min<uint8_t>(link[0], uint8_t(o->linkLength - 9));
        if (n != name[0])
            return false;
        for (uint8_t i = 1; i <= n; ++i)
            if (ChartFoldCase(link[i]) != ChartFoldCase(name[i]))
                return false;
        return true;
    };
    // What goes is marked first, with everything inside it, so that the editions drop
    // it before it is released and none keeps an object that is gone.
    std::function<void(Handle)> markGone = [&](Handle h) {
        ChartObject* o = ChartObjectOf(h);
        if (o == nullptr)
            return;
        o->flags |= kChartFlagDeleted;
        if (o->kind == kChartObjGroup)
            for (Handle m : Entries(ListOf(ChartObjectAs<ChartGroupObject>(h)->members)))
                markGone(m);
    };
    Handle list = ListOf(doc.objects);
    std::vector<Handle> keep;
    bool topLevel = false, inGroups = false;
    for (Handle h : Entries(list)) {
        ChartObject* o = ChartObjectOf(h);
        if (named(h)) {
            markGone(h);
            topLevel = true;
            continue;
        }
        if (o != nullptr && o->kind == kChartObjGroup)
            for (Handle m : Entries(ListOf(ChartObjectAs<ChartGroupObject>(h)->members)))
                if (named(m)) {
                    markGone(m);
                    inGroups = true;
                }
        keep.push_back(h);
    }
    if (topLevel || inGroups)
        ChartDropDeletedMembers(doc);
    // Groups that stay lose their deleted members and have their bounds fitted to what is left. A
    // group left empty keeps its old bounds, as BoundsOf writes nothing then.
    for (Handle h : keep) {
        const ChartObject* o = ChartObjectOf(h);
        if (o == nullptr || o->kind != kChartObjGroup)
            continue;
        Handle members = ListOf(ChartObjectAs<ChartGroupObject>(h)->members);
        std::vector<Handle> left;
        bool dropped = false;
        for (Handle m : Entries(members)) {
            if (const ChartObject* gone = ChartObjectOf(m); gone != nullptr && (gone->flags & kChartFlagDeleted) != 0) {
                ChartDisposeObject(doc, &m);
                dropped = true;
            } else {
                left.push_back(m);
            }
        }
        if (dropped) {
            SetEntries(members, left);
            BoundsOf(left, &ChartObjectOf(h)->bounds);
        }
    }
    if (!topLevel)
        return false;
    // The list still holds the released handles until SetEntries puts the kept ones in, so nothing
    // in between may walk it.
    for (Handle h : Entries(list))
        if (const ChartObject* o = ChartObjectOf(h); o != nullptr && (o->flags & kChartFlagDeleted)) {
            Handle gone = h;
            ChartDisposeObject(doc, &gone);
        }
    SetEntries(list, keep);
    ChartRebuildSelection(doc);
    if (TheChartDocumentHooks().DrawArea != nullptr)
        TheChartDocumentHooks().DrawArea(doc);
    return true;
}

void ChartSelectObject(ChartDocument& doc, Handle object, bool selected)
{
    // A new selection ends a run of duplicates.
    doc.duplicating = 0;
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    if (selected)
        o->flags |= kChartFlagSelected;
    else
        o->flags &= uint16_t(~kChartFlagSelected);
    ChartRebuildSelection(doc);
}

// Builds doc.selection from the selected bits of the top-level objects, in list order. The group
// refers to objects that doc.objects owns, so it must not go through ChartDisposeObject, which
// would release them.
void ChartRebuildSelection(ChartDocument& doc)
{
    std::vector<Handle> selected;
    for (Handle h : Entries(ListOf(doc.objects)))
        if (IsSelected(h))
            selected.push_back(h);
    Handle selection = ChartHandleOf(doc.selection);
    if (selected.empty()) {
        // The selection group refers to its members; it owns only its own blocks.
        if (ChartIsValidHandle(selection)) {
            ChartDisposeHandle(ChartHandleOf(ChartObjectAs<ChartGroupObject>(selection)->members));
            ChartDisposeHandle(selection);
        }
        doc.selection = 0;
        return;
    }
    if (!ChartIsValidHandle(selection) || ChartObjectOf(selection) == nullptr) {
        selection = nullptr;
        if (ChartNewObject(doc, kChartObjGroup, &selection) != 0)
            return;
        doc.selection = ChartHandleValue(selection);
    }
    auto* g = ChartObjectAs<ChartGroupObject>(selection);
    Handle members = ChartHandleOf(g->members);
    if (!ChartIsValidHandle(members)) {
        members = nullptr;
        if (ChartNewHandleList(0, &members) != 0)
            return;
        ChartObjectAs<ChartGroupObject>(selection)->members = ChartHandleValue(members);
    }
    SetEntries(members, selected);
    BoundsOf(selected, &ChartObjectOf(selection)->bounds);
}

// Counts the selection group's entries, so the answer is as of the last ChartRebuildSelection, not
// read from the bits.
int16_t ChartSelectionCount(const ChartDocument& doc)
{
    Handle selection = ChartHandleOf(doc.selection);
    if (ChartObjectOf(selection) == nullptr)
        return 0;
    return ChartHandleListCount(ChartHandleOf(ChartObjectAs<ChartGroupObject>(selection)->members));
}

// An entry starts with the object's 4-byte id, so 4 is the least size and the answer for kinds not
// named here.
int16_t ChartInfoEntrySize(int16_t entryKind)
{
    switch (entryKind) {
    case 1:
    case 3: return 18;
    case 2:
    case 4:
    case 7: return 8;
    case 5:
    case 8:
    case 10: return 6;
    case 6: return 10;
    case 9: return 12;
    case 11: return 20;
    default: return 4;
    }
}

namespace {

// Kind k is bit k - 1 of the mask: 0x5 takes kinds 1 and 3. When recursing, a group is opened even
// if its own kind is not wanted, and it comes before its members when it is.
void Collect(Handle list, bool recurse, uint32_t kindMask, std::vector<Handle>* out)
{
    for (Handle h : Entries(list)) {
        const ChartObject* o = ChartObjectOf(h);
        if (o == nullptr)
            continue;
        if ((kindMask >> (o->kind - 1)) & 1)
            out->push_back(h);
        if (recurse && o->kind == kChartObjGroup)
            Collect(ListOf(ChartObjectAs<ChartGroupObject>(h)->members), recurse, kindMask, out);
    }
}

} // namespace

// The block is a header of 8 bytes (count 4, entry size 2, entry kind 2) with the entries after
// it: three entries of kind 6 take 8 + 3 * 10 = 38 bytes. With no matching objects just the header
// is made, with a count of 0.
OSErr ChartCollectObjectInfo(ChartDocument& doc, int16_t entryKind, bool recurse, uint32_t kindMask,
    ChartInfoFill fill, Handle* list)
{
    *list = nullptr;
    std::vector<Handle> objects;
    Collect(ListOf(doc.objects), recurse, kindMask, &objects);
    const int16_t size = ChartInfoEntrySize(entryKind);
    Handle h = ChartNewHandle(8 + int32_t(objects.size()) * size);
    if (h == nullptr)
        return TbMemErrorGet() != 0 ? TbMemErrorGet() : OSErr(memFullErr);
    const int32_t count = int32_t(objects.size());
    std::memcpy(*h, &count, 4);
    std::memcpy(*h + 4, &size, 2);
    std::memcpy(*h + 6, &entryKind, 2);
    for (size_t i = 0; i < objects.size(); ++i) {
        // A pointer into the new block, so the fill routine must finish with it before the block
        // can move.
        auto* entry = reinterpret_cast<uint8_t*>(*h + 8 + int32_t(i) * size);
        const int32_t id = ChartObjectOf(objects[i])->id;
        std::memcpy(entry, &id, 4);
        if (fill != nullptr)
            fill(objects[i], entry);
    }
    *list = h;
    return 0;
}

void ChartDisposeInfoList(Handle* list)
{
    Handle h = *list;
    *list = nullptr;
    if (!ChartIsValidHandle(h) || *h == nullptr || TbHandleGetSize(h) < 8)
        return;
    int32_t count = 0;
    int16_t size = 0, kind = 0;
    std::memcpy(&count, *h, 4);
    std::memcpy(&size, *h + 4, 2);
    std::memcpy(&kind, *h + 6, 2);
    // Text-style entries own a handle after the id.
    if (kind == 6 && size >= 8)
        for (int32_t i = 0; i < count && 8 + (i + 1) * int64_t(size) <= TbHandleGetSize(h); ++i) {
            // The loop ends where an entry would pass the handle's end: with 28 bytes and entries
            // of 10, two are read even if the count says more.
            int32_t owned = 0;
            std::memcpy(&owned, *h + 8 + i * size + 4, 4);
            ChartDisposeHandle(ChartHandleOf(owned));
        }
    ChartDisposeHandle(h);
}
