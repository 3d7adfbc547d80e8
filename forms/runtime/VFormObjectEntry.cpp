// The entry operations of the form object base: the focus keys, the object's own
// entry events and the wrappers through which the entry context drives them.
#include "forms/runtime/VFormObject.h"

#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormWindow.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <cstring>

namespace {

// The entry window's port made current, clipped to the form's content, for one call.
class EntryCallScope {
public:
    // The port is switched before the clip is read, because the clip saved and replaced must be
    // that of the entry window. The rectangle comes from the object's own context when it has one,
    // which can differ from the entry context. Without an entry context or window, port_ stays
    // null and the call runs in whatever port is current.
    explicit EntryCallScope(const VFormObject& object)
    {
        VFormContext* entry = object.EntryContext();
        VFormContext* context = object.Context();
        TbWindow* window = entry ? entry->GetToolboxWindow() : nullptr;
        if (!window)
            return;
        port_ = new PortSetter(&window->port);
        TbClipGetRegion(savedClip_);
        TbClipSetRect(context ? context->ContentRectInWindow(true) : entry->ContentRectInWindow(true));
    }
    ~EntryCallScope()
    {
        if (!port_)
            return;
        // The clip goes back while the entry window's port is still current; deleting the port
        // setter first would put the saved region into another port.
        TbClipSetRegion(savedClip_);
        delete port_;
    }
    EntryCallScope(const EntryCallScope&) = delete;
    EntryCallScope& operator=(const EntryCallScope&) = delete;

private:
    PortSetter* port_ = nullptr;
    TbScopedRegion savedClip_;
};

} // namespace

void VFormObject::GetFormKeys(uint8_t keys[32]) const
{
    std::memset(keys, 0, 32);
    // Key 9 sets bit 1 of byte 1, key 13 bit 5 of byte 1 and key 3 bit 3 of byte 0, so keys[0]
    // becomes 0x08 and keys[1] 0x22.
    for (uint8_t key : { uint8_t(9), uint8_t(13), uint8_t(3) })
        keys[key / 8] |= uint8_t(1u << (key % 8));
}

int16_t VFormObject::KeyPress(const TbEventRecord&) { return 0; }

void VFormObject::BeginEntry(int16_t) { SendEntryEvent(15); }

bool VFormObject::EndEntry(bool notify)
{
    if (notify)
        SendEntryEvent(14);
    return true;
}

bool VFormObject::Validate(int16_t) { return true; }

VFormContext* VFormObject::EntryContext() const { return context_ ? context_->GetEntryContext() : nullptr; }

bool VFormObject::IsCurrentEntryObject() const
{
    VFormContext* entry = EntryContext();
    return entry && entry->CurrentObjectRecord() == record_;
}

int32_t VFormObject::SendEntryEvent(int16_t event)
{
    VFormContext* entry = EntryContext();
    if (!entry)
        return 0;
    // Events 14 and 15 are the ones EndEntry and BeginEntry raise; the entry context is marked for
    // exactly the time their ExecuteEvent call runs.
    const bool focusEvent = event == 14 || event == 15;
    if (focusEvent)
        entry->SetFocusEventRunning(true);
    const int32_t result = entry->ExecuteEvent(event, 0, this, context_ != entry ? context_ : nullptr, true);
    if (focusEvent)
        entry->SetFocusEventRunning(false);
    return result;
}

int16_t VFormObject::DoKey(const TbEventRecord& event)
{
    EntryCallScope scope(*this);
    return KeyPress(event);
}

void VFormObject::DoBeginEntry(int16_t how)
{
    VFormContext* entry = EntryContext();
    // Set before BeginEntry, so that code run by event 15 already finds this object current
    // through IsCurrentEntryObject.
    if (entry)
        entry->SetCurrentObjectRecord(record_);
    {
        EntryCallScope scope(*this);
        BeginEntry(how);
    }
    if (entry)
        entry->EntryFocusChanged();
}

bool VFormObject::DoEndEntry(bool notify)
{
    VFormContext* entry = EntryContext();
    // An object that is not the current one has nothing to end, which counts as success.
    if (!entry || entry->CurrentObjectRecord() != record_)
        return true;
    bool ended;
    {
        EntryCallScope scope(*this);
        // With notify, a refusal by Validate skips EndEntry, so the base sends no event 14 and the
        // object stays current. Without notify, validation is skipped altogether.
        ended = (!notify || Validate(1)) && EndEntry(notify);
    }
    // The object's own event may have moved the focus meanwhile: only its own entry ends.
    if (ended && entry->CurrentObjectRecord() == record_)
        entry->SetCurrentObjectRecord(nullptr);
    entry->EntryFocusChanged();
    return ended;
}

bool VFormObject::DoValidate(int16_t flag)
{
    EntryCallScope scope(*this);
    return Validate(flag);
}

void VFormObject::DoActivate(bool on, bool changeFocus)
{
    EntryCallScope scope(*this);
    Activate(on, changeFocus);
}

void VFormObject::DoPerformClick(const TbEventRecord* event)
{
    EntryCallScope scope(*this);
    PerformClick(event);
}

void VFormObject::DoShow(int32_t argument)
{
    EntryCallScope scope(*this);
    // Bounds come first, so that Show works with the present position; a change reaches Moved
    // before Show.
    UpdateBounds();
    Show(argument);
}

void VFormObject::DoHide(int32_t argument)
{
    EntryCallScope scope(*this);
    Hide(argument);
}

void VFormObject::DoIdle()
{
    EntryCallScope scope(*this);
    Idle();
}
