/*
 * Carries out the user's editing of a chart document: clicks arrive through the installed hooks,
 * are sorted by screen part and tool, and end in selecting, dragging, resizing, rotating or
 * creating objects. The object list runs from bottom to top; each object's flag says whether it is
 * selected, and the selection group is rebuilt from those flags after they change. Drags draw XOR
 * feedback while the button is down and touch the objects only after release. One pending edit at
 * a time holds what undo needs; undoing swaps saved and current state, so the same call also
 * redoes. A change therefore ends the old pending edit first and records its own afterwards.
 */
#include "plugins/chart/ChartEditing.h"

#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartShapes.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartView.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "framework/windows/VCursor.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Document units are 1024 to the point, so the two grow margins below are 8 pt (8192) and 6 pt
// (6144). The tolerance, slop and mark size that follow are in screen pixels and do not change
// with the zoom.
constexpr int32_t kPoint = 1024;
constexpr int32_t kHitGrow = 8192;
constexpr int32_t kTextGrow = 6144;
constexpr int16_t kHandleTolerance = 2;
constexpr int16_t kClickSlop = 4;
constexpr int16_t kMarkSize = 5;
// Bits added to the document's changeMask. The resize's value contains the move's four bits (0x3C0
// within 0x3F0), so whoever tests for a move also sees a resize.
constexpr int32_t kChangeMoved = 0x3C0;
constexpr int32_t kChangeResized = 0x30003F0;

// Copies the list into a vector, so callers can dispose of objects, resize the list or swap it
// while they walk the copy. The list's own indices start at 1, the vector's at 0; code that writes
// entries back has to add 1.
std::vector<Handle> Entries(Handle list)
{
    std::vector<Handle> out;
    const int16_t n = ChartHandleListCount(list);
    for (int16_t i = 1; i <= n; ++i)
        out.push_back(ChartHandleListEntry(list, i));
    return out;
}

Handle Objects(const ChartDocument& doc) { return ChartHandleOf(doc.objects); }

// Reads the selection from the flags in the object list, bottom to top. SelectionList gives the
// selection group's member list instead, which only matches the flags after ChartRebuildSelection
// has run.
std::vector<Handle> Selected(const ChartDocument& doc)
{
    std::vector<Handle> out;
    for (Handle h : Entries(Objects(doc)))
        if (const ChartObject* o = ChartObjectOf(h); o != nullptr && (o->flags & kChartFlagSelected) != 0)
            out.push_back(h);
    return out;
}

// The selection is kept as a group object of its own, and its member list is what gets handed out
// here. It still belongs to that group, so callers must not dispose of it. Null when there is no
// such group.
Handle SelectionList(const ChartDocument& doc)
{
    const auto* group = ChartObjectAs<ChartGroupObject>(ChartHandleOf(doc.selection));
    return group != nullptr ? ChartHandleOf(group->members) : nullptr;
}

// The union of the bounds of the list's valid objects. With none of them valid it answers false
// and leaves *out as it was, so the result must be tested before the rectangle is used.
bool BoundsOf(const std::vector<Handle>& list, ChartDocRect* out)
{
    bool any = false;
    for (Handle h : list)
        if (const ChartObject* o = ChartObjectOf(h)) {
            if (!any)
                *out = o->bounds;
            else
                ChartUnionDocRect(*out, o->bounds, out);
            any = true;
        }
    return any;
}

// Vertical document coordinates grow upwards, so a rectangle's top is its larger v and its bottom
// the smaller. Touching edges count as inside: a shape may lie exactly on the page's border.
bool Inside(const ChartDocRect& inner, const ChartDocRect& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top <= outer.top &&
           inner.bottom >= outer.bottom;
}

void DeselectAll(ChartDocument& doc)
{
    for (Handle h : Entries(Objects(doc)))
        if (ChartObject* o = ChartObjectOf(h))
            o->flags &= uint16_t(~kChartFlagSelected);
    ChartRebuildSelection(doc);
}

// Sets and clears the flag in one pass over the whole list, so the rebuild that follows sees
// exactly one selected object. An object that is not in the list yet would leave nothing selected,
// which is why creation adds it first.
void SelectOnly(ChartDocument& doc, Handle object)
{
    for (Handle h : Entries(Objects(doc)))
        if (ChartObject* o = ChartObjectOf(h))
            o->flags = uint16_t((o->flags & ~kChartFlagSelected) | (h == object ? kChartFlagSelected : 0));
    ChartRebuildSelection(doc);
}

// The arrow (0), the layer's own cursors (1 to 4) or the chart's 'CURS' resources.
void SetCursorNumbered(int16_t cursor)
{
    if (cursor == 0) {
        TbCursorSet(&TbCursorArrow());
    } else if (const TbCursor* own = TbCursorGet(cursor)) {
        TbCursorSet(own);
    } else {
        // Numbers the layer has no cursor for are read from the resources. When the resource is
        // absent or cannot be read, the picture on the screen stays as it was.
        Handle h = TbResourceGet("CURS"_os, cursor);
        TbCursor record;
        if (h != nullptr && *h != nullptr && ReadCursorResource(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h), &record))
            TbCursorSet(&record);
    }
    // The number is passed on in every case, even when no picture was found for it above.
    TbCursorSetNumbered(cursor);
}

// The document's port while it is drawn into.
class InPort {
public:
    // Without a port of its own the document uses the current one, so the setter then changes
    // nothing.
    explicit InPort(ChartDocument& doc) : setter_(doc.port != nullptr ? doc.port : TbPortCurrent()) {}

private:
    PortSetter setter_;
};

// The area drawn again with its objects and, while the document is active, the marks.
void Redraw(ChartDocument& doc)
{
    // A document without a port cannot be drawn, so the click handlers may call this at their end
    // without testing for one.
    if (doc.port == nullptr)
        return;
    InPort in(doc);
    ChartDrawArea(doc);
}

void Invalidate(ChartDocument& doc, const std::vector<Handle>& list)
{
    ChartDocRect r {};
    if (BoundsOf(list, &r))
        ChartInvalidateDocRect(doc, r);
}

bool Listed(Handle list, Handle object)
{
    for (Handle h : Entries(list))
        if (h == object)
            return true;
    return false;
}

// Objects of kind 1 in the undo list taken out of the document's list (they stay in
// the undo list) or put back on top.
void TakeOutCreated(ChartDocument& doc, Handle created)
{
    // A text being edited is let go before it leaves the list.
    if (doc.editedText != 0 && Listed(created, ChartHandleOf(doc.editedText)))
        ChartEndTextEdit(doc);
    // The deleted flag serves as a temporary mark here: the created objects are marked, the list
    // is rebuilt from the unmarked ones, and the mark is cleared again below. This spares a search
    // of the undo list for every object. Entries that are no valid object are kept as they are.
    for (Handle h : Entries(created))
        if (ChartObject* o = ChartObjectOf(h))
            o->flags |= kChartFlagDeleted;
    Handle list = Objects(doc);
    std::vector<Handle> kept;
    for (Handle h : Entries(list)) {
        const ChartObject* o = ChartObjectOf(h);
        if (o == nullptr || (o->flags & kChartFlagDeleted) == 0)
            kept.push_back(h);
    }
    ChartResizeHandleList(list, int32_t(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        ChartSetHandleListEntry(list, int16_t(i + 1), kept[i]);
    // The selected flag goes as well, so an object put back by a redo returns unselected.
    for (Handle h : Entries(created))
        if (ChartObject* o = ChartObjectOf(h))
            o->flags &= uint16_t(~(kChartFlagDeleted | kChartFlagSelected));
}

// Appends the created objects at the end of the list, which is its top. Nothing is changed when
// the sum would pass kChartMaxObjectList or the list cannot grow; the false answer makes the undo
// stop before it flips the applied state, so the redo can be tried again.
bool PutBackCreated(ChartDocument& doc, Handle created)
{
    Handle list = Objects(doc);
    const int32_t n = ChartHandleListCount(list), add = ChartHandleListCount(created);
    if (n + add > kChartMaxObjectList || ChartResizeObjectList(list, n + add) != 0)
        return false;
    for (int16_t i = 1; i <= add; ++i)
        ChartSetHandleListEntry(list, int16_t(n + i), ChartHandleListEntry(created, i));
    return true;
}

// A group's own blocks (its member list and itself), its members kept.
void FreeGroupShell(Handle group)
{
    if (auto* g = ChartObjectAs<ChartGroupObject>(group)) {
        // The member list goes first because its handle is stored in the group's own block. The
        // member objects stay alive: they are in the document's list at this point.
        ChartDisposeHandle(ChartHandleOf(g->members));
        ChartDisposeHandle(group);
    }
}


// The groups of `saved` that the current list no longer holds.
void FreeGroupsNotIn(Handle saved, Handle current)
{
    // Only group objects are looked at, as the other objects stay reachable through the current
    // list or as the group's members. A group still in the current list is in use and is left
    // alone.
    for (Handle h : Entries(saved))
        if (const ChartObject* o = ChartObjectOf(h); o != nullptr && o->kind == kChartObjGroup && !Listed(current, h))
            FreeGroupShell(h);
}

void RecordUndo(ChartDocument& doc, int16_t kind, Handle data)
{
    // Beginning the edit ends the previous one, which disposes of its data and zeroes
    // pendingObjects. The new data must therefore be stored after that call, not before it; from
    // then on the document owns the handle.
    ChartBeginPendingEdit(doc, kind);
    doc.pendingObjects = ChartHandleValue(data);
}

// The resize's undo data: the object and its old bounds.
struct ResizeData {
    // The object is kept as a handle value, not as an id, and the block is read and written with
    // memcpy because a handle's block is just raw bytes.
    int32_t object;
    ChartDocRect bounds;
};

void SwapBounds(ChartDocument& doc)
{
    Handle data = ChartHandleOf(doc.pendingObjects);
    if (!ChartIsValidHandle(data))
        return;
    ResizeData r {};
    std::memcpy(&r, *data, sizeof r);
    Handle object = ChartHandleOf(r.object);
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    // Exchanges instead of merely restoring: if the object has bounds A and the data hold B, the
    // object gets B and the data A. The next call swaps them back, which is the redo. Both places
    // are invalidated, the old one to erase the object and the new one to show it.
    const ChartDocRect now = o->bounds;
    ChartInvalidateDocRect(doc, now);
    ChartSetObjectBounds(doc, r.bounds, object);
    r.bounds = now;
    std::memcpy(*data, &r, sizeof r);
    ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
    doc.changeMask |= kChangeResized;
    doc.eventCode = kChartEventResized;
}

// An attribute of an info list's entry kind inside an object's record, and its size;
// null when the object does not carry it.
uint8_t* AttributeOf(Handle object, int16_t entryKind, int32_t* size)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return nullptr;
    // Rectangles, polygons and arcs share the layout of ChartShapeObject and so have both a line
    // and a fill. Lines have only a line style, and a text's frame stands in as its line style.
    // Groups have neither, so their members are reached through CollectDeep.
    const bool shape = o->kind == kChartObjRect || o->kind == kChartObjPolygon || o->kind == kChartObjArc;
    ChartLineStyle* line = shape ? &ChartObjectAs<ChartShapeObject>(object)->line
                           : o->kind == kChartObjLine ? &ChartObjectAs<ChartLineObject>(object)->line
                           : o->kind == kChartObjText ? &ChartObjectAs<ChartTextObject>(object)->frame
                                                      : nullptr;
    ChartFillStyle* fill = shape ? &ChartObjectAs<ChartShapeObject>(object)->fill : nullptr;
    // The result points into the object's record, so writing through it changes the object. The
    // size is set only along with a non-null result, and it depends on the entry kind alone, not
    // on the object.
    auto take = [&](void* at, int32_t n) { *size = n; return static_cast<uint8_t*>(at); };
    switch (entryKind) {
    case 1: return fill != nullptr ? take(fill, sizeof *fill) : nullptr;
    case 2: return fill != nullptr ? take(&fill->colour, 4) : nullptr;
    case 3: return line != nullptr ? take(line, sizeof *line) : nullptr;
    case 4: return line != nullptr ? take(&line->colour, 4) : nullptr;
    case 5: return line != nullptr ? take(&line->width, 2) : nullptr;
    case 7: return o->kind == kChartObjRect ? take(&ChartObjectAs<ChartRectObject>(object)->cornerRadius, 4) : nullptr;
    case 8: return o->kind == kChartObjLine ? take(&ChartObjectAs<ChartLineObject>(object)->arrowStyle, 2) : nullptr;
    default: return nullptr;
    }
}

// The objects of a list and, inside groups, their members.
void CollectDeep(Handle list, std::vector<Handle>* out, int depth = 0)
{
    for (Handle h : Entries(list)) {
        out->push_back(h);
        // The group itself is listed before its members. The depth limit ends the recursion in a
        // damaged or cyclic nesting: groups met at depth 64 are still listed but no longer opened.
        if (const ChartObject* o = ChartObjectOf(h); o != nullptr && o->kind == kChartObjGroup && depth < 64)
            CollectDeep(ChartHandleOf(ChartObjectAs<ChartGroupObject>(h)->members), out, depth + 1);
    }
}

// Searches inside groups too, since an attribute change also reaches the members of selected
// groups. The first match in list order is taken.
Handle FindById(Handle list, int32_t id)
{
    std::vector<Handle> all;
    CollectDeep(list, &all);
    for (Handle h : all)
        if (ChartObjectOf(h)->id == id)
            return h;
    return nullptr;
}

// Each entry's saved value and its object's current one change places; the objects are
// marked changed and the kind's change bits noted.
void SwapAttributes(ChartDocument& doc, Handle data)
{
    if (!ChartIsValidHandle(data) || TbHandleGetSize(data) < 8)
        return;
    int32_t count = 0;
    int16_t size = 0, kind = 0;
    // The block starts with the number of entries (4 bytes), the size of one entry (2) and the
    // entry kind (2), as ChartSelectionAttributes writes it. The entries follow from byte 8, each
    // an object id of 4 bytes and then the saved value.
    std::memcpy(&count, *data, 4);
    std::memcpy(&size, *data + 4, 2);
    std::memcpy(&kind, *data + 6, 2);
    static const int32_t kBits[12] = { 0, 0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x3C0000, 0x800000, 0x30000, 0x3C0, 0x400,
        0x30003F0 };
    // The second test keeps the loop inside the block whatever count it claims. With 8-byte
    // entries, entry 1 ends at 8 + 2 * 8 = 24, so a block of 20 bytes gives only entry 0.
    for (int32_t i = 0; i < count && 8 + (i + 1) * int64_t(size) <= TbHandleGetSize(data); ++i) {
        uint8_t* entry = reinterpret_cast<uint8_t*>(*data) + 8 + i * size;
        int32_t id = 0;
        std::memcpy(&id, entry, 4);
        Handle object = FindById(Objects(doc), id);
        int32_t n = 0;
        uint8_t* now = object != nullptr ? AttributeOf(object, kind, &n) : nullptr;
        // An entry is passed over when its object is gone, no longer carries the attribute, or
        // carries it with another size than was saved. The remaining entries are still swapped.
        if (now == nullptr || n != size - 4)
            continue;
        ChartInvalidateDocRect(doc, ChartObjectOf(object)->bounds);
        uint8_t kept[32];
        std::memcpy(kept, now, size_t(n));
        std::memcpy(now, entry + 4, size_t(n));
        std::memcpy(entry + 4, kept, size_t(n));
        ChartObjectOf(object)->flags |= kChartFlagChanged;
    }
    // The table has 12 places with nothing for 0, so the test also keeps the index within it. The
    // bits are noted once for the whole list, not for each object.
    if (kind >= 1 && kind <= 11)
        doc.changeMask |= kBits[kind];
}

// The rotation's undo data: each object and its angle before.
struct AngleData {
    // One such record follows the other in the data's block, so their number is the block's size
    // divided by the record's.
    int32_t object;
    int16_t angle;
};

// Gives the object an absolute angle. For a group the difference to the old angle is also applied
// to its members, each moved round the group's centre and then turned by the same amount. The
// caller brings the angle into 0 to 359 and invalidates the object.
void SetAngle(ChartDocument& doc, Handle object, int16_t angle)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return;
    const int16_t turn = int16_t(angle - o->angle);
    o->angle = angle;
    o->flags |= kChartFlagChanged;
    if (o->kind != kChartObjGroup)
        return;
    // A group's members turn about the group's centre.
    const ChartDocRect b = o->bounds;
    // A document point is written v first, then h. The sums are made in 64 bits because two large
    // coordinates could overflow 32 before the division.
    const ChartDocPoint centre { int32_t((int64_t(b.top) + b.bottom) / 2), int32_t((int64_t(b.left) + b.right) / 2) };
    Handle members = ChartHandleOf(ChartObjectAs<ChartGroupObject>(object)->members);
    for (int16_t i = 1; i <= ChartHandleListCount(members); ++i) {
        Handle m = ChartHandleListEntry(members, i);
        ChartObject* mo = ChartObjectOf(m);
        if (mo == nullptr)
            continue;
        const ChartDocPoint own { int32_t((int64_t(mo->bounds.top) + mo->bounds.bottom) / 2),
            int32_t((int64_t(mo->bounds.left) + mo->bounds.right) / 2) };
        // Only the member's centre is turned about the group's centre, and the member is moved by
        // the difference. Its own turn follows separately through its angle, so its bounds keep
        // their size.
        const ChartDocPoint to = ChartRotatePointDoc(own, centre, turn);
        Handle one = nullptr;
        if (ChartNewHandleList(1, &one) == 0) {
            ChartSetHandleListEntry(one, 1, m);
            ChartMoveObjects(doc, to.h - own.h, to.v - own.v, one);
            ChartDisposeHandle(one);
        }
        // The remainder can be negative and is brought back into the range: a member at 10 turned
        // by -30 gives -20, then 340; one at 350 turned by 30 gives 380, then 20.
        int32_t a = (int32_t(ChartObjectOf(m)->angle) + turn) % 360;
        if (a < 0)
            a += 360;
        // The recursion comes after the move, so a nested group turns its members about its new
        // centre.
        SetAngle(doc, m, int16_t(a));
    }
}

void SwapAngles(ChartDocument& doc)
{
    Handle data = ChartHandleOf(doc.pendingObjects);
    if (!ChartIsValidHandle(data))
        return;
    const int32_t n = TbHandleGetSize(data) / int32_t(sizeof(AngleData));
    for (int32_t i = 0; i < n; ++i) {
        AngleData e {};
        std::memcpy(&e, *data + i * int32_t(sizeof e), sizeof e);
        Handle object = ChartHandleOf(e.object);
        const ChartObject* o = ChartObjectOf(object);
        if (o == nullptr)
            continue;
        // The angle must be read before SetAngle overwrites it, as it becomes the saved one for
        // the next swap. Entries whose object is no longer valid are skipped and keep their data.
        const int16_t now = o->angle;
        ChartInvalidateDocRect(doc, o->bounds);
        SetAngle(doc, object, e.angle);
        e.angle = now;
        std::memcpy(*data + i * int32_t(sizeof e), &e, sizeof e);
    }
    doc.changeMask |= 0x400;
    doc.eventCode = 10;
}

// The line end drag's undo data: the line, the end and its point before.
struct LineEndData {
    // The end is 1 for the line's first point and 2 for its second, the numbers ChartFindHandleAt
    // gives in a hit.
    int32_t line;
    int16_t end;
    ChartDocPoint point;
};

ChartDocPoint* EndOf(Handle line, int16_t end)
{
    auto* l = ChartObjectAs<ChartLineObject>(line);
    return l == nullptr ? nullptr : end == 1 ? &l->first : &l->second;
}

void SwapLineEnd(ChartDocument& doc)
{
    Handle data = ChartHandleOf(doc.pendingObjects);
    if (!ChartIsValidHandle(data))
        return;
    LineEndData e {};
    std::memcpy(&e, *data, sizeof e);
    Handle line = ChartHandleOf(e.line);
    ChartDocPoint* p = EndOf(line, e.end);
    if (p == nullptr)
        return;
    ChartInvalidateDocRect(doc, ChartObjectOf(line)->bounds);
    // The point is exchanged with the saved one, so undo and redo are the same step.
    // ChartShapeBounds has to run between the exchange and the second invalidation, which uses the
    // bounds it leaves.
    const ChartDocPoint now = *p;
    *p = e.point;
    e.point = now;
    std::memcpy(*data, &e, sizeof e);
    ChartShapeBounds(doc, line);
    ChartInvalidateDocRect(doc, ChartObjectOf(line)->bounds);
    doc.changeMask |= kChangeResized;
    doc.eventCode = 13;
}

// Moves without the page test (undo of a move that was allowed).
void MoveList(ChartDocument& doc, const std::vector<Handle>& list, int32_t dh, int32_t dv)
{
    // Invalidated before and after, so the objects are erased where they were and drawn where they
    // land. Undo data is not touched here: ChartMoveSelectionBy records it, and the undo itself
    // must not.
    Invalidate(doc, list);
    for (Handle h : list) {
        Handle one = nullptr;
        // Each object goes through a list of one that is disposed of right away. An object whose
        // list cannot be made is skipped and stays in place.
        if (ChartNewHandleList(1, &one) != 0)
            continue;
        ChartSetHandleListEntry(one, 1, h);
        ChartMoveObjects(doc, dh, dv, one);
        ChartDisposeHandle(one);
    }
    Invalidate(doc, list);
    doc.changeMask |= kChangeMoved;
}

// --- Hit testing ---

ChartDocRect Grown(ChartDocRect r, int32_t by)
{
    // Top grows by adding and bottom by subtracting, because v increases upwards.
    r.top += by;
    r.bottom -= by;
    r.left -= by;
    r.right += by;
    return r;
}

// Tells whether the point hits the object, in steps from coarse to exact: locked objects are
// refused, the box grown by 8 pt (of the turned corners for a rotated object) rejects most others,
// and then each kind has its own test. The grown box only lets a point through to those tests; it
// is not itself a hit.
bool HitObject(ChartDocument& doc, Handle object, ChartDocPoint p)
{
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || (o->flags & kChartFlagLocked) != 0)
        return false;
    ChartDocRect bounds = o->bounds;
    if (o->angle != 0) {
        // The rotated corners' box.
        const ChartDocPoint centre { (bounds.top + bounds.bottom) / 2, (bounds.left + bounds.right) / 2 };
        ChartDocRect box {};
        bool first = true;
        for (ChartDocPoint c : { ChartDocPoint { bounds.top, bounds.left }, ChartDocPoint { bounds.top, bounds.right },
                 ChartDocPoint { bounds.bottom, bounds.right }, ChartDocPoint { bounds.bottom, bounds.left } }) {
            const ChartDocPoint r = ChartRotatePointDoc(c, centre, o->angle);
            if (first)
                box = ChartDocRect { r.v, r.h, r.v, r.h };
            else
                ChartExtendDocRect(&box, r);
            first = false;
        }
        bounds = box;
    }
    if (!ChartPointInRect(p, Grown(bounds, kHitGrow)))
        return false;
    if (o->kind == kChartObjGroup) {
        const auto* g = ChartObjectAs<ChartGroupObject>(object);
        // A group is hit only through its members, so the empty space between them lets the click
        // through to what lies below. The last member is asked first because it lies on top.
        const std::vector<Handle> members = Entries(ChartHandleOf(g->members));
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            if (HitObject(doc, *it, p))
                return true;
        return false;
    }
    if (o->kind == kChartObjLine) {
        // A line is hit within the grown band along it.
        const auto* l = ChartObjectAs<ChartLineObject>(object);
        const double dx = double(l->second.h) - l->first.h, dy = double(l->second.v) - l->first.v;
        const double len2 = dx * dx + dy * dy;
        // The point is projected on the line and t held to 0 to 1, so beyond an end the distance
        // to that end counts. On a line from h 0 to 10240 at v 0, the point (5120, 1500) gives t
        // 0.5 and a distance of 1500, within the 2048 of 2 pt: a hit. A line without length is
        // measured from its first point.
        double t = len2 > 0 ? ((double(p.h) - l->first.h) * dx + (double(p.v) - l->first.v) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ch = l->first.h + t * dx - p.h, cv = l->first.v + t * dy - p.v;
        // At least 2 pt, but never less than two screen pixels, so that a line stays easy to hit
        // when the view is zoomed out.
        const double tolerance = std::max<double>(kPoint * 2, ChartPixelsToDoc(doc, 2));
        return ch * ch + cv * cv <= tolerance * tolerance;
    }
    // A rotated object is hit inside its turned outline, not the box around it: the
    // point turned back lies in its own bounds.
    if (o->angle != 0) {
        const ChartDocRect& own = o->bounds;
        const ChartDocPoint centre { (own.top + own.bottom) / 2, (own.left + own.right) / 2 };
        // Turning by 360 minus the angle undoes the rotation: for an object at 30 the point is
        // turned by 330 and compared with the unrotated bounds.
        return ChartPointInRect(ChartRotatePointDoc(p, centre, int16_t(360 - o->angle % 360)), own);
    }
    return ChartPointInRect(p, bounds);
}

// The tolerance is a square, not a circle: each axis is compared on its own, and a difference
// equal to the tolerance still counts.
bool Near(TbPoint a, TbPoint b, int16_t tolerance)
{
    return std::abs(a.h - b.h) <= tolerance && std::abs(a.v - b.v) <= tolerance;
}

// The eight handles in window pixels, numbered clockwise from the top left: 0, 2, 4 and 6 are the
// corners, 1, 3, 5 and 7 the middles of the sides. FillBoxHit's tables rely on this order. For a
// rotated object the points are turned about the centre, so the handles sit on the outline as it
// is seen.
void BoxHandles(ChartDocument& doc, const ChartObject& o, TbPoint out[8])
{
    const ChartDocRect& b = o.bounds;
    const int32_t mh = int32_t((int64_t(b.left) + b.right) / 2), mv = int32_t((int64_t(b.top) + b.bottom) / 2);
    const ChartDocPoint corners[8] = { { b.top, b.left }, { b.top, mh }, { b.top, b.right }, { mv, b.right },
        { b.bottom, b.right }, { b.bottom, mh }, { b.bottom, b.left }, { mv, b.left } };
    const ChartDocPoint centre { mv, mh };
    for (int i = 0; i < 8; ++i)
        out[i] = ChartDocToWindowPoint(doc, o.angle != 0 ? ChartRotatePointDoc(corners[i], centre, o.angle) : corners[i]);
}

void FillBoxHit(const ChartObject& o, int16_t number, TbPoint pixel, ChartHandleHit* hit)
{
    // Indexed by handle number, these say which edges a handle moves: 1 top and 4 bottom, 2 left
    // and 8 right, 0 none. Handle 3, the middle of the right side, gives 0 and 8, so it changes
    // only the width; handle 4 gives 4 and 8 and moves both edges of its corner.
    static constexpr int16_t kVertical[8] = { 1, 1, 1, 0, 4, 4, 4, 0 };
    static constexpr int16_t kHorizontal[8] = { 2, 0, 8, 8, 8, 0, 2, 2 };
    const ChartDocRect& b = o.bounds;
    hit->kind = 2;
    hit->number = number;
    hit->pixel = pixel;
    hit->vertical = kVertical[number];
    hit->horizontal = kHorizontal[number];
    const int32_t mh = int32_t((int64_t(b.left) + b.right) / 2), mv = int32_t((int64_t(b.top) + b.bottom) / 2);
    // The document position is taken from the unrotated bounds, while the pixel is the place on
    // the screen, turned if the object is.
    hit->where.v = hit->vertical == 1 ? b.top : hit->vertical == 4 ? b.bottom : mv;
    hit->where.h = hit->horizontal == 2 ? b.left : hit->horizontal == 8 ? b.right : mh;
}

void PaintMark(TbPoint at)
{
    // A rectangle's lower and right edges are not part of it, hence the added 1: around v 100 the
    // mark runs from 98 to 103, which is 5 pixels with the point in the middle.
    TbRectPaint(TbRect { int16_t(at.v - kMarkSize / 2), int16_t(at.h - kMarkSize / 2),
        int16_t(at.v + kMarkSize / 2 + 1), int16_t(at.h + kMarkSize / 2 + 1) });
}

void DrawMarksOf(ChartDocument& doc, Handle object)
{
    // Paints with whatever pen is set, so ChartDrawSelectionMarks has to switch to XOR before. An
    // object being edited shows no marks, nor does a locked one.
    const ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || (o->flags & (kChartFlagLocked | kChartFlagEditing)) != 0)
        return;
    if (o->kind == kChartObjLine) {
        const auto* l = ChartObjectAs<ChartLineObject>(object);
        PaintMark(ChartDocToWindowPoint(doc, l->first));
        PaintMark(ChartDocToWindowPoint(doc, l->second));
        return;
    }
    if (o->kind == kChartObjPolygon) {
        Handle points = ChartHandleOf(ChartObjectAs<ChartPolygonObject>(object)->points);
        for (int16_t i = 1; i <= ChartPointCount(points); ++i)
            PaintMark(ChartDocToWindowPoint(doc, *ChartPointAt(points, i)));
        return;
    }
    TbPoint marks[8];
    BoxHandles(doc, *o, marks);
    for (TbPoint m : marks)
        PaintMark(m);
}

// --- Tracking ---

TbPoint Mouse()
{
    // In the local coordinates of the current port, so the document's port must be set while its
    // window points are compared with this.
    TbPoint p {};
    TbMouseGetLocal(&p);
    return p;
}

// The rubber band from the anchor to the pointer, in pixels.
TbRect Band(TbPoint a, TbPoint b)
{
    return TbRect { std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h) };
}

void XorFrame(const TbRect& r, const TbPattern& pattern = kTbPatBlack)
{
    // The pen is reset before, for a known size, and after, so the XOR mode does not stay on for
    // other drawing. A second call with the same rectangle and pattern takes the frame off again.
    TbPenReset();
    TbPenSetMode(kTbPatXor);
    TbPenSetPattern(pattern);
    TbRectFrame(r);
    TbPenReset();
}

// The marquee's dotted frame: eight patterns, each the one before moved by a pixel,
// one a clock tick, so that the dots run round the frame.
TbPattern MarqueePattern(int phase)
{
    static const char* const kTexts[8] = {
        "F1F87C3E1F8FC7E3", "E3F1F87C3E1F8FC7", "C7E3F1F87C3E1F8F", "8FC7E3F1F87C3E1F",
        "1F8FC7E3F1F87C3E", "3E1F8FC7E3F1F87C", "7C3E1F8FC7E3F1F8", "F87C3E1F8FC7E3F1",
    };
    // The double remainder keeps the index within the table for a negative phase too: -1 gives -1,
    // then 7.
    const char* text = kTexts[((phase % 8) + 8) % 8];
    auto nibble = [](char c) { return uint8_t(c <= '9' ? c - '0' : c - 'A' + 10); };
    TbPattern out {};
    // Two hexadecimal digits make one row of eight pixels, the first digit giving the left half.
    for (int i = 0; i < 8; ++i)
        out.rows[i] = uint8_t(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
    return out;
}

// A frame whose look changes with the clock: each new tick erases it and shows it with
// the next phase.
struct Animation {
    // The phase only moves on between an erasing and a showing call in Track; changing it
    // elsewhere would erase with another pattern than was drawn and leave dots behind.
    int phase = 0;
    uint32_t tick = 0;
};

// While a new shape is drawn, H and V typed hold the pointer's horizontal or vertical
// position where it was when typed (typed again, it follows the pointer again).
struct HeldAxes {
    bool h = false, v = false;
    int16_t atH = 0, atV = 0;
    // A held axis takes the stored position, a free one the pointer's.
    TbPoint Apply(TbPoint p) const { return TbPoint { v ? atV : p.v, h ? atH : p.h }; }
    void TakeKeys(TbPoint p)
    {
        TbEventRecord e {};
        // Empties the queue of key presses, so several keys typed between two looks at the pointer
        // are all honoured. Other characters are taken from the queue and dropped.
        while (TbEventGetNext(uint16_t(1u << kEventKeyDown), &e)) {
            const uint8_t c = uint8_t(e.message & 0xFF);
            if (c == 'h' || c == 'H') {
                h = !h;
                atH = p.h;
            } else if (c == 'v' || c == 'V') {
                v = !v;
                atV = p.v;
            }
        }
    }
};

// Tracks the pointer from the press until release, calling `show` with the pointer
// each time it moved (the feedback is XOR: shown once more to erase it). Answers the
// last pointer. With `held`, the keys typed meanwhile hold an axis.
template <typename Show>
TbPoint Track(ChartDocument& doc, TbPoint press, Show show, HeldAxes* held = nullptr, Animation* animation = nullptr)
{
    ++doc.dragDepth;
    TbPoint last = press;
    if (animation != nullptr)
        animation->tick = TbTicksGet();
    // From here to the end the feedback is on the screen exactly once at the top of each pass.
    // Each path below must keep that: show the last point again to take it off, then show the new
    // one.
    show(last);
    // The rulers' marks follow the pointer.
    ChartTrackRulerMarks(doc, last, false, false);
    while (TbButtonStillDown()) {
        TbPoint p = Mouse();
        if (held != nullptr) {
            // The keys get the point as already held. With h fixed at 50, typing v stores the
            // current vertical position and leaves the 50 as it is.
            held->TakeKeys(held->Apply(p));
            p = held->Apply(p);
        }
        // Beyond the drawing the view scrolls towards the pointer; the redrawn area
        // has no feedback left, so it is shown anew.
        const bool unmoved = p.h == last.h && p.v == last.v;
        if (!TbPointInRect(p, doc.drawRect) && ChartAutoScroll(doc, p)) {
            last = p;
            show(last);
            ChartTrackRulerMarks(doc, last, false, false);
            continue;
        }
        // A new tick is the moment for the next phase: the frame is erased with the old one, the
        // phase counted up, and the frame shown again, at once if the pointer rested and otherwise
        // by the common code below with the new point.
        if (animation != nullptr && TbTicksGet() != animation->tick) {
            show(last);
            animation->tick = TbTicksGet();
            ++animation->phase;
            if (unmoved) {
                show(last);
                continue;
            }
        } else if (unmoved) {
            continue;
        } else {
            show(last);
        }
        last = p;
        show(last);
        ChartTrackRulerMarks(doc, last, false, false);
    }
    // The release's own point.
    const TbPoint p = held != nullptr ? held->Apply(Mouse()) : Mouse();
    // An odd call: it erases the feedback for good, so nothing is left on the screen when the
    // caller changes the document.
    show(last);
    ChartTrackRulerMarks(doc, p, false, false);
    --doc.dragDepth;
    return p;
}

ChartDocPoint Snapped(const ChartDocument& doc, ChartDocPoint p)
{
    // With the grid switched off the point passes unchanged.
    return doc.settings.gridOn ? ChartSnapToGrid(doc, p) : p;
}

// Keeps a move of the selection on the page.
void ClampToPage(const ChartDocument& doc, const ChartDocRect& sel, int32_t* dh, int32_t* dv)
{
    // Limits the offset itself, not the moved box. If the page starts at 0 and the selection at
    // 3000, a wish of -5000 is cut to -3000 and the selection stops at the page's edge.
    const ChartDocRect page = ChartDocumentRect(doc);
    *dh = std::clamp(*dh, page.left - sel.left, page.right - sel.right);
    *dv = std::clamp(*dv, page.bottom - sel.bottom, page.top - sel.top);
}

void ConstrainDelta(int32_t* dh, int32_t* dv)
{
    // Makes the move diagonal when both parts are similar, else straight along the longer one.
    // 39321 is 0.6 of 65536, so the difference must stay below 0.6 of the smaller part. For 100
    // and 70 the difference of 30 is under 42, and both become 100; for 100 and 50 it is 50, not
    // under 30, and the 50 becomes 0. Signs are kept, and equal zeros stay zero.
    const int64_t ah = std::abs(int64_t(*dh)), av = std::abs(int64_t(*dv));
    const int64_t diff = std::abs(ah - av);
    if (diff * 65536 < int64_t(39321) * ah && diff * 65536 < int64_t(39321) * av) {
        const int32_t m = int32_t(std::max(ah, av));
        *dh = *dh < 0 ? -m : m;
        *dv = *dv < 0 ? -m : m;
    } else if (ah < av) {
        *dh = 0;
    } else {
        *dv = 0;
    }
}

// --- Tools ---

void LoadTools()
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return;
    for (int16_t i = 0; i < 7; ++i) {
        // ChartClickView chooses its handler from these values. Tools 3 to 5 (kind 1) draw a
        // shape, 2 and 6 (kind 2) ask for a chart by dialog, tool 1 works on texts, and tool 0,
        // with neither, selects.
        ChartTool& t = g->tools[i];
        t = ChartTool {};
        t.iconId = int16_t(14500 + i);
        t.clickBehaviour = i == 1 ? 1 : 0;
        t.creationKind = (i == 2 || i == 6) ? 2 : (i >= 3 ? 1 : 0);
    }
}

// The object a creation tool makes, sized to `r` (document units).
Handle MakeToolObject(ChartDocument& doc, int16_t tool, const ChartDocRect& r)
{
    Handle object = nullptr;
    switch (tool) {
    // Tools 3 and 4 make the same kind of shape and differ only in the value after the rectangle:
    // 0, or 20480, which is 20 times 1024. Tool 5 asks for the full 360 degrees. Other tools leave
    // the object null.
    case 3: ChartNewRectShape(doc, r, 0, &object); break;
    case 4: ChartNewRectShape(doc, r, 20480, &object); break;
    case 5: ChartNewArcShape(doc, r, 0, 360, &object); break;
    default: break;
    }
    if (object == nullptr)
        return nullptr;
    // The prototype's pen: a solid black line of 1 pt, unless the document has its own.
    auto* shape = ChartObjectAs<ChartShapeObject>(object);
    shape->line.kind = 1;
    const int16_t solid = 10000;
    std::memcpy(shape->line.pattern, &solid, 2);
    shape->line.width = int16_t(kPoint);
    // Must follow the settings above, since the document's own defaults are meant to replace this
    // pen.
    ChartApplyNewObjectDefaults(doc, object, true);
    return object;
}

// The bounds of a new object: the band dragged from the press (each side at most 7776
// pt, square with shift), or `r` as it is for a click. False, with the area invalidated,
// when they are empty or leave the page (error 23 then).
bool PlaceNew(ChartDocument& doc, TbPoint press, bool dragged, ChartDocRect* bounds)
{
    ChartDocRect& r = *bounds;
    if (dragged) {
        InPort in(doc);
        // The anchor is kept in document units and snapped once, so the band starts at the grid
        // point and not at the pixel pressed.
        const ChartDocPoint anchor = Snapped(doc, ChartWindowToDocPoint(doc, press));
        // The anchor's pixel is asked anew each time: the view may scroll meanwhile.
        HeldAxes held;
        const TbPoint end = Track(doc, ChartDocToWindowPoint(doc, anchor),
            [&](TbPoint p) { XorFrame(Band(ChartDocToWindowPoint(doc, anchor), p), kTbPatGray); }, &held);
        const ChartDocPoint to = Snapped(doc, ChartWindowToDocPoint(doc, end));
        // Measured in 64 bits and held to the largest object size before shift takes the longer
        // side for both, so a square cannot pass the limit either.
        int64_t w = std::min<int64_t>(std::abs(int64_t(to.h) - anchor.h), kChartMaxObjectSize);
        int64_t h = std::min<int64_t>(std::abs(int64_t(to.v) - anchor.v), kChartMaxObjectSize);
        if ((TbModifiersGet() & kModifierShift) != 0)
            w = h = std::max(w, h);
        // The anchor stays a corner whichever way the band is pulled. From anchor h 10000, v 20000
        // to h 4000, v 23000 the sides are 6000 and 3000, giving left 4000, right 10000, top
        // 23000, bottom 20000. With shift the height is 6000 and the top 26000; the anchor's
        // corner does not move.
        r.left = to.h >= anchor.h ? anchor.h : int32_t(anchor.h - w);
        r.right = int32_t(r.left + w);
        r.top = to.v <= anchor.v ? anchor.v : int32_t(anchor.v + h);
        r.bottom = int32_t(r.top - h);
    }
    const bool sized = r.right > r.left && r.top > r.bottom;
    const bool onPage = Inside(r, ChartDocumentRect(doc));
    if (!sized || !onPage) {
        // Only a real rectangle off the page is reported as an error. An empty band is taken as
        // the user's change of mind and stays silent.
        if (sized && TheChartGlobals() != nullptr)
            TheChartGlobals()->lastError = kChartErrOutsidePage;
        ChartInvalidateDocRect(doc, r);
        return false;
    }
    return true;
}

// The new object is the pending creation, as a paste's.
void NoteCreated(ChartDocument& doc, Handle object)
{
    Handle created = nullptr;
    if (ChartNewHandleList(1, &created) == 0)
        ChartSetHandleListEntry(created, 1, object);
    // Begun only after the object is in the document, and the list is stored after the call, which
    // clears pendingObjects. The list is the undo's own, while the object in it also stands in the
    // document's list.
    ChartBeginPendingEdit(doc, kChartPendingCreated);
    doc.pendingObjects = ChartHandleValue(created);
    doc.eventCode = kChartEventInserted;
}

// A chart tool's click: the band (or the default size at the point) it is made in, then
// the creation dialog's choice; nothing when the band is empty, off the page or the
// dialog is cancelled.
void ClickWithChartTool(ChartDocument& doc, TbPoint point)
{
    // The earlier edit is closed before anything changes, so its undo data are settled against the
    // list as it then was.
    ChartEndPendingEdit(doc);
    DeselectAll(doc);
    const bool dragged = ChartWaitDrag(doc, point);
    const ChartDocPoint at = Snapped(doc, ChartWindowToDocPoint(doc, point));
    ChartDocRect r { at.v, at.h, at.v - kChartClickObjectSize, at.h + kChartClickObjectSize };
    // The place is settled before the dialog opens, so an empty or misplaced band never asks for a
    // chart. A plain click passes the default square with its upper left corner at the point.
    if (PlaceNew(doc, point, dragged, &r)) {
        ChartCreation made;
        int16_t error = ChartCreationDialog(doc, 0, &made);
        Handle chart = nullptr;
        if (error == 0)
            error = ChartInsertCreation(doc, made, &r, &chart);
        if (error == 0 && chart != nullptr) {
            NoteCreated(doc, chart);
            // The tool falls back to selecting after one object unless a double-click on its
            // button has made it stay. After a failure or a cancelled dialog it remains chosen.
            if (doc.toolStays == 0)
                doc.tool = 0;
        } else if (error != kChartErrCancelled && TheChartGlobals() != nullptr) {
            TheChartGlobals()->lastError = error;
        }
    }
    Redraw(doc);
}


void ClickWithTool(ChartDocument& doc, TbPoint point, int16_t tool)
{
    ChartEndPendingEdit(doc);
    DeselectAll(doc);
    const bool dragged = ChartWaitDrag(doc, point);
    const ChartDocPoint at = Snapped(doc, ChartWindowToDocPoint(doc, point));
    // The object is made first, at the default size. ChartDragNewShape then takes it over: it
    // gives it the band's bounds and adds it, or disposes of it when the place is not allowed, so
    // nothing has to be freed here.
    Handle object = MakeToolObject(doc, tool, ChartDocRect { at.v, at.h, at.v - kChartClickObjectSize, at.h + kChartClickObjectSize });
    if (object != nullptr && ChartDragNewShape(doc, object, point, dragged)) {
        if (doc.toolStays == 0)
            doc.tool = 0;
    }
    Redraw(doc);
}

// The text tool: a click on a text edits it; elsewhere a new text is made there.
void ClickWithText(ChartDocument& doc, TbPoint point)
{
    // Waits for the release, since the text tool does nothing with a drag.
    while (TbButtonStillDown()) {
    }
    if (Handle text = ChartFindTextAt(doc, point)) {
        // A click in the text already being edited leaves the editing and the pending edit as they
        // are; any other text takes the editing over.
        if (ChartHandleOf(doc.editedText) != text) {
            ChartEndPendingEdit(doc);
            ChartBeginTextEdit(doc, text);
        }
        Redraw(doc);
        return;
    }
    ChartEndPendingEdit(doc);
    if (doc.editedText != 0)
        ChartEndTextEdit(doc);
    DeselectAll(doc);
    const ChartDocPoint at = Snapped(doc, ChartWindowToDocPoint(doc, point));
    Handle text = nullptr;
    if (ChartNewTextObject(doc, ChartDocRect { at.v, at.h, at.v - kChartClickObjectSize, at.h + kChartClickObjectSize },
            nullptr, &text) != 0)
        return;
    // Until ChartAddObject has succeeded the text belongs to this function, so both failures
    // dispose of it here.
    if (!Inside(ChartObjectOf(text)->bounds, ChartDocumentRect(doc)) || ChartAddObject(doc, text) != 0) {
        ChartDisposeObject(doc, &text);
        return;
    }
    ChartMarkModified(doc);
    Handle created = nullptr;
    if (ChartNewHandleList(1, &created) == 0)
        ChartSetHandleListEntry(created, 1, text);
    ChartBeginPendingEdit(doc, kChartPendingCreated);
    doc.pendingObjects = ChartHandleValue(created);
    doc.eventCode = kChartEventInserted;
    // Editing begins last, when the creation is already recorded as the pending edit, so the text
    // is in the list and has its undo before anything is typed.
    ChartBeginTextEdit(doc, text);
    Redraw(doc);
}

// Tries in turn a handle of the one selected object, then an object under the pointer, and last a
// marquee on the empty area. Shift skips the handles, so that it can toggle an object even where
// one of its handles lies.
void ClickSelect(ChartDocument& doc, TbPoint point, int16_t modifiers, bool doubleClick)
{
    ChartGlobals* g = TheChartGlobals();
    const bool shift = (modifiers & kModifierShift) != 0;
    const bool command = (modifiers & kModifierCommand) != 0;
    const bool control = (modifiers & kModifierControl) != 0;
    ChartHandleHit hit;
    Handle handleObject = shift ? nullptr : ChartFindHandleAt(doc, point, SelectionList(doc), 2, &hit);
    // Handles can be pulled only while a single object is selected; with several the press goes on
    // to the object test. A press without a drag on a handle changes nothing.
    if (handleObject != nullptr && ChartSelectionCount(doc) == 1) {
        ChartEndPendingEdit(doc);
        if (ChartWaitDrag(doc, point)) {
            if (hit.kind == 3 && ChartObjectOf(handleObject)->kind == kChartObjLine)
                ChartDragLineEnd(doc, handleObject, hit.number);
            else
                ChartDragHandle(doc, hit, handleObject);
        }
        Redraw(doc);
        return;
    }
    Handle object = ChartFindObjectAt(doc, point);
    if (object != nullptr) {
        ChartEndPendingEdit(doc);
        ChartObject* o = ChartObjectOf(object);
        if (shift) {
            ChartSelectObject(doc, object, (o->flags & kChartFlagSelected) == 0);
            Redraw(doc);
            return;
        }
        // Must be read before SelectOnly changes the flag. Thus a first command- or control-click
        // on a chart only selects it, and the next one reaches its parts or its menu.
        const bool onlySelected = (o->flags & kChartFlagSelected) != 0 && ChartSelectionCount(doc) == 1;
        if ((o->flags & kChartFlagSelected) == 0)
            SelectOnly(doc, object);
        // A control-click on the one selected chart pops its object menu up there.
        if (control && onlySelected && o->kind == kChartObjChart) {
            ChartPopUpMenu(doc, ChartObjectMenuOf(object), point, 3);
            Redraw(doc);
            return;
        }
        // A command-click on the one selected chart selects the part of it under the
        // pointer (none when it hits no part).
        if (command && onlySelected && o->kind == kChartObjChart) {
            Handle record = ChartHandleOf(ChartObjectAs<ChartChartObject>(object)->record);
            const TbPoint at = ChartDocToWindowPoint(doc, { o->bounds.top, o->bounds.left });
            TbPoint p = point;
            int32_t part = 0;
            ChartTypeMessageAt(&doc, kChartMsgHitTest, &p, &part, record, at.h, at.v);
            ChartRecordSet32(record, kCrSelectedPart, part);
            ChartRecomputeChart(doc, object);
            Redraw(doc);
            return;
        }
        if (doubleClick) {
            doc.eventCode = kChartEventDoubleClick;
            if (g != nullptr)
                g->commandOrigin = 4;
            Redraw(doc);
            return;
        }
        // By now the object is selected, so one gesture can both select and move it. An object
        // that was already selected along with others keeps them selected, and they move together.
        if (!command && !control && ChartWaitDrag(doc, point))
            ChartDragSelection(doc, point);
        Redraw(doc);
        return;
    }
    // A marquee: objects wholly inside it are taken.
    ChartEndPendingEdit(doc);
    InPort in(doc);
    if (!ChartWaitDrag(doc, point)) {
        doc.tool = 0;
        if (!shift)
            DeselectAll(doc);
        Redraw(doc);
        return;
    }
    // Held in document units and turned into pixels again at each use, so the marquee's corner
    // stays with the drawing when the view scrolls during the drag.
    const ChartDocPoint start = ChartWindowToDocPoint(doc, point);
    Animation dots;
    const TbPoint end = Track(doc, point,
        [&](TbPoint p) { XorFrame(Band(ChartDocToWindowPoint(doc, start), p), MarqueePattern(dots.phase)); }, nullptr,
        &dots);
    const ChartDocRect marquee = ChartWindowToDocRect(doc, Band(ChartDocToWindowPoint(doc, start), end));
    // Objects the marquee only touches count too: by the command key, or, with the
    // preference set, unless the control key is down.
    const bool touchPreferred = g != nullptr && (g->prefs[0] & 0x80) != 0;
    const bool touching = touchPreferred ? !control : command;
    auto met = [&](const ChartObject& o) { return touching ? ChartRectsIntersect(o.bounds, marquee) : Inside(o.bounds, marquee); };
    for (Handle h : Entries(Objects(doc))) {
        ChartObject* o = ChartObjectOf(h);
        if (o == nullptr || (o->flags & kChartFlagLocked) != 0 || !met(*o))
            continue;
        // With shift the objects met change their state, without it they become selected and the
        // loop below takes the flag from the ones not met. Locked objects are never taken by the
        // marquee.
        o->flags = uint16_t(shift ? (o->flags ^ kChartFlagSelected) : (o->flags | kChartFlagSelected));
    }
    if (!shift)
        for (Handle h : Entries(Objects(doc)))
            if (ChartObject* o = ChartObjectOf(h); o != nullptr && !met(*o))
                o->flags &= uint16_t(~kChartFlagSelected);
    // The flags were written directly, so the selection group has to be brought in line before the
    // drawing uses it for the marks.
    ChartRebuildSelection(doc);
    Redraw(doc);
}

void ClickHook(ChartDocument& doc, const SqAreaEvent& event)
{
    // Each part of the area that takes the press returns at once, so the view receives only what
    // no control has claimed. Parts that are switched off in the settings are not tested, and
    // their place belongs to the view.
    const TbPoint where { event.whereV, event.whereH };
    // The scroll bars take their presses first.
    if (doc.kind == kChartDocFull && ChartClickScrollBars(doc, where))
        return;
    // The square between the two bars takes no clicks.
    if (doc.kind == kChartDocFull && !doc.inWindow && doc.settings.showScrollH && doc.settings.showScrollV) {
        const ChartScrollBarPlaces bars = ChartPlaceScrollBars(doc);
        // The square is put together from the horizontal bar's rows and the vertical bar's
        // columns.
        if (TbPointInRect(where, TbRect { bars.h.top, bars.v.left, bars.h.bottom, bars.v.right }))
            return;
    }
    const ChartViewGeometry g = ChartComputeViewGeometry(doc);
    if (doc.settings.showToolBox && TbPointInRect(where, g.paletteBox)) {
        ChartClickPaletteBox(doc, where);
        return;
    }
    if (doc.settings.showToolButtons && TbPointInRect(where, g.toolBar)) {
        // Counted here because this press does not reach ChartClickView, which counts its own. A
        // press must be counted only once, or a single click would pass as a double one.
        const bool doubleClick = ChartNoteClick(doc, event.when, where);
        ChartClickToolButtons(doc, where, doubleClick);
        return;
    }
    if ((doc.settings.showRulerH || doc.settings.showRulerV) &&
        (TbPointInRect(where, g.rulerH) || TbPointInRect(where, g.rulerV) || TbPointInRect(where, g.rulerCorner))) {
        ChartClickRulers(doc, where);
        return;
    }
    ChartClickView(doc, where, event.modifiers, event.when);
}

void DrawAreaHook(ChartDocument& doc)
{
    TbRgnHandle clip = nullptr;
    ChartSaveClip(&clip);
    // Keeps the objects within the area. The clip is put back at the very end, so a return added
    // in between would have to restore it too.
    TbClipSetRect(doc.areaRect);
    TbRectErase(doc.areaRect);
    // The order is that of the layers: objects, then frame and selection marks, with rulers, tool
    // bar, scroll bars and menu bar over them. The marks are XORed, so they must come after the
    // objects they invert.
    ChartDrawObjectList(doc, Objects(doc));
    if (doc.settings.showFrame) {
        TbPenReset();
        ChartSetBlack();
        TbRectFrame(doc.areaRect);
    }
    if (doc.active || doc.inWindow)
        ChartDrawSelectionMarks(doc, doc.areaRect, SelectionList(doc));
    if (doc.settings.showRulerH)
        ChartDrawHRuler(doc, doc.rulerH);
    if (doc.settings.showRulerV)
        ChartDrawVRuler(doc, doc.rulerV);
    ChartDrawToolBar(doc);
    if (doc.kind == kChartDocFull)
        ChartDrawScrollBars(doc);
    if (doc.kind == kChartDocFull && doc.settings.showMenuBar && !doc.inWindow && ChartMenuOf(kFirstMenuBarMenu) != nullptr)
        ChartDrawMenuBar(doc);
    ChartRestoreClip(&clip);
}

void SetCursorHook(ChartDocument& doc, TbPoint where)
{
    ChartGlobals* g = TheChartGlobals();
    // While something runs the watch stays, wherever the pointer goes.
    if (g != nullptr && g->busyDepth > 0)
        return;
    if (!TbPointInRect(where, doc.visibleBounds) && !TbPointInRect(where, doc.areaRect)) {
        SetCursorNumbered(0);
        return;
    }
    const ChartTool* t = g != nullptr && doc.tool >= 0 && doc.tool < 7 ? &g->tools[doc.tool] : nullptr;
    // The tool index is tested before use, so an unknown tool or missing globals show the arrow.
    // The text cursor appears only where a click would edit a text, not for the text tool as such.
    if (t != nullptr && t->creationKind != 0)
        SetCursorNumbered(kChartCursorCross);
    else if (t != nullptr && t->clickBehaviour == 1 && ChartFindTextAt(doc, where) != nullptr)
        SetCursorNumbered(kChartCursorText);
    else
        SetCursorNumbered(0);
}

} // namespace

// --- The pending operation ---

void ChartEndPendingEdit(ChartDocument& doc)
{
    // Makes the last edit final and frees what only its undo needed. What that is depends on
    // whether the edit is in force or undone at the moment. Without a pending edit this does
    // nothing, so it may be called freely before each change.
    if (doc.pendingKind == 0)
        return;
    Handle data = ChartHandleOf(doc.pendingObjects);
    const bool applied = doc.pendingApplied != 0;
    switch (doc.pendingKind) {
    case kChartPendingCreated:
        // An undone creation has left the document's list, so these objects exist only in the undo
        // list and go with it. If the creation is in force, the document owns them and only the
        // list is freed.
        if (!applied)
            for (Handle h : Entries(data)) {
                Handle object = h;
                ChartDisposeObject(doc, &object);
            }
        break;
    case kChartUndoGroup:
        // Undone: the group is out of the list, its shell is the undo list's.
        if (!applied)
            FreeGroupsNotIn(data, Objects(doc));
        break;
    case kChartUndoUngroup:
        // The reverse of grouping: with the ungrouping in force, the old group stands only in the
        // saved list, while its members are in the document's. Undone, the group is in use again.
        if (applied)
            FreeGroupsNotIn(data, Objects(doc));
        break;
    case kChartUndoCut:
    case kChartUndoClear:
        // The deletion stands: the objects only the undo list held go with it.
        if (applied)
            for (Handle h : Entries(data))
                if (!Listed(Objects(doc), h)) {
                    Handle object = h;
                    ChartDisposeObject(doc, &object);
                }
        break;
    default: break;
    }
    if (ChartIsValidHandle(data))
        ChartDisposeHandle(data);
    // All fields are cleared together, so a second call finds nothing and cannot free the data
    // twice.
    doc.pendingObjects = 0;
    doc.pendingData[0] = doc.pendingData[1] = 0;
    doc.pendingKind = 0;
    doc.pendingApplied = 0;
    if (TheChartDocumentHooks().UpdateMenus != nullptr)
        TheChartDocumentHooks().UpdateMenus(doc);
}

void ChartBeginPendingEdit(ChartDocument& doc, int16_t kind)
{
    ChartEndPendingEdit(doc);
    doc.pendingKind = uint8_t(kind);
    // An edit is recorded as being in force. Callers then fill pendingObjects or pendingData,
    // which the ending of the previous edit has just cleared.
    doc.pendingApplied = 1;
    if (TheChartDocumentHooks().UpdateMenus != nullptr)
        TheChartDocumentHooks().UpdateMenus(doc);
}

// The selection's first object when it is a chart.
static Handle FirstSelectedChart(const ChartDocument& doc)
{
    Handle list = SelectionList(doc);
    Handle first = ChartHandleListCount(list) > 0 ? ChartHandleListEntry(list, 1) : nullptr;
    const ChartObject* o = ChartObjectOf(first);
    return o != nullptr && o->kind == kChartObjChart ? first : nullptr;
}

// Of a selection of several objects only the first is considered; it must be a chart with one of
// its parts selected.
Handle ChartSelectedChartWithPart(const ChartDocument& doc)
{
    Handle chart = FirstSelectedChart(doc);
    return chart != nullptr && ChartRecordGet32(ChartRecordOfObject(chart), kCrSelectedPart) != 0 ? chart : nullptr;
}

// Switches the pending edit between done and undone. pendingApplied 1 means it is in force, so
// this call undoes it and leaves 0; the next call does it again. Early returns leave the state
// unflipped, so a failed step can be repeated.
void ChartUndoPendingEdit(ChartDocument& doc)
{
    if (doc.pendingKind == 0)
        return;
    ChartMarkModified(doc);
    const bool undo = doc.pendingApplied != 0;
    Handle data = ChartHandleOf(doc.pendingObjects);
    switch (doc.pendingKind) {
    case kChartPendingCreated:
        Invalidate(doc, Entries(data));
        if (undo)
            TakeOutCreated(doc, data);
        else if (!PutBackCreated(doc, data))
            return;
        break;
    case kChartPendingMoved: {
        const int32_t sign = undo ? -1 : 1;
        // Only the offset was stored, so the objects moved back are those selected now. An edit of
        // 2048 to the right is undone with -2048 and done again with 2048.
        MoveList(doc, Selected(doc), sign * doc.pendingData[0], sign * doc.pendingData[1]);
        doc.eventCode = kChartEventMoved;
        break;
    }
    case kChartPendingResized: SwapBounds(doc); break;
    case kChartPendingRotated: SwapAngles(doc); break;
    case kChartPendingLineEnd: SwapLineEnd(doc); break;
    case kChartPendingAttributes: SwapAttributes(doc, data); break;
    case kChartPendingTextStyle:
        if (!ChartTextSwapStyles(doc, data))
            return;
        break;
    case kChartPendingTyping:
        if (!ChartTextSwapTyping(doc, data))
            return;
        break;
    case kChartPendingChartData:
        // The chart's data linked again from its source, in either direction.
        if (Handle chart = FirstSelectedChart(doc)) {
            Handle record = ChartRecordOfObject(chart);
            // Only a chart with source fields can be linked again; others stay as they are. Its
            // extent may change with the data, so the area is invalidated before and after.
            if (ChartRecordGet16(record, kCrSourceFields) > 0) {
                Invalidate(doc, { chart });
                if (ChartRecordBytes(record)[kCrXYFlag] != 0)
                    ChartRefreshXYZ(doc, chart);
                else
                    ChartRefreshFromTable(doc, chart, true);
                ChartObjectOf(chart)->flags |= kChartFlagChanged;
                ChartUpdateObjectExtent(doc, chart);
                Invalidate(doc, { chart });
            }
        }
        break;
    case kChartUndoCut:
    case kChartUndoClear:
    case kChartUndoToFront:
    case kChartUndoForward:
    case kChartUndoGroup:
    case kChartUndoUngroup:
        // The saved list and the current one change places, each with the
        // selection it had.
        if (ChartIsValidHandle(data)) {
            for (Handle h : Entries(Objects(doc)))
                if (ChartObject* o = ChartObjectOf(h))
                    o->flags = uint16_t((o->flags & ~kChartFlagSavedSelected) |
                                        ((o->flags & kChartFlagSelected) != 0 ? kChartFlagSavedSelected : 0));
            // Only the two handle values change places, so nothing needs memory or can fail.
            // Afterwards pendingObjects holds the other list, which is why ChartEndPendingEdit
            // must look at pendingApplied before it frees anything.
            const int32_t current = doc.objects;
            doc.objects = doc.pendingObjects;
            doc.pendingObjects = current;
            for (Handle h : Entries(Objects(doc)))
                if (ChartObject* o = ChartObjectOf(h))
                    o->flags = uint16_t((o->flags & ~kChartFlagSelected) |
                                        ((o->flags & kChartFlagSavedSelected) != 0 ? kChartFlagSelected : 0));
        }
        break;
    default: break;
    }
    doc.pendingApplied = undo ? 0 : 1;
    // The steps above change lists and flags directly, so the selection group is made anew for all
    // kinds of edit alike.
    ChartRebuildSelection(doc);
    if (TheChartDocumentHooks().UpdateMenus != nullptr)
        TheChartDocumentHooks().UpdateMenus(doc);
}

// --- Cursor and clicks ---

Handle ChartSelectionAttributes(ChartDocument& doc, int16_t entryKind)
{
    // Builds the undo data that SwapAttributes reads, with one entry for each object in the
    // selection, members of groups included, that carries the attribute. The caller owns the
    // handle; null means that no object carries it or that memory is short.
    std::vector<Handle> all;
    CollectDeep(SelectionList(doc), &all);
    std::vector<Handle> carriers;
    int32_t size = 0;
    for (Handle h : all)
        if (AttributeOf(h, entryKind, &size) != nullptr)
            carriers.push_back(h);
    if (carriers.empty())
        return nullptr;
    // The size is the same for every object that carries the kind. For three objects and a 4-byte
    // colour an entry has 8 bytes and the block 8 + 3 * 8 = 32.
    const int16_t entrySize = int16_t(4 + size);
    Handle list = ChartNewHandle(8 + int32_t(carriers.size()) * entrySize);
    if (list == nullptr)
        return nullptr;
    const int32_t count = int32_t(carriers.size());
    std::memcpy(*list, &count, 4);
    std::memcpy(*list + 4, &entrySize, 2);
    std::memcpy(*list + 6, &entryKind, 2);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + 8 + i * entrySize;
        std::memcpy(entry, &ChartObjectOf(carriers[size_t(i)])->id, 4);
        int32_t n = 0;
        const uint8_t* value = AttributeOf(carriers[size_t(i)], entryKind, &n);
        std::memcpy(entry + 4, value, size_t(n));
    }
    return list;
}

void ChartBeginBusy(ChartDocument&)
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return;
    // Busy calls may be nested: only the outermost sets the watch, and only its matching end puts
    // a cursor back.
    if (g->busyDepth == 0)
        SetCursorNumbered(kChartCursorWatch);
    ++g->busyDepth;
}

void ChartEndBusy(ChartDocument&, int16_t cursor)
{
    ChartGlobals* g = TheChartGlobals();
    // An end without a beginning is ignored, so the depth cannot fall below zero.
    if (g == nullptr || g->busyDepth == 0)
        return;
    if (--g->busyDepth == 0)
        SetCursorNumbered(cursor);
}

// Decides whether a click completes a double-click: at most 4 pixels from the last one on each
// axis, within the system's double-click time, and not earlier than it. Every click is remembered
// for the next test, also one that is no double.
bool ChartNoteClick(ChartDocument&, int32_t time, TbPoint where)
{
    ChartGlobals* g = TheChartGlobals();
    if (g == nullptr)
        return false;
    const bool close = std::abs(where.h - g->lastClickH) <= kClickSlop && std::abs(where.v - g->lastClickV) <= kClickSlop &&
                       int64_t(time) - g->lastClickTime <= int64_t(TbDoubleClickTime()) && time >= g->lastClickTime;
    // A click that follows a completed double-click does not count again. Of four quick clicks on
    // one spot the second is a double, the third is not and clears the mark, and the fourth is a
    // double again.
    const bool isDouble = close && g->completedDoubleClick == 0;
    g->isDoubleClick = isDouble ? 1 : 0;
    g->completedDoubleClick = isDouble ? 1 : 0;
    g->lastClickTime = time;
    g->lastClickV = where.v;
    g->lastClickH = where.h;
    return isDouble;
}

void ChartClickView(ChartDocument& doc, TbPoint point, int16_t modifiers, int32_t when)
{
    ChartGlobals* g = TheChartGlobals();
    const bool doubleClick = ChartNoteClick(doc, when, point);
    if ((modifiers & kModifierCommand) != 0)
        doc.eventCode = kChartEventCommandClick;
    // A tool number out of range is treated as the selecting tool 0, so the table is never read
    // past its 7 entries.
    const int16_t tool = doc.tool >= 0 && doc.tool < 7 ? doc.tool : 0;
    const ChartTool* t = g != nullptr ? &g->tools[tool] : nullptr;
    if (t != nullptr && t->creationKind == 1) {
        ClickWithTool(doc, point, tool);
        return;
    }
    if (t != nullptr && t->creationKind == 2) {
        ClickWithChartTool(doc, point);
        return;
    }
    // Texts are edited only at a zoom of exactly 0x10000, which is 1.0 in 16.16 fixed point. At
    // other zooms the text tool's click selects like the arrow's.
    if (t != nullptr && t->clickBehaviour == 1 && doc.settings.zoom == 0x10000) {
        ClickWithText(doc, point);
        return;
    }
    ClickSelect(doc, point, modifiers, doubleClick);
}

// --- Hit testing ---

bool ChartPointInRect(ChartDocPoint p, const ChartDocRect& r)
{
    // All four edges belong to the rectangle. As v grows upwards, the point lies below top and
    // above bottom.
    return p.h >= r.left && p.h <= r.right && p.v <= r.top && p.v >= r.bottom;
}

Handle ChartFindObjectAt(ChartDocument& doc, TbPoint point)
{
    const ChartDocPoint p = ChartWindowToDocPoint(doc, point);
    const std::vector<Handle> list = Entries(Objects(doc));
    // From the end of the list, so the topmost of several overlapping objects is found. Groups are
    // answered as a whole, not by the member that was hit.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (HitObject(doc, *it, p))
            return *it;
    return nullptr;
}

Handle ChartFindTextAt(ChartDocument& doc, TbPoint point)
{
    const ChartDocPoint p = ChartWindowToDocPoint(doc, point);
    auto fits = [&](Handle h) {
        const ChartObject* o = ChartObjectOf(h);
        return o != nullptr && o->kind == kChartObjText && o->angle == 0 && (o->flags & kChartFlagLocked) == 0 &&
               ChartPointInRect(p, Grown(o->bounds, kTextGrow));
    };
    // The text being edited is preferred over those lying on top of it, so a click meant for its
    // caret does not start editing a neighbour. Rotated and locked texts are never found, and the
    // others react up to 6 pt outside their bounds.
    Handle edited = ChartHandleOf(doc.editedText);
    if (ChartIsValidHandle(edited) && fits(edited))
        return edited;
    const std::vector<Handle> list = Entries(Objects(doc));
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (fits(*it))
            return *it;
    return nullptr;
}

// Finds the selected, unlocked object whose handle lies under the pointer. A line offers its two
// ends (kind 3, numbers 1 and 2). A polygon offers its points in mode 3 only and otherwise the
// eight box handles (kind 2, numbers 0 to 7) like the other objects. Without a hit the result is
// null and *hit is cleared.
Handle ChartFindHandleAt(ChartDocument& doc, TbPoint point, Handle list, int16_t mode, ChartHandleHit* hit)
{
    *hit = ChartHandleHit {};
    const ChartDocPoint p = ChartWindowToDocPoint(doc, point);
    const std::vector<Handle> objects = Entries(list);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        const ChartObject* o = ChartObjectOf(*it);
        if (o == nullptr || (o->flags & (kChartFlagSelected | kChartFlagLocked)) != kChartFlagSelected)
            continue;
        // A cheap test before the handles are computed. The margin adds the pixel tolerance,
        // converted at the current zoom, to the 8 pt.
        if (!ChartPointInRect(p, Grown(o->bounds, kHitGrow + ChartPixelsToDoc(doc, kHandleTolerance))))
            continue;
        if (o->kind == kChartObjLine) {
            const auto* l = ChartObjectAs<ChartLineObject>(*it);
            const ChartDocPoint ends[2] = { l->first, l->second };
            for (int16_t e = 0; e < 2; ++e) {
                const TbPoint px = ChartDocToWindowPoint(doc, ends[e]);
                if (Near(point, px, kHandleTolerance)) {
                    hit->kind = 3;
                    hit->number = int16_t(e + 1);
                    hit->pixel = px;
                    hit->where = ends[e];
                    return *it;
                }
            }
            continue;
        }
        if (o->kind == kChartObjPolygon && mode == 3) {
            Handle points = ChartHandleOf(ChartObjectAs<ChartPolygonObject>(*it)->points);
            for (int16_t i = 1; i <= ChartPointCount(points); ++i) {
                const TbPoint px = ChartDocToWindowPoint(doc, *ChartPointAt(points, i));
                if (Near(point, px, kHandleTolerance)) {
                    hit->kind = 3;
                    hit->number = i;
                    hit->pixel = px;
                    hit->where = *ChartPointAt(points, i);
                    return *it;
                }
            }
            continue;
        }
        TbPoint handles[8];
        BoxHandles(doc, *o, handles);
        // On a very small object several handles share a place, and counting down then gives the
        // higher number.
        for (int16_t n = 7; n >= 0; --n)
            if (Near(point, handles[n], kHandleTolerance)) {
                FillBoxHit(*o, n, handles[n], hit);
                return *it;
            }
    }
    return nullptr;
}

void ChartDrawSelectionMarks(ChartDocument& doc, const TbRect& update, Handle list)
{
    TbPenState saved {};
    TbPenStateGet(&saved);
    TbPenReset();
    // Because of XOR, a second call with the same list removes the marks. The pen is saved and
    // restored around it, so callers keep theirs.
    TbPenSetMode(kTbPatXor);
    for (Handle h : Entries(list)) {
        const ChartObject* o = ChartObjectOf(h);
        if (o == nullptr)
            continue;
        // Marks stick out over the bounds, so the box is grown by a mark's size before it is
        // compared with the area to update; otherwise a mark at its edge could be left out.
        TbRect r = ChartDocToWindowRect(doc, Grown(o->bounds, ChartPixelsToDoc(doc, kMarkSize)));
        TbRect meet {};
        if (!TbRectIntersect(r, update, &meet))
            continue;
        DrawMarksOf(doc, h);
    }
    TbPenStateSet(saved);
}

// --- Interactive editing ---

bool ChartWaitDrag(ChartDocument&, TbPoint press)
{
    // Answers true as soon as the pointer has left the pixel pressed, with the button still down
    // so that tracking can go on. If the button is released first, the release's point decides,
    // which catches a very quick pull.
    while (TbButtonStillDown()) {
        const TbPoint p = Mouse();
        if (p.h != press.h || p.v != press.v)
            return true;
    }
    const TbPoint p = Mouse();
    return p.h != press.h || p.v != press.v;
}

// Takes over an object that is not in the list yet. Once added, it belongs to the document; on
// each failure after the first test it is disposed of here, so the caller must not use it after
// false.
bool ChartDragNewShape(ChartDocument& doc, Handle object, TbPoint press, bool dragged)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr)
        return false;
    ChartDocRect r = o->bounds;
    if (!PlaceNew(doc, press, dragged, &r)) {
        ChartDisposeObject(doc, &object);
        return false;
    }
    // A click keeps the size the object was made with, so only a dragged band has to be written to
    // it.
    if (dragged)
        ChartSetObjectBounds(doc, r, object);
    if (ChartAddObject(doc, object) != 0) {
        ChartDisposeObject(doc, &object);
        return false;
    }
    ChartMarkModified(doc);
    SelectOnly(doc, object);
    NoteCreated(doc, object);
    ChartInvalidateDocRect(doc, r);
    return true;
}



void ChartDragSelection(ChartDocument& doc, TbPoint press)
{
    const std::vector<Handle> list = Selected(doc);
    ChartDocRect sel {};
    if (!BoundsOf(list, &sel))
        return;
    const ChartDocPoint start = ChartWindowToDocPoint(doc, press);
    int32_t dh = 0, dv = 0;
    auto delta = [&](TbPoint p) {
        const ChartDocPoint at = ChartWindowToDocPoint(doc, p);
        dh = at.h - start.h;
        dv = at.v - start.v;
        if (doc.settings.gridOn && doc.settings.gridStep > 0) {
            // The grid applies to the selection's upper left corner, not to the pointer. With the
            // corner at h 1000, a pull of 700 and grid lines every 1024, the corner would land at
            // 1700 and is snapped to a line, from which the offset is computed again.
            const ChartDocPoint snapped = ChartSnapToGrid(doc, ChartDocPoint { sel.top + dv, sel.left + dh });
            dh = snapped.h - sel.left;
            dv = snapped.v - sel.top;
        }
        if ((TbModifiersGet() & kModifierShift) != 0)
            ChartConstrainDelta(&dh, &dv);
        // Last, so that neither the grid nor shift can push the selection off the page again.
        ClampToPage(doc, sel, &dh, &dv);
    };
    {
        InPort in(doc);
        Track(doc, press, [&](TbPoint p) {
            delta(p);
            ChartDocRect moved = sel;
            moved.left += dh;
            moved.right += dh;
            moved.top += dv;
            moved.bottom += dv;
            XorFrame(ChartDocToWindowRect(doc, moved));
        });
    }
    // Computed once more from the pointer, as dh and dv hold the values of the last feedback. If
    // they come to nothing, no edit is recorded and the earlier one can still be undone.
    delta(Mouse());
    if (dh == 0 && dv == 0)
        return;
    Handle handles = nullptr;
    if (ChartNewHandleList(int32_t(list.size()), &handles) != 0)
        return;
    for (size_t i = 0; i < list.size(); ++i)
        ChartSetHandleListEntry(handles, int16_t(i + 1), list[i]);
    ChartMoveSelectionBy(doc, dh, dv, handles);
    // This list only carries the objects into the call. ChartMoveSelectionBy keeps just the
    // offset, so it can be freed here.
    ChartDisposeHandle(handles);
}

// Moves the objects and records the move for undo. Since only the offset is stored and undo moves
// what is selected, the list given has to be the selection. An empty list answers 0, and a move
// that would leave the page is refused as a whole with nothing changed.
int16_t ChartMoveSelectionBy(ChartDocument& doc, int32_t dh, int32_t dv, Handle list)
{
    const std::vector<Handle> objects = Entries(list);
    ChartDocRect r {};
    if (!BoundsOf(objects, &r))
        return 0;
    ChartDocRect moved { int32_t(int64_t(r.top) + dv), int32_t(int64_t(r.left) + dh), int32_t(int64_t(r.bottom) + dv),
        int32_t(int64_t(r.right) + dh) };
    if (!Inside(moved, ChartDocumentRect(doc)))
        return kChartErrOutsidePage;
    ChartEndPendingEdit(doc);
    MoveList(doc, objects, dh, dv);
    ChartMarkModified(doc);
    ChartBeginPendingEdit(doc, kChartPendingMoved);
    doc.pendingData[0] = dh;
    doc.pendingData[1] = dv;
    doc.eventCode = kChartEventMoved;
    return 0;
}

int16_t ChartNudgeSelection(ChartDocument& doc, int16_t key, bool grid)
{
    // One grid step when asked for and a grid exists, else one point. The keys 28 to 31 are the
    // arrows left, right, up and down; up adds, because v grows upwards. Another key does nothing
    // and answers 0.
    const int32_t step = grid && doc.settings.gridStep > 0 ? int32_t(doc.settings.gridStep) : kPoint;
    int32_t dh = 0, dv = 0;
    switch (key) {
    case 28: dh = -step; break;
    case 29: dh = step; break;
    case 30: dv = step; break;
    case 31: dv = -step; break;
    default: return 0;
    }
    return ChartMoveSelectionBy(doc, dh, dv, SelectionList(doc));
}

int16_t ChartNudgeSize(ChartDocument& doc, int16_t key, bool grid)
{
    const std::vector<Handle> list = Selected(doc);
    if (list.size() != 1)
        return 0;
    const int32_t step = grid && doc.settings.gridStep > 0 ? int32_t(doc.settings.gridStep) : kPoint;
    ChartObject* o = ChartObjectOf(list[0]);
    ChartDocRect r = o->bounds;
    switch (key) {
    // The upper left corner stays in place. The right arrow widens the object and the left one
    // narrows it; the down arrow lowers the bottom and makes it taller, the up arrow raises it.
    case 28: r.right -= step; break;
    case 29: r.right += step; break;
    case 30: r.bottom += step; break;
    case 31: r.bottom -= step; break;
    default: return 0;
    }
    // A step that would leave no width or height is dropped without an error.
    if (r.right <= r.left || r.top <= r.bottom)
        return 0;
    if (!Inside(r, ChartDocumentRect(doc)))
        return kChartErrOutsidePage;
    ChartEndPendingEdit(doc);
    Handle data = ChartNewHandle(int32_t(sizeof(ResizeData)));
    if (data == nullptr)
        return memFullErr;
    // The old bounds must be saved before ChartSetObjectBounds replaces them.
    const ResizeData saved { ChartHandleValue(list[0]), o->bounds };
    std::memcpy(*data, &saved, sizeof saved);
    ChartInvalidateDocRect(doc, o->bounds);
    ChartSetObjectBounds(doc, r, list[0]);
    ChartInvalidateDocRect(doc, r);
    ChartMarkModified(doc);
    doc.changeMask |= kChangeResized;
    ChartBeginPendingEdit(doc, kChartPendingResized);
    doc.pendingObjects = ChartHandleValue(data);
    doc.eventCode = kChartEventResized;
    return 0;
}

void ChartDragHandle(ChartDocument& doc, const ChartHandleHit& hit, Handle object)
{
    ChartObject* o = ChartObjectOf(object);
    if (o == nullptr || hit.kind != 2)
        return;
    // A copy, as every look at the pointer starts again from these bounds and not from the last
    // feedback.
    const ChartDocRect old = o->bounds;
    auto resized = [&](TbPoint p) {
        const ChartDocPoint at = Snapped(doc, ChartWindowToDocPoint(doc, p));
        int64_t top = old.top, left = old.left, bottom = old.bottom, right = old.right;
        if (hit.vertical == 1)
            top = at.v;
        if (hit.vertical == 4)
            bottom = at.v;
        if (hit.horizontal == 2)
            left = at.h;
        if (hit.horizontal == 8)
            right = at.h;
        // Pulling an edge across the opposite one turns the rectangle over; the swap makes top the
        // larger and right the larger value again.
        if (top < bottom)
            std::swap(top, bottom);
        if (right < left)
            std::swap(left, right);
        if ((TbModifiersGet() & kModifierShift) != 0 && hit.vertical != 0 && hit.horizontal != 0 && old.right > old.left &&
            old.top > old.bottom) {
            // Proportions kept: the dimension that moved less follows the other.
            const double ratio = double(old.right - old.left) / double(old.top - old.bottom);
            // Compares how far each side has grown in proportion. From 4000 by 2000, a pull to
            // 6000 by 2200 is 1.5 against 1.1, so the width leads and the height becomes 6000 / 2
            // = 3000. The edge the handle belongs to is moved to fit it.
            const double w = double(right - left), h = double(top - bottom);
            if (w / (old.right - old.left) >= h / (old.top - old.bottom)) {
                const int64_t nh = int64_t(w / ratio);
                if (hit.vertical == 1)
                    top = bottom + nh;
                else
                    bottom = top - nh;
            } else {
                const int64_t nw = int64_t(h * ratio);
                if (hit.horizontal == 2)
                    left = right - nw;
                else
                    right = left + nw;
            }
        }
        right = std::min<int64_t>(right, left + kChartMaxObjectSize);
        bottom = std::max<int64_t>(bottom, top - kChartMaxObjectSize);
        return ChartDocRect { int32_t(top), int32_t(left), int32_t(bottom), int32_t(right) };
    };
    {
        InPort in(doc);
        Track(doc, hit.pixel, [&](TbPoint p) { XorFrame(ChartDocToWindowRect(doc, resized(p))); });
    }
    const ChartDocRect r = resized(Mouse());
    if (std::memcmp(&r, &old, sizeof r) == 0 || r.right <= r.left || r.top <= r.bottom)
        return;
    if (!Inside(r, ChartDocumentRect(doc))) {
        if (TheChartGlobals() != nullptr)
            TheChartGlobals()->lastError = kChartErrOutsidePage;
        return;
    }
    // The memory is asked for before the old edit is ended, so when it cannot be had the earlier
    // undo is still there.
    Handle data = ChartNewHandle(int32_t(sizeof(ResizeData)));
    if (data == nullptr)
        return;
    ChartEndPendingEdit(doc);
    const ResizeData saved { ChartHandleValue(object), old };
    std::memcpy(*data, &saved, sizeof saved);
    ChartInvalidateDocRect(doc, old);
    ChartSetObjectBounds(doc, r, object);
    ChartInvalidateDocRect(doc, r);
    ChartMarkModified(doc);
    doc.changeMask |= kChangeResized;
    ChartBeginPendingEdit(doc, kChartPendingResized);
    doc.pendingObjects = ChartHandleValue(data);
    doc.eventCode = kChartEventResized;
}

void ChartConstrainDelta(int32_t* dh, int32_t* dv) { ConstrainDelta(dh, dv); }

namespace {

// A line's end under the pointer from its start: on the grid, and with Shift straight or
// diagonal.
ChartDocPoint LineEndAt(const ChartDocument& doc, ChartDocPoint start, TbPoint p)
{
    ChartDocPoint at = Snapped(doc, ChartWindowToDocPoint(doc, p));
    // Shift is applied to the snapped point. From a start at 0, 0 a pointer at h 10000, v 7000
    // differs by 3000, under 0.6 of 7000, and the end becomes 10000, 10000.
    if ((TbModifiersGet() & kModifierShift) != 0) {
        int32_t dh = at.h - start.h, dv = at.v - start.v;
        ChartConstrainDelta(&dh, &dv);
        at = ChartDocPoint { start.v + dv, start.h + dh };
    }
    return at;
}

} // namespace

bool ChartLineTool(ChartDocument& doc, TbPoint press)
{
    const ChartDocPoint start = Snapped(doc, ChartWindowToDocPoint(doc, press));
    auto endOf = [&](TbPoint p) { return LineEndAt(doc, start, p); };
    TbPoint last {};
    {
        InPort in(doc);
        last = Track(doc, ChartDocToWindowPoint(doc, start), [&](TbPoint p) {
            TbPenReset();
            TbPenSetMode(kTbPatXor);
            const TbPoint from = ChartDocToWindowPoint(doc, start);
            const TbPoint to = ChartDocToWindowPoint(doc, endOf(p));
            TbPenSetLocation(from.h, from.v);
            TbLineDrawToPoint(to.h, to.v);
            TbPenReset();
        });
    }
    const ChartDocPoint end = endOf(last);
    // A line without length is not made. Nothing has been changed by then, so the pending edit and
    // the selection stay.
    if (ChartPointsEqual(start, end))
        return false;
    // Top takes the larger v and bottom the smaller, whichever end the drag began at.
    const ChartDocRect box { std::max(start.v, end.v), std::min(start.h, end.h), std::min(start.v, end.v),
        std::max(start.h, end.h) };
    if (!Inside(box, ChartDocumentRect(doc))) {
        if (TheChartGlobals() != nullptr)
            TheChartGlobals()->lastError = kChartErrOutsidePage;
        return false;
    }
    Handle line = nullptr;
    if (ChartNewLineShape(doc, start, end, &line) != 0)
        return false;
    auto* l = ChartObjectAs<ChartLineObject>(line);
    // The same pen as MakeToolObject gives a new shape, 1 pt wide, before the document's defaults
    // are applied.
    l->line.kind = 1;
    const int16_t solid = 10000;
    std::memcpy(l->line.pattern, &solid, 2);
    l->line.width = int16_t(kPoint);
    ChartApplyNewObjectDefaults(doc, line, true);
    if (ChartAddObject(doc, line) != 0) {
        ChartDisposeObject(doc, &line);
        return false;
    }
    // The earlier edit is ended only when the line is safely in the list, so an attempt that fails
    // does not cost the user the last undo.
    ChartEndPendingEdit(doc);
    ChartMarkModified(doc);
    SelectOnly(doc, line);
    Handle created = nullptr;
    if (ChartNewHandleList(1, &created) == 0)
        ChartSetHandleListEntry(created, 1, line);
    ChartBeginPendingEdit(doc, kChartPendingCreated);
    doc.pendingObjects = ChartHandleValue(created);
    doc.eventCode = kChartEventInserted;
    ChartInvalidateDocRect(doc, ChartObjectOf(line)->bounds);
    return true;
}

bool ChartPolygonTool(ChartDocument& doc, TbPoint press)
{
    std::vector<ChartDocPoint> vertices { Snapped(doc, ChartWindowToDocPoint(doc, press)) };
    auto toWindow = [&](const ChartDocPoint& p) { return ChartDocToWindowPoint(doc, p); };
    // The vertices joined, and the edge the pointer pulls from the last one; XOR, so
    // drawn once more it is gone.
    auto feedback = [&](TbPoint pointer) {
        TbPenReset();
        TbPenSetMode(kTbPatXor);
        // Drawn from the document points each time, so the outline follows the vertex list. It
        // must therefore be erased before a vertex is added or removed, while the list is still
        // the one it was drawn with.
        const TbPoint first = toWindow(vertices.front());
        TbPenSetLocation(first.h, first.v);
        for (size_t i = 1; i < vertices.size(); ++i) {
            const TbPoint at = toWindow(vertices[i]);
            TbLineDrawToPoint(at.h, at.v);
        }
        TbLineDrawToPoint(pointer.h, pointer.v);
        TbPenReset();
    };
    InPort in(doc);
    // The first edge may be made by dragging. After a plain click, or when the drag ends where it
    // began, the outline starts with the first vertex alone.
    if (ChartWaitDrag(doc, press)) {
        // The first edge, as the line tool draws it.
        const ChartDocPoint start = vertices.front();
        auto endOf = [&](TbPoint p) { return LineEndAt(doc, start, p); };
        const TbPoint last = Track(doc, press, [&](TbPoint p) { feedback(toWindow(endOf(p))); });
        const ChartDocPoint end = endOf(last);
        if (!ChartPointsEqual(start, end))
            vertices.push_back(end);
    }
    bool closed = false;
    ++doc.dragDepth;
    TbPoint shown = Mouse();
    feedback(shown);
    for (bool done = false; !done;) {
        TbEventRecord e {};
        if (!TbEventWaitNext(uint16_t((1u << kEventMouseDown) | (1u << kEventKeyDown) | (1u << kEventAutoKey)), &e, 1,
                             nullptr)) {
            // No event came within the wait, so only the pointer may have moved; the pulled edge
            // follows it.
            const TbPoint now = Mouse();
            if (now.h != shown.h || now.v != shown.v) {
                feedback(shown);
                shown = now;
                feedback(shown);
            }
            continue;
        }
        // Erased before the event is handled, as handling it can change the vertices. It is drawn
        // again at the end of the pass unless the polygon is finished.
        feedback(shown);
        if (e.what == kEventMouseDown) {
            TbPoint at = e.where;
            TbPortGlobalToLocal(&at);
            TbButtonWaitUp();
            const TbPoint first = toWindow(vertices.front());
            // A press outside the drawing finishes the polygon open. One within 3 pixels of the
            // first vertex closes it once there are two vertices or more, and any other adds a
            // vertex unless it equals the last.
            if (!TbPointInRect(at, doc.drawRect)) {
                done = true;
            } else if (vertices.size() >= 2 && std::abs(at.h - first.h) <= 3 && std::abs(at.v - first.v) <= 3) {
                closed = true;
                done = true;
            } else {
                const ChartDocPoint p = Snapped(doc, ChartWindowToDocPoint(doc, at));
                if (!ChartPointsEqual(p, vertices.back()))
                    vertices.push_back(p);
            }
        } else {
            const uint8_t c = uint8_t(e.message & 0xFF);
            // Character 3, the Enter key, finishes the outline, closed when Option is held.
            // Backspace (8) or Delete (127) takes back the last vertex, but never the first, from
            // which the feedback starts.
            if (c == 3) {
                closed = (e.modifiers & kModifierOption) != 0;
                done = true;
            } else if ((c == 8 || c == 127) && vertices.size() >= 2) {
                vertices.pop_back();
            }
        }
        shown = Mouse();
        if (!done)
            feedback(shown);
    }
    --doc.dragDepth;
    // Fewer than three vertices make no polygon, whichever way the outline was finished.
    if (vertices.size() < 3)
        return false;
    ChartDocRect box { vertices[0].v, vertices[0].h, vertices[0].v, vertices[0].h };
    for (const ChartDocPoint& p : vertices)
        ChartExtendDocRect(&box, p);
    if (!Inside(box, ChartDocumentRect(doc))) {
        if (TheChartGlobals() != nullptr)
            TheChartGlobals()->lastError = kChartErrOutsidePage;
        return false;
    }
    Handle points = ChartNewPointList(int16_t(vertices.size()));
    if (points == nullptr)
        return false;
    for (size_t i = 0; i < vertices.size(); ++i)
        ChartSetPointHV(points, int16_t(i + 1), vertices[i].h, vertices[i].v);
    Handle polygon = nullptr;
    if (ChartNewPolygonShape(doc, points, closed, &polygon) != 0) {
        // If the shape cannot be made, the points still belong to this function. After success
        // they go with the polygon, so the next failure disposes only of that.
        ChartDisposeHandle(points);
        return false;
    }
    ChartApplyNewObjectDefaults(doc, polygon, true);
    if (ChartAddObject(doc, polygon) != 0) {
        ChartDisposeObject(doc, &polygon);
        return false;
    }
    ChartEndPendingEdit(doc);
    ChartMarkModified(doc);
    SelectOnly(doc, polygon);
    NoteCreated(doc, polygon);
    ChartInvalidateDocRect(doc, ChartObjectOf(polygon)->bounds);
    return true;
}

bool ChartSnapSelection(ChartDocument& doc)
{
    bool moved = false;
    // Each object is moved on its own by its upper left corner, so their distances to each other
    // can change. Those already on the grid are not touched, and the document counts as modified
    // only if one has moved.
    for (Handle h : Selected(doc)) {
        const ChartObject* o = ChartObjectOf(h);
        const ChartDocPoint corner { o->bounds.top, o->bounds.left };
        const ChartDocPoint to = ChartSnapToGrid(doc, corner);
        if (ChartPointsEqual(corner, to))
            continue;
        MoveList(doc, { h }, to.h - corner.h, to.v - corner.v);
        moved = true;
    }
    if (moved)
        ChartMarkModified(doc);
    return moved;
}

// Aligns the selected objects with the box around all of them. For each direction 1 means left or
// top, 2 the middle, 3 right or bottom, and other values leave it alone. Error 23 is answered, and
// nothing moved, if one of them would leave the page.
int16_t ChartAlignSelection(ChartDocument& doc, int16_t horizontal, int16_t vertical)
{
    const std::vector<Handle> list = Selected(doc);
    ChartDocRect ref {};
    if (!BoundsOf(list, &ref))
        return 0;
    const ChartDocRect page = ChartDocumentRect(doc);
    auto delta = [&](const ChartDocRect& b, int32_t* dh, int32_t* dv) {
        // With the common box from 0 to 10000 the middle is 5000; an object from 1000 to 3000 has
        // its own at 2000 and moves by 3000.
        const int64_t refMidH = (int64_t(ref.left) + ref.right) / 2, midH = (int64_t(b.left) + b.right) / 2;
        const int64_t refMidV = (int64_t(ref.top) + ref.bottom) / 2, midV = (int64_t(b.top) + b.bottom) / 2;
        *dh = horizontal == 1 ? ref.left - b.left : horizontal == 2 ? int32_t(refMidH - midH) : horizontal == 3 ? ref.right - b.right : 0;
        *dv = vertical == 1 ? ref.top - b.top : vertical == 2 ? int32_t(refMidV - midV) : vertical == 3 ? ref.bottom - b.bottom : 0;
    };
    // All the moves are tested before the first is made, so a refusal never leaves the selection
    // half aligned. The common box was taken at the start and does not follow the moves of the
    // second pass.
    for (Handle h : list) {
        const ChartDocRect b = ChartObjectOf(h)->bounds;
        int32_t dh = 0, dv = 0;
        delta(b, &dh, &dv);
        const ChartDocRect moved { b.top + dv, b.left + dh, b.bottom + dv, b.right + dh };
        if (!Inside(moved, page))
            return kChartErrOutsidePage;
    }
    bool any = false;
    for (Handle h : list) {
        int32_t dh = 0, dv = 0;
        delta(ChartObjectOf(h)->bounds, &dh, &dv);
        if (dh != 0 || dv != 0) {
            MoveList(doc, { h }, dh, dv);
            any = true;
        }
    }
    if (any)
        ChartMarkModified(doc);
    return 0;
}

void ChartRotateSelection(ChartDocument& doc, int16_t angle, bool relative)
{
    const std::vector<Handle> list = Selected(doc);
    if (list.empty())
        return;
    Handle data = ChartNewHandle(int32_t(list.size() * sizeof(AngleData)));
    if (data == nullptr)
        return;
    ChartEndPendingEdit(doc);
    for (size_t i = 0; i < list.size(); ++i) {
        const ChartObject* o = ChartObjectOf(list[i]);
        // The angle is saved before SetAngle changes it. For a group only its own angle is needed,
        // as swapping it turns the members back as well.
        const AngleData e { ChartHandleValue(list[i]), o->angle };
        std::memcpy(*data + i * sizeof e, &e, sizeof e);
        // Brought into 0 to 359 in both modes: 350 turned by 20 gives 370, then 10, and an
        // absolute -90 gives 270.
        int32_t a = (relative ? int32_t(o->angle) + angle : int32_t(angle)) % 360;
        if (a < 0)
            a += 360;
        ChartInvalidateDocRect(doc, o->bounds);
        SetAngle(doc, list[i], int16_t(a));
        ChartInvalidateDocRect(doc, ChartObjectOf(list[i])->bounds);
    }
    ChartMarkModified(doc);
    doc.changeMask |= 0x400;
    ChartBeginPendingEdit(doc, kChartPendingRotated);
    doc.pendingObjects = ChartHandleValue(data);
}

void ChartClickToolButtons(ChartDocument& doc, TbPoint press, bool doubleClick)
{
    const ChartViewGeometry g = ChartComputeViewGeometry(doc);
    auto toolAt = [&](TbPoint p) {
        for (int16_t i = 0; i < 7; ++i)
            if (TbPointInRect(p, g.buttons[i]))
                return i;
        return int16_t(-1);
    };
    while (TbButtonStillDown()) {
    }
    // Press and release must both be on buttons, and the one released on is chosen, so the user
    // can slide to another button. A release elsewhere or on a tool that is not available changes
    // nothing.
    const int16_t tool = toolAt(Mouse());
    if (tool < 0 || toolAt(press) < 0 || !ChartToolAvailable(doc, tool))
        return;
    ChartEndPendingEdit(doc);
    const int16_t was = doc.tool;
    doc.tool = tool;
    // Only the creation tools, 2 and up, can be made to stay by a double-click. A single click on
    // the same button ends this again.
    doc.toolStays = doubleClick && tool >= 2 ? 1 : 0;
    if (doc.port != nullptr) {
        PortSetter in(doc.port);
        // Only the two buttons concerned are drawn, the old one first, so that when both are the
        // same it ends up shown as chosen.
        ChartDrawToolButton(doc, was, was == doc.hoverPart ? 2 : 0);
        ChartDrawToolButton(doc, tool, tool == doc.hoverPart ? 2 : 1);
    }
    if (doubleClick && tool == 0) {
        DeselectAll(doc);
        Redraw(doc);
    }
}

int16_t ChartObjectMenuOf(Handle chart)
{
    Handle record = ChartRecordOfObject(chart);
    // A chart whose data come from a table's fields has the linked gallery.
    return record != nullptr && ChartRecordGet16(record, kCrSourceFields) != 0 ? int16_t(13) : int16_t(14);
}

void ChartClickPaletteBox(ChartDocument& doc, TbPoint)
{
    const ChartViewGeometry g = ChartComputeViewGeometry(doc);
    // The menu opens at the box's corner, not at the pointer, so it appears at the same place for
    // each click.
    const TbPoint corner { g.paletteBox.top, g.paletteBox.left };
    const std::vector<Handle> selected = Selected(doc);
    Handle first = selected.empty() ? nullptr : selected.front();
    ChartEndPendingEdit(doc);
    const ChartObject* o = ChartObjectOf(first);
    // The selected chart's gallery; else the lines, patterns and colours for the
    // selection or the next objects.
    ChartPopUpMenu(doc, o != nullptr && o->kind == kChartObjChart ? ChartObjectMenuOf(first) : int16_t(6), corner, 3);
    Redraw(doc);
}

void ChartClickRulers(ChartDocument& doc, TbPoint press)
{
    if (doc.rulersLocked)
        return;
    TbPoint last = press;
    while (TbButtonStillDown()) {
        // The zero point is not changed while the button is down; only the marks follow. A release
        // outside the rulers and their corner thus gives the drag up without any change.
        last = Mouse();
        ChartTrackRulerMarks(doc, last, true, true);
    }
    last = Mouse();
    const ChartViewGeometry g = ChartComputeViewGeometry(doc);
    const bool inH = TbPointInRect(last, g.rulerH), inV = TbPointInRect(last, g.rulerV);
    const bool corner = TbPointInRect(last, g.rulerCorner);
    if (!inH && !inV && !corner)
        return;
    // The zero point moves to the release, along the ruler released in.
    const ChartDocPoint at = ChartWindowToDocPoint(doc, last);
    // The horizontal ruler sets only the horizontal origin and the vertical ruler only the
    // vertical one; the corner sets both.
    if (inH || corner)
        doc.settings.gridOriginH = at.h;
    if (inV || corner)
        doc.settings.gridOriginV = at.v;
    Redraw(doc);
}

void ChartDragLineEnd(ChartDocument& doc, Handle line, int16_t end)
{
    ChartDocPoint* moving = EndOf(line, end);
    if (moving == nullptr || (end != 1 && end != 2))
        return;
    const ChartDocPoint old = *moving;
    // 3 minus the end gives the other one: 1 becomes 2 and 2 becomes 1. Both points are copied,
    // because the feedback needs the old places throughout.
    const ChartDocPoint fixed = *EndOf(line, int16_t(3 - end));
    auto endAt = [&](TbPoint p) {
        ChartDocPoint at = Snapped(doc, ChartWindowToDocPoint(doc, p));
        if ((TbModifiersGet() & kModifierShift) != 0) {
            int32_t dh = at.h - fixed.h, dv = at.v - fixed.v;
            ChartConstrainDelta(&dh, &dv);
            at = ChartDocPoint { fixed.v + dv, fixed.h + dh };
        }
        // The ends stay at least 1 pt apart along the axis the line had length on.
        if (std::abs(int64_t(at.h) - fixed.h) < kPoint && std::abs(int64_t(at.v) - fixed.v) < kPoint) {
            // The point is pushed to the side on which the end lay before. If it was to the right
            // of the fixed end and comes within 1 pt, it is set to fixed.h + 1024, so the line
            // never shrinks to a point or flips over by this.
            if (old.h != fixed.h)
                at.h = fixed.h + (old.h > fixed.h ? kPoint : -kPoint);
            else
                at.v = fixed.v + (old.v > fixed.v ? kPoint : -kPoint);
        }
        return at;
    };
    TbPoint last {};
    {
        InPort in(doc);
        last = Track(doc, ChartDocToWindowPoint(doc, old), [&](TbPoint p) {
            TbPenReset();
            TbPenSetMode(kTbPatXor);
            const TbPoint from = ChartDocToWindowPoint(doc, fixed);
            const TbPoint to = ChartDocToWindowPoint(doc, endAt(p));
            TbPenSetLocation(from.h, from.v);
            TbLineDrawToPoint(to.h, to.v);
            TbPenReset();
        });
    }
    const ChartDocPoint at = endAt(last);
    if (ChartPointsEqual(at, old))
        return;
    const ChartDocRect box { std::max(at.v, fixed.v), std::min(at.h, fixed.h), std::min(at.v, fixed.v), std::max(at.h, fixed.h) };
    if (!Inside(box, ChartDocumentRect(doc))) {
        if (TheChartGlobals() != nullptr)
            TheChartGlobals()->lastError = kChartErrOutsidePage;
        return;
    }
    // Asked for while nothing has changed yet, so without memory both the line and the earlier
    // undo stay as they were.
    Handle data = ChartNewHandle(int32_t(sizeof(LineEndData)));
    if (data == nullptr)
        return;
    ChartEndPendingEdit(doc);
    const LineEndData saved { ChartHandleValue(line), end, old };
    std::memcpy(*data, &saved, sizeof saved);
    ChartInvalidateDocRect(doc, ChartObjectOf(line)->bounds);
    *EndOf(line, end) = at;
    ChartShapeBounds(doc, line);
    ChartInvalidateDocRect(doc, ChartObjectOf(line)->bounds);
    ChartMarkModified(doc);
    doc.changeMask |= kChangeResized;
    ChartBeginPendingEdit(doc, kChartPendingLineEnd);
    doc.pendingObjects = ChartHandleValue(data);
    doc.eventCode = 13;
}

void ChartScaleObjects(ChartDocument& doc, Handle list, Fixed widthRatio, Fixed heightRatio, int16_t anchorH,
    int16_t anchorV)
{
    for (Handle h : Entries(list)) {
        const ChartObject* o = ChartObjectOf(h);
        if (o == nullptr)
            continue;
        const ChartDocRect b = o->bounds;
        auto scaled = [](int64_t size, Fixed ratio) {
            // The ratio is 16.16 fixed point, and 0x8000 rounds to the nearest unit: 10240 at 1.5
            // (0x18000) gives 15360. The result is held between 1 pt and the largest object size,
            // so a tiny ratio cannot make an object vanish.
            return std::clamp<int64_t>((size * ratio + 0x8000) >> 16, kPoint, kChartMaxObjectSize);
        };
        const int64_t w = scaled(int64_t(b.right) - b.left, widthRatio), ht = scaled(int64_t(b.top) - b.bottom, heightRatio);
        // The anchors say which part of each object stays in place: 2 its middle, 3 its right or
        // bottom edge, anything else its left or top edge. For 3 vertically the new top is the
        // bottom plus the height, as v grows upwards.
        int64_t left = b.left, top = b.top;
        if (anchorH == 2)
            left = (int64_t(b.left) + b.right) / 2 - w / 2;
        else if (anchorH == 3)
            left = b.right - w;
        if (anchorV == 2)
            top = (int64_t(b.top) + b.bottom) / 2 + ht / 2;
        else if (anchorV == 3)
            top = b.bottom + ht;
        const ChartDocRect r { int32_t(top), int32_t(left), int32_t(top - ht), int32_t(left + w) };
        ChartInvalidateDocRect(doc, b);
        ChartSetObjectBounds(doc, r, h);
        ChartInvalidateDocRect(doc, r);
    }
    doc.changeMask |= kChangeResized;
    ChartMarkModified(doc);
}

void ChartInstallEditing()
{
    // The other parts of the plug-in reach this code through these hooks, so this has to run
    // before they end an edit, record an undo, pass on a click or draw an area through them.
    ChartDocumentHooks& h = TheChartDocumentHooks();
    h.EndPendingEdit = &ChartEndPendingEdit;
    h.RecordUndo = &RecordUndo;
    h.ClickView = &ClickHook;
    h.DrawArea = &DrawAreaHook;
    h.SetCursor = &SetCursorHook;
    TheChartEntryHooks().LoadTools = &LoadTools;
}
