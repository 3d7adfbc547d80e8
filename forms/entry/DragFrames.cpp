/*
 * Carries a mouse drag from the press on a form object or external area to the drop, and keeps the
 * drag settings stored in object records. A drag starts only from a record whose settings carry
 * drag flags; it is then followed in a loop that holds control until the button comes up,
 * outlining the object that would take the drop. Text selected in an editor takes a separate path
 * and is inserted directly, while other drops go to the frame under the mouse. A drop on an entry
 * form is noted in the target context's drop_ record. Points change between global, window and
 * form coordinates on the way, form being window plus scroll. StartObjectDrags connects the area
 * questions and the controls' drag start to this code.
 */
#include "forms/entry/DragFrames.h"

#include "forms/entry/DialogObjects.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EventEnabling.h"
#include "forms/entry/Frame7Q.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/PluginAreas.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "framework/windows/EventServices.h"
#include "framework/core/VText.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/windows/VDragDrop.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace formrec;

namespace {

// Zero means the record's kind has no place for drag settings; the get, set and clear functions
// take it as a reason to do nothing.
int32_t SettingsOffset(Handle record)
{
    const uint8_t kind = Kind(record);
    return kind == kKindField ? kFieldDragSettingsOffset : kind == kKindActive ? kActiveDragSettingsOffset : 0;
}

// True when at least one flavour has drag flags (`drag` true) or drop flags (`drag` false). The
// entries count from 1.
bool AnyFlags(const VDragDropProperties& p, bool drag)
{
    for (int32_t i = 1; i <= p.Count(); ++i)
        if ((drag ? p.DragFlagsAt(i) : p.DropFlagsAt(i)) != 0)
            return true;
    return false;
}

} // namespace

// One set of callbacks for the whole program, built on the first call. StartObjectDrags puts its
// routines in here, and the row and area questions below go through it.
DragServices& TheDragServices()
{
    static DragServices services;
    return services;
}

// Areas that answer for themselves are not judged by their settings alone: FindDropObject also
// puts the question to them, and BeginObjectDrag gives them a plug-in frame as the source. A null
// or emptied handle is no area.
bool IsAskedAsArea(Handle record)
{
    return record && *record && (IsPluginAreaObject(record) || TheDragServices().AnswersAsArea(record));
}

TbPoint FormPointToGlobal(saisierec& context, TbPoint inForm)
{
    // Form coordinates do not move with scrolling, so the scroll comes off first: v 300 in a form
    // scrolled down by 120 is v 180 in the window. Without a window the result stays in window
    // coordinates.
    TbPoint p { int16_t(inForm.v - context.VerticalScroll()), int16_t(inForm.h - context.HorizontalScroll()) };
    if (TbWindow* window = context.GetToolboxWindow()) {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&p);
    }
    return p;
}

// `out` is reset before anything else, so after a false return for a missing record, another kind
// of record or a missing block it holds default settings and nothing left from an earlier use.
bool GetDragSettings(Handle record, VDragDropProperties* out)
{
    *out = VDragDropProperties();
    const int32_t offset = record ? SettingsOffset(record) : 0;
    if (offset == 0)
        return false;
    Handle block = HandleInRecord(record, offset, int32_t(VDragDropProperties::kHeaderSize));
    if (!block)
        return false;
    return out->LoadBlock(reinterpret_cast<const uint8_t*>(*block), size_t(TbHandleGetSize(block)));
}

// Stores the settings in a block of their own, whose handle is kept as a 32-bit value in the
// record. False means the kind holds no settings or memory ran out.
bool SetDragSettings(Handle record, const VDragDropProperties& settings)
{
    const int32_t offset = record ? SettingsOffset(record) : 0;
    if (offset == 0)
        return false;
    // A record may end before the slot. It is grown just far enough, its size read again to see
    // whether that worked, and the new slot zeroed so that the lookup below finds no block instead
    // of a stray value.
    if (Size(record) < offset + 4) {
        TbHandleSetSize(record, offset + 4);
        if (Size(record) < offset + 4)
            return false;
        SetLong(record, offset, 0);
    }
    const std::vector<uint8_t>& bytes = settings.Block();
    Handle block = HandleInRecord(record, offset, 0);
    if (!block) {
        block = TbHandleNew(int32_t(bytes.size()));
        if (!block)
            return false;
    } else {
        // An existing block is resized and used again, so the record goes on owning a single
        // block. The size is checked before the copy, because a resize that failed would leave too
        // little room for the bytes.
        TbHandleSetSize(block, int32_t(bytes.size()));
        if (TbHandleGetSize(block) != int32_t(bytes.size()))
            return false;
    }
    std::memcpy(*block, bytes.data(), bytes.size());
    SetLong(record, offset, TbHandleTo32(block));
    return true;
}

// The record owns its block, so the block is disposed of here. The slot is zeroed afterwards;
// otherwise a later read or a second clear would use a handle that is gone. A record too short to
// have the slot has nothing to clear.
void ClearDragSettings(Handle record)
{
    const int32_t offset = record ? SettingsOffset(record) : 0;
    if (offset == 0 || Size(record) < offset + 4)
        return;
    if (Handle block = HandleInRecord(record, offset, 0))
        TbHandleDispose(block);
    SetLong(record, offset, 0);
}

// A field with drag flags can always be dragged. An active object cannot when it is an external
// area, nor, with `inList` set, when it is a hierarchical list. A null record fails in
// GetDragSettings, before its kind is read.
bool IsDragSource(Handle record, bool inList)
{
    VDragDropProperties settings;
    if (!GetDragSettings(record, &settings) || !AnyFlags(settings, true))
        return false;
    if (Kind(record) == kKindField)
        return true;
    const uint8_t subtype = Byte(record, kActiveSubtypeOffset);
    return subtype != kCtlExternalArea && !(inList && subtype == kCtlHierList);
}

namespace {

// Where the button came up (global coordinates): the waiting release's point, else
// the mouse's. A release that came before the press was read may already lie in the
// process's own queue (the scheduler routes what waits while the process yields): the
// mouse has gone on since, and only the release says where the drop was.
TbPoint ReleasePoint()
{
    TbEventRecord up {};
    if (TbEventFetch(uint16_t(1u << kEventMouseUp), &up, false))
        return up.where;
    if (V7QEvent* routed = PeekOrTakeProcessEvent(CurrentProcessNumber(), uint16_t(1u << kEventMouseUp), false)) {
        const TbPoint where = routed->Where();
        V7QEvent::Release(routed);
        return where;
    }
    TbPoint now;
    TbMouseGetGlobal(&now);
    return now;
}

} // namespace

// `click` must be in the local coordinates of the current port, since the mouse is read in that
// port; BeginObjectDrag sets the window's port first. True as soon as the mouse is kDragThreshold
// away horizontally or vertically, each measured alone and not as a diagonal.
bool WaitForDragThreshold(TbPoint click)
{
    auto far = [&](TbPoint p) {
        return std::abs(p.h - click.h) >= kDragThreshold || std::abs(p.v - click.v) >= kDragThreshold;
    };
    TbPoint now;
    while (TbMouseStillDown()) {
        TbMouseGetLocal(&now);
        if (far(now))
            return true;
    }
    // A release that was already waiting when the press was taken: the mouse may have
    // gone far before it came up.
    now = ReleasePoint();
    // The release point is global and has to become local before it can be compared with `click`.
    TbPortGlobalToLocal(&now);
    return far(now);
}

// Gives the 1-based row of a scroll area or hierarchical list under a form point, or -1. `rowRect`
// is emptied first, so it stays empty for other objects and for points above or below the list.
// For a point in the blank part under the last row the answer is still -1, but `rowRect` gets that
// blank part.
int32_t RowAtPoint(Handle record, TbPoint point, TbRect* rowRect)
{
    if (rowRect)
        *rowRect = TbRect { 0, 0, 0, 0 };
    if (!record || Kind(record) != kKindActive || IsPluginAreaObject(record))
        return -1;
    const uint8_t subtype = Byte(record, kActiveSubtypeOffset);
    auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(record));
    const TbRect r = Rect(record);
    int32_t first = 0, count = 0, height = 0, barWidth = 0;
    if (subtype == kCtlScrollArea && control) {
        // The row height comes from the control's font, which can only be measured in a port. The
        // current port is borrowed and its font, size and style put back; with no current port a
        // tiny one is opened for the measurement and closed again.
        TbPort scratch;
        TbPort* port = TbPortCurrent();
        const bool own = !port;
        if (own)
            TbPortOpenSized(&scratch, 4, 4);
        const int16_t font = TbPortCurrent()->textFont, size = TbPortCurrent()->textSize;
        const uint8_t face = TbPortCurrent()->textFace;
        TbTextSetFont(control->FontNumber());
        TbTextSetSize(control->FontSize());
        TbTextSetStyle(control->FontStyle());
        TbFontInfo info;
        TbFontGetMetrics(&info);
        TbTextSetFont(font);
        TbTextSetSize(size);
        TbTextSetStyle(face);
        if (own) {
            TbPortClose(&scratch);
            TbPortSetCurrent(port);
        }
        height = info.ascent + info.descent + info.leading;
        first = control->FirstVisibleLine();
        LanguageValueRecord v;
        // The row count is the size of the array behind the control. A value that cannot be read
        // or is no array leaves it 0, so no point gives a row.
        if (control->GetValue(v, nullptr, false) && IsArrayType(v.type))
            count = v.ArrayCount();
        ClearValue(v);
        barWidth = control->VerticalBarWidth();
    } else if (subtype == kCtlHierList) {
        if (!TheDragServices().ListGeometry(record, &first, &count, &height))
            return -1;
    } else {
        return -1;
    }
    // A list whose rows have no height has no row under any point.
    if (height <= 0 || point.v < r.top || point.v >= r.bottom)
        return -1;
    // `first` is the number of rows scrolled off at the top. With top 100, height 16 and 3 rows
    // scrolled off, a point at v 140 gives 40 / 16 = 2, plus 3, plus 1: row 6.
    const int32_t row = (point.v - r.top) / height + first + 1;
    if (row > count) {
        // The blank part starts after the last visible row: in the same list with only 5 rows it
        // begins at 100 + (5 - 3) * 16 = 132 and runs to the bottom of the object.
        if (rowRect)
            *rowRect = TbRect { int16_t(r.top + (count - first) * height), r.left, r.bottom, int16_t(r.right - barWidth) };
        return -1;
    }
    if (rowRect) {
        // The row calculation reversed: row 6 with 3 scrolled off starts at 100 + 2 * 16 = 132.
        // The width leaves out the vertical scroll bar of a scroll area; for a hierarchical list
        // the bar width stays 0.
        const int32_t top = r.top + (row - first - 1) * height;
        *rowRect = TbRect { int16_t(top), int16_t(r.left + 1), int16_t(top + height), int16_t(r.right - barWidth) };
    }
    return row;
}

// Combines the object's own verdict with the area's. `answered` tells the caller whether the area
// gave one of the known answers or the object's settings and method settled it.
bool PluginAreaAccepts(Handle area, TbPoint where, bool objectAccepts, bool* answered)
{
    *answered = false;
    // An area answering OK to 84 leaves the decision wholly to the object, so 80 is not asked.
    if (TheDragServices().AskArea(area, 84, where) == kAreaAnswerOK) {
        *answered = true;
        return objectAccepts;
    }
    // A refusal by the object is final: the area can narrow what the object takes, but not widen
    // it.
    if (!objectAccepts)
        return false;
    const uint16_t answer = TheDragServices().AskArea(area, 80, where);
    if (answer == kAreaAnswerOK || answer == kAreaAnswerNO) {
        *answered = true;
        return answer == kAreaAnswerOK;
    }
    // Zero counts as no reply and leaves the object's acceptance standing. Any value other than
    // zero and the two known answers refuses.
    return answer == 0;
}

// The settings are tested first, so the object's method runs only for a drag they already accept.
// The method can then refuse by returning a result other than 0.
bool ObjectAcceptsDrag(saisierec& context, VFormObject& object, const VDragDropDragger& dragger)
{
    VDragDropProperties settings;
    if (!GetDragSettings(object.Record(), &settings) || !settings.Accepts(dragger))
        return false;
    (void)context;
    uint8_t byte = 0;
    // With event 21 switched off for the object, its method is not called and the settings alone
    // decide.
    if (!object.IsEventEnabled(21, &byte))
        return true;
    int32_t result = 0;
    // An object without a method takes what its settings take.
    if (!object.RunMethod(21, &result))
        return true;
    return result == 0;
}

// Returns the object that decides a drop at a form point, with its verdict in `accepts`; null when
// no shown field or active object with drop flags lies there. A returned object may therefore
// still refuse. Where objects overlap, each one under the point is asked in turn, so methods of
// covered objects run too.
VFormObject* FindDropObject(saisierec& context, TbPoint point, const VDragDropDragger& dragger, bool* accepts)
{
    *accepts = false;
    VFormObject* decides = nullptr;
    // The page shown, background first, in chain order.
    for (VFormObject* candidate : context.Objects()) {
        // Page 0 is the background, shown with every page.
        if (candidate->Page() != 0 && candidate->Page() != context.CurrentPage())
            continue;
        Handle h = candidate->Record();
        const uint8_t kind = Kind(h);
        if (kind != kKindField && kind != kKindActive)
            continue;
        VFormObject* object = candidate;
        VDragDropProperties settings;
        // Only objects with drop flags count. One that can merely be dragged lets the drop through
        // to an object beneath it.
        if (!object || object->IsHidden() || !GetDragSettings(h, &settings) || !AnyFlags(settings, false))
            continue;
        if (!TbPointInRect(point, Rect(h)))
            continue;
        // The later object asked decides, even when it refuses.
        decides = object;
        bool ok = ObjectAcceptsDrag(context, *object, dragger);
        if (IsAskedAsArea(h)) {
            bool answered = false;
            ok = PluginAreaAccepts(h, point, ok, &answered);
        }
        *accepts = ok;
    }
    return decides;
}

// Leaves the drop in the target context as pending; no method is run here. The whole record is
// replaced, so nothing of an earlier drop remains.
bool RecordDrop(saisierec& target, Handle targetRecord, int32_t element, TbPoint mouse, const DragSource& source)
{
    // Dropping something on itself is no drop. In a list the row counts too: row 3 dropped on row
    // 5 of the same list is recorded, row 3 on row 3 is not. A source without a record never
    // matches.
    if (source.record && source.record == targetRecord && source.element == element)
        return false;
    EntryDropRecord& drop = target.drop_;
    drop = EntryDropRecord {};
    drop.dropPending = 1;
    drop.droppedOn = targetRecord;
    drop.element = element;
    drop.mouse = mouse;
    drop.sourceObject = source.record;
    drop.sourceElement = source.element;
    drop.sourceContext = source.context;
    drop.sourceProcess = source.process;
    return true;
}

namespace {

// The entry context a window shows, or null.
saisierec* DropTargetOfWindow(TbWindow* under)
{
    if (!under)
        return nullptr;
    saisierec* target = EntryContextOfWindow(under);
    if (!target) {
        // A form window shows its context even before the entry listed it.
        auto* frame = dynamic_cast<VFormWindow*>(VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(under)));
        target = frame ? dynamic_cast<saisierec*>(frame->GetFormContext()) : nullptr;
    }
    return target;
}

// The object that would decide a drop at the point (form coordinates), without asking it.
Handle TopDropCandidate(saisierec& context, TbPoint point)
{
    // Applies the same page, kind, hidden and drop flag tests as FindDropObject, and the last
    // match wins here too. The two must change together, or the tracking loop would watch another
    // object than the one that decides. No method runs here, so it can be called at every turn of
    // that loop.
    Handle top = nullptr;
    for (VFormObject* candidate : context.Objects()) {
        if (candidate->Page() != 0 && candidate->Page() != context.CurrentPage())
            continue;
        Handle h = candidate->Record();
        const uint8_t kind = Kind(h);
        if (kind != kKindField && kind != kKindActive)
            continue;
        VDragDropProperties settings;
        if (candidate->IsHidden() || !GetDragSettings(h, &settings) || !AnyFlags(settings, false))
            continue;
        if (TbPointInRect(point, Rect(h)))
            top = h;
    }
    return top;
}

} // namespace

// Draws in exclusive-or mode: a second call with the same record, point and scroll erases the
// outline, so show and hide must be paired. The target window's port has to be current.
void DrawDropFeedback(Handle record, TbPoint inForm, TbPoint scroll)
{
    if (!record || !*record || !TbPortCurrent())
        return;
    auto toWindow = [&](TbRect r) {
        TbRectOffset(&r, int16_t(-scroll.h), int16_t(-scroll.v));
        return r;
    };
    TbRect grown = toWindow(Rect(record));
    // The outline lies in a band 3 pixels outside the object, which leaves its content readable.
    TbRectInset(&grown, -3, -3);
    TbRect row {};
    // RowAtPoint also fills `row` for the blank part below the last row; only a real row, above 0,
    // gets a frame of its own.
    const bool overRow = RowAtPoint(record, inForm, &row) > 0;
    TbScopedRegion saved, clip;
    TbClipGetRegion(saved);
    TbRegionSetRect(clip, grown);
    // The drawing stays inside the clip already in force, so it cannot spill out of the area the
    // port allows. That clip is put back at the end.
    TbRegionIntersect(clip, saved, clip);
    TbClipSetRegion(clip);
    TbPenReset();
    TbPenSetMode(kTbPatXor);
    TbPenSetPattern(kTbPatGray);
    TbPenSetSize(2, 2);
    TbRectFrame(grown);
    if (overRow) {
        TbPenSetSize(1, 1);
        TbRectFrame(toWindow(row));
    }
    TbPenReset();
    TbClipSetRegion(saved);
    // The loop that follows the mouse handles no events meanwhile, so the change is reported here.
    TbWindowsMarkScreenChanged();
}

namespace {

TbPoint LocalIn(TbWindow* window, TbPoint global)
{
    PortSetter port(&window->port);
    TbPortGlobalToLocal(&global);
    return global;
}

// The object of an entry window under a point (form coordinates) that would take
// dropped text: a shown field or active object with an editor, other than the source.
VFormObject* TextDropObject(saisierec& context, TbPoint inForm, VFormObject* source)
{
    // The last match in chain order wins, as with other drops. Drop flags are not looked at:
    // dropped text goes to any shown control object.
    VFormObject* found = nullptr;
    for (VFormObject* candidate : context.Objects()) {
        if (candidate == source || candidate->IsHidden())
            continue;
        if (candidate->Page() != 0 && candidate->Page() != context.CurrentPage())
            continue;
        const uint8_t kind = Kind(candidate->Record());
        if ((kind == kKindField || kind == kKindActive) && dynamic_cast<VFormObject_Control*>(candidate)
            && TbPointInRect(inForm, Rect(candidate->Record())))
            found = candidate;
    }
    return found;
}

// A drag of the selected text of an object's editor, once the threshold was passed:
// followed until the button comes up, then the text goes into the editor or the
// object under the mouse.
saisierec* TrackTextDrag(VFormObject_Control& object, VFrameTextEdit& editor, int32_t start, int32_t end)
{
    VText selected;
    editor.GetText(selected, start, end);
    // The selection is copied before the mouse is followed, so the drop works with the text as it
    // was when the drag began.
    std::u16string text(size_t(selected.GetLength()), u'\0');
    if (!text.empty())
        selected.ToUniChars(text.data(), 0, int32_t(text.size()));
    VDragDropDragger dragger(&editor, 1);
    dragger.SetData(&editor);
    VDropFrameLocatorVFrameTextEdit locator;
    dragger.SetLocator(&locator);
    dragger.SetFeedbackShape(VRect(0, 0, editor.GetWidth(), editor.GetHeight()));
    dragger.GetDragScrap()->PutData("utxt"_os, text.data(), int32_t(text.size() * sizeof(char16_t)));
    // Nothing is drawn while text is dragged; the loop just waits for the release.
    while (TbMouseStillDown()) {
    }
    TbPoint global;
    TbMouseGetGlobal(&global);
    TbWindow* under = nullptr;
    TbWindowFindAtPoint(global, &under);
    if (!under)
        return nullptr;
    const TbPoint local = LocalIn(under, global);
    saisierec* target = DropTargetOfWindow(under);
    // A framework editor of the window takes the text itself.
    if (auto* edit = dynamic_cast<VFrameTextEdit*>(dragger.LocateFrame(VPoint(global.h, global.v)))) {
        // Text let go over the editor it came from is left as it was. For another editor the point
        // is made relative to that editor's origin, and the length is given in bytes, two for each
        // UTF-16 unit.
        if (edit != &editor) {
            int32_t x = 0, y = 0;
            edit->GetWindowOrigin(&x, &y);
            edit->DropData(text.data(), int32_t(text.size() * 2), 2, VPoint(local.h - x, local.v - y));
        }
        return target;
    }
    if (!target)
        return nullptr;
    const TbPoint inForm { int16_t(local.v + target->VerticalScroll()), int16_t(local.h + target->HorizontalScroll()) };
    VFormObject* into = TextDropObject(*target, inForm, &object);
    if (!into)
        return nullptr;
    // The event is executed on the spot and not queued, so the result is known at return; the
    // reference held here is then given up.
    FrameTextEditDropEvent* drop = new FrameTextEditDropEvent(into, text, VPoint(local.h, local.v));
    const bool inserted = drop->Execute();
    V7QEvent::Release(drop);
    return inserted ? target : nullptr;
}

// Follows the mouse until the button comes up, the frame that would take the drop
// outlined, and hands the drop to the frame under the mouse: the entry context of the
// window there when a drop was recorded, else null.
saisierec* TrackFrameDrag(VDragDropDragger& dragger)
{
    // Each object (and row) under the mouse is asked once while the mouse stays on it.
    struct Place {
        TbWindow* window = nullptr;
        Handle record = nullptr;
        int32_t element = -1;
        bool operator==(const Place& o) const
        {
            return window == o.window && record == o.record && element == o.element;
        }
    } asked;
    Frame7Q* shown = nullptr;
    VPoint shownAt;
    auto hide = [&] {
        if (shown)
            shown->DrawDragFeedback(dragger, shownAt, kFeedbackHide);
        // `shownAt` keeps the point the outline was drawn at, because hiding needs that same point
        // and not the mouse's present one.
        shown = nullptr;
    };
    bool first = true;
    while (TbMouseStillDown()) {
        TbPoint at;
        TbMouseGetGlobal(&at);
        Place now;
        TbWindowFindAtPoint(at, &now.window);
        TbPoint local { 0, 0 };
        if (now.window) {
            local = LocalIn(now.window, at);
            if (saisierec* over = DropTargetOfWindow(now.window)) {
                const TbPoint inForm { int16_t(local.v + over->VerticalScroll()),
                    int16_t(local.h + over->HorizontalScroll()) };
                now.record = TopDropCandidate(*over, inForm);
                now.element = now.record ? RowAtPoint(now.record, inForm, nullptr) : -1;
                // Inside an entry form, a spot with no candidate is treated as being over no
                // window, so moving across empty parts of the form counts as one place and shows
                // nothing.
                if (!now.record)
                    now.window = nullptr;
            }
        }
        // Locating the frame can run object methods, so it is done again only when the window,
        // object or row has changed.
        if (!first && now == asked)
            continue;
        first = false;
        asked = now;
        // The old outline goes before the new one is drawn, as both are drawn in exclusive-or
        // mode.
        hide();
        if (!now.window)
            continue;
        if (auto* frame = dynamic_cast<Frame7Q*>(dragger.LocateFrame(VPoint(at.h, at.v)))) {
            shownAt = VPoint(local.h, local.v);
            frame->DrawDragFeedback(dragger, shownAt, kFeedbackShow);
            shown = frame;
        }
    }
    // The last outline is removed before the drop is delivered; what the drop redraws would
    // otherwise be marked when the outline is drawn over it again.
    hide();
    // The drop goes where the button came up, which may differ from the last place seen in the
    // loop, so the frame is located afresh.
    const TbPoint global = ReleasePoint();
    TbWindow* under = nullptr;
    TbWindowFindAtPoint(global, &under);
    if (!under)
        return nullptr;
    auto* target = dynamic_cast<Frame7Q*>(dragger.LocateFrame(VPoint(global.h, global.v)));
    if (!target)
        return nullptr;
    const TbPoint local = LocalIn(under, global);
    if (!target->DropReceived(dragger, VPoint(local.h, local.v)))
        return nullptr;
    return DropTargetOfWindow(under);
}

} // namespace

// Returns the entry context that received the drop, or null. Null alone does not tell whether a
// drag took place: `dragged` does, and it becomes true once the threshold is passed, even if the
// drop then goes nowhere.
saisierec* BeginObjectDrag(Handle record, saisierec& context, const TbEventRecord& mouseDown, int16_t kind,
    bool* dragged)
{
    if (dragged)
        *dragged = false;
    TbWindow* window = context.GetToolboxWindow();
    VFormObject* object = record ? RuntimeObjectOf(record) : nullptr;
    if (!window || !object || !IsDragSource(record, context.ListMode()))
        return nullptr;
    const TbPoint click = LocalIn(window, mouseDown.where);
    // A click inside the selection of the object's editor drags the text.
    auto* control = dynamic_cast<VFormObject_Control*>(object);
    VFrameTextEdit* editor = control ? control->NativeEditor() : nullptr;
    int32_t selStart = 0, selEnd = 0;
    bool textMode = false;
    if (editor) {
        editor->GetSelection(&selStart, &selEnd);
        if (selStart < selEnd) {
            int32_t x = 0, y = 0;
            editor->GetWindowOrigin(&x, &y);
            const int32_t at = editor->CharFromPoint(click.h - x, click.v - y);
            // The end of the selection is exclusive: with characters 4 to 9 selected, a press at 8
            // drags the text and a press at 9 drags the object. An empty selection also drags the
            // object.
            textMode = at >= selStart && at < selEnd;
        }
    }
    // WaitForDragThreshold reads the mouse in the current port, and `click` is local to this
    // window.
    PortSetter port(&window->port);
    if (!WaitForDragThreshold(click))
        return nullptr;
    if (dragged)
        *dragged = true;
    if (textMode)
        return TrackTextDrag(*control, *editor, selStart, selEnd);

    VDragDropProperties settings;
    GetDragSettings(record, &settings);
    // The dragger and its locator keep pointers to each other and to the source, so all three live
    // here until tracking has ended; the source is declared first and is destroyed last.
    std::unique_ptr<Frame7QObject> source(
        IsAskedAsArea(record) ? new Frame7QPlugIn(object) : new Frame7QObject(object));
    VDragDropDragger dragger(source.get(), settings.GetActions());
    dragger.SetFlavors(settings);
    DropFrameLocator7Q locator(&dragger);
    dragger.SetLocator(&locator);
    source->PrepareDrag(dragger, mouseDown);
    DragRecordOfProcess(CurrentProcessNumber()).dragKind = kind;
    // What the object's editor holds is taken before the drag leaves it.
    if (editor)
        object->DoValidate(0);
    // Tracking comes last because it also delivers the drop: by then the drag kind is set and the
    // editor's content validated.
    return TrackFrameDrag(dragger);
}

// The same course for an area known by window and reference and not by a form record: the flavours
// and actions come from the source frame, which also records itself as the drag's source before
// tracking starts.
saisierec* BeginExternalAreaDrag(TbWindow* window, int32_t reference, const TbEventRecord& mouseDown, int16_t kind)
{
    if (!window)
        return nullptr;
    Frame7QExternal source(window, reference);
    VDragDropDragger dragger(&source, source.GetDragProperties()->GetActions());
    dragger.SetFlavors(*source.GetDragProperties());
    DropFrameLocator7Q locator(&dragger);
    dragger.SetLocator(&locator);
    source.PrepareDrag(dragger, mouseDown);
    source.RecordDragSource(dragger);
    DragRecordOfProcess(CurrentProcessNumber()).dragKind = kind;
    // The window asked for the drag itself: no threshold.
    return TrackFrameDrag(dragger);
}

// Fills `out` with the one action and one flavour of a structure drag; what it held before is
// dropped.
void MakeStructureDragProperties(VDragDropProperties* out)
{
    *out = VDragDropProperties();
    out->AddActions(kStructureDragOption);
    out->AddFlavor(0, 1, kObjectDragFlavor);
}

// Installs the drag routines in the shared service tables; calling it again merely sets the same
// ones.
void StartObjectDrags()
{
    // A dialog's area with a routine answers drags through it; a plug-in's area through
    // its area events.
    TheDragServices().AskArea = [](Handle record, int16_t what, TbPoint global) {
        // The test here is the one given to AnswersAsArea below, so an object that counts as an
        // area through its routine is also asked through it.
        return DialogAreaTakesDrags(record) ? AskDialogAreaForDrag(record, what, global)
                                            : AskPluginAreaForDrag(record, what, global);
    };
    TheDragServices().AnswersAsArea = DialogAreaTakesDrags;
    TheControlServices().BeginDrag = [](VFormObject_Control& object, TbPoint point) {
        saisierec* context = dynamic_cast<saisierec*>(object.EntryContext());
        TbWindow* window = context ? context->GetToolboxWindow() : nullptr;
        // BeginObjectDrag makes this test too. Made here, it ends a press on an object that cannot
        // be dragged before any event is built.
        if (!context || !window || !IsDragSource(object.Record(), context->ListMode()))
            return false;
        TbEventRecord down {};
        down.what = kEventMouseDown;
        down.where = point;
        {
            PortSetter port(&window->port);
            // The control gives the point in window coordinates, while BeginObjectDrag expects a
            // global one, as in a real mouse event.
            TbPortLocalToGlobal(&down.where);
        }
        bool dragged = false;
        BeginObjectDrag(object.Record(), *context, down, kObjectDragKind, &dragged);
        // The answer is whether a drag took place, not whether something accepted it, so a drag
        // dropped on nothing still returns true.
        return dragged;
    };
}
