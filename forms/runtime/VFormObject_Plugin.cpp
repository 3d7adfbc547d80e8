// Plug-in areas as form objects.
#include "forms/runtime/VFormObject_Plugin.h"

#include "forms/entry/EventEnabling.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/PluginAreas.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <cstring>

using namespace formrec;

namespace {

// Answers of an area.
constexpr int32_t kAnswerRunEvent = 301;
constexpr int32_t kAnswerRefuse = 103;
constexpr int32_t kAnswerFocusable = 101;
constexpr int32_t kAnswerUpdateAgain = 112;
// Events of the area protocol the object sends.
constexpr int16_t kAreaEditMenu = 43;
constexpr int16_t kAreaPageChange = 69, kAreaPageShown = 70, kAreaShowHide = 71, kAreaPageRedraw = 72;
constexpr int16_t kEditMenuOfProcesses = 1701;

saisierec* EntryOf(const VFormObject& object) { return dynamic_cast<saisierec*>(object.EntryContext()); }

// The current area event for one call: saved around it when asked.
AreaEvent MakeEvent(int16_t what, int32_t message = 0, int32_t when = 0, int16_t v = 0, int16_t h = 0, int16_t modifiers = 0)
{
    return AreaEvent { what, message, when, v, h, modifiers };
}

} // namespace

VFormObject_Plugin::VFormObject_Plugin(VFormContext* context, Handle record, int32_t page)
    : VFormObject(context, record, page)
{
    // The stored record holds no data of this run.
    if (GrowRecord(record_, kAreaRecordSize))
        formrec::SetLong(record_, kAreaPrivateDataOffset, 0);
}

VFormObject_Plugin::~VFormObject_Plugin()
{
    DropPluginAreaNotifiers(record_);
    RetireAreaIds(record_);
}

bool VFormObject_Plugin::Focusable() const { return Byte(record_, kActiveControl.focusable) != 0; }

int32_t VFormObject_Plugin::CurrentPage() const { return context_ ? context_->CurrentPage() : 0; }

int32_t VFormObject_Plugin::Call(int16_t mode)
{
    CallPluginAreaEventRefreshing(EntryOf(*this), record_, mode);
    return CurrentAreaEvent().message;
}

bool VFormObject_Plugin::Send(int16_t what)
{
    if (!initialised_)
        return false;
    CurrentAreaEvent() = MakeEvent(what);
    Call(kAreaCallAsSet);
    return CurrentAreaEvent().message != kSqAreaNoRoutine;
}

void VFormObject_Plugin::SendAreaEvent(int16_t code) { Send(code); }

void VFormObject_Plugin::InitArea(int16_t mode)
{
    const bool inRow = InDetailBand();
    if (mode == 1) {
        if (!inRow)
            return;
        initialised_ = 1;
        const int32_t page = CurrentPage();
        const AreaInitCaller caller { 0, 0, page > 0 ? page : 1, 1 };
        CurrentAreaEvent() = MakeEvent(kSqAreaInit, 0, caller.when, 0, 1, 0);
        CallPluginAreaEventDescribed(record_, kAreaCallInit, caller);
        return;
    }
    if (inRow)
        return;
    initialised_ = 1;
    SetByte(record_, kActiveControl.focusable, 0);
    SetByte(record_, kAreaInitFlagOffset, 0);
    int16_t modifiers = 0;
    if (mode == 0) {
        saisierec* entry = EntryOf(*this);
        modifiers = !entry || entry->entryEnabled_ ? 1 : 2;
    }
    InitPluginAreaObject(record_, 0, modifiers, CurrentPage(), int16_t(page_));
    CurrentAreaEvent() = MakeEvent(kSqAreaCanFocus);
    const int32_t answer = Call(kAreaCallAsSet);
    if ((answer & 0xFF) == kAnswerFocusable)
        SetByte(record_, kActiveControl.focusable, 1);
    if (((answer >> 8) & 0xFF) == 1)
        SetByte(record_, kAreaInitFlagOffset, 1);
}

void VFormObject_Plugin::DeinitArea(int16_t mode)
{
    if (!initialised_ || (mode == 1) != InDetailBand())
        return;
    initialised_ = 0;
    CurrentAreaEvent() = MakeEvent(kSqAreaDeinit, 130);
    Call(kAreaCallDeinit);
    DropPluginAreaNotifiers(record_);
    if (Handle data = HandleInRecord(record_, kAreaPrivateDataOffset, 0)) {
        formrec::SetLong(record_, kAreaPrivateDataOffset, 0);
        TbHandleDispose(data);
    }
}

uint8_t VFormObject_Plugin::DescribeEntry()
{
    constexpr uint8_t kAll = 1 | 2 | 4 | 8 | 16 | 32;
    if (!initialised_)
        return 0;
    CurrentAreaEvent() = MakeEvent(kAreaEditMenu, kEditMenuOfProcesses);
    Call(kAreaCallAsSet);
    if (CurrentAreaEvent().message == kSqAreaNoRoutine)
        return 0;
    return uint8_t(kAll & ~uint8_t(CurrentAreaEvent().modifiers));
}

bool VFormObject_Plugin::EditCommand(int16_t action)
{
    static constexpr int16_t kEvents[] = { 30, 31, 32, 33, 34, 35 };
    if (action < 17 || action > 22)
        return false;
    return Send(kEvents[action - 17]);
}

void VFormObject_Plugin::DrawWithPainter(VPainter*, int32_t)
{
    const TbRect bounds = GetRectInWindow();
    TbPenReset();
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    if (initialised_ && Byte(record_, kAreaHiddenOffset) == 0) {
        const bool pending = pageChangePending_ != 0 && callDepth_ == 0;
        if (pending)
            pageChangePending_ = 0;
        TbWindow* window = context_ ? context_->GetToolboxWindow() : nullptr;
        const uint32_t port = window ? AreaIdFor(record_, AreaIdTarget::Port, &window->port) : 0;
        CurrentAreaEvent() = MakeEvent(kSqAreaUpdate, int32_t(port), pending ? 2 : 0);
        const int32_t answer = Call(kAreaCallAsSet);
        if (pending && answer == kAnswerUpdateAgain) {
            CurrentAreaEvent() = MakeEvent(kSqAreaUpdate, int32_t(port), 0);
            Call(kAreaCallAsSet);
        }
    }
    const bool focused = IsCurrentEntryObject();
    const uint32_t frame = Long(record_, kActiveControl.frameStyle);
    if (frame != 0 || focused) {
        IObjDrawRequest io;
        io.kind = kIObjFrame;
        io.SetRect(bounds);
        io.style = int32_t(frame);
        TbWindow* w = context_ ? context_->GetToolboxWindow() : nullptr;
        if (focused && w && w == TbWindowGetFront())
            io.stateBits |= kIObjStateFocus;
        DrawIObj(io);
    }
}

void VFormObject_Plugin::Activate(bool active, bool forced)
{
    if (!IsCurrentEntryObject())
        return;
    const int16_t wanted = active ? 1 : 0;
    if (Word(record_, kAreaSelectedStateOffset) == wanted && !forced)
        return;
    CurrentAreaEvent() = MakeEvent(active ? kSqAreaSelect : kSqAreaDeselect, 0, forced ? 1 : 0);
    Call(kAreaCallAsSet);
    SetWord(record_, kAreaSelectedStateOffset, wanted);
}

bool VFormObject_Plugin::Validate(int16_t flag)
{
    const bool keepFocus = flag == 0;
    if (Word(record_, kAreaSelectedStateOffset) == 0)
        return true;
    // A fresh clip and the port as they were around the area's answer.
    PortSetter port;
    TbScopedRegion clip;
    if (TbPortCurrent())
        TbClipGetRegion(clip);
    CurrentAreaEvent() = MakeEvent(kSqAreaDeselect, keepFocus ? 0 : 1);
    const int32_t answer = Call(kAreaCallAsSet);
    SetWord(record_, kAreaSelectedStateOffset, 0);
    if (TbPortCurrent())
        TbClipSetRegion(clip);
    if (answer == kAnswerRefuse)
        return false;
    if (keepFocus) {
        CurrentAreaEvent() = MakeEvent(kSqAreaDeactivate);
        Call(kAreaCallAsSet);
    } else {
        CurrentAreaEvent() = MakeEvent(kSqAreaSelect, 1);
        Call(kAreaCallAsSet);
        SetWord(record_, kAreaSelectedStateOffset, 1);
    }
    return true;
}

void VFormObject_Plugin::Idle()
{
    if (!initialised_)
        return;
    CurrentAreaEvent() = MakeEvent(kSqAreaIdle);
    Call(kAreaCallAsSet);
}

void VFormObject_Plugin::RunAnsweredEvent()
{
    const uint8_t code = PluginAreaEventCode();
    SetPluginAreaEventCode(19);
    SendEntryEvent(code);
}

bool VFormObject_Plugin::MouseDownAt(const TbEventRecord& event, TbPoint point)
{
    if (!initialised_)
        return false;
    CurrentAreaEvent() = MakeEvent(int16_t(event.what), int32_t(event.message), int32_t(event.when), point.v, point.h,
                                   int16_t(event.modifiers));
    const int32_t pageBefore = CurrentPage();
    ++callDepth_;
    const int32_t answer = Call(kAreaCallAsSet);
    --callDepth_;
    if (CurrentPage() != pageBefore)
        SetWord(record_, kAreaLastPageOffset, int16_t(CurrentPage()));
    if (!Focusable())
        SendEntryEvent(kFormEventClicked);
    else if (answer == kAnswerRunEvent)
        RunAnsweredEvent();
    return true;
}

void VFormObject_Plugin::MouseWheel(int16_t delta)
{
    if (!initialised_)
        return;
    CurrentAreaEvent() = MakeEvent(kEventOperatingSystem, int32_t(kOsWheelMessage | uint16_t(delta)), int32_t(TbTicksGet()));
    Call(kAreaCallAsSet);
}

void VFormObject_Plugin::MouseMoved(TbPoint point)
{
    if (initialised_) {
        CurrentAreaEvent() = MakeEvent(kSqAreaMouseMoved, 0, 0, point.v, point.h);
        if (Call(kAreaCallMoved) == kAnswerRunEvent)
            RunAnsweredEvent();
    }
    VFormObject::MouseMoved(point);
}

int16_t VFormObject_Plugin::KeyPress(const TbEventRecord& event)
{
    if (!initialised_)
        return 0;
    uint32_t message = event.message;
    if (message < 256)
        message |= 0x80000000u;
    CurrentAreaEvent() = MakeEvent(int16_t(event.what), int32_t(message), int32_t(event.when), event.where.v, event.where.h,
                                   int16_t(event.modifiers));
    const int32_t pageBefore = CurrentPage();
    ++callDepth_;
    const int32_t answer = Call(kAreaCallAsSet);
    --callDepth_;
    if (CurrentPage() != pageBefore)
        SetWord(record_, kAreaLastPageOffset, int16_t(CurrentPage()));
    if (answer == kAnswerRunEvent)
        RunAnsweredEvent();
    return int16_t(answer);
}

void VFormObject_Plugin::BeginEntry(int16_t how)
{
    VFormObject::BeginEntry(how);
    if (!initialised_ || Word(record_, kAreaSelectedStateOffset) != 0)
        return;
    SetWord(record_, kAreaSelectedStateOffset, 1);
    CurrentAreaEvent() = MakeEvent(kSqAreaSelect);
    Call(kAreaCallAsSet);
    CurrentAreaEvent() = MakeEvent(kSqAreaActivate);
    Call(kAreaCallAsSet);
}

void VFormObject_Plugin::Show(int32_t page)
{
    if (page <= 0 || InDetailBand() || !initialised_)
        return;
    CurrentAreaEvent() = MakeEvent(kAreaShowHide, 0, CurrentPage(), 0, int16_t(page));
    Call(kAreaCallAsSet);
}

void VFormObject_Plugin::Hide(int32_t page)
{
    if (page <= 0 || InDetailBand() || !initialised_)
        return;
    CurrentAreaEvent() = MakeEvent(kAreaShowHide, 0, page, 0, int16_t(CurrentPage()));
    Call(kAreaCallAsSet);
}

void VFormObject_Plugin::Moved(const TbRect&, const TbRect&)
{
    if (!initialised_ || !IsOnCurrentPage())
        return;
    CurrentAreaEvent() = MakeEvent(kSqAreaMoved);
    Call(kAreaCallAsSet);
}

bool VFormObject_Plugin::CanTabInto(int16_t mode) const
{
    return initialised_ && Focusable() && (Byte(record_, kActiveControl.tabStop) != 0 || mode != 2);
}

bool VFormObject_Plugin::SendPageChanges()
{
    const int32_t page = CurrentPage();
    if (!initialised_ || page == Word(record_, kAreaLastPageOffset))
        return false;
    // 69: the area may take the new page (modifiers 1); 72: it may ask for a redraw.
    CurrentAreaEvent() = MakeEvent(kAreaPageChange, page, page_);
    Call(kAreaCallAsSet);
    if (CurrentAreaEvent().modifiers == 1) {
        SetWord(record_, kAreaLastPageOffset, int16_t(page));
        pageChangePending_ = 0;
    }
    CurrentAreaEvent() = MakeEvent(kAreaPageRedraw, page, page_);
    Call(kAreaCallAsSet);
    return CurrentAreaEvent().modifiers == 1;
}

bool VFormObject_Plugin::Refresh(bool force)
{
    if (!initialised_)
        return false;
    const AreaEvent saved = CurrentAreaEvent();
    const int32_t page = CurrentPage();
    const int16_t before = Word(record_, kAreaLastPageOffset);
    const bool redraw = SendPageChanges();
    // A page the area did not take is remembered with a redraw pending.
    const bool pageChanged = page != before;
    if (pageChanged && Word(record_, kAreaLastPageOffset) == before) {
        SetWord(record_, kAreaLastPageOffset, int16_t(page));
        pageChangePending_ = 1;
    }
    const bool valueChanged = ValueChanged(true);
    CurrentAreaEvent() = saved;
    if (valueChanged || pageChanged || redraw) {
        InvalidateBounds(force);
        return true;
    }
    return false;
}

void VFormObject_Plugin::DrawOffPage()
{
    const AreaEvent saved = CurrentAreaEvent();
    SendPageChanges();
    CurrentAreaEvent() = saved;
}

void VFormObject_Plugin::NotifyPageShown(bool flag)
{
    if (!initialised_ || CurrentPage() != Word(record_, kAreaLastPageOffset) || pageChangePending_)
        return;
    CurrentAreaEvent() = MakeEvent(kAreaPageShown, 0, flag ? 1 : 0);
    Call(kAreaCallAsSet);
}

void RegisterPluginAreaClass()
{
    for (int16_t subtype : { int16_t(kCtlPluginArea), int16_t(kCtlExternalArea) })
        RegisterFormObjectClass(kKindActive, subtype, [](VFormContext* c, Handle r, int32_t p) -> VFormObject* {
            return new VFormObject_Plugin(c, r, p);
        });
}
