/*
 * Keeps a form object and the live view it owns in step: the bounds are the master, and SetBounds,
 * Offset and PageEntered pass them on to the view through PlaceView. Edits raise a change count,
 * which Draw consumes by recording the view into a cached picture again; moves reuse the picture.
 * Clicks and keys reach the view only in building state. The rest works on chains of objects:
 * iterators that compute their next object one step ahead, which NotifyPageFrames uses to reach
 * the frames of a page, a parent-climbing search for selected objects, and the naming of objects
 * and copying of their methods.
 */
#include "design/formobjects/LayoutFrame.h"

#include "framework/graphics/VPainter.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"

#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/ObjectPainting.h"
#include "forms/appearance/VIObj.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VFrame.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "framework/files/VIFFFile.h"
#include "framework/text/IndexedStrings.h"
#include "framework/services/StorageServices.h"
#include "toolbox/Memory.h"
#include "design/formobjects/PropertyTables.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kColumnBorderCursor = 500, kRowBorderCursor = 352;
constexpr char16_t kInterprocessMark = 0xD7;

} // namespace

VLayoutFrame::VLayoutFrame(LayoutEditor* editor) : EditableObject(editor) {}

// The picture and the change count are left at their defaults. The count of 0 does no harm,
// because Draw also records when it holds no picture.
VLayoutFrame::VLayoutFrame(const VLayoutFrame& other)
    : EditableObject(other), fListName(other.fListName), fNameScope(other.fNameScope)
{
}

VLayoutFrame::~VLayoutFrame() = default;

// The fields come in the order WriteFrameChunk writes them, so a change to one needs the same
// change in the other. Each read runs only while r is 0: the first error is kept and the later
// fields are skipped.
int32_t VLayoutFrame::ReadChunk(FormChunkState*, IFFContext* c)
{
    // Read into a local so that SetBounds stores it at the end, which also places the view. After
    // a failed read the object keeps the bounds it had.
    TbRect bounds {};
    int32_t r = IFFReadWords(c, &bounds, 8);
    if (r == 0)
        r = ReadName(c);
    if (r == 0)
        r = IFFReadWords(c, &fLookNumber, 2);
    if (r == 0)
        r = IFFReadWords(c, &fAppearance, 2);
    if (r == 0)
        r = IFFReadBytes(c, &fResizeFlags, 1);
    if (r == 0)
        r = IFFReadBytes(c, &fLayer, 1);
    // The count is checked against the chunk before anything is allocated.
    if (r == 0)
        r = IFFReadUniString(c, &fListName, 255);
    uint8_t scope = 1;
    if (r == 0)
        r = IFFReadBytes(c, &scope, 1);
    // Any stored value but 2 counts as 1. A failed read gives 1 as well, through the initial value
    // of the local.
    fNameScope = scope == 2 ? 2 : 1;
    // Layers run from 0 to 9: a stored 9 stays, a 10 becomes 0.
    if (fLayer > 9)
        fLayer = 0;
    if (r == 0)
        SetBounds(bounds);
    return r;
}

// No end call is made here: the chunk is still open on return, so the caller can append its own
// fields before closing it.
int32_t VLayoutFrame::WriteFrameChunk(IFFContext* c, OSType id) const
{
    int32_t r = IFFBeginChunk(c, id, kIFFSizeUnknown);
    if (r == 0)
        r = IFFWriteBytes(c, &fBounds, 8);
    if (r == 0)
        r = WriteName(c);
    if (r == 0)
        r = IFFWrite16(c, fLookNumber);
    if (r == 0)
        r = IFFWrite16(c, fAppearance);
    if (r == 0)
        r = IFFWrite8(c, fResizeFlags);
    if (r == 0)
        r = IFFWrite8(c, fLayer);
    if (r == 0)
        r = IFFWriteUniString(c, fListName);
    // A scope never set (10) is written as 1, so it comes back as 1 after a save and a load.
    if (r == 0)
        r = IFFWrite8(c, uint8_t(fNameScope == 2 ? 2 : 1));
    return r;
}

// Takes any kind of object and copies as much as the two have in common. The bounds are assigned
// directly, not through SetBounds, so the view is not moved here; it follows at the next
// PlaceView.
void VLayoutFrame::CopyFrom(const LayoutObject& source, int32_t)
{
    fBounds = source.fBounds;
    uint8_t name[32];
    source.GetName(name);
    SetName(name);
    fAppearance = source.fAppearance;
    fLayer = source.fLayer;
    fSetting466 = source.fSetting466;
    fFlag180 = source.fFlag180;
    // A source that is not editable, or below not a frame, leaves the matching fields of this
    // object as they were.
    if (auto* editable = dynamic_cast<const EditableObject*>(&source)) {
        fMethodNumber = editable->fMethodNumber;
        std::memcpy(fScriptFlags, editable->fScriptFlags, sizeof fScriptFlags);
    }
    if (auto* frame = dynamic_cast<const VLayoutFrame*>(&source)) {
        fListName = frame->fListName;
        fNameScope = frame->fNameScope;
        fLookNumber = frame->fLookNumber;
        fResizeFlags = frame->fResizeFlags;
    }
    BumpChangeCount();
}

bool VLayoutFrame::GetProperty(int32_t id, LayoutPropertyValue* value)
{
    if (id == 241) {
        value->text = GetSourceName();
        return true;
    }
    if (id != 466)
        return EditableObject::GetProperty(id, value);
    value->number = fSetting466 + 1;
    return true;
}

bool VLayoutFrame::SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw)
{
    if (id == 241) {
        // The limit of 10 lets the scope mark through: "<>abc" gives the name "abc" with scope 2.
        SetNameFromText(value.text, 10);
        *refreshList = true;
        *redraw = true;
        return true;
    }
    if (id != 466)
        return EditableObject::SetProperty(id, value, refreshList, redraw);
    // The shown values 1 to 3 are stored as 0 to 2, and others go to the nearer end: 0 is stored
    // as 0, 9 as 2. The two output flags are not written on this path and keep what the caller put
    // in them.
    fSetting466 = uint8_t(std::clamp(value.number - 1, 0, 2));
    BumpChangeCount();
    return true;
}

// The base goes first because PlaceView reads the bounds. The change count stays as it is: the
// picture is recorded with the view at the origin and Draw positions it from the current bounds,
// so a move does not outdate it.
void VLayoutFrame::Offset(int16_t dh, int16_t dv)
{
    EditableObject::Offset(dh, dv);
    if (ViewFrame())
        PlaceView(false);
}

// Unlike a move, this can change the size, and the picture is recorded at a fixed width and
// height, so it has to be made again.
void VLayoutFrame::SetBounds(const TbRect& rect)
{
    EditableObject::SetBounds(rect);
    if (ViewFrame()) {
        PlaceView(false);
        BumpChangeCount();
    }
}

void VLayoutFrame::PlaceView(bool refresh)
{
    VFrame* view = ViewFrame();
    if (!view)
        return;
    // Without an editor there is no mapping to apply and the form's coordinates are used as they
    // are.
    const TbRect r = fEditor ? fEditor->FormToWindow(fBounds) : fBounds;
    view->SetPosition(r.left, r.top, 0);
    // An inverted rectangle gives an empty view, not a negative size: left 100 and right 80 make a
    // width of 0.
    view->SetSize(std::max(0, r.right - r.left), std::max(0, r.bottom - r.top), refresh ? 1 : 0);
}

void VLayoutFrame::PageEntered(int32_t)
{
    VFrame* view = ViewFrame();
    if (!fEditor || !view)
        return;
    // The editor's area draws and clicks no frames of its own: the view is placed in it
    // for its coordinates, drawn by the object and given the presses in building state.
    VFrame* window = fEditor->dialog ? fEditor->dialog->Area() : nullptr;
    // The parent is set before PlaceView, whose position is meant in the area's coordinates. A
    // view already in the area is not attached again.
    if (window && view->GetParent() != window)
        view->SetParentQuietly(window);
    PlaceView(false);
    BumpChangeCount();
}

void VLayoutFrame::SetBuildingState(bool on)
{
    fSubObjectEditing = on ? 1 : 0;
    // What was done inside shows in the picture drawn from now on.
    BumpChangeCount();
}

bool VLayoutFrame::BuildingClick(VClic& click)
{
    VFrame* view = ViewFrame();
    if (!InBuildingState() || !view || !view->IsShown())
        return false;
    // The view expects points relative to its own corner: with the view at (40, 30), a press at
    // (45, 50) arrives as (5, 20). The click belongs to the caller, hence the opposite shift after
    // the dispatch.
    click.Offset(-view->GetX(), -view->GetY());
    const bool taken = view->DispatchClick(click);
    click.Offset(view->GetX(), view->GetY());
    return taken;
}

bool VLayoutFrame::BuildingKey(const TbEventRecord& key)
{
    VFrame* view = ViewFrame();
    // The framework's key answer: 0 taken.
    return InBuildingState() && view && view->KeyDown(key) == 0;
}

void VLayoutFrame::PageLeft()
{
    // Comes before the test for a view, so an object without one is deselected too.
    fSelected = 0;
    VFrame* view = ViewFrame();
    if (!view)
        return;
    // Out of the window's tree it is neither drawn nor clicked; its shown flag stays,
    // for it is part of what the list box stores.
    view->SetParentQuietly(nullptr);
}

void VLayoutFrame::DrawFrame(VPainter& painter, int16_t dh, int16_t dv)
{
    // The sums are made in 32 bits, since bounds plus offset can leave the 16-bit range.
    const int32_t l = fBounds.left + dh, t = fBounds.top + dv;
    const int32_t w = int32_t(fBounds.right) - fBounds.left, h = int32_t(fBounds.bottom) - fBounds.top;
    if (w <= 0 || h <= 0)
        return;
    if (fAppearance > 0) {
        // The look's list frame round the bounds.
        appearance::VIObj frame;
        frame.Record().kind = 22;
        // The rectangle's members go top, left, bottom, right. If either call answers false, the
        // plain frame below is drawn instead.
        if (PrepareLookObject(frame, appearance::kClassBordered,
                TbRect { int16_t(t), int16_t(l), int16_t(t + h), int16_t(l + w) }) &&
            objpaint::DrawLookObject(painter, frame))
            return;
    }
    painter.SetLineSize(1);
    painter.SetLineRGB(0x80, 0x80, 0x80);
    painter.FrameRect(l, t, w, h);
    // The inner lines need room inside the outer frame: at w = 2 the right one would fall on l,
    // the frame's own left edge. With l = 0 and w = 10 they run from 1 to 8.
    if (fAppearance > 0 && w > 2 && h > 2) {
        // Sunken: dark inside the top and left edges, light inside the bottom and right.
        painter.SetLineRGB(0x40, 0x40, 0x40);
        painter.DrawLine(l + 1, t + 1, l + w - 2, t + 1);
        painter.DrawLine(l + 1, t + 1, l + 1, t + h - 2);
        painter.SetLineRGB(0xDD, 0xDD, 0xDD);
        painter.DrawLine(l + 1, t + h - 2, l + w - 2, t + h - 2);
        painter.DrawLine(l + w - 2, t + 1, l + w - 2, t + h - 2);
    }
    // The line colour stays set in the painter after this call, so it is put back to black for
    // whatever is drawn next.
    painter.SetLineRGB(0, 0, 0);
}

namespace {

// The view as it draws itself, into a picture of w x h; null when none can be made.
std::unique_ptr<VPicture> RecordView(VFrame& view, int32_t w, int32_t h)
{
    VOffscreenPainter offscreen(w, h, 32);
    if (offscreen.GetDepth() == 0)
        return nullptr;
    // White goes under everything first, for the places the view does not paint itself.
    offscreen.SetFillRGB(255, 255, 255);
    offscreen.PaintRect(0, 0, w, h);
    // The recording starts at the view's own corner, wherever the view sits in its parent. This is
    // what lets a moved object keep its picture.
    offscreen.PlaceFrameAtOrigin(view);
    view.DrawAll(offscreen);
    VPictData* pict = offscreen.MakePict();
    if (!pict)
        return nullptr;
    auto picture = std::make_unique<VPicture>(pict);
    picture->width = w;
    picture->height = h;
    return picture;
}

} // namespace

void VLayoutFrame::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    DrawFrame(painter, dh, dv);
    VFrame* view = ViewFrame();
    const int32_t w = int32_t(fBounds.right) - fBounds.left, h = int32_t(fBounds.bottom) - fBounds.top;
    if (view && w > 0 && h > 0) {
        // In building state the view is drawn as it is now, every time.
        if (fChangeCount > 0 || InBuildingState()) {
            // The picture and the count are cleared together, so any number of changes between two
            // draws costs one recording.
            fPicture.reset();
            fChangeCount = 0;
        }
        if (!fPicture)
            fPicture = RecordView(*view, w, h);
        // Inside the frame drawn round it, which stays in sight.
        const int32_t edge = fAppearance > 0 ? 2 : 1;
        // There must be something left inside both edges: with an edge of 2, a width of 4 leaves
        // nothing and 5 leaves one unit.
        if (fPicture && w > 2 * edge && h > 2 * edge) {
            painter.SaveClip(false);
            painter.SetClipRect(VRect(fBounds.left + dh + edge, fBounds.top + dv + edge, w - 2 * edge, h - 2 * edge), true);
            // The picture is placed at the corner of the bounds, not of the clip, so its own
            // outermost units are cut off under the frame and its content is not shifted.
            fPicture->x = fBounds.left + dh;
            fPicture->y = fBounds.top + dv;
            painter.DrawPicture(*fPicture, 1);
            painter.RestoreClip();
        }
    }
    // Parts without a place of their own (no column laid out) have nothing to show.
    for (LayoutObject* child = GetFirstChild(); child; child = child->GetNext()) {
        const TbRect& r = child->Bounds();
        if (r.right > r.left && r.bottom > r.top)
            child->Draw(painter, dh, dv);
    }
}

// The arrow is stored before anything else, so each early return leaves a valid cursor in out.
void VLayoutFrame::GetCursorAt(TbCursor* out, TbPoint point) const
{
    *out = TbCursorArrow();
    VFrame* view = ViewFrame();
    if (!view)
        return;
    // Bounds and point go through the same mapping, so their difference is the place inside the
    // view.
    const TbRect r = fEditor ? fEditor->FormToWindow(fBounds) : fBounds;
    const TbPoint at = fEditor ? fEditor->FormToWindow(point) : point;
    const VPoint local { int32_t(at.h - r.left), int32_t(at.v - r.top) };
    VFrame* part = view->FindFrameAt(local);
    // The point in the part's own coordinates: less the places of the frames between.
    VPoint inPart = local;
    // Starts with the part itself and stops before the view, whose position is already taken off.
    // A part at x 10 within a frame at x 5 turns a local 40 into 25.
    for (const VFrame* f = part; f && f != view; f = f->GetParent()) {
        inPart.x -= f->GetX();
        inPart.y -= f->GetY();
    }
    const int32_t asked = part ? part->GetCursorAt(inPart) : 0;
    const int16_t id = asked == 9008 ? kColumnBorderCursor : asked == 9009 ? kRowBorderCursor : int16_t(0);
    if (id == 0)
        return;
    // Decoded into a local record, so a resource that is absent, empty or unreadable leaves the
    // arrow in place.
    Handle h = TbResourceGet("CURS"_os, id);
    TbCursor record;
    if (h && *h && ReadCursorResource(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h), &record))
        *out = record;
}

void VLayoutFrame::SetNameFromText(const std::u16string& text, int32_t scopeLimit)
{
    size_t from = 0;
    int32_t scope = 1;
    if (text.size() >= 2 && text[0] == u'<' && text[1] == u'>')
        from = 2;
    else if (!text.empty() && text[0] == kInterprocessMark)
        from = 1;
    // Where the limit is below 2 the mark is not special and remains part of the name: "<>abc"
    // with limit 1 gives scope 1 and the name "<>abc".
    if (from > 0 && scopeLimit >= 2)
        scope = 2;
    else
        from = 0;
    // The 255 units are counted after the mark, the same limit ReadChunk applies. A text of just
    // "<>" gives an empty name with scope 2.
    fListName = text.substr(from, 255);
    fNameScope = scope;
    BumpChangeCount();
}

// The interprocess mark is not remembered: a name entered with it is shown with "<>" as well.
std::u16string VLayoutFrame::GetSourceName() const
{
    return fNameScope == 2 ? u"<>" + fListName : fListName;
}

void NotifyPageFrames(LayoutObject* first, bool entered, int32_t oldPage)
{
    // Groups are entered but containers are not, so the parts inside a list box are not visited.
    for (LayoutObjectIterator it(first, false, true, false); LayoutObject* o = it.Current(); it.Advance()) {
        if (!o->IsListFrame())
            continue;
        // The unchecked cast relies on IsListFrame being true for VLayoutFrame and its descendants
        // alone; another class answering true would break it.
        auto* frame = static_cast<VLayoutFrame*>(o);
        if (entered)
            frame->PageEntered(oldPage);
        else
            frame->PageLeft();
    }
}

// ---- The walk over object chains

LayoutObjectIterator::LayoutObjectIterator(LayoutObject* start, bool selectedOnly, bool intoGroups,
                                           bool intoContainers)
    : fStart(start), fCurrent(start), fSelectedOnly(selectedOnly), fIntoGroups(intoGroups),
      fIntoContainers(intoContainers)
{
    Next();
    // Step filters only the objects it moves to, never the one it starts from, so an unselected
    // start has to be passed over here.
    if (fSelectedOnly && fCurrent && !fCurrent->fSelected) {
        fCurrent = fNext;
        Next();
    }
}

// The former current object is not read again, so a loop may unlink it before advancing. The
// object in Upcoming and the siblings on the stack must still exist.
LayoutObject* LayoutObjectIterator::Advance()
{
    fCurrent = fNext;
    Next();
    return fCurrent;
}

void LayoutObjectIterator::Restart()
{
    // Siblings left on the stack by an unfinished walk would otherwise turn up in the new one.
    fDepth = 0;
    fCurrent = fStart;
    Next();
    if (fSelectedOnly && fStart && !fStart->fSelected) {
        fCurrent = fNext;
        Next();
    }
}

void LayoutObjectIterator::Restart(LayoutObject* object)
{
    fStart = object;
    Restart();
}

void LayoutObjectIterator::Next() { fNext = fCurrent ? Step(fCurrent) : nullptr; }

// For a chain of group A, holding B and C, followed by D: stepping from A stacks D and answers B,
// then comes C, and with no sibling after C the stack gives back D.
LayoutObject* LayoutObjectIterator::Step(LayoutObject* o)
{
    for (;;) {
        LayoutObject* candidate = o->GetNext();
        const bool descend = (fIntoGroups && o->IsGroup()) || (fIntoContainers && o->HasSubObjects());
        if (descend && o->GetFirstChild() && fDepth < kMaxWalkDepth) {
            // Only real siblings are stacked, so a last child uses no entry and a popped entry is
            // never null.
            if (candidate)
                fStack[fDepth++] = candidate;
            candidate = o->GetFirstChild();
        }
        while (!candidate) {
            if (fDepth == 0)
                return nullptr;
            candidate = fStack[--fDepth];
        }
        if (!fSelectedOnly || candidate->fSelected)
            return candidate;
        // An unselected object is passed over, but the search goes on from it, so selected
        // children of an unselected group are still found.
        o = candidate;
    }
}

// While the base constructor runs, its call to Next reaches the base version and fStop is not yet
// set. In this body the override is in force, so Restart gets the right result. A null or
// childless group gives a walk with no current object.
LayoutGroupIterator::LayoutGroupIterator(LayoutObject* group, bool intoGroups)
    : LayoutObjectIterator(group ? group->GetFirstChild() : nullptr, false, intoGroups, false),
      fStop(group ? group->GetNext() : nullptr)
{
    // The base computed next without the stop; compute it again.
    Restart();
}

// Covers child chains that run on into the group's own next sibling. A group that is last in its
// chain has no stop, and the walk ends on null.
void LayoutGroupIterator::Next()
{
    LayoutObjectIterator::Next();
    if (fNext && fNext == fStop)
        fNext = nullptr;
}

LayoutObject* FirstSelectedInTree(LayoutObject* object)
{
    if (!object || object->fSelected)
        return object;
    return NextSelectedInTree(object);
}

// Finds its way back through the parent links and not a stack, so it can begin at any object of
// the tree and has no depth limit.
LayoutObject* NextSelectedInTree(LayoutObject* object)
{
    LayoutObject* o = object;
    while (o) {
        // Taken before o moves on: once o is null, this is the only way back up.
        LayoutObject* parent = o->GetParent();
        // A selected group stands for its children: the walk does not enter it.
        if (o->GetFirstChild() && (o->fBuilding || (o->IsGroup() && !o->fSelected)))
            o = o->GetFirstChild();
        else
            o = o->GetNext();
        // Climbs until some ancestor has a next sibling. Running out of parents means the whole
        // tree has been searched.
        while (!o) {
            if (!parent)
                return nullptr;
            o = parent->GetNext();
            parent = parent->GetParent();
        }
        if (o->fSelected)
            return o;
    }
    return nullptr;
}

// ---- Property tables

// Read from 'XPRO' 2201 and 2202 of the program's resources.
bool IsListBoxColumnProperty(int32_t id) { return SubObjectHasProperty(1, id); }

bool IsListBoxHeaderProperty(int32_t id) { return SubObjectHasProperty(2, id); }

// ---- The editor's services

FormObjectServiceLog& FormObjectServices()
{
    // One log shared by all callers, made on first use. It holds plain object pointers and does
    // not own the objects.
    static FormObjectServiceLog log;
    return log;
}

void MakeDefaultObjectName(LayoutObject* object)
{
    if (!object || object->HasName())
        return;
    // A column or a header: its kind's base name and the first number no other
    // sub-object of its kind in the list box has.
    if (object->IsGridSubObject()) {
        uint8_t base[256] = { 0 };
        GetIndexedString(base, 803, object->GetSubObjectKind() == 1 ? 45 : 46);
        const std::string stem(reinterpret_cast<const char*>(base + 1), base[0]);
        for (int n = 1; n < 10000; ++n) {
            std::string name = stem + std::to_string(n);
            if (name.size() > 31)
                name.resize(31);
            // A Pascal string: the length byte and up to 31 characters fill the 32 bytes, hence
            // the cut to 31 above.
            uint8_t pascal[32] = { uint8_t(name.size()) };
            std::memcpy(pascal + 1, name.data(), name.size());
            bool taken = false;
            LayoutObject* parent = object->GetParent();
            for (LayoutObject* o = parent ? parent->GetFirstChild() : nullptr; o && !taken; o = o->GetNext()) {
                uint8_t other[32];
                o->GetName(other);
                // The length byte is compared along with the characters, so "Part1" does not match
                // "Part10". The object itself and parts of the other kind do not block a name.
                taken = o != object && o->GetSubObjectKind() == object->GetSubObjectKind() &&
                        std::memcmp(other, pascal, size_t(pascal[0]) + 1) == 0;
            }
            if (!taken) {
                object->SetName(pascal);
                return;
            }
        }
        // With all numbers up to 9999 taken the object stays unnamed.
        return;
    }
    ObjectNameCounters* counters = object->fEditor ? &object->fEditor->fCounters : nullptr;
    AssignDefaultObjectName(uint8_t(object->GetClassKind()), object, counters, nullptr);
}

int16_t CopyMethodResource(int16_t methodId)
{
    if (methodId == 0)
        return 0;
    Handle source = gStorageServices.PseudoGetResource(kMethodType, methodId);
    if (!source || !*source)
        return 0;
    // Held still while its bytes are copied.
    const uint8_t state = TbHandleGetState(source);
    TbHandleLock(source);
    // The call takes the source handle and returns the new one in the same variable. If it still
    // equals the source no copy was made, and disposing of it would free the original.
    Handle copy = source;
    const OSErr duplicated = TbHandleDuplicate(&copy);
    // Restored before the result is looked at, so a failed copy does not leave the source locked.
    TbHandleSetState(source, state);
    if (duplicated != 0 || copy == source)
        return 0;
    const int16_t number = gStorageServices.PseudoUnique1ID(kMethodType);
    // Until the file has accepted the copy it belongs to this function, so each failure from here
    // on has to dispose of it.
    if (number == 0) {
        TbHandleDispose(copy);
        return 0;
    }
    gStorageServices.PseudoAddResource(copy, kMethodType, number);
    if (gStorageServices.PseudoResError() != 0) {
        // The file refused it, so the handle is still ours.
        TbHandleDispose(copy);
        return 0;
    }
    return number;
}

// Members are paired by position, so the copy must hold its children in the source's order; the
// walk stops at the shorter chain. Nested groups are handled by the recursion, and a group's own
// method number is not touched.
void CopyObjectMethods(const LayoutObject& source, LayoutObject& copy)
{
    if (source.IsGroup()) {
        LayoutObject* c = copy.GetFirstChild();
        for (const LayoutObject* s = source.GetFirstChild(); s && c; s = s->GetNext(), c = c->GetNext())
            CopyObjectMethods(*s, *c);
        return;
    }
    // Whatever number the copy held is replaced, so the two do not share one method. Where the
    // source has none or copying fails, the copy ends up with 0.
    if (source.IsEditable())
        copy.SetMethodNumber(CopyMethodResource(source.GetMethodNumber()));
}

void DrawObjectMarker(LayoutObject* object, int16_t marker, const TbRect&)
{
    FormObjectServices().markers.emplace_back(object, marker);
}
