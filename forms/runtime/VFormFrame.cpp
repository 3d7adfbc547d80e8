/*
 * Carries the events of a hosted framework view, and of the sub-objects inside it, to the form's
 * language methods. The mouse, key and idle handlers pass their input to the view in its own
 * coordinates, or to the plain object when there is no view, and several then call RunFrameEvent.
 * That call numbers the event with fSerial, claims a context left pending in fContext and goes
 * through RunObjectEvent to RunMethod, which runs the chosen sub-objects before the object itself.
 * A context must therefore be installed before the event that is to use it, and it is dropped once
 * that event ends.
 */
#include "forms/runtime/VFormFrame.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/MethodRuns.h"
#include "forms/runtime/V7QPointer.h"
#include "framework/core/VPointerValue.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/VFormContext.h"
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VFrame.h"
#include "forms/services/FormRuntimeServices.h"
#include "language/code/CodeDescriptors.h"
#include "language/runtime/LanguageProcess.h"
#include "support/resources/FormResources.h"
#include "toolbox/IdTable.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

TbTypedIdTable<VSubObjectScriptRef>& SubObjectIds()
{
    // Kept to the end: a sub-object that goes late at the program's exit still finds it.
    static auto* ids = new TbTypedIdTable<VSubObjectScriptRef>(kSubObjectIdKind);
    return *ids;
}

} // namespace

// The caller owns the new pointer. The name is a length byte followed by its characters; a null
// name gives an empty one, and a longer name than kPointerNameCapacity is cut to that length.
VPointer* NewVariablePointer(ConstStringPtr name, uint8_t scope)
{
    // The name as given: nothing is looked up.
    uint8_t record[kPointerRecordSize] = {};
    record[kPointerIsVariable] = 1;
    record[kPointerScope] = scope;
    const uint8_t n = name ? std::min<uint8_t>(name[0], kPointerNameCapacity) : 0;
    record[kPointerName] = n;
    if (n)
        std::memcpy(record + kPointerName + 1, name + 1, n);
    // -1 stands for the whole variable as opposed to one element of it.
    const int32_t element = -1;
    std::memcpy(record + kPointerElement, &element, 4);
    return new VPointer(record);
}

// ---- VFrameScriptContext

VFrameScriptContext::VFrameScriptContext(uint8_t event, const VPointer* value, uint8_t scope, int16_t number)
    : fEvent(event), fValue(value ? std::make_unique<VPointer>(*value) : nullptr), fNumber(number), fScope(scope)
{
}

// The value is duplicated, so the two contexts can be deleted independently. fSerial and fActive
// are not copied: the copy starts unclaimed even when the other one is running.
VFrameScriptContext::VFrameScriptContext(const VFrameScriptContext& other)
    : VObject(), fEvent(other.fEvent), fValue(other.fValue ? std::make_unique<VPointer>(*other.fValue) : nullptr),
      fNumber(other.fNumber), fScope(other.fScope)
{
}

// Defined here because the header only forward declares VPointer, and deleting fValue needs the
// full type.
VFrameScriptContext::~VFrameScriptContext() = default;

// Claims do not nest: while one event holds the context, a second claim fails, whatever its
// serial, and the first holder's serial stays.
bool VFrameScriptContext::Claim(int32_t serial)
{
    if (fActive)
        return false;
    fSerial = serial;
    fActive = 1;
    return true;
}

// Only the serial that claimed the context can release it, so a nested event cannot free the
// context of the event around it.
bool VFrameScriptContext::Release(int32_t serial)
{
    if (!IsClaimedBy(serial))
        return false;
    fActive = 0;
    return true;
}

// An unclaimed context applies to nothing, and kNoSubObject fails both scope tests. With scope 1
// and number 5, claimed by serial 2, (2, 5) is true while (2, 6) and (3, 5) are false.
bool VFrameScriptContext::AppliesTo(int32_t serial, int16_t number) const
{
    return IsClaimedBy(serial) && (fScope == kAllSubObjects || (fScope == kOneSubObject && fNumber == number));
}

// ---- VSubObjectScriptRef

VSubObjectScriptRef::VSubObjectScriptRef(ConstStringPtr name, int16_t number, uint32_t eventsLow, uint32_t eventsHigh,
                                         VPointer* value)
    : fNumber(number), fEvents { eventsLow, eventsHigh }, fValue(value)
{
    // At most 32 bytes are copied, but the length byte comes over as given. A name of 40
    // characters leaves 40 in fName[0] with 31 characters behind it, which is why the length is
    // cut to 31 afterwards.
    if (name)
        std::memcpy(fName, name, size_t(std::min<uint8_t>(name[0], 31)) + 1);
    fName[0] = std::min<uint8_t>(fName[0], 31);
    fId = SubObjectIds().Register(this);
}

// The loaded method code is not freed by its own member, so it is disposed of here along with the
// id.
VSubObjectScriptRef::~VSubObjectScriptRef()
{
    if (fId != 0)
        SubObjectIds().Retire(fId);
    DisposeMethodCode(&fCode);
}

VSubObjectScriptRef* VSubObjectScriptRef::FromId(uint32_t id) { return id ? SubObjectIds().Lookup(id) : nullptr; }

// The record is zeroed first, so a missing value, or one without a record, yields the nil pointer.
// The event makes no difference in this base version.
void VSubObjectScriptRef::GetPointer(uint8_t* record, int16_t) const
{
    std::memset(record, 0, kPointerRecordSize);
    if (fValue && fValue->GetRecord())
        std::memcpy(record, fValue->GetRecord(), kPointerRecordSize);
}

// Unlike IsEventInSet for whole objects, events 0 and 2 get no special treatment here and need
// their bits like the others. When the answer is false, out still holds the event asked for.
bool VSubObjectScriptRef::IsEventEnabled(int16_t event, int16_t* out) const
{
    // The 64 events lie in two 32-bit words: event 35 is bit 3 of fEvents[1].
    auto has = [&](int16_t e) { return e >= 0 && e < 64 && (fEvents[e / 32] >> (e % 32) & 1) != 0; };
    if (out)
        *out = event;
    if (has(event))
        return true;
    if (event == 13 && has(4)) {
        if (out)
            *out = 4;
        return true;
    }
    return false;
}

// ---- IFrameOwner

IFrameOwner::~IFrameOwner() = default;

// Methods later run in the order in which the sub-objects were added. A null pointer is ignored.
void IFrameOwner::AddSubObject(VSubObjectScriptRef* sub)
{
    if (sub)
        fSubObjects.emplace_back(sub);
}

void IFrameOwner::SetScriptContext(VFrameScriptContext* context) { fContext.reset(context); }

// ---- VFormFrame

VFormFrame::VFormFrame(VFormContext* context, Handle record, int32_t page) : VFormObject(context, record, page) {}

// The sub-objects and the context belong to a base class and are destroyed after this body, so
// they still exist while the view is being closed.
VFormFrame::~VFormFrame()
{
    VFrame::CloseAndDeleteIn(fView);
    // The record no longer names a sub-object that goes now.
    const int32_t at = RunningSubObjectOffset();
    if (at >= 0 && record_ && TbHandleGetSize(record_) >= at + 4)
        std::memset(*record_ + at, 0, 4);
}

// In record entry the entry context decides what runs. Otherwise the enabled test, which also
// counts the sub-objects' events, comes first and a disabled event answers 0.
int32_t VFormFrame::RunObjectEvent(int16_t event)
{
    if (EntryContext() != nullptr)
        return SendEntryEvent(event);
    int32_t result = 0;
    if (IsEventEnabled(event, nullptr))
        RunMethod(event, &result);
    return result;
}

// The serial is the nesting depth: the outermost event is 1, one raised from its method is 2, and
// the count drops back at the end. With no pending context, 255 runs nothing, so callers can pass
// it merely to pick up whatever the view has left behind.
int32_t VFormFrame::RunFrameEvent(uint8_t event)
{
    const int32_t serial = ++fSerial;
    int32_t result = 0;
    bool claimedNow = false;
    int16_t run = event;
    // A nested event starts its own tally of sub-object results, and the outer tally is put back
    // afterwards.
    const int32_t outerSubResult = fSubResult;
    fSubResult = 0;
    // Only an unclaimed context is taken, and it runs even while fSuppress is set. If an outer
    // event holds the context, this event takes the other branch and runs as a plain one.
    if (fContext && !fContext->IsActive()) {
        claimedNow = fContext->Claim(serial);
        // A context event of 255 keeps the caller's event. If both are 255 no method runs, yet the
        // context is still used up below.
        if (fContext->EventFor(serial) != 255)
            run = fContext->EventFor(serial);
        if (run != 255)
            result = RunObjectEvent(run);
    } else if (!fSuppress && event != 255) {
        result = RunObjectEvent(run);
    }
    fLastSubResult = fSubResult;
    fSubResult = outerSubResult;
    ResetSubObjectResults();
    // The test is repeated because a method may have installed another context meanwhile. An
    // unclaimed newcomer is left in place for the next frame event.
    if (claimedNow && fContext && fContext->IsClaimedBy(serial)) {
        fContext->Release(serial);
        fContext.reset();
    }
    --fSerial;
    return result;
}

// A claimed context is moved out first, since SetScriptContext would delete it; one that is merely
// pending is deleted. The one put aside keeps its serial, which matches again on return because
// fSerial has dropped back to the outer depth.
int32_t VFormFrame::RunFrameEventWith(VFrameScriptContext* context, uint8_t event)
{
    std::unique_ptr<VFrameScriptContext> outer;
    if (fContext && fContext->IsActive())
        outer = std::move(fContext);
    SetScriptContext(context);
    const int32_t result = RunFrameEvent(event);
    if (outer)
        fContext = std::move(outer);
    return result;
}

void VFormFrame::BeginEntry(int16_t)
{
    if (fView)
        fView->SetFocused();
    // The context's 255 leaves 15 as the event to run. Repainting is asked for last, after the
    // method has had its chance to change things.
    RunFrameEventWith(new VFrameScriptContext(255, nullptr, VFrameScriptContext::kNoSubObject, 0), 15);
    InvalidateBounds(false);
}

// Without notify the view still loses the focus but event 14 is not run. Leaving is never refused
// here: the method's result is ignored.
bool VFormFrame::EndEntry(bool notify)
{
    if (fView)
        fView->LoseFocus(nullptr);
    if (notify)
        RunFrameEventWith(new VFrameScriptContext(255, nullptr, VFrameScriptContext::kNoSubObject, 0), 14);
    InvalidateBounds(false);
    return true;
}

bool VFormFrame::RunSubObject(VSubObjectScriptRef& sub, int16_t event)
{
    // The code is loaded on first use and kept in the sub-object. Number 0 means there is no
    // method to load, and a failed load is tried again at the next event.
    if (!sub.fCode.lines && sub.fNumber != 0) {
        int16_t count = 0;
        if (Handle lines = LoadComponentResource(sub.fNumber, &count, nullptr)) {
            sub.fCode.lines = lines;
            sub.fCode.count = count;
        }
    }
    int16_t runEvent = event;
    if (!sub.fCode.lines || !sub.IsEventEnabled(event, &runEvent))
        return false;
    ++sub.fNesting;
    // The record names the running sub-object; the method sees it as its object.
    const int32_t at = RunningSubObjectOffset();
    uint32_t outerId = 0;
    const bool named = at >= 0 && record_ && TbHandleGetSize(record_) >= at + 4;
    if (named) {
        std::memcpy(&outerId, *record_ + at, 4);
        const uint32_t id = sub.fId;
        std::memcpy(*record_ + at, &id, 4);
    }
    uint8_t* object = CurrentLanguageProcess().objectPointer;
    uint8_t outerPointer[sizeof LanguageProcessState::objectPointer];
    std::memcpy(outerPointer, object, sizeof outerPointer);
    uint8_t pointer[kPointerRecordSize];
    sub.GetPointer(pointer, event);
    // The block is cleared before the copy so that no bytes of the outer pointer remain if the
    // record is the shorter of the two.
    std::memset(object, 0, sizeof outerPointer);
    std::memcpy(object, pointer, std::min(sizeof outerPointer, size_t(kPointerRecordSize)));
    uint8_t formName[32] = {};
    if (context_)
        std::memcpy(formName, context_->FormName(), 32);
    auto* descriptor = new AScriptDynaDesc(context_ ? context_->Table() : nullptr,
                                           context_ ? context_->FormNumber() : int16_t(0), sub.fNumber, formName,
                                           sub.fName);
    // Events 1, 3 and 24 are run without a result, and fResult then keeps its earlier value.
    const bool withResult = !(runEvent == 1 || runEvent == 3 || runEvent == 24);
    int32_t result = 0;
    const bool ran = RunFormCode(sub.fCode, context_ ? context_->TableNumber() : int16_t(0), sub.fNumber,
                                 uint8_t(runEvent), descriptor, withResult, &result);
    if (withResult) {
        sub.fResult = result;
        // Zero does not overwrite: sub-objects answering 0, 7 and 0 in turn leave 7 for the frame
        // event.
        if (result != 0)
            fSubResult = result;
    }
    std::memcpy(CurrentLanguageProcess().objectPointer, outerPointer, sizeof outerPointer);
    // The size is checked and the handle followed again, because the method that just ran may have
    // changed the record.
    if (named && record_ && TbHandleGetSize(record_) >= at + 4)
        std::memcpy(*record_ + at, &outerId, 4);
    --sub.fNesting;
    // The code may go only when the outermost run has ended, since an enclosing run of the same
    // sub-object is still executing it.
    if (sub.fNesting == 0 && TheFormRuntimeServices().KeepNoMethodCodeLoaded() && context_ && !context_->GetDialog())
        DisposeMethodCode(&sub.fCode);
    return ran;
}

// The result is that of the object's own method alone; the sub-objects' results go to fResult and
// fSubResult.
bool VFormFrame::RunMethod(int16_t event, int32_t* result)
{
    if (result)
        *result = 0;
    const int32_t serial = fSerial;
    bool ran = false;
    // A copy of the list: a method may change the sub-objects.
    std::vector<VSubObjectScriptRef*> subs;
    for (const auto& s : fSubObjects)
        subs.push_back(s.get());
    for (VSubObjectScriptRef* sub : subs) {
        // Without a context every sub-object takes part. If an outer event with serial 1 holds the
        // context, a nested event with serial 2 fails AppliesTo and runs none of them.
        const bool takesPart = !fContext || fContext->AppliesTo(serial, sub->Number());
        if (!takesPart)
            continue;
        bool still = false;
        for (const auto& s : fSubObjects)
            still = still || s.get() == sub;
        if (still)
            ran = RunSubObject(*sub, event) || ran;
    }
    // The base class is asked on purpose: this class's own test is also true when only a
    // sub-object enables the event. The call stands left of the ||, so the object's method runs
    // even if a sub-object's already has.
    if (VFormObject::IsEventEnabled(event, nullptr))
        ran = VFormObject::RunMethod(event, result) || ran;
    return ran;
}

// The object's own set has precedence. The byte may differ from the event: a sub-object with 4 but
// not 13 enabled turns 13 into 4.
bool VFormFrame::IsEventEnabled(int16_t event, uint8_t* eventByte) const
{
    if (VFormObject::IsEventEnabled(event, eventByte))
        return true;
    for (const auto& s : fSubObjects) {
        int16_t out = event;
        if (s->IsEventEnabled(event, &out)) {
            if (eventByte)
                *eventByte = uint8_t(out);
            return true;
        }
    }
    return false;
}

void VFormFrame::GetPointer(V7QPointer& out) const
{
    // PointerFor answers only the serial that claimed the context, so a nested event gets the
    // object's usual pointer and not the outer event's value.
    if (fContext && fSerial > 0)
        if (const VPointer* p = fContext->PointerFor(fSerial)) {
            out.Assign(*p);
            return;
        }
    VFormObject::GetPointer(out);
}

// RunFrameEvent zeroes these results as it ends, so they are meaningful only while the event runs.
// LastSubObjectResult is what remains afterwards.
bool VFormFrame::FindScriptRefValue(int16_t number, int32_t* result) const
{
    *result = 0;
    for (const auto& s : fSubObjects)
        if (s->Number() == number) {
            *result = s->Result();
            return true;
        }
    return false;
}

// Lowering fSuppress here limits a suppression to one frame event, as RunFrameEvent calls this at
// its end.
void VFormFrame::ResetSubObjectResults()
{
    for (const auto& s : fSubObjects)
        s->SetResult(0);
    fSuppress = 0;
}

// Null when the subclass keeps no such field, when the record is too short for it, or when the
// field holds 0.
VSubObjectScriptRef* VFormFrame::RunningSubObject() const
{
    const int32_t at = RunningSubObjectOffset();
    if (at < 0 || !record_ || TbHandleGetSize(record_) < at + 4)
        return nullptr;
    uint32_t id = 0;
    std::memcpy(&id, *record_ + at, 4);
    return VSubObjectScriptRef::FromId(id);
}

// ---- The hosted view

void VFormFrame::SetHostedView(VFrame* view)
{
    // Without this test, setting the same view again would delete it and then keep the pointer to
    // it.
    if (view == fView)
        return;
    VFrame::CloseAndDeleteIn(fView);
    fView = view;
}

void VFormFrame::SetText(const VString& text)
{
    fText = std::make_unique<VStr<255>>(text);
}

bool VFormFrame::WantsPainter() const { return fView != nullptr || VFormObject::WantsPainter(); }

void VFormFrame::DrawBorder()
{
    if (BorderKind() == 0)
        return;
    IObjDrawRequest io;
    io.kind = kIObjFrame;
    io.SetRect(GetRectInWindow());
    io.style = BorderKind();
    DrawIObj(io);
}

void VFormFrame::DrawWithPainter(VPainter* painter, int32_t argument)
{
    if (!fView || !painter) {
        VFormObject::DrawWithPainter(painter, argument);
        return;
    }
    // The origin moves to the object's corner, so the view draws from 0, 0 and is clipped to the
    // object's size. Both are undone before DrawBorder, which works in window coordinates.
    const TbRect r = GetRectInWindow();
    painter->PushOrigin(r.left, r.top);
    painter->SaveClip(false);
    painter->SetClipRect(VRect(0, 0, r.right - r.left, r.bottom - r.top), true);
    fView->Draw(*painter);
    painter->RestoreClip();
    painter->PopOrigin();
    DrawBorder();
}

void VFormFrame::Idle()
{
    if (!fView) {
        VFormObject::Idle();
        return;
    }
    fView->Idle(0);
    // 255 makes this a poll: a method runs only if the view left a context with an event of its
    // own.
    RunFrameEvent(255);
}

bool VFormFrame::MouseDownAt(const TbEventRecord& event, TbPoint point)
{
    if (!fView)
        return VFormObject::MouseDownAt(event, point);
    // With the object's corner at 100, 40, a press at 112, 45 reaches the view as 12, 5. No frame
    // event is run here; a context still pending afterwards waits for the next one, such as that
    // of Idle.
    const TbRect r = GetRectInWindow();
    VClic click(point.h - r.left, point.v - r.top, event.when, false, false, (event.modifiers & 0x1000) != 0,
                (event.modifiers & 0x0800) != 0, (event.modifiers & 0x0200) != 0, 1, 0);
    fView->MouseDown(click);
    return true;
}

void VFormFrame::MouseWheel(int16_t delta)
{
    if (!fView) {
        VFormObject::MouseWheel(delta);
        return;
    }
    VWheelEvent wheel;
    wheel.click = VClic(0, 0, 0, false, false, false, false, false, 0, delta);
    fView->MouseWheel(wheel);
    RunFrameEvent(255);
}

void VFormFrame::MouseEnter()
{
    if (!fView) {
        VFormObject::MouseEnter();
        return;
    }
    fView->MouseEntered(VPoint(0, 0));
    // Unlike the 255 of Idle, 35 is an event in itself and runs even without a context.
    RunFrameEvent(35);
}

void VFormFrame::MouseLeave()
{
    if (!fView) {
        VFormObject::MouseLeave();
        return;
    }
    fView->MouseLeft();
    RunFrameEvent(36);
}

int32_t VFormFrame::CursorAt(TbPoint point) const
{
    if (!fView)
        return 0;
    const TbRect r = GetRectInWindow();
    VPoint local(point.h - r.left, point.v - r.top);
    VFrame* under = fView->FindFrameAt(local);
    if (!under)
        return 0;
    // The frame's own coordinates, its scroll taken into account.
    int32_t dx = 0, dy = 0;
    if (under->HasScrollOffset())
        under->GetScrollOffset(&dx, &dy);
    // The point is taken relative to the frame found, then shifted by its scroll: x 30 in the
    // view, over a frame at 20 scrolled by 50, becomes 60.
    VPoint inFrame(local.x - under->GetX() + dx, local.y - under->GetY() + dy);
    return under->GetCursorAt(inFrame);
}

void VFormFrame::MouseMoved(TbPoint point)
{
    if (!fView) {
        VFormObject::MouseMoved(point);
        return;
    }
    const TbRect r = GetRectInWindow();
    fView->MouseMoved(VPoint(point.h - r.left, point.v - r.top), false);
    // The cursor is worked out after the view has followed the mouse and before event 37 runs its
    // method.
    fCursor = CursorAt(point);
    RunFrameEvent(37);
}

int16_t VFormFrame::KeyPress(const TbEventRecord& event)
{
    if (!fView)
        return VFormObject::KeyPress(event);
    fView->KeyDown(event);
    // The answer is 0 whatever the view made of the key.
    return 0;
}

void VFormFrame::Moved(const TbRect& oldRect, const TbRect& newRect)
{
    VFormObject::Moved(oldRect, newRect);
    // Off the current page the view keeps its old place.
    if (fView && IsOnCurrentPage())
        fView->SetPositionAndSize(newRect.left, newRect.top, newRect.right - newRect.left, newRect.bottom - newRect.top,
                                  kInvalImmediate);
}

bool VFormFrame::HitTest(TbPoint point, int32_t row) const
{
    return VFormObject::HitTest(point, row) && (!fView || fView->IsShown());
}

bool VFormFrame::IsSelectable() const { return fView ? fView->IsShown() : VFormObject::IsSelectable(); }

bool VFormFrame::CanTabInto(int16_t mode) const
{
    if (!fView)
        return VFormObject::CanTabInto(mode);
    // The cast gives null outside record entry or under another kind of entry context, and the
    // answer is then false. With a view, the mode plays no part.
    auto* entry = dynamic_cast<saisierec*>(EntryContext());
    return entry && entry->entryEnabled_ && entry->FieldsTakeEntryFocus() && entry->alive_ && !entry->leaveRequested_ &&
           fView->IsFocusable();
}

void VFormFrame::FitView(VFrame* view)
{
    if (!view || !context_)
        return;
    const TbRect r = GetRectInWindow();
    const TbRect area = context_->ContentRectInWindow(true);
    TbRect both {};
    // For an object from 10 to 110 across and an area from 50 to 90, the view is placed at 50 with
    // width 40. Where the two do not meet, the rectangle is made empty and the view gets size 0 by
    // 0.
    if (!TbRectIntersect(r, area, &both))
        both = TbRect { r.top, r.left, r.top, r.left };
    view->SetPositionAndSize(std::max(r.left, area.left), std::max(r.top, area.top), both.right - both.left,
                             both.bottom - both.top, kInvalDeferred);
}
